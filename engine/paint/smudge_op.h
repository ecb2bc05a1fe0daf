// Smudging: every dab of a brush stroke mixes the pixels under the brush
// with the colour the brush carried from the dab before, and the brush takes
// the mixture on, as a finger drags wet paint.
//
// SMUDGE_EFFECT (class id 128, body 4, links 4; nothing stored of its own).
// The stroke-effect operation drives it through PICTURE::strokeEffect:
// initForStroke once, then per dab, in order, initEffect, setAttributes
// (the second box: the dab's whole box), _perform, releaseBuffers; endStroke
// at the end. Per stroke:
//  1. initForStroke: carried weight 0.7, source weight 0.3, carried
//     capacity 0, both 256-entry tables filled for pick-up (carried 0,
//     source v << 16), pick-up flag set.
//  2. setAttributes: the dab box in store pixels (each side times the
//     single-precision 1 / scale, truncated; empty stays empty) and its
//     pixel count. A count above the carried capacity gives a new zeroed
//     carried buffer of that many pixels and, unless pick-up is already
//     set, refills the tables for pick-up and sets the flag: a larger dab
//     restarts pick-up.
//  3. _perform: the dab's pixels read from the current pages of the source
//     store; the part of the box outside the store repeats the nearest
//     inside pixel (rows above and below the store the first and last
//     inside row, then columns left and right the first and last pixel of
//     the row); a dab wholly outside the store paints nothing. Every byte
//     (alpha included): v := (source[p] + carried[c]) >> 16, written into
//     the buffer and the carried buffer; the buffer goes back through the
//     result writer in copy mode (the dab's coverage and the stroke's
//     opacity are the writer's). After a pick-up dab the tables become
//     round(v x weight x 65536) (+ 0.5 and truncation, in double over the
//     single-precision weights) and the flag is cleared.
// So the first dab leaves the picture as it was (v = p), and from the
// second on each byte is 30 % picture and 70 % carried colour; the carried
// buffer is indexed by place in the dab box, so a colour picked at one
// place of the brush is laid at the same place one dab later.
//
// SMUDGE_OP (class id 127, body 204, links 24, kind 31): an effect op
// owning a SMUDGE_EFFECT in link 5; new and loaded, its default and user
// brush are (4, 0, 3) (softness row 3 of the brush box) and spacing 10.
// Both answer the whole-area predicates TRUE.
//
// Failures: 1 "The process has run out of virtual memory" at
// "SMUDGE_EFFECT::initForStroke(  )" (both tables freed),
// "SMUDGE_EFFECT::setAttributes( const BBOX&, const BBOX&, Boolean, Boolean )"
// (the carried buffer freed), "SMUDGE_EFFECT::_perform( )",
// "SMUDGE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "SMUDGE_OP::SMUDGE_OP()" and "SMUDGE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>
#include <memory>

#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class SMUDGE_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 128;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr float CARRIED_WEIGHT = 0.7f;
    static constexpr float SOURCE_WEIGHT = 0.3f;

    explicit SMUDGE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~SMUDGE_EFFECT() override;

    void initForStroke() override;
    void endStroke() override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // Stays on the one engine thread: each dab reads what the last carried.
    Boolean performsByTiles() override { return FALSE; }
    void setAttributes(const BBOX& box, const BBOX& dab, Boolean use_alpha, Boolean invert_alpha) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT*) override {}
    void _perform() override;

    // ----- State (the tests read it)
    const BBOX& viewDabBox() const noexcept { return dab_box_; }
    Boolean isPickingUp() const noexcept { return pick_up_; }
    const std::int32_t* viewCarriedTable() const noexcept { return carried_table_.get(); }
    const std::int32_t* viewSourceTable() const noexcept { return source_table_.get(); }
    std::int32_t viewCarriedCapacity() const noexcept { return capacity_; }

private:
    void fillTables(float carried, float source) noexcept;
    void freeTables() noexcept;

    std::unique_ptr<std::uint8_t[]> carried_;
    std::int32_t capacity_ = 0;
    float carried_weight_ = 0.0f;
    float source_weight_ = 1.0f;
    Boolean pick_up_ = FALSE;
    std::unique_ptr<std::int32_t[]> carried_table_;
    std::unique_ptr<std::int32_t[]> source_table_;
    BBOX dab_box_;
    std::int32_t dab_count_ = 0;
};

class SMUDGE_OP : public EFFECT_OP_OF<SMUDGE_OP, SMUDGE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 127;
    static constexpr std::int16_t KIND = 31;
    static constexpr std::int16_t NEW_BRUSH[3] = {4, 0, 3};
    static constexpr std::int32_t NEW_SPACING = 10;
    static constexpr const char* NEW_LOCATION = "SMUDGE_OP::SMUDGE_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "SMUDGE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit SMUDGE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    Boolean needsWholeArea() override { return TRUE; }
};

// Registers both classes and the session's "SmudgeOp".
void registerSmudgeClasses();
