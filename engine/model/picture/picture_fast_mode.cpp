// PICTURE: fast mode, the work on reduced copies of the picture's stores
// while the view is zoomed out, and the full-resolution replay on leaving.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

// Switches the picture between full-resolution work and work on stores reduced by a zoom factor.
// The state that decides it is fast_mode_factor_: 0 means the mode is off, and 1 still counts as
// on. Entering and zoom changes both go through setFastModeFactor, which makes the stores, tells
// the layers the factor and then has the display brought up to date. Reading is chained: the
// reduced current store reads the reduced active store, which reads full_store_, so stores are
// released in the opposite order. Leaving resets the factor first, then replays the layers that
// changed meanwhile.
constexpr const char* LOC_SET_STORES = "PICTURE::setPixStoresForFastMode( long zoom_factor )";

// A store of the picture let go (its data freed, then deleted); failures
// of the release are dropped.
void releaseStore(PIX_STORE*& store) noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    // A failure already pending is set aside in a new level, so the clearError at the end drops
    // only what the release itself raised.
    if (statusFailed()) openLevel();
    PIX_STORE* gone = store;
    // The caller's pointer is cleared before the store is freed, so the member never names a store
    // that is half gone.
    store = nullptr;
    gone->freeData();
    delete gone;
    if (statusFailed()) clearError();
}

// A FAST_RASTER over the source at the factor, cut in the source's tiles;
// null after a failure (reported).
FAST_RASTER* reducedStoreOver(PIX_STORE* source, std::int32_t factor, Boolean keep_pages) {
    ENGINE_ROUTINE;
    std::uint32_t width = 0, height = 0, tile_w = 0, tile_h = 0;
    source->viewSize(&width, &height);
    Otype type = 0;
    source->viewPixelType(&type);
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (statusFailed()) return nullptr;
    source->viewTileSize(&tile_w, &tile_h);
    auto* store = new (std::nothrow) FAST_RASTER(source);
    if (!store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_STORES);
        return nullptr;
    }
    store->createWithColor(width, height, type, resolution, nullptr, tile_w, tile_h, factor, 0);
    // The active reduced store asks for this, while the current one, made over it, does not.
    if (!statusFailed() && keep_pages) store->keepFilledPages();
    if (statusFailed()) {
        FAST_RASTER::discardView(store);
        return nullptr;
    }
    return store;
}

}  // namespace

void PICTURE::dropFastModeStores() noexcept {
    // The current store reads the active one: it goes first.
    releaseStore(fast_curr_store_);
    releaseStore(fast_store_);
}

void PICTURE::setPixStoresForFastMode(std::int32_t zoom_factor) {
    ENGINE_ROUTINE;
    // A picture without a file has no checkpoints to be behind, so it counts as being at the
    // latest.
    const Boolean latest = has_file_ ? isAtLatestCkpt() : TRUE;
    if (statusFailed()) return;
    // Zero and negative factors become 1 here, while the test below still looks at the raw
    // zoom_factor.
    const std::uint32_t factor = static_cast<std::uint32_t>(std::max(zoom_factor, std::int32_t{1}));
    // Used when a reduced store can't be made: everything tied to a factor goes, so that no
    // mixture of old and new stores is left. The cleanup runs in a level of its own because the
    // failure is still pending.
    auto fail = [&] {
        openLevel();
        dropFastModeStores();
        if (region_mask_store_) releaseStore(region_mask_store_);
        layer_start_store_.reset();
        clearError();
    };
    if (full_store_) {
        // Only the latest checkpoint at factor 1 does without reduced stores. At an earlier
        // checkpoint they are made even at factor 1.
        if (latest && zoom_factor <= 1) {
            dropFastModeStores();
        } else {
            if (fast_store_ && fast_store_->scaleFactor() != factor) dropFastModeStores();
            if (!fast_store_) {
                // A new active store: the current one read the old one.
                releaseStore(fast_curr_store_);
                fast_store_ = reducedStoreOver(full_store_, static_cast<std::int32_t>(factor), TRUE);
                if (statusFailed()) return fail();
            }
            // Reached with a kept active store, this catches a current store left at another
            // factor.
            if (fast_curr_store_ && fast_curr_store_->scaleFactor() != factor) releaseStore(fast_curr_store_);
            if (!fast_curr_store_) {
                fast_curr_store_ = reducedStoreOver(fast_store_, static_cast<std::int32_t>(factor), FALSE);
                if (statusFailed()) return fail();
            }
        }
    }
    // The region mask and the layer start store are made again at the new
    // factor on first use.
    if (region_mask_store_ && (!latest || region_mask_store_->scaleFactor() != factor))
        releaseStore(region_mask_store_);
    // Unlike the region mask, this store goes only when the factor differs, whichever checkpoint
    // the picture is at.
    if (layer_start_store_ && layer_start_store_->scaleFactor() != factor) layer_start_store_.reset();
}

void PICTURE::setFastModeAtWindowFactor() {
    ENGINE_ROUTINE;
    // Without a session or a current BRED, the mode is entered at factor 1 with an empty area.
    std::int32_t factor = 1;
    BBOX area;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    if (bred) {
        factor = bred->viewScaleFactor();
        bred->viewVisibleBBox(area);
    }
    noteFastModeChanged(TRUE);
    if (statusFailed()) return;
    setFastModeFactor(factor, area, FALSE);
}

void PICTURE::enterFastMode() {
    ENGINE_ROUTINE;
    if (fast_mode_factor_ != 0) return;
    setFastModeAtWindowFactor();
    if (statusFailed()) return;
    // The factor is not 0 now: the current layer records what changes.
    setDamageFlag();
    if (has_file_) beginUndoLevel();
    if (statusFailed()) return;
    if (theSession) theSession->broadcastChange(CHANGE_SUSPENDED);
}

// The last parameter is ignored. A call with the factor already in force changes nothing, and
// fast_mode_factor_ takes the new value only after the stores for it exist.
void PICTURE::setFastModeFactor(std::int32_t factor, const BBOX& area, Boolean) {
    ENGINE_ROUTINE;
    std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed() || factor == fast_mode_factor_) return;
    hideSelectionOutline();
    if (statusFailed()) return;
    deselectAllOperations(TRUE);
    if (!statusFailed()) setPixStoresForFastMode(factor);
    if (!statusFailed()) fast_mode_factor_ = factor;
    for (OP_LAYER* layer : layers) {
        if (statusFailed()) break;
        layer->noteScaleFactor(factor);
    }
    if (!statusFailed()) {
        // No level counts as valid any more, since what was rendered belongs to the old factor.
        valid_level_count_ = 0;
        OP_LAYER* current = current_layer_;
        // The change is noted from the head of the current layer's list; first stays null when the
        // list is empty or there is no layer.
        GRAPHIC* first = nullptr;
        if (GRAPHIC_LIST* list = current ? current->viewGraphicList() : nullptr) {
            GRAPHIC* member = nullptr;
            Boolean found = FALSE;
            list->pushCursor();
            if (!statusFailed()) list->viewFirst(&member, &found);
            if (!statusFailed() && found) first = member;
            list->popCursor();
        }
        BBOX changed, replay;
        if (!statusFailed()) noteGraphicChange(first, static_cast<BRED_OP*>(nullptr), area, &changed, &replay, FALSE);
        if (!statusFailed() && current) {
            // With updates suspended the layer is not made current again; the changed box is added
            // to its pending box and only that part of the display is updated.
            if (!updates_suspended_) {
                setCurrentOpLayer(current, TRUE);
            } else {
                addToLayerPendingBBox(changed);
                if (!statusFailed() && !changed.isEmpty()) updateDisplay(changed, FALSE);
            }
        }
    }
    // The outline comes back on every path.
    const bool failed = statusFailed();
    if (failed) openLevel();
    showSelectionOutline(TRUE);
    if (failed) clearError();
}

void PICTURE::leaveFastModeSteps() {
    ENGINE_ROUTINE;
    deselectAllOperations(TRUE);
    if (statusFailed()) return;
    // Cleared before the stores are set, so the steps below already run with the mode off.
    fast_mode_factor_ = 0;
    setPixStoresForFastMode(1);
    if (statusFailed()) return;
    noteFastModeChanged(FALSE);
    if (statusFailed()) return;
    OP_LAYER* current = current_layer_;
    std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    // The range runs from the first to the last layer with a fast mode box and includes unchanged
    // ones between: boxes on layers 1 and 3 of five give first 1 and last 3.
    std::int32_t first = -1, last = -1;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!layers[i]->viewFastModeBBox().isEmpty()) {
            if (first < 0) first = static_cast<std::int32_t>(i);
            last = static_cast<std::int32_t>(i);
        }
        layers[i]->noteScaleFactor(1);
        if (statusFailed()) return;
    }
    if (!current || current->viewFastModeBBox().isEmpty()) return;
    // The changed layers, from the first to the last, replay at full
    // resolution when the current one is made current again.
    const std::int32_t c = first;
    valid_level_count_ = std::min(valid_level_count_, c);
    // With first 1, last 3 and a valid count of 4, the count drops to 1 and layers 2 and 3 update
    // their boxes. Had the count been 0, layer 1 would update too.
    for (std::int32_t i = c; i <= last; ++i) {
        if (i > valid_level_count_) layers[static_cast<std::size_t>(i)]->updateBBox(this);
        if (statusFailed()) return;
    }
    valid_level_count_ = c;
    if (theSession) theSession->progressReport(1.0f);
    if (statusFailed()) return;
    // The last changed layer is made current before the one that was current at the start, so the
    // replay reaches that far even when the current layer lies lower.
    setCurrentOpLayer(layers[static_cast<std::size_t>(last)], FALSE);
    if (statusFailed()) return;
    setCurrentOpLayer(current, TRUE);
}

void PICTURE::leaveFastMode() {
    ENGINE_ROUTINE;
    if (fast_mode_factor_ == 0) return;
    if (theSession) theSession->progressBegin();
    if (statusFailed()) return;
    if (theSession) theSession->progressReport(0.05f);
    if (!statusFailed()) hideSelectionOutline();
    if (!statusFailed()) leaveFastModeSteps();
    // From here the progress display is ended and the outline shown even after a failure; the undo
    // level and the broadcast follow only on success.
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (theSession) theSession->progressEnd();
    showSelectionOutline(TRUE);
    if (failed) {
        clearError();
        return;
    }
    if (statusFailed()) return;
    if (has_file_) beginUndoLevel();
    if (statusFailed()) return;
    if (theSession) theSession->broadcastChange(CHANGE_SUSPENDED);
}

void PICTURE::noteZoomChanged(std::int32_t level, const BBOX& area) {
    ENGINE_ROUTINE;
    if (fast_mode_factor_ == 0) return;
    // Negative levels are zoomed out: -1 gives factor 2 and -3 gives 4. Level 0 and above give 1,
    // which keeps fast mode on.
    setFastModeFactor(level < 0 ? 1 - level : 1, area, TRUE);
}
