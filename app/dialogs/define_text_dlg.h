// CDefineTextDlg: "Define Text" (template 6110), the text dialog base in
// which the user types a new text for a text lens or edits the text of an
// existing one, with "&Horizontal" (2274) or "&Vertical" (2275) writing and,
// editing, "&Expand/Contract to fit".
//
// 1. Opening: expand to fit is 0 when editing, else the process-wide
//    setting; then the base's opening; vertical or new, the alignment list
//    is filled again for the orientation (FillAlignmentList); the fit check
//    is shown only when editing; editing selects the whole text, a new text
//    the alignment.
// 2. An orientation change (a changed flag) fills the alignment list again;
//    so does a text change that turns the text single- or multi-line.
// 3. OK: an empty text shows message 4022 and the dialog stays; then the
//    base's checks; the font name becomes the first listed name at or after
//    the one typed (MatchFontName); a style outside the list is 0; the style
//    name is the style list's item; a new text stores the fit check in the
//    process-wide setting.
//
// DefineTextRunner is the program's text dialog service (CVitrelApp's text
// routine): new texts share one dialog for the runner's life, first filled
// with "Times New Roman", base size 48, an empty text, and afterwards only
// emptied (font, style, scale, alignment, spacings and orientation stay);
// an edit gets a fresh dialog filled from the text operation (scale 100,
// editing). After OK (an edit: only when something changed) the operation
// gets the font (style, face, style name, size round(scale x base x 0.01)),
// the text, alignment, spacings, the session's antialias and the writing;
// an edit also its fit choice.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include "app/dialogs/text_dlg_base.h"
#include "engine/text/text_ops.h"

class CDefineTextDlg : public CTextDlgBase {
public:
    static constexpr int TEMPLATE_ID = 6110;
    static constexpr int STR_EMPTY_TEXT = 4022;
    static constexpr const char* EMPTY_TEXT =
        "Text\nThe lens has an empty area.\nA text lens must be made of at least one visible character. The "
        "current text does not define a valid frame, and the operation has been ignored.\nOK\t";

    explicit CDefineTextDlg(QWidget* parent = nullptr);

    // vertical := (vertical == 1); the two options := (b == 1), (c == 1).
    void SetOrientation(int vertical, int b, int c);
    void ok() override;

    int m_nVertical = 0;
    int m_nOptionB = -1;
    int m_nOptionC = -1;
    int m_bEditing = 0;
    // The fit setting new texts carry from one to the next.
    static int& ExpandToFitSetting();

protected:
    bool initDialog() override;
    void textChanged() override;

private:
    void orientationChanged();
};

class DefineTextRunner : public TextDialogService {
public:
    explicit DefineTextRunner(QWidget* parent = nullptr);
    ~DefineTextRunner() override;
    void setParent(QWidget* parent) { parent_ = parent; }
    Boolean runTextDialog(TEXT_OP* op) override;
    // The dialog of new texts (null before the first).
    CDefineTextDlg* newTextDialog() const { return new_text_.data(); }

private:
    QWidget* parent_;
    // Owned by the runner, unless its parent window went first.
    QPointer<CDefineTextDlg> new_text_;
};
