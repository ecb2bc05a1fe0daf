/*
 * Runs the drawing of a Bezier lens through one process-wide operation and lets commands undo,
 * finish or drop it. The working curve is the inherited shape_ seen through a cast, so the queries
 * start with viewWorkingCurve and fall back to a neutral answer when there is none. Completion
 * goes in a fixed order: the curve finishes, the selection is made, the window's operation ends
 * and the shape is forgotten. The free functions reach the tool through the tool manager's current
 * operation, and the menu text and the undo command read the same undo state.
 */
#include "engine/model/ops/bezier_tool_op.h"

#include <new>

#include "engine/geometry/curves/controlled_bezier_cur.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

BEZIER_TOOL_OP::BEZIER_TOOL_OP() { prototype = viewPrototype(); }

BEZIER_TOOL_OP::~BEZIER_TOOL_OP() = default;

BEZIER_TOOL_OP* BEZIER_TOOL_OP::viewInstance() {
    static BEZIER_TOOL_OP instance;
    return &instance;
}

CONTROLLED_BEZIER_CUR* BEZIER_TOOL_OP::viewPrototype() {
    static CONTROLLED_BEZIER_CUR prototype_curve(
        TRUE, ImplConstr::detached(CONTROLLED_BEZIER_CUR::CLASS_ID, CONTROLLED_BEZIER_CUR::BODY_SIZE,
                                   CONTROLLED_BEZIER_CUR::LINK_SIZE));
    return &prototype_curve;
}

CONTROLLED_BEZIER_CUR* BEZIER_TOOL_OP::viewWorkingCurve() const noexcept {
    // The cast gives null both for no shape and for a shape of another kind, so callers need only
    // one test.
    return dynamic_cast<CONTROLLED_BEZIER_CUR*>(shape_);
}

std::int32_t BEZIER_TOOL_OP::hasPendingConstruction() {
    CONTROLLED_BEZIER_CUR* curve = viewWorkingCurve();
    return curve && curve->isUnderConstruction() ? 1 : 0;
}

void BEZIER_TOOL_OP::completeConstruction() {
    ENGINE_ROUTINE;
    CONTROLLED_BEZIER_CUR* curve = viewWorkingCurve();
    BRED* bred = controller_;
    if (!bred || !bred->op_in_progress || !curve) return;
    const Boolean answer = curve->completeConstruction();
    if (statusFailed()) return;
    if (answer) {
        noteConstructionEnd();
        if (statusFailed()) return;
        if (theSession) theSession->updateCursors();
    }
    if (theSession) theSession->event_handled = TRUE;
    // The answer is stored before _endOp runs. When the curve was not completed, the window is
    // only marked idle and the shape is kept.
    bred->op_completed = answer;
    if (answer) bred->_endOp();
    else bred->op_in_progress = FALSE;
    if (answer) forgetShape();
}

void BEZIER_TOOL_OP::noteConstructionFailure() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (CONTROLLED_BEZIER_CUR* curve = viewWorkingCurve()) {
        curve->completeConstruction();
        // An error from ending the curve is cleared so that it cannot stop the base class from
        // dropping the shape.
        if (statusFailed()) clearError();  // the curve is dropped all the same
    }
    POLYGON_OP::noteConstructionFailure();
}

std::int32_t BEZIER_TOOL_OP::viewBezierCursorId(const FLOAT_POINT& point) {
    CONTROLLED_BEZIER_CUR* curve = viewWorkingCurve();
    return curve ? curve->viewCursorId(point) : BEZIER_CURSOR_PLAIN;
}

std::int16_t BEZIER_TOOL_OP::viewBezierUndoState() {
    CONTROLLED_BEZIER_CUR* curve = viewWorkingCurve();
    return curve ? curve->viewUndoState() : 2;
}

void BEZIER_TOOL_OP::toggleBezierLastStep() {
    if (CONTROLLED_BEZIER_CUR* curve = viewWorkingCurve()) curve->toggleLastStep();
}

void BEZIER_TOOL_OP::abandonDesign() {
    ENGINE_ROUTINE;
    if (shape_) {
        // The shape leaves its layer before forgetShape, so the layer is not left with a pointer
        // to a dropped curve.
        if (RBAND_REND_LAYER* layer = shape_->viewRbandRendLayer()) layer->removeShape(shape_, RBAND_KIND_SELECTION);
    }
    forgetShape();
    forgetPictureParts();
}

namespace {

BEZIER_TOOL_OP* currentBezierTool(TOOL_MANAGER* tools, bool picture_open) {
    if (!tools || !picture_open) return nullptr;
    BRED_OP* op = tools->viewCurrentOp();
    if (!op || op->viewKind() != OP_KIND_BEZIER_TOOL) return nullptr;
    return dynamic_cast<BEZIER_TOOL_OP*>(op->viewServingOp());
}

}  // namespace

const char* bezierUndoMenuText(TOOL_MANAGER* tools, bool picture_open) {
    BEZIER_TOOL_OP* tool = currentBezierTool(tools, picture_open);
    if (!tool) return nullptr;
    switch (tool->viewBezierUndoState()) {
        case 0:
            return MENU_TEXT_UNDO;
        case 1:
            return MENU_TEXT_REDO;
        default:
            return nullptr;
    }
}

Boolean performBezierUndo(TOOL_MANAGER* tools, bool picture_open) {
    ENGINE_ROUTINE;
    BEZIER_TOOL_OP* tool = currentBezierTool(tools, picture_open);
    // States 0 and 1 both toggle, so undo and redo share this one path.
    if (!tool || tool->viewBezierUndoState() >= 2) return FALSE;
    tool->toggleBezierLastStep();
    return TRUE;
}

Boolean completeLensForCommand(TOOL_MANAGER* tools, bool ask, const std::function<bool(const char* text)>& confirm) {
    ENGINE_ROUTINE;
    BRED_OP* op = tools ? tools->viewCurrentOp() : nullptr;
    if (!op) return TRUE;
    if (op->hasPendingConstruction() == 1) {
        // With ask set, a missing confirm callback counts as Cancel.
        if (ask && !(confirm && confirm(MSG_COMPLETE_LENS))) return FALSE;
        op->completeConstruction();
        if (statusFailed()) return FALSE;
        // The state is checked again because completeConstruction can return without error and
        // still leave the drawing open.
        return op->hasPendingConstruction() == 0 ? TRUE : FALSE;
    }
    op->completeConstruction();
    return statusFailed() ? FALSE : TRUE;
}
