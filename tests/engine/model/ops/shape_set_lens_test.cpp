// A loop set made into a lens of a picture: the lens over a new region of
// the set's shape, shown by the region layer, anti-aliased as the session
// prefers, and filling pixel for pixel as the reference raster of the set;
// the border band of a set made into a lens the same way.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/geometry/curves/controlled_str.h"
#include "support/loop_raster.h"
#include "support/mask_test.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/ops/shape_set_lens.h"

namespace {

using namespace loop_raster;

class ShapeSetLensTest : public MaskTest {
protected:
    static Ring rect(double l, double t, double r, double b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

    // The region's alphas over the box, row by row.
    static std::vector<std::uint8_t> alphasOf(REGION* region, const BBOX& box) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
        region->initForLoadAlphas(1);
        region->loadAlphas(reinterpret_cast<char*>(bytes.data()), box, box, 1);
        region->endLoadAlphas();
        return bytes;
    }

    PICTURE picture_{100, 100};
};

TEST_F(ShapeSetLensTest, AnEmptySetAddsNoLens) {
    SHAPE_SET_CAL empty;
    LENS* lens = reinterpret_cast<LENS*>(&empty);
    makeIntoALens(&empty, &picture_, &lens);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lens, nullptr);
    EXPECT_EQ(picture_.lens_count, 0);
    EXPECT_EQ(picture_.viewRegionLayer()->viewRegionCount(), 0);
}

TEST_F(ShapeSetLensTest, TheLensOfTheUnionOfTwoSquaresFillsAsTheReference) {
    const Set a = {rect(10, 10, 40, 40)}, b = {rect(30, 20, 60, 50)};
    std::unique_ptr<SHAPE_SET_CAL> ca(calculatorOf(a)), cb(calculatorOf(b));
    std::unique_ptr<SHAPE_SET_CAL> both(ca->plus(cb.get()));
    ASSERT_NO_FAILURE();
    ASSERT_NE(both, nullptr);
    const BBOX box(0, 0, 69, 69);
    for (const Boolean antialias : {FALSE, TRUE}) {
        SCOPED_TRACE(antialias ? "anti-aliased" : "aliased");
        session_->setAntialias(antialias);
        const std::int32_t lenses = picture_.lens_count, shown = picture_.viewRegionLayer()->viewRegionCount();
        LENS* lens = nullptr;
        makeIntoALens(both.get(), &picture_, &lens);
        ASSERT_NO_FAILURE();
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(picture_.lens_count, lenses + 1);
        EXPECT_EQ(picture_.viewRegionLayer()->viewRegionCount(), shown + 1);
        REGION* region = lens->viewRegion();
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(picture_.viewRegionLayer()->isShown(region));
        EXPECT_TRUE(picture_.isRegionLayerPending()) << "the region's box waits for the mask";
        EXPECT_EQ(region->isAntiAliased(), antialias);
        ASSERT_NE(dynamic_cast<CONTROLLED_STR*>(region->viewShape()), nullptr);

        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
        region->initForLoadAlphas(1);
        region->loadAlphas(reinterpret_cast<char*>(bytes.data()), box, box, 1);
        region->endLoadAlphas();
        ASSERT_NO_FAILURE();
        // Corners on whole numbers: every pixel is wholly in or out.
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                const bool in = inside(a, x + 0.5, y + 0.5) || inside(b, x + 0.5, y + 0.5);
                ASSERT_EQ(bytes[static_cast<std::size_t>(y * box.viewWidth() + x)], in ? 255 : 0) << x << "," << y;
            }
    }
}

// A ring's border band, 1 to 4 outside each outline (into the hole for the
// hole): the outline grown by 4 less the outline grown by 1, and the hole
// shrunk by 1 less the hole shrunk by 4. Corners on whole numbers: every
// pixel of the picture is wholly in or out.
TEST_F(ShapeSetLensTest, TheBorderLensOfARingFillsAsItsBand) {
    const Set ring = {rect(10, 10, 70, 70), rect(30, 30, 50, 50)};
    const Set band = {rect(6, 6, 74, 74), rect(9, 9, 71, 71), rect(31, 31, 49, 49), rect(34, 34, 46, 46)};
    std::unique_ptr<SHAPE_SET_CAL> set(calculatorOf(ring));
    session_->setAntialias(TRUE);
    LENS* lens = nullptr;
    makeBorderLens(set.get(), &picture_, 1.0f, 4.0f, &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(picture_.lens_count, 1);
    EXPECT_EQ(picture_.viewRegionLayer()->viewRegionCount(), 1);
    REGION* region = lens->viewRegion();
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(picture_.viewRegionLayer()->isShown(region));
    EXPECT_TRUE(region->isAntiAliased());
    BBOX box;
    picture_.viewBBox(&box);
    const std::vector<std::uint8_t> bytes = alphasOf(region, box);
    ASSERT_NO_FAILURE();
    int in_band = 0;
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            const bool in = inside(band, x + 0.5, y + 0.5);
            in_band += in;
            ASSERT_EQ(bytes[static_cast<std::size_t>(y * box.viewWidth() + x)], in ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(in_band, 68 * 68 - 62 * 62 + 18 * 18 - 12 * 12);
    // The set keeps its loops.
    ASSERT_NE(set->viewLoops(), nullptr);
    EXPECT_EQ(set->viewLoops()->viewNumLoops(), 2);

    // No band, no lens: the inner width above the outer one, or offsets that
    // leave nothing (a 4 x 4 square shrunk by 3 to 5).
    std::unique_ptr<SHAPE_SET_CAL> small(calculatorOf({rect(40, 40, 44, 44)}));
    for (const std::pair<float, float>& w : {std::pair{5.0f, 2.0f}, std::pair{-5.0f, -3.0f}}) {
        lens = reinterpret_cast<LENS*>(small.get());
        makeBorderLens(small.get(), &picture_, w.first, w.second, &lens);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(lens, nullptr);
        EXPECT_EQ(picture_.lens_count, 1);
        EXPECT_EQ(picture_.viewRegionLayer()->viewRegionCount(), 1);
    }

    // Widths 0 and 0: the lens of the set itself, whose loops the band took.
    makeBorderLens(set.get(), &picture_, 0.0f, 0.0f, &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(picture_.lens_count, 2);
    EXPECT_EQ(set->viewLoops(), nullptr);
    const std::vector<std::uint8_t> whole = alphasOf(lens->viewRegion(), box);
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x)
            ASSERT_EQ(whole[static_cast<std::size_t>(y * box.viewWidth() + x)], inside(ring, x + 0.5, y + 0.5) ? 255 : 0)
                << x << "," << y;

    makeBorderLens(nullptr, &picture_, 1.0f, 4.0f, &lens);
    EXPECT_EQ(lens, nullptr);
    EXPECT_NE(takeCode(), 0);
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

// A calculator made from a lens holds the loops of the lens's outline: a
// two-loop set made into a lens comes back with the same loops, counts, kind
// and box; a missing lens is refused.
TEST_F(ShapeSetLensTest, ACalculatorFromALensHoldsItsOutline) {
    const Set ring = {rect(10, 10, 50, 50), {{20, 20}, {20, 40}, {40, 40}, {40, 20}}};
    std::unique_ptr<SHAPE_SET_CAL> set(calculatorOf(ring));
    LENS* lens = nullptr;
    makeIntoALens(set.get(), &picture_, &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);

    SHAPE_SET_CAL from_lens(static_cast<const LENS*>(lens));
    ASSERT_NO_FAILURE();
    ASSERT_NE(from_lens.viewLoops(), nullptr);
    EXPECT_EQ(from_lens.viewLoops()->viewNumLoops(), 2);
    EXPECT_EQ(from_lens.viewElmtCount(), 8);
    EXPECT_EQ(from_lens.viewKind(), 900);
    EXPECT_EQ(from_lens.viewCachedBBox(), FLOAT_BBOX(10, 10, 50, 50));
    const Set back = setOf(&from_lens);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_NEAR(std::fabs(signedArea(back[0])) - std::fabs(signedArea(back[1])), 1600 - 400, 1e-3);

    SHAPE_SET_CAL none(static_cast<const LENS*>(nullptr));
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(none.viewLoops(), nullptr);
}

}  // namespace
