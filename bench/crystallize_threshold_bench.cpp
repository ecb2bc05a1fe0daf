// Threshold and Crystallize over the whole 6000 x 4000 picture
// (PICTURE::applyEffect, the whole-area road; the display store a
// FAST_RASTER of 128 x 128 tiles, pages in memory), on the opaque
// photograph and on the cut-out layer:
//  - Threshold 125 against libvips composing the same: vips_recomb of the
//    colour bands to grey with the weights 0.3, 0.59, 0.11, then
//    vips_more_const1 (above 125.999: our grey is the weighted sum
//    truncated), written to memory; one thread on both sides, and every
//    core on both sides (ENGINE_THREADS and vips_concurrency_set pinned to
//    the same count). Outputs are compared first on the opaque pixels
//    ("differ", "max_diff", "psnr_db": our red byte against libvips's
//    0/255; the cut-out's half-transparent pixels are compared by us
//    un-premultiplied, by libvips as stored, so they are left out).
//  - Crystallize (cell 10, randomness 5, one thread: its lattice draws one
//    sequence) against the floor of reading the picture's pixels out of the
//    store and writing them back once (copyToPixelBuffer, writeBuffer);
//    "changed" is the share of pixels the facets changed.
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
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_random_effect.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/crystallize.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr std::int32_t BENCH_THRESHOLD = 125;


// libvips's threshold of A, R, G, B bytes: the colour bands recombined to
// grey, compared with the level.
VipsImage* vipsThreshold(VipsImage* in, VipsImage* weights) {
    VipsImage *colour = nullptr, *grey = nullptr, *out = nullptr;
    vipsEffectCheck(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    vipsEffectCheck(!vips_recomb(colour, &grey, weights, nullptr), "vips");
    vipsEffectCheck(!vips_more_const1(grey, &out, BENCH_THRESHOLD + 0.999, nullptr), "vips");
    g_object_unref(grey);
    g_object_unref(colour);
    return out;
}

void thresholdVsVips(benchmark::State& state, DataSet set, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    VipsPinnedThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = randomEffectPicture(set);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    CONVERT_TO_BW_EFFECT effect;
    effect.setThreshold(BENCH_THRESHOLD);
    FILL_INTERP fill;

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    const double weights_row[] = {0.3, 0.59, 0.11};
    VipsImage* weights = vips_image_new_matrix_from_array(3, 1, weights_row, 3);
    vipsEffectCheck(vsrc && weights, "vips images");
    void* vips_out = nullptr;
    std::size_t vips_size = 0;

    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
            display->commit();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, &effect, 1.0f, 0, 0, nullptr); };
    auto peer = [&] {
        VipsImage* image = vipsThreshold(vsrc, weights);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    // Outputs first: our red byte against libvips's 0/255 on the opaque
    // pixels.
    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        const auto* theirs = static_cast<const u8*>(vips_out);
        std::vector<u8> mine, peers;
        for (std::size_t i = 0; i < PICTURE_PIXELS; ++i) {
            if (argb[i * 4] != 255) continue;
            mine.push_back(got[i * 4 + 1]);
            peers.push_back(theirs[i]);
        }
        const int n = static_cast<int>(mine.size());
        setAgreementCounters(state, agreement(mine, n, 1, peers.data(), n, 1, 1, false));
        state.counters["opaque_share"] = double(n) / double(PICTURE_PIXELS);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(weights);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool crystallizeThresholdRegistered = [] {
    for (const DataSet set : {OPAQUE, LAYER}) {
        const std::string data = set == OPAQUE ? "opaque" : "cutout";
        for (const bool every_core : {false, true})
            registerComparison("ApplyEffectThresholdVsVips/" + data + (every_core ? "/every_core" : "/one_thread"),
                               thresholdVsVips, set, every_core);
        registerComparison("ApplyEffectCrystallizeVsFloor/" + data + "/one_thread",
                           randomEffectVsFloor<CRYSTALIZE_EFFECT>, set);
    }
    return true;
}();

}  // namespace
