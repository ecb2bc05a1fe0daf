// Emboss and Enhance Edges over the whole 6000 x 4000 picture
// (PICTURE::applyEffect, the whole-area road cut into tiles; the display
// store a FAST_RASTER of 128 x 128 tiles, pages in memory) against libvips,
// the edges extended by copying (vips_embed with VIPS_EXTEND_COPY by one
// pixel, the filter, the picture's area cropped back), written to memory:
//  - Emboss at its defaults (light at 135 degrees, depth 2, intensity 100,
//    plain style) against vips_conv of the two-sample kernel (1 at the
//    top-left, -1 at the bottom-right of a 3 x 3 mask) with offset 127 at
//    integer precision: the same value, 127 + the difference, on opaque
//    pixels. ImageMagick's EmbossImage (radius 1, sigma 0.5, one thread, in
//    a program of its own: its names clash with GraphicsMagick's, which the
//    engine links) is printed beside, from the picture as RGB bytes; it
//    computes another relief (a gaussian-weighted emboss kernel, then the
//    result equalized), so it is timed only.
//  - Enhance Edges (the weighted Laplacian of the whole-area road) against
//    libvips composing it: the colour bands convolved in float with the
//    kernel -1/sqrt 2, -1, -1/sqrt 2 / -1, 4 + 4/sqrt 2, -1 / ..., the
//    absolute values summed over the bands and compared with 500, each band
//    C + trunc(D / ((256 - C) x 0.1)) where the sum passes 500, else C,
//    cast to bytes, the alpha joined back.
//  - two pictures: the opaque photograph, and the cut-out layer (feathered
//    alpha, premultiplied colour) mirrored out to the same size;
//  - one thread on both sides, and every core on both sides
//    (ENGINE_THREADS and vips_concurrency_set pinned to the same count).
// Outputs are compared first ("differ", "max_diff", "psnr_db": the colour
// bytes, the alpha taken from ours on the libvips side, whose convolution
// filters the alpha band too). On the cut-out picture ours takes the alpha
// into account (Emboss holds each value to it and scales by it; Enhance
// Edges takes the alpha off first and puts it back) where libvips works on
// the premultiplied bytes as they are: there the counters show how far
// apart the two are. The figures are medians of interleaved rounds;
// "ratio" is libvips's time over ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_effect_picture.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/emboss.h"
#include "engine/effects/area/enhance_edges.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

enum class ReliefEdges { EMBOSS, ENHANCE };

const char* reliefEdgesName(ReliefEdges e) { return e == ReliefEdges::EMBOSS ? "Emboss" : "EnhanceEdges"; }

std::unique_ptr<EFFECT> makeReliefEdges(ReliefEdges e) {
    if (e == ReliefEdges::EMBOSS) return std::make_unique<EMBOSS_EFFECT>();
    return std::make_unique<QD_EDGE_EFFECT>();
}

void unrefAll(std::initializer_list<VipsImage*> images) {
    for (VipsImage* image : images)
        if (image) g_object_unref(image);
}

// The emboss through libvips: the picture extended by a pixel, the
// two-sample mask with offset 127, cropped back.
VipsImage* vipsEmbossed(VipsImage* in, VipsImage* mask) {
    VipsImage *embedded = nullptr, *filtered = nullptr, *cropped = nullptr;
    vipsEffectCheck(!vips_embed(in, &embedded, 1, 1, PW + 2, PH + 2, "extend", VIPS_EXTEND_COPY, nullptr), "vips");
    vipsEffectCheck(!vips_conv(embedded, &filtered, mask, "precision", VIPS_PRECISION_INTEGER, nullptr), "vips");
    vipsEffectCheck(!vips_crop(filtered, &cropped, 1, 1, PW, PH, nullptr), "vips");
    unrefAll({embedded, filtered});
    return cropped;
}

// The weighted Laplacian and its test composed in libvips (see the top).
VipsImage* vipsEnhanced(VipsImage* in, VipsImage* laplacian) {
    VipsImage *embedded = nullptr, *colour = nullptr, *alpha = nullptr, *d = nullptr, *cropped_d = nullptr,
              *c = nullptr, *magnitude = nullptr, *sigma = nullptr, *strong = nullptr, *divisor = nullptr,
              *quotient = nullptr, *whole = nullptr, *raised = nullptr, *chosen = nullptr, *bytes = nullptr,
              *out = nullptr;
    vipsEffectCheck(!vips_embed(in, &embedded, 1, 1, PW + 2, PH + 2, "extend", VIPS_EXTEND_COPY, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(embedded, &colour, 1, "n", 3, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, &alpha, 0, nullptr), "vips");
    vipsEffectCheck(!vips_conv(colour, &d, laplacian, "precision", VIPS_PRECISION_FLOAT, nullptr), "vips");
    vipsEffectCheck(!vips_crop(d, &cropped_d, 1, 1, PW, PH, nullptr), "vips");
    vipsEffectCheck(!vips_extract_band(in, &c, 1, "n", 3, nullptr), "vips");
    vipsEffectCheck(!vips_abs(cropped_d, &magnitude, nullptr), "vips");
    {
        VipsImage* bands[3] = {};
        for (int k = 0; k < 3; ++k) vipsEffectCheck(!vips_extract_band(magnitude, &bands[k], k, nullptr), "vips");
        vipsEffectCheck(!vips_sum(bands, &sigma, 3, nullptr), "vips");
        unrefAll({bands[0], bands[1], bands[2]});
    }
    vipsEffectCheck(!vips_more_const1(sigma, &strong, 500.0, nullptr), "vips");
    vipsEffectCheck(!vips_linear1(c, &divisor, -0.1, 25.6, nullptr), "vips");
    vipsEffectCheck(!vips_divide(cropped_d, divisor, &quotient, nullptr), "vips");
    vipsEffectCheck(!vips_cast(quotient, &whole, VIPS_FORMAT_INT, nullptr), "vips");
    vipsEffectCheck(!vips_add(c, whole, &raised, nullptr), "vips");
    vipsEffectCheck(!vips_ifthenelse(strong, raised, c, &chosen, nullptr), "vips");
    vipsEffectCheck(!vips_cast_uchar(chosen, &bytes, nullptr), "vips");
    vipsEffectCheck(!vips_bandjoin2(alpha, bytes, &out, nullptr), "vips");
    unrefAll({embedded, colour, alpha, d, cropped_d, c, magnitude, sigma, strong, divisor, quotient, whole, raised,
              chosen, bytes});
    return out;
}

#ifdef GLIMMORA_MAGICK_EFFECT_PEER
// ImageMagick's EmbossImage of the picture's RGB bytes in its own program,
// one thread: its seconds (0 when it could not run).
double magickEmbossSeconds(const std::vector<u8>& argb) {
    const std::string path = "/tmp/glimmora_emboss_bench.rgb";
    {
        std::vector<u8> rgb;
        rgb.reserve(argb.size() / 4 * 3);
        for (std::size_t i = 0; i < argb.size(); i += 4) rgb.insert(rgb.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    const std::string command = std::string(GLIMMORA_MAGICK_EFFECT_PEER) + " emboss " + path + " " +
                                std::to_string(PW) + " " + std::to_string(PH);
    double seconds = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
        pclose(pipe);
    }
    std::remove(path.c_str());
    return seconds;
}
#endif

// The photograph with sharp steps, where Enhance Edges has edges to work
// on (a smooth photograph has none past its test): bands of three columns
// in seven turned over, and lone bright pixels.
std::vector<u8> withSharpSteps(std::vector<u8> argb) {
    for (std::size_t i = 0, k = 0; i + 3 < argb.size(); i += 4, ++k) {
        const std::size_t x = k % PW, y = k / PW;
        const bool band = x % 7 < 3, lone = (x * 5 + y * 3) % 17 == 0;
        for (int c = 1; c < 4; ++c)
            argb[i + c] = lone ? 250 : band ? static_cast<u8>(255 - argb[i + c]) : argb[i + c];
    }
    return argb;
}

void reliefEdgesVsVips(benchmark::State& state, ReliefEdges which, bool cutout, bool every_core) {
    EffectPicture p(state,
                    cutout                           ? mirroredCutoutPicture()
                    : which == ReliefEdges::ENHANCE ? withSharpSteps(lensPicture(OPAQUE))
                                                     : lensPicture(OPAQUE),
                    every_core);
    const std::vector<u8>& argb = p.argb;
    VipsImage* vsrc = p.vsrc;
    std::unique_ptr<EFFECT> effect = makeReliefEdges(which);
    const double r = 1.0 / std::sqrt(2.0), centre = 4.0 + 4.0 / std::sqrt(2.0);
    const double two_samples[9] = {1, 0, 0, 0, 0, 0, 0, 0, -1};
    const double laplacian[9] = {-r, -1, -r, -1, centre, -1, -r, -1, -r};
    VipsImage* mask = vips_image_new_matrix_from_array(3, 3, which == ReliefEdges::EMBOSS ? two_samples : laplacian, 9);
    vipsEffectCheck(mask != nullptr, "vips mask");
    vips_image_set_double(mask, "scale", 1.0);
    vips_image_set_double(mask, "offset", which == ReliefEdges::EMBOSS ? 127.0 : 0.0);

    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.apply(effect.get()); };
    auto peer = [&] {
        VipsImage* image = which == ReliefEdges::EMBOSS ? vipsEmbossed(vsrc, mask) : vipsEnhanced(vsrc, mask);
        p.keepPeerOutput(image);
    };

    // Outputs first: ours against libvips's, the colour bytes (libvips's
    // alpha replaced by ours).
    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        const std::vector<u8> got = p.ourBytes();
        vipsEffectCheck(p.vips_out != nullptr && p.vips_size == got.size(), "vips output");
        std::vector<u8> theirs(p.peerBytes(), p.peerBytes() + p.vips_size);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < theirs.size(); i += 4) {
            theirs[i] = got[i];
            changed += got[i + 1] != argb[i + 1] || got[i + 2] != argb[i + 2] || got[i + 3] != argb[i + 3];
        }
        setAgreementCounters(state, agreement(got, PW, PH, theirs.data(), PW, PH, 4, false));
        state.counters["changed_share"] = double(changed) / (double(PW) * PH);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
#ifdef GLIMMORA_MAGICK_EFFECT_PEER
    if (which == ReliefEdges::EMBOSS && !every_core) state.counters["magick_ms"] = magickEmbossSeconds(argb) * 1e3;
#endif
    g_object_unref(mask);
}

const bool reliefEdgesRegistered = [] {
    for (const ReliefEdges which : {ReliefEdges::EMBOSS, ReliefEdges::ENHANCE})
        for (const bool cutout : {false, true})
            for (const bool every_core : {false, true})
                registerComparison(std::string("ApplyEffect") + reliefEdgesName(which) + "VsVips/" +
                                       (cutout ? "cutout" : "opaque") + (every_core ? "/every_core" : "/one_thread"),
                                   reliefEdgesVsVips, which, cutout, every_core);
    return true;
}();

}  // namespace
