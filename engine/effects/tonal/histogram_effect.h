// The histogram effect: an effect that carries the counts of a
// HISTOGRAM_ARRAY (engine/effects/tonal/histograms.h) and changes no pixel.
// No command, dialog or session getter makes it: operation lists hold it
// only as files bring it and copies carry it; it loads, replays (without
// effect), compares and copies.
//
// HISTOGRAM_EFFECT (class id 239, body 4120, links 4): a colour effect
// (engine/effects/framework/point_effect.h); body 0 the colour effect's
// word, 4 the 4116-byte memory image of the array (its two kinds of words
// left alone, the counts little-endian). A new effect's counts are zeros.
//  - performsWholeArea TRUE; _perform does nothing, so a pass writes no
//    block and the pixels stay as they are; loadPixelData stays the base's
//    (-3); setToDefault and colorEffectHook do nothing.
//  - isEquivalent: TRUE for any histogram effect (the counts are not
//    compared).
//  - copyParametersTo: into another histogram effect, the counts (the
//    target's words kept).
//  - duplicate: a new histogram effect with these counts.
//
// HISTOGRAM_OP (class id 244, body 204, links 24, kind 84 "Histogram"): an
// effect op with the two-flag constructor and the no-shape form, owning a
// HISTOGRAM_EFFECT.
//
// Failures: 1 "The process has run out of virtual memory" at
// "HISTOGRAM_EFFECT::duplicate( EFFECT **effect_ptr_ptr )",
// "HISTOGRAM_OP::HISTOGRAM_OP( )" and "HISTOGRAM_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/model/ops/effect_op.h"

class HISTOGRAM_EFFECT : public COLOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 239;
    static constexpr std::uint32_t BODY_SIZE = 4120;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t IMAGE_OFFSET = 4;

    explicit HISTOGRAM_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // The counts of the body's image, and the counts into it.
    HISTOGRAM_ARRAY viewHistograms() const;
    void setHistograms(const HISTOGRAM_ARRAY& histograms);

    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void _perform() override {}
    void setToDefault() override {}
};

class HISTOGRAM_OP : public EFFECT_OP_OF<HISTOGRAM_OP, HISTOGRAM_EFFECT, EFFECT_OP_FLAGS::TWO,
                                         EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 244;
    static constexpr std::int16_t KIND = 84;
    static constexpr const char* NEW_LOCATION = "HISTOGRAM_OP::HISTOGRAM_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "HISTOGRAM_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit HISTOGRAM_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    HISTOGRAM_EFFECT* viewHistogramEffect() const noexcept;
};

// Registers the load constructors of both classes and their catalogue pair
// (no session getter: nothing makes the pair but files and copies).
void registerHistogramEffectClasses();
