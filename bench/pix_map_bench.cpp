// Bit masks of 10,000 x 10,000 pixels, side by side with plain byte-per-pixel
// code (no library has these operations on bit masks):
//
// 1. expandBy(8): the square dilation, word-wide, against a separable max
//    filter over a byte mask (17 taps a row, then 17 a column).
// 2. shrinkBy(8): eight plus-shaped erosions, word-wide, against eight
//    erosion passes over a byte mask.
// 3. growContig: the four-connected region of one seed over a store (RASTER,
//    RGBA8, 256 x 256 tiles, 4096 x 4096 to keep the shared machine's memory
//    in bounds) through a threshold filter on its grey, against a plain
//    breadth-first search with a queue over the same grey bytes.
//
// Masks and stores: "cutout", the feathered cut-out selection of
// bench_pictures.h scaled up to 10,000 x 10,000 and cut at half opacity (large
// solid areas, long smooth edges); "noise", uniform random bits (half set).
// The grow runs on "noise" (random grey bytes, 62 % accepted: one ragged
// component spanning the picture) and on "maze" (a perfect maze of 3-pixel
// corridors: one winding component through the whole picture).
//
// Outputs are compared first (the benchmark stops with an error when they
// differ); times are medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS,
// default 3), and ratio = plain time / our time (above 1 the masks are
// faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/model/session/session.h"
#include "engine/pixels/kernels/filter.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int N = 10000;
constexpr std::size_t AREA = std::size_t(N) * N;
// The side of the grow's pictures.
constexpr int G = 4096;
constexpr std::size_t G_AREA = std::size_t(G) * G;

// A byte mask (0 or 1) of N x N.
using Bytes = std::vector<u8>;

Bytes cutoutMask() {
    const std::vector<u8>& m = maskPicture(LAYER);
    Bytes out(AREA);
    for (int y = 0; y < N; ++y) {
        const int sy = static_cast<int>(std::int64_t{y} * H / N);
        for (int x = 0; x < N; ++x) out[std::size_t(y) * N + x] = m[std::size_t(sy) * W + std::int64_t{x} * W / N] >= 128;
    }
    return out;
}

Bytes noiseMask() {
    Bytes out(AREA);
    std::mt19937_64 rng(11);
    for (std::size_t i = 0; i < AREA; i += 64) {
        const std::uint64_t r = rng();
        for (std::size_t k = 0; k < 64 && i + k < AREA; ++k) out[i + k] = (r >> k) & 1;
    }
    return out;
}

// A mask from bytes: rows for the whole square under the margin rule.
std::unique_ptr<PIX_MAP> maskOf(const Bytes& b) {
    auto mask = std::make_unique<PIX_MAP>(nullptr);
    const BBOX box(0, 0, N - 1, N - 1);
    const BBOX rb = PIX_MAP::rowBBoxFor(box);
    BIT_ROW_ARRAY* rows = PIX_MAP::newRows(PIX_MAP::wordsFor(box), N, nullptr, "bench");
    for (int y = 0; y < N; ++y) {
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(y));
        std::uint32_t* w = row->viewWords();
        for (int x = 0; x < N; ++x)
            if (b[std::size_t(y) * N + x]) w[(x - rb.left) >> 5] |= 0x80000000u >> ((x - rb.left) & 31);
    }
    mask->_setRows(rows, rb, box, FALSE);
    mask->_updateBBox();
    return mask;
}

// The mask's pixels over (-pad, -pad) .. (n - 1 + pad) as bytes.
Bytes bytesOf(PIX_MAP* mask, int pad, int n = N) {
    const int side = n + 2 * pad;
    Bytes out(std::size_t(side) * side, 0);
    const BBOX rb = mask->viewRowBBox();
    PIX_MAP::forEachRun(mask->viewRows(), [&](std::int32_t r, std::int32_t start, std::int32_t length) {
        const int y = rb.top + r + pad;
        for (int c = start; c < start + length; ++c) {
            const int x = rb.left + c + pad;
            if (x >= 0 && x < side && y >= 0 && y < side) out[std::size_t(y) * side + x] = 1;
        }
    });
    return out;
}

// ----- The plain byte-mask sides

// Separable dilation by a (2n + 1)^2 square into a picture padded by n.
void plainDilate(const Bytes& in, int n, Bytes& out) {
    const int side = N + 2 * n;
    Bytes rows(std::size_t(N) * side, 0);
    for (int y = 0; y < N; ++y) {
        const u8* src = &in[std::size_t(y) * N];
        u8* dst = &rows[std::size_t(y) * side];
        for (int x = 0; x < side; ++x) {
            u8 v = 0;
            for (int k = x - 2 * n; k <= x; ++k)
                if (k >= 0 && k < N) v |= src[k];
            dst[x] = v;
        }
    }
    out.assign(std::size_t(side) * side, 0);
    for (int y = 0; y < side; ++y) {
        u8* dst = &out[std::size_t(y) * side];
        for (int k = y - 2 * n; k <= y; ++k) {
            if (k < 0 || k >= N) continue;
            const u8* src = &rows[std::size_t(k) * side];
            for (int x = 0; x < side; ++x) dst[x] |= src[x];
        }
    }
}

// n plus-shaped erosions (outside the picture clear), padded by pad.
void plainErode(const Bytes& in, int n, int pad, Bytes& out) {
    Bytes a = in, b(AREA);
    for (int round = 0; round < n; ++round) {
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const std::size_t i = std::size_t(y) * N + x;
                b[i] = a[i] && x > 0 && a[i - 1] && x + 1 < N && a[i + 1] && y > 0 && a[i - N] && y + 1 < N && a[i + N];
            }
        a.swap(b);
    }
    const int side = N + 2 * pad;
    out.assign(std::size_t(side) * side, 0);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) out[std::size_t(y + pad) * side + x + pad] = a[std::size_t(y) * N + x];
}

// Breadth-first search from the seed over grey >= threshold.
void plainFlood(const Bytes& grey, int threshold, int sx, int sy, Bytes& out) {
    constexpr int N = G;
    out.assign(G_AREA, 0);
    std::vector<std::uint32_t> queue;
    queue.reserve(1 << 20);
    const std::uint32_t seed = std::uint32_t(sy) * N + sx;
    out[seed] = 1;
    queue.push_back(seed);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t i = queue[head];
        const int x = static_cast<int>(i % N), y = static_cast<int>(i / N);
        auto visit = [&](std::uint32_t j) {
            if (!out[j] && grey[j] >= threshold) {
                out[j] = 1;
                queue.push_back(j);
            }
        };
        if (x > 0) visit(i - 1);
        if (x + 1 < N) visit(i + 1);
        if (y > 0) visit(i - N);
        if (y + 1 < N) visit(i + N);
    }
}

// ----- Grey pictures for the grow

Bytes noiseGrey() {
    Bytes out(G_AREA);
    std::mt19937_64 rng(5);
    for (std::size_t i = 0; i < G_AREA; i += 8) {
        const std::uint64_t r = rng();
        for (std::size_t k = 0; k < 8 && i + k < G_AREA; ++k) out[i + k] = static_cast<u8>(r >> (8 * k));
    }
    return out;
}

// A perfect maze of 3-pixel corridors and 1-pixel walls (cells of 4): open
// 200, walls 20.
Bytes mazeGrey() {
    constexpr int N = G;
    constexpr int C = N / 4;
    Bytes out(G_AREA, 20);
    auto open = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h && y < N; ++y)
            for (int x = x0; x < x0 + w && x < N; ++x) out[std::size_t(y) * N + x] = 200;
    };
    std::vector<u8> seen(std::size_t(C) * C, 0);
    std::vector<std::uint32_t> stack{0};
    seen[0] = 1;
    open(1, 1, 3, 3);
    std::mt19937 rng(3);
    while (!stack.empty()) {
        const std::uint32_t c = stack.back();
        const int cx = static_cast<int>(c % C), cy = static_cast<int>(c / C);
        int options[4], count = 0;
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            const int nx = cx + dx[k], ny = cy + dy[k];
            if (nx >= 0 && nx < C && ny >= 0 && ny < C && !seen[std::size_t(ny) * C + nx]) options[count++] = k;
        }
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const int k = options[rng() % count];
        const int nx = cx + dx[k], ny = cy + dy[k];
        seen[std::size_t(ny) * C + nx] = 1;
        open(nx * 4 + 1, ny * 4 + 1, 3, 3);
        // The wall between the two cells.
        open(std::min(cx, nx) * 4 + 1 + (dx[k] != 0 ? 3 : 0), std::min(cy, ny) * 4 + 1 + (dy[k] != 0 ? 3 : 0),
             dx[k] != 0 ? 1 : 3, dy[k] != 0 ? 1 : 3);
        stack.push_back(std::uint32_t(ny) * C + nx);
    }
    return out;
}

class THRESHOLD_FILTER : public FILTER {
public:
    explicit THRESHOLD_FILTER(int threshold) : FILTER(RGBA8), threshold_(threshold) {}
    Boolean passes(const std::int32_t* rgb) override { return rgb[0] >= threshold_ ? TRUE : FALSE; }
    void _initForFiltering() override {}

private:
    int threshold_;
};

RASTER* greyStore(const Bytes& grey) {
    benchSession();
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    store->createBlank(G, G, RGBA8, 256, 256, 255);
    Bytes argb(G_AREA * 4);
    for (std::size_t i = 0; i < G_AREA; ++i) {
        argb[4 * i] = 255;
        argb[4 * i + 1] = argb[4 * i + 2] = argb[4 * i + 3] = grey[i];
    }
    store->putPixelBuffer(RGBA8, BBOX(0, 0, G - 1, G - 1), reinterpret_cast<char*>(argb.data()), FALSE);
    store->commit();
    return store;
}

bool sameOrReport(benchmark::State& state, const Bytes& ours, const Bytes& theirs) {
    std::size_t differ = 0;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) differ += ours[i] != theirs[i];
    if (ours.size() != theirs.size() || differ) {
        state.SkipWithError(("outputs differ at " + std::to_string(differ) + " pixels").c_str());
        return false;
    }
    state.counters["differ"] = 0;
    return true;
}

void loadNote(benchmark::State& state) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) state.counters["load_avg"] = load[0];
}

void BM_Morphology(benchmark::State& state, bool expand, const char* set) {
    benchSession();
    const Bytes in = std::string(set) == "noise" ? noiseMask() : cutoutMask();
    const int n = 8, pad = expand ? n : 0;
    Bytes plain, ours_bytes;
    std::unique_ptr<PIX_MAP> mask;
    auto ours = [&] {
        if (expand) mask->expandBy(n);
        else mask->shrinkBy(n);
    };
    auto peer = [&] {
        if (expand) plainDilate(in, n, plain);
        else plainErode(in, n, pad, plain);
    };
    // Outputs first.
    mask = maskOf(in);
    ours();
    peer();
    if (!sameOrReport(state, bytesOf(mask.get(), pad), plain)) return;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(3),
            [&](bool our_turn) {
                if (our_turn) mask = maskOf(in);
            },
            ours, peer);
        report(state, t, "plain_bytes", double(AREA));
    }
    loadNote(state);
}

void BM_Grow(benchmark::State& state, const char* set) {
    benchSession();
    const bool maze = std::string(set) == "maze";
    const Bytes grey = maze ? mazeGrey() : noiseGrey();
    const int threshold = maze ? 128 : 97;  // noise: 62 % of the bytes pass
    const int sx = maze ? 2 : G / 2, sy = maze ? 2 : G / 2;
    std::unique_ptr<RASTER> store(greyStore(grey));
    THRESHOLD_FILTER filter(threshold);
    Bytes plain;
    std::unique_ptr<PIX_MAP> mask;
    auto seed = [&] {
        mask = std::make_unique<PIX_MAP>(nullptr);
        mask->_expandToInclude(BBOX(sy, sx, sx, sy));
        mask->viewRowAt(sy)->setBit(sx - mask->viewRowBBox().left);
        mask->_setShapeBBox(BBOX(sy, sx, sx, sy), TRUE);
    };
    auto ours = [&] { mask->growContig(store.get(), &filter, nullptr, nullptr); };
    auto peer = [&] { plainFlood(grey, threshold, sx, sy, plain); };
    seed();
    ours();
    peer();
    if (!sameOrReport(state, bytesOf(mask.get(), 0, G), plain)) return;
    std::int64_t count = 0;
    for (u8 v : plain) count += v;
    state.counters["region_px"] = double(count);
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(3),
            [&](bool our_turn) {
                if (our_turn) seed();
            },
            ours, peer);
        report(state, t, "plain_bfs", double(G_AREA));
    }
    loadNote(state);
}

const bool registered = [] {
    for (const char* set : {"cutout", "noise"}) {
        registerComparison(std::string("PixMap/expandBy8/") + set, BM_Morphology, true, set);
        registerComparison(std::string("PixMap/shrinkBy8/") + set, BM_Morphology, false, set);
    }
    for (const char* set : {"noise", "maze"}) registerComparison(std::string("PixMap/growContig/") + set, BM_Grow, set);
    return true;
}();

}  // namespace
