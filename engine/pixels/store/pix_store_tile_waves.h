// A store's tiles under a box, moved in waves on the engine's threads: the
// engine thread opens and gives back the tiles, the workers move the pixels.
// Used by the transforms' boxes and bands and by the whole-area warps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/page_runs.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/pixels/tiles/tile_wave.h"

// The tiles of the store a box reaches, in waves along each tile row: the
// engine thread opens a wave's tiles in order (open(r, c, &tile)), the
// engine's threads move each tile's part of the box (move(tile), which
// touches only that tile and its own part of the caller's buffer: the same
// bytes at every thread count), then the tiles are given back in order, the
// first failure in tile order reported. FALSE after a failure, left
// reported, every tile given back. With across_rows a wave goes on into the
// next tile row (the tiles taken in row-major order, as many per wave as
// the budget allows), so that a row's last tiles do not leave threads idle;
// the tiles opened, moved and given back, and the bytes, stay the same.
template <class OPEN, class MOVE>
bool inTileWaves(PIX_STORE* store, const BBOX& box, OPEN open, MOVE move, bool across_rows = false) {
    ENGINE_ROUTINE;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    std::uint32_t tw = 0, th = 0;
    store->viewTileSize(&tw, &th);
    const std::int32_t threads = std::max<std::int32_t>(ENGINE_THREADS::viewThreadCount(), 1);
    const std::int64_t tile_bytes = std::int64_t{tw} * th * pixBytesPerPixel[store->pixelType()];
    const std::int32_t wave = TILE_WAVE::waveSize(threads, tile_bytes, TILE_WAVE::viewPageBudget());
    const PAGE_RUN_SCOPE announced{store};
    const std::int32_t most = std::max<std::int32_t>(wave, 1);
    const std::int32_t columns = c1 - c0 + 1;
    const std::int64_t count_all = std::int64_t{r1 - r0 + 1} * std::max(columns, 0);
    if (count_all <= 0) return true;
    const std::int32_t width = across_rows ? static_cast<std::int32_t>(std::min<std::int64_t>(most, count_all))
                                           : std::min(most, columns);
    std::vector<TILE*> tiles(static_cast<std::size_t>(width), nullptr);
    std::vector<TASK_FAILURE> failures(tiles.size());
    for (std::int64_t start = 0; start < count_all;) {
        {
            const std::int32_t in_row = static_cast<std::int32_t>(start % columns);
            const std::int32_t count = across_rows
                                           ? static_cast<std::int32_t>(std::min<std::int64_t>(count_all - start, most))
                                           : std::min(columns - in_row, most);
            std::int32_t opened = 0;
            for (; opened < count; ++opened) {
                const std::int64_t at = start + opened;
                const std::int32_t r = r0 + static_cast<std::int32_t>(at / columns);
                const std::int32_t c = c0 + static_cast<std::int32_t>(at % columns);
                if (c == c0) expectTileRun(store, r, c0, c1);
                open(r, c, &tiles[static_cast<std::size_t>(opened)]);
                if (statusFailed()) break;
            }
            start += count;
            const bool all_open = opened == count;
            if (all_open) {
                for (std::int32_t i = 0; i < count; ++i) failures[static_cast<std::size_t>(i)] = TASK_FAILURE();
                ENGINE_THREADS::runTasks(
                    count, [&](std::int32_t i) { move(tiles[static_cast<std::size_t>(i)]); }, failures.data());
            }
            std::int32_t failed = all_open ? count : -1;
            for (std::int32_t i = 0; all_open && i < count; ++i) {
                if (failures[static_cast<std::size_t>(i)].failed()) {
                    failed = i;
                    break;
                }
            }
            if (failed < count) {
                // The failure (the opening's, or the first tile's in
                // order) reported; the tiles given back on a fresh level.
                if (failed >= 0) failures[static_cast<std::size_t>(failed)].report();
                ENGINE_ROUTINE;
                openLevel();
                for (std::int32_t i = 0; i < opened; ++i) {
                    store->releaseTileAfterFailure(tiles[static_cast<std::size_t>(i)]);
                }
                return false;
            }
            for (std::int32_t i = 0; i < count; ++i) {
                store->releaseTile(tiles[static_cast<std::size_t>(i)]);
                if (statusFailed()) {
                    ENGINE_ROUTINE;
                    openLevel();
                    for (std::int32_t k = i + 1; k < count; ++k) {
                        store->releaseTileAfterFailure(tiles[static_cast<std::size_t>(k)]);
                    }
                    return false;
                }
            }
        }
    }
    return true;
}
