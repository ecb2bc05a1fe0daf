// The interior of a closed poly-curve of 2,000 knots (Bezier form: each knot
// with its two handles) filled into a 4096 x 4096 8-bit buffer, side by side
// with cairo filling the same path (an A8 image surface, cairo_curve_to with
// the same control points, tolerance 0.06, even-odd).
//
// The curve: 2,000 knots around the centre on a wavy outline (radius 1,500
// plus three harmonics of 250, 120 and 30 pixels, fixed phases), each knot's
// handles a sixth of the difference of its neighbours (a smooth curve through
// the knots): 2,000 curved segments of about 5 pixels.
//
// Ours: the curve's interior as a fill gets it: setInteriorBox,
// initForLoadInterior (the loop view flattened and made into the cached
// polyline), loadInterior into the buffer, endLoadInterior (which drops the
// cache, so every round flattens again). Filled plain (cairo:
// CAIRO_ANTIALIAS_NONE) and anti-aliased (the curve marked anti-aliased, its
// cached polyline sampling each pixel on several lines a row; cairo:
// CAIRO_ANTIALIAS_DEFAULT).
//
// Outputs first: pixels whose 3 x 3 neighbourhood is uniform in cairo's plain
// output (away from the outline) must be equal in both outputs (0 mismatches
// expected); all differing pixels, the largest difference and
// the mean absolute difference are printed. Then interleaved rounds; buffers
// cleared outside the timed region. Counters: medians in ms and the ratio
// cairo / ours of each round (above 1: ours is faster), the load average.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr int SIDE = 4096;
constexpr int KNOTS = 2000;
constexpr double PI = 3.14159265358979323846;

struct Path {
    std::vector<FLOAT_POINT> knots, in, out;
};

Path flower() {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> phase(0.0, 2 * PI);
    const double p1 = phase(rng), p2 = phase(rng), p3 = phase(rng);
    std::vector<double> x(KNOTS), y(KNOTS);
    for (int i = 0; i < KNOTS; ++i) {
        const double a = 2 * PI * i / KNOTS;
        const double r = 1500 + 250 * std::sin(7 * a + p1) + 120 * std::sin(31 * a + p2) + 30 * std::sin(211 * a + p3);
        x[i] = 2048.3 + r * std::cos(a);
        y[i] = 2047.6 + r * std::sin(a);
    }
    // Handles a sixth of the difference of the neighbours (a smooth curve
    // through the knots, as a spline's would be).
    Path p;
    for (int i = 0; i < KNOTS; ++i) {
        const int b = (i + KNOTS - 1) % KNOTS, a = (i + 1) % KNOTS;
        const double hx = (x[a] - x[b]) / 6, hy = (y[a] - y[b]) / 6;
        p.knots.emplace_back(static_cast<float>(x[i]), static_cast<float>(y[i]));
        p.in.emplace_back(static_cast<float>(x[i] - hx), static_cast<float>(y[i] - hy));
        p.out.emplace_back(static_cast<float>(x[i] + hx), static_cast<float>(y[i] + hy));
    }
    return p;
}

FLOAT_POINT_ARRAY* arrayOf(const std::vector<FLOAT_POINT>& pts) {
    return new FLOAT_POINT_ARRAY(pts.data(), static_cast<std::int32_t>(pts.size()),
                                 ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
}

std::unique_ptr<POLYCUR> curveOf(const Path& p, bool anti_aliased) {
    auto curve =
        std::make_unique<POLYCUR>(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    curve->setVertices(p.knots.data(), static_cast<std::int32_t>(p.knots.size()), TRUE);
    curve->setBezierArrays(arrayOf(p.knots), arrayOf(p.in), arrayOf(p.out));
    curve->setBezierForm(TRUE);
    curve->_calBBox();  // the box of the Bezier form
    curve->setAntiAliased(anti_aliased ? TRUE : FALSE);
    return curve;
}

void fillOurs(POLYCUR& curve, std::vector<std::uint8_t>& buffer) {
    const BBOX box(0, 0, SIDE - 1, SIDE - 1);
    curve.setInteriorBox(box);
    curve.initForLoadInterior(1);
    curve.loadInterior(GRAY8, reinterpret_cast<char*>(buffer.data()), box, 1);
    curve.endLoadInterior();
}

void fillCairo(const Path& p, bool anti_aliased, std::vector<std::uint8_t>& buffer) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_A8, SIDE, SIDE, SIDE);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_tolerance(cr, 0.06);
    cairo_set_antialias(cr, anti_aliased ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    const std::size_t n = p.knots.size();
    cairo_move_to(cr, p.knots[0].x, p.knots[0].y);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = (i + 1) % n;
        cairo_curve_to(cr, p.out[i].x, p.out[i].y, p.in[k].x, p.in[k].y, p.knots[k].x, p.knots[k].y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

struct Comparison {
    std::int64_t away = 0, mismatches_away = 0, differing = 0, set = 0;
    int largest = 0;
    double mean_difference = 0;
};

Comparison compare(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& theirs,
                   const std::vector<std::uint8_t>& plain_theirs) {
    Comparison c;
    double sum = 0;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const std::size_t at = std::size_t(y) * SIDE + x;
            const int d = std::abs(int(ours[at]) - int(theirs[at]));
            sum += d;
            if (d) ++c.differing;
            if (ours[at]) ++c.set;
            c.largest = std::max(c.largest, d);
            if (x == 0 || y == 0 || x == SIDE - 1 || y == SIDE - 1) continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (plain_theirs[std::size_t(y + dy) * SIDE + (x + dx)] != plain_theirs[at]) {
                        uniform = false;
                        break;
                    }
            if (!uniform) continue;
            ++c.away;
            if (d) ++c.mismatches_away;
        }
    c.mean_difference = sum / (double(SIDE) * SIDE);
    return c;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void BM_PolycurFill(benchmark::State& state, bool anti_aliased) {
    geometryState().reset();
    const Path path = flower();
    std::unique_ptr<POLYCUR> curve = curveOf(path, anti_aliased);
    std::vector<std::uint8_t> ours(std::size_t(SIDE) * SIDE, 0), theirs(ours.size(), 0), plain(ours.size(), 0);
    fillOurs(*curve, ours);
    fillCairo(path, anti_aliased, theirs);
    fillCairo(path, false, plain);
    if (statusFailed()) {
        state.SkipWithError("the engine reported a failure");
        clearError();
        return;
    }
    const Comparison c = compare(ours, theirs, plain);

    for (auto _ : state) {
        const benchpics::SideBySide t = benchpics::interleave(
            benchpics::rounds(7),
            [&](bool our_turn) { std::memset(our_turn ? ours.data() : theirs.data(), 0, ours.size()); },
            [&] { fillOurs(*curve, ours); }, [&] { fillCairo(path, anti_aliased, theirs); });
        benchpics::report(state, t, "cairo", double(SIDE) * SIDE);
    }
    state.counters["knots"] = KNOTS;
    state.counters["set_pixels"] = double(c.set);
    state.counters["away_pixels"] = double(c.away);
    state.counters["away_mismatches"] = double(c.mismatches_away);
    state.counters["differing_pixels"] = double(c.differing);
    state.counters["largest_diff"] = double(c.largest);
    state.counters["mean_abs_diff"] = c.mean_difference;
    state.counters["load_avg"] = loadAverage();
}

const bool registered = [] {
    for (bool anti_aliased : {false, true})
        benchpics::registerComparison(std::string("PolycurFill/flower2000/") +
                                          (anti_aliased ? "antialias" : "plain") + "_vs_cairo",
                                      BM_PolycurFill, anti_aliased);
    return true;
}();

}  // namespace
