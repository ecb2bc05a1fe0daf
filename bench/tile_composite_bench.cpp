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
// Pictures: the random, layer and opaque sources of bench_pictures.h, each
// over its opaque photograph.
//
// Outputs are compared first (the engine truncates where pixman rounds: they
// may differ by one level; "over_one" counts bytes that differ by more).
// Then repeats interleave the three runs, each on a destination restored
// outside the timed region; the counters are the medians in Mpixel/s, the
// spread of each (max - min over median, in %), and the ratios pixman /
// engine of the medians (above 1: the engine is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_pictures.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using namespace benchpics;

constexpr int T = 128;
constexpr int REPEATS = 11;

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

void BM_CompositeTile_vs_Pixman(benchmark::State& state) {
    const DataSet set = DATA_SETS[state.range(0)];
    const float opacity = state.range(1) == 100 ? 1.0f : 0.5f;
    struct {
        std::vector<u8> source, destination;
    } pictures{sourcePicture(set).argb, opaqueDestination().argb};
    std::vector<std::uint32_t> pixman_source = toWords(pictures.source), pixman_pristine = toWords(pictures.destination);
    std::vector<std::uint32_t> pixman_destination = pixman_pristine;
    std::vector<u8> page_source, page_pristine;
    toPages(pictures.source, page_source, T, 4);
    toPages(pictures.destination, page_pristine, T, 4);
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
    fromPages(page_destination, from_pages, T, 4);
    const Difference difference = compare(whole_destination, pixman_destination);
    std::int64_t pages_differ = 0;
    for (std::size_t i = 0; i < PIXELS; ++i) pages_differ += std::memcmp(&from_pages[i * 4], &whole_destination[i * 4], 4) != 0;

    std::vector<double> whole_times, page_times, pixman_times;
    for (auto _ : state) {
        for (int r = 0; r < REPEATS; ++r) {
            timed(whole_times, whole_destination.data(), pictures.destination.data(), PIXELS * 4,
                  [&] { compositeWhole(pictures.source, whole_destination, opacity); });
            timed(page_times, page_destination.data(), page_pristine.data(), PIXELS * 4,
                  [&] { compositePages(page_source, page_destination, opacity); });
            timed(pixman_times, pixman_destination.data(), pixman_pristine.data(), PIXELS * 4, runPixman);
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
    state.counters["largest_diff"] = difference.largest;
    state.counters["over_one"] = double(difference.over_one);
    state.counters["pages_differ"] = double(pages_differ);
}
BENCHMARK(BM_CompositeTile_vs_Pixman)
    ->ArgNames({"data", "opacity%"})  // data: 0 random, 1 layer, 2 opaque
    ->ArgsProduct({{0, 1, 2}, {100, 50}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
