// Kernels that move pixels between types: the block conversions (copying a
// converted pixel or one converted channel), the run converters of the point
// effects, the byte copies of a GRAY8 source, and the per-pixel loads that
// convert the source first and then weight it by the destination alpha.
//
// Conversions are those of color_convert.h on premultiplied pixels, so that a
// converted colour byte never exceeds its alpha; at alpha 255 they are the
// straight formulas. The grey of a CMYKA8 pixel counts its black.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace pixkern {

// Byte of a single-channel type's own channel in its model: 1 for RED, CYAN,
// HUE; 2 for GREEN, MAGENTA, SATURATION; 3 for BLUE, YELLOW, VALUE.
constexpr int channelIndex(Otype t) { return (t - RED) % 3 + 1; }
constexpr bool isRgbChannel(Otype t) { return t >= RED && t <= BLUE; }
constexpr bool isInkChannel(Otype t) { return t >= CYAN && t <= YELLOW; }
constexpr bool isHsvChannel(Otype t) { return t >= HUE && t <= VALUE; }
constexpr bool isSingleChannel(Otype t) { return t >= RED && t <= VALUE; }

// Grey of an RGBA8 pixel with the integer weights of the conversions.
inline u8 rgbaGrayInt(const u8* s) { return static_cast<u8>((300u * s[1] + 590u * s[2] + 110u * s[3]) / 1000u); }

// Grey of a premultiplied CMYKA8 pixel with the integer weights: each ink with
// the black on top (at most the alpha), complemented against the alpha. At
// alpha 255 and no black: (255000 - 300 C - 590 M - 110 Y) / 1000.
inline u8 cmykaGrayInt(const u8* s) {
    const std::uint32_t a = s[0], k = s[4];
    auto ink = [a, k](std::uint32_t x) { return x + k > a ? a : x + k; };
    return static_cast<u8>((1000u * a - 300u * ink(s[1]) - 590u * ink(s[2]) - 110u * ink(s[3])) / 1000u);
}

// ---- channel values ------------------------------------------------------------

// The value a single-channel destination of type DST takes from one source
// pixel in the block conversions (full CMYK model).
template <Otype SRC, Otype DST>
inline u8 blockChannelValue(const u8* s) {
    constexpr int k = channelIndex(DST);
    if constexpr (SRC == RGBA8) {
        if constexpr (isRgbChannel(DST)) {
            return s[k];
        } else if constexpr (isInkChannel(DST)) {
            u8 c[5];
            rgbaToCmyka(s, c);
            return c[k];
        } else {
            u8 h[4];
            rgba8ToHsva8(s, h);
            return h[k];
        }
    } else if constexpr (SRC == CMYKA8) {
        if constexpr (isInkChannel(DST)) {
            return s[k];
        } else {
            u8 rgb[4];
            cmykaToRgba(s, rgb);
            if constexpr (isRgbChannel(DST)) return rgb[k];
            u8 h[4];
            rgba8ToHsva8(rgb, h);
            return h[k];
        }
    } else {
        static_assert(SRC == GRAYA8);
        if constexpr (isRgbChannel(DST)) {
            return s[1];
        } else if constexpr (isInkChannel(DST)) {
            u8 c[5];
            grayToCmyka(s, c);
            return c[k];
        } else {
            u8 h[4];
            grayaToHsva8(s, h);
            return h[k];
        }
    }
}

// The value of the run converters (plain ink inversion, no black).
template <Otype SRC, Otype DST>
inline u8 runChannelValue(const u8* s) {
    constexpr int k = channelIndex(DST);
    if constexpr (SRC == RGBA8) {
        if constexpr (isRgbChannel(DST)) return s[k];
        else if constexpr (isInkChannel(DST)) return colorconv::complementOf(s[k], s[0]);
        else {
            u8 h[4];
            rgba8ToHsva8(s, h);
            return h[k];
        }
    } else {
        static_assert(SRC == CMYKA8);
        if constexpr (isInkChannel(DST)) return s[k];
        else if constexpr (isRgbChannel(DST)) return colorconv::complementOf(s[k], s[0]);
        else {
            u8 rgb[4], h[4];
            rgbaToCmya(s, rgb);  // the inverted inks (K not used)
            rgba8ToHsva8(rgb, h);
            return h[k];
        }
    }
}

// ---- block conversions ---------------------------------------------------------

// OP_COPY_COLOR, OP_COPY, OP_COPY_IN into a single-channel destination.
template <Otype SRC, Otype DST, int Op>
struct ChannelBlock {
    static constexpr int SB = pixBytesPerPixel[SRC];
    static constexpr int DB = 2;
    static constexpr bool COLOR = false;
    static PIXKERN_INLINE void px(const u8* s, u8* d, std::int32_t, const u8*) {
        const u8 val = blockChannelValue<SRC, DST>(s);
        if constexpr (Op == OP_COPY_COLOR) {
            d[1] = val;
        } else if constexpr (Op == OP_COPY) {
            d[1] = val;
            d[0] = s[0];
        } else {
            static_assert(Op == OP_COPY_IN);
            d[1] = pixarith::tb(static_cast<double>(std::uint32_t{val} * d[0]) * pixarith::R1);
        }
    }
};

// Whole-pixel conversions between RGBA8, CMYKA8, GRAYA8 and GRAY8.
template <Otype SRC, Otype DST, int Op>
struct WholeBlock {
    static constexpr int SB = pixBytesPerPixel[SRC];
    static constexpr int DB = pixBytesPerPixel[DST];
    static constexpr bool COLOR = false;
    static PIXKERN_INLINE void px(const u8* s, u8* d, std::int32_t value, const u8*) {
        if constexpr (SRC == RGBA8 && DST == GRAY8) {
            // The HSV value, max(R, G, B) (byte 3 of rgba8ToHsva8); the
            // per-pixel copy takes the luminance instead.
            d[0] = s[1] > s[2] ? (s[1] > s[3] ? s[1] : s[3]) : (s[2] > s[3] ? s[2] : s[3]);
        } else if constexpr (SRC == RGBA8 && DST == GRAYA8) {
            d[1] = rgbaGrayInt(s);
            d[0] = s[0];
        } else if constexpr (SRC == RGBA8 && DST == CMYKA8) {
            u8 c[5];
            rgbaToCmyka(s, c);
            if constexpr (Op == OP_COPY_COLOR) {
                std::memcpy(d + 1, c + 1, 4);
            } else if constexpr (Op == OP_COPY) {
                std::memcpy(d, c, 5);
            } else {
                static_assert(Op == OP_COPY_IN);
                const std::uint32_t a = d[0];
                for (int i = 0; i < 5; ++i) d[i] = pixarith::tb(static_cast<double>(c[i] * a) * pixarith::R1);
            }
        } else if constexpr (SRC == CMYKA8 && DST == RGBA8) {
            cmykaToRgba(s, d);
            d[0] = s[0];
        } else if constexpr (SRC == CMYKA8 && DST == GRAYA8) {
            d[1] = cmykaGrayInt(s);
            d[0] = s[0];
        } else if constexpr (SRC == CMYKA8 && DST == GRAY8) {
            d[0] = cmykaGrayInt(s);
        } else {
            static_assert(SRC == GRAYA8 && DST == RGBA8 && Op == OP_SCALE);
            const std::uint32_t v = static_cast<std::uint32_t>(value) & 255u, g = s[1];
            d[0] = static_cast<u8>(v);
            d[1] = d[2] = d[3] = static_cast<u8>(g * v / 255u);
        }
    }
};

// D[0] := S[0], the other destination bytes kept.
template <int SBYTES, int DBYTES>
struct ByteCopyBlock {
    static constexpr int SB = SBYTES;
    static constexpr int DB = DBYTES;
    static constexpr bool COLOR = false;
    static PIXKERN_INLINE void px(const u8* s, u8* d, std::int32_t, const u8*) { d[0] = s[0]; }
};

// D[0] := (v S[0]) / 255 with v the low byte of the value.
template <int DBYTES>
struct ByteOpacityBlock {
    static constexpr int SB = 1;
    static constexpr int DB = DBYTES;
    static constexpr bool COLOR = false;
    static PIXKERN_INLINE void px(const u8* s, u8* d, std::int32_t value, const u8*) {
        d[0] = static_cast<u8>((static_cast<std::uint32_t>(value) & 255u) * s[0] / 255u);
    }
};

// ---- run converters -------------------------------------------------------------

template <Otype SRC, Otype DST, bool ALPHA>
void runConvert(const u8* s, u8* d, std::int32_t count) {
    constexpr int SB = pixBytesPerPixel[SRC], DB = pixBytesPerPixel[DST];
    if (count <= 0) return;
    for (std::int32_t i = 0; i < count; ++i, s += SB, d += DB) {
        if constexpr (isSingleChannel(DST)) {
            d[1] = runChannelValue<SRC, DST>(s);
            if constexpr (ALPHA) d[0] = s[0];
        } else if constexpr (SRC == RGBA8 && DST == CMYKA8) {
            rgbaToCmyka(s, d);
        } else if constexpr (SRC == RGBA8 && DST == GRAYA8) {
            d[1] = rgbaGrayInt(s);
            if constexpr (ALPHA) d[0] = s[0];
        } else if constexpr (SRC == RGBA8 && DST == HSVA8) {
            rgba8ToHsva8(s, d);
            if constexpr (ALPHA) d[0] = s[0];
        } else if constexpr (SRC == CMYKA8 && DST == RGBA8) {
            cmykaToRgba(s, d);
        } else if constexpr (SRC == CMYKA8 && DST == GRAYA8) {
            d[1] = cmykaGrayInt(s);
            if constexpr (ALPHA) d[0] = s[0];
        } else if constexpr (SRC == CMYKA8 && DST == HSVA8) {
            u8 rgb[4];
            cmykaToRgba(s, rgb);
            rgba8ToHsva8(rgb, d);
            if constexpr (ALPHA) d[0] = s[0];
        } else if constexpr (SRC == GRAYA8 && DST == RGBA8) {
            d[0] = s[0];
            d[1] = d[2] = d[3] = s[1];
        } else if constexpr (SRC == GRAYA8 && DST == CMYKA8) {
            grayToCmyka(s, d);
        } else {
            static_assert(SRC == GRAYA8 && DST == HSVA8);
            grayaToHsva8(s, d);
            if constexpr (ALPHA) d[0] = s[0];
        }
    }
}

// ---- per-pixel loads and single cells ---------------------------------------------------

// A GRAYA8 source loaded into RGBA8 or CMYKA8: the grey is widened to the
// destination's colour W (g, g, g, or the ink of the grey) and weighted.
template <Otype DST, int Op>
void grayLoad(const u8* S, u8* D, std::int32_t value, const u8*) {
    using namespace pixarith;
    constexpr int N = pixBytesPerPixel[DST];
    u8 W[5];
    if constexpr (DST == RGBA8) {
        W[0] = S[0];
        W[1] = W[2] = W[3] = S[1];
    } else {
        grayToCmyka(S, W);
    }
    const std::int64_t v = value, Sa = S[0], Da = D[0];
    if constexpr (Op == OP_COPY_COLOR || Op == OP_COPY) {
        static_assert(DST == CMYKA8);
        for (int i = 1; i < N; ++i) D[i] = W[i];
        if constexpr (Op == OP_COPY) D[0] = S[0];
    } else {
        double f;
        if constexpr (Op == OP_LOAD_IN || Op == OP_LOAD_COLOR_IN) f = static_cast<double>(Da) * R1;
        else if constexpr (Op == OP_LOAD_COLOR_OUT) f = static_cast<double>(255 - Da) * R1;
        else if constexpr (Op == OP_LOAD_COLOR_OUT_OPACITY) f = static_cast<double>((255 - Da) * v) * R2;
        else f = static_cast<double>(Da * v) * R2;
        for (int i = 1; i < N; ++i) D[i] = tb(f * W[i]);
        if constexpr (Op == OP_LOAD_IN) D[0] = tb(static_cast<double>(Sa * Da) * R1);
        if constexpr (Op == OP_LOAD_IN_OPACITY) D[0] = tb(static_cast<double>((v & 255) * Sa * Da) * R2);
    }
}

// A CMYKA8 source loaded into GRAYA8 through its luminance L (the correction
// cube, then the luminance weights).
template <int Op>
void cmykGrayLoad(const u8* S, u8* D, std::int32_t value, const u8*) {
    using namespace pixarith;
    const std::int64_t vb = value & 255, Sa = S[0], Da = D[0];
    if constexpr (Op == OP_COPY_COLOR) {
        D[1] = cmykaGrayOf(S);
    } else {
        u8 rgb[4];
        cmykaToRgba(S, rgb);
        const std::int64_t L = pixelLuminance(rgb) & 255;
        if constexpr (Op == OP_LOAD_IN || Op == OP_LOAD_COLOR_IN) D[1] = tb(static_cast<double>(L * Da) * R1);
        else if constexpr (Op == OP_LOAD_COLOR_OUT) D[1] = tb(static_cast<double>(L * (255 - Da)) * R1);
        else if constexpr (Op == OP_LOAD_IN_OPACITY) D[1] = tb(static_cast<double>(L * vb * Da) * R2);
        else if constexpr (Op == OP_LOAD_COLOR_IN_OPACITY) D[1] = tb(static_cast<double>(vb * Da * L) * R2);
        else D[1] = tb(static_cast<double>(vb * (255 - Da) * L) * R2);
        if constexpr (Op == OP_LOAD_IN) D[0] = tb(static_cast<double>(Da * Sa) * R1);
        if constexpr (Op == OP_LOAD_IN_OPACITY) D[0] = tb(static_cast<double>(Da * Sa * vb) * R2);
    }
}

// RGBA8 onto GRAY8 OP_COPY: the luminance, low eight bits.
inline void rgbaLuminanceToGray8(const u8* S, u8* D, std::int32_t, const u8*) { D[0] = pixarith::lo(pixelLuminance(S)); }
// RGBA8 or CMYKA8 onto GRAY8 OP_XOR: the source's alpha.
inline void alphaToGray8(const u8* S, u8* D, std::int32_t, const u8*) { D[0] = S[0]; }

}  // namespace pixkern
