// The dialogs of the anchored transforms: CTransformDlg, the base that adds
// the centre point (the pivot), and Flip (6195), Rotate (6192), Scale (6193)
// and Shear (6191) on it. Each is a CEffectDlg (effect_dlg.h) with the
// previews 1116 and 1115; construction: (operation, parent, apply allowed,
// stroke operation or null). The operation carries every change at once.
//
// The pivot (picture pixels, -1000..1000):
//  - edits 1170 (x) and 1172 (y), two decimals; a change reads the value
//    clamped (the text left as typed), hands the record over (UpdateParams)
//    and re-renders; spins 1171 and 1173 add their delta to the edit's value,
//    clamped, written "%.2f";
//  - the pin 1197: pressed (unless the focused numeric edit refuses its
//    text) and dragged out of the dialog onto a picture view, the point
//    under the pointer becomes the pivot as the view reads its mouse
//    positions (scrolled point / (z + 1) at zoom level z >= 0, x (1 - z)
//    below), written into the edits while dragging; outside the main
//    window or the view's client area nothing changes; the release hands
//    the record over and re-renders. Cursors: 291 while dragging, 261 over
//    the pin;
//  - a cross hair (arms 10 and 10) stands on the current picture's
//    rubber-band layer (kind 1) at the pivot last handed over, from
//    initialisation until the dialog goes.
// OK: each dialog's own range checks, then the pivot's (-1000..1000): the
// range message 4023, the nearer bound, the dialog stays open.
//
// Flip and Rotate: the angle -180..180 in 1200 (spin 1199, dial 1191 whose
// drag re-renders on its release); opened as the stored radians in degrees
// moved 0.001 away from zero and truncated; handed back x 0.017453292519943295.
// Scale: the factors 1..15 in 1165 and 1167 ("%.1f", spins 1166, 1168),
// "&Enlarge" 2262 or "&Reduce" 2261 (reducing hands the reciprocals over),
// constrain 1202 (a factor typed goes to both sides); opened from factors
// under 1 as Reduce with the reciprocals, each held to 1..15; the record's
// trailing byte handed back as read; the session's background colour.
// Shear: the angles -45..45 in 1165 and 1167 (two decimals, spins 1166 and
// 1168, sliders 1169 under and 246 right of the diagram at 1198), handed
// over as tan(h) and tan(-v); opened as atan(x factor) and -atan(y factor)
// in degrees; a mode switch (1195 horizontal, 1196 vertical) sets both
// angles to 0 and shows only the chosen side's controls.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <memory>

#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/transform_previews.h"

class CNotifySpinButton;
class CROSS_HAIR;
class FLIP_EFFECT_OP;
class ROTATE_EFFECT_OP;
class SCALE_EFFECT_OP;
class SHEAR_EFFECT_OP;

namespace app::view {
class CVitrelView;
}

namespace app::effect_dialogs {

// The horizontal and vertical value pair of Shear, Shift and Perspective:
// edits 1165 and 1167 (spins 1166 and 1168), sliders 1169 and 246, and
// where the dialog has modes the radios 1195 and 1196 beside the diagram
// at 1198. Controls the template lacks stay null.
struct AxisPairIds {
    static constexpr int ID_HORIZONTAL = 1165;
    static constexpr int ID_HORIZONTAL_SPIN = 1166;
    static constexpr int ID_VERTICAL = 1167;
    static constexpr int ID_VERTICAL_SPIN = 1168;
    static constexpr int ID_HORIZONTAL_SLIDER = 1169;
    static constexpr int ID_VERTICAL_SLIDER = 246;
    static constexpr int ID_PREVIEW_PLACE = 1198;
    static constexpr int ID_HORIZONTAL_MODE = 1195;
    static constexpr int ID_VERTICAL_MODE = 1196;
};

struct AxisPair : AxisPairIds {
    AxisPair();
    ~AxisPair();
    CVLFloatEdit* edit(bool horizontal) const { return horizontal ? h_edit.get() : v_edit.get(); }
    CValueSlider* slider(bool horizontal) const { return horizontal ? h_slider : v_slider; }
    // Enables the chosen side's edit and spin only and shows its slider only.
    void showMode(const platform::ui::Dialog& dialog, bool horizontal) const;
    // Moves a side's slider to value unless the slider is being dragged;
    // false while it is (the change then ends there).
    bool follow(bool horizontal, float value) const;
    // Writes 0 into both edits ("%.2f", loading set meanwhile), both sliders
    // and, when spins is set, both spins.
    void zero(bool& loading, bool spins) const;
    // OK's check of both edits (message 4023, the nearer bound); true when
    // both pass.
    bool checkRanges(float h_low, float h_high, float v_low, float v_high, float h, float v) const;

    std::unique_ptr<CVLFloatEdit> h_edit;
    std::unique_ptr<CVLFloatEdit> v_edit;
    CValueSlider* h_slider = nullptr;
    CValueSlider* v_slider = nullptr;
    CNotifySpinButton* h_spin = nullptr;
    CNotifySpinButton* v_spin = nullptr;
};

class CTransformDlg : public CEffectDlg {
public:
    static constexpr int ID_PIVOT_X = 1170;
    static constexpr int ID_PIVOT_X_SPIN = 1171;
    static constexpr int ID_PIVOT_Y = 1172;
    static constexpr int ID_PIVOT_Y_SPIN = 1173;
    static constexpr int ID_PIN = 1197;
    static constexpr int CURSOR_DRAGGING = 291;
    static constexpr int CURSOR_OVER_PIN = 261;
    static constexpr float PIVOT_LOW = -1000.0f;
    static constexpr float PIVOT_HIGH = 1000.0f;

    CTransformDlg(BRED_OP* op, int template_id, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CTransformDlg() override;
    const char* GetClassName() const override { return "CTransformDlg"; }

    // Moves the cross hair's centre to (x, y).
    void MoveCrossHair(int x, int y);
    CROSS_HAIR* crossHair() const { return cross_hair_.get(); }
    float pivotX() const { return pivot_x_; }
    float pivotY() const { return pivot_y_; }
    bool isPinDragging() const { return dragging_; }
    QRect pinRect() const { return pin_rect_; }

    // The pivot a scrolled point of a view gives at a zoom level.
    static QPointF pivotOfScrolled(QPointF scrolled, int zoom_level);
    // The picture view under a screen point, when it is one the pin may
    // drop on (in the main window, or any window but a dialog's when the
    // program has none), and the point in its client coordinates.
    static app::view::CVitrelView* viewUnder(QPoint global, QPoint* client);

protected:
    bool initDialog() override;
    bool CheckFields() override;
    // The dialog's own checks before the pivot's (true lets OK go on).
    virtual bool CheckOwnFields() { return true; }
    void UpdateParams() override = 0;
    // Writes the pivot into its edits ("%.2f").
    void writePivot();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    float pivot_x_ = 0.0f;
    float pivot_y_ = 0.0f;
    bool loading_ = false;

private:
    void OnPivotChange(bool x);
    void OnPivotSpin(bool x, int delta);
    void pinMoved(QPoint global);

    QRect pin_rect_;
    bool armed_ = false;
    bool dragging_ = false;
    std::unique_ptr<CROSS_HAIR> cross_hair_;
    PICTURE* cross_hair_picture_ = nullptr;
    std::unique_ptr<CVLFloatEdit> x_edit_;
    std::unique_ptr<CVLFloatEdit> y_edit_;
};

// Flip and Rotate.
class CAngleTransformDlg : public CTransformDlg {
public:
    static constexpr int ID_DIAL = 1191;
    static constexpr int ID_ANGLE_SPIN = 1199;
    static constexpr int ID_ANGLE = 1200;

    ~CAngleTransformDlg() override;
    int angle() const { return angle_; }
    app::dialogs::CAngleDial* dial() const { return dial_.get(); }
    // Degrees shown for a stored angle in radians.
    static int degreesOf(float radians);

protected:
    CAngleTransformDlg(BRED_OP* op, int template_id, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op,
                       bool flip);
    bool initDialog() override;
    bool CheckOwnFields() override;
    void UpdateParams() override;

private:
    void OnChangeAngle();

    FLIP_EFFECT_OP* flip_ = nullptr;
    ROTATE_EFFECT_OP* rotate_ = nullptr;
    int angle_ = 0;
    bool wheel_dragging_ = false;
    std::unique_ptr<app::dialogs::CAngleDial> dial_;
    std::unique_ptr<CVLIntEdit> angle_edit_;
    CNotifySpinButton* angle_spin_ = nullptr;
};

class CFlipDlg : public CAngleTransformDlg {
public:
    static constexpr int TEMPLATE_ID = 6195;
    CFlipDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    const char* GetClassName() const override { return "CFlipDlg"; }
};

class CRotateDlg : public CAngleTransformDlg {
public:
    static constexpr int TEMPLATE_ID = 6192;
    CRotateDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    const char* GetClassName() const override { return "CRotateDlg"; }
};

class CScaleDlg : public CTransformDlg {
public:
    static constexpr int TEMPLATE_ID = 6193;
    static constexpr int ID_HORIZONTAL = 1165;
    static constexpr int ID_HORIZONTAL_SPIN = 1166;
    static constexpr int ID_VERTICAL = 1167;
    static constexpr int ID_VERTICAL_SPIN = 1168;
    static constexpr int ID_CONSTRAIN = 1202;
    static constexpr int ID_ENLARGE = 2262;
    static constexpr int ID_REDUCE = 2261;

    CScaleDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CScaleDlg() override;
    const char* GetClassName() const override { return "CScaleDlg"; }
    float horizontal() const { return horizontal_; }
    float vertical() const { return vertical_; }
    bool reducing() const { return direction_ == 1; }
    bool constrained() const { return constrain_ != 0; }

protected:
    bool initDialog() override;
    bool CheckOwnFields() override;
    void UpdateParams() override;

private:
    void OnChangeFactor(int side);
    void OnSpinFactor(int side, int delta);
    void OnConstrain();
    void OnDirection();
    void writeFactor(int side);

    SCALE_EFFECT_OP* scale_ = nullptr;
    float horizontal_ = 1.0f;
    float vertical_ = 1.0f;
    std::int32_t constrain_ = 1;
    std::int32_t direction_ = 0;
    std::uint8_t trailing_ = 0;
    int guard_ = 0;  // nonzero while the dialog writes the factor edits
    std::int16_t last_side_ = 0;
    std::unique_ptr<CVLFloatEdit> h_edit_;
    std::unique_ptr<CVLFloatEdit> v_edit_;
};

class CShearDlg : public CTransformDlg, public ShearPreviewOwner, public AxisPairIds {
public:
    static constexpr int TEMPLATE_ID = 6191;

    CShearDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CShearDlg() override;
    const char* GetClassName() const override { return "CShearDlg"; }
    float previewHorizontalAngle() const override { return horizontal_; }
    float previewVerticalAngle() const override { return vertical_; }
    bool previewHorizontalMode() const override { return horizontal_mode_ != 0; }
    CShearPreview* preview() const { return preview_; }
    CValueSlider* slider(bool horizontal) const { return axes_.slider(horizontal); }

protected:
    bool initDialog() override;
    bool CheckOwnFields() override;
    void UpdateParams() override;

private:
    void OnChangeAngle(bool horizontal);
    void OnMode(bool horizontal);
    void showMode();

    SHEAR_EFFECT_OP* shear_ = nullptr;
    std::uint8_t horizontal_mode_ = 1;
    float horizontal_ = 0.0f;
    float vertical_ = 0.0f;
    CShearPreview* preview_ = nullptr;
    AxisPair axes_;
};

}  // namespace app::effect_dialogs
