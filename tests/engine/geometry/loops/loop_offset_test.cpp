// Loop lists, offsetting and sub-loops, on straight loops with known
// vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "support/engine_test.h"

namespace {

using Points = std::vector<FLOAT_POINT>;

// A loop of straight elements from each point to the next (the last back to
// the first), measured.
LOOP* polygon(const Points& pts) {
    auto* loop = new LOOP;
    for (std::size_t i = 0; i < pts.size(); ++i) loop->addAShapeElmt(pts[i], pts[(i + 1) % pts.size()]);
    loop->update(TRUE);
    return loop;
}

LOOP* square(float x0, float y0, float side) {
    return polygon({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}});
}

// The start points of the loop's elements.
Points startsOf(LOOP& loop) {
    Points out;
    for (std::int32_t i = 0; i < loop.viewNumOfElmts(); ++i) out.push_back(loop.viewElmtAt(i)->viewStartPt());
    return out;
}

void expectPoints(const Points& got, const Points& want, float tolerance) {
    ASSERT_EQ(got.size(), want.size()) << [&] {
        std::string text;
        for (const FLOAT_POINT& p : got) text += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
        return text;
    }();
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].x, want[k].x, tolerance) << "point " << k;
        EXPECT_NEAR(got[k].y, want[k].y, tolerance) << "point " << k;
    }
}

using LoopListTest = EngineTest;

TEST_F(LoopListTest, AppendingKeepsOnlyEnclosingLoops) {
    LOOP_LIST list;
    LOOP* flat = polygon({{0, 0}, {10, 0}});
    list.addLoopOrDelete(&flat);
    EXPECT_EQ(flat, nullptr) << "deleted";
    EXPECT_EQ(list.viewCount(), 0);
    std::unique_ptr<LOOP> two(polygon({{0, 0}, {10, 0}}));
    list._addAtEnd(*two);
    EXPECT_EQ(list.viewCount(), 0);
    std::unique_ptr<LOOP> tri(polygon({{0, 0}, {10, 0}, {0, 10}}));
    list._addAtEnd(*tri);
    ASSERT_EQ(list.viewCount(), 1);
    EXPECT_EQ(list.viewLoopAt(0)->viewElmtAt(0)->viewOwner(), list.viewLoopAt(0)) << "bound";
    EXPECT_NE(list.viewLoopAt(0), tri.get()) << "a copy";
    EXPECT_NO_FAILURE();
}

TEST_F(LoopListTest, DepthsOrderAndSelection) {
    LOOP_LIST list;
    const std::int16_t depths[4] = {1, 0, 2, 0};
    std::vector<LOOP*> made;
    for (int i = 0; i < 4; ++i) {
        LOOP* l = square(100.0f * i, 0, 10);
        l->setDepth(depths[i]);
        made.push_back(l);
        list.addLoop(l);
    }
    list.sortByDepth();
    std::vector<int> got;
    for (int i = 0; i < 4; ++i) got.push_back(list.viewLoopAt(i)->viewDepth());
    EXPECT_EQ(got, std::vector<int>({0, 0, 1, 2}));

    list.viewLoopAt(3)->setDepth(3);  // depths 0, 0, 1, 3
    LOOP_LIST* out = nullptr;
    list.viewLoopsWithDepth(1, &out, TRUE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->viewCount(), 1) << "depth 3 with halving";
    EXPECT_EQ(out->viewLoopAt(0)->viewDepth(), 3);
    delete out;
    out = nullptr;
    list.viewLoopsWithDepth(1, &out, FALSE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->viewCount(), 1);
    EXPECT_EQ(out->viewLoopAt(0)->viewDepth(), 1);
    delete out;
    out = nullptr;
    list.viewLoopsWithDepth(7, &out, FALSE);
    EXPECT_EQ(out, nullptr) << "nothing selected: no list";

    // Nesting: a square in a square in a square, listed inside out.
    LOOP_LIST nest;
    nest.addLoop(square(40, 40, 20));
    nest.addLoop(square(20, 20, 60));
    nest.addLoop(square(0, 0, 100));
    nest.calLoopDepths();
    EXPECT_EQ(nest.viewLoopAt(0)->viewDepth(), 2);
    EXPECT_EQ(nest.viewLoopAt(1)->viewDepth(), 1);
    EXPECT_EQ(nest.viewLoopAt(2)->viewDepth(), 0);
    nest.reverseLoopsOfParity(1);
    EXPECT_GT(nest.viewLoopAt(0)->viewArea(), 0.0f);
    EXPECT_LT(nest.viewLoopAt(1)->viewArea(), 0.0f) << "the hole turned";
    nest.makeLoopsPositive();
    EXPECT_GT(nest.viewLoopAt(1)->viewArea(), 0.0f);
    EXPECT_NO_FAILURE();
}

TEST_F(LoopListTest, SameSignRemoval) {
    // A ring: outer loop and a hole of the other orientation; both stay.
    LOOP_LIST ring;
    ring.addLoop(square(0, 0, 100));
    LOOP* hole = square(20, 20, 60);
    hole->reverse();
    ring.addLoop(hole);
    float ref = 0.0f;
    ring.removeSameSignLoops(ref);
    EXPECT_EQ(ring.viewCount(), 2);
    // Two overlapping loops of one orientation: the larger stays; a third
    // far away whose box does not meet it stays as well.
    LOOP_LIST two;
    two.addLoop(square(0, 0, 50));
    LOOP* large = square(30, 30, 60);
    two.addLoop(large);
    two.addLoop(square(500, 500, 10));
    two.removeSameSignLoops(ref);
    ASSERT_EQ(two.viewCount(), 2);
    EXPECT_EQ(two.viewLoopAt(0), large);
    // A given reference area removes every loop of its sign.
    float positive = 1.0f;
    ring.removeSameSignLoops(positive);
    ASSERT_EQ(ring.viewCount(), 1);
    EXPECT_EQ(ring.viewLoopAt(0), hole);
    EXPECT_NO_FAILURE();
}

TEST_F(LoopListTest, RubberBandStartsOverWhenItsStoppingLoopHasLeft) {
    auto load = [](LOOP_LIST& list, POINT_ARRAY* points, std::vector<unsigned long>* per_loop) {
        Boolean complete = FALSE;
        unsigned long counts[8] = {};
        unsigned long loops = 0;
        list.loadRubberBand(points, &complete, 1.0f, BBOX(-100, -100, 1000, 1000), counts, loops);
        per_loop->assign(counts, counts + loops);
        return complete;
    };
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(7));
    for (bool remove : {false, true}) {
        LOOP_LIST list;
        for (int i = 0; i < 3; ++i) list.addLoop(square(100.0f * i, 0, 10));
        std::vector<unsigned long> per_loop;
        EXPECT_FALSE(load(list, points.get(), &per_loop));
        ASSERT_NO_FAILURE();
        ASSERT_EQ(per_loop.size(), 2u) << "stopped in the second loop";
        EXPECT_EQ(per_loop[0], 5u) << "four corners and the closing point";
        LONG_POINT first;
        if (remove) list.deleteLoop(list.viewLoopAt(1));
        load(list, points.get(), &per_loop);
        ASSERT_NO_FAILURE();
        points->viewPointAt(0, first);
        if (remove) {
            EXPECT_EQ(first.x, 0) << "started again at the first loop";
            EXPECT_EQ(per_loop[0], 5u);
        } else {
            EXPECT_GE(first.x, 100) << "resumed in the second loop";
        }
    }
}

// ---------------------------------------------------------------------------
// Offsetting

using LoopOffsetTest = EngineTest;

TEST_F(LoopOffsetTest, SmallWidthsCopyAndShrinkingToNothingLeavesNoList) {
    std::unique_ptr<LOOP> sq(square(0, 0, 10));
    for (float w : {0.1f, -0.1f}) {
        LOOP_LIST* list = nullptr;
        sq->expandDuplicateIntoALoopList(w, &list);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->viewCount(), 1);
        expectPoints(startsOf(*list->viewLoopAt(0)), startsOf(*sq), 0.0f);
        delete list;
    }
    for (float w : {-5.0f, -4.9f}) {
        LOOP_LIST* list = nullptr;
        sq->expandDuplicateIntoALoopList(w, &list);
        EXPECT_EQ(list, nullptr) << w;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(LoopOffsetTest, OutwardSquareKeepsSharpCornersAndInwardShrinks) {
    std::unique_ptr<LOOP> sq(square(0, 0, 10));
    LOOP_LIST* list = nullptr;
    sq->expandDuplicateIntoALoopList(3.0f, &list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->viewCount(), 1);
    LOOP* out = list->viewLoopAt(0);
    // Each corner's bridge runs from the miter point along the next side.
    expectPoints(startsOf(*out), {{-3, -3}, {0, -3}, {13, -3}, {13, 0}, {13, 13}, {10, 13}, {-3, 13}, {-3, 10}},
                 1e-4f);
    EXPECT_NEAR(out->viewArea(), 256.0f, 1e-3f);
    delete list;

    list = nullptr;
    sq->expandDuplicateIntoALoopList(-3.0f, &list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->viewCount(), 1);
    EXPECT_NEAR(list->viewLoopAt(0)->viewArea(), 16.0f, 1e-3f);
    delete list;
    EXPECT_NO_FAILURE();
}

TEST_F(LoopOffsetTest, BandBetweenTwoWidthsHasItsInnerLoopReversed) {
    std::unique_ptr<LOOP> sq(square(0, 0, 10));
    LOOP_LIST* inner = nullptr;
    LOOP_LIST* outer = nullptr;
    sq->expandBetween(3.0f, -2.0f, &inner, &outer);
    EXPECT_EQ(inner, nullptr) << "widths out of order: nothing";
    EXPECT_EQ(outer, nullptr);
    sq->expandBetween(-2.0f, 3.0f, &inner, &outer);
    ASSERT_NO_FAILURE();
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_NEAR(inner->viewLoopAt(0)->viewArea(), -36.0f, 1e-3f) << "6 x 6, turned";
    EXPECT_NEAR(outer->viewLoopAt(0)->viewArea(), 256.0f, 1e-3f);
    delete inner;
    delete outer;
}

TEST_F(LoopOffsetTest, SharpCornerIsCutAtTheMiterLimit) {
    // A long thin triangle whose corner at the origin is 10 degrees.
    const float a = 10.0f * 3.14159265f / 180.0f;
    std::unique_ptr<LOOP> tri(polygon({{0, 0}, {100, 0}, {100 * std::cos(a), 100 * std::sin(a)}}));
    ASSERT_GT(tri->viewArea(), 0.0f);
    LOOP_LIST* list = nullptr;
    tri->expandDuplicateIntoALoopList(3.0f, &list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->viewCount(), 1);
    // At the sharp corner the two offset ends, (0, -3) and (-3 sin 10,
    // 3 cos 10), are each moved 6 towards the miter point (about 34.3 away)
    // and joined by a bridge.
    const FLOAT_POINT lower(-6.0f, -3.0f);
    const FLOAT_POINT upper(-3 * std::sin(a) - 6 * std::cos(a), 3 * std::cos(a) - 6 * std::sin(a));
    const Points starts = startsOf(*list->viewLoopAt(0));
    auto has = [&](const FLOAT_POINT& q) {
        for (const FLOAT_POINT& p : starts)
            if (std::fabs(p.x - q.x) < 1e-3f && std::fabs(p.y - q.y) < 1e-3f) return true;
        return false;
    };
    EXPECT_TRUE(has(lower));
    EXPECT_TRUE(has(upper));
    FLOAT_BBOX box;
    list->viewLoopAt(0)->viewBBox(box);
    EXPECT_NEAR(box.left, upper.x, 1e-3f) << "nothing beyond the cut";
    delete list;
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Sub-loops

using SubLoopTest = EngineTest;

TEST_F(SubLoopTest, FigureEightSplitsAtTheInteriorCrossing) {
    // Elements 1, (0,0)-(10,10), and 4, (0,10)-(10,0), of six cross at
    // (5, 5): loop 1 runs through elements 0, the first part of 1, the
    // second part of 4 and 5; loop 2 through the rest of 1, 2, 3 and the
    // first part of 4.
    std::unique_ptr<LOOP> eight(polygon({{-1, -1}, {0, 0}, {10, 10}, {10, 11}, {0, 10}, {10, 0}}));
    LOOP* first = nullptr;
    LOOP* second = nullptr;
    eight->findSubLoops(&first, &second, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::unique_ptr<LOOP> a(first), b(second);
    expectPoints(startsOf(*a), {{-1, -1}, {0, 0}, {5, 5}, {10, 0}}, 1e-4f);
    expectPoints(startsOf(*b), {{5, 5}, {10, 10}, {10, 11}, {0, 10}}, 1e-4f);
    EXPECT_EQ(eight->viewNumOfElmts(), 0) << "the elements moved into the parts";
}

// A ribbon of `lobes` lobes: along y = 10 sin x from left to right, back
// along y = -10 sin x, `per_lobe` pieces a lobe on each way; the two ways
// cross in the middle of a piece at every multiple of pi between the ends.
LOOP* ribbon(int lobes, int per_lobe) {
    const double pi = std::acos(-1.0);
    const int pieces = lobes * per_lobe;
    const double step = pi / per_lobe;
    Points pts;
    for (int k = 0; k < pieces; ++k) {
        const double x = (k + 0.5) * step;
        pts.push_back({static_cast<float>(x), static_cast<float>(10.0 * std::sin(x))});
    }
    for (int k = pieces - 1; k >= 0; --k) {
        const double x = (k + 0.5) * step;
        pts.push_back({static_cast<float>(x), static_cast<float>(-10.0 * std::sin(x))});
    }
    return polygon(pts);
}

TEST_F(SubLoopTest, ALongRibbonSplitsIntoItsLobes) {
    // 2,400 pieces and 11 crossings: every lobe comes out alone, with the
    // area between the two sine arcs (40).
    constexpr int LOBES = 12;
    std::unique_ptr<LOOP> loop(ribbon(LOBES, 100));
    LOOP_LIST* list = nullptr;
    loop->findSubLoopList(&list, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->viewCount(), LOBES);
    for (std::int32_t k = 0; k < LOBES; ++k) {
        LOOP* lobe = list->viewLoopAt(k);
        FLOAT_BBOX box;
        lobe->viewBBox(box);
        EXPECT_LE(box.width(), 3.1416f + 0.01f) << "lobe " << k << " spans one lobe only";
        EXPECT_NEAR(std::fabs(lobe->viewArea()), 40.0, 0.2) << "lobe " << k;
    }
    delete list;
    EXPECT_NO_FAILURE();
}

TEST_F(SubLoopTest, TreatOnlyTrimsNeighboursAndCutsNothing) {
    std::unique_ptr<LOOP> eight(polygon({{-1, -1}, {0, 0}, {10, 10}, {10, 11}, {0, 10}, {10, 0}}));
    LOOP* first = nullptr;
    LOOP* second = nullptr;
    eight->findSubLoops(&first, &second, TRUE);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(eight->viewNumOfElmts(), 6);
    // The list form cuts it and keeps both lobes, loop 1 first.
    LOOP_LIST* list = nullptr;
    eight->findSubLoopList(&list, FALSE);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->viewCount(), 2);
    expectPoints(startsOf(*list->viewLoopAt(0)), {{-1, -1}, {0, 0}, {5, 5}, {10, 0}}, 1e-4f);
    expectPoints(startsOf(*list->viewLoopAt(1)), {{5, 5}, {10, 10}, {10, 11}, {0, 10}}, 1e-4f);
    delete list;
    EXPECT_NO_FAILURE();
}

// A loop whose first element ends where its third passes (a spike from
// (10,10) up to (10,15) and back down through (10,10)), followed by a
// bow-tie over a bottom run of `steps` pieces: the first cut removes the
// spike and leaves one survivor of steps + 4 elements that still crosses
// itself.
LOOP* spikeAndBowTie(int steps) {
    Points pts = {{0, 10}, {10, 10}, {10, 15}, {10, 5}, {0, 0}};
    for (int i = 1; i <= steps; ++i) pts.push_back({10.0f * i / steps, 0});
    return polygon(pts);
}

TEST_F(SubLoopTest, ALoneSurvivorIsSplitAgainOnlyWhenLong) {
    struct Case {
        int steps;
        std::int32_t loops;
    } cases[] = {{56, 2}, {36, 1}};
    for (const Case& c : cases) {
        std::unique_ptr<LOOP> loop(spikeAndBowTie(c.steps));
        LOOP* first = nullptr;
        LOOP* second = nullptr;
        std::unique_ptr<LOOP> probe(spikeAndBowTie(c.steps));
        probe->findSubLoops(&first, &second, FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(second, nullptr) << "the spike has two elements";
        EXPECT_EQ(first->viewNumOfElmts(), c.steps + 4);
        delete first;

        LOOP_LIST* list = nullptr;
        loop->findSubLoopList(&list, FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->viewCount(), c.loops) << c.steps + 4 << " elements";
        if (c.loops == 1) {
            EXPECT_EQ(list->viewLoopAt(0)->viewNumOfElmts(), c.steps + 4) << "unchanged, still crossing";
        }
        delete list;
    }
}

TEST_F(SubLoopTest, HalfLoopRecordsOfALineCrossingACurveTwice) {
    // The straight element (0,5)-(40,5) and a curve element arching from
    // (10,0) up to y = 15 and down to (30,0) cross twice.
    std::unique_ptr<LOOP> line_loop(polygon({{0, 5}, {40, 5}, {40, 6}}));
    const FLOAT_POINT bez[7] = {{10, 0}, {15, 20}, {25, 20}, {30, 0}, {25, 0}, {15, 0}, {10, 0}};
    LOOP curve_loop(2, bez);
    XPT_PAIR_LIST records;
    line_loop->findHalfLoopList(&curve_loop, &records);
    ASSERT_NO_FAILURE();
    std::vector<float> params;
    LL_Member m = nullptr;
    Boolean found = FALSE;
    for (records.viewFirst(&m, &found); found; records.viewNext(&m, &found)) {
        const XPT_PAIR* p = static_cast<const XPT_PAIR*>(m);
        if (p->elmt == line_loop->viewElmtAt(0) && p->other_elmt == curve_loop.viewElmtAt(0)) params.push_back(p->para);
    }
    ASSERT_EQ(params.size(), 2u);
    EXPECT_LT(params[0], params[1]) << "the crossing nearer the line's start first";
    EXPECT_GT(params[0], 0.25f);
    EXPECT_LT(params[1], 0.75f);
}

}  // namespace
