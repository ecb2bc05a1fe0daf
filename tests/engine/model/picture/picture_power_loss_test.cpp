// Crash safety of a picture's creation. The creation runs in a child process
// with the file layer's power-loss simulation armed for the picture's folder
// and the power cut before each of its events in turn (every write, size
// change, sync, name made or deleted) and once after it returned, in the three
// ways of support/power_loss.h. Afterwards the path holds no file, or a file
// that reads back through its layers as it was created: the root with its
// size and its "Current" snapshot, the full store with every pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/file_test.h"
#include "support/picture_file_reader.h"
#include "support/picture_pixels.h"
#include "support/power_loss.h"
#include "support/session_test.h"

namespace {

constexpr int CUT_WIDTH = 100, CUT_HEIGHT = 50;
// Crash points taken at random from a creation's events by default.
constexpr std::size_t SAMPLED_POINTS = 6;

// How a picture is made: blank with a fill colour, or from a store.
struct CUT_CREATION {
    const char* name;
    Boolean current_in_file;
    bool from_store;
};

}  // namespace

class PicturePowerLossTest : public SessionScratchTest {
protected:
    void cutEverywhere(const CUT_CREATION& c);

    TempFolder folder_;
};

// What a reader finds at the path: "no file", or the file's content.
struct FOUND {
    bool exists = false;
    PICTURE_FILE_CONTENT content;
    Status_Code code = 0;
};

void PicturePowerLossTest::cutEverywhere(const CUT_CREATION& c) {
    SCOPED_TRACE(c.name);
    const std::string folder = folder_.path();
    const std::string text = folder_ / "cut.vtl";
    RGB_COLOR fill;
    fill.setRGB(0.0f, 0.5f, 1.0f);
    const std::vector<std::uint8_t> source_bytes = randomBytes(CUT_WIDTH * CUT_HEIGHT * 4, 17);
    StorePtr source = storeOf(CUT_WIDTH, CUT_HEIGHT, RGBA8, source_bytes);
    ASSERT_NO_FAILURE();
    const POWER_LOSS_RUN run = [&](const POWER_LOSS_ARM& arm) {
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(c.current_in_file);
        arm();
        picture._create(CUT_WIDTH, CUT_HEIGHT, RGBA8, 72.0f, c.from_store ? nullptr : &fill,
                        c.from_store ? source.get() : nullptr, nullptr);
    };
    const auto find = [&]() {
        FOUND found;
        found.exists = fileExists(text);
        if (found.exists) found.content = readPictureFile(text);
        found.code = statusFailed() ? statusCode() : 0;
        clearError();
        return found;
    };

    // Once uncut: the picture as created, every change synced.
    restoreFolder(folder, {});
    int unsynced = -1;
    const int events = countPowerLossEvents(folder, run, &unsynced);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(unsynced, 0) << "the creation returned with changes not yet synced";
    ASSERT_GT(events, 0);
    const FOUND created = find();
    ASSERT_TRUE(created.exists);
    ASSERT_EQ(created.code, 0);
    const PICTURE_FILE_CONTENT& made = created.content;
    EXPECT_TRUE(made.root_found);
    EXPECT_EQ(made.width, CUT_WIDTH);
    EXPECT_EQ(made.height, CUT_HEIGHT);
    EXPECT_EQ(made.snapshots, 1);
    EXPECT_TRUE(made.current_snapshot);
    EXPECT_EQ(made.pixel_type, RGBA8);
    EXPECT_EQ(made.store_box, BBOX(0, 0, CUT_WIDTH - 1, CUT_HEIGHT - 1));
    if (c.from_store) {
        // Alpha is not kept: it reads back opaque.
        std::vector<std::uint8_t> expected = source_bytes;
        for (std::size_t i = 0; i < expected.size(); i += 4) expected[i] = 255;
        EXPECT_EQ(made.pixels, expected);
    } else {
        std::vector<std::uint8_t> expected;
        for (int i = 0; i < CUT_WIDTH * CUT_HEIGHT; ++i) expected.insert(expected.end(), {255, 0, 128, 255});
        EXPECT_EQ(made.pixels, expected);
    }

    // The crash points: every event with GLIMMORA_POWER_CUT_EVERY_EVENT set,
    // else a seeded choice of them (each creation has over a hundred, and
    // each cut costs a process), always with the first and the one after the
    // creation returned.
    std::vector<int> points;
    if (std::getenv("GLIMMORA_POWER_CUT_EVERY_EVENT")) {
        for (int k = 0; k <= events; ++k) points.push_back(k);
    } else {
        std::mt19937 choose(static_cast<unsigned>(events) * 31u + (c.from_store ? 7u : 3u) + (c.current_in_file ? 1u : 0u));
        points = {0, events};
        while (points.size() < SAMPLED_POINTS + 2) points.push_back(static_cast<int>(choose() % static_cast<unsigned>(events)));
        std::sort(points.begin(), points.end());
    }
    int no_file = 0, as_created = 0, other = 0;
    for (int k : points) {
        for (std::uint64_t v = 0; v < std::size(POWER_CUT_WAYS); ++v) {
            SCOPED_TRACE(std::string("cut before event ") + std::to_string(k + 1) + ", " + POWER_CUT_WAYS[v].name);
            restoreFolder(folder, {});
            const std::uint64_t seed = static_cast<std::uint64_t>(k) * 7919u + v;
            ASSERT_EQ(runWithPowerCut(folder, k, POWER_CUT_WAYS[v].kind, seed, run), platform::POWER_CUT_EXIT_CODE);
            const FOUND found = find();
            if (!found.exists) {
                ++no_file;
            } else if (found.code == 0 && found.content == made) {
                ++as_created;
            } else {
                ++other;
                ADD_FAILURE() << "neither no file nor the picture as created: code " << found.code << ", "
                              << found.content.width << " x " << found.content.height << ", root "
                              << found.content.root_found << ", " << found.content.pixels.size() << " pixel bytes, snapshots " << found.content.snapshots << ", pixels " << (found.content.pixels == made.pixels ? "same" : "differ") << ", first " << (found.content.pixels.empty() ? -1 : int(found.content.pixels[1]));
            }
        }
    }
    std::printf("%s: %d events, %zu cut: no file %d, as created %d, other %d\n", c.name, events, points.size(), no_file, as_created, other);
    EXPECT_GT(no_file, 0);
    EXPECT_GT(as_created, 0);
}

TEST_F(PicturePowerLossTest, ABlankCreationCutAnywhereLeavesNoFileOrThePicture) {
    cutEverywhere({"blank, current store in the file", TRUE, false});
}

TEST_F(PicturePowerLossTest, ACreationFromAStoreCutAnywhereLeavesNoFileOrThePicture) {
    cutEverywhere({"from a store, current store in the file", TRUE, true});
    cutEverywhere({"from a store, current store in a scratch file", FALSE, true});
}
