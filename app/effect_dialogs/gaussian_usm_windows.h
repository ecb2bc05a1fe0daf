// The window of the Unsharp Mask dialog (template 6278 "Unsharp Mask") in
// the running program: a small window of ours that stands until its effect
// dialog proper is built.
//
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

class CUnsharpMaskWindow : public CEffectWindowBase {
public:
    static constexpr int TEMPLATE_ID = 6278;
    static constexpr int ID_SHARPNESS = 1011;
    static constexpr int ID_RADIUS = 1012;
    static constexpr int ID_THRESHOLD = 1013;

    explicit CUnsharpMaskWindow(CEffectRecordDlg& dialog);

protected:
    bool initDialog() override;

private:
    void onFieldEdited();

    CEffectRecordDlg& dialog_;
};

}  // namespace app::effect_dialogs
