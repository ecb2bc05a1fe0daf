// PICTURE::applyEffect with the invert (NEGATIVE_EFFECT) side by side with
// libvips `invert`, one thread each, over the 6000 x 4000 picture of
// bench_lens_grid.h (every alpha 255, so that our inversion, alpha - colour,
// and libvips's, 255 - colour, are the same operation):
//  - Whole: the whole picture, no region shown (the effect's whole-area
//    road: its rows written back through PICTURE::update); libvips inverts
//    the three colour bands and joins the alpha band back.
//  - Lenses32: the 32 lenses of the grid nearest the centre, each a shape
//    (the tile walk through the kernels) applied after a soft commit of the
//    store, as an effect op does, in stacking order; libvips crops
//    each lens's box out of the running image, inverts it and inserts it
//    back, then writes the result once.
// The display store is a FAST_RASTER of 128 x 128 tiles, refilled before
// each of our rounds (outside the timed region); libvips writes its result
// to memory. Outputs are compared first over the whole picture ("differ",
// "max_diff", "psnr_db"); the figures are medians of interleaved rounds.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

using namespace benchpics;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s %s\n", what, statusFailed() ? statusMessage() : vips_error_buffer(),
                 statusFailed() ? statusLocation() : "");
    std::abort();
}

// The colour bands of the image inverted, the alpha band joined back.
VipsImage* vipsInvertColour(VipsImage* in) {
    VipsImage *alpha = nullptr, *colour = nullptr, *inverted = nullptr, *joined = nullptr;
    check(!vips_extract_band(in, &alpha, 0, nullptr), "vips");
    check(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    check(!vips_invert(colour, &inverted, nullptr), "vips");
    check(!vips_bandjoin2(alpha, inverted, &joined, nullptr), "vips");
    g_object_unref(inverted);
    g_object_unref(colour);
    g_object_unref(alpha);
    return joined;
}

void invertVsVips(benchmark::State& state, DataSet set, int lens_count) {
    benchSession();
    std::vector<u8> argb = lensPicture(set);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    check(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    NEGATIVE_EFFECT invert;
    FILL_INTERP fill;
    const std::vector<LensPlacement> lenses = lensGrid(lens_count);
    std::vector<std::unique_ptr<RECTANGLE>> shapes;
    for (const LensPlacement& l : lenses)
        shapes.emplace_back(RECTANGLE::create(LONG_POINT(l.box.left, l.box.top),
                                              LONG_POINT(l.box.right + 1, l.box.bottom + 1)));

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;

    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, reinterpret_cast<char*>(argb.data()), FALSE);
            display->commit();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] {
        if (lens_count == 0) {
            pic->applyEffect(&fill, nullptr, FALSE, 0, &invert, 1.0f, 0, 0, nullptr);
            return;
        }
        // Each lens as an effect op applies it: the active store soft-committed
        // first (the tile walk reads the committed version).
        for (const auto& shape : shapes) {
            pic->softCommitActiveStore();
            pic->applyEffect(&fill, shape.get(), FALSE, 0, &invert, 1.0f, 0, 0, nullptr);
        }
    };
    auto peer = [&] {
        VipsImage* image = nullptr;
        if (lens_count == 0) {
            image = vipsInvertColour(vsrc);
        } else {
            image = vsrc;
            g_object_ref(image);
            for (const LensPlacement& l : lenses) {
                VipsImage *crop = nullptr, *next = nullptr;
                check(!vips_crop(image, &crop, l.box.left, l.box.top, l.box.viewWidth(), l.box.viewHeight(), nullptr),
                      "vips");
                VipsImage* inverted = vipsInvertColour(crop);
                check(!vips_insert(image, inverted, &next, l.box.left, l.box.top, nullptr), "vips");
                g_object_unref(inverted);
                g_object_unref(crop);
                g_object_unref(image);
                image = next;
            }
        }
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    restore(true);
    ours();
    check(!statusFailed(), "glimmora");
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
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

// ---------------------------------------------------------------------------
// The tile-parallel Negative: PICTURE::applyEffect of NEGATIVE_EFFECT over the
// whole 6000 x 4000 picture (pages in memory: the display store is a
// FAST_RASTER of 128 x 128 tiles under no budget) against libvips, at one
// thread on both sides and at every core on both sides (ENGINE_THREADS and
// vips_concurrency_set pinned to the same count), over two pictures:
//  - opaque: the photograph with every alpha 255; libvips extracts the
//    colour bands, inverts them and joins the alpha back (our alpha - c is
//    255 - c there);
//  - cutout: the natural cut-out layer (feathered alpha, premultiplied
//    colour); the negative of a premultiplied pixel is alpha - c, which
//    libvips computes as the alpha band less the colour bands (one band
//    against three), cast back to bytes and joined to the alpha.
// PIX_STORE::effect of the same effect over a store of the same pixels is
// timed in the same rounds and printed beside ("store_ms", "store_ratio":
// libvips's time over the store's). Outputs are compared first, ours
// against libvips's; the figures are medians of interleaved rounds.

// The premultiplied negative in libvips: alpha - colour for every colour
// band, the alpha kept.
VipsImage* vipsNegativePremultiplied(VipsImage* in) {
    VipsImage *alpha = nullptr, *colour = nullptr, *difference = nullptr, *bytes = nullptr, *joined = nullptr;
    check(!vips_extract_band(in, &alpha, 0, nullptr), "vips");
    check(!vips_extract_band(in, &colour, 1, "n", 3, nullptr), "vips");
    check(!vips_subtract(alpha, colour, &difference, nullptr), "vips");
    check(!vips_cast_uchar(difference, &bytes, nullptr), "vips");
    check(!vips_bandjoin2(alpha, bytes, &joined, nullptr), "vips");
    g_object_unref(bytes);
    g_object_unref(difference);
    g_object_unref(colour);
    g_object_unref(alpha);
    return joined;
}

// The thread counts of both sides while a comparison runs; one thread
// again afterwards (the benchmark session's).
struct BothSides {
    explicit BothSides(std::int32_t threads) {
        ENGINE_THREADS::setThreadCount(threads);
        vips_concurrency_set(threads);
    }
    ~BothSides() {
        ENGINE_THREADS::setThreadCount(1);
        vips_concurrency_set(1);
    }
    BothSides(const BothSides&) = delete;
    BothSides& operator=(const BothSides&) = delete;
};

void negativeVsVips(benchmark::State& state, bool cutout, bool every_core) {
    benchSession();
    const std::int32_t threads = every_core ? ENGINE_THREADS::coreCount() : 1;
    BothSides pinned(threads);
    state.counters["threads"] = threads;
    const std::vector<u8> argb = cutout ? cutoutPicture() : lensPicture(OPAQUE);
    const BBOX all(0, 0, PW - 1, PH - 1);
    FastStore display = fastStore(argb);
    FastStore store = fastStore(argb);
    check(!statusFailed(), "glimmora store");
    auto pic = std::make_unique<PICTURE>(PW, PH);
    pic->setDisplayStore(display.get());
    NEGATIVE_EFFECT negative;
    FILL_INTERP fill;

    VipsImage* vsrc = vips_image_new_from_memory(argb.data(), argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;

    // Both stores hold the picture again, committed (what an effect reads).
    auto restore = [&](bool ours) {
        if (ours) {
            display->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
            display->commit();
            store->putPixelBuffer(RGBA8, all, const_cast<char*>(reinterpret_cast<const char*>(argb.data())), FALSE);
            store->commit();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { pic->applyEffect(&fill, nullptr, FALSE, 0, &negative, 1.0f, 0, 0, nullptr); };
    auto onStore = [&] { store->effect(all, &negative, 255); };
    auto peer = [&] {
        VipsImage* image = cutout ? vipsNegativePremultiplied(vsrc) : vipsInvertColour(vsrc);
        vips_out = vips_image_write_to_memory(image, &vips_size);
        g_object_unref(image);
    };

    // Outputs first: ours (and the store's) against libvips's.
    restore(true);
    ours();
    onStore();
    check(!statusFailed(), "glimmora");
    restore(false);
    peer();
    {
        std::vector<u8> got(argb.size()), on_store(argb.size());
        display->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(got.data()), TRUE);
        store->copyToPixelBuffer(RGBA8, all, reinterpret_cast<char*>(on_store.data()), TRUE);
        setAgreementCounters(state, agreement(got, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false));
        state.counters["store_differ"] =
            agreement(on_store, PW, PH, static_cast<const u8*>(vips_out), PW, PH, 4, false).differ;
    }
    SideBySide t;
    std::vector<double> on_store_times;
    const auto timed = [](auto&& fn) {
        const auto a = std::chrono::steady_clock::now();
        fn();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    };
    for (auto _ : state) {
        // Ours and libvips's interleaved; the store's road after ours in
        // each of our rounds (its store restored with the picture's).
        t = interleave(
            rounds(7), restore,
            [&] {
                ours();
                on_store_times.push_back(timed(onStore));
            },
            peer);
    }
    // The store's time came out of our rounds' timed region: take it off.
    for (std::size_t i = 0; i < t.ours.size() && i < on_store_times.size(); ++i) t.ours[i] -= on_store_times[i];
    report(state, t, "vips", double(PW) * PH);
    const double store_ms = median(on_store_times) * 1e3;
    state.counters["store_ms"] = store_ms;
    state.counters["store_ratio"] = store_ms > 0 ? median(t.peer) * 1e3 / store_ms : 0;
    g_free(vips_out);
    g_object_unref(vsrc);
    pic->setDisplayStore(nullptr);
    pic.reset();
}

const bool registered = [] {
    for (const DataSet set : {OPAQUE, benchpics::RANDOM}) {
        registerComparison(std::string("ApplyEffectInvertWholeVsVips/") + dataSetName(set), invertVsVips, set, 0);
        registerComparison(std::string("ApplyEffectInvertLenses32VsVips/") + dataSetName(set), invertVsVips, set, 32);
    }
    for (const bool cutout : {false, true}) {
        for (const bool every_core : {false, true}) {
            registerComparison(std::string("ApplyEffectNegativeVsVips/") + (cutout ? "cutout" : "opaque") +
                                   (every_core ? "/every_core" : "/one_thread"),
                               negativeVsVips, cutout, every_core);
        }
    }
    return true;
}();

}  // namespace
