// MASK (class id 183, body 16, links 12): the grey mask an operation or a
// lens carries, an ATTENUATOR of kind 2.
//
// A mask is a pixel store of 8-bit grey values (link 2) and a closed
// four-corner outline (link 1, a dashed CONTROLLED_STR) in picture
// coordinates. Store pixel (0, 0) lies at the top-left of the outline's
// integer box, so moving the outline moves the mask without touching a pixel;
// scaling, rotating and projective transforms resample the store.
//
// Body (offsets in the body, little-endian): 0 the attenuator's word (never
// written here), 4 the offset point's leading word (int16), 6 padding, 8
// offset x, 12 offset y (int32). Nothing derives geometry from the offset;
// duplicate copies it and key-frame interpolation moves it.
//
// Working pair: while the current picture's fast-mode factor is 2 or more
// (viewScaleFactor), reads and edits go to a reduced copy of the store (a
// FAST_RASTER over it, the attenuator's reduced store) and a duplicate of the
// outline; makeLowResStore builds and drops that pair. Edits of the reduced
// pair are replayed on the full pair through the outline's matrix (the
// replaying flag stops a second replay).
//
// Deferral: while the host says the picture's updates are suspended, every
// transform changes only the outlines' matrices (vertices frozen) and sets
// the deferred flag; refreshMask (the deferred transform) then resamples
// once by the accumulated matrix, a pure translation resampling nothing.
//
// Stores: with a raster manager a new store is a RASTER_FILE in the
// manager's object file; without one a simple store from the session's
// scratch manager (PIXELS_HOST::newScratchStore). The scratch manager's
// temporary stores (the native raster file) are not built yet, so a listed
// simple store stands in for them too. A discarded store is reset, taken off
// the scratch lists and deleted.
//
// Values: loadPixelData gives the mask's grey byte inside the mask area
// (the store's effective box placed at the outline's top-left) and 0
// outside; the mask buffer of the lens path holds 255 outside the outline.
// After a resampling transform the store holds 255 where the transformed
// outline does not cover a pixel and the byte weighted by coverage along its
// edge. Shear and flip are not masks' transforms: the attenuator's -3 stays.
//
// Failures: 1 "The process has run out of virtual memory" at the location
// of the operation when a store, an outline or a buffer cannot be made; the
// mask then keeps its old store.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/masks/attenuator.h"

class GEOM_COMP;
class PIX_STORE;
class PIX_VEC_LIST;
class TILE;

class MASK : public ATTENUATOR {
public:
    static constexpr Otype CLASS_ID = 183;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr std::size_t FLAG_OFFSET = 4;
    static constexpr std::size_t X_OFFSET = 8;
    static constexpr std::size_t Y_OFFSET = 12;
    static constexpr int OUTLINE_LINK = 1;
    static constexpr int STORE_LINK = 2;

    explicit MASK(const ImplConstr& ic);
    ~MASK() override;
    // A new, empty mask; null with 1 reported at location.
    static MASK* create(const char* location);

    // The offset point of the body.
    LONG_POINT viewPosition() const noexcept;
    // The linked (full-resolution) outline and store; null when none.
    GEOM_COMP* viewOutline();
    PIX_STORE* viewStore();
    GEOM_COMP* viewReducedOutline() const noexcept { return reduced_outline_; }
    Boolean isDeferred() const noexcept { return deferred_; }

    // ----- ATTENUATOR
    void create(PIX_STORE* source, const BBOX& box, const LONG_POINT& offset, OP_RASTER_MGR* mgr) override;
    void loadPixelData(TILE* tile, const BBOX& box) override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    void duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** copy, Boolean* is_new) override;
    void viewMaskPixStore(PIX_STORE** store) override;
    void viewShape(GEOM_COMP** shape) override;
    void setOffset(const LONG_POINT& offset) override;
    void viewOffset(LONG_POINT& offset) override { offset = viewPosition(); }
    // Builds (factor 2 or more) or drops the reduced pair; dropping it applies
    // a transform still pending on the full outline unless updates are
    // suspended.
    void makeLowResStore(int factor) override;
    // Applies what was deferred while updates were suspended.
    void refreshMask() override;
    // Key-frame interpolation between the mask's versions in two files at t:
    // FALSE (nothing changed) unless the mask is in both. The offset moves
    // toward the later copy's (x += trunc((x2 - x) t)); when the mask was
    // written again in `to`, the followed shape's matrix (when it was written
    // again too) is replayed on the start key frame's outline and store: a
    // translation moves the outline's centroid to the interpolated centroid
    // of the shape's two versions, anything else resamples the key-frame
    // store through it.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    using ATTENUATOR::moveBy;
    using ATTENUATOR::resizeBy;
    using ATTENUATOR::perspective;
    using ATTENUATOR::rotate;

    // ----- Transforms of the working pair (full FALSE) or the full pair.
    // Angles in radians.
    void moveBy(float dx, float dy, Boolean full);
    void resizeBy(float x_factor, float y_factor, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr, Boolean full);
    void rotate(float angle, const FLOAT_POINT& pivot, OP_RASTER_MGR* mgr, Boolean full);
    void perspective(const float matrix[3][3], OP_RASTER_MGR* mgr, Boolean full);

    // ----- The lens-mask buffer path (step >= 1, the renderer's subsample).
    // A buffer of ((right + step - left) / step) x ((bottom + step - top) /
    // step) bytes.
    void allocMaskBuffer(const BBOX& box, const int& step);
    void freeMaskBuffer() noexcept;
    char* viewMaskBuffer() const noexcept { return mask_buffer_; }
    std::uint32_t viewMaskBufferSize() const noexcept { return mask_buffer_size_; }
    // The mask bytes of roi within the outline into the buffer laid out for
    // buffer_box at the step; bytes outside are left. Only the part of roi
    // inside buffer_box is written.
    void loadMaskValues(char* buffer, const BBOX& buffer_box, const BBOX& roi, const int& step);
    // The mask buffer := 255, the mask values loaded, then the pixels
    // attenuated by it (kernel OP_BLEND_OPACITY_OUT, mask as source).
    void applyToPixels(Otype pixel_type, char* pixels, const BBOX& buffer_box, const BBOX& roi, const int& step);

    // The lens mask's load: every byte of the buffer laid out for the area
    // at the reduction multiplied by the mask value (255 outside the outline).
    void loadAlphas(void* dst, const BBOX& area, int reduction);

    // The shape the mask follows during key-frame interpolation (not owned).
    void setShape(GEOM_COMP* shape) noexcept { followed_shape_ = shape; }
    GEOM_COMP* viewGivenShape() const noexcept { return followed_shape_; }

private:
    GEOM_COMP* workingOutline();
    // The working store, the working outline's integer box and the mask area
    // in picture coordinates; FALSE without an outline or a store.
    Boolean viewMaskArea(PIX_STORE** store, BBOX* outline_box, BBOX* area);
    PIX_STORE* workingStore();
    void dropReducedPair() noexcept;
    PIX_STORE* newStore(OP_RASTER_MGR* mgr, const char* location);
    Boolean updatesSuspended() const;
    // The deferred form: the transform applied to the working (or full)
    // outline and the linked outline with their vertices frozen.
    template <class APPLY>
    void deferTransform(GEOM_COMP* outline, APPLY apply);
    void resampleFrame(GEOM_COMP* outline, PIX_STORE* result, const LONG_POINT& picture_point,
                       const LONG_POINT& store_point, OP_RASTER_MGR* mgr, Boolean full, Boolean replicate,
                       const char* location);
    void _setTransformedArea(PIX_STORE* result, GEOM_COMP* outline, const LONG_POINT& picture_point,
                             const LONG_POINT& store_point);
    void _replaceStore(PIX_STORE* result, PIX_STORE* new_store, Boolean full);
    void _propagateTransform(GEOM_COMP* outline);
    void _replicateToFullRes(GEOM_COMP* outline);
    void _cleanupPixStore();
    void replayMatrix(const float m[3][3], Boolean full);
    void _beginInterpolation(PERS_OBJECT_FILE* from);
    void _interpolateTransform(const float matrix[3][3]);
    // The outline's matrix := m, its vertices left as they are.
    static void setMatrix(GEOM_COMP* outline, const float m[3][3]);

    char* mask_buffer_ = nullptr;
    std::uint32_t mask_buffer_size_ = 0;
    GEOM_COMP* reduced_outline_ = nullptr;
    Boolean replaying_ = FALSE;
    Boolean deferred_ = FALSE;
    GEOM_COMP* followed_shape_ = nullptr;
    // The start key frame's outline and store (not owned) and the working
    // copies made from them during an interpolation (owned).
    GEOM_COMP* keyframe_outline_ = nullptr;
    PIX_STORE* keyframe_store_ = nullptr;
    GEOM_COMP* interpolation_outline_ = nullptr;
    PIX_STORE* interpolation_source_ = nullptr;
};

// Discards a store the mask path made: reset, off the scratch lists, deleted.
void discardMaskStore(PIX_STORE* store) noexcept;
