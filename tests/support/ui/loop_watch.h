// A real event loop run for a while (one that blocks when the queue runs
// dry, as the program's own does), counting the timer events the
// application delivers meanwhile, but those of the timer that ends the
// wait and those of the test programs' own guard (named "ui-test-guard").
// Counts instead of times: a quiet program delivers none.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace uitest {

class LoopWatch : public QObject {
public:
    LoopWatch() {
        end_.setSingleShot(true);
        QObject::connect(&end_, &QTimer::timeout, &loop_, &QEventLoop::quit);
        qApp->installEventFilter(this);
    }
    ~LoopWatch() override { qApp->removeEventFilter(this); }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    // Runs the loop for ms milliseconds; the timer events delivered are
    // added to timers.
    void run(int ms) {
        end_.start(ms);
        loop_.exec();
    }
    // The same, timers counted from 0.
    void runAfresh(int ms) {
        timers = 0;
        run(ms);
    }
    // Timer events delivered so far (since the watch began or timers was set).
    int timers = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && watched != &end_ &&
            watched->objectName() != QLatin1String("ui-test-guard"))
            ++timers;
        return false;
    }

private:
    QEventLoop loop_;
    QTimer end_;
};

}  // namespace uitest
