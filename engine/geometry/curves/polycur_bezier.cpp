// POLYCUR: the Bezier form (knots with in- and out-handles) and its outline
// hit test.
#include <cmath>
#include <new>

#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/curves/polyline.h"

namespace {

// Keeps a curve as parallel arrays in which one index names a knot, its in-handle and its
// out-handle, and tests whether a point lies on the outline they describe. viewNumBezierSegments
// gives the range of valid segment indexes and viewBezierSegment turns one of them into the four
// control points of a cubic, so the two must agree on which curves wrap round. isOnOutline walks
// those segments, passes over the ones whose box misses the point, and measures the distance to
// the chords of the rest.
FLOAT_POINT pointOf(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return FLOAT_POINT(p.x, p.y);
}

}  // namespace

// The cast yields null both for an empty slot and for an object of another type, so callers need
// only one null test.
FLOAT_POINT_ARRAY* POLYCUR::viewInCntrlPts() const noexcept {
    return dynamic_cast<FLOAT_POINT_ARRAY*>(viewLinkSlot(IN_CNTRL_LINK).object);
}

FLOAT_POINT_ARRAY* POLYCUR::viewOutCntrlPts() const noexcept {
    return dynamic_cast<FLOAT_POINT_ARRAY*>(viewLinkSlot(OUT_CNTRL_LINK).object);
}

void POLYCUR::setBezierArrays(FLOAT_POINT_ARRAY* knots, FLOAT_POINT_ARRAY* in_handles,
                              FLOAT_POINT_ARRAY* out_handles) {
    ENGINE_ROUTINE;
    _installVertices(knots);
    for (auto [slot, array] : {std::pair{IN_CNTRL_LINK, in_handles}, std::pair{OUT_CNTRL_LINK, out_handles}}) {
        PERS_OBJECT* old = viewLinkSlot(slot).object;
        // An array that is already in the slot may be passed again: it must survive, because the
        // same pointer is linked just below.
        if (old != array) delete old;
        linkOwned(slot, array);
    }
    _updateBBox();
}

void POLYCUR::releaseBezierArrays() {
    ENGINE_ROUTINE;
    _installVertices(nullptr);
    for (int slot : {IN_CNTRL_LINK, OUT_CNTRL_LINK}) {
        delete viewLinkSlot(slot).object;
        // Emptying the slot right after the delete keeps the accessors from returning a dead
        // array.
        linkOwned(slot, nullptr);
    }
}

std::int32_t POLYCUR::viewNumBezierSegments() {
    FLOAT_POINT_ARRAY* knots = viewVertices();
    if (!knots || !viewInCntrlPts() || !viewOutCntrlPts()) return 0;
    const std::int32_t n = knots->viewCount();
    if (n < 2) return 0;
    // A two-knot curve counts two segments, 0 to 1 and back 1 to 0, unless walk mode 3 is set.
    // That mode makes an open pair a single segment, which the partial redraw of a handle drag
    // relies on.
    if (isClosed() || (n == 2 && seg_walk_mode != 3)) return n;
    return n - 1;
}

Boolean POLYCUR::viewBezierSegment(std::int32_t k, FLOAT_POINT control[4]) {
    FLOAT_POINT_ARRAY* knots = viewVertices();
    FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    if (k < 0 || k >= viewNumBezierSegments()) return FALSE;
    const std::int32_t n = knots->viewCount();
    // The closing segment ends on knot 0: with 4 knots, k = 3 gives next = 0. Its end handle is
    // therefore the in-handle of knot 0.
    const std::int32_t next = (k + 1) % n;
    // Short handle arrays are refused here, since both are read below with knot indexes.
    if (in->viewCount() < n || out->viewCount() < n) return FALSE;
    control[0] = pointOf(knots, k);
    control[1] = pointOf(out, k);
    control[2] = pointOf(in, next);
    control[3] = pointOf(knots, next);
    return TRUE;
}

Boolean POLYCUR::isOnOutline(const FLOAT_POINT& point, Boolean* is_on, std::int32_t* segment_index,
                             FLOAT_POINT* nearest_point) {
    ENGINE_ROUTINE;
    Boolean hit = FALSE;
    if (is_on) *is_on = FALSE;
    FLOAT_POINT_ARRAY* knots = viewVertices();
    if (!isBezierCurve() || !knots || knots->viewCount() == 0) return FALSE;
    if (knots->viewCount() == 1) {
        const FLOAT_POINT k = pointOf(knots, 0);
        // A lone knot has no segment to measure, so a square of 7 units centred on it stands for
        // the outline. Its left and top edges count as inside, its right and bottom edges do not.
        hit = k.x - 3.5f <= point.x && point.x < k.x + 3.5f && k.y - 3.5f <= point.y && point.y < k.y + 3.5f
                  ? TRUE
                  : FALSE;
        if (hit) {
            hit_segment = 0;
            if (segment_index) *segment_index = 0;
            if (nearest_point) *nearest_point = k;
        }
        if (is_on) *is_on = hit;
        return hit;
    }
    // The reach is 2 units divided by the knot scale, so scale 2 gives 1.0; a scale of zero or
    // less counts as 1. It shrinks with each hit, so the nearest segment wins and a tie stays with
    // the earlier one.
    float best = 2.0f / (viewKnotScale() > 0.0f ? viewKnotScale() : 1.0f);
    const std::int32_t segments = viewNumBezierSegments();
    for (std::int32_t k = 0; k < segments; ++k) {
        FLOAT_POINT c[4];
        if (!viewBezierSegment(k, c)) break;
        FLOAT_BBOX box;
        for (const FLOAT_POINT& p : c) box.expandToInclude(FLOAT_BBOX(p.y, p.x, p.x, p.y));
        // A straight horizontal or vertical segment has a box without height
        // or width: widen it so that points beside the line reach the test.
        auto flat = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
        // With both handles on their knots the segment is a straight line, so the end knots alone
        // tell its direction, and a slope of up to half a unit still counts as flat. Otherwise all
        // four points must line up within 0.001.
        const bool handles_on_knots =
            flat(c[1].x, c[0].x) && flat(c[1].y, c[0].y) && flat(c[2].x, c[3].x) && flat(c[2].y, c[3].y);
        if (handles_on_knots ? std::fabs(c[0].y - c[3].y) < 0.5f
                             : flat(c[0].y, c[1].y) && flat(c[0].y, c[2].y) && flat(c[0].y, c[3].y)) {
            box.top -= 0.75f;
            box.bottom += 0.75f;
        } else if (handles_on_knots ? std::fabs(c[0].x - c[3].x) < 0.5f
                                    : flat(c[0].x, c[1].x) && flat(c[0].x, c[2].x) && flat(c[0].x, c[3].x)) {
            box.left -= 0.75f;
            box.right += 0.75f;
        }
        if (!(box.left <= point.x && point.x < box.right && box.top <= point.y && point.y < box.bottom)) continue;
        BEZIER_CURVE curve;
        const CONTROL_PT cp[4] = {{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}};
        curve.setControlPts(cp);
        if (statusFailed()) return FALSE;
        const std::int32_t count = curve.viewNumDiscretePts();
        const FLOAT_POINT* pts = curve.viewDiscretePts();
        if (!pts) return FALSE;
        for (std::int32_t i = 0; i + 1 < count; ++i) {
            FLOAT_POINT foot;
            float t = 0.0f;
            projectOnSegment(pts[i], pts[i + 1], point, &foot, &t);
            FLOAT_POINT on = foot;
            // The projection runs along the endless line through the chord; a parameter outside 0
            // to 1 is pulled back to the nearer chord end.
            if (t < 0.0f) on = pts[i];
            if (t > 1.0f) on = pts[i + 1];
            const float d = std::hypot(point.x - on.x, point.y - on.y);
            if (d < best) {
                best = d;
                hit = TRUE;
                hit_segment = k;
                if (segment_index) *segment_index = k;
                if (nearest_point) *nearest_point = FLOAT_POINT(on.x, on.y);
            }
        }
    }
    if (is_on) *is_on = hit;
    return hit;
}
