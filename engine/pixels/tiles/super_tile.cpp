/*
 * Feeds a sliding matrix window with integer channel values, including where the window hangs over
 * the edges of one tile. initExtensions sizes a single buffer for the border bands of the eight
 * neighbours, attachTile picks the centre tile, initForPixVec loads the bands the walk will touch
 * and delivers the first full window, and loadNextLineThroughBands then adds one matrix column or
 * row per step. They must be called in that order, since each relies on fields the previous one
 * set. Centre pixels are read in place from the tile; pixels of a band that is not loaded read as
 * zero.
 */
#include "engine/pixels/tiles/super_tile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_INIT_EXTENSIONS =
    "SUPER_TILE::initExtensions( PIX_STORE *new_pix_store_ptr, Otype pix_vec_pixel_type, const LONG_POINT& "
    "pix_matrix_hotspot, long  pix_matrix_width, long  pix_matrix_height )";
constexpr const char* LOC_INIT_FOR_PIX_VEC =
    "SUPER_TILE::initForPixVec( PIX_VEC *pix_vec_ptr, long *count_ptr, long *chan_ptr, Boolean normalize )";

// Row and column offsets of the bands, in the order NW, N, NE, W, E, SW, S, SE.
constexpr int BAND_ROW[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int BAND_COLUMN[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

// Band 0 (NW) is the top bit and band 7 (SE) the lowest, so N is 0x40 and E is 0x08. Both flags_
// and loaded_ use this layout, and the edge masks in attachTile depend on it.
constexpr std::uint8_t bandBit(int band) { return static_cast<std::uint8_t>(0x80u >> band); }

int bandOf(int row, int column) {
    for (int k = 0; k < 8; ++k) {
        if (BAND_ROW[k] == row && BAND_COLUMN[k] == column) return k;
    }
    // Only the centre (0, 0) gets here from offsets of -1 to 1; pixelAt handles the centre first,
    // so it can use the result as an index.
    return -1;
}

}  // namespace

SUPER_TILE::~SUPER_TILE() { delete[] buffer_; }

void SUPER_TILE::initExtensions(PIX_STORE* store, Otype vec_type, const LONG_POINT& hotspot, std::int32_t width,
                                std::int32_t height) {
    ENGINE_ROUTINE;
    // Everything is checked before anything is kept.
    if (width <= 0) {
        reportError(SUPER_TILE_BAD_WIDTH, "Pix. Matrix Width should be > 0", LOC_INIT_EXTENSIONS);
        return;
    }
    if (height <= 0) {
        reportError(SUPER_TILE_BAD_HEIGHT, "Pix. Matrix Height should be > 0", LOC_INIT_EXTENSIONS);
        return;
    }
    if (hotspot.x < 0 || hotspot.x >= width) {
        reportError(SUPER_TILE_BAD_HOTSPOT, "matrix hotspot_x is out of range.", LOC_INIT_EXTENSIONS);
        return;
    }
    if (hotspot.y < 0 || hotspot.y >= height) {
        reportError(SUPER_TILE_BAD_HOTSPOT, "matrix hotspot_y is out of range.", LOC_INIT_EXTENSIONS);
        return;
    }
    // vec_type indexes pixChannelCount and is the column of the conversion table, whose rows are
    // 15 entries long.
    if (!store || vec_type < 0 || vec_type >= 15) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_INIT_EXTENSIONS);
        return;
    }
    // The store's geometry alone: no page is read (a worker of a
    // tile-parallel pass may prepare its super tile).
    std::uint32_t tile_w = 0, tile_h = 0;
    store->viewTileSize(&tile_w, &tile_h);
    const auto tw = static_cast<std::int32_t>(tile_w), th = static_cast<std::int32_t>(tile_h);
    const Otype type = store->pixelType();
    const std::int32_t bpp = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (tw <= 0 || th <= 0 || bpp <= 0) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_INIT_EXTENSIONS);
        return;
    }
    // A band is copied from the one adjacent tile, so the extensions must stay below a tile's
    // size. With tiles 256 high, a matrix of 256 rows (255 of extension) passes and one of 257 is
    // refused.
    if (height - 1 >= th) {
        reportError(SUPER_TILE_TOO_HIGH, "Sum of vertical extensions is more than or equal to the tile height",
                    LOC_INIT_EXTENSIONS);
        return;
    }
    if (width - 1 >= tw) {
        reportError(SUPER_TILE_TOO_WIDE, "Sum of horizontal extensions is more than or equal to the tile width",
                    LOC_INIT_EXTENSIONS);
        return;
    }
    // The sum is the W and E bands, one zero row of tile width, then the full-width strips above
    // and below. For 256 x 256 tiles and a 3 x 3 matrix that is 512 + 256 + 516 = 1284 pixels, or
    // 5136 bytes at 4 bytes each. The byte count is rounded up to a multiple of 4.
    const std::int64_t pixels =
        std::int64_t{width - 1} * th + tw + std::int64_t{height - 1} * (std::int64_t{width} + tw - 1);
    const std::int64_t bytes = (pixels * bpp + 3) & ~std::int64_t{3};
    auto* buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)];
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT_EXTENSIONS);
        return;
    }
    // The old buffer goes only once the new one exists, so a failed call leaves the earlier setup
    // usable.
    delete[] buffer_;
    buffer_ = buffer;
    buffer_bytes_ = bytes;
    // Only the zero row is cleared; band memory is read only after its bit in loaded_ is set.
    std::memset(buffer_, 0, static_cast<std::size_t>(tw) * bpp);
    store_ = store;
    tw_ = tw;
    th_ = th;
    bpp_ = bpp;
    store_type_ = type;
    vec_type_ = vec_type;
    vec_channels_ = pixChannelCount[vec_type];
    to_int_ = pixToAlphaIntTable[static_cast<std::size_t>(type) * 15 + vec_type];
    // True only when source and target types agree and each channel takes one byte, so deliverRun
    // may copy bytes without converting.
    bytes_are_values_ = type == vec_type && (type == RGBA8 || type == CMYKA8) && vec_channels_ == bpp;
    mw_ = width;
    mh_ = height;
    hx_ = hotspot.x;
    ex_ = width - hotspot.x - 1;
    hy_ = hotspot.y;
    ey_ = height - hotspot.y - 1;
    // Band offsets in pixels.
    std::int64_t at = tw;
    for (int k = 0; k < 8; ++k) {
        band_offset_[k] = at;
        const std::int32_t bw = BAND_COLUMN[k] < 0 ? hx_ : (BAND_COLUMN[k] > 0 ? ex_ : tw_);
        const std::int32_t bh = BAND_ROW[k] < 0 ? hy_ : (BAND_ROW[k] > 0 ? ey_ : th_);
        at += std::int64_t{bw} * bh;
    }
    // The new geometry drops the attached tile, so attachTile must run again before initForPixVec
    // accepts a vector.
    tile_ = nullptr;
    flags_ = 255;
    loaded_ = 0;
    mode_ = IDLE;
    fast_columns_ = false;
}

void SUPER_TILE::attachTile(TILE* tile) {
    ENGINE_ROUTINE;
    if (!tile || !store_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SUPER_TILE::attachTile( TILE * )");
        return;
    }
    tile->viewTileIndex(&tile_row_, &tile_column_);
    std::uint32_t rows = 0, columns = 0;
    store_->viewTileCounts(&rows, &columns);
    tile_ = tile;
    // The tile's pixel address is kept, not its contents, so it must remain valid until the walks
    // over this tile are finished.
    pixels_ = tile->viewPixels();
    tile_row_bytes_ = tile->viewRowBytes();
    scale_ = tile->viewScale() > 0 ? tile->viewScale() : 1;
    tile->viewOrigin(&origin_x_, &origin_y_);
    // The origin is brought to the tile's own scale, as initForPixVec does with the vector
    // position. At scale 2, x 600, origin 512 and hotspot 1 give 300 - 256 - 1 = 43 as the
    // window's left column.
    origin_x_ /= scale_;
    origin_y_ /= scale_;
    // A set bit means the neighbour exists and its band is still to be loaded. The masks drop the
    // neighbours beyond the store's edge: 0x1F the northern three, 0x6B the western, 0xF8 the
    // southern and 0xD6 the eastern. Those bands never become loaded and so read as zero.
    flags_ = 255;
    if (tile_row_ == 0) flags_ &= 0x1F;
    if (tile_column_ == 0) flags_ &= 0x6B;
    if (static_cast<std::uint32_t>(tile_row_) + 1 >= rows) flags_ &= 0xF8;
    if (static_cast<std::uint32_t>(tile_column_) + 1 >= columns) flags_ &= 0xD6;
    loaded_ = 0;
    mode_ = IDLE;
    fast_columns_ = false;
    lines_left_ = 0;
}

// Takes tile coordinates, negative to the west and north. Beyond the tile they must stay within
// the extensions (x from -hx_ to tw_ + ex_ - 1, y likewise), because the band offset is computed
// without a check.
const std::uint8_t* SUPER_TILE::pixelAt(std::int32_t x, std::int32_t y) const noexcept {
    const int dc = x < 0 ? -1 : (x >= tw_ ? 1 : 0);
    const int dr = y < 0 ? -1 : (y >= th_ ? 1 : 0);
    if (dc == 0 && dr == 0) return pixels_ + y * tile_row_bytes_ + std::ptrdiff_t{x} * bpp_;
    const int band = bandOf(dr, dc);
    if (!(loaded_ & bandBit(band))) return buffer_;  // the zero row
    const std::int32_t bw = dc < 0 ? hx_ : (dc > 0 ? ex_ : tw_);
    const std::int32_t bx = dc < 0 ? x + hx_ : (dc > 0 ? x - tw_ : x);
    const std::int32_t by = dr < 0 ? y + hy_ : (dr > 0 ? y - th_ : y);
    return buffer_ + (band_offset_[band] + std::int64_t{by} * bw + bx) * bpp_;
}

// Copies the strip of the neighbour that touches the centre tile, for example its last hx_ columns
// for W, and packs the rows at the band's own width. band_source_, when set, replaces the store as
// the source.
void SUPER_TILE::loadBand(int band) {
    ENGINE_ROUTINE;
    const int dr = BAND_ROW[band], dc = BAND_COLUMN[band];
    const std::int32_t bw = dc < 0 ? hx_ : (dc > 0 ? ex_ : tw_);
    const std::int32_t bh = dr < 0 ? hy_ : (dr > 0 ? ey_ : th_);
    PIX_STORE* from_store = band_source_ ? band_source_ : store_;
    TILE* tile = nullptr;
    from_store->viewPreviousTile(tile_row_ + dr, tile_column_ + dc, &tile);
    if (statusFailed()) return;
    const std::int32_t sx = dc < 0 ? tw_ - hx_ : 0;
    const std::int32_t sy = dr < 0 ? th_ - hy_ : 0;
    std::uint8_t* to = buffer_ + band_offset_[band] * bpp_;
    const std::uint8_t* from = tile->viewPixels();
    for (std::int32_t r = 0; r < bh && from; ++r) {
        std::memcpy(to + std::ptrdiff_t{r} * bw * bpp_, from + (sy + r) * tile->viewRowBytes() + std::ptrdiff_t{sx} * bpp_,
                    static_cast<std::size_t>(bw) * bpp_);
    }
    from_store->releaseTile(tile);
    if (statusFailed()) return;
    // Reached only on success: a failed band stays pending and is tried again by the next walk
    // that needs it.
    flags_ = static_cast<std::uint8_t>(flags_ & ~bandBit(band));
    loaded_ = static_cast<std::uint8_t>(loaded_ | bandBit(band));
}

// The rectangle is in tile coordinates with both ends inclusive. Bands already loaded for this
// tile are skipped, so later walks reuse them.
void SUPER_TILE::loadBands(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    ENGINE_ROUTINE;
    for (int k = 0; k < 8; ++k) {
        const std::uint8_t bit = bandBit(k);
        if (!(flags_ & bit)) continue;
        const int dr = BAND_ROW[k], dc = BAND_COLUMN[k];
        const std::int32_t x0 = dc < 0 ? -hx_ : (dc > 0 ? tw_ : 0);
        const std::int32_t x1 = dc < 0 ? -1 : (dc > 0 ? tw_ + ex_ - 1 : tw_ - 1);
        const std::int32_t y0 = dr < 0 ? -hy_ : (dr > 0 ? th_ : 0);
        const std::int32_t y1 = dr < 0 ? -1 : (dr > 0 ? th_ + ey_ - 1 : th_ - 1);
        // An extension of 0 gives x1 < x0 or y1 < y0, which marks an empty band with nothing to
        // fetch.
        if (x1 < x0 || y1 < y0 || right < x0 || left > x1 || bottom < y0 || top > y1) continue;
        loadBand(k);
        if (statusFailed()) return;
    }
}

void SUPER_TILE::deliver(const std::uint8_t* pixel, std::int32_t*& out) const {
    std::int32_t values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (to_int_) to_int_(pixel, values);
    // Scales the other channels by 255 over the first one, in integers: a first value of 128 turns
    // 64 into 127. A first value of 0 leaves the pixel as it is, which also avoids dividing by
    // zero.
    if (normalize_ && values[0] != 0) {
        for (std::int32_t i = 1; i < vec_channels_; ++i) values[i] = values[i] * 255 / values[0];
    }
    for (std::int32_t i = 0; i < vec_channels_; ++i) *out++ = values[i];
}

void SUPER_TILE::deliverRun(const std::uint8_t* pixel, std::ptrdiff_t step, std::int32_t n,
                            std::int32_t*& out) const {
    if (bytes_are_values_ && !normalize_) {
        // The pixel's own bytes are its values: no conversion to call.
        const std::int32_t channels = vec_channels_;
        for (std::int32_t k = 0; k < n; ++k, pixel += step) {
            for (std::int32_t i = 0; i < channels; ++i) *out++ = pixel[i];
        }
        return;
    }
    for (std::int32_t k = 0; k < n; ++k, pixel += step) deliver(pixel, out);
}

// Line `line` of the walk: a matrix column in row mode, else a matrix row.
// The part inside the centre tile goes as one run; band pixels one by one.
void SUPER_TILE::deliverLine(std::int32_t line, std::int32_t*& out) const {
    const bool column = mode_ == ROW;
    const std::int32_t count = column ? mh_ : mw_;
    for (std::int32_t k = 0; k < count;) {
        const std::int32_t x = column ? line : c_ + k, y = column ? d_ + k : line;
        if (x >= 0 && x < tw_ && y >= 0 && y < th_) {
            const std::int32_t run = column ? std::min(count - k, th_ - y) : std::min(count - k, tw_ - x);
            deliverRun(pixels_ + y * tile_row_bytes_ + std::ptrdiff_t{x} * bpp_, column ? tile_row_bytes_ : bpp_, run,
                       out);
            k += run;
        } else {
            deliver(pixelAt(x, y), out);
            ++k;
        }
    }
}

void SUPER_TILE::initForPixVec(PIX_VEC* vec, std::int32_t* count_ptr, std::int32_t* chan_ptr, Boolean normalize) {
    ENGINE_ROUTINE;
    normalize_ = normalize;
    const Otype kind = vec ? vec->viewKind() : 0;
    if (kind < 2 || kind > 7) {
        reportError(SUPER_TILE_UNKNOWN_VEC, "Unknown Pix_Vec type", LOC_INIT_FOR_PIX_VEC);
        return;
    }
    if (!tile_ || !buffer_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_INIT_FOR_PIX_VEC);
        return;
    }
    const std::int32_t n = vec->viewCount();
    c_ = vec->viewX() / scale_ - origin_x_ - hx_;
    d_ = vec->viewY() / scale_ - origin_y_ - hy_;
    // e and f are exclusive ends, stretched by n - 1 to cover the whole walk. All bands are
    // therefore loaded here and the later steps fetch no tile. With a matrix 3 wide and n = 10,
    // the walk spans 12 columns: 3 delivered now and 9 one at a time.
    std::int32_t e = c_ + mw_, f = d_ + mh_;
    MODE mode = SINGLE;
    if ((kind == 4 || kind == 5) && n >= 2) {
        mode = ROW;
        e += n - 1;
    } else if ((kind == 6 || kind == 7) && n >= 2) {
        mode = COLUMN;
        f += n - 1;
    }
    // Stays idle while bands load, so a failure leaves no walk for loadNextLineThroughBands to
    // continue.
    mode_ = IDLE;
    fast_columns_ = false;
    loadBands(c_, d_, e - 1, f - 1);
    if (statusFailed()) return;
    // Must be set before the first deliverLine, which takes its direction from mode_.
    mode_ = mode;
    std::int32_t* out = chan_ptr;
    if (mode == ROW) {
        for (std::int32_t i = 0; i < mw_; ++i) deliverLine(c_ + i, out);
        next_line_ = c_ + mw_;
    } else {
        for (std::int32_t j = 0; j < mh_; ++j) deliverLine(d_ + j, out);
        next_line_ = d_ + mh_;
    }
    lines_left_ = n - 1 > 0 ? n - 1 : 0;
    if (mode == SINGLE) {
        mode_ = IDLE;
        lines_left_ = 0;
    }
    // Holds only if every matrix row lies inside the centre tile and pixels are four plain bytes.
    // It says nothing about x: columns may still fall in the W or E band.
    fast_columns_ = mode == ROW && pixels_ && bytes_are_values_ && !normalize_ && vec_channels_ == 4 && bpp_ == 4 && d_ >= 0 &&
                    d_ + mh_ <= th_;
    *count_ptr = n - 1 > 0 ? n - 1 : 0;
}

// Writes one line of vec_channels_ values per pixel, mh_ pixels in row mode and mw_ in column
// mode. Once the last line is out the walk turns idle, and further calls leave chan untouched.
void SUPER_TILE::loadNextLineThroughBands(std::int32_t* chan) {
    if (mode_ == IDLE || lines_left_ <= 0) return;
    std::int32_t* out = chan;
    deliverLine(next_line_, out);
    ++next_line_;
    if (--lines_left_ == 0) {
        mode_ = IDLE;
        fast_columns_ = false;
    }
}
