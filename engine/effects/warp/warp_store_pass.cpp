// The whole-area warps' walk (the rules are in the header).
#include "engine/effects/warp/warp_store_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_tile_waves.h"
#include "engine/pixels/tiles/tile.h"
#include "platform/large_buffer.h"

// Moves pixels between tiled stores and one flat buffer, with inTileWaves opening tiles and
// running the per-tile work. The warp walk finishes reading its source before it opens an output
// tile, so a kernel may sample any position of the image. The write-back and the copy into the
// work store go band by band instead, reusing one buffer, and a band must be fully read before it
// is written. Failures travel through the status stack, and a false result from a wave ends the
// walk at once.
void warpStoreByTiles(PIX_STORE* work, PIX_STORE* copy, Otype type, const WARP_ROW_KERNEL& kernel,
                      const char* location, const BBOX* part) {
    ENGINE_ROUTINE;
    // The type indexes the per-pixel tables below, so its range is checked first; a bad argument
    // returns without a report.
    if (!work || !copy || type <= 0 || type >= PIX_KERNEL_TYPES) return;
    BBOX copy_box;
    copy->viewBBox(&copy_box);
    BBOX box;
    // The box is in the copy's coordinates. With a part it has to come from the copy, because the
    // part may lie elsewhere in the work store.
    if (part) {
        box = copy_box;
    } else {
        work->viewBBox(&box);
    }
    if (box.isEmpty() || box.viewWidth() < 1 || box.viewHeight() < 1) return;
    // The part of work read (work's box itself without a part).
    const BBOX read = part ? *part : box;
    // The image's size and the buffer's come from box, while the tiles are laid out by read. A
    // part of another size would skew the rows or overrun the buffer.
    WARP_IMAGE image;
    image.width = box.viewWidth();
    image.height = box.viewHeight();
    image.pixel_bytes = pixBytesPerPixel[type];
    image.row_bytes = static_cast<std::ptrdiff_t>(image.width) * image.pixel_bytes;
    image.has_alpha = pixChannelCount[type] > pixColorChannelCount[type];

    // The source buffer: filled from the work store's tiles on the workers
    // (each tile converts its own part of the box). At scale 1 the tiles
    // cover the box, so every byte is written and none needs zeroing first.
    const std::size_t size = static_cast<std::size_t>(image.row_bytes) * static_cast<std::size_t>(image.height);
    platform::LargeBuffer buffer = platform::largeBuffer(size);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    std::uint8_t* const bytes = buffer.get();
    // At other scales the tiles may leave bytes unwritten, and the kernel would then read
    // indeterminate memory.
    if (work->scaleFactor() != 1) std::memset(bytes, 0, size);
    // A failure here returns before progressBegin, so no progress range is left open by this
    // phase.
    if (!inTileWaves(
            work, read, [&](std::int32_t r, std::int32_t c, TILE** tile) { work->viewTile(r, c, tile); },
            [&](TILE* tile) { tile->copyToBuffer(type, read, bytes, FALSE); },
            true)) {
        return;
    }
    image.pixels = bytes;

    // The copy's tiles: opened and given back in tile order on the engine
    // thread (each with its progress report), computed on the workers into
    // a buffer of the task's own and copied into the tile's page there.
    std::int32_t first_row = 0, first_column = 0, last_row = -1, last_column = -1;
    copy->viewTileRange(box, &first_row, &first_column, &last_row, &last_column);
    const std::int32_t columns = last_column - first_column + 1;
    // The extra step keeps the last tile's report short of the end: 2 rows of 3 columns give a
    // total of 7, and the last tile reports 6. progressEnd closes the range.
    const std::int32_t total = (last_row - first_row + 1) * std::max(columns, 0) + 1;
    SESSION* const session = theSession;
    if (session) session->progressBegin();
    const bool done = inTileWaves(
        copy, box,
        [&](std::int32_t r, std::int32_t c, TILE** tile) {
            if (session) {
                session->progressReportCount((r - first_row) * columns + (c - first_column) + 1, total);
                // The report can raise a cancel, and returning here leaves the tile unopened.
                if (statusFailed()) return;
            }
            // A tile that box covers has all its pixels replaced; a partly covered one goes
            // through editTile because its pixels outside the box must survive.
            if (copy->isTileCoveredBy(r, c, box, type)) {
                copy->editWholeTile(r, c, tile);
            } else {
                copy->editTile(r, c, tile);
            }
        },
        [&](TILE* tile) {
            BBOX t;
            tile->viewBBox(t);
            // Edge tiles can reach past the box, and without a part the work store's box may
            // itself reach past the copy.
            t = t.clippedTo(box).clippedTo(copy_box);
            if (t.isEmpty()) return;
            const std::int32_t w = t.viewWidth();
            const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(image.pixel_bytes);
            std::unique_ptr<std::uint8_t[]> out(
                new (std::nothrow) std::uint8_t[row * static_cast<std::size_t>(t.viewHeight())]);
            if (!out) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
                return;
            }
            // Box bounds are inclusive. The kernel gets positions relative to box, while out
            // starts at the tile's own part: with box.top 10 and t.top 64, the first call asks for
            // image row 54 and fills row 0 of out.
            for (std::int32_t y = t.top; y <= t.bottom; ++y)
                kernel.row(image, t.left - box.left, y - box.top, w,
                           out.get() + static_cast<std::size_t>(y - t.top) * row);
            tile->copyFromBuffer(type, t, out.get(), FALSE);
        },
        true);
    if (done && session) session->progressEnd();
}

// Returns a reference to a static, so assigning through it changes the band limit for both band
// walks; the initial value is 16777216 bytes.
std::size_t& writeBackBandBytes() noexcept {
    static std::size_t bytes = std::size_t{16} << 20;
    return bytes;
}

bool writesBackInBands(const PIX_STORE* work) noexcept {
    return work && work->scaleFactor() == 1 && ENGINE_THREADS::viewThreadCount() > 1 &&
           !ENGINE_THREADS::isWorkerTask();
}

bool writeBackInBands(PIX_STORE* work, Otype type, const BBOX& part, std::int32_t alpha, const char* location,
                      const std::function<void(char*, const BBOX&)>& write) {
    ENGINE_ROUTINE;
    // Having nothing to write counts as success, here and for an empty part, and write is not
    // called.
    if (!work || type <= 0 || type >= PIX_KERNEL_TYPES) return true;
    BBOX store_box;
    work->viewBBox(&store_box);
    const BBOX all = part.clippedTo(store_box);
    if (all.isEmpty()) return true;
    const std::int32_t b = pixBytesPerPixel[type];
    std::uint32_t tw = 0, th = 0;
    work->viewTileSize(&tw, &th);
    const std::size_t row_bytes = static_cast<std::size_t>(all.viewWidth()) * pixBytesPerPixel[type];
    const std::size_t tile_row_bytes = row_bytes * std::max<std::uint32_t>(th, 1);
    // At 1000 pixels of 4 bytes and tiles 128 high, a tile row takes 512000 bytes, so 32 of them
    // fit in 16 MiB and a band has 4096 rows. The lower bound of 1 keeps the loop advancing when a
    // single tile row exceeds the limit.
    const std::int32_t tile_rows =
        static_cast<std::int32_t>(std::max<std::size_t>(writeBackBandBytes() / tile_row_bytes, 1));
    const std::int32_t band_rows = tile_rows * static_cast<std::int32_t>(std::max<std::uint32_t>(th, 1));
    const std::size_t most = row_bytes * static_cast<std::size_t>(std::min(band_rows, all.viewHeight()));
    platform::LargeBuffer buffer = platform::largeBuffer(most);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    std::uint8_t* const bytes = buffer.get();
    // Bands count from the part's top, so a tile row can be shared by two bands, which is harmless
    // because the tiles are only viewed.
    for (std::int32_t top = all.top; top <= all.bottom; top += band_rows) {
        const BBOX band(top, all.left, all.right, std::min(all.bottom, top + band_rows - 1));
        if (!inTileWaves(
                work, band, [&](std::int32_t r, std::int32_t c, TILE** tile) { work->viewTile(r, c, tile); },
                [&](TILE* tile) {
                    tile->copyToBuffer(type, band, bytes, FALSE);
                    if (alpha < 0) return;
                    BBOX t;
                    tile->viewBBox(t);
                    t = t.clippedTo(band);
                    for (std::int32_t y = t.top; y <= t.bottom; ++y) {
                        // Workers share the buffer, so each sets alpha just in its own tile's
                        // rectangle, addressed from the band's top left corner.
                        std::uint8_t* p = bytes + static_cast<std::size_t>(y - band.top) * row_bytes +
                                          static_cast<std::size_t>(t.left - band.left) * b;
                        for (std::int32_t x = t.left; x <= t.right; ++x, p += b) *p = static_cast<std::uint8_t>(alpha);
                    }
                },
                true)) {
            return false;
        }
        // The next band overwrites this buffer, so write must be finished with it when it returns.
        write(reinterpret_cast<char*>(bytes), band);
        // The callback returns nothing; its failure shows in the status stack alone.
        if (statusFailed()) return false;
    }
    return true;
}

void copyIntoWork(PIX_STORE* source, PIX_STORE* work, const BBOX& box, const LONG_POINT& offset,
                  const char* location) {
    ENGINE_ROUTINE;
    if (!source || !work) return;
    const Otype type = work->pixelType();
    // The band road moves raw pixels at scale 1 between equal types; all other cases go to
    // copyFrom.
    if (!writesBackInBands(work) || source->scaleFactor() != 1 || source->pixelType() != type || type <= 0 ||
        type >= PIX_KERNEL_TYPES || !work->isSet()) {
        LONG_POINT at = offset;
        work->copyFrom(source, box, at, -1.0f, -1, -1, 0);
        return;
    }
    BBOX source_box, work_box;
    source->viewBBox(&source_box);
    work->viewBBox(&work_box);
    // Work position = source position - offset: with offset.x 100, source column 130 lands in work
    // column 30. Clipping on both sides keeps the later reads and writes inside their stores.
    const BBOX target = box.clippedTo(source_box).movedBy(-offset.x, -offset.y).clippedTo(work_box);
    if (target.isEmpty()) return;
    std::uint32_t tw = 0, th = 0;
    work->viewTileSize(&tw, &th);
    const std::int32_t tile_h = static_cast<std::int32_t>(std::max<std::uint32_t>(th, 1));
    const std::size_t row_bytes = static_cast<std::size_t>(target.viewWidth()) * pixBytesPerPixel[type];
    const std::int32_t tile_rows = static_cast<std::int32_t>(
        std::max<std::size_t>(writeBackBandBytes() / (row_bytes * static_cast<std::size_t>(tile_h)), 1));
    const std::int32_t band_rows = tile_rows * tile_h;
    const std::size_t most = row_bytes * static_cast<std::size_t>(std::min(band_rows + tile_h, target.viewHeight()));
    platform::LargeBuffer buffer = platform::largeBuffer(most);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    std::uint8_t* const bytes = buffer.get();
    // The bands end on the work store's tile rows (its box starts at 0), so
    // that each work tile is written by one band.
    for (std::int32_t top = target.top; top <= target.bottom;) {
        // Integer division finds the start of the tile row holding top. With tiles 128 high, 256
        // band rows and a work box from 0, a target starting at 100 gives bands 100..255, then
        // 256..511.
        const std::int32_t row_end = (top - work_box.top) / tile_h * tile_h + work_box.top + band_rows - 1;
        const BBOX band(top, target.left, target.right, std::min(target.bottom, row_end));
        top = band.bottom + 1;
        // The same rectangle in source coordinates; its equal size lets the buffer filled by read
        // be written out by band.
        const BBOX read = band.movedBy(offset.x, offset.y);
        if (!inTileWaves(
                source, read, [&](std::int32_t r, std::int32_t c, TILE** tile) { source->viewTile(r, c, tile); },
                [&](TILE* tile) { tile->copyToBuffer(type, read, bytes, FALSE); }, true)) {
            return;
        }
        if (!inTileWaves(
                work, band,
                [&](std::int32_t r, std::int32_t c, TILE** tile) {
                    if (work->isTileCoveredBy(r, c, band, type)) {
                        work->editWholeTile(r, c, tile);
                    } else {
                        work->editTile(r, c, tile);
                    }
                },
                [&](TILE* tile) { tile->copyFromBuffer(type, band, bytes, FALSE); }, true)) {
            return;
        }
    }
}

void waveSample(const WARP_IMAGE& s, float fx, float fy, std::uint8_t* out) noexcept {
    const float max_x = static_cast<float>(s.width - 1), max_y = static_cast<float>(s.height - 1);
    // The negated comparison also sends a NaN to 0, which a plain fx < 0 would let through to the
    // integer cast.
    if (!(fx >= 0.0f)) fx = 0.0f;
    if (!(fy >= 0.0f)) fy = 0.0f;
    if (fx > max_x) fx = max_x;
    if (fy > max_y) fy = max_y;
    const std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
    // On the last column or row both neighbours coincide, so the sample stays inside the image.
    const std::int32_t x1 = std::min(x0 + 1, s.width - 1), y1 = std::min(y0 + 1, s.height - 1);
    const std::uint8_t* c00 = s.at(x0, y0);
    const std::uint8_t* c01 = s.at(x0, y1);
    const std::uint8_t* c10 = s.at(x1, y0);
    const std::uint8_t* c11 = s.at(x1, y1);
    const std::int32_t n = s.pixel_bytes;
    // One alpha below 255 among the four stops the blending, so colours of partly transparent
    // pixels do not mix into the result.
    if (s.has_alpha && (c00[0] != 255 || c01[0] != 255 || c10[0] != 255 || c11[0] != 255)) {
        std::memcpy(out, c00, static_cast<std::size_t>(n));
        return;
    }
    const float dx = fx - static_cast<float>(x0), dy = fy - static_cast<float>(y0);
    // The weights add up to 1. With dx 0.25 and dy 0.5 they are 0.375, 0.375, 0.125 and 0.125, so
    // a left pair of 100 and a right pair of 200 give 125.
    const float w00 = (1.0f - dx) * (1.0f - dy), w01 = (1.0f - dx) * dy, w10 = dx * (1.0f - dy), w11 = dx * dy;
    std::int32_t k = 0;
    if (s.has_alpha) {
        out[0] = 255;
        k = 1;
    }
    for (; k < n; ++k)
        out[k] = static_cast<std::uint8_t>(w00 * c00[k] + w01 * c01[k] + w10 * c10[k] + w11 * c11[k]);
}
