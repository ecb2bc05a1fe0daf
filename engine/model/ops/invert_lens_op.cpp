// INVERT_LENS_OP: the selected lens's region turned inside out within the
// picture (the protocol is in the header).
#include "engine/model/ops/invert_lens_op.h"

#include <new>

#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "INVERT_LENS_OP::INVERT_LENS_OP( )";
constexpr const char* LOC_PERFORM = "INVERT_LENS_OP::performOn( BRED *curr_bred_ptr )";

}  // namespace

INVERT_LENS_OP::INVERT_LENS_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    fill_ = new (std::nothrow) FILL_INTERP;
    if (fill_) rectangle_ = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    if (!fill_ || !rectangle_) {
        if (statusFailed()) clearError();  // replaced by the constructor's own report
        delete rectangle_;
        delete fill_;
        rectangle_ = nullptr;
        fill_ = nullptr;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
    }
}

INVERT_LENS_OP::~INVERT_LENS_OP() {
    delete rectangle_;
    delete fill_;
}

// Checks the mode before making the op, so the command does nothing, without an error, when no
// lenses are selected. performOn repeats the check and reports an error, for callers that come to
// it directly.
void INVERT_LENS_OP::invertSelectedLens() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    if (!picture || picture->viewSelection()->viewMode() != SELECTION_LENSES) return;
    INVERT_LENS_OP op;
    if (!statusFailed()) theSession->performOnCurrentBred(&op);
}

void INVERT_LENS_OP::performOn(BRED* curr_bred_ptr) {
    ENGINE_ROUTINE;
    if (!curr_bred_ptr || !curr_bred_ptr->viewPicture() || !fill_ || !rectangle_) {
        reportInvalidInvocation(LOC_PERFORM);
        return;
    }
    controller_ = curr_bred_ptr;
    picture_ = curr_bred_ptr->viewPicture();
    SELECTION* selection = picture_->viewSelection();
    if (selection->viewMode() != SELECTION_LENSES) {
        reportError(INVERT_LENS_BAD_SELECTION_MODE, MSG_INVERT_LENS_BAD_SELECTION_MODE, LOC_PERFORM);
        return;
    }
    LENS* lens = selection->viewFirstLens();
    REGION* region = lens ? lens->viewRegion() : nullptr;
    if (statusFailed()) return;
    if (!region || !region->viewShape()) {
        reportError(INVERT_LENS_BAD_SELECTION_MODE, MSG_INVERT_LENS_BAD_SELECTION_MODE, LOC_PERFORM);
        return;
    }

    BBOX display_box;
    picture_->viewDisplayBBox(&display_box);
    // The box's right and bottom are inclusive pixels, while the rectangle's far corner lies one
    // past them. A box from 0 to 99 gives corners 0 and 100, a rectangle 100 pixels wide.
    rectangle_->setCorners(LONG_POINT(display_box.left, display_box.top),
                           LONG_POINT(display_box.right + 1, display_box.bottom + 1));
    if (statusFailed()) return;

    GEOM_COMP* old_shape = region->viewShape();
    BBOX changed;
    if (old_shape->isVertexBased()) {
        if (statusFailed()) return;
        if (old_shape->viewKind() == GEOM_KIND_COMPOSITE && region->isText()) {
            if (statusFailed()) return;
            const USER_PROMPT_ANSWER answer =
                askUser(STR_TEXT_LENS_INVERSION, MSG_TEXT_LENS_INVERSION, USER_PROMPT_BUTTONS::OkCancel);
            if (answer != USER_PROMPT_ANSWER::Ok) return;
            region->setText(nullptr);
            if (statusFailed()) return;
        } else if (old_shape->viewKind() != GEOM_KIND_COMPOSITE && old_shape->viewNumVertices() <= 2) {
            // A line or a point has no inside to turn out.
            return;
        }
        if (statusFailed()) return;
        BBOX picture_box;
        picture_->viewBBox(&picture_box);
        GEOM_COMP* inverted = nullptr;
        // This makes a new shape and leaves the old one in the region, so a failure before
        // setShape needs no putting back of the shape.
        old_shape->invertDuplicateIntoGeomCompByBBox(&inverted, picture_box);
        if (statusFailed() || !inverted) {
            delete inverted;
            if (!statusFailed()) reportInvalidInvocation(LOC_PERFORM);
            return;
        }
        inverted->copyDisplaySettings(old_shape);
        if (!statusFailed()) region->setShape(inverted);
        if (statusFailed()) {
            // The region still holds the old shape unless it took the new one.
            if (region->viewShape() == inverted) region->setShape(old_shape);
            delete inverted;
            return;
        }
    } else {
        // The picture rectangle made into a mask takes the region's place;
        // the old mask is cut out of it. Until that is done the region falls
        // back to the old shape on any failure (the rectangle is the op's).
        region->setShape(rectangle_);
        PIX_MAP* mask = nullptr;
        // The region's current shape is now the rectangle, so that is what becomes the mask.
        // Replacing old_shape did not delete it: the subtraction still reads it and a failure puts
        // it back. With a display box of 100 x 100 pixels and an old mask of 10 x 10 inside it,
        // 10000 - 100 = 9900 pixels remain.
        if (!statusFailed()) region->ensurePixMap(&mask, TRUE);
        if (!statusFailed() && mask) mask->remove(fill_, old_shape, changed);
        if (!statusFailed() && mask) mask->condense();
        if (statusFailed() || !mask) {
            if (!statusFailed()) reportInvalidInvocation(LOC_PERFORM);
            // The region must not be left holding the op's rectangle or a mask about to be
            // deleted. The new status level lets setShape run while the failure is pending.
            openLevel();
            region->setShape(old_shape);
            delete mask;
            return;
        }
    }

    // The vertex branch never fills changed, so it arrives here empty and the whole display box
    // counts as changed. The mask branch's box is united with the display box.
    if (changed.isEmpty()) changed = display_box;
    else if (!display_box.isEmpty()) changed.expandToInclude(display_box);

    GEOM_COMP* new_shape = region->viewShape();
    picture_->viewRbandRendLayer()->replaceShape(old_shape, new_shape, RBAND_KIND_SELECTION);
    if (statusFailed()) return;
    picture_->noteLensShapeChanged(lens, old_shape, new_shape);
    if (statusFailed()) return;
    // The rubber-band layer and the picture both took the old pointer above, so the shape is
    // deleted only once they have been given the new one.
    delete old_shape;

    BBOX affected;
    region->viewAffectedBBox(changed, affected);
    if (!statusFailed()) region->_updateBBox();
    if (statusFailed()) return;
    // Two overloads: the first has the lens drop its boxes, the second widens affected by what the
    // lens's ops render. noteGraphicChange gets the widened box below, so both calls come before
    // it.
    lens->noteRegionChanged(region);
    lens->noteRegionChanged(affected);
    if (statusFailed()) return;

    REGION_LAYER* region_layer = picture_->viewRegionLayer();
    if (region_layer) region_layer->updateRegion(region, TRUE);
    picture_->noteLensAdded(lens);
    if (statusFailed()) return;

    // A lens without ops renders nothing, so there is no picture area to update. Its outline has
    // still changed, and the region layer is flushed outside this block for that case too.
    if (!lens->isEmpty()) {
        BBOX render_box, show_box;
        picture_->noteGraphicChange(lens, 0, affected, &render_box, &show_box, 0);
        if (!statusFailed()) picture_->updateArea(&render_box, &show_box);
        if (statusFailed()) return;
    }
    if (region_layer) region_layer->flushDisplay();
}
