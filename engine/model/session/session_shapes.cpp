// SESSION: the services the shapes and their tools use.
#include <cstdio>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"

// The result is written on success only: after a failed status *out keeps its old value, so
// callers must check the status first. Without a manager and without a failure, *out becomes null.
void SESSION::viewScratchRasterMgr(OP_RASTER_MGR** out) {
    ENGINE_ROUTINE;
    if (!out) return;
    SCRATCH_MANAGER* manager = nullptr;
    viewScratchManager(&manager);
    if (statusFailed()) return;
    *out = manager ? manager->viewRasterMgr() : nullptr;
}

Boolean SESSION::viewPictureRasterMgr(OP_RASTER_MGR** mgr) {
    *mgr = nullptr;
    // *mgr is already null here, so a FALSE return leaves a defined value. The pointer itself is
    // not tested and must not be null.
    if (!current_picture_) return FALSE;
    current_picture_->viewOpRasterMgr(mgr);
    return TRUE;
}

// The tool manager's op wins; current_tool_ stands in when there is no manager or it has no op.
// The kind, perform and event calls below ask the manager alone, so they do nothing, or give 0,
// where this one may still return a tool.
BRED_OP* SESSION::viewCurrentTool() const noexcept {
    if (tool_manager_ && tool_manager_->viewCurrentOp()) return tool_manager_->viewCurrentOp();
    return current_tool_;
}

const char* SESSION::viewOpName(BRED_OP* op) {
    if (!op) return "";
    // The session's name table may override the op's own name. A missing table and a null entry
    // both fall back to the op.
    const char* name = op_name_table_ ? op_name_table_->viewOpName(op) : nullptr;
    return name ? name : op->viewOpName();
}

Boolean SESSION::viewCurrentPictureState(Boolean* importing_animation) {
    // On FALSE *importing_animation is not written, so the caller must look at the return value
    // before reading it.
    if (!current_picture_) return FALSE;
    *importing_animation = current_picture_->isImportingAnimation();
    return TRUE;
}

Boolean SESSION::areUpdatesSuspended() {
    return current_picture_ && current_picture_->isUpdatesSuspended() ? TRUE : FALSE;
}

void SESSION::redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) {
    layer->redrawShape(shape, recompute);
}

void SESSION::redrawKnots(RBAND_REND_LAYER* layer, GEOM_COMP* shape) { layer->drawKnotsOf(shape); }

Boolean SESSION::viewCurrentPictureSize(std::int32_t* width, std::int32_t* height) {
    // As above, width and height stay unwritten when FALSE is returned.
    if (!current_picture_) return FALSE;
    current_picture_->viewSize(width, height);
    return TRUE;
}

Boolean SESSION::viewCurrentFastModeFactor(std::int32_t* factor) {
    *factor = 0;
    // The factor is 0 without a picture and 1 with one; the picture itself is not asked for a
    // value.
    if (!current_picture_) return FALSE;
    *factor = 1;
    return TRUE;
}

std::int32_t SESSION::viewCurrentToolCode() const { return tool_manager_ ? tool_manager_->viewCurrentCode() : 0; }

// The layer is used without a test, here and in the other shape calls, so it must not be null.
void SESSION::addShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) { layer->addShape(shape, kind, FALSE); }

void SESSION::removeShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) { layer->removeShape(shape, kind); }

void SESSION::invertDot(RBAND_REND_LAYER* layer, const FLOAT_POINT& point) { layer->drawKnotMarkAt(point); }

void SESSION::viewCurrentEditWindow(BRED** bred, Q418_CANVAS** canvas) {
    *bred = current_bred_;
    *canvas = current_bred_ ? current_bred_->viewCanvas() : nullptr;
}

// A null canvas counts as unzoomed, so callers can multiply or divide by the result without a test
// of their own.
float SESSION::viewZoomFactor(Q418_CANVAS* canvas) { return canvas ? canvas->viewZoomFactor() : 1.0f; }

std::int16_t SESSION::viewCurrentToolKind() {
    BRED_OP* op = tool_manager_ ? tool_manager_->viewCurrentOp() : nullptr;
    // 0 stands for no current op; a caller cannot tell it from an op whose kind is 0.
    return op ? op->viewKind() : 0;
}

void SESSION::performCurrentTool() {
    ENGINE_ROUTINE;
    if (BRED_OP* op = tool_manager_ ? tool_manager_->viewCurrentOp() : nullptr) performOnCurrentBred(op);
}

void SESSION::passEventToCurrentTool(Otype event_type, Q418_EVENT& event, BRED* bred) {
    ENGINE_ROUTINE;
    BRED_OP* op = tool_manager_ ? tool_manager_->viewCurrentOp() : nullptr;
    if (!op) return;
    // Required by handleEvent, but its value is dropped: the caller does not learn whether the op
    // finished.
    Boolean done = FALSE;
    if (event_type == EVENT_DOWN) {
        DOWN_EVENT e;
        // handleEvent is given the event class that matches the type code. The common Q418_EVENT
        // part is copied into a fresh object of that class; whatever the class adds keeps its
        // constructed value. A type other than down, drag or up reaches no handler.
        static_cast<Q418_EVENT&>(e) = event;
        op->handleEvent(e, bred, &done);
    } else if (event_type == EVENT_DRAG) {
        DRAG_EVENT e;
        static_cast<Q418_EVENT&>(e) = event;
        op->handleEvent(e, bred, &done);
    } else if (event_type == EVENT_UP) {
        UP_EVENT e;
        static_cast<Q418_EVENT&>(e) = event;
        op->handleEvent(e, bred, &done);
    }
}

void SESSION::refreshCanvas(Q418_CANVAS* canvas) {
    if (canvas) canvas->refreshDisplay();
}

BRED_OP* SESSION::viewBezierToolOp() { return BEZIER_TOOL_OP::viewInstance(); }
