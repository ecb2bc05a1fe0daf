/*
 * Draws a caption bar that moves and closes a window, and a widget in which a rectangle can be
 * dragged within limits. The bar acts on its target, or on its parent when none is set: a left
 * drag shifts that window and the button goes through closeTarget. The bar's height decides both
 * the font and the button's place, so SetHeight redoes the two. The drag widget keeps the
 * rectangle itself and tells its parent by message when the mouse moves or the left button is
 * released.
 */
#include "app/controls/caption_bar.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::controls {

CCaptionBar::CCaptionBar(QWidget* parent) : QWidget(parent) {
    button_ = new QPushButton(QStringLiteral("="), this);
    platform::ui::setControlId(button_, CAPTION_CLOSE_BUTTON_ID);
    // A click on the button leaves the keyboard focus where it was.
    button_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { closeTarget(); });
    makeFont();
}

QWidget* CCaptionBar::target() const { return target_ ? target_.data() : parentWidget(); }

void CCaptionBar::makeFont() {
    font_ = QFont(QStringLiteral("Times Roman"));
    // Qt needs a pixel size above 0, so a height of 0 or less still gives 1.
    font_.setPixelSize(std::max(1, height_));
    font_.setWeight(QFont::Normal);
}

void CCaptionBar::SetHeight(int pixels) {
    height_ = pixels;
    makeFont();
    Layout();
}

void CCaptionBar::SetBackColor(QColor colour) {
    back_colour_ = colour;
    update();
}

void CCaptionBar::SetTextColor(QColor colour) {
    text_colour_ = colour;
    update();
}

void CCaptionBar::SetCaption(const QString& text) {
    setWindowTitle(text);
    update();
}

// Uses the target's width at the time of the call, so it has to run again once that width changes.
void CCaptionBar::Layout() {
    QWidget* into = target();
    const int width = into ? into->width() : this->width();
    setGeometry(0, 0, width, height_);
    // Centres a button 8 pixels high: height 20 gives inset 6, and in a width of 200 the button
    // runs from 176 to 198. A bar lower than 8 gets inset 0 and a button of its full height.
    const int inset = std::max(0, (height_ - 8) / 2);
    const int left = width - height_ - 4, right = width - 2;
    button_->setGeometry(left, inset, std::max(0, right - left), std::max(0, height_ - 2 * inset));
}

void CCaptionBar::closeTarget() {
    QWidget* into = target();
    if (!into) return;
    if (close_mode_ == 0) {
        into->hide();
    } else if (auto* dialog = qobject_cast<QDialog*>(into)) {
        // reject ends a dialog with the rejected result, which code waiting on it can tell from an
        // accepted one.
        dialog->reject();
    } else {
        // Widgets at any depth may take over the closing; the first to answer true ends it, and
        // close runs only when none does. The list is made beforehand, so a handler that answers
        // false must not delete other widgets in it.
        for (QWidget* child : into->findChildren<QWidget*>()) {
            auto* handler = dynamic_cast<CaptionCloseHandler*>(child);
            if (handler && handler->CloseFromCaption()) return;
        }
        into->close();
    }
}

QImage CCaptionBar::paintImage() const {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(back_colour_);
    QPainter painter(&image);
    painter.setFont(font_);
    painter.setPen(text_colour_);
    QRect text = rect();
    // Keeps the text clear of the button, so the caption is centred in the space left over and not
    // in the whole bar.
    text.setRight(text.right() - (button_->width() + 6));
    text.setTop(text.top() - 2);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter, windowTitle());
    return image;
}

void CCaptionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, paintImage());
}

void CCaptionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        // Global coordinates are needed because the bar moves along with its window: a local
        // position would shift with each move and spoil the next difference.
        last_ = event->globalPosition().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void CCaptionBar::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPoint now = event->globalPosition().toPoint();
        const QPoint delta = now - last_;
        last_ = now;
        if (QWidget* into = target(); into && !delta.isNull()) {
            into->move(into->pos() + delta);
            into->update();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CCaptionBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

// ----- CCursorDragStatic

namespace {
constexpr int DRAG_CURSOR_ID = 260;
constexpr int HOVER_CURSOR_ID = 261;
}  // namespace

CCursorDragStatic::CCursorDragStatic(QWidget* parent) : QWidget(parent) {
    // Move events then arrive without a button held, so the parent is told of plain hovering too.
    setMouseTracking(true);
    setCursor(platform::ui::loadCursor(HOVER_CURSOR_ID));
}

void CCursorDragStatic::SetRects(const QRect& frame, const QRect& limit) {
    frame_ = frame;
    limit_ = limit;
    update();
}

void CCursorDragStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // drawRect reaches one pixel past the width and height, so the outline is drawn one smaller to
    // stay inside the frame.
    painter.drawRect(frame_.adjusted(0, 0, -1, -1));
}

void CCursorDragStatic::notify() {
    if (QWidget* parent = parentWidget()) {
        platform::ui::sendMessage(parent, CURSOR_DRAG_NOTICE, platform::ui::controlId(this), 0);
    }
}

void CCursorDragStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    last_ = event->position().toPoint();
    setCursor(platform::ui::loadCursor(DRAG_CURSOR_ID));
}

void CCursorDragStatic::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPoint at = event->position().toPoint();
        QPoint delta = at - last_;
        // Takes the pointer's real position, not the limited one: movement past the limit is
        // dropped, and the frame starts back as soon as the pointer turns.
        last_ = at;
        // The rectangle stays inside the limit.
        if (!limit_.isNull()) {
            // Limits the step, not the position. With a frame from 10 to 29 in a limit from 0 to
            // 99, a step may be -10 to 70, so 80 becomes 70. A frame larger than the limit has no
            // valid step and stays put on that axis.
            const auto keep = [](int d, int low, int high) { return low > high ? 0 : std::clamp(d, low, high); };
            delta.setX(keep(delta.x(), limit_.left() - frame_.left(), limit_.right() - frame_.right()));
            delta.setY(keep(delta.y(), limit_.top() - frame_.top(), limit_.bottom() - frame_.bottom()));
        }
        frame_.translate(delta);
        // Adds the step after limiting, so the sum matches how far the frame really moved.
        total_ += delta;
        update();
    }
    // Sent after the frame has moved, so the parent finds the new place.
    notify();
}

void CCursorDragStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    setCursor(platform::ui::loadCursor(HOVER_CURSOR_ID));
    notify();
}

}  // namespace app::controls
