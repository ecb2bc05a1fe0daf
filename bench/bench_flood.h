// The plain floor of the region-grow benchmarks: a four-connected
// breadth-first flood over a picture's A, R, G, B bytes (W pixels a row,
// ROWS rows) with the colour filter's RGB test typed again.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_pictures.h"

namespace benchpics {

inline constexpr int ROWS = 3072;

// The flood: every pixel four-connected to the seed whose red, green and
// blue each lie within the seed's range (the colour filter's RGB ranges:
// value -/+ 255 x tolerance, truncated, clamped to 0 and 255). One byte a
// pixel in `inside`; answers the count.
inline std::int64_t flood(const std::vector<u8>& argb, int sx, int sy, float tolerance, std::vector<u8>& inside,
                          std::vector<std::int32_t>& queue) {
    const u8* seed = &argb[(std::size_t(sy) * W + sx) * 4];
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        const int l = static_cast<int>(seed[k + 1] - 255 * tolerance);
        const int h = static_cast<int>(seed[k + 1] + 255 * tolerance);
        lo[k] = l < 1 ? 0 : l;
        hi[k] = h > 255 ? 255 : h;
    }
    auto passes = [&](std::size_t i) {
        const u8* p = &argb[i * 4];
        return p[1] >= lo[0] && p[1] <= hi[0] && p[2] >= lo[1] && p[2] <= hi[1] && p[3] >= lo[2] && p[3] <= hi[2];
    };
    inside.assign(std::size_t(W) * ROWS, 0);
    queue.clear();
    const std::size_t start = std::size_t(sy) * W + sx;
    inside[start] = 1;
    queue.push_back(static_cast<std::int32_t>(start));
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::int32_t i = queue[head];
        const int x = i % W, y = i / W;
        auto visit = [&](std::int32_t j) {
            if (!inside[std::size_t(j)] && passes(std::size_t(j))) {
                inside[std::size_t(j)] = 1;
                queue.push_back(j);
            }
        };
        if (x > 0) visit(i - 1);
        if (x + 1 < W) visit(i + 1);
        if (y > 0) visit(i - W);
        if (y + 1 < ROWS) visit(i + W);
    }
    return static_cast<std::int64_t>(queue.size());
}

}  // namespace benchpics
