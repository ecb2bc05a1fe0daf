// A drag runner for the UI tests: the offscreen platform ends every QDrag at
// once, so this runner delivers the drag itself to a target widget at a
// point: drag-enter, then drag-over, then the drop when both were accepted
// (a drag-leave otherwise). Installed for its lifetime; the runner it
// replaced comes back when it goes.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/ui/control_drag.h"

namespace uitest {

class DragDelivery {
public:
    DragDelivery() {
        previous_ = platform::ui::setDragRunner(
            [this](QWidget* source, QMimeData* data, Qt::DropActions actions, Qt::DropAction proposed) {
                return deliver(source, data, actions, proposed);
            });
    }
    ~DragDelivery() { platform::ui::setDragRunner(std::move(previous_)); }
    DragDelivery(const DragDelivery&) = delete;
    DragDelivery& operator=(const DragDelivery&) = delete;

    // Where the next drags go (null: nowhere; the drag only counts).
    void aimAt(QWidget* target, QPoint point) {
        target_ = target;
        point_ = point;
    }

    int drags = 0;                                  // drags run
    QWidget* lastSource = nullptr;
    bool entered = false, moved = false;            // what the target accepted last time
    Qt::DropAction lastResult = Qt::IgnoreAction;

private:
    Qt::DropAction deliver(QWidget* source, QMimeData* raw, Qt::DropActions actions, Qt::DropAction proposed) {
        std::unique_ptr<QMimeData> data(raw);
        ++drags;
        lastSource = source;
        entered = moved = false;
        lastResult = Qt::IgnoreAction;
        if (!target_) return lastResult;
        const QPointF at(point_);
        QDragEnterEvent enter(point_, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(proposed);
        QApplication::sendEvent(target_, &enter);
        entered = enter.isAccepted();
        if (entered) {
            QDragMoveEvent move(point_, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
            move.setDropAction(proposed);
            QApplication::sendEvent(target_, &move);
            moved = move.isAccepted();
        }
        if (!entered || !moved) {
            QDragLeaveEvent leave;
            if (target_) QApplication::sendEvent(target_, &leave);
            return lastResult;
        }
        QDropEvent drop(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(proposed);
        QApplication::sendEvent(target_, &drop);
        if (drop.isAccepted()) lastResult = drop.dropAction();
        return lastResult;
    }

    platform::ui::DragRunner previous_;
    QPointer<QWidget> target_;
    QPoint point_;
};

}  // namespace uitest
