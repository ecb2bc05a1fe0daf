// The super tile: its extension buffer's size, the refused matrices, and the
// matrices of single pixels, rows and columns compared with a zero-padded
// copy of the store, read the way an effect reads them (first matrix, then
// one line per further pixel).
#include <cstdint>
#include <random>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/super_tile.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;
constexpr std::int32_t SIDE = 384;  // 3 x 3 tiles of 128

class SuperTileTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        store_ = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        store_->createBlank(SIDE, SIDE, RGBA8, 128, 128, 0);
        pixels_.resize(static_cast<std::size_t>(SIDE) * SIDE * 4);
        std::mt19937 random(11);
        for (u8& b : pixels_) b = static_cast<u8>(random());
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, SIDE - 1, SIDE - 1), reinterpret_cast<char*>(pixels_.data()), FALSE);
        store_->commit();
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        delete store_;
        SessionScratchTest::TearDown();
    }
    // The store pixel (x, y) as the super tile delivers it, zeros outside.
    std::vector<std::int32_t> expected(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= SIDE || y >= SIDE) return {0, 0, 0, 0};
        const u8* p = &pixels_[(static_cast<std::size_t>(y) * SIDE + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Checks the matrices of a vector of kind at (x, y) with n pixels for a
    // 3 x 3 matrix with hotspot (1, 1) on the tile (row, column).
    void checkVector(SUPER_TILE& super, Otype kind, std::int32_t x, std::int32_t y, std::int32_t n) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " at " << x << "," << y << " n " << n);
        PIX_VEC vec(kind, RGBA8, n, nullptr);
        vec.setX(x);
        vec.setY(y);
        std::vector<std::int32_t> chan(9 * 4, -1);
        std::int32_t count = -1;
        super.initForPixVec(&vec, &count, chan.data(), FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(count, n - 1);
        const bool row = (kind == 4 || kind == 5) && n >= 2;
        std::vector<std::int32_t> want;
        for (int a = -1; a <= 1; ++a) {
            for (int b = -1; b <= 1; ++b) {
                const auto v = row ? expected(x + a, y + b) : expected(x + b, y + a);
                want.insert(want.end(), v.begin(), v.end());
            }
        }
        ASSERT_EQ(chan, want);
        for (std::int32_t k = 1; k < n; ++k) {
            std::vector<std::int32_t> line(3 * 4, -1), next;
            super.loadNextLine(line.data());
            for (int a = -1; a <= 1; ++a) {
                const auto v = row ? expected(x + k + 1, y + a) : expected(x + a, y + k + 1);
                next.insert(next.end(), v.begin(), v.end());
            }
            ASSERT_EQ(line, next) << "line " << k;
        }
    }

    RASTER* store_ = nullptr;
    std::vector<u8> pixels_;
};

TEST_F(SuperTileTest, MatricesEqualAZeroPaddedCopyOfTheStore) {
    SUPER_TILE super;
    LONG_POINT hotspot;
    hotspot.x = 1;
    hotspot.y = 1;
    super.initExtensions(store_, RGBA8, hotspot, 3, 3);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(super.viewBufferBytes(), 2576);  // 644 pixels
    struct CASE {
        std::int32_t row, column;
        Otype kind;
        std::int32_t x, y, n;
    };
    const std::vector<CASE> cases = {
        {1, 1, 2, 128, 128, 1},   // top-left corner of the middle tile
        {1, 1, 4, 126 + 2, 200, 128},  // a whole row, across both side bands
        {1, 1, 4, 250, 255, 6},   // bottom row, into the south-east band
        {1, 1, 6, 255, 128, 128},  // a whole column at the right edge
        {1, 1, 7, 128, 250, 6},   // into the south-west band
        {0, 0, 2, 0, 0, 1},       // the store's corner: zeros above and left
        {0, 0, 5, 0, 0, 5},
        {2, 2, 6, 383, 379, 5},   // the far corner: zeros right and below
        {0, 2, 4, 380, 0, 4},
    };
    for (const CASE& c : cases) {
        TILE* tile = nullptr;
        store_->viewTile(c.row, c.column, &tile);
        ASSERT_NO_FAILURE();
        super.attachTile(tile);
        checkVector(super, c.kind, c.x, c.y, c.n);
        store_->releaseTile(tile);
        ASSERT_NO_FAILURE();
    }
    // Bands of missing neighbours are never loaded.
    TILE* tile = nullptr;
    store_->viewTile(0, 0, &tile);
    super.attachTile(tile);
    checkVector(super, 6, 0, 0, 128);
    EXPECT_EQ(super.viewLoadedBands() & (SUPER_TILE::NW | SUPER_TILE::N | SUPER_TILE::W | SUPER_TILE::SW), 0);
    EXPECT_NE(super.viewLoadedBands() & SUPER_TILE::S, 0);
    store_->releaseTile(tile);
    ASSERT_NO_FAILURE();
}

TEST_F(SuperTileTest, MatricesThatDoNotFitAreRefusedAndChangeNothing) {
    SUPER_TILE super;
    LONG_POINT hotspot;
    hotspot.x = 1;
    hotspot.y = 1;
    super.initExtensions(store_, RGBA8, hotspot, 3, 3);
    ASSERT_NO_FAILURE();
    struct CASE {
        std::int32_t hx, hy, w, h;
        Status_Code code;
        const char* message;
    };
    const std::vector<CASE> cases = {
        {0, 0, 129, 3, SUPER_TILE_TOO_WIDE, "Sum of horizontal extensions is more than or equal to the tile width"},
        {0, 0, 3, 129, SUPER_TILE_TOO_HIGH, "Sum of vertical extensions is more than or equal to the tile height"},
        {3, 0, 3, 3, SUPER_TILE_BAD_HOTSPOT, "matrix hotspot_x is out of range."},
        {0, -1, 3, 3, SUPER_TILE_BAD_HOTSPOT, "matrix hotspot_y is out of range."},
        {0, 0, 0, 3, SUPER_TILE_BAD_WIDTH, "Pix. Matrix Width should be > 0"},
        {0, 0, 3, 0, SUPER_TILE_BAD_HEIGHT, "Pix. Matrix Height should be > 0"},
    };
    for (const CASE& c : cases) {
        LONG_POINT h;
        h.x = c.hx;
        h.y = c.hy;
        super.initExtensions(store_, RGBA8, h, c.w, c.h);
        EXPECT_EQ(statusCode(), c.code);
        EXPECT_STREQ(statusMessage(), c.message);
        clearError();
        EXPECT_EQ(super.viewBufferBytes(), 2576);
    }
    // The former matrix still works.
    TILE* tile = nullptr;
    store_->viewTile(1, 1, &tile);
    super.attachTile(tile);
    checkVector(super, 4, 130, 140, 3);
    store_->releaseTile(tile);
    // A matrix as wide as the tile is accepted.
    LONG_POINT h;
    super.initExtensions(store_, RGBA8, h, 128, 1);
    EXPECT_NO_FAILURE();
    PIX_VEC bad(1, RGBA8, 1, nullptr);
    std::int32_t count = 0, chan[4];
    super.initForPixVec(&bad, &count, chan, FALSE);
    EXPECT_EQ(takeCode(), SUPER_TILE_UNKNOWN_VEC);
}

TEST_F(SuperTileTest, NormalizeDividesColourByAlpha) {
    const u8 pixel[4] = {128, 64, 255, 0};
    store_->putPixelBuffer(RGBA8, BBOX(140, 140, 140, 140), const_cast<char*>(reinterpret_cast<const char*>(pixel)),
                           FALSE);
    store_->commit();
    SUPER_TILE super;
    LONG_POINT origin;
    super.initExtensions(store_, RGBA8, origin, 1, 1);
    TILE* tile = nullptr;
    store_->viewTile(1, 1, &tile);
    super.attachTile(tile);
    PIX_VEC vec(2, RGBA8, 1, nullptr);
    vec.setX(140);
    vec.setY(140);
    std::int32_t count = -1, chan[4] = {0, 0, 0, 0};
    super.initForPixVec(&vec, &count, chan, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(chan[0], 128);
    EXPECT_EQ(chan[1], 127);
    EXPECT_EQ(chan[2], 255 * 255 / 128);
    EXPECT_EQ(chan[3], 0);
    store_->releaseTile(tile);
    ASSERT_NO_FAILURE();
}

}  // namespace
