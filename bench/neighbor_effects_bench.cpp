// The neighbourhood filters over the whole 6000 x 4000 picture
// (PICTURE::applyEffect, the whole-area road cut into tiles; the display
// store a FAST_RASTER of 128 x 128 tiles, pages in memory) against libvips,
// the edges extended by copying on both sides (vips_embed with
// VIPS_EXTEND_COPY by the neighbourhood's reach, the filter, then the
// picture's area cropped back), written to memory:
//  - Maximum, Minimum and Median at sizes 3, 7 and 15 against vips_rank
//    with the index n x n - 1, 0 and n x n / 2 - 1 (our median takes the
//    lower middle of the n x n values, counting from 1: the (n x n / 2)-th);
//  - Average at sizes 3, 7 and 15 against vips_conv of an n x n box of ones
//    over n x n at integer precision;
//  - two pictures: the opaque photograph, and the cut-out layer (feathered
//    alpha, premultiplied colour) mirrored out to the same size;
//  - one thread on both sides, and every core on both sides
//    (ENGINE_THREADS and vips_concurrency_set pinned to the same count).
// Outputs are compared first ("differ", "max_diff", "psnr_db" against the
// timed peer). On the opaque picture "max_diff_exact" is ours against
// libvips's exact answer, worked out once outside the timing: the rank over
// the picture cast to 16-bit values and back (libvips 8.14's histogram road
// for bytes gives other values than the rank asked for at size 7, up to 4
// levels off), and the box at float precision cast back to bytes (its
// integer road rounds where ours truncates and comes out up to 2 levels
// off); "within" is 1 when that is 0. On the cut-out picture libvips
// filters the premultiplied bytes as they are, where ours takes the alpha
// off first, leaves clear pixels out of the average and the median, and
// puts the alpha back: the agreement counters show how far apart the two
// are there (the exact counters are left out).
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
#include "engine/effects/area/neighbor_filters.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

enum class NeighborFilter { MAXIMUM, MINIMUM, MEDIAN, AVERAGE };

const char* neighborFilterName(NeighborFilter f) {
    return f == NeighborFilter::MAXIMUM   ? "Maximum"
           : f == NeighborFilter::MINIMUM ? "Minimum"
           : f == NeighborFilter::MEDIAN  ? "Median"
                                          : "Average";
}

std::unique_ptr<NEIGHBOR_EFFECT> makeNeighborFilter(NeighborFilter f, int size) {
    std::unique_ptr<NEIGHBOR_EFFECT> effect;
    switch (f) {
    case NeighborFilter::MAXIMUM: effect = std::make_unique<MAXIMUM_EFFECT>(); break;
    case NeighborFilter::MINIMUM: effect = std::make_unique<MINIMUM_EFFECT>(); break;
    case NeighborFilter::MEDIAN: effect = std::make_unique<MEDIAN_EFFECT>(); break;
    case NeighborFilter::AVERAGE: effect = std::make_unique<AVERAGE_EFFECT>(); break;
    }
    effect->setSize(size);
    return effect;
}

// libvips's filter of the picture, the edges extended by copying: embedded
// by the reach, filtered (rank at the index, or the box convolution), the
// picture's area cropped.
// With exact, the rank of 16-bit values and the box at float precision,
// cast back to bytes.
VipsImage* vipsNeighborFiltered(VipsImage* in, NeighborFilter f, int size, VipsImage* box, bool exact = false) {
    const int reach = size / 2;
    VipsImage *embedded = nullptr, *filtered = nullptr, *cropped = nullptr;
    vipsEffectCheck(!vips_embed(in, &embedded, reach, reach, PW + 2 * reach, PH + 2 * reach, "extend",
                                VIPS_EXTEND_COPY, nullptr),
                    "vips");
    if (f == NeighborFilter::AVERAGE) {
        vipsEffectCheck(!vips_conv(embedded, &filtered, box, "precision",
                                   exact ? VIPS_PRECISION_FLOAT : VIPS_PRECISION_INTEGER, nullptr),
                        "vips");
    } else {
        const int index = f == NeighborFilter::MAXIMUM   ? size * size - 1
                          : f == NeighborFilter::MINIMUM ? 0
                                                         : size * size / 2 - 1;
        if (exact) {
            VipsImage* wide = nullptr;
            vipsEffectCheck(!vips_cast_ushort(embedded, &wide, nullptr), "vips");
            g_object_unref(embedded);
            embedded = wide;
        }
        vipsEffectCheck(!vips_rank(embedded, &filtered, size, size, index, nullptr), "vips");
    }
    if (exact) {
        VipsImage* bytes = nullptr;
        vipsEffectCheck(!vips_cast_uchar(filtered, &bytes, nullptr), "vips");
        g_object_unref(filtered);
        filtered = bytes;
    }
    vipsEffectCheck(!vips_crop(filtered, &cropped, reach, reach, PW, PH, nullptr), "vips");
    g_object_unref(filtered);
    g_object_unref(embedded);
    return cropped;
}

void neighborVsVips(benchmark::State& state, NeighborFilter which, int size, bool cutout, bool every_core) {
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
    std::unique_ptr<NEIGHBOR_EFFECT> effect = makeNeighborFilter(which, size);
    FILL_INTERP fill;

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    std::vector<double> ones(static_cast<std::size_t>(size) * size, 1.0);
    VipsImage* box = vips_image_new_matrix_from_array(size, size, ones.data(), static_cast<int>(ones.size()));
    vipsEffectCheck(box != nullptr, "vips mask");
    vips_image_set_double(box, "scale", double(size) * size);
    vips_image_set_double(box, "offset", 0);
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
        VipsImage* image = vipsNeighborFiltered(vsrc, which, size, box);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    // Outputs first: ours against libvips's.
    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        const Agreement a = agreement(got, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false);
        setAgreementCounters(state, a);
    }
    if (!cutout) {
        std::vector<u8> got(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        VipsImage* exact = vipsNeighborFiltered(vsrc, which, size, box, true);
        std::size_t exact_size = 0;
        void* exact_out = vips_image_write_to_memory(exact, &exact_size);
        g_object_unref(exact);
        vipsEffectCheck(exact_out != nullptr, "vips");
        const int exact_diff = agreement(got, PW, PH, static_cast<const u8*>(exact_out), PW, PH, 4, false).largest;
        g_free(exact_out);
        state.counters["max_diff_exact"] = exact_diff;
        state.counters["within"] = exact_diff == 0 ? 1 : 0;
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    g_free(vips_out);
    g_object_unref(box);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool neighborRegistered = [] {
    const NeighborFilter filters[] = {NeighborFilter::MAXIMUM, NeighborFilter::MINIMUM, NeighborFilter::MEDIAN,
                                      NeighborFilter::AVERAGE};
    for (const NeighborFilter filter : filters)
        for (const int size : {3, 7, 15})
            for (const bool cutout : {false, true})
                for (const bool every_core : {false, true})
                    registerComparison(std::string("ApplyEffect") + neighborFilterName(filter) + "VsVips/" +
                                           (cutout ? "cutout" : "opaque") + "/size_" + std::to_string(size) +
                                           (every_core ? "/every_core" : "/one_thread"),
                                       neighborVsVips, filter, size, cutout, every_core);
    return true;
}();

}  // namespace
