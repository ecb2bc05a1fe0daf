// The recordable operations of the tonal effects, each owning its effect
// (EFFECT_OP, engine/model/ops/effect_op.h): body 204 and links 24, the
// effect in link 5; replay-commit set (the one-Boolean constructor: medium
// "Default", second name "default", flags word 2 when new).
//
//  - NEGATIVE_OP (class id 110, kind 22 "Negative"): a NEGATIVE_EFFECT.
//
// Each: a new op makes its effect (out of memory: 1 "The process has run
// out of virtual memory" at "<OP>::<OP>( )"), the destructor deletes it;
// duplicate follows the duplication-pass protocol (out of memory: 1 at
// "<OP>::duplicate( OP_RASTER_MGR *, BRED_OP ** )"); copyTo takes an op of
// the same kind only; isEquivalent needs the same class and the effect op
// comparison; _perform applies the effect through the stroke shape (none
// when performed over the selection). ADD_NOISE_OP lives with its effect
// (add_noise.h, included here).
#pragma once

#include <cstdint>

#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/model/ops/effect_op.h"

class NEGATIVE_OP : public EFFECT_OP_OF<NEGATIVE_OP, NEGATIVE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 110;
    static constexpr std::int16_t KIND = 22;
    static constexpr const char* NEW_LOCATION = "NEGATIVE_OP::NEGATIVE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "NEGATIVE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit NEGATIVE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}
};

// Registers the load constructors of the tonal effect operations.
void registerTonalEffectOpClasses();
