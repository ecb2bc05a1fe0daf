// WAVE_C_OP (class id 325, kind 107): the effect operation of the curved
// wave effect (body 204, links 24, the EFFECT_OP layout; the one-flag
// EFFECT_OP constructor). Command 33847 "CWave" opens the CWave dialog on
// the session's operation ("WaveCOp"); the shape and the mode are
// forwarded to the effect. Margin 0.
#pragma once

#include <cstdint>

#include "engine/effects/warp/wave_c_effect.h"
#include "engine/model/ops/effect_op.h"

class WAVE_C_OP : public EFFECT_OP_OF<WAVE_C_OP, WAVE_C_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 325;
    static constexpr std::int16_t KIND = 107;
    static constexpr const char* NEW_LOCATION = "WAVE_C_OP::WAVE_C_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "WAVE_C_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit WAVE_C_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    WAVE_C_EFFECT* viewWaveCEffect() const noexcept { return dynamic_cast<WAVE_C_EFFECT*>(viewEffect()); }
    void setParameters(const ToneCastChannelSpec& shape, std::int32_t mode) {
        if (WAVE_C_EFFECT* effect = viewWaveCEffect()) effect->setParameters(shape, mode);
    }
    void viewParameters(ToneCastChannelSpec* shape, std::int32_t* mode) const {
        if (const WAVE_C_EFFECT* effect = viewWaveCEffect()) effect->viewParameters(shape, mode);
    }
    void viewMargin(std::int16_t* margin) const {
        if (margin) *margin = 0;
    }
};
