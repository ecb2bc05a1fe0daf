// The level a premultiplied colour byte stands for, shared by the table
// effects that look colours up un-premultiplied (End Points, Tone Cast).
//
// unpremultipliedLevels()[a x 256 + v] = min(v x 255 / a, 255) for alpha a
// from 1 and colour byte v (integer division, truncated); row 0 (a clear
// pixel) is all zeros. A colour above its alpha lies outside the pixel
// model; holding its level to 255 keeps every lookup inside a 256-entry
// table. The table is constant: made once for the process (thread-safe
// initialisation), read by every worker of a pass.
//
// scaleByAlpha(h, a) = h x a / 255 (integer division, truncated): a level
// premultiplied again.
#pragma once

#include <array>
#include <cstdint>

inline const std::uint8_t* unpremultipliedLevels() noexcept {
    static const std::array<std::uint8_t, 256 * 256> table = [] {
        std::array<std::uint8_t, 256 * 256> t{};
        for (int a = 1; a < 256; ++a)
            for (int v = 0; v < 256; ++v) {
                const int level = v * 255 / a;
                t[static_cast<std::size_t>(a) * 256 + static_cast<std::size_t>(v)] =
                    static_cast<std::uint8_t>(level > 255 ? 255 : level);
            }
        return t;
    }();
    return table.data();
}

inline constexpr std::uint8_t scaleByAlpha(int level, int alpha) noexcept {
    return static_cast<std::uint8_t>(level * alpha / 255);
}
