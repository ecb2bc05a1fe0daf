// Mosaic typed again for the tests, straight from its rules: the picture's
// bytes (alpha first, or one opaque grey byte) cut into cells of c x c from
// the corner of the box, each cell of the box replaced by the mean of its
// bytes; and the cell means of the pixel-vector pass (cells from the
// picture's origin, clear pixels left out).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mosaic_reference {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::int32_t w = 0, h = 0;
    std::int32_t bytes = 4;  // bytes a pixel
    bool alpha = true;       // byte 0 is the alpha
    Bytes px;
};

struct Box {
    std::int32_t top, left, right, bottom;
};

inline std::uint8_t* at(Picture& p, std::int32_t x, std::int32_t y) {
    return p.px.data() + (static_cast<std::size_t>(y) * p.w + x) * p.bytes;
}

// The whole-area pass over the box (inside the picture) with cells of c;
// with premultiplied, each partly clear pixel's colours are first divided
// by its alpha (trunc(v x (255 / a) + 0.5), the factor a float).
inline Bytes mosaic(Picture picture, Box box, std::int32_t c, bool premultiplied = false) {
    Picture out = picture;
    const float f = 1.0f / 255.0f;
    for (std::int32_t cy = box.top; cy <= box.bottom; cy += c) {
        for (std::int32_t cx = box.left; cx <= box.right; cx += c) {
            const std::int32_t x1 = std::min(cx + c - 1, box.right), y1 = std::min(cy + c - 1, box.bottom);
            std::uint64_t sums[5] = {};
            std::uint64_t n = 0;
            for (std::int32_t y = cy; y <= y1; ++y) {
                for (std::int32_t x = cx; x <= x1; ++x) {
                    std::uint8_t v[5];
                    std::copy(at(picture, x, y), at(picture, x, y) + picture.bytes, v);
                    if (premultiplied && picture.alpha && v[0] != 0 && v[0] != 255) {
                        const float k = 255.0f / static_cast<float>(v[0]);
                        for (int b = 1; b < picture.bytes; ++b)
                            v[b] = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(v[b]) * k + 0.5f));
                    }
                    for (int b = 0; b < picture.bytes; ++b) sums[b] += v[b];
                    ++n;
                }
            }
            std::uint8_t mean[5] = {};
            for (int b = 0; b < picture.bytes; ++b) mean[b] = static_cast<std::uint8_t>(sums[b] / n);
            if (picture.alpha && mean[0] != 255)
                for (int b = 1; b < picture.bytes; ++b)
                    mean[b] = static_cast<std::uint8_t>(
                        static_cast<int>(static_cast<float>(mean[0]) * static_cast<float>(mean[b]) * f + 0.5f));
            for (std::int32_t y = cy; y <= y1; ++y)
                for (std::int32_t x = cx; x <= x1; ++x) std::copy(mean, mean + picture.bytes, at(out, x, y));
        }
    }
    return out.px;
}

// The pixel-vector pass: every pixel the mean of the non-clear pixels of its
// cell of a grid from the picture's origin (0 for a cell without any).
inline Bytes vectorMeans(Picture picture, std::int32_t c) {
    Picture out = picture;
    if (c <= 1) return out.px;
    for (std::int32_t cy = 0; cy < picture.h; cy += c) {
        for (std::int32_t cx = 0; cx < picture.w; cx += c) {
            const std::int32_t x1 = std::min(cx + c, picture.w), y1 = std::min(cy + c, picture.h);
            std::uint64_t sums[5] = {};
            std::uint64_t n = 0;
            for (std::int32_t y = cy; y < y1; ++y)
                for (std::int32_t x = cx; x < x1; ++x) {
                    const std::uint8_t* v = at(picture, x, y);
                    if (picture.alpha && v[0] == 0) continue;
                    for (int b = 0; b < picture.bytes; ++b) sums[b] += v[b];
                    ++n;
                }
            for (std::int32_t y = cy; y < y1; ++y)
                for (std::int32_t x = cx; x < x1; ++x)
                    for (int b = 0; b < picture.bytes; ++b)
                        at(out, x, y)[b] = n ? static_cast<std::uint8_t>(sums[b] / n) : 0;
        }
    }
    return out.px;
}

}  // namespace mosaic_reference
