// The indexed-colour palette and the grey plate preview side by side with
// their peers, on the three pictures of bench_pictures.h (their R, G, B; the
// layer's clear areas are black).
//
// 1. Palette of 256 colours for the 4096 x 4096 picture: the engine's
//    INDEX_COLOR_TABLE (counting, box splitting, mean recolouring; then
//    nearestIndex for every pixel) against libimagequant (quantize; then remap
//    without dithering), libimagequant on one thread as the engine is, at its
//    default speed (4) and at its fastest (10). Reported per side: the median
//    time to build the palette and to map the picture, and beside it the mean
//    colour error (the mean Euclidean R, G, B distance between a pixel and its
//    palette colour); ratio_default and ratio_fastest are libimagequant's
//    total time over ours (above 1 we are faster), each with its spread.
// 2. RGB to grey over the picture in place: the plate preview blockrgba8ToGray
//    against a plain loop of the same formula.
#include <benchmark/benchmark.h>
#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "engine/pixels/color/palette.h"
#include "engine/pixels/color/pix_types.h"

namespace {

using namespace benchpics;

double secondsSince(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Mean Euclidean distance between the picture (A, R, G, B) and the colours
// its indices pick from a palette of R, G, B at `offset` bytes of `stride`.
double meanError(const std::vector<u8>& picture, const std::vector<u8>& indices, const u8* palette, int stride,
                 int offset) {
    double sum = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const u8* p = &picture[i * 4];
        const u8* c = palette + indices[i] * stride + offset;
        const double dr = p[1] - c[0], dg = p[2] - c[1], db = p[3] - c[2];
        sum += std::sqrt(dr * dr + dg * dg + db * db);
    }
    return sum / double(indices.size());
}

struct PaletteRun {
    double build = 0, map = 0, error = 0;
    int colours = 0;
};

PaletteRun engineRun(const std::vector<u8>& picture, std::vector<u8>& indices) {
    PaletteRun r;
    INDEX_COLOR_TABLE table(FALSE);
    const PIXEL_BUFFER_INFO info{W, H, 32, W * 4, const_cast<u8*>(picture.data())};
    const PIXEL_RECT all{0, 0, W, H};
    auto t = std::chrono::steady_clock::now();
    table.reset();
    table.addBufferPixels(info, all);
    table.build(&info, nullptr, 256, 3, nullptr);
    r.build = secondsSince(t);
    t = std::chrono::steady_clock::now();
    const u8* p = picture.data();
    for (std::size_t i = 0; i < indices.size(); ++i, p += 4) indices[i] = table.nearestIndex(p[1], p[2], p[3], FALSE);
    benchmark::ClobberMemory();
    r.map = secondsSince(t);
    r.error = meanError(picture, indices, &table.entries[0][0], 4, 1);
    r.colours = table.colorCount;
    return r;
}

// rgba: the picture as R, G, B, A bytes with A = 255.
PaletteRun liqRun(const std::vector<u8>& picture, std::vector<u8>& rgba, std::vector<u8>& indices, int speed) {
    PaletteRun r;
    liq_attr* attr = liq_attr_create();
    (void)liq_set_max_colors(attr, 256);
    (void)liq_set_speed(attr, speed);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), W, H, 0);
    liq_result* result = nullptr;
    auto t = std::chrono::steady_clock::now();
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
        liq_image_destroy(image);
        liq_attr_destroy(attr);
        r.error = -1;
        return r;
    }
    r.build = secondsSince(t);
    t = std::chrono::steady_clock::now();
    liq_set_dithering_level(result, 0.0f);
    liq_write_remapped_image(result, image, indices.data(), indices.size());
    benchmark::ClobberMemory();
    r.map = secondsSince(t);
    const liq_palette* pal = liq_get_palette(result);
    std::vector<u8> rgb(256 * 4);
    for (unsigned i = 0; i < pal->count; ++i) {
        rgb[i * 4] = pal->entries[i].r;
        rgb[i * 4 + 1] = pal->entries[i].g;
        rgb[i * 4 + 2] = pal->entries[i].b;
    }
    r.error = meanError(picture, indices, rgb.data(), 4, 0);
    r.colours = int(pal->count);
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return r;
}

void paletteVsLibimagequant(benchmark::State& state, DataSet set) {
    omp_set_num_threads(1);
    const std::vector<u8>& picture = sourcePicture(set).argb;
    std::vector<u8> rgba(picture.size());
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        rgba[i] = picture[i + 1];
        rgba[i + 1] = picture[i + 2];
        rgba[i + 2] = picture[i + 3];
        rgba[i + 3] = 255;
    }
    std::vector<u8> indices(PIXELS);
    std::vector<PaletteRun> ours, liq_default, liq_fastest;
    for (auto _ : state) {
        const int n = rounds(3);
        for (int r = 0; r < n; ++r) {
            // The three sides in an order that turns from round to round.
            for (int k = 0; k < 3; ++k) {
                const int side = (k + r) % 3;
                if (side == 0) ours.push_back(engineRun(picture, indices));
                else if (side == 1) liq_default.push_back(liqRun(picture, rgba, indices, 4));
                else liq_fastest.push_back(liqRun(picture, rgba, indices, 10));
            }
        }
    }
    auto med = [](const std::vector<PaletteRun>& v, double PaletteRun::*field) {
        std::vector<double> x;
        for (const PaletteRun& r : v) x.push_back(r.*field);
        return median(x);
    };
    auto ratios = [&](const std::vector<PaletteRun>& peer, const std::string& name) {
        std::vector<double> q;
        for (std::size_t i = 0; i < peer.size() && i < ours.size(); ++i)
            q.push_back((peer[i].build + peer[i].map) / (ours[i].build + ours[i].map));
        state.counters["ratio_" + name] = median(q);
        state.counters["ratio_" + name + "_lo"] = q.empty() ? 0 : *std::min_element(q.begin(), q.end());
        state.counters["ratio_" + name + "_hi"] = q.empty() ? 0 : *std::max_element(q.begin(), q.end());
    };
    const std::pair<const char*, const std::vector<PaletteRun>*> sides[] = {
        {"glimmora", &ours}, {"liq_default", &liq_default}, {"liq_fastest", &liq_fastest}};
    for (const auto& [name, runs] : sides) {
        state.counters[std::string(name) + "_build_ms"] = med(*runs, &PaletteRun::build) * 1e3;
        state.counters[std::string(name) + "_map_ms"] = med(*runs, &PaletteRun::map) * 1e3;
        state.counters[std::string(name) + "_error"] = runs->empty() ? 0 : runs->back().error;
        state.counters[std::string(name) + "_colours"] = runs->empty() ? 0 : runs->back().colours;
    }
    ratios(liq_default, "default");
    ratios(liq_fastest, "fastest");
}

// The plain loop: the luminance of each pixel into R, G, B, one pixel at a time.
void plainRgbToGrey(u8* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const int g = int((0.11 * p[3] + 0.59 * p[2]) + 0.3 * p[1]);
        p[1] = p[2] = p[3] = u8(g);
    }
}

void rgbToGreyVsPlainLoop(benchmark::State& state, DataSet set) {
    const std::vector<u8>& picture = sourcePicture(set).argb;
    std::vector<u8> a = picture, b = picture;
    auto ours = [&] { blockrgba8ToGray(a.data(), H, W, W * 4, 0); };
    auto peer = [&] { plainRgbToGrey(b.data(), PIXELS); };
    auto restore = [&](bool our_turn) {
        std::vector<u8>& target = our_turn ? a : b;
        std::memcpy(target.data(), picture.data(), target.size());
    };
    ours();
    peer();
    const double differ = std::memcmp(a.data(), b.data(), a.size()) != 0;
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(11), restore, ours, peer);
    report(state, t, "plain", double(PIXELS));
    state.counters["differ"] = differ;
}

const bool registered = [] {
    for (DataSet set : DATA_SETS) {
        registerComparison(std::string("PaletteVsLibimagequant/") + dataSetName(set), paletteVsLibimagequant, set);
    }
    for (DataSet set : DATA_SETS) {
        registerComparison(std::string("RgbToGreyVsPlainLoop/") + dataSetName(set), rgbToGreyVsPlainLoop, set);
    }
    return true;
}();

}  // namespace
