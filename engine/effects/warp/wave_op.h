// WAVE_OP (class id 323, kind 106): the effect operation of the wave
// effect (body 204, links 24, the EFFECT_OP layout; the one-flag EFFECT_OP
// constructor). Command 33846 "&Wave" opens the Wave dialog on the
// session's operation ("WaveOp"); its settings (two profiles, symmetric,
// seamless, mode, two display ranges) are forwarded to the effect. Margin
// 0.
#pragma once

#include <cstdint>

#include "engine/effects/warp/wave_effect.h"
#include "engine/model/ops/effect_op.h"

class WAVE_OP : public EFFECT_OP_OF<WAVE_OP, WAVE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 323;
    static constexpr std::int16_t KIND = 106;
    static constexpr const char* NEW_LOCATION = "WAVE_OP::WAVE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "WAVE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit WAVE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    WAVE_EFFECT* viewWaveEffect() const noexcept { return dynamic_cast<WAVE_EFFECT*>(viewEffect()); }
    void setParameters(const WAVE_SETTINGS& settings) {
        if (WAVE_EFFECT* effect = viewWaveEffect()) effect->setParameters(settings);
    }
    // The effect's settings (the defaults without one).
    WAVE_SETTINGS viewParameters() const {
        const WAVE_EFFECT* effect = viewWaveEffect();
        return effect ? effect->viewParameters() : WAVE_SETTINGS{};
    }
    void viewMargin(std::int16_t* margin) const {
        if (margin) *margin = 0;
    }
};
