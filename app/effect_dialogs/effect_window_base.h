// What every effect window built on a CEffectRecordDlg shares: the opacity edit
// 1070 and its slider 1068 over 0..100, which follow each other into the
// dialog's SetOpacity; "&Apply" (1000), the dialog's Preview; OK, the
// dialog's OnOK (ending the window with IDOK when it says so); Cancel and the
// close box, the dialog's OnCancel. An engine failure that ends the command
// (shown already, with the user exception) ends the window with IDCANCEL.
//
// A window derives from this base, adds its own controls and their
// handlers, and calls showCaption and showOpacity from its initDialog.
// While syncing_ is set, a handler that a control's change reaches does
// nothing (the window is writing its controls itself).
//
// GUI thread only.
#pragma once

#include <functional>

#include "app/effect_dialogs/effect_record_dlg.h"
#include "platform/ui/dialog.h"

namespace app::effect_dialogs {

class CEffectWindowBase : public platform::ui::Dialog {
public:
    static constexpr int ID_APPLY = 1000;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_OPACITY_EDIT = 1070;
    static constexpr int ID_BRUSH = 2192;

    // OK: the dialog's OnOK.
    void ok() override;
    // Cancel: the dialog's OnCancel; the window ends with IDCANCEL.
    void cancel() override;

protected:
    // The window of the template over the dialog (its parent the dialog's
    // parent), the opacity controls and Apply connected.
    CEffectWindowBase(const platform::ui::DialogTemplate& layout, CEffectRecordDlg& dialog);

    // The dialog's caption as the window's title (the template's when the
    // dialog has none).
    void showCaption();
    // The dialog's opacity into the edit and the slider.
    void showOpacity();
    // The opacity the edit holds (the slider's when it holds no number).
    int typedOpacity() const;
    // step run with the user exception absorbed; it says whether the dialog
    // ended: then the window ends with IDOK; a failure that ended the
    // command ends it with IDCANCEL.
    void endIfOk(const std::function<bool()>& step);
    // The numeric edits' range message (low..high, the nearer bound
    // closest) shown through the session.
    static void showRangeMessage(int low, int high, int closest);

    bool syncing_ = false;

private:
    void onOpacityEdited();
    void onOpacitySlid();
    void onApply();

    CEffectRecordDlg& effect_dialog_;
};

}  // namespace app::effect_dialogs
