// CYLINDER_OP (class id 134, kind 33): the effect operation of the
// cylinder effect (body 204, links 24, the EFFECT_OP layout; the one-flag
// EFFECT_OP constructor). Command 32987 "&Cylinder..." opens the shared
// effect dialog on the session's operation ("CylinderOp").
//
// Its mapping is computed from the whole shape's box, so a change anywhere
// in its rendered area redraws all of it (dependsOnWholeRegion TRUE); its
// margin is 0.
#pragma once

#include <cstdint>

#include "engine/effects/warp/cylinder_effect.h"
#include "engine/model/ops/effect_op.h"

class CYLINDER_OP : public EFFECT_OP_OF<CYLINDER_OP, CYLINDER_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 134;
    static constexpr std::int16_t KIND = 33;
    static constexpr const char* NEW_LOCATION = "CYLINDER_OP::CYLINDER_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "CYLINDER_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit CYLINDER_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    Boolean dependsOnWholeRegion() override { return TRUE; }
    // 0.
    void viewMargin(std::int16_t* margin) const {
        if (margin) *margin = 0;
    }
};
