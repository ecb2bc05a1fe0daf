// The indexed-colour palette and the grey plate preview side by side with
// their peers.
//
// 1. Palette of 256 colours for a 4096 x 4096 photograph-like picture (smooth
//    gradients with texture noise, generated the same way every run): the
//    engine's INDEX_COLOR_TABLE (counting, box splitting, mean recolouring;
//    then nearestIndex for every pixel) against libimagequant (quantize; then
//    remap without dithering). Each side's time for building the palette and
//    for mapping the picture, and the mean colour error of each (the mean
//    Euclidean R, G, B distance between a pixel and its palette colour).
//    libimagequant may use several threads (OpenMP; set OMP_NUM_THREADS=1 for
//    one); the engine's table uses one.
// 2. RGB to grey over a 4096 x 4096 buffer in place: the plate preview
//    blockrgba8ToGray against a plain loop of the same formula.
#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/pixels/palette.h"
#include "engine/pixels/pix_arith.h"
#include "engine/pixels/pix_types.h"

namespace {

constexpr int W = 4096, H = 4096;
constexpr double PI = 3.14159265358979323846;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A, R, G, B pixels: broad gradients, a few soft waves, and grain.
const std::vector<std::uint8_t>& photograph() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(std::size_t(W) * H * 4);
        std::mt19937 rng(20240611);
        for (int y = 0; y < H; ++y) {
            const double fy = double(y) / H;
            for (int x = 0; x < W; ++x) {
                const double fx = double(x) / W;
                const double wave = 28 * std::sin(2 * PI * fx * 6) * std::cos(2 * PI * fy * 4);
                const double r = 128 + 92 * std::sin(2 * PI * (fx * 1.3 + fy * 0.4)) + wave;
                const double g = 112 + 84 * std::sin(2 * PI * (fy * 1.1 - fx * 0.3) + 1.0) - 0.5 * wave;
                const double b = 96 + 76 * std::cos(2 * PI * (fx * 0.8 + fy * 0.9)) + 0.3 * wave;
                const std::uint32_t n = rng();
                auto grain = [n](int shift) { return double(int(n >> shift & 31) - 15); };
                std::uint8_t* o = &p[(std::size_t(y) * W + x) * 4];
                o[0] = 255;
                o[1] = std::uint8_t(std::clamp(r + grain(0), 0.0, 255.0));
                o[2] = std::uint8_t(std::clamp(g + grain(5), 0.0, 255.0));
                o[3] = std::uint8_t(std::clamp(b + grain(10), 0.0, 255.0));
            }
        }
        return p;
    }();
    return pixels;
}

// Mean Euclidean distance between the picture (A, R, G, B) and the colours
// its indices pick from a palette of R, G, B at `offset` bytes of `stride`.
double meanError(const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& indices,
                 const std::uint8_t* palette, int stride, int offset) {
    double sum = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t* p = &picture[i * 4];
        const std::uint8_t* c = palette + indices[i] * stride + offset;
        const double dr = p[1] - c[0], dg = p[2] - c[1], db = p[3] - c[2];
        sum += std::sqrt(dr * dr + dg * dg + db * db);
    }
    return sum / double(indices.size());
}

void BM_Palette_vs_Libimagequant(benchmark::State& state) {
    const std::vector<std::uint8_t>& picture = photograph();
    // libimagequant reads R, G, B, A bytes.
    std::vector<std::uint8_t> rgba(picture.size());
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        rgba[i] = picture[i + 1];
        rgba[i + 1] = picture[i + 2];
        rgba[i + 2] = picture[i + 3];
        rgba[i + 3] = picture[i];
    }
    std::vector<std::uint8_t> ours_idx(std::size_t(W) * H), liq_idx(std::size_t(W) * H);
    double ours_build = 0, ours_map = 0, liq_build = 0, liq_map = 0;
    double ours_error = 0, liq_error = 0;
    int ours_colors = 0, liq_colors = 0;
    const PIXEL_BUFFER_INFO info{W, H, 32, W * 4, picture.data()};
    const PIXEL_RECT all{0, 0, W, H};
    for (auto _ : state) {
        // The engine's table.
        INDEX_COLOR_TABLE table(FALSE);
        const auto t0 = std::chrono::steady_clock::now();
        table.reset();
        table.addBufferPixels(info, all);
        table.build(&info, nullptr, 256, 3, nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        const std::uint8_t* p = picture.data();
        std::uint8_t* out = ours_idx.data();
        for (std::size_t i = 0; i < ours_idx.size(); ++i, p += 4) out[i] = table.nearestIndex(p[1], p[2], p[3], FALSE);
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();

        // libimagequant.
        liq_attr* attr = liq_attr_create();
        (void)liq_set_max_colors(attr, 256);
        liq_image* image = liq_image_create_rgba(attr, rgba.data(), W, H, 0);
        liq_result* result = nullptr;
        const auto t3 = std::chrono::steady_clock::now();
        if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
            state.SkipWithError("libimagequant failed");
            break;
        }
        const auto t4 = std::chrono::steady_clock::now();
        liq_set_dithering_level(result, 0.0f);
        liq_write_remapped_image(result, image, liq_idx.data(), liq_idx.size());
        benchmark::ClobberMemory();
        const auto t5 = std::chrono::steady_clock::now();

        ours_build += seconds(t0, t1);
        ours_map += seconds(t1, t2);
        liq_build += seconds(t3, t4);
        liq_map += seconds(t4, t5);
        ours_error = meanError(picture, ours_idx, &table.entries[0][0], 4, 1);
        ours_colors = table.colorCount;
        const liq_palette* pal = liq_get_palette(result);
        liq_colors = int(pal->count);
        std::vector<std::uint8_t> liq_rgb(256 * 4);
        for (unsigned i = 0; i < pal->count; ++i) {
            liq_rgb[i * 4] = pal->entries[i].r;
            liq_rgb[i * 4 + 1] = pal->entries[i].g;
            liq_rgb[i * 4 + 2] = pal->entries[i].b;
        }
        liq_error = meanError(picture, liq_idx, liq_rgb.data(), 4, 0);
        liq_result_destroy(result);
        liq_image_destroy(image);
        liq_attr_destroy(attr);
    }
    const double n = double(state.iterations());
    state.counters["glimmora_build_ms"] = ours_build / n * 1e3;
    state.counters["glimmora_map_ms"] = ours_map / n * 1e3;
    state.counters["liq_build_ms"] = liq_build / n * 1e3;
    state.counters["liq_map_ms"] = liq_map / n * 1e3;
    state.counters["build_ratio"] = liq_build / ours_build;
    state.counters["map_ratio"] = liq_map / ours_map;
    state.counters["glimmora_error"] = ours_error;
    state.counters["liq_error"] = liq_error;
    state.counters["glimmora_colors"] = ours_colors;
    state.counters["liq_colors"] = liq_colors;
}
BENCHMARK(BM_Palette_vs_Libimagequant)->Unit(benchmark::kMillisecond)->Iterations(3);

// The plain loop: the luminance of each pixel into R, G, B, one pixel at a time.
void plainRgbToGrey(std::uint8_t* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const int g = int((0.11 * p[3] + 0.59 * p[2]) + 0.3 * p[1]);
        p[1] = p[2] = p[3] = std::uint8_t(g);
    }
}

void BM_RgbToGrey_vs_PlainLoop(benchmark::State& state) {
    const std::vector<std::uint8_t>& picture = photograph();
    std::vector<std::uint8_t> a = picture, b = picture;
    blockrgba8ToGray(a.data(), H, W, W * 4, 0);
    plainRgbToGrey(b.data(), std::size_t(W) * H);
    const std::int64_t mismatch = std::memcmp(a.data(), b.data(), a.size()) != 0;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // Each side starts from a fresh copy, made just before it runs.
        state.PauseTiming();
        std::memcpy(a.data(), picture.data(), a.size());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        blockrgba8ToGray(a.data(), H, W, W * 4, 0);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        std::memcpy(b.data(), picture.data(), b.size());
        state.ResumeTiming();
        const auto t2 = std::chrono::steady_clock::now();
        plainRgbToGrey(b.data(), std::size_t(W) * H);
        benchmark::ClobberMemory();
        const auto t3 = std::chrono::steady_clock::now();
        ours += seconds(t0, t1);
        theirs += seconds(t2, t3);
    }
    const double px = double(W) * H * double(state.iterations());
    state.counters["glimmora_Mpx/s"] = px / ours / 1e6;
    state.counters["plain_Mpx/s"] = px / theirs / 1e6;
    state.counters["ratio"] = theirs / ours;
    state.counters["mismatch"] = double(mismatch);
}
BENCHMARK(BM_RgbToGrey_vs_PlainLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
