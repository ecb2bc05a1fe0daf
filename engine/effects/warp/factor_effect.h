// FACTOR_EFFECT (class id 79, body 12, links 4): the base of the warps
// driven by an amount (the factor) over one bounded area: sphere, cylinder,
// magnify, reduce and the ripple and wave effects. The plain factor effect
// is the magnify effect's class.
//
// Body (little-endian, offsets in the body): 0 the effect word; 4 the
// factor (int32, 2 in a new body); 8 the second value (int32, 0 in a new
// body; the magnify operation reports it as its margin). Subclasses append
// their fields after these 12 bytes.
//
// The processed area: a centre in store pixels (the sphere computes its
// own; magnify and reduce take the centre of their area's box, see
// centreFromArea), the area's shape (borrowed: setShape, or the interpreter's
// shape), and for the whole-area road the work store: setAttributes copies
// the area (the shape's box, else the area's box, clipped to the source
// store) into a scratch store, _perform hands W to _warpStore (the
// subclass warps it, reading the work store), and _updateByStore writes W
// back over the area through writeResult (plain copy): a band of tile rows
// at a time on more than one thread (writeBackInBands), else one
// tile-sized buffer for every tile. W is the work store itself: every warp
// reads the work store whole before it writes a pixel of W, so a copy of
// it in the same type would only be overwritten. An area outside the store
// makes no work store, and _perform then does nothing and reports nothing.
// A warp that reads its source through warpFromSource (readsSourceStraight)
// leaves the work store unfilled when the copy would be made in bands (more
// than one thread, outside a task, scale 1) and the effect's pixel type is
// the source's: it then reads the area straight from the source store, the
// same bytes as from the copy. A warp that leaves W alone (identity) gets
// the copy made at _perform, before the write-back.
//
// Failures: the row buffer out of memory: 1 "The process has run out of
// virtual memory" at "FACTOR_EFFECT::_updateByStore( )", nothing written;
// the store services' codes leave no work store behind.
#pragma once

#include <cstdint>

#include "engine/effects/warp/transform_effect.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class GEOM_INTERP;
class WARP_ROW_KERNEL;

inline constexpr const char* LOC_FACTOR_UPDATE = "FACTOR_EFFECT::_updateByStore( )";

class FACTOR_EFFECT : public TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 79;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t FACTOR_OFFSET = 4;
    static constexpr std::size_t SECOND_OFFSET = 8;
    static constexpr std::int32_t NEW_FACTOR = 2;

    explicit FACTOR_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~FACTOR_EFFECT() override;

    // ----- The plain accessors of the body

    std::int32_t viewFactor() const noexcept { return viewBody() ? viewBodyInt32(FACTOR_OFFSET) : 0; }
    void setFactor(std::int32_t factor) noexcept {
        if (viewBody()) setBodyInt32(FACTOR_OFFSET, factor);
    }
    std::int32_t viewSecondValue() const noexcept { return viewBody() ? viewBodyInt32(SECOND_OFFSET) : 0; }
    void setSecondValue(std::int32_t value) noexcept {
        if (viewBody()) setBodyInt32(SECOND_OFFSET, value);
    }

    // ----- EFFECT slots

    // The work store dropped, then the base's preparation.
    void initEffect(PIX_STORE* store, Otype type) override;
    // The area shape forgotten, the work store dropped, then the base's.
    void releaseBuffers() override;
    // The area shape (borrowed).
    void setShape(GEOM_COMP* shape) override { area_shape_ = shape; }
    // The work store over the area (see the top).
    void setAttributes(const BBOX& area, const BBOX& shape_box, Boolean use_alpha, Boolean invert_alpha) override;
    // Another present effect with the same factor (the class is the
    // subclasses' test).
    Boolean isEquivalent(const EFFECT* other) override;
    // factor := trunc(from + (to - from) t) between the two stored versions
    // when the second is newer (TRUE); FALSE otherwise, the factor kept.
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    // The base's copy, with the area shape and the centre of this pass.
    EFFECT* newWorkerCopy() override;
    // The whole-area road: _warpStore(W), W (the work store) written back,
    // the work store dropped.
    void _perform() override;

    // ----- Added slot

    // Warps W, the work store, in place, having read it whole first
    // (nothing here).
    virtual void _warpStore(PIX_STORE* work);
    // Whether _warpStore reads its source only through warpFromSource
    // (FALSE here).
    virtual bool readsSourceStraight() const noexcept { return false; }

    // ----- Helpers

    // The factor and the second value into another effect's body.
    void copyFactorsTo(FACTOR_EFFECT* other) const noexcept;
    // W written over the area (see the top).
    void _updateByStore();
    // The centre := the centre of the area shape's box (else the
    // interpreter's box) in store pixels, as the sphere computes it.
    void centreFromArea(GEOM_INTERP* interp);

    void viewCentre(std::int32_t* x, std::int32_t* y) const noexcept {
        *x = centre_x_;
        *y = centre_y_;
    }
    void setCentre(std::int32_t x, std::int32_t y) noexcept {
        centre_x_ = x;
        centre_y_ = y;
    }
    GEOM_COMP* viewAreaShape() const noexcept { return area_shape_; }
    PIX_STORE* viewWorkStore() const noexcept { return work_store_; }
    const LONG_POINT& viewWorkOrigin() const noexcept { return work_origin_; }

    // The integer box of a shape divided by the scale (each edge times the
    // float 1/s, truncated); empty stays empty.
    static BBOX scaledBox(const BBOX& box, std::int32_t scale) noexcept;

protected:
    // The work store's width and height for setAttributes' area: the shape
    // box (else the area) clipped to the source store, divided by the
    // scale factor; 0 x 0 when empty.
    void workAreaSize(const BBOX& area, const BBOX& shape_box, std::int32_t* width, std::int32_t* height);
    // The work store let go (null: nothing).
    void dropWorkStore() noexcept;
    // warpStoreByTiles over W in the effect's pixel type, its source image
    // read from the work store, or from the source store's area when the
    // work store was left unfilled.
    void warpFromSource(PIX_STORE* work, const WARP_ROW_KERNEL& kernel, const char* location);

    std::int32_t centre_x_ = 0, centre_y_ = 0;

private:
    GEOM_COMP* area_shape_ = nullptr;
    PIX_STORE* work_store_ = nullptr;
    LONG_POINT work_origin_;
    // The source's box the work store should hold but was left without
    // (empty: the work store is filled).
    BBOX unfilled_;
};
