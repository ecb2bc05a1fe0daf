// SHAPE_SET_CAL: union, difference and overlap of two loop sets.
//
// The operands are read as even-odd sets of vertex polygons. Every edge of
// both is cut where it crosses or touches another edge (a vertex lying on an
// edge cuts that edge there; a shared stretch is cut at its ends on both
// edges), points closer than the merge distance become one vertex, and
// pieces lying on one another become one piece that remembers how many
// edges of each operand it carries. A piece is kept when the result's
// membership differs on its two sides (the membership of each operand on one
// side comes from a ray cast from the piece's middle, the other side from the
// parity of the operand's edges on the piece), directed with the result on
// its left. The result loops are traced along the kept pieces, turning at
// each vertex to the first kept piece clockwise from the way back, so that
// touching loops come apart; a loop that still meets itself is split there.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/geometry/loop.h"
#include "engine/geometry/shape_set_cal.h"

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

std::vector<LOOP*> loopsOf(LOOP_LIST* list) {
    std::vector<LOOP*> out;
    if (!list) return out;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    list->pushCursor();
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) out.push_back(static_cast<LOOP*>(member));
    list->popCursor();
    return out;
}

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

// The vertex polygons of a set's loops (consecutive repeats dropped) as raw
// float points; false after a failure or a refused coordinate.
bool collectRings(LOOP_LIST* list, std::vector<std::vector<FLOAT_POINT>>* rings, const char* location) {
    ENGINE_ROUTINE;
    for (LOOP* loop : loopsOf(list)) {
        const std::int32_t n = loop->viewNumOfVertices();
        const FLOAT_POINT* v = loop->viewVertices();
        if (statusFailed()) return false;
        if (!v || n < 3) continue;
        std::vector<FLOAT_POINT> ring;
        ring.reserve(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            const FLOAT_POINT& p = v[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                reportError(SHAPE_NOT_FINITE, MSG_SHAPE_NOT_FINITE, location);
                return false;
            }
            if (std::fabs(p.x) > COORD_LIMIT || std::fabs(p.y) > COORD_LIMIT) {
                reportError(SHAPE_SET_OUT_OF_RANGE, MSG_SHAPE_SET_OUT_OF_RANGE, location);
                return false;
            }
            if (!ring.empty() && ring.back().x == p.x && ring.back().y == p.y) continue;
            ring.push_back(p);
        }
        while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
        if (ring.size() >= 3) rings->push_back(std::move(ring));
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
    void build();
    // The result rings of the operation (interior on the left); false when a
    // trace cannot close.
    bool trace(int operation, std::vector<std::vector<PT>>* rings);

private:
    void cutEdges(std::vector<std::vector<std::pair<double, PT>>>* cuts);
    std::int32_t vertexOf(PT p);
    // The membership of both operands on the left and the right of a piece.
    void sideMembership(std::size_t piece, bool left[2], bool right[2]) const;
    void makeGrid();
    // The membership of both operands on both sides of every piece: a ray
    // cast for the first piece of each edge, then along the edge past each
    // vertex by the boundary pieces that leave it on either side.
    void classify();

    FRAME frame_;
    std::vector<EDGE> edges_;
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
    std::vector<std::vector<std::int32_t>> cells_;
    // Clamped in double before the conversion, which a far point would
    // overflow.
    std::int64_t columnOf(double x) const {
        return static_cast<std::int64_t>(std::clamp(std::floor((x - grid_x_) / cell_), 0.0, double(columns_ - 1)));
    }
    std::int64_t rowOf(double y) const {
        return static_cast<std::int64_t>(std::clamp(std::floor((y - grid_y_) / cell_), 0.0, double(rows_ - 1)));
    }
};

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
    cells_.assign(static_cast<std::size_t>(columns_ * rows_), {});
    for (std::int32_t p : boundary) {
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
            for (std::int64_t r = r0; r <= r1; ++r) cells_[static_cast<std::size_t>(r * columns_ + c)].push_back(p);
        }
    }
}

void ARRANGEMENT::cutEdges(std::vector<std::vector<std::pair<double, PT>>>* cuts) {
    const double tol = frame_.tol;
    const std::size_t n = edges_.size();
    cuts->assign(n, {});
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
    const double side = std::max(hi_x - lo_x, hi_y - lo_y);
    const double cell = std::max(side / std::clamp(std::sqrt(static_cast<double>(n)), 1.0, 1024.0), 4 * tol);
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
    std::vector<std::vector<std::int32_t>> cells(static_cast<std::size_t>(columns * rows));
    for (std::size_t i = 0; i < n; ++i) forCells(i, [&](std::size_t k) { cells[k].push_back(static_cast<std::int32_t>(i)); });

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
        if (onEdge(e, f.a, &t)) { (*cuts)[static_cast<std::size_t>(i)].push_back({t, f.a}); touched = true; }
        if (onEdge(e, f.b, &t)) { (*cuts)[static_cast<std::size_t>(i)].push_back({t, f.b}); touched = true; }
        if (onEdge(f, e.a, &t)) { (*cuts)[static_cast<std::size_t>(j)].push_back({t, e.a}); touched = true; }
        if (onEdge(f, e.b, &t)) { (*cuts)[static_cast<std::size_t>(j)].push_back({t, e.b}); touched = true; }
        if (touched) return;
        const double o1 = cross(e.a, e.b, f.a), o2 = cross(e.a, e.b, f.b);
        const double o3 = cross(f.a, f.b, e.a), o4 = cross(f.a, f.b, e.b);
        if (!((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))) return;
        if (!((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return;
        const double s = o3 / (o3 - o4);  // along e
        const double u = o1 / (o1 - o2);  // along f
        const PT x{e.a.x + (e.b.x - e.a.x) * s, e.a.y + (e.b.y - e.a.y) * s};
        (*cuts)[static_cast<std::size_t>(i)].push_back({s, x});
        (*cuts)[static_cast<std::size_t>(j)].push_back({u, x});
    };
    std::vector<std::int32_t> last(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        forCells(i, [&](std::size_t k) {
            for (std::int32_t j : cells[k]) {
                if (static_cast<std::size_t>(j) <= i || last[static_cast<std::size_t>(j)] == static_cast<std::int32_t>(i)) continue;
                last[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(i);
                testPair(static_cast<std::int32_t>(i), j);
            }
        });
}

void ARRANGEMENT::build() {
    std::vector<std::vector<std::pair<double, PT>>> cuts;
    cutEdges(&cuts);

    // Every point of every piece, then merged when closer than the merge
    // distance (a grid of that cell size finds the neighbours).
    struct RAW {
        std::int32_t first;  // index of the edge's first point in raw
        std::int32_t count;
        int operand;
    };
    std::vector<PT> raw;
    std::vector<RAW> chains;
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        auto& c = cuts[i];
        std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        RAW chain{static_cast<std::int32_t>(raw.size()), 0, edges_[i].operand};
        raw.push_back(edges_[i].a);
        for (const auto& cut : c) raw.push_back(cut.second);
        raw.push_back(edges_[i].b);
        chain.count = static_cast<std::int32_t>(raw.size()) - chain.first;
        chains.push_back(chain);
    }
    CLUSTERS clusters;
    clusters.parent.resize(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) clusters.parent[i] = static_cast<std::int32_t>(i);
    const double cell = frame_.tol;
    struct KEY_HASH {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const noexcept {
            return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.first) * 73856093u ^
                                              static_cast<std::uint64_t>(k.second) * 19349663u);
        }
    };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<std::int32_t>, KEY_HASH> grid;
    grid.reserve(raw.size() * 2);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::int64_t cx = static_cast<std::int64_t>(std::floor(raw[i].x / cell));
        const std::int64_t cy = static_cast<std::int64_t>(std::floor(raw[i].y / cell));
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                auto it = grid.find({cx + dx, cy + dy});
                if (it == grid.end()) continue;
                for (std::int32_t k : it->second) {
                    const PT& q = raw[static_cast<std::size_t>(k)];
                    if (std::fabs(q.x - raw[i].x) <= cell && std::fabs(q.y - raw[i].y) <= cell)
                        clusters.join(k, static_cast<std::int32_t>(i));
                }
            }
        grid[{cx, cy}].push_back(static_cast<std::int32_t>(i));
    }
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

    // The distinct pieces with their counts per operand.
    struct PAIR_HASH {
        std::size_t operator()(std::uint64_t k) const noexcept { return std::hash<std::uint64_t>()(k); }
    };
    std::unordered_map<std::uint64_t, std::int32_t, PAIR_HASH> index;
    index.reserve(raw.size() * 2);
    for (const RAW& chain : chains) {
        const std::size_t start = chain_pieces_.size();
        for (std::int32_t k = 0; k + 1 < chain.count; ++k) {
            const std::int32_t u = vertex[static_cast<std::size_t>(chain.first + k)];
            const std::int32_t v = vertex[static_cast<std::size_t>(chain.first + k + 1)];
            if (u == v) continue;
            const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::min(u, v))) << 32) |
                                      static_cast<std::uint32_t>(std::max(u, v));
            auto [it, added] = index.try_emplace(key, static_cast<std::int32_t>(pieces_.size()));
            if (added) pieces_.push_back(PIECE{u, v, {0, 0}});
            ++pieces_[static_cast<std::size_t>(it->second)].count[chain.operand];
            chain_pieces_.emplace_back(it->second, pieces_[static_cast<std::size_t>(it->second)].u == u);
        }
        chain_range_.emplace_back(start, chain_pieces_.size());
    }
    makeGrid();
    classify();
}

// A ray from the piece's middle along x (along y for a piece nearer the
// horizontal), towards the nearer side of the grid, counts the boundary pieces of each operand it crosses, each
// crossing in the cell that holds its point; the ray leaves on one side of
// the piece, and the other side differs by the parity of the piece's own
// count.
void ARRANGEMENT::sideMembership(std::size_t piece_index, bool left[2], bool right[2]) const {
    const PIECE& piece = pieces_[piece_index];
    const PT a = points_[static_cast<std::size_t>(piece.u)], b = points_[static_cast<std::size_t>(piece.v)];
    const PT m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double dx = b.x - a.x, dy = b.y - a.y;
    const bool along_x = std::fabs(dy) >= std::fabs(dx);
    bool inside[2] = {false, false};
    const std::int64_t c_m = columnOf(m.x), r_m = rowOf(m.y);
    // Towards the nearer side of the grid.
    const bool forwards = along_x ? c_m >= columns_ / 2 : r_m >= rows_ / 2;
    const std::int64_t steps = along_x ? (forwards ? columns_ - c_m : c_m + 1) : (forwards ? rows_ - r_m : r_m + 1);
    const std::int64_t step = forwards ? 1 : -1;
    for (std::int64_t k = 0; k < steps; ++k) {
        const std::int64_t c = along_x ? c_m + step * k : c_m, r = along_x ? r_m : r_m + step * k;
        for (std::int32_t p : cells_[static_cast<std::size_t>(r * columns_ + c)]) {
            if (static_cast<std::size_t>(p) == piece_index) continue;
            const PIECE& q = pieces_[static_cast<std::size_t>(p)];
            const PT e = points_[static_cast<std::size_t>(q.u)], f = points_[static_cast<std::size_t>(q.v)];
            if (along_x) {
                if ((e.y > m.y) == (f.y > m.y)) continue;
                const double x = e.x + (m.y - e.y) * (f.x - e.x) / (f.y - e.y);
                if ((forwards ? x <= m.x : x >= m.x) || columnOf(x) != c) continue;
            } else {
                if ((e.x > m.x) == (f.x > m.x)) continue;
                const double y = e.y + (m.x - e.x) * (f.y - e.y) / (f.x - e.x);
                if ((forwards ? y <= m.y : y >= m.y) || rowOf(y) != r) continue;
            }
            for (int op = 0; op < 2; ++op)
                if (q.count[op] % 2) inside[op] = !inside[op];
        }
    }
    // The ray leaves on the left when it points left of a -> b.
    const double ray_x = along_x ? double(step) : 0.0, ray_y = along_x ? 0.0 : double(step);
    const bool ray_left = dx * ray_y - dy * ray_x > 0;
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
                    bool lm[2], rm[2];
                    sideMembership(pi, lm, rm);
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

bool ARRANGEMENT::trace(int operation, std::vector<std::vector<PT>>* rings) {
    auto member = [operation](bool a, bool b) {
        return operation == 0 ? (a || b) : operation == 1 ? (a && !b) : (a && b);
    };
    // The kept pieces, directed.
    struct DIRECTED {
        std::int32_t from, to;
        double angle;
        bool used;
    };
    std::vector<DIRECTED> kept;
    for (std::size_t index = 0; index < pieces_.size(); ++index) {
        const PIECE& piece = pieces_[index];
        const bool l = member(left_[index] & 1, left_[index] & 2), r = member(right_[index] & 1, right_[index] & 2);
        if (l == r) continue;
        const std::int32_t from = l ? piece.u : piece.v, to = l ? piece.v : piece.u;
        const PT a = points_[static_cast<std::size_t>(from)], b = points_[static_cast<std::size_t>(to)];
        kept.push_back(DIRECTED{from, to, std::atan2(b.y - a.y, b.x - a.x), false});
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
    constexpr double TWO_PI = 6.283185307179586;
    for (std::size_t s = 0; s < kept.size(); ++s) {
        if (kept[s].used) continue;
        std::vector<std::int32_t> ring;  // vertices in order
        std::int32_t cur = static_cast<std::int32_t>(s);
        std::size_t steps = 0;
        for (;;) {
            DIRECTED& d = kept[static_cast<std::size_t>(cur)];
            d.used = true;
            ring.push_back(d.from);
            if (++steps > kept.size()) return false;
            // The first outgoing piece clockwise from the way back.
            const double back = d.angle + (d.angle > 0 ? -TWO_PI / 2 : TWO_PI / 2);
            std::int32_t next = -1;
            double best = 0;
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
            if (next < 0) return false;
            if (next == static_cast<std::int32_t>(s)) break;
            if (kept[static_cast<std::size_t>(next)].used) return false;
            cur = next;
        }
        // Split where the ring meets itself.
        std::vector<std::int32_t> stack;
        std::unordered_map<std::int32_t, std::size_t> at;
        auto emit = [&](std::vector<std::int32_t> loop) {
            std::vector<PT> pts;
            pts.reserve(loop.size());
            for (std::int32_t v : loop) pts.push_back(points_[static_cast<std::size_t>(v)]);
            rings->push_back(std::move(pts));
        };
        for (std::int32_t v : ring) {
            auto it = at.find(v);
            if (it != at.end()) {
                const std::size_t start = it->second;
                std::vector<std::int32_t> loop(stack.begin() + static_cast<std::ptrdiff_t>(start), stack.end());
                for (std::size_t k = start + 1; k < stack.size(); ++k) at.erase(stack[k]);
                stack.resize(start + 1);
                emit(std::move(loop));
                continue;
            }
            at[v] = stack.size();
            stack.push_back(v);
        }
        emit(std::move(stack));
    }
    return true;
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
            const PT& p = (*ring)[(i + n - 1) % n];
            const PT& q = (*ring)[i];
            const PT& r = (*ring)[(i + 1) % n];
            const double len = std::hypot(r.x - p.x, r.y - p.y);
            const double dot = (q.x - p.x) * (r.x - q.x) + (q.y - p.y) * (r.y - q.y);
            if (len > 0 && std::fabs(cross(p, q, r)) <= tol * len * 0.5 && dot > 0) {
                changed = true;
                continue;
            }
            kept.push_back(q);
        }
        if (changed) *ring = std::move(kept);
    }
    double twice = 0;
    const std::size_t n = ring->size();
    for (std::size_t i = 0; i < n; ++i) {
        const PT& p = (*ring)[i];
        const PT& q = (*ring)[(i + 1) % n];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice;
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
    if (!collectRings(loops_, &rings[0], location) || !collectRings(pair.loops_, &rings[1], location)) return nullptr;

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
    for (int op = 0; op < 2; ++op)
        for (const auto& ring : rings[op])
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const FLOAT_POINT& a = ring[i];
                const FLOAT_POINT& b = ring[(i + 1) % ring.size()];
                edges.push_back(EDGE{PT{a.x - frame.ox, a.y - frame.oy}, PT{b.x - frame.ox, b.y - frame.oy}, op});
            }
    ARRANGEMENT arrangement(frame);
    arrangement.addEdges(edges);
    arrangement.build();
    std::vector<std::vector<PT>> traced;
    const int code = operation == SET_OP::UNION ? 0 : operation == SET_OP::DIFFERENCE ? 1 : 2;
    if (!arrangement.trace(code, &traced)) {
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
    for (std::size_t i = 0; i < traced.size(); ++i) twice[i] = cleanRing(&traced[i], frame.tol);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < traced.size(); ++i) {
            const std::vector<PT>& ring = traced[i];
            if ((twice[i] > 0) != (pass == 0)) continue;
            if (ring.size() < 3 || std::fabs(twice[i]) / 2 < frame.min_area) continue;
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
