// The memory of a tile-parallel effect over a large picture: Negative
// (PICTURE::applyEffect, its whole-area road cut into tiles) over the whole
// of a width x width ARGB picture of smooth colour (20,000 x 20,000 by
// default: 1.6 GB of pixels, its pages made from their places on first use,
// so that nothing but the store holds them, and kept under the page budget,
// the rest in scratch files) on every core, or on the threads
// GLIMMORA_THREADS asks for. The program prints the peak resident memory
// (getrusage) after each stage against the page budget
// (GLIMMORA_MEMORY_BUDGET, e.g. 256M) plus 96 MB, the time of the pass, and
// checks the result at a thousand places against the colour's negative;
// the exit code is 1 when a stage fails, a place differs or the peak passes
// the bound.
//
//   GLIMMORA_MEMORY_BUDGET=256M glimmora_effect_memory [width]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "resident_memory.h"

namespace {

// The smooth colour at (x, y): opaque, each colour byte a slow ramp with a
// band of its own.
void smoothPixel(std::int64_t x, std::int64_t y, std::uint8_t* p) {
    p[0] = 255;
    p[1] = static_cast<std::uint8_t>((x >> 6) + ((y >> 9) & 31));
    p[2] = static_cast<std::uint8_t>((y >> 6) + ((x >> 8) & 15));
    p[3] = static_cast<std::uint8_t>((x + y) >> 7);
}

// A store whose pages are the smooth colour, made on first use.
class SmoothStore : public FAST_RASTER {
public:
    void readPageBody(PAGE* page) override {
        if (!page->viewBuffer()) {
            if (PAGE_POOL* pool = engineHostPool()) pool->allocate(page, FALSE);
            if (statusFailed()) return;
        }
        std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
        viewTileSize(&tw, &th);
        viewTileCounts(&rows, &columns);
        const std::int64_t n = page->viewPageNumber(), left = n % columns * tw, top = n / columns * th;
        auto* out = reinterpret_cast<std::uint8_t*>(page->viewBuffer());
        for (std::uint32_t j = 0; j < th; ++j)
            for (std::uint32_t i = 0; i < tw; ++i, out += 4) smoothPixel(left + i, top + j, out);
        page->setCommitStamp(1);
        page->setBlank(FALSE);
    }
};

bool failed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 20000;
    SESSION session;
    CACHE_MANAGER* manager = nullptr;
    session.viewCacheManager(&manager);
    const double budget = manager ? manager->viewMemoryBudget() / 1048576.0 : 0.0;
    PEAK_BOUND peaks(budget);
    std::printf("picture %d x %d ARGB, page budget %.0f MB, bound %.0f MB, %d threads\n", width, width, budget,
                peaks.bound, ENGINE_THREADS::viewThreadCount());
    peaks.stage("start");
    int code = 0;
    {
        SmoothStore store;
        store.createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(width), RGBA8, 128, 128, 0);
        if (failed("store")) return 1;
        auto picture = std::make_unique<PICTURE>(width, width);
        picture->setDisplayStore(&store);
        if (failed("picture")) return 1;
        peaks.stage("made");

        NEGATIVE_EFFECT negative;
        FILL_INTERP fill;
        const auto start = std::chrono::steady_clock::now();
        picture->applyEffect(&fill, nullptr, FALSE, 0, &negative, 1.0f, 0, 0, nullptr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed("negative")) return 1;
        std::printf("negative over %d x %d: %.2f s (%.0f Mpixel/s)\n", width, width, seconds,
                    double(width) * width / seconds / 1e6);
        peaks.stage("negative");
        if (PAGE_POOL* pool = manager ? manager->viewPool() : nullptr)
            std::printf("         pool: page bytes %.1f MB, in use %.1f MB, spare %.1f MB, records %lld, evicted %lld\n",
                        pool->viewPageBytes() / 1048576.0, pool->viewBytesInUse() / 1048576.0,
                        pool->viewSpareBytes() / 1048576.0, static_cast<long long>(pool->viewPageRecords()),
                        static_cast<long long>(pool->viewPagesEvicted()));

        // The result at a thousand places: the colour turned around (every
        // alpha is 255).
        std::mt19937 random(3);
        std::uniform_int_distribution<int> place(0, width - 1);
        int wrong = 0;
        for (int i = 0; i < 1000; ++i) {
            const int x = place(random), y = place(random);
            std::uint8_t got[4] = {};
            store.copyToPixelBuffer(RGBA8, BBOX(y, x, x, y), reinterpret_cast<char*>(got), TRUE);
            std::uint8_t was[4] = {};
            smoothPixel(x, y, was);
            const bool same = got[0] == was[0] && got[1] == 255 - was[1] && got[2] == 255 - was[2] &&
                              got[3] == 255 - was[3];
            wrong += same ? 0 : 1;
        }
        if (failed("check")) return 1;
        std::printf("%d of 1000 places differ from the colour's negative\n", wrong);
        if (wrong) code = 1;
        peaks.stage("checked");
        picture->setDisplayStore(nullptr);
        picture.reset();
        store.freeData();
    }
    peaks.stage("end");
    if (peaks.over) code = 1;
    return code;
}
