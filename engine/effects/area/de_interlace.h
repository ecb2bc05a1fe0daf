// De-interlace: the comb of a picture captured from interlaced video taken
// out. Every other row of the processed region (one field) is thrown away
// and rebuilt from the rows of the other field, either by duplication (a
// row takes a copy of its partner row) or by interpolation (a row becomes
// the mean of the rows above and below it). Field parity is counted from
// the region's first row: its rows 1, 3, 5, ... (from 1) are the odd field.
//
// DE_INTERLACE_EFFECT (class id 208, body 8, links 4), an EFFECT of the
// whole-area road only (no vector form):
//   body 4  byte  interpolate: 0 duplication, otherwise interpolation (0 new)
//   body 5  byte  eliminate_even: 0 the odd field, otherwise the even (0 new)
//   body 6  2 bytes reserved (zeros in new objects, never read)
// setParams takes (eliminate_even, interpolate), viewParams gives
// (interpolate, eliminate_even): the two orders differ.
//
// The region (setAttributes): the first box times the single-precision 1 /
// scale factor, each coordinate truncated; an empty box gives (0, 0, -1,
// -1). H and W its rows and columns; rows outside the store count as
// missing.
// Duplication: pair k (k < H / 2) is rows top + 2k and top + 2k + 1; odd
// field: the lower row copied over the upper, even: the upper over the
// lower (an unpaired last row stays).
// Interpolation: the rows top, top + 2, ... (odd field) or top + 1, top + 3,
// ... (even field) rebuilt: with rows above and below, every byte (alpha
// included) := (above + below) / 2 truncated, on every pixel type; with one
// of them, a copy of it; with none (one row), unchanged.
// The region's first and last rows take their values from inside it only.
//
// Threads: a run of the tile-parallel road covers one tile's part of the
// region and rebuilds the rows of that part, reading their partner rows
// (one row beyond the part at most: the margin is 1) through the pass's
// source, the pinned view. The parity and the ends stay those of the whole
// region: the first box a pass is given after its last releaseBuffers is
// the pass's region, and a later box inside it (a tile's part, on a worker
// and on copies made for the workers) is only the part a run rebuilds.
// Rows are read in bands and written one rebuilt row at a time
// (writeResult, copy mode).
//
// DE_INTERLACE_OP (class id 207, body 204, links 24, kind 50): two-flag
// constructor, no shape. Its effect's parity follows the whole area: the op
// depends on its whole region.
//
// Failures: 1 "The process has run out of virtual memory" at
// "PIX_STORE::createPixelBuffer( Otype, const BBOX&, char ** )" (the pass
// ends), "DE_INTERLACE_OP::DE_INTERLACE_OP()" and
// "DE_INTERLACE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; a failing
// read, write or progress report ends the pass (rows written stay).
// The effect's duplicate and loadPixelData are EFFECT's (-3).
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class DE_INTERLACE_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 208;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t INTERPOLATE_OFFSET = 4;
    static constexpr std::size_t ELIMINATE_EVEN_OFFSET = 5;
    // Rows a band reads at most.
    static constexpr std::int32_t BAND_ROWS = 64;

    explicit DE_INTERLACE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~DE_INTERLACE_EFFECT() override;

    void setParams(Boolean eliminate_even, Boolean interpolate) noexcept;
    void viewParams(Boolean* interpolate, Boolean* eliminate_even) const noexcept;
    std::uint8_t viewInterpolate() const noexcept { return viewBody()[INTERPOLATE_OFFSET]; }
    std::uint8_t viewEliminateEven() const noexcept { return viewBody()[ELIMINATE_EVEN_OFFSET]; }

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    // Ends the pass: the pass's region is forgotten.
    void releaseBuffers() override;
    // 1: a rebuilt row reads the rows next to it.
    void viewMargin(std::int16_t* margin) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // Another de-interlace effect with both flags equal.
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    // EFFECT's copy, holding the pass's region.
    EFFECT* newWorkerCopy() override;
    void _perform() override;

    // The region of the last setAttributes and the pass's region (store
    // pixels), the pixel size of the pass.
    const BBOX& viewRegion() const noexcept { return region_; }
    const BBOX& viewPassRegion() const noexcept { return pass_region_; }
    std::int32_t viewPixelSize() const noexcept { return pixel_size_; }
    // The picture box of store rows first .. last over the region's columns.
    BBOX viewRowsPictureBox(std::int32_t first, std::int32_t last) const noexcept;

private:
    BBOX region_;
    BBOX pass_region_;
    std::int32_t pixel_size_ = 0;
};

class DE_INTERLACE_OP
    : public EFFECT_OP_OF<DE_INTERLACE_OP, DE_INTERLACE_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 207;
    static constexpr std::int16_t KIND = 50;
    static constexpr const char* NEW_LOCATION = "DE_INTERLACE_OP::DE_INTERLACE_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "DE_INTERLACE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit DE_INTERLACE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    DE_INTERLACE_EFFECT* viewDeInterlaceEffect() const noexcept {
        return dynamic_cast<DE_INTERLACE_EFFECT*>(viewEffect());
    }
    void setParams(Boolean eliminate_even, Boolean interpolate);
    // The operation's order: eliminate_even first (FALSEs without an effect).
    void viewParams(Boolean* eliminate_even, Boolean* interpolate) const;
    // 0: the operation does not ask its effect.
    void viewMargin(std::int16_t* margin) const { *margin = 0; }
    Boolean dependsOnWholeRegion() override { return TRUE; }
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's "DeInterlaceOp".
void registerDeInterlaceClasses();
