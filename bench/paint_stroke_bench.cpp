// A Paint stroke end to end over a 6000 x 4000 photograph-like picture (the
// display store a FAST_RASTER of 128 x 128 tiles, pages in memory): the
// session's Paint tool with a round tip of 64 pixels, softness 0.5, spacing
// 25, dragged through the edit window's events (press, drags, release) along
// a wave, about 500 dabs at full opacity in one colour.
//  - ours: the gesture as the window hands it over, the stroke painted and
//    recorded;
//  - floor: a plain loop doing the same dab blends into an RGBA buffer: the
//    recorded tip's dabs (their alphas, laid out before the timing) blended
//    in order, each byte d := d + (c - d) a / 255 as the kernels compute it.
// Outputs are compared first ("differ" must be 0). The figures are medians
// of interleaved rounds; "ratio" is our time over the floor's (the goal:
// within 2). The stroke is painted while it is dragged: each drag event is
// timed too (its new dabs painted and composed for display), median and
// 99th percentile over all rounds (the goal: under 8 ms, a 120 Hz
// pointer's period). One thread.
//
// The same in the program's picture window (offscreen Qt, 1200 x 900 at
// 100 %): a 200-event drag of the Paint tool to and fro across the window,
// about 47 pixels an event (some three dabs); each step is the view's
// mouse-move handler and the event loop's repaint of what changed, timed
// (median and 99th percentile; the goal: under 8 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPoint>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "app/view/vitrel_view.h"
#include "bench_brush_dabs.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

constexpr std::int32_t PS_W = 6000, PS_H = 4000;
constexpr int PS_EVENTS = 120;
const benchdabs::STROKE_BENCH PS_BENCH{"paint stroke bench", PS_W, PS_H, PS_EVENTS};

using PsPalette = benchdabs::ONE_TIP_PALETTE;

using PsDab = benchdabs::BRUSH_DAB;

// The floor: each dab blended into the A, R, G, B buffer as the coverage
// kernels blend a colour.
void psBlend(std::vector<std::uint8_t>& px, const std::vector<PsDab>& dabs, const std::uint8_t colour[4]) {
    benchdabs::blendDabs(px, PS_W, PS_H, dabs, colour);
}

// The 4096 x 4096 photograph tiled over the 6000 x 4000 picture.
const std::vector<std::uint8_t>& psImage() {
    static const std::vector<std::uint8_t> image = benchdabs::tiledPhotograph(PS_W, PS_H);
    return image;
}

// The median and the 99th percentile of the times.
std::pair<double, double> psSpread(std::vector<double> times) {
    if (times.empty()) return {0.0, 0.0};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

void paintStrokeEndToEnd(benchmark::State& state) {
    SESSION& session = benchSession();
    ENGINE_THREADS::setThreadCount(1);
    const std::vector<std::uint8_t>& image = psImage();
    const BBOX whole(0, 0, PS_W - 1, PS_H - 1);

    ELLIPSE_BRUSH tip;
    tip.setTipSize(64.0f, 64.0f);
    tip.setSoftness(0.5f);
    PsPalette palette;
    palette.brush = &tip;
    session.setBrushPaletteService(&palette);
    RGB_COLOR colour;
    colour.setRGB(0.85f, 0.3f, 0.2f);
    session.setForegroundColor(&colour);
    std::uint8_t* colour_bytes = nullptr;
    colour.viewValue(RGBA8, &colour_bytes);
    PS_BENCH.check(colour_bytes != nullptr, "the colour");
    const std::uint8_t c[4] = {colour_bytes[0], colour_bytes[1], colour_bytes[2], colour_bytes[3]};
    auto* paint = viewCachedObjectAs<PAINT_OP>("ToolPaintOp");
    PS_BENCH.check(paint != nullptr, "the Paint tool");

    std::vector<double> ours, floor, motion;
    std::vector<std::uint8_t> painted, blended;
    std::size_t dab_count = 0;
    for (auto _ : state) {
        for (int round = 0; round < benchpics::rounds(3); ++round) {
            std::unique_ptr<FAST_RASTER> store(FAST_RASTER::make("paint stroke"));
            store->createWithColor(PS_W, PS_H, RGBA8, 72.0f, nullptr, 128, 128, 1, 0);
            store->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(image.data())),
                                  FALSE);
            PICTURE picture(PS_W, PS_H);
            picture.setDisplayStore(store.get());
            picture.setReplayBBox(whole);
            Q418_CANVAS canvas;
            BRED bred(&picture);
            bred.setCanvas(&canvas);
            session.setCurrentPicture(&picture);
            session.setCurrentBred(&bred);
            FREEHAND_STR stroke(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                            FREEHAND_STR::LINK_SIZE));
            session.setCurrentStrokeShape(&stroke);
            session.setCurrentTool(paint);

            const auto t0 = std::chrono::steady_clock::now();
            PS_BENCH.send<DOWN_EVENT>(bred, 0);
            for (int i = 1; i < PS_EVENTS - 1; ++i) {
                const auto m0 = std::chrono::steady_clock::now();
                PS_BENCH.send<DRAG_EVENT>(bred, i);
                motion.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m0).count());
            }
            PS_BENCH.send<UP_EVENT>(bred, PS_EVENTS - 1);
            ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());

            painted.resize(image.size());
            store->copyToPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(painted.data()), TRUE);
            // The floor, from the same stroke's dabs.
            GEOM_INTERP* reference = nullptr;
            tip.duplicate(&reference, nullptr, nullptr);
            std::unique_ptr<GEOM_INTERP> owner(reference);
            const std::vector<PsDab> dabs = PS_BENCH.dabsOf(reference, &stroke);
            dab_count = dabs.size();
            blended = image;
            const auto t1 = std::chrono::steady_clock::now();
            psBlend(blended, dabs, c);
            floor.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());

            session.setCurrentTool(nullptr);
            session.setCurrentStrokeShape(nullptr);
            session.setCurrentBred(nullptr);
            session.setCurrentPicture(nullptr);
            picture.setDisplayStore(nullptr);
            store->freeData();
        }
    }
    session.setBrushPaletteService(nullptr);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < painted.size(); ++i) differ += painted[i] != blended[i];
    const double ours_ms = benchpics::median(ours), floor_ms = benchpics::median(floor);
    state.counters["dabs"] = static_cast<double>(dab_count);
    state.counters["differ"] = static_cast<double>(differ);
    state.counters["ours_ms"] = ours_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = floor_ms > 0 ? ours_ms / floor_ms : 0;
    std::printf("paint stroke: %zu dabs, differ %zu, ours %.2f ms, floor %.2f ms, ratio %.2f (goal <= 2)\n", dab_count,
                differ, ours_ms, floor_ms, floor_ms > 0 ? ours_ms / floor_ms : 0.0);
    // Keeping up with a 120 Hz pointer: one drag event's dabs painted and
    // composed for display (about four dabs an event here).
    const auto [motion_median, motion_p99] = psSpread(motion);
    state.counters["event_median_ms"] = motion_median;
    state.counters["event_p99_ms"] = motion_p99;
    std::printf("paint stroke, one drag event painted and shown: median %.3f ms, 99th percentile %.3f ms over %zu "
                "events (goal < 8)\n",
                motion_median, motion_p99, motion.size());
    ENGINE_THREADS::setThreadCount(0);
}

BENCHMARK(paintStrokeEndToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int PS_VIEW_W = 1200, PS_VIEW_H = 900, PS_VIEW_EVENTS = 200;

// The window point of drag event i: to and fro across the window, about 47
// pixels an event, on a wave.
QPoint psViewAt(int i) {
    const int span = PS_VIEW_W - 120, travel = (47 * i) % (2 * span);
    const int x = 60 + (travel < span ? travel : 2 * span - travel);
    return QPoint(x, PS_VIEW_H / 2 + static_cast<int>(300.0 * std::sin(i / 9.0)));
}

void paintStrokeInTheView(benchmark::State& state) {
    benchQtApplication();
    SESSION& session = benchSession();
    ENGINE_THREADS::setThreadCount(1);
    std::unique_ptr<TOOL_MANAGER> tools;
    if (!session.viewToolManager()) tools = std::make_unique<TOOL_MANAGER>();
    ELLIPSE_BRUSH tip;
    tip.setTipSize(64.0f, 64.0f);
    tip.setSoftness(0.5f);
    PsPalette palette;
    palette.brush = &tip;
    session.setBrushPaletteService(&palette);
    RGB_COLOR colour;
    colour.setRGB(0.85f, 0.3f, 0.2f);
    session.setForegroundColor(&colour);
    auto* paint = viewCachedObjectAs<PAINT_OP>("ToolPaintOp");
    PS_BENCH.check(paint != nullptr, "the Paint tool");
    std::vector<double> steps;
    for (auto _ : state) {
        for (int round = 0; round < benchpics::rounds(3); ++round) {
            BenchViewWindow window(PS_W, PS_H, psImage(), PS_VIEW_W, PS_VIEW_H);
            window.view->GetBred()->setZoom(0);
            session.setCurrentBred(window.view->GetBred());
            FREEHAND_STR stroke(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                            FREEHAND_STR::LINK_SIZE));
            session.setCurrentStrokeShape(&stroke);
            session.viewToolManager()->setCurrentTool(paint);
            clearError();
            QApplication::processEvents();
            window.view->OnLButtonDown(psViewAt(0), Qt::NoModifier);
            QApplication::processEvents();
            for (int i = 1; i < PS_VIEW_EVENTS; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                window.view->OnMouseMove(psViewAt(i), Qt::NoModifier);
                QApplication::processEvents();
                steps.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            window.view->OnLButtonUp(psViewAt(PS_VIEW_EVENTS), Qt::NoModifier);
            QApplication::processEvents();
            PS_BENCH.check(!statusFailed(), "the drag");
            // The stroke is painted: the pixel under the press is the
            // colour's now.
            const QPoint at = window.view->ClientToPicture(psViewAt(0), false);
            std::uint8_t px[4] = {0, 0, 0, 0};
            window.store->copyToPixelBuffer(RGBA8, BBOX(at.y(), at.x(), at.x(), at.y()),
                                            reinterpret_cast<char*>(px), TRUE);
            const std::uint8_t* before = &psImage()[(std::size_t(at.y()) * PS_W + at.x()) * 4];
            if (std::equal(px, px + 4, before)) state.SkipWithError("nothing painted");
            session.viewToolManager()->setCurrentTool(nullptr);
            session.setCurrentStrokeShape(nullptr);
            session.setCurrentBred(nullptr);
        }
    }
    session.setBrushPaletteService(nullptr);
    const auto [median, p99] = psSpread(steps);
    state.counters["step_median_ms"] = median;
    state.counters["step_p99_ms"] = p99;
    std::printf("paint stroke in the window, one drag step painted and repainted: median %.3f ms, 99th percentile "
                "%.3f ms over %zu steps (goal < 8)\n",
                median, p99, steps.size());
    ENGINE_THREADS::setThreadCount(0);
}

BENCHMARK(paintStrokeInTheView)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
