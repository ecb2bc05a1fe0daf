// Grayscale, Posterize and Video Color through PICTURE::applyEffect over the
// whole 6000 x 4000 picture (the display store a FAST_RASTER of 128 x 128
// tiles in memory), side by side with libvips doing the same work, at one
// thread on both sides and at every core on both sides (ENGINE_THREADS and
// vips_concurrency_set pinned to the same count), over two pictures:
//  - opaque: the photograph with every alpha 255;
//  - cutout: the natural cut-out layer (feathered alpha, premultiplied
//    colour), mirrored out to the picture's size.
// The peers:
//  - Grayscale (our whole-area road): vips_recomb of the colour bands with
//    (0.3, 0.59, 0.11), cast to bytes and joined to the alpha three times
//    (our grey is linear in the colours, so the premultiplied grey of the
//    cut-out agrees within a level or two with its un-premultiplied one
//    premultiplied again);
//  - Posterize (RGB 4, 5, 3 levels; our whole-area road): vips_maplut of the
//    same per-band tables (the alpha band's the identity); over the cut-out
//    libvips un-premultiplies first (vips_unpremultiply with the alpha band
//    0), looks up and premultiplies again (vips_premultiply), as we do;
//  - Video Color (our vector road over the whole picture): vips_sRGB2HSV of
//    the colour bands, one table lookup of the value's factor by hue and
//    saturation (vips_maplut over H x 256 + S), the value multiplied by it,
//    vips_HSV2sRGB and the alpha joined back. libvips' HSV is in bytes, ours
//    in whole degrees and percent: the outputs agree to a few levels.
// Outputs are compared first ("differ", "max_diff", "psnr_db"); the figures
// are medians of interleaved rounds.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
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
#include "engine/effects/tonal/grayscale.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/tonal/video_color.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

// The alpha band and the colour bands of an A, R, G, B image.
void splitBands(VipsImage* in, VipsImage** alpha, VipsImage** colour) {
    vipsEffectCheck(!vips_extract_band(in, alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, colour, 1, "n", 3, nullptr), "vips");
}

VipsImage* vipsGrey(VipsImage* in) {
    VipsImage *alpha = nullptr, *colour = nullptr, *grey = nullptr, *bytes = nullptr, *joined = nullptr;
    splitBands(in, &alpha, &colour);
    VipsImage* matrix = vips_image_new_matrixv(3, 1, 0.3, 0.59, 0.11);
    vipsEffectCheck(!vips_recomb(colour, &grey, matrix, nullptr), "vips");
    vipsEffectCheck(!vips_cast_uchar(grey, &bytes, nullptr), "vips");
    VipsImage* bands[4] = {alpha, bytes, bytes, bytes};
    vipsEffectCheck(!vips_bandjoin(bands, &joined, 4, nullptr), "vips");
    for (VipsImage* image : {matrix, grey, bytes, colour, alpha}) g_object_unref(image);
    return joined;
}

// A 256-entry table of 4 bands: the alpha kept, the three bands posterized
// by the effect's own maps; the alpha first (A, R, G, B) or last.
VipsImage* posterizeTable(const POSTERIZE_EFFECT& effect, std::vector<u8>& storage, bool alpha_last) {
    storage.resize(256 * 4);
    const int a = alpha_last ? 3 : 0, first = alpha_last ? 0 : 1;
    for (int v = 0; v < 256; ++v) {
        storage[std::size_t(v) * 4 + a] = static_cast<u8>(v);
        for (int k = 0; k < 3; ++k) storage[std::size_t(v) * 4 + first + k] = effect.posterizeByte(k + 1, static_cast<u8>(v));
    }
    return vips_image_new_from_memory(storage.data(), storage.size(), 256, 1, 4, VIPS_FORMAT_UCHAR);
}

// Over the opaque picture the table on its bytes; over the cut-out the
// bands turned to R, G, B, A (libvips' alpha is its last band),
// un-premultiplied, looked up, premultiplied again and turned back.
VipsImage* vipsPosterize(VipsImage* in, VipsImage* table, bool cutout) {
    VipsImage* out = nullptr;
    if (!cutout) {
        vipsEffectCheck(!vips_maplut(in, &out, table, nullptr), "vips");
        return out;
    }
    VipsImage *alpha = nullptr, *colour = nullptr, *rgba = nullptr, *plain = nullptr, *plain_bytes = nullptr,
              *looked = nullptr, *again = nullptr, *again_bytes = nullptr, *alpha2 = nullptr, *colour2 = nullptr;
    splitBands(in, &alpha, &colour);
    VipsImage* to_rgba[2] = {colour, alpha};
    vipsEffectCheck(!vips_bandjoin(to_rgba, &rgba, 2, nullptr), "vips");
    vipsEffectCheck(!vips_unpremultiply(rgba, &plain, nullptr), "vips");
    vipsEffectCheck(!vips_cast_uchar(plain, &plain_bytes, nullptr), "vips");
    vipsEffectCheck(!vips_maplut(plain_bytes, &looked, table, nullptr), "vips");
    vipsEffectCheck(!vips_premultiply(looked, &again, nullptr), "vips");
    vipsEffectCheck(!vips_cast_uchar(again, &again_bytes, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(again_bytes, &alpha2, 3, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(again_bytes, &colour2, 0, "n", 3, nullptr), "vips");
    VipsImage* to_argb[2] = {alpha2, colour2};
    vipsEffectCheck(!vips_bandjoin(to_argb, &out, 2, nullptr), "vips");
    for (VipsImage* image : {alpha, colour, rgba, plain, plain_bytes, looked, again, again_bytes, alpha2, colour2})
        g_object_unref(image);
    return out;
}

// The factor of the value by libvips' hue and saturation bytes (index H x
// 256 + S): the effect's weights at the hue in whole degrees and the
// saturation in whole percent.
VipsImage* videoFactorTable(std::vector<float>& storage) {
    storage.resize(65536);
    for (int h = 0; h < 256; ++h) {
        for (int s = 0; s < 256; ++s) {
            const int degrees = h * 360 / 256, percent = std::max(s * 100 / 255, 1);
            float factor = 1.0f;
            if (degrees >= 21 && degrees <= 200) {
                const int q = VIDEO_COLOR_EFFECT::HUE_WEIGHTS[degrees - 21] *
                              VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS[percent - 1] / 10000;
                factor = static_cast<float>(10000 - q) / 10000.0f;
            }
            storage[std::size_t(h) * 256 + s] = factor;
        }
    }
    return vips_image_new_from_memory(storage.data(), storage.size() * sizeof(float), 65536, 1, 1, VIPS_FORMAT_FLOAT);
}

VipsImage* vipsVideoColour(VipsImage* in, VipsImage* factors) {
    VipsImage *alpha = nullptr, *colour = nullptr, *srgb = nullptr, *hsv = nullptr;
    splitBands(in, &alpha, &colour);
    vipsEffectCheck(!vips_copy(colour, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), "vips");
    vipsEffectCheck(!vips_sRGB2HSV(srgb, &hsv, nullptr), "vips");
    VipsImage *h = nullptr, *s = nullptr, *v = nullptr, *h256 = nullptr, *sum = nullptr, *index = nullptr;
    vipsEffectCheck(!vips_extract_band(hsv, &h, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(hsv, &s, 1, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(hsv, &v, 2, nullptr), "vips");
    vipsEffectCheck(!vips_linear1(h, &h256, 256.0, 0.0, nullptr), "vips");
    vipsEffectCheck(!vips_add(h256, s, &sum, nullptr), "vips");
    vipsEffectCheck(!vips_cast_ushort(sum, &index, nullptr), "vips");
    VipsImage *factor = nullptr, *scaled = nullptr, *v8 = nullptr, *joined = nullptr, *hsv2 = nullptr, *rgb = nullptr,
              *out = nullptr;
    vipsEffectCheck(!vips_maplut(index, &factor, factors, nullptr), "vips");
    vipsEffectCheck(!vips_multiply(v, factor, &scaled, nullptr), "vips");
    vipsEffectCheck(!vips_cast_uchar(scaled, &v8, nullptr), "vips");
    VipsImage* hsv_bands[3] = {h, s, v8};
    vipsEffectCheck(!vips_bandjoin(hsv_bands, &joined, 3, nullptr), "vips");
    vipsEffectCheck(!vips_copy(joined, &hsv2, "interpretation", VIPS_INTERPRETATION_HSV, nullptr), "vips");
    vipsEffectCheck(!vips_HSV2sRGB(hsv2, &rgb, nullptr), "vips");
    VipsImage* out_bands[2] = {alpha, rgb};
    vipsEffectCheck(!vips_bandjoin(out_bands, &out, 2, nullptr), "vips");
    for (VipsImage* image : {alpha, colour, srgb, hsv, h, s, v, h256, sum, index, factor, scaled, v8, joined, hsv2, rgb})
        g_object_unref(image);
    return out;
}

enum class ColourEffect { GREY, POSTERIZE, VIDEO };

const char* colourEffectName(ColourEffect e) {
    return e == ColourEffect::GREY ? "Grayscale" : e == ColourEffect::POSTERIZE ? "Posterize" : "VideoColor";
}

void colourVsVips(benchmark::State& state, ColourEffect which, bool cutout, bool every_core) {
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
    CONVERT_TO_GRAY_EFFECT grey;
    POSTERIZE_EFFECT posterize;
    posterize.setColorLevels(1, 4, 5, 3);
    VIDEO_COLOR_EFFECT video;
    EFFECT* effect = which == ColourEffect::GREY ? static_cast<EFFECT*>(&grey)
                     : which == ColourEffect::POSTERIZE ? static_cast<EFFECT*>(&posterize)
                                                        : static_cast<EFFECT*>(&video);
    FILL_INTERP fill;

    // The peer's tables (the posterize maps once the effect built them).
    posterize.initEffect(nullptr, RGBA8);
    posterize.releaseBuffers();
    std::vector<u8> posterize_storage;
    std::vector<float> video_storage;
    VipsImage* table = which == ColourEffect::POSTERIZE ? posterizeTable(posterize, posterize_storage, cutout)
                       : which == ColourEffect::VIDEO   ? videoFactorTable(video_storage)
                                                        : nullptr;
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
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, nullptr); };
    auto peer = [&] {
        VipsImage* image = which == ColourEffect::GREY        ? vipsGrey(vsrc)
                           : which == ColourEffect::POSTERIZE ? vipsPosterize(vsrc, table, cutout)
                                                              : vipsVideoColour(vsrc, table);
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
    if (table) g_object_unref(table);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool colourRegistered = [] {
    for (const ColourEffect which : {ColourEffect::GREY, ColourEffect::POSTERIZE, ColourEffect::VIDEO}) {
        for (const bool cutout : {false, true}) {
            for (const bool every_core : {false, true}) {
                registerComparison(std::string("ApplyEffect") + colourEffectName(which) + "VsVips/" +
                                       (cutout ? "cutout" : "opaque") + (every_core ? "/every_core" : "/one_thread"),
                                   colourVsVips, which, cutout, every_core);
            }
        }
    }
    return true;
}();

}  // namespace
