// The blur and sharpen effects over the whole 6000 x 4000 picture
// (PICTURE::applyEffect, the whole-area road cut into tiles; the display
// store a FAST_RASTER of 128 x 128 tiles, pages in memory) against libvips
// vips_conv with the same kernel at integer precision, the edges repeated as
// ours are (vips_embed with VIPS_EXTEND_COPY by the kernel's reach, then
// the picture's area cropped back), written to memory:
//  - Blur mode 1 and the other mode, Sharpen mode 1 and the other mode
//    (3 x 3), and the 5 x 5 blur and sharpen;
//  - the opaque photograph (every alpha 255) and the natural cut-out layer
//    (feathered alpha, premultiplied colours: both sides filter the four
//    bytes alike, as the 3 x 3 passes do);
//  - one thread on both sides, and every core on both sides
//    (ENGINE_THREADS and vips_concurrency_set pinned to the same count).
// libvips's masks are the kernels in integers with their scale (blur mode
// 1: 0 1 0 / 1 4 1 / 0 1 0 over 8; the other mode 8 13 8 / 13 16 13 / 8 13 8
// over 100; sharpen mode 1: 0 -1 0 / -1 8 -1 / 0 -1 0 over 4; the other mode
// -1 x 8 around 12 over 4; the 5 x 5 blur 1, 2, 8 over 40; the 5 x 5 sharpen
// -1, -2, 52 over 20). libvips rounds its quotient where ours truncates, and
// the strong blur's and the 5 x 5 weights are fractions: outputs are
// compared first ("max_diff"; "within" is 1 when it is at most 1 level, or
// 2 for the kernels with fractional weights, on the opaque photograph;
// "max_diff_exact" against libvips at float precision, cast back to
// bytes, as libvips's integer path approximates some masks: it gives 252
// for a flat 255 under the strong sharpen).
// Figures are medians of interleaved rounds; "ratio" is libvips's time over
// ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/effects/area/blur_sharpen.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

void areaCheck(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s %s\n", what, statusFailed() ? statusMessage() : vips_error_buffer(),
                 statusFailed() ? statusLocation() : "");
    std::abort();
}

// One effect of the comparison with libvips's integer mask.
struct AreaKernel {
    const char* name;
    int side;              // 3 or 5
    std::vector<double> mask;
    double scale;
    int tolerance;         // levels on the opaque photograph
    std::unique_ptr<EFFECT> (*make)();
};

template <class E, int MODE>
std::unique_ptr<EFFECT> makeMode() {
    auto effect = std::make_unique<E>();
    effect->setMode(MODE);
    return effect;
}
template <class E>
std::unique_ptr<EFFECT> makePlain() {
    return std::make_unique<E>();
}

// A 5 x 5 mask from its centre, inner ring and outer ring.
std::vector<double> rings(double centre, double inner, double outer) {
    std::vector<double> m(25);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const int ring = std::max(std::abs(r - 2), std::abs(c - 2));
            m[static_cast<std::size_t>(r * 5 + c)] = ring == 0 ? centre : ring == 1 ? inner : outer;
        }
    return m;
}

const std::vector<AreaKernel>& areaKernels() {
    static const std::vector<AreaKernel> kernels = {
        {"blur_1", 3, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 8, 1, makeMode<BLUR_3X3_EFFECT, 1>},
        {"blur_2", 3, {8, 13, 8, 13, 16, 13, 8, 13, 8}, 100, 2, makeMode<BLUR_3X3_EFFECT, 2>},
        {"sharpen_1", 3, {0, -1, 0, -1, 8, -1, 0, -1, 0}, 4, 1, makeMode<SHARP_3X3_EFFECT, 1>},
        {"sharpen_2", 3, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 1, makeMode<SHARP_3X3_EFFECT, 2>},
        {"blur_5x5", 5, rings(8, 2, 1), 40, 2, makePlain<BLUR_5X5_EFFECT>},
        {"sharpen_5x5", 5, rings(52, -2, -1), 20, 2, makePlain<SHARP_5X5_EFFECT>},
    };
    return kernels;
}

// The thread counts of both sides while a comparison runs; one thread
// again afterwards (the benchmark session's).
struct AreaThreads {
    explicit AreaThreads(std::int32_t threads) {
        ENGINE_THREADS::setThreadCount(threads);
        vips_concurrency_set(threads);
    }
    ~AreaThreads() {
        ENGINE_THREADS::setThreadCount(1);
        vips_concurrency_set(1);
    }
    AreaThreads(const AreaThreads&) = delete;
    AreaThreads& operator=(const AreaThreads&) = delete;
};

// libvips's convolution of the picture with the kernel's mask, the edges
// repeated: embedded by the reach, convolved, the picture's area cropped.
VipsImage* vipsConvolved(VipsImage* in, VipsImage* mask, int reach) {
    VipsImage *embedded = nullptr, *convolved = nullptr, *cropped = nullptr;
    areaCheck(!vips_embed(in, &embedded, reach, reach, PW + 2 * reach, PH + 2 * reach, "extend", VIPS_EXTEND_COPY,
                          nullptr),
              "vips");
    areaCheck(!vips_conv(embedded, &convolved, mask, "precision", VIPS_PRECISION_INTEGER, nullptr), "vips");
    areaCheck(!vips_crop(convolved, &cropped, reach, reach, PW, PH, nullptr), "vips");
    g_object_unref(convolved);
    g_object_unref(embedded);
    return cropped;
}

void areaEffectVsVips(benchmark::State& state, std::size_t kernel_index, bool cutout, bool every_core) {
    const AreaKernel& kernel = areaKernels()[kernel_index];
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    AreaThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = cutout ? cutoutPicture() : lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    areaCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    std::unique_ptr<EFFECT> effect = kernel.make();
    FILL_INTERP fill;

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* mask = vips_image_new_matrix_from_array(kernel.side, kernel.side, kernel.mask.data(),
                                                       static_cast<int>(kernel.mask.size()));
    areaCheck(mask != nullptr, "vips mask");
    vips_image_set_double(mask, "scale", kernel.scale);
    vips_image_set_double(mask, "offset", 0);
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
        VipsImage* image = vipsConvolved(vsrc, mask, kernel.side / 2);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    // Outputs first: ours against libvips's.
    restore(true);
    ours();
    areaCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        const Agreement a = agreement(got, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false);
        setAgreementCounters(state, a);
        state.counters["within"] = a.largest <= kernel.tolerance ? 1 : 0;
        // libvips at float precision (cast back to bytes): how far ours is
        // from the exact quotients its integer path approximates.
        VipsImage *embedded = nullptr, *exact = nullptr, *cropped = nullptr, *bytes = nullptr;
        const int reach = kernel.side / 2;
        areaCheck(!vips_embed(vsrc, &embedded, reach, reach, PW + 2 * reach, PH + 2 * reach, "extend",
                              VIPS_EXTEND_COPY, nullptr),
                  "vips");
        areaCheck(!vips_conv(embedded, &exact, mask, "precision", VIPS_PRECISION_FLOAT, nullptr), "vips");
        areaCheck(!vips_crop(exact, &cropped, reach, reach, PW, PH, nullptr), "vips");
        areaCheck(!vips_cast_uchar(cropped, &bytes, nullptr), "vips");
        std::size_t exact_size = 0;
        void* exact_out = vips_image_write_to_memory(bytes, &exact_size);
        state.counters["max_diff_exact"] =
            agreement(got, PW, PH, static_cast<const u8*>(exact_out), PW, PH, 4, false).largest;
        g_free(exact_out);
        for (VipsImage* image : {bytes, cropped, exact, embedded}) g_object_unref(image);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(mask);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool registered = [] {
    for (std::size_t k = 0; k < areaKernels().size(); ++k)
        for (const bool cutout : {false, true})
            for (const bool every_core : {false, true})
                registerComparison(std::string("AreaEffectVsVips/") + areaKernels()[k].name +
                                       (cutout ? "/cutout" : "/opaque") + (every_core ? "/every_core" : "/one_thread"),
                                   areaEffectVsVips, k, cutout, every_core);
    return true;
}();

}  // namespace
