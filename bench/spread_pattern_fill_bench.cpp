// The colour spread and pattern fills over a 6000 x 4000 picture, one
// thread, beside pixman: a linear colour spread against pixman's linear
// gradient and a circular one against its radial gradient (both SRC into
// an a8r8g8b8 image of the same size), and a pattern fill of a 40 x 30
// pattern against pixman compositing a PIXMAN_REPEAT_NORMAL source (SRC).
//
// Ours: the picture's fill render of the whole picture through a fill
// interpreter with the colour spread as its source (the road the colour
// spread operation takes), and the pattern operation's replay (its tiling
// raster source), into the picture's RGBA8 store (tiles of 128 x 128),
// whose pages keep their previous version for undo. Outputs are compared
// first: "differ" counts pixels with a channel more than 1 level from the
// peer's (the pattern must give 0). The picture is put back (and committed,
// as before an operation's step) outside the timed region between runs.
// "versions_floor_ms" beside ours is the floor of any fill into new page
// versions: every tile opened whole and its bytes set, nothing computed.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/spreads/color_spread.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "support/picture_pixels.h"

namespace {

constexpr std::int32_t SPW = 6000, SPH = 4000, ST = 128, PAT_W = 40, PAT_H = 30;
const BBOX SP_WHOLE(0, 0, SPW - 1, SPH - 1);

using u8 = std::uint8_t;

// A photograph-like opaque picture (smooth colour), A, R, G, B.
std::vector<u8> smoothPixels() {
    std::vector<u8> p(std::size_t(SPW) * SPH * 4);
    for (std::int32_t y = 0; y < SPH; ++y)
        for (std::int32_t x = 0; x < SPW; ++x) {
            u8* q = &p[(std::size_t(y) * SPW + x) * 4];
            q[0] = 255;
            q[1] = u8(128 + 100 * std::sin(x * 0.004));
            q[2] = u8(128 + 100 * std::cos(y * 0.003));
            q[3] = u8((x + y) / 40);
        }
    return p;
}

std::vector<u8> patternPixels() {
    std::vector<u8> p(std::size_t(PAT_W) * PAT_H * 4);
    std::mt19937 random(3);
    for (std::size_t i = 0; i < p.size(); i += 4) {
        const std::uint32_t r = random();
        p[i] = 255;
        p[i + 1] = u8(r);
        p[i + 2] = u8(r >> 8);
        p[i + 3] = u8(r >> 16);
    }
    return p;
}

struct SpOurs {
    std::unique_ptr<PICTURE> picture;
    FAST_RASTER* target = nullptr;
    std::vector<u8> before;
    FILL_INTERP fill;
    std::unique_ptr<RECTANGLE> whole;
    explicit SpOurs(const std::vector<u8>& pixels) : before(pixels) {
        picture = std::make_unique<PICTURE>(SPW, SPH);
        target = FAST_RASTER::make("bench");
        target->createWithColor(SPW, SPH, RGBA8, 72.0f, nullptr, ST, ST, 1, 0);
        picture->setDisplayStore(target);
        picture->setReplayBBox(SP_WHOLE);
        whole.reset(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(SPW, SPH)));
        reset();
    }
    ~SpOurs() {
        picture->setDisplayStore(nullptr);
        picture.reset();
        target->freeData();
        delete target;
    }
    // The picture as before, committed: the fill's pages make new versions
    // over it, as an operation's step does.
    void reset() {
        target->putPixelBuffer(RGBA8, SP_WHOLE, reinterpret_cast<char*>(before.data()), FALSE);
        target->softCommit();
    }
    void spread(COLOR_SPREAD* source) {
        source->prepare();
        picture->render(1, &fill, whole.get(), FALSE, 1, source, 1.0f, 0, 0, 0, 0, nullptr, nullptr, nullptr, TRUE,
                        FALSE, 0);
        source->releaseSpread();
    }
    std::vector<u8> pixels() {
        std::vector<u8> out(before.size());
        target->copyToPixelBuffer(RGBA8, SP_WHOLE, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
};

struct SpPeer {
    std::vector<std::uint32_t> dest, before;
    pixman_image_t* dst = nullptr;
    explicit SpPeer(const std::vector<u8>& pixels) {
        before.resize(std::size_t(SPW) * SPH);
        for (std::size_t i = 0; i < before.size(); ++i) {
            const u8* p = &pixels[i * 4];
            before[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        dest = before;
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, SPW, SPH, dest.data(), SPW * 4);
    }
    ~SpPeer() { pixman_image_unref(dst); }
    void reset() { dest = before; }
    void src(pixman_image_t* source) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dst, 0, 0, 0, 0, 0, 0, SPW, SPH);
    }
};

std::int64_t differing(const std::vector<u8>& got, const std::vector<std::uint32_t>& peer) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < peer.size(); ++i) {
        const std::uint32_t w = peer[i];
        const u8 want[4] = {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)};
        for (int k = 0; k < 4; ++k)
            if (std::abs(int(got[i * 4 + k]) - int(want[k])) > 1) {
                ++n;
                break;
            }
    }
    return n;
}

// The floor of a fill into new page versions: every tile of the committed
// picture opened for a whole write (a new version of its page, its old one
// kept for undo) and its bytes set, nothing computed; milliseconds, median
// of 5, the picture put back between them.
double versionsFloorMs(SpOurs& ours) {
    std::vector<double> times;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    ours.target->viewTileRange(SP_WHOLE, &r0, &c0, &r1, &c1);
    for (int i = 0; i < 5; ++i) {
        ours.reset();
        const auto t0 = std::chrono::steady_clock::now();
        for (std::int32_t r = r0; r <= r1; ++r)
            for (std::int32_t c = c0; c <= c1; ++c) {
                TILE* tile = nullptr;
                ours.target->editWholeTile(r, c, &tile);
                if (!tile) return 0.0;
                std::memset(tile->viewPixels(), 0x5A, std::size_t(tile->viewRowBytes()) * ST);
                ours.target->releaseTile(tile);
            }
        benchmark::ClobberMemory();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    ours.reset();
    std::sort(times.begin(), times.end());
    return times[2];
}

// 0 linear, 1 circular, 2 pattern; ours with or without the covered-tile
// road (the general road of every fill otherwise).
void BM_SpreadPatternFill(benchmark::State& state) {
    const int kind = int(state.range(0));
    const bool peer = state.range(1) == 1;
    PICTURE::useCoveredTileRoad(state.range(2) == 1 ? TRUE : FALSE);
    benchSession();
    static const std::vector<u8> pixels = smoothPixels();
    SpOurs ours(pixels);
    SpPeer them(pixels);
    RGB_COLOR white, black;
    white.setRGB(1, 1, 1);
    std::unique_ptr<COLOR_SPREAD> source;
    std::unique_ptr<CIRCLE> circle;
    const pixman_gradient_stop_t stops[2] = {{0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {pixman_fixed_1, {0, 0, 0, 0xFFFF}}};
    pixman_image_t* gradient = nullptr;
    const std::vector<u8> pattern = patternPixels();
    StorePtr pattern_store;
    std::unique_ptr<PATTERN_OP> op;
    std::vector<std::uint32_t> pattern_bits;
    if (kind == 0) {
        auto* line = new COLOR_LINE_SPREAD;
        line->setColor(&white, &black);
        line->setBaseline(FLOAT_POINT(0, SPH / 2), FLOAT_POINT(SPW - 1, SPH / 2));
        source.reset(line);
        const pixman_point_fixed_t p1 = {pixman_int_to_fixed(0), pixman_int_to_fixed(SPH / 2)};
        const pixman_point_fixed_t p2 = {pixman_int_to_fixed(SPW - 1), pixman_int_to_fixed(SPH / 2)};
        gradient = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
        pixman_image_set_repeat(gradient, PIXMAN_REPEAT_PAD);
    } else if (kind == 1) {
        auto* shape = new COLOR_SHAPE_SPREAD;
        shape->setColor(&white, &black);
        circle = std::make_unique<CIRCLE>();
        circle->setCenterRadius(LONG_POINT(SPW / 2, SPH / 2), SPH / 2);
        shape->setShape(circle.get(), FALSE);
        source.reset(shape);
        const pixman_point_fixed_t c = {pixman_int_to_fixed(SPW / 2), pixman_int_to_fixed(SPH / 2)};
        gradient = pixman_image_create_radial_gradient(&c, &c, 0, pixman_int_to_fixed(SPH / 2), stops, 2);
        pixman_image_set_repeat(gradient, PIXMAN_REPEAT_PAD);
    } else {
        pattern_store = storeOf(PAT_W, PAT_H, RGBA8, pattern);
        op = std::make_unique<PATTERN_OP>();
        op->ChangePattern(pattern_store.get());
        op->setAcquireFlag(FALSE);
        op->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, ours.whole.get());
        op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &ours.fill);
        pattern_bits.resize(std::size_t(PAT_W) * PAT_H);
        for (std::size_t i = 0; i < pattern_bits.size(); ++i) {
            const u8* p = &pattern[i * 4];
            pattern_bits[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        gradient = pixman_image_create_bits(PIXMAN_a8r8g8b8, PAT_W, PAT_H, pattern_bits.data(), PAT_W * 4);
        pixman_image_set_repeat(gradient, PIXMAN_REPEAT_NORMAL);
    }
    const auto runOurs = [&] {
        if (op) op->replayOn(ours.picture.get());
        else ours.spread(source.get());
    };
    // Outputs compared first.
    runOurs();
    them.src(gradient);
    state.counters["differ"] = double(differing(ours.pixels(), them.dest));
    if (statusFailed()) state.SkipWithError("the fill failed");
    for (auto _ : state) {
        state.PauseTiming();
        if (peer) them.reset();
        else ours.reset();
        state.ResumeTiming();
        if (peer) them.src(gradient);
        else runOurs();
        benchmark::ClobberMemory();
    }
    if (op) {
        op->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
        op->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    }
    pixman_image_unref(gradient);
    PICTURE::useCoveredTileRoad(TRUE);
    if (!peer) state.counters["versions_floor_ms"] = versionsFloorMs(ours);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(SPW) * SPH * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: kind (0 linear, 1 circular, 2 pattern 40 x 30), side (0 ours,
// 1 pixman), road (1 covered-tile road, 0 general road only).
BENCHMARK(BM_SpreadPatternFill)
    ->ArgNames({"kind", "pixman", "road"})
    ->Args({0, 0, 1})
    ->Args({0, 0, 0})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({2, 0, 1})
    ->Args({2, 0, 0})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
