// The shape set calculator: its caches and constructors, and the union,
// difference and overlap of loop sets checked against the reference raster
// of loop_raster.h (a table of hard cases, then random pairs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/pixels/color/pix_types.h"
#include "support/loop_fixture.h"
#include "support/loop_raster.h"
#include "support/engine_test.h"
#include "support/test_shape.h"

namespace {

using namespace loop_raster;

// Builds pairs of loop sets, runs union, difference and overlap on them through SHAPE_SET_CAL, and
// checks the results against fixed answers, an independent raster reference or area identities.
// Plain point rings become calculators through cal(), run() picks the operation, and setOf() or
// referenceOf() turns the outcome back into rings that the reference functions can measure.
// Operations hand back a new calculator that the caller must own, or null when nothing is left or
// the input is refused. checkAllOps() is the shared path for the polygon tables and random pairs.
// Curve tests add their own helpers, because they also check that curve elements survive.
class ShapeSetCalTest : public EngineTest {
protected:
    static std::unique_ptr<SHAPE_SET_CAL> cal(const Set& set) {
        std::unique_ptr<SHAPE_SET_CAL> c(calculatorOf(set));
        return c;
    }
    // The answer is a new object, or null, so callers wrap it in a unique_ptr at once. The operand
    // order matters: difference takes b away from a, while the multiplication operator gives the
    // overlap.
    static SHAPE_SET_CAL* run(SHAPE_SET_CAL& a, SHAPE_SET_CAL& b, Op op) {
        return op == Op::UNION ? a.plus(&b) : op == Op::DIFFERENCE ? a.minus(&b) : a * b;
    }
    // Starts at the corner with the smallest coordinates and goes along x first, the winding whose
    // signed area is positive. square(0, 0, 10) gives (0, 0), (10, 0), (10, 10), (0, 10); the
    // closing point is not repeated, since rings close implicitly.
    static Ring square(double x, double y, double side) {
        return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    }
    // The arguments run left, top, right, bottom, which differs from the box types in these tests:
    // BBOX and FLOAT_BBOX take top, left, right, bottom.
    static Ring rect(double l, double t, double r, double b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }
    // Takes the ring by value, so the caller's ring keeps its order. Reversing the points negates
    // the signed area, which is how the tests make holes and loops of opposite orientation.
    static Ring reversed(Ring r) {
        std::reverse(r.begin(), r.end());
        return r;
    }
    // The first vertex lies at angle 0 and the last one short of a full turn, so no point is
    // doubled. With n = 64, vertices 0 and 32 lie on the horizontal axis, which lets two circles
    // of radius 20 with centres 40 apart touch at about (20, 0), vertex to vertex.
    static Ring polygonCircle(double cx, double cy, double radius, int n) {
        Ring r;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            r.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
        }
        return r;
    }
    // The even-odd area.
    static double areaOf(const Set& set) { return exactArea(set, {}, Op::UNION); }

    // Runs the three operations on copies of a and b and checks each result
    // against the reference; the operands must come back unchanged.
    void checkAllOps(const Set& a_in, const Set& b_in, double scale, const std::string& label) {
        // The calculator stores float points, so the inputs are brought to float first. Otherwise
        // the reference would judge the result against coordinates slightly different from those
        // the operation worked on.
        const Set a = floated(a_in), b = floated(b_in);
        for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
            // Operands are built anew for each operation, so a change made by one operation cannot
            // influence the next and is reported under the right name.
            auto ca = cal(a);
            auto cb = cal(b);
            ASSERT_NO_FAILURE() << label;
            // The snapshots must come before run(), because they are what the operands are
            // compared with at the end of the pass.
            const Set before_a = setOf(ca.get()), before_b = setOf(cb.get());
            std::unique_ptr<SHAPE_SET_CAL> result(run(*ca, *cb, op));
            ASSERT_NO_FAILURE() << label << " " << name(op);
            const Set got = setOf(result.get());
            // Sets whose boxes are apart come back as copies of their loops,
            // oriented as they were.
            const FLOAT_BBOX& box_a = ca->_updateBBox();
            const FLOAT_BBOX& box_b = cb->_updateBBox();
            // The comparisons are strict, so boxes that share an edge are not apart: for squares
            // at x 0 to 20 and 20 to 40, 20 > 20 is false. Such pairs go through the real
            // operation, and compare() gets true as its last argument; it gets false just for the
            // plain copies.
            const bool apart = box_a.left > box_b.right || box_b.left > box_a.right || box_a.top > box_b.bottom ||
                               box_b.top > box_a.bottom;
            const Verdict v = compare(a, b, op, got, scale, !apart);
            EXPECT_TRUE(v.ok) << label << " " << name(op) << ": " << v.why;
            // A verdict that examined no sample would be ok without proving anything, so at least
            // one checked sample is required.
            EXPECT_GT(v.checked, 0) << label;
            EXPECT_TRUE(sameSets(setOf(ca.get()), before_a)) << label << " " << name(op) << ": first operand changed";
            EXPECT_TRUE(sameSets(setOf(cb.get()), before_b)) << label << " " << name(op) << ": second operand changed";
        }
    }
    // An exact comparison that depends on order: the same number of loops in the same sequence,
    // each with the same start point, direction and float values. A ring that is merely rotated or
    // reversed counts as different, which is what makes this fit for detecting changed operands
    // and true copies.
    static bool sameSets(const Set& x, const Set& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].size() != y[i].size()) return false;
            for (std::size_t k = 0; k < x[i].size(); ++k)
                if (x[i][k].x != y[i][k].x || x[i][k].y != y[i][k].y) return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// Construction and caches

TEST_F(ShapeSetCalTest, BoxCoversItsLastRowAndColumn) {
    // The box arguments are top 10, left 20, right 30, bottom 40. Right and bottom name the last
    // column and row, so the outline goes 0.9375 further, to x = 30.9375 and y = 40.9375, while
    // left and top stay as given.
    SHAPE_SET_CAL box(BBOX(10, 20, 30, 40));
    ASSERT_NO_FAILURE();
    ASSERT_EQ(box.viewLoops()->viewNumLoops(), 1);
    LOOP* loop = box.viewLoops()->viewLoopAt(0);
    ASSERT_EQ(loop->viewNumOfElmts(), 4);
    // The expected values are compared with exact equality. That works because 0.9375 is 15/16,
    // which a float holds exactly at this size.
    const float want[4][2] = {{20, 10}, {30.9375f, 10}, {30.9375f, 40.9375f}, {20, 40.9375f}};
    for (std::int32_t i = 0; i < 4; ++i) {
        const FLOAT_POINT p = loop->viewElmtAt(i)->viewStartPt();
        EXPECT_EQ(p.x, want[i][0]) << i;
        EXPECT_EQ(p.y, want[i][1]) << i;
    }
    EXPECT_GT(loop->viewArea(), 0.0f);
    EXPECT_EQ(loop->viewOwner(), &box);
    // The box constructor fills the cached box straight away but leaves kind and element count at
    // 0; _recount() below brings them to the polygon kind and 4.
    EXPECT_EQ(box.viewKind(), 0);
    EXPECT_EQ(box.viewElmtCount(), 0);
    EXPECT_EQ(box.viewCachedBBox(), FLOAT_BBOX(10, 20, 30.9375f, 40.9375f));
    box._recount();
    EXPECT_EQ(box.viewElmtCount(), 4);
    EXPECT_EQ(box.viewKind(), LOOP_KIND_POLYGON);
}

TEST_F(ShapeSetCalTest, ListWithoutElementsIsRefusedSilently) {
    // The list holds one loop, but that loop has no elements, so there is nothing to calculate
    // with.
    auto* list = new LOOP_LIST;
    list->addLoop(new LOOP);
    SHAPE_SET_CAL none(&list);
    // The constructor takes the address of the list pointer and clears it even when it refuses the
    // list, so the caller must not use or delete the list afterwards.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(none.viewLoops(), nullptr);
    EXPECT_EQ(none.viewElmtCount(), 0);
}

TEST_F(ShapeSetCalTest, CachesFollowTheirRules) {
    auto c = cal({square(0, 0, 10)});
    ASSERT_NO_FAILURE();
    EXPECT_EQ(c->viewKind(), LOOP_KIND_POLYGON);
    EXPECT_EQ(c->viewElmtCount(), 4);
    EXPECT_EQ(c->_updateBBox(), FLOAT_BBOX(0, 0, 10, 10));
    // A valid cached box is answered without looking at the loops.
    c->viewLoops()->viewLoopAt(0)->scale(3.0f);
    EXPECT_EQ(c->_updateBBox(), FLOAT_BBOX(0, 0, 10, 10));

    // A curve loop added later: _calKind keeps the known kind, _recount moves
    // 900 to 901 and never back.
    const FLOAT_POINT knots[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The loop goes straight into the list, past the calculator, so the cached kind and count know
    // nothing of it until _recount() runs.
    c->viewLoops()->addLoop(new LOOP(knots, 4));
    EXPECT_EQ(c->_calKind(), LOOP_KIND_POLYGON);
    c->_recount();
    EXPECT_EQ(c->viewKind(), LOOP_KIND_CURVE);
    // Four straight elements of the square plus the four pieces of the closed curve through four
    // knots.
    EXPECT_EQ(c->viewElmtCount(), 8);
    // Index 1 is the curve loop added above. With it gone the set is made of straight elements
    // again, yet the kind stays at curve.
    c->viewLoops()->deleteLoop(c->viewLoops()->viewLoopAt(1));
    c->_recount();
    EXPECT_EQ(c->viewKind(), LOOP_KIND_CURVE);
    ASSERT_NO_FAILURE();
}

TEST_F(ShapeSetCalTest, CopiesAreUnboundAndAssignmentsBound) {
    auto c = cal({square(0, 0, 10), square(20, 0, 5)});
    SHAPE_SET_CAL copy(*c);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(copy.viewLoops()->viewNumLoops(), 2);
    // Copy construction leaves the loops without an owner, whereas assignment below points them at
    // the assigned calculator. Code that goes from a loop to its owner must therefore allow for
    // null after a copy.
    EXPECT_EQ(copy.viewLoops()->viewLoopAt(0)->viewOwner(), nullptr);
    EXPECT_EQ(copy.viewElmtCount(), 8);
    EXPECT_TRUE(sameSets(setOf(&copy), setOf(c.get())));
    // Starts from a different box on purpose, so that the cached box checked at the end has to
    // come from the assigned set: x reaches 20 + 5 = 25 and y reaches 10.
    SHAPE_SET_CAL assigned(BBOX(0, 0, 1, 1));
    assigned = *c;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(assigned.viewLoops()->viewLoopAt(1)->viewOwner(), &assigned);
    EXPECT_TRUE(sameSets(setOf(&assigned), setOf(c.get())));
    EXPECT_EQ(assigned.viewCachedBBox(), FLOAT_BBOX(0, 0, 25, 10));
}

// The list forwarders; those that change the loops drop the cached box.
TEST_F(ShapeSetCalTest, ChangesToTheLoopsDropTheCachedBox) {
    // The first loop has negative area, which gives _makeLoopsPositive() something to turn. The
    // second has an element only 0.004 long, from x = 20 to 20.004, which gives
    // removeShortElements() something to remove.
    auto c = cal({reversed(square(0, 0, 10)), {{20, 0}, {20.004, 0}, {30, 0}, {30, 10}, {20, 10}}});
    ASSERT_NO_FAILURE();
    EXPECT_EQ(c->_updateBBox(), FLOAT_BBOX(0, 0, 30, 10));
    // The box was cached by the line before, so an answer of 60 by 20 shows that the scaling
    // dropped it. Scaling the loop directly, as the cache test does, leaves the old box in place.
    c->scaleLoops(2.0f);
    EXPECT_EQ(c->_updateBBox(), FLOAT_BBOX(0, 0, 60, 20));
    c->_makeLoopsPositive();
    EXPECT_GT(c->viewLoops()->viewLoopAt(0)->viewArea(), 0.0f);
    // After the doubling the short element is about 0.008 long, well under the limit of 0.5, and
    // the other elements are at least 20 long. The count goes from 4 + 5 = 9 to 8 without an
    // explicit _recount().
    c->removeShortElements(0.5f);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(c->viewElmtCount(), 8) << "the short element is gone";
    EXPECT_EQ(c->_updateBBox(), FLOAT_BBOX(0, 0, 60, 20));
    c->scaleBy(0.5f);
    EXPECT_EQ(c->_updateBBox(), FLOAT_BBOX(0, 0, 30, 10));
    ASSERT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Set operations: fixed answers

TEST_F(ShapeSetCalTest, SetsWhoseBoxesAreApart) {
    // The three squares keep clear of one another, and the second set's box spans x 50 to 84 and y
    // 0 to 60, to the right of the first. The operations can then be answered from the boxes
    // without looking for crossings.
    auto a = cal({square(0, 0, 10)});
    auto b = cal({square(50, 50, 10), square(80, 0, 4)});
    std::unique_ptr<SHAPE_SET_CAL> sum(a->plus(b.get()));
    ASSERT_NO_FAILURE();
    ASSERT_NE(sum, nullptr);
    const Set got = setOf(sum.get());
    ASSERT_EQ(got.size(), 3u) << "this set's loops, then the pair's";
    EXPECT_TRUE(sameSets({got[0]}, setOf(a.get())));
    EXPECT_TRUE(sameSets({got[1], got[2]}, setOf(b.get())));
    // The box of the sum covers both sets: x up to 80 + 4 = 84 and y up to 50 + 10 = 60. Its
    // element count is three squares of four, 12.
    EXPECT_EQ(sum->_updateBBox(), FLOAT_BBOX(0, 0, 84, 60));
    EXPECT_EQ(sum->viewElmtCount(), 12);

    std::unique_ptr<SHAPE_SET_CAL> diff(a->minus(b.get()));
    ASSERT_NE(diff, nullptr);
    EXPECT_TRUE(sameSets(setOf(diff.get()), setOf(a.get())));
    // An overlap of sets that are apart has nothing in it and is answered with null, not with an
    // empty calculator, so callers must test the pointer.
    EXPECT_EQ(std::unique_ptr<SHAPE_SET_CAL>(*a * *b), nullptr);

    // A set without loops: its empty box is apart from the other's, so the
    // difference is an empty copy rather than null.
    SHAPE_SET_CAL empty;
    std::unique_ptr<SHAPE_SET_CAL> none(empty.minus(a.get()));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->viewLoops()->viewNumLoops(), 0);
    // The empty set as second operand gives a copy of the first, point for point.
    std::unique_ptr<SHAPE_SET_CAL> just_a(a->plus(&empty));
    ASSERT_NE(just_a, nullptr);
    EXPECT_TRUE(sameSets(setOf(just_a.get()), setOf(a.get())));
    ASSERT_NO_FAILURE();
}

TEST_F(ShapeSetCalTest, IdenticalLoopsReversedAndShifted) {
    const Ring a = {{0, 0}, {20, 0}, {25, 10}, {20, 20}, {0, 20}};
    Ring b = reversed(a);
    // Moves the start as well as the direction: the reversed pentagon now begins at (25, 10),
    // followed by (20, 0) and (0, 0). Recognising the same outline therefore cannot depend on
    // matching points index by index.
    std::rotate(b.begin(), b.begin() + 2, b.end());
    for (const Ring& other : {a, b}) {
        auto ca = cal({a});
        auto cb = cal({other});
        std::unique_ptr<SHAPE_SET_CAL> sum(ca->plus(cb.get()));
        ASSERT_NO_FAILURE();
        ASSERT_NE(sum, nullptr);
        const Set got = setOf(sum.get());
        ASSERT_EQ(got.size(), 1u) << "one copy";
        EXPECT_EQ(got[0].size(), 5u);
        // The result has positive area even when the second operand runs the other way. The
        // pentagon measures 450: a 20 by 20 square plus a triangle of 5 * 20 / 2 = 50.
        EXPECT_NEAR(signedArea(got[0]), signedArea(a), 1e-3);
        // Taking away an identical outline leaves nothing, which is null here. Compare the
        // difference of an empty set further up, which gives a calculator without loops because
        // the boxes are apart.
        EXPECT_EQ(std::unique_ptr<SHAPE_SET_CAL>(ca->minus(cb.get())), nullptr);
        std::unique_ptr<SHAPE_SET_CAL> both(*ca * *cb);
        ASSERT_NE(both, nullptr);
        EXPECT_NEAR(areaOf(setOf(both.get())), signedArea(a), 1e-3);
        ASSERT_NO_FAILURE();
    }
}

TEST_F(ShapeSetCalTest, LoopsInsideLoopsBecomeHolesOrVanish) {
    const Ring outer = square(0, 0, 100);
    const Ring inner = square(30, 30, 20);
    auto a = cal({outer});
    auto b = cal({inner});
    std::unique_ptr<SHAPE_SET_CAL> sum(a->plus(b.get()));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(setOf(sum.get()).size(), 1u) << "an inner loop is dropped by the union";
    std::unique_ptr<SHAPE_SET_CAL> diff(a->minus(b.get()));
    ASSERT_NE(diff, nullptr);
    const Set holed = setOf(diff.get());
    ASSERT_EQ(holed.size(), 2u) << "and kept as a hole by the difference";
    // The order and the signs are part of the result: the outer loop comes first with +10000, then
    // the hole with 20 * 20 = 400 as a negative area.
    EXPECT_NEAR(signedArea(holed[0]), 10000, 1e-3) << "outer loop first, positive";
    EXPECT_NEAR(signedArea(holed[1]), -400, 1e-3) << "the hole negative";
    // The operands are swapped, so the contained set comes first; the overlap is still the full
    // 400 of the inner square.
    std::unique_ptr<SHAPE_SET_CAL> both(*b * *a);
    ASSERT_NE(both, nullptr);
    EXPECT_NEAR(areaOf(setOf(both.get())), 400, 1e-3) << "a contained set overlaps as itself";

    // Inside the hole of a ring: kept by the union, dropped by the difference.
    auto ring = cal({outer, reversed(square(20, 20, 60))});
    std::unique_ptr<SHAPE_SET_CAL> filled(ring->plus(b.get()));
    ASSERT_NE(filled, nullptr);
    // The ring is a 100 square with a 60 square hole from 20 to 80, and the inner square from 30
    // to 50 lies wholly in that hole. The union adds it as an island, 10000 - 3600 + 400 = 6800,
    // and the difference stays at 6400.
    EXPECT_NEAR(areaOf(setOf(filled.get())), 10000 - 3600 + 400, 1e-2);
    std::unique_ptr<SHAPE_SET_CAL> same(ring->minus(b.get()));
    ASSERT_NE(same, nullptr);
    EXPECT_NEAR(areaOf(setOf(same.get())), 10000 - 3600, 1e-2);
    ASSERT_NO_FAILURE();
}

TEST_F(ShapeSetCalTest, TwoOverlappingSquaresTraceAsOneLoop) {
    auto a = cal({square(0, 0, 20)});
    auto b = cal({square(10, 10, 20)});
    std::unique_ptr<SHAPE_SET_CAL> sum(a->plus(b.get()));
    ASSERT_NO_FAILURE();
    const Set got = setOf(sum.get());
    ASSERT_EQ(got.size(), 1u);
    // One corner of each square lies inside the other and disappears, which leaves 3 + 3 corners;
    // the two crossings at (20, 10) and (10, 20) make it 8. The area is 400 + 400 - 100 = 700, the
    // shared 10 by 10 part counted once.
    EXPECT_EQ(got[0].size(), 8u);
    EXPECT_NEAR(signedArea(got[0]), 700, 1e-3);
    EXPECT_EQ(sum->viewLoops()->viewLoopAt(0)->viewOwner(), sum.get());
    EXPECT_EQ(sum->viewKind(), LOOP_KIND_POLYGON);
    EXPECT_EQ(sum->viewElmtCount(), 8);
}

TEST_F(ShapeSetCalTest, PointsBeyondTheRangeAreRefused) {
    // Twice 2^24, the value up to which a float holds every integer. The two cases place it once
    // on positive x and once on negative y, so both axes and both signs are tried.
    const double big = 16777216.0 * 2;
    struct CASE {
        Ring ring;
        Status_Code code;
    } cases[] = {
        {{{0, 0}, {big, 0}, {big, 10}}, SHAPE_SET_OUT_OF_RANGE},
        {{{0, 0}, {10, 0}, {10, -big}}, SHAPE_SET_OUT_OF_RANGE},
    };
    for (const CASE& c : cases) {
        auto a = cal({square(0, 0, 10)});
        auto b = cal({c.ring});
        // Building the calculator succeeds; the refusal comes from the operation, which answers
        // null and sets the code.
        ASSERT_NO_FAILURE();
        for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
            EXPECT_EQ(std::unique_ptr<SHAPE_SET_CAL>(run(*a, *b, op)), nullptr);
            EXPECT_EQ(takeCode(), c.code) << name(op);
        }
    }
    // A loop scaled to infinity holds points that are not numbers.
    auto a = cal({square(0, 0, 10)});
    auto b = cal({square(5, 5, 10)});
    b->viewLoops()->viewLoopAt(0)->scale(std::numeric_limits<float>::infinity());
    // Takes whatever status the scaling left behind, so that the codes read in the loop belong to
    // the operations.
    takeCode();
    for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
        EXPECT_EQ(std::unique_ptr<SHAPE_SET_CAL>(run(*a, *b, op)), nullptr);
        EXPECT_EQ(takeCode(), SHAPE_NOT_FINITE) << name(op);
    }
}

// ---------------------------------------------------------------------------
// The table of hard cases against the reference raster

TEST_F(ShapeSetCalTest, HardCasesMatchTheReferenceRaster) {
    // A comb of teeth pointing down: from (0, 0) along the top, down the
    // right, then the teeth leftwards.
    Ring comb = {{0, 0}, {50, 0}, {50, 10}};
    // For k = 4 the tooth goes (48, 10), (48, 30), (42, 30), (42, 10); the last, k = 0, ends at
    // (2, 10). The comb has 24 vertices, and the bar from y = 20 to 40 cuts five separate pieces
    // of 6 by 10 from its teeth.
    for (int k = 4; k >= 0; --k) {
        comb.push_back({k * 10.0 + 8, 10});
        comb.push_back({k * 10.0 + 8, 30});
        comb.push_back({k * 10.0 + 2, 30});
        comb.push_back({k * 10.0 + 2, 10});
    }
    comb.push_back({0, 10});
    struct CASE {
        const char* name;
        Set a, b;
    };
    // The cases concentrate on contacts where two outlines do not simply cross: shared or partly
    // shared edges, vertices lying on edges or on each other, repeated points and loops touching
    // themselves. The bow-tie crosses itself at (10, 10), so its two halves cancel in signed area
    // and only the even-odd rule gives it an inside.
    const std::vector<CASE> cases = {
        {"identical squares reversed", {square(0, 0, 20)}, {reversed(square(0, 0, 20))}},
        {"identical squares shifted start", {square(0, 0, 20)}, {{{20, 20}, {0, 20}, {0, 0}, {20, 0}}}},
        {"adjacent squares", {square(0, 0, 20)}, {square(20, 0, 20)}},
        {"partial shared edge", {square(0, 0, 20)}, {square(20, 5, 10)}},
        {"shared edge overlapping past the corner", {square(0, 0, 20)}, {rect(20, 10, 35, 30)}},
        {"corner touch", {square(0, 0, 20)}, {square(20, 20, 20)}},
        {"touching nesting", {square(0, 0, 20)}, {square(0, 5, 10)}},
        {"nesting touching at a vertex", {square(0, 0, 40)}, {{{0, 20}, {20, 10}, {20, 30}}}},
        {"cross", {rect(-30, -5, 30, 5)}, {rect(-5, -30, 5, 30)}},
        {"bow-tie", {{{0, 0}, {20, 20}, {20, 0}, {0, 20}}}, {square(5, 2, 10)}},
        {"comb", {comb}, {rect(-5, 20, 55, 40)}},
        {"vertex on edge from outside", {square(0, 0, 20)}, {{{20, 10}, {30, 0}, {30, 20}}}},
        {"vertex on edge from inside", {square(0, 0, 20)}, {{{20, 10}, {10, 5}, {10, 15}}}},
        {"duplicate points", {{{0, 0}, {0, 0}, {20, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 20}}}, {square(10, 10, 20)}},
        {"ring", {square(0, 0, 40), reversed(square(10, 10, 20))}, {rect(15, -5, 25, 45)}},
        {"ring and its hole", {square(0, 0, 40), reversed(square(10, 10, 20))}, {square(10, 10, 20)}},
        {"self-touching loop", {{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}}},
         {square(5, 5, 10)}},
        {"circle and square", {polygonCircle(0, 0, 20, 64)}, {square(0, 0, 30)}},
        {"tangent circles", {polygonCircle(0, 0, 20, 64)}, {polygonCircle(40, 0, 20, 64)}},
        {"collinear overlap chain", {rect(0, 0, 30, 10)}, {rect(10, 10, 20, 20), rect(25, 10, 40, 15)}},
    };
    for (const CASE& c : cases) checkAllOps(c.a, c.b, 0.25, c.name);
}

// ---------------------------------------------------------------------------
// Curves kept through the booleans

// The loops' elements: how many, how many of them curves, and points along
// every curve element (from its control points).
struct ELEMENTS {
    int count = 0, curves = 0;
    std::vector<P> on_curves;
};

// A null calculator, which is how an empty result arrives, gives zero counts and no points, so
// callers need not test for it first.
ELEMENTS elementsOf(SHAPE_SET_CAL* cal) {
    ELEMENTS out;
    LOOP_LIST* list = cal ? cal->viewLoops() : nullptr;
    for (std::int32_t i = 0; list && i < list->viewNumLoops(); ++i) {
        LOOP* loop = list->viewLoopAt(i);
        for (std::int32_t e = 0; e < loop->viewNumOfElmts(); ++e) {
            ++out.count;
            BEZIER_CURVE* curve = loop->viewElmtAt(e)->viewCurve();
            // The element has been counted by now, so a straight one raises count but not curves.
            // Equal counts therefore mean that the outline has no straight pieces.
            if (!curve) continue;
            ++out.curves;
            FLOAT_POINT c[4];
            curve->viewControlPts(c);
            if (curve->viewNumControlPts() == 3) c[3] = c[2];
            // Seventeen samples, both ends included: t = 0 gives the first control point and t = 1
            // the last. The weights are the cubic Bernstein polynomials, at t = 0.5 for instance
            // 1/8, 3/8, 3/8, 1/8.
            for (int k = 0; k <= 16; ++k) {
                const double t = k / 16.0, u = 1 - t;
                const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                out.on_curves.push_back({b0 * c[0].x + b1 * c[1].x + b2 * c[2].x + b3 * c[3].x,
                                         b0 * c[0].y + b1 * c[1].y + b2 * c[2].y + b3 * c[3].y});
            }
        }
    }
    return out;
}

// The distance to the nearest edge, whichever side the point is on; the modulo joins the last
// vertex to the first. A set without edges gives 1e300, which no tolerance accepts.
double distanceTo(const Set& set, const P& p) {
    double best = 1e300;
    for (const Ring& r : set)
        for (std::size_t i = 0; i < r.size(); ++i)
            best = std::min(best, segmentDistance(r[i], r[(i + 1) % r.size()], p.x, p.y));
    return best;
}

// Every point of the result's outline (its curves sampled finely) lies
// within tol of the outline of op(a, b): near one operand's outline and, when
// clear of the other's, on the side of the other that op keeps. Answers the
// number of points that do not.
int offTheTrueOutline(SHAPE_SET_CAL* result, const Set& a, const Set& b, Op op, double tol, std::string* first) {
    int off = 0;
    for (const Ring& r : referenceOf(result))
        for (const P& p : r) {
            const double da = distanceTo(a, p), db = distanceTo(b, p);
            bool ok = std::min(da, db) <= tol;
            // A point on A's outline alone belongs to an overlap where it is inside B, and to a
            // union or difference where it is outside B. For B's outline the split is different: a
            // union keeps the stretches outside A, while difference and overlap keep those inside.
            // Points within tol of both outlines, as at crossings, pass without a side test, since
            // rounding could put them on either side.
            if (ok && da <= tol && db > tol) {
                const bool in_b = inside(b, p.x, p.y);
                ok = op == Op::OVERLAP ? in_b : !in_b;
            } else if (ok && db <= tol && da > tol) {
                const bool in_a = inside(a, p.x, p.y);
                ok = op == Op::UNION ? !in_a : in_a;
            }
            // The counter rises for each point that fails, but the text is written just for the
            // first, so the message names one place and the return value tells how many there are.
            if (!ok && off++ == 0)
                *first = std::to_string(p.x) + ", " + std::to_string(p.y) + " (" + std::to_string(da) + " from A, " +
                         std::to_string(db) + " from B)";
        }
    return off;
}

// A closed spline-form poly-curve through the points.
std::unique_ptr<POLYCUR> splineThrough(const Ring& ring) {
    auto curve =
        std::make_unique<POLYCUR>(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    std::vector<FLOAT_POINT> pts;
    for (const P& p : ring) pts.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    curve->setVertices(pts.data(), static_cast<std::int32_t>(pts.size()), TRUE);
    return curve;
}

// A calculator of closed curves through the rings: spline loops of
// poly-curves, or Bezier loops through the points.
SHAPE_SET_CAL* curvesThrough(const Set& rings, bool spline) {
    // The list collects the loops of both forms and is then handed to the calculator through its
    // address. The caller owns the calculator that comes back.
    auto* list = new LOOP_LIST;
    for (const Ring& r : rings) {
        if (spline) {
            // The poly-curve is a temporary that is destroyed at the end of this statement; the
            // list with the appended loops outlives it.
            splineThrough(r)->appendLoopsTo(list);
            continue;
        }
        std::vector<FLOAT_POINT> pts;
        for (const P& p : r) pts.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        list->addLoop(new LOOP(pts.data(), static_cast<std::int32_t>(pts.size())));
    }
    return new SHAPE_SET_CAL(&list);
}

// Two spline squares of four curve pieces each, the second moved by (20,
// 20), and a spline square against a polygon square: each operation gives
// one loop of no more pieces than the operands' pieces and the two
// crossings, the curves' stretches (every piece a curve where both operands
// are), and every point of it within 0.05 of the true outline.
TEST_F(ShapeSetCalTest, BooleansOfSplineSquaresKeepTheirCurves) {
    const Ring square_a = {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, square_b = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
    for (const bool polygon_b : {false, true}) {
        for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
            SCOPED_TRACE(std::string(polygon_b ? "curve and polygon " : "two curves ") + name(op));
            std::unique_ptr<SHAPE_SET_CAL> ca(curvesThrough({square_a}, true));
            std::unique_ptr<SHAPE_SET_CAL> cb(polygon_b ? calculatorOf({square_b}) : curvesThrough({square_b}, true));
            ASSERT_NO_FAILURE();
            // Fixes the starting point of the limit below: four pieces per square and two
            // crossings that each split a piece give at most 4 + 4 + 2 = 10. An operation that
            // broke curves into short segments would exceed it.
            ASSERT_EQ(elementsOf(ca.get()).curves, 4);
            // The outlines are taken before the operation runs and serve as the truth for both the
            // distance check and the raster comparison.
            const Set a = referenceOf(ca.get()), b = referenceOf(cb.get());
            std::unique_ptr<SHAPE_SET_CAL> result(run(*ca, *cb, op));
            ASSERT_NO_FAILURE();
            ASSERT_NE(result, nullptr);
            ASSERT_EQ(result->viewLoops()->viewNumLoops(), 1);
            EXPECT_EQ(result->viewKind(), LOOP_KIND_CURVE);
            const ELEMENTS got = elementsOf(result.get());
            EXPECT_LE(got.count, 4 + 4 + 2);
            EXPECT_GT(got.curves, 0);
            if (!polygon_b) {
                EXPECT_EQ(got.curves, got.count) << "every piece a curve";
            }
            std::string first;
            EXPECT_EQ(offTheTrueOutline(result.get(), a, b, op, 0.05, &first), 0) << first;
            const Verdict v = compare(a, b, op, referenceOf(result.get()), 0.5);
            EXPECT_TRUE(v.ok) << v.why;
        }
    }
}

// Random curve loops, Bezier loops through the points of stars and spline
// loops of poly-curves, with curve holes, against each other: the result's
// area is that of the same operation on the operands' flattened outlines,
// within the flattening tolerance over the outlines, and every point of
// every curve element of the result lies on an operand's curve.
TEST_F(ShapeSetCalTest, RandomCurveLoopsKeepTheirCurves) {
    // The seeds step through the combinations. Holes follow seed % 3: 700 gives both operands a
    // hole, 701 just the first, 702 neither. Curve forms follow seed % 4: 700 has two splines, 701
    // a spline second, 702 a spline first, 703 two Bezier loops.
    for (std::uint32_t seed = 700; seed < 710; ++seed) {
        Rng rng(seed);
        const double scale = seed % 2 ? 3.0 : 1.0;
        // Draws from the shared generator, so the two calls below must keep their order for a seed
        // to give the same pair again. The hole is built round the same centre with radii of 3 to
        // 7 against 14 to 30 for the outer star.
        auto operand = [&](double cx, double cy, bool hole) {
            Set set = {star(rng, uniformInt(rng, 3, 7), cx, cy, 14, 30)};
            if (hole) set.push_back(star(rng, uniformInt(rng, 3, 5), cx, cy, 3, 7));
            return floated(transformed(set, scale, 0, 0));
        };
        const Set ka = operand(0, 0, seed % 3 != 0);
        const Set kb = operand(uniform(rng, -12, 12), uniform(rng, -12, 12), seed % 3 == 1);
        const bool spline_a = seed % 2 == 0, spline_b = seed % 4 < 2;
        for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + name(op));
            std::unique_ptr<SHAPE_SET_CAL> ca(curvesThrough(ka, spline_a)), cb(curvesThrough(kb, spline_b));
            ASSERT_NO_FAILURE();
            const Set a = referenceOf(ca.get()), b = referenceOf(cb.get());
            std::unique_ptr<SHAPE_SET_CAL> result(run(*ca, *cb, op));
            ASSERT_NO_FAILURE();
            // The same operation on the flattened outlines.
            std::unique_ptr<SHAPE_SET_CAL> fa(calculatorOf(a)), fb(calculatorOf(b));
            std::unique_ptr<SHAPE_SET_CAL> flat(run(*fa, *fb, op));
            ASSERT_NO_FAILURE();
            // A null result counts as area 0, so an operation that leaves nothing can still be
            // compared with its flattened twin.
            const double area = result ? areaOf(referenceOf(result.get())) : 0.0;
            const double flat_area = flat ? areaOf(setOf(flat.get())) : 0.0;
            // Flattening moves an outline by a small distance along its length, so the permitted
            // area error grows with the perimeters: for a combined length of 400 it is 0.02 * 400
            // = 8.
            EXPECT_NEAR(area, flat_area, 0.02 * (perimeter(a) + perimeter(b)));
            const ELEMENTS got = elementsOf(result.get());
            // Just the union is certain to keep part of a curved outline here. A difference or
            // overlap can be empty, so it makes no such demand.
            if (op == Op::UNION) {
                EXPECT_GT(got.curves, 0);
            }
            int off = 0;
            // Because of the short circuit, the counter moves only for points further than 0.05
            // from both operands. The first of them is reported with its position, and the total
            // is checked after the loop.
            for (const P& p : got.on_curves)
                if (std::min(distanceTo(a, p), distanceTo(b, p)) > 0.05 && off++ == 0)
                    ADD_FAILURE() << "a curve point off the operands' curves: " << p.x << ", " << p.y;
            EXPECT_EQ(off, 0);
        }
    }
}

// Curve operands against polygons; the reference samples the curves from
// their control points.
TEST_F(ShapeSetCalTest, CurveLoopsCombineByTheirPoints) {
    const FLOAT_POINT knots[4] = {{0, -20}, {20, 0}, {0, 20}, {-20, 0}};
    auto* list = new LOOP_LIST;
    list->addLoop(new LOOP(knots, 4));
    SHAPE_SET_CAL circle(&list);
    auto b = cal({square(0, 0, 30)});
    ASSERT_NO_FAILURE();
    const Set a = referenceOf(&circle);
    // More than eight points for a curve through four knots shows that the reference follows the
    // bends; with the bare knots it would be a diamond of quite another area.
    ASSERT_GT(a[0].size(), 8u);
    for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
        std::unique_ptr<SHAPE_SET_CAL> result(run(circle, *b, op));
        ASSERT_NO_FAILURE();
        const Verdict v = compare(a, setOf(b.get()), op, setOf(result.get()), 0.5);
        EXPECT_TRUE(v.ok) << name(op) << ": " << v.why;
    }
}

// Random curve loops (through the points of stars) against stars, at
// several scales: the reference takes the curve loop's points (a curve
// gives more points the larger it is, so the scales stay small); the
// results keep the curve loop's stretches as curves.
TEST_F(ShapeSetCalTest, RandomCurveLoopsMatchTheReferenceRaster) {
    const double scales[] = {0.5, 2.0, 6.0};
    for (std::uint32_t seed = 500; seed < 506; ++seed) {
        Rng rng(seed);
        // Seeds 500 to 505 use each scale twice, starting with 6.0 because 500 % 3 is 2.
        const double scale = scales[seed % 3];
        // The shift is multiplied by the scale, and the second operand gets the same one, so the
        // pair keeps its relative position at each size.
        const Set knots = floated(transformed({star(rng, uniformInt(rng, 3, 6), 0, 0, 12, 30)}, scale, -5 * scale, 0));
        std::vector<FLOAT_POINT> pts;
        for (const P& p : knots[0]) pts.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        const Set b = floated(transformed({star(rng, uniformInt(rng, 3, 9), 8, 4, 10, 28)}, scale, -5 * scale, 0));
        SCOPED_TRACE("curve seed " + std::to_string(seed));
        for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
            // A new list is needed on each pass, because the constructor takes it over and clears
            // the pointer.
            auto* list = new LOOP_LIST;
            list->addLoop(new LOOP(pts.data(), static_cast<std::int32_t>(pts.size())));
            SHAPE_SET_CAL curve(&list);
            auto cb = cal(b);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(curve.viewKind(), LOOP_KIND_CURVE);
            const Set a = referenceOf(&curve);
            std::unique_ptr<SHAPE_SET_CAL> result(run(curve, *cb, op));
            ASSERT_NO_FAILURE();
            const Verdict v = compare(a, b, op, setOf(result.get()), scale);
            EXPECT_TRUE(v.ok) << name(op) << ": " << v.why;
            // The curve loop's stretches stay curves.
            const ELEMENTS got = elementsOf(result.get());
            if (result) {
                // The kind must agree with the elements actually present: a result with at least
                // one curve is of the curve kind, and one left with straight elements alone is a
                // polygon, even though an operand was a curve.
                EXPECT_EQ(result->viewKind(), got.curves > 0 ? LOOP_KIND_CURVE : LOOP_KIND_POLYGON);
            }
            if (op == Op::UNION) {
                EXPECT_GT(got.curves, 0);
            }
        }
    }
}

// Bezier loops (closed curves through random star points) against stars,
// nested sets and other Bezier loops, at scales up to 8, through all three
// operations and the identities.
TEST_F(ShapeSetCalTest, RandomBezierPairsMatchTheReferenceRaster) {
    std::uint32_t base = 20261215u;
    // The environment variable moves the whole run to other seeds, and the failure message prints
    // the seed. Setting the variable to that seed makes the failing pair the first one. Text that
    // is not a number gives 0.
    if (const char* env = std::getenv("GLIMMORA_SEED")) base = static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10));
    for (std::uint32_t seed = base; seed < base + 8; ++seed) {
        const loop_fixture::Pair pair = loop_fixture::generate(seed, 6, 8.0);
        std::string why;
        EXPECT_TRUE(loop_fixture::check(pair, &why)) << "bezier seed " << seed << " scale " << pair.scale << ": " << why;
        ASSERT_NO_FAILURE();
    }
}

// Pairs the soak (bench/soak) once found failing, kept as fixtures.
TEST_F(ShapeSetCalTest, KeptSoakFailuresPass) {
    std::vector<std::filesystem::path> kept;
    // The macro must expand to a string literal, since the folder name is joined to it by literal
    // concatenation.
    for (const auto& entry : std::filesystem::directory_iterator(GLIMMORA_TEST_DATA "/shape_booleans"))
        if (entry.path().extension() == ".txt") kept.push_back(entry.path());
    // Directory iteration has no defined order, so sorting keeps the runs and their messages in
    // the same sequence on each machine.
    std::sort(kept.begin(), kept.end());
    // Without this an empty folder would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(kept.empty());
    for (const auto& path : kept) {
        loop_fixture::Pair pair;
        // An unreadable fixture ends the test, because the pair would hold no usable data. A
        // failed check below is just recorded, so the remaining fixtures still run.
        ASSERT_TRUE(loop_fixture::read(path.string(), &pair)) << path;
        std::string why;
        EXPECT_TRUE(loop_fixture::check(pair, &why)) << path << ": " << why;
        ASSERT_NO_FAILURE();
    }
}

// ---------------------------------------------------------------------------
// Random pairs

TEST_F(ShapeSetCalTest, RandomPairsMatchTheReferenceRaster) {
    std::uint32_t base = 20261214u;
    if (const char* env = std::getenv("GLIMMORA_SEED")) base = static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10));
    const double scales[] = {0.5, 1.0, 7.25, 300.0, 20000.0};
    constexpr int PAIRS = 60;
    // The kind repeats after 6 pairs and the scale after 5, which have no common factor, so 30
    // pairs meet each combination once and the 60 meet it twice. Pair 7, for example, is
    // orthogonal (7 % 6 = 1) at scale 7.25 (7 % 5 = 2).
    for (int i = 0; i < PAIRS; ++i) {
        const std::uint32_t seed = base + static_cast<std::uint32_t>(i);
        Rng rng(seed);
        Set a, b;
        const char* kind = "";
        switch (i % 6) {
            case 0:
                kind = "stars";
                a = {star(rng, uniformInt(rng, 3, 12), uniform(rng, -10, 10), uniform(rng, -10, 10), 10, 30)};
                b = {star(rng, uniformInt(rng, 3, 12), uniform(rng, -10, 10), uniform(rng, -10, 10), 10, 30)};
                break;
            case 1:
                kind = "orthogonal";
                a = {orthogonal(rng)};
                b = {orthogonal(rng), };
                // Half of the time the second operand gets another loop with no regard to the
                // first, so its own loops may overlap. The even-odd rule then decides what is
                // inside.
                if (uniformInt(rng, 0, 1)) b.push_back(orthogonal(rng));
                break;
            case 2:
                kind = "nested holes";
                a = nested(rng);
                b = {star(rng, uniformInt(rng, 3, 8), uniform(rng, -10, 10), uniform(rng, -10, 10), 8, 30)};
                break;
            case 3:
                kind = "self-touching";
                a = {selfTouching(rng)};
                b = uniformInt(rng, 0, 1) ? Set{selfTouching(rng)} : Set{orthogonal(rng)};
                break;
            case 4:
                kind = "vertex on edge";
                a = {orthogonal(rng)};
                // The second loop is made from the first one's points, so a must be filled before
                // this line.
                b = {vertexOnEdge(rng, a[0])};
                break;
            default:
                kind = "nested and orthogonal";
                a = {orthogonal(rng)};
                b = nested(rng);
                break;
        }
        const double scale = scales[i % 5];
        // Both sets get the same offset, zero to 40 units towards the negative and enlarged with
        // the scale. This changes the coordinates, and with them the float rounding, but not how
        // the loops lie to each other.
        const double dx = -uniform(rng, 0, 40) * scale, dy = -uniform(rng, 0, 40) * scale;
        const Set sa = floated(transformed(a, scale, dx, dy)), sb = floated(transformed(b, scale, dx, dy));
        const std::string label = std::string(kind) + " seed " + std::to_string(seed) + " scale " + std::to_string(scale);
        SCOPED_TRACE(label);
        checkAllOps(sa, sb, scale, label);
        // A fatal assertion inside checkAllOps() ends just that helper, so the test has to look
        // for it and stop by itself.
        if (HasFatalFailure()) return;

        // Area identity: |A + B| + |A * B| = |A| + |B|, and A with a separate
        // copy of itself.
        auto ca = cal(sa);
        auto cb = cal(sb);
        // A second calculator with equal loops, so that A meets its own outline as a separate
        // object. Union and overlap must then give A's area and the difference 0.
        auto ca2 = cal(sa);
        std::unique_ptr<SHAPE_SET_CAL> u(ca->plus(cb.get())), x(*ca * *cb);
        std::unique_ptr<SHAPE_SET_CAL> aa(ca->plus(ca2.get())), ad(ca->minus(ca2.get())), ax(*ca * *ca2);
        ASSERT_NO_FAILURE();
        // Rounded crossings shift the outlines slightly, so the tolerance grows with their length.
        // For the identity itself, two squares of 400 sharing 100 give 700 + 100 = 400 + 400.
        const double tol = 0.05 * (perimeter(sa) + perimeter(sb));
        EXPECT_NEAR(areaOf(setOf(u.get())) + areaOf(setOf(x.get())), exactArea(sa, {}, Op::UNION) + exactArea(sb, {}, Op::UNION), tol);
        const double area_a = exactArea(sa, {}, Op::UNION);
        EXPECT_NEAR(areaOf(setOf(aa.get())), area_a, tol);
        EXPECT_NEAR(areaOf(setOf(ax.get())), area_a, tol);
        EXPECT_NEAR(areaOf(setOf(ad.get())), 0.0, tol);

        // Results fed back in, their crossings rounded to float: the union
        // minus the second operand is the first minus the second.
        if (u) {
            // (A + B) - B covers the same points as A - B, so the reference for the plain
            // difference can judge it. The union's outline runs along B's for long stretches,
            // which makes this a test of nearly coincident edges.
            std::unique_ptr<SHAPE_SET_CAL> back(u->minus(cb.get()));
            ASSERT_NO_FAILURE();
            const Verdict v = compare(sa, sb, Op::DIFFERENCE, setOf(back.get()), scale);
            EXPECT_TRUE(v.ok) << "union minus the second: " << v.why;
        }
    }
}

// Results made into shapes and filled by the polyline's even-odd scan
// conversion agree with the reference at pixel centres away from the edges.
class ShapeSetCalFillTest : public ShapeTest {};

TEST_F(ShapeSetCalFillTest, ResultsFillAsTheReference) {
    // The right and bottom values are included, so -40 to 40 is 81 pixels each way and the buffer
    // holds 81 * 81 = 6561 of them.
    const BBOX box(-40, -40, 40, 40);
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        const Set a = floated({star(rng, uniformInt(rng, 3, 10), uniform(rng, -6, 6), uniform(rng, -6, 6), 12, 36)});
        const Set b = floated(seed % 2 ? nested(rng) : Set{star(rng, 7, 5, -3, 10, 30)});
        for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
            std::unique_ptr<SHAPE_SET_CAL> ca(calculatorOf(a)), cb(calculatorOf(b));
            std::unique_ptr<SHAPE_SET_CAL> result(op == Op::UNION ? ca->plus(cb.get())
                                                  : op == Op::DIFFERENCE ? ca->minus(cb.get())
                                                                         : *ca * *cb);
            ASSERT_NO_FAILURE();
            ASSERT_NE(result, nullptr);
            // The result's outline is recorded before the calculator is asked to turn itself into
            // a shape.
            const Set got = setOf(result.get());
            GEOM_COMP* made = nullptr;
            result->makeIntoAShape(&made);
            ASSERT_NO_FAILURE();
            // makeIntoAShape() answers through the base class pointer. The cast checks that the
            // shape really is the polyline type whose filling is tested, and the unique_ptr takes
            // ownership of it.
            std::unique_ptr<POLYSTR> shape(dynamic_cast<POLYSTR*>(made));
            ASSERT_NE(shape, nullptr);
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), 0);
            // The calls follow the order of a fill: set the box, prepare, load the rows into the
            // buffer, then end. The buffer starts at 0, so pixels the fill does not touch read as
            // outside.
            shape->setInteriorBox(box);
            shape->initForLoadInterior(1);
            shape->loadInterior(GRAY8, reinterpret_cast<char*>(buffer.data()), box, 1);
            shape->endLoadInterior();
            ASSERT_NO_FAILURE();
            int checked = 0;
            for (std::int32_t y = box.top; y <= box.bottom; ++y)
                for (std::int32_t x = box.left; x <= box.right; ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    // Pixels within 1.0 of an operand's or the result's outline are left out,
                    // since rounding and the rule for partly covered pixels may decide them either
                    // way. Away from the edges the answer must be exact.
                    if (nearEdge(a, px, py, 1.0) || nearEdge(b, px, py, 1.0) || nearEdge(got, px, py, 1.0)) continue;
                    ++checked;
                    const bool want = apply(op, inside(a, px, py), inside(b, px, py));
                    // Row by row from the top left, one byte per pixel. The pixel at (-40, -39)
                    // has index 1 * 81 + 0 = 81.
                    const auto at = static_cast<std::size_t>((y - box.top) * box.viewWidth() + (x - box.left));
                    ASSERT_EQ(buffer[at], want ? 255 : 0) << name(op) << " at " << x << "," << y;
                }
            // Makes sure the edge filter has left enough pixels for the comparison to mean
            // something.
            EXPECT_GT(checked, 100) << name(op);
        }
    }
}

}  // namespace
