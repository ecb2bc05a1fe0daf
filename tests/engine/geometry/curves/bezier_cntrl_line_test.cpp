// The Bezier control line: its setters, the last-edit report and the handle
// marks, inside and outside a rubber-band layer.
#include <gtest/gtest.h>

#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "support/bezier_test_host.h"

namespace {

// Each test gets a fresh global geometry state with its own recording host. The host is a member
// of the fixture, so TearDown has to unhook it before the fixture dies, or the global state would
// keep a dangling pointer.
class BezierControlLineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        geometryState().host = &host_;
        registerGeometryClasses();
    }
    void TearDown() override {
        geometryState().host = nullptr;
        geometryState().reset();
        EngineTest::TearDown();
    }
    // The layer is just the address of an int, used as a distinct non-null identity. No layer
    // object lives there, so nothing may read through this pointer.
    RBAND_REND_LAYER* layer() { return reinterpret_cast<RBAND_REND_LAYER*>(&layer_token_); }
    static FLOAT_POINT pointOf(const BEZIER_CNTRL_LINE& line, int i) {
        FLOAT_POINT p;
        line.viewPoint(p, i);
        return p;
    }
    static void expectPoint(const FLOAT_POINT& p, float x, float y) {
        EXPECT_FLOAT_EQ(p.x, x);
        EXPECT_FLOAT_EQ(p.y, y);
    }

    BEZIER_TEST_HOST host_;
    int layer_token_ = 0;
};

// The constructor takes handle 0, the knot and handle 2 in that order, matching indices 0, 1 and
// 2. The steps build on each other: each expected position follows from the points the previous
// setter left.
TEST_F(BezierControlLineTest, SettersMoveHandlesAloneMirroredOrWithTheKnot) {
    BEZIER_CNTRL_LINE line(FLOAT_POINT(30, 20), FLOAT_POINT(20, 20), FLOAT_POINT(10, 25));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(line.viewClassId(), 13);
    EXPECT_FALSE(line.isClosed());
    EXPECT_TRUE(line.isKnotsAllowed());
    // Starting values that the report does not return, so the checks show that both were written.
    // The edit is unsigned, hence the cast to see the -1 of a line not yet edited.
    std::uint32_t edit = 99;
    std::uint8_t mirrored = 9;
    line.viewLastEdit(&edit, &mirrored);
    EXPECT_EQ(static_cast<std::int32_t>(edit), -1);
    EXPECT_EQ(mirrored, 1);

    // The knot moves the whole line rigidly.
    line.setPoint(FLOAT_POINT(25, 30), 1);
    // The knot went from (20, 20) to (25, 30), so both handles shift by (5, 10): (30, 20) becomes
    // (35, 30) and (10, 25) becomes (15, 35).
    expectPoint(pointOf(line, 0), 35, 30);
    expectPoint(pointOf(line, 1), 25, 30);
    expectPoint(pointOf(line, 2), 15, 35);
    line.viewLastEdit(&edit, &mirrored);
    EXPECT_EQ(edit, 1u);
    EXPECT_EQ(mirrored, 1);

    // Code 4 with a point 10 right of the knot puts point 2 10 left of it.
    line.setPointMirrored(FLOAT_POINT(35, 30), 4);
    expectPoint(pointOf(line, 0), 35, 30);
    // The mirrored handle is twice the knot minus the given point: (50 - 35, 60 - 30) = (15, 30).
    // Its former offset from the knot is lost.
    expectPoint(pointOf(line, 2), 15, 30);
    line.viewLastEdit(&edit, &mirrored);
    EXPECT_EQ(edit, 3u);
    EXPECT_EQ(mirrored, 1);

    // Code 5 sets point 2 and mirrors point 0; the edit reads as 1.
    line.setPointMirrored(FLOAT_POINT(25, 40), 5);
    expectPoint(pointOf(line, 2), 25, 40);
    expectPoint(pointOf(line, 0), 25, 20);
    line.viewLastEdit(&edit, &mirrored);
    EXPECT_EQ(edit, 1u);

    // Point 2 alone: edit 2, mirrored 0. Point 0 alone: reported as 1 with
    // the mirrored byte left as the caller had it.
    line.setPoint(FLOAT_POINT(5, 5), 2);
    line.viewLastEdit(&edit, &mirrored);
    EXPECT_EQ(edit, 2u);
    EXPECT_EQ(mirrored, 0);
    line.setPoint(FLOAT_POINT(1, 2), 0);
    // Set by hand just before the call, since only a value the report would not write can show
    // that the byte was left alone.
    mirrored = 7;
    line.viewLastEdit(&edit, &mirrored);
    EXPECT_EQ(edit, 1u);
    EXPECT_EQ(mirrored, 7);
    expectPoint(pointOf(line, 1), 25, 30);

    // Out-of-range indices and codes change nothing.
    line.setPoint(FLOAT_POINT(99, 99), 3);
    line.setPointMirrored(FLOAT_POINT(99, 99), 6);
    expectPoint(pointOf(line, 0), 1, 2);
    expectPoint(pointOf(line, 2), 5, 5);
    FLOAT_BBOX box;
    line.viewBBox(box);
    EXPECT_FLOAT_EQ(box.left, 1);
    EXPECT_FLOAT_EQ(box.right, 25);
    // The points are now (1, 2), (25, 30) and (5, 5). Bottom is the largest y, as y grows
    // downwards.
    EXPECT_FLOAT_EQ(box.bottom, 30);
    EXPECT_NO_FAILURE();
}

TEST_F(BezierControlLineTest, MarksOnlyForHandlesOffTheKnotAndInsideTheBox) {
    // Handle 0 is less than a pixel from the knot: at scale 1 both floor to (20, 20), so a mark
    // there would only cover the knot.
    BEZIER_CNTRL_LINE line(FLOAT_POINT(20.4f, 20.9f), FLOAT_POINT(20, 20), FLOAT_POINT(50, 60));
    POINT_ARRAY* points = POINT_ARRAY::create(8);
    ASSERT_NE(points, nullptr);
    Boolean complete = FALSE;
    line.loadKnots(points, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(points->viewPointCount(), 0) << "knots not shown";

    line.showKnots();
    line.initForLoadKnots(1.0f);
    line.setKnotBox(BBOX(0, 0, 100, 100));
    line.loadKnots(points, &complete);
    ASSERT_EQ(points->viewPointCount(), 1) << "handle 0 floors onto the knot";
    LONG_POINT p;
    points->viewPointAt(0, p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 60);

    // At scale 2 handle 0 leaves the knot's pixel; handle 2 leaves the box.
    line.initForLoadKnots(2.0f);
    line.setKnotBox(BBOX(0, 0, 100, 100));
    line.loadKnots(points, &complete);
    ASSERT_EQ(points->viewPointCount(), 1);
    points->viewPointAt(0, p);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 41);
    delete points;
    EXPECT_NO_FAILURE();
}

// The host keeps what is on screen as text in a multiset. An erase that does not match its earlier
// drawing leaves a stale entry, and a double drawing leaves a duplicate, so each exact comparison
// checks both halves of the redraw.
TEST_F(BezierControlLineTest, InsideALayerSettersEraseAndRedrawLineAndMarks) {
    BEZIER_CNTRL_LINE line(FLOAT_POINT(10, 10), FLOAT_POINT(10, 10), FLOAT_POINT(10, 10));
    host_.addShape(layer(), &line, 1);
    line.showKnots();
    // All three points coincide, so showing the knots adds no marks yet.
    EXPECT_EQ(host_.shown, (std::multiset<std::string>{"line (10,10) (10,10) (10,10)"})) << host_.dump();

    line.setPointMirrored(FLOAT_POINT(14, 10), 4);
    EXPECT_EQ(host_.shown, (std::multiset<std::string>{"line (14,10) (10,10) (6,10)", "marks (14,10) (6,10)"}))
        << host_.dump();
    // Moving the knot by (10, 20) carries both handles along, and the marks are redrawn at the new
    // places with the line.
    line.setPoint(FLOAT_POINT(20, 30), 1);
    EXPECT_EQ(host_.shown, (std::multiset<std::string>{"line (24,30) (20,30) (16,30)", "marks (24,30) (16,30)"}))
        << host_.dump();
    // Removal has to take the marks away together with the line, or the set would not be empty.
    host_.removeShape(layer(), &line, 1);
    EXPECT_TRUE(host_.shown.empty()) << host_.dump();

    // Outside a layer the points still change.
    line.setPoint(FLOAT_POINT(0, 0), 0);
    FLOAT_POINT q;
    line.viewPoint(q, 0);
    EXPECT_FLOAT_EQ(q.x, 0);
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_NO_FAILURE();
}

}  // namespace
