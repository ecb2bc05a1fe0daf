// A smudge stroke over a 6000 x 4000 photograph-like store (a RASTER of
// 128 x 128 tiles): the dabs of a round tip of 64 pixels, softness 0.5,
// spacing 25, along the wave of the clone bench (about 500 dabs), each dab's
// box laid out before the timing.
//  - ours: SMUDGE_EFFECT as the stroke-effect operation drives it
//    (initForStroke, then per dab in order initEffect, setAttributes with
//    the dab's box, performOn the store, releaseBuffers; endStroke);
//  - floor: a plain loop over an RGBA buffer with the same two tables
//    (0.3 and 0.7 of v x 65536, + 0.5 truncated): the first dab picks the
//    pixels up, every later one writes (source + carried) >> 16 per byte
//    into the picture and the carried buffer, indexed by place in the box.
// The dab's coverage is the stroke writer's, not the effect's: both sides
// write the whole dab box. Outputs are compared first ("differ", and the
// largest difference). The figures are medians of interleaved rounds;
// "ratio" is our time over the floor's (the goal: within 2). One thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_brush_dabs.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/paint/smudge_op.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

constexpr std::int32_t SS_W = 6000, SS_H = 4000;
constexpr int SS_EVENTS = 120;

void ssCheck(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "smudge stroke bench: %s failed: %s\n", what, statusFailed() ? statusMessage() : "");
        std::abort();
    }
}

// The floor: the smudge mixing typed again as a plain loop.
struct SsFloor {
    std::int32_t carried_table[256];
    std::int32_t source_table[256];
    std::vector<std::uint8_t> carried;
    std::vector<std::uint8_t> buffer;
    std::int32_t capacity = 0;
    bool pick_up = true;

    SsFloor() {
        for (int v = 0; v < 256; ++v) {
            carried_table[v] = static_cast<std::int32_t>(double(v) * double(SMUDGE_EFFECT::CARRIED_WEIGHT) * 65536.0 + 0.5);
            source_table[v] = static_cast<std::int32_t>(double(v) * double(SMUDGE_EFFECT::SOURCE_WEIGHT) * 65536.0 + 0.5);
        }
    }
    void dab(std::vector<std::uint8_t>& image, const BBOX& box) {
        const std::int32_t w = box.viewWidth(), h = box.viewHeight(), count = w * h;
        if (count > capacity) {
            carried.assign(std::size_t(count) * 4, 0);
            buffer.resize(std::size_t(count) * 4);
            capacity = count;
            pick_up = true;
        }
        for (std::int32_t y = 0; y < h; ++y) {
            const std::int32_t sy = std::clamp(box.top + y, 0, SS_H - 1);
            const std::uint8_t* row = &image[std::size_t(sy) * SS_W * 4];
            std::uint8_t* c = &carried[std::size_t(y) * w * 4];
            std::uint8_t* b = &buffer[std::size_t(y) * w * 4];
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = row + std::size_t(std::clamp(box.left + x, 0, SS_W - 1)) * 4;
                for (int k = 0; k < 4; ++k) {
                    const std::size_t i = std::size_t(x) * 4 + k;
                    const std::uint8_t v =
                        pick_up ? p[k] : static_cast<std::uint8_t>((source_table[p[k]] + carried_table[c[i]]) >> 16);
                    b[i] = v;
                    c[i] = v;
                }
            }
        }
        for (std::int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, SS_H - 1); ++y) {
            const std::int32_t x0 = std::max(box.left, 0), x1 = std::min(box.right, SS_W - 1);
            if (x1 < x0) continue;
            std::copy_n(&buffer[(std::size_t(y - box.top) * w + (x0 - box.left)) * 4], std::size_t(x1 - x0 + 1) * 4,
                        &image[(std::size_t(y) * SS_W + x0) * 4]);
        }
        pick_up = false;
    }
};

void smudgeStroke(benchmark::State& state) {
    benchSession();
    ENGINE_THREADS::setThreadCount(1);
    const std::vector<std::uint8_t> image = benchdabs::tiledPhotograph(SS_W, SS_H);
    const BBOX whole(0, 0, SS_W - 1, SS_H - 1);

    // The dabs' boxes of the tip along the wave.
    ELLIPSE_BRUSH tip;
    tip.setTipSize(64.0f, 64.0f);
    tip.setSoftness(0.5f);
    tip.setOverlap(75);
    std::vector<FLOAT_POINT> path;
    for (int i = 0; i < SS_EVENTS; ++i) path.push_back(benchdabs::wavePoint(i, SS_EVENTS));
    FREEHAND_STR stroke(FALSE,
                        ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE));
    stroke.setVertices(path.data(), static_cast<std::int32_t>(path.size()), FALSE);
    std::vector<BBOX> boxes;
    for (const benchdabs::BRUSH_DAB& d : benchdabs::dabsAlong(&tip, &stroke, whole)) boxes.push_back(d.box);
    ssCheck(!statusFailed() && !boxes.empty(), "the dabs");

    std::unique_ptr<RASTER> store(
        new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE)));
    store->createBlank(SS_W, SS_H, RGBA8, 128, 128, 0);
    ssCheck(!statusFailed(), "the store");

    std::vector<double> ours, floor;
    std::vector<std::uint8_t> smudged(image.size()), mixed;
    for (auto _ : state) {
        for (int round = 0; round < benchpics::rounds(3); ++round) {
            store->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(image.data())),
                                  FALSE);
            store->commit();
            ssCheck(!statusFailed(), "the photograph");
            SMUDGE_EFFECT effect;
            const auto t0 = std::chrono::steady_clock::now();
            effect.initForStroke();
            for (const BBOX& box : boxes) {
                effect.initEffect(store.get(), RGBA8);
                effect.setAttributes(box, box, FALSE, FALSE);
                effect.performOn(store.get());
                effect.releaseBuffers();
            }
            effect.endStroke();
            ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            ssCheck(!statusFailed(), "the smudge");
            store->copyToPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(smudged.data()), TRUE);

            mixed = image;
            SsFloor plain;
            const auto t1 = std::chrono::steady_clock::now();
            for (const BBOX& box : boxes) plain.dab(mixed, box);
            floor.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
        }
    }
    std::size_t differ = 0;
    int largest = 0;
    for (std::size_t i = 0; i < smudged.size(); ++i) {
        differ += smudged[i] != mixed[i];
        largest = std::max(largest, std::abs(int(smudged[i]) - int(mixed[i])));
    }
    const double ours_ms = benchpics::median(ours), floor_ms = benchpics::median(floor);
    state.counters["dabs"] = static_cast<double>(boxes.size());
    state.counters["differ"] = static_cast<double>(differ);
    state.counters["largest_difference"] = largest;
    state.counters["ours_ms"] = ours_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = floor_ms > 0 ? ours_ms / floor_ms : 0;
    std::printf("smudge stroke: %zu dabs, differ %zu (largest %d), ours %.2f ms, floor %.2f ms, ratio %.2f (goal <= 2)\n",
                boxes.size(), differ, largest, ours_ms, floor_ms, floor_ms > 0 ? ours_ms / floor_ms : 0.0);
    ENGINE_THREADS::setThreadCount(0);
}

BENCHMARK(smudgeStroke)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
