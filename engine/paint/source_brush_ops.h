// The brushes that paint pixels taken from a source: the clone brush and the
// reveal brush. A minimal form until painting lands: their stored layouts, a
// duplicate, and the replay of a recorded copy's pixels (RASTER_OP's). They
// are what the low-resolution clone and reveal ops become at full
// resolution.
//
// CLONE_OP (class id 55, body 260, links 36, kind 4): RASTER_OP's layout;
// the clone source lies at an offset in the same or another picture.
//
// REVEAL_OP (class id 54, body 284, links 36, kind 8): RASTER_OP's body,
// then 260 the sample source (byte; 0 the image, 1 a uniform colour), 264
// the sample frequency (int32 percent; 100 for a new op), 268-283 kept as
// stored; the reveal source is another picture.
//
// Failures: 1 "The process has run out of virtual memory" at
// "<OP>::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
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

class REVEAL_OP : public RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 54;
    static constexpr std::uint32_t BODY_SIZE = 284;
    static constexpr std::uint32_t LINK_SIZE = RASTER_OP::LINK_SIZE;
    static constexpr std::size_t SAMPLE_SOURCE_OFFSET = 260;
    static constexpr std::size_t SAMPLE_FREQUENCY_OFFSET = 264;

    REVEAL_OP();
    explicit REVEAL_OP(const ImplConstr& ic);

    std::int16_t viewKind() const override { return OP_KIND_REVEAL; }
    std::int32_t viewSampleFrequency() const noexcept { return viewBodyInt32(SAMPLE_FREQUENCY_OFFSET); }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The op becomes a recorded copy on mgr holding a copy of the pixels,
    // with the opacity and duplicates of the colour, shape and brush (the
    // initialisation every remapped raster op gets).
    void remap(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* pixels, COLOR* colour, GEOM_COMP* shape,
               GEOM_INTERP* brush);
};

// Registers the load constructors of the clone and reveal ops.
void registerSourceBrushOpClasses();
