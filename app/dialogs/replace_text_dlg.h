// CReplaceTextDlg: "Replace Text" (template 30736), the text dialog base in
// which the user finds a text among the current picture's text lenses and
// replaces it (SEARCH_TEXT_OP with a SEARCH_STRING request), optionally with
// a new format. Find/Replace (Ctrl+F), a double click on a text lens and
// the Operation List make it, ask CanOpen and run it when that answers TRUE.
//
// 1. Construction: the find text is the text of the first selected text
//    lens, else of the picture's first text lens; the dialog's text and the
//    replacement start with it, font, base size, style, alignment and
//    spacings from the lens's text parameters, scale 100, expand to fit set.
// 2. CanOpen: TRUE with a find text; else message 4235 when the picture has
//    a selection, 4236 otherwise, and FALSE.
// 3. Layout: a process-wide flag (collapsed at first, kept for the run)
//    shows either the one-line replacement 1006 or the text edit 107 with
//    the formatting controls; the toggle 2000 copies the replacement into
//    the edit that becomes visible, flips the flag and lays the dialog out
//    again (its height by the collapse height).
// 4. OK is enabled while neither the find text nor the replacement is
//    empty; a replacement change enables it only while the replacement
//    differs from the find text and holds a character.
// 5. "All key fra&mes" (2284) is enabled only while the Effect Keyframe
//    Edit dialog exists, shown only for two snapshots or more.
// 6. OK: with "&Expand/Contract to fit" checked, a find length x scale /
//    replacement length (integer) of 0 shows 4217 and the dialog stays; an
//    unchanged replacement equal to the text closes without replacing;
//    otherwise the current picture is committed once (one Undo takes the
//    replacement back), every matching text lens replaced, the picture
//    refreshed and the lens editor woken; then the base's OK.
// 7. With "All key fra&mes": message 3048 asked first (Cancel: the dialog
//    stays, nothing changed), the texts of every key frame replaced
//    (SEARCH_TEXT_OP::replaceInAllKeyFrames), the Operation List refreshed,
//    the first key frame of the keyframe dialog's range selected again, the
//    picture refreshed and a new undo level opened.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "app/dialogs/text_dlg_base.h"

class SEARCH_STRING;
namespace app::controls {
class CBitmapToggleButton;
}

namespace app::dialogs {

class CReplaceTextDlg : public CTextDlgBase {
public:
    static constexpr int TEMPLATE_ID = 30736;
    static constexpr int ID_FIND = 2091, ID_REPLACEMENT = 1006, ID_CASE = 1195, ID_CONTAINS = 1009,
                         ID_EXACT = 1010, ID_ALL_KEY_FRAMES = 2284, ID_TOGGLE = 2000, ID_REPLACE_GROUP = 2095,
                         ID_FIND_LABEL = 2096;
    static constexpr int STR_NOTHING_IN_SELECTION = 4235, STR_NOTHING_IN_DOCUMENT = 4236, STR_TOO_LONG = 4217,
                         STR_ALL_KEY_FRAMES = 3048;
    static constexpr const char* NOTHING_IN_SELECTION_TEXT =
        "Find/Replace\nCan't find any string to be changed in the current selection.\nOK\t";
    static constexpr const char* NOTHING_IN_DOCUMENT_TEXT =
        "Find/Replace\nCan't find any string to be changed in the current document.\nOK\t";
    static constexpr const char* TOO_LONG_TEXT =
        "Find and Replace\n The string to replace is too long.\nPlease replace with several times.\nOK\t";
    static constexpr const char* ALL_KEY_FRAMES_TEXT =
        "Find/Replace\nReplacing all Key Frames can not be undone. Continue?\nOK\tCancel\t";
    static constexpr int COLLAPSED_HEIGHT = 90, EXPANDED_HEIGHT = 250;  // dialog units

    explicit CReplaceTextDlg(QWidget* parent = nullptr);
    ~CReplaceTextDlg() override;

    // Rule 2.
    bool CanOpen();
    // The request of the dialog's values.
    void FillRequest(SEARCH_STRING* request);
    bool HasText() const override;
    void ok() override;

    static const platform::ui::DialogTemplate& ReplaceTextTemplate();
    // The process-wide layout flag (rule 3).
    static int& ExpandedSetting();

    std::string m_strFind;         // code-page bytes
    std::string m_strReplacement;  // code-page bytes
    int m_bCaseSensitive = 0;
    int m_nMatch = 0;  // 0 "C&ontains", 1 "&Exact match"
    int m_bAllKeyFrames = 0;
    int m_bNewSearch = 1;
    int m_bFormatsShown = 0;

protected:
    bool initDialog() override;
    void textChanged() override;

private:
    void relayout();
    void toggled();
    void findChanged();
    void replacementChanged();
    void enableOk();
    std::string visibleReplacement() const;
    bool replace();

    std::unique_ptr<app::controls::CBitmapToggleButton> toggle_;
    bool writing_ = false;
};

}  // namespace app::dialogs
