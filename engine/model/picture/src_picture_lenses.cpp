// Marker lenses: the area a lens-transform op takes from a source picture,
// outlined in that picture as a lens of its selection.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_RECT = "SRC_PICTURE::attachARectLens ( )";
constexpr const char* LOC_SHAPE = "SRC_PICTURE::attachLenses ( )";

// Gives null without a session, so callers have to test the result before using it.
PICTURE* currentPicture() noexcept {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// The picture is dereferenced at once, so it must not be null.
OP_RASTER_MGR* managerOf(PICTURE* picture) {
    OP_RASTER_MGR* mgr = nullptr;
    picture->viewOpRasterMgr(&mgr);
    return mgr;
}

// The marked shape as a lens of the picture, in its selection; on failure
// the shape (and a region made for it) is deleted and null returned.
LENS* addMarkerLens(PICTURE* picture, GEOM_COMP* shape, const char* location) {
    ENGINE_ROUTINE;
    // detachLenses finds the lenses to remove by this flag alone; without it the lens would be
    // taken for one of the picture's own and stay.
    shape->source_marker = TRUE;
    auto* region = new (std::nothrow) REGION(shape);
    if (!region) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        delete shape;
        return nullptr;
    }
    // The REGION constructor can fail through the status stack although the allocation succeeded.
    // Until addLens has made a lens, region and shape are deleted separately.
    if (statusFailed()) {
        delete region;
        delete shape;
        return nullptr;
    }
    LENS* lens = nullptr;
    picture->addLens(region, &lens);
    if (statusFailed() || !lens) {
        // A null lens with a good status is turned into a reported error, so that a failure here
        // leaves a status for the caller to see.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        // The clean-up runs on its own status level, apart from the failure being handled. Once a
        // lens exists it has to leave the picture before it is deleted together with its region.
        openLevel();
        if (lens) {
            picture->removeLens(lens);
            deleteLensWithRegion(lens);
        } else {
            delete region;
            delete shape;
        }
        clearError();
        return nullptr;
    }
    if (SELECTION* selection = picture->viewSelection()) selection->addLens(lens, FALSE);
    return statusFailed() ? nullptr : lens;
}

}  // namespace

// Builds a rectangle for the slot, numbered from 1, and hands it to addMarkerLens. With fit the
// rectangle comes from the current picture's selection and op is not read; without it op must
// supply a source shape. A slot with no open picture or no name is left alone without an error,
// whereas attachLenses would open the picture.
void SRC_PICTURE::attachARectLens(std::int16_t slot, LENS_TRANSFORM_EFFECT_OP* op, Boolean fit) {
    ENGINE_ROUTINE;
    // Earlier markers go first, so that markers do not pile up over repeated calls.
    detachLenses(slot);
    if (statusFailed()) return;
    SRC_PICTURE* source = slotOfNumber(slot);
    if (!source || !source->hasOpenPicture() || !source->name_) return;
    PICTURE* picture = source->picture_;
    FLOAT_BBOX box;
    if (!fit) {
        GEOM_COMP* shape = nullptr;
        if (op) op->viewSrcShape(&shape, TRUE);
        if (statusFailed()) return;
        if (!shape) {
            reportInvalidInvocation(LOC_RECT);
            return;
        }
        shape->viewBBox(box);
    } else {
        PICTURE* current = currentPicture();
        SELECTION* selection = current ? current->viewSelection() : nullptr;
        if (!selection) {
            reportInvalidInvocation(LOC_RECT);
            return;
        }
        selection->viewFloatBBox(&box);
        std::int32_t cw = 0, ch = 0, sw = 0, sh = 0;
        current->viewSize(&cw, &ch);
        picture->viewSize(&sw, &sh);
        float width = box.right - box.left, height = box.bottom - box.top;
        // One factor for both sides keeps the selection's proportions. With a current picture of
        // 1000 x 800 and a source of 500 x 600, k is min(0.5, 0.75) = 0.5, and a 200 x 100
        // selection becomes 100 x 50. The tests on cw and ch also keep the divisions from having a
        // zero divisor.
        if ((cw != sw || ch != sh) && cw > 0 && ch > 0 && width > 0.0f && height > 0.0f) {
            const float k = std::min(static_cast<float>(sw) / static_cast<float>(cw),
                                     static_cast<float>(sh) / static_cast<float>(ch));
            width *= k;
            height *= k;
        }
        // Only the size of the selection is kept; its position is replaced by the centre of the
        // source. The 100 x 50 box in a 500 x 600 source gets left 200, top 275, right 300 and
        // bottom 325.
        box.top = (static_cast<float>(sh) - height) / 2.0f;
        box.left = (static_cast<float>(sw) - width) / 2.0f;
        box.bottom = box.top + height;
        box.right = box.left + width;
    }
    if (statusFailed()) return;
    const FLOAT_POINT corners[4] = {FLOAT_POINT(box.left, box.top), FLOAT_POINT(box.left, box.bottom),
                                    FLOAT_POINT(box.right, box.bottom), FLOAT_POINT(box.right, box.top)};
    auto* outline = new (std::nothrow) CONTROLLED_STR(
        TRUE, corners, 4,
        ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE, CONTROLLED_STR::LINK_SIZE));
    if (!outline) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RECT);
        return;
    }
    if (statusFailed()) {
        delete outline;
        return;
    }
    // The outline is constructed detached and joins the source picture's manager only here, before
    // the lens is made from it.
    outline->setOpRasterMgr(managerOf(picture));
    // From this call on the outline is no longer deleted here. After a failure detachLenses has to
    // run on an opened status level, because it stops as soon as it sees a failed status.
    if (!addMarkerLens(picture, outline, LOC_RECT)) {
        openLevel();
        detachLenses(slot);
        clearError();
    }
}

// Marks a copy of op's own source shape, opening the slot's picture if only its name is known. A
// slot with neither picture nor name ends quietly with a null picture_out.
void SRC_PICTURE::attachLenses(std::int16_t slot, LENS_TRANSFORM_EFFECT_OP* op, PICTURE** picture_out) {
    ENGINE_ROUTINE;
    if (picture_out) *picture_out = nullptr;
    SRC_PICTURE* source = slotOfNumber(slot);
    if (!source || !op) {
        reportInvalidInvocation(LOC_SHAPE);
        return;
    }
    PICTURE* picture = source->picture_;
    if (!picture && source->name_) {
        picture = openPictureFile(source->name_, 0.0, 0, 0);
        if (statusFailed()) return;
        // Stored before readSizes, which reads the sizes from the slot's picture.
        source->picture_ = picture;
        if (picture) source->readSizes();
        if (statusFailed()) return;
    }
    // Set before the marker is built, so the caller gets the picture even when a later step fails.
    if (picture_out) *picture_out = picture;
    if (!picture) return;
    detachLenses(slot);
    if (statusFailed()) return;
    GEOM_COMP* shape = nullptr;
    op->viewSrcShape(&shape, TRUE);
    if (statusFailed()) return;
    if (!shape) {
        reportInvalidInvocation(LOC_SHAPE);
        return;
    }
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    // The lens works on a duplicate made for the source picture's manager: addMarkerLens flags its
    // shape and may delete it, which must not happen to the shape op uses.
    shape->duplicate(&copy, managerOf(picture), &is_new);
    if (statusFailed()) return;
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
        return;
    }
    if (!addMarkerLens(picture, copy, LOC_SHAPE)) {
        openLevel();
        if (SELECTION* selection = picture->viewSelection()) selection->clear(FALSE);
        clearError();
        return;
    }
    // The layer is given the same shape object as the lens's region, so it has to let go of it
    // before the lens is deleted; detachLenses keeps that order.
    picture->viewRbandRendLayer()->addShape(copy, RBAND_KIND_SELECTION, FALSE);
}

// Makes the slot's picture current for the time of the work, empties its selection display and
// selection, removes the flagged lenses, then puts the previous picture back.
void SRC_PICTURE::detachLenses(std::int16_t slot) {
    ENGINE_ROUTINE;
    SRC_PICTURE* source = slotOfNumber(slot);
    if (!source || !source->hasOpenPicture() || !source->name_ || !theSession) return;
    PICTURE* const picture = source->picture_;
    PICTURE* const previous = currentPicture();
    if (previous != picture) theSession->setCurrentPicture(picture);
    if (statusFailed()) return;
    // The layer and the selection still refer to the shapes and lenses deleted further down, so
    // both are emptied first.
    picture->viewRbandRendLayer()->removeAllShapes(RBAND_KIND_SELECTION);
    if (SELECTION* selection = picture->viewSelection(); selection && !statusFailed()) selection->clear(FALSE);
    // Only the marker lenses go: the picture's own lenses stay.
    LENS_LIST* lenses = nullptr;
    if (!statusFailed()) picture->viewLensList(&lenses);
    // Markers are collected first and removed afterwards, so the list is not changed while
    // viewFirst and viewNext walk it.
    std::vector<LENS*> markers;
    if (lenses && !statusFailed()) {
        LENS* lens = nullptr;
        Boolean found = FALSE;
        for (lenses->viewFirst(&lens, &found); found && !statusFailed(); lenses->viewNext(&lens, &found)) {
            REGION* region = lens ? lens->viewRegion() : nullptr;
            GEOM_COMP* shape = region ? region->viewShape() : nullptr;
            if (shape && shape->source_marker) markers.push_back(lens);
        }
    }
    for (LENS* lens : markers) {
        if (statusFailed()) break;
        picture->removeLens(lens);
        deleteLensWithRegion(lens);
    }
    // The previous picture comes back even after a failure in the steps above; the extra status
    // level keeps that failure apart from the switch.
    if (previous != picture) {
        const bool failed = statusFailed();
        if (failed) openLevel();
        theSession->setCurrentPicture(previous);
        if (failed) clearError();
    }
}

void SRC_PICTURE::detachAllLenses() {
    ENGINE_ROUTINE;
    // Slot numbers start at 1. The first failure ends the loop and leaves the later slots
    // untouched.
    for (std::int16_t slot = 1; slot <= SLOT_COUNT && !statusFailed(); ++slot) detachLenses(slot);
}
