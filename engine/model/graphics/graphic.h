// GRAPHIC (abstract, class id 296): the node of the picture tree that carries
// work: a region of the picture and an ordered operation list replayed over
// the picture's pixels. Lenses, groups, free-standing operation holders and
// operation layers are graphics.
//
// Stored body (registered 92 bytes; INT_OBJECT's 40 first):
//   40  BBOX  stored-raster box (top, left, right, bottom; int32 each) of the
//             cached raster when it was last placed; empty (0, 0, -1, -1)
//   56  BBOX  extent box: everything the graphic touches (borders included)
//   72  BBOX  rendered box: what its operations render
//   88  byte  bit 0: holds an erasing op; bit 1: caching allowed
//   89  byte  boxes valid (the extent and rendered boxes are current)
//   90  byte  folded: its effect is already in the store it replays onto
//             (a leading graphic of its op layer), so replays pass over it
//   91  byte  reserved, 0
// Links: 1 parent (the group or layer that holds it; a graphic's group is its
// parent when that is a GROUP), 2 the REGION or null (a lens always has one, a
// group none), 3 the BRED_OP_LIST (made for every new graphic), 4 a stored
// raster (a hard copy of the cache) or null, 5 reserved, always null.
//
// Protocol:
//  1. Every operation that reads or changes pixels, boxes or damage takes the
//     picture that owns the graphic: nothing reads the session's current
//     picture (a source slot's picture or the movie maker's worker may be
//     another one).
//  2. Recording (addOp, insertOp) copies the op; the graphic owns the copy,
//     is its parent and deletes it with removeOp or its own destruction.
//  3. Only a lens becomes cacheable: recording into a lens ORs in the op's
//     isCacheable answer; recording into any other graphic clears it and
//     drops the cache. Damage spreading marks a stale cache not valid.
//  4. Every walk over the op list saves the list's cursor and restores it on
//     every exit, so that walks may nest (a replay inside a box query).
//  5. Boxes truncate float values towards zero ((2.9, -1.7) gives (2, -1)).
//  6. The shadow of the graphic's region counts as the first op: a replay
//     draws it before the ops (and counts it in its progress), the boxes and
//     extents include it, a region change grows by its margin, damage from
//     below meets it first and damage walking back meets it last. A disabled
//     shadow is neither drawn nor counted.
//  7. A replay reports its progress in a sub-range of its own, closed on
//     every exit; painting or rebuilding the cache shows no progress (the
//     session's progress switch is off meanwhile and put back as it was).
//     A missing plug-in is asked about through the current user prompt
//     (engine/foundation/core/user_prompt.h): OK disables the op for good, Cancel
//     stops the replay with 10000.
//
// Failures: 1 "The process has run out of virtual memory" when the op list or
// a copy cannot be made; -3 "Invalid invocation of the method" from the base
// viewShape and duplicate; 10000 (silent) when the user cancels a replay over
// a missing plug-in; the failures of the services called are passed on.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/graphics/int_object.h"

class GEOM_COMP;
class GRAPHIC_CACHE;
class GRAPHIC_CACHE_LIST;
class OP_RASTER_MGR;
class PICTURE;
class REGION;
class REGION_SHADOW;
struct WALKED_OP;

inline constexpr Status_Code GRAPHIC_REPLAY_CANCELLED = 10000;

class GRAPHIC : public INT_OBJECT {
public:
    static constexpr Otype CLASS_ID = 296;
    static constexpr std::uint32_t BODY_SIZE = 92;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr std::size_t RASTER_BOX_OFFSET = 40;
    static constexpr std::size_t EXTENT_BOX_OFFSET = 56;
    static constexpr std::size_t RENDERED_BOX_OFFSET = 72;
    static constexpr std::size_t GRAPHIC_FLAGS_OFFSET = 88;
    static constexpr std::size_t BOXES_VALID_OFFSET = 89;
    static constexpr std::size_t FOLDED_OFFSET = 90;
    static constexpr std::uint8_t GFLAG_ERASING = 1u << 0;
    static constexpr std::uint8_t GFLAG_CACHING_ALLOWED = 1u << 1;
    static constexpr int REGION_LINK = 2;
    static constexpr int OPS_LINK = 3;
    static constexpr int RASTER_LINK = 4;

    // A new graphic over a region (not owned): empty boxes, no valid boxes,
    // an empty op list. Out of memory: 1.
    GRAPHIC(REGION* start_region, const ImplConstr& ic);
    // A new graphic without a region, or a loaded one (cacheable from body
    // flag bit 1).
    explicit GRAPHIC(const ImplConstr& ic);
    // Deletes every op, the op list, a stored raster and the cache. The
    // region is not deleted.
    ~GRAPHIC() override;

    Boolean isGraphic() const override { return TRUE; }

    // ----- Virtual operations of the node

    virtual void resetTransformCenters() {}
    // -3 here; a lens answers its region's shape.
    virtual void viewShape(GEOM_COMP** out);
    // -3 here; lenses and operation holders copy themselves.
    virtual void duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new);
    // A cacheable graphic keeps the picture's display pixels over its extent
    // for caching (clipped in fast mode to the replay box, or to damage when
    // use_damage_bbox is FALSE; then to the picture); the stored-raster box is
    // that area. An unbounded or empty area, or no display store, deletes
    // the cache. Nothing for a graphic that is not cacheable.
    virtual void updateCache(PICTURE* picture, Boolean use_damage_bbox, const BBOX& damage);
    // Paints the cache into the picture's display store within the running
    // replay box.
    virtual void paintCache(PICTURE* picture);
    // Renders the graphic into the picture's pixels (see graphic.cpp).
    virtual void replayOn(PICTURE* picture);
    // Ops in the list (0 without a list).
    virtual std::int32_t viewOpCount();
    // FALSE while the picture is in fast mode or has its updates suspended;
    // else TRUE when some op (disabled or not) is a clone, reveal or clip.
    virtual Boolean usesSourcePixels(PICTURE* picture);
    virtual void spreadDamageAfter(PICTURE* picture, BBOX& damage, GRAPHIC* from_member, BRED_OP* after_op);
    virtual void spreadDamageBack(PICTURE* picture, BBOX& damage);
    virtual void viewExtent(BBOX* out, Boolean* is_unbounded);
    virtual void viewRenderedBox(PICTURE* picture, BBOX* out);
    virtual Boolean hasUnboundedOp();
    virtual Boolean isEmpty() { return viewOpCount() == 0 ? TRUE : FALSE; }
    // The previous generation of the cache dropped.
    virtual void commitCache();
    // Takes the cache keyed with this graphic's id out of list (the own one
    // is deleted then); cache valid follows the cache taken.
    virtual void adoptCache(GRAPHIC_CACHE_LIST* list);
    // The cache goes to the end of list, which owns it from then on.
    virtual void handOverCache(GRAPHIC_CACHE_LIST* list);
    virtual void moveBy(const FLOAT_POINT& delta) { (void)delta; }
    // The box of the graphic's outline: its region's shape (empty without).
    virtual void viewOutlineBBox(BBOX* out);

    // ----- Recording and removing ops

    // Records a copy of op at the end of the list (the caller keeps op);
    // *added (may be null) receives the copy, owned by the graphic.
    void addOp(BRED_OP* op, OP_RASTER_MGR* mgr, BRED_OP** added, PICTURE* picture = nullptr);
    // The same next to reference (after it when after, else before it; at
    // the end without one). In a duplication pass an op already copied is not
    // placed a second time.
    void insertOp(BRED_OP* op, OP_RASTER_MGR* mgr, BRED_OP* reference, Boolean after, BRED_OP** added);
    // Removes the op (one of this graphic's) and deletes it; the boxes and the
    // cache are no longer valid; an emptied list deletes the cache.
    void removeOp(BRED_OP* op);
    void updateErasingFlag();
    Boolean hasErasingOp() const noexcept { return (graphicFlags() & GFLAG_ERASING) ? TRUE : FALSE; }
    Boolean isCachingAllowed() const noexcept { return (graphicFlags() & GFLAG_CACHING_ALLOWED) ? TRUE : FALSE; }
    void setCachingAllowed(Boolean on) noexcept;
    Boolean areBoxesValid() const noexcept {
        return isValid() && viewBody()[BOXES_VALID_OFFSET] != 0 ? TRUE : FALSE;
    }
    void invalidateBoxes() noexcept;
    // The folded byte (stored, so that an undo or a reload keeps the marks).
    Boolean isFolded() const noexcept { return isValid() && viewBody()[FOLDED_OFFSET] != 0 ? TRUE : FALSE; }
    void setFolded(Boolean on) noexcept {
        if (isValid()) viewBody()[FOLDED_OFFSET] = on ? 1 : 0;
    }

    // ----- Links

    REGION* viewRegion() const noexcept;
    void viewGeomComp(REGION** out) const noexcept { *out = viewRegion(); }
    void setRegion(REGION* region) noexcept;
    BRED_OP_LIST* viewOpList() const noexcept;
    // The ops in list order (the cursor is saved and restored).
    std::vector<BRED_OP*> viewOps();
    // The group that holds the graphic (its parent when that is a group).
    GRAPHIC* viewGroup() const noexcept;
    void setGroup(GRAPHIC* group) noexcept { setParent(group); }
    void clearGroup() noexcept { setParent(nullptr); }

    // ----- Stored boxes

    BBOX viewStoredRasterBox() const noexcept { return boxAt(RASTER_BOX_OFFSET); }
    void setStoredRasterBox(const BBOX& box) noexcept { setBoxAt(RASTER_BOX_OFFSET, box); }
    BBOX viewStoredExtentBox() const noexcept { return boxAt(EXTENT_BOX_OFFSET); }
    BBOX viewStoredRenderedBox() const noexcept { return boxAt(RENDERED_BOX_OFFSET); }

    // ----- Copy

    // Gives dst this graphic's content: dst's old ops are taken out of its
    // list (not deleted: in a duplication pass they are the pass's copies),
    // every op is copied in, then the graphic flags, the boxes (the validity
    // is cleared when an op is unbounded), the name and the flags.
    void _copyTo(OP_RASTER_MGR* mgr, GRAPHIC* dst);

    // ----- Extents and damage (graphic_extents.cpp)

    // The box region truncated towards zero (empty without a region).
    BBOX viewRegionBox() const;
    void viewOpExtent(PICTURE* picture, BRED_OP* op, const BBOX& region_box, BBOX* out, std::int16_t* border,
                      Boolean* is_unbounded);
    // Recomputes the extent and rendered boxes (nothing while the graphic is
    // disabled or marked).
    void updateBoxes(PICTURE* picture);
    void viewExtentBox(PICTURE* picture, BBOX* out);
    // As viewExtent, but stopping at the first unbounded op (not added).
    void viewCacheExtent(BBOX* out, Boolean* is_unbounded);
    // The box of one op of the list (the display store's box when unbounded);
    // the graphic must have a region.
    void viewOpBox(PICTURE* picture, BRED_OP* op, BBOX* out);
    // The same for the last op, grown by its border when bounded.
    void viewLastOpBox(PICTURE* picture, BBOX* out);
    // Widens box to what the ops draw differently after the region changed
    // over it; the boxes are then not valid.
    void noteRegionChanged(BBOX& box);

    // ----- What the recording of an op asks a graphic. The box one of its
    // ops affects (viewOpBox); the area its cache keeps: the extent for
    // caching (the display store's box when unbounded) within the picture,
    // empty for a graphic that keeps no cache; whether its cache may stand
    // for its pixels (a lens some of whose ops can be cached).
    void viewOpAffectedBBox(PICTURE* picture, BRED_OP* op, BBOX* out) { viewOpBox(picture, op, out); }
    void viewCachedAreaBBox(PICTURE* picture, BBOX* out);
    Boolean isCacheUsable() const noexcept { return cacheable; }
    // ----- end of the recording's queries

    // ----- In-memory state

    Boolean cacheable = FALSE;
    Boolean hard_copy_requested = FALSE;
    Boolean cache_valid = FALSE;
    // Marked for replay: set where spread damage meets the graphic, cleared
    // by its replay (an op layer counts the replay steps of marked graphics).
    Boolean damaged = FALSE;
    // Held: behind its layer's replay limit (the selection passes over it).
    Boolean layer_flag = FALSE;
    // Behind its layer's curtain (PICTURE::setCurtain): not replayed, as if
    // skipped, while the stored flags stay as they are.
    Boolean behind_curtain = FALSE;
    // On an op layer: the layer's curtain, a member of its graphic list
    // (null: none). Kept in memory only.
    GRAPHIC* curtain = nullptr;
    // ----- The sort key of the clipboard transfers (in memory only): on a
    // copy, the position of the graphic it was made from in that picture's
    // graphic list (TRANSFER_OP::_insertByOrder).
    std::int32_t transfer_position = 0;
    // ----- end of the transfers' sort key
    // The cache (owned; null when there is none).
    GRAPHIC_CACHE* viewCache() const noexcept { return cache_; }
    // cache (may be null) replaces the cache (which is deleted).
    void setCache(GRAPHIC_CACHE* cache) noexcept;
    void deleteCache() noexcept;
    // The cache's pixels released (the cache object stays); not valid.
    void dropCache() noexcept;
    // The cache's previous generation dropped and its store cleaned up.
    void trimCache(std::int32_t level);
    // TRUE when the rendered box lies inside the cache's box (a cacheable
    // graphic with a cache) or else inside the running replay box.
    Boolean isRenderedInside(PICTURE* picture);
    // A hard copy of a valid cache into a new stored raster of the picture's
    // file (link 4, replacing one held there), with the stored-raster box;
    // the request is cleared in every case.
    virtual void makeHardCopy(PICTURE* picture);
    // The same with the raster's pages in file.
    void makeHardCopyIn(PERS_OBJECT_FILE* file);

    // ----- Transforms, masks, reduction and interpolation of the op list
    // (graphic_transforms.cpp)
    //
    // Every walk visits the ops in list order, disabled ones included
    // (interpolation: enabled ones only), saves and restores the list's
    // cursor, stops at the first failure (the ops before it stay changed)
    // and leaves the boxes stale. Shapes, regions and masks turn in the
    // opposite sense from ops: a walk hands the region -angle where it hands
    // the ops +angle.

    // A transform as the transform tools give it (in memory only): a move
    // in pixels, scale factors, an angle in whole degrees (used modulo 360,
    // keeping its sign), the two flips, and the offset of a lens-transform
    // op's source.
    struct TRANSFORM_RECORD {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        float x_factor = 1.0f;
        float y_factor = 1.0f;
        std::int32_t angle = 0;
        std::uint8_t flip_horizontal = 0;
        std::uint8_t flip_vertical = 0;
        std::int32_t source_dx = 0;
        std::int32_t source_dy = 0;
    };
    // What counts the steps of a running transform (the transform op): one
    // step per op a lens turns.
    class TRANSFORM_PROGRESS {
    public:
        virtual ~TRANSFORM_PROGRESS() = default;
        virtual void stepProgress() = 0;
    };
    // The region: scaled, flipped horizontally (angle 0), vertically (angle
    // -pi/2), turned by -angle (radians) about the anchor, then moved by
    // (dx, dy). Each op in turn: a lens-transform op (class id 269) takes
    // the whole record through its scaleAndOffset; any other is scaled
    // about the anchor, flipped (0, then +pi/2), turned by +angle and moved.
    // Angle 0 (360 included) turns nothing.
    void transformBy(OP_RASTER_MGR* mgr, const TRANSFORM_RECORD& t, const FLOAT_POINT& anchor);
    // Every op scaled about the anchor, in a progress sub-range of its own
    // (op i of n reported before it). A lens first scales its region's lens
    // mask with the picture's raster manager.
    virtual void scaleOps(PICTURE* picture, float x_factor, float y_factor, const FLOAT_POINT& anchor);
    // Every op moved by d (a lens keeps the progress display alive).
    virtual void moveOpsBy(const FLOAT_POINT& d);
    // Scales the graphic by factor about (0, 0) for a paste into a picture
    // of another size: the region, then every op (scaleAbout with file's
    // picture; mgr null: file's raster manager). An op that hands back a
    // replacement is replaced at its place in the list and deleted.
    void scaleForCopy(float factor, PERS_OBJECT_FILE* file, OP_RASTER_MGR* mgr);
    // The same for a transfer between pictures: the region's shape scaled
    // and the region told (noteShapeScale), then every op's scaleBy.
    void scaleForTransfer(float factor, PICTURE* picture, const BBOX& area, OP_RASTER_MGR* mgr);
    // Every op's refreshMask, then the region's (its lens mask's).
    void refreshMasks();
    // The region's lens mask and every op take the display reduction factor;
    // the cache is deleted (also when the factor did not change).
    void noteReductionFactor(std::int32_t factor);
    // Sets the graphic to its in-between state at t of its versions in two
    // key files: FALSE (nothing changed) for a disabled graphic or one whose
    // entity is not in both files; else the region's and the enabled ops'
    // interpolations ORed (a change leaves the boxes stale).
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    // ----- The graphic as a shape of an exported Flash movie
    // (graphic_script.cpp). Each call advances the movie's shape counter
    // once, also for a disabled graphic, which adds nothing else.
    static constexpr Status_Code GI_TYPE_ERROR = -9602;
    static constexpr const char* MSG_GI_TYPE_ERROR = "GI type error";

    // Before the frames: the region's and enabled ops' preparation of the
    // graphic's record. Answer bit 1 (2): the movie needs bitmaps (an effect
    // lens whose record is new or needs its first-frame bitmap, or a new
    // record of a raster op); bit 0 (1): the picture is rendered again for
    // each frame (an effect lens whose shape changes, or a CHANGE_PIXELS
    // record). A graphic with effect or raster ops becomes cacheable.
    std::uint8_t prepareScript(class FLASH_MOVIE* movie, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // Every frame: a record that is not new goes to updateScriptFrame; a new
    // one is defined and placed. A lens: its uniform opacity, a bitmap
    // fill of its cache (an effect lens, or a raster lens with a cache),
    // else the fill of its first visible paint op and the line of its first
    // border fill, and its outline. Any other graphic: by its first op, a
    // paint or line-tool op (others define nothing): its stroke as a line
    // of the brush's width (-9602 "GI type error" for a brush of another
    // kind than 801 and 803: nothing defined), or without a stroke a filled
    // box of picture (the graphic's own picture). mode is not used here.
    void updateScript(PICTURE* picture, class FLASH_MOVIE* movie, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to,
                      float t, std::int32_t mode);
    // A later frame: only what the record's change bits (at t = 0 also
    // previous_flags) name is sent; the record is placed when a change
    // bit is set.
    void updateScriptFrame(class FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    // The first enabled paint op (class id 20) with an opacity above 0: its
    // colour copied into colour and its opacity; else 0.
    float viewFillFromPaintOp(class RGB_COLOR* colour);
    // The same over the border fills (class id 249), with *width := the
    // inner plus the outer band width rounded; none: width 0, answer 0.
    float viewLineFromBorderOp(class RGB_COLOR* colour, std::int32_t* width);

protected:
    std::uint8_t graphicFlags() const noexcept { return isValid() ? viewBody()[GRAPHIC_FLAGS_OFFSET] : 0; }
    void setGraphicFlag(std::uint8_t bit, Boolean on) noexcept;
    BBOX boxAt(std::size_t offset) const noexcept;
    void setBoxAt(std::size_t offset, const BBOX& box) noexcept;

private:
    // A stored raster in link 4 turned into a valid cache, and the link
    // cleared.
    void cacheStoredRaster();
    void makeOpList(const char* location);
    void initNew();
    // What a newly recorded op changes: the erasing flag, the boxes, and
    // whether the graphic may keep a cache.
    void noteOpRecorded(BRED_OP* op) noexcept;
    // Marks the cache stale for a change.
    void markCacheStale() noexcept;
    // The region's shadow when it is drawn and counted in the boxes (it is
    // not disabled); null otherwise.
    REGION_SHADOW* viewLiveShadowOp() const noexcept;
    // viewOpExtent of a recorded op or of the region's shadow.
    void viewWalkedOpExtent(PICTURE* picture, const WALKED_OP& op, const BBOX& region_box, BBOX* out,
                            std::int16_t* border, Boolean* is_unbounded);
    // One op of a damage walk (both walks share it).
    void spreadOneOp(PICTURE* picture, const WALKED_OP& op, const BBOX& region_box, BBOX& damage, BBOX* last_box,
                     Boolean whole_region, Boolean fast, const BBOX* replay_box, Boolean after_walk);

    GRAPHIC_CACHE* cache_ = nullptr;
};
