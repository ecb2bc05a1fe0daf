// The pixel-transform base: where sources are fetched (the last column and
// row, one past them, from another tile, on a store reduced 2 times), the
// smoothing of a source with its neighbours against the blend typed again,
// a mapping without a finite position, the vector kinds it refuses, empty
// vectors, and the source boxes of the tile-parallel passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/effects/warp/transform_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;
using Pixel = std::vector<u8>;

// A transform whose mapping a test gives.
class MAPPED_TRANSFORM : public TRANSFORM_EFFECT {
public:
    using Map = std::function<void(std::int32_t, std::int32_t, std::int32_t*, std::int32_t*)>;
    MAPPED_TRANSFORM() : TRANSFORM_EFFECT(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}
    void mapPixel(std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) override {
        if (map) map(x, y, sx, sy);
    }
    using TRANSFORM_EFFECT::keepFinite;
    Map map;
};

// The pixel of a store at store position (x, y): opaque (255, x, y, 7), or
// with a varying alpha a = 40 + (5x + 3y) mod 200 and colours under it.
Pixel placePixel(std::int32_t x, std::int32_t y, bool varying) {
    if (!varying) return {255, static_cast<u8>(x), static_cast<u8>(y), 7};
    const int a = 40 + (5 * x + 3 * y) % 200;
    return {static_cast<u8>(a), static_cast<u8>((x * 7) % (a + 1)), static_cast<u8>((y * 11) % (a + 1)),
            static_cast<u8>(a / 2)};
}

class TransformEffectTest : public SessionPoolTest {
protected:
    // A side x side store (picture pixels) of RGBA8 over tiles of tile store
    // pixels at the scale, each pixel placePixel of its store position.
    std::unique_ptr<MEMORY_PIX_STORE> makeStore(std::uint32_t side, std::uint32_t tile, std::int32_t scale,
                                                bool varying = false) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(side, side, RGBA8, tile, tile, 72.0f, nullptr, scale, FALSE, 255);
        EXPECT_NO_FAILURE();
        std::uint32_t rows = 0, columns = 0;
        store->viewTileCounts(&rows, &columns);
        for (std::int32_t r = 0; r < static_cast<std::int32_t>(rows); ++r)
            for (std::int32_t c = 0; c < static_cast<std::int32_t>(columns); ++c) {
                TILE* t = nullptr;
                store->editTile(r, c, &t);
                TILE_LAYOUT layout;
                t->viewLayout(&layout);
                for (std::int32_t j = 0; j < layout.height; ++j)
                    for (std::int32_t i = 0; i < layout.width; ++i) {
                        const Pixel p = placePixel(layout.originX / scale + i, layout.originY / scale + j, varying);
                        std::memcpy(layout.pixels + j * layout.rowBytes + i * 4, p.data(), 4);
                    }
                store->releaseTile(t);
            }
        EXPECT_NO_FAILURE();
        return store;
    }
    // Runs the effect over one row vector of n pixels at picture (x, y) in
    // the store's tile (0, 0); answers the row's pixels.
    std::vector<Pixel> runRow(MAPPED_TRANSFORM& effect, PIX_STORE* store, std::int32_t x, std::int32_t y,
                              std::int32_t n) {
        effect.initEffect(store, RGBA8);
        TILE* tile = nullptr;
        store->viewPreviousTile(0, 0, &tile);
        effect.setTile(tile);
        PIX_VEC_LIST list(4096, RGBA8);
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list.addPixRow(x, y, n, &row, full);
        effect.loadPixelData(&list);
        std::vector<Pixel> out;
        for (std::int32_t i = 0; i < n && row; ++i) out.emplace_back(row->pixelAt(i), row->pixelAt(i) + 4);
        EXPECT_FALSE(effect.holdsSourceTile()) << "the source tile goes back after the list";
        store->releaseTile(tile);
        list.clear();
        return out;
    }
};

// Sources inside, on the last column or row, one past them, before the
// first, from another tile, and a position that is no number: the
// destination keeps its own pixel where the source is outside.
TEST_F(TransformEffectTest, SourcesOutsideTheStoreLeaveThePixel) {
    struct Case {
        const char* name;
        std::int32_t sx, sy;  // the source of destination (3, 5)
        bool fetched;
    };
    const Case cases[] = {
        {"inside", 9, 2, true},         {"last column", 31, 5, true}, {"one past the right", 32, 5, false},
        {"last row", 5, 31, true},      {"one past the bottom", 5, 32, false},
        {"before the left", -1, 5, false}, {"another tile", 30, 29, true},
    };
    auto store = makeStore(32, 16, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MAPPED_TRANSFORM effect;
        effect.map = [&](std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
            if (x == 3 && y == 5) {
                *sx = c.sx;
                *sy = c.sy;
            }
        };
        const std::vector<Pixel> row = runRow(effect, store.get(), 2, 5, 3);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[0], placePixel(2, 5, false)) << "the base mapping leaves the source at the destination";
        EXPECT_EQ(row[1], c.fetched ? placePixel(c.sx, c.sy, false) : placePixel(3, 5, false));
        EXPECT_EQ(row[2], placePixel(4, 5, false));
    }
    EXPECT_EQ(store->pagesOut(), 0);
}

// A mapping that yields no finite position leaves the pixel in place.
TEST_F(TransformEffectTest, ANonFinitePositionLeavesThePixel) {
    auto store = makeStore(32, 32, 1);
    MAPPED_TRANSFORM effect;
    effect.map = [](std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
        const double v[] = {std::nan(""), INFINITY, 1e12, 4.0};
        MAPPED_TRANSFORM::keepFinite(v[x % 4], 1.0, x, y, sx, sy);
    };
    const std::vector<Pixel> row = runRow(effect, store.get(), 0, 6, 4);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(row[0], placePixel(0, 6, false));
    EXPECT_EQ(row[1], placePixel(1, 6, false));
    EXPECT_EQ(row[2], placePixel(2, 6, false));
    EXPECT_EQ(row[3], placePixel(4, 1, false));
}

// On a store reduced 2 times a row at picture x 100 starts at store column
// 50, and the inside test uses the store's box halved: store column 127 is
// the last.
TEST_F(TransformEffectTest, AReducedStoreMapsStorePixels) {
    auto store = makeStore(256, 128, 2);
    MAPPED_TRANSFORM effect;
    std::vector<std::int32_t> seen;
    effect.map = [&](std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
        seen.push_back(x);
        EXPECT_EQ(y, 10);
        if (x == 51) *sx = 127;
        if (x == 52) *sx = 128;
        (void)sy;
    };
    const std::vector<Pixel> row = runRow(effect, store.get(), 100, 20, 3);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(seen, (std::vector<std::int32_t>{50, 51, 52}));
    EXPECT_EQ(effect.viewSourceBounds(), BBOX(0, 0, 127, 127));
    EXPECT_EQ(row[0], placePixel(50, 10, false));
    EXPECT_EQ(row[1], placePixel(127, 10, false));
    EXPECT_EQ(row[2], placePixel(52, 10, false)) << "store column 128 lies outside";
}

// The blend of step 4 typed again: four samples at (sx, sy), (sx, sy + 1),
// (sx + 1, sy), (sx + 1, sy + 1), those inside weighted by their alpha.
Pixel smoothedReference(std::int32_t sx, std::int32_t sy, std::int32_t side, bool varying) {
    const std::int32_t xs[4] = {sx, sx, sx + 1, sx + 1}, ys[4] = {sy, sy + 1, sy, sy + 1};
    int w[4], a[4];
    float p[4][3] = {};
    bool solid = true;
    for (int k = 0; k < 4; ++k) {
        const bool inside = xs[k] < side && ys[k] < side;
        const Pixel s = inside ? placePixel(xs[k], ys[k], varying) : Pixel{0, 0, 0, 0};
        w[k] = inside;
        a[k] = s[0];
        solid = solid && inside && a[k] >= 255;
        for (int j = 0; j < 3 && a[k]; ++j) p[k][j] = static_cast<float>(s[1 + j] * 255.0 / a[k]);
    }
    Pixel out(4);
    if (solid) {
        const int alpha = (a[0] + a[1] + a[2] + a[3]) / 4;
        for (int j = 0; j < 3; ++j) out[1 + j] = static_cast<u8>(static_cast<int>(p[0][j] * alpha * 0.003921569f));
        out[0] = static_cast<u8>(alpha);
        return out;
    }
    const int t = w[0] + w[1] + w[2] + w[3];
    const int alpha = (w[0] * a[0] + w[1] * a[1] + w[2] * a[2] + w[3] * a[3]) / t;
    for (int j = 0; j < 3; ++j) {
        const float mean = (w[0] * p[0][j] + w[1] * p[1][j] + w[2] * p[2][j] + w[3] * p[3][j]) / t;
        out[1 + j] = static_cast<u8>(static_cast<int>(mean * alpha * 0.003921569f));
    }
    out[0] = static_cast<u8>(alpha);
    return out;
}

TEST_F(TransformEffectTest, SmoothingBlendsTheInsideNeighbours) {
    struct Case {
        const char* name;
        bool varying;
        std::int32_t sx, sy;
    };
    const Case cases[] = {
        {"opaque inside", false, 9, 4},     {"opaque, right edge", false, 31, 4},
        {"opaque, bottom corner", false, 31, 31}, {"half transparent", true, 12, 7},
        {"half transparent, bottom edge", true, 6, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = makeStore(32, 16, 1, c.varying);
        MAPPED_TRANSFORM effect;
        effect.setSmoothing(TRUE);
        effect.map = [&](std::int32_t, std::int32_t, std::int32_t* sx, std::int32_t* sy) {
            *sx = c.sx;
            *sy = c.sy;
        };
        const std::vector<Pixel> row = runRow(effect, store.get(), 1, 1, 1);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(row[0], smoothedReference(c.sx, c.sy, 32, c.varying));
        if (!c.varying && c.sx < 31 && c.sy < 31) EXPECT_EQ(row[0], placePixel(c.sx, c.sy, false));
    }
}

// A column after a row: -29200 with the row filled; an unknown kind:
// -29201; vectors without pixels: nothing, and no source tile kept.
TEST_F(TransformEffectTest, ColumnsAndUnknownVectorsAreRefused) {
    static u8 plain[8] = {};
    auto store = makeStore(32, 32, 1);
    for (int kind : {PIX_VEC_COLUMN, PIX_VEC_PLAIN}) {
        SCOPED_TRACE(kind);
        MAPPED_TRANSFORM effect;
        effect.map = [](std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
            *sx = x + 1;
            *sy = y;
        };
        effect.initEffect(store.get(), RGBA8);
        TILE* tile = nullptr;
        store->viewPreviousTile(0, 0, &tile);
        effect.setTile(tile);
        PIX_VEC_LIST list(4096, RGBA8);
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list.addPixRow(4, 3, 2, &row, full);
        if (kind == PIX_VEC_COLUMN) {
            auto* c = new SCAN_PIX_COLUMN(RGBA8, 2, plain, 0);
            c->setX(1);
            c->setY(1);
            list.LINKED_LIST::addAtEnd(c);
        } else {
            list.LINKED_LIST::addAtEnd(new PIX_VEC(PIX_VEC_PLAIN, RGBA8, 2, plain));
        }
        effect.loadPixelData(&list);
        EXPECT_EQ(statusCode(), kind == PIX_VEC_COLUMN ? -29200 : -29201);
        EXPECT_STREQ(statusMessage(), kind == PIX_VEC_COLUMN ? "No implementation for pixel columns"
                                                             : "Unknown Pix_Vec type");
        EXPECT_STREQ(statusLocation(), "TRANSFORM_EFFECT::loadPixelData( )");
        clearError();
        EXPECT_EQ(Pixel(row->pixelAt(0), row->pixelAt(0) + 4), placePixel(5, 3, false));
        EXPECT_EQ(Pixel(row->pixelAt(1), row->pixelAt(1) + 4), placePixel(6, 3, false));
        EXPECT_FALSE(effect.holdsSourceTile());
        EXPECT_EQ(tile->viewAttachCount(), 0);
        store->releaseTile(tile);
        list.clear();
    }
    MAPPED_TRANSFORM effect;
    EXPECT_TRUE(effect.isEquivalent(&effect));
    // The special-transform predicate is the flip, rotate, scale, shear,
    // shift and perspective family's alone: a warp answers FALSE.
    EXPECT_FALSE(effect.isTransformEffect());
    effect.initEffect(store.get(), RGBA8);
    PIX_VEC_LIST list(4096, RGBA8);
    list.LINKED_LIST::addAtEnd(new PIX_VEC(PIX_VEC_ROW, RGBA8, 0, plain));
    list.LINKED_LIST::addAtEnd(new PIX_VEC(PIX_VEC_COLUMN, RGBA8, 0, plain));
    effect.loadPixelData(&list);
    EXPECT_NO_FAILURE();
    list.clear();
    EXPECT_EQ(store->pagesOut(), 0);
}

// The source box of a tile's part: the part itself grown to the box of its
// mapped border (and a pixel more), clipped to the store, in picture
// pixels at the store's scale.
TEST_F(TransformEffectTest, SourceBoxesBoundTheMappedPart) {
    auto store = makeStore(256, 64, 2);
    MAPPED_TRANSFORM effect;
    effect.map = [](std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
        *sx = 2 * x - 10;  // a reduction by 2 about (10, 10)
        *sy = 2 * y - 10;
    };
    effect.initEffect(store.get(), RGBA8);
    std::int32_t pages = 0;
    EXPECT_TRUE(effect.viewsSourceBoxes(&pages));
    BBOX box;
    effect.viewSourceBox(BBOX(20, 20, 39, 39), &box);  // store pixels 10..19
    EXPECT_EQ(box, BBOX(18, 18, 59, 59)) << "sources 10..28 grown by one, in picture pixels";
    effect.viewSourceBox(BBOX(200, 200, 255, 255), &box);  // sources beyond the store
    EXPECT_EQ(box, BBOX(198, 198, 255, 255)) << "the part grown by one, clipped to the store";
    effect.releaseBuffers();
}

}  // namespace
