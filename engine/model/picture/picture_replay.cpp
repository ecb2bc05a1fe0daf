// PICTURE: the replay engine. What is replayed (the graphics of a list whose
// rendered boxes meet the replay box, in list order), where (the work store,
// clipped to the replay box), what is copied back (the changed box into the
// target), and the change note that computes the two boxes.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_tiles.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_REPLAY =
    "PICTURE::_replay( const BBOX&, const BBOX&,                         GRAPHIC_LIST *, PIX_STORE *, PIX_STORE *, "
    "Boolean )";
constexpr const char* LOC_REPLAY_LENS = "PICTURE::replay( LENS * )";
constexpr const char* LOC_REPLAY_UNTIL =
    "PICTURE::replayUntil(GRAPHIC*, GRAPHIC_LIST*, const BBOX&, PIX_STORE**, Boolean)";
constexpr const char* LOC_REPLAY_ON_CURRENT = "PICTURE::replayOnCurrent( GRAPHIC_LIST *, PIX_STORE ** )";

// The session's progress, counted so that the ranges opened here are closed
// on every way out.
class REPLAY_PROGRESS {
public:
    ~REPLAY_PROGRESS() { closeAll(); }
    void begin() {
        if (!theSession) return;
        theSession->progressBegin();
        ++open_;
    }
    void end() {
        if (!theSession || open_ == 0) return;
        --open_;
        theSession->progressEnd();
    }
    static void report(float fraction) {
        if (theSession) theSession->progressReport(fraction);
    }
    static void count(std::int32_t done, std::int32_t total) {
        if (theSession) theSession->progressReportCount(done, total);
    }
    // The ranges still open closed (after a failure, which stays reported).
    void closeAll() noexcept {
        if (open_ == 0) return;
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        while (open_ > 0) end();
        if (statusFailed()) clearError();
    }

private:
    std::int32_t open_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// The replay context: what a replay saves first and puts back on every way
// out.

struct PICTURE::REPLAY_CONTEXT {
    PICTURE* picture;
    BBOX damage_a;
    BBOX damage_b;
    char damage_flag = 0;
    REGION_LAYER* saved_layer;
    REGION_LAYER* temporary = nullptr;
    bool restored = false;

    explicit REPLAY_CONTEXT(PICTURE* p) : picture(p), saved_layer(p->region_layer_) {
        p->viewDamageBBoxes(&damage_a, &damage_b);
        p->viewDamageFlag(&damage_flag);
    }
    ~REPLAY_CONTEXT() { restore(); }
    REPLAY_CONTEXT(const REPLAY_CONTEXT&) = delete;
    REPLAY_CONTEXT& operator=(const REPLAY_CONTEXT&) = delete;

    // A temporary region layer on the saved layer's canvases becomes the
    // picture's; with damage, the saved layer's outline box (clipped to
    // the replay box in fast mode) is drawn on it at once. Then the root's
    // damage boxes are emptied and its flag cleared. FALSE after a failure.
    bool install(bool with_damage, const char* location) {
        ENGINE_ROUTINE;
        auto* layer = new (std::nothrow) REGION_LAYER(picture->file_path_.get(), picture, 1.0f, nullptr);
        if (!layer) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return false;
        }
        if (statusFailed()) {
            delete layer;
            return false;
        }
        temporary = layer;
        if (saved_layer) {
            CANVAS_LAYER_LIST* canvases = nullptr;
            saved_layer->viewCanvasLayerList(&canvases);
            if (statusFailed()) return false;
            if (canvases) {
                canvases->pushCursor();
                LL_Member member = nullptr;
                Boolean found = FALSE;
                for (canvases->viewFirst(&member, &found); found && !statusFailed();
                     canvases->viewNext(&member, &found))
                    layer->addCanvasLayer(static_cast<CANVAS_LAYER*>(member));
                if (statusFailed()) openLevel();
                canvases->popCursor();
                if (statusFailed()) return false;
            }
        }
        picture->region_layer_ = layer;
        if (with_damage && saved_layer) {
            BBOX box;
            saved_layer->viewRectangleBBox(&box);
            if (picture->isFastMode()) box = box.clippedTo(picture->replay_box_);
            if (!box.isEmpty()) layer->addDamage(box, TRUE);
            if (statusFailed()) return false;
        }
        picture->setDamageBBoxes(BBOX(), BBOX());
        picture->clearDamageFlag();
        return true;
    }

    // The temporary layer emptied and deleted, the saved one back, the
    // root's damage state as it was. A pending failure stays reported.
    void restore() noexcept {
        if (restored) return;
        restored = true;
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        if (temporary) {
            temporary->removeAllRegions(FALSE);
            if (statusFailed()) clearError();
            delete temporary;
            temporary = nullptr;
        }
        picture->region_layer_ = saved_layer;
        picture->setDamageBBoxes(damage_a, damage_b);
        if (damage_flag) picture->setDamageFlag();
        else picture->clearDamageFlag();
        if (statusFailed()) clearError();
    }
};

// ---------------------------------------------------------------------------
// Helpers

std::vector<GRAPHIC*> PICTURE::graphicsOf(GRAPHIC_LIST* list) {
    ENGINE_ROUTINE;
    std::vector<GRAPHIC*> graphics;
    if (!list) return graphics;
    list->pushCursor();
    if (statusFailed()) return graphics;
    GRAPHIC* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        if (member) graphics.push_back(member);
    if (statusFailed()) openLevel();
    list->popCursor();
    return graphics;
}

std::vector<OP_LAYER*> PICTURE::currentOpLayers() {
    ENGINE_ROUTINE;
    std::vector<OP_LAYER*> layers;
    if (!layer_lists_) return layers;
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    layer_lists_->pushCursor();
    if (statusFailed()) return layers;
    layer_lists_->viewLast(&last, &found);
    layer_lists_->popCursor();
    auto* list = found ? dynamic_cast<OP_LAYER_LIST*>(last) : nullptr;
    if (!list || statusFailed()) return layers;
    list->pushCursor();
    if (statusFailed()) return layers;
    PERS_OBJECT* member = nullptr;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        if (auto* layer = dynamic_cast<OP_LAYER*>(member)) layers.push_back(layer);
    if (statusFailed()) openLevel();
    list->popCursor();
    return layers;
}

Boolean PICTURE::meetsBox(GRAPHIC* graphic, const BBOX& box) {
    BBOX rendered;
    graphic->viewRenderedBox(this, &rendered);
    return !statusFailed() && rendered.meets(box) ? TRUE : FALSE;
}

void PICTURE::holdStateBelow(GRAPHIC* graphic, PIX_STORE* work) {
    ENGINE_ROUTINE;
    if (!graphic->hasErasingOp()) return;
    work->softCommit();
    if (!statusFailed()) work->mark();
}

void PICTURE::outlineGraphic(REGION_LAYER* layer, GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (!layer) return;
    layer->removeAllRegions(TRUE);
    if (statusFailed()) return;
    if (REGION* region = graphic->viewRegion()) layer->addRegion(region, TRUE);
}

void PICTURE::notePendingChange(GRAPHIC* graphic, const BBOX& box) {
    ENGINE_ROUTINE;
    BBOX changed, replay;
    noteGraphicChange(graphic, static_cast<BRED_OP*>(nullptr), box, &changed, &replay, FALSE);
    if (!statusFailed() && current_layer_) current_layer_->addToChangedBBox(changed);
}

using picture_tiles::forEachTile;
using picture_tiles::withTile;

void PICTURE::startFromRootMark(PIX_STORE* target, PIX_STORE* work, const BBOX& box) {
    ENGINE_ROUTINE;
    BBOX bounds;
    work->viewBBox(&bounds);
    const BBOX area = box.clippedTo(bounds);
    if (area.isEmpty()) return;
    forEachTile(work, area, [&](std::int32_t r, std::int32_t c, const BBOX& part) {
        withTile(target, &PIX_STORE::viewMarkedTile, r, c, [&](TILE* marked) {
            withTile(work, &PIX_STORE::editTile, r, c, [&](TILE* tile) { tile->replaceColor(marked, part); });
        });
    });
}

void PICTURE::copyBack(PIX_STORE* work, PIX_STORE* target, const BBOX& changed, Boolean checkout) {
    ENGINE_ROUTINE;
    BBOX bounds;
    target->viewBBox(&bounds);
    const BBOX area = changed.clippedTo(bounds);
    if (area.isEmpty()) return;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    target->viewTileRange(area, &r0, &c0, &r1, &c1);
    // Counts of 32 bits: a picture of more than 65,535 tiles counts on.
    const std::int32_t total = (r1 - r0 + 1) * (c1 - c0 + 1);
    std::int32_t k = 0;
    forEachTile(target, area, [&](std::int32_t r, std::int32_t c, const BBOX& part) {
        REPLAY_PROGRESS::count(++k, total);
        if (statusFailed()) return;
        withTile(target, checkout ? &PIX_STORE::checkoutTile : &PIX_STORE::editTile, r, c, [&](TILE* into) {
            // The work store's tiles over the part (one when both stores are
            // cut alike).
            forEachTile(work, part, [&](std::int32_t wr, std::int32_t wc, const BBOX& cell) {
                withTile(work, &PIX_STORE::viewTile, wr, wc, [&](TILE* from) { into->replacePixels(from, cell); });
            });
        });
    });
}

void PICTURE::releaseSnapshotStore() noexcept {
    if (!snapshot_store_) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    PIX_STORE* store = snapshot_store_;
    snapshot_store_ = nullptr;
    store->freeData();
    SCRATCH_MANAGER* scratch = scratch_;
    if (!scratch && theSession) theSession->viewScratchManager(&scratch);
    if (scratch) scratch->removeTmpStore(store);
    delete store;
    if (statusFailed()) clearError();
}

// ---------------------------------------------------------------------------
// _replay

void PICTURE::_replay(const BBOX& changed, const BBOX& replay, GRAPHIC_LIST* list, PIX_STORE* work,
                      PIX_STORE* target, Boolean freeze) {
    ENGINE_ROUTINE;
    // 1. The boxes kept, the context saved.
    changed_box_ = changed;
    change_replay_box_ = replay;
    REPLAY_CONTEXT context(this);
    store_choice_ = 0;

    // The stores: the work store (the active one by default) and the
    // target (the plain work store at the latest checkpoint or in fast
    // mode, else the snapshot store). Neither there: nothing is touched.
    if (!work) work = replayBaseStore();
    bool target_chosen = false;
    if (!target) {
        target_chosen = true;
        if (isAtLatestCkpt() || isFastMode()) _viewWorkPixStore(&target);
        else target = snapshot_store_;
    }
    if (!work || !target) {
        reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, LOC_REPLAY);
        return;
    }

    // 2. The work store becomes the replay store.
    REPLAY_PROGRESS progress;
    struct REPLAY_FLAGS {
        PICTURE* p;
        PIX_STORE* work;
        bool rolled_back = false;
        ~REPLAY_FLAGS() {
            ENGINE_ROUTINE;
            if (statusFailed()) {
                openLevel();
                if (!rolled_back) work->shallowRollback();
                if (statusFailed()) clearError();
            }
            p->replaying_ = FALSE;
            p->replay_store_ = nullptr;
            p->accumulating_ = FALSE;
            p->resetRefBBox();
        }
    } flags{this, work};
    work->setPicture(this);
    if (statusFailed()) return;
    replaying_ = TRUE;
    setReplayPixStore(work);
    setReplayBBox(replay);
    addToChangedBBox(changed);
    accumulating_ = TRUE;

    // 3. The list.
    if (!list) {
        std::vector<OP_LAYER*> layers = currentOpLayers();
        if (statusFailed()) return;
        list = layers.empty() ? _viewGraphicList() : layers.front()->viewGraphicList();
    }

    // 5. The graphics and the total work.
    std::vector<GRAPHIC*> graphics = graphicsOf(list);
    if (statusFailed()) return;
    std::int32_t total = 1;
    for (GRAPHIC* graphic : graphics) {
        if (meetsBox(graphic, replay)) ++total;
        if (statusFailed()) return;
    }

    // 6. The start: the root mark's ordinal, from the target's marked
    // pixels, else the first graphic.
    std::size_t start = 0;
    if (viewRootMark() && root_) {
        startFromRootMark(target, work, replay);
        if (statusFailed()) return;
        const std::int32_t ordinal = root_->viewMarkOrdinal();
        start = ordinal > 0 ? std::min(graphics.size(), static_cast<std::size_t>(ordinal)) : 0;
    }

    // 7. The outline of the graphic being replayed on a temporary layer.
    if (!graphics.empty()) {
        if (!context.install(true, LOC_REPLAY)) return;
    }

    // 8. The graphics in list order, the folded ones in front passed over.
    progress.begin();
    REPLAY_PROGRESS::report(0.5f);
    progress.begin();
    if (statusFailed()) return;
    while (start < graphics.size() && graphics[start]->isFolded()) ++start;
    std::int32_t n = 0;
    for (std::size_t i = start; i < graphics.size(); ++i) {
        GRAPHIC* graphic = graphics[i];
        REPLAY_PROGRESS::count(++n, total);
        if (statusFailed()) return;
        if (!meetsBox(graphic, replay)) {
            if (statusFailed()) return;
            continue;
        }
        holdStateBelow(graphic, work);
        if (statusFailed()) return;
        outlineGraphic(context.temporary, graphic);
        if (statusFailed()) return;
        graphic->replayOn(this);
        if (statusFailed()) return;
    }
    progress.end();
    if (statusFailed()) return;

    // 9. The changed box into the target.
    if (work != target) {
        Boolean checkout = FALSE;
        if (target_chosen) {
            std::int32_t current = -1;
            if (current_layer_) viewOpLayerPosition(current_layer_, &current);
            if (statusFailed()) return;
            if (layer_level_ != current) {
                target->setCurrLayerLevel(layer_level_);
                if (statusFailed()) return;
                checkout = TRUE;
            }
        }
        REPLAY_PROGRESS::report(1.0f);
        progress.begin();
        if (statusFailed()) return;
        copyBack(work, target, changed, checkout);
        if (statusFailed()) return;
        progress.end();
        if (statusFailed()) return;
    }

    // 10. The work store frozen when asked, always rolled back.
    progress.end();
    if (statusFailed()) return;
    if (freeze) {
        work->freeze();
        if (statusFailed()) return;
    }
    flags.rolled_back = true;
    work->shallowRollback();
    // 11. The flags, the replay box, the damage state and the region layer
    // come back as the guards leave.
}

// ---------------------------------------------------------------------------
// One lens

void PICTURE::replay(LENS* lens) {
    ENGINE_ROUTINE;
    if (!lens) return;
    BBOX rendered;
    lens->viewRenderedBox(this, &rendered);
    if (statusFailed()) return;
    if (updates_suspended_) {
        notePendingChange(lens, rendered);
        return;
    }
    REPLAY_CONTEXT context(this);
    struct ACCUMULATING {
        PICTURE* p;
        ~ACCUMULATING() { p->accumulating_ = FALSE; }
    } accumulating{this};
    if (!context.install(false, LOC_REPLAY_LENS)) return;
    accumulating_ = TRUE;
    if (REGION* region = lens->viewRegion()) context.temporary->addRegion(region, TRUE);
    if (statusFailed()) return;
    lens->replayOn(this);
    if (statusFailed()) return;
    context.temporary->removeAllRegions(TRUE);
    // The display composition of the lens's box belongs to the op layers'
    // display side; the replay itself never redisplays.
}

// ---------------------------------------------------------------------------
// Up to a graphic

void PICTURE::replayUntilCurrent(GRAPHIC* last, const BBOX& box, PIX_STORE** result) {
    replayUntil(last, _viewGraphicList(), box, result, FALSE);
}

void PICTURE::replayUntil(GRAPHIC* last, GRAPHIC_LIST* list, const BBOX& box, PIX_STORE** result, Boolean partial) {
    ENGINE_ROUTINE;
    // 1. The context; the base store (the active one: the op layers' own
    // start stores are kept by the op-layer display side).
    REPLAY_CONTEXT context(this);
    PIX_STORE* base = replayBaseStore();
    if (!base) {
        reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, LOC_REPLAY_UNTIL);
        return;
    }
    // 2. A copy of the base store when one is to be handed out.
    PIX_STORE* store = base;
    if (result) {
        releaseSnapshotStore();
        PIX_STORE* copy = nullptr;
        base->duplicate(&copy);
        if (statusFailed()) return;
        snapshot_store_ = copy;
        store = copy;
    }
    store->setPicture(this);
    if (statusFailed()) return;
    // 3. The flags.
    struct UNTIL_FLAGS {
        PICTURE* p;
        PIX_STORE** result;
        ~UNTIL_FLAGS() {
            p->replaying_until_ = FALSE;
            p->resetRefBBox();
            p->replaying_ = FALSE;
            p->replay_store_ = nullptr;
            if (result) *result = p->snapshot_store_;
        }
    } flags{this, result};
    replaying_ = TRUE;
    setReplayPixStore(store);
    store_choice_ = 0;
    setReplayBBox(box);
    replaying_until_ = TRUE;

    // 4. The graphics up to and including last (all when last is not in the
    // list): f folded, r not.
    std::vector<GRAPHIC*> graphics = graphicsOf(list);
    if (statusFailed()) return;
    std::size_t end = graphics.size();
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        if (graphics[i] == last) {
            end = i + 1;
            break;
        }
    }
    std::size_t folded = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (graphics[i]->isFolded()) ++folded;
    const auto r = static_cast<std::int32_t>(end - folded);
    if (r == 0) return;

    // 5. In step: the list walks with the current op layer's list.
    GRAPHIC_LIST* current_list = _viewGraphicList();
    std::vector<GRAPHIC*> current;
    if (list != current_list) {
        current = graphicsOf(current_list);
        if (statusFailed()) return;
        current.erase(current.begin(), std::find_if(current.begin(), current.end(),
                                                    [](GRAPHIC* g) { return !g->isFolded(); }));
    }
    bool in_step = true;

    // 6. The outline layer, the root's damage emptied.
    if (!context.install(false, LOC_REPLAY_UNTIL)) return;
    REPLAY_PROGRESS progress;
    progress.begin();
    if (statusFailed()) return;

    // 7. The graphics.
    std::int32_t n = 0;
    for (std::size_t i = folded; i < end; ++i) {
        GRAPHIC* graphic = graphics[i];
        REPLAY_PROGRESS::count(++n, r);
        if (statusFailed()) return;
        if (list != current_list && in_step) {
            const std::size_t k = i - folded;
            if (k >= current.size() || current[k] != graphic) in_step = false;
        }
        if (updates_suspended_) {
            BBOX rendered;
            graphic->viewRenderedBox(this, &rendered);
            if (statusFailed()) return;
            notePendingChange(graphic, rendered);
            if (statusFailed()) return;
            continue;
        }
        if (!meetsBox(graphic, box)) {
            if (statusFailed()) return;
            continue;
        }
        holdStateBelow(graphic, store);
        if (statusFailed()) return;
        context.temporary->removeAllRegions(TRUE);
        if (statusFailed()) return;
        const Boolean uses_cache = graphic->cacheable;
        if (graphic == last && partial) {
            // The last graphic outlined by its rendered box and replayed
            // without its cache; the replay stops there.
            BBOX rendered;
            graphic->viewRenderedBox(this, &rendered);
            if (statusFailed()) return;
            std::unique_ptr<RECTANGLE> rectangle(
                RECTANGLE::create(LONG_POINT(rendered.left, rendered.top), LONG_POINT(rendered.right, rendered.bottom)));
            if (!rectangle || statusFailed()) {
                if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REPLAY_UNTIL);
                return;
            }
            std::unique_ptr<REGION> outline(REGION::create(rectangle.get(), LOC_REPLAY_UNTIL));
            if (!outline || statusFailed()) {
                if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REPLAY_UNTIL);
                return;
            }
            context.temporary->addRegion(outline.get(), TRUE);
            if (!statusFailed()) {
                graphic->cacheable = FALSE;
                graphic->replayOn(this);
                graphic->cacheable = uses_cache;
            }
            if (statusFailed()) openLevel();
            context.temporary->removeAllRegions(FALSE);
            return;
        }
        if (REGION* region = graphic->viewRegion()) context.temporary->addRegion(region, TRUE);
        if (statusFailed()) return;
        if (!in_step) graphic->cacheable = FALSE;
        graphic->replayOn(this);
        graphic->cacheable = uses_cache;
        if (statusFailed()) return;
    }
    progress.end();
}

// ---------------------------------------------------------------------------
// Over a copy of the active store

void PICTURE::replayOnCurrent(GRAPHIC_LIST* list, const BBOX& box, PIX_STORE** result) {
    ENGINE_ROUTINE;
    releaseSnapshotStore();
    store_choice_ = 1;
    PIX_STORE* active = replayBaseStore();
    if (!active) {
        reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, LOC_REPLAY_ON_CURRENT);
        return;
    }
    PIX_STORE* copy = nullptr;
    active->duplicate(&copy);
    if (statusFailed()) return;
    snapshot_store_ = copy;
    copy->setPicture(this);
    if (statusFailed()) return;
    REPLAY_CONTEXT context(this);
    struct CURRENT_FLAGS {
        PICTURE* p;
        PIX_STORE** result;
        ~CURRENT_FLAGS() {
            p->replaying_until_ = FALSE;
            p->resetRefBBox();
            if (result) *result = p->snapshot_store_;
            p->replaying_ = FALSE;
            p->replay_store_ = nullptr;
        }
    } flags{this, result};
    setReplayPixStore(copy);
    replaying_ = TRUE;
    setReplayBBox(box);
    replaying_until_ = TRUE;
    std::vector<GRAPHIC*> graphics = graphicsOf(list ? list : _viewGraphicList());
    if (statusFailed() || graphics.empty()) return;
    if (!context.install(false, LOC_REPLAY_ON_CURRENT)) return;
    for (GRAPHIC* graphic : graphics) {
        context.temporary->removeAllRegions(TRUE);
        if (statusFailed()) return;
        if (!meetsBox(graphic, box)) {
            if (statusFailed()) return;
            continue;
        }
        if (REGION* region = graphic->viewRegion()) context.temporary->addRegion(region, TRUE);
        if (statusFailed()) return;
        graphic->replayOn(this);
        if (statusFailed()) return;
    }
}

// ---------------------------------------------------------------------------
// The change note

void PICTURE::noteGraphicChange(GRAPHIC* graphic, BRED_OP* op, const BBOX& area, BBOX* changed_out,
                                BBOX* replay_out, int no_clip) {
    ENGINE_ROUTINE;
    ++graphic_notes;
    noted_areas.push_back(area);
    noted_changes.push_back({graphic, op, area});
    std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    std::size_t at = 0;
    while (at < layers.size() && layers[at] != current_layer_) ++at;
    // Forward: the current layer from the graphic on, then every later
    // layer through all of its graphics.
    auto growForward = [&](BBOX& box) {
        if (at < layers.size()) propagateLayerDamage(layers[at], box, &box, graphic, op);
    };
    BBOX changed = area.isEmpty() ? BBOX() : area;
    if (isFastMode() && at < layers.size()) {
        // The later layers record the whole change; the current one starts
        // afresh.
        BBOX whole = changed;
        growForward(whole);
        if (statusFailed()) return;
        layers[at]->clearPendingBoxes();
    }
    // In fast mode only what the current edit window shows is replayed: the
    // area is clipped to its visible box, which is the active replay box
    // until both boxes are clipped.
    struct REPLAY_BOX_KEEPER {
        PICTURE* p;
        BBOX saved;
        ~REPLAY_BOX_KEEPER() { p->replay_box_ = saved; }
    } keeper{this, replay_box_};
    if (isFastMode() && !no_clip && theSession) {
        BRED* current = nullptr;
        theSession->viewCurrentBred(&current);
        BBOX visible;
        if (current && current->viewPicture() == this) current->viewVisibleBBox(visible);
        if (!visible.isEmpty()) {
            changed = changed.clippedTo(visible);
            replay_box_ = visible;
        }
    }
    growForward(changed);
    if (statusFailed()) return;
    // Backward: from the last layer back to the current one.
    BBOX replay = changed;
    accumulateLayerDamage(changed, &replay);
    if (statusFailed()) return;
    // Both within the active replay box (the whole picture outside a
    // replay).
    BBOX clip = replay_box_;
    if (clip.isEmpty()) viewBBox(&clip);
    changed_box_ = changed.clippedTo(clip);
    change_replay_box_ = replay.clippedTo(clip);
    if (changed_out) *changed_out = changed_box_;
    if (replay_out) *replay_out = change_replay_box_;
}

// ---------------------------------------------------------------------------
// Partial replay below an edited lens

void PICTURE::beginPartialReplay() {
    ENGINE_ROUTINE;
    LENS* lens = viewSelection()->viewFirstLens();
    if (!lens) return;
    lens->updateErasingFlag();
    std::vector<GRAPHIC*> graphics = graphicsOf(_viewGraphicList());
    if (statusFailed()) return;
    const auto at = std::find(graphics.begin(), graphics.end(), static_cast<GRAPHIC*>(lens));
    if (at == graphics.end() || at == graphics.begin()) {
        marked_store_ = nullptr;
        held_below_lens_ = FALSE;
        return;
    }
    GRAPHIC* below = *(at - 1);
    PIX_STORE* base = replayBaseStore();
    if (!base) {
        reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, "PICTURE::beginPartialReplay( )");
        return;
    }
    BBOX changed, replay;
    noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay, FALSE);
    if (statusFailed()) return;
    if (isRegionLayerPending()) {
        base->viewBBox(&replay);
        change_replay_box_ = replay;
    }
    replayUntilCurrent(below, replay, nullptr);
    if (statusFailed()) return;
    base->build();
    if (statusFailed()) return;
    marked_store_ = base;
    held_below_lens_ = TRUE;
    if (region_layer_) region_layer_->refresh(TRUE);
}

void PICTURE::endPartialReplay() {
    ENGINE_ROUTINE;
    PIX_STORE* held = marked_store_;
    marked_store_ = nullptr;
    held_below_lens_ = FALSE;
    if (!held) return;
    if (viewSelection()->viewMode() == SELECTION_LENSES) {
        if (LENS* lens = viewSelection()->viewFirstLens()) lens->updateErasingFlag();
    }
    held->unBuild();
}
