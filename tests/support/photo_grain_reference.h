// Photo Grain typed again as plain loops over a picture in memory (scale 1),
// for the tests to compare the effect's pixels with: strips of whole cells
// from the box's top-left, each read (zeros outside the picture),
// un-premultiplied, its cells dithered left to right from one generator
// (state := state x 1664525 + 1013904223), the errors carried right or
// down, and the strip written back (only inside the picture; with a
// coverage blended through it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace grain_reference {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::int32_t w = 0, h = 0;
    std::int32_t b = 0;  // bytes a pixel
    std::int32_t c = 0;  // colour channels (alpha first when b > c)
    Bytes px;
};

struct Outcome {
    Bytes px;
    std::uint32_t state = 0;
};

// The byte e written through a coverage c over the byte v, as a picture
// writes through a region: trunc(e c R + (255 - c) v R), R the
// single-precision reciprocal of 255, in double precision.
inline std::uint8_t blended(unsigned e, unsigned v, unsigned c) {
    if (c == 255) return static_cast<std::uint8_t>(e);
    if (c == 0) return static_cast<std::uint8_t>(v);
    const double r = static_cast<float>(1.0 / 255.0);
    return static_cast<std::uint8_t>(
        static_cast<std::int64_t>(static_cast<double>(e * c) * r + static_cast<double>((255 - c) * v) * r));
}

// The pass over the box (top, left, right, bottom in pixels) with grain g
// (the cell at scale 1) and n levels, the generator starting at state.
inline Outcome grain(const Picture& in, std::int32_t top, std::int32_t left, std::int32_t right,
                     std::int32_t bottom, std::int32_t g, std::int32_t n, std::uint32_t state,
                     const std::vector<std::uint8_t>* coverage = nullptr) {
    Outcome out{in.px, state};
    const std::int32_t cell = std::max(g, 1);
    const std::int32_t levels = n < 1 ? 1 : n > 255 ? 255 : n;
    const std::int32_t step = 255 / levels;
    const std::int32_t area = cell * cell;
    const std::int32_t C = in.c, B = in.b;
    const bool alpha = B > C;
    const std::int32_t pw = ((right - left + 1) + cell - 1) / cell * cell;
    const std::int32_t ph = ((bottom - top + 1) + cell - 1) / cell * cell;
    auto draw = [&out]() { return out.state = out.state * 1664525u + 1013904223u; };
    std::vector<std::int32_t> vcarry(static_cast<std::size_t>(pw) * C, 0);
    for (std::int32_t g0 = 0; g0 < ph; g0 += cell) {
        // The strip: pw x cell pixels of alpha and values, un-premultiplied.
        std::vector<std::int32_t> a(static_cast<std::size_t>(pw) * cell, 0);
        std::vector<std::int32_t> v(static_cast<std::size_t>(pw) * cell * C, 0);
        for (std::int32_t y = 0; y < cell; ++y)
            for (std::int32_t x = 0; x < pw; ++x) {
                const std::int32_t py = top + g0 + y, px = left + x;
                const std::size_t at = static_cast<std::size_t>(y) * pw + x;
                // Outside the picture: zero bytes (opaque black without an
                // alpha byte).
                a[at] = alpha ? 0 : 255;
                if (py < 0 || px < 0 || py >= in.h || px >= in.w) continue;
                const std::uint8_t* p = &out.px[(static_cast<std::size_t>(py) * in.w + px) * B];
                a[at] = alpha ? p[0] : 255;
                for (std::int32_t k = 0; k < C; ++k) {
                    std::int32_t value = p[B - C + k];
                    if (a[at] != 0 && a[at] != 255) value = value * 255 / a[at];
                    v[at * C + k] = value;
                }
            }
        std::vector<std::int32_t> hcarry(C, 0);
        for (std::int32_t s = 0; s < pw; s += cell) {
            std::vector<std::int32_t> acc(C), share(C), level(C), residual(C);
            for (std::int32_t k = 0; k < C; ++k) {
                acc[k] = hcarry[k];
                hcarry[k] = 0;
                for (std::int32_t l = s; l < s + cell; ++l) {
                    acc[k] += vcarry[static_cast<std::size_t>(l) * C + k];
                    vcarry[static_cast<std::size_t>(l) * C + k] = 0;
                }
                share[k] = acc[k] / area;
            }
            std::int32_t count = area;
            for (std::int32_t y = 0; y < cell; ++y)
                for (std::int32_t x = s; x < s + cell; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * pw + x;
                    if (a[at] == 0) --count;
                    for (std::int32_t k = 0; k < C; ++k) acc[k] += v[at * C + k];
                }
            for (std::int32_t k = 0; k < C; ++k) {
                residual[k] = acc[k];
                level[k] = count > 0 ? acc[k] / count / step * step : acc[k];
            }
            for (std::int32_t y = 0; y < cell; ++y)
                for (std::int32_t x = s; x < s + cell; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * pw + x;
                    if (a[at] == 0) continue;
                    for (std::int32_t k = 0; k < C; ++k) {
                        const auto r = static_cast<std::int32_t>(draw() % static_cast<std::uint32_t>(step));
                        std::int32_t x8 = level[k];
                        if (r < v[at * C + k] + share[k] - level[k]) x8 += step;
                        x8 = std::clamp(x8, 0, 255);
                        residual[k] -= x8;
                        if (a[at] != 255) x8 = static_cast<std::int32_t>(static_cast<float>(x8 * a[at]) * 0.003921569f) & 255;
                        v[at * C + k] = x8;
                    }
                }
            if (draw() % 2u == 1u) {
                for (std::int32_t k = 0; k < C; ++k) hcarry[k] = residual[k];
            } else {
                for (std::int32_t l = s; l < s + cell; ++l)
                    for (std::int32_t k = 0; k < C; ++k) vcarry[static_cast<std::size_t>(l) * C + k] = residual[k] / cell;
            }
        }
        // Written back: the alpha as read, the values as the cells left
        // them (a clear pixel keeps its un-premultiplied values: zero
        // alpha, unchanged bytes, as read).
        for (std::int32_t y = 0; y < cell; ++y)
            for (std::int32_t x = 0; x < pw; ++x) {
                const std::int32_t py = top + g0 + y, px = left + x;
                if (py < 0 || px < 0 || py >= in.h || px >= in.w) continue;
                const unsigned cover = coverage ? (*coverage)[static_cast<std::size_t>(py) * in.w + px] : 255u;
                const std::size_t at = static_cast<std::size_t>(y) * pw + x;
                std::uint8_t* p = &out.px[(static_cast<std::size_t>(py) * in.w + px) * B];
                std::uint8_t written[8];
                std::copy(p, p + B, written);
                for (std::int32_t k = 0; k < C; ++k) written[B - C + k] = static_cast<std::uint8_t>(v[at * C + k]);
                for (std::int32_t k = 0; k < B; ++k) p[k] = blended(written[k], p[k], cover);
            }
    }
    return out;
}

}  // namespace grain_reference
