// The warps over the whole 6000 x 4000 picture (PICTURE::applyEffect through
// a rectangle over the whole picture: the vector road, tile by tile, each
// tile reading the pinned source pages its mapping reaches; the display
// store a FAST_RASTER of 128 x 128 tiles, pages in memory), on the opaque
// photograph and on the cut-out layer: Sphere, Cylinder, Magnify 2 and
// Reduce 3 about the picture's centre, against libvips 8.14 doing the same:
// the map of every pixel's source computed in the timed region (the warp's
// formula typed again here, a source outside the picture taken as the pixel
// itself, rows shared among the threads as libvips shares its work), as the
// index image of bench_warp.h, then vips_mapim with the nearest interpolator,
// written to memory. One thread on both sides (vips_concurrency_set(1)), and
// every core on both sides.
//
// Through a shape without a region the vector road lays each moved pixel
// "over" what the tile held (premultiplied, full opacity), as it does for
// every effect on that road. On the opaque photograph that is a copy; on
// the cut-out layer the peer does the same work: vips_mapim, then
// vips_composite2 OVER (premultiplied) of its result on the original (both
// in R, G, B, A band order, the original's converted outside the timed
// region), cast to bytes.
//
// Outputs are compared first: "differ", "max_diff" and "psnr_db" of ours
// against the peer's; on the cut-out also "rule_differ" and "rule_max_diff"
// of ours against the rule typed again here (vips_mapim's output laid over
// the original by the road's integer "over", which rounds where libvips'
// float composite truncates, so that the peer may lie one level off).
//
// Floor: the same road with an effect that copies its vectors (the source
// boxes of an identity mapping pinned, every pixel fetched and laid as the
// warps lay theirs, but no mapping and no per-pixel source fetch), against
// vips_mapim of the identity map: what the road itself costs at that thread
// count, the least any warp on it can take; its output checked against the
// rule (the picture itself, laid over itself on the cut-out).
//
// The figures are medians of interleaved rounds; "ratio" is libvips' time
// over ours.
#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_effect_picture.h"
#include "bench_random_effect.h"
#include "engine/effects/warp/cylinder_effect.h"
#include "engine/effects/warp/magnify_effect.h"
#include "engine/effects/warp/sphere_effect.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/pixels/kernels/pix_vec.h"

namespace {

using namespace benchpics;

// The whole picture's rectangle and its integer box.
const BBOX WARP_BOX(0, 0, PW, PH);

double warpHalfTurns(float u) {
    return 2.0 * std::atan2(static_cast<double>(u), std::sqrt(1.0 - static_cast<double>(u) * u)) *
           0.3183098861837907;
}

enum class Warp { SPHERE, CYLINDER, MAGNIFY, REDUCE, FLOOR };

const char* warpName(Warp w) {
    return w == Warp::SPHERE     ? "Sphere"
           : w == Warp::CYLINDER ? "Cylinder"
           : w == Warp::MAGNIFY  ? "Magnify2"
           : w == Warp::REDUCE   ? "Reduce3"
                                 : "Floor";
}

// The floor's effect: a factor effect without a mapping (its source boxes
// those of the identity) whose pixels are copied from the scan vector as
// they come (its worker copies made here, as it has no class of its own).
class WarpFloorEffect final : public FACTOR_EFFECT {
public:
    EFFECT* newWorkerCopy() override { return new (std::nothrow) WarpFloorEffect; }
    void _applyTransform(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override {
        if (!scan || !edit || count <= 0) return;
        if (scan->viewPixelType() == edit->viewPixelType() && scan->viewStride() == 4 && edit->viewStride() == 4) {
            std::memcpy(edit->pixelAt(0), scan->pixelAt(0), static_cast<std::size_t>(count) * 4);
            return;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            void* own = nullptr;
            scan->viewPixelPtr(&own, i);
            edit->storePixelFrom(i, scan->viewPixelType(), own);
        }
    }
};

std::unique_ptr<FACTOR_EFFECT> makeWarp(Warp w) {
    switch (w) {
        case Warp::SPHERE:
            return std::make_unique<SPHERE_EFFECT>();
        case Warp::CYLINDER:
            return std::make_unique<CYLINDER_EFFECT>();
        case Warp::MAGNIFY: {
            auto e = std::make_unique<MAGNIFY_EFFECT>();
            e->setFactor(2);
            return e;
        }
        case Warp::REDUCE: {
            auto e = std::make_unique<REDUCE_EFFECT>();
            e->setFactor(3);
            return e;
        }
        case Warp::FLOOR:
            return std::make_unique<WarpFloorEffect>();
    }
    return nullptr;
}

// The sources of row y (x, y pairs of floats) under the warp.
void warpRow(Warp w, const BBOX& b, int y, float* xy) {
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    const float r = static_cast<float>(std::min((b.right - b.left + 1) / 2, (b.bottom - b.top + 1) / 2));
    const float ccx = static_cast<float>((b.left + b.right + 1.0) * 0.5);
    const double h = (b.right - b.left + 1) * 0.5;
    for (int x = 0; x < PW; ++x) {
        int sx = x, sy = y;
        switch (w) {
            case Warp::SPHERE: {
                const double dx = x - cx, dy = y - cy;
                const float u = static_cast<float>(std::sqrt(dx * dx + dy * dy) / r);
                if (u <= 1.0f && u != 0.0f) {
                    const double k = warpHalfTurns(u);
                    sx = static_cast<int>(dx * k / u + cx);
                    sy = static_cast<int>(dy * k / u + cy);
                }
                break;
            }
            case Warp::CYLINDER: {
                const float u = static_cast<float>((x - static_cast<double>(ccx)) / h);
                if (std::fabs(u) < 1.0f && u != 0.0f) sx = static_cast<int>(ccx + h * warpHalfTurns(u));
                break;
            }
            case Warp::MAGNIFY:
                sx = cx + (x - cx) / 2;
                sy = cy + (y - cy) / 2;
                break;
            case Warp::REDUCE:
                sx = cx + (x - cx) * 3;
                sy = cy + (y - cy) * 3;
                break;
            case Warp::FLOOR:
                break;
        }
        if (sx < 0 || sy < 0 || sx >= PW || sy >= PH) {
            sx = x;
            sy = y;
        }
        xy[2 * x] = static_cast<float>(sx);
        xy[2 * x + 1] = static_cast<float>(sy);
    }
}

// The peer's map: the index image computed (rows shared among the
// threads), then vips_mapim with the nearest interpolator (not yet
// written).
VipsImage* vipsMapped(VipsImage* in, Warp w, std::int32_t threads, std::vector<float>& xy) {
    xy.resize(std::size_t(PW) * PH * 2);
    const auto rows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) warpRow(w, WARP_BOX, y, &xy[std::size_t(y) * PW * 2]);
    };
    if (threads > 1) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int>(0, PH, 16),
                              [&](const tbb::blocked_range<int>& r) { rows(r.begin(), r.end()); });
        });
    } else {
        rows(0, PH);
    }
    VipsImage* index = vips_image_new_from_memory(xy.data(), xy.size() * sizeof(float), PW, PH, 2, VIPS_FORMAT_FLOAT);
    vipsEffectCheck(index != nullptr, "index image");
    VipsInterpolate* nearest = vips_interpolate_new("nearest");
    VipsImage* out = nullptr;
    vipsEffectCheck(!vips_mapim(in, &out, index, "interpolate", nearest, nullptr), "vips_mapim");
    g_object_unref(nearest);
    g_object_unref(index);
    return out;
}

// An A, R, G, B image as R, G, B, A.
VipsImage* vipsAlphaLast(VipsImage* argb) {
    VipsImage *colour = nullptr, *alpha = nullptr, *out = nullptr;
    vipsEffectCheck(!vips_extract_band(argb, &colour, 1, "n", 3, nullptr), "vips_extract_band");
    vipsEffectCheck(!vips_extract_band(argb, &alpha, 0, nullptr), "vips_extract_band");
    VipsImage* bands[2] = {colour, alpha};
    vipsEffectCheck(!vips_bandjoin(bands, &out, 2, nullptr), "vips_bandjoin");
    g_object_unref(colour);
    g_object_unref(alpha);
    // Colour and alpha, as vips_composite2 reads them.
    out->Type = VIPS_INTERPRETATION_sRGB;
    return out;
}

// The cut-out peer: the map laid over the original (R, G, B, A).
VipsImage* vipsMappedOver(VipsImage* in, VipsImage* original_rgba, Warp w, std::int32_t threads,
                          std::vector<float>& xy) {
    VipsImage* mapped = vipsMapped(in, w, threads, xy);
    VipsImage* mapped_rgba = vipsAlphaLast(mapped);
    VipsImage *over = nullptr, *bytes = nullptr;
    vipsEffectCheck(!vips_composite2(original_rgba, mapped_rgba, &over, VIPS_BLEND_MODE_OVER, "premultiplied", TRUE,
                                     nullptr),
                    "vips_composite2");
    vipsEffectCheck(!vips_cast_uchar(over, &bytes, nullptr), "vips_cast_uchar");
    for (VipsImage* image : {mapped, mapped_rgba, over}) g_object_unref(image);
    return bytes;
}

// The road's "over" at full opacity, typed again: the moved pixel s laid
// on d, s + d (255 - sa) / 255 rounded, held to 255; s of alpha 0 or 1
// leaves d.
void warpOver(const u8* s, const u8* d, u8* out) {
    if (s[0] <= 1) {
        std::memcpy(out, d, 4);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t v = (255u * 255u * s[k] + d[k] * (65025u - 255u * s[0]) + 32512u) / 65025u;
        out[k] = static_cast<u8>(std::min<std::uint32_t>(v, 255));
    }
}

void warpVsVips(benchmark::State& state, Warp w, DataSet set, bool every_core) {
    EffectPicture p(state, randomEffectPicture(set), every_core);
    std::unique_ptr<FACTOR_EFFECT> effect = makeWarp(w);
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(PW, PH)));
    BBOX box;
    shape->viewBBox(box);
    vipsEffectCheck(box == WARP_BOX, "the rectangle's box");
    // The cut-out's peer composites over the original, alpha last.
    const bool over = set != OPAQUE;
    VipsImage* original_rgba = over ? vipsAlphaLast(p.vsrc) : nullptr;
    std::vector<float> xy;
    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.pic->applyEffect(&p.fill, shape.get(), FALSE, 0, effect.get(), 1.0f, 0, 0, nullptr); };
    auto peer = [&] {
        p.keepPeerOutput(over ? vipsMappedOver(p.vsrc, original_rgba, w, p.viewThreads(), xy)
                              : vipsMapped(p.vsrc, w, p.viewThreads(), xy));
    };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    const std::vector<u8> got = p.ourBytes();
    if (over) {
        // The rule: vips_mapim's own output laid over the original.
        VipsImage* mapped = vipsMapped(p.vsrc, w, p.viewThreads(), xy);
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(mapped, &size);
        g_object_unref(mapped);
        vipsEffectCheck(size == p.argb.size(), "vips size");
        const u8* m = static_cast<const u8*>(bytes);
        std::vector<u8> rule(p.argb.size());
        for (std::size_t i = 0; i < rule.size(); i += 4) warpOver(m + i, &p.argb[i], &rule[i]);
        g_free(bytes);
        const Agreement a = agreement(got, PW, PH, rule.data(), PW, PH, 4, false);
        state.counters["rule_differ"] = a.differ;
        state.counters["rule_max_diff"] = a.largest;
    }
    restore(false);
    peer();
    vipsEffectCheck(p.vips_size == p.argb.size(), "vips size");
    setAgreementCounters(state, agreement(over ? toRgba(got) : got, PW, PH, p.peerBytes(), PW, PH, 4, false));
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
    if (original_rgba) g_object_unref(original_rgba);
}

const bool warpsRegistered = [] {
    for (const Warp w : {Warp::SPHERE, Warp::CYLINDER, Warp::MAGNIFY, Warp::REDUCE, Warp::FLOOR})
        for (const DataSet set : {OPAQUE, LAYER}) {
            const std::string data = set == OPAQUE ? "opaque" : "cutout";
            for (const bool every_core : {false, true})
                registerComparison(std::string("ApplyWarp") + warpName(w) + "VsVipsMapim/" + data +
                                       (every_core ? "/every_core" : "/one_thread"),
                                   warpVsVips, w, set, every_core);
        }
    return true;
}();

}  // namespace
