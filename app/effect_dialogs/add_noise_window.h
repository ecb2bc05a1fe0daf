// The window of the Add Noise dialog (template 257 "Add Noise") in the
// running program: what a person sees when Effects > Special > Add Noise is
// chosen, until the effect dialogs bring the dialog's own layout.
//
// Controls: "&Color Variance:" with the edit 1005 of the noise amount and
// its slider 1004 over 2..255; the opacity edit and slider, Apply, OK and
// Cancel of CEffectWindowBase.
//
// The window acts on its CEffectDlg and the dialog's ADD_NOISE_OP:
//  - it opens on the operation's amount (3 when it has none in 2..255);
//  - an amount typed or slid is held to 2..255 for the operation (the text
//    stays as typed), moves the slider and goes into the operation's
//    setAmount; the dialog notes the change;
//  - OK checks the typed amount against 2..255: outside, the numeric range
//    message (the nearer bound replacing the value) and the window stays
//    open; otherwise the dialog's OnOK.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_window_base.h"

namespace app::effect_dialogs {

class CAddNoiseWindow : public CEffectWindowBase {
public:
    static constexpr int ID_AMOUNT = 1005;
    static constexpr int ID_AMOUNT_SLIDER = 1004;
    static constexpr int AMOUNT_LOW = 2;
    static constexpr int AMOUNT_HIGH = 255;

    explicit CAddNoiseWindow(CEffectDlg& dialog);

    void ok() override;

protected:
    bool initDialog() override;

private:
    // The operation's amount (3 when it has none in range).
    int opAmount() const;
    // The typed amount (the slider's when the edit holds no number).
    int typedAmount() const;
    void onAmountEdited();
    void onAmountSlid();
    void storeAmount();

    CEffectDlg& dialog_;
};

const platform::ui::DialogTemplate& addNoiseTemplate();

}  // namespace app::effect_dialogs
