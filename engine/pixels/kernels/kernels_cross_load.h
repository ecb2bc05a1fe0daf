// Block kernels that load pixels of one full type into another: RGBA8, CMYKA8
// and GRAYA8 sources converted into the destination's type first, then
// weighted by the destination alpha (the load operations 26 to 31), scaled by
// an opacity (OP_COPY_OPACITY) or laid over the destination (OP_OVER).
//
// Converted pixel c (c[0] is the source alpha Sa):
//   RGBA8 -> CMYKA8   rgbaToCmyka (black generation)        inks C, M, Y, K
//   CMYKA8 -> RGBA8   cmykaToRgba (the correction cube)       R, G, B
//   RGBA8 -> GRAYA8   the luminance of the source             grey
//   CMYKA8 -> GRAYA8  the grey of the inks, black counted     grey
//   GRAYA8 -> CMYKA8  grayToCmyka                             inks C, M, Y, K
// The conversions are those of color_convert.h on premultiplied pixels.
//
// With Da the destination alpha read before anything is written and v the low
// byte of the value, every colour channel i of the destination:
//   26 OP_LOAD_IN                 (c[i] Da + 127) / 255        alpha Da Sa / 255
//   27 OP_LOAD_COLOR_IN           (c[i] Da + 127) / 255        alpha kept
//   28 OP_LOAD_COLOR_OUT          (c[i] (255 - Da) + 127) / 255
//   29 OP_LOAD_IN_OPACITY         (c[i] Da v + 32512) / 65025  alpha v Sa Da / 65025
//   30 OP_LOAD_COLOR_IN_OPACITY   (c[i] Da v + 32512) / 65025
//   31 OP_LOAD_COLOR_OUT_OPACITY  (c[i] (255 - Da) v + 32512) / 65025
// and on every byte including the alpha (c[0] = Sa):
//   8  OP_COPY_OPACITY            v c[i] / 255
//   14 OP_OVER                    c[i] + D[i] (255 - Sa) / 255, held at 255
// Each pixel is converted on its own, so the kernels keep no scratch between
// pixels or calls.
#pragma once

#include <cstdint>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace pixkern {

// c := the source pixel converted into the destination's type.
template <Otype SRC, Otype DST>
PIXKERN_INLINE void crossConverted(const u8* s, u8* c) {
    if constexpr (SRC == RGBA8 && DST == CMYKA8) {
        rgbaToCmyka(s, c);
    } else if constexpr (SRC == CMYKA8 && DST == RGBA8) {
        cmykaToRgba(s, c);
    } else if constexpr (SRC == RGBA8 && DST == GRAYA8) {
        c[0] = s[0];
        c[1] = pixarith::lo(pixelLuminance(s));
    } else if constexpr (SRC == CMYKA8 && DST == GRAYA8) {
        c[0] = s[0];
        c[1] = cmykaGrayOf(s);
    } else {
        static_assert(SRC == GRAYA8 && DST == CMYKA8);
        grayToCmyka(s, c);
    }
}

template <Otype SRC, Otype DST, int Op>
struct CrossLoadBlock {
    static constexpr int SB = pixBytesPerPixel[SRC];
    static constexpr int DB = pixBytesPerPixel[DST];
    static constexpr bool COLOR = false;
    static PIXKERN_INLINE void px(const u8* s, u8* d, std::int32_t value, const u8*) {
        using namespace pixarith;
        u8 c[5];
        crossConverted<SRC, DST>(s, c);
        const std::uint32_t Sa = s[0], Da = d[0], v = static_cast<std::uint32_t>(value) & 255u;
        if constexpr (Op == OP_LOAD_IN || Op == OP_LOAD_COLOR_IN || Op == OP_LOAD_COLOR_OUT) {
            const std::uint32_t a = Op == OP_LOAD_COLOR_OUT ? 255 - Da : Da;
            for (int i = 1; i < DB; ++i) d[i] = lo(div255r(c[i] * a));
            if constexpr (Op == OP_LOAD_IN) d[0] = lo(div255(Da * Sa));
        } else if constexpr (Op == OP_LOAD_IN_OPACITY || Op == OP_LOAD_COLOR_IN_OPACITY ||
                             Op == OP_LOAD_COLOR_OUT_OPACITY) {
            const std::uint32_t a = Op == OP_LOAD_COLOR_OUT_OPACITY ? 255 - Da : Da;
            for (int i = 1; i < DB; ++i) d[i] = lo(div65025r(c[i] * a * v));
            if constexpr (Op == OP_LOAD_IN_OPACITY) d[0] = lo(div65025(v * Sa * Da));
        } else if constexpr (Op == OP_COPY_OPACITY) {
            for (int i = 0; i < DB; ++i) d[i] = lo(div255(v * c[i]));
        } else {
            static_assert(Op == OP_OVER);
            const std::uint32_t keep = 255 - Sa;
            for (int i = 0; i < DB; ++i) d[i] = sat(c[i] + div255(d[i] * keep));
        }
    }
};

}  // namespace pixkern
