// The picture's replay of a 1920 x 1080 view of a 6000 x 4000 picture side
// by side with libvips, with N = 1, 8, 32 and 128 lenses of 512 x 512 (in
// turn an inversion of the colour bytes and a 3 x 3 mean), spread over the
// picture by a fixed random sequence:
//
// 1. cold: the view replayed from the base pixels (the work store, tiles
//    of 128 x 128) into the target: the changed box is the view, the
//    replay box the view grown back by the lenses' margins (both stores
//    FAST_RASTERs, as the picture's work stores are). libvips: per
//    lens meeting the replay box a crop of the lens's part, vips_invert of
//    the colour bands or vips_conv with a 3 x 3 mask of ones (scale 9,
//    integer), inserted back; the view cropped from the result and written
//    to memory.
// 2. update: lens 64 of 128 changes kind; we replay the two boxes of its
//    change note, libvips renders the same changed box of the new chain.
//
// The picture is smooth photographic colour with a little grain, opaque.
// Outputs are compared first ("differ", "max_diff"; the mean's rounding
// may differ by one level). libvips runs on one thread with its operation
// cache off, then ("/vips_defaults") with its default threads and cache.
// Ratio = vips time / our time.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "tests/support/replay_ops.h"

namespace {

using namespace benchpics;

constexpr int PW = 6000, PH = 4000, SIDE = 512;
const BBOX VIEW(0, 0, 1919, 1079);  // top, left, right, bottom
const BBOX WHOLE(0, 0, PW - 1, PH - 1);

void check(int failed) {
    if (!failed) return;
    std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    std::abort();
}
void checkEngine() {
    if (!statusFailed()) return;
    std::fprintf(stderr, "engine: %s at %s\n", statusMessage(), statusLocation());
    std::abort();
}

// Smooth opaque colour with a little grain, A, R, G, B.
const std::vector<u8>& basePicture() {
    static const std::vector<u8> pixels = [] {
        std::vector<u8> p(std::size_t(PW) * PH * 4);
        std::mt19937 grain(5);
        for (int y = 0; y < PH; ++y)
            for (int x = 0; x < PW; ++x) {
                u8* d = &p[(std::size_t(y) * PW + x) * 4];
                const double u = x / 900.0, v = y / 700.0;
                const int n = static_cast<int>(grain() % 7) - 3;
                auto level = [n](double s) { return static_cast<u8>(std::clamp(128.0 + 110.0 * s + n, 0.0, 255.0)); };
                d[0] = 255;
                d[1] = level(std::sin(u) * std::cos(v * 0.7));
                d[2] = level(std::sin(u * 0.6 + v));
                d[3] = level(std::cos(u * 1.3 - v * 0.4));
            }
        return p;
    }();
    return pixels;
}

struct Lens {
    BBOX box;
    bool mean;
};
// The first n lenses of a fixed sequence; lens i inverts for even i.
std::vector<Lens> lensesOf(int n) {
    std::mt19937 random(17);
    std::vector<Lens> out;
    for (int i = 0; i < 128; ++i) {
        const int left = static_cast<int>(random() % (PW - SIDE)), top = static_cast<int>(random() % (PH - SIDE));
        out.push_back({BBOX(top, left, left + SIDE - 1, top + SIDE - 1), i % 2 == 1});
    }
    // The first lens over the view, so that N = 1 replays something.
    out[0].box = BBOX(300, 600, 600 + SIDE - 1, 300 + SIDE - 1);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

FAST_RASTER* storeOfBase() {
    auto* store = new FAST_RASTER;
    store->createBlank(PW, PH, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, WHOLE, const_cast<char*>(reinterpret_cast<const char*>(basePicture().data())), FALSE);
    store->commit();
    checkEngine();
    return store;
}

// The engine's side: a picture in memory holding the lenses.
struct Ours {
    std::unique_ptr<PICTURE> picture = std::make_unique<PICTURE>(PW, PH);
    std::unique_ptr<FAST_RASTER> work{storeOfBase()}, target{storeOfBase()};
    std::vector<LENS*> lenses;

    // The lenses made; each plan takes its lens's region box.
    explicit Ours(std::vector<Lens>& plans) {
        for (Lens& l : plans) {
            REGION* region = REGION::create(
                RECTANGLE::create(LONG_POINT(l.box.left, l.box.top), LONG_POINT(l.box.right, l.box.bottom)),
                "bench");
            LENS* lens = nullptr;
            picture->addLens(region, &lens);
            setKind(lens, l.mean);
            l.box = lens->viewRegionBox();
            lenses.push_back(lens);
        }
        checkEngine();
    }
    ~Ours() {
        picture.reset();
        work->freeData();
        target->freeData();
    }
    void setKind(LENS* lens, bool mean) {
        for (BRED_OP* op : lens->viewOps()) lens->removeOp(op);
        InvertTestOp invert;
        MeanTestOp average;
        lens->addOp(mean ? static_cast<BRED_OP*>(&average) : static_cast<BRED_OP*>(&invert), nullptr, nullptr,
                    picture.get());
        checkEngine();
    }
    // The view's replay box: the view grown back by the margins.
    BBOX replayBoxOf(const BBOX& changed) {
        BBOX box = changed, out;
        picture->viewCurrentOpLayer()->growBackward(picture.get(), box);
        box.intersect(WHOLE, out);
        return out;
    }
    void replay(const BBOX& changed, const BBOX& box) {
        picture->_replay(changed, box, nullptr, work.get(), target.get(), FALSE);
    }
    std::vector<u8> rgbaOf(const BBOX& box) {
        std::vector<u8> out(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
        target->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
        for (std::size_t i = 0; i < out.size(); i += 4) {  // A, R, G, B as R, G, B, A
            const u8 a = out[i];
            out[i] = out[i + 1];
            out[i + 1] = out[i + 2];
            out[i + 2] = out[i + 3];
            out[i + 3] = a;
        }
        return out;
    }
};

// libvips' side: the chain of lenses over the base image, the box cropped
// and written to memory.
struct Peer {
    std::vector<u8> rgba = toRgba(basePicture());
    VipsImage* base = vips_image_new_from_memory(rgba.data(), rgba.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* mask = vips_image_new_matrixv(3, 3, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);

    Peer() {
        base->Type = VIPS_INTERPRETATION_sRGB;
        vips_image_set_double(mask, "scale", 9.0);
    }
    ~Peer() {
        g_object_unref(base);
        g_object_unref(mask);
    }
    // The box of the chain of lenses that meet `reach`, written to memory.
    void* render(const std::vector<Lens>& lenses, const BBOX& reach, const BBOX& box) {
        VipsImage* image = base;
        g_object_ref(image);
        for (const Lens& l : lenses) {
            BBOX part;
            l.box.intersect(reach, part);
            if (part.isEmpty()) continue;
            VipsImage* piece = nullptr;
            if (!l.mean) {
                VipsImage *cut = nullptr, *colour = nullptr, *alpha = nullptr, *inverted = nullptr;
                check(vips_crop(image, &cut, part.left, part.top, part.viewWidth(), part.viewHeight(), nullptr));
                check(vips_extract_band(cut, &colour, 0, "n", 3, nullptr));
                check(vips_extract_band(cut, &alpha, 3, nullptr));
                check(vips_invert(colour, &inverted, nullptr));
                check(vips_bandjoin2(inverted, alpha, &piece, nullptr));
                for (VipsImage* i : {cut, colour, alpha, inverted}) g_object_unref(i);
            } else {
                // The part grown by one (within the picture) under the mask,
                // the part cut out again.
                BBOX grown = part, inside;
                grown.inflate(1);
                grown.intersect(WHOLE, inside);
                VipsImage *cut = nullptr, *colour = nullptr, *alpha = nullptr, *meaned = nullptr, *joined = nullptr;
                check(vips_crop(image, &cut, inside.left, inside.top, inside.viewWidth(), inside.viewHeight(), nullptr));
                check(vips_extract_band(cut, &colour, 0, "n", 3, nullptr));
                check(vips_extract_band(cut, &alpha, 3, nullptr));
                check(vips_conv(colour, &meaned, mask, "precision", VIPS_PRECISION_INTEGER, nullptr));
                check(vips_bandjoin2(meaned, alpha, &joined, nullptr));
                check(vips_crop(joined, &piece, part.left - inside.left, part.top - inside.top, part.viewWidth(),
                                part.viewHeight(), nullptr));
                for (VipsImage* i : {cut, colour, alpha, meaned, joined}) g_object_unref(i);
            }
            VipsImage* next = nullptr;
            check(vips_insert(image, piece, &next, part.left, part.top, nullptr));
            g_object_unref(piece);
            g_object_unref(image);
            image = next;
        }
        VipsImage* cut = nullptr;
        check(vips_crop(image, &cut, box.left, box.top, box.viewWidth(), box.viewHeight(), nullptr));
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(cut, &size);
        g_object_unref(cut);
        g_object_unref(image);
        return bytes;
    }
};

void replayVsVips(benchmark::State& state, int n, bool update, bool vips_defaults) {
    benchSession();
    std::vector<Lens> plans = lensesOf(n);
    Ours ours(plans);
    Peer peer;
    BBOX changed = VIEW, replay = ours.replayBoxOf(VIEW);
    if (update) {
        // Everything replayed once; then lens 64 changes kind.
        ours.replay(WHOLE, WHOLE);
        checkEngine();
        const std::size_t k = 64;
        plans[k].mean = !plans[k].mean;
        ours.setKind(ours.lenses[k], plans[k].mean);
        BBOX rendered;
        ours.lenses[k]->viewRenderedBox(ours.picture.get(), &rendered);
        ours.picture->noteGraphicChange(ours.lenses[k], nullptr, rendered, &changed, &replay, FALSE);
        checkEngine();
    }
    if (vips_defaults) {
        vips_concurrency_set(0);
        vips_cache_set_max(1000);
    }
    void* vips_out = nullptr;
    auto restore = [&](bool ours_turn) {
        if (!ours_turn) {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto run_ours = [&] { ours.replay(changed, replay); };
    auto run_peer = [&] { vips_out = peer.render(plans, replay, changed); };
    run_ours();
    checkEngine();
    run_peer();
    const std::vector<u8> got = ours.rgbaOf(changed);
    compareBytes(state, got, static_cast<const u8*>(vips_out), got.size());
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, run_ours, run_peer);
    report(state, t, "vips", double(changed.viewWidth()) * changed.viewHeight());
    state.counters["changed_px"] = double(changed.viewWidth()) * changed.viewHeight();
    g_free(vips_out);
    if (vips_defaults) {
        vips_concurrency_set(1);
        vips_cache_set_max(0);
    }
}

const bool registered = [] {
    for (const int n : {1, 8, 32, 128}) {
        for (const bool defaults : {false, true}) {
            const std::string tail = std::to_string(n) + (defaults ? "/vips_defaults" : "");
            registerComparison("PictureReplayViewVsVipsInsert/cold/" + tail, replayVsVips, n, false, defaults);
        }
    }
    registerComparison("PictureReplayViewVsVipsInsert/update_lens_64_of/128", replayVsVips, 128, true, false);
    registerComparison("PictureReplayViewVsVipsInsert/update_lens_64_of/128/vips_defaults", replayVsVips, 128, true,
                       true);
    return true;
}();

}  // namespace
