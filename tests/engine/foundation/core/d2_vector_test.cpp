/*
 * Checks a float 2D vector: the ways to build and reassign it, the vectors derived from it, and
 * its two angle functions. The length is checked beside the components after most operations,
 * since the two must agree however the vector was made. The unsigned angle and the directed
 * angleTo are tested apart because they differ in range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/foundation/core/d2_vector.h"
#include "support/engine_test.h"

namespace {

class D2VectorTest : public EngineTest {};

constexpr double PI = std::numbers::pi;

TEST_F(D2VectorTest, ConstructionAndLength) {
    const float from[2] = {1.0f, 1.0f};
    const float to[2] = {4.0f, 5.0f};
    const D2_VECTOR vectors[] = {
        D2_VECTOR(3.0f, 4.0f),
        D2_VECTOR(FLOAT_POINT(3.0f, 4.0f)),
        D2_VECTOR(FLOAT_POINT(1.0f, 1.0f), FLOAT_POINT(4.0f, 5.0f)),
        D2_VECTOR(from, to),
        D2_VECTOR(to + 0),  // origin to (4, 5)
    };
    // Only the first four are the vector (3, 4); the fifth starts at the origin and is checked
    // after the loop, with length sqrt(16 + 25).
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vectors[i].viewDx(), 3.0f);
        EXPECT_EQ(vectors[i].viewDy(), 4.0f);
        EXPECT_EQ(vectors[i].viewLength(), 5.0f);
    }
    EXPECT_FLOAT_EQ(vectors[4].viewLength(), std::sqrt(41.0f));

    D2_VECTOR v(1.0f, 0.0f);
    v.set(from, to);
    EXPECT_EQ(v.viewLength(), 5.0f);
    v.set(FLOAT_POINT(0, 0), FLOAT_POINT(-6, 8));
    EXPECT_EQ(v.viewLength(), 10.0f);
    v.set(0.0f, -2.0f);
    EXPECT_EQ(v.viewLength(), 2.0f);
    const D2_VECTOR copy(v);
    EXPECT_EQ(copy.viewDy(), -2.0f);
    EXPECT_EQ(copy.viewLength(), 2.0f);
    // Starts with a nonzero length, so an assignment that copied only the components would be
    // caught.
    D2_VECTOR assigned(9.0f, 9.0f);
    assigned = D2_VECTOR(0.0f, 0.0f);
    EXPECT_EQ(assigned.viewDx(), 0.0f);
    EXPECT_EQ(assigned.viewLength(), 0.0f);
}

TEST_F(D2VectorTest, NormalizeBelowThresholdGivesZero) {
    struct Case {
        float dx, dy, want_dx, want_dy, want_length;
    };
    const Case cases[] = {
        {3.0f, 4.0f, 0.6f, 0.8f, 1.0f},
        {-0.0000101f, 0.0f, -1.0f, 0.0f, 1.0f},  // just above 0.00001
        {0.000009f, 0.0f, 0.0f, 0.0f, 0.0f},     // length 0.000009
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        const D2_VECTOR n = D2_VECTOR(c.dx, c.dy).normalize();
        EXPECT_FLOAT_EQ(n.viewDx(), c.want_dx);
        EXPECT_FLOAT_EQ(n.viewDy(), c.want_dy);
        // Compared exactly, unlike the components: the length must read 1 or 0 even when the
        // rounded components do not square to precisely 1.
        EXPECT_EQ(n.viewLength(), c.want_length);
    }
}

TEST_F(D2VectorTest, PerpendicularScaleCrossAngle) {
    const D2_VECTOR v(3.0f, 4.0f);
    // The turn maps (dx, dy) to (dy, -dx), which is clockwise when y points up; the opposite turn
    // would give (-4, 3).
    const D2_VECTOR p = v.perpendicular();
    EXPECT_EQ(p.viewDx(), 4.0f);
    EXPECT_EQ(p.viewDy(), -3.0f);
    EXPECT_EQ(p.viewLength(), 5.0f);
    const D2_VECTOR s = v.scale(-2.0f);
    EXPECT_EQ(s.viewDx(), -6.0f);
    EXPECT_EQ(s.viewDy(), -8.0f);
    // A negative factor reverses the direction, but the length uses its magnitude: 5 * 2 = 10.
    EXPECT_EQ(s.viewLength(), 10.0f);
    EXPECT_EQ(v.cross(D2_VECTOR(1.0f, 2.0f)), 3.0f * 2.0f - 4.0f * 1.0f);

    EXPECT_FLOAT_EQ(D2_VECTOR(1, 0).angle(D2_VECTOR(0, 1)), static_cast<float>(PI / 2));
    EXPECT_FLOAT_EQ(D2_VECTOR(1, 0).angle(D2_VECTOR(-1, 0)), static_cast<float>(PI));
    // A unit vector against itself: rounding may carry the dot product past 1.
    for (float a = 0.05f; a < 6.3f; a += 0.05f) {
        const D2_VECTOR u = D2_VECTOR(std::cos(a), std::sin(a)).normalize();
        const float angle = u.angle(u);
        ASSERT_FALSE(std::isnan(angle)) << a;
        // The arc cosine is steep near 1: a dot product one float step below it, about 1 - 6e-8,
        // already gives an angle near 3.5e-4, so a tighter bound could fail on rounding alone.
        EXPECT_NEAR(angle, 0.0f, 1e-3f);
    }
}

TEST_F(D2VectorTest, AngleToRunsCounterclockwiseFromZeroToTwoPi) {
    struct Case {
        float ax, ay, bx, by;
        double want;
    };
    // The order of the pair matters: from (1, 1) at 45 degrees counterclockwise to (1, 0) is 315
    // degrees, or 7 * PI / 4. Lengths have no effect. The -PI for a zero vector lies outside the
    // normal range, so callers can tell it from a real angle.
    const Case cases[] = {
        {1, 0, 0, 1, PI / 2},     {1, 0, 0, -1, 3 * PI / 2}, {1, 0, -2, 0, PI},
        {1, 0, 5, 0, 0.0},        {0, 3, 0, 1, 0.0},          {0, 3, 0, -1, PI},
        {1, 1, 1, 0, 7 * PI / 4}, {1, 0, 1, 1, PI / 4},
        {0, 0, 1, 0, -PI},        {1, 0, 0, 0, -PI},  // a zero vector
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.ax << ", " << c.ay << ") to (" << c.bx << ", " << c.by << ")");
        // The call depth must be the same afterwards on each path, including the one for zero
        // vectors.
        const int depth = statusStack.call_depth;
        EXPECT_NEAR(D2_VECTOR(c.ax, c.ay).angleTo(D2_VECTOR(c.bx, c.by)), c.want, 1e-6);
        EXPECT_EQ(statusStack.call_depth, depth);
    }
}

}  // namespace
