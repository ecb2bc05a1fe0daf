// Region alphas:
//
// 1. writeAlphas of a 10,000 x 10,000 grey store in 256 x 256 tiles (a
//    RASTER) for three regions: a rectangle (most of the picture), a
//    1,000-vertex polygon (a wavy star over the picture) and a mask region
//    with soft edge 8 (the feathered cut-out selection of bench_pictures.h
//    scaled up to 10,000 x 10,000 and cut at half opacity). No library writes
//    region coverage into tiles; the figure is the time and the throughput.
//    The written store is checked first: the rectangle's and the polygon's
//    coverage at pixel centres, and the mask's box filter, on sample rows.
// 2. The soft-edge loader (a 4096 x 4096 buffer at once) side by side with a
//    plain two-pass box filter over the same mask as bytes (a sliding sum of
//    9 columns, then of 9 rows, 255 x count / 81): outputs compared byte for
//    byte first.
//
// Times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 3);
// ratio = plain time / our time (above 1 the loader is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using namespace benchpics;

constexpr int N = 10000;
constexpr std::size_t AREA = std::size_t(N) * N;
constexpr int TILE_SIDE = 256;
constexpr int SOFT = 8;
constexpr int L = 4096;  // the side of the loader comparison

using Bytes = std::vector<u8>;

// The cut-out selection as 0/1 bytes, side n.
Bytes cutoutMask(int n) {
    const std::vector<u8>& m = maskPicture(LAYER);
    Bytes out(std::size_t(n) * n);
    for (int y = 0; y < n; ++y) {
        const int sy = static_cast<int>(std::int64_t{y} * H / n);
        for (int x = 0; x < n; ++x) out[std::size_t(y) * n + x] = m[std::size_t(sy) * W + std::int64_t{x} * W / n] >= 128;
    }
    return out;
}

std::unique_ptr<PIX_MAP> maskOf(const Bytes& b, int n) {
    auto mask = std::make_unique<PIX_MAP>(nullptr);
    const BBOX box(0, 0, n - 1, n - 1);
    const BBOX rb = PIX_MAP::rowBBoxFor(box);
    BIT_ROW_ARRAY* rows = PIX_MAP::newRows(PIX_MAP::wordsFor(box), n, nullptr, "bench");
    for (int y = 0; y < n; ++y) {
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(y));
        for (int x = 0; x < n; ++x)
            if (b[std::size_t(y) * n + x]) row->setBit(x - rb.left);
    }
    mask->_setRows(rows, rb, box, FALSE);
    return mask;
}

// A star of 1,000 vertices with wavy arms around the picture's centre.
std::unique_ptr<GEOM_COMP> starPolygon() {
    std::vector<FLOAT_POINT> points(1000);
    for (int k = 0; k < 1000; ++k) {
        const double a = 2 * M_PI * k / 1000;
        const double r = (k % 2 ? 0.47 : 0.33 + 0.05 * std::sin(7 * a)) * N;
        points[std::size_t(k)] = FLOAT_POINT(static_cast<float>(N / 2 + r * std::cos(a)) + 0.25f,
                                             static_cast<float>(N / 2 + r * std::sin(a)) + 0.25f);
    }
    return std::unique_ptr<GEOM_COMP>(POLYSTR::create(TRUE, points.data(), 1000));
}

// Even-odd coverage of a pixel centre by a closed polygon.
bool insidePolygon(const std::vector<FLOAT_POINT>& p, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double yi = p[i].y, yj = p[j].y;
        if ((yi > y) != (yj > y) && x < (p[j].x - p[i].x) * (y - yi) / (yj - yi) + p[i].x) in = !in;
    }
    return in;
}

RASTER* greyStore() {
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store->createBlank(N, N, GRAY8, TILE_SIDE, TILE_SIDE, 255);
    return store;
}

// Row y of the store.
Bytes storeRow(RASTER* store, int y) {
    Bytes row(N);
    store->copyToPixelBuffer(GRAY8, BBOX(y, 0, N - 1, y), reinterpret_cast<char*>(row.data()), TRUE);
    return row;
}

void loadNote(benchmark::State& state) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) state.counters["load_avg"] = load[0];
}

// floor(255 x count / 81) of the 9 x 9 square centred on each pixel, in two
// passes of sliding sums.
void plainBoxFilter(const Bytes& in, int n, Bytes& out) {
    const int r = SOFT / 2;
    std::vector<std::int32_t> horizontal(std::size_t(n) * n);
    for (int y = 0; y < n; ++y) {
        const u8* s = &in[std::size_t(y) * n];
        std::int32_t* h = &horizontal[std::size_t(y) * n];
        std::int32_t sum = 0;
        for (int x = 0; x <= r && x < n; ++x) sum += s[x];
        for (int x = 0; x < n; ++x) {
            h[x] = sum;
            if (x + r + 1 < n) sum += s[x + r + 1];
            if (x - r >= 0) sum -= s[x - r];
        }
    }
    out.assign(std::size_t(n) * n, 0);
    std::vector<std::int32_t> column(std::size_t(n), 0);
    for (int y = 0; y <= r && y < n; ++y)
        for (int x = 0; x < n; ++x) column[std::size_t(x)] += horizontal[std::size_t(y) * n + x];
    for (int y = 0; y < n; ++y) {
        u8* o = &out[std::size_t(y) * n];
        for (int x = 0; x < n; ++x) o[x] = static_cast<u8>(255 * column[std::size_t(x)] / 81);
        if (y + r + 1 < n)
            for (int x = 0; x < n; ++x) column[std::size_t(x)] += horizontal[std::size_t(y + r + 1) * n + x];
        if (y - r >= 0)
            for (int x = 0; x < n; ++x) column[std::size_t(x)] -= horizontal[std::size_t(y - r) * n + x];
    }
}

void BM_WriteAlphas(benchmark::State& state, const char* kind) {
    benchSession();
    const std::string k = kind;
    std::unique_ptr<RASTER> store(greyStore());
    std::unique_ptr<GEOM_COMP> shape;
    Bytes mask_bytes;
    if (k == "rectangle") {
        shape.reset(RECTANGLE::create(LONG_POINT(500, 700), LONG_POINT(9500, 9300)));
    } else if (k == "polygon") {
        shape = starPolygon();
    } else {
        mask_bytes = cutoutMask(N);
        shape = maskOf(mask_bytes, N);
    }
    std::unique_ptr<REGION> region(REGION::create(shape.get(), "bench"));
    if (k == "mask") region->setSoftEdge(SOFT);
    std::vector<char> buffer(std::size_t(TILE_SIDE) * TILE_SIDE);
    auto ours = [&] {
        region->writeAlphas(store.get(), buffer.data(), static_cast<std::int64_t>(buffer.size()),
                            BBOX(0, 0, N - 1, N - 1), FALSE, nullptr);
    };
    ours();
    if (statusFailed()) {
        state.SkipWithError(statusMessage());
        clearError();
        return;
    }
    // Sample rows checked against coverage computed here.
    std::vector<FLOAT_POINT> star;
    if (k == "polygon") {
        for (int i = 0; i < 1000; ++i) {
            const double a = 2 * M_PI * i / 1000;
            const double r = (i % 2 ? 0.47 : 0.33 + 0.05 * std::sin(7 * a)) * N;
            star.emplace_back(static_cast<float>(N / 2 + r * std::cos(a)) + 0.25f,
                              static_cast<float>(N / 2 + r * std::sin(a)) + 0.25f);
        }
    }
    std::int64_t differ = 0;
    for (int y : {0, 699, 700, 1234, 5000, 7777, 9299, 9300, 9999}) {
        const Bytes row = storeRow(store.get(), y);
        for (int x = 0; x < N; ++x) {
            int expected = 0;
            if (k == "rectangle") {
                expected = x >= 500 && x < 9500 && y >= 700 && y < 9300 ? 255 : 0;
            } else if (k == "polygon") {
                expected = insidePolygon(star, x + 0.5, y + 0.5) ? 255 : 0;
            } else {
                int count = 0;
                for (int yy = y - SOFT / 2; yy <= y + SOFT / 2; ++yy)
                    for (int xx = x - SOFT / 2; xx <= x + SOFT / 2; ++xx)
                        if (xx >= 0 && yy >= 0 && xx < N && yy < N) count += mask_bytes[std::size_t(yy) * N + xx];
                expected = 255 * count / 81;
            }
            differ += row[std::size_t(x)] != expected;
        }
    }
    // The polygon's float centre tests may disagree with the scan converter's
    // single-precision crossings on a pixel or two per row.
    if (differ > (k == "polygon" ? 18 : 0)) {
        state.SkipWithError(("alphas differ at " + std::to_string(differ) + " sampled pixels").c_str());
        return;
    }
    state.counters["sample_differ"] = double(differ);
    std::vector<double> times;
    for (auto _ : state) {
        for (int r = 0; r < rounds(3); ++r) {
            const auto a = std::chrono::steady_clock::now();
            ours();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
    }
    state.counters["glimmora_ms"] = median(times) * 1e3;
    state.counters["glimmora_Mpx/s"] = double(AREA) / median(times) / 1e6;
    loadNote(state);
}

void BM_SoftEdgeLoader(benchmark::State& state) {
    benchSession();
    const Bytes in = cutoutMask(L);
    std::unique_ptr<PIX_MAP> mask = maskOf(in, L);
    std::vector<char> ours_bytes(std::size_t(L) * L);
    Bytes plain;
    const BBOX box(0, 0, L - 1, L - 1);
    auto ours = [&] { mask->loadInteriorWithSoftEdge(GRAY8, ours_bytes.data(), box, SOFT, FALSE, 1); };
    auto peer = [&] { plainBoxFilter(in, L, plain); };
    ours();
    peer();
    std::int64_t differ = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) differ += static_cast<u8>(ours_bytes[i]) != plain[i];
    if (statusFailed() || differ) {
        state.SkipWithError(("outputs differ at " + std::to_string(differ) + " pixels").c_str());
        clearError();
        return;
    }
    state.counters["differ"] = 0;
    for (auto _ : state) {
        const SideBySide t = interleave(rounds(3), [](bool) {}, ours, peer);
        report(state, t, "plain_box", double(L) * L);
    }
    loadNote(state);
}

const bool registered = [] {
    for (const char* kind : {"rectangle", "polygon", "mask"})
        registerComparison(std::string("Region/writeAlphas/") + kind, BM_WriteAlphas, kind);
    registerComparison("Region/softEdgeLoader/cutout", BM_SoftEdgeLoader);
    return true;
}();

}  // namespace
