// The tonal effects' rules typed again as plain code, pixel by pixel, for
// the effects' own tests and for the roads that run them through the
// engine: Brighten and Darken's shift, Contrast, End Points and Tone Cast
// over their tables, Grayscale, Posterize in its three models and Video
// color's limiting, the levels' straight-line table. Pixels are alpha first (A, R, G, B, or A, C, M, Y, K).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/effects/tonal/tone_cast.h"
#include "engine/effects/tonal/video_color.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"

namespace tonal_reference {

using u8 = std::uint8_t;
using Pixels = std::vector<u8>;
using EndPointsTables = std::array<std::array<std::int32_t, 256>, 4>;
using CastTable = std::vector<std::int32_t>;
using CastTables = std::array<std::array<std::int32_t, 256>, 5>;

// ---------------------------------------------------------------------------
// Brighten and Darken

// The shift of colour byte c of alpha a by d, typed again: the colour
// without the premultiplication by integer division, moved by d,
// premultiplied again in single precision by the float nearest to 1/255,
// held to 0..a.
inline u8 brtShift(int a, int c, int d) {
    if (a == 0) return 0;
    const int u = 255 * c / a;
    const float k = static_cast<float>(1.0 / 255.0);
    const int v = static_cast<int>(static_cast<float>(a * (u + d)) * k);
    return static_cast<u8>(std::clamp(v, 0, a));
}

// A pixel (alpha first) shifted by d: the alpha kept, every colour byte
// shifted; a one-byte pixel kept.
inline Pixels brtShiftPixel(const Pixels& p, int d) {
    Pixels out = p;
    for (std::size_t k = 1; k < p.size(); ++k) out[k] = brtShift(p[0], p[k], d);
    return out;
}

// ---------------------------------------------------------------------------
// Contrast

// The factor typed again.
inline double contrastFactorOf(float amount) {
    if (amount >= 0.0f) return amount >= 1.0f ? 128.0 : 128.0 / (128.0 - 127.0 * amount);
    return amount <= -1.0f ? 1.0 / 128.0 : (128.0 - 127.0 * -amount) / 128.0;
}

// The rule typed again: alpha kept, u = a / 2, c -> u + (c - u) f truncated
// toward zero, held to 0..a; one byte unchanged. The block road in double
// precision, the vector road in float.
inline void contrastRule(float amount, const u8* in, u8* out, int b, bool block) {
    if (b == 1) {
        out[0] = in[0];
        return;
    }
    const int a = in[0];
    const int u = a / 2;
    const double f = contrastFactorOf(amount);
    out[0] = static_cast<u8>(a);
    for (int k = 1; k < b; ++k) {
        const int v = block ? static_cast<int>(u + (in[k] - u) * f)
                            : static_cast<int>(static_cast<float>(u) + static_cast<float>(in[k] - u) * static_cast<float>(f));
        out[k] = static_cast<u8>(std::clamp(v, 0, a));
    }
}

// ---------------------------------------------------------------------------
// End Points

// The pixel rule typed again: clear passes (the block stays cleared), opaque
// looked up, the rest un-premultiplied by division (a colour above its alpha
// held to level 255) and premultiplied again.
inline void endPointsRule(const EndPointsTables& tables, const u8* in, u8* out, int b) {
    if (b == 1) {
        out[0] = in[0];
        return;
    }
    const int a = in[0];
    if (a == 0) return;
    out[0] = static_cast<u8>(a);
    for (int k = 1; k < b; ++k) {
        if (a == 255) {
            out[k] = static_cast<u8>(tables[k - 1][in[k]]);
        } else {
            int level = in[k] * 255 / a;
            if (level > 255) level = 255;
            out[k] = static_cast<u8>(a * tables[k - 1][level] / 255);
        }
    }
}

// ---------------------------------------------------------------------------
// Tone Cast

// A curve through the points, straight (smooth 0) or smooth.
inline ToneCastChannelSpec castCurve(std::vector<std::pair<float, float>> points, std::int32_t smooth = 0) {
    ToneCastChannelSpec channel_curve;
    channel_curve.mode = smooth;
    channel_curve.num_pts = static_cast<std::uint32_t>(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        channel_curve.x[i] = points[i].first;
        channel_curve.y[i] = points[i].second;
    }
    return channel_curve;
}

inline CastTable identityTable() {
    CastTable t(256);
    for (int i = 0; i < 256; ++i) t[i] = i;
    return t;
}

// The straight table of a rendered curve, typed again: segment k writes
// levels trunc(255 x[k]) .. trunc(255 x[k+1]) with trunc((i - s) slope + Y)
// (plus map[i] - i for a component curve, then held to 0..255).
inline CastTable straightTable(const ToneCastCurve& curve, CastTable map, bool component) {
    for (std::int32_t k = 0; k + 1 < curve.count; ++k) {
        const float slope = (curve.y[k + 1] - curve.y[k]) / (curve.x[k + 1] - curve.x[k]);
        const auto s = static_cast<std::int32_t>(curve.x[k] * 255.0f);
        const auto e = static_cast<std::int32_t>(curve.x[k + 1] * 255.0f);
        const auto y = static_cast<std::int32_t>(curve.y[k] * 255.0f);
        for (std::int32_t i = s; i <= e; ++i) {
            const float line = static_cast<float>(i - s) * slope + static_cast<float>(y);
            map[i] = component ? static_cast<std::int32_t>(line - static_cast<float>(i) + static_cast<float>(map[i]))
                               : static_cast<std::int32_t>(line);
        }
    }
    if (component)
        for (std::int32_t& v : map) v = std::clamp(v, 0, 255);
    return map;
}

// The pixel rules typed again. Vector road: a clear pixel unchanged, any
// other looked up directly. Whole-area road: the alpha kept, the colours of
// a clear pixel left cleared, the others looked up un-premultiplied (held
// to level 255) and premultiplied again, except that a level the table
// keeps keeps its byte.
inline void toneCastRule(const CastTables& tables, const u8* in, u8* out, int b, bool block) {
    if (b == 1) {
        out[0] = in[0];
        return;
    }
    const int a = in[0];
    if (!block) {
        if (a == 0) return;
        for (int k = 1; k < b; ++k) out[k] = static_cast<u8>(tables[k][in[k]]);
        return;
    }
    out[0] = static_cast<u8>(a);
    if (a == 0) return;
    for (int k = 1; k < b; ++k) {
        const int u = std::min(in[k] * 255 / a, 255);
        const int h = tables[k][u] & 0xFF;
        out[k] = static_cast<u8>(a == 255 || h == u ? (h == u ? in[k] : h) : h * a / 255);
    }
}

// ---------------------------------------------------------------------------
// Grayscale

// The rules, typed again

// A colour byte of alpha a (1..254) un-premultiplied, rounded, held to 255;
// a grey premultiplied again in single precision, rounded.
inline int gsUnpremultiplied(int c, int a) { return std::min(static_cast<int>(static_cast<double>(c * 255) / a + 0.5), 255); }
inline int gsPremultiplied(int g, int a) {
    return static_cast<int>(static_cast<double>(static_cast<float>(g * a) * 0.003921569f) + 0.5);
}
inline int gsGreyOfRgb(int r, int g, int b) { return (300 * r + 590 * g + 110 * b) / 1000; }
// The grey of opaque C, M, Y, K: each ink with the black on top, at most 255.
inline int gsGreyOfInk(int c, int m, int y, int k) {
    const auto ink = [k](int x) { return std::min(x + k, 255); };
    return (255000 - 300 * ink(c) - 590 * ink(m) - 110 * ink(y)) / 1000;
}

// One pixel of the store's type on the whole-area road.
inline Pixels gsAreaPixel(Otype type, const u8* p) {
    const int a = p[0];
    const int bytes = pixBytesPerPixel[type];
    if (a == 0) return Pixels(static_cast<std::size_t>(bytes), 0);
    const auto plain = [&](int k) { return a == 255 ? p[k] : gsUnpremultiplied(p[k], a); };
    const auto back = [&](int x) { return static_cast<u8>(a == 255 ? x : gsPremultiplied(x, a)); };
    if (type == RGBA8) {
        const u8 g = back(gsGreyOfRgb(plain(1), plain(2), plain(3)));
        return {static_cast<u8>(a), g, g, g};
    }
    if (type == GRAYA8) return {static_cast<u8>(a), back(plain(1))};
    // CMYK: the grey, then the inks of the grey with black generation above
    // 63.
    const int g = gsGreyOfInk(plain(1), plain(2), plain(3), plain(4));
    const int c = 255 - g;
    const int black = c <= 63 ? 0 : static_cast<int>((c - 64) * 1.335);
    return {static_cast<u8>(a), back(c - black), back(c - black), back(c - black), back(black)};
}

// An ARGB picture on the whole-area road, and on the vector road (the grey
// of the stored bytes).
inline Pixels gsAreaPicture(const Pixels& before, Otype type) {
    const std::size_t b = static_cast<std::size_t>(pixBytesPerPixel[type]);
    Pixels out;
    for (std::size_t i = 0; i < before.size(); i += b) {
        const Pixels p = gsAreaPixel(type, &before[i]);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
inline Pixels gsVectorPicture(const Pixels& before) {
    Pixels out = before;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const u8 g = static_cast<u8>(gsGreyOfRgb(out[i + 1], out[i + 2], out[i + 3]));
        out[i + 1] = out[i + 2] = out[i + 3] = g;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Posterize

// The rules, typed again

// The level table of n entries over the range r: a float step, a running
// sum in double truncated.
inline std::vector<std::int32_t> psTable(std::int32_t n, std::int32_t range) {
    std::vector<std::int32_t> table(static_cast<std::size_t>(n), 0);
    if (n == 1) return table;
    const float step = static_cast<float>(static_cast<double>(range - 1) / (n - 1));
    double sum = 0.0;
    for (std::int32_t k = 1; k < n; ++k) {
        sum += step;
        table[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(sum);
    }
    return table;
}

struct PsLevels {
    std::int32_t model;
    std::int32_t counts[3];
    // Component k (0..2) of a byte in the model (the three maps made on
    // first use).
    u8 map(int k, int v) const {
        if (!made) {
            for (int j = 0; j < 3; ++j)
                for (int x = 0; x < 256; ++x) maps[j][x] = mapped(j, x);
            made = true;
        }
        return maps[k][v];
    }
    mutable u8 maps[3][256] = {};
    mutable bool made = false;

private:
    u8 mapped(int k, int v) const {
        const std::int32_t n = std::max(counts[k], 1);
        if (model != 14) {
            const std::vector<std::int32_t> table = psTable(n, 256);
            const auto index = static_cast<std::int32_t>(static_cast<float>(v) / (256.0f / static_cast<float>(n)));
            return static_cast<u8>(table[static_cast<std::size_t>(std::min(index, n - 1))]);
        }
        const std::int32_t range = k == 0 ? 360 : 101, top = k == 0 ? 360 : 100;
        std::vector<std::int32_t> table = psTable(n, range);
        table.push_back(top);
        const std::int32_t x = v * top / 255;
        const auto index = static_cast<std::int32_t>(static_cast<float>(x) / (static_cast<float>(top) / static_cast<float>(n)));
        return static_cast<u8>(table[static_cast<std::size_t>(std::min(index, n))] * 255 / top);
    }
};

inline Otype psModelType(std::int32_t model) { return model == 14 ? HSVA8 : model; }
inline Otype psOutType(std::int32_t model) { return model == 14 ? RGBA8 : model; }

// One pixel of the store's type (GRAY8 taken as opaque grey) on the vector
// road's block branch or on the whole-area road.
inline Pixels psPixel(const PsLevels& levels, Otype store, const u8* p, bool area) {
    const Otype type = store == GRAY8 ? GRAYA8 : store;
    const int b = pixBytesPerPixel[type];
    u8 q[5] = {255, 0, 0, 0, 0};
    if (store == GRAY8) {
        q[1] = p[0];
    } else {
        std::memcpy(q, p, static_cast<std::size_t>(b));
    }
    const int a = q[0];
    if (a != 0 && a != 255)
        for (int k = 1; k < b; ++k)
            q[k] = static_cast<u8>(std::min(area ? static_cast<int>(q[k] * (255.0 / a)) : q[k] * 255 / a, 255));
    // Into the model as a plain colour (the engine's converters at alpha 255).
    const Otype mt = psModelType(levels.model);
    u8 m[5] = {};
    q[0] = 255;
    if (type == mt) {
        std::memcpy(m, q, static_cast<std::size_t>(b));
    } else {
        runConvertAlphaTable[static_cast<std::size_t>(type) * 15 + static_cast<std::size_t>(mt)](q, m, 1);
    }
    m[0] = static_cast<u8>(a);
    for (int k = 0; k < 3; ++k) m[k + 1] = levels.map(k, m[k + 1]);
    if (levels.model == 14) hsva8ToRgba8(m, m);
    const Otype ot = psOutType(levels.model);
    const int colours = pixBytesPerPixel[ot] - 1;
    if (a != 255)
        for (int k = 1; k <= colours; ++k) m[k] = static_cast<u8>(static_cast<int>(static_cast<float>(m[k] * a) * 0.003921569f));
    for (int k = 1; k <= 3; ++k) m[k] = static_cast<u8>(std::min<int>(m[k], a));
    Pixels out(static_cast<std::size_t>(pixBytesPerPixel[store]), 0);
    if (store == GRAY8) {
        out[0] = ot == RGBA8 ? static_cast<u8>((300u * m[1] + 590u * m[2] + 110u * m[3]) / 1000u) : m[1];
    } else if (store == ot) {
        std::memcpy(out.data(), m, out.size());
    } else {
        runConvertAlphaTable[static_cast<std::size_t>(ot) * 15 + static_cast<std::size_t>(store)](m, out.data(), 1);
    }
    return out;
}

inline Pixels psPicture(const PsLevels& levels, Otype store, const Pixels& before, bool area) {
    const std::size_t b = static_cast<std::size_t>(pixBytesPerPixel[store]);
    Pixels out;
    for (std::size_t i = 0; i < before.size(); i += b) {
        const Pixels p = psPixel(levels, store, &before[i], area);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// ---------------------------------------------------------------------------
// Video color

// The limiting, typed again

struct VcHsv {
    int h, s, v;
};

inline VcHsv vcToHsv(int r, int g, int b) {
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    VcHsv out{0, 0, mx * 100 / 255};
    if (mx == 0 || d == 0) return out;
    out.s = d * 100 / mx;
    if (out.s == 0) return out;
    if (mx == r) {
        out.h = (g - b) * 60 / d;
        if (out.h < 0) out.h += 360;
    } else if (mx == g) {
        out.h = (2 * d + b - r) * 60 / d;
    } else {
        out.h = (4 * d + r - g) * 60 / d;
    }
    return out;
}

inline void vcToRgb(int h, int s, int v, int* r, int* g, int* b) {
    const int d = v * 255 / 100;
    if (s == 0) {
        *r = *g = *b = d;
        return;
    }
    const int e = (100 - s) * v * 255 / 10000;
    const int bb = s * (h - 60), gg = s * (h - 180), ff = s * (h - 300);
    switch (h / 60) {
        case 0: *r = d; *g = v * (bb + 6000) * 255 / 600000; *b = e; break;
        case 1: *r = (6000 - bb) * v * 255 / 600000; *g = d; *b = e; break;
        case 2: *r = e; *g = d; *b = v * (gg + 6000) * 255 / 600000; break;
        case 3: *r = e; *g = (6000 - gg) * v * 255 / 600000; *b = d; break;
        case 4: *r = v * (ff + 6000) * 255 / 600000; *g = e; *b = d; break;
        default: *r = d; *g = e; *b = (6000 - ff) * v * 255 / 600000; break;
    }
}

inline void vcLimit(const u8* in, u8* out) {
    VcHsv hsv = vcToHsv(in[0], in[1], in[2]);
    if (hsv.s == 0) hsv.s = 1;
    if (hsv.h >= 21 && hsv.h <= 200) {
        const int q = VIDEO_COLOR_EFFECT::HUE_WEIGHTS[hsv.h - 21] * VIDEO_COLOR_EFFECT::SATURATION_WEIGHTS[hsv.s - 1] / 10000;
        hsv.v = (10000 - q) * hsv.v / 10000;
    }
    int r = 0, g = 0, b = 0;
    vcToRgb(hsv.h, hsv.s, hsv.v, &r, &g, &b);
    out[0] = static_cast<u8>(r);
    out[1] = static_cast<u8>(g);
    out[2] = static_cast<u8>(b);
}

inline Pixels vcPicture(Pixels pixels) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) vcLimit(&pixels[i + 1], &pixels[i + 1]);
    return pixels;
}

// ---------------------------------------------------------------------------
// Levels

// The table of a straight-line level set (midtone 1), typed again: the
// input points and the output black times 255 truncated; entries up to the
// input black are the output black, those after it up to the input white
// (i - black) times the single-precision slope plus the output black,
// truncated; the rest the output white; held to 0..255.
inline std::array<std::int32_t, 256> levelsLine(float black_in, float white_in, float black_out, float white_out) {
    std::array<std::int32_t, 256> t{};
    const int ib = static_cast<int>(black_in * 255.0f), iw = static_cast<int>(white_in * 255.0f);
    const float slope = (white_out - black_out) / (white_in - black_in);
    const int o = static_cast<int>(black_out * 255.0f);
    for (int i = 0; i < 256; ++i) {
        int v = static_cast<int>(white_out * 255.0f);
        if (i <= ib) v = o;
        else if (i <= iw) v = static_cast<int>(static_cast<double>(i - ib) * slope + o);
        t[static_cast<std::size_t>(i)] = std::clamp(v, 0, 255);
    }
    return t;
}

// The whole-area rule typed again: alpha kept, a clear pixel's colours 0,
// any other colour v looked up at v x 255 / a (held to 255) and multiplied
// back by a / 255 (integers).
inline void levelsRule(const std::array<std::int32_t, 256>& table, const u8* in, u8* out, int b) {
    out[0] = in[0];
    const int a = in[0];
    for (int c = 1; c < b; ++c) {
        if (a == 0) {
            out[c] = 0;
            continue;
        }
        const int index = std::min(in[c] * 255 / a, 255);
        out[c] = static_cast<u8>(table[static_cast<std::size_t>(index)] * a / 255);
    }
}

}  // namespace tonal_reference
