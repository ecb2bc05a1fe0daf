// The in-memory raster: its persistent body, its pages saved as raw pages of
// a data block and read back by another process, commits that write only
// changed pages, the page cache kept across an unload, and the transactions
// and undo steps of the store over its page cache.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// Helpers shared by the raster tests. Pixels go in and come out as packed RGBA8, four bytes each
// and rows without padding, so one byte is enough to tell two states of a raster apart. Boxes are
// given as top, left, right, bottom and include both ends: BBOX(0, 0, 9, 9) is 10 x 10 pixels.
class RasterTest : public SessionScratchTest {
protected:
    // The raster starts outside any file and has no geometry until createBlank. The caller owns
    // it: tests here delete it themselves unless they have handed it to a PERS_OBJECT_FILE with
    // addObject.
    static RASTER* newRaster() {
        return new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    }
    // With current FALSE the read takes the previous version of the tiles instead of the present
    // one. The cast on the width makes the whole size product run in std::size_t.
    static std::vector<u8> pixels(PIX_STORE* store, const BBOX& box, Boolean current = TRUE) {
        std::vector<u8> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
        store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), current);
        return out;
    }
    // All four bytes of a pixel get the same value, so it makes no difference which channel a test
    // looks at afterwards.
    static void fill(PIX_STORE* store, const BBOX& box, u8 value) {
        std::vector<u8> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4, value);
        store->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
    }
    std::string filePath(const std::string& name) const { return parent_.path() + name; }
};

// Checks the body by byte offset, because that layout is what goes into a file: first the defaults
// of a raster without geometry, then the fields createBlank fills in.
TEST_F(RasterTest, BodyOfANewAndOfACreatedRaster) {
    RASTER* raster = newRaster();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(raster->viewBodyInt32(RASTER::SCALE_OFFSET), 1);
    // Starts at 0 so that a call that writes nothing cannot pass for the default of 72.
    float resolution = 0.0f;
    raster->viewResolution(&resolution);
    EXPECT_EQ(resolution, 72.0f);
    EXPECT_EQ(raster->viewBodyFloat(RASTER::RESOLUTION_Y_OFFSET), 72.0f);
    for (std::size_t at = 16; at < 40; ++at) EXPECT_EQ(raster->viewBody()[at], 0) << at;
    EXPECT_EQ(raster->viewBodyInt32(40), 0);
    EXPECT_EQ(raster->viewBodyInt32(48), -1);
    EXPECT_EQ(raster->viewBodyInt32(52), -1);
    EXPECT_TRUE(raster->viewContentFlag());

    raster->createBlank(300, 200, GRAYA8, 128, 64, 0);
    ASSERT_NO_FAILURE();
    // A GRAYA8 pixel takes 2 bytes: 300 pixels make a row of 600 bytes, a tile 128 wide has rows
    // of 256, and a page of 64 such rows is 16,384 bytes.
    EXPECT_EQ(raster->viewBodyInt32(RASTER::ROW_BYTES_OFFSET), 600);
    EXPECT_EQ(raster->viewBodyInt32(RASTER::HEIGHT_OFFSET), 200);
    EXPECT_EQ(raster->viewBodyInt32(RASTER::TILE_ROW_BYTES_OFFSET), 256);
    EXPECT_EQ(raster->viewBodyInt32(RASTER::TILE_HEIGHT_OFFSET), 64);
    EXPECT_EQ(raster->viewBodyInt32(RASTER::BYTES_PER_PIXEL_OFFSET), 2);
    EXPECT_EQ(raster->viewBodyInt32(RASTER::TYPE_OFFSET), GRAYA8);
    // Eight bytes into the box is its third 32-bit field, the right edge. Edges are inclusive, so
    // 300 columns end at 299.
    EXPECT_EQ(raster->viewBodyInt32(RASTER::EFFECTIVE_BOX_OFFSET + 8), 299);
    ASSERT_NE(raster->viewPageCache(), nullptr);
    EXPECT_EQ(raster->viewPageCache()->viewPageSize(), 256 * 64);
    // Never saved: a page is read from no file, it only gets a buffer.
    PAGE* page = nullptr;
    raster->viewPage(3, &page);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::vector<u8>(page->viewBuffer(), page->viewBuffer() + 16384), std::vector<u8>(16384, 0));
    raster->freePage(page);
    // A store whose data block would pass 2 GiB is refused, not wrapped.
    raster->createBlank(30000, 30000, RGBA8, 128, 128, 0);
    // 30000 * 30000 * 4 is 3,600,000,000 bytes, more than the 2,147,483,647 a signed 32-bit size
    // can hold. The refusal also drops the 300 x 200 geometry set before, which leaves the raster
    // unset.
    EXPECT_EQ(statusCode(), PIX_STORE_BAD_GEOMETRY);
    clearError();
    EXPECT_FALSE(raster->isSet());
    delete raster;
    // The cache's scratch name went with the raster.
    EXPECT_TRUE(scratchFiles().empty());
}

// Follows one file through three commits: the first writes all pages, the second must write none,
// the third must write the changed tile. The child process then reads the result with objects of
// its own, so nothing it sees can come from this process's page cache.
TEST_F(RasterTest, SavedPagesAreReadBackByAnotherProcessAndUnchangedPagesAreNotWrittenAgain) {
    const std::string path = filePath("picture.pof");
    std::vector<u8> expected;
    std::int64_t page5_at = 0;
    {
        VL_PATH p(path.c_str());
        PERS_OBJECT_FILE file(&p);
        file.create(20);
        ASSERT_NO_FAILURE();
        RASTER* raster = newRaster();
        raster->createBlank(300, 260, RGBA8, 128, 128, 0);  // pages of 65,536 bytes, 3 x 3 tiles
        expected.resize(300 * 260 * 4);
        // A fixed seed keeps the bytes the same on each run, and random content makes a swapped
        // tile or shifted row show up in the comparison.
        std::mt19937 random(7);
        for (u8& b : expected) b = static_cast<u8>(random());
        raster->putPixelBuffer(RGBA8, BBOX(0, 0, 299, 259), reinterpret_cast<char*>(expected.data()), FALSE);
        file.addObject(raster);
        file.setRoot(raster);
        file.commit();
        ASSERT_NO_FAILURE();
        ASSERT_GT(raster->viewBlockOffset(), 0);
        page5_at = raster->viewPageFileOffset(5);
        // Pages follow a 1,024-byte header in the data block, in row-major tile order. Page 5
        // therefore starts 1024 + 5 * 65536 = 328,704 bytes after the block.
        EXPECT_EQ(page5_at, raster->viewBlockOffset() + 1024 + 5 * 65536);
        // Page 5 (tile row 1, column 2: 44 pixels inside the store) lies
        // there, row by row.
        const std::string bytes = readFileBytes(path);
        ASSERT_GE(bytes.size(), static_cast<std::size_t>(page5_at + 65536));
        // A page row is 128 * 4 = 512 bytes, while the picture row is 300 pixels. Tile row 1,
        // column 2 begins at picture row 128, column 256, and 300 - 256 = 44 pixels, or 176 bytes,
        // are compared. The rest of each page row lies outside the store and is left unchecked.
        for (int j = 0; j < 128; ++j) {
            ASSERT_EQ(std::memcmp(bytes.data() + page5_at + j * 512, expected.data() + ((128 + j) * 300 + 256) * 4, 176),
                      0)
                << "row " << j;
        }
        // A second commit without changes writes no page: bytes put behind
        // the store's back stay.
        const int fd = ::open(path.c_str(), O_WRONLY);
        const std::vector<u8> marker(64, 0xEE);
        ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), page5_at), 64);
        file.commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(readFileBytes(path).substr(static_cast<std::size_t>(page5_at), 64), std::string(64, '\xEE'));
        // Puts the real pixels back over the marker. Page 5 stays unchanged in memory, so the next
        // commit would not repair it and the child's comparison would fail.
        ASSERT_EQ(::pwrite(fd, bytes.data() + page5_at, 64, page5_at), 64);
        ::close(fd);
        // A changed tile is written at the next commit.
        fill(raster, BBOX(0, 0, 9, 9), 3);
        file.commit();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(readFileBytes(path)[static_cast<std::size_t>(raster->viewPageFileOffset(0))], 3);
        // Brings the expected picture in line with the fill: 10 rows of 10 pixels, 40 bytes each.
        for (int y = 0; y < 10; ++y) std::memset(expected.data() + y * 300 * 4, 3, 40);
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    // The exit code tells which step failed: 2 for opening the file or finding a raster at its
    // root, 3 for the page offset, 4 for the pixels.
    const int code = runInChild([&] {
        VL_PATH p(path.c_str());
        auto* file = new PERS_OBJECT_FILE(&p);
        file->open(TRUE);
        PERS_OBJECT* root = nullptr;
        file->viewRoot(&root);
        auto* raster = dynamic_cast<RASTER*>(root);
        if (statusFailed() || !raster) return 2;
        if (raster->viewPageFileOffset(5) != page5_at) return 3;
        const std::vector<u8> read = pixels(raster, BBOX(0, 0, 299, 259));
        return !statusFailed() && read == expected ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
}

// The raster is committed, given a finished step with value 1 and then an open step with value 2.
// Both exist only in the page cache when the object is unloaded, so the reloaded raster can show 2
// and undo to 1 only if it is joined to that same cache.
TEST_F(RasterTest, UnloadedRasterGetsItsPageCacheBackWithItsUndoLevels) {
    const std::string path = filePath("undo.pof");
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.create(20);
    RASTER* raster = newRaster();
    raster->createBlank(64, 64, RGBA8, 32, 32, 0);
    file.addObject(raster);
    file.setRoot(raster);
    file.commit();
    ASSERT_NO_FAILURE();
    fill(raster, BBOX(0, 0, 63, 63), 1);
    raster->softCommit();
    fill(raster, BBOX(0, 0, 9, 9), 2);
    ASSERT_NO_FAILURE();
    PAGE_CACHE* cache = raster->viewPageCache();
    // The id is taken before the unload, because it is what finds the object again; the old
    // pointer is not used after that.
    const std::int32_t id = raster->viewId();
    file.unloadObject(raster);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* again = nullptr;
    file.viewObject(id, &again);
    ASSERT_NO_FAILURE();
    auto* reloaded = dynamic_cast<RASTER*>(again);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->viewPageCache(), cache);
    EXPECT_EQ(pixels(reloaded, BBOX(0, 0, 0, 0))[1], 2);
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    reloaded->undo(&pages, &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(pixels(reloaded, BBOX(0, 0, 0, 0))[1], 1);
    file.close(FALSE);
    ASSERT_NO_FAILURE();
}

TEST_F(RasterTest, AGraphCopyDuplicatesARasterOnce) {
    const std::string path = filePath("graph.pof");
    VL_PATH p(path.c_str());
    PERS_OBJECT_FILE file(&p);
    file.create(20);
    RASTER* raster = newRaster();
    raster->createBlank(20, 20, RGBA8, 0, 0, 0);
    fill(raster, BBOX(0, 0, 19, 19), 5);
    file.addObject(raster);
    file.commit();
    ASSERT_NO_FAILURE();
    OP_RASTER_MGR* manager = nullptr;
    session_->viewScratchRasterMgr(&manager);
    // Duplicates made between create and destroy of the entity table belong to one graph copy, in
    // which a source maps to a single copy.
    ENTITY_TABLE::create(8);
    PIX_STORE* first = nullptr;
    PIX_STORE* second = nullptr;
    raster->duplicate(manager, &first);
    raster->duplicate(manager, &second);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(first, second);
    ASSERT_NE(dynamic_cast<RASTER*>(first), nullptr);
    EXPECT_EQ(pixels(first, BBOX(19, 19, 19, 19)), std::vector<u8>(4, 5));
    ENTITY_TABLE::destroy();
    // Outside a graph copy every duplicate is a copy of its own.
    PIX_STORE* third = nullptr;
    raster->duplicate(manager, &third);
    EXPECT_NE(third, first);
    delete third;
    // first and second are the same object, so one delete covers both.
    delete first;
    file.close(FALSE);
    ASSERT_NO_FAILURE();
}

// Values 1, 2 and 3 mark the committed state, the finished step and the open step. Undo goes back
// from 3 to 2, whereas rollback goes past the soft commit to 1.
TEST_F(RasterTest, StepsUndoRedoRollbackAndThePreviousVersion) {
    RASTER* raster = newRaster();
    raster->createBlank(100, 100, RGBA8, 64, 64, 0);
    const BBOX corner(0, 0, 0, 0);
    fill(raster, BBOX(0, 0, 99, 99), 1);
    raster->commit();
    ASSERT_NO_FAILURE();
    fill(raster, BBOX(0, 0, 99, 99), 2);
    raster->softCommit();
    ASSERT_NO_FAILURE();
    fill(raster, BBOX(0, 0, 99, 99), 3);
    ASSERT_NO_FAILURE();
    // The previous version of a tile is the state before this step.
    EXPECT_EQ(pixels(raster, corner, FALSE)[0], 2);
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    raster->undo(&pages, &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(pixels(raster, corner)[0], 2);
    EXPECT_TRUE(raster->canRedo());
    raster->redo(&pages, &done);
    EXPECT_EQ(pixels(raster, corner)[0], 3);
    // Rollback: the committed state again.
    raster->rollback();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(raster, corner)[0], 1);
    // Pixel (99, 99) lies in the last of the 2 x 2 tiles, which shows that rollback reached beyond
    // the first page.
    EXPECT_EQ(pixels(raster, BBOX(99, 99, 99, 99))[0], 1);
    // Committed pages of a raster without a data block survive a cleanup.
    raster->cleanup(1000);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(raster, BBOX(70, 70, 70, 70))[2], 1);
    delete raster;
    ASSERT_NO_FAILURE();
}

TEST_F(RasterTest, UndoRedrawsTheChangedTilesAndAFailedRedrawInvalidatesThePicture) {
    RASTER* raster = newRaster();
    raster->createBlank(100, 100, RGBA8, 64, 64, 0);
    fill(raster, BBOX(0, 0, 99, 99), 1);
    raster->softCommit();
    // Columns 0 to 10 and rows 0 to 70 cross the tile edge at row 64, so this step touches two
    // tiles.
    fill(raster, BBOX(0, 0, 10, 70), 2);  // tiles 0 and 1
    // The picture hands what it is told to show to the canvas layers that
    // show it; this one keeps it.
    struct Recorder : CANVAS_LAYER {
        using CANVAS_LAYER::CANVAS_LAYER;
        // Keeps the box and first byte of a shown tile. When fail_first is set it reports an error
        // once instead and clears the flag, so later tiles are accepted again.
        void updateDisplay(TILE* tile, PIX_VEC_LIST*) override {
            if (fail_first) {
                fail_first = false;
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "display");
                return;
            }
            BBOX box;
            tile->viewBBox(box);
            EXPECT_FALSE(tile->isEditable());
            shown.emplace_back(box, tile->viewPixels()[0]);
        }
        // The box form is what a failed redraw falls back on; counting the calls is enough here.
        void updateDisplay(const BBOX&, Boolean) override { ++invalidated; }
        std::vector<std::pair<BBOX, u8>> shown;
        int invalidated = 0;
        bool fail_first = false;
    };
    PICTURE picture(100, 100);
    Recorder recorder(nullptr, &picture);
    std::vector<std::pair<BBOX, u8>>& shown = recorder.shown;
    int& invalidated = recorder.invalidated;
    bool& fail_first = recorder.fail_first;
    raster->_undo(&picture);
    ASSERT_NO_FAILURE();
    // Every tile changed since the commit, shown in its undone state.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, BBOX(0, 0, 63, 63));
    EXPECT_EQ(shown[0].second, 1);
    EXPECT_EQ(invalidated, 0);
    shown.clear();
    raster->_redo(&picture);
    ASSERT_NO_FAILURE();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, 2);
    fail_first = true;
    raster->_undo(&picture);
    // The error from the display stays set for the caller even though the picture was invalidated,
    // so it has to be cleared before the next failure check.
    EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY);
    clearError();
    EXPECT_EQ(invalidated, 1);
    // Nothing to undo: nothing shown, no failure.
    shown.clear();
    raster->_undo(&picture);
    raster->_undo(&picture);
    ASSERT_NO_FAILURE();
    delete raster;
}

}  // namespace
