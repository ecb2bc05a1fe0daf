// CYLINDER_EFFECT (class id 133, body 12, links 4): bulges the area across
// its width only, as if wrapped round a vertical cylinder. No parameter of
// its own (the factor effect's body, unread).
//
// setInterp: the area shape := the interpreter's shape; from its integer box
// (not scaled first) the centre x := (left + right + 1.0) x 0.5 / s (float)
// and the width := (right - left + 1) / s (integer division; 0 for an empty
// box).
// mapPixel: h = width x 0.5, u = (x - centre x) / h in single precision;
// |u| >= 1 or u = 0 keeps the column, otherwise the source column is
// trunc(centre x + h x 2 asin(u) / pi) (the sphere's asin and 1/pi). Rows
// are never exchanged; a width of 0 leaves every pixel.
#pragma once

#include <cstdint>

#include "engine/effects/warp/factor_effect.h"

class CYLINDER_EFFECT : public FACTOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 133;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr const char* DUPLICATE_LOCATION = "CYLINDER_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

    explicit CYLINDER_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void setInterp(GEOM_INTERP* interp) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) override;
    void mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x, std::int32_t* src_y) override;

    // The centre and width from a shape's integer box (picture pixels).
    void setGeometryFrom(const BBOX& shape_box);
    float viewCentreX() const noexcept { return centre_xf_; }
    std::int32_t viewWidth() const noexcept { return width_; }

private:
    std::int32_t mapColumn(std::int32_t x) const noexcept;

    float centre_xf_ = 0.0f;
    std::int32_t width_ = 0;
};

void registerCylinderEffectClass();
