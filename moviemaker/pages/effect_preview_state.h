// CEffectPreviewState: the effect page's preview states and what the
// engine's reports do to the preview control while a preview renders.
//
//  1. States: 0 idle, 1 the engine applies the effect, 2 it renders the
//     frames. RequestStop sets the stop flag in 1 and 2 (answer 1), else 0.
//  2. OnRenderProgress (done, total): with a stop requested busy mode ends
//     and the answer is stop (false); in 1 the control's busy countdown
//     moves (go on while busy); in 2 the slider position becomes done,
//     applied later by the page; otherwise go on.
//  3. OnRenderFrame: the engine's rows become a picture added to the
//     control's record; a sound index above 0 adds a cue at the current
//     frame. False when the picture cannot be made.
//  4. Done (result): the record finished, stored in the cache only when the
//     result is not negative and no stop was requested (a stopped preview
//     plays what it made but renders again next time); state 0; the stop
//     flag cleared; on success the preview rewinds and plays.
// Progress and frames come on the thread that runs the engine (the GUI
// thread, through the host); the state and flag are atomic.
#pragma once

#include <atomic>

class CEffectPreviewCtrl;

class CEffectPreviewState {
public:
    explicit CEffectPreviewState(CEffectPreviewCtrl& ctrl) : ctrl_(ctrl) {}

    int State() const noexcept { return state_.load(); }
    void SetState(int state) { state_ = state; }
    bool StopRequested() const noexcept { return stop_.load(); }
    int RequestStop();

    bool OnRenderProgress(float done, float total);
    bool OnRenderFrame(const void* bits, int width, int height, int bytes_per_pixel, int sound);
    void Done(long result);
    // The slider position the last report of state 2 asked for (-1 none).
    int PendingThumb() const noexcept { return thumb_.load(); }

private:
    CEffectPreviewCtrl& ctrl_;
    std::atomic<int> state_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> thumb_{-1};
};
