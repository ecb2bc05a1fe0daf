// SESSION: the services the shapes and their tools use.
#include <cstdio>

#include "engine/foundation/status_stack.h"
#include "engine/model/bred_op.h"
#include "engine/model/op_raster_mgr.h"
#include "engine/model/picture.h"
#include "engine/model/rband_rend_layer.h"
#include "engine/model/scratch_manager.h"
#include "engine/model/session.h"

void SESSION::viewScratchRasterMgr(OP_RASTER_MGR** out) {
    ENGINE_ROUTINE;
    if (!out) return;
    SCRATCH_MANAGER* manager = nullptr;
    viewScratchManager(&manager);
    // After a failure *out keeps its old value; a missing manager without a failure sets it to
    // null.
    if (statusFailed()) return;
    *out = manager ? manager->viewRasterMgr() : nullptr;
}

void SESSION::progressReport(float fraction) {
    ENGINE_ROUTINE;
    // The negated test also catches NaN, which fails every comparison, and turns it into 0.
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    // The added half rounds to the nearest whole percent: 0.336 gives 34.1 and is reported as 34
    // of 100.
    progressReportCount(static_cast<std::int32_t>(fraction * 100.0f + 0.5f), 100);
}

void SESSION::performOnCurrentBred(BRED_OP* op) {
    ENGINE_ROUTINE;
    // Without a current window the operation does not run and the cursors stay as they are.
    if (!current_bred_) return;
    current_bred_->perform(op);
    updateCursors();
}

void SESSION::recoverFromError() {
    ENGINE_ROUTINE;
    if (!statusFailed()) return;
    // A silent failure, or one met while error display is suppressed, is cleared without a
    // message.
    if (statusCode() != STATUS_SILENT && !isErrorDisplaySuppressed()) {
        // The two extra bytes hold the line break and the closing zero.
        char text[STATUS_LOCATION_SIZE + STATUS_MESSAGE_SIZE + 2];
        std::snprintf(text, sizeof text, "%s\n%s", statusLocation(), statusMessage());
        showMessage(text);
    }
    // Progress ranges that the failed work left open are dropped with it.
    progress_stretches_.clear();
    clearError();
}

Boolean SESSION::viewCurrentPictureState(Boolean* importing_animation) {
    // Without a picture the output is not written, so callers must test the answer first.
    if (!current_picture_) return FALSE;
    *importing_animation = current_picture_->isImportingAnimation();
    return TRUE;
}

void SESSION::redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) {
    // The layer is used without a null test, so callers must pass a real one.
    layer->redrawShape(shape, recompute);
}

void SESSION::redrawKnots(RBAND_REND_LAYER* layer, GEOM_COMP* shape) { layer->redrawKnots(shape); }

void SESSION::addShapeToLayer(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind, int flag) {
    layer->addShape(shape, kind, flag);
}

void SESSION::removeShapeFromLayer(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) {
    layer->removeShape(shape, kind);
}

Boolean SESSION::viewCurrentPictureSize(std::int32_t* width, std::int32_t* height) {
    // Width and height stay unwritten when the answer is FALSE.
    if (!current_picture_) return FALSE;
    current_picture_->viewSize(width, height);
    return TRUE;
}
