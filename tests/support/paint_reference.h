// The picture's painting rule (PICTURE::render) typed again for the tests of
// what paints through it: every pixel with coverage takes source(x, y) (A,
// R, G, B) over the shown pixel, weighted by the coverage, the opacity and
// the source's alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/picture/picture.h"

// shown: w x h RGBA8 pixels; cov: one byte a pixel.
template <class SOURCE>
std::vector<std::uint8_t> paintedOver(std::vector<std::uint8_t> shown, std::int32_t w, std::int32_t h,
                                      const std::vector<std::uint8_t>& cov, float opacity, SOURCE source) {
    const std::uint32_t o8 = PICTURE::opacityByte(opacity);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t c = (cov[static_cast<std::size_t>(y * w + x)] * o8 + 127) / 255;
            if (c == 0) continue;
            const std::uint8_t* s = source(x, y);
            std::uint8_t* d = &shown[static_cast<std::size_t>((y * w + x) * 4)];
            const std::uint32_t k = (c * s[0] + 127) / 255;
            if (k == 0) continue;
            d[0] = static_cast<std::uint8_t>((255 * k + d[0] * (255 - k) + 127) / 255);
            for (int b = 1; b < 4; ++b) d[b] = static_cast<std::uint8_t>((s[b] * k + d[b] * (255 - k) + 127) / 255);
        }
    }
    return shown;
}
