#include "engine/pixels/tiles/tile_wave.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/page.h"

namespace {

constexpr const char* LOC_WALK = "TILE_WAVE::walk( TILE_WAVE_PASS&, long, long, long, long, long, long )";

}  // namespace

void TILE_WAVE_PASS::reportProgress(std::int32_t done, std::int32_t total) {
    if (ENGINE_HOST* host = engineHost()) host->progressReportCount(done, total);
}

std::int32_t TILE_WAVE::waveSize(std::int32_t threads, std::int64_t tile_bytes, std::int64_t budget) noexcept {
    std::int64_t size = 4 * std::int64_t{std::max(threads, 1)};
    if (budget > 0 && tile_bytes > 0) size = std::min(size, budget / 4 / tile_bytes);
    return static_cast<std::int32_t>(std::max<std::int64_t>(size, 1));
}

std::int64_t TILE_WAVE::viewPageBudget() noexcept {
    PAGE_POOL* pool = engineHostPool();
    return pool ? std::max<std::int64_t>(pool->viewLimit(), 0) : 0;
}

void TILE_WAVE::walk(TILE_WAVE_PASS& pass, std::int32_t first_row, std::int32_t first_column, std::int32_t last_row,
                     std::int32_t last_column, std::int32_t workers, std::int32_t wave_size) {
    ENGINE_ROUTINE;
    ENGINE_THREAD_ONLY("TILE_WAVE::walk");
    if (last_row < first_row || last_column < first_column) return;
    wave_size = std::max(wave_size, 1);
    workers = std::max(workers, 1);
    const std::int64_t columns = std::int64_t{last_column} - first_column + 1;
    const std::int64_t total = (std::int64_t{last_row} - first_row + 1) * columns;
    std::unique_ptr<std::int32_t[]> active(new (std::nothrow) std::int32_t[static_cast<std::size_t>(wave_size)]);
    std::unique_ptr<TASK_FAILURE[]> failures(new (std::nothrow) TASK_FAILURE[static_cast<std::size_t>(wave_size)]);
    if (!active || !failures) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WALK);
        return;
    }
    std::int32_t pinned = 0;
    // The wave's tiles from the index on put back, on a fresh level when a
    // failure is pending (their own failures are not reported).
    const auto putBackFrom = [&](std::int32_t from) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        for (std::int32_t i = from; i < pinned; ++i) {
            pass.putBackTile(active[i]);
            if (statusFailed()) clearError();
        }
    };
    for (std::int64_t first = 0; first < total; first += wave_size) {
        pass.reportProgress(static_cast<std::int32_t>(first), static_cast<std::int32_t>(total));
        if (statusFailed()) return;
        const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(wave_size, total - first));
        pinned = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int64_t t = first + k;
            const auto row = static_cast<std::int32_t>(first_row + t / columns);
            const auto column = static_cast<std::int32_t>(first_column + t % columns);
            const bool holds = pass.pinTile(k, row, column);
            if (statusFailed()) return putBackFrom(0);
            if (holds) active[pinned++] = k;
        }
        if (pinned == 0) continue;

        // The workers take the pinned tiles in tile order; a tile after one
        // that failed is not computed (it is put back).
        for (std::int32_t i = 0; i < pinned; ++i) failures[i] = TASK_FAILURE{};
        std::atomic<std::int32_t> next{0};
        std::atomic<std::int32_t> first_failed{pinned};
        const std::int32_t n = pinned;
        ENGINE_THREADS::runTasks(
            std::min(workers, n),
            [&](std::int32_t worker) {
                for (;;) {
                    const std::int32_t i = next.fetch_add(1, std::memory_order_relaxed);
                    if (i >= n) return;
                    if (i > first_failed.load(std::memory_order_relaxed)) continue;
                    pass.computeTile(active[i], worker);
                    if (!statusFailed()) continue;
                    failures[i].takeFromStack();
                    std::int32_t seen = first_failed.load(std::memory_order_relaxed);
                    while (i < seen && !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                    }
                }
            },
            nullptr);

        const std::int32_t failed_at = first_failed.load(std::memory_order_relaxed);
        for (std::int32_t i = 0; i < failed_at; ++i) {
            pass.keepTile(active[i]);
            if (statusFailed()) return putBackFrom(i + 1);
        }
        if (failed_at < pinned) {
            failures[failed_at].report();
            return putBackFrom(failed_at);
        }
    }
}
