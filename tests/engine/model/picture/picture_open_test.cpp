// A picture on a picture file of its own, opened and closed again: what the
// stores hold after a new session reopens the file, the counting of nested
// opens, the scratch current store, damaged files, the size queries and the
// removal of the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

constexpr std::int32_t OPEN_W = 300;
constexpr std::int32_t OPEN_H = 200;
// R of a OPEN_W x OPEN_H ARGB picture: the packed colour bytes and a header area.
constexpr std::int64_t R = std::int64_t{OPEN_W} * OPEN_H * 3 + 1024;

// Random opaque A, R, G, B pixels (a picture file keeps no alpha).
std::vector<std::uint8_t> openPixels(unsigned seed) {
    std::vector<std::uint8_t> pixels = randomBytes(std::size_t{OPEN_W} * OPEN_H * 4, seed);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

}  // namespace

class PictureOpenTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
    }

    std::string pathText(const std::string& name) { return folder_ / name; }

    // The fixture: an opaque photograph-like picture written as a PNG file
    // and read back as A, R, G, B pixels.
    std::vector<std::uint8_t> pngFixture() {
        const std::vector<std::uint8_t> smooth = smoothPicture(OPEN_W, OPEN_H, RGBA8, 7);
        std::vector<std::uint8_t> rgb;
        for (std::size_t i = 0; i < smooth.size(); i += 4) rgb.insert(rgb.end(), &smooth[i + 1], &smooth[i + 4]);
        const std::string png = pathText("fixture.png");
        EXPECT_TRUE(golden::writePng(png, rgb, OPEN_W, OPEN_H, 3));
        std::int32_t w = 0, h = 0;
        std::vector<std::uint8_t> argb = golden::readPng(png, PNG_FORMAT_ARGB, &w, &h);
        EXPECT_EQ(w, OPEN_W);
        EXPECT_EQ(h, OPEN_H);
        std::filesystem::remove(png);
        return argb;
    }

    // A picture file made at the path from the pixels (with the current
    // store in the file or not), committed and closed.
    void makeFile(const std::string& text, const std::vector<std::uint8_t>& pixels, Boolean current_in_file = TRUE,
                  Boolean overlay = FALSE) {
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(current_in_file);
        StorePtr source = storeOf(OPEN_W, OPEN_H, RGBA8, pixels);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        ASSERT_NO_FAILURE();
        if (overlay) {
            picture.markOverlayLayer(TRUE);
            picture.commit();
            ASSERT_NO_FAILURE();
        }
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(picture.isOpen());
    }

    // A session of its own, as when the program starts again.
    void newSession() {
        delete session_;
        session_ = new SESSION;
        session_->setScratchParent(parent_.path());
    }

    // Every pixel of the store equals the expected pixels.
    static void expectPixels(PIX_STORE* store, const std::vector<std::uint8_t>& expected, const std::string& name) {
        ASSERT_NE(store, nullptr) << name;
        const std::vector<std::uint8_t> got = pixelsOf(store, RGBA8, BBOX(0, 0, OPEN_W - 1, OPEN_H - 1));
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), OPEN_W, OPEN_H, 4, 0, true),
                                GOLDEN_VIEW::of(expected.data(), OPEN_W, OPEN_H, 4, 0, true), 0, name));
    }

    // A closed picture: not open, no store, no tree.
    static void expectClosed(PICTURE& picture) {
        EXPECT_FALSE(picture.isOpen());
        EXPECT_EQ(picture.viewOpenCount(), 0);
        EXPECT_EQ(picture.viewFullStore(), nullptr);
        EXPECT_EQ(picture.viewCurrentStore(), nullptr);
        EXPECT_EQ(picture.viewPictureRoot(), nullptr);
    }

    TempFolder folder_;
};

// A picture made from the PNG fixture, closed, and reopened by a new session:
// both stores hold the fixture's pixels, the current store is sub-file 2 at
// R, the pixel type and size come from the file, the first open's flags
// are those of a picture without graphics.
TEST_F(PictureOpenTest, APictureReopenedInANewSessionHoldsItsPixels) {
    const std::vector<std::uint8_t> fixture = pngFixture();
    ASSERT_EQ(fixture.size(), std::size_t{OPEN_W} * OPEN_H * 4);
    const std::string text = pathText("round.vtl");
    makeFile(text, fixture);
    newSession();

    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 0);
    picture.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 1);
    EXPECT_TRUE(picture.isOpenForEditing());
    ASSERT_NE(picture.viewPictureRoot(), nullptr);
    EXPECT_NE(picture.viewCurrentOpLayer(), nullptr);
    EXPECT_EQ(picture.viewPixelType(), RGBA8);
    std::int16_t w = 0, h = 0;
    picture.viewSize(&w, &h);
    EXPECT_EQ(w, OPEN_W);
    EXPECT_EQ(h, OPEN_H);
    EXPECT_TRUE(picture.wasOpenedOnce());
    EXPECT_TRUE(picture.isBaseLayerEmpty());
    EXPECT_FALSE(picture.hasContent());
    EXPECT_FALSE(picture.isOffline());
    EXPECT_TRUE(picture.isCurrentStoreInFile());
    EXPECT_EQ(picture.viewCurrentLayerIndex(), 0);
    BBOX ref;
    picture.viewReplayBBox(&ref);
    EXPECT_EQ(ref, BBOX(0, 0, OPEN_W - 1, OPEN_H - 1));

    PIX_STORE* full = picture.viewFullStore();
    PIX_STORE* current = picture.viewCurrentStore();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_NE(full, current);
    EXPECT_EQ(full->viewFileId(), PICTURE_FULL_STORE_ID);
    EXPECT_EQ(current->viewFileId(), PICTURE_CURRENT_STORE_ID);
    EXPECT_EQ(current->viewFileOffset(), R);
    EXPECT_GE(current->viewLayerLevelCount(), 1);
    EXPECT_EQ(current->viewCurrLayerLevel(), -1);
    expectPixels(full, fixture, "full");
    expectPixels(current, fixture, "current");
    // The region layer's mask is made for the picture.
    EXPECT_NE(picture.viewExistingRegionMaskStore(), nullptr);
    EXPECT_TRUE(scratchFiles().empty());
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

// Opening an open picture only counts: one close leaves the same stores, the
// last one removes them with the tree; the picture opens again afterwards.
// Opens for the objects only open the object file and nothing else; the
// first open that asks for the pixels then builds the stores.
TEST_F(PictureOpenTest, NestedOpensKeepTheStoresUntilTheLastClose) {
    const std::string text = pathText("nested.vtl");
    const std::vector<std::uint8_t> pixels = openPixels(3);
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    StorePtr source = storeOf(OPEN_W, OPEN_H, RGBA8, pixels);
    picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 1);
    PIX_STORE* const full = picture.viewFullStore();
    PIX_STORE* const current = picture.viewCurrentStore();
    picture.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 2);
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 1);
    EXPECT_EQ(picture.viewFullStore(), full);
    EXPECT_EQ(picture.viewCurrentStore(), current);
    EXPECT_NE(picture.viewPictureRoot(), nullptr);
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
    expectClosed(picture);
    EXPECT_EQ(picture.viewCurrentOpLayer(), nullptr);
    EXPECT_EQ(picture.viewExistingRegionMaskStore(), nullptr);

    // For the objects only, for browsing: the tree, no store.
    picture.open(TRUE, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 1);
    EXPECT_FALSE(picture.isOpenForEditing());
    EXPECT_NE(picture.viewPictureRoot(), nullptr);
    EXPECT_EQ(picture.viewFullStore(), nullptr);
    EXPECT_EQ(picture.viewCurrentStore(), nullptr);
    picture.open(TRUE, TRUE);
    EXPECT_EQ(picture.viewFullStore(), nullptr);
    picture.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewOpenCount(), 3);
    expectPixels(picture.viewFullStore(), pixels, "full");
    expectPixels(picture.viewCurrentStore(), pixels, "current");
    picture.close(FALSE);
    picture.close(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_NE(picture.viewCurrentStore(), nullptr);
    picture.close(TRUE);
    ASSERT_NO_FAILURE();
    expectClosed(picture);
}

// A picture whose root has the overlay bit, or whose file was made without
// its current store (opened with the in-file flag set or clear), opens on a
// scratch current store: a duplicate of the full store read through it, the
// in-file flag cleared, the session's cursors refreshed. The last close
// removes the scratch file; the picture file keeps every byte.
TEST_F(PictureOpenTest, AScratchCurrentStoreServesOverlayAndScratchPictures) {
    struct CASE {
        const char* name;
        Boolean made_in_file, overlay, flag_at_open;
    };
    const std::vector<std::uint8_t> pixels = openPixels(11);
    for (const CASE& c : {CASE{"overlay", TRUE, TRUE, TRUE}, CASE{"made-scratch", FALSE, FALSE, TRUE},
                          CASE{"made-scratch-flag-clear", FALSE, FALSE, FALSE}}) {
        SCOPED_TRACE(c.name);
        const std::string text = pathText(std::string(c.name) + ".vtl");
        makeFile(text, pixels, c.made_in_file, c.overlay);
        ASSERT_TRUE(scratchFiles().empty());
        const std::string before = readFileBytes(text);
        newSession();
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(c.flag_at_open);
        picture.open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(picture.isCurrentStoreInFile());
        EXPECT_EQ(picture.hasOverlayLayer(), c.overlay);
        EXPECT_EQ(session_->cursor_updates, 1);
        PIX_STORE* current = picture.viewCurrentStore();
        ASSERT_NE(current, nullptr);
        EXPECT_NE(current, picture.viewFullStore());
        EXPECT_EQ(scratchFiles().size(), 1u);
        auto* raster = dynamic_cast<VL_RASTER_FILE*>(current);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(raster->viewSrcRasterFile(), picture.viewFullStore());
        expectPixels(current, pixels, "current");
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(scratchFiles().empty());
        EXPECT_EQ(readFileBytes(text), before);
    }
}

// Damaged picture files: the failure is reported and nothing stays open, no
// store, no tree, no scratch file; the file keeps its bytes.
TEST_F(PictureOpenTest, ADamagedFileReportsACodeAndLeavesNothingOpen) {
    const std::string text = pathText("good.vtl");
    makeFile(text, openPixels(5));
    const std::string good = readFileBytes(text);
    struct CASE {
        const char* name;
        std::string bytes;
        Status_Code code;
    };
    std::string no_raster = good;
    no_raster[66] = 'X';  // sub-file 1's raster magic
    std::string no_current = good;
    no_current[static_cast<std::size_t>(R) + 66] = 'X';  // sub-file 2's raster magic
    std::string bad_version = good;
    bad_version[66 + 16] = 2;  // sub-file 1's raster version
    for (const CASE& c : {CASE{"truncated", good.substr(0, static_cast<std::size_t>(2 * R) + 600), STATUS_SILENT},
                          CASE{"no-raster", no_raster, VL_RASTER_NOT_RASTER},
                          CASE{"no-current", no_current, VL_RASTER_NOT_RASTER},
                          CASE{"version-2", bad_version, VL_RASTER_BAD_VERSION}}) {
        SCOPED_TRACE(c.name);
        const std::string damaged = pathText(std::string(c.name) + ".vtl");
        writeFileBytes(damaged, c.bytes);
        VL_PATH path(damaged.c_str());
        PICTURE picture(&path, 0.0);
        picture.open(FALSE, FALSE);
        EXPECT_EQ(takeCode(), c.code);
        expectClosed(picture);
        EXPECT_TRUE(scratchFiles().empty());
        EXPECT_EQ(readFileBytes(damaged), c.bytes);
    }
}

// The size and box queries follow the work store; without one the size is the
// root's (none while closed) and the box stays as it was; null outputs are
// ignored.
TEST_F(PictureOpenTest, TheSizeQueriesFollowTheWorkStore) {
    const std::string text = pathText("sizes.vtl");
    makeFile(text, openPixels(2));
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    const BBOX sentinel(5, 6, 7, 8);
    struct STATE {
        const char* name;
        Boolean open, objects_only;
        std::int32_t width, height;
        BBOX box;
    };
    for (const STATE& s : {STATE{"closed", FALSE, FALSE, 0, 0, sentinel},
                           STATE{"objects only", TRUE, TRUE, OPEN_W, OPEN_H, sentinel},
                           STATE{"open", TRUE, FALSE, OPEN_W, OPEN_H, BBOX(0, 0, OPEN_W - 1, OPEN_H - 1)}}) {
        SCOPED_TRACE(s.name);
        if (s.open) picture.open(TRUE, s.objects_only);
        ASSERT_NO_FAILURE();
        std::int32_t width = -1, height = -1;
        picture.viewRefSize(&width, &height);
        EXPECT_EQ(width, s.width);
        EXPECT_EQ(height, s.height);
        picture.viewRefSize(nullptr, &height);
        picture.viewRefSize(&width, nullptr);
        picture.viewRefSize(nullptr, nullptr);
        BBOX box = sentinel;
        picture.viewBBox(&box);
        EXPECT_EQ(box, s.box);
        EXPECT_NO_FAILURE();
        if (s.open) picture.close(TRUE);
        ASSERT_NO_FAILURE();
    }
}

// The size and tile size of a closed picture: opened for the question and
// closed again, also when the question fails (no work store, or one not
// set); an open picture keeps its open count and its stores.
TEST_F(PictureOpenTest, SizeAndTileSizeLeaveTheOpenCountAsItWas) {
    const std::string text = pathText("tiles.vtl");
    makeFile(text, openPixels(4));
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    std::uint32_t w = 0, h = 0, tw = 0, th = 0;
    picture.viewSizeAndTileSize(&w, &h, &tw, &th);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(w, std::uint32_t{OPEN_W});
    EXPECT_EQ(h, std::uint32_t{OPEN_H});
    EXPECT_GT(tw, 0u);
    EXPECT_GT(th, 0u);
    expectClosed(picture);

    picture.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    PIX_STORE* const full = picture.viewFullStore();
    std::uint32_t tw2 = 0, th2 = 0;
    picture.viewSizeAndTileSize(&w, &h, &tw2, &th2);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(tw2, tw);
    EXPECT_EQ(th2, th);
    EXPECT_EQ(picture.viewOpenCount(), 1);
    EXPECT_EQ(picture.viewFullStore(), full);
    picture.close(FALSE);
    ASSERT_NO_FAILURE();

    // While replaying the work store is the replay store: none, or one whose
    // size cannot be read.
    StorePtr unset(FAST_RASTER::make("test"));
    for (PIX_STORE* replay : {static_cast<PIX_STORE*>(nullptr), unset.get()}) {
        picture.setReplayPixStore(replay);
        picture.setReplaying(TRUE);
        w = h = 0;
        picture.viewSizeAndTileSize(&w, &h, &tw, &th);
        EXPECT_NE(takeCode(), STATUS_OK);
        EXPECT_EQ(w, 0u);
        expectClosed(picture);
        picture.setReplaying(FALSE);
    }
}

// Removing the file of an open or a closed picture (its current store in the
// file or in a scratch store) leaves nothing on disk and clears the
// update-suspended and discard-on-close flags; the picture can be created
// again at the same path.
TEST_F(PictureOpenTest, RemovalLeavesNothingAndThePictureCanBeMadeAgain) {
    struct CASE {
        const char* name;
        Boolean open, in_file;
    };
    const std::vector<std::uint8_t> pixels = openPixels(9);
    for (const CASE& c : {CASE{"open", TRUE, TRUE}, CASE{"closed", FALSE, TRUE}, CASE{"open-scratch", TRUE, FALSE},
                          CASE{"closed-scratch", FALSE, FALSE}}) {
        SCOPED_TRACE(c.name);
        const std::string text = pathText(std::string(c.name) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(c.in_file);
        StorePtr source = storeOf(OPEN_W, OPEN_H, RGBA8, pixels);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(scratchFiles().size(), c.in_file ? 0u : 1u);
        if (!c.open) picture.close(FALSE);
        picture.setUpdatesSuspended(TRUE);
        picture.remove();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(namesIn(folder_.path()).empty());
        EXPECT_TRUE(scratchFiles().empty());
        expectClosed(picture);
        EXPECT_FALSE(picture.isUpdatesSuspended());
        EXPECT_FALSE(picture.isDiscardOnClose());

        // Made again, closed and opened: the pixels are there.
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(picture.isDiscardOnClose());
        picture.close(FALSE);
        picture.open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        expectPixels(picture.viewCurrentStore(), pixels, "current");
        picture.remove();
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(namesIn(folder_.path()).empty());
    }
}

// A picture whose file is not there: removal only clears the two flags.
TEST_F(PictureOpenTest, RemovingAMissingFileOnlyClearsTheFlags) {
    const std::string text = pathText("gone.vtl");
    const std::string other = pathText("other.vtl");
    writeFileBytes(other, "not ours");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(40, 30, RGBA8, 72.0f, nullptr);
    ASSERT_NO_FAILURE();
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
    std::filesystem::remove(text);
    picture.setUpdatesSuspended(TRUE);
    ASSERT_TRUE(picture.isDiscardOnClose());
    picture.remove();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture.isUpdatesSuspended());
    EXPECT_FALSE(picture.isDiscardOnClose());
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"other.vtl"});
    EXPECT_EQ(readFileBytes(other), "not ours");
}
