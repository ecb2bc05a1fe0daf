// The Gaussian Blur and the Unsharp Mask over the whole 6000 x 4000
// picture, opaque and cut-out (PICTURE::applyEffect, the whole-area road
// cut into tiles; the display store a FAST_RASTER of 128 x 128 tiles, pages
// in memory), against libvips written to memory:
//  - Gaussian Blur at radii 1, 5 and 25 against vips_gaussblur with sigma
//    the radius, integer precision and min_ampl 0.001, the smallest libvips
//    8.14 accepts (ours cuts at 1/1020 = 0.00098; a value below its range
//    is refused and the default 0.2 used instead, a far shorter mask); the
//    masks round otherwise, so "max_diff" is not 0;
//  - Unsharp Mask (threshold 25, sharpness 100, radius 1.5 and 5) against
//    libvips composing the same: vips_gaussblur, vips_subtract, the
//    difference moved to 0 .. 510 and looked up in our correction table
//    with vips_maplut, vips_add of the source, cast back to bytes (no hold
//    to the alpha: the cut-out's colours may differ where the blurred
//    alpha is lower);
//  - one thread on both sides and every core on both sides
//    (ENGINE_THREADS and vips_concurrency_set pinned to the same count);
//  - the floor of the Gaussian Blur's pass (radius 5): the same pass, the
//    same tiles, blocks and reads, with an effect that copies the block's
//    source into its result instead of blurring it ("floor_ms"; its output
//    is checked to be the source; "ratio" is the floor's share of ours).
// Outputs are compared first; the figures are medians of interleaved
// rounds; "ratio" is libvips's time over ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/area/unsharp_mask.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

VipsImage* vipsGaussian(VipsImage* in, float radius) {
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_gaussblur(in, &out, static_cast<double>(radius), "min_ampl", 0.001, "precision",
                                    VIPS_PRECISION_INTEGER, nullptr),
                    "vips gaussblur");
    return out;
}

// in + table(in - blur(in)), cast to bytes.
VipsImage* vipsUnsharp(VipsImage* in, float radius, VipsImage* lut) {
    VipsImage* blurred = vipsGaussian(in, radius);
    VipsImage *difference = nullptr, *moved = nullptr, *index = nullptr, *correction = nullptr, *sum = nullptr,
              *out = nullptr;
    vipsEffectCheck(!vips_subtract(in, blurred, &difference, nullptr), "vips subtract");
    vipsEffectCheck(!vips_linear1(difference, &moved, 1.0, 255.0, nullptr), "vips linear");
    vipsEffectCheck(!vips_cast_ushort(moved, &index, nullptr), "vips cast");
    vipsEffectCheck(!vips_maplut(index, &correction, lut, nullptr), "vips maplut");
    vipsEffectCheck(!vips_add(in, correction, &sum, nullptr), "vips add");
    vipsEffectCheck(!vips_cast_uchar(sum, &out, nullptr), "vips cast");
    for (VipsImage* image : {blurred, difference, moved, index, correction, sum}) g_object_unref(image);
    return out;
}

// The blur's pass with the arithmetic taken out: each block of the blur
// (2048 columns at most, rows max(64, 2n)) read with the n rows and columns
// around it, as the blur reads it, and its own pixels written back.
class FloorCopyEffect final : public GAUSSIAN_BLUR_EFFECT {
public:
    EFFECT* newWorkerCopy() override {
        auto* copy = new FloorCopyEffect;
        copyParametersTo(copy);
        return copy;
    }

protected:
    void performSeparable() override {
        const std::int32_t bpp = viewBytesPerPixel();
        const std::int32_t n = viewSideCount();
        if (!viewSourceStore() || bpp <= 0 || n < 1) return;
        const BBOX store_box = viewStoreBox();
        BBOX area;
        viewRegion().intersect(store_box, area);
        if (area.isEmpty()) return;
        const std::int32_t block_columns = std::min(area.viewWidth(), 2048);
        const std::int32_t block_rows = std::min(area.viewHeight(), std::max(64, 2 * n));
        std::vector<std::uint8_t> source(static_cast<std::size_t>(block_columns + 2 * n) * (block_rows + 2 * n) * bpp);
        std::vector<std::uint8_t> output(static_cast<std::size_t>(block_columns) * block_rows * bpp);
        for (std::int32_t top = area.top; top <= area.bottom && !statusFailed(); top += block_rows) {
            for (std::int32_t left = area.left; left <= area.right && !statusFailed(); left += block_columns) {
                const BBOX block(top, left, std::min(left + block_columns - 1, area.right),
                                 std::min(top + block_rows - 1, area.bottom));
                const BBOX read(std::max(block.top - n, store_box.top), std::max(block.left - n, store_box.left),
                                std::min(block.right + n, store_box.right), std::min(block.bottom + n, store_box.bottom));
                readPreviousPixels(read, source.data());
                if (statusFailed()) return;
                const std::size_t read_stride = static_cast<std::size_t>(read.viewWidth()) * bpp;
                const std::size_t out_stride = static_cast<std::size_t>(block.viewWidth()) * bpp;
                for (std::int32_t y = block.top; y <= block.bottom; ++y)
                    std::memcpy(output.data() + (y - block.top) * out_stride,
                                source.data() + (y - read.top) * read_stride +
                                    static_cast<std::size_t>(block.left - read.left) * bpp,
                                out_stride);
                writeResult(reinterpret_cast<char*>(output.data()), toPicturePixels(block), EFFECT_WRITE_COPY);
            }
        }
    }
};

void gaussianFloor(benchmark::State& state, DataSet set, float radius, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    VipsPinnedThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = lensPicture(set);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    GAUSSIAN_BLUR_EFFECT blur;
    blur.setRadius(radius);
    FloorCopyEffect floor;
    floor.setRadius(radius);
    FILL_INTERP fill;
    auto restore = [&](bool) {
        display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
        display->commit();
    };
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, &blur, 1.0f, 0, 0, nullptr); };
    auto copy = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, &floor, 1.0f, 0, 0, nullptr); };
    restore(false);
    copy();
    vipsEffectCheck(!statusFailed(), "glimmora floor");
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        setAgreementCounters(state, agreement(got, PW, PH, argb.data(), PW, PH, 4, false));
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, copy);
    vipsEffectCheck(!statusFailed(), "glimmora");
    report(state, t, "floor", double(PW) * PH);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

void gaussianVsVips(benchmark::State& state, DataSet set, float radius, bool usm, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    VipsPinnedThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = lensPicture(set);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    std::unique_ptr<GAUSSIAN_BLUR_EFFECT> effect;
    const USM_PARAMS params{25.0f, 100.0f, radius};
    if (usm) {
        auto made = std::make_unique<USM_EFFECT>();
        made->setParams(&params);
        effect = std::move(made);
    } else {
        effect = std::make_unique<GAUSSIAN_BLUR_EFFECT>();
        effect->setRadius(radius);
    }
    FILL_INTERP fill;

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    std::int32_t table[511];
    USM_EFFECT::buildCorrections(params.threshold, params.sharpness, table);
    std::vector<double> entries(table, table + 511);
    VipsImage* lut = vips_image_new_matrix_from_array(511, 1, entries.data(), 511);
    vipsEffectCheck(lut != nullptr, "vips lut");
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
        VipsImage* image = usm ? vipsUnsharp(vsrc, radius, lut) : vipsGaussian(vsrc, radius);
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
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(lut);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool gaussianRegistered = [] {
    for (const DataSet set : {OPAQUE, LAYER}) {
        for (const bool every_core : {false, true}) {
            const std::string tail = std::string("/") + (set == OPAQUE ? "opaque" : "cut_out") +
                                     (every_core ? "/every_core" : "/one_thread");
            for (const float radius : {1.0f, 5.0f, 25.0f})
                registerComparison("ApplyEffectGaussianBlurVsVips/radius_" + std::to_string(static_cast<int>(radius)) +
                                       tail,
                                   gaussianVsVips, set, radius, false, every_core);
            registerComparison("ApplyEffectGaussianBlurFloor/radius_5" + tail, gaussianFloor, set, 5.0f, every_core);
            for (const float radius : {1.5f, 5.0f})
                registerComparison("ApplyEffectUnsharpMaskVsVips/radius_" + std::to_string(radius).substr(0, 3) + tail,
                                   gaussianVsVips, set, radius, true, every_core);
        }
    }
    return true;
}();

}  // namespace
