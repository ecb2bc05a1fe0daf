// PIX_STORE: whole-store fills, buffer writes, tile operations, the grey to
// ARGB copy, and the effective box and temporary stores of the transforms.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/tiles/tile.h"

void fillPixels(std::uint8_t* out, const std::uint8_t* pixel, std::int32_t b, std::size_t count) noexcept {
    // The copy of the first pixel below writes b bytes whatever the count, so an empty run has to
    // leave here.
    if (count == 0) return;
    const std::size_t total = count * static_cast<std::size_t>(b);
    if (b == 1) {
        std::memset(out, pixel[0], total);
        return;
    }
    // One pixel, then the bytes written so far copied after themselves.
    std::memcpy(out, pixel, static_cast<std::size_t>(b));
    // The copied stretch doubles on each pass. For b 4 and count 5, total is 20 and done goes 4,
    // 8, 16, 20, the last pass copying the 4 bytes left. more never exceeds done, so source and
    // target do not overlap, as memcpy requires, and each copy starts on a pixel boundary.
    for (std::size_t done = static_cast<std::size_t>(b); done < total;) {
        const std::size_t more = std::min(done, total - done);
        std::memcpy(out + done, out, more);
        done += more;
    }
}

BBOX PIX_STORE::viewProcessedBBox() const noexcept {
    const BBOX& e = effective_bbox_;
    // Four zero sides stand for no effective box set, and the whole store box is given instead.
    if (e.top == 0 && e.left == 0 && e.right == 0 && e.bottom == 0) return bbox_;
    return e;
}

void PIX_STORE::setEffectiveBBox(const BBOX& box) {
    ENGINE_ROUTINE;
    open(FALSE);
    if (statusFailed()) return;
    effective_bbox_ = box;
    __updateEffectiveBBox(effective_bbox_);
    if (!statusFailed()) commit();
    if (statusFailed()) {
        ENGINE_ROUTINE;
        // A new status level lets close run although a failure is pending; without it the open
        // above would stay unmatched.
        openLevel();
        close(FALSE);
        return;
    }
    close(FALSE);
}

// ---------------------------------------------------------------------------
// Buffer writes and fills

bool PIX_STORE::isTileCoveredBy(std::int32_t row, std::int32_t column, const BBOX& box, Otype type) const noexcept {
    // Scale 0 is taken as 1, since the remainders below divide by s.
    const std::int64_t s = std::max<std::uint32_t>(scale_, 1);
    // Only a buffer of the store's own type is sure to set every byte, and
    // only one whose pixels fall on the stored ones.
    if (type != pixel_type_ || box.left % s != 0 || box.top % s != 0) return false;
    BBOX tile_box;
    viewTileBBox(row, column, &tile_box);
    // Sides are inclusive. The tile has to lie within the buffer's box and within the store's box:
    // one that reaches past either could keep bytes the copy does not set, and so must not be
    // opened as a whole write.
    return tile_box.left >= box.left && tile_box.right <= box.right && tile_box.top >= box.top &&
           tile_box.bottom <= box.bottom && tile_box.left >= bbox_.left && tile_box.right <= bbox_.right &&
           tile_box.top >= bbox_.top && tile_box.bottom <= bbox_.bottom;
}

// Alpha -1 means that no alpha is set beyond what the mode itself writes.
void PIX_STORE::writeBuffer(char* buffer, const BBOX& box, std::int32_t mode) { _writeBuffer(buffer, box, mode, -1); }

// The alpha is cut, not rounded: opacity 0.5 gives 127.5 and so 127. For GRAY8 the -1 passed on
// makes _writeBuffer skip its alpha steps, as for writeBuffer.
void PIX_STORE::writeBufferWithAlpha(char* buffer, const BBOX& box, float opacity) {
    // The alpha as setUniformAlpha takes it; a type without alpha keeps its
    // pixels as written.
    const std::int32_t alpha = pixel_type_ == GRAY8 ? -1 : static_cast<std::int32_t>(opacity * 255.0f);
    _writeBuffer(buffer, box, WRITE_WHOLE, alpha);
}

// Walks the tiles the box touches, row by row, and picks how the pixels go in: as runs held back
// for by_rows, as a composite, as a whole copy or as a colour copy. An empty box or an unset store
// returns without a failure.
void PIX_STORE::_writeBuffer(char* buffer, const BBOX& box, std::int32_t mode, std::int32_t alpha) {
    ENGINE_ROUTINE;
    if (box.isEmpty() || !isSet()) return;
    // Last below first is an empty range, so the loops do nothing if viewTileRange leaves these
    // values.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(box, &r0, &c0, &r1, &c1);
    work_.first_row = r0;
    work_.first_column = c0;
    work_.last_row = r1;
    work_.last_column = c1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    const bool colours = mode == WRITE_COLORS;
    const bool whole = opacity_ == 255 && mode == WRITE_WHOLE;
    BBOX alpha_part;
    // Alphas are set just where the box and the store overlap.
    box.intersect(bbox_, alpha_part);
    const LONG_POINT zero;
    // A whole copy that sets the alpha takes the buffer's rows in order
    // across the tiles of each tile row (the tiles of the row held open),
    // each row copied with its alpha set: the buffer is read as it lies
    // instead of a tile's column of it at a time.
    const bool by_rows = whole && alpha >= 0;
    std::vector<TILE*> held;
    std::vector<TILE::BUFFER_ROWS> runs;
    if (by_rows) {
        // The lower bound of 0 is applied before the cast, which would turn a negative count into
        // a huge size.
        held.reserve(static_cast<std::size_t>(std::max(c1 - c0 + 1, 0)));
        runs.reserve(held.capacity());
    }
    const auto dropHeld = [&] {
        for (TILE*& held_tile : held) releaseTileAfterFailure(held_tile);
    };
    for (std::int32_t r = r0; r <= r1; ++r) {
        held.clear();
        runs.clear();
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            // A whole-pixel copy that covers the tile needs no zeros in a
            // page made for it.
            if (whole && isTileCoveredBy(r, c, box, pixel_type_)) {
                editWholeTile(r, c, &tile);
            } else {
                _editTile(r, c, &tile);
            }
            if (statusFailed()) return dropHeld();
            if (by_rows) {
                TILE::BUFFER_ROWS run;
                if (tile->viewAlphaCopyRows(pixel_type_, box, bytes, alpha_part, &run)) {
                    // The tile stays open past the continue, because its run is copied after the
                    // whole tile row has been gathered.
                    held.push_back(tile);
                    runs.push_back(run);
                    continue;
                }
                // With no run to hold back, the tile is copied at once, alpha included, and
                // released below as in the other modes.
                tile->copyFromBufferWithAlpha(pixel_type_, box, bytes, alpha_part, static_cast<std::uint8_t>(alpha));
            } else if (opacity_ < 255 || mode >= 0) {
                // With opacity_ below 255, whole is false, so the tile came from _editTile with
                // its present pixels for the composite to work on.
                tile->compositeBuffer(bytes, pixel_type_, nullptr, box, static_cast<std::int32_t>(opacity_), FALSE,
                                      colours ? 1 : 0, 0);
            } else if (mode == WRITE_WHOLE) {
                tile->copyFromBuffer(pixel_type_, box, bytes, FALSE);
            } else {
                tile->copyColorFromBuffer(pixel_type_, box, bytes);
            }
            // by_rows has already put the alpha in with the copy. This step serves
            // writeBufferWithAlpha on a store whose opacity_ is below 255, where the pixels were
            // composited.
            if (!statusFailed() && alpha >= 0 && !by_rows) tile->setAlphas(alpha_part, zero, alpha);
            if (statusFailed()) {
                dropHeld();
                return releaseTileAfterFailure(tile);
            }
            releaseTile(tile);
            if (statusFailed()) return dropHeld();
        }
        std::int32_t rows = 0;
        // Runs may differ in height, so the loop goes to the tallest and passes over runs that
        // have ended. Without runs, rows stays 0.
        for (const TILE::BUFFER_ROWS& run : runs) rows = std::max(rows, run.rows);
        for (std::int32_t y = 0; y < rows; ++y) {
            for (const TILE::BUFFER_ROWS& run : runs) {
                if (y < run.rows) {
                    TILE::copyWordsWithFirstByte(run.from + y * run.from_row, run.to + y * run.to_row, run.columns,
                                                 static_cast<std::uint8_t>(alpha));
                }
            }
        }
        // Released after the copy, which writes through pointers obtained from these tiles.
        for (std::size_t k = 0; k < held.size(); ++k) {
            releaseTile(held[k]);
            // Cleared so that dropHeld does not release this tile a second time if this release or
            // a later one fails.
            held[k] = nullptr;
            if (statusFailed()) return dropHeld();
        }
    }
}

void PIX_STORE::fillWithColor(COLOR* colour, float opacity) {
    ENGINE_ROUTINE;
    if (!isSet()) return;
    std::uint8_t* value = nullptr;
    colour->viewValue(pixel_type_, &value);
    if (statusFailed()) return;
    const std::int32_t b = bytesPerPixel();
    std::uint8_t pixel[5] = {0, 0, 0, 0, 0};
    // Works on a copy, so the change to byte 0 does not reach the bytes viewValue handed out.
    std::memcpy(pixel, value, static_cast<std::size_t>(b));
    pixel[0] = static_cast<std::uint8_t>(static_cast<std::int32_t>(opacity * 255.0f + 0.5f));
    // Every tile's pixels are the same bytes: they are made once and copied
    // into each tile, which is opened as a whole write (a page made for it
    // is not zeroed first).
    const std::size_t tile_bytes = std::size_t{tile_width_} * tile_height_ * static_cast<std::size_t>(b);
    std::unique_ptr<std::uint8_t[]> filled(new (std::nothrow) std::uint8_t[std::max<std::size_t>(tile_bytes, 1)]);
    if (!filled) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PIX_STORE::fillWithColor( COLOR *, float )");
        return;
    }
    fillPixels(filled.get(), pixel, b, tile_bytes / static_cast<std::size_t>(b));
    for (std::uint32_t r = 0; r < tile_rows_; ++r) {
        for (std::uint32_t c = 0; c < tile_columns_; ++c) {
            TILE* tile = nullptr;
            editWholeTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            if (statusFailed()) return;
            // Copies the full tile size for edge tiles too. The tile has to offer tile_width_ x
            // tile_height_ unpadded pixels, and none of them is left unset in a page that was not
            // zeroed.
            std::memcpy(tile->viewPixels(), filled.get(), tile_bytes);
            releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void PIX_STORE::applyTileOperation(std::int32_t operation, void* parameter, COLOR* colour, PIX_STORE* first,
                                   PIX_STORE* second, PIX_STORE* third) {
    ENGINE_ROUTINE;
    std::uint32_t rows = 0, columns = 0;
    viewTileCounts(&rows, &columns);
    std::uint8_t* value = nullptr;
    if (colour) {
        // Asks for the colour as RGBA8 whatever the store's type. Without a colour, value stays
        // null and modifyPixels gets 0.
        colour->viewValue(RGBA8, &value);
        if (statusFailed()) return;
    }
    transformProgressBegin();
    if (statusFailed()) return;
    const std::int32_t total = static_cast<std::int32_t>(rows * columns);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            // Counts from 1: with 4 columns, row 1 and column 2 report 1 * 4 + 2 + 1 = 7. It runs
            // before the tile is opened, so a failure here has no tile to release.
            transformProgressCount(static_cast<std::int32_t>(r * columns + c + 1), total);
            if (statusFailed()) return;
            TILE* tile = nullptr;
            editTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            if (statusFailed()) return;
            tile->modifyPixels(operation, parameter, reinterpret_cast<std::intptr_t>(value), first, second, third);
            if (statusFailed()) return releaseTileAfterFailure(tile);
            releaseTile(tile);
            if (statusFailed()) return;
        }
    }
    transformProgressEnd();
}

// Builds this store with the grey store's size, tile size and scale, so that tiles of the same row
// and column can be paired, then copies pair by pair. A source that is not GRAY8 returns without a
// failure and without creating anything.
void PIX_STORE::createRgbFromGray(PIX_STORE* grey) {
    ENGINE_ROUTINE;
    if (grey->pixel_type_ != GRAY8) return;
    std::uint32_t width = 0, height = 0, tw = 0, th = 0;
    grey->viewSize(&width, &height);
    if (statusFailed()) return;
    grey->viewTileSize(&tw, &th);
    float resolution = 0.0f;
    grey->viewResolution(&resolution);
    if (statusFailed()) clearError();  // a store without a resolution
    _create(width, height, RGBA8, tw, th, resolution, nullptr, static_cast<std::int32_t>(grey->scale_), FALSE, 0);
    if (statusFailed()) return;
    // Used once _create has succeeded: a later failure in the copy frees the half-made store
    // instead of leaving it behind.
    const auto fail = [&]() {
        ENGINE_ROUTINE;
        openLevel();
        freeData();
    };
    const std::int64_t s = scale_;
    for (std::uint32_t r = 0; r < tile_rows_; ++r) {
        for (std::uint32_t c = 0; c < tile_columns_; ++c) {
            TILE* to = nullptr;
            TILE* from = nullptr;
            _editTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &to);
            if (statusFailed()) return fail();
            grey->viewTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &from);
            if (statusFailed()) {
                // The target tile is already open when the grey one fails, so it is released
                // before the data is freed.
                releaseTileAfterFailure(to);
                return fail();
            }
            BBOX tb, gb, part;
            to->viewBBox(tb);
            from->viewBBox(gb);
            tb.intersect(gb, part);
            // Boxes are inclusive and count image units, s to a stored pixel, hence the step of s
            // and the divisions. At scale 2, with both tiles starting at 512, x 518 is stored
            // pixel 3: grey byte 3 and target byte 12.
            for (std::int64_t y = part.top; y <= part.bottom; y += s) {
                const std::uint8_t* g = from->viewPixels() + (y - gb.top) / s * from->viewRowBytes();
                std::uint8_t* d = to->viewPixels() + (y - tb.top) / s * to->viewRowBytes();
                for (std::int64_t x = part.left; x <= part.right; x += s) {
                    const std::uint8_t v = g[(x - gb.left) / s];
                    std::uint8_t* p = d + (x - tb.left) / s * 4;
                    // Byte 0 is the alpha, here opaque: grey 200 becomes 255, 200, 200, 200.
                    p[0] = 255;
                    p[1] = p[2] = p[3] = v;
                }
            }
            // Each tile goes back to the store it came from, and the status is read after both, so
            // a failed first release does not skip the second.
            grey->releaseTile(from);
            releaseTile(to);
            if (statusFailed()) return fail();
        }
    }
    commit();
    if (statusFailed()) return fail();
    close(FALSE);
    if (statusFailed()) return fail();
    // Comes after close because setEffectiveBBox opens, commits and closes for itself. The field
    // is passed rather than viewProcessedBBox, so an unset, all-zero box is handed on as zeros.
    setEffectiveBBox(grey->effective_bbox_);
    if (statusFailed()) return fail();
}
