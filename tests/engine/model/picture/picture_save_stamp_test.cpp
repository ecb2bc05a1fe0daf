// The Save stamp: saving in place commits the current store before the
// objects, and the objects' last commit stamps the current store's commit
// counter into the root. An open that finds stamp and counter apart replays
// the picture; one that finds them equal does not. A power cut at every
// event of a Save in place with a lens added leaves a file whose reopened
// pixels are a full replay of the graphics it holds, old or new.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/pixels/color/pix_types.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/power_loss.h"
#include "support/replay_ops.h"
#include "picture_on_file_test.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// The inverting lens operation, stored under a concrete class id of the
// format so that a reopened file holds it again while a StampOpClass lives
// (made after the session, which registers the classes afresh).
constexpr Otype STAMP_OP_CLASS_ID = 81;

class StampInvertOp : public InvertTestOp {
public:
    StampInvertOp() : InvertTestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, STAMP_OP_CLASS_ID)) {}
    explicit StampInvertOp(const ImplConstr& ic) : InvertTestOp(ic) {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<StampInvertOp>(mgr, out, is_new);
    }
};

class StampOpClass {
public:
    StampOpClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STAMP_OP_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) StampInvertOp(ic);
            });
    }
    ~StampOpClass() { PERS_CLASS_FACTORY::registerClass(STAMP_OP_CLASS_ID, previous_); }
    StampOpClass(const StampOpClass&) = delete;
    StampOpClass& operator=(const StampOpClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

const BBOX STAMP_FIRST_LENS(5, 4, 40, 30), STAMP_SECOND_LENS(10, 20, 60, 45);

class PictureSaveStampTest : public PictureOnFileTest {
protected:
    // A session of its own with the lens operation's class.
    void freshSession() {
        op_class_.reset();
        newSession("5");
        op_class_ = std::make_unique<StampOpClass>();
    }
    void TearDown() override {
        op_class_.reset();
        PictureOnFileTest::TearDown();
    }

    // A lens over the box inverting it, its change noted and shown: the
    // current store holds the pixels of the graphics.
    static void addInvertingLens(PICTURE& picture, const BBOX& box) {
        REGION* region =
            REGION::create(RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom)), "t");
        LENS* lens = nullptr;
        picture.addLens(region, &lens);
        ASSERT_NO_FAILURE();
        StampInvertOp invert;
        lens->addOp(&invert, nullptr, nullptr, &picture);
        ASSERT_NO_FAILURE();
        BBOX changed, replay;
        picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay,
                                  TRUE);
        picture.updateArea(&changed, &replay);
        ASSERT_NO_FAILURE();
    }

    // A picture file with one inverting lens, saved in place and closed.
    void makeSavedFile(const std::string& text) {
        freshSession();
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        createFromRandom(picture, TRUE, 3);
        ASSERT_NO_FAILURE();
        picture.softCommit();
        addInvertingLens(picture, STAMP_FIRST_LENS);
        picture.revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(picture.isSaveStampCurrent());
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }

    // What a full replay of the graphics the open picture holds gives: its
    // base pixels with every lens inverting its region box in turn.
    static Pixels fullReplayOf(PICTURE& picture) {
        Pixels expected = pixelsOf(picture.viewFullStore(), RGBA8, whole());
        GRAPHIC_LIST* graphics = nullptr;
        picture.viewGraphicList(&graphics);
        GRAPHIC* graphic = nullptr;
        Boolean found = FALSE;
        for (graphics->viewFirst(&graphic, &found); found; graphics->viewNext(&graphic, &found))
            applyReference(expected, W, H, {graphic->viewRegionBox(), false});
        return expected;
    }

    std::unique_ptr<StampOpClass> op_class_;
};

// What an open finds: whether it replayed (graphic notes), the lenses, and
// whether the pixels are a full replay of them.
struct OPENED {
    bool opened = false;
    std::int32_t replays = 0;
    std::int32_t lenses = 0;
    bool replayed_pixels = false;
    Pixels pixels;
};

OPENED openAndLook(const std::string& text, const std::function<Pixels(PICTURE&)>& reference) {
    OPENED seen;
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.open(FALSE, FALSE);
    if (statusFailed()) return seen;
    seen.opened = true;
    seen.replays = picture.graphic_notes;
    picture.countLenses(&seen.lenses);
    seen.pixels = pixelsOf(picture.viewCurrentStore(), RGBA8, BBOX(0, 0, 69, 49));
    seen.replayed_pixels = seen.pixels == reference(picture);
    picture.close(FALSE);
    return seen;
}

// A stale stamp replays on open, a current one does not: the replay is
// decided by the stamp alone (pixels committed and stamped again stay as
// they are, even when they are not those of the graphics).
TEST_F(PictureSaveStampTest, AnOpenReplaysOnlyWhenTheStampIsStale) {
    struct CASE {
        const char* name;
        bool scribble;  // other pixels committed into the current store
        enum { KEEP, ZERO, RESTAMP } stamp;
        bool replays;
    } cases[] = {{"saved in place", false, CASE::KEEP, false},
                 {"pixels committed after the save", true, CASE::KEEP, true},
                 {"a file from before the stamp", true, CASE::ZERO, true},
                 {"pixels committed and stamped again", true, CASE::RESTAMP, false}};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = folder_ / ("stamp" + std::to_string(n++) + ".vtl");
        makeSavedFile(text);
        ASSERT_NO_FAILURE();
        Pixels saved, scribbled;
        {
            freshSession();
            VL_PATH path(text.c_str());
            PICTURE picture(&path, 0.0);
            picture.open(FALSE, FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(picture.graphic_notes, 0) << "a file saved in place opens as it is";
            saved = pixels(picture);
            EXPECT_TRUE(same(saved, fullReplayOf(picture), "saved pixels"));
            if (c.scribble) {
                edit(picture, BBOX(0, 0, 69, 49), 77);
                picture.viewCurrentStore()->commit();
                ASSERT_NO_FAILURE();
                scribbled = pixels(picture);
            }
            PICTURE_ROOT* root = picture.viewPictureRoot();
            if (c.stamp == CASE::ZERO) root->setSaveStamp(0);
            if (c.stamp == CASE::RESTAMP) root->setSaveStamp(picture.viewCurrentStoreCommitCounter());
            if (c.stamp != CASE::KEEP) picture.PERS_OBJECT_FILE::commit();
            ASSERT_NO_FAILURE();
            EXPECT_EQ(picture.isSaveStampCurrent() != FALSE, !c.replays);
            picture.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        freshSession();
        const OPENED seen = openAndLook(text, fullReplayOf);
        ASSERT_TRUE(seen.opened) << pending();
        EXPECT_EQ(seen.replays, c.replays ? 1 : 0);
        EXPECT_EQ(seen.lenses, 1);
        if (c.replays) {
            EXPECT_TRUE(same(seen.pixels, saved, "replayed on open"));
        } else {
            EXPECT_TRUE(same(seen.pixels, c.scribble ? scribbled : saved, "opened as committed"));
        }
    }
}

// The bytes of every file in the folder, by name.
std::map<std::string, std::string> folderBytes(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files["/" + entry.path().filename().string()] = readFileBytes(entry.path().string());
    return files;
}

// A Save in place with a lens added, cut before each of its events in turn
// (every write, size change, sync, name made or deleted) and once after it,
// in the three ways: the reopened file holds the old graphics or the new,
// and its pixels are a full replay of them.
TEST_F(PictureSaveStampTest, ASaveCutAnywhereReopensWithThePixelsOfItsGraphics) {
    const std::string folder = folder_.path();
    const std::string text = folder_ / "cut.vtl";
    makeSavedFile(text);
    ASSERT_NO_FAILURE();
    const std::map<std::string, std::string> saved = folderBytes(folder);
    const POWER_LOSS_RUN run = [&](const POWER_LOSS_ARM& arm) {
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.open(FALSE, FALSE);
        picture.softCommit();
        addInvertingLens(picture, STAMP_SECOND_LENS);
        arm();
        picture.revertToCurrent(TRUE);
        picture.close(FALSE);
    };
    int unsynced = -1;
    const int events = countPowerLossEvents(folder, run, &unsynced);
    ASSERT_NO_FAILURE();
    ASSERT_GT(events, 0);
    // Uncut: the new graphics, their pixels, no replay.
    {
        const OPENED seen = openAndLook(text, fullReplayOf);
        ASSERT_TRUE(seen.opened) << pending();
        EXPECT_EQ(seen.lenses, 2);
        EXPECT_EQ(seen.replays, 0);
        EXPECT_TRUE(seen.replayed_pixels);
    }
    std::vector<int> points;
    for (int k = 0; k <= events; ++k) points.push_back(k);
    int old_graphics = 0, new_graphics = 0, replayed = 0;
    for (int k : points) {
        for (std::uint64_t v = 0; v < std::size(POWER_CUT_WAYS); ++v) {
            SCOPED_TRACE(std::string("cut before event ") + std::to_string(k + 1) + ", " + POWER_CUT_WAYS[v].name);
            restoreFolder(folder, saved);
            const std::uint64_t seed = static_cast<std::uint64_t>(k) * 7919u + v;
            ASSERT_EQ(runWithPowerCut(folder, k, POWER_CUT_WAYS[v].kind, seed, run), platform::POWER_CUT_EXIT_CODE);
            const OPENED seen = openAndLook(text, fullReplayOf);
            ASSERT_TRUE(seen.opened) << pending();
            EXPECT_TRUE(seen.lenses == 1 || seen.lenses == 2) << seen.lenses << " lenses";
            EXPECT_TRUE(seen.replayed_pixels) << "the pixels are not those of the " << seen.lenses << " lenses held";
            (seen.lenses == 2 ? new_graphics : old_graphics) += 1;
            replayed += seen.replays > 0 ? 1 : 0;
        }
    }
    std::printf("save in place: %d events cut: old graphics %d, new graphics %d, replayed on open %d\n", events,
                old_graphics, new_graphics, replayed);
    EXPECT_GT(old_graphics, 0);
    EXPECT_GT(new_graphics, 0);
    EXPECT_GT(replayed, 0) << "some cut fell between the two commits";
}

}  // namespace
