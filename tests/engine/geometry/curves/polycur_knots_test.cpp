// Poly-curve knot editing: the edit window about a knot, a drag with its
// damage, deleting and inserting knots with their segment bits, the state a
// failed redraw leaves, and the ray intersection with circles, ellipses and
// plain curves.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "support/test_shape.h"
#include "support/curve_parts.h"

namespace {


std::unique_ptr<POLYCUR> makeKnotCurve(const std::vector<FLOAT_POINT>& pts, Boolean closed) {
    auto curve = std::make_unique<POLYCUR>(curveConstr());
    if (!pts.empty()) curve->setVertices(pts.data(), static_cast<std::int32_t>(pts.size()), closed);
    return curve;
}

// v[i] = (10 i, 0).
std::vector<FLOAT_POINT> row(int n) {
    std::vector<FLOAT_POINT> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(10.0f * static_cast<float>(i), 0.0f);
    return pts;
}

// v[i] = (100 cos, 100 sin) of i times 360 / n degrees, scaled by (sx, sy).
std::vector<FLOAT_POINT> ring(int n, float sx = 100.0f, float sy = 100.0f) {
    std::vector<FLOAT_POINT> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / n;
        pts.emplace_back(static_cast<float>(sx * std::cos(a)), static_cast<float>(sy * std::sin(a)));
    }
    return pts;
}

std::vector<float> xsOf(const FLOAT_POINT_ARRAY* a) {
    std::vector<float> out;
    for (std::int32_t i = 0; a && i < a->viewCount(); ++i) {
        FLOAT_POINT p;
        a->viewPointAt(i, p);
        out.push_back(p.x);
    }
    return out;
}

std::vector<float> xsOf(POLYCUR& c) { return xsOf(c.viewVertices()); }

std::vector<int> strlineBits(POLYCUR& c, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(c._viewStrlineFlag(i) ? 1 : 0);
    return out;
}

// Makes the knot at point (the nearest within the pick window) the current
// knot.
void pick(POLYCUR& c, FLOAT_POINT point) {
    c.setKnotsAllowed(TRUE);
    c.isNearPoint(point, nullptr);
}

void expectBox(const BBOX& b, std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
    EXPECT_EQ(b.top, top);
    EXPECT_EQ(b.left, left);
    EXPECT_EQ(b.right, right);
    EXPECT_EQ(b.bottom, bottom);
}

// A poly-curve whose box can be emptied (the state of a curve whose bounds
// were never computed).
class BOXLESS_CURVE : public POLYCUR {
public:
    using POLYCUR::POLYCUR;
    void emptyBox() { setBBox(FLOAT_BBOX()); }
};

class PolycurKnotsTest : public ShapeTest {
protected:
    RBAND_REND_LAYER* layer() { return reinterpret_cast<RBAND_REND_LAYER*>(&layer_token_); }
    int layer_token_ = 0;
};

// ---------------------------------------------------------------------------
// The edit window

TEST_F(PolycurKnotsTest, EditWindowsByShapeAndKnot) {
    struct CASE {
        int n;
        Boolean closed;
        std::int32_t knot;
        std::vector<int> window;  // vertex indices
        std::int16_t mode;
        Boolean closed_while_drawn;
    };
    const CASE cases[] = {
        {4, TRUE, 2, {0, 1, 2, 3}, -1, TRUE},           // small closed: the whole curve
        {5, TRUE, 0, {2, 3, 4, 0, 1, 2, 3}, 1, FALSE},  // k - 3 taken round
        {8, TRUE, 6, {3, 4, 5, 6, 7, 0, 1}, 1, FALSE},
        {3, FALSE, 1, {0, 1, 2}, -1, FALSE},            // small open: the whole curve
        {10, FALSE, 0, {0, 0, 0, 1, 2, 3}, 1, FALSE},   // the first knot
        {10, FALSE, 1, {0, 0, 0, 1, 2, 3, 4}, 1, FALSE},
        {10, FALSE, 4, {1, 2, 3, 4, 5, 6, 7}, 1, FALSE},
        {10, FALSE, 8, {5, 6, 7, 8, 9, 9}, 1, FALSE},   // next to last
        {10, FALSE, 9, {6, 7, 8, 9, 9}, 1, FALSE},      // the last knot
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << (c.closed ? " closed" : " open") << " knot " << c.knot);
        auto curve = makeKnotCurve(row(c.n), c.closed);
        for (int i = 0; i < c.n; i += 2) curve->_setStrlineFlag(i);  // even vertices straight
        pick(*curve, FLOAT_POINT(10.0f * static_cast<float>(c.knot), 0.0f));
        ASSERT_EQ(curve->viewKnotIndex(), c.knot);
        curve->_initForEditing();
        ASSERT_NO_FAILURE();
        std::vector<float> want;
        std::uint32_t want_bits = 0;
        for (std::size_t j = 0; j < c.window.size(); ++j) {
            want.push_back(10.0f * static_cast<float>(c.window[j]));
            if (c.window[j] % 2 == 0) want_bits |= 1u << j;
        }
        EXPECT_EQ(xsOf(curve->edit_window), want);
        EXPECT_EQ(curve->edit_strline_bits, want_bits);
        EXPECT_EQ(curve->seg_walk_mode, c.mode);
        EXPECT_EQ(curve->isClosed(), c.closed_while_drawn);
        EXPECT_EQ(curve->edit_vertex_count, c.n);
    }
    // No vertices: no window.
    auto empty = makeKnotCurve({}, TRUE);
    empty->_initForEditing();
    EXPECT_NO_FAILURE();
    EXPECT_EQ(empty->edit_window, nullptr);
}

// ---------------------------------------------------------------------------
// Drag and its damage

TEST_F(PolycurKnotsTest, DamageOfAMoveGrowsByTheRubberBandMargin) {
    for (float scale : {1.0f, 2.0f, 4.0f}) {
        SCOPED_TRACE(scale);
        auto curve = makeKnotCurve(row(10), FALSE);
        for (int i = 0; i < 10; ++i) curve->_setStrlineFlag(i);  // exact boxes
        curve->initForLoadRubberBand(scale);
        pick(*curve, FLOAT_POINT(50.0f, 0.0f));
        const std::vector<float> before = xsOf(*curve);
        BBOX damage;
        curve->compKnotMoveDamage(FLOAT_POINT(50.0f, 40.0f), damage);
        ASSERT_NO_FAILURE();
        // Window v[2]..v[8]: x 20..80, one unit high; after the move up to
        // y 40. Grown by ceil(3 / scale): 3, 2, 1.
        const std::int32_t g = scale == 1.0f ? 3 : (scale == 2.0f ? 2 : 1);
        expectBox(damage, 0 - g, 20 - g, 80 + g, 40 + g);
        // Nothing of the curve changed.
        EXPECT_EQ(xsOf(*curve), before);
        EXPECT_EQ(curve->seg_walk_mode, -1);
        EXPECT_FALSE(curve->isClosed());
        EXPECT_EQ(curve->viewStrlineWord(0), 0x3FFu);
        BBOX box;
        curve->viewBBox(box);
        expectBox(box, 0, 0, 90, 1);
    }
}

TEST_F(PolycurKnotsTest, DragMovesTheKnotAndReusesItsWindow) {
    auto curve = makeKnotCurve(ring(8), TRUE);
    curve->_setStrlineFlag(3);
    curve->setRbandRendLayer(layer());
    FLOAT_POINT_ARRAY* real = curve->viewVertices();
    FLOAT_POINT k4;
    curve->viewVertexAt(4, k4);
    pick(*curve, k4);
    ASSERT_EQ(curve->viewKnotIndex(), 4);
    BBOX first_damage;
    curve->moveKnotTo(FLOAT_POINT(-120.0f, 10.0f), first_damage);
    ASSERT_NO_FAILURE();
    FLOAT_POINT_ARRAY* window = curve->edit_window;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->viewCount(), 7);
    BBOX second_damage;
    curve->moveKnotTo(FLOAT_POINT(-130.0f, 20.0f), second_damage);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->edit_window, window);  // the drag keeps its window
    // Two redraws a step, each of the window in place of the curve.
    EXPECT_EQ(host_.calls.size(), 4u);
    // The curve has its own vertices, closed byte, mode and bits back; only
    // knot 4 moved.
    EXPECT_EQ(curve->viewVertices(), real);
    EXPECT_TRUE(curve->isClosed());
    EXPECT_EQ(curve->seg_walk_mode, -1);
    EXPECT_EQ(curve->viewStrlineWord(0), 1u << 3);
    const std::vector<FLOAT_POINT> ringed = ring(8);
    for (int i = 0; i < 8; ++i) {
        FLOAT_POINT p;
        curve->viewVertexAt(i, p);
        if (i == 4) {
            EXPECT_EQ(p.x, -130.0f);
            EXPECT_EQ(p.y, 20.0f);
        } else {
            EXPECT_EQ(p.x, ringed[static_cast<std::size_t>(i)].x) << i;
        }
    }
    // The window holds the knot where the last step put it (index 3).
    FLOAT_POINT w3;
    window->viewPointAt(3, w3);
    EXPECT_EQ(w3.x, -130.0f);
    // The second step's damage is the window's box before it: the knot at
    // (-120, 10) lies inside, the curve's far side does not.
    EXPECT_LE(second_damage.left, -120);
    EXPECT_GT(second_damage.right, -100);
    EXPECT_LT(second_damage.right, 100);
    // The box follows the moved knot.
    BBOX box;
    curve->viewBBox(box);
    EXPECT_LE(box.left, -130);
}

// What the layer finds when it draws: the vertex count and, per vertex, the
// invisible and Bezier-line bits.
class WINDOW_WATCHING_HOST : public TEST_GEOMETRY_HOST {
public:
    std::vector<std::string> seen;
    void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) override {
        auto* c = dynamic_cast<POLYCUR*>(shape);
        std::string s = std::to_string(c->viewNumVertices()) + ":";
        for (std::int32_t i = 0; i < c->viewNumVertices(); ++i)
            s += c->_viewInvisibleFlag(i) ? "i" : (c->_viewBezlineFlag(i) ? "b" : "-");
        seen.push_back(s);
        TEST_GEOMETRY_HOST::redrawShape(layer, shape, recompute);
    }
};

TEST_F(PolycurKnotsTest, WindowIsDrawnWithItsOwnSegmentBits) {
    WINDOW_WATCHING_HOST host;
    geometryState().host = &host;
    auto curve = makeKnotCurve(ring(8), TRUE);
    curve->_setInvisibleFlag(5);
    curve->_setBezlineFlag(0);
    curve->setRbandRendLayer(layer());
    FLOAT_POINT k4;
    curve->viewVertexAt(4, k4);
    pick(*curve, k4);
    BBOX damage;
    curve->moveKnotTo(FLOAT_POINT(-120.0f, 10.0f), damage);
    ASSERT_NO_FAILURE();
    // The window v[1..7]: vertex 5 at index 4 and vertex 0 outside it.
    EXPECT_EQ(host.seen, (std::vector<std::string>{"7:----i--", "7:----i--"}));
    EXPECT_TRUE(curve->_viewInvisibleFlag(5));
    EXPECT_FALSE(curve->_viewInvisibleFlag(4));
    EXPECT_TRUE(curve->_viewBezlineFlag(0));
    // An insert draws the window before and after, the bits moved with the
    // new point.
    host.seen.clear();
    FLOAT_POINT k3;
    curve->viewVertexAt(3, k3);
    curve->viewVertexAt(4, k4);
    pick(*curve, k3);
    curve->addKnotBetween(toLongPoint(k3), toLongPoint(k4), LONG_POINT(-90, 40), damage);
    ASSERT_NO_FAILURE();
    // The window v[0..6] about knot 3.
    EXPECT_EQ(host.seen, (std::vector<std::string>{"7:b----i-", "8:b-----i-"}));
    EXPECT_TRUE(curve->_viewInvisibleFlag(6));
    EXPECT_TRUE(curve->_viewBezlineFlag(0));
    geometryState().host = &host_;
}

// What the layer finds when it draws: the shape, its closed byte and its
// segment-walk mode.
class DRAW_STATE_HOST : public TEST_GEOMETRY_HOST {
public:
    std::vector<std::string> seen;
    void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) override {
        auto* c = dynamic_cast<POLYCUR*>(shape);
        seen.push_back(std::string(c->viewNumVertices() == 7 ? "A" : "B") + (c->isClosed() ? " closed " : " open ") +
                       std::to_string(c->seg_walk_mode));
        TEST_GEOMETRY_HOST::redrawShape(layer, shape, recompute);
    }
};

TEST_F(PolycurKnotsTest, TwoDragsAtOnceKeepTheirOwnDrawingState) {
    DRAW_STATE_HOST host;
    geometryState().host = &host;
    // A: closed, 8 vertices, a 7-point window drawn open in mode 1. B: closed,
    // 4 vertices, the whole curve drawn closed in mode -1.
    auto a = makeKnotCurve(ring(8), TRUE);
    auto b = makeKnotCurve(ring(4, 50.0f, 50.0f), TRUE);
    a->setRbandRendLayer(layer());
    b->setRbandRendLayer(layer());
    FLOAT_POINT ka, kb;
    a->viewVertexAt(2, ka);
    b->viewVertexAt(1, kb);
    pick(*a, ka);
    pick(*b, kb);
    BBOX damage;
    a->moveKnotTo(FLOAT_POINT(1.0f, 1.0f), damage);
    b->moveKnotTo(FLOAT_POINT(2.0f, 2.0f), damage);
    a->moveKnotTo(FLOAT_POINT(3.0f, 3.0f), damage);  // reuses A's window
    b->moveKnotTo(FLOAT_POINT(4.0f, 4.0f), damage);
    ASSERT_NO_FAILURE();
    const std::string a_draw = "A open 1", b_draw = "B closed -1";
    EXPECT_EQ(host.seen, (std::vector<std::string>{a_draw, a_draw, b_draw, b_draw, a_draw, a_draw, b_draw, b_draw}));
    for (POLYCUR* c : {a.get(), b.get()}) {
        EXPECT_TRUE(c->isClosed());
        EXPECT_EQ(c->seg_walk_mode, -1);
    }
    FLOAT_POINT pa, pb;
    a->viewVertexAt(2, pa);
    b->viewVertexAt(1, pb);
    EXPECT_EQ(pa.x, 3.0f);
    EXPECT_EQ(pb.x, 4.0f);
    geometryState().host = &host_;
}

TEST_F(PolycurKnotsTest, MoveChangesAtMostThreeEqualWindowPoints) {
    // Knot 0 of an open curve stands three times in its window; vertex 1 at
    // the same place is a fourth equal point.
    std::vector<FLOAT_POINT> pts = row(10);
    pts[1] = pts[0];
    auto curve = makeKnotCurve(pts, FALSE);
    curve->setRbandRendLayer(layer());
    pick(*curve, FLOAT_POINT(0.0f, 0.0f));
    ASSERT_EQ(curve->viewKnotIndex(), 0);
    BBOX damage;
    curve->moveKnotTo(FLOAT_POINT(-5.0f, 7.0f), damage);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(xsOf(curve->edit_window), (std::vector<float>{-5, -5, -5, 0, 20, 30}));
    FLOAT_POINT v0, v1;
    curve->viewVertexAt(0, v0);
    curve->viewVertexAt(1, v1);
    EXPECT_EQ(v0.y, 7.0f);
    EXPECT_EQ(v1.y, 0.0f);
}

TEST_F(PolycurKnotsTest, FailedRedrawPutsVerticesLoopsClosedModeAndBitsBack) {
    // Two closed loops of six vertices; the window stands in for them. The
    // drag and the insert fail at their first or second redraw, the delete
    // at the first (the erase).
    std::vector<FLOAT_POINT> pts = ring(6);
    for (const FLOAT_POINT& p : ring(6, 20.0f, 20.0f)) pts.push_back(p);
    for (int failing : {0, 1}) {
        for (int op = 0; op < 3; ++op) {
            // A delete's second redraw comes after the vertex has gone.
            if (op == 1 && failing == 1) continue;
            SCOPED_TRACE(::testing::Message() << "op " << op << " redraw " << failing);
            auto curve = makeKnotCurve(pts, TRUE);
            const std::int32_t counts[2] = {6, 6};
            curve->setNumPtsOfLoops(counts, 2);
            curve->_setStrlineFlag(1);
            curve->_setStrlineFlag(7);
            curve->setRbandRendLayer(layer());
            FLOAT_POINT k2;
            curve->viewVertexAt(2, k2);
            pick(*curve, k2);
            ASSERT_EQ(curve->viewKnotIndex(), 2);
            FLOAT_POINT_ARRAY* real = curve->viewVertices();
            curve->calBBox();
            BBOX before_box;
            curve->viewBBox(before_box);
            host_.calls.clear();
            host_.fail_redraw_at = failing;
            BBOX damage;
            if (op == 0) curve->moveKnotTo(FLOAT_POINT(0.0f, 0.0f), damage);
            if (op == 1) curve->deleteKnot(k2, damage, FALSE);
            if (op == 2) {
                const std::int32_t one[1] = {12};
                curve->setNumPtsOfLoops(one, 1);  // one loop: the insert is allowed
                FLOAT_POINT k3;
                curve->viewVertexAt(3, k3);
                curve->addKnotBetween(toLongPoint(k2), toLongPoint(k3), LONG_POINT(1, 1), damage);
            }
            EXPECT_EQ(takeCode(), -1);
            EXPECT_EQ(curve->viewVertices(), real);
            EXPECT_EQ(curve->viewNumVertices(), 12);
            EXPECT_EQ(curve->viewLoopCount(), op == 2 ? 1 : 2);
            EXPECT_TRUE(curve->isClosed());
            EXPECT_EQ(curve->seg_walk_mode, -1);
            EXPECT_EQ(curve->viewStrlineWord(0), (1u << 1) | (1u << 7));
            FLOAT_POINT still;
            curve->viewVertexAt(2, still);
            EXPECT_EQ(still.x, k2.x);
            BBOX box;
            curve->viewBBox(box);
            expectBox(box, before_box.top, before_box.left, before_box.right, before_box.bottom);
        }
    }
}

// ---------------------------------------------------------------------------
// Delete

TEST_F(PolycurKnotsTest, DeletingTheFirstKnotOfAClosedCurveDecidesTheClosingSegment) {
    // Vertex 5 straight, knot 0 not: the segment that now closes the curve
    // takes the caller's choice with a layer, keeps vertex 5's bit without.
    struct CASE {
        bool layer;
        Boolean straight;
        int closing_bit;
    };
    for (const CASE& c : {CASE{true, TRUE, 1}, CASE{true, FALSE, 0}, CASE{false, FALSE, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.layer << " " << c.straight);
        host_.calls.clear();
        auto curve = makeKnotCurve(ring(6), TRUE);
        curve->_setStrlineFlag(5);
        curve->_setStrlineFlag(2);
        if (c.layer) curve->setRbandRendLayer(layer());
        FLOAT_POINT k0;
        curve->viewVertexAt(0, k0);
        pick(*curve, k0);
        BBOX damage(0, 0, -1, -1);
        curve->deleteKnot(k0, damage, c.straight);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(curve->viewNumVertices(), 5);
        EXPECT_EQ(strlineBits(*curve, 6), (std::vector<int>{0, 1, 0, 0, c.closing_bit, 0}));
        EXPECT_TRUE(curve->isClosed());
        EXPECT_EQ(curve->seg_walk_mode, -1);
        // The damage holds the new box.
        BBOX box;
        curve->viewBBox(box);
        EXPECT_LE(damage.left, box.left);
        EXPECT_GE(damage.right, box.right);
        EXPECT_LE(damage.top, box.top);
        EXPECT_GE(damage.bottom, box.bottom);
        // With a layer: the outline erased and the new one drawn.
        EXPECT_EQ(host_.calls.size(), c.layer ? 2u : 0u);
    }
}

TEST_F(PolycurKnotsTest, DeletingAnInnerKnotMovesEveryFlagWithItsSegment) {
    auto curve = makeKnotCurve(row(8), FALSE);
    curve->_setStrlineFlag(3);    // the knot's own
    curve->_setStrlineFlag(5);
    curve->_setInvisibleFlag(6);
    curve->_setBezlineFlag(4);
    curve->setRbandRendLayer(layer());
    pick(*curve, FLOAT_POINT(30.0f, 0.0f));
    BBOX damage;
    curve->deleteKnot(FLOAT_POINT(30.0f, 0.0f), damage, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(xsOf(*curve), (std::vector<float>{0, 10, 20, 40, 50, 60, 70}));
    // Vertex 2 and the knot differ: FALSE given, spline. The rest one down.
    EXPECT_EQ(strlineBits(*curve, 8), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(curve->_viewInvisibleFlag(5));
    EXPECT_FALSE(curve->_viewInvisibleFlag(6));
    EXPECT_TRUE(curve->_viewBezlineFlag(3));
    EXPECT_FALSE(curve->_viewBezlineFlag(4));
    // The window (knot 3 at index 3 of v[0..6]) lost the knot.
    EXPECT_EQ(xsOf(curve->edit_window), (std::vector<float>{0, 10, 20, 40, 50, 60}));
    // Common bits are kept whatever the argument says.
    auto same = makeKnotCurve(row(8), FALSE);
    same->_setStrlineFlag(2);
    same->_setStrlineFlag(3);
    same->setRbandRendLayer(layer());
    pick(*same, FLOAT_POINT(30.0f, 0.0f));
    same->deleteKnot(FLOAT_POINT(30.0f, 0.0f), damage, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(strlineBits(*same, 4), (std::vector<int>{0, 0, 1, 0}));
}

TEST_F(PolycurKnotsTest, DeletingAnEndKnotOfAnOpenCurveShortensItsWindow) {
    struct CASE {
        float at;
        std::vector<float> window;
        std::vector<float> left;
        std::vector<int> bits;  // no decision at an open end: the bits only follow their vertices
    };
    const CASE cases[] = {
        {0.0f, {10, 10, 10, 20, 30}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {90.0f, {60, 70, 80, 80}, {0, 10, 20, 30, 40, 50, 60, 70, 80}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.at);
        auto curve = makeKnotCurve(row(10), FALSE);
        curve->_setStrlineFlag(9);
        curve->_setStrlineFlag(1);
        curve->setRbandRendLayer(layer());
        pick(*curve, FLOAT_POINT(c.at, 0.0f));
        BBOX damage;
        curve->deleteKnot(LONG_POINT(static_cast<std::int32_t>(c.at), 0), damage, TRUE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(xsOf(curve->edit_window), c.window);
        EXPECT_EQ(xsOf(*curve), c.left);
        EXPECT_FALSE(curve->isClosed());
        EXPECT_EQ(strlineBits(*curve, 10), c.bits);
    }
}

// ---------------------------------------------------------------------------
// Insert

TEST_F(PolycurKnotsTest, InsertingAKnotMovesTheBitsUp) {
    for (bool with_layer : {false, true}) {
        SCOPED_TRACE(with_layer);
        auto curve = makeKnotCurve(row(6), FALSE);
        curve->_setStrlineFlag(2);
        curve->_setStrlineFlag(3);
        curve->_setInvisibleFlag(4);
        if (with_layer) curve->setRbandRendLayer(layer());
        pick(*curve, FLOAT_POINT(20.0f, 0.0f));
        BBOX damage;
        curve->addKnotBetween(LONG_POINT(20, 0), LONG_POINT(30, 0), LONG_POINT(25, 5), damage);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(curve->viewKnotIndex(), 3);
        EXPECT_EQ(xsOf(*curve), (std::vector<float>{0, 10, 20, 25, 30, 40, 50}));
        // The new knot keeps the bit its index had.
        EXPECT_EQ(strlineBits(*curve, 7), (std::vector<int>{0, 0, 1, 1, 1, 0, 0}));
        EXPECT_TRUE(curve->_viewInvisibleFlag(5));
        EXPECT_FALSE(curve->_viewInvisibleFlag(4));
        EXPECT_EQ(curve->seg_walk_mode, -1);
        if (with_layer) {
            // The seven-point window got the knot too, and two redraws of it.
            EXPECT_EQ(curve->edit_window->viewCount(), 8);
            EXPECT_EQ(host_.calls.size(), 2u);
        }
        BBOX box;
        curve->viewBBox(box);
        EXPECT_EQ(box.bottom >= 5, true);
    }
}

TEST_F(PolycurKnotsTest, InsertingBetweenKnotsThatAreNotNeighboursChangesNothing) {
    auto curve = makeKnotCurve(row(6), FALSE);
    curve->_setStrlineFlag(2);
    curve->setRbandRendLayer(layer());
    pick(*curve, FLOAT_POINT(20.0f, 0.0f));
    BBOX before_box;
    curve->viewBBox(before_box);
    BBOX damage;
    curve->addKnotBetween(LONG_POINT(10, 0), LONG_POINT(30, 0), LONG_POINT(25, 5), damage);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewKnotIndex(), -1);
    EXPECT_EQ(xsOf(*curve), (std::vector<float>{0, 10, 20, 30, 40, 50}));
    EXPECT_EQ(strlineBits(*curve, 7), (std::vector<int>{0, 0, 1, 0, 0, 0, 0}));
    BBOX box;
    curve->viewBBox(box);  // the curve's own box, not the window's
    expectBox(box, before_box.top, before_box.left, before_box.right, before_box.bottom);
}

TEST_F(PolycurKnotsTest, InsertingGrowsTheBitSetWhenABitMovesPastItsWord) {
    auto curve = makeKnotCurve(row(32), FALSE);
    curve->_setStrlineFlag(31);
    BBOX damage;
    pick(*curve, FLOAT_POINT(0.0f, 0.0f));
    curve->addKnotBetween(LONG_POINT(0, 0), LONG_POINT(10, 0), LONG_POINT(5, 5), damage);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(curve->viewStrlineWordCount(), 2);
    EXPECT_FALSE(curve->_viewStrlineFlag(31));
    EXPECT_TRUE(curve->_viewStrlineFlag(32));
}

TEST_F(PolycurKnotsTest, InsertingIntoAMultiLoopCurveIsRefusedUntouched) {
    std::vector<FLOAT_POINT> pts = row(6);
    auto curve = makeKnotCurve(pts, TRUE);
    const std::int32_t counts[2] = {3, 3};
    curve->setNumPtsOfLoops(counts, 2);
    curve->setRbandRendLayer(layer());
    BBOX damage;
    curve->addKnotBetween(LONG_POINT(0, 0), LONG_POINT(10, 0), LONG_POINT(5, 5), damage);
    EXPECT_EQ(takeCode(), ANALYTIC_BAD_LOOPS);
    EXPECT_EQ(curve->viewNumVertices(), 6);
    EXPECT_TRUE(host_.calls.empty());
}

// ---------------------------------------------------------------------------
// Form tests and the ray intersection

TEST_F(PolycurKnotsTest, TwelveVertexCircleIsRecognisedAndAnswersItsRadius) {
    auto circle = makeKnotCurve(ring(12), TRUE);
    EXPECT_TRUE(circle->isCircle());
    circle->initForIntersection(LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(circle->circle_flag);
    BBOX box;
    circle->viewBBox(box);
    EXPECT_EQ(circle->radius, (box.right - box.left + 1) / 2);
    EXPECT_NEAR(circle->radius, 100, 1);
    FLOAT_POINT at(7.0f, 7.0f);
    Boolean hit = TRUE;
    circle->viewIntersection(LONG_POINT(0, 0), LONG_POINT(3, 4), at, hit);
    EXPECT_EQ(at.x, static_cast<float>(circle->radius));
    EXPECT_FALSE(hit);
    // Collapsed below 1.0, or not twelve vertices: no circle.
    auto tiny = makeKnotCurve(ring(12, 0.4f, 0.4f), TRUE);
    EXPECT_FALSE(tiny->isCircle());
    auto eleven = makeKnotCurve(ring(11), TRUE);
    EXPECT_FALSE(eleven->isCircle());
    EXPECT_FALSE(eleven->isEllipse());
}

TEST_F(PolycurKnotsTest, EllipseAnswersItsAxesAlongThem) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide);
        auto ellipse = makeKnotCurve(wide ? ring(12, 100.0f, 50.0f) : ring(12, 40.0f, 90.0f), TRUE);
        EXPECT_FALSE(ellipse->isCircle());
        ASSERT_TRUE(ellipse->isEllipse());
        ellipse->initForIntersection(LONG_POINT(0, 0));
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(ellipse->ellipse_flag);
        EXPECT_FALSE(ellipse->circle_flag);
        EXPECT_EQ(ellipse->major_along_x, wide ? TRUE : FALSE);
        BBOX box;
        ellipse->viewBBox(box);
        const float w = static_cast<float>(box.right - box.left + 1), h = static_cast<float>(box.bottom - box.top + 1);
        const float major = std::max(w, h) * 0.5f, minor = std::min(w, h) * 0.5f;
        auto along = [&](std::int32_t dx, std::int32_t dy) {
            FLOAT_POINT at;
            Boolean hit = TRUE;
            ellipse->viewIntersection(LONG_POINT(0, 0), LONG_POINT(dx, dy), at, hit);
            EXPECT_FALSE(hit);
            return at.x;
        };
        const std::int32_t mx = wide ? 1 : 0, my = wide ? 0 : 1;
        EXPECT_NEAR(along(5 * mx, 5 * my), major, 1e-3);
        EXPECT_NEAR(along(-5 * mx, -5 * my), major, 1e-3);
        EXPECT_NEAR(along(5 * my, 5 * mx), minor, 1e-3);
        EXPECT_NEAR(along(0, 0), major, 1e-3);
        // In between: between the two axes, by the ellipse's own equation.
        const float diagonal = along(3, 3);
        EXPECT_GT(diagonal, minor);
        EXPECT_LT(diagonal, major);
        const float c2 = 0.5f;  // cos^2 of 45 degrees
        EXPECT_NEAR(diagonal, std::sqrt(minor * minor / (1.0f - c2 * (1.0f - minor * minor / (major * major)))), 1e-3);
    }
}

TEST_F(PolycurKnotsTest, EllipseWithoutABoxIsNotTakenForOne) {
    BOXLESS_CURVE curve(curveConstr());
    const std::vector<FLOAT_POINT> pts = ring(12, 100.0f, 50.0f);
    curve.setVertices(pts.data(), 12, TRUE);
    ASSERT_TRUE(curve.isEllipse());
    curve.emptyBox();
    curve.initForIntersection(LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(curve.ellipse_flag);
    EXPECT_EQ(curve.isect_table_size, 14);
    // The general road answers a real crossing, never a 0 / 0.
    FLOAT_POINT at;
    Boolean hit = FALSE;
    curve.viewIntersection(LONG_POINT(0, 0), LONG_POINT(10, 0), at, hit);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(hit);
    EXPECT_FALSE(std::isnan(at.x));
    EXPECT_NEAR(at.x, 100.0f, 0.5f);
}

TEST_F(PolycurKnotsTest, RayMeetsTheSegmentItsAngleFinds) {
    // A square of straight segments about the anchor.
    const std::vector<FLOAT_POINT> square = {FLOAT_POINT(-50, -50), FLOAT_POINT(50, -50), FLOAT_POINT(50, 50),
                                             FLOAT_POINT(-50, 50)};
    auto curve = makeKnotCurve(square, TRUE);
    for (int i = 0; i < 4; ++i) curve->_setStrlineFlag(i);
    curve->initForIntersection(LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    struct CASE {
        std::int32_t dx, dy;
        float x, y;
    };
    for (const CASE& c : {CASE{10, 0, 50, 0}, CASE{0, 10, 0, 50}, CASE{-10, 0, -50, 0}, CASE{0, -10, 0, -50},
                          CASE{10, 5, 50, 25}}) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        FLOAT_POINT at;
        Boolean hit = FALSE;
        curve->viewIntersection(LONG_POINT(0, 0), LONG_POINT(c.dx, c.dy), at, hit);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(hit);
        EXPECT_NEAR(at.x, c.x, 1e-3);
        EXPECT_NEAR(at.y, c.y, 1e-3);
    }
    // The same square as a spline bulges beyond its vertices between them.
    auto round = makeKnotCurve(square, TRUE);
    round->initForIntersection(LONG_POINT(0, 0));
    FLOAT_POINT at;
    Boolean hit = FALSE;
    round->viewIntersection(LONG_POINT(0, 0), LONG_POINT(10, 0), at, hit);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(hit);
    EXPECT_GT(at.x, 50.0f);
    EXPECT_NEAR(at.y, 0.0f, 1e-3);
}

TEST_F(PolycurKnotsTest, RayWithoutATableReportsNoLine) {
    auto curve = makeKnotCurve(row(5), FALSE);
    FLOAT_POINT at(3.0f, 4.0f);
    Boolean hit = FALSE;
    curve->viewIntersection(LONG_POINT(0, 0), LONG_POINT(10, 0), at, hit);
    EXPECT_EQ(takeCode(), POLYCUR_NO_INTERSECTING_LINE);
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.y, 4.0f);
}

}  // namespace
