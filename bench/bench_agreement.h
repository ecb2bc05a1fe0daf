// How closely our result and a peer library's agree: the share of bytes that
// differ, the largest difference and the PSNR over the bytes both hold,
// centres aligned; set as the benchmark's counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace benchpics {

struct Agreement {
    double differ = 0, psnr = 99;
    int largest = 0;
};

// Compares `channels`-byte pixels of ours (ow x oh) and theirs (tw x th). With
// central_half only the central half of the common size is compared (edges
// that resamplers treat differently left out); otherwise the whole common
// size, and results of different sizes count as differing everywhere.
inline Agreement agreement(const std::vector<std::uint8_t>& ours, int ow, int oh, const std::uint8_t* theirs, int tw,
                           int th, int channels, bool central_half) {
    const int divisor = central_half ? 2 : 1;
    const int w = std::min(ow, tw) / divisor, h = std::min(oh, th) / divisor;
    const int ox = (ow - w) / 2, oy = (oh - h) / 2, tx = (tw - w) / 2, ty = (th - h) / 2;
    Agreement a;
    double squares = 0;
    std::size_t differ = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = &ours[(std::size_t(y + oy) * ow + ox) * channels];
        const std::uint8_t* q = theirs + (std::size_t(y + ty) * tw + tx) * channels;
        for (int i = 0; i < w * channels; ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            differ += d != 0;
            a.largest = std::max(a.largest, d);
            squares += double(d) * d;
        }
    }
    const double n = std::max(double(w) * h * channels, 1.0);
    a.differ = central_half || (ow == tw && oh == th) ? double(differ) / n : 1.0;
    a.psnr = squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (squares / n));
    return a;
}

inline void setAgreementCounters(benchmark::State& state, const Agreement& a) {
    state.counters["differ"] = a.differ;
    state.counters["max_diff"] = a.largest;
    state.counters["psnr_db"] = a.psnr;
}

}  // namespace benchpics
