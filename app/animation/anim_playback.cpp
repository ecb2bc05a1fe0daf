#include "app/animation/anim_playback.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/ui/message_map.h"

namespace app::animation {

namespace {

using Clock = std::chrono::steady_clock;

// The worker, its events and the handshake of a frame drawn on the GUI
// thread. The events are flags under one mutex and condition variable.
struct Worker {
    std::mutex mutex;
    std::condition_variable changed;
    bool start = false;        // auto-reset: the worker waits on it
    bool stop = false;         // auto-reset: set to end the worker
    bool playing = false;      // manual-reset: set while the worker draws
    std::uint64_t asked = 0;   // frames handed to the GUI thread
    std::uint64_t drawn = 0;   // frames the GUI thread has drawn
    std::uint64_t run = 0;     // counts the runs ended: a draw of an ended run is dropped
    std::thread thread;
    AnimPlaybackClient* client = nullptr;
    QPointer<QObject> relay;   // GUI-thread object the draws are queued on
    QPointer<QObject> target;  // where the notifications go

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

Worker& worker() {
    static Worker w;
    return w;
}

void post(const QPointer<QObject>& target, int number, std::intptr_t first, std::intptr_t second) {
    if (QObject* object = target.data()) platform::ui::postMessage(object, number, first, second);
}

// Takes the stop event (auto-reset); true when it was set.
bool takeStop(Worker& w) {
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.stop) return false;
    w.stop = false;
    return true;
}

// Frame i drawn on the GUI thread; false when the stop event came first
// (left set for the caller to take).
bool drawOnGuiThread(Worker& w, int frame) {
    std::uint64_t ticket = 0;
    std::uint64_t run = 0;
    QPointer<QObject> relay;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        ticket = ++w.asked;
        run = w.run;
        relay = w.relay;
    }
    QObject* context = relay.data();
    if (!context) return true;  // a vanished frame view draws nothing
    QMetaObject::invokeMethod(
        context,
        [ticket, run, frame] {
            Worker& gw = worker();
            {
                std::lock_guard<std::mutex> lock(gw.mutex);
                if (gw.run != run) return;
            }
            if (gw.client) gw.client->DrawFrame(frame);
            {
                std::lock_guard<std::mutex> lock(gw.mutex);
                if (gw.drawn < ticket) gw.drawn = ticket;
            }
            gw.changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(w.mutex);
    // Bounded waits: a relay deleted with its queued draw never answers.
    while (w.drawn < ticket && !w.stop) {
        if (w.changed.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout && !w.relay) break;
    }
    return !w.stop;
}

// Waits until deadline or the stop event; true when stopped.
bool waitForStopUntil(Worker& w, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(w.mutex);
    return w.changed.wait_until(lock, deadline, [&w] { return w.stop; });
}

void endRun(Worker& w, const QPointer<QObject>& target, int message) {
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.playing = false;
    }
    w.changed.notify_all();
    post(target, message, 0, 0);
}

void playbackThread(bool has_frames, QPointer<QObject> target) {
    Worker& w = worker();
    AnimPlaybackState& state = animPlayback();
    if (!has_frames) {
        post(target, ANIM_PLAY_ENDED, 0, 0);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.changed.wait(lock, [&w] { return w.start || w.stop; });
        w.start = false;
        w.playing = true;
    }
    w.changed.notify_all();
    for (int pass = 0; pass < state.passes.load(); ++pass) {
        Clock::time_point t0 = Clock::now();
        int k = 1;
        int s = state.speed.load();
        for (int i = state.from.load(); i < state.to.load(); ++i) {
            if (takeStop(w)) return endRun(w, target, ANIM_PLAY_STOPPED);
            if (state.speed.load() != s) {
                t0 = Clock::now();
                k = 1;
                s = state.speed.load();
            }
            state.current_frame.store(i);
            if (!drawOnGuiThread(w, i)) {
                takeStop(w);
                return endRun(w, target, ANIM_PLAY_STOPPED);
            }
            post(target, ANIM_FRAME_SHOWN, i, pass + 1);
            // A speed below 1 plays at 1 frame a second.
            const double interval = 1000.0 / (s < 1 ? 1 : s);
            const double due = k * interval;
            const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (due > elapsed) {
                const auto sleep = std::chrono::milliseconds(static_cast<std::int64_t>(due - elapsed));
                waitForStopUntil(w, Clock::now() + sleep);
            } else {
                int now = state.speed.load();
                while (now > 1 && !state.speed.compare_exchange_weak(now, now - 1)) {
                }
            }
            ++k;
        }
        const int pause = state.pause.load();
        if (pass + 1 < state.passes.load() && pause > 0) {
            if (waitForStopUntil(w, Clock::now() + std::chrono::milliseconds(std::int64_t{pause} * 1000))) {
                takeStop(w);
                return endRun(w, target, ANIM_PLAY_STOPPED);
            }
        }
    }
    endRun(w, target, ANIM_PLAY_ENDED);
}

// The GUI-thread object the draws are queued on.
QObject* relayObject() {
    static QPointer<QObject> relay;
    if (!relay) relay = new QObject(QCoreApplication::instance());
    return relay.data();
}

}  // namespace

AnimPlaybackState& animPlayback() {
    static AnimPlaybackState state;
    return state;
}

void SetAnimPlaybackClient(AnimPlaybackClient* client) {
    Worker& w = worker();
    if (w.client == client) return;
    if (IsAnimPlaying() || w.thread.joinable()) StopAnimPlayback();
    w.client = client;
    w.target = client ? client->NotifyTarget() : nullptr;
}

AnimPlaybackClient* animPlaybackClient() { return worker().client; }

bool IsAnimPlaying() {
    Worker& w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.playing;
}

void StopAnimPlayback() {
    Worker& w = worker();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stop = true;
    }
    w.changed.notify_all();
    while (IsAnimPlaying()) {
        {
            std::unique_lock<std::mutex> lock(w.mutex);
            w.changed.wait_for(lock, std::chrono::milliseconds(200), [&w] { return !w.playing; });
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (w.thread.joinable()) w.thread.join();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.stop = false;
    w.start = false;
    ++w.run;
}

void StartAnimPlayback(int from, int to, int passes, int speed, int direction) {
    (void)direction;
    Worker& w = worker();
    StopAnimPlayback();
    AnimPlaybackState& state = animPlayback();
    state.passes.store(passes);
    state.from.store(from);
    state.to.store(to);
    state.speed.store(speed);
    if (w.client) state.pause.store(w.client->CurrentPause());
    state.last_width.store(100);
    state.last_height.store(100);
    w.relay = relayObject();
    if (w.client) w.target = w.client->NotifyTarget();
    const bool has_frames = w.client && w.client->HasFrames();
    {
        // Playing from here on, so that a Stop pressed before the worker
        // runs still finds the run.
        std::lock_guard<std::mutex> lock(w.mutex);
        w.playing = has_frames;
    }
    w.thread = std::thread(playbackThread, has_frames, w.target);
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.start = true;
    }
    w.changed.notify_all();
}

void ShowAnimFrame(int n) {
    AnimPlaybackState& state = animPlayback();
    if (IsAnimPlaying()) {
        state.passes.store(1);
        state.from.store(n);
        state.to.store(n);
        StopAnimPlayback();
        return;
    }
    StartAnimPlayback(n, n + 1, 1, 100, ANIM_DIRECTION_FORWARD);
}

void ResetAnimPlayback() {
    StopAnimPlayback();
    animPlayback().current_frame.store(1);
}

}  // namespace app::animation
