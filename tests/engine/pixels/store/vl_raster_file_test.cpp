// The native raster file: its application header read back byte by byte
// from the disk file, stores of several pixel types and tile sizes written,
// committed, closed and read back by a new object, the open and editing
// counts (upgrade, release, warnings), the refusals (-1700 .. -1706), the
// upper-layer copy of the pages a box meets, undo and redo through the
// container, and the current-image layer over it.
#include "engine/pixels/store/vl_raster_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

namespace {

// A path that cannot be opened gives an empty string instead of an error, so a caller that indexes
// into the result should first assert its size.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The default-constructed second iterator marks the end of the stream. Stream-buffer iterators
    // skip no white space, so bytes such as 0x20 and 0x0A arrive unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream is closed when the function returns, so the bytes are
// flushed before a store opens the path.
void writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The test's own pixel pattern: byte k of pixel (x, y).
std::uint8_t patternByte(std::int32_t x, std::int32_t y, std::int32_t k) {
    // The sum is cut to eight bits: byte 3 of pixel (99, 49) is 693 + 637 + 93 + 5 = 1428, stored
    // as 148. Steps of 7, 13 and 31 make a shift by one pixel, one row or one byte show up as a
    // difference.
    return static_cast<std::uint8_t>(x * 7 + y * 13 + k * 31 + 5);
}

// Rows run from the top, pixels from the left, the b bytes of a pixel lie together and no padding
// follows a row. The tests rely on that layout when they compute an offset as (y * w + x) * b.
std::vector<std::uint8_t> patternPixels(std::int32_t w, std::int32_t h, std::int32_t b) {
    // The cast on the first factor makes the whole product a std::size_t computation, not a 32-bit
    // one.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * b);
    std::size_t at = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (std::int32_t k = 0; k < b; ++k) out[at++] = patternByte(x, y, k);
    return out;
}

// Fixture for the tests below. Each test gets its own folder, so the same short file name can be
// used in two tests without a clash. The helpers do not assert; the calling test checks the status
// after them.
class VlRasterFileTest : public SessionScratchTest {
protected:
    // The name is appended as it is; no separator is put in between.
    std::string pathText(const char* name) const { return folder_.path() + name; }

    // A store made on the path, created and committed; it stays open for
    // editing.
    std::unique_ptr<VL_RASTER_FILE> made(const char* name, std::uint32_t w, std::uint32_t h, Otype type,
                                         std::uint32_t tw, std::uint32_t th, float resolution = 72.0f) {
        VL_PATH path(pathText(name).c_str());
        auto store = std::make_unique<VL_RASTER_FILE>(&path);
        // The null pointer means that no fill colour is given; the fill test below passes one.
        store->createWithColor(w, h, type, resolution, nullptr, tw, th, 1, 255);
        // After a failed creation the commit is skipped, so the status the caller sees is that of
        // the creation. The store is returned in both cases.
        if (!statusFailed()) store->commit();
        return store;
    }
    std::unique_ptr<VL_RASTER_FILE> onPath(const char* name) {
        VL_PATH path(pathText(name).c_str());
        return std::make_unique<VL_RASTER_FILE>(&path);
    }
    // Returns the box's pixels tightly packed in the given type. Box edges are inclusive, so a box
    // from 0 to 29 is 30 pixels wide. A failed copy is visible only in the status, which the
    // caller has to check.
    static std::vector<std::uint8_t> pixelsOf(PIX_STORE* store, Otype type, const BBOX& box) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() *
                                      pixBytesPerPixel[type]);
        store->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }

    // The stores are locals of the test bodies, so they are destroyed before this member is.
    TempFolder folder_;
};

// ---------------------------------------------------------------------------
// The header on disk

TEST_F(VlRasterFileTest, HeaderOnDiskHoldsTheGeometryFieldByField) {
    {
        // Made once, then made again over its own open file.
        auto store = made("a.vlr", 10, 10, GRAY8, 8, 8);
        ASSERT_NO_FAILURE();
        // Size, type, resolution and tile size all differ from the first creation, so a value left
        // over from it would fail the comparisons below. The open count must stay at 1: creating
        // again does not count as a second open.
        store->createWithColor(100, 50, RGBA8, 300.0f, nullptr, 32, 16, 1, 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(store->viewOpenCount(), 1);
        std::uint32_t columns = 0, rows = 0;
        // Rows come first here, while viewTileSize takes the width first. 100 columns in tiles of
        // 32 need 4 tiles, the last 4 pixels wide; 50 rows in tiles of 16 need 4, the last 2 rows
        // high.
        store->viewTileCounts(&rows, &columns);
        EXPECT_EQ(columns, 4u);
        EXPECT_EQ(rows, 4u);
        store->commit();
        store->close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const std::string bytes = readWhole(pathText("a.vlr"));
    // An assertion that ends the test, because the loop below indexes the string up to this
    // length.
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(Q418_OFF_APPL_HEADER + VL_RASTER_FILE::HEADER_LENGTH));
    // The container's application-header length and page geometry.
    EXPECT_EQ(get32(bytes, Q418_OFF_APPL_LENGTH), 100);
    // A page holds one full tile: 32 pixels of 4 bytes in 16 rows, 2048 bytes. The next check
    // expects one page for each of the 4 x 4 tiles.
    EXPECT_EQ(get32(bytes, Q418_OFF_PAGE_SIZE), 32 * 4 * 16);
    EXPECT_EQ(get32(bytes, Q418_OFF_COUNTERS), 4 * 4);

    float res = 300.0f;
    // le32 takes integers, so the float's bit pattern is copied into one; a plain conversion would
    // give the number 300 instead.
    std::uint32_t res_bits = 0;
    std::memcpy(&res_bits, &res, 4);
    // Starts as zeros, so the bytes not set below, 12 to 15 and 77 to 99, are required to be zero
    // on disk too.
    std::vector<std::uint8_t> expected(100, 0);
    std::memcpy(expected.data(), "VLRASTERFILE", 12);
    // Fifteen 32-bit fields fill bytes 16 to 75. The 400 is a row of 100 pixels at 4 bytes, the
    // 128 a tile row of 32 pixels at 4 bytes. The resolution stands at 48 and 52, and the
    // inclusive box 0, 0, 99, 49 follows from byte 56.
    const std::vector<std::uint8_t> fields = le32({1, 400, 50, 4, 4, 128, 16, 1, static_cast<std::int32_t>(res_bits),
                                                   static_cast<std::int32_t>(res_bits), 0, 0, 99, 49, 1});
    std::copy(fields.begin(), fields.end(), expected.begin() + 16);
    expected[76] = 1;
    for (std::size_t i = 0; i < 100; ++i) {
        // The cast matters where char is signed: a byte above 127 would otherwise compare as a
        // negative number.
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[Q418_OFF_APPL_HEADER + i]), expected[i]) << "header byte " << i;
    }

    auto probe = onPath("probe.vlr");
    Boolean is_raster = FALSE;
    // verifyIdentity wants a writable char pointer, so the path is kept in a named string.
    std::string text = pathText("a.vlr");
    probe->verifyIdentity(text.data(), &is_raster);
    EXPECT_TRUE(is_raster);
    std::string missing = pathText("missing.vlr");
    // The flag still holds TRUE from the call before, so the FALSE below must have been written by
    // this one. A missing file is an answer, not a failure status.
    probe->verifyIdentity(missing.data(), &is_raster);
    EXPECT_FALSE(is_raster);
    EXPECT_NO_FAILURE();
}

// A new resolution is in the file at once, without a commit: a copy of the
// file's bytes (a picture's Save As) carries it.
TEST_F(VlRasterFileTest, ResolutionReachesTheDiskHeaderAtOnce) {
    auto store = made("r.vlr", 16, 8, RGBA8, 8, 8);
    ASSERT_NO_FAILURE();
    // The helper created the store with 72 and committed it. The value below can therefore only
    // come from this call, as no commit or close lies between it and the read.
    store->setResolution(144.0f);
    ASSERT_NO_FAILURE();
    const std::string bytes = readWhole(pathText("r.vlr"));
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(Q418_OFF_APPL_HEADER + VL_RASTER_FILE::HEADER_LENGTH));
    float x = 0.0f, y = 0.0f;
    // The two resolution fields at header bytes 48 and 52. They are copied out because the
    // string's bytes need not be aligned for a float.
    std::memcpy(&x, bytes.data() + Q418_OFF_APPL_HEADER + 48, 4);
    std::memcpy(&y, bytes.data() + Q418_OFF_APPL_HEADER + 52, 4);
    EXPECT_EQ(x, 144.0f);
    EXPECT_EQ(y, 144.0f);
    store->close(FALSE);
    ASSERT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Pixels written, committed and read back by a new object

TEST_F(VlRasterFileTest, PixelsOfEveryTypeAndTileSizeComeBackAfterReopening) {
    // The sides are chosen so that tiles are cut in different ways: 50 x 10 in tiles of 7 x 3
    // gives 8 columns, the last one pixel wide, and 4 rows, the last one pixel high.
    struct Variant {
        Otype type;
        std::uint32_t w, h, tw, th;
    } variants[] = {
        {RGBA8, 100, 50, 32, 16},  // several tiles, the last ones cut
        {GRAY8, 70, 33, 16, 16},   // one byte a pixel
        {RED, 40, 40, 64, 64},     // one tile larger than the store
        {CMYKA8, 37, 21, 8, 8},    // five bytes a pixel
        {HSVA8, 50, 10, 7, 3},     // odd tile sides
        {GRAYA8, 1, 1, 1, 1},      // one pixel
    };
    int n = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE("type " + std::to_string(v.type) + " " + std::to_string(v.w) + "x" + std::to_string(v.h) +
                     " tiles " + std::to_string(v.tw) + "x" + std::to_string(v.th));
        // A file of its own for each variant, so no variant opens what an earlier one wrote.
        const std::string name = "v" + std::to_string(n++) + ".vlr";
        const std::int32_t b = pixBytesPerPixel[v.type];
        const BBOX box(0, 0, static_cast<std::int32_t>(v.w) - 1, static_cast<std::int32_t>(v.h) - 1);
        std::vector<std::uint8_t> reference = patternPixels(static_cast<std::int32_t>(v.w),
                                                            static_cast<std::int32_t>(v.h), b);
        {
            auto store = made(name.c_str(), v.w, v.h, v.type, v.tw, v.th);
            ASSERT_NO_FAILURE();
            // writeBuffer takes a non-const pointer, so it gets a copy and the reference stays
            // untouched for the comparison.
            std::vector<std::uint8_t> buffer = reference;
            store->writeBuffer(reinterpret_cast<char*>(buffer.data()), box, PIX_STORE::WRITE_WHOLE);
            store->commit();
            store->close(FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(store->viewOpenCount(), 0);
        }
        // A new object is given only the path, so box, type, tile size and resolution have to come
        // from the file's header.
        auto again = onPath(name.c_str());
        again->open(TRUE);
        ASSERT_NO_FAILURE();
        BBOX read_box;
        again->viewBBox(&read_box);
        EXPECT_EQ(read_box, box);
        EXPECT_EQ(again->pixelType(), v.type);
        std::uint32_t tw = 0, th = 0;
        again->viewTileSize(&tw, &th);
        EXPECT_EQ(tw, v.tw);
        EXPECT_EQ(th, v.th);
        float resolution = 0.0f;
        again->viewResolution(&resolution);
        EXPECT_EQ(resolution, 72.0f);
        const std::vector<std::uint8_t> got = pixelsOf(again.get(), v.type, box);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(got.size(), reference.size());
        // The size itself stands for "no difference". The loop stops at the first mismatch, so a
        // broken variant reports one offset and not thousands of lines.
        std::size_t first_diff = got.size();
        for (std::size_t i = 0; i < got.size() && first_diff == got.size(); ++i)
            if (got[i] != reference[i]) first_diff = i;
        EXPECT_EQ(first_diff, got.size()) << "first differing byte";
        again->close(TRUE);
        ASSERT_NO_FAILURE();
    }
}

// A box read from a reopened file holds the pixels written, and reads the
// pages it meets and no others (the pool's bytes read in grow by exactly
// those pages: each tile row's run of pages is read at once and nothing is
// read ahead past it): boxes inside, in the last tile row and column, over
// the first column of every row, one pixel, the whole store; one, four and
// five bytes a pixel.
TEST_F(VlRasterFileTest, ABoxReadFromAReopenedFileReadsOnlyThePagesItMeets) {
    constexpr std::int32_t W = 100, H = 70, TW = 16, TH = 8;  // 7 x 9 tiles, the last ones cut
    struct CASE {
        const char* name;
        BBOX box;
    };
    // The box arguments run top, left, right, bottom: "inside" covers rows 10 to 40 and columns 20
    // to 70.
    const CASE cases[] = {
        {"inside", BBOX(10, 20, 70, 40)},           {"last row and column", BBOX(60, 85, 99, 69)},
        {"first column of every row", BBOX(0, 0, 5, 69)}, {"one pixel", BBOX(33, 47, 47, 33)},
        {"whole store", BBOX(0, 0, 99, 69)},
    };
    for (Otype type : {RGBA8, GRAY8, CMYKA8}) {
        const std::int32_t b = pixBytesPerPixel[type];
        const std::string name = "box" + std::to_string(type) + ".vlr";
        std::vector<std::uint8_t> reference = patternPixels(W, H, b);
        {
            auto store = made(name.c_str(), W, H, type, TW, TH);
            ASSERT_NO_FAILURE();
            std::vector<std::uint8_t> buffer = reference;
            store->writeBuffer(reinterpret_cast<char*>(buffer.data()), BBOX(0, 0, W - 1, H - 1),
                               PIX_STORE::WRITE_WHOLE);
            store->commit();
            store->close(FALSE);
            ASSERT_NO_FAILURE();
        }
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            // A new object for each box, so pages held for an earlier box do not lower the count
            // of this one.
            auto again = onPath(name.c_str());
            again->open(TRUE);
            ASSERT_NO_FAILURE();
            // Taken after the open, so that whatever opening reads is left out of the difference.
            const std::int64_t before = pool_->viewReadBytes();
            const std::vector<std::uint8_t> got = pixelsOf(again.get(), type, c.box);
            ASSERT_NO_FAILURE();
            // Tiles from the first to the last one met, both included. For "inside" these are
            // columns 20/16 = 1 to 70/16 = 4 and rows 10/8 = 1 to 40/8 = 5, so 4 * 5 = 20 tiles.
            const std::int64_t tiles = std::int64_t{c.box.right / TW - c.box.left / TW + 1} *
                                       (c.box.bottom / TH - c.box.top / TH + 1);
            // Whole pages count, even for tiles cut by the store's edge. The 20 tiles of "inside"
            // come to 20 * 16 * 8 * 4 = 10240 bytes in RGBA8.
            EXPECT_EQ(pool_->viewReadBytes() - before, tiles * TW * TH * b);
            std::vector<std::uint8_t> want;
            for (std::int32_t y = c.box.top; y <= c.box.bottom; ++y) {
                // Start of the box's part of row y. For "inside" in RGBA8 the first one is at (10
                // * 100 + 20) * 4 = 4080.
                const auto row = reference.begin() + (std::ptrdiff_t{y} * W + c.box.left) * b;
                want.insert(want.end(), row, row + std::ptrdiff_t{c.box.viewWidth()} * b);
            }
            EXPECT_EQ(got, want);
            again->close(TRUE);
            ASSERT_NO_FAILURE();
        }
    }
}

TEST_F(VlRasterFileTest, FillColourPrefillsEveryPageOnDisk) {
    {
        VL_PATH path(pathText("f.vlr").c_str());
        VL_RASTER_FILE store(&path);
        RGB_COLOR red;
        red.setRGB(1.0f, 0.0f, 0.0f);
        store.createWithColor(30, 20, RGBA8, 72.0f, &red, 16, 16, 1, 200);  // 2 x 2 pages of 1024 bytes
        store.commit();
        store.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    const std::string bytes = readWhole(pathText("f.vlr"));
    // Equality, not a minimum: the header area is followed by exactly four pages and nothing else.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(Q418_HEADER_AREA + 4 * 1024));
    std::size_t wrong = 0;
    // Walks whole pages, so the parts of cut tiles outside the store (columns 30 and 31, rows 20
    // to 31) must carry the colour as well.
    for (std::size_t i = Q418_HEADER_AREA; i < bytes.size(); i += 4) {
        // Alpha comes first: 0xC8 is the 200 passed as the last argument, then red, green and
        // blue. The explicit length 4 is needed because the literal contains zero bytes, at which
        // a string made without it would end.
        if (bytes.compare(i, 4, std::string("\xC8\xFF\x00\x00", 4)) != 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    auto again = onPath("f.vlr");
    again->open(TRUE);
    const std::vector<std::uint8_t> got = pixelsOf(again.get(), RGBA8, BBOX(0, 0, 29, 19));
    ASSERT_NO_FAILURE();
    for (std::size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i], 200) << i;
        ASSERT_EQ(got[i + 1], 255) << i;
        ASSERT_EQ(got[i + 2], 0) << i;
        ASSERT_EQ(got[i + 3], 0) << i;
    }
    again->close(TRUE);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Counts and the container's state

TEST_F(VlRasterFileTest, EditingOpenUpgradesOnceAndClosingTheEditorKeepsTheReader) {
    // The temporary store lives to the end of this statement; what stays is the committed file.
    made("c.vlr", 20, 20, GRAY8, 10, 10)->close(FALSE);
    ASSERT_NO_FAILURE();
    auto store = onPath("c.vlr");
    // Fetched before the first open and used to the end, so the test also relies on the store
    // keeping this same container object through opens, upgrade and closes.
    Q418_FILE* container = store->viewContainer();
    store->open(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(container->isEditing());
    store->open(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(container->isEditing());
    store->open(FALSE);
    // Acquiring raises both counts, as an editing open does. The four calls so far leave 4 opens,
    // 3 of them editing.
    store->acquire();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store->viewOpenCount(), 4);
    EXPECT_EQ(store->viewEditingCount(), 3);
    EXPECT_EQ(container->viewOpenCount(), 1);  // opened once, upgraded once
    store->close(FALSE);
    // The counts, open/editing, go from 4/3 to 3/2 with the close before this line and to 3/1
    // here. One editor is left, so the container must still be editing.
    store->release();  // the editing count only
    EXPECT_TRUE(container->isEditing());
    EXPECT_EQ(store->viewOpenCount(), 3);
    // The last editing count goes, leaving 2/0, and the container drops back to reading. The
    // reader's close then leaves 1/0 with the container still open.
    store->close(FALSE);
    store->close(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store->viewOpenCount(), 1);
    EXPECT_EQ(store->viewEditingCount(), 0);
    EXPECT_FALSE(container->isEditing());
    EXPECT_EQ(container->viewOpenCount(), 1);
    // Still readable, not writable.
    PAGE* page = nullptr;
    store->viewPage(0, &page);
    ASSERT_NO_FAILURE();
    store->freePage(page);
    store->editPage(0, &page);
    EXPECT_EQ(statusCode(), VL_RASTER_NOT_ACQUIRED);
    EXPECT_STREQ(statusMessage(), "The File is not acqauired");
    // The refusal was expected. Left in place, it would make the closing EXPECT_NO_FAILURE fail.
    clearError();
    // The last reader leaves, and only now does the container close.
    store->close(TRUE);
    EXPECT_EQ(container->viewOpenCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(VlRasterFileTest, MisuseThatHarmsNothingOnlyPrintsItsWarning) {
    made("w.vlr", 8, 8, GRAY8, 8, 8)->close(FALSE);
    auto store = onPath("w.vlr");
    // The lambdas capture nothing, so they convert to plain function pointers and fit in the
    // table.
    struct Case {
        const char* what;
        void (*run)(VL_RASTER_FILE*);
        const char* printed;
    } cases[] = {
        {"close", [](VL_RASTER_FILE* s) { s->close(TRUE); },
         "Warning : VL_RASTER_FILE::close( Boolean )  : File is not open\n"},
        {"release", [](VL_RASTER_FILE* s) { s->release(); },
         "Warning : VL_RASTER_FILE::release( )  : The raster file is not opened for editing\n"},
        {"rollback", [](VL_RASTER_FILE* s) { s->rollback(); },
         "Warning : VL_RASTER_FILE::rollback( )  : File is not open\n"},
    };
    for (const Case& c : cases) {
        // The capture has to begin before the call, and the text must match in full, including the
        // newline.
        testing::internal::CaptureStdout();
        c.run(store.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_NO_FAILURE() << c.what;
        // The counts must stay at 0. A call that lowered them without a matching open would upset
        // the opens that follow.
        EXPECT_EQ(store->viewOpenCount(), 0) << c.what;
        EXPECT_EQ(store->viewEditingCount(), 0) << c.what;
        EXPECT_EQ(store->viewContainer()->viewOpenCount(), 0) << c.what;
    }
    // A read-only user closing as an editor: the warning, and the file closes.
    store->open(TRUE);
    testing::internal::CaptureStdout();
    // The close still takes back the one open although its argument does not fit; otherwise the
    // file would stay open.
    store->close(FALSE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning : VL_RASTER_FILE::close( Boolean )  : File is not open for editing\n");
    EXPECT_EQ(store->viewOpenCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(VlRasterFileTest, RefusalsLeaveCountsAndContainerAsTheyWere) {
    made("r.vlr", 16, 16, RGBA8, 8, 8)->close(FALSE);
    auto store = onPath("r.vlr");
    PAGE* page = nullptr;
    // Nothing has opened the store yet, so even a read of a page is refused.
    store->viewPage(0, &page);
    EXPECT_EQ(statusCode(), VL_RASTER_NOT_OPEN);
    EXPECT_STREQ(statusMessage(), "The File is not open");
    EXPECT_STREQ(statusLocation(), "VL_RASTER_FILE::viewPage( long, PAGE ** )");
    clearError();

    store->open(TRUE);
    // A soft acquire needs a closed store. The checks below show that the refusal leaves the
    // reader's single open as it was.
    store->softAcquire(4);
    EXPECT_EQ(statusCode(), VL_RASTER_OPEN);
    EXPECT_STREQ(statusMessage(), "The File is open");
    EXPECT_STREQ(statusLocation(), "VL_RASTER_FILE::softAcquire( int )");
    clearError();
    EXPECT_EQ(store->viewOpenCount(), 1);
    EXPECT_EQ(store->viewEditingCount(), 0);
    EXPECT_FALSE(store->isSoftAcquired());
    EXPECT_FALSE(store->viewContainer()->isEditing());
    // Open, but only for reading: a commit needs an editor.
    store->commit();
    EXPECT_EQ(statusCode(), VL_RASTER_NOT_ACQUIRED);
    EXPECT_STREQ(statusLocation(), "VL_RASTER_FILE::commit( )");
    clearError();
    store->close(TRUE);
    ASSERT_NO_FAILURE();

    // Soft acquired: opens, acquires, merges and steps are refused.
    store->softAcquire(4);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(store->isSoftAcquired());
    struct Refused {
        void (*run)(VL_RASTER_FILE*);
        const char* location;
    } refused[] = {
        {[](VL_RASTER_FILE* s) { s->open(TRUE); }, "VL_RASTER_FILE::open( Boolean )"},
        {[](VL_RASTER_FILE* s) { s->acquire(); }, "VL_RASTER_FILE::acquire( )"},
        {[](VL_RASTER_FILE* s) { s->merge(); }, "VL_RASTER_FILE::merge( )"},
        {[](VL_RASTER_FILE* s) { PAGES* p = nullptr; Boolean d = FALSE; s->undo(&p, &d); },
         "VL_RASTER_FILE::undo( PAGES **, Boolean * )"},
        {[](VL_RASTER_FILE* s) { PAGES* p = nullptr; Boolean d = FALSE; s->redo(&p, &d); },
         "VL_RASTER_FILE::redo( PAGES **, Boolean * )"},
    };
    for (const Refused& r : refused) {
        r.run(store.get());
        EXPECT_EQ(statusCode(), VL_RASTER_SOFT_ACQUIRED) << r.location;
        EXPECT_STREQ(statusMessage(), "Thre File is soft acquired");
        EXPECT_STREQ(statusLocation(), r.location);
        // Cleared in each round, so that the next code and location belong to the next call.
        clearError();
        EXPECT_EQ(store->viewOpenCount(), 1);
    }
    // One editing close ends the soft acquisition and closes the container.
    store->close(FALSE);
    EXPECT_FALSE(store->isSoftAcquired());
    EXPECT_EQ(store->viewContainer()->viewOpenCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(VlRasterFileTest, ForeignHeadersAreRefusedAndTheContainerClosedAgain) {
    made("h.vlr", 16, 16, RGBA8, 8, 8)->close(FALSE);
    ASSERT_NO_FAILURE();
    // The intact bytes. Each case changes one byte of a fresh copy, so the damage of one case does
    // not carry over into the next.
    const std::string good = readWhole(pathText("h.vlr"));
    // One byte is enough because the fields are little-endian and the values small. Setting byte
    // 24 to 64 makes the store 64 rows high: 2 x 8 tiles of 8 x 8, where the file has 4 pages.
    struct Case {
        const char* what;
        std::size_t offset;
        char value;
        Status_Code code;
        const char* message;
    } cases[] = {
        {"version 2", Q418_OFF_APPL_HEADER + 16, 2, VL_RASTER_BAD_VERSION, "Improper raster file version"},
        {"bad magic", Q418_OFF_APPL_HEADER + 0, 'X', VL_RASTER_NOT_RASTER, "This is not a Raster File"},
        {"unknown type", Q418_OFF_APPL_HEADER + 44, 40, VL_RASTER_NOT_RASTER, "This is not a Raster File"},
        {"more tiles than pages", Q418_OFF_APPL_HEADER + 24, 64, VL_RASTER_NOT_RASTER, "This is not a Raster File"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        bytes[c.offset] = c.value;
        writeWhole(pathText("h.vlr"), bytes);
        // Reading and editing opens must fail alike and leave no counts, no open container and no
        // header pointer behind.
        for (Boolean read_only : {TRUE, FALSE}) {
            auto store = onPath("h.vlr");
            store->open(read_only);
            EXPECT_EQ(statusCode(), c.code) << c.what;
            EXPECT_STREQ(statusMessage(), c.message) << c.what;
            EXPECT_STREQ(statusLocation(), "VL_RASTER_FILE::_validate( )") << c.what;
            clearError();
            EXPECT_EQ(store->viewOpenCount(), 0) << c.what;
            EXPECT_EQ(store->viewContainer()->viewOpenCount(), 0) << c.what;
            EXPECT_EQ(store->viewHeader(), nullptr) << c.what;
        }
        // Starts as TRUE, so the FALSE expected for the first two cases has to be written by the
        // call.
        Boolean is_raster = TRUE;
        std::string text = pathText("h.vlr");
        auto probe = onPath("probe.vlr");
        probe->verifyIdentity(text.data(), &is_raster);
        // The identity check looks at magic and version but not at the geometry. The unknown type
        // and the surplus tiles therefore still pass as a raster file, while a changed version or
        // magic does not.
        EXPECT_EQ(is_raster, c.code == VL_RASTER_NOT_RASTER && c.offset != Q418_OFF_APPL_HEADER ? TRUE : FALSE)
            << c.what;
    }
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Layers, undo and redo through the container

TEST_F(VlRasterFileTest, UpperLayerCopyTouchesExactlyThePagesTheBoxMeets) {
    made("l.vlr", 40, 30, GRAY8, 10, 10)->close(FALSE);  // 4 x 3 pages
    // Pages are numbered row by row, row * 4 + column. The first box has rows 12 to 17 and columns
    // 21 to 28, so row 1, column 2, page 6. A box past the edge is clipped: the last one meets
    // only row 2, column 3, page 11.
    struct Case {
        const char* what;
        BBOX box;
        std::vector<std::int32_t> pages;
    } cases[] = {
        {"inside one tile", BBOX(12, 21, 28, 17), {6}},
        {"outside the store", BBOX(100, 100, 120, 120), {}},
        {"across four tiles", BBOX(5, 5, 14, 14), {0, 1, 4, 5}},
        {"overhanging the corner", BBOX(25, 35, 60, 60), {11}},
    };
    for (const Case& c : cases) {
        auto store = onPath("l.vlr");
        store->open(FALSE);
        ASSERT_NO_FAILURE();
        // Two layer levels, the current one the lower: the copies go to the
        // upper one.
        store->adjustLayerLevels(2);
        store->setCurrLayerLevel(0);
        ASSERT_NO_FAILURE();
        PAGE_LIST_MGR* working = store->viewContainer()->viewPageCache()->viewLayerLevel(1);
        ASSERT_NE(working, nullptr);
        // Expected to be 0 below. Without that check a page found later might have been in the
        // layer before the call.
        const std::int32_t before = working->viewPageCount();
        store->ensureUpperLayer(c.box);
        ASSERT_NO_FAILURE() << c.what;
        std::vector<std::int32_t> touched;
        // Asks for all 12 pages, so a copy too many is noticed as well as a missing one.
        for (std::int32_t n = 0; n < 12; ++n) {
            PAGE* page = nullptr;
            Boolean found = FALSE;
            working->findPage(n, &page, &found);
            if (found) touched.push_back(n);
        }
        EXPECT_EQ(before, 0) << c.what;
        EXPECT_EQ(touched, c.pages) << c.what;
        store->close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

TEST_F(VlRasterFileTest, UndoAndRedoStepThroughTheContainersLevels) {
    auto store = made("u.vlr", 30, 20, RGBA8, 16, 16);
    ASSERT_NO_FAILURE();
    const BBOX box(0, 0, 29, 19);
    std::vector<std::uint8_t> first = patternPixels(30, 20, 4);
    store->writeBuffer(reinterpret_cast<char*>(first.data()), box, PIX_STORE::WRITE_WHOLE);
    store->commit();
    ASSERT_NO_FAILURE();
    // A commit leaves no step to go back to.
    EXPECT_FALSE(store->canUndo());

    // Puts the edit that follows in a step of its own, so that undo takes away the edit and leaves
    // the committed pattern.
    store->softCommit();
    // Columns 3 to 20 and rows 2 to 18 cross the tile borders at 16 in both directions, so the
    // edit meets all four tiles.
    const BBOX corner(2, 3, 20, 18);  // top, left, right, bottom: two tiles
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(corner.viewWidth()) * corner.viewHeight() * 4, 0xAB);
    store->writeBuffer(reinterpret_cast<char*>(ink.data()), corner, PIX_STORE::WRITE_WHOLE);
    ASSERT_NO_FAILURE();
    // The expected picture is built separately from the store: the first pattern with the
    // inclusive box overwritten by hand.
    std::vector<std::uint8_t> second = first;
    for (std::int32_t y = corner.top; y <= corner.bottom; ++y)
        for (std::int32_t x = corner.left; x <= corner.right; ++x)
            for (std::int32_t k = 0; k < 4; ++k) second[(static_cast<std::size_t>(y) * 30 + x) * 4 + k] = 0xAB;
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, box), second);
    EXPECT_TRUE(store->canUndo());

    PAGES* pages = nullptr;
    Boolean done = FALSE;
    store->undo(&pages, &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, box), first);
    EXPECT_TRUE(store->canRedo());
    store->redo(&pages, &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, box), second);

    // The redone state is what a commit stores.
    store->commit();
    store->close(FALSE);
    ASSERT_NO_FAILURE();
    auto again = onPath("u.vlr");
    again->open(TRUE);
    EXPECT_EQ(pixelsOf(again.get(), RGBA8, box), second);
    again->close(TRUE);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(VlRasterFileTest, CopiesCarryThePixelsOrTheShape) {
    // A resolution other than the helper's default of 72, so a copy that merely took the default
    // would be noticed.
    auto store = made("d.vlr", 25, 14, RGBA8, 8, 8, 150.0f);
    ASSERT_NO_FAILURE();
    const BBOX box(0, 0, 24, 13);
    std::vector<std::uint8_t> pixels = patternPixels(25, 14, 4);
    store->writeBuffer(reinterpret_cast<char*>(pixels.data()), box, PIX_STORE::WRITE_WHOLE);
    store->commit();
    ASSERT_NO_FAILURE();

    // Block by block into another native raster file.
    {
        auto copy = onPath("d2.vlr");
        // Creates the target and leaves it open for editing but not committed; the commit and the
        // editing close below are the caller's part.
        copy->_createFrom(store.get());
        ASSERT_NO_FAILURE();
        copy->commit();
        EXPECT_EQ(pixelsOf(copy.get(), RGBA8, box), pixels);
        copy->close(FALSE);
        ASSERT_NO_FAILURE();
        // Both files have been committed, so their headers on disk are current, and the copy must
        // match in all 100 bytes, tile size and resolution included.
        EXPECT_EQ(readWhole(pathText("d2.vlr")).substr(Q418_OFF_APPL_HEADER, 100),
                  readWhole(pathText("d.vlr")).substr(Q418_OFF_APPL_HEADER, 100));
    }
    // Into a new in-memory raster.
    PIX_STORE* in_memory = nullptr;
    // The cast gives the null argument a type for choosing the overload. The new store belongs to
    // the caller, who deletes it below.
    store->duplicate(static_cast<OP_RASTER_MGR*>(nullptr), &in_memory);
    ASSERT_NO_FAILURE();
    ASSERT_NE(in_memory, nullptr);
    EXPECT_EQ(pixelsOf(in_memory, RGBA8, box), pixels);
    delete in_memory;
    // Into a scratch store of the session.
    PIX_STORE* scratch = nullptr;
    store->duplicate(&scratch);
    ASSERT_NO_FAILURE();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(pixelsOf(scratch, RGBA8, box), pixels);
    delete scratch;
    // The shape alone.
    auto shape = onPath("d3.vlr");
    // Here the target is an existing store object rather than a pointer to fill in. It ends up
    // open for editing, hence its close(FALSE) below.
    store->duplicate(static_cast<OP_RASTER_MGR*>(nullptr), shape.get());
    ASSERT_NO_FAILURE();
    BBOX shape_box;
    shape->viewBBox(&shape_box);
    EXPECT_EQ(shape_box, box);
    std::uint32_t tw = 0, th = 0;
    shape->viewTileSize(&tw, &th);
    EXPECT_EQ(tw, 8u);
    float resolution = 0.0f;
    shape->viewResolution(&resolution);
    EXPECT_EQ(resolution, 150.0f);
    shape->close(FALSE);
    store->close(FALSE);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// The current-image layer over the native raster file

TEST_F(VlRasterFileTest, CurrentImageLayerRecordsEditsOverTheFile) {
    // One path object serves both stores of this test, the writer and the later reader.
    VL_PATH path(pathText("cur.vlr").c_str());
    using CURRENT = CURR_PIX_STORE_LAYER<VL_RASTER_FILE>;
    auto store = std::make_unique<CURRENT>(&path);
    store->createBlank(50, 20, GRAY8, 10, 10, 255);  // 5 x 2 pages
    ASSERT_NO_FAILURE();
    BIT_ARRAY* bits = nullptr;
    // The pointer is fetched before the edit and looked at after it, so it has to lead to the
    // store's live record and not to a snapshot. There is one bit for each of the 10 pages.
    store->viewEditedPages(&bits);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->viewSize(), 10);
    PAGE* page = nullptr;
    // Page 7 is row 1, column 2 of the 5 x 2 tiles. Asking for it as an editor is what sets its
    // bit.
    store->editPage(7, &page);
    ASSERT_NO_FAILURE();
    page->viewBuffer()[0] = 9;
    store->freePage(page);
    // The search begins after the index given, so -1 starts at bit 0. The answers 7 and then -1
    // together prove that page 7 is the only one marked.
    EXPECT_EQ(bits->viewNextSet(-1), 7);
    EXPECT_EQ(bits->viewNextSet(7), -1);
    EXPECT_TRUE(store->viewChangedFlag());
    store->commit();
    store->close(FALSE);
    ASSERT_NO_FAILURE();

    auto again = std::make_unique<CURRENT>(&path);
    again->open(TRUE);
    ASSERT_NO_FAILURE();
    again->viewPage(7, &page);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(page->viewBuffer()[0], 9);
    again->freePage(page);
    // The new object has a record of its own, which must have the full 10 bits even though the
    // file was opened only for reading.
    again->viewEditedPages(&bits);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->viewSize(), 10);
    again->close(TRUE);
    EXPECT_NO_FAILURE();
}

}  // namespace
