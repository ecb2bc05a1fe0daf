// Brighten and Darken (BRIGHTEN_EFFECT at levels 120 and 80: amount 20, the
// menu road, not adaptive) through PICTURE::applyEffect over the whole 6000 x
// 4000 picture (pages in memory: the display store a FAST_RASTER of 128 x 128
// tiles under no budget) against libvips `linear` on the colour bands
// (a = 1, b = +20 or -20, uchar out), at one thread on both sides and at
// every core on both sides (ENGINE_THREADS and vips_concurrency_set pinned
// to the same count), over two pictures:
//  - opaque: the photograph with every alpha 255, where our shift of a
//    colour c by d is exactly c + d held to 0..255: libvips extracts the
//    colour bands, runs `linear` with uchar output and joins the alpha back;
//  - cutout: the natural cut-out layer (feathered alpha, premultiplied
//    colour); ours takes each colour out of its premultiplication
//    (truncated), shifts it and premultiplies it again; libvips runs the
//    same chain: the bands reordered to put the alpha last, `unpremultiply`,
//    `linear` with uchar output (which holds the shifted colour to
//    0..255), `premultiply`, cast to bytes and the alpha put first again.
//    Its rounding is libvips's own: the agreement is printed.
// Outputs are compared first ("differ", "max_diff", "psnr_db", ours
// against libvips's); the figures are medians of interleaved rounds.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/brighten.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

// The colour bands moved by shift, the alpha joined back first (an opaque
// picture).
VipsImage* vipsShiftOpaque(VipsImage* in, double shift) {
    VipsImage *alpha = nullptr, *colour = nullptr, *moved = nullptr, *joined = nullptr;
    double a = 1.0, b = shift;
    vipsEffectCheck(!vips_extract_band(in, &alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    vipsEffectCheck(!vips_linear(colour, &moved, &a, &b, 1, "uchar", TRUE, nullptr), "vips");
    vipsEffectCheck(!vips_bandjoin2(alpha, moved, &joined, nullptr), "vips");
    g_object_unref(moved);
    g_object_unref(colour);
    g_object_unref(alpha);
    return joined;
}

// The same for premultiplied colour: out of the premultiplication, moved
// and held to 0..255, premultiplied again, cast to bytes.
VipsImage* vipsShiftPremultiplied(VipsImage* in, double shift) {
    VipsImage *alpha = nullptr, *colour = nullptr, *last = nullptr, *plain = nullptr, *moved = nullptr,
              *again = nullptr, *bytes = nullptr, *colour_out = nullptr, *joined = nullptr;
    double a[4] = {1.0, 1.0, 1.0, 1.0}, b[4] = {shift, shift, shift, 0.0};
    vipsEffectCheck(!vips_extract_band(in, &alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    vipsEffectCheck(!vips_bandjoin2(colour, alpha, &last, nullptr), "vips");
    vipsEffectCheck(!vips_unpremultiply(last, &plain, nullptr), "vips");
    vipsEffectCheck(!vips_linear(plain, &moved, a, b, 4, "uchar", TRUE, nullptr), "vips");
    vipsEffectCheck(!vips_premultiply(moved, &again, nullptr), "vips");
    vipsEffectCheck(!vips_cast_uchar(again, &bytes, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(bytes, &colour_out, 0, "n", 3, nullptr), "vips");
    vipsEffectCheck(!vips_bandjoin2(alpha, colour_out, &joined, nullptr), "vips");
    for (VipsImage* image : {colour_out, bytes, again, moved, plain, last, colour, alpha}) g_object_unref(image);
    return joined;
}

void brightenVsVips(benchmark::State& state, std::int16_t level, bool cutout, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    VipsPinnedThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = cutout ? mirroredCutoutPicture() : lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    BRIGHTEN_EFFECT effect;
    effect.setLevel(level);
    FILL_INTERP fill;
    const double shift = level - 100;

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;

    // The store holds the picture again, committed (what an effect reads).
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
        VipsImage* image = cutout ? vipsShiftPremultiplied(vsrc, shift) : vipsShiftOpaque(vsrc, shift);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    // Outputs first.
    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        setAgreementCounters(state, agreement(got, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false));
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool registered = [] {
    for (const std::int16_t level : {std::int16_t{120}, std::int16_t{80}}) {
        for (const bool cutout : {false, true}) {
            for (const bool every_core : {false, true}) {
                registerComparison(std::string("ApplyEffect") + (level > 100 ? "Brighten" : "Darken") + "VsVips/" +
                                       (cutout ? "cutout" : "opaque") + (every_core ? "/every_core" : "/one_thread"),
                                   brightenVsVips, level, cutout, every_core);
            }
        }
    }
    return true;
}();

}  // namespace
