/*
 * Turns a plain dialog widget into an angle dial by filtering its events instead of subclassing
 * it. Attach has to come first, since the other methods do little without a widget. An angle and a
 * handle point are kept side by side: SetAngle goes from angle to point through placeHandle, while
 * dragging goes from mouse point to angle through follow. Painting reads only the point, so
 * whichever path ran last decides what is drawn.
 */
#include "app/dialogs/angle_dial.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "platform/ui/control_ids.h"

namespace app::dialogs {

namespace {

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

}  // namespace

CAngleDial::~CAngleDial() {
    if (widget_) widget_->removeEventFilter(this);
}

bool CAngleDial::Attach(QWidget* parent, int id) {
    QWidget* widget = parent ? platform::ui::findControl(parent, id) : nullptr;
    if (!widget) return false;
    // Moving to another widget takes the filter off the old one. Attaching the same widget again
    // is harmless, as Qt keeps a filter object installed only once per object.
    if (widget_ && widget_ != widget) widget_->removeEventFilter(this);
    widget_ = widget;
    control_id_ = id;
    widget->installEventFilter(this);
    // With WA_Hover set, Qt would repaint the widget each time the mouse enters or leaves it.
    widget->setAttribute(Qt::WA_Hover, false);
    centre_ = QPoint(widget->width() / 2, widget->height() / 2);
    if (auto* label = dynamic_cast<QLabel*>(widget)) label->clear();
    placeHandle();
    widget->update();
    return true;
}

void CAngleDial::SetAngle(float degrees) {
    if (m_bDragging) return;
    // The angle is kept even before Attach, whose own placeHandle call then turns it into a point.
    m_fAngle = degrees;
    placeHandle();
    if (widget_) widget_->update();
}

void CAngleDial::placeHandle() {
    if (!widget_) return;
    const int r = std::min(widget_->width() / 2, widget_->height() / 2);
    const double a = static_cast<double>(m_fAngle) * RADIANS_PER_DEGREE;
    // For a 100 by 100 widget at 90 degrees, r is 50 and the handle lands on (50, 1): trunc(0.5)
    // is 0 and trunc(49.5) is 49.
    handle_ = QPoint(centre_.x() + static_cast<int>(std::trunc(r * std::cos(a) + 0.5)),
                     centre_.y() - static_cast<int>(std::trunc(r * std::sin(a) - 0.5)));
}

// The handle takes the raw mouse point, so during a drag it need not lie on the circle. The y
// difference is reversed because client y grows downwards; a point straight below the centre gives
// -90, not 270.
void CAngleDial::follow(QPoint point) {
    handle_ = point;
    m_fAngle = static_cast<float>(std::atan2(static_cast<double>(centre_.y() - point.y()),
                                             static_cast<double>(point.x() - centre_.x())) *
                                  DEGREES_PER_RADIAN);
    // The clamp matters because printf treats a negative precision as none given and would write
    // six decimals.
    if (m_nBuddyId != 0 && widget_ && widget_->parentWidget()) {
        if (auto* buddy = dynamic_cast<QLineEdit*>(platform::ui::findControl(widget_->parentWidget(), m_nBuddyId)))
            buddy->setText(QString::asprintf("%.*f", std::max(0, m_nDecimals), static_cast<double>(m_fAngle)));
    }
    // The buddy's handlers may have closed the dialog.
    if (widget_) widget_->update();
}

void CAngleDial::notifyParent(int code) {
    if (widget_) ::controls::notifyParent(widget_, code);
}

QImage CAngleDial::paint() const {
    if (!widget_) return QImage();
    QImage out(widget_->size(), QImage::Format_RGB32);
    out.fill(widget_->palette().color(QPalette::Button));
    QPainter painter(&out);
    // One pixel less each way, because a 1 pixel pen draws on the right and bottom edges too.
    const QRect area(0, 0, widget_->width() - 1, widget_->height() - 1);
    painter.setPen(QPen(m_outline, 1));
    painter.setBrush(m_face);
    painter.drawEllipse(area);
    painter.setPen(QPen(m_radius, 1));
    const bool on_axis = handle_.y() == centre_.y() && handle_.x() > centre_.x();
    if (m_bPieMode && !on_axis) {
        double degrees = std::atan2(static_cast<double>(centre_.y() - handle_.y()),
                                    static_cast<double>(handle_.x() - centre_.x())) *
                         DEGREES_PER_RADIAN;
        // atan2 yields -180 to 180, but the sector must run counter-clockwise from 0. A handle
        // straight below gives -90, becomes 270, and is drawn as 4320, since drawPie counts in
        // sixteenths of a degree.
        if (degrees <= 0.0) degrees += 360.0;
        painter.setBrush(m_pie);
        painter.drawPie(area, 0, static_cast<int>(std::lround(degrees * 16.0)));
    } else {
        painter.drawLine(centre_, handle_);
    }
    return out;
}

bool CAngleDial::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(widget_);
        painter.drawImage(0, 0, paint());
        // Consuming the event keeps the widget from drawing itself over the dial.
        return true;
    }
    case QEvent::Resize:
        centre_ = QPoint(widget_->width() / 2, widget_->height() / 2);
        placeHandle();
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        if (m_nBuddyId != 0 ? CVLEdit::ClickRefused(widget_, {m_nBuddyId}) : CVLEdit::ClickRefused(widget_))
            return true;
        // The parent's handler may destroy the widget, and the dial with it, so the check uses a
        // local pointer rather than a member.
        const QPointer<QWidget> alive = widget_;
        notifyParent(NOTIFY_PRESSED);
        if (!alive) return true;
        if (!m_bDragging) {
            follow(mouse->position().toPoint());
            m_bDragging = true;
        }
        return true;
    }
    case QEvent::MouseMove:
        if (m_bDragging) follow(static_cast<QMouseEvent*>(event)->position().toPoint());
        return m_bDragging;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        // Cleared before the notification, so the parent's handler can already call SetAngle. The
        // notification also goes out when no drag was running, as after a refused press.
        if (m_bDragging) m_bDragging = false;
        notifyParent(NOTIFY_RELEASED);
        return true;
    default:
        return false;
    }
}

}  // namespace app::dialogs
