// CANVAS_LAYER: what one canvas keeps for one render layer it shows.
//
// A recording canvas layer until the display canvases land: it keeps the
// pixels it would show as RGBA8 over its canvas's visible box (all zero at
// first), writes into them what the render layer supplies (a fill with one
// colour, a clear, tiles passed through a transfer routine) and counts the
// calls it is given, so that tests read the pixels a screen would show.
//
// The constructor reads the render layer's colour array and pixel type and
// registers itself with the layer (REND_LAYER::addCanvasLayer); the
// destructor unregisters it. A render layer that goes first makes its canvas
// layers forget it, so that they never reach a layer that is gone.
//
// Box update (roi, is_emptying): the box is clipped to the canvas's visible
// box; an empty clip does nothing; with is_emptying the pixels there are
// cleared without asking the layer, otherwise the layer's supplyPixels is
// asked for the clipped box and the layer is marked displayed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"
#include "engine/pixels/kernels/pix_ops.h"

class PIX_VEC_LIST;
class Q418_CANVAS;
class REND_LAYER;
class TILE;

class CANVAS_LAYER {
public:
    // A layer of the canvas (not owned; its visible box bounds the pixels)
    // for the render layer (not owned).
    CANVAS_LAYER(Q418_CANVAS* canvas, REND_LAYER* layer);
    virtual ~CANVAS_LAYER();
    CANVAS_LAYER(const CANVAS_LAYER&) = delete;
    CANVAS_LAYER& operator=(const CANVAS_LAYER&) = delete;

    Q418_CANVAS* viewCanvas() const noexcept { return canvas_; }
    REND_LAYER* viewRendLayer() const noexcept { return layer_; }
    // The render layer is going: the canvas layer no longer asks it anything.
    void forgetRendLayer() noexcept { layer_ = nullptr; }

    // ----- What the render layer broadcasts

    virtual void updateDisplay(const BBOX& roi_bbox, Boolean is_emptying);
    // The tile's pixels (within the vectors' box when a list is given) laid
    // over the canvas at full opacity; supplyPixels is not asked.
    virtual void updateDisplay(TILE* tile_ptr, PIX_VEC_LIST* pvl_ptr);
    // Asks the layer's reference size again.
    virtual void noteSizeChanged();
    // Keeps a colour array that is not null, reads the pixel type again and,
    // unless the layer is empty, asks for the visible box's pixels.
    virtual void updateDisplayColorArray(char* colors);

    // ----- What a render layer's supplyPixels calls

    // The pixels of the box being supplied take one RGBA8 colour (null:
    // nothing).
    void fillWithColor(const char* colour);
    // The pixels of the box being supplied become zero.
    void clear();
    // Each tile pixel (x, y) inside the box being supplied goes through the
    // routines (the block routine when there is one) onto the canvas pixel
    // (x + offset.x, y + offset.y) with the value and colours.
    void updateTile(TILE* tile_ptr, const LONG_POINT& offset, PixKernel pixel_routine, BlockKernel block_routine,
                    std::int32_t value, const char* colors);

    void activate();
    void deactivate() noexcept { active_ = FALSE; }
    Boolean isActive() const noexcept { return active_; }

    // ----- What a test reads

    // The canvas pixels (RGBA8) over the visible box as it was when the
    // layer was made or last resized.
    const std::vector<std::uint8_t>& viewPixels() const noexcept { return pixels_; }
    const BBOX& viewPixelBox() const noexcept { return pixel_box_; }
    // One canvas pixel (A, R, G, B); null outside the box.
    const std::uint8_t* viewPixel(std::int32_t x, std::int32_t y) const noexcept;
    const char* viewColorArray() const noexcept { return colors_; }
    Otype viewPixelType() const noexcept { return pixel_type_; }
    std::int32_t viewRefWidth() const noexcept { return ref_width_; }
    std::int32_t viewRefHeight() const noexcept { return ref_height_; }

    std::int32_t supplies = 0;       // supplyPixels asked
    std::int32_t clears = 0;         // boxes cleared (emptying updates and clear)
    std::int32_t tile_updates = 0;   // tiles handed over
    std::int32_t size_notes = 0;
    std::vector<BBOX> supplied_boxes;  // the clipped boxes asked for, in order

private:
    // The part of box inside the pixels.
    BBOX clip(const BBOX& box) const noexcept;
    std::uint8_t* pixelAt(std::int32_t x, std::int32_t y) noexcept;
    void resize();
    void supply(const BBOX& box);

    Q418_CANVAS* canvas_;
    REND_LAYER* layer_;
    char* colors_ = nullptr;
    Otype pixel_type_ = 0;
    Boolean active_ = FALSE;
    std::int32_t ref_width_ = 0;
    std::int32_t ref_height_ = 0;
    BBOX pixel_box_;
    BBOX supplying_;  // the box of the supply under way
    std::vector<std::uint8_t> pixels_;
};
