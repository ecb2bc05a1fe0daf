// OP_LAYER (class id 233): one layer of a picture's tree, a graphic that
// holds its own graphics (lenses, groups, RTOPs) and the lenses among them, a
// bounder box that limits what it renders, and a colour that fixes its pixel
// type and fills its empty pixels. OP_LAYER_LIST (234) is the persistent list
// of op layers.
//
// Stored body (148 bytes, header included; GRAPHIC's 92 first):
//    92  BBOX   bounder box; its size is the size of the layer's store
//   108  BBOX   changed box: damage gathered while updates are suspended
//   124  BBOX   fast-mode box: damage gathered in fast mode
//   140  int32  0 when made, copied by duplicate
//   144  byte   1 for every layer the constructors make, copied by duplicate
//   145  byte   partial-replay flag, 0 when made and when the limit is cleared
//   146  byte   folded flag: set while the layer's leading graphics are folded
//   147  byte   zero
// Links after GRAPHIC's five: 6 the GRAPHIC_LIST (the member list, in the
// same slot as a GROUP's), 7 the LENS_LIST, 8 the colour (RGB_COLOR,
// CMYK_COLOR or GRAY_COLOR), 9 the replay limit (a member of the graphic
// list, or none). SPOT_COLOR_LAYER adds a tenth.
//
// The pixel type is the colour's model: 12 for CMYK, 13 for grey, 1
// otherwise. In memory: the render and refresh boxes, the current store (a
// FAST_RASTER made on first request, owned), the rendered flag and a black
// RGB default colour answered while the colour link is empty (a loaded layer
// only).
//
// Walks over the graphic list save its cursor and restore it on every exit.
//
// Replay and damage (the picture given is the one that owns the layer):
//  1. replayOn: a disabled or already replaying layer does nothing; the
//     changed box joins the render and refresh boxes; outside fast mode the
//     layer takes its box (updateBBox) when both are empty and the fast-mode
//     box joins them; in fast mode, while damage is recorded, the render box
//     joins the fast-mode box. Then the picture renders the layer
//     (PICTURE::replayOpLayer); on success both boxes are emptied and the
//     layer is rendered and records damage from then on.
//  2. spreadDamageAfter forwards the damage to the starting graphic and
//     every later one (to none without a start while byte 144 is set), then
//     keeps it, clipped to the bounder box, in the render box and, while
//     damage is recorded, in the changed box (updates suspended) or the
//     fast-mode box (fast mode).
//  3. spreadDamageBack is the cache box: the refresh box (the render box
//     while byte 144 is set, else widened by the damage) is widened by every
//     graphic, last to first, clipped to the bounder box and handed back
//     while byte 144 is set.
//  4. The three cache operations go to every graphic.
// Not built yet, for want of their services: the scale change of the
// graphics (noteScaleFactor changes the layer alone), interpolateObjects and the script updates
// (graphics do not interpolate or script themselves yet), the op walk and the
// region-shadow test.
//
// Held graphics: a replay limit marks the members from the first up to it
// (the graphic's layer flag, which the selection passes over) and the layer;
// clearing the limit unmarks them. A loaded layer with a limit marks them
// again.
//
// Folding: markFolded sets the folded byte of the graphics from the first up
// to the fold point and the layer's folded flag; the fold point is the last
// of those leading folded graphics. Marks and flag are stored bytes, so an
// undo or a reload of the tree brings them back as they were at that level.
//
// Failures: 1 "The process has run out of virtual memory" at the Part's
// locations of the constructors, viewCurrPixStore, convertPixelTypeTo and
// duplicate (a failed duplicate deletes its partial copy).
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"

class COLOR;
class LENS_LIST;
class PIX_STORE;

class OP_LAYER : public GRAPHIC {
public:
    static constexpr Otype CLASS_ID = 233;
    static constexpr std::uint32_t BODY_SIZE = 148;
    static constexpr std::uint32_t LINK_SIZE = 40;
    static constexpr std::size_t BOUNDER_BOX_OFFSET = 92;
    static constexpr std::size_t CHANGED_BOX_OFFSET = 108;
    static constexpr std::size_t FAST_MODE_BOX_OFFSET = 124;
    static constexpr std::size_t VALUE_140_OFFSET = 140;
    static constexpr std::size_t MADE_BYTE_OFFSET = 144;
    static constexpr std::size_t PARTIAL_REPLAY_OFFSET = 145;
    static constexpr std::size_t FOLDED_FLAG_OFFSET = 146;
    static constexpr int GRAPHICS_LINK = 6;
    static constexpr int LENSES_LINK = 7;
    static constexpr int COLOR_LINK = 8;
    static constexpr int REPLAY_LIMIT_LINK = 9;

    // The factory's constructor: a loaded layer (lists and colour come through
    // the links) or, without a file, an empty layer with empty boxes; both
    // keep a black default colour.
    explicit OP_LAYER(const ImplConstr& ic);
    // A new layer: empty lists, a black colour of the pixel type, the
    // bounder box.
    OP_LAYER(Otype pix_type, const BBOX& bounder_bbox, const ImplConstr& ic);
    // Deletes the lists and the colour (not the graphics), the current store
    // and the default colour.
    ~OP_LAYER() override;
    // A new layer in no file; null with 1 reported.
    static OP_LAYER* create(Otype pix_type, const BBOX& bounder_bbox);

    Boolean isOpLayer() const override { return TRUE; }
    virtual Boolean isSpotColorLayer() { return FALSE; }
    // Every tile of the store that the box touches takes the layer's colour.
    virtual void fillWithColor(PIX_STORE* store, const BBOX& box);

    // ----- GRAPHIC operations over the members
    void duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) override;
    std::int32_t viewOpCount() override;
    Boolean isEmpty() override;
    void viewRenderedBox(PICTURE* picture, BBOX* out) override;
    void replayOn(PICTURE* picture) override;
    void spreadDamageAfter(PICTURE* picture, BBOX& damage, GRAPHIC* from_member, BRED_OP* after_op) override;
    void spreadDamageBack(PICTURE* picture, BBOX& damage) override;
    void commitCache() override;
    void adoptCache(GRAPHIC_CACHE_LIST* list) override;
    void handOverCache(GRAPHIC_CACHE_LIST* list) override;
    // ----- Growth of a change through the layer (what a change note asks).
    // growForward: the box grows through graphic and every graphic after it
    // (every graphic when graphic is null; disabled ones are passed over),
    // each spreading it as damage after op (op: one of graphic's ops, or
    // null); the result is clipped to the bounder box and joins the pending
    // change (the render box).
    // growBackward: the box joins the source box (the refresh box), then
    // grows by the input margins of the graphics, last graphic first and
    // within each its ops last first: where the box meets an op's box, that
    // part grown by the op's border is added (the op's whole box for an op
    // whose every pixel depends on its whole region).
    void growForward(PICTURE* picture, BBOX& box, GRAPHIC* graphic, BRED_OP* op);
    void growBackward(PICTURE* picture, BBOX& box);
    // The changed box (the pending box of a suspension) widened by box.
    void addToChangedBBox(const BBOX& box) noexcept {
        BBOX changed = viewChangedBBox();
        changed.expandToInclude(box);
        setBoxAt(CHANGED_BOX_OFFSET, changed);
    }
    // The pending change and the source box emptied.
    void clearPendingBoxes() noexcept {
        render_box_ = BBOX();
        refresh_box_ = BBOX();
    }
    // The changed box of a suspension emptied; the pending change set.
    void clearChangedBBox() noexcept { setBoxAt(CHANGED_BOX_OFFSET, BBOX()); }
    void setRenderBBox(const BBOX& box) noexcept { render_box_ = box; }
    // The layer's box: the box the picture gives its first layer, else the
    // rendered box of its graphics with the refresh box; kept as the changed
    // box while the picture's updates are suspended, else as the render box
    // (clipped to the bounder box) and the refresh box.
    void updateBBox(PICTURE* picture);

    // ----- Accessors
    GRAPHIC_LIST* viewGraphicList() const noexcept;
    LENS_LIST* viewLensList() const noexcept;
    void viewGraphicList(GRAPHIC_LIST** out) const noexcept { *out = viewGraphicList(); }
    void viewLensList(LENS_LIST** out) const noexcept { *out = viewLensList(); }
    // The colour link, else the default colour.
    void viewColor(COLOR** out) const noexcept;
    // A copy of the colour becomes the colour link (the old one deleted).
    void setColor(COLOR* colour);
    Boolean hasColor() const noexcept;
    // The colour's model (0 without a colour).
    Otype viewPixelType() const noexcept;
    void viewPixelType(Otype* out) const noexcept { *out = viewPixelType(); }
    BBOX viewBounderBBox() const noexcept { return boxAt(BOUNDER_BOX_OFFSET); }
    BBOX viewChangedBBox() const noexcept { return boxAt(CHANGED_BOX_OFFSET); }
    BBOX viewFastModeBBox() const noexcept { return boxAt(FAST_MODE_BOX_OFFSET); }
    // The fast-mode box grows to include box (an op recorded in fast mode
    // leaves its damage to be replayed at full resolution later).
    void expandFastModeBBox(const BBOX& box) noexcept {
        BBOX fast = viewFastModeBBox();
        fast.expandToInclude(box);
        setBoxAt(FAST_MODE_BOX_OFFSET, fast);
    }
    const BBOX& viewRenderBBox() const noexcept { return render_box_; }
    const BBOX& viewRefreshBBox() const noexcept { return refresh_box_; }
    void setRefreshBBox(const BBOX& box) noexcept { refresh_box_ = box; }

    // Appends a graphic to the graphic list (a lens to the lens list too) and
    // makes the layer its parent.
    void appendGraphic(GRAPHIC* graphic);

    // ----- Replay limit
    void viewReplayLimit(GRAPHIC** out) const noexcept;
    // Stores the limit (a member of the graphic list) and holds the layer; a
    // null limit is clearReplayLimit.
    void setReplayLimit(GRAPHIC* limit, Boolean flag);
    void clearReplayLimit();
    Boolean isHeld() const noexcept { return held_; }

    // ----- Folding
    // The graphics from the first up to and including graphic (every one
    // when graphic is not in the list) marked folded, the flag set; with
    // clean_caches the cache store of each marked graphic is cleaned up.
    void markFolded(GRAPHIC* graphic, Boolean clean_caches);
    // Every mark cleared, the flag cleared.
    void clearFolded();
    // The last of the leading folded graphics; null when none is folded.
    void viewFoldPoint(GRAPHIC** out);
    Boolean hasFoldedGraphics() const noexcept {
        return isValid() && viewBody()[FOLDED_FLAG_OFFSET] != 0 ? TRUE : FALSE;
    }

    Boolean isReplaying() const noexcept { return replaying_; }
    Boolean isRecordingDamage() const noexcept { return record_damage_; }
    void markUnrendered() noexcept { rendered_ = FALSE; }
    void markRendered() noexcept { rendered_ = TRUE; }
    Boolean isRendered() const noexcept { return rendered_; }
    // The layer's graphics changed in a way its own store does not show yet
    // (a graphic taken out, graphics moved by an animation step, an edit
    // while updates are suspended): the layer is unrendered, and its next
    // replay renders its graphics into its store again, not only composes
    // the store. A layer unrendered only because what lies below it changed
    // keeps its store as it is.
    void markContentChanged() noexcept {
        rendered_ = FALSE;
        content_changed_ = TRUE;
    }
    Boolean hasContentChanged() const noexcept { return content_changed_; }
    void clearContentChanged() noexcept { content_changed_ = FALSE; }
    // The shown byte (body byte 144): a layer with 0 there is not composed
    // over the layers below it.
    Boolean isShown() const noexcept { return viewBody()[MADE_BYTE_OFFSET] != 0 ? TRUE : FALSE; }
    void setShown(Boolean shown) noexcept { viewBody()[MADE_BYTE_OFFSET] = shown ? 1 : 0; }

    // The steps a replay of the layer takes: over the graphics marked for
    // replay (every graphic while the layer has no store), 1 for a graphic
    // with a valid cache, else its op count.
    std::int32_t countReplaySteps();

    // The picture changed its scale factor: damage is recorded while the
    // store is missing or reduced; a store at another factor is deleted;
    // every graphic's boxes stop being valid and the layer is unrendered.
    void noteScaleFactor(std::int32_t sc_fact);

    // The layer's store, made on first request filled with the colour at the
    // bounder box's size reduced by sc_fact, in tiles of the given sides (0:
    // chosen by the store); is_new tells whether it was made now. The layer
    // keeps it.
    void viewCurrPixStore(PIX_STORE** store_ptr_ptr, std::int32_t sc_fact, Boolean* is_new_ptr,
                          std::uint32_t tile_width = 0, std::uint32_t tile_height = 0);
    // The layer's store when it has one (none is made).
    PIX_STORE* viewOwnStore() const noexcept { return current_store_; }
    // The layer's own store and its up-to-date flag, handed out across a
    // reload of the tree (op_layer_store_handover.cpp): releaseOwnStore
    // leaves the layer without either (*store null when it had none);
    // adoptOwnStore gives a layer a store released by its earlier self (an
    // own store of its is dropped first); discardOwnStore deletes one that
    // no layer took back (off the scratch manager's list first).
    void releaseOwnStore(PIX_STORE** store, Boolean* up_to_date) noexcept;
    void adoptOwnStore(PIX_STORE* store, Boolean up_to_date) noexcept;
    static void discardOwnStore(PIX_STORE* store) noexcept;
    // A colour of another model is replaced by a black one of pixelType;
    // graphics and stores are not touched.
    void convertPixelTypeTo(Otype pixelType);

    // The member walk shared with GROUP (the list in link 6).
    void pushMemberCursor();
    void popMemberCursor();
    void viewFirstMember(GRAPHIC** member, Boolean* is_found);
    void viewNextMember(GRAPHIC** member, Boolean* is_found);

protected:
    // Copies this layer's content into a new layer made by the caller.
    void _copyLayerTo(OP_RASTER_MGR* mgr, OP_LAYER* copy);
    // The duplicate of a layer class L: the pass's copy, or a new layer that
    // make() builds, given this layer's content; a failed copy is deleted.
    template <class L, class MAKE>
    void _duplicateLayer(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new, const char* location, MAKE make) {
        ENGINE_ROUTINE;
        *out = nullptr;
        if (is_new) *is_new = FALSE;
        Boolean made = FALSE;
        L* copy = _duplicateWith<L>(mgr, &made, location, make);
        if (!copy) return;
        copy->setOpRasterMgr(mgr);
        if (made) _copyLayerTo(mgr, copy);
        if (statusFailed()) {
            if (made && !ENTITY_TABLE::viewCurrent()) delete copy;
            return;
        }
        if (is_new) *is_new = made;
        *out = copy;
    }
    // The black colour of a pixel type; null when memory ran out.
    static COLOR* newBlackColor(Otype pix_type);

private:
    // Empty lists, empty changed and fast-mode boxes, byte 144 set.
    void initNew(const char* location);
    // visit(graphic) over the graphic list, the cursor saved and restored;
    // stops when visit answers FALSE or a failure is pending.
    template <class VISIT>
    void forEachGraphic(VISIT visit);
    // The same from the first graphic to the last or backward.
    template <class VISIT>
    void walkGraphics(bool backward, VISIT visit);
    // The layer flag of the members from the first up to limit (all without
    // one) := on.
    void markHeldUpTo(GRAPHIC* limit, Boolean on);
    // The current store off the scratch manager's list and deleted.
    void dropStore() noexcept;
    // Both in-memory boxes widened by box.
    void widenBoxes(const BBOX& box) noexcept;

    BBOX render_box_;
    BBOX refresh_box_;
    PIX_STORE* current_store_ = nullptr;  // owned
    COLOR* default_colour_ = nullptr;     // owned
    Boolean rendered_ = FALSE;
    Boolean content_changed_ = FALSE;
    Boolean held_ = FALSE;
    Boolean replaying_ = FALSE;
    Boolean record_damage_ = FALSE;
};

class OP_LAYER_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 234;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit OP_LAYER_LIST(const ImplConstr& ic);
    static OP_LAYER_LIST* create(const char* location) { return newDetachedList<OP_LAYER_LIST>(location); }

    // countReplaySteps summed from the first layer up to and including last
    // (every layer when last is not in the list).
    std::int32_t countReplayStepsThrough(OP_LAYER* last);
};

// Registers the load constructors of OP_LAYER and OP_LAYER_LIST.
void registerOpLayerClasses();
