/*
 * Runs the dialogs that edit picture transforms around a movable centre point, keeping edits,
 * spins, sliders, dial and pin in step with one set of values. Constructors read the operation's
 * current record into plain members, and initDialog, base first, puts those members into the
 * controls. From then on a change handler reads its control into a member, and UpdateParams builds
 * a fresh record from the members, hands it to the operation and moves the cross hair. The
 * handlers then call endCommandIfEngineFailed and NoteChange, in that order. Flags (loading_,
 * guard_) mark text written by the dialog itself, so that it doesn't set off the same handlers as
 * typing.
 */
#include "app/effect_dialogs/transform_dlgs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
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
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/geometry/shapes/cross_hair.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
constexpr float FACTOR_LOW = 1.0f;
constexpr float FACTOR_HIGH = 15.0f;
constexpr float SHEAR_LOW = -45.0f;
constexpr float SHEAR_HIGH = 45.0f;

// Expects low <= high. A NaN fails both comparisons and comes back unchanged.
template <class T>
T clampTo(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

// A spin made at its template placeholder, or null.
CNotifySpinButton* makeSpin(QWidget* dialog, int id, int low, int high, int pos) {
    // The spin gets the dialog as its parent and callers keep only a plain pointer, which none of
    // them deletes. Null is an accepted result: each caller tests it and the dialog works on
    // without that spin.
    auto* spin = new CNotifySpinButton(dialog);
    if (!spin->Create(static_cast<unsigned>(id), dialog)) {
        delete spin;
        return nullptr;
    }
    spin->SetRange(low, high);
    spin->SetPos(pos);
    return spin;
}

// The background colour of the operation's effect when the operation
// belongs to a picture file (null otherwise or without one).
template <class OP>
COLOR* storedColour(OP* op, bool in_picture_file) {
    // A null result means there is no stored colour to take over, and the constructors then leave
    // the dialog's own effect colour as it is.
    if (!op || !in_picture_file) return nullptr;
    auto* effect = op->viewTransformEffect();
    return effect ? effect->viewBackgroundColor() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// AxisPair

AxisPair::AxisPair() = default;
// Defined here rather than in the header because the unique_ptr members need the complete edit
// type to delete it.
AxisPair::~AxisPair() = default;

// The edit and spin of the other side stay visible but disabled, while its slider is hidden
// altogether. Controls or sliders that don't exist are skipped.
void AxisPair::showMode(const platform::ui::Dialog& dialog, bool horizontal) const {
    for (int id : {ID_HORIZONTAL, ID_HORIZONTAL_SPIN})
        if (QWidget* w = dialog.control(id)) w->setEnabled(horizontal);
    for (int id : {ID_VERTICAL, ID_VERTICAL_SPIN})
        if (QWidget* w = dialog.control(id)) w->setEnabled(!horizontal);
    if (h_slider) h_slider->setVisible(horizontal);
    if (v_slider) v_slider->setVisible(!horizontal);
}

// The drag test comes first so that the slider is not moved under the user's pointer by the change
// it caused itself. A side without a slider counts as followed and returns true. The position is a
// whole number, so 12.75 puts the slider at 12.
bool AxisPair::follow(bool horizontal, float value) const {
    CValueSlider* moved = slider(horizontal);
    if (moved && moved->dragging()) return false;
    if (moved) moved->SetPos(static_cast<int>(value));
    return true;
}

// The flag must be the one tested by the edits' text handlers; with it set, the two writes don't
// each start an update with only one side zeroed. It is left false rather than put back to its
// earlier value, so don't call this from within another loading stretch.
void AxisPair::zero(bool& loading, bool spins) const {
    loading = true;
    if (h_edit && h_edit->hasWindow()) h_edit->SetValueText(0.0f, "%.2f", false);
    if (v_edit && v_edit->hasWindow()) v_edit->SetValueText(0.0f, "%.2f", false);
    loading = false;
    for (CValueSlider* moved : {h_slider, v_slider})
        if (moved) moved->SetPos(0);
    if (!spins) return;
    for (CNotifySpinButton* spin : {h_spin, v_spin})
        if (spin) spin->SetPos(0);
}

// CheckRange returns true when it refuses the text, hence the inverted results. It works on a
// local copy, so the caller's values stay as they were. The horizontal side is checked first and
// the first refusal ends the check, so the user sees one message at a time.
bool AxisPair::checkRanges(float h_low, float h_high, float v_low, float v_high, float h, float v) const {
    for (bool horizontal : {true, false}) {
        CVLFloatEdit* checked = edit(horizontal);
        if (!checked || !checked->hasWindow()) continue;
        float value = horizontal ? h : v;
        if (checked->CheckRange(horizontal ? h_low : v_low, horizontal ? h_high : v_high, &value, 2, true))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CTransformDlg

CTransformDlg::CTransformDlg(BRED_OP* op, int template_id, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, template_id, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {}

// The layer refers to the cross hair but the dialog owns it, so it has to leave the layer here,
// before the members are destroyed. The registration test covers a shape that has already been
// taken off the layer.
CTransformDlg::~CTransformDlg() {
    if (cross_hair_ && cross_hair_picture_) {
        RBAND_REND_LAYER* layer = cross_hair_picture_->viewRbandRendLayer();
        if (layer && layer->isRegistered(cross_hair_.get(), 1)) layer->removeShape(cross_hair_.get(), 1);
        if (statusFailed()) clearError();
    }
}

// The derived constructors must have loaded the pivot by now, since its values are written into
// the edits here. loading_ ends false on success and after a failed attach, so a derived
// initDialog has to set it again for its own controls.
bool CTransformDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    loading_ = true;
    // A control missing from the template is no failure: the edit stays null and the other methods
    // skip it. Only an edit that is there but can't be attached stops the dialog from opening.
    const auto attach = [this](std::unique_ptr<CVLFloatEdit>& edit, int id, int spin_id, float value, bool x) {
        if (!control(id)) return true;
        edit = std::make_unique<CVLFloatEdit>();
        if (!edit->Attach(static_cast<unsigned>(id), this, PIVOT_LOW, PIVOT_HIGH, true, 2)) return false;
        edit->SetValueText(value, "%.2f", false);
        QObject::connect(edit.get(), &QLineEdit::textChanged, this, [this, x] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this, x] { OnPivotChange(x); });
        });
        // The spin holds whole numbers while the edit has two decimals, so its handler uses the
        // step and not the position: 12.50 with a step of 1 becomes 13.50.
        if (CNotifySpinButton* spin = makeSpin(this, spin_id, -1000, 1000, static_cast<int>(value))) {
            spin->m_onDelta = [this, x](int delta) {
                platform::ui::runAbsorbingUserException([this, x, delta] { OnPivotSpin(x, delta); });
            };
        }
        return true;
    };
    if (!attach(x_edit_, ID_PIVOT_X, ID_PIVOT_X_SPIN, pivot_x_, true) ||
        !attach(y_edit_, ID_PIVOT_Y, ID_PIVOT_Y_SPIN, pivot_y_, false)) {
        loading_ = false;
        return false;
    }
    showTemplateBitmaps(*this);
    if (QWidget* pin = control(ID_PIN)) {
        pin->setAccessibleName(QStringLiteral("Center point pin"));
        pin_rect_ = pin->geometry();
        // Its presses and moves reach the dialog.
        pin->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without tracking, Qt reports moves only while a button is held, and the cursor over the
        // pin would not change on a plain hover.
        setMouseTracking(true);
    }
    // The cross hair on the current picture's rubber-band layer.
    PICTURE* current = nullptr;
    // Without a session or a current picture this stays null; the cross hair then exists and is
    // moved, but stands on no layer.
    if (theSession) theSession->viewCurrentPicture(&current);
    cross_hair_ = std::make_unique<CROSS_HAIR>(10, 10);
    // The cross hair is only an aid, so failing to make it doesn't stop the dialog. The engine's
    // status is cleared because later steps test the same status and would take the old failure
    // for their own.
    if (statusFailed()) {
        clearError();
        cross_hair_.reset();
    }
    if (cross_hair_ && current) {
        // The casts drop the fraction towards zero: a pivot of 12.9 puts the cross hair at 12, and
        // -12.9 puts it at -12. The operation still gets the fractional pivot.
        cross_hair_->moveCenterTo(LONG_POINT(static_cast<std::int32_t>(pivot_x_), static_cast<std::int32_t>(pivot_y_)));
        current->viewRbandRendLayer()->addShape(cross_hair_.get(), 1, FALSE);
        if (statusFailed()) {
            clearError();
        } else {
            // Set only once the layer has accepted the shape, so a non-null picture here means
            // there is something to redraw and to remove later.
            cross_hair_picture_ = current;
        }
    }
    loading_ = false;
    return true;
}

// A drawing failure is cleared at the end because UpdateParams calls this last and its callers
// then look at the engine's status; they should judge the handing over of the record, not the
// redraw.
void CTransformDlg::MoveCrossHair(int x, int y) {
    if (!cross_hair_) return;
    RBAND_REND_LAYER* layer = cross_hair_picture_ ? cross_hair_picture_->viewRbandRendLayer() : nullptr;
    // Drawn again around the move, as every shape of the layer that moves.
    if (layer) layer->redrawShape(cross_hair_.get(), TRUE);
    cross_hair_->moveCenterTo(LONG_POINT(x, y));
    if (layer) layer->redrawShape(cross_hair_.get(), TRUE);
    if (statusFailed()) clearError();
}

// Without the flag each write would run OnPivotChange, which updates the operation and reads the
// rounded text back: 33.333 would turn into 33.33. The earlier flag value is restored, so this may
// also be called while loading.
void CTransformDlg::writePivot() {
    const bool was = loading_;
    loading_ = true;
    if (x_edit_ && x_edit_->hasWindow()) x_edit_->SetValueText(pivot_x_, "%.2f", false);
    if (y_edit_ && y_edit_->hasWindow()) y_edit_->SetValueText(pivot_y_, "%.2f", false);
    loading_ = was;
}

// Only the axis that changed is read from its edit; the other keeps its member, which may hold
// more decimals than its edit shows.
void CTransformDlg::OnPivotChange(bool x) {
    CVLFloatEdit* edit = x ? x_edit_.get() : y_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    ReadFloatEdit(*edit, PIVOT_LOW, PIVOT_HIGH, x ? &pivot_x_ : &pivot_y_, nullptr);
    UpdateParams();
    endCommandIfEngineFailed();
    NoteChange(true);
}

// loading_ is left alone on purpose, as the text change is what leads to OnPivotChange. At a
// bound, say 1000.00 with a step of 1, the text stays the same, Qt sends no change signal and
// nothing is updated.
void CTransformDlg::OnPivotSpin(bool x, int delta) {
    CVLFloatEdit* edit = x ? x_edit_.get() : y_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    const float value = clampTo(edit->GetValue(false) + static_cast<float>(delta), PIVOT_LOW, PIVOT_HIGH);
    // Written as the user would type it: the change handling follows.
    edit->SetValueText(value, "%.2f", false);
}

// validation_failed_ is reset first, so a refusal from an earlier OK doesn't linger. The derived
// dialog's fields come before the pivot's, and the first refusal ends the check. CheckRange gets a
// copy, so the pivot members are not altered by it.
bool CTransformDlg::CheckFields() {
    validation_failed_ = 0;
    if (!CheckOwnFields()) {
        validation_failed_ = 1;
        return false;
    }
    for (CVLFloatEdit* edit : {x_edit_.get(), y_edit_.get()}) {
        if (!edit || !edit->hasWindow()) continue;
        float value = edit == x_edit_.get() ? pivot_x_ : pivot_y_;
        if (edit->CheckRange(PIVOT_LOW, PIVOT_HIGH, &value, 2, true)) {
            validation_failed_ = 1;
            return false;
        }
    }
    return true;
}

// At level 1 (shown at double size) a scrolled point of 100 is pixel 50; at level 0 it is 100; at
// level -1 (half size) it is 200. Both branches give a factor of 1 at level 0, so they meet
// without a jump.
QPointF CTransformDlg::pivotOfScrolled(QPointF scrolled, int zoom_level) {
    if (zoom_level >= 0) {
        const float d = static_cast<float>(zoom_level + 1);
        return QPointF(static_cast<float>(scrolled.x()) / d, static_cast<float>(scrolled.y()) / d);
    }
    const float m = static_cast<float>(1 - zoom_level);
    return QPointF(static_cast<float>(scrolled.x()) * m, static_cast<float>(scrolled.y()) * m);
}

app::view::CVitrelView* CTransformDlg::viewUnder(QPoint global, QPoint* client) {
    // The visible top-level window under the point: one above the main
    // window (a dialog, a palette) covers it; then the widget there.
    QWidget* main_window = nullptr;
    // The transform dialog is itself such a window: while the pointer is still over it, no view is
    // found and the pivot stays put.
    QWidget* covering = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->frameGeometry().contains(global)) continue;
        if (dynamic_cast<app::frame::CMainFrame*>(top)) {
            main_window = top;
        } else {
            covering = top;
        }
    }
    QWidget* window = covering ? covering : main_window;
    QWidget* under = window ? window->childAt(window->mapFromGlobal(global)) : nullptr;
    app::view::CVitrelView* view = nullptr;
    // childAt gives the innermost widget, which may be a child of the view such as its viewport,
    // so the search climbs the parents until it meets a view.
    for (QWidget* w = under; w; w = w->parentWidget()) {
        if ((view = dynamic_cast<app::view::CVitrelView*>(w))) break;
    }
    if (!view) return nullptr;
    QWidget* top = view->window();
    app::frame::CMainFrame* main = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if ((main = dynamic_cast<app::frame::CMainFrame*>(widget))) break;
    }
    // With a main window only its own views count. With none, a view in any window qualifies
    // unless that window is a dialog.
    if (main ? top != main : dynamic_cast<platform::ui::Dialog*>(top) != nullptr) return nullptr;
    // Client coordinates are the viewport's, as the view reads its mouse.
    QWidget* port = view->viewport();
    // Testing against the viewport rather than the whole view leaves out its scroll bars and
    // frame.
    const QPoint local = port->mapFromGlobal(global);
    if (!port->rect().contains(local)) return nullptr;
    if (client) *client = local;
    return view;
}

// Only the members and the edits' text change here. The operation gets the new pivot in
// mouseReleaseEvent, so a drag doesn't render at every mouse move.
void CTransformDlg::pinMoved(QPoint global) {
    QPoint client;
    app::view::CVitrelView* view = viewUnder(global, &client);
    if (!view) return;
    const QPoint scrolled = view->ClientToScrolled(client);
    const double scale = view->DisplayScale();
    // Turns the display scale into the level pivotOfScrolled expects: 2.0 gives 1, 1.0 gives 0,
    // and 0.5 gives 1 - 2 = -1. Below 1 the reciprocal is rounded, since the scale itself would
    // round to 0 or 1.
    const int level = scale >= 1.0 ? static_cast<int>(std::lround(scale)) - 1
                                   : 1 - static_cast<int>(std::lround(1.0 / scale));
    const QPointF pivot = pivotOfScrolled(QPointF(scrolled), level);
    pivot_x_ = static_cast<float>(pivot.x());
    pivot_y_ = static_cast<float>(pivot.y());
    writePivot();
}

void CTransformDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pin_rect_.contains(event->position().toPoint())) {
        // A focused numeric edit with bad text shows its own message.
        if (CVLEdit::ClickRefused(control(ID_PIN))) return;
        armed_ = true;
        dragging_ = true;
        setCursor(platform::ui::loadCursor(CURSOR_DRAGGING));
        // The drag leaves the dialog for a picture view in another window; the grab keeps moves
        // and the release coming to this dialog until releaseMouse.
        grabMouse();
        return;
    }
    CEffectDlg::mousePressEvent(event);
}

// While dragging, the cursor set at the press is kept and the base class doesn't see the move.
void CTransformDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        pinMoved(event->globalPosition().toPoint());
        return;
    }
    setCursor(pin_rect_.contains(event->position().toPoint()) ? platform::ui::loadCursor(CURSOR_OVER_PIN)
                                                               : QCursor(Qt::ArrowCursor));
    CEffectDlg::mouseMoveEvent(event);
}

// armed_ tells a release that ends a pin drag from any other, which goes to the base class. A
// press and release without a move still hands the record over.
void CTransformDlg::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    if (!armed_) {
        CEffectDlg::mouseReleaseEvent(event);
        return;
    }
    armed_ = false;
    writePivot();
    // The grab and the cursor are undone before the update, so they are gone whatever that step
    // throws or shows.
    releaseMouse();
    unsetCursor();
    platform::ui::runAbsorbingUserException([this] {
        UpdateParams();
        endCommandIfEngineFailed();
        NoteChange(true);
    });
}

// ---------------------------------------------------------------------------
// CAngleTransformDlg

int CAngleTransformDlg::degreesOf(float radians) {
    // The nudge offsets float rounding before the truncation. One degree stored as a float is
    // about 0.99999999 degrees, which would be cut to 0; with 0.001 added it becomes 1. Real
    // fractions are still dropped: 12.7 gives 12 and -12.7 gives -12. Zero is left alone.
    double degrees = static_cast<double>(radians) * 180.0 / 3.14159265358979323846;
    if (degrees > 0) degrees += 0.001;
    if (degrees < 0) degrees -= 0.001;
    return static_cast<int>(std::trunc(degrees));
}

// flip decides which of flip_ and rotate_ is looked up; the other stays null, and UpdateParams
// relies on this to write to one operation only. If op is of another class, both are null and the
// record's initial values fill the dialog.
CAngleTransformDlg::CAngleTransformDlg(BRED_OP* op, int template_id, QWidget* parent, bool apply_allowed,
                                       BRED_OP* stroke_op, bool flip)
    : CTransformDlg(op, template_id, parent, apply_allowed, stroke_op) {
    ANGLE_TRANSFORM_PARAMS record;
    COLOR* stored = nullptr;
    if (flip) {
        flip_ = dynamic_cast<FLIP_EFFECT_OP*>(op);
        if (flip_) flip_->viewParams(nullptr, record);
        stored = storedColour(flip_, inPictureFile());
    } else {
        rotate_ = dynamic_cast<ROTATE_EFFECT_OP*>(op);
        if (rotate_) rotate_->viewParams(nullptr, record);
        stored = storedColour(rotate_, inPictureFile());
    }
    if (statusFailed()) clearError();
    angle_ = degreesOf(record.angle);
    pivot_x_ = record.anchor.x;
    pivot_y_ = record.anchor.y;
    // The dialog's colour is what UpdateParams hands back, so it must take over the stored one
    // first, or the first change would replace the stored background.
    if (stored && effectColor()) effectColor()->setColor(stored);
}

CAngleTransformDlg::~CAngleTransformDlg() = default;

bool CAngleTransformDlg::initDialog() {
    if (!CTransformDlg::initDialog()) return false;
    // A template without the angle edit gets no dial, spin or handlers either, and OnChangeAngle
    // and CheckOwnFields then pass over the angle.
    if (!control(ID_ANGLE)) return true;
    loading_ = true;
    angle_edit_ = std::make_unique<CVLIntEdit>();
    if (!angle_edit_->Attach(static_cast<unsigned>(ID_ANGLE), this, -180, 180, true, false)) {
        loading_ = false;
        return false;
    }
    angle_edit_->SetValueText(QString::number(angle_).toUtf8().constData());
    dial_ = std::make_unique<app::dialogs::CAngleDial>();
    if (dial_->Attach(this, ID_DIAL)) {
        dial_->m_nBuddyId = ID_ANGLE;
        dial_->SetAngle(static_cast<float>(angle_));
    } else {
        // Dropped when it can't be attached, so a non-null dial_ stands for a working dial.
        dial_.reset();
    }
    angle_spin_ = makeSpin(this, ID_ANGLE_SPIN, -180, 180, angle_);
    // This spin has no step handler of its own, unlike the pivot's; it is tied to the edit, whose
    // text change leads to OnChangeAngle.
    if (angle_spin_) angle_spin_->SetBuddy(angle_edit_.get());
    QObject::connect(angle_edit_.get(), &QLineEdit::textChanged, this, [this] {
        if (loading_) return;
        platform::ui::runAbsorbingUserException([this] { OnChangeAngle(); });
    });
    // The second argument is a pointer to the notification carried as an integer, and it is read
    // only for the dial's id. wheel_dragging_ is cleared before the call on release, so that this
    // last OnChangeAngle sets the dial and notes the change.
    onMessage(::controls::MSG_CONTROL_NOTIFY, [this](std::intptr_t id, std::intptr_t record) -> std::intptr_t {
        const auto* notify = reinterpret_cast<const ::controls::ControlNotify*>(record);
        if (id != ID_DIAL || !notify) return 0;
        if (notify->code == app::dialogs::CAngleDial::NOTIFY_PRESSED) {
            wheel_dragging_ = true;
        } else if (notify->code == app::dialogs::CAngleDial::NOTIFY_RELEASED) {
            wheel_dragging_ = false;
            platform::ui::runAbsorbingUserException([this] { OnChangeAngle(); });
        }
        return 0;
    });
    loading_ = false;
    return true;
}

void CAngleTransformDlg::OnChangeAngle() {
    if (!angle_edit_ || !angle_edit_->hasWindow()) return;
    // During a drag the dial is left out, so that it isn't set from the text while the user is
    // turning it.
    ReadAngleEdit(*angle_edit_, &angle_, wheel_dragging_ ? nullptr : dial_.get());
    if (angle_spin_) {
        // The spin is untied while it takes the new position, so that the move isn't written back
        // into the text being typed.
        angle_spin_->SetBuddy(nullptr);
        angle_spin_->SetPos(angle_);
        angle_spin_->SetBuddy(angle_edit_.get());
    }
    UpdateParams();
    endCommandIfEngineFailed();
    // The operation follows every step of a dial drag, but the change is noted once, on the
    // release.
    if (!wheel_dragging_) NoteChange(true);
}

void CAngleTransformDlg::UpdateParams() {
    ANGLE_TRANSFORM_PARAMS record;
    if (flip_) flip_->viewParams(nullptr, record);
    if (rotate_) rotate_->viewParams(nullptr, record);
    // The record just read serves as a test: if the operation can't be read, nothing is written to
    // it and the status stays set for the caller's endCommandIfEngineFailed.
    if (statusFailed()) return;
    ANGLE_TRANSFORM_PARAMS given;
    given.colour = effectColor();
    // The dialog holds whole degrees and the operation takes radians: 90 is handed over as about
    // 1.5708.
    given.angle = static_cast<float>(angle_ * RADIANS_PER_DEGREE);
    given.anchor = FLOAT_POINT(pivot_x_, pivot_y_);
    if (flip_) flip_->setParams(given);
    if (rotate_) rotate_->setParams(given);
    if (statusFailed()) return;
    MoveCrossHair(static_cast<int>(pivot_x_), static_cast<int>(pivot_y_));
}

// A missing edit passes. CheckRange returns true on a refusal, so its result is inverted, and it
// gets a copy so that angle_ stays as it was.
bool CAngleTransformDlg::CheckOwnFields() {
    if (!angle_edit_ || !angle_edit_->hasWindow()) return true;
    int value = angle_;
    return !angle_edit_->CheckRange(-180, 180, &value, true, nullptr);
}

// The closing true makes the shared base work on a FLIP_EFFECT_OP; CRotateDlg passes false for a
// ROTATE_EFFECT_OP.
CFlipDlg::CFlipDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CAngleTransformDlg(op, TEMPLATE_ID, parent, apply_allowed, stroke_op, true) {}

CRotateDlg::CRotateDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CAngleTransformDlg(op, TEMPLATE_ID, parent, apply_allowed, stroke_op, false) {}

// ---------------------------------------------------------------------------
// CScaleDlg

CScaleDlg::CScaleDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CTransformDlg(op, TEMPLATE_ID, parent, apply_allowed, stroke_op), scale_(dynamic_cast<SCALE_EFFECT_OP*>(op)) {
    SCALE_TRANSFORM_PARAMS record;
    if (scale_) scale_->viewParams(nullptr, record);
    if (statusFailed()) clearError();
    horizontal_ = record.x_factor;
    vertical_ = record.y_factor;
    // The horizontal factor alone decides the direction, and both factors are then turned the same
    // way. Factors 0.25 and 0.5 open as Reduce with 4 and 2; 0.01 would give 100 and is held to
    // 15. A zero has no reciprocal and becomes 15, the strongest reduction on offer.
    if (horizontal_ >= 1.0f) {
        direction_ = 0;
    } else {
        direction_ = 1;
        horizontal_ = horizontal_ != 0.0f ? 1.0f / horizontal_ : FACTOR_HIGH;
        vertical_ = vertical_ != 0.0f ? 1.0f / vertical_ : FACTOR_HIGH;
    }
    horizontal_ = clampTo(horizontal_, FACTOR_LOW, FACTOR_HIGH);
    vertical_ = clampTo(vertical_, FACTOR_LOW, FACTOR_HIGH);
    pivot_x_ = record.anchor.x;
    pivot_y_ = record.anchor.y;
    constrain_ = record.constrain;
    // Kept only to be handed back in UpdateParams; the direction shown comes from the factors, not
    // from this byte.
    trailing_ = record.reduce;
    last_side_ = 0;
}

CScaleDlg::~CScaleDlg() = default;

bool CScaleDlg::initDialog() {
    if (!CTransformDlg::initDialog()) return false;
    guard_ = 1;
    const auto attach = [this](std::unique_ptr<CVLFloatEdit>& edit, int id, int spin_id, int side) {
        if (!control(id)) return true;
        edit = std::make_unique<CVLFloatEdit>();
        if (!edit->Attach(static_cast<unsigned>(id), this, FACTOR_LOW, FACTOR_HIGH, false, 1)) return false;
        edit->SetValueText(side == 0 ? horizontal_ : vertical_, "%.1f", false);
        QObject::connect(edit.get(), &QLineEdit::textChanged, this, [this, side] {
            if (guard_) return;
            platform::ui::runAbsorbingUserException([this, side] { OnChangeFactor(side); });
        });
        const float value = side == 0 ? horizontal_ : vertical_;
        if (CNotifySpinButton* spin = makeSpin(this, spin_id, 1, 15, static_cast<int>(value))) {
            spin->m_onDelta = [this, side](int delta) {
                platform::ui::runAbsorbingUserException([this, side, delta] { OnSpinFactor(side, delta); });
            };
        }
        return true;
    };
    if (!attach(h_edit_, ID_HORIZONTAL, ID_HORIZONTAL_SPIN, 0) || !attach(v_edit_, ID_VERTICAL, ID_VERTICAL_SPIN, 1)) {
        guard_ = 0;
        return false;
    }
    // The buttons get their first state before their handlers are registered, so this can't run
    // OnConstrain or OnDirection.
    if (auto* box = controlAs<QCheckBox>(ID_CONSTRAIN)) box->setChecked(constrain_ != 0);
    if (auto* radio = controlAs<QRadioButton>(direction_ == 0 ? ID_ENLARGE : ID_REDUCE)) radio->setChecked(true);
    onCommand(ID_CONSTRAIN, [this] { platform::ui::runAbsorbingUserException([this] { OnConstrain(); }); });
    onCommand(ID_ENLARGE, [this] { platform::ui::runAbsorbingUserException([this] { OnDirection(); }); });
    onCommand(ID_REDUCE, [this] { platform::ui::runAbsorbingUserException([this] { OnDirection(); }); });
    guard_ = 0;
    return true;
}

// guard_ is counted rather than set, so a write inside an already guarded stretch doesn't lift the
// guard early. Side 0 is horizontal and side 1 vertical throughout this dialog.
void CScaleDlg::writeFactor(int side) {
    CVLFloatEdit* edit = side == 0 ? h_edit_.get() : v_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    ++guard_;
    edit->SetValueText(side == 0 ? horizontal_ : vertical_, "%.1f", false);
    --guard_;
}

void CScaleDlg::OnChangeFactor(int side) {
    CVLFloatEdit* edit = side == 0 ? h_edit_.get() : v_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    last_side_ = static_cast<std::int16_t>(side);
    if (constrain_) {
        float value = side == 0 ? horizontal_ : vertical_;
        ++guard_;
        // Text that fails this check changes neither factor and renders nothing. The guard is up
        // because the check works on the edit whose change is being handled.
        const bool good = edit->CheckUnsignedText(&value, false, 1);
        --guard_;
        if (!good) return;
        value = edit->GetValue(false);
        // Not clamped at this point: UpdateParams holds both factors to 1..15 before it fills the
        // record.
        horizontal_ = vertical_ = value;
        writeFactor(1 - side);
    } else {
        float& factor = side == 0 ? horizontal_ : vertical_;
        ++guard_;
        edit->ClampToRange(FACTOR_LOW, FACTOR_HIGH, &factor, 1, false);
        --guard_;
    }
    UpdateParams();
    endCommandIfEngineFailed();
    NoteChange(true);
}

// writeFactor blocks the text handler, so unlike OnPivotSpin this has to update the operation
// itself; in return a constrained step, which writes two edits, renders once. A factor of 2.5 with
// a step of 1 gives 3.5, and 14.5 gives 15.
void CScaleDlg::OnSpinFactor(int side, int delta) {
    CVLFloatEdit* edit = side == 0 ? h_edit_.get() : v_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    last_side_ = static_cast<std::int16_t>(side);
    const float value = clampTo(edit->GetValue(false) + static_cast<float>(delta), FACTOR_LOW, FACTOR_HIGH);
    if (constrain_) {
        (side == 0 ? vertical_ : horizontal_) = value;
        writeFactor(1 - side);
    }
    (side == 0 ? horizontal_ : vertical_) = value;
    writeFactor(side);
    UpdateParams();
    endCommandIfEngineFailed();
    NoteChange(true);
}

// When switched on, the side edited last wins: with 3 and 5 and the vertical edited last, both
// become 5. Before any edit the horizontal one wins. The flag is part of the record, so switching
// it off is handed over too.
void CScaleDlg::OnConstrain() {
    auto* box = controlAs<QCheckBox>(ID_CONSTRAIN);
    constrain_ = box && box->isChecked() ? 1 : 0;
    if (constrain_) {
        if (last_side_ == 0) {
            vertical_ = horizontal_;
            writeFactor(1);
        } else {
            horizontal_ = vertical_;
            writeFactor(0);
        }
    }
    UpdateParams();
    endCommandIfEngineFailed();
    NoteChange(true);
}

// The factors shown don't change, only how they are handed over: 4 goes out as 4 when enlarging
// and as 0.25 when reducing.
void CScaleDlg::OnDirection() {
    auto* reduce = controlAs<QRadioButton>(ID_REDUCE);
    direction_ = reduce && reduce->isChecked() ? 1 : 0;
    UpdateParams();
    endCommandIfEngineFailed();
    NoteChange(true);
}

void CScaleDlg::UpdateParams() {
    if (!scale_) return;
    // Must come before the reciprocals below: it rules out a zero divisor, and it limits a
    // constrained value that was stored unclamped.
    horizontal_ = clampTo(horizontal_, FACTOR_LOW, FACTOR_HIGH);
    vertical_ = clampTo(vertical_, FACTOR_LOW, FACTOR_HIGH);
    SCALE_TRANSFORM_PARAMS record;
    COLOR* background = nullptr;
    if (theSession) theSession->viewBackgroundColor(&background);
    record.colour = background;
    record.x_factor = direction_ == 1 ? 1.0f / horizontal_ : horizontal_;
    record.y_factor = direction_ == 1 ? 1.0f / vertical_ : vertical_;
    record.anchor = FLOAT_POINT(pivot_x_, pivot_y_);
    record.constrain = constrain_;
    record.reduce = trailing_;
    scale_->setParams(record);
    // On failure the cross hair stays at the last accepted pivot, and the status is left for the
    // caller.
    if (statusFailed()) return;
    MoveCrossHair(static_cast<int>(pivot_x_), static_cast<int>(pivot_y_));
}

bool CScaleDlg::CheckOwnFields() {
    for (int side = 0; side < 2; ++side) {
        CVLFloatEdit* edit = side == 0 ? h_edit_.get() : v_edit_.get();
        if (!edit || !edit->hasWindow()) continue;
        float value = side == 0 ? horizontal_ : vertical_;
        if (edit->CheckRange(FACTOR_LOW, FACTOR_HIGH, &value, 1, true)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CShearDlg

CShearDlg::CShearDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CTransformDlg(op, TEMPLATE_ID, parent, apply_allowed, stroke_op), shear_(dynamic_cast<SHEAR_EFFECT_OP*>(op)) {
    SHEAR_TRANSFORM_PARAMS record;
    if (shear_) shear_->viewParams(nullptr, record);
    if (statusFailed()) clearError();
    horizontal_ = static_cast<float>(std::atan(static_cast<double>(record.x_factor)) * DEGREES_PER_RADIAN);
    // The vertical angle has the opposite sign to its factor: a y factor of -1 shows as 45
    // degrees, while an x factor of 1 shows as 45. UpdateParams negates again, so the two places
    // must be changed together.
    vertical_ = static_cast<float>(-std::atan(static_cast<double>(record.y_factor)) * DEGREES_PER_RADIAN);
    pivot_x_ = record.anchor.x;
    pivot_y_ = record.anchor.y;
    horizontal_mode_ = record.horizontal;
    if (COLOR* stored = storedColour(shear_, inPictureFile()); stored && effectColor()) effectColor()->setColor(stored);
}

CShearDlg::~CShearDlg() = default;

bool CShearDlg::initDialog() {
    if (!CTransformDlg::initDialog()) return false;
    loading_ = true;
    const auto attach = [this](std::unique_ptr<CVLFloatEdit>& edit, int id, float value, bool horizontal) {
        if (!control(id)) return true;
        edit = std::make_unique<CVLFloatEdit>();
        if (!edit->Attach(static_cast<unsigned>(id), this, SHEAR_LOW, SHEAR_HIGH, true, 2)) return false;
        edit->SetValueText(value, "%.2f", false);
        QObject::connect(edit.get(), &QLineEdit::textChanged, this, [this, horizontal] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this, horizontal] { OnChangeAngle(horizontal); });
        });
        return true;
    };
    if (!attach(axes_.h_edit, ID_HORIZONTAL, horizontal_, true) ||
        !attach(axes_.v_edit, ID_VERTICAL, vertical_, false)) {
        loading_ = false;
        return false;
    }
    const auto spin = [this](int id, float value, bool horizontal) {
        CNotifySpinButton* made = makeSpin(this, id, -45, 45, static_cast<int>(value));
        if (made) {
            made->m_onDelta = [this, horizontal](int delta) {
                // Writes the text with loading_ clear, so the edit's change signal takes it on to
                // OnChangeAngle. An angle of 44.50 with a step of 1 stops at 45.00.
                CVLFloatEdit* edit = axes_.edit(horizontal);
                if (!edit || !edit->hasWindow()) return;
                edit->SetValueText(clampTo(edit->GetValue(false) + static_cast<float>(delta), SHEAR_LOW, SHEAR_HIGH),
                                   "%.2f", false);
            };
        }
        return made;
    };
    axes_.h_spin = spin(ID_HORIZONTAL_SPIN, horizontal_, true);
    axes_.v_spin = spin(ID_VERTICAL_SPIN, vertical_, false);
    if (auto* radio = controlAs<QRadioButton>(horizontal_mode_ ? ID_HORIZONTAL_MODE : ID_VERTICAL_MODE))
        radio->setChecked(true);
    if (QWidget* place = control(ID_PREVIEW_PLACE)) {
        // The placeholder only gives the position and width; the diagram is made square from its
        // width.
        QRect square = place->geometry();
        square.setHeight(square.width());
        place->hide();
        preview_ = new CShearPreview(this);
        preview_->Create(this, square);
        // QRect's bottom is its last row, so adding 2 leaves one row free: a square from 50 with
        // side 100 ends at 149 and the slider starts at 151. The right-hand slider keeps the same
        // gap.
        const QRect below(square.left(), square.bottom() + 2, square.width(), 10);
        const QRect right(square.right() + 2, square.top(), 10, square.height());
        const auto make_slider = [this](int id, const QRect& band, bool horizontal, float value, int buddy) {
            auto* slider = new CValueSlider(this);
            if (!slider->Create(static_cast<unsigned>(id), this, 45, -45, static_cast<int>(value), 0, false,
                                horizontal, &band)) {
                delete slider;
                // The cast gives both returns of the lambda the same type, which its deduced
                // return type requires.
                return static_cast<CValueSlider*>(nullptr);
            }
            slider->SetBuddyEdit(static_cast<unsigned>(buddy), 0);
            return slider;
        };
        axes_.h_slider = make_slider(ID_HORIZONTAL_SLIDER, below, true, horizontal_, ID_HORIZONTAL);
        axes_.v_slider = make_slider(ID_VERTICAL_SLIDER, right, false, vertical_, ID_VERTICAL);
    }
    onCommand(ID_HORIZONTAL_MODE, [this] { platform::ui::runAbsorbingUserException([this] { OnMode(true); }); });
    onCommand(ID_VERTICAL_MODE, [this] { platform::ui::runAbsorbingUserException([this] { OnMode(false); }); });
    // Comes after the sliders are made, as it can only hide the unused one once it exists.
    showMode();
    loading_ = false;
    return true;
}

void CShearDlg::showMode() { axes_.showMode(*this, horizontal_mode_ != 0); }

void CShearDlg::OnChangeAngle(bool horizontal) {
    CVLFloatEdit* edit = axes_.edit(horizontal);
    if (!edit || !edit->hasWindow()) return;
    float& angle = horizontal ? horizontal_ : vertical_;
    ReadFloatEdit(*edit, SHEAR_LOW, SHEAR_HIGH, &angle, nullptr);
    UpdateParams();
    endCommandIfEngineFailed();
    if (preview_) preview_->update();
    // Stands after the update and the diagram's repaint, so both follow a slider drag step by
    // step, while NoteChange is held back as long as the slider is dragged.
    if (!axes_.follow(horizontal, angle)) return;
    NoteChange(true);
}

// The angles are zeroed first and the edits are written under loading_, so the switch results in
// one update with both shear factors at 0, not one for each edit.
void CShearDlg::OnMode(bool horizontal) {
    horizontal_mode_ = horizontal ? 1 : 0;
    horizontal_ = vertical_ = 0.0f;
    axes_.zero(loading_, true);
    showMode();
    if (preview_) preview_->update();
    UpdateParams();
    endCommandIfEngineFailed();
    NoteChange(true);
}

void CShearDlg::UpdateParams() {
    if (!shear_) return;
    // Held to the range before the tangent, which grows without limit towards 90 degrees; within
    // -45..45 the factors stay within -1..1. An angle of 30 on both sides gives about 0.577 and
    // -0.577.
    horizontal_ = clampTo(horizontal_, SHEAR_LOW, SHEAR_HIGH);
    vertical_ = clampTo(vertical_, SHEAR_LOW, SHEAR_HIGH);
    pivot_x_ = clampTo(pivot_x_, PIVOT_LOW, PIVOT_HIGH);
    pivot_y_ = clampTo(pivot_y_, PIVOT_LOW, PIVOT_HIGH);
    SHEAR_TRANSFORM_PARAMS record;
    record.colour = effectColor();
    record.x_factor = static_cast<float>(std::tan(horizontal_ * RADIANS_PER_DEGREE));
    record.y_factor = static_cast<float>(std::tan(-vertical_ * RADIANS_PER_DEGREE));
    record.anchor = FLOAT_POINT(pivot_x_, pivot_y_);
    record.horizontal = horizontal_mode_;
    shear_->setParams(record);
    if (statusFailed()) return;
    MoveCrossHair(static_cast<int>(pivot_x_), static_cast<int>(pivot_y_));
}

// Both edits are checked, including the one disabled by the current mode.
bool CShearDlg::CheckOwnFields() {
    return axes_.checkRanges(SHEAR_LOW, SHEAR_HIGH, SHEAR_LOW, SHEAR_HIGH, horizontal_, vertical_);
}

}  // namespace app::effect_dialogs
