// Kernels with a GRAY8 source: one byte m per pixel acting as a mask or
// coverage value, painting a colour through the mask, moving pixels toward a
// colour, adding coverage to the alpha, masking, lightening and brightening.
// The colour operand is read in the destination's layout. A caller without a
// colour passes null or the source itself; a one-byte source cannot be read as
// a destination-layout colour, so these kernels then paint the mask's own grey
// as an opaque colour (255, m, m, m), or its ink for CMYKA8, and never read
// past the source pixel.
#pragma once

#include <cstdint>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"

namespace pixkern {

// The mask byte as an opaque colour in an N-byte destination layout.
template <int N>
inline void widenMask(u8 m, u8* out) {
    // The pixel is opaque, so straight and premultiplied colour values coincide and neither branch
    // has to scale by the alpha. The caller's buffer must hold N bytes, five in the CMYK layout.
    out[0] = 255;
    if constexpr (N == 4) {
        out[1] = out[2] = out[3] = m;
    } else {
        rgbToCmykStraight(m, m, m, out + 1);
    }
}

// True for the fills and blends, the operations whose formulas read C. It compares ranges of
// operation codes, so each family must stay contiguous; being constexpr, it can decide at compile
// time whether a kernel needs a fallback colour at all.
constexpr bool maskOpReadsColor(int op) {
    return (op >= OP_FILL && op <= OP_FILL_OUT) || (op >= OP_FILL_OPACITY && op <= OP_FILL_OPACITY_OUT) ||
           (op >= OP_BLEND && op <= OP_BLEND_OUT) || (op >= OP_BLEND_OPACITY && op <= OP_BLEND_OPACITY_OUT);
}

// ---- GRAY8 onto RGBA8, per pixel (floating point) -----------------------------------
template <int Op>
void maskFloat(const u8* S, u8* D, std::int32_t value, const u8* C) {
    using namespace pixarith;
    // The value is taken whole, and 64-bit integers keep the longest product below, diff * v * m *
    // Da, from overflowing. Da is a copy because the blend loop rewrites D[0] first while the
    // later channels still need the old alpha.
    const std::int64_t v = value, m = S[0], Da = D[0];
    // Declared outside the branch because C may point at it until the end of the function.
    u8 own[4];
    if constexpr (maskOpReadsColor(Op)) {
        if (C == nullptr || C == S) {
            widenMask<4>(S[0], own);
            C = own;
        }
    }
    if constexpr (Op == OP_COPY) {
        // The mask replaces the alpha alone; the colour bytes are not rescaled to match it.
        D[0] = S[0];
    } else if constexpr ((Op >= OP_FILL && Op <= OP_FILL_OUT) || (Op >= OP_FILL_OPACITY && Op <= OP_FILL_OPACITY_OUT)) {
        double f;
        if constexpr (Op == OP_FILL) f = static_cast<double>(m) * R1;
        else if constexpr (Op == OP_FILL_IN) f = static_cast<double>(m * Da) * R2;
        else if constexpr (Op == OP_FILL_OUT) f = static_cast<double>(m * (255 - Da)) * R2;
        else if constexpr (Op == OP_FILL_OPACITY) f = static_cast<double>(v * m) * R2;
        else if constexpr (Op == OP_FILL_OPACITY_IN) f = static_cast<double>(v * m * Da) * R3;
        else f = static_cast<double>(v * (255 - Da) * m) * R3;
        // Starts at 1, so a fill leaves the destination alpha as it was. Under OP_FILL a colour
        // byte of 200 through a mask of 127 is 99.6 and is stored as 99, since the fraction is
        // dropped.
        for (int i = 1; i < 4; ++i) D[i] = tb(f * C[i]);
    } else if constexpr (Op == OP_COPY_OPACITY) {
        D[0] = tb(static_cast<double>(v * m) * R1);
    } else if constexpr (Op == OP_OVER) {
        // Coverage is added to the alpha only. With m = 128 and Da = 100 the terms are 49.8 and
        // 128, stored as 177; even with Da = 255 the exact sum is no more than 255.
        D[0] = tb(static_cast<double>((255 - m) * Da) * R1 + static_cast<double>(m * 255) * R1);
    } else if constexpr (Op == OP_OVER_OPACITY) {
        const std::int64_t a = v * m / 255;
        D[0] = tb(static_cast<double>((255 - a) * Da) * R1 + static_cast<double>((v & 255) * m) * R1);
    } else if constexpr ((Op >= OP_BLEND && Op <= OP_BLEND_OUT) || (Op >= OP_BLEND_OPACITY && Op <= OP_BLEND_OPACITY_OUT)) {
        for (int i = 0; i < 4; ++i) {
            // Signed, because the colour may lie below the pixel's present value.
            const std::int64_t diff = static_cast<std::int64_t>(C[i]) - D[i];
            double x;
            if constexpr (Op == OP_BLEND) x = static_cast<double>(diff * m) * R1;
            else if constexpr (Op == OP_BLEND_IN) x = static_cast<double>(diff * m * Da) * R2;
            else if constexpr (Op == OP_BLEND_OUT) x = static_cast<double>(diff * m * (255 - Da)) * R2;
            else if constexpr (Op == OP_BLEND_OPACITY) x = static_cast<double>(diff * v * m) * R2;
            else if constexpr (Op == OP_BLEND_OPACITY_IN) x = static_cast<double>(diff * v * m * Da) * R3;
            else x = static_cast<double>(diff * v * (255 - Da) * m) * R3;
            // The fraction is dropped after the addition, not before. Moving 200 toward 100 with m
            // = 128 gives -50.2 + 200 = 149.8, stored as 149. The loop includes byte 0, so the
            // alpha moves toward the colour's alpha too.
            D[i] = tb(x + D[i]);
        }
    } else if constexpr (Op == OP_MASK) {
        D[0] = lo(m * Da / 255);
    } else {
        // The condition depends on Op, so it stops the build only when the template is
        // instantiated for an operation without a branch above.
        static_assert(Op < 0, "no per-pixel mask kernel for this operation");
    }
}

// Lightening a mask by a mask at opacity v (low byte): D * (65025 - v m) / 65025.
inline u8 lightenByte(u8 m, u8 d, std::int32_t value) {
    // At most 255 * 255 = 65025, so the subtraction below cannot go under zero, and its product
    // with d fits in 32 bits. For example, opacity 255, m = 128 and d = 200 give 32385 * 200 /
    // 65025 = 99.
    const std::uint32_t vm = static_cast<std::uint32_t>(value & 255) * m;
    return static_cast<u8>((65025u - vm) * d / 65025u);
}

// ---- GRAY8 onto GRAY8, per pixel ---------------------------------------------------------
template <int Op>
void grayFloat(const u8* S, u8* D, std::int32_t value, const u8*) {
    using namespace pixarith;
    if constexpr (Op == OP_COPY) {
        D[0] = S[0];
    } else if constexpr (Op == OP_MASK) {
        D[0] = tb(static_cast<double>(S[0]) * R1 * D[0]);
    } else if constexpr (Op == OP_MASK_OUT) {
        D[0] = tb((1 - static_cast<double>(S[0]) * R1) * D[0]);
    } else if constexpr (Op == OP_LIGHTEN) {
        D[0] = lightenByte(S[0], D[0], value);
    } else if constexpr (Op == OP_BRIGHTEN) {
        // The value is used whole here, unlike the low byte taken for OP_LIGHTEN, and the product
        // is formed in 64 bits before the one division. A value of 255 amounts to S * D / 255: 128
        // and 200 give 100.
        D[0] = lo(static_cast<std::int64_t>(S[0]) * D[0] * value / 65025);
    } else {
        static_assert(Op < 0, "no per-pixel grey kernel for this operation");
    }
}

// ---- GRAY8 onto RGBA8 and CMYKA8, block (integer) --------------------------------------------
template <int N, int Op, bool OWN_COLOR>
struct MaskBlock {
    static constexpr int SB = 1;
    static constexpr int DB = N;
    // Set only when px reads the caller's colour. With OWN_COLOR px builds the colour from each
    // mask byte instead, so the C it is handed is never dereferenced.
    static constexpr bool COLOR = maskOpReadsColor(Op) && !OWN_COLOR;

    static PIXKERN_INLINE void px(const u8* S, u8* D, std::int32_t value, const u8* C) {
        using namespace pixarith;
        // Da is saved before any write, since the blend loop changes D[0] on its first pass and
        // its weights are formed from the old alpha.
        const std::uint32_t m = S[0], Da = D[0], v = static_cast<std::uint32_t>(value);
        // Five bytes cover both layouts; the four-byte one leaves the last unused.
        u8 own[5];
        if constexpr (maskOpReadsColor(Op) && OWN_COLOR) {
            widenMask<N>(S[0], own);
            C = own;
        }
        if constexpr (Op == OP_FILL) {
            // The integer fills round where maskFloat truncates: a colour byte of 200 through a
            // mask of 127 is (25400 + 127) / 255 = 100 here and 99 there. The two paths can thus
            // differ by one for the same pixel.
            for (int i = 1; i < N; ++i) D[i] = lo(div255r(C[i] * m));
        } else if constexpr (Op == OP_FILL_IN) {
            for (int i = 1; i < N; ++i) D[i] = lo(div65025r(C[i] * m * Da));
        } else if constexpr (Op == OP_FILL_OUT) {
            // The complement of the mask, not of the destination alpha.
            for (int i = 1; i < N; ++i) D[i] = lo(div65025r(C[i] * m * (255 - m)));
        } else if constexpr (Op == OP_FILL_OPACITY) {
            for (int i = 1; i < N; ++i) D[i] = lo(div65025r(v * C[i] * m));
        } else if constexpr (Op == OP_FILL_OPACITY_IN) {
            // Widening the first factor carries the whole four-factor product in 64 bits, so even
            // a value above 255 cannot wrap it.
            for (int i = 1; i < N; ++i) D[i] = lo(div16581375r(std::uint64_t{C[i]} * m * Da * v));
        } else if constexpr (Op == OP_FILL_OPACITY_OUT) {
            for (int i = 1; i < N; ++i) D[i] = lo(div16581375r(std::uint64_t{C[i]} * (255 - Da) * m * v));
        } else if constexpr (Op == OP_OVER) {
            // Both terms are summed before a single division, so only one fraction is lost. The
            // sum peaks at 255 * 255, which yields 255 and needs no clamp.
            D[0] = lo(div255((255 - m) * Da + 255 * m));
        } else if constexpr (Op == OP_OVER_OPACITY) {
            D[0] = lo(div65025(v * ((255 - m) * Da + 255 * m)));
        } else if constexpr (Op == OP_BLEND || Op == OP_BLEND_IN || Op == OP_BLEND_OUT || Op == OP_BLEND_OPACITY ||
                             Op == OP_BLEND_OPACITY_IN || Op == OP_BLEND_OPACITY_OUT) {
            // Weight and divisor are signed 64-bit so that they combine correctly with a negative
            // diff. The divisor is 255 to the power of the number of byte factors in the weight;
            // the opacity cases take the signed value, not its unsigned copy v.
            std::int64_t w, div;
            if constexpr (Op == OP_BLEND) { w = m; div = 255; }
            else if constexpr (Op == OP_BLEND_IN) { w = m * Da; div = 65025; }
            else if constexpr (Op == OP_BLEND_OUT) { w = (255 - Da) * m; div = 65025; }
            else if constexpr (Op == OP_BLEND_OPACITY) { w = std::int64_t{m} * value; div = 65025; }
            else if constexpr (Op == OP_BLEND_OPACITY_IN) { w = std::int64_t{m} * Da * value; div = 16581375; }
            else { w = std::int64_t{255 - Da} * m * value; div = 16581375; }
            for (int i = 0; i < N; ++i) {
                const std::int64_t diff = static_cast<std::int64_t>(C[i]) - D[i];
                // The division truncates the step toward zero before it is added: moving 200
                // toward 100 with m = 128 gives -12800 / 255 = -50, hence 150, where maskFloat
                // arrives at 149.
                D[i] = lo(D[i] + diff * w / div);
            }
        } else if constexpr (Op == OP_MASK) {
            D[0] = lo(div255(m * Da));
        } else {
            static_assert(Op < 0, "no block mask kernel for this operation");
        }
    }
};

// The table entry: chooses the own-colour walk when no colour was given.
template <int N, int Op>
void maskBlock(const u8* s, u8* d, std::int32_t v, const u8* c, std::int32_t rows, std::int32_t columns,
               std::ptrdiff_t d_row, std::ptrdiff_t d_col, std::ptrdiff_t s_row, std::ptrdiff_t s_col,
               std::ptrdiff_t c_col) {
    // Decided once per call, so the pixel loop carries no test. Only a colour pointer equal to the
    // source start counts as no colour; any other is read in the N-byte destination layout.
    if (maskOpReadsColor(Op) && (c == nullptr || c == s)) {
        // This instantiation has COLOR false, so a null colour with a zero step is enough.
        blockKernel<MaskBlock<N, Op, true>>(s, d, v, nullptr, rows, columns, d_row, d_col, s_row, s_col, 0);
    } else {
        blockKernel<MaskBlock<N, Op, false>>(s, d, v, c, rows, columns, d_row, d_col, s_row, s_col, c_col);
    }
}

// ---- GRAY8 onto GRAY8, block ------------------------------------------------------------------
template <int Op>
struct GrayBlock {
    static constexpr int SB = 1;
    static constexpr int DB = 1;
    static constexpr bool COLOR = false;

    static PIXKERN_INLINE void px(const u8* S, u8* D, std::int32_t value, const u8*) {
        using namespace pixarith;
        const std::uint32_t m = S[0], d = D[0];
        if constexpr (Op == OP_OVER) {
            // No clamp is needed: the second term is at most 255 - m, so the sum stays within a
            // byte. For m = 128 and d = 255 it is 128 + 127 = 255.
            D[0] = lo(m + div255((255 - m) * d));
        } else if constexpr (Op == OP_LOAD_IN) {
            D[0] = tb(static_cast<double>(m * d) * R1);
        } else if constexpr (Op == OP_MASK) {
            D[0] = lo(div255(m * d));
        } else if constexpr (Op == OP_MASK_OUT) {
            D[0] = lo(div255((255 - m) * d));
        } else if constexpr (Op == OP_LIGHTEN) {
            D[0] = lightenByte(S[0], D[0], value);
        } else if constexpr (Op == OP_BRIGHTEN) {
            // Starting from the 64-bit value keeps its sign and gives the product room, since
            // value is not reduced to a byte first.
            D[0] = lo(std::int64_t{value} * m * d / 65025);
        } else {
            static_assert(Op < 0, "no block grey kernel for this operation");
        }
    }
};

}  // namespace pixkern
