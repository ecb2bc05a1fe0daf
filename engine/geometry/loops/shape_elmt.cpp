/*
 * Does the geometry of single outline elements and keeps the records of where they cross. An
 * element owns at most one body, a straight line or a Bezier curve, and passes its queries and
 * edits on to whichever is set. Crossings are found by intersect and stored by intersectAndRecord
 * as two records, one on each element, linked as partners. Those links are shared state: whatever
 * removes a record has to clear its partner's pointer too. Sorting by parameter must come before
 * touching records are thinned out, since that step compares neighbours in the list.
 */
#include "engine/geometry/loops/shape_elmt.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/point_geometry.h"

namespace {

// Element comparison (per coordinate), sameness of elements, parameters at
// the ends of an element.
constexpr float COMPARE_TOLERANCE = 0.01f;
constexpr float SAME_TOLERANCE = 0.001f;
constexpr double NEAR_END = 0.001;
// A ratio along a segment still in range.
constexpr float RATIO_LOW = -0.0001f, RATIO_HIGH = 1.0001f;
// Curves meeting at their ends without crossing: normalised tangents whose
// cross product is below this.
constexpr float TANGENT_CROSS = 0.0001f;
// Records this close in x and y are one place on the element; the turn test
// of a pair there.
constexpr float TOUCH_DISTANCE = 0.1f;
constexpr float TURN_BAND = 0.0002f;
// Ties of the record sort.
constexpr float SORT_TIE = 0.001f;

constexpr const char* LOC_LINE_CTOR =
    "SHAPE_ELMT (const FLOAT_POINT& start_term, \t                   const FLOAT_POINT& end_term)";
constexpr const char* LOC_CURVE_CTOR =
    "SHAPE_ELMT (const u_short elmt_type,  \t            const PARAMETER start_para, const PARAMETER end_para, "
    "\t            const CONTROL_PT *bezcur_cntrl_pt_ptr,  const short segment_flag)";
constexpr const char* LOC_COPY_CTOR = "SHAPE_ELMT (const SHAPE_ELMT &other_elmt)";
constexpr const char* LOC_SET_ELEMENT = "SHAPE_ELMT::setElement (const SHAPE_LINE &shape_line)";
constexpr const char* LOC_POINTS_CTOR =
    "SHAPE_ELMT::SHAPE_ELMT(const FLOAT_POINT*  p , unsigned short construct_method )";
constexpr const char* LOC_SET_DATA = "SHAPE_ELMT::_setDataOfXPoints ( )";
constexpr const char* LOC_LINE_POLY =
    "SHAPE_LINE:: generatePolyStr( LOOP ** out_loop_ptr, const float& rband_scale_factor)const";

bool nearZero(float t) { return static_cast<double>(t) < NEAR_END; }
bool nearOne(float t) { return 1.0 - static_cast<double>(t) < NEAR_END; }

// Compares x and y separately, so the tolerance is a square and not a circle. NaN agrees with
// nothing.
bool agree(const FLOAT_POINT& a, const FLOAT_POINT& b, float tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance;
}

bool finite(const FLOAT_POINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

float clamp01(float t) { return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t; }

// The records of a list in order.
std::vector<X_POINT*> recordsOf(X_POINT_LIST* list) {
    // A snapshot, so callers can remove records while they go through it. The list's cursor is
    // saved and restored around the walk, which keeps a walk the caller has under way intact.
    std::vector<X_POINT*> out;
    if (!list) return out;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    list->pushCursor();
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        out.push_back(static_cast<X_POINT*>(member));
    list->popCursor();
    return out;
}

// Deletes the list and its records; every partner loses its link.
void deleteRecords(X_POINT_LIST* list) noexcept {
    // The links are cut before the list goes, because the walk has to read the records. A partner
    // that already points elsewhere is left alone.
    if (!list) return;
    for (X_POINT* xpt : recordsOf(list))
        if (xpt->partner && xpt->partner->partner == xpt) xpt->partner->partner = nullptr;
    delete list;
}

}  // namespace

// ---------------------------------------------------------------------------
// SHAPE_LINE

SHAPE_LINE::SHAPE_LINE(const FLOAT_POINT& start, const FLOAT_POINT& end) noexcept { define(start, end); }

// The cached box is not copied; the new line works it out when first asked.
SHAPE_LINE::SHAPE_LINE(const SHAPE_LINE& other) noexcept { define(other.start_, other.end_); }

void SHAPE_LINE::define(const FLOAT_POINT& start, const FLOAT_POINT& end) noexcept {
    start_ = start;
    end_ = end;
    // An empty box marks the cache as stale, so this is needed whenever an end point moves.
    box_ = FLOAT_BBOX();
}

// Works the box out on first use. The top is the smaller y and the bottom the larger.
const FLOAT_BBOX& SHAPE_LINE::viewBBox() noexcept {
    if (box_.isEmpty())
        box_ = FLOAT_BBOX(std::min(start_.y, end_.y), std::min(start_.x, end_.x), std::max(start_.x, end_.x),
                          std::max(start_.y, end_.y));
    return box_;
}

void SHAPE_LINE::viewPointOnCur(PARAMETER t, FLOAT_POINT& out) const noexcept {
    // The ends are returned exactly, without rounding. From x = 1e8 to x = 1 the formula below
    // gives 0 at t = 1 in float arithmetic, and neighbouring elements would no longer meet.
    if (t == 0.0f) {
        out = start_;
    } else if (t == 1.0f) {
        out = end_;
    } else {
        out = FLOAT_POINT(start_.x + t * (end_.x - start_.x), start_.y + t * (end_.y - start_.y));
    }
}

void SHAPE_LINE::TrimBasedOnSegment(PARAMETER t1, PARAMETER t2) noexcept {
    // Both points are taken before define overwrites the ends they are computed from. Trimming (0,
    // 0) to (10, 0) by 0.2 and 0.5 leaves (2, 0) to (5, 0).
    FLOAT_POINT a, b;
    viewPointOnCur(t1, a);
    viewPointOnCur(t2, b);
    define(a, b);
}

// The box stays valid, as the two end points are the same.
void SHAPE_LINE::reverse() noexcept {
    const FLOAT_POINT kept = start_;
    start_ = end_;
    end_ = kept;
}

// With end_pt the end takes that point as it is, without the factor, so the caller must pass it
// already scaled. That lets the end match the next element's start exactly.
void SHAPE_LINE::scale(float factor, const FLOAT_POINT* end_pt) noexcept {
    start_.scale(factor);
    if (end_pt)
        end_.set(end_pt->x, end_pt->y);
    else
        end_.scale(factor);
    box_ = FLOAT_BBOX();
}

// Doubling each end gives a cubic that traces the same segment, but not at the same pace: at t =
// 0.25 it has covered about 0.156 of the way, where viewPointOnCur has covered 0.25.
void SHAPE_LINE::viewControlPts(FLOAT_POINT out[4]) const noexcept {
    out[0] = start_;
    out[1] = start_;
    out[2] = end_;
    out[3] = end_;
}

void SHAPE_LINE::compare(const SHAPE_LINE& other, Boolean* same, Boolean* reversed) const noexcept {
    *same = FALSE;
    *reversed = FALSE;
    // Once the starts agree only the forward direction is tried; the reversed one is looked at
    // when they differ.
    if (agree(start_, other.start_, COMPARE_TOLERANCE)) {
        if (agree(end_, other.end_, COMPARE_TOLERANCE)) *same = TRUE;
    } else if (agree(start_, other.end_, COMPARE_TOLERANCE) && agree(end_, other.start_, COMPARE_TOLERANCE)) {
        *same = TRUE;
        *reversed = TRUE;
    }
}

Boolean SHAPE_LINE::isSameStart(const SHAPE_LINE& other) const noexcept {
    // Looks at the start alone and ten times more strictly than compare; SHAPE_ELMT::isSame adds
    // the test of the end.
    return agree(start_, other.start_, SAME_TOLERANCE) ? TRUE : FALSE;
}

void SHAPE_LINE::projectPoint(const FLOAT_POINT& p, FLOAT_POINT* foot, float* param, Boolean* on_segment) const {
    float dist = 0.0f;
    projectPointOnLine(p, start_, end_, &dist, foot, param);
    *on_segment = *param >= 0.0f && *param <= 1.0f ? TRUE : FALSE;
}

void SHAPE_LINE::intersect(SHAPE_LINE& other, std::int16_t* count, FLOAT_POINT pts[2], float t_this[2],
                           float t_other[2]) {
    // Lines whose boxes lie apart leave count as the caller set it, so it has to come in as 0.
    if (!bboxesOverlap(viewBBox(), other.viewBBox())) return;
    *count = 0;
    const FLOAT_POINT &a = start_, &b = end_, &c = other.start_, &d = other.end_;
    std::int16_t side[4] = {1, 1, 1, 1};
    if (!segmentsStraddle(a, b, c, d, side)) return;
    // The first two sides belong to the ends c and d of the other line, the last two to a and b of
    // this one. A zero means that the end lies on the other segment's line, and the number of
    // zeros picks the case below.
    const int zeros = (side[0] == 0) + (side[1] == 0) + (side[2] == 0) + (side[3] == 0);
    auto inRange = [](float r) { return r >= RATIO_LOW && r <= RATIO_HIGH; };

    if (zeros == 4) {
        // Collinear: shared end points; two of them (a shared stretch, or
        // segments meeting end to end) are no crossing.
        std::int16_t k = 0;
        // Each end is measured along the line it does not belong to, and its parameter on its own
        // line is known.
        const struct {
            const FLOAT_POINT& p;
            bool on_this;  // p is an end of this line
            float own;     // its parameter on its own line
        } ends[4] = {{c, false, 0.0f}, {d, false, 1.0f}, {a, true, 0.0f}, {b, true, 1.0f}};
        // k moves on only for an end within range, so a rejected one is overwritten by the next.
        // For x from 0 to 10 against 10 to 20, c has ratio 1 and b has ratio 0: two hits, hence no
        // crossing.
        for (const auto& e : ends) {
            const float ratio = e.on_this ? paramAlongSegment(c, d, e.p, TRUE) : paramAlongSegment(a, b, e.p, TRUE);
            t_this[k] = e.on_this ? e.own : ratio;
            t_other[k] = e.on_this ? ratio : e.own;
            if (!inRange(ratio)) continue;
            pts[k] = e.p;
            if (++k == 2) {
                *count = 0;
                return;
            }
        }
        *count = k;
        return;
    }
    // One end lies on the other line, as in a T. For (0, 0) to (10, 0) against (4, 0) to (4, 5), c
    // is that end, so t_other is 0 and t_this is 0.4. The end's own parameter is set exactly and
    // only the other is computed.
    if (zeros == 1) {
        if (side[0] == 0) {
            pts[0] = c;
            t_other[0] = 0.0f;
            t_this[0] = paramAlongSegment(a, b, c, FALSE);
        } else if (side[1] == 0) {
            pts[0] = d;
            t_other[0] = 1.0f;
            t_this[0] = paramAlongSegment(a, b, d, FALSE);
        } else if (side[2] == 0) {
            pts[0] = a;
            t_this[0] = 0.0f;
            t_other[0] = paramAlongSegment(c, d, a, FALSE);
        } else {
            pts[0] = b;
            t_this[0] = 1.0f;
            t_other[0] = paramAlongSegment(c, d, b, FALSE);
        }
        *count = 1;
        return;
    }
    if (zeros == 2) {
        // Typically an end of each line at one place. When both zero sides
        // belong to one line, the parameter the rule leaves open is the
        // point's ratio along the other line.
        const bool other_end = side[0] == 0 || side[1] == 0;
        const bool this_end = side[2] == 0 || side[3] == 0;
        // For (0, 0) to (10, 0) against (10, 0) to (10, 5), c and b are the zero ends, so t_other
        // is 0 and t_this is 1, both without rounding.
        if (other_end) {
            pts[0] = side[0] == 0 ? c : d;
            t_other[0] = side[0] == 0 ? 0.0f : 1.0f;
        } else {
            pts[0] = side[2] == 0 ? a : b;
            t_other[0] = paramAlongSegment(c, d, pts[0], FALSE);
        }
        if (this_end)
            t_this[0] = side[2] == 0 ? 0.0f : 1.0f;
        else
            t_this[0] = paramAlongSegment(a, b, pts[0], FALSE);
        *count = 1;
        return;
    }
    // With no zero side the segments cross strictly inside both, and the point has to be computed.
    std::int16_t code = 0, found = 0;
    intersectSegments(a, b, c, d, &code, &found, pts, t_this, t_other);
    *count = found;
}

void SHAPE_LINE::generatePolyStr(LOOP** out_loop_ptr, const float&) const {
    ENGINE_ROUTINE;
    // A loop passed in is extended. One made here stays with the caller even when a later step
    // fails.
    if (!*out_loop_ptr) {
        *out_loop_ptr = new (std::nothrow) LOOP;
        if (!*out_loop_ptr) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LINE_POLY);
            return;
        }
    }
    auto* elmt = new (std::nothrow) SHAPE_ELMT(start_, end_);
    if (!elmt) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LINE_POLY);
        return;
    }
    // The element reports a failure of its own when an end is not finite; it is then not added,
    // and the delete below frees it.
    if (!statusFailed()) (*out_loop_ptr)->addAShapeElmt(&elmt);
    delete elmt;  // null once the loop took it
}

void SHAPE_LINE::loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr,
                                const float& rband_scale_factor, const BBOX&) const {
    ENGINE_ROUTINE;
    // The flag is only ever cleared here, so the caller must set it to TRUE before the first
    // element.
    if (pt_array_ptr->viewPointCount() >= pt_array_ptr->viewMemberCount()) {
        *is_complete_ptr = FALSE;
        return;
    }
    // Only the start goes in: in a connected outline the end is the start of the next element and
    // would appear twice.
    const LONG_POINT p(truncateToInt32(start_.x * rband_scale_factor), truncateToInt32(start_.y * rband_scale_factor));
    Boolean added = FALSE;
    pt_array_ptr->_addAtEnd(p, &added);
    if (!added) *is_complete_ptr = FALSE;
}

// ---------------------------------------------------------------------------
// SHAPE_ELMT: construction

SHAPE_ELMT::SHAPE_ELMT(const FLOAT_POINT& start_term, const FLOAT_POINT& end_term) {
    ENGINE_ROUTINE;
    // Refused before anything is allocated, so the element is left without a body; NaN would slip
    // through the comparisons in the searches.
    if (!finite(start_term) || !finite(end_term)) {
        reportError(SHAPE_NOT_FINITE, MSG_SHAPE_NOT_FINITE, LOC_LINE_CTOR);
        return;
    }
    line_ = new (std::nothrow) SHAPE_LINE(start_term, end_term);
    if (!line_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LINE_CTOR);
        return;
    }
    // Set only once the line exists, so the type does not announce a body that is not there.
    elmt_type_ = SHAPE_ELMT_LINE;
}

SHAPE_ELMT::SHAPE_ELMT(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
                       const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag) {
    ENGINE_ROUTINE;
    // Lines have a constructor of their own; any type but a curve is an invalid call here.
    if (elmt_type != SHAPE_ELMT_CURVE) {
        reportInvalidInvocation(LOC_CURVE_CTOR);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(bezcur_cntrl_pt_ptr[k].x) || !std::isfinite(bezcur_cntrl_pt_ptr[k].y)) {
            reportError(SHAPE_NOT_FINITE, MSG_SHAPE_NOT_FINITE, LOC_CURVE_CTOR);
            return;
        }
    }
    curve_ = new (std::nothrow) BEZIER_CURVE(start_para, end_para, bezcur_cntrl_pt_ptr, segment_flag);
    if (!curve_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CURVE_CTOR);
        return;
    }
    // The curve can be allocated and still have failed while setting itself up; such a body is not
    // kept.
    if (statusFailed()) freeBody();
    elmt_type_ = elmt_type;
}

SHAPE_ELMT::SHAPE_ELMT(const FLOAT_POINT* p, std::uint16_t construct_method) {
    ENGINE_ROUTINE;
    // A quadratic brings three points and every other method is read as four, so the array must
    // hold that many.
    const int n = construct_method == BEZIER_FROM_QUADRATIC ? 3 : 4;
    for (int k = 0; k < n; ++k) {
        if (!finite(p[k])) {
            reportError(SHAPE_NOT_FINITE, MSG_SHAPE_NOT_FINITE, LOC_POINTS_CTOR);
            return;
        }
    }
    curve_ = new (std::nothrow) BEZIER_CURVE(p, construct_method);
    if (!curve_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POINTS_CTOR);
        return;
    }
    if (statusFailed()) freeBody();
    elmt_type_ = SHAPE_ELMT_CURVE;
}

SHAPE_ELMT::SHAPE_ELMT(const SHAPE_ELMT& other_elmt) {
    ENGINE_ROUTINE;
    // Takes over the body and, for a line, from_curve. Crossing records and the owner loop are not
    // copied, so a copy can be trimmed or put into another loop without touching the original's
    // partners.
    if (other_elmt.line_) {
        line_ = new (std::nothrow) SHAPE_LINE(*other_elmt.line_);
        from_curve = other_elmt.from_curve;
    } else if (other_elmt.curve_) {
        curve_ = new (std::nothrow) BEZIER_CURVE(*other_elmt.curve_);
    } else {
        return;
    }
    if (!line_ && !curve_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY_CTOR);
        return;
    }
    if (statusFailed()) freeBody();
    elmt_type_ = other_elmt.elmt_type_;
}

SHAPE_ELMT::~SHAPE_ELMT() {
    freeBody();
    // Also clears the links that records on other elements hold to this one's, which would dangle
    // otherwise.
    deleteXPoints();
}

// Leaves the element without a body. The pointers are reset because it is also called on elements
// that live on, when a new body is adopted.
void SHAPE_ELMT::freeBody() noexcept {
    delete line_;
    delete curve_;
    line_ = nullptr;
    curve_ = nullptr;
    elmt_type_ = 0;
    from_curve = FALSE;
}

// Takes ownership and sets the caller's pointer to null. A null line is allowed and leaves the
// element empty, with type 0.
void SHAPE_ELMT::adoptLine(SHAPE_LINE** line_ptr) noexcept {
    freeBody();
    // The records hold parameters and tangents of the old body and mean nothing on the new one.
    deleteXPoints();
    line_ = *line_ptr;
    *line_ptr = nullptr;
    elmt_type_ = line_ ? SHAPE_ELMT_LINE : 0;
    owner_loop_ = nullptr;
}

// The counterpart of adoptLine, with the same transfer of ownership and the same loss of records
// and owner loop.
void SHAPE_ELMT::adoptCurve(BEZIER_CURVE** curve_ptr) noexcept {
    freeBody();
    deleteXPoints();
    curve_ = *curve_ptr;
    *curve_ptr = nullptr;
    elmt_type_ = curve_ ? SHAPE_ELMT_CURVE : 0;
    owner_loop_ = nullptr;
}

void SHAPE_ELMT::setElement(const SHAPE_LINE& shape_line) {
    ENGINE_ROUTINE;
    // The copy is made first, so running out of memory leaves the element as it was.
    auto* line = new (std::nothrow) SHAPE_LINE(shape_line);
    if (!line) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_ELEMENT);
        return;
    }
    adoptLine(&line);
}

// ---------------------------------------------------------------------------
// SHAPE_ELMT: geometry and editing

FLOAT_POINT SHAPE_ELMT::viewStartPt() const noexcept {
    // Built from x and y alone, so a flag set on the stored point is not passed on.
    if (line_) return FLOAT_POINT(line_->viewStartPoint().x, line_->viewStartPoint().y);
    return curve_ ? curve_->viewStartPoint() : FLOAT_POINT();
}

FLOAT_POINT SHAPE_ELMT::viewEndPt() const noexcept {
    if (line_) return FLOAT_POINT(line_->viewEndPoint().x, line_->viewEndPoint().y);
    return curve_ ? curve_->viewEndPoint() : FLOAT_POINT();
}

FLOAT_BBOX SHAPE_ELMT::viewBBox() const noexcept {
    FLOAT_BBOX box;
    if (line_)
        box = line_->viewBBox();
    else if (curve_)
        curve_->viewBBox(box);
    return box;
}

// Without a body out is left untouched.
void SHAPE_ELMT::viewPointOnCur(PARAMETER t, FLOAT_POINT& out) const noexcept {
    if (line_)
        line_->viewPointOnCur(t, out);
    else if (curve_)
        curve_->viewPointOnCur(t, out);
}

D2_VECTOR SHAPE_ELMT::viewDirection() const noexcept {
    // A curve has no single direction and gives the zero vector; viewTangent answers for both
    // kinds.
    if (!line_) return D2_VECTOR(0.0f, 0.0f);
    return D2_VECTOR(line_->viewStartPoint(), line_->viewEndPoint());
}

// Not normalised: for a line the length is that of the segment, whatever t is. Callers that
// compare angles normalise it first.
D2_VECTOR SHAPE_ELMT::viewTangent(PARAMETER t) const noexcept {
    if (curve_) {
        float d[2];
        curve_->viewDerivative(t, d);
        return D2_VECTOR(d[0], d[1]);
    }
    return viewDirection();
}

void SHAPE_ELMT::viewControlPts(FLOAT_POINT out[4]) const noexcept {
    if (line_) {
        line_->viewControlPts(out);
    } else if (curve_) {
        // Clears flags left in the caller's array before the curve fills in its points.
        for (int k = 0; k < 4; ++k) out[k].flag = 0;
        curve_->viewControlPts(out);
    }
}

// The straight distance between the ends, also for a curve, so it can be shorter than the path.
float SHAPE_ELMT::viewChordLength() const noexcept { return D2_VECTOR(viewStartPt(), viewEndPt()).viewLength(); }

void SHAPE_ELMT::TrimBasedOnSegment(PARAMETER t1, PARAMETER t2) {
    ENGINE_ROUTINE;
    // Stored parameters refer to the untrimmed element: after a trim to 0 to 0.5, a record at 0.5
    // would really lie at 1. The records go, and with them the partners' links.
    deleteXPoints();
    if (line_)
        line_->TrimBasedOnSegment(t1, t2);
    else if (curve_)
        curve_->TrimBasedOnSegment(t1, t2);
}

void SHAPE_ELMT::reverse() {
    ENGINE_ROUTINE;
    if (line_)
        line_->reverse();
    else if (curve_)
        curve_->reverse();
}

void SHAPE_ELMT::scale(float factor, const FLOAT_POINT* end_pt) {
    ENGINE_ROUTINE;
    if (line_)
        line_->scale(factor, end_pt);
    else if (curve_)
        curve_->scaleBy(factor, end_pt);
}

void SHAPE_ELMT::releaseCachedLoop() {
    ENGINE_ROUTINE;
    if (curve_) curve_->releaseRubberBand();
}

void SHAPE_ELMT::generatePolyStr(LOOP** out_loop_ptr, const float& rband_scale_factor) const {
    ENGINE_ROUTINE;
    if (line_)
        line_->generatePolyStr(out_loop_ptr, rband_scale_factor);
    else if (curve_)
        curve_->generatePolyStr(out_loop_ptr, rband_scale_factor);
}

void SHAPE_ELMT::generateFillPolyStr(LOOP** out_loop_ptr, const float& zoom_factor) const {
    ENGINE_ROUTINE;
    if (line_)
        line_->generatePolyStr(out_loop_ptr, zoom_factor);
    else if (curve_)
        curve_->generateFillPolyStr(out_loop_ptr, zoom_factor);
}

void SHAPE_ELMT::loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean*, Boolean* done, const float& rband_scale_factor,
                                const BBOX& rband_bbox) const {
    // The second argument is not used; done is handed on as the completeness flag that a line
    // clears when the array is full.
    ENGINE_ROUTINE;
    if (line_)
        line_->loadRubberBand(pt_array_ptr, done, rband_scale_factor, rband_bbox);
    else if (curve_)
        curve_->loadRubberBand(pt_array_ptr, done, rband_scale_factor, rband_bbox);
}

// ---------------------------------------------------------------------------
// SHAPE_ELMT: comparison

void SHAPE_ELMT::compare(const SHAPE_ELMT& other, Boolean* same, Boolean* reversed) const noexcept {
    *same = FALSE;
    *reversed = FALSE;
    // Elements of different kinds never match, even when a curve happens to be straight.
    if (elmt_type_ != other.elmt_type_) return;
    if (line_ && other.line_)
        line_->compare(*other.line_, same, reversed);
    else if (curve_ && other.curve_)
        curve_->checkCoincidence(*other.curve_, same, reversed);
}

Boolean SHAPE_ELMT::isSame(const SHAPE_ELMT& other) const noexcept {
    // Direction counts here: a line and its reverse are not the same, whereas compare reports them
    // as same and reversed.
    if (line_ && other.line_)
        return line_->isSameStart(*other.line_) &&
                       agree(line_->viewEndPoint(), other.line_->viewEndPoint(), SAME_TOLERANCE)
                   ? TRUE
                   : FALSE;
    if (elmt_type_ == SHAPE_ELMT_CURVE && other.elmt_type_ == SHAPE_ELMT_CURVE && curve_ && other.curve_)
        return curve_->isSame(*other.curve_);
    return FALSE;
}

// ---------------------------------------------------------------------------
// SHAPE_ELMT: crossings

void SHAPE_ELMT::intersect(const SHAPE_ELMT& other, std::uint16_t* count, std::int16_t* code, FLOAT_POINT* pts,
                           PARAMETER* t_this, PARAMETER* t_other) const {
    ENGINE_ROUTINE;
    *count = 0;
    // With a body missing, count is 0 and code keeps the caller's value.
    if (!hasBody() || !other.hasBody()) return;
    if (line_ && other.line_) {
        // Starts at 0 because the line routine leaves it alone when the boxes do not overlap.
        std::int16_t n = 0;
        line_->intersect(*other.line_, &n, pts, t_this, t_other);
        *count = static_cast<std::uint16_t>(n);
        if (n == 0)
            *code = SHAPE_X_NONE;
        else if (n == 1)
            *code = SHAPE_X_CROSSING;
        else if (n == 2)
            *code = SHAPE_X_COINCIDENT;
        return;
    }
    // One of each kind: the search belongs to the curve, so the parameter arrays are swapped when
    // this element is the line. The caller's arrays must hold SHAPE_X_ROOM entries.
    if (line_ || other.line_) {
        BEZIER_CURVE* curve = line_ ? other.curve_ : curve_;
        const SHAPE_LINE* line = line_ ? line_ : other.line_;
        // The curve's parameters first, the line's second.
        PARAMETER* curve_params = line_ ? t_other : t_this;
        PARAMETER* line_params = line_ ? t_this : t_other;
        curve->viewIntersectionWithLine(line->viewStartPoint(), line->viewEndPoint(), code, count, pts, curve_params,
                                        line_params, SHAPE_X_ROOM);
        return;
    }
    curve_->viewIntersectionWithCurve(other.curve_, code, count, pts, t_this, t_other);
    if (statusFailed()) return;
    // More than three crossings can mean that the curves lie on one another; if they do, the
    // points are discarded and only the code tells of it.
    if (*count > 3 && curve_->isOverlapping(*other.curve_)) {
        *code = SHAPE_X_COINCIDENT;
        *count = 0;
    }
}

void SHAPE_ELMT::intersectAndRecord(std::int16_t kind, Boolean record, SHAPE_ELMT& other, std::uint16_t* count) {
    ENGINE_ROUTINE;
    FLOAT_POINT pts[SHAPE_X_ROOM];
    PARAMETER t_this[SHAPE_X_ROOM], t_other[SHAPE_X_ROOM];
    std::int16_t code = 0;
    *count = 0;
    intersect(other, count, &code, pts, t_this, t_other);
    if (statusFailed()) return;
    // count comes back reduced by the crossings that were dropped while recording.
    if (record && *count > 0) _setDataOfXPoints(other, kind, count, pts, t_this, t_other);
}

// Creates the list on first use and keeps is_intersected_ in step with it. False means a failure
// has been reported.
bool SHAPE_ELMT::ensureXPointList() {
    if (xpt_list_) return true;
    is_intersected_ = TRUE;
    xpt_list_ = new (std::nothrow) X_POINT_LIST;
    if (!xpt_list_) {
        is_intersected_ = FALSE;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_DATA);
        return false;
    }
    return !statusFailed();
}

void SHAPE_ELMT::_setDataOfXPoints(SHAPE_ELMT& other, std::int16_t kind, std::uint16_t* count, const FLOAT_POINT* pts,
                                   PARAMETER* t_this, PARAMETER* t_other) {
    ENGINE_ROUTINE;
    // Fixed before the loop, because count itself goes down with each dropped crossing while all
    // entries still have to be visited.
    const std::uint16_t entries = std::min<std::uint16_t>(*count, SHAPE_X_ROOM);
    if (*count > SHAPE_X_ROOM && kind != SHAPE_X_KIND_SELF && kind != SHAPE_X_KIND_UNION &&
        elmt_type_ == SHAPE_ELMT_CURVE && other.elmt_type_ == SHAPE_ELMT_CURVE) {
        *count = 0;  // more than the intersection ever reports
        return;
    }
    if (*count > SHAPE_X_ROOM) *count = SHAPE_X_ROOM;
    const bool curves = elmt_type_ == SHAPE_ELMT_CURVE && other.elmt_type_ == SHAPE_ELMT_CURVE;
    for (std::uint16_t i = 0; i < entries; ++i) {
        // Intersections accept ratios slightly outside the segment, such as -0.0001, so they are
        // brought into 0 to 1 before being stored.
        t_this[i] = clamp01(t_this[i]);
        t_other[i] = clamp01(t_other[i]);
        const float a = t_this[i], b = t_other[i];
        bool drop = false;
        if (kind == SHAPE_X_KIND_SELF) {
            // Within one loop, the end of one element meeting the start of another is their joint
            // if they are neighbours, and no crossing. Without an owner loop adjacency cannot be
            // asked and the crossing is kept.
            if ((nearZero(a) && nearOne(b)) || (nearOne(a) && nearZero(b))) {
                Boolean adjacent = FALSE;
                if (owner_loop_ && owner_loop_->viewElmtList()) {
                    owner_loop_->viewElmtList()->areAdjacent(this, &other, &adjacent);
                    if (statusFailed()) return;
                }
                drop = adjacent == TRUE;
            }
        } else if (curves) {
            if (kind == SHAPE_X_KIND_UNION) {
                // A crossing at the end of either curve is dropped, and so is one at both starts.
                // Thus a = 0 with b = 0.5 is kept, while a = 1 with b = 0.5 is not.
                drop = nearOne(a) || nearOne(b) || (nearZero(a) && nearZero(b));
            } else if ((nearOne(a) || nearZero(a)) && (nearOne(b) || nearZero(b))) {
                // For other kinds, curves that meet end to end in the same or opposite direction
                // only touch. The cross product of unit tangents is the sine of the angle between
                // them, so it is near 0 then.
                const D2_VECTOR u = viewTangent(a).normalize(), v = other.viewTangent(b).normalize();
                drop = std::fabs(u.cross(v)) < TANGENT_CROSS;
            }
        }
        if (drop) {
            --*count;
            continue;
        }
        // Both lists must exist before the first record goes in, as a crossing is stored on two
        // elements.
        if (!ensureXPointList() || !other.ensureXPointList()) return;
        // Marks the entry with the lower parameter when a line has several: for 0.2 and 0.7 the
        // first gets TRUE and the second FALSE. Entry 0 is compared with entry 1, the others with
        // entry 0.
        const Boolean parallel_start =
            line_ && entries > 1 && t_this[i] < t_this[i == 0 ? 1 : 0] ? TRUE : FALSE;
        xpt_list_->_addAtEnd(pts[i], viewTangent(a), a, this, xpt_list_, parallel_start);
        if (statusFailed()) return;
        X_POINT* mine = static_cast<X_POINT*>(nullptr);
        LL_Member member = nullptr;
        Boolean found = FALSE;
        // Adding gives no pointer back, so the new record is fetched as the last member.
        xpt_list_->viewLast(&member, &found);
        mine = static_cast<X_POINT*>(member);
        const Boolean other_parallel =
            other.line_ && entries > 1 && t_other[i] < t_other[i == 0 ? 1 : 0] ? TRUE : FALSE;
        other.xpt_list_->_addAtEnd(pts[i], other.viewTangent(b), b, &other, other.xpt_list_, other_parallel);
        if (statusFailed()) {
            // The crossing is recorded on both elements or on neither.
            openLevel();
            xpt_list_->removeMember(mine);
            delete mine;
            return;
        }
        other.xpt_list_->viewLast(&member, &found);
        X_POINT* theirs = static_cast<X_POINT*>(member);
        // The links must point both ways: removal clears a partner's pointer only if it points
        // back.
        mine->partner = theirs;
        theirs->partner = mine;
        // Appending may break the order by parameter, so both lists have to be sorted again before
        // use.
        xpts_sorted_ = FALSE;
        other.xpts_sorted_ = FALSE;
    }
}

void SHAPE_ELMT::sortXPoints() {
    ENGINE_ROUTINE;
    if (!xpt_list_) return;
    std::vector<X_POINT*> v = recordsOf(xpt_list_);
    // Orders by parameter. Two records at 0.5 whose partners lie at 0.8 and 0.2 are told apart by
    // the partners, the one at 0.2 first.
    auto before = [](const X_POINT* b, const X_POINT* a) {
        if (b->para_value < a->para_value) return true;
        return std::fabs(b->para_value - a->para_value) < SORT_TIE && b->partner && a->partner &&
               b->partner->para_value < a->partner->para_value;
    };
    // Within the tie band the test can answer true both ways round, which std::sort does not
    // allow. These loops end after a fixed number of steps whatever it answers.
    for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t j = i + 1; j < v.size(); ++j)
            if (before(v[j], v[i])) std::swap(v[i], v[j]);
    // The list's nodes go back to the pool and come straight out again.
    xpt_list_->removeAll();
    for (X_POINT* xpt : v) xpt_list_->addAtEnd(xpt);
    xpts_sorted_ = TRUE;
}

void SHAPE_ELMT::removeXPoint(X_POINT* xpt) noexcept {
    ENGINE_ROUTINE;
    SHAPE_ELMT* elmt = xpt->owner_elmt_ptr;
    // A record without an owner element still knows its list.
    X_POINT_LIST* list = elmt ? elmt->xpt_list_ : xpt->xpt_list_ptr;
    // The partner stays in its own list without a link; a caller that wants it gone has to remove
    // it too.
    if (xpt->partner && xpt->partner->partner == xpt) xpt->partner->partner = nullptr;
    if (list) list->removeMember(xpt);
    delete xpt;
    // An empty list is deleted at once, so an element that has lost its last record looks like one
    // that was never crossed. Callers must read the list pointer again after a removal.
    if (elmt && list && list->viewCount() == 0) {
        delete list;
        elmt->xpt_list_ = nullptr;
        elmt->is_intersected_ = FALSE;
    }
    // The owner loop's count goes down by one for each record, so removing a pair lowers it on
    // both sides.
    if (elmt && elmt->owner_loop_) elmt->owner_loop_->_decreaseNumXPoints();
}

void SHAPE_ELMT::removeTouchingXPoints() {
    ENGINE_ROUTINE;
    if (viewNumOfXPoints() < 2) return;
    // Only neighbours in the list are compared below, so the records must be in order along the
    // element.
    if (!xpts_sorted_) sortXPoints();
    if (statusFailed()) return;
    // True when the two partner tangents lie on opposite sides of t, meaning that the other
    // outline comes across and goes back. For t (1, 0), p1 (0.6, 0.8) and p2 (0.6, -0.8), c1 and
    // c2 are both 0.8, so it is true; with p2 equal to p1, c2 is -0.8 and it is false.
    auto turnsBack = [](const D2_VECTOR& t, const D2_VECTOR& p1, const D2_VECTOR& p2) {
        const float c1 = t.viewDx() * p1.viewDy() - t.viewDy() * p1.viewDx();
        const float c2 = p2.viewDx() * t.viewDy() - p2.viewDy() * t.viewDx();
        return (c1 >= -TURN_BAND && c2 >= -TURN_BAND) || (c1 <= TURN_BAND && c2 <= TURN_BAND);
    };
    auto removeWithPartner = [](X_POINT* xpt) {
        // Read first, because the record is deleted by the next call.
        X_POINT* partner = xpt->partner;
        removeXPoint(xpt);
        if (partner) removeXPoint(partner);
    };
    std::size_t i = 0;
    while (xpt_list_) {
        // Taken anew in each round, since a removal deletes records and may delete the list
        // itself, which ends the loop.
        const std::vector<X_POINT*> v = recordsOf(xpt_list_);
        if (i + 1 >= v.size()) break;
        X_POINT *a = v[i], *b = v[i + 1];
        if (!(std::fabs(a->coordinate.x - b->coordinate.x) < TOUCH_DISTANCE &&
              std::fabs(a->coordinate.y - b->coordinate.y) < TOUCH_DISTANCE)) {
            // The index moves on only when a pair stays apart. After a removal the same position
            // is tested against what has moved up.
            ++i;
            continue;
        }
        const D2_VECTOR zero(0.0f, 0.0f);
        // A missing partner counts as a zero tangent. Its cross product is 0, which lies within
        // the band on both sides, so the turn test passes.
        const D2_VECTOR p1 = a->partner ? a->partner->tangent.normalize() : zero;
        const D2_VECTOR p2 = b->partner ? b->partner->tangent.normalize() : zero;
        // If the other outline turns back, both records go, for nothing is crossed in the end. If
        // it passes through, one of the two is enough and the first stays.
        if (turnsBack(a->tangent.normalize(), p1, p2) && turnsBack(b->tangent.normalize(), p1, p2)) {
            removeWithPartner(b);
            removeWithPartner(a);
        } else {
            removeWithPartner(b);
        }
    }
}

void SHAPE_ELMT::deleteXPoints() noexcept {
    // The partners on other elements keep their records but lose the link to this one.
    deleteRecords(xpt_list_);
    xpt_list_ = nullptr;
    is_intersected_ = FALSE;
}

std::int32_t SHAPE_ELMT::viewNumOfXPoints() const noexcept { return xpt_list_ ? xpt_list_->viewCount() : 0; }

// ---------------------------------------------------------------------------
// XPT_PAIR_LIST

XPT_PAIR_LIST::~XPT_PAIR_LIST() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // The list holds plain pointers, so the pairs are deleted one by one before the nodes are
    // released.
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) delete static_cast<XPT_PAIR*>(member);
    removeAll();
}

void XPT_PAIR_LIST::adoptAtEnd(XPT_PAIR** pair_ptr) {
    ENGINE_ROUTINE;
    if (!*pair_ptr) return;
    addAtEnd(*pair_ptr);
    // The caller's pointer is cleared only on success. After a failure the pair still belongs to
    // the caller, who has to delete it, as findHalfLoopList does.
    if (!statusFailed()) *pair_ptr = nullptr;
}
