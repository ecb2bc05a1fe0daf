// TRANSFORM_EFFECT (abstract, class id 313, body 4, links 4): the base of
// the effects that move pixels instead of recolouring them.
//
// For every destination pixel of a vector the subclass names a source
// position (mapPixel, in whole store pixels of the source store); the pixel
// there is fetched from the previous version of the same store, so that
// pixels already written in this pass are never read back.
//
// Protocol of the vector road (loadPixelData):
//  1. For each vector of the list with a count: pixels (kinds 2, 3) and rows
//     (kinds 4, 5) are computed; a column (6, 7) reports -29200 "No
//     implementation for pixel columns", any other kind -29201 "Unknown
//     Pix_Vec type", both at "TRANSFORM_EFFECT::loadPixelData( )", ending
//     the call with the earlier vectors filled.
//  2. Pixel i of a vector at picture (px, py) is the destination d = (px / s
//     + i, py / s) in store pixels (s the store's scale factor); its source
//     (sx, sy) comes from mapPixel. A source outside the store's box divided
//     by s (each edge times 1/s, truncated) leaves the destination its own
//     pixel; so does a mapping that gives no finite position.
//  3. With the smoothing flag, the source is blended with its right, lower
//     and lower-right neighbours (only those inside): colours weighted by
//     their alphas, the mean alpha (see smoothSample).
//  4. After the list (and on every way out) the source tile the fetches kept
//     is given back.
//
// Sources: one source tile is held across consecutive fetches that fall in
// it (each effect object its own, so that the workers of a tile-parallel
// pass never share one). In such a pass the effect reads through the pass's
// pinned view of the previous pages (setPinnedSource), and answers for each
// part of a tile the box of source pixels its mapping reads
// (viewSourceBox), from the mapping of the part's border: the mappings of
// the warps are continuous and one to one over the part, so the border's
// images bound the part's.
//
// Failures: tile services' codes end the call, the first failure stays.
#pragma once

#include <cstdint>

#include "engine/model/effects/effect.h"

class PIX_STORE;
class PIX_VEC;

inline constexpr Status_Code TRANSFORM_EFFECT_COLUMNS = -29200;
inline constexpr const char* MSG_TRANSFORM_EFFECT_COLUMNS = "No implementation for pixel columns";
inline constexpr Status_Code TRANSFORM_EFFECT_BAD_VECTOR = -29201;
inline constexpr const char* MSG_TRANSFORM_EFFECT_BAD_VECTOR = "Unknown Pix_Vec type";
inline constexpr const char* LOC_TRANSFORM_LOAD = "TRANSFORM_EFFECT::loadPixelData( )";

class TRANSFORM_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 313;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // The largest pixel of a work type (alpha and four channels).
    static constexpr std::int32_t MAX_PIXEL_BYTES = 8;

    explicit TRANSFORM_EFFECT(const ImplConstr& ic);
    ~TRANSFORM_EFFECT() override;

    // ----- EFFECT slots

    // The base's preparation, then the source's size, its box in store
    // pixels and the converter from the store's type to the work type. An
    // unset store leaves -30801 "store not set".
    void initEffect(PIX_STORE* store, Otype type) override;
    // The source tile given back.
    void releaseBuffers() override;
    // The base's tile and its origin.
    void setTile(TILE* tile) override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    // TRUE: a transform without parameters of its own.
    Boolean isEquivalent(const EFFECT* other) override;
    // (isTransformEffect stays the base's FALSE: only the special transforms,
    // which move a whole area by one matrix, answer TRUE.)
    // The pass's pinned view of the previous pages (null: the store).
    void setPinnedSource(PIX_STORE* view) override;
    // A box a tile (see the top); 4 source tiles a tile for the budget.
    Boolean viewsSourceBoxes(std::int32_t* pages) override;
    void viewSourceBox(const BBOX& part, BBOX* box) override;

    // ----- Added slots, in order

    // Source of destination (x, y) in fractional store pixels (nothing in
    // the base: the outputs are left as they are).
    virtual void mapPixelF(std::int32_t x, std::int32_t y, float* src_x, float* src_y);
    // Source of destination (x, y) in store pixels (nothing in the base).
    virtual void mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y);
    // count pixels of edit, the first at the place of scan (see the top).
    virtual void _applyTransform(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count);
    // Sources of count destinations from (x, y) rightwards, each first set
    // to its destination and then given to mapPixel. The warps answer it
    // with their mapping inline (one call a run instead of one a pixel).
    virtual void mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x, std::int32_t* src_y);

    // ----- State

    void setSmoothing(Boolean on) noexcept { smoothing_ = on; }
    Boolean viewSmoothing() const noexcept { return smoothing_; }
    // Set by the last fetch: its position lay outside the source's box.
    Boolean viewOutside() const noexcept { return outside_; }
    void viewSourceSize(std::int32_t* width, std::int32_t* height) const noexcept {
        *width = source_width_;
        *height = source_height_;
    }
    // The source's box in store pixels (empty: top 0, left 0, right -1,
    // bottom -1).
    const BBOX& viewSourceBounds() const noexcept { return source_box_; }
    // TRUE while a source tile is held.
    bool holdsSourceTile() const noexcept { return cached_ != nullptr; }

    // The pixel at store position (x, y) of the source, in the work type,
    // into pixel (bytes per pixel of the work type). FALSE (the outside flag
    // set, pixel untouched) when it lies outside the source's box or a tile
    // service failed (left reported).
    bool fetchPixel(std::int32_t x, std::int32_t y, std::uint8_t* pixel);
    // The smoothed pixel for source (sx, sy) (itself inside) into pixel.
    void smoothSample(std::int32_t sx, std::int32_t sy, std::uint8_t* pixel);
    // The held source tile given back (on a fresh level when a failure is
    // pending).
    void releaseSourceTile();

protected:
    // The mapping of (x, y) with a non-finite or out-of-range result taken
    // as (x, y) itself: the helper of the subclasses' mapPixel.
    static void keepFinite(double fx, double fy, std::int32_t x, std::int32_t y, std::int32_t* src_x,
                           std::int32_t* src_y) noexcept;

private:
    std::int32_t origin_x_ = 0, origin_y_ = 0;
    Boolean outside_ = FALSE;
    Boolean smoothing_ = FALSE;
    std::int32_t source_width_ = 0, source_height_ = 0;
    BBOX source_box_;
    PIX_STORE* pinned_ = nullptr;
    // The held source tile, the store it came from, its place and layout.
    TILE* cached_ = nullptr;
    PIX_STORE* cached_store_ = nullptr;
    std::int32_t cached_row_ = -1, cached_column_ = -1;
    const std::uint8_t* cached_pixels_ = nullptr;
    std::ptrdiff_t cached_row_bytes_ = 0;
    std::int32_t cached_width_ = 0, cached_height_ = 0;
    std::int32_t source_tile_w_ = 0, source_tile_h_ = 0;
    std::int32_t source_bytes_ = 0;
    Otype from_type_ = 0;
    bool same_type_ = true;
};
