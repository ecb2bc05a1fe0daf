// Border bands of loop sets by the shape set calculator beside Clipper 6.4's
// mitred offset (ClipperOffset, jtMiter, miter limit 2; coordinates times
// 1024 as 64-bit integers): Clipper's band is its offset at the outer width
// less its offset at the inner width.
//
// Three sets, generated the same way every run:
//   - tiles: 20 x 15 squares of side 8 on a pitch of 12 (the outer offset
//     merges them into one region with holes, the inner keeps them apart),
//     widths 1 and 3;
//   - rings: 12 x 10 square rings (side 16, wall 4) with a square island in
//     each hole, on a pitch of 24, widths -1 and 2;
//   - outline: a wavy circle of 4,000 vertices (radius 1000, amplitude 30,
//     37 waves), the shape of a flattened curve outline, widths -5 and 5.
// Outputs first: the area of the symmetric difference of the two bands
// (computed by Clipper) must stay under 1e-3 of the band's area; then the
// repeats interleave the two; the counters are the medians in ms, the ratio
// calculator / Clipper, the vertex counts and the load average when the run
// ended (the machine is shared). One thread.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"

#include "bench_loop_sets.h"

namespace {

constexpr int REPEATS = 5;

using namespace bench_loops;

Ring square(float l, float t, float side, bool hole) {
    Ring r = {{l, t}, {l + side, t}, {l + side, t + side}, {l, t + side}};
    if (hole) std::reverse(r.begin(), r.end());
    return r;
}

std::vector<Ring> tiles() {
    std::vector<Ring> out;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j) out.push_back(square(12.0f * float(i), 12.0f * float(j), 8, false));
    return out;
}

std::vector<Ring> rings() {
    std::vector<Ring> out;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 10; ++j) {
            const float x = 24.0f * float(i), y = 24.0f * float(j);
            out.push_back(square(x, y, 16, false));
            out.push_back(square(x + 4, y + 4, 8, true));
            out.push_back(square(x + 6, y + 6, 4, false));
        }
    return out;
}

std::vector<Ring> outline() {
    Ring r;
    const int n = 4000;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n, radius = 1000 + 30 * std::sin(37 * a);
        r.emplace_back(static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)));
    }
    return {r};
}

ClipperLib::Paths offsetBy(const ClipperLib::Paths& set, double width) {
    ClipperLib::ClipperOffset offset(2.0);
    offset.AddPaths(set, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    offset.Execute(out, width * CLIPPER_SCALE);
    return out;
}

ClipperLib::Paths clipperBand(const ClipperLib::Paths& set, double inner, double outer) {
    const ClipperLib::Paths a = offsetBy(set, outer), b = offsetBy(set, inner);
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctDifference, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

double xorArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctXor, out, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero);
    return areaOf(out);
}

SHAPE_SET_CAL* band(SHAPE_SET_CAL& set, float inner, float outer) {
    SHAPE_SET_CAL* made = nullptr;
    set.viewBorderShapeSetCal(&made, inner, outer);
    return made;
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

void run(benchmark::State& state, const std::vector<Ring>& rings_in, float inner, float outer) {
    auto set = calculatorOf(rings_in);
    ClipperLib::Paths paths;
    for (const Ring& r : rings_in) paths.push_back(pathOf(r.data(), static_cast<std::int32_t>(r.size())));
    std::unique_ptr<SHAPE_SET_CAL> ours(band(*set, inner, outer));
    if (statusFailed()) {
        state.SkipWithError("the engine reported a failure");
        return;
    }
    const ClipperLib::Paths mine = pathsOf(ours.get()), theirs = clipperBand(paths, inner, outer);
    const double area = areaOf(theirs), apart = xorArea(mine, theirs);
    if (apart > 1e-3 * area) {
        state.SkipWithError("the results differ");
        return;
    }

    std::vector<double> cal_t, clipper_t;
    for (auto _ : state) {
        for (int r = 0; r < REPEATS; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            delete band(*set, inner, outer);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(clipperBand(paths, inner, outer));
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

void BM_ShapeBorder_Tiles(benchmark::State& state) { run(state, tiles(), 1.0f, 3.0f); }
void BM_ShapeBorder_RingsWithIslands(benchmark::State& state) { run(state, rings(), -1.0f, 2.0f); }
void BM_ShapeBorder_Outline4000(benchmark::State& state) { run(state, outline(), -5.0f, 5.0f); }

BENCHMARK(BM_ShapeBorder_Tiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapeBorder_RingsWithIslands)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapeBorder_Outline4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
