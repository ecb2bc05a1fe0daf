// AREA_EFFECT (class id 285, body 4, links 4): the base of the effects whose
// output pixel depends on a neighbourhood of source pixels (the
// convolutions, the neighbourhood filters, diffuse). It adds to EFFECT the
// geometry of the neighbourhood, the tiling of the region a whole-area pass
// processes, a tile-sized output buffer for that pass, and a SUPER_TILE (a
// tile with the bands of its neighbours) for the pixel-vector pass. It has
// no pixel arithmetic: loadPixelData and _perform are the subclasses'.
//
// The neighbourhood: a matrix of width x height source pixels around the
// hotspot (x the column, y the row, counted from the matrix's top-left
// element), set by the subclass (setNeighborhood) in its constructor or its
// initEffect. Nothing of it is stored: the body is EFFECT's.
//
// Invariants
//  1. matrix count = width x height after every setNeighborhood (the
//     hotspot is not checked here; SUPER_TILE::initExtensions and
//     CONVOLUTION::setKernel check it).
//  2. The window box is the tile box moved by (-hotspot y, -hotspot x) at
//     its top-left and grown by (height - 1) rows and (width - 1) columns:
//     the input a whole-area pass reads for one output tile.
//  3. Boxes here are in pixels of the source store (picture boxes divided by
//     the store's scale factor: each value times the single-precision 1/s,
//     truncated toward zero).
//
// A pass: initEffect (own tile buffer set: the output buffer, tile x
// bytes per pixel of the work type; clear: the super tile sized for the
// matrix) -> setAttributes (the region: the box given, clipped to the
// store's box, divided by the scale factor; the tile grid starts at the
// region's top-left; tile rows and columns cover it) -> _perform, or per
// tile setTile (handed to the super tile as well) and loadPixelData ->
// releaseBuffers (the output buffer freed). A reused effect picks up a
// changed store, scale or region at the next pass.
//
// The strides and tile counts are kept 32-bit: a window of a wide tile of
// 5-byte pixels passes 16 bits.
//
// Failures: 1 "The process has run out of virtual memory" at
// "AREA_EFFECT::AREA_EFFECT( ImplConstr )" (no super tile; the class is not
// registered) and "AREA_EFFECT::initEffect( PIX_STORE *, Otype )" (no
// output buffer); the errors of SUPER_TILE::initExtensions. A failed
// initEffect leaves the boxes and strides as they were.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/model/effects/effect.h"

class SUPER_TILE;

// A picture box divided by the scale factor (held to 1 and above) as the
// passes divide boxes: each side times the single-precision reciprocal,
// truncated toward zero; an empty box stays the canonical empty box.
inline BBOX storeBoxOf(const BBOX& box, std::int32_t scale) noexcept {
    if (box.isEmpty()) return BBOX();
    const float r = 1.0f / static_cast<float>(std::max(scale, 1));
    return BBOX(static_cast<std::int32_t>(static_cast<float>(box.top) * r),
                static_cast<std::int32_t>(static_cast<float>(box.left) * r),
                static_cast<std::int32_t>(static_cast<float>(box.right) * r),
                static_cast<std::int32_t>(static_cast<float>(box.bottom) * r));
}

// A box of store pixels multiplied back into picture pixels (the scale held
// to 1 and above): each store pixel covers scale x scale picture pixels.
inline BBOX pictureBoxOf(const BBOX& box, std::int32_t scale) noexcept {
    const std::int32_t s = std::max(scale, 1);
    return BBOX(box.top * s, box.left * s, (box.right + 1) * s - 1, (box.bottom + 1) * s - 1);
}

class AREA_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 285;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit AREA_EFFECT(const ImplConstr& ic);
    ~AREA_EFFECT() override;

    // hotspot, width and height stored, count := width x height; no checks.
    void setNeighborhood(const LONG_POINT& hotspot, std::int32_t width, std::int32_t height);

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the output buffer.
    void releaseBuffers() override;
    // EFFECT::setTile, then the super tile takes the tile as its centre
    // (when it was prepared for the pass).
    void setTile(TILE* tile) override;
    // The largest of hotspot x + 1, width - hotspot x - 1, hotspot y + 1 and
    // height - hotspot y - 1.
    void viewMargin(std::int16_t* margin) override;
    // The region and the tiling (see the top); the base remembers the four
    // arguments too.
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // TRUE (subclasses compare their parameters).
    Boolean isEquivalent(const EFFECT* other) override;
    // Hotspot, width, height and count into another area effect (any other
    // effect is left as it is).
    void copyParametersTo(EFFECT* other) override;
    // The super tile reads its neighbour bands through the view (null: from
    // the source store).
    void setPinnedSource(PIX_STORE* view) override;

    // ----- State the subclasses read
    const LONG_POINT& viewHotspot() const noexcept { return hotspot_; }
    std::int32_t viewMatrixWidth() const noexcept { return matrix_width_; }
    std::int32_t viewMatrixHeight() const noexcept { return matrix_height_; }
    std::int32_t viewMatrixCount() const noexcept { return matrix_count_; }
    const BBOX& viewRegion() const noexcept { return region_; }
    const BBOX& viewWindowBox() const noexcept { return window_box_; }
    const BBOX& viewTileBox() const noexcept { return tile_box_; }
    const LONG_POINT& viewOrigin() const noexcept { return origin_; }
    std::int32_t viewTileRows() const noexcept { return tile_rows_; }
    std::int32_t viewTileColumns() const noexcept { return tile_columns_; }
    std::int32_t viewWindowStride() const noexcept { return window_stride_; }
    std::int32_t viewTileStride() const noexcept { return tile_stride_; }
    std::uint8_t* viewOutputBuffer() const noexcept { return output_buffer_.get(); }
    SUPER_TILE* viewSuperTile() const noexcept { return super_tile_.get(); }
    // TRUE once the super tile was prepared for the pass (initEffect with the
    // own-tile-buffer flag clear, or prepareSuperTile).
    bool isSuperTileReady() const noexcept { return super_tile_ready_; }

    // The source store's box in store pixels (its picture box divided by the
    // scale factor); empty for an unset store.
    BBOX viewStoreBox() const;
    // A picture box divided by the scale factor as the passes divide boxes;
    // an empty box stays the canonical empty box.
    BBOX toStorePixels(const BBOX& box) const noexcept;
    // A box of store pixels multiplied back into picture pixels.
    BBOX toPicturePixels(const BBOX& box) const noexcept;

protected:
    // The window and tile boxes moved by the tile size across the grid:
    // to the tile (row, column) of the region's grid.
    void moveToTile(std::int32_t row, std::int32_t column) noexcept;
    // The super tile sized for the matrix over the source store and the
    // work type (no page is read). Its errors are reported.
    void prepareSuperTile();
    // The window's pixels of the previous version of the store's tiles
    // that the box (store pixels) meets, each tile its whole part of the
    // window, in the work type.
    void readWindow(PIX_STORE* store, const BBOX& needed, std::uint8_t* window);

private:
    LONG_POINT hotspot_;
    std::int32_t matrix_width_ = 0;
    std::int32_t matrix_height_ = 0;
    std::int32_t matrix_count_ = 0;
    BBOX region_;
    BBOX window_box_;
    BBOX tile_box_;
    LONG_POINT origin_;
    std::int32_t tile_rows_ = 0;
    std::int32_t tile_columns_ = 0;
    std::int32_t window_stride_ = 0;
    std::int32_t tile_stride_ = 0;
    std::unique_ptr<std::uint8_t[]> output_buffer_;
    std::unique_ptr<SUPER_TILE> super_tile_;
    bool super_tile_ready_ = false;
    PIX_STORE* pinned_source_ = nullptr;
};
