// Raster paint sources: the pixels of a store as the paint of a stroke, a
// fill or a lens.
//
// SOURCE_RASTER places the store's effective box with its top-left pixel at
// (positionX, positionY) of the target. TILED_SOURCE_RASTER repeats the store
// over the whole plane: store pixel (X, Y) lies at (X - S.left + W c,
// Y - S.top + H r) for every integer column c and row r, also negative ones
// (copies are counted with floor division). Both can instead load one colour
// sampled under the middle of the list (sampleColor).
//
// Failures: -7501 "unknow tile type" for a tileKind outside 0..4 and, for a
// tiled source, for a store without pixels; a failure once the store was
// opened closes it again on a fresh status level, the first failure stays.
// The sampled pixel is copied before its alpha is made opaque: the store's
// page is only read.
//
// Pixels come only from inside the store's box. A store that is not a whole
// number of tiles has tiles reaching past it; such a tile is cut to the store
// (its inside copied into a tile of its own) before it is read, so a vector
// over the overhang keeps its bytes and each copy of a tiled store weights
// and loads every vector element under it exactly once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/pixels/store/source.h"

class PIX_STORE;
class TILE;

inline constexpr Status_Code SOURCE_RASTER_UNKNOWN_TILE_KIND = -7501;

class SOURCE_RASTER : public SOURCE {
public:
    SOURCE_RASTER();

    void setPixStore(PIX_STORE* store) noexcept { pixStore = store; }

    int sourceType() override { return SOURCE_TYPE_RASTER; }
    Boolean isColor() override { return FALSE; }
    void loadPixelData(PIX_VEC_LIST* pix_vec_list_ptr) override;
    // The box cut to the area the store covers at its position.
    virtual void clipToExtent(BBOX& box);
    virtual void _loadPixelData(PIX_VEC_LIST* pvl_ptr);

    PIX_STORE* pixStore = nullptr;
    std::int32_t positionX = 0, positionY = 0;

    // ----- Pixels made on demand
    // A source whose pixels are made a box at a time for the picture's
    // renderer (at display scale 1) instead of held in a store: with one
    // set, the renderer reads it in place of pixStore.
    class BAND_SOURCE {
    public:
        virtual ~BAND_SOURCE() = default;
        // The box its pixels cover, from its top-left pixel at (0, 0).
        virtual BBOX viewBox() = 0;
        // The RGBA8 pixels of the box (inside viewBox; rows top to bottom
        // over successive calls) into out, row after row; false after a
        // failure (on the status stack).
        virtual bool readRGBA(const BBOX& box, std::uint8_t* out) = 0;
    };
    BAND_SOURCE* bandSource = nullptr;

    Boolean sampleColor = FALSE;
    Boolean noMask = FALSE;
    float sampleStep = 1.0f;
    float sampleCounter = 1.001f;
    std::int32_t sampleX = 0, sampleY = 0;
    std::int32_t sampleFlag = 0;
    std::int32_t tileKind = 0;

protected:
    // The tile of the version tileKind names (-7501 at location otherwise).
    void viewKindTile(std::int32_t row, std::int32_t column, TILE** tile, const char* location);
    // One tile's pixels into the list; a vector at (vx, vy) reads the tile
    // pixel (vx - dx, vy - dy).
    void loadTile(TILE* tile, PIX_VEC_LIST* list, std::int32_t dx, std::int32_t dy, Boolean colour_only);
    // The same for a tile of the store, cut to the store's box first.
    void loadStoreTile(TILE* tile, PIX_VEC_LIST* list, std::int32_t dx, std::int32_t dy, Boolean colour_only);
    // Every tile of the store under the list's box moved by (-dx, -dy).
    void loadRange(PIX_VEC_LIST* list, std::int32_t dx, std::int32_t dy, Boolean colour_only,
                   const char* location);
    void sample(PIX_VEC_LIST* list);
    // The effective box, or the store's box when it is all zeros.
    BBOX effectiveBox() const;

private:
    // The part inside the store of a tile that reaches past it.
    std::vector<std::uint8_t> clipped_;
};

class TILED_SOURCE_RASTER : public SOURCE_RASTER {
public:
    TILED_SOURCE_RASTER();
    int sourceType() override { return SOURCE_TYPE_TILED_RASTER; }
    void loadPixelData(PIX_VEC_LIST* pix_vec_list_ptr) override;
    void _loadPixelData(PIX_VEC_LIST* pvl_ptr) override;
    // Opaque rows of a store of that type whose every pixel is opaque,
    // read through the coverage (use alpha, no noMask, no sampled
    // colour): the store is copied once here into rows of its own, which
    // loadOpaqueRow repeats. A failure reading the store: FALSE, left
    // reported.
    Boolean preparesOpaqueRows(Otype type) override;
    void loadOpaqueRow(Otype type, std::int32_t x, std::int32_t y, std::int32_t n, std::uint8_t* out) override;

private:
    std::vector<std::uint8_t> rows_;
    std::int64_t rows_width_ = 0, rows_height_ = 0;
};
