/*
 * Puts hand-drawn controls in the place of a dialog template's own ones and turns mouse events
 * into button commands. ReplaceControl does the swap, and both SetUp methods rest on it. The
 * button keeps one state number that picks the image to paint and decides which events count,
 * while a mouse grab held during hovering tells it when the pointer leaves. A completed click ends
 * in sendCommand.
 */
#include "moviemaker/controls/state_bitmap_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

// Deletes the old control, so a pointer to it held elsewhere is dead after a true result. On false
// nothing has changed.
bool ReplaceControl(QWidget* parent, int id, QWidget* widget) {
    QWidget* old = platform::ui::findControl(parent, id);
    if (!old || old == widget) return false;
    QWidget* holder = old->parentWidget() ? old->parentWidget() : parent;
    widget->setParent(holder);
    widget->setGeometry(old->geometry());
    // setParent hides a widget, so visibility is set again here. isHidden tells only an explicit
    // hide, whereas isVisible would also be false while the dialog itself is not yet shown.
    widget->setVisible(!old->isHidden());
    widget->setEnabled(old->isEnabled());
    if (auto* label = dynamic_cast<CLabelStatic*>(widget)) {
        const QVariant text = old->property("text");
        if (text.isValid()) label->setText(text.toString());
    }
    // Stacking needs the old control alive as a sibling, so it comes before the delete; the id is
    // handed over after it, so two controls never carry it at once.
    widget->stackUnder(old);
    delete old;
    platform::ui::setControlId(widget, id);
    return true;
}

CStateBitmapButton::CStateBitmapButton(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

bool CStateBitmapButton::SetUp(QWidget* parent, int id, int normal, int hover, int pressed, int disabled) {
    if (!ReplaceControl(parent, id, this)) return false;
    const int ids[4] = {normal, hover, pressed, disabled};
    for (int i = 0; i < 4; ++i) images_[i] = platform::ui::loadBitmap(ids[i]);
    width_ = images_[0].width();
    height_ = images_[0].height();
    // The widget only grows: a 30x30 control with a 40x20 image becomes 40x30, and the mouse still
    // counts only inside 40x20.
    resize(std::max(width(), width_), std::max(height(), height_));
    state_ = isEnabled() ? 0 : 3;
    update();
    return true;
}

bool CStateBitmapButton::SetUp(QWidget* parent, int id, int normal, int hover, int pressed, int disabled, int x,
                               int y) {
    if (!SetUp(parent, id, normal, hover, pressed, disabled)) return false;
    move(x, y);
    return true;
}

void CStateBitmapButton::Enable(bool enable) {
    if (!enable) {
        state_ = 3;
        setEnabled(false);
        update();
        return;
    }
    setEnabled(true);
    state_ = 0;
    update();
    if (captured_) {
        releaseMouse();
        captured_ = false;
    }
}

void CStateBitmapButton::Show(bool show) {
    if (show) {
        QWidget::show();
        state_ = 0;
    } else {
        state_ = 3;
        QWidget::hide();
    }
    if (captured_) {
        releaseMouse();
        captured_ = false;
    }
    update();
}

bool CStateBitmapButton::inside(const QPoint& point) const {
    return point.x() >= 0 && point.y() >= 0 && point.x() < width_ && point.y() < height_;
}

void CStateBitmapButton::setState(int state) {
    if (state_ == state) return;
    state_ = state;
    update();
}

void CStateBitmapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap& image = images_[static_cast<std::size_t>(state_)];
    if (!image.isNull()) painter.drawPixmap(QRect(0, 0, width_, height_), image, QRect(0, 0, width_, height_));
}

// The grab taken on entering keeps moves coming after the pointer has left the widget, which is
// how state 0 is restored. A held press survives moves inside, but leaving cancels it: coming back
// gives 1, and the release then sends nothing.
void CStateBitmapButton::mouseMoveEvent(QMouseEvent* event) {
    if (state_ == 3) return;
    if (inside(event->position().toPoint())) {
        if (state_ != 2) setState(1);
        if (!captured_) {
            grabMouse();
            captured_ = true;
        }
    } else {
        setState(0);
        if (captured_) {
            releaseMouse();
            captured_ = false;
        }
    }
}

void CStateBitmapButton::mousePressEvent(QMouseEvent* event) {
    if (state_ == 3 || event->button() != Qt::LeftButton) return;
    if (inside(event->position().toPoint())) setState(2);
}

void CStateBitmapButton::mouseReleaseEvent(QMouseEvent* event) {
    if (state_ == 3 || event->button() != Qt::LeftButton) return;
    if (!inside(event->position().toPoint())) return;
    const bool was_pressed = state_ == 2;
    // State and grab are settled before the command runs, because the command may open another
    // window that needs the mouse. Nothing of the button is touched after sendCommand.
    setState(0);
    if (captured_) {
        releaseMouse();
        captured_ = false;
    }
    if (was_pressed) sendCommand();
}

// Needed only without a grab; with one, mouseMoveEvent sees the pointer go outside.
void CStateBitmapButton::leaveEvent(QEvent*) {
    if (state_ != 3 && !captured_) setState(0);
}

void CStateBitmapButton::click() {
    if (state_ == 3 || !isEnabled()) return;
    setState(2);
    setState(0);
    sendCommand();
}

void CStateBitmapButton::sendCommand() {
    if (click_) {
        click_();
        return;
    }
    // The nearest enclosing dialog gets the command, even through nested holders; with neither
    // handler nor dialog the click has no effect.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* dialog = dynamic_cast<platform::ui::Dialog*>(up)) {
            dialog->command(platform::ui::controlId(this));
            return;
        }
    }
}

CLabelStatic::CLabelStatic(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

bool CLabelStatic::SetUp(int id, QWidget* parent) { return ReplaceControl(parent, id, this); }

void CLabelStatic::SetFont(int height, const char* face) {
    QFont font(QString::fromUtf8(face));
    font.setPixelSize(height);
    font.setWeight(QFont::Light);
    setFont(font);
    has_font_ = true;
    update();
}

void CLabelStatic::setText(const QString& text) {
    text_ = text;
    update();
}

void CLabelStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_TextColor);
    if (has_font_) painter.setFont(font());
    const int flags = m_bWordWrap ? (Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap)
                                  : (Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
    painter.drawText(rect(), flags, text_);
}
