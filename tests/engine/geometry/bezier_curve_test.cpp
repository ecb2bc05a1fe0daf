// The cubic Bezier segment: construction, evaluation, subdivision, trimming,
// reversal, scaling, discretisation and comparison.
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/geometry/bezier_curve.h"
#include "support/engine_test.h"

namespace {

// Checks the cubic segment through its public calls, comparing bits where an end has to be carried
// over untouched and using a tolerance where arithmetic rounds. A test builds a curve from four
// points, changes or samples it, and compares controls, points, boxes or status codes with values
// worked out by hand. Calls that are meant to be refused have their code taken straight after
// them, so that the next check sees only its own. Curves made by the helper live on the heap, and
// the test that asked for one owns it.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The caller owns the result. The local array dies on return, so the constructor has to take its
// own copy of the points.
BEZIER_CURVE* curveOf(FLOAT_POINT p0, FLOAT_POINT p1, FLOAT_POINT p2, FLOAT_POINT p3) {
    const FLOAT_POINT p[4] = {p0, p1, p2, p3};
    return new BEZIER_CURVE(p, BEZIER_FROM_CONTROL_PTS);
}

// With the default tolerance of 0 the comparison asks for equal values, which suits results that
// are exact in binary, such as halves and quarters of small integers.
void expectControls(BEZIER_CURVE& c, const float want[4][2], float tolerance = 0.0f) {
    FLOAT_POINT got[4];
    c.viewControlPts(got);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k].x, want[k][0], tolerance) << "P" << k;
        EXPECT_NEAR(got[k].y, want[k][1], tolerance) << "P" << k;
    }
}

class BezierCurveTest : public EngineTest {};

TEST_F(BezierCurveTest, EndsAreBitExact) {
    // None of these coordinates is exact in binary, so an end recomputed as a weighted sum could
    // differ in its last bit, and the bit comparison would show it.
    const FLOAT_POINT p0(0.1f, 0.7f), p3(3.3f, -1.9f);
    std::unique_ptr<BEZIER_CURVE> c(curveOf(p0, FLOAT_POINT(1.3f, 5.1f), FLOAT_POINT(2.9f, 4.4f), p3));
    FLOAT_POINT at;
    // A planted flag tells the two paths apart: at an end it comes back as 0, while
    // PointAtHalfAndWeights finds its flag untouched at 0.5.
    at.flag = 4;
    c->viewPointOnCur(0.0f, at);
    EXPECT_TRUE(sameBits(at.x, p0.x) && sameBits(at.y, p0.y));
    EXPECT_EQ(at.flag, 0);
    c->viewPointOnCur(1.0f, at);
    EXPECT_TRUE(sameBits(at.x, p3.x) && sameBits(at.y, p3.y));

    const FLOAT_POINT* d = c->viewDiscretePts();
    ASSERT_NE(d, nullptr);
    const std::int32_t n = c->viewNumDiscretePts();
    EXPECT_TRUE(sameBits(d[0].x, p0.x) && sameBits(d[0].y, p0.y));
    EXPECT_TRUE(sameBits(d[n - 1].x, p3.x) && sameBits(d[n - 1].y, p3.y));

    FLOAT_POINT left[4], right[4];
    c->_viewTwoSubSegments(0.37f, left, right);
    EXPECT_TRUE(sameBits(left[0].x, p0.x) && sameBits(right[3].y, p3.y));
    // The two pieces must share the split point bit for bit, or a path made of them would have a
    // gap.
    EXPECT_TRUE(sameBits(left[3].x, right[0].x) && sameBits(left[3].y, right[0].y));

    c->TrimBasedOnSegment(0.3f, 1.0f);
    EXPECT_TRUE(sameBits(c->viewEndPoint().x, p3.x) && sameBits(c->viewEndPoint().y, p3.y));
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, PointAtHalfAndWeights) {
    // At 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so x is (24 + 72 + 32) / 8 = 16 and y is (48 +
    // 24) / 8 = 9.
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(8, 16), FLOAT_POINT(24, 8), FLOAT_POINT(32, 0)));
    FLOAT_POINT mid;
    mid.flag = 6;
    c->viewPointOnCur(0.5f, mid);
    EXPECT_FLOAT_EQ(mid.x, (0 + 3 * 8 + 3 * 24 + 32) / 8.0f);
    EXPECT_FLOAT_EQ(mid.y, (0 + 3 * 16 + 3 * 8 + 0) / 8.0f);
    EXPECT_EQ(mid.flag, 6) << "left as it was";
    float from_coefficients[2];
    c->viewPointFromBez3curData(0.5f, from_coefficients);
    EXPECT_FLOAT_EQ(from_coefficients[0], mid.x);

    float w[4];
    // At 0.25 the first weight is 0.75 cubed, 0.421875, and the four add up to 1.
    BEZIER_CURVE::getBez3Basis(0.25f, w, 0);
    EXPECT_FLOAT_EQ(w[0] + w[1] + w[2] + w[3], 1.0f);
    EXPECT_FLOAT_EQ(w[0], 0.421875f);
    // The array still holds the earlier weights, so zeros here prove that the call wrote them.
    BEZIER_CURVE::getBez3Basis(0.25f, w, 5);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[3], 0.0f);
}

TEST_F(BezierCurveTest, TangentAtDegenerateHandles) {
    struct Case {
        const char* what;
        FLOAT_POINT p[4];
        float t, dx, dy;
    };
    // Where a handle has no length the first derivative vanishes at that end, and the second
    // derivative gives the direction instead, turned at 1 so that it points forward. In the second
    // case P3 - P1 is (3, 2), which times 6 is (18, 12). With both handles gone the plain chord
    // (4, 3) is returned, unscaled. The fifth case is the ordinary derivative: 0.75 x (P2 + P3 -
    // P0 - P1) = (4.5, 0).
    const Case cases[] = {
        {"P0 = P1 at 0: 6 (P2 - P0)", {{0, 0}, {0, 0}, {2, 1}, {4, 4}}, 0.0f, 12, 6},
        {"P2 = P3 at 1: 6 (P3 - P1)", {{0, 0}, {1, 2}, {4, 4}, {4, 4}}, 1.0f, 18, 12},
        {"both degenerate: the chord", {{0, 0}, {0, 0}, {4, 3}, {4, 3}}, 1.0f, 4, 3},
        {"only P0 = P1 at 1: 3 (P3 - P2)", {{0, 0}, {0, 0}, {2, 1}, {4, 4}}, 1.0f, 6, 9},
        {"inside: the polynomial", {{0, 0}, {0, 3}, {3, 3}, {3, 0}}, 0.5f, 4.5f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BEZIER_CURVE c(k.p, BEZIER_FROM_CONTROL_PTS);
        float d[2];
        c.viewDerivative(k.t, d);
        EXPECT_FLOAT_EQ(d[0], k.dx);
        EXPECT_FLOAT_EQ(d[1], k.dy);
    }
}

TEST_F(BezierCurveTest, ACollinearCurveGivesFiveDiscretePoints) {
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 2), FLOAT_POINT(3, 3)));
    // Five is 4 x 2^0 + 1, the count with no refinement; a straight line needs none.
    EXPECT_EQ(c->viewNumDiscretePts(), 5);
    EXPECT_NEAR(c->viewLength(), 3.0f * std::sqrt(2.0f), 1e-5f);

    // A curved one is refined: 4 x 2^k + 1 points.
    std::unique_ptr<BEZIER_CURVE> bent(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 100), FLOAT_POINT(100, 100), FLOAT_POINT(100, 0)));
    const std::int32_t n = bent->viewNumDiscretePts();
    EXPECT_GT(n, 5);
    // A power of two shares no bit with the number below it: for n = 9, 8 & 7 is 0, while for n =
    // 10, 9 & 8 is 8.
    EXPECT_EQ((n - 1) & (n - 2), 0) << n << " - 1 is a power of two";
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, PointConstructors) {
    const FLOAT_POINT quad[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(3, 3), FLOAT_POINT(6, 0)};
    // Raising the degree puts each inner control two thirds of the way from an end to the middle
    // point: (0, 0) toward (3, 3) gives (2, 2), and (6, 0) toward (3, 3) gives (4, 2).
    BEZIER_CURVE q(quad, BEZIER_FROM_QUADRATIC);
    const float want_q[4][2] = {{0, 0}, {2, 2}, {4, 2}, {6, 0}};
    expectControls(q, want_q, 1e-6f);

    const FLOAT_POINT line[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(1, 0), FLOAT_POINT(2, 0), FLOAT_POINT(3, 0)};
    BEZIER_CURVE through_line(line, 0);
    const float want_line[4][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    expectControls(through_line, want_line, 1e-6f);

    // Through four points: the curve meets them at 1/3 and 2/3.
    const FLOAT_POINT pts[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(2, 5), FLOAT_POINT(6, 4), FLOAT_POINT(9, -1)};
    // The inner controls are not the given points: for a cubic that meets them at the thirds, the
    // first has x = (18 x 2 - 9 x 6 + 2 x 9) / 6 = 0. Hence the curve is sampled rather than its
    // controls compared.
    BEZIER_CURVE through(pts, 2);
    FLOAT_POINT at;
    through.viewPointOnCur(1.0f / 3.0f, at);
    EXPECT_NEAR(at.x, 2.0f, 1e-4f);
    EXPECT_NEAR(at.y, 5.0f, 1e-4f);
    through.viewPointOnCur(2.0f / 3.0f, at);
    EXPECT_NEAR(at.x, 6.0f, 1e-4f);
    EXPECT_NEAR(at.y, 4.0f, 1e-4f);
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, Trimming) {
    const float square[4][2] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 4), FLOAT_POINT(4, 4), FLOAT_POINT(4, 0)));
    // A range that touches neither 0 nor 1 leaves the curve alone; the trims that cut below keep
    // one of its ends.
    c->TrimBasedOnSegment(0.25f, 0.75f);
    expectControls(*c, square);
    c->TrimBasedOnSegment(0.0f, 1.0f);
    expectControls(*c, square);
    // Halving by midpoints gives (0, 2), (2, 4), (4, 2), then (1, 3), (3, 3), then the split point
    // (2, 3). The back half reads its controls from the last column of that scheme.
    c->TrimBasedOnSegment(0.5f, 1.0f);
    const float back_half[4][2] = {{2, 3}, {3, 3}, {4, 2}, {4, 0}};
    expectControls(*c, back_half);

    std::unique_ptr<BEZIER_CURVE> d(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 4), FLOAT_POINT(4, 4), FLOAT_POINT(4, 0)));
    d->TrimBasedOnSegment(0.0f, 0.5f);
    const float front_half[4][2] = {{0, 0}, {0, 2}, {1, 3}, {2, 3}};
    expectControls(*d, front_half);
    FLOAT_BBOX box;
    d->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 2, 3)) << "the box follows the trim";
}

TEST_F(BezierCurveTest, SubCurves) {
    const CONTROL_PT src[4] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    // The parameters 0.3 and 0.6 have no effect with this flag: the source points come back
    // exactly.
    BEZIER_CURVE whole(0.3f, 0.6f, src, BEZIER_SEGMENT_WHOLE);
    const float same[4][2] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    expectControls(whole, same);
    BEZIER_CURVE full(0.0f, 1.0f, src, BEZIER_SEGMENT_MIDDLE);
    expectControls(full, same, 1e-6f);
    // The end parameter lies below the start, yet the piece runs from 0.5 to the curve's own end.
    BEZIER_CURVE back(0.5f, 0.0f, src, BEZIER_SEGMENT_BACK);
    const float back_half[4][2] = {{2, 3}, {3, 3}, {4, 2}, {4, 0}};
    expectControls(back, back_half, 1e-6f);
    BEZIER_CURVE front(0.0f, 0.5f, src, BEZIER_SEGMENT_FRONT);
    const float front_half[4][2] = {{0, 0}, {0, 2}, {1, 3}, {2, 3}};
    expectControls(front, front_half, 1e-6f);
    // The middle part's ends lie on the curve.
    BEZIER_CURVE middle(0.25f, 0.75f, src, BEZIER_SEGMENT_MIDDLE);
    FLOAT_POINT on;
    full.viewPointOnCur(0.75f, on);
    EXPECT_NEAR(middle.viewEndPoint().x, on.x, 1e-5f);
    EXPECT_NEAR(middle.viewEndPoint().y, on.y, 1e-5f);
    EXPECT_NO_FAILURE();

    BEZIER_CURVE unknown(0.0f, 1.0f, src, 7);
    EXPECT_EQ(takeCode(), BEZIER_UNKNOWN_SEGMENT_FLAG);
    BEZIER_CURVE from_one(1.0f, 1.0f, src, BEZIER_SEGMENT_MIDDLE);
    EXPECT_EQ(takeCode(), BEZIER_START_NOT_BELOW_ONE);
}

TEST_F(BezierCurveTest, PointsThatAreNotFiniteAreRefused) {
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    c->define(FLOAT_POINT(0, 0), FLOAT_POINT(NAN, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0));
    EXPECT_EQ(takeCode(), BEZIER_NOT_FINITE);
    const CONTROL_PT inf[4] = {{0, 0}, {1, 1}, {INFINITY, 1}, {3, 0}};
    c->setControlPts(inf);
    EXPECT_EQ(takeCode(), BEZIER_NOT_FINITE);
    // Both refusals must leave the earlier points in place, the finite coordinates of the refused
    // sets included.
    const float kept[4][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    expectControls(*c, kept);
}

TEST_F(BezierCurveTest, ReverseScaleAndCopy) {
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 100), FLOAT_POINT(100, 100), FLOAT_POINT(100, 0)));
    const std::int32_t n = c->viewNumDiscretePts();
    // Kept by value, because reverse rewrites the array this point sits in.
    const FLOAT_POINT second = c->viewDiscretePts()[1];

    BEZIER_CURVE copy(*c);
    ASSERT_EQ(copy.viewNumDiscretePts(), n);
    // Separate arrays let the curve be reversed while the copy keeps its order for the comparison
    // below.
    EXPECT_NE(copy.viewDiscretePts(), c->viewDiscretePts());
    EXPECT_EQ(copy.viewDiscretePts()[1].x, second.x);

    c->reverse();
    EXPECT_EQ(c->viewNumDiscretePts(), n);
    // Reversal sends index i to n - 1 - i, so the second point ends up at n - 2.
    EXPECT_EQ(c->viewDiscretePts()[n - 2].x, second.x) << "reversed in place";
    EXPECT_EQ(c->viewStartPoint().x, 100.0f);
    Boolean coincide = FALSE, reversed = FALSE;
    c->checkCoincidence(copy, &coincide, &reversed);
    EXPECT_TRUE(coincide);
    EXPECT_TRUE(reversed);
    // The flag still holds TRUE from the call before, so the call has to clear it.
    copy.checkCoincidence(copy, &coincide, &reversed);
    EXPECT_TRUE(coincide);
    EXPECT_FALSE(reversed);

    const FLOAT_POINT end(33.3f, 0.1f);
    copy.scaleBy(0.5f, &end);
    EXPECT_EQ(copy.viewEndPoint().x, 33.3f) << "the end point taken exactly";
    FLOAT_BBOX box;
    copy.viewBBox(box);
    // The box spans the control points: the inner one at (50, 50) sets its far corner, though the
    // end now lies at x = 33.3.
    EXPECT_EQ(box, FLOAT_BBOX(0.0f, 0.0f, 50.0f, 50.0f)) << "the box is recomputed after scaling";
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, SamenessWithinATenthOfAThousandth) {
    std::unique_ptr<BEZIER_CURVE> a(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    std::unique_ptr<BEZIER_CURVE> b(curveOf(FLOAT_POINT(0.001f, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0.0011f, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    // A difference of 0.001 in one coordinate still counts as the same; 0.0011 does not.
    EXPECT_TRUE(a->isSame(*b));
    EXPECT_FALSE(a->isSame(*c));
    EXPECT_TRUE(a->hasDegenerateHandle(TRUE) == FALSE);
}

TEST_F(BezierCurveTest, QuadraticCurves) {
    auto* q = new QUADRATIC_CURVE(FLOAT_POINT(0, 0), FLOAT_POINT(1, 2), FLOAT_POINT(2, 0));
    EXPECT_EQ(q->viewNumControlPts(), 3);
    EXPECT_EQ(q->viewControlPt(1).y, 2.0f);
    EXPECT_EQ(q->viewEndPoint().x, 2.0f);
    QUADRATIC_CURVE_LIST list;
    // Ownership passes here, so q must not be deleted by the test, and its values are read
    // beforehand.
    list.addAtEnd(q);  // the list deletes it
    list.addAtEnd(new QUADRATIC_CURVE(FLOAT_POINT(2, 0), FLOAT_POINT(3, -2), FLOAT_POINT(4, 0)));
    EXPECT_EQ(list.viewCount(), 2);
    EXPECT_NO_FAILURE();
}

}  // namespace
