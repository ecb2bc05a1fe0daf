/*
 * Pins down how the integer and float points treat the flag word that sits beside their
 * coordinates. A copy-constructed point and the result of a division start with flag 0, while
 * assignment, in-place scaling and conversion between the two types carry the flag along. The
 * float results compared here are exact in binary, so EXPECT_EQ can be used on them directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/core/points.h"

namespace {

TEST(PointsTest, CopyClearsLeadingWordAssignmentKeepsIt) {
    LONG_POINT lp(3, -4);
    lp.flag = 5;
    const LONG_POINT lcopy(lp);
    EXPECT_EQ(lcopy.flag, 0);
    EXPECT_EQ(lcopy.x, 3);
    EXPECT_EQ(lcopy.y, -4);
    LONG_POINT lassigned;
    lassigned = lp;
    EXPECT_EQ(lassigned.flag, 5);
    EXPECT_EQ(lassigned.y, -4);

    FLOAT_POINT fp(1.5f, -2.25f);
    fp.flag = 5;
    const FLOAT_POINT fcopy(fp);
    EXPECT_EQ(fcopy.flag, 0);
    EXPECT_EQ(fcopy.x, 1.5f);
    FLOAT_POINT fassigned;
    fassigned = fp;
    EXPECT_EQ(fassigned.flag, 5);
    EXPECT_EQ(fassigned.y, -2.25f);

    // Conversion from an integer point copies the leading word.
    const FLOAT_POINT converted(lp);
    EXPECT_EQ(converted.flag, 5);
    EXPECT_EQ(converted.x, 3.0f);
    EXPECT_EQ(converted.y, -4.0f);
}

TEST(PointsTest, FloatPointArithmetic) {
    FLOAT_POINT p;
    EXPECT_EQ(p.flag, 0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    p.set(2.0f, -6.0f);
    p.flag = 3;
    p.scale(1.5f);
    EXPECT_EQ(p.viewX(), 3.0f);
    EXPECT_EQ(p.viewY(), -9.0f);
    EXPECT_EQ(p.flag, 3);
    // Division builds a new point, so q.flag is 0 although p.flag is 3, and p keeps its own x of 3
    // for the last check below.
    const FLOAT_POINT q = p / 2.0f;
    EXPECT_EQ(q.flag, 0);
    EXPECT_EQ(q.x, 1.5f);
    EXPECT_EQ(q.y, -4.5f);
    p.setY(7.0f);
    EXPECT_EQ(p.y, 7.0f);
    EXPECT_EQ(p.x, 3.0f);
}

TEST(PointsTest, FloatToIntegerTruncatesTowardZeroAndKeepsTheLeadingWord) {
    FLOAT_POINT f(-2.7f, 3.9f);
    f.flag = 9;
    const LONG_POINT l = toLongPoint(f);
    EXPECT_EQ(l.x, -2);
    EXPECT_EQ(l.y, 3);
    EXPECT_EQ(l.flag, 9);
    // Values no 32-bit integer holds are held at its ends; NaN gives 0.
    const LONG_POINT far = toLongPoint(FLOAT_POINT(1e20f, -INFINITY));
    EXPECT_EQ(far.x, INT32_MAX);
    EXPECT_EQ(far.y, INT32_MIN);
    EXPECT_EQ(toLongPoint(FLOAT_POINT(NAN, 0.5f)).x, 0);
}

}  // namespace
