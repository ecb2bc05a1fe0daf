/*
 * Edits two seven-knot profiles through a square and two rows of number edits, and hands them to
 * the operation. Each knot is held twice, as an integer in values_ and as a fraction in records_,
 * and setKnot writes both. Typing, the pad and the toggles change this state, call UpdateParams
 * and redraw, while a drag only redraws and leaves UpdateParams to the button's release. Drawing
 * also stores the knots' hit rectangles, which the mouse handlers test, so a render must follow a
 * knot change before the next press. guard_ is 0 while the dialog itself writes edits, which makes
 * OnEdit ignore them.
 */
#include "app/effect_dialogs/wave_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/effect_dialog_resources.h"
#include "app/shell/message_services.h"
#include "engine/effects/warp/wave_op.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

constexpr int S = CWaveShapeCtrl::SIDE;
constexpr int L = CWaveDlg::LIMIT;

// The cast truncates toward zero, so half a unit is first added away from zero: 2.5 becomes 3 and
// -2.5 becomes -3.
int roundAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }
int clampInt(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// The first profile is flipped because rows grow downwards while its values grow upwards: value 57
// gives (114 - 57) / 228 = 0.25 there, but (57 + 114) / 228 = 0.75 in the second profile.
float yOf(int profile, int value) {
    return profile == 0 ? static_cast<float>(L - value) / S : static_cast<float>(value + L) / S;
}
// Inverse of yOf for both profiles: y 0.25 gives 57 in the first and -57 in the second. Rounding
// absorbs the float error of the stored fraction, which truncation could turn into a value one too
// small.
int valueOf(int profile, float y) {
    return profile == 0 ? roundAway((0.5 - static_cast<double>(y)) * S) : roundAway((static_cast<double>(y) - 0.5) * S);
}

}  // namespace

// ---------------------------------------------------------------------------
// CKnotFace

CKnotFace::CKnotFace(QWidget* owner, int side) : QWidget(owner), image_(side, side, QImage::Format_RGB32) {
    setFixedSize(side, side);
    // The dialog does all the mouse work in its own coordinates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CKnotFace::drawSunkenFace(QPainter& painter) const {
    const int side = image_.width();
    painter.fillRect(0, 0, side, side, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, side - 1, 0);
    painter.drawLine(0, 0, 0, side - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, side - 1, side - 1, side - 1);
    painter.drawLine(side - 1, 0, side - 1, side - 1);
}

// Rendering on each paint keeps the image in step with the owner's state, even when the paint was
// caused by something other than repaintSquare.
void CKnotFace::paintEvent(QPaintEvent*) {
    render();
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

// ---------------------------------------------------------------------------
// CWaveShapeCtrl

CWaveShapeCtrl::CWaveShapeCtrl(CWaveDlg* owner) : CKnotFace(owner, S), owner_(owner) {}

void CWaveShapeCtrl::render() {
    QPainter painter(&image_);
    drawSunkenFace(painter);
    painter.setPen(QPen(QColor(128, 128, 128), 0));
    // The grid step is half the knot spacing, so every second line passes through a knot position
    // (2 x 19 = 38).
    for (int i = 1; i <= 12; ++i) {
        painter.drawLine(i * 19, 0, i * 19, S);
        painter.drawLine(0, i * 19, S, i * 19);
    }
    painter.setPen(QPen(QColor(255, 0, 0), 0));
    // The base lines are pixel positions, not values: the first is a row and the second a column.
    const int base_row = owner_->baseLine(0), base_column = owner_->baseLine(1);
    painter.drawLine(0, base_row, S, base_row);
    painter.drawLine(base_column, 0, base_column, S);
    painter.setPen(QPen(Qt::black, 0));
    // Turns a fraction into a pixel from 0 to 228, so a curve that overshoots the square between
    // knots is flattened onto its border.
    const auto at = [](float v, bool rounded) {
        const double p = static_cast<double>(v) * S + (rounded ? 0.5 : 0.0);
        return clampInt(static_cast<int>(p), 0, S);
    };
    for (int profile = 0; profile < 2; ++profile) {
        // A copy is passed to the curve call, so the dialog's own record stays as it is.
        ToneCastChannelSpec knots = owner_->record(profile);
        ToneCastCurve curve;
        VL_UTILITIES::handleToneCurve(knots, curve);
        // The error state is cleared here so that a curve failure while painting is not taken for
        // the failure of a later command.
        if (statusFailed()) clearError();
        QPolygon line;
        for (int k = 0; k < curve.count; ++k) {
            // The offset coordinate of every point after the first rounded.
            const int offset = at(curve.y[k], k > 0);
            const int along = at(curve.x[k], false);
            line << (profile == 0 ? QPoint(along, offset) : QPoint(offset, along));
        }
        painter.drawPolyline(line);
    }
    const QPoint origin = owner_->squareRect().topLeft();
    for (int profile = 0; profile < 2; ++profile) {
        for (int i = 0; i < CWaveDlg::KNOTS; ++i) {
            const QPoint c = owner_->knotCentre(profile, i);
            // The rectangle is shifted by the square's corner because mouse positions arrive in
            // dialog coordinates. It is stored before the locked knots are skipped, so the mouse
            // handlers must keep to the range first_ to end_ themselves.
            owner_->setHitRect(profile, i, QRect(c.x() - 3 + origin.x(), c.y() - 3 + origin.y(), 6, 6));
            if (i < owner_->firstEditable() || i >= owner_->endEditable()) continue;
            painter.setPen(QPen(Qt::black, 0));
            if (profile == 0) {
                painter.setBrush(Qt::white);
                painter.drawEllipse(QRect(c.x() - 3, c.y() - 3, 6, 6));
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(QRect(c.x() - 2, c.y() - 2, 4, 4));
            } else {
                painter.setBrush(QColor(0, 0, 255));
                painter.drawEllipse(QRect(c.x() - 3, c.y() - 3, 6, 6));
            }
            painter.setBrush(Qt::NoBrush);
        }
    }
}

// ---------------------------------------------------------------------------
// CWaveDlg

CWaveDlg::CWaveDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op, int seamless_override)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      wave_(dynamic_cast<WAVE_OP*>(op)) {
    // When the operation is not a WAVE_OP the dialog starts from default settings, and
    // UpdateParams then does nothing.
    WAVE_SETTINGS settings = wave_ ? wave_->viewParameters() : WAVE_SETTINGS{};
    records_[0] = settings.first;
    records_[1] = settings.second;
    symmetric_ = settings.symmetric;
    seamless_ = settings.seamless;
    mode_ = settings.mode;
    base_[0] = settings.first_range;
    base_[1] = settings.second_range;
    // One flag serves both profiles and is read from the first; OnSmooth later writes it into both
    // records.
    smooth_ = records_[0].mode;
    if (seamless_override == 0 || seamless_override == 1) seamless_ = seamless_override;
    // With seamless edges the editable range is knots 1 to 5, otherwise 0 to 6; end_ is one past
    // the last.
    first_ = seamless_ ? 1 : 0;
    end_ = seamless_ ? KNOTS - 1 : KNOTS;
    for (int profile = 0; profile < 2; ++profile) {
        ToneCastChannelSpec& r = records_[profile];
        // The positions are rewritten for stored records too, as the knots move in one direction
        // only. They run from 0 to 6 x 38 / 228 = 1.
        for (int i = 0; i < KNOTS; ++i) r.x[i] = static_cast<float>(i * SPACING) / S;
        if (r.num_pts == 0) {
            base_[profile] = L;
            r.num_pts = KNOTS;
            for (int i = 0; i < KNOTS; ++i) r.y[i] = 0.5f;
        }
        // Only the integers are rounded here; y keeps the stored fraction until the knot is next
        // set.
        for (int i = 0; i < KNOTS; ++i) values_[profile][i] = valueOf(profile, r.y[i]);
    }
}

CWaveDlg::~CWaveDlg() = default;

QPoint CWaveDlg::knotCentre(int profile, int knot) const {
    const int along = clampInt(static_cast<int>(records_[profile].x[knot] * S), 0, S);
    const int offset = clampInt(static_cast<int>(records_[profile].y[knot] * S), 0, S);
    return profile == 0 ? QPoint(along, offset) : QPoint(offset, along);
}

bool CWaveDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    if (QWidget* place = control(ID_SQUARE)) {
        // The placeholder gives only the position; the size is fixed, because values map one to
        // one onto pixels. The rectangle must be set before the first render, which reads it for
        // the hit rectangles.
        square_rect_ = QRect(place->geometry().topLeft(), QSize(S, S));
        place->hide();
        square_ = new CWaveShapeCtrl(this);
        square_->move(square_rect_.topLeft());
        square_->show();
    }
    guard_ = 0;
    for (int profile = 0; profile < 2; ++profile) {
        for (int i = 0; i < KNOTS; ++i) {
            // Edits and spins alternate, the spin's id following its edit's: knot 3 of the second
            // profile has edit 2390 + 6 = 2396 and spin 2397. A control absent from the template
            // leaves its slot null, hence the null tests elsewhere.
            const int id = (profile == 0 ? ID_FIRST_EDIT : ID_SECOND_EDIT) + 2 * i;
            if (!control(id)) continue;
            auto& edit = edits_[profile][i];
            edit = std::make_unique<CVLIntEdit>();
            if (!edit->Attach(static_cast<unsigned>(id), this, -L, L, true, false)) return false;
            edit->SetValueText(QString::number(values_[profile][i]).toUtf8().constData());
            auto* spin = new CNotifySpinButton(this);
            if (spin->Create(static_cast<unsigned>(id + 1), this)) {
                spin->SetRange(-L, L);
                spin->SetPos(values_[profile][i]);
                spin->SetBuddy(edit.get());
                spins_[profile][i] = spin;
            } else {
                delete spin;
            }
            // Connected after the opening text is set, so filling the edit does not count as a
            // change by the user.
            QObject::connect(edit.get(), &QLineEdit::textChanged, this, [this, profile, i] {
                platform::ui::runAbsorbingUserException([this, profile, i] { OnEdit(profile, i); });
            });
        }
    }
    guard_ = 1;
    attached_ = true;
    if (auto* combo = controlAs<QComboBox>(ID_MODE)) {
        if (combo->count() == 0) combo->addItems({"Offset", "Compress", "Compress/Stretch"});
        // The stored mode is selected before the signal is connected, so opening the dialog does
        // not run OnMode.
        combo->setCurrentIndex(mode_);
        QObject::connect(combo, &QComboBox::currentIndexChanged, this,
                         [this] { platform::ui::runAbsorbingUserException([this] { OnMode(); }); });
    }
    // The click handlers flip their flags without reading the boxes, so box and flag must agree
    // from the start.
    if (auto* box = controlAs<QCheckBox>(ID_SYMMETRIC)) box->setChecked(symmetric_ != 0);
    if (auto* box = controlAs<QCheckBox>(ID_SEAMLESS)) box->setChecked(seamless_ != 0);
    showSmooth();
    setButtonBitmap(controlAs<QAbstractButton>(ID_LEFT), BITMAP_LEFT, QStringLiteral("Left"));
    setButtonBitmap(controlAs<QAbstractButton>(ID_RIGHT), BITMAP_RIGHT, QStringLiteral("Right"));
    setButtonBitmap(controlAs<QAbstractButton>(ID_UP), BITMAP_UP, QStringLiteral("Up"));
    setButtonBitmap(controlAs<QAbstractButton>(ID_DOWN), BITMAP_DOWN, QStringLiteral("Down"));
    // For a seamless profile this zeroes the end knots and writes the operation at once, so it has
    // to come after the edits and spins exist.
    enableEnds(seamless_ == 0);
    const auto on = [this](int id, auto handler) {
        onCommand(id, [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); });
    };
    on(ID_SMOOTH, &CWaveDlg::OnSmooth);
    on(ID_SYMMETRIC, &CWaveDlg::OnSymmetric);
    on(ID_SEAMLESS, &CWaveDlg::OnSeamless);
    onCommand(ID_LEFT, [this] { platform::ui::runAbsorbingUserException([this] { OnRotate(0, -1); }); });
    onCommand(ID_RIGHT, [this] { platform::ui::runAbsorbingUserException([this] { OnRotate(0, 1); }); });
    onCommand(ID_UP, [this] { platform::ui::runAbsorbingUserException([this] { OnRotate(1, -1); }); });
    onCommand(ID_DOWN, [this] { platform::ui::runAbsorbingUserException([this] { OnRotate(1, 1); }); });
    onCommand(ID_RESET_H, [this] { platform::ui::runAbsorbingUserException([this] { OnReset(0); }); });
    onCommand(ID_RESET_V, [this] { platform::ui::runAbsorbingUserException([this] { OnReset(1); }); });
    // Without tracking, moves would arrive only with a button held, and the cursor could not
    // change over a knot.
    setMouseTracking(true);
    // Fills the hit rectangles before the first paint.
    if (square_) square_->render();
    return true;
}

// Does not clamp: callers pass a value within -114..114. The operation, the edit and the square
// are left for the caller to bring up to date.
void CWaveDlg::setKnot(int profile, int knot, int value) {
    values_[profile][knot] = value;
    records_[profile].y[knot] = yOf(profile, value);
}

void CWaveDlg::writeEdit(int profile, int knot) {
    auto& edit = edits_[profile][knot];
    // The former guard is restored rather than set to 1, because callers that write several knots
    // hold it at 0 across the whole loop.
    const int was = guard_;
    guard_ = 0;
    if (edit && edit->hasWindow()) edit->SetValueText(QString::number(values_[profile][knot]).toUtf8().constData());
    if (CNotifySpinButton* spin = spins_[profile][knot]) {
        // The buddy is taken off while the position is set, so the spin has no edit to act on and
        // the text just written stands.
        spin->SetBuddy(nullptr);
        spin->SetPos(values_[profile][knot]);
        spin->SetBuddy(edit.get());
    }
    guard_ = was;
}

// Renders at once, not only at the coming paint, so the hit rectangles are current for the next
// mouse event.
void CWaveDlg::repaintSquare() {
    if (!square_) return;
    square_->render();
    square_->update();
}

// Locking sets the end knots to 0 and writes the operation. Unlocking only enables the controls:
// the earlier end values are not brought back, and the caller updates the operation.
void CWaveDlg::enableEnds(bool enable) {
    for (int profile = 0; profile < 2; ++profile) {
        for (int knot : {0, KNOTS - 1}) {
            const int id = (profile == 0 ? ID_FIRST_EDIT : ID_SECOND_EDIT) + 2 * knot;
            if (QWidget* w = control(id)) w->setEnabled(enable);
            if (QWidget* w = control(id + 1)) w->setEnabled(enable);
            if (!enable) {
                setKnot(profile, knot, 0);
                writeEdit(profile, knot);
            }
        }
    }
    if (!enable) UpdateParams();
}

void CWaveDlg::OnEdit(int profile, int knot) {
    auto& edit = edits_[profile][knot];
    if (!attached_ || !edit || !edit->hasWindow()) return;
    // Only the knot is clamped: typing 200 puts it at 114 while the text still reads 200, which
    // CheckFields later rejects.
    const int value = clampInt(edit->GetValue(), -L, L);
    if (guard_ == 0) return;
    if (value == values_[profile][knot]) return;
    setKnot(profile, knot, value);
    UpdateParams();
    repaintSquare();
}

void CWaveDlg::OnRotate(int profile, int step) {
    const int n = end_ - first_;
    if (n <= 0) return;
    // The turned values are gathered first, since writing in place would overwrite values still to
    // be read.
    int turned[KNOTS];
    for (int k = 0; k < n; ++k) {
        // Left (step -1): each takes its right neighbour's value.
        const int from = first_ + ((k - step) % n + n) % n;
        turned[k] = values_[profile][from];
    }
    guard_ = 0;
    for (int k = 0; k < n; ++k) {
        setKnot(profile, first_ + k, turned[k]);
        writeEdit(profile, first_ + k);
    }
    guard_ = 1;
    UpdateParams();
    repaintSquare();
}

void CWaveDlg::OnReset(int profile) {
    guard_ = 0;
    for (int i = 0; i < KNOTS; ++i) {
        setKnot(profile, i, 0);
        writeEdit(profile, i);
    }
    guard_ = 1;
    // The base line returns to the middle, where a shifting drag may have moved it from.
    base_[profile] = L;
    UpdateParams();
    repaintSquare();
}

void CWaveDlg::showSmooth() {
    setButtonBitmap(controlAs<QAbstractButton>(ID_SMOOTH), smooth_ ? BITMAP_SMOOTH : BITMAP_STRAIGHT,
                    smooth_ ? QStringLiteral("Smooth") : QStringLiteral("Straight"));
}

void CWaveDlg::OnSmooth() {
    smooth_ = smooth_ ? 0 : 1;
    showSmooth();
    records_[0].mode = records_[1].mode = smooth_;
    UpdateParams();
    repaintSquare();
}

void CWaveDlg::OnSymmetric() {
    symmetric_ = symmetric_ ? 0 : 1;
    UpdateParams();
    repaintSquare();
}

void CWaveDlg::OnSeamless() {
    seamless_ = seamless_ ? 0 : 1;
    first_ = seamless_ ? 1 : 0;
    end_ = seamless_ ? KNOTS - 1 : KNOTS;
    enableEnds(seamless_ == 0);
    UpdateParams();
    repaintSquare();
}

void CWaveDlg::OnMode() {
    auto* combo = controlAs<QComboBox>(ID_MODE);
    if (!combo || combo->currentIndex() == mode_) return;
    // The combo's index is itself the stored mode, so the order of its entries must not change.
    mode_ = combo->currentIndex();
    UpdateParams();
    repaintSquare();
}

// Sends the complete state each time, built from the members, so they must be up to date before
// the call. The engine's status is checked before the change is noted.
void CWaveDlg::UpdateParams() {
    if (!wave_) return;
    WAVE_SETTINGS settings;
    settings.first = records_[0];
    settings.second = records_[1];
    settings.symmetric = symmetric_;
    settings.seamless = seamless_;
    settings.mode = mode_;
    settings.first_range = base_[0];
    settings.second_range = base_[1];
    wave_->setParameters(settings);
    endCommandIfEngineFailed();
    NoteChange(true);
}

bool CWaveDlg::CheckFields() {
    validation_failed_ = 0;
    for (auto& profile : edits_) {
        for (auto& edit : profile) {
            // Disabled edits are passed over, which leaves out the locked ends of seamless
            // profiles.
            if (!edit || !edit->hasWindow() || !edit->isEnabled()) continue;
            int value = 0;
            // CheckRange returns true when the value fails; the first failure ends the check.
            if (edit->CheckRange(-L, L, &value, true, nullptr)) {
                validation_failed_ = 1;
                return false;
            }
        }
    }
    return true;
}

void CWaveDlg::mousePressEvent(QMouseEvent* event) {
    dragging_ = 0;
    if (event->button() != Qt::LeftButton) return CEffectDlg::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // Where knots overlap, the lower knot number wins, then the first profile: with all values 0
    // both knots 3 lie at the centre and the first profile's is taken.
    for (int i = first_; i < end_; ++i) {
        for (int profile = 0; profile < 2; ++profile) {
            if (!hits_[profile][i].contains(at)) continue;
            dragged_profile_ = profile;
            dragging_ = 1;
            dragged_knot_ = i;
            // No distance is negative, so the first scaling move is never skipped as a repeat.
            last_distance_ = -1;
            grabMouse();
            const bool ctrl = event->modifiers() & Qt::ControlModifier;
            if (profile == 1 || ctrl) {
                const int base = base_[profile];
                // Both forms equal the base line minus the knot's pixel position. With the base at
                // 114, a dragged knot at 50 and another at 25 in the first profile give 50 and 25,
                // a ratio of 0.5. The ratios stay fixed during the drag, so rounding does not
                // build up from move to move; a dragged knot on the base line gives 0 throughout.
                const int denominator =
                    profile == 0 ? base + values_[0][i] - L : base - values_[1][i] - L;
                for (int j = first_; j < end_; ++j) {
                    const int numerator = profile == 0 ? base + values_[0][j] - L : base - values_[1][j] - L;
                    ratios_[profile][j] = denominator != 0 ? static_cast<float>(numerator) / denominator : 0.0f;
                }
            }
            return;
        }
    }
    CEffectDlg::mousePressEvent(event);
}

void CWaveDlg::dragTo(QPoint point, Qt::KeyboardModifiers keys) {
    const int profile = dragged_profile_, k = dragged_knot_;
    // The pointer is brought into the square's coordinates and pinned to 0..228, which keeps the
    // value t within -114..114.
    const int p = clampInt(profile == 0 ? point.y() - square_rect_.top() : point.x() - square_rect_.left(), 0, S);
    const int t = profile == 0 ? L - p : p - L;
    if (t != values_[profile][k]) {
        const int base = base_[profile];
        if (keys & Qt::ControlModifier) {
            const int on_base = profile == 0 ? base + values_[0][k] - L : base - values_[1][k] - L;
            const int d = std::abs(p - base);
            if (on_base != 0 && d != last_distance_) {
                last_distance_ = d;
                // Below the base line (first) or right of it (second).
                const bool beyond = p > base;
                // The base line expressed as a value; the sign then points from it to the
                // pointer's side, so crossing the line mirrors the profile.
                const double a = profile == 0 ? L - base : base - L;
                const double sign = profile == 0 ? (beyond ? -1.0 : 1.0) : (beyond ? 1.0 : -1.0);
                // u shrinks the whole profile so that its farthest knot just fits. With the base
                // at 0, ratios 1 and 2 and a distance of 76, the second knot would reach 152, so u
                // becomes 114 / 152 = 0.75 and the knots land on 57 and 114.
                double u = 1.0;
                for (int j = first_; j < end_; ++j) {
                    const double w = d * static_cast<double>(ratios_[profile][j]);
                    const double v = a + sign * u * w;
                    // A knot on the base line sets no limit, and skipping it avoids dividing by
                    // zero below.
                    if (w == 0) continue;
                    if (v < -L) u = (-L - a) / (sign * w);
                    if (v > L) u = (L - a) / (sign * w);
                }
                guard_ = 0;
                for (int j = first_; j < end_; ++j) {
                    const double w = d * static_cast<double>(ratios_[profile][j]);
                    setKnot(profile, j, clampInt(static_cast<int>(a + sign * u * w), -L, L));
                    writeEdit(profile, j);
                }
                guard_ = 1;
                repaintSquare();
            }
        } else if (keys & Qt::ShiftModifier) {
            int delta = t - values_[profile][k];
            // Each knot may cut the shift further, so all move by the same amount and the shape is
            // kept: a shift of 30 with one knot at 100 becomes 14.
            for (int j = first_; j < end_; ++j) {
                if (delta > 0) delta = std::min(delta, L - values_[profile][j]);
                if (delta < 0) delta = std::max(delta, -L - values_[profile][j]);
            }
            if (delta != 0) {
                guard_ = 0;
                for (int j = first_; j < end_; ++j) {
                    setKnot(profile, j, values_[profile][j] + delta);
                    writeEdit(profile, j);
                }
                guard_ = 1;
                // The base line is a pixel position, so in the first profile it moves against the
                // value: a shift of 14 takes it from row 114 to 100.
                base_[profile] += profile == 0 ? -delta : delta;
                repaintSquare();
            }
        } else {
            setKnot(profile, k, t);
            guard_ = 0;
            writeEdit(profile, k);
            guard_ = 1;
            repaintSquare();
        }
    }
    // The dragged knot's edit gets the focus with its text selected, so a number typed next
    // replaces it.
    if (auto& edit = edits_[profile][k]; edit && edit->hasWindow()) {
        edit->selectAll();
        edit->setFocus();
    }
}

void CWaveDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        dragTo(at, event->modifiers());
        return;
    }
    bool over = false;
    // Only editable knots count, as locked ones still have hit rectangles.
    for (int i = first_; i < end_ && !over; ++i)
        over = hits_[0][i].contains(at) || hits_[1][i].contains(at);
    setCursor(over ? platform::ui::loadCursor(CURSOR_HAND) : QCursor(Qt::ArrowCursor));
    CEffectDlg::mouseMoveEvent(event);
}

void CWaveDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return CEffectDlg::mouseReleaseEvent(event);
    dragging_ = 0;
    releaseMouse();
    // The drag changed only the dialog's own state, so the operation receives the result here,
    // once per drag.
    platform::ui::runAbsorbingUserException([this] { UpdateParams(); });
}

}  // namespace app::effect_dialogs
