// The scalar reference of the kernel cells: the formulas typed once more,
// straight from the kernel tables' descriptions, one pixel at a time (the
// per-pixel channel, grey-with-alpha and CMYK cells come from
// kernel_channel_reference.cpp). Checked cell by cell by
// tests/engine/pixels/kernels/kernel_reference_test.cpp; used by the tests of every
// routine that drives kernels over tiles, lists and buffers.
#include "support/kernel_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_channel_reference.h"

namespace {

using kernelref::R1;
using kernelref::R2;
using kernelref::R3;
using kernelref::R4;
using kernelref::t;

using u8 = std::uint8_t;
using i64 = std::int64_t;

// ---- the reference arithmetic --------------------------------------------------------

double sgl(double x) { return static_cast<float>(x); }
// Keeps the low eight bits and does not clamp: 256 becomes 0 and -1 becomes 255. Formulas that end
// here must stay in 0..255 by themselves, or they wrap.
u8 low(i64 x) { return static_cast<u8>(x); }
// The sums of the over-type operations are held at 255 in every row.
u8 tSat(double x) { return x >= 255 ? 255 : t(x); }
// Caps the top only. A negative sum still goes through low() and wraps, so the weights fed into it
// must not go below zero.
u8 sat(i64 x) { return x > 255 ? 255 : low(x); }
// The weights are summed in double, blue and green first, and the fraction is then cut off. Red
// 100, green 50, blue 200 gives 22 + 29.5 + 30 = 81.5, so 81. Regrouping the sum can change its
// last bit and so the truncated result.
int lum(int r, int g, int b) { return static_cast<int>((0.11 * b + 0.59 * g) + 0.3 * r); }

// RGBA8 onto RGBA8, one pixel, floating point.
void refArgbPixel(int op, const u8* S, u8* D, int v, const u8* C) {
    // The alphas are widened to 64 bits so that products of several bytes stay exact. They are
    // also read once, before anything is written.
    const i64 Sa = S[0], Da = D[0], Ca = C[0];
    u8 o[4];
    // The result starts as a copy of D and is written back at the end. Operations that set only
    // some bytes therefore keep the others, an op without a case leaves the pixel as it was, and
    // every formula reads the old D.
    std::memcpy(o, D, 4);
    // Byte 0 is alpha. all() runs the formula over alpha and colour alike, while col() starts at 1
    // and leaves alpha to the case itself.
    auto all = [&](auto f) { for (int i = 0; i < 4; ++i) o[i] = f(i); };
    auto col = [&](auto f) { for (int i = 1; i < 4; ++i) o[i] = f(i); };
    // f and g are rounded to float precision by sgl() before use, while w stays a double. The
    // difference can move a result by one, so cases with the same algebra, such as 2 and 8, are
    // not interchangeable.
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
        // The product of four bytes is at most 255^4 = 4228250625, which still fits in 32 unsigned
        // bits, so the cast loses nothing while v is 0..255. A larger v can wrap here.
        case 12: f = sgl(double(std::uint32_t(v * Sa * Ca * Da)) * R4); all([&](int i) { return t(C[i] * f); }); break;
        case 13: f = sgl(double(std::uint32_t(v * Sa * Ca * (255 - Da))) * R4); all([&](int i) { return t(C[i] * f); }); break;
        // The source colour is added unweighted, so it is taken as already multiplied by its
        // alpha; only D is scaled, by what the source leaves uncovered. The sum can pass 255,
        // hence tSat().
        case 14: g = sgl(1 - Sa * R1); all([&](int i) { return tSat(D[i] * g + S[i]); }); break;
        // The destination's alpha acts as a mask on the source. The weight w scales the source and
        // also its coverage in g, so where Da is 0 D keeps its full weight.
        case 15: w = Da * R1; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 16: w = (255 - Da) * R1; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        // A move from D towards the colour C by the weight w. The difference may be negative, and
        // alpha moves towards C's alpha in the same way.
        case 17: w = Sa * R1; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 18: w = Sa * Da * R2; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 19: w = Sa * (255 - Da) * R2; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 20: w = v * R1; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 21: w = v * Da * R2; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 22: w = v * (255 - Da) * R2; g = sgl(1 - w * Sa * R1); all([&](int i) { return tSat(S[i] * w + D[i] * g); }); break;
        case 23: w = v * Sa * R2; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 24: w = v * Sa * Da * R3; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        case 25: w = v * Sa * (255 - Da) * R3; all([&](int i) { return t((C[i] - D[i]) * w + D[i]); }); break;
        // Colour and alpha are both scaled by the destination's alpha. Case 27 has the same colour
        // formula but keeps D's alpha.
        case 26: w = Da * R1; col([&](int i) { return t(S[i] * w); }); o[0] = t(Sa * Da * R1); break;
        case 27: w = Da * R1; col([&](int i) { return t(S[i] * w); }); break;
        case 28: w = (255 - Da) * R1; col([&](int i) { return t(S[i] * w); }); break;
        // Only the alpha formula masks v to its low byte; the colour weight uses v as given. The
        // two agree for v in 0..255 and part beyond it.
        case 29: w = v * Da * R2; col([&](int i) { return t(S[i] * w); }); o[0] = t((v & 255) * Sa * Da * R2); break;
        case 30: w = v * Da * R2; col([&](int i) { return t(S[i] * w); }); break;
        case 31: w = v * (255 - Da) * R2; col([&](int i) { return t(S[i] * w); }); break;
        // Only the source's alpha is read. It scales all four bytes of D, and case 33 scales by
        // its complement.
        case 32: w = Sa * R1; all([&](int i) { return t(w * D[i]); }); break;
        case 33: w = 1 - Sa * R1; all([&](int i) { return t(w * D[i]); }); break;
        case 34: w = (lum(S[1], S[2], S[3]) & 255) * R1; col([&](int i) { return t(w * D[i]); }); break;
        case 35: all([&](int i) { return u8(D[i] ^ S[i]); }); break;
    }
    std::memcpy(D, o, 4);
}

// RGBA8 onto RGBA8 and CMYKA8 onto CMYKA8, block, integer (n = 4 or 5).
void refSameBlock(int n, int op, const u8* S, u8* D, int v, const u8* C) {
    // With 64-bit alphas the numerators hold: four factors of 255 already exceed a signed 32-bit
    // integer.
    const i64 Sa = S[0], Da = D[0], Ca = C[0];
    u8 o[5];
    std::memcpy(o, D, n);
    auto all = [&](auto f) { for (int i = 0; i < n; ++i) o[i] = low(f(i)); };
    // Only the over-type cases use this capped store. The others store through low(), so a sum
    // that passes 255 there would wrap instead of stopping.
    auto over = [&](auto f) { for (int i = 0; i < n; ++i) o[i] = sat(f(i)); };
    auto col = [&](auto f) { for (int i = 1; i < n; ++i) o[i] = low(f(i)); };
    switch (op) {
        case 0: col([&](int i) { return S[i]; }); break;
        case 1: all([&](int i) { return S[i]; }); break;
        // Plain truncating division, the same for both ops: v = 128 and S = 100 give 12800 / 255,
        // so 50.
        case 2: case 8: all([&](int i) { return i64(v) * S[i] / 255; }); break;
        case 3: all([&](int i) { return S[i] * Da / 255; }); break;
        case 4: all([&](int i) { return S[i] * (255 - Da) / 255; }); break;
        case 5: all([&](int i) { return C[i] * Sa / 255; }); break;
        case 6: all([&](int i) { return Sa * Da * C[i] / 65025; }); break;
        case 7: all([&](int i) { return (255 - Da) * Sa * C[i] / 65025; }); break;
        case 9: all([&](int i) { return Sa * Da * v * S[i] / 16581375; }); break;
        case 10: all([&](int i) { return (255 - Da) * Sa * v * S[i] / 16581375; }); break;
        case 11: all([&](int i) { return Ca * Sa * v * C[i] / 16581375; }); break;
        // Two truncating divisions in a row, by 255 and then by 255^3. Folding them into one could
        // change the result by one. With all four weights at 255, tt is 16581375 and C comes
        // through unchanged.
        case 12: { const i64 tt = Sa * Da * Ca * v / 255; all([&](int i) { return tt * C[i] / 16581375; }); break; }
        case 13: { const i64 tt = (255 - Da) * Ca * Sa * v / 255; all([&](int i) { return tt * C[i] / 16581375; }); break; }
        // A source alpha of 0 or 1 leaves D untouched, even if the colour bytes are not zero.
        // Otherwise D's share is rounded before the sum: S = 100, Sa = 128, D = 200 gives 100 +
        // 25527 / 255 = 200.
        case 14: if (Sa > 1) over([&](int i) { return S[i] + (D[i] * (255 - Sa) + 127) / 255; }); break;
        // Everything is held over 65025, so the unmasked source term needs the extra factor 255.
        // With Da = 255 this becomes S + D (255 - Sa) / 255, truncated once at the end.
        case 15: over([&](int i) { return (Da * S[i] * 255 + D[i] * (65025 - Sa * Da)) / 65025; }); break;
        case 16: over([&](int i) { return (S[i] * (255 - Da) * 255 + D[i] * (65025 - Sa * (255 - Da))) / 65025; }); break;
        // Signed division truncates towards zero, so the step is shortened equally in both
        // directions: D = 200, C = 100, Sa = 128 steps by -50 to 150, and with D and C exchanged
        // the step is +50, also to 150.
        case 17: all([&](int i) { return D[i] + (C[i] - D[i]) * Sa / 255; }); break;
        case 18: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * Da) / 65025; }); break;
        case 19: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * (255 - Da)) / 65025; }); break;
        // 32512 is half of 65025, rounded down, and makes the division round to nearest. The guard
        // looks at the source alpha alone, whatever v is.
        case 20: if (Sa > 1) over([&](int i) { return (v * S[i] * 255 + D[i] * (65025 - v * Sa) + 32512) / 65025; }); break;
        case 21: over([&](int i) { return (v * Da * S[i] * 255 + D[i] * (16581375 - v * Da * Sa)) / 16581375; }); break;
        case 22: over([&](int i) { return (v * (255 - Da) * S[i] * 255 + D[i] * (16581375 - v * (255 - Da) * Sa)) / 16581375; }); break;
        case 23: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * v) / 65025; }); break;
        case 24: all([&](int i) { return D[i] + (C[i] - D[i]) * (Sa * Da * v) / 16581375; }); break;
        case 25: all([&](int i) { return D[i] + (C[i] - D[i]) * ((255 - Da) * Sa * v) / 16581375; }); break;
        // Adding 127 rounds to nearest: S = 100 and Da = 130 give 13127 / 255 = 51, where plain
        // truncation would give 50.
        case 26: col([&](int i) { return (S[i] * Da + 127) / 255; }); o[0] = low((Sa * Da + 127) / 255); break;
        case 27: col([&](int i) { return (S[i] * Da + 127) / 255; }); break;
        case 28: col([&](int i) { return (S[i] * (255 - Da) + 127) / 255; }); break;
        // The colours are rounded but the alpha is truncated, so equal inputs can give a colour
        // byte one above the alpha.
        case 29: col([&](int i) { return (S[i] * Da * v + 32512) / 65025; }); o[0] = low(Sa * Da * v / 65025); break;
        case 30: col([&](int i) { return (S[i] * Da * v + 32512) / 65025; }); break;
        case 31: col([&](int i) { return (S[i] * (255 - Da) * v + 32512) / 65025; }); break;
        // The skipped case is an identity, since D * 255 / 255 is D. The same holds for alpha 0 in
        // case 33.
        case 32: if (Sa != 255) all([&](int i) { return Sa * D[i] / 255; }); break;
        case 33: if (Sa != 0) all([&](int i) { return D[i] * (255 - Sa) / 255; }); break;
        case 34: {
            i64 L;
            if (n == 4) {
                // L is the grey times 1000, so white gives 255 * (300 + 590 + 110) = 255000, the
                // divisor used below.
                L = 300 * S[1] + 590 * S[2] + 110 * S[3];
            } else {  // the black counts on top of each ink
                auto ink = [&](int x) { return std::min(x + S[4], 255); };
                // Inks darken, so their weighted sum is taken from white. Each ink plus black is
                // capped at 255; with black at 255 all three terms are full and L is 0.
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
    // The mask has a single byte, so it serves as the source's alpha, and all colour comes from C.
    const i64 m = S[0], Da = D[0];
    u8 o[4];
    std::memcpy(o, D, 4);
    // fill() replaces the three colour bytes and leaves alpha alone, while blend() moves all four
    // bytes towards C, starting from the signed difference it hands to its formula.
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
        // The union of two coverages: the mask, plus what it leaves of the old alpha. The colour
        // bytes stay as they are.
        case 14: o[0] = t((255 - m) * Da * R1 + m * 255 * R1); break;
        case 17: blend([&](i64 d) { return d * m * R1; }); break;
        case 18: blend([&](i64 d) { return d * m * Da * R2; }); break;
        case 19: blend([&](i64 d) { return d * m * (255 - Da) * R2; }); break;
        // The weighted mask is truncated to a whole number before it reduces Da, but the added
        // term uses the exact product. For v = 128 and m = 100, a is 50 while the added term
        // stands for 50.2. With v = 255, a equals m and the result follows case 14.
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
        // Only the low byte of v counts, so 256 acts as 0.
        case 8: o[0] = low((v & 255) * m / 255); break;
        case 5: col([&](int i) { return (C[i] * m + 127) / 255; }); break;
        case 6: col([&](int i) { return (C[i] * m * Da + 32512) / 65025; }); break;
        case 7: col([&](int i) { return (C[i] * m * (255 - m) + 32512) / 65025; }); break;
        case 11: col([&](int i) { return (v * C[i] * m + 32512) / 65025; }); break;
        // 8290687 is half of 255^3, rounded down; like 127 for 255 and 32512 for 65025, it rounds
        // the quotient to nearest.
        case 12: col([&](int i) { return (C[i] * m * Da * v + 8290687) / 16581375; }); break;
        case 13: col([&](int i) { return (C[i] * (255 - Da) * m * v + 8290687) / 16581375; }); break;
        // Truncated once, after the sum: m = 128 and Da = 100 give (12700 + 32640) / 255, so 177.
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
        // No cap is needed: the second term is at most 255 - m, so the sum cannot pass 255.
        case 14: D[0] = low(m + (255 - m) * d / 255); break;
        case 26: D[0] = t(m * d * R1); break;
        // The two tables differ in arithmetic: the block form truncates an integer quotient, the
        // per-pixel form converts a floating-point product with t(). The same split applies to op
        // 33.
        case 32: D[0] = block ? low(m * d / 255) : t(m * R1 * d); break;
        case 33: D[0] = block ? low((255 - m) * d / 255) : t((1 - m * R1) * d); break;
        // For v = 128, m = 100, d = 200 this is 52225 * 200 / 65025, so 160. Masking v keeps the
        // first factor from going negative.
        case 36: D[0] = low((65025 - (v & 255) * m) * d / 65025); break;
        case 37: D[0] = low(m * d * i64(v) / 65025); break;
    }
}

// The value a single-channel destination takes in the block conversions.
int channelOf(int s, int d, const u8* S) {
    // Maps the destination to byte 1..3 behind the alpha. This relies on the channel types being
    // numbered in consecutive groups of three starting at RED; reordering them would pick the
    // wrong byte.
    const int k = (d - RED) % 3 + 1;
    u8 tmp[5], h[4];
    if (s == RGBA8) {
        if (d <= BLUE) return S[k];
        if (d <= YELLOW) { rgbaToCmyka(S, tmp); return tmp[k]; }
        rgba8ToHsva8(S, h);
        return h[k];
    }
    if (s == CMYKA8) {
        // An ink is read straight from the pixel. The other channels go through RGBA first, and
        // the HSV ones through a second conversion, so the rounding of both steps is part of the
        // expected value.
        if (d >= CYAN && d <= YELLOW) return S[k];
        cmykaToRgba(S, tmp);
        if (d <= BLUE) return tmp[k];
        rgba8ToHsva8(tmp, h);
        return h[k];
    }
    // What remains is a grey source: red, green and blue all equal the grey, the value does too,
    // and the other HSV channels are 0.
    if (d <= BLUE) return S[1];
    if (d <= YELLOW) { grayToCmyka(S, tmp); return tmp[k]; }
    return d == VALUE ? S[1] : 0;
}

// Grey of a premultiplied CMYKA8 pixel with the integer weights, black on top.
int cmykGrey(const u8* S) {
    // The inks are premultiplied, so ink plus black is capped at the alpha, not at 255, which
    // keeps the result within 0..a. Alpha 200, first ink 50, black 30, others 0: (200000 - 24000 -
    // 17700 - 3300) / 1000 = 155.
    const int a = S[0];
    auto ink = [&](int x) { return std::min(x + S[4], a); };
    return (1000 * a - 300 * ink(S[1]) - 590 * ink(S[2]) - 110 * ink(S[3])) / 1000;
}

// Cross-type block loads: the source converted into the destination's type
// (c[0] = Sa), then weighted.
bool refCrossLoadBlock(int s, int d, int op, const u8* S, u8* D, int v) {
    const bool pair = (s == RGBA8 && (d == CMYKA8 || d == GRAYA8)) || (s == CMYKA8 && (d == RGBA8 || d == GRAYA8)) ||
                      (s == GRAYA8 && d == CMYKA8);
    // Refuses before D is touched, so the caller can go on to its other conversions.
    if (!pair || !(op == 8 || op == 14 || (op >= 26 && op <= 31))) return false;
    u8 c[5];
    // Towards GRAYA8 only c[0] and c[1] are filled. Both greys use the floating-point weights
    // here, and the CMYKA8 one is not cmykGrey(), whose integer weights serve the plain
    // conversions.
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
        // Ops 26 and 27 share the colour loop, as 29 and 30 do below. The alpha that sets the
        // first of each pair apart is written after the switch.
        case 26: case 27: for (int i = 1; i < n; ++i) D[i] = low((c[i] * Da + 127) / 255); break;
        case 28: for (int i = 1; i < n; ++i) D[i] = low((c[i] * (255 - Da) + 127) / 255); break;
        case 29: case 30: for (int i = 1; i < n; ++i) D[i] = low((c[i] * Da * vb + 32512) / 65025); break;
        case 31: for (int i = 1; i < n; ++i) D[i] = low((c[i] * (255 - Da) * vb + 32512) / 65025); break;
    }
    // Truncated, unlike the rounded alpha of op 26 in refSameBlock: Sa = 100 and Da = 130 give 50
    // here and 51 there.
    if (op == 26) D[0] = low(Da * Sa / 255);
    if (op == 29) D[0] = low(vb * Sa * Da / 65025);
    return true;
}

// Block conversions and the byte copies.
bool refConvertBlock(int s, int d, int op, const u8* S, u8* D, int v) {
    // Must come first: several conversions below do not look at op and would take a weighted load
    // for a plain copy.
    if (refCrossLoadBlock(s, d, op, S, D, v)) return true;
    if (s == GRAY8 && op == 1) { D[0] = S[0]; return true; }
    if (s == GRAY8 && op == 8) { D[0] = low((v & 255) * S[0] / 255); return true; }
    // Copies the alpha out. It has to stand before the grey conversions to GRAY8 below, which
    // accept whatever op reaches them.
    if ((s == RGBA8 || s == CMYKA8) && d == GRAY8 && op == 35) { D[0] = S[0]; return true; }
    if ((s == RGBA8 || s == CMYKA8 || s == GRAYA8) && d >= RED && d <= VALUE) {
        const int val = channelOf(s, d, S);
        // Byte 0 of the destination is its alpha and byte 1 the channel. Op 0 keeps the alpha, op
        // 1 copies it from the source, and the remaining ops weight the value by the alpha already
        // there.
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
        // The last branch scales all five bytes by D's alpha and overwrites that alpha in its
        // first step, so it works from the saved copy a.
        if (op == 0) std::memcpy(D + 1, c + 1, 4);
        else if (op == 1) std::memcpy(D, c, 5);
        else { const int a = D[0]; for (int i = 0; i < 5; ++i) D[i] = t(double(c[i] * a) * R1); }
        return true;
    }
    if (s == CMYKA8 && d == RGBA8) { cmykaToRgba(S, D); D[0] = S[0]; return true; }
    if (s == CMYKA8 && d == GRAYA8) { D[1] = u8(cmykGrey(S)); D[0] = S[0]; return true; }
    if (s == CMYKA8 && d == GRAY8) { D[0] = u8(cmykGrey(S)); return true; }
    // v becomes the new alpha and the grey is scaled to match, while the source's alpha is not
    // read: grey 100 with v = 128 gives alpha 128 and colours of 50.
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
    // The per-pixel table takes the weighted grey, whereas refConvertBlock() takes the HSV value
    // for the same pair of types.
    if (s == RGBA8 && d == GRAY8 && op == 1) { D[0] = low(lum(S[1], S[2], S[3])); return true; }
    if ((s == RGBA8 || s == CMYKA8) && d == GRAY8 && op == 35) { D[0] = S[0]; return true; }
    const i64 Sa = S[0], Da = D[0], vb = v & 255;
    if (s == GRAYA8 && (d == RGBA8 || d == CMYKA8)) {
        // For RGBA8 W[0] is never set, so the loops that read W must start at 1.
        u8 W[5];
        const int n = d == RGBA8 ? 4 : 5;
        if (d == RGBA8) { W[1] = W[2] = W[3] = S[1]; } else grayToCmyka(S, W);
        double f = 0;
        switch (op) {
            case 0: case 1: for (int i = 1; i < n; ++i) D[i] = W[i]; if (op == 1) D[0] = S[0]; return true;
            case 26: case 27: f = Da * R1; break;
            case 28: f = (255 - Da) * R1; break;
            // The colour weight takes v whole; the alpha written for op 29 further down uses only
            // its low byte.
            case 29: case 30: f = Da * i64(v) * R2; break;
            case 31: f = (255 - Da) * i64(v) * R2; break;
            case 32: case 33: {
                // The masks over RGBA8: the source alpha alone, as RGBA8's own.
                if (d != RGBA8) return false;
                const double w = op == 32 ? Sa * R1 : 1 - Sa * R1;
                for (int i = 0; i < 4; ++i) D[i] = t(w * D[i]);
                return true;
            }
            default: return false;
        }
        // Shared by ops 26 to 31, which only choose f above. Da was read earlier, so replacing
        // D[0] afterwards cannot affect the colours.
        for (int i = 1; i < n; ++i) D[i] = t(f * W[i]);
        if (op == 26) D[0] = t(Sa * Da * R1);
        if (op == 29) D[0] = t(vb * Sa * Da * R2);
        return true;
    }
    if (s == CMYKA8 && d == GRAYA8) {
        // Computed straight from the inks, capped at the alpha, with D's alpha kept. The weighted
        // ops below go through RGB instead, so their grey may differ from this one by rounding.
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

// Picks the routine by cell kind and type pair. For the pairs handled before the last line the
// answer is true even when the op has no case, and D then stays unchanged; only the conversion
// routines report an uncovered cell with false.
bool reference(bool block, int s, int d, int op, const u8* S, u8* D, int v, const u8* C) {
    if (!block && s == RGBA8 && d == RGBA8) { refArgbPixel(op, S, D, v, C); return true; }
    if (block && s == d && (s == RGBA8 || s == CMYKA8)) { refSameBlock(pixBytesPerPixel[s], op, S, D, v, C); return true; }
    if (!block && s == GRAY8 && d == RGBA8) { refMaskPixel(op, S, D, v, C); return true; }
    if (block && s == GRAY8 && (d == RGBA8 || d == CMYKA8)) { refMaskBlock(pixBytesPerPixel[d], op, S, D, v, C); return true; }
    if (s == GRAY8 && d == GRAY8) { refGray(block, op, S, D, v); return true; }
    return block ? refConvertBlock(s, d, op, S, D, v) : refConvertPixel(s, d, op, S, D, v);
}

}  // namespace

namespace kernelref {

// Goes straight to the formulas here and never asks the channel reference, so per-pixel cells
// known only to that one are reported as false.
bool cellReference(bool block, int s, int d, int op, const u8* S, u8* D, int v, const u8* C) {
    return reference(block, s, d, op, S, D, v, C);
}

// n is the pixel size, 4 for RGBA8 or 5 for CMYKA8. The work buffer holds five bytes, so a larger
// n would overrun it, and op 34 reads a fifth source byte for any n but 4.
void sameTypeBlockReference(int n, int op, const u8* S, u8* D, int v, const u8* C) {
    refSameBlock(n, op, S, D, v, C);
}

}  // namespace kernelref

// The channel reference is asked first, and for per-pixel cells only; a cell it claims never
// reaches the formulas in this file. A false result means that no reference exists, so D must not
// be compared.
bool kernelReference(bool block, int s, int d, int op, const u8* S, u8* D, int v, const u8* C) {
    if (!block && channelReferenceCell(s, d, op)) {
        channelReference(s, d, op, S, D, v, C);
        return true;
    }
    return reference(block, s, d, op, S, D, v, C);
}
