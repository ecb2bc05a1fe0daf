// The scalar reference of the per-pixel channel, grey-with-alpha and CMYK
// kernel cells: the formulas typed once more from the kernel descriptions,
// the conversions taken from color_convert.h. Checked cell by cell by
// tests/engine/pixels/kernels/kernel_channel_reference_test.cpp.
#include "support/kernel_channel_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_test_support.h"

namespace {

using u8 = std::uint8_t;
using i64 = std::int64_t;

// The reciprocals are rounded to single and then widened, so every product with them carries the
// single rounding. R1 comes out slightly above 1/255, which is why 200 * 255 * R1 truncates to 200
// and not to 199. Writing them as exact doubles would move results that lie on a whole number.
const double R1 = static_cast<float>(1.0 / 255.0);
const double R2 = static_cast<float>(1.0 / 65025.0);
const double R3 = static_cast<float>(1.0 / 16581375.0);
const double R4 = static_cast<float>(1.0 / 4228250625.0);
// Rounds a factor to single at the places where the formula holds it so; dropping the call changes
// which side of a whole number a product falls on.
double sgl(double x) { return static_cast<float>(x); }
// Truncates toward zero and keeps the low eight bits: 87.9 gives 87, a tiny negative left by
// rounding gives 0, but 256 would wrap to 0. Sums that can pass 255 therefore go through sat.
u8 t(double x) { return static_cast<u8>(static_cast<i64>(x)); }
// The OVER sums hold at 255.
u8 sat(double x) { return x >= 255.0 ? 255 : t(x); }
i64 whole(double x) { return static_cast<i64>(x); }
// Weighted in double and truncated, not rounded: (10, 20, 30) gives 3.3 + 11.8 + 3 = 18.1, so 18.
int lum(int r, int g, int b) { return static_cast<int>((0.11 * b + 0.59 * g) + 0.3 * r); }
// With alpha 200 a value of 50 becomes 150, and applying it again returns 50. A value above its
// alpha gives 0 instead of wrapping, and such a value does not survive the round trip.
u8 comp(int x, int a) { return u8(x > a ? 0 : a - x); }  // premultiplied complement
// Holds the opacity within 0..255. Other cells take v & 255 instead, and the two differ outside
// the range: 256 is 255 here but 0 there, and -1 is 0 here but 255 there.
i64 opac(int v) { return std::clamp(v, 0, 255); }
// Four bytes multiply to at most 4228250625, which fits 32 unsigned bits but not 32 signed ones,
// so the cast must stay unsigned.
double p4(i64 a, i64 b, i64 c, i64 d) { return double(std::uint32_t(a * b * c * d)); }

// These range tests and chan rely on the nine channel codes being consecutive from RED to VALUE,
// in groups of three.
bool single(int t) { return t >= RED && t <= VALUE; }
bool rgbCh(int t) { return t >= RED && t <= BLUE; }
bool inkCh(int t) { return t >= CYAN && t <= YELLOW; }
bool hsvCh(int t) { return t >= HUE && t <= VALUE; }
// Byte position of the channel within its own model, 1 to 3, since byte 0 holds the alpha. The
// first channel of each group gives 1 and the third gives 3.
int chan(int t) { return (t - RED) % 3 + 1; }
// The ops that mix toward the colour C by a weight; maskCmyk uses this to decide whether the alpha
// byte takes part.
bool isBlend(int op) { return (op >= 17 && op <= 19) || (op >= 23 && op <= 25); }

// ---- the component formula of the channel families ------------------------------

u8 component(int op, i64 Sa, i64 Sv, i64 Cv, i64 Da, i64 I, i64 v) {
    const i64 Di = 255 - Da;
    i64 w, x;
    switch (op) {
        case 1: return u8(Sv);
        case 2: return t(Sv * v * R1);
        case 3: return t(Sv * Da * R1);
        case 4: return t(Sv * Di * R1);
        case 5: return t(Cv * Sa * R1);
        case 6: return t(Cv * Sa * Da * R2);
        case 7: return t(Cv * Sa * Di * R2);
        case 8: return t(Sv * v * R1);
        case 9: return t(Sv * v * Da * R2);
        case 10: return t(Sv * v * Di * R2);
        case 11: return t(Cv * Sa * v * R2);
        case 12: return t(p4(Cv, Sa, Da, v) * R3);
        case 13: return t(p4(Cv, Sa, Di, v) * R3);
        case 14: return sat((255 - Sa) * I * R1 + 255 * Sv * R1);
        // The weight of the destination uses the truncated w, but the source term uses the full
        // product, so the two shares need not add up to exactly 255 and the sum is held by sat.
        case 15: w = whole(Sa * Da * R1); return sat(Sv * Da * R1 + (255 - w) * I * R1);
        case 16: w = whole(Sa * Di * R1); return sat(Sv * Di * R1 + (255 - w) * I * R1);
        case 17: return t(Cv * Sa * R1 + (255 - Sa) * I * R1);
        case 18: w = whole(Sa * Da * R1); return t(w * Cv * R1 + (255 - w) * I * R1);
        case 19: w = whole(Sa * Di * R1); return t((255 - w) * I * R1 + w * Cv * R1);
        case 20: w = whole(Sa * v * R1); return sat((255 - w) * I * R1 + Sv * v * R1);
        // A blend's two weights add up to 255, so t is enough here where the OVER sums need sat.
        case 21: x = whole(Da * v * R1); w = whole(Sa * Da * v * R2); return sat(Sv * x * R1 + (255 - w) * I * R1);
        case 22: x = whole(Di * v * R1); w = whole(Sa * Di * v * R2); return sat((255 - w) * I * R1 + Sv * x * R1);
        case 23: w = whole(Sa * v * R1); return t(w * Cv * R1 + (255 - w) * I * R1);
        case 24: w = whole(Sa * Da * v * R2); return t(w * Cv * R1 + (255 - w) * I * R1);
        case 25: w = whole(Sa * Di * v * R2); return t((255 - w) * I * R1 + Cv * w * R1);
        // Two separate truncations: x scales the source value, w the destination's share. Deriving
        // w from x would truncate twice and give other bytes.
        case 26: case 27: return t(Sv * Da * R1);
        case 28: return t(Sv * Di * R1);
        case 29: case 30: return t(Sv * v * Da * R2);
        case 31: return t(Sv * v * Di * R2);
        case 32: return t(I * Sa * R1);
        case 33: return t(I * (255 - Sa) * R1);
        case 35: return u8(I ^ Sv);
    }
    // Op 34 has no channel formula and ends here, so channelReferenceCell has to keep it out of
    // the single-channel cells.
    ADD_FAILURE() << "no component formula for op " << op;
    return 0;
}

// The alpha result of the channel families (false: the alpha is kept).
// rule: 0 none (grey destinations), 1 common, 2 byte, 3 HSV hue, 4 HSV.
bool channelAlpha(int rule, int op, i64 Sa, i64 Ca, i64 Da, i64 v, u8* out) {
    // Grey destinations keep their alpha whatever the op.
    if (rule == 0) return false;
    i64 w;
    switch (op) {
        case 1: *out = u8(Sa); return true;
        case 2: *out = 255; return true;
        // Integer division, unlike the products with R1 around it: Sa = Da = 128 gives 128 + 16256
        // / 255 = 128 + 63 = 191.
        case 14: *out = u8(Sa + (255 - Sa) * Da / 255); return true;
        case 26: case 32: *out = t(Sa * Da * R1); return true;
        case 29: *out = t(Sa * Da * v * R2); return true;
        case 33: *out = t((255 - Sa) * Da * R1); return true;
        case 35: *out = u8(Da ^ Sa); return true;
        case 17:
            // Only the byte rule blends the alpha toward Ca here; the others keep it, even though
            // the component itself is blended.
            if (rule != 2) return false;
            *out = t((255 - Sa) * Da * R1 + Sa * Ca * R1);
            return true;
        case 20:
            // Of the HSV channels hue is left out: under rule 3 op 20 keeps the alpha, under rule
            // 4 it composes it.
            if (rule != 4) return false;
            w = whole(Sa * v * R1);
            *out = t((255 - w) * Da * R1 + Sa * v * R1);
            return true;
        case 23:
            if (rule == 1) return false;
            w = whole(Sa * v * R1);
            *out = t((255 - w) * Da * R1 + Ca * w * R1);
            return true;
    }
    // The remaining ops, such as 15, 16 and 18, change the component alone.
    return false;
}

// ---- routes: the destination in the source's model and back ------------------------

enum Route { BYTE, HSV_RGB, HSV_GRAY, INK_RGB, CMYK_FULL, CMYK_COMP, HSV_CMYK_FULL, HSV_CMYK_COMP, INK_GRAY, LUM_GRAY };

// The pixel in the source's model, alpha first, carried from load to store so that the channels
// not being painted go back with the changed one. Five bytes leave room for the CMYK layout.
struct Work {
    u8 p[5];
};

// Returns channel k of the destination as seen in the source's model and leaves the whole
// converted pixel in w for store. The byte route needs no conversion and leaves the colour bytes
// of w at zero.
u8 load(Route r, int k, const u8* D, Work& w) {
    std::memset(w.p, 0, 5);
    w.p[0] = D[0];
    switch (r) {
        case BYTE: return D[k];
        case HSV_RGB: rgba8ToHsva8(D, w.p); return w.p[k];
        case HSV_GRAY: {
            const u8 x[4] = {D[0], D[1], D[1], D[1]};
            rgba8ToHsva8(x, w.p);
            return w.p[k];
        }
        // Complements against the alpha convert in both directions, so one loop serves RGB read as
        // inks and inks read as RGB. For a CMYK destination the black in D[4] is ignored here, and
        // store leaves it alone.
        case INK_RGB: case CMYK_COMP:
            for (int i = 1; i < 4; ++i) w.p[i] = comp(D[i], D[0]);
            return w.p[k];
        case CMYK_FULL: cmykaToRgba(D, w.p); return w.p[k];
        case HSV_CMYK_FULL: {
            u8 rgb[4];
            cmykaToRgba(D, rgb);
            rgba8ToHsva8(rgb, w.p);
            return w.p[k];
        }
        case HSV_CMYK_COMP: {
            const u8 rgb[4] = {D[0], comp(D[1], D[0]), comp(D[2], D[0]), comp(D[3], D[0])};
            rgba8ToHsva8(rgb, w.p);
            return w.p[k];
        }
        case INK_GRAY: w.p[1] = w.p[2] = w.p[3] = comp(D[1], D[0]); return w.p[k];
        // The grey stands for red, green and blue alike. If D[1] is 100 and the painted red
        // becomes 205, store takes the luminance of (205, 100, 100), which is 131.5, and writes
        // 131.
        case LUM_GRAY: w.p[1] = w.p[2] = w.p[3] = D[1]; return D[1];
    }
    return 0;
}

// Puts x in its place and converts the pixel back. It must run while D[0] still holds the old
// alpha, because the complements are taken against it.
void store(Route r, int k, u8* D, Work& w, u8 x) {
    w.p[k] = x;
    switch (r) {
        case BYTE: D[k] = x; break;
        case HSV_RGB: hsva8ToRgba8(w.p, D); break;
        case HSV_GRAY: hsva8ToGray(w.p, D + 1); break;
        case INK_RGB: case CMYK_COMP:
            for (int i = 1; i < 4; ++i) D[i] = comp(w.p[i], D[0]);
            break;
        case CMYK_FULL: rgbaToCmyka(w.p, D); break;
        case HSV_CMYK_FULL: {
            // The conversion goes through temporaries so that only the four inks are copied back;
            // the alpha in D[0] is left for paint to settle.
            u8 rgb[4] = {D[0], 0, 0, 0}, c[5];
            hsva8ToRgba8(w.p, rgb);
            rgbaToCmyka(rgb, c);
            std::memcpy(D + 1, c + 1, 4);
            break;
        }
        case HSV_CMYK_COMP: {
            u8 rgb[4] = {D[0], 0, 0, 0};
            hsva8ToRgba8(w.p, rgb);
            for (int i = 1; i < 4; ++i) D[i] = comp(rgb[i], D[0]);
            break;
        }
        case INK_GRAY: {
            // Black is given as zero since a grey destination has none; the three inks become RGB
            // first and the luminance of that is the new grey.
            const u8 ink[5] = {D[0], w.p[1], w.p[2], w.p[3], 0};
            u8 rgb[4];
            cmykaToRgba(ink, rgb);
            D[1] = u8(lum(rgb[1], rgb[2], rgb[3]));
            break;
        }
        case LUM_GRAY: D[1] = u8(lum(w.p[1], w.p[2], w.p[3])); break;
    }
}

// One painting call of a single-channel source: route, rule and destination size.
void paint(Route r, int rule, int n, int k, int op, const u8* S, u8* D, int v, const u8* C) {
    // All inputs are read before anything is written, so the alpha formula still sees the old Da
    // after store has changed the pixel.
    const i64 Sa = S[0], Sv = S[1], Ca = C[0], Cv = C[1], Da = D[0], vb = v & 255;
    Work w;
    const u8 I = load(r, k, D, w);
    const u8 next = component(op, Sa, Sv, Cv, Da, I, vb);
    // On the converting routes an unchanged channel skips the write, because a trip through HSV or
    // CMYK and back can shift the other bytes by rounding.
    if (r == BYTE || next != I) store(r, k, D, w, next);
    u8 a;
    if (channelAlpha(rule, op, Sa, Ca, Da, vb, &a)) {
        D[0] = a;
        // Lowered to the new alpha: the blends of the byte and HSV rules, and
        // every mask; the byte route leaves its own byte.
        const bool lowers = op == 32 || op == 33 || (rule == 2 && (op == 17 || op == 23)) ||
                            ((rule == 3 || rule == 4) && op == 23);
        // Keeps premultiplied colours from exceeding the lowered alpha. Op 32 with Sa = 128 and Da
        // = 200 gives alpha 100, so a colour byte of 150 drops to 100.
        if (lowers)
            for (int i = 1; i < n; ++i)
                if (!(r == BYTE && i == k) && D[i] > a) D[i] = a;
    }
}

// Chooses how the destination is seen in the source's model and which alpha rule applies. A
// channel that the destination stores itself takes the byte route with rule 2.
void paintCell(int s, int d, int op, const u8* S, u8* D, int v, const u8* C) {
    const int k = chan(s);
    if (d == RGBA8) {
        if (rgbCh(s)) return paint(BYTE, 2, 4, k, op, S, D, v, C);
        if (inkCh(s)) return paint(INK_RGB, 1, 4, k, op, S, D, v, C);
        return paint(HSV_RGB, s == HUE ? 3 : 4, 4, k, op, S, D, v, C);
    }
    if (d == CMYKA8) {
        // For these ops the black is folded into the colour and separated again afterwards; for
        // the rest the three inks are complemented and black stays out of it.
        const bool full = op <= 13 || op == 32 || op == 33 || op == 35;
        if (inkCh(s)) return paint(BYTE, 2, 5, k, op, S, D, v, C);
        if (hsvCh(s)) return paint(full ? HSV_CMYK_FULL : HSV_CMYK_COMP, 1, 5, k, op, S, D, v, C);
        if (op == 23) {  // the RGBA8 byte kernel on the converted pixel, always written back
            u8 rgb[4];
            cmykaToRgba(D, rgb);
            paint(BYTE, 2, 4, k, op, S, rgb, v, C);
            rgbaToCmyka(rgb, D);
            return;
        }
        // Op 16 splits by channel: green takes the full conversion, red and blue the plain
        // complement.
        const bool viaFull = full || (op == 16 && s == GREEN);
        return paint(viaFull ? CMYK_FULL : CMYK_COMP, 1, 5, k, op, S, D, v, C);
    }
    // GRAYA8
    if (rgbCh(s)) return paint(LUM_GRAY, 0, 2, k, op, S, D, v, C);
    if (inkCh(s)) return paint(INK_GRAY, 0, 2, k, op, S, D, v, C);
    return paint(HSV_GRAY, 0, 2, k, op, S, D, v, C);
}

// ---- loads into a two-byte destination -----------------------------------------------

int loadSource(int s, int d, int op, const u8* S) {
    // Gives the one value a source pixel supplies to a two-byte destination. The op matters only
    // for a CMYK source, where two cells convert differently from their neighbours.
    u8 h[4], rgb[4];
    if (s == d) return S[1];
    if (s == RGBA8) {
        if (d == GRAYA8) return lum(S[1], S[2], S[3]) & 255;
        const int k = chan(d);
        if (rgbCh(d)) return S[k];
        if (inkCh(d)) return comp(S[k], S[0]);
        rgba8ToHsva8(S, h);
        return h[k];
    }
    const int k = chan(d);
    if (s == CMYKA8) {
        if (inkCh(d)) return S[k];
        // Only op 31 into red folds in the black; the other loads into red use the complement of
        // cyan and ignore S[4]. Saturation has the same kind of exception at op 28.
        if (d == RED && op == 31) {
            cmykaToRgba(S, rgb);
            return rgb[1];
        }
        if (rgbCh(d)) return comp(S[k], S[0]);
        if (d == SATURATION && op == 28) {
            cmykaToRgba(S, rgb);
        } else {
            rgb[0] = S[0];
            for (int i = 1; i < 4; ++i) rgb[i] = comp(S[i], S[0]);
        }
        rgba8ToHsva8(rgb, h);
        return h[k];
    }
    // GRAYA8
    if (rgbCh(d)) return S[1];
    if (inkCh(d)) return comp(S[1], S[0]);
    // A grey has no hue or saturation, so only the value channel receives it.
    return d == VALUE ? S[1] : 0;
}

void loadCell(int s, int d, int op, const u8* S, u8* D, int v) {
    // CMYK loads into RGB or HSV channels clamp the opacity and all others take its low byte: v =
    // 300 counts as 255 in the first case and as 44 in the second.
    const bool whole = s == CMYKA8 && (rgbCh(d) || hsvCh(d));
    const i64 V = loadSource(s, d, op, S), Sa = S[0], Da = D[0], vb = whole ? opac(v) : v & 255;
    // Ops 26 to 31 read neither the colour nor the destination's value, so both are passed as
    // zero. Da was read beforehand, and the alpha is written only by ops 26 and 29.
    D[1] = component(op, Sa, V, 0, Da, 0, vb);
    if (op == 26) D[0] = t(Sa * Da * R1);
    if (op == 29) D[0] = t(Sa * Da * vb * R2);
}

// ---- whole pixels of n bytes (the CMYKA8 table; RGBA8 where n = 4) ----------------------

// Factors in double except where held in single; the value held within 0..255;
// the OVER sums hold at 255.
void whole_(int n, int op, const u8* S, u8* D, int value, const u8* C) {
    // Results collect in o, which starts as a copy of D. Thus every byte is computed from the old
    // pixel, and the ops that write colour only leave the alpha as it was.
    const i64 Sa = S[0], Da = D[0], Ca = C[0], v = opac(value);
    u8 o[5];
    std::memcpy(o, D, n);
    // The first helper covers the alpha byte as well, the second starts after it; choosing between
    // them decides whether an op touches the alpha.
    auto all = [&](auto f) { for (int i = 0; i < n; ++i) o[i] = f(i); };
    auto col = [&](auto f) { for (int i = 1; i < n; ++i) o[i] = f(i); };
    double f, w;
    switch (op) {
        case 0: col([&](int i) { return S[i]; }); break;
        case 1: all([&](int i) { return S[i]; }); break;
        // The grouping is deliberate: the factor is formed first and then multiplied by the byte.
        // Regrouping can move a product across a whole number, and truncation turns that into a
        // difference of one.
        case 2: case 8: all([&](int i) { return t(S[i] * (v * R1)); }); break;
        case 3: all([&](int i) { return t(S[i] * (Da * R1)); }); break;
        case 4: all([&](int i) { return t(S[i] * (1 - Da * R1)); }); break;
        case 5: all([&](int i) { return t(C[i] * (Sa * R1)); }); break;
        case 6: f = sgl(Sa * Da * R2); all([&](int i) { return t(C[i] * f); }); break;
        case 7: f = sgl(Sa * (255 - Da) * R2); all([&](int i) { return t(C[i] * f); }); break;
        case 9: f = sgl(Sa * Da * v * R3); all([&](int i) { return t(S[i] * f); }); break;
        case 10: f = sgl(Sa * (255 - Da) * v * R3); all([&](int i) { return t(S[i] * f); }); break;
        case 11: f = sgl(Sa * Ca * v * R3); all([&](int i) { return t(C[i] * f); }); break;
        case 12: f = sgl(p4(Sa, Da, Ca, v) * R4); all([&](int i) { return t(C[i] * f); }); break;
        case 13: f = sgl(p4(Sa, 255 - Da, Ca, v) * R4); all([&](int i) { return t(C[i] * f); }); break;
        // With Sa = 128, S[i] = 100 and D[i] = 200 the factor is 0.498, so 99.6 + 100 is stored as
        // 199.
        case 14: f = sgl(1 - Sa * R1); all([&](int i) { return sat(D[i] * f + S[i]); }); break;
        case 15: case 16: case 20: case 21: case 22:
            // The source's weight w stays in double while the destination's factor is rounded to
            // single; both come from the same w.
            w = op == 15 ? Da * R1 : op == 16 ? (255 - Da) * R1 : op == 20 ? v * R1 : op == 21 ? Da * v * R2 : (255 - Da) * v * R2;
            f = sgl(1 - w * Sa * R1);
            all([&](int i) { return sat(S[i] * w + D[i] * f); });
            break;
        case 17: case 18: case 19: case 23: case 24: case 25:
            // The weight is not truncated here, unlike in component. Op 23 with Sa = v = 128 has w
            // = 0.252, so going from 200 toward 100 gives 174.8, stored as 174.
            w = op == 17 ? Sa * R1 : op == 18 ? Sa * Da * R2 : op == 19 ? (255 - Da) * Sa * R2
              : op == 23 ? Sa * v * R2 : op == 24 ? Sa * Da * v * R3 : (255 - Da) * Sa * v * R3;
            all([&](int i) { return t(D[i] + (C[i] - D[i]) * w); });
            break;
        case 26: col([&](int i) { return t(S[i] * (Da * R1)); }); o[0] = t((Sa * Da) * R1); break;
        case 27: col([&](int i) { return t(S[i] * (Da * R1)); }); break;
        case 28: col([&](int i) { return t(S[i] * ((255 - Da) * R1)); }); break;
        case 29: col([&](int i) { return t(S[i] * (Da * v * R2)); }); o[0] = t((Sa * Da * v) * R2); break;
        case 30: col([&](int i) { return t(S[i] * (Da * v * R2)); }); break;
        case 31: col([&](int i) { return t(S[i] * ((255 - Da) * v * R2)); }); break;
        case 32: all([&](int i) { return t(D[i] * (Sa * R1)); }); break;
        case 33: all([&](int i) { return t(D[i] * (1 - Sa * R1)); }); break;
        case 34: {
            u8 rgb[4];
            cmykaToRgba(S, rgb);
            // The source's luminance, with its black folded in, acts as a mask on the colour
            // bytes; the alpha is kept.
            const i64 L = lum(rgb[1], rgb[2], rgb[3]) & 255;
            col([&](int i) { return t(D[i] * (L * R1)); });
            break;
        }
        case 35: all([&](int i) { return u8(D[i] ^ S[i]); }); break;
        default: ADD_FAILURE() << "no whole-pixel formula for op " << op;
    }
    std::memcpy(D, o, n);
}

// ---- grey with alpha ---------------------------------------------------------------------

void grayaGraya(int op, const u8* S, u8* D, int value, const u8* C) {
    // Ops with formulas of their own return from the switch; 26 to 31 go to loadCell and the
    // others to the byte route, with the grey as channel 1.
    const i64 Sa = S[0], Sg = S[1], Da = D[0], Dg = D[1], Ca = C[0], Cg = C[1], v = value & 255;
    double w, f, x;
    switch (op) {
        case 0: D[1] = u8(Sg); return;
        case 1: D[0] = u8(Sa); D[1] = u8(Sg); return;
        case 8: D[0] = t(v * Sa * R1); D[1] = t(v * Sg * R1); return;
        case 11: D[1] = t(Cg * v * R1); return;
        case 12: D[1] = t(v * Cg * Da * R2); return;
        case 13: D[1] = t(v * Cg * (255 - Da) * R2); return;
        case 14: f = sgl(1 - Sa * R1); D[1] = sat(Dg * f + Sg); D[0] = sat(Da * f + Sa); return;
        case 15: case 16: case 20: case 21: case 22:
            w = op == 15 ? Da * R1 : op == 16 ? (255 - Da) * R1 : op == 20 ? v * R1 : op == 21 ? (v * Da) * R2 : ((255 - Da) * v) * R2;
            f = sgl(1 - w * Sa * R1);
            D[1] = sat(Dg * f + w * Sg);
            D[0] = sat(Da * f + w * Sa);
            return;
        case 17: case 18: case 19: case 23: case 24: case 25:
            x = op == 17 ? Sa * R1 : op == 18 ? (Sa * Da) * R2 : op == 19 ? (Sa * (255 - Da)) * R2
              : op == 23 ? (v * Sa) * R2 : op == 24 ? (v * Sa * Da) * R3 : (v * (255 - Da) * Sa) * R3;
            D[1] = t(x * (Cg - Dg) + Dg);
            D[0] = t(x * (Ca - Da) + Da);
            return;
        case 34: D[0] = t(Da * Sg * R1); D[1] = t(Dg * Sg * R1); return;
    }
    // The byte kernels with the grey as the channel.
    if (op >= 26 && op <= 31) return loadCell(GRAYA8, GRAYA8, op, S, D, value);
    // Rule 1 suffices because the ops whose alpha depends on the rule, 17, 20 and 23, have already
    // returned above.
    paint(BYTE, 1, 2, 1, op, S, D, value, C);
}

void maskGraya(int op, const u8* S, u8* D, int value, const u8* C) {
    // The caller signals that there is no separate colour by passing the source as C. A mask pixel
    // is a single byte, so C[1] would lie beyond it; the mask's own value as an opaque grey takes
    // its place.
    const u8 own[2] = {255, S[0]};
    if (C == S) C = own;
    const i64 m = S[0], Da = D[0], Cg = C[1], v = value & 255;
    i64 b;
    switch (op) {
        case 5: D[1] = t(Cg * m * R1); return;
        // The coverage is truncated before it scales the colour: m = Da = 128 gives b = 64, and a
        // grey of 200 becomes 50.
        case 6: b = whole(m * Da * R1); D[1] = t(Cg * b * R1); return;
        case 7: b = whole((255 - m) * Da * R1); D[1] = t(Cg * b * R1); return;
        case 8: D[0] = t(m * v * R1); return;
        case 11: b = whole(m * v * R1); D[1] = t(Cg * b * R1); return;
        case 12: b = whole(v * m * Da * R2); D[1] = t(Cg * b * R1); return;
        case 13: b = whole(v * (255 - m) * Da * R2); D[1] = t(Cg * b * R1); return;
        case 14: D[0] = sat((255 - m) * Da * R1 + 255 * m * R1); return;
        case 20: b = whole(m * v * R1); D[0] = sat((255 - b) * Da * R1 + v * m * R1); return;
    }
    // Only the blends get this far. They read the source's alpha and the colour but not the
    // source's grey, so the zero has no effect.
    const u8 src[2] = {S[0], 0};
    grayaGraya(op, src, D, value, C);
}

void grayaRgba(int op, const u8* S, u8* D, int value, const u8* C) {
    const i64 Sg = S[1], Da = D[0], v = value & 255;
    if (op <= 1) {
        D[1] = D[2] = D[3] = S[1];
        if (op == 1) D[0] = S[0];
        return;
    }
    // These ops scale the colour by the source's grey, all four bytes including the alpha. When
    // the source doubles as the colour it is widened first, so that C[2] and C[3] exist.
    if (op <= 13) {
        const u8 own[4] = {S[0], S[1], S[1], S[1]};
        if (C == S) C = own;
        u8 o[4];
        for (int i = 0; i < 4; ++i) {
            const i64 c = C[i];
            switch (op) {
                case 2: case 8: case 11: o[i] = t(v * c * Sg * R2); break;
                case 3: case 6: o[i] = t(c * Da * Sg * R2); break;
                case 4: case 7: o[i] = t(c * (255 - Da) * Sg * R2); break;
                case 5: o[i] = t(c * Sg * R1); break;
                case 9: case 12: o[i] = t(p4(c, Da, Sg, v) * R3); break;
                default: o[i] = t(p4(c, 255 - Da, Sg, v) * R3); break;
            }
        }
        std::memcpy(D, o, 4);
        return;
    }
    // 14 to 25: the grey widened, the RGBA8 arithmetic.
    const u8 s4[4] = {S[0], S[1], S[1], S[1]}, c4[4] = {C[0], C[1], C[1], C[1]};
    whole_(4, op, s4, D, value, c4);
}

void grayaCmyk(int op, const u8* S, u8* D, int value, const u8* C) {
    // The grey becomes three equal inks against its own alpha, without black: alpha 200 and grey
    // 50 give inks of 150.
    const u8 s5[5] = {S[0], comp(S[1], S[0]), comp(S[1], S[0]), comp(S[1], S[0]), 0};
    const u8 c5[5] = {C[0], comp(C[1], C[0]), comp(C[1], C[0]), comp(C[1], C[0]), 0};
    // Op 15 is the same OVER as in whole_, but each alpha is scaled by R1 before the two are
    // multiplied. That grouping can differ in the last bit, which is why it is kept apart.
    if (op == 15) {
        const i64 dA = D[0];
        const double w = sgl(1 - (dA * R1) * (s5[0] * R1));
        u8 o[5];
        for (int i = 0; i < 5; ++i) o[i] = sat(dA * R1 * s5[i] + D[i] * w);
        std::memcpy(D, o, 5);
        return;
    }
    whole_(5, op, s5, D, value, c5);
}

void maskCmyk(int op, const u8* S, u8* D, int value, const u8* C) {
    // Stands in for the colour when the source is passed as C: an opaque pixel with the inks of
    // the mask's grey.
    u8 own[5] = {255, 0, 0, 0, 0};
    colorconv::u8 ink[4];
    rgbToCmykStraight(S[0], S[0], S[0], ink);
    std::memcpy(own + 1, ink, 4);
    if (C == S) C = own;
    const i64 M = S[0], Da = D[0], v = opac(value);
    double f = 0, w = 0;
    switch (op) {
        case 1: D[0] = u8(M); return;
        case 8: D[0] = t((M * v) * R1); return;
        case 14: D[0] = sat(((255 - M) * Da) * R1 + (M * 255) * R1); return;
        case 20: {
            // The destination's share uses the truncated product, the source's share the full one.
            // M = v = 128 and Da = 100 give m = 64 and 74.90 + 64.25 = 139.15, stored as 139.
            const i64 m = (v * M) / 255;
            D[0] = sat(((255 - m) * Da) * R1 + (M * v) * R1);
            return;
        }
        case 5: f = M * R1; break;
        case 6: f = M * Da * R2; break;
        case 7: f = (255 - Da) * M * R2; break;
        case 11: f = M * v * R2; break;
        case 12: f = M * Da * v * R3; break;
        case 13: f = (255 - Da) * v * M * R3; break;
        case 17: w = M * R1; break;
        case 18: w = M * Da * R2; break;
        case 19: w = (255 - Da) * M * R2; break;
        case 23: w = M * v * R2; break;
        case 24: w = M * Da * v * R3; break;
        case 25: w = (255 - Da) * M * v * R3; break;
    }
    // Blends move all five bytes, the alpha included; the other ops still here replace the four
    // inks and keep the alpha.
    if (isBlend(op)) {
        u8 o[5];
        for (int i = 0; i < 5; ++i) o[i] = t(D[i] + (C[i] - D[i]) * w);
        std::memcpy(D, o, 5);
    } else {
        for (int i = 1; i < 5; ++i) D[i] = t(C[i] * f);
    }
}

// ---- which cells, and the dispatch ---------------------------------------------------------

bool inRange(int op, int a, int b) { return op >= a && op <= b; }
// The ops that have a formula for a mask source; a new case in maskGraya or maskCmyk has to be
// admitted here to be reached.
bool maskOps(int op) { return op == 1 || inRange(op, 5, 8) || inRange(op, 11, 14) || inRange(op, 17, 20) || inRange(op, 23, 25); }

}  // namespace

// Tells which table entries the reference can compute. Ask it before calling channelReference, and
// keep the two in step: an op admitted without a formula can fail the test or fall into another
// op's arithmetic.
bool channelReferenceCell(int s, int d, int op) {
    const bool full = s == RGBA8 || s == CMYKA8 || s == GRAYA8;
    if (single(s) && (d == RGBA8 || d == CMYKA8)) return op >= 1 && op <= 35 && op != 34;
    if (single(s) && d == s) return inRange(op, 26, 31);
    if (single(s) && d == GRAYA8) return inRange(op, 14, 25);
    if (full && single(d)) return inRange(op, 26, 31);
    if (s == CMYKA8 && d == CMYKA8) return op <= 35;
    if (s == GRAYA8 && d == GRAYA8) return op <= 35;
    if (s == GRAY8 && d == CMYKA8) return maskOps(op);
    // Op 1 is excluded because maskGraya has no case for it: it would reach grayaGraya with a zero
    // grey and clear the destination's grey.
    if (s == GRAY8 && d == GRAYA8) return maskOps(op) && op != 1;
    if (s == RGBA8 && d == CMYKA8) return op == 0 || inRange(op, 26, 31);
    if (s == RGBA8 && d == GRAYA8) return op <= 1 || inRange(op, 26, 31);
    if (s == CMYKA8 && d == RGBA8) return op <= 1 || op == 8 || op == 14 || op == 20 || inRange(op, 26, 33);
    if (s == CMYKA8 && d == GRAYA8) return op == 37;
    if (s == GRAYA8 && d == RGBA8) return op <= 25;
    if (s == GRAYA8 && d == GRAY8) return op == 35;
    if (s == GRAYA8 && d == CMYKA8) return inRange(op, 14, 25);
    return false;
}

// Runs one cell on one pixel and changes D in place. The order of the tests matters: the first
// line takes single channels painted onto other formats, so the second is left with loads,
// including a channel onto itself.
void channelReference(int s, int d, int op, const u8* S, u8* D, int v, const u8* C) {
    if (single(s) && d != s) return paintCell(s, d, op, S, D, v, C);
    if (single(d) || (s == RGBA8 && d == GRAYA8 && op >= 26)) return loadCell(s, d, op, S, D, v);
    if (s == CMYKA8 && d == CMYKA8) return whole_(5, op, S, D, v, C);
    if (s == GRAYA8 && d == GRAYA8) return grayaGraya(op, S, D, v, C);
    if (s == GRAY8 && d == GRAYA8) return maskGraya(op, S, D, v, C);
    if (s == GRAY8 && d == CMYKA8) return maskCmyk(op, S, D, v, C);
    if (s == GRAYA8 && d == RGBA8) return grayaRgba(op, S, D, v, C);
    if (s == GRAYA8 && d == CMYKA8) return grayaCmyk(op, S, D, v, C);
    // The mask receives the source's alpha, not its grey.
    if (s == GRAYA8 && d == GRAY8) { D[0] = S[0]; return; }
    if (s == RGBA8 && d == GRAYA8) {
        D[1] = u8(lum(S[1], S[2], S[3]));
        if (op == 1) D[0] = S[0];
        return;
    }
    if (s == CMYKA8 && d == GRAYA8) {  // op 37: the complements of C, M, Y; no black
        D[0] = S[0];
        D[1] = u8(lum(comp(S[1], S[0]), comp(S[2], S[0]), comp(S[3], S[0])));
        return;
    }
    if (s == RGBA8 && d == CMYKA8) {
        u8 c[5];
        rgbaToCmyka(S, c);
        // Op 0 copies the inks and leaves the alpha. The loads that follow use the converted pixel
        // as both source and colour, so C has no influence.
        if (op == 0) std::memcpy(D + 1, c + 1, 4);
        else whole_(5, op, c, D, v, c);
        return;
    }
    if (s == CMYKA8 && d == RGBA8) {
        u8 rgb[4];
        cmykaToRgba(S, rgb);
        // The source is converted once and serves as the colour too; from there the RGBA
        // arithmetic applies with n = 4.
        whole_(4, op, rgb, D, v, rgb);
        return;
    }
    ADD_FAILURE() << "no channel reference for [" << s << "][" << d << "][" << op << "]";
}
