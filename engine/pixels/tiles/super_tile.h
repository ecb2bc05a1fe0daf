// SUPER_TILE: a centre tile of a store plus the bands of its eight
// neighbours that a pixel matrix (a convolution kernel, a median window)
// reaches, so that a neighbourhood effect gets the matrix of every pixel of a
// vector, also near the tile's border.
//
// With the matrix width W, height H and hotspot (hx, hy) the extensions are
// hx on the left, ex = W - hx - 1 on the right, hy above and ey = H - hy - 1
// below. The extension buffer holds, in pixels of the store's type:
//   zero row (tw), NW (hy x hx), N (hy x tw), NE (hy x ex), W (th x hx),
//   E (th x ex), SW (ey x hx), S (ey x tw), SE (ey x ex)
// each band row after row with its own width; its size in bytes is
// ((W - 1) th + tw + (H - 1)(W + tw - 1)) x bytes per pixel, rounded up to a
// multiple of 4. A band is copied from the previous version of its
// neighbour tile the first time a matrix needs it; a band whose neighbour
// does not exist reads as zeros.
//
// Matrices are delivered as ints, pixel by pixel through pixToAlphaIntTable
// (alpha first, then the colour components of the vector's type); where those
// are the pixel's own bytes (RGBA8 or CMYKA8 read as themselves) the bytes are
// taken directly, a run of the centre tile at a time. The bands are read
// from the store given to initExtensions, or from another store of its
// geometry (setBandSource: a pinned view of its previous pages, which a
// worker of a tile-parallel pass may read). A row
// vector gets the matrix column by column (H values each), then one new
// column per further pixel; a column or single pixel gets it row by row (W
// values each), then one new row per further pixel.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/points.h"
#include "engine/pixels/color/pix_types.h"

class PIX_STORE;
class PIX_VEC;
class TILE;

inline constexpr Status_Code SUPER_TILE_UNKNOWN_VEC = -11900;
inline constexpr Status_Code SUPER_TILE_BAD_WIDTH = -11901;
inline constexpr Status_Code SUPER_TILE_BAD_HEIGHT = -11902;
inline constexpr Status_Code SUPER_TILE_BAD_HOTSPOT = -11903;
inline constexpr Status_Code SUPER_TILE_TOO_WIDE = -11904;
inline constexpr Status_Code SUPER_TILE_TOO_HIGH = -11905;

class SUPER_TILE {
public:
    // Neighbour bits.
    static constexpr std::uint8_t NW = 0x80, N = 0x40, NE = 0x20, W = 0x10, E = 0x08, SW = 0x04, S = 0x02,
                                  SE = 0x01;

    SUPER_TILE() = default;
    virtual ~SUPER_TILE();
    SUPER_TILE(const SUPER_TILE&) = delete;
    SUPER_TILE& operator=(const SUPER_TILE&) = delete;

    // Checks the matrix against the store's tiles (-11901..-11905) and sizes
    // the buffer (1 without memory); reads the store's geometry only, no
    // page. A failure leaves the super tile as it was.
    void initExtensions(PIX_STORE* new_pix_store_ptr, Otype pix_vec_pixel_type, const LONG_POINT& pix_matrix_hotspot,
                        std::int32_t pix_matrix_width, std::int32_t pix_matrix_height);
    // A tile of the store becomes the centre (the caller keeps the tile).
    void attachTile(TILE* tile);
    // The store the neighbour bands are read from (null: the store of
    // initExtensions); it has that store's geometry.
    void setBandSource(PIX_STORE* store) noexcept { band_source_ = store; }
    // The first matrix of the vector into chan; *count := further pixels.
    // A vector kind outside 2..7: -11900.
    void initForPixVec(PIX_VEC* pix_vec_ptr, std::int32_t* count_ptr, std::int32_t* chan_ptr, Boolean normalize);
    // The line that enters for the next pixel of the vector. A column of a
    // row vector that lies inside the centre tile, of pixels whose four bytes
    // are their values, is copied here; everything else goes the long way.
    void loadNextLine(std::int32_t* chan) {
        if (fast_columns_ && lines_left_ > 0 && next_line_ >= 0 && next_line_ < tw_) {
            const std::uint8_t* p = pixels_ + d_ * tile_row_bytes_ + std::ptrdiff_t{next_line_} * 4;
            for (std::int32_t j = 0; j < mh_; ++j, p += tile_row_bytes_, chan += 4) {
                chan[0] = p[0];
                chan[1] = p[1];
                chan[2] = p[2];
                chan[3] = p[3];
            }
            ++next_line_;
            if (--lines_left_ == 0) {
                mode_ = IDLE;
                fast_columns_ = false;
            }
            return;
        }
        loadNextLineThroughBands(chan);
    }

    std::int64_t viewBufferBytes() const noexcept { return buffer_bytes_; }
    std::uint8_t viewNeighbourFlags() const noexcept { return flags_; }
    std::uint8_t viewLoadedBands() const noexcept { return loaded_; }

private:
    enum MODE : std::uint8_t { IDLE = 0, SINGLE = 1, ROW = 2, COLUMN = 3 };
    // The pixel at (x, y) relative to the centre tile's origin (reduced).
    const std::uint8_t* pixelAt(std::int32_t x, std::int32_t y) const noexcept;
    // Loads the bands that the box (tile-relative, last column and row
    // included) reaches and that are still to be loaded.
    void loadBands(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void loadBand(int band);
    void deliver(const std::uint8_t* pixel, std::int32_t*& out) const;
    // n pixels step bytes apart.
    void deliverRun(const std::uint8_t* pixel, std::ptrdiff_t step, std::int32_t n, std::int32_t*& out) const;
    void deliverLine(std::int32_t line, std::int32_t*& out) const;
    void loadNextLineThroughBands(std::int32_t* chan);

    PIX_STORE* store_ = nullptr;
    PIX_STORE* band_source_ = nullptr;
    TILE* tile_ = nullptr;
    const std::uint8_t* pixels_ = nullptr;
    std::ptrdiff_t tile_row_bytes_ = 0;
    std::int32_t tile_row_ = 0, tile_column_ = 0;
    std::int32_t origin_x_ = 0, origin_y_ = 0;
    std::int32_t tw_ = 0, th_ = 0, bpp_ = 0;
    Otype store_type_ = 0;
    std::int32_t scale_ = 1;
    std::int32_t mw_ = 0, mh_ = 0;
    std::int32_t hx_ = 0, ex_ = 0, hy_ = 0, ey_ = 0;
    Otype vec_type_ = 0;
    std::int32_t vec_channels_ = 0;
    PixToIntFn to_int_ = nullptr;        // the store's pixel into the vector type's values
    bool bytes_are_values_ = false;      // ... which are the pixel's own bytes
    std::uint8_t* buffer_ = nullptr;
    std::int64_t buffer_bytes_ = 0;
    std::int64_t band_offset_[8] = {};  // pixels, in the order NW, N, NE, W, E, SW, S, SE
    std::uint8_t flags_ = 255;  // neighbours that exist and are still to be loaded
    std::uint8_t loaded_ = 0;   // bands loaded for the centre tile
    Boolean normalize_ = FALSE;
    // The walk: the matrix's first column and row, and the next line.
    MODE mode_ = IDLE;
    std::int32_t c_ = 0, d_ = 0;
    std::int32_t next_line_ = 0, lines_left_ = 0;
    // A row walk of four-byte pixels whose matrix rows all lie in the centre
    // tile: its columns there are copied inline.
    bool fast_columns_ = false;
};
