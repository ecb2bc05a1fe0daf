// The tile window: its geometry, the scan cursors (one table of positions,
// counts and failures at scale 1 and 2), initForPixVec's clipping (one table,
// with the reduced-scale cases whose first pixel lands on the right stored
// column), and the routines that read tile pixels into pixel-vector lists.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"
#include "support/engine_test.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// A buffer tile over a box of the given type, its bytes 0, 1, 2, ...
struct PLAIN_BUFFER_TILE {
    PLAIN_BUFFER_TILE(const BBOX& box, Otype type, std::int32_t scale = 1) {
        const std::int64_t w = (std::int64_t{box.right} - box.left + scale) / scale;
        const std::int64_t h = (std::int64_t{box.bottom} - box.top + scale) / scale;
        bytes.resize(static_cast<std::size_t>(w * h * pixBytesPerPixel[type]));
        std::iota(bytes.begin(), bytes.end(), u8{0});
        tile = std::make_unique<TILE>(bytes.data(), box, type, 0, 0, scale);
    }
    std::vector<u8> bytes;
    std::unique_ptr<TILE> tile;
};

class TileTest : public EngineTest {};

TEST_F(TileTest, GeometryOfABufferTile) {
    PLAIN_BUFFER_TILE t(BBOX(10, 20, 119, 69), RGBA8);
    TILE_LAYOUT layout;
    t.tile->viewLayout(&layout);
    EXPECT_EQ(layout.width, 100);
    EXPECT_EQ(layout.height, 60);
    EXPECT_EQ(layout.rowBytes, 400);
    EXPECT_EQ(layout.pixelBytes, 4);
    EXPECT_EQ(layout.lastPixel - layout.pixels, 23996);
    EXPECT_EQ(layout.originX, 20);
    EXPECT_EQ(layout.originY, 10);
    EXPECT_EQ(layout.pixelType, RGBA8);
    EXPECT_TRUE(t.tile->isEditable());
    EXPECT_TRUE(t.tile->isDetached());
    BBOX valid;
    t.tile->viewValidBBox(valid);
    EXPECT_EQ(valid, BBOX(10, 20, 119, 69));

    PLAIN_BUFFER_TILE half(BBOX(10, 20, 119, 69), RGBA8, 2);
    std::int32_t w = 0, h = 0;
    half.tile->viewSize(&w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 30);
}

TEST_F(TileTest, ValidBoxOfAStoreTileOnTheEdge) {
    SESSION session;
    MEMORY_PIX_STORE store;
    store.createBlank(200, 100, GRAYA8, 0, 0, 255);
    TILE* tile = nullptr;
    store.viewTile(0, 1, &tile);
    ASSERT_NE(tile, nullptr);
    BBOX box, valid;
    tile->viewBBox(box);
    tile->viewValidBBox(valid);
    EXPECT_EQ(box, BBOX(0, 163, 325, 99)) << "tiles of 163 x 100 (16384 / 100)";
    EXPECT_EQ(valid, BBOX(0, 163, 199, 99));
    EXPECT_EQ(tile->viewPixelType(), GRAYA8);
    EXPECT_FALSE(tile->isEditable());
    store.releaseTile(tile);
    EXPECT_NO_FAILURE();
}

// Cursors on a 100 x 60 tile at (20, 10), and on the same box at scale 2.
TEST_F(TileTest, ScanCursors) {
    enum KIND { PIXEL_CURSOR, ROW_CURSOR, COLUMN_CURSOR };
    struct CASE {
        std::int32_t scale;
        KIND kind;
        std::int32_t x, y;
        std::uint32_t count;
        Status_Code code;
        const char* message;
        std::ptrdiff_t offset;  // of the data pointer from the tile's pixels
    };
    const CASE cases[] = {
        {1, PIXEL_CURSOR, 3, 4, 1, 0, "", 4 * 400 + 3 * 4},
        {1, PIXEL_CURSOR, 99, 59, 1, 0, "", 59 * 400 + 99 * 4},
        {1, PIXEL_CURSOR, 100, 0, 1, TILE_OUTSIDE, "X outside tile", 0},
        {1, PIXEL_CURSOR, 0, 60, 1, TILE_OUTSIDE, "Y outside tile", 0},
        {1, PIXEL_CURSOR, -1, 0, 1, TILE_OUTSIDE, "X outside tile", 0},
        {1, ROW_CURSOR, 0, 2, 100, 0, "", 2 * 400},
        {1, ROW_CURSOR, 0, 2, 101, TILE_OUTSIDE, "X outside tile", 0},
        {1, ROW_CURSOR, -5, 99, 0, TILE_OUTSIDE, "Bad row width", 0},
        {1, ROW_CURSOR, 10, 60, 5, TILE_OUTSIDE, "Y outside tile", 0},
        {1, COLUMN_CURSOR, 7, 0, 60, 0, "", 7 * 4},
        {1, COLUMN_CURSOR, -1, 0, 0, TILE_OUTSIDE, "X outside tile", 0},
        {1, COLUMN_CURSOR, 0, 0, 0, TILE_OUTSIDE, "Bad column height", 0},
        {1, COLUMN_CURSOR, 0, 1, 60, TILE_OUTSIDE, "Y outside tile", 0},
        // Scale 2: 50 x 30 stored pixels; offsets are store pixels, the address
        // floor(y / 2) x rowBytes + floor(x / 2) x pixelBytes.
        {2, PIXEL_CURSOR, 3, 5, 1, 0, "", 2 * 200 + 1 * 4},
        {2, PIXEL_CURSOR, 99, 59, 1, 0, "", 29 * 200 + 49 * 4},
        {2, ROW_CURSOR, 0, 0, 50, 0, "", 0},
        {2, ROW_CURSOR, 1, 0, 50, TILE_OUTSIDE, "X outside tile", 0},
        {2, COLUMN_CURSOR, 5, 1, 29, 0, "", 2 * 4},
        {2, COLUMN_CURSOR, 5, 1, 30, TILE_OUTSIDE, "Y outside tile", 0},
    };
    for (const CASE& c : cases) {
        const std::string what = std::to_string(c.scale) + "/" + std::to_string(c.kind) + " at " +
                                 std::to_string(c.x) + "," + std::to_string(c.y) + " n " + std::to_string(c.count);
        PLAIN_BUFFER_TILE t(BBOX(10, 20, 119, 69), RGBA8, c.scale);
        SCAN_PIXEL pixel(RGBA8, nullptr);
        SCAN_PIX_ROW row(RGBA8, 0, nullptr);
        SCAN_PIX_COLUMN column(RGBA8, 0, nullptr, 0);
        PIX_VEC* cursor = nullptr;
        switch (c.kind) {
            case PIXEL_CURSOR: t.tile->attach(c.x, c.y, &pixel), cursor = &pixel; break;
            case ROW_CURSOR: t.tile->attach(c.x, c.y, c.count, &row), cursor = &row; break;
            case COLUMN_CURSOR: t.tile->attach(c.x, c.y, c.count, &column), cursor = &column; break;
        }
        EXPECT_EQ(statusCode(), c.code) << what;
        if (c.code != 0) {
            EXPECT_STREQ(statusMessage(), c.message) << what;
            clearError();
            EXPECT_EQ(cursor->viewDataPtr(), nullptr) << what;
            EXPECT_EQ(t.tile->viewAttachCount(), 0) << what;
            continue;
        }
        EXPECT_EQ(cursor->viewDataPtr() - t.tile->viewPixels(), c.offset) << what;
        EXPECT_EQ(cursor->viewX(), c.x + 20) << what;
        EXPECT_EQ(cursor->viewY(), c.y + 10) << what;
        EXPECT_EQ(cursor->viewCount(), static_cast<std::int32_t>(c.count)) << what;
        EXPECT_EQ(t.tile->viewAttachCount(), 1) << what;
        if (c.kind == COLUMN_CURSOR) {
            EXPECT_EQ(cursor->viewStride(), t.tile->viewRowBytes()) << what;
        }
    }
}

TEST_F(TileTest, AttachMoveAndDetach) {
    PLAIN_BUFFER_TILE t(BBOX(10, 20, 119, 69), RGBA8);
    SCAN_PIX_ROW row(RGBA8, 0, nullptr);
    // Never attached: moving or detaching is refused.
    t.tile->moveTo(0, 0, &row);
    EXPECT_EQ(takeCode(), TILE_NOT_ATTACHED);
    EXPECT_STREQ(statusMessage(), "Not attached to this tile");
    t.tile->detach(&row);
    EXPECT_EQ(takeCode(), TILE_NOT_ATTACHED);

    t.tile->attach(0, 0, 10, &row);
    ASSERT_NO_FAILURE();
    t.tile->attach(0, 1, 10, &row);
    EXPECT_EQ(takeCode(), TILE_ALREADY_ATTACHED);
    EXPECT_EQ(t.tile->viewAttachCount(), 1);

    // moveTo keeps the count and the attach count; a row that no longer fits
    // is refused and the cursor stays where it was.
    t.tile->moveTo(90, 5, &row);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(row.viewDataPtr() - t.tile->viewPixels(), 5 * 400 + 90 * 4);
    EXPECT_EQ(row.viewX(), 110);
    t.tile->moveTo(91, 5, &row);
    EXPECT_EQ(takeCode(), TILE_OUTSIDE);
    EXPECT_EQ(row.viewX(), 110);
    EXPECT_EQ(t.tile->viewAttachCount(), 1);

    // A cursor of another tile is not attached to this one.
    PLAIN_BUFFER_TILE other(BBOX(0, 0, 9, 9), RGBA8);
    other.tile->detach(&row);
    EXPECT_EQ(takeCode(), TILE_NOT_ATTACHED);

    t.tile->detach(&row);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(row.viewDataPtr(), nullptr);
    EXPECT_EQ(row.viewCount(), 0);
    EXPECT_FALSE(row.isEditable());
    EXPECT_EQ(t.tile->viewAttachCount(), 0);
    t.tile->attach(1, 1, 3, &row);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(row.isEditable());
    t.tile->detach(&row);

    SCAN_PIX_COLUMN column(RGBA8, 0, nullptr, 0);
    t.tile->attach(4, 0, 20, &column);
    t.tile->moveTo(5, 40, &column);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(column.viewDataPtr() - t.tile->viewPixels(), 40 * 400 + 5 * 4);
    t.tile->moveTo(5, 41, &column);
    EXPECT_EQ(takeCode(), TILE_OUTSIDE);
    t.tile->detach(&column);
    EXPECT_EQ(column.viewStride(), 0);
    EXPECT_NO_FAILURE();
}

// initForPixVec on a 100 x 60 tile at (20, 10). Positions are store pixels;
// `step` is the tile pixels from one vector pixel to the next.
TEST_F(TileTest, InitForPixVecClipsVectorsToTheTile) {
    struct CASE {
        const char* what;
        std::int32_t scale;  // the tile's
        Otype kind;
        std::int32_t x, y, n, step;
        std::int32_t count, skip, column, row;
    };
    const CASE cases[] = {
        {"inside", 1, PIX_VEC_ROW, 25, 12, 8, 1, 8, 0, 5, 2},
        {"5 left of the tile", 1, PIX_VEC_ROW, 15, 10, 8, 1, 3, 5, 0, 0},
        {"wholly left", 1, PIX_VEC_ROW, 10, 10, 8, 1, 0, 0, 0, 0},
        {"wholly right", 1, PIX_VEC_ROW, 120, 10, 8, 1, 0, 0, 0, 0},
        {"above", 1, PIX_VEC_ROW, 25, 9, 8, 1, 0, 0, 0, 0},
        {"below", 1, PIX_VEC_ROW, 25, 70, 8, 1, 0, 0, 0, 0},
        {"past the right edge", 1, PIX_VEC_ROW, 115, 10, 8, 1, 5, 0, 95, 0},
        {"single pixel", 1, PIX_VEC_PIXEL, 119, 69, 1, 1, 1, 0, 99, 59},
        {"column from above", 1, PIX_VEC_COLUMN, 25, 5, 10, 1, 5, 5, 5, 0},
        {"column past the bottom", 1, PIX_VEC_COLUMN, 25, 65, 10, 1, 5, 0, 5, 55},
        {"column left of the tile", 1, PIX_VEC_COLUMN, 19, 15, 10, 1, 0, 0, 0, 0},
        // Every second tile pixel: vector pixel i at column -5 + 2i; the
        // first inside is i = 3, at column 1.
        {"step 2, 5 left", 1, PIX_VEC_ROW, 15, 10, 10, 2, 7, 3, 1, 0},
        {"step 2, past the right edge", 1, PIX_VEC_ROW, 110, 10, 10, 2, 5, 0, 90, 0},
        // A tile at scale 2 (50 x 30 stored pixels): store x 17 is stored
        // column floor(-3 / 2) = -2; vector pixels 0, 1 lie at -2, -1, pixel 2
        // at stored column 0.
        {"scale 2, 3 left", 2, PIX_VEC_ROW, 17, 10, 4, 1, 2, 2, 0, 0},
        {"scale 2, inside", 2, PIX_VEC_ROW, 23, 13, 4, 1, 4, 0, 1, 1},
        {"scale 2, column 3 above", 2, PIX_VEC_COLUMN, 24, 7, 4, 1, 2, 2, 2, 0},
    };
    for (const CASE& c : cases) {
        PLAIN_BUFFER_TILE t(BBOX(10, 20, 119, 69), RGBA8, c.scale);
        std::vector<u8> pixels(static_cast<std::size_t>(c.n) * 4);
        PIX_VEC vector(c.kind, RGBA8, c.n, pixels.data());
        vector.setX(c.x);
        vector.setY(c.y);
        Proc_Data record;
        record.count = -1;
        t.tile->initForPixVec(&vector, 0, 0, &record, c.step);
        ASSERT_NO_FAILURE() << c.what;
        EXPECT_EQ(record.count, c.count) << c.what;
        if (c.count == 0) continue;
        const std::ptrdiff_t row_bytes = t.tile->viewRowBytes();
        EXPECT_EQ(record.vecPixel - pixels.data(), c.skip * 4) << c.what;
        EXPECT_EQ(record.tilePixel - t.tile->viewPixels(), c.row * row_bytes + c.column * 4) << c.what;
        EXPECT_EQ(record.tileStep, c.kind == PIX_VEC_COLUMN ? row_bytes : 4) << c.what;
        EXPECT_EQ(record.vecStep, 4) << c.what;
    }

    // The origin offsets are subtracted from the vector's position.
    PLAIN_BUFFER_TILE t(BBOX(10, 20, 119, 69), RGBA8);
    u8 one[4] = {};
    PIX_VEC pixel(PIX_VEC_PIXEL, RGBA8, 1, one);
    pixel.setX(30);
    pixel.setY(20);
    Proc_Data record;
    t.tile->initForPixVec(&pixel, 5, 3, &record, 1);
    EXPECT_EQ(record.tilePixel - t.tile->viewPixels(), 7 * 400 + 5 * 4);

    // A vector of no particular shape is refused when it has pixels.
    PIX_VEC plain(PIX_VEC_PLAIN, RGBA8, 1, one);
    t.tile->initForPixVec(&plain, 0, 0, &record, 1);
    EXPECT_EQ(takeCode(), TILE_OUTSIDE);
    EXPECT_STREQ(statusMessage(), "Unknown Pix_Vec Type");
    EXPECT_EQ(record.count, 0);
    PIX_VEC empty(PIX_VEC_PLAIN, RGBA8, 0, one);
    t.tile->initForPixVec(&empty, 0, 0, &record, 1);
    EXPECT_NO_FAILURE();
}

// A 4 x 2 RGBA8 tile at (0, 0), pixel (x, y) = (A, x, y, 7), A 255 except
// pixel (1, 0) whose alpha is 0.
class TileListTest : public TileTest {
protected:
    void SetUp() override {
        TileTest::SetUp();
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                u8* p = bytes_ + (y * 4 + x) * 4;
                p[0] = (x == 1 && y == 0) ? 0 : 255;
                p[1] = static_cast<u8>(x * (p[0] ? 1 : 0));
                p[2] = static_cast<u8>(y);
                p[3] = p[0] ? 7 : 0;
            }
        }
    }
    u8 bytes_[32] = {};
    TILE tile_{bytes_, BBOX(0, 0, 3, 1), RGBA8, 0, 0, 1};
};

TEST_F(TileListTest, ReadFetchAndMask) {
    // A row that starts one pixel left of the tile and a pixel below it.
    PIX_VEC_LIST list(8, RGBA8);
    PIX_ROW* row = nullptr;
    PIXEL* pixel = nullptr;
    Boolean full = FALSE;
    list.addPixRow(-1, 1, 3, &row, full);
    list.addPixel(2, 5, &pixel, full);
    list.initAlpha(128);
    u8* b = list.viewBucket();

    tile_.fetchPixVecList(&list, 0, 0, FALSE, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::vector<u8>(b, b + 16),
              (std::vector<u8>{128, 0, 0, 0, 255, 0, 1, 7, 255, 1, 1, 7, 128, 0, 0, 0}));

    // Through OP_LOAD_IN: the tile pixel weighted by the vector's alpha.
    list.initAlpha(255);
    tile_.fetchPixVecList(&list, 0, 1, FALSE, FALSE);  // offsets: the row now reads tile row 0
    EXPECT_EQ(std::vector<u8>(b + 4, b + 12), (std::vector<u8>{255, 0, 0, 7, 0, 0, 0, 0}));

    // The colour alone keeps each vector pixel's alpha.
    list.initAlpha(9);
    tile_.fetchPixVecListColor(&list, 0, 0);
    EXPECT_EQ(std::vector<u8>(b + 4, b + 12), (std::vector<u8>{9, 0, 1, 7, 9, 1, 1, 7}));

    // A GRAYA8 list reads the tile through OP_COPY, converting.
    PIX_VEC_LIST grey(4, GRAYA8);
    grey.addPixRow(0, 1, 2, &row, full);
    tile_.readPixVecList(&grey, 0, 0);
    EXPECT_EQ(grey.viewBucket()[0], 255);
    EXPECT_EQ(grey.viewBucket()[2], 255);

    // Masks: every vector byte times the tile's alpha under it (0 for pixel
    // (1, 0)), or times its complement.
    PIX_VEC_LIST masked(4, RGBA8);
    masked.addPixRow(0, 0, 2, &row, full);
    u8* m = masked.viewBucket();
    std::fill(m, m + 8, u8{200});
    tile_.maskPixVecList(&masked, 0, 0, FALSE);
    EXPECT_EQ(std::vector<u8>(m, m + 8), (std::vector<u8>{200, 200, 200, 200, 0, 0, 0, 0}));
    std::fill(m, m + 8, u8{200});
    tile_.maskPixVecList(&masked, 0, 0, TRUE);
    EXPECT_EQ(std::vector<u8>(m, m + 8), (std::vector<u8>{0, 0, 0, 0, 200, 200, 200, 200}));

    // One vector read alone.
    u8 two[8] = {};
    PIX_ROW single(PIX_VEC_ROW, RGBA8, 2, two);
    single.setX(2);
    single.setY(1);
    tile_.readPixVec(&single, 0, 0);
    EXPECT_EQ(std::vector<u8>(two, two + 8), (std::vector<u8>{255, 2, 1, 7, 255, 3, 1, 7}));
    EXPECT_NO_FAILURE();
}

}  // namespace
