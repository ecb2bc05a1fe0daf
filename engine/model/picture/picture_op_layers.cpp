// PICTURE: the op-layer stack. Layer 0 replays into the picture's own
// stores; every higher layer keeps a store of its own and is composed over
// the layers below it on the work store's layer levels.
#include <cstdio>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/layers/spot_color_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/picture_tiles.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Keeps a stack of op layers in step with the layer levels of the work store: layer n is composed
// on level n over level n - 1. Making a layer current switches the store, replays the layer if it
// is stale and updates the display; adding and removing layers both go through that switch. The
// shared state is current_layer_, its index and valid_level_count_, where a level counts as up to
// date if its number is below that count. Functions that move the store's current level to read
// the level below must have it put back afterwards. Failures travel through the status stack, so
// it is tested after nearly every step.
constexpr const char* LOC_ADD_LAYER =
    "PICTURE::addOpLayer( OP_LAYER **op_layer_ptr_ptr, Otype pix_type,                                "
    "const SPOT_COLOR*  spot_color_ptr, const BBOX* bound_bbox_ptr ) ";
constexpr const char* LOC_START_STORE =
    "PICTURE::genOpLayerStartPixStore( PIX_STORE **pix_store_ptr_ptr, COLOR *bg_color_ptr )";
constexpr const char* LOC_SET_CURRENT = "PICTURE::setCurrentOpLayer( OP_LAYER*, Boolean )";
constexpr const char* LOC_REMOVE_LAYER = "PICTURE::removeOpLayer( OP_LAYER* )";

// One progress range through the session, closed on every way out (a
// failure stays reported).
class LAYER_PROGRESS {
public:
    LAYER_PROGRESS() {
        if (theSession) theSession->progressBegin();
        // Stays false when there is no session or the begin failed, so the destructor ends only a
        // range that was really opened.
        open_ = theSession != nullptr && !statusFailed();
    }
    ~LAYER_PROGRESS() {
        if (!open_ || !theSession) return;
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        // An earlier failure would still be pending while progressEnd runs, so the call gets a
        // status level of its own, which is cleared again below.
        if (failed) openLevel();
        theSession->progressEnd();
        if (failed) clearError();
    }
    static void report(float fraction) {
        if (theSession) theSession->progressReport(fraction);
    }
    LAYER_PROGRESS(const LAYER_PROGRESS&) = delete;
    LAYER_PROGRESS& operator=(const LAYER_PROGRESS&) = delete;

private:
    bool open_ = false;
};

using picture_tiles::forEachTile;
using picture_tiles::withTile;

// The layer's pixels over the tile within the part: a spot-colour layer
// paints its display colour through its coverage, any other layer is
// composed over at full opacity.
void composeLayerTiles(OP_LAYER* layer, PIX_STORE* layer_store, TILE* upper, const BBOX& part) {
    // Stays null for an ordinary layer, and that is what picks the plain composite in the loop
    // below.
    COLOR* spot = nullptr;
    if (layer->isSpotColorLayer()) static_cast<SPOT_COLOR_LAYER*>(layer)->viewDisplayColor(&spot);
    forEachTile(layer_store, part, [&](std::int32_t r, std::int32_t c, const BBOX& piece) {
        withTile(layer_store, &PIX_STORE::viewTile, r, c, [&](TILE* own) {
            if (spot) upper->compositeTileWithSpotColor(own, piece, spot);
            else upper->compositeTile(own, piece, LONG_POINT(0, 0), 1.0f, TRUE);
        });
    });
}

// The tile below copied into the upper tile within the part and the layer's
// pixels composed over it: in one pass where one tile of the layer's store
// holds the whole part (an ordinary layer over tiles of the same size).
void composeLayerOverTile(OP_LAYER* layer, PIX_STORE* layer_store, TILE* upper, TILE* lower, const BBOX& part) {
    // The ends start below the beginnings, so a range that is not filled in counts as "not one
    // tile" and takes the two-step way.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    layer_store->viewTileRange(part, &r0, &c0, &r1, &c1);
    BBOX own_box;
    if (r0 == r1 && c0 == c1) layer_store->viewTileBBox(r0, c0, &own_box);
    // One pass needs a single tile that covers the whole part. A part reaching over columns 3 and
    // 4 gives c0 = 3 and c1 = 4, so the lower tile is copied first and the layer's tiles are
    // composed over it one by one.
    if (layer->isSpotColorLayer() || r0 != r1 || c0 != c1 || part.clippedTo(own_box) != part) {
        upper->copyFrom(lower, LONG_POINT(0, 0), &part);
        if (!statusFailed()) composeLayerTiles(layer, layer_store, upper, part);
        return;
    }
    withTile(layer_store, &PIX_STORE::viewTile, r0, c0, [&](TILE* own) { upper->composeTileOver(own, lower, part); });
}

// A store with layer levels (the file-backed current stores).
bool hasLayerLevels(PIX_STORE* store) { return store && store->viewLayerLevelCount() >= 0; }

}  // namespace

// Turns an opacity into a code from 0 to 255. Pixel types 0 and 14 are not supported: they print a
// message and give 0, the same code as fully transparent.
std::int32_t PICTURE::opacityCode(Otype pix_type, float opacity) {
    if (pix_type == 0 || pix_type == 14) {
        std::fputs("This operation is not yet implemented..\n", stdout);
        return 0;
    }
    // Written as a negated comparison so that a NaN also ends up as 0 and never reaches the cast.
    if (!(opacity > 0.0f)) return 0;
    if (opacity >= 1.0f) return 255;
    // The cast cuts off the fraction: 0.5 gives 127.5 and so 127. Only an opacity of 1 or more
    // gives 255.
    return static_cast<std::int32_t>(opacity * 255.0f);
}

// ---------------------------------------------------------------------------
// The current layer

void PICTURE::setCurrentOpLayer(OP_LAYER* layer, Boolean redisplay) {
    ENGINE_ROUTINE;
    if (!layer) return;
    // Declared before the early returns below so that its destructor closes the progress range on
    // each of them.
    LAYER_PROGRESS progress;
    if (statusFailed()) return;
    // Nothing to do only if the layer is current, its level is counted as valid and it is
    // rendered. Clearing any one of these, as removeOpLayer does for the base layer, forces the
    // full switch.
    if (layer == current_layer_ && current_layer_index_ < valid_level_count_ && layer->isRendered()) return;
    makeOpLayerCurrent(layer, redisplay);
}

// Does the switch without the shortcut test of setCurrentOpLayer. With at most one layer it only
// replays and displays; otherwise it moves the work store's level, replays the layer if
// switchWorkStoreTo asks for it and refreshes what either layer showed.
void PICTURE::makeOpLayerCurrent(OP_LAYER* layer, Boolean redisplay) {
    ENGINE_ROUTINE;
    OP_LAYER* old = current_layer_;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;

    // A single layer has no level below it, so no level is switched and the layer replays
    // directly.
    if (layers.size() <= 1) {
        if (!layer->isRendered() && !updates_suspended_) {
            LAYER_PROGRESS::report(0.9f);
            layer->replayOn(this);
            if (statusFailed()) return;
        }
        if (!redisplay) return;
        // With no updated box noted, the joined rendered boxes of the layers are displayed
        // instead.
        if (updated_box_.isEmpty()) viewOpLayersBBox(&updated_box_);
        if (statusFailed()) return;
        LAYER_PROGRESS::report(1.0f);
        if (!updated_box_.isEmpty()) updateDisplay(updated_box_, FALSE);
        return;
    }

    // The selections, their shapes and the temporary tool are dropped before the layer changes,
    // while current_layer_ is still the old one. Away from the latest checkpoint they are left as
    // they are.
    if (isAtLatestCkpt()) {
        dropSelection(FALSE);
        if (statusFailed()) return;
        if (SELECTION* second = viewSecondSelection()) second->clear(FALSE);
        if (statusFailed()) return;
        hideSelectionShapes();
        if (statusFailed()) return;
        if (theSession && theSession->viewToolManager()) theSession->viewToolManager()->popTemporaryTool();
        if (statusFailed()) return;
    }

    const std::int32_t b = viewOpLayerIndex(layer);
    if (statusFailed()) return;
    // A layer that is not in the current list is refused here, before the work store or
    // current_layer_ has been touched.
    if (b < 0) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SET_CURRENT);
        return;
    }
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    BBOX shown;
    const bool compose = switchWorkStoreTo(layer, b, redisplay ? &shown : nullptr);
    if (statusFailed()) return;
    // The link in the root is set only after the switch succeeded, so a failed switch leaves the
    // old link in place.
    if (root_) root_->setLinkAt(PICTURE_ROOT::CURRENT_OP_LAYER_LINK, layer);

    LAYER_PROGRESS::report(0.7f);
    if (statusFailed()) return;
    // While updates are suspended the layer becomes current but is not replayed here.
    if (compose && !updates_suspended_) {
        changed_box_ = BBOX();
        layer->replayOn(this);
        if (statusFailed()) return;
    }
    refreshRubberBand();
    if (statusFailed()) return;
    // Only a layer that was really left loses its graphic cache; making the same layer current
    // again keeps it.
    if (old && old != layer) dropGraphicCache(old);
    if (statusFailed()) return;
    if (has_file_ && !layer_level_held_) beginPictureLevel();
    if (statusFailed()) return;
    LAYER_PROGRESS::report(1.0f);
    if (statusFailed() || !redisplay) return;

    if (hasLayerLevels(work)) {
        // The box in shown was taken before the switch and this one after it. Their union covers
        // what the old layer displayed as well as what the new one does, so nothing of the old
        // layer stays on the display.
        BBOX again;
        work->viewCachedBBox(&again);
        if (statusFailed()) return;
        shown.expandToInclude(again);
    }
    if (!shown.isEmpty()) updateDisplay(shown, FALSE);
    if (statusFailed()) return;
    if (theSession) theSession->noteSelectionChange(TRUE);
}

// Moves the work store to the level below layer b, updates valid_level_count_ and makes the layer
// current. The result tells the caller whether the layer must be replayed. If shown is given, it
// receives the cached box as it was before the switch.
bool PICTURE::switchWorkStoreTo(OP_LAYER* layer, std::int32_t b, BBOX* shown) {
    ENGINE_ROUTINE;
    OP_LAYER* old = current_layer_;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    bool compose = false;
    Boolean updated = FALSE;
    if (hasLayerLevels(work)) {
        // Layer b needs b + 1 levels. With b = 2 and two levels the store grows to three, and the
        // added level has no composite yet, so the layer must be replayed.
        if (work->viewLayerLevelCount() <= b) {
            work->adjustLayerLevels(b + 1);
            if (statusFailed()) return false;
            compose = true;
        }
        if (shown) work->viewCachedBBox(shown);
        if (statusFailed()) return false;
        // The layer is composed over level b - 1, so that is the level switched to; for the base
        // layer this passes -1.
        work->switchToLayer(b - 1, &updated);
        if (statusFailed()) return false;
    }

    const std::int32_t old_index = current_layer_index_;
    const bool old_settled = old && old->viewChangedBBox().isEmpty();
    // Two cases set the count to old_index + 1. Leaving layer 2 with a count of 2 and no pending
    // change settles its level, and the count grows to 3. If the switch reports an update while
    // the old layer is 1 and the count is 4, the count falls to 2, since levels 2 and 3 were
    // composed over the older content.
    if ((old_index == valid_level_count_ && old_settled) || (updated && old_index < valid_level_count_))
        valid_level_count_ = old_index + 1;

    // Assigned only now because the count above is worked out from the layer being left.
    current_layer_ = layer;
    current_layer_index_ = b;
    // Replay is needed for a newly added level, for a level not counted as valid, or for a layer
    // that is not rendered. The count used here is the one just updated.
    return compose || b >= valid_level_count_ || !layer->isRendered();
}

// ---------------------------------------------------------------------------
// Adding and removing layers

void PICTURE::addOpLayer(OP_LAYER** out, Otype pix_type, const SPOT_COLOR* spot_color_ptr,
                         const BBOX* bound_bbox_ptr) {
    ENGINE_ROUTINE;
    // The caller sees null on each failure; the layer is handed out only once it is in the list
    // and current.
    if (out) *out = nullptr;
    OP_LAYER_LIST* list = nullptr;
    if (root_) root_->viewCurrentOpLayerList(&list);
    if (statusFailed()) return;
    if (!list) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ADD_LAYER);
        return;
    }
    BBOX bounder;
    // Without a given bound the layer takes the picture's own box.
    if (bound_bbox_ptr) bounder = *bound_bbox_ptr;
    else viewBBox(&bounder);

    OP_LAYER* layer = nullptr;
    if (spot_color_ptr) {
        layer = new (std::nothrow)
            SPOT_COLOR_LAYER(pix_type, bounder, spot_color_ptr,
                             ImplConstr::detached(SPOT_COLOR_LAYER::CLASS_ID, SPOT_COLOR_LAYER::BODY_SIZE,
                                                  SPOT_COLOR_LAYER::LINK_SIZE));
    } else {
        layer = new (std::nothrow) OP_LAYER(
            pix_type, bounder, ImplConstr::detached(OP_LAYER::CLASS_ID, OP_LAYER::BODY_SIZE, OP_LAYER::LINK_SIZE));
    }
    if (!layer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_LAYER);
        return;
    }
    // The constructors report failures through the status, so a non-null pointer alone does not
    // mean a usable layer. It is not in the list yet and can simply be deleted.
    if (statusFailed()) {
        delete layer;
        return;
    }
    // The end of the list is the top of the stack, so the new layer is composed over the existing
    // ones.
    list->addAtEnd(layer);
    if (statusFailed()) {
        delete layer;
        return;
    }
    writeTree();
    if (statusFailed()) return;

    if (theSession) theSession->beginProgressDisplay(1, nullptr);
    if (statusFailed()) return;
    setCurrentOpLayer(layer, TRUE);
    if (statusFailed()) {
        // The layer goes again; the first failure is the one reported.
        openLevel();
        removeOpLayer(layer);
        if (theSession) theSession->endProgressDisplay();
        clearError();
        return;
    }
    if (theSession) theSession->endProgressDisplay();
    if (statusFailed()) return;
    if (out) *out = layer;
    if (theSession) theSession->notifyApp();
}

// Removes a layer with its lenses and graphics. A layer above the base is deleted; the base layer
// stays in the list and is only emptied. A null layer is turned away first, because
// viewOpLayerIndex would take null to mean the current layer.
void PICTURE::removeOpLayer(OP_LAYER* layer) {
    ENGINE_ROUTINE;
    if (!layer) return;
    const std::int32_t a = viewOpLayerIndex(layer);
    if (statusFailed()) return;
    if (a < 0) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_REMOVE_LAYER);
        return;
    }
    hideOverlays(TRUE);
    if (statusFailed()) return;
    if (SELECTION* selection = viewSelection()) selection->clear(FALSE);
    if (statusFailed()) return;
    if (region_layer_) region_layer_->removeAllRegions(TRUE);
    if (statusFailed()) return;
    flushSelections();
    if (statusFailed()) return;

    // The layer below becomes current before anything is deleted, so current_layer_ no longer
    // points to the layer that goes. Removing layer 3 makes layer 2 current.
    if (a > 0) {
        OP_LAYER* below = nullptr;
        viewOpLayerAt(a - 1, &below);
        if (statusFailed()) return;
        setCurrentOpLayer(below, TRUE);
    } else {
        // The base layer has nothing below to switch to; its box is brought up to date while its
        // graphics are still in the list.
        layer->updateBBox(this);
    }
    if (statusFailed()) return;

    // The layer's lenses and graphics go.
    if (LENS_LIST* lenses = layer->viewLensList()) lenses->removeAll();
    if (statusFailed()) return;
    if (GRAPHIC_LIST* graphics = layer->viewGraphicList()) {
        // The members are copied out first because removeAll empties the list, and the graphics
        // may be deleted only when the list no longer refers to them.
        const std::vector<GRAPHIC*> members = graphicsOf(graphics);
        if (statusFailed()) return;
        graphics->removeAll();
        if (statusFailed()) return;
        for (GRAPHIC* graphic : members) {
            letGoOf(graphic);
            // A lens goes through deleteLensWithRegion so that its region goes with it; other
            // graphics are deleted directly.
            if (auto* lens = dynamic_cast<LENS*>(graphic)) deleteLensWithRegion(lens);
            else delete graphic;
        }
    }

    if (a > 0) {
        OP_LAYER_LIST* list = nullptr;
        if (root_) root_->viewCurrentOpLayerList(&list);
        if (statusFailed()) return;
        // Taken out of the list before the delete, so that the list never holds a dangling
        // pointer.
        if (list) list->removeMember(layer);
        if (statusFailed()) return;
        delete layer;
        PIX_STORE* work = nullptr;
        _viewWorkPixStore(&work);
        // Cuts the store to levels 0 to a - 1. Removing layer 1 of four leaves one level; the
        // former layers 2 and 3 are now 1 and 2 and get levels again when they are made current.
        if (hasLayerLevels(work)) work->adjustLayerLevels(a);
        if (statusFailed()) return;
    } else {
        // The base layer stays, empty, and is replayed without its graphics.
        layer->markUnrendered();
        // With -1 no level counts as valid, not even level 0, so the call below cannot take the
        // shortcut in setCurrentOpLayer.
        valid_level_count_ = -1;
        setCurrentOpLayer(layer, TRUE);
        if (statusFailed()) return;
    }
    writeTree();
    if (statusFailed()) return;
    showOverlays();
}

// ---------------------------------------------------------------------------
// Queries

std::int32_t PICTURE::viewOpLayerIndex(const OP_LAYER* layer) {
    // A null layer stands for the current one. The position starts at -1, which callers test as
    // "not in the list".
    std::int32_t position = -1;
    viewOpLayerPosition(const_cast<OP_LAYER*>(layer ? layer : current_layer_), &position);
    return position;
}

// Gives the layer at an index counted from the bottom. An index below 0 or past the top gives null
// without reporting a failure, so callers test the pointer.
void PICTURE::viewOpLayerAt(int index, OP_LAYER** out) {
    *out = nullptr;
    if (index < 0) return;
    const auto layers = currentOpLayers();
    if (static_cast<std::size_t>(index) < layers.size()) *out = layers[static_cast<std::size_t>(index)];
}

void PICTURE::viewOpLayersBBox(BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    for (OP_LAYER* layer : currentOpLayers()) {
        BBOX rendered;
        layer->viewRenderedBox(this, &rendered);
        // On a failure the box holds only the layers joined so far, so it must not be used without
        // a look at the status.
        if (statusFailed()) return;
        out->expandToInclude(rendered);
    }
}

// ---------------------------------------------------------------------------
// Replaying and composing one layer

void PICTURE::replayOpLayer(OP_LAYER* layer) {
    ENGINE_ROUTINE;
    if (!layer) return;
    const std::int32_t a = viewOpLayerIndex(layer);
    if (statusFailed()) return;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    if (a <= 0 || !hasLayerLevels(work)) {
        // The base layer (or a picture without layer levels): its graphics
        // replay straight into the picture's stores.
        setChangeBBoxes(layer->viewRenderBBox(), layer->viewRefreshBBox());
        // A count of 0 says that no level is settled yet. Level 0 is counted later, when
        // switchWorkStoreTo leaves this layer with no change pending.
        if (a == 0) {
            valid_level_count_ = 0;
            layer_colour_ = nullptr;
        }
        const std::int32_t saved_level = layer_level_;
        // An index of -1, a layer outside the list, is rendered as level 0.
        layer_level_ = a < 0 ? 0 : a;
        renderOpLayer(layer);
        layer_level_ = saved_level;
        if (statusFailed()) return;
        // The updated box is replaced here, while the path for higher layers below only lets it
        // grow.
        updated_box_ = changed_box_;
        layer->clearContentChanged();
        return;
    }

    // 1. The levels up to this layer's; the level below made current.
    if (work->viewLayerLevelCount() < a + 1) work->adjustLayerLevels(a + 1);
    if (statusFailed()) return;
    const std::int32_t saved_level = work->viewCurrLayerLevel();
    // Puts the store's level back on each return below, also after a failure. A pending failure is
    // shielded by a status level of its own, so that the restore can run and the first failure
    // stays the one reported.
    struct LEVEL_BACK {
        PIX_STORE* store;
        std::int32_t level;
        ~LEVEL_BACK() {
            ENGINE_ROUTINE;
            const bool failed = statusFailed();
            if (failed) openLevel();
            store->setCurrLayerLevel(level);
            if (failed) clearError();
        }
    } level_back{work, saved_level};
    work->setCurrLayerLevel(a - 1);
    if (statusFailed()) return;

    // 2. The layer below first, when its level is not up to date.
    OP_LAYER* below = nullptr;
    viewOpLayerAt(a - 1, &below);
    if (statusFailed()) return;
    // Level a - 1 is good only if the count is at least a. For a = 3 and a count of 2, level 2 is
    // stale and layer 2 is replayed first; composing over it as it stands would bring old pixels
    // into this level.
    if (below && (valid_level_count_ < a || !below->isRendered())) {
        if (below->viewRenderBBox().isEmpty() && below->viewRefreshBBox().isEmpty()) work->flushCurrLayer(FALSE);
        if (statusFailed()) return;
        below->markUnrendered();
        below->replayOn(this);
        if (statusFailed()) return;
        // Set once more because replaying the layer below can leave another level current.
        work->setCurrLayerLevel(a - 1);
        if (statusFailed()) return;
    }

    // 3. This layer's level is the one made now.
    valid_level_count_ = a;
    // Converted before the store is fetched, so that the layer is replayed and composed in the
    // picture's pixel type.
    if (layer->viewPixelType() != viewPixelType()) layer->convertPixelTypeTo(viewPixelType());
    if (statusFailed()) return;
    COLOR* colour = nullptr;
    layer->viewColor(&colour);
    layer_colour_ = colour;

    // 4. A hidden layer adds nothing.
    if (!layer->isShown()) return;

    // 5. The layer's own store, replayed over the start store when needed:
    // a layer in a store just made, or whose content changed, or not up to
    // date over the first start store, replays its whole box; an up-to-date
    // layer with a change noted on it (an image pasted, a lens drawn or
    // moved) replays over the changed box, so that the change is in its
    // store before the store is composed.
    PIX_STORE* own = nullptr;
    Boolean is_new = FALSE;
    viewLayerStore(layer, &own, &is_new);
    if (statusFailed()) return;
    setChangeBBoxes(layer->viewRenderBBox(), layer->viewRefreshBBox());
    // Replays the layer's graphics over a start store into its own store. layer_level_ names this
    // layer only during the replay and is then put back.
    const auto replayInto = [&](PIX_STORE* start) {
        const std::int32_t saved_replay_level = layer_level_;
        layer_level_ = a;
        _replay(changed_box_, change_replay_box_, layer->viewGraphicList(), start, own, FALSE);
        layer_level_ = saved_replay_level;
    };
    // An up-to-date layer replays only its changed box. If that box is empty the replay is
    // skipped, and the existing store goes straight to the composite.
    if (layer->isRendered() && !is_new && !layer->hasContentChanged()) {
        if (!changed_box_.isEmpty()) {
            PIX_STORE* start = nullptr;
            viewOpLayerStartPixStore(&start);
            if (!statusFailed()) replayInto(start);
            if (statusFailed()) return;
        }
    } else {
        bool replay = is_new || layer->hasContentChanged();
        // Without a start store one has to be made, and the layer is then replayed even if its
        // content did not change.
        if (!layer_start_store_) {
            PIX_STORE* start = nullptr;
            genOpLayerStartPixStore(&start, nullptr);
            if (statusFailed()) return;
            replay = true;
        }
        if (replay) {
            layer->updateBBox(this);
            if (statusFailed()) return;
            if (layer->hasContentChanged() && !is_new) {
                // What the layer showed before its graphics changed may lie
                // anywhere in its store: the store is rendered whole.
                BBOX all;
                own->viewBBox(&all);
                BBOX render = layer->viewRenderBBox(), refresh = layer->viewRefreshBBox();
                render.expandToInclude(all);
                refresh.expandToInclude(all);
                layer->setRenderBBox(render);
                layer->setRefreshBBox(refresh);
            }
            // Set again because updateBBox and the widening above may have changed the layer's
            // boxes since they were first read.
            setChangeBBoxes(layer->viewRenderBBox(), layer->viewRefreshBBox());
            replayInto(layer_start_store_.get());
            if (statusFailed()) return;
            layer->clearContentChanged();
            // A store made now holds the layer as its graphics stand: its
            // committed state, which no undo takes back.
            if (is_new) own->commit();
            if (statusFailed()) return;
        }
    }

    // 6. - 7. The composite of this level over the updated box.
    const Boolean other = a != viewOpLayerIndex(nullptr) ? TRUE : FALSE;
    if (statusFailed()) return;
    // The box is widened, not replaced, so areas updated earlier are composed again with this
    // change.
    updated_box_.expandToInclude(changed_box_);
    composeLayerOver(layer, own, a, updated_box_, other, FALSE);
}

// Rebuilds a level tile by tile: the tile from the level below is the ground and the layer's
// pixels go over it. It leaves the store's current level changed, so callers save the level and
// put it back.
void PICTURE::composeLayerOver(OP_LAYER* layer, PIX_STORE* layer_store, std::int32_t level, const BBOX& box,
                               Boolean other_layer, Boolean show) {
    ENGINE_ROUTINE;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    if (!work || !layer_store) return;
    BBOX whole;
    work->viewBBox(&whole);
    forEachTile(work, box.clippedTo(whole), [&](std::int32_t r, std::int32_t c, const BBOX& part) {
        TILE* upper = nullptr;
        TILE* lower = nullptr;
        // The order differs by case. For another layer the level is set explicitly, first to read
        // the lower tile and then to check out the upper one. For the current layer the upper tile
        // is opened for editing first, and only then is the level moved down for the lower tile.
        if (other_layer) {
            work->setCurrLayerLevel(level - 1);
            if (statusFailed()) return;
            work->viewLayerTile(r, c, &lower);
            if (statusFailed()) return;
            work->setCurrLayerLevel(level);
            if (!statusFailed()) work->checkoutTile(r, c, &upper);
        } else {
            work->editTile(r, c, &upper);
            if (statusFailed()) return;
            work->setCurrLayerLevel(level - 1);
            if (!statusFailed()) work->viewLayerTile(r, c, &lower);
        }
        if (!statusFailed()) composeLayerOverTile(layer, layer_store, upper, lower, part);
        if (lower) {
            // A tile that was obtained is released on both outcomes; after a failure the separate
            // call is used because the status is already set.
            if (statusFailed()) work->releaseTileAfterFailure(lower);
            else work->releaseTile(lower);
        }
        // The display gets the tile while it is still held, so this has to come before the
        // release.
        if (!statusFailed() && show) updateDisplay(upper, nullptr);
        if (upper) {
            if (statusFailed()) work->releaseTileAfterFailure(upper);
            else work->releaseTile(upper);
        }
    });
}

void PICTURE::composeCurrentLayer(const BBOX& box, Boolean show) {
    ENGINE_ROUTINE;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    // The base layer has no level below it and a store without levels has nothing to compose onto,
    // so both return without an error.
    if (!current_layer_ || !hasLayerLevels(work) || current_layer_index_ <= 0) return;
    PIX_STORE* own = nullptr;
    Boolean is_new = FALSE;
    viewLayerStore(current_layer_, &own, &is_new);
    if (statusFailed() || !own) return;
    const std::int32_t saved_level = work->viewCurrLayerLevel();
    composeLayerOver(current_layer_, own, current_layer_index_, box, FALSE, show);
    if (statusFailed()) openLevel();
    work->setCurrLayerLevel(saved_level);
}

void PICTURE::composeTileForDisplay(TILE* tile, const BBOX& box) {
    ENGINE_ROUTINE;
    // No display update happens during accumulation or a replay up to a point, and the layer is
    // not marked rendered either.
    if (accumulating_ || replaying_until_ || !tile) return;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    PIX_STORE* owner = nullptr;
    tile->viewPixStore(&owner);
    // A tile of the work or display store already holds the final pixels and is displayed as it
    // is.
    if (!work || owner == work || owner == display_store_ || current_layer_index_ <= 0) {
        updateDisplay(tile, nullptr);
    } else {
        // A tile of the current layer's own store: composed over the level
        // below into the work store, which the display is given.
        BBOX tile_box;
        tile->viewBBox(tile_box);
        composeCurrentLayer(box.clippedTo(tile_box), TRUE);
    }
    if (statusFailed()) return;
    if (current_layer_) current_layer_->markRendered();
}

void PICTURE::composeAreaForDisplay(BBOX* box) {
    ENGINE_ROUTINE;
    if (accumulating_ || replaying_until_ || !box) return;
    // Composed without showing, because the whole box is given to the display just below; showing
    // each tile as well would update it twice.
    if (current_layer_index_ != 0) composeCurrentLayer(*box, FALSE);
    if (statusFailed()) return;
    if (!box->isEmpty()) updateDisplay(*box, FALSE);
    if (statusFailed()) return;
    if (current_layer_) current_layer_->markRendered();
}

// ---------------------------------------------------------------------------
// Stores

void PICTURE::viewLayerStore(OP_LAYER* layer, PIX_STORE** out, Boolean* is_new) {
    const std::int32_t factor = fast_mode_factor_ != 0 ? fast_mode_factor_ : 1;
    std::uint32_t tile_w = 0, tile_h = 0;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    // The work store's tile size is passed on only at full scale. Equal tiles let
    // composeLayerOverTile work in one pass; at any other scale the sizes stay 0.
    if (work && factor == 1 && static_cast<std::int32_t>(work->scaleFactor()) == 1) work->viewTileSize(&tile_w, &tile_h);
    layer->viewCurrPixStore(out, factor, is_new, tile_w, tile_h);
}

void PICTURE::viewCurrentLayerStore(PIX_STORE** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    // During a replay the replay's own target is the current store, whichever layer is current.
    if (replaying_) {
        *out = replay_store_;
        return;
    }
    if (current_layer_ && current_layer_index_ != 0) {
        PIX_STORE* own = nullptr;
        Boolean is_new = FALSE;
        viewLayerStore(current_layer_, &own, &is_new);
        if (statusFailed()) return;
        // A store made by this very call does not hold the layer's graphics yet, so the layer is
        // replayed before the store is handed out.
        if (is_new) {
            current_layer_->updateBBox(this);
            if (statusFailed()) return;
            current_layer_->markUnrendered();
            current_layer_->replayOn(this);
            if (statusFailed()) return;
        }
        *out = own;
        return;
    }
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    *out = work ? work : display_store_;
}

void PICTURE::genOpLayerStartPixStore(PIX_STORE** out, COLOR* bg_color_ptr) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    std::int32_t factor = 1;
    if (fast_mode_factor_ != 0 && theSession) {
        BRED* bred = nullptr;
        theSession->viewCurrentBred(&bred);
        // In fast mode the start store is scaled by the current BRED's factor. Without one the
        // factor stays 1, and values below 1 are raised to 1.
        if (bred) factor = bred->viewScaleFactor();
        if (factor < 1) factor = 1;
    }
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    if (!work) work = display_store_;
    if (!work || !work->isSet()) {
        reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, LOC_START_STORE);
        return;
    }
    std::uint32_t width = 0, height = 0, tile_w = 0, tile_h = 0;
    work->viewSize(&width, &height);
    work->viewTileSize(&tile_w, &tile_h);
    float resolution = 72.0f;
    work->viewResolution(&resolution);
    if (statusFailed()) return;
    // The old start store is freed before the new one is made, so pointers handed out earlier end
    // here and a failure below leaves none.
    layer_start_store_.reset();
    // The given colour wins, then the current layer's. With neither, the layer_colour_ already set
    // stays in use.
    if (bg_color_ptr) {
        layer_colour_ = bg_color_ptr;
    } else if (current_layer_) {
        COLOR* colour = nullptr;
        current_layer_->viewColor(&colour);
        layer_colour_ = colour;
    }
    FAST_RASTER* store = FAST_RASTER::make(LOC_START_STORE);
    if (!store) return;
    // Clear at the layer's colour: a layer replays its graphics over nothing
    // and is composed over the layers below, so a layer without graphics
    // shows them unchanged.
    store->createWithColor(width, height, viewPixelType(), resolution, layer_colour_, tile_w, tile_h, factor, 0);
    if (statusFailed()) {
        openLevel();
        store->freeData();
        delete store;
        clearError();
        return;
    }
    // The picture owns the store; the pointer given out is borrowed and lasts until the next start
    // store is made.
    layer_start_store_.reset(store);
    if (out) *out = store;
}

void PICTURE::viewOpLayerStartPixStore(PIX_STORE** out) {
    ENGINE_ROUTINE;
    // Made on first use and kept for later calls. If making it fails, the result is null and the
    // failure stays in the status.
    if (!layer_start_store_) {
        COLOR* colour = nullptr;
        if (current_layer_) current_layer_->viewColor(&colour);
        PIX_STORE* made = nullptr;
        genOpLayerStartPixStore(&made, colour);
    }
    *out = layer_start_store_.get();
}

// A layer above the base replays over the clear start store, the base layer over the picture's
// replay base.
void PICTURE::viewReplayBaseStore(PIX_STORE** out) {
    if (current_layer_index_ != 0 && current_layer_) {
        viewOpLayerStartPixStore(out);
        return;
    }
    *out = replayBaseStore();
}

// ---------------------------------------------------------------------------
// The stencil and the selections

void PICTURE::viewStencil(REGION** out) { *out = root_ ? root_->viewStencil() : nullptr; }

// The stencil belongs to the root, so a picture without one reports an invalid invocation. The
// tree is written only after the root has taken the region.
void PICTURE::setStencil(REGION* region) {
    ENGINE_ROUTINE;
    if (!root_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "PICTURE::setStencil( REGION* )");
        return;
    }
    root_->setStencil(region);
    if (statusFailed()) return;
    writeTree();
}

void PICTURE::flushSelections() { storeSelections(); }
