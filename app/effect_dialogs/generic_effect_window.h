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
// The window acts on a CEffectDlg (effect_dlg.h) as its modal user:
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
// installGenericEffectWindow makes this window the modal user of every
// CEffectDlg of the generic template, and the Posterize window
// (posterize_window.h) that of the Posterize dialog; a dialog of any other
// template still ends at once with Cancel (its own window is not built yet).
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_dlg.h"
#include "platform/ui/dialog.h"

namespace app::effect_dialogs {

class CGenericEffectWindow : public platform::ui::Dialog {
public:
    static constexpr int ID_APPLY = 1000;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_OPACITY_EDIT = 1070;
    static constexpr int ID_BRUSH = 2192;

    // The window over the dialog (its parent the dialog's parent).
    explicit CGenericEffectWindow(CEffectDlg& dialog);

    // The dialog's opacity as the controls show it.
    int shownOpacity() const;

    void ok() override;
    void cancel() override;

protected:
    bool initDialog() override;

private:
    void onEditChanged();
    void onSliderMoved();
    void onApply();
    CEffectDlg& dialog_;
    bool syncing_ = false;
};

// The template of the window (built into widgets by platform::ui::Dialog).
const platform::ui::DialogTemplate& genericEffectTemplate();

// Installs (or, with false, removes) the window as the modal user of the
// generic effect dialogs.
void installGenericEffectWindow(bool on = true);

}  // namespace app::effect_dialogs
