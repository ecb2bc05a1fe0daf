// What every side-by-side benchmark shares: the three pictures it runs on and
// the interleaved timing of the two sides.
//
// Pictures, 4096 x 4096 premultiplied A, R, G, B bytes, generated in code the
// same way every run:
//   random  uniform random alpha, colour bytes uniform up to it; the source
//           and the destination are two such pictures.
//   layer   a natural cut-out layer: smooth multi-octave colour with a little
//           grain under a feathered cut-out alpha (large opaque and clear
//           areas, soft edges), over an opaque photograph-like destination.
//   opaque  the layer's colour with every alpha 255, over the same destination.
//
//   masks   an 8-bit selection beside each picture: a feathered cut-out of
//           its own for the layer and the opaque sets, random bytes for the
//           random one.
//
// Timing: each round restores what the sides write (outside the timed
// region), then times both sides, the order alternating from round to round.
// Reported: the median time of each side, and the median, lowest and highest
// of the per-round ratios (peer time / our time): above 1 we are faster.
// The tile benchmarks, which run more than two sides, time each run from
// emptied caches (timed below) and keep the pictures as square pages, as a
// store does (toPages, fromPages).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace benchpics {

using u8 = std::uint8_t;

inline constexpr int W = 4096, H = 4096;
inline constexpr std::size_t PIXELS = std::size_t(W) * H;

enum DataSet { RANDOM, LAYER, OPAQUE };
inline constexpr DataSet DATA_SETS[] = {RANDOM, LAYER, OPAQUE};
inline const char* dataSetName(DataSet d) { return d == RANDOM ? "random" : d == LAYER ? "layer" : "opaque"; }

// A, R, G, B bytes, premultiplied.
struct Picture {
    std::vector<u8> argb;
};

// The source and destination pictures of a data set (built on first use).
const Picture& sourcePicture(DataSet d);
const Picture& destinationPicture(DataSet d);

// The opaque photograph-like picture under the layer and opaque sets; the
// tile benchmarks put every data set's source over it (their writers keep
// the destination's alpha, where pixman's OVER would change it).
inline const Picture& opaqueDestination() { return destinationPicture(LAYER); }

// The 8-bit mask of a data set, one byte a pixel (built on first use).
const std::vector<u8>& maskPicture(DataSet d);

// The same pixels as CMYKA8 (A, C, M, Y, K), the inks against the alpha with
// half the common ink taken as black.
std::vector<u8> toCmyka(const Picture& p);
// A, R, G, B bytes as pixman's a8r8g8b8 words.
std::vector<std::uint32_t> toWords(const std::vector<u8>& argb);

// Shares of a picture's pixels with alpha 255 and alpha 0.
struct AlphaShares {
    double opaque, clear;
};
AlphaShares alphaShares(const Picture& p);

// Rounds per comparison: GLIMMORA_BENCH_ROUNDS, else `fallback`.
inline int rounds(int fallback) {
    const char* e = std::getenv("GLIMMORA_BENCH_ROUNDS");
    const int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : fallback;
}

struct SideBySide {
    std::vector<double> ours, peer;  // seconds per round
};

// Times `ours` and `peer` over `count` rounds; restore(true) before ours,
// restore(false) before peer, both outside the timed region.
template <class Restore, class Ours, class Peer>
SideBySide interleave(int count, Restore&& restore, Ours&& ours, Peer&& peer) {
    SideBySide t;
    auto timed = [](auto&& fn) {
        const auto a = std::chrono::steady_clock::now();
        fn();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    };
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool our_turn = (k == 0) == (r % 2 == 0);
            restore(our_turn);
            if (our_turn) t.ours.push_back(timed(ours));
            else t.peer.push_back(timed(peer));
        }
    }
    return t;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
// Highest minus lowest, as a percentage of the median.
inline double spreadPercent(const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return (*hi - *lo) / median(v) * 100.0;
}

// Counters: <ours>_ms and <peer>_ms (medians), ratio (median of the per-round
// peer / ours), ratio_lo and ratio_hi (their lowest and highest), and the
// throughput of each side in Mpixel/s when `pixels` is given.
inline void report(benchmark::State& state, const SideBySide& t, const std::string& peer, double pixels = 0) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < t.ours.size() && i < t.peer.size(); ++i) ratios.push_back(t.peer[i] / t.ours[i]);
    const double ours = median(t.ours), theirs = median(t.peer);
    state.counters["glimmora_ms"] = ours * 1e3;
    state.counters[peer + "_ms"] = theirs * 1e3;
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_lo"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_hi"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    if (pixels > 0) {
        state.counters["glimmora_Mpx/s"] = pixels / ours / 1e6;
        state.counters[peer + "_Mpx/s"] = pixels / theirs / 1e6;
    }
}

// Registers one comparison: a single iteration (the rounds are inside it).
template <class Fn, class... Args>
void registerComparison(const std::string& name, Fn fn, Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Iterations(1)->Unit(benchmark::kMillisecond);
}

// The picture's pixels of bytes_per_pixel bytes as square pages of side
// tile, page after page, row by row, and back.
void toPages(const std::vector<u8>& picture, std::vector<u8>& pages, int tile, int bytes_per_pixel);
void fromPages(const std::vector<u8>& pages, std::vector<u8>& picture, int tile, int bytes_per_pixel);

// The largest difference of one byte between the engine's A, R, G, B bytes
// and pixman's words, and how many bytes differ by more than one level.
struct Difference {
    int largest = 0;
    std::int64_t over_one = 0;
};
Difference compare(const std::vector<u8>& ours, const std::vector<std::uint32_t>& theirs);

// A, R, G, B bytes as R, G, B, A (libvips' band order).
std::vector<u8> toRgba(const std::vector<u8>& argb);
// Counters: "differ", the share of the n bytes that differ, and "max_diff",
// the largest difference of one byte.
void compareBytes(benchmark::State& state, const std::vector<u8>& ours, const u8* theirs, std::size_t n);

// Writes a buffer larger than the processor's caches, so that every timed
// run starts from the same cold caches whatever ran before it.
void evictCaches();

// One timed run on a destination of `bytes` bytes restored from `pristine`
// before the clock starts, the caches emptied first.
template <class Run>
void timed(std::vector<double>& times, void* destination, const void* pristine, std::size_t bytes, Run run) {
    evictCaches();
    std::memcpy(destination, pristine, bytes);
    const auto t0 = std::chrono::steady_clock::now();
    run();
    benchmark::ClobberMemory();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace benchpics
