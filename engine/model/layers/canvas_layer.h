// CANVAS_LAYER: one render layer as seen by one canvas. The render layer
// (the picture, its region, reveal and preview layers) pushes changed boxes
// and tiles into it; the layer converts and zooms them into its pixel buffer
// (canvas pixel type 1, A, R, G, B, laid over the canvas's zoomed view box),
// and the canvas composes the buffers.
//
// The base layer of a canvas writes straight into the window buffer while it
// is the only layer with pixels; an added layer has no buffer until its first
// fill or activation, and gives it up on deactivation.
//
// Tile composition at level n: n > 0 converts each source pixel once into the
// first pixel of its (n+1)-wide run, copies it along the run and copies each
// finished row into the next n rows, cut at the update box; n <= 0 shows
// picture pixel (x N, y N) at zoomed (x, y), N = 1 - n (1 in fast mode).
// Kernels come from the kernel tables by pixel types; where the picture's
// colour-map flag is set the R, G, B bytes go through the colour array.
//
// The constructor registers the layer with its render layer
// (REND_LAYER::addCanvasLayer), the destructor unregisters it; a render
// layer that goes first makes its canvas layers forget it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/points.h"
#include "engine/pixels/kernels/pix_ops.h"

class PICTURE;
class PIX_STORE;
class PIX_VEC_LIST;
class Q418_CANVAS;
class REND_LAYER;
class TILE;

// The canvas layers of a canvas, or those that show one render layer (plain
// pointers; a canvas owns the members of its own list).
class CANVAS_LAYER_LIST : public LINKED_LIST {};

inline constexpr std::uint32_t REDUCED_STORE_TILE = 128;

// A blank store of width x height pixels of the type, in tiles of 128 x 128,
// from the session's scratch manager; *store is null when there is none to
// be had (nothing fails then). A store that cannot be created is given back.
void makeReducedStore(std::int32_t width, std::int32_t height, Otype type, PIX_STORE** store);
// The store goes back to the scratch manager and is deleted; store := null.
void deleteReducedStore(PIX_STORE*& store);

class CANVAS_LAYER {
public:
    // A layer of the canvas (not owned) for the render layer (not owned).
    CANVAS_LAYER(Q418_CANVAS* canvas, REND_LAYER* layer, Boolean is_base = FALSE, Boolean is_active = FALSE);
    virtual ~CANVAS_LAYER();
    CANVAS_LAYER(const CANVAS_LAYER&) = delete;
    CANVAS_LAYER& operator=(const CANVAS_LAYER&) = delete;

    Q418_CANVAS* viewCanvas() const noexcept { return canvas_; }
    REND_LAYER* viewRendLayer() const noexcept { return layer_; }
    // The render layer when it is a picture (null otherwise).
    PICTURE* viewPicture() const noexcept;
    // The render layer is going: the canvas layer no longer asks it anything.
    void forgetRendLayer() noexcept { layer_ = nullptr; }

    // ----- What the render layer broadcasts

    // The two are virtual so that a recorder can take a canvas layer's
    // place behind a render layer.
    // A changed picture box (is_emptying: the layer has nothing there).
    virtual void updateDisplay(const BBOX& roi_bbox, Boolean is_emptying);
    // A changed tile (within the vectors' box when a list is given),
    // converted at full opacity.
    virtual void updatePixels(TILE* tile_ptr, PIX_VEC_LIST* pvl_ptr);
    void noteSizeChanged();
    // Keeps an array that is not null, reads the pixel type again and,
    // unless the layer is empty, has the supply box supplied again.
    void setDisplayColorArray(char* colors);

    // ----- What a render layer's supplyPixels calls

    // The tile placed at the offset, composed with the caller's kernels (the
    // block kernel when there is one), opacity and colours.
    void updatePixels(TILE* tile_ptr, const LONG_POINT& offset, PixKernel pixel_routine, BlockKernel block_routine,
                      std::int32_t opacity, const char* colors);
    // The update box of the buffer takes the byte 127 (the base layer) or
    // transparent zero pixels (an added layer) / one canvas pixel (null:
    // nothing); a layer without a buffer obtains one first.
    void clear();
    void fill(const char* pixel);

    // ----- What the controller and the canvas call

    void activate();
    void deactivate();
    Boolean isActive() const noexcept { return active_; }
    Boolean isBase() const noexcept { return base_; }
    // The render layer supplies a zoomed box again.
    void resupply(const BBOX& zoomed);
    // Supply and update boxes return to the canvas's visible boxes.
    void moveBoxes();
    void noteZoomChanged(std::int32_t level, const BBOX& box);

    // The layer's pixels (null: none), laid over the canvas's view box. An
    // added layer's buffer comes from the canvas (new[]) and goes with the
    // layer; the base layer's belongs to the canvas.
    std::uint8_t* viewBuffer() const noexcept { return buffer_; }
    void setBuffer(std::uint8_t* buffer) noexcept { buffer_ = buffer; }
    // The pixel at a zoomed point of the view (null: no buffer or outside).
    const std::uint8_t* viewPixel(std::int32_t x, std::int32_t y) const noexcept;
    const char* viewColorArray() const noexcept { return colors_; }
    Otype viewPixelType() const noexcept { return source_type_; }
    std::int32_t viewRefWidth() const noexcept { return ref_width_; }
    std::int32_t viewRefHeight() const noexcept { return ref_height_; }
    const BBOX& viewSupplyBBox() const noexcept { return supply_box_; }
    const BBOX& viewUpdateBBox() const noexcept { return update_box_; }
    // The reduced-display store, kept while the canvas is zoomed out outside
    // fast mode (null: none). An added layer's goes back to the scratch
    // manager with the layer; the base layer's is the canvas's.
    PIX_STORE* viewReducedStore() const noexcept { return reduced_; }
    void setReducedStore(PIX_STORE* store) noexcept { reduced_ = store; }
    // An added layer's store back to the scratch manager; the base layer
    // only lets the canvas's go.
    void freeReducedStore();

    // What the render layer was asked, kept for tests and tools that watch
    // the traffic between a render layer and its canvas.
    std::int32_t supplies = 0;         // supplyPixels asked
    std::int32_t clears = 0;           // clear calls
    std::int32_t tile_updates = 0;     // tiles handed over
    std::int32_t size_notes = 0;
    std::vector<BBOX> supplied_boxes;  // the latest picture boxes asked for, in order
    static constexpr std::size_t SUPPLIED_BOXES_KEPT = 256;

private:
    void supply(const BBOX& picture_box);
    // Obtains a buffer from the canvas when the layer has none.
    bool ensureBuffer();
    void fillBox(const std::uint8_t pixel[4]);
    void compose(const TILE* tile, const LONG_POINT& offset, PixKernel pixel_routine, BlockKernel block_routine,
                 std::int32_t opacity, const char* colors);
    void mapColors(const BBOX& box);

    Q418_CANVAS* canvas_;
    REND_LAYER* layer_;
    Otype source_type_ = 0;
    Otype canvas_type_ = 1;
    std::int32_t source_size_ = 0;
    std::int32_t canvas_size_ = 4;
    std::uint8_t* buffer_ = nullptr;
    PIX_STORE* reduced_ = nullptr;
    Boolean base_ = FALSE;
    Boolean composite_after_update_ = TRUE;
    BBOX supply_box_;
    BBOX update_box_;
    char* colors_ = nullptr;
    Boolean active_ = FALSE;
    std::int32_t ref_width_ = 0;
    std::int32_t ref_height_ = 0;
};
