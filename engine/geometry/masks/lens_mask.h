// The mask of a lens region (kept in geometry beside the bit masks: regions
// own it, move it with their shape and copy it): LENS_MASK (class id 254) restricts where a
// lens shows its effect, by a PASTE_MASK (class id 101, a copy of the region
// a pasted clip brought along) or by a gray mask (an ATTENUATOR, in practice
// a MASK, class id 183, over a grey pixel store).
//
// LENS_MASK: body 40, the layout of every interactive object: name at 4 (32
// bytes, NUL-terminated), flags at 36 (bit 0 marked, bit 1 disabled). Links:
// 1 the parent (the lens that owns the mask, not owned), 2 the paste mask, 3
// the gray mask, both owned.
//  1. A new lens mask holds neither mask. Each setter first deletes both
//     masks, so after any setter at most one link is set; a file may still
//     hold both.
//  2. Loads (`initForLoad`, `load`, `endLoad`) and `viewShape` go to the paste
//     mask when there is one, else to the gray mask. A load multiplies the
//     mask into the buffer, so a disabled lens mask loads nothing: the
//     buffer stays as it was and no error is reported.
//  3. Geometric changes reach the paste mask and then the gray mask, and
//     stop at the first failure.
//  4. Offsets are truncated toward zero: (2.9, -1.7) places a gray mask at
//     (2, -1).
//  5. A failed setter leaves the link null: a region never keeps a
//     half-built mask.
//
// PASTE_MASK: body 8 (offset 0 reserved, not written; offset 4 the sense
// flag, int32 1 or 0), link 1 the region copy it owns together with that
// region's shape. Its load keeps the lens's result inside the copy's region
// (flag set) or outside it (flag clear). The gray
// mask is the real MASK (mask.h): its load multiplies its values into the
// buffer, 255 outside its outline.
//
// Failures: 1 "The process has run out of virtual memory" when an object
// cannot be made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/objects/pers_object.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/mask.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class PIX_STORE;
class REGION;

class PASTE_MASK : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 101;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t FLAG_OFFSET = 4;
    static constexpr int REGION_LINK = 1;

    explicit PASTE_MASK(const ImplConstr& ic);
    // Deletes the region it holds and that region's shape.
    ~PASTE_MASK() override;
    // A new paste mask holding a copy of the region made with the manager;
    // null after a failure (reported).
    static PASTE_MASK* create(OP_RASTER_MGR* mgr, REGION* pasted, Boolean flag, const char* location);

    REGION* viewRegion() const noexcept;
    Boolean viewFlag() const noexcept { return viewBodyInt32(FLAG_OFFSET) != 0 ? TRUE : FALSE; }
    void duplicate(OP_RASTER_MGR* mgr, PASTE_MASK** out, Boolean* created);

    // Moves the region; scales and turns the region's shape (the caller
    // notes the change to the region).
    void moveBy(const FLOAT_POINT& delta);
    void scale(float x, float y, const FLOAT_POINT& anchor);
    void rotate(float angle, const FLOAT_POINT& anchor);
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float factor);

    // The mask applied to a lens's pixels: allocMaskBuffer prepares the
    // region's values at the step (a buffer of ceil(width / step) x
    // ceil(height / step) values for the box); applyToPixels loads the
    // region's values for the box within the clip box and combines each with
    // the target pixel by the compositing kernel (the region's values onto
    // target_type): operation 32 (keep inside) while the sense flag is set,
    // 33 (keep outside) while it is clear; freeMaskBuffer lets go of both.
    void allocMaskBuffer(const BBOX& box, int* step);
    void applyToPixels(Otype target_type, char* pixels, const BBOX& box, const BBOX& clip_box, int* step);
    void freeMaskBuffer();

private:
    Boolean reserveBuffer(std::size_t bytes);

    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffer_size_ = 0;
    Boolean loading_ = FALSE;
};

class LENS_MASK : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 254;
    static constexpr std::uint32_t BODY_SIZE = 40;
    static constexpr std::uint32_t LINK_SIZE = 16;
    static constexpr std::size_t NAME_OFFSET = 4;
    static constexpr std::size_t NAME_SIZE = 32;
    static constexpr std::size_t FLAGS_OFFSET = 36;
    static constexpr std::int32_t FLAG_MARKED = 1;
    static constexpr std::int32_t FLAG_DISABLED = 2;
    static constexpr int PARENT_LINK = 1;
    static constexpr int PASTE_MASK_LINK = 2;
    static constexpr int GRAY_MASK_LINK = 3;

    explicit LENS_MASK(const ImplConstr& ic);
    // Deletes both masks, except when its file unloads it: the file unloads
    // them itself.
    ~LENS_MASK() override;
    // A new lens mask with neither mask; null with 1 reported at location.
    static LENS_MASK* create(const char* location);

    // The interactive object's kind predicates: a lens mask is none of them.
    Boolean isLens() const noexcept { return FALSE; }
    Boolean isGraphic() const noexcept { return FALSE; }
    Boolean isOpLayer() const noexcept { return FALSE; }
    Boolean isOp() const noexcept { return FALSE; }
    Boolean isRtop() const noexcept { return FALSE; }
    Boolean isGroup() const noexcept { return FALSE; }
    Boolean isDisabled() const noexcept { return (viewBodyInt32(FLAGS_OFFSET) & FLAG_DISABLED) != 0 ? TRUE : FALSE; }
    void setDisabled(Boolean disabled) noexcept;

    PASTE_MASK* viewPasteMask() const noexcept;
    ATTENUATOR* viewGrayMask() const noexcept;

    void clearMasks() noexcept;
    void clearPasteMask() noexcept;
    void clearGrayMask() noexcept;

    // The paste mask's region shape, else the gray mask's shape, else null.
    void viewShape(GEOM_COMP** out);
    // Both masks deleted, then a paste mask over a copy of the region.
    void setPasteMask(OP_RASTER_MGR* mgr, REGION* region, Boolean flag);
    // Both masks deleted, then a MASK over the store at the offset truncated
    // toward zero, built at the current picture's fast-mode factor when it is
    // 2 or more, its area the store's box.
    void createGrayMask(OP_RASTER_MGR* mgr, PIX_STORE* store, const FLOAT_POINT& offset);
    // Both masks deleted, then the given mask (owned from now on); its area
    // becomes its shape's box when it has a shape.
    void setGrayMask(ATTENUATOR* mask);

    // Loads through the paste mask, else the gray mask; nothing while
    // disabled.
    void initForLoad(const BBOX& area, int* reduction);
    void load(Otype type, void* dst, const BBOX& area, const BBOX& clip, int* reduction);
    void endLoad();

    void moveBy(const FLOAT_POINT& delta);
    void scale(float x_factor, float y_factor, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr);
    void rotate(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr);
    // After the lens moved its region: the paste mask's region is told of the
    // move (delta truncated); the gray mask is moved with its shape held to
    // transforms only and its area set to the shape's new box.
    void moveMaskBy(const FLOAT_POINT& delta);
    void makeLowResStore(int factor);
    // The region's current shape for the gray mask, before an interpolation.
    void setReferenceShape(GEOM_COMP* shape);
    // Copy under the object-graph copy rules (one copy per object while a
    // copy table runs); *out untouched after a failure.
    void duplicate(OP_RASTER_MGR* mgr, LENS_MASK** out, Boolean* created);

    // The OR of both masks' interpolations; a failure of the paste mask
    // skips the gray mask.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float factor);
    // The gray mask's refreshMask.
    virtual void refreshMask();

private:
    void deleteLink(int slot) noexcept;
};

// Registers the load constructors of class ids 101, 183 and 254.
void registerLensMaskClasses();
