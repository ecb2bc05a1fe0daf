/*
 * Redraws the part of a picture touched by a change already made to a graphic's op or to the
 * shadow of a lens's region. Both ops work in two steps: setTarget stores the object and its box
 * before the change, and performOn takes the box again, unites the two and passes the result
 * through noteGraphicChange to updateArea. The target must therefore be set before the object is
 * changed. A completed perform clears the target, so the next redraw needs a setTarget of its own.
 */
#include "engine/model/ops/refresh_op.h"

#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

BBOX unitedBox(const BBOX& a, const BBOX& b) noexcept {
    BBOX out = a;
    out.expandToInclude(b);
    return out;
}

// ---------------------------------------------------------------------------
// MODIFY_OP

MODIFY_OP::MODIFY_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void MODIFY_OP::viewTargetBox(PICTURE* picture, Boolean bucket_as_replay, BBOX* out) {
    *out = BBOX();
    // The lens test comes first, so a bucket fill inside a lens gives its op box there and not the
    // picture's replay box.
    if (graphic_->isLens()) {
        graphic_->viewOpBox(picture, op_, out);
    } else if (bucket_as_replay && op_->viewKind() == OP_KIND_BUCKET_FILL) {
        picture->viewReplayBBox(out);
    } else {
        graphic_->viewRenderedBox(picture, out);
    }
}

void MODIFY_OP::setTarget(PICTURE* picture, GRAPHIC* graphic, BRED_OP* op) {
    ENGINE_ROUTINE;
    graphic_ = graphic;
    op_ = op;
    old_box_ = BBOX();
    // With FALSE a bucket fill outside a lens gives the graphic's rendered box here, while
    // performOn asks for the replay box.
    if (graphic_ && op_ && picture) viewTargetBox(picture, FALSE, &old_box_);
}

void MODIFY_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    // A disabled target is dropped, so performing again does nothing until setTarget is called.
    if (!graphic_ || !op_ || graphic_->isDisabled() || op_->isDisabled()) {
        graphic_ = nullptr;
        op_ = nullptr;
        return;
    }
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return;
    graphic_->updateBoxes(picture);
    if (statusFailed()) return;
    BBOX now;
    viewTargetBox(picture, TRUE, &now);
    if (statusFailed()) return;
    BBOX box = unitedBox(now, old_box_);
    BBOX a, b;
    picture->noteGraphicChange(graphic_, 0, box, &a, &b, 0);
    if (statusFailed()) return;
    picture->updateArea(&a, &b);
    if (statusFailed()) return;
    if (op_->viewKind() == OP_KIND_BUCKET_FILL && !graphic_->isLens()) {
        // The selection keeps no box of its own yet: the tool windows are
        // told that it changed.
        SELECTION* selection = picture->viewSelection();
        if (selection && selection->viewMode() != SELECTION_NONE && theSession)
            theSession->noteSelectionChange(TRUE);
    }
    graphic_ = nullptr;
    op_ = nullptr;
}

// ---------------------------------------------------------------------------
// MODIFY_SHADOW_OP

MODIFY_SHADOW_OP::MODIFY_SHADOW_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

void MODIFY_SHADOW_OP::setTarget(LENS* lens) {
    ENGINE_ROUTINE;
    lens_ = lens;
    region_ = lens ? lens->viewRegion() : nullptr;
    shadow_ = region_ ? region_->viewShadowOp() : nullptr;
    old_box_ = BBOX();
    if (shadow_) shadow_->viewShadowBBox(region_, &old_box_);
}

void MODIFY_SHADOW_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture || !lens_ || !region_) return;
    BBOX now;
    // The shadow is the one setTarget found, so that object has to live until the perform; without
    // a shadow both boxes stay empty.
    if (shadow_) shadow_->viewShadowBBox(region_, &now);
    if (statusFailed()) return;
    BBOX box = unitedBox(now, old_box_);
    lens_->noteRegionChanged(region_);
    BBOX a, b;
    picture->noteGraphicChange(lens_, 0, box, &a, &b, 0);
    if (statusFailed()) return;
    picture->updateArea(&a, &b);
    if (statusFailed()) return;
    lens_ = nullptr;
    region_ = nullptr;
    shadow_ = nullptr;
}
