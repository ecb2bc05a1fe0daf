// CLONE_OP (class id 55, body 260, links 36, kind 4): the clone brush, a
// raster op that paints pixels taken at an offset from a source picture. A
// minimal form until painting lands: the stored layout of RASTER_OP, a
// duplicate, and the replay of a recorded copy's pixels (RASTER_OP's). It is
// what a low-resolution clone op becomes at full resolution.
//
// Failures: 1 "The process has run out of virtual memory" at
// "CLONE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include "engine/model/ops/raster_op.h"

class CLONE_OP : public RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 55;
    static constexpr std::uint32_t BODY_SIZE = RASTER_OP::BODY_SIZE;
    static constexpr std::uint32_t LINK_SIZE = RASTER_OP::LINK_SIZE;

    CLONE_OP();
    explicit CLONE_OP(const ImplConstr& ic);

    std::int16_t viewKind() const override { return OP_KIND_CLONE; }
    // A copy of the same class on mgr; a new copy is recorded and owns its
    // copy of the raster.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
};

void registerCloneOpClass();
