// A one-threaded effect that draws at random (one sequence for the whole
// pass), over the whole 6000 x 4000 picture (PICTURE::applyEffect, the
// whole-area road; the display store a FAST_RASTER of 128 x 128 tiles, pages
// in memory), against the floor of reading the picture's pixels out of the
// store and writing them back once (copyToPixelBuffer, writeBuffer). Every
// round starts from generator state 0, so draws the same; "changed" is the
// share of pixels the effect changed, "ratio" the floor's time over ours.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace benchpics {

// The opaque photograph, or the cut-out layer grown to the picture.
inline std::vector<u8> randomEffectPicture(DataSet set) {
    return set == OPAQUE ? lensPicture(OPAQUE) : mirroredCutoutPicture();
}

// E: an effect with setRandomState.
template <class E>
void randomEffectVsFloor(benchmark::State& state, DataSet set) {
    benchSession();
    VipsPinnedThreads pinned(1);
    state.counters["threads"] = 1;
    const std::vector<u8> argb = randomEffectPicture(set);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    E effect;
    FILL_INTERP fill;
    std::vector<u8> floor_buffer(argb.size());

    auto restore = [&](bool) {
        display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
        display->commit();
    };
    auto ours = [&] {
        effect.setRandomState(0);
        pic->applyEffect(&fill, nullptr, FALSE, 0, &effect, 1.0f, 0, 0, nullptr);
    };
    auto floor = [&] {
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(floor_buffer.data()), TRUE);
        display->writeBuffer(reinterpret_cast<char*>(floor_buffer.data()), all, PIX_STORE::WRITE_WHOLE);
    };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < PICTURE_PIXELS; ++i)
            changed += std::memcmp(&got[i * 4], &argb[i * 4], 4) != 0 ? 1 : 0;
        state.counters["changed"] = double(changed) / double(PICTURE_PIXELS);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, floor);
    report(state, t, "floor", double(PW) * PH);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

}  // namespace benchpics
