// PAINT_SOURCE_OP (class id 321, body 208, links 28, kind 105): a PAINT_OP
// that fills its shape with the host's background image instead of a colour
// (the Alternative Source Fill command).
//
// Body: PAINT_OP's 204 bytes, then 204 the alternative-source choice (int32:
// 0 the host background, 1 to 4 source 1 to 4; 0 in a new op). The choice
// is stored, copied and compared; painting always takes the host's
// background image, the store in the session's pointer slot 0. A new or
// loaded op sets flags bit 3 (8), so its fill colour is the host's
// background colour whenever the host set one.
//
// _perform: with the session's use-background flag on and a store in slot 0,
// the op's picture renders the interpreter's coverage of the shape with the
// store's current pixels at their own picture coordinates (a SOURCE_RASTER
// of tile kind 2, no offset), the op's opacity, mode bytes, colour word and
// fill colour as the second source, attenuator, consistent opacity and
// preserve transparency, the region mask forced while the picture shows
// regions. Otherwise it paints exactly as PAINT_OP.
//
// duplicate: 1 "The process has run out of virtual memory" at
// "PAINT_SOURCE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/paint/paint_ops.h"

class PAINT_SOURCE_OP : public PAINT_OP {
public:
    static constexpr Otype CLASS_ID = 321;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr std::int16_t KIND = 105;
    static constexpr std::size_t CHOICE_OFFSET = 204;

    explicit PAINT_SOURCE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    std::int16_t viewKind() const override { return KIND; }
    std::int32_t viewSourceChoice() const noexcept { return viewBodyInt32(CHOICE_OFFSET); }
    void setSourceChoice(std::int32_t choice) noexcept { setBodyInt32(CHOICE_OFFSET, choice); }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The choice (a paint-source op only), then PAINT_OP's copy.
    void copyTo(BRED_OP* other) override;
    // The choices equal and PAINT_OP's test.
    Boolean isEquivalent(const BRED_OP* other) override;
    void _perform() override;
};

// Registers PAINT_SOURCE_OP's load constructor and the session's
// "PaintSourceOp".
void registerPaintSourceOpClass();
