// TRANSFORM_EFFECT (the rules are in the header).
#include "engine/effects/warp/transform_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// The destinations mapped in one call of mapRow.
constexpr std::int32_t RUN = 256;
// The single-precision 1/255 of the smoothing.
constexpr float ONE_255 = 0.003921569f;

// A whole-pixel coordinate the stores can hold.
bool representable(double v) noexcept {
    // Both 32-bit limits are exact in double, so a value that passes can be cast without overflow.
    // NaN and infinities are refused first.
    return std::isfinite(v) && v >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
           v <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

TRANSFORM_EFFECT::TRANSFORM_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

TRANSFORM_EFFECT::~TRANSFORM_EFFECT() {
    ENGINE_ROUTINE;
    // A cached tile is still held from its store, so it has to be given back before the object
    // goes.
    releaseSourceTile();
}

void TRANSFORM_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // The cache is keyed by tile row and column only; a tile kept from the former store would
    // answer for the new one.
    releaseSourceTile();
    EFFECT::initEffect(store, type);
    if (statusFailed() || !store) return;
    std::uint32_t w = 0, h = 0;
    store->viewSize(&w, &h);
    if (statusFailed()) return;
    source_width_ = static_cast<std::int32_t>(w);
    source_height_ = static_cast<std::int32_t>(h);
    BBOX box;
    store->viewBBox(&box);
    // A scale factor below 1 counts as 1, which keeps the division below defined.
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    if (box.isEmpty()) {
        source_box_ = BBOX();
    } else {
        const float f = 1.0f / static_cast<float>(s);
        // Brings a box edge down to the store's scale: with s = 4 an edge at 103 becomes 25.75 and
        // is cut to 25.
        const auto cut = [f](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * f); };
        source_box_ = BBOX(cut(box.top), cut(box.left), cut(box.right), cut(box.bottom));
    }
    std::uint32_t tw = 0, th = 0;
    store->viewTileSize(&tw, &th);
    // At least 1, because fetchPixel divides coordinates by the tile size.
    source_tile_w_ = static_cast<std::int32_t>(std::max<std::uint32_t>(tw, 1));
    source_tile_h_ = static_cast<std::int32_t>(std::max<std::uint32_t>(th, 1));
    from_type_ = store->pixelType();
    // A type outside the table gets 0 bytes per pixel, and _applyTransform then returns without
    // writing.
    source_bytes_ = from_type_ > 0 && from_type_ < PIX_KERNEL_TYPES ? pixBytesPerPixel[from_type_] : 0;
    same_type_ = from_type_ == viewPixelType();
}

void TRANSFORM_EFFECT::releaseBuffers() {
    ENGINE_ROUTINE;
    releaseSourceTile();
    EFFECT::releaseBuffers();
}

void TRANSFORM_EFFECT::setTile(TILE* tile) {
    EFFECT::setTile(tile);
    // loadPixelData subtracts this origin to get positions within the tile. A null tile leaves the
    // last origin standing.
    if (tile) tile->viewOrigin(&origin_x_, &origin_y_);
}

void TRANSFORM_EFFECT::setPinnedSource(PIX_STORE* view) {
    ENGINE_ROUTINE;
    // The cached tile may come from the former view, so a change drops it; setting the same view
    // again keeps the cache.
    if (view != pinned_) releaseSourceTile();
    pinned_ = view;
}

Boolean TRANSFORM_EFFECT::isEquivalent(const EFFECT*) { return TRUE; }

void TRANSFORM_EFFECT::mapPixelF(std::int32_t, std::int32_t, float*, float*) {}

// Writes nothing. mapRow and viewSourceBox fill the outputs with the pixel's own position before
// calling, so this default acts as the identity.
void TRANSFORM_EFFECT::mapPixel(std::int32_t, std::int32_t, std::int32_t*, std::int32_t*) {}

void TRANSFORM_EFFECT::mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x,
                              std::int32_t* src_y) {
    for (std::int32_t i = 0; i < count; ++i) {
        // Set before the call because mapPixel may leave its outputs untouched to say that the
        // pixel stays.
        src_x[i] = x + i;
        src_y[i] = y;
        mapPixel(x + i, y, &src_x[i], &src_y[i]);
    }
}

void TRANSFORM_EFFECT::keepFinite(double fx, double fy, std::int32_t x, std::int32_t y, std::int32_t* src_x,
                                  std::int32_t* src_y) noexcept {
    // One bad coordinate sends both back to the pixel's own position, so a source never mixes a
    // mapped x with an unmapped y.
    if (!representable(fx) || !representable(fy)) {
        *src_x = x;
        *src_y = y;
        return;
    }
    *src_x = static_cast<std::int32_t>(fx);
    *src_y = static_cast<std::int32_t>(fy);
}

// ---------------------------------------------------------------------------
// Source fetches

void TRANSFORM_EFFECT::releaseSourceTile() {
    if (!cached_) return;
    ENGINE_ROUTINE;
    // After a failure the release runs on a level of its own, apart from the status already
    // reported.
    if (statusFailed()) openLevel();
    // Goes to the store the tile was taken from, since the pinned view or source store may have
    // changed by now.
    cached_store_->releaseTile(cached_);
    cached_ = nullptr;
    cached_store_ = nullptr;
    cached_pixels_ = nullptr;
    cached_row_ = cached_column_ = -1;
}

// Reads one source pixel, in the store's scaled coordinates, into the effect's pixel type. It
// returns false with outside_ TRUE beyond the box or the tile's real extent, and false with
// outside_ FALSE when there is no store or the tile cannot be had. The buffer is left untouched
// whenever the result is false.
bool TRANSFORM_EFFECT::fetchPixel(std::int32_t x, std::int32_t y, std::uint8_t* pixel) {
    if (x < source_box_.left || y < source_box_.top || x > source_box_.right || y > source_box_.bottom) {
        outside_ = TRUE;
        return false;
    }
    outside_ = FALSE;
    const std::int32_t row = y / source_tile_h_, column = x / source_tile_w_;
    // Neighbouring reads mostly hit the same tile, so only a change of row or column fetches
    // another. With tiles 128 wide, x = 130 lies in column 1 at tx = 2.
    if (!cached_ || row != cached_row_ || column != cached_column_) {
        ENGINE_ROUTINE;
        releaseSourceTile();
        PIX_STORE* store = pinned_ ? pinned_ : viewSourceStore();
        if (!store) return false;
        TILE* tile = nullptr;
        store->viewPreviousTile(row, column, &tile);
        if (statusFailed()) return false;
        // Recorded only after the fetch succeeded, so releaseSourceTile never hands back a tile
        // that was not obtained.
        cached_ = tile;
        cached_store_ = store;
        cached_row_ = row;
        cached_column_ = column;
        TILE_LAYOUT layout;
        tile->viewLayout(&layout);
        cached_pixels_ = layout.pixels;
        cached_row_bytes_ = layout.rowBytes;
        cached_width_ = layout.width;
        cached_height_ = layout.height;
    }
    const std::int32_t tx = x - column * source_tile_w_, ty = y - row * source_tile_h_;
    // The layout's own width and height decide here, because a tile can hold fewer pixels than the
    // nominal tile size.
    if (tx >= cached_width_ || ty >= cached_height_) {
        outside_ = TRUE;
        return false;
    }
    const std::uint8_t* p = cached_pixels_ + ty * cached_row_bytes_ + static_cast<std::ptrdiff_t>(tx) * source_bytes_;
    if (same_type_) {
        std::memcpy(pixel, p, static_cast<std::size_t>(source_bytes_));
    } else {
        std::int32_t values[8] = {};
        // Differing types go through integer cells: the source pixel is first read as values of
        // the target type, then packed in that type.
        pixToAlphaIntCell(from_type_, viewPixelType())(p, values);
        alphaIntToPixCell(viewPixelType(), viewPixelType())(pixel, values);
    }
    return true;
}

void TRANSFORM_EFFECT::smoothSample(std::int32_t sx, std::int32_t sy, std::uint8_t* pixel) {
    ENGINE_ROUTINE;
    // Byte 0 of a pixel is alpha, so n counts the colour bytes after it.
    const std::int32_t n = std::min(viewBytesPerPixel(), MAX_PIXEL_BYTES) - 1;
    if (n < 0) return;
    const std::int32_t xs[4] = {sx, sx, sx + 1, sx + 1};
    const std::int32_t ys[4] = {sy, sy + 1, sy, sy + 1};
    std::int32_t w[4] = {}, a[4] = {};
    float p[4][MAX_PIXEL_BYTES] = {};
    bool solid = true;
    for (int k = 0; k < 4; ++k) {
        std::uint8_t sample[MAX_PIXEL_BYTES] = {};
        const bool inside = fetchPixel(xs[k], ys[k], sample);
        if (statusFailed()) return;
        w[k] = inside ? 1 : 0;
        a[k] = sample[0];
        if (!inside || a[k] < 255) solid = false;
        // Divides alpha out of the stored colour: 64 under alpha 128 becomes 127.5. With alpha 0
        // the division is impossible and the colour stays 0.
        if (a[k] != 0) {
            for (std::int32_t j = 0; j < n; ++j) p[k][j] = static_cast<float>(sample[1 + j] * 255.0 / a[k]);
        }
    }
    if (solid) {
        const std::int32_t alpha = (a[0] + a[1] + a[2] + a[3]) / 4;
        for (std::int32_t j = 0; j < n; ++j) {
            pixel[1 + j] = static_cast<std::uint8_t>(static_cast<std::int32_t>(p[0][j] * static_cast<float>(alpha) * ONE_255));
        }
        pixel[0] = static_cast<std::uint8_t>(alpha);
        return;
    }
    // Counts the samples that were found, with a floor of 1 so that four misses do not divide by
    // zero.
    const std::int32_t t = std::max(w[0] + w[1] + w[2] + w[3], 1);
    // Only samples inside the source count: alphas 200, 100 and 60 with the fourth outside give
    // 360 / 3 = 120.
    const std::int32_t alpha = (w[0] * a[0] + w[1] * a[1] + w[2] * a[2] + w[3] * a[3]) / t;
    for (std::int32_t j = 0; j < n; ++j) {
        const float sum = static_cast<float>(w[0]) * p[0][j] + static_cast<float>(w[1]) * p[1][j] +
                          static_cast<float>(w[2]) * p[2][j] + static_cast<float>(w[3]) * p[3][j];
        const float mean = sum / static_cast<float>(t);
        // Multiplies alpha back in, since pixels are stored that way: a mean of 200 under alpha
        // 120 gives 94.
        pixel[1 + j] = static_cast<std::uint8_t>(static_cast<std::int32_t>(mean * static_cast<float>(alpha) * ONE_255));
    }
    pixel[0] = static_cast<std::uint8_t>(alpha);
}

// ---------------------------------------------------------------------------
// The vector road

void TRANSFORM_EFFECT::_applyTransform(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    if (!scan || !edit || count <= 0) return;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    const std::int32_t bpp = viewBytesPerPixel();
    // The pixel buffer on the stack holds MAX_PIXEL_BYTES, so a wider type must not go further.
    if (bpp <= 0 || bpp > MAX_PIXEL_BYTES || source_bytes_ <= 0) return;
    const Otype type = viewPixelType();
    // With equal types the finished pixel is copied byte for byte; otherwise storePixelFrom
    // converts it.
    const bool direct = edit->viewPixelType() == type;
    // Only the start is divided by the scale; after that each pixel of the vector is one step. A
    // start of 40 at scale 4 gives x0 = 10, and pixel 3 maps from 13.
    const std::int32_t x0 = scan->viewX() / s, y0 = scan->viewY() / s;
    std::int32_t sxs[RUN], sys[RUN];
    std::uint8_t pixel[MAX_PIXEL_BYTES] = {};
    // Works in runs so that the coordinate arrays can have a fixed size: 600 pixels go as 256, 256
    // and 88.
    for (std::int32_t start = 0; start < count; start += RUN) {
        const std::int32_t n = std::min(RUN, count - start);
        mapRow(x0 + start, y0, n, sxs, sys);
        if (statusFailed()) return;
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t i = start + k;
            bool have = fetchPixel(sxs[k], sys[k], pixel);
            if (statusFailed()) return;
            if (!have) {
                // The destination keeps its own pixel.
                have = fetchPixel(x0 + i, y0, pixel);
                if (statusFailed()) return;
                if (!have) {
                    // The source has nothing at the mapped place or at the pixel's own place, so
                    // the pixel under the scan cursor is stored instead. The continue skips the
                    // common store below, which would write a stale buffer.
                    void* own = nullptr;
                    scan->viewPixelPtr(&own, i);
                    edit->storePixelFrom(i, scan->viewPixelType(), own);
                    if (statusFailed()) return;
                    continue;
                }
            } else if (smoothing_) {
                // Runs only when the mapped pixel was found; a pixel that fell back to its own
                // position is not smoothed.
                smoothSample(sxs[k], sys[k], pixel);
                if (statusFailed()) return;
            }
            if (direct) {
                std::memcpy(edit->pixelAt(i), pixel, static_cast<std::size_t>(bpp));
            } else {
                edit->storePixelFrom(i, type, pixel);
                if (statusFailed()) return;
            }
        }
    }
}

void TRANSFORM_EFFECT::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    TILE* tile = viewTile();
    if (!list) return;
    // A source type of 0 means none was set, and the tile's own type is used.
    const Otype scan_type = viewSourceType() ? viewSourceType() : (tile ? tile->viewPixelType() : 0);
    // Errors in the loop leave it by break, not return, so the matching popCursor and the tile
    // release at the end still run.
    list->pushCursor();
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
        const std::int32_t n = v->viewCount();
        // Tested before the kind, so an empty vector of an unsupported kind raises no error.
        if (n == 0) continue;
        const Otype kind = v->viewKind();
        const bool single = kind == PIX_VEC_PIXEL || kind == PIX_VEC_PIXEL_COPY;
        const bool row = kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY;
        // The transform advances along x only, so a column cannot be processed and ends the whole
        // list with an error.
        if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
            reportError(TRANSFORM_EFFECT_COLUMNS, MSG_TRANSFORM_EFFECT_COLUMNS, LOC_TRANSFORM_LOAD);
            break;
        }
        if (!single && !row) {
            reportError(TRANSFORM_EFFECT_BAD_VECTOR, MSG_TRANSFORM_EFFECT_BAD_VECTOR, LOC_TRANSFORM_LOAD);
            break;
        }
        if (!tile) break;
        SCAN_PIXEL pixel(scan_type, nullptr);
        SCAN_PIX_ROW cursor(scan_type, 0, nullptr);
        PIX_VEC* scan = nullptr;
        if (single) {
            // Vector positions are counted from the same origin as the tile's, so subtracting that
            // origin gives the place inside the tile.
            tile->attach(v->viewX() - origin_x_, v->viewY() - origin_y_, &pixel);
            scan = &pixel;
        } else {
            tile->attach(v->viewX() - origin_x_, v->viewY() - origin_y_, static_cast<std::uint32_t>(n), &cursor);
            scan = &cursor;
        }
        if (statusFailed()) break;
        _applyTransform(scan, v, single ? 1 : n);
        {
            // The cursor goes back on a level of its own: a failure of the
            // transform stays the one reported.
            ENGINE_ROUTINE;
            if (statusFailed()) openLevel();
            if (single) {
                tile->detach(&pixel);
            } else {
                tile->detach(&cursor);
            }
        }
    }
    list->popCursor();
    // The cache lives for one list; no source tile stays held between calls.
    releaseSourceTile();
}

// ---------------------------------------------------------------------------
// Source boxes of the tile-parallel passes

Boolean TRANSFORM_EFFECT::viewsSourceBoxes(std::int32_t* pages) {
    if (pages) *pages = 4;
    return TRUE;
}

// Finds the box of source pixels needed to produce a part, in the part's own coordinates. It
// divides the part by the scale, maps its border, widens and clips the result, then multiplies
// back up.
void TRANSFORM_EFFECT::viewSourceBox(const BBOX& part, BBOX* box) {
    *box = part;
    if (part.isEmpty()) return;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    const BBOX d(part.top / s, part.left / s, part.right / s, part.bottom / s);
    std::int32_t left = d.left, right = d.right, top = d.top, bottom = d.bottom;
    const auto take = [&](std::int32_t x, std::int32_t y) {
        std::int32_t sx = x, sy = y;
        mapPixel(x, y, &sx, &sy);
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    };
    // The border of the part: the mappings keep each source coordinate
    // monotone along rows and columns, so its extremes lie there.
    for (std::int32_t x = d.left; x <= d.right; ++x) {
        take(x, d.top);
        take(x, d.bottom);
    }
    // Starts below the top row and stops above the bottom one, as the loop before has already
    // taken the corners.
    for (std::int32_t y = d.top + 1; y < d.bottom; ++y) {
        take(d.left, y);
        take(d.right, y);
    }
    // One pixel more each way: the smoothing's neighbours and the rounding
    // of single-precision lengths.
    BBOX sources(top - 1, left - 1, right + 1, bottom + 1);
    sources = sources.clippedTo(source_box_);
    BBOX result = d;
    // The part's own area stays in even if the mapping leads elsewhere, because _applyTransform
    // falls back to the pixel at the destination's own position.
    if (!sources.isEmpty()) result.expandToInclude(sources);
    // Scaling up can exceed 32 bits, so it is done in 64 and clamped. The far edges gain s - 1 to
    // cover the whole last pixel: 25 at scale 4 becomes 103.
    const auto up = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    *box = BBOX(up(std::int64_t{result.top} * s), up(std::int64_t{result.left} * s),
                up(std::int64_t{result.right} * s + s - 1), up(std::int64_t{result.bottom} * s + s - 1));
    // Division cuts toward zero, so negative edges can shrink: -5 at scale 4 becomes -1 and
    // returns as -4. Including the part again restores the lost pixel.
    box->expandToInclude(part);
}
