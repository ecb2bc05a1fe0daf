// Opacity spreads over a lens mask: a 6000 x 4000 one-byte mask (an opaque
// ellipse with a feathered edge on a clear ground, the shape of a real lens;
// also random bytes and a fully opaque mask) scaled by a linear spread and by a circular (radial shape) spread, one
// thread, beside pixman 0.42 compositing a linear and a radial gradient IN
// into an a8 image of the same mask. Outputs are compared first (our
// 256-entry ramp against pixman's continuous one); the counters give the
// agreement and the ratio ours / pixman (below 1: we are faster), and the
// floor (the mask read, one lookup and the scale per byte, written once)
// beside them. Times are the thread's processor time (the benchmark's own
// columns give the wall time).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_agreement.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/shape_spread.h"

namespace {

constexpr int MW = 6000, MH = 4000;

// The masks: a lens (255 inside an ellipse, a 40-pixel feathered edge, 0
// out), random bytes, and a fully opaque one.
std::vector<std::uint8_t> makeMask(int kind) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(MW) * MH);
    if (kind == 1) {
        std::uint32_t seed = 0x9E3779B9u;
        for (auto& b : m) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(seed >> 24);
        }
        return m;
    }
    if (kind == 2) {
        std::fill(m.begin(), m.end(), std::uint8_t{255});
        return m;
    }
    const double cx = MW / 2.0, cy = MH / 2.0, rx = MW * 0.45, ry = MH * 0.45;
    for (int y = 0; y < MH; ++y) {
        for (int x = 0; x < MW; ++x) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            const double d = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 40.0;
            m[static_cast<std::size_t>(y) * MW + x] = static_cast<std::uint8_t>(std::clamp(d, 0.0, 1.0) * 255.0 + 0.5);
        }
    }
    return m;
}

const std::vector<std::uint8_t>& mask(int kind) {
    static const std::vector<std::uint8_t> masks[3] = {makeMask(0), makeMask(1), makeMask(2)};
    return masks[kind];
}

const char* const MASK_NAMES[3] = {"lens", "random", "opaque"};

struct PixmanMask {
    std::vector<std::uint32_t> words;
    pixman_image_t* image = nullptr;
    PixmanMask() : words(static_cast<std::size_t>(MW / 4) * MH) {
        image = pixman_image_create_bits(PIXMAN_a8, MW, MH, words.data(), MW);
    }
    ~PixmanMask() { pixman_image_unref(image); }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words.data()); }
    void load(const std::vector<std::uint8_t>& from) { std::memcpy(bytes(), from.data(), from.size()); }
};

pixman_image_t* linearGradient() {
    pixman_point_fixed_t p1 = {pixman_double_to_fixed(0), pixman_double_to_fixed(0)};
    pixman_point_fixed_t p2 = {pixman_double_to_fixed(MW), pixman_double_to_fixed(0)};
    pixman_gradient_stop_t stops[2] = {{pixman_double_to_fixed(0), {0, 0, 0, 0xFFFF}},
                                       {pixman_double_to_fixed(1), {0, 0, 0, 0}}};
    return pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
}

pixman_image_t* diagonalGradient() {
    pixman_point_fixed_t p1 = {pixman_double_to_fixed(0), pixman_double_to_fixed(0)};
    pixman_point_fixed_t p2 = {pixman_double_to_fixed(MW), pixman_double_to_fixed(MH)};
    pixman_gradient_stop_t stops[2] = {{pixman_double_to_fixed(0), {0, 0, 0, 0xFFFF}},
                                       {pixman_double_to_fixed(1), {0, 0, 0, 0}}};
    return pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
}

pixman_image_t* radialGradient(double r) {
    pixman_point_fixed_t c = {pixman_double_to_fixed(MW / 2.0), pixman_double_to_fixed(MH / 2.0)};
    pixman_gradient_stop_t stops[2] = {{pixman_double_to_fixed(0), {0, 0, 0, 0xFFFF}},
                                       {pixman_double_to_fixed(1), {0, 0, 0, 0}}};
    return pixman_image_create_radial_gradient(&c, &c, 0, pixman_double_to_fixed(r), stops, 2);
}

// Milliseconds of this thread's processor time: on a loaded machine the
// pinned core is shared, and wall time counts the others' turns.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The floor of any mask spread: each byte read, one table lookup (the
// index of a row computed once, as a horizontal linear spread allows) and
// the scale, the mask written once.
void floorPass(std::uint8_t* m, const std::uint16_t* ramp, const std::uint8_t* index) {
    for (int y = 0; y < MH; ++y) {
        std::uint8_t* row = m + static_cast<std::size_t>(y) * MW;
        for (int x = 0; x < MW; ++x) row[x] = static_cast<std::uint8_t>(ramp[index[x]] * row[x] / 255u);
    }
}

// One spread and pixman's gradient on the mask of state.range(0): the
// outputs compared first, then the two (and the floor) run alternately,
// each from a fresh copy of the mask; medians and the ratios.
template <class OURS>
void runPair(benchmark::State& state, OURS ours, pixman_image_t* gradient) {
    const std::vector<std::uint8_t>& source = mask(static_cast<int>(state.range(0)));
    state.SetLabel(MASK_NAMES[state.range(0)]);
    std::vector<std::uint8_t> work(source.size());
    PixmanMask theirs;
    work = source;
    theirs.load(source);
    ours(work.data());
    pixman_image_composite32(PIXMAN_OP_IN, gradient, nullptr, theirs.image, 0, 0, 0, 0, 0, 0, MW, MH);
    benchpics::setAgreementCounters(state, benchpics::agreement(work, MW, MH, theirs.bytes(), MW, MH, 1, false));
    std::uint16_t ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint16_t>(i);
    std::vector<std::uint8_t> index(MW);
    for (int x = 0; x < MW; ++x) index[x] = static_cast<std::uint8_t>(255 - x * 255 / MW);
    std::vector<double> ours_ms, theirs_ms, floor_ms;
    for (auto _ : state) {
        state.PauseTiming();
        work = source;
        theirs.load(source);
        state.ResumeTiming();
        const double t0 = threadMs();
        ours(work.data());
        const double t1 = threadMs();
        pixman_image_composite32(PIXMAN_OP_IN, gradient, nullptr, theirs.image, 0, 0, 0, 0, 0, 0, MW, MH);
        const double t2 = threadMs();
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        const double t3 = threadMs();
        floorPass(work.data(), ramp, index.data());
        const double t4 = threadMs();
        benchmark::DoNotOptimize(work.data());
        ours_ms.push_back(t1 - t0);
        theirs_ms.push_back(t2 - t1);
        floor_ms.push_back(t4 - t3);
    }
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["pixman_ms"] = median(theirs_ms);
    state.counters["floor_ms"] = median(floor_ms);
    state.counters["ratio"] = median(ours_ms) / std::max(median(theirs_ms), 1e-9);
    state.counters["floor_ratio"] = median(floor_ms) / std::max(median(theirs_ms), 1e-9);
    pixman_image_unref(gradient);
}
void BM_LinearOpacitySpread(benchmark::State& state) {
    LINE_SPREAD spread(SPREAD::OPACITY_SOURCE);
    spread.setOpacity(1.0f, 0.0f);
    spread.setBaseline(FLOAT_POINT(0, MH / 2), FLOAT_POINT(MW, MH / 2));
    spread.initForSpread(1);
    const BBOX box(0, 0, MW - 1, MH - 1);
    runPair(
        state,
        [&](std::uint8_t* m) {
            unsigned step = 1;
            spread.applySpreadOnMask(0, m, box, &step);
        },
        linearGradient());
    spread.releaseSpread();
}
BENCHMARK(BM_LinearOpacitySpread)->Unit(benchmark::kMillisecond)->Iterations(7)->Arg(0)->Arg(1)->Arg(2);

// The same across the diagonal: every row's indices computed anew.
void BM_DiagonalOpacitySpread(benchmark::State& state) {
    LINE_SPREAD spread(SPREAD::OPACITY_SOURCE);
    spread.setOpacity(1.0f, 0.0f);
    spread.setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(MW, MH));
    spread.initForSpread(1);
    const BBOX box(0, 0, MW - 1, MH - 1);
    runPair(
        state,
        [&](std::uint8_t* m) {
            unsigned step = 1;
            spread.applySpreadOnMask(0, m, box, &step);
        },
        diagonalGradient());
    spread.releaseSpread();
}
BENCHMARK(BM_DiagonalOpacitySpread)->Unit(benchmark::kMillisecond)->Iterations(7)->Arg(0)->Arg(1)->Arg(2);

void BM_CircularOpacitySpread(benchmark::State& state) {
    const int r = MH / 2 - 50;
    CIRCLE circle;
    circle.setCenterRadius(LONG_POINT(MW / 2, MH / 2), r);
    SHAPE_SPREAD spread(SPREAD::OPACITY_SOURCE);
    spread.setOpacity(1.0f, 0.0f);
    spread.setShape(&circle, FALSE);
    spread.initForSpread(1);
    const BBOX box(0, 0, MW - 1, MH - 1);
    runPair(
        state,
        [&](std::uint8_t* m) {
            unsigned step = 1;
            spread.applySpreadOnMask(0, m, box, &step);
        },
        radialGradient(r));
    spread.releaseSpread();
}
BENCHMARK(BM_CircularOpacitySpread)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
