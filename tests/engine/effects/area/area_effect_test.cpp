// The area effect base: the margin of a neighbourhood, the region divided
// by the store's scale factor and its tiling, the boxes and strides a pass
// prepares, a region outside the store, and a matrix too large for the
// tiles.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/area/area_effect.h"
#include "engine/effects/area/blur_sharpen.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/super_tile.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

// An area effect with its tile walk opened up.
class AreaProbe : public AREA_EFFECT {
public:
    AreaProbe() : AREA_EFFECT(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}
    using AREA_EFFECT::moveToTile;
};

// A 3 x 3 blur that counts the blocks it writes.
class CountingBlur : public BLUR_3X3_EFFECT {
public:
    void writeResult(char* buffer, const BBOX& box, int mode) override {
        ++written;
        BLUR_3X3_EFFECT::writeResult(buffer, box, mode);
    }
    int written = 0;
};

class AreaEffectTest : public SessionScratchTest {
protected:
    // A store of w x h picture pixels at the scale, in tiles of side store
    // pixels, of smooth pixels, committed.
    StorePtr makeStore(std::int32_t w, std::int32_t h, std::int32_t scale, std::uint32_t side) {
        StorePtr store(FAST_RASTER::make("test"));
        store->_create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), RGBA8, side, side, 72.0f, nullptr,
                       scale, FALSE, 0);
        EXPECT_NO_FAILURE();
        const std::int32_t sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
        std::vector<std::uint8_t> pixels = smoothPicture(sw, sh, RGBA8, 5);
        store->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(pixels.data()), FALSE);
        store->commit();
        EXPECT_NO_FAILURE();
        return store;
    }
};

TEST_F(AreaEffectTest, TheMarginIsTheFarthestReachPlusOneOnTheLeadingSides) {
    struct Case {
        std::int32_t hx, hy, w, h;
        std::int16_t margin;
    };
    const Case CASES[] = {
        {1, 1, 3, 3, 2},  // 3 x 3 at the centre
        {2, 2, 5, 5, 3},  // 5 x 5 at the centre
        {0, 3, 1, 7, 4},  // a column of 7 around its fourth element
        {0, 0, 1, 1, 1},  // one pixel
        {4, 0, 5, 1, 5},  // a row of 5 ending at its hotspot
        {0, 0, 6, 2, 5},  // 6 x 2 starting at its hotspot
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.hx << "," << c.hy);
        AreaProbe effect;
        effect.setNeighborhood(LONG_POINT(c.hx, c.hy), c.w, c.h);
        EXPECT_EQ(effect.viewMatrixCount(), c.w * c.h);
        std::int16_t margin = -1;
        effect.viewMargin(&margin);
        EXPECT_EQ(margin, c.margin);
    }
}

// A pass prepares the tile box, the window box (the tile grown by the
// matrix) and their strides; the region is divided by the scale factor and
// the boxes moved to it.
TEST_F(AreaEffectTest, TheRegionIsDividedByTheScaleFactorAndTheBoxesFollowIt) {
    StorePtr store = makeStore(200, 160, 2, 32);
    AreaProbe effect;
    effect.setNeighborhood(LONG_POINT(1, 2), 3, 4);
    effect.setOwnTileBuffer(TRUE);
    effect.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.viewTileBox(), BBOX(0, 0, 31, 31));
    EXPECT_EQ(effect.viewWindowBox(), BBOX(0, 0, 33, 34));
    EXPECT_EQ(effect.viewWindowStride(), 34 * 4);
    EXPECT_EQ(effect.viewTileStride(), 32 * 4);
    ASSERT_NE(effect.viewOutputBuffer(), nullptr);
    EXPECT_FALSE(effect.isSuperTileReady()) << "whole areas need no super tile";

    effect.setAttributes(BBOX(10, 21, 40, 51), BBOX(), FALSE, FALSE);
    EXPECT_EQ(effect.viewRegion(), BBOX(5, 10, 20, 25));
    EXPECT_EQ(effect.viewOrigin().x, 10);
    EXPECT_EQ(effect.viewOrigin().y, 5);
    EXPECT_EQ(effect.viewTileBox(), BBOX(5, 10, 41, 36));
    EXPECT_EQ(effect.viewWindowBox(), BBOX(3, 9, 42, 37));
    EXPECT_EQ(effect.viewTileRows(), 1);
    EXPECT_EQ(effect.viewTileColumns(), 1);
    // A box past the store's edge is clipped first: (150, 190, 260, 300)
    // becomes (150, 190, 199, 159), then (75, 95, 99, 79).
    effect.setAttributes(BBOX(150, 190, 260, 300), BBOX(), FALSE, FALSE);
    EXPECT_EQ(effect.viewRegion(), BBOX(75, 95, 99, 79));
    effect.releaseBuffers();
    EXPECT_EQ(effect.viewOutputBuffer(), nullptr);
}

// The tile grid starts at the region's top-left corner: 300 columns on
// 128-pixel tiles give three tile columns, the last one 44 columns of the
// region.
TEST_F(AreaEffectTest, TheTileGridCoversTheRegionFromItsCorner) {
    StorePtr store = makeStore(400, 300, 1, 128);
    struct Case {
        BBOX box;
        std::int32_t rows, columns, last_left, last_top;
    };
    const Case CASES[] = {
        {BBOX(0, 0, 299, 99), 1, 3, 256, 0},
        {BBOX(7, 50, 349, 135), 2, 3, 306, 135},
        {BBOX(0, 0, 127, 127), 1, 1, 0, 0},
        {BBOX(0, 0, 128, 128), 2, 2, 128, 128},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.box.left << ".." << c.box.right);
        AreaProbe effect;
        effect.setNeighborhood(LONG_POINT(1, 1), 3, 3);
        effect.initEffect(store.get(), RGBA8);
        effect.setAttributes(c.box, BBOX(), FALSE, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewTileRows(), c.rows);
        EXPECT_EQ(effect.viewTileColumns(), c.columns);
        effect.moveToTile(c.rows - 1, c.columns - 1);
        EXPECT_EQ(effect.viewTileBox().left, c.last_left);
        EXPECT_EQ(effect.viewTileBox().top, c.last_top);
        EXPECT_EQ(effect.viewWindowBox().left, c.last_left - 1);
        EXPECT_EQ(effect.viewWindowBox().top, c.last_top - 1);
        EXPECT_EQ(effect.viewWindowBox().viewWidth(), 130);
    }
    AreaProbe wide;
    wide.setNeighborhood(LONG_POINT(1, 1), 3, 3);
    wide.initEffect(store.get(), RGBA8);
    wide.setAttributes(BBOX(0, 0, 299, 99), BBOX(), FALSE, FALSE);
    wide.moveToTile(0, 2);
    BBOX last;
    wide.viewTileBox().intersect(wide.viewRegion(), last);
    EXPECT_EQ(last.viewWidth(), 44);
}

// A region wholly outside the store processes nothing: no block is
// written and the store keeps its pixels.
TEST_F(AreaEffectTest, ARegionOutsideTheStoreProcessesNothing) {
    StorePtr store = makeStore(100, 80, 1, 32);
    const std::vector<std::uint8_t> before = pixelsOf(store.get(), RGBA8, BBOX(0, 0, 99, 79));
    CountingBlur blur;
    blur.initEffect(store.get(), RGBA8);
    blur.setAttributes(BBOX(200, 300, 400, 260), BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(blur.viewRegion().isEmpty());
    blur.performOn(store.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(blur.written, 0);
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, 99, 79)), before);
    // The same effect over the store's box writes every tile once.
    blur.setAttributes(BBOX(0, 0, 99, 79), BBOX(), FALSE, FALSE);
    blur.performOn(store.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(blur.written, 4 * 3);
}

// A matrix the tiles cannot hold: the super tile's error, and the boxes of
// the pass before stay.
TEST_F(AreaEffectTest, AMatrixAsLargeAsATileIsRefusedAndChangesNothing) {
    StorePtr store = makeStore(64, 64, 1, 16);
    AreaProbe effect;
    effect.setOwnTileBuffer(FALSE);
    effect.setNeighborhood(LONG_POINT(1, 1), 3, 3);
    effect.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(effect.isSuperTileReady());
    const BBOX window = effect.viewWindowBox();
    struct Case {
        std::int32_t w, h;
        Status_Code code;
    };
    for (const Case& c : {Case{17, 3, SUPER_TILE_TOO_WIDE}, Case{3, 17, SUPER_TILE_TOO_HIGH}}) {
        effect.setNeighborhood(LONG_POINT(1, 1), c.w, c.h);
        effect.initEffect(store.get(), RGBA8);
        EXPECT_EQ(statusCode(), c.code);
        clearError();
        EXPECT_EQ(effect.viewWindowBox(), window);
    }
}

}  // namespace
