#include "engine/model/ops/bred_op.h"

#include <new>
#include <vector>

#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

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
    return askUser(STR_MISSING_PLUG_IN, text, USER_PROMPT_BUTTONS::OkCancel) == USER_PROMPT_ANSWER::Ok ? TRUE : FALSE;
}

BRED_OP_LIST::BRED_OP_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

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
    if (op_completed) ++recorded;
    op_in_progress = FALSE;
}

void BRED::perform(BRED_OP* op) {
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

void GEOM_OP::forgetShape() noexcept {
    delete shape_;
    shape_ = nullptr;
    bred_ = nullptr;
    picture_ = nullptr;
}

void GEOM_OP::_handleEvent(Otype event_type, Q418_EVENT& event, BRED* bred, Boolean* is_op_completed_ptr) {
    ENGINE_ROUTINE;
    *is_op_completed_ptr = FALSE;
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
        ~ABORT_ON_FAILURE() {
            if (statusFailed()) op->noteConstructionAbort();
        }
    } abort_on_failure{this};

    if (event_type == EVENT_DOWN && !shape_) {
        bred_ = bred;
        picture_ = bred ? bred->viewPicture() : nullptr;
        press_shift = event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT ? TRUE : FALSE;
        press_alt = event.first_key == MODIFIER_WITH_ALT ? TRUE : FALSE;
        shape_ = _prepareWorkingShape();
        if (statusFailed() || !shape_) return;
    }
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
            shape_->handleEvent(static_cast<VL_KEY_EVENT&>(event), &completed);
            break;
        case EVENT_DRAG: {
            DRAG_EVENT e;
            fill(e);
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
            reportError(GEOM_OP_UNKNOWN_EVENT, MSG_GEOM_OP_UNKNOWN_EVENT,
                        "GEOM_OP::_handleEvent( Otype, Q418_EVENT&, Boolean* )");
            return;
    }
    if (statusFailed() || !completed) return;
    *is_op_completed_ptr = TRUE;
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
    delete template_;
    template_ = copy;
}

void TEMPLATE_SHAPE_OP::handlePress(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    const Boolean from_centre =
        event.first_key == MODIFIER_ALT || event.second_key == MODIFIER_ALT ? TRUE : FALSE;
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
// DELETE_OP

void DELETE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return;
    SELECTION* selection = picture->viewSelection();
    const std::int16_t mode = selection->viewMode();
    if (mode != SELECTION_LENSES && mode != SELECTION_MIXED) return;
    std::vector<LENS*> lenses;
    LINKED_LIST* list = selection->viewLensList();
    list->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        lenses.push_back(static_cast<LENS*>(member));
    list->popCursor();
    picture->dropSelection(TRUE);
    for (LENS* lens : lenses) {
        if (statusFailed()) return;
        picture->removeLens(lens);
    }
}
