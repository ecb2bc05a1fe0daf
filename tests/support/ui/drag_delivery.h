// A drag runner for the UI tests: the offscreen platform ends every QDrag at
// once, so this runner delivers the drag itself to a target widget at a
// point: drag-enter, then drag-over, then the drop when both were accepted
// (a drag-leave otherwise). Installed for its lifetime; the runner it
// replaced comes back when it goes. A drag may pass over the points of a
// path before the last drag-over at its point, with modifier keys held, and
// a hook sees the target after each drag-over. mouseDrag starts one the way
// a person does, with the mouse on the source control.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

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

    // Aimed at the middle of target, the mouse pressed at start on source,
    // moved six pixels right with the button held and released there.
    void mouseDrag(QWidget* source, QPoint start, QWidget* target) {
        aimAt(target, QPoint(target->width() / 2, target->height() / 2));
        const QPoint end = start + QPoint(6, 0);
        QTest::mousePress(source, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(source->mapToGlobal(end)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source, &move);
        QTest::mouseRelease(source, Qt::LeftButton, {}, end);
    }

    // The modifier keys held during the drags.
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    // Drag-overs before the one at the aimed point (while accepted).
    std::vector<QPoint> path;
    // Run after each drag-over with its point and whether it was accepted.
    std::function<void(QPoint, bool)> afterOver;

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
        const QPoint first = path.empty() ? point_ : path.front();
        QDragEnterEvent enter(first, actions, data.get(), Qt::LeftButton, keys);
        enter.setDropAction(proposed);
        QApplication::sendEvent(target_, &enter);
        entered = enter.isAccepted();
        std::vector<QPoint> overs = path;
        overs.push_back(point_);
        for (std::size_t i = 0; entered && i < overs.size() && target_; ++i) {
            QDragMoveEvent move(overs[i], actions, data.get(), Qt::LeftButton, keys);
            move.setDropAction(proposed);
            QApplication::sendEvent(target_, &move);
            moved = move.isAccepted();
            if (afterOver) afterOver(overs[i], moved);
        }
        if (!entered || !moved) {
            QDragLeaveEvent leave;
            if (target_) QApplication::sendEvent(target_, &leave);
            return lastResult;
        }
        QDropEvent drop(at, actions, data.get(), Qt::LeftButton, keys);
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
