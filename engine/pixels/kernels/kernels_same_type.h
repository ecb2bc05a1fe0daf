// Kernels of a pixel type onto itself: the floating-point per-pixel family and
// the integer block family, each written once over the pixel size N (4 for
// RGBA8, 5 for CMYKA8) and the operation. Operands: S source, D destination
// (read before anything is written), C colour in the same layout, v value;
// Sa, Da, Ca their byte 0. "every channel" is bytes 0..N-1, the colour bytes
// are 1..N-1.
#pragma once

#include <cstdint>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_vector_rows.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"

namespace pixkern {

// ---- per-pixel, floating point ---------------------------------------------------
//
// A factor is an exact integer product converted to double times R1..R4; the
// factors marked single() are rounded to single precision; each result is
// truncated and its low eight bits stored. (The CMYKA8 member keeps the
// factors of OP_SCALE, OP_COPY_IN, OP_COPY_OUT and OP_FILL in double and takes
// its luminance through the correction cube.)
//
// The sums of the over-type operations (14 to 16 and 20 to 22) are held at 255
// instead of wrapping, in every row (premultiplied pixels never reach past 255,
// so no stored picture changes). CLAMP: the value is held within 0..255; the
// CMYKA8 row and the cross-type kernels that reuse these formulas on converted
// or widened pixels take it, the RGBA8 row keeps the whole value word.
template <int N, int Op, bool CLAMP = (N == 5)>
void sameTypeFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    using namespace pixarith;
    constexpr bool SINGLE_LOW = (N == 4);
    if (C == nullptr) C = S;  // no colour given: the source serves as its own colour
    const std::int64_t v = CLAMP ? opacity(value) : value;
    const std::int64_t Sa = S[0], Da = D[0];
    auto every = [&](auto fn) {
        for (int i = 0; i < N; ++i) D[i] = fn(i);
    };
    auto colours = [&](auto fn) {
        for (int i = 1; i < N; ++i) D[i] = fn(i);
    };
    auto maybeSingle = [](double x) { return SINGLE_LOW ? single(x) : x; };
    if constexpr (Op == OP_COPY_COLOR) {
        colours([&](int i) { return S[i]; });
    } else if constexpr (Op == OP_COPY) {
        every([&](int i) { return S[i]; });
    } else if constexpr (Op == OP_SCALE) {
        const double f = maybeSingle(static_cast<double>(v) * R1);
        every([&](int i) { return tb(S[i] * f); });
    } else if constexpr (Op == OP_COPY_IN) {
        const double f = maybeSingle(static_cast<double>(Da) * R1);
        every([&](int i) { return tb(S[i] * f); });
    } else if constexpr (Op == OP_COPY_OUT) {
        const double f = maybeSingle(1 - static_cast<double>(Da) * R1);
        every([&](int i) { return tb(S[i] * f); });
    } else if constexpr (Op == OP_FILL) {
        const double f = maybeSingle(static_cast<double>(Sa) * R1);
        every([&](int i) { return tb(C[i] * f); });
    } else if constexpr (Op == OP_FILL_IN) {
        const double f = single(static_cast<double>(Sa * Da) * R2);
        every([&](int i) { return tb(C[i] * f); });
    } else if constexpr (Op == OP_FILL_OUT) {
        const double f = single(static_cast<double>(Sa * (255 - Da)) * R2);
        every([&](int i) { return tb(C[i] * f); });
    } else if constexpr (Op == OP_COPY_OPACITY) {
        const double w = static_cast<double>(v) * R1;
        every([&](int i) { return tb(S[i] * w); });
    } else if constexpr (Op == OP_COPY_OPACITY_IN) {
        const double f = single(static_cast<double>(v * Sa * Da) * R3);
        every([&](int i) { return tb(S[i] * f); });
    } else if constexpr (Op == OP_COPY_OPACITY_OUT) {
        const double f = single(static_cast<double>(v * Sa * (255 - Da)) * R3);
        every([&](int i) { return tb(S[i] * f); });
    } else if constexpr (Op == OP_FILL_OPACITY) {
        const double f = single(static_cast<double>(v * Sa * C[0]) * R3);
        every([&](int i) { return tb(C[i] * f); });
    } else if constexpr (Op == OP_FILL_OPACITY_IN) {
        const double f = single(prod4(v, Sa, C[0], Da) * R4);
        every([&](int i) { return tb(C[i] * f); });
    } else if constexpr (Op == OP_FILL_OPACITY_OUT) {
        const double f = single(prod4(v, Sa, C[0], 255 - Da) * R4);
        every([&](int i) { return tb(C[i] * f); });
    } else if constexpr (Op == OP_OVER) {
        const double g = single(1 - static_cast<double>(Sa) * R1);
        every([&](int i) { return tbSat(D[i] * g + S[i]); });
    } else if constexpr (Op == OP_OVER_IN || Op == OP_OVER_OUT || Op == OP_OVER_OPACITY ||
                         Op == OP_OVER_OPACITY_IN || Op == OP_OVER_OPACITY_OUT) {
        double w;
        if constexpr (Op == OP_OVER_IN) w = static_cast<double>(Da) * R1;
        else if constexpr (Op == OP_OVER_OUT) w = static_cast<double>(255 - Da) * R1;
        else if constexpr (Op == OP_OVER_OPACITY) w = static_cast<double>(v) * R1;
        else if constexpr (Op == OP_OVER_OPACITY_IN) w = static_cast<double>(v * Da) * R2;
        else w = static_cast<double>(v * (255 - Da)) * R2;
        const double g = single(1 - w * static_cast<double>(Sa) * R1);
        every([&](int i) { return tbSat(S[i] * w + D[i] * g); });
    } else if constexpr ((Op >= OP_BLEND && Op <= OP_BLEND_OUT) || (Op >= OP_BLEND_OPACITY && Op <= OP_BLEND_OPACITY_OUT)) {
        double w;
        if constexpr (Op == OP_BLEND) w = static_cast<double>(Sa) * R1;
        else if constexpr (Op == OP_BLEND_IN) w = static_cast<double>(Sa * Da) * R2;
        else if constexpr (Op == OP_BLEND_OUT) w = static_cast<double>(Sa * (255 - Da)) * R2;
        else if constexpr (Op == OP_BLEND_OPACITY) w = static_cast<double>(v * Sa) * R2;
        else if constexpr (Op == OP_BLEND_OPACITY_IN) w = static_cast<double>(v * Sa * Da) * R3;
        else w = static_cast<double>(v * Sa * (255 - Da)) * R3;
        every([&](int i) { return tb((C[i] - D[i]) * w + D[i]); });
    } else if constexpr (Op >= OP_LOAD_IN && Op <= OP_LOAD_COLOR_OUT_OPACITY) {
        double w;
        if constexpr (Op == OP_LOAD_IN || Op == OP_LOAD_COLOR_IN) w = static_cast<double>(Da) * R1;
        else if constexpr (Op == OP_LOAD_COLOR_OUT) w = static_cast<double>(255 - Da) * R1;
        else if constexpr (Op == OP_LOAD_COLOR_OUT_OPACITY) w = static_cast<double>(v * (255 - Da)) * R2;
        else w = static_cast<double>(v * Da) * R2;
        colours([&](int i) { return tb(S[i] * w); });
        if constexpr (Op == OP_LOAD_IN) D[0] = tb(static_cast<double>(Sa * Da) * R1);
        if constexpr (Op == OP_LOAD_IN_OPACITY) D[0] = tb(static_cast<double>((v & 255) * Sa * Da) * R2);
    } else if constexpr (Op == OP_MASK) {
        const double w = static_cast<double>(Sa) * R1;
        every([&](int i) { return tb(w * D[i]); });
    } else if constexpr (Op == OP_MASK_OUT) {
        const double w = 1 - static_cast<double>(Sa) * R1;
        every([&](int i) { return tb(w * D[i]); });
    } else if constexpr (Op == OP_LUMINANCE) {
        std::int32_t l;
        if constexpr (N == 4) {
            l = pixelLuminance(S);
        } else {
            u8 rgb[4];
            cmykaToRgba(S, rgb);
            l = pixelLuminance(rgb);
        }
        const double w = static_cast<double>(l & 255) * R1;
        colours([&](int i) { return tb(w * D[i]); });
    } else if constexpr (Op == OP_XOR) {
        every([&](int i) { return static_cast<u8>(D[i] ^ S[i]); });
    } else {
        static_assert(Op < 0, "no per-pixel same-type kernel for this operation");
    }
}

// ---- block, integer ----------------------------------------------------------------
//
// Unsigned numerators are 32-bit (no product of bytes and a value up to 255
// exceeds 255^4); numerators that can be negative divide toward zero; the two
// forms whose sums can pass 32 bits are formed in 64 bits. The over-type
// results (operations 14 to 16 and 20 to 22) are held at 255, as in the
// per-pixel kernels. Contiguous rows of most operations run through the
// vector loops of kernel_vector_rows.inc, which give these bytes exactly.
template <int N, int Op>
struct SameTypeBlock {
    static constexpr int SB = N;
    static constexpr int DB = N;
    static constexpr int OP = Op;
    static constexpr bool COLOR = (Op >= OP_FILL && Op <= OP_FILL_OUT) ||
                                  (Op >= OP_FILL_OPACITY && Op <= OP_FILL_OPACITY_OUT) ||
                                  (Op >= OP_BLEND && Op <= OP_BLEND_OUT) ||
                                  (Op >= OP_BLEND_OPACITY && Op <= OP_BLEND_OPACITY_OUT);

    static PIXKERN_INLINE void px(const u8* S, u8* D, std::int32_t value, const u8* C) {
        using namespace pixarith;
        const std::uint32_t v = static_cast<std::uint32_t>(value);
        const std::uint32_t Sa = S[0], Da = D[0];
        if constexpr (Op == OP_COPY_COLOR) {
            for (int i = 1; i < N; ++i) D[i] = S[i];
        } else if constexpr (Op == OP_COPY) {
            for (int i = 0; i < N; ++i) D[i] = S[i];
        } else if constexpr (Op == OP_SCALE || Op == OP_COPY_OPACITY) {
            for (int i = 0; i < N; ++i) D[i] = lo(static_cast<std::int64_t>(value) * S[i] / 255);
        } else if constexpr (Op == OP_COPY_IN) {
            for (int i = 0; i < N; ++i) D[i] = lo(div255(S[i] * Da));
        } else if constexpr (Op == OP_COPY_OUT) {
            for (int i = 0; i < N; ++i) D[i] = lo(div255(S[i] * (255 - Da)));
        } else if constexpr (Op == OP_FILL) {
            for (int i = 0; i < N; ++i) D[i] = lo(div255(C[i] * Sa));
        } else if constexpr (Op == OP_FILL_IN) {
            for (int i = 0; i < N; ++i) D[i] = lo(div65025(Sa * Da * C[i]));
        } else if constexpr (Op == OP_FILL_OUT) {
            for (int i = 0; i < N; ++i) D[i] = lo(div65025((255 - Da) * Sa * C[i]));
        } else if constexpr (Op == OP_COPY_OPACITY_IN) {
            for (int i = 0; i < N; ++i) D[i] = lo(div16581375(Sa * Da * v * S[i]));
        } else if constexpr (Op == OP_COPY_OPACITY_OUT) {
            for (int i = 0; i < N; ++i) D[i] = lo(div16581375((255 - Da) * Sa * v * S[i]));
        } else if constexpr (Op == OP_FILL_OPACITY) {
            const std::uint32_t Ca = C[0];
            for (int i = 0; i < N; ++i) D[i] = lo(div16581375(Ca * Sa * v * C[i]));
        } else if constexpr (Op == OP_FILL_OPACITY_IN) {
            const std::uint32_t t = Sa * Da * C[0] * v / 255;
            for (int i = 0; i < N; ++i) D[i] = lo(div16581375(t * C[i]));
        } else if constexpr (Op == OP_FILL_OPACITY_OUT) {
            const std::uint32_t t = (255 - Da) * C[0] * Sa * v / 255;
            for (int i = 0; i < N; ++i) D[i] = lo(div16581375(t * C[i]));
        } else if constexpr (Op == OP_OVER) {
            // Pixels with Sa <= 1 are left; otherwise S + (D (255 - Sa) + 127) / 255. A
            // pixel that is left takes the same path with the source dropped and
            // the factor 255, which gives D back exactly, so the row has no branch.
            const std::uint16_t sa = S[0];
            const bool keep = sa <= 1;
            const std::uint16_t inv = keep ? 255 : static_cast<std::uint16_t>(255 - sa);
            const u8 take = keep ? 0 : 0xFF;
            for (int i = 0; i < N; ++i) {
                D[i] = sat(static_cast<std::uint32_t>(S[i] & take) + div255r16(static_cast<std::uint16_t>(D[i] * inv)));
            }
        } else if constexpr (Op == OP_OVER_IN) {
            const std::uint32_t k = 65025 - Sa * Da;
            for (int i = 0; i < N; ++i) D[i] = sat(div65025(Da * S[i] * 255 + D[i] * k));
        } else if constexpr (Op == OP_OVER_OUT) {
            const std::uint32_t k = 65025 - Sa * (255 - Da);
            for (int i = 0; i < N; ++i) D[i] = sat(div65025(S[i] * (255 - Da) * 255 + D[i] * k));
        } else if constexpr (Op == OP_BLEND || Op == OP_BLEND_IN || Op == OP_BLEND_OUT ||
                             Op == OP_BLEND_OPACITY) {
            std::int32_t w;
            if constexpr (Op == OP_BLEND) w = static_cast<std::int32_t>(Sa);
            else if constexpr (Op == OP_BLEND_IN) w = static_cast<std::int32_t>(Sa * Da);
            else if constexpr (Op == OP_BLEND_OUT) w = static_cast<std::int32_t>(Sa * (255 - Da));
            else w = static_cast<std::int32_t>(Sa) * value;
            constexpr std::int32_t div = (Op == OP_BLEND) ? 255 : 65025;
            for (int i = 0; i < N; ++i) {
                const std::int64_t diff = static_cast<std::int32_t>(C[i]) - static_cast<std::int32_t>(D[i]);
                D[i] = lo(D[i] + diff * w / div);
            }
        } else if constexpr (Op == OP_OVER_OPACITY) {
            // Pixels with Sa <= 1 are left (v 0 and the factor 65025 give D back).
            const bool keep = Sa <= 1;
            const std::uint32_t vs = keep ? 0 : v;
            const std::uint32_t k = keep ? 65025 : 65025 - v * Sa;
            for (int i = 0; i < N; ++i) D[i] = sat(div65025r(vs * S[i] * 255 + D[i] * k));
        } else if constexpr (Op == OP_OVER_OPACITY_IN || Op == OP_OVER_OPACITY_OUT) {
            const std::uint64_t a = (Op == OP_OVER_OPACITY_IN) ? Da : 255 - Da;
            const std::uint64_t k = 16581375 - static_cast<std::uint64_t>(v) * a * Sa;
            for (int i = 0; i < N; ++i) {
                D[i] = sat(static_cast<std::int64_t>((static_cast<std::uint64_t>(v) * a * S[i] * 255 + D[i] * k) /
                                                     16581375u));
            }
        } else if constexpr (Op == OP_BLEND_OPACITY_IN || Op == OP_BLEND_OPACITY_OUT) {
            const std::int64_t a = (Op == OP_BLEND_OPACITY_IN) ? Da : 255 - Da;
            const std::int64_t w = a * Sa * static_cast<std::int64_t>(value);
            for (int i = 0; i < N; ++i) {
                const std::int64_t diff = static_cast<std::int32_t>(C[i]) - static_cast<std::int32_t>(D[i]);
                D[i] = lo(D[i] + diff * w / 16581375);
            }
        } else if constexpr (Op >= OP_LOAD_IN && Op <= OP_LOAD_COLOR_OUT) {
            const std::uint32_t a = (Op == OP_LOAD_COLOR_OUT) ? 255 - Da : Da;
            for (int i = 1; i < N; ++i) D[i] = lo(div255r(S[i] * a));
            if constexpr (Op == OP_LOAD_IN) D[0] = lo(div255r(Sa * Da));
        } else if constexpr (Op >= OP_LOAD_IN_OPACITY && Op <= OP_LOAD_COLOR_OUT_OPACITY) {
            const std::uint32_t a = (Op == OP_LOAD_COLOR_OUT_OPACITY) ? 255 - Da : Da;
            for (int i = 1; i < N; ++i) D[i] = lo(div65025r(S[i] * a * v));
            if constexpr (Op == OP_LOAD_IN_OPACITY) D[0] = lo(div65025(Sa * Da * v));
        } else if constexpr (Op == OP_MASK) {
            if (Sa != 255) {
                for (int i = 0; i < N; ++i) D[i] = lo(div255(Sa * D[i]));
            }
        } else if constexpr (Op == OP_MASK_OUT) {
            if (Sa != 0) {
                for (int i = 0; i < N; ++i) D[i] = lo(div255(D[i] * (255 - Sa)));
            }
        } else if constexpr (Op == OP_LUMINANCE) {
            // The source scaled by its own luminance, alpha included.
            std::uint32_t l;
            if constexpr (N == 4) {
                l = 300u * S[1] + 590u * S[2] + 110u * S[3];
            } else {
                // The black counts: each ink with K on top, at most full ink.
                const std::uint32_t k = S[4];
                auto ink = [k](std::uint32_t x) { return x + k > 255 ? 255u : x + k; };
                l = 255000u - 300u * ink(S[1]) - 590u * ink(S[2]) - 110u * ink(S[3]);
            }
            for (int i = 0; i < N; ++i) D[i] = lo(S[i] * l / 255000u);
        } else if constexpr (Op == OP_XOR) {
            for (int i = 0; i < N; ++i) D[i] = static_cast<u8>(D[i] ^ S[i]);
        } else {
            static_assert(Op < 0, "no block same-type kernel for this operation");
        }
    }

#if PIXKERN_VECTOR_ROWS
    static bool rowWidest(const u8* s, u8* d, std::int32_t v, const u8* c, std::ptrdiff_t c_step, std::int32_t n) {
        if constexpr (N == 5) {
            if (useBytePermutes) return rows_permute::sameTypeRow<SameTypeBlock>(s, d, v, c, c_step, n);
        }
        return rows_widest::sameTypeRow<SameTypeBlock>(s, d, v, c, c_step, n);
    }
    static bool rowWide(const u8* s, u8* d, std::int32_t v, const u8* c, std::ptrdiff_t c_step, std::int32_t n) {
        return rows_wide::sameTypeRow<SameTypeBlock>(s, d, v, c, c_step, n);
    }
    static bool rowBase(const u8* s, u8* d, std::int32_t v, const u8* c, std::ptrdiff_t c_step, std::int32_t n) {
        return rows_base::sameTypeRow<SameTypeBlock>(s, d, v, c, c_step, n);
    }
#endif
};

}  // namespace pixkern
