// Tonal effects: effects that compute each pixel from that pixel alone.
//
//  - NEGATIVE_EFFECT (class id 109, body 12, no link): the inverted colours,
//    a point effect (engine/effects/framework/point_effect.h). Body: the
//    point effect's (0 the effect word, 4 the float parameter, 1.0 for a new
//    effect, 8 the integer parameter, 0); the negative uses neither, they
//    are compared and copied. Per pixel of n bytes (byte 0 the alpha a):
//    byte 0 is kept, every byte k = 1 .. n - 1 with value c becomes a - c
//    (the premultiplied form of the inverted colour; 0 where c exceeds a,
//    which a premultiplied pixel never has). A one-byte pixel (grey without
//    alpha) passes unchanged; a clear pixel stays all zero. It works on both
//    roads of the point effects for every store type: pixel vectors in the
//    work type, and whole areas on the raw pixels of the store's type.
// Add Noise has a file of its own (add_noise.h).
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"

class NEGATIVE_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 109;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // New (detached): float 1.0, integer 0. Loaded: the stored body.
    explicit NEGATIVE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // count pixels of the work type inverted in place.
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    // A new negative with this one's parameters (1 "The process has run out
    // of virtual memory" when none can be made).
    void duplicate(EFFECT** copy) override;
    // Whole areas of every store type.
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // TRUE for another negative with the same two parameters.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another negative: the two parameters; any other effect is left.
    void copyParametersTo(EFFECT* other) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) override;
};

// Registers the load constructor of NEGATIVE_EFFECT.
void registerTonalEffectClasses();
