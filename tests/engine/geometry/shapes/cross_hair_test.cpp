// The cross-hair: its four control points for several sizes, a move of its
// centre, and its rubber-band outline (arms of constant length, the centre
// following the rubber-band scale) with the refusal of a second delivery.
#include "engine/geometry/shapes/cross_hair.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/geometry/base/point_array.h"
#include "support/cross_hair_points.h"
#include "support/engine_test.h"

namespace {

using XY = CrossHairXY;

class CrossHairTest : public EngineTest {};

std::vector<XY> outline(CROSS_HAIR& mark, float scale) {
    mark.initForLoadRubberBand(scale);
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(16));
    Boolean interconnected = FALSE, complete = FALSE;
    mark.loadRubberBand(points.get(), &interconnected, &complete);
    EXPECT_TRUE(interconnected);
    EXPECT_TRUE(complete);
    std::vector<XY> out;
    for (std::int32_t i = 0; i < points->viewPointCount(); ++i) {
        LONG_POINT p;
        points->viewPointAt(i, p);
        out.emplace_back(p.x, p.y);
    }
    return out;
}

TEST_F(CrossHairTest, ControlPointsAreTheEndsOfTheTwoArms) {
    struct CASE {
        std::int32_t w, h;
        std::vector<XY> points;
    };
    const CASE cases[] = {
        {20, 20, {XY(9, 0), XY(9, 19), XY(19, 9), XY(0, 9)}},
        {1, 1, {XY(0, 0), XY(0, 0), XY(0, 0), XY(0, 0)}},
        {7, 12, {XY(3, 0), XY(3, 11), XY(6, 5), XY(0, 5)}},
    };
    for (const CASE& c : cases) {
        CROSS_HAIR mark(c.w, c.h);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(crossHairPoints(mark), c.points) << c.w << " x " << c.h;
    }
}

// moveCenterTo((100, 50)) on the 20 x 20 mark (box (0, 0, 19, 19), centre
// (9, 9)) moves every point by (91, 41).
TEST_F(CrossHairTest, MovingTheCentreMovesEveryPoint) {
    CROSS_HAIR mark(20, 20);
    mark.moveCenterTo(LONG_POINT(100, 50));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(crossHairPoints(mark), (std::vector<XY>{XY(100, 41), XY(100, 60), XY(110, 50), XY(91, 50)}));
    EXPECT_EQ(mark.viewCenter().x, 100);
    EXPECT_EQ(mark.viewCenter().y, 50);
    EXPECT_EQ(mark.viewMoveCount(), 1);
}

// The outline's centre is the box's centre times the scale; the arms keep
// half the box's extent (integer division) at every scale. A second
// delivery without a new set-up is refused.
TEST_F(CrossHairTest, TheOutlineKeepsItsArmsAndScalesItsCentre) {
    CROSS_HAIR mark(20, 20);
    mark.moveCenterTo(LONG_POINT(100, 50));
    // Box (41, 91, 110, 60): centre (100.5, 50.5), extents 19: arms of 9.
    EXPECT_EQ(outline(mark, 1.0f), (std::vector<XY>{XY(100, 41), XY(100, 59), XY(109, 50), XY(91, 50)}));
    EXPECT_EQ(outline(mark, 4.0f), (std::vector<XY>{XY(402, 193), XY(402, 211), XY(411, 202), XY(393, 202)}));
    ASSERT_NO_FAILURE();
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(16));
    Boolean interconnected = FALSE, complete = FALSE;
    mark.loadRubberBand(points.get(), &interconnected, &complete);
    EXPECT_EQ(takeCode(), CROSS_HAIR_RUBBER_BAND_NOT_READY);
    EXPECT_EQ(points->viewPointCount(), 0);
}

}  // namespace
