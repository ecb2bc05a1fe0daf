// Picture-tree damage: 2,000 lenses (1,000 of them cached) over a 4096 x 4096
// grey picture; one lens moves. Our side spreads the damage of the move (its
// old and new boxes) through every lens with spreadDamageAfter and replays
// only the lenses it marked, clipped to the damaged box; the other side
// replays every lens over the whole picture. Each lens's op fills its box with
// its own grey level (a real write of every pixel it covers); a cached lens
// keeps the pixels of its box and paints them back while its cache is valid.
//
// Before timing, the picture after the damage replay is compared byte for
// byte with a full replay of the moved scene from an empty picture.
//
// Times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 5);
// ratio = full replay time / damage time (above 1 the damage replay is
// faster). The spread alone is reported as spread_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_tree.h"

namespace {

using namespace benchpics;

constexpr int SIDE = 4096;
constexpr int LENSES = 2000;

struct Canvas {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(std::size_t(SIDE) * SIDE, 0);
    // Writes value over box clipped to clip.
    void fill(const BBOX& box, const BBOX& clip, std::uint8_t value) {
        BBOX b;
        box.intersect(clip, b);
        if (b.isEmpty()) return;
        for (int y = b.top; y <= b.bottom; ++y)
            std::memset(&px[std::size_t(y) * SIDE + b.left], value, std::size_t(b.right - b.left + 1));
    }
    void clear(const BBOX& box) { fill(box, BBOX(0, 0, SIDE - 1, SIDE - 1), 0); }
};

Canvas* theCanvas = nullptr;

BBOX replayClip(PICTURE* picture) {
    BBOX clip;
    picture->viewReplayBBox(&clip);
    return clip;
}

class FillOp : public BRED_OP {
public:
    FillOp(std::uint8_t value, Boolean cacheable) : value_(value), cacheable_(cacheable) {}
    void replayOn(PICTURE* picture) override {
        BBOX box;
        static_cast<GRAPHIC*>(viewParent())->viewOutlineBBox(&box);
        theCanvas->fill(box, replayClip(picture), value_);
    }
    void duplicate(OP_RASTER_MGR*, BRED_OP** out, Boolean* is_new) override {
        *out = new FillOp(value_, cacheable_);
        if (is_new) *is_new = TRUE;
    }
    Boolean isCacheable() override { return cacheable_; }
    // No box of its own: the lens's region box.
private:
    std::uint8_t value_;
    Boolean cacheable_;
};

// A lens whose cache keeps the pixels of its box in the bench's canvas.
class BoxCachedLens : public LENS {
public:
    BoxCachedLens(REGION* region, Boolean cached)
        : LENS(region, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE)) {
        // The cache object only marks that there is one; the pixels live here.
        if (cached) setCache(new GRAPHIC_CACHE(std::int32_t{0}));
    }
    void updateCache(PICTURE*, Boolean, const BBOX&) override {
        if (!cacheable || !viewCache()) return;
        viewBBox(box_);
        saved_.resize(std::size_t(box_.viewWidth()) * box_.viewHeight());
        for (int y = box_.top; y <= box_.bottom; ++y)
            std::memcpy(&saved_[std::size_t(y - box_.top) * box_.viewWidth()],
                        &theCanvas->px[std::size_t(y) * SIDE + box_.left], std::size_t(box_.viewWidth()));
        cache_valid = TRUE;
    }
    void paintCache(PICTURE* picture) override {
        BBOX b;
        box_.intersect(replayClip(picture), b);
        if (b.isEmpty()) return;
        for (int y = b.top; y <= b.bottom; ++y)
            std::memcpy(&theCanvas->px[std::size_t(y) * SIDE + b.left],
                        &saved_[std::size_t(y - box_.top) * box_.viewWidth() + (b.left - box_.left)],
                        std::size_t(b.right - b.left + 1));
    }

private:
    BBOX box_;
    std::vector<std::uint8_t> saved_;
};

struct Scene {
    std::vector<std::unique_ptr<GEOM_COMP>> shapes;
    std::vector<std::unique_ptr<REGION>> regions;
    std::vector<std::unique_ptr<LENS>> lenses;
    PICTURE picture{SIDE, SIDE};

    Scene() {
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> pos(0, SIDE - 257), size(32, 256);
        for (int i = 0; i < LENSES; ++i) {
            const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            shapes.emplace_back(RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x + w - 1, y + h - 1)));
            regions.emplace_back(REGION::create(shapes.back().get(), "bench"));
            const Boolean cached = i % 2 == 0 ? TRUE : FALSE;
            lenses.emplace_back(new BoxCachedLens(regions.back().get(), cached));
            LENS* lens = lenses.back().get();
            FillOp op(static_cast<std::uint8_t>(1 + i % 254), cached);
            lens->addOp(&op, nullptr, nullptr, &picture);
        }
    }
    BBOX whole() const { return BBOX(0, 0, SIDE - 1, SIDE - 1); }

    void fullReplay() {
        picture.setReplayBBox(whole());
        theCanvas->clear(whole());
        for (auto& lens : lenses) lens->replayOn(&picture);
    }
    // Moves lens i by (dx, dy) and answers the damage of the move.
    BBOX move(int i, float dx, float dy) {
        BBOX before, after;
        lenses[i]->viewBBox(before);
        lenses[i]->moveBy(FLOAT_POINT(dx, dy));
        lenses[i]->viewBBox(after);
        // Its op draws elsewhere now: its cache is stale.
        lenses[i]->cache_valid = FALSE;
        lenses[i]->damaged = TRUE;
        before.expandToInclude(after);
        return before;
    }
    void spread(BBOX& damage) {
        picture.setReplayBBox(damage);
        for (auto& lens : lenses) lens->spreadDamageAfter(&picture, damage, nullptr, nullptr);
    }
    void damageReplay(const BBOX& damage) {
        picture.setReplayBBox(damage);
        theCanvas->clear(damage);
        for (auto& lens : lenses) {
            if (!lens->damaged) continue;
            lens->replayOn(&picture);
            lens->damaged = FALSE;
        }
    }
    void clearDamaged() {
        for (auto& lens : lenses) lens->damaged = FALSE;
    }
};

void damageVersusFullReplay(benchmark::State& state) {
    benchSession();
    Canvas canvas;
    theCanvas = &canvas;
    Scene scene;
    scene.fullReplay();
    scene.clearDamaged();
    // Check: the damage replay of a move equals a full replay of the scene.
    int step = 0;
    auto moveOne = [&]() {
        const float d = (step++ % 2) ? -37.0f : 37.0f;
        BBOX damage = scene.move(LENSES / 2, d, d / 2);
        scene.spread(damage);
        scene.damageReplay(damage);
    };
    moveOne();
    const std::vector<std::uint8_t> partial = canvas.px;
    scene.fullReplay();
    scene.clearDamaged();
    if (partial != canvas.px) {
        state.SkipWithError("the damage replay differs from a full replay");
        return;
    }
    std::vector<double> spreads;
    SideBySide t;
    for (auto _ : state) t = interleave(
        rounds(5), [](bool) {},
        [&] {
            const float d = (step++ % 2) ? -37.0f : 37.0f;
            BBOX damage = scene.move(LENSES / 2, d, d / 2);
            const auto a = std::chrono::steady_clock::now();
            scene.spread(damage);
            spreads.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
            scene.damageReplay(damage);
        },
        [&] {
            scene.fullReplay();
            scene.clearDamaged();
        });
    report(state, t, "full_replay", double(SIDE) * SIDE);
    state.counters["spread_ms"] = median(spreads) * 1e3;
    theCanvas = nullptr;
    for (auto& lens : scene.lenses) lens->deleteCache();
}

const bool registered = [] {
    registerComparison("GraphicDamage/Move1Of2000Lenses4096", damageVersusFullReplay);
    return true;
}();

}  // namespace
