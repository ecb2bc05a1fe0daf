// A window dragged by a left press anywhere on it, as a press on its
// caption would (the bubble and the about box). The window calls press,
// move and release from its mouse handlers; release answers whether a
// drag (a press) ended. GUI thread only.
#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

class CWindowDrag {
public:
    void press(QWidget* window, const QMouseEvent* event) {
        if (event->button() != Qt::LeftButton) return;
        held_ = true;
        offset_ = event->globalPosition().toPoint() - window->pos();
    }
    void move(QWidget* window, const QMouseEvent* event) {
        if (held_ && (event->buttons() & Qt::LeftButton)) window->move(event->globalPosition().toPoint() - offset_);
    }
    bool release(const QMouseEvent* event) {
        if (!held_ || event->button() != Qt::LeftButton) return false;
        held_ = false;
        return true;
    }

private:
    bool held_ = false;
    QPoint offset_;
};
