// CUnsharpMaskDlg: the Unsharp Mask dialog (template 6278 "Unsharp Mask")
// over a USM_OP: the sharpness percent 1..1024 in 1204 with spin 1205, the
// radius in pixels 0.1..250 with one decimal in 1206 with the notifying spin
// 1207 (tenths), the threshold in levels 0..255 in 1096 with spin 1209.
//
// It opens on the operation's record (threshold, sharpness, radius):
// sharpness trunc'd and held to 1..1024 (0 or less gives 1), radius held to
// 0.1..250, threshold trunc'd and held to 0..255. Every change writes the
// three values back as floats in the record's order and re-renders (the
// radius as the effect dialogs' radius field does). For an operation of a
// picture file, a sharpness typed back to its opening value while every
// other value (threshold, radius, opacity) is as it opened leaves nothing to
// apply, so that 100, 150, 100 typed applies nothing; after an Apply it does
// not (the picture shows the applied values). OK checks 1204, 1096,
// then 1206.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/simple_effect_dlgs.h"

class USM_OP;

namespace app::effect_dialogs {

class CUnsharpMaskDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 6278;
    static constexpr int ID_SHARPNESS = 1204;
    static constexpr int ID_SHARPNESS_SPIN = 1205;
    static constexpr int ID_RADIUS = 1206;
    static constexpr int ID_RADIUS_SPIN = 1207;
    static constexpr int ID_THRESHOLD = 1096;
    static constexpr int ID_THRESHOLD_SPIN = 1209;

    CUnsharpMaskDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CUnsharpMaskDlg() override;
    const char* GetClassName() const override { return "CUnsharpMaskDlg"; }
    int sharpness() const;
    int threshold() const;
    // Writes (threshold, sharpness, radius) into the operation.
    void UpdateParams() override;

protected:
    void FieldChanged(Field& field) override;

private:
    USM_OP* usm_ = nullptr;
    int opening_sharpness_ = 1;
    int opening_threshold_ = 0;
    float opening_radius_ = 1.0f;
    int opening_opacity_ = 100;
};

}  // namespace app::effect_dialogs
