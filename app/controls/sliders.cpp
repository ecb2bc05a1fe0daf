/*
 * Implements slider controls that take the place of an existing child widget: single-value
 * sliders, a colour ramp, two-thumb range sliders, and a key filter through which an edit drives a
 * level slider. Create has to run first, since it measures and deletes the placeholder, lays out
 * track and thumb in window coordinates and stores the limits. Thumb positions are held in track
 * pixels and converted to values on demand, so precision depends on the track length. A drag
 * updates the pixel position, repaints, writes the value to a buddy edit found by control id, and
 * tells the parent or the ramp's owner.
 */
#include "app/controls/sliders.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "engine/pixels/color/color_convert.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

constexpr platform::ui::StringEntry SLIDER_STRINGS[] = {
    {CHorzRangeSlider::STR_RANGE_BOUNDS, "The number must be between \"%1\" and \"%2\".\n"},
    {CHorzRangeSlider::STR_RANGE_REPLACEMENT, "The closest value of \"%1\" will be used instead."},
};

QColor buttonFace(const QWidget* widget) { return widget->palette().color(QPalette::Button); }
// The low byte is red: 0xB899E1 gives red 0xE1, green 0x99 and blue 0xB8.
QColor colorOf(unsigned bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A raised edge around r (light top and left, dark bottom and right).
void drawRaisedEdge(QPainter& painter, const QRect& r) {
    // Below two pixels the light and dark lines would fall on the same pixels, so nothing is
    // drawn.
    if (r.width() < 2 || r.height() < 2) return;
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}
void drawSunkenEdge(QPainter& painter, const QRect& r) {
    if (r.width() < 2 || r.height() < 2) return;
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// The tip is at column 6, the same 6 that CValueSlider::thumbRect and the ramp's paintEvent
// subtract, so it points at the position pixel. The fill is just off white because thumbBitmap
// makes pure white transparent.
void drawUpTriangle(QPainter& painter, int, int) {
    painter.setPen(Qt::black);
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    painter.drawPolygon(QPolygon({QPoint(6, 0), QPoint(0, 6), QPoint(12, 6)}));
}
// The tip is at row 6 here, matching the 6 that thumbRect subtracts along a vertical track.
void drawLeftTriangle(QPainter& painter, int, int) {
    painter.setPen(Qt::black);
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    painter.drawPolygon(QPolygon({QPoint(0, 6), QPoint(6, 0), QPoint(6, 12)}));
}
void drawRangeBox(QPainter& painter, int w, int h) {
    painter.fillRect(0, 0, w, h, colorOf(0xB899E1));
    drawRaisedEdge(painter, QRect(0, 0, w, h));
}
// The tip is at column 5, matching the 5 subtracted in CLevelSlider::paintEvent. Move one and the
// other has to follow.
void drawLevelTriangle(QPainter& painter, int, int) {
    painter.setPen(Qt::black);
    painter.setBrush(colorOf(0xDCCEC2));
    painter.drawPolygon(QPolygon({QPoint(5, 0), QPoint(0, 11), QPoint(10, 11)}));
}

// a * b / c truncating, in 64 bits (c not 0).
int scaled(long long a, long long b, long long c) { return static_cast<int>(a * b / c); }

// The nearer bound; the upper one when both are as far.
int nearerBound(int low, int high, int value) {
    // Widened before subtracting, so bounds and values at opposite ends of the int range can't
    // overflow.
    const long long toLow = std::llabs(static_cast<long long>(value) - low);
    const long long toHigh = std::llabs(static_cast<long long>(value) - high);
    return toLow < toHigh ? low : high;
}

QString fillPlaceholders(int id, const QStringList& values) {
    QString text = platform::ui::loadString(id);
    // The pattern "%%1" with arg(2) becomes "%2". Counting down replaces "%10" before "%1" could
    // match its first two characters.
    for (int i = values.size(); i >= 1; --i) text.replace(QStringLiteral("%%1").arg(i), values[i - 1]);
    return text;
}

}  // namespace

// ----- CSliderWindow

bool CSliderWindow::takePlaceholder(QWidget* parent, int id, QRect* place, bool* visible, bool* enabled) {
    // The three results are written only on success; a false return leaves the caller's defaults
    // as they were.
    QWidget* item = parent ? platform::ui::findControl(parent, id) : nullptr;
    // The parent itself can carry the id searched for, and it must not be deleted as its own
    // placeholder.
    if (!item || item == parent) return false;
    *place = QRect(item->mapTo(parent, QPoint(0, 0)), item->size());
    *visible = !item->isHidden();
    *enabled = item->isEnabled();
    // Deleted once its geometry and state are copied, which frees the id for the slider. From here
    // on the placeholder is gone, even if the calling Create later returns false.
    delete item;
    return true;
}

// Create calls setParent before this. Qt hides a widget when it gets a new parent, so the
// placeholder's visibility is applied here, after the geometry is set.
void CSliderWindow::placeWindow(const QRect& window, int id, bool visible, bool enabled) {
    id_ = id;
    platform::ui::setControlId(this, id);
    setGeometry(window);
    setEnabled(enabled);
    setFocusPolicy(Qt::NoFocus);
    setVisible(visible);
}

// A bitmapId of 0 draws the thumb with the callback on a white w by h image; any other id loads a
// bitmap and ignores the size and the callback.
QPixmap CSliderWindow::thumbBitmap(int bitmapId, int w, int h, void (*draw)(QPainter&, int, int)) {
    QPixmap pixmap;
    if (bitmapId != 0) {
        pixmap = platform::ui::loadBitmap(bitmapId);
        // A null pixmap is the failure signal: the Create methods test for it and return false.
        if (pixmap.isNull()) return pixmap;
    } else {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter, w, h);
        painter.end();
        pixmap = QPixmap::fromImage(image);
    }
    // White is the thumb's mask colour.
    pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    return pixmap;
}

// Returns false, changing nothing, for id 0, for a slider without a parent, or when the control
// found is not a QLineEdit. With focus set, the edit also takes the keyboard focus and its text is
// selected, so typing replaces the number.
bool CSliderWindow::writeBuddy(int id, long value, bool focus) {
    if (id == 0 || !parentWidget()) return false;
    auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(parentWidget(), id));
    if (!edit) return false;
    edit->setText(QString::asprintf("%ld", value));
    if (focus) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
    return true;
}

// ----- CValueSlider

bool CValueSlider::Create(unsigned id, QWidget* parent, int max, int min, int pos, unsigned bitmapId, bool bar,
                          bool horizontal, const QRect* place) {
    // The window is made 7 pixels longer at both ends of the track than the placeholder, leaving
    // room for a thumb that hangs over at the first and last positions. track_ and strip_ are
    // relative to that window, hence the offset of 7.
    QRect p;
    bool visible = true, enabled = true;
    if (!takePlaceholder(parent, static_cast<int>(id), &p, &visible, &enabled)) return false;
    if (place) p = *place;
    setParent(parent);
    bar_ = bar;
    horizontal_ = horizontal;
    const int w = p.width(), h = p.height();
    QRect window;
    if (horizontal) {
        window = QRect(p.x() - 7, p.y(), w + 14, h + 7);
        // An odd width loses one pixel, so 101 gives a track of 100. Positions run from 0 to
        // length_ inclusive.
        track_ = QRect(7, 0, w - (w & 1), h);
        length_ = track_.width();
        thumb_w_ = 14;
        thumb_h_ = 7;
        // With a bar the thumb strip starts just below the track; without one it moves up to row
        // 1.
        strip_ = QRect(0, bar ? track_.top() + track_.height() : 1, w + 13, 6);
    } else {
        window = QRect(p.x(), p.y() - 7, w + 7, h + 14);
        track_ = QRect(0, 7, w, h - (h & 1));
        length_ = track_.height();
        thumb_w_ = 7;
        thumb_h_ = 14;
        strip_ = QRect(bar ? track_.left() + track_.width() : 1, 0, 6, h + 13);
    }
    placeWindow(window, static_cast<int>(id), visible, enabled);
    thumb_ = thumbBitmap(static_cast<int>(bitmapId), thumb_w_, thumb_h_, horizontal ? drawUpTriangle : drawLeftTriangle);
    if (thumb_.isNull()) return false;
    max_ = max;
    min_ = min;
    m_nFillColor = 0;
    enabled_ = true;
    // -1 is no real position, so the SetPos below stores its result and repaints even when the
    // result is 0.
    pos_ = -1;
    SetPos(pos);
    return true;
}

int CValueSlider::valueAt(int position) const {
    // An empty range or track would leave no meaningful scale and a zero divisor, so the value is
    // fixed at min_.
    if (max_ == min_ || length_ <= 0) return min_;
    const long long span = static_cast<long long>(max_) - min_;
    return horizontal_ ? static_cast<int>(min_ + span * position / length_)
                       : static_cast<int>(max_ - span * position / length_);
}

int CValueSlider::GetPos() const { return valueAt(pos_); }

// Returns the previous pixel position, not the previous value. It writes no buddy and sends no
// message.
int CValueSlider::SetPos(int value) {
    // A vertical slider mirrors the value, as its pixels count from the top. For 0..100 on 200
    // pixels, 75 becomes 25 and lands on position 50, which valueAt reads back as 75.
    long long v = horizontal_ ? value : static_cast<long long>(min_) + max_ - value;
    // The bounds are sorted for the clamp, so a range with min_ above max_ works too: v - min_ and
    // the span are then both negative and the position stays positive.
    v = std::clamp<long long>(v, std::min(min_, max_), std::max(min_, max_));
    const int position =
        max_ == min_ || length_ <= 0 ? 0 : scaled(v - min_, length_, static_cast<long long>(max_) - min_);
    const int old = pos_;
    if (position == old) return old;
    pos_ = position;
    update();
    return old;
}

// The maximum comes first here, while CColorRampSlider::SetRange takes the minimum first. The
// value is placed again on the new scale.
int CValueSlider::SetRange(int max, int min, int value) {
    max_ = max;
    min_ = min;
    return SetPos(value);
}

void CValueSlider::GetRange(int* max, int* min) const {
    if (max) *max = max_;
    if (min) *min = min_;
}

// enabled_ is kept beside Qt's own flag because painting reads it: a disabled slider shows a plain
// track and no thumb.
void CValueSlider::EnableSlider(bool enable) {
    enabled_ = enable;
    update();
    setEnabled(enable);
}

// Outside a drag this only stores the id, since writePendingBuddy returns early unless a drag or a
// final write is under way.
void CValueSlider::SetBuddyEdit(unsigned editId, int value) {
    buddy_ = static_cast<int>(editId);
    writePendingBuddy(value);
}

// Writes during a drag, or once more after it while pending_ is set. A value of 0 stands for the
// current position, so an explicit 0 can't be forced this way.
void CValueSlider::writePendingBuddy(int value) {
    if (!dragging_ && !pending_) return;
    pending_ = false;
    writeBuddy(buddy_, value != 0 ? value : GetPos(), true);
}

QRect CValueSlider::thumbRect() const {
    if (horizontal_) return QRect(track_.left() + pos_ - 6, strip_.top(), thumb_w_, thumb_h_);
    return QRect(strip_.left(), track_.top() + pos_ - 6, thumb_w_, thumb_h_);
}

void CValueSlider::DrawTrack(QPainter& painter, int position) {
    if (!bar_) return;
    const QRect inside = track_;
    if (enabled_) {
        painter.fillRect(inside, Qt::white);
        QRect filled = inside;
        if (horizontal_) {
            // Position equals filled pixels, counted from the left or, on a vertical track, from
            // the top.
            filled.setWidth(position);
        } else {
            filled.setHeight(position);
        }
        painter.fillRect(filled, colorOf(m_nFillColor));
    } else {
        painter.fillRect(inside, buttonFace(this));
    }
    drawRaisedEdge(painter, inside);
}

void CValueSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), buttonFace(this));
    if (bar_) {
        painter.setPen(Qt::black);
        // Qt draws a one-pixel outline one past the rectangle's right and bottom, so widening only
        // the left and top puts the frame just outside the track.
        painter.drawRect(track_.adjusted(-1, -1, 0, 0));
        DrawTrack(painter, pos_);
    }
    if (enabled_) painter.drawPixmap(thumbRect().topLeft(), thumb_);
}

void CValueSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !enabled_) return;
    // Checked before any state changes, so a refused click starts no drag and leaves the thumb
    // where it is.
    if (CVLEdit::ClickRefused(this, {buddy_})) return;
    // Set before writePendingBuddy, whose guard would otherwise skip the write.
    dragging_ = true;
    const int c = coordinate(event->position().toPoint());
    const int start = trackStart(), end = start + length_;
    // A press beyond an end counts as a press on that end, and the difference is kept for the
    // whole drag. With the track starting at 7, a press at 3 gives offset 4 and position 0; moving
    // to 10 then gives 10 + 4 - 7 = 7.
    offset_ = c < start ? start - c : (c > end ? end - c : 0);
    pos_ = std::clamp(c + offset_ - start, 0, length_);
    update();
    writePendingBuddy(0);
}

void CValueSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    pos_ = std::clamp(coordinate(event->position().toPoint()) + offset_ - trackStart(), 0, length_);
    update();
    writePendingBuddy(0);
    controls::notifyParent(this, NOTIFY_DRAG);
}

void CValueSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    pos_ = std::clamp(pos_, 0, length_);
    update();
    dragging_ = false;
    // The drag is already over, so pending_ lets exactly one last write through; writePendingBuddy
    // clears it again.
    pending_ = true;
    writePendingBuddy(0);
    // Posted after the buddy has its final text, so a parent that reads the edit in response finds
    // the new value.
    controls::postCommandToParent(this);
}

// ----- CColorRampSlider

bool CColorRampSlider::Create(int channel, unsigned id, QWidget* parent, CColorRampOwner* owner, int max, int min,
                              int pos, unsigned bitmapId) {
    QRect p;
    bool visible = true, enabled = true;
    if (!takePlaceholder(parent, static_cast<int>(id), &p, &visible, &enabled)) return false;
    setParent(parent);
    owner_ = owner;
    // The channel indexes slots 1 to 3 of the four-byte colour arrays in RenderRamp, so it has to
    // stay in that range.
    channel_ = std::clamp(channel, 1, 3);
    const int w = p.width(), h = p.height();
    track_ = QRect(7, 0, w - (w & 1), h);
    length_ = track_.width();
    strip_ = QRect(0, 1, w + 13, 6);
    placeWindow(QRect(p.x() - 7, p.y(), w + 14, h + 7), static_cast<int>(id), visible, enabled);
    thumb_ = thumbBitmap(static_cast<int>(bitmapId), 14, 7, drawUpTriangle);
    if (thumb_.isNull()) return false;
    // At least one pixel each way: RenderRamp divides by the width, and a QImage of zero size has
    // no pixels to write.
    ramp_ = QImage(std::max(1, track_.width()), std::max(1, track_.height()), QImage::Format_RGB32);
    ramp_.fill(Qt::black);
    max_ = max;
    min_ = min;
    // The value is clamped with sorted bounds before scaling, and the position is clamped again to
    // the track.
    pos_ = max == min || length_ <= 0 ? 0 : std::clamp(scaled(std::clamp(pos, std::min(min, max), std::max(min, max)) - static_cast<long long>(min), length_, static_cast<long long>(max) - min), 0, length_);
    return true;
}

// The thumb keeps its pixel position, so GetValue changes with the limits. Follow with SetValue to
// keep a given value.
void CColorRampSlider::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    update();
}

int CColorRampSlider::GetValue() const {
    if (max_ == min_ || length_ <= 0) return min_;
    return static_cast<int>(min_ + (static_cast<long long>(max_) - min_) * pos_ / length_);
}

// Returns the old pixel position. Neither the owner nor the buddy is told; that happens in moveTo,
// for mouse input.
int CColorRampSlider::SetValue(int value) {
    const int old = pos_;
    if (max_ == min_ || length_ <= 0) return old;
    const long long v = std::clamp<long long>(value, std::min(min_, max_), std::max(min_, max_));
    const int position = scaled(v - min_, length_, static_cast<long long>(max_) - min_);
    if (position < 0 || position > length_ || position == old) return old;
    pos_ = position;
    update();
    return old;
}

// Rebuilt at each paint from the owner's current colour, so repainting is enough to show a colour
// change. Without an owner, or with a model outside 0 to 2, the previous image stays, which is
// black after Create.
void CColorRampSlider::RenderRamp() {
    if (!owner_) return;
    const int w = ramp_.width(), h = ramp_.height();
    const double step = 255.0 / w;
    const int model = owner_->RampColorModel();
    if (model < 0 || model > 2) return;
    float a = 0, b = 0, c = 0;
    owner_->RampColor(&a, &b, &c);
    for (int i = 0; i < w; ++i) {
        std::uint8_t rgb[4] = {0, 0, 0, 0};
        if (model == 0) {
            // Grey counts from i + 1 so that the last column reaches full white. With 102 columns
            // the step is 2.5: grey runs from 2 to 255, while the channel sweeps below run from 0
            // to 252.
            const int grey = std::min(255, static_cast<int>((i + 1) * step));
            rgb[1] = rgb[2] = rgb[3] = static_cast<std::uint8_t>(grey);
        } else if (model == 1) {
            // The factor brings a range of 0..359 to about 0..255, so 180 becomes 127. The other
            // two components are scaled from 0..1.
            std::uint8_t hsv[4] = {0, static_cast<std::uint8_t>(std::clamp(a * 0.7103064f, 0.0f, 255.0f)),
                                   static_cast<std::uint8_t>(std::clamp(b * 255.0f, 0.0f, 255.0f)),
                                   static_cast<std::uint8_t>(std::clamp(c * 255.0f, 0.0f, 255.0f))};
            // Only this slider's channel follows the column; the other two keep the owner's
            // values, so the ramp shows what moving this one thumb would give.
            hsv[channel_] = static_cast<std::uint8_t>(std::min(255.0, i * step));
            hsva8ToRgba8(hsv, rgb);
        } else {
            rgb[1] = static_cast<std::uint8_t>(std::clamp(a * 255.0f, 0.0f, 255.0f));
            rgb[2] = static_cast<std::uint8_t>(std::clamp(b * 255.0f, 0.0f, 255.0f));
            rgb[3] = static_cast<std::uint8_t>(std::clamp(c * 255.0f, 0.0f, 255.0f));
            rgb[channel_] = static_cast<std::uint8_t>(std::min(255.0, i * step));
        }
        const QRgb pixel = qRgb(rgb[1], rgb[2], rgb[3]);
        // The colour depends on the column alone, so it is computed once and copied down the rows.
        // Format_RGB32 stores pixels as QRgb, which makes the cast valid.
        for (int y = 0; y < h; ++y) reinterpret_cast<QRgb*>(ramp_.scanLine(y))[i] = pixel;
    }
}

void CColorRampSlider::paintEvent(QPaintEvent*) {
    RenderRamp();
    QPainter painter(this);
    painter.fillRect(rect(), buttonFace(this));
    painter.drawImage(track_.topLeft(), ramp_);
    drawSunkenEdge(painter, track_);
    painter.drawPixmap(QPoint(track_.left() + pos_ - 6, track_.top() + track_.height()), thumb_);
}

// The buddy is written before the owner is called, so an owner that reads the edit sees the new
// number. The owner is called even when the position did not change.
void CColorRampSlider::moveTo(int x) {
    pos_ = std::clamp(x + offset_ - track_.left(), 0, length_);
    update();
    if (dragging_) writeBuddy(buddy_, GetValue(), true);
    if (owner_) owner_->OnRampChanged(channel_);
}

void CColorRampSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (CVLEdit::ClickRefused(this, {buddy_})) return;
    dragging_ = true;
    const int x = event->position().toPoint().x();
    const int start = track_.left(), end = start + length_;
    offset_ = x < start ? start - x : (x > end ? end - x : 0);
    moveTo(x);
}

void CColorRampSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) moveTo(event->position().toPoint().x());
}

// Ends the drag and nothing more: moveTo has already reported the last position, and no command is
// posted.
void CColorRampSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) dragging_ = false;
}

// ----- CRangeSlider

bool CRangeSlider::build(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId,
                         bool horizontal, bool evenLength) {
    // The window grows by 8 pixels on all sides. Along the track that is one thumb length, as the
    // low thumb lies before its position and the high thumb after it.
    QRect p;
    bool visible = true, enabled = true;
    if (!takePlaceholder(parent, static_cast<int>(id), &p, &visible, &enabled)) return false;
    setParent(parent);
    horizontal_ = horizontal;
    const int w = p.width(), h = p.height();
    if (horizontal) {
        track_ = QRect(8, 8, w - (evenLength ? (w & 1) : 0), h);
        length_ = track_.width();
    } else {
        track_ = QRect(8, 8, w, h - (evenLength ? (h & 1) : 0));
        length_ = track_.height();
    }
    placeWindow(p.adjusted(-8, -8, 8, 8), static_cast<int>(id), visible, enabled);
    thumb_ = thumbBitmap(static_cast<int>(bitmapId), horizontal ? 8 : 16, horizontal ? 16 : 8, drawRangeBox);
    if (thumb_.isNull()) return false;
    max_ = max;
    min_ = min;
    low = std::clamp(low, std::min(min, max), std::max(min, max));
    high = std::clamp(high, std::min(min, max), std::max(min, max));
    // Equal or crossed values are put one unit apart. If low is already the maximum, high goes one
    // past it and positionOf clamps it back to the track's end.
    if (high <= low) high = low + 1;
    low_ = positionOf(low);
    // Two values one unit apart can share a pixel on a short track; the max keeps low_ at or below
    // high_, which the drag code relies on for its clamps.
    high_ = std::max(low_, positionOf(high));
    return true;
}

bool CRangeSlider::Create(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId,
                          bool horizontal) {
    return build(id, parent, max, min, low, high, bitmapId, horizontal, true);
}

// Vertical positions count up from the bottom, so low_ <= high_ holds in both directions. This
// differs from CValueSlider, whose vertical positions start at the top.
int CRangeSlider::along(const QPoint& point) const {
    return horizontal_ ? point.x() - track_.left() : track_.top() + length_ - point.y();
}

int CRangeSlider::valueAt(int position) const {
    if (max_ == min_ || length_ <= 0) return min_;
    const long long span = static_cast<long long>(max_) - min_;
    if (horizontal_) return static_cast<int>(min_ + span * position / length_);
    return static_cast<int>(max_ - span * (length_ - position) / length_);
}

// Vertical sliders measure from the maximum, so truncation goes the other way. For 0..100 on 150
// pixels, 25 gives 37 horizontally, but 150 - 112 = 38 vertically. valueAt mirrors the same split.
int CRangeSlider::positionOf(int value) const {
    if (max_ == min_ || length_ <= 0) return 0;
    const long long span = static_cast<long long>(max_) - min_;
    const long long position = horizontal_ ? (static_cast<long long>(value) - min_) * length_ / span
                                           : length_ - (static_cast<long long>(max_) - value) * length_ / span;
    return static_cast<int>(std::clamp<long long>(position, 0, length_));
}

int CRangeSlider::GetLow() const { return valueAt(low_); }
int CRangeSlider::GetHigh() const { return valueAt(high_); }

// The thumb ends where its position begins, and highThumb starts at its own position, so the two
// sit side by side rather than overlap when low_ equals high_. They also stick out on opposite
// sides of the track, by 3 pixels.
QRect CRangeSlider::lowThumb() const {
    if (horizontal_) return QRect(track_.left() + low_ - 8, track_.top() - 3, 8, 16);
    return QRect(track_.left() - 3, track_.top() + (length_ - low_), 16, 8);
}

QRect CRangeSlider::highThumb() const {
    if (horizontal_) return QRect(track_.left() + high_, track_.top() + track_.height() + 3 - 16, 8, 16);
    return QRect(track_.left() + track_.width() + 3 - 16, track_.top() + (length_ - high_) - 8, 16, 8);
}

// Without writeNow only the ids are stored. With it, both edits are filled at once, and a low or
// high of 0 stands for the slider's current value.
void CRangeSlider::SetBuddyEdits(unsigned lowId, unsigned highId, bool writeNow, int low, int high) {
    low_buddy_ = static_cast<int>(lowId);
    high_buddy_ = static_cast<int>(highId);
    if (!writeNow) return;
    pending_ = false;
    if (low_buddy_) {
        // Raised before the write because QLineEdit emits its change signal inside setText; code
        // that consults the count from there must find it already raised.
        ++writes_;
        writeBuddy(low_buddy_, low != 0 ? low : GetLow(), false);
    }
    if (high_buddy_) {
        ++writes_;
        writeBuddy(high_buddy_, high != 0 ? high : GetHigh(), false);
    }
}

// Both pointers must be valid, and the corrected values are handed back through them. The buddy
// edits are not touched.
void CRangeSlider::SetValues(int* low, int* high) {
    const int lo = std::min(min_, max_), hi = std::max(min_, max_);
    *low = std::clamp(*low, lo, hi);
    *high = std::clamp(*high, lo, hi);
    // High wins when the two cross: 80 and 30 both become 30. SetRange does the opposite and lifts
    // high to low, giving 80 for both.
    if (*low > *high) *low = *high;
    const int l = positionOf(*low), h = positionOf(*high);
    if (l == low_ && h == high_) return;
    low_ = l;
    high_ = h;
    update();
}

void CRangeSlider::SetRange(int max, int min, int low, int high) {
    max_ = max;
    min_ = min;
    const int lo = std::min(min, max), hi = std::max(min, max);
    low_ = positionOf(std::clamp(low, lo, hi));
    high_ = std::max(low_, positionOf(std::clamp(high, lo, hi)));
    update();
}

// Both edits are rewritten though a drag moves one thumb, and neither takes the focus.
void CRangeSlider::writeBuddies() {
    if (!drag_ && !pending_) return;
    pending_ = false;
    if (low_buddy_) {
        ++writes_;
        writeBuddy(low_buddy_, GetLow(), false);
    }
    if (high_buddy_) {
        ++writes_;
        writeBuddy(high_buddy_, GetHigh(), false);
    }
}

void CRangeSlider::DrawTrack(QPainter& painter, int from, int to) {
    QRect part = track_;
    if (horizontal_) {
        // from and to are track positions with to exclusive, while QRect's right and bottom are
        // inclusive, hence the - 1.
        part.setLeft(track_.left() + from);
        part.setRight(track_.left() + to - 1);
    } else {
        part.setTop(track_.top() + (length_ - to));
        part.setBottom(track_.top() + (length_ - from) - 1);
    }
    painter.fillRect(part, QColor(0x80, 0x80, 0x80));
    drawRaisedEdge(painter, part);
}

void CRangeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), buttonFace(this));
    DrawTrack(painter, 0, length_);
    painter.drawPixmap(lowThumb().topLeft(), thumb_);
    painter.drawPixmap(highThumb().topLeft(), thumb_);
}

void CRangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (CVLEdit::ClickRefused(this, {low_buddy_, high_buddy_})) return;
    const int u = along(event->position().toPoint());
    // The span between the thumbs is dead: a press there starts no drag. When the thumbs meet, a
    // press on their shared pixel takes the low one.
    if (u > low_ && u < high_) return;
    if (u <= low_) {
        drag_ = 1;
        // A press on the 8-pixel thumb keeps its grab point. With low_ at 100, a press at 95 gives
        // offset 5 and the thumb stays put.
        if (u >= low_ - 8) {
            offset_ = low_ - u;
        } else {
            // A press outside the thumb centres it on the pointer: pressing at 40 sets low_ to 44,
            // and the thumb covers 36 to 43. The high thumb lies on the other side of its
            // position, so it uses -4.
            offset_ = 4;
            low_ = std::clamp(u + offset_, 0, high_);
        }
    } else {
        drag_ = 2;
        if (u <= high_ + 8) {
            offset_ = high_ - u;
        } else {
            offset_ = -4;
            high_ = std::clamp(u + offset_, low_, length_);
        }
    }
    update();
    writeBuddies();
    dragged();
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_) return;
    const int u = along(event->position().toPoint()) + offset_;
    if (drag_ == 1) {
        // Each thumb is stopped by the other, so a drag can make them meet but not cross.
        low_ = std::clamp(u, 0, high_);
    } else {
        high_ = std::clamp(u, low_, length_);
    }
    update();
    writeBuddies();
    dragged();
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_ || event->button() != Qt::LeftButton) return;
    pending_ = true;
    writeBuddies();
    drag_ = 0;
    update();
    controls::postCommandToParent(this);
}

// ----- CHorzRangeSlider

bool CHorzRangeSlider::Create(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId) {
    // Registered before anything can call rangeMessage, which loads both texts by id.
    platform::ui::addStrings(SLIDER_STRINGS);
    return build(id, parent, max, min, low, high, bitmapId, true, false);
}

void CHorzRangeSlider::SetBuddyEdits(unsigned lowId, unsigned highId) {
    low_buddy_ = static_cast<int>(lowId);
    high_buddy_ = static_cast<int>(highId);
    writeBuddies();
}

// Has no drag guard, so SetBuddyEdits fills both edits at once. The edit of the thumb being
// dragged takes the focus; outside a drag neither does.
void CHorzRangeSlider::writeBuddies() {
    if (low_buddy_) {
        ++writes_;
        writeBuddy(low_buddy_, GetLow(), drag_ == 1);
    }
    if (high_buddy_) {
        ++writes_;
        writeBuddy(high_buddy_, GetHigh(), drag_ == 2);
    }
}

void CHorzRangeSlider::dragged() { controls::notifyParent(this, NOTIFY_DRAG); }

int CHorzRangeSlider::rangeMessage(int low, int high, int value) {
    const int replacement = nearerBound(low, high, value);
    const QString text =
        fillPlaceholders(STR_RANGE_BOUNDS, {QString::asprintf("%ld", static_cast<long>(low)),
                                            QString::asprintf("%ld", static_cast<long>(high))}) +
        fillPlaceholders(STR_RANGE_REPLACEMENT, {QString::asprintf("%ld", static_cast<long>(replacement))});
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::Ok,
                    parentWidget() ? parentWidget()->window() : nullptr);
    // Blocks until the user closes the box, but events still run meanwhile. SetValues stores its
    // positions only afterwards, so repaints behind the box show the old thumbs.
    box.exec();
    return replacement;
}

// Checks a new pair against the current one to find which value is at fault, warns, and corrects
// the caller's value and the edit. Values that pass are not written back to the edits.
void CHorzRangeSlider::SetValues(int* low, int* high) {
    int e = positionOf(*low), f = positionOf(*high);
    if (e == low_ && f == high_) return;
    const auto writeTo = [this](int id, int value) {
        if (!id) return;
        ++writes_;
        writeBuddy(id, value, false);
    };
    // If either thumb moves less than 2 pixels, the change is treated as an edit of one end, and
    // only the order of the two is checked.
    if (std::abs(e - low_) < 2 || std::abs(f - high_) < 2) {
        // Low stayed and high fell below it, so high is pulled up. For 0..100 on 100 pixels at 40
        // and 60, asking for 40 and 30 warns with bounds 40 and 100, and high becomes 40.
        if (e == low_ && f < low_) {
            *high = rangeMessage(*low, max_, *high);
            writeTo(high_buddy_, *high);
            f = e;
        } else if (f < e) {
            *low = rangeMessage(min_, *high, *low);
            writeTo(low_buddy_, *low);
            e = f;
        }
    } else if (f < e) {
        // Both ends moved and crossed, so neither can serve as the reference: the thumbs meet at
        // the middle pixel, without a message.
        writeTo(low_buddy_, max_ / 2);
        writeTo(high_buddy_, max_ / 2);
        e = f = length_ / 2;
    } else {
        // Both ends moved and are in order, so each is checked against the full range. positionOf
        // has already clamped e and f; only the numbers need correcting.
        if (*low < min_ || *low > max_) {
            *low = rangeMessage(min_, max_, *low);
            writeTo(low_buddy_, *low);
        }
        if (*high < min_ || *high > max_) {
            *high = rangeMessage(min_, max_, *high);
            writeTo(high_buddy_, *high);
        }
    }
    low_ = e;
    high_ = f;
    update();
}

void CHorzRangeSlider::DrawTrack(QPainter& painter, int from, int to) {
    painter.setPen(Qt::black);
    const int top = track_.top(), bottom = track_.top() + track_.height() - 1;
    const int x0 = track_.left() + from, x1 = track_.left() + to;
    painter.drawLine(x0, top, x1, top);
    painter.drawLine(x0, bottom, x1, bottom);
    // The end lines are drawn only when the span reaches that end, one pixel outside the track
    // positions.
    if (from <= 0) painter.drawLine(track_.left() - 1, top, track_.left() - 1, bottom);
    if (to >= length_) painter.drawLine(track_.left() + length_, top, track_.left() + length_, bottom);
}

// ----- CLevelSlider

// ----- CDualRangeSlider

bool CDualRangeSlider::Create(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId) {
    if (!build(id, parent, max, min, low, high, bitmapId, true, false)) return false;
    // build keeps the thumbs apart; here they may meet.
    SetValues(&low, &high);
    // Reset last, so the flag starts false whatever the setup above did.
    m_bDragged = false;
    return true;
}

// Stores the ids only; the edits keep their text until a drag writes them.
void CDualRangeSlider::SetBuddyEdits(unsigned lowId, unsigned highId) {
    low_buddy_ = static_cast<int>(lowId);
    high_buddy_ = static_cast<int>(highId);
}

// The guard is repeated here so that m_bDragged is set only by a write that belongs to a drag or
// its release, not by a call that would write nothing.
void CDualRangeSlider::writeBuddies() {
    if (!drag_ && !pending_) return;
    m_bDragged = true;
    CRangeSlider::writeBuddies();
}

// ----- CPointerSlider

namespace {
// With the width of 12 used by Create the tip is at column 6, which fits the 6 subtracted in
// thumbRect.
void drawPointer(QPainter& painter, int w, int h) {
    painter.setPen(Qt::black);
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    painter.drawPolygon(QPolygon({QPoint(w / 2, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}));
}
}  // namespace

bool CPointerSlider::Create(unsigned id, QWidget* parent, int max, int min, int value, unsigned bitmapId) {
    QRect p;
    bool visible = true, enabled = true;
    if (!parent || !takePlaceholder(parent, static_cast<int>(id), &p, &visible, &enabled)) return false;
    setParent(parent);
    bar_ = true;
    horizontal_ = true;
    const int w = p.width(), h = p.height();
    // An even track, as the value slider's: 0..100 over 100 pixels reads back
    // every value it is set to.
    track_ = QRect(6, 0, w - (w & 1), h);
    length_ = track_.width();
    thumb_w_ = 12;
    thumb_h_ = 12;
    strip_ = QRect(0, h, w + 12, 12);
    placeWindow(QRect(p.x() - 6, p.y(), w + 12, h + 12), static_cast<int>(id), visible, enabled);
    thumb_ = thumbBitmap(static_cast<int>(bitmapId), thumb_w_, thumb_h_, drawPointer);
    if (thumb_.isNull()) return false;
    max_ = max;
    min_ = min;
    enabled_ = true;
    pos_ = -1;
    SetPos(value);
    return true;
}

// Unlike CValueSlider::SetBuddyEdit this can write outside a drag, and it leaves the focus where
// it is.
void CPointerSlider::SetBuddyEdit(unsigned editId, bool write) {
    buddy_ = static_cast<int>(editId);
    if (write) writeBuddy(buddy_, GetPos(), false);
}

bool CLevelSlider::Create(unsigned id, QWidget* parent, int max, int min, int pos, unsigned bitmapId) {
    QRect p;
    bool visible = true, enabled = true;
    if (!takePlaceholder(parent, static_cast<int>(id), &p, &visible, &enabled)) return false;
    setParent(parent);
    bar_ = true;
    horizontal_ = true;
    const int w = p.width(), h = p.height();
    track_ = QRect(6, 0, w, h);
    // Two pixels shorter than the track, so positions run from 0 to w - 2; a placeholder narrower
    // than 2 gives 0, which the conversions treat as an empty track.
    length_ = std::max(0, w - 2);
    thumb_w_ = 12;
    thumb_h_ = 12;
    strip_ = QRect(0, h, w + 12, 12);
    placeWindow(QRect(p.x() - 6, p.y(), w + 12, h + 12), static_cast<int>(id), visible, enabled);
    thumb_ = thumbBitmap(static_cast<int>(bitmapId), 12, 12, drawLevelTriangle);
    if (thumb_.isNull()) return false;
    max_ = max;
    min_ = min;
    const long long v = std::clamp(pos, std::min(min, max), std::max(min, max));
    // Stored directly instead of through SetValue, which would post a command to the parent during
    // setup.
    pos_ = max == min || length_ <= 0 ? 0 : scaled(v - min, length_, static_cast<long long>(max) - min);
    return true;
}

// Adding 0.5 makes up for the truncation in SetValue. For 0..100 on 150 pixels, 25 is stored as
// pixel 37, which is 24.67 and reads back as 25; plain truncation would give 24.
int CLevelSlider::GetValue() const {
    if (max_ == min_ || length_ <= 0) return min_;
    return static_cast<int>(min_ + (static_cast<double>(max_) - min_) * pos_ / length_ + 0.5);
}

// Posts a command at each call, even if the thumb stays on the same pixel. It writes no buddy:
// CLevelEdit calls it while the user types, and a write to that same edit would replace the text
// and move the cursor.
void CLevelSlider::SetValue(int value) {
    if (max_ == min_ || length_ <= 0) {
        pos_ = 0;
    } else {
        const long long v = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
        pos_ = scaled(v - min_, length_, static_cast<long long>(max_) - min_);
    }
    update();
    controls::postCommandToParent(this);
}

// Writes at once and takes the focus, with no drag needed. A value of 0 stands for the current
// one.
void CLevelSlider::SetBuddyEdit(unsigned editId, int value) {
    buddy_ = static_cast<int>(editId);
    writeBuddy(buddy_, value != 0 ? value : GetValue(), true);
}

void CLevelSlider::DrawTrack(QPainter& painter, int position) {
    drawSunkenEdge(painter, track_);
    const QRect inside = track_.adjusted(2, 2, -2, -2);
    if (enabled_) {
        painter.fillRect(inside, Qt::white);
        // The inside is 4 pixels narrower than the track but positions go up to w - 2, so the fill
        // is capped. With w at 102, position 100 fills 98 pixels.
        painter.fillRect(QRect(inside.left(), inside.top(), std::min(position, inside.width()), inside.height()),
                         colorOf(m_nFillColor));
    } else {
        painter.fillRect(inside, buttonFace(this));
    }
}

void CLevelSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), buttonFace(this));
    DrawTrack(painter, pos_);
    if (enabled_) painter.drawPixmap(QPoint(track_.left() + pos_ - 5, strip_.top()), thumb_);
}

void CLevelSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !enabled_) return;
    if (CVLEdit::ClickRefused(this, {buddy_})) return;
    dragging_ = true;
    const int x = event->position().toPoint().x();
    const int start = track_.left(), end = start + length_;
    // Holds the press at the nearer end, as in CValueSlider::mousePressEvent, and keeps that
    // offset for the following moves.
    offset_ = x < start ? start - x : (x > end ? end - x : 0);
    pos_ = std::clamp(x + offset_ - start, 0, length_);
    update();
    writeBuddy(buddy_, GetValue(), true);
    // The press notifies as well as the moves, so a single click reaches the parent before the
    // release posts its command.
    controls::notifyParent(this, NOTIFY_DRAG);
}

void CLevelSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    pos_ = std::clamp(event->position().toPoint().x() + offset_ - track_.left(), 0, length_);
    update();
    writeBuddy(buddy_, GetValue(), true);
    controls::notifyParent(this, NOTIFY_DRAG);
}

void CLevelSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    update();
    writeBuddy(buddy_, GetValue(), true);
    controls::postCommandToParent(this);
}

// ----- CLevelEdit

bool CLevelEdit::Attach(unsigned id, QWidget* parent, CLevelSlider* slider) {
    // The edit must already exist as a QLineEdit under the parent. It is used in place, not
    // replaced as the sliders' placeholders are.
    auto* edit = parent ? qobject_cast<QLineEdit*>(platform::ui::findControl(parent, static_cast<int>(id))) : nullptr;
    if (!edit) return false;
    edit_ = edit;
    parent_ = parent;
    slider_ = slider;
    // Attaching again leaves the filter on the earlier edit, but eventFilter compares with edit_
    // and lets that edit's keys through.
    edit->installEventFilter(this);
    return true;
}

// Applies an accepted key to the edit itself, then reads the text back and passes the number on,
// so slider and parent follow each keystroke. Returning true keeps the edit from handling the key
// a second time.
bool CLevelEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    // Tested first because Backspace carries a control character as its text and would otherwise
    // fall into the pass-through branch below.
    if (key->key() == Qt::Key_Backspace) {
        edit_->backspace();
    } else if (typed.isEmpty() || typed.at(0).unicode() < 0x20 || typed.at(0).unicode() == 0x7F ||
               (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Cursor keys, Delete and Ctrl or Alt combinations go to the edit as usual, without
        // updating the slider or the parent.
        return false;
    } else if (typed.at(0).isLetter() || typed.at(0).isPunct() || typed.at(0).isSymbol()) {
        // Signs and decimal points count as punctuation or symbols, so "-", "+" and "." are
        // refused along with letters. Digits and spaces get through.
        return true;  // dropped without a beep
    } else {
        edit_->insert(typed);
    }
    // Read after the edit has changed. An empty text parses as 0, and parsing stops at the first
    // character that is not part of the number, so "12 3" gives 12.
    const long value = std::strtol(edit_->text().toStdString().c_str(), nullptr, 10);
    if (slider_) slider_->SetValue(static_cast<int>(value));
    if (parent_) {
        // The parent gets the number as typed, not as clamped: with a 0..100 slider, 250 moves the
        // thumb to the end while the message carries 250.
        platform::ui::sendMessage(parent_, controls::MSG_EDIT_VALUE, platform::ui::controlId(edit_),
                                  static_cast<std::intptr_t>(value));
    }
    return true;
}
