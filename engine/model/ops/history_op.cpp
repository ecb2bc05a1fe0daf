/*
 * Moves a picture back and forth through the undo levels of its file, and attaches a shadow to a
 * lens's region. Each performOn takes the picture from the controller it is given and returns
 * without an error when something it needs is absent. The redo and revert ops ask the store what
 * is possible but leave the moving to the picture. ADD_OP_OP works on targets that setTarget must
 * hand over first.
 */
#include "engine/model/ops/history_op.h"

#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"

namespace {

// The picture's store, when it has a file (null otherwise).
SM_FILE* storeOf(PICTURE* picture) noexcept {
    return picture && picture->hasObjectFile() ? picture->viewStore() : nullptr;
}

}  // namespace

REDO_OP::REDO_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void REDO_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SM_FILE* store = storeOf(picture);
    if (!store || !store->canRedo()) return;
    Boolean done = FALSE;
    picture->redo(&done);
}

REVERT_OP::REVERT_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void REVERT_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SM_FILE* store = storeOf(picture);
    if (!store) return;
    // A store with no working level that is not fully undone either is left alone.
    if (store->hasWorkingLevel()) {
        picture->flushObjects();
        if (!statusFailed()) picture->undoAll();
    } else if (store->isAllUndone()) {
        picture->redoAll();
    }
}

ADD_OP_OP::ADD_OP_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void ADD_OP_OP::setTarget(LENS* lens, REGION_SHADOW* op) {
    lens_ = lens;
    // The region is read here, not in performOn, so a lens given another region in between needs
    // setTarget again.
    region_ = lens ? lens->viewRegion() : nullptr;
    shadow_ = op;
}

void ADD_OP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture || !lens_ || !region_ || !shadow_) return;
    picture_ = picture;
    region_->setShadowOp(shadow_);
    if (statusFailed()) return;
    lens_->noteRegionChanged(region_);
    if (statusFailed()) return;
    if (picture->hasObjectFile()) picture->flushObjects();
    if (statusFailed()) return;
    BBOX box;
    // The box comes from the shadow op the region now holds, so setShadowOp must have run first.
    region_->viewShadowOp()->viewShadowBBox(region_, &box);
    if (statusFailed()) return;
    BBOX a, b;
    picture->noteGraphicChange(lens_, 0, box, &a, &b, 0);
    picture->updateArea(&a, &b);
    picture_ = nullptr;
    lens_ = nullptr;
    region_ = nullptr;
    shadow_ = nullptr;
}
