// KNOT_OP: the modes, the press, drags, exits and the release, and what an
// edit of the outline brings up to date (see knot_op.h). The Bezier handles
// of a poly-curve and the cursor are in knot_handles.cpp.
#include "engine/model/ops/knot_op.h"

#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "platform/key_state.h"

// Shared by the whole class. Only endPress sets it, as the last step of a press that goes on;
// without it dragStep does nothing but restore the outline and forget the shape.
Boolean KNOT_OP::interaction_active_ = FALSE;

namespace {

// The first lens of the selection's lens list (null: none).
LENS* firstLens(SELECTION* selection) {
    if (!selection) return nullptr;
    const std::vector<LENS*> lenses = selection->viewLenses();
    return lenses.empty() ? nullptr : lenses.front();
}

// Whether one of the lens's ops is enabled.
Boolean hasEnabledOp(LENS* lens) {
    BRED_OP_LIST* ops = lens->viewOpList();
    if (!ops) return FALSE;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    Boolean enabled = FALSE;
    // The walk uses the list's own cursor, so the old position is saved here and put back below.
    // The loop stops through its condition, not by a return, so that popCursor is reached on an
    // early hit too.
    ops->pushCursor();
    for (ops->viewFirst(&member, &found); found && !enabled; ops->viewNext(&member, &found)) {
        auto* op = dynamic_cast<BRED_OP*>(member);
        if (op && !op->isDisabled()) enabled = TRUE;
    }
    ops->popCursor();
    return enabled;
}

// a := a with b united in (an empty a takes b; an empty b changes nothing).
void unite(BBOX& a, const BBOX& b) {
    if (a.isEmpty()) a = b;
    else if (!b.isEmpty()) a.expandToInclude(b);
}

}  // namespace

KNOT_OP::KNOT_OP() : BRED_OP(ImplConstr::detached(0, BRED_OP::BODY_SIZE, BRED_OP::LINK_SIZE)) {}

KNOT_OP::~KNOT_OP() = default;

// Made on the first call and kept from then on. If that allocation fails, the null is kept as
// well: later calls return it without trying or reporting again.
KNOT_OP* KNOT_OP::viewInstance() {
    static KNOT_OP* instance = [] {
        auto* op = new (std::nothrow) KNOT_OP;
        if (!op) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "KNOT_OP::KNOT_OP( )");
        return op;
    }();
    return instance;
}

// Three view units in the shape's coordinates: 1.5 at a zoom factor of 0.5, and 3 when there is no
// canvas. The press divides the result by 3 to get the zoom back, so the factor must stay the same
// in both places.
float KNOT_OP::tolerance() const {
    BRED* bred = controller_;
    if (!bred && theSession) theSession->viewCurrentBred(&bred);
    Q418_CANVAS* canvas = bred ? bred->viewCanvas() : nullptr;
    return (canvas ? canvas->viewZoomFactor() : 1.0f) * 3.0f;
}

// ---------------------------------------------------------------------------
// Modes and the edited objects

void KNOT_OP::fetchEdited(BRED* bred, std::int32_t previous_mode) {
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    switch (mode) {
        case SELECTION_REGION:
            // A region selected by itself has no lens, so later code must allow lens_ to be null
            // while region_ is set.
            lens_ = nullptr;
            region_ = selection->viewRegion();
            break;
        case SELECTION_LENSES:
            lens_ = firstLens(selection);
            region_ = lens_ ? lens_->viewRegion() : nullptr;
            break;
        case SELECTION_GROUPS:
        case SELECTION_MIXED:
            forgetEdited();
            return;
        default:
            // Nothing or RTOPs selected: a Delete press keeps what it had.
            if (previous_mode != KNOT_MODE_DELETE) forgetEdited();
            return;
    }
    // Reached only for a region or a lens selection; the other cases have returned. All the
    // pointers are set from one selection, so that they belong together.
    selection_ = selection;
    picture_ = picture;
    shape_ = region_ ? region_->viewShape() : nullptr;
}

void KNOT_OP::setKnotMode(std::int32_t mode) {
    ENGINE_ROUTINE;
    // Taken before the new mode overwrites it: fetchEdited needs it to decide whether to keep the
    // edited objects, and pressAdd to see whether Move was in force.
    previous_mode_ = current_mode_;
    requested_mode_ = current_mode_ = mode;
    BRED* bred = controller_;
    if (!bred && theSession) theSession->viewCurrentBred(&bred);
    fetchEdited(bred, previous_mode_);
    // viewCurve works on shape_, which fetchEdited has just set, so this test has to come after
    // it. Only Move mode keeps a control line on show.
    if (mode != KNOT_MODE_MOVE && handles_shown_ && viewCurve()) {
        removeControlLine();
        handles_shown_ = FALSE;
    }
}

// Looks the shape up afresh from the current selection and leaves shape_ and the other members
// alone, so it can be called between presses. The result is null when nothing suitable is
// selected.
void KNOT_OP::viewShape(GEOM_COMP** shape_out) {
    *shape_out = nullptr;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection) return;
    REGION* region = nullptr;
    if (selection->viewMode() == SELECTION_REGION) region = selection->viewRegion();
    else if (selection->viewMode() == SELECTION_LENSES) region = firstLens(selection) ? firstLens(selection)->viewRegion() : nullptr;
    if (region) *shape_out = region->viewShape();
}

void KNOT_OP::resetKnotState() {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = nullptr;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    LENS* lens = picture ? firstLens(picture->viewSelection()) : nullptr;
    // Goes by the selection's first lens, not by shape_, which is already forgotten once a press
    // or a release has ended.
    if (lens && lens->viewRegion()) shape = lens->viewRegion()->viewShape();
    auto* curve = dynamic_cast<POLYCUR*>(shape);
    if (curve && handles_shown_) curve->removeBezierCntrlLine();
    cntrl_line_ = nullptr;
    handles_shown_ = FALSE;
    handle_grab_ = handle_toggle_ = handle_sticky_ = FALSE;
    grabbed_handle_ = -1;
    current_knot_ = -1;
    last_cursor_ = KNOT_CURSOR_RESET;
    interaction_active_ = FALSE;
}

// Drops the pointers and deletes nothing. The dashed flag goes with them, so restoreDashed must be
// called first or the outline stays solid.
void KNOT_OP::forgetEdited() noexcept {
    picture_ = nullptr;
    selection_ = nullptr;
    lens_ = nullptr;
    region_ = nullptr;
    shape_ = nullptr;
    outline_was_dashed_ = FALSE;
}

// Can be called repeatedly: the flag is cleared on the first call, and later ones do nothing. It
// needs shape_ to be still the shape that was made solid.
void KNOT_OP::restoreDashed() {
    if (outline_was_dashed_ && shape_) shape_->setDashedOutline(TRUE);
    outline_was_dashed_ = FALSE;
}

// ---------------------------------------------------------------------------
// The press

void KNOT_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    knot_moved_ = FALSE;
    controller_ = bred;
    picture_ = bred ? bred->viewPicture() : nullptr;
    selection_ = picture_ ? picture_->viewSelection() : nullptr;
    const std::int16_t mode = selection_ ? selection_->viewMode() : SELECTION_NONE;
    // Only lenses can be edited here. Groups and mixed selections get a message; any other mode
    // ends the press silently.
    if (mode != SELECTION_LENSES) {
        if (mode == SELECTION_GROUPS || mode == SELECTION_MIXED)
            askUser(STR_KNOTS_MULTIPLE, MSG_KNOTS_MULTIPLE, USER_PROMPT_BUTTONS::Ok);
        forgetEdited();
        *is_op_completed = TRUE;
        return;
    }
    lens_ = firstLens(selection_);
    region_ = lens_ ? lens_->viewRegion() : nullptr;
    shape_ = region_ ? region_->viewShape() : nullptr;
    // Saved before setKnotMode below overwrites requested_mode_ with a mode that the keys chose
    // for this press alone.
    mode_before_press_ = requested_mode_;
    if (!shape_ || shape_->viewNumVertices() <= 0) {
        askUser(STR_KNOTS_NONE, MSG_KNOTS_NONE, USER_PROMPT_BUTTONS::Ok);
        reportError(STATUS_SILENT, "", LOC_KNOT_PRESS);
        // No mode was taken for this press: none to give back.
        forgetEdited();
        *is_op_completed = TRUE;
        interaction_active_ = FALSE;
        return;
    }
    const float zoom = tolerance() / 3.0f;
    shape_->initForLoadRubberBand(1.0f / zoom);
    shape_->initForLoadKnots(1.0f / zoom);
    if (statusFailed()) return failPress(is_op_completed);
    current_point_ = knot_start_ = event.position;

    // The curve's own control line stands for the one kept (the curve may
    // have been given back by an undo since).
    POLYCUR* curve = viewCurve();
    if (handles_shown_) {
        // If the curve no longer has a line, every handle flag and the index are cleared with it,
        // since they describe a knot that is no longer shown as selected.
        cntrl_line_ = curve ? curve->cntrl_line : nullptr;
        if (!cntrl_line_) {
            handle_grab_ = handle_toggle_ = handle_sticky_ = FALSE;
            handles_shown_ = FALSE;
            current_knot_ = -1;
            grabbed_handle_ = -1;
        }
    }

    const platform::KeyState& keys = platform::keyState();
    if (!keys.isAltDown() || !keys.isShiftUntouched()) {
        const bool shift = event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT;
        // Called even when the mode stays the same, because it also brings previous_mode_ up to
        // date and fetches the edited objects again.
        setKnotMode(shift ? KNOT_MODE_ADD : requested_mode_);
    } else {
        Boolean hit0 = FALSE, hit2 = FALSE;
        // Alt is also the key for turning and scaling the handles, so an Alt press on a handle
        // that is shown keeps the chosen mode and does not delete.
        if (handles_shown_ && curve && curve->isBezierCurve()) _hitHandles(current_point_, &hit0, &hit2);
        setKnotMode(hit0 || hit2 ? requested_mode_ : KNOT_MODE_DELETE);
    }
    if (statusFailed()) return failPress(is_op_completed);

    damage_ = BBOX();
    // Must be read before the edit: _notifyChange needs the area the lens covered until now, and a
    // lens that shrinks no longer reports it.
    lens_->viewRenderedBox(picture_, &old_lens_box_);
    if (statusFailed()) return failPress(is_op_completed);

    switch (current_mode_) {
        case KNOT_MODE_MOVE:
            if (viewCurve()) pressMoveCurve(is_op_completed);
            else pressMoveKnot(is_op_completed);
            break;
        case KNOT_MODE_ADD: pressAdd(is_op_completed); break;
        case KNOT_MODE_DELETE: pressDelete(is_op_completed); break;
        default: *is_op_completed = TRUE; break;
    }
    if (statusFailed()) return failPress(is_op_completed);
    endPress(is_op_completed);
}

void KNOT_OP::endPress(Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (*is_op_completed) {
        interaction_active_ = FALSE;
        // The chosen mode back (a Shift press that went on to drag took the
        // Move mode in between, so the previous mode may be Add).
        setKnotMode(mode_before_press_);
        // Comes after setKnotMode, which fetches the edited objects again and would leave them
        // set.
        forgetEdited();
        return;
    }
    // The outline is drawn solid during the drag. The flag is kept because the shape itself no
    // longer knows that it was dashed.
    outline_was_dashed_ = shape_->isDashedOutline();
    if (outline_was_dashed_) shape_->setSolidOutline(TRUE);
    if (statusFailed()) return failPress(is_op_completed);
    interaction_active_ = TRUE;
}

void KNOT_OP::failPress(Boolean* is_op_completed) {
    openLevel();
    // The outline is restored while shape_ is still there; forgetEdited at the end clears both the
    // shape and the flag.
    restoreDashed();
    *is_op_completed = TRUE;
    interaction_active_ = FALSE;
    if (current_mode_ != mode_before_press_) setKnotMode(mode_before_press_);
    forgetEdited();
}

// Tests current_point_ and not an argument, so callers set that first. An analytic shape gives the
// knot's index; other shapes have no numbering here and give 0 whether hit or not, so the return
// value must be tested before the index is used. Errors have to be checked apart from a miss.
Boolean KNOT_OP::hitKnot(std::int32_t* index) {
    if (auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape_)) {
        int found = -1;
        const Boolean hit = analytic->isNearPoint(current_point_, &found);
        *index = found;
        return hit;
    }
    *index = 0;
    return shape_->isNearPoint(current_point_, 3);
}

// The Move press for shapes without Bezier handles. A hit leaves the press open for dragging, and
// a miss completes it.
void KNOT_OP::pressMoveKnot(Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    std::int32_t index = -1;
    const Boolean hit = hitKnot(&index);
    if (statusFailed()) return;
    grabbed_handle_ = -1;
    handles_shown_ = FALSE;
    if (hit) {
        current_knot_ = index;
        knot_start_ = current_point_;
        damage_ = BBOX();
        handle_grab_ = handle_toggle_ = handle_sticky_ = FALSE;
        pointer_state_ = KNOT_POINTER_KNOT;
        *is_op_completed = FALSE;
    } else {
        current_knot_ = -1;
        pointer_state_ = KNOT_POINTER_FREE;
        *is_op_completed = TRUE;
    }
}

void KNOT_OP::pressAdd(Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (handles_shown_) {
        removeControlLine();
        // The kept index belongs to the outline before the new knot, so it is dropped with the
        // line.
        current_knot_ = -1;
        grabbed_handle_ = -1;
    }
    FLOAT_POINT start, end, at;
    Boolean hit = FALSE;
    POLYCUR* curve = viewCurve();
    // Gives the ends of the segment under the pointer and the point on it; these three values are
    // what the add call below needs to place the knot.
    if (curve) hit = curve->findOutlineSegment(current_point_, start, end, at);
    else if (auto* polyline = dynamic_cast<POLYSTR*>(shape_)) hit = polyline->findOutlineSegment(current_point_, start, end, at);
    if (statusFailed()) return;
    if (!hit) {
        *is_op_completed = TRUE;
        reportError(STATUS_SILENT, "", LOC_KNOT_PRESS);
        return;
    }
    if (curve && curve->isBezierCurve()) {
        curve->addBezierKnotBetween(start, end, at, damage_);
        handles_shown_ = FALSE;
    } else {
        shape_->addKnotBetween(start, end, at, damage_);
    }
    if (statusFailed()) return;
    knot_start_ = current_point_;
    *is_op_completed = TRUE;
    // With Move chosen, a Shift press went from Move to Add, so previous_mode_ is Move and the
    // press goes on. With Add chosen, setKnotMode took Add over from Add, and the press ends here
    // as completed.
    if (previous_mode_ != KNOT_MODE_MOVE) return;
    // Shift over Move: the new knot is dragged by the same press.
    setKnotMode(KNOT_MODE_MOVE);
    if (statusFailed()) return;
    // Hits the new knot at the same current_point_ and turns the completed flag set above back to
    // FALSE, so that endPress keeps the drag alive.
    if (viewCurve()) pressMoveCurve(is_op_completed);
    else pressMoveKnot(is_op_completed);
}

void KNOT_OP::pressDelete(Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    // A polygon keeps three knots at least; the press then waits for its
    // release, which changes nothing.
    if (shape_->isVertexBased() && shape_->viewNumVertices() <= 3) return;
    if (handles_shown_) removeControlLine();
    current_knot_ = -1;
    grabbed_handle_ = -1;
    std::int32_t index = -1;
    const Boolean hit = hitKnot(&index);
    if (statusFailed()) return;
    if (hit) {
        POLYCUR* curve = viewCurve();
        if (curve && curve->isBezierCurve()) curve->deleteBezierCurveKnot(current_point_, damage_, FALSE);
        else shape_->deleteKnot(current_point_, damage_, FALSE);
        if (statusFailed()) return;
        auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape_);
        // _notifyChange may rebuild the shape across its loops and needs a knot index for that, so
        // the one the shape holds after the deletion is used and is cleared only at the end.
        current_knot_ = analytic ? analytic->viewKnotIndex() : -1;
        // Has to happen within the press, because endPress forgets the shape before any release.
        // It can replace or delete the shape, so curve and analytic must not be used after this
        // call.
        _notifyChange();
        if (statusFailed()) return;
    }
    *is_op_completed = TRUE;
    current_knot_ = -1;
}

// ---------------------------------------------------------------------------
// Drags, exits and the release

void KNOT_OP::dragStep(const FLOAT_POINT& position, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    // A drag without a live press, for instance after a failed one, moves nothing.
    if (!interaction_active_ || !shape_) {
        restoreDashed();
        forgetEdited();
        return;
    }
    current_point_ = position;
    // A real movement means this is no click, so the release must not flip handle_grab_.
    handle_toggle_ = FALSE;
    knot_moved_ = TRUE;
    POLYCUR* curve = viewCurve();
    BBOX local;
    if (handle_grab_) {
        dragHandle(current_point_);
    } else if (!curve) {
        // No index is passed: the shape moves its own current knot, the one that the press hit.
        shape_->moveKnotTo(current_point_, local);
    } else {
        // The control line's knot is moved first and the curve then takes the change over from it,
        // the same order as for a handle drag.
        if (handles_shown_ && cntrl_line_) cntrl_line_->setPoint(current_point_, 1);
        if (!statusFailed()) curve->dropCachedLoops(TRUE);
        if (!statusFailed()) curve->moveBezierCntrlPts(current_point_, local, current_knot_);
    }
    if (statusFailed()) {
        openLevel();
        restoreDashed();
        forgetEdited();
        interaction_active_ = FALSE;
        return;
    }
    *is_op_completed = FALSE;
}

void KNOT_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    if (current_mode_ == KNOT_MODE_MOVE) dragStep(event.position, is_op_completed);
}

// The pointer leaving or entering the window: a Move drag goes on to where it
// crossed; the other modes change nothing (a knot lying where the window's
// edge was crossed is no knot the user chose).
void KNOT_OP::handleEvent(EXIT_EVENT& event, Boolean* is_op_completed) {
    current_point_ = event.position;
    if (current_mode_ == KNOT_MODE_MOVE) dragStep(event.position, is_op_completed);
}

void KNOT_OP::handleEvent(ENTER_EVENT& event, Boolean* is_op_completed) {
    current_point_ = event.position;
    if (current_mode_ == KNOT_MODE_MOVE) dragStep(event.position, is_op_completed);
}

void KNOT_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    pointer_state_ = KNOT_POINTER_FREE;
    // The outline is restored before the shape is forgotten, as in failPress. Every failing exit
    // below goes through here, so that no half-finished drag stays active.
    auto fail = [&] {
        openLevel();
        restoreDashed();
        forgetEdited();
        controller_ = nullptr;
        interaction_active_ = FALSE;
        last_cursor_ = KNOT_CURSOR_RESET;
    };
    if (current_mode_ == KNOT_MODE_MOVE && interaction_active_ && shape_) {
        current_point_ = event.position;
        // The damage is worked out once, from the start of the drag to where it ended; the boxes
        // that the single drag steps fill are not kept.
        if (knot_moved_) {
            BBOX moved;
            POLYCUR* curve = viewCurve();
            if (curve) curve->compBezierKnotMoveDamage(knot_start_, moved);
            else shape_->compKnotMoveDamage(knot_start_, moved);
            if (statusFailed()) return fail();
            unite(damage_, moved);
        }
    }
    if (handle_toggle_) {
        // A click on a knot with a handle on it changes what the next press there drags: FALSE
        // becomes TRUE and the handle is taken, TRUE becomes FALSE and the knot is.
        handle_grab_ = handle_grab_ ? FALSE : TRUE;
    } else if (handle_sticky_) {
        // After a symmetric drag the handles normally lie off the knot, so both flags are cleared
        // and the next press chooses anew.
        handle_grab_ = FALSE;
        handle_sticky_ = FALSE;
    }
    // A click that moved nothing leaves the damage empty, so no redraw and no rebuild follow.
    if (!damage_.isEmpty() && shape_) {
        _notifyChange();
        if (statusFailed()) return fail();
    }
    restoreDashed();
    if (statusFailed()) return fail();
    *is_op_completed = TRUE;
    interaction_active_ = FALSE;
    // A Shift or Alt press whose release ends it gives the chosen mode back.
    if (requested_mode_ != mode_before_press_) setKnotMode(mode_before_press_);
    // Must follow the mode change above, which fetches the edited objects again.
    forgetEdited();
    controller_ = nullptr;
    if (statusFailed()) return fail();
}

// ---------------------------------------------------------------------------
// After an edit

void KNOT_OP::_notifyChange() {
    ENGINE_ROUTINE;
    // Done before the rebuild below can put another shape in shape_, since the dashes belong on
    // the shape that was made solid.
    restoreDashed();
    if (statusFailed() || !shape_ || !region_ || !picture_) return;
    const Boolean lens_enabled = lens_ && !lens_->isDisabled() ? TRUE : FALSE;
    // Progress is shown only if something will be rendered: the lens and one of its ops are
    // enabled and the picture is not holding its updates back.
    const bool progress = lens_enabled && hasEnabledOp(lens_) && !picture_->isUpdatesSuspended() && theSession;
    if (progress) theSession->beginProgressDisplay(1, viewOpName());
    // Pairs with beginProgressDisplay. Every return from here on has to go through close, or the
    // display stays open.
    auto close = [&] {
        if (progress) theSession->endProgressDisplay();
    };

    if (auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape_);
        analytic && analytic->viewLoopCount() >= 2 && lens_ && current_mode_ != KNOT_MODE_ADD) {
        // Replaces shape_ when it succeeds, so it comes before all the steps that draw or measure
        // the shape.
        rebuildAcrossLoops();
        if (statusFailed()) return close();
    }

    shape_->showKnots();
    if (statusFailed()) return close();

    BBOX box = damage_;
    // The old lens box is joined in so that the area the edit uncovered is redrawn as well.
    unite(box, old_lens_box_);
    BBOX widened;
    region_->viewAffectedBBox(box, widened);
    if (statusFailed()) return close();
    // Two units are added on each side, so 10 to 20 becomes 8 to 22. An empty box is left alone,
    // since widening it could turn it into an area.
    if (!widened.isEmpty()) {
        widened.left -= 2;
        widened.top -= 2;
        widened.right += 2;
        widened.bottom += 2;
    }
    if (REGION_LAYER* layer = picture_->viewRegionLayer()) layer->addDamage(widened, TRUE);
    if (statusFailed()) return close();

    if (lens_enabled) {
        lens_->noteRegionChanged(region_);
        lens_->invalidateOps();
        picture_->noteLensAdded(lens_);
        if (statusFailed()) return close();
        REGION_SHADOW* shadow = nullptr;
        lens_->viewShadowOp(&shadow);
        BRED_OP_LIST* ops = lens_->viewOpList();
        // Without a shadow and without ops there is no rendering to bring up to date, so the
        // picture update is left out.
        if (shadow || (ops && ops->viewCount() > 0)) {
            // Where the lens renders now, and where it rendered before the
            // edit (a lens made smaller leaves that area to be redrawn too).
            BBOX rendered;
            lens_->viewRenderedBox(picture_, &rendered);
            if (statusFailed()) return close();
            unite(rendered, old_lens_box_);
            BBOX render_box, show_box;
            picture_->noteGraphicChange(lens_, 0, rendered, &render_box, &show_box, 0);
            picture_->updateArea(&render_box, &show_box);
            if (statusFailed()) return close();
        }
    }

    RBAND_REND_LAYER* rband = picture_->viewRbandRendLayer();
    rband->redrawShapeIn(shape_, widened, TRUE);
    if (!statusFailed()) rband->redrawShapeIn(shape_, widened, TRUE);
    if (statusFailed()) return close();

    // Comes last because it forgets the shape, region, lens and picture that all the steps above
    // use.
    if (shape_->viewNumVertices() <= 0) deleteEmptyLens();
    close();
}

// Removes a lens whose last knot is gone. Every member that points into the shape is cleared
// before the deletion runs, so that no later step reaches through it; without a current bred only
// the pointers are dropped.
void KNOT_OP::deleteEmptyLens() {
    ENGINE_ROUTINE;
    BRED* bred = controller_;
    if (!bred && theSession) theSession->viewCurrentBred(&bred);
    // The lens takes its shape and the control line with it.
    cntrl_line_ = nullptr;
    handles_shown_ = FALSE;
    outline_was_dashed_ = FALSE;
    DELETE_OP deletion;
    if (bred) bred->perform(&deletion);
    forgetEdited();
    if (statusFailed() && theSession) theSession->recoverFromError();
}

// Replays the edit on a loop calculus of the shape, turns the result into a new shape and puts it
// in place of the old one in the region, the rubber-band layer and the picture. Any return before
// the swap leaves the shape as the plain edit made it.
void KNOT_OP::rebuildAcrossLoops() {
    ENGINE_ROUTINE;
    auto* analytic = dynamic_cast<ANALYTIC_SHAPE*>(shape_);
    if (!analytic || current_knot_ < 0) return;
    std::unique_ptr<SHAPE_SET_CAL> set(new (std::nothrow) SHAPE_SET_CAL(shape_));
    if (!set) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_KNOT_NOTIFY);
        return;
    }
    if (statusFailed()) return;

    // The knot in the calculus's terms: loops in the shape's order; a
    // polygon's knot k ends element k (the vertex's is the one before it), a
    // curve's starts it.
    const std::int32_t loop = analytic->viewKnotLoop();
    std::int32_t offset = 0;
    // current_knot_ counts through all loops. With loops of 4 and 5 points, knot 6 has offset 4
    // and local index 2.
    for (std::int32_t l = 0; l < loop; ++l) offset += analytic->viewNumPtsOfLoop(l);
    const std::int32_t n = analytic->viewNumPtsOfLoop(loop);
    const std::int32_t local = current_knot_ - offset;
    if (n <= 0 || local < 0 || local >= n) return;
    POLYCUR* curve = viewCurve();
    const bool bezier = curve && curve->isBezierCurve();
    // In that example a Bezier curve gives 4 + 2 = 6, a polygon 4 + (2 + 4) % 5 = 5. The added n -
    // 1 wraps the first knot of a polygon's loop to its last element: local 0 gives 4 + 4 = 8.
    const std::int32_t knot = offset + (bezier ? local : (local + n - 1) % n);
    // The calculus needs the place from before the edit: for a deletion where the press was, for a
    // move where the drag began.
    const FLOAT_POINT point = current_mode_ == KNOT_MODE_DELETE ? current_point_ : knot_start_;
    std::int32_t selector = 0;
    FLOAT_POINT in_handle, out_handle;
    if (bezier && cntrl_line_) {
        // 0 or 2 names the handle that was dragged, 1 the knot itself.
        selector = handle_grab_ ? grabbed_handle_ : 1;
        // The knot's handles as they were before it moved.
        FLOAT_POINT now;
        cntrl_line_->viewPoint(in_handle, 0);
        cntrl_line_->viewPoint(now, 1);
        cntrl_line_->viewPoint(out_handle, 2);
        // For a knot dragged from (10, 5) to (12, 5) this is (-2, 0), so a handle now at (9, 5) is
        // given as (7, 5).
        const FLOAT_POINT back(point.x - now.x, point.y - now.y);
        in_handle = FLOAT_POINT(in_handle.x + back.x, in_handle.y + back.y);
        out_handle = FLOAT_POINT(out_handle.x + back.x, out_handle.y + back.y);
    }
    LOOP* edited = nullptr;
    Boolean cross = FALSE;
    set->applyKnotEdit(current_mode_, loop, knot, point, selector, in_handle, out_handle, &edited, &cross);
    if (statusFailed() || !edited) return;
    set->_bindLoops();
    SHAPE_SET_CAL* made = nullptr;
    set->changeShapeByKnotEdit(edited, &made);
    // Ownership is taken before the status is checked, so that a result made in spite of an error
    // is still freed.
    std::unique_ptr<SHAPE_SET_CAL> result(made);
    if (statusFailed() || !result) return;
    GEOM_COMP* fresh = nullptr;
    result->makeIntoAShape(&fresh);
    if (statusFailed() || !fresh) {
        delete fresh;
        return;
    }
    fresh->copyDisplaySettings(shape_);
    if (!statusFailed()) region_->setShape(fresh);
    if (statusFailed()) {
        // The region gets the old shape back only if it had already taken the new one; only then
        // can the new shape be deleted without leaving the region pointing at it.
        if (region_->viewShape() == fresh) region_->setShape(shape_);
        delete fresh;
        return;
    }
    // viewCurve goes by shape_, so the line must be removed while that is still the old curve.
    if (curve) removeControlLine();
    picture_->viewRbandRendLayer()->replaceShape(shape_, fresh, RBAND_KIND_SELECTION);
    if (!statusFailed()) picture_->noteLensShapeChanged(lens_, shape_, fresh);
    GEOM_COMP* old_shape = shape_;
    shape_ = fresh;
    // The old shape is deleted only after the region, the layer and shape_ have moved on to the
    // new one. From here analytic and curve point to a deleted object.
    delete old_shape;
    // The new shape is the file's from now on, as a lens added is: written
    // at once, it cannot be lost with a picture closed before the next
    // undo level.
    if (!statusFailed() && picture_->hasObjectFile()) picture_->flushObjects();
}
