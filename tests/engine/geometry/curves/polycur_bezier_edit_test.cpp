// Editing a poly-curve's Bezier form: the conversion from the spline form
// (checked by rasterising both forms), the control line of the picked knot,
// knot and handle drags with their partial redraws and damage, knot deletion
// and insertion, and the spline form's knot insert with its segment bits.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/curves/polyline.h"
#include "support/loop_raster.h"
#include "support/test_shape.h"
#include "support/curve_parts.h"

namespace {

using loop_raster::P;
using loop_raster::Ring;
using loop_raster::Set;


// Checks edits of a poly-curve against outlines computed separately in double. A case describes
// knots, loops and segment bits; makeCaseCurve() builds the engine's curve from it, while
// splineSet() draws the expected outline straight from the case and bezierSet() draws what the
// converted curve holds, for compareMasks() to compare. The drag tests follow a fixed order:
// convert, set the layer, pick a knot, fetch its control line, move a point of that line, then
// move the curve. EDIT_HOST notes the redraws as text and can be told to fail, which shows both
// the partial redraws and the state restored after an error.
struct CURVE_CASE {
    std::vector<FLOAT_POINT> knots;
    std::vector<std::int32_t> loops;  // empty: one loop
    Boolean closed = TRUE;
    std::vector<std::int32_t> straight, bezline, invisible;
};

CURVE_CASE closedSpec(const std::vector<FLOAT_POINT>& knots) { return {knots, {}, TRUE, {}, {}, {}}; }

std::unique_ptr<POLYCUR> makeCaseCurve(const CURVE_CASE& curve_case) {
    auto curve = std::make_unique<POLYCUR>(curveConstr());
    // The knots go in first, because the loop counts and the segment bits refer to them. Bit i
    // belongs to the segment that starts at knot i, counted through the whole curve and not within
    // a loop.
    curve->setVertices(curve_case.knots.data(), static_cast<std::int32_t>(curve_case.knots.size()), curve_case.closed);
    if (!curve_case.loops.empty())
        curve->setNumPtsOfLoops(curve_case.loops.data(), static_cast<std::int32_t>(curve_case.loops.size()));
    for (std::int32_t i : curve_case.straight) curve->_setStrlineFlag(i);
    for (std::int32_t i : curve_case.bezline) curve->_setBezlineFlag(i);
    for (std::int32_t i : curve_case.invisible) curve->_setInvisibleFlag(i);
    curve->setKnotsAllowed(TRUE);
    return curve;
}

// Builds a new point from x and y, so the flag read from the array is not passed on. Tests that
// care about the flag read the point directly.
FLOAT_POINT at(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return FLOAT_POINT(p.x, p.y);
}

std::string text(const FLOAT_POINT& p) {
    char buffer[64];
    // %g keeps six significant digits, so two points with equal text can still differ slightly.
    // The tests use the text for exact-looking values and EXPECT_NEAR for computed handles.
    std::snprintf(buffer, sizeof buffer, "(%g,%g)", static_cast<double>(p.x), static_cast<double>(p.y));
    return buffer;
}

std::string pointsText(const FLOAT_POINT_ARRAY* a) {
    std::string out;
    // A null array gives an empty string, because the pointer is tested before the count is read.
    for (std::int32_t i = 0; a && i < a->viewCount(); ++i) out += text(at(a, i));
    return out;
}

// ----- Reference outlines, in double, independent of the engine's walks

P cubic(P s, P c1, P c2, P e, double t) {
    // The four weights add up to 1. At t = 0 the result is s, at t = 1 it is e, and at t = 0.5 the
    // weights are 1/8, 3/8, 3/8 and 1/8.
    const double u = 1 - t;
    return {u * u * u * s.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x,
            u * u * u * s.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y};
}

// Starts at i = 1 and so leaves out s: the ring must already end on it. The last step lands on e,
// which then serves as the start of the next segment, and no joint is entered twice.
void appendCubic(Ring& ring, P s, P c1, P c2, P e) {
    constexpr int STEPS = 24;
    for (int i = 1; i <= STEPS; ++i) ring.push_back(cubic(s, c1, c2, e, static_cast<double>(i) / STEPS));
}

bool hasIndex(const std::vector<std::int32_t>& v, std::int32_t i) {
    for (std::int32_t x : v)
        if (x == i) return true;
    return false;
}

// The spline form's loops: one ring per loop of three knots or more;
// segments by their bits (straight and invisible ones as lines, Bezier-line
// ones through their outer knots, the rest by the spline rule with an open
// end as its own outer neighbour), an open loop closed by a line.
Set splineSet(const CURVE_CASE& curve_case) {
    Set set;
    const auto n = static_cast<std::int32_t>(curve_case.knots.size());
    std::vector<std::int32_t> loops = curve_case.loops.empty() ? std::vector<std::int32_t>{n} : curve_case.loops;
    std::int32_t first = 0;
    for (std::int32_t count : loops) {
        // Maps an index within the loop to a knot. In a closed loop of 4, k = -1 gives -1 % 4 =
        // -1, and adding 4 makes it 3, the last knot. In an open loop -1 is clamped to 0, which
        // makes the end its own neighbour.
        auto knot = [&](std::int32_t k) {
            k = curve_case.closed ? ((k % count) + count) % count : std::clamp(k, 0, count - 1);
            const FLOAT_POINT& p = curve_case.knots[static_cast<std::size_t>(first + k)];
            return P{p.x, p.y};
        };
        // Fewer than three knots add no ring here, and bezierSet() uses the same limit, so the
        // ring counts of the two sets can be compared.
        if (count >= 3) {
            Ring ring{knot(0)};
            // An open loop has one segment fewer. No closing segment is added for it; the ring
            // itself joins its last point to its first.
            const std::int32_t segments = curve_case.closed ? count : count - 1;
            for (std::int32_t k = 0; k < segments; ++k) {
                // b and a are the knots outside the segment from s to e. In the plain rule a
                // handle lies a sixth of the neighbours' distance from its knot: with b = (0, 60),
                // s = (0, 0) and e = (60, 0) the first handle is (0 + 60 / 6, 0 - 60 / 6) = (10,
                // -10).
                const P b = knot(k - 1), s = knot(k), e = knot(k + 1), a = knot(k + 2);
                const std::int32_t index = first + k;
                // Straight and invisible are tested before the Bezier-line bit, so they win where
                // a segment has both. An invisible segment still bounds the area and is therefore
                // drawn as a line.
                if (hasIndex(curve_case.straight, index) || hasIndex(curve_case.invisible, index))
                    ring.push_back(e);
                else if (hasIndex(curve_case.bezline, index))
                    appendCubic(ring, s, b, a, e);
                else
                    appendCubic(ring, s, {s.x + (e.x - b.x) / 6, s.y + (e.y - b.y) / 6},
                                {e.x - (a.x - s.x) / 6, e.y - (a.y - s.y) / 6}, e);
            }
            set.push_back(ring);
        }
        // Moves past skipped loops too; otherwise the loops after them would read the wrong knots.
        first += count;
    }
    return set;
}

// The Bezier form's loops: every loop closed on its own first knot.
Set bezierSet(POLYCUR& curve) {
    Set set;
    FLOAT_POINT_ARRAY* v = curve.viewVertices();
    FLOAT_POINT_ARRAY* in = curve.viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = curve.viewOutCntrlPts();
    std::int32_t first = 0;
    for (std::int32_t l = 0; l < curve.viewLoopCount(); ++l) {
        // With a single loop the count comes from the knot array, and the counts per loop are
        // asked for only when there are several.
        const std::int32_t count = curve.viewLoopCount() == 1 ? v->viewCount() : curve.viewNumPtsOfLoop(l);
        auto p = [](const FLOAT_POINT& f) { return P{f.x, f.y}; };
        if (count >= 3) {
            Ring ring{p(at(v, first))};
            for (std::int32_t j = first; j < first + count; ++j) {
                // The segment after a loop's last knot returns to that loop's first knot, not to
                // knot 0 of the curve. Each segment uses the outgoing handle of its start and the
                // incoming handle of its end.
                const std::int32_t to = j + 1 < first + count ? j + 1 : first;
                appendCubic(ring, p(at(v, j)), p(at(out, j)), p(at(in, to)), p(at(v, to)));
            }
            set.push_back(ring);
        }
        first += count;
    }
    return set;
}

// The even-odd masks of two sets at pixel centres over both boxes: the
// pixels compared (all, or those farther than `margin` from both outlines)
// and those that differ.
struct MASK_DIFF {
    // inside and differing count only compared pixels, and inside refers to the first set alone.
    // The tests check it to be sure that two empty masks do not pass as equal.
    std::int64_t compared = 0, inside = 0, differing = 0;
    std::string first;
};

MASK_DIFF compareMasks(const Set& a, const Set& b, double margin) {
    // The bounds start inside out, so the first point sets all four.
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
    for (const Set* s : {&a, &b})
        for (const Ring& r : *s)
            for (const P& q : r) {
                lo_x = std::min(lo_x, q.x);
                lo_y = std::min(lo_y, q.y);
                hi_x = std::max(hi_x, q.x);
                hi_y = std::max(hi_y, q.y);
            }
    MASK_DIFF d;
    // The start at floor - 1.5 puts the samples on half-integers, outside the shape at first: a
    // lowest y of -6 begins at -7.5.
    for (double y = std::floor(lo_y) - 1.5; y <= hi_y + 2; y += 1)
        for (double x = std::floor(lo_x) - 1.5; x <= hi_x + 2; x += 1) {
            // Pixels close to either outline are left out, since tiny differences in the flattened
            // curves could flip them. A margin of 0 turns this off and compares every sample.
            if (margin > 0 && (loop_raster::nearEdge(a, x, y, margin) || loop_raster::nearEdge(b, x, y, margin)))
                continue;
            ++d.compared;
            const bool in_a = loop_raster::inside(a, x, y), in_b = loop_raster::inside(b, x, y);
            d.inside += in_a;
            if (in_a != in_b) {
                // The count is tested before it goes up, so only the first differing pixel is
                // noted.
                if (d.differing++ == 0) d.first = std::to_string(x) + "," + std::to_string(y);
            }
        }
    return d;
}

// A host that keeps the shapes registered with the layer (each shape is
// told its layer) and a note of every redraw of a poly-curve: its walk
// mode, loop count and knots at that moment.
class EDIT_HOST : public TEST_GEOMETRY_HOST {
public:
    // Keeps texts instead of pointers, because a partial redraw puts short local arrays in place
    // of the curve's own and they may have changed by the time a test looks.
    struct REDRAW {
        std::int16_t mode;
        std::int32_t loops;
        std::string knots, in, out;
    };
    std::vector<REDRAW> redraws;
    std::vector<const GEOM_COMP*> registered;
    int fail_mode3_redraw = -1;  // the mode-3 redraw (from 0) that fails
    bool fail_next_redraw = false;

    void redrawShape(RBAND_REND_LAYER*, GEOM_COMP* shape, Boolean) override {
        // Redraws of other shapes, such as the control line, fail this cast and are not recorded.
        auto* curve = dynamic_cast<POLYCUR*>(shape);
        if (!curve) return;
        if (fail_next_redraw) {
            // Cleared before the error is reported, so just one redraw fails and a second attempt
            // goes through.
            fail_next_redraw = false;
            reportError(-1, "redraw failed", "EDIT_HOST::redrawShape");
            return;
        }
        // Counts the mode-3 redraws already noted to find the one that should fail. The failing
        // redraw is not noted, so the count stands still and later mode-3 redraws fail as well
        // until the field is changed.
        if (curve->seg_walk_mode == 3 && fail_mode3_redraw >= 0) {
            int seen = 0;
            for (const REDRAW& r : redraws) seen += r.mode == 3;
            if (seen == fail_mode3_redraw) {
                reportError(-1, "redraw failed", "EDIT_HOST::redrawShape");
                return;
            }
        }
        redraws.push_back({curve->seg_walk_mode, curve->viewLoopCount(), pointsText(curve->viewVertices()),
                           pointsText(curve->viewInCntrlPts()), pointsText(curve->viewOutCntrlPts())});
    }
    bool fail_add = false;

    void addShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) override {
        EXPECT_EQ(kind, 1);
        // Refuses before the shape is registered or told its layer, so a refused shape leaves no
        // trace in the host.
        if (fail_add) {
            reportError(-2, "add failed", "EDIT_HOST::addShape");
            return;
        }
        registered.push_back(shape);
        shape->setRbandRendLayer(layer);
    }
    void removeShape(RBAND_REND_LAYER*, GEOM_COMP* shape, Ordinal kind) override {
        EXPECT_EQ(kind, 1);
        // Removal matches by address and then clears the layer the shape was told in addShape().
        std::erase(registered, shape);
        shape->setRbandRendLayer(nullptr);
    }
    std::vector<REDRAW> partial() const {
        std::vector<REDRAW> out;
        for (const REDRAW& r : redraws)
            if (r.mode == 3) out.push_back(r);
        return out;
    }
};

class PolycurBezierEditTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The shared geometry state is reset before the host goes in, so a test begins without
        // what an earlier one left there.
        geometryState().reset();
        geometryState().host = &host_;
    }
    void TearDown() override {
        // host_ ends with the fixture while the shared state lives on, so the pointer has to go.
        // The curves are locals of the test bodies and are destroyed before this, while the host
        // is still in place.
        geometryState().host = nullptr;
        geometryState().reset();
        EngineTest::TearDown();
    }
    // The address of an int serves as the layer's identity. There is no layer object behind it, so
    // it may be passed on and compared but not dereferenced.
    RBAND_REND_LAYER* layer() { return reinterpret_cast<RBAND_REND_LAYER*>(&layer_token_); }
    // A converted curve in the layer with the knot nearest `knot` picked.
    void pick(POLYCUR& curve, FLOAT_POINT knot) {
        // The hit test is called for its side effect: the curve remembers the knot found, and the
        // later calls for the control line or an insert work from it. A picked knot is therefore
        // needed first.
        int index = -1;
        ASSERT_TRUE(curve.isNearPoint(knot, &index));
    }

    EDIT_HOST host_;
    int layer_token_ = 0;
};

// A side of 60 makes the sixths in the spline rule come out as 10, so the expected handles are
// whole numbers.
const std::vector<FLOAT_POINT> SQUARE = {FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60),
                                         FLOAT_POINT(0, 60)};

// ---------------------------------------------------------------------------
// Conversion

TEST_F(PolycurBezierEditTest, SquareGetsTheSplineHandlesAndASecondConversionChangesNothing) {
    auto curve = makeCaseCurve(closedSpec(SQUARE));
    curve->changeToBezierCurve();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(curve->isBezierCurve());
    FLOAT_POINT_ARRAY* in = curve->viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = curve->viewOutCntrlPts();
    ASSERT_EQ(in->viewCount(), 4);
    ASSERT_EQ(out->viewCount(), 4);
    // Knot 1 lies between (0, 0) and (60, 60), so a sixth of their distance is (10, 10). Added to
    // (60, 0) it gives the outgoing handle (70, 10), subtracted it gives the incoming handle (50,
    // -10).
    EXPECT_NEAR(at(out, 1).x, 70.0f, 1e-4f);
    EXPECT_NEAR(at(out, 1).y, 10.0f, 1e-4f);
    EXPECT_NEAR(at(in, 1).x, 50.0f, 1e-4f);
    EXPECT_NEAR(at(in, 1).y, -10.0f, 1e-4f);
    // The knot before the first is the last: knot 0's outgoing handle is
    // (0, 0) + ((60, 0) - (0, 60)) / 6.
    EXPECT_NEAR(at(out, 0).x, 10.0f, 1e-4f);
    EXPECT_NEAR(at(out, 0).y, -10.0f, 1e-4f);
    for (std::int32_t i = 0; i < 4; ++i) {
        FLOAT_POINT p;
        in->viewPointAt(i, p);
        EXPECT_EQ(p.flag, 0);
    }

    const std::string before = pointsText(in) + pointsText(out);
    curve->changeToBezierCurve();
    // The same arrays must still be in place with the same contents. A second conversion that
    // worked the handles out again would wipe out handles moved by hand.
    EXPECT_EQ(curve->viewInCntrlPts(), in);
    EXPECT_EQ(curve->viewOutCntrlPts(), out);
    EXPECT_EQ(pointsText(in) + pointsText(out), before);
}

TEST_F(PolycurBezierEditTest, ConvertedCurveFillsAsTheSplineFormAwayFromTheOutline) {
    const std::vector<FLOAT_POINT> two_loops = {
        // outer
        FLOAT_POINT(0, 0), FLOAT_POINT(40, -6), FLOAT_POINT(80, 4), FLOAT_POINT(86, 50), FLOAT_POINT(44, 76),
        FLOAT_POINT(-4, 54),
        // hole
        FLOAT_POINT(26, 22), FLOAT_POINT(54, 20), FLOAT_POINT(58, 46), FLOAT_POINT(30, 50)};
    const std::vector<FLOAT_POINT> zigzag = {FLOAT_POINT(0, 0),   FLOAT_POINT(30, 40), FLOAT_POINT(60, 5),
                                             FLOAT_POINT(90, 50), FLOAT_POINT(50, 80), FLOAT_POINT(10, 70)};
    const std::vector<FLOAT_POINT> pentagon = {FLOAT_POINT(30, 0), FLOAT_POINT(62, 22), FLOAT_POINT(50, 60),
                                               FLOAT_POINT(10, 60), FLOAT_POINT(-2, 22)};
    struct CASE {
        const char* name;
        CURVE_CASE curve_case;
    };
    // The lists after the closed flag are straight, Bezier-line and invisible, in that order. With
    // loops of 6 and 4 knots, segment 5 closes the outer loop and segment 7 is the second one of
    // the hole.
    const std::vector<CASE> cases = {
        {"two closed loops, plain", {two_loops, {6, 4}, TRUE, {}, {}, {}}},
        {"two closed loops with straight, Bezier-line and invisible segments",
         {two_loops, {6, 4}, TRUE, {1, 7}, {3}, {5}}},
        {"open curve", {zigzag, {}, FALSE, {}, {}, {}}},
        {"open curve with a straight segment", {zigzag, {}, FALSE, {2}, {}, {}}},
        {"open curve of two loops", {two_loops, {6, 4}, FALSE, {}, {}, {}}},
        {"straight-edged", {pentagon, {}, TRUE, {0, 1, 2, 3, 4}, {}, {}}},
        {"straight edges mixed with curves", {pentagon, {}, TRUE, {0, 2}, {}, {}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto curve = makeCaseCurve(c.curve_case);
        ASSERT_NO_FAILURE();
        curve->changeToBezierCurve();
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(curve->isBezierCurve());
        // Made from the case and not from the curve, so a mistake in the engine cannot appear on
        // both sides and cancel out.
        const Set spline = splineSet(c.curve_case);
        const Set bezier = bezierSet(*curve);
        ASSERT_EQ(spline.size(), bezier.size());
        // A margin of one pixel looks for gross errors. The margin of 0.01 further down then
        // compares nearly all pixels and holds the outlines to a much closer match.
        const MASK_DIFF d = compareMasks(spline, bezier, 1.0);
        EXPECT_GT(d.inside, 500) << "the shape has an inside";
        EXPECT_EQ(d.differing, 0) << "first at " << d.first << " of " << d.compared;
        // The outlines themselves agree far more closely than a pixel.
        EXPECT_EQ(compareMasks(spline, bezier, 0.01).differing, 0);
    }
}

TEST_F(PolycurBezierEditTest, OneKnotAndOpenEndsKeepHandlesOnTheirKnots) {
    auto one = makeCaseCurve({{FLOAT_POINT(5, 7)}, {}, TRUE, {}, {}, {}});
    one->changeToBezierCurve();
    ASSERT_NO_FAILURE();
    // A single knot is its own neighbour on both sides, so the sixths are zero and both handles
    // fall on it.
    EXPECT_EQ(pointsText(one->viewInCntrlPts()), "(5,7)");
    EXPECT_EQ(pointsText(one->viewOutCntrlPts()), "(5,7)");

    // An open curve: the closing pair (last knot back to the first) is
    // straight, and each end is its own outer neighbour.
    auto open = makeCaseCurve({{FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(60, 60)}, {}, FALSE, {}, {}, {}});
    open->changeToBezierCurve();
    ASSERT_NO_FAILURE();
    FLOAT_POINT_ARRAY* in = open->viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = open->viewOutCntrlPts();
    // These two handles belong to the closing pair from knot 2 back to knot 0. Both lie on their
    // knots, which makes that pair a straight line.
    EXPECT_EQ(text(at(in, 0)), "(0,0)");
    EXPECT_EQ(text(at(out, 2)), "(60,60)");
    // Segment 0 with before = knot 0: out[0] = (0,0) + ((60,0) - (0,0)) / 6.
    EXPECT_NEAR(at(out, 0).x, 10.0f, 1e-4f);
    EXPECT_NEAR(at(out, 0).y, 0.0f, 1e-4f);
    // Segment 1 with after = knot 2: in[2] = (60,60) - ((60,60) - (60,0)) / 6.
    EXPECT_NEAR(at(in, 2).x, 60.0f, 1e-4f);
    EXPECT_NEAR(at(in, 2).y, 50.0f, 1e-4f);
}

// ---------------------------------------------------------------------------
// Control line and drags

TEST_F(PolycurBezierEditTest, ControlLineOfThePickedKnotReplacesTheOneBefore) {
    auto curve = makeCaseCurve(closedSpec(SQUARE));
    curve->setRbandRendLayer(layer());
    // The wrong values on entry show that a curve still in spline form writes null and FALSE, and
    // does not merely leave them alone.
    GEOM_COMP* line = reinterpret_cast<GEOM_COMP*>(1);
    Boolean is_bezier = TRUE;
    curve->getBesierCntrlPts(&line, &is_bezier);
    EXPECT_EQ(line, nullptr);
    EXPECT_FALSE(is_bezier) << "spline form";

    curve->changeToBezierCurve();
    pick(*curve, FLOAT_POINT(60, 0));
    curve->getBesierCntrlPts(&line, &is_bezier);
    ASSERT_NO_FAILURE();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(is_bezier);
    // The curve keeps the pointer it hands out. A caller must not hold on to it past the next
    // request or removeBezierCntrlLine(), since either takes that line away.
    EXPECT_EQ(line, curve->cntrl_line);
    auto* cl = dynamic_cast<BEZIER_CNTRL_LINE*>(line);
    ASSERT_NE(cl, nullptr);
    FLOAT_POINT p0, p1, p2;
    // Point 0 of the line is the incoming handle, 1 the knot and 2 the outgoing handle. The drag
    // tests pass the same numbers to setPoint().
    cl->viewPoint(p0, 0);
    cl->viewPoint(p1, 1);
    cl->viewPoint(p2, 2);
    EXPECT_EQ(text(p0), text(at(curve->viewInCntrlPts(), 1)));
    EXPECT_EQ(text(p1), "(60,0)");
    EXPECT_EQ(text(p2), text(at(curve->viewOutCntrlPts(), 1)));
    EXPECT_EQ(host_.registered, std::vector<const GEOM_COMP*>{line});

    // The next knot's line takes the place of this one (no line is left on
    // the layer or leaked).
    pick(*curve, FLOAT_POINT(60, 60));
    GEOM_COMP* second = nullptr;
    curve->getBesierCntrlPts(&second, &is_bezier);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(host_.registered, std::vector<const GEOM_COMP*>{second});
    curve->removeBezierCntrlLine();
    EXPECT_EQ(curve->cntrl_line, nullptr);
    EXPECT_TRUE(host_.registered.empty());

    // A line the layer refuses is deleted (ASan sees a leak otherwise).
    host_.fail_add = true;
    GEOM_COMP* refused = reinterpret_cast<GEOM_COMP*>(1);
    is_bezier = FALSE;
    curve->getBesierCntrlPts(&refused, &is_bezier);
    // The host's own code reaches the caller unchanged, and the curve ends up with no control line
    // instead of a half-registered one.
    EXPECT_EQ(takeCode(), -2);
    EXPECT_EQ(refused, nullptr);
    EXPECT_FALSE(is_bezier);
    EXPECT_EQ(curve->cntrl_line, nullptr);
    EXPECT_TRUE(host_.registered.empty());
}

TEST_F(PolycurBezierEditTest, KnotDragMovesBothHandlesAndRedrawsTheThreeKnotsAround) {
    auto curve = makeCaseCurve(closedSpec(SQUARE));
    curve->changeToBezierCurve();
    curve->setRbandRendLayer(layer());
    pick(*curve, FLOAT_POINT(60, 0));
    GEOM_COMP* line = nullptr;
    Boolean is_bezier = FALSE;
    curve->getBesierCntrlPts(&line, &is_bezier);
    ASSERT_NE(line, nullptr);
    // Kept as text because the arrays are changed in place by the drag, so pointers to them would
    // show the new values.
    std::vector<std::string> in_before, out_before;
    for (std::int32_t i = 0; i < 4; ++i) {
        in_before.push_back(text(at(curve->viewInCntrlPts(), i)));
        out_before.push_back(text(at(curve->viewOutCntrlPts(), i)));
    }
    // A partial redraw swaps short arrays in for the knots. This pointer later shows that the
    // curve got its own array back and not a copy.
    FLOAT_POINT_ARRAY* own_knots = curve->viewVertices();

    // The control line moves first, then the curve is told. Which of the line's points was moved
    // decides what changes in the curve; the last argument of the move is the knot's index.
    curve->cntrl_line->setPoint(FLOAT_POINT(65, -5), 1);  // the knot, with both handles
    BBOX unused;
    curve->moveBezierCntrlPts(FLOAT_POINT(65, -5), unused, 1);
    ASSERT_NO_FAILURE();
    FLOAT_POINT_ARRAY* in = curve->viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = curve->viewOutCntrlPts();
    EXPECT_EQ(text(at(curve->viewVertices(), 1)), "(65,-5)");
    // The knot moved by (5, -5) and both handles go with it: (70, 10) becomes (75, 5) and (50,
    // -10) becomes (55, -15).
    EXPECT_NEAR(at(out, 1).x, 75.0f, 1e-4f);
    EXPECT_NEAR(at(out, 1).y, 5.0f, 1e-4f);
    EXPECT_NEAR(at(in, 1).x, 55.0f, 1e-4f);
    EXPECT_NEAR(at(in, 1).y, -15.0f, 1e-4f);
    // The neighbours' handles stay.
    for (std::int32_t i : {0, 2, 3}) {
        EXPECT_EQ(text(at(in, i)), in_before[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(text(at(out, i)), out_before[static_cast<std::size_t>(i)]) << i;
    }
    // Two partial redraws of the knots before, at and after the dragged one:
    // at the old position, then at the new; the curve is whole again.
    const auto partial = host_.partial();
    // The first redraw must still see the old position, or the old outline would stay on the
    // screen. Knots 0 to 2 are enough, because the dragged knot shapes just the two segments that
    // meet in it.
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial[0].knots, "(0,0)(60,0)(60,60)");
    EXPECT_EQ(partial[1].knots, "(0,0)(65,-5)(60,60)");
    EXPECT_EQ(partial[0].loops, 1);
    EXPECT_EQ(curve->seg_walk_mode, -1);
    EXPECT_EQ(curve->viewVertices(), own_knots);
    EXPECT_EQ(curve->viewVertices()->viewCount(), 4);
    EXPECT_EQ(curve->saved_vertices, nullptr);
    // The local arrays are kept for the next step of the drag, while saved_vertices goes back to
    // null. A value left there would mean the curve still stands on its local knots.
    ASSERT_NE(curve->edit_window, nullptr);
    EXPECT_EQ(curve->edit_window->viewCount(), 3) << "the local knots of the last redraw";

    // Then the incoming handle alone: the whole move before does not stand
    // for it, so only that handle changes and two knots are redrawn.
    const std::string out_now = text(at(out, 1));
    curve->cntrl_line->setPoint(FLOAT_POINT(40, -20), 0);
    curve->moveBezierCntrlPts(FLOAT_POINT(40, -20), unused, 1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(text(at(curve->viewInCntrlPts(), 1)), "(40,-20)");
    EXPECT_EQ(text(at(curve->viewOutCntrlPts(), 1)), out_now);
    EXPECT_EQ(text(at(curve->viewVertices(), 1)), "(65,-5)");
    const auto handle = host_.partial();
    // Two more records join the two of the first drag. An incoming handle shapes only the segment
    // that arrives at its knot, so knots 0 and 1 are enough, and their text is the same before and
    // after because no knot moved.
    ASSERT_EQ(handle.size(), 4u);
    EXPECT_EQ(handle[2].knots, "(0,0)(65,-5)");
    EXPECT_EQ(handle[3].knots, "(0,0)(65,-5)");
}

TEST_F(PolycurBezierEditTest, IncomingHandleOfALoopsFirstKnotRedrawsFromTheLoopsLastKnot) {
    // Two loops: the second loop's first knot (index 4) is dragged by its
    // incoming handle, which shapes the segment from knot 6 (its loop's last).
    std::vector<FLOAT_POINT> knots = SQUARE;
    for (const FLOAT_POINT& p : {FLOAT_POINT(20, 20), FLOAT_POINT(40, 20), FLOAT_POINT(30, 40)}) knots.push_back(p);
    auto curve = makeCaseCurve({knots, {4, 3}, TRUE, {}, {}, {}});
    curve->changeToBezierCurve();
    curve->setRbandRendLayer(layer());
    pick(*curve, FLOAT_POINT(20, 20));
    GEOM_COMP* line = nullptr;
    Boolean is_bezier = FALSE;
    curve->getBesierCntrlPts(&line, &is_bezier);
    ASSERT_NE(line, nullptr);
    PERSD_ARRAY* counts_before = nullptr;
    unsigned long loops_before = 0;
    curve->viewNumPtsOfLoops(loops_before, &counts_before);

    curve->cntrl_line->setPoint(FLOAT_POINT(12, 30), 0);
    BBOX unused;
    curve->moveBezierCntrlPts(FLOAT_POINT(12, 30), unused, 4);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(text(at(curve->viewInCntrlPts(), 4)), "(12,30)");
    const auto partial = host_.partial();
    ASSERT_EQ(partial.size(), 2u);
    // The knot before index 4 is index 6, the last of its own loop, and not index 3, which belongs
    // to the first loop.
    EXPECT_EQ(partial[0].knots, "(30,40)(20,20)");
    EXPECT_EQ(partial[1].knots, "(30,40)(20,20)");
    EXPECT_EQ(partial[1].in, text(at(curve->viewInCntrlPts(), 6)) + "(12,30)");
    // While redrawing, the curve passes for a single open piece of two knots. The two checks after
    // this show that the real loop counts come back.
    EXPECT_EQ(partial[1].loops, 1);
    EXPECT_EQ(curve->viewLoopCount(), 2);
    EXPECT_EQ(curve->viewNumPtsOfLoop(1), 3);
}

TEST_F(PolycurBezierEditTest, FailedPartialRedrawPutsTheCurveBack) {
    auto curve = makeCaseCurve({SQUARE, {}, TRUE, {}, {}, {}});
    curve->changeToBezierCurve();
    curve->setRbandRendLayer(layer());
    pick(*curve, FLOAT_POINT(60, 60));
    GEOM_COMP* line = nullptr;
    Boolean is_bezier = FALSE;
    curve->getBesierCntrlPts(&line, &is_bezier);
    ASSERT_NE(line, nullptr);
    FLOAT_POINT_ARRAY* v = curve->viewVertices();
    FLOAT_POINT_ARRAY* in = curve->viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = curve->viewOutCntrlPts();
    FLOAT_BBOX box_before;
    curve->viewBBox(box_before);

    // Fails the first of the two partial redraws, the one at the old position, so the error
    // strikes while the local knots stand in for the curve's own.
    host_.fail_mode3_redraw = 0;
    curve->cntrl_line->setPoint(FLOAT_POINT(70, 70), 2);
    BBOX unused;
    curve->moveBezierCntrlPts(FLOAT_POINT(70, 70), unused, 2);
    EXPECT_EQ(takeCode(), -1);
    // Comparing pointers shows that the curve has its own arrays again, and the count of 4 that
    // they were not cut down to the local knots.
    EXPECT_EQ(curve->viewVertices(), v);
    EXPECT_EQ(curve->viewInCntrlPts(), in);
    EXPECT_EQ(curve->viewOutCntrlPts(), out);
    EXPECT_EQ(v->viewCount(), 4);
    EXPECT_EQ(curve->seg_walk_mode, -1);
    EXPECT_EQ(curve->viewLoopCount(), 1);
    EXPECT_EQ(curve->edit_window, nullptr) << "the local knots went with the failure";
    EXPECT_EQ(curve->saved_vertices, nullptr);
    EXPECT_TRUE(curve->isBezierCurve());
}

TEST_F(PolycurBezierEditTest, DragDamageIsWidenedByThreeOverTheKnotScale) {
    struct CASE {
        float scale;
        std::int32_t margin;
    };
    // The margin is 3 divided by the scale: 3 / 1 = 3 and 3 / 0.5 = 6. At scale 4 the quotient is
    // 0.75 and the margin comes out as 1.
    for (const CASE c : {CASE{1.0f, 3}, CASE{0.5f, 6}, CASE{4.0f, 1}}) {
        SCOPED_TRACE(c.scale);
        auto curve = makeCaseCurve(closedSpec(SQUARE));
        curve->changeToBezierCurve();
        curve->setRbandRendLayer(layer());
        // The scale reaches the curve through this pair of calls, which is why they come before
        // the drag whose damage depends on it.
        curve->initForLoadKnots(c.scale);
        curve->endLoadKnots();
        ASSERT_EQ(curve->viewKnotScale(), c.scale);
        pick(*curve, FLOAT_POINT(60, 0));
        GEOM_COMP* line = nullptr;
        Boolean is_bezier = FALSE;
        curve->getBesierCntrlPts(&line, &is_bezier);
        ASSERT_NE(line, nullptr);
        BBOX start;
        // Taken before the first move, since the damage has to cover where the curve stood when
        // the drag began.
        curve->viewBBox(start);
        // The outgoing handle pulled far right and down: the box grows.
        BBOX unused;
        // Two moves, so that one position lies in between. The handle at x = 150 does not show in
        // the expected box, which ends at 141 plus the margin: the damage joins the start and the
        // present state, not each step.
        curve->cntrl_line->setPoint(FLOAT_POINT(150, 90), 2);
        curve->moveBezierCntrlPts(FLOAT_POINT(150, 90), unused, 1);
        curve->cntrl_line->setPoint(FLOAT_POINT(140, 95), 2);
        curve->moveBezierCntrlPts(FLOAT_POINT(140, 95), unused, 1);
        ASSERT_NO_FAILURE();
        BBOX damage;
        curve->compBezierKnotMoveDamage(FLOAT_POINT(0, 0), damage);
        ASSERT_NO_FAILURE();
        // The start box (the square with its handles: -10 to 70), the box
        // now (out to the handle at (140, 95)) and the line's box widened by
        // 1 (from the incoming handle (50, -10) to (141, 96)).
        EXPECT_EQ(start, BBOX(-10, -10, 70, 70));
        // The arguments run min y, min x, max x, max y. At scale 0.5 the margin is 6 and the box
        // becomes (-17, -16, 147, 102).
        EXPECT_EQ(damage, BBOX(-11 - c.margin, -10 - c.margin, 141 + c.margin, 96 + c.margin));
        // Computing the damage ends the drag, so the next one must take a new start box rather
        // than use this one.
        EXPECT_TRUE(curve->take_start_box);
    }
}

// ---------------------------------------------------------------------------
// Deletion and insertion

TEST_F(PolycurBezierEditTest, DeletingAKnotKeepsTheOtherLoopAndItsHandles) {
    std::vector<FLOAT_POINT> knots = {FLOAT_POINT(0, 0),   FLOAT_POINT(80, 0),  FLOAT_POINT(90, 40),
                                      FLOAT_POINT(80, 80), FLOAT_POINT(0, 80),  FLOAT_POINT(30, 30),
                                      FLOAT_POINT(50, 30), FLOAT_POINT(50, 50), FLOAT_POINT(30, 50)};
    auto curve = makeCaseCurve({knots, {5, 4}, TRUE, {}, {}, {}});
    curve->changeToBezierCurve();
    curve->setRbandRendLayer(layer());
    std::vector<std::string> in_before, out_before;
    for (std::int32_t i = 0; i < 9; ++i) {
        in_before.push_back(text(at(curve->viewInCntrlPts(), i)));
        out_before.push_back(text(at(curve->viewOutCntrlPts(), i)));
    }
    BBOX box_before;
    curve->viewBBox(box_before);
    pick(*curve, FLOAT_POINT(90, 40));
    BBOX damage;
    curve->deleteBezierCurveKnot(FLOAT_POINT(90, 40), damage, FALSE);
    // Knot 2 is gone from the first loop, so that loop's count drops from 5 to 4 and the second
    // loop keeps its 4, starting one index earlier.
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewVertices()->viewCount(), 8);
    EXPECT_EQ(curve->viewLoopCount(), 2);
    EXPECT_EQ(curve->viewNumPtsOfLoop(0), 4);
    EXPECT_EQ(curve->viewNumPtsOfLoop(1), 4);
    EXPECT_EQ(curve->viewKnotLoop(), 0);
    for (std::int32_t i = 0; i < 8; ++i) {
        // Indexes from 2 on have moved down by one: new knot 2 is compared with old knot 3. The
        // neighbours' handles are not worked out again for the gap.
        const std::int32_t old = i < 2 ? i : i + 1;
        EXPECT_EQ(text(at(curve->viewInCntrlPts(), i)), in_before[static_cast<std::size_t>(old)]) << i;
        EXPECT_EQ(text(at(curve->viewOutCntrlPts(), i)), out_before[static_cast<std::size_t>(old)]) << i;
    }
    // The damage is the curve's box before the deletion (the handles of
    // knot 2 reached past x = 90), which holds the box after.
    EXPECT_GT(box_before.right, 90);
    // The outgoing handle of knot 1 lies at (80, 0) + ((90, 40) - (0, 0)) / 6, about (95, 6.7). It
    // outlives the deletion, so the box stays that wide afterwards and the old box covers both
    // states.
    EXPECT_EQ(damage, box_before);
    // Erased with nine knots, drawn again with eight.
    ASSERT_EQ(host_.redraws.size(), 2u);
    // The order matters: the shape is erased while it still has its nine knots and drawn once they
    // are eight. Erasing after the change would miss the old outline.
    EXPECT_EQ(host_.redraws[0].knots, "(0,0)(80,0)(90,40)(80,80)(0,80)(30,30)(50,30)(50,50)(30,50)");
    EXPECT_EQ(host_.redraws[1].knots, "(0,0)(80,0)(80,80)(0,80)(30,30)(50,30)(50,50)(30,50)");

    // A loop down to one knot and then none is dropped from the counts.
    auto small = makeCaseCurve({{FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(40, 40), FLOAT_POINT(90, 90)},
                            {3, 1},
                            TRUE,
                            {},
                            {},
                            {}});
    small->changeToBezierCurve();
    pick(*small, FLOAT_POINT(90, 90));
    small->deleteBezierCurveKnot(FLOAT_POINT(90, 90), damage, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(small->viewVertices()->viewCount(), 3);
    EXPECT_EQ(small->viewLoopCount(), 1);
    // Still names the loop of the deleted knot, although only loop 0 is left. After such a
    // deletion it is not a valid loop index.
    EXPECT_EQ(small->viewKnotLoop(), 1);
}

TEST_F(PolycurBezierEditTest, InsertingOnAStraightSegmentPutsTheKnotOnTheLine) {
    auto curve = makeCaseCurve({SQUARE, {}, TRUE, {0, 1, 2, 3}, {}, {}});
    curve->changeToBezierCurve();
    curve->setRbandRendLayer(layer());
    const std::string in_before = pointsText(curve->viewInCntrlPts());
    const std::string out_before = pointsText(curve->viewOutCntrlPts());
    EXPECT_EQ(in_before, "(0,0)(60,0)(60,60)(0,60)") << "straight segments: handles on their knots";
    pick(*curve, FLOAT_POINT(0, 0));
    BBOX unused;
    // The hit point lies 1.25 off the segment and is dropped onto it, giving (21.5, 0). With
    // handles on the knots too, both halves stay straight.
    curve->addBezierKnotBetween(FLOAT_POINT(0, 0), FLOAT_POINT(60, 0), FLOAT_POINT(21.5f, 1.25f), unused);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewKnotIndex(), 1);
    EXPECT_EQ(pointsText(curve->viewVertices()), "(0,0)(21.5,0)(60,0)(60,60)(0,60)");
    EXPECT_EQ(pointsText(curve->viewInCntrlPts()), "(0,0)(21.5,0)(60,0)(60,60)(0,60)");
    EXPECT_EQ(pointsText(curve->viewOutCntrlPts()), "(0,0)(21.5,0)(60,0)(60,60)(0,60)");

    // The closing segment of a closed curve (last knot to the first).
    curve->addBezierKnotBetween(FLOAT_POINT(0, 60), FLOAT_POINT(0, 0), FLOAT_POINT(-2, 30), unused);
    ASSERT_NO_FAILURE();
    // The curve has five knots by now, and one on the closing segment goes after the last, at
    // index 5. Index 0 and the curve's start stay as they were.
    EXPECT_EQ(curve->viewKnotIndex(), 5);
    EXPECT_EQ(text(at(curve->viewVertices(), 5)), "(0,30)");
}

TEST_F(PolycurBezierEditTest, InsertingOnACurvedSegmentLeavesTheFillAsItWas) {
    const std::vector<FLOAT_POINT> knots = {FLOAT_POINT(3, 2), FLOAT_POINT(71, 9), FLOAT_POINT(64, 67),
                                            FLOAT_POINT(8, 58)};
    // Two loops so that the insert also grows a loop count.
    std::vector<FLOAT_POINT> all = knots;
    for (const FLOAT_POINT& p : {FLOAT_POINT(25, 25), FLOAT_POINT(45, 27), FLOAT_POINT(40, 44)}) all.push_back(p);
    auto curve = makeCaseCurve({all, {4, 3}, TRUE, {}, {}, {}});
    curve->changeToBezierCurve();
    curve->setRbandRendLayer(layer());
    // The outline is copied out as rings before the inserts, because the curve's arrays change
    // with them.
    const Set before = bezierSet(*curve);

    // The last knot of the second loop pairs with that loop's first. The
    // hit point lies a little off the curve (as the outline hit test gives a
    // point of its flattening); the knot still goes on the curve.
    for (const auto& [start, end] : {std::pair{FLOAT_POINT(71, 9), FLOAT_POINT(64, 67)},
                                     std::pair{FLOAT_POINT(40, 44), FLOAT_POINT(25, 25)}}) {
        // Fetched anew for each pair: the insert before it changed the knots and may have replaced
        // the array.
        FLOAT_POINT_ARRAY* v = curve->viewVertices();
        const std::int32_t n = v->viewCount();
        std::int32_t s = 0, e = 0;
        // The knots are looked up by position, since the first insert shifts the later indexes:
        // (40, 44) starts out as knot 6 and is knot 7 in the second pass.
        for (std::int32_t i = 0; i < n; ++i) {
            if (text(at(v, i)) == text(start)) s = i;
            if (text(at(v, i)) == text(end)) e = i;
        }
        auto p = [](const FLOAT_POINT& f) { return P{f.x, f.y}; };
        const P on = cubic(p(start), p(at(curve->viewOutCntrlPts(), s)), p(at(curve->viewInCntrlPts(), e)), p(end), 0.37);
        // The offset of (0.04, -0.03) is 0.05 long. A knot put on the curve nearby stays within
        // the 0.06 allowed below.
        const FLOAT_POINT near(static_cast<float>(on.x + 0.04), static_cast<float>(on.y - 0.03));
        BBOX unused;
        curve->addBezierKnotBetween(start, end, near, unused);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(curve->viewVertices()->viewCount(), n + 1);
        const std::int32_t k = curve->viewKnotIndex();
        // The new knot always follows the start of its segment. For the closing segment of the
        // second loop that means the end of the loop: start 7, new knot 8.
        EXPECT_EQ(k, s + 1);
        const FLOAT_POINT knot = at(curve->viewVertices(), k);
        EXPECT_LT(std::hypot(knot.x - on.x, knot.y - on.y), 0.06) << text(knot);
    }
    EXPECT_EQ(curve->viewNumPtsOfLoop(0), 5);
    EXPECT_EQ(curve->viewNumPtsOfLoop(1), 4);
    const Set after = bezierSet(*curve);
    // No margin here, so every sample counts. Splitting a cubic leaves its shape alone only if the
    // handles of the two old knots are shortened as well, and a mistake there would show up as
    // differing pixels.
    const MASK_DIFF d = compareMasks(before, after, 0.0);
    EXPECT_GT(d.inside, 1000);
    EXPECT_EQ(d.differing, 0) << "first at " << d.first;
}

TEST_F(PolycurBezierEditTest, KnotsThatAreNotNeighboursChangeNothing) {
    auto curve = makeCaseCurve(closedSpec(SQUARE));
    curve->changeToBezierCurve();
    FLOAT_POINT_ARRAY* v = curve->viewVertices();
    const std::string in = pointsText(curve->viewInCntrlPts()), out = pointsText(curve->viewOutCntrlPts());
    pick(*curve, FLOAT_POINT(0, 0));
    // The two knots are opposite corners of the square. The four points at the end are easy to
    // recognise, so any of them written into the handle arrays would change the texts compared
    // below.
    curve->_addBezierKnotBetween(FLOAT_POINT(0, 0), FLOAT_POINT(60, 60), FLOAT_POINT(30, 30), FLOAT_POINT(1, 1),
                                 FLOAT_POINT(2, 2), FLOAT_POINT(3, 3), FLOAT_POINT(4, 4));
    ASSERT_NO_FAILURE();
    // The refused insert also drops the picked knot, so the index is the way for a caller to tell
    // that nothing was inserted.
    EXPECT_EQ(curve->viewKnotIndex(), -1);
    EXPECT_EQ(curve->viewVertices(), v);
    EXPECT_EQ(pointsText(v), "(0,0)(60,0)(60,60)(0,60)");
    EXPECT_EQ(pointsText(curve->viewInCntrlPts()), in);
    EXPECT_EQ(pointsText(curve->viewOutCntrlPts()), out);

    // The public insert leaves the neighbours' handles alone as well.
    BBOX unused;
    // Picked again because the refusal above left no knot picked.
    pick(*curve, FLOAT_POINT(0, 0));
    curve->addBezierKnotBetween(FLOAT_POINT(0, 0), FLOAT_POINT(60, 60), FLOAT_POINT(30, 30), unused);
    EXPECT_EQ(curve->viewKnotIndex(), -1);
    EXPECT_EQ(pointsText(curve->viewInCntrlPts()), in);
    EXPECT_EQ(pointsText(curve->viewOutCntrlPts()), out);

    // An open curve has no segment from its last knot to its first.
    auto open = makeCaseCurve({SQUARE, {}, FALSE, {}, {}, {}});
    open->changeToBezierCurve();
    open->_addBezierKnotBetween(FLOAT_POINT(0, 60), FLOAT_POINT(0, 0), FLOAT_POINT(0, 30), FLOAT_POINT(0, 60),
                                FLOAT_POINT(0, 30), FLOAT_POINT(0, 30), FLOAT_POINT(0, 0));
    // The same pair of end knots is accepted on a closed curve, where a segment joins them. Here
    // the refusal rests on the curve being open.
    EXPECT_EQ(open->viewKnotIndex(), -1);
    EXPECT_EQ(open->viewVertices()->viewCount(), 4);
}

TEST_F(PolycurBezierEditTest, SplineInsertKeepsEachSegmentsBitsWithIt) {
    // Segment 1 straight, segment 2 invisible, segment 3 Bezier-line.
    auto curve = makeCaseCurve({{FLOAT_POINT(0, 0), FLOAT_POINT(40, 0), FLOAT_POINT(60, 30), FLOAT_POINT(40, 60),
                             FLOAT_POINT(0, 60)},
                            {},
                            TRUE,
                            {1},
                            {3},
                            {2}});
    curve->setRbandRendLayer(layer());
    // A mode set by hand, so that putting back a fixed default instead of the former mode would be
    // noticed.
    curve->seg_walk_mode = 2;
    BBOX damage;
    // A failed redraw before the insert: nothing changes, the walk mode
    // comes back.
    host_.fail_next_redraw = true;
    curve->addKnotBetween(FLOAT_POINT(40, 0), FLOAT_POINT(60, 30), FLOAT_POINT(50, 15), damage);
    EXPECT_EQ(takeCode(), -1);
    EXPECT_EQ(curve->viewVertices()->viewCount(), 5);
    EXPECT_EQ(curve->seg_walk_mode, 2);
    // Segment 1 alone is still straight. Had the bits been shifted before the redraw failed, they
    // would no longer match the knots.
    EXPECT_TRUE(curve->_viewStrlineFlag(1));
    EXPECT_FALSE(curve->_viewStrlineFlag(2));
    // Split the straight segment 1.
    curve->addKnotBetween(FLOAT_POINT(40, 0), FLOAT_POINT(60, 30), FLOAT_POINT(50, 15), damage);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewKnotIndex(), 2);
    EXPECT_EQ(curve->seg_walk_mode, 2) << "the walk mode comes back";
    EXPECT_TRUE(curve->isClosed());
    // The new knot is number 2. Both halves of segment 1 stay straight, so bits 1 and 2 are set,
    // while the invisible segment moves from 2 to 3 and the Bezier-line one from 3 to 4.
    const std::vector<bool> straight = {false, true, true, false, false, false};
    const std::vector<bool> invisible = {false, false, false, true, false, false};
    const std::vector<bool> bezline = {false, false, false, false, true, false};
    for (std::int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(curve->_viewStrlineFlag(i) == TRUE, straight[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(curve->_viewInvisibleFlag(i) == TRUE, invisible[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(curve->_viewBezlineFlag(i) == TRUE, bezline[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_FALSE(damage.isEmpty());
    FLOAT_BBOX box;
    curve->viewBBox(box);
    // The damage is in whole units, so the right edge of the float box is truncated before
    // comparing.
    EXPECT_EQ(damage.right, static_cast<std::int32_t>(box.right));

    // A curve whose bits reach a word's end: the sets grow with the knots.
    std::vector<FLOAT_POINT> ring;
    // 32 knots around a circle of radius 40 centred on (50, 50); the angle step is a 32nd of a
    // full turn.
    for (int i = 0; i < 32; ++i)
        ring.push_back(FLOAT_POINT(static_cast<float>(50 + 40 * std::cos(i * 0.19634954)),
                                   static_cast<float>(50 + 40 * std::sin(i * 0.19634954))));
    auto big = makeCaseCurve({ring, {}, TRUE, {31}, {}, {}});
    // The new knot becomes number 31 and pushes the old knot 31 to 32. Its straight bit has to
    // move from the last place of the first word into a second word, which must exist by then.
    big->addKnotBetween(ring[30], ring[31], FLOAT_POINT(0, 0), damage);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(big->viewKnotIndex(), 31);
    EXPECT_EQ(big->viewStrlineWordCount(), 2);
    // Segment 31 is now the second half of the old segment 30, which was curved, so the bit must
    // not stay behind in its old place.
    EXPECT_FALSE(big->_viewStrlineFlag(31));
    EXPECT_TRUE(big->_viewStrlineFlag(32)) << "the closing segment stays straight";
}

}  // namespace
