// Color Change, Despeckle and Find Edges through PICTURE::applyEffect over
// the whole 6000 x 4000 picture (the whole-area road cut into tiles; the
// display store a FAST_RASTER of 128 x 128 tiles in memory), beside the
// peers doing the same work, at one thread on both sides and at every core
// on both sides, over two pictures: the opaque photograph and the cut-out
// layer (feathered alpha, premultiplied colour) mirrored out to the
// picture's size.
//  - Color Change in the RGB model (red -30 %, green +40 %, blue +10 %)
//    against vips_linear of the four bands (the alpha's factor 1) cast to
//    bytes;
//  - Color Change in the HSV model (hue turned by 30 degrees, saturation
//    +20 %, value -10 %) against vips_sRGB2HSV of the colour bands,
//    vips_linear (the hue offset 30 / 360 x 256) to bytes, vips_HSV2sRGB
//    and the alpha joined back. libvips' HSV is its own (a byte hue from
//    256, float arithmetic) and its hue is clipped, not turned round: the
//    agreement counters show how far apart the two are;
//  - Find Edges against vips_compass with the Prewitt mask (-1 0 1 in each
//    row) at two rotations of 90 degrees, the absolute values summed, over
//    the bands widened to 16 bits, cast back to bytes and inverted
//    (vips_invert); on the opaque picture the colour bands agree exactly;
//  - Despeckle (threshold 50) against ImageMagick's DespeckleImage, run by
//    a program of its own (bench/peers/magick_despeckle_peer.cpp; its own
//    rounds, its median printed), with GraphicsMagick's DespeckleImage in
//    this process printed beside it ("gm_ms"). The two algorithms differ
//    (theirs a hull reduction, ours a mean of nine under a test): our
//    output is checked by its own rule typed here over a band of rows
//    ("rule_mismatch", 0 when every byte agrees), the peers' agreement is
//    printed for what it is.
// The figures are medians of interleaved rounds (the ImageMagick peer's
// rounds run in its process); "ratio" is the peer's time over ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_effect_picture.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/find_edges.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

constexpr std::int16_t CC_RGB[3] = {-30, 40, 10};
constexpr std::int16_t CC_HSV[3] = {30, 20, -10};
constexpr long DS_THRESHOLD = 50;

enum class CdeEffect { CHANGE_RGB, CHANGE_HSV, FIND_EDGES, DESPECKLE };

const char* cdeName(CdeEffect e) {
    return e == CdeEffect::CHANGE_RGB   ? "ColorChangeRgbVsVips"
           : e == CdeEffect::CHANGE_HSV ? "ColorChangeHsvVsVips"
           : e == CdeEffect::FIND_EDGES ? "FindEdgesVsVips"
                                        : "DespeckleVsMagick";
}

std::unique_ptr<EFFECT> cdeEffect(CdeEffect e) {
    if (e == CdeEffect::FIND_EDGES) return std::make_unique<GRADIENT_EFFECT>();
    if (e == CdeEffect::DESPECKLE) {
        auto made = std::make_unique<DESPECKLE_EFFECT>();
        made->setThreshold(DS_THRESHOLD);
        return made;
    }
    auto made = std::make_unique<COLOR_BRUSH_EFFECT>();
    const bool hsv = e == CdeEffect::CHANGE_HSV;
    made->setColorModel(hsv ? 14 : 1);
    for (int k = 0; k < 3; ++k) made->setChannel(k + 1, hsv ? CC_HSV[k] : CC_RGB[k], TRUE);
    return made;
}

void cdeSplit(VipsImage* in, VipsImage** alpha, VipsImage** colour) {
    vipsEffectCheck(!vips_extract_band(in, alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, colour, 1, "n", 3, nullptr), "vips");
}

VipsImage* vipsChangeRgb(VipsImage* in) {
    double a[4] = {1.0, 1.0, 1.0, 1.0}, b[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) a[k + 1] = 1.0 + CC_RGB[k] * 0.01;
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_linear(in, &out, a, b, 4, "uchar", TRUE, nullptr), "vips");
    return out;
}

VipsImage* vipsChangeHsv(VipsImage* in) {
    VipsImage *alpha = nullptr, *colour = nullptr, *srgb = nullptr, *hsv = nullptr, *changed = nullptr,
              *tagged = nullptr, *rgb = nullptr, *out = nullptr;
    cdeSplit(in, &alpha, &colour);
    vipsEffectCheck(!vips_copy(colour, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), "vips");
    vipsEffectCheck(!vips_sRGB2HSV(srgb, &hsv, nullptr), "vips");
    double a[3] = {1.0, 1.0 + CC_HSV[1] * 0.01, 1.0 + CC_HSV[2] * 0.01};
    double b[3] = {CC_HSV[0] * 256.0 / 360.0, 0, 0};
    vipsEffectCheck(!vips_linear(hsv, &changed, a, b, 3, "uchar", TRUE, nullptr), "vips");
    vipsEffectCheck(!vips_copy(changed, &tagged, "interpretation", VIPS_INTERPRETATION_HSV, nullptr), "vips");
    vipsEffectCheck(!vips_HSV2sRGB(tagged, &rgb, nullptr), "vips");
    VipsImage* bands[2] = {alpha, rgb};
    vipsEffectCheck(!vips_bandjoin(bands, &out, 2, nullptr), "vips");
    for (VipsImage* image : {alpha, colour, srgb, hsv, changed, tagged, rgb}) g_object_unref(image);
    return out;
}

VipsImage* vipsFindEdges(VipsImage* in, VipsImage* prewitt) {
    VipsImage *wide = nullptr, *gradient = nullptr, *bytes = nullptr, *out = nullptr;
    vipsEffectCheck(!vips_cast_short(in, &wide, nullptr), "vips");
    vipsEffectCheck(!vips_compass(wide, &gradient, prewitt, "times", 2, "angle", VIPS_ANGLE45_D90, "combine",
                                  VIPS_COMBINE_SUM, "precision", VIPS_PRECISION_INTEGER, nullptr),
                    "vips");
    vipsEffectCheck(!vips_cast_uchar(gradient, &bytes, nullptr), "vips");
    vipsEffectCheck(!vips_invert(bytes, &out, nullptr), "vips");
    for (VipsImage* image : {wide, gradient, bytes}) g_object_unref(image);
    return out;
}

// Our despeckle typed again over rows first..last of an opaque picture
// (edges repeated); the bytes of those rows that differ from `got`.
std::size_t despeckleRuleMismatches(const std::vector<u8>& argb, const std::vector<u8>& got, int first, int last) {
    const auto at = [&](int x, int y, int k) {
        x = std::clamp(x, 0, PW - 1);
        y = std::clamp(y, 0, PH - 1);
        return static_cast<int>(argb[(std::size_t(y) * PW + x) * 4 + k]);
    };
    std::size_t wrong = 0;
    for (int y = first; y <= last; ++y)
        for (int x = 0; x < PW; ++x) {
            bool smooth = true;
            for (int k = 1; k < 4; ++k) {
                const int m = at(x, y, k);
                const int d = 3 * std::abs(m - at(x - 1, y + 1, k)) + 2 * std::abs(m - at(x, y + 1, k)) +
                              3 * std::abs(m - at(x + 1, y + 1, k));
                smooth = smooth && d < DS_THRESHOLD;
            }
            for (int k = 1; k < 4; ++k) {
                int v = at(x, y, k);
                if (smooth) {
                    int sum = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) sum += at(x + dx, y + dy, k);
                    v = sum / 9;
                }
                wrong += got[(std::size_t(y) * PW + x) * 4 + k] != v;
            }
        }
    return wrong;
}

// The ImageMagick peer over the picture's R, G, B, A bytes: its median
// seconds (negative on failure), its pixels as A, R, G, B into `out`.
double magickDespeckle(const std::vector<u8>& argb, int threads, int count, std::vector<u8>& out) {
    const std::string in_path = "/tmp/glimmora_despeckle_in.rgba", out_path = "/tmp/glimmora_despeckle_out.rgba";
    const std::vector<u8> rgba = toRgba(argb);
    FILE* f = std::fopen(in_path.c_str(), "wb");
    if (!f) return -1.0;
    std::fwrite(rgba.data(), 1, rgba.size(), f);
    std::fclose(f);
    const std::string command = std::string("'") + GLIMMORA_MAGICK_DESPECKLE_PEER + "' " + std::to_string(threads) +
                                " '" + in_path + "' " + std::to_string(PW) + " " + std::to_string(PH) + " " +
                                std::to_string(count) + " '" + out_path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    double seconds = -1.0;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
        if (::pclose(pipe) != 0) seconds = -1.0;
    }
    out.assign(argb.size(), 0);
    if (FILE* o = std::fopen(out_path.c_str(), "rb")) {
        std::vector<u8> back(argb.size());
        if (std::fread(back.data(), 1, back.size(), o) == back.size())
            for (std::size_t i = 0; i < back.size(); i += 4) {
                out[i] = back[i + 3];
                out[i + 1] = back[i];
                out[i + 2] = back[i + 1];
                out[i + 3] = back[i + 2];
            }
        std::fclose(o);
    }
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    return seconds;
}

void cdeVsPeer(benchmark::State& state, CdeEffect which, bool cutout, bool every_core) {
    EffectPicture p(state, cutout ? mirroredCutoutPicture() : lensPicture(OPAQUE), every_core);
    const std::int32_t threads = p.viewThreads();
    const std::vector<u8>& argb = p.argb;
    VipsImage* vsrc = p.vsrc;
    std::unique_ptr<EFFECT> effect = cdeEffect(which);
    VipsImage* prewitt = vips_image_new_matrixv(3, 3, -1.0, 0.0, 1.0, -1.0, 0.0, 1.0, -1.0, 0.0, 1.0);

    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.apply(effect.get()); };
    auto peer = [&] {
        VipsImage* image = which == CdeEffect::CHANGE_RGB   ? vipsChangeRgb(vsrc)
                           : which == CdeEffect::CHANGE_HSV ? vipsChangeHsv(vsrc)
                                                            : vipsFindEdges(vsrc, prewitt);
        p.keepPeerOutput(image);
    };

    // Outputs first.
    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    const std::vector<u8> got = p.ourBytes();
    if (which != CdeEffect::DESPECKLE) {
        restore(false);
        peer();
        setAgreementCounters(state, agreement(got, PW, PH, p.peerBytes(), PW, PH, 4, false));
        SideBySide t;
        for (auto _ : state) t = interleave(rounds(7), restore, ours, peer);
        report(state, t, "vips", double(PW) * PH);
    } else {
        if (!cutout) state.counters["rule_mismatch"] = double(despeckleRuleMismatches(argb, got, 0, 63));
        const int count = rounds(3);
        std::vector<u8> theirs;
        const double magick = magickDespeckle(argb, threads, count, theirs);
        setAgreementCounters(state, agreement(got, PW, PH, theirs.data(), PW, PH, 4, false));
        // GraphicsMagick in this process, printed beside.
        static const bool magick_ready = (Magick::InitializeMagick(nullptr), true);
        (void)magick_ready;
        MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, static_cast<unsigned long>(threads));
        const std::vector<u8> rgba = toRgba(argb);
        const Magick::Image gm_source(PW, PH, "RGBA", Magick::CharPixel, rgba.data());
        std::vector<double> gm_times;
        SideBySide t;
        for (auto _ : state) {
            for (int r = 0; r < count; ++r) {
                restore(true);
                const auto a = std::chrono::steady_clock::now();
                ours();
                t.ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
                t.peer.push_back(magick);
                Magick::Image image(gm_source);
                image.modifyImage();
                const auto b = std::chrono::steady_clock::now();
                image.despeckle();
                gm_times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - b).count());
            }
        }
        report(state, t, "magick", double(PW) * PH);
        state.counters["gm_ms"] = median(gm_times) * 1e3;
        state.counters["gm_ratio"] = median(gm_times) / median(t.ours);
        MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
    }
    g_object_unref(prewitt);
}

const bool cdeRegistered = [] {
    for (const CdeEffect which :
         {CdeEffect::CHANGE_RGB, CdeEffect::CHANGE_HSV, CdeEffect::FIND_EDGES, CdeEffect::DESPECKLE})
        for (const bool cutout : {false, true})
            for (const bool every_core : {false, true})
                registerComparison(std::string("ApplyEffect") + cdeName(which) + "/" + (cutout ? "cutout" : "opaque") +
                                       (every_core ? "/every_core" : "/one_thread"),
                                   cdeVsPeer, which, cutout, every_core);
    return true;
}();

}  // namespace
