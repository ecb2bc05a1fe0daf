// Reference geometry for the tests of the loop booleans, independent of the
// engine: loop sets as plain double rings under the even-odd rule, a
// pixel-centre rasteriser, an exact area of a boolean of two sets by vertical
// slabs, random operand generators, and the comparison of a computed result
// with the reference: equal at every pixel centre farther than one (scaled)
// pixel from any edge, area within 0.05 x the operands' perimeter.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/loops/loop.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace loop_raster {

struct P {
    double x, y;
};
using Ring = std::vector<P>;
using Set = std::vector<Ring>;

enum class Op { UNION, DIFFERENCE, OVERLAP };

inline bool apply(Op op, bool a, bool b) {
    return op == Op::UNION ? (a || b) : op == Op::DIFFERENCE ? (a && !b) : (a && b);
}

inline const char* name(Op op) { return op == Op::UNION ? "union" : op == Op::DIFFERENCE ? "difference" : "overlap"; }

// Even-odd membership of a point.
inline bool inside(const Set& set, double x, double y) {
    bool in = false;
    for (const Ring& r : set)
        for (std::size_t i = 0, n = r.size(); i < n; ++i) {
            const P& a = r[i];
            const P& b = r[(i + 1) % n];
            if ((a.y > y) == (b.y > y)) continue;
            if (a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y) > x) in = !in;
        }
    return in;
}

inline double segmentDistance(P a, P b, double x, double y) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

// True when some edge of the set lies within d of the point.
inline bool nearEdge(const Set& set, double x, double y, double d) {
    for (const Ring& r : set)
        for (std::size_t i = 0, n = r.size(); i < n; ++i) {
            const P& a = r[i];
            const P& b = r[(i + 1) % n];
            if (std::min(a.x, b.x) - d > x || std::max(a.x, b.x) + d < x || std::min(a.y, b.y) - d > y ||
                std::max(a.y, b.y) + d < y)
                continue;
            if (segmentDistance(a, b, x, y) <= d) return true;
        }
    return false;
}

inline double signedArea(const Ring& r) {
    double twice = 0;
    for (std::size_t i = 0, n = r.size(); i < n; ++i) twice += r[i].x * r[(i + 1) % n].y - r[(i + 1) % n].x * r[i].y;
    return twice / 2;
}

inline double perimeter(const Set& set) {
    double p = 0;
    for (const Ring& r : set)
        for (std::size_t i = 0, n = r.size(); i < n; ++i) p += std::hypot(r[(i + 1) % n].x - r[i].x, r[(i + 1) % n].y - r[i].y);
    return p;
}

// Calls visit(i, j) for every i < j (as listed) whose ranges [lo, hi]
// overlap: a sweep over the ranges sorted by their low ends.
template <typename VISIT>
inline void overlappingPairs(const std::vector<double>& lo, const std::vector<double>& hi, VISIT visit) {
    std::vector<std::size_t> order(lo.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lo[a] < lo[b]; });
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t m = k + 1; m < order.size() && lo[order[m]] <= hi[order[k]]; ++m)
            visit(std::min(order[k], order[m]), std::max(order[k], order[m]));
}

// The exact area of op(a, b) under the even-odd rule: between consecutive
// x of vertices and crossings no two edges cross, so each slab is a stack of
// trapezoids.
inline double exactArea(const Set& a, const Set& b, Op op) {
    struct E {
        P p, q;
        int set;
    };
    std::vector<E> edges;
    for (int s = 0; s < 2; ++s)
        for (const Ring& r : (s == 0 ? a : b))
            for (std::size_t i = 0, n = r.size(); i < n; ++i) {
                P p = r[i], q = r[(i + 1) % n];
                if (p.x == q.x) continue;  // vertical edges bound no slab
                if (p.x > q.x) std::swap(p, q);
                edges.push_back({p, q, s});
            }
    std::vector<double> xs;
    for (const E& e : edges) {
        xs.push_back(e.p.x);
        xs.push_back(e.q.x);
    }
    std::vector<double> lo, hi;
    for (const E& e : edges) {
        lo.push_back(e.p.x);
        hi.push_back(e.q.x);
    }
    overlappingPairs(lo, hi, [&](std::size_t i, std::size_t j) {
            const E& e = edges[i];
            const E& f = edges[j];
            const double rx = e.q.x - e.p.x, ry = e.q.y - e.p.y, sx = f.q.x - f.p.x, sy = f.q.y - f.p.y;
            const double den = rx * sy - ry * sx;
            if (den == 0) return;
            const double t = ((f.p.x - e.p.x) * sy - (f.p.y - e.p.y) * sx) / den;
            const double u = ((f.p.x - e.p.x) * ry - (f.p.y - e.p.y) * rx) / den;
            if (t > 0 && t < 1 && u > 0 && u < 1) xs.push_back(e.p.x + t * rx);
        });
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    double area = 0;
    struct S {
        double y0, y1, ym;
        int set;
    };
    std::vector<S> span;
    // The edges by their left ends; those under the slab kept in active.
    std::sort(edges.begin(), edges.end(), [](const E& l, const E& r) { return l.p.x < r.p.x; });
    std::vector<std::size_t> active;
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        const double x0 = xs[k], x1 = xs[k + 1], xm = (x0 + x1) / 2;
        if (x1 <= x0) continue;
        span.clear();
        while (next < edges.size() && edges[next].p.x <= xm) active.push_back(next++);
        active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t i) { return edges[i].q.x < xm; }),
                     active.end());
        for (std::size_t i : active) {
            const E& e = edges[i];
            if (e.p.x > xm || e.q.x < xm) continue;
            auto at = [&](double x) { return e.p.y + (x - e.p.x) * (e.q.y - e.p.y) / (e.q.x - e.p.x); };
            span.push_back({at(x0), at(x1), at(xm), e.set});
        }
        std::sort(span.begin(), span.end(), [](const S& l, const S& r) { return l.ym < r.ym; });
        bool in[2] = {false, false};
        for (std::size_t i = 0; i + 1 < span.size(); ++i) {
            in[span[i].set] = !in[span[i].set];
            if (apply(op, in[0], in[1]))
                area += ((span[i + 1].y0 - span[i].y0) + (span[i + 1].y1 - span[i].y1)) / 2 * (x1 - x0);
        }
    }
    return area;
}

// ----- Between engine loops and rings

inline Set setOf(SHAPE_SET_CAL* cal) {
    Set out;
    if (!cal || !cal->viewLoops()) return out;
    LOOP_LIST* list = cal->viewLoops();
    for (std::int32_t i = 0; i < list->viewNumLoops(); ++i) {
        LOOP* loop = list->viewLoopAt(i);
        const std::int32_t n = loop->viewNumOfVertices();
        const FLOAT_POINT* v = loop->viewVertices();
        Ring r;
        for (std::int32_t k = 0; v && k < n; ++k) r.push_back({v[k].x, v[k].y});
        out.push_back(r);
    }
    return out;
}

// The set's loops as the shapes they stand for: a polygon loop by its
// vertices, a loop with curve elements by its elements, each curve sampled at
// even steps from its control points, as many as keep within 0.01 of the
// curve (scaled with the set's extent past 16,384 as the calculator's
// tolerances are): independent of the calculator's flattening, and finer.
inline Set referenceOf(SHAPE_SET_CAL* cal) {
    Set out;
    if (!cal || !cal->viewLoops()) return out;
    const FLOAT_BBOX& box = cal->_updateBBox();
    const double extent = std::max(double(box.right) - box.left, double(box.bottom) - box.top);
    const double tolerance = 0.01 * std::max(1.0, extent / 16384.0);
    LOOP_LIST* list = cal->viewLoops();
    for (std::int32_t i = 0; i < list->viewNumLoops(); ++i) {
        LOOP* loop = list->viewLoopAt(i);
        Ring r;
        if (loop->viewKind() != LOOP_KIND_CURVE) {
            const std::int32_t n = loop->viewNumOfVertices();
            const FLOAT_POINT* v = loop->viewVertices();
            for (std::int32_t k = 0; v && k < n; ++k) r.push_back({v[k].x, v[k].y});
        } else {
            for (std::int32_t e = 0; e < loop->viewNumOfElmts(); ++e) {
                SHAPE_ELMT* elmt = loop->viewElmtAt(e);
                BEZIER_CURVE* curve = elmt->viewCurve();
                if (!curve) {
                    const FLOAT_POINT p = elmt->viewStartPt();
                    r.push_back({p.x, p.y});
                    continue;
                }
                FLOAT_POINT c[4];
                curve->viewControlPts(c);
                double x[4] = {c[0].x, c[1].x, c[2].x, c[3].x}, y[4] = {c[0].y, c[1].y, c[2].y, c[3].y};
                if (curve->viewNumControlPts() == 3) {
                    x[3] = c[2].x, y[3] = c[2].y;
                    x[2] = x[3] + 2.0 / 3.0 * (c[1].x - x[3]), y[2] = y[3] + 2.0 / 3.0 * (c[1].y - y[3]);
                    x[1] = x[0] + 2.0 / 3.0 * (c[1].x - x[0]), y[1] = y[0] + 2.0 / 3.0 * (c[1].y - y[0]);
                }
                const double bend = std::max(std::hypot(x[0] - 2 * x[1] + x[2], y[0] - 2 * y[1] + y[2]),
                                             std::hypot(x[1] - 2 * x[2] + x[3], y[1] - 2 * y[2] + y[3]));
                const int per_curve = static_cast<int>(std::clamp(std::ceil(std::sqrt(0.75 * bend / tolerance)), 8.0, 8192.0));
                for (int k = 0; k < per_curve; ++k) {
                    const double t = double(k) / per_curve, u = 1 - t;
                    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                    r.push_back({b0 * x[0] + b1 * x[1] + b2 * x[2] + b3 * x[3], b0 * y[0] + b1 * y[1] + b2 * y[2] + b3 * y[3]});
                }
            }
        }
        out.push_back(r);
    }
    return out;
}

// The set's rings rounded to float, as the engine will hold them.
inline Set floated(const Set& set) {
    Set out = set;
    for (Ring& r : out)
        for (P& p : r) {
            p.x = static_cast<float>(p.x);
            p.y = static_cast<float>(p.y);
        }
    return out;
}

// A new calculator holding polygon loops through the rings.
inline SHAPE_SET_CAL* calculatorOf(const Set& set) {
    auto* list = new LOOP_LIST;
    for (const Ring& r : set) {
        auto* loop = new LOOP;
        for (std::size_t i = 0, n = r.size(); i < n; ++i) {
            const P& a = r[i];
            const P& b = r[(i + 1) % n];
            loop->addAShapeElmt(FLOAT_POINT(static_cast<float>(a.x), static_cast<float>(a.y)),
                                FLOAT_POINT(static_cast<float>(b.x), static_cast<float>(b.y)));
        }
        loop->update(TRUE);
        list->addLoop(loop);
    }
    return new SHAPE_SET_CAL(&list);
}

// ----- Comparison

struct Verdict {
    bool ok = true;
    std::string why;
    std::int64_t checked = 0;  // pixel centres compared
};

// Checks result against op(a, b): pixel centres at (k + 0.5) * scale over
// the operands' box (one pixel of margin) farther than scale from every edge
// agree; the result's even-odd area is the exact area within 0.05 x the
// operands' perimeter (scaled with the extent past 16,384); no result loop
// crosses itself; when oriented, the result's signed area (outer loops
// positive, holes negative) is its even-odd area as well. The step may be
// widened to keep the grid near max_side centres a side.
inline Verdict compare(const Set& a, const Set& b, Op op, const Set& result, double scale, bool oriented = true,
                       int max_side = 64) {
    Verdict v;
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
    for (const Set* s : {&a, &b})
        for (const Ring& r : *s)
            for (const P& p : r) {
                lo_x = std::min(lo_x, p.x);
                lo_y = std::min(lo_y, p.y);
                hi_x = std::max(hi_x, p.x);
                hi_y = std::max(hi_y, p.y);
            }
    std::ostringstream why;
    if (lo_x <= hi_x) {
        double step = scale;
        while ((hi_x - lo_x) / step > max_side || (hi_y - lo_y) / step > max_side) step *= 2;
        const double x0 = (std::floor(lo_x / scale) - 1 + 0.5) * scale, y0 = (std::floor(lo_y / scale) - 1 + 0.5) * scale;
        for (double y = y0; y <= hi_y + scale; y += step)
            for (double x = x0; x <= hi_x + scale; x += step) {
                if (nearEdge(a, x, y, scale) || nearEdge(b, x, y, scale) || nearEdge(result, x, y, scale)) continue;
                ++v.checked;
                const bool want = apply(op, inside(a, x, y), inside(b, x, y));
                if (inside(result, x, y) != want) {
                    if (v.ok) why << "pixel (" << x << ", " << y << ") should be " << (want ? "in" : "out") << "; ";
                    v.ok = false;
                }
            }
    }
    const double area = exactArea(result, {}, Op::UNION);
    const double exact = exactArea(a, b, op);
    // The absolute tolerance up to an extent of 16,384, scaled above.
    const double extent = lo_x <= hi_x ? std::max(hi_x - lo_x, hi_y - lo_y) : 0.0;
    const double allowed = 0.05 * (perimeter(a) + perimeter(b)) * std::max(1.0, extent / 16384.0) + 1e-9;
    if (std::fabs(area - exact) > allowed) {
        v.ok = false;
        why << "area " << area << " against " << exact << " (allowed " << allowed << "); ";
    }
    double signed_sum = 0;
    for (const Ring& r : result) signed_sum += signedArea(r);
    if (oriented && std::fabs(signed_sum - area) > allowed) {
        v.ok = false;
        why << "signed area " << signed_sum << " against the even-odd area " << area << "; ";
    }
    for (const Ring& r : result) {
        const std::size_t n = r.size();
        if (n < 3) {
            v.ok = false;
            why << "a loop of " << n << " vertices; ";
            continue;
        }
        std::vector<double> lo(n), hi(n);
        for (std::size_t i = 0; i < n; ++i) {
            lo[i] = std::min(r[i].x, r[(i + 1) % n].x);
            hi[i] = std::max(r[i].x, r[(i + 1) % n].x);
        }
        overlappingPairs(lo, hi, [&](std::size_t i, std::size_t j) {
                if (j < i + 2 || (i == 0 && j == n - 1)) return;
                const P p = r[i], q = r[(i + 1) % n], s = r[j], t = r[(j + 1) % n];
                auto orient = [](P o, P u, P w) { return (u.x - o.x) * (w.y - o.y) - (u.y - o.y) * (w.x - o.x); };
                const double o1 = orient(p, q, s), o2 = orient(p, q, t), o3 = orient(s, t, p), o4 = orient(s, t, q);
                if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) {
                    // Crossings within float rounding of a vertex are not
                    // crossings of the shape.
                    const double len = std::hypot(q.x - p.x, q.y - p.y) + std::hypot(t.x - s.x, t.y - s.y);
                    const double eps = 1e-6 * std::max(1.0, scale) * len;
                    if (std::fabs(o1) > eps && std::fabs(o2) > eps && std::fabs(o3) > eps && std::fabs(o4) > eps) {
                        if (v.ok) why << "a loop crosses itself; ";
                        v.ok = false;
                    }
                }
            });
    }
    v.why = why.str();
    return v;
}

// ----- Generators (all in a frame of about 64 units, scaled and moved by
// the caller)

using Rng = std::mt19937;

inline double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
inline int uniformInt(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// A star of n spikes around (cx, cy), radii random between r_in and r_out.
inline Ring star(Rng& rng, int n, double cx, double cy, double r_in, double r_out) {
    Ring r;
    const double turn = uniform(rng, 0, 6.283185307179586);
    for (int i = 0; i < 2 * n; ++i) {
        const double angle = turn + 3.141592653589793 * i / n;
        const double radius = (i % 2 ? uniform(rng, r_in * 0.5, r_in) : uniform(rng, r_in, r_out));
        r.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return r;
}

// An integer orthogonal polygon on a grid of 8: a rectangle with a notch
// taken out of one side (edges fall on the same grid lines as the other
// operand's).
inline Ring orthogonal(Rng& rng) {
    const int l = uniformInt(rng, -4, 0) * 8, t = uniformInt(rng, -4, 0) * 8;
    const int r = l + uniformInt(rng, 2, 5) * 8, b = t + uniformInt(rng, 2, 5) * 8;
    if (uniformInt(rng, 0, 1) == 0) return {{double(l), double(t)}, {double(r), double(t)}, {double(r), double(b)}, {double(l), double(b)}};
    const int nx = l + 8, nw = (r - l >= 24) ? 8 : 0;
    if (nw == 0) return {{double(l), double(t)}, {double(r), double(t)}, {double(r), double(b)}, {double(l), double(b)}};
    // A notch of 8 x 8 cut into the top edge.
    return {{double(l), double(t)},  {double(nx), double(t)},      {double(nx), double(t + 8)},
            {double(nx + 8), double(t + 8)}, {double(nx + 8), double(t)}, {double(r), double(t)},
            {double(r), double(b)},  {double(l), double(b)}};
}

// A square ring with a hole and an island in the hole (three nested loops).
inline Set nested(Rng& rng) {
    const double c = uniform(rng, -8, 8), d = uniform(rng, -8, 8), s = uniform(rng, 18, 30);
    auto square = [](double cx, double cy, double h) {
        return Ring{{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
    };
    Ring hole = square(c, d, s * 0.6);
    std::reverse(hole.begin(), hole.end());
    return {square(c, d, s), hole, square(c, d, s * 0.25)};
}

// One loop touching itself at a vertex: two squares joined at a corner.
inline Ring selfTouching(Rng& rng) {
    const double x = uniformInt(rng, -20, 0), y = uniformInt(rng, -20, 0), s = uniformInt(rng, 8, 20);
    return {{x, y}, {x + s, y}, {x + s, y + s}, {x + 2 * s, y + s}, {x + 2 * s, y + 2 * s}, {x + s, y + 2 * s},
            {x + s, y + s}, {x, y + s}};
}

// A triangle with one vertex on an edge of the ring (an edge's midpoint,
// exact in binary), pointing into or out of it.
inline Ring vertexOnEdge(Rng& rng, const Ring& other) {
    const std::size_t i = static_cast<std::size_t>(uniformInt(rng, 0, static_cast<int>(other.size()) - 1));
    const P a = other[i], b = other[(i + 1) % other.size()];
    const P m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double nx = -(b.y - a.y), ny = b.x - a.x, len = std::hypot(nx, ny);
    const double side = uniformInt(rng, 0, 1) ? 1 : -1, depth = uniform(rng, 6, 20);
    const double ux = nx / len * side * depth, uy = ny / len * side * depth;
    return {m, {m.x + ux - uy * 0.5, m.y + uy + ux * 0.5}, {m.x + ux + uy * 0.5, m.y + uy - ux * 0.5}};
}

// The set scaled about the origin and moved.
inline Set transformed(Set set, double scale, double dx, double dy) {
    for (Ring& r : set)
        for (P& p : r) p = {p.x * scale + dx, p.y * scale + dy};
    return set;
}

}  // namespace loop_raster
