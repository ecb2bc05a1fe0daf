// The water brush: every dab replaces the pixels under the brush by one even
// colour, the average of those pixels mixed with the colour the brush
// carried from the dab before.
//
// WATER_EFFECT (class id 223, body 4, links 4; nothing stored of its own;
// mixture 0.5 after construction). The stroke protocol is the smudge
// effect's (smudge_op.h): initForStroke, then per dab initEffect,
// setAttributes, _perform, releaseBuffers.
//  1. initForStroke: carry weight w := 0.
//  2. setAttributes: the dab box in store pixels and its pixel count (as
//     the smudge effect, without a carried buffer).
//  3. _perform: the dab's pixels inside the store are read from its current
//     pages; for each byte (each channel: every pixel type holds one byte a
//     channel, at most five) avg := sum / count of the inside pixels
//     (integer division), mixed := trunc(avg x (1 - w) + carried x w) in
//     single precision, carried := mixed; then w := mixture. The mixed
//     colour fills the dab box and goes back through the result writer in
//     copy mode (coverage and opacity are the writer's). Only pixels inside
//     the store are averaged; a dab wholly outside paints nothing and
//     leaves the carried colour and w as they were.
// So the first dab paints the plain average, each later one avg x (1 - m)
// + previous x m.
//
// WATER_OP (class id 211, body 208, links 24, kind 52): an effect op owning
// a WATER_EFFECT in link 5; body 204 the mixture (f32, 0.5 new). New and
// loaded it hands the mixture to the effect; its default and user brush are
// (5, 0, 3) and spacing 10. setMixture sets both; copyTo (kind 52 only)
// copies it; isEquivalent asks for equal mixtures; interpolateObjects moves
// it between two key frames when the first is older.
//
// Failures: 1 "The process has run out of virtual memory" at
// "WATER_EFFECT::_perform( )", "WATER_EFFECT::duplicate( EFFECT
// **dup_effect_ptr_ptr )", "WATER_OP::WATER_OP()" and "WATER_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class WATER_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 223;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr int CHANNELS = 5;

    explicit WATER_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void setMixture(float mixture) noexcept { mixture_ = mixture; }
    float viewMixture() const noexcept { return mixture_; }
    float viewCarryWeight() const noexcept { return carry_weight_; }
    const std::int32_t* viewCarried() const noexcept { return carried_; }

    void initForStroke() override { carry_weight_ = 0.0f; }
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean performsByTiles() override { return FALSE; }
    void setAttributes(const BBOX& box, const BBOX& dab, Boolean use_alpha, Boolean invert_alpha) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT*) override {}
    void _perform() override;

private:
    float mixture_ = 0.5f;
    float carry_weight_ = 0.0f;
    BBOX dab_box_;
    std::int32_t dab_count_ = 0;
    std::int32_t mixed_[CHANNELS] = {};
    std::int32_t carried_[CHANNELS] = {};
};

class WATER_OP : public EFFECT_OP_OF<WATER_OP, WATER_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 211;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::int16_t KIND = 52;
    static constexpr std::size_t MIXTURE_OFFSET = 204;
    static constexpr float NEW_MIXTURE = 0.5f;
    static constexpr std::int16_t NEW_BRUSH[3] = {5, 0, 3};
    static constexpr std::int32_t NEW_SPACING = 10;
    static constexpr const char* NEW_LOCATION = "WATER_OP::WATER_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "WATER_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit WATER_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    WATER_EFFECT* viewWaterEffect() const noexcept;
    void setMixture(float mixture) noexcept;
    float viewMixture() const noexcept { return viewBodyFloat(MIXTURE_OFFSET); }

    Boolean needsWholeArea() override { return TRUE; }
    // EFFECT_OP_OF's, the copy then taking the mixture.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyTo(BRED_OP* other) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
};

// Registers both classes and the session's "WaterOp".
void registerWaterClasses();
