// The vertex shape: boxes, transforms, loops, knots, knot loading, the
// intersection table, element data, the rubber band and the point-path
// iterators, through polylines (its plainest subclass).
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/base/transform_object.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "support/test_host.h"
#include "support/delivered_points.h"
#include "support/vertex_shape_test.h"

namespace {

// The helpers build polylines and read loop sizes back, so tests can compare a whole shape with a
// literal list after each edit. The vertices of a shape's loops lie one after another in a single
// array, split only by the loop counts. Knot edits, reversal and the loaders therefore have to
// keep the array and the counts in step.
class AnalyticShapeTest : public VertexShapeTest {
protected:
    // An empty list is allowed and gives a shape without vertices, which the box, fitting and
    // centroid tests use as their edge case.
    static std::unique_ptr<POLYSTR> polyline(Boolean closed, std::vector<FLOAT_POINT> pts) {
        return std::unique_ptr<POLYSTR>(POLYSTR::create(closed, pts.data(), static_cast<std::int32_t>(pts.size())));
    }
    // Loops of 3 and 4 vertices: a triangle and a square.
    static std::unique_ptr<POLYSTR> twoLoops() {
        auto shape = polyline(TRUE, {{0, 0}, {10, 0}, {0, 10}, {20, 20}, {30, 20}, {30, 30}, {20, 30}});
        const std::int32_t counts[2] = {3, 4};
        // The counts must add up to the number of vertices, here 3 + 4 = 7; other sums are refused
        // with ANALYTIC_BAD_LOOPS.
        shape->setNumPtsOfLoops(counts, 2);
        return shape;
    }
    // Asks for each loop's size singly, so the result also covers one-loop shapes.
    static std::vector<std::int32_t> loopSizes(ANALYTIC_SHAPE& shape) {
        std::vector<std::int32_t> out;
        for (std::int32_t l = 0; l < shape.viewLoopCount(); ++l) out.push_back(shape.viewNumPtsOfLoop(l));
        return out;
    }
};

TEST_F(AnalyticShapeTest, BoxOfTheVertices) {
    struct CASE {
        std::vector<FLOAT_POINT> pts;
        FLOAT_BBOX box;
    };
    // The box takes top, left, right, bottom, so the point (5, 7) gives (7, 5, 5, 7). When only
    // one side has no extent, its far edge is moved out by 0.01: a horizontal line at y = 4 gets
    // bottom 4.01 and a vertical one at x = 3 gets right 3.01. A single point is not widened.
    const CASE cases[] = {
        {{}, FLOAT_BBOX()},
        {{{5, 7}}, FLOAT_BBOX(7, 5, 5, 7)},
        {{{1, 4}, {9, 4}}, FLOAT_BBOX(4, 1, 9, 4.01f)},
        {{{3, 1}, {3, 8}}, FLOAT_BBOX(1, 3, 3.01f, 8)},
        {{{2, 2}, {6, -1}, {-4, 5}}, FLOAT_BBOX(-1, -4, 6, 5)},
    };
    for (const CASE& c : cases) {
        auto shape = polyline(FALSE, c.pts);
        ASSERT_NO_FAILURE();
        FLOAT_BBOX b;
        shape->viewBBox(b);
        EXPECT_EQ(b, c.box) << c.pts.size() << " vertices";
    }
}

TEST_F(AnalyticShapeTest, ScaleChecksItsFactorsAndHonoursTheFrozenFlags) {
    auto shape = polyline(TRUE, {{0, 0}, {10, 0}, {10, 10}});
    // Factors of exactly 1 change neither vertices nor matrix.
    shape->scale(1.0f, 1.0f, FLOAT_POINT(3, 3));
    float identity[3][3];
    setIdentity3x3(identity);
    EXPECT_TRUE(isEqual3x3(shape->viewTransformMatrix(), identity)) << "nothing at all";
    // Zero is refused as well as negative factors, and each axis has its own code. The check comes
    // before any change, so the vertices are still the original ones afterwards.
    shape->scale(0.0f, 2.0f, FLOAT_POINT(0, 0));
    EXPECT_EQ(takeCode(), ANALYTIC_X_SCALE);
    shape->scale(2.0f, -1.0f, FLOAT_POINT(0, 0));
    EXPECT_EQ(takeCode(), ANALYTIC_Y_SCALE);
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{0, 0}, {10, 0}, {10, 10}})) << "nothing changed";

    // The two flags split one transform: frozen vertices let only the matrix take the scale, and a
    // frozen matrix lets only the vertices take it.
    shape->setVerticesFrozen(TRUE);
    shape->scale(2.0f, 2.0f, FLOAT_POINT(0, 0));
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_FLOAT_EQ(shape->viewTransformMatrix()[0][0], 2.0f);
    shape->setVerticesFrozen(FALSE);
    shape->setMatrixFrozen(TRUE);
    shape->scale(0.5f, 3.0f, FLOAT_POINT(10, 0));
    // Scaling is about (10, 0): x = 0 becomes 10 + (0 - 10) * 0.5 = 5, x = 10 stays, and y = 10
    // becomes 30. The earlier factor 2 does not appear, since the vertices were frozen for it.
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{5, 0}, {10, 0}, {10, 30}}));
    EXPECT_FLOAT_EQ(shape->viewTransformMatrix()[0][0], 2.0f) << "the matrix stays";
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, RotationsFlipsShearsAndMoves) {
    auto shape = polyline(FALSE, {{10, 0}, {0, 5}});
    shape->rotate(0.0f, FLOAT_POINT(0, 0));
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{10, 0}, {0, 5}}));
    shape->rotate(static_cast<float>(M_PI / 2), FLOAT_POINT(0, 0));
    // (10, 0) goes to (0, 10) and (0, 5) goes to (-5, 0). With y growing downward that is a
    // clockwise quarter turn. The tolerance is needed because the cosine of a float near pi / 2 is
    // not exactly zero.
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{0, 10}, {-5, 0}}, 1e-5f)) << "clockwise on the screen";

    // flip (4.0) reflects in the line at 2 pi - 4.
    auto flipped = polyline(FALSE, {{10, 0}});
    flipped->flip(4.0f, FLOAT_POINT(0, 0));
    // A mirror line at angle b sends a point at angle 0 to angle 2b. Here b is about 2.283, so
    // (10, 0) lands near (-1.46, -9.89).
    const double b = 2 * M_PI - 4.0;
    EXPECT_TRUE(sameVertices(verticesOf(*flipped),
                             {{static_cast<float>(10 * std::cos(2 * b)), static_cast<float>(10 * std::sin(2 * b))}}, 1e-4f));

    auto sheared = polyline(FALSE, {{0, 0}, {0, 10}});
    sheared->shear(0.5f, 0.0f, FLOAT_POINT(0, 0));
    // The first factor adds half of y to x, so (0, 10) becomes (5, 10), while the point at y = 0
    // stays.
    EXPECT_TRUE(sameVertices(verticesOf(*sheared), {{0, 0}, {5, 10}}));

    // A move clears the leading words and moves the box by the offset.
    FLOAT_POINT tagged[2] = {FLOAT_POINT(1, 1), FLOAT_POINT(9, 1)};
    // Non-zero flags are set so that the zero found after the move is known to come from moveBy.
    tagged[0].flag = 7;
    tagged[1].flag = 9;
    std::unique_ptr<POLYSTR> moved(POLYSTR::create(FALSE, tagged, 2));
    moved->moveBy(FLOAT_POINT(2.5f, -1.0f));
    FLOAT_POINT p;
    moved->viewVertexAt(0, p);
    EXPECT_EQ(p.flag, 0);
    EXPECT_EQ(p.x, 3.5f);
    FLOAT_BBOX box;
    moved->viewBBox(box);
    // The old box had top 1, left 1, right 9 and a bottom widened to 1.01. Adding the offset gives
    // a bottom of 1.01f - 1.0f, which differs in its last digits from the 0.01 that a fresh
    // computation at y = 0 would give.
    EXPECT_EQ(box, FLOAT_BBOX(0, 3.5f, 11.5f, 1.01f - 1.0f)) << "moved, not computed again";
    // Moves the box's left and top edges to the given point, whatever the position of the first
    // vertex.
    moved->moveTo(LONG_POINT(100, 200));
    moved->viewBBox(box);
    EXPECT_EQ(box.left, 100.0f);
    EXPECT_EQ(box.top, 200.0f);
    EXPECT_NO_FAILURE();
}

// A flip's record replays the mirror the shape took: the record at t = 1
// gives the shape's matrix, for angles past pi either way as well.
TEST_F(AnalyticShapeTest, FlipRecordsTheAngleItsMatrixTook) {
    // The list holds angles below pi, above pi and negative, because the shape and its record must
    // agree on how each is turned into a mirror line.
    const float angles[] = {0.5f, 2.0f, 4.0f, -4.0f, 5.5f};
    for (const float angle : angles) {
        auto shape = polyline(FALSE, {{10, 0}, {0, 5}});
        // Transforms are recorded while a graph copy runs.
        ENTITY_TABLE::create(16);
        shape->flip(angle, FLOAT_POINT(0, 0));
        // The table is taken down before the assertions, which can leave the test early and would
        // otherwise leave it standing for the tests that follow. The records stay readable because
        // the shape keeps the list.
        ENTITY_TABLE::destroy();
        TRANSFORM_OBJECT_LIST* records = shape->viewTransformObjectList();
        ASSERT_NE(records, nullptr) << angle;
        TRANSFORM_OBJECT* record = records->viewRecordAt(0);
        ASSERT_NE(record, nullptr) << angle;
        float replay[3][3];
        const float t = 1.0f;
        record->viewMatrix(&t, replay);
        const auto& m = shape->viewTransformMatrix();
        // Only the 2 by 2 part is compared; the flip is about the origin and so adds no
        // translation.
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k) EXPECT_NEAR(replay[i][k], m[i][k], 1e-5) << angle << " at " << i << k;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, KnotDeletionAndInsertionOnOneLoop) {
    auto shape = polyline(TRUE, {{0, 0}, {10, 0}, {12, 0}, {10, 10}});
    shape->_deleteKnot(FLOAT_POINT(5, 5));
    EXPECT_EQ(shape->viewNumVertices(), 4) << "more than 3 units from every vertex";
    // (11, 0) is one unit from both (10, 0) and (12, 0). Index 1 goes, and viewKnotIndex then
    // names the place it was deleted from.
    shape->_deleteKnot(FLOAT_POINT(11, 0));
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{0, 0}, {12, 0}, {10, 10}})) << "a tie deletes the lower index";
    EXPECT_EQ(shape->viewKnotIndex(), 1);

    // A closed triangle: the closing pair appends the knot.
    auto triangle = polyline(TRUE, {{0, 0}, {10, 0}, {5, 8}});
    // The pair runs from the last vertex to the first, which in a closed shape is an edge. Its new
    // knot goes to the end of the array, index 3, and not before vertex 0.
    triangle->_addKnotBetween(LONG_POINT(5, 8), LONG_POINT(0, 0), LONG_POINT(2, 4));
    EXPECT_TRUE(sameVertices(verticesOf(*triangle), {{0, 0}, {10, 0}, {5, 8}, {2, 4}}));
    EXPECT_EQ(triangle->viewKnotIndex(), 3);
    // Between vertices 0 and 1 the knot is inserted at index 1 and the later vertices move up by
    // one.
    triangle->_addKnotBetween(LONG_POINT(0, 0), LONG_POINT(10, 0), LONG_POINT(5, -1));
    EXPECT_TRUE(sameVertices(verticesOf(*triangle), {{0, 0}, {5, -1}, {10, 0}, {5, 8}, {2, 4}}));
    ASSERT_NO_FAILURE();

    // An open polyline: no pair from the last vertex to the first, but the
    // last vertex twice appends; the float form finds (last, first).
    auto open = polyline(FALSE, {{0, 0}, {10, 0}, {10, 10}});
    open->_addKnotBetween(LONG_POINT(10, 10), LONG_POINT(0, 0), LONG_POINT(1, 1));
    // -1 reports that no such edge was found, and the vertices are left as they were.
    EXPECT_EQ(open->viewKnotIndex(), -1);
    EXPECT_EQ(open->viewNumVertices(), 3);
    open->_addKnotBetween(LONG_POINT(10, 10), LONG_POINT(10, 10), LONG_POINT(20, 20));
    EXPECT_TRUE(sameVertices(verticesOf(*open), {{0, 0}, {10, 0}, {10, 10}, {20, 20}}));
    // The same kind of pair that the integer form refused above: the float form accepts last to
    // first on an open shape and appends the knot.
    open->_addKnotBetween(FLOAT_POINT(20, 20), FLOAT_POINT(0, 0), FLOAT_POINT(7, 7));
    EXPECT_TRUE(sameVertices(verticesOf(*open), {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {7, 7}}));
    FLOAT_BBOX box;
    open->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 20, 20));
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, KnotEditingOnTwoLoopsKeepsTheLoopCounts) {
    auto shape = twoLoops();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(loopSizes(*shape), (std::vector<std::int32_t>{3, 4}));
    // Into the second loop through its closing pair.
    shape->_addKnotBetween(FLOAT_POINT(20, 30), FLOAT_POINT(20, 20), FLOAT_POINT(18, 25));
    EXPECT_EQ(loopSizes(*shape), (std::vector<std::int32_t>{3, 5}));
    // The second loop is also the last one, so a knot on its closing edge goes to the end of the
    // array, index 7.
    EXPECT_EQ(shape->viewKnotIndex(), 7);
    // Out of the first loop.
    shape->_deleteKnot(FLOAT_POINT(10, 1));
    EXPECT_EQ(loopSizes(*shape), (std::vector<std::int32_t>{2, 5}));
    EXPECT_EQ(shape->viewKnotLoop(), 0);
    // With one vertex gone from the first loop, the second loop now starts at index 2. The count
    // of loop 0 has to drop together with the array, or the first vertex of the square would be
    // counted to the triangle.
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{0, 0}, {0, 10}, {20, 20}, {30, 20}, {30, 30}, {20, 30}, {18, 25}}));
    // Picking a knot names its loop.
    shape->setKnotsAllowed(TRUE);
    FLOAT_POINT pick(30.5f, 29.0f);
    int index = -1;
    EXPECT_TRUE(shape->isNearPoint(pick, &index));
    // Index 4 is (30, 30), off by 0.5 and 1 from the picked point. Loop 0 covers the indices 0 and
    // 1, so index 4 belongs to loop 1.
    EXPECT_EQ(index, 4);
    EXPECT_EQ(shape->viewKnotLoop(), 1);
    EXPECT_EQ(pick.x, 30.0f) << "snapped";

    // What would break the counts is refused.
    shape->_addKnotBetween(LONG_POINT(0, 0), LONG_POINT(0, 10), LONG_POINT(1, 5));
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_LOOPS) << "the integer form on a multi-loop shape";
    // 3 + 3 is one short of the seven vertices.
    const std::int32_t wrong[2] = {3, 3};
    shape->setNumPtsOfLoops(wrong, 2);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_LOOPS);
    // Changing a single count is held to the same sum: 4 + 5 would be nine vertices.
    shape->setNumPtsOfLoop(0, 4);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_LOOPS);
    // There are two loops, so index 2 is one past the last. This is an index failure and not a
    // count failure.
    shape->setNumPtsOfLoop(2, 1);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_INDEX);
    // Converted to unsigned, -1 plus 8 wraps round to 7, the right total. The counts therefore
    // have to be checked one by one and not only by their sum.
    const unsigned long negative[2] = {static_cast<unsigned long>(-1), 8};
    shape->setNumPtsOfLoops(2, negative);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_LOOPS);
    EXPECT_EQ(loopSizes(*shape), (std::vector<std::int32_t>{2, 5}));

    // Reversal runs every loop backwards.
    auto r = polyline(TRUE, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    const std::int32_t counts[2] = {3, 2};
    r->setNumPtsOfLoops(counts, 2);
    // The whole array is turned round in one go, so the order of the loops turns round with it and
    // the counts 3, 2 become 2, 3.
    r->reverseVertices();
    EXPECT_EQ(loopSizes(*r), (std::vector<std::int32_t>{2, 3}));
    EXPECT_TRUE(sameVertices(verticesOf(*r), {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}}));
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, KnotPicksAtTheRubberBandScale) {
    auto shape = polyline(FALSE, {{10, 10}, {40, 40}});
    // At scale 4 the offset of 0.75 is 3 pixels and hits, while 0.8 below is 3.2 pixels and
    // misses. The distance is taken per axis: along the diagonal 0.75 would already be about 4.2
    // pixels.
    FLOAT_POINT p(10.75f, 10.75f);
    EXPECT_FALSE(shape->isNearPoint(p, static_cast<int*>(nullptr))) << "knots not allowed";
    shape->setKnotsAllowed(TRUE);
    // Sets the scale at which the picks below are judged, though no rubber band is loaded here.
    shape->initForLoadRubberBand(4.0f);
    EXPECT_TRUE(shape->isNearPoint(p, static_cast<int*>(nullptr)));
    FLOAT_POINT q(10.8f, 10.8f);
    EXPECT_FALSE(shape->isNearPoint(q, static_cast<int*>(nullptr)));
    FLOAT_POINT canvas(41.0f, 42.0f);  // canvas pixels at scale 4
    int first = -1, count = -1;
    // This form takes the point in scaled coordinates: vertex 0 lies at (40, 40) and the pick is 1
    // and 2 pixels off. The point is snapped to the scaled vertex, while isNearPoint snaps to the
    // unscaled one.
    EXPECT_TRUE(shape->findKnotsAt(canvas, &first, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(canvas.x, 40.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, KnotsLoadInPortionsAndAgainFromTheStart) {
    auto shape = polyline(FALSE, {{1, 1}, {2, 2}, {2, 2}, {3, 3}, {50, 50}, {4, 4}});
    shape->setKnotsAllowed(TRUE);
    shape->showKnots();
    shape->initForLoadKnots(2.0f);
    shape->setKnotBox(BBOX(0, 0, 20, 20));
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(2));
    DeliveredPoints all;
    Boolean complete = FALSE;
    int calls = 0;
    // The limit on calls keeps a loader that never reports completion from hanging the test.
    while (!complete && calls < 10) {
        shape->loadKnots(points.get(), &complete);
        all.take(*points);
        ++calls;
    }
    ASSERT_NO_FAILURE();
    // Of six vertices, one repeats its predecessor and one is outside the box. The remaining four
    // at two to a call take two calls.
    EXPECT_EQ(calls, 2);
    std::vector<std::pair<std::int32_t, std::int32_t>> got;
    for (const LONG_POINT& p : all.points) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 2}, {4, 4}, {6, 6}, {8, 8}}))
        << "a repeated knot once, one outside the box skipped";
    // A load after completion starts over without another init and sets complete back to false.
    shape->loadKnots(points.get(), &complete);
    EXPECT_FALSE(complete);
    ASSERT_EQ(points->viewPointCount(), 2);
    LONG_POINT first;
    points->viewPointAt(0, first);
    EXPECT_EQ(first.x, 2) << "a new pass from the first vertex";
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, PseudoAnglesAndTheIntersectionTable) {
    const FLOAT_POINT o(0, 0);
    const std::pair<FLOAT_POINT, float> angles[] = {
        {FLOAT_POINT(1, 0), 0.0f},   {FLOAT_POINT(0, 1), 90.0f}, {FLOAT_POINT(-1, 0), 180.0f},
        {FLOAT_POINT(0, -1), 270.0f}, {FLOAT_POINT(1, 1), 45.0f}, {FLOAT_POINT(0, 0), 0.0f},
    };
    // The results are compared exactly, so the axis and diagonal directions must come out as whole
    // degrees. A point equal to the origin has no direction and answers 0.
    for (const auto& [to, want] : angles) EXPECT_EQ(ANALYTIC_SHAPE::pseudoAngle(o, to), want) << to.x << "," << to.y;

    auto square = polyline(TRUE, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    square->initForIntersection(LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(square->viewIntersectionOrientation(), 1);
    const std::int32_t* t = square->viewIntersectionTable();
    ASSERT_EQ(square->viewIntersectionTableSize(), 6);
    // The table holds pairs of vertex index and angle in thousandths of a degree. The four
    // vertices fill the pairs 1 to 4, and one more pair at each end repeats the last vertex with
    // angle 0 and with 360000. That makes n + 2 pairs, here 6, or 12 integers.
    EXPECT_EQ(std::vector<std::int32_t>(t, t + 12),
              (std::vector<std::int32_t>{3, 0, 0, 0, 1, 90000, 2, 180000, 3, 270000, 3, 360000}));

    auto reversed = polyline(TRUE, {{0, -1}, {-1, 0}, {0, 1}, {1, 0}});
    reversed->initForIntersection(LONG_POINT(0, 0));
    // Orientation 0 means that the angles fall along the outline. The end pairs change places
    // accordingly: 360000 comes first and 0 last.
    EXPECT_EQ(reversed->viewIntersectionOrientation(), 0);
    t = reversed->viewIntersectionTable();
    EXPECT_EQ(std::vector<std::int32_t>(t, t + 12),
              (std::vector<std::int32_t>{3, 360000, 0, 270000, 1, 180000, 2, 90000, 3, 0, 3, 0}));
    // The table goes when the vertices change.
    reversed->moveBy(FLOAT_POINT(1, 1));
    // The angles were measured to the old vertex positions, so a move must drop the table. A new
    // initForIntersection is needed before the next use.
    EXPECT_EQ(reversed->viewIntersectionTable(), nullptr);
}

TEST_F(AnalyticShapeTest, IntersectionTableOfAStarFollowsTheTrueAngles) {
    REGULAR_POLYGON star(7, TRUE, -1.0f);
    ASSERT_NO_FAILURE();
    // An anchor off the centre makes the angles uneven, so the order cannot come out right merely
    // from the star's symmetry.
    const LONG_POINT anchor(3, -2);
    star.initForIntersection(anchor);
    ASSERT_NO_FAILURE();
    const std::int32_t n = star.viewNumVertices();
    ASSERT_EQ(n, 14);
    // The order of the true angles, 0 along +x, growing toward +y.
    std::vector<std::int32_t> want(static_cast<std::size_t>(n));
    std::iota(want.begin(), want.end(), 0);
    auto angle = [&](std::int32_t i) {
        FLOAT_POINT v;
        star.viewVertexAt(i, v);
        double a = std::atan2(static_cast<double>(v.y) - anchor.y, static_cast<double>(v.x) - anchor.x);
        // atan2 answers from -pi to pi. Negative angles are raised by a full turn so that the sort
        // starts at +x like the table.
        return a < 0 ? a + 2 * M_PI : a;
    };
    const bool ascending = star.viewIntersectionOrientation() == 1;
    std::stable_sort(want.begin(), want.end(),
                     [&](std::int32_t a, std::int32_t b) { return ascending ? angle(a) < angle(b) : angle(a) > angle(b); });
    const std::int32_t* t = star.viewIntersectionTable();
    std::vector<std::int32_t> got;
    // Pairs 1 to n are the vertices; pairs 0 and n + 1 only close the range and are checked
    // separately below.
    for (std::int32_t i = 1; i <= n; ++i) got.push_back(t[2 * i]);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(ascending) << "the star runs clockwise on the screen";
    EXPECT_EQ(t[0], want.back());
    EXPECT_EQ(t[2 * (n + 1)], want.back());
    EXPECT_EQ(t[2 * (n + 1) + 1], 360000);
}

TEST_F(AnalyticShapeTest, ElementData) {
    auto triangle = polyline(TRUE, {{1, 2}, {3, 4}, {5, 6}});
    std::int16_t num_kinds = 0;
    std::int16_t* kinds = nullptr;
    std::int32_t* loops = nullptr;
    float* coords = nullptr;
    int loop_pos = 0, coord_pos = 0;
    // Null buffers with capacity 0 ask the shape to allocate them. They then belong to the caller,
    // which is why they go into array unique_ptrs below.
    triangle->createElmtsData(num_kinds, &kinds, 0, loop_pos, &loops, 0, coord_pos, &coords, 0);
    ASSERT_NO_FAILURE();
    std::unique_ptr<std::int16_t[]> k(kinds);
    std::unique_ptr<std::int32_t[]> l(loops);
    std::unique_ptr<float[]> c(coords);
    EXPECT_EQ(num_kinds, 1);
    EXPECT_EQ(kinds[0], GEOM_KIND_POLYSTR);
    EXPECT_EQ(loop_pos, 1);
    EXPECT_EQ(loops[0], 3);
    EXPECT_EQ(coord_pos, 6);
    EXPECT_EQ(std::vector<float>(coords, coords + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // Buffers of the caller: appended at the positions, checked against their
    // capacity.
    auto two = twoLoops();
    std::int16_t kind_buf[4] = {};
    std::int32_t loop_buf[3] = {};
    float coord_buf[16] = {};
    std::int16_t* kb = kind_buf;
    std::int32_t* lb = loop_buf;
    float* cb = coord_buf;
    num_kinds = 1;
    loop_pos = 1;
    coord_pos = 2;
    // The positions say where to append. Two loops from position 1 fill the three counts, and
    // seven vertices from position 2 give 2 + 14 = 16 coordinates, so both buffers are filled to
    // the last place.
    two->createElmtsData(num_kinds, &kb, 4, loop_pos, &lb, 3, coord_pos, &cb, 16);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(num_kinds, 2);
    EXPECT_EQ(loop_pos, 3);
    EXPECT_EQ(coord_pos, 16);
    EXPECT_EQ(loop_buf[1], 3);
    EXPECT_EQ(loop_buf[2], 4);
    // The shape's coordinates start at 2, so 2 + 6 is the x of vertex 3, the square's first
    // corner.
    EXPECT_EQ(coord_buf[2 + 6], 20.0f);
    // The loop and coordinate buffers are full, so this call has to fail before it writes or
    // advances anything.
    two->createElmtsData(num_kinds, &kb, 4, loop_pos, &lb, 3, coord_pos, &cb, 16);
    EXPECT_EQ(takeCode(), ANALYTIC_SMALL_BUFFER);
    EXPECT_EQ(num_kinds, 2) << "positions unchanged";

    POLYCUR curve(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    const FLOAT_POINT pts[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(1, 0), FLOAT_POINT(1, 1), FLOAT_POINT(0, 1)};
    curve.setVertices(pts, 4, TRUE);
    int shapes = 0, nl = 0, np = 0, nc = 0;
    curve.viewElmtCounts(shapes, nl, np, nc);
    // One shape, one loop, four vertices, and a last count of 12, which is three for each vertex
    // of the closed curve.
    EXPECT_EQ(std::vector<int>({shapes, nl, np, nc}), std::vector<int>({1, 1, 4, 12}));
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, RubberBandOfThreeLoopsResumesAcrossSmallArrays) {
    auto shape = polyline(TRUE, {{0, 0}, {4, 0}, {4, 4}, {10, 10}, {12, 10}, {12, 12}, {10, 12}, {20, 0}, {21, 1}, {20, 2}});
    const std::int32_t counts[3] = {3, 4, 3};
    shape->setNumPtsOfLoops(counts, 3);
    shape->dropCachedLoops(TRUE);  // drawn through the three-argument loader
    ASSERT_FALSE(shape->isRbandByLoops());
    auto deliver = [&](std::int32_t capacity, int* calls) {
        DeliveredPoints all;
        std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(capacity));
        // Each delivery starts over, so the same shape can be drawn through a small array and then
        // through a large one.
        shape->initForLoadRubberBand(2.0f);
        shape->setRubberBandBox(BBOX(0, 0, 100, 100));
        Boolean interconnected = TRUE, complete = FALSE;
        *calls = 0;
        while (!complete && *calls < 20) {
            unsigned long loops = 0;
            unsigned long* per_loop = nullptr;
            shape->loadRubberBand(points.get(), &interconnected, &complete, loops, &per_loop);
            // A failed load may never set complete, so the loop ends here and the check for no
            // failure after it reports the cause.
            if (statusFailed()) break;
            // This loader treats the whole outline as one connected run, so the single count must
            // equal the number of points in the batch even though the shape has three loops.
            EXPECT_EQ(loops, 1u);
            EXPECT_EQ(per_loop[0], static_cast<unsigned long>(points->viewPointCount()));
            EXPECT_TRUE(interconnected);
            all.take(*points);
            ++*calls;
        }
        shape->endLoadRubberBand(TRUE);
        return all;
    };
    int calls_small = 0, calls_full = 0;
    const DeliveredPoints small = deliver(4, &calls_small);
    const DeliveredPoints full = deliver(64, &calls_full);
    ASSERT_NO_FAILURE();
    // Eleven points at four to a call make 4 + 4 + 3, so no place is spent on repeating a point
    // between calls.
    EXPECT_EQ(calls_small, 3);
    EXPECT_EQ(calls_full, 1);
    // The ten vertices and vertex 0 again, closing the outline.
    ASSERT_EQ(small.size(), 11u);
    ASSERT_EQ(full.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(small.points[i].x, full.points[i].x);
        EXPECT_EQ(small.points[i].y, full.points[i].y);
    }
    EXPECT_EQ(full.points[3].x, 20) << "scaled by 2";
    EXPECT_EQ(full.points[10].x, full.points[0].x);
    EXPECT_EQ(full.points[10].y, full.points[0].y);

    // An open polyline whose scaled box is outside the band box: one loop of
    // nothing, complete.
    auto away = polyline(FALSE, {{500, 500}, {600, 600}});
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(8));
    away->initForLoadRubberBand(1.0f);
    away->setRubberBandBox(BBOX(0, 0, 100, 100));
    Boolean interconnected = TRUE, complete = FALSE;
    // The preset 9 shows that the loader writes the count itself even when it delivers no point.
    unsigned long loops = 9;
    unsigned long* per_loop = nullptr;
    away->loadRubberBand(points.get(), &interconnected, &complete, loops, &per_loop);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(complete);
    EXPECT_EQ(loops, 1u);
    EXPECT_EQ(per_loop[0], 0u);
    EXPECT_EQ(points->viewPointCount(), 0);
}

TEST_F(AnalyticShapeTest, PointPathIteratorsOfThreeLoops) {
    auto shape = polyline(TRUE, {{0, 0}, {4, 0}, {4, 4}, {10, 10}, {12, 10}, {12, 12}, {10, 12}, {20, 0}, {21, 1}, {20, 2}});
    const std::int32_t counts[3] = {3, 4, 3};
    shape->setNumPtsOfLoops(counts, 3);
    shape->setPointPathBox(BBOX(-100, -100, 100, 100));
    auto walk = [&](std::int32_t capacity) {
        DeliveredPoints all;
        std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(capacity));
        // Each walk gets a new iterator, which must begin at the start of the path although the
        // shape has been walked before.
        std::unique_ptr<POINT_PATH_ITERATOR> it(shape->createPointPathIterator(FALSE));
        int calls = 0;
        while (!it->isDone() && calls < 20) {
            EXPECT_EQ(it->next(points.get()), STATUS_OK);
            all.take(*points);
            ++calls;
        }
        return all;
    };
    const DeliveredPoints small = walk(3);
    const DeliveredPoints full = walk(100);
    ASSERT_NO_FAILURE();
    ASSERT_GT(full.size(), 10u) << "every edge stepped";
    // The path is the same whatever the array's size: a portion that ends in the middle of an edge
    // must be continued there without losing or repeating a point.
    ASSERT_EQ(small.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(small.points[i].x, full.points[i].x);
        EXPECT_EQ(small.points[i].y, full.points[i].y);
    }

    // An iterator destroyed before its first portion ends nothing.
    shape->initForLoadPointPath();
    { std::unique_ptr<POINT_PATH_ITERATOR> unused(shape->createPointPathIterator(FALSE)); }
    // Ending the loader on destruction would mark it as finished although nothing was read, and
    // would disturb another user of the same shape.
    EXPECT_FALSE(shape->isLoaderFinished(GEOM_COMP::POINT_PATH_LOADER));

    // The restarting iterator delivers the path from its start every time.
    RESTARTING_PATH_ITERATOR again(shape.get());
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(4));
    again.next(points.get());
    // Copied out at once, because the second call fills the same array.
    const DeliveredPoints first = deliveredOf(*points);
    again.next(points.get());
    const DeliveredPoints second = deliveredOf(*points);
    EXPECT_EQ(first.size(), 4u);
    // Equal fourth points show that the second call did not carry on from where the first one
    // stopped.
    EXPECT_EQ(second.points[3].x, first.points[3].x);
    EXPECT_EQ(again.viewAuxValue(), 0);
    again.reset();
    EXPECT_NO_FAILURE();
}

TEST_F(AnalyticShapeTest, FittingIntoAQuadrilateral) {
    // Stands in for the user interface and records the message boxes, so it has to exist before
    // the call that shows one.
    TEST_HOST ui(1, false);
    auto shape = polyline(TRUE, {{0, 0}, {9, 0}, {9, 9}, {0, 9}});
    // Both pairs of sides different: not one of the two fitted kinds.
    shape->bilinear(LONG_POINT(0, 0), LONG_POINT(20, 5), LONG_POINT(3, 30), LONG_POINT(25, 31));
    // The user has already been told by the message box, so the code is the silent one and the
    // shape is left unchanged.
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(ui.message_boxes, std::vector<std::int32_t>{STR_INVALID_TRANSFORM});
    EXPECT_TRUE(sameVertices(verticesOf(*shape), {{0, 0}, {9, 0}, {9, 9}, {0, 9}}));

    // The top and bottom sides slanted (equal widths, different heights).
    shape->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 4), LONG_POINT(0, 9), LONG_POINT(9, 19));
    ASSERT_NO_FAILURE();
    FLOAT_BBOX box;
    shape->viewBBox(box);
    EXPECT_EQ(box.left, 0.0f);
    EXPECT_GT(box.bottom, 9.0f);

    // A shape with no size cannot be fitted.
    auto empty = polyline(TRUE, {});
    empty->bilinear(LONG_POINT(0, 0), LONG_POINT(9, 4), LONG_POINT(0, 9), LONG_POINT(9, 19));
    // The fit needs the shape's own width and height to map from, and an empty shape has neither.
    EXPECT_EQ(takeCode(), ANALYTIC_NO_SIZE);
}

TEST_F(AnalyticShapeTest, SamenessAndCentroid) {
    auto a = polyline(TRUE, {{0, 0}, {10, 0}, {0, 10}});
    // None of the third vertices match between the two triangles, yet their boxes are equal.
    // Sameness goes by box, kind and vertex count and not by the points.
    auto b = polyline(TRUE, {{0, 10}, {10, 10}, {5, 0}});
    auto c = polyline(TRUE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Boolean same = FALSE;
    a->isSame(b.get(), &same);
    EXPECT_TRUE(same) << "equal boxes, kind and count";
    a->isSame(c.get(), &same);
    EXPECT_FALSE(same);
    FLOAT_POINT centroid;
    a->viewCentroid(centroid);
    // The mean of the three x values 0, 10 and 0.
    EXPECT_NEAR(centroid.x, 10.0f / 3, 1e-5);
    auto none = polyline(TRUE, {});
    none->viewCentroid(centroid);
    // centroid still held the triangle's result, so zero shows that the call writes its answer for
    // a shape without vertices, where there is no count to divide by.
    EXPECT_EQ(centroid.x, 0.0f);
    EXPECT_EQ(centroid.y, 0.0f);
    EXPECT_EQ(none->viewVertexCount(), 0);
}

TEST_F(AnalyticShapeTest, CopiesCarryVerticesLoopsAndFlags) {
    auto source = twoLoops();
    source->setConstrained(TRUE);
    source->setStrokeMode(TRUE);
    // The target differs in form, vertex count and flags, so what is found in it afterwards must
    // have come from the copy.
    auto target = polyline(FALSE, {{1, 1}});
    source->copyTo(target.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(verticesOf(*target), verticesOf(*source));
    EXPECT_EQ(loopSizes(*target), (std::vector<std::int32_t>{3, 4}));
    EXPECT_TRUE(target->isClosed());
    EXPECT_TRUE(target->isConstrained());
    EXPECT_TRUE(target->isStrokeMode());
    EXPECT_NE(target->viewVertices(), source->viewVertices()) << "its own array";

    // One-loop shapes hand out a one-element count array.
    auto single = polyline(TRUE, {{0, 0}, {1, 0}, {1, 1}});
    unsigned long loops = 0;
    PERSD_ARRAY* counts = nullptr;
    single->viewNumPtsOfLoops(loops, &counts);
    EXPECT_EQ(loops, 1u);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->viewElementCount(), 1);
    int stored = 0;
    single->viewNumLoops(stored);
    EXPECT_EQ(stored, 1);

    // Copying vertices from a shorter shape is refused.
    single->copyVerticesFrom(source.get());
    // The target's own vertex count decides how much is copied: the first three of the source's
    // seven. The reverse call below would need seven from a shape that has three.
    EXPECT_TRUE(sameVertices(verticesOf(*single), {{0, 0}, {10, 0}, {0, 10}}));
    source->copyVerticesFrom(single.get());
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_INDEX);

    // Construction starts from nothing.
    single->initForConstruction();
    EXPECT_EQ(single->viewNumVertices(), 0);
    FLOAT_BBOX box;
    single->viewBBox(box);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_FALSE(single->isRbandByLoops());
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

// Every batch of a closed multi-loop shape's rubber band through its loops:
// the points, the per-loop counts and the loop count of each call.
struct LoopBatches {
    // Entry b of both lists describes the same call: the points in the array and how they divide
    // among the loops.
    std::vector<std::vector<LONG_POINT>> points;
    std::vector<std::vector<unsigned long>> per_loop;
};

}  // namespace

TEST_F(AnalyticShapeTest, RubberBandThroughTheLoopsOfAClosedShapeResumesAtTheLoopThatFilledTheArray) {
    auto shape = polyline(TRUE, {{0, 0}, {4, 0}, {4, 4}, {10, 10}, {12, 10}, {12, 12}, {10, 12}, {20, 0}, {21, 1}, {20, 2}});
    const std::int32_t counts[3] = {3, 4, 3};
    shape->setNumPtsOfLoops(counts, 3);
    // This is the state of a closed multi-loop shape before its cached loops are dropped; the
    // earlier rubber-band test had to drop them to get the single-outline loader.
    ASSERT_TRUE(shape->isRbandByLoops());
    auto deliver = [&](std::int32_t capacity) {
        LoopBatches out;
        std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(capacity));
        shape->initForLoadRubberBand(2.0f);
        shape->setRubberBandBox(BBOX(0, 0, 100, 100));
        Boolean interconnected = FALSE, complete = FALSE;
        for (int calls = 0; !complete && calls < 20; ++calls) {
            unsigned long loops = 0;
            unsigned long* per_loop = nullptr;
            shape->loadRubberBand(points.get(), &interconnected, &complete, loops, &per_loop);
            if (statusFailed()) break;
            EXPECT_TRUE(interconnected);
            out.points.push_back(deliveredOf(*points).points);
            // The counts are copied out before the next call asks for its own.
            out.per_loop.emplace_back(per_loop, per_loop + loops);
        }
        shape->endLoadRubberBand(TRUE);
        return out;
    };
    const LoopBatches full = deliver(64);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(full.points.size(), 1u);
    // Each loop closed on its first vertex, scaled by 2.
    const std::vector<std::pair<int, int>> want = {{0, 0},   {8, 0},   {8, 8},   {0, 0},   {20, 20}, {24, 20},
                                                   {24, 24}, {20, 24}, {20, 20}, {40, 0},  {42, 2},  {40, 4},
                                                   {40, 0}};
    std::vector<std::pair<int, int>> got;
    for (const LONG_POINT& p : full.points[0]) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, want);
    // Each loop delivers its first vertex again to close itself, so 3, 4 and 3 vertices become 4,
    // 5 and 4 points, thirteen in all.
    EXPECT_EQ(full.per_loop[0], std::vector<unsigned long>({4, 5, 4}));

    // Five points to a call: the first call stops in the second loop, the
    // next resumes there (from its last point) and so on; joined up the
    // batches give the single delivery.
    const LoopBatches small = deliver(5);
    ASSERT_NO_FAILURE();
    // Thirteen points at five to a call need three calls at the least, and the repeated points may
    // add more.
    ASSERT_GE(small.points.size(), 3u);
    std::vector<std::pair<int, int>> joined;
    for (std::size_t b = 0; b < small.points.size(); ++b) {
        unsigned long total = 0;
        for (unsigned long n : small.per_loop[b]) total += n;
        // The counts of a batch must cover its points exactly, also when a loop was cut short by
        // the end of the array.
        EXPECT_EQ(total, small.points[b].size()) << "batch " << b;
        for (std::size_t i = 0; i < small.points[b].size(); ++i) {
            const std::pair<int, int> p(small.points[b][i].x, small.points[b][i].y);
            // Only the first point of a later batch may be dropped, and only if it equals the last
            // one joined. Repeats elsewhere are real, such as a loop's closing point, and must
            // stay.
            if (b > 0 && i == 0 && !joined.empty() && joined.back() == p) continue;  // the resumed point
            joined.push_back(p);
        }
    }
    EXPECT_EQ(joined, want);
    // The first loop takes four of the five places, which leaves room for only the first point of
    // the second loop.
    EXPECT_EQ(small.per_loop[0], std::vector<unsigned long>({4, 1})) << "the second loop filled the array";
}
