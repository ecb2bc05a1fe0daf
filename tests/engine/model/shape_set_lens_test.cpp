// A loop set made into a lens of a picture: the lens over a new region of
// the set's shape, shown by the region layer, anti-aliased as the session
// prefers, and filling pixel for pixel as the reference raster of the set.
#include <memory>
#include <vector>

#include "engine/geometry/controlled_str.h"
#include "engine/geometry/loop_raster.h"
#include "engine/geometry/mask_test.h"
#include "engine/geometry/region.h"
#include "engine/geometry/shape_set_cal.h"
#include "engine/model/lens.h"
#include "engine/model/picture.h"
#include "engine/model/session.h"
#include "engine/model/shape_set_lens.h"

namespace {

using namespace loop_raster;

// The picture is new for each test, so its lens and region counts start from nothing.
class ShapeSetLensTest : public MaskTest {
protected:
    // Four corners in turn from the left top; the first is not repeated to close the ring.
    static Ring rect(double l, double t, double r, double b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

    PICTURE picture_{100, 100};
};

TEST_F(ShapeSetLensTest, AnEmptySetAddsNoLens) {
    SHAPE_SET_CAL empty;
    // Starts as an address that is not null, so the null found afterwards must have been written
    // by the call. It is not a real lens and must not be followed.
    LENS* lens = reinterpret_cast<LENS*>(&empty);
    makeIntoALens(&empty, &picture_, &lens);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lens, nullptr);
    EXPECT_EQ(picture_.lens_count, 0);
    EXPECT_EQ(picture_.viewRegionLayer()->regions_added, 0);
}

TEST_F(ShapeSetLensTest, TheLensOfTheUnionOfTwoSquaresFillsAsTheReference) {
    const Set a = {rect(10, 10, 40, 40)}, b = {rect(30, 20, 60, 50)};
    std::unique_ptr<SHAPE_SET_CAL> ca(calculatorOf(a)), cb(calculatorOf(b));
    // The union is a new calculator owned here, apart from the two it was made from.
    std::unique_ptr<SHAPE_SET_CAL> both(ca->plus(cb.get()));
    ASSERT_NO_FAILURE();
    ASSERT_NE(both, nullptr);
    // Both edges count, so this is 70 x 70 pixels, leaving empty margin round the squares, which
    // together span 10 to 60 across and 10 to 50 down.
    const BBOX box(0, 0, 69, 69);
    for (const Boolean antialias : {FALSE, TRUE}) {
        SCOPED_TRACE(antialias ? "anti-aliased" : "aliased");
        session_->setAntialias(antialias);
        // The lens of the first round stays in the picture for the second, so the counts are
        // compared with those taken here and not with fixed numbers.
        const std::int32_t lenses = picture_.lens_count, shown = picture_.viewRegionLayer()->regions_added;
        LENS* lens = nullptr;
        makeIntoALens(both.get(), &picture_, &lens);
        ASSERT_NO_FAILURE();
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(picture_.lens_count, lenses + 1);
        EXPECT_EQ(picture_.viewRegionLayer()->regions_added, shown + 1);
        REGION* region = lens->viewRegion();
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(picture_.viewRegionLayer()->last_region, region);
        EXPECT_TRUE(picture_.viewRegionLayer()->last_now);
        EXPECT_EQ(region->isAntiAliased(), antialias);
        ASSERT_NE(dynamic_cast<CONTROLLED_STR*>(region->viewShape()), nullptr);

        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
        // Loading alphas is a bracketed sequence: init, load, then end. The buffer holds one byte
        // per pixel and starts at zero.
        region->initForLoadAlphas(1);
        region->loadAlphas(reinterpret_cast<char*>(bytes.data()), box, box, 1);
        region->endLoadAlphas();
        ASSERT_NO_FAILURE();
        // Corners on whole numbers: every pixel is wholly in or out.
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) {
                // Sampled at the pixel's centre, so no sample falls on an edge. In row 15, x = 39
                // gives 39.5, inside the first square, and 255; x = 40 gives 40.5, outside both,
                // and 0. Where the squares overlap, as at (35, 25), the value is still 255.
                const bool in = inside(a, x + 0.5, y + 0.5) || inside(b, x + 0.5, y + 0.5);
                // The index needs no offset because the box starts at 0, 0: pixel (40, 15) is byte
                // 15 * 70 + 40 = 1090.
                ASSERT_EQ(bytes[static_cast<std::size_t>(y * box.viewWidth() + x)], in ? 255 : 0) << x << "," << y;
            }
    }
}

}  // namespace
