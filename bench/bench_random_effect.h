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
#include <vector>

#include "bench_effect_picture.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_vips_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"

namespace benchpics {

// The opaque photograph, or the cut-out layer grown to the picture.
inline std::vector<u8> randomEffectPicture(DataSet set) {
    return set == OPAQUE ? lensPicture(OPAQUE) : mirroredCutoutPicture();
}

// E: an effect with setRandomState.
template <class E>
void randomEffectVsFloor(benchmark::State& state, DataSet set) {
    EffectPicture p(state, randomEffectPicture(set), false);
    E effect;
    std::vector<u8> floor_buffer(p.argb.size());
    auto restore = [&](bool) { p.restore(true); };
    auto ours = [&] {
        effect.setRandomState(0);
        p.apply(&effect);
    };
    auto floor = [&] {
        p.display->copyToPixelBuffer(RGBA8, p.all, reinterpret_cast<char*>(floor_buffer.data()), TRUE);
        p.display->writeBuffer(reinterpret_cast<char*>(floor_buffer.data()), p.all, PIX_STORE::WRITE_WHOLE);
    };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    {
        const std::vector<u8> got = p.ourBytes();
        std::size_t changed = 0;
        for (std::size_t i = 0; i < PICTURE_PIXELS; ++i)
            changed += std::memcmp(&got[i * 4], &p.argb[i * 4], 4) != 0 ? 1 : 0;
        state.counters["changed"] = double(changed) / double(PICTURE_PIXELS);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, floor);
    report(state, t, "floor", double(PW) * PH);
}

}  // namespace benchpics
