// Crystallize: the picture broken into flat-coloured triangular facets.
//
// CRYSTALIZE_EFFECT (class id 176, body 16, links 4) derives from EFFECT
// directly: it reads the pixels it needs itself, on the whole-area road only.
//   body 4   int32  cell size in picture pixels (10 new)
//   body 8   int32  randomness, percent of a cell (5 new)
//   body 12  uint32 the generator state the last pass started from (0 new;
//            a body of the older 12-byte layout reads 0)
//
// A pass (initEffect, setAttributes, _perform, releaseBuffers):
//  1. C := trunc(cell / store scale + 0.5), at least 3; R := 0.866 C (float).
//     Jitter jx := r C and jy := (r C 866) / 1000 for the randomness r (held
//     to 0..100), each split into a whole part (/ 100) and hundredths (% 100).
//  2. The box (picture pixels) is divided by the scale (float 1/s, truncated).
//     A staggered lattice of point rows starts half a row spacing above it:
//     row k (1, 2, ...) lies at trunc(y + 0.5), y stepping by R; odd rows
//     start at box.left - C / 2, even rows at box.left; points follow every
//     C up to the first x at or right of box.right. The first and last
//     point of a row stay on the lattice; each other point is jittered by
//     the effect's generator (EFFECT::nextRandom): a draw s; when s % 100 is
//     below the hundredths of jx, another draw gives x + s % (wx + 1) - wx /
//     2, else (wx not 0) another draw gives x + s % wx - wx / 2, else x
//     (wx = jx / 100); y alike with jy. Rows are made until the next one
//     would lie more than R below box.bottom.
//  3. The band between two consecutive rows (its rows from the previous
//     row's smallest y to the current row's largest, held to the box) is
//     read from the source store's current version, cut into the strip of
//     triangles the two rows make (the cursor behind advances; on a tie the
//     previous row in even rows, the current one in odd rows), and each
//     triangle's covered pixels (rows from its top vertex down to but not
//     including its bottom one, the span from trunc(left edge) to
//     trunc(right edge) - 1 in each, edges as 32-bit floats from the top
//     vertex, relative to the triangle's box, never its right-most column)
//     take the mean of every byte over them (alpha included, integer
//     division). A flat triangle covers nothing. The band is written back
//     whole (copy mode); the next band reads what it wrote.
//  4. Pixels of the box no triangle reaches keep their values; reads and
//     writes stay inside the source store (the lattice keeps the box's
//     corner).
// The facets depend on the whole box: the operation answers
// dependsOnWholeRegion, so a change anywhere in its area replays all of it.
// One thread (performsByTiles FALSE): the lattice draws one sequence and
// the bands run in order.
//
// Random state. The generator's state is not reset between passes: the
// session's operation carries it on from pass to pass. Each pass first
// records the state it starts from at body offset 12; an effect that
// replays (one loaded from a file, or the copy a recorded operation or a
// duplicate owns) starts every pass from that recorded state instead, so a
// recorded crystallize gives the same facets every time it is replayed,
// before and after its picture is saved and opened again. A body of the
// older layout starts from 0.
//
// CRYSTALIZE_OP (class id 177, body 204, links 24, kind 46): an effect op
// owning a CRYSTALIZE_EFFECT, one-flag constructor, the standard perform
// through its shape (with a shape the picture takes the pixel-vector road,
// where the effect answers -3 "Invalid invocation of the method" at
// "EFFECT::loadPixelData( PIX_VEC_LIST *pix_vec_list_ptr )").
// setCellSize caps at 64; scale (sx, sy) makes the cell trunc((sx + sy) x
// cell x 0.5) held to 3..64 unless both factors lie within 0.001 of 1;
// scaleBy then multiplies it by sx again (capped at 64) while the session
// scales effects.
//
// Failures: 1 "The process has run out of virtual memory" at
// "CRYSTALIZE_EFFECT::setAttributes( const BBOX& bbox, \t\t\t\tBoolean
// use_alpha, Boolean invert_alpha )", "CRYSTALIZE_EFFECT::duplicate( )",
// "CRYSTALIZE_OP::CRYSTALIZE_OP( )" and "CRYSTALIZE_OP::duplicate( )"; a
// failure of the pixel buffer, the progress or the write ends the pass at
// once (the current band is not written).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/effects/framework/replaying_effect.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

// One lattice point.
struct CRYSTAL_POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class CRYSTALIZE_EFFECT : public REPLAYING_EFFECT<CRYSTALIZE_EFFECT, EFFECT> {
public:
    static constexpr Otype CLASS_ID = 176;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t CELL_OFFSET = 4;
    static constexpr std::size_t RANDOMNESS_OFFSET = 8;
    static constexpr std::size_t STATE_OFFSET = 12;
    static constexpr std::int32_t NEW_CELL = 10;
    static constexpr std::int32_t NEW_RANDOMNESS = 5;
    // The cell in store pixels is at least this, and at most CELL_HIGHEST
    // (a wilder stored size would overflow the jitter arithmetic).
    static constexpr std::int32_t CELL_LOWEST = 3;
    static constexpr std::int32_t CELL_HIGHEST = 1 << 16;
    static constexpr const char* DUPLICATE_LOCATION = "CRYSTALIZE_EFFECT::duplicate( )";

    // New (detached): cell 10, randomness 5, state 0, carrying its state on.
    // Loaded: the stored body, replaying from the recorded state.
    explicit CRYSTALIZE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~CRYSTALIZE_EFFECT() override;

    void setCellSize(std::int32_t cell) noexcept { setBodyInt32(CELL_OFFSET, cell); }
    void viewCellSize(std::int32_t* cell) const noexcept { *cell = viewBodyInt32(CELL_OFFSET); }
    std::int32_t viewCellSize() const noexcept { return viewBodyInt32(CELL_OFFSET); }
    void setRandomness(std::int32_t randomness) noexcept { setBodyInt32(RANDOMNESS_OFFSET, randomness); }
    void viewRandomness(std::int32_t* randomness) const noexcept { *randomness = viewBodyInt32(RANDOMNESS_OFFSET); }
    std::int32_t viewRandomness() const noexcept { return viewBodyInt32(RANDOMNESS_OFFSET); }

    // ----- EFFECT slots

    // The base's preparation, then C, R and the jitter amounts.
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the two rows (a second call frees nothing more).
    void releaseBuffers() override;
    // trunc((randomness x 0.01 + 1) x cell size), randomness held to 0..100.
    void viewMargin(std::int16_t* margin) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // One thread: the lattice draws one sequence through the pass.
    Boolean performsByTiles() override { return FALSE; }
    // The box of the pass (the first box; the others are not used), the
    // starting state and the first row.
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // Another crystallize effect with the same cell size and randomness.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another crystallize effect: the cell size, the randomness and the
    // recorded state.
    void copyParametersTo(EFFECT* other) override;
    // cell and randomness := trunc((v2 - v1) t + v1) between the two stored
    // versions when the second is newer (TRUE); FALSE otherwise.
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;

    // ----- The lattice (exposed for the tests)

    std::int32_t viewCell() const noexcept { return cell_; }
    float viewRowSpacing() const noexcept { return row_spacing_; }
    const BBOX& viewBox() const noexcept { return box_; }
    // Makes the next row (FALSE when none is left).
    bool nextRow();
    const std::vector<CRYSTAL_POINT>& viewPreviousRow() const noexcept { return previous_; }
    const std::vector<CRYSTAL_POINT>& viewCurrentRow() const noexcept { return current_; }

private:
    struct TRIANGLE {
        CRYSTAL_POINT v[3];
    };
    // The band between the two rows, held to the clip box (empty: nothing).
    BBOX bandBox() const noexcept;
    // The next triangle of the strip (false when the strip is finished).
    bool nextTriangle(TRIANGLE* triangle);
    // The triangle's pixels in the band buffer set to their mean.
    void fillTriangle(const TRIANGLE& triangle, std::uint8_t* band, const BBOX& band_box);

    std::int32_t cell_ = CELL_LOWEST;
    float row_spacing_ = 0.0f;
    std::int32_t jx_whole_ = 0, jx_hundredths_ = 0;
    std::int32_t jy_whole_ = 0, jy_hundredths_ = 0;
    BBOX box_;       // the lattice's box, store pixels
    BBOX clip_box_;  // the box inside the source store
    std::vector<CRYSTAL_POINT> previous_;
    std::vector<CRYSTAL_POINT> current_;
    std::size_t previous_cursor_ = 0;
    std::size_t current_cursor_ = 0;
    std::int32_t row_counter_ = 0;
    float next_row_y_ = 0.0f;
    // Per triangle row: the first column and one past the last (store x).
    std::vector<std::int32_t> spans_;
};

class CRYSTALIZE_OP : public EFFECT_OP_OF<CRYSTALIZE_OP, CRYSTALIZE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 177;
    static constexpr std::int16_t KIND = 46;
    static constexpr std::int32_t CELL_CAP = 64;
    static constexpr std::int32_t SCALE_LOW = 3;
    static constexpr const char* NEW_LOCATION = "CRYSTALIZE_OP::CRYSTALIZE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "CRYSTALIZE_OP::duplicate( )";

    explicit CRYSTALIZE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    CRYSTALIZE_EFFECT* viewCrystalizeEffect() const noexcept;
    // The effect's cell size := min(cell, 64) (no lower cap here).
    void setCellSize(std::int32_t cell) noexcept;
    // The effect's randomness, as given.
    void setRandomness(std::int32_t randomness) noexcept;
    // The interpreter link, the cell size and the randomness (0s without an
    // effect).
    void viewParameters(GEOM_INTERP** interp, std::int32_t* cell, std::int32_t* randomness) const;
    // The effect's margin (0 without an effect).
    void viewMargin(std::int16_t* margin) const;
    // The facets are laid from the corner of the op's area.
    Boolean dependsOnWholeRegion() override { return TRUE; }
    // The common duplicate; the copy's effect replays its recorded state.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // Remembers the factor for scaleEffectForScaleBy, then the base.
    void scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX& box, float x_factor, float y_factor,
                 const LONG_POINT& anchor, BRED_OP** replacement) override;

protected:
    void scaleEffectBy(float x_factor, float y_factor) override;
    void scaleEffectForScaleBy() override;

private:
    float scale_by_factor_ = 1.0f;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's "CrystalizeOp".
void registerCrystallizeClasses();
