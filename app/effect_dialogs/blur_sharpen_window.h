// The window of the Sharpen dialog (template 261 "Sharpen") in the running
// program: what a person sees when Effects > Sharpen > Sharpen is chosen.
// (Blur has its effect dialog, CBlurDlg of simple_effect_dlgs.h.)
//
// Controls: the group "Apply:" with two radio buttons, 1009 the light
// variant ("&Sharpen", mode 1) and 1010 the strong one ("Sharpen &More",
// mode 2); the text "&Opacity:", the
// opacity edit 1070 with its slider 1068 over 0..100 and "%"; the brush
// button 2192 (hidden: no effect brush opens this window), "&Apply" (1000),
// OK and Cancel.
//
// The window acts on its CEffectRecordDlg (effect_record_dlg.h) and the
// dialog's SHARPEN_OP (or a BLUR_OP handed to it):
//  - it opens on the operation's mode: the strong button checked for mode
//    2, the light one for anything else;
//  - a click on either button checks it, sets the mode on the operation
//    (BLUR_OP::setMode / SHARPEN_OP::setMode) and the dialog notes the
//    change;
//  - OK sets the mode checked once more and is the dialog's OnOK, which
//    performs the operation (and checks the opacity);
//  - Apply is the dialog's Preview; Cancel and the close box its OnCancel,
//    which puts the operation's parameters back; the operation's own mode
//    is put back as it was when the window opened too.
// An engine failure that ends the command (shown already) ends the window
// with IDCANCEL.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "app/effect_dialogs/effect_window_base.h"

namespace app::effect_dialogs {

class CBlurSharpenWindow : public CEffectWindowBase {
public:
    static constexpr int ID_LIGHT = 1009;
    static constexpr int ID_STRONG = 1010;

    // The window over the dialog (its parent the dialog's parent).
    explicit CBlurSharpenWindow(CEffectRecordDlg& dialog);

    // The mode the buttons show (1 light, 2 strong).
    std::int32_t shownMode() const;
    // The operation's mode (0 without a Blur or Sharpen operation).
    std::int32_t opMode() const;

    void ok() override;
    void cancel() override;

protected:
    bool initDialog() override;

private:
    // The mode into the operation (nothing without one).
    void storeMode(std::int32_t mode);
    void onModeClicked(std::int32_t mode);

    CEffectRecordDlg& dialog_;
    std::int32_t opened_mode_ = 0;
};

// Whether the dialog is the Sharpen dialog (by its template).
bool isBlurSharpenDialog(const CEffectRecordDlg& dialog);
// The template of the dialog's window (261 Sharpen).
const platform::ui::DialogTemplate& blurSharpenTemplate(const CEffectRecordDlg& dialog);

}  // namespace app::effect_dialogs
