// The channel families: a pixel of one channel (alpha Sa and one value Sv
// aimed at red, green, blue, an ink, hue, saturation or value) painted into an
// RGBA8, CMYKA8 or GRAYA8 destination, and the loads of one component of a
// pixel into a two-byte (alpha, value) destination.
//
// Painting. Every cell computes the new component I' by the one formula table
// of channelFormula, I being the destination's component in the source's
// model. A route turns the destination into that model (the working pixel) and
// back:
//   ByteRoute             I is a destination byte itself (red of RGBA8, an ink
//                         of CMYKA8, the grey of GRAYA8); always stored
//   HsvRgbRoute           RGBA8 through rgba8ToHsva8 and hsva8ToRgba8
//   HsvGrayRoute          GRAYA8 widened to (A, g, g, g), through HSV, back as
//                         the grey of the result
//   InkRgbRoute           RGBA8 through the ink complements
//   CmykFullRoute         CMYKA8 through cmykaToRgba and rgbaToCmyka (black
//                         generation rewrites all four inks)
//   CmykComplementRoute   CMYKA8 through the complements of C, M, Y; K kept
//   HsvCmykFullRoute      CMYKA8 through cmykaToRgba and HSV and back
//   HsvCmykComplementRoute  the complements of C, M, Y through HSV; K kept
//   InkGrayRoute          GRAYA8 through the complements, back as the
//                         luminance of the corrected colour (K = 0)
//   LumGrayRoute          GRAYA8 widened to (A, g, g, g), back as its luminance
// The conversion routes write back only when I' differs from I, so a pixel the
// operation does not change keeps every bit. The colour pixel is read in the
// source's layout (Ca, Cv); a caller without a colour passes the source.
//
// Arithmetic: exact integer products times R1, R2, R3 in double, truncated;
// the weights w, x of operations 15 to 25 are whole numbers; v is the low
// eight bits of the value. Nothing is clamped, except that the OVER sums
// (operations 14 to 16 and 20 to 22) hold at 255 instead of wrapping.
//
// Alpha results (AlphaRule): NONE for the grey destinations; COMMON gives
// operations 1, 2, 14, 26, 29, 32, 33 and 35 their alpha; BYTE adds OP_BLEND
// and OP_BLEND_OPACITY, which move the alpha toward the colour's alpha and
// lower the other colour bytes to it; HSV and HSV_HUE add OP_BLEND_OPACITY
// with R, G and B lowered, and HSV (saturation and value) OP_OVER_OPACITY.
// OP_MASK and OP_MASK_OUT lower every colour byte left above the new alpha
// (the route's own byte excepted on the byte route), so a masked pixel stays a
// valid premultiplied pixel.
//
// Loads (operations 26 to 31 into a two-byte destination): the source's
// component V (loadValue) takes the place of Sv in the same formulas.
#pragma once

#include <cstdint>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernels_convert.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace pixkern {

// ---- the shared formula table ----------------------------------------------------

// I' of operation Op (1 to 33, 35) from the source alpha and value, the
// colour's value, the destination alpha, the component I and the value v.
template <int Op>
inline u8 channelFormula(std::int64_t Sa, std::int64_t Sv, std::int64_t Cv, std::int64_t Da, std::int64_t I,
                         std::int64_t v) {
    using namespace pixarith;
    auto r1 = [](std::int64_t n) { return static_cast<double>(n) * R1; };
    auto r2 = [](std::int64_t n) { return static_cast<double>(n) * R2; };
    auto whole1 = [](std::int64_t n) { return static_cast<std::int64_t>(static_cast<double>(n) * R1); };
    auto whole2 = [](std::int64_t n) { return static_cast<std::int64_t>(static_cast<double>(n) * R2); };
    const std::int64_t Di = 255 - Da;
    if constexpr (Op == OP_COPY) {
        return static_cast<u8>(Sv);
    } else if constexpr (Op == OP_SCALE || Op == OP_COPY_OPACITY) {
        return tb(r1(Sv * v));
    } else if constexpr (Op == OP_COPY_IN || Op == OP_LOAD_IN || Op == OP_LOAD_COLOR_IN) {
        return tb(r1(Sv * Da));
    } else if constexpr (Op == OP_COPY_OUT || Op == OP_LOAD_COLOR_OUT) {
        return tb(r1(Sv * Di));
    } else if constexpr (Op == OP_FILL) {
        return tb(r1(Cv * Sa));
    } else if constexpr (Op == OP_FILL_IN) {
        return tb(r2(Cv * Sa * Da));
    } else if constexpr (Op == OP_FILL_OUT) {
        return tb(r2(Cv * Sa * Di));
    } else if constexpr (Op == OP_COPY_OPACITY_IN || Op == OP_LOAD_IN_OPACITY || Op == OP_LOAD_COLOR_IN_OPACITY) {
        return tb(r2(Sv * v * Da));
    } else if constexpr (Op == OP_COPY_OPACITY_OUT || Op == OP_LOAD_COLOR_OUT_OPACITY) {
        return tb(r2(Sv * v * Di));
    } else if constexpr (Op == OP_FILL_OPACITY) {
        return tb(r2(Cv * Sa * v));
    } else if constexpr (Op == OP_FILL_OPACITY_IN) {
        return tb(prod4(Cv, Sa, Da, v) * R3);
    } else if constexpr (Op == OP_FILL_OPACITY_OUT) {
        return tb(prod4(Cv, Sa, Di, v) * R3);
    } else if constexpr (Op == OP_OVER) {
        return tbSat(r1((255 - Sa) * I) + r1(255 * Sv));
    } else if constexpr (Op == OP_OVER_IN || Op == OP_OVER_OUT) {
        const std::int64_t a = Op == OP_OVER_IN ? Da : Di;
        const std::int64_t w = whole1(Sa * a);
        return tbSat(r1(Sv * a) + r1((255 - w) * I));
    } else if constexpr (Op == OP_BLEND) {
        return tb(r1(Cv * Sa) + r1((255 - Sa) * I));
    } else if constexpr (Op == OP_BLEND_IN || Op == OP_BLEND_OUT) {
        const std::int64_t w = whole1(Sa * (Op == OP_BLEND_IN ? Da : Di));
        return tb(r1(w * Cv) + r1((255 - w) * I));
    } else if constexpr (Op == OP_OVER_OPACITY) {
        const std::int64_t w = whole1(Sa * v);
        return tbSat(r1((255 - w) * I) + r1(Sv * v));
    } else if constexpr (Op == OP_OVER_OPACITY_IN || Op == OP_OVER_OPACITY_OUT) {
        const std::int64_t a = Op == OP_OVER_OPACITY_IN ? Da : Di;
        const std::int64_t x = whole1(a * v), w = whole2(Sa * a * v);
        return tbSat(r1(Sv * x) + r1((255 - w) * I));
    } else if constexpr (Op == OP_BLEND_OPACITY || Op == OP_BLEND_OPACITY_IN || Op == OP_BLEND_OPACITY_OUT) {
        std::int64_t w;
        if constexpr (Op == OP_BLEND_OPACITY) w = whole1(Sa * v);
        else if constexpr (Op == OP_BLEND_OPACITY_IN) w = whole2(Sa * Da * v);
        else w = whole2(Sa * Di * v);
        return tb(r1(w * Cv) + r1((255 - w) * I));
    } else if constexpr (Op == OP_MASK) {
        return tb(r1(I * Sa));
    } else if constexpr (Op == OP_MASK_OUT) {
        return tb(r1(I * (255 - Sa)));
    } else if constexpr (Op == OP_XOR) {
        return static_cast<u8>(I ^ Sv);
    } else {
        static_assert(Op < 0, "no channel formula for this operation");
    }
}

enum class AlphaRule { NONE, COMMON, BYTE, HSV_HUE, HSV };

template <AlphaRule A, int Op>
constexpr bool hasAlphaResult() {
    if constexpr (A == AlphaRule::NONE) return false;
    const bool common = Op == OP_COPY || Op == OP_SCALE || Op == OP_OVER || Op == OP_LOAD_IN ||
                        Op == OP_LOAD_IN_OPACITY || Op == OP_MASK || Op == OP_MASK_OUT || Op == OP_XOR;
    if (common) return true;
    if (A == AlphaRule::BYTE) return Op == OP_BLEND || Op == OP_BLEND_OPACITY;
    if (A == AlphaRule::HSV_HUE) return Op == OP_BLEND_OPACITY;
    if (A == AlphaRule::HSV) return Op == OP_BLEND_OPACITY || Op == OP_OVER_OPACITY;
    return false;
}

// Whether the colour bytes are lowered to the new alpha after it is stored.
template <AlphaRule A, int Op>
constexpr bool lowersToAlpha() {
    if constexpr (!hasAlphaResult<A, Op>()) return false;
    if (Op == OP_MASK || Op == OP_MASK_OUT) return true;
    if (A == AlphaRule::BYTE) return Op == OP_BLEND || Op == OP_BLEND_OPACITY;
    if (A == AlphaRule::HSV || A == AlphaRule::HSV_HUE) return Op == OP_BLEND_OPACITY;
    return false;
}

template <int Op>
inline u8 channelAlpha(std::int64_t Sa, std::int64_t Ca, std::int64_t Da, std::int64_t v) {
    using namespace pixarith;
    auto r1 = [](std::int64_t n) { return static_cast<double>(n) * R1; };
    if constexpr (Op == OP_COPY) {
        return static_cast<u8>(Sa);
    } else if constexpr (Op == OP_SCALE) {
        return 255;
    } else if constexpr (Op == OP_OVER) {
        return lo(Sa + (255 - Sa) * Da / 255);
    } else if constexpr (Op == OP_LOAD_IN || Op == OP_MASK) {
        return tb(r1(Sa * Da));
    } else if constexpr (Op == OP_LOAD_IN_OPACITY) {
        return tb(static_cast<double>(Sa * Da * v) * R2);
    } else if constexpr (Op == OP_MASK_OUT) {
        return tb(r1((255 - Sa) * Da));
    } else if constexpr (Op == OP_XOR) {
        return static_cast<u8>(Da ^ Sa);
    } else if constexpr (Op == OP_BLEND) {
        return tb(r1((255 - Sa) * Da) + r1(Sa * Ca));
    } else if constexpr (Op == OP_OVER_OPACITY) {
        const std::int64_t w = static_cast<std::int64_t>(r1(Sa * v));
        return tb(r1((255 - w) * Da) + r1(Sa * v));
    } else if constexpr (Op == OP_BLEND_OPACITY) {
        const std::int64_t w = static_cast<std::int64_t>(r1(Sa * v));
        return tb(r1((255 - w) * Da) + r1(Ca * w));
    } else {
        static_assert(Op < 0, "no channel alpha for this operation");
    }
}

// ---- routes -------------------------------------------------------------------------
//
// load(D, w) fills the working pixel w (at most five bytes) and returns I;
// store(D, w, x) puts x in place of I and writes the destination back. KEEP is
// the colour byte that lowering to the alpha leaves alone (0: none).

template <int DBYTES, int C>
struct ByteRoute {
    static constexpr int DB = DBYTES, KEEP = C;
    static constexpr bool COMPARE = false;
    static u8 load(const u8* D, u8*) { return D[C]; }
    static void store(u8* D, u8*, u8 x) { D[C] = x; }
};

template <int K>
struct HsvRgbRoute {
    static constexpr int DB = 4, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        w[0] = D[0];
        rgba8ToHsva8(D, w);
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        hsva8ToRgba8(w, D);
    }
};

template <int K>
struct HsvGrayRoute {
    static constexpr int DB = 2, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        const u8 widened[4] = {D[0], D[1], D[1], D[1]};
        w[0] = D[0];
        rgba8ToHsva8(widened, w);
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        hsva8ToGray(w, D + 1);
    }
};

template <int K>
struct InkRgbRoute {
    static constexpr int DB = 4, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        rgbaToCmya(D, w);
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        rgbaToCmya(w, D);
    }
};

template <int K>
struct CmykFullRoute {
    static constexpr int DB = 5, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        cmykaToRgba(D, w);
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        rgbaToCmyka(w, D);
    }
};

template <int K>
struct CmykComplementRoute {
    static constexpr int DB = 5, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        rgbaToCmya(D, w);  // C, M, Y against the alpha; K not read
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        rgbaToCmya(w, D);  // K not written
    }
};

template <int K>
struct HsvCmykFullRoute {
    static constexpr int DB = 5, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        w[0] = D[0];
        cmykaToHsva8(D, w);
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        hsva8ToCmyka(w, D);
    }
};

template <int K>
struct HsvCmykComplementRoute {
    static constexpr int DB = 5, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        w[0] = D[0];
        cmyaToHsva8(D, w);
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        hsva8ToCmya(w, D);
    }
};

template <int K>
struct InkGrayRoute {
    static constexpr int DB = 2, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        grayToCmya(D, w);
        return w[K];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        const u8 ink[5] = {w[0], w[1], w[2], w[3], 0};
        u8 rgb[4];
        cmykaToRgba(ink, rgb);
        D[1] = pixarith::lo(pixelLuminance(rgb));
    }
};

template <int K>
struct LumGrayRoute {
    static constexpr int DB = 2, KEEP = 0;
    static constexpr bool COMPARE = true;
    static u8 load(const u8* D, u8* w) {
        w[0] = D[0];
        w[1] = w[2] = w[3] = D[1];
        return D[1];
    }
    static void store(u8* D, u8* w, u8 x) {
        w[K] = x;
        D[1] = pixarith::lo(pixelLuminance(w));
    }
};

// ---- the painting kernel ----------------------------------------------------------

template <class Route, AlphaRule A, int Op>
void channelPaint(const u8* S, u8* D, std::int32_t value, const u8* C) {
    if (C == nullptr) C = S;
    const std::int64_t Sa = S[0], Sv = S[1], Ca = C[0], Cv = C[1], Da = D[0], v = value & 255;
    u8 w[5];
    const u8 I = Route::load(D, w);
    const u8 next = channelFormula<Op>(Sa, Sv, Cv, Da, I, v);
    if (!Route::COMPARE || next != I) Route::store(D, w, next);
    if constexpr (hasAlphaResult<A, Op>()) {
        const u8 a = channelAlpha<Op>(Sa, Ca, Da, v);
        D[0] = a;
        if constexpr (lowersToAlpha<A, Op>()) {
            for (int i = 1; i < Route::DB; ++i) {
                if (i != Route::KEEP && D[i] > a) D[i] = a;
            }
        }
    }
}

// OP_BLEND_OPACITY of red, green or blue into CMYKA8: the destination through
// cmykaToRgba, the RGBA8 byte kernel of the same channel on it (alpha toward
// the colour's, the other channels lowered), and always back by rgbaToCmyka,
// alpha included.
template <int K>
void rgbIntoCmykBlendOpacity(const u8* S, u8* D, std::int32_t value, const u8* C) {
    u8 w[4];
    cmykaToRgba(D, w);
    channelPaint<ByteRoute<4, K>, AlphaRule::BYTE, OP_BLEND_OPACITY>(S, w, value, C);
    rgbaToCmyka(w, D);
}

// ---- loads into a two-byte destination ---------------------------------------------

// The component a destination of type DST takes from a source of type SRC.
// Complements are taken against the source's alpha (premultiplied inks).
template <Otype SRC, Otype DST, int Op>
inline u8 loadValue(const u8* s) {
    constexpr int k = DST == GRAYA8 ? 1 : channelIndex(DST);
    if constexpr (SRC == DST) {
        return s[1];
    } else if constexpr (SRC == RGBA8) {
        if constexpr (DST == GRAYA8) {
            return pixarith::lo(pixelLuminance(s));
        } else if constexpr (isRgbChannel(DST)) {
            return s[k];
        } else if constexpr (isInkChannel(DST)) {
            return colorconv::complementOf(s[k], s[0]);
        } else {
            u8 h[4];
            rgba8ToHsva8(s, h);
            return h[k];
        }
    } else if constexpr (SRC == CMYKA8) {
        if constexpr (isInkChannel(DST)) {
            return s[k];
        } else if constexpr (DST == RED && Op == OP_LOAD_COLOR_OUT_OPACITY) {
            u8 rgb[4];  // this one cell takes red through the correction cube
            cmykaToRgba(s, rgb);
            return rgb[1];
        } else if constexpr (isRgbChannel(DST)) {
            return colorconv::complementOf(s[k], s[0]);
        } else if constexpr (DST == SATURATION && Op == OP_LOAD_COLOR_OUT) {
            u8 h[4];  // this one cell takes the saturation of the full CMYK colour
            cmykaToHsva8(s, h);
            return h[k];
        } else {
            u8 h[4];
            cmyaToHsva8(s, h);
            return h[k];
        }
    } else {
        static_assert(SRC == GRAYA8);
        if constexpr (isRgbChannel(DST)) {
            return s[1];
        } else if constexpr (isInkChannel(DST)) {
            return colorconv::complementOf(s[1], s[0]);
        } else {
            u8 h[4];
            grayaToHsva8(s, h);
            return h[k];
        }
    }
}

// Operations 26 to 31: the value byte from V and the destination alpha, then
// the alpha of OP_LOAD_IN and OP_LOAD_IN_OPACITY. The CMYKA8 loads into red,
// green, blue, hue, saturation and value take the value word as an opacity
// (held within 0..255); the others its low eight bits.
template <Otype SRC, Otype DST, int Op>
void channelLoad(const u8* S, u8* D, std::int32_t value, const u8*) {
    constexpr bool WHOLE = SRC == CMYKA8 && (isRgbChannel(DST) || isHsvChannel(DST));
    const std::int64_t V = loadValue<SRC, DST, Op>(S), Sa = S[0], Da = D[0];
    const std::int64_t v = WHOLE ? pixarith::opacity(value) : (value & 255);
    D[1] = channelFormula<Op>(Sa, V, 0, Da, 0, v);
    if constexpr (Op == OP_LOAD_IN || Op == OP_LOAD_IN_OPACITY) D[0] = channelAlpha<Op>(Sa, 0, Da, v);
}

}  // namespace pixkern
