// Poly-curve moves and maps carrying the handles of the Bezier form,
// reversal with handles and vertex bits, and the knot tool's hit test.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "support/test_host.h"
#include "support/test_shape.h"
#include "support/curve_parts.h"

namespace {

class PolycurTransformsTest : public ShapeTest {};

using PTS = std::vector<FLOAT_POINT>;

std::unique_ptr<POLYCUR> splineCurve(const PTS& pts, Boolean closed) {
    auto curve =
        std::make_unique<POLYCUR>(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    curve->setVertices(pts.data(), static_cast<std::int32_t>(pts.size()), closed);
    return curve;
}

std::unique_ptr<POLYCUR> bezierFormCurve(const PTS& knots, const PTS& in, const PTS& out, Boolean closed) {
    auto curve = splineCurve(knots, closed);
    curve->setBezierArrays(arrayOf(knots), arrayOf(in), arrayOf(out));
    curve->setBezierForm(TRUE);
    return curve;
}

PTS pointsOf(const FLOAT_POINT_ARRAY* a) {
    PTS out;
    for (std::int32_t i = 0; a && i < a->viewCount(); ++i) {
        FLOAT_POINT p;
        a->viewPointAt(i, p);
        out.push_back(FLOAT_POINT(p.x, p.y));
    }
    return out;
}

bool curveSamePoints(const PTS& a, const PTS& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

PTS shifted(PTS pts, float dx, float dy) {
    for (FLOAT_POINT& p : pts) p = FLOAT_POINT(p.x + dx, p.y + dy);
    return pts;
}

const PTS KNOTS = {FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(40, 30), FLOAT_POINT(0, 30)};
const PTS IN = {FLOAT_POINT(-5, 5), FLOAT_POINT(30, -6), FLOAT_POINT(46, 20), FLOAT_POINT(10, 34)};
const PTS OUT = {FLOAT_POINT(5, -5), FLOAT_POINT(47, 8), FLOAT_POINT(34, 36), FLOAT_POINT(-4, 22)};

TEST_F(PolycurTransformsTest, MovesAndMapsCarryTheHandles) {
    auto curve = bezierFormCurve(KNOTS, IN, OUT, TRUE);
    FLOAT_BBOX before;
    curve->viewBBox(before);
    curve->moveBy(FLOAT_POINT(5, -3));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(curveSamePoints(pointsOf(curve->viewVertices()), shifted(KNOTS, 5, -3)));
    EXPECT_TRUE(curveSamePoints(pointsOf(curve->viewInCntrlPts()), shifted(IN, 5, -3)));
    EXPECT_TRUE(curveSamePoints(pointsOf(curve->viewOutCntrlPts()), shifted(OUT, 5, -3)));
    FLOAT_BBOX after;
    curve->viewBBox(after);
    EXPECT_EQ(after.left, before.left + 5);
    EXPECT_EQ(after.top, before.top - 3);
    EXPECT_EQ(after.right, before.right + 5);
    EXPECT_EQ(after.bottom, before.bottom - 3);

    // An affine map written as a projective one (m6 = m7 = 0, m8 = 1) moves
    // the handles as it moves the knots: a scale by 2 about the origin.
    auto scaled = bezierFormCurve(KNOTS, IN, OUT, TRUE);
    scaled->scale(2.0f, 2.0f, FLOAT_POINT(0, 0));
    ASSERT_NO_FAILURE();
    auto twice = [](PTS pts) {
        for (FLOAT_POINT& p : pts) p = FLOAT_POINT(2 * p.x, 2 * p.y);
        return pts;
    };
    EXPECT_TRUE(curveSamePoints(pointsOf(scaled->viewVertices()), twice(KNOTS)));
    EXPECT_TRUE(curveSamePoints(pointsOf(scaled->viewInCntrlPts()), twice(IN)));
    EXPECT_TRUE(curveSamePoints(pointsOf(scaled->viewOutCntrlPts()), twice(OUT)));

    // A map sending a handle to infinity is refused and moves nothing.
    auto far = bezierFormCurve(KNOTS, IN, OUT, TRUE);
    const float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0, 1}};  // w = 0 at x = -5, IN[0]
    far->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
    EXPECT_EQ(takeCode(), POLYCUR_POINT_AT_INFINITY);
    EXPECT_TRUE(curveSamePoints(pointsOf(far->viewVertices()), KNOTS));
    EXPECT_TRUE(curveSamePoints(pointsOf(far->viewInCntrlPts()), IN));
}

TEST_F(PolycurTransformsTest, FourPointBilinearNeedsOneSlantedSide) {
    TEST_HOST ui(1, false);
    auto curve = bezierFormCurve(KNOTS, IN, OUT, TRUE);
    FLOAT_BBOX box;
    curve->viewBBox(box);
    // An axis-parallel rectangle is a scale, not a bilinear map.
    curve->bilinear(LONG_POINT(0, 0), LONG_POINT(100, 0), LONG_POINT(0, 50), LONG_POINT(100, 50));
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(ui.message_boxes, std::vector<std::int32_t>{STR_INVALID_TRANSFORM});
    EXPECT_TRUE(curveSamePoints(pointsOf(curve->viewVertices()), KNOTS));
    EXPECT_TRUE(curveSamePoints(pointsOf(curve->viewOutCntrlPts()), OUT));

    // Vertical sides, the bottom edge rising to the right: the box's left
    // side lands on TL-BL, its right side on TR-BR.
    const LONG_POINT tl(0, 0), tr(100, 0), bl(0, 60), br(100, 40);
    curve->bilinear(tl, tr, bl, br);
    ASSERT_NO_FAILURE();
    const PTS knots = pointsOf(curve->viewVertices()), in = pointsOf(curve->viewInCntrlPts());
    // Knot 0 lay on the box's top edge at x = 0.
    EXPECT_NEAR(knots[0].x, 100.0f * (0 - box.left) / (box.right - box.left), 1e-3);
    // The handle left of the box's left side maps by the same formula: x
    // linear in x alone.
    EXPECT_NEAR(in[0].x, 100.0f * (-5 - box.left) / (box.right - box.left), 1e-3);
    // The box's bottom-left and bottom-right corners land on BL and BR.
    float c[6];
    (void)c;
    auto probe = bezierFormCurve({FLOAT_POINT(box.left, box.bottom), FLOAT_POINT(box.right, box.bottom),
                              FLOAT_POINT(box.left, box.top)},
                             {FLOAT_POINT(box.left, box.bottom), FLOAT_POINT(box.right, box.bottom),
                              FLOAT_POINT(box.left, box.top)},
                             {FLOAT_POINT(box.left, box.bottom), FLOAT_POINT(box.right, box.bottom),
                              FLOAT_POINT(box.left, box.top)},
                             TRUE);
    // The probe's own box is the curve's box only in x and y extremes.
    FLOAT_BBOX probe_box;
    probe->viewBBox(probe_box);
    if (probe_box.left == box.left && probe_box.right == box.right && probe_box.top == box.top &&
        probe_box.bottom == box.bottom) {
        probe->bilinear(tl, tr, bl, br);
        ASSERT_NO_FAILURE();
        const PTS p = pointsOf(probe->viewVertices());
        EXPECT_NEAR(p[0].x, 0.0f, 1e-3);
        EXPECT_NEAR(p[0].y, 60.0f, 1e-3);
        EXPECT_NEAR(p[1].x, 100.0f, 1e-3);
        EXPECT_NEAR(p[1].y, 40.0f, 1e-3);
    }
}

TEST_F(PolycurTransformsTest, ReversalSwapsHandlesAndKeepsEachBitWithItsSegment) {
    // Three knots: the middle knot exchanges its own handles.
    auto three = bezierFormCurve({KNOTS[0], KNOTS[1], KNOTS[2]}, {IN[0], IN[1], IN[2]}, {OUT[0], OUT[1], OUT[2]}, FALSE);
    three->reverseVertices();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(curveSamePoints(pointsOf(three->viewVertices()), {KNOTS[2], KNOTS[1], KNOTS[0]}));
    EXPECT_TRUE(curveSamePoints(pointsOf(three->viewInCntrlPts()), {OUT[2], OUT[1], OUT[0]}));
    EXPECT_TRUE(curveSamePoints(pointsOf(three->viewOutCntrlPts()), {IN[2], IN[1], IN[0]}));

    // Four knots reversed twice give back every array and every bit.
    auto four = bezierFormCurve(KNOTS, IN, OUT, TRUE);
    four->reverseVertices();
    four->reverseVertices();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(curveSamePoints(pointsOf(four->viewVertices()), KNOTS));
    EXPECT_TRUE(curveSamePoints(pointsOf(four->viewInCntrlPts()), IN));
    EXPECT_TRUE(curveSamePoints(pointsOf(four->viewOutCntrlPts()), OUT));

    // Spline form, two loops: the straight segment 1 -> 2 of the first loop
    // (local 1 of 3) becomes the segment from local 3 - 2 - 1 = 0 of the
    // loop that now comes second; the invisible segment 4 -> 5 of the second
    // loop (local 1 of 4) starts at local 1 of the first loop after reversal.
    auto two = splineCurve({FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(5, 8), FLOAT_POINT(20, 0),
                            FLOAT_POINT(30, 0), FLOAT_POINT(30, 10), FLOAT_POINT(20, 10)},
                           TRUE);
    const std::int32_t counts[2] = {3, 4};
    two->setNumPtsOfLoops(counts, 2);
    two->_setStrlineFlag(1);
    two->_setInvisibleFlag(4);
    two->reverseVertices();
    ASSERT_NO_FAILURE();
    // New order: loop of 4 first (old 6, 5, 4, 3), then loop of 3 (old 2, 1, 0).
    for (std::int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(two->_viewStrlineFlag(i), i == 4 ? TRUE : FALSE) << i;
        EXPECT_EQ(two->_viewInvisibleFlag(i), i == 1 ? TRUE : FALSE) << i;
    }
    // Same segment ends: new vertex 4 is old 2, new 5 old 1 (the straight
    // segment runs old 1 -> 2, now 4 -> 5 reversed in direction).
    FLOAT_POINT a, b;
    two->viewVertexAt(4, a);
    two->viewVertexAt(5, b);
    EXPECT_TRUE(a.x == 5 && a.y == 8 && b.x == 10 && b.y == 0);
    two->reverseVertices();
    for (std::int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(two->_viewStrlineFlag(i), i == 1 ? TRUE : FALSE) << i;
        EXPECT_EQ(two->_viewInvisibleFlag(i), i == 4 ? TRUE : FALSE) << i;
    }
}

TEST_F(PolycurTransformsTest, CopyVerticesFromChecksEveryArray) {
    auto target = bezierFormCurve(KNOTS, IN, OUT, TRUE);
    auto source = bezierFormCurve(shifted(KNOTS, 1, 1), shifted(IN, 1, 1), shifted(OUT, 1, 1), TRUE);
    target->copyVerticesFrom(source.get());
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(curveSamePoints(pointsOf(target->viewVertices()), shifted(KNOTS, 1, 1)));
    EXPECT_TRUE(curveSamePoints(pointsOf(target->viewInCntrlPts()), shifted(IN, 1, 1)));

    auto shorter = bezierFormCurve({KNOTS[0], KNOTS[1], KNOTS[2]}, {IN[0], IN[1], IN[2]}, {OUT[0], OUT[1], OUT[2]}, TRUE);
    auto fresh = bezierFormCurve(KNOTS, IN, OUT, TRUE);
    fresh->copyVerticesFrom(shorter.get());
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_INDEX);
    EXPECT_TRUE(curveSamePoints(pointsOf(fresh->viewInCntrlPts()), IN)) << "nothing copied";
}

TEST_F(PolycurTransformsTest, HitTest) {
    // One knot: the half-open square of 3.5 around it.
    auto dot = bezierFormCurve({FLOAT_POINT(20, 20)}, {FLOAT_POINT(20, 20)}, {FLOAT_POINT(20, 20)}, FALSE);
    dot->setKnotsAllowed(TRUE);
    FLOAT_POINT s, e, near;
    EXPECT_TRUE(dot->findOutlineSegment(FLOAT_POINT(17, 20), s, e, near)) << "3 left";
    EXPECT_FALSE(dot->findOutlineSegment(FLOAT_POINT(23.5f, 20), s, e, near)) << "3.5 right";
    EXPECT_TRUE(dot->findOutlineSegment(FLOAT_POINT(16.5f, 20), s, e, near)) << "3.5 left (closed side)";

    // A horizontal straight Bezier segment (handles on the knots): 0.5 below
    // the line passes the widened box.
    auto flat = bezierFormCurve({FLOAT_POINT(0, 10), FLOAT_POINT(40, 10), FLOAT_POINT(40, 40)},
                            {FLOAT_POINT(0, 10), FLOAT_POINT(40, 10), FLOAT_POINT(40, 40)},
                            {FLOAT_POINT(0, 10), FLOAT_POINT(40, 10), FLOAT_POINT(40, 40)}, FALSE);
    flat->setKnotsAllowed(TRUE);
    ASSERT_TRUE(flat->findOutlineSegment(FLOAT_POINT(20, 10.5f), s, e, near));
    EXPECT_TRUE(s.x == 0 && s.y == 10 && e.x == 40 && e.y == 10);
    EXPECT_EQ(flat->viewKnotIndex(), 0);
    EXPECT_TRUE(flat->isKnotFound());

    // The tolerance is 2 / knot scale: 0.5 at scale 4, 4 at scale 0.5.
    flat->initForLoadKnots(4.0f);
    EXPECT_TRUE(flat->findOutlineSegment(FLOAT_POINT(20, 10.4f), s, e, near));
    EXPECT_FALSE(flat->findOutlineSegment(FLOAT_POINT(20, 10.6f), s, e, near));
    flat->initForLoadKnots(0.5f);
    EXPECT_TRUE(flat->findOutlineSegment(FLOAT_POINT(39.4f, 25), s, e, near));
    EXPECT_EQ(flat->viewKnotIndex(), 1);

    // Knots not allowed: no hit.
    flat->setKnotsAllowed(FALSE);
    EXPECT_FALSE(flat->findOutlineSegment(FLOAT_POINT(20, 10), s, e, near));

    // Spline form: a straight segment far from the point no longer beats a
    // nearer curved one found before it.
    auto spline = splineCurve({FLOAT_POINT(0, 0), FLOAT_POINT(30, 0), FLOAT_POINT(30, 1.5f), FLOAT_POINT(0, 1.5f)},
                              TRUE);
    spline->setKnotsAllowed(TRUE);
    spline->initForLoadKnots(1.0f);
    spline->_setStrlineFlag(2);  // 30,1.5 -> 0,1.5
    ASSERT_TRUE(spline->findOutlineSegment(FLOAT_POINT(15, 1.4f), s, e, near));
    EXPECT_EQ(spline->viewKnotIndex(), 2) << "the straight top edge is the nearer";
    ASSERT_TRUE(spline->findOutlineSegment(FLOAT_POINT(15, -0.1f), s, e, near));
    EXPECT_EQ(spline->viewKnotIndex(), 0) << "the curved bottom edge is the nearer";
    ASSERT_NO_FAILURE();
}

}  // namespace
