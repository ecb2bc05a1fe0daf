// DEFINE_CLONE_SRC_OP: the clone source's cross-hair on the source picture;
// DEFINE_REVEAL_SRC_TGT_OP.
#include "engine/model/ops/source_define_ops.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// The rubber-band layer of the picture a clone source is set on (null: no
// source set, or set without a picture).
RBAND_REND_LAYER* sourceLayer() {
    const BRUSH_SOURCES::CLONE_SOURCE& source = viewBrushSources()->clone_source;
    if (!source.set || !source.picture) return nullptr;
    return source.picture->viewRbandRendLayer();
}

void takeMarkOff(RBAND_REND_LAYER* layer) {
    CROSS_HAIR* mark = viewCloneCrossHair();
    if (layer->isRegistered(mark, RBAND_KIND_SELECTION)) layer->removeShape(mark, RBAND_KIND_SELECTION);
}

}  // namespace

DEFINE_CLONE_SRC_OP::DEFINE_CLONE_SRC_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

DEFINE_REVEAL_SRC_TGT_OP::DEFINE_REVEAL_SRC_TGT_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void DEFINE_CLONE_SRC_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) {
        reportInvalidInvocation(LOC_CLONE_SOURCE_PRESS);
        return;
    }
    setPicture(picture);
    BBOX box;
    if (PIX_STORE* store = picture->viewDisplayStore()) store->viewBBox(&box);
    if (statusFailed()) return;
    LONG_POINT at = toLongPoint(event.position);
    at.flag = event.position.flag;
    const bool inside =
        !box.isEmpty() && at.x >= box.left && at.x <= box.right && at.y >= box.top && at.y <= box.bottom;
    if (inside) {
        BRUSH_SOURCES* sources = viewBrushSources();
        if (RBAND_REND_LAYER* old_layer = sourceLayer()) {
            takeMarkOff(old_layer);
            if (statusFailed()) return;
            sources->source_mark_shown = FALSE;
        }
        if (picture->isFastMode()) {
            if (theSession) theSession->showMessageBox(STR_CLONE_SOURCE_FAST_MODE, -1, 0);
            reportError(STATUS_SILENT, "", LOC_CLONE_SOURCE_PRESS);
            return;
        }
        CROSS_HAIR* mark = viewCloneCrossHair();
        mark->moveCenterTo(at);
        if (statusFailed()) return;
        RBAND_REND_LAYER* layer = picture->viewRbandRendLayer();
        if (!layer->isRegistered(mark, RBAND_KIND_SELECTION)) layer->addShape(mark, RBAND_KIND_SELECTION, 0);
        if (statusFailed()) return;
        sources->source_mark_shown = TRUE;
        BRUSH_SOURCES::CLONE_SOURCE& source = sources->clone_source;
        source.set = TRUE;
        source.point = at;
        source.picture = picture;
        source.window = bred;
    }
    if (theSession) theSession->broadcastChange(CHANGE_CODE_SOURCE_DEFINED);
    *is_op_completed = TRUE;
}

void DEFINE_CLONE_SRC_OP::refreshRegionLayer() {
    ENGINE_ROUTINE;
    showSourceCrossHair();
    if (statusFailed()) return;
    BRED_OP::refreshRegionLayer();
}

void DEFINE_CLONE_SRC_OP::showSourceCrossHair() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = sourceLayer();
    if (!layer) return;
    CROSS_HAIR* mark = viewCloneCrossHair();
    if (!layer->isRegistered(mark, RBAND_KIND_SELECTION)) layer->addShape(mark, RBAND_KIND_SELECTION, 0);
    if (!statusFailed()) viewBrushSources()->source_mark_shown = TRUE;
}

void DEFINE_CLONE_SRC_OP::hideSourceCrossHair() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = sourceLayer();
    if (!layer) return;
    takeMarkOff(layer);
    if (!statusFailed()) viewBrushSources()->source_mark_shown = FALSE;
}

void DEFINE_CLONE_SRC_OP::forgetSourceIn(BRED* window) {
    ENGINE_ROUTINE;
    BRUSH_SOURCES* sources = viewBrushSources();
    BRUSH_SOURCES::CLONE_SOURCE& source = sources->clone_source;
    if (!source.set || source.window != window) return;
    if (RBAND_REND_LAYER* layer = sourceLayer()) takeMarkOff(layer);
    if (statusFailed()) return;
    source.set = FALSE;
    sources->source_mark_shown = FALSE;
}
