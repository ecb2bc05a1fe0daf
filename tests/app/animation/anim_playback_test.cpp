// The playback worker against a recording client: which frames it draws and
// in which order it reports them, the pacing against a steady clock (30 ms
// of tolerance, upper bounds generous for a loaded machine), the stop during
// the pause, the speed lowered by late draws, and speeds below 1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/animation/anim_playback.h"
#include "platform/ui/message_map.h"

namespace {

using app::animation::animPlayback;
using Clock = std::chrono::steady_clock;

// Taken off the lower bounds alone: a wait of 1000 ms passes from 970 ms on.
constexpr int TOLERANCE_MS = 30;

// Stands in for the view: it draws nothing but notes each draw with its time, and it is its own
// notify target, so the playback's messages end up in notes. Draws and notes are separate lists
// because a test may need the timing of one and the order of the other.
class RecordingClient : public QObject, public app::animation::AnimPlaybackClient {
public:
    struct Note {
        int message;
        // For ANIM_FRAME_SHOWN, first is the frame and second the pass, counted from 1.
        long first;
        long second;
    };
    struct Draw {
        int frame;
        Clock::time_point at;
    };

    RecordingClient() {
        auto* table = new platform::ui::MessageTable(this);
        for (int m : {app::animation::ANIM_PLAY_ENDED, app::animation::ANIM_FRAME_SHOWN,
                      app::animation::ANIM_PLAY_STOPPED}) {
            // m is captured by value, since the handler runs long after the loop variable is gone.
            table->add(m, [this, m](std::intptr_t a, std::intptr_t b) {
                notes.push_back({m, static_cast<long>(a), static_cast<long>(b)});
                return std::intptr_t{0};
            });
        }
    }
    bool HasFrames() const override { return frames > 0; }
    void DrawFrame(int frame) override {
        // The time is taken before the sleep, so draw_ms delays the next draw and not the stamp of
        // this one. The frame is held to the count: 25 of 10 is noted as 10.
        draws.push_back({std::min(frame, frames), Clock::now()});
        if (draw_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(draw_ms));
    }
    QObject* NotifyTarget() override { return this; }

    // Looks through the whole list, so notes must be cleared before a second run; an old end
    // message would make runToEnd return at once.
    bool ended() const {
        return std::any_of(notes.begin(), notes.end(), [](const Note& n) {
            return n.message == app::animation::ANIM_PLAY_ENDED || n.message == app::animation::ANIM_PLAY_STOPPED;
        });
    }
    // Serves events until the run ends (at most seconds).
    bool runToEnd(int seconds = 20) {
        // The deadline turns a run that never ends into a false result instead of a hanging test.
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!ended() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return ended();
    }
    std::vector<long> shownFrames(long pass) const {
        std::vector<long> out;
        for (const Note& n : notes)
            if (n.message == app::animation::ANIM_FRAME_SHOWN && n.second == pass) out.push_back(n.first);
        return out;
    }

    int frames = 10;
    int draw_ms = 0;
    std::vector<Note> notes;
    std::vector<Draw> draws;
};

long millisBetween(Clock::time_point a, Clock::time_point b) {
    // Truncates to whole milliseconds, so 999.9 ms counts as 999.
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
}

class AnimPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::animation::SetAnimPlaybackClient(&client_);
        // In seconds: the tests of the pause count on this 1.
        animPlayback().pause.store(1);
        animPlayback().speed.store(30);
    }
    void TearDown() override {
        // The playback is reset while client_ is still registered, and the pointer is cleared
        // before client_ is destroyed.
        app::animation::ResetAnimPlayback();
        app::animation::SetAnimPlaybackClient(nullptr);
    }
    RecordingClient client_;
};

TEST_F(AnimPlaybackTest, ShowingOneFrameDrawsItAndReportsOnePass) {
    struct CASE {
        int asked;
        int drawn;  // a frame beyond the count shows the last
    };
    for (const CASE c : {CASE{4, 4}, CASE{25, 10}}) {
        SCOPED_TRACE(c.asked);
        client_.notes.clear();
        client_.draws.clear();
        app::animation::ShowAnimFrame(c.asked);
        ASSERT_TRUE(client_.runToEnd());
        app::animation::StopAnimPlayback();
        ASSERT_EQ(client_.draws.size(), 1u);
        EXPECT_EQ(client_.draws[0].frame, c.drawn);
        ASSERT_EQ(client_.notes.size(), 2u);
        EXPECT_EQ(client_.notes[0].message, app::animation::ANIM_FRAME_SHOWN);
        // The report carries the frame as asked, 25, although the client held its drawing to 10.
        EXPECT_EQ(client_.notes[0].first, c.asked);
        EXPECT_EQ(client_.notes[0].second, 1);
        EXPECT_EQ(client_.notes[1].message, app::animation::ANIM_PLAY_ENDED);
        EXPECT_FALSE(app::animation::IsAnimPlaying());
    }
}

TEST_F(AnimPlaybackTest, TwoPassesOfARangeWaitThePauseBetween) {
    // The end of the range is not played: 3 to 8 gives the five frames 3 to 7.
    app::animation::StartAnimPlayback(3, 8, 2, 30, app::animation::ANIM_DIRECTION_FORWARD);
    ASSERT_TRUE(client_.runToEnd());
    EXPECT_EQ(client_.shownFrames(1), (std::vector<long>{3, 4, 5, 6, 7}));
    EXPECT_EQ(client_.shownFrames(2), (std::vector<long>{3, 4, 5, 6, 7}));
    EXPECT_EQ(client_.notes.back().message, app::animation::ANIM_PLAY_ENDED);
    ASSERT_EQ(client_.draws.size(), 10u);
    // Draw 4 is the last of the first pass and draw 5 the first of the second, so the gap between
    // them is the pause.
    const long pause = millisBetween(client_.draws[4].at, client_.draws[5].at);
    EXPECT_GE(pause, 1000 - TOLERANCE_MS);
    EXPECT_LT(pause, 3000);
    // Paced at 30 a second within a pass: frame k is due k x 33.3 ms after
    // the first.
    const long pass = millisBetween(client_.draws[0].at, client_.draws[4].at);
    // Four intervals in integer arithmetic: 4 * 1000 / 30 = 133, less 30 gives 103 ms.
    EXPECT_GE(pass, 4 * 1000 / 30 - TOLERANCE_MS);
}

TEST_F(AnimPlaybackTest, AStopDuringThePauseEndsAsStopped) {
    app::animation::StartAnimPlayback(1, 3, 2, 30, app::animation::ANIM_DIRECTION_FORWARD);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Two reports complete the first pass, since 1 to 3 plays frames 1 and 2; from there on the
    // run is in its pause.
    while (client_.shownFrames(1).size() < 2 && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside the one-second pause
    const auto asked = Clock::now();
    app::animation::StopAnimPlayback();
    EXPECT_LT(millisBetween(asked, Clock::now()), 900);
    ASSERT_TRUE(client_.runToEnd());
    // A run cut short must report ANIM_PLAY_STOPPED, not ANIM_PLAY_ENDED, and must not begin its
    // second pass.
    EXPECT_EQ(client_.notes.back().message, app::animation::ANIM_PLAY_STOPPED);
    EXPECT_TRUE(client_.shownFrames(2).empty());
}

TEST_F(AnimPlaybackTest, LateDrawsLowerTheSpeedByOneEach) {
    client_.draw_ms = 50;  // slower than 33 ms
    app::animation::StartAnimPlayback(1, 6, 1, 30, app::animation::ANIM_DIRECTION_FORWARD);
    ASSERT_TRUE(client_.runToEnd());
    EXPECT_EQ(client_.shownFrames(1).size(), 5u);
    // Five draws, each late, take 30 down to 25. Even at 25 a frame has 40 ms, less than the 50 a
    // draw takes, so the last draw is late as well.
    EXPECT_EQ(animPlayback().speed.load(), 25);
}

TEST_F(AnimPlaybackTest, ASpeedBelowOnePlaysAtOneFrameASecond) {
    app::animation::StartAnimPlayback(1, 3, 1, 0, app::animation::ANIM_DIRECTION_FORWARD);
    ASSERT_TRUE(client_.runToEnd());
    EXPECT_EQ(client_.shownFrames(1), (std::vector<long>{1, 2}));
    ASSERT_EQ(client_.draws.size(), 2u);
    // Speed 0 is played as 1, so the two frames lie a full second apart; the bound is 970 ms.
    EXPECT_GE(millisBetween(client_.draws[0].at, client_.draws[1].at), 1000 - TOLERANCE_MS);
    EXPECT_EQ(client_.notes.back().message, app::animation::ANIM_PLAY_ENDED);
}

TEST_F(AnimPlaybackTest, NoFramesEndsAtOnce) {
    // Makes HasFrames false: the run then sends its end message with no frame report and no draw
    // before it.
    client_.frames = 0;
    app::animation::StartAnimPlayback(1, 5, 1, 30, app::animation::ANIM_DIRECTION_FORWARD);
    ASSERT_TRUE(client_.runToEnd());
    ASSERT_EQ(client_.notes.size(), 1u);
    EXPECT_EQ(client_.notes[0].message, app::animation::ANIM_PLAY_ENDED);
    EXPECT_TRUE(client_.draws.empty());
}

}  // namespace
