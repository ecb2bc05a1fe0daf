#include "engine/model/picture/picture.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"

PICTURE::PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr)
    : REND_LAYER(nullptr), width_(width), height_(height), mgr_(mgr) {
    ENGINE_ROUTINE;
    pixel_type_ = RGBA8;
    constexpr const char* location = "PICTURE::PICTURE( )";
    layer_lenses_ = LENS_LIST::create(location);
    if (!statusFailed()) layer_graphics_ = GRAPHIC_LIST::create(location);
    if (!statusFailed()) groups_ = GROUP_LIST::create(location);
    if (!statusFailed()) {
        std::uint8_t* colour = nullptr;
        if (COLOR* display = theSession ? theSession->viewForegroundColor() : nullptr) display->viewValue(RGBA8, &colour);
        region_layer_ = new (std::nothrow) REGION_LAYER(nullptr, this, REGION_LAYER_OPACITY,
                                                        reinterpret_cast<const char*>(colour));
        if (region_layer_ && statusFailed()) {
            delete region_layer_;
            region_layer_ = nullptr;
        } else if (!region_layer_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        }
    }
    if (!statusFailed()) {
        lens_preview_layer_ = new (std::nothrow) LENS_PREVIEW_LAYER(
            viewStore() ? viewStore()->viewPath() : nullptr, this, LENS_PREVIEW_OPACITY,
            theSession ? theSession->viewForegroundColor() : nullptr);
        if (!lens_preview_layer_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    }
    if (!statusFailed()) {
        reveal_layer_ = new (std::nothrow) REVEAL_LAYER(viewStore() ? viewStore()->viewPath() : nullptr, this,
                                                        REVEAL_OPACITY,
                                                        theSession ? theSession->viewForegroundColor() : nullptr);
        if (!reveal_layer_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    }
}

PICTURE::~PICTURE() {
    delete reveal_layer_;
    delete lens_preview_layer_;
    delete region_layer_;
    if (region_mask_store_) {
        region_mask_store_->freeData();
        delete region_mask_store_;
    }
    // The lists only borrow their members.
    delete layer_lenses_;
    delete layer_graphics_;
    delete groups_;
    // The lenses go first (a lens may still look at its region), then the
    // regions given with them and their shapes.
    std::vector<REGION*> regions;
    for (const auto& lens : lenses_) {
        if (REGION* region = lens->viewRegion()) regions.push_back(region);
    }
    lenses_.clear();
    for (REGION* region : regions) {
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
}

void PICTURE::supplyPixels(CANVAS_LAYER* cv_layer_ptr, const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    cv_layer_ptr->clear();
    if (!display_store_) return;
    Otype type = RGBA8;
    display_store_->viewPixelType(&type);
    const std::size_t cell = pixOpIndex(type, RGBA8, OP_COPY);
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    display_store_->viewTileRange(roi_bbox, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            display_store_->viewTile(r, c, &tile);
            if (statusFailed()) return;
            cv_layer_ptr->updateTile(tile, LONG_POINT(), pixOpTable[cell], blockOpTable[cell], 255, nullptr);
            if (statusFailed()) openLevel();
            display_store_->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void PICTURE::viewRegionMaskStore(PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    if (!region_mask_store_) {
        auto* store = FAST_RASTER::make("PICTURE::viewRegionMaskStore( PIX_STORE** )");
        if (!store) return;
        store->createBlank(static_cast<std::uint32_t>(width_ > 0 ? width_ : 1),
                           static_cast<std::uint32_t>(height_ > 0 ? height_ : 1), RGBA8, 0, 0, 0);
        if (statusFailed()) {
            delete store;
            return;
        }
        region_mask_store_ = store;
    }
    *store_ptr = region_mask_store_;
}

void PICTURE::addLens(REGION* region, LENS** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    constexpr const char* location = "PICTURE::addLens( REGION*, LENS** )";
    std::unique_ptr<LENS> lens(new (std::nothrow) LENS(region, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE)));
    if (lens && statusFailed()) {
        lens.reset();
        clearError();
    }
    if (!lens) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    try {
        lenses_.push_back(std::move(lens));
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    ++lens_count;
    *out = lenses_.back().get();
    appendGraphic(*out);
    if (statusFailed()) *out = nullptr;  // the picture keeps the lens
}

void PICTURE::appendGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (!layer_graphics_ || !layer_lenses_) {
        reportInvalidInvocation("PICTURE::appendGraphic( GRAPHIC* )");
        return;
    }
    layer_graphics_->addAtEnd(graphic);
    if (statusFailed() || !graphic->isLens()) return;
    layer_lenses_->addAtEnd(static_cast<LENS*>(graphic));
    if (statusFailed()) layer_graphics_->removeMember(graphic);
}

void PICTURE::appendGroup(GROUP* group) {
    ENGINE_ROUTINE;
    if (!groups_) {
        reportInvalidInvocation("PICTURE::appendGroup( GROUP* )");
        return;
    }
    groups_->addAtEnd(group);
}

void PICTURE::isAtOrAfterRootMark(GRAPHIC* graphic, Boolean* is_at_or_after) {
    ENGINE_ROUTINE;
    *is_at_or_after = FALSE;
    if (!layer_graphics_) return;
    std::int32_t ordinal = -1;
    layer_graphics_->pushCursor();
    if (statusFailed()) return;
    layer_graphics_->viewOrdinalOf(graphic, &ordinal);
    layer_graphics_->popCursor();
    if (statusFailed()) return;
    *is_at_or_after = ordinal >= 0 && ordinal >= root_mark_position_ ? TRUE : FALSE;
}

void PICTURE::dropSelection(Boolean notify) {
    ENGINE_ROUTINE;
    rband_layer_.removeAllShapes(RBAND_KIND_SELECTION);
    if (statusFailed()) return;
    if (region_layer_) region_layer_->removeAllRegions(FALSE);
    REGION* region = selection_.viewMode() == SELECTION_REGION ? selection_.viewRegion() : nullptr;
    selection_.clear(notify);
    if (statusFailed() || !region) return;
    GEOM_COMP* shape = region->viewShape();
    delete region;
    delete shape;
}

void PICTURE::hideSelectionShapes() { rband_layer_.eraseShapes(RBAND_KIND_SELECTION); }

void PICTURE::showSelectionShapes() {
    const std::int16_t kind = theSession ? theSession->viewCurrentToolKind() : 0;
    if (kind == OP_KIND_KNOT_EDIT || kind == OP_KIND_BEZIER_TOOL) rband_layer_.drawShapes(RBAND_KIND_SELECTION);
}

void PICTURE::selectGraphic(GRAPHIC* graphic, Boolean add) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    SELECT_OP op;
    if (statusFailed()) return;
    op.setSelectMode(add ? SELECT_MODE_ADD : SELECT_MODE_REMOVE);
    if (GRAPHIC* group = graphic->viewGroup()) op.setGivenGroup(static_cast<GROUP*>(group));
    else op.setGivenGraphic(graphic);
    // Through the current window when it shows this picture; another
    // window's picture is never the one changed.
    BRED* current = nullptr;
    if (theSession) theSession->viewCurrentBred(&current);
    if (current && current->viewPicture() == this) {
        theSession->performOnCurrentBred(&op);
        return;
    }
    BRED own(this);
    op.performOn(&own);
}

void PICTURE::noteGraphicChange(GRAPHIC*, int, const BBOX& area, BBOX* out1, BBOX* out2, int) noexcept {
    ++graphic_notes;
    noted_areas.push_back(area);
    if (out1) *out1 = area;
    if (out2) *out2 = area;
}

void PICTURE::updateArea(BBOX* a, BBOX* b) noexcept {
    ++area_updates;
    updated_areas.emplace_back(a ? *a : BBOX(), b ? *b : BBOX());
}

// ---------------------------------------------------------------------------
// Deleting lenses

Boolean PICTURE::isLensRemoved(const LENS* lens) const noexcept {
    return std::find(removed_lenses_.begin(), removed_lenses_.end(), lens) != removed_lenses_.end() ? TRUE : FALSE;
}

void PICTURE::removeLens(LENS* lens) {
    ENGINE_ROUTINE;
    const bool held = std::any_of(lenses_.begin(), lenses_.end(), [lens](const auto& l) { return l.get() == lens; });
    if (!lens || !held || isLensRemoved(lens)) return;
    try {
        removed_lenses_.push_back(lens);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::removeLens( LENS* )");
        return;
    }
    if (layer_graphics_) layer_graphics_->removeMember(lens);
    if (layer_lenses_) layer_lenses_->removeMember(lens);
    --lens_count;
}

void PICTURE::restoreLens(LENS* lens) {
    ENGINE_ROUTINE;
    auto at = std::find(removed_lenses_.begin(), removed_lenses_.end(), lens);
    if (at == removed_lenses_.end()) return;
    appendGraphic(lens);
    if (statusFailed()) return;
    removed_lenses_.erase(at);
    ++lens_count;
}
