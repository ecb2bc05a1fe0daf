// Add Noise: random noise added to every colour component of the pixels an
// operation covers.
//
// ADD_NOISE_EFFECT (class id 100, body 16, links 4): a point effect
// (engine/effects/framework/point_effect.h) on the pixel-vector road only
// (performsWholeArea stays FALSE). Body (offsets in the body, little-endian):
// 0 the effect word; 4 the float parameter (compared and copied only; 1.0 for
// a new effect); 8 the amount A (the integer parameter; 3 for a new effect);
// 12 the seed (int32, a RANDOM word).
//
// The draw: n := A - 2 (next mod A), one of A, A - 2, ..., -A + 2. An amount
// below 1 acts as 1 (the draw divides by it).
//
// Where the draws come from: each tile of a pass draws from a generator
// state of its own (RANDOM_STATE, engine/effects/framework/random.h), seeded
// when the pass reaches the tile (setTile) with the stored seed itself for
// the tile at row 0, column 0, and with a seed of 0 or below made from the
// stored seed and the tile's row and column for every other tile. The
// tile's sequence is laid over its pixels in row-major order, each pixel
// taking as many draws as it has colour components, in order: the pixels a
// pass covers take theirs, the draws of the pixels it does not cover (and
// of clear pixels, which stay as they are) are passed over. So a pixel's
// noise follows from the seed, its tile and its place in the tile: every
// pass of one effect gives the same bytes at every thread count, and a
// replay of part of a tile (a box of the picture rebuilt) gives the noise
// the whole pass gave; the noise follows the tiles, and a picture keeps its
// tile size. initEffect seeds the calling thread's shared generator with the
// stored seed (the pass starts from a fixed state) and the effect's own
// state as for tile (0, 0), whose pixels are then counted from the start of
// each run handed to applyToPixels.
//
// Per pixel of the work type (alpha a = byte 0, W bytes):
//  - a = 0: the pixel stays as it is and draws nothing;
//  - a = 255: every colour byte k = 1 .. W - 1 := clamp(byte + n, 0, 255),
//    a fresh draw for each;
//  - otherwise every colour byte: u := trunc(byte x 255 / a), v := clamp(u +
//    n, 0, 255), byte := trunc(v x a x 0.003921569f); alpha kept.
// A one-byte grey pixel (no alpha) is its one colour byte. Pixels of a scan
// type without a block converter to the work type go one by one through the
// channel values, with the same rule (their alpha kept, clear pixels left:
// they never turn into opaque noise).
//
// A new effect's seed is minus a value of rand() (0 .. 32767), set through
// RANDOM::setSeed. A loaded effect keeps the seed stored with it, so that a
// recorded Add Noise replays its noise after its file is read again.
//
// ADD_NOISE_OP (class id 99, body 204, links 24, kind 16 "Add Noise"): an
// effect op owning the effect, one-flag constructor, the standard perform
// through its shape; setAmount and viewAmount reach the effect's amount
// (unclamped; the dialog holds it to 2..255). The session's op of the Add
// Noise command is the getter "AddNoiseOp". The amount does not follow a
// scaling of the operation.
//
// Failures: -33900 "UnknownPixVecType" at "ADD_NOISE_EFFECT::_applyEffect(
// \t\tPIX_VEC *, PIX_VEC *, long )" for a scan vector whose kind is not a
// pixel or a row (2 to 5): nothing of that vector is written. 1 "The process
// has run out of virtual memory" at "ADD_NOISE_EFFECT::duplicate( EFFECT
// **dup_effect_ptr_ptr )", "ADD_NOISE_OP::ADD_NOISE_OP( )" and
// "ADD_NOISE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/effects/framework/random.h"
#include "engine/model/ops/effect_op.h"

inline constexpr Status_Code ADD_NOISE_UNKNOWN_VECTOR = -33900;
inline constexpr const char* MSG_ADD_NOISE_UNKNOWN_VECTOR = "UnknownPixVecType";
inline constexpr const char* LOC_ADD_NOISE_APPLY = "ADD_NOISE_EFFECT::_applyEffect( \t\tPIX_VEC *, PIX_VEC *, long )";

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
    // The seed word := seed, through RANDOM::setSeed (which also seeds the
    // calling thread's shared generator).
    void setSeed(std::int32_t seed);

    // The seed a tile's generator starts from: the stored seed for tile (0,
    // 0), a value of 0 or below made from the seed, row and column otherwise.
    static std::int32_t tileSeed(std::int32_t seed, std::int32_t row, std::int32_t column) noexcept;
    // The state the next draw comes from.
    const RANDOM_STATE& viewDrawState() const noexcept { return draws_; }

    void initEffect(PIX_STORE* store, Otype type) override;
    // The tile, and its generator seeded (see the top).
    void setTile(TILE* tile) override;
    // count pixels of the work type noised in place: the first `count`
    // places of the current tile (of tile (0, 0) without one).
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    // The kind test (-33900), then the point effects' runs.
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    // A new effect with this one's parameters, seed included.
    void duplicate(EFFECT** copy) override;
    // TRUE for another add-noise effect with the same seed, amount and float.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another add-noise effect: the seed (RANDOM::setSeed), then the
    // float and the amount. Other effects are left unchanged.
    void copyParametersTo(EFFECT* other) override;
    // amount := trunc(A1 + (A2 - A1) t) between the two versions; the seed
    // stays. TRUE when the amount changed.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) override;

private:
    // The tile's sequence from its start (seeded again) or from where it
    // stands up to the draws of the pixel at place `place`.
    void drawUpTo(std::int64_t place);

    RANDOM_STATE draws_;
    std::int32_t tile_seed_ = 0;
    // The current tile: its box's top left, scale and pixels a row.
    std::int32_t tile_left_ = 0;
    std::int32_t tile_top_ = 0;
    std::int32_t tile_scale_ = 1;
    std::int64_t tile_row_pixels_ = 0;
    // The place in the tile whose draws come next.
    std::int64_t next_place_ = 0;
    // The place of the edit vector's first pixel, and its x (the runs of a
    // vector are told their x).
    std::int64_t run_place_ = 0;
    std::int32_t run_x_ = 0;
};

class ADD_NOISE_OP : public EFFECT_OP_OF<ADD_NOISE_OP, ADD_NOISE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 99;
    static constexpr std::int16_t KIND = 16;
    static constexpr const char* NEW_LOCATION = "ADD_NOISE_OP::ADD_NOISE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "ADD_NOISE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit ADD_NOISE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    ADD_NOISE_EFFECT* viewNoiseEffect() const noexcept;
    // The effect's amount (0 without an effect; setting needs one).
    std::int32_t viewAmount() const noexcept;
    void setAmount(std::int32_t amount) noexcept;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Add Noise op.
void registerAddNoiseClasses();
