// OPACITY_SPREAD: the opacity that varies across a region's area, as a
// region holds it and loads it into its alphas (kept beside the shapes:
// regions carry and transform it).
//
// A minimal stand-in until opacity spreads land. It is persistent in the
// layout of the real kinds (class ids 38, 39, 40 and 276, body 8, one link):
// body offset 4 the spread type (int16; two spreads of one type exchange
// parameters), offset 6 an angle in whole degrees; the link (the geometric
// spread) stays empty. Its opacity is one constant (255 for a new spread,
// kept in memory only) that the load multiplies into an alpha buffer. Every
// other operation only records its call in `calls` (one name per call, in
// order) so that the region's use of the spread can be checked.
//
// Failures: 1 "The process has run out of virtual memory" from create and
// duplicate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class MATRIX_RECEIVER;
struct INTERPOLATION_CHANGE;

class OPACITY_SPREAD : public PERS_OBJECT {
public:
    // The kinds' class ids (point, line, shape, uniform).
    static constexpr Otype POINT_CLASS_ID = 38;
    static constexpr Otype LINE_CLASS_ID = 39;
    static constexpr Otype SHAPE_CLASS_ID = 40;
    static constexpr Otype UNIFORM_CLASS_ID = 276;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t TYPE_OFFSET = 4;
    static constexpr std::size_t ANGLE_OFFSET = 6;

    // ic.type is the kind's class id.
    explicit OPACITY_SPREAD(const ImplConstr& ic);
    ~OPACITY_SPREAD() override;
    // A new detached spread of the kind and spread type with the opacity;
    // null with 1 reported at location when it could not be made.
    static OPACITY_SPREAD* create(Otype class_id, std::int16_t spread_type, std::uint8_t opacity,
                                  const char* location);

    std::int16_t viewSpreadType() const noexcept { return viewBodyInt16(TYPE_OFFSET); }
    std::int16_t viewAngle() const noexcept { return viewBodyInt16(ANGLE_OFFSET); }
    std::uint8_t viewOpacity() const noexcept { return opacity_; }
    void setOpacity(std::uint8_t opacity) noexcept { opacity_ = opacity; }

    // A new spread of this kind with this one's body and opacity (the
    // manager and the created flag are taken as the real kinds take them).
    virtual void duplicate(OPACITY_SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new);
    // The other takes this spread's angle and opacity.
    virtual void copyTo(OPACITY_SPREAD* other);
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    virtual void setGCIdx(std::int16_t start, std::int16_t end);
    virtual Boolean needsInterpolation(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    virtual void interpolateMatrix(MATRIX_RECEIVER* receiver, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    // Loading into an alpha buffer laid out for the tile box at the scale
    // (ceil(w / s) x ceil(h / s) bytes): each byte b becomes b x o / 255.
    void initForLoad(int scale_factor);
    void load(Otype type, char* buffer, const BBOX& tile_box, const int& scale_factor);
    void endLoad();

    void moveBy(const FLOAT_POINT& delta);
    void rotate(float angle, const FLOAT_POINT& anchor);
    void flip(float angle, const FLOAT_POINT& anchor);
    void scale(float x, float y, const FLOAT_POINT& anchor);
    void shear(float x, float y, const FLOAT_POINT& anchor);
    void bilinear(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3);
    void perspective(const float m[3][3]);
    void setShape(GEOM_COMP* shape);
    // out := in.
    void mapBBox(const BBOX& in, BBOX& out);

    // The calls received, in order ("setGCIdx(0,0)", "moveBy", ...).
    std::vector<std::string> calls;

private:
    std::uint8_t opacity_ = 255;
};

// Registers the load constructors of class ids 38, 39, 40 and 276.
void registerOpacitySpreadClasses();
