// The picture's list of selected operations and what showing them as
// selected does (see picture.h).
#include <algorithm>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/ops/src_move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

// The MASK attenuator of a brush-driven op (null for any other op).
ATTENUATOR* maskAttenuatorOf(BRED_OP* op) {
    if (!op->isBrushDriven()) return nullptr;
    ATTENUATOR* attenuator = op->attenuatorPtr();
    return attenuator && attenuator->viewKind() == ATTENUATOR::KIND_MASK ? attenuator : nullptr;
}

// The kind of the session's current tool operation (0: none).
std::int16_t currentToolKind() {
    BRED_OP* current = theSession ? theSession->viewCurrentOp() : nullptr;
    return current ? current->viewKind() : 0;
}

}  // namespace

void PICTURE::selectOp(BRED_OP* op) {
    if (!op) return;
    if (std::find(selected_ops_.begin(), selected_ops_.end(), op) == selected_ops_.end()) selected_ops_.push_back(op);
    op->selected = 1;
}

void PICTURE::deselectOp(BRED_OP* op) {
    const auto at = std::find(selected_ops_.begin(), selected_ops_.end(), op);
    if (at == selected_ops_.end()) return;
    selected_ops_.erase(at);
    op->selected = 0;
}

void PICTURE::selectOperation(BRED_OP* op) {
    ENGINE_ROUTINE;
    if (!op) return;
    if (op->viewKind() == OP_KIND_LENS_TRANSFORM && theSession) {
        SRC_MOVE_OP* drag = nullptr;
        theSession->viewDragOp(&drag);
        if (statusFailed()) return;
        if (drag) {
            drag->setTarget(op);
            if (TOOL_MANAGER* tools = theSession->viewToolManager()) tools->pushTemporaryTool(drag);
            if (statusFailed()) return;
        }
    }
    if (GEOM_COMP* shape = shapeOfOp(op)) rband_layer_.addShape(shape, RBAND_KIND_SELECTION, TRUE);
    if (statusFailed()) return;
    selectOp(op);
    if (theSession) theSession->noteSelectionChange(TRUE);
    if (statusFailed() || !op->isBrushDriven()) return;
    // An op that works through a mask: its lens's mask outline gives way to
    // the outline of the op's own mask.
    auto* graphic = dynamic_cast<GRAPHIC*>(op->viewParent());
    REGION* region = graphic ? graphic->viewRegion() : nullptr;
    if (LENS_MASK* lens_mask = region ? region->viewLensMask() : nullptr) {
        GEOM_COMP* outline = nullptr;
        lens_mask->viewShape(&outline);
        if (!statusFailed() && outline) rband_layer_.removeShape(outline, RBAND_KIND_SELECTION);
        if (statusFailed()) return;
    }
    ATTENUATOR* mask = maskAttenuatorOf(op);
    if (statusFailed() || !mask) return;
    GEOM_COMP* outline = nullptr;
    mask->viewShape(&outline);
    if (statusFailed() || !outline) return;
    outline->setDashedOutline(FALSE);
    if (!statusFailed()) rband_layer_.addShape(outline, RBAND_KIND_SELECTION, FALSE);
    // Under the selection tool the mask's outline is dragged by the
    // mask-moving tool, pushed for as long as the op stays selected.
    if (statusFailed() || currentToolKind() != OP_KIND_SELECT || !theSession) return;
    MASK_MOVE_OP* mover = nullptr;
    theSession->viewMaskMoveOp(&mover);
    TOOL_MANAGER* tools = theSession->viewToolManager();
    if (!statusFailed() && mover && tools) tools->pushTemporaryTool(mover);
}

void PICTURE::deselectOperation(BRED_OP* op) {
    ENGINE_ROUTINE;
    if (!op || std::find(selected_ops_.begin(), selected_ops_.end(), op) == selected_ops_.end()) return;
    removeOp(op);
    if (!statusFailed() && theSession) theSession->noteSelectionChange(TRUE);
}

void PICTURE::deselectAllOperations(Boolean) {
    ENGINE_ROUTINE;
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    for (BRED_OP* op : selected_ops_) {
        if (op->viewKind() == OP_KIND_LENS_TRANSFORM && tools) tools->popTemporaryTool();
        op->selected = 0;
        if (GEOM_COMP* shape = shapeOfOp(op)) rband_layer_.removeShape(shape, RBAND_KIND_SELECTION);
        if (statusFailed()) break;
        ATTENUATOR* mask = maskAttenuatorOf(op);
        if (statusFailed()) break;
        if (!mask) continue;
        GEOM_COMP* outline = nullptr;
        mask->viewShape(&outline);
        if (statusFailed()) break;
        if (outline) {
            outline->setDashedOutline(FALSE);
            rband_layer_.removeShape(outline, RBAND_KIND_SELECTION);
            if (statusFailed()) break;
        }
        if (currentToolKind() == OP_KIND_MASK_MOVE && tools) tools->popTemporaryTool();
    }
    // The list is emptied also after a failure: its ops are deselected
    // either way.
    for (BRED_OP* op : selected_ops_) op->selected = 0;
    selected_ops_.clear();
}

void PICTURE::markSelectedOperations() {
    for (BRED_OP* op : selected_ops_) op->selected = 1;
}
