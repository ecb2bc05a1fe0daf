// Mosaic: every square cell of the area replaced by the mean of its pixels.
//
// MOSAIC_EFFECT (class id 97, body 8, links 4) derives from EFFECT directly.
//   body 4   int32  tile size in picture pixels (3 new)
//
// The whole-area pass (initEffect, setAttributes, _perform, releaseBuffers):
//  1. The box (picture pixels) divided by the store's scale s (float 1/s,
//     truncated); C := trunc(tile size / s), at least 1 (and at most
//     32767, the most a pass's margin reaches). The cells are C x C squares
//     laid from the top-left corner of the box of the pass; the cells of the
//     last column and row are cut off by the box (and by the store).
//  2. Each cell is read from the previous version of the source store. When
//     the premultiplied-input flag is set, each pixel whose alpha a is
//     neither 0 nor 255 first has each colour c := trunc(c x (255 / a) +
//     0.5) (the factor a 32-bit float). Every byte, the alpha included, is
//     summed over all pixels of the cell (clear ones too) and divided by
//     their count (integer division). When the mean alpha A is not 255,
//     each colour m := trunc(A x m x f + 0.5), f the float nearest 1/255.
//     The cell is written with that pixel (copy mode).
//  3. A store of one grey byte without alpha is one opaque byte: its mean
//     is the mean of the bytes.
// The pass runs in the tile-parallel waves: each worker's run covers one
// tile's part of the box and lays its cells from the corner of the box of
// the whole pass (EFFECT::viewPassBox), reading the cells around its part
// as far as the margin (the tile size) reaches; its results are the same at
// every thread count and tile size.
//
// The pixel-vector pass (a pass that hands the effect the vectors of each
// tile; the whole-area predicate keeps the picture's own roads off it, but
// it is prepared at the first setTile of a pass, so that any road driving
// it works):
//  - setTile: the cell c := trunc(tile size / s) (1 for 0 or less); unless
//    it is 1, the cells of a grid aligned to multiples of c from the
//    store's origin that cover the tile are summed from the previous
//    version of the tile and its neighbours (through the pass's pinned view
//    when it set one), pixels of alpha 0 left out, and each cell's sums
//    become sum / count held to 0..the channel maximum (0 without a pixel).
//  - loadPixelData: every pixel of every vector takes its cell's mean (the
//    tile's own pixel when the cell is 1). Column vectors report -33301
//    "No implementation for pixel columns", any other unknown kind -33302
//    "Unknown Pix_Vec type", both at "MOSAIC_EFFECT::loadPixelData( )".
//
// MOSAIC_OP (class id 98, body 204, links 24, kind 15): an effect op owning a
// MOSAIC_EFFECT, two-flag constructor, no shape. setTileSize sets the tile
// size unclamped; scale (sx, sy) makes it trunc((sx + sy) x size x 0.5) held
// to 1..31 unless both factors lie within 0.001 of 1. The cells are laid from
// the corner of the op's area: the op answers dependsOnWholeRegion, so a
// change anywhere in its area replays all of it.
//
// Failures: 1 "The process has run out of virtual memory" at
// "MOSAIC_EFFECT::initEffect( )" (the cell sums), "MOSAIC_EFFECT::_perform( )"
// (the cell buffers), "MOSAIC_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr
// )", "MOSAIC_OP::MOSAIC_OP( )" and "MOSAIC_OP::duplicate( )"; a failure of
// a read, the progress or a write ends the pass at once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

inline constexpr Status_Code MOSAIC_NO_COLUMNS = -33301;
inline constexpr Status_Code MOSAIC_UNKNOWN_VECTOR = -33302;
inline constexpr const char* MSG_MOSAIC_NO_COLUMNS = "No implementation for pixel columns";
inline constexpr const char* MSG_MOSAIC_UNKNOWN_VECTOR = "Unknown Pix_Vec type";

class MOSAIC_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 97;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t TILE_SIZE_OFFSET = 4;
    static constexpr std::int32_t NEW_TILE_SIZE = 3;
    // The largest cell a pass lays (store pixels).
    static constexpr std::int32_t CELL_HIGHEST = 32767;

    // New (detached): tile size 3. Loaded: the stored body.
    explicit MOSAIC_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~MOSAIC_EFFECT() override;

    void setTileSize(std::int32_t size) noexcept { setBodyInt32(TILE_SIZE_OFFSET, size); }
    std::int32_t viewTileSize() const noexcept { return viewBodyInt32(TILE_SIZE_OFFSET); }

    // ----- EFFECT slots

    // The base's preparation (the pixel-vector pass is prepared at its
    // first setTile).
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the cell sums and buffers.
    void releaseBuffers() override;
    // The base's tile, then the means of the cells around it (the pixel-
    // vector pass, prepared here when the pass has not been).
    void setTile(TILE* tile) override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    void duplicate(EFFECT** copy) override;
    // The tile size held to 0..32767.
    void viewMargin(std::int16_t* margin) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // The box of the run in store pixels and the cell (the first box only).
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // Another mosaic effect with the same tile size.
    Boolean isEquivalent(const EFFECT* other) override;
    // The tile size into another mosaic effect.
    void copyParametersTo(EFFECT* other) override;
    // tile size := trunc((v2 - v1) t + v1) between the two stored versions
    // when the second is newer (TRUE); FALSE otherwise.
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;
    // The pixel-vector pass reads a tile's neighbours through the view.
    void setPinnedSource(PIX_STORE* view) override { pinned_ = view; }

    // ----- The pass (exposed for the tests)

    // The cell of the whole-area pass in store pixels.
    std::int32_t viewCell() const noexcept { return cell_; }
    // The cell of the pixel-vector pass (0 before its first setTile).
    std::int32_t viewVectorCell() const noexcept { return vector_cell_; }

private:
    // The cell for the pass's scale.
    std::int32_t cellForScale() const noexcept;
    // The store's box in store pixels (empty without a store).
    BBOX storeBoxInStorePixels() const;

    std::int32_t cell_ = 1;
    BBOX box_;  // the run's box, store pixels
    // The pixel-vector pass: its cell, the grid's first cell (store pixels),
    // the cells across and down, and the means (bytes per pixel a cell).
    std::int32_t vector_cell_ = 0;
    std::int32_t grid_left_ = 0, grid_top_ = 0;
    std::int32_t grid_columns_ = 0, grid_rows_ = 0;
    std::vector<std::uint8_t> means_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint8_t> cells_buffer_;
    PIX_STORE* pinned_ = nullptr;
};

class MOSAIC_OP : public EFFECT_OP_OF<MOSAIC_OP, MOSAIC_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 98;
    static constexpr std::int16_t KIND = 15;
    static constexpr std::int32_t SCALE_LOW = 1;
    static constexpr std::int32_t SCALE_HIGH = 31;
    static constexpr const char* NEW_LOCATION = "MOSAIC_OP::MOSAIC_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "MOSAIC_OP::duplicate( )";

    explicit MOSAIC_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    MOSAIC_EFFECT* viewMosaicEffect() const noexcept;
    // The effect's tile size, as given (0 without an effect).
    void setTileSize(std::int32_t size) noexcept;
    std::int32_t viewTileSize() const noexcept;
    // The tile size (0 without an effect).
    void viewMargin(std::int16_t* margin) const;
    // The cells are laid from the corner of the op's area.
    Boolean dependsOnWholeRegion() override { return TRUE; }

protected:
    void scaleEffectBy(float x_factor, float y_factor) override;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's "MosaicOp".
void registerMosaicClasses();
