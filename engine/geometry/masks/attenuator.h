// ATTENUATOR (class id 286, body 4, links 4): the abstract base of the
// per-pixel opacity masks that operations and lens masks carry (the gray
// mask MASK, kind 2; the texture TEXTURE, kind 1). The raster operations
// multiply what they paint by it.
//
// Protocol:
//  1. A subclass fills the attenuator with `create` (or it is read from a
//     file), copies it with `duplicate` and transforms it with the geometric
//     entries; its owner deletes it.
//  2. A pixel load is framed: `setArea`, `initForLoad` (the pixel type to
//     produce), `beginLoad`, `loadPixelData` as often as needed, `endLoad`.
//  3. Pixels are read and written at `viewScaleFactor`: below 2 the full
//     store, otherwise the reduced store, which the subclass builds in
//     `makeLowResStore` (handing it over with `setReducedStore`) and which is
//     built at most once per factor: `viewScaleFactor` asks for it only while
//     there is none.
//  4. The base's body word is never read or written; the class keeps no link.
//
// Every entry the base cannot serve reports -3 "Invalid invocation of the
// method" at a location naming it and changes nothing. The base's
// `duplicate` leaves its outputs as they are and reports nothing.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class OP_RASTER_MGR;
class PIX_STORE;
class PIX_VEC_LIST;
class TILE;

inline constexpr Status_Code ATTENUATOR_INVALID_CALL = -3;
inline constexpr const char* MSG_ATTENUATOR_INVALID_CALL = "Invalid invocation of the method";

class ATTENUATOR : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 286;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::int16_t KIND_BASE = 0;
    static constexpr std::int16_t KIND_TEXTURE = 1;
    static constexpr std::int16_t KIND_MASK = 2;

    explicit ATTENUATOR(const ImplConstr& ic);
    // Releases the reduced store when there is one (closed, its scratch
    // space given back) and deletes it.
    ~ATTENUATOR() override;

    std::int16_t viewKind() const noexcept { return kind_; }
    PIX_STORE* viewReducedStore() const noexcept { return reduced_store_; }

    // The reduction factor pixels are worked at: 0 with no current picture
    // (nothing built); otherwise the current picture's fast-mode factor, 1
    // for a factor of 0. A factor of 2 or more with no reduced store yet
    // calls makeLowResStore(factor) first; its failure stays on the status
    // stack and the factor is still answered.
    std::int32_t viewScaleFactor();

    // ----- Virtual operations, in table order.

    // Fills the attenuator from the area of the source placed at offset
    // (-3 here).
    virtual void create(PIX_STORE* source, const BBOX& area, const LONG_POINT& offset, OP_RASTER_MGR* mgr);
    // The frame of a pixel load (nothing here).
    virtual void setArea(const BBOX& area);
    virtual void initForLoad(Otype pixel_type);
    virtual void beginLoad();
    virtual void endLoad();
    // Pixels into a tile over a box, or into pixel vectors (-3 here).
    virtual void loadPixelData(TILE* tile, const BBOX& box);
    virtual void loadPixelData(PIX_VEC_LIST* list);
    // A copy under the object-graph copy rules; here nothing (outputs kept).
    virtual void duplicate(OP_RASTER_MGR* mgr, ATTENUATOR** copy, Boolean* created);
    // Geometry (-3 here).
    virtual void moveBy(float dx, float dy);
    virtual void resizeBy(float x_factor, float y_factor, OP_RASTER_MGR* mgr);
    virtual void shear(float x, float y, const LONG_POINT& anchor, OP_RASTER_MGR* mgr);
    virtual void rotate(float angle, const LONG_POINT& anchor, OP_RASTER_MGR* mgr);
    virtual void flip(float angle, const LONG_POINT& anchor, OP_RASTER_MGR* mgr);
    virtual void bilinear(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3,
                          OP_RASTER_MGR* mgr);
    virtual void perspective(const float matrix[3][3], OP_RASTER_MGR* mgr);
    virtual void perspective(float a, float b, float c, OP_RASTER_MGR* mgr);
    virtual void perspective(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3,
                             OP_RASTER_MGR* mgr);
    // The mask's pixels, its shape, its offset (-3 here; outputs kept).
    virtual void viewMaskPixStore(PIX_STORE** store);
    virtual void viewShape(GEOM_COMP** shape);
    virtual void setOffset(const LONG_POINT& offset);
    virtual void viewOffset(LONG_POINT& offset);
    // (Re)builds the reduced store for a factor (nothing here).
    virtual void makeLowResStore(int factor);
    // Applies the shape's pending transform to the pixels (nothing here).
    virtual void refreshMask();
    // Interpolation between the attenuator's versions in two key-frame files;
    // TRUE when it changed (FALSE here).
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float factor);

protected:
    void setKind(std::int16_t kind) noexcept { kind_ = kind; }
    // The reduced store becomes store (owned); one already there is released
    // first.
    void setReducedStore(PIX_STORE* store) noexcept;

private:
    static void releaseStore(PIX_STORE* store) noexcept;

    std::int16_t kind_ = KIND_BASE;
    PIX_STORE* reduced_store_ = nullptr;
};
