/*
 * Drives the interactive drawing of shapes. GEOM_OP::_handleEvent obtains a working shape from the
 * derived operation on the first press, passes events on to it, and ends the construction when the
 * shape reports itself complete; a failure on the way leads to noteConstructionAbort instead. A
 * non-null shape_ is what marks a construction as running. TEMPLATE_SHAPE_OP and POLYGON_OP work
 * on duplicates, so their prototypes survive for the next shape, and POLYGON_OP also shows its
 * copy in the picture's RBAND_REND_LAYER and settles what happens to the existing selection. The
 * BRED_OP and BRED members supply defaults and simple counting.
 */
#include "engine/model/bred_op.h"

#include <new>

#include "engine/foundation/user_prompt.h"
#include "engine/geometry/constrained_shape.h"
#include "engine/geometry/geom_comp.h"
#include "engine/geometry/geom_interp.h"
#include "engine/geometry/region.h"
#include "engine/geometry/polyline.h"
#include "engine/model/picture.h"
#include "engine/model/rband_rend_layer.h"
#include "engine/model/selection.h"
#include "engine/model/session.h"

// Static, so shared by all operations. Both flags are set at the press that starts a construction,
// and keep those values until another one starts.
Boolean GEOM_OP::press_shift = FALSE;
Boolean GEOM_OP::press_alt = FALSE;

// ---------------------------------------------------------------------------
// BRED_OP and BRED

BRED_OP::BRED_OP() : BRED_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

BRED_OP::BRED_OP(const ImplConstr& ic) : INT_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void BRED_OP::replayOn(PICTURE*) {}

void BRED_OP::duplicate(OP_RASTER_MGR*, BRED_OP** out, Boolean* is_new) {
    // The outputs are cleared before the error is reported, so a caller never picks up a stale
    // pointer. Either may be null.
    if (out) *out = nullptr;
    if (is_new) *is_new = FALSE;
    reportInvalidInvocation("BRED_OP::duplicate( OP_RASTER_MGR *, BRED_OP **, Boolean * )");
}

void BRED_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) {
    box = BBOX();
    if (border) *border = 0;
    if (margin) *margin = 0;
    if (extra) *extra = 0;
}

Boolean BRED_OP::askSkipMissingPlugIn() {
    const std::string plug_in = "Plug-in \"" + viewPlugInName() + "\"";
    const std::string text = fillMessageText(SESSION::viewString(STR_MISSING_PLUG_IN), {plug_in});
    // Any answer other than Ok counts as FALSE.
    return askUser(STR_MISSING_PLUG_IN, text, USER_PROMPT_BUTTONS::OkCancel) == USER_PROMPT_ANSWER::Ok ? TRUE : FALSE;
}

BRED_OP_LIST::BRED_OP_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// This and the two handlers below set the completion flag although they fail, so a caller waiting
// for completion does not wait on an operation that handles no events.
void BRED_OP::handleEvent(DOWN_EVENT&, BRED*, Boolean* is_op_completed) {
    *is_op_completed = TRUE;
    reportInvalidInvocation("BRED_OP::handleEvent( DOWN_EVENT& down_event,\t\t BRED *curr_bred_ptr, Boolean *is_op_completed_ptr )");
}
void BRED_OP::handleEvent(DRAG_EVENT&, BRED*, Boolean* is_op_completed) {
    *is_op_completed = TRUE;
    reportInvalidInvocation("BRED_OP::handleEvent( DRAG_EVENT& drag_event, BRED *curr_bred_ptr, Boolean *is_op_completed_ptr )");
}
void BRED_OP::handleEvent(UP_EVENT&, BRED*, Boolean* is_op_completed) {
    *is_op_completed = TRUE;
    reportInvalidInvocation("BRED_OP::handleEvent( UP_EVENT& up_event, BRED *curr_bred_ptr, Boolean *is_op_completed_ptr )");
}

void BRED::endOperation() noexcept {
    // Only a completed operation is counted; one that was broken off just stops being in progress.
    if (op_completed) ++recorded;
    op_in_progress = FALSE;
}

void BRED::perform(BRED_OP* op) {
    // Both counters rise before the operation runs, so one that fails is counted too. The cast
    // also matches classes derived from DELETE_OP.
    ++performed;
    if (dynamic_cast<DELETE_OP*>(op)) ++deletes;
    op->performOn(this);
}

// ---------------------------------------------------------------------------
// GEOM_OP

GEOM_OP::~GEOM_OP() { delete shape_; }

GEOM_COMP* GEOM_OP::_prepareWorkingShape() {
    reportInvalidInvocation("GEOM_OP::_prepareWorkingShape( )");
    return nullptr;
}

// Deletes the working shape but only lets go of the bred and the picture, which are not owned.
// With shape_ null again, the next EVENT_DOWN starts a new construction.
void GEOM_OP::forgetShape() noexcept {
    delete shape_;
    shape_ = nullptr;
    bred_ = nullptr;
    picture_ = nullptr;
}

void GEOM_OP::_handleEvent(Otype event_type, Q418_EVENT& event, BRED* bred, Boolean* is_op_completed_ptr) {
    ENGINE_ROUTINE;
    *is_op_completed_ptr = FALSE;
    // The flag is FALSE while the event is being worked on; the guard below sets it back to TRUE
    // on every way out, early returns included.
    if (theSession) theSession->event_handled = FALSE;
    struct MARK_HANDLED {
        ~MARK_HANDLED() {
            if (theSession) theSession->event_handled = TRUE;
        }
    } mark_handled;

    // A failed event ends the interaction: the operation drops what it was
    // building, the failure stays for the caller.
    struct ABORT_ON_FAILURE {
        GEOM_OP* op;
        // Declared after mark_handled and so destroyed before it: the abort runs while
        // event_handled is still FALSE. Every return below relies on this guard for its clean-up.
        ~ABORT_ON_FAILURE() {
            if (statusFailed()) op->noteConstructionAbort();
        }
    } abort_on_failure{this};

    // A press during a running construction skips this block and goes to the shape as a further
    // event, so the modifiers of the first press stay in force.
    if (event_type == EVENT_DOWN && !shape_) {
        bred_ = bred;
        picture_ = bred ? bred->viewPicture() : nullptr;
        // Shift counts in either key slot, the other modifier only in the first. Both flags can
        // therefore be TRUE at once.
        press_shift = event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT ? TRUE : FALSE;
        press_alt = event.first_key == MODIFIER_WITH_ALT ? TRUE : FALSE;
        // bred_, picture_ and the modifier flags have to be set by now, because POLYGON_OP's
        // override reads the picture and both flags.
        shape_ = _prepareWorkingShape();
        if (statusFailed() || !shape_) return;
    }
    // Events that arrive before any press are dropped without an error, and the operation stays
    // incomplete.
    if (!shape_) return;

    // The typed record of the event, filled by assignment so that the
    // position keeps its leading word (a key event is one already).
    auto fill = [&event](Q418_EVENT& record) { record = event; };
    Boolean completed = FALSE;
    switch (event_type) {
        case EVENT_DOWN: {
            DOWN_EVENT e;
            fill(e);
            shape_->handleEvent(e, &completed);
            break;
        }
        case EVENT_UP: {
            UP_EVENT e;
            fill(e);
            shape_->handleEvent(e, &completed);
            break;
        }
        case EVENT_EXIT: {
            EXIT_EVENT e;
            fill(e);
            shape_->handleEvent(e, &completed);
            break;
        }
        case EVENT_MULTI_CLICK: {
            MULTI_CLICK_EVENT e;
            fill(e);
            shape_->handleEvent(e, &completed);
            break;
        }
        case EVENT_KEY:
            // The cast is unchecked: with EVENT_KEY the caller must pass an object that really is
            // a VL_KEY_EVENT.
            shape_->handleEvent(static_cast<VL_KEY_EVENT&>(event), &completed);
            break;
        case EVENT_DRAG: {
            DRAG_EVENT e;
            fill(e);
            // This handler and the three after it take no completion flag, so drag, motion, type 5
            // and type 9 events cannot finish a construction.
            shape_->handleEvent(e);
            break;
        }
        case EVENT_TYPE5: {
            TYPE5_EVENT e;
            fill(e);
            shape_->handleEvent(e);
            break;
        }
        case EVENT_MOTION: {
            MOTION_EVENT e;
            fill(e);
            shape_->handleEvent(e);
            break;
        }
        case EVENT_TYPE9: {
            TYPE9_EVENT e;
            fill(e);
            shape_->handleEvent(e);
            break;
        }
        default:
            // The reported failure also makes the guard abort the running construction.
            reportError(GEOM_OP_UNKNOWN_EVENT, MSG_GEOM_OP_UNKNOWN_EVENT,
                        "GEOM_OP::_handleEvent( Otype, Q418_EVENT&, Boolean* )");
            return;
    }
    if (statusFailed() || !completed) return;
    *is_op_completed_ptr = TRUE;
    // An override that wants to keep the shape must null shape_ here, as POLYGON_OP does;
    // otherwise forgetShape below deletes it. If this step fails, the caller still sees the
    // completion flag TRUE.
    noteConstructionEnd();
    if (statusFailed()) return;
    if (theSession) theSession->updateCursors();
    forgetShape();
}

// ---------------------------------------------------------------------------
// TEMPLATE_SHAPE_OP

TEMPLATE_SHAPE_OP::~TEMPLATE_SHAPE_OP() { delete template_; }

void TEMPLATE_SHAPE_OP::setShape(GEOM_COMP* prototype) {
    ENGINE_ROUTINE;
    GEOM_COMP* copy = nullptr;
    prototype->getConstrainedCopy(&copy, TRUE);
    if (statusFailed()) return;
    // The old template goes only once the new copy exists, so a failed copy leaves the previous
    // one usable.
    delete template_;
    template_ = copy;
}

void TEMPLATE_SHAPE_OP::handlePress(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    const Boolean from_centre =
        event.first_key == MODIFIER_ALT || event.second_key == MODIFIER_ALT ? TRUE : FALSE;
    // Set on the template before _handleEvent, which duplicates it on the first press. A template
    // that is missing or not an ANALYTIC_SHAPE is passed over here.
    if (auto* shape = dynamic_cast<ANALYTIC_SHAPE*>(template_)) shape->setFromCenter(from_centre);
    _handleEvent(EVENT_DOWN, event, bred, is_op_completed);
}

GEOM_COMP* TEMPLATE_SHAPE_OP::_prepareWorkingShape() {
    ENGINE_ROUTINE;
    if (!template_) {
        reportInvalidInvocation("TEMPLATE_SHAPE_OP::_prepareWorkingShape( )");
        return nullptr;
    }
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    template_->duplicate(&copy, nullptr, &is_new);
    return statusFailed() ? nullptr : copy;
}

// ---------------------------------------------------------------------------
// The shape tools

void SHAPE_OP::borrowPictureParts() noexcept {
    // Borrowed pointers, null without a picture; the users of these members test them before use.
    selection_ = picture_ ? picture_->viewSelection() : nullptr;
    region_layer_ = picture_ ? picture_->viewRegionLayer() : nullptr;
    rband_layer_ = picture_ ? picture_->viewRbandRendLayer() : nullptr;
}

void SHAPE_OP::forgetPictureParts() noexcept {
    selection_ = nullptr;
    region_layer_ = nullptr;
    rband_layer_ = nullptr;
}

void SHAPE_OP::clearSelection() {
    ENGINE_ROUTINE;
    if (!selection_) return;
    const std::int16_t mode = selection_->viewMode();
    if (mode == SELECTION_NONE) return;
    // The region is fetched before the selection is cleared, because it is deleted at the end. In
    // lens mode it stays null and nothing is deleted.
    REGION* region = mode == SELECTION_REGION ? selection_->viewRegion() : nullptr;
    // The lens's outline keeps no knots shown once it is no longer selected.
    if (mode == SELECTION_LENSES && rband_layer_) {
        GEOM_COMP* outline = rband_layer_->viewFirstShape(RBAND_KIND_SELECTION);
        if (outline && outline->isKnotsAllowed()) outline->hideKnots();
        if (statusFailed()) return;
    }
    if (rband_layer_) rband_layer_->removeAllShapes(RBAND_KIND_SELECTION);
    if (statusFailed()) return;
    if (region_layer_) region_layer_->removeAllRegions(TRUE);
    selection_->clear(TRUE);
    if (region) {
        // The shape is read out first, since the region can no longer be asked for it after the
        // delete.
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
}

Boolean SHAPE_OP::promptTextLens() {
    // Without a session nobody can be asked, and the answer stays FALSE.
    Boolean proceed = FALSE;
    if (theSession) theSession->showMessageBox(STR_TEXT_LENS_CONVERSION, -1, 0, &proceed);
    return proceed;
}

POLYGON_OP::POLYGON_OP() {
    ENGINE_ROUTINE;
    fill_ = new (std::nothrow) FILL_INTERP;
    // A constructor returns nothing, so the failed allocation is reported on the status stack and
    // fill_ stays null.
    if (!fill_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYGON_OP::POLYGON_OP( )");
}

POLYGON_OP::~POLYGON_OP() { delete fill_; }

// Builds the working shape in steps that each run only if the previous ones succeeded, and gathers
// their failures in one clean-up block. The caller owns the shape returned.
GEOM_COMP* POLYGON_OP::_prepareWorkingShape() {
    ENGINE_ROUTINE;
    if (!prototype) {
        reportInvalidInvocation("POLYGON_OP::_prepareWorkingShape( )");
        return nullptr;
    }
    borrowPictureParts();
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    prototype->duplicate(&copy, nullptr, &is_new);
    if (statusFailed() || !copy) {
        forgetPictureParts();
        return nullptr;
    }
    copy->initForConstruction();
    if (!statusFailed()) copy->setAntiAliased(theSession ? theSession->isAntialiasOn() : FALSE);
    // Shift alone adds to, Alt alone cuts from, a selected region or lens;
    // anything else starts a new selection.
    if (!statusFailed() && selection_) {
        const std::int16_t mode = selection_->viewMode();
        // TRUE when exactly one flag is set. Shift alone gives true != false, which is true; both
        // keys give true != true, which is false, so pressing both clears the selection just as
        // pressing neither does.
        const bool one_modifier = (press_shift != FALSE) != (press_alt != FALSE);
        if (!one_modifier || (mode != SELECTION_REGION && mode != SELECTION_LENSES)) clearSelection();
    }
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(copy, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) {
        // The failure is still pending, so the clean-up works on a new status level. The shape
        // must leave the layer before it is deleted, or the layer would keep a dangling pointer.
        openLevel();
        if (copy->viewRbandRendLayer()) copy->viewRbandRendLayer()->removeShape(copy, RBAND_KIND_SELECTION);
        delete copy;
        forgetPictureParts();
        return nullptr;
    }
    return copy;
}

void POLYGON_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    if (!shape_) return;
    // Ownership moves to this local, so neither forgetShape in _handleEvent nor an abort after a
    // failure here can delete the shape a second time.
    GEOM_COMP* finished = shape_;
    shape_ = nullptr;  // this step's from here on
    finished->endConstruction();
    if (!statusFailed()) finished->hide(FALSE);
    // A vertex shape is registered again, so that its outline is drawn from
    // the finished geometry.
    RBAND_REND_LAYER* layer = finished->viewRbandRendLayer();
    if (!statusFailed() && layer && finished->isVertexBased()) {
        // The cached loops are dropped between removal and re-adding, so the new registration
        // cannot pick up loops from the unfinished shape.
        layer->removeShape(finished, RBAND_KIND_SELECTION);
        finished->dropCachedLoops(TRUE);
        if (!statusFailed()) layer->addShape(finished, RBAND_KIND_SELECTION, 0);
    }
    // Reached even when an earlier step failed: shape_ no longer holds the shape, so this call is
    // what passes it on.
    _selectFinishedShape(finished, "POLYGON_OP::noteConstructionEnd( )");
}

void POLYGON_OP::noteConstructionAbort() {
    ENGINE_ROUTINE;
    // The clean-up works on a level of its own; the failure that brought
    // the operation here stays for the caller.
    if (statusFailed()) openLevel();
    // Detached before the clean-up, because forgetShape below would otherwise delete the shape
    // already given to discard. It is null when the failure came before a working shape existed.
    GEOM_COMP* shape = shape_;
    shape_ = nullptr;
    if (shape) {
        shape->endConstruction();
        discard(shape);
    }
    // Still needed with shape_ already null, to let go of the bred and the picture.
    forgetShape();
    forgetPictureParts();
}
