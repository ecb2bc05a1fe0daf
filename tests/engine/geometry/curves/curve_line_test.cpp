#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/base/point_array.h"
#include "support/delivered_points.h"
#include "support/test_shape.h"

namespace {

std::vector<float> yAt(const CURLINE& line, std::int32_t x) {
    LINE_CROSSING out[3];
    std::int32_t count = -1;
    line.viewYCrossings(x, out, &count);
    std::vector<float> ys;
    for (std::int32_t k = 0; k < count; ++k) ys.push_back(out[k].value);
    return ys;
}

using Ys = std::vector<float>;

TEST(CurveLineTest, BezierYCrossingsMatchHandComputedPoints) {
    // q (0,0), handles p (0,10) and s (10,10), r (10,0):
    // x(t) = 30t^2 - 20t^3, y(t) = 30t - 30t^2.
    BEZIER_LINE arch;
    arch.setPoints({0, 10}, {0, 0}, {10, 0}, {10, 10});
    // A straight segment with its handles at the thirds: x = 30t, y = 60t.
    BEZIER_LINE straight;
    straight.setPoints({10, 20}, {0, 0}, {30, 60}, {20, 40});

    struct Case {
        const CURLINE* line;
        std::int32_t x;
        Ys ys;
    } cases[] = {
        {&arch, 5, {7.5f}},            // t = 0.5
        {&arch, 0, {0.0f, 0.0f}},      // double root at the start knot, reported twice
        {&arch, 10, {0.0f, 0.0f}},     // double root at the end knot; t = -0.5 is outside
        {&arch, 11, {}},               // beyond the segment
        {&straight, 0, {0.0f}},        // t = 0 exactly
        {&straight, 30, {60.0f}},      // t = 1 exactly
        {&straight, 12, {24.0f}},
        {&straight, 31, {}},
        {&straight, -1, {}},
    };
    for (const Case& c : cases) {
        const Ys got = yAt(*c.line, c.x);
        ASSERT_EQ(got.size(), c.ys.size()) << "x = " << c.x;
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.ys[k], 1e-5) << "x = " << c.x;
    }
    EXPECT_EQ(arch.viewLineKind(), LINE_KIND_BEZIER);
}

TEST(CurveLineTest, CatmullRomSegmentRunsThroughItsKnots) {
    // Neighbours on the line: the segment from q to r is straight, x = 10 + 10t.
    CURLINE line;
    EXPECT_EQ(line.viewLineKind(), LINE_KIND_CURLINE);
    line.setPoints({0, 0}, {10, 5}, {20, 10}, {30, 15});
    EXPECT_EQ(yAt(line, 10), (Ys{5.0f}));
    EXPECT_EQ(yAt(line, 20), (Ys{10.0f}));
    EXPECT_NEAR(yAt(line, 15).at(0), 7.5f, 1e-5);
}

TEST(CurveLineTest, SolveCubicFindsRealRoots) {
    double r[3] = {0, 0, 0};
    Boolean ok[3] = {9, 9, 9};
    solveCubic(1, -6, 11, -6, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
    std::vector<double> roots;
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(ok[k], TRUE);
        roots.push_back(r[k]);
    }
    std::sort(roots.begin(), roots.end());
    EXPECT_NEAR(roots[0], 1.0, 1e-9);
    EXPECT_NEAR(roots[1], 2.0, 1e-9);
    EXPECT_NEAR(roots[2], 3.0, 1e-9);

    // t^3 + t: only t = 0 is real.
    solveCubic(1, 0, 1, 0, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
    EXPECT_EQ(ok[0], TRUE);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(ok[1], FALSE);
    EXPECT_EQ(ok[2], FALSE);

    // One real root (Cardano): t^3 - 8 = 0.
    solveCubic(1, 0, 0, -8, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
    EXPECT_EQ(ok[0], TRUE);
    EXPECT_NEAR(r[0], 2.0, 1e-9);
    EXPECT_EQ(ok[1], FALSE);

    // Degenerate to a line: 4t - 2 = 0.
    solveCubic(0, 0, 4, -2, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
    EXPECT_EQ(ok[0], TRUE);
    EXPECT_EQ(r[0], 0.5);

    // A constant: 0 = 0 holds everywhere (t = 0 stands for it); 5 = 0 never.
    solveCubic(0, 0, 0, 0, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
    EXPECT_EQ(ok[0], TRUE);
    EXPECT_EQ(r[0], 0.0);
    solveCubic(0, 0, 0, 5, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
    EXPECT_EQ(ok[0], FALSE);
    EXPECT_EQ(ok[1], FALSE);
    EXPECT_EQ(ok[2], FALSE);
}

TEST(CurveLineTest, SolveCubicNeverFlagsANaNRoot) {
    // Cubics a (t - r1)(t - r2)(t - r3) with triple and double roots, where
    // rounding pushes Q below 0 or the cosine argument past 1, and random
    // ones, some with roots only hundredths apart: every flagged root is a
    // number and one of the true roots.
    struct Cubic {
        double a, r1, r2, r3;
    };
    std::vector<Cubic> cubics = {{1, 1, 1, 1}, {1, 0.1, 0.1, 0.1}, {1, 0.7, 0.7, 0.7}, {1, 0.6, 0.6, 0.7},
                                 {3, 0.1, 0.1, 0.1}, {-2, 0.25, 0.25, -0.5}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 2000; ++k) {
        const double r1 = u(rng), r2 = k % 3 ? u(rng) : r1, r3 = k % 5 ? u(rng) : r2;
        cubics.push_back({1.0 + k % 4, r1, r2, r3});
    }
    for (const Cubic& c : cubics) {
        const double b = -c.a * (c.r1 + c.r2 + c.r3);
        const double cc = c.a * (c.r1 * c.r2 + c.r1 * c.r3 + c.r2 * c.r3);
        const double d = -c.a * c.r1 * c.r2 * c.r3;
        double r[3] = {0, 0, 0};
        Boolean ok[3] = {FALSE, FALSE, FALSE};
        solveCubic(c.a, b, cc, d, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
        ASSERT_EQ(ok[0], TRUE);
        for (int k = 0; k < 3; ++k) {
            if (!ok[k]) continue;
            ASSERT_TRUE(std::isfinite(r[k])) << c.a << " " << c.r1 << " " << c.r2 << " " << c.r3;
            const double off = std::min({std::fabs(r[k] - c.r1), std::fabs(r[k] - c.r2), std::fabs(r[k] - c.r3)});
            EXPECT_LT(off, 1e-4) << "root " << r[k] << " of " << c.r1 << " " << c.r2 << " " << c.r3;
        }
    }
}

TEST(CurveLineTest, SolveCubicKeepsCloseRootsApart) {
    // Three real roots, two of them a hundredth apart: the discriminant is
    // then far inside the 2^-23 band, and treating it as a double root would
    // move both by half their distance. Every true root has a flagged root
    // next to it.
    struct Cubic {
        double a, r[3];
    } cubics[] = {
        {1, {0.3, 0.31, 0.8}},  {1, {0.4, 0.41, 0.42}}, {1, {0.1, 0.12, 0.95}},
        {1000, {0.5, 0.51, 0.2}}, {-3, {0.25, 0.26, 0.7}}, {1, {-0.5, 0.49, 0.5}},
    };
    for (const Cubic& c : cubics) {
        const double b = -c.a * (c.r[0] + c.r[1] + c.r[2]);
        const double cc = c.a * (c.r[0] * c.r[1] + c.r[0] * c.r[2] + c.r[1] * c.r[2]);
        const double d = -c.a * c.r[0] * c.r[1] * c.r[2];
        double r[3] = {0, 0, 0};
        Boolean ok[3] = {FALSE, FALSE, FALSE};
        solveCubic(c.a, b, cc, d, &r[0], &ok[0], &r[1], &ok[1], &r[2], &ok[2], FALSE);
        for (double want : c.r) {
            double off = 1e9;
            for (int k = 0; k < 3; ++k)
                if (ok[k]) off = std::min(off, std::fabs(r[k] - want));
            EXPECT_LT(off, 1e-6) << "root " << want << " of " << c.r[0] << " " << c.r[1] << " " << c.r[2];
        }
    }
}

TEST(CurveLineTest, BoxesAreExact) {
    // The arch: y(t) = 30t - 30t^2 peaks at 7.5 between its knots.
    BEZIER_LINE arch;
    arch.setPoints({0, 10}, {0, 0}, {10, 0}, {10, 10});
    FLOAT_BBOX box;
    arch.viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 10, 7.5f));
    EXPECT_EQ(arch.viewHeight(), 7.5f);
    EXPECT_EQ(arch.viewIntHeight(), 7);

    // An S with both extremes inside in x, and negative values truncated
    // toward zero in the integer box.
    BEZIER_LINE s;
    s.setPoints({-15, 0}, {-2.5f, -3}, {2.5f, 3}, {15, 0});
    s.viewBBox(box);
    double c[4];
    s.viewCoefficients(0, c);
    float lo = 1e9f, hi = -1e9f;
    for (int k = 0; k <= 100000; ++k) {
        const FLOAT_POINT p = s.viewPointAt(k / 100000.0);
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    EXPECT_NEAR(box.left, lo, 1e-4);
    EXPECT_NEAR(box.right, hi, 1e-4);
    EXPECT_LT(box.left, -2.5f);
    EXPECT_EQ(box.top, -3.0f);
    EXPECT_EQ(box.bottom, 3.0f);
    BBOX ibox;
    s.viewBBox(ibox);
    EXPECT_EQ(ibox.left, static_cast<std::int32_t>(box.left));
    EXPECT_EQ(ibox.top, -3);
    EXPECT_EQ(s.viewIntLeft(), ibox.left);
    EXPECT_EQ(s.viewIntRight(), ibox.right);

    // A segment that starts and ends at one point: the box is that point.
    CURLINE dot;
    dot.setPoints({0, 0}, {4, 5}, {4, 5}, {9, 9});
    dot.viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(5, 4, 4, 5));

    // New points make the box stale.
    arch.setPoints({0, -10}, {0, 0}, {10, 0}, {10, -10});
    EXPECT_EQ(arch.viewTop(), -7.5f);
    EXPECT_EQ(arch.viewBottom(), 0.0f);

    float y = 0;
    Boolean found = FALSE;
    arch.viewBeforeY(&y, &found);
    EXPECT_EQ(y, -10.0f);
    EXPECT_TRUE(found);
}

struct Crossing {
    float value;
    std::int16_t position;
};

std::vector<Crossing> xAt(const CURLINE& line, float y) {
    LINE_CROSSING out[3];
    std::int32_t count = -1;
    line.viewXCrossings(y, out, &count);
    std::vector<Crossing> got;
    for (std::int32_t k = 0; k < count; ++k) got.push_back({out[k].value, out[k].position});
    return got;
}

TEST(CurveLineTest, HorizontalCrossings) {
    // Catmull-Rom with doubled knots: straight and monotone from q to r.
    CURLINE doubled;
    doubled.setPoints({0, 0}, {0, 0}, {10, 20}, {10, 20});
    // The arch (a Bezier line) and a cubic crossing y = 0 three times.
    BEZIER_LINE arch;
    arch.setPoints({0, 10}, {0, 0}, {10, 0}, {10, 10});
    BEZIER_LINE wave;
    wave.setPoints({10, 30}, {0, 0}, {30, 0}, {20, -30});
    // Flat at its start (handle level with the knot), rising to (10, 10).
    BEZIER_LINE flat_start;
    flat_start.setPoints({5, 0}, {0, 0}, {10, 10}, {10, 5});
    // A horizontal segment.
    CURLINE level;
    level.setPoints({-10, 4}, {0, 4}, {10, 4}, {20, 4});

    struct Case {
        const CURLINE* line;
        float y;
        std::vector<Crossing> want;
    } cases[] = {
        {&doubled, 10, {{5, CROSSING_INSIDE}}},
        {&doubled, 0, {{0, CROSSING_AT_START}}},
        {&doubled, 20, {{10, CROSSING_AT_END}}},
        {&doubled, 21, {}},
        {&arch, 0, {{0, CROSSING_AT_START}, {10, CROSSING_AT_END}}},
        {&arch, 7.5f, {}},  // touches at its top: no crossing
        {&arch, 3.75f, {{0.5805826f, CROSSING_INSIDE}, {9.4194174f, CROSSING_INSIDE}}},
        {&flat_start, 0, {{0, CROSSING_AT_START}}},  // tangent at a knot: kept once
        {&level, 4, {}},
        {&level, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<Crossing> got = xAt(*c.line, c.y);
        std::sort(got.begin(), got.end(), [](const Crossing& a, const Crossing& b) { return a.value < b.value; });
        ASSERT_EQ(got.size(), c.want.size()) << "y = " << c.y << " kind " << c.line->viewLineKind();
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].value, c.want[k].value, 1e-4) << "y = " << c.y;
            EXPECT_EQ(got[k].position, c.want[k].position) << "y = " << c.y;
        }
    }
    // The tangent of a crossing is the derivative there.
    LINE_CROSSING out[3];
    std::int32_t count = 0;
    doubled.viewXCrossings(0, out, &count);
    EXPECT_EQ(out[0].tangent.x, 10.0f) << "straight segment: the tangent is r - q";
    EXPECT_EQ(out[0].tangent.y, 20.0f);
    arch.viewXCrossings(3.75f, out, &count);
    ASSERT_EQ(count, 2);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(std::fabs(out[k].tangent.y), 30 * std::sqrt(0.5), 1e-3);

    // Against a dense sampling: as many crossings as sign changes, each near
    // the point where the sampled curve crosses the line.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-20, 20);
    for (int k = 0; k < 300; ++k) {
        BEZIER_LINE line;
        line.setPoints({u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)});
        const float y = u(rng) * 0.5f + 0.123f;
        std::vector<double> sampled;  // x where the sampled polyline crosses y
        FLOAT_POINT prev = line.viewPointAt(0);
        for (int i = 1; i <= 5000; ++i) {
            const FLOAT_POINT p = line.viewPointAt(i / 5000.0);
            if ((prev.y - y) * (p.y - y) < 0)
                sampled.push_back(prev.x + (p.x - prev.x) * (static_cast<double>(y) - prev.y) / (p.y - prev.y));
            prev = p;
        }
        const std::vector<Crossing> got = xAt(line, y);
        EXPECT_EQ(got.size(), sampled.size()) << "curve " << k;
        for (const Crossing& c : got) {
            double best = 1e9;
            for (double x : sampled) best = std::min(best, std::fabs(x - c.value));
            EXPECT_LT(best, 0.02) << "curve " << k;
        }
    }
}

TEST(CurveLineTest, IntersectionWithALine) {
    // Left to right: x = 10 + 20t.
    CURLINE line;
    line.setPoints({0, 0}, {10, 0}, {30, 10}, {40, 10});
    FLOAT_POINT pt;
    Boolean found = FALSE;
    line.viewIntersection(LONG_POINT(20, -100), LONG_POINT(20, 100), &pt, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(pt.x, 20.0f) << "a vertical line gives its own x";
    EXPECT_NEAR(pt.y, 5.0f, 1e-4);
    line.viewIntersection(LONG_POINT(-5, 5), LONG_POINT(0, 5), &pt, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(pt.y, 5.0f) << "a horizontal line gives its own y";
    EXPECT_NEAR(pt.x, 20.0f, 1e-4);
    // A slanted line through (0, 10) and (40, 0): the point lies on both.
    line.viewIntersection(LONG_POINT(0, 10), LONG_POINT(40, 0), &pt, &found);
    EXPECT_TRUE(found);
    EXPECT_NEAR(pt.y, 10 - pt.x / 4, 1e-4);
    double distance = 0;
    FLOAT_POINT nearest;
    line.viewNearestPoint(pt, &distance, &nearest);
    EXPECT_LT(std::fabs(distance), 1e-3);
    // A vertical segment and a vertical line beside it do not meet.
    CURLINE upright;
    upright.setPoints({0, -10}, {0, -10}, {0, 10}, {0, 10});
    upright.viewIntersection(LONG_POINT(5, 0), LONG_POINT(5, 1), &pt, &found);
    EXPECT_FALSE(found);
    // Beyond the segment, and no line at all.
    line.viewIntersection(LONG_POINT(35, 0), LONG_POINT(35, 1), &pt, &found);
    EXPECT_FALSE(found);
    line.viewIntersection(LONG_POINT(20, 5), LONG_POINT(20, 5), &pt, &found);
    EXPECT_FALSE(found);

    // The tone-curve use: a vertical line through a Bezier segment.
    BEZIER_LINE arch;
    arch.setPoints({0, 10}, {0, 0}, {10, 0}, {10, 10});
    arch.viewIntersection(LONG_POINT(5, 0), LONG_POINT(5, 1), &pt, &found);
    EXPECT_TRUE(found);
    EXPECT_NEAR(pt.y, 7.5f, 1e-5);
}

TEST(CurveLineTest, NearestCrossing) {
    // A straight segment of slope 5/3 (Catmull-Rom with doubled knots).
    CURLINE line;
    line.setPoints({0, 0}, {0, 0}, {15, 25}, {15, 25});
    double distance = 0;
    FLOAT_POINT nearest;
    nearest.flag = 3;
    // 3 left of the segment (horizontally) and 5 from it vertically.
    line.viewNearestPoint(FLOAT_POINT(3, 10), &distance, &nearest);
    EXPECT_NEAR(distance, 3.0, 1e-5);
    EXPECT_NEAR(nearest.x, 6.0f, 1e-5);
    EXPECT_EQ(nearest.y, 10.0f);
    EXPECT_EQ(nearest.flag, 0);
    // Below the segment's end: no horizontal crossing, the vertical one wins.
    line.viewNearestPoint(FLOAT_POINT(12, 30), &distance, &nearest);
    EXPECT_NEAR(distance, -10.0, 1e-4);
    EXPECT_EQ(nearest.x, 12.0f);

    // A crossing whose value is exactly 0 still counts.
    CURLINE vertical;
    vertical.setPoints({0, -10}, {0, -10}, {0, 10}, {0, 10});
    vertical.viewNearestPoint(FLOAT_POINT(2, 3), &distance, &nearest);
    EXPECT_EQ(distance, -2.0);
    EXPECT_EQ(nearest.x, 0.0f);
    EXPECT_EQ(nearest.y, 3.0f);
    // Nothing either way.
    vertical.viewNearestPoint(FLOAT_POINT(5, 50), &distance, &nearest);
    EXPECT_EQ(distance, 1000000.0);

    double chord = 0;
    line.viewChordLength(&chord);
    EXPECT_NEAR(chord, std::sqrt(15.0 * 15 + 25 * 25), 1e-9);
}

TEST(CurveLineTest, AssignCopiesThePolynomialAndTheKnots) {
    BEZIER_LINE arch;
    arch.setPoints({0, 10}, {0, 0}, {10, 0}, {10, 10});
    CURLINE copy;
    copy.setPoints({1, 1}, {2, 2}, {3, 3}, {4, 4});
    EXPECT_EQ(copy.assign(arch), &copy);
    EXPECT_EQ(copy.viewStartX(), 0.0f);
    EXPECT_EQ(copy.viewEndX(), 10.0f);
    EXPECT_EQ(copy.viewTop(), 0.0f);
    EXPECT_EQ(copy.viewBottom(), 7.5f);
    EXPECT_EQ(copy.viewLineKind(), LINE_KIND_CURLINE);
    float y = 0;
    Boolean found = FALSE;
    copy.viewBeforeY(&y, &found);
    EXPECT_EQ(y, 1.0f) << "p stays";
    STRLINE other;
    EXPECT_EQ(copy.assign(other), &copy);
    EXPECT_EQ(copy.viewEndX(), 10.0f) << "a straight line is not copied";
}

class CurveLinePathTest : public EngineTest {};

// The whole point path in one call into a large array.
std::vector<LONG_POINT> wholePath(CURLINE& line, const BBOX& clip, std::int32_t step) {
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(100000));
    Boolean complete = FALSE;
    std::int16_t counter = 0;
    line.loadPointPath(clip, step, array.get(), &complete, counter);
    EXPECT_TRUE(complete);
    const DeliveredPoints got = deliveredOf(*array);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got.flags[i], static_cast<std::int16_t>(i)) << "the counter runs with the points";
    EXPECT_EQ(counter, static_cast<std::int16_t>(got.size()));
    return got.points;
}

const BBOX EVERYWHERE(-100000, -100000, 100000, 100000);

TEST_F(CurveLinePathTest, StepsFollowTheChordAndThePointInterval) {
    CURLINE line;
    line.setPoints({-10, 0}, {0, 0}, {10, 0}, {20, 0});
    std::vector<LONG_POINT> points = wholePath(line, EVERYWHERE, 1);
    EXPECT_EQ(line.viewPathState().step_count, 10);
    ASSERT_EQ(points.size(), 10u) << "the start knot is left out";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(points[i].x, i + 1);
    line.setPoints({-10, 0}, {0, 0}, {10, 0}, {20, 0});
    points = wholePath(line, EVERYWHERE, 4);
    EXPECT_EQ(line.viewPathState().step_count, 3) << "(4 + 10 - 1) / 4";
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().x, 10) << "the end knot closes the walk";

    // A segment that starts and ends at one point still gives a point.
    CURLINE dot;
    dot.setPoints({0, 0}, {5.5f, 5.5f}, {5.7f, 5.2f}, {9, 9});
    points = wholePath(dot, EVERYWHERE, 1);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points[0].x, 5);
    EXPECT_EQ(points[0].y, 5);

    // Entirely outside the clip box: nothing, complete.
    line.setPoints({-10, 0}, {0, 0}, {10, 0}, {20, 0});
    EXPECT_TRUE(wholePath(line, BBOX(50, 50, 60, 60), 1).empty());
    // Partly inside: only the points inside.
    line.setPoints({-10, 0}, {0, 0}, {10, 0}, {20, 0});
    points = wholePath(line, BBOX(-5, 3, 6, 5), 1);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.front().x, 3);
    EXPECT_EQ(points.back().x, 6);
    EXPECT_NO_FAILURE();
}

TEST_F(CurveLinePathTest, ASmallArrayResumesWithoutLosingOrRepeatingAStep) {
    BEZIER_LINE line;  // the CURLINE walk on a Bezier polynomial
    line.setPoints({10, 60}, {0, 0}, {60, 10}, {50, 70});
    const std::vector<LONG_POINT> whole = wholePath(line, EVERYWHERE, 1);
    ASSERT_GT(whole.size(), 20u);

    line.setPoints({10, 60}, {0, 0}, {60, 10}, {50, 70});
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(7));
    DeliveredPoints pieces;
    std::int16_t counter = 0;
    Boolean complete = FALSE;
    int calls = 0;
    while (!complete && calls < 1000) {
        array->setPointCount(0);
        static_cast<CURLINE&>(line).loadPointPath(EVERYWHERE, 1, array.get(), &complete, counter);
        ++calls;
        pieces.take(*array);
    }
    for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_GT(pieces.flags[i], pieces.flags[i - 1]) << "the counter only grows";
    EXPECT_TRUE(complete);
    EXPECT_EQ(calls, static_cast<int>((whole.size() + 6) / 7));
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces.points[i].x, whole[i].x) << i;
        EXPECT_EQ(pieces.points[i].y, whole[i].y) << i;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(CurveLinePathTest, RasterMatchesThePolynomialSampledFinely) {
    // Catmull-Rom segments of smooth chains (their speed stays near the chord
    // length), in every direction; then segments that move much faster than
    // their chord (far neighbours, a Bezier loop walked by the same forward
    // differences), where steps counted from the chord alone leave gaps.
    struct Segment {
        bool bezier;
        FLOAT_POINT p, q, r, s;
    } segments[] = {
        {false, {0, 0}, {10, 5}, {40, 20}, {60, 10}},
        {false, {100, 100}, {80, 90}, {40, 95}, {20, 130}},
        {false, {5, 60}, {10, 40}, {20, 10.5f}, {45, 2}},
        {false, {-20, -20}, {-10.5f, -3.25f}, {12.75f, 8.5f}, {30, 30}},
        {false, {0, 0}, {3, 0.5f}, {103, 4.5f}, {110, 5}},
        {false, {-200, -50}, {0, 0}, {10, 5}, {210, 80}},
        {true, {80, 60}, {0.5f, 0.5f}, {10.5f, 0.5f}, {-70, 60}},
    };
    for (const Segment& g : segments) {
        BEZIER_LINE bezier;
        CURLINE catmull_rom;
        SCOPED_TRACE(testing::Message() << "segment " << (&g - segments));
        CURLINE& line = g.bezier ? static_cast<CURLINE&>(bezier) : catmull_rom;
        line.setPoints(g.p, g.q, g.r, g.s);
        const std::vector<LONG_POINT> points = wholePath(line, EVERYWHERE, 1);
        // The reference raster: the polynomial at 1/64 steps of its length.
        double length = 0;
        for (int i = 1; i <= 4096; ++i) {
            const FLOAT_POINT a = line.viewPointAt((i - 1) / 4096.0), b = line.viewPointAt(i / 4096.0);
            length += std::hypot(b.x - a.x, b.y - a.y);
        }
        const int samples = static_cast<int>(length * 64) + 1;
        std::set<std::pair<int, int>> reference;
        for (int i = 0; i <= samples; ++i) {
            const FLOAT_POINT p = line.viewPointAt(static_cast<double>(i) / samples);
            reference.insert({static_cast<int>(std::trunc(p.x)), static_cast<int>(std::trunc(p.y))});
        }
        auto near_reference = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (reference.count({x + dx, y + dy})) return true;
            return false;
        };
        ASSERT_FALSE(points.empty());
        LONG_POINT prev = toLongPoint(g.q);
        for (const LONG_POINT& p : points) {
            EXPECT_TRUE(near_reference(p.x, p.y)) << "(" << p.x << ", " << p.y << ") is off the curve";
            EXPECT_LE(std::max(std::abs(p.x - prev.x), std::abs(p.y - prev.y)), 1)
                << "gap before (" << p.x << ", " << p.y << ")";
            prev = p;
        }
        EXPECT_EQ(points.back().x, toLongPoint(g.r).x);
        EXPECT_EQ(points.back().y, toLongPoint(g.r).y);
        // Every pixel of the reference has a produced pixel next to it.
        std::set<std::pair<int, int>> produced;
        for (const LONG_POINT& p : points) produced.insert({p.x, p.y});
        produced.insert({toLongPoint(g.q).x, toLongPoint(g.q).y});
        for (const auto& [x, y] : reference) {
            bool covered = false;
            for (int dy = -1; dy <= 1 && !covered; ++dy)
                for (int dx = -1; dx <= 1 && !covered; ++dx) covered = produced.count({x + dx, y + dy}) > 0;
            EXPECT_TRUE(covered) << "reference pixel (" << x << ", " << y << ") has no point near it";
        }
    }
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Bezier line

// Resets the process-wide geometry state around each case.
class BezierLineTest : public ShapeTest {};

TEST_F(BezierLineTest, PolynomialOfTheControlPolygon) {
    BEZIER_LINE arch;
    arch.setPoints({0, 10}, {0, 0}, {10, 0}, {10, 10});
    const FLOAT_POINT mid = arch.viewPointAt(0.5);
    EXPECT_EQ(mid.x, 5.0f);
    EXPECT_EQ(mid.y, 7.5f);
    // Handles on their knots: a = 2q - 2r, b = 3r - 3q, c = 0, d = q, and
    // the straight case of the horizontal crossings.
    BEZIER_LINE straight;
    straight.setPoints({1, 2}, {1, 2}, {7, 14}, {7, 14});
    double c[4];
    straight.viewCoefficients(0, c);
    EXPECT_EQ(c[0], -12.0);
    EXPECT_EQ(c[1], 18.0);
    EXPECT_EQ(c[2], 0.0);
    EXPECT_EQ(c[3], 1.0);
    LINE_CROSSING out[3];
    std::int32_t count = 0;
    straight.viewXCrossings(8, out, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(out[0].value, 4.0f);
    EXPECT_EQ(out[0].tangent.x, 6.0f);
}

TEST_F(BezierLineTest, PointPathThroughTheCurvesPolyline) {
    BEZIER_LINE line;
    line.setPoints({3.5f, 40}, {0.5f, 0.5f}, {100.5f, 0.5f}, {70.5f, 60});
    const BBOX clip(0, 0, 10, 10);  // not applied

    std::unique_ptr<POINT_ARRAY> big(POINT_ARRAY::create(200));
    Boolean complete = FALSE;
    std::int16_t counter = 5;
    line.loadPointPath(clip, 4, big.get(), &complete, counter);
    EXPECT_TRUE(complete);
    EXPECT_EQ(counter, 205) << "the counter grows by the capacity";
    const DeliveredPoints delivered = deliveredOf(*big);
    const std::vector<LONG_POINT>& whole = delivered.points;
    ASSERT_GT(whole.size(), 4u);
    EXPECT_EQ(whole.front().x, 0);
    EXPECT_EQ(whole.back().x, 100);
    bool outside = false;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(delivered.flags[i], 0) << "leading word 0, not the counter";
        outside = outside || whole[i].x > 10 || whole[i].y > 10;
    }
    EXPECT_TRUE(outside) << "points outside the clip box are produced too";
    EXPECT_EQ(geometryState().bezier_line_curve, nullptr) << "a complete export lets the curve go";

    // A small array: incomplete, then the same polyline continues.
    std::unique_ptr<POINT_ARRAY> small(POINT_ARRAY::create(3));
    std::vector<LONG_POINT> got;
    int calls = 0;
    counter = 0;
    do {
        small->setPointCount(0);
        line.loadPointPath(clip, 1, small.get(), &complete, counter);
        const std::vector<LONG_POINT> part = deliveredOf(*small).points;
        got.insert(got.end(), part.begin(), part.end());
        ++calls;
        if (!complete) {
            EXPECT_NE(geometryState().bezier_line_curve, nullptr);
        }
    } while (!complete && calls < 100);
    EXPECT_TRUE(complete);
    EXPECT_EQ(counter, 3 * calls);
    ASSERT_EQ(got.size(), whole.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, whole[i].x) << i;
        EXPECT_EQ(got[i].y, whole[i].y) << i;
    }

    // Another line's points after a complete export start a new one.
    BEZIER_LINE other;
    other.setPoints({0, 0}, {0, 0}, {20, 0}, {20, 0});
    big->setPointCount(0);
    other.loadPointPath(clip, 1, big.get(), &complete, counter);
    const std::vector<LONG_POINT> two = deliveredOf(*big).points;
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].x, 20);
    EXPECT_NO_FAILURE();
}

TEST_F(BezierLineTest, AFailedPointPathEndsTheExport) {
    // A plain curve's export left unfinished, then a Bezier line whose handle
    // is not a number: its curve refuses the point, and the call ends every
    // export in progress with the counter unchanged.
    const FLOAT_POINT control[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(3, 3.5f), FLOAT_POINT(7, 3.5f), FLOAT_POINT(10, 0)};
    BEZIER_CURVE stale(control, BEZIER_FROM_CONTROL_PTS);
    std::unique_ptr<POINT_ARRAY> one(POINT_ARRAY::create(1));
    Boolean complete = TRUE;
    stale.loadPointPath(one.get(), &complete, 1.0f, BBOX());
    ASSERT_FALSE(complete);
    ASSERT_NE(geometryState().bezier_path_loop, nullptr);

    BEZIER_LINE broken;
    broken.setPoints({std::nanf(""), 5}, {100, 100}, {120, 100}, {115, 110});
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(50));
    std::int16_t counter = 7;
    broken.loadPointPath(EVERYWHERE, 1, array.get(), &complete, counter);
    EXPECT_EQ(takeCode(), BEZIER_NOT_FINITE);
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(array->viewPointCount(), 0);
    EXPECT_EQ(geometryState().bezier_line_curve, nullptr);
    EXPECT_EQ(geometryState().bezier_path_loop, nullptr);

    // The next line's path is its own, not the rest of either export.
    BEZIER_LINE good;
    good.setPoints({100, 100}, {100, 100}, {120, 100}, {120, 100});
    good.loadPointPath(EVERYWHERE, 1, array.get(), &complete, counter);
    EXPECT_TRUE(complete);
    const std::vector<LONG_POINT> points = deliveredOf(*array).points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 100);
    EXPECT_EQ(points[1].x, 120);
    EXPECT_NO_FAILURE();
}

TEST_F(BezierLineTest, SplitHandles) {
    // x rises throughout the window: one x root.
    const FLOAT_POINT q(0, 0), p(10, 20), s(30, 20), r(40, 0);
    BEZIER_LINE line;
    line.setPoints(p, q, r, s);
    FLOAT_POINT o1, o2, o3, o4;
    auto expectPoint = [](const FLOAT_POINT& got, const FLOAT_POINT& want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-4) << what;
        EXPECT_NEAR(got.y, want.y, 1e-4) << what;
        EXPECT_EQ(got.flag, 0) << what;
    };
    line.viewSplitHandles(q, p, q, r, s, &o1, &o2, &o3, &o4);
    expectPoint(o1, q, "t = 0: out1 q");
    expectPoint(o2, q, "out2 q");
    expectPoint(o3, p, "out3 p");
    expectPoint(o4, s, "out4 s");
    line.viewSplitHandles(r, p, q, r, s, &o1, &o2, &o3, &o4);
    expectPoint(o1, p, "t = 1: out1 p");
    expectPoint(o2, s, "out2 s");
    expectPoint(o3, r, "out3 r");
    expectPoint(o4, r, "out4 r");
    // The middle: x(0.5) = 20; y does not matter with one x root.
    line.viewSplitHandles(FLOAT_POINT(20, -300), p, q, r, s, &o1, &o2, &o3, &o4);
    expectPoint(o1, FLOAT_POINT(5, 10), "t = 0.5");
    expectPoint(o2, FLOAT_POINT(12.5f, 15), "t = 0.5");
    expectPoint(o3, FLOAT_POINT(27.5f, 15), "t = 0.5");
    expectPoint(o4, FLOAT_POINT(35, 10), "t = 0.5");
    // Beyond the ends (t = 1.1 and t = -0.11 in the window): held to 1 and 0.
    line.viewSplitHandles(FLOAT_POINT(43, 0), p, q, r, s, &o1, &o2, &o3, &o4);
    expectPoint(o2, s, "held to t = 1");
    expectPoint(o3, r, "held to t = 1");
    line.viewSplitHandles(FLOAT_POINT(-3, 0), p, q, r, s, &o1, &o2, &o3, &o4);
    expectPoint(o2, q, "held to t = 0");
    expectPoint(o3, p, "held to t = 0");
    // No x root in the window: t = 0.
    line.viewSplitHandles(FLOAT_POINT(500, 0), p, q, r, s, &o1, &o2, &o3, &o4);
    expectPoint(o2, q, "no root: t = 0");

    // A loop in x: three x roots; y picks the right one.
    const FLOAT_POINT lq(0, 0), lp(60, 30), ls(-20, 60), lr(40, 90);
    BEZIER_LINE loop;
    loop.setPoints(lp, lq, lr, ls);
    for (double t : {0.15, 0.5, 0.85}) {
        const FLOAT_POINT at = loop.viewPointAt(t);
        loop.viewSplitHandles(at, lp, lq, lr, ls, &o1, &o2, &o3, &o4);
        // out2 and out3 straddle the new knot on its tangent: the knot lies
        // on the segment between them at t.
        EXPECT_NEAR(o2.x + t * (o3.x - o2.x), at.x, 1e-3) << t;
        EXPECT_NEAR(o2.y + t * (o3.y - o2.y), at.y, 1e-3) << t;
    }
}

}  // namespace
