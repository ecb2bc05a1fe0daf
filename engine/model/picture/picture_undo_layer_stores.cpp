// PICTURE: what outlives the reload of the tree in an undo or redo step of a
// picture on its own file (the graphics' caches, the upper op layers' own
// stores), and the end of the step with its way back (see picture.h).
#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_set>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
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

// ---------------------------------------------------------------------------
// A step across op layers

bool PICTURE::viewLayerState(LAYER_STATE* out) {
    ENGINE_ROUTINE;
    out->current = current_layer_ ? current_layer_->viewId() : 0;
    out->layers.clear();
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return false;
    try {
        out->layers.reserve(layers.size());
        for (OP_LAYER* layer : layers) {
            out->layers.push_back({layer->viewId(), {}});
            const std::vector<GRAPHIC*> graphics = graphicsOf(layer->viewGraphicList());
            if (statusFailed()) return false;
            std::vector<LAYER_STATE::ENTRY>& entries = out->layers.back().graphics;
            entries.reserve(graphics.size());
            for (GRAPHIC* graphic : graphics) {
                BBOX rendered;
                graphic->viewRenderedBox(this, &rendered);
                if (statusFailed()) return false;
                entries.push_back({graphic->viewId(), rendered});
            }
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::undo( int )");
        return false;
    }
    return true;
}

void PICTURE::renderLayersAfterStep(const LAYER_STATE& before, const STEPPED_STORES& stepped, BBOX* shown) {
    ENGINE_ROUTINE;
    using ENTRIES = std::vector<LAYER_STATE::ENTRY>;
    LAYER_STATE after;
    if (!viewLayerState(&after)) return;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed() || layers.empty() || layers.size() != after.layers.size()) return;
    const std::size_t n = layers.size();
    const auto was = [&](std::int32_t id) -> const LAYER_STATE::LAYER* {
        for (const LAYER_STATE::LAYER& layer : before.layers)
            if (layer.id == id) return &layer;
        return nullptr;
    };
    const auto sameIds = [](const ENTRIES& a, const ENTRIES& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const LAYER_STATE::ENTRY& x, const LAYER_STATE::ENTRY& y) { return x.id == y.id; });
    };
    // The area a changed list covers: the graphics that came or went, and
    // those kept from the first whose order changed on.
    BBOX area;
    const auto cover = [&area](const ENTRIES& from, const ENTRIES& to) {
        std::unordered_set<std::int32_t> in_from, in_to;
        for (const LAYER_STATE::ENTRY& entry : from) in_from.insert(entry.id);
        for (const LAYER_STATE::ENTRY& entry : to) in_to.insert(entry.id);
        ENTRIES kept_from, kept_to;
        for (const LAYER_STATE::ENTRY& entry : from) {
            if (in_to.count(entry.id)) kept_from.push_back(entry);
            else area.expandToInclude(entry.rendered);
        }
        for (const LAYER_STATE::ENTRY& entry : to) {
            if (in_from.count(entry.id)) kept_to.push_back(entry);
            else area.expandToInclude(entry.rendered);
        }
        std::size_t k = 0;
        while (k < kept_from.size() && k < kept_to.size() && kept_from[k].id == kept_to[k].id) ++k;
        for (std::size_t i = k; i < kept_from.size(); ++i) area.expandToInclude(kept_from[i].rendered);
        for (std::size_t i = k; i < kept_to.size(); ++i) area.expandToInclude(kept_to[i].rendered);
    };

    std::vector<char> listed, whole;
    bool other_changed = false;
    try {
        listed.assign(n, 0);
        whole.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const LAYER_STATE::LAYER* old = was(after.layers[i].id);
            if (old && sameIds(old->graphics, after.layers[i].graphics)) continue;
            listed[i] = 1;
            if (after.layers[i].id != after.current) other_changed = true;
            cover(old ? old->graphics : ENTRIES(), after.layers[i].graphics);
        }
        // A layer the step took away: what its graphics covered, and the
        // layers from its place on.
        std::size_t same = 0;
        while (same < n && same < before.layers.size() && before.layers[same].id == after.layers[same].id) ++same;
        if (same < n || before.layers.size() != n) {
            other_changed = true;
            for (std::size_t i = std::min(same, n - 1); i < n; ++i) whole[i] = 1;
            for (const LAYER_STATE::LAYER& old : before.layers) {
                bool kept = false;
                for (const LAYER_STATE::LAYER& now : after.layers) kept = kept || now.id == old.id;
                if (!kept) cover(old.graphics, ENTRIES());
            }
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::undo( int )");
        return;
    }
    const bool switched = before.current != after.current;
    if (!switched && !other_changed) return;
    if (switched) {
        // The stores' levels are not this level's: their steps are taken
        // back (a store without a level of its own would have gone back to
        // its committed pages).
        if (stepped.current_done) stepOneLevel(stepped.current, !stepped.back);
        if (!statusFailed() && stepped.own_done) stepOneLevel(stepped.own, !stepped.back);
        if (statusFailed()) return;
    }

    // The layer the store stands on (the one current before the step) and
    // the one the step made current: what either did in the level lies in
    // stores the step could not take back.
    const auto standing = static_cast<std::size_t>(std::clamp<std::int32_t>(current_layer_index_, 0,
                                                                            static_cast<std::int32_t>(n) - 1));
    OP_LAYER* final_layer = current_layer_;
    const auto found = std::find(layers.begin(), layers.end(), final_layer);
    if (!final_layer || found == layers.end()) {
        reportInvalidInvocation("PICTURE::undo( int )");
        return;
    }
    const auto final_at = static_cast<std::size_t>(found - layers.begin());
    if (switched) whole[standing] = whole[final_at] = 1;
    // Without a switch the current layer's stores stepped with this level:
    // they hold its pixels already.
    else listed[final_at] = whole[final_at] = 0;

    // What each layer renders: the base over the area (its whole box when
    // its list is unchanged), an upper layer its whole store. The levels
    // from the lowest of them up are composed again.
    BBOX whole_picture;
    viewBBox(&whole_picture);
    std::int32_t lowest = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!listed[i] && !whole[i]) continue;
        if (lowest < 0) lowest = static_cast<std::int32_t>(i);
        if (i > 0) {
            layers[i]->markContentChanged();
            continue;
        }
        layers[0]->markUnrendered();
        if (!listed[0]) continue;
        BBOX grown = area.clippedTo(whole_picture);
        if (grown.isEmpty()) continue;
        layers[0]->growForward(this, grown, nullptr, nullptr);
        if (statusFailed()) return;
    }
    if (lowest >= 0 && lowest < valid_level_count_) valid_level_count_ = lowest;

    // The level reached writes nothing: the root's changed box that the
    // replays widen is put back as the step found it.
    const BBOX root_changed = root_ ? root_->viewChangedBBox() : BBOX();
    current_layer_ = layers[standing];
    current_layer_index_ = static_cast<std::int32_t>(standing);
    BBOX switched_from;
    bool compose = false;
    if (standing != final_at) {
        compose = switchWorkStoreTo(final_layer, static_cast<std::int32_t>(final_at), &switched_from);
    } else {
        current_layer_ = final_layer;
        compose = static_cast<std::int32_t>(final_at) >= valid_level_count_ || !final_layer->isRendered();
    }
    if (statusFailed()) return;
    shown->expandToInclude(switched_from);
    if (compose && !updates_suspended_) {
        changed_box_ = BBOX();
        updated_box_ = BBOX();
        final_layer->replayOn(this);
        if (statusFailed()) return;
        shown->expandToInclude(updated_box_);
        clearOpLayerBoxes();
    }
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    if (standing != final_at && work && work->viewLayerLevelCount() >= 0) {
        BBOX now;
        work->viewCachedBBox(&now);
        if (statusFailed()) return;
        shown->expandToInclude(now);
    }
    shown->expandToInclude(area.clippedTo(whole_picture));
    if (root_ && !(root_->viewChangedBBox() == root_changed)) root_->setChangedBBox(root_changed);
}
