// Raster paint sources: a placed store, a store repeated over the plane (also
// at negative positions), stores that are not a whole number of tiles (the
// tiles' overhang never reaches a vector), a colour sampled under the list,
// and the refusals.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/store/source_raster.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// A list with one row of transparent pixels.
PIX_ROW* addRow(PIX_VEC_LIST& list, std::int32_t x, std::int32_t y, std::int32_t n) {
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    list.addPixRow(x, y, n, &row, full);
    return row;
}

class SourceRasterTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        store_ = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        store_->createBlank(64, 64, RGBA8, 0, 0, 0);
        pixels_.resize(64 * 64 * 4);
        std::mt19937 random(5);
        for (u8& b : pixels_) b = static_cast<u8>(random());
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, 63, 63), reinterpret_cast<char*>(pixels_.data()), FALSE);
        store_->commit();
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        delete store_;
        SessionScratchTest::TearDown();
    }
    const u8* storePixel(int x, int y) const { return &pixels_[(static_cast<std::size_t>(y) * 64 + x) * 4]; }

    RASTER* store_ = nullptr;
    std::vector<u8> pixels_;
};

TEST_F(SourceRasterTest, APlacedStoreFillsFromItsEffectiveBox) {
    store_->__updateEffectiveBBox(BBOX(20, 10, 63, 63));
    SOURCE_RASTER source;
    EXPECT_EQ(source.sourceType(), SOURCE_TYPE_RASTER);
    source.setPixStore(store_);
    source.positionX = 100;
    source.positionY = 50;
    source.setUseAlpha(FALSE);
    PIX_VEC_LIST list(256, RGBA8);
    PIX_ROW* row = addRow(list, 98, 50, 5);  // from store pixel (8, 20): left of the effective box, in the store
    ASSERT_NE(row, nullptr);
    row->initAlpha(77);
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    for (int i = 0; i < 5; ++i) {
        const u8* p = row->pixelAt(i);
        EXPECT_EQ(p[0], 77) << i;  // the alpha stays
        const u8* want = storePixel(8 + i, 20);
        EXPECT_EQ(p[1], want[1]) << i;
        EXPECT_EQ(p[2], want[2]) << i;
        EXPECT_EQ(p[3], want[3]) << i;
    }
    BBOX box(0, 0, 1000, 1000);
    source.clipToExtent(box);
    EXPECT_EQ(box, BBOX(50, 100, 153, 93));
}

TEST_F(SourceRasterTest, ATiledStoreRepeatsEverywhereAlsoLeftOfTheOrigin) {
    TILED_SOURCE_RASTER source;
    EXPECT_EQ(source.sourceType(), SOURCE_TYPE_TILED_RASTER);
    source.setPixStore(store_);
    source.setUseAlpha(FALSE);
    PIX_VEC_LIST list(256, RGBA8);
    PIX_ROW* far = addRow(list, 130, 70, 1);
    PIX_ROW* left = addRow(list, -10, 5, 20);  // copy columns -1 and 0
    PIX_ROW* up = addRow(list, 3, -1, 1);      // copy row -1
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    auto same = [&](PIX_ROW* row, int i, int x, int y) {
        return row->pixelAt(i)[1] == storePixel(x, y)[1] && row->pixelAt(i)[2] == storePixel(x, y)[2] &&
               row->pixelAt(i)[3] == storePixel(x, y)[3];
    };
    EXPECT_TRUE(same(far, 0, 2, 6));
    for (int i = 0; i < 20; ++i) {
        const int x = ((-10 + i) % 64 + 64) % 64;
        EXPECT_TRUE(same(left, i, x, 5)) << i;
    }
    EXPECT_TRUE(same(up, 0, 3, 63));
}

TEST_F(SourceRasterTest, SampledColourLeavesTheStoreAndTheVectorsAlpha) {
    const u8 clear_pixel[4] = {0, 10, 20, 30};
    store_->putPixelBuffer(RGBA8, BBOX(32, 32, 32, 32), const_cast<char*>(reinterpret_cast<const char*>(clear_pixel)),
                           FALSE);
    store_->commit();
    SOURCE_RASTER source;
    source.setPixStore(store_);
    source.sampleColor = TRUE;
    PIX_VEC_LIST list(64, RGBA8);
    PIX_ROW* row = addRow(list, 31, 32, 3);  // middle at (32, 32)
    row->initAlpha(255);
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(source.sampleX, 32);
    EXPECT_EQ(source.sampleY, 32);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row->pixelAt(i)[0], 255);
        EXPECT_EQ(row->pixelAt(i)[1], 10);
        EXPECT_EQ(row->pixelAt(i)[3], 30);
    }
    std::vector<u8> after(4);
    store_->copyToPixelBuffer(RGBA8, BBOX(32, 32, 32, 32), reinterpret_cast<char*>(after.data()), TRUE);
    EXPECT_EQ(after[0], 0);  // the store keeps its transparent pixel
    // A sample point outside the store leaves the vectors.
    list.clear();
    row = addRow(list, 500, 500, 1);
    row->initAlpha(9);
    const std::vector<u8> before(row->pixelAt(0), row->pixelAt(0) + 4);
    source.sampleCounter = 2.0f;
    source.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(source.sampleX, 500);
    EXPECT_EQ(std::vector<u8>(row->pixelAt(0), row->pixelAt(0) + 4), before);
}

TEST_F(SourceRasterTest, UnknownTileKindsAndEmptyStoresAreRefused) {
    SOURCE_RASTER source;
    source.setPixStore(store_);
    source.tileKind = 9;
    PIX_VEC_LIST list(64, RGBA8);
    addRow(list, 0, 0, 4);
    source.loadPixelData(&list);
    EXPECT_EQ(statusCode(), SOURCE_RASTER_UNKNOWN_TILE_KIND);
    EXPECT_STREQ(statusLocation(), "SOURCE_RASTER::_loadPixelData( \t\t PIX_VEC_LIST *pvl_ptr )");
    clearError();
    RASTER empty(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    TILED_SOURCE_RASTER tiled;
    tiled.setPixStore(&empty);
    tiled.loadPixelData(&list);
    EXPECT_EQ(takeCode(), SOURCE_RASTER_UNKNOWN_TILE_KIND);
}

// A 100 x 60 cut-out (a disc with a feathered edge over smooth colour) kept
// in two 64 x 64 tiles, which reach 28 pixels past the store on the right and
// 4 below it, and those overhang bytes are set to a colour of their own (alpha 90,
// colour 0xEE) so that any that reach a vector show.
class OverhangSourceTest : public SessionScratchTest {
protected:
    static constexpr int W = 100, H = 60;
    void SetUp() override {
        SessionScratchTest::SetUp();
        store_ = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        store_->createBlank(W, H, RGBA8, 64, 64, 0);
        pixels_.resize(W * H * 4);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                u8* p = &pixels_[(static_cast<std::size_t>(y) * W + x) * 4];
                const double r = std::hypot(x - 50.0, y - 30.0);
                p[0] = static_cast<u8>(r <= 22 ? 255 : r >= 32 ? 20 : 255 - (r - 22) * 23.5);
                p[1] = static_cast<u8>(x * 2 + 30);
                p[2] = static_cast<u8>(y * 4);
                p[3] = static_cast<u8>(128 + x / 2);
            }
        }
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(pixels_.data()), FALSE);
        std::uint32_t tile_rows = 0, tile_columns = 0;
        store_->viewTileCounts(&tile_rows, &tile_columns);
        ASSERT_EQ(tile_rows * tile_columns, 2u);
        for (std::int32_t row = 0; row < static_cast<std::int32_t>(tile_rows); ++row) {
            for (std::int32_t column = 0; column < static_cast<std::int32_t>(tile_columns); ++column) {
                TILE* tile = nullptr;
                store_->editTile(row, column, &tile);
                ASSERT_NO_FAILURE();
                BBOX box;
                tile->viewBBox(box);
                for (int y = box.top; y <= box.bottom; ++y) {
                    for (int x = box.left; x <= box.right; ++x) {
                        if (x < W && y < H) continue;
                        u8* p = tile->viewPixels() + (y - box.top) * tile->viewRowBytes() + (x - box.left) * 4;
                        p[0] = 90;
                        p[1] = p[2] = p[3] = 0xEE;
                    }
                }
                store_->releaseTile(tile);
            }
        }
        store_->commit();
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        delete store_;
        SessionScratchTest::TearDown();
    }
    const u8* storePixel(int x, int y) const { return &pixels_[(static_cast<std::size_t>(y) * W + x) * 4]; }

    RASTER* store_ = nullptr;
    std::vector<u8> pixels_;
};

// a x b / 255 rounded: the list loads' weighting.
u8 weigh(int a, int b) { return static_cast<u8>((a * b + 127) / 255); }

// The vector pixel (alpha 200, colour 0 before) loaded from the store pixel
// s, after the vector was weighted by s's alpha (mask) or not.
std::vector<u8> loadedColour(const u8* s, int alpha) {
    return {static_cast<u8>(alpha), weigh(s[1], alpha), weigh(s[2], alpha), weigh(s[3], alpha)};
}

struct LOAD_CASE {
    const char* name;
    Boolean use_alpha, no_mask;
    std::vector<u8> (*tiled)(const u8* s);   // colour loaded alone
    std::vector<u8> (*placed)(const u8* s);  // colour and alpha loaded
    void setUp(SOURCE_RASTER& source, PIX_STORE* store) const {
        source.setPixStore(store);
        source.setUseAlpha(use_alpha);
        source.noMask = no_mask;
    }
};

const LOAD_CASE loadCases[] = {
    // Weighted by the store's alpha (truncated), then loaded at that alpha.
    {"mask", TRUE, FALSE, [](const u8* s) { return loadedColour(s, 200 * s[0] / 255); },
     [](const u8* s) {
         const int a = 200 * s[0] / 255;
         std::vector<u8> out = loadedColour(s, a);
         out[0] = weigh(s[0], a);
         return out;
     }},
    // Loaded at the vector's alpha, which takes the store's.
    {"no mask", TRUE, TRUE,
     [](const u8* s) {
         std::vector<u8> out = loadedColour(s, 200);
         out[0] = weigh(s[0], 200);
         return out;
     },
     nullptr},
    // The colour alone; the vector keeps its alpha.
    {"colour", FALSE, FALSE, [](const u8* s) { return std::vector<u8>{200, s[1], s[2], s[3]}; }, nullptr},
};

TEST_F(OverhangSourceTest, TiledCopiesMeetWithoutTheTilesOverhang) {
    // Rows across copy rows -1, 0 and 1, each from x = -30 to 229: copy
    // columns -1 to 2, every seam of copies inside a tile that overhangs.
    const std::int32_t rows[] = {-2, 0, 29, 57, 59, 60, 62};
    for (const LOAD_CASE& c : loadCases) {
        TILED_SOURCE_RASTER source;
        c.setUp(source, store_);
        PIX_VEC_LIST list(2048, RGBA8);
        std::vector<PIX_ROW*> added;
        for (std::int32_t y : rows) {
            PIX_ROW* row = addRow(list, -30, y, 260);
            ASSERT_NE(row, nullptr);
            row->initAlpha(200);
            added.push_back(row);
        }
        source.loadPixelData(&list);
        ASSERT_NO_FAILURE() << c.name;
        for (std::size_t k = 0; k < added.size(); ++k) {
            const int y = rows[k];
            for (int i = 0; i < 260; ++i) {
                const int x = -30 + i;
                const u8* s = storePixel(((x % W) + W) % W, ((y % H) + H) % H);
                const u8* got = added[k]->pixelAt(i);
                ASSERT_EQ(std::vector<u8>(got, got + 4), c.tiled(s)) << c.name << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(OverhangSourceTest, APlacedStoreLeavesVectorsPastItsEdge) {
    // The store at (0, 0): a row from x = 90 to 109 meets the store up to 99
    // and the right tiles' overhang from 100 on; a row at y = 61 lies in the
    // bottom tiles' overhang only.
    for (const LOAD_CASE& c : loadCases) {
        SOURCE_RASTER source;
        c.setUp(source, store_);
        PIX_VEC_LIST list(256, RGBA8);
        PIX_ROW* across = addRow(list, 90, 10, 20);
        PIX_ROW* below = addRow(list, 0, 61, 20);
        ASSERT_NE(across, nullptr);
        ASSERT_NE(below, nullptr);
        across->initAlpha(200);
        below->initAlpha(200);
        const std::vector<u8> untouched{200, 0, 0, 0};
        source.loadPixelData(&list);
        ASSERT_NO_FAILURE() << c.name;
        for (int i = 0; i < 20; ++i) {
            const u8* got = across->pixelAt(i);
            EXPECT_EQ(std::vector<u8>(got, got + 4), 90 + i < W ? (c.placed ? c.placed : c.tiled)(storePixel(90 + i, 10)) : untouched)
                << c.name << " at x " << 90 + i;
            got = below->pixelAt(i);
            EXPECT_EQ(std::vector<u8>(got, got + 4), untouched) << c.name << " at x " << i;
        }
    }
}

}  // namespace
