// The shadow offset picker.
#include "app/lenses/shadow_offset_ctrl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/controls/numeric_edits.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::lenses {

namespace {

const QColor& backgroundColour() {
    static const QColor colour(211, 205, 148);
    return colour;
}

// The light bulb (11 x 16): a yellow glass over a grey screw base, the
// corners in the background colour.
const QImage& bulbPicture() {
    // The picture is painted on the first call and then kept, so the controls share one image and
    // paint() must treat it as read-only.
    static const QImage picture = [] {
        QImage image(11, 16, QImage::Format_ARGB32);
        image.fill(backgroundColour());
        QPainter painter(&image);
        painter.setPen(QColor(128, 96, 0));
        painter.setBrush(QColor(255, 240, 64));
        // The one-pixel outline widens the shape by a pixel, so a 10 x 10 ellipse fills the full
        // 11 columns.
        painter.drawEllipse(0, 0, 10, 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 200));
        painter.drawEllipse(2, 2, 3, 3);
        painter.setBrush(QColor(128, 128, 128));
        painter.drawRect(3, 10, 5, 5);
        painter.setPen(QColor(64, 64, 64));
        painter.drawLine(3, 12, 7, 12);
        painter.drawLine(4, 15, 6, 15);
        return image;
    }();
    return picture;
}

// The sphere (12 x 12): a shaded blue ball; its corner pixels (the
// background colour) are transparent.
const QImage& spherePicture() {
    static const QImage picture = [] {
        QImage image(12, 12, QImage::Format_ARGB32);
        image.fill(backgroundColour());
        QPainter painter(&image);
        // paint() treats pixels equal to the corner colour as transparent. Smoothed edges would be
        // blends that no longer match it and would show as a fringe over the blob.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 60, 160));
        painter.drawEllipse(0, 0, 12, 12);
        painter.setBrush(QColor(90, 120, 220));
        painter.drawEllipse(2, 2, 6, 6);
        painter.setBrush(QColor(200, 215, 255));
        painter.drawEllipse(3, 3, 2, 2);
        return image;
    }();
    return picture;
}

}  // namespace

CShadowOffsetCtrl::CShadowOffsetCtrl(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background of an opaque widget, which works here because paint() fills
    // the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    measure();
}

bool CShadowOffsetCtrl::Attach(QWidget* parent, int id) {
    QWidget* item = parent ? platform::ui::findControl(parent, id) : nullptr;
    if (!item) return false;
    // The item's geometry is relative to its own parent, so this control moves there before taking
    // it. setParent() also hides a widget, hence the show() below.
    setParent(item->parentWidget());
    setGeometry(item->geometry());
    setEnabled(item->isEnabled());
    item->hide();
    // The hidden item gives up the id first, so that a later lookup of it finds this control.
    platform::ui::setControlId(item, 0);
    platform::ui::setControlId(this, id);
    show();
    measure();
    return true;
}

void CShadowOffsetCtrl::measure() {
    centre_ = QPoint(width() / 2, height() / 2);
    dpi_x_ = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    dpi_y_ = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    // Subtracting the bulb picture's size keeps it inside the control. At 100 x 100 and 96 dpi the
    // centre is (50, 50): 39 / 96 is 0.406 and 34 / 96 is 0.354, so the height decides and rx_ and
    // ry_ become 34.
    radius_ = std::min((centre_.x() - 11) / dpi_x_, (centre_.y() - 16) / dpi_y_);
    // A control too small for the bulb gets radius 0, which puts bulb and blob on the centre.
    if (radius_ < 0.0) radius_ = 0.0;
    rx_ = static_cast<int>(radius_ * dpi_x_);
    ry_ = static_cast<int>(radius_ * dpi_y_);
}

void CShadowOffsetCtrl::resizeEvent(QResizeEvent*) {
    measure();
    SetAngle(angle_);
}

void CShadowOffsetCtrl::SetShadow(int angle, int distance, const QBrush* brush) {
    measure();
    // The distance has to be stored before SetAngle(), whose placeBlob() reads it. The brush is
    // kept as a pointer and read at each paint, so it must outlive its use here.
    distance_ = distance;
    brush_ = brush;
    SetAngle(angle);
}

void CShadowOffsetCtrl::SetAngle(int angle) {
    angle_ = angle;
    const int b = angle < 0 ? angle + 360 : angle;
    // Screen y grows downwards, so the line from the centre to the bulb has the negated tangent as
    // its slope. x and y are where that line meets the circle on the right.
    const double t = -std::tan(b * DEG_TO_RAD);
    double x = radius_;
    double y = 0.0;
    if (t != 0.0) {
        x = std::sqrt(radius_ * radius_ / (t * t + 1.0));
        y = x * t;
    }
    // The tangent repeats every 180 degrees, so angles on the left are turned through the centre.
    // For 135, t is about 1 and (x, y) points down right; negated, it points up left. For -90, 270
    // times the constant falls just short of three quarter turns, so the point lies at the top and
    // must be negated to reach the bottom.
    if (angle > 90 || (angle < -89 && angle >= -180)) {
        x = -x;
        y = -y;
    }
    bulb_ = QPoint(static_cast<int>(x * dpi_x_ + centre_.x()), static_cast<int>(y * dpi_y_ + centre_.y()));
    placeBlob();
    update();
}

void CShadowOffsetCtrl::SetDistance(int distance) {
    distance_ = distance;
    SetAngle(angle_);
}

void CShadowOffsetCtrl::placeBlob() {
    const int left = 250 - distance_;
    const QPoint mirror(2 * centre_.x() - bulb_.x(), 2 * centre_.y() - bulb_.y());
    const QPoint offset = mirror - centre_;
    // With the centre at (50, 50), the bulb at (84, 50) and distance 125, the mirror point is (16,
    // 50) and the offset -34. Half of it is taken back, giving x 33, and the radius becomes 7.
    blob_centre_ = QPoint(mirror.x() - offset.x() * left / 250, mirror.y() - offset.y() * left / 250);
    blob_radius_ = left * 6 / 250 + 4;
}

QRect CShadowOffsetCtrl::blobRect() const {
    return QRect(blob_centre_.x() - blob_radius_, blob_centre_.y() - blob_radius_, 2 * blob_radius_,
                 2 * blob_radius_);
}

QImage CShadowOffsetCtrl::paint() const {
    // A QImage without width or height is null and cannot be painted on, so the size is at least 1
    // x 1.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(backgroundColour());
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush_ ? *brush_ : QBrush(Qt::black));
    painter.drawEllipse(blobRect());
    const QImage& sphere = spherePicture();
    const QRgb clear = sphere.pixel(0, 0);
    const int sx = centre_.x() - 6, sy = centre_.y() - 6;
    const bool overlaps = blobRect().intersects(QRect(sx, sy, 12, 12));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const QRgb pixel = sphere.pixel(x, y);
            // Over the blob only the sphere's own pixels show.
            if (pixel == clear && overlaps) continue;
            // In a control smaller than the sphere some pixels fall outside the image, where
            // setPixel() is not valid.
            if (image.rect().contains(sx + x, sy + y)) image.setPixel(sx + x, sy + y, pixel);
        }
    }
    painter.drawImage(bulbRect().topLeft(), bulbPicture());
    return image;
}

void CShadowOffsetCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, paint());
}

void CShadowOffsetCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || CVLEdit::ClickRefused(this)) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    // The bulb is tested first because it is painted over the blob where the two overlap.
    if (bulbRect().contains(at)) {
        drag_ = Drag::Bulb;
    } else if (blobRect().contains(at)) {
        drag_ = Drag::Blob;
        reference_ = at;
        mirror_ = false;
        // Quadrants: a point on an axis counts as upper or left.
        const auto quadrant = [this](QPoint p) {
            const bool right = p.x() > centre_.x(), lower = p.y() > centre_.y();
            return (lower ? 2 : 0) + (right ? 1 : 0);
        };
        const int q = quadrant(at);
        if (q == quadrant(bulb_)) {
            // At distance 0 the blob surrounds the centre and can be pressed on the bulb's side.
            // The mirrored cursor then makes the distance grow as the mouse moves away from the
            // bulb, and the diagonal reference cannot have length 0.
            reference_ = centre_ + QPoint(q & 1 ? 1 : -1, q & 2 ? 1 : -1);
            mirror_ = true;
        }
    } else {
        event->ignore();
        return;
    }
    // Qt keeps the mouse with the pressed widget until the release.
    event->accept();
}

void CShadowOffsetCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (drag_ == Drag::Bulb) {
        dragBulb(at);
    } else if (drag_ == Drag::Blob) {
        dragBlob(at);
    }
}

void CShadowOffsetCtrl::mouseReleaseEvent(QMouseEvent*) {
    if (drag_ == Drag::None) return;
    drag_ = Drag::None;
}

void CShadowOffsetCtrl::dragBulb(QPoint at) {
    const double dx = (at.x() - centre_.x()) / dpi_x_;
    const double dy = (at.y() - centre_.y()) / dpi_y_;
    double x = 0.0;
    double y = 0.0;
    // A vertical direction has no slope, so it is handled apart. The cursor exactly on the centre
    // also lands here and counts as up.
    if (dx == 0.0) {
        y = dy > 0.0 ? radius_ : -radius_;
    } else {
        const double slope = dy / dx;
        x = std::sqrt(radius_ * radius_ / (slope * slope + 1.0));
        if (dx < 0.0) x = -x;
        y = x * slope;
    }
    // The factor is slightly over 180 / pi, so a right angle comes out as 90.0026 and truncates to
    // 90 instead of 89.
    const int angle = static_cast<int>(std::atan2(-y, x) * RAD_TO_DEG);
    // The message goes out before angle_ changes, so a handler running during the call must use
    // the value it is given and not angle().
    tellParent(MSG_ANGLE, angle);
    SetAngle(angle);
}

void CShadowOffsetCtrl::dragBlob(QPoint at) {
    QPoint p = at;
    if (mirror_) p = 2 * centre_ - p;
    const double cx = p.x() - centre_.x(), cy = p.y() - centre_.y();
    const double rx = reference_.x() - centre_.x(), ry = reference_.y() - centre_.y();
    const int length = static_cast<int>(std::sqrt(cx * cx + cy * cy));
    const double ref_length = std::sqrt(rx * rx + ry * ry);
    double cosine = 0.0;
    // The guard covers the cursor or the press point lying exactly on the centre, where the
    // lengths would divide by zero. The cosine stays 0 and so does the distance.
    if (length > 0 && ref_length > 0.0) cosine = (cx * rx + cy * ry) / (std::sqrt(cx * cx + cy * cy) * ref_length);
    const int projected = static_cast<int>(length * cosine);
    int distance = 250;
    if (projected <= 0) {
        distance = 0;
    } else if (projected < rx_) {
        // This is reached only with projected between 0 and rx_, so rx_ is not 0 here. With rx_
        // 34, a cursor 10 pixels out at cosine 0.5 projects to 5 and gives 1250 / 34, truncated to
        // 36.
        distance = projected * 250 / rx_;
    }
    tellParent(MSG_DISTANCE, distance);
    distance_ = distance;
    placeBlob();
    update();
}

void CShadowOffsetCtrl::tellParent(int message, int value) {
    if (QWidget* parent = parentWidget()) platform::ui::sendMessage(parent, message, value);
}

}  // namespace app::lenses
