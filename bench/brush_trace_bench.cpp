// The brush-trace tool's grow step and its colour test on 4096 x 3072
// pictures.
//
// BrushTraceGrow: one grow step of the tool as AREA_OP takes it: the seed is
// the colour under the point (the session's brush-trace op's filter, model
// 901), the one-pixel dab at the point is grown four-connectedly over the
// pixels that pass, inside a limit mask (here the whole picture, as a brush
// stroke over all of it would paint). Pictures: the photograph-like opaque
// destination of the bench pictures (tolerances 0.09, the tool's, and 0.25)
// and noise (the random source made opaque, tolerance 0.65). The floor is a
// plain four-connected breadth-first flood with the same colour test; the
// grown dab must hold exactly the flood's pixels before timing.
//
// SeedRangeTest: COLOR_DIST_FILT::passes with 1,000 seed ranges against a
// linear scan over the same ranges (stopping at the first that holds the
// pixel), over 1M pixels of the photograph (seeds: 1,000 distinct colours
// of the photograph) and of noise (random seeds). The answers must agree
// pixel for pixel before timing.
//
// Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5); ratio =
// floor / ours (above 1 we are faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "bench_flood.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/seed_brush.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/ops/area_op.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

std::vector<u8> opaqueRows(const Picture& p) {
    std::vector<u8> out(p.argb.begin(), p.argb.begin() + std::size_t(W) * ROWS * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) out[i] = 255;
    return out;
}

void growStep(benchmark::State& state, DataSet set, float tolerance, int x, int y) {
    SESSION& session = benchSession();
    const std::vector<u8> argb = opaqueRows(set == RANDOM ? sourcePicture(RANDOM) : opaqueDestination());
    std::unique_ptr<RASTER> display(storeOf(argb, RGBA8, ROWS));
    AREA_OP* area = nullptr;
    session.viewAreaOp(&area);
    COLOR_DIST_FILT* filter = area ? area->viewColorFilter() : nullptr;
    if (!filter) {
        state.SkipWithError("no brush-trace op");
        return;
    }
    filter->setColorModelAndDistances(COLOR_MODEL_RGB, tolerance, tolerance, tolerance);
    // The limit: the whole picture.
    std::unique_ptr<RECTANGLE> all(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(W, ROWS)));
    PIX_MAP limit(nullptr);
    FILL_INTERP fill;
    limit.add(&fill, all.get());
    std::unique_ptr<RECTANGLE> dab_rect(RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x, y)));
    SEED_BRUSH dab_brush;

    std::unique_ptr<PIX_MAP> dab;
    auto step = [&] {
        filter->addSeed(display.get(), LONG_POINT(x, y));
        dab = std::make_unique<PIX_MAP>(nullptr);
        dab->add(&dab_brush, dab_rect.get());
        dab->growContig(display.get(), filter, &limit);
    };

    std::vector<u8> inside;
    std::vector<std::int32_t> queue;
    const std::int64_t count = flood(argb, x, y, tolerance, inside, queue);
    step();
    bool same = !statusFailed() && dab->viewPixelCount() == count;
    for (std::size_t i = 0; same && i < queue.size(); ++i) same = dab->isPixelSet(queue[i] % W, queue[i] / W) != FALSE;
    if (!same) {
        std::fprintf(stderr, "%s (%lld vs %lld)\n", statusFailed() ? statusMessage() : "",
                     static_cast<long long>(statusFailed() ? 0 : dab->viewPixelCount()), static_cast<long long>(count));
        clearError();
        state.SkipWithError("the grown dab differs from the flood");
        return;
    }
    std::int64_t sink = 0;
    SideBySide t;
    for (auto _ : state)
        t = interleave(
            rounds(5), [&](bool ours) { if (ours) dab.reset(); }, step,
            [&] { sink += flood(argb, x, y, tolerance, inside, queue); });
    benchmark::DoNotOptimize(sink);
    report(state, t, "bfs_floor", double(count));
    state.counters["grown_pixels"] = double(count);
    filter->clearSeeds();
}

// The seed ranges' linear scan.
bool linearScan(const std::vector<COLOR_DIST_FILT::RANGE>& ranges, const std::int32_t c[3]) {
    for (const COLOR_DIST_FILT::RANGE& r : ranges)
        if (r.lo1 <= c[0] && c[0] <= r.hi1 && r.lo2 <= c[1] && c[1] <= r.hi2 && r.lo3 <= c[2] && c[2] <= r.hi3)
            return true;
    return false;
}

void seedRangeTest(benchmark::State& state, DataSet set) {
    benchSession();
    const std::vector<u8> argb = opaqueRows(set == RANDOM ? sourcePicture(RANDOM) : opaqueDestination());
    constexpr std::size_t PIXELS = std::size_t(1) << 20;
    constexpr int SEEDS = 1000;
    // 1,000 distinct seed colours: the photograph's own (spread over the
    // picture), or random ones for noise.
    std::mt19937 random(5);
    std::set<std::uint32_t> chosen;
    std::vector<u8> seeds;
    while (chosen.size() < SEEDS) {
        std::uint32_t c = 0;
        if (set == RANDOM) {
            c = random() & 0xFFFFFF;
        } else {
            const std::size_t i = random() % (argb.size() / 4);
            c = (std::uint32_t(argb[i * 4 + 1]) << 16) | (std::uint32_t(argb[i * 4 + 2]) << 8) | argb[i * 4 + 3];
        }
        if (!chosen.insert(c).second) continue;
        seeds.insert(seeds.end(), {255, u8(c >> 16), u8(c >> 8), u8(c)});
    }
    // storeOf makes W-wide rows: the seeds are the first 1,000 pixels.
    seeds.resize(std::size_t(W) * 4, 0);
    std::unique_ptr<RASTER> store(storeOf(seeds, RGBA8, 1));
    COLOR_DIST_FILT filter(RGBA8);
    filter.setColorModelAndDistances(COLOR_MODEL_RGB, 0.09f, 0.09f, 0.09f);
    std::unique_ptr<RECTANGLE> row(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(SEEDS, 1)));
    FILL_INTERP fill;
    filter.addSeeds(store.get(), &fill, row.get());
    if (statusFailed() || filter.viewSeedCount() != SEEDS) {
        std::fprintf(stderr, "%s seeds %d\n", statusFailed() ? statusMessage() : "", filter.viewSeedCount());
        clearError();
        state.SkipWithError("the seeds were not collected");
        return;
    }
    std::vector<std::int32_t> pixels(PIXELS * 3);
    for (std::size_t i = 0; i < PIXELS; ++i)
        for (int k = 0; k < 3; ++k) pixels[i * 3 + k] = argb[i * 4 + 1 + k];
    const std::vector<COLOR_DIST_FILT::RANGE>& ranges = filter.viewRanges();
    std::int64_t ours_count = 0, linear_count = 0;
    bool same = true;
    for (std::size_t i = 0; i < PIXELS; ++i) {
        const bool a = filter.passes(&pixels[i * 3]) != FALSE, b = linearScan(ranges, &pixels[i * 3]);
        same = same && a == b;
        ours_count += a;
    }
    if (!same) {
        state.SkipWithError("passes differs from the linear scan");
        return;
    }
    SideBySide t;
    for (auto _ : state)
        t = interleave(
            rounds(5), [](bool) {},
            [&] {
                std::int64_t n = 0;
                for (std::size_t i = 0; i < PIXELS; ++i) n += filter.passes(&pixels[i * 3]);
                ours_count = n;
            },
            [&] {
                std::int64_t n = 0;
                for (std::size_t i = 0; i < PIXELS; ++i) n += linearScan(ranges, &pixels[i * 3]);
                linear_count = n;
            });
    benchmark::DoNotOptimize(ours_count);
    benchmark::DoNotOptimize(linear_count);
    report(state, t, "linear_scan", double(PIXELS));
    state.counters["passing_share"] = double(ours_count) / double(PIXELS);
}

const bool registered = [] {
    registerComparison("BrushTraceGrow/Photo4096x3072Tolerance0.09", growStep, LAYER, 0.09f, 700, 500);
    registerComparison("BrushTraceGrow/Photo4096x3072Tolerance0.25", growStep, LAYER, 0.25f, 1900, 1400);
    registerComparison("BrushTraceGrow/Noise4096x3072Tolerance0.65", growStep, RANDOM, 0.65f, 2048, 1536);
    registerComparison("SeedRangeTest/Photo1000Seeds", seedRangeTest, LAYER);
    registerComparison("SeedRangeTest/Noise1000Seeds", seedRangeTest, RANDOM);
    return true;
}();

}  // namespace
