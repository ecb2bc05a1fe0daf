/*
 * Undoes one step on the given controller's picture. Without a controller, picture, object file or
 * undoable store it returns quietly; a failed flush stops it before the undo, leaving the error on
 * the status stack.
 */
#include "engine/model/ops/undo_op.h"

#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"

UNDO_OP::UNDO_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void UNDO_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SM_FILE* store = picture && picture->hasObjectFile() ? picture->viewStore() : nullptr;
    if (!store || !store->canUndo()) return;
    picture->flushSelections();
    if (statusFailed()) return;
    picture->flushObjects();
    if (statusFailed()) return;
    Boolean done = FALSE;
    picture->undo(&done);
}
