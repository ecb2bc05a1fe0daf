// The element list of a loop: adjacency, scaling with exact closure, pruning
// of short elements, flattened curves turned back into cubic segments, the
// knot walk and the XOR of two outlines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/loops/shape_elmt_list.h"
#include "support/engine_test.h"

namespace {

// Stricter than ==, which takes 0.0 and -0.0 as equal. The coordinates are compared one by one, so
// padding in the struct could not affect the result.
bool sameBits(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0;
}

class ShapeElmtListTest : public EngineTest {
protected:
    // A closed chain of straight elements through the points.
    static void polygon(SHAPE_ELMT_LIST& list, const std::vector<FLOAT_POINT>& pts) {
        // The modulo makes the last element end at the first point.
        for (std::size_t i = 0; i < pts.size(); ++i) list._addAtEnd(pts[i], pts[(i + 1) % pts.size()]);
    }
    static std::vector<SHAPE_ELMT*> elements(SHAPE_ELMT_LIST& list) {
        std::vector<SHAPE_ELMT*> out;
        // The walk uses the list's own position, since viewNextElmt is given none, so two such
        // walks over one list cannot be nested. Collecting the pointers first gives the tests
        // access by index.
        for (SHAPE_ELMT* e = list.viewFirstElmt(); e; e = list.viewNextElmt()) out.push_back(e);
        return out;
    }
    static void expectPoint(const FLOAT_POINT& got, const FLOAT_POINT& want, const char* what) {
        EXPECT_FLOAT_EQ(got.x, want.x) << what;
        EXPECT_FLOAT_EQ(got.y, want.y) << what;
    }
};

TEST_F(ShapeElmtListTest, Adjacency) {
    SHAPE_ELMT_LIST list;
    polygon(list, {{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}});
    const auto e = elements(list);
    // Five elements, so that there are pairs that do not touch. Elements 0 and 4 meet across the
    // closing point and count as adjacent in either order; an element also counts as adjacent to
    // itself.
    struct Case {
        int a, b;
        Boolean adjacent;
    } cases[] = {{0, 1, TRUE}, {1, 0, TRUE}, {2, 3, TRUE}, {0, 4, TRUE}, {4, 0, TRUE},
                 {1, 1, TRUE}, {0, 2, FALSE}, {1, 3, FALSE}, {3, 1, FALSE}, {2, 4, FALSE}};
    for (const Case& c : cases) {
        Boolean adjacent = 2;
        list.areAdjacent(e[c.a], e[c.b], &adjacent);
        EXPECT_EQ(adjacent, c.adjacent) << c.a << " " << c.b;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(ShapeElmtListTest, ScalingKeepsEveryJointBitExact) {
    SHAPE_ELMT_LIST list;
    // Each element repeats the end of the one before with the same literal, so the joints are
    // equal bit by bit before the first scaling. Lines and curves are mixed because every kind of
    // joint has to stay closed.
    const CONTROL_PT arc[4] = {{10.3f, 0.7f}, {13.1f, 4.9f}, {12.2f, 9.9f}, {7.7f, 11.1f}};
    list._addAtEnd({0.1f, 0.3f}, {10.3f, 0.7f});
    list._addAtEnd(SHAPE_ELMT_CURVE, 0.0f, 1.0f, arc, BEZIER_SEGMENT_WHOLE);
    list._addAtEnd({7.7f, 11.1f}, {-2.9f, 8.3f});
    const FLOAT_POINT back[4] = {{-2.9f, 8.3f}, {-5.3f, 4.4f}, {-3.3f, 1.1f}, {0.1f, 0.3f}};
    SHAPE_ELMT* curve = new SHAPE_ELMT(back, BEZIER_FROM_CONTROL_PTS);
    // The list takes over the element and sets the pointer to null, so the test must not delete
    // it.
    list.adoptAtEnd(&curve);
    ASSERT_EQ(curve, nullptr);
    ASSERT_NO_FAILURE();

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> factor(0.01f, 37.0f);
    for (int round = 0; round < 20; ++round) {
        // The scalings add up over the rounds, so a joint that drifts by one bit would stay
        // visible. Even twenty factors of 37 give about 2e31, well inside the range of a float.
        list.scale(factor(rng));
        ASSERT_NO_FAILURE();
        const auto e = elements(list);
        for (std::size_t i = 0; i < e.size(); ++i) {
            FLOAT_POINT end, next_start;
            e[i]->viewPointOnCur(1.0f, end);
            // The modulo includes the joint from the last element back to the first.
            e[(i + 1) % e.size()]->viewPointOnCur(0.0f, next_start);
            EXPECT_TRUE(sameBits(end, next_start)) << "round " << round << " joint " << i;
        }
    }
}

TEST_F(ShapeElmtListTest, ShortElementsArePruned) {
    // Three elements: nothing changes, however short.
    SHAPE_ELMT_LIST three;
    polygon(three, {{0, 0}, {0.1f, 0}, {0.1f, 0.1f}});
    three.removeShortElements(1.0f);
    EXPECT_EQ(three.viewCount(), 3);

    // The element before a short one takes over its end; a short first
    // element passes its start to the next.
    SHAPE_ELMT_LIST list;
    polygon(list, {{0, 0}, {0.5f, 0}, {10, 0}, {10, 10}, {10, 10.5f}, {0, 10}});
    // The bound itself counts as short: both removed elements, (0,0) to (0.5,0) and (10,10) to
    // (10,10.5), are exactly 0.5 long.
    list.removeShortElements(0.5f);
    ASSERT_NO_FAILURE();
    const auto e = elements(list);
    ASSERT_EQ(e.size(), 4u);
    // Element 0 now starts at (0,0) instead of (0.5,0), and element 1 ends at (10,10.5) instead of
    // (10,10). The gaps left by the removed elements are closed by moving a neighbour's end.
    const FLOAT_POINT want[4][2] = {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10.5f}}, {{10, 10.5f}, {0, 10}}, {{0, 10}, {0, 0}}};
    for (std::size_t i = 0; i < 4; ++i) {
        expectPoint(e[i]->viewStartPt(), want[i][0], "start");
        expectPoint(e[i]->viewEndPt(), want[i][1], "end");
    }
    // Negative bounds do nothing.
    list.removeShortElements(-1.0f);
    EXPECT_EQ(list.viewCount(), 4);
}

TEST_F(ShapeElmtListTest, FlattenedRunsBecomeCubics) {
    const FLOAT_POINT q(-10, 0);
    const FLOAT_POINT p[7] = {{0, 0}, {2, 1}, {4, 3}, {6, 4}, {8, 4}, {10, 3}, {12, 1}};
    SHAPE_ELMT_LIST list;
    list._addAtEnd(q, p[0]);
    for (int k = 0; k < 6; ++k) {
        list._addAtEnd(p[k], p[k + 1]);
        // This flag is what marks a straight element as a piece of a flattened curve; the unmarked
        // elements at both ends come out as lines.
        list.viewLastElmt()->from_curve = TRUE;
    }
    list._addAtEnd(p[6], q);
    SHAPE_ELMT_LIST* out = nullptr;
    list.converToBezier(&out);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    std::unique_ptr<SHAPE_ELMT_LIST> owned(out);
    const auto e = elements(*out);
    // The line, two cubics for the run of six, the half segment left over, and the last line.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0]->viewType(), SHAPE_ELMT_LINE);
    ASSERT_EQ(e[1]->viewType(), SHAPE_ELMT_CURVE);
    ASSERT_EQ(e[2]->viewType(), SHAPE_ELMT_CURVE);
    EXPECT_EQ(e[3]->viewType(), SHAPE_ELMT_LINE);
    EXPECT_EQ(e[4]->viewType(), SHAPE_ELMT_LINE);

    auto mid = [](FLOAT_POINT a, FLOAT_POINT b) { return FLOAT_POINT((a.x + b.x) / 2, (a.y + b.y) / 2); };
    auto handle = [](FLOAT_POINT a, FLOAT_POINT b) {
        // Moves a away from b by 15 percent of their distance: for (4,3) and (6,4) this gives
        // (3.7,2.85).
        return FLOAT_POINT(a.x + 0.15f * (a.x - b.x), a.y + 0.15f * (a.y - b.y));
    };
    FLOAT_POINT c[4];
    e[1]->viewControlPts(c);
    // The cubics meet in the middle of a segment, here (5,3.5) between p[2] and p[3], so both have
    // the direction of that segment at the joint.
    const FLOAT_POINT m1 = mid(p[2], p[3]);
    // The first handle is p[1] unchanged, since the run really starts at p[0] and there is no
    // earlier piece to match.
    const FLOAT_POINT first[4] = {p[0], p[1], handle(p[2], p[3]), m1};
    for (int k = 0; k < 4; ++k) expectPoint(c[k], first[k], "first cubic");
    e[2]->viewControlPts(c);
    const FLOAT_POINT m2 = mid(p[5], p[6]);
    // p[4] appears nowhere in the result: the second cubic is shaped by p[3] and p[5] alone.
    const FLOAT_POINT second[4] = {m1, handle(p[3], m1), handle(p[5], p[6]), m2};
    for (int k = 0; k < 4; ++k) expectPoint(c[k], second[k], "second cubic");
    // The second cubic stops at the middle of the last segment, (11,2), so a short line is needed
    // to reach p[6].
    expectPoint(e[3]->viewStartPt(), m2, "closing line");
    expectPoint(e[3]->viewEndPt(), p[6], "closing line");
    expectPoint(e[4]->viewStartPt(), p[6], "the straight element copied");

    // Two flattened segments before a straight element: one quadratic.
    SHAPE_ELMT_LIST two;
    two._addAtEnd(q, p[0]);
    for (int k = 0; k < 2; ++k) {
        two._addAtEnd(p[k], p[k + 1]);
        two.viewLastElmt()->from_curve = TRUE;
    }
    two._addAtEnd(p[2], q);
    SHAPE_ELMT_LIST* quad = nullptr;
    two.converToBezier(&quad);
    ASSERT_NE(quad, nullptr);
    std::unique_ptr<SHAPE_ELMT_LIST> owned_quad(quad);
    const auto f = elements(*quad);
    ASSERT_EQ(f.size(), 3u);
    ASSERT_EQ(f[1]->viewType(), SHAPE_ELMT_CURVE);
    f[1]->viewControlPts(c);
    expectPoint(c[0], p[0], "quadratic start");
    // A quadratic written as a cubic has its handle two thirds of the way to the middle point:
    // from (0,0) toward (2,1) that is (1.33,0.67).
    expectPoint(c[1], FLOAT_POINT(p[0].x + 2.0f / 3 * (p[1].x - p[0].x), p[0].y + 2.0f / 3 * (p[1].y - p[0].y)),
                "raised handle");
    expectPoint(c[3], p[2], "quadratic end");
}

TEST_F(ShapeElmtListTest, KnotWalkOfThree) {
    SHAPE_ELMT_LIST list;
    polygon(list, {{0, 0}, {10, 0}, {5, 8}});
    FLOAT_POINT knot[3];
    Boolean done = 7;
    const FLOAT_POINT anchors[3] = {{0, 0}, {10, 0}, {5, 8}};
    // The second round shows that the walk starts over by itself after the last knot.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 3; ++k) {
            list.viewNextKnot(knot, &done);
            ASSERT_NO_FAILURE();
            // Done is set together with the last knot, not by a further call, so a caller has to
            // use the knot before it tests the flag.
            EXPECT_EQ(done, k == 2 ? TRUE : FALSE) << k;
            for (int h = 0; h < 3; ++h) expectPoint(knot[h], anchors[k], "lines put both handles on the anchor");
        }
    }
    SHAPE_ELMT_LIST none;
    none.viewNextKnot(knot, &done);
    // An empty list is done at once without a failure, whereas asking it for a start point is an
    // error.
    EXPECT_TRUE(done);
    FLOAT_POINT start;
    none.viewStartPt(start);
    EXPECT_EQ(takeCode(), LL_NO_POINT_OF_REFERENCE);
}

TEST_F(ShapeElmtListTest, XorDropsSharedElementsOfBoth) {
    SHAPE_ELMT_LIST a, b;
    polygon(a, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    polygon(b, {{10, 0}, {20, 0}, {20, 10}, {10, 10}});
    // b runs its shared edge the other way; add the same edge in a's direction.
    b._addAtEnd({10, 0}, {10, 10});
    // Elements cancel only when they run the same way: of the 4 + 5 elements the two from (10,0)
    // to (10,10) go, and the edge from (10,10) to (10,0) stays.
    SHAPE_ELMT_LIST* out = nullptr;
    EXPECT_EQ(a.XOR(&b, &out), STATUS_OK);
    ASSERT_NE(out, nullptr);
    std::unique_ptr<SHAPE_ELMT_LIST> owned(out);
    EXPECT_EQ(a.viewCount(), 4) << "this list is not changed";
    EXPECT_EQ(b.viewCount(), 0) << "the other ends empty";
    EXPECT_EQ(out->viewCount(), 7);
    for (SHAPE_ELMT* e : elements(*out)) {
        const bool shared = e->viewStartPt().x == 10 && e->viewStartPt().y == 0 && e->viewEndPt().x == 10;
        EXPECT_FALSE(shared);
    }

    // A result of two elements or fewer is no list.
    SHAPE_ELMT_LIST c, d;
    polygon(c, {{0, 0}, {10, 0}, {5, 5}});
    polygon(d, {{0, 0}, {10, 0}, {5, 5}});
    // The triangles cancel completely, so 3 + 4 - 6 = 1 element would be left, too few for an
    // outline.
    d._addAtEnd({50, 50}, {60, 60});
    // Neither null nor a real list, so the null expected below must have been written by the call.
    // The value is never dereferenced.
    out = reinterpret_cast<SHAPE_ELMT_LIST*>(1);
    EXPECT_EQ(c.XOR(&d, &out), STATUS_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(d.viewCount(), 0);
}

}  // namespace
