/*
 * Keeps the selection's mode, region and lens list in step, and finishes a Bezier lens design
 * before a tool change. Adding a lens drops the selected region.
 */
#include "engine/model/selection.h"

#include "engine/foundation/status_stack.h"
#include "engine/model/bred_op.h"

void SELECTION::addLens(LENS* lens, Boolean notify) {
    ENGINE_ROUTINE;
    lenses_.addAtEnd(lens);
    // A failed add leaves mode and region as they were.
    if (statusFailed()) return;
    mode_ = SELECTION_LENSES;
    region_ = nullptr;
    if (notify) ++notifications;
}

void SELECTION::clear(Boolean notify) {
    lenses_.removeAll();
    region_ = nullptr;
    mode_ = SELECTION_NONE;
    if (notify) ++notifications;
}

LENS* SELECTION::viewFirstLens() {
    ENGINE_ROUTINE;
    // The saved cursor lets a caller look up the first lens while walking the same list.
    lenses_.pushCursor();
    if (statusFailed()) return nullptr;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    lenses_.viewFirst(&member, &found);
    lenses_.popCursor();
    return found ? static_cast<LENS*>(member) : nullptr;
}

void TOOL_MANAGER::selectTool(std::int32_t tool_code, BRED_OP* op) {
    ENGINE_ROUTINE;
    if (op_ && op_ != op && op_->viewKind() == OP_KIND_BEZIER_TOOL) {
        const std::int32_t designing = op_->isLensUnderDesign();
        const std::int16_t next = op ? op->viewKind() : 0;
        const bool temporary = next == OP_KIND_PAN || next == OP_KIND_ZOOM_IN || next == OP_KIND_ZOOM_OUT;
        if ((designing == 1 || designing == 2) && !temporary) {
            op_->completeLensDesign();
            // If the design cannot be completed, the old tool and operation stay current.
            if (statusFailed()) return;
        }
    }
    tool_ = tool_code;
    op_ = op;
}
