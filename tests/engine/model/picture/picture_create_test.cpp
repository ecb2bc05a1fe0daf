// A picture on a picture file of its own: what construction on a path makes
// (and leaves untouched on disk), the tiles it passes to its canvases, and
// the bytes of a newly created picture file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/foundation/core/byte_order.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "root_record.h"
#include "support/fake_foreign_file.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/stored_bytes.h"
#include "support/session_test.h"

namespace {

// A canvas layer that keeps the boxes of the tiles it is shown.
struct TileRecorder : CANVAS_LAYER {
    using CANVAS_LAYER::CANVAS_LAYER;
    void updatePixels(TILE* tile, PIX_VEC_LIST*) override {
        BBOX box;
        tile->viewBBox(box);
        shown.push_back(box);
    }
    std::vector<BBOX> shown;
};

}  // namespace

class PictureOnPathTest : public SessionScratchTest {
protected:
    std::string pathText(const std::string& name) { return folder_ / name; }

    TempFolder folder_;
};

// Construction on a path touches no disk: the object store is sub-file 3,
// class ids map to record ids 1..500 (ids beyond the table are their own),
// the overlay layers and the raster manager exist, nothing is open.
TEST_F(PictureOnPathTest, ConstructionOnAPathMakesTheCompanionsAndNoFile) {
    const std::string text = pathText("new.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 2.5);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(std::filesystem::exists(text));
    ASSERT_NE(picture.viewStore(), nullptr);
    EXPECT_EQ(picture.viewStore()->viewContainer()->viewFileId(), PICTURE_OBJECT_STORE_ID);
    EXPECT_STREQ(picture.viewStore()->viewPath()->viewString(), text.c_str());
    for (Otype class_id : {1, 2, 64, 320, 500, 501}) {
        std::int32_t record = 0;
        picture.recordIdOf(class_id, &record);
        EXPECT_EQ(record, class_id) << class_id;
    }
    std::int32_t class_id = 0;
    picture.classIdOf(500, &class_id);
    EXPECT_EQ(class_id, 500);
    picture.classIdOf(501, &class_id);
    EXPECT_EQ(class_id, -1);
    EXPECT_NE(picture.viewRegionLayer(), nullptr);
    EXPECT_NE(picture.viewRevealLayer(), nullptr);
    EXPECT_NE(picture.viewLensPreviewLayer(), nullptr);
    OP_RASTER_MGR* mgr = nullptr;
    picture.viewOpRasterMgr(&mgr);
    EXPECT_NE(mgr, nullptr);
    EXPECT_EQ(picture.viewImportParameter(), 2.5);
    EXPECT_TRUE(picture.isCurrentStoreInFile());
    EXPECT_FALSE(picture.isDiscardOnClose());
    EXPECT_FALSE(picture.isOpen());
    EXPECT_EQ(picture.viewPictureRoot(), nullptr);
}

// A tile handed to the picture as a tile sink reaches every canvas layer
// that shows it, in the order they were added.
TEST_F(PictureOnPathTest, ATileTakenGoesToEveryCanvasLayer) {
    const std::string text = pathText("tiles.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    ASSERT_NO_FAILURE();
    TileRecorder first(nullptr, &picture);
    TileRecorder second(nullptr, &picture);
    std::vector<std::uint8_t> pixels(16 * 8 * 4, 7);
    TILE tile(pixels.data(), BBOX(8, 16, 31, 15), RGBA8, 1, 2, 1);
    PIX_TILE_SINK* sink = &picture;
    sink->takeTile(&tile);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(first.shown.size(), 1u);
    ASSERT_EQ(second.shown.size(), 1u);
    EXPECT_EQ(first.shown[0], BBOX(8, 16, 31, 15));
    EXPECT_EQ(second.shown[0], BBOX(8, 16, 31, 15));
}

namespace {

// Where the kind area of an object store lies within its container.
constexpr std::size_t KIND_AREA_IN_STORE = 162;

struct SUB_FILE {
    std::int64_t at;
    std::int16_t id, last;
};

// The container header of a sub-file: magic, id, last-of-file flag, base.
void expectSubFile(const std::string& bytes, const SUB_FILE& sub) {
    SCOPED_TRACE("sub-file " + std::to_string(sub.id));
    const auto at = static_cast<std::size_t>(sub.at);
    ASSERT_GE(bytes.size(), at + 1024);
    EXPECT_EQ(bytes.substr(at, 8), "Q418FILE");
    EXPECT_EQ(get16(bytes, at + 54), sub.id);
    EXPECT_EQ(get16(bytes, at + 56), sub.last);
    EXPECT_EQ(get32(bytes, at + 58), sub.at);
}

}  // namespace

// A blank 100 x 50 ARGB picture, current store in the file: the three
// sub-files at 0, R = 16,024 and 2R = 32,048, sub-file 1's raster header,
// the kind area of the object store at 32,210, the root's record, its frame
// (link 5), its first snapshot (link 17) and its thumbnail (link 18), all
// read back from what the file holds; the pixels are the fill colour.
TEST_F(PictureOnPathTest, ABlankPictureFileHoldsItsThreeSubFilesAndItsTree) {
    const std::string text = pathText("blank.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    ASSERT_NO_FAILURE();
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    picture.create(100, 50, RGBA8, 72.0f, &red);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture.isOpen());
    EXPECT_TRUE(picture.isDiscardOnClose());
    BBOX ref;
    picture.viewReplayBBox(&ref);
    EXPECT_EQ(ref, BBOX(0, 0, 99, 49));

    const std::string bytes = readFileBytes(text);
    for (const SUB_FILE& sub : {SUB_FILE{0, 1, 0}, SUB_FILE{16024, 2, 0}, SUB_FILE{32048, 3, 1}}) {
        expectSubFile(bytes, sub);
    }
    ASSERT_GE(bytes.size(), std::size_t{32048 + 1024});
    // Sub-file 1's raster header.
    EXPECT_EQ(bytes.substr(66, 16), std::string("VLRASTERFILE\0\0\0\0", 16));
    EXPECT_EQ(get32(bytes, 66 + 16), 1);
    EXPECT_EQ(get32(bytes, 66 + 20), 400);
    EXPECT_EQ(get32(bytes, 66 + 24), 50);
    EXPECT_EQ(get32(bytes, 66 + 44), RGBA8);
    // Both stores hold red without alpha (the current one after its commit).
    for (std::size_t base : {std::size_t{1024}, std::size_t{16024 + 1024}}) {
        for (std::size_t pixel : {std::size_t{0}, std::size_t{4999}}) {
            EXPECT_EQ(bytes.substr(base + 3 * pixel, 3), std::string("\xff\x00\x00", 3)) << base << " " << pixel;
        }
    }
    // The kind area: "PICTURE" NUL-padded to 8, int32 1, 260 zero bytes.
    EXPECT_EQ(32048 + KIND_AREA_IN_STORE, 32210u);
    std::string kind("PICTURE\0", 8);
    kind += std::string("\x01\x00\x00\x00", 4) + std::string(260, '\0');
    EXPECT_EQ(bytes.substr(32210, kind.size()), kind);

    // The root's record: class 2, body 116, link area 80; size at 92/94.
    std::int32_t id = 0;
    picture.viewStore()->viewRoot(&id);
    const std::int32_t body_length = expectRootRecord(picture);
    ASSERT_NO_FAILURE();
    std::vector<std::uint8_t> body(static_cast<std::size_t>(body_length));
    picture.viewEntityStamp(id, body.data(), body_length);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(getI16(body.data() + 88), 100);
    EXPECT_EQ(getI16(body.data() + 90), 50);
    // Link 5: the frame RECTANGLE (0, 0)-(100, 50).
    const auto linked = [&](int link) {
        std::int32_t linked_id = 0;
        picture.viewLink(id, link, &linked_id);
        PERS_OBJECT* object = nullptr;
        if (linked_id != 0) picture.viewObject(linked_id, &object);
        return object;
    };
    auto* frame = dynamic_cast<RECTANGLE*>(linked(PICTURE_ROOT::SHAPE_LINK));
    ASSERT_NE(frame, nullptr);
    expectFrameCorners(frame, 100.0f, 50.0f);
    // Link 17: one snapshot record, "Current".
    auto* snapshots = dynamic_cast<SNAPSHOT_LIST*>(linked(PICTURE_ROOT::SNAPSHOT_LIST_LINK));
    ASSERT_NE(snapshots, nullptr);
    ASSERT_EQ(snapshots->viewCount(), 1);
    SNAPSHOT* current = nullptr;
    snapshots->find("Current", &current);
    EXPECT_NE(current, nullptr);
    // Link 18: the thumbnail, 100 x 50 (the picture fits in 128), class 320.
    PERS_OBJECT* thumbnail = linked(PICTURE_ROOT::THUMBNAIL_LINK);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->viewClassId(), 320);
    ASSERT_NO_FAILURE();
}

// The thumbnail of root link 18 keeps at most 128 pixels a side in one tile,
// in the picture's type, filled with the picture's colour; a grey picture
// (type 13) gets its display table, the others none.
TEST_F(PictureOnPathTest, TheThumbnailIsTheReducedPictureInOneTile) {
    struct CASE {
        std::uint32_t width, height;
        Otype type;
        std::uint32_t thumb_width, thumb_height;
    };
    RGB_COLOR white;
    white.setRGB(1.0f, 1.0f, 1.0f);
    for (const CASE& c : {CASE{1000, 300, RGBA8, 125, 38}, CASE{128, 128, RGBA8, 128, 128},
                          CASE{129, 1, RGBA8, 65, 1}, CASE{200, 100, GRAYA8, 100, 50}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string text = pathText("thumb" + std::to_string(c.width) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.create(c.width, c.height, c.type, 72.0f, &white);
        ASSERT_NO_FAILURE();
        PIX_STORE* thumbnail = nullptr;
        picture._viewThumbNail(&thumbnail);
        ASSERT_NE(thumbnail, nullptr);
        std::uint32_t w = 0, h = 0, tw = 0, th = 0;
        thumbnail->viewSize(&w, &h);
        thumbnail->viewTileSize(&tw, &th);
        EXPECT_EQ(w, c.thumb_width);
        EXPECT_EQ(h, c.thumb_height);
        EXPECT_EQ(tw, c.thumb_width);
        EXPECT_EQ(th, c.thumb_height);
        EXPECT_EQ(thumbnail->pixelType(), c.type);
        const std::vector<std::uint8_t> pixels = pixelsOf(thumbnail, c.type, BBOX(0, 0, 0, 0));
        EXPECT_EQ(pixels, std::vector<std::uint8_t>(pixels.size(), 255));
        const std::uint32_t* table = picture.viewGreyDisplayTable();
        if (c.type == GRAYA8) {
            ASSERT_NE(table, nullptr);
            EXPECT_NE(table[0], table[255]);
        } else {
            EXPECT_EQ(table, nullptr);
        }
        ASSERT_NO_FAILURE();
    }
}

// Without the current store in the file the object store follows the full
// store at R and the current store is a scratch store.
TEST_F(PictureOnPathTest, WithAScratchCurrentStoreTheObjectStoreStartsAtR) {
    const std::string text = pathText("scratch.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.setCurrentStoreInFile(FALSE);
    picture.create(100, 50, RGBA8, 72.0f, nullptr);
    ASSERT_NO_FAILURE();
    const std::string bytes = readFileBytes(text);
    expectSubFile(bytes, SUB_FILE{0, 1, 0});
    expectSubFile(bytes, SUB_FILE{16024, 3, 1});
    EXPECT_EQ(bytes.substr(16024 + KIND_AREA_IN_STORE, 8), std::string("PICTURE\0", 8));
    ASSERT_NE(picture.viewCurrentStore(), nullptr);
    EXPECT_NE(picture.viewCurrentStore(), picture.viewFullStore());
    EXPECT_NE(picture.viewCurrentStore()->viewFileOffset(), 16024);
}

// Sizes the file cannot hold, and a path where a file already is, are
// refused before any byte: no file is made, and the file found keeps every
// byte.
TEST_F(PictureOnPathTest, ARefusedCreationLeavesTheDiskAsItWas) {
    const std::string text = pathText("taken.vtl");
    writeFileBytes(text, "someone else's bytes");
    const std::string fresh = pathText("fresh.vtl");
    struct CASE {
        std::uint32_t width, height;
        const std::string* at;
        Status_Code code;
    };
    for (const CASE& c : {CASE{32768, 10, &fresh, PICTURE_FILE_TOO_LARGE},
                          CASE{10, 32768, &fresh, PICTURE_FILE_TOO_LARGE}, CASE{0, 10, &fresh, PICTURE_FILE_TOO_LARGE},
                          CASE{32768, 10, &text, PICTURE_FILE_TOO_LARGE}, CASE{10, 10, &text, SM_FILE_EXISTS}}) {
        SCOPED_TRACE(*c.at + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        VL_PATH path(c.at->c_str());
        PICTURE picture(&path, 0.0);
        ASSERT_NO_FAILURE();
        picture.create(c.width, c.height, RGBA8, 72.0f, nullptr);
        EXPECT_EQ(takeCode(), c.code);
        EXPECT_EQ(picture.viewFullStore(), nullptr);
        EXPECT_FALSE(picture.isOpen());
        EXPECT_EQ(readFileBytes(text), "someone else's bytes");
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
}

// A creation from an import file that fails once the full store is being
// written (the file's second page cannot be read) leaves no half-made
// picture: the file it wrote is gone, the picture has no store and no tree.
// The tiles read before go to the canvases, and the file got the picture's
// import parameter first.
TEST_F(PictureOnPathTest, AFailureWhileTheFullStoreIsWrittenRemovesTheFile) {
    const std::string text = pathText("half.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 1.5);
    ASSERT_NO_FAILURE();
    TileRecorder canvas(nullptr, &picture);
    FAKE_FOREIGN_FILE import(300, 300, RGBA8, 1, std::vector<std::uint8_t>(300 * 300 * 4, 200));
    import.fail_at_page = 1;
    picture._create(300, 300, RGBA8, 0.0f, nullptr, nullptr, &import);
    EXPECT_EQ(takeCode(), FAKE_FOREIGN_FILE::FAILURE);
    EXPECT_EQ(import.parameter, 1.5);
    EXPECT_EQ(canvas.shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(text));
    EXPECT_EQ(picture.viewFullStore(), nullptr);
    EXPECT_EQ(picture.viewCurrentStore(), nullptr);
    EXPECT_EQ(picture.viewPictureRoot(), nullptr);
    EXPECT_FALSE(picture.isOpen());
}

// The store queries of a created picture: the current store works, the full
// store is the active one and is displayed by default; the display follows
// the work store with the store choice 1, and while replaying the work and
// supply stores are the replay store.
TEST_F(PictureOnPathTest, TheStoreQueriesAnswerTheStoresOfTheFile) {
    const std::string text = pathText("stores.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    PIX_STORE* none = nullptr;
    picture.viewCurrPixStore(&none);
    EXPECT_EQ(none, nullptr);
    picture.create(64, 32, RGBA8, 72.0f, nullptr);
    ASSERT_NO_FAILURE();
    PIX_STORE* const full = picture.viewFullStore();
    PIX_STORE* const current = picture.viewCurrentStore();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(full, current);
    const auto answers = [&picture]() {
        std::vector<PIX_STORE*> out(6, nullptr);
        picture.viewCurrPixStore(&out[0]);
        picture.viewActivePixStore(&out[1]);
        picture._viewWorkPixStore(&out[2]);
        picture.viewWorkPixStore(&out[3]);
        picture.viewDisplayPixStore(&out[4]);
        picture.viewSupplyPixStore(&out[5]);
        return out;
    };
    EXPECT_EQ(answers(), (std::vector<PIX_STORE*>{current, full, current, current, full, current}));
    picture.setStoreChoice(1);
    EXPECT_EQ(answers(), (std::vector<PIX_STORE*>{current, full, current, current, current, current}));
    PIX_STORE* const replay = full;  // any store stands for the replay's
    picture.setReplayPixStore(replay);
    picture.setReplaying(TRUE);
    EXPECT_EQ(answers(), (std::vector<PIX_STORE*>{current, full, current, replay, current, replay}));
    picture.setReplaying(FALSE);
    EXPECT_NO_FAILURE();
}
