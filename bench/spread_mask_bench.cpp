// Opacity spreads over a lens mask: a 6000 x 4000 one-byte mask (an opaque
// ellipse with a feathered edge on a clear ground, the shape of a real lens)
// scaled by a linear spread and by a circular (radial shape) spread, one
// thread, beside pixman 0.42 compositing a linear and a radial gradient IN
// into an a8 image of the same mask. Outputs are compared first (our
// 256-entry ramp against pixman's continuous one); the counters give the
// agreement and the ratio ours / pixman (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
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

// The lens mask: 255 inside the ellipse, a 40-pixel feathered edge, 0 out.
const std::vector<std::uint8_t>& lensMask() {
    static const std::vector<std::uint8_t> mask = [] {
        std::vector<std::uint8_t> m(static_cast<std::size_t>(MW) * MH);
        const double cx = MW / 2.0, cy = MH / 2.0, rx = MW * 0.45, ry = MH * 0.45;
        for (int y = 0; y < MH; ++y) {
            for (int x = 0; x < MW; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                const double d = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 40.0;
                m[static_cast<std::size_t>(y) * MW + x] =
                    static_cast<std::uint8_t>(std::clamp(d, 0.0, 1.0) * 255.0 + 0.5);
            }
        }
        return m;
    }();
    return mask;
}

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

pixman_image_t* radialGradient(double r) {
    pixman_point_fixed_t c = {pixman_double_to_fixed(MW / 2.0), pixman_double_to_fixed(MH / 2.0)};
    pixman_gradient_stop_t stops[2] = {{pixman_double_to_fixed(0), {0, 0, 0, 0xFFFF}},
                                       {pixman_double_to_fixed(1), {0, 0, 0, 0}}};
    return pixman_image_create_radial_gradient(&c, &c, 0, pixman_double_to_fixed(r), stops, 2);
}

// Runs one spread and pixman's gradient alternately, medians, agreement.
template <class OURS>
void runPair(benchmark::State& state, OURS ours, pixman_image_t* gradient) {
    const std::vector<std::uint8_t>& mask = lensMask();
    std::vector<std::uint8_t> work(mask.size());
    PixmanMask theirs;
    std::vector<double> ours_ms, theirs_ms;
    for (auto _ : state) {
        state.PauseTiming();
        work = mask;
        theirs.load(mask);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        ours(work.data());
        auto t1 = std::chrono::steady_clock::now();
        pixman_image_composite32(PIXMAN_OP_IN, gradient, nullptr, theirs.image, 0, 0, 0, 0, 0, 0, MW, MH);
        auto t2 = std::chrono::steady_clock::now();
        ours_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        theirs_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    benchpics::setAgreementCounters(state, benchpics::agreement(work, MW, MH, theirs.bytes(), MW, MH, 1, false));
    state.counters["ours_ms"] = median(ours_ms);
    state.counters["pixman_ms"] = median(theirs_ms);
    state.counters["ratio"] = median(ours_ms) / std::max(median(theirs_ms), 1e-9);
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
BENCHMARK(BM_LinearOpacitySpread)->Unit(benchmark::kMillisecond)->Iterations(5);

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
BENCHMARK(BM_CircularOpacitySpread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
