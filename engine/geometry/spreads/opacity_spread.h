// OPACITY_SPREAD: the persistent object through which lenses and selections
// get a graded opacity. A region links one for the soft edge of its lens.
// The abstract base owns one geometric spread (link 1, type of source 101)
// and forwards the spread operations to it, keeping a kind word and an angle
// of its own. The kinds: point (38, a POINT_SPREAD, only read from files),
// line (39, LINE_SPREAD), shape (40, SHAPE_SPREAD) and uniform (276,
// UNIFORM_SPREAD).
//
// Body (8 bytes): 4 kind word (int16; two key-frame versions are mixed only
// when it is equal), 6 angle in whole degrees (int16; follows rotations,
// flips, shears and perspective changes of the spread).
//
// Protocol: as the spread's (set up, initForSpread, applySpreadOnMask calls,
// releaseSpread). The forwarders other than releaseSpread, viewDepth,
// isBorderSpread, viewGCIdx and setGCIdx expect the spread to be present.
// Deleting an opacity spread releases and deletes its spread.
//
// Codes: 1 out of memory (the kinds' constructors and duplicates), -3 the
// base's duplicate; the spread's failures pass through, and a failing
// rotate, flip, shear or perspective leaves the angle word unchanged.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/geometry/spreads/spread.h"

class FLASH_SHAPE;
struct INTERPOLATION_CHANGE;

class OPACITY_SPREAD : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 316;
    static constexpr Otype POINT_CLASS_ID = 38;
    static constexpr Otype LINE_CLASS_ID = 39;
    static constexpr Otype SHAPE_CLASS_ID = 40;
    static constexpr Otype UNIFORM_CLASS_ID = 276;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t KIND_OFFSET = 4;
    static constexpr std::size_t ANGLE_OFFSET = 6;
    static constexpr int SPREAD_LINK = 1;

    explicit OPACITY_SPREAD(const ImplConstr& ic);
    ~OPACITY_SPREAD() override;
    // A new opacity spread of the kind (38, 39, 40 or 276) with its spread;
    // null with the failure reported (1 at location when memory runs out,
    // -3 for another class id).
    static OPACITY_SPREAD* create(Otype class_id, const char* location);

    std::int16_t viewKindWord() const noexcept { return viewBodyInt16(KIND_OFFSET); }
    void setKindWord(std::int16_t kind) noexcept { setBodyInt16(KIND_OFFSET, kind); }
    std::int16_t viewAngle() const noexcept { return viewBodyInt16(ANGLE_OFFSET); }
    void setAngle(std::int16_t angle) noexcept { setBodyInt16(ANGLE_OFFSET, angle); }
    SPREAD* viewSpread() const noexcept { return dynamic_cast<SPREAD*>(viewLinkSlot(SPREAD_LINK).object); }

    virtual void duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new);
    void copyTo(OPACITY_SPREAD* other) { _copyTo(other); }
    virtual void _copyTo(OPACITY_SPREAD* other);
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    virtual Boolean isBorderSpread();
    virtual void viewGCIdx(std::int16_t* a, std::int16_t* b);
    virtual void setGCIdx(std::int16_t a, std::int16_t b);
    // TRUE, with CHANGE_OPACITY (8) set in the record, when the opacity
    // differs between the key frames (the uniform kind; FALSE otherwise).
    virtual Boolean isOpacityChanged(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // The opacity between the key frames at t into the exported shape when
    // it differs between them (the uniform kind; nothing otherwise).
    virtual void interpolateOpacityInto(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    // ----- Forwarded to the spread

    void initForSpread(int sc_fact);
    void releaseSpread();
    void applySpreadOnMask(Otype ignored, std::uint8_t* mask, const BBOX& box, unsigned* step);
    void viewSpreadBBox(const BBOX& in, BBOX* out);
    void updateShape(GEOM_COMP* shape);
    void viewOpacities(float* start, float* end);
    void setOpacity(float start, float end);
    void moveBy(const FLOAT_POINT& offset);
    void scale(float sx, float sy, const FLOAT_POINT& centre);
    void bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d);
    // The angle word follows: rotate adds -angle in degrees and brings the
    // word into (-180, 180]; flip adds 180 - 2 angle in degrees; shear and
    // perspective set it to the line's direction (0 for other kinds).
    void rotate(float angle, const FLOAT_POINT& centre);
    void flip(float angle, const FLOAT_POINT& centre);
    void shear(float shx, float shy, const FLOAT_POINT& centre);
    void perspective(const float matrix[9]);
    // The line kind's baseline, the shape kind's border (nothing for other
    // kinds).
    void setBaseline(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt);
    void setBorder(GEOM_COMP* outer, int depth, int width, Boolean whole);
    // The shape kind's stored depth minus 1 (the user's depth); 0 otherwise.
    std::int32_t viewDepth() const noexcept;

protected:
    // The kinds' duplicate: a copy of class KIND (made without a spread),
    // then _copyTo.
    template <class KIND>
    void duplicateAs(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new, const char* location) {
        ENGINE_ROUTINE;
        Boolean made = FALSE;
        KIND* copy = _duplicateWith<KIND>(mgr, &made, location, [] {
            return new (std::nothrow) KIND(TRUE, ImplConstr::detached(KIND::CLASS_ID, BODY_SIZE, LINK_SIZE));
        });
        if (!copy) return;
        copy->setOpRasterMgr(mgr);
        _copyTo(copy);
        if (statusFailed()) {
            if (made) delete copy;
            return;
        }
        if (is_new) *is_new = made;
        *out = copy;
    }
    // The kinds' constructor part: registers the class and, for a new
    // object, makes the spread of class SPREAD_KIND.
    template <class SPREAD_KIND>
    void makeSpread(const ImplConstr& ic, const char* location);

private:
    void deleteSpread() noexcept;
};

class OPACITY_POINT_SPREAD : public OPACITY_SPREAD {
public:
    static constexpr Otype CLASS_ID = POINT_CLASS_ID;
    explicit OPACITY_POINT_SPREAD(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    OPACITY_POINT_SPREAD(Boolean ignored, const ImplConstr& ic);
    void duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
};

class OPACITY_LINE_SPREAD : public OPACITY_SPREAD {
public:
    static constexpr Otype CLASS_ID = LINE_CLASS_ID;
    explicit OPACITY_LINE_SPREAD(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    OPACITY_LINE_SPREAD(Boolean ignored, const ImplConstr& ic);
    void duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
};

class OPACITY_SHAPE_SPREAD : public OPACITY_SPREAD {
public:
    static constexpr Otype CLASS_ID = SHAPE_CLASS_ID;
    explicit OPACITY_SHAPE_SPREAD(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    OPACITY_SHAPE_SPREAD(Boolean ignored, const ImplConstr& ic);
    void duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
};

class OPACITY_UNIFORM_SPREAD : public OPACITY_SPREAD {
public:
    static constexpr Otype CLASS_ID = UNIFORM_CLASS_ID;
    explicit OPACITY_UNIFORM_SPREAD(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    OPACITY_UNIFORM_SPREAD(Boolean ignored, const ImplConstr& ic);
    void duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
    Boolean isOpacityChanged(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) override;
    void interpolateOpacityInto(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
};
