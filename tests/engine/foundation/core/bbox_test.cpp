/*
 * Checks an inclusive integer pixel box and its float counterpart against literal expected boxes,
 * mostly from case tables. Arguments run top, left, right, bottom, so the second and third numbers
 * are columns and the outer two are rows. The tests go from emptiness and sizes to combining and
 * moving boxes, then to centers and float conversion, and end with subtracting one box from
 * another. Several calls write into caller-supplied objects, so the tests also cover results that
 * alias an input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "engine/foundation/core/bbox.h"

// Printed as (top, left, right, bottom).
void PrintTo(const BBOX& b, std::ostream* os) {
    *os << "(" << b.top << ", " << b.left << ", " << b.right << ", " << b.bottom << ")";
}

namespace {

const BBOX E;  // the empty box (0, 0, -1, -1)

TEST(BboxTest, EmptyBoxesAndSizes) {
    EXPECT_EQ(BBOX(), BBOX(0, 0, -1, -1));
    EXPECT_TRUE(E.isEmpty());
    EXPECT_TRUE(BBOX(5, 0, 9, 4).isEmpty());   // bottom < top
    EXPECT_TRUE(BBOX(0, 5, 4, 9).isEmpty());   // right < left
    EXPECT_FALSE(BBOX(3, 3, 3, 3).isEmpty());  // one pixel
    EXPECT_EQ(E.viewWidth(), 0);
    EXPECT_EQ(E.viewHeight(), 0);
    EXPECT_EQ(BBOX(2, 3, 3, 2).viewWidth(), 1);
    EXPECT_EQ(BBOX(2, 3, 3, 2).viewHeight(), 1);
    // Edges are inclusive, so a size is the difference plus one: columns -2 to 7 give 7 - (-2) + 1
    // = 10, rows -5 to 10 give 16.
    EXPECT_EQ(BBOX(-5, -2, 7, 10).viewWidth(), 10);
    EXPECT_EQ(BBOX(-5, -2, 7, 10).viewHeight(), 16);
    EXPECT_EQ(BBOX(5, 0, 9, 4).viewWidth(), 0);  // empty in height, so width 0 too

    const FLOAT_BBOX fe;
    EXPECT_TRUE(fe.isEmpty());
    EXPECT_EQ(fe.right, -1.0f);
    // The bare difference would be -1 - 0 = -1; an empty box has to report 0 instead.
    EXPECT_EQ(fe.width(), 0.0f);
    // Float edges are coordinates, not pixels, so no one is added: 4.0 - 1.5 = 2.5.
    EXPECT_FLOAT_EQ(FLOAT_BBOX(0, 1.5f, 4.0f, 2).width(), 2.5f);
    EXPECT_FLOAT_EQ(FLOAT_BBOX(0, 1.5f, 4.0f, 2).viewHeight(), 2.0f);
    EXPECT_FALSE(FLOAT_BBOX(1, 1, 1, 1).isEmpty());  // a point box
    EXPECT_EQ(FLOAT_BBOX(1, 1, 1, 1).width(), 0.0f);
}

TEST(BboxTest, ExpandIntersectInflate) {
    struct Case {
        // The intersection is the raw result: larger top and left, smaller right and bottom, with
        // no tidying when the boxes are apart. For E and (1, 2, 3, 4) that gives (1, 2, -1, -1),
        // which is empty but not equal to E. Only clippedTo turns such a result into E, so callers
        // of intersect must test isEmpty and not compare with E.
        BBOX a, b, expanded, intersection;
        bool meet;
        BBOX clipped;  // a clipped to b: the canonical empty box when they do not meet
    };
    const std::vector<Case> cases = {
        {BBOX(0, 0, 9, 9), BBOX(5, -3, 12, 7), BBOX(0, -3, 12, 9), BBOX(5, 0, 9, 7), true, BBOX(5, 0, 9, 7)},
        {E, BBOX(1, 2, 3, 4), BBOX(1, 2, 3, 4), BBOX(1, 2, -1, -1), false, E},  // empty takes the other
        {BBOX(1, 2, 3, 4), E, BBOX(1, 2, 3, 4), BBOX(1, 2, -1, -1), false, E},  // empty other: unchanged
        {BBOX(0, 0, 2, 2), BBOX(10, 10, 12, 12), BBOX(0, 0, 12, 12), BBOX(10, 10, 2, 2), false, E},
        // Sharing one corner pixel; rows shared but columns apart.
        {BBOX(0, 0, 2, 2), BBOX(2, 2, 5, 5), BBOX(0, 0, 5, 5), BBOX(2, 2, 2, 2), true, BBOX(2, 2, 2, 2)},
        {BBOX(0, 0, 2, 9), BBOX(0, 3, 5, 9), BBOX(0, 0, 5, 9), BBOX(0, 3, 2, 9), false, E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " and " + testing::PrintToString(c.b));
        BBOX e = c.a;
        // An empty box must not take part in the minimum and maximum: the zeros in E would
        // otherwise pull (1, 2, 3, 4) out to (0, 0, 3, 4).
        e.expandToInclude(c.b);
        EXPECT_EQ(e, c.expanded);
        BBOX r;
        c.a.intersect(c.b, r);
        EXPECT_EQ(r, c.intersection);
        EXPECT_EQ(c.a.meets(c.b), c.meet);
        // Meeting is symmetric, so each pair is asked both ways round.
        EXPECT_EQ(c.b.meets(c.a), c.meet);
        EXPECT_EQ(c.a.clippedTo(c.b), c.clipped);
    }
    BBOX self(0, 0, 9, 9);
    self.intersect(BBOX(5, -3, 12, 7), self);  // result aliasing this box
    EXPECT_EQ(self, BBOX(5, 0, 9, 7));

    BBOX g(2, 3, 4, 5);
    g.inflate(2);
    EXPECT_EQ(g, BBOX(0, 1, 6, 7));
    EXPECT_EQ(g.movedBy(-3, 10), BBOX(10, -2, 3, 17));  // columns by dx, rows by dy

    // The next steps build on one another: the union (-1.5, 0, 2, 4) grows by 0.5 on each side to
    // (-2, -0.5, 2.5, 4.5), then doubles. These values are exact in binary, which is why plain
    // equality works.
    FLOAT_BBOX f(1, 1, 2, 2);
    f.expandToInclude(FLOAT_BBOX(-1.5f, 0, 1, 4));
    EXPECT_EQ(f, FLOAT_BBOX(-1.5f, 0, 2, 4));
    FLOAT_BBOX fe;
    fe.expandToInclude(FLOAT_BBOX(1, 2, 3, 4));
    EXPECT_EQ(fe, FLOAT_BBOX(1, 2, 3, 4));
    f.inflate(0.5f);
    EXPECT_EQ(f, FLOAT_BBOX(-2.0f, -0.5f, 2.5f, 4.5f));
    f.scale(2.0f);
    EXPECT_EQ(f, FLOAT_BBOX(-4.0f, -1.0f, 5.0f, 9.0f));
    FLOAT_BBOX empty(3, 3, 1, 1);
    // Multiplying the edges would give (-6, -6, -2, -2), whose right and bottom are no longer
    // below left and top, so an empty box would become a filled one.
    empty.scale(-2.0f);  // an empty box is left as it is
    EXPECT_EQ(empty, FLOAT_BBOX(3, 3, 1, 1));
}

TEST(BboxTest, CenterAndTruncation) {
    LONG_POINT p;
    // A marker value: viewCenter may write x and y but must leave the flag alone.
    p.flag = 4;
    BBOX(0, -3, 0, 0).viewCenter(p);
    EXPECT_EQ(p.x, -1);  // -3 / 2 truncated toward zero
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.flag, 4);
    // Both sums are odd: (1 + 8) / 2 gives 4 and (10 + 15) / 2 gives 12.
    BBOX(10, 1, 8, 15).viewCenter(p);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 12);
    BBOX(0, INT32_MAX - 1, INT32_MAX, 0).viewCenter(p);  // the sum exceeds 32 bits
    EXPECT_EQ(p.x, INT32_MAX - 1);

    // Converting a float outside the int range, or a NaN, to an integer is undefined in C++, so
    // setFromFloatBBox has to handle both before the cast: the ends are clamped and NaN becomes 0.
    const float big = 1e20f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        FLOAT_BBOX in;
        BBOX out;
    };
    const std::vector<Case> cases = {
        {FLOAT_BBOX(-0.7f, 1.9f, 2.5f, 3.99f), BBOX(0, 1, 2, 3)},
        {FLOAT_BBOX(-2.5f, -1.0f, -0.2f, 7.0f), BBOX(-2, -1, 0, 7)},
        {FLOAT_BBOX(-big, nan, big, 0.0f), BBOX(INT32_MIN, 0, INT32_MAX, 0)},  // held in range
    };
    for (const Case& c : cases) {
        BBOX b;
        b.setFromFloatBBox(c.in);
        EXPECT_EQ(b, c.out) << c.in.top << " " << c.in.left << " " << c.in.right << " " << c.in.bottom;
    }
}

// This minus other: the outputs in order, boxes as (top, left, right, bottom).
TEST(BboxTest, DifferenceOrderAndEdges) {
    struct Case {
        const char* what;
        BBOX self, other;
        BBOX out[4];
    };
    // The pieces above and below span the full width of this box; left and right fill only the
    // rows shared with the other. In the first case they hold 30, 9, 12 and 40 pixels, which is
    // 91, or 100 less the 9 removed, so nothing is counted twice. Pieces that do not exist are
    // skipped and the later ones move up, so an output's position does not tell which side it came
    // from.
    const std::vector<Case> cases = {
        {"hole in the middle: above, left, right, below", BBOX(0, 0, 9, 9), BBOX(3, 3, 5, 5),
         {BBOX(0, 0, 9, 2), BBOX(3, 0, 2, 5), BBOX(3, 6, 9, 5), BBOX(6, 0, 9, 9)}},
        {"other covers the bottom-right corner: above, then left", BBOX(0, 0, 9, 9), BBOX(5, 5, 20, 20),
         {BBOX(0, 0, 9, 4), BBOX(5, 0, 4, 9), E, E}},
        {"band across: above, then below", BBOX(0, 0, 9, 9), BBOX(3, -5, 20, 5),
         {BBOX(0, 0, 9, 2), BBOX(6, 0, 9, 9), E, E}},
        {"other covers the left part: right only", BBOX(0, 0, 9, 9), BBOX(-1, -1, 4, 20),
         {BBOX(0, 5, 9, 9), E, E, E}},
        {"overlap in the last column only: that column is removed", BBOX(0, 0, 9, 9), BBOX(0, 9, 20, 9),
         {BBOX(0, 0, 8, 9), E, E, E}},
        {"overlap in the first row only: that row is removed", BBOX(0, 0, 9, 9), BBOX(-5, -5, 20, 0),
         {BBOX(1, 0, 9, 9), E, E, E}},
        {"this inside other: nothing", BBOX(0, 0, 9, 9), BBOX(-5, -5, 20, 20), {E, E, E, E}},
        {"equal boxes: nothing", BBOX(0, 0, 9, 9), BBOX(0, 0, 9, 9), {E, E, E, E}},
        {"apart: this box", BBOX(0, 0, 9, 9), BBOX(0, 10, 20, 9), {BBOX(0, 0, 9, 9), E, E, E}},
        {"other empty: this box", BBOX(0, 0, 9, 9), E, {BBOX(0, 0, 9, 9), E, E, E}},
        {"this empty: a copy of the other", E, BBOX(1, 2, 3, 4), {BBOX(1, 2, 3, 4), E, E, E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with a box that no case expects, so an output that viewDifference fails to write
        // shows up as a mismatch, even where E is wanted.
        BBOX out[4] = {BBOX(7, 7, 7, 7), BBOX(7, 7, 7, 7), BBOX(7, 7, 7, 7), BBOX(7, 7, 7, 7)};
        c.self.viewDifference(c.other, out[0], out[1], out[2], out[3]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << "output " << i;
    }
}

TEST(BboxTest, DifferenceOutputsMayAliasInputs) {
    BBOX self(0, 0, 9, 9);
    BBOX other(3, 3, 5, 5);
    BBOX third, fourth;
    // The first two outputs overwrite both inputs, so the edges must be read before anything is
    // stored. If self already held (0, 0, 9, 2), the last piece would end at row 2 instead of row
    // 9.
    self.viewDifference(other, self, other, third, fourth);
    EXPECT_EQ(self, BBOX(0, 0, 9, 2));
    EXPECT_EQ(other, BBOX(3, 0, 2, 5));
    EXPECT_EQ(third, BBOX(3, 6, 9, 5));
    EXPECT_EQ(fourth, BBOX(6, 0, 9, 9));
}

}  // namespace
