/*
 * Gives existing widgets thumbnail painting, control drag and drop, and a guard on spin button
 * presses, by filtering their events instead of replacing them. Attach binds an object to a
 * widget; from then on eventFilter sorts paint, mouse and drag events to the matching handler. A
 * drag carries the control's id and thumbnail address, and a drop is passed to the target's parent
 * as a notice. The highlight flag links the two sides of painting: drag events set or clear it and
 * request a repaint, and paint reads it.
 */
#include "app/controls/thumb_controls.h"

#include <QApplication>
#include <QBitmap>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <new>

#include "platform/ui/command_routing.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "platform/ui/validating_edit.h"

namespace app::controls {

namespace {

QColor buttonFace(const QWidget* widget) { return widget->palette().color(QPalette::Button); }

}  // namespace

// ----- CPictureThumbStatic

CPictureThumbStatic::CPictureThumbStatic() = default;

// The repaint lets the widget draw itself again once the filter is gone; otherwise the last
// thumbnail would stay on screen.
CPictureThumbStatic::~CPictureThumbStatic() {
    if (widget_) {
        widget_->removeEventFilter(this);
        widget_->update();
    }
}

bool CPictureThumbStatic::Attach(int id, QWidget* parent, bool dragEnabled, bool dropEnabled) {
    return Attach(platform::ui::findControl(parent, id), dragEnabled, dropEnabled);
}

bool CPictureThumbStatic::Attach(QWidget* widget, bool dragEnabled, bool dropEnabled) {
    if (!widget) return false;
    // When the object moves to another widget, the old one must lose the filter, or its events
    // would keep arriving here.
    if (widget_ && widget_ != widget) widget_->removeEventFilter(this);
    widget_ = widget;
    control_id_ = platform::ui::controlId(widget);
    drag_enabled_ = dragEnabled;
    drop_enabled_ = dropEnabled;
    if (dropEnabled) widget->setAcceptDrops(true);
    widget->installEventFilter(this);
    widget->update();
    return true;
}

bool CPictureThumbStatic::SetPicture(PIX_STORE* store, const char* name, int value) {
    // The old picture goes first, so after a failure the widget shows an empty frame and not a
    // stale image. Both kinds of failure, a user exception and lack of memory, end in false with a
    // repaint requested.
    thumbnail_.reset();
    if (!widget_) return false;
    try {
        // Two pixels less each way leave room for the one-pixel frame: a 100 x 80 widget gets a 98
        // x 78 thumbnail, which paint draws at 1,1.
        thumbnail_ = std::make_unique<CThumbnailBitmap>(store, widget_->width() - 2, widget_->height() - 2, background,
                                                        false, true, name);
    } catch (const platform::ui::UserException&) {
        widget_->update();
        return false;
    } catch (const std::bad_alloc&) {
        widget_->update();
        return false;
    }
    thumbnail_->value1 = value;
    widget_->update();
    return true;
}

void CPictureThumbStatic::ClearPicture() {
    thumbnail_.reset();
    if (widget_) widget_->update();
}

bool CPictureThumbStatic::paint(QPainter& painter) {
    const QRect client = widget_->rect();
    painter.fillRect(client, buttonFace(widget_));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so it is shrunk by
    // one to keep the right and bottom edges inside the widget.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    if (thumbnail_) thumbnail_->Draw(painter, 1, 1);
    if (highlighted_) drawDropHighlight(painter);
    // True stops the widget's own painting, which would otherwise cover the thumbnail.
    return true;
}

void CPictureThumbStatic::drawDropHighlight(QPainter& painter) {
    painter.setPen(QColor(0, 0, 255));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(widget_->rect().adjusted(0, 0, -1, -1));
}

// Follows a left press until it becomes a drag or is released. The answer is false in all cases,
// so the widget still sees its mouse events.
bool CPictureThumbStatic::mouseEvent(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            press_point_ = at;
            pressed_ = true;
            started_ = false;
        }
        break;
    case QEvent::MouseMove: {
        if (!pressed_ || started_ || !drag_enabled_ || !(mouse->buttons() & Qt::LeftButton)) break;
        const int dx = std::abs(at.x() - press_point_.x()), dy = std::abs(at.y() - press_point_.y());
        // A drag starts once either distance reaches 3 pixels: from 10,10 a move to 12,12 does
        // nothing, one to 13,10 starts it. This keeps a slightly shaky click from becoming a drag.
        if (dx <= 2 && dy < 3) break;
        platform::ui::ControlDragPayload payload;
        payload.controlId = control_id_;
        // This is the bare address of the thumbnail, 0 without a picture. SetPicture and
        // ClearPicture drop that object, so the receiver must not use the handle after either.
        payload.handle = reinterpret_cast<std::uintptr_t>(thumbnail_.get());
        // Set before runDrag, so that moves arriving while it runs cannot start a second drag. The
        // release, or the next left press, clears it.
        started_ = true;
        QPointer<QWidget> source = widget_;
        platform::ui::runDrag(source, platform::ui::makeDragData(payload), Qt::MoveAction, Qt::MoveAction);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton && pressed_) {
            pressed_ = false;
            started_ = false;
        }
        break;
    default:
        break;
    }
    return false;
}

bool CPictureThumbStatic::dragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // The highlight follows the answer to the drag, so a refused drag leaves the widget as it
        // was.
        if (platform::ui::answerControlDrag(enter, platform::ui::offersControlDrag(enter->mimeData()))) {
            highlighted_ = true;
            widget_->update();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        platform::ui::answerControlDrag(move, drop_enabled_ && platform::ui::offersControlDrag(move->mimeData()));
        return true;
    }
    case QEvent::DragLeave:
        highlighted_ = false;
        widget_->update();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Cleared before the payload is read, so a refused drop does not leave the highlight
        // behind; no DragLeave follows a drop.
        highlighted_ = false;
        widget_->update();
        const std::optional<platform::ui::ControlDragPayload> payload =
            drop_enabled_ ? platform::ui::readDragData(drop->mimeData()) : std::nullopt;
        if (!payload) {
            drop->ignore();
            return true;
        }
        // The notice is a local passed by address, so the parent must copy what it wants to keep
        // before its handler returns. A widget without a parent accepts the drop but tells nobody.
        platform::ui::ControlDropNotice notice;
        notice.target = widget_;
        notice.targetId = control_id_;
        notice.code = platform::ui::THUMB_DROP_CODE;
        notice.payload = *payload;
        platform::ui::answerControlDrag(drop, true);
        if (QWidget* parent = widget_->parentWidget()) {
            platform::ui::sendMessage(parent, platform::ui::CONTROL_NOTIFY_MESSAGE, control_id_,
                                      reinterpret_cast<std::intptr_t>(&notice));
        }
        return true;
    }
    default:
        return false;
    }
}

bool CPictureThumbStatic::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    switch (event->type()) {
    case QEvent::Paint: {
        // The painter ends with this block, before the widget gets the event. That matters when
        // paint answers false, since two painters must not be active on one widget.
        QPainter painter(widget_);
        return paint(painter);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return mouseEvent(event);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return dragEvent(event);
    default:
        return false;
    }
}

// ----- CDropBitmapStatic

bool CDropBitmapStatic::Create(int id, QWidget* parent, bool dropTarget) {
    // Dragging is off, so the control can serve as a target but does not start a drag.
    return Attach(id, parent, false, dropTarget);
}

void CDropBitmapStatic::SetBitmap(int id) {
    bitmap_id_ = id;
    // Loaded here for its size; drawDropHighlight loads it again by id when it paints. A bitmap
    // that cannot be loaded gives a size of 0 x 0.
    const QPixmap bitmap = platform::ui::loadBitmap(id);
    bitmap_width_ = bitmap.width();
    bitmap_height_ = bitmap.height();
    if (widget()) widget()->update();
}

bool CDropBitmapStatic::paint(QPainter& painter) {
    if (!dropHighlighted()) return false;  // the widget paints itself
    drawDropHighlight(painter);
    return true;
}

// With a bitmap id the highlight covers the whole client area, because the widget's own painting
// is skipped while it shows.
void CDropBitmapStatic::drawDropHighlight(QPainter& painter) {
    const QRect client = widget()->rect();
    if (bitmap_id_ != 0) {
        painter.fillRect(client, buttonFace(widget()));
        QPixmap bitmap = platform::ui::loadBitmap(bitmap_id_);
        if (!bitmap.isNull()) {
            // White pixels become transparent, so the button face filled in above shows through
            // them.
            bitmap.setMask(bitmap.createMaskFromColor(Qt::white, Qt::MaskInColor));
            // Centres the bitmap: 32 pixels in a client 100 wide start at 34. A bitmap larger than
            // the client gets a negative start and is cut evenly on both sides.
            painter.drawPixmap((client.width() - bitmap.width()) / 2, (client.height() - bitmap.height()) / 2, bitmap);
        }
    } else {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
}

// ----- CEditSpinButton

bool CEditSpinButton::Attach(int id, QWidget* parent) { return Attach(platform::ui::findControl(parent, id)); }

bool CEditSpinButton::Attach(QWidget* widget) {
    if (!widget) return false;
    if (widget_ && widget_ != widget) widget_->removeEventFilter(this);
    widget_ = widget;
    // A spin button leaves the focus where it is (the guard looks at it).
    widget->setFocusPolicy(Qt::NoFocus);
    widget->installEventFilter(this);
    return true;
}

bool CEditSpinButton::eventFilter(QObject* watched, QEvent* event) {
    // Other events, and presses of other buttons, reach the spin button unchanged.
    if (watched != widget_ || event->type() != QEvent::MouseButtonPress) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    QWidget* focus = QApplication::focusWidget();
    // With no focused widget, or with the focus in the button's own buddy, the press goes through
    // unchecked. An id of 0 means no buddy; without that test a focused control whose id is 0
    // would pass as one.
    if (!focus || (buddy_id_ != 0 && platform::ui::controlId(focus) == buddy_id_)) return false;
    // True swallows the press, so the spin button does not step.
    return platform::ui::pressBlockedByFocusedEdit(nullptr);
}

}  // namespace app::controls
