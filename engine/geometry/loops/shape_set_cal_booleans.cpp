// SHAPE_SET_CAL: union, difference and overlap of two loop sets.
//
// The operands are read as even-odd sets of vertex polygons. Every edge of
// both is cut where it crosses or touches another edge (a vertex lying on an
// edge cuts that edge there; a shared stretch is cut at its ends on both
// edges), points closer than the merge distance become one vertex, and
// pieces lying on one another become one piece that remembers how many
// edges of each operand it carries. A piece is kept when the result's
// membership differs on its two sides (carried along each loop's edges and
// round its vertices; where a walk starts, the membership of each operand on
// one side comes from a ray cast from the piece's middle, which stops at the
// first cleanly crossed piece already classified, the other side from the
// parity of the operand's edges on the piece), directed with the result on
// its left. Edge pairs are found through square cells about as long as the
// edges, points to merge through cells of the merge distance, both listed by
// a radix sort (no step compares all pairs). The result loops are traced along the kept pieces, turning at
// each vertex to the first kept piece clockwise from the way back, so that
// touching loops come apart; a loop that still meets itself is split there.
// When an operand holds curves, every edge remembers the stretch of curve it
// is the chord of and every piece the edge it was first cut from, so that a
// traced loop's runs of pieces along one curve become curve stretches again.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_elmt_list.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace {

constexpr const char* LOC_PLUS = "SHAPE_SET_CAL::_plus(SHAPE_SET_CAL * pair_shape_ptr)";
constexpr const char* LOC_MINUS = "SHAPE_SET_CAL::_minus(SHAPE_SET_CAL* pair_shape_ptr)";
constexpr const char* LOC_TIMES = "SHAPE_SET_CAL::operator * ( SHAPE_SET_CAL& pair_shape)";

// Coordinates beyond this magnitude are refused.
constexpr double COORD_LIMIT = 16777216.0;  // 2^24
// The extent up to which the absolute tolerances hold as they are.
constexpr double TOLERANCE_EXTENT = 16384.0;
constexpr double MERGE_DISTANCE = 0.001;
constexpr double MIN_AREA = 0.1;

struct PT {
    double x, y;
};

// The cross product (a - o) x (b - o), whose sign tells the side of b from
// o -> a. Near zero the two products are taken with their rounding errors
// (fused multiply-add): the products are then within a factor of two of each
// other, so their difference is exact and the sign is that of the exact
// value of the rounded differences.
inline double cross(PT o, PT a, PT b) {
    const double ax = a.x - o.x, ay = a.y - o.y, bx = b.x - o.x, by = b.y - o.y;
    const double l = ax * by, r = ay * bx, det = l - r;
    if (std::fabs(det) > 1e-14 * (std::fabs(l) + std::fabs(r))) return det;
    const double el = std::fma(ax, by, -l), er = std::fma(ay, bx, -r);
    return det + (el - er);
}

// The loops of a list in order (none without a list).
std::vector<LOOP*> loopsOf(LOOP_LIST* list) { return list ? list->loops() : std::vector<LOOP*>(); }

// An operand's edges, in the common frame.
struct EDGE {
    PT a, b;
    int operand;
};

struct FRAME {
    double ox = 0, oy = 0;  // the corner subtracted
    double tol = MERGE_DISTANCE;
    double min_area = MIN_AREA;
};

// The flattening tolerance of curve elements at extents up to 16,384, and
// the most segments one element becomes.
constexpr double FLATTEN_TOLERANCE = 0.02;
constexpr int MAX_CURVE_SEGMENTS = 1024;

// What an operand's edge stands for: a straight stretch (curve -1), or the
// stretch of curve `curve` (an index into the operands' cubics) between the
// parameters t0 and t1, of which the edge is the chord.
struct SEG {
    std::int32_t curve = -1;
    double t0 = 0, t1 = 0;
};

// A cubic's four control points.
struct CUBIC {
    PT c[4];
};

// A ring's points: finite and within range, consecutive repeats dropped.
// With segs, each point's entry tells what the edge from it to the next
// point stands for (a repeat takes the place of the point it repeats: the
// edge between them had no length).
struct RING_POINTS {
    std::vector<FLOAT_POINT>* ring;
    const char* location;
    std::vector<SEG>* segs = nullptr;
    bool add(const FLOAT_POINT& p, const SEG& seg = SEG()) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            reportError(SHAPE_NOT_FINITE, MSG_SHAPE_NOT_FINITE, location);
            return false;
        }
        if (std::fabs(p.x) > COORD_LIMIT || std::fabs(p.y) > COORD_LIMIT) {
            reportError(SHAPE_SET_OUT_OF_RANGE, MSG_SHAPE_SET_OUT_OF_RANGE, location);
            return false;
        }
        if (!ring->empty() && ring->back().x == p.x && ring->back().y == p.y) {
            if (segs) segs->back() = seg;
            return true;
        }
        ring->push_back(p);
        if (segs) segs->push_back(seg);
        return true;
    }
};

// The cubic through the control points c (a quadratic raised to a cubic when
// it has three) from c[0] up to, not including, its end: uniform steps, as
// many as keep the polygon within tolerance of the curve (the second
// differences of the control points bound its bend). With cubics, the cubic
// is appended there and each point's edge remembers its stretch of it.
bool flattenCurve(const BEZIER_CURVE& curve, double tolerance, RING_POINTS* out, std::vector<CUBIC>* cubics) {
    FLOAT_POINT c[4];
    curve.viewControlPts(c);
    double x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = c[k].x;
        y[k] = c[k].y;
    }
    if (curve.viewNumControlPts() == 3) {
        x[3] = x[2];
        y[3] = y[2];
        x[2] = x[3] + 2.0 / 3.0 * (x[1] - x[3]);
        y[2] = y[3] + 2.0 / 3.0 * (y[1] - y[3]);
        x[1] = x[0] + 2.0 / 3.0 * (c[1].x - x[0]);
        y[1] = y[0] + 2.0 / 3.0 * (c[1].y - y[0]);
    }
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(x[k]) || !std::isfinite(y[k])) return out->add(FLOAT_POINT(static_cast<float>(x[k]), static_cast<float>(y[k])));
    const double bend = std::max(std::hypot(x[0] - 2 * x[1] + x[2], y[0] - 2 * y[1] + y[2]),
                                 std::hypot(x[1] - 2 * x[2] + x[3], y[1] - 2 * y[2] + y[3]));
    const int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(0.75 * bend / tolerance)), 1.0, double(MAX_CURVE_SEGMENTS)));
    SEG seg;
    if (cubics) {
        cubics->push_back(CUBIC{{PT{x[0], y[0]}, PT{x[1], y[1]}, PT{x[2], y[2]}, PT{x[3], y[3]}}});
        seg.curve = static_cast<std::int32_t>(cubics->size() - 1);
    }
    for (int k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / n, u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const FLOAT_POINT p(static_cast<float>(b0 * x[0] + b1 * x[1] + b2 * x[2] + b3 * x[3]),
                            static_cast<float>(b0 * y[0] + b1 * y[1] + b2 * y[2] + b3 * y[3]));
        seg.t0 = t;
        seg.t1 = static_cast<double>(k + 1) / n;
        if (!out->add(p, seg)) return false;
    }
    return true;
}

// The polygons of a set's loops (consecutive repeats dropped) as raw float
// points: a polygon loop by its vertices, a loop with curve elements by its
// elements, each curve flattened to within the tolerance; false after a
// failure or a refused coordinate. With cubics, every curve element's cubic
// is appended there and segs gets, ring by ring, what each edge stands for.
bool collectRings(LOOP_LIST* list, std::vector<std::vector<FLOAT_POINT>>* rings, const char* location, double tolerance,
                  std::vector<CUBIC>* cubics, std::vector<std::vector<SEG>>* segs) {
    ENGINE_ROUTINE;
    for (LOOP* loop : loopsOf(list)) {
        std::vector<FLOAT_POINT> ring;
        std::vector<SEG> ring_segs;
        RING_POINTS points{&ring, location, cubics ? &ring_segs : nullptr};
        if (loop->viewKind() == LOOP_KIND_CURVE) {
            if (statusFailed()) return false;
            SHAPE_ELMT_LIST* elements = loop->viewElmtList();
            if (!elements) continue;
            elements->pushCursor();
            bool ok = true;
            for (SHAPE_ELMT* e = elements->viewFirstElmt(); e && ok; e = elements->viewNextElmt())
                ok = e->viewCurve() ? flattenCurve(*e->viewCurve(), tolerance, &points, cubics) : points.add(e->viewStartPt());
            elements->popCursor();
            if (!ok) return false;
        } else {
            const std::int32_t n = loop->viewNumOfVertices();
            const FLOAT_POINT* v = loop->viewVertices();
            if (statusFailed()) return false;
            if (!v || n < 3) continue;
            ring.reserve(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i)
                if (!points.add(v[i])) return false;
        }
        while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
            ring.pop_back();
            if (cubics) ring_segs.pop_back();
        }
        if (ring.size() >= 3) {
            rings->push_back(std::move(ring));
            if (cubics) segs->push_back(std::move(ring_segs));
        }
    }
    return true;
}

// Union-find over vertex indices.
struct CLUSTERS {
    std::vector<std::int32_t> parent;
    std::int32_t find(std::int32_t i) {
        while (parent[static_cast<std::size_t>(i)] != i) {
            parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
            i = parent[static_cast<std::size_t>(i)];
        }
        return i;
    }
    void join(std::int32_t a, std::int32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// A key and what it stands for, sorted by key (stably, 11 bits a pass over
// the key's low bits).
struct KEYED {
    std::uint64_t key;
    std::int32_t index;
};

void radixSort(std::vector<KEYED>* keyed, int bits) {
    std::vector<KEYED> other(keyed->size());
    constexpr int DIGIT = 11;
    std::vector<std::int32_t> count(std::size_t{1} << DIGIT);
    for (int shift = 0; shift < bits; shift += DIGIT) {
        std::fill(count.begin(), count.end(), 0);
        for (const KEYED& k : *keyed) ++count[(k.key >> shift) & ((1u << DIGIT) - 1)];
        std::int32_t sum = 0;
        for (std::int32_t& c : count) {
            const std::int32_t here = c;
            c = sum;
            sum += here;
        }
        for (const KEYED& k : *keyed) other[static_cast<std::size_t>(count[(k.key >> shift) & ((1u << DIGIT) - 1)]++)] = k;
        keyed->swap(other);
    }
}

int bitsOf(std::uint64_t v) {
    int bits = 1;
    while (bits < 64 && (v >> bits) != 0) ++bits;
    return bits;
}

// Joins every two points closer than the merge distance in both
// coordinates (the clusters are the connected parts of that relation). The
// points are sorted by square cells of that size: points in one cell are
// that close, and closer points lie in the same or a neighbouring cell.
void mergeClose(const std::vector<PT>& raw, CLUSTERS* clusters, double cell) {
    auto close = [&](std::int32_t i, std::int32_t k) {
        const PT& a = raw[static_cast<std::size_t>(i)];
        const PT& b = raw[static_cast<std::size_t>(k)];
        return std::fabs(a.x - b.x) <= cell && std::fabs(a.y - b.y) <= cell;
    };
    // A point equal to the one before it (an edge's end and the next
    // edge's start) joins it and needs no cell.
    std::vector<KEYED> keyed;
    keyed.reserve(raw.size());
    // Cell numbers moved up by two so that points a rounding below the
    // frame's corner keep their neighbours; far points clamped.
    auto cellOf = [cell](double v) {
        return static_cast<std::uint64_t>(std::clamp(std::floor(v / cell) + 2.0, 0.0, 4294967295.0));
    };
    std::uint64_t max_x = 0, max_y = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (i > 0 && raw[i].x == raw[i - 1].x && raw[i].y == raw[i - 1].y) {
            clusters->join(static_cast<std::int32_t>(i - 1), static_cast<std::int32_t>(i));
            continue;
        }
        const std::uint64_t cx = cellOf(raw[i].x), cy = cellOf(raw[i].y);
        max_x = std::max(max_x, cx);
        max_y = std::max(max_y, cy);
        keyed.push_back({cx << 32 | cy, static_cast<std::int32_t>(i)});
    }
    // Keys with the cell's column above its row, sorted by radix (11 bits
    // a pass, as many passes as the keys need).
    const int bits_y = bitsOf(max_y), bits_x = bitsOf(max_x);
    for (KEYED& k : keyed) k.key = (k.key >> 32) << bits_y | (k.key & 0xffffffffu);
    radixSort(&keyed, bits_x + bits_y);
    // The cells as runs of the sorted keys.
    const std::size_t n = keyed.size();
    std::vector<std::size_t> run_start;
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || keyed[i].key != keyed[i - 1].key) run_start.push_back(i);
    run_start.push_back(n);
    const std::size_t runs = run_start.size() - 1;
    auto joinAcross = [&](std::size_t g, std::size_t h) {
        for (std::size_t i = run_start[g]; i < run_start[g + 1]; ++i)
            for (std::size_t k = run_start[h]; k < run_start[h + 1]; ++k) {
                const std::int32_t a = keyed[i].index, b = keyed[k].index;
                if (clusters->find(a) != clusters->find(b) && close(a, b)) clusters->join(a, b);
            }
    };
    const std::uint64_t row_mask = (std::uint64_t{1} << bits_y) - 1;
    std::size_t ahead = 0;  // the first run not before the column to the right, one row down
    for (std::size_t g = 0; g < runs; ++g) {
        // Within the cell: as a rule all close to the first; otherwise every pair.
        const std::size_t b = run_start[g], e = run_start[g + 1];
        bool all = true;
        for (std::size_t i = b + 1; i < e; ++i) {
            if (close(keyed[b].index, keyed[i].index)) clusters->join(keyed[b].index, keyed[i].index);
            else all = false;
        }
        if (!all) joinAcross(g, g);
        const std::uint64_t key = keyed[b].key, cx = key >> bits_y, cy = key & row_mask;
        // The cell above in the same column.
        if (g + 1 < runs && keyed[run_start[g + 1]].key == key + 1 && cy + 1 <= row_mask) joinAcross(g, g + 1);
        // The three cells of the next column (rows cy - 1 to cy + 1).
        const std::uint64_t from = (cx + 1) << bits_y | (cy > 0 ? cy - 1 : 0);
        const std::uint64_t to = (cx + 1) << bits_y | std::min(cy + 1, row_mask);
        while (ahead < runs && keyed[run_start[ahead]].key < from) ++ahead;
        for (std::size_t h = ahead; h < runs && keyed[run_start[h]].key <= to; ++h) joinAcross(g, h);
    }
}

// A step of a traced ring: the piece it runs along, and whether it runs from
// the piece's u to its v.
struct STEP {
    std::int32_t piece;
    bool forward;
};

// One piece of the arrangement: its vertices (as first seen) and how many
// edges of each operand lie on it.
struct PIECE {
    std::int32_t u, v;
    std::int32_t count[2];
};

// The arrangement of both operands' edges and the traced result.
class ARRANGEMENT {
public:
    explicit ARRANGEMENT(const FRAME& frame) : frame_(frame) {}

    void addEdges(const std::vector<EDGE>& edges) { edges_ = edges; }
    // With sources given (one per edge, before build), each piece remembers
    // the edge it was first cut from and its stretch of that edge.
    void addSources(const std::vector<SEG>& sources) { sources_ = sources; }
    void build();
    // The result rings of the operation (interior on the left); false when a
    // trace cannot close. With steps, the pieces each ring runs along, step k
    // leaving point k.
    bool trace(int operation, std::vector<std::vector<PT>>* rings, std::vector<std::vector<STEP>>* steps = nullptr);
    // What a step stands for: a straight stretch (curve -1), or the stretch
    // of a curve between two parameters in the step's direction.
    SEG sourceOf(const STEP& step) const {
        const PIECE_SOURCE& from = piece_sources_[static_cast<std::size_t>(step.piece)];
        const SEG& seg = sources_[static_cast<std::size_t>(from.edge)];
        if (seg.curve < 0) return SEG();
        const double s0 = step.forward ? from.s_u : from.s_v, s1 = step.forward ? from.s_v : from.s_u;
        return SEG{seg.curve, seg.t0 + (seg.t1 - seg.t0) * s0, seg.t0 + (seg.t1 - seg.t0) * s1};
    }

private:
    // Every edge's cuts (parameter, point) sorted along it: those of edge i
    // at cut_list[cut_start[i] .. cut_start[i + 1]).
    void cutEdges(std::vector<std::int32_t>* cut_start, std::vector<std::pair<double, PT>>* cut_list);
    std::int32_t vertexOf(PT p);
    // The membership of both operands on the left and the right of a piece.
    void sideMembership(std::size_t piece, bool left[2], bool right[2]);
    // The same by one ray that tests every piece (no grid).
    void sideMembershipByAllPieces(std::size_t piece, bool left[2], bool right[2]) const;
    static constexpr int FEW_RAYS = 4;
    int rays_ = 0;
    void makeGrid();
    // The membership of both operands on both sides of every piece: a ray
    // cast for the first piece of each edge, then along the edge past each
    // vertex by the boundary pieces that leave it on either side.
    void classify();

    FRAME frame_;
    std::vector<EDGE> edges_;
    // Per edge, what it stands for (empty: not tracked); per piece, the edge
    // it was first cut from and the edge's parameters at its u and its v.
    struct PIECE_SOURCE {
        std::int32_t edge;
        double s_u, s_v;
    };
    std::vector<SEG> sources_;
    std::vector<PIECE_SOURCE> piece_sources_;
    std::vector<PT> points_;       // vertex coordinates (cluster representatives)
    std::vector<PIECE> pieces_;    // distinct pieces
    // Per edge of the operands, its pieces in order (the piece index, and
    // whether the edge runs from the piece's u to its v).
    std::vector<std::pair<std::size_t, std::size_t>> chain_range_;
    std::vector<std::pair<std::int32_t, bool>> chain_pieces_;
    // Per piece, the membership on its left and right (as u -> v), bit 0 the
    // first operand, bit 1 the second; -1 not yet known.
    std::vector<std::int8_t> left_, right_;
    // The boundary pieces (odd count for some operand) by the square cells
    // they pass through, for the ray casts.
    double grid_x_ = 0, grid_y_ = 0, cell_ = 1;
    std::int64_t columns_ = 1, rows_ = 1;
    // Cell k lists cell_items_[cell_start_[k] .. cell_start_[k + 1]).
    std::vector<std::int32_t> cell_start_, cell_items_;
    // The crossings of a ray in one cell (distance, piece).
    std::vector<std::pair<double, std::int32_t>> hits_;
    // Clamped in double before the conversion, which a far point would
    // overflow.
    std::int64_t columnOf(double x) const {
        return static_cast<std::int64_t>(std::clamp(std::floor((x - grid_x_) / cell_), 0.0, double(columns_ - 1)));
    }
    std::int64_t rowOf(double y) const {
        return static_cast<std::int64_t>(std::clamp(std::floor((y - grid_y_) / cell_), 0.0, double(rows_ - 1)));
    }
};

// Lists items in square cells as flat arrays: forCells(i, visit) calls
// visit(cell) for every cell item i passes through (twice: once to count,
// once to fill), idOf(i) is what the cell lists.
template <typename FOR_CELLS, typename ID_OF>
void fillCells(std::size_t cells, std::size_t items, FOR_CELLS forCells, ID_OF idOf, std::vector<std::int32_t>* start,
               std::vector<std::int32_t>* listed) {
    start->assign(cells + 1, 0);
    std::vector<std::int32_t>& first = *start;
    for (std::size_t i = 0; i < items; ++i) forCells(i, [&](std::size_t k) { ++first[k + 1]; });
    for (std::size_t k = 1; k <= cells; ++k) first[k] += first[k - 1];
    listed->assign(static_cast<std::size_t>(first[cells]), 0);
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < items; ++i) {
        const std::int32_t id = idOf(i);
        forCells(i, [&](std::size_t k) { (*listed)[static_cast<std::size_t>(fill[k]++)] = id; });
    }
}

void ARRANGEMENT::makeGrid() {
    std::vector<std::int32_t> boundary;
    double lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
        const PIECE& q = pieces_[p];
        if (q.count[0] % 2 == 0 && q.count[1] % 2 == 0) continue;
        for (std::int32_t v : {q.u, q.v}) {
            const PT& pt = points_[static_cast<std::size_t>(v)];
            lo_x = boundary.empty() ? pt.x : std::min(lo_x, pt.x);
            lo_y = boundary.empty() ? pt.y : std::min(lo_y, pt.y);
            hi_x = boundary.empty() ? pt.x : std::max(hi_x, pt.x);
            hi_y = boundary.empty() ? pt.y : std::max(hi_y, pt.y);
        }
        boundary.push_back(static_cast<std::int32_t>(p));
    }
    const double side = std::max({hi_x - lo_x, hi_y - lo_y, 1e-9});
    const double per_side = std::clamp(std::sqrt(static_cast<double>(boundary.size())), 1.0, 1024.0);
    cell_ = side / per_side;
    grid_x_ = lo_x;
    grid_y_ = lo_y;
    columns_ = static_cast<std::int64_t>((hi_x - lo_x) / cell_) + 1;
    rows_ = static_cast<std::int64_t>((hi_y - lo_y) / cell_) + 1;
    auto forCells = [&](std::int32_t p, auto visit) {
        const PIECE& q = pieces_[static_cast<std::size_t>(p)];
        PT a = points_[static_cast<std::size_t>(q.u)], b = points_[static_cast<std::size_t>(q.v)];
        if (a.x > b.x) std::swap(a, b);
        const std::int64_t c0 = columnOf(a.x), c1 = columnOf(b.x);
        for (std::int64_t c = c0; c <= c1; ++c) {
            // The piece's y over this column, a row of margin either way.
            const double x0 = std::max(a.x, grid_x_ + cell_ * static_cast<double>(c));
            const double x1 = std::min(b.x, grid_x_ + cell_ * static_cast<double>(c + 1));
            double y0 = a.y, y1 = b.y;
            if (b.x > a.x) {
                y0 = a.y + (x0 - a.x) * (b.y - a.y) / (b.x - a.x);
                y1 = a.y + (x1 - a.x) * (b.y - a.y) / (b.x - a.x);
            }
            const std::int64_t r0 = std::max<std::int64_t>(0, rowOf(std::min(y0, y1)) - 1);
            const std::int64_t r1 = std::min<std::int64_t>(rows_ - 1, rowOf(std::max(y0, y1)) + 1);
            for (std::int64_t r = r0; r <= r1; ++r) visit(static_cast<std::size_t>(r * columns_ + c));
        }
    };
    fillCells(static_cast<std::size_t>(columns_ * rows_), boundary.size(),
              [&](std::size_t i, auto visit) { forCells(boundary[i], visit); },
              [&](std::size_t i) { return boundary[i]; }, &cell_start_, &cell_items_);
}

void ARRANGEMENT::cutEdges(std::vector<std::int32_t>* cut_start, std::vector<std::pair<double, PT>>* cut_list) {
    const double tol = frame_.tol;
    const std::size_t n = edges_.size();
    // The cuts as found (edge, parameter, point), grouped by edge afterwards
    // in the order found.
    struct CUT {
        std::int32_t edge;
        double t;
        PT p;
    };
    std::vector<CUT> found;
    // Candidate pairs by square cells: an edge is listed in every cell that
    // holds a point within the merge distance of it, so two edges that come
    // that close share a cell.
    double lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (const PT& p : {edges_[i].a, edges_[i].b}) {
            lo_x = i == 0 ? p.x : std::min(lo_x, p.x);
            lo_y = i == 0 ? p.y : std::min(lo_y, p.y);
            hi_x = i == 0 ? p.x : std::max(hi_x, p.x);
            hi_y = i == 0 ? p.y : std::max(hi_y, p.y);
        }
    // Cells as long as the edges are on average (so that an edge passes
    // through a few cells and the cells hold a few edges each), but no
    // longer than the side over the square root of the edge count (long
    // edges that meet in one place, as a star's, spread over more cells),
    // at most 2^20 a side. Only the cells edges pass through are listed.
    const double side = std::max(hi_x - lo_x, hi_y - lo_y);
    double length = 0;
    for (const EDGE& e : edges_) length += std::max(std::fabs(e.b.x - e.a.x), std::fabs(e.b.y - e.a.y));
    length /= static_cast<double>(std::max<std::size_t>(n, 1));
    const double cell = std::max({side / 1048576.0, std::min(length, side / std::sqrt(static_cast<double>(std::max<std::size_t>(n, 1)))), 4 * tol});
    const std::int64_t columns = static_cast<std::int64_t>((hi_x - lo_x) / cell) + 1;
    const std::int64_t rows = static_cast<std::int64_t>((hi_y - lo_y) / cell) + 1;
    auto columnOf = [&](double x) {
        return static_cast<std::int64_t>(std::clamp(std::floor((x - lo_x) / cell), 0.0, double(columns - 1)));
    };
    auto rowOf = [&](double y) {
        return static_cast<std::int64_t>(std::clamp(std::floor((y - lo_y) / cell), 0.0, double(rows - 1)));
    };
    auto forCells = [&](std::size_t i, auto visit) {
        PT a = edges_[i].a, b = edges_[i].b;
        if (a.x > b.x) std::swap(a, b);
        const std::int64_t c0 = columnOf(a.x - tol), c1 = columnOf(b.x + tol);
        for (std::int64_t c = c0; c <= c1; ++c) {
            const double x0 = std::clamp(lo_x + cell * static_cast<double>(c) - tol, a.x, b.x);
            const double x1 = std::clamp(lo_x + cell * static_cast<double>(c + 1) + tol, a.x, b.x);
            double y0 = a.y, y1 = b.y;
            if (b.x > a.x) {
                y0 = a.y + (x0 - a.x) * (b.y - a.y) / (b.x - a.x);
                y1 = a.y + (x1 - a.x) * (b.y - a.y) / (b.x - a.x);
            }
            const std::int64_t r0 = rowOf(std::min(y0, y1) - tol), r1 = rowOf(std::max(y0, y1) + tol);
            for (std::int64_t r = r0; r <= r1; ++r) visit(static_cast<std::size_t>(r * columns + c));
        }
    };
    // The cells each edge passes through, in the edge's order, then sorted
    // by cell (each cell's edges in their order): runs of one cell.
    std::vector<std::int32_t> edge_first(n + 1, 0);
    std::vector<KEYED> incidence;
    incidence.reserve(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        edge_first[i] = static_cast<std::int32_t>(incidence.size());
        forCells(i, [&](std::size_t k) { incidence.push_back({k, static_cast<std::int32_t>(incidence.size())}); });
    }
    edge_first[n] = static_cast<std::int32_t>(incidence.size());
    std::vector<std::int32_t> edge_of(incidence.size());
    for (std::size_t i = 0; i < n; ++i)
        for (std::int32_t k = edge_first[i]; k < edge_first[i + 1]; ++k) edge_of[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(i);
    radixSort(&incidence, bitsOf(static_cast<std::uint64_t>(columns * rows)));
    // run_of[incidence as listed] = its cell's run; the runs' edges.
    std::vector<std::int32_t> run_of(incidence.size()), run_start, run_edges(incidence.size());
    for (std::size_t k = 0; k < incidence.size(); ++k) {
        if (k == 0 || incidence[k].key != incidence[k - 1].key) run_start.push_back(static_cast<std::int32_t>(k));
        run_of[static_cast<std::size_t>(incidence[k].index)] = static_cast<std::int32_t>(run_start.size() - 1);
        run_edges[k] = edge_of[static_cast<std::size_t>(incidence[k].index)];
    }
    run_start.push_back(static_cast<std::int32_t>(incidence.size()));

    // The point p lies on edge e (away from its ends): its parameter.
    auto onEdge = [&](const EDGE& e, PT p, double* t) {
        const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
        const double len2 = dx * dx + dy * dy;
        if (len2 <= 0) return false;
        const double s = ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2;
        const double len = std::sqrt(len2);
        if (s * len <= tol || (1 - s) * len <= tol) return false;
        const double dist = std::fabs(cross(e.a, e.b, p)) / len;
        if (dist > tol) return false;
        *t = s;
        return true;
    };
    auto near = [&](PT a, PT b) { return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol; };

    auto testPair = [&](std::int32_t i, std::int32_t j) {
        const EDGE& e = edges_[static_cast<std::size_t>(i)];
        const EDGE& f = edges_[static_cast<std::size_t>(j)];
        if (std::max(f.a.y, f.b.y) < std::min(e.a.y, e.b.y) - tol || std::min(f.a.y, f.b.y) > std::max(e.a.y, e.b.y) + tol ||
            std::max(f.a.x, f.b.x) < std::min(e.a.x, e.b.x) - tol || std::min(f.a.x, f.b.x) > std::max(e.a.x, e.b.x) + tol)
            return;
        bool touched = near(e.a, f.a) || near(e.a, f.b) || near(e.b, f.a) || near(e.b, f.b);
        double t = 0;
        if (onEdge(e, f.a, &t)) { found.push_back({i, t, f.a}); touched = true; }
        if (onEdge(e, f.b, &t)) { found.push_back({i, t, f.b}); touched = true; }
        if (onEdge(f, e.a, &t)) { found.push_back({j, t, e.a}); touched = true; }
        if (onEdge(f, e.b, &t)) { found.push_back({j, t, e.b}); touched = true; }
        if (touched) return;
        const double o1 = cross(e.a, e.b, f.a), o2 = cross(e.a, e.b, f.b);
        const double o3 = cross(f.a, f.b, e.a), o4 = cross(f.a, f.b, e.b);
        if (!((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))) return;
        if (!((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return;
        const double s = o3 / (o3 - o4);  // along e
        const double u = o1 / (o1 - o2);  // along f
        const PT x{e.a.x + (e.b.x - e.a.x) * s, e.a.y + (e.b.y - e.a.y) * s};
        found.push_back({i, s, x});
        found.push_back({j, u, x});
    };
    std::vector<std::int32_t> last(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        for (std::int32_t k = edge_first[i]; k < edge_first[i + 1]; ++k) {
            const std::size_t run = static_cast<std::size_t>(run_of[static_cast<std::size_t>(k)]);
            for (std::int32_t at = run_start[run]; at < run_start[run + 1]; ++at) {
                const std::int32_t j = run_edges[static_cast<std::size_t>(at)];
                if (static_cast<std::size_t>(j) <= i || last[static_cast<std::size_t>(j)] == static_cast<std::int32_t>(i)) continue;
                last[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(i);
                testPair(static_cast<std::int32_t>(i), j);
            }
        }
    // Each edge's cuts in the order found, sorted along the edge.
    cut_start->assign(n + 1, 0);
    std::vector<std::int32_t>& first = *cut_start;
    for (const CUT& c : found) ++first[static_cast<std::size_t>(c.edge) + 1];
    for (std::size_t i = 1; i <= n; ++i) first[i] += first[i - 1];
    cut_list->resize(found.size());
    std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
    for (const CUT& c : found) (*cut_list)[static_cast<std::size_t>(fill[static_cast<std::size_t>(c.edge)]++)] = {c.t, c.p};
    for (std::size_t i = 0; i < n; ++i)
        std::sort(cut_list->begin() + first[i], cut_list->begin() + first[i + 1],
                  [](const auto& a, const auto& b) { return a.first < b.first; });
}

void ARRANGEMENT::build() {
    std::vector<std::int32_t> cut_start;
    std::vector<std::pair<double, PT>> cut_list;
    cutEdges(&cut_start, &cut_list);

    // Every point of every piece, then merged when closer than the merge
    // distance (in both coordinates).
    struct RAW {
        std::int32_t first;  // index of the edge's first point in raw
        std::int32_t count;
        int operand;
    };
    std::vector<PT> raw;
    raw.reserve(2 * edges_.size() + cut_list.size());
    std::vector<RAW> chains;
    chains.reserve(edges_.size());
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        RAW chain{static_cast<std::int32_t>(raw.size()), 0, edges_[i].operand};
        raw.push_back(edges_[i].a);
        for (std::int32_t k = cut_start[i]; k < cut_start[i + 1]; ++k) raw.push_back(cut_list[static_cast<std::size_t>(k)].second);
        raw.push_back(edges_[i].b);
        chain.count = static_cast<std::int32_t>(raw.size()) - chain.first;
        chains.push_back(chain);
    }
    CLUSTERS clusters;
    clusters.parent.resize(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) clusters.parent[i] = static_cast<std::int32_t>(i);
    mergeClose(raw, &clusters, frame_.tol);
    std::vector<std::int32_t> vertex(raw.size(), -1);
    std::vector<std::int32_t> root_vertex(raw.size(), -1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::int32_t r = clusters.find(static_cast<std::int32_t>(i));
        if (root_vertex[static_cast<std::size_t>(r)] < 0) {
            root_vertex[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(points_.size());
            points_.push_back(raw[static_cast<std::size_t>(r)]);
        }
        vertex[i] = root_vertex[static_cast<std::size_t>(r)];
    }

    // The distinct pieces with their counts per operand, found through the
    // pieces listed at their lower vertex.
    std::vector<std::int32_t> head(points_.size(), -1), next;
    next.reserve(raw.size());
    pieces_.reserve(raw.size());
    chain_pieces_.reserve(raw.size());
    chain_range_.reserve(chains.size());
    const bool tracked = !sources_.empty();
    // The parameter along edge i of its chain's point k.
    auto paramAt = [&](std::size_t i, std::int32_t k, std::int32_t count) {
        if (k == 0) return 0.0;
        if (k == count - 1) return 1.0;
        return cut_list[static_cast<std::size_t>(cut_start[i] + k - 1)].first;
    };
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const RAW& chain = chains[i];
        const std::size_t start = chain_pieces_.size();
        for (std::int32_t k = 0; k + 1 < chain.count; ++k) {
            const std::int32_t u = vertex[static_cast<std::size_t>(chain.first + k)];
            const std::int32_t v = vertex[static_cast<std::size_t>(chain.first + k + 1)];
            if (u == v) continue;
            const std::int32_t lo = std::min(u, v), hi = std::max(u, v);
            std::int32_t at = head[static_cast<std::size_t>(lo)];
            while (at >= 0) {
                const PIECE& q = pieces_[static_cast<std::size_t>(at)];
                if (std::max(q.u, q.v) == hi) break;
                at = next[static_cast<std::size_t>(at)];
            }
            if (at < 0) {
                at = static_cast<std::int32_t>(pieces_.size());
                pieces_.push_back(PIECE{u, v, {0, 0}});
                if (tracked)
                    piece_sources_.push_back(PIECE_SOURCE{static_cast<std::int32_t>(i), paramAt(i, k, chain.count),
                                                          paramAt(i, k + 1, chain.count)});
                next.push_back(head[static_cast<std::size_t>(lo)]);
                head[static_cast<std::size_t>(lo)] = at;
            }
            ++pieces_[static_cast<std::size_t>(at)].count[chain.operand];
            chain_pieces_.emplace_back(at, pieces_[static_cast<std::size_t>(at)].u == u);
        }
        chain_range_.emplace_back(start, chain_pieces_.size());
    }
    classify();
}

// Two rays from the piece's middle along x (along y for a piece nearer the
// horizontal), one towards the nearer side of the grid and one the other
// way, walk the grid a cell at a time in turn. Each counts the boundary
// pieces of each operand it crosses, each crossing in the cell that holds its
// point. A ray ends at the side of the grid, where the count is the
// membership, or at a crossing of a piece whose sides are already known and
// that lies clear of every other crossing and of the cell's far side by the
// merge distance: the membership is then that of the known side facing the
// piece's middle, changed by the crossings before it. The ray leaves on one
// side of the piece, and the other side differs by the parity of the piece's
// own count.
void ARRANGEMENT::sideMembership(std::size_t piece_index, bool left[2], bool right[2]) {
    const PIECE& piece = pieces_[piece_index];
    const PT a = points_[static_cast<std::size_t>(piece.u)], b = points_[static_cast<std::size_t>(piece.v)];
    const PT m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double dx = b.x - a.x, dy = b.y - a.y;
    const bool along_x = std::fabs(dy) >= std::fabs(dx);
    const std::int64_t c_m = columnOf(m.x), r_m = rowOf(m.y);
    const double margin = frame_.tol;
    struct RAY {
        std::int64_t step, k = 0, steps;
        bool inside[2] = {false, false};
    };
    // Towards the nearer side of the grid first.
    const bool forwards = along_x ? c_m >= columns_ / 2 : r_m >= rows_ / 2;
    RAY rays[2];
    rays[0].step = forwards ? 1 : -1;
    rays[1].step = -rays[0].step;
    for (RAY& ray : rays) {
        const bool up = ray.step > 0;
        ray.steps = along_x ? (up ? columns_ - c_m : c_m + 1) : (up ? rows_ - r_m : r_m + 1);
    }
    // One cell of a ray; true when the ray has its answer in inside.
    auto advance = [&](RAY& ray) {
        if (ray.k >= ray.steps) return true;
        const std::int64_t c = along_x ? c_m + ray.step * ray.k : c_m, r = along_x ? r_m : r_m + ray.step * ray.k;
        ++ray.k;
        const bool up = ray.step > 0;
        hits_.clear();
        bool known = false;
        const std::size_t cell = static_cast<std::size_t>(r * columns_ + c);
        for (std::int32_t at = cell_start_[cell]; at < cell_start_[cell + 1]; ++at) {
            const std::int32_t p = cell_items_[static_cast<std::size_t>(at)];
            if (static_cast<std::size_t>(p) == piece_index) continue;
            const PIECE& q = pieces_[static_cast<std::size_t>(p)];
            const PT e = points_[static_cast<std::size_t>(q.u)], f = points_[static_cast<std::size_t>(q.v)];
            double distance = 0;
            if (along_x) {
                if ((e.y > m.y) == (f.y > m.y)) continue;
                const double x = e.x + (m.y - e.y) * (f.x - e.x) / (f.y - e.y);
                if ((up ? x <= m.x : x >= m.x) || columnOf(x) != c) continue;
                distance = up ? x - m.x : m.x - x;
            } else {
                if ((e.x > m.x) == (f.x > m.x)) continue;
                const double y = e.y + (m.x - e.x) * (f.y - e.y) / (f.x - e.x);
                if ((up ? y <= m.y : y >= m.y) || rowOf(y) != r) continue;
                distance = up ? y - m.y : m.y - y;
            }
            hits_.push_back({distance, p});
            known = known || left_[static_cast<std::size_t>(p)] >= 0;
        }
        auto toggle = [&](std::int32_t p) {
            const PIECE& q = pieces_[static_cast<std::size_t>(p)];
            for (int op = 0; op < 2; ++op)
                if (q.count[op] % 2) ray.inside[op] = !ray.inside[op];
        };
        if (known) {
            std::sort(hits_.begin(), hits_.end());
            // The far side of the cell, as a distance from the middle.
            const double far = along_x ? (up ? grid_x_ + cell_ * static_cast<double>(c + 1) - m.x
                                             : m.x - (grid_x_ + cell_ * static_cast<double>(c)))
                                       : (up ? grid_y_ + cell_ * static_cast<double>(r + 1) - m.y
                                             : m.y - (grid_y_ + cell_ * static_cast<double>(r)));
            for (std::size_t i = 0; i < hits_.size(); ++i) {
                const auto [distance, p] = hits_[i];
                const std::size_t pi = static_cast<std::size_t>(p);
                const double before = i == 0 ? 0.0 : hits_[i - 1].first;
                const double after = i + 1 < hits_.size() ? hits_[i + 1].first : far;
                if (left_[pi] >= 0 && distance - before > margin && after - distance > margin) {
                    // The side of the piece the ray comes from: the middle
                    // lies left of q.u -> q.v when the piece crosses the ray
                    // from its right to its left.
                    const PIECE& q = pieces_[pi];
                    const PT e = points_[static_cast<std::size_t>(q.u)], f = points_[static_cast<std::size_t>(q.v)];
                    const double ray_x = along_x ? double(ray.step) : 0.0, ray_y = along_x ? 0.0 : double(ray.step);
                    const bool from_left = (f.x - e.x) * ray_y - (f.y - e.y) * ray_x < 0;
                    const std::int8_t side = from_left ? left_[pi] : right_[pi];
                    for (int op = 0; op < 2; ++op) ray.inside[op] = ray.inside[op] != (((side >> op) & 1) != 0);
                    return true;
                }
                toggle(p);
            }
        } else {
            for (const auto& hit : hits_) toggle(hit.second);
        }
        return ray.k >= ray.steps;
    };
    const RAY* done = nullptr;
    while (!done) {
        if (advance(rays[0])) done = &rays[0];
        else if (advance(rays[1])) done = &rays[1];
    }
    // The ray leaves on the left when it points left of a -> b.
    const double ray_x = along_x ? double(done->step) : 0.0, ray_y = along_x ? 0.0 : double(done->step);
    const bool ray_left = dx * ray_y - dy * ray_x > 0;
    for (int op = 0; op < 2; ++op) {
        const bool inside = done->inside[op];
        const bool other = (piece.count[op] % 2) ? !inside : inside;
        left[op] = ray_left ? inside : other;
        right[op] = ray_left ? other : inside;
    }
}

void ARRANGEMENT::sideMembershipByAllPieces(std::size_t piece_index, bool left[2], bool right[2]) const {
    const PIECE& piece = pieces_[piece_index];
    const PT a = points_[static_cast<std::size_t>(piece.u)], b = points_[static_cast<std::size_t>(piece.v)];
    const PT m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double dx = b.x - a.x, dy = b.y - a.y;
    const bool along_x = std::fabs(dy) >= std::fabs(dx);
    bool inside[2] = {false, false};
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
        const PIECE& q = pieces_[p];
        if (p == piece_index || (q.count[0] % 2 == 0 && q.count[1] % 2 == 0)) continue;
        const PT e = points_[static_cast<std::size_t>(q.u)], f = points_[static_cast<std::size_t>(q.v)];
        if (along_x) {
            if ((e.y > m.y) == (f.y > m.y)) continue;
            if (e.x + (m.y - e.y) * (f.x - e.x) / (f.y - e.y) <= m.x) continue;
        } else {
            if ((e.x > m.x) == (f.x > m.x)) continue;
            if (e.y + (m.x - e.x) * (f.y - e.y) / (f.x - e.x) <= m.y) continue;
        }
        for (int op = 0; op < 2; ++op)
            if (q.count[op] % 2) inside[op] = !inside[op];
    }
    // The ray (towards +x or +y) leaves on the left when it points left of
    // a -> b.
    const bool ray_left = along_x ? dy < 0 : dx > 0;
    for (int op = 0; op < 2; ++op) {
        const bool other = (piece.count[op] % 2) ? !inside[op] : inside[op];
        left[op] = ray_left ? inside[op] : other;
        right[op] = ray_left ? other : inside[op];
    }
}

void ARRANGEMENT::classify() {
    // The boundary pieces at each vertex.
    std::vector<std::int32_t> first(points_.size() + 1, 0);
    for (const PIECE& q : pieces_)
        if (q.count[0] % 2 || q.count[1] % 2) {
            ++first[static_cast<std::size_t>(q.u) + 1];
            ++first[static_cast<std::size_t>(q.v) + 1];
        }
    for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<std::int32_t> at(static_cast<std::size_t>(first.back()));
    {
        std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
        for (std::size_t p = 0; p < pieces_.size(); ++p) {
            const PIECE& q = pieces_[p];
            if (q.count[0] % 2 == 0 && q.count[1] % 2 == 0) continue;
            at[static_cast<std::size_t>(fill[static_cast<std::size_t>(q.u)]++)] = static_cast<std::int32_t>(p);
            at[static_cast<std::size_t>(fill[static_cast<std::size_t>(q.v)]++)] = static_cast<std::int32_t>(p);
        }
    }
    left_.assign(pieces_.size(), -1);
    right_.assign(pieces_.size(), -1);
    auto bits = [](const bool m[2]) { return static_cast<std::int8_t>((m[0] ? 1 : 0) | (m[1] ? 2 : 0)); };
    // The membership on the left and right of the walk, carried from piece
    // to piece along each edge and on into the next edge of the same loop.
    std::int8_t l = -1, r = -1;
    std::int32_t prev = -1;
    bool prev_forward = true;
    for (std::size_t e = 0; e < chain_range_.size(); ++e) {
        const auto [begin, end] = chain_range_[e];
        const bool continues = e > 0 && edges_[e].operand == edges_[e - 1].operand && edges_[e].a.x == edges_[e - 1].b.x &&
                               edges_[e].a.y == edges_[e - 1].b.y;
        if (!continues) {
            l = r = -1;
            prev = -1;
        }
        for (std::size_t k = begin; k < end; ++k) {
            const auto [piece, forward] = chain_pieces_[k];
            const std::size_t pi = static_cast<std::size_t>(piece);
            const PIECE& cur = pieces_[pi];
            if (prev >= 0 && l >= 0) {
                // Round the vertex between the two pieces: the pieces leaving
                // it inside the turn on either side toggle that side.
                const PIECE& before = pieces_[static_cast<std::size_t>(prev)];
                const std::int32_t v = forward ? cur.u : cur.v;
                const std::int32_t from = prev_forward ? before.u : before.v;
                const std::int32_t to = forward ? cur.v : cur.u;
                if ((prev_forward ? before.v : before.u) != v) {
                    l = r = -1;
                } else {
                    const PT pv = points_[static_cast<std::size_t>(v)];
                    const PT back = points_[static_cast<std::size_t>(from)];  // along -d1
                    const PT ahead = points_[static_cast<std::size_t>(to)];   // along d2
                    const double turn = cross(pv, ahead, back);
                    const bool straight_back = turn == 0 && (ahead.x - pv.x) * (back.x - pv.x) + (ahead.y - pv.y) * (back.y - pv.y) > 0;
                    if (straight_back) {
                        l = r = -1;
                    } else {
                        // w strictly inside the turn from d2 round to -d1
                        // (counter-clockwise): the left side's sector.
                        auto inLeft = [&](PT w) {
                            const double a = cross(pv, ahead, w), b = cross(pv, w, back);
                            if (turn > 0) return a > 0 && b > 0;
                            if (turn < 0) return a > 0 || b > 0;
                            return a > 0;  // straight on: the left half-plane
                        };
                        for (std::int32_t k2 = first[static_cast<std::size_t>(v)]; k2 < first[static_cast<std::size_t>(v) + 1]; ++k2) {
                            const std::int32_t q = at[static_cast<std::size_t>(k2)];
                            if (q == prev || q == piece) continue;
                            const PIECE& qp = pieces_[static_cast<std::size_t>(q)];
                            const PT w = points_[static_cast<std::size_t>(qp.u == v ? qp.v : qp.u)];
                            const std::int8_t toggle =
                                static_cast<std::int8_t>((qp.count[0] % 2 ? 1 : 0) | (qp.count[1] % 2 ? 2 : 0));
                            if (cross(pv, ahead, w) == 0 || cross(pv, back, w) == 0) {
                                // Along one of the two pieces but not one of them:
                                // not a planar vertex; ask the ray.
                                l = r = -1;
                                break;
                            }
                            if (inLeft(w)) l = static_cast<std::int8_t>(l ^ toggle);
                            else r = static_cast<std::int8_t>(r ^ toggle);
                        }
                    }
                }
            }
            if (left_[pi] < 0) {
                if (l < 0) {
                    // The first few rays test every piece; the grid pays
                    // for itself only over many.
                    bool lm[2], rm[2];
                    if (++rays_ <= FEW_RAYS) {
                        sideMembershipByAllPieces(pi, lm, rm);
                    } else {
                        if (cell_start_.empty()) makeGrid();
                        sideMembership(pi, lm, rm);
                    }
                    left_[pi] = bits(lm);
                    right_[pi] = bits(rm);
                } else {
                    left_[pi] = forward ? l : r;
                    right_[pi] = forward ? r : l;
                }
            }
            // Go on from what the piece holds.
            l = forward ? left_[pi] : right_[pi];
            r = forward ? right_[pi] : left_[pi];
            prev = piece;
            prev_forward = forward;
        }
    }
}

bool ARRANGEMENT::trace(int operation, std::vector<std::vector<PT>>* rings, std::vector<std::vector<STEP>>* steps_out) {
    auto member = [operation](bool a, bool b) {
        return operation == 0 ? (a || b) : operation == 1 ? (a && !b) : (a && b);
    };
    // The kept pieces, directed.
    struct DIRECTED {
        std::int32_t from, to;
        double angle;
        bool used;
        std::int32_t piece;
    };
    std::vector<DIRECTED> kept;
    for (std::size_t index = 0; index < pieces_.size(); ++index) {
        const PIECE& piece = pieces_[index];
        const bool l = member(left_[index] & 1, left_[index] & 2), r = member(right_[index] & 1, right_[index] & 2);
        if (l == r) continue;
        const std::int32_t from = l ? piece.u : piece.v, to = l ? piece.v : piece.u;
        kept.push_back(DIRECTED{from, to, 0.0, false, static_cast<std::int32_t>(index)});
    }
    // Outgoing pieces per vertex.
    std::vector<std::int32_t> first(points_.size() + 1, 0);
    for (const DIRECTED& d : kept) ++first[static_cast<std::size_t>(d.from) + 1];
    for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<std::int32_t> out(kept.size());
    {
        std::vector<std::int32_t> fill(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < kept.size(); ++k)
            out[static_cast<std::size_t>(fill[static_cast<std::size_t>(kept[k].from)]++)] = static_cast<std::int32_t>(k);
    }
    // Angles only where a choice is made: at a vertex left by more than one
    // kept piece, for those pieces and the pieces that arrive there.
    auto branches = [&](std::int32_t v) {
        return first[static_cast<std::size_t>(v) + 1] - first[static_cast<std::size_t>(v)] > 1;
    };
    for (DIRECTED& d : kept)
        if (branches(d.from) || branches(d.to)) {
            const PT a = points_[static_cast<std::size_t>(d.from)], b = points_[static_cast<std::size_t>(d.to)];
            d.angle = std::atan2(b.y - a.y, b.x - a.x);
        }
    // Where each vertex stands in the ring being split (-1 not in it).
    std::vector<std::int32_t> position(points_.size(), -1);
    constexpr double TWO_PI = 6.283185307179586;
    for (std::size_t s = 0; s < kept.size(); ++s) {
        if (kept[s].used) continue;
        std::vector<std::int32_t> ring;  // vertices in order
        std::vector<std::int32_t> ring_kept;  // the kept piece leaving each
        std::int32_t cur = static_cast<std::int32_t>(s);
        std::size_t steps = 0;
        for (;;) {
            DIRECTED& d = kept[static_cast<std::size_t>(cur)];
            d.used = true;
            ring.push_back(d.from);
            if (steps_out) ring_kept.push_back(cur);
            if (++steps > kept.size()) return false;
            // The first outgoing piece clockwise from the way back.
            const double back = d.angle + (d.angle > 0 ? -TWO_PI / 2 : TWO_PI / 2);
            std::int32_t next = -1;
            double best = 0;
            if (!branches(d.to)) {
                if (first[static_cast<std::size_t>(d.to)] < first[static_cast<std::size_t>(d.to) + 1])
                    next = out[static_cast<std::size_t>(first[static_cast<std::size_t>(d.to)])];
            } else {
                for (std::int32_t k = first[static_cast<std::size_t>(d.to)]; k < first[static_cast<std::size_t>(d.to) + 1]; ++k) {
                    const std::int32_t c = out[static_cast<std::size_t>(k)];
                    double cw = back - kept[static_cast<std::size_t>(c)].angle;
                    while (cw <= 0) cw += TWO_PI;
                    while (cw > TWO_PI) cw -= TWO_PI;
                    if (next < 0 || cw < best) {
                        best = cw;
                        next = c;
                    }
                }
            }
            if (next < 0) return false;
            if (next == static_cast<std::int32_t>(s)) break;
            if (kept[static_cast<std::size_t>(next)].used) return false;
            cur = next;
        }
        // Split where the ring meets itself (with steps, the kept piece
        // leaving each vertex goes along: a vertex met again leaves by the
        // piece it leaves by now).
        std::vector<std::int32_t> stack, stack_kept;
        auto emit = [&](std::size_t from) {
            std::vector<PT> pts;
            pts.reserve(stack.size() - from);
            for (std::size_t k = from; k < stack.size(); ++k) pts.push_back(points_[static_cast<std::size_t>(stack[k])]);
            rings->push_back(std::move(pts));
            if (!steps_out) return;
            std::vector<STEP> loop_steps;
            loop_steps.reserve(stack.size() - from);
            for (std::size_t k = from; k < stack.size(); ++k) {
                const DIRECTED& d = kept[static_cast<std::size_t>(stack_kept[k])];
                loop_steps.push_back(STEP{d.piece, pieces_[static_cast<std::size_t>(d.piece)].u == d.from});
            }
            steps_out->push_back(std::move(loop_steps));
        };
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const std::int32_t v = ring[i];
            const std::int32_t at = position[static_cast<std::size_t>(v)];
            if (at >= 0) {
                const std::size_t start = static_cast<std::size_t>(at);
                for (std::size_t k = start + 1; k < stack.size(); ++k) position[static_cast<std::size_t>(stack[k])] = -1;
                emit(start);
                stack.resize(start + 1);
                if (steps_out) {
                    stack_kept.resize(start + 1);
                    stack_kept[start] = ring_kept[i];
                }
                continue;
            }
            position[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(stack.size());
            stack.push_back(v);
            if (steps_out) stack_kept.push_back(ring_kept[i]);
        }
        for (std::int32_t v : stack) position[static_cast<std::size_t>(v)] = -1;
        emit(0);
    }
    return true;
}

// Twice the ring's signed area.
double twiceArea(const std::vector<PT>& ring) {
    double twice = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PT& p = ring[i];
        const PT& q = ring[(i + 1) % n];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice;
}

// Whether q continues the way from p to r straight on (within half the
// merge distance of the line, and between its ends).
bool continuesStraight(PT p, PT q, PT r, double tol) {
    const double len = std::hypot(r.x - p.x, r.y - p.y);
    const double dot = (q.x - p.x) * (r.x - q.x) + (q.y - p.y) * (r.y - q.y);
    return len > 0 && std::fabs(cross(p, q, r)) <= tol * len * 0.5 && dot > 0;
}

// Drops vertices that continue their edge straight on and answers the ring's
// signed area (twice).
double cleanRing(std::vector<PT>* ring, double tol) {
    bool changed = true;
    while (changed && ring->size() >= 3) {
        changed = false;
        std::vector<PT> kept;
        const std::size_t n = ring->size();
        for (std::size_t i = 0; i < n; ++i) {
            const PT& q = (*ring)[i];
            if (continuesStraight((*ring)[(i + n - 1) % n], q, (*ring)[(i + 1) % n], tol)) {
                changed = true;
                continue;
            }
            kept.push_back(q);
        }
        if (changed) *ring = std::move(kept);
    }
    return twiceArea(*ring);
}

// The stretch of the cubic between the parameters a and b (from a to b, so
// reversed when b < a), split off by de Casteljau.
CUBIC subCubic(const CUBIC& whole, double a, double b) {
    auto split = [](const CUBIC& c, double t, CUBIC* left, CUBIC* right) {
        auto mix = [t](PT p, PT q) { return PT{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}; };
        const PT p01 = mix(c.c[0], c.c[1]), p12 = mix(c.c[1], c.c[2]), p23 = mix(c.c[2], c.c[3]);
        const PT p012 = mix(p01, p12), p123 = mix(p12, p23), mid = mix(p012, p123);
        *left = CUBIC{{c.c[0], p01, p012, mid}};
        *right = CUBIC{{mid, p123, p23, c.c[3]}};
    };
    if (b < a) {
        const CUBIC forward = subCubic(whole, b, a);
        return CUBIC{{forward.c[3], forward.c[2], forward.c[1], forward.c[0]}};
    }
    CUBIC head, tail, rest;
    split(whole, b, &head, &tail);  // head: 0 to b
    if (b <= 0) return CUBIC{{head.c[0], head.c[0], head.c[0], head.c[0]}};
    split(head, a / b, &rest, &tail);  // tail: a to b
    return tail;
}

// A traced ring with the steps it runs along, as a loop of elements: each
// run of steps along one curve's stretch, parameter after parameter, becomes
// that stretch of the curve (its ends moved onto the ring's points, its
// handles with them); straight steps become lines, those that go straight on
// one line. Null after a failure.
LOOP* curveLoop(const ARRANGEMENT& arrangement, const std::vector<PT>& ring, const std::vector<STEP>& steps,
                const std::vector<CUBIC>& cubics, const FRAME& frame, const char* location) {
    ENGINE_ROUTINE;
    // Parameters closer than this are one (a piece shorter than the merge
    // distance may have gone).
    constexpr double SAME_PARAMETER = 1e-3;
    struct ITEM {
        std::int32_t curve;  // -1 a line
        double ta, tb;
        PT from, to;
    };
    auto joins = [](const ITEM& a, const ITEM& b) {
        return a.curve >= 0 && a.curve == b.curve && std::fabs(b.ta - a.tb) <= SAME_PARAMETER &&
               (a.tb - a.ta > 0) == (b.tb - b.ta > 0);
    };
    auto straightOn = [&](const ITEM& a, const ITEM& b) {
        return a.curve < 0 && b.curve < 0 && continuesStraight(a.from, a.to, b.to, frame.tol);
    };
    std::vector<ITEM> items;
    const std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k) {
        const SEG seg = arrangement.sourceOf(steps[k]);
        const ITEM item{seg.curve, seg.t0, seg.t1, ring[k], ring[(k + 1) % n]};
        if (!items.empty() && (joins(items.back(), item) || straightOn(items.back(), item))) {
            items.back().tb = item.tb;
            items.back().to = item.to;
            continue;
        }
        items.push_back(item);
    }
    // The ring's start may have cut a run in two.
    while (items.size() > 1 && (joins(items.back(), items.front()) || straightOn(items.back(), items.front()))) {
        items.front().ta = items.back().ta;
        items.front().from = items.back().from;
        items.pop_back();
    }
    auto toFloat = [&](PT p) {
        return FLOAT_POINT(static_cast<float>(p.x + frame.ox), static_cast<float>(p.y + frame.oy));
    };
    std::unique_ptr<LOOP> loop(new (std::nothrow) LOOP);
    if (!loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    constexpr std::uint16_t BEZIER_ELMT = 5;
    constexpr std::int16_t WHOLE_SEGMENT = 10;
    for (const ITEM& item : items) {
        if (item.curve < 0) {
            loop->addAShapeElmt(toFloat(item.from), toFloat(item.to));
        } else {
            CUBIC c = subCubic(cubics[static_cast<std::size_t>(item.curve)], item.ta, item.tb);
            const PT d0{item.from.x - c.c[0].x, item.from.y - c.c[0].y}, d3{item.to.x - c.c[3].x, item.to.y - c.c[3].y};
            c.c[1] = PT{c.c[1].x + d0.x, c.c[1].y + d0.y};
            c.c[2] = PT{c.c[2].x + d3.x, c.c[2].y + d3.y};
            const FLOAT_POINT s = toFloat(item.from), c1 = toFloat(c.c[1]), c2 = toFloat(c.c[2]), e = toFloat(item.to);
            const CONTROL_PT cp[4] = {{s.x, s.y}, {c1.x, c1.y}, {c2.x, c2.y}, {e.x, e.y}};
            loop->addAShapeElmt(BEZIER_ELMT, 0.0f, 1.0f, cp, WHOLE_SEGMENT);
        }
        if (statusFailed()) return nullptr;
    }
    loop->update(FALSE);
    if (statusFailed()) return nullptr;
    return loop.release();
}

}  // namespace

SHAPE_SET_CAL* SHAPE_SET_CAL::copyWith(SHAPE_SET_CAL* pair, const char* location) {
    ENGINE_ROUTINE;
    std::unique_ptr<SHAPE_SET_CAL> result(new (std::nothrow) SHAPE_SET_CAL);
    if (!result) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    *result = *this;
    if (statusFailed()) return nullptr;
    if (pair) {
        for (LOOP* loop : loopsOf(pair->loops_)) {
            result->loops_->_addAtEnd(*loop);
            if (statusFailed()) return nullptr;
        }
        FLOAT_BBOX& box = result->bbox_;
        const FLOAT_BBOX& other = pair->_updateBBox();
        if (box.isEmpty()) box = other;
        else if (!other.isEmpty()) {
            box.top = std::min(box.top, other.top);
            box.left = std::min(box.left, other.left);
            box.right = std::max(box.right, other.right);
            box.bottom = std::max(box.bottom, other.bottom);
        }
    }
    result->_bindLoops();
    result->_recount();
    return result.release();
}

SHAPE_SET_CAL* SHAPE_SET_CAL::combine(SHAPE_SET_CAL& pair, SET_OP operation, const char* location) {
    ENGINE_ROUTINE;
    std::vector<std::vector<FLOAT_POINT>> rings[2];
    // With curve elements in either set, every edge remembers the stretch
    // of curve it stands for, and the result follows the curves.
    bool curved = false;
    for (LOOP_LIST* list : {loops_, pair.loops_})
        for (LOOP* loop : loopsOf(list)) curved = curved || loop->viewKind() == LOOP_KIND_CURVE;
    if (statusFailed()) return nullptr;
    std::vector<CUBIC> cubics;
    std::vector<std::vector<SEG>> segs[2];
    // Curves are flattened to a tolerance that grows with the extent past
    // the working range, as the other tolerances do.
    double flatten = FLATTEN_TOLERANCE;
    {
        const FLOAT_BBOX& a = bbox_;
        const FLOAT_BBOX& b = pair.bbox_;
        const double extent = std::max({double(a.right) - a.left, double(a.bottom) - a.top, double(b.right) - b.left,
                                        double(b.bottom) - b.top, double(std::max(a.right, b.right)) - std::min(a.left, b.left),
                                        double(std::max(a.bottom, b.bottom)) - std::min(a.top, b.top)});
        if (std::isfinite(extent)) flatten *= std::max(1.0, extent / TOLERANCE_EXTENT);
    }
    if (!collectRings(loops_, &rings[0], location, flatten, curved ? &cubics : nullptr, &segs[0]) ||
        !collectRings(pair.loops_, &rings[1], location, flatten, curved ? &cubics : nullptr, &segs[1]))
        return nullptr;

    // The common frame: the corner of the operands' box, and tolerances that
    // grow with the extent past the working range.
    double lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
    bool any = false;
    for (const auto& set : rings)
        for (const auto& ring : set)
            for (const FLOAT_POINT& p : ring) {
                if (!any) {
                    lo_x = hi_x = p.x;
                    lo_y = hi_y = p.y;
                    any = true;
                }
                lo_x = std::min(lo_x, static_cast<double>(p.x));
                lo_y = std::min(lo_y, static_cast<double>(p.y));
                hi_x = std::max(hi_x, static_cast<double>(p.x));
                hi_y = std::max(hi_y, static_cast<double>(p.y));
            }
    if (!any) return nullptr;
    FRAME frame;
    frame.ox = lo_x;
    frame.oy = lo_y;
    const double scale = std::max(1.0, std::max(hi_x - lo_x, hi_y - lo_y) / TOLERANCE_EXTENT);
    // Points far from the origin carry the float spacing of their magnitude.
    const double magnitude = std::max(std::max(std::fabs(lo_x), std::fabs(hi_x)), std::max(std::fabs(lo_y), std::fabs(hi_y)));
    frame.tol = std::max(MERGE_DISTANCE * scale, magnitude * 1.2e-7);
    frame.min_area = MIN_AREA * scale * scale;

    std::vector<EDGE> edges;
    std::vector<SEG> sources;
    for (int op = 0; op < 2; ++op)
        for (std::size_t r = 0; r < rings[op].size(); ++r) {
            const auto& ring = rings[op][r];
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const FLOAT_POINT& a = ring[i];
                const FLOAT_POINT& b = ring[(i + 1) % ring.size()];
                edges.push_back(EDGE{PT{a.x - frame.ox, a.y - frame.oy}, PT{b.x - frame.ox, b.y - frame.oy}, op});
                if (curved) sources.push_back(segs[op][r][i]);
            }
        }
    for (CUBIC& cubic : cubics)
        for (PT& p : cubic.c) p = PT{p.x - frame.ox, p.y - frame.oy};
    ARRANGEMENT arrangement(frame);
    arrangement.addEdges(edges);
    if (curved) arrangement.addSources(sources);
    arrangement.build();
    std::vector<std::vector<PT>> traced;
    std::vector<std::vector<STEP>> steps;
    const int code = operation == SET_OP::UNION ? 0 : operation == SET_OP::DIFFERENCE ? 1 : 2;
    if (!arrangement.trace(code, &traced, curved ? &steps : nullptr)) {
        reportError(SHAPE_SET_TRACE_FAILED, MSG_SHAPE_SET_TRACE_FAILED, location);
        return nullptr;
    }

    std::unique_ptr<SHAPE_SET_CAL> result(new (std::nothrow) SHAPE_SET_CAL);
    if (!result || !result->makeLoops(location)) {
        if (!result) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // Outer loops first, then the holes, each in the order traced.
    std::vector<double> twice(traced.size());
    for (std::size_t i = 0; i < traced.size(); ++i) twice[i] = curved ? twiceArea(traced[i]) : cleanRing(&traced[i], frame.tol);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < traced.size(); ++i) {
            const std::vector<PT>& ring = traced[i];
            if ((twice[i] > 0) != (pass == 0)) continue;
            if (ring.size() < 3 || std::fabs(twice[i]) / 2 < frame.min_area) continue;
            if (curved) {
                std::unique_ptr<LOOP> loop(curveLoop(arrangement, ring, steps[i], cubics, frame, location));
                if (!loop) return nullptr;
                result->loops_->addLoop(loop.get());
                if (statusFailed()) return nullptr;
                loop.release();
                continue;
            }
            std::vector<FLOAT_POINT> pts;
            pts.reserve(ring.size());
            for (const PT& p : ring)
                pts.emplace_back(static_cast<float>(p.x + frame.ox), static_cast<float>(p.y + frame.oy));
            result->addPolygon(pts.data(), static_cast<std::int32_t>(pts.size()), location);
            if (statusFailed()) return nullptr;
        }
    if (result->loops_->viewNumLoops() == 0) return nullptr;
    result->_bindLoops();
    result->_recount();
    result->_updateBBox();
    if (statusFailed()) return nullptr;
    return result.release();
}

namespace {
bool boxesOverlap(const FLOAT_BBOX& a, const FLOAT_BBOX& b) {
    constexpr float TOL = 0.001f;
    return !(a.left > b.right + TOL || b.left > a.right + TOL || a.top > b.bottom + TOL || b.top > a.bottom + TOL);
}
}  // namespace

SHAPE_SET_CAL* SHAPE_SET_CAL::plus(SHAPE_SET_CAL* pair_shape_ptr) {
    ENGINE_ROUTINE;
    const FLOAT_BBOX a = _updateBBox();
    const FLOAT_BBOX b = pair_shape_ptr->_updateBBox();
    if (statusFailed()) return nullptr;
    if (!boxesOverlap(a, b)) return copyWith(pair_shape_ptr, LOC_PLUS);
    return combine(*pair_shape_ptr, SET_OP::UNION, LOC_PLUS);
}

SHAPE_SET_CAL* SHAPE_SET_CAL::minus(SHAPE_SET_CAL* pair_shape_ptr) {
    ENGINE_ROUTINE;
    const FLOAT_BBOX a = _updateBBox();
    const FLOAT_BBOX b = pair_shape_ptr->_updateBBox();
    if (statusFailed()) return nullptr;
    if (!boxesOverlap(a, b)) return copyWith(nullptr, LOC_MINUS);
    return combine(*pair_shape_ptr, SET_OP::DIFFERENCE, LOC_MINUS);
}

SHAPE_SET_CAL* SHAPE_SET_CAL::operator*(SHAPE_SET_CAL& pair_shape) {
    ENGINE_ROUTINE;
    const FLOAT_BBOX a = _updateBBox();
    const FLOAT_BBOX b = pair_shape._updateBBox();
    if (statusFailed() || !boxesOverlap(a, b)) return nullptr;
    return combine(pair_shape, SET_OP::OVERLAP, LOC_TIMES);
}
