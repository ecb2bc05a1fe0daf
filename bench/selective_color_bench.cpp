// Selective colour correction with two corrections (reds: the yellow plate
// -60 %, relative, tolerance 80; blues: the black plate +25 %, absolute,
// tolerance 100) through PICTURE::applyEffect over the whole 6000 x 4000
// picture (the whole-area road cut into tiles; the display store a
// FAST_RASTER of 128 x 128 tiles, pages in memory) against libvips composing
// the same steps:
//  - the colour un-premultiplied (cut-out picture only: vips_unpremultiply,
//    cast back to bytes);
//  - the class weights: reds r - max(g, b), blues b - max(r, g) (vips_bandrank
//    of two bands for the larger, the difference cast to bytes, which holds
//    it at 0), the reds narrowed by the tolerance through a 256-entry table;
//  - the CMY plates (vips_invert) and the moves: the yellow plate by
//    A x y x w / 65025 (the product of plate and weight looked up in a
//    65,536-entry table of the truncated quotient) and all three plates by
//    A x w / 255 (a 256-entry table), added, cast to bytes (held to 0..255)
//    and inverted back to colour;
//  - premultiplied again (cut-out only: vips_premultiply, cast back to
//    bytes), the alpha joined back, and the clear pixels left as they were
//    (vips_ifthenelse on the alpha).
// On the opaque picture libvips skips the un-premultiplying, premultiplying
// and clear-pixel steps (its alpha is 255 everywhere), as a user would.
// One thread on both sides, and every core on both sides (ENGINE_THREADS and
// vips_concurrency_set pinned to the same count).
// Outputs are compared first ("differ", "max_diff", "psnr_db"): exact on the
// opaque picture. On the cut-out picture libvips divides by alpha / 255 and
// multiplies by it in float, where ours works in integers (v x 255 / a and
// v x a / 255, truncated): "max_diff_exact" is ours against the same
// composition with those two steps done exactly in libvips (v x 255 divided
// by the alpha, and v x a divided by 255, both as float divisions of whole
// numbers, truncated), worked out once outside the timing; "within" is 1
// when that is 0.
// The figures are medians of interleaved rounds; "ratio" is libvips's time
// over ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/selective_color.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

// The two corrections of the comparison, as the dialog hands them over.
constexpr int SCC_BENCH_REDS_AMOUNT = -60, SCC_BENCH_REDS_TOLERANCE = 80;
constexpr int SCC_BENCH_BLUES_AMOUNT = 25, SCC_BENCH_BLUES_TOLERANCE = 100;

SCC_PARAMS sccBenchParams() {
    SCC_PARAMS p;
    p.count = 2;
    p.corrections[0].color2correct = 0;  // reds
    p.corrections[0].plate2change = 2;   // yellow
    p.corrections[0].mode = 1;           // relative
    p.corrections[0].amount = SCC_BENCH_REDS_AMOUNT;
    p.corrections[0].tolerance = SCC_BENCH_REDS_TOLERANCE;
    p.corrections[1].color2correct = 2;  // blues
    p.corrections[1].plate2change = 3;   // black
    p.corrections[1].mode = 0;           // absolute
    p.corrections[1].amount = SCC_BENCH_BLUES_AMOUNT;
    p.corrections[1].tolerance = SCC_BENCH_BLUES_TOLERANCE;
    return p;
}

// The tables libvips looks the weights and moves up in, made from the
// corrections the way the dialog's percentages become levels.
struct SccVipsTables {
    VipsImage* reds_narrowed = nullptr;  // w -> w x (255 - tolerance level) / 255
    VipsImage* yellow_move = nullptr;    // y x w -> A x y x w / 65025
    VipsImage* black_move = nullptr;     // w -> A x w / 255

    SccVipsTables() {
        const int reds_scale = 255 - (100 - SCC_BENCH_REDS_TOLERANCE) * 255 / 100;
        const int reds_amount = SCC_BENCH_REDS_AMOUNT * 255 / 100;
        const int blues_amount = SCC_BENCH_BLUES_AMOUNT * 255 / 100;
        static_assert(SCC_BENCH_BLUES_TOLERANCE == 100, "the blues are not narrowed");
        std::vector<std::uint8_t> narrowed(256);
        std::vector<std::int16_t> black(256);
        for (int w = 0; w < 256; ++w) {
            narrowed[std::size_t(w)] = std::uint8_t(w * reds_scale / 255);
            black[std::size_t(w)] = std::int16_t(blues_amount * w / 255);
        }
        std::vector<std::int16_t> yellow(65536, 0);
        for (int x = 0; x <= 255 * 255; ++x) yellow[std::size_t(x)] = std::int16_t(reds_amount * x / 65025);
        reds_narrowed = vips_image_new_from_memory_copy(narrowed.data(), narrowed.size(), 256, 1, 1, VIPS_FORMAT_UCHAR);
        black_move = vips_image_new_from_memory_copy(black.data(), black.size() * 2, 256, 1, 1, VIPS_FORMAT_SHORT);
        yellow_move =
            vips_image_new_from_memory_copy(yellow.data(), yellow.size() * 2, 65536, 1, 1, VIPS_FORMAT_SHORT);
        vipsEffectCheck(reds_narrowed && black_move && yellow_move, "vips tables");
    }
    ~SccVipsTables() {
        g_object_unref(reds_narrowed);
        g_object_unref(yellow_move);
        g_object_unref(black_move);
    }
    SccVipsTables(const SccVipsTables&) = delete;
    SccVipsTables& operator=(const SccVipsTables&) = delete;
};

// The images made on the way, given back once the result holds what it
// needs of them.
struct SccVipsImages {
    std::vector<VipsImage*> held;
    VipsImage* keep(VipsImage* image) {
        held.push_back(image);
        return image;
    }
    ~SccVipsImages() {
        for (VipsImage* image : held) g_object_unref(image);
    }
};

VipsImage* sccBand(SccVipsImages& k, VipsImage* in, int band, int n = 1) {
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_extract_band(in, &out, band, "n", n, nullptr), "vips");
    return k.keep(out);
}

// x - max(y, z), held at 0 from below (a byte).
VipsImage* sccClassWeight(SccVipsImages& k, VipsImage* x, VipsImage* y, VipsImage* z) {
    VipsImage *larger = nullptr, *difference = nullptr, *weight = nullptr;
    VipsImage* pair[2] = {y, z};
    vipsEffectCheck(!vips_bandrank(pair, &larger, 2, "index", 1, nullptr), "vips");
    k.keep(larger);
    vipsEffectCheck(!vips_subtract(x, larger, &difference, nullptr), "vips");
    k.keep(difference);
    vipsEffectCheck(!vips_cast_uchar(difference, &weight, nullptr), "vips");
    return k.keep(weight);
}

VipsImage* sccLookUp(SccVipsImages& k, VipsImage* in, VipsImage* table) {
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_maplut(in, &out, table, nullptr), "vips");
    return k.keep(out);
}

// The colour bytes (3 bands, un-premultiplied) corrected.
VipsImage* sccCorrectColour(SccVipsImages& k, VipsImage* rgb, const SccVipsTables& tables) {
    VipsImage* r = sccBand(k, rgb, 0);
    VipsImage* g = sccBand(k, rgb, 1);
    VipsImage* b = sccBand(k, rgb, 2);
    VipsImage* reds = sccLookUp(k, sccClassWeight(k, r, g, b), tables.reds_narrowed);
    VipsImage* blues = sccClassWeight(k, b, r, g);
    VipsImage *plates = nullptr, *yellow = nullptr, *product = nullptr;
    vipsEffectCheck(!vips_invert(rgb, &plates, nullptr), "vips");
    k.keep(plates);
    vipsEffectCheck(!vips_invert(b, &yellow, nullptr), "vips");
    k.keep(yellow);
    vipsEffectCheck(!vips_multiply(yellow, reds, &product, nullptr), "vips");
    k.keep(product);
    VipsImage* yellow_move = sccLookUp(k, product, tables.yellow_move);
    VipsImage* black_move = sccLookUp(k, blues, tables.black_move);
    VipsImage *yellow_total = nullptr, *moves = nullptr, *moved = nullptr, *held = nullptr, *colour = nullptr;
    vipsEffectCheck(!vips_add(yellow_move, black_move, &yellow_total, nullptr), "vips");
    k.keep(yellow_total);
    VipsImage* three[3] = {black_move, black_move, yellow_total};
    vipsEffectCheck(!vips_bandjoin(three, &moves, 3, nullptr), "vips");
    k.keep(moves);
    vipsEffectCheck(!vips_add(plates, moves, &moved, nullptr), "vips");
    k.keep(moved);
    vipsEffectCheck(!vips_cast_uchar(moved, &held, nullptr), "vips");
    k.keep(held);
    vipsEffectCheck(!vips_invert(held, &colour, nullptr), "vips");
    return k.keep(colour);
}

// The whole correction of the A, R, G, B picture; with exact, the alpha
// steps done in whole numbers (see the top of the file).
VipsImage* vipsSelectiveColour(VipsImage* in, bool cutout, const SccVipsTables& tables, bool exact = false) {
    SccVipsImages k;
    VipsImage* alpha = sccBand(k, in, 0);
    VipsImage* colour = sccBand(k, in, 1, 3);
    VipsImage* result = nullptr;
    if (!cutout) {
        VipsImage* corrected = sccCorrectColour(k, colour, tables);
        vipsEffectCheck(!vips_bandjoin2(alpha, corrected, &result, nullptr), "vips");
        return result;
    }
    VipsImage *straight = nullptr, *straight_bytes = nullptr;
    if (exact) {
        VipsImage* scaled = nullptr;
        vipsEffectCheck(!vips_linear1(colour, &scaled, 255.0, 0.0, nullptr), "vips");
        k.keep(scaled);
        vipsEffectCheck(!vips_divide(scaled, alpha, &straight, nullptr), "vips");
        k.keep(straight);
        vipsEffectCheck(!vips_cast_uchar(straight, &straight_bytes, nullptr), "vips");
        k.keep(straight_bytes);
    } else {
        VipsImage* alpha_last = nullptr;
        vipsEffectCheck(!vips_bandjoin2(colour, alpha, &alpha_last, nullptr), "vips");
        k.keep(alpha_last);
        vipsEffectCheck(!vips_unpremultiply(alpha_last, &straight, "max_alpha", 255.0, nullptr), "vips");
        k.keep(straight);
        vipsEffectCheck(!vips_cast_uchar(sccBand(k, straight, 0, 3), &straight_bytes, nullptr), "vips");
        k.keep(straight_bytes);
    }
    VipsImage* corrected = sccCorrectColour(k, straight_bytes, tables);
    VipsImage *premultiplied = nullptr, *premultiplied_bytes = nullptr;
    if (exact) {
        VipsImage *product = nullptr, *level = nullptr;
        vipsEffectCheck(!vips_multiply(corrected, alpha, &product, nullptr), "vips");
        k.keep(product);
        vipsEffectCheck(!vips_linear1(alpha, &level, 0.0, 255.0, "uchar", TRUE, nullptr), "vips");
        k.keep(level);
        vipsEffectCheck(!vips_divide(product, level, &premultiplied, nullptr), "vips");
        k.keep(premultiplied);
        vipsEffectCheck(!vips_cast_uchar(premultiplied, &premultiplied_bytes, nullptr), "vips");
        k.keep(premultiplied_bytes);
    } else {
        VipsImage* alpha_last = nullptr;
        vipsEffectCheck(!vips_bandjoin2(corrected, alpha, &alpha_last, nullptr), "vips");
        k.keep(alpha_last);
        vipsEffectCheck(!vips_premultiply(alpha_last, &premultiplied, "max_alpha", 255.0, nullptr), "vips");
        k.keep(premultiplied);
        vipsEffectCheck(!vips_cast_uchar(sccBand(k, premultiplied, 0, 3), &premultiplied_bytes, nullptr), "vips");
        k.keep(premultiplied_bytes);
    }
    VipsImage* joined = nullptr;
    vipsEffectCheck(!vips_bandjoin2(alpha, premultiplied_bytes, &joined, nullptr), "vips");
    k.keep(joined);
    vipsEffectCheck(!vips_ifthenelse(alpha, joined, in, &result, nullptr), "vips");
    return result;
}

void selectiveColorVsVips(benchmark::State& state, bool cutout, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    VipsPinnedThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = cutout ? cutoutPicture() : lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    SCC_EFFECT effect;
    const SCC_PARAMS params = sccBenchParams();
    effect.setParams(&params);
    FILL_INTERP fill;
    vipsEffectCheck(!statusFailed(), "glimmora effect");

    const SccVipsTables tables;
    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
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
        VipsImage* image = vipsSelectiveColour(vsrc, cutout, tables);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    // Outputs first: ours against libvips's, and against its exact answer.
    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    vipsEffectCheck(vips_out != nullptr, "vips");
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        setAgreementCounters(state, agreement(got, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false));
        VipsImage* exact = vipsSelectiveColour(vsrc, cutout, tables, true);
        std::size_t exact_size = 0;
        void* exact_out = vips_image_write_to_memory(exact, &exact_size);
        g_object_unref(exact);
        vipsEffectCheck(exact_out != nullptr, "vips");
        const int exact_diff = agreement(got, PW, PH, static_cast<const u8*>(exact_out), PW, PH, 4, false).largest;
        g_free(exact_out);
        state.counters["max_diff_exact"] = exact_diff;
        state.counters["within"] = exact_diff == 0 ? 1 : 0;
        // How much of the picture the corrections move at all.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < got.size(); i += 4)
            changed += got[i + 1] != argb[i + 1] || got[i + 2] != argb[i + 2] || got[i + 3] != argb[i + 3];
        state.counters["changed"] = double(changed) / double(PICTURE_PIXELS);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool selective_color_registered = [] {
    for (const bool cutout : {false, true})
        for (const bool every_core : {false, true})
            registerComparison(std::string("ApplyEffectSelectiveColorVsVips/") + (cutout ? "cutout" : "opaque") +
                                   (every_core ? "/every_core" : "/one_thread"),
                               selectiveColorVsVips, cutout, every_core);
    return true;
}();

}  // namespace
