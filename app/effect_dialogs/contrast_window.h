// The window of the Contrast dialog (template 6218) in the running program:
// what a person sees when "C&ontrast..." is chosen from the "Effec&ts" menu,
// until the shared effect dialog with its live preview arrives.
//
// Template 6218, caption "Contrast": "&Contrast Level:" with the edit 1005
// (a whole percentage, signed) and "%", the slider 1006 over -100..100 under
// it with the labels "-", "0" and "+"; the base's "&Opacity:" edit 1070 with
// its slider 1068 over 0..100 and "%", the brush button 2192 (hidden: no
// effect brush opens this window), "&Apply" (1000), OK and Cancel.
//
// The window acts on a CEffectDlg built on the session's CONTRAST_OP (a
// dialog without one shows 0 and writes nothing):
//  - it opens showing trunc(amount x 100) in the edit and on the slider;
//  - each change of the edit writes the amount: the typed percentage held
//    silently to -100..100 (the text is not rewritten), times 0.01 as a
//    float, into the operation (CONTRAST_OP::setContrast); the slider
//    follows; moving the slider writes its value into the edit, and so the
//    amount; either is a change of the dialog's parameters (NoteChange);
//  - the opacity edit and slider follow each other into the dialog's
//    SetOpacity, as in the generic effect window;
//  - Apply is the dialog's Preview;
//  - OK first checks the edit: a value outside -100..100 shows the numeric
//    edit's range message 4023 and puts the nearer bound in the edit (and the
//    amount), an edit without a number the message and the slider's value,
//    and the window stays open; otherwise the dialog's
//    OnOK, which ends the window with IDOK unless the opacity is out of
//    range;
//  - Cancel and the close box are the dialog's OnCancel (the parameters as
//    they were before the window opened).
// An engine failure that ends the command (shown already) ends the window
// with IDCANCEL.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_window_base.h"

class CONTRAST_OP;

namespace app::effect_dialogs {

class CContrastWindow : public CEffectWindowBase {
public:
    static constexpr int ID_CONTRAST_EDIT = 1005;
    static constexpr int ID_CONTRAST_SLIDER = 1006;
    static constexpr int LOWEST = -100;
    static constexpr int HIGHEST = 100;

    explicit CContrastWindow(CEffectDlg& dialog);

    // The contrast percentage the edit holds (the slider's when it holds no
    // number).
    int shownContrast() const;

    void ok() override;

protected:
    bool initDialog() override;

private:
    CONTRAST_OP* op() const;
    void writeContrast(int percent);
    void onContrastEdited();
    void onContrastSlider();
    CEffectDlg& dialog_;
};

// The template of the window.
const platform::ui::DialogTemplate& contrastTemplate();

// Runs the window modally over the dialog.
void runContrastWindow(CEffectDlg& dialog);

}  // namespace app::effect_dialogs
