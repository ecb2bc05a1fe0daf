// The session's preferences and working folders: start values from an empty
// profile, values read back, the fourteen keys written in order at exit (and
// the bytes of the profile file), and the preferences dialog's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "platform/profile.h"
#include "support/canvas_fakes.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/profile_fake.h"

namespace {

class SessionPreferencesTest : public EngineTest {
protected:
    // The preferences' start values and the default folders under data.
    static void expectStartValues(const SESSION& session, const std::string& data) {
        EXPECT_EQ(session.isAntialiasOn(), 1);
        EXPECT_EQ(session.reveal_layer_percent, 80);
        EXPECT_EQ(session.mask_layer_percent, 60);
        EXPECT_EQ(session.grid_width, 64.0f);
        EXPECT_EQ(session.grid_height, 64.0f);
        EXPECT_EQ(session.pressure, 0);
        EXPECT_EQ(session.brush_preview, 0);
        EXPECT_EQ(session.plug_in_dir, data);
        EXPECT_EQ(session.scratch_dir, data + "Temporary Items/QVX Cache Folder/");
        EXPECT_EQ(session.lens_lib_dir, data + "Still TW Library/");
        EXPECT_EQ(session.animation_lib_dir, data + "Animation TW Library/");
        EXPECT_EQ(session.sound_clip_dir, data + "Sound Clip Dir");
        EXPECT_EQ(session.sound_index_file, data + "SoundIndex");
        EXPECT_EQ(session.export_image_dir, data + "Export Image");
    }
    // The fourteen keys as written, in order, for the default folders.
    static std::vector<std::string> defaultWrites(const std::string& data) {
        return {"General/Antialias=1",
                "General/RevealLayer=80",
                "General/MaskLayer=60",
                "General/GridWidth=64",
                "General/GridHeight=64",
                "General/Pressure=0",
                "General/BrushPrev=0",
                "General/PlugInDir=" + data,
                "General/ScratchDir=" + data + "Temporary Items/QVX Cache Folder/",
                "General/LensLibDir=" + data + "Still TW Library/",
                "General/AnimationLibDir=" + data + "Animation TW Library/",
                "General/SoundClipDir=" + data + "Sound Clip Dir",
                "General/SoundIndexFile=" + data + "SoundIndex",
                "General/ExportImageDir=" + data + "Export Image"};
    }
    TempFolder folder_;
};

// An empty profile: the start values and the default folders, made on disk
// (all but the index file and the scratch parent's last folder, which the
// scratch files make); the scratch folder is made under "ScratchDir". At
// exit the fourteen keys go out in order, then "Apps", then one flush.
TEST_F(SessionPreferencesTest, EmptyProfileGivesTheDefaultsAndExitWritesThemInOrder) {
    FakeProfile profile;
    const std::string data = folder_ / "data/Tallowin/";
    std::string scratch;
    {
        SESSION session;
        session.setProfile(&profile);
        session.setAppsWriter([](platform::Profile& p) { p.writeInt("Apps", "Open", 3); });
        session.initializePreferences(data);
        EXPECT_NO_FAILURE();
        expectStartValues(session, data);
        for (const char* made : {"Temporary Items", "Still TW Library", "Animation TW Library", "Sound Clip Dir",
                                 "Export Image", "Temporary Items/QVX Cache Folder"}) {
            EXPECT_TRUE(std::filesystem::is_directory(data + made)) << made;
        }
        EXPECT_FALSE(std::filesystem::exists(data + "SoundIndex"));
        VL_PATH* path = nullptr;
        session.viewScratchPath(&path);
        ASSERT_NE(path, nullptr);
        scratch = path->viewString();
        EXPECT_EQ(scratch.rfind(session.scratch_dir, 0), 0u) << scratch;
        EXPECT_TRUE(profile.writes.empty());
    }
    std::vector<std::string> expected = defaultWrites(data);
    expected.push_back("Apps/Open=3");
    EXPECT_EQ(profile.writes, expected);
    EXPECT_EQ(profile.flushes, 1);
    EXPECT_FALSE(std::filesystem::exists(scratch));
}

// What the profile holds is taken: integers as they are (low bytes for the
// switches), "PlugInDir" and "ScratchDir" only when the path exists, the
// other folders as read; a value that is no number keeps the default.
TEST_F(SessionPreferencesTest, ProfileValuesAreReadWithTheirRules) {
    const std::string data = folder_ / "data/";
    const std::string plug_ins = folder_ / "plug ins";
    std::filesystem::create_directory(plug_ins);
    FakeProfile profile;
    profile.values = {
        {{"General", "Antialias"}, "256"},   {{"General", "RevealLayer"}, "25"},
        {{"General", "MaskLayer"}, "none"},  {{"General", "GridWidth"}, "8"},
        {{"General", "GridHeight"}, "-16"},  {{"General", "Pressure"}, "1"},
        {{"General", "BrushPrev"}, "257"},   {{"General", "PlugInDir"}, plug_ins},
        {{"General", "ScratchDir"}, folder_ / "missing/"},
        {{"General", "LensLibDir"}, folder_ / "also missing/"},
        {{"Other", "SoundIndexFile"}, "/elsewhere"},
    };
    SESSION session;
    session.setProfile(&profile);
    session.initializePreferences(data);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(session.isAntialiasOn(), 0);
    EXPECT_EQ(session.reveal_layer_percent, 25);
    EXPECT_EQ(session.mask_layer_percent, 60);
    EXPECT_EQ(session.grid_width, 8.0f);
    EXPECT_EQ(session.grid_height, -16.0f);
    EXPECT_EQ(session.pressure, 1);
    EXPECT_EQ(session.brush_preview, 1);
    EXPECT_EQ(session.plug_in_dir, plug_ins);
    EXPECT_EQ(session.scratch_dir, data + "Temporary Items/QVX Cache Folder/");
    EXPECT_EQ(session.lens_lib_dir, folder_ / "also missing/");
    EXPECT_EQ(session.sound_index_file, data + "SoundIndex");
    session.setProfile(nullptr);
}

// The profile file after a run, byte for byte: the user's other sections
// and comments stay, "General" is filled in place in the fixed order (the
// grid truncated), "Apps" follows.
TEST_F(SessionPreferencesTest, ExitWritesTheProfileFileByteForByte) {
    const std::string data = folder_ / "data/";
    const std::string file = folder_ / "config/Tallowin/ZEPHYRA!.conf";
    std::filesystem::create_directories(folder_ / "config/Tallowin");
    writeFileBytes(file, "; settings\n[Window]\nx=4\n\n[General]\nMaskLayer=55\n");
    {
        platform::IniProfile profile(file, {});
        SESSION session;
        session.setProfile(&profile);
        session.setAppsWriter([](platform::Profile& p) { p.writeString("Apps", "Recent", "a.vtl"); });
        session.initializePreferences(data);
        EXPECT_EQ(session.mask_layer_percent, 55);
        session.grid_width = 31.9f;
        session.grid_height = -2.5f;
    }
    EXPECT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(file),
              "; settings\n[Window]\nx=4\n\n[General]\nMaskLayer=55\nAntialias=1\nRevealLayer=80\n"
              "GridWidth=31\nGridHeight=-2\nPressure=0\nBrushPrev=0\n"
              "PlugInDir=" + data + "\nScratchDir=" + data + "Temporary Items/QVX Cache Folder/\n"
              "LensLibDir=" + data + "Still TW Library/\nAnimationLibDir=" + data + "Animation TW Library/\n"
              "SoundClipDir=" + data + "Sound Clip Dir\nSoundIndexFile=" + data + "SoundIndex\n"
              "ExportImageDir=" + data + "Export Image\n\n[Apps]\nRecent=a.vtl\n");
}

// Without a profile nothing is read or written; a profile that cannot be
// saved is reported.
TEST_F(SessionPreferencesTest, NoProfileAndAFailingSave) {
    {
        SESSION session;
        session.initializePreferences(folder_ / "data/");
        EXPECT_NO_FAILURE();
        expectStartValues(session, folder_ / "data/");
        session.savePreferences();
        EXPECT_NO_FAILURE();
    }
    writeFileBytes(folder_ / "file", "x");
    platform::IniProfile blocked(folder_ / "file/ZEPHYRA!.conf", {});
    SESSION session;
    session.setProfile(&blocked);
    session.savePreferences();
    EXPECT_EQ(statusCode(), -1512);
    clearError();
    session.setProfile(nullptr);
}

// The dialog's values are kept and written with or without an edit window
// (the percents truncated, pressure only when pen pressure is offered, low
// bytes of the switches): a change made while no picture is open is not
// lost.
TEST_F(SessionPreferencesTest, SetPreferencesKeepsValuesWithOrWithoutAnEditWindow) {
    const std::string data = folder_ / "data/";
    FakeProfile profile;
    SESSION session;
    session.setProfile(&profile);
    session.initializePreferences(data);
    session.setPreferences(10.9f, 20.2f, 0, 1, 1, 99, "/p", "/s");
    EXPECT_EQ(session.reveal_layer_percent, 10);
    EXPECT_EQ(session.mask_layer_percent, 20);
    EXPECT_EQ(session.isAntialiasOn(), 0);
    EXPECT_EQ(session.brush_preview, 1);
    EXPECT_EQ(session.plug_in_dir, "/p");
    EXPECT_EQ(session.scratch_dir, "/s");
    ASSERT_EQ(profile.writes.size(), 14u);
    EXPECT_EQ(profile.writes[1], "General/RevealLayer=10");
    EXPECT_EQ(profile.writes[7], "General/PlugInDir=/p");

    PICTURE picture(16, 16);
    BRED bred(&picture);
    session.setCurrentBred(&bred);
    profile.writes.clear();
    session.setPreferences(30.9f, 40.2f, 0x100, 1, 0x101, 99, "/q", "/s");
    EXPECT_EQ(session.reveal_layer_percent, 30);
    EXPECT_EQ(session.mask_layer_percent, 40);
    EXPECT_EQ(session.isAntialiasOn(), 0);
    EXPECT_EQ(session.pressure, 0);
    EXPECT_EQ(session.brush_preview, 1);
    EXPECT_EQ(session.plug_in_dir, "/q");
    EXPECT_EQ(session.scratch_dir, "/s");
    ASSERT_EQ(profile.writes.size(), 14u);
    EXPECT_EQ(profile.writes[1], "General/RevealLayer=30");
    EXPECT_EQ(profile.writes[8], "General/ScratchDir=/s");

    session.pressure_capable = 1;
    session.setPreferences(10.0f, 20.0f, 1, 0x201, 0, 0, "/p", "/s");
    EXPECT_EQ(session.pressure, 1);
    session.setCurrentBred(nullptr);
    session.setProfile(nullptr);
    EXPECT_NO_FAILURE();
}

// The dialog's percents reach the current picture's layers that the window
// shows, as the opacity (100 - percent) / 100 read back from each layer: a
// changed reveal percent goes to the reveal and lens-preview layers, a
// changed mask percent to the region layer; a layer the window does not show
// and a percent equal to the one kept leave the layer as it is.
TEST_F(SessionPreferencesTest, SetPreferencesHandsTheOpacitiesToTheShownLayers) {
    FakeProfile profile;
    SESSION session;
    session.setProfile(&profile);
    session.initializePreferences(folder_ / "data/");
    PICTURE picture(16, 16);
    ASSERT_NE(picture.viewRevealLayer(), nullptr);
    Q418_CANVAS canvas;
    canvas.setVisibleBBox(BBOX(0, 0, 15, 15));
    FakeCanvasPane pane;
    pane.canvas = &canvas;
    FakeCanvasDoc document(&picture);
    BRED window(&pane, &document, FALSE);
    ASSERT_NO_FAILURE();
    session.setCurrentBred(&window);
    session.setCurrentPicture(&picture);
    auto opacities = [&picture]() {
        return std::vector<float>{picture.viewRevealLayer()->viewOpacityFloat(),
                                  picture.viewLensPreviewLayer()->viewOpacityFloat(),
                                  picture.viewRegionLayer()->viewOpacityFloat()};
    };
    const std::vector<float> made = opacities();
    EXPECT_EQ(made, (std::vector<float>{0.2f, 0.25f, 0.9f}));

    struct STEP {
        const char* what;
        bool reveal, lens_preview, region;  // the layers the window shows
        float reveal_percent, mask_percent;
        std::vector<float> expected;  // reveal, lens preview, region
        // The reveal layer's code, trunc(opacity x 255 + 0.5): 30 x 0.01 in
        // floats lies just under 0.3, which gives 76.
        std::uint8_t reveal_byte;
    };
    const STEP steps[] = {
        {"nothing shown", false, false, false, 30.0f, 40.0f, made, 51},
        {"reveal and region shown", true, false, true, 70.0f, 25.0f, {0.3f, 0.25f, 0.75f}, 76},
        {"lens preview shown, mask unchanged", false, true, true, 10.0f, 25.0f, {0.3f, 0.9f, 0.75f}, 76},
        {"percents as kept", true, true, true, 10.0f, 25.0f, {0.3f, 0.9f, 0.75f}, 76},
        {"all shown", true, true, true, 55.5f, 100.0f, {0.445f, 0.445f, 0.0f}, 113},
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.what);
        step.reveal ? window.activateRevealLayer() : window.deactivateRevealLayer();
        step.lens_preview ? window.activateLensPreviewLayer() : window.deactivateLensPreviewLayer();
        step.region ? window.activateRegionLayer() : window.deactivateRegionLayer();
        ASSERT_NO_FAILURE();
        session.setPreferences(step.reveal_percent, step.mask_percent, 1, 0, 0, 0, "/p", "/s");
        ASSERT_NO_FAILURE();
        const std::vector<float> got = opacities();
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], step.expected[i]) << i;
        EXPECT_EQ(picture.viewRevealLayer()->viewOpacityByte(), step.reveal_byte);
        EXPECT_EQ(session.reveal_layer_percent, static_cast<std::int32_t>(step.reveal_percent));
        EXPECT_EQ(session.mask_layer_percent, static_cast<std::int32_t>(step.mask_percent));
    }
    EXPECT_EQ(profile.writes[profile.writes.size() - 13], "General/RevealLayer=55");
    session.setCurrentBred(nullptr);
    session.setCurrentPicture(nullptr);
    session.setProfile(nullptr);
}

}  // namespace
