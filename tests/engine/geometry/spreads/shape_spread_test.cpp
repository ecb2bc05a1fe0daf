// The shape spread: radial indices along rays from the centre, the border
// band counted in contours, the depth under scaling and the refusals.
#include <memory>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "support/object_round_trip.h"

namespace {

class ShapeSpreadTest : public ObjectRoundTripTest {};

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
        int index;
    } cases[] = {{75, 50, 127}, {51, 50, 249}, {50, 50, 255}, {0, 50, 0}, {100, 50, 0}, {50, 0, 0}, {50, 100, 0},
                 {-5, -5, 0}};
    for (const CASE& c : cases) EXPECT_EQ(shapeIndexAt(s, c.x, c.y), c.index) << c.x << "," << c.y;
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
    for (const CASE& c : cases) {
        s.setShapes(c.inner, nullptr, FALSE);
        EXPECT_EQ(statusCode(), -15000);
        EXPECT_STREQ(statusMessage(), c.message);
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
    long first = 0;
    while (first < 50 && row[static_cast<std::size_t>(first)] == 0) ++first;
    ASSERT_LT(first, 30);
    std::vector<int> band(row.begin() + first, row.begin() + first + 14);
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
    s.viewSpreadBBox(BBOX(0, 0, 1, 1), &out);
    EXPECT_EQ(out.left, 0);
    EXPECT_GE(out.right, 79);
}

TEST_F(ShapeSpreadTest, ScalingScalesTheDepth) {
    struct CASE {
        std::int32_t depth;
        float sx, sy;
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

}  // namespace
