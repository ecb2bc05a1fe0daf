/*
 * Fills pixel vectors from a pixel store, either once at a set position or repeated over the plane
 * in both directions. A load opens the store, shifts the list's box into store coordinates, visits
 * each tile that box meets and closes the store again, on failure too. When sampleColor is set,
 * one store pixel is spread over the whole list instead. The repeating source can also copy a
 * fully opaque store into memory, from which whole rows are then served; preparesOpaqueRows must
 * have answered TRUE before those rows hold anything.
 */
#include "engine/pixels/store/source_raster.h"

#include <algorithm>
#include <cstring>

#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_LOAD = "SOURCE_RASTER::_loadPixelData( \t\t PIX_VEC_LIST *pvl_ptr )";
constexpr const char* LOC_TILED_LOAD = "TILED_SOURCE_RASTER::_loadPixelData( \t\t PIX_VEC_LIST *pvl_ptr )";
constexpr const char* MSG_UNKNOWN_TILE_KIND = "unknow tile type";

// Quotient rounded toward minus infinity (d > 0).
std::int64_t floorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

}  // namespace

SOURCE_RASTER::SOURCE_RASTER()
    : SOURCE(ImplConstr::detached(SOURCE::CLASS_ID, SOURCE::BODY_SIZE, SOURCE::LINK_SIZE)) {}

TILED_SOURCE_RASTER::TILED_SOURCE_RASTER() { tileKind = 2; }

// An effective box of four zeros counts as not set and gives way to the store's whole box. Edges
// are inclusive, so an effective box of just the pixel (0, 0) looks the same and is replaced too.
BBOX SOURCE_RASTER::effectiveBox() const {
    BBOX e;
    pixStore->viewEffectiveBBox(&e);
    if (e.top == 0 && e.left == 0 && e.right == 0 && e.bottom == 0) pixStore->viewBBox(&e);
    return e;
}

// An unknown tileKind is reported under the caller's location and leaves *tile as it was, so the
// status must be tested before the tile is used.
void SOURCE_RASTER::viewKindTile(std::int32_t row, std::int32_t column, TILE** tile, const char* location) {
    ENGINE_ROUTINE;
    switch (tileKind) {
        case 0: pixStore->viewUnmodTile(row, column, tile); return;
        case 1: pixStore->viewPreviousTile(row, column, tile); return;
        case 2: pixStore->viewTile(row, column, tile); return;
        case 3: pixStore->viewMarkedTile(row, column, tile); return;
        case 4: pixStore->viewBuiltTile(row, column, tile); return;
        default: reportError(SOURCE_RASTER_UNKNOWN_TILE_KIND, MSG_UNKNOWN_TILE_KIND, location);
    }
}

// With alpha in use and noMask unset, the tile goes through the list twice: loadPixVecList first,
// then fetchPixVecList, which is skipped if the first pass failed. Without alpha only the colour
// fetch runs, and colour_only has no effect.
void SOURCE_RASTER::loadTile(TILE* tile, PIX_VEC_LIST* list, std::int32_t dx, std::int32_t dy, Boolean colour_only) {
    ENGINE_ROUTINE;
    if (viewUseAlpha()) {
        if (!noMask) {
            tile->loadPixVecList(list, dx, dy, FALSE, FALSE);
            if (statusFailed()) return;
        }
        tile->fetchPixVecList(list, dx, dy, colour_only, FALSE);
    } else {
        tile->fetchPixVecListColor(list, dx, dy);
    }
}

void SOURCE_RASTER::loadStoreTile(TILE* tile, PIX_VEC_LIST* list, std::int32_t dx, std::int32_t dy,
                                  Boolean colour_only) {
    ENGINE_ROUTINE;
    BBOX full, valid;
    tile->viewBBox(full);
    tile->viewValidBBox(valid);
    // A tile wholly inside the store needs no copy, and one without pixels has nothing to copy
    // from; both go on as they are.
    if (valid == full || !tile->viewPixels()) {
        loadTile(tile, list, dx, dy, colour_only);
        return;
    }
    if (valid.isEmpty()) return;
    // A tile reaching past the store: its part inside the store, copied into
    // a tile of its own, so no pixel of the overhang reaches a vector.
    const std::int32_t s = tile->viewScale();
    // Boxes are in full-scale coordinates with inclusive edges, while the tile holds one pixel per
    // s units. With s = 4, a valid box from top 0 to bottom 11 gives (11 - 0 + 4) / 4 = 3 rows.
    const std::int64_t rows = (std::int64_t{valid.bottom} - valid.top + s) / s;
    const std::int64_t row_bytes = (std::int64_t{valid.right} - valid.left + s) / s * tile->viewPixelBytes();
    const std::uint8_t* from = tile->viewPixels() + (valid.top - full.top) / s * tile->viewRowBytes() +
                               (valid.left - full.left) / s * tile->viewPixelBytes();
    clipped_.resize(static_cast<std::size_t>(rows * row_bytes));
    for (std::int64_t r = 0; r < rows; ++r) {
        std::memcpy(clipped_.data() + r * row_bytes, from + r * tile->viewRowBytes(), static_cast<std::size_t>(row_bytes));
    }
    std::int32_t row = 0, column = 0;
    tile->viewTileIndex(&row, &column);
    // The copy is packed without row padding and carries the valid box as its own, so the same dx
    // and dy still place it correctly. It points into clipped_, which the next clipped tile
    // overwrites, so it must not outlive this call.
    TILE inside(clipped_.data(), valid, tile->viewPixelType(), row, column, s);
    loadTile(&inside, list, dx, dy, colour_only);
}

void SOURCE_RASTER::loadRange(PIX_VEC_LIST* list, std::int32_t dx, std::int32_t dy, Boolean colour_only,
                              const char* location) {
    ENGINE_ROUTINE;
    BBOX box = list->viewBBox();
    // dx and dy lead from store to list coordinates, so they are subtracted here to find the
    // tiles. With dx = 100, a list box from 120 to 180 asks for store columns 20 to 80.
    box.top -= dy;
    box.bottom -= dy;
    box.left -= dx;
    box.right -= dx;
    // The last indices start below the first ones, so the loops do not run if viewTileRange leaves
    // the range unset.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    pixStore->viewTileRange(box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            viewKindTile(r, c, &tile, location);
            if (statusFailed()) return;
            loadStoreTile(tile, list, dx, dy, colour_only);
            // A viewed tile is given back on both paths; once the status has failed,
            // releaseTileAfterFailure takes the place of releaseTile.
            if (statusFailed()) {
                pixStore->releaseTileAfterFailure(tile);
                return;
            }
            pixStore->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void SOURCE_RASTER::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (sampleColor) {
        sample(list);
        return;
    }
    _loadPixelData(list);
}

void TILED_SOURCE_RASTER::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (sampleColor) {
        sample(list);
        return;
    }
    _loadPixelData(list);
}

void SOURCE_RASTER::_loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!pixStore || !list) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_LOAD);
        return;
    }
    pixStore->open(TRUE);
    if (statusFailed()) return;
    const BBOX e = effectiveBox();
    // The offset puts the top left corner of the effective box at (positionX, positionY). With
    // e.left = 10 and positionX = 100, dx is 90 and store column 10 lands on list column 100.
    loadRange(list, positionX - e.left, positionY - e.top, FALSE, LOC_LOAD);
    if (statusFailed()) {
        openLevel();
        pixStore->close(TRUE);
        return;
    }
    pixStore->close(TRUE);
}

void TILED_SOURCE_RASTER::_loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!pixStore || !list) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_TILED_LOAD);
        return;
    }
    BBOX s;
    pixStore->viewBBox(&s);
    // The store's width and height become the divisors of floorDiv, which needs them positive, so
    // an empty store leaves here, before open.
    if (s.isEmpty()) {
        // No pixels to repeat.
        reportError(SOURCE_RASTER_UNKNOWN_TILE_KIND, MSG_UNKNOWN_TILE_KIND, LOC_TILED_LOAD);
        return;
    }
    pixStore->open(TRUE);
    if (statusFailed()) return;
    const std::int64_t w = s.viewWidth(), h = s.viewHeight();
    const BBOX& l = list->viewBBox();
    const Boolean colour_only = noMask ? FALSE : TRUE;
    if (!l.isEmpty()) {
        // Copies are numbered from the one starting at the origin, with negative numbers to the
        // left and above; rounding toward minus infinity keeps that right below zero. With w = 100
        // and a list from -30 to 150, columns -1, 0 and 1 are loaded, where plain division would
        // start at 0 and miss the first. The position fields play no part here.
        for (std::int64_t row = floorDiv(l.top, h); row <= floorDiv(l.bottom, h) && !statusFailed(); ++row) {
            for (std::int64_t column = floorDiv(l.left, w); column <= floorDiv(l.right, w); ++column) {
                const auto dx = static_cast<std::int32_t>(w * column - s.left);
                const auto dy = static_cast<std::int32_t>(h * row - s.top);
                loadRange(list, dx, dy, colour_only, LOC_TILED_LOAD);
                if (statusFailed()) break;
            }
        }
    }
    if (statusFailed()) {
        openLevel();
        pixStore->close(TRUE);
        return;
    }
    pixStore->close(TRUE);
}

Boolean TILED_SOURCE_RASTER::preparesOpaqueRows(Otype type) {
    ENGINE_ROUTINE;
    // The old rows are dropped first, so each FALSE answer leaves a width of 0 and loadOpaqueRow
    // writes nothing. The new rows are built in a local buffer and swapped in only after every
    // test has passed.
    rows_.clear();
    rows_width_ = rows_height_ = 0;
    if (type != RGBA8 || sampleColor || noMask || !viewUseAlpha() || !pixStore || pixStore->pixelType() != type)
        return FALSE;
    BBOX s;
    pixStore->viewBBox(&s);
    if (s.isEmpty()) return FALSE;
    const std::int64_t w = s.viewWidth(), h = s.viewHeight();
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w * h * 4));
    pixStore->open(TRUE);
    if (statusFailed()) return FALSE;
    bool opaque = true;
    std::int64_t copied = 0;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    pixStore->viewTileRange(s, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; opaque && r <= r1; ++r) {
        for (std::int32_t c = c0; opaque && c <= c1; ++c) {
            TILE* tile = nullptr;
            viewKindTile(r, c, &tile, LOC_TILED_LOAD);
            if (statusFailed()) break;
            BBOX full, valid, part;
            tile->viewBBox(full);
            tile->viewValidBBox(valid);
            // Only the part of the tile that is both valid and inside the store is copied, so
            // overhanging pixels neither reach the rows nor spoil the opacity test.
            valid.intersect(s, part);
            // Pixels a store does not hold (or holds at another scale)
            // take the vector road.
            if (!tile->viewPixels() || tile->viewScale() != 1 || tile->viewPixelType() != type) {
                opaque = false;
            } else if (!part.isEmpty()) {
                const std::size_t bytes = static_cast<std::size_t>(part.viewWidth()) * 4;
                copied += std::int64_t{part.viewWidth()} * part.viewHeight();
                for (std::int32_t y = part.top; y <= part.bottom; ++y) {
                    const std::uint8_t* from = tile->viewPixels() + std::int64_t{y - full.top} * tile->viewRowBytes() +
                                               std::int64_t{part.left - full.left} * 4;
                    std::uint8_t* to = rows.data() + ((y - s.top) * w + (part.left - s.left)) * 4;
                    std::memcpy(to, from, bytes);
                    // The first byte of each four is the pixel's alpha; a single value other than
                    // 255 ends the tile loops and the answer is FALSE.
                    for (std::size_t i = 0; i < bytes; i += 4) opaque = opaque && from[i] == 0xFF;
                }
            }
            pixStore->releaseTile(tile);
            if (statusFailed()) break;
        }
    }
    if (statusFailed()) {
        openLevel();
        pixStore->close(TRUE);
        return FALSE;
    }
    pixStore->close(TRUE);
    // Every pixel of the store read, each opaque.
    if (statusFailed() || !opaque || copied != w * h) return FALSE;
    rows_.swap(rows);
    rows_width_ = w;
    rows_height_ = h;
    return TRUE;
}

void TILED_SOURCE_RASTER::loadOpaqueRow(Otype, std::int32_t x, std::int32_t y, std::int32_t n, std::uint8_t* out) {
    if (rows_width_ <= 0 || n <= 0) return;
    const std::int64_t w = rows_width_, h = rows_height_;
    // Brings the coordinates into the stored block, also for negative ones: with h = 50, y = -1
    // gives -1 - (-1 * 50) = 49, the last row.
    const std::int64_t row = y - floorDiv(y, h) * h;
    std::int64_t column = x - floorDiv(x, w) * w;
    const std::uint8_t* from = rows_.data() + row * w * 4;
    std::int64_t left = n;
    while (left > 0) {
        // Each run ends at the right edge of the block and the next starts at column 0. With w =
        // 100, x = -30 and n = 150, the runs are 30 pixels from column 70, then 100, then 20.
        const std::int64_t run = std::min(left, w - column);
        std::memcpy(out, from + column * 4, static_cast<std::size_t>(run) * 4);
        out += run * 4;
        left -= run;
        column = 0;
    }
}

void SOURCE_RASTER::sample(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!pixStore || !list) return;
    const BBOX& l = list->viewBBox();
    // The sample point moves to the middle of the list's box only when the counter has passed one;
    // other calls add sampleStep and keep the old point. With a step of 0.5 and a counter of 0.25,
    // two calls raise it to 1.25 and the third moves the point and leaves 0.25.
    if (static_cast<double>(sampleCounter) >= static_cast<double>(1.001f)) {
        sampleCounter -= static_cast<float>(static_cast<std::int64_t>(sampleCounter));
        sampleFlag = 0;
        sampleX = (l.left + l.right) / 2;
        sampleY = (l.top + l.bottom) / 2;
    } else {
        sampleCounter += sampleStep;
    }
    const std::int32_t x = sampleX - positionX, y = sampleY - positionY;
    const BBOX e = effectiveBox();
    // A point outside the effective box leaves the vectors untouched and reports nothing.
    if (x < e.left || x > e.right || y < e.top || y > e.bottom) return;
    std::uint32_t tw = 0, th = 0;
    pixStore->viewTileSize(&tw, &th);
    if (tw == 0 || th == 0 || x < 0 || y < 0) return;
    TILE* tile = nullptr;
    pixStore->viewPreviousTile(static_cast<std::int32_t>(static_cast<std::uint32_t>(y) / th),
                               static_cast<std::int32_t>(static_cast<std::uint32_t>(x) / tw), &tile);
    if (statusFailed()) return;
    const Otype type = tile->viewPixelType();
    SCAN_PIXEL cursor(type, nullptr);
    tile->attach(static_cast<std::int32_t>(static_cast<std::uint32_t>(x) % tw),
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(y) % th), &cursor);
    if (statusFailed()) {
        pixStore->releaseTileAfterFailure(tile);
        return;
    }
    // A copy of the pixel, made opaque; the page itself is only read.
    std::uint8_t pixel[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The buffer holds eight bytes, so the store's pixel type must not be larger than that.
    std::memcpy(pixel, cursor.pixelAt(0), static_cast<std::size_t>(tile->viewPixelBytes()));
    pixel[0] = 255;
    tile->detach(&cursor);
    if (!statusFailed()) {
        PIX_VEC* vec = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&vec, &found); found && !statusFailed(); list->viewNext(&vec, &found)) {
            vec->storePixelsFrom(type, pixel, 0, 0);
        }
    }
    if (statusFailed()) {
        pixStore->releaseTileAfterFailure(tile);
        return;
    }
    pixStore->releaseTile(tile);
}

// Cuts the box down to where the store's pixels land when placed once at the position; it can come
// out empty. An effective box from left 10 to right 59 at positionX = 100 covers columns 100 to
// 149. Without a store, or with an empty effective box, the box stays as it was.
void SOURCE_RASTER::clipToExtent(BBOX& box) {
    if (!pixStore) return;
    const BBOX e = effectiveBox();
    if (e.isEmpty()) return;
    const BBOX placed(positionY, positionX, positionX + e.right - e.left, positionY + e.bottom - e.top);
    box.top = std::max(box.top, placed.top);
    box.left = std::max(box.left, placed.left);
    box.right = std::min(box.right, placed.right);
    box.bottom = std::min(box.bottom, placed.bottom);
}
