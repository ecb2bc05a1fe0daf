// Per-pixel kernels of whole grey-with-alpha and CMYK pixels: GRAYA8 onto
// GRAYA8, a GRAY8 mask onto GRAYA8 and onto CMYKA8, GRAYA8 onto RGBA8 (the grey
// as a mask for a colour, or widened to (A, g, g, g) and composited) and onto
// CMYKA8 (the grey as the ink (A, A - g, A - g, A - g, 0)), RGBA8 and CMYKA8
// onto each other through the conversions, and the single cells between them.
//
// Arithmetic as in kernels_same_type.h: exact integer products times R1..R4,
// factors marked single() rounded to single precision, results truncated and
// their low eight bits stored. The OVER sums hold at 255 instead of wrapping;
// where a kernel takes the value word whole it is held within 0..255.
// Colours: a mask or grey source whose colour is read in the destination's
// layout paints its own grey when the caller passes no colour (null or the
// source itself), so nothing past the source pixel is read.
#pragma once

#include <cstdint>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernels_channel.h"
#include "engine/pixels/kernels/kernels_mask.h"
#include "engine/pixels/kernels/kernels_same_type.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"

namespace pixkern {

constexpr bool isBlendOp(int op) {
    return (op >= OP_BLEND && op <= OP_BLEND_OUT) || (op >= OP_BLEND_OPACITY && op <= OP_BLEND_OPACITY_OUT);
}
constexpr bool isOverOp(int op) {
    return (op >= OP_OVER && op <= OP_OVER_OUT) || (op >= OP_OVER_OPACITY && op <= OP_OVER_OPACITY_OUT);
}

// ---- GRAYA8 onto GRAYA8 ----------------------------------------------------------------
//
// The operations that compose both bytes the way the RGBA8 kernels compose four
// channels (8, 14 to 25), the fills at opacity without a source-alpha factor
// (11 to 13), the copies and OP_LUMINANCE. The others are the byte kernels of
// the channel family with the grey as the channel. Colour in GRAYA8 layout.
template <int Op>
void grayaFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    using namespace pixarith;
    if (C == nullptr) C = S;
    const std::int64_t Sa = S[0], Da = D[0], Dg = D[1], v = value & 255;
    if constexpr (Op == OP_COPY_COLOR) {
        D[1] = S[1];
    } else if constexpr (Op == OP_COPY) {
        D[0] = S[0];
        D[1] = S[1];
    } else if constexpr (Op == OP_COPY_OPACITY) {
        D[0] = tb(static_cast<double>(v * Sa) * R1);
        D[1] = tb(static_cast<double>(v * S[1]) * R1);
    } else if constexpr (Op == OP_FILL_OPACITY) {
        D[1] = tb(static_cast<double>(C[1] * v) * R1);
    } else if constexpr (Op == OP_FILL_OPACITY_IN) {
        D[1] = tb(static_cast<double>(v * C[1] * Da) * R2);
    } else if constexpr (Op == OP_FILL_OPACITY_OUT) {
        D[1] = tb(static_cast<double>(v * C[1] * (255 - Da)) * R2);
    } else if constexpr (Op == OP_OVER) {
        const double f = single(1 - static_cast<double>(Sa) * R1);
        D[1] = tbSat(Dg * f + S[1]);
        D[0] = tbSat(Da * f + Sa);
    } else if constexpr (isOverOp(Op)) {
        double w;
        if constexpr (Op == OP_OVER_IN) w = static_cast<double>(Da) * R1;
        else if constexpr (Op == OP_OVER_OUT) w = static_cast<double>(255 - Da) * R1;
        else if constexpr (Op == OP_OVER_OPACITY) w = static_cast<double>(v) * R1;
        else if constexpr (Op == OP_OVER_OPACITY_IN) w = static_cast<double>(v * Da) * R2;
        else w = static_cast<double>((255 - Da) * v) * R2;
        const double f = single(1 - w * static_cast<double>(Sa) * R1);
        D[1] = tbSat(Dg * f + w * S[1]);
        D[0] = tbSat(Da * f + w * Sa);
    } else if constexpr (isBlendOp(Op)) {
        double x;
        if constexpr (Op == OP_BLEND) x = static_cast<double>(Sa) * R1;
        else if constexpr (Op == OP_BLEND_IN) x = static_cast<double>(Sa * Da) * R2;
        else if constexpr (Op == OP_BLEND_OUT) x = static_cast<double>(Sa * (255 - Da)) * R2;
        else if constexpr (Op == OP_BLEND_OPACITY) x = static_cast<double>(v * Sa) * R2;
        else if constexpr (Op == OP_BLEND_OPACITY_IN) x = static_cast<double>(v * Sa * Da) * R3;
        else x = static_cast<double>(v * (255 - Da) * Sa) * R3;
        D[1] = tb(x * static_cast<double>(C[1] - Dg) + Dg);
        D[0] = tb(x * static_cast<double>(C[0] - Da) + Da);
    } else if constexpr (Op == OP_LUMINANCE) {
        D[0] = tb(static_cast<double>(Da * S[1]) * R1);
        D[1] = tb(static_cast<double>(Dg * S[1]) * R1);
    } else if constexpr (Op >= OP_LOAD_IN && Op <= OP_LOAD_COLOR_OUT_OPACITY) {
        channelLoad<GRAYA8, GRAYA8, Op>(S, D, value, C);
    } else {
        channelPaint<ByteRoute<2, 1>, AlphaRule::COMMON, Op>(S, D, value, C);
    }
}

// ---- GRAY8 mask onto GRAYA8 --------------------------------------------------------------
//
// Sa is the mask byte; the colour is read as GRAYA8 (Ca, Cg), the mask's own
// opaque grey (255, m) when none is given. The out fills take the complement
// of the mask. Weights b are whole numbers.
template <int Op>
void maskGrayaFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    using namespace pixarith;
    u8 own[2];
    if (C == nullptr || C == S) {
        own[0] = 255;
        own[1] = S[0];
        C = own;
    }
    const std::int64_t m = S[0], Da = D[0], Cg = C[1], v = value & 255;
    auto whole = [](double x) { return static_cast<std::int64_t>(x); };
    auto paint = [&](std::int64_t b) { D[1] = tb(static_cast<double>(Cg * b) * R1); };
    if constexpr (Op == OP_FILL) {
        D[1] = tb(static_cast<double>(Cg * m) * R1);
    } else if constexpr (Op == OP_FILL_IN) {
        paint(whole(static_cast<double>(m * Da) * R1));
    } else if constexpr (Op == OP_FILL_OUT) {
        paint(whole(static_cast<double>((255 - m) * Da) * R1));
    } else if constexpr (Op == OP_COPY_OPACITY) {
        D[0] = tb(static_cast<double>(m * v) * R1);
    } else if constexpr (Op == OP_FILL_OPACITY) {
        paint(whole(static_cast<double>(m * v) * R1));
    } else if constexpr (Op == OP_FILL_OPACITY_IN) {
        paint(whole(static_cast<double>(v * m * Da) * R2));
    } else if constexpr (Op == OP_FILL_OPACITY_OUT) {
        paint(whole(static_cast<double>(v * (255 - m) * Da) * R2));
    } else if constexpr (Op == OP_OVER) {
        D[0] = tbSat(static_cast<double>((255 - m) * Da) * R1 + static_cast<double>(255 * m) * R1);
    } else if constexpr (Op == OP_OVER_OPACITY) {
        const std::int64_t b = whole(static_cast<double>(m * v) * R1);
        D[0] = tbSat(static_cast<double>((255 - b) * Da) * R1 + static_cast<double>(v * m) * R1);
    } else if constexpr (isBlendOp(Op)) {
        grayaFloat<Op>(S, D, value, C);  // reads only the mask byte of the source
    } else {
        static_assert(Op < 0, "no mask kernel onto GRAYA8 for this operation");
    }
}

// ---- GRAYA8 onto RGBA8 --------------------------------------------------------------------

// Operations 0 to 13: the grey copied into R, G, B, or used as a mask through
// which the colour (RGBA8 layout, all four bytes) is painted; the source alpha
// takes no part. Without a colour the source widened, (Sa, g, g, g), is the
// colour.
template <int Op>
void grayMaskRgbaFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    using namespace pixarith;
    const std::int64_t Sg = S[1], Da = D[0], v = value & 255;
    if constexpr (Op == OP_COPY_COLOR || Op == OP_COPY) {
        D[1] = D[2] = D[3] = S[1];
        if constexpr (Op == OP_COPY) D[0] = S[0];
    } else {
        u8 own[4];
        if (C == nullptr || C == S) {
            own[0] = S[0];
            own[1] = own[2] = own[3] = S[1];
            C = own;
        }
        for (int i = 0; i < 4; ++i) {
            const std::int64_t c = C[i];
            double x;
            if constexpr (Op == OP_SCALE || Op == OP_COPY_OPACITY || Op == OP_FILL_OPACITY)
                x = static_cast<double>(v * c * Sg) * R2;
            else if constexpr (Op == OP_COPY_IN || Op == OP_FILL_IN) x = static_cast<double>(c * Da * Sg) * R2;
            else if constexpr (Op == OP_COPY_OUT || Op == OP_FILL_OUT) x = static_cast<double>(c * (255 - Da) * Sg) * R2;
            else if constexpr (Op == OP_FILL) x = static_cast<double>(c * Sg) * R1;
            else if constexpr (Op == OP_COPY_OPACITY_IN || Op == OP_FILL_OPACITY_IN) x = prod4(c, Da, Sg, v) * R3;
            else x = prod4(c, 255 - Da, Sg, v) * R3;
            D[i] = tb(x);
        }
    }
}

// Operations 14 to 25: the grey widened to an RGBA8 pixel (alpha, g, g, g) and
// composited with the RGBA8 arithmetic: the source for the OVER operations,
// the colour (read as GRAYA8) for the BLEND operations, whose weight is the
// source alpha.
template <int Op>
void grayWidenRgbaFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    if (C == nullptr) C = S;
    const u8 source[4] = {S[0], S[1], S[1], S[1]};
    const u8 colour[4] = {C[0], C[1], C[1], C[1]};
    sameTypeFloat<4, Op, true>(source, D, value, colour);
}

// ---- GRAYA8 onto CMYKA8, operations 14 to 25 ------------------------------------------------
//
// The grey read as the ink pixel (A, A - g, A - g, A - g, 0), the colour
// likewise for the BLEND operations, and the CMYKA8 arithmetic on all five
// bytes; OP_OVER_IN forms its weight as a product of two factors.
template <int Op>
void grayOnCmykFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    using namespace pixarith;
    if (C == nullptr) C = S;
    auto ink = [](const u8* g, u8* out) {
        const u8 c = colorconv::complementOf(g[1], g[0]);
        out[0] = g[0];
        out[1] = out[2] = out[3] = c;
        out[4] = 0;
    };
    u8 s5[5], c5[5];
    ink(S, s5);
    ink(C, c5);
    if constexpr (Op == OP_OVER_IN) {
        const double a = static_cast<double>(D[0]) * R1;
        const double f = single(1 - a * (static_cast<double>(s5[0]) * R1));
        for (int i = 0; i < 5; ++i) D[i] = tbSat(a * s5[i] + D[i] * f);
    } else {
        sameTypeFloat<5, Op, true>(s5, D, value, c5);
    }
}

// ---- RGBA8 and CMYKA8 through the conversions --------------------------------------------------

// RGBA8 onto CMYKA8: OP_COPY_COLOR stores the inks of rgbaToCmyka, the
// destination alpha kept; the loads 26 to 31 run the CMYKA8 formulas on them.
template <int Op>
void rgbaOnCmykFloat(const u8* S, u8* D, std::int32_t value, const u8*) {
    u8 t[5];
    rgbaToCmyka(S, t);
    if constexpr (Op == OP_COPY_COLOR) {
        for (int i = 1; i < 5; ++i) D[i] = t[i];
    } else {
        static_assert(Op >= OP_LOAD_IN && Op <= OP_LOAD_COLOR_OUT_OPACITY);
        sameTypeFloat<5, Op, true>(t, D, value, t);
    }
}

// CMYKA8 onto RGBA8: the source through cmykaToRgba (alpha kept), then the
// RGBA8 formulas; the masks need only the source alpha.
template <int Op>
void cmykOnRgbaFloat(const u8* S, u8* D, std::int32_t value, const u8*) {
    u8 t[4] = {S[0], 0, 0, 0};
    if constexpr (Op != OP_MASK && Op != OP_MASK_OUT) cmykaToRgba(S, t);
    sameTypeFloat<4, Op, true>(t, D, value, t);
}

// GRAYA8 masking RGBA8: like the CMYKA8 masks, only the source alpha counts.
template <int Op>
void grayaMaskOnRgbaFloat(const u8* S, u8* D, std::int32_t value, const u8*) {
    static_assert(Op == OP_MASK || Op == OP_MASK_OUT);
    u8 t[4] = {S[0], 0, 0, 0};
    sameTypeFloat<4, Op, true>(t, D, value, t);
}

// ---- GRAY8 mask onto CMYKA8 --------------------------------------------------------------------
//
// M is the mask byte; the colour is read as CMYKA8, the mask's own opaque ink
// when none is given. The value is an opacity held within 0..255.
template <int Op>
void maskInkFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    using namespace pixarith;
    u8 own[5];
    if constexpr (maskOpReadsColor(Op)) {
        if (C == nullptr || C == S) {
            widenMask<5>(S[0], own);
            C = own;
        }
    }
    const std::int64_t M = S[0], Da = D[0], v = opacity(value);
    if constexpr (Op == OP_COPY) {
        D[0] = S[0];
    } else if constexpr (Op == OP_COPY_OPACITY) {
        D[0] = tb(static_cast<double>(M * v) * R1);
    } else if constexpr ((Op >= OP_FILL && Op <= OP_FILL_OUT) || (Op >= OP_FILL_OPACITY && Op <= OP_FILL_OPACITY_OUT)) {
        double f;
        if constexpr (Op == OP_FILL) f = static_cast<double>(M) * R1;
        else if constexpr (Op == OP_FILL_IN) f = static_cast<double>(M * Da) * R2;
        else if constexpr (Op == OP_FILL_OUT) f = static_cast<double>((255 - Da) * M) * R2;
        else if constexpr (Op == OP_FILL_OPACITY) f = static_cast<double>(M * v) * R2;
        else if constexpr (Op == OP_FILL_OPACITY_IN) f = static_cast<double>(M * Da * v) * R3;
        else f = static_cast<double>((255 - Da) * v * M) * R3;
        for (int i = 1; i < 5; ++i) D[i] = tb(C[i] * f);
    } else if constexpr (Op == OP_OVER) {
        D[0] = tbSat(static_cast<double>((255 - M) * Da) * R1 + static_cast<double>(M * 255) * R1);
    } else if constexpr (Op == OP_OVER_OPACITY) {
        const std::int64_t m = v * M / 255;
        D[0] = tbSat(static_cast<double>((255 - m) * Da) * R1 + static_cast<double>(M * v) * R1);
    } else if constexpr (isBlendOp(Op)) {
        double w;
        if constexpr (Op == OP_BLEND) w = static_cast<double>(M) * R1;
        else if constexpr (Op == OP_BLEND_IN) w = static_cast<double>(M * Da) * R2;
        else if constexpr (Op == OP_BLEND_OUT) w = static_cast<double>((255 - Da) * M) * R2;
        else if constexpr (Op == OP_BLEND_OPACITY) w = static_cast<double>(M * v) * R2;
        else if constexpr (Op == OP_BLEND_OPACITY_IN) w = static_cast<double>(M * Da * v) * R3;
        else w = static_cast<double>((255 - Da) * M * v) * R3;
        for (int i = 0; i < 5; ++i) D[i] = tb(D[i] + (static_cast<std::int32_t>(C[i]) - D[i]) * w);
    } else {
        static_assert(Op < 0, "no mask kernel onto CMYKA8 for this operation");
    }
}

// ---- single cells -------------------------------------------------------------------------------

// RGBA8 onto GRAYA8: OP_COPY_COLOR stores the luminance and keeps the alpha,
// OP_COPY copies the alpha too.
template <int Op>
void rgbaGrayFloat(const u8* S, u8* D, std::int32_t, const u8*) {
    D[1] = pixarith::lo(pixelLuminance(S));
    if constexpr (Op == OP_COPY) D[0] = S[0];
}

// CMYKA8 onto GRAYA8, OP_BRIGHTEN: the alpha and the luminance of the
// complements of C, M and Y (against the alpha); the black takes no part.
inline void cmyGrayCopy(const u8* S, u8* D, std::int32_t, const u8*) {
    u8 rgb[4];
    rgbaToCmya(S, rgb);
    D[0] = S[0];
    D[1] = pixarith::lo(pixelLuminance(rgb));
}

}  // namespace pixkern
