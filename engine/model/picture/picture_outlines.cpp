// PICTURE: the outlines of the selection and the lenses on the rubber-band
// layer, taken off and put back around reloads, and the growth of a change
// through the op layers.
#include <algorithm>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/curr_pix_store.h"

namespace {

// A shape taken off kind 1; a poly-curve's Bezier control lines go first.
void takeOffSelectionKind(RBAND_REND_LAYER& layer, GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!shape) return;
    if (shape->viewKind() == GEOM_KIND_POLYCUR) {
        if (auto* curve = dynamic_cast<POLYCUR*>(shape)) curve->removeBezierCntrlLine();
        if (statusFailed()) return;
    }
    layer.removeShape(shape, RBAND_KIND_SELECTION);
}

}  // namespace

// ---------------------------------------------------------------------------
// The selected items' outlines (kind 1)

GEOM_COMP* PICTURE::shapeOfOp(BRED_OP* op) {
    if (auto* brush = dynamic_cast<GRAPHIST_GI_OP*>(op)) return brush->viewStrokeShape();
    if (auto* shaped = dynamic_cast<GEOM_OP*>(op)) return shaped->viewShape();
    return nullptr;
}

std::vector<PICTURE::OUTLINE_ITEM> PICTURE::selectionOutlineItems(SELECTION* selection) {
    ENGINE_ROUTINE;
    std::vector<OUTLINE_ITEM> items;
    if (!selection) return items;
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_REGION) {
        REGION* region = selection->viewRegion();
        if (region && region->viewShape()) items.push_back({region->viewShape(), region});
    } else if (mode == SELECTION_RTOPS) {
        for (RTOP* rtop : selection->viewRtops()) {
            GEOM_COMP* shape = nullptr;
            rtop->viewShape(&shape);
            if (statusFailed()) return items;
            if (shape) items.push_back({shape, nullptr});
        }
    } else if (mode >= SELECTION_LENSES && mode <= SELECTION_MIXED) {
        // The selected lenses, then the lenses of every selected group.
        std::vector<LENS*> lenses = selection->viewLenses();
        if (statusFailed()) return items;
        for (GROUP* group : selection->viewGroups()) {
            for (GRAPHIC* member : group->viewMembers())
                if (auto* lens = dynamic_cast<LENS*>(member)) lenses.push_back(lens);
            if (statusFailed()) return items;
        }
        for (LENS* lens : lenses) {
            REGION* region = lens->viewRegion();
            if (!region) continue;
            items.push_back({region->viewShape(), region});
            // The paste mask's outline only while paste masks are shown; a
            // grey mask's always.
            if ((paste_masks_shown && region->hasPasteMask()) || region->hasGrayMask()) {
                GEOM_COMP* mask = nullptr;
                region->viewMaskShape(&mask);
                if (statusFailed()) return items;
                if (mask) items.push_back({mask, nullptr});
            }
        }
    }
    return items;
}

void PICTURE::showSelectionOutline(Boolean quiet) {
    ENGINE_ROUTINE;
    SELECTION* selection = viewSelection();
    if (!selection) return;
    const std::int16_t mode = selection->viewMode();
    const std::vector<OUTLINE_ITEM> items = selectionOutlineItems(selection);
    if (statusFailed()) return;
    for (const OUTLINE_ITEM& item : items) {
        // The region layer collects the box now and draws it at the end.
        if (!quiet && item.region && region_layer_) region_layer_->addRegion(item.region, FALSE);
        if (statusFailed()) return;
        if (!item.shape) continue;
        // A lens's vertex shape is outlined from its vertices as they are.
        if (mode != SELECTION_REGION && mode != SELECTION_RTOPS && item.region && item.shape->isVertexBased())
            item.shape->dropCachedLoops(TRUE);
        if (statusFailed()) return;
        rband_layer_.addShape(item.shape, RBAND_KIND_SELECTION, FALSE);
        if (statusFailed()) return;
    }
    for (BRED_OP* op : selected_ops_) op->selected = 1;
    if (quiet) return;
    if (region_layer_) region_layer_->refresh(TRUE);
    if (!statusFailed() && theSession) theSession->noteSelectionChange(TRUE);
}

void PICTURE::hideSelectionOutline() {
    ENGINE_ROUTINE;
    const std::vector<OUTLINE_ITEM> items = selectionOutlineItems(viewSelection());
    if (statusFailed()) return;
    for (const OUTLINE_ITEM& item : items) {
        takeOffSelectionKind(rband_layer_, item.shape);
        if (statusFailed()) return;
    }
    // What else kind 1 holds of the picture (the selected ops' shapes, an
    // item the selection no longer names) goes too: nothing outlined may
    // outlive the objects a reload replaces.
    rband_layer_.removeAllShapes(RBAND_KIND_SELECTION);
}

// ---------------------------------------------------------------------------
// The lens outlines (kind 2)

void PICTURE::showLensOutlines() {
    ENGINE_ROUTINE;
    if (!root_) return;
    for (LENS* lens : listEntries<LENS>(root_->viewLensList())) {
        GEOM_COMP* shape = nullptr;
        lens->viewShape(&shape);
        if (!statusFailed() && shape) rband_layer_.addShape(shape, RBAND_KIND_LENS, FALSE);
        if (statusFailed()) return;
    }
}

void PICTURE::hideLensOutlines() { rband_layer_.removeAllShapes(RBAND_KIND_LENS); }

// ---------------------------------------------------------------------------
// Around reloads

void PICTURE::hideOverlays(Boolean redraw) {
    ENGINE_ROUTINE;
    hideSelectionShapes();
    if (!statusFailed()) hideSelectionOutline();
    if (!statusFailed() && updates_suspended_) hideLensOutlines();
    if (!statusFailed() && region_layer_) region_layer_->removeAllRegions(TRUE);
    if (!statusFailed()) deselectAllOperations(redraw);
}

void PICTURE::showOverlays() {
    ENGINE_ROUTINE;
    showSelectionOutline(FALSE);
    if (!statusFailed() && updates_suspended_) showLensOutlines();
    if (statusFailed()) return;
    // The display is rebuilt from the current store.
    if (auto* current = dynamic_cast<CURR_PIX_STORE*>(curr_store_)) current->markAllPagesEdited();
    showSelectionShapes();
}

void PICTURE::shiftLevelShowing(const std::function<void()>& shift, bool write_first) {
    ENGINE_ROUTINE;
    hideOverlays(TRUE);
    if (!statusFailed()) shiftLevel(shift, write_first);
    if (!statusFailed()) showOverlays();
}

// ---------------------------------------------------------------------------
// The selected operations' outlines

void PICTURE::refreshRubberBand() {
    ENGINE_ROUTINE;
    if (has_file_) flushObjects();
    if (statusFailed()) return;
    // The second selection is silent: its clearing is told to the session
    // here (nothing is told when it held nothing).
    SELECTION* second = selection_refreshed_ ? nullptr : viewSecondSelection();
    if (second && second->viewMode() != SELECTION_NONE) {
        second->clear(TRUE);
        if (!statusFailed() && theSession) theSession->noteSelectionChange(TRUE);
        if (statusFailed()) return;
    }
    for (BRED_OP* op : selected_ops_) {
        if (GEOM_COMP* shape = shapeOfOp(op)) rband_layer_.addShape(shape, RBAND_KIND_SELECTION, TRUE);
        if (statusFailed()) return;
    }
}

void PICTURE::removeOp(BRED_OP* op) {
    ENGINE_ROUTINE;
    const auto at = std::find(selected_ops_.begin(), selected_ops_.end(), op);
    if (at == selected_ops_.end()) return;
    op->selected = 0;
    if (GEOM_COMP* shape = shapeOfOp(op)) rband_layer_.removeShape(shape, RBAND_KIND_SELECTION);
    if (statusFailed()) return;
    // A shape mask the mask-move operation may be showing goes with it.
    auto* brush = dynamic_cast<GRAPHIST_GI_OP*>(op);
    ATTENUATOR* attenuator = brush ? brush->viewAttenuator() : nullptr;
    if (attenuator && attenuator->viewKind() == ATTENUATOR::KIND_MASK && theSession) {
        MASK_MOVE_OP* mover = nullptr;
        theSession->viewMaskMoveOp(&mover);
        GEOM_COMP* outline = nullptr;
        if (mover) attenuator->viewShape(&outline);
        if (!statusFailed() && mover && outline) mover->dropMaskOutline(outline);
        if (statusFailed()) return;
    }
    selected_ops_.erase(at);
}

void PICTURE::updateRegionLayerAlpha() {
    if (region_layer_) region_layer_->refresh(TRUE);
}

// ---------------------------------------------------------------------------
// Damage through the op layers

void PICTURE::propagateLayerDamage(OP_LAYER* layer, const BBOX& in, BBOX* out, GRAPHIC* graphic, BRED_OP* op) {
    ENGINE_ROUTINE;
    *out = in;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    const auto at = std::find(layers.begin(), layers.end(), layer);
    if (at == layers.end()) return;
    (*at)->growForward(this, *out, graphic, op);
    for (auto later = at + 1; later != layers.end() && !statusFailed(); ++later)
        (*later)->growForward(this, *out, nullptr, nullptr);
}

void PICTURE::accumulateLayerDamage(const BBOX& in, BBOX* out) {
    ENGINE_ROUTINE;
    *out = in;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    const auto at = std::find(layers.begin(), layers.end(), current_layer_);
    if (at == layers.end()) return;
    for (auto layer = layers.end(); layer != at && !statusFailed();) (*--layer)->growBackward(this, *out);
}
