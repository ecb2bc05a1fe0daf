// SPHERE_OP (class id 136, kind 34): the effect operation of the
// sphere effect (body 204, links 24, the EFFECT_OP layout; the one-flag
// EFFECT_OP constructor). Command 32988 "Sph&ere..." opens the shared
// effect dialog on the session's operation ("SphereOp").
//
// Its mapping is computed from the whole shape's box, so a change anywhere
// in its rendered area redraws all of it (dependsOnWholeRegion TRUE); its
// margin is 0.
#pragma once

#include <cstdint>

#include "engine/effects/warp/sphere_effect.h"
#include "engine/model/ops/effect_op.h"

class SPHERE_OP : public EFFECT_OP_OF<SPHERE_OP, SPHERE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 136;
    static constexpr std::int16_t KIND = 34;
    static constexpr const char* NEW_LOCATION = "SPHERE_OP::SPHERE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "SPHERE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit SPHERE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    Boolean dependsOnWholeRegion() override { return TRUE; }
    // 0.
    void viewMargin(std::int16_t* margin) const {
        if (margin) *margin = 0;
    }
};
