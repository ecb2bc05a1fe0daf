// CReplaceTextPanel: "Replace Text" (template 30729), opened by the library
// pages before they apply a library file: the user replaces, one by one,
// the distinct texts the file holds, and their formats. A text dialog base
// (app/dialogs/text_dlg_base.h) with the combo "Te&xt list:" (2293).
//
// 1. PrepareTextList keeps the caller's TEXTINFO_LIST (not owned) and sets
//    the fit byte of every record. The combo shows one entry per text group
//    (TEXTINFO_LIST::groupInto: each distinct record once, in the order of
//    first occurrence); entry 0 is chosen when the panel opens.
// 2. Loading a group: style, alignment, face, text, base size (the record's
//    size), scale 100 and the spacings from its first record. A face the
//    font list lacks asks 3053 (kept, or "Arial").
// 3. Layout: collapsed (the one-line replacement 1006) or expanded (the text
//    edit 107 with the formatting controls), chosen with the toggle 2000;
//    the choice is kept for the run.
// 4. The format controls (2330, 119, 2328, 114, 102, 117, 104) are enabled
//    exactly while "&Expand/Contract to fit" is off and the group's records
//    all share their format (its kind 1, the group's all-identical byte).
// 5. Choosing another entry: an empty replacement shows 4238 and keeps the
//    entry; otherwise the panel is applied to the current group and the
//    chosen one loaded.
// 6. Applying to a group: with fit checked and nothing different from the
//    group's first record, nothing is written. Otherwise each record of the
//    group takes the text, face, style, alignment, fit and the replace byte
//    (kind 1 also its size and spacings); a record without room for the
//    text is replaced in the list by a larger copy (LINKED_LIST::replace),
//    the old one freed. HasReplaced() then answers true.
// 7. OK: an empty replacement shows 4238 and stays; otherwise the base's
//    checks, the panel applied to the current group, the end with 1. Cancel
//    ends with 2 (what switching entries wrote stays: the caller discards
//    the list after Cancel).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/text_dlg_base.h"

class TEXTINFO_LIST;
struct TEXT_GROUP;
namespace app::controls {
class CBitmapToggleButton;
}

namespace app::dialogs {

class CReplaceTextPanel : public CTextDlgBase {
public:
    static constexpr int TEMPLATE_ID = 30729;
    static constexpr int ID_TEXT_LIST = 2293;
    static constexpr int ID_REPLACEMENT = 1006;
    static constexpr int ID_TOGGLE = 2000;
    static constexpr int STR_EMPTY_REPLACEMENT = 4238;
    static constexpr const char* EMPTY_REPLACEMENT_TEXT =
        "Replace Text\nThe string to replace can't be empty.\nOK\t";

    explicit CReplaceTextPanel(QWidget* parent = nullptr);
    ~CReplaceTextPanel() override;

    // Rule 1.
    void PrepareTextList(TEXTINFO_LIST* list);
    // At least one record was rewritten.
    bool HasReplaced() const noexcept { return m_bReplaced != 0; }
    // The distinct texts listed (after the panel opened).
    const std::vector<std::string>& texts() const noexcept { return m_texts; }
    bool HasText() const override;
    void ok() override;

    // The process-wide layout flag of the panel (rule 3).
    static int& ExpandedSetting();

protected:
    bool initDialog() override;
    void textChanged() override;

private:
    void loadGroup(int index, bool by_group);
    void groupChosen();
    void apply(int group);
    void enableFormatControls();
    void relayout();
    void toggled();
    void writeControls();
    std::string visibleText() const;
    int groupKind(int group) const;

    TEXTINFO_LIST* m_pList = nullptr;
    int m_nCurrentGroup = 0;
    int m_bReplaced = 0;
    std::vector<std::unique_ptr<TEXT_GROUP>> m_groups;
    std::vector<std::string> m_texts;
    std::unique_ptr<app::controls::CBitmapToggleButton> toggle_;
    bool loading_ = false;
};

}  // namespace app::dialogs
