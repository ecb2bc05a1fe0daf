/*
 * Turns an image clip into a new lens of the session's current picture, with the clip's pixels
 * recorded in the lens as an operation. The pixels go from the clip's store to a scratch store in
 * the display's pixel type, then into a local operation, and a copy of that operation ends up in
 * the lens. Each stage runs only while the status stack shows no failure. Two cleanups share the
 * work: a scope guard closes the clip's store and ends the progress range on return, and a lambda
 * takes back the half-built lens.
 */
#include "app/lenses/lens_mask.h"

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"

namespace app::lenses {

namespace {
constexpr const char* LOC_CREATE_LENS = "CLensMask::_createLens( IMAGE_CLIP *clip_ptr )";
}  // namespace

// Null alone does not tell a failure from nothing to do: a missing clip, store, session or picture
// returns it with no error reported here, so a caller has to look at the status stack too.
LENS* CLensMask::_createLens(IMAGE_CLIP* clip_ptr) {
    ENGINE_ROUTINE;
    CLIP_OP op;
    FILL_INTERP interp;
    RGB_COLOR colour;
    PIX_STORE* source = clip_ptr ? clip_ptr->viewPixStore() : nullptr;
    if (!source || !theSession) return nullptr;
    source->open(TRUE);
    if (statusFailed()) return nullptr;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    if (!picture) {
        // The guard below does not exist yet, so this return has to close the store itself.
        source->close(TRUE);
        return nullptr;
    }
    theSession->progressBegin();
    // Whatever happens from here, the sub-range ends and the clip's store is
    // closed; a failure keeps its record on the stack.
    struct Closing {
        PIX_STORE* source;
        ~Closing() {
            // Read before the level is opened, since the test at the end must know whether a
            // failure was already there when the cleanup began.
            const bool failed = statusFailed();
            if (failed) openLevel();
            source->close(TRUE);
            if (theSession) theSession->progressEnd();
            if (failed && statusFailed()) clearError();
        }
    } closing{source};
    picture->softCommit();
    if (statusFailed()) return nullptr;

    BBOX visible;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    if (bred) bred->viewVisibleBBox(visible);
    // Also covers a canvas whose visible box is empty, not just a missing canvas.
    if (visible.isEmpty()) picture->viewBBox(&visible);
    PIX_STORE* display = picture->viewDisplayStore();
    BBOX clip_box;
    source->viewBBox(&clip_box);
    const int vw = visible.viewWidth(), vh = visible.viewHeight();
    const int cw = clip_box.viewWidth(), ch = clip_box.viewHeight();
    // With visible.left 100, a view 800 wide and a clip 300 wide, left is 100 + 500 / 2 = 350; a
    // clip 1000 wide gives 100.
    const int left = visible.left + (cw < vw ? (vw - cw) / 2 : 0);
    const int top = visible.top + (ch < vh ? (vh - ch) / 2 : 0);

    RECTANGLE* rectangle = RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(left + 1, top + 1));
    if (!rectangle) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_LENS);
        return nullptr;
    }
    constexpr float SIXTEENTH = 1.0f / 16.0f;
    // The shape is created from whole-number points, so its fractional corners are set here. With
    // left 350 and clip_box.right 300, the right edge is 350 + 300 - 0.0625 = 649.9375.
    rectangle->setCorners(FLOAT_POINT(static_cast<float>(left), static_cast<float>(top)),
                          FLOAT_POINT(static_cast<float>(left) + static_cast<float>(clip_box.right) - SIXTEENTH,
                                      static_cast<float>(top) + static_cast<float>(clip_box.bottom) - SIXTEENTH));
    if (!statusFailed()) rectangle->setAntiAliased(theSession->isAntialiasOn());
    if (statusFailed()) {
        delete rectangle;
        return nullptr;
    }
    REGION* region = REGION::create(rectangle, LOC_CREATE_LENS);
    if (!region) {
        // Until the region exists the rectangle is freed by hand; after that the undo lambda below
        // takes care of both.
        delete rectangle;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_LENS);
        return nullptr;
    }
    REGION_LAYER* regions = picture->viewRegionLayer();
    if (regions) regions->addRegion(region, FALSE);
    LENS* lens = nullptr;
    if (!statusFailed()) picture->addLens(region, &lens);
    SCRATCH_MANAGER* scratch = nullptr;
    PIX_STORE* temporary = nullptr;
    // A failure from here: the lens, its region and shape go, the scratch
    // store goes back; the failure stays for the caller.
    const auto undo = [&]() -> LENS* {
        // The lambda captures by reference, so it sees temporary and lens as they are when it is
        // called and one body serves every stage.
        openLevel();
        if (temporary) {
            temporary->close(TRUE);
            if (scratch) scratch->removeTmpStore(temporary);
            delete temporary;
        }
        if (regions) regions->removeRegion(region, FALSE);
        // Once a lens exists it is deleted together with its region; before that, region and
        // rectangle are still separate and are deleted one by one.
        if (lens) {
            picture->removeLens(lens);
            deleteLensWithRegion(lens);
        } else {
            delete region;
            delete rectangle;
        }
        clearError();
        return nullptr;
    };
    if (statusFailed() || !lens) return undo();

    theSession->viewScratchManager(&scratch);
    if (!statusFailed() && scratch) scratch->viewTmpStore(&temporary, FALSE);
    if (statusFailed() || !temporary) return undo();
    theSession->progressReport(0.5f);
    Otype display_type = 0;
    // Without a display store the type handed to the copy stays 0.
    if (display) display->viewPixelType(&display_type);
    temporary->copyWholeFrom(source, display_type);
    OP_RASTER_MGR* mgr = nullptr;
    if (!statusFailed()) picture->viewOpRasterMgr(&mgr);
    if (!statusFailed()) temporary->open(TRUE);
    if (statusFailed()) return undo();

    // The op made here owns what it is given (its shape, colour, raster),
    // as the copy recorded in the lens will.
    op.setLinksOwned(TRUE);
    op.setPixelStore(mgr, 1.0f, temporary, &colour, region->viewShape(), &interp);
    std::int32_t option = 0;
    theSession->viewToolOption(&option);
    if (!statusFailed()) op.setSCPixelType(option);
    if (!statusFailed()) op.setColor(0, 255, 0, 255);
    if (statusFailed()) return undo();
    theSession->progressReport(0.6f);
    BRED_OP* recorded = nullptr;
    lens->addOp(&op, mgr, &recorded, picture);
    if (statusFailed()) return undo();
    // Set on the recorded copy, because op is a local that ends with this call. A factor of 4 is
    // passed on; a factor of 1 leaves the copy as it is.
    if (recorded && picture->viewFastModeFactor() > 1) recorded->setScaleFactor(picture->viewFastModeFactor());
    if (statusFailed()) return undo();

    // Released only after addOp, as op was set up from this store. scratch needs no null test:
    // temporary can only have come from it.
    temporary->close(TRUE);
    scratch->removeTmpStore(temporary);
    delete temporary;
    // Keeps undo, which may still be called just below, from closing and deleting the store a
    // second time.
    temporary = nullptr;
    if (statusFailed()) return undo();
    theSession->progressReport(0.9f);

    picture->replay(lens);
    if (!statusFailed()) picture->dropSelection(FALSE);
    // From the replay on, undo is no longer used; a failure just skips the remaining steps.
    SELECTION* selection = statusFailed() ? nullptr : picture->viewSelection();
    if (selection) selection->addLens(lens, FALSE);
    if (!statusFailed()) picture->viewRbandRendLayer()->addShape(region->viewShape(), 1, FALSE);
    if (!statusFailed() && regions) regions->addRegion(region, FALSE);
    if (statusFailed()) return nullptr;  // the lens stands; the failure is the caller's to show
    theSession->progressReport(1.0f);
    return lens;
}

}  // namespace app::lenses
