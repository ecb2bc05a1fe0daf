// The effect page's preview control: frames recorded, played by the timer
// and stopped at the end, cues played at their frames (never at volume 0),
// the busy countdown, the cache behind it (forgetting around a clip, a
// stopped or vanished preview rendered again).
#include "moviemaker/controls/effect_preview_ctrl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "moviemaker/entry/zephyra_module.h"

namespace {

namespace fs = std::filesystem;

// Drives the preview control by hand: frames and sound cues are recorded into it, then each
// OnTimer call plays the part of one timer tick. Two fakes note what the control tells its slider
// and its sound player, in the order it happens. The fixture gives each test a fresh control over
// a directory of its own, where the stored previews are looked for. The control gets plain
// pointers to the fakes, so it is destroyed before them.
struct SliderLog : IPreviewSlider {
    std::vector<int> thumbs;
    int lo = -1, hi = -1;
    void SetPreviewRange(int l, int h) override {
        lo = l;
        hi = h;
        // A new range logs its low end as a thumb position too, so thumbs alone tells where the
        // slider stands last.
        thumbs.push_back(l);
    }
    void SetPreviewThumb(int position) override { thumbs.push_back(position); }
};

struct SoundLog : IPreviewSound {
    std::vector<std::string> calls;
    int status = 1;
    void OpenPlayer() override { calls.push_back("open"); }
    void ClosePlayer() override { calls.push_back("close"); }
    bool SetPlayerFile(const std::string& path) override {
        calls.push_back("file " + path);
        return true;
    }
    bool SetEffectSoundFile(std::int32_t n) override {
        calls.push_back("sound " + std::to_string(n));
        return true;
    }
    void Play(std::int32_t) override { calls.push_back("play"); }
    void StopPlayer() override { calls.push_back("stop"); }
    // The gain is logged in whole tenths with the rest cut off; 0.3f is slightly above 0.3 as a
    // double, so it gives 3 and not 2.
    void SetPlayerVolume(double g) override { calls.push_back("volume " + std::to_string(static_cast<int>(g * 10))); }
    std::int32_t GetPlayerStatus() override { return status; }
    int count(const std::string& what) const {
        int n = 0;
        // The comparison adds 0 or 1 and needs the whole text to match, so "play" does not count
        // "sound 7" or "file ..." entries.
        for (const std::string& c : calls) n += c == what;
        return n;
    }
};

// Frame i: a flat colour of its own.
QImage frame(int i) {
    QImage image(CEffectPreviewCtrl::WIDTH, CEffectPreviewCtrl::HEIGHT, QImage::Format_RGB32);
    // Green falls by 5 a frame, from 255 at frame 0 to 110 at frame 29, so one pixel tells which
    // frame is shown. Past frame 51 it would go below 0, which is no valid colour.
    image.fill(QColor(i * 8 % 256, 255 - i * 5, 40));
    return image;
}

struct EffectPreviewCtrlTest : ::testing::Test {
    fs::path dir;
    SliderLog slider;
    SoundLog sound;
    std::unique_ptr<CEffectPreviewCtrl> ctrl;
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's directories; leftovers under the same name are removed first.
        dir = fs::temp_directory_path() / ("effect_preview_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ZephyraResources scope;
        ctrl = std::make_unique<CEffectPreviewCtrl>(nullptr, dir.string());
        ctrl->SetSlider(&slider);
        ctrl->SetSoundPlayer(&sound);
    }
    void TearDown() override {
        // The control goes before its directory is removed, and while the slider and sound it
        // points to still exist.
        ctrl.reset();
        fs::remove_all(dir);
    }
    // Records n frames for (clip, slot) at rate, cues at the frames given.
    void record(int clip, int slot, int n, double rate, std::vector<std::pair<int, int>> cues = {},
                bool stopped = false) {
        // A failed ASSERT here leaves only this helper, and the test that called it goes on. A
        // place that is already cached makes BeginRecord return 0, so it has to be forgotten
        // before it is recorded again.
        ASSERT_EQ(ctrl->BeginRecord(clip, slot, 160, 120, n, rate, "Preview"), 1);
        for (int i = 0; i < n; ++i) {
            // The frame goes in before its cues, because a cue is tied to the frame added last:
            // {3, 7} is added after frame 3 and is stored with frame number 3.
            ctrl->AddFrame(frame(i));
            for (auto [at, s] : cues)
                if (at == i) ctrl->AddSoundCue(s);
        }
        ctrl->Finish(true, stopped);
    }
};

TEST_F(EffectPreviewCtrlTest, ThirtyFramesPlayOneToTwentyNineAndStopThereWithTheSliderAtZero) {
    record(0, 1, 30, 20.0);
    EXPECT_EQ(ctrl->viewFrame(), 29);  // recording shows each frame as it comes
    // 20 frames a second give 1000 / 20 = 50 ms between ticks.
    EXPECT_EQ(ctrl->viewDelay(), 50);
    ctrl->Rewind();
    EXPECT_EQ(ctrl->viewFrame(), 0);
    slider.thumbs.clear();
    ctrl->Play();
    EXPECT_TRUE(ctrl->viewPlaying());
    EXPECT_EQ(ctrl->viewTimerInterval(), 50);
    EXPECT_EQ(slider.hi, 30);
    std::vector<int> shown;
    // Play starts on frame 0 and each tick moves on by one, so 29 ticks show frames 1 to 29. The
    // 30th tick finds no further frame: it stops the play, leaves frame 29 in view and sends the
    // slider back to 0.
    for (int tick = 0; tick < 29; ++tick) {
        ctrl->OnTimer();
        shown.push_back(ctrl->viewFrame());
        // The picture is compared as well as the number, so a counter that moves without its
        // picture is noticed.
        EXPECT_EQ(ctrl->viewPicture().pixelColor(5, 5), frame(ctrl->viewFrame()).pixelColor(5, 5));
    }
    std::vector<int> want(29);
    for (int i = 0; i < 29; ++i) want[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(shown, want);
    EXPECT_TRUE(ctrl->viewPlaying());
    ctrl->OnTimer();  // past the end
    EXPECT_FALSE(ctrl->viewPlaying());
    EXPECT_EQ(ctrl->viewFrame(), 29);
    EXPECT_EQ(slider.thumbs.back(), 0);
    ctrl->Rewind();
    ctrl->Play();
    ctrl->OnTimer();
    EXPECT_EQ(ctrl->viewFrame(), 1);
}

TEST_F(EffectPreviewCtrlTest, CuesPlayAtTheirFramesAndNeverAtVolumeZero) {
    record(2, 1, 10, 10.0, {{3, 7}, {6, 9}});
    // A cue packs its frame into the high 16 bits and its sound number into the low 16: frame 3
    // with sound 7 is 3 * 65536 + 7 = 196615.
    ASSERT_EQ(ctrl->viewRecord()->soundCues, (std::vector<std::int32_t>{(3 << 16) | 7, (6 << 16) | 9}));
    ctrl->Rewind();
    sound.calls.clear();
    ctrl->Play();
    // Play already hands the first cue's sound to the player, but does not start it; that waits
    // for the tick that reaches frame 3.
    EXPECT_EQ(ctrl->viewNextCue(), 3);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"sound 7"}));
    std::vector<int> played_at;
    for (int tick = 0; tick < 10; ++tick) {
        // Comparing the count before and after one tick ties each start to the frame shown by that
        // tick.
        const int before = sound.count("play");
        ctrl->OnTimer();
        if (sound.count("play") > before) played_at.push_back(ctrl->viewFrame());
    }
    EXPECT_EQ(played_at, (std::vector<int>{3, 6}));
    EXPECT_EQ(ctrl->viewSoundState(), 1);

    ctrl->SetEffectSoundVolume(0.0f);  // a sound playing: stopped
    EXPECT_EQ(sound.calls.back(), "volume 0");
    EXPECT_EQ(sound.count("stop"), 1);
    ctrl->Rewind();
    ctrl->Play();
    for (int tick = 0; tick < 10; ++tick) ctrl->OnTimer();
    // Both cue frames were passed again, yet the count is still the 2 of the first run. A sound
    // asked for directly is held back by volume 0 as well.
    EXPECT_EQ(sound.count("play"), 2);  // none more
    ctrl->PlayEffectSoundNow(4);
    EXPECT_EQ(sound.count("play"), 2);
}

TEST_F(EffectPreviewCtrlTest, MusicPlaysOnlyWithAPathAndAVolumeAndStopsOnlyItself) {
    // Each call lacks one of the two conditions, the path or the volume, and neither reaches the
    // player at all.
    ctrl->PlayMusic("", 1.0f);
    ctrl->PlayMusic("/m/a.mp3", 0.0f);
    EXPECT_TRUE(sound.calls.empty());
    ctrl->PlayEffectSoundNow(5);
    ctrl->StopMusic();  // an effect sound is not music
    EXPECT_EQ(sound.count("stop"), 0);
    ctrl->PlayMusic("/m/a.mp3", 0.6f);
    EXPECT_TRUE(ctrl->IsMusicPlaying());
    ctrl->SetMusicVolume(0.3f);
    EXPECT_EQ(sound.calls.back(), "volume 3");
    ctrl->StopMusic();
    EXPECT_FALSE(ctrl->IsMusicPlaying());
    EXPECT_EQ(sound.count("stop"), 1);
    // The second open is not passed on, so a single close is enough to balance both calls.
    ctrl->OpenPlayer();
    ctrl->OpenPlayer();
    ctrl->ClosePlayer();
    EXPECT_EQ(sound.count("open"), 1);
    EXPECT_EQ(sound.count("close"), 1);
}

TEST_F(EffectPreviewCtrlTest, BusyCountdownMovesOnlyDownAndTheSpinnerTurnsElevenPictures) {
    EXPECT_EQ(ctrl->BusyProgress(0.5f, 1.0f), 0);  // not busy
    ctrl->Busy(true);
    EXPECT_TRUE(ctrl->viewPlaying());
    EXPECT_EQ(ctrl->viewTimerInterval(), 100);
    EXPECT_EQ(ctrl->viewCountdown(), 9);
    // Half done brings the countdown from 9 to 4. The later 0.2 would call for a larger number and
    // is ignored, while 1.0 takes it down to 0.
    EXPECT_EQ(ctrl->BusyProgress(0.5f, 1.0f), 1);
    EXPECT_EQ(ctrl->viewCountdown(), 4);
    ctrl->BusyProgress(0.2f, 1.0f);
    EXPECT_EQ(ctrl->viewCountdown(), 4);
    ctrl->BusyProgress(1.0f, 1.0f);
    EXPECT_EQ(ctrl->viewCountdown(), 0);
    std::vector<int> spins;
    // The spinner runs from 0 to 10 and wraps, so twelve ticks from 0 end on 1 again.
    for (int i = 0; i < 12; ++i) {
        ctrl->OnTimer();
        spins.push_back(ctrl->viewSpinner());
    }
    EXPECT_EQ(spins, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));
    ctrl->Busy(false);
    EXPECT_FALSE(ctrl->viewPlaying());
    // Black without a record.
    EXPECT_EQ(ctrl->viewPicture().pixelColor(80, 60), QColor(0, 0, 0));
}

TEST_F(EffectPreviewCtrlTest, ForgettingAroundAClipRemovesItsThreePlacesAndTheirFiles) {
    struct Case {
        int index;
        std::vector<std::pair<int, int>> gone;
    };
    // Clip 0 has no clip before it and loses only its own places. Clip 2 also loses (1, 2), the
    // transition leading into it, while (1, 1) and (3, 1) stay.
    const Case cases[] = {{0, {{0, 0}, {0, 1}, {0, 2}}}, {2, {{1, 2}, {2, 1}, {2, 2}}}};
    const std::pair<int, int> all[] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}};
    for (const Case& c : cases) {
        // Without this the second case would find places still cached, and BeginRecord would
        // refuse to record them.
        ctrl->ForgetAll();
        for (auto [clip, slot] : all) record(clip, slot, 2, 10.0);
        ctrl->ForgetAroundClip(c.index);
        for (auto [clip, slot] : all) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), std::make_pair(clip, slot)) != c.gone.end();
            EXPECT_EQ(ctrl->Cache().Has(clip, slot), !gone) << c.index << ": " << clip << "," << slot;
            // The cache's own entry and the file on disk have to go together, so both are checked.
            EXPECT_EQ(fs::exists(ctrl->Cache().PathOf(CPreviewCache::KeyOf(clip, slot))), !gone);
        }
    }
    ctrl->ForgetAll();
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(ctrl->GetCurClip(), -1);
}

TEST_F(EffectPreviewCtrlTest, CachedPreviewsComeBackAndStoppedOrVanishedOnesRenderAgain) {
    record(1, 2, 4, 15.0);
    EXPECT_EQ(ctrl->GetCurClip(), 1);
    EXPECT_EQ(ctrl->GetCurSlot(), 2);
    // Being refused also drops the record in hand, so UseCached has to be called before there is
    // anything to show or play.
    EXPECT_EQ(ctrl->BeginRecord(1, 2, 160, 120, 4, 15.0, "Preview"), 0);  // cached: nothing recorded
    EXPECT_EQ(ctrl->viewRecord(), nullptr);
    ASSERT_TRUE(ctrl->UseCached(1, 2));
    EXPECT_EQ(ctrl->viewDelay(), 100);  // read back at 10 frames a second
    EXPECT_EQ(ctrl->viewRecord()->pictures->viewCount(), 4);
    EXPECT_EQ(ctrl->viewPicture().pixelColor(5, 5), frame(0).pixelColor(5, 5));

    // Stopped before its end: played, not stored.
    record(3, 1, 3, 10.0, {}, true);
    EXPECT_FALSE(fs::exists(ctrl->Cache().PathOf(CPreviewCache::KeyOf(3, 1))));
    ctrl->Rewind();
    ctrl->Play();
    ctrl->OnTimer();
    EXPECT_EQ(ctrl->viewFrame(), 1);
    // The stopped preview can be played from memory, but the cache does not offer it as a finished
    // one.
    EXPECT_FALSE(ctrl->UseCached(3, 1));  // the next Play renders

    // The file is removed without telling the cache. UseCached notices, and BeginRecord then
    // records the place anew instead of returning 0 as it did above.
    fs::remove(ctrl->Cache().PathOf(CPreviewCache::KeyOf(1, 2)));
    EXPECT_FALSE(ctrl->UseCached(1, 2));
    EXPECT_EQ(ctrl->BeginRecord(1, 2, 160, 120, 4, 15.0, "Preview"), 1);

    // A failed render leaves nothing.
    ctrl->AddFrame(frame(0));
    // One frame had already arrived, but false as the first argument throws the whole record away
    // and leaves the place uncached.
    ctrl->Finish(false);
    EXPECT_EQ(ctrl->viewRecord(), nullptr);
    EXPECT_FALSE(ctrl->Cache().Has(1, 2));
}

}  // namespace
