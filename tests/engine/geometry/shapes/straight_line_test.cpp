// The straight direction line: its ends, its angle and its fit into a box.
#include <memory>

#include "engine/geometry/shapes/straight_line.h"
#include "support/test_shape.h"

namespace {

class StraightLineTest : public ShapeTest {};

TEST_F(StraightLineTest, NewLineAndAngles) {
    STRAIGHT_LINE line;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(line.viewClassId(), CONSTRAINED_STR::CLASS_ID) << "read back as a constrained polyline";
    EXPECT_EQ(line.viewNumVertices(), 2);
    EXPECT_FALSE(line.isClosed());
    int degrees = 0;
    line.viewAngle(&degrees);
    EXPECT_EQ(degrees, -45) << "(0, 0) to (50, 50), y down";
    const struct {
        LONG_POINT end;
        int degrees;
    } cases[] = {{LONG_POINT(10, 0), 0},    {LONG_POINT(0, 10), -90}, {LONG_POINT(0, -10), 90},
                 {LONG_POINT(-10, 0), -180}, {LONG_POINT(10, -1), 5}, {LONG_POINT(-10, 1), -174}};
    for (const auto& c : cases) {
        line.setEnds(LONG_POINT(0, 0), c.end);
        line.viewAngle(&degrees);
        EXPECT_EQ(degrees, c.degrees) << c.end.x << "," << c.end.y;
    }
    // The template is the first pair of ends, kept afterwards.
    ASSERT_NE(line.viewTemplate(), nullptr);
    FLOAT_POINT t;
    line.viewTemplate()->viewPointAt(1, t);
    EXPECT_EQ(t.x, 50.0f);
    EXPECT_EQ(t.y, 50.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(StraightLineTest, FitInBox) {
    STRAIGHT_LINE line;
    line.setEnds(FLOAT_POINT(80, 49), FLOAT_POINT(20, 49));
    line.fitInBox(BBOX(0, 0, 99, 99));
    ASSERT_NO_FAILURE();
    FLOAT_POINT first, second;
    line.viewVertexAt(0, first);
    line.viewVertexAt(1, second);
    EXPECT_NEAR(first.x, 99.0f, 1e-4) << "49 + 31 x 100 / 62";
    EXPECT_NEAR(first.y, 49.0f, 1e-4);
    EXPECT_NEAR(second.x, 49.0f - 29.0f * 100.0f / 62.0f, 1e-4);

    // A slanted line: the smaller factor of the two axes.
    line.setEnds(FLOAT_POINT(59, 69), FLOAT_POINT(49, 49));
    line.fitInBox(BBOX(0, 0, 99, 99));
    line.viewVertexAt(0, first);
    EXPECT_NEAR(first.y, 99.0f, 1e-3) << "f = min(100 / 40, 100 / 20)";
    EXPECT_NEAR(first.x, 49.0f + 10.0f * 2.5f, 1e-3);

    // First end at the centre, or an empty box: unchanged.
    for (const BBOX& box : {BBOX(0, 0, 99, 99), BBOX()}) {
        line.setEnds(FLOAT_POINT(box.isEmpty() ? 70.0f : 49.0f, 49), FLOAT_POINT(10, 10));
        line.fitInBox(box);
        line.viewVertexAt(0, first);
        line.viewVertexAt(1, second);
        EXPECT_EQ(second.x, 10.0f);
        EXPECT_EQ(second.y, 10.0f);
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
