// SPHERE_EFFECT (class id 135, body 12, links 4): bulges the area as if it
// were printed on a sphere seen from the front. No parameter of its own (the
// factor effect's body, unread): the bulge comes from the box of the shape
// the interpreter fills.
//
// setInterp: the area shape := the interpreter's shape; its integer box,
// each edge divided by the store's scale (times the float 1/s, truncated),
// gives the centre ((left + right) / 2, (top + bottom) / 2) and the radius
// (the smaller of width / 2 and height / 2, integer divisions).
// mapPixel: with (dx, dy) the offset from the centre and u = |(dx, dy)| /
// radius in single precision, a pixel with u > 1 or u = 0 stays (u = 1
// lands on itself); otherwise k = 2 asin(u) / pi (2 atan2(u, sqrt(1 -
// u^2)) x 0.3183098861837907) and the source is (trunc(dx k / u + cx),
// trunc(dy k / u + cy)). A radius of 0, or any non-finite position, leaves
// the pixel in place.
#pragma once

#include <cstdint>

#include "engine/effects/warp/factor_effect.h"

class SPHERE_EFFECT : public FACTOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 135;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr const char* DUPLICATE_LOCATION = "SPHERE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

    explicit SPHERE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void setInterp(GEOM_INTERP* interp) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) override;
    void mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x, std::int32_t* src_y) override;

    // The centre and radius from a shape's integer box (picture pixels).
    void setGeometryFrom(const BBOX& shape_box);
    float viewRadius() const noexcept { return radius_; }

private:
    float radius_ = 0.0f;
};

void registerSphereEffectClass();
