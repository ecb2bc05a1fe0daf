// A plain colour fill through the region mask (PICTURE::_fillFast) beside
// pixman's solid OVER through the same a8 mask, over a 6000 x 4000 picture,
// one thread.
//
// Ours: the picture's target store (RGBA8, tiles of 128 x 128) filled with
// an opaque colour through its region-mask store (the coverage in the first
// byte of each RGBA8 mask pixel). Peer: pixman_image_composite32 OVER of a
// solid opaque colour through an a8 mask onto an a8r8g8b8 image holding the
// same pixels. Masks: a realistic one (a soft-edged ellipse, mostly 0 or
// 255) and random bytes. Outputs are compared first: the counter "differ"
// counts pixels whose bytes differ by more than 1. Then each side is timed
// on its own (the picture is put back between runs outside the timing).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr std::int32_t PW = 6000, PH = 4000, T = 128;
const BBOX WHOLE(0, 0, PW - 1, PH - 1);
const std::uint8_t COLOUR[4] = {255, 40, 160, 220};  // A, R, G, B

using u8 = std::uint8_t;

std::vector<u8> picturePixels() {
    std::vector<u8> p(std::size_t(PW) * PH * 4);
    std::mt19937 random(5);
    for (std::size_t i = 0; i < p.size(); i += 4) {
        const std::uint32_t r = random();
        p[i] = 255;
        p[i + 1] = u8(r);
        p[i + 2] = u8(r >> 8);
        p[i + 3] = u8(r >> 16);
    }
    return p;
}

// The coverage, one byte a pixel: a soft-edged ellipse, or random bytes.
std::vector<u8> coverage(bool realistic) {
    std::vector<u8> m(std::size_t(PW) * PH);
    std::mt19937 random(9);
    for (std::int32_t y = 0; y < PH; ++y) {
        for (std::int32_t x = 0; x < PW; ++x) {
            u8 v;
            if (realistic) {
                const double dx = (x - PW / 2.0) / (PW * 0.4), dy = (y - PH / 2.0) / (PH * 0.4);
                const double d = (1.0 - std::sqrt(dx * dx + dy * dy)) * 200.0;
                v = u8(d <= 0 ? 0 : d >= 255 ? 255 : d);
            } else {
                v = u8(random());
            }
            m[std::size_t(y) * PW + x] = v;
        }
    }
    return m;
}

struct Ours {
    std::unique_ptr<PICTURE> picture;
    FAST_RASTER* target = nullptr;
    std::vector<u8> before;
    explicit Ours(const std::vector<u8>& pixels, const std::vector<u8>& cov) : before(pixels) {
        picture = std::make_unique<PICTURE>(PW, PH);
        target = FAST_RASTER::make("bench");
        target->createWithColor(PW, PH, RGBA8, 72.0f, nullptr, T, T, 1, 0);
        picture->setDisplayStore(target);
        picture->setReplayBBox(WHOLE);
        PIX_STORE* mask = nullptr;
        picture->viewRegionMaskStore(&mask);
        std::vector<u8> alphas(std::size_t(PW) * PH * 4, 0);
        for (std::size_t i = 0; i < cov.size(); ++i) alphas[i * 4] = cov[i];
        mask->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(alphas.data()), FALSE);
        reset();
    }
    ~Ours() {
        picture->setDisplayStore(nullptr);
        picture.reset();
        target->freeData();
        delete target;
    }
    void reset() { target->putPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(before.data()), FALSE); }
    void fill() { picture->_fillFast(WHOLE, COLOUR, 1.0f, 0, 0, 0, 0, nullptr, TRUE, FALSE, 0, 0); }
    std::vector<u8> pixels() {
        std::vector<u8> out(before.size());
        target->copyToPixelBuffer(RGBA8, WHOLE, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
};

struct Peer {
    std::vector<std::uint32_t> dest, before;
    std::vector<u8> cov;
    pixman_image_t *dst = nullptr, *mask = nullptr, *solid = nullptr;
    Peer(const std::vector<u8>& pixels, const std::vector<u8>& coverage) : cov(coverage) {
        before.resize(std::size_t(PW) * PH);
        for (std::size_t i = 0; i < before.size(); ++i) {
            const u8* p = &pixels[i * 4];
            before[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        dest = before;
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, PW, PH, dest.data(), PW * 4);
        // a8 rows are padded to 4 bytes; 6000 is a multiple of 4.
        mask = pixman_image_create_bits(PIXMAN_a8, PW, PH, reinterpret_cast<std::uint32_t*>(cov.data()), PW);
        const pixman_color_t c = {std::uint16_t(COLOUR[1] * 257), std::uint16_t(COLOUR[2] * 257),
                                  std::uint16_t(COLOUR[3] * 257), 0xFFFF};
        solid = pixman_image_create_solid_fill(&c);
    }
    ~Peer() {
        pixman_image_unref(solid);
        pixman_image_unref(mask);
        pixman_image_unref(dst);
    }
    void reset() { dest = before; }
    void fill() { pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, dst, 0, 0, 0, 0, 0, 0, PW, PH); }
};

void BM_FillThroughMask(benchmark::State& state) {
    const bool realistic = state.range(0) == 0;
    const bool peer = state.range(1) == 1;
    benchSession();
    static const std::vector<u8> pixels = picturePixels();
    const std::vector<u8> cov = coverage(realistic);
    Ours ours(pixels, cov);
    Peer them(pixels, cov);
    // Outputs compared first.
    ours.fill();
    them.fill();
    const std::vector<u8> got = ours.pixels();
    std::int64_t differ = 0;
    for (std::size_t i = 0; i < them.dest.size(); ++i) {
        const std::uint32_t w = them.dest[i];
        const u8 want[4] = {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)};
        for (int k = 0; k < 4; ++k) {
            if (std::abs(int(got[i * 4 + k]) - int(want[k])) > 1) {
                ++differ;
                break;
            }
        }
    }
    state.counters["differ"] = double(differ);
    if (statusFailed()) state.SkipWithError("the fill failed");
    for (auto _ : state) {
        state.PauseTiming();
        if (peer) them.reset();
        else ours.reset();
        state.ResumeTiming();
        if (peer) them.fill();
        else ours.fill();
        benchmark::ClobberMemory();
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(PW) * PH * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: mask (0 realistic ellipse, 1 random bytes), side (0 ours, 1 pixman).
BENCHMARK(BM_FillThroughMask)
    ->ArgNames({"random_mask", "pixman"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
