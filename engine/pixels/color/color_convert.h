// Colour-model conversions shared by the whole engine: luminance (grey) of RGB
// and CMY, complements, RGB to CMYK with black generation, CMYK to RGB through
// the correction cube, and RGB to HSV and back in bytes and in percent.
//
// Pixels are in the layouts of pix_types.h. A routine that writes a pixel
// writes only the bytes named and never changes its input. t() is truncation
// toward zero; stored values are the low eight bits. Results are bit for bit
// what stored pictures and previews were made with.
//
// Premultiplied pixels. Pixel colour bytes are premultiplied by the pixel's
// alpha A. Complements are therefore taken against A (A - x, the exact
// premultiplied complement), and the non-linear conversions (black generation,
// the correction cube) run on the unpremultiplied colour and premultiply their
// result, so that no converted colour byte exceeds its alpha. At A = 255 every
// pixel routine gives exactly the straight formula. The ...Straight routines
// and the routines taking plain numbers apply the formulas to the bytes as
// given (colour numbers, not premultiplied pixels).
//
// The CMYK to RGB conversion needs nothing of the session and always converts.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/pixels/kernels/pix_arith.h"

namespace colorconv {

using u8 = std::uint8_t;

// A premultiplied byte x of alpha a (0 < a) as a straight byte, rounded, at
// most 255; and the way back. Both are the identity at a = 255.
constexpr u8 unpremultiply(u8 x, u8 a) {
    const unsigned v = (x * 255u + a / 2u) / a;
    return static_cast<u8>(v > 255u ? 255u : v);
}
constexpr u8 premultiply(u8 x, u8 a) { return static_cast<u8>((x * static_cast<unsigned>(a) + 127u) / 255u); }

// The premultiplied complement a - x (0 for a byte already above its alpha).
constexpr u8 complementOf(u8 x, u8 a) { return static_cast<u8>(x > a ? 0 : a - x); }

// The truncated quotient n / d for |n| < 2^24 and d >= 1, exactly: a quotient
// k - j/d just below a whole number k lies at least 1/d below it, more than
// the rounding of the single-precision division (at most k * 2^-24), so the
// correctly rounded float never reaches k. Cheaper than an integer division.
inline int quotient(int n, int d) { return static_cast<int>(static_cast<float>(n) / static_cast<float>(d)); }

// Corner colours of the C, M, Y ink cube: paper, M, C+M, C, Y, M+Y, C+M+Y, C+Y.
inline constexpr double CUBE[8][3] = {
    {255, 255, 255}, {199, 0, 131}, {0, 13, 104}, {0, 160, 221},
    {255, 225, 0},   {196, 32, 0},  {33, 24, 15}, {0, 135, 64},
};

}  // namespace colorconv

// ---- luminance ----------------------------------------------------------------

// (0.11 B + 0.59 G) + 0.3 R of an RGBA8 pixel in double precision, truncated.
inline std::int32_t pixelLuminance(const std::uint8_t* p) { return pixarith::luminance(p[1], p[2], p[3]); }
inline void rgbaToGray(const std::uint8_t* p, std::uint8_t* out) { out[0] = pixarith::lo(pixelLuminance(p)); }
inline void rgbIntsToGray(int r, int g, int b, std::uint8_t* out) { out[0] = pixarith::lo(pixarith::luminance(r, g, b)); }
// t((28.05 b + 150.45 g) + 76.5 r), components 0..1.
void rgbFloatsToGray(float r, float g, float b, std::uint8_t* out);
// Grey of the complements of p[1..3] (C, M, Y as straight numbers; K unused).
inline void cmyToGray(const std::uint8_t* p, std::uint8_t* out) {
    out[0] = pixarith::tb((0.11 * (255 - p[3]) + 0.59 * (255 - p[2])) + 0.3 * (255 - p[1]));
}
inline void cmyIntsToGray(int c, int m, int y, std::uint8_t* out) {
    out[0] = pixarith::tb((0.11 * (255 - y) + 0.59 * (255 - m)) + 0.3 * (255 - c));
}
// t((1 - y) 28.05 + (1 - m) 150.45 + (1 - c) 76.5), summed in that order; K unused.
void cmyFloatsToGray(float c, float m, float y, std::uint8_t* out);

// Grey of a premultiplied CMYKA8 pixel: each ink with the black added on top
// (at most full ink), complemented against the alpha, weighted as above. With
// A = 255 and K = 0 this is cmyToGray.
inline std::uint8_t cmykaGrayOf(const std::uint8_t* p) {
    const int a = p[0];
    const int c = std::min(p[1] + p[4], a), m = std::min(p[2] + p[4], a), y = std::min(p[3] + p[4], a);
    return pixarith::tb((0.11 * (a - y) + 0.59 * (a - m)) + 0.3 * (a - c));
}
inline void cmykaToGray(const std::uint8_t* p, std::uint8_t* out) { out[0] = cmykaGrayOf(p); }

// ---- complements ----------------------------------------------------------------

// out[0] := in[0]; out[1..3] := A - in[1..3]. Serves both directions.
inline void rgbaToCmya(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t a = in[0], x = in[1], y = in[2], z = in[3];
    out[0] = a;
    out[1] = colorconv::complementOf(x, a);
    out[2] = colorconv::complementOf(y, a);
    out[3] = colorconv::complementOf(z, a);
}
// GRAYA8 (A, g) to (A, A - g, A - g, A - g).
inline void grayToCmya(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t a = in[0], c = colorconv::complementOf(in[1], a);
    out[0] = a;
    out[1] = c;
    out[2] = c;
    out[3] = c;
}
inline void rgbIntsToCmyInts(int r, int g, int b, int* c, int* m, int* y) {
    *c = 255 - r;
    *m = 255 - g;
    *y = 255 - b;
}

// ---- black generation ------------------------------------------------------------

// The straight formula: C, M, Y = 255 - R, G, B; k = min(C, M, Y); K = 0 up to
// k = 63, else t((k - 64) * 1.335); out[0..3] = C - K, M - K, Y - K, K.
inline void rgbToCmykStraight(int r, int g, int b, std::uint8_t* cmyk) {
    const int c = 255 - r, m = 255 - g, y = 255 - b;
    const int k = std::min(c, std::min(m, y));
    const int black = k <= 63 ? 0 : static_cast<int>((k - 64) * 1.335);
    cmyk[0] = pixarith::lo(c - black);
    cmyk[1] = pixarith::lo(m - black);
    cmyk[2] = pixarith::lo(y - black);
    cmyk[3] = pixarith::lo(black);
}
// The black that black generation takes for k = min(C, M, Y).
inline int blackOf(int c, int m, int y) {
    const int k = std::min(c, std::min(m, y));
    return k <= 63 ? 0 : static_cast<int>((k - 64) * 1.335);
}

// RGBA8 to CMYKA8 with black generation; out[0] := in[0].
inline void rgbaToCmyka(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t a = in[0];
    std::uint8_t ink[4];
    if (a == 255) {
        rgbToCmykStraight(in[1], in[2], in[3], ink);
    } else if (a == 0) {
        ink[0] = ink[1] = ink[2] = ink[3] = 0;
    } else {
        using colorconv::premultiply;
        using colorconv::unpremultiply;
        rgbToCmykStraight(unpremultiply(in[1], a), unpremultiply(in[2], a), unpremultiply(in[3], a), ink);
        for (std::uint8_t& x : ink) x = premultiply(x, a);
    }
    out[0] = a;
    out[1] = ink[0];
    out[2] = ink[1];
    out[3] = ink[2];
    out[4] = ink[3];
}
// The straight formula on a whole pixel, out[0] := in[0].
inline void rgbaToCmykaStraight(const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t ink[4];
    rgbToCmykStraight(in[1], in[2], in[3], ink);
    out[0] = in[0];
    out[1] = ink[0];
    out[2] = ink[1];
    out[3] = ink[2];
    out[4] = ink[3];
}
// rgbaToCmyka of (A, g, g, g).
inline void grayToCmyka(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t widened[4] = {in[0], in[1], in[1], in[1]};
    rgbaToCmyka(widened, out);
}
// The straight conversion of (g, g, g); out's alpha becomes 0.
inline void grayValueToCmyka(std::uint8_t* out, int g) {
    rgbToCmykStraight(g, g, g, out + 1);
    out[0] = 0;
}
// out[1..3] := 255 - r, g, b (no undercolour removal), out[4] := the black;
// out[0] is not written.
inline void rgbToCmykPlates(std::uint8_t* out, int r, int g, int b) {
    out[1] = pixarith::lo(255 - r);
    out[2] = pixarith::lo(255 - g);
    out[3] = pixarith::lo(255 - b);
    out[4] = pixarith::lo(blackOf(255 - r, 255 - g, 255 - b));
}

// ---- CMYK to RGB -------------------------------------------------------------------

// The straight formula: undercolour addition a = min(K, 255 - C, 255 - M,
// 255 - Y) added to C, M, Y; trilinear weights of the ink cube's corners summed
// in double from corner 0 to 7; each channel t(sum * CUBE_SCALE).
inline void cmykToRgbStraight(int c, int m, int y, int k, std::uint8_t* rgb) {
    if (k != 0) {
        const int a = std::min(std::min(k, 255 - c), std::min(255 - m, 255 - y));
        c += a;
        m += a;
        y += a;
    }
    const int ci = 255 - c, mi = 255 - m, yi = 255 - y;
    const std::int32_t w[8] = {ci * mi * yi, ci * m * yi, c * m * yi, c * mi * yi,
                               ci * mi * y,  ci * m * y,  c * m * y,  c * mi * y};
    for (int ch = 0; ch < 3; ++ch) {
        double sum = 0.0;
        for (int n = 0; n < 8; ++n) sum += w[n] * colorconv::CUBE[n][ch];
        rgb[ch] = pixarith::tb(sum * pixarith::CUBE_SCALE);
    }
}

// CMYKA8 to RGBA8 through the correction cube; out := (in[0], R, G, B).
inline void cmykaToRgba(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t a = in[0];
    std::uint8_t rgb[3];
    if (a == 255) {
        cmykToRgbStraight(in[1], in[2], in[3], in[4], rgb);
    } else if (a == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
    } else {
        using colorconv::premultiply;
        using colorconv::unpremultiply;
        cmykToRgbStraight(unpremultiply(in[1], a), unpremultiply(in[2], a), unpremultiply(in[3], a),
                          unpremultiply(in[4], a), rgb);
        for (std::uint8_t& x : rgb) x = premultiply(x, a);
    }
    out[0] = a;
    out[1] = rgb[0];
    out[2] = rgb[1];
    out[3] = rgb[2];
}
// The straight formula on a whole pixel, out[0] := in[0].
inline void cmykaToRgbaStraight(const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t rgb[3];
    cmykToRgbStraight(in[1], in[2], in[3], in[4], rgb);
    out[0] = in[0];
    out[1] = rgb[0];
    out[2] = rgb[1];
    out[3] = rgb[2];
}
// The straight conversion of (c, m, y, k); out's alpha becomes 0.
inline void cmykToRgba(std::uint8_t* out, int c, int m, int y, int k) {
    cmykToRgbStraight(c, m, y, k, out + 1);
    out[0] = 0;
}

// ---- RGB and HSV in bytes (H = degrees * 255 / 360) ----------------------------------

// Writes out[1..3] = H, S, V; out[0] is not written. V is the largest of R, G,
// B; S = d * 100 / V with d = V - min (0 when V or d is 0); the hue in whole
// degrees from the channel that is largest (R tested first), + 360 when
// negative, 0 when S is 0; H = h * 255 / 360, S = s * 255 / 100. Written
// without branches on the colour (random pixels would mispredict them) and
// with exact single-precision quotients.
inline void rgba8ToHsva8(const std::uint8_t* in, std::uint8_t* out) {
    using colorconv::quotient;
    const int r = in[1], g = in[2], b = in[3];
    const int v = std::max(r, std::max(g, b));
    const int d = v - std::min(r, std::min(g, b));
    const int s = quotient(d * 100, v == 0 ? 1 : v);
    const bool is_r = v == r, is_g = !is_r && v == g;
    const int num = is_r ? g - b : is_g ? b - r : r - g;
    const int base = is_r ? 0 : is_g ? 120 : 240;
    int h = quotient(num * 60, d == 0 ? 1 : d) + base;
    h += h < 0 ? 360 : 0;
    h = s == 0 ? 0 : h;
    out[1] = static_cast<std::uint8_t>(h * 255 / 360);
    out[2] = static_cast<std::uint8_t>(s * 255 / 100);
    out[3] = static_cast<std::uint8_t>(v);
}

// Writes out[1..3] = R, G, B; out[0] is not written. The hue goes back through
// 359 where the forward direction uses 360.
inline void hsva8ToRgba8(const std::uint8_t* in, std::uint8_t* out) {
    const int h = in[1], s = in[2], v = in[3];
    if (s == 0) {
        out[1] = out[2] = out[3] = static_cast<std::uint8_t>(v);
        return;
    }
    const int hd = h * 359 / 255;
    const int p = (255 - s) * v / 255;
    auto q = [v, s](int x) { return static_cast<std::uint8_t>(v * (15300 - x * s) / 15300); };
    const std::uint8_t vb = static_cast<std::uint8_t>(v), pb = static_cast<std::uint8_t>(p);
    switch (hd / 60) {
        case 0: out[1] = vb; out[2] = q(60 - hd); out[3] = pb; break;
        case 1: out[1] = q(hd - 60); out[2] = vb; out[3] = pb; break;
        case 2: out[1] = pb; out[2] = vb; out[3] = q(180 - hd); break;
        case 3: out[1] = pb; out[2] = q(hd - 180); out[3] = vb; break;
        case 4: out[1] = q(300 - hd); out[2] = pb; out[3] = vb; break;
        default: out[1] = vb; out[2] = pb; out[3] = q(hd - 300); break;
    }
}

// rgba8ToHsva8 of (A, g, g, g): H = S = 0, V = g.
inline void grayaToHsva8(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t widened[4] = {in[0], in[1], in[1], in[1]};
    rgba8ToHsva8(widened, out);
}
// The grey of hsva8ToRgba8 of the pixel.
inline void hsva8ToGray(const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t rgb[4] = {0, 0, 0, 0};
    hsva8ToRgba8(in, rgb);
    rgbaToGray(rgb, out);
}
inline void grayValueToRgba(std::uint8_t* out, int g) {
    out[0] = 0;
    out[1] = out[2] = out[3] = pixarith::lo(g);
}

// CMYK to HSV: cmykaToRgba then rgba8ToHsva8. HSV to CMYK: hsva8ToRgba8 then
// rgbaToCmyka (all four inks written). CMY to HSV: the complements of C, M, Y
// (K not read) then rgba8ToHsva8. HSV to CMY: hsva8ToRgba8 then the
// complements (K not written). Each writes only the colour bytes of its output.
void cmykaToHsva8(const std::uint8_t* in, std::uint8_t* out);
void hsva8ToCmyka(const std::uint8_t* in, std::uint8_t* out);
void cmyaToHsva8(const std::uint8_t* in, std::uint8_t* out);
void hsva8ToCmya(const std::uint8_t* in, std::uint8_t* out);

// ---- HSV in whole degrees and percent ---------------------------------------------

// Hue in degrees, saturation and value in percent.
void rgbToHsvPercent(int red, int green, int blue, int* hue, int* saturation, int* value);
// Back to 0..255. A hue outside 0..359 is taken modulo 360.
void hsvPercentToRgb(int hue, int saturation, int value, int* red, int* green, int* blue);
// The same with three floats, each truncated toward zero first.
void hsvFloatsToRgb(float hue, float saturation, float value, int* red, int* green, int* blue);
// Alias of rgbToHsvPercent under its integer-conversion name.
void rgbIntsToHsvInts(int r, int g, int b, int* h, int* s, int* v);
// Whole C, M, Y (K = 0) through the straight cube and rgbToHsvPercent, as floats.
void cmyToHsvPercent(int c, int m, int y, float* hue, float* saturation, float* value);
// Floats truncated, hsvPercentToRgb, straight black generation: C, M, Y, K 0..255.
void hsvPercentToCmyk(float hue, float saturation, float value, int* c, int* m, int* y, int* k);

// ---- The effects' and the plug-in host's one-pixel conversions ---------------------

// Alpha-plus-HSV to alpha-plus-CMYK: the alpha copied, the inks through
// hsva8ToRgba8 and the RGB-to-CMYK conversion (hsva8ToCmyka).
inline void hsva8ToCmyka8(const std::uint8_t* in, std::uint8_t* out) {
    hsva8ToCmyka(in, out);
    out[0] = in[0];
}
// The grey byte of alpha-plus-HSV bytes: hsva8ToRgba8, then 0.11 B + 0.59 G
// + 0.3 R in double precision, truncated, into the one byte given.
inline void hsva8ToGreya8(const std::uint8_t* in, std::uint8_t* grey) { hsva8ToGray(in, grey); }
// Hue in whole degrees 0..359, saturation and value 0..100 of R, G, B 0..255
// (every division truncated; a grey has hue 0 and saturation 0).
inline void rgbToHsvDegrees(int red, int green, int blue, int* hue, int* saturation, int* value) {
    rgbToHsvPercent(red, green, blue, hue, saturation, value);
}
// R, G, B 0..255 of hue 0..359, saturation and value 0..100, by the six
// sectors of the hue (a hue outside 0..359 is taken round the circle).
inline void hsvDegreesToRgb(int hue, int saturation, int value, int* red, int* green, int* blue) {
    hsvPercentToRgb(hue, saturation, value, red, green, blue);
}
// The colour classes' RGB-to-CMYK conversion: the CMYK bytes of the colour
// (black generation above 63) into bytes 1 to 4 of an alpha-plus-CMYK pixel.
inline void rgbToCmykPixel(std::uint8_t* pixel, int red, int green, int blue) {
    rgbToCmykStraight(red, green, blue, pixel + 1);
}

// One pixel of a type into another, alpha byte first on both sides (a grey
// output is the one grey byte). The pairs the plug-in host's colour services
// and pixel display use: alpha plus CMYK to ARGB and back, ARGB and alpha
// plus CMYK to grey, alpha plus CMYK to HSV and back, HSV to grey, alpha
// plus grey to HSV and to alpha plus CMYK. Null for any other pair.
using OnePixelConversion = void (*)(const std::uint8_t* in, std::uint8_t* out);
OnePixelConversion onePixelConversion(std::int32_t from, std::int32_t to) noexcept;
