// Pictures, layouts and timing shared by the benchmarks that compare tile
// routines with pixman.
//
// Pictures look like real ones: a smooth opaque photograph as the
// destination, and a layer over it that is
//   - "opaque": smooth photographic colour, fully opaque;
//   - "cutout": smooth colour cut out by discs with feathered edges (large
//     opaque and clear areas);
//   - "random": random premultiplied bytes with a share of opaque and clear
//     pixels.
// The engine's RGBA8 bytes are A, R, G, B; pixman's a8r8g8b8 are native
// 32-bit words of the same pixels. Times are medians of repeats that run the
// sides in turn, each from emptied caches on a destination restored outside
// the timed region.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace benchpictures {

using u8 = std::uint8_t;

enum LAYER { OPAQUE_LAYER, CUTOUT_LAYER, RANDOM_LAYER };

// Smooth photographic colour: low-frequency waves per channel.
inline void photoColour(int x, int y, int seed, u8* rgb) {
    for (int c = 0; c < 3; ++c) {
        const double v = 128.0 + 60.0 * std::sin(x * (0.0021 + 0.0007 * c) + y * 0.0013 * (c + 1) + seed) +
                         50.0 * std::cos((x - y) * 0.0009 * (c + 2) + 0.3 * seed) + 12.0 * std::sin(x * 0.05 + y * 0.031);
        rgb[c] = static_cast<u8>(std::clamp(v, 0.0, 255.0));
    }
}

// The cut-out layer's alpha at (x, y): discs with a 24-pixel feather, placed
// for a 4096 x 4096 picture.
inline u8 cutoutAlpha(int x, int y) {
    struct DISC {
        double cx, cy, r;
    };
    static const DISC discs[] = {{900, 1000, 700}, {2900, 1200, 900}, {1700, 3000, 1000}, {3500, 3400, 450}};
    double best = 0.0;
    for (const DISC& d : discs) {
        const double dist = std::hypot(x - d.cx, y - d.cy);
        best = std::max(best, std::clamp((d.r - dist) / 24.0, 0.0, 1.0));
    }
    return static_cast<u8>(best * 255.0 + 0.5);
}

struct PICTURE_PAIR {
    std::vector<u8> source, destination;  // A, R, G, B bytes
};

// A layer of the kind over an opaque photograph, width x height.
inline PICTURE_PAIR makePictures(LAYER layer, int width, int height) {
    PICTURE_PAIR p;
    const std::size_t pixels = std::size_t(width) * height;
    p.source.resize(pixels * 4);
    p.destination.resize(pixels * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (std::size_t(y) * width + x) * 4;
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

// An 8-bit mask of the layer's kind: a selection as the engine's masks hold
// it for the photographic layers (an ellipse, full inside and empty outside,
// with a 48-pixel feather), random bytes for the random one.
inline std::vector<u8> makeMask(LAYER layer, int width, int height) {
    std::vector<u8> mask(std::size_t(width) * height);
    std::mt19937 rng(11);
    const double rx = width * 0.42, ry = height * 0.36;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            u8& m = mask[std::size_t(y) * width + x];
            if (layer == RANDOM_LAYER) {
                m = static_cast<u8>(rng());
                continue;
            }
            const double dx = (x - width * 0.5) / rx, dy = (y - height * 0.5) / ry;
            const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 48.0;
            m = static_cast<u8>(std::clamp(inside, 0.0, 1.0) * 255.0 + 0.5);
        }
    }
    return mask;
}

inline void toPixman(const std::vector<u8>& argb, std::vector<std::uint32_t>& words) {
    words.resize(argb.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const u8* p = &argb[i * 4];
        words[i] = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
}

// The picture's pixels of bytes_per_pixel bytes as square pages of side
// tile, page after page, row by row (into_pages), or back.
inline void betweenPages(std::vector<u8>& picture, std::vector<u8>& pages, int width, int height, int tile,
                         int bytes_per_pixel, bool into_pages) {
    (into_pages ? pages : picture).resize((into_pages ? picture : pages).size());
    const std::size_t row = std::size_t(tile) * bytes_per_pixel;
    std::size_t at = 0;
    for (int ty = 0; ty < height / tile; ++ty) {
        for (int tx = 0; tx < width / tile; ++tx) {
            for (int y = 0; y < tile; ++y, at += row) {
                u8* place = &picture[((std::size_t(ty) * tile + y) * width + std::size_t(tx) * tile) * bytes_per_pixel];
                if (into_pages) std::memcpy(&pages[at], place, row);
                else std::memcpy(place, &pages[at], row);
            }
        }
    }
}
inline void toPages(const std::vector<u8>& picture, std::vector<u8>& pages, int width, int height, int tile,
                    int bytes_per_pixel) {
    betweenPages(const_cast<std::vector<u8>&>(picture), pages, width, height, tile, bytes_per_pixel, true);
}
inline void fromPages(const std::vector<u8>& pages, std::vector<u8>& picture, int width, int height, int tile,
                      int bytes_per_pixel) {
    betweenPages(picture, const_cast<std::vector<u8>&>(pages), width, height, tile, bytes_per_pixel, false);
}

// The largest difference of one byte between the engine's A, R, G, B bytes
// and pixman's words, and how many bytes differ by more than one level.
struct DIFFERENCE {
    int largest = 0;
    std::int64_t over_one = 0;
};
inline DIFFERENCE compare(const std::vector<u8>& ours, const std::vector<std::uint32_t>& theirs) {
    DIFFERENCE d;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        const std::uint32_t w = theirs[i];
        const u8 t[4] = {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)};
        for (int c = 0; c < 4; ++c) {
            const int diff = std::abs(int(ours[i * 4 + c]) - int(t[c]));
            d.largest = std::max(d.largest, diff);
            d.over_one += diff > 1;
        }
    }
    return d;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
inline double spreadPercent(const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return (*hi - *lo) / median(v) * 100.0;
}

// Writes a buffer larger than the processor's caches, so that every timed
// run starts from the same cold caches whatever ran before it.
inline void evictCaches() {
    static std::vector<u8> scratch(std::size_t(192) << 20);
    static u8 value = 0;
    std::memset(scratch.data(), ++value, scratch.size());
    benchmark::ClobberMemory();
}

// One timed run on a destination of bytes bytes restored from pristine
// before the clock starts, the caches emptied first.
template <class RUN>
void timed(std::vector<double>& times, void* destination, const void* pristine, std::size_t bytes, RUN run) {
    evictCaches();
    std::memcpy(destination, pristine, bytes);
    const auto t0 = std::chrono::steady_clock::now();
    run();
    benchmark::ClobberMemory();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace benchpictures
