// The line family, the polyline and poly-curve that the shape base is built
// with, and the loop-set calculator's constructions.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/curves/line.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "support/test_shape.h"
#include "support/delivered_points.h"
#include "support/vertex_shape_test.h"
#include "support/curve_parts.h"

namespace {

// Checks lines, vertex shapes and loop sets against hand-computed results, including the status
// codes that refused calls leave behind. Failures travel through a shared status, so a test that
// provokes one reads and clears it before going on, and most tests end by checking that none is
// left. The deliveries of rubber bands and point paths follow one protocol: initialise, load into
// an array until the shape reports completion, then initialise again. Knot edits work on a picked
// knot and its neighbours, and the loop-set tests carry outlines from shapes into loop lists and
// back.
class PolylineTest : public ShapeTest {};

// Both abstract ids must fail two separate lookups, the concrete-class question and the search for
// a load constructor. They are asked before the registration below, the storable ids after it.
TEST_F(PolylineTest, AbstractShapeClassesAreNeverStored) {
    for (Otype id : {GEOM_COMP::CLASS_ID, ANALYTIC_SHAPE::CLASS_ID}) {
        EXPECT_FALSE(PERS_CLASS_FACTORY::isConcreteClass(id)) << id;
        EXPECT_EQ(PERS_CLASS_FACTORY::viewLoadConstructor(id), nullptr) << id;
    }
    // The arrays, the transform records, the polyline and the plain
    // poly-curve (both can be made and stored on their own) are loaded by
    // the factory once the geometry has registered them (the session does it
    // at start-up).
    registerGeometryClasses();
    for (Otype id : {21, 22, 270, 271, 272, 273, 274, 275, 305, 306})
        EXPECT_NE(PERS_CLASS_FACTORY::viewLoadConstructor(id), nullptr) << id;
}

// One sloped line supplies the ordinary numbers; the vertical and flat ones are the cases where a
// division by the run or by the slope would break down.
TEST_F(PolylineTest, LineFamily) {
    STRLINE line;
    EXPECT_EQ(line.viewLineKind(), LINE_KIND_STRLINE);
    line.setEnds(LONG_POINT(0, 0), LONG_POINT(10, 5));
    EXPECT_FLOAT_EQ(line.viewSlope(), 0.5f);
    float x = -1;
    Boolean in_range = FALSE;
    // The slope is 5/10 = 0.5, so the height 2.5 is met at x = 2.5 / 0.5 = 5. The height 6 tried
    // next lies above the line's range of 0 to 5, and then x must keep its earlier value.
    line.calXIntersect(2.5f, &x, &in_range);
    EXPECT_TRUE(in_range);
    EXPECT_FLOAT_EQ(x, 5.0f);
    x = -1;
    line.calXIntersect(6.0f, &x, &in_range);
    EXPECT_FALSE(in_range);
    EXPECT_EQ(x, -1.0f) << "not written";
    std::int32_t y = -1;
    line.calYIntersect(3, &y);
    EXPECT_EQ(y, 2) << "trunc(1.5 + 0.5)";
    EXPECT_EQ(line.viewDeltaY(), 5.0f);
    EXPECT_EQ(line.viewLeft(), 0.0f);

    STRLINE vertical;
    vertical.setEnds(LONG_POINT(4, 0), LONG_POINT(4, 9));
    // A vertical line has no single y for an x, so the call reports a status instead of an answer.
    // The status is read without being consumed, which is why clearError follows before the flat
    // line is tried.
    vertical.calYIntersect(4, &y);
    EXPECT_EQ(statusCode(), STRLINE_VERTICAL);
    EXPECT_STREQ(statusMessage(), "Vertical Line.");
    clearError();
    STRLINE flat;
    flat.setEnds(LONG_POINT(0, 3), LONG_POINT(8, 3));
    EXPECT_EQ(flat.viewSlope(), 0.0f);
    // Every x of the line has y = 3, so the height is in range but the crossing is not unique; the
    // answer is the x of the first end, 0.
    flat.calXIntersect(3.0f, &x, &in_range);
    EXPECT_TRUE(in_range);
    EXPECT_EQ(x, 0.0f) << "a horizontal line answers its first end";

    // The base answers as an abstract member of the family.
    LINE base;
    EXPECT_EQ(base.viewLineKind(), LINE_KIND_LINE);
    EXPECT_EQ(base.assign(flat), &base);
    base.viewTop();
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    LINE_CROSSING crossings[3];
    // Starting at 5 shows that the refused call still writes a count of zero, so a caller that
    // loops over the crossings does nothing.
    std::int32_t count = 5;
    base.viewXCrossings(2.0f, crossings, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
}

TEST_F(PolylineTest, PolylineLoopsAndPostScript) {
    const FLOAT_POINT pts[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(10.5f, 0), FLOAT_POINT(10.5f, 5)};
    // The same three points are used closed here and open further down, so that the differences in
    // loops come from the closed flag alone.
    std::unique_ptr<POLYSTR> closed(POLYSTR::create(TRUE, pts, 3));
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->viewKind(), GEOM_KIND_POLYSTR);
    EXPECT_EQ(closed->viewVertexCount(), 3);
    EXPECT_FALSE(closed->isOpen());
    FLOAT_BBOX box;
    closed->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 10.5f, 5));

    LOOP_LIST loops;
    closed->appendLoopsTo(&loops);
    ASSERT_EQ(loops.viewNumLoops(), 1);
    EXPECT_EQ(loops.viewLoopAt(0)->viewNumOfElmts(), 3);
    EXPECT_EQ(loops.viewLoopAt(0)->viewKind(), LOOP_KIND_POLYGON);
    std::unique_ptr<POLYSTR> open(POLYSTR::create(FALSE, pts, 3));
    // The list accumulates: the open shape's loop lands at index 1 behind the closed one. Left
    // open, three vertices give two edges rather than three, so the total over both loops is 3 + 2
    // = 5.
    open->appendLoopsTo(&loops);
    EXPECT_EQ(loops.viewLoopAt(1)->viewNumOfElmts(), 2);
    EXPECT_EQ(loops.viewTotalVertexCount(), 5);

    std::string text, line;
    int more = 0;
    // The path text comes one line at a time, and more tells whether line holds a valid one. The
    // text is therefore appended before the next line is fetched. The closing edge appears as
    // closepath, not as a lineto back to the first vertex.
    closed->viewFirstPathLine(line, &more);
    while (more) {
        text += line;
        closed->viewNextPathLine(line, &more);
    }
    EXPECT_EQ(text,
              "0.000000 0.000000 moveto\n10.500000 0.000000 lineto\n10.500000 5.000000 lineto\nclosepath\n");

    EXPECT_NO_FAILURE();
}

// Covers the constrained counterpart of both vertex shapes. The copy comes back through a pointer
// argument and belongs to the caller.
TEST_F(PolylineTest, ConstrainedCopies) {
    const FLOAT_POINT pts[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(4, 0), FLOAT_POINT(4, 4), FLOAT_POINT(0, 4)};
    std::unique_ptr<POLYSTR> shape(POLYSTR::create(TRUE, pts, 4));
    GEOM_COMP* copy = nullptr;
    shape->getConstrainedCopy(&copy, TRUE);
    ASSERT_NO_FAILURE();
    // Ownership is taken before the type is checked, so a failed cast still releases the copy.
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* constrained = dynamic_cast<CONSTRAINED_STR*>(copy);
    ASSERT_NE(constrained, nullptr);
    EXPECT_EQ(constrained->viewClassId(), CONSTRAINED_STR::CLASS_ID);
    EXPECT_TRUE(constrained->isKnotsAllowed());
    EXPECT_EQ(constrained->viewNumVertices(), 4);
    // Different addresses mean that editing the constrained shape's template leaves the vertices
    // of the source alone.
    EXPECT_NE(constrained->viewTemplate(), shape->viewVertices()) << "a copy";

    POLYCUR curve(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    EXPECT_EQ(curve.viewKind(), GEOM_KIND_POLYCUR);
    curve.setVertices(pts, 4, FALSE);
    EXPECT_TRUE(curve.isOpen());
    // Flag 40 is past what one 32-bit word can hold and far beyond the four vertices, so the flag
    // storage is bound by neither. Asking for 39 as well checks that the neighbouring flag stays
    // unset.
    curve._setStrlineFlag(40);
    EXPECT_TRUE(curve._viewStrlineFlag(40));
    EXPECT_FALSE(curve._viewStrlineFlag(39));
    curve._clearStrlineFlags();
    EXPECT_FALSE(curve._viewStrlineFlag(40));
    // Reusing copy loses nothing, because the first constrained shape is already held by owned.
    curve.getConstrainedCopy(&copy, FALSE);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned_curve(copy);
    EXPECT_EQ(copy->viewClassId(), CONSTRAINED_CUR::CLASS_ID);
    EXPECT_EQ(copy->viewKind(), GEOM_KIND_POLYCUR);
}

// Goes from a box to a shape, from two shapes through a loop list to one shape, and finally
// through a set that has no loops.
TEST_F(PolylineTest, LoopSetsBecomeShapes) {
    SHAPE_SET_CAL box(BBOX(0, 0, 10, 5));
    GEOM_COMP* shape = nullptr;
    box.makeIntoAShape(&shape);
    ASSERT_NO_FAILURE();
    ASSERT_NE(shape, nullptr);
    std::unique_ptr<GEOM_COMP> owned(shape);
    BBOX b;
    shape->viewBBox(b);
    EXPECT_EQ(b, BBOX(0, 0, 10, 5));
    EXPECT_EQ(shape->viewVertexCount(), 4);

    // Two loops through a shape and back.
    LOOP_LIST* list = new LOOP_LIST;
    // The pointer from data() is valid only until the end of the statement, because the vector is
    // a temporary.
    std::unique_ptr<POLYSTR> a(POLYSTR::create(TRUE, std::vector<FLOAT_POINT>{{0, 0}, {1, 0}, {1, 1}}.data(), 3));
    std::unique_ptr<POLYSTR> c(POLYSTR::create(TRUE, std::vector<FLOAT_POINT>{{5, 5}, {6, 5}, {6, 6}, {5, 6}}.data(), 4));
    a->appendLoopsTo(list);
    c->appendLoopsTo(list);
    SHAPE_SET_CAL two(&list);
    EXPECT_EQ(list, nullptr) << "taken over";
    // Both loops end up in a single polyline that keeps them apart by vertex counts: 3 for the
    // first and 4 for the second.
    two.makeIntoAShape(&shape);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned_two(shape);
    auto* poly = dynamic_cast<POLYSTR*>(shape);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->viewLoopCount(), 2);
    EXPECT_EQ(poly->viewNumPtsOfLoop(1), 4);

    LOOP_LIST* empty = new LOOP_LIST;
    SHAPE_SET_CAL none(&empty);
    // An empty list is reported as soon as the set is built, with a silent status. It is consumed
    // here so that the later calls start without a failure; the set itself stays usable.
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    // shape still points to the two-loop polyline held by owned_two, so a null afterwards shows
    // that the output is overwritten even when there is nothing to build.
    none.makeIntoAShape(&shape);
    EXPECT_EQ(shape, nullptr);
    // A set without loops is apart from any other: the union is a copy.
    std::unique_ptr<SHAPE_SET_CAL> sum(box + none);
    ASSERT_NO_FAILURE();
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->viewLoops()->viewNumLoops(), 1);
}

// ---------------------------------------------------------------------------
// The polyline's own operations


TEST_F(PolylineTest, RectilinearShapesAndDirectionKeys) {
    // An open shape is judged with the chord from its last vertex back to its first. The U closes
    // from (10, 0) to (0, 0) and passes, while the L closes from (20, 10) to (0, 0) and fails. In
    // the tolerance case an edge rises 1 over 1000, which is about 0.057 degrees.
    const struct {
        const char* name;
        Boolean closed;
        std::vector<FLOAT_POINT> pts;
        Boolean rectilinear;
    } cases[] = {
        {"closed square", TRUE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, TRUE},
        {"open U, its closing chord horizontal", FALSE, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, TRUE},
        {"open L, its closing chord slanted", FALSE, {{0, 0}, {10, 0}, {10, 10}, {20, 10}}, FALSE},
        {"right triangle: too few vertices", TRUE, {{0, 0}, {10, 0}, {0, 10}}, FALSE},
        {"a slanted edge", TRUE, {{0, 0}, {10, 0}, {10, 10}, {1, 10}, {0, 5}}, FALSE},
        {"off by less than a tenth of a degree", TRUE, {{0, 0}, {1000, 1}, {1000, 500}, {0, 500}}, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(polystr(c.closed, c.pts)->isRectilinear(), c.rectilinear);
    }
    // The key sorts directions around the circle but is not an angle between the diagonals: (3, 1)
    // gives 22500, which is 90000 * 1 / (3 + 1), although its true angle is about 18.4 degrees.
    // The zero vector shares key 0 with (1, 0).
    const struct {
        float dx, dy;
        std::int32_t key;
    } keys[] = {{0, 0, 0},        {1, 0, 0},        {1, 1, 45000},     {0, 1, 90000},     {-1, 1, 135000},
                {-1, 0, 180000},  {-1, -1, 225000}, {0, -1, 270000},   {1, -1, 315000},   {3, 1, 22500}};
    for (const auto& k : keys) EXPECT_EQ(polystrDirectionKey(k.dx, k.dy), k.key) << k.dx << "," << k.dy;
    EXPECT_NO_FAILURE();
}

TEST_F(PolylineTest, RayLeavesARectangleThroughTheSideItsSlopePointsAt) {
    auto box = polystr(TRUE, {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    // The centre given here is also the start of each ray below. The rectangle check that follows
    // makes sure the side-by-slope rule is what gets tested, not the search among polygon edges.
    box->initForIntersection(LONG_POINT(50, 25));
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(box->isRectangleShape());
    // The aspect is 50/100 = 0.5, and a ray steeper than that leaves through the top or bottom.
    // Towards (60, 35) the slope is 1, so half the height, 25, moves x by 25 to 75. Towards (70,
    // 20) the slope is -0.25, so half the width, 50, moves y by 12.5, cut to 12, giving 13.
    const struct {
        LONG_POINT end;
        Boolean hit;
        float x, y;
    } rays[] = {
        {LONG_POINT(60, 35), TRUE, 75, 50},   // steeper than the aspect, down: the bottom side
        {LONG_POINT(40, 20), TRUE, 0, 0},     // as steep as the aspect, left: the left side
        {LONG_POINT(70, 20), TRUE, 100, 13},  // flat, right: the right side (25 - 12.5 truncated)
        {LONG_POINT(45, 5), TRUE, 44, 0},     // steep, up: the top side (50 - 6.25 truncated)
        {LONG_POINT(60, 25), FALSE, 50, -1},  // horizontal: only the half width, in x
        {LONG_POINT(50, 40), FALSE, 25, -1},  // vertical: the half height, in x as well
    };
    for (const auto& r : rays) {
        // Both outputs start with values the call has to replace: hit is the opposite of the
        // expected answer, and a y of -1 that survives in the two misses shows that only x was
        // written.
        FLOAT_POINT out(-1, -1);
        Boolean hit = !r.hit;
        box->viewIntersection(LONG_POINT(50, 25), r.end, out, hit);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(hit, r.hit) << r.end.x << "," << r.end.y;
        EXPECT_EQ(out.x, r.x) << r.end.x << "," << r.end.y;
        EXPECT_EQ(out.y, r.y) << r.end.x << "," << r.end.y;
    }
}

TEST_F(PolylineTest, RayLeavesAPolygonOnTheEdgeOfItsDirection) {
    // A hexagon around (200, 200), counter-clockwise and clockwise: the ray
    // from the centre leaves through the edge between the two vertices its
    // direction lies between.
    std::vector<FLOAT_POINT> hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon.emplace_back(200.0f + 100.0f * std::cos(i * 3.14159265f / 3), 200.0f + 100.0f * std::sin(i * 3.14159265f / 3));
    // The vertex order decides whether the directions of the vertices rise or fall around the
    // centre, and the edge search has to cope with both.
    for (bool reversed : {false, true}) {
        std::vector<FLOAT_POINT> pts = hexagon;
        if (reversed) std::reverse(pts.begin(), pts.end());
        auto shape = polystr(TRUE, pts);
        shape->initForIntersection(LONG_POINT(200, 200));
        ASSERT_NO_FAILURE();
        ASSERT_FALSE(shape->isRectangleShape());
        // The steps 5, 25, 45 and so on stay at least 5 degrees away from the vertices at
        // multiples of 60, so there is no doubt about which edge is met.
        for (int degrees = 5; degrees < 360; degrees += 20) {
            const double a = degrees * 3.14159265358979 / 180;
            const LONG_POINT end(200 + static_cast<int>(std::lround(50 * std::cos(a))),
                                 200 + static_cast<int>(std::lround(50 * std::sin(a))));
            FLOAT_POINT out;
            Boolean hit = FALSE;
            shape->viewIntersection(LONG_POINT(200, 200), end, out, hit);
            ASSERT_NO_FAILURE();
            ASSERT_TRUE(hit) << degrees;
            // On the hexagon (its edge ends are taken as integers) and along the ray.
            const double r = std::hypot(out.x - 200.0, out.y - 200.0);
            // The distance from the centre to the hexagon runs from about 86.6 at the middle of an
            // edge to 100 at a vertex. The limits are a little wider because the edge ends lose
            // their fractions.
            EXPECT_GT(r, 84.0) << degrees;
            EXPECT_LT(r, 101.0) << degrees;
            // The direction is taken from the rounded end point, not from degrees, since that is
            // the ray the shape was given. Rounding at a length of 50 can turn it by about half a
            // degree.
            const double ray = std::atan2(end.y - 200.0, end.x - 200.0);
            const double got = std::atan2(out.y - 200.0, out.x - 200.0);
            // remainder folds the difference into half a turn either way, so directions just above
            // and just below 180 degrees count as close and not as a full turn apart.
            EXPECT_NEAR(std::remainder(got - ray, 2 * 3.14159265358979), 0.0, 0.03) << degrees;
        }
    }
    // Without an angle table there is no edge to meet.
    auto plain = polystr(TRUE, hexagon);
    FLOAT_POINT out;
    Boolean hit = TRUE;
    plain->viewIntersection(LONG_POINT(200, 200), LONG_POINT(250, 210), out, hit);
    EXPECT_EQ(takeCode(), POLYSTR_NO_INTERSECTING_LINE);
    EXPECT_FALSE(hit);
}

TEST_F(PolylineTest, RubberBandClosesTheOutlineAndResumes) {
    // Coordinates are scaled first and cut to integers afterwards: 10.7 * 2 = 21.4 becomes 21,
    // where cutting first would give 20. With two vertices a closed shape does not return to
    // vertex 0, as the line would merely be drawn twice.
    const struct {
        const char* name;
        Boolean closed;
        std::vector<FLOAT_POINT> pts;
        std::vector<std::pair<int, int>> want;  // at scale 2
    } cases[] = {
        {"closed triangle: vertex 0 again", TRUE, {{0, 0}, {10.7f, 0}, {0, 10}}, {{0, 0}, {21, 0}, {0, 20}, {0, 0}}},
        {"closed two-vertex shape", TRUE, {{1, 1}, {5, 5}}, {{2, 2}, {10, 10}}},
        {"open triangle", FALSE, {{0, 0}, {10, 0}, {0, 10}}, {{0, 0}, {20, 0}, {0, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = polystr(c.closed, c.pts);
        // The small arrays force the delivery to stop and resume, even just before the closing
        // point, while 16 holds any of the outlines at once. The joined points must be the same
        // for all capacities.
        for (std::int32_t capacity : {1, 2, 16}) {
            std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(capacity));
            shape->initForLoadRubberBand(2.0f);
            DeliveredPoints all;
            Boolean interconnected = FALSE, complete = FALSE;
            int calls = 0;
            // The limit of ten calls ends the loop if completion is never reported; the longest
            // outline has four points.
            while (!complete && calls++ < 10) {
                shape->loadRubberBand(points.get(), &interconnected, &complete);
                ASSERT_NO_FAILURE();
                all.take(*points);
            }
            EXPECT_TRUE(interconnected);
            std::vector<std::pair<int, int>> got;
            for (const LONG_POINT& p : all.points) got.emplace_back(p.x, p.y);
            EXPECT_EQ(got, c.want) << capacity;
            // A further call before the next initialisation is refused.
            shape->loadRubberBand(points.get(), &interconnected, &complete);
            EXPECT_EQ(takeCode(), POLYSTR_RUBBER_BAND_NOT_READY);
        }
    }
    // The flag words travel; a disabled rubber band delivers nothing.
    auto shape = polystr(FALSE, {{0, 0}, {4, 0}, {4, 4}});
    FLOAT_POINT flagged(4, 0);
    flagged.flag = 7;
    // viewVertices gives access to the shape's own array, so this changes the outline that the
    // next delivery reads.
    shape->viewVertices()->setPointAt(1, flagged);
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(8));
    Boolean interconnected = FALSE, complete = FALSE;
    shape->initForLoadRubberBand(1.0f);
    shape->loadRubberBand(points.get(), &interconnected, &complete);
    EXPECT_EQ(deliveredOf(*points).flags, (std::vector<std::int16_t>{0, 7, 0}));
    shape->rband_enabled = FALSE;
    shape->initForLoadRubberBand(1.0f);
    // The array still holds three points from the delivery before, so a count of zero means that
    // the disabled call empties it as well as reporting completion.
    shape->loadRubberBand(points.get(), &interconnected, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(points->viewPointCount(), 0);
    EXPECT_NO_FAILURE();
}

// The point path of a shape delivered into arrays of the capacity.
DeliveredPoints pointPathOf(POLYSTR& shape, std::int32_t capacity, int* calls = nullptr) {
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(capacity));
    shape.initForLoadPointPath();
    DeliveredPoints all;
    Boolean complete = FALSE;
    int n = 0;
    while (!complete && n++ < 1000) {
        shape.loadPointPath(points.get(), &complete);
        if (statusFailed()) break;
        all.take(*points);
    }
    if (calls) *calls = n;
    return all;
}

TEST_F(PolylineTest, PointPathStepsEverySegmentAndResumes) {
    auto open = polystr(FALSE, {{0, 0}, {10, 0}, {10, 10}});
    // A spacing of 5 cuts each edge of length 10 into two steps that end on the far vertex. Two
    // edges give four points, and the open path adds its start to make five.
    open->setFrequency(5.0f);
    open->setPointPathBox(BBOX(-50, -50, 50, 50));
    std::vector<std::pair<int, int>> got;
    for (const LONG_POINT& p : pointPathOf(*open, 64).points) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}))
        << "an open path begins with vertex 0";
    open->setStrokeMode(TRUE);
    EXPECT_EQ(pointPathOf(*open, 64).points.size(), 4u) << "not with the stroke-mode byte set";

    auto closed = polystr(TRUE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    closed->setFrequency(5.0f);
    closed->setPointPathBox(BBOX(-50, -50, 50, 50));
    int calls = 0;
    // Four edges of two steps give eight points. The first is (5, 0), since vertex 0 is delivered
    // last, as the end of the closing edge.
    const DeliveredPoints whole = pointPathOf(*closed, 64, &calls);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(whole.size(), 8u);
    EXPECT_EQ(whole.points.back().x, 0);
    EXPECT_EQ(whole.points.back().y, 0) << "back at vertex 0";
    EXPECT_EQ(whole.points.front().x, 5) << "no separate first point";
    // Eight points in arrays of three need three loads, 3 + 3 + 2. Places where the loads break
    // off must not repeat, drop or alter a point or its flag.
    const DeliveredPoints pieces = pointPathOf(*closed, 3, &calls);
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces.points[i].x, whole.points[i].x) << i;
        EXPECT_EQ(pieces.points[i].y, whole.points[i].y) << i;
        EXPECT_EQ(pieces.flags[i], whole.flags[i]) << i;
    }
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(4));
    Boolean complete = FALSE;
    // The completed delivery above used up its initialisation, so a further load is refused until
    // initForLoadPointPath is called again.
    closed->loadPointPath(points.get(), &complete);
    EXPECT_EQ(takeCode(), POLYSTR_POINT_PATH_NOT_READY);

    // Two loops: each loop's path runs around that loop only.
    auto two = polystr(TRUE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {50, 0}, {60, 0}, {60, 10}, {50, 10}});
    const std::int32_t counts[2] = {4, 4};
    // The counts split the eight vertices into two squares in order and must add up to the number
    // of vertices.
    two->setNumPtsOfLoops(counts, 2);
    two->setFrequency(5.0f);
    two->setPointPathBox(BBOX(-50, -50, 100, 100));
    const DeliveredPoints both = pointPathOf(*two, 64);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(both.size(), 16u);
    for (const LONG_POINT& p : both.points) {
        // Moves the second square onto the first so that one test serves both. A path that crossed
        // from (0, 10) to (50, 0) would leave points between the squares, which fit neither
        // outline.
        const int x = p.x < 30 ? p.x : p.x - 50;
        EXPECT_TRUE(x == 0 || x == 10 || p.y == 0 || p.y == 10) << p.x << "," << p.y << " is off both squares";
    }
    // An empty point-path box: nothing.
    two->setPointPathBox(BBOX());
    EXPECT_EQ(pointPathOf(*two, 8).size(), 0u);
    EXPECT_NO_FAILURE();
}

TEST_F(PolylineTest, OutlineHitTest) {
    auto flat = polystr(FALSE, {{0, 0}, {10, 0}});
    FLOAT_POINT a, b, nearest;
    // The point lies exactly on the edge, so the miss comes from the knot setting alone; each
    // shape below enables knots before it is searched.
    EXPECT_FALSE(flat->findOutlineSegment(FLOAT_POINT(5, 0), a, b, nearest)) << "knots not allowed";
    flat->setKnotsAllowed(TRUE);
    flat->initForLoadRubberBand(1.0f);
    // A horizontal edge: its box widened by 1 above and below (the bottom
    // and the right end excluded).
    const struct {
        // The limits are half open: y = -1 is a hit and y = 1 is not, and x = 10 already misses
        // although it is the end vertex. The ends are not widened, so x = -0.5 misses too.
        float x, y;
        Boolean hit;
    } flat_points[] = {{5, 0, TRUE},     {5, 0.9f, TRUE},     {5, -1.0f, TRUE}, {5, 1.0f, FALSE},
                       {5, 1.5f, FALSE}, {-0.5f, 0, FALSE},  {10, 0, FALSE}};
    for (const auto& p : flat_points)
        EXPECT_EQ(flat->findOutlineSegment(FLOAT_POINT(p.x, p.y), a, b, nearest), p.hit) << p.x << "," << p.y;
    ASSERT_TRUE(flat->findOutlineSegment(FLOAT_POINT(4, 0.5f), a, b, nearest));
    EXPECT_EQ(nearest.x, 4.0f);
    EXPECT_EQ(nearest.y, 0.0f);
    // The stored box is the edge's own, with no height; the widening applies to the test and is
    // not kept.
    EXPECT_EQ(flat->viewStartBox(), BBOX(0, 0, 10, 0));

    auto slanted = polystr(FALSE, {{0, 0}, {10, 10}});
    slanted->setKnotsAllowed(TRUE);
    EXPECT_TRUE(slanted->findOutlineSegment(FLOAT_POINT(5, 5.5f), a, b, nearest));
    // The point lies exactly on the extension of the edge, so the distance to the line alone would
    // accept it; the box rejects it.
    EXPECT_FALSE(slanted->findOutlineSegment(FLOAT_POINT(10.4f, 10.4f), a, b, nearest)) << "past the edge's box";

    // A closed square: the closing edge is found with its own knot number.
    auto square = polystr(TRUE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    square->setKnotsAllowed(TRUE);
    ASSERT_TRUE(square->findOutlineSegment(FLOAT_POINT(0.5f, 5), a, b, nearest));
    // The edge from vertex 3 to vertex 0 takes the number of its starting vertex. The ends come
    // back in the direction of the outline, from y = 10 to y = 0.
    EXPECT_EQ(square->viewKnotIndex(), 3);
    EXPECT_EQ(a.y, 10.0f);
    EXPECT_EQ(b.y, 0.0f);

    // One vertex: a box of 3 around it decides.
    auto dot = polystr(FALSE, {{20, 20}});
    dot->setKnotsAllowed(TRUE);
    // The point is off by 2 and 1, within 3 in both directions, although one vertex has no edge to
    // measure against.
    EXPECT_TRUE(dot->findOutlineSegment(FLOAT_POINT(22, 19), a, b, nearest));
    EXPECT_FALSE(dot->findOutlineSegment(FLOAT_POINT(200, 19), a, b, nearest));
    EXPECT_NO_FAILURE();
}

TEST_F(PolylineTest, KnotDragDamageWidensByThreeCanvasPixels) {
    // The margin is three pixels divided by the scale: 3 / 0.5 = 6 and 3 / 1 = 3, while 3 / 4 =
    // 0.75 becomes 1, so a magnified view still gets a margin.
    for (const auto& [scale, grow] : {std::pair<float, int>{0.5f, 6}, {4.0f, 1}, {1.0f, 3}}) {
        auto shape = polystr(TRUE, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
        shape->setKnotsAllowed(TRUE);
        shape->initForLoadRubberBand(scale);
        FLOAT_POINT knot(30, 30);
        // This call picks the knot that moveKnotTo then moves; the move itself names only the
        // target.
        ASSERT_TRUE(shape->isNearPoint(knot, static_cast<int*>(nullptr)));
        BBOX before;
        shape->moveKnotTo(FLOAT_POINT(40, 35), before);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(before, BBOX(10, 10, 30, 30)) << "the box before the move";
        ASSERT_NE(shape->viewEditArray(), nullptr);
        // The dragged vertex and its two neighbours make up the edit array, which is the part of
        // the outline that changes.
        EXPECT_EQ(shape->viewEditArray()->viewCount(), 3);
        BBOX damage;
        shape->compKnotMoveDamage(FLOAT_POINT(40, 35), damage);
        // With the knot at (40, 35) the changed part reaches from (10, 10) to (40, 35), and the
        // margin is added on all four sides.
        EXPECT_EQ(damage, BBOX(10 - grow, 10 - grow, 40 + grow, 35 + grow)) << scale;
        FLOAT_POINT moved;
        shape->viewVertexAt(2, moved);
        EXPECT_EQ(moved.x, 40.0f);
        EXPECT_EQ(moved.y, 35.0f);
    }
    // Not dragging: the damage is left alone.
    auto idle = polystr(TRUE, {{0, 0}, {4, 0}, {4, 4}});
    BBOX untouched(1, 2, 3, 4);
    idle->compKnotMoveDamage(FLOAT_POINT(0, 0), untouched);
    EXPECT_EQ(untouched, BBOX(1, 2, 3, 4));
    EXPECT_NO_FAILURE();
}

TEST_F(PolylineTest, KnotDeleteAndInsertRedrawOnlyTheNeighbourhood) {
    XOR_GEOMETRY_HOST host;
    // The geometry state keeps a pointer to this local host, so the inherited host_ is put back at
    // the end of the test.
    geometryState().host = &host;
    int token = 0;
    // The address of token stands in as a non-null layer to be compared and passed along; there is
    // no layer object behind it, so it must not be dereferenced.
    auto* layer = reinterpret_cast<RBAND_REND_LAYER*>(&token);
    // Two loops: the local edit must not disturb their counts.
    auto shape = polystr(TRUE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {50, 50}, {60, 50}, {60, 60}});
    const std::int32_t counts[2] = {4, 3};
    shape->setNumPtsOfLoops(counts, 2);
    shape->setRbandRendLayer(layer);
    // The counters are cleared after the set-up, so that the redraws counted below come from the
    // edits.
    host.shown.clear();
    host.redraws = 0;
    // The knot is picked first; its neighbours make the local part.
    shape->setKnotsAllowed(TRUE);
    FLOAT_POINT knot(10, 10);
    ASSERT_TRUE(shape->isNearPoint(knot, static_cast<int*>(nullptr)));
    BBOX damage;
    // The knot and its neighbours (10, 0) and (0, 10) give the damage box. The first loop drops
    // from 4 vertices to 3 and the second keeps its count, which leaves 6 in all.
    shape->deleteKnot(knot, damage, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(host.redraws, 2) << "the local part before and after";
    EXPECT_EQ(damage, BBOX(0, 0, 10, 10)) << "the three vertices around the knot";
    EXPECT_EQ(shape->viewNumVertices(), 6);
    EXPECT_EQ(shape->viewLoopCount(), 2);
    EXPECT_EQ(shape->viewNumPtsOfLoop(0), 3);
    EXPECT_TRUE(shape->isClosed());
    ASSERT_NE(shape->viewEditArray(), nullptr);
    EXPECT_EQ(shape->viewEditArray()->viewCount(), 2) << "the local part after the deletion";

    // The two end points select the edge, here in the second loop, which now begins at index 3.
    // The new vertex goes in at index 4, and that loop grows from 3 to 4.
    shape->addKnotBetween(FLOAT_POINT(50, 50), FLOAT_POINT(60, 50), FLOAT_POINT(55, 45), damage);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(host.redraws, 4);
    EXPECT_EQ(shape->viewNumVertices(), 7);
    EXPECT_EQ(shape->viewNumPtsOfLoop(1), 4);
    FLOAT_POINT before, added;
    shape->viewVertexAt(3, before);
    EXPECT_EQ(before.x, 50.0f);
    shape->viewVertexAt(4, added);
    EXPECT_EQ(added.x, 55.0f);
    EXPECT_EQ(added.y, 45.0f);

    // Without a layer only the change is made and the damage stays.
    shape->setRbandRendLayer(nullptr);
    BBOX kept(1, 1, 2, 2);
    // With no layer there is nothing to redraw, so the redraw count stays at 4 while the vertex
    // count still falls from 7 to 6.
    shape->deleteKnot(FLOAT_POINT(55, 45), kept, FALSE);
    EXPECT_EQ(kept, BBOX(1, 1, 2, 2));
    EXPECT_EQ(shape->viewNumVertices(), 6);
    EXPECT_EQ(host.redraws, 4);
    geometryState().host = &host_;
    EXPECT_NO_FAILURE();
}

// Unlike appendLoopsTo, which gave an open triangle two edges, this conversion closes the loops it
// takes and passes over those too small to enclose an area.
TEST_F(PolylineTest, LoopListOfTheVertexLoops) {
    auto two = polystr(FALSE, {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}});
    const std::int32_t counts[2] = {3, 2};
    two->setNumPtsOfLoops(counts, 2);
    LOOP_LIST list;
    two->_viewLoopListPtr(&list);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list.viewNumLoops(), 1) << "a loop of two vertices encloses nothing";
    EXPECT_EQ(list.viewLoopAt(0)->viewNumOfElmts(), 3) << "closed, although the shape is open";
    auto line = polystr(TRUE, {{0, 0}, {10, 0}});
    line->_viewLoopListPtr(&list);
    // The list still holds the triangle from before, so an unchanged count of 1 means that the
    // two-vertex shape added nothing and that earlier loops are kept.
    EXPECT_EQ(list.viewNumLoops(), 1);
    EXPECT_NO_FAILURE();
}

}  // namespace
