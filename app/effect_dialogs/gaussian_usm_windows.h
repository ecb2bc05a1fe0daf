// The windows of the Gaussian Blur dialog (template 20499 "Gaussian Blur")
// and the Unsharp Mask dialog (template 6278 "Unsharp Mask") in the
// running program: small windows of ours that stand until the effect
// dialogs proper are built, each with the values its operation needs.
//
//  - CGaussianBlurWindow: "&Radius:" with the edit 1005 of the radius in
//    pixels (a number 0.1 .. 250), "Pixels"; the opacity edit and slider,
//    Apply, OK and Cancel of CEffectWindowBase. It opens on the operation's
//    radius (held to 0.1 .. 250); every change of the text that reads as a
//    number goes, held to 0.1 .. 250, into the operation's setRadius, and
//    the dialog notes the change.
//  - CUnsharpMaskWindow: "&Sharpness:" with the edit 1011 (a whole number 1
//    .. 1024) and "%", "&Radius:" with the edit 1012 (a number 0.1 .. 250)
//    and "Pixels", "&Threshold:" with the edit 1013 (a whole number 0 ..
//    255) and "Levels"; opacity, Apply, OK and Cancel as above. It opens on
//    the operation's values forced into those ranges (sharpness and
//    threshold truncated to whole numbers); every change of a field gives
//    the operation's setParams the three values (threshold, sharpness,
//    radius), each held to its range, and the dialog notes the change.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_window_base.h"

namespace app::effect_dialogs {

class CGaussianBlurWindow : public CEffectWindowBase {
public:
    static constexpr int TEMPLATE_ID = 20499;
    static constexpr int ID_RADIUS = 1005;

    explicit CGaussianBlurWindow(CEffectDlg& dialog);

protected:
    bool initDialog() override;

private:
    void onRadiusEdited();

    CEffectDlg& dialog_;
};

class CUnsharpMaskWindow : public CEffectWindowBase {
public:
    static constexpr int TEMPLATE_ID = 6278;
    static constexpr int ID_SHARPNESS = 1011;
    static constexpr int ID_RADIUS = 1012;
    static constexpr int ID_THRESHOLD = 1013;

    explicit CUnsharpMaskWindow(CEffectDlg& dialog);

protected:
    bool initDialog() override;

private:
    void onFieldEdited();

    CEffectDlg& dialog_;
};

}  // namespace app::effect_dialogs
