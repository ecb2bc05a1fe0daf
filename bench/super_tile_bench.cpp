// Box means read through SUPER_TILE side by side with libvips vips_conv on a
// box mask, one thread each, on a 4096 x 3072 RGBA8 store (RASTER, 128 x 128
// tiles) holding the first 3072 rows of the pictures of bench_pictures.h.
//
// Ours walks the store tile by tile and row by row as a neighbourhood effect
// does: each row of a tile is one row vector handed to the super tile, whose
// first matrix (k columns of k pixels) is summed into k column sums; every
// further pixel takes the one column that enters (loadNextLine) and drops the
// one that leaves. The mean of each channel is (sum + n / 2) / n with n = k x
// k, written into a plain buffer of the whole picture.
// libvips: vips_conv with a k x k mask of ones, scale k x k, integer
// precision, evaluated into memory.
//
// Outputs are compared first, away from the picture's border (the super tile
// reads zeros past the store, libvips copies the edge): "max_diff" is the
// largest difference of one byte between the two, "over_one" the share of
// bytes that differ by more than one level; the quality of each side is its
// largest difference from the exact rounded mean, computed here with running
// sums ("ours_vs_exact", "vips_vs_exact"). libvips runs at its fastest
// setting (integer precision, whose fixed-point path may leave a level).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/super_tile.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using namespace benchpics;

constexpr int BH = 3072;  // the store's height
constexpr std::size_t BOX_PIXELS = std::size_t(W) * BH;

[[noreturn]] void failed(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

// The k x k box mean of every pixel of the store into out (A, R, G, B bytes,
// W x BH), read through the super tile. The matrix size is a constant of the
// effect, as it is of a compiled filter.
template <int k>
void boxMeanThroughSuperTile(RASTER* store, std::vector<u8>& out) {
    SUPER_TILE super;
    super.initExtensions(store, RGBA8, LONG_POINT(k / 2, k / 2), k, k);
    if (statusFailed()) failed("glimmora");
    std::uint32_t rows = 0, columns = 0;
    store->viewTileCounts(&rows, &columns);
    constexpr std::uint32_t n = k * k;
    std::vector<std::int32_t> matrix(std::size_t{n} * 4);
    std::int32_t line[k * 4];
    std::uint32_t sums[k][4];  // a ring of column sums
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(rows); ++r) {
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(columns); ++c) {
            TILE* tile = nullptr;
            store->viewPreviousTile(r, c, &tile);
            if (statusFailed()) failed("glimmora");
            super.attachTile(tile);
            std::int32_t ox = 0, oy = 0, tw = 0, th = 0;
            tile->viewOrigin(&ox, &oy);
            tile->viewSize(&tw, &th);
            tw = std::min(tw, W - ox);
            th = std::min(th, BH - oy);
            PIX_VEC vec(4, RGBA8, tw, nullptr);
            vec.setX(ox);
            for (std::int32_t y = 0; y < th; ++y) {
                vec.setY(oy + y);
                std::int32_t count = 0;
                super.initForPixVec(&vec, &count, matrix.data(), FALSE);
                if (statusFailed()) failed("glimmora");
                // Values and sums are kept apart from the output bytes, so
                // that writing a byte does not make the compiler read them
                // again.
                std::uint32_t window[4] = {0, 0, 0, 0};
                for (int i = 0; i < k; ++i) {
                    for (int ch = 0; ch < 4; ++ch) {
                        std::uint32_t sum = 0;
                        for (int j = 0; j < k; ++j) sum += static_cast<std::uint32_t>(matrix[(i * k + j) * 4 + ch]);
                        sums[i][ch] = sum;
                        window[ch] += sum;
                    }
                }
                u8* o = &out[(std::size_t(oy + y) * W + ox) * 4];
                u8 mean[4];
                for (int ch = 0; ch < 4; ++ch) mean[ch] = static_cast<u8>((window[ch] + n / 2) / n);
                std::memcpy(o, mean, 4);
                for (std::int32_t p = 1, oldest = 0; p <= count; ++p, oldest = oldest + 1 == k ? 0 : oldest + 1) {
                    super.loadNextLine(line);
                    o += 4;
                    for (int ch = 0; ch < 4; ++ch) {
                        std::uint32_t sum = 0;
                        for (int j = 0; j < k; ++j) sum += static_cast<std::uint32_t>(line[j * 4 + ch]);
                        window[ch] += sum - sums[oldest][ch];
                        sums[oldest][ch] = sum;
                        mean[ch] = static_cast<u8>((window[ch] + n / 2) / n);
                    }
                    std::memcpy(o, mean, 4);
                }
            }
            store->releaseTile(tile);
        }
    }
}

// The exact rounded k x k mean of the inner pixels of the picture (the first
// BH rows of src), kept where a pixel's whole box lies inside; the border
// stays 0. Running column sums over the rows, then a running window.
std::vector<u8> exactBoxMean(const std::vector<u8>& src, int k) {
    std::vector<u8> out(BOX_PIXELS * 4, 0);
    const int r = k / 2, n = k * k;
    std::vector<std::int32_t> columns(std::size_t(W) * 4, 0);
    for (int y = 0; y < BH; ++y) {
        for (std::size_t i = 0; i < std::size_t(W) * 4; ++i) {
            columns[i] += src[std::size_t(y) * W * 4 + i];
            if (y >= k) columns[i] -= src[std::size_t(y - k) * W * 4 + i];
        }
        if (y < k - 1) continue;
        u8* o = &out[(std::size_t(y - r) * W) * 4];
        for (int ch = 0; ch < 4; ++ch) {
            std::int32_t window = 0;
            for (int x = 0; x < W; ++x) {
                window += columns[std::size_t(x) * 4 + ch];
                if (x >= k) window -= columns[std::size_t(x - k) * 4 + ch];
                if (x >= k - 1) o[std::size_t(x - r) * 4 + ch] = static_cast<u8>((window + n / 2) / n);
            }
        }
    }
    return out;
}

// Largest byte difference of two results over the pixels whose box lies
// inside the picture, and how many bytes differ by more than one level.
struct InnerDifference {
    int largest = 0;
    double over_one = 0;
};
InnerDifference innerDifference(const u8* a, const u8* b, int k) {
    InnerDifference d;
    std::int64_t over = 0, compared = 0;
    for (int y = k / 2; y < BH - k / 2; ++y) {
        for (std::size_t i = (std::size_t(y) * W + k / 2) * 4; i < (std::size_t(y) * W + W - k / 2) * 4; ++i) {
            const int e = std::abs(int(a[i]) - int(b[i]));
            d.largest = std::max(d.largest, e);
            over += e > 1;
            ++compared;
        }
    }
    d.over_one = double(over) / double(compared);
    return d;
}

void boxMeanVsVipsConv(benchmark::State& state, DataSet set, int k) {
    benchSession();
    const std::vector<u8>& src = sourcePicture(set).argb;  // the first BH rows are used
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store->createBlank(W, BH, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, BH - 1), const_cast<char*>(reinterpret_cast<const char*>(src.data())),
                          FALSE);
    store->commit();
    if (statusFailed()) failed("glimmora");
    VipsImage* vsrc = vips_image_new_from_memory(src.data(), BOX_PIXELS * 4, W, BH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* mask = vips_image_new_matrix(k, k);
    for (int y = 0; y < k; ++y) {
        for (int x = 0; x < k; ++x) *VIPS_MATRIX(mask, x, y) = 1.0;
    }
    vips_image_set_double(mask, "scale", double(k * k));
    vips_image_set_double(mask, "offset", 0.0);

    std::vector<u8> ours_out(BOX_PIXELS * 4);
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
    auto restore = [&](bool ours) {
        if (!ours) {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto ours = [&] { k == 3 ? boxMeanThroughSuperTile<3>(store, ours_out) : boxMeanThroughSuperTile<7>(store, ours_out); };
    auto peer = [&] {
        VipsImage* out = nullptr;
        if (vips_conv(vsrc, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr)) failed("vips");
        vips_out = vips_image_write_to_memory(out, &vips_size);
        g_object_unref(out);
    };
    ours();
    peer();
    if (vips_size != ours_out.size()) {
        std::fprintf(stderr, "vips_conv gave %zu bytes, not %zu\n", vips_size, ours_out.size());
        std::abort();
    }
    const auto* theirs = static_cast<const u8*>(vips_out);
    const InnerDifference between = innerDifference(ours_out.data(), theirs, k);
    state.counters["max_diff"] = between.largest;
    state.counters["over_one"] = between.over_one;
    const std::vector<u8> exact = exactBoxMean(src, k);
    state.counters["ours_vs_exact"] = innerDifference(ours_out.data(), exact.data(), k).largest;
    state.counters["vips_vs_exact"] = innerDifference(theirs, exact.data(), k).largest;
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", double(BOX_PIXELS));
    g_free(vips_out);
    g_object_unref(mask);
    g_object_unref(vsrc);
    delete store;
}

const bool registered = [] {
    for (int k : {3, 7}) {
        for (DataSet set : DATA_SETS) {
            registerComparison("SuperTileBoxMean" + std::to_string(k) + "x" + std::to_string(k) + "VsVipsConv/" +
                                   dataSetName(set),
                               boxMeanVsVipsConv, set, k);
        }
    }
    return true;
}();

}  // namespace
