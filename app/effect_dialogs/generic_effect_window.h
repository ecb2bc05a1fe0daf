// The window of the generic effect dialog (template 6361) in the running
// program: what a person sees when an effect without parameters of its own
// (Negative) is chosen from the "Effec&ts" menu, until the shared effect
// dialog with its live preview arrives.
//
// Template 6361, caption "Dialog" replaced by the dialog's caption: the text
// "&Opacity:", the opacity edit 1070 (a whole percentage), the slider 1068
// over 0..100 beside it and "%", the brush button 2192 (hidden: no effect
// brush opens this window), "&Apply" (1000), OK and Cancel.
//
// The window acts on a CEffectRecordDlg (effect_dlg.h) as its modal user:
//  - the edit and the slider follow each other; every change of either is
//    the dialog's SetOpacity with the edit's value (the slider's when the
//    edit holds no number);
//  - Apply is the dialog's Preview (the operation applied, taken back by
//    Cancel);
//  - OK is the dialog's OnOK: it ends the window with IDOK unless the value
//    is out of range (the range message was shown, the window stays open);
//  - Cancel and the close box are the dialog's OnCancel.
// An engine failure that ends the command (shown already, with the user
// exception) ends the window with IDCANCEL.
//
// effect_windows.h makes it the window of every dialog of the generic
// template.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_window_base.h"

namespace app::effect_dialogs {

class CGenericEffectWindow : public CEffectWindowBase {
public:
    // The window over the dialog (its parent the dialog's parent).
    explicit CGenericEffectWindow(CEffectRecordDlg& dialog);

    // The dialog's opacity as the controls show it.
    int shownOpacity() const { return typedOpacity(); }

protected:
    bool initDialog() override;
};

// The template of the window (built into widgets by platform::ui::Dialog).
const platform::ui::DialogTemplate& genericEffectTemplate();

}  // namespace app::effect_dialogs
