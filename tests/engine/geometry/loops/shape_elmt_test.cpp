// Shape lines and shape elements: the segment intersection with its rules
// for touching and collinear segments, the cached box, comparison, element
// crossings recorded as partners, their order and the removal of touching
// pairs, and a property check of element crossings against a reference in
// double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "support/engine_test.h"

namespace {

// Small hand-made segments and curves go through two paths. One has intersect write counts, points
// and parameters into the caller's arrays. The other has intersectAndRecord leave linked X_POINT
// records on both elements, which later steps sort, thin out or delete. The records are shared
// state: every one points at a partner on the other element, so the tests look at both sides after
// each change. The last test compares intersect on random pairs with crossings found by plain
// subdivision.
class ShapeElmtTest : public EngineTest {
protected:
    static std::unique_ptr<SHAPE_ELMT> curve(FLOAT_POINT p0, FLOAT_POINT p1, FLOAT_POINT p2, FLOAT_POINT p3) {
        const FLOAT_POINT p[4] = {p0, p1, p2, p3};
        return std::make_unique<SHAPE_ELMT>(p, BEZIER_FROM_CONTROL_PTS);
    }
    // Copies the element's record pointers in list order, which is parameter order only after
    // sortXPoints. An element without a list gives an empty vector. The pointers are borrowed and
    // dangle once the element deletes its records.
    static std::vector<X_POINT*> records(const SHAPE_ELMT& e) {
        std::vector<X_POINT*> out;
        X_POINT_LIST* list = e.viewXPointList();
        if (!list) return out;
        LL_Member m = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&m, &found); found; list->viewNext(&m, &found)) out.push_back(static_cast<X_POINT*>(m));
        return out;
    }
};

TEST_F(ShapeElmtTest, LineIntersectionCases) {
    struct Case {
        const char* name;
        FLOAT_POINT a, b, c, d;
        std::int16_t count;
        FLOAT_POINT at;
        // t_this runs along a to b and t_other along c to d. For the line from (3,5) to (3,0)
        // ending on the other, t_this is 1 and t_other is 3/10.
        float t_this, t_other;
    } cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}, 0.5f, 0.5f},
        {"T-junction, other starts on this", {0, 0}, {10, 0}, {4, 0}, {4, 8}, 1, {4, 0}, 0.4f, 0.0f},
        {"T-junction, other ends on this", {0, 0}, {10, 0}, {4, 8}, {4, 0}, 1, {4, 0}, 0.4f, 1.0f},
        {"this ends on the other", {3, 5}, {3, 0}, {0, 0}, {10, 0}, 1, {3, 0}, 1.0f, 0.3f},
        {"end to end at an angle", {0, 0}, {10, 0}, {10, 0}, {10, 10}, 1, {10, 0}, 1.0f, 0.0f},
        {"start to start", {0, 0}, {10, 0}, {0, 0}, {0, 10}, 1, {0, 0}, 0.0f, 0.0f},
        {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 0, {}, 0, 0},
        {"collinear, one inside the other", {0, 0}, {10, 0}, {2, 0}, {6, 0}, 0, {}, 0, 0},
        {"collinear, touching end to end", {0, 0}, {10, 0}, {10, 0}, {20, 0}, 0, {}, 0, 0},
        {"collinear with a gap the box tolerance lets through", {0, 0}, {10, 0}, {10.0005f, 0}, {20, 0}, 0, {}, 0, 0},
        {"apart", {0, 0}, {10, 0}, {0, 5}, {10, 6}, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SHAPE_LINE mine(c.a, c.b), other(c.c, c.d);
        std::int16_t count = 0;  // as callers do: boxes apart leave it
        FLOAT_POINT pts[2];
        // -9 lies outside the range 0 to 1, so a parameter that intersect forgets to write fails
        // the comparisons below.
        float t_this[2] = {-9, -9}, t_other[2] = {-9, -9};
        mine.intersect(other, &count, pts, t_this, t_other);
        ASSERT_EQ(count, c.count) << c.name;
        // Rows that expect no crossing carry only filler in the point and the parameters, so there
        // is nothing more to compare.
        if (count != 1) continue;
        EXPECT_NEAR(pts[0].x, c.at.x, 1e-5f) << c.name;
        EXPECT_NEAR(pts[0].y, c.at.y, 1e-5f) << c.name;
        EXPECT_NEAR(t_this[0], c.t_this, 1e-6f) << c.name;
        EXPECT_NEAR(t_other[0], c.t_other, 1e-6f) << c.name;
    }
    // Boxes more than 0.001 apart: count is not even written.
    SHAPE_LINE mine({0, 0}, {10, 0}), far({10.002f, -1}, {12, 1});
    // 42 is a count intersect would not produce here, so finding it again proves that the early
    // exit came before any write. The boxes are 10.002 - 10 = 0.002 apart, while the 0.0005 gap in
    // the table passes the box test and is turned down as collinear.
    std::int16_t count = 42;
    FLOAT_POINT pts[2];
    float t_this[2], t_other[2];
    mine.intersect(far, &count, pts, t_this, t_other);
    EXPECT_EQ(count, 42);
}

TEST_F(ShapeElmtTest, LinePointsBoxAndComparison) {
    FLOAT_POINT a(1, 2), b(9, 6);
    // The flags mark which end point is handed out: parameters 0 and 1 return the stored ends with
    // their flags, while a point worked out in between carries flag 0.
    a.flag = 7;
    b.flag = 8;
    SHAPE_LINE line(a, b);
    FLOAT_POINT out;
    line.viewPointOnCur(0.0f, out);
    EXPECT_EQ(out.flag, 7);
    line.viewPointOnCur(1.0f, out);
    EXPECT_EQ(out.flag, 8);
    line.viewPointOnCur(0.5f, out);
    EXPECT_EQ(out.flag, 0);
    EXPECT_EQ(out.x, 5.0f);

    // The box takes its values as smallest y, smallest x, largest x, largest y, so the points
    // (1,2) and (9,6) give 2, 1, 9, 6.
    EXPECT_EQ(line.viewBBox(), FLOAT_BBOX(2, 1, 9, 6));
    line.reverse();
    EXPECT_EQ(line.viewStartPoint().flag, 8);
    EXPECT_EQ(line.viewBBox(), FLOAT_BBOX(2, 1, 9, 6)) << "reversing keeps the box";
    line.scale(2.0f, nullptr);
    EXPECT_EQ(line.viewBBox(), FLOAT_BBOX(4, 2, 18, 12)) << "scaling leaves no stale box";
    const FLOAT_POINT end(3, 3);
    // The second argument replaces the scaled end point. After the reversal and the doubling the
    // line runs from (18,12) to (2,4), and this call moves its end to (3,3).
    line.scale(1.0f, &end);
    EXPECT_EQ(line.viewEndPoint().x, 3.0f);
    EXPECT_EQ(line.viewBBox(), FLOAT_BBOX(3, 3, 18, 12));
    // Half of the line from (18,12) to (3,3) ends at (10.5,7.5), which gives the smallest y and x
    // of the box expected next.
    line.TrimBasedOnSegment(0.0f, 0.5f);
    EXPECT_EQ(line.viewBBox(), FLOAT_BBOX(7.5f, 10.5f, 18, 12)) << "trimming empties the box";

    // A stale box would reject this crossing of the scaled line.
    SHAPE_LINE grown({0, 0}, {1, 1});
    grown.viewBBox();
    grown.scale(10.0f, nullptr);
    SHAPE_LINE across({0, 10}, {10, 0});
    std::int16_t count = 0;
    FLOAT_POINT pts[2];
    float t_this[2], t_other[2];
    grown.intersect(across, &count, pts, t_this, t_other);
    EXPECT_EQ(count, 1);

    Boolean same = FALSE, reversed = FALSE;
    // The second line starts near the first one's end and ends near its start, so it is the same
    // line reversed. Offsets of 0.009 in a coordinate are still accepted, and the 0.02 further
    // down is not.
    SHAPE_LINE first({0, 0}, {10, 0}), back({10.009f, 0.005f}, {-0.009f, 0});
    first.compare(back, &same, &reversed);
    EXPECT_TRUE(same);
    EXPECT_TRUE(reversed);
    first.compare(SHAPE_LINE({0.005f, 0}, {9.995f, 0.001f}), &same, &reversed);
    EXPECT_TRUE(same);
    EXPECT_FALSE(reversed);
    first.compare(SHAPE_LINE({10.02f, 0}, {0, 0}), &same, &reversed);
    EXPECT_FALSE(same);
}

TEST_F(ShapeElmtTest, ElementSamenessComparesBothEnds) {
    // Elements are matched more tightly than the lines above: ends 0.0005 away still count as the
    // same.
    SHAPE_ELMT a({0, 0}, {10, 0}), b({0.0005f, 0}, {10, 0.0005f}), c({0, 0}, {5, 5});
    EXPECT_TRUE(a.isSame(b));
    EXPECT_FALSE(a.isSame(c)) << "same start, different end";
    // The curves differ only in their last control point, by 0.001 here and by 0.01 in the next
    // one, which puts the limit between the two.
    auto p = curve({0, 0}, {1, 5}, {6, 5}, {7, 0}), q = curve({0, 0}, {1, 5}, {6, 5}, {7.001f, 0});
    auto r = curve({0, 0}, {1, 5}, {6, 5}, {7.01f, 0});
    EXPECT_TRUE(p->isSame(*q));
    EXPECT_FALSE(p->isSame(*r));
    EXPECT_FALSE(a.isSame(*p));

    // The copy has a body of its own; from_curve travels with lines.
    a.from_curve = TRUE;
    const SHAPE_ELMT copy(a);
    // Different addresses show a deep copy. With a shared body, replacing or destroying one
    // element would pull the line from under the other.
    EXPECT_NE(copy.viewLine(), a.viewLine());
    EXPECT_TRUE(copy.from_curve);
    EXPECT_EQ(copy.viewType(), SHAPE_ELMT_LINE);
    const SHAPE_ELMT curve_copy(*p);
    EXPECT_EQ(curve_copy.viewType(), SHAPE_ELMT_CURVE);
    EXPECT_TRUE(curve_copy.isSame(*p));

    // Only curves of type 5 are made.
    const CONTROL_PT ctrl[4] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    // A constructor cannot return a failure, so it puts a code on the status stack and leaves the
    // element without a body. Code that builds elements from unchecked data has to look at one or
    // the other before using them.
    SHAPE_ELMT odd(3, 0.0f, 1.0f, ctrl, BEZIER_SEGMENT_WHOLE);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_FALSE(odd.hasBody());
    SHAPE_ELMT bad({0, 0}, {NAN, 1});
    EXPECT_EQ(takeCode(), SHAPE_NOT_FINITE);
    EXPECT_FALSE(bad.hasBody());
}

TEST_F(ShapeElmtTest, IntersectionCodes) {
    SHAPE_ELMT l1({0, 0}, {10, 10}), l2({0, 10}, {10, 0}), l3({2, 2}, {20, 20});
    // The arch has y = 30t(1-t), which reaches 7.5 at t = 0.5 and equals 3 at t of about 0.113 and
    // 0.887. The flat line therefore meets it twice, near x = 0.35 and x = 9.65.
    auto arch = curve({0, 0}, {0, 10}, {10, 10}, {10, 0});
    // These are the arch's control points in reverse order, so both elements trace the same curve
    // in opposite directions.
    auto twin = curve({10, 0}, {10, 10}, {0, 10}, {0, 0});
    SHAPE_ELMT flat({-5, 3}, {15, 3});
    std::uint16_t count = 0;
    std::int16_t code = -1;
    FLOAT_POINT pts[SHAPE_X_ROOM];
    PARAMETER t_this[SHAPE_X_ROOM], t_other[SHAPE_X_ROOM];

    l1.intersect(l2, &count, &code, pts, t_this, t_other);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(code, SHAPE_X_CROSSING);
    // count and code still hold the previous answer, so this also shows that a call without a
    // crossing writes both afresh.
    l1.intersect(l3, &count, &code, pts, t_this, t_other);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(code, SHAPE_X_NONE) << "collinear overlap";

    // A line and a curve, in either order: t_this is this element's.
    flat.intersect(*arch, &count, &code, pts, t_this, t_other);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(code, SHAPE_X_CROSSING);
    EXPECT_NEAR(pts[0].y, 3.0f, 0.06f);
    // The line starts at x = -5 and is 20 long, so a crossing near x = 0.35 has the parameter
    // 5.35/20, about 0.27.
    EXPECT_NEAR(t_this[0], (pts[0].x + 5) / 20, 0.01f);
    const float line_t = t_this[0];
    arch->intersect(flat, &count, &code, pts, t_this, t_other);
    ASSERT_EQ(count, 2);
    // Index 0 has to name the same crossing in both calls, so exchanging the elements swaps the
    // parameter arrays but keeps the order of the list.
    EXPECT_NEAR(t_other[0], line_t, 0.01f);
    FLOAT_POINT on;
    arch->viewPointOnCur(t_this[0], on);
    EXPECT_NEAR(on.y, 3.0f, 0.06f);

    arch->intersect(*twin, &count, &code, pts, t_this, t_other);
    // Coinciding curves are told apart by the code alone. The count is 0, just as for elements
    // that do not meet, so a caller that reads only the count would miss them.
    EXPECT_EQ(code, SHAPE_X_SAME_CURVES);
    EXPECT_EQ(count, 0);
    EXPECT_NO_FAILURE();
}

TEST_F(ShapeElmtTest, SelfCrossingsSkipNeighboursAtTheirVertex) {
    // A figure eight through A: A B C A E F A.
    const FLOAT_POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {-10, 10}, {-10, 0}};
    LOOP loop;
    // The modulo closes the outline: the sixth element runs from (-10,0) back to (0,0). Elements 2
    // and 5 end at A, and elements 0 and 3 start there.
    for (int i = 0; i < 6; ++i) loop.addAShapeElmt(pts[i], pts[(i + 1) % 6]);
    ASSERT_NO_FAILURE();
    SHAPE_ELMT* e[6];
    for (int i = 0; i < 6; ++i) e[i] = loop.viewElmtAt(i);
    // Starting at 7 shows that the call writes a 0 when it skips a pair.
    std::uint16_t count = 7;
    e[2]->intersectAndRecord(SHAPE_X_KIND_SELF, TRUE, *e[3], &count);  // C->A then A->E
    EXPECT_EQ(count, 0);
    // Elements 5 and 0 are neighbours only across the end of the list, so the check for neighbours
    // has to wrap round.
    e[5]->intersectAndRecord(SHAPE_X_KIND_SELF, TRUE, *e[0], &count);  // last and first
    EXPECT_EQ(count, 0);
    EXPECT_EQ(e[2]->viewXPointList(), nullptr);
    // Both elements touch A, but they are two places apart in the loop. Here the outline really
    // meets itself, and the shared point is recorded at the end of one and the start of the other.
    e[2]->intersectAndRecord(SHAPE_X_KIND_SELF, TRUE, *e[0], &count);  // not neighbours
    EXPECT_EQ(count, 1);
    const auto mine = records(*e[2]), theirs = records(*e[0]);
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(mine[0]->partner, theirs[0]);
    EXPECT_EQ(theirs[0]->partner, mine[0]);
    EXPECT_EQ(mine[0]->para_value, 1.0f);
    EXPECT_EQ(theirs[0]->para_value, 0.0f);
    EXPECT_EQ(mine[0]->owner_elmt_ptr, e[2]);
    EXPECT_TRUE(e[2]->isIntersected());
    // Recording does not keep the list in order. Code that depends on the order has to call
    // sortXPoints first.
    EXPECT_FALSE(e[2]->areXPointsSorted());

    // Deleting one side's records leaves the partners unlinked.
    e[2]->deleteXPoints();
    // Only the records of e[2] are gone. The one on e[0] stays alive and loses its link, so it may
    // still be read here, whereas the pointers in mine may not.
    EXPECT_EQ(theirs[0]->partner, nullptr);
    EXPECT_FALSE(e[2]->isIntersected());
    loop._clearXPoints();
}

TEST_F(ShapeElmtTest, ParallelStartOnTheEarlierLineCrossingOnly) {
    auto arch = curve({0, 0}, {0, 10}, {10, 10}, {10, 0});
    // The line runs right to left, so it meets the arch first near x = 9.65, at about 0.27, and
    // then near x = 0.35, at about 0.73. The earlier crossing is the one with the larger x.
    SHAPE_ELMT flat({15, 3}, {-5, 3});
    std::uint16_t count = 0;
    flat.intersectAndRecord(SHAPE_X_KIND_DIFFERENCE, TRUE, *arch, &count);
    ASSERT_EQ(count, 2);
    const auto on_line = records(flat), on_curve = records(*arch);
    ASSERT_EQ(on_line.size(), 2u);
    // The list is not sorted yet, so the earlier crossing is found by its parameter and not by its
    // place.
    const int earlier = on_line[0]->para_value < on_line[1]->para_value ? 0 : 1;
    EXPECT_TRUE(on_line[earlier]->parallel_start_pt);
    EXPECT_FALSE(on_line[1 - earlier]->parallel_start_pt);
    for (const X_POINT* x : on_curve) EXPECT_FALSE(x->parallel_start_pt);
    // The curve's records carry its tangent, the line's its direction.
    EXPECT_EQ(on_line[0]->tangent.viewDx(), -20.0f);
    EXPECT_NE(on_curve[0]->tangent.viewDy(), 0.0f);

    flat.sortXPoints();
    EXPECT_TRUE(flat.areXPointsSorted());
    const auto sorted = records(flat);
    EXPECT_LT(sorted[0]->para_value, sorted[1]->para_value);
    flat.deleteXPoints();
    arch->deleteXPoints();
}

TEST_F(ShapeElmtTest, SortBreaksTiesByThePartnersParameter) {
    SHAPE_ELMT e({0, 0}, {10, 0});
    SHAPE_ELMT late({5, 5}, {5, -3});  // crosses e at its 5/8
    SHAPE_ELMT early({5, -5}, {5, 5}); // at its 1/2
    SHAPE_ELMT first({2, -1}, {2, 1});
    std::uint16_t count = 0;
    // The element that must come last is recorded first, so the order of recording cannot pass for
    // the sorted one. late and early both cross e at 0.5 and differ only in their own parameters,
    // 5/8 and 1/2, while first crosses at 0.2.
    for (SHAPE_ELMT* f : {&late, &early, &first}) {
        e.intersectAndRecord(SHAPE_X_KIND_UNION, TRUE, *f, &count);
        ASSERT_EQ(count, 1);
    }
    e.sortXPoints();
    const auto v = records(e);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->partner->owner_elmt_ptr, &first);
    EXPECT_EQ(v[1]->partner->owner_elmt_ptr, &early);
    EXPECT_EQ(v[2]->partner->owner_elmt_ptr, &late);
    e.deleteXPoints();
}

TEST_F(ShapeElmtTest, TouchingOutlineLeavesNoCrossingPassingOneLeavesOne) {
    struct Case {
        FLOAT_POINT after;  // where the other outline goes after the vertex (5, 0)
        // Both outlines arrive from (3,-3), below the edge y = 0. Going on to (7,-3) stays on that
        // side and only touches, so both records must go. Going on to (7,3) changes sides, so one
        // crossing must remain.
        std::size_t left;
    } cases[] = {{{7, -3}, 0}, {{7, 3}, 1}};
    for (const Case& c : cases) {
        LOOP mine, other;
        mine.addAShapeElmt(FLOAT_POINT(0, 0), FLOAT_POINT(10, 0));
        mine.addAShapeElmt(FLOAT_POINT(10, 0), FLOAT_POINT(5, -8));
        mine.addAShapeElmt(FLOAT_POINT(5, -8), FLOAT_POINT(0, 0));
        other.addAShapeElmt(FLOAT_POINT(3, -3), FLOAT_POINT(5, 0));
        other.addAShapeElmt(FLOAT_POINT(5, 0), c.after);
        other.addAShapeElmt(c.after, FLOAT_POINT(3, -3));
        ASSERT_NO_FAILURE();
        SHAPE_ELMT* e = mine.viewElmtAt(0);
        std::uint16_t count = 0;
        // The vertex is the end of element 0 and the start of element 1, so each of them records
        // it once. The closing element is left out because in the second case it runs straight
        // back through (5,0) and would add a third record.
        for (int k = 0; k < 2; ++k) {
            e->intersectAndRecord(SHAPE_X_KIND_DIFFERENCE, TRUE, *other.viewElmtAt(k), &count);
            ASSERT_EQ(count, 1);
        }
        ASSERT_EQ(e->viewNumOfXPoints(), 2);
        e->removeTouchingXPoints();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(records(*e).size(), c.left) << c.after.y;
        // The sum over both elements is compared because either of the two may keep the surviving
        // partner.
        EXPECT_EQ(other.viewElmtAt(0)->viewNumOfXPoints() + other.viewElmtAt(1)->viewNumOfXPoints(),
                  static_cast<std::int32_t>(c.left))
            << "partners go with their records";
        if (c.left == 0) {
            EXPECT_FALSE(e->isIntersected());
        }
        mine._clearXPoints();
        other._clearXPoints();
    }
}

TEST_F(ShapeElmtTest, DeadBandEndsTakeTheirRatio) {
    // Both ends of the short segment lie on the long one's line within the
    // side test's dead band, while the long one's ends do not lie on the
    // short one's line: the parameter the end rules leave open is the
    // crossing's ratio along this line.
    SHAPE_LINE long_line({0, 0}, {1000, 0}), short_line({10, 0.0001f}, {11, -0.0001f});
    std::int16_t count = 0;
    FLOAT_POINT pts[2];
    // A parameter that the end rules fail to fill in would still read -1.
    float t_this[2] = {-1, -1}, t_other[2] = {-1, -1};
    long_line.intersect(short_line, &count, pts, t_this, t_other);
    ASSERT_EQ(count, 1);
    // The exact crossing is at x = 10.5, but the short segment's start, 0.0001 off the line,
    // already counts as lying on it. The start is reported instead, with t_other 0 and t_this
    // 10/1000.
    EXPECT_EQ(pts[0].x, 10.0f);
    EXPECT_EQ(t_other[0], 0.0f);
    EXPECT_NEAR(t_this[0], 0.01f, 1e-6f);
}

TEST_F(ShapeElmtTest, OwnershipOfBodiesAndRecords) {
    SHAPE_ELMT e({0, 0}, {10, 0});
    SHAPE_ELMT f({5, -5}, {5, 5});
    std::uint16_t count = 0;
    e.intersectAndRecord(SHAPE_X_KIND_UNION, TRUE, f, &count);
    ASSERT_EQ(count, 1);
    // setElement frees what it replaces, records included; the partner is
    // left without a link rather than pointing at a freed record.
    e.setElement(SHAPE_LINE({1, 1}, {2, 2}));
    EXPECT_EQ(e.viewXPointList(), nullptr);
    ASSERT_EQ(records(f).size(), 1u);
    EXPECT_EQ(records(f)[0]->partner, nullptr);
    EXPECT_EQ(e.viewStartPt().x, 1.0f);
    f.deleteXPoints();

    // Deleting a whole loop unlinks the partners on the other loop.
    auto other = std::make_unique<LOOP>();
    other->addAShapeElmt(FLOAT_POINT(5, -5), FLOAT_POINT(5, 5));
    other->addAShapeElmt(FLOAT_POINT(5, 5), FLOAT_POINT(6, 0));
    other->addAShapeElmt(FLOAT_POINT(6, 0), FLOAT_POINT(5, -5));
    {
        // The inner block destroys this loop while the other one lives on with its records, which
        // is the order that would leave dangling partners.
        LOOP mine;
        mine.addAShapeElmt(FLOAT_POINT(0, 0), FLOAT_POINT(10, 0));
        mine.addAShapeElmt(FLOAT_POINT(10, 0), FLOAT_POINT(5, 3));
        mine.addAShapeElmt(FLOAT_POINT(5, 3), FLOAT_POINT(0, 0));
        mine._calXPointsWith(other.get(), SHAPE_X_KIND_UNION);
        // Without any crossings the check after the block would pass on empty lists and prove
        // nothing.
        ASSERT_GT(mine.viewNumOfXPoints(), 0);
    }
    for (std::int32_t i = 0; i < other->viewNumOfElmts(); ++i)
        for (X_POINT* x : records(*other->viewElmtAt(i))) EXPECT_EQ(x->partner, nullptr);

    // Adopting bodies.
    SHAPE_ELMT holder;
    EXPECT_FALSE(holder.hasBody());
    const FLOAT_POINT p[4] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    auto* body = new BEZIER_CURVE(p, BEZIER_FROM_CONTROL_PTS);
    // Adopting takes the address of the caller's pointer and sets it to null, so ownership has
    // visibly moved and the caller cannot free the body a second time.
    holder.adoptCurve(&body);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(holder.viewType(), SHAPE_ELMT_CURVE);
    auto* line = new SHAPE_LINE({0, 0}, {3, 4});
    holder.adoptLine(&line);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(holder.viewType(), SHAPE_ELMT_LINE);
    EXPECT_EQ(holder.viewChordLength(), 5.0f);
    FLOAT_POINT ctrl[4];
    // A line answers with four control points whose inner two lie on its ends, so cubic code can
    // treat it as a curve. Here they have x = 0, 0, 3, 3.
    holder.viewControlPts(ctrl);
    EXPECT_EQ(ctrl[1].x, 0.0f);
    EXPECT_EQ(ctrl[2].x, 3.0f);

    // The pair records of the half-loop search are owned by their list.
    XPT_PAIR_LIST pairs;
    auto* pair = new XPT_PAIR(&e, 0.25f, &f, 0.75f);
    EXPECT_EQ(pair->words[3], 0);
    pairs.adoptAtEnd(&pair);
    EXPECT_EQ(pair, nullptr);
    EXPECT_EQ(pairs.viewCount(), 1);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Property: crossings of random element pairs against a reference found by
// subdividing both segments in double precision.

struct Cubic {
    std::array<double, 8> p;  // x0 y0 .. x3 y3
    void at(double t, double& x, double& y) const {
        const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        x = a * p[0] + b * p[2] + c * p[4] + d * p[6];
        y = a * p[1] + b * p[3] + c * p[5] + d * p[7];
    }
    // Halves the curve at t = 0.5 by repeated midpoints. Coordinates 0, 0, 10, 10 give the left
    // half 0, 0, 2.5, 5 and the right half 5, 7.5, 10, 10.
    void split(Cubic& l, Cubic& r) const {
        for (int k = 0; k < 2; ++k) {
            const double p0 = p[k], p1 = p[2 + k], p2 = p[4 + k], p3 = p[6 + k];
            const double a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2, d = (a + b) / 2, e = (b + c) / 2,
                         m = (d + e) / 2;
            l.p[k] = p0, l.p[2 + k] = a, l.p[4 + k] = d, l.p[6 + k] = m;
            r.p[k] = m, r.p[2 + k] = e, r.p[4 + k] = c, r.p[6 + k] = p3;
        }
    }
    // The box of the control points, as smallest x, smallest y, largest x, largest y. A Bezier
    // curve stays within the hull of its control points, so the box may be too large but never
    // cuts off part of the curve.
    void box(double b[4]) const {
        b[0] = b[2] = p[0];
        b[1] = b[3] = p[1];
        for (int k = 1; k < 4; ++k) {
            b[0] = std::min(b[0], p[2 * k]), b[2] = std::max(b[2], p[2 * k]);
            b[1] = std::min(b[1], p[2 * k + 1]), b[3] = std::max(b[3], p[2 * k + 1]);
        }
    }
};

// Drops pairs of pieces whose boxes are apart and halves the others until both are tiny. Results
// gather in out through the whole recursion, so the caller has to pass it in empty.
void referenceCrossings(const Cubic& a, const Cubic& b, int depth, std::vector<std::array<double, 2>>& out) {
    double ba[4], bb[4];
    a.box(ba);
    b.box(bb);
    // The comparisons are strict, so boxes that merely touch are kept and a crossing exactly at a
    // cut is not lost.
    if (ba[0] > bb[2] || bb[0] > ba[2] || ba[1] > bb[3] || bb[1] > ba[3]) return;
    // Both pieces must be tiny, as one small piece against a long one does not yet fix the place.
    // The depth limit ends the recursion where rounding keeps a box from shrinking that far.
    if (depth == 40 || (ba[2] - ba[0] + ba[3] - ba[1] < 1e-7 && bb[2] - bb[0] + bb[3] - bb[1] < 1e-7)) {
        const std::array<double, 2> at{(ba[0] + ba[2]) / 2, (ba[1] + ba[3]) / 2};
        // A crossing near a cut turns up in several neighbouring pairs of pieces, so places within
        // 0.001 of a listed one count as the same.
        for (const auto& q : out)
            if (std::hypot(q[0] - at[0], q[1] - at[1]) < 1e-3) return;
        out.push_back(at);
        return;
    }
    Cubic a1, a2, b1, b2;
    a.split(a1, a2);
    b.split(b1, b2);
    for (const Cubic* x : {&a1, &a2})
        for (const Cubic* y : {&b1, &b2}) referenceCrossings(*x, *y, depth + 1, out);
}

TEST_F(ShapeElmtTest, RandomCrossingsAgreeWithADoubleReference) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    int checked = 0;
    for (int trial = 0; trial < 150; ++trial) {
        // The remainders 0, 1 and 2 give line with curve, curve with line and two curves, so both
        // argument orders are covered and two lines are never paired.
        const bool line_a = trial % 3 == 0, line_b = trial % 3 == 1;
        FLOAT_POINT pa[4], pb[4];
        for (int k = 0; k < 4; ++k) pa[k] = FLOAT_POINT(coord(rng), coord(rng)), pb[k] = FLOAT_POINT(coord(rng), coord(rng));
        // Moving the inner points onto the ends makes the reference cubic trace the same straight
        // segment. Its parameter does not advance evenly along it, so the reference is compared by
        // position only.
        if (line_a) pa[1] = pa[0], pa[2] = pa[3];
        if (line_b) pb[1] = pb[0], pb[2] = pb[3];
        std::unique_ptr<SHAPE_ELMT> a(line_a ? new SHAPE_ELMT(pa[0], pa[3]) : new SHAPE_ELMT(pa, BEZIER_FROM_CONTROL_PTS));
        std::unique_ptr<SHAPE_ELMT> b(line_b ? new SHAPE_ELMT(pb[0], pb[3]) : new SHAPE_ELMT(pb, BEZIER_FROM_CONTROL_PTS));
        std::uint16_t count = 0;
        std::int16_t code = 0;
        FLOAT_POINT pts[SHAPE_X_ROOM];
        PARAMETER ta[SHAPE_X_ROOM], tb[SHAPE_X_ROOM];
        a->intersect(*b, &count, &code, pts, ta, tb);
        ASSERT_NO_FAILURE();
        // The count can exceed the room in the arrays, and the loops below would then read past
        // their ends.
        if (count > SHAPE_X_ROOM) continue;  // more than nine: not listed

        Cubic ca, cb;
        for (int k = 0; k < 4; ++k) {
            ca.p[2 * k] = pa[k].x, ca.p[2 * k + 1] = pa[k].y;
            cb.p[2 * k] = pb[k].x, cb.p[2 * k + 1] = pb[k].y;
        }
        std::vector<std::array<double, 2>> want;
        referenceCrossings(ca, cb, 0, want);
        for (const auto& w : want) {
            bool near = false;
            // First every reference crossing must have a reported one nearby, then every reported
            // one must have a reference crossing. Either check alone would miss extra or lost
            // crossings.
            for (std::uint16_t k = 0; k < count; ++k) near |= std::hypot(pts[k].x - w[0], pts[k].y - w[1]) <= 0.06;
            EXPECT_TRUE(near) << "trial " << trial << ": crossing (" << w[0] << ", " << w[1] << ") not found";
        }
        for (std::uint16_t k = 0; k < count; ++k) {
            bool near = false;
            for (const auto& w : want) near |= std::hypot(pts[k].x - w[0], pts[k].y - w[1]) <= 0.1;
            EXPECT_TRUE(near) << "trial " << trial << ": extra crossing (" << pts[k].x << ", " << pts[k].y << ")";
            // The parameters name the crossing on both elements.
            FLOAT_POINT on_a, on_b;
            a->viewPointOnCur(ta[k], on_a);
            b->viewPointOnCur(tb[k], on_b);
            EXPECT_LE(std::hypot(on_a.x - pts[k].x, on_a.y - pts[k].y), 0.1) << "trial " << trial;
            EXPECT_LE(std::hypot(on_b.x - pts[k].x, on_b.y - pts[k].y), 0.1) << "trial " << trial;
        }
        // Counts the reference's crossings, so the final check fails if the random pairs hardly
        // ever met and the comparisons above had little to test.
        checked += static_cast<int>(want.size());
    }
    EXPECT_GT(checked, 60) << "the random pairs should cross now and then";
}

}  // namespace
