// The region layer:
//
// 1. supplyPixels of a 4096 x 3072 canvas whose picture shows 200 rectangle
//    regions and 50 soft-edged ones (soft edge 8), side by side with pixman:
//    the same veil as a solid colour OVER a cleared a8r8g8b8 picture through
//    the a8 mask of the uncovered share (255 - the region mask's alpha), one
//    thread. The outputs are compared first (within one level).
// 2. The rebuild after one 64 x 64 region moved 64 pixels (only the pending
//    boxes) beside a rebuild of the whole mask; no peer.
//
// Times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5);
// ratio = pixman time / our time (above 1 the layer is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/session/q418_canvas.h"

namespace {

using namespace benchpics;

constexpr int CW = 4096, CH = 3072;
constexpr std::size_t AREA = std::size_t(CW) * CH;

struct Owned {
    std::unique_ptr<GEOM_COMP> shape;
    std::unique_ptr<REGION> region;
};

Owned rectangleRegion(int x0, int y0, int x1, int y1, int soft) {
    Owned r;
    r.shape.reset(RECTANGLE::create(LONG_POINT(x0, y0), LONG_POINT(x1, y1)));
    r.region.reset(REGION::create(r.shape.get(), "bench"));
    if (soft) r.region->setSoftEdge(soft);
    return r;
}

// The picture, its region layer and a canvas that shows it whole.
struct Scene {
    Scene() : picture(CW, CH) {
        layer = std::make_unique<REGION_LAYER>(nullptr, &picture, 0.9f, colour);
        canvas.setVisibleBBox(BBOX(0, 0, CW - 1, CH - 1));
        canvas.addLayer(layer.get(), &cv);
        if (cv) cv->activate();  // the veil shows even without regions
        std::uint32_t seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
        };
        for (int i = 0; i < 250; ++i) {
            const int w = 40 + next(260), h = 40 + next(200);
            const int x = next(CW - w), y = next(CH - h);
            regions.push_back(rectangleRegion(x, y, x + w, y + h, i < 200 ? 0 : 8));
        }
        regions.push_back(rectangleRegion(1000, 1000, 1064, 1064, 0));  // the one that moves
        for (Owned& r : regions) layer->addRegion(r.region.get(), FALSE);
        layer->refresh(FALSE);
    }
    ~Scene() {
        canvas.removeLayer(cv);
        layer.reset();
    }
    char colour[4] = {char(255), char(255), 0, 0};
    PICTURE picture;
    std::unique_ptr<REGION_LAYER> layer;
    Q418_CANVAS canvas;
    CANVAS_LAYER* cv = nullptr;
    std::vector<Owned> regions;
};

Scene& scene() {
    benchSession();
    static Scene s;
    return s;
}

void BM_RegionLayerSupply(benchmark::State& state) {
    Scene& s = scene();
    if (statusFailed()) {
        state.SkipWithError(statusMessage());
        clearError();
        return;
    }
    const BBOX whole(0, 0, CW - 1, CH - 1);
    auto ours = [&] { s.layer->updateDisplay(whole, FALSE); };

    // The peer: the uncovered share of the same mask, a solid veil over it.
    PIX_STORE* mask_store = s.picture.viewExistingRegionMaskStore();
    std::vector<char> argb(AREA * 4);
    mask_store->copyToPixelBuffer(RGBA8, whole, argb.data(), TRUE);
    const int stride = (CW + 3) & ~3;
    std::vector<std::uint8_t> mask(std::size_t(stride) * CH);
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < CW; ++x)
            mask[std::size_t(y) * stride + x] = static_cast<std::uint8_t>(255 - static_cast<u8>(argb[(std::size_t(y) * CW + x) * 4]));
    std::vector<std::uint32_t> destination(AREA, 0);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, CW, CH, destination.data(), CW * 4);
    pixman_image_t* pm = pixman_image_create_bits(PIXMAN_a8, CW, CH, reinterpret_cast<std::uint32_t*>(mask.data()), stride);
    const pixman_color_t veil = {229 * 257, 0, 0, 229 * 257};  // the display colour: red 229, alpha 229
    pixman_image_t* ps = pixman_image_create_solid_fill(&veil);
    auto peer = [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps, pm, pd, 0, 0, 0, 0, 0, 0, CW, CH); };

    ours();
    peer();
    std::int64_t differ = 0;
    int largest = 0;
    const std::uint8_t* shown = s.cv->viewBuffer();
    for (std::size_t i = 0; i < AREA; ++i) {
        const std::uint32_t w = destination[i];
        const int theirs[4] = {int(w >> 24), int((w >> 16) & 255), int((w >> 8) & 255), int(w & 255)};
        for (int c = 0; c < 4; ++c) {
            const int d = std::abs(int(shown[4 * i + c]) - theirs[c]);
            largest = std::max(largest, d);
            differ += d > 1;
        }
    }
    if (statusFailed() || differ) {
        state.SkipWithError(("outputs differ at " + std::to_string(differ) + " bytes").c_str());
        clearError();
    } else {
        SideBySide t = interleave(
            rounds(5), [&](bool our_turn) { if (!our_turn) std::fill(destination.begin(), destination.end(), 0u); },
            ours, peer);
        for (auto _ : state) {
        }
        report(state, t, "pixman", double(AREA));
        state.counters["largest_difference"] = largest;
    }
    pixman_image_unref(ps);
    pixman_image_unref(pm);
    pixman_image_unref(pd);
}

void BM_RegionLayerMoveRebuild(benchmark::State& state) {
    Scene& s = scene();
    if (statusFailed()) {
        state.SkipWithError(statusMessage());
        clearError();
        return;
    }
    Owned moved = rectangleRegion(1064, 1064, 1128, 1128, 0);
    REGION* home = s.regions.back().region.get();
    std::vector<double> move_times, full_times;
    auto timed = [](auto&& fn) {
        const auto a = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    };
    for (int r = 0; r < rounds(5); ++r) {
        REGION* from = r % 2 ? moved.region.get() : home;
        REGION* to = r % 2 ? home : moved.region.get();
        s.layer->removeRegion(from, FALSE);
        s.layer->addRegion(to, FALSE);
        move_times.push_back(timed([&] { s.layer->refresh(FALSE); }));
        s.layer->addDamage(BBOX(0, 0, CW - 1, CH - 1), FALSE);
        full_times.push_back(timed([&] { s.layer->refresh(FALSE); }));
    }
    if (s.layer->isShown(moved.region.get())) {
        s.layer->removeRegion(moved.region.get(), FALSE);
        s.layer->addRegion(home, FALSE);
        s.layer->refresh(FALSE);
    }
    if (statusFailed()) {
        state.SkipWithError(statusMessage());
        clearError();
        return;
    }
    for (auto _ : state) {
    }
    state.counters["move_rebuild_ms"] = median(move_times) * 1e3;
    state.counters["full_rebuild_ms"] = median(full_times) * 1e3;
    state.counters["full_over_move"] = median(full_times) / median(move_times);
}

const bool registered = [] {
    registerComparison("region_layer/supply_4096x3072_250_regions/vs_pixman", BM_RegionLayerSupply);
    registerComparison("region_layer/rebuild_after_64px_move/vs_full_rebuild", BM_RegionLayerMoveRebuild);
    return true;
}();

}  // namespace
