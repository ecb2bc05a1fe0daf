// OVERLAY_LAYER, REVEAL_LAYER and LENS_PREVIEW_LAYER: render layers that show
// pixels over their picture at an opacity.
//
// An overlay has no pixels of its own: what it shows (a source picture's
// tiles, a lens being previewed) is passed to the canvas through its
// transfer, each pixel multiplied by the opacity value / 255 (the scale
// kernel of the source's pixel type into RGBA8), and the canvas lays the
// result over the picture's pixels (the RGBA8 over kernel). The opacity
// value is the opacity x 255 truncated towards zero and held within 0..255
// (0.2 gives 51); the display colour is the colour's RGBA8 pixel with every
// byte multiplied by the opacity value / 255, truncated.
//
// A source picture is opened by setSource and closed by clearSource; a second
// setSource closes the first source, and the destructor clears the source, so
// that a layer never leaves a picture open. A source shows with its origin at
// the offset in the owner's coordinates. What a source shows is the store its
// own windows show: its display store, or for a picture on its own file
// (which has none) the store its canvases are supplied from. Without a
// source, or with a source that has neither, the overlay supplies cleared
// pixels.
//
// Every PICTURE makes a LENS_PREVIEW_LAYER at opacity 0.25 and a REVEAL_LAYER
// at 0.2, both with the session's display colour
// (SESSION::viewForegroundColor).
#pragma once

#include <array>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/pixels/kernels/pix_ops.h"

class COLOR;
class PICTURE;

inline constexpr float LENS_PREVIEW_OPACITY = 0.25f;
inline constexpr float REVEAL_OPACITY = 0.2f;

class OVERLAY_LAYER : public REND_LAYER {
public:
    // The layer on the path (null: an empty path) over the picture (not
    // owned). The colour (null: none) is read once as an RGBA8 pixel; the
    // layer keeps the pixel, not the colour.
    OVERLAY_LAYER(const VL_PATH* path, PICTURE* picture, float opacity, COLOR* colour);
    // Clears the source (closing it).
    ~OVERLAY_LAYER() override;

    const VL_PATH& viewPath() const noexcept { return path_; }
    PICTURE* viewPicture() const noexcept { return picture_; }
    float viewOpacityFloat() const noexcept { return opacity_; }
    // The opacity as 0 to 255.
    std::uint8_t viewOpacityByte() const noexcept { return opacity_value_; }
    // The flag byte: 1 once a canvas has shown the layer.
    std::uint8_t viewFlag() const noexcept { return displayed_; }
    // The colour in the picture's pixel form (A, R, G, B); null without one.
    const std::uint8_t* viewColorPixel() const noexcept { return has_colour_ ? colour_.data() : nullptr; }
    // The colour scaled by the opacity; null without a colour.
    const std::uint8_t* viewDisplayColorArray() const noexcept {
        return has_colour_ ? display_colour_.data() : nullptr;
    }

    // ----- REND_LAYER
    std::int32_t viewOpacity() override { return opacity_value_; }
    // The store the source shows when a source is set (untouched otherwise).
    void viewDisplayStore(PIX_STORE** store_ptr) override;
    Boolean isDisplayed() override { return displayed_ ? TRUE : FALSE; }
    void setDisplayed(Boolean displayed) override { displayed_ = displayed ? 1 : 0; }
    void viewDisplayColorArray(char** colors_ptr) override;
    void supplyPixels(CANVAS_LAYER* cv, const BBOX& roi_bbox) override;

    // ----- The source
    // Opens the source and shows it at the offset: the old and the new
    // places are redisplayed. A failure closes the source again.
    void setSource(PICTURE* source, const LONG_POINT& offset);
    // Closes the source and forgets it; nothing is redisplayed.
    void clearSource();
    PICTURE* viewSource() const noexcept { return source_; }
    const LONG_POINT& viewOffset() const noexcept { return offset_; }
    // A new opacity value; with a source its place is redisplayed. The
    // display colour stays.
    void setOpacity(float opacity);

    // Hands count RGBA8 pixels to the canvas: each byte times the opacity
    // value / 255 (destination may be the source).
    void transferPixels(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) const;
    // What a canvas shows: count overlay pixels, transferred, laid over the
    // picture's RGBA8 pixels in place.
    void compositeOver(const std::uint8_t* overlay, std::uint8_t* picture_pixels, std::int32_t count) const;

private:
    // The source store's box at the offset (empty without a store).
    BBOX placedBox(PIX_STORE* store, const LONG_POINT& offset) const;
    void selectRoutines(Otype type) noexcept;

    VL_PATH path_;
    PICTURE* picture_;
    PICTURE* source_ = nullptr;
    float opacity_;
    std::uint8_t opacity_value_;
    std::uint8_t displayed_ = 0;
    Boolean has_colour_ = FALSE;
    std::array<std::uint8_t, 4> colour_{};
    std::array<std::uint8_t, 4> display_colour_{};
    LONG_POINT offset_;
    PixKernel pixel_routine_ = nullptr;
    BlockKernel block_routine_ = nullptr;
};

// The picture's reveal layer: an overlay of its own class.
class REVEAL_LAYER : public OVERLAY_LAYER {
public:
    using OVERLAY_LAYER::OVERLAY_LAYER;
    ~REVEAL_LAYER() override;
};

// The picture's lens preview layer: an overlay of its own class.
class LENS_PREVIEW_LAYER : public OVERLAY_LAYER {
public:
    LENS_PREVIEW_LAYER(const VL_PATH* path, PICTURE* picture, float opacity, COLOR* colour)
        : OVERLAY_LAYER(path, picture, opacity, colour) {}
    ~LENS_PREVIEW_LAYER() override;
};
