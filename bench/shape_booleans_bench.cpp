// Union, difference and overlap of two loop sets by the shape set calculator
// beside Clipper 6.4 (coordinates times 1024 as 64-bit integers, even-odd
// fill on both operands, the calculator's rule).
//
// Two pairs, generated the same way every run:
//   - stars: two random stars of 1,000 vertices each (radii 600 to 1000 at
//     the spikes, 300 to 600 between), centres 250 apart;
//   - outlines: two wavy circles of 10,000 vertices each (radius 1000,
//     amplitude 30, 37 and 41 waves), centres 300 apart, the shape of a
//     flattened curve outline;
//   - grid: 200 x 200 squares of side 8 on a pitch of 10 against a circle of
//     1,000 vertices and radius 900 over the grid's middle.
// Outputs first: the area of the symmetric difference of the two results
// (computed by Clipper) must stay under 1e-3 of the result's area; then the
// repeats interleave the two; the counters are the medians in ms, the ratio
// calculator / Clipper of the medians, the vertex counts of both results and
// the load average when the run ended (the machine is shared). One thread.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/foundation/status_stack.h"
#include "engine/geometry/loop.h"
#include "engine/geometry/shape_set_cal.h"

namespace {

constexpr int REPEATS = 5;
constexpr double CLIPPER_SCALE = 1024.0;

using Ring = std::vector<FLOAT_POINT>;

Ring star(std::uint32_t seed, int n, double cx, double cy) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> outer(600, 1000), inner(300, 600);
    Ring r;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n, radius = i % 2 ? inner(rng) : outer(rng);
        r.emplace_back(static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(cy + radius * std::sin(a)));
    }
    return r;
}

Ring wavyCircle(int n, double cx, int waves) {
    Ring r;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n, radius = 1000 + 30 * std::sin(waves * a);
        r.emplace_back(static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(radius * std::sin(a)));
    }
    return r;
}

std::vector<Ring> grid() {
    std::vector<Ring> out;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) {
            const float x = 10.0f * static_cast<float>(i), y = 10.0f * static_cast<float>(j);
            out.push_back({{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}});
        }
    return out;
}

Ring circle(int n, double cx, double cy, double radius) {
    Ring r;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n;
        r.emplace_back(static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(cy + radius * std::sin(a)));
    }
    return r;
}

std::unique_ptr<SHAPE_SET_CAL> calculatorOf(const std::vector<Ring>& rings) {
    auto* list = new LOOP_LIST;
    for (const Ring& ring : rings) {
        auto* loop = new LOOP;
        for (std::size_t i = 0; i < ring.size(); ++i) loop->addAShapeElmt(ring[i], ring[(i + 1) % ring.size()]);
        loop->update(TRUE);
        list->addLoop(loop);
    }
    return std::make_unique<SHAPE_SET_CAL>(&list);
}

ClipperLib::Path pathOf(const FLOAT_POINT* v, std::int32_t n) {
    ClipperLib::Path p;
    for (std::int32_t i = 0; i < n; ++i)
        p.emplace_back(static_cast<ClipperLib::cInt>(std::llround(v[i].x * CLIPPER_SCALE)),
                       static_cast<ClipperLib::cInt>(std::llround(v[i].y * CLIPPER_SCALE)));
    return p;
}

ClipperLib::Paths pathsOf(SHAPE_SET_CAL* cal) {
    ClipperLib::Paths out;
    if (!cal || !cal->viewLoops()) return out;
    LOOP_LIST* list = cal->viewLoops();
    for (std::int32_t i = 0; i < list->viewNumLoops(); ++i) {
        LOOP* loop = list->viewLoopAt(i);
        out.push_back(pathOf(loop->viewVertices(), loop->viewNumOfVertices()));
    }
    return out;
}

std::size_t vertexCount(const ClipperLib::Paths& paths) {
    std::size_t n = 0;
    for (const auto& p : paths) n += p.size();
    return n;
}

double areaOf(const ClipperLib::Paths& paths) {
    double a = 0;
    for (const auto& p : paths) a += ClipperLib::Area(p);
    return std::fabs(a) / (CLIPPER_SCALE * CLIPPER_SCALE);
}

ClipperLib::Paths clip(const ClipperLib::Paths& a, const ClipperLib::Paths& b, ClipperLib::ClipType type) {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return out;
}

SHAPE_SET_CAL* combine(SHAPE_SET_CAL& a, SHAPE_SET_CAL& b, ClipperLib::ClipType type) {
    return type == ClipperLib::ctUnion ? a.plus(&b) : type == ClipperLib::ctDifference ? a.minus(&b) : a * b;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double loadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

void run(benchmark::State& state, const std::vector<Ring>& ra, const std::vector<Ring>& rb, ClipperLib::ClipType type) {
    auto a = calculatorOf(ra), b = calculatorOf(rb);
    ClipperLib::Paths pa, pb;
    for (const Ring& r : ra) pa.push_back(pathOf(r.data(), static_cast<std::int32_t>(r.size())));
    for (const Ring& r : rb) pb.push_back(pathOf(r.data(), static_cast<std::int32_t>(r.size())));
    std::unique_ptr<SHAPE_SET_CAL> ours(combine(*a, *b, type));
    if (statusFailed()) {
        state.SkipWithError("the engine reported a failure");
        return;
    }
    const ClipperLib::Paths mine = pathsOf(ours.get()), theirs = clip(pa, pb, type);
    const double area = areaOf(theirs), apart = areaOf(clip(mine, theirs, ClipperLib::ctXor));
    if (apart > 1e-3 * area) {
        state.SkipWithError("the results differ");
        return;
    }

    std::vector<double> cal_t, clipper_t;
    for (auto _ : state) {
        for (int r = 0; r < REPEATS; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            delete combine(*a, *b, type);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(clip(pa, pb, type));
            const auto t2 = std::chrono::steady_clock::now();
            cal_t.push_back(seconds(t0, t1));
            clipper_t.push_back(seconds(t1, t2));
        }
    }
    const double c = median(cal_t), k = median(clipper_t);
    state.counters["calculator_ms"] = c * 1e3;
    state.counters["clipper_ms"] = k * 1e3;
    state.counters["ratio"] = c / k;
    state.counters["vertices"] = double(vertexCount(mine));
    state.counters["clipper_vertices"] = double(vertexCount(theirs));
    state.counters["sym_diff_rel"] = area > 0 ? apart / area : 0;
    state.counters["load1"] = loadAverage();
}

void BM_ShapeBooleans_Stars1000(benchmark::State& state) {
    const auto type = static_cast<ClipperLib::ClipType>(state.range(0));
    run(state, {star(1, 1000, 0, 0)}, {star(2, 1000, 250, 0)}, type);
}

void BM_ShapeBooleans_Outlines10000(benchmark::State& state) {
    const auto type = static_cast<ClipperLib::ClipType>(state.range(0));
    run(state, {wavyCircle(10000, 0, 37)}, {wavyCircle(10000, 300, 41)}, type);
}

void BM_ShapeBooleans_GridAndCircle(benchmark::State& state) {
    const auto type = static_cast<ClipperLib::ClipType>(state.range(0));
    run(state, grid(), {circle(1000, 1000, 1000, 900)}, type);
}

// Arguments: 0 overlap, 1 union, 2 difference (Clipper's order).
BENCHMARK(BM_ShapeBooleans_Stars1000)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapeBooleans_Outlines10000)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapeBooleans_GridAndCircle)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
