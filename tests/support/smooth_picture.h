// Pictures that look like real ones, small enough for tests: smooth colour
// (a few overlapping waves) with a little grain, under a feathered cut-out
// alpha (large opaque and clear areas, soft edges), premultiplied. The same
// seed gives the same bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/pixels/color/pix_types.h"

// w x h pixels of the type (RGBA8, GRAYA8: alpha first, colours at most the
// alpha; GRAY8: the smooth grey alone), rows top first.
inline std::vector<std::uint8_t> smoothPicture(std::int32_t w, std::int32_t h, Otype type, unsigned seed) {
    const std::int32_t b = pixBytesPerPixel[type];
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * b);
    const float phase = static_cast<float>(seed % 97) * 0.37f;
    std::uint32_t grain = seed * 2654435761u + 1u;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(w);
            const float fy = static_cast<float>(y) / static_cast<float>(h);
            // The cut-out: an ellipse opaque inside, clear outside, with a
            // soft edge about a tenth of the picture wide.
            const float dx = (fx - 0.55f) / 0.42f, dy = (fy - 0.5f) / 0.36f;
            const float edge = (1.0f - std::sqrt(dx * dx + dy * dy)) / 0.25f;
            const int alpha = static_cast<int>(std::clamp(edge, 0.0f, 1.0f) * 255.0f + 0.5f);
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * b];
            for (std::int32_t k = 0; k < b; ++k) {
                const float wave = 0.5f + 0.25f * std::sin(6.0f * fx + 2.1f * static_cast<float>(k) + phase) +
                                   0.2f * std::cos(4.5f * fy - 1.3f * static_cast<float>(k) + phase);
                grain = grain * 1664525u + 1013904223u;
                const int noise = static_cast<int>((grain >> 24) % 7) - 3;
                const int value = std::clamp(static_cast<int>(wave * 255.0f) + noise, 0, 255);
                p[k] = static_cast<std::uint8_t>(value);
            }
            if (b == 1) continue;
            p[0] = static_cast<std::uint8_t>(alpha);
            for (std::int32_t k = 1; k < b; ++k) p[k] = static_cast<std::uint8_t>(p[k] * alpha / 255);
        }
    }
    return out;
}

// The A, R, G, B pixels with every alpha made 255, the colours kept.
inline std::vector<std::uint8_t> opaqueArgb(std::vector<std::uint8_t> pixels) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

// Smooth opaque colour (A, R, G, B), as a photograph gives it.
inline std::vector<std::uint8_t> opaqueSmoothPicture(std::int32_t w, std::int32_t h, unsigned seed) {
    return opaqueArgb(smoothPicture(w, h, RGBA8, seed));
}
