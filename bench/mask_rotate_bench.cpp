// A grey mask turned by 10 degrees about its centre (MASK::rotate: the store
// resampled by the opposite angle, kept to the turned outline) side by side
// with libvips `affine` with the bilinear interpolator, one thread each, on a
// 4096 x 3072 grey mask: the top 3072 rows of the masks of bench_pictures.h
// (random bytes, the feathered cut-out, the photograph's luminance). A new
// mask is made from the source for each of our rounds (outside the timed
// region); libvips writes its result to memory.
//
// Outputs are compared first, over the central half of both results (their
// centres aligned; outside the turned outline the mask holds 255 where
// libvips has its background): "differ" is the share of bytes that differ,
// "max_diff" the largest difference, "psnr_db" the peak signal-to-noise
// ratio. libvips turns clockwise for positive angles on screen; of its two
// turns the one that agrees better with ours is timed.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/mask.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using namespace benchpics;

constexpr int MW = 4096, MH = 3072;
constexpr float ANGLE = 10.0f * std::numbers::pi_v<float> / 180.0f;


void rotateVsVipsAffine(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    const std::vector<u8>& all = maskPicture(set);
    std::vector<u8> grey(all.begin(), all.begin() + std::ptrdiff_t(MW) * MH);
    PIX_STORE* source = nullptr;
    session.newScratchStore(&source);
    source->createBlank(MW, MH, GRAY8, 128, 128, 0);
    source->putPixelBuffer(GRAY8, BBOX(0, 0, MW - 1, MH - 1), reinterpret_cast<char*>(grey.data()), FALSE);
    VipsImage* vsrc = vips_image_new_from_memory(grey.data(), grey.size(), MW, MH, 1, VIPS_FORMAT_UCHAR);
    std::unique_ptr<MASK> mask;
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
    int vips_w = 0, vips_h = 0;
    double sign = 1.0;
    auto restore = [&](bool ours) {
        if (ours) {
            mask.reset(MASK::create("bench"));
            mask->create(source, BBOX(0, 0, MW - 1, MH - 1), LONG_POINT(0, 0), nullptr);
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { mask->rotate(ANGLE, FLOAT_POINT(MW / 2.0f, MH / 2.0f), nullptr, FALSE); };
    auto peer = [&] {
        VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
        const double c = std::cos(sign * ANGLE), s = std::sin(sign * ANGLE);
        VipsImage* out = nullptr;
        if (vips_affine(vsrc, &out, c, -s, s, c, "interpolate", bilinear, nullptr)) {
            std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
            std::abort();
        }
        g_object_unref(bilinear);
        vips_w = vips_image_get_width(out), vips_h = vips_image_get_height(out);
        vips_out = vips_image_write_to_memory(out, &vips_size);
        g_object_unref(out);
    };
    restore(true);
    ours();
    if (statusFailed()) {
        std::fprintf(stderr, "glimmora: %s\n", statusMessage());
        std::abort();
    }
    {
        PIX_STORE* turned = mask->viewStore();
        BBOX box;
        turned->viewBBox(&box);
        std::vector<u8> got(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight());
        turned->copyToPixelBuffer(GRAY8, box, reinterpret_cast<char*>(got.data()), TRUE);
        Agreement best;
        best.psnr = -1;
        for (const double candidate : {1.0, -1.0}) {
            sign = candidate;
            restore(false);
            peer();
            const Agreement a =
                agreement(got, box.viewWidth(), box.viewHeight(), static_cast<const u8*>(vips_out), vips_w, vips_h, 1, true);
            if (a.psnr > best.psnr) best = a, state.counters["vips_sign"] = candidate;
        }
        sign = state.counters["vips_sign"];
        setAgreementCounters(state, best);
        state.counters["width"] = box.viewWidth();
        state.counters["peer_width"] = vips_w;
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(MW) * MH);
    g_free(vips_out);
    g_object_unref(vsrc);
    mask.reset();
    discardMaskStore(source);
}

const bool registered = [] {
    for (const DataSet set : {OPAQUE, LAYER, RANDOM}) {
        registerComparison(std::string("MaskRotate10VsVipsAffine/") + dataSetName(set), rotateVsVipsAffine, set);
    }
    return true;
}();

}  // namespace
