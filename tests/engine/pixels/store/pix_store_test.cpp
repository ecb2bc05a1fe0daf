// The pixel store's base on a real store whose pages come from the session's
// page pool: tile sizes chosen at creation, the page arithmetic, tiles opened
// and released (every page given back), creation failures, fill pixels, and
// reduced pages filled by point sampling.
#include <cstdint>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/tiles/tile.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// Drives a memory-backed pixel store through its base class: it creates a store, asks for tiles,
// pages or boxes, and compares the answers with numbers worked out by hand. Failures show up as a
// session status that takeCode reads and clears, so a test takes an expected code before it goes
// on. pagesOut counts the pages still borrowed, which must be back at 0 once tiles are released. A
// derived fixture adds a small source store whose pixel values tell their own position, so sampled
// pages can be checked by eye.
class PixStoreTest : public SessionPoolTest {};

TEST_F(PixStoreTest, TileSizesChosenAtCreation) {
    // One row is a request and the answer expected for it. Zero for a given tile side means the
    // store chooses that side. tile_width and tile_height count stored pixels, while span_x and
    // span_y are the same tile measured in full-size pixels, so span = tile side x scale.
    struct CASE {
        std::uint32_t width, height;
        std::int32_t scale;
        std::uint32_t tile_width_given, tile_height_given;
        std::uint32_t tile_width, tile_height, rows, columns, span_x, span_y;
    };
    // A chosen side comes from a budget of 16384 pixels, 128 x 128, and division drops the
    // remainder. With only the width 300 given, 16384 / 300 gives 54 rows a tile, and 1000 / 54
    // rounds up to 19 tile rows. With the height 40000 the division gives 0, which is raised to 1.
    const CASE cases[] = {
        {100, 50, 1, 0, 0, 100, 50, 1, 1, 100, 50},          // smaller than 128: one tile of its size
        {1000, 50, 1, 0, 0, 327, 50, 1, 4, 327, 50},         // 16384 / 50 = 327
        {1000, 1000, 1, 0, 0, 128, 128, 8, 8, 128, 128},     // the last row and column reach past the box
        {1000, 1000, 4, 0, 0, 128, 128, 2, 2, 512, 512},     // scale 4: span 512
        {50, 1000, 1, 0, 0, 50, 327, 4, 1, 50, 327},
        {1000, 1000, 1, 0, 100, 163, 100, 10, 7, 163, 100},  // only the height given
        {1000, 1000, 1, 300, 0, 300, 54, 19, 4, 300, 54},    // only the width given
        {1000, 1000, 1, 64, 32, 64, 32, 32, 16, 64, 32},     // both given
        {1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1},
        {100000, 1, 1, 0, 0, 16384, 1, 1, 7, 16384, 1},
        {1, 1, 1, 0, 40000, 1, 40000, 1, 1, 1, 40000},       // a given side stays; the chosen one is at least 1
    };
    for (const CASE& c : cases) {
        MEMORY_PIX_STORE store;
        store._create(c.width, c.height, RGBA8, c.tile_width_given, c.tile_height_given, 72.0f, nullptr, c.scale,
                      FALSE, 255);
        ASSERT_NO_FAILURE() << c.width << "x" << c.height;
        std::uint32_t tw = 0, th = 0, rows = 0, columns = 0, sx = 0, sy = 0;
        store.viewTileSize(&tw, &th);
        store.viewTileCounts(&rows, &columns);
        store.viewTileExtent(&sx, &sy);
        EXPECT_EQ(tw, c.tile_width) << c.width << "x" << c.height;
        EXPECT_EQ(th, c.tile_height) << c.width << "x" << c.height;
        EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(columns, c.columns) << c.width << "x" << c.height;
        EXPECT_EQ(sx, c.span_x);
        EXPECT_EQ(sy, c.span_y);
        // The row length follows the full width even for a reduced store: the scale 4 case still
        // expects 4 x 1000 bytes. The tile row length on the next line counts stored pixels, 4 x
        // 128 there.
        EXPECT_EQ(store.created_row_bytes, 4 * c.width);
        EXPECT_EQ(store.created_tile_row_bytes, 4 * c.tile_width);
        // Partly filled tiles at the right and bottom edges count as whole pages, so the page
        // count is simply rows x columns.
        EXPECT_EQ(store.pageCount(), static_cast<std::int32_t>(rows * columns));
        BBOX box, effective;
        store.viewBBox(&box);
        store.viewEffectiveBBox(&effective);
        // BBOX takes top, left, right, bottom, and the right and bottom edges are inclusive, hence
        // the - 1. A new store's effective box starts out as the whole box.
        EXPECT_EQ(box, BBOX(0, 0, static_cast<std::int32_t>(c.width) - 1, static_cast<std::int32_t>(c.height) - 1));
        EXPECT_EQ(effective, box);
    }
}

TEST_F(PixStoreTest, PageFiveOfThreeColumnsIsRowOneColumnTwo) {
    MEMORY_PIX_STORE store;
    // Default tiles of 128 x 128 cut 384 x 256 into 3 columns and 2 rows. Pages are numbered along
    // the rows, so page 5 is 1 x 3 + 2, with its corner at x = 2 x 128 = 256 and y = 128.
    store.createBlank(384, 256, RGBA8, 0, 0, 255);
    ASSERT_NO_FAILURE();
    BBOX box;
    store.viewPageBBox(5, &box);
    EXPECT_EQ(box, BBOX(128, 256, 383, 255));
    store.viewTileBBox(1, 2, &box);
    EXPECT_EQ(box, BBOX(128, 256, 383, 255));

    std::int64_t offset = 0;
    std::int32_t columns = 0, rows = 0, bytes = 0;
    store.viewPageGeometry(5, &offset, &columns, &rows, &bytes, &box);
    EXPECT_EQ(box, BBOX(128, 256, 383, 255));
    EXPECT_EQ(columns, 128);
    EXPECT_EQ(rows, 128);
    EXPECT_EQ(bytes, 4);
    // The offset is that of the tile's first pixel in a plain row-by-row image: 128 full rows of
    // 384 pixels, then 256 pixels, at 4 bytes each, which is 197632.
    EXPECT_EQ(offset, 4 * (256 + 384 * 128));

    TILE* tile = nullptr;
    store.editTile(1, 2, &tile);
    ASSERT_NE(tile, nullptr);
    std::int32_t r = -1, c = -1;
    tile->viewTileIndex(&r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(tile->viewPage()->viewPageNumber(), 5);
    EXPECT_EQ(tile->viewPixels(), store.pageBytes(5));
    EXPECT_TRUE(tile->isEditable());
    store.releaseTile(tile);
    EXPECT_EQ(store.pagesOut(), 0);

    std::int32_t first_row = 0, first_column = 0, last_row = 0, last_column = 0;
    // The box runs from y 100 to 130 and from x 200 to 300. Dividing by 128 gives rows 0 to 1 and
    // columns 1 to 2, both ends included.
    store.viewTileRange(BBOX(100, 200, 300, 130), &first_row, &first_column, &last_row, &last_column);
    EXPECT_EQ(first_row, 0);
    EXPECT_EQ(first_column, 1);
    EXPECT_EQ(last_row, 1);
    EXPECT_EQ(last_column, 2);
    // This box lies wholly outside the 384 x 256 image. The answer is first 0 and last -1, so a
    // loop that includes both ends runs zero times without a separate test for empty.
    store.viewTileRange(BBOX(300, 500, 600, 400), &first_row, &first_column, &last_row, &last_column);
    EXPECT_EQ(first_row, 0);
    EXPECT_EQ(first_column, 0);
    EXPECT_EQ(last_row, -1);
    EXPECT_EQ(last_column, -1);

    std::int64_t colour_bytes = 0;
    // Three bytes a pixel are counted although RGBA8 stores four: alpha is not part of the colour
    // data.
    store.viewColorDataSize(&colour_bytes);
    EXPECT_EQ(colour_bytes, 384 * 256 * 3);
    EXPECT_EQ(store.viewColorDataSize(), 0);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION) << "only packed stores have a packed data area";

    // Unlike the inclusive boxes above, the right and bottom expected here are the width and
    // height themselves, 384 and 256 rather than 383 and 255.
    store.viewCachedBBox(&box);
    EXPECT_EQ(box, BBOX(0, 0, 384, 256));
    EXPECT_NO_FAILURE();
}

TEST_F(PixStoreTest, UnsetStoresAndRefusedCreations) {
    MEMORY_PIX_STORE store;
    std::uint32_t w = 0, h = 0;
    store.viewSize(&w, &h);
    EXPECT_EQ(takeCode(), PIX_STORE_NOT_SET);
    // The message can still be read after takeCode has taken the code.
    EXPECT_STREQ(statusMessage(), "store not set");
    Otype type = -1;
    store.viewPixelType(&type);
    EXPECT_EQ(takeCode(), PIX_STORE_NOT_SET);

    struct CASE {
        std::uint32_t width, height;
        Otype type;
        std::int32_t scale;
        Status_Code code;
    };
    // A zero side reports an unset store, not bad geometry, while types 0 and 15 are refused as
    // geometry. The last row is the control: the same call with good values must succeed.
    const CASE cases[] = {{0, 10, RGBA8, 1, PIX_STORE_NOT_SET},
                          {10, 0, RGBA8, 1, PIX_STORE_NOT_SET},
                          {10, 10, 0, 1, PIX_STORE_BAD_GEOMETRY},
                          {10, 10, 15, 1, PIX_STORE_BAD_GEOMETRY},
                          {10, 10, RGBA8, 0, PIX_STORE_IMPROPER_SCALE},
                          {10, 10, RGBA8, 1, STATUS_OK}};
    for (const CASE& c : cases) {
        MEMORY_PIX_STORE s;
        s._create(c.width, c.height, c.type, 0, 0, 0.0f, nullptr, c.scale, FALSE, 255);
        EXPECT_EQ(takeCode(), c.code);
        // A second query after the creation proves that a refusal leaves no half-made store
        // behind: size queries must fail just as on a store that was never created.
        s.viewSize(&w, &h);
        EXPECT_EQ(takeCode(), c.code == STATUS_OK ? STATUS_OK : PIX_STORE_NOT_SET) << "a refused store stays unset";
    }

    // The store that failed its queries at the top is now created, so earlier failures must not
    // stop a later creation.
    store.createBlank(300, 200, GRAYA8, 0, 0, 255);
    store.viewSize(&w, &h);
    store.viewPixelType(&type);
    EXPECT_EQ(w, 300u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(type, GRAYA8);
    // Removing the data returns the store to the unset state: its size is refused again and the
    // scale factor reads 1.
    store.removeData();
    store.viewSize(&w, &h);
    EXPECT_EQ(takeCode(), PIX_STORE_NOT_SET);
    EXPECT_EQ(store.scaleFactor(), 1u);
}

TEST_F(PixStoreTest, FillPixelAndBackgroundColour) {
    RGB_COLOR colour;
    colour.setRGB(0.8f, 0.4f, 0.2f);
    MEMORY_PIX_STORE store;
    store.createWithColor(10, 10, RGBA8, 72.0f, &colour, 0, 0, 1, 128);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(store.created_with_fill);
    const u8* page = store.pageBytes(0);
    // Two neighbouring pixels are compared to show that the fill repeats. Alpha comes first, then
    // the colours scaled by 255: 0.8 gives 204, 0.4 gives 102 and 0.2 gives 51.
    EXPECT_EQ(std::vector<u8>(page, page + 8), (std::vector<u8>{128, 204, 102, 51, 128, 204, 102, 51}));
    ASSERT_NE(store.viewFillPixel(), nullptr);
    EXPECT_EQ(store.viewFillPixel()[0], 128);
    float r = 0, g = 0, b = 0;
    store.viewBackgroundColor()->getRGB(&r, &g, &b);
    // The background is expected as the float of the stored byte, not as the 0.8 that was passed
    // in, so it agrees exactly with the pixels.
    EXPECT_EQ(r, colorFloatOf(204));
    EXPECT_EQ(b, colorFloatOf(51));

    // A CMYK store's pixel holds inks: the background takes the colour itself.
    CMYK_COLOR ink;
    ink.setCMYK(0.0f, 1.0f, 1.0f, 0.0f);
    MEMORY_PIX_STORE cmyk;
    cmyk.createWithColor(4, 4, CMYKA8, 72.0f, &ink, 0, 0, 1, 255);
    ASSERT_NO_FAILURE();
    float ir = 0, ig = 0, ib = 0;
    // The colour's own RGB conversion is the reference, so the test does not depend on a
    // particular ink formula.
    ink.getRGB(&ir, &ig, &ib);
    cmyk.viewBackgroundColor()->getRGB(&r, &g, &b);
    EXPECT_EQ(r, ir);
    EXPECT_EQ(g, ig);
    EXPECT_EQ(b, ib);
    EXPECT_EQ(cmyk.pageBytes(0)[2], 255);
    EXPECT_NO_FAILURE();
}

TEST_F(PixStoreTest, TilesAreBorrowedAndGivenBack) {
    MEMORY_PIX_STORE store;
    // A height of 100 gives tiles 16384 / 100 = 163 pixels wide, so the grid is one row of two
    // columns. Tile (0, 1) is the last one that exists, and row 1 is already outside.
    store.createBlank(200, 100, RGBA8, 0, 0, 255);
    TILE* tile = nullptr;
    store.viewTile(0, 1, &tile);
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->isEditable());
    EXPECT_EQ(store.pagesOut(), 1);

    // A tile with a cursor attached is not released.
    SCAN_PIXEL cursor(RGBA8, nullptr);
    tile->attach(3, 4, &cursor);
    // This release must do nothing while the cursor is attached, which is why the page still
    // counts as out and a second release is needed after detaching.
    store.releaseTile(tile);
    EXPECT_EQ(store.pagesOut(), 1);
    tile->detach(&cursor);
    store.releaseTile(tile);
    EXPECT_EQ(store.pagesOut(), 0);

    // Outside the grid, or over a page too small for the tile: refused, no
    // page kept.
    tile = nullptr;
    store.viewTile(1, 0, &tile);
    EXPECT_EQ(takeCode(), PIX_STORE_TILE_OUTSIDE);
    store.viewTile(0, -1, &tile);
    EXPECT_EQ(takeCode(), PIX_STORE_TILE_OUTSIDE);
    EXPECT_EQ(tile, nullptr);
    MEMORY_PIX_STORE shortPages;
    // The shortfall has to be set before the pages are made. A 10 x 10 RGBA8 tile needs 400 bytes,
    // so a page 4 bytes short lacks one pixel.
    shortPages.short_pages_by = 4;
    shortPages.createBlank(10, 10, RGBA8, 0, 0, 255);
    shortPages.editTile(0, 0, &tile);
    EXPECT_EQ(takeCode(), PIX_STORE_BAD_GEOMETRY);
    EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(shortPages.pagesOut(), 0);

    // The abstract page operations of the base.
    MEMORY_PIX_STORE other;
    other.createBlank(10, 10, RGBA8, 0, 0, 255);
    // The base has no unmodified pages to offer and refuses. The status location shows that the
    // tile call got as far as the page call beneath it.
    other.viewUnmodTile(0, 0, &tile);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "PIX_STORE::viewUnmodPage( long, PAGE** )");
    EXPECT_EQ(other.pagesOut(), 0);
}

// A reduced store's page filled from the full store by point sampling: pixel
// (x, y) of the 8 x 8 GRAY8 source holds y x 8 + x; its tiles are 4 x 4.
class ReducedPageTest : public PixStoreTest {
protected:
    // The base SetUp has to run first, because the store's pages come from the session's pool.
    void SetUp() override {
        PixStoreTest::SetUp();
        source_.createBlank(8, 8, GRAY8, 4, 4, 255);
        for (std::int32_t n = 0; n < 4; ++n) {
            // Page n sits at tile row n / 2 and tile column n % 2. On page 3, the pixel x = 2, y =
            // 1 gets (4 + 1) x 8 + 4 + 2 = 46, its place in the whole image.
            u8* bytes = source_.pageBytes(n);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) bytes[y * 4 + x] = static_cast<u8>((n / 2 * 4 + y) * 8 + n % 2 * 4 + x);
        }
    }
    // Makes a loose page of tw x th bytes, enough because GRAY8 takes one byte a pixel, and has
    // the source fill it. The number counts pages in the reduced image's own grid of tw x th
    // tiles, not in the source's grid. The bytes are copied out before the page is discarded.
    std::vector<u8> reduce(std::int32_t number, std::int32_t scale, std::uint32_t tw, std::uint32_t th) {
        PAGE* page = nullptr;
        pool_->allocate(static_cast<std::int32_t>(tw * th), &page);
        page->setPageNumber(number);
        source_.readPageBodyFromFile(page, scale, tw, th);
        std::vector<u8> out(reinterpret_cast<u8*>(page->viewBuffer()), reinterpret_cast<u8*>(page->viewBuffer()) + tw * th);
        PAGE::discard(page);
        return out;
    }
    MEMORY_PIX_STORE source_;
};

TEST_F(ReducedPageTest, EveryNthPixelOfEveryNthRow) {
    // At scale 2 the image is 4 x 4, so page 3 of the 2 x 2 tiles starts at reduced (2, 2), which
    // is source (4, 4): 4 x 8 + 4 = 36. The next sample is two pixels on, 38, and the next row is
    // two rows down, 52.
    EXPECT_EQ(reduce(3, 2, 2, 2), (std::vector<u8>{36, 38, 52, 54}));
    // Across source tiles, and past the image (left as it was).
    EXPECT_EQ(reduce(0, 2, 3, 3), (std::vector<u8>{0, 2, 4, 16, 18, 20, 32, 34, 36}));
    // The reduced image is 4 wide and the tiles are 3 wide, so page 1 holds only reduced column 3,
    // source column 6. The other two columns keep the zeros the page began with.
    EXPECT_EQ(reduce(1, 2, 3, 3), (std::vector<u8>{6, 0, 0, 22, 0, 0, 38, 0, 0}));
    // A factor that does not divide the tile width: samples at 0, 3, 6.
    EXPECT_EQ(reduce(0, 3, 3, 3), (std::vector<u8>{0, 3, 6, 24, 27, 30, 48, 51, 54}));
    // The same scale and page size: the page's bytes.
    EXPECT_EQ(reduce(1, 1, 4, 4), std::vector<u8>(source_.pageBytes(1), source_.pageBytes(1) + 16));
    // Sampling borrows source pages along the way, and they must all be back by now.
    EXPECT_EQ(source_.pagesOut(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(ReducedPageTest, ASmallerScaleIsRefused) {
    MEMORY_PIX_STORE half;
    // The store holds 8 x 8 at scale 2, that is 4 x 4 stored pixels. Scale 1 would ask for detail
    // it does not have, so the request is refused.
    half.createWithColor(8, 8, GRAY8, 0.0f, nullptr, 2, 2, 2, 255);
    PAGE* page = nullptr;
    pool_->allocate(4, &page);
    page->setPageNumber(0);
    half.readPageBodyFromFile(page, 1, 2, 2);
    EXPECT_EQ(takeCode(), PIX_STORE_IMPROPER_SCALE);
    // A refused read must leave the caller's page as it was, here all zeros.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page->viewBuffer()[i], 0);
    PAGE::discard(page);
}

}  // namespace
