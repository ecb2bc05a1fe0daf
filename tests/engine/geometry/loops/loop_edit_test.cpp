// Edited copies of loops for knot and handle drags, and element-range
// deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "support/engine_test.h"

namespace {

using Points = std::vector<FLOAT_POINT>;

class LoopEditTest : public EngineTest {
protected:
    // The square (0,0), (10,0), (10,10), (0,10) by the poly-line
    // constructor: vertex i is the end of element i.
    static std::unique_ptr<LOOP> polySquare() {
        const FLOAT_POINT pts[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        FLOAT_POINT_ARRAY array(pts, 4, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
        return std::make_unique<LOOP>(0, 4, &array);
    }
    static Points starts(LOOP& loop) {
        Points out;
        for (std::int32_t i = 0; i < loop.viewNumOfElmts(); ++i) out.push_back(loop.viewElmtAt(i)->viewStartPt());
        return out;
    }
    static Points vertices(LOOP& loop) {
        const FLOAT_POINT* v = loop.viewVertices();
        return Points(v, v + loop.viewNumOfVertices());
    }
    static void expectPoints(const Points& got, const Points& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, want[k].x, 1e-5f) << "point " << k;
            EXPECT_NEAR(got[k].y, want[k].y, 1e-5f) << "point " << k;
        }
    }
    static void expectControls(SHAPE_ELMT* e, const Points& want) {
        FLOAT_POINT c[4];
        e->viewControlPts(c);
        expectPoints(Points(c, c + 4), want);
    }
};

TEST_F(LoopEditTest, PolygonInsertAtTheEndAndMoveOfTheLastKnot) {
    auto sq = polySquare();
    sq->setDepth(2);
    LOOP* made = nullptr;
    sq->reappearOriginalLoop(3, 4, FLOAT_POINT(5, 12), &made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(made, nullptr);
    std::unique_ptr<LOOP> ins(made);
    expectPoints(vertices(*ins), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 12}});
    expectPoints(starts(*ins), {{5, 12}, {0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(ins->viewElmtAt(0)->viewEndPt().x, 0.0f);
    EXPECT_NEAR(ins->viewArea(), 75.0f, 1e-4f) << "the last side now runs (0,10), (5,12), (0,0)";
    EXPECT_EQ(ins->viewDepth(), 2);
    expectPoints(vertices(*sq), {{0, 0}, {10, 0}, {10, 10}, {0, 10}});  // the source is untouched
    EXPECT_EQ(sq->viewNumOfElmts(), 4);

    // Insert before knot 1: element 1 now ends at the new knot, a new element
    // carries on to its old end.
    sq->reappearOriginalLoop(3, 1, FLOAT_POINT(5, -2), &made);
    std::unique_ptr<LOOP> mid(made);
    ASSERT_NE(mid, nullptr);
    expectPoints(vertices(*mid), {{0, 0}, {5, -2}, {10, 0}, {10, 10}, {0, 10}});
    expectPoints(starts(*mid), {{0, 10}, {0, 0}, {5, -2}, {10, 0}, {10, 10}});

    // Move of knot n - 1: the last element's end and element 0's start.
    sq->reappearOriginalLoop(0, 3, FLOAT_POINT(-2, 12), &made);
    std::unique_ptr<LOOP> moved(made);
    ASSERT_NE(moved, nullptr);
    expectPoints(starts(*moved), {{-2, 12}, {0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(moved->viewElmtAt(3)->viewEndPt().x, -2.0f);
    expectPoints(vertices(*moved), {{0, 0}, {10, 0}, {10, 10}, {-2, 12}});
    EXPECT_NO_FAILURE();
}

// The polygon form on a loop whose vertex cache lists element starts (as
// getVertices makes it) as well as on one listing ends (the poly-line
// constructor's): the copy's cache stays in its source's order and on the
// edited elements, and its area and box follow them.
TEST_F(LoopEditTest, PolygonEditsKeepAVertexCacheOfStartsInStep) {
    struct EDIT {
        const char* name;
        std::int32_t type, k;
        FLOAT_POINT pt;
    };
    const EDIT edits[] = {{"move knot 1", 0, 1, FLOAT_POINT(13, -3)},
                          {"move the last knot", 0, 3, FLOAT_POINT(-2, 12)},
                          {"insert before knot 1", 3, 1, FLOAT_POINT(5, -2)},
                          {"insert at the end", 3, 4, FLOAT_POINT(5, 12)}};
    auto ends = [](LOOP& loop) {
        Points out;
        for (std::int32_t i = 0; i < loop.viewNumOfElmts(); ++i) out.push_back(loop.viewElmtAt(i)->viewEndPt());
        return out;
    };
    for (const bool cache_of_starts : {false, true}) {
        for (const EDIT& edit : edits) {
            SCOPED_TRACE(std::string(edit.name) + (cache_of_starts ? ", starts" : ", ends"));
            auto sq = polySquare();
            if (cache_of_starts) sq->getVertices();
            expectPoints(vertices(*sq), cache_of_starts ? starts(*sq) : ends(*sq));
            LOOP* made = nullptr;
            sq->reappearOriginalLoop(edit.type, edit.k, edit.pt, &made);
            ASSERT_NO_FAILURE();
            ASSERT_NE(made, nullptr);
            std::unique_ptr<LOOP> copy(made);
            // The knot is the end of element k either way.
            EXPECT_EQ(copy->viewElmtAt(edit.k % copy->viewNumOfElmts())->viewEndPt().x, edit.pt.x);
            const Points by_elements = cache_of_starts ? starts(*copy) : ends(*copy);
            expectPoints(vertices(*copy), by_elements);
            double twice = 0;
            float left = by_elements[0].x, top = by_elements[0].y, right = left, bottom = top;
            for (std::size_t i = 0; i < by_elements.size(); ++i) {
                const FLOAT_POINT& a = by_elements[i];
                const FLOAT_POINT& b = by_elements[(i + 1) % by_elements.size()];
                twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
                left = std::min(left, a.x), right = std::max(right, a.x);
                top = std::min(top, a.y), bottom = std::max(bottom, a.y);
            }
            EXPECT_NEAR(std::fabs(copy->viewArea()), std::fabs(twice / 2), 1e-3);
            FLOAT_BBOX box;
            copy->viewBBox(box);
            EXPECT_EQ(box.left, left);
            EXPECT_EQ(box.top, top);
            EXPECT_EQ(box.right, right);
            EXPECT_EQ(box.bottom, bottom);
            expectPoints(vertices(*sq), cache_of_starts ? starts(*sq) : ends(*sq));  // the source is untouched
        }
    }
    EXPECT_NO_FAILURE();
}

TEST_F(LoopEditTest, HandleForms) {
    auto sq = polySquare();  // element 1 runs (0,0) -> (10,0)
    LOOP* made = nullptr;
    // Outgoing handle of knot 1 dragged off a straight element: a curve.
    sq->reappearOriginalLoop(1, FLOAT_POINT(3, 4), 2, &made);
    std::unique_ptr<LOOP> out(made);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->viewElmtAt(1)->viewCurve(), nullptr);
    expectControls(out->viewElmtAt(1), {{0, 0}, {3, 4}, {10, 0}, {10, 0}});
    EXPECT_EQ(out->viewKind(), LOOP_KIND_CURVE);
    // Dropped onto its knot: the element stays straight.
    sq->reappearOriginalLoop(1, FLOAT_POINT(0.0005f, 0), 2, &made);
    std::unique_ptr<LOOP> same(made);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->viewElmtAt(1)->viewCurve(), nullptr);
    // Incoming handle of knot 0 edits the last element, (10,10) -> (0,10).
    sq->reappearOriginalLoop(0, FLOAT_POINT(5, 15), 0, &made);
    std::unique_ptr<LOOP> in(made);
    ASSERT_NE(in, nullptr);
    expectControls(in->viewElmtAt(3), {{10, 10}, {10, 10}, {5, 15}, {0, 10}});
    // Back onto the knot while the other handle lies on its knot: straight
    // again.
    in->reappearOriginalLoop(0, FLOAT_POINT(0, 10), 0, &made);
    std::unique_ptr<LOOP> back(made);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->viewElmtAt(3)->viewCurve(), nullptr);
    // Side 1: an unchanged copy, measured.
    sq->reappearOriginalLoop(2, FLOAT_POINT(99, 99), 1, &made);
    std::unique_ptr<LOOP> copy(made);
    ASSERT_NE(copy, nullptr);
    expectPoints(starts(*copy), starts(*sq));
    EXPECT_NEAR(copy->viewArea(), 100.0f, 1e-4f);
    EXPECT_NO_FAILURE();
}

TEST_F(LoopEditTest, KnotFormInsertIntoAStraightCurveGivesTwoLines) {
    // A curve loop whose element 0 has both handles on its knots.
    const FLOAT_POINT bez[10] = {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 5}, {5, 10}, {0, 10}, {0, 5}, {0, 2}, {0, 0}};
    LOOP loop(3, bez);
    LOOP* made = nullptr;
    loop.reappearOriginalLoop(3, 1, FLOAT_POINT(5, 0), FLOAT_POINT(5, 0), FLOAT_POINT(5, 0), &made);
    std::unique_ptr<LOOP> two(made);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->viewNumOfElmts(), 4);
    EXPECT_EQ(two->viewElmtAt(0)->viewCurve(), nullptr);
    EXPECT_EQ(two->viewElmtAt(1)->viewCurve(), nullptr);
    expectPoints(starts(*two), {{0, 0}, {5, 0}, {10, 0}, {0, 10}});
    // Moving knot 1 drags its handles along.
    loop.reappearOriginalLoop(0, 1, FLOAT_POINT(12, 2), FLOAT_POINT(), FLOAT_POINT(), &made);
    std::unique_ptr<LOOP> moved(made);
    ASSERT_NE(moved, nullptr);
    expectControls(moved->viewElmtAt(1), {{12, 2}, {12, 7}, {5, 10}, {0, 10}});
    expectControls(moved->viewElmtAt(0), {{0, 0}, {0, 0}, {12, 2}, {12, 2}});
    EXPECT_NO_FAILURE();
}

TEST_F(LoopEditTest, ElementRangeDeletion) {
    auto loopOf = [] {
        auto l = std::make_unique<LOOP>();
        for (int i = 0; i < 6; ++i) l->addAShapeElmt(FLOAT_POINT(i, 0), FLOAT_POINT(i + 1, 0));
        return l;
    };
    auto l = loopOf();
    SHAPE_ELMT* e1 = l->viewElmtAt(1);
    l->deleteBetween(e1, l->viewElmtAt(2));
    EXPECT_EQ(l->viewElmtAt(1), e1) << "neighbours: unchanged";
    l->deleteBetween(e1, l->viewElmtAt(4));
    ASSERT_NO_FAILURE();
    expectPoints(starts(*l), {{0, 0}, {1, 0}, {4, 0}, {5, 0}});
    EXPECT_EQ(l->viewElmtAt(0)->viewOwner(), l.get());
    // after the last, before the first: nothing removed, all copied.
    SHAPE_ELMT* first = l->viewElmtAt(0);
    l->deleteBetween(l->viewElmtAt(3), first);
    EXPECT_EQ(l->viewNumOfElmts(), 4);
    EXPECT_NE(l->viewElmtAt(0), first);
    // An element of another loop: an error and nothing removed.
    auto other = loopOf();
    l->deleteBetween(other->viewElmtAt(0), l->viewElmtAt(3));
    EXPECT_EQ(takeCode(), LL_NO_POINT_OF_REFERENCE);
    EXPECT_EQ(l->viewNumOfElmts(), 4);

    auto m = loopOf();
    m->deleteAfter(m->viewElmtAt(3));
    expectPoints(starts(*m), {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    m->deleteBefore(m->viewElmtAt(2));
    expectPoints(starts(*m), {{2, 0}, {3, 0}});
    m->deleteAfter(other->viewElmtAt(0));
    EXPECT_EQ(m->viewNumOfElmts(), 2);
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

TEST_F(LoopEditTest, RecreatedOutlineTurnsTheEarOfASelfCrossingLoopOutwards) {
    // The square (0,0)-(10,10) whose right side runs on to (10,12) and comes
    // back through (12,10): the sides cross at (10,10) and leave a small ear
    // of the other orientation (signed area 100 - 2). The outer outline
    // takes the ear in the square's orientation: it runs (0,0), (10,0),
    // (10,10), (12,10), (10,12), (10,10), (0,10), 102 in area.
    auto build = [] {
        auto* l = new LOOP;
        const FLOAT_POINT p[5] = {{0, 0}, {10, 0}, {10, 12}, {12, 10}, {0, 10}};
        for (int i = 0; i < 5; ++i) l->addAShapeElmt(p[i], p[(i + 1) % 5]);
        l->update(TRUE);
        l->setSelfCrossMark(TRUE);
        return l;
    };
    std::unique_ptr<LOOP> loop(build());
    EXPECT_NEAR(loop->viewArea(), 98.0f, 1e-4f);
    Boolean found = FALSE;
    loop->findSelfXPoints(&found);
    ASSERT_TRUE(found);
    LOOP* made = nullptr;
    loop->recreateLoop(&made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(made, nullptr);
    std::unique_ptr<LOOP> outline(made);
    EXPECT_NEAR(outline->viewArea(), 102.0f, 1e-3f) << "the larger traced loop";
    ASSERT_EQ(outline->viewNumOfElmts(), 7);
    std::vector<std::pair<float, float>> got, want = {{0, 0}, {10, 0}, {10, 10}, {12, 10}, {10, 12}, {10, 10}, {0, 10}};
    for (const FLOAT_POINT& p : starts(*outline)) got.emplace_back(p.x, p.y);
    std::rotate(got.begin(), std::find(got.begin(), got.end(), std::make_pair(0.0f, 0.0f)), got.end());
    EXPECT_EQ(got, want);
    EXPECT_FALSE(loop->viewSelfCrossMark());
    EXPECT_EQ(loop->viewElmtAt(1)->viewNumOfXPoints(), 0) << "records cleared";

    // Through the list: the loop is replaced by its outline.
    LOOP_LIST list;
    list.addLoop(build());
    list.resolveSelfCrossings();
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list.viewCount(), 1);
    EXPECT_NEAR(list.viewLoopAt(0)->viewArea(), 102.0f, 1e-3f);
    EXPECT_EQ(list.viewLoopAt(0)->viewElmtAt(0)->viewOwner(), list.viewLoopAt(0));
}

}  // namespace
