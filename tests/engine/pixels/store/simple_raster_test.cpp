// The simple raster: pages made on first use (zeros, the fill pixel, the
// pattern), thrown away and made again, pushed to the scratch file and read
// back, its open counts, the operations it does not answer, its copies, and
// the pages taken from a backing store as they are first looked at.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/store/simple_raster.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

class SimpleRasterTest : public SessionScratchTest {
protected:
    // A simple store from the session's scratch manager.
    SIMPLE_RASTER* newStore() {
        PIX_STORE* store = nullptr;
        session_->newScratchStore(&store);
        EXPECT_NE(store, nullptr);
        return dynamic_cast<SIMPLE_RASTER*>(store);
    }
    static std::vector<u8> pageBytes(PAGE* page) {
        const auto* at = reinterpret_cast<const u8*>(page->viewBuffer());
        return std::vector<u8>(at, at + page->viewPageSize());
    }
};

TEST_F(SimpleRasterTest, NewPagesAreZerosOrTheFillPixelRepeated) {
    struct CASE {
        Otype type;
        std::uint32_t tile_row_bytes;
        std::vector<u8> fill;  // empty: none
        int repeats;
    };
    const CASE cases[] = {
        {RGBA8, 4 * 128, {}, 0},
        {RGBA8, 4 * 128, {255, 10, 20, 30}, 16384},
        // A page of 65,536 bytes of 5-byte pixels: 13,107 whole pixels, the
        // last byte stays 0.
        {CMYKA8, 65536 / 128, {200, 1, 2, 3, 4}, 13107},
    };
    for (const CASE& c : cases) {
        SIMPLE_RASTER* store = newStore();
        ASSERT_NE(store, nullptr);
        const std::uint32_t b = static_cast<std::uint32_t>(pixBytesPerPixel[c.type]);
        store->_setGeometry(b * 128, 128, BBOX(), c.type, c.tile_row_bytes, 128, 1);
        store->__create(b * 128, 128, c.type, c.tile_row_bytes, 128, b, BBOX(), 72.0f,
                        c.fill.empty() ? nullptr : c.fill.data(), 1, FALSE);
        ASSERT_NO_FAILURE();
        PAGE* page = nullptr;
        store->viewPage(3, &page);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(page->viewPageSize(), 65536);
        EXPECT_EQ(page->viewPageNumber(), 3);
        const std::vector<u8> bytes = pageBytes(page);
        std::vector<u8> expected(65536, 0);
        for (int k = 0; k < c.repeats; ++k) std::memcpy(expected.data() + k * b, c.fill.data(), b);
        EXPECT_EQ(bytes, expected) << "type " << c.type;
        store->freePage(page);
        delete store;
        ASSERT_NO_FAILURE();
    }
}

// Tiles a buffer covers whole are written without the fill first; tiles it
// covers in part, and tiles made after it, still start from the fill pixel.
TEST_F(SimpleRasterTest, WholeTileWritesLeaveTheFillToTheRest) {
    constexpr int W = 384, H = 256, T = 128;
    const std::vector<u8> fill = {200, 1, 2, 3};
    SIMPLE_RASTER* store = newStore();
    ASSERT_NE(store, nullptr);
    store->_setGeometry(4 * W, H, BBOX(), RGBA8, 4 * T, T, 1);
    store->__create(4 * W, H, RGBA8, 4 * T, T, 4, BBOX(), 72.0f, fill.data(), 1, FALSE);
    ASSERT_NO_FAILURE();
    // Columns 0 .. 255, rows 0 .. 191: two tiles whole, two in part.
    std::vector<u8> buffer(std::size_t{256} * 192 * 4);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<u8>(i * 7 + 3);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, 255, 191), reinterpret_cast<char*>(buffer.data()), FALSE);
    ASSERT_NO_FAILURE();
    std::vector<u8> got(std::size_t{W} * H * 4);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(got.data()), TRUE);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const u8* p = &got[(static_cast<std::size_t>(y) * W + x) * 4];
            const u8* want = x < 256 && y < 192 ? &buffer[(static_cast<std::size_t>(y) * 256 + x) * 4] : fill.data();
            ASSERT_EQ(std::memcmp(p, want, 4), 0) << x << "," << y;
        }
    }
    delete store;
    ASSERT_NO_FAILURE();
}

TEST_F(SimpleRasterTest, PagesRepeatThePatternFromTheStoreOrigin) {
    // An 8 x 8 RGBA8 pattern whose pixel (x, y) is (y, x, 7, 9).
    const auto makePattern = [] {
        u8* pattern = new u8[8 * 8 * 4];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                u8* p = pattern + (y * 8 + x) * 4;
                p[0] = static_cast<u8>(y);
                p[1] = static_cast<u8>(x);
                p[2] = 7;
                p[3] = 9;
            }
        }
        return pattern;
    };
    struct CASE {
        Otype type;
        std::uint32_t tile_side;
    };
    for (const CASE& c : {CASE{RGBA8, 128}, CASE{RGBA8, 100}, CASE{GRAY8, 100}}) {
        SIMPLE_RASTER* store = newStore();
        ASSERT_NE(store, nullptr);
        store->setPattern(makePattern(), 8, 8, RGBA8);
        store->createBlank(300, 260, c.type, c.tile_side, c.tile_side, 0);
        ASSERT_NO_FAILURE();
        std::uint32_t rows = 0, columns = 0;
        store->viewTileCounts(&rows, &columns);
        const int b = pixBytesPerPixel[c.type];
        for (std::uint32_t n = 0; n < rows * columns; ++n) {
            PAGE* page = nullptr;
            store->viewPage(static_cast<std::int32_t>(n), &page);
            ASSERT_NO_FAILURE();
            const u8* bytes = reinterpret_cast<const u8*>(page->viewBuffer());
            const std::uint32_t left = (n % columns) * c.tile_side, top = (n / columns) * c.tile_side;
            for (std::uint32_t j = 0; j < c.tile_side; ++j) {
                for (std::uint32_t i = 0; i < c.tile_side; ++i) {
                    const u8* p = bytes + (j * c.tile_side + i) * b;
                    // Store pixel (x, y) holds pattern pixel (x mod 8, y mod 8);
                    // a one-byte store takes the pattern pixel's first byte.
                    ASSERT_EQ(p[0], (top + j) % 8) << n << " " << i << "," << j;
                    if (b == 4) {
                        ASSERT_EQ(p[1], (left + i) % 8) << n << " " << i << "," << j;
                    }
                }
            }
            store->freePage(page);
        }
        delete store;
        ASSERT_NO_FAILURE();
    }
    // 100-wide tiles: the page of tile column 1 starts every row at pattern
    // column 4.
    SIMPLE_RASTER* store = newStore();
    store->setPattern(makePattern(), 8, 8, RGBA8);
    store->createBlank(300, 100, RGBA8, 100, 100, 0);
    PAGE* page = nullptr;
    store->viewPage(1, &page);
    ASSERT_NO_FAILURE();
    for (int j = 0; j < 100; ++j) EXPECT_EQ(reinterpret_cast<const u8*>(page->viewBuffer())[j * 400 + 1], 4);
    store->freePage(page);
    // A pattern given again replaces the old one (which is freed).
    store->setPattern(makePattern(), 8, 8, RGBA8);
    delete store;
}

TEST_F(SimpleRasterTest, DiscardedPagesAreMadeAgainAndHeldOnesStayValid) {
    SIMPLE_RASTER* store = newStore();
    std::vector<u8> fill = {255, 1, 2, 3};
    store->_setGeometry(4 * 16, 16, BBOX(), RGBA8, 4 * 16, 16, 1);
    store->__create(4 * 16, 16, RGBA8, 4 * 16, 16, 4, BBOX(), 72.0f, fill.data(), 1, FALSE);
    PAGE* page = nullptr;
    store->editPage(0, &page);
    ASSERT_NO_FAILURE();
    std::memset(page->viewBuffer(), 0x77, 16);
    // Thrown away while a tile still holds it: the bytes stay until the last
    // freePage.
    store->discardPage(page);
    EXPECT_EQ(store->viewPageCount(), 0);
    EXPECT_EQ(static_cast<u8>(page->viewBuffer()[5]), 0x77);
    store->freePage(page);
    PAGE* fresh = nullptr;
    store->viewPage(0, &fresh);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pageBytes(fresh)[0], 255);
    EXPECT_EQ(pageBytes(fresh)[6], 2);
    // Released with a page still held: the page outlives the release.
    store->freeData();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pageBytes(fresh)[1], 1);
    store->freePage(fresh);
    delete store;
    ASSERT_NO_FAILURE();
}

TEST_F(SimpleRasterTest, PagesPushedOutComeBackFromTheScratchFile) {
    SIMPLE_RASTER* store = newStore();
    store->createBlank(64, 64, RGBA8, 32, 32, 0);
    for (std::int32_t n = 0; n < 4; ++n) {
        PAGE* page = nullptr;
        store->editPage(n, &page);
        ASSERT_NO_FAILURE();
        std::memset(page->viewBuffer(), 10 + n, static_cast<std::size_t>(page->viewPageSize()));
        store->freePage(page);
    }
    store->cleanup(1000);
    ASSERT_NO_FAILURE();
    VL_PATH* path = nullptr;
    store->viewPathName(&path);
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(path->viewString(), ec), 4u * 4096u);
    for (std::int32_t n = 0; n < 4; ++n) {
        PAGE* page = nullptr;
        store->viewPage(n, &page);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pageBytes(page), std::vector<u8>(4096, static_cast<u8>(10 + n)));
        store->freePage(page);
    }
    BBOX minmax;
    store->viewCachedPageMinMax(2, 2, minmax);
    EXPECT_EQ(minmax, BBOX(0, 0, 1, 1));
    const std::string file = path->viewString();
    delete store;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(scratchFiles().empty());
}

// Scratch stores keep to the page budget as the page caches do: a store
// of four times the budget written whole holds no more than the budget in
// memory, the rest in its scratch file, and reads back every byte.
TEST_F(SimpleRasterTest, PagesBeyondTheBudgetGoToTheScratchFile) {
    constexpr std::int64_t budget = std::int64_t{1} << 20;
    pool_->setLimit(budget);
    SIMPLE_RASTER* store = newStore();
    store->createBlank(1024, 1024, RGBA8, 128, 128, 0);
    std::vector<u8> bytes(1024 * 1024 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7 + i / 4093);
    const BBOX all(0, 0, 1023, 1023);
    store->putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(bytes.data()), FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_LE(pool_->viewPageBytes(), budget);
    EXPECT_GT(pool_->viewPagesEvicted(), 0);
    std::vector<u8> back(bytes.size());
    store->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(back.data()), TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_LE(pool_->viewPageBytes(), budget);
    EXPECT_TRUE(back == bytes);
    delete store;
}

TEST_F(SimpleRasterTest, OpenCountsAndTheOperationsItDoesNotAnswer) {
    SIMPLE_RASTER* store = newStore();
    BBOX minmax;
    store->viewCachedPageMinMax(5, 7, minmax);
    EXPECT_EQ(minmax, BBOX(5, 7, 0, 0));
    store->createBlank(10, 10, RGBA8, 0, 0, 0);
    EXPECT_TRUE(store->viewStateFlag());
    store->close(FALSE);
    EXPECT_FALSE(store->viewStateFlag());
    store->close(FALSE);  // nothing more to close
    EXPECT_EQ(store->viewOpenCount(), 0);
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    store->undo(&pages, &done);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusMessage(), "Invalid invocation of the method");
    EXPECT_STREQ(statusLocation(), "PIX_STORE::undo( )");
    clearError();
    TILE* tile = nullptr;
    store->viewPreviousTile(0, 0, &tile);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    clearError();
    delete store;
}

TEST_F(SimpleRasterTest, DuplicatesHoldTheSamePixels) {
    SIMPLE_RASTER* store = newStore();
    u8* pattern = new u8[4 * 4]{255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12};
    store->setPattern(pattern, 2, 2, RGBA8);
    store->createBlank(40, 30, RGBA8, 16, 16, 0);
    std::vector<u8> original(40 * 30 * 4);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, 39, 29), reinterpret_cast<char*>(original.data()), TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(original[4 * 41 + 1], 10);  // pixel (1, 1): pattern pixel (1, 1)

    PIX_STORE* copy = nullptr;
    store->duplicate(&copy);
    ASSERT_NO_FAILURE();
    auto* simple = dynamic_cast<SIMPLE_RASTER*>(copy);
    ASSERT_NE(simple, nullptr);
    // The copy keeps the pattern: a page it makes later shows it (its fill
    // pixel, the source's background at alpha 0, went with its creation).
    simple->freeData();
    simple->createBlank(4, 4, RGBA8, 4, 4, 0);
    PAGE* page = nullptr;
    simple->viewPage(0, &page);
    EXPECT_EQ(pageBytes(page)[5], 4);
    simple->freePage(page);
    delete copy;

    OP_RASTER_MGR* manager = nullptr;
    session_->viewScratchRasterMgr(&manager);
    copy = nullptr;
    store->duplicate(manager, &copy);
    ASSERT_NO_FAILURE();
    ASSERT_NE(dynamic_cast<RASTER*>(copy), nullptr);
    std::vector<u8> copied(40 * 30 * 4);
    copy->copyToPixelBuffer(RGBA8, BBOX(0, 0, 39, 29), reinterpret_cast<char*>(copied.data()), TRUE);
    EXPECT_EQ(copied, original);
    delete copy;
    delete store;
    ASSERT_NO_FAILURE();
}

// A backed store shows the source's pixels inside the part (clipped to both
// stores) and zeros elsewhere, whatever the tile size, pixel type or the
// part's place; it makes only the pages that are looked at, a write over
// backed pixels keeps the rest of the page, and a source it cannot read
// page by page (another type, itself) is refused.
TEST_F(SimpleRasterTest, ABackedStoreTakesTheSourcesPixelsPageByPage) {
    struct CASE {
        Otype type;
        std::uint32_t tile_w, tile_h;
        BBOX part;  // top, left, right, bottom
    };
    const CASE cases[] = {
        {RGBA8, 16, 16, BBOX(0, 0, 69, 49)},     // the whole store
        {RGBA8, 16, 16, BBOX(5, 7, 40, 33)},     // inside, off the tile grid
        {RGBA8, 13, 9, BBOX(-10, 50, 200, 80)},  // beyond the source and the store
        {GRAY8, 32, 8, BBOX(20, 3, 64, 47)},
        {CMYKA8, 7, 11, BBOX(1, 1, 68, 48)},
    };
    constexpr int W = 70, H = 50, SW = 66, SH = 45;  // the source is smaller
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " tiles " << c.tile_w << "x" << c.tile_h);
        const int b = pixBytesPerPixel[c.type];
        // The source: byte k of pixel (x, y) is x * 3 + y * 5 + k * 7 + 1.
        SIMPLE_RASTER* source = newStore();
        source->createBlank(SW, SH, c.type, 0, 0, 0);
        std::vector<u8> src(std::size_t(SW) * SH * b);
        for (int y = 0; y < SH; ++y)
            for (int x = 0; x < SW; ++x)
                for (int k = 0; k < b; ++k) src[(std::size_t(y) * SW + x) * b + k] = u8(x * 3 + y * 5 + k * 7 + 1);
        source->putPixelBuffer(c.type, BBOX(0, 0, SW - 1, SH - 1), reinterpret_cast<char*>(src.data()), FALSE);
        ASSERT_NO_FAILURE();

        SIMPLE_RASTER* store = newStore();
        store->createBlank(W, H, c.type, c.tile_w, c.tile_h, 0);
        ASSERT_TRUE(store->setBacking(source, c.part));
        EXPECT_EQ(store->viewPageCount(), 0) << "nothing is copied before it is looked at";

        // One pixel read makes one page.
        u8 one[8] = {};
        store->copyToPixelBuffer(c.type, BBOX(H - 1, W - 1, W - 1, H - 1), reinterpret_cast<char*>(one), TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(store->viewPageCount(), 1);

        // A write of one pixel keeps its page's other backed pixels.
        std::vector<u8> mark(std::size_t(b), 250);
        store->putPixelBuffer(c.type, BBOX(10, 10, 10, 10), reinterpret_cast<char*>(mark.data()), FALSE);
        ASSERT_NO_FAILURE();

        std::vector<u8> got(std::size_t(W) * H * b);
        store->copyToPixelBuffer(c.type, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(got.data()), TRUE);
        ASSERT_NO_FAILURE();
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const bool backed = x >= c.part.left && x <= c.part.right && y >= c.part.top &&
                                    y <= c.part.bottom && x < SW && y < SH;
                for (int k = 0; k < b; ++k) {
                    const u8 want = x == 10 && y == 10 ? 250 : backed ? src[(std::size_t(y) * SW + x) * b + k] : 0;
                    ASSERT_EQ(got[(std::size_t(y) * W + x) * b + k], want) << x << "," << y << " byte " << k;
                }
            }
        }
        // A new creation forgets the source.
        store->createBlank(W, H, c.type, c.tile_w, c.tile_h, 0);
        store->copyToPixelBuffer(c.type, BBOX(20, 20, 20, 20), reinterpret_cast<char*>(one), TRUE);
        EXPECT_EQ(one[0], 0);
        delete store;
        delete source;
        ASSERT_NO_FAILURE();
    }
    // Refused: a source of another type, the store itself, an unset source.
    SIMPLE_RASTER* store = newStore();
    SIMPLE_RASTER* gray = newStore();
    store->createBlank(8, 8, RGBA8, 0, 0, 0);
    gray->createBlank(8, 8, GRAY8, 0, 0, 0);
    EXPECT_FALSE(store->setBacking(gray, BBOX(0, 0, 7, 7)));
    EXPECT_FALSE(store->setBacking(store, BBOX(0, 0, 7, 7)));
    SIMPLE_RASTER* unset = newStore();
    EXPECT_FALSE(store->setBacking(unset, BBOX(0, 0, 7, 7)));
    delete unset;
    delete gray;
    delete store;
    ASSERT_NO_FAILURE();
}

}  // namespace
