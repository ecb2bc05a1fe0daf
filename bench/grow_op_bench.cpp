// The magic wand from click to lens on 4096 x 3072 pictures: a photograph-
// like picture (the opaque destination of the bench pictures; tolerance
// 0.09 as the session sets it, and 0.25 for a large ragged area) and noise
// (the random source with its alpha made opaque, tolerance 0.65: one click
// floods most of the picture through a ragged maze). Our side is a press and a
// release through the edit controller with the session's grow op (smoothing
// radius 0): the undo checkpoint, the seed painted, the seeds collected, the
// region grown and condensed, the lens made and selected. The floor beside it
// is a plain four-connected breadth-first flood over the picture's bytes with
// the same colour test typed here (per channel within the seed's range).
// Before timing, the lens's mask must hold exactly the flood's pixels.
//
// Times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5);
// ratio = flood / grow op (above 1 we are faster). Between rounds the lens is
// deleted (outside the timed region).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_flood.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/grow_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

// The picture's first rows with every alpha 255.
std::vector<u8> opaqueRows(const Picture& p) {
    std::vector<u8> out(p.argb.begin(), p.argb.begin() + std::size_t(W) * ROWS * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) out[i] = 255;
    return out;
}

void growOp(benchmark::State& state, DataSet set, float tolerance, int x, int y) {
    SESSION& session = benchSession();
    const std::vector<u8> argb = opaqueRows(set == RANDOM ? sourcePicture(RANDOM) : opaqueDestination());
    std::unique_ptr<RASTER> display(storeOf(argb, RGBA8, ROWS));
    auto picture = std::make_unique<PICTURE>(W, ROWS);
    picture->setDisplayStore(display.get());
    auto bred = std::make_unique<BRED>(picture.get());
    PICTURE* previous_picture = nullptr;
    session.viewCurrentPicture(&previous_picture);
    session.setCurrentPicture(picture.get());
    session.setCurrentBred(bred.get());
    GROW_OP* grow = nullptr;
    session.viewGrowOp(&grow);
    grow->setSmoothingRadius(0);
    grow->selection_mode = 1;
    grow->viewColorFilter()->setColorModelAndDistances(COLOR_MODEL_RGB, tolerance, tolerance, tolerance);
    session.setCurrentTool(grow);
    auto finish = [&] {
        session.setCurrentTool(nullptr);
        session.setCurrentBred(nullptr);
        session.setCurrentPicture(previous_picture);
        bred.reset();
        picture.reset();
        display.reset();
    };

    const FLOAT_POINT at(float(x) + 0.5f, float(y) + 0.5f);
    auto click = [&] {
        DOWN_EVENT down;
        down.position = at;
        bred->handleEvent(down);
        UP_EVENT up;
        up.position = at;
        bred->handleEvent(up);
    };
    // The lens of the last click goes (it is selected).
    auto dropLens = [&] {
        if (picture->viewSelection()->viewMode() == SELECTION_NONE) return;
        DELETE_OP del;
        bred->perform(&del);
    };

    std::vector<u8> inside;
    std::vector<std::int32_t> queue;
    const std::int64_t count = flood(argb, x, y, tolerance, inside, queue);
    click();
    LENS* lens = picture->viewSelection()->viewFirstLens();
    auto* mask = lens ? dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape()) : nullptr;
    bool same = !statusFailed() && mask && mask->viewPixelCount() == count;
    for (std::size_t i = 0; same && i < queue.size(); ++i)
        same = mask->isPixelSet(queue[i] % W, queue[i] / W) != FALSE;
    if (!same) {
        std::fprintf(stderr, "%s\n", statusFailed() ? statusMessage() : "");
        clearError();
        state.SkipWithError("the grown lens differs from the flood");
        finish();
        return;
    }

    std::int64_t sink = 0;
    SideBySide t;
    for (auto _ : state) t = interleave(
        rounds(5), [&](bool ours) { if (ours) dropLens(); }, click,
        [&] { sink += flood(argb, x, y, tolerance, inside, queue); });
    benchmark::DoNotOptimize(sink);
    report(state, t, "bfs_floor", double(count));
    state.counters["grown_pixels"] = double(count);
    dropLens();
    finish();
}

const bool registered = [] {
    // The session's tolerance, and a wider one that takes a large ragged
    // area of the photograph.
    registerComparison("GrowOp/Photo4096x3072Tolerance0.09", growOp, LAYER, 0.09f, 700, 500);
    registerComparison("GrowOp/Photo4096x3072Tolerance0.25", growOp, LAYER, 0.25f, 1900, 1400);
    registerComparison("GrowOp/Noise4096x3072Tolerance0.65", growOp, RANDOM, 0.65f, 2048, 1536);
    return true;
}();

}  // namespace
