// GROW_OP: the magic wand (the protocol is at the top of grow_op.h).
#include "engine/model/ops/grow_op.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/seed_brush.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_CTOR = "GROW_OP::GROW_OP( )";
constexpr const char* LOC_BEGIN =
    "GROW_OP::noteConstructionBegin( LONG_POINT& position, \t\t\t\t\t    GEOM_COMP **shape_ptr_ptr )";
constexpr const char* LOC_END = "GROW_OP::noteConstructionEnd( )";
// The combine mode that cuts the grown area out.
constexpr std::int32_t COMBINE_REMOVE = 3;

}  // namespace

// The construction is all or nothing: when one part fails the others go too, so
// noteConstructionBegin can test click_ alone to see whether the op is usable.
GROW_OP::GROW_OP() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Each part only while the ones before it were made without a failure:
    // an object made while a failure is pending loses its own buffers.
    fill_ = new (std::nothrow) FILL_INTERP;
    filter_ = fill_ && !statusFailed() ? new (std::nothrow) COLOR_DIST_FILT(RGBA8) : nullptr;
    click_ = filter_ && !statusFailed()
                 ? new (std::nothrow) FREEHAND_STR(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID,
                                                                               FREEHAND_STR::BODY_SIZE,
                                                                               FREEHAND_STR::LINK_SIZE))
                 : nullptr;
    brush_ = click_ && !statusFailed() ? new (std::nothrow) SEED_BRUSH : nullptr;
    if (!brush_ || statusFailed()) {
        // A failure already pending came from making a part and is kept; only a plain null from
        // new is reported here as out of memory.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
        delete brush_;
        delete click_;
        delete filter_;
        delete fill_;
        brush_ = nullptr;
        click_ = nullptr;
        filter_ = nullptr;
        fill_ = nullptr;
        return;
    }
}

GROW_OP::~GROW_OP() {
    // The click shape is the op's, never GEOM_OP's to delete.
    if (shape_ == click_) shape_ = nullptr;
    delete brush_;
    delete click_;
    delete filter_;
    delete fill_;
}

// Hands the click shape out only at the very end. On each earlier return the caller gets null,
// with a failed status that says why.
void GROW_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) {
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    if (!click_ || !picture_) {
        reportInvalidInvocation(LOC_BEGIN);
        return;
    }
    if (picture_->isFastMode()) {
        if (theSession) theSession->showMessageBox(SESSION::STR_GROW_FAST_MODE, -1, 0);
        reportError(STATUS_SILENT, "", LOC_BEGIN);
        return;
    }
    click_->initForConstruction();
    if (statusFailed()) return;
    borrowPictureParts();
    if (selection_) {
        // A plain press in combine mode 1 starts a fresh selection. Emptying it here is what later
        // makes noteConstructionEnd find SELECTION_NONE and build a new lens.
        if (press_shift || press_alt || selection_mode != 1) {
            // A region or lenses stay to be combined with; anything else goes.
            const std::int16_t mode = selection_->viewMode();
            if (mode != SELECTION_REGION && mode != SELECTION_LENSES) {
                if (rband_layer_) rband_layer_->removeAllShapes(RBAND_KIND_SELECTION);
                if (!statusFailed() && region_layer_) region_layer_->removeAllRegions(TRUE);
                if (!statusFailed()) selection_->clear(TRUE);
            }
        } else {
            clearSelection();
        }
    }
    // This must follow the clearing above: the click shape is added under RBAND_KIND_SELECTION,
    // the same kind removeAllShapes takes away, so adding it earlier would lose it.
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(click_, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) {
        forgetPictureParts();
        return;
    }
    *shape_ptr = click_;
}

void GROW_OP::noteConstructionFailure() {
    ENGINE_ROUTINE;
    // A new status level lets the cleanup calls run although a failure is pending.
    if (statusFailed()) openLevel();
    if (shape_ == click_) shape_ = nullptr;
    if (click_) click_->endConstruction();
    endClick();
}

void GROW_OP::endClick() noexcept {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (click_) {
        if (RBAND_REND_LAYER* layer = click_->viewRbandRendLayer()) layer->removeShape(click_, RBAND_KIND_SELECTION);
    }
    if (filter_) filter_->clearSeeds();
    forgetPictureParts();
}

// Works out what the click is combined with, grows the mask and hands it on. Every way out passes
// through endClick, so the click shape, the seeds and the borrowed parts are let go on success, on
// refusal and on failure.
void GROW_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    // The click shape stays the op's.
    if (shape_ == click_) shape_ = nullptr;
    click_->endConstruction();
    if (statusFailed() || !selection_) return endClick();

    LENS* lens = nullptr;
    REGION* region = nullptr;
    const std::int16_t mode = selection_->viewMode();
    if (mode == SELECTION_REGION) {
        region = selection_->viewRegion();
    } else if (mode == SELECTION_LENSES) {
        lens = selection_->viewFirstLens();
        region = lens ? lens->viewRegion() : nullptr;
    }
    // No selection is a valid case and leaves region null. An unknown mode leaves it null too, so
    // this one test refuses it along with a region or lens selection that has no shape.
    if (mode != SELECTION_NONE && (!region || !region->viewShape())) {
        reportError(GROW_OP_BAD_SELECTION_MODE, MSG_GROW_OP_BAD_SELECTION_MODE, LOC_END);
        return endClick();
    }
    if (region) {
        const Boolean is_text = region->isText();
        if (statusFailed()) return endClick();
        if (is_text) {
            Boolean proceed = FALSE;
            askTextLensConversion(&proceed);
            if (!proceed) return endClick();
            region->setText(nullptr);
            if (statusFailed()) return endClick();
        }
    }

    PIX_MAP* grown = growFromClick(LOC_END);
    if (!grown) return endClick();
    // Ownership of grown passes on here: changeRegion merges and deletes it, makeNewLens builds
    // the new region on it. It must not be used afterwards.
    if (region) changeRegion(region, lens, grown);
    else makeNewLens(grown, LOC_END);
    endClick();
}

// Returns a mask the caller owns, or null. Once the mask exists, a failure makes the guarded steps
// fall through to the single check at the end, which deletes the half-built mask.
PIX_MAP* GROW_OP::growFromClick(const char* location) {
    ENGINE_ROUTINE;
    // The pixels the window shows (as the brush-trace tool takes them).
    PIX_STORE* store = picture_->viewDisplayStore();
    if (!store) picture_->viewDisplayPixStore(&store);
    if (!store) {
        reportInvalidInvocation(location);
        return nullptr;
    }
    OP_RASTER_MGR* mgr = nullptr;
    picture_->viewOpRasterMgr(&mgr);
    PIX_MAP* grown = PIX_MAP::create(mgr, location);
    if (!grown) return nullptr;
    // The mask holds just the painted click at first. addSeeds takes the store's colours under it,
    // so the painting comes before the seeding.
    grown->add(brush_, click_);

    // The filter follows the store's pixel type, keeping its settings.
    Otype type = 0;
    if (!statusFailed()) store->viewPixelType(&type);
    // Takes the address of filter_ because the filter may be replaced by one for another pixel
    // type. A pointer got earlier from viewColorFilter can then be stale.
    matchPixelType(&filter_, type, location);
    if (!statusFailed()) filter_->addSeeds(store, fill_, grown);
    if (!statusFailed()) grown->growContig(store, filter_, nullptr, nullptr);
    if (!statusFailed()) grown->condense();
    if (!statusFailed() && smoothing_ > 0) {
        // Growing and then shrinking by the same radius closes narrow gaps but leaves the outer
        // edge about where it was. With radius 5, a slit 8 pixels wide fills: each side advances
        // 5, they meet, and the shrink finds no edge there to pull back.
        grown->expandBy(smoothing_);
        if (!statusFailed()) grown->shrinkBy(smoothing_);
        if (!statusFailed()) grown->condense();
    }
    if (statusFailed()) {
        delete grown;
        return nullptr;
    }
    return grown;
}

void GROW_OP::makeNewLens(PIX_MAP* grown, const char* location) {
    ENGINE_ROUTINE;
    REGION* region = REGION::create(grown, location);
    if (!region) {
        delete grown;
        return;
    }
    LENS* lens = nullptr;
    if (region_layer_) region_layer_->addRegion(region, TRUE);
    if (!statusFailed()) picture_->addLens(region, &lens);
    if (!statusFailed() && lens) selection_->addLens(lens, TRUE);
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(grown, RBAND_KIND_SELECTION, 0);
    if (!statusFailed()) return;  // the lens owns the region and the mask

    // The layers and the selection may already hold the region, the lens or the mask, so they let
    // go before anything is deleted.
    openLevel();
    selection_->clear(TRUE);
    if (region_layer_) region_layer_->removeAllRegions(TRUE);
    if (rband_layer_) rband_layer_->removeAllShapes(RBAND_KIND_SELECTION);
    if (lens) return;  // the picture deletes both with the lens
    delete region;
    delete grown;
}

void GROW_OP::changeRegion(REGION* region, LENS* lens, PIX_MAP* grown) {
    ENGINE_ROUTINE;
    // A vertex shape gives way to its mask form.
    GEOM_COMP* old = region->viewShape();
    auto* mask = dynamic_cast<PIX_MAP*>(old);
    if (!mask) {
        OP_RASTER_MGR* mgr = nullptr;
        picture_->viewOpRasterMgr(&mgr);
        region->ensurePixMap(&mask, TRUE, mgr);
        if (statusFailed() || !mask) {
            delete grown;
            return;
        }
        // The rubber-band layer and the picture are given the old pointer along with the new one,
        // so the old shape is deleted only after both calls.
        if (rband_layer_) rband_layer_->replaceShape(old, mask, RBAND_KIND_SELECTION);
        if (lens) picture_->noteLensShapeChanged(lens, old, mask);
        delete old;
    }
    // Shift wins over everything, then Alt, then the combine mode. In mode 3, no key cuts and
    // Shift adds. In mode 1, no key adds, Alt cuts, and Shift with Alt adds.
    const bool add = press_shift || (!press_alt && selection_mode != COMBINE_REMOVE);
    BBOX damage;
    if (add) mask->add(fill_, grown, damage);
    else mask->remove(fill_, grown, damage);
    if (!statusFailed()) mask->condense();
    // Its pixels are in the mask by now, or the merge failed; either way it is finished with, so
    // it goes before the status check.
    delete grown;
    if (statusFailed()) return;

    BBOX affected;
    region->viewAffectedBBox(damage, affected);
    if (statusFailed()) return;
    if (region_layer_) region_layer_->addDamage(affected, TRUE);
    if (lens && !statusFailed()) noteLensRegionChanged(lens, affected);
    if (statusFailed()) return;
    // A region left without a pixel: the selection goes. (The float box of
    // an empty mask still spans a pixel, so its pixels are counted.)
    if (mask->viewPixelCount() == 0) deleteSelection();
}
