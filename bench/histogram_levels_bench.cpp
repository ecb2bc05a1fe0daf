// The histograms and the levels of the "Histogram" command over the whole
// 6000 x 4000 picture against libvips, one thread on both sides and every
// core on both sides (ENGINE_THREADS and vips_concurrency_set pinned to the
// same count), on the opaque photograph and on the cut-out layer (feathered
// alpha, premultiplied colour) mirrored out to the same size; the display
// store a FAST_RASTER of 128 x 128 tiles, pages in memory:
//  - Counting: HISTOGRAM_ARRAY::updateHistogramArr over a rectangle of the
//    whole picture (the shape drawn tile by tile into runs, the runs
//    counted by the workers) against vips_hist_find of the three colour
//    bands; "walk_floor_ms" is our walk alone (the shape drawn, the tiles
//    opened and handed out, nothing counted), the part that stays on the
//    engine thread. The counts are compared first: "bins_differ" is how many of
//    the 3 x 256 counts differ, "largest_count_diff" the largest
//    difference. On the cut-out picture ours leaves clear pixels out and
//    counts colours un-premultiplied, libvips counts the bytes as they are.
//  - Levels: CONTRAST_MAP_EFFECT through PICTURE::applyEffect (its
//    whole-area road) against vips_maplut of the effect's own channel
//    tables on the three colour bands, the alpha band joined back; outputs
//    compared first ("differ", "max_diff", "psnr_db"). On the cut-out
//    picture ours looks colours up un-premultiplied, libvips as they are.
// The figures are medians of interleaved rounds; "ratio" is libvips's time
// over ours.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/contrast_map.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

// The three colour bands of an A, R, G, B image.
VipsImage* colourBandsOf(VipsImage* in) {
    VipsImage* colour = nullptr;
    vipsEffectCheck(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    return colour;
}

void histogramVsVips(benchmark::State& state, bool cutout, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    VipsPinnedThreads pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = cutout ? mirroredCutoutPicture() : lensPicture(OPAQUE);
    FastStore display = fastStore(argb);
    vipsEffectCheck(!statusFailed(), "glimmora store");
    std::unique_ptr<RECTANGLE> whole(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(PW, PH)));
    FILL_INTERP fill;
    fill.setShape(whole.get());
    HISTOGRAM_ARRAY counts;

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    std::vector<std::uint32_t> vips_counts(256 * 3);
    auto ours = [&] {
        Otype type = RGBA8;
        PIX_STORE* store = display.get();
        counts.updateHistogramArr(&fill, FALSE, TRUE, type, store);
    };
    auto peer = [&] {
        VipsImage* colour = colourBandsOf(vsrc);
        VipsImage* hist = nullptr;
        vipsEffectCheck(!vips_hist_find(colour, &hist, nullptr), "vips");
        std::size_t size = 0;
        void* bins = vips_image_write_to_memory(hist, &size);
        vipsEffectCheck(bins != nullptr && size == vips_counts.size() * sizeof(std::uint32_t), "vips");
        std::memcpy(vips_counts.data(), bins, size);
        g_free(bins);
        g_object_unref(hist);
        g_object_unref(colour);
    };

    // The counts first: ours against libvips's (its bins are level-major,
    // the three bands of a level together).
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    peer();
    {
        int differ = 0;
        long largest = 0;
        for (int k = 0; k < 3; ++k)
            for (int level = 0; level < 256; ++level) {
                const long d = std::labs(static_cast<long>(counts.histogram(k).count(level)) -
                                         static_cast<long>(vips_counts[std::size_t(level) * 3 + k]));
                differ += d != 0;
                largest = std::max(largest, d);
            }
        state.counters["bins_differ"] = differ;
        state.counters["largest_count_diff"] = static_cast<double>(largest);
    }
    // The floor of our side: the same walk (the shape drawn tile by tile,
    // the tiles opened, the waves handed out) counting nothing (a one-byte
    // type has no colour to count).
    auto walk = [&] {
        HISTOGRAM_ARRAY nothing;
        nothing._updateHistogramArrForTiles(&fill, GRAY8, display.get(), TRUE);
    };
    SideBySide t;
    std::vector<double> walks;
    for (auto _ : state) {
        t = interleave(rounds(7), [](bool) {}, ours, peer);
        for (int r = 0; r < rounds(7); ++r) {
            const auto a = std::chrono::steady_clock::now();
            walk();
            walks.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
    }
    report(state, t, "vips", double(PW) * PH);
    state.counters["walk_floor_ms"] = median(walks) * 1e3;
    g_object_unref(vsrc);
}

// The levels of the bench: a master set and a set of its own for red and
// blue.
CONTRAST_MAP_PARAMS benchLevels() {
    CONTRAST_MAP_PARAMS p;
    p.sets[0] = {0.06f, 0.93f, 1.35f, 0.02f, 0.97f};
    p.sets[1] = {0.0f, 0.95f, 1.0f, 0.05f, 1.0f};
    p.sets[3] = {0.08f, 1.0f, 0.8f, 0.0f, 0.96f};
    return p;
}

void levelsVsVips(benchmark::State& state, bool cutout, bool every_core) {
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
    CONTRAST_MAP_EFFECT levels;
    levels.setParams(benchLevels());
    FILL_INTERP fill;

    // The effect's channel tables, as a 256 x 1 table of three bands.
    std::vector<u8> lut(256 * 3);
    {
        CONTRAST_MAP_EFFECT built;
        built.setParams(benchLevels());
        built.initEffect(nullptr, RGBA8);
        vipsEffectCheck(!statusFailed(), "glimmora tables");
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) lut[std::size_t(i) * 3 + k] = static_cast<u8>(built.viewChannelTable(k + 1)[i]);
    }
    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* table = vips_image_new_from_memory(lut.data(), lut.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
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
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, &levels, 1.0f, 0, 0, nullptr); };
    auto peer = [&] {
        VipsImage *alpha = nullptr, *mapped = nullptr, *joined = nullptr;
        VipsImage* colour = colourBandsOf(vsrc);
        vipsEffectCheck(!vips_extract_band(vsrc, &alpha, 0, nullptr), "vips");
        vipsEffectCheck(!vips_maplut(colour, &mapped, table, nullptr), "vips");
        vipsEffectCheck(!vips_bandjoin2(alpha, mapped, &joined, nullptr), "vips");
        vips_out = vips_image_write_to_memory(joined, &vips_size);
        g_object_unref(joined);
        g_object_unref(mapped);
        g_object_unref(alpha);
        g_object_unref(colour);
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
    g_object_unref(table);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool histogramLevelsRegistered = [] {
    for (const bool cutout : {false, true}) {
        for (const bool every_core : {false, true}) {
            const std::string tail = std::string(cutout ? "/cutout" : "/opaque") + (every_core ? "/every_core" : "/one_thread");
            registerComparison("HistogramCountVsVipsHistFind" + tail, histogramVsVips, cutout, every_core);
            registerComparison("ApplyEffectLevelsVsVipsMaplut" + tail, levelsVsVips, cutout, every_core);
        }
    }
    return true;
}();

}  // namespace
