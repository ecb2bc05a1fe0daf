// The table effects End Points, Tone Cast and Contrast: PICTURE::applyEffect
// over the whole 6000 x 4000 picture (the whole-area road, tile-parallel;
// pages in memory: the display store is a FAST_RASTER of 128 x 128 tiles
// under no budget) side by side with libvips doing the same work, at one
// thread on both sides and at every core on both sides (ENGINE_THREADS and
// vips_concurrency_set pinned to the same count), over two pictures:
//  - opaque: the photograph with every alpha 255;
//  - cutout: the natural cut-out layer (feathered alpha, premultiplied
//    colour), mirrored out to 6000 x 4000.
// The peers, each on the three colour bands with the alpha band joined back:
//  - End Points and Tone Cast: vips_maplut with the effect's own tables (a
//    three-band lookup table, one band per colour component);
//  - Contrast: vips_linear with a = f, b = 127 (1 - f) to bytes (its "uchar"
//    output).
// On the opaque picture both sides compute the same bytes; on the cut-out
// one our effects look colours up un-premultiplied (End Points, the
// whole-area road of Tone Cast) or pivot about half the alpha (Contrast),
// which the plain libvips operation does not, and the agreement counters
// show how far apart the two are. Outputs are compared first ("differ",
// "max_diff", "psnr_db"); the figures are medians of interleaved rounds.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/effects/tonal/end_points.h"
#include "engine/effects/tonal/tone_cast.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

// The colour bands through op, the alpha band joined back.
VipsImage* onColourBands(VipsImage* in, const std::function<VipsImage*(VipsImage*)>& op) {
    VipsImage *alpha = nullptr, *colour = nullptr;
    vipsEffectCheck(!vips_extract_band(in, &alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    VipsImage* done = op(colour);
    VipsImage* joined = nullptr;
    vipsEffectCheck(!vips_bandjoin2(alpha, done, &joined, nullptr), "vips");
    g_object_unref(done);
    g_object_unref(colour);
    g_object_unref(alpha);
    return joined;
}

// A 256 x 1 lookup table of three bands, band k the effect's table of
// component k (as bytes).
std::vector<u8> lookupBands(const std::function<const std::int32_t*(int)>& table) {
    std::vector<u8> lut(256 * 3);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) lut[std::size_t(i) * 3 + k] = static_cast<u8>(table(k)[i]);
    return lut;
}

using PeerOp = std::function<VipsImage*(VipsImage*)>;

struct TonalCase {
    std::function<std::unique_ptr<EFFECT>()> make;
    // The peer's operation on the colour bands (made once the session
    // exists).
    std::function<PeerOp()> peer;
};

void tonalVsVips(benchmark::State& state, TonalCase c, bool cutout, bool every_core) {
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
    std::unique_ptr<EFFECT> effect = c.make();
    const PeerOp peer_op = c.peer();
    FILL_INTERP fill;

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
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, effect.get(), 1.0f, 0, 0, nullptr); };
    auto peer = [&] {
        VipsImage* image = onColourBands(vsrc, peer_op);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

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

// vips_maplut of the effect's tables (built by an initEffect of a copy).
template <class E>
std::function<PeerOp()> maplutOf(const std::function<void(E&)>& set, int first_table) {
    return [set, first_table]() -> PeerOp {
        E built;
        set(built);
        built.initEffect(nullptr, RGBA8);
        auto lut = std::make_shared<std::vector<u8>>(
            lookupBands([&built, first_table](int k) { return built.viewTable(first_table + k); }));
        return [lut](VipsImage* colour) {
            VipsImage* table = vips_image_new_from_memory(lut->data(), lut->size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
            VipsImage* out = nullptr;
            vipsEffectCheck(!vips_maplut(colour, &out, table, nullptr), "vips");
            g_object_unref(table);
            return out;
        };
    };
}

template <class E>
std::function<std::unique_ptr<EFFECT>()> makerOf(const std::function<void(E&)>& set) {
    return [set]() -> std::unique_ptr<EFFECT> {
        auto effect = std::make_unique<E>();
        set(*effect);
        return effect;
    };
}

const bool registered = [] {
    const std::function<void(END_POINTS_EFFECT&)> end_points = [](END_POINTS_EFFECT& e) {
        END_POINTS_PARAMS p;
        p.output_low = 0.08f;
        p.output_high = 0.92f;
        p.input[0] = {0.1f, 0.85f};
        p.input[1] = {0.05f, 0.9f};
        p.input[2] = {0.15f, 0.8f};
        e.setParams(&p);
    };
    const std::function<void(TONE_CAST_EFFECT&)> tone_cast = [](TONE_CAST_EFFECT& e) {
        TONE_CAST_PARAMS p = TONE_CAST_EFFECT::defaultParams();
        p.channel_curve[0].mode = 1;
        p.channel_curve[0].num_pts = 3;
        p.channel_curve[0].x[1] = 0.4f;
        p.channel_curve[0].y[1] = 0.55f;
        p.channel_curve[0].x[2] = 1.0f;
        p.channel_curve[0].y[2] = 1.0f;
        p.channel_curve[1].num_pts = 2;
        p.channel_curve[1].y[0] = 0.05f;
        e.setParams(&p);
    };
    constexpr float CONTRAST = 0.45f;
    const std::function<void(CONTRAST_EFFECT&)> contrast = [](CONTRAST_EFFECT& e) { e.setContrast(CONTRAST); };
    const TonalCase CASES[] = {
        {makerOf(end_points), maplutOf(end_points, 0)},
        {makerOf(tone_cast), maplutOf(tone_cast, 1)},
        {makerOf(contrast),
         []() -> PeerOp {
             const double f = CONTRAST_EFFECT::factorOf(CONTRAST);
             return [f](VipsImage* colour) {
                 VipsImage* out = nullptr;
                 double a[3] = {f, f, f};
                 double b[3] = {127.0 * (1.0 - f), 127.0 * (1.0 - f), 127.0 * (1.0 - f)};
                 vipsEffectCheck(!vips_linear(colour, &out, a, b, 3, "uchar", TRUE, nullptr), "vips");
                 return out;
             };
         }},
    };
    const char* NAMES[] = {"EndPointsVsVipsMaplut", "ToneCastVsVipsMaplut", "ContrastVsVipsLinear"};
    for (int i = 0; i < 3; ++i) {
        for (const bool cutout : {false, true}) {
            for (const bool every_core : {false, true}) {
                registerComparison(std::string("ApplyEffect") + NAMES[i] + "/" + (cutout ? "cutout" : "opaque") +
                                       (every_core ? "/every_core" : "/one_thread"),
                                   tonalVsVips, CASES[i], cutout, every_core);
            }
        }
    }
    return true;
}();

}  // namespace
