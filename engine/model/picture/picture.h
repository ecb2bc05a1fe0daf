// PICTURE: the picture document model, at once an object file and the layer
// that shows it.
//
// This is a minimal interface until the picture model lands: a picture with
// its raster manager, its size (32-bit values), the flag set while an
// animation file is imported, its selection, its rubber-band and region
// layers, and the bookkeeping calls made after a lens was added or its region
// changed, which it counts.
//
// The picture's tree lives in an object file of its own in the session's
// scratch folder (a "pic_" name of the scratch raster manager), made and
// committed by the constructor and removed with the picture:
//  1. A LIST_OF_OP_LAYER_LIST holds one OP_LAYER_LIST holding one OP_LAYER,
//     the current layer, whose bounder box is the picture's box; its graphic
//     and lens lists are the lists the picture edits. A GROUP_LIST holds the
//     groups. They hang from the file's root (PICTURE_ROOT, links 2, 4, 8
//     and 3 for the op list), through which the picture finds its tree
//     again after an undo or redo.
//  2. Every graphic the picture is given or makes (lenses with their regions
//     and shapes, RTOPs, groups) becomes an object of the file: each edit of
//     the tree writes the changed objects at once, and from then on the file
//     owns them and deletes them when it unloads.
//  3. beginUndoLevel (the object file's, which writes the changed objects
//     first) begins a step; undo and redo take the file one level back or
//     forward. Both drop the selection and the region layer's regions first
//     (they point into the tree that the file unloads), then load
//     the tree of the level reached. The region layer's pending boxes and
//     the replay mark are those of the root reached (its damage flag set);
//     the mask and the counters stay in memory (lens_count is taken again
//     from the lens list).
//  4. Without a session's scratch folder (no session, or the file cannot be
//     created) the same tree is kept in memory, owned by the picture, and
//     undo and redo do nothing (done FALSE).
//  5. The file's pages are cached by the session's cache manager: a picture
//     with a file is deleted before the session.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/graphic_cache.h"
#include "engine/model/picture/picture_tree.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/store/foreign_raster_file.h"

class ATTENUATOR;
class EFFECT;
class EFFECT_OP;
class GEOM_COMP;
class GEOM_INTERP;
class GRAPHIC;
class INT_OBJECT;
class GROUP;
class LENS_PREVIEW_LAYER;
class LIST_OF_OP_LAYER_LIST;
class SEARCH_STRING;
class OP_LAYER;
class REVEAL_LAYER;
class OP_RASTER_MGR;
class PIX_STORE;
class PIX_VEC_LIST;
class PROGRESS_RANGE;
class SOURCE;
class SOURCE_RASTER;
struct Rend_Params;
class COLOR;
class RTOP;
class SPOT_COLOR;
class BRED_OP;
class BRED_OP_LIST;
class REGION;
class PICTURE_ROOT;
class SCRATCH_MANAGER;
class SNAPSHOT;
class LENS;
class LENS_REF_LIB;
class TILE;

// A replay that finds no store to work on or to copy into.
inline constexpr Status_Code PICTURE_NO_REPLAY_STORE = -27104;
inline constexpr const char* MSG_PICTURE_NO_REPLAY_STORE = "No pixel store to replay into";

class PICTURE : public REND_LAYER, public PIX_TILE_SINK {
public:
    // A picture of the given size whose raster manager is mgr (not owned;
    // without one, the picture's own on its file), with its tree in a new
    // object file of the scratch folder (in memory without one). Out of memory: 1 at "PICTURE::PICTURE( )"; the failures
    // of the file pass through.
    PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr = nullptr);
    // Deletes the tree (the file's objects when it has a file, which is
    // removed) with the regions of its lenses and their shapes.
    ~PICTURE() override;

    // ----- The layer canvases show: RGBA8 pixels of the display store at the
    // picture's size; a canvas layer is given the store's tiles as they are
    // (cleared where there is no store).
    // (A picture on its own file answers as its block below says.)
    void viewRefSize(std::int32_t* width_ptr, std::int32_t* height_ptr) override;
    void supplyPixels(CANVAS_LAYER* cv_layer_ptr, const BBOX& roi_bbox) override;
    Boolean isDisplayed() override { return displayed_; }
    void setDisplayed(Boolean displayed) override { displayed_ = displayed; }

    // The manager given, else (with a file) the picture's own on its file, so
    // that stores made for its objects (a region's mask) are kept there.
    void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) override {
        *mgr_ptr = mgr_ ? mgr_ : has_file_ || on_own_file_ ? own_mgr_.get() : nullptr;
    }
    void viewSize(std::int32_t* width, std::int32_t* height) const noexcept {
        *width = width_;
        *height = height_;
    }
    // TRUE while an animation file is being imported; transforms are then not
    // recorded.
    Boolean isImportingAnimation() const noexcept { return importing_animation_; }
    void setImportingAnimation(Boolean importing) noexcept { importing_animation_ = importing; }
    // The imported mark: set when the picture was made from a foreign file,
    // cleared by its document after a save. Never saved.
    Boolean isImported() const noexcept { return imported_; }
    void setImported(Boolean imported) noexcept { imported_ = imported; }

    // The root's selections; while the picture has no root, spares of its own.
    SELECTION* viewSelection() noexcept;
    RBAND_REND_LAYER* viewRbandRendLayer() noexcept { return &rband_layer_; }
    // The layer that veils the picture outside its shown regions (owned;
    // null when it could not be made): opacity 0.9, the session's display
    // colour.
    REGION_LAYER* viewRegionLayer() noexcept { return region_layer_; }
    // The region layer's mask (RGBA8 at the picture's size, made blank on
    // first request and kept by the picture), and the same without making it.
    void viewRegionMaskStore(PIX_STORE** store_ptr);
    // Whether the region layer shows at least one region.
    Boolean showsRegions() const noexcept { return regionsShown(); }
    PIX_STORE* viewExistingRegionMaskStore() const noexcept { return region_mask_store_; }
    // The region layer's pending boxes (the root's damage boxes A and B) and
    // flag (the root's damage flag); empty and FALSE without a root.
    void viewRegionLayerBoxes(BBOX* a, BBOX* b) const noexcept;
    void setRegionLayerBoxes(const BBOX& a, const BBOX& b) noexcept;
    Boolean isRegionLayerPending() const noexcept;
    void setRegionLayerPending(Boolean on) noexcept;
    // The current op layer's refresh box (empty without a layer).
    void viewFastModeRefreshBBox(BBOX* out) const noexcept;
    // The overlay that previews a lens over the picture (owned; null when it
    // could not be made): opacity 0.25, the session's display colour.
    LENS_PREVIEW_LAYER* viewLensPreviewLayer() const noexcept { return lens_preview_layer_; }
    // The overlay of the reveal tool (owned; null when it could not be made):
    // opacity 0.2, the session's display colour.
    REVEAL_LAYER* viewRevealLayer() const noexcept { return reveal_layer_; }

    // Opening and closing (open, close, viewOpenCount): see the block of
    // the picture on its own file below.

    // ----- What the graphics ask while they replay and spread damage

    // The picture's box (0, 0, width - 1, height - 1); on its own file, see
    // its block below.
    void viewBBox(BBOX* out) const noexcept;
    // The box of the display store (the picture's box unless set apart).
    void viewDisplayBBox(BBOX* out) const noexcept {
        if (has_display_box_) *out = display_box_;
        else viewBBox(out);
    }
    void setDisplayBBox(const BBOX& box) noexcept {
        display_box_ = box;
        has_display_box_ = TRUE;
    }
    // The store the replay paints into (not owned; null until one is given);
    // while a replay runs, the replay store.
    PIX_STORE* viewDisplayStore() const noexcept {
        return replaying_ && replay_store_ ? replay_store_ : display_store_;
    }
    void viewDisplayStore(PIX_STORE** store_ptr) override {
        if (store_ptr) *store_ptr = display_store_;
    }
    void setDisplayStore(PIX_STORE* store) noexcept { display_store_ = store; }
    // The caches not attached to a graphic (owned by the picture).
    GRAPHIC_CACHE_LIST* viewCacheList() noexcept { return &cache_list_; }
    // TRUE while updates are suspended (graphics are marked meanwhile).
    Boolean isUpdatesSuspended() const noexcept { return updates_suspended_; }
    void setUpdatesSuspended(Boolean on) noexcept { updates_suspended_ = on; }
    // Fast mode: the replay works at a reduced factor (0: not in fast mode).
    Boolean isFastMode() override { return fast_mode_factor_ != 0 ? TRUE : FALSE; }
    std::int32_t viewFastModeFactor() const noexcept { return fast_mode_factor_; }
    void setFastModeFactor(std::int32_t factor) noexcept { fast_mode_factor_ = factor; }
    // ----- The partially-updated flag: set when an edit recorded in fast
    // mode was redrawn only where the window shows it, so that the rest is
    // rendered later (FALSE when made; whoever renders the rest clears it).
    Boolean isPartiallyUpdated() const noexcept { return partially_updated_; }
    void setPartiallyUpdated(Boolean on) noexcept { partially_updated_ = on; }
    Boolean partially_updated_ = FALSE;
    // ----- end of the partially-updated flag
    // The running replay box.
    void viewReplayBBox(BBOX* out) const noexcept { *out = replay_box_; }
    void setReplayBBox(const BBOX& box) noexcept { replay_box_ = box; }
    // noteGraphicChange without an op (the replay block below).
    void noteGraphicChange(GRAPHIC* graphic, int, const BBOX& area, BBOX* out1, BBOX* out2, int no_clip) {
        noteGraphicChange(graphic, static_cast<BRED_OP*>(nullptr), area, out1, out2, no_clip);
    }

    // ----- What the recording of an op asks the picture. viewOverlapBBox:
    // where the graphic is covered by the graphics after it in the current
    // graphic list (at most count of them when count is above 0, all of
    // them otherwise). The graphic's box is the box op affects when op (one
    // of its ops) is given, else its rendered box; each following graphic's
    // rendered box is intersected with it; the first intersection starts the
    // answer (even an empty one), later ones are united into it when not
    // empty. Empty for the last graphic or one not in the list.
    // noted_changes holds every change note (graphic, op or null, area) in
    // order.
    void viewOverlapBBox(GRAPHIC* graphic, BRED_OP* op, std::int32_t count, BBOX* out);
    struct NOTED_CHANGE {
        GRAPHIC* graphic = nullptr;
        BRED_OP* op = nullptr;
        BBOX area;
    };
    std::vector<NOTED_CHANGE> noted_changes;
    // ----- end of the recording's queries

    // ===== The replay engine (picture_replay.cpp) =====
    // Every replay saves the replay context, installs a temporary region
    // layer on the same canvases, replays graphics in list order and
    // restores the context, on success and on failure alike:
    //  1. The context: the replaying flag with the replay store (which
    //     viewWorkPixStore and viewDisplayStore answer meanwhile), the
    //     accumulation flag (the root's changed box is not widened again),
    //     the replaying-until flag, the active replay box (the whole picture
    //     again afterwards), the root's damage boxes and flag (empty while a
    //     replay runs, as they were afterwards) and the region layer.
    //  2. A graphic takes part when its rendered box meets the replay box;
    //     folded graphics at the front of the list are passed over. Before a
    //     graphic whose ops read the pixels below it (its erasing flag, bit 0
    //     of its flag byte) the work store is soft-committed and marked, so
    //     that its ops can read the marked page versions.
    //  3. Progress is reported through the session as fractions and counts
    //     (32-bit counts: a count of tiles never wraps).
    //  4. Replays never redisplay: the caller composes the result.
    // Failures: -27104 "No pixel store to replay into" when _replay finds no
    // work store, or no target while the file stands on an older snapshot
    // without a snapshot store; 1 when a temporary region layer or rectangle
    // region cannot be made; those of the graphics, the stores and the
    // progress (10000 on a cancel) pass through.

    // Replays the list (null: the first op layer's) over the replay box of
    // the work store (null: the active store, or the display store of a
    // picture in memory) and copies the changed box
    // into the target (null: the plain work store at the latest checkpoint
    // or in fast mode, else the snapshot store), tile by tile. With freeze
    // the work store is frozen; it is always shallow-rolled back. A failure
    // leaves the target with the tiles already copied.
    void _replay(const BBOX& changed, const BBOX& replay, GRAPHIC_LIST* list, PIX_STORE* work, PIX_STORE* target,
                 Boolean freeze);
    // One lens alone over the stores as they are (while updates are
    // suspended only its box is noted into the current layer's pending box).
    void replay(LENS* lens);
    // The list from its first unfolded graphic up to and including last
    // (the whole list when last is not in it) over the base store, or over a
    // new copy of it handed out as the snapshot store through result (may
    // be null). partial: the last graphic replays without its cache, its
    // box outlined, and the replay stops there.
    void replayUntil(GRAPHIC* last, GRAPHIC_LIST* list, const BBOX& box, PIX_STORE** result, Boolean partial);
    void replayUntilCurrent(GRAPHIC* last, const BBOX& box, PIX_STORE** result);
    // The list over a new copy of the active store, handed out as the
    // snapshot store; the display store answers the plain work store from
    // then on. Nothing is skipped, committed or reported.
    void replayOnCurrent(GRAPHIC_LIST* list, const BBOX& box, PIX_STORE** result);
    // The changed box (the area grown forward through graphic, after op,
    // and every later op layer) and the replay box (the changed box grown
    // backward by the input margins from the last op layer to the current
    // one), both clipped to the active replay box and kept as the picture's
    // change boxes. In fast mode the later layers record the whole change,
    // and unless no_clip is set only what the current edit window shows of
    // this picture is kept. Replays nothing. Each note is also kept in
    // noted_changes.
    void noteGraphicChange(GRAPHIC* graphic, BRED_OP* op, const BBOX& area, BBOX* changed, BBOX* replay,
                           int no_clip);
    // Hold the picture replayed up to the graphic below the selection's
    // first lens (the held store built), and let it go.
    void beginPartialReplay();
    void endPartialReplay();

    // The change boxes of the last note or replay.
    void viewChangeBBoxes(BBOX* changed, BBOX* replay) const noexcept {
        *changed = changed_box_;
        *replay = change_replay_box_;
    }
    void setChangeBBoxes(const BBOX& changed, const BBOX& replay) noexcept {
        changed_box_ = changed;
        change_replay_box_ = replay;
    }
    Boolean isReplaying() const noexcept { return replaying_; }
    PIX_STORE* viewReplayPixStore() const noexcept { return replay_store_; }
    Boolean isReplayingUntil() const noexcept { return replaying_until_; }
    std::uint8_t viewStoreChoice() const noexcept { return store_choice_; }
    // The op-layer index whose store layer level receives a replay's result.
    std::int32_t viewLayerLevel() const noexcept { return layer_level_; }
    void setLayerLevel(std::int32_t level) noexcept { layer_level_ = level; }
    // The store held below a lens while its settings are edited (null when
    // none), and the held-below-a-lens flag.
    PIX_STORE* viewMarkedStore() const noexcept { return marked_store_; }
    Boolean isHeldBelowLens() const noexcept { return held_below_lens_; }
    // The snapshot store (owned; null when there is none), and its release:
    // geometry reset, off the scratch manager's list, deleted.
    PIX_STORE* viewSnapshotStore() const noexcept { return snapshot_store_; }
    void releaseSnapshotStore() noexcept;

private:
    struct REPLAY_CONTEXT;
    // The graphics of the list in order (its cursor kept).
    std::vector<GRAPHIC*> graphicsOf(GRAPHIC_LIST* list);
    // The current op-layer list's layers in order.
    std::vector<OP_LAYER*> currentOpLayers();
    // The store replays start from: the active store, or the display store
    // of a picture kept in memory (which has no stores of its own).
    PIX_STORE* replayBaseStore() const noexcept { return activePixStore() ? activePixStore() : display_store_; }
    // A graphic's rendered box meets the box.
    Boolean meetsBox(GRAPHIC* graphic, const BBOX& box);
    // The work store soft-committed and marked before a graphic that reads
    // the pixels below it.
    static void holdStateBelow(GRAPHIC* graphic, PIX_STORE* work);
    // The graphic's region shown alone on the region layer.
    void outlineGraphic(REGION_LAYER* layer, GRAPHIC* graphic);
    // The change box added to the current op layer's pending box (updates
    // suspended).
    void notePendingChange(GRAPHIC* graphic, const BBOX& box);
    // The target's marked pixels over the replay box into the work store.
    void startFromRootMark(PIX_STORE* target, PIX_STORE* work, const BBOX& box);
    // The changed box copied from the work store into the target.
    void copyBack(PIX_STORE* work, PIX_STORE* target, const BBOX& changed, Boolean checkout);

    BBOX changed_box_;
    BBOX change_replay_box_;
    Boolean replaying_until_ = FALSE;
    std::int32_t layer_level_ = 0;
    PIX_STORE* marked_store_ = nullptr;  // borrowed (a base store, built)
    Boolean held_below_lens_ = FALSE;

public:
    // ===== end of the replay engine =====

    // ----- Skipping an op layer (picture_skip.cpp): prepareOpLayerSkip is
    // called with a layer that is about to be skipped (still enabled), so
    // that the picture can bring its stores in step first: the valid level
    // count falls to the layer's position and every layer above it is
    // marked not up to date. Each call is kept with the layer and whether it
    // was already disabled then.
    void prepareOpLayerSkip(OP_LAYER* layer);
    std::vector<std::pair<OP_LAYER*, Boolean>> skip_preparations;

    // ----- The curtain of the current op layer (picture_curtain.cpp): a
    // member of its graphic list after which nothing of the layer is
    // replayed (the graphics after it are held behind it, their stored skip
    // flags untouched). It lives in memory only: a reopened picture has
    // none. setCurtain moves it to the graphic (null or a graphic the
    // current layer does not hold: nothing) and repaints, in one update, the
    // graphics that went behind it or came out; clearCurtain brings every
    // one out the same way. viewCurtain answers the current layer's curtain
    // (null: none). A graphic taken out of its layer takes the curtain with
    // it when it was the curtain.
    void setCurtain(GRAPHIC* graphic);
    void clearCurtain();
    GRAPHIC* viewCurtain();
    // When graphic is the layer's curtain (null layer: the current one), the
    // layer loses it: the graphics behind it come out and are repainted.
    void dropCurtainOf(OP_LAYER* layer, GRAPHIC* graphic);

private:
    // The layer's graphics after at (null: none) put behind the curtain,
    // the others out of it, those that changed repainted in one update.
    void placeCurtain(OP_LAYER* layer, GRAPHIC* at);

public:

    // ----- The selection mask: whether the region layer draws the region
    // mask over the selected area itself ("Mask In/Out") instead of around
    // it; showSelectionMask turns it and tells the session, which painting
    // tools read (SESSION::viewRegionLayerFlag).
    void showSelectionMask(Boolean show);
    void viewRegionLayerFlag(Boolean* out) const noexcept;

    // ----- Every operation of the operation selection deselected and
    // unmarked, their outlines off the display.
    void clearOpSelection();

    // ----- The picture tree as the selection tool sees it: the current
    // operation layer, whose graphic list (lenses and RTOPs, bottom to top)
    // and lens list the picture edits; the group list and the second
    // selection; the replay mark (a position in the graphic list). addLens
    // appends the new lens to both lists.

    // The current layer, the list of its op-layer lists (null when the
    // picture could not make them).
    OP_LAYER* viewCurrentOpLayer() const noexcept { return current_layer_; }
    LIST_OF_OP_LAYER_LIST* viewOpLayerLists() const noexcept { return layer_lists_; }
    // The current layer's lens and graphic lists, the group list (null when
    // the picture could not make them).
    LENS_LIST* _viewLensList() noexcept;
    GRAPHIC_LIST* _viewGraphicList() noexcept;
    GROUP_LIST* viewGroupList() noexcept { return groups_; }
    SELECTION* viewSecondSelection() noexcept;
    // Appends a graphic to the current layer's graphic list (a lens to its
    // lens list too; the layer becomes its parent), or a group to the group
    // list. The picture owns what it is given from then on (its file, when
    // it has one).
    void appendGraphic(GRAPHIC* graphic);
    void appendGroup(GROUP* group);

    // ----- What op layers ask while they replay

    // The position of a layer in the current op-layer list (the last list of
    // the list of lists), from 0; -1 when it is not there.
    void viewOpLayerPosition(OP_LAYER* layer, std::int32_t* position);
    // The box the picture gives its first layer: the running replay box when
    // one is set, else the picture's box.
    void viewFirstLayerBBox(BBOX* out) const noexcept;
    // Renders one layer over its render box (clipped to the picture): every
    // graphic of the layer replays with that box as the replay box, which is
    // put back afterwards. Failures of the graphics pass through.
    void renderOpLayer(OP_LAYER* layer);

    // ----- What recording an operation uses

    // The picture's own list of whole-picture operations (an object of its
    // file; null when the picture has no tree).
    BRED_OP_LIST* viewOpList() const noexcept { return op_list_; }
    // The undo checkpoint taken before an edit: with a file, the changed
    // objects are written and a new undo level begins; counted either way.
    void softCommit() override;
    std::int32_t soft_commits = 0;
    // Renders every layer of the current op-layer list again from what the
    // tree holds (a half-applied change is dropped from the pixels); counted.
    void rebuildFromOpLayers();
    std::int32_t rebuilds = 0;
    // Set for a picture made in this session and never saved.
    Boolean isCreatedThisSession() const noexcept { return created_this_session_; }
    void setCreatedThisSession(Boolean on) noexcept { created_this_session_ = on; }

    // ----- Undo levels over the picture's file

    // TRUE when the tree lives in the picture's object file.
    Boolean hasObjectFile() const noexcept { return has_file_; }
    // One level back or forward (see the protocol at the top); done FALSE
    // without a file or when there is no level to go to. The same steps
    // serve every level back or forward and the rollback to the last
    // commit (which drops what was not committed). The other unloads of the
    // object file (unloadObjects, flushAndUnload, softRollback, close) are
    // not for a picture: its tree pointers would be left stale.
    void undo(Boolean* done) override;
    void redo(Boolean* done) override;
    void undoAll() override;
    void redoAll() override;
    void rollback() override;
    // Removes the file: the selection and the shown regions are dropped, the
    // file's objects go with it and the picture is left without a tree (its
    // lists answer null). Nothing without a file.
    void remove() override;
    // Adds a graphic (its group when it has one) to the selection, or
    // removes it (the temporary tool given back first), through a selection
    // operation performed on this picture; an operation is selected or
    // deselected as a pick in the operation list does.
    void selectGraphic(INT_OBJECT* graphic, Boolean add);
    // Whether the outlines of paste masks are shown with selected lenses.
    Boolean paste_masks_shown = FALSE;

    // ----- Taking graphics out of the tree (picture_removal.cpp; the delete
    // operations). A lens or RTOP taken out leaves the layer's graphic list
    // (a lens also its lens list, the count and the rubber-band layer's lens
    // outlines) and is no longer the picture's: the caller deletes it, a
    // lens with its region and the region's shape. A group taken out leaves
    // the group list (its members stay where they are). The checkpoint the
    // controller takes before the edit brings them back on an undo. Each
    // does nothing for a graphic the list does not hold; the layer null is
    // the current one. A layer whose replay limit is the graphic taken out
    // loses its limit.
    void removeRtop(RTOP* rtop, OP_LAYER* layer = nullptr);
    void removeGroup(GROUP* group);
    // The graphic after graphic in the current graphic list (null after the
    // last, or for a graphic the list does not hold); the cursor is kept.
    void viewGraphicAfter(GRAPHIC* graphic, GRAPHIC** next);
    // The graphic's cached raster released (nothing without a cache).
    void dropGraphicCache(GRAPHIC* graphic);
    // The selected items' outlines off the rubber-band layer (kind 1; see
    // the outlines block).
    void hideSelectionOutline();
    // Both root selections copy their members into their stored lists
    // (nothing without a root), then the file's changed objects are written
    // (nothing in memory). Every write that ends a level or saves the file
    // stores them first, so that an undo, a rollback or a reopen finds the
    // selections as they stood.
    void storeSelections();
    // Only the copy into the stored lists, for the writes that commit.
    void storeSelectionLinks();
    // Both root selections rebuilt from their stored lists (a level step
    // that kept the tree loaded).
    void restoreSelections();
    // Whether the current layer holds a replay limit, and clearing it.
    Boolean hasReplayLimit() const noexcept;
    void clearReplayLimit();

private:
    // In memory: the picture no longer owns the graphic (nothing with a
    // file, whose objects stay the file's until the caller deletes them).
    void letGoOf(GRAPHIC* graphic) noexcept;
    // The graphic out of the layer's graphic list (the layer's replay limit
    // and the graphic's parent let go of it): FALSE when the list does not
    // hold it or after a failure.
    bool takeOutOfLayer(OP_LAYER* layer, GRAPHIC* graphic);

public:
    // ----- end of taking graphics out of the tree

    // ----- Effects applied to the picture (picture_effects.cpp) and along a
    // stroke (picture_stroke_effect.cpp)
    //
    // applyEffect applies an effect over an area of the store that edits of
    // the current op layer write to (viewCurrentLayerStore), inside a
    // progress range:
    //  - with a shape: the interpreter's footprint of the shape;
    //  - without, for the fill interpreter (kind 800): the render target
    //    while the render mode byte is set (a stroke's dab), else the frame
    //    shape when the region layer shows no region or `whole` is TRUE,
    //    else the region layer's rectangle; the shown regions limit it
    //    through the region mask (turned around with `whole`);
    //  - without, for the border interpreter (kind 802): the region layer
    //    handed to the interpreter, nothing when it shows no region;
    //  - any other interpreter (null included): nothing.
    // The effect box (the area's box clipped to the replay box) is added to
    // the root's changed box. While updates are suspended that is all, with
    // the box added to the current op layer's pending box. Otherwise an
    // effect that performs whole areas for the channel runs by itself (no
    // shape, kind 800): its rows come back through update with the render
    // parameters stored here, and the effect box is composed for display
    // once it is done; every other effect goes through _applyEffect. An
    // effect whose run may be cut into tiles (EFFECT::performsByTiles) runs
    // once a tile of the store, over the tile's part of the effect box, as a
    // tile-parallel pass: each worker on its own copy of the effect, the
    // rows written straight into the tile through the mask update would use,
    // progress reported and a cancel taken between waves (TILE_WAVE). The
    // opacity code is trunc(opacity x 255) (opacityCode). An attenuator is
    // given the box of the frame or of the region layer's rectangle first.
    // A failed call returns at once and leaves the progress range to the
    // caller's error handling; a failure of the effect's own run closes
    // every progress display here (SESSION::endAllProgress).
    void applyEffect(GEOM_INTERP* interp, GEOM_COMP* shape, Boolean whole, Otype channel_type, EFFECT* effect,
                     float opacity, std::int32_t value_1, std::int32_t value_2, ATTENUATOR* attenuator);
    // The tile walk of applyEffect: an effect that handles the whole store
    // runs once (EFFECT::performOnWholeStore); otherwise, tile by tile over
    // the interpreter's box clipped to the replay box, each batch of the
    // interpreter's vectors (in the render pixel type) is computed by the
    // effect from the tile's previous version and composited into the tile
    // with the opacity code through a GRAY8 mask list (the vectors'
    // coverage times the region mask, turned around with mask_flag, times
    // the attenuator) when use_region_mask or an attenuator asks for one
    // (TILE::compositePixels with a mask list); every written tile is
    // composed for display. The walk is a tile-parallel pass (TILE_WAVE):
    // the engine thread runs the interpreter, the masks and the attenuator
    // for each wave of tiles, the workers compute and composite, each with
    // its own copy of the effect (EFFECT::newWorkerCopy); the first failure
    // in tile order is reported, the tiles before it written, the failing
    // one and those after it left as they were.
    void _applyEffect(GEOM_INTERP* interp, float opacity, EFFECT* effect, Boolean flag, Boolean use_region_mask,
                      Boolean mask_flag, std::int32_t value_1, std::int32_t value_2, ATTENUATOR* attenuator);
    // Rows an effect computed by itself written back over the box (clipped
    // to the replay box) into the render target, with the render
    // parameters. Formats: -1 pixels without alpha, -3 alpha last, other
    // negatives the target's own layout, 0 whole pixels of the target's
    // type, 1 to 4 one channel byte per pixel (written into that byte of
    // each pixel). With the render mode byte set the data is composited
    // through the render source's vectors (the dab) with the render
    // opacity; otherwise copied through a mask of the shown regions (turned
    // around with invert-alpha) times the attenuator, with the render
    // opacity (TILE::copyBuffer), as a tile-parallel pass (the engine
    // thread opens the tiles and builds their masks, the workers copy).
    // Composes nothing for display. Out of memory: 1 at "PICTURE::update(
    // char *, const BBOX&, const int )".
    void update(char* buffer, const BBOX& box, int format);
    // Applies the effect op's effect along a stroke (STROKE_EFFECT_OP):
    // dab by dab when the interpreter lays one dab per call (onePlopAtATime), each
    // dab made the render target of applyEffect with a fill interpreter,
    // else once over the whole stroke. Progress is switched off meanwhile
    // and back on after, failure or not. While updates are suspended only
    // the changed and pending boxes grow. value_3 goes to applyEffect as
    // the channel type. Out of memory: 1 at the stroke effect's location.
    void strokeEffect(GEOM_INTERP* interp, GEOM_COMP* stroke, Boolean whole_picture, EFFECT_OP* effect_op,
                      float amount, std::uint8_t value_1, std::uint8_t value_2, std::int32_t value_3,
                      ATTENUATOR* attenuator);
    // Soft-commits the active store (the display store), counted; nothing
    // without one.
    void softCommitActiveStore();
    std::int32_t active_store_commits = 0;
    // The graphic whose ops replay now (GRAPHIC::replayOn sets it around its
    // op loop and puts the previous one back); null outside a replay.
    GRAPHIC* viewReplayGraphic() const noexcept { return replay_graphic_; }
    void setReplayGraphic(GRAPHIC* graphic) noexcept { replay_graphic_ = graphic; }

    // ----- Rendering and tool painting (picture_paint.cpp,
    // picture_tool_paint.cpp)
    //
    // Everything that puts new pixels into the picture other than replaying
    // and copying: an interpreter turns a shape into pixel vectors tile by
    // tile, a source gives their colours or pixels, an attenuator scales
    // their coverage, an effect computes them, and a tile kernel writes them
    // into the current layer's store (viewCurrentLayerStore) with an opacity.
    // Every render is clipped to the replay box, limited to the region mask
    // while the region layer shows regions, and every written tile goes to
    // composeTileForDisplay (the fast fills compose their box at the end).
    // Render types: 1 composite, 4 replace; any other fails with -5504
    // "Unknown rendering type" at the routine's location.
    //
    // The covered-tile road of the fill pass (on by default): a tile wholly
    // inside an upright rectangle, painted at full opacity from a source
    // of opaque rows, written a row at a time. Off: every tile takes the
    // coverage walk (the tests compare the two). Engine thread.
    static void useCoveredTileRoad(Boolean on) noexcept;

    // One render with its own progress range: the paint area is the frame
    // shape (no regions shown, or whole) or the region layer's shape; a fill
    // interpreter (kind 800) of a plain colour without attenuator and without
    // a shape of its own takes the fast fill. While updates are suspended the
    // effect box only joins the root's changed box and the current layer's
    // pending box.
    void render(std::int32_t type, GEOM_INTERP* interp, GEOM_COMP* shape, Boolean whole, Otype pix_type,
                SOURCE* source, float opacity, std::uint8_t value1, std::uint8_t value2, std::uint8_t value3,
                std::uint32_t value4, SOURCE* second, ATTENUATOR* attenuator, EFFECT* effect, Boolean flag,
                Boolean force_mask, std::uintptr_t word);
    // The tile-by-tile render of the interpreter's vectors (the Boolean
    // before use_mask is TRUE from every caller).
    void _render(std::int32_t type, GEOM_INTERP* interp, float opacity, SOURCE* source, std::uint8_t value1,
                 std::uint8_t value2, std::uint8_t value3, std::uint32_t value4, SOURCE* second, Boolean always,
                 Boolean use_mask, Boolean mask_flag, ATTENUATOR* attenuator, EFFECT* effect,
                 Boolean const_opacity, std::uintptr_t word = 0);
    // The same in the interpreter's own order (dab after dab), so that later
    // dabs lie over earlier ones.
    void _renderInOrder(std::int32_t type, GEOM_INTERP* interp, float opacity, SOURCE* source,
                        std::uint8_t value1, std::uint8_t value2, std::uint8_t value3, std::uint32_t value4,
                        SOURCE* second, Boolean always, Boolean use_mask, Boolean mask_flag,
                        ATTENUATOR* attenuator, EFFECT* effect, Boolean preserve_alpha = FALSE);
    // The trailing word of render, _render and _fillFast, and the record's
    // preserve_alpha, keep the target's transparency: the colour or pixels
    // are painted through the keep-alpha kernels (OP_OVER_IN, OP_BLEND_IN
    // and their opacity forms), where a clear pixel stays clear.
    // A plain colour (prepared colour data of the render pixel type) over the
    // box clipped to the replay box, through the region mask, whole boxes
    // per tile; the box composed for display at the end. No progress.
    void _fillFast(const BBOX& box, const std::uint8_t* colour, float opacity, std::uint8_t value1,
                   std::uint8_t value2, std::uint8_t value3, std::uint32_t value4, SOURCE* second,
                   Boolean use_mask, Boolean mask_flag, std::uintptr_t unused, std::uintptr_t word);
    // The tool-paint protocol of a painting tool's raster op: begin once,
    // paintPrepared per dab or event, end once (see rend_params.h).
    void beginToolPaint(Rend_Params& params);
    void prepareToolPaint(Rend_Params& params);
    void prepareFastFill(Rend_Params& params);
    void paintPrepared(Rend_Params& params);
    void toolPaint(Rend_Params& params, Boolean vector_flag);
    void fastFillPaint(Rend_Params& params);
    void endToolPaint(Rend_Params& params);
    // The region layer's alpha into the region-mask store: while a graphic
    // replays, its own region's coverage (clear outside it); else opaque
    // over the whole picture while the region layer veils nothing (the
    // veiled areas follow with the region layer's own mask).
    void rebuildRegionLayerAlpha();
    // The same for a render that reads the mask over the area only (image
    // units): with nothing veiled only the area is made opaque; a replaying
    // graphic's coverage still fills the whole mask.
    void rebuildRegionLayerAlpha(const BBOX& area);
    // The interpreter's coverage of the part (the first byte of its
    // vectors, the largest where they overlap) into cov, rows top first;
    // the list is made on first use. FALSE after a failure.
    // An opacity (0 to 1) as the byte the passes multiply by:
    // trunc(opacity x 255 + 0.5), 0 for NaN, held within 0 to 255.
    static std::uint32_t opacityByte(float opacity) noexcept;
    static bool interpreterCoverage(GEOM_INTERP* interp, const BBOX& part, std::uint8_t* cov,
                                    std::unique_ptr<PIX_VEC_LIST>& list, const char* location);

private:
    // The vector list every render shares (the session's; a picture without
    // a session keeps its own), cleared and typed.
    PIX_VEC_LIST* renderVectors(Otype type);
    // Made in picture_paint.cpp with their deleters (the type is not
    // complete here).
    std::shared_ptr<PIX_VEC_LIST> own_vectors_;
    // A fill's copy of the frame rectangle, one pixel wider and higher,
    // kept from beginToolPaint to endToolPaint.
    std::shared_ptr<GEOM_COMP> widened_frame_;
    // The paint area: the frame shape, or the region layer's rectangle while
    // it shows regions and whole is clear.
    GEOM_COMP* paintArea(Boolean whole);
    Boolean regionsShown() const noexcept;
    // The region coverage of the mask store over box multiplied into the
    // list (255 - coverage with invert).
    void maskVectorsBy(PIX_VEC_LIST* list, const BBOX& box, Boolean invert);
    // One pass of the record's interpreter (render and toolPaint): tile by
    // tile, or for a brush tip without an effect or band source one walk of
    // the stroke whose batches paint the tiles they cover; FALSE after a
    // failure.
    bool renderPass(Rend_Params& params, Boolean vector_flag, Boolean progress, const char* location);
    // The record's colour over the box, tile by tile, through the region
    // mask; then the box composed for display.
    void fillBoxTiles(const BBOX& box, const Rend_Params& params, Boolean progress);
    // The tile-parallel passes of the effects (picture_effects.cpp): the
    // tile walk of _applyEffect, the whole-area run cut into tiles, and the
    // tile loop of update.
    class EFFECT_VECTOR_PASS;
    class EFFECT_AREA_PASS;
    class UPDATE_PASS;
    // The tile-parallel composite of a fill interpreter's render
    // (picture_paint.cpp): the engine thread builds each tile's coverage,
    // masks and source pixels and opens the tile, the workers composite.
    class FILL_PASS;
    bool renderFillByWaves(Rend_Params& params, const BBOX& box, Boolean vector_flag, Boolean progress,
                           const char* location);
    // The whole-area road of applyEffect, one run a tile (see
    // EFFECT::performsByTiles) on the workers' effects; the effect and the
    // render parameters prepared.
    void performEffectByTiles(PIX_STORE* store, EFFECT* effect, GEOM_INTERP* interp, const BBOX& interp_box,
                              Boolean use_alpha, Boolean invert_alpha);
public:

    std::int32_t lens_notes = 0;
    std::int32_t lens_shape_notes = 0;
    std::int32_t graphic_notes = 0;
    std::int32_t area_updates = 0;
    // The boxes of every noteGraphicChange and updateArea call, in order.
    std::vector<BBOX> noted_areas;
    std::vector<std::pair<BBOX, BBOX>> updated_areas;
    std::vector<LENS*> shape_changed_lenses;
    std::int32_t lens_count = 0;

private:
    PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr, VL_PATH* file_path);
    // The region layer (0.9), the reveal layer (0.2) and the lens preview
    // layer (0.25) on the path, in the session's display colour; when one
    // cannot be made, 1 at location and none of them stays.
    void makeOverlayLayers(VL_PATH* path, const char* location);
    void deleteOverlayLayers() noexcept;
    // A new "pic_" path in the session's scratch folder; null without one.
    static VL_PATH* newScratchFilePath();
    // Builds the tree (and, with a file path, creates the file holding it).
    void makeTree(const char* location);
    // The tree of the file's present level, found through its root.
    void loadTree();
    // Writes the changed objects of the file (nothing in memory).
    void writeTree();
    // The steps shared by undo, redo and rollback around the file's own
    // shift (nothing without a file).
    void shiftLevel(const std::function<void()>& shift, bool write_first = true);
    // The current layer's append (the layer becomes the parent).
    void appendToLayer(GRAPHIC* graphic);
    // A graphic given and placed in the tree: written to the file, or kept
    // by the picture in memory.
    void keepGiven(GRAPHIC* graphic, const char* location);
    // What points into the file's tree lets go of it: the selections, the
    // lens and knot outlines, the shown regions.
    void dropTreeUsers();
        // In memory: the tree and everything the picture was given.
    void deleteTreeInMemory();

    std::int32_t width_;
    std::int32_t height_;
    OP_RASTER_MGR* mgr_;
    std::unique_ptr<OP_RASTER_MGR> own_mgr_;  // on this picture's file
    Boolean importing_animation_ = FALSE;
    Boolean imported_ = FALSE;
    // The selections while the picture has no root (made on first use).
    std::unique_ptr<SELECTION> spare_selection_;
    std::unique_ptr<SELECTION> spare_second_selection_;
    std::unique_ptr<VL_PATH> file_path_;           // null in memory
    Boolean has_file_ = FALSE;
    LIST_OF_OP_LAYER_LIST* layer_lists_ = nullptr;  // the file's, or owned
    OP_LAYER* current_layer_ = nullptr;             // the file's, or owned
    GROUP_LIST* groups_ = nullptr;                  // the file's, or owned
    BRED_OP_LIST* op_list_ = nullptr;               // the file's, or owned
    Boolean created_this_session_ = FALSE;
    std::vector<GRAPHIC*> given_;  // in memory: graphics and groups given
    RBAND_REND_LAYER rband_layer_;
    REGION_LAYER* region_layer_ = nullptr;  // owned
    PIX_STORE* region_mask_store_ = nullptr;  // owned
    Boolean updates_suspended_ = FALSE;
    Boolean has_display_box_ = FALSE;
    std::int32_t fast_mode_factor_ = 0;
    BBOX display_box_;
    BBOX replay_box_;
    PIX_STORE* display_store_ = nullptr;
    GRAPHIC_CACHE_LIST cache_list_;
    std::vector<std::unique_ptr<LENS>> lenses_;  // in memory only
    LENS_PREVIEW_LAYER* lens_preview_layer_ = nullptr;  // owned
    REVEAL_LAYER* reveal_layer_ = nullptr;              // owned
    std::int32_t source_opens_ = 0;
    Boolean displayed_ = FALSE;
    GRAPHIC* replay_graphic_ = nullptr;  // effects: the graphic replaying

    // ----- The overlay mark: TRUE when the picture's last op layer is an
    // overlay, kept in memory and noted in the root's flags word for the file.
    // Raster ops then multiply their alpha by the region mask instead of
    // replacing it. Once set it stays.
public:
    Boolean hasOverlayLayer() const noexcept { return overlay_layer_; }
    void markOverlayLayer(Boolean flag) {
        if (!flag) return;
        overlay_layer_ = TRUE;
        noteOverlayInRoot();
    }

private:
    Boolean overlay_layer_ = FALSE;

    // ----- The selected operations (picture_selected_ops.cpp): the ops
    // picked in the operation list, in the order picked. selectOp appends
    // an op (once) and sets its selected word; deselectOp takes it out and
    // clears the word. While the list is not empty the mask move op moves
    // the MASK attenuators of these ops instead of the lens masks.
    //
    // selectOperation does what a pick in the operation list shows: a lens
    // transform op (kind 99) becomes the target of the session's drag op;
    // the op's shape goes on the rubber-band layer (kind 1, replacing an
    // equal one); the op is listed and marked and the session told. For a
    // brush-driven op the dashed outline of its graphic's lens mask leaves
    // kind 1, and a MASK attenuator's outline is shown dashed under kind 1.
    // deselectOperation undoes it for one op (the mask outline handed to the
    // session's mask move op) and tells the session; deselectAllOperations
    // for all of them (the notify flag is not read), a lens transform op
    // giving its temporary tool back. markSelectedOperations sets the
    // selected word of every listed op again.
public:
    void selectOp(BRED_OP* op);
    void deselectOp(BRED_OP* op);
    void selectOperation(BRED_OP* op);
    void deselectOperation(BRED_OP* op);
    void deselectAllOperations(Boolean notify);
    void markSelectedOperations();
    const std::vector<BRED_OP*>& viewSelectedOps() const noexcept { return selected_ops_; }

private:
    std::vector<BRED_OP*> selected_ops_;
    // ----- end of the selected operations
    // ===== The stacking order of the current layer (picture_stacking.cpp)
    // The graphic list replays first to last, so its order is the stacking
    // order (the first graphic is the bottom); the lens list keeps the
    // lenses in the same relative order. Every move makes the new list node
    // before it deletes the old one, so a failure part way leaves a graphic
    // listed twice at worst, never lost; graphics already moved stay moved.
    //
    // moveLensUp / moveLensDown: the lens passes up to count graphics toward
    // the end (the front); count 0 or less, or more than there are, goes all
    // the way. In the lens list it goes after (before) the last lens it
    // passed; past only other graphics the lens list stays as it was. A
    // lens already last (first), or not in the list, stays.
    //
    // moveSelectionUpward (selection modes 3 and 4 only): every selected
    // lens (a listed lens or a member of a selected group) goes to the end
    // of both lists, keeping their relative order, when an unselected lens
    // stands above one of them; the union of their overlap boxes (with the
    // count) is noted on the first unselected lens above a selected one and
    // updated. moveSelectionDownward (modes 3 and 4): the same toward the
    // front, whatever the count; nothing when they already are the first
    // graphics; the area is the selection's box joined with the moved
    // lenses' rendered boxes, noted on the new first graphic.
    // Out of memory: 1 at "PICTURE::moveSelectionUpward( long )" or
    // "PICTURE::moveSelectionDownward( long )", nothing moved.
    //
    // moveSelectionTo (a drop in the operation-list palette): the selected
    // graphics (the dragged one alone, selected first, when it is not
    // selected) move next to target, above it (before FALSE) or below it
    // (before TRUE), keeping their relative order; target is an op layer
    // (then they go to its end), a graphic, or an op (then they go to the
    // end of its graphic's layer). Only in selection modes 2 to 5; a target
    // that is itself selected moves nothing. From the first of target and
    // dragged on, the graphics and the lenses above drop their caches. Into
    // another op layer: that layer becomes current (redisplayed), the moved
    // graphics take it as parent and are selected again, all within one
    // undo level (an undo makes the first layer current again and renders
    // both layers as they were, picture_undo_layer_stores.cpp). In the same
    // layer a changed order notes the selection's rendered box on the
    // lowest graphic that changed place and updates it. Null arguments: -3
    // (invalid invocation) at "PICTURE::moveSelectionTo( INT_OBJECT*,
    // GRAPHIC*, Boolean )".
public:
    void moveLensUp(LENS* lens, std::int32_t count);
    void moveLensDown(LENS* lens, std::int32_t count);
    void moveSelectionUpward(std::int32_t count);
    void moveSelectionDownward(std::int32_t count);
    void moveSelectionTo(INT_OBJECT* target, GRAPHIC* dragged, Boolean before);

private:
    // The selected lenses of the current graphic list in list order (modes
    // 3 and 4; empty otherwise); false after a failure.
    bool collectSelectedLenses(std::vector<LENS*>* lenses, const char* location);
    // moveLensUp and moveLensDown, one direction or the other.
    void moveLensBy(LENS* lens, std::int32_t count, bool up);
    // The moved graphics written to the file and the area noted on graphic
    // and updated (nothing for an empty area).
    void noteRestacked(GRAPHIC* graphic, const BBOX& area);
    // The op layer of the current op-layer list that holds the object: an
    // op layer itself, the layer of a graphic or of an op's graphic (null:
    // none).
    OP_LAYER* opLayerHolding(INT_OBJECT* object);
    // What follows a drop into another layer once the lists are edited:
    // both layers rendered again over the area, the target made current,
    // the moved graphics selected again.
    void moveAcrossLayers(OP_LAYER* source, const std::vector<GRAPHIC*>& source_before, OP_LAYER* target,
                          const std::vector<GRAPHIC*>& moved, const BBOX& area);
    // ===== end of the stacking order =====
    // ===== Transfers between the picture and the engine's clipboards
    // (picture_transfer.cpp) =====
    // Placing graphics into the current layer's graphic and lens lists by
    // position, finding a graphic's place, and the reduced working
    // copy: a picture made from another at a power-of-two reduction keeps
    // the factor (0: a full picture) until the picture model's file header
    // holds it.
public:
    // The graphic (a lens, an RTOP) into the current layer: at the front, at
    // the end, or before or after the anchor in the graphic list; a lens
    // goes into the lens list in the same relative order. The picture owns
    // it from then on. Without an anchor (or one the list does not hold)
    // the graphic is appended.
    void insertGraphicFirst(GRAPHIC* graphic);
    void insertGraphicLast(GRAPHIC* graphic);
    void insertGraphicBefore(GRAPHIC* graphic, GRAPHIC* anchor);
    void insertGraphicAfter(GRAPHIC* graphic, GRAPHIC* anchor);
    // The index of the graphic in the current graphic list (-1: not there).
    void viewGraphicPosition(GRAPHIC* graphic, std::int32_t* index);
    // Empties a selection that owns its contents (the session's object
    // clipboard) and deletes them: the region with its shape, the RTOPs,
    // the lenses with their regions and shapes, the groups (their members
    // are in the graphic list).
    static void deleteSelectionContents(SELECTION* selection);
    // The reduced working copy: the factor (0 for a full picture). An
    // offline picture takes its block's factor when opened or marked.
    Boolean isReducedCopy() const noexcept { return reduction_factor_ > 1 ? TRUE : FALSE; }
    void viewReductionFactor(long* factor) const noexcept { *factor = reduction_factor_; }
    void setReductionFactor(long factor) noexcept { reduction_factor_ = factor; }

private:
    // Places a graphic at the cursor of the graphic list (found anchor) and
    // in the lens list before the first lens that follows it.
    void placeGraphic(GRAPHIC* graphic, GRAPHIC* anchor, int where, const char* location);

    long reduction_factor_ = 0;
    // ===== end of the transfers =====

    // ===== The picture file's root (picture_file_root.cpp) =====
    // The tree hangs from a PICTURE_ROOT: the root of the picture's object
    // file, found again through the file after every undo and redo; in
    // memory (no file) one the picture owns. The region layer's damage, the
    // replay mark, the changed box, the size and the flags below live in
    // its body; the root's damage flag is 1 after every load of the root.
public:
    // Writes the object store of a new picture file: the file created with
    // a kind area of 272 bytes ("PICTURE" NUL-padded to 8, int32 1, 260 zero
    // bytes), a new root as the file's root, the frame shape RECTANGLE (0,
    // 0)-(width, height) in root link 5 with its bounding box as the picture
    // box, the size; the pixel type into the layer's field, the grey display
    // table for type 13; committed. Out of memory: 1 at
    // "PICTURE::__create( int, int, Otype )"; the failures of the file pass
    // through (the file is destroyed again when it was created).
    void __create(int width, int height, Otype pix_type);
    // The root (null when the picture has no tree).
    PICTURE_ROOT* viewPictureRoot() const noexcept { return root_; }
    // The root's damage flag (FALSE without a root); set and clear write it
    // only when it differs.
    void viewDamageFlag(char* out) const noexcept;
    void setDamageFlag() noexcept;
    void clearDamageFlag() noexcept;
    void setDamageBBoxes(const BBOX& first, const BBOX& second) noexcept;
    void viewDamageBBoxes(BBOX* first, BBOX* second) const noexcept;
    // Unless the accumulation flag is set, the box joins the root's changed
    // box: an empty changed box takes it as it is, an empty box adds
    // nothing, otherwise each side widens.
    void addToChangedBBox(const BBOX& box) noexcept;
    void viewChangedBBox(BBOX* out) const noexcept;
    Boolean isAccumulating() const noexcept { return accumulating_; }
    void setAccumulating(Boolean on) noexcept { accumulating_ = on; }
    // The size as the root stores it (16-bit; 0 and 0 without a root).
    void viewSize(std::int16_t* width, std::int16_t* height) const noexcept;
    void viewPictureShape(GEOM_COMP** out) const noexcept;
    void viewOpList(BRED_OP_LIST** out) const noexcept { *out = op_list_; }
    void viewListOfOpLayerList(LIST_OF_OP_LAYER_LIST** out) const noexcept { *out = layer_lists_; }
    // The current op layer's lens and graphic lists (null without a layer).
    void viewLensList(LENS_LIST** out) noexcept { *out = _viewLensList(); }
    void viewGraphicList(GRAPHIC_LIST** out) noexcept { *out = _viewGraphicList(); }
    // The thumbnail store of root link 18 (the old one is the caller's).
    void _viewThumbNail(PIX_STORE** out) const noexcept;
    void _setThumbNail(PIX_STORE* store) noexcept;
    void isColorArrayUsed(char* out) const noexcept;
    // Root byte 97 := 1 in fast mode (factor not 0), else 0; read back
    // (FALSE without a root).
    void noteFastModeInRoot() noexcept;
    // The overlay mark into the root's flags word (bit 0), where the file
    // answers it (PERS_OBJECT_FILE::hasOverlay).
    void noteOverlayInRoot() noexcept;
    Boolean wasSavedInFastMode() const noexcept;
    // The grey display table of a type 13 picture: 256 packed pixels of type
    // 1 (A, R, G, B bytes in memory order), grey i at entry i; null for the
    // other types.
    const std::uint32_t* viewGreyDisplayTable() const noexcept { return grey_table_.get(); }

private:
    // The tree pointers taken from the root (all null without one).
    void takeTreeFromRoot();
    // The frame shape and the size into a new root.
    void shapeRoot(PICTURE_ROOT* root, int width, int height, const char* location);

    PICTURE_ROOT* root_ = nullptr;             // the file's, or owned in memory
    std::unique_ptr<std::uint32_t[]> grey_table_;
    Boolean accumulating_ = FALSE;
    Boolean file_made_ = FALSE;  // __create has created the file
    // ===== end of the picture file's root =====

    // ===== The picture on its own file (picture_on_file.cpp) =====
    // A picture whose file is a picture file at a path of its own: one disk
    // file holding the full store (sub-file 1), the current store (sub-file
    // 2, or a scratch store) and the object store (sub-file 3).
public:
    // The picture on the path (copied; nothing on disk is touched): the
    // object store is the file's sub-file 3, class ids map to record ids
    // 1..500, the overlay layers, the raster manager; no store, no tree,
    // size 0 x 0 until the file is created. The import parameter goes to the
    // import file before its pixels are read. Out of memory: 1 at
    // "PICTURE::PICTURE( VL_PATH * )", the layers and the manager left null
    // (the object stays to be deleted).
    PICTURE(VL_PATH* path, double import_parameter);
    // A tile filled by an import: shown on every canvas layer.
    using REND_LAYER::updateDisplay;
    void updateDisplay(TILE* tile) { updateDisplay(tile, nullptr); }
    void takeTile(TILE* tile) override { updateDisplay(tile); }
    double viewImportParameter() const noexcept { return import_parameter_; }
    // TRUE (the default) keeps the current store in the file, FALSE in a
    // scratch store; read by creation and opening.
    Boolean isCurrentStoreInFile() const noexcept { return current_in_file_; }
    void setCurrentStoreInFile(Boolean in_file) noexcept { current_in_file_ = in_file; }
    // Set by a creation: the file was made by the program and is dropped
    // when the picture's last window closes unless saved under a name.
    Boolean isDiscardOnClose() const noexcept { return discard_on_close_; }

    static constexpr std::int32_t RECORD_ID_COUNT = 500;

    // Creation (picture_create.cpp) of the file at the picture's path, which
    // must not exist yet as a picture: the layout is planned first (a size
    // or type the file cannot hold: -1707, nothing touched); the full store
    // (sub-file 1 at byte 0) gets the pixels: those of the import file when
    // one is given, else the source's converted to pix_type, else the fill
    // colour (none: black, opaque); a thumbnail of at most 128 pixels a side
    // is filled with them. The current store (sub-file 2 at R when the
    // current store is kept in the file, else a scratch store) starts as a
    // duplicate of the full store, tied to it; the object store (at 2R or R)
    // holds the picture's tree, the thumbnail in root link 18 and one
    // snapshot record "Current" in link 17. Everything committed, the
    // reference box reset, the discard-on-close flag set; the picture stays
    // open (count 1). A file already at the path is refused before any byte
    // (301 "The file <path> already exists"); a failure before the full
    // store is written leaves the disk as it was, a later one removes the
    // file this call wrote. Out of
    // memory: 1 at "PICTURE::_create( u_int, u_int, Otype, u_int, COLOR*,
    // PIX_STORE*, FOREIGN_RASTER_FILE* )".
    using REND_LAYER::create;
    void _create(std::uint32_t width, std::uint32_t height, Otype pix_type, float resolution, COLOR* fill,
                 PIX_STORE* source, FOREIGN_RASTER_FILE* import);
    // The blank form: _create with neither source nor import.
    void create(std::uint32_t width, std::uint32_t height, Otype pix_type, float resolution, COLOR* fill);
    // The two stores of the file (null while the picture is closed).
    PIX_STORE* viewFullStore() const noexcept { return full_store_; }
    PIX_STORE* viewCurrentStore() const noexcept { return curr_store_; }
    // The reference box := the whole picture.
    void resetRefBBox() noexcept { replay_box_ = BBOX(0, 0, width_ - 1, height_ - 1); }

    // Which store a caller gets (picture_stores.cpp; each null when missing):
    // the current store; the active store (the fast-mode store, else the
    // full store: the composed pixels of the whole picture); the plain work
    // store (the fast-mode current store, else the snapshot store, else the
    // current store); the replay-aware work store (the replay store while
    // replaying, else the plain one); the display store (the plain work
    // store when the store choice is 1, else the active one); the supply
    // store feeding the canvases (the replay-aware work store at the latest
    // checkpoint or in fast mode, else the snapshot store).
    void viewCurrPixStore(PIX_STORE** out) const noexcept { *out = curr_store_; }
    PIX_STORE* activePixStore() const noexcept { return fast_store_ ? fast_store_ : full_store_; }
    void viewActivePixStore(PIX_STORE** out) const noexcept { *out = activePixStore(); }
    void _viewWorkPixStore(PIX_STORE** out) const noexcept;
    void viewWorkPixStore(PIX_STORE** out) const noexcept;
    void viewDisplayPixStore(PIX_STORE** out) const noexcept;
    void viewSupplyPixStore(PIX_STORE** out);
    // The store answered while replaying (borrowed), and the replaying flag.
    void setReplayPixStore(PIX_STORE* store) noexcept { replay_store_ = store; }
    void setReplaying(Boolean on) noexcept { replaying_ = on; }
    void setStoreChoice(std::uint8_t choice) noexcept { store_choice_ = choice; }

    // ----- Opening, closing and removal (picture_open.cpp). A picture made
    // in memory only counts its opens (as the source of another picture's
    // overlay); a picture on its own file opens its file:
    //  1. Every open counts an open of the object file (for browsing: read
    //     only) and reads the offline flag (byte 3 of the 260-byte block at
    //     12 of the kind area); the first loads the tree through the root.
    //  2. The first open not for the objects only builds the stores: the full
    //     store (sub-file 1), whose pixel type becomes the picture's; the
    //     current store reopened, else sub-file 2 of the file when it holds
    //     one and the root has no overlay, else a scratch store made a
    //     duplicate of the active store reading through the full store (the
    //     in-file flag is then cleared). Then the reference box, the store's
    //     layer levels (grown to hold the current op layer's position), the
    //     region layer's pixel type and the region-mask store.
    //  3. Only the last close tears the stores and the state down (a scratch
    //     current store's file goes with it) and unloads the tree.
    //  A failure after the object file was opened closes it again and lets
    //  go of what this open made. Out of memory: 1 at "PICTURE::_open(
    //  Boolean, Boolean )".
    //  4. remove, when the file is on disk: the raster manager's folder,
    //     what points into the tree, the region-mask and snapshot stores,
    //     the shown regions and the stores of an open picture go, then the
    //     file; always the update-suspended and discard-on-close flags are
    //     cleared. The picture can be created again.
    void open(Boolean for_browsing_only, Boolean objects_only);
    void close(Boolean for_browsing_only);
    void _open(Boolean for_browsing_only, Boolean objects_only);
    void _close(Boolean for_browsing_only);
    // Nested opens now (of the object file on a file of its own).
    std::int32_t viewOpenCount() const noexcept;
    // Read by the first open: the file is offline; whether the first op
    // layer had graphics or there are several layers; whether the first
    // layer's graphic list was empty; whether an open built the stores.
    Boolean isOffline() const noexcept { return offline_; }
    Boolean hasContent() const noexcept { return has_content_; }
    Boolean isBaseLayerEmpty() const noexcept { return base_layer_empty_; }
    Boolean wasOpenedOnce() const noexcept { return opened_once_; }
    // The position of the current op layer in its list, as the first open
    // found it (0 after the last close).
    std::int32_t viewCurrentLayerIndex() const noexcept { return current_layer_index_; }
    // Size and tile size of the work store; a closed picture is opened for
    // the question and closed again on every way out. No work store: -3.
    void viewSizeAndTileSize(std::uint32_t* width, std::uint32_t* height, std::uint32_t* tile_width,
                             std::uint32_t* tile_height);

private:
    // The stores of a failed creation let go; with disk_written the file at
    // the path (all of it this call's) is removed.
    void abandonCreation(PIX_STORE* thumbnail, bool disk_written);
    // The stores closed (full first) and deleted, the pointers cleared.
    void closeStores(Boolean for_browsing_only);
    // TRUE for a store kept in a file other than the picture's (a scratch
    // current store).
    bool isScratchStore(PIX_STORE* store) const noexcept;
    // The stores and the object file closed, the file kept on disk (the
    // destructor's; failures dropped).
    void releaseOwnFile();

    PIX_STORE* full_store_ = nullptr;  // owned
    PIX_STORE* curr_store_ = nullptr;  // owned (may be the full store)
    PIX_STORE* snapshot_store_ = nullptr;    // owned
    PIX_STORE* fast_store_ = nullptr;        // owned
    PIX_STORE* fast_curr_store_ = nullptr;   // owned
    PIX_STORE* replay_store_ = nullptr;      // borrowed
    Boolean replaying_ = FALSE;
    std::uint8_t store_choice_ = 0;
    double import_parameter_ = 0.0;
    Boolean on_own_file_ = FALSE;  // made by the path form
    Boolean current_in_file_ = TRUE;
    Boolean discard_on_close_ = FALSE;
    SCRATCH_MANAGER* scratch_ = nullptr;  // the session's, borrowed
    std::int32_t record_ids_[RECORD_ID_COUNT] = {};
    // Opening (picture_open.cpp): the stores of a first open, the scratch
    // current store, the tree let go after the last close, the removal of
    // the own file.
    // Clean-up steps that all run past a failure: after each, the first
    // failure is kept for the caller (a level opened over it, dropped when
    // the caller returns) and later ones are dropped.
    struct CLEANUP_STEPS {
        bool level_opened = false;
        void after() {
            if (!statusFailed()) return;
            if (level_opened) {
                clearError();
            } else {
                openLevel();
                level_opened = true;
            }
        }
    };
    void openStores(Boolean for_browsing_only);
    // The first op layer's fold marks, fold point and flag cleared (in
    // memory, written with the next commit): the first open and the last
    // close leave a picture unfolded, its frozen pixels being no part of
    // the file.
    void dropFirstLayerFold();
    void openScratchCurrentStore();
    // The session's scratch manager taken as the picture's (a picture
    // without a session keeps the one it has); none at all: invalid
    // invocation at the location, FALSE.
    Boolean takeScratchManager(const char* location);
    void forgetTree() noexcept;
    void removeOwnFile();
    Boolean offline_ = FALSE;
    Boolean has_content_ = TRUE;
    Boolean base_layer_empty_ = TRUE;
    Boolean opened_once_ = FALSE;
    Boolean selection_outline_shown_ = TRUE;
    Boolean selection_refreshed_ = FALSE;
    std::int32_t valid_level_count_ = 0;
    std::int32_t current_layer_index_ = 0;
    // ----- The other ways to create the file, and the pixel supply of a
    // picture on its own file (picture_create_forms.cpp)
public:
    // The pixel-store form: the source's size, resolution and pixels,
    // converted to pix_type (0: the source's own type); the thumbnail is
    // filled from the source.
    void create(PIX_STORE* source, Otype pix_type);
    // The pattern form: a width x height picture of the pattern's pixel
    // type at 72 dots per inch, the pattern repeated over it from the
    // top-left corner (colour bytes copied as they are; the thumbnail keeps
    // the pattern's alphas, the file's stores keep none).
    void create(std::uint32_t width, std::uint32_t height, PIX_STORE* pattern);
    // The import form: the file gets the import parameter and is opened with
    // feedback; *ok (ok may be null) is set TRUE first and cleared when the
    // user cancels, which closes the file and reports nothing. An image of
    // no width or height: the file closed, message box 4044 and the silent
    // 10000 at "PICTURE::create( FOREIGN_RASTER_FILE*, Boolean is_deferred
    // )". The store type follows the file's colour kind (CMYK kinds 12, grey
    // kinds 13, others 1). Not deferred: the stores filled from the file;
    // when the file keeps attached the picture keeps it as its owner.
    // Deferred: only the object store is written, at 2R (or R) as for a
    // full picture, and the picture keeps the file without owner until its
    // first pixel supply fills the stores. A file the picture keeps is
    // the picture's from then on (deleted when it is no longer needed);
    // otherwise it stays the caller's. On a failure once the picture's file
    // is begun, the import file is closed and the picture's file removed.
    void create(FOREIGN_RASTER_FILE* import, Boolean is_deferred, Boolean* ok);
    // The snapshot form (picture_snapshot_copy.cpp): this picture's file
    // becomes a copy of the source's committed file standing at the named
    // snapshot ("Current": the newest state), with that version as its only
    // one and one record, "Current", holding a thumbnail copy; left open,
    // committed, discarded on close until saved. The source is only read.
    // A file already at the path (the source's own path among them) is
    // refused with 301 before anything is written; the copy appears at the
    // path whole or not at all, and any later failure removes it. A name
    // the source does not hold: -307 from its store. Null arguments, the
    // source itself, a source without file: -3 at "PICTURE::create(
    // PICTURE *, char * )".
    void create(PICTURE* source, const char* snapshot_name);
    // The import file the picture keeps (null: none).
    FOREIGN_RASTER_FILE* viewImportFile() const noexcept { return import_file_.get(); }
    // TRUE while the pixels of a deferred import wait for the first supply.
    Boolean arePixelsDeferred() const noexcept { return pixels_deferred_; }

private:
    // The pixel supply of a picture on its own file: a deferred import is
    // filled (nothing handed out), otherwise every tile of the supply store
    // that the box touches goes to the canvas layer, progress by tile row.
    void supplyFilePixels(CANVAS_LAYER* cv_layer_ptr, const BBOX& roi_bbox);
    // Whether a new file may be made at the path: the picture on its own
    // path, no store and no file yet, nothing at the path (else 301 "The
    // file <path> already exists"); a refusal touches nothing.
    bool mayCreateFile(const char* location);
    // The picture's file closed and deleted from the disk, every failure
    // dropped (what a failed import leaves).
    void discardOwnFile();
    // Every checkpoint merged into the open version (the names list made
    // again), committed when any went.
    void deleteEarlierVersions();
    struct IMPORT_FILE_DELETER {
        void operator()(FOREIGN_RASTER_FILE* file) const noexcept;
    };
    std::unique_ptr<FOREIGN_RASTER_FILE, IMPORT_FILE_DELETER> import_file_;
    Boolean pixels_deferred_ = FALSE;
    // ===== end of the picture on its own file =====

    // ===== Commit, undo and save of a picture on its own file
    // (picture_commit.cpp) =====
    // softCommit, undo, redo and rollback of a picture on its own file take
    // its pixel stores along with its object file:
    //  1. softCommit writes the changed objects and opens the next undo
    //     level of the object file, then of the current store, the region
    //     mask store and (when another) the work store; a current store the
    //     page pool could not take shows 4073 and stops with 10000.
    //  2. undo and redo step the current store (redrawing what changed), the
    //     object file (the tree reloaded) and the region mask store; the
    //     changed box is the root's before an undo, after a redo.
    //  3. softRollback drops what was done since the last soft commit in the
    //     same stores; stepAll goes to the first or the last level.
    //  4. revertToCurrent makes the present state the file's committed
    //     state; from an older checkpoint the file moves to "Current" first
    //     (a failed move is shown and cleared by the session, nothing is
    //     committed); forget_new ends the discard-on-close state.
public:
    void softCommitWorkStore();
    // A level the picture begins by itself (a fold, an unfold, a flatten, an
    // op layer made current): the object file begins it, and on a picture on
    // its own file so do the current store and the region mask store, which
    // undo and redo step with it; a level of the objects alone would leave
    // an undo one step behind in the pixels.
    void beginPictureLevel();
    void _rollback();
    void softRollback();
    void stepAll(Boolean to_first);
    void revertToCurrent(Boolean forget_new);

private:
    void softCommitOwnFile();
    // The current layer's own store (a layer above the first) opens a level
    // where the picture's stores do, so that an undo or a redo steps it by
    // the same edits; a layer without a store yet has nothing to keep.
    void softCommitCurrentLayerStore();
    void stepOwnLevel(bool back, Boolean* done);
    // Every op layer's graphics hand their caches to the cache list before
    // the objects are reloaded, and take those keyed with their ids back
    // after.
    void handOverLayerCaches();
    void adoptLayerCaches();
    // The own stores of the op layers above the first, with their
    // up-to-date flags, kept across the reload of an undo or redo step and
    // given back to the layers of the same entity (picture_undo_layer_stores.cpp);
    // what no layer takes back is deleted with the keeper.
    struct KEPT_LAYER_STORES {
        struct ENTRY {
            std::int32_t id;
            BBOX bounder;
            PIX_STORE* store;
            Boolean up_to_date;
        };
        std::vector<ENTRY> entries;
        KEPT_LAYER_STORES() = default;
        KEPT_LAYER_STORES(const KEPT_LAYER_STORES&) = delete;
        KEPT_LAYER_STORES& operator=(const KEPT_LAYER_STORES&) = delete;
        ~KEPT_LAYER_STORES();
    };
    // The object file stepped one level (the tree reloaded), the layers'
    // caches and own stores handed over before and taken back after.
    void stepObjectsKeeping(bool back, Boolean* done, KEPT_LAYER_STORES* kept);
    // The op layers as a step finds them: each layer's entity id with its
    // graphics' ids and rendered boxes in list order, and the current
    // layer's id (picture_undo_layer_stores.cpp).
    struct LAYER_STATE {
        struct ENTRY {
            std::int32_t id;
            BBOX rendered;
        };
        struct LAYER {
            std::int32_t id;
            std::vector<ENTRY> graphics;
        };
        std::int32_t current = 0;
        std::vector<LAYER> layers;
    };
    // FALSE when memory runs out (1 at "PICTURE::undo( int )").
    bool viewLayerState(LAYER_STATE* out);
    // After the objects stepped a level that made another layer current (a
    // graphic moved into another layer): the work store's pixels of such a
    // level cannot be stepped (a layer switch leaves the store no level to
    // go back to), so the stores' steps are taken back and the layers are
    // rendered again from their graphics; a level that changed the graphics
    // of a layer other than the current one keeps the stores' steps and
    // renders that layer again. Each
    // layer whose graphics changed, and the layers current before and after
    // the step, render again (the base over the area the changed graphics
    // cover, an upper layer its whole store); the levels from the lowest of
    // them up are composed again, the store is switched to the current
    // layer's level and that level composed. Nothing of the level reached
    // is written. A level that keeps the current layer and changes no other
    // layer's graphics is left to the stores' own steps. shown widens by
    // what the display must show again.
    // The stores the step took a level before it stepped the objects (back:
    // an undo), each with whether it moved: such a step takes them back
    // first, their levels not being those of this level.
    struct STEPPED_STORES {
        bool back = true;
        PIX_STORE* own = nullptr;
        Boolean own_done = FALSE;
        PIX_STORE* current = nullptr;
        Boolean current_done = FALSE;
    };
    void renderLayersAfterStep(const LAYER_STATE& before, const STEPPED_STORES& stepped, BBOX* shown);
    // The end of an undo or redo step: the outlines back and the display
    // colour array rebuilt. When either fails, the picture steps back to the
    // level it left (stores and objects) and the failure stays; *done FALSE.
    void finishLevelStep(bool back, Boolean* done);
    void stepOwnStores(bool back, bool all);
    // Around stepAll in fast mode (picture_step_all_fast.cpp): the reduced
    // stores dropped and the factor cleared before the step (TRUE when the
    // picture was in fast mode); after it, fast mode entered again over the
    // level reached and the whole picture redisplayed. A failure of the step
    // or of the entry leaves the picture out of fast mode: the canvases are
    // told and 'SUSc' broadcast; the failure stays.
    bool dropFastModeForLevels() noexcept;
    void settleFastModeAfterLevels(bool was_fast);
    // enterFastMode without the undo level it begins (nor the root's damage
    // flag, a change that would do the same).
    void enterFastModeKeepingLevels();
    // The changed boxes of the root and of the current op layers, as the
    // level reached stored them, and put back after fast mode is entered
    // again there (the entry's redisplay is no change of the level).
    struct LEVEL_BOXES {
        BBOX root;
        std::vector<std::pair<OP_LAYER*, BBOX>> layers;
    };
    LEVEL_BOXES levelBoxes();
    void restoreLevelBoxes(const LEVEL_BOXES& boxes);
    // All levels back: a fold of the first op layer at the level reached is
    // cleared there (picture_step_all_fold.cpp).
    void clearFirstLayerFold();
    // Fast mode at the current window's factor over its visible box (the
    // part both ways into fast mode share; no notice, no undo level).
    void setFastModeAtWindowFactor();
    // ===== end of commit, undo and save =====

    // ===== Save As of a picture on its own file (picture_save.cpp) =====
    // saveAs writes the picture's file to another path and continues there:
    //  1. The target must be neither the picture's own path, nor the path of
    //     another open picture, nor a path whose making path is the
    //     picture's own (-1501 "File is already open", nothing written).
    //  2. The new file is made under makingPath(target) beside the target
    //     while the picture stays on its own file: the file's committed
    //     bytes by writeBeside, then the pixels of an in-file current
    //     store changed since its last commit as they now stand, through a
    //     store of its own on the new file.
    //  3. The picture's disk file takes the new file's name, the current
    //     store it holds is opened there and the objects, with what the
    //     root keeps of the save (the thumbnail, the fast mode, the
    //     selections, the Save stamp of that store's commit counter), are
    //     committed into it. A failure up to that commit (a full volume)
    //     leaves the target and the source as they were and the picture on
    //     its source with its edits pending; the new file goes.
    //  4. From that commit on the new file holds the picture whole: the
    //     picture's current store is replaced by the one the file holds,
    //     the file is synced and moved over the target in one step (the
    //     folder synced), the stores take the target path (the file made by
    //     a creation and never saved is deleted) and the discard-on-close
    //     flag is cleared. A crash at any point leaves the target's old file
    //     or the new picture whole. Should the sync or the move fail, the
    //     target keeps its old file and the picture goes on on the new file
    //     beside it, discarded on close; a failure after the move leaves the
    //     picture on the target, which holds it whole.
    //  5. keep_current_store TRUE: a scratch current store goes into the new
    //     file (written there as sub-file 2, the object store after it)
    //     when the file's offsets can hold it, else it stays a scratch
    //     store; an in-file one stays. FALSE: an in-file current store goes
    //     into the new file and then continues as a whole copy in a scratch
    //     store (the file keeps the saved pixels as its sub-file 2); a
    //     scratch one stays. The in-file flag follows.
    // convertToOpenVersion (picture_snapshot_copy.cpp) makes the checkpoint
    // the file stands on its open version: the versions and records made
    // after it go, its record gets a thumbnail of its pixels, a new
    // "Current" record follows it, the current store takes the pixels the
    // snapshot store showed and the file is committed. Without a current
    // version (no file open) -312 "Invalid version name"; on the open
    // version itself nothing happens.
public:
    void saveAs(VL_PATH* path, Boolean keep_current_store);
    void convertToOpenVersion();
    // The name a picture file is made under beside its path until every
    // byte of it is durable.
    static VL_PATH makingPath(const VL_PATH* path);

private:
    // R when the file can take the scratch current store as its sub-file 2
    // (its object store lies at R and 2R fits the offsets), else 0.
    std::int64_t roomForCurrentStore();
    // The in-file current store's pixels written over sub-file 2 of the new
    // file at making and committed there, through a store of its own (the
    // picture's is not touched); a failure deletes the new file.
    void writeCurrentStoreBeside(const VL_PATH* making);
    // The current store in sub-file 2 of the picture's file, opened for
    // editing with the layer levels of the picture's; null on failure.
    PIX_STORE* openCurrentStoreOfFile();
    // The current store made a whole copy in a scratch store; the old one
    // closed and deleted (a failure keeps it).
    void moveCurrentStoreToScratch();
    void takeLayerLevels(PIX_STORE* from, PIX_STORE* to);
    void replaceCurrentStore(PIX_STORE* store, Boolean in_file);
    // The thumbnail redrawn from the work store (progress 0.96 before, 1.0
    // after).
    void redrawThumbnail();
    // ===== end of Save As =====

    // ===== The import option byte: stored by the picture directory when a
    // picture is made from a file (the option the file selection chose);
    // the picture itself does not read it. 0 until stored.
public:
    std::uint8_t viewImportOption() const noexcept { return import_option_; }
    void setImportOption(std::uint8_t option) noexcept { import_option_ = option; }

private:
    std::uint8_t import_option_ = 0;
    // ===== end of the import option byte =====

    // ===== What the session's Save command asks (picture_save_checks.cpp) =====
    // viewSpareFileBytes: the object store's paged file length minus its
    // pages (count times size) minus 1024; 0 without a file.
    // viewCurrentSnapshot: the record of the version the file stands on: at
    // the latest checkpoint the list's last record ("Current"); elsewhere
    // the record named after the viewed checkpoint; null when the file is
    // not open, stands on the open version or has no such record.
    // shiftToLatestSnapshot: the file moved to its latest checkpoint (the
    // tree reloaded, the snapshot store let go) and 'FRCc' broadcast;
    // nothing at the latest checkpoint already.
public:
    void viewSpareFileBytes(std::int64_t* out);
    void viewCurrentSnapshot(class SNAPSHOT** out);
    void shiftToLatestSnapshot(Boolean fast);
    // ===== end of what the Save command asks =====

    // ===== The overlay layers' opacities (picture_layer_opacity.cpp) =====
public:
    // An opacity from 0 to 1 handed to the reveal, lens-preview or region
    // layer, which keeps it with its opacity code and redraws what it shows.
    // Nothing for a layer the picture could not make.
    void setRevealLayerOpacity(float opacity);
    void setLensPreviewLayerOpacity(float opacity);
    void setRegionLayerOpacity(float opacity);
    // ===== end of the overlay layers' opacities =====

    // ===== Change notes, batch updates and the selection display
    // (picture_changes.cpp) =====
    // Editing operations change graphics of the current op layer, note the
    // change (noteGraphicChange, then updateArea) and the picture replays
    // and redisplays the changed area.
    //  1. Normal state: updateArea replays the current op layer over the
    //     change (a picture on its own file replays from its base store into
    //     its work store; a picture kept in memory has only the display store
    //     its owner gave it, so nothing is replayed there) and updates the
    //     canvases over the changed box.
    //  2. Suspended (suspendUpdate .. resumeUpdate): updateArea only widens
    //     the current op layer's pending box (its stored changed box); lenses
    //     added or reshaped are listed in the root's lens list and outlined
    //     under rubber-band kind 2; adding or removing graphics marks their
    //     layer not up to date. The graphics present at the suspend carry the
    //     suspension bit (INT_OBJECT's marked bit) until the resume.
    //  3. resumeUpdate replays the changed layers once, redisplays the union
    //     of the changed areas, empties the lens list and the kind-2 outlines,
    //     broadcasts 'SUSc' and, unless temporary, opens the next undo level.
    //     Whether the file changed while suspended is what the picture saw
    //     happen: a graphic added or removed, a lens noted, a non-empty area
    //     noted. A resume that fails leaves the suspended state; temporary
    //     TRUE then rolls the picture back to the suspend's soft commit (the
    //     state before the batch).
    //  4. The update-suspended flag is cleared by resumeUpdate (also on
    //     failure), by the last close and by remove.
    // Failures: 1 with the operation's location when memory runs out (the
    // partly made object deleted); 10000 when the progress is cancelled;
    // those of the replay and the file pass through.
public:
    // Replays and redisplays a changed area (nothing for an empty or null
    // changed box). Every call is kept in updated_areas (a test view).
    void updateArea(BBOX* changed, BBOX* replay);
    // The box joins the current op layer's pending box (an empty box adds
    // nothing).
    void addToLayerPendingBBox(const BBOX& box);
    // While suspended, a lens not yet listed is outlined under kind 2 and
    // listed in the root's lens list (once); counted in lens_notes.
    void noteLensAdded(LENS* lens);
    // While suspended, a listed lens's outline old is replaced by new under
    // kind 2; counted in lens_shape_notes, kept in shape_changed_lenses.
    void noteLensShapeChanged(LENS* lens, GEOM_COMP* old_shape, GEOM_COMP* new_shape);
    // See the protocol above; the long form opens the progress display with
    // kind and title (copied first: 1 at "PICTURE::resumeUpdate( Boolean,
    // Str255, Boolean )" when that fails).
    void suspendUpdate();
    void resumeUpdate(Boolean temporary);
    void resumeUpdate(std::int32_t progress_kind, const char* title, Boolean temporary);
    // Refreshes (GRAPHIC::refreshMasks) every lens of the session's
    // selection and every member of its selected groups.
    void refreshSelectedItems();

    // ----- The graphics of the current op layer. addLens makes a lens over
    // the region (the picture owns the lens, the region and its shape; 1 at
    // "PICTURE::addLens( REGION *, LENS ** )"); addRtop a new RTOP (1 at
    // "PICTURE::addRtop( RTOP ** )"); addGraphic takes the graphic (deleted
    // on failure). removeLens and removeGraphic take a graphic out of the
    // layer's lists (layer null: the current one) and never delete it; a
    // null graphic does nothing. removeLens also takes a listed lens's
    // outlines off kinds 1 and 2 and deselects every op.
    void addLens(REGION* region, LENS** out);
    void addRtop(RTOP** out);
    void addGraphic(GRAPHIC* graphic);
    void removeLens(LENS* lens, OP_LAYER* layer = nullptr);
    void removeGraphic(GRAPHIC* graphic, OP_LAYER* layer = nullptr);
    // The graphic's position in the current graphic list from 0 (-1: not
    // there).
    void viewGraphicOrdinal(GRAPHIC* graphic, int* out);

    // ----- The selection display. dropSelection takes the selection off the
    // rubber-band and region layers (now: redrawn at once) and clears it
    // without notification; mode 0 only deselects the ops.
    // deleteSelectedObjects empties a selection with notification and
    // deletes every object it held (modes 1 to 5; null does nothing).
    // hideSelectionShapes and showSelectionShapes hide or show the knots of
    // the selected shape (the region's in mode 1, the first lens's region's
    // in mode 2); shown only while the current tool is the knot tool (64)
    // or the Bezier tool (98).
    void dropSelection(Boolean now);
    void deleteSelectedObjects(SELECTION* selection);
    void hideSelectionShapes();
    void showSelectionShapes();
    // Set while a view tool redraws the outlines: the next rebuild of the
    // selection display leaves the second selection as it is.
    void setSelectionRefreshed(Boolean refreshed) noexcept { selection_refreshed_ = refreshed; }

    // ----- The replay mark (the root's mark flag and ordinal). resetRootMark
    // clears both unless updates are suspended; isAtOrAfterRootMark: the
    // graphic's position in the current graphic list is at least the
    // ordinal, compared unsigned (FALSE for a graphic the list does not
    // hold).
    Boolean viewRootMark() const noexcept;
    void viewRootMark(char* out) const noexcept { *out = static_cast<char>(viewRootMark()); }
    void setRootMark(std::int32_t position) noexcept;
    void resetRootMark() noexcept;
    void isAtOrAfterRootMark(GRAPHIC* graphic, Boolean* is_at_or_after);
    void isAtOrAfterRootMark(GRAPHIC* graphic, char* out) {
        Boolean answer = FALSE;
        isAtOrAfterRootMark(graphic, &answer);
        *out = static_cast<char>(answer);
    }
    // The picture's updated box (the last changed box updateArea replayed).
    void viewUpdatedBBox(BBOX* out) const noexcept { *out = updated_box_; }

private:
    // TRUE for a picture whose layers replay: one with a base store and a
    // work store of its own.
    bool canReplayLayers() const noexcept;
    // The two in-memory boxes of every layer of the current op-layer list
    // emptied.
    void clearOpLayerBoxes();
    // The steps of a resume that can fail (see resumeUpdate).
    void resumeChangedLayers(std::int32_t progress_kind, const char* title);
    // While suspended: the layer is not up to date and the file changed.
    void noteLayerEdited(OP_LAYER* layer) noexcept;
    // A graphic placed at the end of the current layer and kept (deleted
    // when the placing fails before it is the file's); FALSE on failure.
    bool placeGiven(GRAPHIC* graphic, const char* location);
    // The selected shape whose knots the selection shows (null: none).
    GEOM_COMP* selectedKnotShape();
    BBOX updated_box_;
    // Something changed while updates were suspended (see the protocol).
    Boolean changed_while_suspended_ = FALSE;
    // ===== end of change notes, batch updates and the selection display =====
    // ===== The op-layer stack (picture_op_layers.cpp) =====
    // Layer 0 of the current op-layer list is the base: its graphics replay
    // straight into the picture's stores. Every higher layer replays into a
    // store of its own over the layer start store and is composited over the
    // layers below it on the work store's layer levels (level k holds the
    // composite of layers 0 to k).
public:
    void viewCurrentOpLayer(OP_LAYER** out) const noexcept { *out = current_layer_; }
    void setCurrentOpLayer(OP_LAYER* layer, Boolean redisplay);
    // While one lives, a layer made current begins no undo level of its
    // own: a step that switches layers on its way (a graphic or an
    // operation moved into another layer) stays one level, which one undo
    // takes back whole. Holds nest.
    class LAYER_LEVEL_HOLD {
    public:
        explicit LAYER_LEVEL_HOLD(PICTURE* picture) noexcept
            : picture_(picture), was_(picture ? picture->layer_level_held_ : FALSE) {
            if (picture_) picture_->layer_level_held_ = TRUE;
        }
        ~LAYER_LEVEL_HOLD() {
            if (picture_) picture_->layer_level_held_ = was_;
        }
        LAYER_LEVEL_HOLD(const LAYER_LEVEL_HOLD&) = delete;
        LAYER_LEVEL_HOLD& operator=(const LAYER_LEVEL_HOLD&) = delete;

    private:
        PICTURE* picture_;
        Boolean was_;
    };
    void addOpLayer(OP_LAYER** op_layer_ptr_ptr, Otype pix_type, const SPOT_COLOR* spot_color_ptr,
                    const BBOX* bound_bbox_ptr);
    void removeOpLayer(OP_LAYER* layer);
    // The 0-based position of the layer (null: the current one) in the
    // current op-layer list; -1 when it is not there.
    std::int32_t viewOpLayerIndex(const OP_LAYER* layer);
    void viewOpLayerAt(int index, OP_LAYER** out);
    void viewOpLayersBBox(BBOX* out);
    void replayOpLayer(OP_LAYER* layer);
    // One written tile (of the work store, or of the current layer's own
    // store) handed to the display, composited first when it is a layer
    // tile; box is the part of the tile that was written.
    void composeTileForDisplay(TILE* tile, const BBOX& box);
    // The current layer composited over the box and the display updated.
    void composeAreaForDisplay(BBOX* box);
    // The store that edits of the current layer write to: the replay store
    // while replaying, the current layer's own store above the base, else
    // the work store (the display store of a picture kept in memory).
    void viewCurrentLayerStore(PIX_STORE** out);
    void genOpLayerStartPixStore(PIX_STORE** pix_store_ptr_ptr, COLOR* bg_color_ptr);
    void viewOpLayerStartPixStore(PIX_STORE** out);
    void viewReplayBaseStore(PIX_STORE** out);
    void viewStencil(REGION** out);
    void setStencil(REGION* region);
    void flushSelections();
    std::int32_t viewValidLevelCount() const noexcept { return valid_level_count_; }

private:
    // A scratch store let go: its data freed, off the scratch manager's
    // list when it is there, deleted.
    struct STORE_DELETER {
        void operator()(PIX_STORE* store) const noexcept;
    };
    COLOR* layer_colour_ = nullptr;  // borrowed
    std::unique_ptr<PIX_STORE, STORE_DELETER> layer_start_store_;
public:
    // ===== end of the op-layer stack =====

    // ===== The display update (picture_display.cpp) =====
    // The display colour array is a cached copy of the root's colour table
    // (256 entries of 4 bytes); the reduced copy is a scratch store holding
    // the work store reduced by an integer factor, which the displays that
    // read a small picture (reveal and overlay) take.
public:
    // The cached colour array (made from the root's table on first request),
    // null while the picture is not open or the root has no table. Out of
    // memory: 1 at "PICTURE::viewDisplayColorArray( char ** )".
    void viewDisplayColorArray(char** colors_ptr) override;
    // The root's table read again; the canvases are told only when it
    // changed. Out of memory: 1 at "PICTURE::_updateDisplayColorArray( )",
    // the cached array kept.
    void _updateDisplayColorArray();
    // The reduced copy for the factor (below 1: 1), filled from the work
    // store (the display store without one): the store is reused for the
    // same factor and replaced for another. Null after a failure, which
    // stays reported (no work store: PICTURE_NO_REPLAY_STORE at
    // "PICTURE::makeReducedCopy( int, PIX_STORE** )"); no copy is kept then.
    void makeReducedCopy(std::int32_t factor, PIX_STORE** out);
    // The reduced copy, else the current store.
    void viewReducedCopy(PIX_STORE** out) const noexcept;
    std::int32_t viewReducedCopyFactor() const noexcept { return reduced_factor_; }
    void viewThumbNail(PIX_STORE** out) override { _viewThumbNail(out); }
    // The code handed to the window of every canvas layer that has one.
    void notifyCanvasWindows(std::int32_t code);

private:
    std::unique_ptr<char[]> display_colors_;
    std::unique_ptr<PIX_STORE, STORE_DELETER> reduced_copy_;
    std::int32_t reduced_factor_ = 0;
    // ----- The op-layer stack's own steps (picture_op_layers.cpp)
    // The lower level's composite and the layer's pixels composed into the
    // upper level over the box, for every work-store tile the box meets;
    // other_layer: the layer is not the current one (its level is checked
    // out, else the work store's own tile is edited); show: each composed
    // tile is handed to the display.
    void composeLayerOver(OP_LAYER* layer, PIX_STORE* layer_store, std::int32_t level, const BBOX& box,
                          Boolean other_layer, Boolean show);
    // The current layer's tiles over the box composed into the work store
    // (each composed tile handed to the display when show is set).
    void composeCurrentLayer(const BBOX& box, Boolean show);
    // The layer's own store at the picture's reduction factor, made (is_new)
    // in the work store's tiles so that the two are cut alike.
    void viewLayerStore(OP_LAYER* layer, PIX_STORE** out, Boolean* is_new);
    // The steps of setCurrentOpLayer within its progress range.
    void makeOpLayerCurrent(OP_LAYER* layer, Boolean redisplay);
    // The work store switched to the level of layer (at index b) and the
    // layer made current in memory, the valid level count kept; TRUE when
    // the layer's level must be composed. With shown, the box of the
    // store's pages of its current levels before and after the switch.
    bool switchWorkStoreTo(OP_LAYER* layer, std::int32_t b, BBOX* shown);
    // While set (LAYER_LEVEL_HOLD), a layer made current begins no undo
    // level of its own.
    Boolean layer_level_held_ = FALSE;
public:
    // ===== end of the display update =====

    // ===== What every render shares (rendering, tool painting, effects) =====
    // The render pixel type: a request for one of the alpha-plus-one-channel
    // types 3 to 11 is taken as it is, anything else gives the picture's own
    // pixel type.
    void setViewChannel(Otype type) noexcept {
        render_pix_type_ = type >= 3 && type <= 11 ? type : viewPixelType();
    }
    Otype viewRenderPixType() const noexcept { return render_pix_type_; }
    // The effect box of the running render, and the part of it inside the
    // tile being written.
    void viewEffectBBox(BBOX* out) const noexcept { *out = effect_box_; }
    // The box clipped to the active replay box (the larger top and left, the
    // smaller right and bottom).
    BBOX clipToReplayBox(const BBOX& box) const noexcept {
        return BBOX(std::max(box.top, replay_box_.top), std::max(box.left, replay_box_.left),
                    std::min(box.right, replay_box_.right), std::min(box.bottom, replay_box_.bottom));
    }
    // The kernels' opacity code for an opacity of 0 to 1 in the pixel type:
    // trunc(opacity x 255) for types 1 to 13. Types 0 and 14 have no
    // conversion: "This operation is not yet implemented.." is printed and
    // the code is 0.
    static std::int32_t opacityCode(Otype pix_type, float opacity);

    // The render parameters an effect that writes its own rows reads back
    // through update (set by applyEffect and the stroke effect).
    struct RENDER_PARAMS {
        GEOM_INTERP* source = nullptr;    // the interpreter of the effect's area
        ATTENUATOR* effect = nullptr;     // the attenuator
        Boolean use_alpha = FALSE;        // limit by the region mask
        Boolean invert_alpha = FALSE;
        std::int32_t opacity = 0;         // opacity x 255, truncated
        std::uint8_t mode = 0;            // set for stroke effects
        GEOM_COMP* target = nullptr;      // the shape written through while mode is set
    };
    RENDER_PARAMS& viewRenderParams() noexcept { return render_params_; }

protected:
    Otype render_pix_type_ = 0;
    BBOX effect_box_;
    BBOX render_box_;
    RENDER_PARAMS render_params_;
public:
    // ===== end of what every render shares =====

    // ===== Outlines of the selection and the lenses (picture_outlines.cpp) =====
    // hideOverlays and showOverlays come in pairs around every reload: in
    // between, the rubber-band layer's kinds 1 and 2 hold no shape of the
    // picture and the region layer holds no region.
    //  1. hideOverlays: the knots, the selection outline, the lens outlines
    //     (while updates are suspended), every shown region (redrawn), every
    //     op deselected (redraw passed on). Undo, redo and the rollbacks of
    //     a picture on its own file bracket their reload with the pair.
    //  2. showOverlays: the selection outline (not quiet), the lens outlines
    //     (while suspended), every page of the current store marked edited,
    //     the knots.
    //  3. showSelectionOutline puts the selection's shapes under kind 1 by
    //     mode: 1 the region's; 5 every RTOP's; 2 to 4 the region of every
    //     selected lens and of every lens of the selected groups, with its
    //     mask's shape when it has a grey mask, or a paste mask while paste
    //     masks are shown; 0 and above 5 none. Then every selected op is
    //     marked; unless quiet the regions go to the region layer, which is
    //     drawn, and the session is told. hideSelectionOutline takes the
    //     same shapes off (a poly-curve's Bezier control lines first) and
    //     whatever else kind 1 holds.
    //  4. showLensOutlines: every lens of the root's lens list under kind 2;
    //     hideLensOutlines empties kind 2.
    //  5. refreshRubberBand: the changed objects written; unless the
    //     selection was kept for a refresh, a second selection holding
    //     something cleared and the session told; every selected op's shape
    //     under kind 1 (replacing an equal one).
    //  6. removeOp: a selected op that is going away leaves the list
    //     quietly (its flag, its shape, a mask outline the mask-move op
    //     shows); nothing for an op not in the list.
public:
    void hideOverlays(Boolean redraw);
    void showOverlays();
    void showSelectionOutline(Boolean quiet);
    void showLensOutlines();
    void hideLensOutlines();
    void refreshRubberBand();
    void removeOp(BRED_OP* op);
    // The region layer refreshed (shown at once); nothing without one.
    void updateRegionLayerAlpha();
    // The root's frame shape (null without a root).
    void _viewPictureShape(GEOM_COMP** out) const noexcept { viewPictureShape(out); }
    // The in box grown forward from the layer of the current op-layer list
    // (through graphic and the graphics after it, after op; both null: the
    // whole layer) and through every later layer, into out.
    void propagateLayerDamage(OP_LAYER* layer, const BBOX& in, BBOX* out, GRAPHIC* graphic, BRED_OP* op);
    // The in box grown backward by the input margins of the layers from the
    // last one down to the current one, into out.
    void accumulateLayerDamage(const BBOX& in, BBOX* out);

private:
    // The shapes of the selected items (kind 1), in the order they are shown:
    // each with the region to hand to the region layer (null: none).
    struct OUTLINE_ITEM {
        GEOM_COMP* shape = nullptr;
        REGION* region = nullptr;
    };
    std::vector<OUTLINE_ITEM> selectionOutlineItems(SELECTION* selection);
    static GEOM_COMP* shapeOfOp(BRED_OP* op);
    // shiftLevel with the outlines taken off before and put back after.
    void shiftLevelShowing(const std::function<void()>& shift, bool write_first = true);

public:
    // ===== end of the outlines =====

    // ===== Questions asked of the picture (picture_queries.cpp) =====
    // Each leaves its out value unchanged and the failure on the status
    // stack when the root or the header cannot be read.
    // isPictureFile: the first 7 bytes of the file's 12-byte kind header read
    // "PICTURE". A file that is not open is looked for through its container
    // first (not there: FALSE) and opened for browsing for the test, then
    // closed again; an open file stays as it is.
    static Boolean isPictureFile(PERS_OBJECT_FILE* file);
    void viewLensRefLib(class LENS_REF_LIB** out);
    // The graphics of the first op layer; the lenses of the current op layer
    // (0 without a lens list).
    void countBaseGraphics(std::int32_t* count);
    void countLenses(std::int32_t* count);
    // Bytes 0 and 2 of the offline block (260 bytes at 12 of the kind area).
    void hasOfflineCopy(std::uint8_t* out);
    void viewOfflineFactor(std::int32_t* out);
    // The object file's own soft commit, without the picture's stores.
    void commitObjectFile();

private:
    void viewOfflineBlockByte(std::size_t at, std::uint8_t* out);

public:
    // ===== end of the questions =====

    // ===== The Save stamp (picture_commit.cpp, picture_open.cpp) =====
    // Saving in place commits the current store first and the objects last;
    // that last commit writes the current store's commit counter into the
    // root (bytes 104 to 107). An open that finds the stamp and the counter
    // apart (a cut between the two commits, or a file from before the
    // stamp, which holds 0) replays the whole picture before it is shown.
    // A current store in a scratch store has no counter (0) and is made
    // anew at each open, showing the full store: it is replayed only over
    // its graphics' boxes, so that reopening a large picture writes no more
    // than the pixels its graphics change.
    // The counter of the file's current store (0 when it is not the file's
    // sub-file 2).
    std::int32_t viewCurrentStoreCommitCounter() const noexcept;
    Boolean isSaveStampCurrent() const noexcept;

private:
    // The stamp written into the root (not yet committed): the counter once
    // the pixels are committed, else 0.
    void stampSave(Boolean pixels_committed) noexcept;
    // The picture noted and replayed (the current op layer over the full
    // store into the current store): the whole picture, or with
    // shows_active TRUE (a current store just made that shows the active
    // store) only the rendered boxes of the current op layers' graphics:
    // with the first op layer alone each group of meeting boxes on its own
    // (one box for them all past 256 graphics), with more layers one box
    // holding them all, over which the layers below the current one replay
    // too; nothing when no graphic renders.
    void replayStaleSave(Boolean shows_active);

public:
    // ===== end of the Save stamp =====

    // ===== Snapshots (picture_snapshots.cpp) =====
    // A snapshot is a named checkpoint of the picture's entity store and a
    // record of the root's snapshot list (snapshot.h). The file is either at
    // its newest version (editable, shown through the current store) or at
    // an older snapshot (shown through the snapshot store, which is made by
    // replaying that version's tree over a copy of the active store).
    //  1. snapshot(name): refused while the file holds changes not committed
    //     (-5513 "Picture is modified...Please save or undo changes and
    //     retry"), for a name of 64 characters or more (-5514) and for one
    //     the store cannot name a checkpoint with (over 35 characters: -317);
    //     nothing changes then. Otherwise the last op layer becomes current,
    //     an undo level begins, the first op layer's fold is taken off, the
    //     thumbnail is copied into the file, the record (which owns the
    //     copy) goes in front of the last record, the file is committed and
    //     the version named; the fold is put back. A failure once the record
    //     is made deletes it (taken off the list again) and puts the fold
    //     back.
    //  2. _snapshot(name): the form used while a file is made: a thumbnail
    //     copy unless the name is "Current", the record (borrowing the copy)
    //     appended, committed, the version named.
    //  3. shiftToSnapshot(name, fast): the outlines off, the objects written
    //     and unloaded, the store moved to the version ("Current" is "Open
    //     Version"), the tree loaded, the session's shift hooks run in order,
    //     the fast-mode factor cleared, reloadAfterShift, the outlines back,
    //     the region-mask store let go, 'FRCc' broadcast and the session's
    //     panels refreshed when this is its current picture.
    //  4. reloadAfterShift(fast): at the newest version the snapshot store
    //     goes and the valid level count is 0; at an older one (fast FALSE)
    //     the snapshot store is made anew from the version's tree and the
    //     count is -1; the display follows. The root's damage flag and boxes
    //     are kept across the reload.
    //  5. deleteSnapshots(first, stop): refused while the file holds changes
    //     not committed (-5513; nothing changes). The records from first's
    //     up to, not including, stop's (the whole rest without stop) go,
    //     except any named "Current", and exactly their checkpoints with
    //     them (never the version the store stands on); committed. A first
    //     name no record has: nothing.
    //  6. The value and sound index of a named checkpoint: the store's
    //     (-312 "Invalid version name" for a name it does not hold).
    void snapshot(const char* name);
    void _snapshot(const char* name);
    void shiftToSnapshot(const char* name, Boolean fast);
    void reloadAfterShift(Boolean fast);
    void deleteSnapshots(const char* first, const char* stop);
    void removeAllSnapshots();
    void viewCkptValue(const char* name, std::int32_t* value);
    void setCkptValue(const char* name, std::int32_t value);
    void viewSoundIndex(const char* name, std::int32_t* index);
    void setSoundIndex(const char* name, std::int32_t index);

private:
    // The name checks of snapshot and _snapshot; FALSE after a report.
    static bool acceptsSnapshotName(const char* name, const char* location);
    // The record made with a copy of the thumbnail (none for "Current" when
    // copy_thumbnail is FALSE); null after a failure.
    SNAPSHOT* newSnapshotRecord(const char* name, bool copy_thumbnail, const char* location);
    // The file committed and the open version named; the record added
    // before (at_end FALSE: in front of the last record) is taken off and
    // deleted again on failure.
    void commitSnapshot(SNAPSHOT* record, const char* name, bool at_end);

public:
    // ===== end of snapshots =====

    // ===== Folding and flattening (picture_folding.cpp) =====
    // Folding renders the leading graphics of the current op layer once into
    // the active store's frozen level and marks them folded, so that replays
    // start after them (the marks are stored bytes of the graphics and the
    // layer: an undo or a reload keeps them as they were at that level).
    //  1. foldUpTo(graphic): null unfolds. Otherwise the selection is dropped
    //     when it holds a folded item, the selections are stored, and the
    //     graphics after the old fold point up to graphic are replayed over
    //     their rendered box into the frozen level (a graphic already folded
    //     unfolds first). Folding to the last graphic of a layer already
    //     folded (or while the base layer is empty) only refreshes the frozen
    //     level from the current layer store. Then the marks, and an undo
    //     level.
    //  2. unfold: the marks cleared, the frozen level released, an undo
    //     level.
    //     Only the first op layer folds: with a higher layer current both
    //     do nothing (no level either).
    //  3. hasFoldedGraphics: the folded flag of the first op layer.
    //  4. flatten: the selection is dropped first; with folded graphics,
    //     only those leave (the frozen level committed); without, every group, then every lens and RTOP of
    //     every op layer leaves and the current store is copied into the
    //     full store. A graphic at the head of a list that is neither lens
    //     nor RTOP is passed over (it stays). Then an undo level and 'FRCc'.
    //     A failure leaves what was removed removed.
    void foldUpTo(GRAPHIC* graphic);
    void unfold();
    // Before an edit of the selection: when it holds a folded graphic the
    // current layer is unfolded, within the edit's own undo level.
    void unfoldForEdit();
    Boolean hasFoldedGraphics();
    void flatten();

private:
    // The graphic out of the layer and deleted (a lens with its region and
    // shape); FALSE when it is neither lens nor RTOP.
    bool flattenGraphic(GRAPHIC* graphic, OP_LAYER* layer);
    // The graphics of the current graphic list marked folded (0 without a
    // tree).
    std::int32_t countFoldedGraphics();
    // The graphics from index from to index at rendered once into the
    // active store's frozen level.
    void renderIntoFrozenLevel(PIX_STORE* store, const std::vector<GRAPHIC*>& graphics, std::size_t from,
                               std::size_t at);
    // After a level step that changed the fold marks: the frozen level
    // made again from the marks the level holds (released when none).
    void refreezeFolded();

public:
    // ===== end of folding and flattening =====

    // ===== Operation-list export and import (picture_op_list_files.cpp,
    // picture_write_to_path.cpp) =====
    // exportOpListFile writes the picture's groups and current op layers,
    // without pixels, into a new operation-list file (op_list_file.h) at the
    // path: a counterpart group per group, the first layer's graphics in the
    // file's first layer, every further layer duplicated, the file's box,
    // a thumbnail of the current store over the export box (none when that
    // box is empty) and the overlay flag. With compression mode 2 the file
    // is then rewritten in the "LZ77V100" envelope. A failure removes the
    // file only when this export created it (a file another editor holds,
    // 3500, stays as it was).
    //
    // importOpListFile applies a file to the picture: counterparts of the
    // file's groups that have members, layers added up to the file's count,
    // then every graphic of every file layer (those whose flags word has bit
    // 2 set excepted) duplicated into the picture's layer at the same
    // position, placed unless both scales are exactly 1.0, its text replaced
    // from the text records and its sources from the source records (through
    // the op-list services), and the change noted and replayed over the
    // layer's box. The whole import is one undo step: no undo level begins
    // within it (the caller soft-commits before it, as before any editing
    // operation); what a failed import added stays. With want_box and box_out the
    // updates are suspended for the import and released without a re-render
    // at its end; box_out receives the box of the last layer (left, top,
    // right, bottom). The raw form checks both record areas before anything
    // is imported (-27131). The import state is 2 while an import runs.
    //
    // writeToPath writes the picture's disk file to another path: as one
    // part (the object store's container alone, chain record (3, 1, 0, 0)),
    // as a plain copy when the current store's place matches the request,
    // else as the parts full store (1, 0, 0, length), current store (2, 0,
    // offset, length) when asked, object store (3, 1, offset, 0). The file is
    // made beside the target under makingPath, synced and moved over it.
public:
    void exportOpListFile(VL_PATH* path_name_ptr);
    void importOpListFile(VL_PATH* path_name_ptr, struct OP_LIST_PLACEMENT* placement,
                          class TEXT_RECORD_LIST* texts, class SOURCE_INFO_LIST* sources);
    void importOpListFile(class OP_LIST_FILE* op_list_file_ptr, OP_LIST_PLACEMENT* placement, std::uint32_t text_count,
                          unsigned char* text_records, std::size_t text_area_length, std::uint32_t source_count,
                          unsigned char* source_records, std::size_t source_area_length, Boolean want_box,
                          FLOAT_BBOX* box_out);
    void importOpListFile(OP_LIST_FILE* op_list_file_ptr, OP_LIST_PLACEMENT* placement, TEXT_RECORD_LIST* texts,
                          SOURCE_INFO_LIST* sources, Boolean want_box, FLOAT_BBOX* box_out);
    void writeToPath(VL_PATH* path, Boolean with_current_store, Boolean as_one_part);
    // The services that replace texts, sources and 3D settings (not owned;
    // null: none).
    void setOpListServices(class OP_LIST_SERVICES* services) noexcept { op_list_services_ = services; }
    // The services every picture made afterwards starts with (the text
    // layer installs its own at start-up; null: none).
    static void setDefaultOpListServices(OP_LIST_SERVICES* services) noexcept;
    static OP_LIST_SERVICES* viewDefaultOpListServices() noexcept;
    // 2 while an import runs, else 0.
    std::int32_t viewImportState() const noexcept { return import_state_; }

private:
    struct OP_LIST_IMPORT;
    void importLayer(OP_LIST_IMPORT& run, OP_LAYER* from, OP_LAYER* into, std::size_t j, std::size_t n);
    void importGraphic(OP_LIST_IMPORT& run, GRAPHIC* graphic, OP_LAYER* into, BBOX& layer_box);
    void replaceImportedText(OP_LIST_IMPORT& run, class LENS* source, LENS* copy);
    void makeExportThumbnail(OP_LIST_FILE* file);
    // The file writeToPath makes, written under makingPath(path) and left
    // there (synced when asked): removed again when a write fails. The
    // picture's own path, and a making path that is the picture's own, are
    // refused (-1501) before anything is written.
    void writeBeside(VL_PATH* path, Boolean with_current_store, Boolean as_one_part, Boolean synced);
    void writePartsTo(class OS_FILE* out, Boolean with_current_store, Boolean as_one_part);
    OP_LIST_SERVICES* op_list_services_ = viewDefaultOpListServices();
    std::int32_t import_state_ = 0;

public:
    // ===== end of operation-list export and import =====

    // ===== Source pictures and their records (picture_sources.cpp) =====
    // The two animation timing values of a movie picture: its duration in
    // seconds and its frame rate (0 for a still picture), and the movie
    // time the picture shows (its import parameter).
public:
    // Read afresh from the import file when the picture keeps one (the
    // values kept are updated); otherwise the values kept. Either output
    // may be null.
    void viewMovieTiming(double* duration, double* frame_rate);
    void setMovieTiming(double duration, double frame_rate) noexcept {
        movie_duration_ = duration;
        movie_frame_rate_ = frame_rate;
    }
    // The picture moved to the time: when it keeps an import file and the
    // time differs from its stored position, the import file is given the
    // new position, which becomes the stored one.
    void moveToMovieTime(double time);

private:
    double movie_duration_ = 0.0;
    double movie_frame_rate_ = 0.0;
    // ===== end of source pictures and their records =====

public:
    // ===== Animation import (picture_anim_import.cpp) =====
    // importAnimationFile copies every frame of an animation library
    // (anim_library_file.h) into the picture and takes a snapshot after
    // each:
    //  1. The list form: the file opened for browsing; without a placement a
    //     default one fitted to the picture (scale = picture side / file
    //     side when all four are nonzero), a given placement used as it is;
    //     source records get the inverse placement in their first four
    //     floats; the picture's state made permanent.
    //  2. Frames: with both names, from the first name's record up to and
    //     including the last name's (a first name no record has: no frames;
    //     a last name before the first or missing: up to the last frame);
    //     without, every record but "Current". Names are kept whole.
    //  3. Per frame: importPicture, in per-frame mode the sources replaced
    //     throughout, a snapshot named by makeSnapshotName carrying the
    //     frame's checkpoint value and sound index.
    //  4. deferred_replacement with texts or sources wanted: afterwards the
    //     picture visits each new snapshot in order with the text and source
    //     hooks installed (the text index carries on), then its newest
    //     version; the hooks are emptied and the record deleted on every path.
    //  5. Only one import runs at a time in the program: a second one is
    //     refused with -27150 and changes nothing. A failure ends the import;
    //     frames copied and their snapshots stay; updates suspended for the
    //     replacements are resumed; the file is closed and deleted.
    // The packed form checks both record areas first (-27131) and views
    // them as lists for the list form.
    // importPicture copies the frame the file stands on: the previous
    // frame's graphics and groups removed first (the animation queues tell
    // how many), layers added up to the file's count, each graphic whose
    // flags word lacks bit 2 duplicated, placed (always), joined to its
    // group's counterpart and its box noted.
    // makeSnapshotName: "%d" of the "Open Version" checkpoint's version
    // number minus one. setInterFrameCounts: values[i] becomes the
    // checkpoint value of the i-th snapshot record. setOverlay: a
    // picture with exactly one empty op layer and no overlay gets a second
    // layer of ARGB type, marked overlay when is_overlay; otherwise -5518
    // "Can not set to overlay" and nothing changes. areThereAnyLenses: TRUE
    // when some frame holds a lens, a group with members or a graphic with a
    // shape. viewFirstWindow: the window of the first canvas layer, or null.
    // A second import while one runs; a picture that cannot become an
    // overlay.
    static constexpr Status_Code ANIMATION_IMPORT_BUSY = -27150;
    static constexpr const char* MSG_ANIMATION_IMPORT_BUSY = "An animation is already being imported";
    static constexpr Status_Code CANNOT_SET_OVERLAY = -5518;
    static constexpr const char* MSG_CANNOT_SET_OVERLAY = "Can not set to overlay";
    struct REPLACEMENT_SET {
        class TEXT_RECORD_LIST* texts = nullptr;  // the caller's
        Boolean replace_bevels = FALSE;
        Boolean replace_columns = FALSE;
        std::int16_t bevel_value = 0;
        std::int16_t column_values[3] = {};
        std::size_t text_index = 0;  // runs on from frame to frame
        Boolean isEmpty() const noexcept { return !texts && !replace_bevels && !replace_columns ? TRUE : FALSE; }
    };
    void importAnimationFile(VL_PATH* path, struct OP_LIST_PLACEMENT* placement, const char* first_frame,
                             const char* last_frame, std::uint32_t text_count, unsigned char* text_records,
                             std::size_t text_area_length, std::uint32_t source_count, unsigned char* source_records,
                             std::size_t source_area_length, Boolean deferred_replacement);
    void importAnimationFile(VL_PATH* path, OP_LIST_PLACEMENT* placement, const char* first_frame,
                             const char* last_frame, TEXT_RECORD_LIST* texts, class SOURCE_INFO_LIST* sources,
                             Boolean deferred_replacement);
    void importPicture(class ANIM_LIBRARY_FILE* file, OP_LIST_PLACEMENT* placement, REPLACEMENT_SET* replacements);
    // buffer: at least 12 bytes.
    void makeSnapshotName(char* buffer);
    void setOverlay(Boolean is_overlay) override;
    void setInterFrameCounts(const std::int32_t* values, std::int32_t count);
    Boolean areThereAnyLenses(VL_PATH* path_name_ptr, const char* first_frame, const char* last_frame);
    class CANVAS_WINDOW* viewFirstWindow();
    // TRUE while an animation import runs.
    Boolean isAnimationImportRunning() const noexcept { return importing_animation_; }
    // The animation queues (valid while an import runs).
    const std::vector<BBOX>& viewAnimationBoxQueue() const noexcept { return anim_boxes_; }
    const std::vector<std::int32_t>& viewAnimationCounts() const noexcept { return anim_counts_; }
    const std::vector<std::int32_t>& viewAnimationGroupCounts() const noexcept { return anim_group_counts_; }

private:
    struct ANIM_IMPORT;
    void runAnimationImport(ANIM_IMPORT& run);
    void copyAnimationFrames(ANIM_IMPORT& run);
    void runDeferredReplacement(ANIM_IMPORT& run);
    // Every op layer with graphics replayed over the whole picture (their
    // boxes recomputed), the current layer made current again.
    void replayWholeWorkingVersion();
    void emptyAnimationQueues() noexcept;
    void importAnimationGraphic(GRAPHIC* graphic, OP_LAYER* into, std::size_t i, const OP_LIST_PLACEMENT& placement,
                                REPLACEMENT_SET* replacements, OP_RASTER_MGR* mgr, GRAPHIC** first_copy,
                                BBOX& frame_box);
    std::vector<BBOX> anim_boxes_;
    std::vector<std::int32_t> anim_counts_;
    std::vector<std::int32_t> anim_group_counts_;

public:
    // ===== end of animation import =====

public:
    // ===== Text and source replacement hooks (picture_replace_hooks.cpp) =====
    // The text-replacement record: the op layers of the current op-layer
    // list when it was made (their entity ids and lens counts: the lenses
    // beyond a layer's count are the imported ones), the position in the
    // text list, the list (borrowed), a flag and the reference text of the
    // same-text mode. setTextReplaceInfo makes it, or when it exists
    // changes only the index, the list and the flag. The hooks run after
    // each move of the picture to a snapshot: replaceTextsHook applies the
    // records from the index on to the imported text lenses, layer by layer
    // (the index advanced by each text lens met), or without a record the
    // fallback list to every text lens; replaceSourcesHook replaces the
    // source images of every graphic from the source list. Both go through
    // the op-list services; without services, a record or a list they do
    // nothing.
    struct TEXT_REPLACE_INFO {
        std::int32_t layer_count = 0;
        std::vector<std::int32_t> layer_ids;
        std::vector<std::int32_t> lens_counts;
        std::int32_t text_index = 0;
        TEXT_RECORD_LIST* texts = nullptr;  // borrowed
        std::uint8_t flag = 0;
        Boolean has_reference = FALSE;
        std::vector<std::uint8_t> reference;  // a packed text record
    };
    void setTextReplaceInfo(std::int32_t text_index, TEXT_RECORD_LIST* texts, std::uint8_t flag);
    void deleteTextReplaceInfo() noexcept;
    TEXT_REPLACE_INFO* viewTextReplaceInfo() const noexcept { return text_replace_.get(); }
    void viewTextReplaceIndex(std::int32_t* out) const noexcept;
    void viewTextReplaceLayers(std::int32_t* count, const std::int32_t** ids, const std::int32_t** lens_counts) const
        noexcept;
    void setSourceReplaceList(SOURCE_INFO_LIST* list) noexcept { source_replace_list_ = list; }
    SOURCE_INFO_LIST* viewSourceReplaceList() const noexcept { return source_replace_list_; }
    void setFallbackTextList(TEXT_RECORD_LIST* list) noexcept { fallback_texts_ = list; }
    static void replaceTextsHook(PICTURE* picture, std::int32_t unused);
    static void replaceSourcesHook(PICTURE* picture, std::int32_t unused);
    // The pending text search (borrowed; null when none): a replacement
    // through the text layer sets it before a version shift and clears it
    // after, and the text layer's shift hook applies it to the version
    // reached.
    void setPendingSearch(SEARCH_STRING* search) noexcept { pending_search_ = search; }
    SEARCH_STRING* viewPendingSearch() const noexcept { return pending_search_; }
    // The op layers of the current op-layer list, in order.
    std::vector<OP_LAYER*> viewCurrentOpLayers() { return currentOpLayers(); }

private:
    // The records from *index on applied to the imported text lenses of
    // the layers the record names; *index advanced.
    void replaceTextsByLayer(const TEXT_REPLACE_INFO& info, std::int32_t* index);
    void replaceTextsFromList(TEXT_RECORD_LIST* texts);
    void replaceSourcesThroughout(SOURCE_INFO_LIST* sources);
    std::unique_ptr<TEXT_REPLACE_INFO> text_replace_;
    SOURCE_INFO_LIST* source_replace_list_ = nullptr;
    TEXT_RECORD_LIST* fallback_texts_ = nullptr;
    SEARCH_STRING* pending_search_ = nullptr;

public:
    // ===== end of text and source replacement hooks =====

public:
    // ===== Animation intermediates (picture_anim_render.cpp) =====
    // The keyframes are the snapshot records but the last ("Current"), in
    // list order; a keyframe's inter-frame count and sound index are the
    // values its checkpoint keeps (a count of -1 is used as stored: no image
    // for its pair). Between a keyframe and the next, step c of a count n
    // sets every graphic found in both versions to its state at
    // t = c / (n + 1) (step 0 is the earlier keyframe itself) and replays the
    // picture.
    //  1. generateIntermediaImages(from, to, n, ..., fast, use_layer_store,
    //     image_out, step_flag): one pair. Without step_flag (whole run)
    //     every image of the pair goes to the session's frame consumer with
    //     the frame value (from's sound index at step 0, -1 after); the
    //     picture stays on from's version with the last interpolation. With
    //     step_flag (step mode) each call hands out at most one image in
    //     *image_out: a call with *step_flag set hands out nothing, clears
    //     it and skips the step; the call after the last step moves the
    //     picture to to (recomposited unless fast), sets *step_flag (the
    //     pair is done) and hands out null, or to's image when *step_flag
    //     was set on entry. The image is the current layer store
    //     (use_layer_store) or the work store. One pair runs at a time in the
    //     whole program: its step counter and version views are kept between
    //     the calls. A failure deletes the views and returns the counter to
    //     0 (step mode: *step_flag set, *image_out null; whole run: the
    //     picture rolled back); the error stays. A new pair started at the
    //     newest version while the file holds changes not committed is
    //     refused first (-5513, nothing moved): the writes and the rollback
    //     of a render would lose them.
    //  2. renderAnimation(fast): every pair, then the last keyframe (frame
    //     value 0), into the frame consumer; nothing unless the file stands
    //     on its newest checkpoint or with fewer than two snapshot records.
    //     The picture is rolled back and returned to its newest snapshot
    //     after; changes not committed are refused (-5513) as above. A failure is shown through the message service and cleared;
    //     its code is answered (0: done).
    //  3. generateIntermediaScripts(movie, from, to, n, ..., include_last):
    //     the frames t = i / (n + 1), i = 0..n (and t = 1.0 with
    //     include_last), each written by every op layer's graphics into the
    //     movie; the picture is replayed for each frame when the layers'
    //     preparation asks it (bit 1). The file stays on from's version. A
    //     failure rolls the picture back.
    //  4. prepareScript: the OR of every graphic's script preparation over
    //     the current op layers.
    //  5. setScriptBackground: the first op layer's colour when it is not
    //     black, or when it is black over an all-black full store; else the
    //     active store as a bitmap.
    //  6. The movie a picture was made from: its duration and frame rate
    //     (asked of the import file when there is one, else the values kept)
    //     and its position (passed to the import file only when it changes).
    void generateIntermediaImages(const char* from_name, const char* to_name, std::int32_t inter_frame_count,
                                  const char* from_name_again, Boolean fast, Boolean use_layer_store,
                                  PIX_STORE** image_out, char* step_flag);
    Status_Code renderAnimation(Boolean fast);
    void generateIntermediaScripts(class FLASH_MOVIE* movie, const char* from_name, const char* to_name,
                                   std::int32_t inter_frame_count, std::int32_t reserved, Boolean include_last);
    std::uint8_t prepareScript(FLASH_MOVIE* movie, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    void setScriptBackground(FLASH_MOVIE* movie);
    double viewSourceDuration();
    double viewSourceFrameRate();
    void setSourcePosition(double seconds) { moveToMovieTime(seconds); }
    // The step counter of the pair in progress (0: none).
    static std::int32_t viewIntermediaStep() noexcept;

private:
    // Every graphic of every current op layer set to its state at t between
    // the two views; a layer that changed is rendered again on its next
    // replay.
    void interpolateOpLayers(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    // The valid levels dropped and the current op layer made current again
    // with redisplay: the picture replayed.
    void replayForFrame();
    // The image a step hands out.
    PIX_STORE* intermediaImage(Boolean use_layer_store);
    // Fast mode left without a replay (picture_step_all_fast.cpp): the
    // factor cleared, the reduced stores dropped, every op layer back at
    // factor 1, the canvases told and 'SUSc' broadcast.
    void dropFastModeAfterRender();

public:
    // ===== end of animation intermediates =====

public:
    // ===== Previews and fast mode (picture_fast_mode.cpp, picture_previews.cpp) =====
    // Fast mode: the picture works on reduced copies of its stores while the
    // view is zoomed out.
    //  1. enterFastMode takes the factor of the current edit window (1 - n
    //     for a zoom level n < 0, else 1) and its visible box, tells the
    //     canvases, and sets the factor (setFastModeFactor with FALSE).
    //     Factor 1 at the newest checkpoint makes no reduced store, yet the
    //     picture reports fast mode. Nothing when already in fast mode.
    //  2. setFastModeFactor (three arguments) changes the factor, remakes the
    //     reduced stores (setPixStoresForFastMode), gives every op layer the
    //     factor and replays the area at it; the same factor does nothing.
    //     The one-argument form above only sets the field.
    //  3. setPixStoresForFastMode: the active store becomes a FAST_RASTER
    //     reading the full store at the factor (keeping the pages it fills),
    //     the work store a FAST_RASTER over that one; factor 1 or less at the
    //     newest checkpoint drops both. A region-mask or layer-start store at
    //     another factor is dropped (made again on first use). A picture
    //     without a full store (kept in memory) has nothing to reduce. Any
    //     failure drops all four stores; out of memory is reported at
    //     "PICTURE::setPixStoresForFastMode( long zoom_factor )".
    //  4. leaveFastMode: factor 0, the reduced stores dropped, every op layer
    //     back to factor 1; when the current op layer changed in fast mode,
    //     the layers from the first to the last one that changed are
    //     replayed at full resolution. Nothing outside fast mode.
    //  5. noteZoomChanged (from the canvas layers) follows the zoom in fast
    //     mode with factor 1 - level (level < 0), else 1.
    // The fast-mode routines show the selection outline again on every exit.
    void enterFastMode();
    void leaveFastMode();
    void setFastModeFactor(std::int32_t factor, const BBOX& area, Boolean zoom_follow);
    void setPixStoresForFastMode(std::int32_t zoom_factor);
    void noteZoomChanged(std::int32_t level, const BBOX& area) override;
    // The fast-mode stores (null outside fast mode or at factor 1).
    PIX_STORE* viewFastModeStore() const noexcept { return fast_store_; }
    PIX_STORE* viewFastModeCurrentStore() const noexcept { return fast_curr_store_; }

    // Previews. genPreviewPixStore hands out a new store (the caller's, given
    // back through releasePreviewPixStore) holding a reduced copy, at most
    // max_width by max_height pixels, of the area around the selection:
    //  1. The selection box (its floating box truncated) grows by
    //     (enlargement - 1) times its width and height on each side: the
    //     source box. Both are clipped to the picture; an empty clipped
    //     selection box makes both the whole picture.
    //  2. Modes 0 and 5 read the thumbnail on the base layer outside fast
    //     mode when no selection box is asked for, else the current layer's
    //     store, over the source store's whole box; modes 1 to 4 read the
    //     current layer's store over the source box.
    //  3. Above the base layer every preview pixel is made opaque.
    //  4. selection_in_preview_out: the clipped selection box mapped into
    //     the preview (a source box of one pixel in a direction divides by 1).
    // Nothing is handed out on failure; out of memory at
    // "PICTURE::genPreviewPixStore( PIX_STORE **,int, int, float, BBOX*)".
    void genPreviewPixStore(PIX_STORE** preview_out, std::int32_t max_width, std::int32_t max_height,
                            float enlargement, BBOX* selection_in_preview_out, BBOX* source_box_out,
                            Boolean with_shadow);
    void releasePreviewPixStore(PIX_STORE* store);
    // One more changed page of the current store reduced into the thumbnail;
    // FALSE when nothing was left (the store's pending flag then cleared).
    // The search starts after the page last taken and wraps around once.
    Boolean refreshThumbnailStep();
    std::int32_t viewPreviewCacheSlot() const noexcept { return preview_cache_slot_; }

    // Small operations on the op layers and the file.
    // The first and the last op layer of the current list whose pending box
    // (its stored changed box) is not empty; *out unchanged when none.
    void viewFirstPendingOpLayer(OP_LAYER** out);
    void viewLastPendingOpLayer(OP_LAYER** out);
    // The number of op layers in the current list (0 after a failure).
    std::int32_t viewOpLayerCount();
    // The work store stepped back through all its levels and soft-committed;
    // for the base layer the active store's pixels copied back over the op
    // layers' box; the valid level count := the layer's index.
    void resetWorkStoreForLayer(OP_LAYER* layer);
    // The picture's file moved to the path (copied, synced and deleted across
    // file systems); a failed move is reported (-1519) and the file stays.
    // An open file is opened again at its new place.
    void moveFile(VL_PATH* path);
    // Forwarded to the session (the region layer adds or removes regions).
    void noteFrameRequest(std::int32_t value);

private:
    // Which thumbnail page the refresh took last (-1: none) and the
    // reduction from the current store to the thumbnail (0: not yet known).
    std::int32_t preview_cache_slot_ = -1;
    std::int32_t preview_cache_block_count_ = 0;
    // The two fast-mode stores deleted (the current one first).
    void dropFastModeStores() noexcept;
    // The steps of leaveFastMode after the outline is hidden.
    void leaveFastModeSteps();

public:
    // ===== end of previews and fast mode =====

public:
    // ===== Colour-mode conversion and picture copies (picture_copies.cpp) =====
    // A copy is a new picture file at the path, taken from the session's
    // picture cache, made current, shown in a new edit window
    // (SESSION::openNewBred), marked discard-on-close and left open once
    // with one undo level begun:
    //  1. The pixels come from the work store (a picture that keeps no stores
    //     of its own: its display store). Rotated: turned by the angle
    //     (radians, counterclockwise), trimmed to the effective box over the
    //     session's background colour, alpha made opaque. Scaled: to width x
    //     height exactly, with the resolution (0 or less: the work store's).
    //     Cropped: the box clipped to the pixels. Canvas: width x height of
    //     the background colour, the pixels moved by -offset over it.
    //  2. The source's outlines are hidden while the copy is made and shown
    //     again afterwards, also after a failure; its pixels and tree stay.
    //  3. An offline source gives rotated and scaled copies that are offline
    //     with its factor; every copy of an offline source carries the
    //     source's op-layer lists and ops (_updateListOfOpLayerList).
    //  4. A failure leaves the source current and the cache without the new
    //     picture; a file the copy wrote is removed. A new size below 1 x 1:
    //     -27102 before anything is written.
    // convertColorMode: a picture of the other pixel type at the path with
    // this picture's active pixels converted, size and resolution, and every
    // op-layer list, lens and op (through an exported op-list file in the
    // scratch folder, removed afterwards); a copy as above otherwise.
    // The offline block (260 bytes at 12 of the kind area): bytes 0 to 3
    // "has an offline copy", 0, the reduction factor, "is offline"; an
    // online picture keeps the offline file's name (last path component,
    // NUL-terminated) in bytes 4 to 259, an offline one its online file's.
public:
    void createRotatedCopy(VL_PATH* path, float angle);
    void createScaledCopy(VL_PATH* path, long width, long height, float resolution);
    void createCroppedCopy(VL_PATH* path, const BBOX& crop);
    void createCanvasCopy(VL_PATH* path, long width, long height, const LONG_POINT& offset);
    void convertColorMode(VL_PATH* path, const Otype pix_type);
    // Called on a new picture object of the cache: this picture's file made
    // as the online picture's current pixels reduced by the factor (a power
    // of two, 2 to 128), offline with the factor and naming the online
    // file; the online file's block says it has this offline copy and names
    // it. The online picture, when not open, is opened for the call and
    // closed again (an open one is used as it is: its tree stays). An
    // online file holding uncommitted changes: -5513 "Picture is
    // modified..please save or undo the changes"; a file name of 256 bytes
    // or more: OFFLINE_NAME_TOO_LONG; both before anything is written. A
    // later failure removes this picture's file.
    void create(int factor, PICTURE* online);
    // The target's block: bytes 0 to 3 := 0, 0, factor, 1 (the rest kept);
    // the target is offline from then on.
    void markAsOffline(int factor, PICTURE* target);
    // Called on the target: the source's op-layer lists (when there are any)
    // replace the target's, each layer duplicated into the target's file;
    // then a new list with one new layer becomes the current list and
    // layer; the source's ops are duplicated onto the target's op list.
    // Both run in one duplication pass (the caller's, when one runs), so an
    // op a lens and the op list share is copied once.
    // Out of memory: 1 at "PICTURE::_updateListOfOpLayerList(
    // LIST_OF_OP_LAYER_LIST*, BRED_OP_LIST*)".
    void _updateListOfOpLayerList(LIST_OF_OP_LAYER_LIST* lists, BRED_OP_LIST* ops);
    // Its steps inside the duplication pass it runs them in.
    void _updateListsInPass(LIST_OF_OP_LAYER_LIST* lists, BRED_OP_LIST* ops, OP_RASTER_MGR* mgr);
    // The Compute dialog's result: the work store's tile operation with the
    // mode, parameters, settings and three sources, committed; the
    // thumbnail resampled from it and the active store given its pixels.
    void computeFrom(std::int32_t mode, void* parameters, COLOR* settings, PIX_STORE* first, PIX_STORE* second,
                     PIX_STORE* third);
    // The native paged file's length plus its base offset (0 without a
    // file).
    void viewFileLength(std::int64_t* out);
    // 72, or the current store's resolution when it has one that is not 0;
    // setResolution gives the full and the current store the value.
    void viewResolution(float* out);
    void setResolution(float value);
    // An offline file name that cannot fit the block's name field.
    static constexpr Status_Code OFFLINE_NAME_TOO_LONG = -27120;

private:
    struct COPY_RUN;
    // The recipe shared by the four transformed copies (see above).
    void makeTransformedCopy(COPY_RUN& run);
    // The new picture's block bytes written (0..3 and, with a name, 4..259).
    static void writeOfflineBlock(PICTURE* picture, const std::uint8_t head[4], const char* name);
    // ===== end of colour-mode conversion and picture copies =====

public:
    // ===== Mask scene (the picture's side) =====
    // A mask scene (engine/model/picture/mask_scene.h) answers TRUE.
    virtual Boolean isMaskScene() const { return FALSE; }
    // TRUE for a picture whose file the program made for itself: one that
    // is dropped when its last window closes (discard-on-close), or one
    // whose file lies in the session's scratch folder. A picture in memory
    // or on a file the user has saved or opened answers FALSE.
    Boolean isProgramFile();
    // ===== end of mask scene =====
};
