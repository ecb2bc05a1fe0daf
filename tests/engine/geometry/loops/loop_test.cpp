/*
 * Builds closed outlines three ways (curve loops from corner points, polygon loops from a point
 * array, chains of straight elements added one by one) and checks the figures, crossings, nesting
 * and conversions computed from them. The helper that builds a loop decides its indexing: element
 * i ends at point i in a polygon loop but starts there in a chain, so expected orders and first
 * points differ between the two. Many results come back through out parameters, often preset to an
 * odd value such as 2 or 7 so that a call that writes nothing shows up. Errors are kept in a
 * status that the failure macros look at, not returned by most calls. The long-loop and random
 * tests compare the fast search with a plain loop over element pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_list.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "support/engine_test.h"

namespace {

using Points = std::vector<FLOAT_POINT>;

// Same square as CORNERS in LoopTest, repeated at namespace scope because LoopCalculusTest does
// not derive from that fixture and could not reach a protected member of it.
const FLOAT_POINT CORNERS4[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};

class LoopTest : public EngineTest {
protected:
    // The loop through the corners of the square (0,0)-(1000,1000).
    LOOP square{CORNERS, 4};
    // Static, so it is initialised before any fixture object exists; the member square reads it
    // while the fixture is being constructed, although it is declared further down.
    static inline const FLOAT_POINT CORNERS[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};

    // Copies the coordinates out in list order, so comparing the result also checks the order of
    // the crossings. A null list reads as no crossings, which lets a caller pass on whatever the
    // call left in its pointer.
    static Points contents(X_POINT_LIST* list) {
        Points out;
        if (!list) return out;
        LL_Member m = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&m, &found); found; list->viewNext(&m, &found))
            out.push_back(static_cast<X_POINT*>(m)->coordinate);
        return out;
    }
    // The size check has to be an ASSERT because the loop indexes both vectors by the same k. An
    // ASSERT returns from this helper only, so the calling test goes on after a mismatch.
    static void expectPoints(const Points& got, const Points& want, float tolerance) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, want[k].x, tolerance) << "point " << k;
            EXPECT_NEAR(got[k].y, want[k].y, tolerance) << "point " << k;
        }
    }
};

TEST_F(LoopTest, SquareLoopIsFourCurveElements) {
    EXPECT_NO_FAILURE();
    EXPECT_EQ(square.viewNumOfElmts(), 4);
    EXPECT_EQ(square.viewNumOfCurves(), 4);
    EXPECT_EQ(square.viewKind(), LOOP_KIND_CURVE);
    // A loop without elements has nothing to take a kind from and stays unknown.
    EXPECT_EQ(LOOP().viewKind(), LOOP_KIND_UNKNOWN);
}

TEST_F(LoopTest, LineThroughTheMiddleMeetsTheBulgingSides) {
    // The right side runs from (1000,0) to (1000,1000) with handles
    // (1166.67,166.67) and (1166.67,833.33); at t = 0.5 it is at
    // ((1000 + 3*1166.67 + 3*1166.67 + 1000) / 8, 500) = (1125, 500).
    X_POINT_LIST* list = nullptr;
    // The segment runs from left to right, yet 1125 is expected before -125: crossings are listed
    // in element order, and the right side is element 1 while the left side is element 3.
    square.intersectionWithALine({-1000, 500}, {2000, 500}, &list);
    ASSERT_NO_FAILURE();
    expectPoints(contents(list), {{1125, 500}, {-125, 500}}, 0.01f);
    // And the same upright: bottom side first.
    square.intersectionWithALine({500, -1000}, {500, 2000}, &list);
    ASSERT_NO_FAILURE();
    // The bottom and top bulge by the same 125 as the sides, which gives -125 and 1000 + 125 =
    // 1125.
    expectPoints(contents(list), {{500, -125}, {500, 1125}}, 0.01f);
    // The list belongs to the caller. It is deleted once, after the second query, because that
    // query was handed the list the first one had made.
    delete list;
}

TEST_F(LoopTest, CrossingAtAJointIsListedOnce) {
    // The diagonal meets the loop only at two corners, each the end of one
    // element and the start of the next.
    X_POINT_LIST* list = nullptr;
    // Without the check for repeats there would be four entries: (0,0) as the start of element 0
    // and the end of element 3, and (1000,1000) as the end of element 1 and the start of element
    // 2.
    square.intersectionWithALine({-500, -500}, {1500, 1500}, &list);
    ASSERT_NO_FAILURE();
    expectPoints(contents(list), {{0, 0}, {1000, 1000}}, 0.001f);
    delete list;
}

TEST_F(LoopTest, SegmentMissingTheLoopGivesNoCrossing) {
    X_POINT_LIST* list = nullptr;
    // No crossing means no list is created: a pointer that went in as null must come back null, so
    // callers have to test it before use.
    square.intersectionWithALine({2000, 0}, {3000, 1000}, &list);  // outside
    EXPECT_EQ(list, nullptr);
    // Extended to a full line this diagonal would meet the outline at two corners, so the empty
    // result shows that the segment's end points limit the search.
    square.intersectionWithALine({400, 400}, {600, 600}, &list);    // inside
    EXPECT_EQ(list, nullptr);

    // A list passed in is emptied first.
    list = new X_POINT_LIST;
    // A point that could not be a crossing here, so if it survived the next call the count below
    // would be 1.
    X_POINT stale;
    stale.coordinate = {7, 7};
    list->_addAtEnd(stale);
    square.intersectionWithALine({2000, 0}, {3000, 1000}, &list);
    // A list that already exists is kept and handed back with no entries. A caller thus has two
    // forms of "no crossing" to deal with: null, or a count of 0.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewCount(), 0);
    delete list;
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Loops built from points and element by element

class LoopCalculusTest : public EngineTest {
protected:
    // A polygon loop through the points (element i from point i - 1 to i).
    static std::unique_ptr<LOOP> polygon(const std::vector<FLOAT_POINT>& pts) {
        // The array is freed when this function returns, while the loop lives on in the test. The
        // constructor must therefore have taken what it needs from the points by then.
        std::unique_ptr<FLOAT_POINT_ARRAY> array(new FLOAT_POINT_ARRAY(
            pts.data(), static_cast<std::int32_t>(pts.size()), ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4)));
        return std::make_unique<LOOP>(0, static_cast<std::int32_t>(pts.size()), array.get());
    }
    // A loop of straight elements through the points (element i from point i).
    static std::unique_ptr<LOOP> chain(const std::vector<FLOAT_POINT>& pts) {
        auto loop = std::make_unique<LOOP>();
        // The modulo closes the chain: the last element ends at pts[0]. Two points therefore give
        // two elements, one out and one back. Collinear points are kept as separate elements.
        for (std::size_t i = 0; i < pts.size(); ++i) loop->addAShapeElmt(pts[i], pts[(i + 1) % pts.size()]);
        return loop;
    }
    static std::vector<FLOAT_POINT> starts(LOOP& loop) {
        std::vector<FLOAT_POINT> out;
        for (std::int32_t i = 0; i < loop.viewNumOfElmts(); ++i) out.push_back(loop.viewElmtAt(i)->viewStartPt());
        return out;
    }
};

TEST_F(LoopCalculusTest, PolygonLoopsKeepTheirPointsAsVertices) {
    // Area decides here, not the number of points: the three points lie on one diagonal, so the
    // loop ends up with neither elements nor vertices.
    auto flat = polygon({{0, 0}, {5, 5}, {10, 10}});
    EXPECT_EQ(flat->viewNumOfElmts(), 0) << "three collinear points have no area";
    EXPECT_EQ(flat->viewNumOfVertices(), 0);
    EXPECT_EQ(flat->viewArea(), 0.0f);

    auto square = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ASSERT_NO_FAILURE();
    ASSERT_EQ(square->viewNumOfElmts(), 4);
    EXPECT_EQ(square->viewKind(), LOOP_KIND_POLYGON);
    // Positive for this order of the corners; the reverse test below shows that the sign flips
    // with the direction.
    EXPECT_EQ(square->viewArea(), 100.0f);
    EXPECT_EQ(square->viewElmtAt(0)->viewStartPt().x, 0.0f);
    EXPECT_EQ(square->viewElmtAt(0)->viewStartPt().y, 10.0f) << "element 0 runs from the last point";
    EXPECT_EQ(square->viewElmtAt(1)->viewOwner(), square.get());
    const FLOAT_POINT* v = square->viewVertices();
    ASSERT_NE(v, nullptr);
    // Vertices keep the order of the input although the elements are shifted by one: v[1] is
    // (10,0), the end of element 1 and not its start.
    EXPECT_EQ(v[1].x, 10.0f);
    FLOAT_BBOX box;
    square->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 10, 10));
}

TEST_F(LoopCalculusTest, IntegerBoxTruncatesTowardZero) {
    auto loop = chain({{-3.2f, 2.3f}, {7.6f, 2.3f}, {7.6f, 9.5f}, {-3.2f, 9.5f}});
    BBOX box;
    loop->viewBBox(box, 1.0f);
    // The arguments run y minimum, x minimum, x maximum, y maximum. The numbers fit adding a half,
    // truncating toward zero and taking one off each minimum: 2.3 gives 2.8, 2, then 1; -3.2 gives
    // -2.7, -2, then -3; 7.6 gives 8.1, then 8; 9.5 gives 10. Rounding down instead of toward zero
    // would turn -3.2 into -4.
    EXPECT_EQ(box, BBOX(1, -3, 8, 10));
    loop->viewBBox(box, 2.0f);
    // The scale is applied before the rounding: 2.3 * 2 = 4.6 gives 5.1, 5, then 4, which is not
    // twice the 1 found above. Likewise 7.6 * 2 = 15.2 gives 15, not 16.
    EXPECT_EQ(box, BBOX(4, -6, 15, 19));
    // Filled with real extents first, so an empty box afterwards must have been written by the
    // call.
    BBOX none(1, 2, 3, 4);
    LOOP().viewBBox(none, 1.0f);
    EXPECT_TRUE(none.isEmpty()) << "no elements: the empty box, not a pixel at the origin";
}

TEST_F(LoopCalculusTest, CachedAreaRule) {
    struct Case {
        float width;  // a right triangle of height 0.1: area width / 20
        // Whether the second viewArea is expected to follow the changed outline. The first areas
        // are 0.05 and 5, so the limit between the two behaviours lies somewhere in that range.
        bool recomputed;
    } cases[] = {{1.0f, true}, {100.0f, false}};
    for (const Case& c : cases) {
        auto loop = chain({{0, 0}, {c.width, 0}, {0, 0.1f}});
        const float first = loop->viewArea();
        EXPECT_FLOAT_EQ(first, c.width / 20) << c.width;
        // The outline grows but the loop is not told: only a small area is
        // worked out again (from the vertices, refreshed here).
        loop->viewElmtAt(1)->viewLine()->define({c.width, 0}, {0, 0.2f});
        loop->viewElmtAt(2)->viewLine()->define({0, 0.2f}, {0, 0});
        loop->getVertices();
        // For width 1 the new 0.1 is expected, for width 100 the old 5 although the outline now
        // encloses 10. Code that edits elements directly cannot count on viewArea noticing it.
        EXPECT_FLOAT_EQ(loop->viewArea(), c.recomputed ? c.width / 10 : first) << c.width;
    }
}

// Kind and contents can disagree after an assignment: the target goes on calling itself a polygon
// while all four of its elements are curves. Code that branches on viewKind must not conclude from
// it what the elements are.
TEST_F(LoopCalculusTest, AssignmentKeepsTheTargetsKind) {
    LOOP curves(CORNERS4, 4);
    auto target = polygon({{0, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(target->viewKind(), LOOP_KIND_POLYGON);
    *target = curves;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(target->viewKind(), LOOP_KIND_POLYGON);
    EXPECT_EQ(target->viewNumOfElmts(), 4);
    EXPECT_EQ(target->viewNumOfCurves(), 4);
    EXPECT_EQ(target->viewElmtAt(0)->viewType(), SHAPE_ELMT_CURVE);

    // A fresh loop derives its kind from the elements.
    LOOP fresh;
    fresh = curves;
    EXPECT_EQ(fresh.viewKind(), LOOP_KIND_CURVE);
    // A copy takes the elements but no cached values.
    LOOP copy(curves);
    EXPECT_EQ(copy.viewNumOfElmts(), 4);
    // The number of curves is one of the cached values, so it reads 0 here although the copy holds
    // four curve elements.
    EXPECT_EQ(copy.viewNumOfCurves(), 0);
}

TEST_F(LoopCalculusTest, MergeDeleteAndReverse) {
    // The point (5,0) lies on the straight run from (0,0) to (10,0), so the first two of the five
    // elements become one from x = 0 to x = 10.
    auto split = chain({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
    split->_mergeCollinearLines();
    ASSERT_EQ(split->viewNumOfElmts(), 4);
    EXPECT_EQ(split->viewElmtAt(0)->viewStartPt().x, 0.0f);
    EXPECT_EQ(split->viewElmtAt(0)->viewEndPt().x, 10.0f);

    // Two of the six elements are tiny, with lengths of 0.005 and about 0.001, which leaves four.
    auto tiny = chain({{0, 0}, {0.005f, 0}, {10, 0}, {10, 10}, {10.001f, 10}, {0, 10}});
    tiny->_deleteTinyElmts();
    EXPECT_EQ(tiny->viewNumOfElmts(), 4);

    // Five elements, so that there is a middle one, index 2. Reversing swaps 0 with 4 and 1 with
    // 3, and an element without a partner is easily left unturned.
    auto odd = chain({{0, 0}, {10, 0}, {12, 5}, {10, 10}, {0, 10}});
    // Read before the reversal, since the loop is changed in place and the old values are needed
    // for comparison.
    const float area = odd->viewArea();
    const FLOAT_POINT middle_start = odd->viewElmtAt(2)->viewStartPt();
    SHAPE_ELMT* middle = odd->viewElmtAt(2);
    odd->reverse();
    EXPECT_EQ(odd->viewElmtAt(2), middle) << "the middle element stays in place";
    EXPECT_EQ(middle->viewEndPt().x, middle_start.x) << "reversed in itself";
    EXPECT_EQ(middle->viewEndPt().y, middle_start.y);
    EXPECT_EQ(odd->viewArea(), -area);
    // The new element 0 is the old element 4, which ran from (0,10) to (0,0) and now runs from
    // (0,0) to (0,10).
    EXPECT_EQ(odd->viewElmtAt(0)->viewStartPt().x, 0.0f);
    EXPECT_EQ(odd->viewElmtAt(0)->viewStartPt().y, 0.0f);
    EXPECT_EQ(odd->viewElmtAt(0)->viewEndPt().y, 10.0f);

    // Adding at the start keeps the new element's own direction.
    auto open = chain({{0, 0}, {10, 0}, {10, 10}});
    SHAPE_ELMT* first = new SHAPE_ELMT(FLOAT_POINT(-5, 5), FLOAT_POINT(0, 0));
    // The loop takes the element over and sets the caller's pointer to null, so the test has
    // nothing to delete.
    open->addAShapeElmtAtStart(&first);
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(open->viewNumOfElmts(), 4);
    EXPECT_EQ(open->viewElmtAt(0)->viewStartPt().x, -5.0f);
    EXPECT_EQ(open->viewElmtAt(1)->viewStartPt().x, 0.0f);
    // A null element is accepted and adds nothing; the count stays at 4.
    SHAPE_ELMT* none = nullptr;
    open->addAShapeElmt(&none);
    EXPECT_EQ(open->viewNumOfElmts(), 4);
}

TEST_F(LoopCalculusTest, PairingFindsTheSameOutline) {
    auto square = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto back = polygon({{10, 10}, {10, 0}, {0, 0}, {0, 10}});  // reversed, other first vertex
    // One call links both loops: each then gives the other as its pair, so the call is not needed
    // a second time from the other side.
    square->pairIfSame(back.get());
    EXPECT_TRUE(square->isPaired());
    EXPECT_EQ(square->viewPairLoop(), back.get());
    EXPECT_EQ(back->viewPairLoop(), square.get());

    auto other = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Two corners are moved by 0.002, which is already too far for the outlines to count as the
    // same.
    auto apart = polygon({{0, 0}, {10.002f, 0}, {10.002f, 10}, {0, 10}});
    other->pairIfSame(apart.get());
    EXPECT_FALSE(other->isPaired());

    // Curve loops compare elements, either direction.
    const FLOAT_POINT reversed_shifted[4] = {CORNERS4[2], CORNERS4[1], CORNERS4[0], CORNERS4[3]};
    LOOP a(CORNERS4, 4), b(reversed_shifted, 4);
    a.update(TRUE);
    b.update(TRUE);
    a.pairIfSame(&b);
    EXPECT_TRUE(a.isPaired());
    ASSERT_NO_FAILURE();
}

TEST_F(LoopCalculusTest, LineThroughAPolygonVertexIsListedOnce) {
    // Both crossings fall on vertices, so each is met by two elements. The point (-10,0) is met by
    // element 0 at its start and by element 3 at its end, after (10,0) has been found; comparing a
    // new crossing with just the previous one would let it in twice.
    auto diamond = polygon({{0, -10}, {10, 0}, {0, 10}, {-10, 0}});
    X_POINT_LIST* list = nullptr;
    diamond->intersectionWithALine({-20, 0}, {20, 0}, &list);
    ASSERT_NO_FAILURE();
    // Owned before the first ASSERT on the contents, so the list is freed also when one of them
    // leaves the test early.
    std::unique_ptr<X_POINT_LIST> owned(list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->viewCount(), 2);
    // Element 0 runs from the last point, (-10, 0).
    EXPECT_EQ(list->viewXPointAt(0)->coordinate.x, -10.0f);
    EXPECT_EQ(list->viewXPointAt(1)->coordinate.x, 10.0f);
}

TEST_F(LoopCalculusTest, RubberBandBatchesRepeatTheirLastPoint) {
    auto loop = polygon({{0, 0}, {10, 0}, {20, 5}, {20, 15}, {10, 20}, {0, 15}});
    const BBOX view(-100, -100, 100, 100);
    // Collects a whole outline through an array with the given room, calling until done is set.
    // Both flags live across the calls of one delivery and start as FALSE for the next.
    auto deliver = [&](std::int32_t room) {
        std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(room));
        std::vector<std::vector<std::pair<int, int>>> batches;
        Boolean complete = FALSE, done = FALSE;
        // The guard ends the loop should done never be set; 20 calls are plenty, since room for 2
        // points needs about six batches for the seven points.
        for (int guard = 0; guard < 20 && !done; ++guard) {
            loop->loadRubberBand(array.get(), &complete, &done, 2.0f, view);
            // Leaves the failure standing, so that the ASSERT_NO_FAILURE after the delivery
            // reports it.
            if (statusFailed()) break;
            std::vector<std::pair<int, int>> batch;
            for (std::int32_t i = 0; i < array->viewPointCount(); ++i) {
                LONG_POINT p;
                array->viewPointAt(i, p);
                batch.emplace_back(p.x, p.y);
            }
            // Emptying the array between batches is the caller's part; the points have been copied
            // into batch by then.
            array->setPointCount(0);
            batches.push_back(batch);
        }
        return batches;
    };
    const auto whole = deliver(50);
    ASSERT_EQ(whole.size(), 1u);
    ASSERT_EQ(whole[0].size(), 7u) << "six starts and the closing point";
    EXPECT_EQ(whole[0].front(), whole[0].back());
    // The second point is (0,0) because element 0 of a polygon loop starts at the last point,
    // (0,15). That one comes first, as (0,30) at scale 2.
    EXPECT_EQ(whole[0][1], std::make_pair(0, 0));
    // The same loop serves every delivery, so it has to begin again at its first point after one
    // is finished. With room for 3, the seven points can come as 3, then 2 new, then 2 new, each
    // later batch spending one place on the repeated point.
    for (std::int32_t room : {2, 3, 4}) {
        const auto parts = deliver(room);
        ASSERT_NO_FAILURE();
        ASSERT_GT(parts.size(), 1u) << room;
        std::vector<std::pair<int, int>> joined = parts[0];
        for (std::size_t b = 1; b < parts.size(); ++b) {
            ASSERT_FALSE(parts[b].empty());
            EXPECT_EQ(parts[b].front(), parts[b - 1].back()) << "batch " << b << " starts where the last ended";
            // Skips the repeated first point, so the joined batches should equal the single large
            // one point for point.
            joined.insert(joined.end(), parts[b].begin() + 1, parts[b].end());
        }
        EXPECT_EQ(joined, whole[0]) << room;
    }
    // A loop out of view delivers nothing.
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(8));
    Boolean complete = FALSE, done = FALSE;
    loop->loadRubberBand(array.get(), &complete, &done, 1.0f, BBOX(500, 500, 600, 600));
    // An outline out of view is finished at the first call, so a caller that loops until done
    // still ends.
    EXPECT_TRUE(done);
    EXPECT_EQ(array->viewPointCount(), 0);
}

TEST_F(LoopCalculusTest, GapsBetweenElements) {
    struct Case {
        // Start of the second element, whose predecessor ends at x = 10. The distances are 19.9
        // and 20, so a distance of 20 already counts as a gap. The other two joints are exact and
        // play no part.
        float next_x;
        Boolean gap;
    } cases[] = {{29.9f, FALSE}, {30.0f, TRUE}};
    for (const Case& c : cases) {
        LOOP loop;
        loop.addAShapeElmt(FLOAT_POINT(0, 0), FLOAT_POINT(10, 0));
        loop.addAShapeElmt(FLOAT_POINT(c.next_x, 0), FLOAT_POINT(c.next_x, 10));
        loop.addAShapeElmt(FLOAT_POINT(c.next_x, 10), FLOAT_POINT(0, 0));
        Boolean gap = 7;
        loop.hasGap(&gap);
        EXPECT_EQ(gap, c.gap) << c.next_x;
    }
    Boolean gap = FALSE;
    // Two points give two elements that join exactly, so the count alone makes this a gap.
    chain({{0, 0}, {1, 1}})->hasGap(&gap);
    EXPECT_TRUE(gap) << "fewer than three elements";
}

TEST_F(LoopCalculusTest, PointInLoopAgreesWithEvenOddInDouble) {
    // A star-shaped polygon and random probes away from its outline; a probe
    // is the first vertex of a small triangle, which decides isLoopInside.
    std::mt19937 rng(5);
    std::vector<FLOAT_POINT> star;
    const int n = 14;
    for (int k = 0; k < n; ++k) {
        // Radii alternate between 95 and 40 around (100,100), which keeps the star within 5 to 195
        // and so inside the range of the probes.
        const double a = 2 * M_PI * k / n, r = k % 2 ? 40.0 : 95.0;
        star.emplace_back(static_cast<float>(100 + r * std::cos(a)), static_cast<float>(100 + r * std::sin(a)));
    }
    auto loop = polygon(star);
    std::uniform_real_distribution<float> coord(0.0f, 200.0f);
    auto evenOdd = [&](double x, double y) {
        bool in = false;
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const double xi = star[i].x, yi = star[i].y, xj = star[j].x, yj = star[j].y;
            // Counts edges crossed by a ray toward larger x. An edge counts if exactly one end
            // lies above y, so a vertex level with the probe is not counted twice, and a level
            // edge never reaches the division by yj - yi.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    auto nearOutline = [&](double x, double y) {
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const double dx = star[i].x - star[j].x, dy = star[i].y - star[j].y;
            double t = ((x - star[j].x) * dx + (y - star[j].y) * dy) / (dx * dx + dy * dy);
            // Clamping keeps the nearest point on the edge itself; without it the distance would
            // be measured to the endless line and probes far from the star would be skipped.
            t = std::clamp(t, 0.0, 1.0);
            if (std::hypot(star[j].x + t * dx - x, star[j].y + t * dy - y) < 0.01) return true;
        }
        return false;
    };
    int inside = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const FLOAT_POINT p(coord(rng), coord(rng));
        // 0.01 is ten times the size of the probe triangle, so the whole triangle lies on one side
        // of the outline and float rounding cannot change the answer.
        if (nearOutline(p.x, p.y)) continue;
        auto probe = chain({p, {p.x + 0.001f, p.y}, {p.x, p.y + 0.001f}});
        Boolean is_inside = 2, is_outside = 2;
        loop->isLoopInside(probe.get(), &is_inside);
        loop->isLoopOutside(probe.get(), &is_outside);
        const bool want = evenOdd(p.x, p.y);
        EXPECT_EQ(is_inside == TRUE, want) << p.x << "," << p.y;
        EXPECT_EQ(is_outside == TRUE, !want) << p.x << "," << p.y;
        inside += want;
    }
    // Keeps the comparison from passing with hardly a probe inside. The star covers about 11,500
    // of the 40,000 square units, so some 86 of 300 probes should fall inside it.
    EXPECT_GT(inside, 30);
    ASSERT_NO_FAILURE();
}

TEST_F(LoopCalculusTest, ContainmentAndNesting) {
    auto big = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    auto small = polygon({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    auto far = polygon({{500, 500}, {510, 500}, {510, 510}});
    auto same = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    Boolean inside = 2, outside = 2;
    big->isLoopInside(same.get(), &inside);
    big->isLoopOutside(same.get(), &outside);
    EXPECT_FALSE(inside) << "all vertices on the outline";
    // With identical outlines both calls still give a definite answer: not inside, but outside.
    // Equal loops are therefore not nested in each other.
    EXPECT_TRUE(outside);
    std::int16_t position = 5;
    small->viewPosition(big.get(), &position);
    // -1 means that the loop asked lies inside the argument, and 1 means that it contains it.
    EXPECT_EQ(position, -1);
    big->viewPosition(small.get(), &position);
    EXPECT_EQ(position, 1);

    // The call changes the loop it is made on: the inner loop goes one level deeper and takes the
    // outer one as its parent, while the outer loop keeps depth 0. A loop that is not inside the
    // argument stays as it was.
    small->_noteNesting(big.get());
    EXPECT_EQ(small->viewDepth(), 1);
    EXPECT_EQ(small->viewParent(), big.get());
    EXPECT_EQ(big->viewDepth(), 0);
    EXPECT_EQ(small->viewDepthParity(), 1);
    far->_noteNesting(big.get());
    EXPECT_EQ(far->viewDepth(), 0);
    EXPECT_EQ(far->viewParent(), nullptr);
    ASSERT_NO_FAILURE();
}

TEST_F(LoopCalculusTest, CrossingsBetweenAndWithinLoops) {
    auto a = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto b = polygon({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    a->_calXPointsWith(b.get(), SHAPE_X_KIND_UNION);
    ASSERT_NO_FAILURE();
    // The squares cross at (10,5) and (5,10). One call records both points on both loops.
    EXPECT_EQ(a->viewNumOfXPoints(), 2);
    EXPECT_EQ(b->viewNumOfXPoints(), 2);
    a->_sortXPoints();
    // Each loop holds its own records, so clearing one does not replace clearing the other.
    a->_clearXPoints();
    b->_clearXPoints();
    EXPECT_EQ(a->viewNumOfXPoints(), 0);

    // The figure eight crosses itself once in the middle.
    auto eight = chain({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    Boolean found = 7;
    eight->findSelfXPoints(&found);
    EXPECT_EQ(found, 7) << "nothing happens while the mark is clear";
    // The mark is a request as well as a result: the search runs only while it is set, leaves it
    // set when a crossing is found and clears it when there is none.
    eight->setSelfCrossMark(TRUE);
    eight->findSelfXPoints(&found);
    EXPECT_TRUE(found);
    EXPECT_EQ(eight->viewNumOfXPoints(), 1) << "one crossing, recorded on two elements";
    EXPECT_EQ(eight->viewElmtAt(0)->viewNumOfXPoints() + eight->viewElmtAt(2)->viewNumOfXPoints(), 2);
    EXPECT_TRUE(eight->viewSelfCrossMark());
    eight->_resetXPoints();
    auto plain = chain({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    plain->setSelfCrossMark(TRUE);
    plain->findSelfXPoints(&found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(plain->viewSelfCrossMark());
}

TEST_F(LoopCalculusTest, CrossingsOfLongLoopsAreThoseOfEveryPair) {
    // Wavy rings of 800 pieces crossing each other along two arcs, and a
    // ring that goes round twice and crosses itself: the crossings recorded
    // on every element are those that trying every pair of elements records.
    const double pi = std::acos(-1.0);
    // Points of a wavy circle round (cx, 0), with radius 300 plus or minus depth. The ring closes
    // without a jump when turns and waves * turns are whole numbers, as with 2 * 2.5 = 5.
    const auto ring = [&](double cx, double waves, double turns, double depth, int n) {
        std::vector<FLOAT_POINT> pts;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * pi * turns * k / n;
            const double r = 300 + depth * std::sin(waves * a);
            pts.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(r * std::sin(a))});
        }
        return pts;
    };
    const auto elements = [](LOOP& loop) { return loop.viewElmtList()->elements(); };
    const auto recorded = [&](LOOP& loop) {
        std::vector<std::int32_t> out;
        // One count per element in element order, so a crossing recorded on the wrong element
        // shows even if the totals agree.
        for (SHAPE_ELMT* e : elements(loop)) out.push_back(e->viewNumOfXPoints());
        return out;
    };
    {
        const auto pa = ring(0, 37, 1, 12, 800), pb = ring(100, 41, 1, 12, 800);
        auto a = chain(pa), b = chain(pb);
        a->_calXPointsWith(b.get(), SHAPE_X_KIND_UNION);
        ASSERT_NO_FAILURE();
        // Crossings are stored on the elements, so the comparison needs fresh chains; trying the
        // pairs on a and b would add to what is already there.
        auto a2 = chain(pa), b2 = chain(pb);
        std::int32_t total = 0;
        for (SHAPE_ELMT* e : elements(*a2)) {
            for (SHAPE_ELMT* f : elements(*b2)) {
                std::uint16_t count = 0;
                e->intersectAndRecord(SHAPE_X_KIND_UNION, TRUE, *f, &count);
                total += count;
            }
        }
        ASSERT_NO_FAILURE();
        EXPECT_GT(total, 0);
        EXPECT_EQ(a->viewNumOfXPoints(), total);
        EXPECT_EQ(recorded(*a), recorded(*a2));
        EXPECT_EQ(recorded(*b), recorded(*b2));
    }
    {
        // On the second round the angle is larger by 2 pi and the wave by 5 pi, which flips its
        // sign. Where the first round lies outside radius 300 the second lies inside, so the two
        // must cross wherever the wave passes zero.
        const auto pts = ring(0, 2.5, 2, 40, 1600);
        auto loop = chain(pts);
        loop->setSelfCrossMark(TRUE);
        Boolean found = FALSE;
        loop->findSelfXPoints(&found);
        ASSERT_NO_FAILURE();
        auto copy = chain(pts);
        const std::vector<SHAPE_ELMT*> e = elements(*copy);
        // The last index, not the number of elements, which is why the inner loop runs up to and
        // including n.
        const std::size_t n = e.size() - 1;
        std::int32_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 2; j <= n; ++j) {  // straight neighbours meet only at their ends
                // The first and last elements are neighbours too, across the closing point, and
                // are left out like the other neighbours.
                if (i == 0 && j == n) continue;
                std::uint16_t count = 0;
                e[i]->intersectAndRecord(SHAPE_X_KIND_SELF, TRUE, *e[j], &count);
                total += count;
            }
        }
        ASSERT_NO_FAILURE();
        EXPECT_GT(total, 0);
        EXPECT_TRUE(found);
        EXPECT_EQ(loop->viewNumOfXPoints(), total);
        EXPECT_EQ(recorded(*loop), recorded(*copy));
    }
}

TEST_F(LoopCalculusTest, XorPolylineAndOutlinePoints) {
    auto left = chain({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto right = chain({{10, 0}, {20, 0}, {20, 10}, {10, 10}});
    // The right square already has this edge as (10,10) to (10,0). Adding it in the direction of
    // the left square makes the pair that cancels: 4 + 5 - 2 = 7 elements remain, the opposite
    // edge among them.
    right->addAShapeElmt(FLOAT_POINT(10, 0), FLOAT_POINT(10, 10));
    LOOP* joined = nullptr;
    EXPECT_EQ(left->XOR(right.get(), &joined), STATUS_OK);
    ASSERT_NE(joined, nullptr);
    std::unique_ptr<LOOP> owned(joined);
    EXPECT_EQ(joined->viewNumOfElmts(), 7);
    EXPECT_EQ(right->viewNumOfElmts(), 0);

    // A curve loop flattens into straight elements; a polygon loop is copied.
    LOOP curves(CORNERS4, 4);
    LOOP* flat = nullptr;
    curves.generatePolyStr(&flat, 1.0f);
    ASSERT_NO_FAILURE();
    std::unique_ptr<LOOP> owned_flat(flat);
    ASSERT_NE(flat, nullptr);
    // More than eight pieces for four curves, so the sides are not merely cut in half.
    EXPECT_GT(flat->viewNumOfElmts(), 8);
    EXPECT_EQ(flat->viewKind(), LOOP_KIND_POLYGON);
    LOOP* copy = nullptr;
    left->generatePolyStr(&copy, 1.0f);
    std::unique_ptr<LOOP> owned_copy(copy);
    EXPECT_EQ(copy->viewNumOfElmts(), 4);

    // The three elements of the triangle give five entries in the list, so entries cannot be
    // matched to elements by index.
    POINT_LIST outline;
    chain({{0, 0}, {10, 0}, {5, 5}})->loadOutlinePoints(&outline);
    ASSERT_NO_FAILURE();
    std::vector<std::int32_t> codes;
    for (Ordinal k = 0; k < static_cast<Ordinal>(outline.viewCount()); ++k)
        codes.push_back(static_cast<OUTLINE_POINT*>(outline.viewPointAt(k))->value);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{1, 1, 1, 2, 2}));
}

TEST_F(LoopCalculusTest, ScalingRecomputesTheBox) {
    LOOP curves(CORNERS4, 4);
    FLOAT_BBOX before, after;
    // Asking for the box before scaling matters: a box kept from this call and not renewed by
    // scale would fail the comparison below.
    curves.viewBBox(before);
    curves.scale(0.5f);
    curves.viewBBox(after);
    EXPECT_FLOAT_EQ(after.right, before.right * 0.5f);
    FLOAT_POINT start;
    curves.viewStartPoint(start);
    EXPECT_EQ(start.x, 0.0f);
    // Compared exactly: the closing joint must be the same number on both sides after scaling, not
    // merely close.
    EXPECT_EQ(curves.viewElmtAt(3)->viewEndPt().x, curves.viewElmtAt(0)->viewStartPt().x);
}

TEST_F(LoopCalculusTest, BoxSweepFindsWhatAllPairsFind) {
    // Random wavy loops, straight and curved: the crossings recorded by the
    // loop equal those of every element pair tried in index order.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> phase(0.0, 6.0);
    auto wavy = [&](int n, double cx, double waves, double ph) {
        std::vector<FLOAT_POINT> out;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n, r = 100 + 8 * std::sin(waves * a + ph);
            out.emplace_back(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(r * std::sin(a)));
        }
        return out;
    };
    auto recordsOf = [](LOOP& loop) {
        // Positions rather than counts, in the order in which each element holds them, so the
        // comparison below is sensitive to order as well.
        std::vector<std::pair<float, float>> out;
        for (std::int32_t i = 0; i < loop.viewNumOfElmts(); ++i) {
            X_POINT_LIST* list = loop.viewElmtAt(i)->viewXPointList();
            for (Ordinal k = 0; list && k < static_cast<Ordinal>(list->viewCount()); ++k)
                out.emplace_back(list->viewXPointAt(k)->coordinate.x, list->viewXPointAt(k)->coordinate.y);
        }
        return out;
    };
    for (int trial = 0; trial < 6; ++trial) {
        const bool curved = trial % 2 == 1;
        // The radii lie between 92 and 108 and the centres are 30 to 80 apart. Neither ring can
        // contain the other or miss it, so every trial has crossings to compare.
        const auto pa = wavy(60, 0, 7, phase(rng)), pb = wavy(60, 30 + 10 * trial, 9, phase(rng));
        std::unique_ptr<LOOP> a = curved ? std::make_unique<LOOP>(pa.data(), 60) : chain(pa);
        std::unique_ptr<LOOP> b = curved ? std::make_unique<LOOP>(pb.data(), 60) : chain(pb);
        a->_calXPointsWith(b.get(), SHAPE_X_KIND_DIFFERENCE);
        ASSERT_NO_FAILURE();
        // Taken before the records are cleared, because the same two loops are used again for the
        // plain search.
        const auto swept = recordsOf(*a), swept_other = recordsOf(*b);
        const std::int32_t counted = a->viewNumOfXPoints();
        a->_clearXPoints();
        b->_clearXPoints();
        for (std::int32_t i = 0; i < a->viewNumOfElmts(); ++i)
            for (std::int32_t j = 0; j < b->viewNumOfElmts(); ++j) {
                std::uint16_t count = 0;
                a->viewElmtAt(i)->intersectAndRecord(SHAPE_X_KIND_DIFFERENCE, TRUE, *b->viewElmtAt(j), &count);
            }
        EXPECT_GE(swept.size(), 2u) << trial;
        // Exact equality of floats and of order: however the faster search picks its pairs, it has
        // to record them as if they had been tried in index order with the same calculation.
        EXPECT_EQ(swept, recordsOf(*a)) << trial;
        EXPECT_EQ(swept_other, recordsOf(*b)) << trial;
        EXPECT_EQ(counted, static_cast<std::int32_t>(swept.size()));
        a->_clearXPoints();
        b->_clearXPoints();
    }
}

TEST_F(LoopCalculusTest, ParentOfAPrecedingLoop) {
    auto* list = new LOOP_LIST;
    LOOP* outer = chain({{0, 0}, {100, 0}, {100, 100}, {0, 100}}).release();
    LOOP* middle = chain({{10, 10}, {90, 10}, {90, 90}, {10, 90}}).release();
    LOOP* inner = chain({{20, 20}, {80, 20}, {80, 80}, {20, 80}}).release();
    // The loops are handed to the list and the list to the calculator; the test keeps plain
    // pointers for the queries and deletes none of them.
    for (LOOP* l : {outer, middle, inner}) list->addLoop(l);
    SHAPE_SET_CAL cal(&list);
    ASSERT_NO_FAILURE();
    // The query needs both loops to have the same calculator as owner; the stranger below has none
    // and gets FALSE.
    for (LOOP* l : {outer, middle, inner}) l->setOwner(&cal);
    outer->setDepth(0);
    middle->setDepth(1);
    middle->setParent(outer);
    inner->setDepth(2);
    inner->setParent(middle);
    struct Case {
        LOOP *self, *loop;
        // TRUE holds for any ancestor, not just the direct parent: outer is reached from inner by
        // way of middle. The relation does not hold in the other direction.
        Boolean result;
    } cases[] = {{outer, inner, TRUE}, {middle, inner, TRUE}, {inner, middle, FALSE}, {middle, outer, FALSE}};
    for (const Case& c : cases) {
        Boolean result = 2;
        c.self->isParentOfPreceding(c.loop, &result);
        EXPECT_EQ(result, c.result);
    }
    LOOP stranger;
    Boolean result = 2;
    outer->isParentOfPreceding(&stranger, &result);
    EXPECT_FALSE(result) << "no common calculator";
    ASSERT_NO_FAILURE();
}

TEST_F(LoopCalculusTest, RubberBandIntoAnArrayTooSmallToProgress) {
    auto loop = polygon({{0, 0}, {10, 0}, {20, 5}, {20, 15}});
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(1));
    Boolean complete = FALSE, done = FALSE;
    loop->loadRubberBand(array.get(), &complete, &done, 1.0f, BBOX(-100, -100, 100, 100));
    ASSERT_NO_FAILURE();
    // The single place takes the first point, so this call makes progress and is no failure,
    // merely not done.
    EXPECT_FALSE(done);
    array->setPointCount(0);
    // The next batch would hold nothing but the repeated point.
    loop->loadRubberBand(array.get(), &complete, &done, 1.0f, BBOX(-100, -100, 100, 100));
    // A batch repeats the last point of the one before, so it needs room for at least two points.
    // With one place the walk would stand still, and an error is raised instead of leaving the
    // caller to loop for good.
    EXPECT_EQ(takeCode(), POINT_ARRAY_TOO_SHORT);
}

}  // namespace
