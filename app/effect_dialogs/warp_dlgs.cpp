/*
 * Builds the dialogs of five geometric effects: shift, perspective, twirl, reduction and ripple.
 * The constructors cast the generic operation to the type they expect and read its parameters,
 * falling back to defaults when the cast fails. Shift and perspective keep a horizontal and a
 * vertical float in a shared axes_ helper; the others register whole-number fields with
 * CIntFieldsDlg. A changed control updates the dialog's value, which goes into the operation
 * before NoteChange reports it. In shift, twirl and ripple that report waits while a slider or the
 * dial is dragged, though the operation still follows. loading_ marks stretches where the dialog
 * writes its own controls, so edit handlers that test it ignore them.
 */
#include "app/effect_dialogs/warp_dlgs.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/effect_dialogs/effect_dialog_resources.h"
#include "app/shell/message_services.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

// Percent of the side. UpdateParams divides by 100 and moves two corners towards each other, so at
// 49 they stand at 0.49 and 0.51: staying below 50 keeps them from meeting or crossing.
constexpr float PERSPECTIVE_LOW = -49.0f;
constexpr float PERSPECTIVE_HIGH = 49.0f;

template <class T>
T clampTo(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

// The dialog is passed as parent, so the caller doesn't delete the spin. Null means its window
// could not be created, which callers have to test for.
CNotifySpinButton* makeSpin(QWidget* dialog, int id, int low, int high, int pos) {
    auto* spin = new CNotifySpinButton(dialog);
    if (!spin->Create(static_cast<unsigned>(id), dialog)) {
        delete spin;
        return nullptr;
    }
    spin->SetRange(low, high);
    spin->SetPos(pos);
    return spin;
}

// A float edit of the dialog, its spin stepping it by whole units.
bool attachFloat(CEffectDlg* dialog, std::unique_ptr<CVLFloatEdit>& edit, int id, int spin_id, float low, float high,
                 float value, CNotifySpinButton** spin_out) {
    // A template without this control counts as success: edit stays null and *spin_out is left
    // untouched, which is why the initDialog loops skip null edits.
    if (!dialog->control(id)) return true;
    edit = std::make_unique<CVLFloatEdit>();
    if (!edit->Attach(static_cast<unsigned>(id), dialog, low, high, true, 2)) return false;
    edit->SetValueText(value, "%.2f", false);
    CVLFloatEdit* e = edit.get();
    // The spin holds whole numbers, so 12.75 gives it position 12; the edit keeps the exact value.
    CNotifySpinButton* spin =
        makeSpin(dialog, spin_id, static_cast<int>(low), static_cast<int>(high), static_cast<int>(value));
    if (spin) {
        // Steps from the edit's own value rather than the spin's position, so the fraction
        // survives: 12.75 goes to 13.75, while 48.50 in a -49 to 49 range stops at 49. The lambda
        // holds a raw pointer to the edit, so the edit has to outlive the spin's callbacks.
        spin->m_onDelta = [e, low, high](int delta) {
            if (e->hasWindow()) e->SetValueText(clampTo(e->GetValue(false) + static_cast<float>(delta), low, high), "%.2f", false);
        };
    }
    if (spin_out) *spin_out = spin;
    return true;
}

// With a band the slider is placed in that rectangle and needs no template control; without one
// the template has to contain the id, otherwise the result is null. Create takes the high bound
// before the low one, the reverse of this function's own order.
CValueSlider* makeSlider(CEffectDlg* dialog, int id, int low, int high, int value, bool horizontal, int buddy,
                         const QRect* band) {
    if (!band && !dialog->control(id)) return nullptr;
    auto* slider = new CValueSlider(dialog);
    if (!slider->Create(static_cast<unsigned>(id), dialog, high, low, value, 0, false, horizontal, band)) {
        delete slider;
        return nullptr;
    }
    slider->SetBuddyEdit(static_cast<unsigned>(buddy), 0);
    return slider;
}

}  // namespace

// ---------------------------------------------------------------------------
// CShiftDlg

CShiftDlg::CShiftDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      shift_(dynamic_cast<SHIFT_EFFECT_OP*>(op)) {
    // These zeros are what the dialog opens with when the operation is not a shift.
    std::int32_t dx = 0, dy = 0;
    if (shift_) shift_->viewShift(nullptr, &dx, &dy);
    std::int32_t w = 0, h = 0;
    if (theSession) theSession->viewCurrentPictureSize(&w, &h);
    // Drops an error left by either read above, so that it isn't taken for a failure of a later
    // command.
    if (statusFailed()) clearError();
    // One pixel more than the picture's size each way: a width of 640 gives -641 to 641. With no
    // session the size stays 0 and the range is -1 to 1.
    h_low_ = -(w + 1);
    h_high_ = w + 1;
    v_low_ = -(h + 1);
    v_high_ = h + 1;
    horizontal_ = clampTo(static_cast<float>(dx), static_cast<float>(h_low_), static_cast<float>(h_high_));
    vertical_ = clampTo(static_cast<float>(dy), static_cast<float>(v_low_), static_cast<float>(v_high_));
}

CShiftDlg::~CShiftDlg() = default;

// Truncates towards zero on both axes, so opposite shifts stay symmetric: at scale 0.25, 15
// becomes 3 and -15 becomes -3.
QPoint CShiftDlg::scaledShift(QPoint shift, float scale) {
    return QPoint(static_cast<int>(static_cast<float>(shift.x()) * scale),
                  static_cast<int>(static_cast<float>(shift.y()) * scale));
}

bool CShiftDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    loading_ = true;
    if (!attachFloat(this, axes_.h_edit, ID_HORIZONTAL, ID_HORIZONTAL_SPIN, static_cast<float>(h_low_),
                     static_cast<float>(h_high_), horizontal_, nullptr) ||
        !attachFloat(this, axes_.v_edit, ID_VERTICAL, ID_VERTICAL_SPIN, static_cast<float>(v_low_),
                     static_cast<float>(v_high_), vertical_, nullptr)) {
        // Lowered on the failure path too; left raised, it would make the dialog ignore later
        // edits.
        loading_ = false;
        return false;
    }
    axes_.h_slider = makeSlider(this, ID_HORIZONTAL_SLIDER, h_low_, h_high_, static_cast<int>(horizontal_), true,
                                ID_HORIZONTAL, nullptr);
    axes_.v_slider = makeSlider(this, ID_VERTICAL_SLIDER, v_low_, v_high_, static_cast<int>(vertical_), true,
                                ID_VERTICAL, nullptr);
    for (bool horizontal : {true, false}) {
        CVLFloatEdit* edit = axes_.edit(horizontal);
        if (!edit) continue;
        // loading_ is tested when the signal fires, not when it is connected, so the same handler
        // goes quiet whenever the flag is raised later.
        QObject::connect(edit, &QLineEdit::textChanged, this, [this, horizontal] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this, horizontal] { OnChange(horizontal); });
        });
    }
    loading_ = false;
    return true;
}

// Takes one axis from its edit into the matching member and on into the operation. During a slider
// drag the operation is still updated at each step, but the return before NoteChange holds the
// report back.
void CShiftDlg::OnChange(bool horizontal) {
    CVLFloatEdit* edit = axes_.edit(horizontal);
    if (!edit || !edit->hasWindow()) return;
    CValueSlider* slider = axes_.slider(horizontal);
    ReadFloatEdit(*edit, static_cast<float>(horizontal ? h_low_ : v_low_),
                  static_cast<float>(horizontal ? h_high_ : v_high_), horizontal ? &horizontal_ : &vertical_, slider);
    UpdateParams();
    endCommandIfEngineFailed();
    if (slider && slider->dragging()) return;
    NoteChange(true);
}

// Clamps the members themselves, not just the values sent, then drops the fraction because the
// operation takes whole pixels: 12.75 is sent as 12 and -12.75 as -12.
void CShiftDlg::UpdateParams() {
    if (!shift_) return;
    horizontal_ = clampTo(horizontal_, static_cast<float>(h_low_), static_cast<float>(h_high_));
    vertical_ = clampTo(vertical_, static_cast<float>(v_low_), static_cast<float>(v_high_));
    shift_->setShift(static_cast<std::int32_t>(horizontal_), static_cast<std::int32_t>(vertical_));
}

// Renders from a duplicate of the effect, because the shift has to be shrunk to the preview's
// scale and the operation must keep its full-size value. A shift of 200 at scale 0.25 is previewed
// as 50.
void CShiftDlg::RefreshPreview() {
    SHIFT_EFFECT* effect = shift_ ? shift_->viewTransformEffect() : nullptr;
    if (!effect) return;
    EFFECT* copy = nullptr;
    effect->duplicate(&copy);
    // Deletes the duplicate on every way out, including the early return below; RenderPreview gets
    // a plain pointer that is gone once this method ends.
    std::unique_ptr<EFFECT> owned(copy);
    // Also gives null when duplicate left copy null, so one test covers both a failed copy and a
    // wrong type.
    auto* shifted = dynamic_cast<SHIFT_EFFECT*>(copy);
    if (!shifted || statusFailed()) {
        endCommandIfEngineFailed();
        return;
    }
    std::int32_t dx = 0, dy = 0;
    shifted->viewShift(&dx, &dy);
    preview_shift_ = scaledShift(QPoint(dx, dy), previewScale());
    shifted->setShift(preview_shift_.x(), preview_shift_.y());
    RenderPreview(shifted);
}

// Returns true when both axes pass. validation_failed_ is cleared first, so a failure from an
// earlier attempt doesn't linger.
bool CShiftDlg::CheckFields() {
    validation_failed_ = 0;
    if (axes_.checkRanges(static_cast<float>(h_low_), static_cast<float>(h_high_), static_cast<float>(v_low_),
                          static_cast<float>(v_high_), horizontal_, vertical_))
        return true;
    validation_failed_ = 1;
    return false;
}

// ---------------------------------------------------------------------------
// CPerspectiveDlg

CPerspectiveDlg::CPerspectiveDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      perspective_(dynamic_cast<PERSPECTIVE_EFFECT_OP*>(op)) {
    PERSPECTIVE_PARAMS record;
    if (perspective_) perspective_->viewParams(nullptr, record);
    if (statusFailed()) clearError();
    // Kept in the order top, left, right, bottom; UpdateParams writes the box back by the same
    // indices, so the two places must change together.
    box_[0] = record.box.top;
    box_[1] = record.box.left;
    box_[2] = record.box.right;
    box_[3] = record.box.bottom;
    const FLOAT_POINT* c = record.corner;
    // Undoes UpdateParams, recovering the signed percentage from the corners. A vertical -20 was
    // stored as c[0].y = 0.2 with c[1].y = 0 and c[2].y = 1, so the second form applies and gives
    // -20; a vertical 20 was stored as c[1].y = 0.2 and is read directly. If either y is nonzero
    // the horizontal value is dropped, since one axis at a time is supported.
    if (c[0].y != 0.0f || c[1].y != 0.0f) {
        vertical_ = (c[1].y != 0.0f || c[2].y != 1.0f) ? c[1].y * 100.0f : -(c[0].y * 100.0f);
        horizontal_ = 0.0f;
    } else {
        vertical_ = 0.0f;
        // The same for the horizontal axis: 20 is read from c[0].x = 0.2, while -20 left the first
        // two corners at 0 and 1 and is read from c[3].x = 0.2.
        horizontal_ = (c[0].x != 0.0f || c[1].x != 1.0f) ? c[0].x * 100.0f : -(c[3].x * 100.0f);
    }
    mode_ = record.mode;
    // Starts the dialog's colour from the one stored in the effect; UpdateParams later sends
    // effectColor() back with the corners.
    if (inPictureFile() && perspective_ && effectColor()) {
        if (PERSPECTIVE_EFFECT* effect = perspective_->viewTransformEffect()) {
            if (COLOR* stored = effect->viewBackgroundColor()) effectColor()->setColor(stored);
        }
    }
}

CPerspectiveDlg::~CPerspectiveDlg() = default;

bool CPerspectiveDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    showTemplateBitmaps(*this);
    loading_ = true;
    if (!attachFloat(this, axes_.h_edit, ID_HORIZONTAL, ID_HORIZONTAL_SPIN, PERSPECTIVE_LOW, PERSPECTIVE_HIGH,
                     horizontal_, &axes_.h_spin) ||
        !attachFloat(this, axes_.v_edit, ID_VERTICAL, ID_VERTICAL_SPIN, PERSPECTIVE_LOW, PERSPECTIVE_HIGH, vertical_,
                     &axes_.v_spin)) {
        loading_ = false;
        return false;
    }
    if (auto* radio = controlAs<QRadioButton>(mode_ ? ID_HORIZONTAL_MODE : ID_VERTICAL_MODE)) radio->setChecked(true);
    // The placeholder supplies the position, not the size: the preview is always 100 by 100.
    // Without a placeholder there is neither preview nor slider, hence the null tests on preview_
    // elsewhere.
    if (QWidget* place = control(ID_PREVIEW_PLACE)) {
        const QRect square(place->geometry().topLeft(), QSize(100, 100));
        place->hide();
        preview_ = new CPerspectivePreview(this);
        preview_->Create(this, square);
        // QRect::bottom() is the last row inside the square, so adding 2 leaves a one-pixel gap: a
        // square from 20 to 119 puts the slider at 121.
        const QRect below(square.left(), square.bottom() + 2, square.width(), 10);
        const QRect right(square.right() + 2, square.top(), 10, square.height());
        // The bounds repeat PERSPECTIVE_LOW and PERSPECTIVE_HIGH as whole numbers and have to
        // change with them.
        axes_.h_slider = makeSlider(this, ID_HORIZONTAL_SLIDER, -49, 49, static_cast<int>(horizontal_), true,
                                    ID_HORIZONTAL, &below);
        axes_.v_slider = makeSlider(this, ID_VERTICAL_SLIDER, -49, 49, static_cast<int>(vertical_), false,
                                    ID_VERTICAL, &right);
    }
    for (bool horizontal : {true, false}) {
        CVLFloatEdit* edit = axes_.edit(horizontal);
        if (!edit) continue;
        QObject::connect(edit, &QLineEdit::textChanged, this, [this, horizontal] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this, horizontal] { OnChange(horizontal); });
        });
    }
    onCommand(ID_HORIZONTAL_MODE, [this] { platform::ui::runAbsorbingUserException([this] { OnMode(true); }); });
    onCommand(ID_VERTICAL_MODE, [this] { platform::ui::runAbsorbingUserException([this] { OnMode(false); }); });
    showMode();
    loading_ = false;
    return true;
}

void CPerspectiveDlg::showMode() { axes_.showMode(*this, mode_ != 0); }

void CPerspectiveDlg::OnChange(bool horizontal) {
    CVLFloatEdit* edit = axes_.edit(horizontal);
    if (!edit || !edit->hasWindow()) return;
    float& value = horizontal ? horizontal_ : vertical_;
    // No slider is passed here, unlike in CShiftDlg; axes_.follow below deals with it and decides
    // whether the change is reported now.
    ReadFloatEdit(*edit, PERSPECTIVE_LOW, PERSPECTIVE_HIGH, &value, nullptr);
    UpdateParams();
    endCommandIfEngineFailed();
    if (preview_) preview_->update();
    if (!axes_.follow(horizontal, value)) return;
    NoteChange(true);
}

// Both values go back to 0 on a switch. UpdateParams looks at the vertical value first, so one
// left over from the old mode would hide whatever is set horizontally.
void CPerspectiveDlg::OnMode(bool horizontal) {
    mode_ = horizontal ? 1 : 0;
    horizontal_ = vertical_ = 0.0f;
    axes_.zero(loading_, false);
    showMode();
    if (preview_) preview_->update();
    UpdateParams();
    endCommandIfEngineFailed();
    NoteChange(true);
}

// Turns the percentage into four corners of a unit square, starting from (0,0), (1,0), (1,1),
// (0,1). The sign picks the edge that shrinks, and the opposite edge keeps its full length. The
// vertical value wins if both are nonzero.
void CPerspectiveDlg::UpdateParams() {
    if (!perspective_) return;
    const float H = horizontal_ / 100.0f, V = vertical_ / 100.0f;
    PERSPECTIVE_PARAMS record;
    FLOAT_POINT* c = record.corner;
    if (V < 0) {
        // V = -0.2 shortens the edge at x = 0 to run from y 0.2 to 0.8.
        c[0] = FLOAT_POINT(0, -V);
        c[1] = FLOAT_POINT(1, 0);
        c[2] = FLOAT_POINT(1, 1);
        c[3] = FLOAT_POINT(0, 1 + V);
    } else if (V > 0) {
        c[0] = FLOAT_POINT(0, 0);
        // V = 0.2 shortens the edge at x = 1 in the same way, from 0.2 to 0.8.
        c[1] = FLOAT_POINT(1, V);
        c[2] = FLOAT_POINT(1, 1 - V);
        c[3] = FLOAT_POINT(0, 1);
    } else if (H < 0) {
        c[0] = FLOAT_POINT(0, 0);
        c[1] = FLOAT_POINT(1, 0);
        // H = -0.2 shortens the edge at y = 1, with x from 0.2 to 0.8.
        c[2] = FLOAT_POINT(1 + H, 1);
        c[3] = FLOAT_POINT(-H, 1);
    } else {
        // Positive H shortens the edge at y = 0. Both values at 0 also end here and give the full
        // square, that is, no distortion.
        c[0] = FLOAT_POINT(H, 0);
        c[1] = FLOAT_POINT(1 - H, 0);
        c[2] = FLOAT_POINT(1, 1);
        c[3] = FLOAT_POINT(0, 1);
    }
    record.colour = effectColor();
    record.box.top = box_[0];
    record.box.left = box_[1];
    record.box.right = box_[2];
    record.box.bottom = box_[3];
    record.mode = mode_;
    perspective_->setParams(record);
}

bool CPerspectiveDlg::CheckFields() {
    validation_failed_ = 0;
    if (axes_.checkRanges(PERSPECTIVE_LOW, PERSPECTIVE_HIGH, PERSPECTIVE_LOW, PERSPECTIVE_HIGH, horizontal_, vertical_))
        return true;
    validation_failed_ = 1;
    return false;
}

// ---------------------------------------------------------------------------
// CTwirlDlg

CTwirlDlg::CTwirlDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      twirl_(dynamic_cast<TWIRL_OP*>(op)) {
    float degrees = 0.0f;
    if (twirl_) twirl_->viewParams(nullptr, &centre_x_, &centre_y_, &degrees);
    if (statusFailed()) clearError();
    // Clamped as a double before the conversion, because turning an out-of-range float into an int
    // is undefined. 1234.5 opens as 1000 and -12.7 as -12.
    const int angle = static_cast<int>(std::clamp(std::trunc(static_cast<double>(degrees)), -1000.0, 1000.0));
    // The callback ignores its argument: UpdateParams looks the angle up in the field, so the
    // field has to hold the new value by then.
    addField(ID_ANGLE, ID_ANGLE_SPIN, false, -1000, 1000, angle, [this](int) { UpdateParams(); }, true);
}

CTwirlDlg::~CTwirlDlg() = default;

bool CTwirlDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    const Field* angle = field(ID_ANGLE);
    if (QWidget* place = control(ID_PREVIEW_PLACE)) {
        // The square's side is the placeholder's width; its height is ignored. computePoints uses
        // the same side for its grid.
        side_ = place->geometry().width();
        const QRect square(place->geometry().topLeft(), QSize(side_, side_));
        place->hide();
        preview_ = new CTwirlPreview;
        preview_->Create(this, square);
        const QRect below(square.left(), square.bottom() + 2, square.width(), 10);
        slider_ = makeSlider(this, ID_SLIDER, -1000, 1000, angle ? angle->value : 0, true, ID_ANGLE, &below);
        // FieldChanged and OnReset move slider_ themselves, so the field is left without a slider
        // of its own.
        if (Field* f = fieldOf(ID_ANGLE)) f->value_slider = nullptr;
        // Has to come after preview_ is created, as computePoints returns at once without it.
        computePoints();
    }
    onCommand(ID_RESET, [this] { platform::ui::runAbsorbingUserException([this] { OnReset(); }); });
    return true;
}

// Traces how the twirl bends the square's middle row and column and hands the result to the
// preview. It sets the angle and preview box on the dialog's operation itself, not on a copy.
void CTwirlDlg::computePoints() {
    const Field* angle = field(ID_ANGLE);
    if (!twirl_ || !preview_ || side_ <= 0) return;
    twirl_->setAngle(static_cast<float>(angle ? angle->value : 0));
    twirl_->setPreviewBox(0, 0, side_, side_, centre_x_, centre_y_);
    // Sized to the square: n points of the middle row, n of the middle column.
    points_.assign(static_cast<std::size_t>(2 * side_), QPoint());
    // The row fills the first half of points_ and the column the second. With a side of 100, entry
    // 30 is the image of (30, 50) and entry 130 that of (50, 30).
    for (int i = 0; i < side_; ++i) {
        std::int32_t x = 0, y = 0;
        twirl_->mapPreviewPoint(i, side_ / 2, &x, &y);
        points_[static_cast<std::size_t>(i)] = QPoint(x, y);
        twirl_->mapPreviewPoint(side_ / 2, i, &x, &y);
        points_[static_cast<std::size_t>(side_ + i)] = QPoint(x, y);
    }
    // A mapping error affects just this drawing, so it is cleared instead of being left for the
    // next command to find.
    if (statusFailed()) clearError();
    preview_->SetPoints(points_.data(), static_cast<int>(points_.size()));
}

// The curves follow every change, even in a drag. The slider is repositioned only when the change
// came from elsewhere, so it isn't moved under the user's hand.
void CTwirlDlg::FieldChanged(Field& field) {
    computePoints();
    if (slider_ && slider_->dragging()) return;
    if (slider_) slider_->SetPos(field.value);
    NoteChange(true);
}

void CTwirlDlg::OnReset() {
    Field* angle = fieldOf(ID_ANGLE);
    if (!angle) return;
    angle->value = 0;
    // Raised around the writes to the edit and spin to mark them as the dialog's own; the update,
    // redraw and report then run once, explicitly, below.
    loading_ = true;
    if (angle->edit && angle->edit->hasWindow()) angle->edit->SetValueText("0");
    if (angle->spin) angle->spin->SetPos(0);
    loading_ = false;
    UpdateParams();
    endCommandIfEngineFailed();
    computePoints();
    if (slider_) slider_->SetPos(0);
    NoteChange(true);
}

void CTwirlDlg::UpdateParams() {
    if (!twirl_) return;
    const Field* angle = field(ID_ANGLE);
    // The dialog has no control for the centre; it sends back the one read in the constructor.
    twirl_->setCentre(centre_x_, centre_y_);
    twirl_->setAngle(static_cast<float>(angle ? angle->value : 0));
}

// ---------------------------------------------------------------------------
// CReduceDlg

CReduceDlg::CReduceDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* reduce = dynamic_cast<REDUCE_OP*>(op);
    // An operation of another type opens the dialog at 2, the lowest factor allowed, and the
    // callback below then does nothing.
    const int factor = reduce ? static_cast<int>(reduce->viewFactor()) : 2;
    // Captures the operation as a raw pointer, so it has to stay alive as long as the field can
    // change.
    addField(1005, 1004, false, 2, 16, factor, [reduce](int value) {
        if (reduce) reduce->setFactor(value);
    });
}

// ---------------------------------------------------------------------------
// CRippleDlg

CRippleDlg::CRippleDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      ripple_(dynamic_cast<RIPPLE_OP*>(op)) {
    float amplitude = 0, angle = 0, spacing = 0;
    if (ripple_) ripple_->viewParameters(&amplitude, &angle, &spacing, &wrap_);
    int a = static_cast<int>(angle);
    // The field runs from -180 to 180, so larger stored angles wrap round: 270 is shown as -90,
    // while 180 stays. UpdateParams converts back.
    if (a > 180) a -= 360;
    // Drops the fraction and holds the result to the fields' 0 to 63 range, so 12.9 opens as 12
    // and 70 as 63.
    const auto held = [](float value) { return std::clamp(static_cast<int>(value), 0, 63); };
    auto write = [this](int) { UpdateParams(); };
    addField(ID_ANGLE, 1199, false, -180, 180, a, write, true);
    addField(ID_AMPLITUDE, 1202, false, 0, 63, held(amplitude), write);
    addField(ID_SPACING, 1204, false, 0, 63, held(spacing), write);
}

CRippleDlg::~CRippleDlg() = default;

bool CRippleDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    dial_ = std::make_unique<app::dialogs::CAngleDial>();
    if (dial_->Attach(this, ID_DIAL)) {
        dial_->m_nBuddyId = ID_ANGLE;
        if (Field* angle = fieldOf(ID_ANGLE)) {
            // The field borrows the dial that dial_ owns. It is linked only after Attach succeeds,
            // so the reset in the other branch leaves no dangling pointer.
            angle->dial = dial_.get();
            dial_->SetAngle(static_cast<float>(angle->value));
        }
    } else {
        dial_.reset();
    }
    // The dial's press (513) holds the preview back, its release (514)
    // reads the angle once more and renders.
    onMessage(::controls::MSG_CONTROL_NOTIFY, [this](std::intptr_t id, std::intptr_t record) -> std::intptr_t {
        // The message carries the record's address as an integer; it is used only after the id and
        // null tests.
        const auto* notify = reinterpret_cast<const ::controls::ControlNotify*>(record);
        if (id != ID_DIAL || !notify) return 0;
        if (notify->code == app::dialogs::CAngleDial::NOTIFY_PRESSED) {
            wheel_dragging_ = true;
        } else if (notify->code == app::dialogs::CAngleDial::NOTIFY_RELEASED) {
            wheel_dragging_ = false;
            platform::ui::runAbsorbingUserException([this] {
                // FieldChanged skipped NoteChange for angle changes during the drag, so the final
                // angle is stored and reported here.
                UpdateParams();
                endCommandIfEngineFailed();
                NoteChange(true);
            });
        }
        return 0;
    });
    if (auto* radio = controlAs<QRadioButton>(wrap_ == 1 ? ID_WRAP : ID_REPEAT)) radio->setChecked(true);
    for (int id : {ID_WRAP, ID_REPEAT}) {
        onCommand(id, [this] {
            auto* wrap = controlAs<QRadioButton>(ID_WRAP);
            // Reads the Wrap button's state rather than the id clicked, which lets one handler
            // serve both buttons; a missing button counts as not wrapped.
            wrap_ = wrap && wrap->isChecked() ? 1 : 0;
            platform::ui::runAbsorbingUserException([this] {
                UpdateParams();
                endCommandIfEngineFailed();
                NoteChange(true);
            });
        });
    }
    return true;
}

// Only the angle waits for the dial's release; amplitude and spacing are reported at once.
void CRippleDlg::FieldChanged(Field& field) {
    if (field.edit_id == ID_ANGLE && wheel_dragging_) return;
    NoteChange(true);
}

void CRippleDlg::UpdateParams() {
    const Field* angle = field(ID_ANGLE);
    const Field* amplitude = field(ID_AMPLITUDE);
    const Field* spacing = field(ID_SPACING);
    // The three values are sent together, so nothing is written until all the fields exist.
    if (!ripple_ || !angle || !amplitude || !spacing) return;
    // Maps the field's -180 to 180 onto 1 to 360 for the operation: -90 becomes 270, -180 becomes
    // 180 and 0 becomes 360. The constructor turns 360 back into 0.
    const int a = angle->value > 0 ? angle->value : angle->value + 360;
    ripple_->setParameters(static_cast<float>(amplitude->value), static_cast<float>(a),
                           static_cast<float>(spacing->value), wrap_ ? TRUE : FALSE);
}

}  // namespace app::effect_dialogs
