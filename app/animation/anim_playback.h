// The animation playback worker: one run of prepared frames at a time,
// paced by a worker thread while the preview dialog stays responsive.
//
// Protocol:
//  1. The state is process-wide (one preview at a time): speed (frames a
//     second, 30), passes (1, or 999 for looping), from (first frame,
//     1-based), to (one past the last), pause (seconds between passes, 1),
//     the last frame size (100 x 100) and the current frame (1). Every value
//     is an atomic: the dialog writes them live and the worker reads each
//     one when it needs it, so a change takes effect at the next frame or
//     pass.
//  2. The client (the preview dialog, or a test) is set on the GUI thread:
//     it says whether it has frames, draws a frame (min(n, frame count),
//     copied 1:1 to the target's top-left corner) and names the object the
//     notifications are posted to.
//  3. The worker (a std::thread) waits for the start, chooses frames and
//     paces them against the start of the run: frame k of a pass is due k x
//     1000 / speed milliseconds after the pass's first frame (the timing
//     restarts when the speed changes). Each chosen frame is handed to the
//     GUI thread, which draws it; the worker waits for the draw (or a stop),
//     then posts ANIM_FRAME_SHOWN (frame, pass from 1). A frame drawn after
//     it was due lowers the shared speed by one (not below 1). A speed below
//     1 plays at 1 frame a second.
//  4. Between passes, when pause > 0, the worker waits on the stop event
//     for pause seconds after the end of the pass.
//  5. The run ends with ANIM_PLAY_ENDED (0, 0): all passes played, or no
//     frames to play; or with ANIM_PLAY_STOPPED (0, 0) when the stop event
//     was set (before a frame, during a draw or during the pause).
//  6. StopAnimPlayback sets the stop event and polls every 200 ms until the
//     worker has ended, serving the GUI thread's events meanwhile (a draw
//     the worker waits for is still served).
//
// The client and the notifications belong to the GUI thread; the worker
// only paces and posts.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

namespace app::animation {

// The notifications posted to the client's target (WM_USER + 1, 2, 3) and
// the loop button's message to the dialog (WM_USER + 4).
inline constexpr int ANIM_PLAY_ENDED = 1024 + 1;
inline constexpr int ANIM_FRAME_SHOWN = 1024 + 2;
inline constexpr int ANIM_PLAY_STOPPED = 1024 + 3;
inline constexpr int ANIM_LOOP_STATE = 1024 + 4;

inline constexpr int ANIM_LOOP_PASSES = 999;
inline constexpr int ANIM_DIRECTION_FORWARD = 0;

struct AnimPlaybackState {
    std::atomic<int> speed{30};
    std::atomic<int> passes{1};
    std::atomic<int> from{1};
    std::atomic<int> to{1};
    std::atomic<int> pause{1};
    std::atomic<int> last_width{100};
    std::atomic<int> last_height{100};
    std::atomic<int> current_frame{1};
};
AnimPlaybackState& animPlayback();

class AnimPlaybackClient {
public:
    virtual ~AnimPlaybackClient() = default;
    // True when there is a frame to show.
    virtual bool HasFrames() const = 0;
    // Draws frame min(frame, count) 1:1 at the target's top-left corner.
    virtual void DrawFrame(int frame) = 0;
    // The object the notifications go to (null: none are posted).
    virtual QObject* NotifyTarget() = 0;
    // The pause the next run starts with (the preview's Pause).
    virtual int CurrentPause() const { return animPlayback().pause.load(); }
};

// The client of the next runs (null: none; a running worker is stopped
// first when the client changes). GUI thread.
void SetAnimPlaybackClient(AnimPlaybackClient* client);
AnimPlaybackClient* animPlaybackClient();

// True while the worker plays (the playing event is set).
bool IsAnimPlaying();
// Rule 6.
void StopAnimPlayback();
// Stops a running worker, stores the run's values and the client's pause,
// sets the last frame size to 100 x 100 and starts the worker (rule 3). to
// is exclusive; every caller passes ANIM_DIRECTION_FORWARD.
void StartAnimPlayback(int from, int to, int passes, int speed, int direction);
// While playing: passes 1, from n, to n, and the worker is stopped (the
// frame is not drawn); otherwise a run of exactly frame n at speed 100.
void ShowAnimFrame(int n);
// The preview's end: the worker stopped and joined, current frame 1.
void ResetAnimPlayback();

}  // namespace app::animation
