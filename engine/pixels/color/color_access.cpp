// The colour-access cells of the per-type tables: every cell of the six
// colour-component tables and of floatsToOpaquePixTable, built at compile time
// from one routine template per table.
#include "engine/pixels/color/color_access.h"

#include <array>
#include <cstdint>
#include <utility>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernels_convert.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"

// A float as a byte: trunc(x * 255 + 0.5) or trunc(x * 255), low eight bits.
std::uint8_t colorRoundedByte(float x) {
    const double v = x * 255.0 + 0.5;
    return pixarith::lo(v > -9.0e18 && v < 9.0e18 ? static_cast<std::int64_t>(v) : 0);
}
std::uint8_t colorTruncatedByte(float x) {
    const double v = x * 255.0;
    return pixarith::lo(v > -9.0e18 && v < 9.0e18 ? static_cast<std::int64_t>(v) : 0);
}
// A byte as a float: byte * R1 in single precision.
float colorFloatOf(std::uint8_t b) { return static_cast<float>(b * pixarith::R1); }

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;
using pixarith::lo;
using pixarith::R1;
using pixarith::tb;
using pixkern::channelIndex;
using pixkern::isHsvChannel;
using pixkern::isInkChannel;
using pixkern::isRgbChannel;
using pixkern::isSingleChannel;

constexpr bool isModel(Otype m) { return m == RGBA8 || (m >= RED && m <= HSVA8); }
constexpr int componentsOf(Otype m) {
    return m == RGBA8 || m == HSVA8 ? 3 : m == CMYKA8 ? 4 : isModel(m) ? 1 : 0;
}

// ---- numbers and bytes ------------------------------------------------------------

u8 roundedByte(float x) { return colorRoundedByte(x); }
u8 truncatedByte(float x) { return colorTruncatedByte(x); }
float floatOf(u8 b) { return colorFloatOf(b); }
// A colour byte premultiplied by the pixel's alpha: trunc((x * A) * R1).
u8 premultiplied(u8 x, u8 a) { return tb(static_cast<double>(std::uint32_t{x} * a) * R1); }

// ---- conversions of pixels (the engine's, premultiplied) ----------------------------

// RGB of a pixel of type T into rgb[1..3].
template <Otype T>
void rgbView(const u8* p, u8* rgb) {
    if constexpr (T == RGBA8) {
        rgb[1] = p[1];
        rgb[2] = p[2];
        rgb[3] = p[3];
    } else if constexpr (T == CMYKA8) {
        cmykaToRgba(p, rgb);
    } else if constexpr (T == GRAYA8) {
        rgb[1] = rgb[2] = rgb[3] = p[1];
    } else {
        static_assert(T == HSVA8);
        hsva8ToRgba8(p, rgb);
    }
}
// C, M, Y of a pixel for the single-ink models 6..8 into ink[1..3]: the
// complements of an RGB pixel, the inks (black generated) of the others.
template <Otype T>
void inkView(const u8* p, u8* ink) {
    if constexpr (T == RGBA8) rgbaToCmya(p, ink);
    else if constexpr (T == CMYKA8) for (int i = 1; i <= 4; ++i) ink[i] = p[i];
    else if constexpr (T == GRAYA8) grayToCmyka(p, ink);
    else hsva8ToCmyka(p, ink);
}
// C, M, Y, K of a pixel into ink[1..4].
template <Otype T>
void cmykView(const u8* p, u8* ink) {
    if constexpr (T == RGBA8) rgbaToCmyka(p, ink);
    else inkView<T>(p, ink);
}
// H, S, V of a pixel into hsv[1..3].
template <Otype T>
void hsvView(const u8* p, u8* hsv) {
    if constexpr (T == RGBA8) {
        rgba8ToHsva8(p, hsv);
    } else if constexpr (T == CMYKA8) {
        cmykaToHsva8(p, hsv);
    } else if constexpr (T == GRAYA8) {
        grayaToHsva8(p, hsv);
    } else {
        hsv[1] = p[1];
        hsv[2] = p[2];
        hsv[3] = p[3];
    }
}
template <Otype T>
u8 greyView(const u8* p) {
    if constexpr (T == RGBA8) {
        return lo(pixelLuminance(p));
    } else if constexpr (T == CMYKA8) {
        return cmykaGrayOf(p);
    } else if constexpr (T == GRAYA8) {
        return p[1];
    } else {
        u8 g;
        hsva8ToGray(p, &g);
        return g;
    }
}

// The components of a pixel of type T in model M, as bytes c[0..].
template <Otype T, Otype M>
void readModel(const u8* p, u8* c) {
    if constexpr (isSingleChannel(T)) {
        static_assert(M == T);
        c[0] = p[1];
    } else if constexpr (M == RGBA8 || isRgbChannel(M)) {
        u8 rgb[4];
        rgbView<T>(p, rgb);
        if constexpr (M == RGBA8) for (int i = 0; i < 3; ++i) c[i] = rgb[i + 1];
        else c[0] = rgb[channelIndex(M)];
    } else if constexpr (isInkChannel(M)) {
        u8 ink[5];
        inkView<T>(p, ink);
        c[0] = ink[channelIndex(M)];
    } else if constexpr (M == CMYKA8) {
        u8 ink[5];
        cmykView<T>(p, ink);
        for (int i = 0; i < 4; ++i) c[i] = ink[i + 1];
    } else if constexpr (M == HSVA8 || isHsvChannel(M)) {
        u8 hsv[4];
        hsvView<T>(p, hsv);
        if constexpr (M == HSVA8) for (int i = 0; i < 3; ++i) c[i] = hsv[i + 1];
        else c[0] = hsv[channelIndex(M)];
    } else {
        static_assert(M == GRAYA8);
        c[0] = greyView<T>(p);
    }
}

// ---- conversions of numbers ---------------------------------------------------------
//
// The numbers of model M as the bytes of a pixel of alpha a: a = 255 for a
// plain colour (the formulas as they are), the written alpha for the cells
// with alpha.

template <Otype M>
void rgbOfNumbers(u8 a, const i32* n, u8* rgb) {
    if constexpr (M == RGBA8) {
        for (int i = 0; i < 3; ++i) rgb[i + 1] = lo(n[i]);
    } else if constexpr (M == CMYKA8) {
        const u8 ink[5] = {a, lo(n[0]), lo(n[1]), lo(n[2]), lo(n[3])};
        cmykaToRgba(ink, rgb);
    } else if constexpr (M == GRAYA8) {
        rgb[1] = rgb[2] = rgb[3] = lo(n[0]);
    } else {
        static_assert(M == HSVA8);
        const u8 hsv[4] = {a, lo(n[0]), lo(n[1]), lo(n[2])};
        hsva8ToRgba8(hsv, rgb);
    }
}
// C, M, Y, K of numbers into ink[1..4]. From R, G, B: the plates (C, M, Y the
// complements, K by black generation, not taken out of C, M, Y).
template <Otype M>
void inkOfNumbers(u8 a, const i32* n, u8* ink) {
    if constexpr (M == RGBA8) {
        const int r = lo(n[0]), g = lo(n[1]), b = lo(n[2]);
        if (a == 255) {
            rgbToCmykPlates(ink, r, g, b);
        } else if (a == 0) {
            ink[1] = ink[2] = ink[3] = ink[4] = 0;
        } else {
            using colorconv::premultiply;
            using colorconv::unpremultiply;
            rgbToCmykPlates(ink, unpremultiply(lo(r), a), unpremultiply(lo(g), a), unpremultiply(lo(b), a));
            for (int i = 1; i <= 4; ++i) ink[i] = premultiply(ink[i], a);
        }
    } else if constexpr (M == CMYKA8) {
        for (int i = 0; i < 4; ++i) ink[i + 1] = lo(n[i]);
    } else if constexpr (M == GRAYA8) {
        const u8 grey[2] = {a, lo(n[0])};
        grayToCmyka(grey, ink);
    } else {
        static_assert(M == HSVA8);
        const u8 hsv[4] = {a, lo(n[0]), lo(n[1]), lo(n[2])};
        hsva8ToCmyka(hsv, ink);
    }
}
// C, M, Y of R, G, B numbers for the single-ink types: the complements.
inline void inkComplements(u8 a, const i32* n, u8* ink) {
    const u8 rgb[4] = {a, lo(n[0]), lo(n[1]), lo(n[2])};
    rgbaToCmya(rgb, ink);
}
template <Otype M>
void hsvOfNumbers(u8 a, const i32* n, u8* hsv) {
    if constexpr (M == RGBA8) {
        const u8 rgb[4] = {a, lo(n[0]), lo(n[1]), lo(n[2])};
        rgba8ToHsva8(rgb, hsv);
    } else if constexpr (M == CMYKA8) {
        const u8 ink[5] = {a, lo(n[0]), lo(n[1]), lo(n[2]), lo(n[3])};
        cmykaToHsva8(ink, hsv);
    } else if constexpr (M == GRAYA8) {
        hsv[1] = 0;
        hsv[2] = 0;
        hsv[3] = lo(n[0]);
    } else {
        static_assert(M == HSVA8);
        for (int i = 0; i < 3; ++i) hsv[i + 1] = lo(n[i]);
    }
}
template <Otype M>
u8 greyOfNumbers(u8 a, const i32* n) {
    if constexpr (M == RGBA8) {
        u8 g;
        rgbIntsToGray(lo(n[0]), lo(n[1]), lo(n[2]), &g);
        return g;
    } else if constexpr (M == CMYKA8) {
        const u8 ink[5] = {a, lo(n[0]), lo(n[1]), lo(n[2]), lo(n[3])};
        return cmykaGrayOf(ink);
    } else if constexpr (M == GRAYA8) {
        return lo(n[0]);
    } else {
        static_assert(M == HSVA8);
        const u8 hsv[4] = {a, lo(n[0]), lo(n[1]), lo(n[2])};
        u8 g;
        hsva8ToGray(hsv, &g);
        return g;
    }
}

// The colour bytes a pixel of type T takes from numbers of model M (the single
// channel types: out[1]; the others: their colour bytes), for every cell that
// converts. HSVA8 and the own-model cells are handled by the callers.
template <Otype T, Otype M>
void bytesOfNumbers(u8 a, const i32* n, u8* out) {
    if constexpr (T == RGBA8) {
        rgbOfNumbers<M>(a, n, out);
    } else if constexpr (isRgbChannel(T)) {
        if constexpr (M == RGBA8) {
            out[1] = lo(n[channelIndex(T) - 1]);
        } else {
            u8 rgb[4];
            rgbOfNumbers<M>(a, n, rgb);
            out[1] = rgb[channelIndex(T)];
        }
    } else if constexpr (isInkChannel(T)) {
        u8 ink[5];
        if constexpr (M == RGBA8) inkComplements(a, n, ink);
        else inkOfNumbers<M>(a, n, ink);
        out[1] = ink[channelIndex(T)];
    } else if constexpr (isHsvChannel(T)) {
        u8 hsv[4];
        hsvOfNumbers<M>(a, n, hsv);
        out[1] = hsv[channelIndex(T)];
    } else if constexpr (T == CMYKA8) {
        inkOfNumbers<M>(a, n, out);
    } else if constexpr (T == GRAYA8) {
        out[1] = greyOfNumbers<M>(a, n);
    } else {
        static_assert(T == HSVA8);
        hsvOfNumbers<M>(a, n, out);
    }
}

// Bytes 1..count of the pixel premultiplied by its alpha.
inline void storePremultiplied(u8* p, const u8* bytes, int count) {
    const u8 a = p[0];
    for (int i = 1; i <= count; ++i) p[i] = premultiplied(bytes[i], a);
}

constexpr int colourBytes(Otype t) { return pixBytesPerPixel[t] - 1; }

// ---- pixToIntTable, pixToAlphaIntTable, pixToFloatTable (reading) --------------------------

template <Otype T, Otype M>
void pixToInt(const void* pixel, i32* out) {
    u8 c[4];
    readModel<T, M>(static_cast<const u8*>(pixel), c);
    for (int i = 0; i < componentsOf(M); ++i) out[i] = c[i];
}

template <Otype T, Otype M>
void pixToAlphaInt(const void* pixel, i32* out) {
    const u8* p = static_cast<const u8*>(pixel);
    out[0] = p[0];
    pixToInt<T, M>(pixel, out + 1);
}

template <Otype T, Otype M>
void pixToFloat(void* pixel, float* out) {
    u8 c[4];
    readModel<T, M>(static_cast<const u8*>(pixel), c);
    for (int i = 0; i < componentsOf(M); ++i) out[i] = floatOf(c[i]);
}

// ---- intToPixTable (writing plain numbers, premultiplied) ------------------------------------

template <Otype T, Otype M>
void intToPix(void* pixel, const i32* n) {
    u8* p = static_cast<u8*>(pixel);
    if constexpr (M == T && T != RGBA8 && T != CMYKA8 && T != HSVA8) {
        p[1] = lo(n[0]);  // own model: copied
    } else if constexpr (T == RGBA8 && M == RGBA8) {
        for (int i = 0; i < 3; ++i) p[i + 1] = lo(n[i]);
    } else if constexpr (T == RGBA8 && isRgbChannel(M)) {
        p[channelIndex(M)] = lo(n[0]);
    } else if constexpr (T == CMYKA8 && M == CMYKA8) {
        for (int i = 0; i < 4; ++i) p[i + 1] = lo(n[i]);
    } else if constexpr (T == CMYKA8 && isInkChannel(M)) {
        p[channelIndex(M)] = lo(n[0]);
    } else if constexpr (T == HSVA8 && M == HSVA8) {
        for (int i = 0; i < 3; ++i) p[i + 1] = lo(n[i]);
    } else if constexpr (T == HSVA8 && isHsvChannel(M)) {
        p[channelIndex(M)] = lo(n[0]);
    } else if constexpr (T == HSVA8 && isRgbChannel(M)) {
        // The pixel's colour in RGB with one channel replaced, back to HSV.
        u8 rgb[4] = {255, 0, 0, 0};
        hsva8ToRgba8(p, rgb);
        rgb[channelIndex(M)] = lo(n[0]);
        rgba8ToHsva8(rgb, p);
    } else if constexpr (T == HSVA8 && isInkChannel(M)) {
        // The same through C, M, Y, K (plain formulas on the pixel's bytes).
        const u8 hsv[4] = {255, p[1], p[2], p[3]};
        u8 ink[5] = {255, 0, 0, 0, 0};
        hsva8ToCmyka(hsv, ink);
        ink[channelIndex(M)] = lo(n[0]);
        cmykaToHsva8(ink, p);
    } else {
        u8 bytes[5] = {255, 0, 0, 0, 0};
        bytesOfNumbers<T, M>(255, n, bytes);
        storePremultiplied(p, bytes, isSingleChannel(T) ? 1 : colourBytes(T));
    }
}

// ---- alphaIntToPixTable (alpha and components as they are) -----------------------------------

template <Otype T, Otype M>
void alphaIntToPix(void* pixel, const i32* n) {
    u8* p = static_cast<u8*>(pixel);
    const u8 a = lo(n[0]);
    const i32* c = n + 1;
    p[0] = a;
    if constexpr (M == T && isSingleChannel(T)) {
        p[1] = lo(c[0]);
    } else if constexpr (T == RGBA8 && isRgbChannel(M)) {
        p[channelIndex(M)] = lo(c[0]);
    } else if constexpr (T == CMYKA8 && isInkChannel(M)) {
        p[channelIndex(M)] = lo(c[0]);
    } else {
        u8 bytes[5] = {a, 0, 0, 0, 0};
        bytesOfNumbers<T, M>(a, c, bytes);
        const int count = isSingleChannel(T) ? 1 : colourBytes(T);
        for (int i = 1; i <= count; ++i) p[i] = bytes[i];
    }
}

// ---- floatToPixTable (writing floats, premultiplied) -----------------------------------------

enum FloatRule { ROUNDED, TRUNCATED };

template <FloatRule RULE>
void numbersOfFloats(const float* f, int count, i32* n) {
    for (int i = 0; i < count; ++i) n[i] = RULE == ROUNDED ? roundedByte(f[i]) : truncatedByte(f[i]);
}

template <Otype T, Otype M>
void floatToPix(void* pixel, const float* f) {
    u8* p = static_cast<u8*>(pixel);
    u8 bytes[5] = {255, 0, 0, 0, 0};
    i32 n[4] = {0, 0, 0, 0};
    if constexpr (M == T && T != GRAYA8) {
        // Own model: every component rounded.
        numbersOfFloats<ROUNDED>(f, componentsOf(M), n);
        for (int i = 0; i < componentsOf(M); ++i) bytes[i + 1] = lo(n[i]);
    } else if constexpr (T == GRAYA8 && M == GRAYA8) {
        bytes[1] = truncatedByte(f[0]);
    } else if constexpr ((T == RGBA8 && isRgbChannel(M)) || (T == CMYKA8 && isInkChannel(M))) {
        // One channel of the pixel's own model from the first float, truncated;
        // the other channels keep their bytes.
        p[channelIndex(M)] = premultiplied(truncatedByte(f[0]), p[0]);
        return;
    } else if constexpr (isRgbChannel(T) && M == RGBA8) {
        numbersOfFloats<ROUNDED>(f, 3, n);
        bytesOfNumbers<T, M>(255, n, bytes);
    } else if constexpr (T == CMYKA8 && M == RGBA8) {
        // Black generation with undercolour removal (unlike the integer cell).
        numbersOfFloats<TRUNCATED>(f, 3, n);
        rgbToCmykStraight(n[0], n[1], n[2], bytes + 1);
    } else if constexpr (T == GRAYA8 && M == RGBA8) {
        rgbFloatsToGray(f[0], f[1], f[2], bytes + 1);
    } else if constexpr (T == GRAYA8 && M == CMYKA8) {
        // The black on top of each ink, at most full ink.
        auto ink = [k = f[3]](float x) { return x + k < 1.0f ? x + k : 1.0f; };
        cmyFloatsToGray(ink(f[0]), ink(f[1]), ink(f[2]), bytes + 1);
    } else if constexpr (T == HSVA8 && M == GRAYA8) {
        bytes[1] = 0;
        bytes[2] = 0;
        bytes[3] = truncatedByte(f[0]);
    } else if constexpr (M == HSVA8) {
        numbersOfFloats<ROUNDED>(f, 3, n);
        bytesOfNumbers<T, M>(255, n, bytes);
    } else {
        // From R, G, B (the colour types) or C, M, Y, K: truncated, converted.
        static_assert(M == RGBA8 || M == CMYKA8);
        numbersOfFloats<TRUNCATED>(f, componentsOf(M), n);
        bytesOfNumbers<T, M>(255, n, bytes);
    }
    storePremultiplied(p, bytes, isSingleChannel(T) ? 1 : colourBytes(T));
}

// ---- floatsToOpaquePixTable -----------------------------------------------------------------

template <Otype T>
void floatsToOpaque(float a, float b, float c, void* pixel) {
    u8* p = static_cast<u8*>(pixel);
    const u8 rgb[4] = {255, truncatedByte(a), truncatedByte(b), truncatedByte(c)};
    p[0] = 255;
    if constexpr (T == RGBA8) {
        p[1] = rgb[1];
        p[2] = rgb[2];
        p[3] = rgb[3];
    } else if constexpr (isRgbChannel(T)) {
        p[1] = rgb[channelIndex(T)];
    } else if constexpr (isInkChannel(T)) {
        u8 ink[4];
        rgbaToCmya(rgb, ink);
        p[1] = ink[channelIndex(T)];
    } else if constexpr (isHsvChannel(T)) {
        u8 hsv[4];
        rgba8ToHsva8(rgb, hsv);
        p[1] = hsv[channelIndex(T)];
    } else if constexpr (T == CMYKA8) {
        p[1] = rgb[1];
        p[2] = rgb[2];
        p[3] = rgb[3];
        p[4] = 255;
    } else {
        static_assert(T == GRAYA8);
        p[1] = rgb[1];
    }
}

void floatsToOpaqueNotImplemented(float, float, float, void*) { printNotImplemented(); }

// ---- not-implemented routines of the tables --------------------------------------------------

void pixToFloatNotImplemented(void*, float*) { printNotImplemented(); }
void floatToPixNotImplemented(void*, const float*) { printNotImplemented(); }
void intToPixNotImplemented(void*, const i32*) { printNotImplemented(); }
void pixToIntNotImplemented(const void*, i32*) { printNotImplemented(); }

// Cells of the three writing tables that hold the not-implemented routine: one
// channel of a model the pixel type cannot take alone.
constexpr bool writerNotImplementedCell(Otype row, Otype col) {
    return (row == RGBA8 && col >= CYAN && col <= VALUE) || (row == CMYKA8 && isRgbChannel(col)) ||
           (row == CMYKA8 && isHsvChannel(col)) || (row == GRAYA8 && isSingleChannel(col));
}

// ---- which cells are filled ------------------------------------------------------------------

constexpr bool colourRow(Otype t) { return t == RGBA8 || t == CMYKA8 || t == GRAYA8 || t == HSVA8; }
constexpr bool everyModel(Otype m) { return m == RGBA8 || (m >= RED && m <= HSVA8); }

constexpr bool pixToIntFilled(Otype t, Otype m) { return colourRow(t) ? everyModel(m) : isSingleChannel(t) && m == t; }

constexpr bool pixToAlphaIntFilled(Otype t, Otype m) {
    if (t == HSVA8) return m == RGBA8 || m == CMYKA8 || m == GRAYA8 || m == HSVA8;
    return pixToIntFilled(t, m);
}

constexpr bool intToPixFilled(Otype t, Otype m) {
    const bool four = m == RGBA8 || m == CMYKA8 || m == GRAYA8 || m == HSVA8;
    if (t == RGBA8) return four || isRgbChannel(m);
    if (isSingleChannel(t)) return m == RGBA8 || m == t || m == CMYKA8 || m == GRAYA8 || m == HSVA8;
    if (t == CMYKA8) return four || isInkChannel(m);
    if (t == GRAYA8) return four;
    if (t == HSVA8) return everyModel(m);
    return false;
}

constexpr bool alphaIntToPixFilled(Otype t, Otype m) {
    if (t == HSVA8) return m == RGBA8 || m == CMYKA8 || m == GRAYA8 || m == HSVA8;
    return intToPixFilled(t, m);
}

constexpr bool floatToPixFilled(Otype t, Otype m) {
    if (t == RGBA8) return m == RGBA8 || isRgbChannel(m) || m == CMYKA8 || m == HSVA8;
    if (isSingleChannel(t)) return m == RGBA8 || m == t;
    if (t == CMYKA8) return m == RGBA8 || isInkChannel(m) || m == CMYKA8 || m == HSVA8;
    if (t == GRAYA8 || t == HSVA8) return m == RGBA8 || m == CMYKA8 || m == GRAYA8 || m == HSVA8;
    return false;
}

// ---- the tables ------------------------------------------------------------------------------

template <Otype T, Otype M>
consteval PixToIntFn pixToIntCellOf() {
    if constexpr (pixToIntFilled(T, M)) return &pixToInt<T, M>;
    else return nullptr;
}
template <Otype T, Otype M>
consteval PixToIntFn pixToAlphaIntCellOf() {
    if constexpr (pixToAlphaIntFilled(T, M)) return &pixToAlphaInt<T, M>;
    else return nullptr;
}
template <Otype T, Otype M>
consteval IntToPixFn intToPixCellOf() {
    if constexpr (intToPixFilled(T, M)) return &intToPix<T, M>;
    else if constexpr (writerNotImplementedCell(T, M)) return &intToPixNotImplemented;
    else return nullptr;
}
template <Otype T, Otype M>
consteval IntToPixFn alphaIntToPixCellOf() {
    if constexpr (alphaIntToPixFilled(T, M)) return &alphaIntToPix<T, M>;
    else if constexpr (writerNotImplementedCell(T, M)) return &intToPixNotImplemented;
    else return nullptr;
}
template <Otype T, Otype M>
consteval FloatToPixFn floatToPixCellOf() {
    if constexpr (floatToPixFilled(T, M)) return &floatToPix<T, M>;
    else if constexpr (writerNotImplementedCell(T, M)) return &floatToPixNotImplemented;
    else return nullptr;
}

// A writing routine in the reading table's form.
template <FloatToPixFn W>
void writerAsReader(void* pixel, float* f) {
    W(pixel, f);
}

// pixToFloatTable: the readings of rows RGBA8 and CMYKA8 (models 1, 3..11, 14)
// and HSVA8 (1, 12, 14); four cells write instead: [1][12] a CMYKA8 pixel from
// R, G, B, [1][13], [12][13] and [14][13] a GRAYA8 pixel from R, G, B, from
// C, M, Y, K and from H, S, V; [12][12] is the routine of [1][1] (three floats
// of bytes 1..3).
template <Otype T, Otype M>
consteval PixToFloatFn pixToFloatCellOf() {
    if constexpr (T == RGBA8 && M == CMYKA8) return &writerAsReader<&floatToPix<CMYKA8, RGBA8>>;
    else if constexpr (T == RGBA8 && M == GRAYA8) return &writerAsReader<&floatToPix<GRAYA8, RGBA8>>;
    else if constexpr (T == CMYKA8 && M == GRAYA8) return &writerAsReader<&floatToPix<GRAYA8, CMYKA8>>;
    else if constexpr (T == HSVA8 && M == GRAYA8) return &writerAsReader<&floatToPix<GRAYA8, HSVA8>>;
    else if constexpr (T == CMYKA8 && M == CMYKA8) return &pixToFloat<RGBA8, RGBA8>;
    else if constexpr ((T == RGBA8 || T == CMYKA8) && everyModel(M)) return &pixToFloat<T, M>;
    else if constexpr (T == HSVA8 && (M == RGBA8 || M == CMYKA8 || M == HSVA8)) return &pixToFloat<T, M>;
    else return nullptr;
}

template <template <Otype, Otype> class Cell, class Fn, std::size_t... I>
consteval std::array<Fn, 225> converterTable(std::index_sequence<I...>) {
    return {{Cell<static_cast<Otype>(I / 15), static_cast<Otype>(I % 15)>::value...}};
}

template <Otype T, Otype M>
struct PixToIntCell {
    static constexpr PixToIntFn value = pixToIntCellOf<T, M>();
};
template <Otype T, Otype M>
struct PixToAlphaIntCell {
    static constexpr PixToIntFn value = pixToAlphaIntCellOf<T, M>();
};
template <Otype T, Otype M>
struct IntToPixCell {
    static constexpr IntToPixFn value = intToPixCellOf<T, M>();
};
template <Otype T, Otype M>
struct AlphaIntToPixCell {
    static constexpr IntToPixFn value = alphaIntToPixCellOf<T, M>();
};
template <Otype T, Otype M>
struct FloatToPixCell {
    static constexpr FloatToPixFn value = floatToPixCellOf<T, M>();
};
template <Otype T, Otype M>
struct PixToFloatCell {
    static constexpr PixToFloatFn value = pixToFloatCellOf<T, M>();
};

constexpr auto CELLS = std::make_index_sequence<225>{};

}  // namespace

const PixFloatsToOpaqueFn floatsToOpaquePixTable[14] = {
    &floatsToOpaqueNotImplemented, &floatsToOpaque<RGBA8>,   &floatsToOpaqueNotImplemented,
    &floatsToOpaque<RED>,          &floatsToOpaque<GREEN>,   &floatsToOpaque<BLUE>,
    &floatsToOpaque<CYAN>,         &floatsToOpaque<MAGENTA>, &floatsToOpaque<YELLOW>,
    &floatsToOpaque<HUE>,          &floatsToOpaque<SATURATION>, &floatsToOpaque<VALUE>,
    &floatsToOpaque<CMYKA8>,       &floatsToOpaque<GRAYA8>};

constinit const std::array<PixToFloatFn, 225> pixToFloatTable = converterTable<PixToFloatCell, PixToFloatFn>(CELLS);
constinit const std::array<FloatToPixFn, 225> floatToPixTable = converterTable<FloatToPixCell, FloatToPixFn>(CELLS);
constinit const std::array<IntToPixFn, 225> intToPixTable = converterTable<IntToPixCell, IntToPixFn>(CELLS);
constinit const std::array<PixToIntFn, 225> pixToIntTable = converterTable<PixToIntCell, PixToIntFn>(CELLS);
constinit const std::array<IntToPixFn, 225> alphaIntToPixTable = converterTable<AlphaIntToPixCell, IntToPixFn>(CELLS);
constinit const std::array<PixToIntFn, 225> pixToAlphaIntTable = converterTable<PixToAlphaIntCell, PixToIntFn>(CELLS);

// ---- lookups ----------------------------------------------------------------------------------

namespace {

template <class Fn>
Fn cellOr(const std::array<Fn, 225>& table, Otype row, Otype model, Fn fallback) {
    if (row < 0 || row > 14 || model < 0 || model > 14) return fallback;
    const Fn fn = table[static_cast<std::size_t>(row * 15 + model)];
    return fn != nullptr ? fn : fallback;
}

}  // namespace

PixToFloatFn pixToFloatCell(Otype row, Otype model) {
    return cellOr(pixToFloatTable, row, model, &pixToFloatNotImplemented);
}
FloatToPixFn floatToPixCell(Otype row, Otype model) {
    return cellOr(floatToPixTable, row, model, &floatToPixNotImplemented);
}
IntToPixFn intToPixCell(Otype row, Otype model) { return cellOr(intToPixTable, row, model, &intToPixNotImplemented); }
PixToIntFn pixToIntCell(Otype row, Otype model) { return cellOr(pixToIntTable, row, model, &pixToIntNotImplemented); }
IntToPixFn alphaIntToPixCell(Otype row, Otype model) {
    return cellOr(alphaIntToPixTable, row, model, &intToPixNotImplemented);
}
PixToIntFn pixToAlphaIntCell(Otype row, Otype model) {
    return cellOr(pixToAlphaIntTable, row, model, &pixToIntNotImplemented);
}

int colorModelComponents(Otype model) { return componentsOf(model); }
