// Pixel kernels side by side with their peers.
//
// 1. Block OVER of premultiplied ARGB, 4096 x 4096, one thread: the engine's
//    blockOpTable cell against pixman's OVER. Both get the same logical pixels,
//    each in its own layout: the engine's RGBA8 is the bytes A, R, G, B in
//    memory; pixman's a8r8g8b8 is a native 32-bit word, on little-endian
//    machines the bytes B, G, R, A. The two give the same pixels except where
//    the source alpha is 1 (the engine leaves those destinations as they are);
//    the "mismatch" counter checks that on a sample before timing.
// 2. RGB to HSV bytes, the run converter RGBA8 -> HSVA8 against a plain loop
//    of the same formula with ordinary divisions.
// Each reports Mpixel/s for both sides and their ratio (engine / peer).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/pixels/pix_ops.h"
#include "engine/pixels/pix_types.h"

namespace {

constexpr int W = 4096, H = 4096;

struct ArgbPair {
    std::vector<std::uint8_t> ours;     // A, R, G, B bytes
    std::vector<std::uint32_t> pixman;  // a8r8g8b8 words
};

// Random premultiplied pixels, with a share of fully opaque and fully
// transparent ones as in real layers.
ArgbPair makePixels(std::uint32_t seed) {
    ArgbPair p;
    p.ours.resize(std::size_t(W) * H * 4);
    p.pixman.resize(std::size_t(W) * H);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < std::size_t(W) * H; ++i) {
        const std::uint32_t r = rng();
        std::uint32_t a = r & 255;
        if ((r >> 8 & 7) == 0) a = 255;
        if ((r >> 8 & 7) == 1) a = 0;
        const std::uint32_t c1 = (r >> 11 & 255) * a / 255, c2 = (r >> 19 & 255) * a / 255,
                            c3 = ((r >> 3) ^ (r >> 24)) % (a + 1);
        std::uint8_t* o = &p.ours[i * 4];
        o[0] = std::uint8_t(a);
        o[1] = std::uint8_t(c1);
        o[2] = std::uint8_t(c2);
        o[3] = std::uint8_t(c3);
        p.pixman[i] = a << 24 | c1 << 16 | c2 << 8 | c3;
    }
    return p;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_BlockOverArgb_vs_Pixman(benchmark::State& state) {
    static const ArgbPair src = makePixels(1);
    static ArgbPair dst = makePixels(2);
    const BlockKernel over = blockOpTable[pixOpIndex(RGBA8, RGBA8, OP_OVER)];
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, const_cast<std::uint32_t*>(src.pixman.data()), W * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.pixman.data(), W * 4);

    // Same results on a sample: 64 rows composited by both.
    std::int64_t mismatch = 0;
    {
        std::vector<std::uint8_t> a(dst.ours.begin(), dst.ours.begin() + std::size_t(W) * 64 * 4);
        std::vector<std::uint32_t> b(dst.pixman.begin(), dst.pixman.begin() + std::size_t(W) * 64);
        over(src.ours.data(), a.data(), 0, nullptr, 64, W, W * 4, 4, W * 4, 4, 0);
        pixman_image_t* pb = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, 64, b.data(), W * 4);
        pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pb, 0, 0, 0, 0, 0, 0, W, 64);
        pixman_image_unref(pb);
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (src.ours[i * 4] <= 1) continue;
            const std::uint32_t w = std::uint32_t(a[i * 4]) << 24 | std::uint32_t(a[i * 4 + 1]) << 16 |
                                    std::uint32_t(a[i * 4 + 2]) << 8 | a[i * 4 + 3];
            mismatch += w != b[i];
        }
    }

    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        over(src.ours.data(), dst.ours.data(), 0, nullptr, H, W, W * 4, 4, W * 4, 4, 0);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t0, t1);
        theirs += seconds(t1, t2);
    }
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    const double px = double(W) * H * double(state.iterations());
    state.counters["glimmora_Mpx/s"] = px / ours / 1e6;
    state.counters["pixman_Mpx/s"] = px / theirs / 1e6;
    state.counters["ratio"] = theirs / ours;
    state.counters["mismatch"] = double(mismatch);
}
BENCHMARK(BM_BlockOverArgb_vs_Pixman)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The plain loop: the byte formula of RGB to HSV with ordinary divisions.
void plainRgbToHsv(const std::uint8_t* in, std::uint8_t* out, int count) {
    for (int i = 0; i < count; ++i, in += 4, out += 4) {
        const int r = in[1], g = in[2], b = in[3];
        int v = r > g ? r : g;
        if (b > v) v = b;
        int mn = r < g ? r : g;
        if (b < mn) mn = b;
        const int d = v - mn;
        int h = 0, s = 0;
        if (v != 0 && d != 0) {
            s = d * 100 / v;
            if (s != 0) {
                if (v == r) {
                    h = (g - b) * 60 / d;
                    if (h < 0) h += 360;
                } else if (v == g) {
                    h = (b - r) * 60 / d + 120;
                } else {
                    h = (r - g) * 60 / d + 240;
                }
            }
        }
        out[1] = std::uint8_t(h * 255 / 360);
        out[2] = std::uint8_t(s * 255 / 100);
        out[3] = std::uint8_t(v);
    }
}

void BM_RgbToHsv_vs_PlainLoop(benchmark::State& state) {
    constexpr int N = 1 << 20;
    static const ArgbPair src = makePixels(3);
    std::vector<std::uint8_t> a(std::size_t(N) * 4), b(std::size_t(N) * 4);
    const RunConvertFn run = runConvertTable[RGBA8 * 15 + HSVA8];
    run(src.ours.data(), a.data(), N);
    plainRgbToHsv(src.ours.data(), b.data(), N);
    std::int64_t mismatch = 0;
    for (int i = 0; i < N; ++i) mismatch += std::memcmp(&a[i * 4 + 1], &b[i * 4 + 1], 3) != 0;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run(src.ours.data(), a.data(), N);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        plainRgbToHsv(src.ours.data(), b.data(), N);
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t0, t1);
        theirs += seconds(t1, t2);
    }
    const double px = double(N) * double(state.iterations());
    state.counters["glimmora_Mpx/s"] = px / ours / 1e6;
    state.counters["plain_Mpx/s"] = px / theirs / 1e6;
    state.counters["ratio"] = theirs / ours;
    state.counters["mismatch"] = double(mismatch);
}
BENCHMARK(BM_RgbToHsv_vs_PlainLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
