// Flattening of cubic Bezier segments side by side with cairo.
//
// 1,000,000 cubic segments, generated the same way every run, in two sets:
//   - "random": all four control points uniform in 1000 x 1000;
//   - "outline": the segments of smooth closed outlines as shapes and glyphs
//     have them (chords of 4 to 120, handles a third of the chord long,
//     turning by up to 60 degrees).
// Three flattenings of each set:
//   - glimmora_discrete: BEZIER_CURVE::getDiscretePts at tolerance 0.06, the
//     polyline every crossing and overlap test of the curve calculus works on
//     (a curve made from its four points, flattened, released);
//   - glimmora_polystr: BEZIER_CURVE::generatePolyStr at scale 1, the
//     adaptive display polyline of point paths and rubber bands, whose
//     thresholds are fixed (not a tolerance), into a LOOP of straight
//     elements per segment;
//   - cairo: cairo_copy_path_flat with cairo_set_tolerance(0.06), each
//     segment a subpath (move_to, curve_to), 10,000 segments per path.
// Outputs first: the element count (straight pieces) of each, and the
// largest deviation from the true curve, measured both ways (curve samples
// to the polyline and polyline vertices to the curve) on every 50th segment;
// cairo rounds its input to 1/256 of a unit first. Then repeats interleave the
// three runs; the counters are the medians in ms per million segments and
// the ratios cairo / glimmora of the medians (above 1: glimmora is faster).
// One thread.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/loops/loop.h"

namespace {

constexpr int SEGMENTS = 1000000;
constexpr int REPEATS = 5;
constexpr int PER_PATH = 10000;
constexpr double TOLERANCE = 0.06;
constexpr int DEVIATION_EVERY = 50;

struct Segment {
    FLOAT_POINT p[4];
};

std::vector<Segment> randomSegments() {
    std::mt19937 rng(20240917);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    std::vector<Segment> out(SEGMENTS);
    for (Segment& s : out)
        for (FLOAT_POINT& p : s.p) p = FLOAT_POINT(u(rng), u(rng));
    return out;
}

std::vector<Segment> outlineSegments() {
    std::mt19937 rng(20240918);
    std::uniform_real_distribution<float> chord(4.0f, 120.0f), turn(-1.047f, 1.047f), unit(0.0f, 1.0f);
    std::vector<Segment> out(SEGMENTS);
    float x = 500, y = 500, heading = 0;
    for (Segment& s : out) {
        const float c = chord(rng), a0 = heading, a1 = heading + turn(rng);
        const float end_heading = a1 + turn(rng) * 0.5f;
        const float ex = x + c * std::cos(a1), ey = y + c * std::sin(a1);
        const float h0 = c * (0.2f + 0.2f * unit(rng)), h1 = c * (0.2f + 0.2f * unit(rng));
        s.p[0] = FLOAT_POINT(x, y);
        s.p[1] = FLOAT_POINT(x + h0 * std::cos(a0), y + h0 * std::sin(a0));
        s.p[2] = FLOAT_POINT(ex - h1 * std::cos(end_heading), ey - h1 * std::sin(end_heading));
        s.p[3] = FLOAT_POINT(ex, ey);
        x = ex, y = ey, heading = end_heading;
        if (x < 0 || x > 1000 || y < 0 || y > 1000) x = 500, y = 500;  // a new outline
    }
    return out;
}

struct Pt {
    double x, y;
};

Pt bezierAt(const Segment& s, double t) {
    const double u = 1 - t, w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return {w0 * s.p[0].x + w1 * s.p[1].x + w2 * s.p[2].x + w3 * s.p[3].x,
            w0 * s.p[0].y + w1 * s.p[1].y + w2 * s.p[2].y + w3 * s.p[3].y};
}

double toSegment(const Pt& p, const Pt& a, const Pt& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The larger of: the farthest of 4096 curve samples from the polyline, and
// the farthest polyline vertex from the curve (as the chain of those
// samples). The polyline follows the curve in order, so each search tracks
// its place along the other instead of looking everywhere (a curve that
// crosses itself would otherwise match the wrong pass).
double deviation(const Segment& s, const std::vector<Pt>& line) {
    constexpr int N = 4096;
    std::vector<Pt> curve(N + 1);
    for (int i = 0; i <= N; ++i) curve[i] = bezierAt(s, double(i) / N);
    const int pieces = int(line.size()) - 1;
    double worst = 0;
    // Curve samples against the polyline: the piece in use moves on by a
    // few pieces per sample at most.
    const int reach = 2 + 2 * pieces / N;
    int j = 0;
    for (const Pt& c : curve) {
        double best = toSegment(c, line[j], line[j + 1]);
        const int from = j;
        for (int k = from + 1; k <= std::min(pieces - 1, from + reach); ++k) {
            const double d = toSegment(c, line[k], line[k + 1]);
            if (d <= best) best = d, j = k;
        }
        worst = std::max(worst, best);
    }
    // Polyline vertices against the curve: the nearest sample piece from the
    // place of the last vertex found on the curve on (within 0.03: cairo's
    // vertices lie on its rounded copy of the curve). The first stretch of
    // samples that close ends the search, since the curve may come back past
    // the vertex later.
    constexpr double ON_CURVE = 0.03;
    int i = 0;
    for (const Pt& v : line) {
        double best = 1e30;
        int at = i;
        for (int k = i; k < N; ++k) {
            const double d = toSegment(v, curve[k], curve[k + 1]);
            if (d < best) {
                best = d, at = k;
            } else if (best <= ON_CURVE) {
                break;  // past the first close stretch
            }
        }
        if (best <= ON_CURVE) i = at;
        worst = std::max(worst, best);
    }
    return worst;
}

// ----- The three flattenings; each calls back with every segment's polyline
// when asked to, and answers the number of straight pieces.

template <class SINK>
std::int64_t flattenDiscrete(const std::vector<Segment>& segments, SINK&& sink) {
    std::int64_t pieces = 0;
    std::vector<Pt> line;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        BEZIER_CURVE curve(segments[i].p, BEZIER_FROM_CONTROL_PTS);
        curve.getDiscretePts(static_cast<float>(TOLERANCE));
        const std::int32_t n = curve.viewNumDiscretePts();
        pieces += n - 1;
        if (sink.wants(i)) {
            const FLOAT_POINT* d = curve.viewDiscretePts();
            line.assign(std::size_t(n), Pt{});
            for (std::int32_t k = 0; k < n; ++k) line[std::size_t(k)] = {d[k].x, d[k].y};
            sink.take(i, line);
        }
    }
    return pieces;
}

template <class SINK>
std::int64_t flattenPolyStr(const std::vector<Segment>& segments, SINK&& sink) {
    std::int64_t pieces = 0;
    std::vector<Pt> line;
    const float scale = 1.0f;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const BEZIER_CURVE curve(segments[i].p, BEZIER_FROM_CONTROL_PTS);
        LOOP loop;
        LOOP* target = &loop;
        curve.generatePolyStr(&target, scale);
        const std::int32_t n = loop.viewNumOfElmts();
        pieces += n;
        if (sink.wants(i)) {
            line.clear();
            for (std::int32_t k = 0; k < n; ++k) {
                const FLOAT_POINT a = loop.viewElmtAt(k)->viewStartPt();
                line.push_back({a.x, a.y});
            }
            const FLOAT_POINT e = loop.viewElmtAt(n - 1)->viewEndPt();
            line.push_back({e.x, e.y});
            sink.take(i, line);
        }
    }
    return pieces;
}

template <class SINK>
std::int64_t flattenCairo(cairo_t* cr, const std::vector<Segment>& segments, SINK&& sink) {
    std::int64_t pieces = 0;
    std::vector<Pt> line;
    for (std::size_t first = 0; first < segments.size(); first += PER_PATH) {
        const std::size_t last = std::min(segments.size(), first + PER_PATH);
        cairo_new_path(cr);
        for (std::size_t i = first; i < last; ++i) {
            const Segment& s = segments[i];
            cairo_move_to(cr, s.p[0].x, s.p[0].y);
            cairo_curve_to(cr, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y, s.p[3].x, s.p[3].y);
        }
        cairo_path_t* path = cairo_copy_path_flat(cr);
        // Each subpath is one segment, in order.
        std::size_t i = first;
        bool open = false;
        for (int k = 0; k < path->num_data; k += path->data[k].header.length) {
            const cairo_path_data_t& point = path->data[k + 1];
            if (path->data[k].header.type == CAIRO_PATH_MOVE_TO) {
                if (open && sink.wants(i)) sink.take(i, line);
                if (open) ++i;
                open = true;
                line.assign(1, Pt{point.point.x, point.point.y});
            } else if (path->data[k].header.type == CAIRO_PATH_LINE_TO) {
                ++pieces;
                if (sink.wants(i)) line.push_back({point.point.x, point.point.y});
            }
        }
        if (open && sink.wants(i)) sink.take(i, line);
        cairo_path_destroy(path);
    }
    return pieces;
}

struct NoSink {
    bool wants(std::size_t) const { return false; }
    void take(std::size_t, const std::vector<Pt>&) {}
};

struct DeviationSink {
    const std::vector<Segment>* segments;
    double worst = 0;
    bool wants(std::size_t i) const { return i % DEVIATION_EVERY == 0; }
    void take(std::size_t i, const std::vector<Pt>& line) { worst = std::max(worst, deviation((*segments)[i], line)); }
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runSet(benchmark::State& state, const std::vector<Segment>& segments) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_tolerance(cr, TOLERANCE);

    // Outputs first.
    DeviationSink discrete_dev{&segments}, polystr_dev{&segments}, cairo_dev{&segments};
    const std::int64_t discrete_pieces = flattenDiscrete(segments, discrete_dev);
    const std::int64_t polystr_pieces = flattenPolyStr(segments, polystr_dev);
    const std::int64_t cairo_pieces = flattenCairo(cr, segments, cairo_dev);
    if (statusFailed()) state.SkipWithError("the engine reported a failure");

    std::vector<double> discrete_t, polystr_t, cairo_t_;
    for (auto _ : state) {
        for (int r = 0; r < REPEATS; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(flattenDiscrete(segments, NoSink{}));
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(flattenPolyStr(segments, NoSink{}));
            const auto t2 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(flattenCairo(cr, segments, NoSink{}));
            const auto t3 = std::chrono::steady_clock::now();
            discrete_t.push_back(seconds(t0, t1));
            polystr_t.push_back(seconds(t1, t2));
            cairo_t_.push_back(seconds(t2, t3));
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    const double per_million = 1e6 / double(segments.size()) * 1e3;
    const double d = median(discrete_t), p = median(polystr_t), c = median(cairo_t_);
    state.counters["glimmora_discrete_ms"] = d * per_million;
    state.counters["glimmora_polystr_ms"] = p * per_million;
    state.counters["cairo_ms"] = c * per_million;
    state.counters["ratio_discrete"] = c / d;
    state.counters["ratio_polystr"] = c / p;
    state.counters["glimmora_discrete_pieces"] = double(discrete_pieces);
    state.counters["glimmora_polystr_pieces"] = double(polystr_pieces);
    state.counters["cairo_pieces"] = double(cairo_pieces);
    state.counters["glimmora_discrete_dev"] = discrete_dev.worst;
    state.counters["glimmora_polystr_dev"] = polystr_dev.worst;
    state.counters["cairo_dev"] = cairo_dev.worst;
}

void BM_Flatten_Random_vs_Cairo(benchmark::State& state) { runSet(state, randomSegments()); }
void BM_Flatten_Outline_vs_Cairo(benchmark::State& state) { runSet(state, outlineSegments()); }

BENCHMARK(BM_Flatten_Random_vs_Cairo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Flatten_Outline_vs_Cairo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
