// The compute combination modes typed again from their description, for the
// tests of the routines and of the tile's image calculation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/pixels/color/pix_types.h"

namespace modifytest {

using u8 = std::uint8_t;

// Rounding to float leaves this slightly above 1/255, so 255 * 255 * MODIFY_R1 stays just over 255
// and truncates to 255, not 254.
inline constexpr double MODIFY_R1 = static_cast<float>(1.0 / 255.0);

inline u8 clampByte(double x) { return static_cast<u8>(x < 0 ? 0 : x > 255 ? 255 : x); }

// One destination pixel of the type from the sources, as the compute modes
// describe it.
inline void modifyReference(Otype type, int mode, const u8* s1, const u8* s2, const u8* s3, u8* d,
                            const u8* colour, float first, std::int32_t offset) {
    const int n = pixBytesPerPixel[type];
    // Only the low byte of the truncated value counts: 255.9 gives 255, 256 gives 0.
    const int a = static_cast<int>(static_cast<long long>(std::trunc(first)) & 255);
    if (mode == 7 || mode == 8) {
        if (type == GRAYA8) {
            d[1] = mode == 7 ? std::max(s1[1], s2[1]) : std::min(s1[1], s2[1]);
            return;
        }
        const int l1 = (30 * s1[1] + 59 * s1[2] + 11 * s1[3]) / 100;
        const int l2 = (30 * s2[1] + 59 * s2[2] + 11 * s2[3]) / 100;
        // Both comparisons are strict, so equal luminances take s2, and the whole pixel comes from
        // one source.
        bool take_first;
        if (type == RGBA8) take_first = mode == 7 ? l2 < l1 : l1 < l2;
        else take_first = mode == 7 ? l1 < l2 : l2 < l1;  // more ink is darker
        for (int i = 1; i < n; ++i) d[i] = take_first ? s1[i] : s2[i];
        return;
    }
    // Starting at 1 leaves d[0] as the caller set it.
    for (int i = 1; i < n; ++i) {
        const int x1 = s1[i], x2 = s2 ? s2[i] : 0;
        double r = 0;
        switch (mode) {
            case 0: r = std::trunc(static_cast<float>(x1 + x2) / first); d[i] = r > 255 ? 255 : static_cast<u8>(static_cast<long long>(r)); continue;
            // The offset joins before truncation: 10 - 15 over 2 plus 128 is 125.5, stored as 125.
            case 1: d[i] = clampByte(std::trunc(static_cast<float>(x1 - x2) / first + static_cast<float>(offset))); continue;
            case 2: d[i] = clampByte(static_cast<double>(x1) + offset); continue;
            case 3: r = x1 * x2 * (1.0 / 255.0); break;
            case 4: r = std::abs(x1 - x2); break;
            // With x1 = 200, x2 = 100 and a = 51, the parts are about 40 and 80, giving 120.
            case 5: r = x1 * a * MODIFY_R1 + x2 * (255 - a) * MODIFY_R1; break;
            // The single byte s3[1] weights every channel.
            case 6: r = x2 * (255 - s3[1]) * MODIFY_R1 + x1 * s3[1] * MODIFY_R1; break;
            case 9: r = x1 * a * MODIFY_R1 + colour[i] * (255 - a) * MODIFY_R1; break;
        }
        // Modes that left the switch by break drop their fraction here; an unlisted mode stores 0.
        d[i] = static_cast<u8>(static_cast<long long>(r));
    }
}

}  // namespace modifytest
