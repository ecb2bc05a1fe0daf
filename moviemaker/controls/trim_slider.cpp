/*
 * Draws and runs a trim slider, a thumb and two markers over a track picture, and a separate
 * picture that blinks on a timer. The slider stores pixel positions along the track rather than
 * values: PositionOf turns a value into a position and ValueAt turns a position into a value. A
 * left press starts a drag, Follow moves the positions, and ShowBuddy and Tell pass the result to
 * a label and to the parent. Values set by code are applied at once or kept in pending_ until a
 * posted TRIM_SLIDER_APPLY arrives.
 */
#include "moviemaker/controls/trim_slider.h"

#include <QBitmap>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

constexpr int IN_MARKER = 4031;
constexpr int THUMB = 4032;
constexpr int TRACK = 4033;
constexpr int OUT_MARKER = 4034;
constexpr int DRAG_STATES = 4035;
constexpr int TRACK_WIDTH = 190;
constexpr int TRACK_HEIGHT = 24;
// Fills the marker background and is also the colour masked out in Create, so both uses must stay
// equal or the markers show a solid box.
const QColor MARKER_CLEAR(98, 96, 157);

QPixmap trackPicture() {
    QPixmap pixmap(TRACK_WIDTH, TRACK_HEIGHT);
    pixmap.fill(QColor(58, 62, 92));
    QPainter painter(&pixmap);
    painter.setPen(QColor(24, 26, 40));
    painter.setBrush(QColor(16, 18, 30));
    painter.drawRect(CTrimSlider::TRACK_INSET, 10, TRACK_WIDTH - 2 * CTrimSlider::TRACK_INSET, 4);
    return pixmap;
}

// The body covers rows 2 to 21 across the full width; the blue rows above and below become
// transparent through the mask in Create.
QPixmap thumbPicture() {
    QPixmap pixmap(11, TRACK_HEIGHT);
    pixmap.fill(QColor(0, 0, 255));
    QPainter painter(&pixmap);
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(QColor(230, 230, 240));
    painter.drawRect(0, 2, 10, 19);
    return pixmap;
}

// The tall side of the shape, 16 pixels against 6, faces the marked position: right for the in
// marker, left for the out marker.
QPixmap markerPicture(bool in) {
    QPixmap pixmap(CTrimSlider::MARKER_OFFSET, TRACK_HEIGHT);
    pixmap.fill(MARKER_CLEAR);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(in ? QColor(90, 220, 120) : QColor(240, 90, 80));
    const QPoint tip = in ? QPoint(6, 12) : QPoint(0, 12);
    const QPoint back = in ? QPoint(0, 12) : QPoint(6, 12);
    painter.drawPolygon(QPolygon({tip + QPoint(0, -8), tip + QPoint(0, 8), back + QPoint(0, 3), back + QPoint(0, -3)}));
    return pixmap;
}

QPixmap dragStates() {
    QPixmap pixmap(22, TRACK_HEIGHT);
    pixmap.fill(QColor(0, 0, 255));
    return pixmap;
}

// Makes each pixel of the clear colour transparent; a null picture is returned unchanged, so the
// caller can still test for it.
QPixmap masked(QPixmap picture, const QColor& clear) {
    if (!picture.isNull()) picture.setMask(picture.createMaskFromColor(clear));
    return picture;
}

}  // namespace

void RegisterTrimSliderBitmaps() {
    using platform::ui::registerBitmap;
    registerBitmap(IN_MARKER, [] { return markerPicture(true); });
    registerBitmap(THUMB, thumbPicture);
    registerBitmap(TRACK, trackPicture);
    registerBitmap(OUT_MARKER, [] { return markerPicture(false); });
    registerBitmap(DRAG_STATES, dragStates);
}

// --- CTrimSlider ---

CTrimSlider::CTrimSlider(QWidget* parent) : QWidget(parent) {
    auto* table = new platform::ui::MessageTable(this);
    // Reads pending_ on arrival, so after several quick calls the thumb ends at the latest value,
    // placed by the range in force at that moment.
    table->add(TRIM_SLIDER_APPLY, [this](std::intptr_t, std::intptr_t) {
        thumb_ = PositionOf(pending_);
        update();
        return 0;
    });
}

bool CTrimSlider::Create(int id, QWidget* parent, double maximum, double minimum, double value,
                         bool markers_draggable) {
    {
        ZephyraResources scope;
        thumb_picture_ = masked(platform::ui::loadBitmap(THUMB), QColor(0, 0, 255));
        in_picture_ = masked(platform::ui::loadBitmap(IN_MARKER), MARKER_CLEAR);
        out_picture_ = masked(platform::ui::loadBitmap(OUT_MARKER), MARKER_CLEAR);
        track_ = platform::ui::loadBitmap(TRACK);
        drag_states_ = platform::ui::loadBitmap(DRAG_STATES);
    }
    // Checked before ReplaceControl, so a missing picture fails without touching the parent's
    // control.
    if (thumb_picture_.isNull() || in_picture_.isNull() || out_picture_.isNull() || track_.isNull()) return false;
    if (!ReplaceControl(parent, id, this)) return false;
    id_ = id;
    // Moves left by half the thumb, 5 pixels for a width of 11.
    setGeometry(x() - thumb_picture_.width() / 2, y(), track_.width(), track_.height());
    markers_draggable_ = markers_draggable;
    minimum_ = std::max(0.0, minimum);
    maximum_ = maximum;
    // The upper bound is raised to at least minimum_ because std::clamp needs ordered bounds. The
    // range must already be stored, since PositionOf reads maximum_.
    thumb_ = PositionOf(std::clamp(value, minimum_, std::max(minimum_, maximum_)));
    in_ = PositionOf(minimum_);
    out_ = PositionOf(maximum_);
    update();
    return true;
}

// With a track length of 180 and a maximum of 60, the value 15 lands on 45. Results outside the
// track are clamped to its ends; a maximum that is not positive, or a result that is not finite,
// gives 0.
int CTrimSlider::PositionOf(double value) const {
    if (!(maximum_ > 0)) return 0;
    const double position = TrackLength() * value / maximum_;
    if (!std::isfinite(position)) return 0;
    return std::clamp(static_cast<int>(std::lround(position)), 0, TrackLength());
}

// Which is 1 for the in marker, 2 for the out marker and anything else for the thumb. In a range
// of 0 to 60, position 45 of 180 gives 15.
double CTrimSlider::ValueAt(int which) const {
    const int position = which == 1 ? in_ : which == 2 ? out_ : thumb_;
    return minimum_ + (maximum_ - minimum_) * position / TrackLength();
}

void CTrimSlider::SetThumb(double value, bool now) {
    if (now) {
        thumb_ = PositionOf(value);
        update();
        return;
    }
    pending_ = value;
    platform::ui::postMessage(this, TRIM_SLIDER_APPLY);
}

void CTrimSlider::SetThumbWhole(int value, bool now) {
    SetThumb(std::clamp(static_cast<double>(value), minimum_, std::max(minimum_, maximum_)), now);
}

void CTrimSlider::SetIn(double value) {
    in_ = PositionOf(value);
    update();
}

void CTrimSlider::SetOut(double value) {
    out_ = PositionOf(value);
    update();
}

void CTrimSlider::SetRange(double maximum, double minimum, double value, bool reset_markers) {
    minimum_ = std::max(0.0, minimum);
    maximum_ = maximum;
    if (reset_markers) {
        in_ = PositionOf(minimum_);
        out_ = PositionOf(maximum_);
        thumb_ = PositionOf(value);
        update();
    } else {
        // The markers keep their pixels here, so their values scale with the range: one at half of
        // 0 to 10 reads 5, and 10 once the range is 0 to 20.
        pending_ = value;
        platform::ui::postMessage(this, TRIM_SLIDER_APPLY);
    }
}

void CTrimSlider::Enable(bool enabled) {
    enabled_ = enabled;
    setEnabled(enabled);
    update();
}

void CTrimSlider::SetBuddy(int label_id, double value) {
    buddy_ = label_id;
    ShowBuddy(value);
}

void CTrimSlider::ShowBuddy(double value) {
    // The label is left alone until a drag is under way or one has been finished; moved_ stays set
    // afterwards, so later SetBuddy calls do write.
    if (buddy_ == 0 || !(drag_thumb_ || moved_) || !parentWidget()) return;
    QWidget* label = platform::ui::findControl(parentWidget(), buddy_);
    if (!label) return;
    // A value of 0 stands for the thumb's current value, which is what the mouse handlers pass.
    const QString text = QString::asprintf("%.2f", value == 0 ? ValueAt(0) : value);
    if (auto* plain = qobject_cast<QLabel*>(label))
        plain->setText(text);
    else if (auto* drawn = dynamic_cast<CLabelStatic*>(label))
        drawn->setText(text);
    else
        label->setProperty("text", text);
    label->setFocus();
}

QRect CTrimSlider::ThumbRect() const {
    // Centres the thumb on its position.
    const int x = TRACK_INSET + thumb_ - thumb_picture_.width() / 2;
    return {x, 0, thumb_picture_.width(), height()};
}

QRect CTrimSlider::InRect() const {
    // The in marker lies to the left of its position and the out marker to the right, so both stay
    // visible when the positions are equal.
    return {TRACK_INSET + in_ - MARKER_OFFSET, 0, in_picture_.width(), height()};
}

QRect CTrimSlider::OutRect() const {
    return {TRACK_INSET + out_ + MARKER_OFFSET - out_picture_.width(), 0, out_picture_.width(), height()};
}

// Sends 0 while dragging and 1 on release, with the slider's id as the second parameter.
void CTrimSlider::Tell(int w_param) {
    if (parentWidget()) platform::ui::postMessage(parentWidget(), TRIM_SLIDER_MOVED, w_param, id_);
}

void CTrimSlider::Follow(int x) {
    const int length = TrackLength();
    // Subtracting the grab offset keeps the thumb from jumping when it is gripped off centre:
    // gripped 3 pixels right of its centre, it stays 3 pixels behind the pointer.
    thumb_ = std::clamp(x - TRACK_INSET - grab_offset_, 0, length);
    const int at = std::clamp(x - TRACK_INSET, 0, length);
    // Markers stop at each other instead of crossing: with out_ at 80 and the pointer at 95, in_
    // becomes 80.
    if (drag_in_) in_ = std::min(at, out_);
    if (drag_out_) out_ = std::max(at, in_);
    update();
}

void CTrimSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !enabled_) return;
    const QPoint at = event->position().toPoint();
    grab_offset_ = ThumbRect().contains(at) ? at.x() - TRACK_INSET - thumb_ : 0;
    drag_in_ = markers_draggable_ && InRect().contains(at);
    // The in marker wins where both are hit, so one drag moves at most one marker.
    drag_out_ = markers_draggable_ && !drag_in_ && OutRect().contains(at);
    // Set for every accepted press, so the thumb follows the pointer even when a marker is
    // dragged; the move and release handlers depend on it.
    drag_thumb_ = true;
    Follow(at.x());
}

void CTrimSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_thumb_) return;
    Follow(event->position().toPoint().x());
    ShowBuddy(0);
    Tell(0);
}

void CTrimSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_thumb_) return;
    Follow(event->position().toPoint().x());
    drag_thumb_ = drag_in_ = drag_out_ = false;
    // Must come before ShowBuddy, which would otherwise skip the final value now that drag_thumb_
    // is cleared.
    moved_ = true;
    ShowBuddy(0);
    Tell(1);
}

void CTrimSlider::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.drawPixmap(0, 0, track_);
    painter.drawPixmap(InRect().topLeft(), in_picture_);
    painter.drawPixmap(OutRect().topLeft(), out_picture_);
    // Drawn last so that the thumb covers the markers.
    painter.drawPixmap(ThumbRect().topLeft(), thumb_picture_);
}

// --- CBlinkBitmap ---

CBlinkBitmap::CBlinkBitmap(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(TIMER_MS);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

bool CBlinkBitmap::Create(int id, QWidget* parent, const QPixmap& normal, const QPixmap& lit) {
    if (!ReplaceControl(parent, id, this)) return false;
    normal_ = normal;
    lit_picture_ = lit;
    if (!normal_.isNull()) resize(normal_.size());
    return true;
}

void CBlinkBitmap::Blink(int times) {
    show();
    lit_ = true;
    // The picture is already lit, so n blinks need 2n - 1 toggles: 3 blinks take 5 and end unlit.
    // A negative count blinks until Stop, and 0 shows the normal picture without starting the
    // timer.
    toggles_left_ = times < 0 ? -1 : std::max(0, 2 * times - 1);
    if (toggles_left_ == 0) {
        lit_ = false;
        timer_.stop();
    } else {
        timer_.start();
    }
    update();
}

// Also hides the widget, whereas a blink that runs out leaves the normal picture showing.
void CBlinkBitmap::Stop() {
    timer_.stop();
    lit_ = false;
    toggles_left_ = 0;
    hide();
}

void CBlinkBitmap::OnTimer() {
    if (toggles_left_ == 0) {
        timer_.stop();
        return;
    }
    lit_ = !lit_;
    // The endless count of -1 is never decremented, so only a finite run reaches 0 and stops the
    // timer.
    if (toggles_left_ > 0 && --toggles_left_ == 0) {
        lit_ = false;
        timer_.stop();
    }
    update();
}

void CBlinkBitmap::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.drawPixmap(0, 0, lit_ ? lit_picture_ : normal_);
}
