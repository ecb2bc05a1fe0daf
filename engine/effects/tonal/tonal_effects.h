// Tonal effects: effects that compute each pixel from that pixel alone.
//
//  - RANDOM: the engine's seeded generator (Park-Miller, multiplier 16807,
//    modulus 2^31 - 1, Bays-Durham shuffle of 32 entries); one state for
//    each thread, an object is its 32-bit seed word.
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
//  - ADD_NOISE_EFFECT (class id 100, body 16, no link): adds noise to every
//    colour byte; a point effect on the pixel-vector road only. Body
//    (offsets in the body, little-endian): 0 the effect word (header), 4
//    the float parameter (compared and copied only; 1.0 for a new effect),
//    8 amount A (the integer parameter; 3 for a new effect), 12 seed
//    (int32, the RANDOM word).
//
// The noise of ADD_NOISE_EFFECT is a function of the seed and of each
// pixel's place: colour byte k of the pixel at (x, y) draws n = A - 2 (h mod
// A), h a hash of the seed, x, y and k, so that any pass over any part of
// the picture (a replay of one lens's box, tiles of another size, several
// threads) gives every pixel the noise the first pass gave it. Per pixel
// (alpha a = byte 0): a = 0 leaves it; a = 255 gives every colour byte k = 1..
// the value clamp(byte + n, 0, 255); any other a unpremultiplies first, u =
// trunc(byte x 255 / a), v = clamp(u + n, 0, 255), byte = trunc(v x a x
// 0.003921569f). A GRAY8 pixel (no alpha) is its one colour byte (k = 1). An
// amount below 1 is taken as 1 (the draw divides by it). A new effect's seed
// is minus a value of rand(); a loaded effect keeps the seed stored with it,
// so a recorded effect replays the same noise after the file is read again.
// initEffect still reseeds the calling thread's generator with the seed.
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"

class RANDOM {
public:
    // Stores the seed in the word and the current value; fills the table
    // when the seed is 0 or below or it was never filled.
    static void setSeed(std::int32_t* word, std::int32_t seed);
    // The next value, 1 .. 2^31 - 2 (0 before any seeding).
    static std::int32_t next();
};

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

class ADD_NOISE_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 100;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t AMOUNT_OFFSET = INT_OFFSET;
    static constexpr std::size_t SEED_OFFSET = 12;

    // New (detached): float 1.0, amount 3, a seed of its own. Loaded: the
    // stored body.
    explicit ADD_NOISE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    std::int32_t viewAmount() const noexcept { return viewBodyInt32(AMOUNT_OFFSET); }
    void setAmount(std::int32_t amount) noexcept { setBodyInt32(AMOUNT_OFFSET, amount); }
    std::int32_t viewSeed() const noexcept { return viewBodyInt32(SEED_OFFSET); }
    // The seed word := seed, through RANDOM::setSeed.
    void setSeed(std::int32_t seed);

    void initEffect(PIX_STORE* store, Otype type) override;
    // The noise of a pixel is drawn from its place, not from the order in
    // which pixels pass: a replay of any part of the picture, in tiles of
    // any size and on any number of threads, gives each pixel the noise the
    // first pass gave it. applyToRun takes count pixels of the work type
    // whose first lies at (x, y), the others after it on its row;
    // applyToPixels takes the run to start at (0, 0).
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    void applyToRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y);
    // The vector road: each run with the place of its first pixel.
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    // The draw for colour byte `channel` (1 for the first) of the pixel at
    // (x, y): one of amount, amount - 2, ..., -amount + 2, equally likely.
    static std::int32_t drawAt(std::int32_t seed, std::int32_t amount, std::int32_t x, std::int32_t y,
                               std::int32_t channel) noexcept;
    // A new effect with this one's parameters, seed included (1 "The
    // process has run out of virtual memory" when none can be made).
    void duplicate(EFFECT** copy) override;
    // TRUE for another add-noise effect with the same seed, amount and float.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another add-noise effect: seed, float and amount.
    void copyParametersTo(EFFECT* other) override;
    // amount := trunc(A1 + (A2 - A1) t) between the two versions; the seed
    // stays. TRUE when the amount changed.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) override {
        applyToRun(pixels, count, x, y);
    }
};

// Registers the load constructors of ADD_NOISE_EFFECT and NEGATIVE_EFFECT.
void registerTonalEffectClasses();
