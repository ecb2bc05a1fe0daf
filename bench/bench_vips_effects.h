// What the benches of picture effects beside libvips share: a failure on
// either side stops the run with its message, both sides pinned to the same
// thread count while a comparison runs, and the cut-out layer grown to the
// 6000 x 4000 picture.
#pragma once

#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"

namespace benchpics {

// Stops the run when ok is false, with the pending engine failure or else
// libvips's error text.
inline void vipsEffectCheck(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s %s\n", what, statusFailed() ? statusMessage() : vips_error_buffer(),
                 statusFailed() ? statusLocation() : "");
    std::abort();
}

// The thread counts of both sides while a comparison runs; one thread
// again afterwards (the benchmark session's).
struct VipsPinnedThreads {
    explicit VipsPinnedThreads(std::int32_t threads) {
        ENGINE_THREADS::setThreadCount(threads);
        vips_concurrency_set(threads);
    }
    ~VipsPinnedThreads() {
        ENGINE_THREADS::setThreadCount(1);
        vips_concurrency_set(1);
    }
    VipsPinnedThreads(const VipsPinnedThreads&) = delete;
    VipsPinnedThreads& operator=(const VipsPinnedThreads&) = delete;
};

// The cut-out layer as a 6000 x 4000 picture: the 4096 x 4096 layer
// mirrored past its right and bottom edges (no seam).
inline std::vector<u8> mirroredCutoutPicture() {
    const std::vector<u8>& src = sourcePicture(LAYER).argb;
    std::vector<u8> out(PICTURE_PIXELS * 4);
    for (int y = 0; y < PH; ++y) {
        const int sy = y < H ? y : 2 * H - 1 - y;
        for (int x = 0; x < PW; ++x) {
            const int sx = x < W ? x : 2 * W - 1 - x;
            std::memcpy(&out[(std::size_t(y) * PW + x) * 4], &src[(std::size_t(sy) * W + sx) * 4], 4);
        }
    }
    return out;
}

}  // namespace benchpics
