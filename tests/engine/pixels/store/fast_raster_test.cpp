// The in-memory store: pages made from zeros, a fill pixel or a source store
// reduced to its scale, and computed once; the page cache's steps, commits
// and rollbacks; the pages kept as filled for undoAll; and its copies.
#include "engine/pixels/store/fast_raster.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;
using Bytes = std::vector<u8>;

// A source store that counts how often a page is computed from it.
class COUNTING_SOURCE : public MEMORY_PIX_STORE {
public:
    void readPageBodyFromFile(PAGE* page, std::int32_t scale, std::uint32_t tw, std::uint32_t th) override {
        ++reads;
        MEMORY_PIX_STORE::readPageBodyFromFile(page, scale, tw, th);
    }
    int reads = 0;
};

class FastRasterTest : public SessionScratchTest {
protected:
    static Bytes pageBytes(PIX_STORE* store, std::int32_t n) {
        PAGE* page = nullptr;
        store->viewPage(n, &page);
        if (statusFailed() || !page) return {};
        Bytes out(page->viewBuffer(), page->viewBuffer() + page->viewPageSize());
        store->freePage(page);
        return out;
    }
    // The numbers of the store's modified pages, in their order; none after
    // a failure.
    static std::vector<std::int32_t> modifiedPageNumbers(PIX_STORE* store) {
        PAGES* pages = nullptr;
        store->viewModifiedPages(&pages);
        std::vector<std::int32_t> numbers;
        if (statusFailed() || !pages) return numbers;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (pages->viewFirst(&page, &found); found; pages->viewNext(&page, &found))
            numbers.push_back(page->viewPageNumber());
        return numbers;
    }
    // Every byte of page n := value, through editPage.
    static void paintPage(PIX_STORE* store, std::int32_t n, u8 value) {
        PAGE* page = nullptr;
        store->editPage(n, &page);
        if (statusFailed() || !page) return;
        std::memset(page->viewBuffer(), value, static_cast<std::size_t>(page->viewPageSize()));
        store->freePage(page);
    }
    // A 64 x 64 grey source whose pixel (x, y) is x + 64 y (mod 256), as one tile.
    static void makeSource(COUNTING_SOURCE& source) {
        source.createWithColor(64, 64, GRAY8, 72.0f, nullptr, 64, 64, 1, 255);
        u8* bytes = source.pageBytes(0);
        for (int i = 0; i < 64 * 64; ++i) bytes[i] = static_cast<u8>(i);
    }
};

TEST_F(FastRasterTest, PagesWithoutSourceAreZerosOrTheFillPixelRepeated) {
    RGB_COLOR colour;
    colour.setRGB(0.8f, 0.4f, 0.2f);
    struct Case {
        const char* name;
        COLOR* fill;
        Bytes pixel;
    } cases[] = {{"no fill", nullptr, {0, 0, 0, 0}}, {"fill", &colour, {200, 204, 102, 51}}};
    for (const Case& c : cases) {
        FAST_RASTER store;
        store.createWithColor(40, 20, RGBA8, 72.0f, c.fill, 16, 8, 1, 200);
        ASSERT_NO_FAILURE() << c.name;
        EXPECT_EQ(store.viewOpenCount(), 1);
        EXPECT_TRUE(store.hasPixelData());
        EXPECT_EQ(store.viewPageSize(), 16 * 4 * 8);
        for (std::int32_t n : {0, 5, 8}) {  // 3 x 3 tiles; page 8 reaches past the store
            const Bytes page = pageBytes(&store, n);
            ASSERT_EQ(page.size(), 512u) << c.name;
            for (std::size_t k = 0; k < page.size(); k += 4) {
                ASSERT_EQ(Bytes(page.begin() + static_cast<std::ptrdiff_t>(k), page.begin() + static_cast<std::ptrdiff_t>(k) + 4),
                          c.pixel)
                    << c.name << " page " << n << " byte " << k;
            }
        }
    }
}

// A grey mask store filled with a colour holds the colour's grey, 255 x
// (0.30 R + 0.59 G + 0.11 B) truncated, in every byte, and says nothing on
// the way (the colour has no one-byte value of its own).
TEST_F(FastRasterTest, AGreyStoreFilledWithAColourHoldsItsGrey) {
    RGB_COLOR colour;
    colour.setRGB(0.8f, 0.4f, 0.2f);  // 204, 102, 51 as bytes
    RGB_COLOR black;
    black.setRGB(0.0f, 0.0f, 0.0f);
    for (const auto& [fill, grey] : {std::pair<COLOR*, std::uint8_t>{&colour, 126}, {&black, 0}}) {
        SCOPED_TRACE(static_cast<int>(grey));
        testing::internal::CaptureStdout();
        FAST_RASTER store;
        store.createWithColor(40, 20, GRAY8, 72.0f, fill, 16, 8, 1, 255);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(printed, "");
        for (std::int32_t n : {0, 8}) {
            const Bytes page = pageBytes(&store, n);
            ASSERT_EQ(page.size(), 128u);
            EXPECT_EQ(page, Bytes(128, grey)) << "page " << n;
        }
    }
}

TEST_F(FastRasterTest, AReducedViewComputesEachPageFromTheSourceOnce) {
    COUNTING_SOURCE source;
    makeSource(source);
    ASSERT_NO_FAILURE();
    FAST_RASTER store(&source);
    PIX_STORE* seen = nullptr;
    store.viewSourceStore(&seen);
    EXPECT_EQ(seen, &source);
    // At scale 4 a tile of 8 x 8 store pixels spans 32 x 32 source pixels: 2 x 2 tiles.
    store.createWithColor(64, 64, GRAY8, 72.0f, nullptr, 8, 8, 4, 255);
    ASSERT_NO_FAILURE();
    std::uint32_t rows = 0, columns = 0;
    store.viewTileCounts(&rows, &columns);
    EXPECT_EQ(rows * columns, 4u);
    for (std::int32_t n = 0; n < 4; ++n) {
        const Bytes page = pageBytes(&store, n);
        ASSERT_EQ(page.size(), 64u);
        const int top = (n / 2) * 32, left = (n % 2) * 32;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(page[static_cast<std::size_t>(y * 8 + x)], static_cast<u8>(left + 4 * x + 64 * (top + 4 * y)))
                    << "page " << n << " (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(source.reads, 4);
    // A second view returns the cached page.
    EXPECT_EQ(pageBytes(&store, 3)[9], static_cast<u8>(32 + 4 + 64 * (32 + 4)));
    EXPECT_EQ(source.reads, 4);
    EXPECT_EQ(source.pagesOut(), 0);
}

TEST_F(FastRasterTest, KeptFilledPagesMakeUndoAllShowTheSource) {
    COUNTING_SOURCE source;
    makeSource(source);
    FAST_RASTER store(&source);
    store.keepFilledPages();
    store.createWithColor(64, 64, GRAY8, 72.0f, nullptr, 16, 16, 2, 255);
    ASSERT_NO_FAILURE();
    const Bytes original = pageBytes(&store, 1);
    FAST_RASTER other(&source);
    other.createWithColor(64, 64, GRAY8, 72.0f, nullptr, 16, 16, 2, 255);
    paintPage(&store, 1, 9);
    EXPECT_EQ(pageBytes(&store, 1), Bytes(256, 9));
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    store.undoAll(&pages, &done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pageBytes(&store, 1), original);
    const int reads = source.reads;
    // The kept page is the unchanged version: nothing is read again.
    PAGE* page = nullptr;
    store.viewUnmodPage(1, &page);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(Bytes(page->viewBuffer(), page->viewBuffer() + 256), original);
    store.freePage(page);
    EXPECT_EQ(source.reads, reads);
}

TEST_F(FastRasterTest, ModifiedPagesBetweenTwoEditsLeaveBothStepsUndoable) {
    FAST_RASTER store;
    store.createWithColor(32, 16, GRAY8, 72.0f, nullptr, 16, 16, 1, 255);
    ASSERT_NO_FAILURE();
    store.softCommit();
    paintPage(&store, 0, 1);
    store.softCommit();
    paintPage(&store, 1, 2);
    EXPECT_EQ(modifiedPageNumbers(&store), (std::vector<std::int32_t>{0, 1}));
    ASSERT_NO_FAILURE();
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    store.undo(&pages, &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(pageBytes(&store, 1), Bytes(256, 0));
    EXPECT_EQ(pageBytes(&store, 0), Bytes(256, 1));
    store.undo(&pages, &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(pageBytes(&store, 0), Bytes(256, 0));
    store.redo(&pages, &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(pageBytes(&store, 0), Bytes(256, 1));
}

TEST_F(FastRasterTest, CommittedPagesSurviveRollbackAndCleanup) {
    FAST_RASTER store;
    store.createWithColor(32, 16, GRAY8, 72.0f, nullptr, 16, 16, 1, 255);
    paintPage(&store, 0, 7);
    store.commit();
    ASSERT_NO_FAILURE();
    paintPage(&store, 0, 8);
    paintPage(&store, 1, 8);
    store.rollback();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pageBytes(&store, 0), Bytes(256, 7));
    EXPECT_EQ(pageBytes(&store, 1), Bytes(256, 0));
    // The committed pages exist nowhere else: cleanup moves them out of
    // memory, never away.
    ASSERT_NE(store.viewPageCache(), nullptr);
    EXPECT_TRUE(store.viewPageCache()->viewKeepUnchanged());
    store.cleanup(1000);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pageBytes(&store, 0), Bytes(256, 7));

    // A store that is not open only warns.
    store.close(FALSE);
    store.close(FALSE);
    EXPECT_EQ(store.viewOpenCount(), 0);
    paintPage(&store, 0, 5);
    testing::internal::CaptureStdout();
    store.rollback();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning : FAST_RASTER::rollback( )  : File is not open\n");
    EXPECT_NO_FAILURE();
    EXPECT_EQ(pageBytes(&store, 0), Bytes(256, 5));

    store.freeData();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store.viewPageCache(), nullptr);
    EXPECT_FALSE(store.isSet());
    EXPECT_FALSE(store.hasPixelData());
}

TEST_F(FastRasterTest, ACopyIsAFastRasterWithTheSamePixels) {
    FAST_RASTER store;
    store.createWithColor(32, 16, GRAY8, 72.0f, nullptr, 16, 16, 1, 255);
    paintPage(&store, 1, 33);
    PIX_STORE* copy = nullptr;
    store.duplicate(nullptr, &copy);
    ASSERT_NO_FAILURE();
    ASSERT_NE(dynamic_cast<FAST_RASTER*>(copy), nullptr);
    EXPECT_EQ(pageBytes(copy, 1), Bytes(256, 33));
    EXPECT_EQ(pageBytes(copy, 0), Bytes(256, 0));
    EXPECT_NE(static_cast<FAST_RASTER*>(copy)->viewPageCache(), store.viewPageCache());
    delete copy;
}

}  // namespace

namespace {

TEST_F(FastRasterTest, KeepUniformAlphaEditsOnlyTheTilesWhoseAlphaDiffers) {
    for (const float opacity : {1.0f, 0.5f}) {
        const int alpha = static_cast<int>(opacity * 255.0f);
        FAST_RASTER store;
        store.createBlank(32, 32, RGBA8, 16, 16, 0);
        // The top tiles (pages 0 and 1) take the alpha, then the store is
        // committed: later edits are the working level's pages.
        store.setUniformAlpha(opacity, BBOX(0, 0, 31, 15));
        store.commit();
        ASSERT_NO_FAILURE();
        // The box crosses all four tiles; only the bottom ones differ.
        const BBOX box(4, 4, 27, 27);
        store.keepUniformAlpha(opacity, box);
        ASSERT_NO_FAILURE();
        std::vector<std::int32_t> numbers = modifiedPageNumbers(&store);
        ASSERT_NO_FAILURE();
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, (std::vector<std::int32_t>{2, 3})) << opacity;
        // The bytes are setUniformAlpha's.
        Bytes got(32 * 32 * 4);
        store.copyToPixelBuffer(RGBA8, BBOX(0, 0, 31, 31), reinterpret_cast<char*>(got.data()), TRUE);
        ASSERT_NO_FAILURE();
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool set = y <= 15 || (y >= box.top && y <= box.bottom && x >= box.left && x <= box.right);
                const u8* p = &got[(y * 32 + x) * 4];
                ASSERT_EQ(p[0], set ? alpha : 0) << opacity << " at " << x << "," << y;
                ASSERT_EQ(p[1] | p[2] | p[3], 0);
            }
        }
    }
}

}  // namespace
