// Tile-to-tile compositing side by side with pixman.
//
// TILE::compositeTile, premultiplied OVER of one 4096 x 4096 RGBA8 tile onto
// another, at opacity 1.0 and 0.5, against pixman's OVER of the same pixels
// (with a solid mask of 127/255 for the second, the engine's
// trunc(0.5 x 255)), on one thread. The engine runs twice: as one buffer tile
// over the whole picture, and walked as 128 x 128 tiles whose pixels lie in
// pages of their own, as a store keeps them (a TILE made per page pair, as the
// store's tile access does).
//
// Pictures: a layer over a smooth opaque photograph; the layer is
//   - "opaque": smooth photographic colour, fully opaque;
//   - "cutout": smooth colour cut out by discs with feathered edges (large
//     opaque and clear areas);
//   - "random": random premultiplied bytes with a share of opaque and clear
//     pixels.
// The engine's RGBA8 bytes are A, R, G, B; pixman's a8r8g8b8 are native
// 32-bit words of the same pixels.
//
// Outputs are compared first (the engine truncates where pixman rounds: they
// may differ by one level; "over_one" counts bytes that differ by more).
// Then repeats interleave the three runs, each on a destination restored
// outside the timed region; the counters are the medians in Mpixel/s, the
// spread of each (max - min over median, in %), and the ratios pixman /
// engine of the medians (above 1: the engine is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/pixels/tile.h"

namespace {

using u8 = std::uint8_t;

constexpr int W = 4096, H = 4096, T = 128;
constexpr std::size_t PIXELS = std::size_t(W) * H;
constexpr int REPEATS = 11;

enum LAYER { OPAQUE_LAYER, CUTOUT_LAYER, RANDOM_LAYER };

// Smooth photographic colour: low-frequency waves per channel.
void photoColour(int x, int y, int seed, u8* rgb) {
    for (int c = 0; c < 3; ++c) {
        const double v = 128.0 + 60.0 * std::sin(x * (0.0021 + 0.0007 * c) + y * 0.0013 * (c + 1) + seed) +
                         50.0 * std::cos((x - y) * 0.0009 * (c + 2) + 0.3 * seed) + 12.0 * std::sin(x * 0.05 + y * 0.031);
        rgb[c] = static_cast<u8>(std::clamp(v, 0.0, 255.0));
    }
}

// The layer's alpha at (x, y).
u8 cutoutAlpha(int x, int y) {
    struct DISC {
        double cx, cy, r;
    };
    static const DISC discs[] = {{900, 1000, 700}, {2900, 1200, 900}, {1700, 3000, 1000}, {3500, 3400, 450}};
    double best = 0.0;
    for (const DISC& d : discs) {
        const double dist = std::hypot(x - d.cx, y - d.cy);
        best = std::max(best, std::clamp((d.r - dist) / 24.0, 0.0, 1.0));  // a 24-pixel feather
    }
    return static_cast<u8>(best * 255.0 + 0.5);
}

struct PICTURE_PAIR {
    std::vector<u8> source, destination;  // A, R, G, B bytes
};

PICTURE_PAIR makePictures(LAYER layer) {
    PICTURE_PAIR p;
    p.source.resize(PIXELS * 4);
    p.destination.resize(PIXELS * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (std::size_t(y) * W + x) * 4;
            u8* d = &p.destination[i];
            d[0] = 255;
            photoColour(x, y, 1, d + 1);
            u8* s = &p.source[i];
            if (layer == RANDOM_LAYER) {
                const std::uint32_t r = rng();
                std::uint32_t a = r & 255;
                if ((r >> 8 & 7) == 0) a = 255;
                if ((r >> 8 & 7) == 1) a = 0;
                s[0] = u8(a);
                s[1] = u8((r >> 11 & 255) * a / 255);
                s[2] = u8((r >> 19 & 255) * a / 255);
                s[3] = u8(((r >> 3) ^ (r >> 24)) % (a + 1));
                continue;
            }
            const u8 a = layer == OPAQUE_LAYER ? 255 : cutoutAlpha(x, y);
            u8 rgb[3];
            photoColour(x, y, 5, rgb);
            s[0] = a;
            for (int c = 0; c < 3; ++c) s[c + 1] = u8(rgb[c] * a / 255);
        }
    }
    return p;
}

void toPixman(const std::vector<u8>& argb, std::vector<std::uint32_t>& words) {
    words.resize(PIXELS);
    for (std::size_t i = 0; i < PIXELS; ++i) {
        const u8* p = &argb[i * 4];
        words[i] = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
}

// The whole picture as 128 x 128 pages, page after page, row by row.
void toPages(const std::vector<u8>& argb, std::vector<u8>& pages) {
    pages.resize(PIXELS * 4);
    std::size_t at = 0;
    for (int ty = 0; ty < H / T; ++ty)
        for (int tx = 0; tx < W / T; ++tx)
            for (int y = 0; y < T; ++y, at += T * 4)
                std::memcpy(&pages[at], &argb[((std::size_t(ty) * T + y) * W + std::size_t(tx) * T) * 4], T * 4);
}

void fromPages(const std::vector<u8>& pages, std::vector<u8>& argb) {
    argb.resize(PIXELS * 4);
    std::size_t at = 0;
    for (int ty = 0; ty < H / T; ++ty)
        for (int tx = 0; tx < W / T; ++tx)
            for (int y = 0; y < T; ++y, at += T * 4)
                std::memcpy(&argb[((std::size_t(ty) * T + y) * W + std::size_t(tx) * T) * 4], &pages[at], T * 4);
}

void compositeWhole(std::vector<u8>& source, std::vector<u8>& destination, float opacity) {
    const BBOX box(0, 0, W - 1, H - 1);
    TILE s(source.data(), box, RGBA8, 0, 0, 1);
    TILE d(destination.data(), box, RGBA8, 0, 0, 1);
    d.compositeTile(&s, box, LONG_POINT{}, opacity, TRUE);
}

void compositePages(std::vector<u8>& source, std::vector<u8>& destination, float opacity) {
    const BBOX all(0, 0, W - 1, H - 1);
    std::size_t at = 0;
    for (int ty = 0; ty < H / T; ++ty) {
        for (int tx = 0; tx < W / T; ++tx, at += std::size_t(T) * T * 4) {
            const BBOX box(ty * T, tx * T, tx * T + T - 1, ty * T + T - 1);
            auto s = std::make_unique<TILE>(&source[at], box, RGBA8, ty, tx, 1);
            auto d = std::make_unique<TILE>(&destination[at], box, RGBA8, ty, tx, 1);
            d->compositeTile(s.get(), all, LONG_POINT{}, opacity, TRUE);
        }
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double spreadPercent(const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return (*hi - *lo) / median(v) * 100.0;
}

void BM_CompositeTile_vs_Pixman(benchmark::State& state) {
    const LAYER layer = static_cast<LAYER>(state.range(0));
    const float opacity = state.range(1) == 100 ? 1.0f : 0.5f;
    PICTURE_PAIR pictures = makePictures(layer);
    std::vector<std::uint32_t> pixman_source, pixman_pristine;
    toPixman(pictures.source, pixman_source);
    toPixman(pictures.destination, pixman_pristine);
    std::vector<std::uint32_t> pixman_destination = pixman_pristine;
    std::vector<u8> page_source, page_pristine;
    toPages(pictures.source, page_source);
    toPages(pictures.destination, page_pristine);
    std::vector<u8> page_destination = page_pristine;
    std::vector<u8> whole_destination = pictures.destination;

    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, pixman_source.data(), W * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, pixman_destination.data(), W * 4);
    const std::uint16_t mask_alpha = opacity == 1.0f ? 0xFFFF : 127 * 257;
    const pixman_color_t mask_colour = {0, 0, 0, mask_alpha};
    pixman_image_t* pm = opacity == 1.0f ? nullptr : pixman_image_create_solid_fill(&mask_colour);
    const auto runPixman = [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps, pm, pd, 0, 0, 0, 0, 0, 0, W, H); };

    // Outputs first: the whole tile, the pages and pixman from the same start.
    compositeWhole(pictures.source, whole_destination, opacity);
    compositePages(page_source, page_destination, opacity);
    runPixman();
    std::vector<u8> from_pages;
    fromPages(page_destination, from_pages);
    std::int64_t over_one = 0, pages_differ = 0;
    int largest = 0;
    for (std::size_t i = 0; i < PIXELS; ++i) {
        const std::uint32_t w = pixman_destination[i];
        const u8 theirs[4] = {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)};
        for (int c = 0; c < 4; ++c) {
            const int diff = std::abs(int(whole_destination[i * 4 + c]) - int(theirs[c]));
            largest = std::max(largest, diff);
            over_one += diff > 1;
        }
        pages_differ += std::memcmp(&from_pages[i * 4], &whole_destination[i * 4], 4) != 0;
    }

    // One timed run on a destination restored before the clock starts.
    const auto timed = [](std::vector<double>& times, void* destination, const void* pristine, auto run) {
        std::memcpy(destination, pristine, PIXELS * 4);
        const auto t0 = std::chrono::steady_clock::now();
        run();
        benchmark::ClobberMemory();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    };
    std::vector<double> whole_times, page_times, pixman_times;
    for (auto _ : state) {
        for (int r = 0; r < REPEATS; ++r) {
            timed(whole_times, whole_destination.data(), pictures.destination.data(),
                  [&] { compositeWhole(pictures.source, whole_destination, opacity); });
            timed(page_times, page_destination.data(), page_pristine.data(),
                  [&] { compositePages(page_source, page_destination, opacity); });
            timed(pixman_times, pixman_destination.data(), pixman_pristine.data(), runPixman);
        }
    }
    if (pm) pixman_image_unref(pm);
    pixman_image_unref(ps);
    pixman_image_unref(pd);

    const double mpx = double(PIXELS) / 1e6;
    const double whole = median(whole_times), pages = median(page_times), theirs = median(pixman_times);
    state.counters["glimmora_Mpx/s"] = mpx / whole;
    state.counters["glimmora_128_Mpx/s"] = mpx / pages;
    state.counters["pixman_Mpx/s"] = mpx / theirs;
    state.counters["ratio"] = theirs / whole;
    state.counters["ratio_128"] = theirs / pages;
    state.counters["spread%"] = spreadPercent(whole_times);
    state.counters["spread_128%"] = spreadPercent(page_times);
    state.counters["pixman_spread%"] = spreadPercent(pixman_times);
    state.counters["largest_diff"] = largest;
    state.counters["over_one"] = double(over_one);
    state.counters["pages_differ"] = double(pages_differ);
}
BENCHMARK(BM_CompositeTile_vs_Pixman)
    ->ArgNames({"layer", "opacity%"})
    ->ArgsProduct({{OPAQUE_LAYER, CUTOUT_LAYER, RANDOM_LAYER}, {100, 50}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
