#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/geometry/curve_line.h"
#include "support/engine_test.h"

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
}

}  // namespace
