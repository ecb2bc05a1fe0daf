// RIPPLE_OP (class id 138, kind 35): the effect operation of the ripple
// effect (body 204, links 24, the EFFECT_OP layout; the one-flag EFFECT_OP
// constructor). Command 32986 "Ripp&le..." opens the Ripple dialog on the
// session's operation ("RippleOp"), which sets the effect's parameters
// through this operation.
//
// Margin and render border: the effect's (the amplitude, truncated).
// Scaling (EFFECT_OP::scale, when a factor differs from 1 by more than
// 0.001): the spacing times sx, the amplitude times sy (each only for its
// factor apart from 1), each held to 0..63, stored back through the
// effect's setParameters (the spacing gaining its 0.5).
#pragma once

#include <cstdint>

#include "engine/effects/warp/ripple_effect.h"
#include "engine/model/ops/effect_op.h"

class RIPPLE_OP : public EFFECT_OP_OF<RIPPLE_OP, RIPPLE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 138;
    static constexpr std::int16_t KIND = 35;
    static constexpr float LARGEST = 63.0f;
    static constexpr const char* NEW_LOCATION = "RIPPLE_OP::RIPPLE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "RIPPLE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit RIPPLE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    RIPPLE_EFFECT* viewRippleEffect() const noexcept { return dynamic_cast<RIPPLE_EFFECT*>(viewEffect()); }
    // Forwarded to the effect (nothing without one).
    void setParameters(float amplitude, float angle, float spacing, Boolean wrap);
    // The effect's parameters (zeros without one) and the op's interpreter
    // link (null when not wanted).
    void viewParameters(float* amplitude, float* angle, float* spacing, std::int32_t* wrap,
                        GEOM_INTERP** interp = nullptr) const;
    void viewMargin(std::int16_t* margin) const;
    void viewRenderBorder(std::int16_t* border) override { viewMargin(border); }
    void scaleEffectBy(float x_factor, float y_factor) override;
};
