// The worker thread of a delivery dialog: started at most once, and waited
// for (the GUI thread's events pumped meanwhile, so that what the worker
// posts is handled) before the dialog that owns it is destroyed.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class DeliverWorker {
public:
    ~DeliverWorker() { wait(); }
    bool started() const noexcept { return thread_.joinable(); }
    bool running() const noexcept { return running_.load(); }
    void start(std::function<void()> job) {
        if (thread_.joinable()) return;
        running_.store(true);
        thread_ = std::thread([this, job = std::move(job)] {
            job();
            running_.store(false);
        });
    }
    // Pumps the GUI thread's events until the worker has ended.
    void wait() {
        if (!thread_.joinable()) return;
        while (running_.load()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<bool> running_{false};
};
