/*
 * Edits a closed profile of eight knots for a WAVE_C_OP, held twice: as coordinates in fractions
 * of the dial and as one whole pixel value per knot. The constructor reads the record and derives
 * the values; typing, turning and dragging then change both through setKnot, while a reset
 * replaces both. Changes reach the operation through UpdateParams, which a drag calls only on
 * release, though it repaints as it goes. While guard_ is 0, text written by the code does not
 * come back through OnEdit. Rendering the dial also sets the hit rectangles that the mouse
 * handlers test.
 */
#include "app/effect_dialogs/cwave_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QString>

#include <algorithm>
#include <cmath>

#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/effect_dialog_resources.h"
#include "app/shell/message_services.h"
#include "engine/effects/warp/wave_c_op.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

constexpr int S = CCWaveShapeCtrl::SIDE;
// 45 degrees as the dial takes it throughout.
constexpr double EIGHTH = 0.7853975;

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. A plain cast would turn a value
// that comes back from float coordinates as 11.9999 into 11.
int roundAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

// ---------------------------------------------------------------------------
// CCWaveShapeCtrl

CCWaveShapeCtrl::CCWaveShapeCtrl(CCWaveDlg* owner) : CKnotFace(owner, S), owner_(owner) {}

// Draws the whole face into the off-screen image: the three guide circles (radii 82, 41 and 5),
// the outline, then the knots on top. It reads the dialog's record and dial rectangle, so both
// must be set before the call.
void CCWaveShapeCtrl::render() {
    QPainter painter(&image_);
    drawSunkenFace(painter);
    painter.setPen(QPen(QColor(128, 128, 128), 0));
    painter.drawEllipse(QRect(0, 0, S, S));
    painter.drawEllipse(QRect(41, 41, 82, 82));
    painter.drawEllipse(QRect(77, 77, 10, 10));
    painter.setPen(QPen(Qt::black, 0));
    const ToneCastChannelSpec& record = owner_->record();
    QPolygon outline;
    if (owner_->smooth()) {
        CloseShapeOutline shape;
        VL_UTILITIES::createACloseShape(record, shape);
        // A failed curve is not treated as fatal: the engine's error is cleared here so that it
        // does not stay set after a mere repaint, and the points counted in the shape are drawn.
        if (statusFailed()) clearError();
        for (int k = 0; k < shape.count; ++k)
            outline << QPoint(static_cast<int>(shape.x[k] * S), static_cast<int>(shape.y[k] * S));
    } else if (record.num_pts > 0) {
        for (std::uint32_t k = 0; k < record.num_pts; ++k)
            outline << QPoint(static_cast<int>(record.x[k] * S), static_cast<int>(record.y[k] * S));
        // The straight outline repeats its first point because drawPolyline does not close the
        // figure. The num_pts test above keeps front() from being called on an empty polygon.
        outline << outline.front();
    }
    painter.drawPolyline(outline);
    const QPoint origin = owner_->dialRect().topLeft();
    for (int k = 0; k < CCWaveDlg::KNOTS; ++k) {
        const QPoint c = owner_->knotCentre(k);
        // The centre is in dial coordinates, but the mouse handlers work in the dialog's, so the
        // dial's origin is added. Refreshing the rectangle here keeps the grab area on the knot
        // after each change.
        owner_->setHitRect(k, QRect(c.x() - 3 + origin.x(), c.y() - 3 + origin.y(), 6, 6));
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::white);
        painter.drawEllipse(c, 3, 3);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(c, 2, 2);
        painter.setBrush(Qt::NoBrush);
    }
}

// ---------------------------------------------------------------------------
// CCWaveDlg

ToneCastChannelSpec CCWaveDlg::restCircle() {
    ToneCastChannelSpec r;
    const float c = static_cast<float>(std::cos(EIGHTH)), s = static_cast<float>(std::sin(EIGHTH));
    // Knots 0, 2, 4 and 6 lie on the axes, the odd ones on the diagonals, all 0.25 from the
    // centre. Since y grows downward, the counter-clockwise order makes knot 2 the top one, at y =
    // 0.25.
    const float xs[KNOTS] = {0.75f, 0.5f + 0.25f * c, 0.5f, 0.5f - 0.25f * c, 0.25f, 0.5f - 0.25f * c, 0.5f, 0.5f + 0.25f * c};
    const float ys[KNOTS] = {0.5f, 0.5f - 0.25f * s, 0.25f, 0.5f - 0.25f * s, 0.5f, 0.5f + 0.25f * s, 0.75f, 0.5f + 0.25f * s};
    r.num_pts = KNOTS;
    for (int k = 0; k < KNOTS; ++k) {
        r.x[k] = xs[k];
        r.y[k] = ys[k];
    }
    return r;
}

// Loads the operation's record and turns its coordinates into knot values. With an operation of
// another type wave_ is null, the defaults stay and the empty-record case below applies.
CCWaveDlg::CCWaveDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      wave_(dynamic_cast<WAVE_C_OP*>(op)) {
    if (wave_) wave_->viewParameters(&record_, &mode_);
    smooth_ = record_.mode;
    guard_ = 1;
    if (record_.num_pts == 0) {
        // The rest circle replaces the whole record, so the smooth flag is saved and put back;
        // otherwise record_.mode could differ from smooth_.
        const std::int32_t smooth = record_.mode;
        record_ = restCircle();
        record_.mode = smooth;
    }
    // The inverse of setKnot: each value is the distance from the centre less 0.25, in pixels. An
    // axis knot needs one coordinate: knot 0 at x = 1.0 gives (1.0 - 0.75) x 164 = 41. The
    // diagonal ones take the length of the offset from (0.5, 0.5).
    for (int k = 0; k < KNOTS; ++k) {
        const double x = record_.x[k], y = record_.y[k];
        switch (k) {
            case 0: values_[k] = roundAway((x - 0.75) * S); break;
            case 2: values_[k] = roundAway((0.25 - y) * S); break;
            case 4: values_[k] = roundAway((0.25 - x) * S); break;
            case 6: values_[k] = roundAway((y - 0.75) * S); break;
            default: values_[k] = roundAway((std::hypot(x - 0.5, y - 0.5) - 0.25) * S); break;
        }
    }
}

CCWaveDlg::~CCWaveDlg() = default;

// At rest knot 0 comes out at (123, 82) and knot 1 at (110, 53), the fraction of 110.99 being
// dropped.
QPoint CCWaveDlg::knotCentre(int knot) const {
    return QPoint(static_cast<int>(record_.x[knot] * S), static_cast<int>(record_.y[knot] * S));
}

// Stores a value and moves the knot along its ray to match. The value is not clamped here; OnEdit
// and dragTo bound theirs first. The controls, the dial and the operation are left to the caller.
void CCWaveDlg::setKnot(int knot, int value) {
    values_[knot] = value;
    // Adding the rest radius of 41 gives the distance from the centre: value 0 becomes 41 / 164 =
    // 0.25, 41 becomes 0.5 and -36 becomes 5 / 164.
    const float r = static_cast<float>(value + 41) / S;
    // On a 45 degree ray the x and y offsets are equal, so one product serves both. Axis knots use
    // r itself and leave their other coordinate untouched.
    const float q = static_cast<float>(std::cos(EIGHTH)) * r;
    float& x = record_.x[knot];
    float& y = record_.y[knot];
    switch (knot) {
        case 0: x = 0.5f + r; break;
        case 1: x = 0.5f + q, y = 0.5f - q; break;
        case 2: y = 0.5f - r; break;
        case 3: x = 0.5f - q, y = 0.5f - q; break;
        case 4: x = 0.5f - r; break;
        case 5: x = 0.5f - q, y = 0.5f + q; break;
        case 6: y = 0.5f + r; break;
        default: x = 0.5f + q, y = 0.5f + q; break;
    }
}

bool CCWaveDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    if (QWidget* place = control(ID_DIAL)) {
        // The template's control only marks the place. Its corner is kept, but the size is forced
        // to 164 x 164 because the drawing and the drag arithmetic count in those pixels.
        dial_rect_ = QRect(place->geometry().topLeft(), QSize(S, S));
        place->hide();
        dial_ = new CCWaveShapeCtrl(this);
        dial_->move(dial_rect_.topLeft());
        dial_->show();
    }
    for (int k = 0; k < KNOTS; ++k) {
        // A knot without an edit in the template is skipped and its pointer stays null, which is
        // why the later code tests the edit before using it.
        if (!control(EDIT_IDS[k])) continue;
        auto& edit = edits_[k];
        edit = std::make_unique<CVLIntEdit>();
        if (!edit->Attach(static_cast<unsigned>(EDIT_IDS[k]), this, LOW, HIGH, true, false)) return false;
        edit->SetValueText(QString::number(values_[k]).toUtf8().constData());
        auto* spin = new CNotifySpinButton(this);
        if (spin->Create(static_cast<unsigned>(SPIN_IDS[k]), this)) {
            spin->SetRange(LOW, HIGH);
            spin->SetPos(values_[k]);
            spin->SetBuddy(edit.get());
            spins_[k] = spin;
        } else {
            delete spin;
        }
        // Connected after the first text is set, so filling the edit does not count as a change by
        // the user.
        QObject::connect(edit.get(), &QLineEdit::textChanged, this,
                         [this, k] { platform::ui::runAbsorbingUserException([this, k] { OnEdit(k); }); });
    }
    // From here on OnEdit accepts changes; until then it returns at once.
    attached_ = true;
    if (auto* combo = controlAs<QComboBox>(ID_MODE)) {
        if (combo->count() == 0) combo->addItems({"Offset", "Compress", "Compress/Stretch"});
        // The index is set before the signal is connected, so showing the stored mode does not run
        // OnMode.
        combo->setCurrentIndex(mode_);
        QObject::connect(combo, &QComboBox::currentIndexChanged, this,
                         [this] { platform::ui::runAbsorbingUserException([this] { OnMode(); }); });
    }
    showSmooth();
    setButtonBitmap(controlAs<QAbstractButton>(ID_RESET), BITMAP_RESET, QString());
    setButtonBitmap(controlAs<QAbstractButton>(ID_CLOCKWISE), BITMAP_CLOCKWISE, QStringLiteral("Clockwise"));
    setButtonBitmap(controlAs<QAbstractButton>(ID_COUNTER_CLOCKWISE), BITMAP_COUNTER_CLOCKWISE,
                    QStringLiteral("Counter Clockwise"));
    onCommand(ID_SMOOTH, [this] { platform::ui::runAbsorbingUserException([this] { OnSmooth(); }); });
    onCommand(ID_CLOCKWISE, [this] { platform::ui::runAbsorbingUserException([this] { OnTurn(-1); }); });
    onCommand(ID_COUNTER_CLOCKWISE, [this] { platform::ui::runAbsorbingUserException([this] { OnTurn(1); }); });
    onCommand(ID_RESET, [this] { platform::ui::runAbsorbingUserException([this] { OnReset(); }); });
    // Without tracking, Qt sends move events only while a button is down, and the hand cursor
    // would not appear when hovering over a knot.
    setMouseTracking(true);
    // The first rendering also fills the hit rectangles; before it they are empty and no knot can
    // be grabbed.
    if (dial_) dial_->render();
    return true;
}

// Shows a knot's stored value in its edit and spin without starting another update. The guard is
// saved and restored rather than set to 1, because OnTurn, OnReset and dragTo call this in loops
// or pairs with it already at 0.
void CCWaveDlg::writeEdit(int knot) {
    auto& edit = edits_[knot];
    const int was = guard_;
    guard_ = 0;
    if (edit && edit->hasWindow()) edit->SetValueText(QString::number(values_[knot]).toUtf8().constData());
    if (CNotifySpinButton* spin = spins_[knot]) {
        // The spin is parted from its edit while its position is set, so that the two cannot act
        // on each other, and joined again afterwards.
        spin->SetBuddy(nullptr);
        spin->SetPos(values_[knot]);
        spin->SetBuddy(edit.get());
    }
    guard_ = was;
}

void CCWaveDlg::repaintDial() {
    if (!dial_) return;
    dial_->render();
    dial_->update();
}

void CCWaveDlg::OnEdit(int knot) {
    auto& edit = edits_[knot];
    if (!attached_ || !edit || !edit->hasWindow()) return;
    // Only the value used is clamped: typing 60 sets the knot to 41 and leaves the text alone.
    // CheckFields is what reports the number that is out of range.
    const int value = std::clamp(edit->GetValue(), LOW, HIGH);
    if (guard_ == 0) return;
    // A text that gives the same value, such as one already clamped to the bound, causes no write
    // to the operation.
    if (value == values_[knot]) return;
    setKnot(knot, value);
    UpdateParams();
    repaintDial();
}

void CCWaveDlg::OnTurn(int step) {
    int turned[KNOTS];
    // Counter-clockwise (step 1): knot k's value goes to k + 1.
    for (int k = 0; k < KNOTS; ++k) turned[(k + step + KNOTS) % KNOTS] = values_[k];
    guard_ = 0;
    for (int k = 0; k < KNOTS; ++k) {
        setKnot(k, turned[k]);
        writeEdit(k);
    }
    guard_ = 1;
    UpdateParams();
    repaintDial();
}

// Replaces the record whole, which also restores the coordinate that setKnot leaves alone on axis
// knots. The smooth flag survives the reset, and the operation is written once, after all eight
// edits are filled.
void CCWaveDlg::OnReset() {
    guard_ = 0;
    const std::int32_t smooth = record_.mode;
    record_ = restCircle();
    record_.mode = smooth;
    for (int k = 0; k < KNOTS; ++k) {
        values_[k] = 0;
        writeEdit(k);
    }
    guard_ = 1;
    UpdateParams();
    repaintDial();
}

void CCWaveDlg::showSmooth() {
    setButtonBitmap(controlAs<QAbstractButton>(ID_SMOOTH), smooth_ ? BITMAP_SMOOTH : BITMAP_STRAIGHT,
                    smooth_ ? QStringLiteral("Smooth") : QStringLiteral("Straight"));
}

void CCWaveDlg::OnSmooth() {
    smooth_ = smooth_ ? 0 : 1;
    // The record carries the flag to the operation, while smooth_ drives the button's face and the
    // dial's outline, so the two must change together.
    record_.mode = smooth_;
    showSmooth();
    UpdateParams();
    repaintDial();
}

void CCWaveDlg::OnMode() {
    auto* combo = controlAs<QComboBox>(ID_MODE);
    if (!combo || combo->currentIndex() == mode_) return;
    mode_ = combo->currentIndex();
    UpdateParams();
    repaintDial();
}

void CCWaveDlg::UpdateParams() {
    if (!wave_) return;
    wave_->setParameters(record_, mode_);
    // Checked straight after the engine call and before the change is noted, so that a failure is
    // dealt with first.
    endCommandIfEngineFailed();
    NoteChange(true);
}

bool CCWaveDlg::CheckFields() {
    validation_failed_ = 0;
    for (auto& edit : edits_) {
        if (!edit || !edit->hasWindow()) continue;
        int value = 0;
        // A true result means the number was refused. The loop stops there, so just the first bad
        // edit is reported, and validation_failed_ records the outcome.
        if (edit->CheckRange(LOW, HIGH, &value, true, nullptr)) {
            validation_failed_ = 1;
            return false;
        }
    }
    return true;
}

void CCWaveDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return CEffectDlg::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    for (int k = 0; k < KNOTS; ++k) {
        // Knots are tried from 0 upward, so where hit rectangles overlap near the centre the
        // lowest number wins.
        if (!hits_[k].contains(at)) continue;
        dragging_ = 1;
        dragged_knot_ = k;
        grabMouse();
        return;
    }
    CEffectDlg::mousePressEvent(event);
}

// Turns the pointer's place into a value for the grabbed knot and applies it by the keys held. The
// operation is not written here; mouseReleaseEvent does that once.
void CCWaveDlg::dragTo(QPointF point, Qt::KeyboardModifiers keys) {
    const int k = dragged_knot_;
    double px = std::clamp(point.x() - dial_rect_.left(), 0.0, static_cast<double>(S));
    double py = std::clamp(point.y() - dial_rect_.top(), 0.0, static_cast<double>(S));
    double t = 0;
    switch (k) {
        // Bounding the pointer bounds the value: x = 87 gives 87 - 123 = -36 and x = 164 gives 41.
        // The other axis knots mirror this, with 77 as the inner limit on the low side.
        case 0: t = std::max(px, 87.0) - 123; break;
        case 2: t = 41 - std::min(py, 77.0); break;
        case 4: t = 41 - std::min(px, 77.0); break;
        case 6: t = std::max(py, 87.0) - 123; break;
        default: {
            const double c = std::sin(EIGHTH);
            const double high_low = 82 + 5 * c, high_high = 82 + 82 * c;
            const double low_low = 82 - 82 * c, low_high = 82 - 5 * c;
            const bool x_high = k == 1 || k == 7, y_high = k == 5 || k == 7;
            // Each axis is held to the knot's own quadrant, between radius 5 and radius 82 along
            // the ray, so the distance stays in range. For knot 1 a pointer at (120, 44) is 38 off
            // on both axes: 53.74 - 41 rounds to 13.
            px = x_high ? std::clamp(px, high_low, high_high) : std::clamp(px, low_low, low_high);
            py = y_high ? std::clamp(py, high_low, high_high) : std::clamp(py, low_low, low_high);
            t = roundAway(std::hypot(px - 82, py - 82) - 41);
            break;
        }
    }
    if (t != values_[k]) {
        if (keys & Qt::ControlModifier) {
            // Axis values can be fractional, so a move of less than a whole pixel is ignored: from
            // 12, a t of 12.6 does nothing and 13.4 sets 13.
            if (static_cast<int>(t - values_[k]) != 0) {
                const int opposite = (k + 4) % KNOTS;
                guard_ = 0;
                setKnot(k, static_cast<int>(t));
                setKnot(opposite, static_cast<int>(t));
                writeEdit(k);
                writeEdit(opposite);
                guard_ = 1;
                repaintDial();
            }
        } else if (keys & Qt::ShiftModifier) {
            double delta = t - values_[k];
            for (int j = 0; j < KNOTS; ++j) {
                // The common step is cut to the smallest room any knot has left, which keeps the
                // shape's proportions in pixels. Dragging by 20 with another knot at 30 leaves 41
                // - 30 = 11, so all eight move by 11.
                if (delta > 0) delta = std::min(delta, static_cast<double>(HIGH - values_[j]));
                if (delta < 0) delta = std::max(delta, static_cast<double>(LOW - values_[j]));
            }
            const int d = static_cast<int>(delta);
            if (d != 0) {
                guard_ = 0;
                for (int j = 0; j < KNOTS; ++j) {
                    setKnot(j, values_[j] + d);
                    writeEdit(j);
                }
                guard_ = 1;
                repaintDial();
            }
        } else if (static_cast<int>(t - values_[k]) != 0) {
            guard_ = 0;
            setKnot(k, static_cast<int>(t));
            writeEdit(k);
            guard_ = 1;
            repaintDial();
        }
    }
    // The dragged knot's edit takes the focus with its text selected, so a number typed next
    // replaces the value.
    if (auto& edit = edits_[k]; edit && edit->hasWindow()) {
        edit->selectAll();
        edit->setFocus();
    }
}

void CCWaveDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        dragTo(event->position(), event->modifiers());
        return;
    }
    const QPoint at = event->position().toPoint();
    bool over = false;
    for (const QRect& hit : hits_) over = over || hit.contains(at);
    setCursor(over ? platform::ui::loadCursor(CURSOR_HAND) : QCursor(Qt::ArrowCursor));
    CEffectDlg::mouseMoveEvent(event);
}

void CCWaveDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return CEffectDlg::mouseReleaseEvent(event);
    // The drag is ended and the mouse released before the operation is written, so the dialog is
    // out of its dragging state whatever UpdateParams does.
    dragging_ = 0;
    releaseMouse();
    platform::ui::runAbsorbingUserException([this] { UpdateParams(); });
}

}  // namespace app::effect_dialogs
