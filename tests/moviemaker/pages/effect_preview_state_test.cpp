// The effect page's preview states: a stop asked only while a preview
// renders, progress after it stopping the engine and ending busy mode, the
// engine's frames and cues recorded, a stopped preview played and not
// cached, a finished one cached and played.
#include "moviemaker/pages/effect_preview_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "moviemaker/controls/effect_preview_ctrl.h"
#include "moviemaker/entry/zephyra_module.h"
#include "support/file_test.h"

namespace {

struct NoSound : IPreviewSound {
    int plays = 0;
    void OpenPlayer() override {}
    void ClosePlayer() override {}
    bool SetPlayerFile(const std::string&) override { return true; }
    bool SetEffectSoundFile(std::int32_t) override { return true; }
    void Play(std::int32_t) override { ++plays; }
    void StopPlayer() override {}
    void SetPlayerVolume(double) override {}
    std::int32_t GetPlayerStatus() override { return 0; }
};

// Top-down B, G, R rows of 160 x 120 (480 bytes a row, a multiple of 4).
std::vector<std::uint8_t> rows(std::uint8_t blue) {
    std::vector<std::uint8_t> bytes(160 * 120 * 3);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        bytes[i] = blue;
        bytes[i + 1] = 20;
        bytes[i + 2] = 200;
    }
    return bytes;
}

struct EffectPreviewStateTest : ::testing::Test {
    TempFolder folder;
    NoSound sound;
    std::unique_ptr<CEffectPreviewCtrl> ctrl;
    void SetUp() override {
        ZephyraResources scope;
        ctrl = std::make_unique<CEffectPreviewCtrl>(nullptr, folder.path());
        ctrl->SetSoundPlayer(&sound);
    }
};

TEST_F(EffectPreviewStateTest, ProgressAfterStopEndsBusyModeAndStopsTheEngine) {
    CEffectPreviewState state(*ctrl);
    EXPECT_EQ(state.RequestStop(), 0);  // idle: nothing to stop
    ASSERT_EQ(ctrl->BeginRecord(0, 1, 160, 120, 3, 10.0, "Preview"), 1);
    state.SetState(1);
    ctrl->Busy(true);
    EXPECT_TRUE(state.OnRenderProgress(0.5f, 1.0f));
    EXPECT_EQ(ctrl->viewCountdown(), 4);
    EXPECT_EQ(state.RequestStop(), 1);
    EXPECT_FALSE(state.OnRenderProgress(0.6f, 1.0f));
    EXPECT_FALSE(ctrl->viewBusy());
    state.Done(-1);  // the engine gave up: nothing kept
    EXPECT_EQ(ctrl->viewRecord(), nullptr);
    EXPECT_EQ(state.State(), 0);
    EXPECT_FALSE(state.StopRequested());
}

TEST_F(EffectPreviewStateTest, FramesAndCuesAreRecordedAndOnlyAWholePreviewIsCached) {
    for (bool stop : {true, false}) {
        CEffectPreviewState state(*ctrl);
        ASSERT_EQ(ctrl->BeginRecord(2, 1, 160, 120, 3, 10.0, "Preview"), 1) << stop;
        state.SetState(2);
        for (int i = 0; i < 3; ++i) {
            const auto bytes = rows(static_cast<std::uint8_t>(40 * i));
            ASSERT_TRUE(state.OnRenderFrame(bytes.data(), 160, 120, 3, i == 1 ? 5 : 0));
            // After the stop the engine is told to stop.
            EXPECT_EQ(state.OnRenderProgress(static_cast<float>(i), 3.0f), !(stop && i == 2)) << i;
            if (stop && i == 1) state.RequestStop();
        }
        EXPECT_FALSE(state.OnRenderFrame(nullptr, 160, 120, 3, 0));
        EXPECT_EQ(state.PendingThumb(), stop ? 1 : 2);
        ASSERT_EQ(ctrl->viewRecord()->soundCues, (std::vector<std::int32_t>{(1 << 16) | 5}));
        state.Done(0);
        // Played at once either way, from its first frame.
        EXPECT_TRUE(ctrl->viewPlaying()) << stop;
        EXPECT_EQ(ctrl->viewFrame(), 0);
        EXPECT_EQ(ctrl->viewPicture().pixelColor(3, 3), QColor(200, 20, 0));
        EXPECT_EQ(ctrl->Cache().Has(2, 1), !stop) << stop;
        EXPECT_EQ(std::filesystem::exists(ctrl->Cache().PathOf(CPreviewCache::KeyOf(2, 1))), !stop);
        ctrl->Stop();
    }
}

}  // namespace
