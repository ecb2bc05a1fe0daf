// PICTURE: change notes, batch updates (suspend and resume), the graphics of
// the current op layer, the selection display and the replay mark (see the
// block in picture.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// Turns edits of a picture into the areas to render and show again, either at once or gathered
// over a batch. While updates are suspended, changes only widen boxes on the op layers and set a
// flag; resuming measures the marked graphics, replays the span of changed layers once and then
// redisplays the damage. Adding and removing graphics feeds the same flag, so a batch knows
// whether it has work to do. The selection code takes objects out of the selection and the display
// before it deletes them, and the replay mark is a position stored on the picture's root. Most
// steps stop at the first failed status, so their order decides what a failure leaves behind.
constexpr const char* LOC_ADD_LENS = "PICTURE::addLens( REGION *, LENS ** )";
constexpr const char* LOC_ADD_RTOP = "PICTURE::addRtop( RTOP ** )";
constexpr const char* LOC_ADD_GRAPHIC = "PICTURE::addGraphic( GRAPHIC * )";
constexpr const char* LOC_RESUME = "PICTURE::resumeUpdate( Boolean, Str255, Boolean )";

// TRUE when the list holds the member.
bool listHolds(PERS_LINKED_LIST* list, PERS_OBJECT* member) {
    // Accepts a null list or member and answers false; a negative position means the member is not
    // listed.
    return list && member && list->viewPositionOf(member) >= 0;
}

void beachBall() {
    if (theSession) theSession->updateBeachBall();
}

}  // namespace

// ---------------------------------------------------------------------------
// Change notes

bool PICTURE::canReplayLayers() const noexcept {
    // Painting needs all three: the picture on its own file, an active pixel store and a work
    // store as target. Callers skip the replay when this is false but still do their bookkeeping
    // on the boxes.
    PIX_STORE* target = nullptr;
    _viewWorkPixStore(&target);
    return on_own_file_ && activePixStore() && target;
}

void PICTURE::clearOpLayerBoxes() {
    ENGINE_ROUTINE;
    for (OP_LAYER* layer : currentOpLayers()) layer->clearPendingBoxes();
}

// Takes one change through render, replay and display. Suspended, it stops after widening the
// current layer's changed box, and the batch's resume does the rest.
void PICTURE::updateArea(BBOX* changed, BBOX* replay) {
    ENGINE_ROUTINE;
    // Recorded before any early return, so null and empty areas are counted too, as empty boxes.
    updated_areas.emplace_back(changed ? *changed : BBOX(), replay ? *replay : BBOX());
    ++area_updates;
    if (!changed || changed->isEmpty()) return;
    // Headless runs have no edit window: that is no failure.
    BRED* window = nullptr;
    if (theSession) theSession->viewCurrentBred(&window);
    if (updates_suspended_) {
        addToLayerPendingBBox(*changed);
        return;
    }
    OP_LAYER* layer = current_layer_;
    if (!layer) return;
    updated_box_ = *changed;
    layer->setRenderBBox(*changed);
    layer->setRefreshBBox(replay ? *replay : BBOX());
    // The layer's composite is brought up to date only when fewer levels are valid than lie below
    // it: with 1 valid level and layer index 3 updateBBox runs, with 3 valid levels it is skipped.
    if (valid_level_count_ < current_layer_index_) {
        layer->updateBBox(this);
        if (statusFailed()) return;
    }
    beachBall();
    if (statusFailed()) return;
    if (canReplayLayers()) {
        layer->replayOn(this);
        if (statusFailed()) return;
    }
    beachBall();
    if (statusFailed()) return;
    updateDisplay(updated_box_, FALSE);
    if (statusFailed()) return;
    beachBall();
    if (statusFailed()) return;
    // Cleared last, after the replay and the display have used the boxes; on a failure further up
    // they stay set.
    clearOpLayerBoxes();
}

// An empty box returns before the flag is set, so a change without area does not by itself make
// the resume do its full work.
void PICTURE::addToLayerPendingBBox(const BBOX& box) {
    if (box.isEmpty() || !current_layer_) return;
    current_layer_->addToChangedBBox(box);
    if (updates_suspended_) changed_while_suspended_ = TRUE;
}

// The counter and the repaint apply to each call; the rest is for a batch only, where the lens is
// not rendered yet and an outline stands in for it until the resume.
void PICTURE::noteLensAdded(LENS* lens) {
    ENGINE_ROUTINE;
    ++lens_notes;
    if (theSession) theSession->repaintMainWindow();
    if (!updates_suspended_ || !lens || !root_) return;
    LENS_LIST* listed = root_->viewLensList();
    // A lens already listed has its outline, so a second note must not add another.
    if (!listed || listHolds(listed, lens)) return;
    if (statusFailed()) return;
    changed_while_suspended_ = TRUE;
    if (GEOM_COMP* shape = lens->viewShape()) rband_layer_.addShape(shape, RBAND_KIND_LENS, 0);
    if (statusFailed()) return;
    // Listed only after its outline was added without failure, so noteLensShapeChanged does not
    // look for an outline that could not be made.
    listed->addAtEnd(lens);
}

void PICTURE::noteLensShapeChanged(LENS* lens, GEOM_COMP* old_shape, GEOM_COMP* new_shape) {
    ENGINE_ROUTINE;
    ++lens_shape_notes;
    shape_changed_lenses.push_back(lens);
    if (theSession) theSession->repaintMainWindow();
    if (!updates_suspended_ || !lens || !root_) return;
    // Only a listed lens has a batch outline to swap; for others the note ends with the counters
    // and the repaint.
    if (!listHolds(root_->viewLensList(), lens)) return;
    changed_while_suspended_ = TRUE;
    rband_layer_.replaceShape(old_shape, new_shape, RBAND_KIND_LENS);
}

// ---------------------------------------------------------------------------
// Suspending and resuming display updates

void PICTURE::suspendUpdate() {
    ENGINE_ROUTINE;
    // Must come before updates_suspended_ is set, because resetRootMark does nothing during a
    // batch.
    resetRootMark();
    // Fixes the state that a temporary batch is rolled back to if its resume fails.
    softCommit();
    if (statusFailed()) return;
    for (OP_LAYER* layer : currentOpLayers()) {
        layer->clearChangedBBox();
        layer->clearPendingBoxes();
        // The mark tells the resume which rendering a graphic had when the batch began: it
        // measures the box with the mark, drops the mark and measures again.
        for (GRAPHIC* graphic : graphicsOf(layer->viewGraphicList())) graphic->setMarked(TRUE);
        if (statusFailed()) return;
    }
    if (statusFailed()) return;
    // Set only after all layers are prepared, so a failure above leaves the picture in normal
    // updating.
    updates_suspended_ = TRUE;
    changed_while_suspended_ = FALSE;
    if (theSession) theSession->broadcastChange(CHANGE_SUSPENDED);
}

// The plain form: no title, progress kind 0, and the masks of the selected items refreshed
// afterwards.
void PICTURE::resumeUpdate(Boolean temporary) {
    ENGINE_ROUTINE;
    resumeUpdate(0, "", temporary);
    if (statusFailed()) return;
    refreshSelectedItems();
}

void PICTURE::resumeUpdate(std::int32_t progress_kind, const char* title, Boolean temporary) {
    ENGINE_ROUTINE;
    // The title is the caller's: a copy is used.
    std::string copy;
    try {
        copy = title ? title : "";
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RESUME);
    }
    if (!statusFailed()) resumeChangedLayers(progress_kind, copy.c_str());
    if (statusFailed()) {
        // A failed resume leaves the suspended state; a temporary batch is
        // dropped (the suspend soft-committed the state before it), and the
        // outlines of its lenses go with it.
        updates_suspended_ = FALSE;
        changed_while_suspended_ = FALSE;
        // The cleanup calls below would otherwise run under the failed status; a fresh level lets
        // the marks, the outlines and the rollback be dealt with.
        openLevel();
        for (OP_LAYER* layer : currentOpLayers()) {
            for (GRAPHIC* graphic : graphicsOf(layer->viewGraphicList())) graphic->setMarked(FALSE);
        }
        rband_layer_.removeAllShapes(RBAND_KIND_LENS);
        if (temporary) softRollback();
        if (statusFailed()) clearError();
        return;
    }
    // A lasting batch becomes a committed state here, while a temporary one is left uncommitted
    // for its caller.
    if (!temporary) {
        softCommit();
        if (statusFailed()) return;
    }
}

// Ends a batch in this order: measure the graphics, find the span of changed layers, replay it,
// redisplay the damage, then drop the batch's lens list and outlines. A failure returns at once,
// and resumeUpdate restores the state. Without a change only the marks are taken off.
void PICTURE::resumeChangedLayers(std::int32_t progress_kind, const char* title) {
    ENGINE_ROUTINE;
    // 1. Still suspended until the redisplay; no op stays selected.
    updates_suspended_ = TRUE;
    deselectAllOperations(TRUE);
    // 2. What changed; the current layer remembered.
    const bool changed = changed_while_suspended_ != FALSE;
    // Kept because the replay may make another layer current for a while.
    OP_LAYER* remembered = current_layer_;
    BBOX damage;
    if (changed) {
        // 3.1 Each graphic's rendered box with and without its suspension
        // bit, the union noted as a change.
        BBOX accumulated;
        const std::vector<OP_LAYER*> layers = currentOpLayers();
        if (statusFailed()) return;
        for (OP_LAYER* layer : layers) {
            for (GRAPHIC* graphic : graphicsOf(layer->viewGraphicList())) {
                if (statusFailed()) return;
                // Such a graphic adds no damage, but its mark must still go or it would outlast
                // the batch.
                if (graphic->isDisabled() || graphic->isFolded()) {
                    graphic->setMarked(FALSE);
                    continue;
                }
                BBOX before, after;
                graphic->viewRenderedBox(this, &before);
                if (statusFailed()) return;
                graphic->setMarked(FALSE);
                graphic->viewRenderedBox(this, &after);
                if (statusFailed()) return;
                // Both places need repainting, the one left and the one now covered: (0,0)-(10,10)
                // before and (5,5)-(20,20) after give (0,0)-(20,20).
                before.expandToInclude(after);
                if (before.isEmpty()) continue;
                BBOX noted, replay;
                noteGraphicChange(graphic, static_cast<BRED_OP*>(nullptr), before, &noted, &replay, FALSE);
                if (statusFailed()) return;
                accumulated.expandToInclude(noted);
            }
            if (statusFailed()) return;
        }
        // 3.2 Still suspended: the accumulated box joins the current
        // layer's pending box.
        updateArea(&accumulated, nullptr);
        if (statusFailed()) return;
        damage = accumulated;
        // 3.3 The changed layers.
        updates_suspended_ = FALSE;
        // The replay covers a span, not just the changed layers: with layers 1 and 3 of 0 to 4
        // changed, first is 1 and last is 3, and layer 2 is replayed as well. Both stay -1 when no
        // layer has a changed box.
        std::int32_t first = -1, last = -1;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (layers[i]->viewChangedBBox().isEmpty()) continue;
            if (first < 0) first = static_cast<std::int32_t>(i);
            last = static_cast<std::int32_t>(i);
        }
        // 3.4 Replayed once, with progress.
        if (first >= 0) {
            // Levels from the first changed one upward no longer hold: 4 valid levels and first =
            // 1 leave 1.
            valid_level_count_ = std::min(valid_level_count_, first);
            // Closes the progress display on the early returns below. It opens a fresh level if
            // the status has failed, so that the closing calls can run, and drops their own
            // failures.
            struct DISPLAY {
                bool open = false;
                bool range = false;
                ~DISPLAY() {
                    if (!theSession || (!open && !range)) return;
                    ENGINE_ROUTINE;
                    if (statusFailed()) openLevel();
                    if (range) theSession->progressEnd();
                    if (open) theSession->endProgressDisplay();
                    if (statusFailed()) clearError();
                }
            } display;
            if (theSession) {
                theSession->beginProgressDisplay(progress_kind, title);
                display.open = true;
                if (statusFailed()) return;
                theSession->progressBegin();
                display.range = true;
                if (statusFailed()) return;
                theSession->progressReport(0.5f);
                if (statusFailed()) return;
            }
            for (std::int32_t i = first; i <= last; ++i) {
                OP_LAYER* layer = layers[static_cast<std::size_t>(i)];
                // For i = first the count was just lowered to at most first, so updateBBox runs
                // there only if even fewer levels were valid; for later layers it runs while the
                // count is still behind.
                if (valid_level_count_ < i) {
                    layer->updateBBox(this);
                    if (statusFailed()) return;
                }
                // Read before the next step, since clearing empties the box and its area would be
                // missing from the redisplay.
                damage.expandToInclude(layer->viewChangedBBox());
                if (canReplayLayers()) layer->replayOn(this);
                else layer->clearChangedBBox();
                if (statusFailed()) return;
            }
            // Whatever the loop did to the count, only the levels up to the first changed layer
            // are taken as valid from here on.
            valid_level_count_ = first;
            // 3.5 In fast mode the damage is noted at the remembered layer's
            // first graphic.
            if (isFastMode() && remembered) {
                GRAPHIC_LIST* list = remembered->viewGraphicList();
                std::vector<GRAPHIC*> graphics = graphicsOf(list);
                if (statusFailed()) return;
                if (!graphics.empty()) {
                    BBOX noted, replay;
                    noteGraphicChange(graphics.front(), static_cast<BRED_OP*>(nullptr), damage, &noted, &replay,
                                      FALSE);
                    if (statusFailed()) return;
                    layers[static_cast<std::size_t>(last)]->clearChangedBBox();
                    layers[static_cast<std::size_t>(last)]->addToChangedBBox(replay);
                    damage = noted;
                }
            }
            // 3.6 The last changed layer made current (its composite
            // brought up to date), the progress closed, and the remembered
            // layer made current again with redisplay.
            const bool stacked = layers.size() > 1 && canReplayLayers();
            if (theSession) {
                theSession->progressReport(1.0f);
                if (statusFailed()) return;
            }
            if (stacked) setCurrentOpLayer(layers[static_cast<std::size_t>(last)], FALSE);
            if (statusFailed()) return;
            if (theSession) {
                // Each flag is lowered before its closing call, so the guard's destructor does not
                // close the same thing again if that call fails.
                display.range = false;
                theSession->progressEnd();
                if (statusFailed()) return;
                display.open = false;
                theSession->endProgressDisplay();
                if (statusFailed()) return;
            }
            if (stacked && remembered) setCurrentOpLayer(remembered, TRUE);
            if (statusFailed()) return;
        }
    } else {
        // Nothing changed, so no box is measured and damage stays empty, which also skips the
        // redisplay below.
        for (OP_LAYER* layer : currentOpLayers()) {
            for (GRAPHIC* graphic : graphicsOf(layer->viewGraphicList())) graphic->setMarked(FALSE);
        }
        if (statusFailed()) return;
    }
    // 4. and 5. The redisplay, the lens list and the kind-2 outlines.
    updates_suspended_ = FALSE;
    changed_while_suspended_ = FALSE;
    clearOpLayerBoxes();
    if (statusFailed()) return;
    if (!damage.isEmpty()) {
        updated_box_ = damage;
        updateDisplay(damage, FALSE);
        if (statusFailed()) return;
    }
    if (root_) {
        if (LENS_LIST* listed = root_->viewLensList()) {
            // Takes the first member until none is left; the found flag and the status end the
            // loop if the count alone would not.
            while (listed->viewCount() > 0 && !statusFailed()) {
                LENS* member = nullptr;
                Boolean found = FALSE;
                listed->viewFirst(&member, &found);
                if (statusFailed() || !found) break;
                listed->removeMember(member);
            }
            if (statusFailed()) return;
        }
    }
    rband_layer_.removeAllShapes(RBAND_KIND_LENS);
    if (statusFailed()) return;
    // The same code that suspendUpdate sends: a listener has to look at the picture's state to
    // tell a start from an end.
    if (theSession) theSession->broadcastChange(CHANGE_SUSPENDED);
}

// Works on the session's selection, not on one passed in; without a session or a selection there
// is nothing to do. Groups are refreshed member by member.
void PICTURE::refreshSelectedItems() {
    ENGINE_ROUTINE;
    SELECTION* selection = theSession ? theSession->viewSelection() : nullptr;
    if (!selection) return;
    for (LENS* lens : selection->viewLenses()) {
        lens->refreshMasks();
        if (statusFailed()) return;
    }
    for (GROUP* group : selection->viewGroups()) {
        for (GRAPHIC* member : group->viewMembers()) {
            member->refreshMasks();
            if (statusFailed()) return;
        }
    }
}

// ---------------------------------------------------------------------------
// The graphics of the current op layer

void PICTURE::addLens(REGION* region, LENS** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    OP_LAYER* layer = current_layer_;
    std::unique_ptr<LENS> lens(
        new (std::nothrow) LENS(region, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE)));
    // A lens whose constructor failed is unusable; it is freed, its error is dropped, and the null
    // pointer then takes the ordinary out-of-memory path.
    if (lens && statusFailed()) {
        lens.reset();
        clearError();
    }
    if (!lens) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_LENS);
        return;
    }
    if (!has_file_) {
        // In memory the picture keeps the lens (and its region) whatever
        // happens to the lists.
        try {
            // If the vector cannot grow, the move has not taken place, and the local pointer still
            // frees the lens on return.
            lenses_.push_back(std::move(lens));
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_LENS);
            return;
        }
        ++lens_count;
        LENS* kept = lenses_.back().get();
        appendToLayer(kept);
        if (statusFailed()) return;  // the picture keeps the lens
        *out = kept;
    } else {
        LENS* made = lens.release();
        appendToLayer(made);
        if (statusFailed()) {
            // Never written: not yet the file's.
            if (!made->isAttached()) delete made;
            return;
        }
        writeTree();
        if (statusFailed()) return;
        ++lens_count;
        *out = made;
    }
    noteLayerEdited(layer);
    // The application hears of the new lens.
    if (theSession) theSession->noteGraphicChange();
}

// Has an effect only in a batch, where it makes the resume take its full path; outside one, the
// callers' own change notes do the work.
void PICTURE::noteLayerEdited(OP_LAYER* layer) noexcept {
    if (!updates_suspended_) return;
    if (layer) layer->markContentChanged();
    changed_while_suspended_ = TRUE;
}

// Takes the graphic over from the caller. If appending fails, an unattached graphic is deleted
// here, so after false the caller must not use the pointer again.
bool PICTURE::placeGiven(GRAPHIC* graphic, const char* location) {
    ENGINE_ROUTINE;
    appendToLayer(graphic);
    if (statusFailed()) {
        // Never written: not yet the file's.
        if (!graphic->isAttached()) delete graphic;
        return false;
    }
    keepGiven(graphic, location);
    if (statusFailed()) return false;
    noteLayerEdited(current_layer_);
    return true;
}

void PICTURE::addRtop(RTOP** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    // Tested before anything is created, so there is no graphic to free on this path.
    if (!current_layer_) {
        reportInvalidInvocation(LOC_ADD_RTOP);
        return;
    }
    RTOP* rtop = RTOP::create();
    if (statusFailed()) return;
    if (placeGiven(rtop, LOC_ADD_RTOP)) *out = rtop;
}

void PICTURE::addGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    if (!current_layer_) {
        reportInvalidInvocation(LOC_ADD_GRAPHIC);
        // The graphic was handed over with the call, so refusing it includes deleting it; callers
        // must not delete it themselves.
        delete graphic;
        return;
    }
    placeGiven(graphic, LOC_ADD_GRAPHIC);
}

// A null layer means the current one. A lens that is not on the layer changes no list, count or
// tree, yet the selected operations are still deselected at the end.
void PICTURE::removeLens(LENS* lens, OP_LAYER* layer) {
    ENGINE_ROUTINE;
    if (!lens || !root_) return;
    OP_LAYER* from = layer ? layer : current_layer_;
    if (from && takeOutOfLayer(from, lens)) {
        if (LENS_LIST* lenses = from->viewLensList()) lenses->removeMember(lens);
        if (statusFailed()) return;
        from->markContentChanged();
        noteLayerEdited(from);
        GEOM_COMP* shape = lens->viewShape();
        if (shape) rband_layer_.removeShape(shape, RBAND_KIND_LENS);
        if (statusFailed()) return;
        LENS_LIST* listed = root_->viewLensList();
        // During a batch the lens may be in the root's list as well; it is taken out so that the
        // list and its outlines no longer name a removed lens.
        if (updates_suspended_ && listHolds(listed, lens)) {
            listed->removeMember(lens);
            if (statusFailed()) return;
            if (shape) rband_layer_.removeShape(shape, RBAND_KIND_SELECTION);
            if (statusFailed()) return;
        }
        // lens_count follows the current layer only, so a lens taken from another layer leaves it
        // alone.
        if (from == current_layer_) --lens_count;
        letGoOf(lens);
        writeTree();
        if (statusFailed()) return;
    }
    if (statusFailed()) return;
    deselectAllOperations(TRUE);
}

// The general form for any graphic: unlike removeLens it touches neither outlines nor lens_count
// nor the selected operations.
void PICTURE::removeGraphic(GRAPHIC* graphic, OP_LAYER* layer) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    OP_LAYER* from = layer ? layer : current_layer_;
    if (!takeOutOfLayer(from, graphic)) return;
    from->markContentChanged();
    noteLayerEdited(from);
    letGoOf(graphic);
    writeTree();
}

void PICTURE::viewGraphicOrdinal(GRAPHIC* graphic, int* out) {
    // Starts at -1, so a graphic for which no position is filled in is reported as -1.
    std::int32_t position = -1;
    viewGraphicPosition(graphic, &position);
    *out = position;
}

// ---------------------------------------------------------------------------
// The selection display

void PICTURE::dropSelection(Boolean now) {
    ENGINE_ROUTINE;
    SELECTION* selection = viewSelection();
    if (!selection) {
        hideSelectionOutline();
        if (statusFailed()) return;
        if (region_layer_) region_layer_->removeAllRegions(now);
        if (statusFailed()) return;
    } else {
        const std::int16_t mode = selection->viewMode();
        if (mode == SELECTION_REGION) {
            // Region and shape are fetched before selection->clear, as they are needed again below
            // to be deleted.
            REGION* region = selection->viewRegion();
            GEOM_COMP* shape = region ? region->viewShape() : nullptr;
            if (shape) rband_layer_.removeShape(shape, RBAND_KIND_SELECTION);
            if (statusFailed()) return;
            if (region_layer_) region_layer_->removeAllRegions(now);
            if (statusFailed()) return;
            selection->clear(FALSE);
            if (statusFailed()) return;
            // A region the selection tool made is the selection's own; one
            // of the file (brought back by a reload, still named by the
            // stored selection) stays the file's.
            if (!region || !region->isAttached()) {
                delete region;
                delete shape;
            }
        } else if (mode != SELECTION_NONE) {
            if (mode == SELECTION_LENSES) {
                LENS* lens = selection->viewFirstLens();
                REGION* region = lens ? lens->viewRegion() : nullptr;
                GEOM_COMP* shape = region ? region->viewShape() : nullptr;
                // Done while the selection still names its first lens, the one whose knots can be
                // showing.
                if (shape && shape->isKnotsShown()) shape->hideKnots();
                if (statusFailed()) return;
            }
            hideSelectionOutline();
            if (statusFailed()) return;
            if (region_layer_) region_layer_->removeAllRegions(now);
            if (statusFailed()) return;
            selection->clear(FALSE);
            if (statusFailed()) return;
        }
    }
    deselectAllOperations(TRUE);
}

// Deletes what is selected, by mode. Each object leaves the selection before it is deleted, so the
// selection does not point at freed memory, and a failed removal ends the call with that object
// undeleted.
void PICTURE::deleteSelectedObjects(SELECTION* selection) {
    ENGINE_ROUTINE;
    if (!selection) return;
    const std::int16_t mode = selection->viewMode();
    if (mode == SELECTION_REGION) {
        REGION* region = selection->viewRegion();
        GEOM_COMP* shape = region ? region->viewShape() : nullptr;
        selection->clear(TRUE);
        if (statusFailed()) return;
        // Only a region the selection tool made is the selection's own.
        if (!region || !region->isAttached()) {
            delete shape;
            delete region;
        }
        return;
    }
    if (mode == SELECTION_RTOPS) {
        // The vector is fetched again on each round because removeRtop changes the selection; the
        // loop ends when the selection is empty, so each removal must really shorten it.
        for (std::vector<RTOP*> rtops = selection->viewRtops(); !rtops.empty(); rtops = selection->viewRtops()) {
            RTOP* rtop = rtops.front();
            selection->removeRtop(rtop, TRUE);
            if (statusFailed()) return;
            delete rtop;
        }
        return;
    }
    // Modes outside this range have nothing more to delete. Within it both loops run, whatever the
    // mode, and an empty kind simply costs no round.
    if (mode < SELECTION_LENSES || mode > SELECTION_MIXED) return;
    for (std::vector<LENS*> lenses = selection->viewLenses(); !lenses.empty(); lenses = selection->viewLenses()) {
        LENS* lens = lenses.front();
        selection->removeLens(lens, TRUE);
        if (statusFailed()) return;
        deleteLensWithRegion(lens);
    }
    for (std::vector<GROUP*> groups = selection->viewGroups(); !groups.empty(); groups = selection->viewGroups()) {
        GROUP* group = groups.front();
        selection->removeGroup(group, TRUE);
        if (statusFailed()) return;
        GRAPHIC_LIST* members = group->viewMemberList();
        for (GRAPHIC* member : group->viewMembers()) {
            // Unlinked before it is deleted, so the group's list is not left with a pointer to a
            // freed member when the group itself goes.
            if (members) members->removeMember(member);
            if (statusFailed()) return;
            if (auto* lens = dynamic_cast<LENS*>(member)) {
                deleteLensWithRegion(lens);
            } else {
                // Region and shape are reached through the member, so both pointers must be read
                // before it is deleted. Either may be null, which delete accepts.
                REGION* region = member->viewRegion();
                GEOM_COMP* shape = region ? region->viewShape() : nullptr;
                delete member;
                delete region;
                delete shape;
            }
        }
        delete group;
    }
}

// Knots are handled for one shape at a time: the selected region's, or the first lens's when
// lenses are selected. Other modes give null, and the shape stays its owner's.
GEOM_COMP* PICTURE::selectedKnotShape() {
    SELECTION* selection = viewSelection();
    if (!selection) return nullptr;
    REGION* region = nullptr;
    if (selection->viewMode() == SELECTION_REGION) {
        region = selection->viewRegion();
    } else if (selection->viewMode() == SELECTION_LENSES) {
        LENS* lens = selection->viewFirstLens();
        region = lens ? lens->viewRegion() : nullptr;
    }
    return region ? region->viewShape() : nullptr;
}

void PICTURE::hideSelectionShapes() {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = selectedKnotShape();
    if (shape && shape->isKnotsShown()) shape->hideKnots();
}

// Shows knots only under the two tools that work on them and only on a shape that allows it.
// hideSelectionShapes has no such test, so knots can be hidden after the tool has changed.
void PICTURE::showSelectionShapes() {
    ENGINE_ROUTINE;
    const std::int16_t kind = theSession ? theSession->viewCurrentToolKind() : 0;
    if (kind != OP_KIND_KNOT_EDIT && kind != OP_KIND_BEZIER_TOOL) return;
    GEOM_COMP* shape = selectedKnotShape();
    if (shape && shape->isKnotsAllowed()) shape->showKnots();
}

// ---------------------------------------------------------------------------
// The replay mark

Boolean PICTURE::viewRootMark() const noexcept { return root_ ? root_->viewMarkFlag() : FALSE; }

void PICTURE::setRootMark(std::int32_t position) noexcept {
    if (!root_) return;
    root_->setMarkFlag(TRUE);
    root_->setMarkOrdinal(position);
}

// Does nothing during a batch, so a mark set before or within it lasts until updates are resumed.
void PICTURE::resetRootMark() noexcept {
    if (updates_suspended_ || !root_ || !root_->viewMarkFlag()) return;
    root_->setMarkOrdinal(0);
    root_->setMarkFlag(FALSE);
}

// Answers FALSE for a graphic without a position and for a picture without a root. The mark's flag
// is not looked at: after a reset the ordinal is 0, and any graphic with a position answers TRUE.
void PICTURE::isAtOrAfterRootMark(GRAPHIC* graphic, Boolean* is_at_or_after) {
    ENGINE_ROUTINE;
    *is_at_or_after = FALSE;
    std::int32_t position = -1;
    viewGraphicPosition(graphic, &position);
    if (statusFailed() || position < 0 || !root_) return;
    // Compared unsigned: with mark 3, position 3 gives TRUE and 2 gives FALSE, while a mark of -1
    // becomes 4294967295, which no position reaches.
    const auto mark = static_cast<std::uint32_t>(root_->viewMarkOrdinal());
    *is_at_or_after = static_cast<std::uint32_t>(position) >= mark ? TRUE : FALSE;
}
