// POLYCUR: the curve's loops of line and Bezier elements: the loops the shape
// calculus, the fill and the masks read (the curve as drawn) and the views of
// each form, among them the plain spline cycle of every knot.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/curves/polyline.h"

namespace {

constexpr const char* LOC_BEZIER_VIEW = "POLYCUR::_wiewPolyCurLoopListPtr (LOOP_LIST * loop_list_ptr)const";
constexpr const char* LOC_SPLINE_VIEW = "POLYCUR::_wiewCubicSplineLoopListPtr (LOOP_LIST * loop_list_ptr)const";
constexpr const char* LOC_FREE_VIEW = "POLYCUR::_wiewOfFreeStrLoopListPtr (LOOP_LIST * loop_list_ptr)const";

// The element type and segment flag of a whole cubic Bezier element.
constexpr std::uint16_t BEZIER_ELMT_TYPE = 5;
constexpr std::int16_t WHOLE_SEGMENT_FLAG = 10;

FLOAT_POINT pointAt(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return FLOAT_POINT(p.x, p.y);
}

// A loop being built; deleted unless handed to the list.
struct LOOP_UNDER_WAY {
    std::unique_ptr<LOOP> loop;
    std::int32_t elements = 0;

    bool open(const char* location) {
        loop.reset(new (std::nothrow) LOOP);
        elements = 0;
        if (!loop) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return loop != nullptr;
    }
    bool line(const FLOAT_POINT& a, const FLOAT_POINT& b) {
        loop->addAShapeElmt(a, b);
        ++elements;
        return !statusFailed();
    }
    bool bezier(const FLOAT_POINT& s, const FLOAT_POINT& c1, const FLOAT_POINT& c2, const FLOAT_POINT& e) {
        const CONTROL_PT cp[4] = {{s.x, s.y}, {c1.x, c1.y}, {c2.x, c2.y}, {e.x, e.y}};
        loop->addAShapeElmt(BEZIER_ELMT_TYPE, 0.0f, 1.0f, cp, WHOLE_SEGMENT_FLAG);
        ++elements;
        return !statusFailed();
    }
    // Hands the loop to the list (which drops a loop of two vertices or
    // fewer).
    bool finish(LOOP_LIST* list) {
        LOOP* l = loop.release();
        list->addLoopOrDelete(&l);
        if (l) loop.reset(l);  // a failed step left it with us
        return !statusFailed();
    }
};

// The loops of a vertex array: first index and count of each, the whole
// array as one loop for a single-loop shape, counts held to the array.
template <typename F>
void forEachLoop(const ANALYTIC_SHAPE& shape, std::int32_t n, F&& visit) {
    const std::int32_t loops = shape.viewLoopCount();
    std::int32_t first = 0;
    for (std::int32_t l = 0; l < loops && first < n; ++l) {
        const std::int32_t count = loops == 1 ? n : std::min(shape.viewNumPtsOfLoop(l), n - first);
        if (count > 0 && !visit(first, count)) return;
        first += std::max(count, 0);
    }
}

}  // namespace

void POLYCUR::appendLoopsTo(LOOP_LIST* list) {
    ENGINE_ROUTINE;
    if (!list || !viewBody()) return;
    // Handle arrays alone do not make the Bezier form: a curve made from
    // points carries arrays of zeros until it is converted.
    if (viewFlagSet(2))
        _wiewOfFreeStrLoopListPtr(list);
    else if (isBezierCurve() && hasHandleArrays())
        _wiewPolyCurLoopListPtr(list);
    else
        appendDrawnSplineLoopsTo(list);
}

void POLYCUR::_wiewPolyCurLoopListPtr(LOOP_LIST* loop_list_ptr) const {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    const FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    const std::int32_t n = v ? v->viewCount() : 0;
    if (!in || !out || n <= 2 || in->viewCount() < n || out->viewCount() < n) return;
    auto differ = [](const FLOAT_POINT& a, const FLOAT_POINT& b) {
        return std::fabs(a.x - b.x) >= 0.001f || std::fabs(a.y - b.y) >= 0.001f;
    };
    forEachLoop(*this, n, [&](std::int32_t first, std::int32_t count) {
        LOOP_UNDER_WAY building;
        if (!building.open(LOC_BEZIER_VIEW)) return false;
        const std::int32_t last = first + count - 1;
        for (std::int32_t j = first; j <= last; ++j) {
            const std::int32_t to = j == last ? first : j + 1;
            const FLOAT_POINT s = pointAt(v, j), c1 = pointAt(out, j), c2 = pointAt(in, to), e = pointAt(v, to);
            const bool ok = differ(s, c1) || differ(c2, e) ? building.bezier(s, c1, c2, e) : building.line(s, e);
            if (!ok) return false;
        }
        return building.finish(loop_list_ptr);
    });
}

void POLYCUR::_wiewCubicSplineLoopListPtr(LOOP_LIST* loop_list_ptr) const {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = v ? v->viewCount() : 0;
    if (!loop_list_ptr || n <= 2) return;
    // Segment k's four points at 3k to 3k + 3: each segment's end is the
    // next one's start.
    std::unique_ptr<FLOAT_POINT[]> bez(new (std::nothrow) FLOAT_POINT[3 * static_cast<std::size_t>(n) + 1]());
    if (!bez) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SPLINE_VIEW);
        return;
    }
    for (std::int32_t k = 0; k < n; ++k) loopSegment(0, n, TRUE, k, FALSE, &bez[3 * static_cast<std::size_t>(k)]);
    loop_list_ptr->addAtEnd(n, bez.get());
}

void POLYCUR::appendDrawnSplineLoopsTo(LOOP_LIST* list) const {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = v ? v->viewCount() : 0;
    if (n <= 2) return;
    const Boolean closed = const_cast<POLYCUR*>(this)->isClosed();
    forEachLoop(*this, n, [&](std::int32_t first, std::int32_t count) {
        if (count <= 2) return true;  // the list would drop it
        LOOP_UNDER_WAY building;
        if (!building.open(LOC_SPLINE_VIEW)) return false;
        const std::int32_t segments = closed ? count : count - 1;
        for (std::int32_t k = 0; k < segments; ++k) {
            FLOAT_POINT p[4];
            const SEGMENT_KIND kind = loopSegment(first, count, closed, k, TRUE, p);
            const bool ok = kind == SEGMENT_STRAIGHT || kind == SEGMENT_INVISIBLE ? building.line(p[0], p[3])
                                                                                   : building.bezier(p[0], p[1], p[2], p[3]);
            if (!ok) return false;
        }
        if (!closed && !building.line(pointAt(v, first + count - 1), pointAt(v, first))) return false;
        return building.finish(list);
    });
}

void POLYCUR::_wiewOfFreeStrLoopListPtr(LOOP_LIST* loop_list_ptr) const {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = v ? v->viewCount() : 0;
    if (!viewBody() || n <= 2) return;
    forEachLoop(*this, n, [&](std::int32_t first, std::int32_t count) {
        if (count <= 2) return true;
        // Knot k of the loop, wrapping within it (a Bezier-line vertex reads
        // the knots on either side of its segment).
        auto at = [&](std::int32_t k) { return pointAt(v, first + ((k % count) + count) % count); };
        LOOP_UNDER_WAY building;
        if (!building.open(LOC_FREE_VIEW)) return false;
        FLOAT_POINT loop_start;
        SEGMENT_KIND kind = SEGMENT_STRAIGHT;
        std::int32_t i = 0;
        while (i < count) {
            const Boolean invisible = _viewInvisibleFlag(first + i);
            if (invisible)
                kind = SEGMENT_INVISIBLE;
            else if (_viewStrlineFlag(first + i))
                kind = SEGMENT_STRAIGHT;
            else if (_viewBezlineFlag(first + i))
                kind = SEGMENT_BEZLINE;
            if (kind == SEGMENT_INVISIBLE) {
                ++i;
                continue;
            }
            if (building.elements == 0) loop_start = at(i);
            FLOAT_POINT end = at(i + 1);
            bool ok;
            if (kind == SEGMENT_BEZLINE) {
                ok = building.bezier(at(i), at(i - 1), at(i + 2), end);
                i += 3;
            } else {
                ok = building.line(at(i), end);
                i += 1;
            }
            if (!ok) return false;
            if (end.x == loop_start.x && end.y == loop_start.y) {
                if (!building.finish(loop_list_ptr)) return false;
                if (i >= count - 1) break;
                if (!building.open(LOC_FREE_VIEW)) return false;
            }
        }
        return true;  // a chain that never closed is dropped with `building`
    });
}
