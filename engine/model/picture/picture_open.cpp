// PICTURE: opening, closing and removing a picture on a file of its own, and
// the size queries that follow its stores.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

constexpr const char* LOC_OPEN = "PICTURE::_open( Boolean, Boolean )";
constexpr const char* LOC_CLOSE = "PICTURE::_close( Boolean )";
constexpr const char* LOC_SIZES = "PICTURE::viewSizeAndTileSize( u_int*, u_int*, u_int*, u_int* )";

// The offline block of the kind area: where it lies and the byte that marks
// an offline picture.
constexpr std::int32_t OFFLINE_BLOCK_OFFSET = 12;
constexpr std::int32_t OFFLINE_BLOCK_SIZE = 260;
constexpr std::size_t OFFLINE_FLAG_BYTE = 3;
constexpr std::size_t OFFLINE_FACTOR_BYTE = 2;

// A store of the picture file on its sub-file (fixed in place); null after a
// failure.
template <class STORE>
STORE* newSubFileStore(Q418_FILE* container, std::int16_t file_id) {
    ENGINE_ROUTINE;
    auto* store = new (std::nothrow) STORE(container);
    if (!store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OPEN);
        return nullptr;
    }
    if (statusFailed()) {
        delete store;
        return nullptr;
    }
    store->setFileId(file_id);
    store->fixedFile(TRUE);
    return store;
}

// The union of the boxes (empty for none).
BBOX unionOf(const std::vector<BBOX>& boxes) {
    BBOX all;
    for (const BBOX& box : boxes) all.expandToInclude(box);
    return all;
}

// Boxes that meet joined until no two meet; more boxes than a replay each is
// worth: their union alone.
std::vector<BBOX> separateAreas(std::vector<BBOX> boxes) {
    constexpr std::size_t MOST_AREAS = 256;
    if (boxes.size() > MOST_AREAS) return {unionOf(boxes)};
    // A joined box may meet one that met neither part: passes until one
    // joins nothing.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size();) {
                if (!boxes[i].meets(boxes[j])) {
                    ++j;
                    continue;
                }
                boxes[i].expandToInclude(boxes[j]);
                boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    return boxes;
}

void releaseStore(PIX_STORE*& store) {
    if (!store) return;
    store->freeData();
    delete store;
    store = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Counting opens

void PICTURE::open(Boolean for_browsing_only, Boolean objects_only) {
    if (!on_own_file_) {
        ++source_opens_;
        return;
    }
    _open(for_browsing_only, objects_only);
}

void PICTURE::close(Boolean for_browsing_only) {
    if (!on_own_file_) {
        if (source_opens_ > 0) --source_opens_;
        return;
    }
    _close(for_browsing_only);
}

std::int32_t PICTURE::viewOpenCount() const noexcept {
    if (!on_own_file_) return source_opens_;
    return viewStore() ? viewStore()->viewOpenCount() : 0;
}

// ---------------------------------------------------------------------------
// Opening

void PICTURE::_open(Boolean for_browsing_only, Boolean objects_only) {
    ENGINE_ROUTINE;
    if (!on_own_file_) {
        reportInvalidInvocation(LOC_OPEN);
        return;
    }
    PERS_OBJECT_FILE::open(for_browsing_only);
    if (statusFailed()) return;
    const bool first = viewOpenCount() == 1;
    std::uint8_t offline[OFFLINE_BLOCK_SIZE] = {};
    readApplHeader(OFFLINE_BLOCK_OFFSET, OFFLINE_BLOCK_SIZE, offline);
    if (!statusFailed()) {
        offline_ = offline[OFFLINE_FLAG_BYTE] != 0 ? TRUE : FALSE;
        if (offline_) reduction_factor_ = offline[OFFLINE_FACTOR_BYTE];
    }
    if (!statusFailed() && (first || !root_)) {
        loadTree();
        if (!statusFailed()) {
            has_file_ = TRUE;
            std::int16_t width = 0, height = 0;
            root_->viewSize(&width, &height);
            width_ = width;
            height_ = height;
            resetRefBBox();
            if (root_->hasOverlay()) overlay_layer_ = TRUE;
        }
    }
    // An open for the objects only, or one after the stores were built,
    // only counts; the first open that asks for the pixels builds them.
    const bool building = !objects_only && (first || !full_store_);
    if (!statusFailed() && building) openStores(for_browsing_only);
    if (!statusFailed()) return;

    // What this open made goes; the file is closed again.
    openLevel();
    if (building) closeStores(for_browsing_only);
    clearError();
    if (first) {
        dropTreeUsers();
        clearError();
    }
    PERS_OBJECT_FILE::close(for_browsing_only);
    clearError();
    if (!isOpen()) forgetTree();
}

void PICTURE::openStores(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    Q418_FILE* container = viewStore() ? viewStore()->viewContainer() : nullptr;
    if (!container || !root_) {
        reportInvalidInvocation(LOC_OPEN);
        return;
    }
    opened_once_ = TRUE;
    // What the first op layer holds.
    OP_LAYER_LIST* layers = nullptr;
    root_->viewCurrentOpLayerList(&layers);
    GRAPHIC_LIST* graphics = nullptr;
    if (!statusFailed()) root_->viewFirstLayerGraphicList(&graphics);
    if (statusFailed()) return;
    base_layer_empty_ = !graphics || graphics->viewCount() == 0 ? TRUE : FALSE;
    has_content_ = base_layer_empty_ && (!layers || layers->viewCount() <= 1) ? FALSE : TRUE;
    // A fold lasts as long as its frozen pixels, which no file keeps: the
    // picture opens unfolded and replays every graphic.
    dropFirstLayerFold();
    if (statusFailed()) return;

    // The full store, sub-file 1.
    if (!full_store_) full_store_ = newSubFileStore<VL_RASTER_FILE>(container, PICTURE_FULL_STORE_ID);
    if (!full_store_) return;
    if (!full_store_->hasPixelData()) full_store_->open(for_browsing_only);
    if (statusFailed()) return;
    pixel_type_ = full_store_->pixelType();

    // The current store. A new scratch one shows the active store as it
    // is, the graphics not yet replayed.
    bool shows_active = false;
    if (curr_store_) {
        if (!curr_store_->hasPixelData()) curr_store_->open(for_browsing_only);
    } else {
        Boolean in_file = current_in_file_ && !hasOverlay() ? TRUE : FALSE;
        if (statusFailed()) return;
        if (in_file) {
            auto* current = newSubFileStore<CURR_PIX_STORE>(container, PICTURE_CURRENT_STORE_ID);
            if (!current) return;
            curr_store_ = current;
            // A file made with its current store in a scratch store has no
            // sub-file 2: it opens as such a picture does.
            current->verifyFile(&in_file);
            if (statusFailed()) return;
            if (in_file) {
                current->open(for_browsing_only);
            } else {
                curr_store_ = nullptr;
                delete current;
            }
        }
        if (!in_file) {
            openScratchCurrentStore();
            shows_active = !statusFailed();
        }
    }
    if (statusFailed()) return;

    // The reference box and the layer levels of the current op layer.
    resetRefBBox();
    std::int32_t index = -1;
    viewOpLayerPosition(current_layer_, &index);
    if (statusFailed()) return;
    if (index >= 0) {
        current_layer_index_ = index;
        if (index >= curr_store_->viewLayerLevelCount()) curr_store_->adjustLayerLevels(index + 1);
        if (statusFailed()) return;
        curr_store_->setCurrLayerLevel(index - 1);
    }

    // What the layers over the picture need.
    if (region_layer_) region_layer_->setPixelType(pixel_type_);
    if (statusFailed()) return;
    showSelectionShapes();
    if (statusFailed()) return;
    PIX_STORE* mask = nullptr;
    viewRegionMaskStore(&mask);
    if (statusFailed()) return;
    // Pixels that may not be those of the graphics (a scratch current store
    // just made, a save cut between its commits, a file from before the
    // stamp) are made again before they are shown. A browsing open does not
    // write.
    if (!for_browsing_only && has_content_ && !isSaveStampCurrent()) replayStaleSave(shows_active ? TRUE : FALSE);
}

void PICTURE::replayStaleSave(Boolean shows_active) {
    ENGINE_ROUTINE;
    std::vector<BBOX> areas;
    std::vector<OP_LAYER*> below_current;
    if (shows_active) {
        // Where no graphic renders, the picture is the active store, which
        // the current store already shows: only the graphics' boxes are
        // replayed (each change note widens its box by what the graphics
        // read around it).
        const std::vector<OP_LAYER*> layers = currentOpLayers();
        if (statusFailed()) return;
        for (OP_LAYER* layer : layers) {
            for (GRAPHIC* graphic : graphicsOf(layer->viewGraphicList())) {
                BBOX rendered;
                graphic->viewRenderedBox(this, &rendered);
                if (statusFailed()) return;
                if (!rendered.isEmpty()) areas.push_back(rendered);
            }
            if (statusFailed()) return;
        }
        // The first op layer alone replays each group of meeting boxes on
        // its own; the layers above it build their own stores once, over
        // one box that holds every graphic.
        areas = layers.size() == 1 ? separateAreas(std::move(areas)) : std::vector<BBOX>{unionOf(areas)};
        below_current = layers;
        below_current.resize(std::min<std::size_t>(layers.size(), std::size_t(std::max(current_layer_index_, 0))));
        if (areas.size() == 1 && areas.front().isEmpty()) areas.clear();
    } else {
        BBOX whole;
        viewBBox(&whole);
        areas.push_back(whole);
    }
    for (const BBOX& area : areas) {
        valid_level_count_ = 0;
        BBOX changed, replay;
        noteGraphicChange(static_cast<GRAPHIC*>(nullptr), static_cast<BRED_OP*>(nullptr), area, &changed, &replay,
                          TRUE);
        if (statusFailed()) return;
        // The layers below the current one replay over the same boxes, not
        // over the whole picture their levels would otherwise be made of.
        for (OP_LAYER* layer : below_current) {
            layer->setRenderBBox(changed);
            layer->setRefreshBBox(replay);
        }
        updateArea(&changed, &replay);
        if (statusFailed()) return;
    }
}

Boolean PICTURE::takeScratchManager(const char* location) {
    ENGINE_ROUTINE;
    if (theSession) {
        theSession->viewScratchManager(&scratch_);
        if (statusFailed()) return FALSE;
    }
    if (!scratch_) {
        reportInvalidInvocation(location);
        return FALSE;
    }
    return TRUE;
}

void PICTURE::openScratchCurrentStore() {
    ENGINE_ROUTINE;
    current_in_file_ = FALSE;
    if (!takeScratchManager(LOC_OPEN)) return;
    PIX_STORE* current = nullptr;
    scratch_->viewTmpStore(&current, TRUE);
    if (statusFailed()) return;
    curr_store_ = current;
    // A duplicate of the active store that reads its unchanged pages from
    // the full store: no pixel is copied.
    activePixStore()->duplicate(scratch_->viewRasterMgr(), current);
    if (!statusFailed()) current->setSrcRasterFile(full_store_);
    if (!statusFailed()) current->updateLinkInfo();
    if (statusFailed()) return;
    if (theSession) theSession->updateCursors();
}

void PICTURE::dropFirstLayerFold() {
    ENGINE_ROUTINE;
    OP_LAYER* first = nullptr;
    viewOpLayerAt(0, &first);
    if (!statusFailed() && first && first->hasFoldedGraphics()) first->clearFolded();
}

void PICTURE::forgetTree() noexcept {
    has_file_ = FALSE;
    root_ = nullptr;
    takeTreeFromRoot();
    lens_count = 0;
}

// ---------------------------------------------------------------------------
// Closing

void PICTURE::_close(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    if (!on_own_file_) {
        reportInvalidInvocation(LOC_CLOSE);
        return;
    }
    const bool last = viewOpenCount() == 1;
    // Every step runs; the first failure stays.
    CLEANUP_STEPS steps;
    if (last) {
        // The fold goes with the frozen pixels the stores give up below.
        dropFirstLayerFold();
        steps.after();
        // What points into the tree (the selections, the rubber bands of
        // kinds 1 to 3, the shown regions) lets go of it: it is unloaded
        // below.
        dropTreeUsers();
        steps.after();
        releaseStore(region_mask_store_);
        releaseStore(snapshot_store_);
        steps.after();
        accumulating_ = FALSE;
        updates_suspended_ = FALSE;
        selection_refreshed_ = FALSE;
        selection_outline_shown_ = TRUE;
        valid_level_count_ = 0;
        current_layer_index_ = 0;
        closeStores(for_browsing_only);
        steps.after();
        delete fast_store_;
        delete fast_curr_store_;
        fast_store_ = fast_curr_store_ = nullptr;
        fast_mode_factor_ = 0;
    }
    PERS_OBJECT_FILE::close(for_browsing_only);
    steps.after();
    if (last) forgetTree();
}

// ---------------------------------------------------------------------------
// Size and box

void PICTURE::viewRefSize(std::int32_t* width_ptr, std::int32_t* height_ptr) {
    std::int32_t width = width_, height = height_;
    if (on_own_file_) {
        PIX_STORE* work = nullptr;
        viewWorkPixStore(&work);
        if (work && work->isSet()) {
            BBOX box;
            work->viewBBox(&box);
            width = box.viewWidth();
            height = box.viewHeight();
        } else {
            // The root's 16-bit size, sign-extended.
            std::int16_t stored_width = 0, stored_height = 0;
            viewSize(&stored_width, &stored_height);
            width = stored_width;
            height = stored_height;
        }
    }
    if (width_ptr) *width_ptr = width;
    if (height_ptr) *height_ptr = height;
}

void PICTURE::viewBBox(BBOX* out) const noexcept {
    if (!on_own_file_) {
        *out = BBOX(0, 0, width_ - 1, height_ - 1);
        return;
    }
    PIX_STORE* work = nullptr;
    viewWorkPixStore(&work);
    if (work) work->viewBBox(out);
}

void PICTURE::viewSizeAndTileSize(std::uint32_t* width, std::uint32_t* height, std::uint32_t* tile_width,
                                  std::uint32_t* tile_height) {
    ENGINE_ROUTINE;
    const bool opened_here = on_own_file_ && !isOpen();
    if (opened_here) {
        open(FALSE, FALSE);
        if (statusFailed()) return;
    }
    PIX_STORE* work = nullptr;
    viewWorkPixStore(&work);
    if (!work) reportInvalidInvocation(LOC_SIZES);
    std::uint32_t w = 0, h = 0;
    if (!statusFailed()) work->viewSize(&w, &h);
    if (!statusFailed()) {
        *width = w;
        *height = h;
        work->viewTileSize(tile_width, tile_height);
    }
    if (!opened_here) return;
    // Closed again on every way out, a failed question too.
    if (statusFailed()) openLevel();
    close(FALSE);
}

// ---------------------------------------------------------------------------
// Removal

void PICTURE::removeOwnFile() {
    ENGINE_ROUTINE;
    SM_FILE* store = viewStore();
    if (store && OS_FILE::isExisting(store->viewPath())) {
        if (own_mgr_) own_mgr_->removeDirectory();
        if (!statusFailed()) dropTreeUsers();
        if (!statusFailed()) {
            releaseStore(region_mask_store_);
            releaseStore(snapshot_store_);
        }
        if (!statusFailed() && isOpen()) {
            if (region_layer_) region_layer_->removeAllRegions(TRUE);
            // The stores live in the file that goes: closed first, so that
            // nothing is left pointing into it and the picture can be
            // created again (a scratch current store goes with its file).
            if (!statusFailed()) closeStores(FALSE);
        }
        if (!statusFailed()) {
            if (isOpen()) destroy();
            else PERS_OBJECT_FILE::remove();
        }
        if (!statusFailed()) forgetTree();
    }
    updates_suspended_ = FALSE;
    discard_on_close_ = FALSE;
}
