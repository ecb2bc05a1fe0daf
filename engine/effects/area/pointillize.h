// Pointillize: the picture repainted as round dots of flat colour on a
// background colour.
//
// POINTILLIZE_EFFECT (class id 179, body 24, links 8) derives from EFFECT
// directly and reads the pixels it needs itself, on the whole-area road only.
//   body 4   int32    point size in picture pixels (3 new)
//   body 8   int32    density, percent (100 new)
//   body 12  float32  colour variance, colour levels (10.0 new)
//   body 16  byte     point-overlap flag (0 new; stored, compared and copied,
//                     never read by the drawing: dots are always cut)
//   body 20  uint32   the generator state the last pass started from (0 new;
//                     a body of the older 20-byte layout reads 0)
//   link 1   RGB_COLOR the background colour (red when new), owned.
//
// A pass (initEffect, setAttributes, _perform, releaseBuffers), in store
// pixels (boxes divided by the scale s, float 1/s truncated):
//  1. The dot d := trunc(point size / s + 0.5), at least 1 (at most 1024);
//     m := d - 1, h := d / 2. tw x th the store's tile size. The box is
//     cut into a grid of tw x th tiles from its top-left corner, with one
//     more row and column: RT := (box height - 1) / th + 2, CT := (box width
//     - 1) / tw + 2; tiles of row < RT - 1 and column < CT - 1 hold dots.
//  2. Tile (a, b) at (T, L) = (box.top + a th, box.left + b tw) reads the
//     window S (rows T - m .. T + th - 1 + m / 2, columns L - m .. L + tw - 1
//     + m / 2) from the previous version of the source store (zeros outside
//     it) and builds the output window O (rows T - h .. T - h + th + m - 1,
//     columns L - h .. L - h + tw + m - 1): the bottom strip of the tile
//     above and the right strip of the tile to the left carried in, then,
//     in a dot tile, the background over the rest where the source pixel is
//     not clear (its alpha, each colour min(background, alpha)).
//  3. A dot tile brings in the centres carried from the tiles above and to
//     the left and draws N := ((tw th density) / 100) / dot area centres
//     (density held to 0..1000): a draw s, r := s % (tw th - 1), centre (m +
//     r % tw, m + r / tw); centres near its right and bottom edges are
//     carried on. Each of its own centres, row by row, paints the disc
//     (rows j: G := trunc(sqrt(r² - (r - (j + 0.5))²) + 0.5), r := d / 2 as
//     floats; odd d the 2G - 1 cells around column d / 2, even d the 2G
//     cells from d / 2 - G) cut along the perpendicular bisector against
//     every other centre less than m away in both directions, with the mean
//     of the source pixels it covers (clear ones left out, the others'
//     colours un-premultiplied as trunc(v x 255.0 / alpha)): per colour a
//     draw s, q := s % trunc(variance + 1.0) (variance held to 0..10^6),
//     mean + q for an even q and mean - q for an odd one, held to 0..255,
//     written premultiplied by the output pixel's alpha (trunc(mean x alpha
//     x f), f the float nearest 1/255). A dot over clear pixels only paints
//     nothing, and the draws are made for every painted dot, variance 0
//     included.
//  4. Each tile's output area (th x tw from O's corner) is written back in
//     copy mode, clipped to the box grown by h above and to the left and to
//     the store: the zeros the last tiles hold never reach beyond the box.
//  A store of one grey byte without alpha is one opaque byte: every source
//  pixel counts, the background is laid everywhere.
// One thread (performsByTiles FALSE): one random sequence runs through the
// pass, and the carried strips join the tiles in order.
//
// Random state. The generator's state is not reset between passes: the
// session's operation carries it on from pass to pass. Each pass first
// records the state it starts from at body offset 20; an effect that
// replays (one loaded from a file, or the copy a recorded operation or a
// duplicate owns) starts every pass from that recorded state, so that a
// recorded pointillize paints the same dots whenever it is replayed.
//
// POINTILLIZE_OP (class id 178, body 204, links 24, kind 47): an effect op
// owning a POINTILLIZE_EFFECT, two-flag constructor, no shape. setPointSize
// sets the size unclamped; scale (sx, sy) makes it trunc((sx + sy) x size x
// 0.5) held to 2..64 unless both factors lie within 0.001 of 1. The dots
// depend on the whole box: the op answers dependsOnWholeRegion and
// needsWholeArea.
//
// Failures: 1 "The process has run out of virtual memory" at
// "POINTILLIZE_EFFECT::setAttributes( const BBOX& bbox, \t\t\t\tBoolean
// use_alpha, Boolean invert_alpha )" (all buffers freed),
// "POINTILLIZE_EFFECT::_perform( )", "POINTILLIZE_EFFECT::POINTILLIZE_EFFECT(
// )" (no background colour), "POINTILLIZE_EFFECT::duplicate( )",
// "POINTILLIZE_OP::POINTILLIZE_OP( )" and "POINTILLIZE_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )"; a failure of a read, the progress or a
// write ends the pass at once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/effects/framework/replaying_effect.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class COLOR;
class GEOM_INTERP;

class POINTILLIZE_EFFECT : public REPLAYING_EFFECT<POINTILLIZE_EFFECT, EFFECT> {
public:
    static constexpr Otype CLASS_ID = 179;
    static constexpr std::uint32_t BODY_SIZE = 24;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t POINT_SIZE_OFFSET = 4;
    static constexpr std::size_t DENSITY_OFFSET = 8;
    static constexpr std::size_t VARIANCE_OFFSET = 12;
    static constexpr std::size_t OVERLAP_OFFSET = 16;
    static constexpr std::size_t STATE_OFFSET = 20;
    static constexpr int BACKGROUND_LINK = 1;
    static constexpr std::int32_t NEW_POINT_SIZE = 3;
    static constexpr std::int32_t NEW_DENSITY = 100;
    static constexpr float NEW_VARIANCE = 10.0f;
    static constexpr std::int32_t DENSITY_HIGHEST = 1000;
    static constexpr std::int32_t DOT_HIGHEST = 1024;
    static constexpr const char* DUPLICATE_LOCATION = "POINTILLIZE_EFFECT::duplicate( )";

    // New (detached): size 3, density 100, variance 10.0, no overlap, a red
    // background, state 0, carrying its state on. Loaded: the stored body
    // and background, replaying from the recorded state.
    explicit POINTILLIZE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // Deletes the background colour (a file unloading the effect keeps it).
    ~POINTILLIZE_EFFECT() override;

    void setPointSize(std::int32_t size) noexcept { setBodyInt32(POINT_SIZE_OFFSET, size); }
    std::int32_t viewPointSize() const noexcept { return viewBodyInt32(POINT_SIZE_OFFSET); }
    void setDensity(std::int32_t density) noexcept { setBodyInt32(DENSITY_OFFSET, density); }
    std::int32_t viewDensity() const noexcept { return viewBodyInt32(DENSITY_OFFSET); }
    void setColorVariance(float variance) noexcept { setBodyFloat(VARIANCE_OFFSET, variance); }
    float viewColorVariance() const noexcept { return viewBodyFloat(VARIANCE_OFFSET); }
    void setPointOverlap(std::int32_t on) noexcept { viewBody()[OVERLAP_OFFSET] = static_cast<std::uint8_t>(on); }
    std::uint8_t viewPointOverlap() const noexcept { return viewBody()[OVERLAP_OFFSET]; }
    // The background colour (null when it could not be made).
    COLOR* viewBackgroundColor() const noexcept;
    // The given colour copied into the background colour; an effect without
    // one takes a duplicate of it.
    void setBackgroundColor(COLOR* colour);

    // ----- EFFECT slots

    // The base's preparation, then the background as one pixel of the work
    // type.
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the windows, masks and strips (a second call frees nothing more).
    void releaseBuffers() override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // One thread: one random sequence and the carried strips.
    Boolean performsByTiles() override { return FALSE; }
    // The dot, the box and the tile grid (the first box only), the windows
    // and strips, and the starting state.
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // Another pointillize effect with an equal background and the same size,
    // density, variance and overlap flag.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another pointillize effect: the background, size, density,
    // variance, overlap flag and recorded state.
    void copyParametersTo(EFFECT* other) override;
    // Size and density trunc((v2 - v1) t + v1), the variance in whole
    // levels, between the two stored versions when the second is newer; then
    // the background's own key frames. TRUE when either changed.
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;

    // ----- The pass (exposed for the tests)
    std::int32_t viewDot() const noexcept { return dot_; }
    std::int32_t viewTileRows() const noexcept { return tile_rows_; }
    std::int32_t viewTileColumns() const noexcept { return tile_columns_; }
    // The disc of the pass (d x d cells, row by row) and its set cells.
    const std::vector<std::uint8_t>& viewDisc() const noexcept { return disc_; }
    std::uint32_t viewDotArea() const noexcept { return area_; }

private:
    struct TILE_PLACE {
        std::int32_t a, b, top, left;
    };
    // The cells a dot paints: offsets (in pixels) from the dot's corner in
    // the source window and in the output window.
    struct DOT_CELLS {
        std::uint32_t count = 0;
        std::uint32_t source[9] = {};
        std::uint32_t output[9] = {};
    };
    void runTile(const TILE_PLACE& tile, std::uint8_t* work, std::uint32_t dots, std::uint8_t* source);
    void cut(std::uint8_t* work, std::int32_t x, std::int32_t y, std::int32_t j, std::int32_t i) const;
    // The dot at (x, y) of the windows: its cut disc (d x d) made a list of
    // cells, then painted.
    void paint(const std::uint8_t* work, std::int32_t x, std::int32_t y, const std::uint8_t* source);
    void paintCells(const std::uint32_t* from, const std::uint32_t* to, std::uint32_t count, std::int32_t x,
                    std::int32_t y, const std::uint8_t* source);
    template <int BPP, bool ALPHA>
    void paintAs(const std::uint32_t* from, const std::uint32_t* to, std::uint32_t count, std::int32_t x,
                 std::int32_t y, const std::uint8_t* source);
    void setCentre(std::int32_t row, std::int32_t column) noexcept {
        centre_bits_[static_cast<std::size_t>(row) * bit_words_ + (static_cast<std::uint32_t>(column) >> 6)] |=
            std::uint64_t{1} << (column & 63);
    }
    const std::uint64_t* centreRow(std::int32_t row) const noexcept {
        return centre_bits_.data() + static_cast<std::size_t>(row) * bit_words_;
    }
    template <int BPP, bool ALPHA>
    void layBackground(std::uint8_t* out, const std::uint8_t* source, std::int32_t row0, std::int32_t col0);

    std::int32_t dot_ = 1, m_ = 0, h_ = 0;
    std::int32_t tw_ = 0, th_ = 0;
    std::int32_t tile_rows_ = 0, tile_columns_ = 0;
    std::int32_t sw_ = 0, sh_ = 0;  // the source window
    std::int32_t bpp_ = 0;
    bool alpha_ = true;
    BBOX box_;  // store pixels
    std::uint8_t background_[8] = {};
    std::vector<std::uint8_t> output_;        // (tw + m) x (th + m) pixels
    // The centres over the source window, one bit a place: sh + m rows
    // (the last ones stay clear) of bit_words_ words, the bits past sw
    // clear.
    std::vector<std::uint64_t> centre_bits_;
    std::size_t bit_words_ = 0;
    std::vector<std::uint8_t> right_centres_; // th x m
    std::vector<std::uint8_t> bottom_centres_;// CT x m x tw
    std::vector<std::uint8_t> right_strip_;   // (th + m) x m pixels
    std::vector<std::uint8_t> bottom_strips_; // CT x m x (tw + m) pixels
    std::vector<std::uint8_t> packed_;        // th x tw pixels
    std::vector<std::uint8_t> disc_;          // d x d
    std::vector<std::uint32_t> cells_from_, cells_to_;  // d x d: a dot's cells
    // The dots of up to 3 x 3 for each set of their eight neighbouring
    // centres (bit k the k-th neighbour, row by row, the dot's own place
    // left out; one entry when nothing can cut): the disc already cut.
    std::vector<DOT_CELLS> dot_cells_;
    std::uint32_t area_ = 0;
    std::uint32_t modulus_ = 1;  // of the colour draws
    // What a cut against a centre at each offset (rows, then columns, from
    // -(d - 2) to d - 2) leaves of a dot (d x d a mask), for the small dots.
    std::vector<std::uint8_t> cut_masks_;
    // Exact divisions by the pass's divisors: a / b as (a x m) >> 64 with
    // m := floor((2^64 - 1) / b) + 1 (b above 1), for 32-bit a.
    struct DIVISOR {
        std::uint64_t magic = 0;
        std::uint32_t value = 1;
        void set(std::uint32_t b) noexcept {
            value = b;
            magic = b > 1 ? ~std::uint64_t{0} / b + 1 : 0;
        }
        std::uint32_t quotient(std::uint32_t a) const noexcept {
            if (value <= 1) return a;
            return static_cast<std::uint32_t>((static_cast<unsigned __int128>(magic) * a) >> 64);
        }
        std::uint32_t remainder(std::uint32_t a) const noexcept {
            if (value <= 1) return 0;
            const std::uint64_t low = magic * a;
            return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * value) >> 64);
        }
    };
    DIVISOR modulus_divisor_, spread_divisor_, width_divisor_;
    std::vector<DIVISOR> count_divisors_;  // 1 .. d x d, for the small dots
};

class POINTILLIZE_OP
    : public EFFECT_OP_OF<POINTILLIZE_OP, POINTILLIZE_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 178;
    static constexpr std::int16_t KIND = 47;
    static constexpr std::int32_t SCALE_LOW = 2;
    static constexpr std::int32_t SCALE_HIGH = 64;
    static constexpr const char* NEW_LOCATION = "POINTILLIZE_OP::POINTILLIZE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "POINTILLIZE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit POINTILLIZE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    POINTILLIZE_EFFECT* viewPointillizeEffect() const noexcept;
    // The effect's parameters, as given.
    void setPointSize(std::int32_t size) noexcept;
    void setDensity(std::int32_t density) noexcept;
    void setColorVariance(float variance) noexcept;
    void setBackgroundColor(COLOR* colour);
    void setPointOverlap(std::int32_t on) noexcept;
    // The interpreter link, size, density, variance, background and overlap
    // flag (0s and null without an effect).
    void viewParameters(GEOM_INTERP** interp, std::int32_t* size, std::int32_t* density, float* variance,
                        COLOR** background, std::uint8_t* overlap) const;
    // The dots are laid from the corner of the op's area.
    Boolean dependsOnWholeRegion() override { return TRUE; }
    Boolean needsWholeArea() override { return TRUE; }
    // The common duplicate; the copy's effect replays its recorded state.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;

protected:
    void scaleEffectBy(float x_factor, float y_factor) override;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's "PointillizeOp".
void registerPointillizeClasses();
