// Tile writers side by side with pixman and memcpy, one thread, 4096 x 4096
// pictures and masks of bench_pictures.h kept as 128 x 128 pages (a TILE made over each
// page, as the store's tile access does).
//
// 1. compositeBuffer: the premultiplied RGBA8 layer as one buffer over the
//    whole picture, through an 8-bit mask (a GRAY8 page beside each page) at
//    opacity 200, against pixman's OVER of the same pixels through the same
//    mask and a solid factor of 200/255. pixman takes one mask only: "pixman"
//    is given the a8 mask scaled by 200/255 beforehand, outside its time;
//    "pixman_2pass" also times that scaling (IN of the solid onto a copy of
//    the mask, then the OVER).
// 2. compositePixels: the layer through the mask carried as pixel-vector
//    lists of 4096-pixel rows (one list of 128 rows per row of tiles, given to
//    each of the 32 tiles it covers), composited at opacity 200 (the list
//    form, OP_OVER_OPACITY), against the same pixman call.
// 3. fastCompositePixels plain copy at full opacity of the same lists,
//    against memcpy of their rows into a picture ("memcpy"), and against
//    memcpy of the same 128-pixel segments into the pages ("memcpy_pages").
//
// Outputs are compared first: the largest difference of a byte from pixman's
// result and how many bytes differ by more than one level (the engine
// truncates where pixman rounds, and the list carries the mask already
// applied). Times are medians of interleaved repeats on destinations restored
// outside the timed region; counters in Mpixel/s, the ratios pixman / engine
// (above 1: the engine is faster) and the spreads (max - min over median).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench_pictures.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using namespace benchpics;

constexpr int T = 128;
constexpr std::size_t REPEATS = 14;  // two rounds of the seven sides
constexpr std::int32_t OPACITY = 200;

// fn(tile row, tile column, byte offset of the page, its box) for every page.
template <class FN>
void eachPage(int bytes_per_pixel, FN fn) {
    std::size_t at = 0;
    for (int ty = 0; ty < H / T; ++ty) {
        for (int tx = 0; tx < W / T; ++tx, at += std::size_t(T) * T * bytes_per_pixel) {
            fn(ty, tx, at, BBOX(ty * T, tx * T, tx * T + T - 1, ty * T + T - 1));
        }
    }
}

void compositeBufferOverPages(const std::vector<u8>& buffer, std::vector<u8>& pages, std::vector<u8>& mask_pages) {
    const BBOX all(0, 0, W - 1, H - 1);
    eachPage(4, [&](int ty, int tx, std::size_t at, const BBOX& box) {
        auto tile = std::make_unique<TILE>(&pages[at], box, RGBA8, ty, tx, 1);
        auto mask = std::make_unique<TILE>(&mask_pages[at / 4], box, GRAY8, ty, tx, 1);
        tile->compositeBuffer(buffer.data(), RGBA8, mask.get(), all, OPACITY, FALSE, 0, 0);
    });
}

// The layer through the mask, as one list of 128 rows per row of tiles.
std::vector<std::unique_ptr<PIX_VEC_LIST>> makeLists(const std::vector<u8>& layer, const std::vector<u8>& mask) {
    std::vector<std::unique_ptr<PIX_VEC_LIST>> lists;
    for (int ty = 0; ty < H / T; ++ty) {
        auto list = std::make_unique<PIX_VEC_LIST>(static_cast<std::uint32_t>(T * W), RGBA8);
        for (int r = 0; r < T; ++r) {
            const int y = ty * T + r;
            PIX_ROW* row = nullptr;
            Boolean full = FALSE;
            list->addPixRow(0, y, W, &row, full);
            u8* p = row->viewDataPtr();
            for (int x = 0; x < W; ++x) {
                const std::size_t i = std::size_t(y) * W + x;
                for (int c = 0; c < 4; ++c) p[x * 4 + c] = static_cast<u8>((layer[i * 4 + c] * mask[i] + 127) / 255);
            }
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

template <class WRITE>
void listsOverPages(std::vector<std::unique_ptr<PIX_VEC_LIST>>& lists, std::vector<u8>& pages, WRITE write) {
    eachPage(4, [&](int ty, int tx, std::size_t at, const BBOX& box) {
        auto tile = std::make_unique<TILE>(&pages[at], box, RGBA8, ty, tx, 1);
        write(tile.get(), lists[static_cast<std::size_t>(ty)].get());
    });
}

void BM_TileWriters_vs_Pixman(benchmark::State& state) {
    const DataSet set = DATA_SETS[state.range(0)];
    const std::vector<u8>& source = sourcePicture(set).argb;
    const std::vector<u8>& mask = maskPicture(set);
    std::vector<u8> page_pristine, mask_pages;
    toPages(opaqueDestination().argb, page_pristine, T, 4);
    toPages(mask, mask_pages, T, 1);
    std::vector<u8> pages = page_pristine;

    // pixman: the same pixels, the mask scaled by the factor once.
    std::vector<std::uint32_t> pixman_source = toWords(source), pixman_pristine = toWords(opaqueDestination().argb);
    std::vector<std::uint32_t> pixman_destination = pixman_pristine;
    std::vector<u8> scaled_mask(PIXELS), mask_copy = mask;
    for (std::size_t i = 0; i < PIXELS; ++i) scaled_mask[i] = static_cast<u8>((mask[i] * OPACITY + 127) / 255);
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, pixman_source.data(), W * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, pixman_destination.data(), W * 4);
    pixman_image_t* pm2 = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<std::uint32_t*>(mask_copy.data()), W);
    const pixman_color_t factor_colour = {0, 0, 0, static_cast<std::uint16_t>(OPACITY * 257)};
    pixman_image_t* factor = pixman_image_create_solid_fill(&factor_colour);
    // Both pixman sides read their mask from the same buffer, refilled before
    // each run (the scaled mask, or the mask for the two passes).
    const auto runPixman = [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps, pm2, pd, 0, 0, 0, 0, 0, 0, W, H); };
    const auto runPixmanTwoPasses = [&] {
        pixman_image_composite32(PIXMAN_OP_IN, factor, nullptr, pm2, 0, 0, 0, 0, 0, 0, W, H);
        pixman_image_composite32(PIXMAN_OP_OVER, ps, pm2, pd, 0, 0, 0, 0, 0, 0, W, H);
    };

    auto lists = makeLists(source, mask);
    const CONDITION_VALUES none{};
    const auto runBuffer = [&] { compositeBufferOverPages(source, pages, mask_pages); };
    const auto runList = [&] {
        listsOverPages(lists, pages, [](TILE* t, PIX_VEC_LIST* l) { t->compositePixels(l, nullptr, 0, 0, OPACITY, FALSE); });
    };
    const auto runCopy = [&] {
        listsOverPages(lists, pages, [&](TILE* t, PIX_VEC_LIST* l) {
            t->fastCompositePixels(l, 0, 0, 255, FALSE, FALSE, 1, none, nullptr, 1);
        });
    };
    std::vector<u8> flat(PIXELS * 4);
    // The same copies as the tiles make, segment by segment into the pages.
    const auto runMemcpyPages = [&] {
        eachPage(4, [&](int ty, int, std::size_t at, const BBOX& box) {
            PIX_VEC* row = nullptr;
            Boolean found = FALSE;
            PIX_VEC_LIST* list = lists[static_cast<std::size_t>(ty)].get();
            std::size_t to = at;
            for (list->viewFirst(&row, &found); found; list->viewNext(&row, &found), to += std::size_t(T) * 4) {
                std::memcpy(&pages[to], row->viewDataPtr() + std::size_t(box.left) * 4, std::size_t(T) * 4);
            }
        });
    };
    const auto runMemcpy = [&] {
        for (auto& list : lists) {
            PIX_VEC* row = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&row, &found); found; list->viewNext(&row, &found)) {
                std::memcpy(&flat[std::size_t(row->viewY()) * W * 4], row->viewDataPtr(), std::size_t(W) * 4);
            }
        }
    };

    // Outputs first.
    std::vector<u8> picture;
    std::memcpy(mask_copy.data(), scaled_mask.data(), PIXELS);
    runPixman();
    runBuffer();
    fromPages(pages, picture, T, 4);
    const Difference buffer_difference = compare(picture, pixman_destination);
    pages = page_pristine;
    runList();
    fromPages(pages, picture, T, 4);
    const Difference list_difference = compare(picture, pixman_destination);
    runCopy();
    runMemcpy();
    fromPages(pages, picture, T, 4);
    const double copy_differs = picture == flat ? 0.0 : 1.0;

    std::vector<double> buffer_times, list_times, pixman_times, two_pass_times, copy_times, memcpy_times,
        memcpy_page_times;
    // Each repeat runs every side once, starting one side later than the
    // repeat before, so that no side always follows the same one.
    const std::vector<std::function<void()>> sides = {
        [&] { timed(buffer_times, pages.data(), page_pristine.data(), PIXELS * 4, runBuffer); },
        [&] {
            std::memcpy(mask_copy.data(), scaled_mask.data(), PIXELS);
            timed(pixman_times, pixman_destination.data(), pixman_pristine.data(), PIXELS * 4, runPixman);
        },
        [&] { timed(list_times, pages.data(), page_pristine.data(), PIXELS * 4, runList); },
        [&] {
            std::memcpy(mask_copy.data(), mask.data(), PIXELS);
            timed(two_pass_times, pixman_destination.data(), pixman_pristine.data(), PIXELS * 4, runPixmanTwoPasses);
        },
        [&] { timed(copy_times, pages.data(), page_pristine.data(), PIXELS * 4, runCopy); },
        [&] { timed(memcpy_times, flat.data(), page_pristine.data(), PIXELS * 4, runMemcpy); },
        [&] { timed(memcpy_page_times, pages.data(), page_pristine.data(), PIXELS * 4, runMemcpyPages); },
    };
    for (auto _ : state) {
        for (std::size_t r = 0; r < REPEATS; ++r) {
            for (std::size_t k = 0; k < sides.size(); ++k) sides[(k + r) % sides.size()]();
        }
    }
    pixman_image_unref(factor);
    pixman_image_unref(pm2);
    pixman_image_unref(ps);
    pixman_image_unref(pd);

    const double mpx = double(PIXELS) / 1e6;
    const double buffer = median(buffer_times), list = median(list_times), theirs = median(pixman_times),
                 two_pass = median(two_pass_times), copy = median(copy_times), copied = median(memcpy_times),
                 copied_pages = median(memcpy_page_times);
    state.counters["buffer_Mpx/s"] = mpx / buffer;
    state.counters["list_Mpx/s"] = mpx / list;
    state.counters["pixman_Mpx/s"] = mpx / theirs;
    state.counters["pixman_2pass_Mpx/s"] = mpx / two_pass;
    state.counters["ratio_buffer"] = theirs / buffer;
    state.counters["ratio_buffer_2pass"] = two_pass / buffer;
    state.counters["ratio_list"] = theirs / list;
    state.counters["copy_Mpx/s"] = mpx / copy;
    state.counters["memcpy_Mpx/s"] = mpx / copied;
    state.counters["ratio_copy"] = copied / copy;
    state.counters["memcpy_pages_Mpx/s"] = mpx / copied_pages;
    state.counters["ratio_copy_pages"] = copied_pages / copy;
    state.counters["buffer_largest_diff"] = buffer_difference.largest;
    state.counters["buffer_over_one"] = double(buffer_difference.over_one);
    state.counters["list_largest_diff"] = list_difference.largest;
    state.counters["list_over_one"] = double(list_difference.over_one);
    state.counters["copy_differs"] = copy_differs;
    state.counters["spread_buffer%"] = spreadPercent(buffer_times);
    state.counters["spread_list%"] = spreadPercent(list_times);
    state.counters["spread_pixman%"] = spreadPercent(pixman_times);
}
BENCHMARK(BM_TileWriters_vs_Pixman)
    ->ArgNames({"data"})  // 0 random, 1 layer, 2 opaque
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
