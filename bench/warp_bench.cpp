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
// every core on both sides. Outputs are compared first, every byte
// ("differ" 0 when they agree). The figures are medians of interleaved
// rounds; "ratio" is libvips' time over ours.
#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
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

namespace {

using namespace benchpics;

// The whole picture's rectangle and its integer box.
const BBOX WARP_BOX(0, 0, PW, PH);

double warpHalfTurns(float u) {
    return 2.0 * std::atan2(static_cast<double>(u), std::sqrt(1.0 - static_cast<double>(u) * u)) *
           0.3183098861837907;
}

enum class Warp { SPHERE, CYLINDER, MAGNIFY, REDUCE };

const char* warpName(Warp w) {
    return w == Warp::SPHERE ? "Sphere" : w == Warp::CYLINDER ? "Cylinder" : w == Warp::MAGNIFY ? "Magnify2" : "Reduce3";
}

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
        }
        if (sx < 0 || sy < 0 || sx >= PW || sy >= PH) {
            sx = x;
            sy = y;
        }
        xy[2 * x] = static_cast<float>(sx);
        xy[2 * x + 1] = static_cast<float>(sy);
    }
}

// The peer: the index image computed (rows shared among the threads), then
// vips_mapim with the nearest interpolator, written to memory.
VipsImage* vipsWarp(VipsImage* in, Warp w, std::int32_t threads, std::vector<float>& xy) {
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

void warpVsVips(benchmark::State& state, Warp w, DataSet set, bool every_core) {
    EffectPicture p(state, randomEffectPicture(set), every_core);
    std::unique_ptr<FACTOR_EFFECT> effect = makeWarp(w);
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(PW, PH)));
    BBOX box;
    shape->viewBBox(box);
    vipsEffectCheck(box == WARP_BOX, "the rectangle's box");
    std::vector<float> xy;
    auto restore = [&](bool ours) { p.restore(ours); };
    auto ours = [&] { p.pic->applyEffect(&p.fill, shape.get(), FALSE, 0, effect.get(), 1.0f, 0, 0, nullptr); };
    auto peer = [&] { p.keepPeerOutput(vipsWarp(p.vsrc, w, p.viewThreads(), xy)); };

    restore(true);
    ours();
    vipsEffectCheck(!statusFailed(), "glimmora");
    restore(false);
    peer();
    vipsEffectCheck(p.vips_size == p.argb.size(), "vips size");
    setAgreementCounters(state, agreement(p.ourBytes(), PW, PH, p.peerBytes(), PW, PH, 4, false));
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(PW) * PH);
}

const bool warpsRegistered = [] {
    for (const Warp w : {Warp::SPHERE, Warp::CYLINDER, Warp::MAGNIFY, Warp::REDUCE})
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
