// KNOT_OP on a poly-curve: the Move-mode press that selects a knot and shows
// its control line (converting the curve to Bezier form on the first
// press), the choice between the knot and its handles, Alt+Shift collapse
// and mirror, the handle drag, and the cursor choice.
//
// Handle drag, with P the pointer: handle-sticky moves both handles
// symmetrically; without Alt the grabbed handle moves alone; with Alt and
// Shift touched, symmetrically while Shift is held, else alone; with Alt
// held and Shift untouched the other handle turns and scales about the knot
// as the grabbed one does (as complex numbers about the knot K: new other =
// (other - K) x (P - K) / (grabbed - K)); a grabbed handle lying on the knot
// moves alone.
#include <cmath>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/knot_op.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "platform/key_state.h"

namespace {

// The handle codes of BEZIER_CNTRL_LINE::setPointMirrored: 4 keeps handle 0
// (or puts both on the point given) and mirrors handle 2; 5 the other way.
constexpr std::int32_t MIRROR_FROM_HANDLE_0 = 4;
constexpr std::int32_t MIRROR_FROM_HANDLE_2 = 5;

// This is a square test with the edge included, not a distance: with t = 3 an offset of (3, 3)
// still counts as near, though the points lie about 4.2 apart.
bool near(const FLOAT_POINT& a, const FLOAT_POINT& b, float t) {
    return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
}

}  // namespace

// Null for no shape as well as for a shape of another kind. The press, the drag and the release
// all use that null to choose the plain-knot calls over the Bezier ones, so both the kind and the
// cast must agree.
POLYCUR* KNOT_OP::viewCurve() const noexcept {
    return shape_ && shape_->viewKind() == GEOM_KIND_POLYCUR ? dynamic_cast<POLYCUR*>(shape_) : nullptr;
}

void KNOT_OP::_hitHandles(const FLOAT_POINT& p, Boolean* hit0, Boolean* hit2) {
    *hit0 = *hit2 = FALSE;
    POLYCUR* curve = viewCurve();
    // With a poly-curve only its own control line counts, even when that is null and the kept
    // pointer is not; the kept pointer serves only when shape_ is no poly-curve. Handles that
    // coincide can both report a hit.
    BEZIER_CNTRL_LINE* line = curve ? curve->cntrl_line : cntrl_line_;
    if (!line) return;
    const float t = tolerance();
    FLOAT_POINT h0, h2;
    line->viewPoint(h0, 0);
    line->viewPoint(h2, 2);
    *hit0 = near(p, h0, t) ? TRUE : FALSE;
    *hit2 = near(p, h2, t) ? TRUE : FALSE;
}

// Clears the line and the shown flag but leaves current_knot_ and grabbed_handle_ as they are. A
// caller that is about to change the knots or drop the selection resets those itself.
void KNOT_OP::removeControlLine() {
    ENGINE_ROUTINE;
    if (POLYCUR* curve = viewCurve(); curve && curve->cntrl_line) curve->removeBezierCntrlLine();
    cntrl_line_ = nullptr;
    handles_shown_ = FALSE;
}

void KNOT_OP::applyHandles() {
    ENGINE_ROUTINE;
    POLYCUR* curve = viewCurve();
    if (!curve || !cntrl_line_) return;
    curve->dropCachedLoops(TRUE);
    FLOAT_POINT knot;
    cntrl_line_->viewPoint(knot, 1);
    BBOX local;
    // The knot's own place is given as the target, so the curve takes the new handles while the
    // knot stays where it is.
    if (!statusFailed()) curve->moveBezierCntrlPts(knot, local, current_knot_);
    // Marks the press as an edit even if no drag follows, so that the release works out the damage
    // and the change is drawn.
    knot_moved_ = TRUE;
}

void KNOT_OP::setHandlesAtPress(const FLOAT_POINT& point, std::int32_t mode) {
    ENGINE_ROUTINE;
    if (!cntrl_line_) return;
    cntrl_line_->setPointMirrored(point, mode);
    if (!statusFailed()) applyHandles();
}

// Callers make sure that shape_ is a poly-curve in Bezier form and that hitKnot has just run:
// getBesierCntrlPts is given no index, so it goes by the curve's own current knot, which the hit
// test sets.
void KNOT_OP::selectKnot(std::int32_t index, Boolean* is_op_completed, Boolean alt_shift) {
    ENGINE_ROUTINE;
    POLYCUR* curve = viewCurve();
    current_knot_ = index;
    knot_start_ = current_point_;
    grabbed_handle_ = -1;
    handle_grab_ = handle_toggle_ = handle_sticky_ = FALSE;
    *is_op_completed = FALSE;
    pointer_state_ = KNOT_POINTER_KNOT;
    GEOM_COMP* line = nullptr;
    Boolean shown = FALSE;
    curve->getBesierCntrlPts(&line, &shown);
    if (statusFailed()) return;
    cntrl_line_ = dynamic_cast<BEZIER_CNTRL_LINE*>(line);
    // Handles count as shown only if the curve says so and the line has the expected type; the
    // next press reads this flag to decide whether handles can be hit at all.
    handles_shown_ = shown && cntrl_line_ ? TRUE : FALSE;
    if (alt_shift && cntrl_line_) {
        FLOAT_POINT knot;
        cntrl_line_->viewPoint(knot, 1);
        // Giving the knot itself as the point collapses both handles onto it.
        setHandlesAtPress(knot, MIRROR_FROM_HANDLE_0);
    }
}

// Ends the press as completed, on which endPress gives the chosen mode back and drops the edited
// objects. It is meant for a clean miss only; after an error the callers return without it and
// leave the clean-up to failPress.
void KNOT_OP::forgetKnot(Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    handle_grab_ = handle_toggle_ = handle_sticky_ = FALSE;
    current_knot_ = -1;
    grabbed_handle_ = -1;
    *is_op_completed = TRUE;
    pointer_state_ = KNOT_POINTER_FREE;
    removeControlLine();
}

void KNOT_OP::pressMoveCurve(Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    POLYCUR* curve = viewCurve();
    const platform::KeyState& keys = platform::keyState();
    const Boolean alt_shift = keys.isAltDown() && keys.isShiftDown() ? TRUE : FALSE;
    const float t = tolerance();
    std::int32_t index = -1;
    // An index kept from earlier means nothing once the outline is not in Bezier form, so the
    // press starts over as a first one.
    if (!curve->isBezierCurve()) current_knot_ = -1;

    if (current_knot_ == -1) {
        if (!hitKnot(&index)) return statusFailed() ? void() : forgetKnot(is_op_completed);
        // The conversion waits for a hit, so a press that misses every knot leaves the outline in
        // its old form.
        if (!curve->isBezierCurve()) curve->changeToBezierCurve();
        if (statusFailed()) return;
        return selectKnot(index, is_op_completed, alt_shift);
    }

    if (handles_shown_ && cntrl_line_) {
        FLOAT_POINT h0, knot, h2;
        cntrl_line_->viewPoint(h0, 0);
        cntrl_line_->viewPoint(knot, 1);
        cntrl_line_->viewPoint(h2, 2);
        const bool hit0 = near(current_point_, h0, t), hit2 = near(current_point_, h2, t);
        // Read before this press changes handle_grab_. With a handle lying on the knot, the first
        // press drags the knot; a click without a drag flips handle_grab_ at the release, and the
        // press after that drags the handle.
        const std::int32_t grabbed_state = handle_grab_ ? KNOT_POINTER_HANDLE : KNOT_POINTER_KNOT;
        // The knot is tested before the handles, so a handle lying on it goes through the click
        // toggle below instead of being grabbed at once.
        if (near(current_point_, knot, t)) {
            *is_op_completed = FALSE;
            if (hit0 && hit2) {
                // Both handles on the knot: a click toggles between them.
                grabbed_handle_ = 0;
                handle_toggle_ = TRUE;
                // If the last click chose the handles, a drag now pulls both out of the knot
                // symmetrically; dragHandle lets this flag win over the keys.
                handle_sticky_ = handle_grab_;
                pointer_state_ = grabbed_state;
                return;
            }
            if (hit0 || hit2) {
                grabbed_handle_ = hit0 ? 0 : 2;
                handle_toggle_ = TRUE;
                handle_sticky_ = FALSE;
                pointer_state_ = grabbed_state;
            } else {
                grabbed_handle_ = -1;
                handle_grab_ = handle_toggle_ = handle_sticky_ = FALSE;
                pointer_state_ = KNOT_POINTER_KNOT;
            }
            // The knot's exact place, not the pointer's, which may be off by up to the tolerance.
            // The release measures the move damage from here.
            knot_start_ = knot;
            if (alt_shift) setHandlesAtPress(knot, MIRROR_FROM_HANDLE_0);
            return;
        }
        if (hit0 || hit2) {
            // Handle 0 wins when both lie under the pointer away from the knot.
            grabbed_handle_ = hit0 ? 0 : 2;
            handle_grab_ = TRUE;
            handle_toggle_ = handle_sticky_ = FALSE;
            *is_op_completed = FALSE;
            pointer_state_ = KNOT_POINTER_HANDLE;
            knot_start_ = hit0 ? h0 : h2;
            // The grabbed handle is given its own place, so it stays put and the other one becomes
            // its mirror image.
            if (alt_shift) setHandlesAtPress(hit0 ? h0 : h2, hit0 ? MIRROR_FROM_HANDLE_0 : MIRROR_FROM_HANDLE_2);
            return;
        }
        if (!hitKnot(&index)) return statusFailed() ? void() : forgetKnot(is_op_completed);
        // The old line has to go first, because selectKnot asks the curve for the line of the
        // newly hit knot.
        removeControlLine();
        if (statusFailed()) return;
        return selectKnot(index, is_op_completed, alt_shift);
    }

    // A knot still selected without its handles.
    FLOAT_POINT knot;
    curve->viewVertexAt(current_knot_, knot);
    if (statusFailed()) return;
    if (near(current_point_, knot, t)) {
        // The curve's own current knot follows a hit test at the knot.
        current_point_ = knot;
        // Only the hit test's effect on the curve is wanted; the index it gives is ignored and
        // current_knot_ stays. With current_point_ on the knot, selectKnot also records the knot's
        // exact place as knot_start_.
        hitKnot(&index);
        if (statusFailed()) return;
        current_point_ = knot;
        return selectKnot(current_knot_, is_op_completed, alt_shift);
    }
    if (!hitKnot(&index)) return statusFailed() ? void() : forgetKnot(is_op_completed);
    selectKnot(index, is_op_completed, alt_shift);
}

void KNOT_OP::dragHandle(const FLOAT_POINT& p) {
    ENGINE_ROUTINE;
    POLYCUR* curve = viewCurve();
    if (!curve || !curve->cntrl_line || (grabbed_handle_ != 0 && grabbed_handle_ != 2)) return;
    // The curve's own line replaces the kept pointer on each step, so the drag works on the line
    // the curve has now.
    cntrl_line_ = curve->cntrl_line;
    const platform::KeyState& keys = platform::keyState();
    const std::int32_t symmetric = grabbed_handle_ == 2 ? MIRROR_FROM_HANDLE_2 : MIRROR_FROM_HANDLE_0;
    // Modes 0 and 2 move that one handle, 4 and 5 mirror the other from it. The sticky flag is
    // looked at first, then Alt, then Shift.
    std::int32_t mode = grabbed_handle_;
    bool similar = false;
    if (handle_sticky_) mode = symmetric;
    else if (!keys.isAltDown()) mode = grabbed_handle_;
    else if (!keys.isShiftUntouched()) mode = keys.isShiftDown() ? symmetric : grabbed_handle_;
    else similar = true;

    BBOX local;
    if (similar) {
        FLOAT_POINT k, g, o;
        cntrl_line_->viewPoint(k, 1);
        cntrl_line_->viewPoint(g, grabbed_handle_);
        // 2 minus the grabbed code gives the other handle: 0 becomes 2 and 2 becomes 0.
        cntrl_line_->viewPoint(o, 2 - grabbed_handle_);
        const double ax = g.x - k.x, ay = g.y - k.y, bx = o.x - k.x, by = o.y - k.y, cx = p.x - k.x, cy = p.y - k.y;
        const double m = ax * ax + ay * ay;
        if (m != 0.0) {
            // u is the real part of the quotient and v the negated imaginary part. With K = (0,
            // 0), grabbed (2, 0), other (-1, 0) and P = (0, 4): m = 4, u = 0, v = -2, and the
            // other handle goes to (0, -2), turned by the same quarter and doubled in length.
            const double u = (ax * cx + ay * cy) / m, v = (ay * cx - ax * cy) / m;
            const FLOAT_POINT other(static_cast<float>(k.x + u * bx + v * by), static_cast<float>(k.y + u * by - v * bx));
            cntrl_line_->setPoint(p, grabbed_handle_);
            if (!statusFailed()) cntrl_line_->setPoint(other, 2 - grabbed_handle_);
            // The knot set where it is marks both handles as changed, so
            // that the curve takes them both.
            if (!statusFailed()) cntrl_line_->setPoint(k, 1);
            if (!statusFailed()) curve->dropCachedLoops(TRUE);
            if (!statusFailed()) curve->moveBezierCntrlPts(p, local, current_knot_);
            return;
        }
    }
    cntrl_line_->setPointMirrored(p, mode);
    if (!statusFailed()) curve->dropCachedLoops(TRUE);
    if (!statusFailed()) curve->moveBezierCntrlPts(p, local, current_knot_);
}

// ---------------------------------------------------------------------------
// The cursor

std::int16_t KNOT_OP::viewCursor(const FLOAT_POINT* view_point) {
    ENGINE_ROUTINE;
    // Set first, so that each early return below gives the default cursor.
    last_cursor_ = KNOT_CURSOR_DEFAULT;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    Q418_CANVAS* canvas = bred ? bred->viewCanvas() : nullptr;
    const float zoom = canvas ? canvas->viewZoomFactor() : 1.0f;
    const float t = 3.0f * zoom;
    // The view point is scaled into the shape's coordinates. At zoom 2 the point (10, 5) becomes
    // (20, 10) and t becomes 6, still 3 view units to each side, as in tolerance().
    const FLOAT_POINT p(view_point->x * zoom, view_point->y * zoom);

    GEOM_COMP* shape = nullptr;
    // The selection's shape is asked for, because shape_ is null between presses while the cursor
    // is still wanted then.
    viewShape(&shape);
    bool vertex_based = false, on_knot = false, bezier = false, near_knot = false, on_handle = false,
         one_handle = false;
    if (shape && shape->isVertexBased()) {
        shape->initForLoadRubberBand(1.0f / zoom);
        shape->initForLoadKnots(1.0f / zoom);
        if (statusFailed()) return last_cursor_;
        vertex_based = true;
        // The knots a press there would hit (the shape's current knot is
        // left alone).
        if (auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape); analytic && shape->isKnotsAllowed()) {
            const std::int32_t n = analytic->viewNumVertices();
            for (std::int32_t i = 0; i < n && !on_knot; ++i) {
                FLOAT_POINT knot;
                analytic->viewVertexAt(i, knot);
                on_knot = near(p, knot, t);
            }
        }
        bezier = shape->isBezierCurve();
        auto* curve = shape->viewKind() == GEOM_KIND_POLYCUR ? dynamic_cast<POLYCUR*>(shape) : nullptr;
        if (bezier && curve && curve->cntrl_line && curve->cntrl_line->isVertexBased()) {
            FLOAT_POINT h0, knot, h2;
            curve->cntrl_line->viewPoint(h0, 0);
            curve->cntrl_line->viewPoint(knot, 1);
            curve->cntrl_line->viewPoint(h2, 2);
            near_knot = near(p, knot, t);
            const bool hit0 = near(p, h0, t), hit2 = near(p, h2, t);
            on_handle = hit0 || hit2;
            one_handle = hit0 != hit2;
        }
    }
    if (statusFailed()) return last_cursor_;

    const platform::KeyState& keys = platform::keyState();
    const bool caps = keys.isCapsLockDown();
    // The same key rule as the press: Alt with Shift untouched deletes.
    const bool alt_del = keys.isAltDown() && keys.isShiftUntouched();
    const bool shift_add = !alt_del && keys.isShiftDown() && keys.isAltUntouched();
    const bool knot_tool = keys.isShiftDown() && keys.isAltDown() && theSession &&
                           theSession->viewCurrentToolCode() == TOOL_CODE_EDIT_KNOT;
    // At most one of the two holds. Alt turns Add into Delete, and Shift turns Delete into Add;
    // without those keys the mode decides.
    bool del = alt_del, add = shift_add;
    if (current_mode_ == KNOT_MODE_ADD) add = !alt_del;
    else if (current_mode_ == KNOT_MODE_DELETE) del = !shift_add;

    const bool free = pointer_state_ == KNOT_POINTER_FREE;
    const bool delete_mode = current_mode_ == KNOT_MODE_DELETE;
    std::int16_t c = KNOT_CURSOR_DEFAULT;
    if (caps) {
        if (del) c = on_knot ? KNOT_CURSOR_CAPS_DELETE : KNOT_CURSOR_CAPS_DELETE_OFF;
        else if (add) c = vertex_based ? KNOT_CURSOR_CAPS_ADD : KNOT_CURSOR_CAPS_ADD_OFF;
        else c = on_knot || on_handle ? KNOT_CURSOR_CAPS_MOVE : KNOT_CURSOR_CAPS_PLAIN;
    } else if (pointer_state_ == KNOT_POINTER_KNOT) {
        // While a knot is held the cursor stays the same, whatever the pointer passes over.
        c = bezier ? KNOT_CURSOR_BEZIER : KNOT_CURSOR_KNOT;
    } else if (del && !on_handle && (free || delete_mode)) {
        if (bezier) c = on_knot ? KNOT_CURSOR_BEZIER_DELETE : (delete_mode ? KNOT_CURSOR_BEZIER_DELETE_MODE : KNOT_CURSOR_BEZIER_OFF);
        else c = on_knot ? KNOT_CURSOR_DELETE : KNOT_CURSOR_DELETE_OFF;
    } else if (add && free) {
        c = bezier ? KNOT_CURSOR_BEZIER_ADD : (vertex_based ? KNOT_CURSOR_ADD_VERTEX : KNOT_CURSOR_ADD);
    } else if (bezier && near_knot && on_handle) {
        // With a handle on the knot the cursor follows handle_grab_, and so tells whether a drag
        // would take the handle, both handles or the knot.
        c = handle_grab_ ? (one_handle ? KNOT_CURSOR_HANDLE : KNOT_CURSOR_BOTH_HANDLES) : KNOT_CURSOR_BEZIER;
    } else if (bezier && on_handle) {
        c = del ? KNOT_CURSOR_FOLLOW : (knot_tool || handle_sticky_ ? KNOT_CURSOR_SHIFT_ALT_HANDLE : KNOT_CURSOR_HANDLE);
    } else if (bezier && on_knot) {
        c = del && free ? KNOT_CURSOR_BEZIER_DELETE : (knot_tool ? KNOT_CURSOR_SHIFT_ALT_KNOT : KNOT_CURSOR_BEZIER);
    } else if (bezier) {
        c = del && free && delete_mode ? KNOT_CURSOR_BEZIER_DELETE_MODE : KNOT_CURSOR_BEZIER_OFF;
    } else {
        c = on_knot ? KNOT_CURSOR_KNOT : KNOT_CURSOR_DEFAULT;
    }
    last_cursor_ = c;
    return c;
}
