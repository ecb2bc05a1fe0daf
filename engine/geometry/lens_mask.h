// The mask a lens region carries (kept beside the shapes: regions own it,
// move it with their shape and copy it): LENS_MASK (class id 254) holding a
// PASTE_MASK (class id 101, the outline a pasted clip brought along) and/or a
// gray mask, a MASK (class id 183, an attenuator over a grey pixel store).
//
// Minimal stand-ins until lens masks land. They are persistent in the real
// layouts and keep their links; what they do to pixels is empty:
//  - LENS_MASK: body 40 (zero), three links: 2 the paste mask, 3 the gray
//    mask, both owned. Moves, scales and rotations reach the paste mask's
//    region (through the region's own operations) and are counted for the
//    gray mask; there is no flip. Loading alphas through it leaves the buffer
//    as it is and counts the calls (`loads`). Each add first deletes the
//    mask of the same kind it replaces.
//  - PASTE_MASK: body 8 (offset 4: the flag, int32), link 1 the region copy
//    it owns together with that region's shape.
//  - MASK: body 16 (offsets 4 and 8: the position, int32 x and y), two
//    empty links; the pixel store is remembered in memory only (not owned).
//
// Failures: 1 "The process has run out of virtual memory" when an object
// cannot be made; a failed add leaves the lens mask as it was.
#pragma once

#include <cstdint>

#include "engine/foundation/pers_object.h"
#include "engine/geometry/bbox.h"
#include "engine/geometry/points.h"

class GEOM_COMP;
class PIX_STORE;
class REGION;

class MASK : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 183;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr std::size_t X_OFFSET = 4;
    static constexpr std::size_t Y_OFFSET = 8;

    explicit MASK(const ImplConstr& ic);
    ~MASK() override;
    // A new mask over the store at the position truncated to whole pixels;
    // null with 1 reported at location.
    static MASK* create(PIX_STORE* store, const FLOAT_POINT& position, const char* location);

    LONG_POINT viewPosition() const noexcept {
        return LONG_POINT(viewBodyInt32(X_OFFSET), viewBodyInt32(Y_OFFSET));
    }
    PIX_STORE* viewStore() const noexcept { return store_; }
    void duplicate(OP_RASTER_MGR* mgr, MASK** out, Boolean* created);
    // The attenuator has no shape of its own here.
    GEOM_COMP* viewShape() const noexcept { return nullptr; }
    void setShape(GEOM_COMP* shape) noexcept { shape_ = shape; }
    GEOM_COMP* viewGivenShape() const noexcept { return shape_; }
    virtual void refresh() { ++refreshes; }
    virtual Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    std::int32_t refreshes = 0;
    std::int32_t transforms = 0;

private:
    PIX_STORE* store_ = nullptr;
    GEOM_COMP* shape_ = nullptr;
};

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
};

class LENS_MASK : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 254;
    static constexpr std::uint32_t BODY_SIZE = 40;
    static constexpr std::uint32_t LINK_SIZE = 16;
    static constexpr int PASTE_MASK_LINK = 2;
    static constexpr int GRAY_MASK_LINK = 3;

    explicit LENS_MASK(const ImplConstr& ic);
    // Deletes the paste mask and the gray mask.
    ~LENS_MASK() override;
    static LENS_MASK* create(const char* location);

    // A paste mask over a copy of the pasted region (made with mgr).
    void addPasteMask(OP_RASTER_MGR* mgr, REGION* pasted, Boolean flag);
    // A gray mask over the store at the position.
    void addGrayMask(PIX_STORE* store, OP_RASTER_MGR* mgr, const FLOAT_POINT& position);
    // The given mask becomes the gray mask (owned from now on).
    void setGrayMask(MASK* mask);

    PASTE_MASK* viewPasteMask() const noexcept;
    MASK* viewGrayMask() const noexcept;
    // The paste mask's region shape, else the gray mask's shape, else null.
    void viewShape(GEOM_COMP** out);
    void duplicate(OP_RASTER_MGR* mgr, LENS_MASK** out, Boolean* created);

    void moveBy(const FLOAT_POINT& delta);
    void scale(float x, float y, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr);
    void rotate(float angle, const FLOAT_POINT& anchor, OP_RASTER_MGR* mgr);
    // The gray mask takes the region's shape.
    void setGrayMaskShape(GEOM_COMP* shape);
    virtual Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    // Passes the request on to the gray mask.
    virtual void refresh();

    // Alpha loading through the mask (nothing changes in the buffer here).
    void initForLoad(const BBOX& first_tile, const int& scale_factor);
    void load(Otype type, char* buffer, const BBOX& tile_box, const BBOX& part_box, const int& scale_factor);
    void endLoad();

    std::int32_t load_inits = 0;
    std::int32_t loads = 0;
    std::int32_t load_ends = 0;

private:
    void deleteLink(int slot) noexcept;
};

// Registers the load constructors of class ids 101, 183 and 254.
void registerLensMaskClasses();
