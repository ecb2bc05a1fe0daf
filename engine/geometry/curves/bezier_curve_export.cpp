// BEZIER_CURVE: flattening into straight elements, the point path and rubber
// band handed out from that polyline, and the conversion into quadratic
// curves.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_geometry.h"

namespace {

// The flatness decision, in scaled units: one element when the inner control
// points deviate at most FLAT x chord (or ONE in absolute terms), two when at
// most TWO x chord (or TWO_ABS), three when at most THREE x chord (or
// THREE_ABS), else a split.
constexpr float FLAT = 0.02f;
constexpr float FLAT_ABS = 1.0f;
constexpr float TWO = 0.1f;
constexpr float TWO_ABS = 3.0f;
constexpr float THREE = 0.4f;
constexpr float THREE_ABS = 4.0f;
// A single element still approximates a curve when its deviation exceeds
// HALF, its chord exceeds CHORD and (the deviation is below FLAT_ABS or above
// MARKED x chord).
constexpr float HALF = 0.5f;
constexpr float CHORD = 2.0f;
constexpr float MARKED = 0.05f;
// A degenerate chord, and ends that are one point, in x and y.
constexpr float SHORT_CHORD = 0.001f;
constexpr float SAME_END = 0.001f;

constexpr const char* LOC_GENERATE =
    "BEZIER_CURVE:: generatePolyStr( LOOP* * io_loop_ptr,const float& rband_scale_factor)const";
constexpr const char* LOC_QUADRATIC = "BEZIER_CURVE:: appendQuadraticCurves( LINKED_LIST*, unsigned short )const";

std::string signature(const char* name) {
    const std::string gap(41, ' ');
    return std::string("BEZIER_CURVE:: ") + name + "( POINT_ARRAY *pt_array_ptr," + gap + "Boolean *is_complete_ptr," +
           gap + "const float& rband_scale_factor," + gap + "const BBOX& rband_bbox" + std::string(39, ' ') + ")";
}

const std::string& locPointPath() {
    static const std::string text = signature("loadPointPath");
    return text;
}

const std::string& locRubberBand() {
    static const std::string text = signature("loadRubberBand");
    return text;
}

float length(const FLOAT_POINT& a, const FLOAT_POINT& b) { return D2_VECTOR(a, b).viewLength(); }

FLOAT_POINT mid(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return FLOAT_POINT((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

// Appends a straight element from a to b with the approximation flag; false
// (reported at location) when it cannot be made.
bool appendElement(LOOP* loop, const FLOAT_POINT& a, const FLOAT_POINT& b, std::uint8_t flag, const char* location) {
    SHAPE_ELMT* element = new (std::nothrow) SHAPE_ELMT(a, b);
    if (!element) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    if (!statusFailed()) {
        element->from_curve = flag;
        loop->addAShapeElmt(&element);
    }
    if (statusFailed()) {
        delete element;
        return false;
    }
    return true;
}

// A polyline point of the export: scaled, truncated toward zero, leading word 0.
LONG_POINT exportPoint(FLOAT_POINT p, float scale) {
    p.scale(scale);
    LONG_POINT out = toLongPoint(p);
    out.flag = 0;
    return out;
}

// The curve's polyline at the scale in a new loop; null after a failure
// (memory reported at location).
std::unique_ptr<LOOP> polylineOf(const BEZIER_CURVE& curve, float scale, const char* location) {
    std::unique_ptr<LOOP> loop(new (std::nothrow) LOOP);
    if (!loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    LOOP* target = loop.get();
    curve.generatePolyStr(&target, scale);
    if (statusFailed()) return nullptr;
    return loop;
}

}  // namespace

// ---------------------------------------------------------------------------
// Flattening

void BEZIER_CURVE::generatePolyStr(LOOP** io_loop_ptr, const float& rband_scale_factor) const {
    ENGINE_ROUTINE;
    if (!*io_loop_ptr) {
        *io_loop_ptr = new (std::nothrow) LOOP;
        if (!*io_loop_ptr) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GENERATE);
            return;
        }
    }
    flatten(*io_loop_ptr, rband_scale_factor, 0, LOC_GENERATE);
}

void BEZIER_CURVE::generateFillPolyStr(LOOP** io_loop_ptr, const float& zoom_factor) const {
    ENGINE_ROUTINE;
    double p[4][2];
    for (int k = 0; k < 4; ++k) {
        p[k][0] = control_[k].x;
        p[k][1] = control_[k].y;
        if (!std::isfinite(p[k][0]) || !std::isfinite(p[k][1])) {
            reportError(BEZIER_NOT_FINITE, MSG_BEZIER_NOT_FINITE, LOC_GENERATE);
            return;
        }
    }
    if (!std::isfinite(zoom_factor) || zoom_factor <= 0.0f) {
        reportError(BEZIER_NOT_FINITE, MSG_BEZIER_NOT_FINITE, LOC_GENERATE);
        return;
    }
    if (!*io_loop_ptr) {
        *io_loop_ptr = new (std::nothrow) LOOP;
        if (!*io_loop_ptr) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GENERATE);
            return;
        }
    }
    // Chords at n even parameter steps stay within 3/4 x the largest second
    // difference of the control points / n^2 of a cubic (Wang's bound).
    double second = 0.0;
    for (int k = 0; k < 2; ++k)
        second = std::max(second, std::hypot(p[k][0] - 2.0 * p[k + 1][0] + p[k + 2][0],
                                             p[k][1] - 2.0 * p[k + 1][1] + p[k + 2][1]));
    const double tolerance = static_cast<double>(BEZIER_FILL_TOLERANCE) / zoom_factor;
    const double steps = std::ceil(std::sqrt(0.75 * second / tolerance));
    const auto n = static_cast<std::int32_t>(std::clamp(steps, 1.0, static_cast<double>(BEZIER_FILL_MAX_ELEMENTS)));
    const FLOAT_POINT first(control_[0].x, control_[0].y), last(control_[3].x, control_[3].y);
    FLOAT_POINT from = first;
    for (std::int32_t i = 1; i <= n; ++i) {
        FLOAT_POINT to = last;
        if (i < n) {
            const double t = static_cast<double>(i) / n, u = 1.0 - t;
            const double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, d = t * t * t;
            to = FLOAT_POINT(static_cast<float>(a * p[0][0] + b * p[1][0] + c * p[2][0] + d * p[3][0]),
                             static_cast<float>(a * p[0][1] + b * p[1][1] + c * p[2][1] + d * p[3][1]));
            // Points that fall on one float pixel position give no element.
            if (to.x == from.x && to.y == from.y) continue;
        }
        if (!appendElement(*io_loop_ptr, from, to, 1, LOC_GENERATE)) return;
        from = to;
    }
}

void BEZIER_CURVE::flatten(LOOP* loop, float scale, int depth, const char* location) const {
    FLOAT_POINT p[4], s[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = FLOAT_POINT(control_[k].x, control_[k].y);
        s[k] = p[k];
        if (scale != 1.0f) s[k].scale(scale);
        if (!std::isfinite(s[k].x) || !std::isfinite(s[k].y)) {
            reportError(BEZIER_NOT_FINITE, MSG_BEZIER_NOT_FINITE, location);
            return;
        }
    }

    // Deviation of the inner control points from the chord line
    // I x + J y + K = 0 through S0 and S3. A handle that reaches past an end
    // of the chord (its foot outside S0..S3) counts by its distance from that
    // end: the curve runs out that far along the chord, which the distance
    // from the line alone would not see.
    const float i = s[0].y - s[3].y, j = s[3].x - s[0].x;
    const float k = -i * s[0].x - j * s[0].y;
    const float l = std::sqrt(i * i + j * j);
    float d1, d2;
    if (l > SHORT_CHORD) {
        auto deviation = [&](const FLOAT_POINT& h) {
            const float along = ((h.x - s[0].x) * j - (h.y - s[0].y) * i) / (l * l);
            if (along < 0.0f) return length(s[0], h);
            if (along > 1.0f) return length(s[3], h);
            return std::fabs(i * h.x + j * h.y + k) / l;
        };
        d1 = deviation(s[1]);
        d2 = deviation(s[2]);
    } else {
        d1 = length(s[0], s[1]);
        d2 = length(s[2], s[3]);
    }
    const float m = std::max(d1, d2);
    float c = length(s[0], s[3]);
    if (c == 0.0f) c = 1.0f;

    if (c * FLAT >= m || m <= FLAT_ABS) {
        const bool approximates = m > HALF && c > CHORD && (m < FLAT_ABS || c * MARKED < m);
        appendElement(loop, p[0], p[3], approximates ? 1 : 0, location);
        return;
    }
    const FLOAT_POINT middle = mid(p[1], p[2]);
    if (c * TWO >= m || m <= TWO_ABS) {
        if (appendElement(loop, p[0], middle, 1, location)) appendElement(loop, middle, p[3], 1, location);
        return;
    }
    if (c * THREE >= m || m <= THREE_ABS || depth >= BEZIER_MAX_SPLIT_DEPTH) {
        const FLOAT_POINT q[4] = {p[0], mid(p[0], middle), mid(middle, p[3]), p[3]};
        for (int e = 0; e < 3; ++e) {
            if (std::fabs(q[e].x - q[e + 1].x) < SAME_END && std::fabs(q[e].y - q[e + 1].y) < SAME_END) continue;
            if (!appendElement(loop, q[e], q[e + 1], 1, location)) return;
        }
        return;
    }
    FLOAT_POINT left[4], right[4];
    _viewTwoSubSegments(0.5f, left, right);
    const BEZIER_CURVE front(left, BEZIER_FROM_CONTROL_PTS);
    if (statusFailed()) return;
    front.flatten(loop, scale, depth + 1, location);
    if (statusFailed()) return;
    const BEZIER_CURVE back(right, BEZIER_FROM_CONTROL_PTS);
    if (statusFailed()) return;
    back.flatten(loop, scale, depth + 1, location);
}

// ---------------------------------------------------------------------------
// Point path and rubber band

void BEZIER_CURVE::loadPointPath(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr, const float& rband_scale_factor,
                                 const BBOX&) {
    ENGINE_ROUTINE;
    *is_complete_ptr = TRUE;
    GeometryState& state = geometryState();
    if (!state.bezier_path_loop) {
        state.bezier_path_loop = polylineOf(*this, rband_scale_factor, locPointPath().c_str());
        if (!state.bezier_path_loop) return;
        state.bezier_path_resume = 0;
    }
    const LOOP* loop = state.bezier_path_loop.get();
    const std::int32_t n = loop->viewNumOfElmts();
    SHAPE_ELMT_LIST* elmts = loop->viewElmtList();
    const SHAPE_ELMT* elmt = n > 0 ? elmts->viewElmtAt(std::min(state.bezier_path_resume, n - 1)) : nullptr;
    for (std::int32_t e = state.bezier_path_resume; e <= n && n > 0; ++e) {
        // The start of every element, then the end of the last.
        if (e > state.bezier_path_resume && e < n) elmt = elmts->viewNextElmt();
        const FLOAT_POINT p = e < n ? elmt->viewStartPt() : elmt->viewEndPt();
        Boolean added = FALSE;
        pt_array_ptr->_addAtEnd(exportPoint(p, rband_scale_factor), &added);
        if (!added) {
            state.bezier_path_resume = e;
            *is_complete_ptr = FALSE;
            return;
        }
    }
    state.bezier_path_loop.reset();
    state.bezier_path_resume = 0;
}

void BEZIER_CURVE::loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr,
                                  const float& rband_scale_factor, const BBOX&) {
    ENGINE_ROUTINE;
    *is_complete_ptr = TRUE;
    if (rband_loop_ && rband_scale_ != rband_scale_factor) releaseRubberBand();
    if (!rband_loop_) {
        std::unique_ptr<LOOP> loop = polylineOf(*this, rband_scale_factor, locRubberBand().c_str());
        if (!loop) return;
        setRubberBandLoop(loop.release(), rband_scale_factor);
    }
    std::int32_t& resume = geometryState().bezier_rband_resume;
    std::int32_t e = resume >= 0 ? resume : 0;
    resume = -1;
    SHAPE_ELMT_LIST* elmts = rband_loop_->viewElmtList();
    const SHAPE_ELMT* elmt = rband_loop_->viewElmtAt(e);
    for (const std::int32_t n = rband_loop_->viewNumOfElmts(); e < n; ++e, elmt = elmts->viewNextElmt()) {
        Boolean added = FALSE;
        pt_array_ptr->_addAtEnd(exportPoint(elmt->viewStartPt(), rband_scale_factor), &added);
        if (!added) {
            resume = e;
            *is_complete_ptr = FALSE;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Quadratic curves

void BEZIER_CURVE::appendQuadraticCurves(LINKED_LIST* list, std::uint16_t tolerance) const {
    ENGINE_ROUTINE;
    appendQuadratics(list, tolerance, 0);
}

void BEZIER_CURVE::appendQuadratics(LINKED_LIST* list, std::uint16_t tolerance, int depth) const {
    FLOAT_POINT p[4];
    for (int k = 0; k < 4; ++k) p[k] = FLOAT_POINT(control_[k].x, control_[k].y);
    // Splits at t and converts both halves.
    auto split = [&](float t) {
        FLOAT_POINT left[4], right[4];
        _viewTwoSubSegments(t, left, right);
        const BEZIER_CURVE front(left, BEZIER_FROM_CONTROL_PTS);
        if (statusFailed()) return;
        front.appendQuadratics(list, tolerance, depth + 1);
        if (statusFailed()) return;
        const BEZIER_CURVE back(right, BEZIER_FROM_CONTROL_PTS);
        if (statusFailed()) return;
        back.appendQuadratics(list, tolerance, depth + 1);
    };
    const bool may_split = depth < BEZIER_MAX_SPLIT_DEPTH;
    const float e = length(p[0], p[1]), f = length(p[2], p[3]);

    PARAMETER odd = -1.0f;
    _viewOddPointPara(odd);
    if (e + f > 0.0f && may_split && odd > 0.0f && odd < 1.0f) return split(odd);

    // The quadratic's control point: where the handle lines P0P1 and P2P3
    // cross, or the middle of the handles.
    FLOAT_POINT q = mid(p[1], p[2]);
    std::int16_t side[4], code = 0, count = 0;
    FLOAT_POINT crossing[2];
    float t_handle[2], t_other[2];
    if (segmentsStraddle(p[0], p[1], p[2], p[3], side)) {
        intersectSegments(p[0], p[1], p[2], p[3], &code, &count, crossing, t_handle, t_other);
        if (code == SEGMENTS_CROSS && count == 1) q = crossing[0];
    }

    auto append = [&] {
        QUADRATIC_CURVE* curve = new (std::nothrow) QUADRATIC_CURVE(p[0], q, p[3]);
        if (!curve) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_QUADRATIC);
            return;
        }
        list->addAtEnd(curve);
        if (statusFailed()) delete curve;
    };
    if (e + f == 0.0f) return append();  // both handles on their ends: a straight line

    // One sample on the cubic and one on the quadratic, each at the parameter
    // its handle lengths suggest.
    const float h = std::max(e, f) / (e + f);
    FLOAT_POINT on_cubic;
    viewPointOnCur(h, on_cubic);
    const float g = length(q, p[0]), k = length(q, p[3]);
    const float m = g + k > 0.0f ? std::max(g, k) / (g + k) : 0.5f;
    const float w0 = (1.0f - m) * (1.0f - m), w1 = 2.0f * m * (1.0f - m), w2 = m * m;
    const FLOAT_POINT on_quadratic(w0 * p[0].x + w1 * q.x + w2 * p[3].x, w0 * p[0].y + w1 * q.y + w2 * p[3].y);
    if (length(on_cubic, on_quadratic) <= tolerance || !may_split) return append();
    // A split at 1 (one handle of zero length) would make no progress.
    split(h > 0.0f && h < 1.0f ? h : 0.5f);
}
