// Selective colour correction typed again, pixel by pixel, for the effect's
// own tests and the roads that run it: the weights of the ten colour
// classes, the tolerance as a fraction of 255, the plates of the CMY form
// moved relatively or absolutely (black moving all three), and the pixel
// premultiplied again. Pixels are A, R, G, B.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/pixels/color/color_convert.h"

namespace scc_reference {

using u8 = std::uint8_t;

// One correction as the rule takes it, on the record's scales: class 0..9,
// tolerance and amount in percent, plate 0..3, mode 1 relative.
struct Correction {
    int cls;
    int tolerance;
    int plate;
    int mode;
    int amount;
    float custom[3] = {0.0f, 0.0f, 0.0f};
};

inline int hueByte(int r, int g, int b) {
    const u8 in[4] = {255, static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b)};
    u8 out[4] = {};
    rgba8ToHsva8(in, out);
    return out[1];
}

// The weight of colour r, g, b (straight) in a class, 0..255.
inline int weightOf(const Correction& c, int r, int g, int b) {
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    int w = 0;
    switch (c.cls) {
        case 0: w = r - std::max(g, b); break;
        case 1: w = g - std::max(r, b); break;
        case 2: w = b - std::max(r, g); break;
        case 3: w = std::min(g, b) - r; break;
        case 4: w = std::min(r, b) - g; break;
        case 5: w = std::min(r, g) - b; break;
        case 6: w = 2 * mn - 255; break;
        case 7: w = 255 - (std::abs(2 * mx - 255) + std::abs(2 * mn - 255)) / 2; break;
        case 8: w = 255 - 2 * mx; break;
        default: {
            const int custom_hue = hueByte(static_cast<int>(c.custom[0] * 255.0f), static_cast<int>(c.custom[1] * 255.0f),
                                           static_cast<int>(c.custom[2] * 255.0f));
            int d = std::abs(hueByte(r, g, b) - custom_hue);
            d = std::min(d, 255 - d);
            w = (mx - mn) * std::max(0, 255 - 6 * d) / 255;
        }
    }
    w = std::max(w, 0);
    const int narrowed = 255 - (100 - c.tolerance) * 255 / 100;
    return w * std::clamp(narrowed, 0, 255) / 255;
}

// One pixel corrected; the later correction of a class and plate replaces
// an earlier one, and the class's tolerance is its last correction's.
inline void sccRule(const std::vector<Correction>& corrections, const u8* in, u8* out) {
    out[0] = in[0];
    const int a = in[0];
    if (a == 0 || corrections.empty()) {
        std::copy(in, in + 4, out);
        return;
    }
    // The last word of each class and plate.
    int amount[10][4] = {}, mode[10][4], tolerance[10] = {};
    bool used[10] = {};
    float custom[3] = {0.0f, 0.0f, 0.0f};
    for (auto& row : mode) std::fill(row, row + 4, 1);
    for (const Correction& c : corrections) {
        used[c.cls] = true;
        tolerance[c.cls] = c.tolerance;
        amount[c.cls][c.plate] = c.amount * 255 / 100;
        mode[c.cls][c.plate] = c.mode;
        if (c.cls == 9) std::copy(c.custom, c.custom + 3, custom);
    }
    int rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = a == 255 ? in[k + 1] : std::min(in[k + 1] * 255 / a, 255);
    const int plate[3] = {255 - rgb[0], 255 - rgb[1], 255 - rgb[2]};
    const int black = std::min({plate[0], plate[1], plate[2]});
    int move[3] = {0, 0, 0};
    for (int j = 0; j < 10; ++j) {
        if (!used[j]) continue;
        Correction as{j, tolerance[j], 0, 1, 0};
        std::copy(custom, custom + 3, as.custom);
        const int w = weightOf(as, rgb[0], rgb[1], rgb[2]);
        for (int k = 0; k < 4; ++k) {
            const int A = amount[j][k];
            if (A == 0) continue;
            const bool relative = mode[j][k] == 1;
            if (k < 3) {
                move[k] += relative ? A * plate[k] * w / 65025 : A * w / 255;
            } else {
                const int all = relative ? A * black * w / 65025 : A * w / 255;
                for (int& m : move) m += all;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        const int v = 255 - std::clamp(plate[k] + move[k], 0, 255);
        out[k + 1] = static_cast<u8>(a == 255 ? v : v * a / 255);
    }
}

}  // namespace scc_reference
