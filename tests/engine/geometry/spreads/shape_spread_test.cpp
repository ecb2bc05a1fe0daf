// The shape spread: radial indices along rays from the centre, the border
// band counted in contours, the depth under scaling and the refusals.
#include <memory>
#include <vector>

#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "support/object_round_trip.h"

namespace {

// Checks how SHAPE_SPREAD grades from a centre out to a shape's outline, or inward from the
// outline as a border band. Each test sets the shapes or the border, prepares the spread with
// initForSpread where indices are wanted, and then asks for single pixels. The refusal test reads
// the engine's error status and clears it after each refusal. The circle test compares the box
// call applySpreadOnMask with the indices of single pixels. The test shapes stay owned by the
// tests.
class ShapeSpreadTest : public ObjectRoundTripTest {};

// The index is read from what _computeCoeffsFor left in the spread, so the two calls belong
// together and in this order.
int shapeIndexAt(SHAPE_SPREAD& s, long x, long y) {
    s._computeCoeffsFor(x, y);
    return s.viewRampIndex();
}

TEST_F(ShapeSpreadTest, RadialIndexRunsFromCentreToOutline) {
    std::unique_ptr<RECTANGLE> square(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(100, 100)));
    SHAPE_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setShape(square.get(), FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(s.viewCentre().x, 50);
    EXPECT_EQ(s.viewCentre().y, 50);
    s.initForSpread(1);
    ASSERT_NO_FAILURE();
    struct CASE {
        long x, y;
        // Along a ray the index is 255 times the part still left to the outline, cut to an
        // integer: at x = 51 that is 255 * 49 / 50 = 249.9, so 249. The centre pixel has no ray
        // and gives 255; the outline and everything beyond give 0.
        int index;
    } cases[] = {{75, 50, 127}, {51, 50, 249}, {50, 50, 255}, {0, 50, 0}, {100, 50, 0}, {50, 0, 0}, {50, 100, 0},
                 {-5, -5, 0}};
    for (const CASE& c : cases) EXPECT_EQ(shapeIndexAt(s, c.x, c.y), c.index) << c.x << "," << c.y;
    ASSERT_NO_FAILURE();
    s.releaseSpread();
}

// With an inner shape the start value sits at the inner shape's centroid
// and the rays still end on the outer outline.
TEST_F(ShapeSpreadTest, AnInnerShapeMovesTheCentre) {
    std::unique_ptr<RECTANGLE> inner(RECTANGLE::create(LONG_POINT(10, 20), LONG_POINT(30, 40)));
    std::unique_ptr<RECTANGLE> outer(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(100, 100)));
    SHAPE_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setShapes(inner.get(), outer.get(), FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(s.viewCentre().x, 20);
    EXPECT_EQ(s.viewCentre().y, 30);
    s.initForSpread(1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shapeIndexAt(s, 20, 30), 255);
    // The ray to the right ends at x = 100, 80 pixels from the centre. x = 40 has gone a quarter
    // of the way and x = 60 half, so the index must drop between them.
    EXPECT_LT(shapeIndexAt(s, 60, 30), shapeIndexAt(s, 40, 30));
    EXPECT_EQ(shapeIndexAt(s, 100, 30), 0);
    ASSERT_NO_FAILURE();
    s.releaseSpread();
}

TEST_F(ShapeSpreadTest, MissingShapesAreRefusedAndTheOldOnesKept) {
    std::unique_ptr<RECTANGLE> square(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(10, 10)));
    SHAPE_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setShape(square.get(), FALSE);
    GEOM_COMP* kept = s.viewOuter();
    struct CASE {
        GEOM_COMP* inner;
        const char* message;
    } cases[] = {{nullptr, "Both source shapes are absent."}, {square.get(), "No outer shape."}};
    // The outer shape is missing in both rows; the message depends on whether the inner one was
    // given. Each refusal must leave the earlier outer shape in place, so the pointer is compared
    // every time.
    for (const CASE& c : cases) {
        s.setShapes(c.inner, nullptr, FALSE);
        EXPECT_EQ(statusCode(), -15000);
        EXPECT_STREQ(statusMessage(), c.message);
        // The status stays set until cleared, so without this the next check could read an old
        // error.
        clearError();
        EXPECT_EQ(s.viewOuter(), kept);
    }
    s.setShape(nullptr, FALSE);
    EXPECT_EQ(statusCode(), -15000);
    EXPECT_STREQ(statusLocation(), "SHAPE_SPREAD::setShape( GEOM_COMP *, Boolean )");
    clearError();
}

TEST_F(ShapeSpreadTest, BorderBandCountsContoursInward) {
    std::unique_ptr<RECTANGLE> square(RECTANGLE::create(LONG_POINT(20, 20), LONG_POINT(80, 80)));
    SHAPE_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setBorder(square.get(), 11, 0, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(s.viewHalfWidth(), 1);
    s.initForSpread(1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(s.viewDeepest(), 11);
    std::vector<int> row;
    for (long x = 0; x <= 50; ++x) row.push_back(shapeIndexAt(s, x, 50));
    // Finds where the band begins instead of fixing its place.
    long first = 0;
    while (first < 50 && row[static_cast<std::size_t>(first)] == 0) ++first;
    // Keeps the slice inside the row: at most 29 + 14 = 43 of its 51 entries.
    ASSERT_LT(first, 30);
    std::vector<int> band(row.begin() + first, row.begin() + first + 14);
    // With depth 11 and half-width 1 the index at contour d is 255 * (11 - d) / 10, held at 255 up
    // to the half-width: d = 2 gives 229.5, so 229, and d = 11 gives 0.
    EXPECT_EQ(band, (std::vector<int>{255, 255, 229, 204, 178, 153, 127, 102, 76, 51, 25, 0, 0, 0}));
    EXPECT_EQ(row[50], 0);
    s.releaseSpread();
    // Too thin for more than one contour beyond the half-width: 0 all over.
    std::unique_ptr<RECTANGLE> thin(RECTANGLE::create(LONG_POINT(20, 20), LONG_POINT(20, 80)));
    SHAPE_SPREAD t(SPREAD::OPACITY_SOURCE);
    t.setBorder(thin.get(), 11, 0, FALSE);
    t.initForSpread(1);
    ASSERT_NO_FAILURE();
    for (long x = 15; x <= 25; ++x) EXPECT_EQ(shapeIndexAt(t, x, 50), 0) << x;
    // The spread's box covers the outer shape.
    BBOX out;
    // Asked after releaseSpread, so the box must not depend on the prepared state. The left edge
    // of 0 lies outside the square, which starts at 20.
    s.viewSpreadBBox(BBOX(0, 0, 1, 1), &out);
    EXPECT_EQ(out.left, 0);
    EXPECT_GE(out.right, 79);
}

TEST_F(ShapeSpreadTest, ScalingScalesTheDepth) {
    struct CASE {
        std::int32_t depth;
        float sx, sy;
        // The depth follows the factor nearer to 1: 2 by 3 doubles it, 0.5 by 0.25 halves it. When
        // one factor enlarges and the other shrinks, it stays as it was. 60 doubled comes out as
        // 100, not 120.
        std::int32_t expected;
    } cases[] = {{10, 2, 3, 20}, {10, 0.5f, 0.25f, 5}, {10, 2, 0.5f, 10}, {60, 2, 2, 100}, {10, 1, 1, 10}};
    for (const CASE& c : cases) {
        std::unique_ptr<RECTANGLE> square(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(100, 100)));
        SHAPE_SPREAD s(SPREAD::OPACITY_SOURCE);
        s.setBorder(square.get(), c.depth, 4, FALSE);
        s.scale(c.sx, c.sy, FLOAT_POINT(0, 0));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(s.viewDepth(), c.expected) << c.sx << " x " << c.sy;
    }
}

// A circle answers every ray alike, so the mask is walked row by row; each
// pixel must still take the index of _computeCoeffsFor: centred and
// off-centre (an inner shape's centroid), a box larger than the circle and
// one cut through it, steps, and the spread moved after its preparation.
TEST_F(ShapeSpreadTest, CircleMaskWalkGivesEveryPixelItsOwnIndex) {
    // The circles are declared outside the loop, so they outlive every spread that is given them.
    CIRCLE outer;
    outer.setCenterRadius(LONG_POINT(60, 40), 35);
    CIRCLE inner;
    inner.setCenterRadius(LONG_POINT(48, 51), 6);
    ASSERT_NO_FAILURE();
    struct CASE {
        bool with_inner;
        FLOAT_POINT moved;
        BBOX box;
    } cases[] = {
        {false, FLOAT_POINT(0, 0), BBOX(-4, -6, 131, 87)},
        {false, FLOAT_POINT(0, 0), BBOX(30, 50, 81, 61)},
        {true, FLOAT_POINT(0, 0), BBOX(0, 10, 110, 80)},
        {false, FLOAT_POINT(7, -3), BBOX(-4, -6, 131, 87)},
    };
    for (const CASE& k : cases) {
        SHAPE_SPREAD s(SPREAD::OPACITY_SOURCE);
        s.setOpacity(0.95f, 0.1f);
        if (k.with_inner)
            s.setShapes(&inner, &outer, FALSE);
        else
            s.setShape(&outer, FALSE);
        s.initForSpread(1);
        // Moved after initForSpread and not prepared again, so the move itself must carry along
        // whatever the preparation worked out.
        if (k.moved.x != 0 || k.moved.y != 0) s.moveBy(k.moved);
        ASSERT_NO_FAILURE();
        for (unsigned step : {1u, 2u, 5u}) {
            const unsigned columns = static_cast<unsigned>((k.box.right - k.box.left + step) / step);
            const unsigned rows = static_cast<unsigned>((k.box.bottom - k.box.top + step) / step);
            std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns) * rows);
            for (std::size_t i = 0; i < mask.size(); ++i)
                mask[i] = i % 3 == 0 ? 255 : static_cast<std::uint8_t>(i * 29 % 256);
            std::vector<std::uint8_t> expected = mask;
            // Records that at least one index fell strictly between 0 and 255. Without it, a
            // spread that gave only the two end values could pass the comparison without testing
            // the gradation.
            bool graded = false;
            for (unsigned r = 0; r < rows; ++r) {
                for (unsigned c = 0; c < columns; ++c) {
                    std::uint8_t& m = expected[r * columns + c];
                    const int index = shapeIndexAt(s, k.box.left + static_cast<long>(c * step),
                                                   k.box.top + static_cast<long>(r * step));
                    graded = graded || (index > 0 && index < 255);
                    // Scaling cuts to an integer and must match the box call exactly; the 255
                    // entries of the mask let the ramp value through unchanged.
                    m = static_cast<std::uint8_t>(s.viewRampEntry(index)[0] * m / 255);
                }
            }
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(graded);
            unsigned st = step;
            s.applySpreadOnMask(0, mask.data(), k.box, &st);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(mask, expected) << "box " << k.box.left << "," << k.box.top << " step " << step;
        }
        s.releaseSpread();
    }
}

}  // namespace
