// OVERLAY_LAYER and LENS_PREVIEW_LAYER: layers that show pixels over their
// picture at an opacity.
//
// An overlay has no pixels of its own: what it is handed to show (a source
// picture's tiles, a lens being previewed) is passed to the canvas through
// its transfer, each pixel multiplied by the opacity value / 255 (the
// RGBA8 scale kernel), and the canvas lays the result over the picture's
// pixels (the RGBA8 over kernel). The opacity value is the opacity x 255
// truncated towards zero and held within 0..255; the display colour is the
// colour's RGBA8 pixel with every byte multiplied by the opacity value / 255,
// truncated.
//
// A minimal interface until the render and canvas layers land: the layer
// keeps its path, picture, opacity, colour and displayed flag, and the
// transfer and composition work on runs of RGBA8 pixels.
//
// Every PICTURE makes a LENS_PREVIEW_LAYER, its third overlay, at opacity
// 0.25 with the session's display colour (SESSION::viewForegroundColor).
#pragma once

#include <array>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/vl_path.h"

class COLOR;
class PICTURE;

inline constexpr float LENS_PREVIEW_OPACITY = 0.25f;

class OVERLAY_LAYER {
public:
    // The layer on the path (null: an empty path) over the picture (not
    // owned). The colour (null: none) is read once as an RGBA8 pixel; the
    // layer keeps the pixel, not the colour.
    OVERLAY_LAYER(const VL_PATH* path, PICTURE* picture, float opacity, COLOR* colour);
    virtual ~OVERLAY_LAYER();
    OVERLAY_LAYER(const OVERLAY_LAYER&) = delete;
    OVERLAY_LAYER& operator=(const OVERLAY_LAYER&) = delete;

    const VL_PATH& viewPath() const noexcept { return path_; }
    PICTURE* viewPicture() const noexcept { return picture_; }
    float viewOpacity() const noexcept { return opacity_; }
    // The opacity as 0 to 255.
    std::uint8_t viewOpacityByte() const noexcept { return opacity_value_; }
    // The flag byte: 1 once a canvas has shown the layer.
    std::uint8_t viewFlag() const noexcept { return displayed_; }
    void setDisplayed(Boolean displayed) noexcept { displayed_ = displayed ? 1 : 0; }
    // The colour in the picture's pixel form (A, R, G, B); null without one.
    const std::uint8_t* viewColorPixel() const noexcept { return has_colour_ ? colour_.data() : nullptr; }
    // The colour scaled by the opacity; null without a colour.
    const std::uint8_t* viewDisplayColorArray() const noexcept {
        return has_colour_ ? display_colour_.data() : nullptr;
    }

    // Hands count RGBA8 pixels to the canvas: each byte times the opacity
    // value / 255 (destination may be the source).
    void transferPixels(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) const;
    // What a canvas shows: count overlay pixels, transferred, laid over the
    // picture's RGBA8 pixels in place.
    void compositeOver(const std::uint8_t* overlay, std::uint8_t* picture_pixels, std::int32_t count) const;

private:
    VL_PATH path_;
    PICTURE* picture_;
    float opacity_;
    std::uint8_t opacity_value_;
    std::uint8_t displayed_ = 0;
    Boolean has_colour_ = FALSE;
    std::array<std::uint8_t, 4> colour_{};
    std::array<std::uint8_t, 4> display_colour_{};
};

// The picture's lens preview layer: an overlay of its own class.
class LENS_PREVIEW_LAYER : public OVERLAY_LAYER {
public:
    LENS_PREVIEW_LAYER(const VL_PATH* path, PICTURE* picture, float opacity, COLOR* colour)
        : OVERLAY_LAYER(path, picture, opacity, colour) {}
    ~LENS_PREVIEW_LAYER() override;
};
