// PICTURE: soft commit, undo, redo, rollbacks, stepping all levels and
// making the present state permanent, for a picture on a file of its own
// (its object file and its pixel stores step together).
#include <cstdint>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

constexpr const char* LOC_SOFT_COMMIT = "PICTURE::softCommit( )";
constexpr const char* LOC_REVERT = "PICTURE::revertToCurrent( Boolean )";

// One level of a store back or forward, or all of them; the pages stepped
// are not needed here. With stepped, whether the store moved.
void stepStore(PIX_STORE* store, bool back, bool all, Boolean* stepped = nullptr) {
    if (!store) return;
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    if (all) back ? store->undoAll(&pages, &done) : store->redoAll(&pages, &done);
    else back ? store->undo(&pages, &done) : store->redo(&pages, &done);
    if (stepped) *stepped = done;
}

// The bytes of every tile of the store, as the page pool would hold them.
std::int64_t storeTileBytes(PIX_STORE* store) {
    std::uint32_t tile_width = 0, tile_height = 0;
    store->viewTileSize(&tile_width, &tile_height);
    std::uint32_t width = 0, height = 0;
    store->viewSize(&width, &height);
    const std::int64_t columns = tile_width ? (std::int64_t{width} + tile_width - 1) / tile_width : 0;
    const std::int64_t rows = tile_height ? (std::int64_t{height} + tile_height - 1) / tile_height : 0;
    return std::int64_t{pixBytesPerPixel[store->pixelType()]} * tile_width * tile_height * rows * columns;
}

}  // namespace

// ---------------------------------------------------------------------------
// Soft commit

void PICTURE::softCommitWorkStore() {
    ENGINE_ROUTINE;
    PIX_STORE* work = nullptr;
    viewWorkPixStore(&work);
    // The native raster file has no post-commit step of its own.
    if (work) work->softCommit();
}

void PICTURE::beginPictureLevel() {
    ENGINE_ROUTINE;
    beginUndoLevel();
    if (statusFailed() || !on_own_file_) return;
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    if (current) current->softCommit();
    if (!statusFailed() && region_mask_store_) region_mask_store_->softCommit();
    if (!statusFailed()) softCommitCurrentLayerStore();
}

void PICTURE::softCommitCurrentLayerStore() {
    ENGINE_ROUTINE;
    if (current_layer_index_ == 0 || !current_layer_) return;
    if (PIX_STORE* own = current_layer_->viewOwnStore()) own->softCommit();
}

void PICTURE::softCommitOwnFile() {
    ENGINE_ROUTINE;
    if (!has_file_) return;
    // The changed objects (the selections among them) are written first:
    // they belong to the level that ends here.
    storeSelections();
    if (!statusFailed()) beginUndoLevel();
    if (statusFailed()) return;
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    if (current) current->softCommit();
    if (statusFailed()) return;
    if (current) {
        PAGE_POOL* pool = engineHostPool();
        if (pool && pool->wouldExceedLimit(storeTileBytes(current), TRUE)) {
            engineHost()->showMessageBox(STR_VOLUME_GETTING_FULL, -1, 0);
            reportError(STATUS_SILENT, "", LOC_SOFT_COMMIT);
            return;
        }
    }
    if (region_mask_store_) region_mask_store_->softCommit();
    if (statusFailed()) return;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    if (work && work != current) work->softCommit();
    if (statusFailed()) return;
    softCommitCurrentLayerStore();
    if (statusFailed()) return;
    // The graphic caches of the level that ends are settled: the previous
    // rasters are no longer needed.
    if (current_layer_) current_layer_->commitCache();
    cache_list_.deleteAll();
    selection_refreshed_ = FALSE;
}

// ---------------------------------------------------------------------------
// Undo and redo

void PICTURE::handOverLayerCaches() {
    ENGINE_ROUTINE;
    for (OP_LAYER* layer : currentOpLayers()) {
        if (statusFailed()) return;
        layer->handOverCache(&cache_list_);
    }
}

void PICTURE::adoptLayerCaches() {
    ENGINE_ROUTINE;
    for (OP_LAYER* layer : currentOpLayers()) {
        if (statusFailed()) return;
        layer->adoptCache(&cache_list_);
    }
}

void PICTURE::stepOwnLevel(bool back, Boolean* done) {
    ENGINE_ROUTINE;
    *done = FALSE;
    if (!has_file_) return;
    hideOverlays(TRUE);
    if (statusFailed()) return;
    BBOX changed;
    // An undo redraws the area of the step it takes back, a redo that of
    // the step it brings again: each is the root's changed box on the
    // level that holds the step.
    if (back) viewChangedBBox(&changed);
    // The layers as they stand before the step: a step across layers
    // renders them again after it.
    LAYER_STATE before;
    if (!viewLayerState(&before)) return;
    STEPPED_STORES stepped;
    stepped.back = back;
    // The current layer's own store steps with the picture.
    if (current_layer_index_ != 0 && current_layer_) {
        stepped.own = current_layer_->viewOwnStore();
        stepStore(stepped.own, back, false, &stepped.own_done);
        if (statusFailed()) return;
    }
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    stepped.current = current;
    // Every page stepped is read back and shown on the canvases; with no
    // canvas showing the picture nothing is read.
    if (current && viewCanvasLayerCount() > 0)
        back ? current->_undo(this, &stepped.current_done) : current->_redo(this, &stepped.current_done);
    else stepStore(current, back, false, &stepped.current_done);
    if (statusFailed()) return;
    // The graphics' caches and the upper layers' own stores outlive the
    // reload of the objects (picture_undo_layer_stores.cpp).
    KEPT_LAYER_STORES kept;
    stepObjectsKeeping(back, done, &kept);
    if (statusFailed()) return;
    if (!back) viewChangedBBox(&changed);
    stepStore(region_mask_store_, back, false);
    if (statusFailed()) return;
    renderLayersAfterStep(before, stepped, &changed);
    if (statusFailed()) return;
    finishLevelStep(back, done);
    if (statusFailed()) return;
    if (!changed.isEmpty()) updateDisplay(changed, FALSE);
}

// ---------------------------------------------------------------------------
// Rollbacks

void PICTURE::_rollback() { shiftLevelShowing([&] { PERS_OBJECT_FILE::rollback(); }, false); }

void PICTURE::softRollback() {
    ENGINE_ROUTINE;
    if (!on_own_file_ || !has_file_) return;
    BBOX changed;
    viewChangedBBox(&changed);
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    if (current) current->softRollback();
    if (statusFailed()) return;
    if (current_layer_index_ != 0 && current_layer_) {
        if (PIX_STORE* own = current_layer_->viewOwnStore()) own->softRollback();
        if (statusFailed()) return;
    }
    handOverLayerCaches();
    if (statusFailed()) return;
    // What was not written since the soft commit is dropped with the level.
    shiftLevelShowing([&] { PERS_OBJECT_FILE::softRollback(); }, false);
    if (statusFailed()) return;
    if (region_mask_store_) region_mask_store_->softRollback();
    if (statusFailed()) return;
    cache_list_.revertAll();
    adoptLayerCaches();
    if (statusFailed()) return;
    _updateDisplayColorArray();
    if (statusFailed()) return;
    PAGE_POOL* pool = engineHostPool();
    if (!changed.isEmpty() && !(pool && pool->wouldExceedLimit(20480, FALSE))) updateDisplay(changed, FALSE);
}

// ---------------------------------------------------------------------------
// All levels

void PICTURE::stepOwnStores(bool back, bool all) {
    ENGINE_ROUTINE;
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    stepStore(current, back, all);
    if (!statusFailed()) stepStore(region_mask_store_, back, all);
    if (!statusFailed() && full_store_ != current) stepStore(full_store_, back, all);
}

void PICTURE::stepAll(Boolean to_first) {
    ENGINE_ROUTINE;
    if (!on_own_file_ || !has_file_) return;
    const bool back = to_first != FALSE;
    // An overlay outlives the levels: the one the picture had is there at
    // every level reached.
    const bool had_overlay = hasOverlayLayer() || hasOverlay();
    if (statusFailed()) return;
    // Fast mode is left for the step (picture_step_all_fast.cpp).
    const bool was_fast = dropFastModeForLevels();
    shiftLevelShowing([&] { back ? PERS_OBJECT_FILE::undoAll() : PERS_OBJECT_FILE::redoAll(); });
    if (!statusFailed()) stepOwnStores(back, true);
    if (!statusFailed() && back) clearFirstLayerFold();
    if (statusFailed()) return settleFastModeAfterLevels(was_fast);
    cache_list_.deleteAll();
    if (had_overlay) {
        if (hasOverlay()) {
            OP_LAYER* second = nullptr;
            viewOpLayerAt(1, &second);
            if (!statusFailed() && second) setCurrentOpLayer(second, TRUE);
        } else {
            setOverlay(TRUE);
        }
        if (statusFailed()) return settleFastModeAfterLevels(was_fast);
    }
    _updateDisplayColorArray();
    if (statusFailed() || was_fast) return settleFastModeAfterLevels(was_fast);
    // The current layer's level in the current store follows the layer the
    // level reached makes current.
    std::int32_t index = -1;
    viewOpLayerPosition(current_layer_, &index);
    if (statusFailed()) return;
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    if (index >= 0 && current) {
        current_layer_index_ = index;
        if (index >= current->viewLayerLevelCount()) current->adjustLayerLevels(index + 1);
        if (statusFailed()) return;
        current->setCurrLayerLevel(index - 1);
    }
    valid_level_count_ = 0;
    if (current) {
        BBOX box;
        current->viewBBox(&box);
        if (!box.isEmpty()) updateDisplay(box, FALSE);
    }
}

// ---------------------------------------------------------------------------
// Making the present state permanent

void PICTURE::redrawThumbnail() {
    ENGINE_ROUTINE;
    valid_level_count_ = 0;
    PIX_STORE* thumbnail = nullptr;
    _viewThumbNail(&thumbnail);
    PIX_STORE* work = nullptr;
    viewWorkPixStore(&work);
    if (theSession) theSession->progressReport(0.96f);
    if (thumbnail && work) thumbnail->resampleFrom(work);
    if (!statusFailed() && theSession) theSession->progressReport(1.0f);
}

void PICTURE::revertToCurrent(Boolean forget_new) {
    ENGINE_ROUTINE;
    if (!on_own_file_ || !has_file_) {
        reportInvalidInvocation(LOC_REVERT);
        return;
    }
    // From an older checkpoint the file goes back to the newest state
    // first; when it cannot, the session shows the failure and nothing is
    // committed.
    if (!isAtLatestCkpt()) {
        shiftToSnapshot(SNAPSHOT_CURRENT_NAME, fast_mode_factor_ != 0 ? TRUE : FALSE);
        if (statusFailed()) {
            if (theSession) theSession->recoverFromError();
            return;
        }
    }
    if (statusFailed()) return;
    if (theSession) theSession->progressBegin();
    resetRootMark();
    storeSelectionLinks();
    // Until the pixels are committed the objects carry no stamp: a cut
    // before the last commit leaves a file that replays on open.
    stampSave(FALSE);
    if (!statusFailed()) commit();
    if (!statusFailed() && theSession) theSession->progressReport(0.3f);
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    if (!statusFailed() && current_in_file_ && current) current->commit();
    if (!statusFailed()) redrawThumbnail();
    // The locator shows the picture as it now stands.
    if (!statusFailed() && theSession) theSession->updateLocator(this);
    if (!statusFailed()) {
        noteFastModeInRoot();
        stampSave(TRUE);
        commit();
    }
    if (!statusFailed()) {
        if (forget_new) discard_on_close_ = FALSE;
        base_layer_empty_ = FALSE;
    }
    // The progress bracket is closed on every way out; a failure stays.
    if (theSession) {
        if (statusFailed()) openLevel();
        theSession->progressEnd();
    }
}

// ---------------------------------------------------------------------------
// The Save stamp

std::int32_t PICTURE::viewCurrentStoreCommitCounter() const noexcept {
    if (!current_in_file_ || !curr_store_ || curr_store_ == full_store_ || isScratchStore(curr_store_)) return 0;
    auto* raster = dynamic_cast<VL_RASTER_FILE*>(curr_store_);
    Q418_FILE* container = raster ? raster->viewContainer() : nullptr;
    return container ? container->viewCommitCounter() : 0;
}

Boolean PICTURE::isSaveStampCurrent() const noexcept {
    if (!root_) return FALSE;
    const std::int32_t stamp = root_->viewSaveStamp();
    return stamp != 0 && stamp == viewCurrentStoreCommitCounter() ? TRUE : FALSE;
}

void PICTURE::stampSave(Boolean pixels_committed) noexcept {
    if (root_) root_->setSaveStamp(pixels_committed ? viewCurrentStoreCommitCounter() : 0);
}
