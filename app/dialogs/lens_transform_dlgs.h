// The Lens Transform dialogs: Move (6166), Expand/Contract (6178), Scale
// (6168), Flip (6170), Rotate (6171) and Skew (6172), opened by the picture
// view's commands 33005 to 33010. Each transforms the picture's selection by
// typed values: on OK it fills one operation and performs it on the current
// picture (SESSION::performOnCurrentBred), as the dragging tools do. Move,
// Scale, Flip, Rotate and Skew fill one program-wide operation each (the
// session's cached objects MOVE_GETTER ... SKEW_GETTER, kept between uses);
// Expand/Contract builds an EXPAND_OP or SHRINK_OP for each use.
//
//  1. Units (Move, Expand/Contract, Scale): the combo 1051 with the six units
//     of CUnitsDlg; values in Pixels and Points are never converted. On OK
//     the unit becomes the program's; a changed unit is stored and 'UNIc'
//     broadcast to the session and every open document.
//  2. Move: To (1118; 1056, 1057 with spins 1064, 1065) starts at the
//     selection box's left and top less the document's ruler offset (19
//     with rulers shown); By (1119; 1124, 1126 with spins 1125, 1127) at
//     0, 0. Both bounded to -30000..30000 pixels in every unit. OK: the
//     active pair in pixels at the document's resolution (the offset added
//     back for To), truncated, to MOVE_OP::setMoveValues.
//  3. Expand/Contract: Expand 1120 or Contract 1121 by the distance 2051
//     (0..1000; spin 2052 one pixel a step within 1..1000), at 72 pixels per
//     inch; the distance truncated to whole pixels.
//  4. Scale: Absolute (1120; width 1056, height 1057 of the selection box,
//     "Constrain &Proportions" 1052) or Relative (1121; In 1127 or Out 1010,
//     factors 1128 and 1130 within 1..100, "%.2f", 2.00 at first, spins
//     1129 and 1131). The constrain choice is one program-wide flag, kept
//     whether the dialog closed with OK or not, never saved. OK: Absolute
//     the size in pixels rounded to SCALE_OP::setTargetSize; Relative In
//     1/x, 1/y, Out x, y limited so that no scaled side passes 32767 pixels
//     (constrained: both by the smaller of the two limits, so that they stay
//     equal), to SCALE_OP::setFactors.
//  5. Flip: Horizontal 1120 (90), Vertical 1121 (0) or Custom 1122 (the
//     angle 1123, -180..180, spin 1124, dial 1216). OK: a in -180..180;
//     FLIP_OP::setFlipAngle(-a) for a >= 0, else -360 - a.
//  6. Rotate: the angle 1120 (-180..180, spin 1121, dial 1217). OK:
//     ROTATE_OP::setAngleDegrees(-((a + 360 when a < 0, else a) mod 360)).
//  7. Skew: four picture buttons 1120..1123 (the top edge pushed right, the
//     top edge pushed left, the right edge pushed down, pushed up), "&Pixels:"
//     1124 (1..100, spin 1125). OK: f = p x 0.01 + 0.0001 within 0.01..1.0;
//     1120 a horizontal factor -f, 1121 +f, 1122 a vertical factor +f, 1123
//     -f (the other 0), to SHEAR_OP::setShearFactors.
//  8. A value out of range at OK shows the range message (4023), the nearer
//     bound put in, and keeps the dialog open. A failure of the engine is
//     shown once and ends the command (the dialog closes).
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/dialogs/units_dlg.h"
#include "platform/ui/dialog.h"

class CVLFloatEdit;
class CVLIntEdit;
class CNotifySpinButton;
class QWidget;

namespace app::document {
class CVitrelDoc;
}

namespace app::dialogs {

class CAngleDial;

// The dialogs' templates.
inline constexpr int IDD_MOVE_LENS = 6166;
inline constexpr int IDD_EXPAND_LENS = 6178;
inline constexpr int IDD_SCALE_LENS = 6168;
inline constexpr int IDD_FLIP_LENS = 6170;
inline constexpr int IDD_ROTATE_LENS = 6171;
inline constexpr int IDD_SKEW_LENS = 6172;

// The getters of the program-wide operations the dialogs fill.
inline constexpr const char* MOVE_LENS_GETTER = "MoveLensOp";
inline constexpr const char* SCALE_LENS_GETTER = "ScaleLensOp";
inline constexpr const char* FLIP_LENS_GETTER = "FlipLensOp";
inline constexpr const char* ROTATE_LENS_GETTER = "RotateLensOp";
inline constexpr const char* SKEW_LENS_GETTER = "SkewLensOp";

// The unit stored as the program's after a dialog's OK; a changed one
// broadcasts 'UNIc'.
void takeProgramUnit(int unit);

class CMoveLensDlg : public CUnitsDlg {
public:
    static constexpr int ID_TO = 1118, ID_BY = 1119, ID_BY_X = 1124, ID_BY_X_SPIN = 1125, ID_BY_Y = 1126,
                         ID_BY_Y_SPIN = 1127;
    static constexpr float LIMIT = 30000.0f;

    explicit CMoveLensDlg(app::document::CVitrelDoc* document, QWidget* parent = nullptr);
    ~CMoveLensDlg() override;
    void ok() override;

    bool moveBy() const { return by_; }
    int rulerOffset() const { return offset_; }

protected:
    bool initDialog() override;

private:
    void showMode();
    void byUnitChanged();
    void stepBy(bool x, int delta);

    int offset_ = 0;
    bool by_ = false;
    int by_unit_ = 0;
    float by_x_ = 0.0f, by_y_ = 0.0f;
    std::unique_ptr<CVLFloatEdit> by_x_edit_, by_y_edit_;
    std::unique_ptr<CNotifySpinButton> by_x_spin_, by_y_spin_;
};

class CExpandLensDlg : public platform::ui::Dialog {
public:
    static constexpr int ID_EXPAND = 1120, ID_CONTRACT = 1121, ID_DISTANCE = 2051, ID_DISTANCE_SPIN = 2052,
                         ID_UNIT = 1051;
    static constexpr float RESOLUTION = 72.0f;

    explicit CExpandLensDlg(QWidget* parent = nullptr);
    ~CExpandLensDlg() override;
    int DoModal() { return runModal(); }
    void ok() override;
    // The distance of the last OK in whole pixels (-1 before).
    int pixelsDone() const { return pixels_; }

protected:
    bool initDialog() override;

private:
    void unitChanged();
    void step(int delta);

    int unit_ = 0;
    float distance_ = 5.0f;
    int pixels_ = -1;
    float min_[6] = {}, max_[6] = {};
    std::unique_ptr<CVLFloatEdit> edit_;
    std::unique_ptr<CNotifySpinButton> spin_;
};

class CScaleLensDlg : public CUnitsDlg {
public:
    static constexpr int ID_ABSOLUTE = 1120, ID_RELATIVE = 1121, ID_IN = 1127, ID_OUT = 1010, ID_X_FACTOR = 1128,
                         ID_X_SPIN = 1129, ID_Y_FACTOR = 1130, ID_Y_SPIN = 1131;
    static constexpr float FACTOR_MIN = 1.0f, FACTOR_MAX = 100.0f;
    static constexpr int SIDE_LIMIT = 32767;

    explicit CScaleLensDlg(app::document::CVitrelDoc* document, QWidget* parent = nullptr);
    ~CScaleLensDlg() override;
    void ok() override;
    void cancel() override;

    // The program-wide constrain flag (unchecked at start, not saved).
    static bool ConstrainChoice();
    static void SetConstrainChoice(bool constrain);
    // Relative Out: the factors limited so that neither scaled side of a
    // width x height box passes 32767 pixels.
    static void LimitOutFactors(int width, int height, bool constrain, float* x, float* y);

protected:
    bool initDialog() override;

private:
    void showMode();
    void typedFactor(bool x);
    void stepFactor(bool x, int delta);
    void constrainToggled();
    void writeFactor(CVLFloatEdit* edit, float value);

    bool relative_ = false;
    bool writing_ = false;
    int box_width_ = 1, box_height_ = 1;
    float x_ = 2.0f, y_ = 2.0f;
    short last_factor_ = 0;  // 0 none, 1 x, 2 y
    std::unique_ptr<CVLFloatEdit> x_edit_, y_edit_;
    std::unique_ptr<CNotifySpinButton> x_spin_, y_spin_;
};

// The angle dialogs' shared part: a signed angle edit in -180..180 with its
// spin and dial.
class CLensAngleDlg : public platform::ui::Dialog {
public:
    ~CLensAngleDlg() override;
    int DoModal() { return runModal(); }
    // The angle typed (clamped quietly).
    int angle() const { return angle_; }

protected:
    CLensAngleDlg(const platform::ui::DialogTemplate& dialog_template, QWidget* parent, int edit_id, int spin_id,
                  int dial_id);
    bool initDialog() override;
    // Checks the angle at OK (the range message); false: refused.
    bool checkAngle();
    void setAngle(int degrees);
    CVLIntEdit* angleEdit() const { return edit_.get(); }
    CNotifySpinButton* angleSpin() const { return spin_.get(); }
    CAngleDial* dial() const { return dial_.get(); }

private:
    void typed();
    int edit_id_, spin_id_, dial_id_;
    int angle_ = 0;
    bool writing_ = false;
    std::unique_ptr<CVLIntEdit> edit_;
    std::unique_ptr<CNotifySpinButton> spin_;
    std::unique_ptr<CAngleDial> dial_;
};

class CFlipLensDlg : public CLensAngleDlg {
public:
    static constexpr int ID_HORIZONTAL = 1120, ID_VERTICAL = 1121, ID_CUSTOM = 1122, ID_ANGLE = 1123,
                         ID_ANGLE_SPIN = 1124, ID_DIAL = 1216;
    explicit CFlipLensDlg(QWidget* parent = nullptr);
    void ok() override;
    // The angle handed to FLIP_OP for a typed a.
    static int EngineAngle(int a) { return a >= 0 ? -a : -360 - a; }

protected:
    bool initDialog() override;

private:
    void choose(int id);
};

class CRotateLensDlg : public CLensAngleDlg {
public:
    static constexpr int ID_ANGLE = 1120, ID_ANGLE_SPIN = 1121, ID_DIAL = 1217;
    explicit CRotateLensDlg(QWidget* parent = nullptr);
    void ok() override;
    static int EngineAngle(int a) { return -((a < 0 ? a + 360 : a) % 360); }
};

class CSkewLensDlg : public platform::ui::Dialog {
public:
    static constexpr int ID_FIRST_DIRECTION = 1120, ID_LAST_DIRECTION = 1123, ID_PIXELS = 1124,
                         ID_PIXELS_SPIN = 1125;
    explicit CSkewLensDlg(QWidget* parent = nullptr);
    ~CSkewLensDlg() override;
    int DoModal() { return runModal(); }
    void ok() override;
    int direction() const { return direction_; }
    // The factor of p pixels, p x 0.01 + 0.0001 within 0.01..1.0.
    static float Factor(int pixels);

protected:
    bool initDialog() override;

private:
    void choose(int id);
    int direction_ = ID_FIRST_DIRECTION;
    std::unique_ptr<CVLIntEdit> edit_;
    std::unique_ptr<CNotifySpinButton> spin_;
};

}  // namespace app::dialogs
