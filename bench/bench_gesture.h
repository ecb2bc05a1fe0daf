// A transform tool's gesture over many selected lenses, timed event by
// event through the edit controller: the press, 40 drags and the release.
// Each round makes a new picture with the lenses in a grid (all selected),
// makes the session's tool current, and sends the events at the positions
// the benchmark gives for steps 0 (the press) to 41 (the release). The drag
// times' median and largest go to the counters and are printed with the
// target of 2 ms.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"

inline void failGlimmora() {
    std::fprintf(stderr, "glimmora: %s\n", statusMessage());
    std::abort();
}

inline double msSince(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

// tool(session) gives the session's tool; at(step) the event position.
template <class TOOL, class AT>
void timeGesture(benchmark::State& state, const char* name, int lens_count, TOOL tool, AT at) {
    SESSION& session = benchSession();
    std::vector<double> drags, presses, releases;
    for (auto _ : state) {
        for (int round = 0; round < benchpics::rounds(3); ++round) {
            PICTURE picture(2048, 2048);
            Q418_CANVAS canvas;
            BRED bred(&picture);
            bred.setCanvas(&canvas);
            session.setCurrentPicture(&picture);
            session.setCurrentBred(&bred);
            session.setCurrentTool(tool(session));
            for (int i = 0; i < lens_count; ++i) {
                const std::int32_t x = 100 + (i % 25) * 70, y = 100 + (i / 25) * 80;
                LENS* lens = nullptr;
                picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x + 40 + i % 7, y + 30)),
                                               "bench"),
                                &lens);
                if (!lens) failGlimmora();
                picture.viewSelection()->addLens(lens, FALSE);
            }
            auto send = [&](auto event, int step) {
                event.position = at(step);
                bred.handleEvent(event);
                if (statusFailed()) failGlimmora();
            };
            auto t = std::chrono::steady_clock::now();
            send(DOWN_EVENT(), 0);
            presses.push_back(msSince(t));
            for (int step = 1; step <= 40; ++step) {
                t = std::chrono::steady_clock::now();
                send(DRAG_EVENT(), step);
                drags.push_back(msSince(t));
            }
            t = std::chrono::steady_clock::now();
            send(UP_EVENT(), 41);
            releases.push_back(msSince(t));
            session.setCurrentTool(nullptr);
            session.setCurrentBred(nullptr);
            session.setCurrentPicture(nullptr);
        }
    }
    std::sort(drags.begin(), drags.end());
    state.counters["drag_ms_median"] = benchpics::median(drags);
    state.counters["drag_ms_max"] = drags.back();
    state.counters["press_ms"] = benchpics::median(presses);
    state.counters["release_ms"] = benchpics::median(releases);
    std::printf("%s/%d: outline update per drag event %.4f ms median, %.4f ms largest (target < 2 ms)\n", name,
                lens_count, benchpics::median(drags), drags.back());
}
