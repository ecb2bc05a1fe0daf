// OVERLAY_LAYER and LENS_PREVIEW_LAYER: opacity, colours and the transfer of
// pixels through the kernel tables.
#include "engine/model/layers/overlay_layer.h"

#include <cmath>

#include "engine/pixels/color/color.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// The opacity as a value of the RGBA8 type: x 255, truncated, within 0..255
// (a non-number counts as 0).
std::uint8_t opacityValue(float opacity) noexcept {
    if (!(opacity > 0.0f)) return 0;
    if (opacity >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::trunc(static_cast<double>(opacity) * 255.0));
}

// Runs one kernel of the RGBA8 row over count pixels: the block kernel when
// there is one, else the per-pixel kernel pixel by pixel.
void runKernel(std::int32_t op, const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
               std::int32_t count) {
    if (count <= 0) return;
    const std::size_t cell = pixOpIndex(RGBA8, RGBA8, op);
    if (BlockKernel block = blockOpTable[cell]) {
        block(source, destination, value, nullptr, 1, count, 4 * static_cast<std::ptrdiff_t>(count), 4, 4 * static_cast<std::ptrdiff_t>(count), 4, 0);
        return;
    }
    if (PixKernel pixel = pixOpTable[cell]) {
        for (std::int32_t i = 0; i < count; ++i) pixel(source + 4 * i, destination + 4 * i, value, nullptr);
    }
}

}  // namespace

OVERLAY_LAYER::OVERLAY_LAYER(const VL_PATH* path, PICTURE* picture, float opacity, COLOR* colour)
    : path_(path ? *path : VL_PATH()), picture_(picture), opacity_(opacity), opacity_value_(opacityValue(opacity)) {
    if (!colour) return;
    std::uint8_t* pixel = nullptr;
    colour->viewValue(RGBA8, &pixel);
    if (!pixel) return;
    has_colour_ = TRUE;
    for (std::size_t i = 0; i < 4; ++i) {
        colour_[i] = pixel[i];
        display_colour_[i] = static_cast<std::uint8_t>(pixel[i] * opacity_value_ / 255);
    }
}

OVERLAY_LAYER::~OVERLAY_LAYER() = default;

void OVERLAY_LAYER::transferPixels(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) const {
    runKernel(OP_SCALE, source, destination, opacity_value_, count);
}

void OVERLAY_LAYER::compositeOver(const std::uint8_t* overlay, std::uint8_t* picture_pixels,
                                  std::int32_t count) const {
    // A row at a time through a small buffer: the overlay stays untouched.
    constexpr std::int32_t RUN = 256;
    std::uint8_t scaled[4 * RUN];
    for (std::int32_t done = 0; done < count; done += RUN) {
        const std::int32_t n = count - done < RUN ? count - done : RUN;
        transferPixels(overlay + 4 * static_cast<std::ptrdiff_t>(done), scaled, n);
        runKernel(OP_OVER, scaled, picture_pixels + 4 * static_cast<std::ptrdiff_t>(done), 0, n);
    }
}

LENS_PREVIEW_LAYER::~LENS_PREVIEW_LAYER() = default;
