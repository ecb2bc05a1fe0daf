// RASTER_OP (abstract, class id 307, body 260, links 36): the operation that
// carries a block of pixels through a lens. It captures the pixels of a
// source store under a shape, keeps them in a raster of its own, and paints
// them back through the shape. Its subclasses (the clip, clone, reveal and
// lens-transform ops) say where the pixels come from through getSrcPixStore,
// getOffset and getLimitBBox.
//
// Body (offsets in the body; 0-203 are GRAPHIST_GI_OP's): 204 the limit box
// (top, left, right, bottom); 220 the anchor point and 232 the source point
// (LONG_POINTs, 12 bytes each); 244 the shape-alpha-stale flag (byte, three
// bytes unused); 248 and 252 the brush width and height (floats); 256 the
// compression quality of a recorded copy's raster (-1 uncompressed, 0..100
// JPEG).
//
// Links (after GRAPHIST_GI_OP's 1-4): 5 the colour, 6 the clip shape (the
// op's own shape, carrying its accumulated transform), 7 the raster (the
// captured pixels, untransformed), 8 the build-up effect. The shape in
// force is the clip shape when there is one, else the stroke shape.
//
// Ownership:
//  - What the op makes itself is its own, live op and recorded copy alike:
//    the clip shape, the raster, and the in-memory working shape and pixel
//    buffer; the destructor frees them.
//  - A recorded copy (links-owned flag) also owns its colour and build-up
//    effect. A live op borrows the session's foreground colour and build-up
//    effect and leaves them alone; a colour given by setColor is a duplicate
//    the live op owns until it is replaced.
//  - An op its object file unloads leaves its links to the file (the
//    working shape and the pixel buffer, which are never stored, still go).
//
// The raster is either a store of the session's scratch manager (made by a
// capture or a paste without a raster manager), or a store of the object
// file (a COMPRESSED_RASTER made through the class factory, or a named
// raster file of the op raster manager).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/pixels/store/source_raster.h"

class COLOR;
class EFFECT;
class PIX_STORE;

// A capture through a border interpreter.
inline constexpr Status_Code RASTER_OP_BORDER_CLONE = -33107;
inline constexpr const char* MSG_RASTER_OP_BORDER_CLONE = "Cloning a border is not implemented yet";
// The message shown when a capture meets a selection of neither a region nor
// lenses.
inline constexpr std::int32_t STR_SELECTION_NOT_SUPPORTED = 4058;
inline constexpr const char* MSG_SELECTION_NOT_SUPPORTED =
    "Reveal\nThe operation doesn't support the current selection\nSelect a single lens at a time\nOK\t";

class RASTER_OP : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 307;
    static constexpr std::uint32_t BODY_SIZE = 260;
    static constexpr std::uint32_t LINK_SIZE = 36;
    static constexpr std::size_t LIMIT_BOX_OFFSET = 204;
    static constexpr std::size_t ANCHOR_OFFSET = 220;
    static constexpr std::size_t SOURCE_POINT_OFFSET = 232;
    static constexpr std::size_t ALPHA_STALE_OFFSET = 244;
    static constexpr std::size_t BRUSH_WIDTH_OFFSET = 248;
    static constexpr std::size_t BRUSH_HEIGHT_OFFSET = 252;
    static constexpr std::size_t QUALITY_OFFSET = 256;
    static constexpr int COLOR_LINK = 5;
    static constexpr int CLIP_SHAPE_LINK = 6;
    static constexpr int RASTER_LINK = 7;
    static constexpr int BUILD_UP_LINK = 8;
    // The raster source's modes: reading the picture's own display store, or
    // another store.
    static constexpr std::int32_t SOURCE_MODE_DISPLAY = 1;
    static constexpr std::int32_t SOURCE_MODE_OTHER = 2;

    // With an owning object file the op takes that file's raster manager; a
    // new op has no colour and no build-up effect and keeps its raster
    // uncompressed (-1). Out of memory for the raster source: 1 at
    // "RASTER_OP::RASTER_OP()".
    RASTER_OP(Boolean replay_commit, const ImplConstr& ic);
    ~RASTER_OP() override;

    // Registers the layout; a file of schema below 2.3 read the quality field
    // as something else: it becomes -1.
    void VERSION_CONTROL(Otype object_type, std::uint32_t body_size, std::uint32_t link_size) override;

    // ----- Links and fields
    COLOR* viewColor() const noexcept;
    using GRAPHIST_GI_OP::viewColor;
    GEOM_COMP* viewClipShape() const noexcept;
    PIX_STORE* viewRaster() const noexcept;
    EFFECT* viewBuildUpEffect() const noexcept;
    // The clip shape when set, else the stroke shape.
    GEOM_COMP* viewShapeInForce() const noexcept;
    LONG_POINT viewAnchorPoint() const noexcept { return viewPoint(ANCHOR_OFFSET); }
    void setAnchorPoint(const LONG_POINT& point) noexcept { setPoint(ANCHOR_OFFSET, point); }
    LONG_POINT viewSourcePoint() const noexcept { return viewPoint(SOURCE_POINT_OFFSET); }
    void setSourcePoint(const LONG_POINT& point) noexcept { setPoint(SOURCE_POINT_OFFSET, point); }
    Boolean isShapeAlphaStale() const noexcept { return viewBody()[ALPHA_STALE_OFFSET] ? TRUE : FALSE; }
    void setShapeAlphaStale(Boolean on) noexcept { viewBody()[ALPHA_STALE_OFFSET] = on ? 1 : 0; }
    void viewBrushSize(float* width, float* height) const noexcept {
        *width = viewBodyFloat(BRUSH_WIDTH_OFFSET);
        *height = viewBodyFloat(BRUSH_HEIGHT_OFFSET);
    }
    void setBrushSize(float width, float height) noexcept {
        setBodyFloat(BRUSH_WIDTH_OFFSET, width);
        setBodyFloat(BRUSH_HEIGHT_OFFSET, height);
    }
    std::int32_t viewCompressionQuality() const noexcept { return viewBodyInt32(QUALITY_OFFSET); }
    void setCompressionQuality(std::int32_t quality) noexcept { setBodyInt32(QUALITY_OFFSET, quality); }

    // ----- Members
    SOURCE_RASTER* viewRasterSource() const noexcept { return source_; }
    std::int32_t viewSourceMode() const noexcept { return source_mode_; }
    Boolean viewSourceBusy() const noexcept { return source_busy_; }
    // The brush-mode byte of the raster source: set by a brush that paints
    // the source's pixels through its tip.
    Boolean viewSourceBrushMode() const noexcept { return source_brush_mode_; }
    void setSourceBrushMode(Boolean on) noexcept { source_brush_mode_ = on; }
    // Set by a brush whose stroke is painted whole at its release (the clone
    // and reveal brushes): the tip then lays all its dabs in one pass, as the
    // recorded copy's replay lays them, instead of one a call.
    void setPaintsWholeStroke(Boolean on) noexcept { paints_whole_stroke_ = on; }
    // Set by a brush whose source answers each dab on its own (the reveal's
    // uniform colour samples a point a dab): its stroke and its recorded
    // copy's replay lay the tip's dabs one by one, never several in a list.
    void setPaintsDabByDab(Boolean on) noexcept { paints_dab_by_dab_ = on; }
    // The pixel buffer (null until the working copies are made).
    void viewPixelBuffer(PIX_STORE** out) const noexcept { *out = pixel_buffer_; }
    Boolean isPixelBufferMasked() const noexcept { return pixel_buffer_masked_; }
    // Set while the accumulated transform is applied to the working copies
    // again, so that the transforms do not compose it onto the clip shape a
    // second time.
    Boolean isReapplying() const noexcept { return reapplying_; }
    PIX_STORE* viewSourceStore() const noexcept { return source_store_; }
    void viewStrokeLimitBBox(BBOX* out) const noexcept { *out = stroke_limit_; }
    LONG_POINT viewSourceOffset() const noexcept { return source_offset_; }
    // The record of the stroke being painted (begun on record_picture_).
    const Rend_Params* viewPaintRecord() const noexcept { return paint_record_; }
    Boolean isStrokeInProgress() const noexcept { return stroke_in_progress_; }
    // When set, _copyTo gives the raster to the copy and the op drops its own.
    void setHandOver(Boolean on) noexcept { hand_over_ = on; }
    // The op's own raster manager (its file's, or the one duplicate gives).
    OP_RASTER_MGR* viewOwnRasterMgr() const noexcept { return op_raster_mgr_; }
    void setOwnRasterMgr(OP_RASTER_MGR* mgr) noexcept { op_raster_mgr_ = mgr; }
    // TRUE when the raster is a store of the session's scratch manager.
    Boolean isRasterScratch() const noexcept { return raster_scratch_; }

    // ----- Non-virtual operations
    void viewPaintSettings(GEOM_INTERP** interp, float* opacity, COLOR** colour) const noexcept;
    // A duplicate of the colour into link 5 (the op's own; nothing for null).
    void setColor(COLOR* colour);
    using GRAPHIST_GI_OP::setColor;
    // A raster made from a raw buffer of the box's pixels of the given type
    // (paste): a COMPRESSED_RASTER of the object file with a manager, a
    // scratch store without; cut by the crops on the right and at the
    // bottom; every alpha := opacity x 255. The shape and the interpreter are
    // duplicated into links 6 and 3.
    void setPixelBuffer(OP_RASTER_MGR* mgr, char* data, const BBOX& box, Otype type, float opacity,
                        GEOM_COMP* shape, GEOM_INTERP* interp, int right_crop, int bottom_crop);
    // A raster copied from a store (through the manager when given, else in
    // memory), used when a low-resolution reveal op becomes a full one: the
    // shape (a rectangle one pixel larger to the right and down), the colour
    // and the interpreter are duplicated into links 6, 5 and 3.
    void setPixelStore(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* store, COLOR* colour, GEOM_COMP* shape,
                       GEOM_INTERP* interp);
    // The copy step of every subclass's duplicate.
    void _copyTo(RASTER_OP* copy);

    // ----- Overridden slots
    void toolHook() override { setShapeAlphaStale(TRUE); }
    using GRAPHIST_GI_OP::bilinear;
    void bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll, const LONG_POINT& lr) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    void copyTo(BRED_OP* other) override;
    Boolean isCacheable() override { return FALSE; }
    // The stroke: begin points the raster source at the subclass's store,
    // end captures the pixels under the stroke into the raster.
    void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape) override;
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;
    // Before a perform: the colour (the session's foreground colour for a
    // brush), the build-up effect and the paint record handed to the
    // session's current picture. Out of memory: 1 at
    // "RASTER_OP::_acqData( )".
    void _acqData() override;
    void _releaseData() override;
    // A recorded copy replays its pixels through its shape; a live op during
    // a stroke paints the stroke.
    void _perform() override;

    // ----- Slots added here, in order
    virtual void hookWithArgument(void*) {}
    virtual void hookA() {}
    virtual void hookB() {}
    virtual void hookC() {}
    virtual void hookD() {}
    virtual void hookWithValue(std::int32_t) {}
    virtual void moveLimitBBox(const LONG_POINT& point);
    virtual void viewLimitBBox(BBOX& box) const;
    virtual void setLimitBBox(const BBOX& box);
    // The subclass contract: -3 "Invalid invocation of the method" here.
    virtual void getOffset(const LONG_POINT& point, LONG_POINT& offset);
    virtual void getLimitBBox(const LONG_POINT& point, BBOX& box);
    virtual void getSrcPixStore(PIX_STORE** store);
    // Key frames (raster_op_geometry.cpp). _interpolate composes the matrix
    // (the files and t are not used) onto the shape in force and resamples
    // the raster through the result, only the part that lands inside the
    // picture plus one pixel; out of memory: 1 at
    // "RASTER_OP::_interpolate(const float[3][3])".
    virtual void _interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t, const float matrix[3][3]);
    // FALSE with a stroke shape; TRUE for a text clip shape; otherwise TRUE
    // when the clip shape is newer in `to` and its matrices differ.
    virtual Boolean hasTransformChange(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    virtual void interpolationHook(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float, const float[3][3]) {}
    // The clip shape's matrix := that of the clip shape the file holds for
    // this op.
    virtual void takeTransformFrom(PERS_OBJECT_FILE* file);

    // ----- Geometry (raster_op_geometry.cpp)
    //
    // The raster stays untransformed; the shape in force's matrix
    // accumulates every transform. The working shape (a duplicate of the
    // shape in force carried through that matrix) and the pixel buffer (the
    // raster resampled through it, at the reduction factor) are derived:
    // rebuilt from the two whenever missing, so that a transform never
    // resamples resampled pixels. A pure translation never resamples: the
    // buffer follows through the raster source's place. While the current
    // picture's updates are suspended, or the op is disabled, a transform
    // only composes into the matrix and marks the alpha stale;
    // reapplyTransform resamples once later with the whole matrix.
    using GRAPHIST_GI_OP::flip;
    using GRAPHIST_GI_OP::perspective;
    using GRAPHIST_GI_OP::rotate;
    using GRAPHIST_GI_OP::scale;
    using GRAPHIST_GI_OP::shear;
    // The busy indicator, then scale about the anchor and move by the offset.
    void scaleAndMove(float sx, float sy, const FLOAT_POINT& anchor, const FLOAT_POINT& offset) override;
    // A text clip shape takes the new outline and keeps the op's matrix;
    // other shapes are left alone (the box is not used).
    void updateSrcShape(GEOM_COMP* shape, BBOX* box) override;
    // The working shape (viewWorkShape).
    void viewOpShape(GEOM_COMP** out) override { viewWorkShape(out); }
    // A move of at most 0.01 on both axes does nothing; otherwise the move
    // is rounded to whole pixels (half away from zero).
    void moveBy(float dx, float dy) override;
    // Each builds its matrix about the centre and calls perspective; the
    // LONG_POINT forms convert the centre to floats. shear applies one axis
    // only: x when |shx| > 0.01, else y. flip reflects across the line
    // through the centre at -angle, the angle first brought into [-pi, pi].
    void scale(float sx, float sy, const FLOAT_POINT& centre) override;
    void scale(float sx, float sy, const LONG_POINT& centre) override;
    void shear(float shx, float shy, const FLOAT_POINT& centre) override;
    void shear(float shx, float shy, const LONG_POINT& centre) override;
    void rotate(float angle, const FLOAT_POINT& centre) override;
    void rotate(float angle, const LONG_POINT& centre) override;
    void flip(float angle, const FLOAT_POINT& centre) override;
    void flip(float angle, const LONG_POINT& centre) override;
    // The core step: m composed onto the shape in force (unless
    // re-applying), the pixel buffer resampled from the raster through the
    // accumulated matrix, kept to the working shape's box; the limit box
    // is mapped by m alone.
    void perspective(const float m[3][3]) override;
    // The pixel buffer rebuilt at the display's reduction factor (only with
    // a pixel buffer or in fast mode), then the attenuator and interpreter.
    void setScaleFactor(int factor) override;
    // Keyframes: the accumulated transform between the two files, or a
    // stroke moved by t of its centroid's way; then GRAPHIST_GI_OP's.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // The interpolation changes: always bit 0x20000; bit 0x10 and TRUE when
    // the op is newer in `to`, or its stored bodies in the two files differ.
    Boolean isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) override;
    // The deferred pixels: resampled once through the whole matrix.
    void reapplyTransform() override;

    // The reduction factor: the current controller's display reduction while
    // its picture is in fast mode, else 1.
    std::int32_t viewScaleFactor() const noexcept;
    // The working shape, the working copies made first when it is missing
    // (null when there is nothing to make them from).
    void viewWorkShape(GEOM_COMP** out);
    // Makes the working copies when either is missing and carries them
    // through the accumulated matrix.
    void _ensureWorkCopies();
    // The working shape := a duplicate of the shape in force.
    void _buildWorkShape();
    // The pixel buffer := a FAST_RASTER reading its pages from the raster
    // at the reduction factor (the raster's effective box kept).
    void _buildPixelBuffer();
    // The shape in force's matrix := from's matrix times it.
    void _composeShapeTransform(GEOM_COMP* from);
    // The store becomes the pixel buffer (the op's own from then on), cut
    // to its effective box.
    void _setPixelBufferFrom(PIX_STORE* store);
    // The store's effective box := the shape's box where the resampled
    // pixels placed at `placed` (origin mapped to `origin`) lie.
    void _limitStoreToShape(PIX_STORE* store, GEOM_COMP* shape, const LONG_POINT& origin, const LONG_POINT& placed);

private:
    // New stores of the session's scratch manager and their release (off
    // the manager's list first).
    static PIX_STORE* newScratchStore(const char* location);
    static void freeStore(PIX_STORE* store, Boolean scratch) noexcept;
    // While the current controller's picture is in fast mode at a reduction
    // above 1 and there is no pixel buffer yet: setScaleFactor with that
    // reduction.
    void takeDisplayReduction();
    // perspective's steps from the scratch store on: the working copies
    // resampled through m (brush borders at the reduction factor when
    // scaled).
    void resampleThrough(const float m[3][3], Boolean scaled_brush, const char* location);
    // The limit box := its corners mapped by m, measured.
    void mapLimitBBox(const float m[3][3]);
    // The transforms' re-application of the accumulated matrix: a move for
    // a pure translation, else perspective; re-applying meanwhile.
    void reapply(const float m[3][3]);

protected:
    void setColorLink(COLOR* colour, Boolean owned) noexcept;
    void setClipShapeLink(GEOM_COMP* shape) noexcept;
    // Link 7 := store; scratch says whether it is the scratch manager's.
    void setRasterLink(PIX_STORE* store, Boolean scratch) noexcept;
    void setBuildUpLink(EFFECT* effect) noexcept;
    // Frees the raster (off the scratch manager's list first) and clears
    // link 7.
    void dropRaster() noexcept;
    void dropPixelBuffer() noexcept;
    void dropWorkShape() noexcept;
    void dropClipShape() noexcept;
    // The clip shape := a duplicate of the shape (through mgr), the old one
    // freed; null when the duplicate fails (the old one then stays).
    GEOM_COMP* takeClipShapeFrom(GEOM_COMP* shape, OP_RASTER_MGR* mgr);
    // Link 3 := a duplicate of the interpreter (nothing for null); a
    // recorded copy's previous one is freed.
    void takeInterpreterFrom(GEOM_INTERP* interp);

private:
    LONG_POINT viewPoint(std::size_t offset) const noexcept;
    void setPoint(std::size_t offset, const LONG_POINT& point) noexcept;
    // The raster's copy for the copy's file: every tile into a new
    // COMPRESSED_RASTER kept at the op's quality.
    void compressedCopyOfRaster(PIX_STORE** out);
    void replay();
    void paintStroke();
    // The tiles of the raster (its own boxes, cut to it) that the tip's dabs
    // along the stroke reach, grown by a margin; origin is the picture point
    // of the raster's (0, 0); empty when the tip lays no dab.
    static void tilesUnderDabs(GEOM_INTERP* interp, GEOM_COMP* stroke, PIX_STORE* raster, const LONG_POINT& origin,
                               std::vector<BBOX>* tiles);
    // The region-driven perform: the pixels of the source under the
    // selection's region (or the first selected lens's) become the raster
    // and are painted back through the region's shape. A selection of
    // neither kind shows message 4058 and fails silently (10000).
    void capture();

    SOURCE_RASTER* source_ = nullptr;  // owned
    std::int32_t source_mode_ = SOURCE_MODE_OTHER;
    Boolean source_busy_ = FALSE;
    Boolean source_brush_mode_ = FALSE;
    Boolean paints_whole_stroke_ = FALSE;
    Boolean paints_dab_by_dab_ = FALSE;
    GEOM_COMP* work_shape_ = nullptr;      // owned
    PIX_STORE* pixel_buffer_ = nullptr;    // owned
    // The pixel buffer's alpha already carries the masks.
    Boolean pixel_buffer_masked_ = FALSE;
    Boolean reapplying_ = FALSE;
    PIX_STORE* source_store_ = nullptr;    // borrowed
    BBOX stroke_limit_;                    // empty
    LONG_POINT source_offset_;
    Rend_Params* paint_record_ = nullptr;            // owned
    // The begun record's painted area noted (endToolPaint), once.
    void endStrokePaint();
    PICTURE* record_picture_ = nullptr;              // the record's holder
    OP_RASTER_MGR* op_raster_mgr_ = nullptr;       // borrowed
    Boolean hand_over_ = FALSE;
    Boolean stroke_in_progress_ = FALSE;
    Boolean colour_owned_ = FALSE;
    Boolean colour_unfiled_ = FALSE;  // an owned colour no file holds yet
    Boolean raster_scratch_ = FALSE;
    // The raster's tiles a stroke's capture filled (the others are clear);
    // empty when the whole raster was filled. Reset with every raster link.
    std::vector<BBOX> captured_tiles_;

    // ===== Replay roads, fast mode and the build-up effect
    // (raster_op_replay.cpp) =====
public:
    // The store's alpha multiplied by the coverage of a region made around
    // the shape, the store's (0, 0) at the shape box's top-left (pixels of
    // the store beyond the shape's box go clear); one tile of one-byte
    // coverage at a time. Out of memory: 1 at
    // "RASTER_OP::_updateAlphaByShape( )".
    void _updateAlphaByShape(PIX_STORE* store, GEOM_COMP* shape);
    // The build-up effect a paint goes through: link 8 while the build-up
    // flag is set, else none.
    EFFECT* viewBuildUpInForce() const noexcept;
    // Marks the pixel buffer's alpha as carrying the masks already (what a
    // capture leaves, and what the pixel buffer of a stroke kept by an RTOP
    // inherits from its raster): a replay may then composite it directly.
    void setPixelBufferMasked(Boolean on) noexcept { pixel_buffer_masked_ = on; }

private:
    // A live op's link 8 := the session's build-up effect while the
    // build-up flag is set, else null (a recorded copy keeps its own).
    void takeSessionBuildUp() noexcept;
    // The interpreter's two brush-mode bytes := the raster source's.
    void passBrushMode(GEOM_INTERP* interp, Boolean on) noexcept;
    // A duplicate of the shape scaled by 1 / factor about (0, 0) whose box
    // is given (the paint of a fast-mode picture); null with the failure
    // reported.
    static GEOM_COMP* scaledForFastMode(GEOM_COMP* shape, const BBOX& box, std::int32_t factor);
    // The replay's two roads over the pixels (the pixel buffer, or its copy
    // when masks: its alpha is masked first), painted at box (the
    // interpreter's box of the working shape) whose pixels hold effective.
    void replayDirect(PICTURE* picture, PIX_STORE* pixels, bool masks, const BBOX& box, const BBOX& effective,
                      float opacity);
    void replayPainting(PICTURE* picture, GEOM_INTERP* interp, GEOM_COMP* shape, PIX_STORE* pixels, bool masks,
                        const BBOX& box, const BBOX& effective, float opacity);
    // The store's alpha over part - origin multiplied by the region-mask
    // store's alpha over part, after the picture rebuilt it.
    void multiplyByRegionAlpha(PICTURE* picture, PIX_STORE* store, const BBOX& part, const LONG_POINT& origin);
    // ===== end of replay roads =====
};
