// Photo Grain: coarse film grain. Every colour channel is reduced to a few
// levels and dithered between neighbouring levels at random, cell by cell,
// the rounding error of each cell carried on to a neighbouring cell.
//
// PHOTOGRAIN_EFFECT (class id 172, body 16, links 4) derives from EFFECT and
// processes whole areas itself (no pixel-vector road).
//   body 4   int32  grain size G in picture pixels (3 new; the dialog 1..32)
//   body 8   int32  colour levels N (8 new; the dialog 1..255)
//   body 12  uint32 the generator state the last pass started from (0 new;
//            a body of the older 12-byte layout reads 0)
//
// A pass (initEffect, setAttributes, _perform, releaseBuffers), with W the
// bytes of a work pixel, C its colour channels, M = 255, J the store scale:
//  1. cell := trunc(G / J + 0.5), held to 1..CELL_HIGHEST; step := M / N with
//     N held to 1..255 (a stored 0 runs as 1: the step divides by N and the
//     draw by the step).
//  2. The box divided by J (float 1/J, truncated); its width and height
//     rounded up to whole cells (the padded width and height).
//  3. Strips of cell rows from the box's top, each as wide as the padded
//     width, read from the store's current version in the work type (pixels
//     outside the store read as zeros), un-premultiplied (c := trunc(c x 255
//     / a) where a is neither 0 nor 255), then the cells left to right:
//      a. acc := the horizontal carry plus the vertical carries of the
//         cell's columns (all cleared); share := acc / cell area;
//      b. acc += every pixel's values, clear pixels included; n := the
//         pixels not clear; level := (acc / n / step) x step (acc when n is
//         0); residual := acc;
//      c. each pixel not clear, each channel in order: r := the next state
//         of the effect's generator (EFFECT::nextRandom) modulo step; x :=
//         level, plus step when r < v + share - level; held to 0..M;
//         residual -= x; the pixel's value := x, premultiplied again as
//         trunc(x x A x 0.003921569f) when its alpha A is not 255;
//      d. one more draw: odd, the residual goes to the cell on the right;
//         even, residual / cell goes down to each column of the cell.
//     The strip is written back whole (copy mode): up to cell - 1 pixels
//     right of and below the box are written as well (the target clips).
// The cells and the draws are laid from the corner of the op's area: the
// operation answers dependsOnWholeRegion, so a change anywhere in its area
// replays all of it.
// One thread (performsByTiles FALSE): one random sequence and the carries
// run through the pass.
//
// Random state: the session's operation carries the generator on from pass
// to pass; each pass records the state it starts from at body offset 12,
// and an effect that replays (loaded from a file, or the copy a recorded
// operation or a duplicate owns) starts every pass from that recorded
// state, so a recorded grain gives the same pixels every time it replays.
//
// PHOTOGRAIN_OP (class id 168, body 204, links 24, kind 44): two-flag
// constructor, the no-shape perform; its margin is G.
//
// Failures: 1 "The process has run out of virtual memory" at
// "PHOTOGRAIN_EFFECT::setAttributes( const BBOX& bbox, \t\t\t\tBoolean
// use_alpha, Boolean invert_alpha )", "PHOTOGRAIN_EFFECT::duplicate( EFFECT
// **dup_effect_ptr_ptr )", "PHOTOGRAIN_OP::PHOTOGRAIN_OP( )" and
// "PHOTOGRAIN_OP::duplicate( )"; a failure of the buffer, the progress or
// the write ends the pass (strips written stay written).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/effects/framework/replaying_effect.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

class PHOTOGRAIN_EFFECT : public REPLAYING_EFFECT<PHOTOGRAIN_EFFECT, EFFECT> {
public:
    static constexpr Otype CLASS_ID = 172;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t GRAIN_OFFSET = 4;
    static constexpr std::size_t LEVELS_OFFSET = 8;
    static constexpr std::size_t STATE_OFFSET = 12;
    static constexpr std::int32_t NEW_GRAIN = 3;
    static constexpr std::int32_t NEW_LEVELS = 8;
    // The cell in store pixels is at most this (a wilder stored grain would
    // overflow the sums of a cell).
    static constexpr std::int32_t CELL_HIGHEST = 1024;
    static constexpr const char* DUPLICATE_LOCATION = "PHOTOGRAIN_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

    // New (detached): G 3, N 8, state 0, carrying its state on. Loaded: the
    // stored body, replaying from the recorded state.
    explicit PHOTOGRAIN_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~PHOTOGRAIN_EFFECT() override;

    std::int32_t viewGrainSize() const noexcept { return viewBodyInt32(GRAIN_OFFSET); }
    void setGrainSize(std::int32_t grain) noexcept { setBodyInt32(GRAIN_OFFSET, grain); }
    std::int32_t viewLevels() const noexcept { return viewBodyInt32(LEVELS_OFFSET); }
    void setLevels(std::int32_t levels) noexcept { setBodyInt32(LEVELS_OFFSET, levels); }

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the cell buffer and the carries.
    void releaseBuffers() override;
    // G (as a 16-bit value).
    void viewMargin(std::int16_t* margin) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean performsByTiles() override { return FALSE; }
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // Another photo grain effect with the same G and N.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another photo grain effect: G, N and the recorded state.
    void copyParametersTo(EFFECT* other) override;
    // G := trunc(G1 + (G2 - G1) t), then N alike, when the second version
    // is newer (TRUE).
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;

    // ----- The pass's geometry (exposed for the tests)
    std::int32_t viewCellSize() const noexcept { return cell_; }
    std::int32_t viewStep() const noexcept { return step_; }
    std::int32_t viewPaddedWidth() const noexcept { return padded_width_; }
    std::int32_t viewPaddedHeight() const noexcept { return padded_height_; }

private:
    // One cell of the strip starting at column s.
    void processCell(std::uint8_t* strip, std::int32_t s);

    std::int32_t cell_ = 1;
    std::int32_t cell_area_ = 1;
    std::int32_t step_ = 1;
    std::int32_t left_ = 0;
    std::int32_t top_ = 0;
    std::int32_t padded_width_ = 0;
    std::int32_t padded_height_ = 0;
    std::vector<std::int32_t> vertical_;    // padded width x C
    std::vector<std::int32_t> horizontal_;  // C
};

class PHOTOGRAIN_OP
    : public EFFECT_OP_OF<PHOTOGRAIN_OP, PHOTOGRAIN_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 168;
    static constexpr std::int16_t KIND = 44;
    static constexpr const char* NEW_LOCATION = "PHOTOGRAIN_OP::PHOTOGRAIN_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "PHOTOGRAIN_OP::duplicate( )";

    explicit PHOTOGRAIN_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    PHOTOGRAIN_EFFECT* viewPhotoGrainEffect() const noexcept;
    // The shared setters of the effect's words at offsets 4 and 8.
    void setGrainSize(std::int32_t grain) noexcept;
    void setLevels(std::int32_t levels) noexcept;
    // The interpreter link, G and N (0s without an effect).
    void viewParameters(GEOM_INTERP** interp, std::int32_t* grain, std::int32_t* levels) const;
    // G as a 16-bit value (0 without an effect).
    void viewMargin(std::int16_t* margin) const;
    // The cells are laid from the corner of the op's area.
    Boolean dependsOnWholeRegion() override { return TRUE; }
    // The common duplicate; the copy's effect replays its recorded state.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's "PhotograinOp".
void registerPhotoGrainClasses();
