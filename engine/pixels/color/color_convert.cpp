/*
 * Converts colours between the RGB, CMYK, CMY, HSV and grey models where the header's inline
 * routines need chaining or longer arithmetic. The byte routines go through a temporary RGB pixel
 * and write only colour bytes, while the percent routines work on plain integers and the float
 * versions truncate into them. A constant table at the end maps a pair of pixel type codes to a
 * one-pixel routine. No state is kept between calls.
 */
#include "engine/pixels/color/color_convert.h"

#include <cmath>
#include <cstdint>

namespace {

// Truncation toward zero of a float that may be out of range or not a number.
int truncInt(float x) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // converting such a value to int would be undefined.
    if (!(x > -1.0e9f && x < 1.0e9f)) return 0;
    return static_cast<int>(x);
}

}  // namespace

void rgbFloatsToGray(float r, float g, float b, std::uint8_t* out) {
    out[0] = pixarith::tb((28.05 * b + 150.45 * g) + 76.5 * r);
}

void cmyFloatsToGray(float c, float m, float y, std::uint8_t* out) {
    // The complements are taken in single precision before the double weights apply, so moving the
    // subtraction into the sum could change the truncated byte.
    const float yc = 1 - y, mc = 1 - m, cc = 1 - c;
    out[0] = pixarith::tb((yc * 28.05 + mc * 150.45) + cc * 76.5);
}

void cmykaToHsva8(const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t rgb[4];
    cmykaToRgba(in, rgb);
    rgba8ToHsva8(rgb, out);
}

void hsva8ToCmyka(const std::uint8_t* in, std::uint8_t* out) {
    // The alpha must be seeded here: hsva8ToRgba8 leaves byte 0 alone, and rgbaToCmyka scales by
    // it, giving no ink at all for alpha 0.
    std::uint8_t rgb[4] = {in[0], 0, 0, 0};
    hsva8ToRgba8(in, rgb);
    std::uint8_t cmyk[5];
    rgbaToCmyka(rgb, cmyk);
    out[1] = cmyk[1];
    out[2] = cmyk[2];
    out[3] = cmyk[3];
    out[4] = cmyk[4];
}

void cmyaToHsva8(const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t rgb[4];
    // The complement against alpha is its own inverse, so the RGB-to-CMY routine also turns C, M,
    // Y into R, G, B.
    rgbaToCmya(in, rgb);
    rgba8ToHsva8(rgb, out);
}

void hsva8ToCmya(const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t rgb[4] = {in[0], 0, 0, 0};
    hsva8ToRgba8(in, rgb);
    std::uint8_t cmy[4];
    rgbaToCmya(rgb, cmy);
    out[1] = cmy[1];
    out[2] = cmy[2];
    out[3] = cmy[3];
}

void rgbToHsvPercent(int red, int green, int blue, int* hue, int* saturation, int* value) {
    const int v = std::max(red, std::max(green, blue));
    const int d = v - std::min(red, std::min(green, blue));
    int h = 0, s = 0;
    if (v != 0 && d != 0) {
        s = d * 100 / v;
        // A spread too small for one percent counts as grey: with v = 255 and d = 2, s is 200 /
        // 255 = 0 and the hue stays 0.
        if (s != 0) {
            if (v == red) {
                h = (green - blue) * 60 / d;
                // For (255, 0, 128) the quotient is -7680 / 255 = -30, which becomes 330.
                if (h < 0) h += 360;
            } else if (v == green) {
                // The 120 degree offset is added before the division, unlike in rgba8ToHsva8, so
                // the results can differ by a degree: (101, 200, 100) gives 199 * 60 / 100 = 119
                // here and 120 there.
                h = (2 * d + blue - red) * 60 / d;
            } else {
                h = (4 * d + red - green) * 60 / d;
            }
        }
    }
    *hue = h;
    *saturation = s;
    *value = v * 100 / 255;
}

void rgbIntsToHsvInts(int r, int g, int b, int* h, int* s, int* v) { rgbToHsvPercent(r, g, b, h, s, v); }

void hsvPercentToRgb(int hue, int saturation, int value, int* red, int* green, int* blue) {
    const std::int64_t sv = saturation, vv = value;
    const std::int64_t t = vv * 255 / 100;
    if (saturation <= 0) {
        *red = *green = *blue = static_cast<int>(t);
        return;
    }
    // A hue of 360 or more (or below 0) is taken round the circle.
    const std::int64_t h = ((static_cast<std::int64_t>(hue) % 360) + 360) % 360;
    // Products are formed before the one division so that only the final result is truncated.
    const std::int64_t p = (100 - sv) * vv * 255 / 10000;
    const std::int64_t u = sv * (h - 60), w = sv * (h - 180), z = sv * (h - 300);
    std::int64_t r = 0, g = 0, b = 0;
    switch (h / 60) {
        // The rising channel runs from p to t across the sector. Hue 30 at full saturation and
        // value has u = -3000, so green is 100 * 3000 * 255 / 600000 = 127, between blue 0 and red
        // 255.
        case 0: r = t; g = vv * (u + 6000) * 255 / 600000; b = p; break;
        case 1: r = (6000 - u) * vv * 255 / 600000; g = t; b = p; break;
        case 2: r = p; g = t; b = vv * (w + 6000) * 255 / 600000; break;
        case 3: r = p; g = (6000 - w) * vv * 255 / 600000; b = t; break;
        case 4: r = vv * (z + 6000) * 255 / 600000; g = p; b = t; break;
        default: r = t; g = p; b = (6000 - z) * vv * 255 / 600000; break;
    }
    *red = static_cast<int>(r);
    *green = static_cast<int>(g);
    *blue = static_cast<int>(b);
}

void hsvFloatsToRgb(float hue, float saturation, float value, int* red, int* green, int* blue) {
    // Fractions are dropped, not rounded, so hue 59.9 is handled as 59; saturation and value are
    // not clamped.
    hsvPercentToRgb(truncInt(hue), truncInt(saturation), truncInt(value), red, green, blue);
}

void cmyToHsvPercent(int c, int m, int y, float* hue, float* saturation, float* value) {
    std::uint8_t rgb[4];
    // This routine takes its output first and fills bytes 1 to 3 with the colour, hence the
    // indices below.
    cmykToRgba(rgb, c, m, y, 0);
    int h = 0, s = 0, v = 0;
    rgbToHsvPercent(rgb[1], rgb[2], rgb[3], &h, &s, &v);
    *hue = static_cast<float>(h);
    *saturation = static_cast<float>(s);
    *value = static_cast<float>(v);
}

void hsvPercentToCmyk(float hue, float saturation, float value, int* c, int* m, int* y, int* k) {
    int r = 0, g = 0, b = 0;
    hsvFloatsToRgb(hue, saturation, value, &r, &g, &b);
    std::uint8_t ink[4];
    rgbToCmykStraight(r, g, b, ink);
    *c = ink[0];
    *m = ink[1];
    *y = ink[2];
    *k = ink[3];
}

namespace {

void cmykaToHsvaPixel(const std::uint8_t* in, std::uint8_t* out) {
    cmykaToHsva8(in, out);
    // The conversion leaves byte 0 unwritten, so the alpha is copied to give table callers a whole
    // pixel.
    out[0] = in[0];
}
void grayaToHsvaPixel(const std::uint8_t* in, std::uint8_t* out) {
    grayaToHsva8(in, out);
    out[0] = in[0];
}

struct ONE_PIXEL_ENTRY {
    std::int32_t from, to;
    OnePixelConversion convert;
};

// Pixel type codes as pix_types.h numbers them (1 ARGB, 2 grey, 12 alpha
// plus CMYK, 13 alpha plus grey, 14 alpha plus HSV).
constexpr ONE_PIXEL_ENTRY ONE_PIXEL_CONVERSIONS[] = {
    {12, 1, cmykaToRgba},       {1, 12, rgbaToCmyka},        {1, 2, rgbaToGray},
    {12, 2, cmykaToGray},       {12, 14, cmykaToHsvaPixel},  {14, 12, hsva8ToCmyka8},
    {14, 2, hsva8ToGreya8},     {13, 14, grayaToHsvaPixel},  {13, 12, grayToCmyka},
};

}  // namespace

// Pairs are directional: 1 to 2 is found but 2 to 1 is not, nor is a type to itself. The caller
// must test for null and provide five output bytes when the target is 12.
OnePixelConversion onePixelConversion(std::int32_t from, std::int32_t to) noexcept {
    for (const ONE_PIXEL_ENTRY& entry : ONE_PIXEL_CONVERSIONS)
        if (entry.from == from && entry.to == to) return entry.convert;
    return nullptr;
}
