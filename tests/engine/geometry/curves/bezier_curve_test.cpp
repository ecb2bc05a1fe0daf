// The cubic Bezier segment: construction, evaluation, subdivision, trimming,
// reversal, scaling, discretisation, comparison, crossings with lines, probes
// and other curves, the overlap test and the characteristic parameters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "support/engine_test.h"

namespace {

// Comparing the stored bytes is stricter than ==: it tells 0.0 from -0.0 and catches a difference
// in the last bit, which is what the end-point checks need.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Hands back a raw pointer that the caller owns; the tests put it into a unique_ptr, either at
// once or, in the overlap table, when the case's turn comes.
BEZIER_CURVE* curveOf(FLOAT_POINT p0, FLOAT_POINT p1, FLOAT_POINT p2, FLOAT_POINT p3) {
    const FLOAT_POINT p[4] = {p0, p1, p2, p3};
    return new BEZIER_CURVE(p, BEZIER_FROM_CONTROL_PTS);
}

// With the default tolerance of 0, EXPECT_NEAR accepts no difference at all, so callers that leave
// it out demand exact control points. Those whose expected values pass through rounded arithmetic
// give a tolerance of 1e-6.
void expectControls(BEZIER_CURVE& c, const float want[4][2], float tolerance = 0.0f) {
    FLOAT_POINT got[4];
    c.viewControlPts(got);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k].x, want[k][0], tolerance) << "P" << k;
        EXPECT_NEAR(got[k].y, want[k][1], tolerance) << "P" << k;
    }
}

class BezierCurveTest : public EngineTest {};

// Coordinates such as 0.1 and 3.3 have no exact binary form, so an end point that went through the
// rounding of the weighted sum could differ in its last bit. Evaluation, discretisation, splitting
// and trimming must each hand back the stored end itself, or neighbouring segments would no longer
// meet exactly.
TEST_F(BezierCurveTest, EndsAreBitExact) {
    const FLOAT_POINT p0(0.1f, 0.7f), p3(3.3f, -1.9f);
    std::unique_ptr<BEZIER_CURVE> c(curveOf(p0, FLOAT_POINT(1.3f, 5.1f), FLOAT_POINT(2.9f, 4.4f), p3));
    FLOAT_POINT at;
    // Preset to something other than 0, so the check below proves that evaluating at an end writes
    // the flag. Inside the curve the flag is left alone, as the next test shows with 6.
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
    // The split parameter is no round binary fraction. The joint must still carry the same bits in
    // both halves, so that the two pieces form a chain without a gap.
    c->_viewTwoSubSegments(0.37f, left, right);
    EXPECT_TRUE(sameBits(left[0].x, p0.x) && sameBits(right[3].y, p3.y));
    EXPECT_TRUE(sameBits(left[3].x, right[0].x) && sameBits(left[3].y, right[0].y));

    c->TrimBasedOnSegment(0.3f, 1.0f);
    EXPECT_TRUE(sameBits(c->viewEndPoint().x, p3.x) && sameBits(c->viewEndPoint().y, p3.y));
    EXPECT_NO_FAILURE();
}

// At 0.5 the four weights are 1/8, 3/8, 3/8 and 1/8, which gives (16, 9) for these control points.
// The second evaluation, from the curve's coefficients, has to arrive at the same x.
TEST_F(BezierCurveTest, PointAtHalfAndWeights) {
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
    // The last argument is the order of the derivative, 0 being the weights themselves. At 0.25
    // the first is 0.75 cubed, or 0.421875, and the four sum to 1, so a curve moves along with its
    // control points.
    BEZIER_CURVE::getBez3Basis(0.25f, w, 0);
    EXPECT_FLOAT_EQ(w[0] + w[1] + w[2] + w[3], 1.0f);
    EXPECT_FLOAT_EQ(w[0], 0.421875f);
    // A cubic has no derivative above the third, so for order 5 the weights come back as 0 and the
    // array is not left with the values of the call before.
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
    // The plain end tangent 3 (P1 - P0) or 3 (P3 - P2) is zero when a handle has no length, so a
    // direction is taken from the next control point instead. In the first row 6 x (2, 1) gives
    // (12, 6); in the second, 6 x ((4, 4) - (1, 2)) gives (18, 12), which points forward along the
    // curve. With both handles gone the chord (4, 3) is returned without a factor.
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
    EXPECT_EQ(c->viewNumDiscretePts(), 5);
    EXPECT_NEAR(c->viewLength(), 3.0f * std::sqrt(2.0f), 1e-5f);

    // A curved one is refined: 4 x 2^k + 1 points.
    std::unique_ptr<BEZIER_CURVE> bent(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 100), FLOAT_POINT(100, 100), FLOAT_POINT(100, 0)));
    const std::int32_t n = bent->viewNumDiscretePts();
    EXPECT_GT(n, 5);
    // A power of two has a single bit set, so ANDing it with the number below it gives 0: for 17
    // points, 16 & 15 is 0. Being above 5 as well, n shows at least one doubling of the four
    // starting intervals.
    EXPECT_EQ((n - 1) & (n - 2), 0) << n << " - 1 is a power of two";
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, PointConstructors) {
    const FLOAT_POINT quad[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(3, 3), FLOAT_POINT(6, 0)};
    // Raising the degree puts each cubic handle two thirds of the way from its end to the
    // quadratic's middle point: from (0, 0) towards (3, 3) that is (2, 2), and from (6, 0) it is
    // (4, 2).
    BEZIER_CURVE q(quad, BEZIER_FROM_QUADRATIC);
    const float want_q[4][2] = {{0, 0}, {2, 2}, {4, 2}, {6, 0}};
    expectControls(q, want_q, 1e-6f);

    const FLOAT_POINT line[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(1, 0), FLOAT_POINT(2, 0), FLOAT_POINT(3, 0)};
    // Four evenly spaced points on a line already sit where a straight cubic is at 0, 1/3, 2/3 and
    // 1, so solving for the handles must give the same four points back.
    BEZIER_CURVE through_line(line, 0);
    const float want_line[4][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    expectControls(through_line, want_line, 1e-6f);

    // Through four points: the curve meets them at 1/3 and 2/3.
    const FLOAT_POINT pts[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(2, 5), FLOAT_POINT(6, 4), FLOAT_POINT(9, -1)};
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
    // A range that cuts both ends leaves the curve as it was, and so does the full range below. In
    // this test a trim takes effect when exactly one of its bounds is an end of the curve.
    c->TrimBasedOnSegment(0.25f, 0.75f);
    expectControls(*c, square);
    c->TrimBasedOnSegment(0.0f, 1.0f);
    expectControls(*c, square);
    // Halving repeatedly gives the expected points: the midpoints of the sides are (0, 2), (2, 4)
    // and (4, 2), those between them (1, 3) and (3, 3), and the joint is (2, 3). The back half is
    // read off from the joint to P3.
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
    // The flag decides which parameters count. For the whole segment 0.3 and 0.6 have no effect,
    // and the back piece further down runs to P3 although its end parameter is 0.
    BEZIER_CURVE whole(0.3f, 0.6f, src, BEZIER_SEGMENT_WHOLE);
    const float same[4][2] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    expectControls(whole, same);
    BEZIER_CURVE full(0.0f, 1.0f, src, BEZIER_SEGMENT_MIDDLE);
    expectControls(full, same, 1e-6f);
    BEZIER_CURVE back(0.5f, 0.0f, src, BEZIER_SEGMENT_BACK);
    const float back_half[4][2] = {{2, 3}, {3, 3}, {4, 2}, {4, 0}};
    expectControls(back, back_half, 1e-6f);
    BEZIER_CURVE front(0.0f, 0.5f, src, BEZIER_SEGMENT_FRONT);
    const float front_half[4][2] = {{0, 0}, {0, 2}, {1, 3}, {2, 3}};
    expectControls(front, front_half, 1e-6f);
    // The middle part's ends lie on the curve.
    BEZIER_CURVE middle(0.25f, 0.75f, src, BEZIER_SEGMENT_MIDDLE);
    // The reference point comes from the curve built over 0 to 1, which has just been shown to
    // match the source points within 1e-6.
    FLOAT_POINT on;
    full.viewPointOnCur(0.75f, on);
    EXPECT_NEAR(middle.viewEndPoint().x, on.x, 1e-5f);
    EXPECT_NEAR(middle.viewEndPoint().y, on.y, 1e-5f);
    EXPECT_NO_FAILURE();

    // A constructor has no return value, so a refusal shows up as a failure code. Each code is
    // taken right after its own constructor, so the second cannot be mistaken for the first.
    BEZIER_CURVE unknown(0.0f, 1.0f, src, 7);
    EXPECT_EQ(takeCode(), BEZIER_UNKNOWN_SEGMENT_FLAG);
    // A middle piece starting at 1 would have no curve left behind its start, so the start must
    // lie below 1.
    BEZIER_CURVE from_one(1.0f, 1.0f, src, BEZIER_SEGMENT_MIDDLE);
    EXPECT_EQ(takeCode(), BEZIER_START_NOT_BELOW_ONE);
}

TEST_F(BezierCurveTest, PointsThatAreNotFiniteAreRefused) {
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    // One bad coordinate is enough to refuse the whole set: NaN in a handle's x here, infinity
    // through the other setter below. Neither call may store some of the points before it refuses,
    // which the exact comparison at the end checks.
    c->define(FLOAT_POINT(0, 0), FLOAT_POINT(NAN, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0));
    EXPECT_EQ(takeCode(), BEZIER_NOT_FINITE);
    const CONTROL_PT inf[4] = {{0, 0}, {1, 1}, {INFINITY, 1}, {3, 0}};
    c->setControlPts(inf);
    EXPECT_EQ(takeCode(), BEZIER_NOT_FINITE);
    const float kept[4][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    expectControls(*c, kept);
}

TEST_F(BezierCurveTest, ReverseScaleAndCopy) {
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 100), FLOAT_POINT(100, 100), FLOAT_POINT(100, 0)));
    const std::int32_t n = c->viewNumDiscretePts();
    // Taken by value, because reverse() rearranges the array in place and a reference into it
    // would then show a different point.
    const FLOAT_POINT second = c->viewDiscretePts()[1];

    // The copy is made after the points have been computed and gets an array of its own with the
    // same contents. That is why it can stand for the unreversed curve once the original has been
    // turned round.
    BEZIER_CURVE copy(*c);
    ASSERT_EQ(copy.viewNumDiscretePts(), n);
    EXPECT_NE(copy.viewDiscretePts(), c->viewDiscretePts());
    EXPECT_EQ(copy.viewDiscretePts()[1].x, second.x);

    // Reversal keeps the number of points, so the one at index 1 ends up at n - 2 and nothing
    // needs to be computed afresh.
    c->reverse();
    EXPECT_EQ(c->viewNumDiscretePts(), n);
    EXPECT_EQ(c->viewDiscretePts()[n - 2].x, second.x) << "reversed in place";
    EXPECT_EQ(c->viewStartPoint().x, 100.0f);
    Boolean coincide = FALSE, reversed = FALSE;
    c->checkCoincidence(copy, &coincide, &reversed);
    EXPECT_TRUE(coincide);
    EXPECT_TRUE(reversed);
    // Compared with itself the curve coincides in the same direction. The second output still
    // holds TRUE from the call above, so this also shows that it is written when the answer is
    // FALSE.
    copy.checkCoincidence(copy, &coincide, &reversed);
    EXPECT_TRUE(coincide);
    EXPECT_FALSE(reversed);

    const FLOAT_POINT end(33.3f, 0.1f);
    // Halving P3 would give x = 50, but the given point replaces it, so a following segment can
    // start at exactly the same coordinates.
    copy.scaleBy(0.5f, &end);
    EXPECT_EQ(copy.viewEndPoint().x, 33.3f) << "the end point taken exactly";
    FLOAT_BBOX box;
    copy.viewBBox(box);
    // The box encloses the control points, not just the drawn curve: it reaches y = 50, the height
    // of the scaled handles, while the curve itself rises only to about 37.5.
    EXPECT_EQ(box, FLOAT_BBOX(0.0f, 0.0f, 50.0f, 50.0f)) << "the box is recomputed after scaling";
    EXPECT_NO_FAILURE();
}

// The limit applies to the coordinates of the control points: a start moved by 0.001 still counts
// as the same curve and one moved by 0.0011 does not.
TEST_F(BezierCurveTest, SamenessWithinATenthOfAThousandth) {
    std::unique_ptr<BEZIER_CURVE> a(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    std::unique_ptr<BEZIER_CURVE> b(curveOf(FLOAT_POINT(0.001f, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    std::unique_ptr<BEZIER_CURVE> c(curveOf(FLOAT_POINT(0.0011f, 0), FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(3, 0)));
    EXPECT_TRUE(a->isSame(*b));
    EXPECT_FALSE(a->isSame(*c));
    EXPECT_TRUE(a->hasDegenerateHandle(TRUE) == FALSE);
}

TEST_F(BezierCurveTest, QuadraticCurves) {
    // Allocated with new because the list will delete it; an object on the stack could not be
    // handed over.
    auto* q = new QUADRATIC_CURVE(FLOAT_POINT(0, 0), FLOAT_POINT(1, 2), FLOAT_POINT(2, 0));
    EXPECT_EQ(q->viewNumControlPts(), 3);
    EXPECT_EQ(q->viewControlPt(1).y, 2.0f);
    EXPECT_EQ(q->viewEndPoint().x, 2.0f);
    QUADRATIC_CURVE_LIST list;
    list.addAtEnd(q);  // the list deletes it
    list.addAtEnd(new QUADRATIC_CURVE(FLOAT_POINT(2, 0), FLOAT_POINT(3, -2), FLOAT_POINT(4, 0)));
    EXPECT_EQ(list.viewCount(), 2);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Crossings, checked against an independent dense sampling of the curves.

struct Dense {
    // Held in double so that the reference values carry far less rounding than the float results
    // they are compared with.
    double x, y;
};

// Evaluates the cubic straight from its four weights without calling BEZIER_CURVE, so an error in
// the class cannot hide by appearing on both sides of a comparison.
Dense bezierAt(const FLOAT_POINT c[4], double t) {
    const double u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * c[0].x + w1 * c[1].x + w2 * c[2].x + w3 * c[3].x, w0 * c[0].y + w1 * c[1].y + w2 * c[2].y + w3 * c[3].y};
}

struct DenseCrossing {
    Dense at;
    double t, u;     // parameters on the first and the second curve
    double sine;     // |sin| of the angle between the curves there
};

// Crossings of the two curves sampled at n + 1 points each, in double.
std::vector<DenseCrossing> denseCrossings(const FLOAT_POINT a[4], const FLOAT_POINT b[4], int n = 400) {
    // Both curves become chains of n chords and each chord of one is tried against each of the
    // other, 160,000 pairs at the default n. That is slow but has no shortcut that could miss a
    // crossing of the chains.
    std::vector<Dense> pa(n + 1), pb(n + 1);
    for (int i = 0; i <= n; ++i) {
        pa[i] = bezierAt(a, static_cast<double>(i) / n);
        pb[i] = bezierAt(b, static_cast<double>(i) / n);
    }
    std::vector<DenseCrossing> out;
    for (int i = 0; i < n; ++i) {
        const Dense p = pa[i], r{pa[i + 1].x - p.x, pa[i + 1].y - p.y};
        for (int j = 0; j < n; ++j) {
            const Dense q = pb[j], s{pb[j + 1].x - q.x, pb[j + 1].y - q.y};
            // The cross product of the two chord directions. It is 0 for parallel chords and for a
            // chord of no length, so skipping that case keeps the divisions below defined, the one
            // by both lengths included.
            const double den = r.x * s.y - r.y * s.x;
            if (den == 0) continue;
            // Solves p + t r = q + u s. With p = (0, 0), r = (2, 0), q = (1, -1) and s = (0, 2),
            // den is 4 and both t and u come out as 0.5, so the chords meet at (1, 0).
            const double t = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / den;
            const double u = ((q.x - p.x) * r.y - (q.y - p.y) * r.x) / den;
            // Each range includes its start but not its end, so a crossing on a joint belongs to
            // the chord that begins there and is not counted twice. A crossing at the very last
            // point of a curve is therefore left out.
            if (t < 0 || t >= 1 || u < 0 || u >= 1) continue;
            const double sine = std::fabs(den) / (std::hypot(r.x, r.y) * std::hypot(s.x, s.y));
            // Adding the chord's index turns the position on the chord into one on the curve:
            // halfway along chord 200 of 400 is 200.5 / 400 = 0.50125.
            out.push_back({{p.x + t * r.x, p.y + t * r.y}, (i + t) / n, (j + u) / n, sine});
        }
    }
    return out;
}

// Takes the nearest of 4001 samples, so the result can exceed the true distance by up to half a
// sample step. For control points within a square of side 100 that is at most about 0.053, which
// the callers' limit of 0.08 has to cover along with the discretisation error.
double distanceToCurve(const FLOAT_POINT c[4], double x, double y) {
    double best = 1e30;
    for (int i = 0; i <= 4000; ++i) {
        const Dense p = bezierAt(c, i / 4000.0);
        best = std::min(best, std::hypot(p.x - x, p.y - y));
    }
    return best;
}

struct CurvePair {
    std::unique_ptr<BEZIER_CURVE> a, b;
    FLOAT_POINT ca[4], cb[4];
    // Taking references to arrays of four makes the compiler reject any other number of points,
    // which plain pointers would let through.
    CurvePair(const FLOAT_POINT (&pa)[4], const FLOAT_POINT (&pb)[4]) {
        for (int k = 0; k < 4; ++k) ca[k] = pa[k], cb[k] = pb[k];
        a.reset(new BEZIER_CURVE(ca, BEZIER_FROM_CONTROL_PTS));
        b.reset(new BEZIER_CURVE(cb, BEZIER_FROM_CONTROL_PTS));
    }
};

TEST_F(BezierCurveTest, CoincidentCurvesReportStatusEleven) {
    const FLOAT_POINT arch[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(30, 40), FLOAT_POINT(70, 40), FLOAT_POINT(100, 0)};
    const FLOAT_POINT reversed[4] = {arch[3], arch[2], arch[1], arch[0]};
    const FLOAT_POINT nearly[4] = {FLOAT_POINT(0.005f, 0), FLOAT_POINT(30, 40.005f), arch[2], arch[3]};
    for (const auto* other : {&arch, &reversed, &nearly}) {
        CurvePair pair(arch, *other);
        // Preset to values that the checks below would reject, so an output the call did not write
        // is noticed.
        std::int16_t status = -1;
        std::uint16_t count = 99;
        FLOAT_POINT pts[BEZIER_CURVE_CROSSINGS];
        float own[BEZIER_CURVE_CROSSINGS], theirs[BEZIER_CURVE_CROSSINGS];
        pair.a->viewIntersectionWithCurve(pair.b.get(), &status, &count, pts, own, theirs);
        EXPECT_EQ(status, BEZIER_STATUS_COINCIDENT);
        EXPECT_EQ(count, 0);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, CrossingCurvesAgreeWithADenseSampling) {
    // One crossing, then random pairs. Every crossing found lies on both
    // curves with its parameters; every clear crossing of the sampled curves
    // is found.
    std::vector<std::pair<std::vector<FLOAT_POINT>, std::vector<FLOAT_POINT>>> pairs = {
        {{FLOAT_POINT(0, 0), FLOAT_POINT(30, 40), FLOAT_POINT(70, 40), FLOAT_POINT(100, 0)},
         {FLOAT_POINT(50, -10), FLOAT_POINT(40, 20), FLOAT_POINT(60, 40), FLOAT_POINT(55, 70)}},
    };
    // The fixed seed gives the same 40 pairs on each run of one build. Other standard libraries
    // may draw different numbers from it, and compilers may evaluate the two arguments of a point
    // in either order, so a failing pair number is meaningful for one toolchain.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0, 100);
    for (int k = 0; k < 40; ++k) {
        std::vector<FLOAT_POINT> a(4), b(4);
        for (int i = 0; i < 4; ++i) a[i] = FLOAT_POINT(u(rng), u(rng)), b[i] = FLOAT_POINT(u(rng), u(rng));
        pairs.push_back({a, b});
    }
    int checked = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const FLOAT_POINT ca[4] = {pairs[k].first[0], pairs[k].first[1], pairs[k].first[2], pairs[k].first[3]};
        const FLOAT_POINT cb[4] = {pairs[k].second[0], pairs[k].second[1], pairs[k].second[2], pairs[k].second[3]};
        CurvePair pair(ca, cb);
        std::int16_t status = -1;
        std::uint16_t count = 0;
        FLOAT_POINT pts[BEZIER_CURVE_CROSSINGS];
        float own[BEZIER_CURVE_CROSSINGS], theirs[BEZIER_CURVE_CROSSINGS];
        pair.a->viewIntersectionWithCurve(pair.b.get(), &status, &count, pts, own, theirs);
        ASSERT_NO_FAILURE();
        // For two curves the crossings are announced by the count alone and the status stays at
        // none. The crossing with a line differs: it reports an intersected status.
        EXPECT_EQ(status, BEZIER_STATUS_NONE);
        // Asserted rather than expected, because the loops below use count as the bound for
        // reading arrays of this size.
        ASSERT_LE(count, BEZIER_CURVE_CROSSINGS) << "pair " << k;
        const std::vector<DenseCrossing> dense = denseCrossings(ca, cb);
        // The hand-made first pair is known to cross once, which also confirms the sampling
        // itself. For random pairs the two counts may differ near a tangency, so they are matched
        // crossing by crossing.
        if (k == 0) {
            ASSERT_EQ(dense.size(), 1u);
            EXPECT_EQ(count, 1);
        }
        for (std::uint16_t i = 0; i < count; ++i) {
            // On both curves within the discretisation, and where its
            // parameters say.
            EXPECT_LT(distanceToCurve(ca, pts[i].x, pts[i].y), 0.08) << "pair " << k;
            EXPECT_LT(distanceToCurve(cb, pts[i].x, pts[i].y), 0.08) << "pair " << k;
            const Dense on_a = bezierAt(ca, own[i]), on_b = bezierAt(cb, theirs[i]);
            EXPECT_LT(std::hypot(on_a.x - pts[i].x, on_a.y - pts[i].y), 0.25) << "pair " << k << " own parameter";
            EXPECT_LT(std::hypot(on_b.x - pts[i].x, on_b.y - pts[i].y), 0.25) << "pair " << k << " other parameter";
            // Results are sorted by the parameter on the curve the method was called on; nothing
            // is promised about the order on the other one.
            if (i > 0) {
                EXPECT_GE(own[i], own[i - 1]) << "in this curve's order";
            }
        }
        for (const DenseCrossing& d : dense) {
            // A sine of 0.2 is an angle of about 11.5 degrees. Below it a small shift of either
            // polyline can move, add or remove a crossing.
            if (d.sine < 0.2) continue;  // near tangency the polylines may differ
            bool found = false;
            for (std::uint16_t i = 0; i < count && !found; ++i)
                found = std::hypot(pts[i].x - d.at.x, pts[i].y - d.at.y) < 0.15 && std::fabs(own[i] - d.t) < 0.01 &&
                        std::fabs(theirs[i] - d.u) < 0.01;
            EXPECT_TRUE(found) << "pair " << k << ": crossing at (" << d.at.x << ", " << d.at.y << ") missed";
            ++checked;
        }
    }
    // Keeps the test from passing emptily: had the angle filter skipped nearly everything, no
    // missed crossing could have been noticed.
    EXPECT_GT(checked, 20);
}

TEST_F(BezierCurveTest, LineThroughADiscreteVertexCountsOnce) {
    // A straight curve with its handles at the thirds: discrete points every 25.
    std::unique_ptr<BEZIER_CURVE> c(
        curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(100.0f / 3, 0), FLOAT_POINT(200.0f / 3, 0), FLOAT_POINT(100, 0)));
    // The case depends on this count: with points every 25, x = 50 is the joint of the second and
    // third pieces. The line touches both there, and reporting each would give two crossings.
    ASSERT_EQ(c->viewNumDiscretePts(), 5);
    std::int16_t status = 0;
    std::uint16_t count = 0;
    FLOAT_POINT pts[BEZIER_LINE_CROSSINGS];
    float on_curve[BEZIER_LINE_CROSSINGS], on_line[BEZIER_LINE_CROSSINGS];
    c->viewIntersectionWithLine(FLOAT_POINT(50, -10), FLOAT_POINT(50, 10), &status, &count, pts, on_curve, on_line,
                                BEZIER_LINE_CROSSINGS);
    EXPECT_EQ(status, BEZIER_STATUS_INTERSECTED);
    ASSERT_EQ(count, 1);
    EXPECT_FLOAT_EQ(on_curve[0], 0.5f);
    EXPECT_FLOAT_EQ(on_line[0], 0.5f);
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, LineCrossingsStopAtTheCallersCapacity) {
    // Crosses y = 0 at x = 0, 50 and 100; room for fewer keeps the first ones
    // in curve order and writes nothing beyond the room.
    std::unique_ptr<BEZIER_CURVE> wave(
        curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(40, 60), FLOAT_POINT(60, -60), FLOAT_POINT(100, 0)));
    for (std::uint16_t room : {1, 2, 3}) {
        // Arrays of exactly the allowed size, so that a write past the capacity leaves the
        // allocation, where a memory checker can see it. The wave's y is 180 t (1 - t)(1 - 2t),
        // hence the three crossings at 0, 0.5 and 1, both ends included.
        std::vector<FLOAT_POINT> pts(room);
        std::vector<float> on_curve(room), on_line(room);
        std::int16_t status = 0;
        std::uint16_t count = 0;
        wave->viewIntersectionWithLine(FLOAT_POINT(-10, 0), FLOAT_POINT(110, 0), &status, &count, pts.data(),
                                       on_curve.data(), on_line.data(), room);
        EXPECT_EQ(status, BEZIER_STATUS_INTERSECTED);
        ASSERT_EQ(count, room);
        for (std::uint16_t i = 0; i < room; ++i) EXPECT_NEAR(pts[i].x, 50.0f * i, 1e-3) << room;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, ProbeGivesTheNearestCrossingFirst) {
    // Crosses y = 0 at x = 0, 50 (a discrete point) and 100.
    std::unique_ptr<BEZIER_CURVE> wave(
        curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(40, 60), FLOAT_POINT(60, -60), FLOAT_POINT(100, 0)));
    struct Case {
        float centre_x;
        float first_x;
    } cases[] = {{95, 100}, {48, 50}, {-3, 0}, {60, 50}};
    for (const Case& c : cases) {
        std::uint16_t count = 0;
        FLOAT_POINT pts[BEZIER_LINE_CROSSINGS];
        float along[BEZIER_LINE_CROSSINGS];
        // The direction has length 2, yet the reach is 110 to either side, so it counts as a
        // direction only and its length must not stretch the probe. That reach lets all four
        // centres see all three crossings: from -3 the probe still gets to 107, and from 95 it
        // goes back to -15.
        wave->viewIntersectionOnNormal(FLOAT_POINT(c.centre_x, 0), D2_VECTOR(2.0f, 0.0f), 110, &count, pts, along);
        ASSERT_EQ(count, 3) << c.centre_x;
        EXPECT_NEAR(pts[0].x, c.first_x, 1e-3) << c.centre_x;
        // The probe runs from centre - 110 to centre + 110.
        EXPECT_NEAR(along[0], (pts[0].x - (c.centre_x - 110)) / 220, 1e-5);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, OverlapAlongAStretch) {
    auto straight = [](float y) {
        return curveOf(FLOAT_POINT(0, y), FLOAT_POINT(100.0f / 3, y), FLOAT_POINT(200.0f / 3, y), FLOAT_POINT(100, y));
    };
    std::unique_ptr<BEZIER_CURVE> base(straight(0));
    struct Case {
        BEZIER_CURVE* other;
        Boolean want;
    } cases[] = {
        {straight(0.05f), TRUE},
        {straight(-0.05f), TRUE},
        {straight(0.2f), FALSE},
        // Half of it, lying on the base.
        {curveOf(FLOAT_POINT(20, 0), FLOAT_POINT(30, 0), FLOAT_POINT(50, 0), FLOAT_POINT(60, 0)), TRUE},
        // Crossing it.
        {curveOf(FLOAT_POINT(50, -50), FLOAT_POINT(50, -10), FLOAT_POINT(50, 10), FLOAT_POINT(50, 50)), FALSE},
    };
    for (const Case& c : cases) {
        // Ownership of the raw pointer in the table is taken here. The loop uses only checks that
        // carry on after a failure, so the remaining curves are reached and freed too.
        std::unique_ptr<BEZIER_CURVE> other(c.other);
        EXPECT_EQ(base->isOverlapping(*other), c.want);
        // The shorter curve lies wholly on the longer one but not the reverse, so asking both ways
        // shows that the answer does not depend on which curve is asked.
        EXPECT_EQ(other->isOverlapping(*base), c.want) << "either way round";
    }
    // An arch and a copy moved 0.05 down.
    std::unique_ptr<BEZIER_CURVE> arch(
        curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(30, 40), FLOAT_POINT(70, 40), FLOAT_POINT(100, 0)));
    std::unique_ptr<BEZIER_CURVE> moved(
        curveOf(FLOAT_POINT(0, 0.05f), FLOAT_POINT(30, 40.05f), FLOAT_POINT(70, 40.05f), FLOAT_POINT(100, 0.05f)));
    EXPECT_TRUE(arch->isOverlapping(*moved));
    EXPECT_NO_FAILURE();
}

TEST_F(BezierCurveTest, TangentParallelToTheChord) {
    // An S over a slanted chord: farthest from it on each side.
    const FLOAT_POINT c[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(30, 60), FLOAT_POINT(70, -50), FLOAT_POINT(100, 20)};
    std::unique_ptr<BEZIER_CURVE> s(curveOf(c[0], c[1], c[2], c[3]));
    PARAMETER t1 = 0, t2 = 0;
    // Where the distance from the chord is greatest on either side, the tangent runs parallel to
    // the chord. The two parameters can therefore be checked by searching for those extremes.
    s->_viewMaxPointPara(t1, t2);
    // The extremes of the signed distance from the chord, by sampling.
    double lo = 1e9, hi = -1e9, t_lo = 0, t_hi = 0;
    for (int i = 0; i <= 100000; ++i) {
        const double t = i / 100000.0;
        const Dense p = bezierAt(c, t);
        // The cross product of the chord (100, 20) with the point. It is the signed distance times
        // the chord's length, a constant factor that does not move the extremes, and no offset is
        // needed because the chord starts at the origin.
        const double v = p.y * 100 - p.x * 20;
        if (v < lo) lo = v, t_lo = t;
        if (v > hi) hi = v, t_hi = t;
    }
    // Which of the two outputs holds the smaller parameter is left open, so the pairs are put in
    // order before they are compared.
    EXPECT_NEAR(std::min(t1, t2), std::min(t_lo, t_hi), 1e-3);
    EXPECT_NEAR(std::max(t1, t2), std::max(t_lo, t_hi), 1e-3);
    // A chord along an axis: none.
    std::unique_ptr<BEZIER_CURVE> arch(
        curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(30, 40), FLOAT_POINT(80, 40), FLOAT_POINT(100, 0)));
    // Both outputs still hold valid parameters from the S above, so finding -1 in each proves that
    // they were overwritten.
    arch->_viewMaxPointPara(t1, t2);
    EXPECT_EQ(t1, -1.0f);
    EXPECT_EQ(t2, -1.0f);
}

TEST_F(BezierCurveTest, OddPointWhereBothSecondDerivativesVanish) {
    // Built from A and B per coordinate so that -B/A is 0.3 in x and in y.
    std::unique_ptr<BEZIER_CURVE> odd(curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(80.0f / 3, -10.0f / 3),
                                              FLOAT_POINT(-20.0f / 3, -110.0f / 3), FLOAT_POINT(100, 0)));
    PARAMETER t = 0;
    // With A = P3 - 3 P2 + 3 P1 - P0 and B = P0 - 2 P1 + P2, x gives A = 200 and B = -60, and y
    // gives 100 and -30. Both make -B/A equal to 0.3, so a single parameter serves both
    // coordinates.
    odd->_viewOddPointPara(t);
    EXPECT_NEAR(t, 0.3f, 1e-5);
    float second[4];
    // Order 2 yields the weights of the second derivative, about 4.2, -6.6, 0.6 and 1.8 at 0.3. In
    // x they add up to -176 - 4 + 180 = 0, a check that does not use the formula for the
    // parameter.
    BEZIER_CURVE::getBez3Basis(t, second, 2);
    FLOAT_POINT c[4];
    odd->viewControlPts(c);
    float ddx = 0, ddy = 0;
    for (int k = 0; k < 4; ++k) ddx += second[k] * c[k].x, ddy += second[k] * c[k].y;
    EXPECT_NEAR(ddx, 0, 1e-3) << "no acceleration in x there";
    EXPECT_NEAR(ddy, 0, 1e-3) << "nor in y";
    // An ordinary S: the two parameters disagree.
    std::unique_ptr<BEZIER_CURVE> s(
        curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(30, 60), FLOAT_POINT(70, -50), FLOAT_POINT(100, 20)));
    // Here x gives 10 / 20 = 0.5 and y gives 170 / 350, about 0.486. Close is not enough: without
    // a common parameter the answer is -1.
    s->_viewOddPointPara(t);
    EXPECT_EQ(t, -1.0f);
    // A quadratic-like curve (A = 0 in a coordinate): none.
    std::unique_ptr<BEZIER_CURVE> arch(
        curveOf(FLOAT_POINT(0, 0), FLOAT_POINT(0, 10), FLOAT_POINT(10, 10), FLOAT_POINT(10, 0)));
    // In y the terms cancel, 0 - 30 + 30 - 0, so A is 0 and -B/A has no value, although x alone
    // would give 0.5.
    arch->_viewOddPointPara(t);
    EXPECT_EQ(t, -1.0f);
}

}  // namespace
