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

namespace {

// Bytes of the source buffer each task zeroes before the read.
constexpr std::size_t ZERO_CHUNK = std::size_t{1} << 20;

}  // namespace

void warpStoreByTiles(PIX_STORE* work, PIX_STORE* copy, Otype type, const WARP_ROW_KERNEL& kernel,
                      const char* location) {
    ENGINE_ROUTINE;
    if (!work || !copy || type <= 0 || type >= PIX_KERNEL_TYPES) return;
    BBOX box;
    work->viewBBox(&box);
    if (box.isEmpty() || box.viewWidth() < 1 || box.viewHeight() < 1) return;
    BBOX copy_box;
    copy->viewBBox(&copy_box);
    WARP_IMAGE image;
    image.width = box.viewWidth();
    image.height = box.viewHeight();
    image.pixel_bytes = pixBytesPerPixel[type];
    image.row_bytes = static_cast<std::ptrdiff_t>(image.width) * image.pixel_bytes;
    image.has_alpha = pixChannelCount[type] > pixColorChannelCount[type];

    // The source buffer: zeroed and filled from the work store's tiles on
    // the workers (each tile converts its own part of the box).
    const std::size_t size = static_cast<std::size_t>(image.row_bytes) * static_cast<std::size_t>(image.height);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::max<std::size_t>(size, 1)]);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    std::uint8_t* const bytes = buffer.get();
    {
        const std::int32_t chunks = static_cast<std::int32_t>((size + ZERO_CHUNK - 1) / ZERO_CHUNK);
        std::vector<TASK_FAILURE> zeroed(static_cast<std::size_t>(std::max(chunks, 1)));
        ENGINE_THREADS::runTasks(
            chunks,
            [&](std::int32_t i) {
                const std::size_t at = static_cast<std::size_t>(i) * ZERO_CHUNK;
                std::memset(bytes + at, 0, std::min(ZERO_CHUNK, size - at));
            },
            zeroed.data());
    }
    if (!inTileWaves(
            work, box, [&](std::int32_t r, std::int32_t c, TILE** tile) { work->viewTile(r, c, tile); },
            [&](TILE* tile) { tile->copyToBuffer(type, box, bytes, FALSE); },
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
    const std::int32_t total = (last_row - first_row + 1) * std::max(columns, 0) + 1;
    SESSION* const session = theSession;
    if (session) session->progressBegin();
    const bool done = inTileWaves(
        copy, box,
        [&](std::int32_t r, std::int32_t c, TILE** tile) {
            if (session) {
                session->progressReportCount((r - first_row) * columns + (c - first_column) + 1, total);
                if (statusFailed()) return;
            }
            if (copy->isTileCoveredBy(r, c, box, type)) {
                copy->editWholeTile(r, c, tile);
            } else {
                copy->editTile(r, c, tile);
            }
        },
        [&](TILE* tile) {
            BBOX t;
            tile->viewBBox(t);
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
            for (std::int32_t y = t.top; y <= t.bottom; ++y)
                kernel.row(image, t.left - box.left, y - box.top, w,
                           out.get() + static_cast<std::size_t>(y - t.top) * row);
            tile->copyFromBuffer(type, t, out.get(), FALSE);
        },
        true);
    if (done && session) session->progressEnd();
}

void waveSample(const WARP_IMAGE& s, float fx, float fy, std::uint8_t* out) noexcept {
    const float max_x = static_cast<float>(s.width - 1), max_y = static_cast<float>(s.height - 1);
    if (!(fx >= 0.0f)) fx = 0.0f;
    if (!(fy >= 0.0f)) fy = 0.0f;
    if (fx > max_x) fx = max_x;
    if (fy > max_y) fy = max_y;
    const std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
    const std::int32_t x1 = std::min(x0 + 1, s.width - 1), y1 = std::min(y0 + 1, s.height - 1);
    const std::uint8_t* c00 = s.at(x0, y0);
    const std::uint8_t* c01 = s.at(x0, y1);
    const std::uint8_t* c10 = s.at(x1, y0);
    const std::uint8_t* c11 = s.at(x1, y1);
    const std::int32_t n = s.pixel_bytes;
    if (s.has_alpha && (c00[0] != 255 || c01[0] != 255 || c10[0] != 255 || c11[0] != 255)) {
        std::memcpy(out, c00, static_cast<std::size_t>(n));
        return;
    }
    const float dx = fx - static_cast<float>(x0), dy = fy - static_cast<float>(y0);
    const float w00 = (1.0f - dx) * (1.0f - dy), w01 = (1.0f - dx) * dy, w10 = dx * (1.0f - dy), w11 = dx * dy;
    std::int32_t k = 0;
    if (s.has_alpha) {
        out[0] = 255;
        k = 1;
    }
    for (; k < n; ++k)
        out[k] = static_cast<std::uint8_t>(w00 * c00[k] + w01 * c01[k] + w10 * c10[k] + w11 * c11[k]);
}
