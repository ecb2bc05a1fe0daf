#include "engine/model/layers/canvas_layer.h"

#include <cstring>

#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/tiles/tile.h"

CANVAS_LAYER::CANVAS_LAYER(Q418_CANVAS* canvas, REND_LAYER* layer) : canvas_(canvas), layer_(layer) {
    ENGINE_ROUTINE;
    resize();
    if (!layer_) return;
    layer_->viewDisplayColorArray(&colors_);
    pixel_type_ = layer_->viewPixelType();
    layer_->addCanvasLayer(this);
}

CANVAS_LAYER::~CANVAS_LAYER() {
    if (layer_) layer_->removeCanvasLayer(this);
}

void CANVAS_LAYER::resize() {
    pixel_box_ = canvas_ ? canvas_->viewVisibleBBox() : BBOX();
    try {
        pixels_.assign(static_cast<std::size_t>(pixel_box_.viewWidth()) * pixel_box_.viewHeight() * 4, 0);
    } catch (...) {
        pixel_box_ = BBOX();
        pixels_.clear();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "CANVAS_LAYER::CANVAS_LAYER( )");
    }
}

BBOX CANVAS_LAYER::clip(const BBOX& box) const noexcept {
    BBOX out;
    box.intersect(pixel_box_, out);
    return out.isEmpty() ? BBOX() : out;
}

std::uint8_t* CANVAS_LAYER::pixelAt(std::int32_t x, std::int32_t y) noexcept {
    return pixels_.data() +
           4 * (static_cast<std::size_t>(y - pixel_box_.top) * pixel_box_.viewWidth() + (x - pixel_box_.left));
}

const std::uint8_t* CANVAS_LAYER::viewPixel(std::int32_t x, std::int32_t y) const noexcept {
    if (x < pixel_box_.left || x > pixel_box_.right || y < pixel_box_.top || y > pixel_box_.bottom) return nullptr;
    return const_cast<CANVAS_LAYER*>(this)->pixelAt(x, y);
}

void CANVAS_LAYER::supply(const BBOX& box) {
    ENGINE_ROUTINE;
    const BBOX outer = supplying_;  // a nested supply restores the outer box
    supplying_ = box;
    ++supplies;
    try {
        supplied_boxes.push_back(box);
    } catch (...) {
    }
    layer_->supplyPixels(this, box);
    supplying_ = outer;
    if (statusFailed()) return;
    if (!layer_->isDisplayed()) layer_->setDisplayed(TRUE);
}

void CANVAS_LAYER::updateDisplay(const BBOX& roi_bbox, Boolean is_emptying) {
    const BBOX box = clip(roi_bbox);
    if (box.isEmpty() || !layer_) return;
    if (is_emptying) {
        const BBOX outer = supplying_;
        supplying_ = box;
        clear();
        supplying_ = outer;
        return;
    }
    supply(box);
}

void CANVAS_LAYER::updateDisplay(TILE* tile_ptr, PIX_VEC_LIST* pvl_ptr) {
    ENGINE_ROUTINE;
    if (!tile_ptr) return;
    TILE_LAYOUT layout;
    tile_ptr->viewLayout(&layout);
    BBOX box = layout.bbox;
    if (pvl_ptr) box.intersect(pvl_ptr->viewBBox(), box);
    const std::size_t cell = pixOpIndex(layout.pixelType, RGBA8, OP_OVER);
    const BBOX outer = supplying_;
    supplying_ = clip(box);
    ++tile_updates;
    if (!supplying_.isEmpty()) updateTile(tile_ptr, LONG_POINT(), pixOpTable[cell], blockOpTable[cell], 255, nullptr);
    supplying_ = outer;
}

void CANVAS_LAYER::noteSizeChanged() {
    ENGINE_ROUTINE;
    ++size_notes;
    if (!layer_) return;
    layer_->viewRefSize(&ref_width_, &ref_height_);
}

void CANVAS_LAYER::updateDisplayColorArray(char* colors) {
    ENGINE_ROUTINE;
    if (!layer_) return;
    if (colors) colors_ = colors;
    pixel_type_ = layer_->viewPixelType();
    if (layer_->isEmpty()) return;
    if (!pixel_box_.isEmpty()) supply(pixel_box_);
}

void CANVAS_LAYER::activate() {
    ENGINE_ROUTINE;
    active_ = TRUE;
    if (!layer_ || pixel_box_.isEmpty()) return;
    if (!layer_->isEmpty() || layer_->isRegionLayer()) supply(pixel_box_);
}

void CANVAS_LAYER::fillWithColor(const char* colour) {
    if (!colour) return;
    const BBOX box = supplying_.isEmpty() ? pixel_box_ : clip(supplying_);
    if (box.isEmpty()) return;
    // The first row filled, the others copied from it.
    std::uint8_t* first = pixelAt(box.left, box.top);
    fillPixels(first, reinterpret_cast<const std::uint8_t*>(colour), 4, static_cast<std::size_t>(box.viewWidth()));
    for (std::int32_t y = box.top + 1; y <= box.bottom; ++y) std::memcpy(pixelAt(box.left, y), first, 4u * box.viewWidth());
}

void CANVAS_LAYER::clear() {
    ++clears;
    const BBOX box = supplying_.isEmpty() ? pixel_box_ : clip(supplying_);
    for (std::int32_t y = box.top; y <= box.bottom; ++y) std::memset(pixelAt(box.left, y), 0, 4u * box.viewWidth());
}

void CANVAS_LAYER::updateTile(TILE* tile_ptr, const LONG_POINT& offset, PixKernel pixel_routine,
                              BlockKernel block_routine, std::int32_t value, const char* colors) {
    if (!tile_ptr) return;
    ++tile_updates;
    TILE_LAYOUT layout;
    tile_ptr->viewLayout(&layout);
    // The tile's box where it lands on the canvas, within what is supplied.
    BBOX placed(layout.bbox.top + offset.y, layout.bbox.left + offset.x, layout.bbox.right + offset.x,
                layout.bbox.bottom + offset.y);
    BBOX box = supplying_.isEmpty() ? pixel_box_ : clip(supplying_);
    placed.intersect(box, box);
    if (box.isEmpty() || !layout.pixels) return;
    const auto* colour = reinterpret_cast<const std::uint8_t*>(colors);
    const std::int32_t rows = box.viewHeight(), columns = box.viewWidth();
    const std::uint8_t* source = layout.pixels +
                                 static_cast<std::ptrdiff_t>(box.top - offset.y - layout.bbox.top) * layout.rowBytes +
                                 static_cast<std::ptrdiff_t>(box.left - offset.x - layout.bbox.left) * layout.pixelBytes;
    std::uint8_t* destination = pixelAt(box.left, box.top);
    const std::ptrdiff_t dest_row = 4 * static_cast<std::ptrdiff_t>(pixel_box_.viewWidth());
    if (block_routine) {
        block_routine(source, destination, value, colour, rows, columns, dest_row, 4, layout.rowBytes,
                      layout.pixelBytes, 0);
        return;
    }
    if (!pixel_routine) return;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            pixel_routine(source + r * layout.rowBytes + c * layout.pixelBytes, destination + r * dest_row + 4 * c,
                          value, colour);
        }
    }
}
