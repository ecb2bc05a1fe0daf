/*
 * Holds a cubic Bezier by its four control points and answers questions about it: points,
 * tangents, sub-curves, length, crossings and overlap. Three caches hang off the control points:
 * the polynomial coefficients, a polyline evenly spaced in the parameter, and the control box. The
 * polynomial and polyline are built when first needed, and code that edits the points has to
 * refresh or drop what depends on them. Length and crossings are worked out on the polyline, so
 * they are as exact as its tolerance; crossing searches first try cheap box and control-point
 * tests.
 */
#include "engine/geometry/curves/bezier_curve.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_geometry.h"

namespace {

// The cubic Bezier matrix: row j gives coefficient j (a, b, c, d) from P0..P3.
constexpr float BEZIER_MATRIX[4][4] = {
    {-1.0f, 3.0f, -3.0f, 1.0f},
    {3.0f, -6.0f, 3.0f, 0.0f},
    {-3.0f, 3.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
};

// Slack of the box test and distance within which two crossings are one.
constexpr float BOX_SLACK = 0.001f;
constexpr float SAME_CROSSING = 0.001f;
// Control points closer than this in x and y coincide (tangent rules, handles).
constexpr float SAME_POINT = 0.001f;
// Distance below which control points count as close (coincidence).
constexpr float CLOSE = 0.01f;
// The overlap test: probe half-length, distance of a close crossing and the
// number of close points that must be exceeded.
constexpr float OVERLAP_PROBE = 0.15f;
constexpr float OVERLAP_DISTANCE = 0.1f;
constexpr int OVERLAP_COUNT = 3;
// Agreement of the two coordinates' odd-point parameters.
constexpr float ODD_POINT_AGREEMENT = 0.01f;

constexpr const char* LOC_SUB_CURVE =
    "BEZIER_CURVE::BEZIER_CURVE (const PARAMETER start_para, const PARAMETER end_para, \t              "
    "const CONTROL_PT *bezcur_cntrl_pt_ptr,  const short segment_flag)";
constexpr const char* LOC_POINT_CTOR =
    "BEZIER_CURVE:: BEZIER_CURVE(const FLOAT_POINT*  p , unsigned short construct_method )";
constexpr const char* LOC_COPY = "BEZIER_CURVE::BEZIER_CURVE (const BEZIER_CURVE& other_bezcur)";
constexpr const char* LOC_SET_CONTROL = "setControlPts  (const CONTROL_PT* control_pt_ptr)";
constexpr const char* LOC_DEFINE =
    "BEZIER_CURVE:: define(const FLOAT_POINT& ctrl_pt_0 ,const FLOAT_POINT& ctrl_pt_1, const FLOAT_POINT& "
    "ctrl_pt_2 , const FLOAT_POINT& ctrl_pt_3  )";
constexpr const char* LOC_MID =
    "getMidSubBez3ControlPts (const PARAMETER start_para, const PARAMETER end_para,"
    "                           const CONTROL_PT *orig_cpt_ptr, CONTROL_PT *control_pts_ptr)";
constexpr const char* LOC_DISCRETE = "getDiscretePts ()";

// The distance of a from the line through m and b, in float: u is the unit
// vector from m to b (zero when they are closer than 0.00001), the foot is
// m + ((a - m) . u) u.
float deviation(const FLOAT_POINT& a, const FLOAT_POINT& m, const FLOAT_POINT& b) {
    const D2_VECTOR u = D2_VECTOR(m, b).normalize();
    // With u zero the foot is m itself, so for coinciding m and b the result is the plain distance
    // from a to m.
    const float along = (a.x - m.x) * u.viewDx() + (a.y - m.y) * u.viewDy();
    const FLOAT_POINT foot(m.x + along * u.viewDx(), m.y + along * u.viewDy());
    return D2_VECTOR(a, foot).viewLength();
}

FLOAT_POINT pointOf(const CONTROL_PT& c) { return FLOAT_POINT(c.x, c.y); }
CONTROL_PT controlOf(const FLOAT_POINT& p) { return CONTROL_PT{p.x, p.y}; }

bool isFinite(const CONTROL_PT& c) { return std::isfinite(c.x) && std::isfinite(c.y); }

// t^n by repeated products.
float power(float t, int n) {
    // n = 0 gives 1 even for t = 0. The sub-curve weights rely on that: at t = 0 the first weight
    // must be 1 and the others 0.
    float r = 1.0f;
    for (int i = 0; i < n; ++i) r *= t;
    return r;
}

constexpr float BINOMIAL[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};

float distance(const CONTROL_PT& a, const CONTROL_PT& b) { return D2_VECTOR(pointOf(a), pointOf(b)).viewLength(); }

// TRUE when one of the first count crossings lies within 0.001 of p in x and
// y (a crossing at a discrete point is found on both its pieces).
bool isKnownCrossing(const FLOAT_POINT* points, std::uint16_t count, const FLOAT_POINT& p) {
    // Each axis is compared on its own, so the match area is a small square rather than a circle.
    for (std::uint16_t j = 0; j < count; ++j)
        if (std::fabs(points[j].x - p.x) < SAME_CROSSING && std::fabs(points[j].y - p.y) < SAME_CROSSING) return true;
    return false;
}

}  // namespace

BEZIER_CURVE::BEZIER_CURVE(const PARAMETER start_para, const PARAMETER end_para,
                           const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag) {
    ENGINE_ROUTINE;
    // All four input points are checked before any splitting, so a bad point is reported before it
    // can spread into the part.
    for (int k = 0; k < 4; ++k) {
        if (!isFinite(bezcur_cntrl_pt_ptr[k])) {
            reportError(BEZIER_NOT_FINITE, MSG_BEZIER_NOT_FINITE, LOC_SUB_CURVE);
            return;
        }
    }
    CONTROL_PT part[4];
    switch (segment_flag) {
        case BEZIER_SEGMENT_MIDDLE:
            getMidSubBez3ControlPts(start_para, end_para, bezcur_cntrl_pt_ptr, part);
            // Of the four cases that produce points, this is the one that can fail; part is then
            // unset and must not be stored.
            if (statusFailed()) return;
            break;
        case BEZIER_SEGMENT_BACK:
            getBackSubBez3ControlPts(start_para, bezcur_cntrl_pt_ptr, part);
            break;
        case BEZIER_SEGMENT_FRONT:
            getFrontSubBez3ControlPts(end_para, bezcur_cntrl_pt_ptr, part);
            break;
        case BEZIER_SEGMENT_WHOLE:
            for (int k = 0; k < 4; ++k) part[k] = bezcur_cntrl_pt_ptr[k];
            break;
        default:
            reportError(BEZIER_UNKNOWN_SEGMENT_FLAG, MSG_BEZIER_UNKNOWN_SEGMENT_FLAG, LOC_SUB_CURVE);
            return;
    }
    // The result is checked again because the parameters were not: a NaN parameter, or an overflow
    // in the weights, would show up here.
    storeControlPts(part, LOC_SUB_CURVE);
}

BEZIER_CURVE::BEZIER_CURVE(const FLOAT_POINT* p, std::uint16_t construct_method) {
    ENGINE_ROUTINE;
    CONTROL_PT c[4];
    if (construct_method == BEZIER_FROM_CONTROL_PTS) {
        for (int k = 0; k < 4; ++k) c[k] = controlOf(p[k]);
    } else if (construct_method == BEZIER_FROM_QUADRATIC) {
        // Raises the degree without changing the shape: each inner control point lies two thirds
        // of the way from its end to the quadratic's middle point. For x values 0, 3, 6 that gives
        // 0, 2, 4, 6. Three points are read from p in this mode and four in the others.
        const float two_thirds = 2.0f / 3.0f;
        c[0] = controlOf(p[0]);
        c[1] = CONTROL_PT{p[0].x + two_thirds * (p[1].x - p[0].x), p[0].y + two_thirds * (p[1].y - p[0].y)};
        c[2] = CONTROL_PT{p[2].x + two_thirds * (p[1].x - p[2].x), p[2].y + two_thirds * (p[1].y - p[2].y)};
        c[3] = controlOf(p[2]);
    } else {
        // Through the points at 0, 1/3, 2/3 and 1.
        c[0] = controlOf(p[0]);
        // Solves the cubic for the inner control points so that the curve passes through p[1] and
        // p[2]. For x values 0, 1, 2, 3 this gives (18 - 18 + 6) / 6 = 1 and, below, (-9 + 36 -
        // 15) / 6 = 2. Any other construct_method value ends up in this branch too.
        c[1] = CONTROL_PT{(-5.0f * p[0].x + 18.0f * p[1].x - 9.0f * p[2].x + 2.0f * p[3].x) / 6.0f,
                          (-5.0f * p[0].y + 18.0f * p[1].y - 9.0f * p[2].y + 2.0f * p[3].y) / 6.0f};
        c[2] = CONTROL_PT{(2.0f * p[0].x - 9.0f * p[1].x + 18.0f * p[2].x - 5.0f * p[3].x) / 6.0f,
                          (2.0f * p[0].y - 9.0f * p[1].y + 18.0f * p[2].y - 5.0f * p[3].y) / 6.0f};
        c[3] = controlOf(p[3]);
    }
    storeControlPts(c, LOC_POINT_CTOR);
}

BEZIER_CURVE::BEZIER_CURVE(const BEZIER_CURVE& other) : num_control_(other.num_control_) {
    ENGINE_ROUTINE;
    // The rubber-band loop is left out of the copy: a curve deletes the loop it holds, so a shared
    // pointer would be deleted twice.
    for (int k = 0; k < 4; ++k) control_[k] = other.control_[k];
    if (other.has_coefficients_) {
        for (int k = 0; k < 8; ++k) coefficients_[k] = other.coefficients_[k];
        has_coefficients_ = TRUE;
    }
    if (other.discrete_) {
        // The points need an array of their own for the same reason: the destructor deletes it.
        discrete_ = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(other.num_discrete_)];
        if (!discrete_) {
            // The copy keeps its control points, but its polynomial is marked as not computed and
            // will be rebuilt when asked for.
            has_coefficients_ = FALSE;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY);
            return;
        }
        for (std::int32_t i = 0; i < other.num_discrete_; ++i) discrete_[i] = other.discrete_[i];
        num_discrete_ = other.num_discrete_;
    }
    _calControlBBox();
}

BEZIER_CURVE::~BEZIER_CURVE() {
    delete[] discrete_;
    delete rband_loop_;
}

bool BEZIER_CURVE::storeControlPts(const CONTROL_PT* pts, const char* location) {
    for (int k = 0; k < 4; ++k) {
        // All points are tested before the first is written, so a refused call leaves the previous
        // control points whole instead of a mixture.
        if (!isFinite(pts[k])) {
            reportError(BEZIER_NOT_FINITE, MSG_BEZIER_NOT_FINITE, location);
            return false;
        }
    }
    for (int k = 0; k < 4; ++k) control_[k] = pts[k];
    return true;
}

void BEZIER_CURVE::markBoxStale() noexcept {
    // A maximum below its minimum is the mark that _calControlBBox looks for. Without it that
    // method returns at once and keeps the old box.
    control_box_[0] = control_box_[1] = 0.0f;
    control_box_[2] = control_box_[3] = -1.0f;
}

void BEZIER_CURVE::dropCaches() noexcept {
    has_coefficients_ = FALSE;
    delete[] discrete_;
    // The null pointer is what makes the next reader rebuild the polyline, and it keeps the
    // destructor from deleting the array again.
    discrete_ = nullptr;
    num_discrete_ = 0;
}

void BEZIER_CURVE::define(const FLOAT_POINT& ctrl_pt_0, const FLOAT_POINT& ctrl_pt_1, const FLOAT_POINT& ctrl_pt_2,
                          const FLOAT_POINT& ctrl_pt_3) {
    ENGINE_ROUTINE;
    const CONTROL_PT pts[4] = {controlOf(ctrl_pt_0), controlOf(ctrl_pt_1), controlOf(ctrl_pt_2),
                               controlOf(ctrl_pt_3)};
    storeControlPts(pts, LOC_DEFINE);
}

void BEZIER_CURVE::setControlPts(const CONTROL_PT* control_pt_ptr) {
    ENGINE_ROUTINE;
    if (!storeControlPts(control_pt_ptr, LOC_SET_CONTROL)) return;
    // The polynomial must be renewed first: getDiscretePts samples it and would otherwise accept
    // the old coefficients, since their flag may still be set.
    getBez3curData();
    getDiscretePts(BEZIER_DISCRETE_TOLERANCE);
    if (statusFailed()) return;
    // _calControlBBox skips a box that looks valid, so the old one has to be spoiled first.
    markBoxStale();
    _calControlBBox();
}

void BEZIER_CURVE::viewControlPts(FLOAT_POINT out[4]) const noexcept {
    // Only x and y are written; the leading words of out stay as the caller left them.
    for (int k = 0; k < 4; ++k) {
        out[k].x = control_[k].x;
        out[k].y = control_[k].y;
    }
}

Boolean BEZIER_CURVE::hasDegenerateHandle(Boolean at_start) const noexcept {
    const CONTROL_PT& end = at_start ? control_[0] : control_[3];
    const CONTROL_PT& handle = at_start ? control_[1] : control_[2];
    return std::fabs(end.x - handle.x) < SAME_POINT && std::fabs(end.y - handle.y) < SAME_POINT ? TRUE : FALSE;
}

void BEZIER_CURVE::getBez3curData() noexcept {
    for (int j = 0; j < 4; ++j) {
        float x = 0.0f, y = 0.0f;
        // Row j of the matrix has zeros after its first 4 - j entries, so the sum can stop there.
        // The x coefficients go to places 0 to 3 and the y ones to 4 to 7, highest power first.
        // Control x values 0, 1, 2, 3 give 0, 0, 3, 0, that is x(t) = 3t.
        for (int k = 0; k < 4 - j; ++k) {
            x += BEZIER_MATRIX[j][k] * control_[k].x;
            y += BEZIER_MATRIX[j][k] * control_[k].y;
        }
        coefficients_[j] = x;
        coefficients_[4 + j] = y;
    }
    has_coefficients_ = TRUE;
}

void BEZIER_CURVE::viewPointFromBez3curData(float t, float out[2]) noexcept {
    // Filling the cache on demand is why this method, unlike viewPointOnCur, is not const.
    if (!has_coefficients_) getBez3curData();
    const float t2 = t * t, t3 = t2 * t;
    const float* c = coefficients_;
    out[0] = c[0] * t3 + c[1] * t2 + c[2] * t + c[3];
    out[1] = c[4] * t3 + c[5] * t2 + c[6] * t + c[7];
}

void BEZIER_CURVE::getBez3Basis(PARAMETER t, float out[4], std::int16_t order) noexcept {
    float e = 0.0f, f = 0.0f, g = 0.0f, h = 0.0f;
    // The weights are the powers of t, or their derivatives, multiplied by the matrix. For order 0
    // at t = 0.5 they come to 1/8, 3/8, 3/8, 1/8. An order without a branch leaves all four
    // weights at 0.
    if (order == 0) {
        e = t * t * t;
        f = t * t;
        g = t;
        h = 1.0f;
    } else if (order == 1 || order == 3) {
        e = 3.0f * t * t;
        f = 2.0f * t;
        g = 1.0f;
    } else if (order == 2) {
        e = 6.0f * t;
        f = 2.0f;
    }
    for (int k = 0; k < 4; ++k)
        out[k] = e * BEZIER_MATRIX[0][k] + f * BEZIER_MATRIX[1][k] + g * BEZIER_MATRIX[2][k] + h * BEZIER_MATRIX[3][k];
}

void BEZIER_CURVE::viewPointOnCur(const float in_a_parameter, FLOAT_POINT& out_a_point) const noexcept {
    // The ends are answered from the control points directly, so curves that share an end point
    // agree there exactly, free of the rounding in the weighted sum.
    if (in_a_parameter == 0.0f) {
        out_a_point = viewStartPoint();
        return;
    }
    if (in_a_parameter == 1.0f) {
        out_a_point = viewEndPoint();
        return;
    }
    float w[4];
    getBez3Basis(in_a_parameter, w, 0);
    out_a_point.x = 0.0f;
    out_a_point.y = 0.0f;
    for (int k = 0; k < 4; ++k) {
        out_a_point.x += w[k] * control_[k].x;
        out_a_point.y += w[k] * control_[k].y;
    }
}

void BEZIER_CURVE::viewDerivative(PARAMETER t, float out[2]) noexcept {
    if (!has_coefficients_) getBez3curData();
    // When a handle lies on its end point, the first derivative vanishes there and gives no
    // direction. The special cases supply one, so their result is good as a tangent direction but
    // its length is not the curve's speed.
    if (t == 0.0f || t == 1.0f) {
        const bool start_degenerate = hasDegenerateHandle(TRUE);
        const bool end_degenerate = hasDegenerateHandle(FALSE);
        const CONTROL_PT *p0 = &control_[0], *p1 = &control_[1], *p2 = &control_[2], *p3 = &control_[3];
        // With P2 on P3 the second derivative at the end is 6 (P1 - P3); the sign is turned so
        // that the vector points forward along the curve.
        if (!start_degenerate && t == 1.0f && end_degenerate) {
            out[0] = 6.0f * (p3->x - p1->x);
            out[1] = 6.0f * (p3->y - p1->y);
            return;
        }
        // The mirrored case: with P1 on P0 the second derivative at the start is 6 (P2 - P0),
        // which already points forward.
        if (start_degenerate && !end_degenerate && t == 0.0f) {
            out[0] = 6.0f * (p2->x - p0->x);
            out[1] = 6.0f * (p2->y - p0->y);
            return;
        }
        // Both handles lie on their ends, so the curve runs along the chord, and the chord serves
        // as the tangent at either end.
        if (start_degenerate && end_degenerate) {
            out[0] = p3->x - p0->x;
            out[1] = p3->y - p0->y;
            return;
        }
    }
    const float* c = coefficients_;
    out[0] = 3.0f * c[0] * t * t + 2.0f * c[1] * t + c[2];
    out[1] = 3.0f * c[4] * t * t + 2.0f * c[5] * t + c[6];
}

void BEZIER_CURVE::_calControlBBox() noexcept {
    float* box = control_box_;
    // Works only on a box marked stale; any valid-looking box is kept, whatever the control points
    // are now.
    if (!(box[2] < box[0] || box[3] < box[1])) return;
    box[0] = box[1] = 1000000.0f;
    box[2] = box[3] = -1000000.0f;
    // Bounded by num_control_, not by 4, so that a curve with fewer control points does not draw
    // an unset one into its box.
    for (int k = 0; k < num_control_; ++k) {
        const CONTROL_PT& p = control_[k];
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    }
}

void BEZIER_CURVE::viewControlExtent(float out[4]) noexcept {
    _calControlBBox();
    for (int k = 0; k < 4; ++k) out[k] = control_box_[k];
}

void BEZIER_CURVE::viewBBox(FLOAT_BBOX& box) noexcept {
    _calControlBBox();
    // The cached box is ordered min x, min y, max x, max y, while FLOAT_BBOX takes its y minimum
    // first, hence the swapped indices.
    box = FLOAT_BBOX(control_box_[1], control_box_[0], control_box_[2], control_box_[3]);
}

void BEZIER_CURVE::getFrontSubBez3ControlPts(PARAMETER t, const CONTROL_PT* src, CONTROL_PT* dst) noexcept {
    const float u = 1.0f - t;
    for (int k = 0; k < 4; ++k) {
        float x = 0.0f, y = 0.0f;
        // Point k of the front part is the Bezier point at t of the first k + 1 source points.
        // With t = 0.5 and x values 0, 0, 6, 6 the part becomes 0, 0, 1.5, 3. dst must not be src,
        // because later rounds read source points that earlier rounds would have overwritten.
        for (int i = 0; i <= k; ++i) {
            const float w = BINOMIAL[k][i] * power(t, i) * power(u, k - i);
            x += w * src[i].x;
            y += w * src[i].y;
        }
        dst[k] = CONTROL_PT{x, y};
    }
}

void BEZIER_CURVE::getBackSubBez3ControlPts(PARAMETER t, const CONTROL_PT* src, CONTROL_PT* dst) noexcept {
    const float u = 1.0f - t;
    for (int j = 0; j < 3; ++j) {
        float x = 0.0f, y = 0.0f;
        // The counterpart of the front part: point j is the Bezier point at t of source points j
        // to 3. The last point does not depend on t and is copied after the loop.
        for (int i = j; i <= 3; ++i) {
            const float w = BINOMIAL[3 - j][i - j] * power(t, i - j) * power(u, 3 - i);
            x += w * src[i].x;
            y += w * src[i].y;
        }
        dst[j] = CONTROL_PT{x, y};
    }
    dst[3] = src[3];
}

void BEZIER_CURVE::getMidSubBez3ControlPts(const PARAMETER start_para, const PARAMETER end_para,
                                           const CONTROL_PT* orig_cpt_ptr, CONTROL_PT* control_pts_ptr) {
    ENGINE_ROUTINE;
    // A start of 1 would make the divisor below zero. Written as a negation, the test also refuses
    // a NaN start.
    if (!(start_para < 1.0f)) {
        reportError(BEZIER_START_NOT_BELOW_ONE, MSG_BEZIER_START_NOT_BELOW_ONE, LOC_MID);
        return;
    }
    CONTROL_PT back[4];
    getBackSubBez3ControlPts(start_para, orig_cpt_ptr, back);
    // Once the front has been cut off, the end parameter must be expressed on the remaining piece.
    // For the range 0.25 to 0.75 it becomes 0.5 / 0.75, about 0.667. The separate buffer is needed
    // because the front split cannot work in place.
    getFrontSubBez3ControlPts((end_para - start_para) / (1.0f - start_para), back, control_pts_ptr);
}

void BEZIER_CURVE::_viewTwoSubSegments(const float k, FLOAT_POINT* left, FLOAT_POINT* right) const {
    FLOAT_POINT p[4];
    for (int i = 0; i < 4; ++i) p[i] = pointOf(control_[i]);
    auto lerp = [k](const FLOAT_POINT& a, const FLOAT_POINT& b) { return a + (b - a) * k; };
    // Repeated interpolation at k: three points, then two, then one. The last one lies on the
    // curve and becomes both the end of the left part and the start of the right, so the halves
    // join exactly.
    const FLOAT_POINT p01 = lerp(p[0], p[1]), p12 = lerp(p[1], p[2]), p23 = lerp(p[2], p[3]);
    const FLOAT_POINT p012 = lerp(p01, p12), p123 = lerp(p12, p23);
    const FLOAT_POINT p0123 = lerp(p012, p123);
    const FLOAT_POINT l[4] = {p[0], p01, p012, p0123}, r[4] = {p0123, p123, p23, p[3]};
    for (int i = 0; i < 4; ++i) {
        left[i] = l[i];  // copies: leading word 0
        left[i].flag = 0;
        right[i] = r[i];
        right[i].flag = 0;
    }
}

void BEZIER_CURVE::TrimBasedOnSegment(const PARAMETER t1, const PARAMETER t2) {
    ENGINE_ROUTINE;
    dropCaches();
    FLOAT_POINT left[4], right[4];
    // Trims from one side at a time: t2 must be exactly 1 to cut the front, or t1 exactly 0 to cut
    // the back. Any other pair leaves the control points alone, though the caches have been
    // dropped by then.
    if (t1 > 0.0f && t1 < 1.0f && t2 == 1.0f) {
        _viewTwoSubSegments(t1, left, right);
        // Point 3 is skipped because the curve's end stays where it is; likewise the other branch
        // starts at 1 and leaves point 0 alone.
        for (int k = 0; k < 3; ++k) control_[k] = controlOf(right[k]);
    } else if (t2 > 0.0f && t2 < 1.0f && t1 == 0.0f) {
        _viewTwoSubSegments(t2, left, right);
        for (int k = 1; k < 4; ++k) control_[k] = controlOf(left[k]);
    }
    markBoxStale();
    _calControlBBox();
}

void BEZIER_CURVE::reverse() {
    std::swap(control_[0], control_[3]);
    std::swap(control_[1], control_[2]);
    getBez3curData();
    // The points are evenly spaced in t, so replacing t by 1 - t maps the set onto itself and
    // reversing the order is enough. The polynomial does change and was recomputed above; the box
    // is the same either way.
    if (discrete_) std::reverse(discrete_, discrete_ + num_discrete_);
}

void BEZIER_CURVE::scaleBy(float factor, const FLOAT_POINT* end_pt) {
    for (int k = 0; k < 3; ++k) {
        control_[k].x *= factor;
        control_[k].y *= factor;
    }
    // A given end point is taken as it is, without applying the factor, so the caller passes it
    // already in the scaled coordinates.
    if (end_pt) {
        control_[3] = controlOf(*end_pt);
    } else {
        control_[3].x *= factor;
        control_[3].y *= factor;
    }
    dropCaches();
    // The loop belongs to the old size, so it goes along with the other caches.
    releaseRubberBand();
    markBoxStale();
    _calControlBBox();
}

void BEZIER_CURVE::releaseRubberBand() {
    delete rband_loop_;
    rband_loop_ = nullptr;
    rband_scale_ = 0.0f;
}

void BEZIER_CURVE::setRubberBandLoop(LOOP* loop, float scale) noexcept {
    // The curve takes ownership of the loop. Passing the loop it already holds just changes the
    // scale; deleting it then would leave the new pointer dangling.
    if (loop != rband_loop_) delete rband_loop_;
    rband_loop_ = loop;
    rband_scale_ = loop ? scale : 0.0f;
}

void BEZIER_CURVE::getDiscretePts(float tolerance) {
    ENGINE_ROUTINE;
    if (!(tolerance > 0.0f)) tolerance = BEZIER_DISCRETE_TOLERANCE;  // a pass count of 30 would be 4 x 2^30 points
    delete[] discrete_;
    // Cleared before any allocation, so that a failure below leaves a null polyline, which the
    // readers test for, and not a freed one.
    discrete_ = nullptr;
    num_discrete_ = 0;
    if (!has_coefficients_) getBez3curData();

    auto at = [this](float t) {
        float xy[2];
        viewPointFromBez3curData(t, xy);
        return FLOAT_POINT(xy[0], xy[1]);
    };
    std::int32_t segments = 4;
    auto* points = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(segments) + 1];
    if (!points) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DISCRETE);
        return;
    }
    // Four equal pieces to begin with: the step is a quarter of the parameter range, and the two
    // ends come from the control points rather than from the polynomial.
    float h = (viewEndParameter() - viewStartParameter()) * 0.25f;
    points[0] = viewStartPoint();
    points[1] = at(h);
    points[2] = at(2 * h);
    points[3] = at(3 * h);
    points[4] = viewEndPoint();

    for (int pass = 0; pass < BEZIER_MAX_REFINEMENTS; ++pass) {
        const std::int32_t doubled = 2 * segments;
        // The count of discrete points is a 16-bit value; coordinates so large
        // that float rounding never meets the tolerance stop here.
        if (doubled + 1 > BEZIER_MAX_DISCRETE_PTS) break;
        auto* refined = new (std::nothrow) FLOAT_POINT[static_cast<std::size_t>(doubled) + 1];
        if (!refined) {
            delete[] points;
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DISCRETE);
            return;
        }
        // Midpoints start half a step in and then advance by a full step: on the first pass h is
        // 0.25 and t runs 0.125, 0.375, 0.625, 0.875.
        float t = h * 0.5f;
        float worst = 0.0f;
        FLOAT_POINT a = points[0];
        refined[0] = a;
        for (std::int32_t i = 0; i < segments; ++i) {
            const FLOAT_POINT b = points[i + 1];
            const FLOAT_POINT m = at(t);
            // Old points keep their order at the even places and new midpoints fill the odd ones,
            // so the finer set stays evenly spaced in t.
            refined[2 * i + 1] = m;
            refined[2 * i + 2] = b;
            // One midpoint off by the tolerance decides the pass; the rest
            // need not be measured.
            if (worst < tolerance) worst = std::max(worst, deviation(a, m, b));
            a = b;
            t += h;
        }
        // Every midpoint was within tolerance, so the coarser set is good enough and is the one
        // kept. Leaving through either loop limit instead keeps the finest set reached.
        if (worst < tolerance) {
            delete[] refined;
            break;
        }
        delete[] points;
        points = refined;
        h *= 0.5f;
        segments = doubled;
    }
    // The curve owns the array from here on. Its count is 4 times a power of two, plus one: 5, 9,
    // 17 and so on.
    discrete_ = points;
    num_discrete_ = segments + 1;
}

const FLOAT_POINT* BEZIER_CURVE::discreteSteps(std::int32_t* segments, float* step) {
    const FLOAT_POINT* p = viewDiscretePts();
    // The outputs are not written on failure. Otherwise there are at least four pieces, so the
    // division by the count is sound, and the step matches the even spacing of the points in t.
    if (!p) return nullptr;
    *segments = num_discrete_ - 1;
    *step = 1.0f / static_cast<float>(*segments);
    return p;
}

std::int32_t BEZIER_CURVE::viewNumDiscretePts() {
    ENGINE_ROUTINE;
    if (!discrete_) getDiscretePts(BEZIER_DISCRETE_TOLERANCE);
    // A count of 0 tells the caller that the polyline could not be built.
    return discrete_ ? num_discrete_ : 0;
}

const FLOAT_POINT* BEZIER_CURVE::viewDiscretePts() {
    ENGINE_ROUTINE;
    if (!discrete_) getDiscretePts(BEZIER_DISCRETE_TOLERANCE);
    return discrete_;
}

float BEZIER_CURVE::viewLength() {
    ENGINE_ROUTINE;
    const FLOAT_POINT* p = viewDiscretePts();
    if (!p) return 0.0f;
    float length = 0.0f;
    // The sum of the chords, so on a bent curve it comes out slightly below the true arc length.
    for (std::int32_t i = 1; i < num_discrete_; ++i) length += D2_VECTOR(p[i - 1], p[i]).viewLength();
    return length;
}

Boolean BEZIER_CURVE::isSame(const BEZIER_CURVE& other) const noexcept {
    // Points are compared in the same order, so a curve and its reverse are not the same here;
    // checkCoincidence handles that case.
    for (int k = 0; k < 4; ++k)
        if (std::fabs(control_[k].x - other.control_[k].x) > SAME_POINT ||
            std::fabs(control_[k].y - other.control_[k].y) > SAME_POINT)
            return FALSE;
    return TRUE;
}

void BEZIER_CURVE::checkCoincidence(const BEZIER_CURVE& other, Boolean* coincide, Boolean* reversed) const noexcept {
    const CONTROL_PT *p = control_, *q = other.control_;
    auto close = [](const CONTROL_PT& a, const CONTROL_PT& b) { return distance(a, b) < CLOSE; };
    const bool forward = close(p[1], q[1]) && close(p[2], q[2]) && close(p[0], q[0]) && close(p[3], q[3]);
    // The other curve is read from its far end, so handles 1 and 2 trade places as well. If both
    // directions match, the pair is reported as reversed.
    const bool backward = close(p[1], q[2]) && close(p[2], q[1]) && close(p[0], q[3]) && close(p[3], q[0]);
    *coincide = forward || backward ? TRUE : FALSE;
    *reversed = backward ? TRUE : FALSE;
}

void BEZIER_CURVE::viewIntersectionWithLine(const FLOAT_POINT& start, const FLOAT_POINT& end, std::int16_t* status,
                                            std::uint16_t* count, FLOAT_POINT* points, float* curve_params,
                                            float* segment_params, std::uint16_t capacity) {
    ENGINE_ROUTINE;
    *status = BEZIER_STATUS_NONE;
    *count = 0;

    float box[4];
    viewControlExtent(box);
    const float seg_min_x = std::min(start.x, end.x), seg_max_x = std::max(start.x, end.x);
    const float seg_min_y = std::min(start.y, end.y), seg_max_y = std::max(start.y, end.y);
    // Rejects boxes that are more than the slack apart on either axis. The slack keeps a segment
    // that just touches the curve from being lost to rounding.
    if (seg_min_x - box[2] > BOX_SLACK || box[0] - seg_max_x > BOX_SLACK || seg_min_y - box[3] > BOX_SLACK ||
        box[1] - seg_max_y > BOX_SLACK)
        return;

    // The curve lies within the hull of its control points.
    const std::int16_t first_side = sideOfLine(pointOf(control_[0]), start, end);
    // If all control points lie strictly on one side of the line, so does the curve, and building
    // or scanning the polyline can be skipped.
    if (first_side != 0 && sideOfLine(pointOf(control_[1]), start, end) == first_side &&
        sideOfLine(pointOf(control_[2]), start, end) == first_side &&
        sideOfLine(pointOf(control_[3]), start, end) == first_side)
        return;

    std::int32_t segments = 0;
    float step = 0.0f;
    const FLOAT_POINT* p = discreteSteps(&segments, &step);
    if (!p) return;

    for (std::int32_t i = 0; i < segments; ++i) {
        const std::int16_t side_a = sideOfLine(p[i], start, end);
        const std::int16_t side_b = sideOfLine(p[i + 1], start, end);
        // Two straddle tests: the piece must have its ends on different sides of the segment's
        // line, and then the segment on different sides of the piece's line. Only pairs that pass
        // both reach the costlier intersection.
        if (side_a == side_b) continue;
        const std::int16_t side_p = sideOfLine(start, p[i], p[i + 1]);
        const std::int16_t side_q = sideOfLine(end, p[i], p[i + 1]);
        if (side_p == side_q) continue;

        std::int16_t code = 0, found = 0;
        FLOAT_POINT crossing[2];
        float t_line[2], t_piece[2];
        intersectSegments(start, end, p[i], p[i + 1], &code, &found, crossing, t_line, t_piece);
        for (std::int16_t k = 0; k < found; ++k) {
            // Once capacity is reached, further crossings are dropped without notice and the count
            // stays at capacity, so the output arrays are not overrun.
            if (isKnownCrossing(points, *count, crossing[k]) || *count >= capacity) continue;
            points[*count] = crossing[k];
            // Piece i starts at parameter i times step, and the position within the piece adds its
            // share. With 8 pieces, i = 3 and t_piece = 0.5 this gives 0.375 + 0.0625 = 0.4375.
            curve_params[*count] = static_cast<float>(i) * step + step * t_piece[k];
            segment_params[*count] = t_line[k];
            ++*count;
        }
    }
    if (*count > 0) *status = BEZIER_STATUS_INTERSECTED;
}

namespace {

// TRUE when the closed control polygons of two curves meet: a control point
// of one inside the other's polygon, or an edge of one crossing or touching
// an edge of the other.
bool controlPolygonsMeet(const CONTROL_PT* p, const CONTROL_PT* q) {
    for (int k = 0; k < 4; ++k) {
        const float a[2] = {p[k].x, p[k].y}, b[2] = {q[k].x, q[k].y};
        // The edge test alone would miss a polygon lying wholly inside the other, since none of
        // their edges cross.
        if (windingAngleTest(a, 4, q) == -1 || windingAngleTest(b, 4, p) == -1) return true;
    }
    for (int i = 0; i < 4; ++i) {
        // Index i + 3 modulo 4 is the previous point, so i = 0 yields the closing edge from point
        // 3 back to point 0.
        const CONTROL_PT& p0 = p[(i + 3) % 4];
        const CONTROL_PT& p1 = p[i];
        for (int j = 0; j < 4; ++j) {
            std::int16_t side[4];
            if (segmentsStraddle(p0, p1, q[(j + 3) % 4], q[j], side)) return true;
        }
    }
    return false;
}

}  // namespace

void BEZIER_CURVE::viewIntersectionWithCurve(BEZIER_CURVE* other, std::int16_t* status, std::uint16_t* count,
                                             FLOAT_POINT* points, float* own_params, float* other_params) {
    ENGINE_ROUTINE;
    *status = BEZIER_STATUS_NONE;
    *count = 0;
    FLOAT_BBOX own_box, other_box;
    viewBBox(own_box);
    other->viewBBox(other_box);
    if (!bboxesOverlap(own_box, other_box)) return;
    if (!controlPolygonsMeet(control_, other->control_)) return;
    Boolean coincide = FALSE, reversed = FALSE;
    // Checked before the search, because coinciding curves have no separate crossings to list.
    checkCoincidence(*other, &coincide, &reversed);
    if (coincide) {
        *status = BEZIER_STATUS_COINCIDENT;
        return;
    }

    std::int32_t segments = 0;
    float step = 0.0f;
    const FLOAT_POINT* p = discreteSteps(&segments, &step);
    if (!p) return;
    for (std::int32_t i = 0; i < segments; ++i) {
        std::int16_t found_status = 0;
        std::uint16_t found = 0;
        FLOAT_POINT at[BEZIER_LINE_CROSSINGS];
        float on_other[BEZIER_LINE_CROSSINGS], on_piece[BEZIER_LINE_CROSSINGS];
        // Each piece of this curve's polyline is handed to the other curve as a line segment. The
        // crossing's place on the segment is therefore the place within this curve's piece, and
        // the curve parameter belongs to the other curve.
        other->viewIntersectionWithLine(p[i], p[i + 1], &found_status, &found, at, on_other, on_piece,
                                        BEZIER_LINE_CROSSINGS);
        if (statusFailed()) return;
        for (std::uint16_t k = 0; k < found; ++k) {
            if (isKnownCrossing(points, *count, at[k])) continue;
            if (*count == BEZIER_CURVE_CROSSINGS) {
                *count = BEZIER_CURVE_CROSSINGS + 1;  // more than nine
                return;
            }
            points[*count] = at[k];
            own_params[*count] = static_cast<float>(i) * step + step * on_piece[k];
            other_params[*count] = on_other[k];
            ++*count;
        }
    }
}

void BEZIER_CURVE::viewIntersectionOnNormal(const FLOAT_POINT& centre, const D2_VECTOR& direction, float half_length,
                                            std::uint16_t* count, FLOAT_POINT* points, float* probe_params) {
    ENGINE_ROUTINE;
    *count = 0;
    const D2_VECTOR u = direction.normalize();
    // The probe runs the same length to both sides of centre, so a probe parameter of 0.5 means
    // the centre itself. points and probe_params need room for BEZIER_LINE_CROSSINGS entries.
    const FLOAT_POINT start(centre.x - half_length * u.viewDx(), centre.y - half_length * u.viewDy());
    const FLOAT_POINT end(centre.x + half_length * u.viewDx(), centre.y + half_length * u.viewDy());
    std::int16_t status = 0;
    float curve_params[BEZIER_LINE_CROSSINGS];
    viewIntersectionWithLine(start, end, &status, count, points, curve_params, probe_params, BEZIER_LINE_CROSSINGS);
    if (statusFailed()) return;
    // The nearer of results 0 and k to the front.
    auto nearer_first = [&](int k) {
        if (D2_VECTOR(centre, points[k]).viewLength() < D2_VECTOR(centre, points[0]).viewLength()) {
            std::swap(points[0], points[k]);
            std::swap(probe_params[0], probe_params[k]);
        }
    };
    // Only the front place is settled: after these swaps result 0 is the nearest to centre, and
    // the rest keep no particular order.
    if (*count == 2 || *count == 3) nearer_first(1);
    if (*count == 3) nearer_first(2);
}

Boolean BEZIER_CURVE::isOverlapping(BEZIER_CURVE& other) {
    ENGINE_ROUTINE;
    // Builds both polylines up front; the loop below reads discrete_ and num_discrete_ of the
    // shorter curve directly.
    if (!viewDiscretePts() || !other.viewDiscretePts()) return FALSE;
    BEZIER_CURVE* shorter = this;
    BEZIER_CURVE* longer = &other;
    // The shorter curve is the one sampled, since a short curve lying along part of a long one has
    // all its points close, while many points of the long one would find nothing.
    if (viewLength() > other.viewLength()) std::swap(shorter, longer);
    const std::int32_t n = shorter->num_discrete_;
    const float step = 1.0f / static_cast<float>(n - 1);
    float t = 0.0f;
    int close = 0;
    Boolean result = FALSE;
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT d = shorter->discrete_[i];
        float tangent[2];
        shorter->viewDerivative(t, tangent);
        // The probe is laid across the tangent, so it meets the longer curve where the two run
        // side by side.
        const D2_VECTOR normal = D2_VECTOR(tangent[0], tangent[1]).normalize().perpendicular();
        std::uint16_t found = 0;
        FLOAT_POINT at[BEZIER_LINE_CROSSINGS];
        float along[BEZIER_LINE_CROSSINGS];
        longer->viewIntersectionOnNormal(d, normal, OVERLAP_PROBE, &found, at, along);
        if (statusFailed()) return FALSE;
        // The first result is the nearest one. The count goes up only for a point that passes the
        // distance test, and the fourth such point makes the curves overlap; the points need not
        // be consecutive.
        if (found > 0 && D2_VECTOR(d, at[0]).viewLength() <= OVERLAP_DISTANCE && ++close > OVERLAP_COUNT)
            result = TRUE;
        t += step;
        // Keeps an accumulated rounding error from carrying the parameter past the end of the
        // curve.
        if (t > 1.0f) t = 1.0f;
    }
    return result;
}

void BEZIER_CURVE::_viewMaxPointPara(PARAMETER& t1, PARAMETER& t2) const {
    t1 = t2 = -1.0f;
    const CONTROL_PT *p0 = &control_[0], *p1 = &control_[1], *p2 = &control_[2], *p3 = &control_[3];
    float ax = 3.0f * (-p0->x + 3.0f * p1->x - 3.0f * p2->x + p3->x);
    float ay = 3.0f * (-p0->y + 3.0f * p1->y - 3.0f * p2->y + p3->y);
    float bx = 6.0f * (p0->x - 2.0f * p1->x + p2->x), by = 6.0f * (p0->y - 2.0f * p1->y + p2->y);
    float cx = 3.0f * (p1->x - p0->x), cy = 3.0f * (p1->y - p0->y);
    const float dx = p3->x - p0->x, dy = p3->y - p0->y;
    if (dx == 0.0f || dy == 0.0f) return;
    ax /= dx, bx /= dx, cx /= dx;
    ay /= dy, by /= dy, cy /= dy;
    // Each derivative is divided by the chord's extent on its axis, so their difference is zero
    // where the tangent is parallel to the chord, which is where the curve's distance from the
    // chord peaks or dips. For x values 0, 1, 2, 3 and y values 0, 3, 0, 3 the quadratic is -12,
    // 12, -2 and its roots are about 0.79 and 0.21.
    const float a = ax - ay, b = bx - by, c = cx - cy;
    if (a == 0.0f) return;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return;
    const float root = std::sqrt(disc);
    const float r1 = (-b - root) * 0.5f / a, r2 = (root - b) * 0.5f / a;
    // Roots at or beyond the ends are reported as -1, separately for each. t1 is not necessarily
    // the smaller one: a negative a puts the larger root first, as in the example above.
    t1 = r1 > 0.0f && r1 < 1.0f ? r1 : -1.0f;
    t2 = r2 > 0.0f && r2 < 1.0f ? r2 : -1.0f;
}

void BEZIER_CURVE::_viewOddPointPara(PARAMETER& t) const {
    t = -1.0f;
    const CONTROL_PT *p0 = &control_[0], *p1 = &control_[1], *p2 = &control_[2], *p3 = &control_[3];
    const float ax = -p0->x + 3.0f * p1->x - 3.0f * p2->x + p3->x;
    const float ay = -p0->y + 3.0f * p1->y - 3.0f * p2->y + p3->y;
    const float bx = p0->x - 2.0f * p1->x + p2->x, by = p0->y - 2.0f * p1->y + p2->y;
    if (ax == 0.0f || ay == 0.0f) return;
    // Where each coordinate's second derivative, 6 (A t + B), vanishes.
    const float rx = -bx / ax, ry = -by / ay;
    // The two coordinates must bend over at nearly the same parameter for the point to count, and
    // the answer is the mean of the two. Control values 0, 3, 0, 3 on one axis give a cubic term
    // of 12, a square term of -6 and so 0.5 there.
    if (std::fabs(rx - ry) <= ODD_POINT_AGREEMENT && rx > 0.0f && rx < 1.0f && ry > 0.0f && ry < 1.0f)
        t = (rx + ry) * 0.5f;
}

// ---------------------------------------------------------------------------
// QUADRATIC_CURVE

QUADRATIC_CURVE::QUADRATIC_CURVE(const FLOAT_POINT startp, const FLOAT_POINT centerp, const FLOAT_POINT endp) noexcept
    : BEZIER_CURVE(3) {
    // The points are stored as given: unlike the cubic constructors, there is no check for finite
    // values.
    control_[0] = controlOf(startp);
    control_[1] = controlOf(centerp);
    control_[2] = controlOf(endp);
}

QUADRATIC_CURVE_LIST::~QUADRATIC_CURVE_LIST() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // The list owns its curves, so they must come from new and must not be deleted elsewhere. The
    // cast restores the type, so that delete runs the curve's destructor and frees its caches.
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) delete static_cast<QUADRATIC_CURVE*>(member);
}
