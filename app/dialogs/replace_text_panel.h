// CReplaceTextPanel: "Replace Text" (template 30729), opened by the library
// pages before they apply a library file, where the user replaces the
// distinct texts the file holds. This form is the panel's least one: the
// text list and one replacement edit; the formats stay as the records hold
// them.
//
// 1. SetTextList keeps the caller's TEXTINFO_LIST (not owned). The combo
//    "Te&xt list:" (2293) shows each distinct text once (the list's record
//    key), in the order of first occurrence; entry 0 is chosen when the
//    panel opens.
// 2. The edit 1006 holds the replacement of the chosen entry (its text at
//    first). Choosing another entry keeps the edit's text as the previous
//    entry's replacement.
// 3. OK: every entry whose replacement differs from its text rewrites each
//    record of its key: a new record with the replacement as its text, the
//    other fields kept and the replace byte 1, put in the list in place of
//    the old one (LINKED_LIST::replace), the old one freed. HasReplaced()
//    then answers true. An empty replacement is kept as the text (nothing
//    recorded for that entry). Ends with 1.
// 4. Cancel (2, Escape) changes no record and ends with 2 (IDCANCEL).
//
// GUI thread only; no engine call but the list's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class TEXTINFO_LIST;

namespace app::dialogs {

class CReplaceTextPanel : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 30729;
    static constexpr int ID_TEXT_LIST = 2293;
    static constexpr int ID_REPLACEMENT = 1006;

    explicit CReplaceTextPanel(QWidget* parent = nullptr);

    void SetTextList(TEXTINFO_LIST* list) { m_pList = list; }
    int DoModal() { return runModal(); }
    // At least one record was rewritten by OK.
    bool HasReplaced() const noexcept { return m_bChanged; }
    // The distinct texts listed (after the panel opened).
    const std::vector<std::string>& texts() const noexcept { return m_texts; }

    void ok() override;

protected:
    bool initDialog() override;

private:
    void keepReplacement();
    void choose(int entry);

    TEXTINFO_LIST* m_pList = nullptr;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_replacements;
    std::vector<std::vector<std::int32_t>> m_positions;
    int m_nCurrent = -1;
    bool m_bChanged = false;
};

}  // namespace app::dialogs
