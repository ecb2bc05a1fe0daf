// Union, difference and overlap of two loop sets by the shape set calculator
// beside Clipper 6.4 (coordinates times 1024 as 64-bit integers, even-odd
// fill on both operands, the calculator's rule) and GEOS (its C API, the
// reentrant functions; the operands are valid polygons, a multipolygon for
// the grid, so the two rules agree).
//
// Two pairs, generated the same way every run:
//   - stars: two random stars of 1,000 vertices each (radii 600 to 1000 at
//     the spikes, 300 to 600 between), centres 250 apart;
//   - outlines: two wavy circles of 10,000 vertices each (radius 1000,
//     amplitude 30, 37 and 41 waves), centres 300 apart, the shape of a
//     flattened curve outline;
//   - grid: 200 x 200 squares of side 8 on a pitch of 10 against a circle of
//     1,000 vertices and radius 900 over the grid's middle.
// Outputs first: the area of the symmetric difference of the calculator's
// result and each peer's (computed by Clipper) must stay under 1e-3 of the
// result's area; then the repeats interleave the three; the counters are the
// medians in ms of the thread's processor time (the machine is shared: a
// wall clock counts the time other programs hold the processor), the ratios
// calculator / peer of the medians, the spread of the calculator's times
// (slowest / fastest), the vertex counts of the results and the load average
// when the run ended. One thread.
#include <benchmark/benchmark.h>

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <time.h>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"

#include "bench_loop_sets.h"

namespace {

constexpr int REPEATS = 7;

using namespace bench_loops;
using bench_loops::pathsOf;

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

// The calling thread's processor time in seconds.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ----- GEOS

struct GeosContext {
    GEOSContextHandle_t h = GEOS_init_r();
    ~GeosContext() { GEOS_finish_r(h); }
};

// A polygon per ring (the rings of the bench's operands are simple and
// apart), one multipolygon for several.
GEOSGeometry* geosOf(GEOSContextHandle_t h, const std::vector<Ring>& rings) {
    std::vector<GEOSGeometry*> polygons;
    for (const Ring& r : rings) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() + 1), 2);
        for (std::size_t i = 0; i <= r.size(); ++i) {
            const FLOAT_POINT& p = r[i % r.size()];
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p.x, p.y);
        }
        polygons.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
    }
    if (polygons.size() == 1) return polygons[0];
    return GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polygons.data(), static_cast<unsigned>(polygons.size()));
}

GEOSGeometry* geosCombine(GEOSContextHandle_t h, const GEOSGeometry* a, const GEOSGeometry* b, ClipperLib::ClipType type) {
    return type == ClipperLib::ctUnion ? GEOSUnion_r(h, a, b)
           : type == ClipperLib::ctDifference ? GEOSDifference_r(h, a, b)
                                              : GEOSIntersection_r(h, a, b);
}

void addRing(GEOSContextHandle_t h, const GEOSGeometry* ring, ClipperLib::Paths* out) {
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, ring);
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(h, seq, &n);
    ClipperLib::Path path;
    for (unsigned i = 0; i + 1 < n; ++i) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(h, seq, i, &x, &y);
        path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(x * CLIPPER_SCALE)),
                          static_cast<ClipperLib::cInt>(std::llround(y * CLIPPER_SCALE)));
    }
    out->push_back(std::move(path));
}

// Every ring of the result (outer and holes), for the even-odd comparison.
ClipperLib::Paths pathsOf(GEOSContextHandle_t h, const GEOSGeometry* g) {
    ClipperLib::Paths out;
    const int parts = GEOSGetNumGeometries_r(h, g);
    for (int k = 0; k < parts; ++k) {
        const GEOSGeometry* polygon = GEOSGetGeometryN_r(h, g, k);
        if (GEOSGeomTypeId_r(h, polygon) != GEOS_POLYGON) continue;
        addRing(h, GEOSGetExteriorRing_r(h, polygon), &out);
        const int holes = GEOSGetNumInteriorRings_r(h, polygon);
        for (int i = 0; i < holes; ++i) addRing(h, GEOSGetInteriorRingN_r(h, polygon, i), &out);
    }
    return out;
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
    GeosContext geos;
    GEOSGeometry* ga = geosOf(geos.h, ra);
    GEOSGeometry* gb = geosOf(geos.h, rb);
    struct DROP {
        GEOSContextHandle_t h;
        GEOSGeometry* g;
        ~DROP() { GEOSGeom_destroy_r(h, g); }
    } drop_a{geos.h, ga}, drop_b{geos.h, gb};

    std::unique_ptr<SHAPE_SET_CAL> ours(combine(*a, *b, type));
    if (statusFailed()) {
        state.SkipWithError("the engine reported a failure");
        return;
    }
    GEOSGeometry* gr = geosCombine(geos.h, ga, gb, type);
    if (!gr) {
        state.SkipWithError("GEOS reported a failure");
        return;
    }
    const ClipperLib::Paths mine = pathsOf(ours.get()), theirs = clip(pa, pb, type), geos_paths = pathsOf(geos.h, gr);
    GEOSGeom_destroy_r(geos.h, gr);
    const double area = areaOf(theirs), apart = areaOf(clip(mine, theirs, ClipperLib::ctXor));
    const double apart_geos = areaOf(clip(mine, geos_paths, ClipperLib::ctXor));
    if (apart > 1e-3 * area) {
        state.SkipWithError("the results differ from Clipper's");
        return;
    }
    if (apart_geos > 1e-3 * area) {
        state.SkipWithError("the results differ from GEOS's");
        return;
    }

    std::vector<double> cal_t, clipper_t, geos_t;
    for (auto _ : state) {
        for (int r = 0; r < REPEATS; ++r) {
            const double t0 = threadSeconds();
            delete combine(*a, *b, type);
            const double t1 = threadSeconds();
            benchmark::DoNotOptimize(clip(pa, pb, type));
            const double t2 = threadSeconds();
            GEOSGeom_destroy_r(geos.h, geosCombine(geos.h, ga, gb, type));
            const double t3 = threadSeconds();
            cal_t.push_back(t1 - t0);
            clipper_t.push_back(t2 - t1);
            geos_t.push_back(t3 - t2);
        }
    }
    const double c = median(cal_t), k = median(clipper_t), g = median(geos_t);
    state.counters["calculator_ms"] = c * 1e3;
    state.counters["clipper_ms"] = k * 1e3;
    state.counters["geos_ms"] = g * 1e3;
    state.counters["ratio"] = c / k;
    state.counters["ratio_geos"] = c / g;
    state.counters["spread"] = *std::max_element(cal_t.begin(), cal_t.end()) / *std::min_element(cal_t.begin(), cal_t.end());
    state.counters["vertices"] = double(vertexCount(mine));
    state.counters["clipper_vertices"] = double(vertexCount(theirs));
    state.counters["geos_vertices"] = double(vertexCount(geos_paths));
    state.counters["sym_diff_rel"] = area > 0 ? apart / area : 0;
    state.counters["sym_diff_rel_geos"] = area > 0 ? apart_geos / area : 0;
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
