// POLYSTR as a path: the extrusion direction its faces carry, and positions
// along its loops for text set along a shape and interpolation along it.
//
// Every loop counts as closed here: edge i of a loop of m vertices runs from
// its vertex i to vertex i + 1, edge m - 1 back to the loop's first vertex.
// A position is (loop, edge, parameter along the edge). findPathStart sets
// the shape's position; locateAlongPath and mapChordToPath start from it.
// Zero-length edges are passed over by the walks; a loop of zero length has
// no way along it, and the walk ends where it started.
#include <algorithm>
#include <cmath>

#include <vector>

#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"

namespace {

// Mode of the text definition operation: findPathStart orients the loop.
constexpr int TEXT_DEFINITION_MODE = 60;

float distanceOf(const FLOAT_POINT& a, const FLOAT_POINT& b) noexcept {
    return static_cast<float>(std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y));
}

FLOAT_POINT along(const FLOAT_POINT& a, const FLOAT_POINT& b, float t) noexcept {
    return FLOAT_POINT(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}

constexpr const char* LOC_EXTRUSION_FACES = "POLYSTR::generateExtrusionFaces( SHAPE_LIST **, float, const FLOAT_POINT * )";

// Vertices closer than this are one corner for the faces.
constexpr float FACE_MIN_EDGE = 0.01f;

bool nearlySame(const FLOAT_POINT& a, const FLOAT_POINT& b) noexcept {
    return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f;
}

}  // namespace

void intersectSegmentLines(Boolean* found, FLOAT_POINT* point, float* t, const FLOAT_POINT& a0,
                           const FLOAT_POINT& a1, float* u, const FLOAT_POINT& b0, const FLOAT_POINT& b1) {
    const float ax = a1.x - a0.x, ay = a1.y - a0.y;
    const float bx = b1.x - b0.x, by = b1.y - b0.y;
    const float det = ay * bx - by * ax;
    *found = FALSE;
    if (det != 0.0f) {
        // point = a0 + t dA = b0 + u dB (u taken with the sign that makes the
        // second equation hold).
        *t = (bx * (b0.y - a0.y) - by * (b0.x - a0.x)) / det;
        *u = (ax * (b0.y - a0.y) - ay * (b0.x - a0.x)) / det;
        *point = FLOAT_POINT(a0.x + *t * ax, a0.y + *t * ay);
        *found = TRUE;
        return;
    }
    // Parallel: only lines that share an end point meet.
    const struct {
        const FLOAT_POINT& a;
        const FLOAT_POINT& b;
        float t, u;
    } ends[4] = {{a0, b0, 0, 0}, {a0, b1, 0, 1}, {a1, b1, 1, 1}, {a1, b0, 1, 0}};
    for (const auto& end : ends) {
        if (!nearlySame(end.a, end.b)) continue;
        *t = end.t;
        *u = end.u;
        *point = FLOAT_POINT(end.a.x, end.a.y);
        *found = TRUE;
        return;
    }
}

float projectOnSegment(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& point,
                       FLOAT_POINT* foot, float* param) {
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float wx = point.x - start.x, wy = point.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0001f) {
        *foot = FLOAT_POINT(start.x, start.y);
        *param = 0.0f;
        return 0.0f;
    }
    const float s = (dx * wy - wx * dy) / length;
    *foot = FLOAT_POINT(point.x + s * dy / length, point.y - s * dx / length);
    if (dx != 0.0f) {
        *param = (foot->x - start.x) / dx;
    } else {
        *param = (foot->y - start.y) / dy;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Extrusion direction

void POLYSTR::setExtrusionDirection(const D2_VECTOR* direction) {
    if (!direction) {
        extrusion_.reset();
        return;
    }
    if (extrusion_) {
        *extrusion_ = *direction;
    } else {
        extrusion_ = std::make_unique<D2_VECTOR>(*direction);
    }
}

void POLYSTR::reverseExtrusionDirection() noexcept {
    if (extrusion_) extrusion_->set(-extrusion_->viewDx(), -extrusion_->viewDy());
}

// ---------------------------------------------------------------------------
// Extrusion faces

namespace {

bool distinctCorners(const FLOAT_POINT& a, const FLOAT_POINT& b) noexcept {
    return distanceOf(a, b) >= FACE_MIN_EDGE;
}

// The edge from x to y moved by depth along its normal, the perpendicular
// (dy, -dx) of the unit vector from y to x; answered from y' to x', the
// direction the bevel walk crosses it in.
struct OFFSET_EDGE {
    FLOAT_POINT from;  // y'
    FLOAT_POINT to;    // x'
    FLOAT_POINT normal;
};

OFFSET_EDGE offsetEdge(const FLOAT_POINT& x, const FLOAT_POINT& y, float depth) noexcept {
    const float length = distanceOf(x, y);
    const float wx = (x.x - y.x) / length, wy = (x.y - y.y) / length;
    const FLOAT_POINT n(wy, -wx);
    return {FLOAT_POINT(y.x + depth * n.x, y.y + depth * n.y), FLOAT_POINT(x.x + depth * n.x, x.y + depth * n.y), n};
}

struct CROSSING {
    Boolean found = FALSE;
    FLOAT_POINT point;
    float t = 0.0f;
    float u = 0.0f;
};

CROSSING crossingOf(const OFFSET_EDGE& a, const OFFSET_EDGE& b) {
    CROSSING c;
    intersectSegmentLines(&c.found, &c.point, &c.t, a.from, a.to, &c.u, b.from, b.to);
    return c;
}

}  // namespace

void POLYSTR::generateExtrusionFaces(SHAPE_LIST** faces, float depth, const FLOAT_POINT* direction) {
    ENGINE_ROUTINE;
    if (viewNumVertices() <= 2 || depth == 0.0f) return;
    if (direction && direction->x == 0.0f && direction->y == 0.0f) return;
    const bool made_list = *faces == nullptr;
    if (made_list) {
        *faces = SHAPE_LIST::create(LOC_EXTRUSION_FACES);
        if (!*faces) return;
    }
    SHAPE_LIST* list = *faces;
    std::vector<CONTROLLED_STR*> added;
    CONTROLLED_STR* stray = nullptr;

    // A closed face of the given corners, appended (or put first), with its
    // extrusion direction; false after a failure.
    auto addFace = [&](const FLOAT_POINT* corners, int count, const FLOAT_POINT& dir, bool first) {
        auto* face = new (std::nothrow)
            CONTROLLED_STR(TRUE, corners, count,
                           ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE,
                                                CONTROLLED_STR::LINK_SIZE));
        if (!face) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXTRUSION_FACES);
            return false;
        }
        const D2_VECTOR vector(dir.x, dir.y);
        if (!statusFailed()) face->setExtrusionDirection(&vector);
        if (!statusFailed()) {
            if (direction) {
                face->copyDisplaySettings(this);
            } else {
                face->setAntiAliased(FALSE);
            }
        }
        if (!statusFailed()) {
            if (first) {
                list->addAtBeginning(face);
            } else {
                list->addAtEnd(face);
            }
        }
        if (statusFailed()) {
            stray = face;  // not in the list
            return false;
        }
        added.push_back(face);
        return true;
    };

    const std::int32_t loops = viewLoopCount();
    bool ok = !statusFailed();
    for (std::int32_t l = 0; ok && l < loops; ++l) {
        std::int32_t first = 0, count = 0;
        loopRange(l, &first, &count);
        if (count == 0) continue;
        if (direction) {
            // Column faces: the sides facing away from the direction.
            const float jl = std::sqrt(direction->x * direction->x + direction->y * direction->y);
            const float jx = direction->x / jl, jy = direction->y / jl;
            FLOAT_POINT prev = vertexOf(first + count - 1);
            for (std::int32_t i = 0; ok && i < count; ++i) {
                const FLOAT_POINT p = vertexOf(first + i);
                const float length = distanceOf(prev, p);
                if (length < FACE_MIN_EDGE) continue;
                const float ux = (p.x - prev.x) / length, uy = (p.y - prev.y) / length;
                const float dot = ux * jx + uy * jy;
                const float cross = ux * jy - uy * jx;
                if (cross > 0.0f) {
                    const FLOAT_POINT back(prev.x - ux / 2, prev.y - uy / 2);
                    const FLOAT_POINT corners[4] = {back, FLOAT_POINT(p.x, p.y),
                                                    FLOAT_POINT(p.x + depth * jx, p.y + depth * jy),
                                                    FLOAT_POINT(back.x + depth * jx, back.y + depth * jy)};
                    ok = addFace(corners, 4, FLOAT_POINT(ux, uy), dot >= 0.0f);
                }
                prev = p;
            }
            continue;
        }
        // Bevel faces. The loop's distinct corners, starting at its last
        // vertex: the walk's first edge is W-S with S that vertex.
        std::vector<FLOAT_POINT> c;
        c.push_back(vertexOf(first + count - 1));
        for (std::int32_t i = 0; i < count - 1; ++i) {
            const FLOAT_POINT p = vertexOf(first + i);
            if (distinctCorners(c.back(), p)) c.push_back(p);
        }
        while (c.size() > 1 && !distinctCorners(c.back(), c.front())) c.pop_back();
        if (statusFailed()) {
            ok = false;
            break;
        }
        const std::size_t n = c.size();
        if (n < 3) continue;
        auto at = [&](std::size_t k) -> const FLOAT_POINT& { return c[k % n]; };
        // V, W, S, O = c[k - 2], c[k - 1], c[k], c[k + 1] for the edge W-S.
        CROSSING q = crossingOf(offsetEdge(at(n - 1), at(0), depth), offsetEdge(at(n - 2), at(n - 1), depth));
        float m = q.t;
        for (std::size_t k = n; ok && k < 2 * n; ++k) {
            const FLOAT_POINT& v = at(k - 2);
            const FLOAT_POINT& w = at(k - 1);
            const FLOAT_POINT& s = at(k);
            const FLOAT_POINT& o = at(k + 1);
            const OFFSET_EDGE ws = offsetEdge(w, s, depth);
            const OFFSET_EDGE so = offsetEdge(s, o, depth);
            const OFFSET_EDGE vw = offsetEdge(v, w, depth);
            const CROSSING p = crossingOf(so, ws);  // t_P along O'-S', o along S'-W'
            const CROSSING r = crossingOf(so, vw);  // t_R along O'-S', u_R along W''-V''
            FLOAT_POINT corners[4];
            int corner_count = 0;
            if (p.found && q.found && p.u < m) {
                if (!(m < 0.0f || p.u < -2.0f || p.u > 1.0f || m > 2.0f)) {
                    corners[0] = w;
                    corners[1] = s;
                    corners[2] = p.point;
                    corners[3] = q.point;
                    corner_count = 4;
                }
            } else if (r.found && r.t >= 0.0f && r.u <= 1.0f) {
                corners[0] = w;
                corners[1] = s;
                corners[2] = r.point;
                corner_count = 3;
            } else {
                corners[0] = w;
                corners[1] = s;
                corners[2] = o;
                corners[3] = v;
                corner_count = 4;
            }
            for (int i = 0; i < corner_count; ++i) corners[i].flag = 0;
            if (corner_count > 0) ok = addFace(corners, corner_count, FLOAT_POINT(-ws.normal.x, -ws.normal.y), false);
            q = p;
            m = p.t;
        }
    }
    if (ok && !statusFailed()) return;
    // Take back what this call added.
    openLevel();
    delete stray;
    for (CONTROLLED_STR* face : added) {
        list->removeMember(face);
        delete face;
    }
    if (made_list) {
        list->deleteAllShapes();
        delete list;
        *faces = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Positions along the path

float POLYSTR::edgeLength(std::int32_t first, std::int32_t count, std::int32_t edge) const {
    const FLOAT_POINT a = vertexOf(first + edge);
    const FLOAT_POINT b = vertexOf(first + (edge + 1 < count ? edge + 1 : 0));
    return distanceOf(a, b);
}

float POLYSTR::loopLength(std::int32_t loop) const {
    std::int32_t first = 0, count = 0;
    loopRange(loop, &first, &count);
    float length = 0.0f;
    for (std::int32_t e = 0; e < count; ++e) length += edgeLength(first, count, e);
    return length;
}

float POLYSTR::measurePath(std::int32_t loop, std::int32_t from_edge, float from_param, std::int32_t to_edge,
                           float to_param) {
    ENGINE_ROUTINE;
    std::int32_t first = 0, count = 0;
    loopRange(loop, &first, &count);
    if (count == 0) return 0.0f;
    if (from_edge == 0 && from_param == 0.0f && to_edge == 0 && to_param == 0.0f) {
        to_edge = count - 1;
        to_param = 1.0f;
    }
    from_edge = std::clamp(from_edge, 0, count - 1);
    to_edge = std::clamp(to_edge, 0, count - 1);
    if (from_edge == to_edge) {
        const float edge = edgeLength(first, count, from_edge);
        // Backwards on one edge: the way forward around the loop.
        if (from_param > to_param) return std::max(loopLength(loop) - (from_param - to_param) * edge, 0.0f);
        return std::fabs(to_param - from_param) * edge;
    }
    float length = (1.0f - from_param) * edgeLength(first, count, from_edge);
    for (std::int32_t e = (from_edge + 1) % count; e != to_edge; e = (e + 1) % count)
        length += edgeLength(first, count, e);
    length += to_param * edgeLength(first, count, to_edge);
    return std::max(length, 0.0f);
}

void POLYSTR::nearestOnLoop(std::int32_t loop, const FLOAT_POINT& point, std::int32_t* edge, float* param,
                            float* side) const {
    std::int32_t first = 0, count = 0;
    loopRange(loop, &first, &count);
    float best = 0.0f;
    bool any = false;
    *edge = 0;
    *param = 0.0f;
    *side = 0.0f;
    // The closing edge of an open loop is not drawn and is no place to start
    // on (of two vertices it is the first edge run backwards, and would win
    // every tie: text placed along it would run backwards).
    const std::int32_t edges = !bodyFlag(CLOSED_OFFSET) && count > 1 ? count - 1 : count;
    for (std::int32_t e = 0; e < edges; ++e) {
        const FLOAT_POINT a = vertexOf(first + e);
        const FLOAT_POINT b = vertexOf(first + (e + 1 < count ? e + 1 : 0));
        // A zero-length edge is no place on the path (its projection would
        // answer distance 0 from anywhere).
        if (std::fabs(b.x - a.x) + std::fabs(b.y - a.y) <= 0.0001f && count > 1) continue;
        FLOAT_POINT foot;
        float t = 0.0f;
        float s = projectOnSegment(a, b, point, &foot, &t);
        if (t < 0.0f || t > 1.0f) {
            t = t < 0.0f ? 0.0f : 1.0f;
            s = std::copysign(distanceOf(point, a), s);
        }
        if (!any || std::fabs(s) <= best) {
            any = true;
            best = std::fabs(s);
            *edge = e;
            *param = t;
            *side = s;
        }
    }
}

Boolean POLYSTR::findPathStart(FLOAT_POINT point, int mode) {
    ENGINE_ROUTINE;
    path_loop_ = 0;
    path_edge_ = 0;
    path_param_ = 0.0f;
    if (viewNumVertices() == 0) return FALSE;
    float longest = -1.0f;
    for (std::int32_t l = 0; l < viewLoopCount(); ++l) {
        const float length = loopLength(l);
        if (length > longest) {
            longest = length;
            path_loop_ = l;
        }
    }
    float s = 0.0f;
    nearestOnLoop(path_loop_, point, &path_edge_, &path_param_, &s);
    if (statusFailed() || mode != TEXT_DEFINITION_MODE) return FALSE;
    const Boolean side = s >= 0.0f ? TRUE : FALSE;
    std::int32_t first = 0, count = 0;
    loopRange(path_loop_, &first, &count);
    if (side && count > 1) {
        FLOAT_POINT_ARRAY* v = viewVertices();
        for (std::int32_t i = 0; i < count / 2; ++i) {
            const FLOAT_POINT a = vertexOf(first + i);
            const FLOAT_POINT b = vertexOf(first + count - 1 - i);
            v->setPointAt(first + i, b);
            v->setPointAt(first + count - 1 - i, a);
        }
        GEOM_COMP::dropCachedLoops(TRUE);
        releaseIntersection();
        nearestOnLoop(path_loop_, point, &path_edge_, &path_param_, &s);
    }
    return statusFailed() ? FALSE : side;
}

void POLYSTR::locateAlongPath(FLOAT_POINT& seg_start, FLOAT_POINT& seg_end, float* param, float distance,
                              float offset) {
    ENGINE_ROUTINE;
    std::int32_t first = 0, count = 0;
    loopRange(path_loop_, &first, &count);
    if (count == 0) return;
    auto vertex = [&](std::int32_t e) { return vertexOf(first + ((e % count) + count) % count); };
    std::int32_t edge = std::clamp(path_edge_, 0, count - 1);
    const FLOAT_POINT a = vertex(edge), b = vertex(edge + 1);
    const float total = loopLength(path_loop_);
    if (statusFailed()) return;
    if (distance == 0.0f || total <= 0.0f) {
        // The position itself, measured from the edge's other end.
        seg_start = b;
        seg_end = a;
        *param = 1.0f - path_param_;
    } else {
        float remaining = std::fmod(std::fabs(distance), total);
        if (distance < 0.0f) remaining = total - remaining;
        FLOAT_POINT from = along(a, b, path_param_);
        for (std::int32_t steps = 0; steps <= count; ++steps) {
            const FLOAT_POINT to = vertex(edge + 1);
            const float length = distanceOf(from, to);
            if (length > 0.0f && (remaining <= length || steps == count)) {
                seg_start = from;
                seg_end = to;
                *param = std::min(remaining / length, 1.0f);
                break;
            }
            remaining -= length;
            edge = (edge + 1) % count;
            from = vertex(edge);
        }
        if (statusFailed()) return;
    }
    seg_start.flag = 0;
    seg_end.flag = 0;
    if (offset != 0.0f) {
        const float dx = seg_end.x - seg_start.x, dy = seg_end.y - seg_start.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f) {
            const float ox = -offset * dy / length, oy = offset * dx / length;
            seg_start.x += ox;
            seg_start.y += oy;
            seg_end.x += ox;
            seg_end.y += oy;
        }
    }
}

void POLYSTR::mapChordToPath(FLOAT_POINT& result, const FLOAT_POINT& p, const FLOAT_POINT& q, float fraction) {
    ENGINE_ROUTINE;
    const bool same = p.x == q.x && p.y == q.y;
    if (fraction == 0.0f || same) {
        result = FLOAT_POINT(p.x, p.y);
        return;
    }
    if (fraction == 1.0f || (std::fabs(q.x - p.x) < 0.01f && std::fabs(q.y - p.y) < 0.01f)) {
        result = FLOAT_POINT(q.x, q.y);
        return;
    }
    findPathStart(q, 0);
    const std::int32_t q_edge = path_edge_;
    const float q_param = path_param_;
    findPathStart(p, 0);
    if (statusFailed()) return;
    const float forward = measurePath(path_loop_, path_edge_, path_param_, q_edge, q_param);
    const float back = measurePath(path_loop_, q_edge, q_param, path_edge_, path_param_);
    const float distance = back >= forward ? fraction * forward : -fraction * back;
    FLOAT_POINT a, b;
    float t = 0.0f;
    locateAlongPath(a, b, &t, distance, 0.0f);
    if (statusFailed()) return;
    result = along(a, b, t);
}

void POLYSTR::viewFirstEdge(FLOAT_POINT& first, FLOAT_POINT& second) {
    ENGINE_ROUTINE;
    viewVertexAt(0, first);
    viewVertexAt(1, second);
}
