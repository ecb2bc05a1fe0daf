// The dialogs of the warps without a centre point: Shift (6181),
// Perspective (6194), Twirl (6201), Reduce (20493) and Ripple (12000), each
// a CEffectDlg (effect_dlg.h) with the previews 1116 and 1115;
// construction: (operation, parent, apply allowed, stroke operation or
// null). The operation carries every change at once.
//  - Shift: the shifts in 1165 and 1167 (two decimals, spins 1166 and 1168,
//    sliders 1169 and 246) within -(w + 1)..w + 1 and -(h + 1)..h + 1 of the
//    current picture, opened clamped; handed over truncated; the after
//    preview shows a copy of the effect with the shift x the preview scale,
//    truncated (the operation keeps the full shift).
//  - Perspective: horizontal or vertical value -49..49 (1165 or 1167, two
//    decimals, radios 1195 and 1196, sliders 1169 and 246 beside a 100 x 100
//    diagram at 1198); the four corners from the values (see the source),
//    the values read back from the corners; a mode switch passes the unit
//    square.
//  - Twirl: the angle -1000..1000 in 1200 (spin 1199, slider 1169 under a
//    square diagram at 1198 of the two middle lines twirled, a buffer of
//    2 x n points for a square of n pixels); "&Reset" 1243 sets 0.
//  - Reduce: the factor 2..16 in 1005 (spin 1004), handed over at once.
//  - Ripple: the angle -180..180 (1200, spin 1199, dial 1191; stored 1..360,
//    0 handed over as 360), amplitude and spacing 0..63 (1201, 1203, spins
//    1202, 1204), "&Wrap Around" 2314 or "&Repeat Edge Pixels" 2315.
// OK range-checks the values (message 4023, the nearer bound, the dialog
// stays open on the first failure).
//
// GUI thread only.
#pragma once

#include <QPoint>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/effect_dialogs/transform_dlgs.h"
#include "app/effect_dialogs/transform_previews.h"

class CNotifySpinButton;
class PERSPECTIVE_EFFECT_OP;
class REDUCE_OP;
class RIPPLE_OP;
class SHIFT_EFFECT_OP;
class TWIRL_OP;

namespace app::effect_dialogs {

class CShiftDlg : public CEffectDlg, public AxisPairIds {
public:
    static constexpr int TEMPLATE_ID = 6181;

    CShiftDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CShiftDlg() override;
    const char* GetClassName() const override { return "CShiftDlg"; }
    void RefreshPreview() override;
    float horizontal() const { return horizontal_; }
    float vertical() const { return vertical_; }
    int low(bool horizontal) const { return horizontal ? h_low_ : v_low_; }
    int high(bool horizontal) const { return horizontal ? h_high_ : v_high_; }
    // The shift the last after preview was rendered with.
    QPoint previewShift() const { return preview_shift_; }
    // A shift as the preview at scale shows it.
    static QPoint scaledShift(QPoint shift, float scale);

protected:
    bool initDialog() override;
    bool CheckFields() override;
    void UpdateParams() override;

private:
    void OnChange(bool horizontal);

    SHIFT_EFFECT_OP* shift_ = nullptr;
    int h_low_ = 0, h_high_ = 0, v_low_ = 0, v_high_ = 0;
    float horizontal_ = 0.0f;
    float vertical_ = 0.0f;
    bool loading_ = false;
    QPoint preview_shift_;
    AxisPair axes_;
};

class CPerspectiveDlg : public CEffectDlg, public PerspectivePreviewOwner, public AxisPairIds {
public:
    static constexpr int TEMPLATE_ID = 6194;

    CPerspectiveDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CPerspectiveDlg() override;
    const char* GetClassName() const override { return "CPerspectiveDlg"; }
    float previewHorizontalValue() const override { return horizontal_; }
    float previewVerticalValue() const override { return vertical_; }
    bool previewHorizontalMode() const override { return mode_ != 0; }
    CPerspectivePreview* preview() const { return preview_; }

protected:
    bool initDialog() override;
    bool CheckFields() override;
    void UpdateParams() override;

private:
    void OnChange(bool horizontal);
    void OnMode(bool horizontal);
    void showMode();

    PERSPECTIVE_EFFECT_OP* perspective_ = nullptr;
    std::uint8_t mode_ = 1;
    float box_[4] = {0.0f, 0.0f, -1.0f, -1.0f};  // top, left, right, bottom
    float horizontal_ = 0.0f;
    float vertical_ = 0.0f;
    bool loading_ = false;
    CPerspectivePreview* preview_ = nullptr;
    AxisPair axes_;
};

class CTwirlDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 6201;
    static constexpr int ID_ANGLE = 1200;
    static constexpr int ID_ANGLE_SPIN = 1199;
    static constexpr int ID_SLIDER = 1169;
    static constexpr int ID_PREVIEW_PLACE = 1198;
    static constexpr int ID_RESET = 1243;

    CTwirlDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CTwirlDlg() override;
    const char* GetClassName() const override { return "CTwirlDlg"; }
    CTwirlPreview* preview() const { return preview_; }
    const std::vector<QPoint>& points() const { return points_; }
    int side() const { return side_; }

protected:
    bool initDialog() override;
    void FieldChanged(Field& field) override;
    void UpdateParams() override;

private:
    void computePoints();
    void OnReset();

    TWIRL_OP* twirl_ = nullptr;
    float centre_x_ = 0.5f;
    float centre_y_ = 0.5f;
    CValueSlider* slider_ = nullptr;
    CTwirlPreview* preview_ = nullptr;
    int side_ = 0;
    std::vector<QPoint> points_;
};

class CReduceDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 20493;
    CReduceDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    const char* GetClassName() const override { return "CReduceDlg"; }
};

class CRippleDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 12000;
    static constexpr int ID_DIAL = 1191;
    static constexpr int ID_ANGLE = 1200;
    static constexpr int ID_AMPLITUDE = 1201;
    static constexpr int ID_SPACING = 1203;
    static constexpr int ID_WRAP = 2314;
    static constexpr int ID_REPEAT = 2315;

    CRippleDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CRippleDlg() override;
    const char* GetClassName() const override { return "CRippleDlg"; }
    app::dialogs::CAngleDial* dial() const { return dial_.get(); }

    bool isWheelDragging() const { return wheel_dragging_; }

protected:
    bool initDialog() override;
    void UpdateParams() override;
    // While the wheel is dragged the preview waits for its release.
    void FieldChanged(Field& field) override;

private:
    RIPPLE_OP* ripple_ = nullptr;
    bool wheel_dragging_ = false;
    std::int32_t wrap_ = 1;
    std::unique_ptr<app::dialogs::CAngleDial> dial_;
};

}  // namespace app::effect_dialogs
