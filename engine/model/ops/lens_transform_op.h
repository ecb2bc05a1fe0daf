// LENS_TRANSFORM_EFFECT_OP (class id 269, body 320, links 36, kind 99): the
// raster op that makes a lens a window onto a source picture seen through a
// projective matrix M. The source is the picture the op is replayed on
// (source slot 0) or one of the session's source-picture slots 1 to 10.
// M maps a source-picture point (x, y) to ((m00 x + m01 y + m02) / w,
// (m10 x + m11 y + m12) / w), w = m20 x + m21 y + m22, in the picture that
// holds the lens.
//
// Body (after RASTER_OP's 260 bytes): 260 M (nine floats, row-major;
// identity when new); 296 the read margin (int16, 0); 298 the
// read-full-store flag, which the Fetch Image dialog calls the
// original-background flag (byte, 0; 1: the source picture's full store,
// its original background image; 0: its display store, the current image
// in progress); 300 the last box (four int32, top, left,
// right, bottom; empty when new); 316 the source slot (int16, 0). Links:
// RASTER_OP's; link 6 (the clip-shape link) holds the source shape, the lens
// outline placed in the source picture. An op read from a file without a
// source shape gets a one-point POLYPOINT placeholder there, which
// viewSrcShape replaces by a real source shape.
//
// Members: the carrier (a RECTANGLE of the op's own, shown dashed on a
// rubber-band layer as the op's area, and the scratch shape through which
// transforms are composed into M); the scratch store of a render; the
// needs-update flag (TRUE when new, set by every change of M).
//
// Matrix composition. Every geometric operation sets the carrier's matrix
// to M with the carrier's vertices frozen, applies the shape's own
// operation (which composes the new transform after the matrix), and
// copies the matrix back into M. A failure leaves M as it was.
//
// Ownership. The op owns its carrier and scratch store, its placeholder,
// and the source shape it builds; a recorded copy (links-owned flag) also
// owns what RASTER_OP says. The carrier is taken off the very layer it was
// put on (the layer the carrier records), never a layer looked up again
// from the op's or the session's picture, which may have changed since.
//
// Failures: 1 "The process has run out of virtual memory" at the location
// of the operation (M unchanged); a lens looked up where there is none
// shows message 4058 and leaves the silent 10000; a source transform that
// cannot be inverted: -33161 "The source transform cannot be inverted" at
// "LENS_TRANSFORM_EFFECT_OP::sourceTransform( )", M unchanged.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/raster_op.h"

class LENS;
class PERS_OBJECT_FILE;
class RECTANGLE;

inline constexpr Status_Code LENS_TRANSFORM_SINGULAR_SOURCE = -33161;
inline constexpr const char* MSG_LENS_TRANSFORM_SINGULAR_SOURCE = "The source transform cannot be inverted";

// The record of a picture imported into a source slot (fitSourceChange).
struct SOURCE_FIT_RECORD {
    float uniform_scale = 1.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    FLOAT_BBOX old_box;
    FLOAT_BBOX new_box;
    std::int16_t slot = 0;
    std::int32_t flags = 0;  // sign bit: every op with a slot above 0
    std::int32_t entity_id = -1;
};

class LENS_TRANSFORM_EFFECT_OP : public RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 269;
    static constexpr std::uint32_t BODY_SIZE = 320;
    static constexpr std::uint32_t LINK_SIZE = 36;
    static constexpr std::int16_t KIND = 99;
    static constexpr std::size_t MATRIX_OFFSET = 260;
    static constexpr std::size_t MARGIN_OFFSET = 296;
    static constexpr std::size_t READ_FULL_OFFSET = 298;
    static constexpr std::size_t LAST_BOX_OFFSET = 300;
    static constexpr std::size_t SLOT_OFFSET = 316;
    static constexpr int SOURCE_SHAPE_LINK = CLIP_SHAPE_LINK;
    // Entries closer than this count as equal.
    static constexpr float MATRIX_TOLERANCE = 0.001f;
    // Every entry within the tolerance of the identity's.
    static bool isNearIdentity(const float m[3][3]) noexcept;
    // out := m's inverse (the adjugate over the determinant); false, out
    // untouched, for a singular m.
    static bool invertMatrix(const float m[3][3], float out[3][3]) noexcept;

    explicit LENS_TRANSFORM_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~LENS_TRANSFORM_EFFECT_OP() override;
    LENS_TRANSFORM_EFFECT_OP(const LENS_TRANSFORM_EFFECT_OP&) = delete;
    LENS_TRANSFORM_EFFECT_OP& operator=(const LENS_TRANSFORM_EFFECT_OP&) = delete;

    // ----- Fields and members
    void viewMatrix(float out[3][3]) const noexcept;
    // M := m; the needs-update flag is set.
    void setMatrix(const float m[3][3]) noexcept;
    std::int16_t viewUpdateMargin() const noexcept { return viewBodyInt16(MARGIN_OFFSET); }
    void viewUpdateMargin(std::int16_t* out) const noexcept { *out = viewUpdateMargin(); }
    Boolean viewReadFullStore() const noexcept { return viewBody()[READ_FULL_OFFSET] ? TRUE : FALSE; }
    void setReadFullStore(Boolean on) noexcept { viewBody()[READ_FULL_OFFSET] = on ? 1 : 0; }
    // The same byte as the source choice of the Fetch Image dialog.
    Boolean viewOriginalBackground() const noexcept { return viewReadFullStore(); }
    void setOriginalBackground(Boolean on) noexcept { setReadFullStore(on); }
    BBOX viewLastBox() const noexcept;
    std::int16_t viewSrcSlot() const noexcept { return viewBodyInt16(SLOT_OFFSET); }
    void setSrcPicture(std::int16_t slot) noexcept { setBodyInt16(SLOT_OFFSET, slot); }
    Boolean needsUpdate() const noexcept { return needs_update_; }
    RECTANGLE* viewCarrier() const noexcept { return carrier_; }
    PIX_STORE* viewScratchStore() const noexcept { return scratch_; }
    // The source shape as the link holds it (a placeholder included).
    GEOM_COMP* viewSourceShapeLink() const noexcept { return viewClipShape(); }

    // ----- Source-side changes
    // M := M o S^-1 unless S is the identity within the tolerance; the
    // needs-update flag is set in every case. A singular S is refused.
    void sourceTransform(const float s[3][3]);
    // M := M o translation(-dx, -dy) when |dx| or |dy| exceeds 0.01; the
    // needs-update flag is set in every case.
    void sourceMovedBy(float dx, float dy);
    void resetTransform() noexcept;
    // The source shape; unless keep, a placeholder goes first and a missing
    // shape is built from the lens's region shape.
    void viewSrcShape(GEOM_COMP** out, Boolean keep);
    // The source shape for a reader that changes nothing (a library
    // searched): the shape the link holds; with none, or the placeholder,
    // a copy of the lens region's shape as viewSrcShape starts building
    // it, before any placing in a slot, handed to *made (the caller's).
    // The op, its file and the session's source slots stay as they were.
    // Null when the op's parent is no lens or the lens shows no shape.
    GEOM_COMP* readSrcShape(std::unique_ptr<GEOM_COMP>* made);
    void clearSrcShape() noexcept;
    // The source shape off its link, handed to the caller (null: none);
    // the op then has none. putSrcShape gives the op shape (the caller's
    // no more) in place of the one it holds, which goes.
    GEOM_COMP* takeSrcShape() noexcept;
    void putSrcShape(GEOM_COMP* shape) noexcept;
    // Slot 0 only: the lens region's box and the source shape's box are
    // both empty or equal.
    Boolean isSourceAtLens();
    // A picture imported into a source slot: the source shape and M follow.
    void fitSourceChange(const SOURCE_FIT_RECORD& record);
    // TRUE when the op of the same entity id in the file has a matrix
    // differing from M in an entry by more than the tolerance.
    Boolean isChangedFrom(PERS_OBJECT_FILE* file);
    // M := the matrix of the op of the same entity id in the file.
    void copyTransformFrom(PERS_OBJECT_FILE* file);

    // ----- Rendering (lens_transform_render.cpp)
    // Refreshes the read margin and the last box.
    void updataDelta();

    // ----- Overridden slots
    std::int16_t viewKind() const override { return KIND; }
    Boolean rendersWholeArea() override { return TRUE; }
    void viewRenderedBBox(BBOX& out, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) override;
    void updateSrcShape(GEOM_COMP* shape, BBOX* box) override;
    // The op's area in source coordinates: the carrier, drawn dashed (null
    // when the area is empty).
    void viewShape(GEOM_COMP** out);
    using BRED_OP::flip;
    using BRED_OP::perspective;
    using BRED_OP::rotate;
    using BRED_OP::scale;
    using BRED_OP::shear;
    void moveBy(float dx, float dy) override;
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override;
    void scale(float sx, float sy, const LONG_POINT& anchor) override;
    void shear(float x_factor, float y_factor, const LONG_POINT& anchor_point) override;
    void rotate(float rotate_angle, const FLOAT_POINT& anchor_point) override;
    void rotate(float rotate_angle, const LONG_POINT& anchor_point) override;
    void flip(float flip_angle, const LONG_POINT& anchor_point) override;
    void perspective(const float p[3][3]) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // An op of this class takes this op's parameters (_copyParams).
    void copyTo(BRED_OP* other) override;
    void setScaleFactor(int) override {}
    void _acqData() override;
    void _releaseData() override {}
    void _perform() override;
    void getOffset(const LONG_POINT&, LONG_POINT& out) override { out = LONG_POINT(0, 0); }
    void takeTransformFrom(PERS_OBJECT_FILE* file) override { copyTransformFrom(file); }
    // Between two key frames holding this op (the earlier first): M takes
    // the first frame's matrix and the source shape's in-between transform
    // on the source side; when the frames' matrices differ and the lens's
    // shape carries a transform, M follows it (changed). The needs-update
    // flag takes the answer; GRAPHIST_GI_OP's interpolation is OR-ed in.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

    // ----- BRED_OP's step of a lens's transform record
    // The lens's transform record: M follows the lens (conjugated while an
    // operation-list file is imported), the source point and the source
    // shape follow the scale and offset. mgr is not used.
    void scaleAndOffset(OP_RASTER_MGR* mgr, const LENS_TRANSFORM_STEP& params, const FLOAT_POINT& anchor,
                        const FLOAT_POINT& offset, const FLOAT_POINT& source_offset) override;

    // The copy of the parameters into another op of this class: the
    // target's source shape goes, M, the margin, the flag, the last box and
    // the slot are copied, then RASTER_OP::_copyTo.
    void _copyParams(LENS_TRANSFORM_EFFECT_OP* target);

private:
    // The carrier, made when missing (a default RECTANGLE); null with 1
    // reported at location.
    RECTANGLE* ensureCarrier(const char* location);
    // Runs step on the carrier with its matrix set to M and its vertices
    // frozen, then M := the carrier's matrix. M unchanged after a failure.
    template <class STEP>
    void composeThroughCarrier(const char* location, STEP step);
    // M := m x M x n (n applied first).
    void composeAround(const float m[3][3], const float n[3][3]);
    // The carrier off the layer it was put on, and deleted.
    void takeDownCarrier() noexcept;
    // The lens the op works on: its parent, else the first lens selected
    // in its picture (the session's current one when the op has none).
    // Shows 4058 and leaves 10000 at location when there is none; quiet
    // FALSE (nothing reported) with no parent and no selected lens.
    LENS* findLens(const char* location, Boolean quiet_without_any);
    PICTURE* opPicture() const noexcept;
    Boolean isImporting() const noexcept;
    void releaseScratch() noexcept;
    void dropPlaceholder() noexcept;
    // A new source shape of a slot above 0: registered with the slot and
    // fitted into its picture, M following on the source side; the shape
    // goes after a failure. (Between key frames, a slot that showed another
    // picture at either frame counts as changed: the lens is repainted.)
    void placeInSlot(GEOM_COMP* shape);
    // A copy of lens's region shape with its transform reset (the entity
    // table off for the copy); null when the lens shows no shape.
    static GEOM_COMP* copyLensShape(LENS* lens);
    // The empty slot's fill: the default picture as a pattern.
    void paintDefaultPicture(LENS* lens, PICTURE* picture);
    // The source picture of the slot (counted for the caller when opened
    // here: *opened set).
    PICTURE* sourcePicture(Boolean* opened);

    RECTANGLE* carrier_ = nullptr;     // owned
    PIX_STORE* scratch_ = nullptr;     // owned (the scratch manager's)
    GEOM_COMP* placeholder_ = nullptr; // owned while in link 6
    Boolean needs_update_ = TRUE;
};

// Registers the load constructor of class id 269.
void registerLensTransformOpClass();
