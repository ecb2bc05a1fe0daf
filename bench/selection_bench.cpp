// The selection.
//
// SelectionAddInOrder/N: N lenses of a picture (32 x 32 squares, made
// outside the timed region) added to a new selection one by one with
// addLensInOrder, in the picture's order, then its content flags read. No
// peer; the time per lens is printed for 100, 500 and 2,000 lenses, which
// must stay flat (no walk of the selection or of the picture's lens list
// per insert). Outputs checked first: every lens selected in order, the
// flags those of vector lenses.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

void failNow(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, statusMessage());
    std::abort();
}

void addInOrder(benchmark::State& state, int lens_count) {
    SESSION& session = benchSession();
    PICTURE picture(2048, 2048);
    std::vector<LENS*> lenses;
    for (int i = 0; i < lens_count; ++i) {
        const std::int32_t x = 10 + (i % 50) * 40, y = 10 + (i / 50) * 40;
        LENS* lens = nullptr;
        picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x + 32, y + 32)), "bench"),
                        &lens);
        if (!lens) failNow("glimmora");
        lenses.push_back(lens);
    }
    session.setCurrentPicture(&picture);
    std::vector<double> ms;
    const std::int32_t expected = SELECTION_HAS_LENS | SELECTION_HAS_VECTOR_SHAPE;
    for (auto _ : state) {
        for (int round = 0; round < rounds(5); ++round) {
            SELECTION selection;
            const auto a = std::chrono::steady_clock::now();
            for (LENS* lens : lenses) selection.addLensInOrder(lens, FALSE);
            const std::int32_t flags = selection.viewContentFlags();
            benchmark::DoNotOptimize(flags);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
            if (statusFailed()) failNow("glimmora");
            if (selection.viewLenses() != lenses) failNow("selection order");
            if ((flags & ~(SELECTION_HAS_ANTI_ALIASED | SELECTION_HAS_ALIASED)) != expected) failNow("content flags");
            selection.clear(FALSE);
        }
    }
    session.setCurrentPicture(nullptr);
    state.counters["add_ms"] = median(ms);
    state.counters["per_lens_us"] = median(ms) * 1e3 / lens_count;
    std::printf("SelectionAddInOrder/%d: %.3f ms median (%.3f us a lens)\n", lens_count, median(ms),
                median(ms) * 1e3 / lens_count);
}

const bool registered = [] {
    for (const int n : {100, 500, 2000})
        registerComparison("SelectionAddInOrder/" + std::to_string(n), addInOrder, n);
    return true;
}();

}  // namespace
