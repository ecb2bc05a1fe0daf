// The whole-area warps' walk (the rules are in the header).
#include "engine/effects/warp/warp_store_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Tiles a wave computes for each thread of the arena.
constexpr std::int32_t TILES_PER_THREAD = 4;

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
    char* buffer = nullptr;
    work->viewPixelBuffer(type, box, &buffer, TRUE, FALSE);
    if (statusFailed()) return;
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    image.pixels = reinterpret_cast<const std::uint8_t*>(buffer);

    std::int32_t first_row = 0, first_column = 0, last_row = -1, last_column = -1;
    copy->viewTileRange(box, &first_row, &first_column, &last_row, &last_column);
    std::vector<BBOX> tiles;
    for (std::int32_t r = first_row; r <= last_row; ++r)
        for (std::int32_t c = first_column; c <= last_column; ++c) {
            BBOX tile_box;
            copy->viewTileBBox(r, c, &tile_box);
            tiles.push_back(tile_box.clippedTo(box).clippedTo(copy_box));
        }
    const std::int32_t total = static_cast<std::int32_t>(tiles.size()) + 1;
    SESSION* const session = theSession;
    if (session) session->progressBegin();
    const std::int32_t wave =
        std::max<std::int32_t>(1, ENGINE_THREADS::viewThreadCount() * TILES_PER_THREAD);
    std::vector<std::vector<std::uint8_t>> outputs(static_cast<std::size_t>(wave));
    std::vector<TASK_FAILURE> failures(static_cast<std::size_t>(wave));
    bool out_of_memory = false;
    for (std::size_t first = 0; first < tiles.size() && !statusFailed(); first += static_cast<std::size_t>(wave)) {
        const std::size_t count = std::min(tiles.size() - first, static_cast<std::size_t>(wave));
        for (std::size_t k = 0; k < count && !statusFailed(); ++k) {
            if (session) session->progressReportCount(static_cast<std::int32_t>(first + k + 1), total);
        }
        if (statusFailed()) break;
        for (std::size_t k = 0; k < count; ++k) {
            const BBOX& t = tiles[first + k];
            const std::size_t bytes = t.isEmpty() ? 0
                                                  : static_cast<std::size_t>(t.viewWidth()) * t.viewHeight() *
                                                        static_cast<std::size_t>(image.pixel_bytes);
            try {
                outputs[k].resize(bytes);
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
                break;
            }
        }
        if (out_of_memory) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            break;
        }
        ENGINE_THREADS::runTasks(
            static_cast<std::int32_t>(count),
            [&](std::int32_t k) {
                const BBOX& t = tiles[first + static_cast<std::size_t>(k)];
                if (t.isEmpty()) return;
                std::uint8_t* out = outputs[static_cast<std::size_t>(k)].data();
                const std::int32_t w = t.viewWidth();
                const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(image.pixel_bytes);
                for (std::int32_t y = t.top; y <= t.bottom; ++y)
                    kernel.row(image, t.left - box.left, y - box.top, w,
                               out + static_cast<std::size_t>(y - t.top) * row);
            },
            failures.data());
        for (std::size_t k = 0; k < count && !statusFailed(); ++k) {
            if (failures[k].failed()) {
                failures[k].report();
                break;
            }
            BBOX t = tiles[first + k];
            if (t.isEmpty()) continue;
            copy->putPixelBuffer(type, t, reinterpret_cast<char*>(outputs[k].data()), FALSE);
        }
    }
    {
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        if (session && !failed) session->progressEnd();
        work->freeBuffer(buffer);
    }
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
