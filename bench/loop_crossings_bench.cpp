// All crossings between two loops: LOOP::_calXPointsWith, which passes over
// every element whose box misses the other loop's box, against a plain loop
// over all element pairs (SHAPE_ELMT::intersectAndRecord for each, the
// element pair's own box test still inside it).
//
// Two sets, generated the same way every run:
//   - polygons: two closed polygons of 5,000 vertices each, wavy circles of
//     radius 1000 (amplitude 30, 37 and 41 waves) whose centres are 300
//     apart, so that they cross along two arcs;
//   - Bezier loops: two loops of 1,000 cubic elements through points of such
//     circles (the loop through points).
// Outputs first: the crossing records of both ways, sorted, must agree
// exactly (count and coordinates); then repeats interleave the two; the
// counters are the medians in ms, the crossing count, the ratio plain /
// boxed of the medians (above 1: the box test saves time) and the load
// average of the machine when the run ended (it is shared). One thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/loops/loop.h"

namespace {

constexpr int REPEATS = 5;

std::vector<FLOAT_POINT> wavyCircle(int n, double cx, int waves) {
    std::vector<FLOAT_POINT> out;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n, r = 1000 + 30 * std::sin(waves * a);
        out.emplace_back(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(r * std::sin(a)));
    }
    return out;
}

std::unique_ptr<LOOP> polygonLoop(const std::vector<FLOAT_POINT>& pts) {
    auto loop = std::make_unique<LOOP>();
    for (std::size_t i = 0; i < pts.size(); ++i) loop->addAShapeElmt(pts[i], pts[(i + 1) % pts.size()]);
    return loop;
}

std::vector<SHAPE_ELMT*> elementsOf(LOOP& loop) {
    std::vector<SHAPE_ELMT*> out;
    for (SHAPE_ELMT* e = loop.viewElmtList()->viewFirstElmt(); e; e = loop.viewElmtList()->viewNextElmt())
        out.push_back(e);
    return out;
}

// The crossing records on a's elements, sorted; then both loops cleared.
std::vector<std::pair<float, float>> takeRecords(LOOP& a, LOOP& b) {
    std::vector<std::pair<float, float>> out;
    for (SHAPE_ELMT* e : elementsOf(a)) {
        X_POINT_LIST* list = e->viewXPointList();
        if (!list) continue;
        for (Ordinal k = 0; k < static_cast<Ordinal>(list->viewCount()); ++k) {
            const X_POINT* x = list->viewXPointAt(k);
            out.emplace_back(x->coordinate.x, x->coordinate.y);
        }
    }
    a._clearXPoints();
    b._clearXPoints();
    std::sort(out.begin(), out.end());
    return out;
}

void boxed(LOOP& a, LOOP& b) { a._calXPointsWith(&b, SHAPE_X_KIND_DIFFERENCE); }

void plain(LOOP& a, LOOP& b, const std::vector<SHAPE_ELMT*>& ea, const std::vector<SHAPE_ELMT*>& eb) {
    (void)a;
    (void)b;
    for (SHAPE_ELMT* e : ea)
        for (SHAPE_ELMT* f : eb) {
            std::uint16_t count = 0;
            e->intersectAndRecord(SHAPE_X_KIND_DIFFERENCE, TRUE, *f, &count);
        }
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

void run(benchmark::State& state, LOOP& a, LOOP& b) {
    const std::vector<SHAPE_ELMT*> ea = elementsOf(a), eb = elementsOf(b);
    FLOAT_BBOX box;
    a.viewBBox(box);
    b.viewBBox(box);
    boxed(a, b);
    const auto by_box = takeRecords(a, b);
    plain(a, b, ea, eb);
    const auto by_pairs = takeRecords(a, b);
    if (statusFailed()) state.SkipWithError("the engine reported a failure");
    if (by_box != by_pairs) state.SkipWithError("the two ways found different crossings");

    std::vector<double> boxed_t, plain_t;
    for (auto _ : state) {
        for (int r = 0; r < REPEATS; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            boxed(a, b);
            const auto t1 = std::chrono::steady_clock::now();
            takeRecords(a, b);
            const auto t2 = std::chrono::steady_clock::now();
            plain(a, b, ea, eb);
            const auto t3 = std::chrono::steady_clock::now();
            takeRecords(a, b);
            boxed_t.push_back(seconds(t0, t1));
            plain_t.push_back(seconds(t2, t3));
        }
    }
    const double x = median(boxed_t), p = median(plain_t);
    state.counters["boxed_ms"] = x * 1e3;
    state.counters["all_pairs_ms"] = p * 1e3;
    state.counters["ratio"] = p / x;
    state.counters["crossings"] = double(by_box.size());
    state.counters["load1"] = loadAverage();
}

void BM_LoopCrossings_Polygons5000(benchmark::State& state) {
    auto a = polygonLoop(wavyCircle(5000, 0, 37)), b = polygonLoop(wavyCircle(5000, 300, 41));
    run(state, *a, *b);
}

void BM_LoopCrossings_Bezier1000(benchmark::State& state) {
    const auto pa = wavyCircle(1000, 0, 37), pb = wavyCircle(1000, 300, 41);
    LOOP a(pa.data(), 1000), b(pb.data(), 1000);
    run(state, a, b);
}

BENCHMARK(BM_LoopCrossings_Polygons5000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoopCrossings_Bezier1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
