// Trace Contours: a line drawing of the picture's level lines. Each colour
// channel is traced on its own: a pixel becomes contour in a channel when its
// value lies on one side of the level while one of its eight neighbours lies
// on the other side; everything else becomes background. Contour 0 on a
// background of the maximum value, the two swapped on a CMYK store (the
// source store's own type alpha + CMYK).
//
// TRACE_CONTOURS_EFFECT (class id 143, body 16, links 4): a NEIGHBOR_EFFECT
// with a fixed 3 x 3 neighbourhood (the size-follows-scale flag cleared, so
// it stays 3 x 3 on reduced stores).
//   body 4   int32  size (3, set by every construction)
//   body 8   int32  level (30 new)
//   body 12  byte   trace_above (1 new): 1 traces the pixels above the level
//                   that touch pixels below it; any other value the pixels
//                   below the level that touch pixels above it
//   body 13  3 bytes reserved (zeros in new objects, never read)
//
// Rule for a channel, with L the level, C the centre, P the neighbours:
//   trace_above = 1: contour when C > L and some P < L;
//   otherwise:       contour when C < L and some P > L.
// Whole-area pass (column mode of the base; the same bytes from the
// whole-tile walk _filterTile): an output pixel of alpha 0 keeps its source;
// only neighbours whose alpha is not 0 count; values are compared as bytes
// with the low byte of the level. The base puts the alpha back (a
// background of 255 on a pixel of alpha a becomes a).
// Vector pass (_windowResult): the accumulator's alpha is the centre's;
// each colour the rule over all eight neighbours in 32-bit values (alpha
// not consulted), times the alpha / 255, truncated.
//
// TRACE_CONTOURS_OP (class id 144, body 204, links 24, kind 37): the
// effect op of the "Trace Contours" command, two-flag constructor, no shape.
// Its margin is the effect's.
//
// Failures: 1 "The process has run out of virtual memory" at
// "TRACE_CONTOURS_EFFECT::duplicate( EFFECT **effect_ptr_ptr )",
// "TRACE_CONTOURS_OP::TRACE_CONTOURS_OP( )" and
// "TRACE_CONTOURS_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; those of
// the neighbourhood base otherwise.
#pragma once

#include <cstdint>

#include "engine/effects/area/neighbor_effect.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

class TRACE_CONTOURS_EFFECT : public NEIGHBOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 143;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t LEVEL_OFFSET = 8;
    static constexpr std::size_t TRACE_ABOVE_OFFSET = 12;
    static constexpr long NEW_LEVEL = 30;

    explicit TRACE_CONTOURS_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~TRACE_CONTOURS_EFFECT() override;

    // The level and the flag (its low byte into the body byte).
    void setParams(long level, Boolean trace_above) noexcept;
    void viewParams(long* level, Boolean* trace_above) const noexcept;
    std::int32_t viewLevel() const noexcept { return viewBodyInt32(LEVEL_OFFSET); }
    std::uint8_t viewTraceAbove() const noexcept { return viewBody()[TRACE_ABOVE_OFFSET]; }

    // ----- EFFECT slots
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // Another trace-contours effect with the same level, flag and size.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another trace-contours effect: the level and the flag, then the
    // size.
    void copyParametersTo(EFFECT* other) override;
    // level := trunc((level2 - level1) x t + level1) between the two stored
    // versions when the second is newer, the flag the first's (TRUE).
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;

    // ----- The neighbourhood hooks
    void _windowResult() override;
    // row: the bottom row of the 3 x 3 neighbourhood (its left pixel).
    void _addRow(const std::uint8_t* row, std::uint8_t* out) override;
    void _startColumn(const std::uint8_t* window, std::uint8_t* out) override { _startColumnAtLastRow(window, out); }
    bool _filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows, std::int32_t columns) override;

    // Background and contour of the pass (after initEffect).
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;

private:
    std::uint8_t background_ = 255;
    std::uint8_t contour_ = 0;
    // The whole-tile walk's masks: per window byte, the byte counts as a
    // neighbour on the other side; then their 3-row union.
    NEIGHBOR_SCRATCH<std::uint8_t> sides_;
    NEIGHBOR_SCRATCH<std::uint8_t> columns_;
};

class TRACE_CONTOURS_OP
    : public EFFECT_OP_OF<TRACE_CONTOURS_OP, TRACE_CONTOURS_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 144;
    static constexpr std::int16_t KIND = 37;
    static constexpr const char* NEW_LOCATION = "TRACE_CONTOURS_OP::TRACE_CONTOURS_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "TRACE_CONTOURS_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit TRACE_CONTOURS_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    TRACE_CONTOURS_EFFECT* viewTraceContoursEffect() const noexcept {
        return dynamic_cast<TRACE_CONTOURS_EFFECT*>(viewEffect());
    }
    void setParams(long level, Boolean trace_above);
    // The interpreter link, then the effect's parameters (0s without one).
    void viewParams(GEOM_INTERP** interp, long* level, Boolean* trace_above) const;
    // The effect's margin (0 without an effect).
    void viewMargin(std::int16_t* margin) const;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's "TraceContoursOp".
void registerTraceContoursClasses();
