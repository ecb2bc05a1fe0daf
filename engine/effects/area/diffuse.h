// Diffuse: the picture scattered. The area is cut into square blocks of the
// block size, and every block is replaced by a block picked at random from
// the blocks around it, up to a distance of a few blocks; in the if-lighter
// and if-darker modes a pixel is only replaced when the picked pixel is at
// least as light (at most as light) in every byte.
//
// DIFFUSE_EFFECT (class id 173, body 20, links 4) derives from
// NEIGHBOR_EFFECT:
//   body 4   int32  size: block x (2 x distance + 1) (3 new)
//   body 8   int32  mode: 0 normal, 1 if lighter, -1 if darker (0 new)
//   body 12  int32  block size in pixels (1 new; 0 or less reads as 1)
//   body 16  uint32 the generator seed the last pass started from (0 new;
//            a body of the older 16-byte layout reads 0)
// The distance is (size / block - 1) / 2; a pass holds the block to
// 1..BLOCK_HIGHEST and the distance to 0..DISTANCE_HIGHEST and works with
// the size block x (2 x distance + 1). The size is not divided by the store
// scale.
//
// A pass (initEffect, setAttributes, _perform, releaseBuffers), tile by tile
// over the region's grid (tiles laid from the region's top-left):
//  - distance 0: each tile's part of the region is copied from the previous
//    version of the store unchanged; nothing is drawn;
//  - otherwise the tile's window (its part of the region grown by h =
//    distance x block, inside the store) is read from the previous version
//    and un-premultiplied (the premultiplied-input flag: c := trunc(c x
//    (255 / a) + 0.5), single precision). Blocks lie on one grid from the
//    region's top-left; each block of the tile, rows then columns, keeps its
//    own pixels and, when it has candidates (the blocks at (x - h + i x
//    block, y - h + j x block), i and j from 0 to 2 x distance, whose top-
//    left lies in the store, not the block itself, in row-major order):
//    a draw r; r % s^2 not 0 (s the store scale) keeps the block; otherwise
//    a second draw picks candidate r % count, whose pixels (those inside the
//    store) are copied over the block's: every pixel in mode 0, in mode 1
//    only where no byte of the source is below the block's, in mode -1 only
//    where none is above. A block cut by a tile's right or bottom edge keeps
//    its choice for its parts in the tiles to the right and below (nothing
//    more is drawn there): one source block fills it on both sides. The
//    output is premultiplied again (c := min(trunc(c x (a x 1/255) + 0.5),
//    a) where a is not 255) and written in copy mode.
// The tiles, the blocks and the draws following them are laid from the
// corner of the op's area: the operation answers dependsOnWholeRegion, so a
// change anywhere in its area replays all of it.
// One thread (performsByTiles FALSE): one random sequence through the pass,
// its draws following the tiles.
//
// The generator (DIFFUSE_RANDOM) has the contract of the C library's rand:
// whole numbers 0..2^31 - 1 from a 31-word additive feedback sequence
// seeded from one word as srand seeds it. Each pass seeds it: the session's
// operation from the effect's state word (EFFECT::viewRandomState), which
// the pass records at body offset 16 and then advances (the next pass
// differs); an effect that replays (loaded from a file, or the copy a
// recorded operation or a duplicate owns) seeds every pass from the
// recorded word, so a recorded diffuse gives the same pixels each replay.
//
// DIFFUSE_OP (class id 174, body 204, links 24, kind 45): two-flag
// constructor, the no-shape perform, the effect's margin.
//
// Failures: 1 "The process has run out of virtual memory" at
// "DIFFUSE_EFFECT::_perform()", "DIFFUSE_EFFECT::duplicate( EFFECT
// **dup_effect_ptr_ptr )", "DIFFUSE_OP::DIFFUSE_OP( )" and
// "DIFFUSE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; the pixel-vector
// road answers -3 (a whole-area effect); a failing read, progress or write
// ends the pass (tiles written stay written).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/effects/area/neighbor_effect.h"
#include "engine/effects/framework/replaying_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

// The C library's rand contract: seed(s) as srand(s) (0 acts as 1), next()
// the next whole number in 0..2^31 - 1.
class DIFFUSE_RANDOM {
public:
    void seed(std::uint32_t seed) noexcept;
    std::int32_t next() noexcept {
        const std::uint32_t value = table_[front_] += table_[rear_];
        if (++front_ == 31) front_ = 0;
        if (++rear_ == 31) rear_ = 0;
        return static_cast<std::int32_t>(value >> 1);
    }

private:
    std::uint32_t table_[31] = {};
    int front_ = 3;
    int rear_ = 0;
};

// r % d for any 32-bit r and a divisor d from 1 (one multiplication in
// place of a division: the remainder from the fraction r / d kept in 64
// bits).
struct DIFFUSE_MODULO {
    std::uint64_t m = 0;
    std::uint32_t d = 1;
    DIFFUSE_MODULO() = default;
    explicit DIFFUSE_MODULO(std::uint32_t divisor) : m(~std::uint64_t{0} / divisor + 1), d(divisor) {}
    std::uint32_t of(std::uint32_t r) const noexcept {
        if (d == 1) return 0;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(m * r) * d) >> 64);
    }
};

class DIFFUSE_EFFECT : public REPLAYING_EFFECT<DIFFUSE_EFFECT, NEIGHBOR_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 173;
    static constexpr std::uint32_t BODY_SIZE = 20;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t MODE_OFFSET = 8;
    static constexpr std::size_t BLOCK_OFFSET = 12;
    static constexpr std::size_t STATE_OFFSET = 16;
    static constexpr std::int32_t NEW_SIZE = 3;
    static constexpr std::int32_t BLOCK_HIGHEST = 16;
    static constexpr std::int32_t DISTANCE_HIGHEST = 16;
    static constexpr const char* DUPLICATE_LOCATION = "DIFFUSE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

    explicit DIFFUSE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~DIFFUSE_EFFECT() override;

    std::int32_t viewMode() const noexcept { return viewBodyInt32(MODE_OFFSET); }
    void setMode(std::int32_t mode) noexcept { setBodyInt32(MODE_OFFSET, mode); }
    std::int32_t viewBlockSize() const noexcept { return viewBodyInt32(BLOCK_OFFSET); }
    // size := b x ((size / old block - 1) | 1) (the same odd number of
    // blocks at the new block size), block := b.
    void setBlockSize(std::int32_t block) noexcept;
    // The size (and the effect's current window width).
    void viewSize(long* out) const override;
    using NEIGHBOR_EFFECT::viewSize;
    std::int32_t viewDistance() const noexcept;

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean performsByTiles() override { return FALSE; }
    // The pixel-vector road is not served (-3).
    void loadPixelData(PIX_VEC_LIST* list) override;
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another diffuse effect: mode, block, the recorded state, then the
    // neighbourhood copy (size and the area settings).
    void copyParametersTo(EFFECT* other) override;
    // block := trunc((b2 - b1) t + b1); k := (trunc((s2 - s1) t + s1) / block
    // - 1) >> 1; size := block (2k + 1).
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;

    // ----- The pass (exposed for the tests)
    std::int32_t viewPassBlock() const noexcept { return block_; }
    std::int32_t viewPassDistance() const noexcept { return distance_; }
    // Draws of the last pass.
    std::int64_t viewDraws() const noexcept { return draws_; }

private:
    // A block's choice: kept (no candidate, or the scale draw), or moved by
    // (dx, dy).
    struct CHOICE {
        std::int16_t dx = 0;
        std::int16_t dy = 0;
        bool move = false;
    };
    void copyTiles(PIX_STORE* store);
    void diffuseTiles(PIX_STORE* store);
    CHOICE choose(std::int32_t x, std::int32_t y, const BBOX& store_box);

    std::int32_t block_ = 1;
    std::int32_t distance_ = 1;
    std::int32_t scale_square_ = 1;
    DIFFUSE_MODULO interior_modulo_;  // the candidates of a block away from the edges
    mutable std::int32_t window_width_ = NEW_SIZE;
    DIFFUSE_RANDOM random_;
    std::int64_t draws_ = 0;
};

class DIFFUSE_OP
    : public EFFECT_OP_OF<DIFFUSE_OP, DIFFUSE_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 174;
    static constexpr std::int16_t KIND = 45;
    static constexpr const char* NEW_LOCATION = "DIFFUSE_OP::DIFFUSE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "DIFFUSE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit DIFFUSE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    DIFFUSE_EFFECT* viewDiffuseEffect() const noexcept;
    // The shared first- and second-parameter setters: the size (the dialog
    // passes (2 x distance + 1) x block) and the mode.
    void setSize(std::int32_t size) noexcept;
    void setMode(std::int32_t mode) noexcept;
    void setBlockSize(std::int32_t block) noexcept;
    // The interpreter link, the mode, the size and the block (0s without an
    // effect).
    void viewParameters(GEOM_INTERP** interp, std::int32_t* mode, std::int32_t* size, std::int32_t* block) const;
    void viewMargin(std::int16_t* margin) const;
    // The blocks are laid from the corner of the op's area.
    Boolean dependsOnWholeRegion() override { return TRUE; }
    // The common duplicate; the copy's effect replays its recorded state.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;

protected:
    // With x = sx + sy: distance := trunc((x d + 1) 0.5) held to 0..10, block
    // := trunc(x block 0.5) held to 1..5; size := block (2 distance + 1).
    void scaleEffectBy(float x_factor, float y_factor) override;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's "DiffuseOp".
void registerDiffuseClasses();
