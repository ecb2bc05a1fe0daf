// Interiors of polylines scan-converted into 4096 x 4096 8-bit buffers, side
// by side with cairo (an A8 image surface, even-odd fill).
//
// Two shapes, generated the same way every run:
//   - star: one loop of 1,000 vertices around the centre, the radius
//     alternating between 2000 and 700 (500 spikes), vertices off the pixel
//     grid: long edges, large spans;
//   - outline: 100,000 vertices in 200 glyph-like outlines (a 20 x 10 grid of
//     letters, each a wavy outer contour of 300 vertices and a hole of 200,
//     flattened smooth curves as a text outline gives them): many short
//     edges, many spans per row.
// Each filled anti-aliased (ours: the polyline's 4 sample lines a row; cairo:
// CAIRO_ANTIALIAS_DEFAULT) and plain (ours: 1 sample line; cairo:
// CAIRO_ANTIALIAS_NONE).
//
// Outputs first: both sides fill cleared buffers; pixels whose 3 x 3
// neighbourhood is uniform in both plain outputs (away from the edges) are
// compared (the mismatches counted with the largest difference: 0 expected,
// except beside slivers thinner than half a pixel, such as the star's tips,
// which the plain fills leave out and the two anti-aliased fills sample
// differently), and the mean absolute difference over all pixels is printed. Then interleaved rounds time each
// side: ours is initForLoadInterior + loadInterior + endLoadInterior (edges
// built and sorted, rows converted), cairo's the path built and filled. The
// buffers are cleared outside the timed region. Counters: medians in ms and
// the ratio cairo / ours of each round's times (above 1: ours is faster).
// One thread; the machine's load average is printed with the figures.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr int SIDE = 4096;
constexpr double PI = 3.14159265358979323846;

using Loop = std::vector<FLOAT_POINT>;

std::vector<Loop> star() {
    Loop loop;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * PI * i / 1000.0;
        const double r = i % 2 ? 700.0 : 2000.0;
        loop.emplace_back(static_cast<float>(2048.3 + r * std::cos(a)), static_cast<float>(2047.6 + r * std::sin(a)));
    }
    return {loop};
}

std::vector<Loop> outline() {
    std::mt19937 rng(20241214);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Loop> loops;
    const double cell_w = SIDE / 20.0, cell_h = SIDE / 10.0;
    for (int gy = 0; gy < 10; ++gy)
        for (int gx = 0; gx < 20; ++gx) {
            const double cx = (gx + 0.5) * cell_w, cy = (gy + 0.5) * cell_h;
            const double rx = cell_w * 0.42, ry = cell_h * 0.42;
            // A wavy contour: a few harmonics of random phase.
            const double k1 = 2 + std::floor(u(rng) * 3), k2 = 5 + std::floor(u(rng) * 4);
            const double p1 = u(rng) * 2 * PI, p2 = u(rng) * 2 * PI;
            for (int part = 0; part < 2; ++part) {
                const int n = part == 0 ? 300 : 200;
                const double scale = part == 0 ? 1.0 : 0.45;
                Loop loop;
                for (int i = 0; i < n; ++i) {
                    // The hole runs the other way, as a glyph's counter does.
                    const double a = 2 * PI * (part == 0 ? i : n - i) / n;
                    const double wave = 1 + 0.12 * std::sin(k1 * a + p1) + 0.06 * std::sin(k2 * a + p2);
                    loop.emplace_back(static_cast<float>(cx + scale * rx * wave * std::cos(a)),
                                      static_cast<float>(cy + scale * ry * wave * std::sin(a)));
                }
                loops.push_back(loop);
            }
        }
    return loops;
}

std::unique_ptr<POLYSTR> polystrOf(const std::vector<Loop>& loops, bool anti_aliased) {
    std::vector<FLOAT_POINT> all;
    std::vector<std::int32_t> counts;
    for (const Loop& l : loops) {
        all.insert(all.end(), l.begin(), l.end());
        counts.push_back(static_cast<std::int32_t>(l.size()));
    }
    std::unique_ptr<POLYSTR> shape(POLYSTR::create(TRUE, all.data(), static_cast<std::int32_t>(all.size())));
    if (loops.size() > 1) shape->setNumPtsOfLoops(counts.data(), static_cast<std::int32_t>(counts.size()));
    shape->setAntiAliased(anti_aliased ? TRUE : FALSE);
    return shape;
}

void fillOurs(POLYSTR& shape, std::vector<std::uint8_t>& buffer) {
    const BBOX box(0, 0, SIDE - 1, SIDE - 1);
    shape.setInteriorBox(box);
    shape.initForLoadInterior(1);
    shape.loadInterior(GRAY8, reinterpret_cast<char*>(buffer.data()), box, 1);
    shape.endLoadInterior();
}

void fillCairo(const std::vector<Loop>& loops, bool anti_aliased, std::vector<std::uint8_t>& buffer) {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_A8, SIDE, SIDE, SIDE);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(cr, anti_aliased ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (const Loop& l : loops) {
        cairo_move_to(cr, l[0].x, l[0].y);
        for (std::size_t i = 1; i < l.size(); ++i) cairo_line_to(cr, l[i].x, l[i].y);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// Pixels whose 3 x 3 neighbourhood is uniform in both plain outputs.
struct Comparison {
    std::int64_t away = 0, mismatches_away = 0;
    int largest_away = 0;
    double mean_difference = 0;
};

Comparison compare(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& theirs,
                   const std::vector<std::uint8_t>& plain_ours, const std::vector<std::uint8_t>& plain_theirs) {
    Comparison c;
    double sum = 0;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const std::size_t at = std::size_t(y) * SIDE + x;
            sum += std::abs(int(ours[at]) - int(theirs[at]));
            if (x == 0 || y == 0 || x == SIDE - 1 || y == SIDE - 1) continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::size_t n = std::size_t(y + dy) * SIDE + (x + dx);
                    if (plain_ours[n] != plain_ours[at] || plain_theirs[n] != plain_ours[at]) {
                        uniform = false;
                        break;
                    }
                }
            if (!uniform) continue;
            ++c.away;
            if (ours[at] != theirs[at]) ++c.mismatches_away;
            c.largest_away = std::max(c.largest_away, std::abs(int(ours[at]) - int(theirs[at])));
        }
    c.mean_difference = sum / (double(SIDE) * SIDE);
    return c;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void BM_PolylineFill(benchmark::State& state, bool outline_shape, bool anti_aliased) {
    const std::vector<Loop> loops = outline_shape ? outline() : star();
    std::unique_ptr<POLYSTR> shape = polystrOf(loops, anti_aliased);
    std::unique_ptr<POLYSTR> plain_shape = polystrOf(loops, false);
    std::vector<std::uint8_t> ours(std::size_t(SIDE) * SIDE, 0), theirs(ours.size(), 0);
    std::vector<std::uint8_t> plain_ours(ours.size(), 0), plain_theirs(ours.size(), 0);
    fillOurs(*shape, ours);
    fillOurs(*plain_shape, plain_ours);
    fillCairo(loops, anti_aliased, theirs);
    fillCairo(loops, false, plain_theirs);
    if (statusFailed()) {
        state.SkipWithError("the engine reported a failure");
        clearError();
        return;
    }
    const Comparison c = compare(ours, theirs, plain_ours, plain_theirs);

    for (auto _ : state) {
        const benchpics::SideBySide t = benchpics::interleave(
            benchpics::rounds(7),
            [&](bool our_turn) { std::memset(our_turn ? ours.data() : theirs.data(), 0, ours.size()); },
            [&] { fillOurs(*shape, ours); }, [&] { fillCairo(loops, anti_aliased, theirs); });
        benchpics::report(state, t, "cairo", double(SIDE) * SIDE);
    }
    std::size_t vertices = 0;
    for (const Loop& l : loops) vertices += l.size();
    state.counters["vertices"] = double(vertices);
    state.counters["away_pixels"] = double(c.away);
    state.counters["away_mismatches"] = double(c.mismatches_away);
    state.counters["away_largest_diff"] = double(c.largest_away);
    state.counters["mean_abs_diff"] = c.mean_difference;
    state.counters["load_avg"] = loadAverage();
}

const bool registered = [] {
    for (bool outline_shape : {false, true})
        for (bool anti_aliased : {true, false}) {
            const std::string name = std::string("PolylineFill/") + (outline_shape ? "outline100k" : "star1k") +
                                     (anti_aliased ? "/antialias" : "/plain") + "_vs_cairo";
            benchpics::registerComparison(name, BM_PolylineFill, outline_shape, anti_aliased);
        }
    return true;
}();

}  // namespace
