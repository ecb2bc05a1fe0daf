// An Erase stroke end to end over a 6000 x 4000 photograph-like picture (a
// picture of the session's folder made from the photograph, 128 x 128
// tiles): every pixel then changed (the colour channels turned around),
// then the session's Erase tool, restoring the unmodified pages, with a
// round tip of 64 pixels, softness 0.5, spacing 25, dragged through the edit
// window's events along a wave, about 500 dabs at full opacity.
//  - ours: the gesture as the window hands it over, the stroke painted from
//    the older pages and recorded;
//  - floor: a plain loop doing the same dab blends into an RGBA buffer from
//    the older picture: the recorded tip's dabs (laid out before the timing)
//    blended in order as the picture's raster pass blends them (the older
//    page's byte loaded through the coverage, then laid over; below).
// Outputs are compared first ("differ", and the largest difference; both 0
// when the two agree). The figures are medians of interleaved rounds;
// "ratio" is our time over the floor's (the goal: within 2). One thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "bench_brush_dabs.h"
#include "bench_pictures.h"
#include "bench_profile.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/paint/erase_op.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/raster.h"

namespace {

constexpr std::int32_t ES_W = 6000, ES_H = 4000;
constexpr int ES_EVENTS = 120;
const benchdabs::STROKE_BENCH ES_BENCH{"erase stroke bench", ES_W, ES_H, ES_EVENTS};

using EsPalette = benchdabs::ONE_TIP_PALETTE;

using EsDab = benchdabs::BRUSH_DAB;

// The 4096 x 4096 photograph tiled over the picture, and the same with its
// colour channels turned around (the edited state the erase takes back).
const std::vector<std::uint8_t>& esImage(bool edited) {
    static const std::array<std::vector<std::uint8_t>, 2> images = [] {
        std::vector<std::uint8_t> bytes = benchdabs::tiledPhotograph(ES_W, ES_H);
        std::vector<std::uint8_t> turned = benchdabs::turnedColours(bytes);
        return std::array<std::vector<std::uint8_t>, 2>{std::move(bytes), std::move(turned)};
    }();
    return images[edited ? 1 : 0];
}

void eraseStrokeEndToEnd(benchmark::State& state) {
    SESSION& session = benchSession();
    ENGINE_THREADS::setThreadCount(1);
    const std::vector<std::uint8_t>& image = esImage(false);
    const std::vector<std::uint8_t>& edited = esImage(true);
    const BBOX whole(0, 0, ES_W - 1, ES_H - 1);

    ELLIPSE_BRUSH tip;
    tip.setTipSize(64.0f, 64.0f);
    tip.setSoftness(0.5f);
    EsPalette palette;
    palette.brush = &tip;
    session.setBrushPaletteService(&palette);
    auto* erase = viewCachedObjectAs<ERASE_OP>("EraseOp");
    ES_BENCH.check(erase != nullptr, "the Erase tool");
    erase->setEraseToOriginal(0);
    erase->setEraseToBackground(0);

    std::vector<double> ours, floor;
    std::vector<std::uint8_t> erased, blended;
    std::size_t dab_count = 0;
    // The picture made from the photograph (its unmodified pages), once.
    PICTURE* picture = nullptr;
    {
        std::unique_ptr<RASTER> source(
            new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE)));
        source->createBlank(ES_W, ES_H, RGBA8, 128, 128, 0);
        source->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(image.data())), FALSE);
        source->commit();
        PICTURE_DIRECTORY* directory = nullptr;
        session.viewCurrentPicDir(&directory);
        ES_BENCH.check(directory != nullptr, "the picture folder");
        directory->createPicture("erase_bench.vtl", source.get(), &picture, nullptr, 0, nullptr, 0, 0);
        ES_BENCH.check(!statusFailed() && picture != nullptr, "the picture");
        source->freeData();
    }
    for (auto _ : state) {
        for (int round = 0; round < benchpics::rounds(3); ++round) {
            // The edited state, written outside the timing.
            PIX_STORE* store = picture->viewCurrentStore();
            ES_BENCH.check(store != nullptr, "the picture's store");
            store->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(edited.data())),
                                  FALSE);
            ES_BENCH.check(!statusFailed(), "the edited state");
            Q418_CANVAS canvas;
            BRED bred(picture);
            bred.setCanvas(&canvas);
            session.setCurrentPicture(picture);
            session.setCurrentBred(&bred);
            FREEHAND_STR stroke(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                            FREEHAND_STR::LINK_SIZE));
            session.setCurrentStrokeShape(&stroke);
            session.setCurrentTool(erase);

            const auto t0 = std::chrono::steady_clock::now();
            {
                const PROFILED_PHASE profiled("stroke", "ours");
                ES_BENCH.send<DOWN_EVENT>(bred, 0);
                for (int i = 1; i < ES_EVENTS - 1; ++i) ES_BENCH.send<DRAG_EVENT>(bred, i);
                ES_BENCH.send<UP_EVENT>(bred, ES_EVENTS - 1);
            }
            ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());

            erased.resize(image.size());
            store = picture->viewCurrentStore();
            store->copyToPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(erased.data()), TRUE);
            GEOM_INTERP* reference = nullptr;
            tip.duplicate(&reference, nullptr, nullptr);
            std::unique_ptr<GEOM_INTERP> owner(reference);
            const std::vector<EsDab> dabs = ES_BENCH.dabsOf(reference, &stroke);
            dab_count = dabs.size();
            blended = edited;
            const auto t1 = std::chrono::steady_clock::now();
            benchdabs::blendOlderThroughDabs(blended, image, dabs, ES_W, ES_H);
            floor.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());

            session.setCurrentTool(nullptr);
            session.setCurrentStrokeShape(nullptr);
            session.setCurrentBred(nullptr);
            session.setCurrentPicture(nullptr);
        }
    }
    session.setBrushPaletteService(nullptr);
    std::size_t differ = 0;
    int largest = 0;
    for (std::size_t i = 0; i < erased.size(); ++i) {
        differ += erased[i] != blended[i];
        largest = std::max(largest, std::abs(int(erased[i]) - int(blended[i])));
    }
    const double ours_ms = benchpics::median(ours), floor_ms = benchpics::median(floor);
    state.counters["dabs"] = static_cast<double>(dab_count);
    state.counters["differ"] = static_cast<double>(differ);
    state.counters["largest_difference"] = largest;
    state.counters["ours_ms"] = ours_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = floor_ms > 0 ? ours_ms / floor_ms : 0;
    std::printf("erase stroke: %zu dabs, differ %zu (largest %d), ours %.2f ms, floor %.2f ms, ratio %.2f (goal <= 2)\n",
                dab_count, differ, largest, ours_ms, floor_ms, floor_ms > 0 ? ours_ms / floor_ms : 0.0);
    ENGINE_THREADS::setThreadCount(0);
}

BENCHMARK(eraseStrokeEndToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
