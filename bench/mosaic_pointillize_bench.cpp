// Mosaic and Pointillize over the whole 6000 x 4000 picture
// (PICTURE::applyEffect, the whole-area road; the display store a
// FAST_RASTER of 128 x 128 tiles, pages in memory), on the opaque photograph
// and on the cut-out layer:
//  - Mosaic (cells of 8) against libvips composing the same: vips_shrink by
//    8 (the mean of each 8 x 8 block, every band) then vips_zoom by 8,
//    written to memory; one thread on both sides, and every core on both
//    sides (ENGINE_THREADS and vips_concurrency_set pinned to the same
//    count). Outputs are compared first, every byte: libvips rounds its
//    means where we truncate them (within 1 level); on the cut-out layer
//    our colour of a partly clear cell is premultiplied again by its mean
//    alpha, so libvips's means are put through that rule before comparing.
//  - Pointillize (size 3, density 100, variance 10, one thread: one random
//    sequence and the carried strips) against the floor of reading the
//    picture's pixels out of the store and writing them back once
//    (copyToPixelBuffer, writeBuffer); "changed" is the share of pixels
//    the dots changed.
// The figures are medians of interleaved rounds; "ratio" is the peer's (or
// the floor's) time over ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_effect_picture.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_random_effect.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/pointillize.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr std::int32_t MP_CELL = 8;


VipsImage* vipsMosaic(VipsImage* in) {
    VipsImage *small = nullptr, *out = nullptr;
    vipsEffectCheck(!vips_shrink(in, &small, MP_CELL, MP_CELL, nullptr), "vips_shrink");
    vipsEffectCheck(!vips_zoom(small, &out, MP_CELL, MP_CELL, nullptr), "vips_zoom");
    g_object_unref(small);
    return out;
}

void mosaicVsVips(benchmark::State& state, DataSet set, bool every_core) {
    EffectPicture p(state, randomEffectPicture(set), every_core);
    MOSAIC_EFFECT effect;
    effect.setTileSize(MP_CELL);
    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.apply(&effect); };
    auto peer = [&] { p.keepPeerOutput(vipsMosaic(p.vsrc)); };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    vipsEffectCheck(p.vips_size == p.argb.size(), "vips size");
    {
        const std::vector<u8> got = p.ourBytes();
        // libvips's means through our rule for partly clear cells.
        std::vector<u8> theirs(p.peerBytes(), p.peerBytes() + p.vips_size);
        const float f = 1.0f / 255.0f;
        for (std::size_t i = 0; i < PICTURE_PIXELS; ++i) {
            u8* q = &theirs[i * 4];
            if (q[0] == 255) continue;
            for (int k = 1; k < 4; ++k)
                q[k] = static_cast<u8>(static_cast<int>(static_cast<float>(q[0]) * static_cast<float>(q[k]) * f + 0.5f));
        }
        setAgreementCounters(state, agreement(got, PW, PH, theirs.data(), PW, PH, 4, false));
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
}

const bool mosaicPointillizeRegistered = [] {
    for (const DataSet set : {OPAQUE, LAYER}) {
        const std::string data = set == OPAQUE ? "opaque" : "cutout";
        for (const bool every_core : {false, true})
            registerComparison("ApplyEffectMosaicVsVips/" + data + (every_core ? "/every_core" : "/one_thread"),
                               mosaicVsVips, set, every_core);
        registerComparison("ApplyEffectPointillizeVsFloor/" + data + "/one_thread",
                           randomEffectVsFloor<POINTILLIZE_EFFECT>, set);
    }
    return true;
}();

}  // namespace
