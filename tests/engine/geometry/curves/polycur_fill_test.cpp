// The poly-curve's fill: the fill's flattening keeps a small fraction of a
// pixel from the curve; each loop view covers what a polyline through the
// curve's point path covers; the mask fill and the cached interior equal the
// curve sampled from its own segments at every pixel centre not right on it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/pixels/color/pix_types.h"
#include "support/loop_raster.h"
#include "support/mask_test.h"
#include "support/curve_parts.h"

namespace {

using loop_raster::P;
using loop_raster::Ring;
using loop_raster::Set;

class PolycurFillTest : public MaskTest {};


P cubicAt(const P c[4], double u) {
    const double w = 1 - u;
    return {w * w * w * c[0].x + 3 * w * w * u * c[1].x + 3 * w * u * u * c[2].x + u * u * u * c[3].x,
            w * w * w * c[0].y + 3 * w * w * u * c[1].y + 3 * w * u * u * c[2].y + u * u * u * c[3].y};
}

// Sampled finely enough for the comparisons (chords within 0.02 of curves of
// this size).
void appendCubic(Ring& r, const P c[4]) {
    for (int t = 0; t < 48; ++t) r.push_back(cubicAt(c, t / 48.0));
}

// One test curve with its reference outline, drawn here from the knots,
// handles and flags by the segment rules (spline: handles a sixth of the
// neighbours' difference from each knot; straight and invisible segments
// are lines, the invisible one being the line a point path draws across it;
// Bezier form: the handles, each loop closing on its own first knot).
struct CASE {
    std::string name;
    std::unique_ptr<POLYCUR> curve;
    Set reference;
    // The point path of Bezier-form segments is the rubber band's polyline
    // (a few chords a segment), not points along the curve.
    bool path_by_chords = false;
};

CASE splineCase(const std::string& name, const std::vector<FLOAT_POINT>& v, const std::vector<int>& straight,
                const std::vector<int>& invisible) {
    CASE c{name, std::make_unique<POLYCUR>(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE,
                                                                 POLYCUR::LINK_SIZE)),
           {}};
    c.curve->setVertices(v.data(), static_cast<std::int32_t>(v.size()), TRUE);
    std::vector<bool> line(v.size(), false);
    for (int i : straight) {
        c.curve->_setStrlineFlag(i);
        line[static_cast<std::size_t>(i)] = true;
    }
    for (int i : invisible) {
        c.curve->_setInvisibleFlag(i);
        line[static_cast<std::size_t>(i)] = true;
    }
    Ring ring;
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
        const FLOAT_POINT &b = v[(i + n - 1) % n], &s = v[i], &e = v[(i + 1) % n], &a = v[(i + 2) % n];
        if (line[static_cast<std::size_t>(i)]) {
            ring.push_back({s.x, s.y});
            continue;
        }
        const P ctrl[4] = {{s.x, s.y},
                           {s.x + (e.x - b.x) / 6.0, s.y + (e.y - b.y) / 6.0},
                           {e.x - (a.x - s.x) / 6.0, e.y - (a.y - s.y) / 6.0},
                           {e.x, e.y}};
        appendCubic(ring, ctrl);
    }
    c.reference.push_back(ring);
    return c;
}

CASE bezierCase() {
    // Two loops: a rounded blob and a leaf, each knot with its own handles.
    const std::vector<FLOAT_POINT> knots = {{20, 20}, {80, 14}, {86, 70}, {24, 76}, {120, 40}, {180, 30}, {150, 90}};
    const std::vector<FLOAT_POINT> in = {{4, 40}, {60, 4}, {100, 50}, {44, 80}, {110, 70}, {160, 20}, {185, 70}};
    const std::vector<FLOAT_POINT> out = {{40, 4}, {100, 30}, {70, 90}, {6, 60}, {140, 10}, {190, 50}, {115, 95}};
    CASE c{"Bezier form, two loops",
           std::make_unique<POLYCUR>(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE)),
           {}};
    c.curve->setVertices(knots.data(), static_cast<std::int32_t>(knots.size()), TRUE);
    c.curve->setBezierArrays(arrayOf(knots), arrayOf(in), arrayOf(out));
    const std::int32_t counts[2] = {4, 3};
    c.curve->setNumPtsOfLoops(counts, 2);
    c.curve->setBezierForm(TRUE);
    c.curve->_calBBox();  // the box of the Bezier form, not the spline's
    c.path_by_chords = true;
    for (int first = 0, l = 0; l < 2; first += counts[l], ++l) {
        Ring ring;
        for (int j = first; j < first + counts[l]; ++j) {
            const int k = j + 1 < first + counts[l] ? j + 1 : first;
            const P ctrl[4] = {{knots[j].x, knots[j].y}, {out[j].x, out[j].y}, {in[k].x, in[k].y}, {knots[k].x, knots[k].y}};
            appendCubic(ring, ctrl);
        }
        c.reference.push_back(ring);
    }
    return c;
}

std::vector<CASE> cases() {
    const std::vector<FLOAT_POINT> v = {{10, 10}, {70, 4}, {90, 40}, {60, 75}, {35, 50}, {12, 70}, {-5, 40}};
    std::vector<CASE> out;
    out.push_back(splineCase("spline, closed", v, {}, {}));
    out.push_back(splineCase("spline, straight and invisible segments", v, {1, 5}, {3}));
    out.push_back(bezierCase());
    return out;
}

const BBOX BOX(-20, -20, 200, 110);

// The loops of the curve's loop view, their curve elements sampled from their
// own control points, or (by_chords) flattened as rubber bands and point
// paths flatten them.
Set loopView(POLYCUR& curve, bool by_chords = false) {
    LOOP_LIST list;
    curve.appendLoopsTo(&list);
    EXPECT_FALSE(statusFailed());
    LOOP_LIST* flat = nullptr;
    if (by_chords) list.generatePolyStr(&flat, 1.0f);
    std::unique_ptr<LOOP_LIST> owned(flat);
    LOOP_LIST& from = by_chords && flat ? *flat : list;
    Set set;
    for (std::int32_t l = 0; l < from.viewNumLoops(); ++l) {
        Ring r;
        SHAPE_ELMT_LIST* elmts = from.viewLoopAt(l)->viewElmtList();
        for (SHAPE_ELMT* e = elmts->viewFirstElmt(); e; e = elmts->viewNextElmt()) {
            if (e->viewType() == SHAPE_ELMT_LINE) {
                r.push_back({e->viewStartPt().x, e->viewStartPt().y});
                continue;
            }
            FLOAT_POINT f[4];
            e->viewControlPts(f);
            const P ctrl[4] = {{f[0].x, f[0].y}, {f[1].x, f[1].y}, {f[2].x, f[2].y}, {f[3].x, f[3].y}};
            appendCubic(r, ctrl);
        }
        set.push_back(r);
    }
    return set;
}

// The curve's point path as loops polylines, split at its loops - 1 largest
// jumps (from one loop to the next). The path's points are truncated toward
// zero, so each stands for the pixel whose centre is half a pixel on.
Set pointPathLoops(POLYCUR& curve, std::size_t loops) {
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(100000));
    curve.initForLoadPointPath();
    curve.setPointPathBox(BBOX(-10000, -10000, 10000, 10000));
    Ring all;
    Boolean complete = FALSE;
    for (int calls = 0; !complete && calls < 100 && !statusFailed(); ++calls) {
        curve.loadPointPath(array.get(), &complete);
        for (std::int32_t i = 0; i < array->viewPointCount(); ++i) {
            LONG_POINT p;
            array->viewPointAt(i, p);
            all.push_back({p.x + 0.5, p.y + 0.5});
        }
    }
    EXPECT_TRUE(complete);
    std::vector<std::size_t> starts;
    for (std::size_t i = 1; i < all.size(); ++i) starts.push_back(i);
    auto jump = [&](std::size_t i) { return std::hypot(all[i].x - all[i - 1].x, all[i].y - all[i - 1].y); };
    std::sort(starts.begin(), starts.end(), [&](std::size_t a, std::size_t b) { return jump(a) > jump(b); });
    starts.resize(std::min(starts.size(), loops - 1));
    starts.push_back(0);
    starts.push_back(all.size());
    std::sort(starts.begin(), starts.end());
    Set set;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k)
        set.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                         all.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]));
    return set;
}

// The pixels around the outline's points, two pixels of margin, within BOX
// (the filled grids' box).
BBOX boxOf(const Set& outline) {
    double l = 1e30, t = 1e30, r = -1e30, b = -1e30;
    for (const Ring& ring : outline)
        for (const P& p : ring) {
            l = std::min(l, p.x);
            t = std::min(t, p.y);
            r = std::max(r, p.x);
            b = std::max(b, p.y);
        }
    return BBOX(std::max(BOX.top, static_cast<std::int32_t>(std::floor(t)) - 2),
                std::max(BOX.left, static_cast<std::int32_t>(std::floor(l)) - 2),
                std::min(BOX.right, static_cast<std::int32_t>(std::ceil(r)) + 2),
                std::min(BOX.bottom, static_cast<std::int32_t>(std::ceil(b)) + 2));
}

// Pixel centres of the box farther than margin from every edge of outline at
// which the two sets disagree; *compared counts the centres looked at.
int differing(const Set& outline, const Set& a, const Set& b, double margin, int* compared) {
    int out = 0;
    *compared = 0;
    const BBOX box = boxOf(outline);
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (loop_raster::nearEdge(outline, px, py, margin)) continue;
            ++*compared;
            if (loop_raster::inside(a, px, py) != loop_raster::inside(b, px, py)) ++out;
        }
    return out;
}

// The same against a grid of filled pixels.
int differing(const Set& outline, const MaskGrid& grid, double margin, int* compared) {
    int out = 0;
    *compared = 0;
    const BBOX box = boxOf(outline);
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (loop_raster::nearEdge(outline, px, py, margin)) continue;
            ++*compared;
            if (loop_raster::inside(outline, px, py) != (grid.get(x, y) != 0)) ++out;
        }
    return out;
}

TEST_F(PolycurFillTest, FillFlatteningStaysWithinItsToleranceOfTheCurve) {
    // A quarter of a circle of radius 60 and a sharp S: every point of the
    // curve lies within the tolerance / zoom of the fill's polyline, whose
    // elements chain from the first control point to the last. The rubber
    // band's flattening of the quarter circle (three elements, off by
    // pixels) stays as it was.
    const float k = 0.5522847f * 60;
    const std::vector<std::vector<FLOAT_POINT>> curves = {
        {{60, 0}, {60, k}, {k, 60}, {0, 60}}, {{0, 0}, {200, -80}, {-100, 90}, {100, 10}}};
    for (const auto& c : curves) {
        const BEZIER_CURVE curve(c.data(), BEZIER_FROM_CONTROL_PTS);
        const P ctrl[4] = {{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}};
        std::size_t elements_at_one = 0;
        for (float zoom : {1.0f, 4.0f}) {
            LOOP* loop = nullptr;
            curve.generateFillPolyStr(&loop, zoom);
            ASSERT_NO_FAILURE();
            std::unique_ptr<LOOP> owned(loop);
            ASSERT_NE(loop, nullptr);
            std::vector<std::pair<FLOAT_POINT, FLOAT_POINT>> elements;
            SHAPE_ELMT_LIST* list = loop->viewElmtList();
            for (SHAPE_ELMT* e = list->viewFirstElmt(); e; e = list->viewNextElmt())
                elements.emplace_back(e->viewStartPt(), e->viewEndPt());
            ASSERT_FALSE(elements.empty());
            EXPECT_EQ(elements.front().first.x, c[0].x);
            EXPECT_EQ(elements.front().first.y, c[0].y);
            EXPECT_EQ(elements.back().second.x, c[3].x);
            EXPECT_EQ(elements.back().second.y, c[3].y);
            for (std::size_t i = 1; i < elements.size(); ++i) {
                EXPECT_EQ(elements[i].first.x, elements[i - 1].second.x);
                EXPECT_EQ(elements[i].first.y, elements[i - 1].second.y);
            }
            double worst = 0;
            for (int t = 0; t <= 4000; ++t) {
                const P q = cubicAt(ctrl, t / 4000.0);
                double best = 1e30;
                for (const auto& [a, b] : elements)
                    best = std::min(best, loop_raster::segmentDistance({a.x, a.y}, {b.x, b.y}, q.x, q.y));
                worst = std::max(worst, best);
            }
            EXPECT_LE(worst, BEZIER_FILL_TOLERANCE / zoom + 1e-3) << "zoom " << zoom;
            if (zoom == 1.0f) elements_at_one = elements.size();
            else EXPECT_GT(elements.size(), elements_at_one);
        }
    }
    const BEZIER_CURVE quarter(curves[0].data(), BEZIER_FROM_CONTROL_PTS);
    LOOP* band = nullptr;
    quarter.generatePolyStr(&band, 1.0f);
    std::unique_ptr<LOOP> owned_band(band);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->viewNumOfElmts(), 3);
}

TEST_F(PolycurFillTest, EachLoopViewCoversWhatItsPointPathEncloses) {
    // Away from the outline, each loop of the view encloses what a polyline
    // through the point path encloses (a Bezier-form view taken through the
    // chords its point path is made of); and the view is the curve its
    // segments draw.
    for (CASE& c : cases()) {
        ASSERT_NO_FAILURE() << c.name;
        const Set view = loopView(*c.curve);
        const Set walked = c.path_by_chords ? loopView(*c.curve, true) : view;
        const Set path = pointPathLoops(*c.curve, c.reference.size());
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_EQ(view.size(), c.reference.size()) << c.name;
        ASSERT_EQ(path.size(), c.reference.size()) << c.name;
        int compared = 0;
        EXPECT_EQ(differing(walked, walked, path, 1.0, &compared), 0) << c.name;
        EXPECT_GT(compared, 4000) << c.name;
        EXPECT_EQ(differing(c.reference, view, c.reference, 0.05, &compared), 0) << c.name;
    }
}

TEST_F(PolycurFillTest, MaskFillAndCachedInteriorFollowTheCurve) {
    for (CASE& c : cases()) {
        ASSERT_NO_FAILURE() << c.name;
        // The mask made from the curve (through its loop view).
        PIX_MAP mask(nullptr);
        mask = *c.curve;
        ASSERT_NO_FAILURE() << c.name;
        const MaskGrid filled = gridOf(&mask, BOX);
        int compared = 0;
        EXPECT_EQ(differing(c.reference, filled, 0.25, &compared), 0) << c.name << "\n" << filled.text();
        EXPECT_GT(compared, 4000) << c.name;

        // The curve's own interior, through its cached polyline.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BOX.viewWidth()) * BOX.viewHeight(), 0);
        c.curve->setInteriorBox(BOX);
        c.curve->initForLoadInterior(1);
        ASSERT_NO_FAILURE() << c.name;
        ASSERT_NE(c.curve->viewInteriorShape(), nullptr) << c.name;
        c.curve->loadInterior(GRAY8, reinterpret_cast<char*>(bytes.data()), BOX, 1);
        c.curve->endLoadInterior();
        ASSERT_NO_FAILURE() << c.name;
        MaskGrid interior(BOX);
        for (std::size_t i = 0; i < bytes.size(); ++i) interior.bits[i] = bytes[i] ? 1 : 0;
        EXPECT_EQ(differing(c.reference, interior, 0.25, &compared), 0) << c.name << "\n" << interior.text();
    }
}

}  // namespace
