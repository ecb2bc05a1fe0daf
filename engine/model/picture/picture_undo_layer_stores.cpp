// PICTURE: what outlives the reload of the tree in an undo or redo step of a
// picture on its own file (the graphics' caches, the upper op layers' own
// stores), and the end of the step with its way back (see picture.h).
#include <cstdint>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// One level of a store back or forward; the pages stepped are not needed.
void stepOneLevel(PIX_STORE* store, bool back) {
    if (!store) return;
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    back ? store->undo(&pages, &done) : store->redo(&pages, &done);
}

}  // namespace

PICTURE::KEPT_LAYER_STORES::~KEPT_LAYER_STORES() {
    for (ENTRY& entry : entries) OP_LAYER::discardOwnStore(entry.store);
}

void PICTURE::stepObjectsKeeping(bool back, Boolean* done, KEPT_LAYER_STORES* kept) {
    ENGINE_ROUTINE;
    std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    for (OP_LAYER* layer : layers) {
        layer->handOverCache(&cache_list_);
        if (statusFailed()) return;
    }
    // The first layer replays into the current store itself: it has no own
    // store to keep.
    try {
        if (layers.size() > 1) kept->entries.reserve(layers.size() - 1);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::undo( int )");
        return;
    }
    for (std::size_t i = 1; i < layers.size(); ++i) {
        PIX_STORE* store = nullptr;
        Boolean up_to_date = FALSE;
        layers[i]->releaseOwnStore(&store, &up_to_date);
        if (store) kept->entries.push_back({layers[i]->viewId(), layers[i]->viewBounderBBox(), store, up_to_date});
    }
    // A step that keeps the tree loaded keeps the layers as they are.
    const std::uint64_t unloads = viewUnloadCount();
    const PICTURE_ROOT* root = root_;
    const LIST_OF_OP_LAYER_LIST* layer_lists = layer_lists_;
    // One reference captured: the step is held by the function object
    // itself, with nothing allocated.
    struct STEP {
        PICTURE* picture;
        bool back;
        Boolean* done;
    } const step{this, back, done};
    shiftLevel([&step] {
        step.back ? step.picture->PERS_OBJECT_FILE::undo(step.done) : step.picture->PERS_OBJECT_FILE::redo(step.done);
    });
    if (statusFailed()) return;
    if (viewUnloadCount() != unloads || root_ != root || layer_lists_ != layer_lists) {
        layers = currentOpLayers();
        if (statusFailed()) return;
    }
    // The graphic caches now hold the rasters of the level left: their
    // previous rasters are those of the level reached. The graphics of the
    // level reached take theirs back.
    cache_list_.swapAll();
    for (OP_LAYER* layer : layers) {
        layer->adoptCache(&cache_list_);
        if (statusFailed()) return;
    }
    // A layer of the same entity and extent takes its store back; a layer
    // the step made, removed or resized replays into a new one.
    for (std::size_t i = 1; i < layers.size(); ++i) {
        for (KEPT_LAYER_STORES::ENTRY& entry : kept->entries) {
            if (!entry.store || entry.id != layers[i]->viewId() || !(entry.bounder == layers[i]->viewBounderBBox()))
                continue;
            layers[i]->adoptOwnStore(entry.store, entry.up_to_date);
            entry.store = nullptr;
            break;
        }
    }
}

void PICTURE::finishLevelStep(bool back, Boolean* done) {
    ENGINE_ROUTINE;
    showOverlays();
    if (!statusFailed()) _updateDisplayColorArray();
    if (!statusFailed()) return;
    // The picture goes back whole to the level it left: its stores and its
    // objects step the other way; the failure stays for the caller.
    *done = FALSE;
    openLevel();
    if (current_layer_index_ != 0 && current_layer_) {
        stepOneLevel(current_layer_->viewOwnStore(), !back);
        if (statusFailed()) clearError();
    }
    PIX_STORE* current = nullptr;
    viewCurrPixStore(&current);
    // The canvases showed the pages of the level left: they get them back.
    if (current && viewCanvasLayerCount() > 0) back ? current->_redo(this) : current->_undo(this);
    else stepOneLevel(current, !back);
    if (statusFailed()) clearError();
    Boolean stepped = FALSE;
    KEPT_LAYER_STORES kept;
    stepObjectsKeeping(!back, &stepped, &kept);
    if (statusFailed()) clearError();
    stepOneLevel(region_mask_store_, !back);
    if (statusFailed()) clearError();
    showOverlays();
    if (!statusFailed()) _updateDisplayColorArray();
    if (statusFailed()) clearError();
}
