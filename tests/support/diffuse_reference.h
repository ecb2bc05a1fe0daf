// Diffuse typed again as plain loops over an ARGB picture in memory (scale
// 1), for the tests to compare the effect's pixels with: tiles of tw x th
// laid from the box's corner and walked rows then columns, blocks laid from
// the box's corner, each block's choice made where the walk first meets it
// (two draws of the C library's rand, seeded with the seed: the scale draw
// and the candidate), its pixels in every tile taken from that one source
// block; un-premultiplied and premultiplied again by the single-precision
// rules; written only inside the box (and, with a coverage, blended
// through it: trunc(e c R + (255 - c) v R), R the single-precision
// reciprocal of 255, in double precision).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace diffuse_reference {

using Bytes = std::vector<std::uint8_t>;

struct Box {
    std::int32_t top = 0, left = 0, right = -1, bottom = -1;
};

inline Bytes diffuse(const Bytes& in, std::int32_t w, std::int32_t h, Box box, std::int32_t size, std::int32_t mode,
                     std::int32_t block, std::uint32_t seed, std::int32_t tw, std::int32_t th,
                     const std::vector<std::uint8_t>* coverage = nullptr) {
    Bytes plain = in;
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        const std::int32_t a = plain[i];
        if (a == 0 || a == 255) continue;
        const float k = 255.0f / static_cast<float>(a);
        for (std::size_t c = 1; c < 4; ++c)
            plain[i + c] = static_cast<std::uint8_t>(std::min(static_cast<std::int32_t>(plain[i + c] * k + 0.5f), 255));
    }
    Bytes out = plain;
    const std::int32_t d = (size / block - 1) / 2, n = 2 * d + 1, reach = d * block;
    // A block's source corner; (-1, -1) when it keeps its pixels.
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>> chosen;
    std::srand(seed);
    const auto choose = [&](std::int32_t x, std::int32_t y) -> std::pair<std::int32_t, std::int32_t> {
        std::vector<std::pair<std::int32_t, std::int32_t>> candidates;
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t cy = y - reach + j * block;
            if (cy < 0) continue;
            if (cy >= h) break;
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int32_t cx = x - reach + i * block;
                if (cx < 0 || cx >= w || (i == d && j == d)) continue;
                candidates.emplace_back(cx, cy);
            }
        }
        if (candidates.empty()) return {-1, -1};
        (void)std::rand();  // the scale draw (scale 1: every block goes on)
        return candidates[static_cast<std::size_t>(std::rand()) % candidates.size()];
    };
    if (d > 0) {
        for (std::int32_t ty = box.top; ty <= box.bottom; ty += th)
            for (std::int32_t tx = box.left; tx <= box.right; tx += tw) {
                const std::int32_t t_bottom = std::min(ty + th - 1, box.bottom);
                const std::int32_t t_right = std::min(tx + tw - 1, box.right);
                const std::int32_t first_y = box.top + (ty - box.top) / block * block;
                const std::int32_t first_x = box.left + (tx - box.left) / block * block;
                for (std::int32_t y = first_y; y <= t_bottom; y += block)
                    for (std::int32_t x = first_x; x <= t_right; x += block) {
                        auto found = chosen.find({x, y});
                        if (found == chosen.end()) found = chosen.emplace(std::make_pair(x, y), choose(x, y)).first;
                        const auto [cx, cy] = found->second;
                        if (cx < 0) continue;
                        for (std::int32_t py = std::max(y, ty); py < y + block && py <= t_bottom; ++py)
                            for (std::int32_t px = std::max(x, tx); px < x + block && px <= t_right; ++px) {
                                const std::int32_t sx = px + cx - x, sy = py + cy - y;
                                if (sx >= w || sy >= h) continue;
                                const std::uint8_t* s = &plain[(static_cast<std::size_t>(sy) * w + sx) * 4];
                                std::uint8_t* o = &out[(static_cast<std::size_t>(py) * w + px) * 4];
                                bool take = true;
                                for (int k = 0; k < 4; ++k) {
                                    if (mode == 1 && s[k] < o[k]) take = false;
                                    if (mode == -1 && s[k] > o[k]) take = false;
                                }
                                if (take) std::copy(s, s + 4, o);
                            }
                    }
            }
    }
    Bytes result = in;
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            const unsigned cover = coverage ? (*coverage)[static_cast<std::size_t>(y) * w + x] : 255u;
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            const std::int32_t a = out[at];
            std::uint8_t written[4] = {out[at], 0, 0, 0};
            const float f = static_cast<float>(a) * (1.0f / 255.0f);
            for (std::size_t c = 1; c < 4; ++c)
                written[c] =
                    a == 255 ? out[at + c]
                             : static_cast<std::uint8_t>(std::min(static_cast<std::int32_t>(out[at + c] * f + 0.5f), a));
            for (std::size_t c = 0; c < 4; ++c) {
                if (cover == 255) {
                    result[at + c] = written[c];
                } else if (cover != 0) {
                    const double r = static_cast<float>(1.0 / 255.0);
                    result[at + c] = static_cast<std::uint8_t>(static_cast<std::int64_t>(
                        static_cast<double>(written[c] * cover) * r + static_cast<double>((255 - cover) * in[at + c]) * r));
                }
            }
        }
    return result;
}

}  // namespace diffuse_reference
