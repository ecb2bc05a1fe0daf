// The poly-curve's loops for the shape calculus and the fill: which view a
// curve takes, the elements of each view, one loop per loop of the curve,
// the loops' curves against the curve drawn by the segment rule, and the
// plain spline cycle, which reads no bit, loop count or closed flag.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/curves/polyline.h"
#include "support/loop_raster.h"
#include "support/test_shape.h"
#include "support/curve_parts.h"

namespace {

using loop_raster::Ring;
using loop_raster::Set;

class PolycurLoopsTest : public ShapeTest {};

std::unique_ptr<POLYCUR> curveOf(std::vector<FLOAT_POINT> pts, Boolean closed) {
    auto curve =
        std::make_unique<POLYCUR>(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    curve->setVertices(pts.data(), static_cast<std::int32_t>(pts.size()), closed);
    return curve;
}


// A loop's elements as (type, start, end) with their control points (a
// line's are start, start, end, end).
struct ELMT {
    std::uint16_t type;
    FLOAT_POINT start, end;
    FLOAT_POINT control[4];
};

std::vector<std::vector<ELMT>> elementsOf(LOOP_LIST& list) {
    std::vector<std::vector<ELMT>> out;
    for (std::int32_t l = 0; l < list.viewNumLoops(); ++l) {
        SHAPE_ELMT_LIST* elmts = list.viewLoopAt(l)->viewElmtList();
        std::vector<ELMT> loop;
        for (SHAPE_ELMT* e = elmts->viewFirstElmt(); e; e = elmts->viewNextElmt()) {
            ELMT el{e->viewType(), e->viewStartPt(), e->viewEndPt(), {}};
            e->viewControlPts(el.control);
            loop.push_back(el);
        }
        out.push_back(loop);
    }
    return out;
}

// The loops the shape calculus, the fill and the masks read.
std::vector<std::vector<ELMT>> loopsOf(POLYCUR& curve) {
    LOOP_LIST list;
    curve.appendLoopsTo(&list);
    EXPECT_FALSE(statusFailed());
    return elementsOf(list);
}

// The plain spline cycle of every knot.
std::vector<std::vector<ELMT>> splineViewOf(const POLYCUR& curve) {
    LOOP_LIST list;
    curve._wiewCubicSplineLoopListPtr(&list);
    EXPECT_FALSE(statusFailed());
    return elementsOf(list);
}

std::vector<std::uint16_t> typesOf(const std::vector<ELMT>& loop) {
    std::vector<std::uint16_t> types;
    for (const ELMT& e : loop) types.push_back(e.type);
    return types;
}

bool same(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x == b.x && a.y == b.y; }

// Every loop closes on itself: each element starts where the one before
// ended, the last ends where the first started.
void expectClosedChains(const std::vector<std::vector<ELMT>>& loops) {
    for (const auto& loop : loops) {
        ASSERT_FALSE(loop.empty());
        for (std::size_t i = 0; i < loop.size(); ++i)
            EXPECT_TRUE(same(loop[i].end, loop[(i + 1) % loop.size()].start)) << "element " << i;
    }
}

constexpr std::uint16_t LINE_ELMT = SHAPE_ELMT_LINE;
constexpr std::uint16_t CURVE = SHAPE_ELMT_CURVE;

TEST_F(PolycurLoopsTest, BezierViewGivesOneClosedLoopPerLoop) {
    // Two loops, the second open at the curve's level: every loop closes.
    const std::vector<FLOAT_POINT> knots = {FLOAT_POINT(0, 0),   FLOAT_POINT(40, 0),  FLOAT_POINT(40, 40),
                                            FLOAT_POINT(100, 0), FLOAT_POINT(140, 0), FLOAT_POINT(140, 40),
                                            FLOAT_POINT(100, 40)};
    auto curve = curveOf(knots, FALSE);
    std::vector<FLOAT_POINT> in = knots, out = knots;
    out[0] = FLOAT_POINT(10, -10);  // one curved segment in the first loop
    curve->setBezierArrays(arrayOf(knots), arrayOf(in), arrayOf(out));
    const std::int32_t counts[2] = {3, 4};
    curve->setNumPtsOfLoops(counts, 2);
    curve->setBezierForm(TRUE);
    ASSERT_NO_FAILURE();
    const auto loops = loopsOf(*curve);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(typesOf(loops[0]), (std::vector<std::uint16_t>{CURVE, LINE_ELMT, LINE_ELMT}));
    // Handles on their knots: lines only, the last back to the loop's first knot.
    EXPECT_EQ(typesOf(loops[1]), (std::vector<std::uint16_t>{LINE_ELMT, LINE_ELMT, LINE_ELMT, LINE_ELMT}));
    EXPECT_TRUE(same(loops[1][3].end, FLOAT_POINT(100, 0)));
    expectClosedChains(loops);

    // A loop of two knots is dropped.
    const std::int32_t short_counts[2] = {5, 2};
    curve->setNumPtsOfLoops(short_counts, 2);
    EXPECT_EQ(loopsOf(*curve).size(), 1u);
}

TEST_F(PolycurLoopsTest, DrawnSplineLoopsFollowEachSegmentsBits) {
    auto tri = curveOf({FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(30, 50)}, TRUE);
    EXPECT_EQ(typesOf(loopsOf(*tri).at(0)), (std::vector<std::uint16_t>{CURVE, CURVE, CURVE}));
    for (int i = 0; i < 3; ++i) tri->_setStrlineFlag(i);
    EXPECT_EQ(typesOf(loopsOf(*tri).at(0)), (std::vector<std::uint16_t>{LINE_ELMT, LINE_ELMT, LINE_ELMT}));

    // An invisible segment is the line the point path draws across it.
    auto square = curveOf({FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60), FLOAT_POINT(0, 60)}, TRUE);
    square->_setInvisibleFlag(2);
    const auto loops = loopsOf(*square);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(typesOf(loops[0]), (std::vector<std::uint16_t>{CURVE, CURVE, LINE_ELMT, CURVE}));
    expectClosedChains(loops);

    // Open: the end vertices are their own outer neighbours and a line closes
    // the loop.
    auto open = curveOf({FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60)}, FALSE);
    const auto open_loops = loopsOf(*open);
    ASSERT_EQ(open_loops.size(), 1u);
    EXPECT_EQ(typesOf(open_loops[0]), (std::vector<std::uint16_t>{CURVE, CURVE, LINE_ELMT}));
    expectClosedChains(open_loops);

    // Two vertices: no loop.
    auto pair = curveOf({FLOAT_POINT(0, 0), FLOAT_POINT(60, 0)}, TRUE);
    EXPECT_TRUE(loopsOf(*pair).empty());

    // Two loops of a closed curve, each wrapping on itself.
    auto two = curveOf({FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(20, 30), FLOAT_POINT(100, 0),
                        FLOAT_POINT(140, 0), FLOAT_POINT(120, 30)},
                       TRUE);
    const std::int32_t counts[2] = {3, 3};
    two->setNumPtsOfLoops(counts, 2);
    const auto two_loops = loopsOf(*two);
    ASSERT_EQ(two_loops.size(), 2u);
    expectClosedChains(two_loops);
    EXPECT_TRUE(same(two_loops[1][0].start, FLOAT_POINT(100, 0)));
    for (const ELMT& e : two_loops[0]) EXPECT_LT(e.start.x, 50.0f);  // nothing bridges the loops
}

TEST_F(PolycurLoopsTest, FreeStringViewFollowsTheVertexKinds) {
    // A Bezier-line set makes the free-string view: a straight run, an
    // invisible vertex skipped; the chain ends on its first point and closes.
    auto run = curveOf({FLOAT_POINT(0, 0), FLOAT_POINT(50, 0), FLOAT_POINT(50, 50), FLOAT_POINT(0, 50)}, TRUE);
    run->_setBezlineFlag(40);  // makes the set, flags no vertex of the curve
    run->_setStrlineFlag(0);
    const auto loops = loopsOf(*run);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(typesOf(loops[0]), (std::vector<std::uint16_t>{LINE_ELMT, LINE_ELMT, LINE_ELMT, LINE_ELMT}));
    expectClosedChains(loops);

    // An invisible vertex breaks the chain: it no longer ends on its first
    // point, so no loop.
    run->_setInvisibleFlag(2);
    EXPECT_TRUE(loopsOf(*run).empty());
}

// The spline rule typed again in double: the four points of the segment from
// knot k to knot k + 1, the neighbours wrapping (closed) or held to the end
// knots (open).
struct REF_SEG {
    std::uint16_t type;
    double p[4][2];
};

REF_SEG splineRule(const std::vector<FLOAT_POINT>& v, int k, bool closed) {
    const int n = static_cast<int>(v.size());
    auto at = [&](int i) { return v[static_cast<std::size_t>(closed ? ((i % n) + n) % n : std::clamp(i, 0, n - 1))]; };
    const FLOAT_POINT b = at(k - 1), s = at(k), e = at(k + 1), a = at(k + 2);
    return {CURVE,
            {{s.x, s.y},
             {s.x + (e.x - b.x) / 6.0, s.y + (e.y - b.y) / 6.0},
             {e.x - (a.x - s.x) / 6.0, e.y - (a.y - s.y) / 6.0},
             {e.x, e.y}}};
}

REF_SEG lineRule(const FLOAT_POINT& s, const FLOAT_POINT& e) {
    return {LINE_ELMT, {{s.x, s.y}, {s.x, s.y}, {e.x, e.y}, {e.x, e.y}}};
}

void expectSegments(const std::vector<ELMT>& loop, const std::vector<REF_SEG>& ref, const std::string& what) {
    ASSERT_EQ(loop.size(), ref.size()) << what;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        EXPECT_EQ(loop[i].type, ref[i].type) << what << ", element " << i;
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(loop[i].control[c].x, ref[i].p[c][0], 1e-4) << what << ", element " << i << ", point " << c;
            EXPECT_NEAR(loop[i].control[c].y, ref[i].p[c][1], 1e-4) << what << ", element " << i << ", point " << c;
        }
    }
}

TEST_F(PolycurLoopsTest, SplineViewIsOneBezierCycleWhateverTheFlags) {
    // Three knots, every straight-line bit set: still one loop of three
    // Bezier elements by the spline rule, knot 0 to 1, 1 to 2, 2 back to 0.
    const std::vector<FLOAT_POINT> tri = {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(30, 50)};
    auto curve = curveOf(tri, TRUE);
    for (int i = 0; i < 3; ++i) curve->_setStrlineFlag(i);
    ASSERT_NO_FAILURE();
    // Segment 0: (0,0) + ((60,0) - (30,50)) / 6 = (5, -8.3333), (60,0) -
    // ((30,50) - (0,0)) / 6 = (55, -8.3333).
    const std::vector<REF_SEG> expected = {
        {CURVE, {{0, 0}, {5, -50.0 / 6}, {55, -50.0 / 6}, {60, 0}}},
        {CURVE, {{60, 0}, {65, 50.0 / 6}, {40, 50}, {30, 50}}},
        {CURVE, {{30, 50}, {20, 50}, {-5, 50.0 / 6}, {0, 0}}},
    };
    auto loops = splineViewOf(*curve);
    ASSERT_EQ(loops.size(), 1u);
    expectSegments(loops[0], expected, "all straight");
    expectClosedChains(loops);
    // The loop the fill reads is drawn as the bits say.
    EXPECT_EQ(typesOf(loopsOf(*curve).at(0)), (std::vector<std::uint16_t>{LINE_ELMT, LINE_ELMT, LINE_ELMT}));

    // Nor do the invisible and Bezier-line bits or an open curve change it.
    auto open = curveOf(tri, FALSE);
    open->_setInvisibleFlag(1);
    open->_setBezlineFlag(2);
    ASSERT_NO_FAILURE();
    loops = splineViewOf(*open);
    ASSERT_EQ(loops.size(), 1u);
    expectSegments(loops[0], expected, "open, invisible and Bezier-line bits");

    // The per-loop counts are not read either: two loops of three knots make
    // one cycle of six, its third element bridging to the second loop.
    const std::vector<FLOAT_POINT> six = {FLOAT_POINT(0, 0),   FLOAT_POINT(40, 0),   FLOAT_POINT(20, 30),
                                          FLOAT_POINT(100, 0), FLOAT_POINT(140, 0), FLOAT_POINT(120, 30)};
    auto two = curveOf(six, TRUE);
    const std::int32_t counts[2] = {3, 3};
    two->setNumPtsOfLoops(counts, 2);
    ASSERT_NO_FAILURE();
    loops = splineViewOf(*two);
    ASSERT_EQ(loops.size(), 1u);
    std::vector<REF_SEG> cycle;
    for (int k = 0; k < 6; ++k) cycle.push_back(splineRule(six, k, true));
    expectSegments(loops[0], cycle, "two loops");
    EXPECT_EQ(loopsOf(*two).size(), 2u);

    // Two knots: no loop; the list is appended to, not cleared.
    auto pair = curveOf({FLOAT_POINT(0, 0), FLOAT_POINT(60, 0)}, TRUE);
    EXPECT_TRUE(splineViewOf(*pair).empty());
    LOOP_LIST list;
    curve->_wiewCubicSplineLoopListPtr(&list);
    curve->_wiewCubicSplineLoopListPtr(&list);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(list.viewNumLoops(), 2);
}

TEST_F(PolycurLoopsTest, SplineViewIgnoresTheBitsWhereTheDrawnLoopsFollowThem) {
    // One segment (from knot 1) flagged, or none, on a closed and an open
    // curve: the spline view is the same cycle every time, the drawn loops
    // take the flagged segment as a line, an open curve's end knots as their
    // own neighbours and a closing line.
    const std::vector<FLOAT_POINT> v = {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(70, 50),
                                        FLOAT_POINT(10, 40)};
    enum FLAG { NONE, STRAIGHT, INVISIBLE };
    struct ROW {
        const char* name;
        FLAG flag;
        bool closed;
    };
    const ROW rows[] = {
        {"no bit, closed", NONE, true},      {"straight, closed", STRAIGHT, true},
        {"invisible, closed", INVISIBLE, true}, {"no bit, open", NONE, false},
        {"straight, open", STRAIGHT, false}, {"invisible, open", INVISIBLE, false},
    };
    const int n = static_cast<int>(v.size());
    std::vector<REF_SEG> cycle;
    for (int k = 0; k < n; ++k) cycle.push_back(splineRule(v, k, true));
    for (const ROW& row : rows) {
        auto curve = curveOf(v, row.closed ? TRUE : FALSE);
        if (row.flag == STRAIGHT) curve->_setStrlineFlag(1);
        if (row.flag == INVISIBLE) curve->_setInvisibleFlag(1);
        ASSERT_NO_FAILURE() << row.name;

        const auto spline = splineViewOf(*curve);
        ASSERT_EQ(spline.size(), 1u) << row.name;
        expectSegments(spline[0], cycle, std::string("spline view, ") + row.name);

        std::vector<REF_SEG> drawn;
        const int segments = row.closed ? n : n - 1;
        for (int k = 0; k < segments; ++k)
            drawn.push_back(k == 1 && row.flag != NONE ? lineRule(v[1], v[2]) : splineRule(v, k, row.closed));
        if (!row.closed) drawn.push_back(lineRule(v[static_cast<std::size_t>(n - 1)], v[0]));
        const auto loops = loopsOf(*curve);
        ASSERT_EQ(loops.size(), 1u) << row.name;
        expectSegments(loops[0], drawn, std::string("drawn loops, ") + row.name);
    }
}

// The closed curve drawn by the segment rule, sampled densely in double: the
// reference outline the loop view must follow.
Ring referenceOutline(const std::vector<FLOAT_POINT>& v, const std::vector<bool>& straight) {
    Ring ring;
    const int n = static_cast<int>(v.size());
    const double k = 1.0 / 6.0;
    for (int i = 0; i < n; ++i) {
        const FLOAT_POINT &b = v[(i + n - 1) % n], &s = v[i], &e = v[(i + 1) % n], &a = v[(i + 2) % n];
        if (straight[i]) {
            ring.push_back({s.x, s.y});
            continue;
        }
        const double c1x = s.x + (e.x - b.x) * k, c1y = s.y + (e.y - b.y) * k;
        const double c2x = e.x - (a.x - s.x) * k, c2y = e.y - (a.y - s.y) * k;
        for (int t = 0; t < 256; ++t) {
            const double u = t / 256.0, w = 1 - u;
            ring.push_back({w * w * w * s.x + 3 * w * w * u * c1x + 3 * w * u * u * c2x + u * u * u * e.x,
                            w * w * w * s.y + 3 * w * w * u * c1y + 3 * w * u * u * c2y + u * u * u * e.y});
        }
    }
    return ring;
}

TEST_F(PolycurLoopsTest, SplineLoopFollowsTheSegmentRule) {
    const std::vector<FLOAT_POINT> v = {FLOAT_POINT(10, 10),  FLOAT_POINT(70, 4),  FLOAT_POINT(90, 40),
                                        FLOAT_POINT(60, 75),  FLOAT_POINT(35, 50), FLOAT_POINT(12, 70),
                                        FLOAT_POINT(-5, 40)};
    for (bool with_lines : {false, true}) {
        auto curve = curveOf(v, TRUE);
        std::vector<bool> straight(v.size(), false);
        if (with_lines) {
            straight[1] = straight[4] = true;
            curve->_setStrlineFlag(1);
            curve->_setStrlineFlag(4);
        }
        LOOP_LIST loops;
        curve->appendLoopsTo(&loops);
        ASSERT_NO_FAILURE();
        // The loop's elements sampled from their own control points.
        Set drawn;
        for (std::int32_t l = 0; l < loops.viewNumLoops(); ++l) {
            Ring r;
            SHAPE_ELMT_LIST* elmts = loops.viewLoopAt(l)->viewElmtList();
            for (SHAPE_ELMT* e = elmts->viewFirstElmt(); e; e = elmts->viewNextElmt()) {
                if (e->viewType() == SHAPE_ELMT_LINE) {
                    r.push_back({e->viewStartPt().x, e->viewStartPt().y});
                    continue;
                }
                FLOAT_POINT c[4];
                e->viewControlPts(c);
                for (int t = 0; t < 256; ++t) {
                    const double u = t / 256.0, w = 1 - u;
                    r.push_back({w * w * w * c[0].x + 3 * w * w * u * c[1].x + 3 * w * u * u * c[2].x + u * u * u * c[3].x,
                                 w * w * w * c[0].y + 3 * w * w * u * c[1].y + 3 * w * u * u * c[2].y + u * u * u * c[3].y});
                }
            }
            drawn.push_back(r);
        }
        const Set reference = {referenceOutline(v, straight)};
        int compared = 0, differing = 0;
        for (int y = -20; y < 90; ++y)
            for (int x = -20; x < 110; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                if (loop_raster::nearEdge(reference, px, py, 1.0)) continue;
                ++compared;
                if (loop_raster::inside(reference, px, py) != loop_raster::inside(drawn, px, py)) ++differing;
            }
        EXPECT_GT(compared, 5000);
        EXPECT_EQ(differing, 0) << (with_lines ? "with straight segments" : "all spline");
    }
}

}  // namespace
