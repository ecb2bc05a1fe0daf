// Every built kernel cell against a scalar reference: the formulas typed once
// more, straight from the kernel tables' descriptions, one pixel at a time.
// Inputs: every combination of the boundary bytes {0, 1, 2, 127, 128, 254, 255}
// for the alphas and the value, with colour bytes from the same set, both raw
// and premultiplied; random pixels; and exhaustive sweeps where the operands
// are one or two bytes. Block cells are run over whole rows (the vectorised
// path) and over strided, reversed rectangles (the general path).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pixels/color_convert.h"
#include "engine/pixels/kernel_walk.h"
#include "engine/pixels/pix_ops.h"
#include "engine/pixels/pix_types.h"
#include "kernel_test_support.h"
#include "kernel_channel_reference.h"
#include "kernel_reference.h"

namespace {

using u8 = std::uint8_t;
using i64 = std::int64_t;

// ---- the reference arithmetic --------------------------------------------------------

const double R1 = static_cast<float>(1.0 / 255.0);
const double R2 = static_cast<float>(1.0 / 65025.0);
const double R3 = static_cast<float>(1.0 / 16581375.0);
const double R4 = static_cast<float>(1.0 / 4228250625.0);
double sgl(double x) { return static_cast<float>(x); }
u8 t(double x) { return static_cast<u8>(static_cast<i64>(x)); }
u8 low(i64 x) { return static_cast<u8>(x); }
// The sums of the over-type operations are held at 255 in every row.
u8 tSat(double x) { return x >= 255 ? 255 : t(x); }
u8 sat(i64 x) { return x > 255 ? 255 : low(x); }
int lum(int r, int g, int b) { return static_cast<int>((0.11 * b + 0.59 * g) + 0.3 * r); }

TEST(KernelReference, ReciprocalsAreTheSinglePrecisionValues) {
    EXPECT_FLOAT_EQ(static_cast<float>(R1), 0.0039215689f);
    EXPECT_FLOAT_EQ(static_cast<float>(R2), 1.5378700e-5f);
    EXPECT_FLOAT_EQ(static_cast<float>(R3), 6.0308629e-8f);
    EXPECT_FLOAT_EQ(static_cast<float>(R4), 2.3650443e-10f);
    EXPECT_GT(R1, 1.0 / 255.0);
    EXPECT_LT(R2, 1.0 / 65025.0);
    EXPECT_EQ(t(255.0 * 255.0 * 255.0 * R2), 254);
}

// RGBA8 onto RGBA8, one pixel, floating point.
void refArgbPixel(int op, const u8* S, u8* D, int v, const u8* C) {
    const i64 Sa = S[0], Da = D[0], Ca = C[0];
    u8 o[4];
    std::memcpy(o, D, 4);
    auto all = [&](auto f) { for (int i = 0; i < 4; ++i) o[i] = f(i); };
    auto col = [&](auto f) { for (int i = 1; i < 4; ++i) o[i] = f(i); };
    double f, w, g;
    switch (op) {
        case 0: col([&](int i) { return S[i]; }); break;
        case 1: all([&](int i) { return S[i]; }); break;
        case 2: f = sgl(v * R1); all([&](int i) { return t(S[i] * f); }); break;
        case 3: f = sgl(Da * R1); all([&](int i) { return t(S[i] * f); }); break;
        case 4: f = sgl(1 - Da * R1); all([&](int i) { return t(S[i] * f); }); break;
        case 5: f = sgl(Sa * R1); all([&](int i) { return t(C[i] * f); }); break;
        case 6: f = sgl(Sa * Da * R2); all([&](int i) { return t(C[i] * f); }); break;
        case 7: f = sgl(Sa * (255 - Da) * R2); all([&](int i) { return t(C[i] * f); }); break;
        case 8: w = v * R1; all([&](int i) { return t(S[i] * w); }); break;
        case 9: f = sgl(v * Sa * Da * R3); all([&](int i) { return t(S[i] * f); }); break;
        case 10: f = sgl(v * Sa * (255 - Da) * R3); all([&](int i) { return t(S[i] * f); }); break;
        case 11: f = sgl(v * Sa * Ca * R3); all([&](int i) { return t(C[i] * f); }); break;
        case 12: f = sgl(double(std::uint32_t(v * Sa * Ca * Da)) * R4); all([&](int i) { return t(C[i] * f); }); break;
        case 13: f = sgl(double(std::uint32_t(v * Sa * Ca * (255 - Da))) * R4); all([&](int i) { return t(C[i] * f); }); break;
        case 14: g = sgl(1 - Sa * R1); all([&](int i) { return tSat(D[i] * g + S[i]); }); break;
        case 15: w = Da * R1; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 16: w = (255 - Da) * R1; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 17: w = Sa * R1; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 18: w = Sa * Da * R2; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 19: w = Sa * (255 - Da) * R2; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 20: w = v * R1; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 21: w = v * Da * R2; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 22: w = v * (255 - Da) * R2; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 23: w = v * Sa * R2; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 24: w = v * Sa * Da * R3; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 25: w = v * Sa * (255 - Da) * R3; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 26: w = Da * R1; col([&](int i) { return t(S[i] * w); }); o[0] = t(Sa * Da * R1); break;
        case 27: w = Da * R1; col([&](int i) { return t(S[i] * w); }); break;
        case 28: w = (255 - Da) * R1; col([&](int i) { return t(S[i] * w); }); break;
        case 29: w = v * Da * R2; col([&](int i) { return t(S[i] * w); }); o[0] = t((v & 255) * Sa * Da * R2); break;
        case 30: w = v * Da * R2; col([&](int i) { return t(S[i] * w); }); break;
        case 31: w = v * (255 - Da) * R2; col([&](int i) { return t(S[i] * w); }); break;
        case 32: w = Sa * R1; all([&](int i) { return t(w * D[i]); }); break;
        case 33: w = 1 - Sa * R1; all([&](int i) { return t(w * D[i]); }); break;
        case 34: w = (lum(S[1], S[2], S[3]) & 255) * R1; col([&](int i) { return t(w * D[i]); }); break;
        case 35: all([&](int i) { return u8(D[i] ^ S[i]); }); break;
    }
    std::memcpy(D, o, 4);
}

// RGBA8 onto RGBA8 and CMYKA8 onto CMYKA8, block, integer (n = 4 or 5).
void refSameBlock(int n, int op, const u8* S, u8* D, int v, const u8* C) {
    const i64 Sa = S[0], Da = D[0], Ca = C[0];
    u8 o[5];
    std::memcpy(o, D, n);
    auto all = [&](auto f) { for (int i = 0; i < n; ++i) o[i] = low(f(i)); };
    auto over = [&](auto f) { for (int i = 0; i < n; ++i) o[i] = sat(f(i)); };
    auto col = [&](auto f) { for (int i = 1; i < n; ++i) o[i] = low(f(i)); };
    switch (op) {
        case 0: col([&](int i) { return S[i]; }); break;
        case 1: all([&](int i) { return S[i]; }); break;
        case 2: case 8: all([&](int i) { return i64(v) * S[i] / 255; }); break;
        case 3: all([&](int i) { return S[i] * Da / 255; }); break;
        case 4: all([&](int i) { return S[i] * (255 - Da) / 255; }); break;
        case 5: all([&](int i) { return C[i] * Sa / 255; }); break;
        case 6: all([&](int i) { return Sa * Da * C[i] / 65025; }); break;
        case 7: all([&](int i) { return (255 - Da) * Sa * C[i] / 65025; }); break;
        case 9: all([&](int i) { return Sa * Da * v * S[i] / 16581375; }); break;
        case 10: all([&](int i) { return (255 - Da) * Sa * v * S[i] / 16581375; }); break;
        case 11: all([&](int i) { return Ca * Sa * v * C[i] / 16581375; }); break;
        case 12: { const i64 tt = Sa * Da * Ca * v / 255; all([&](int i) { return tt * C[i] / 16581375; }); break; }
        case 13: { const i64 tt = (255 - Da) * Ca * Sa * v / 255; all([&](int i) { return tt * C[i] / 16581375; }); break; }
        case 14: if (Sa > 1) over([&](int i) { return S[i] + (D[i] * (255 - Sa) + 127) / 255; }); break;
        case 15: over([&](int i) { return (Da * S[i] * 255 + D[i] * (65025 - Sa * Da)) / 65025; }); break;
        case 16: over([&](int i) { return (S[i] * (255 - Da) * 255 + D[i] * (65025 - Sa * (255 - Da))) / 65025; }); break;
        case 17: all([&](int i) { return D[i] + (C[i] - D[i]) * Sa / 255; }); break;
        case 18: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * Da) / 65025; }); break;
        case 19: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * (255 - Da)) / 65025; }); break;
        case 20: if (Sa > 1) over([&](int i) { return (v * S[i] * 255 + D[i] * (65025 - v * Sa) + 32512) / 65025; }); break;
        case 21: over([&](int i) { return (v * Da * S[i] * 255 + D[i] * (16581375 - v * Da * Sa)) / 16581375; }); break;
        case 22: over([&](int i) { return (v * (255 - Da) * S[i] * 255 + D[i] * (16581375 - v * (255 - Da) * Sa)) / 16581375; }); break;
        case 23: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * v) / 65025; }); break;
        case 24: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * Da * v) / 16581375; }); break;
        case 25: all([&](int i) { return D[i] + (C[i] - D[i]) * ((255 - Da) * Sa * v) / 16581375; }); break;
        case 26: col([&](int i) { return (S[i] * Da + 127) / 255; }); o[0] = low((Sa * Da + 127) / 255); break;
        case 27: col([&](int i) { return (S[i] * Da + 127) / 255; }); break;
        case 28: col([&](int i) { return (S[i] * (255 - Da) + 127) / 255; }); break;
        case 29: col([&](int i) { return (S[i] * Da * v + 32512) / 65025; }); o[0] = low(Sa * Da * v / 65025); break;
        case 30: col([&](int i) { return (S[i] * Da * v + 32512) / 65025; }); break;
        case 31: col([&](int i) { return (S[i] * (255 - Da) * v + 32512) / 65025; }); break;
        case 32: if (Sa != 255) all([&](int i) { return Sa * D[i] / 255; }); break;
        case 33: if (Sa != 0) all([&](int i) { return D[i] * (255 - Sa) / 255; }); break;
        case 34: {
            i64 L;
            if (n == 4) {
                L = 300 * S[1] + 590 * S[2] + 110 * S[3];
            } else {  // the black counts on top of each ink
                auto ink = [&](int x) { return std::min(x + S[4], 255); };
                L = 255000 - 300 * ink(S[1]) - 590 * ink(S[2]) - 110 * ink(S[3]);
            }
            all([&](int i) { return S[i] * L / 255000; });
            break;
        }
        case 35: all([&](int i) { return D[i] ^ S[i]; }); break;
    }
    std::memcpy(D, o, n);
}

// GRAY8 mask onto RGBA8, one pixel (colour in RGBA8 layout).
void refMaskPixel(int op, const u8* S, u8* D, int v, const u8* C) {
    const i64 m = S[0], Da = D[0];
    u8 o[4];
    std::memcpy(o, D, 4);
    auto fill = [&](double f) { for (int i = 1; i < 4; ++i) o[i] = t(f * C[i]); };
    auto blend = [&](auto x) { for (int i = 0; i < 4; ++i) o[i] = t(x(i64(C[i]) - D[i]) + D[i]); };
    switch (op) {
        case 1: o[0] = S[0]; break;
        case 5: fill(m * R1); break;
        case 6: fill(m * Da * R2); break;
        case 7: fill(m * (255 - Da) * R2); break;
        case 8: o[0] = t(v * m * R1); break;
        case 11: fill(v * m * R2); break;
        case 12: fill(v * m * Da * R3); break;
        case 13: fill(v * (255 - Da) * m * R3); break;
        case 14: o[0] = t((255 - m) * Da * R1 + m * 255 * R1); break;
        case 17: blend([&](i64 d) { return d * m * R1; }); break;
        case 18: blend([&](i64 d) { return d * m * Da * R2; }); break;
        case 19: blend([&](i64 d) { return d * m * (255 - Da) * R2; }); break;
        case 20: { const i64 a = i64(v) * m / 255; o[0] = t((255 - a) * Da * R1 + (v & 255) * m * R1); break; }
        case 23: blend([&](i64 d) { return d * v * m * R2; }); break;
        case 24: blend([&](i64 d) { return d * v * m * Da * R3; }); break;
        case 25: blend([&](i64 d) { return d * v * (255 - Da) * m * R3; }); break;
        case 32: o[0] = low(m * Da / 255); break;
    }
    std::memcpy(D, o, 4);
}

// GRAY8 mask onto RGBA8 / CMYKA8 (n = 4, 5), block; colour in destination layout.
void refMaskBlock(int n, int op, const u8* S, u8* D, int v, const u8* C) {
    const i64 m = S[0], Da = D[0];
    u8 o[5];
    std::memcpy(o, D, n);
    auto col = [&](auto f) { for (int i = 1; i < n; ++i) o[i] = low(f(i)); };
    auto all = [&](auto f) { for (int i = 0; i < n; ++i) o[i] = low(f(i)); };
    switch (op) {
        case 1: o[0] = S[0]; break;
        case 8: o[0] = low((v & 255) * m / 255); break;
        case 5: col([&](int i) { return (C[i] * m + 127) / 255; }); break;
        case 6: col([&](int i) { return (C[i] * m * Da + 32512) / 65025; }); break;
        case 7: col([&](int i) { return (C[i] * m * (255 - m) + 32512) / 65025; }); break;
        case 11: col([&](int i) { return (v * C[i] * m + 32512) / 65025; }); break;
        case 12: col([&](int i) { return (C[i] * m * Da * v + 8290687) / 16581375; }); break;
        case 13: col([&](int i) { return (C[i] * (255 - Da) * m * v + 8290687) / 16581375; }); break;
        case 14: o[0] = low(((255 - m) * Da + 255 * m) / 255); break;
        case 17: all([&](int i) { return D[i] + (C[i] - D[i]) * m / 255; }); break;
        case 18: all([&](int i) { return D[i] + (C[i] - D[i]) * (m * Da) / 65025; }); break;
        case 19: all([&](int i) { return D[i] + (C[i] - D[i]) * ((255 - Da) * m) / 65025; }); break;
        case 20: o[0] = low(v * ((255 - m) * Da + 255 * m) / 65025); break;
        case 23: all([&](int i) { return D[i] + (C[i] - D[i]) * m * v / 65025; }); break;
        case 24: all([&](int i) { return D[i] + (C[i] - D[i]) * m * Da * v / 16581375; }); break;
        case 25: all([&](int i) { return D[i] + (C[i] - D[i]) * (255 - Da) * m * v / 16581375; }); break;
        case 32: o[0] = low(m * Da / 255); break;
    }
    std::memcpy(D, o, n);
}

// GRAY8 onto GRAY8; lightening is D (65025 - v m) / 65025 in both tables.
void refGray(bool block, int op, const u8* S, u8* D, int v) {
    const i64 m = S[0], d = D[0];
    switch (op) {
        case 1: D[0] = S[0]; break;
        case 8: D[0] = low((v & 255) * m / 255); break;
        case 14: D[0] = low(m + (255 - m) * d / 255); break;
        case 26: D[0] = t(m * d * R1); break;
        case 32: D[0] = block ? low(m * d / 255) : t(m * R1 * d); break;
        case 33: D[0] = block ? low((255 - m) * d / 255) : t((1 - m * R1) * d); break;
        case 36: D[0] = low((65025 - (v & 255) * m) * d / 65025); break;
        case 37: D[0] = low(m * d * i64(v) / 65025); break;
    }
}

// The value a single-channel destination takes in the block conversions.
int channelOf(int s, int d, const u8* S) {
    const int k = (d - RED) % 3 + 1;
    u8 tmp[5], h[4];
    if (s == RGBA8) {
        if (d <= BLUE) return S[k];
        if (d <= YELLOW) { rgbaToCmyka(S, tmp); return tmp[k]; }
        rgba8ToHsva8(S, h);
        return h[k];
    }
    if (s == CMYKA8) {
        if (d >= CYAN && d <= YELLOW) return S[k];
        cmykaToRgba(S, tmp);
        if (d <= BLUE) return tmp[k];
        rgba8ToHsva8(tmp, h);
        return h[k];
    }
    if (d <= BLUE) return S[1];
    if (d <= YELLOW) { grayToCmyka(S, tmp); return tmp[k]; }
    return d == VALUE ? S[1] : 0;
}

// Grey of a premultiplied CMYKA8 pixel with the integer weights, black on top.
int cmykGrey(const u8* S) {
    const int a = S[0];
    auto ink = [&](int x) { return std::min(x + S[4], a); };
    return (1000 * a - 300 * ink(S[1]) - 590 * ink(S[2]) - 110 * ink(S[3])) / 1000;
}

// Cross-type block loads: the source converted into the destination's type
// (c[0] = Sa), then weighted.
bool refCrossLoadBlock(int s, int d, int op, const u8* S, u8* D, int v) {
    const bool pair = (s == RGBA8 && (d == CMYKA8 || d == GRAYA8)) || (s == CMYKA8 && (d == RGBA8 || d == GRAYA8)) ||
                      (s == GRAYA8 && d == CMYKA8);
    if (!pair || !(op == 8 || op == 14 || (op >= 26 && op <= 31))) return false;
    u8 c[5];
    if (s == RGBA8 && d == CMYKA8) rgbaToCmyka(S, c);
    else if (s == CMYKA8 && d == RGBA8) cmykaToRgba(S, c);
    else if (s == RGBA8) { c[0] = S[0]; c[1] = low(lum(S[1], S[2], S[3])); }
    else if (s == CMYKA8) { c[0] = S[0]; c[1] = u8(t((0.11 * (S[0] - std::min(S[3] + S[4], int(S[0]))) + 0.59 * (S[0] - std::min(S[2] + S[4], int(S[0])))) + 0.3 * (S[0] - std::min(S[1] + S[4], int(S[0]))))); }
    else grayToCmyka(S, c);
    const int n = pixBytesPerPixel[d];
    const i64 Sa = S[0], Da = D[0], vb = v & 255;
    switch (op) {
        case 8: for (int i = 0; i < n; ++i) D[i] = low(vb * c[i] / 255); break;
        case 14: for (int i = 0; i < n; ++i) D[i] = sat(c[i] + D[i] * (255 - Sa) / 255); break;
        case 26: case 27: for (int i = 1; i < n; ++i) D[i] = low((c[i] * Da + 127) / 255); break;
        case 28: for (int i = 1; i < n; ++i) D[i] = low((c[i] * (255 - Da) + 127) / 255); break;
        case 29: case 30: for (int i = 1; i < n; ++i) D[i] = low((c[i] * Da * vb + 32512) / 65025); break;
        case 31: for (int i = 1; i < n; ++i) D[i] = low((c[i] * (255 - Da) * vb + 32512) / 65025); break;
    }
    if (op == 26) D[0] = low(Da * Sa / 255);
    if (op == 29) D[0] = low(vb * Sa * Da / 65025);
    return true;
}

// Block conversions and the byte copies.
bool refConvertBlock(int s, int d, int op, const u8* S, u8* D, int v) {
    if (refCrossLoadBlock(s, d, op, S, D, v)) return true;
    if (s == GRAY8 && op == 1) { D[0] = S[0]; return true; }
    if (s == GRAY8 && op == 8) { D[0] = low((v & 255) * S[0] / 255); return true; }
    if ((s == RGBA8 || s == CMYKA8) && d == GRAY8 && op == 35) { D[0] = S[0]; return true; }
    if ((s == RGBA8 || s == CMYKA8 || s == GRAYA8) && d >= RED && d <= VALUE) {
        const int val = channelOf(s, d, S);
        if (op == 0) D[1] = u8(val);
        else if (op == 1) { D[1] = u8(val); D[0] = S[0]; }
        else D[1] = t(double(val * D[0]) * R1);
        return true;
    }
    u8 c[5];
    if (s == RGBA8 && d == GRAY8) { rgba8ToHsva8(S, c); D[0] = c[3]; return true; }  // the HSV value
    if (s == RGBA8 && d == GRAYA8) { D[1] = u8((300 * S[1] + 590 * S[2] + 110 * S[3]) / 1000); D[0] = S[0]; return true; }
    if (s == RGBA8 && d == CMYKA8) {
        rgbaToCmyka(S, c);
        if (op == 0) std::memcpy(D + 1, c + 1, 4);
        else if (op == 1) std::memcpy(D, c, 5);
        else { const int a = D[0]; for (int i = 0; i < 5; ++i) D[i] = t(double(c[i] * a) * R1); }
        return true;
    }
    if (s == CMYKA8 && d == RGBA8) { cmykaToRgba(S, D); D[0] = S[0]; return true; }
    if (s == CMYKA8 && d == GRAYA8) { D[1] = u8(cmykGrey(S)); D[0] = S[0]; return true; }
    if (s == CMYKA8 && d == GRAY8) { D[0] = u8(cmykGrey(S)); return true; }
    if (s == GRAYA8 && d == RGBA8 && op == 2) {
        const int vb = v & 255;
        D[0] = u8(vb);
        D[1] = D[2] = D[3] = u8(S[1] * vb / 255);
        return true;
    }
    return false;
}

// The grey file layout's reader and writer as copies: grey := the byte (alpha
// kept), and the byte := the grey.
bool refGreyCopyPixel(int s, int d, int op, const u8* S, u8* D) {
    if (op == 1 && s == GRAY8 && d == GRAYA8) { D[1] = S[0]; return true; }
    if (op == 1 && s == GRAYA8 && d == GRAY8) { D[0] = S[1]; return true; }
    return false;
}

// Per-pixel loads and single cells of the conversion family.
bool refConvertPixel(int s, int d, int op, const u8* S, u8* D, int v) {
    if (refGreyCopyPixel(s, d, op, S, D)) return true;
    if (s == RGBA8 && d == GRAY8 && op == 1) { D[0] = low(lum(S[1], S[2], S[3])); return true; }
    if ((s == RGBA8 || s == CMYKA8) && d == GRAY8 && op == 35) { D[0] = S[0]; return true; }
    const i64 Sa = S[0], Da = D[0], vb = v & 255;
    if (s == GRAYA8 && (d == RGBA8 || d == CMYKA8)) {
        u8 W[5];
        const int n = d == RGBA8 ? 4 : 5;
        if (d == RGBA8) { W[1] = W[2] = W[3] = S[1]; } else grayToCmyka(S, W);
        double f = 0;
        switch (op) {
            case 0: case 1: for (int i = 1; i < n; ++i) D[i] = W[i]; if (op == 1) D[0] = S[0]; return true;
            case 26: case 27: f = Da * R1; break;
            case 28: f = (255 - Da) * R1; break;
            case 29: case 30: f = Da * i64(v) * R2; break;
            case 31: f = (255 - Da) * i64(v) * R2; break;
            default: return false;
        }
        for (int i = 1; i < n; ++i) D[i] = t(f * W[i]);
        if (op == 26) D[0] = t(Sa * Da * R1);
        if (op == 29) D[0] = t(vb * Sa * Da * R2);
        return true;
    }
    if (s == CMYKA8 && d == GRAYA8) {
        if (op == 0) {  // grey of the pixel, black counted
            const int a = S[0];
            auto ink = [&](int x) { return std::min(x + S[4], a); };
            D[1] = t((0.11 * (a - ink(S[3])) + 0.59 * (a - ink(S[2]))) + 0.3 * (a - ink(S[1])));
            return true;
        }
        u8 rgb[4];
        cmykaToRgba(S, rgb);
        const i64 L = lum(rgb[1], rgb[2], rgb[3]) & 255;
        switch (op) {
            case 26: D[1] = t(L * Da * R1); D[0] = t(Da * Sa * R1); return true;
            case 27: D[1] = t(L * Da * R1); return true;
            case 28: D[1] = t(L * (255 - Da) * R1); return true;
            case 29: D[1] = t(L * vb * Da * R2); D[0] = t(Da * Sa * vb * R2); return true;
            case 30: D[1] = t(vb * Da * L * R2); return true;
            case 31: D[1] = t(vb * (255 - Da) * L * R2); return true;
        }
    }
    return false;
}

// The colour layout of a cell: the source's for same-type pairs, the
// destination's for a mask source, none otherwise.
int colourType(int s, int d) {
    if (s == d) return s;
    if (s == GRAY8 && (d == RGBA8 || d == CMYKA8)) return d;
    return 0;
}

bool reference(bool block, int s, int d, int op, const u8* S, u8* D, int v, const u8* C) {
    if (!block && s == RGBA8 && d == RGBA8) { refArgbPixel(op, S, D, v, C); return true; }
    if (block && s == d && (s == RGBA8 || s == CMYKA8)) { refSameBlock(pixBytesPerPixel[s], op, S, D, v, C); return true; }
    if (!block && s == GRAY8 && d == RGBA8) { refMaskPixel(op, S, D, v, C); return true; }
    if (block && s == GRAY8 && (d == RGBA8 || d == CMYKA8)) { refMaskBlock(pixBytesPerPixel[d], op, S, D, v, C); return true; }
    if (s == GRAY8 && d == GRAY8) { refGray(block, op, S, D, v); return true; }
    return block ? refConvertBlock(s, d, op, S, D, v) : refConvertPixel(s, d, op, S, D, v);
}

}  // namespace

bool kernelReference(bool block, int s, int d, int op, const u8* S, u8* D, int v, const u8* C) {
    if (!block && channelReferenceCell(s, d, op)) {
        channelReference(s, d, op, S, D, v, C);
        return true;
    }
    return reference(block, s, d, op, S, D, v, C);
}

namespace {

// ---- inputs ---------------------------------------------------------------------

const int BOUNDARY[7] = {0, 1, 2, 127, 128, 254, 255};

struct Case {
    u8 s[5], d[5], c[5];
    int v;
};

// Boundary combinations of (source alpha, destination alpha, colour alpha, v),
// colour bytes from the boundary set, raw and premultiplied; then random pixels.
std::vector<Case> makeCases() {
    std::vector<Case> cases;
    std::mt19937 rng(12345);
    int k = 0;
    for (int sa : BOUNDARY)
        for (int da : BOUNDARY)
            for (int ca : BOUNDARY)
                for (int v : BOUNDARY) {
                    for (int premul = 0; premul < 2; ++premul) {
                        Case c{};
                        c.v = v;
                        for (int i = 0; i < 5; ++i) {
                            int a = BOUNDARY[(k + i) % 7], b = BOUNDARY[(k * 3 + i + 2) % 7], e = BOUNDARY[(k * 5 + i + 4) % 7];
                            if (premul) {
                                a = a * sa / 255;
                                b = b * da / 255;
                                e = e * ca / 255;
                            }
                            c.s[i] = u8(a);
                            c.d[i] = u8(b);
                            c.c[i] = u8(e);
                        }
                        c.s[0] = u8(sa);
                        c.d[0] = u8(da);
                        c.c[0] = u8(ca);
                        cases.push_back(c);
                        ++k;
                    }
                }
    for (int n = 0; n < 30000; ++n) {
        Case c{};
        const bool premul = n & 1;
        c.v = n % 3 == 0 ? int(rng() & 255) : BOUNDARY[rng() % 7];
        for (u8* px : {c.s, c.d, c.c}) {
            px[0] = u8(rng());
            for (int i = 1; i < 5; ++i) px[i] = u8(premul ? rng() % (px[0] + 1) : rng());
        }
        cases.push_back(c);
    }
    return cases;
}

using kerneltest::bytes;
using kerneltest::forEachVectorPass;

using kerneltest::isKernel;

// Runs one cell over all cases; returns the number of mismatching pixels.
int checkCell(bool block, int s, int d, int op, const std::vector<Case>& cases) {
    const int sb = pixBytesPerPixel[s], db = pixBytesPerPixel[d], ct = colourType(s, d);
    const int cb = ct ? pixBytesPerPixel[ct] : 0;
    const std::size_t i = pixOpIndex(s, d, op);
    int bad = 0;
    auto compare = [&](const Case& c, const u8* got, const u8* want) {
        if (std::memcmp(got, want, db) != 0 && ++bad <= 5) {
            ADD_FAILURE() << (block ? "block" : "pixel") << " [" << s << "][" << d << "][" << op << "] S"
                          << bytes(c.s, sb) << " D" << bytes(c.d, db) << " C" << bytes(c.c, cb) << " v " << c.v
                          << ": got " << bytes(got, db) << ", want " << bytes(want, db);
        }
    };
    if (!block) {
        for (const Case& c : cases) {
            u8 got[5], want[5];
            std::memcpy(got, c.d, 5);
            std::memcpy(want, c.d, 5);
            pixOpTable[i](c.s, got, c.v, ct ? c.c : c.s);
            if (!reference(false, s, d, op, c.s, want, c.v, ct ? c.c : c.s)) {
                ADD_FAILURE() << "no reference for pixel cell [" << s << "][" << d << "][" << op << "]";
                return 1;
            }
            compare(c, got, want);
        }
        return bad;
    }
    // Whole rows of 61 pixels sharing one value: the contiguous path.
    const int cols = 61;
    for (std::size_t start = 0; start < cases.size(); start += cols) {
        const int n = int(std::min<std::size_t>(cols, cases.size() - start));
        std::vector<u8> src(n * sb), dst(n * db), col(n * std::max(cb, 1)), want(n * db);
        const int v = cases[start].v;
        for (int j = 0; j < n; ++j) {
            std::memcpy(&src[j * sb], cases[start + j].s, sb);
            std::memcpy(&dst[j * db], cases[start + j].d, db);
            if (cb) std::memcpy(&col[j * cb], cases[start + j].c, cb);
        }
        want = dst;
        blockOpTable[i](src.data(), dst.data(), v, cb ? col.data() : nullptr, 1, n, 0, db, 0, sb, cb);
        for (int j = 0; j < n; ++j) {
            if (!reference(true, s, d, op, &src[j * sb], &want[j * db], v, cb ? &col[j * cb] : nullptr)) {
                ADD_FAILURE() << "no reference for block cell [" << s << "][" << d << "][" << op << "]";
                return 1;
            }
            Case c = cases[start + j];
            c.v = v;
            compare(c, &dst[j * db], &want[j * db]);
        }
    }
    return bad;
}

// Block cells run on every row pass the processor has: the AVX-512 and AVX2
// row loops where present, and the baseline ones.
TEST(KernelReference, EveryBuiltCellMatchesItsReference) {
    const std::vector<Case> cases = makeCases();
    int cells = 0;
    for (int s = 1; s < 14; ++s)
        for (int d = 1; d < 14; ++d)
            for (int op = 0; op < PIX_OP_COUNT; ++op) {
                const std::size_t i = pixOpIndex(s, d, op);
                if (isKernel(pixOpTable[i]) && !channelReferenceCell(s, d, op)) {  // those: ChannelReference
                    ++cells;
                    EXPECT_EQ(checkCell(false, s, d, op, cases), 0);
                }
                if (isKernel(blockOpTable[i])) {
                    ++cells;
                    forEachVectorPass([&](const char* pass) {
                        EXPECT_EQ(checkCell(true, s, d, op, cases), 0) << pass;
                    });
                }
            }
    EXPECT_GT(cells, 300);
}

// Exhaustive sweeps where the operands are small: every mask byte against
// every destination byte (grey onto grey, mask onto colour alpha), and every
// grey pixel loaded into colour and ink.
TEST(KernelReference, SmallOperandsExhaustively) {
    std::vector<Case> cases;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (int v : {0, 128, 255}) {
                Case c{};
                c.v = v;
                c.s[0] = u8(a);
                c.s[1] = u8(b);
                c.d[0] = u8(b);
                c.d[1] = u8(a ^ b);
                c.d[2] = u8(255 - b);
                for (int i = 0; i < 5; ++i) c.c[i] = u8(a + 37 * i);
                cases.push_back(c);
            }
    const int pairs[][2] = {{GRAY8, GRAY8}, {GRAY8, RGBA8}, {GRAY8, CMYKA8}, {GRAYA8, RGBA8}, {GRAYA8, CMYKA8}};
    for (const auto& p : pairs)
        for (int op = 0; op < PIX_OP_COUNT; ++op) {
            const std::size_t i = pixOpIndex(p[0], p[1], op);
            if (isKernel(pixOpTable[i]) && !channelReferenceCell(p[0], p[1], op)) {
                EXPECT_EQ(checkCell(false, p[0], p[1], op, cases), 0);
            }
            if (isKernel(blockOpTable[i])) {
                EXPECT_EQ(checkCell(true, p[0], p[1], op, cases), 0);
            }
        }
}


// ---- same-type rows, through the vector loops --------------------------------------

// A same-type block cell run over one contiguous row (colour run or one
// colour for the whole row) against the reference, pixel by pixel, on the
// row pass the processor has; returns the number of mismatching pixels.
int checkSameTypeRow(int n, int op, const std::vector<u8>& src, const std::vector<u8>& dst,
                     const std::vector<u8>& col, bool colour_run, int v) {
    const Otype type = n == 4 ? RGBA8 : CMYKA8;
    const int px = int(src.size()) / n;
    const BlockKernel k = blockOpTable[pixOpIndex(type, type, op)];
    // The reference for values of 0..255; any other value, which the kernels
    // take without bounds, against the kernel one pixel at a time.
    std::vector<u8> want = dst;
    for (int j = 0; j < px; ++j) {
        const u8* c = colour_run ? &col[j * n] : col.data();
        if (v >= 0 && v <= 255) refSameBlock(n, op, &src[j * n], &want[j * n], v, c);
        else k(&src[j * n], &want[j * n], v, c, 1, 1, 0, n, 0, n, 0);
    }
    int bad = 0;
    forEachVectorPass([&](const char* pass) {
        std::vector<u8> got = dst;
        k(src.data(), got.data(), v, col.data(), 1, px, 0, n, 0, n, colour_run ? n : 0);
        for (int j = 0; j < px; ++j) {
            if (std::memcmp(&got[j * n], &want[j * n], n) != 0 && ++bad <= 5) {
                ADD_FAILURE() << pass << " [" << int(type) << "][" << int(type) << "]["
                              << op << "] v " << v << (colour_run ? " colour run" : " one colour") << " pixel " << j
                              << " S" << bytes(&src[j * n], n) << " D" << bytes(&dst[j * n], n) << " C"
                              << bytes(colour_run ? &col[j * n] : col.data(), n) << ": got " << bytes(&got[j * n], n)
                              << ", want " << bytes(&want[j * n], n);
            }
        }
    });
    return bad;
}

// Every pair of source and destination alpha in one row, colour bytes raw and
// premultiplied, for every same-type block cell of RGBA8 and CMYKA8; values in
// and outside 0..255 (the vector loops take 0..255 and leave the others to the
// loop of px, which a row must then give exactly).
TEST(KernelReference, SameTypeRowsOnEveryPairOfAlphas) {
    std::mt19937 rng(99);
    for (int n : {4, 5}) {
        std::vector<u8> src(65536 * n), dst(65536 * n), col(65536 * n);
        for (int j = 0; j < 65536; ++j) {
            const int sa = j >> 8, da = j & 255, ca = (j * 7 + 3) & 255;
            const bool premul = j % 3 != 0;
            src[j * n] = u8(sa);
            dst[j * n] = u8(da);
            col[j * n] = u8(ca);
            for (int i = 1; i < n; ++i) {
                const u8 a = u8(rng()), b = u8(rng()), c = u8(rng());
                src[j * n + i] = premul ? u8(a * sa / 255) : a;
                dst[j * n + i] = premul ? u8(b * da / 255) : b;
                col[j * n + i] = premul ? u8(c * ca / 255) : c;
            }
        }
        for (int op = 0; op <= OP_XOR; ++op) {
            for (int v : {0, 128, 255, 300, -7}) {
                if (v != 128 && v != 255 && op != OP_SCALE && op != OP_COPY_OPACITY && op != OP_OVER_OPACITY &&
                    op != OP_LOAD_IN_OPACITY)
                    continue;
                EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, true, v), 0);
                EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, false, v), 0);
            }
        }
    }
}

// Rows of every length up to three of the widest steps and a bit: each pass
// ends a row in steps of a narrower pass and then pixel by pixel, so every
// length meets every way a row can end.
TEST(KernelReference, SameTypeRowsOfEveryLength) {
    std::mt19937 rng(31);
    for (int n : {4, 5}) {
        for (int px = 1; px <= 52; ++px) {
            std::vector<u8> src(px * n), dst(px * n), col(px * n);
            for (int j = 0; j < px; ++j) {
                // Mostly mixed alphas, so that no group is left or copied whole.
                const u8 sa = u8(rng() % 4 == 0 ? 255 : rng()), da = u8(rng()), ca = u8(rng());
                src[j * n] = sa;
                dst[j * n] = da;
                col[j * n] = ca;
                for (int i = 1; i < n; ++i) {
                    src[j * n + i] = u8(rng() % (sa + 1));
                    dst[j * n + i] = u8(rng() % (da + 1));
                    col[j * n + i] = u8(rng() % (ca + 1));
                }
            }
            for (int op = 0; op <= OP_XOR; ++op) {
                for (int v : {128, 255}) {
                    EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, px % 2 == 0, v), 0) << px << " pixels";
                }
            }
        }
    }
}

// FILL_OPACITY with one colour for the row takes its factor once per row (the
// colour's bytes, its alpha and the value), and its IN and OUT forms leave out
// the test for the whole factor 255^3 on rows whose value is below 255: every
// source alpha under colours of every kind of alpha (clear, 1, half, 254,
// opaque, raw bytes above it) over opaque, clear and random destinations, at
// values at both ends, on both loops.
TEST(KernelReference, FillOpacityWithOneColourOnEverySourceAlpha) {
    std::mt19937 rng(5);
    const u8 colours[][5] = {{0, 0, 0, 0, 0},       {1, 1, 0, 1, 0},         {128, 40, 128, 0, 77},
                             {254, 254, 3, 200, 9}, {255, 255, 255, 255, 255}, {255, 0, 17, 254, 128},
                             {3, 250, 7, 99, 255}};
    for (int n : {4, 5}) {
        std::vector<u8> src(256 * 3 * n), dst(src.size()), col(src.size());
        for (std::size_t j = 0; j < src.size() / n; ++j) {
            src[j * n] = u8(j);
            for (int i = 1; i < n; ++i) src[j * n + i] = u8(rng() % (j % 256 + 1));
            for (int i = 0; i < n; ++i) dst[j * n + i] = u8(rng());
            if (j < 512) dst[j * n] = j < 256 ? 255 : 0;
        }
        for (const auto& colour : colours) {
            std::copy(colour, colour + n, col.begin());
            for (int op : {OP_FILL_OPACITY, OP_FILL_OPACITY_IN, OP_FILL_OPACITY_OUT}) {
                for (int v : {0, 1, 128, 254, 255}) EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, false, v), 0);
            }
        }
    }
}

// Rows made of runs of clear, nearly clear, opaque and mixed source pixels of
// every length up to 40 (up to 120 in every fourth row, longer than the runs
// of groups the vector loops test together), starting anywhere in the row, so
// that the groups the vector loops test at once are all opaque, all at most 1,
// all 0, or mixed at every position, and the row ends at every phase of a
// group; then over destinations in runs of clear and opaque pixels.
TEST(KernelReference, OpaqueAndClearRunsInsideRows) {
    std::mt19937 rng(7);
    for (int n : {4, 5}) {
        for (int trial = 0; trial < 80; ++trial) {
            const int px = 1 + trial * 37 % 211;
            std::vector<u8> src(px * n), dst(px * n), col(px * n);
            int j = 0;
            while (j < px) {
                // Runs of alpha 0, 0 or 1, 255, 1, 2, 254, and any.
                const int kinds[7][2] = {{0, 0}, {0, 1}, {255, 255}, {1, 1}, {2, 2}, {254, 254}, {0, 255}};
                const int kind = int(rng() % 7), len = 1 + int(rng() % (trial % 4 == 3 ? 120 : 40));
                for (int e = 0; e < len && j < px; ++e, ++j) {
                    const int lo_a = kinds[kind][0], a = lo_a + int(rng() % (kinds[kind][1] - lo_a + 1));
                    src[j * n] = u8(a);
                    for (int i = 1; i < n; ++i) src[j * n + i] = u8(kind == 6 && e % 5 == 0 ? rng() : rng() % (a + 1));
                    for (int i = 0; i < n; ++i) {
                        dst[j * n + i] = u8(rng());
                        col[j * n + i] = u8(rng());
                    }
                }
            }
            for (int op : {OP_OVER, OP_OVER_OPACITY, OP_MASK, OP_MASK_OUT, OP_FILL_IN, OP_COPY_OPACITY_IN}) {
                for (int v : {255, 128, 1}) {
                    EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, trial % 2 == 0, v), 0);
                }
            }
            // The same rows over destinations in runs of clear and opaque
            // pixels, for the operations that test the destination's alphas
            // of a group at once.
            for (int j0 = 0; j0 < px;) {
                const int len = 1 + int(rng() % (trial % 4 == 3 ? 120 : 40));
                const u8 a = rng() % 2 ? 255 : 0;
                for (int j = j0; j < j0 + len && j < px; ++j) dst[j * n] = a;
                j0 += len;
            }
            for (int op : {OP_COPY_OPACITY_IN, OP_COPY_OPACITY_OUT, OP_FILL_OPACITY_IN, OP_FILL_OPACITY_OUT}) {
                for (int v : {255, 128}) EXPECT_EQ(checkSameTypeRow(n, op, src, dst, col, trial % 2 == 0, v), 0);
            }
        }
    }
}

}  // namespace
