// Runs of pixels for the point effects that compute their pixels in a colour
// model of their own (grey, posterize) rather than in the work type: a grey
// pixel without alpha widened to an opaque alpha-plus-grey pixel on the way
// in, and the computed run stored into the edit vector of the pixel-vector
// road on the way out.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/kernels_convert.h"
#include "engine/pixels/kernels/pix_vec.h"

// The types a run converter leads from into every colour model (ARGB, alpha
// plus CMYK, alpha plus grey).
inline bool isColourRunType(Otype type) noexcept { return type == RGBA8 || type == CMYKA8 || type == GRAYA8; }

// n GRAY8 bytes as opaque alpha-plus-grey pixels (255, g).
inline void widenGrey(const std::uint8_t* grey, std::uint8_t* out, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        out[2 * i] = 255;
        out[2 * i + 1] = grey[i];
    }
}

// The grey byte of one premultiplied pixel of a colour run type (the grey
// converters of the runs).
inline std::uint8_t greyByteOf(Otype type, const std::uint8_t* p) {
    if (type == RGBA8) return pixkern::rgbaGrayInt(p);
    if (type == CMYKA8) return pixkern::cmykaGrayInt(p);
    return p[1];
}

// n pixels of `type` (premultiplied, alpha first) into the edit vector from
// index `first`: copied when the vector holds that type; into a GRAY8
// vector, the grey of each (the pixels of a grey picture come back opaque);
// converted by the run converter that carries the alpha when one leads to
// the vector's type; otherwise one by one through the vector's own load.
inline void storeRunInto(PIX_VEC* edit, std::int32_t first, Otype type, const std::uint8_t* pixels, std::int32_t n) {
    if (!edit || n <= 0 || type <= 0 || type >= PIX_CONVERTER_TYPES) return;
    const Otype to = edit->viewPixelType();
    const std::int32_t b = pixBytesPerPixel[type];
    if (to == type && edit->viewStride() == b) {
        std::memcpy(edit->pixelAt(first), pixels, static_cast<std::size_t>(n) * static_cast<std::size_t>(b));
        return;
    }
    if (to == GRAY8 && isColourRunType(type)) {
        for (std::int32_t j = 0; j < n; ++j) *edit->pixelAt(first + j) = greyByteOf(type, pixels + j * b);
        return;
    }
    if (to > 0 && to < PIX_CONVERTER_TYPES && edit->viewStride() == pixBytesPerPixel[to]) {
        if (const RunConvertFn run =
                runConvertAlphaTable[static_cast<std::size_t>(type) * 15 + static_cast<std::size_t>(to)]) {
            run(pixels, edit->pixelAt(first), n);
            return;
        }
    }
    for (std::int32_t j = 0; j < n && !statusFailed(); ++j) edit->storePixelFrom(first + j, type, pixels + j * b);
}
