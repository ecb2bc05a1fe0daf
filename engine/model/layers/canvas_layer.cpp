#include "engine/model/layers/canvas_layer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Floor and ceiling of a / b for b > 0.
std::int32_t floorDiv(std::int32_t a, std::int32_t b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int32_t ceilDiv(std::int32_t a, std::int32_t b) noexcept { return -floorDiv(-a, b); }

// Rows of a reduced tile converted between two requests to read ahead.
constexpr std::int32_t BAND_ROWS = 4;

// Asks for the cache lines of `count` pixels of `pixel_bytes` lying `jump`
// bytes apart from `first`; nothing is read or written. Always inlined: a
// routine that only reads ahead counts as free of effects to the compiler,
// which then drops its calls.
__attribute__((always_inline)) inline void readAhead(const std::uint8_t* first, std::int32_t count,
                                                     std::ptrdiff_t jump, std::ptrdiff_t pixel_bytes) noexcept {
    constexpr std::uintptr_t LINE = 64;
    if (count <= 0) return;
    if (jump >= static_cast<std::ptrdiff_t>(LINE)) {
        for (std::int32_t i = 0; i < count; ++i) __builtin_prefetch(first + i * jump);
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(first);
    const std::uintptr_t end = start + static_cast<std::uintptr_t>((count - 1) * jump + pixel_bytes);
    for (std::uintptr_t line = start & ~(LINE - 1); line < end; line += LINE)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

}  // namespace

CANVAS_LAYER::CANVAS_LAYER(Q418_CANVAS* canvas, REND_LAYER* layer, Boolean is_base, Boolean is_active)
    : canvas_(canvas), layer_(layer), base_(is_base), active_(is_active) {
    ENGINE_ROUTINE;
    if (canvas_) {
        supply_box_ = canvas_->viewVisibleBBox();
        update_box_ = canvas_->viewVisibleZoomedBBox();
        if (base_) buffer_ = canvas_->viewWindowBuffer();
    }
    canvas_size_ = pixBytesPerPixel[canvas_type_];
    if (!layer_) return;
    layer_->viewDisplayColorArray(&colors_);
    source_type_ = layer_->viewPixelType();
    source_size_ = pixBytesPerPixel[source_type_ < 26 ? source_type_ : 0];
    layer_->addCanvasLayer(this);
}

void makeReducedStore(std::int32_t width, std::int32_t height, Otype type, PIX_STORE** store) {
    ENGINE_ROUTINE;
    *store = nullptr;
    PIXELS_HOST* host = pixelsHost();
    if (!host || width <= 0 || height <= 0) return;
    PIX_STORE* made = nullptr;
    host->newScratchStore(&made);
    if (statusFailed() || !made) return;
    made->createBlank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), type,
                      REDUCED_STORE_TILE, REDUCED_STORE_TILE, 0);
    if (statusFailed()) {
        openLevel();
        deleteReducedStore(made);
        return;
    }
    *store = made;
}

void deleteReducedStore(PIX_STORE*& store) {
    ENGINE_ROUTINE;
    if (!store) return;
    if (statusFailed()) openLevel();
    if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(store);
    delete store;
    store = nullptr;
}

CANVAS_LAYER::~CANVAS_LAYER() {
    if (layer_) layer_->removeCanvasLayer(this);
    if (!base_) delete[] buffer_;
    freeReducedStore();
}

void CANVAS_LAYER::freeReducedStore() {
    if (base_)
        reduced_ = nullptr;
    else
        deleteReducedStore(reduced_);
}

PICTURE* CANVAS_LAYER::viewPicture() const noexcept { return dynamic_cast<PICTURE*>(layer_); }

const std::uint8_t* CANVAS_LAYER::viewPixel(std::int32_t x, std::int32_t y) const noexcept {
    if (!buffer_ || !canvas_) return nullptr;
    const BBOX& view = canvas_->viewZoomedViewBBox();
    if (x < view.left || x > view.right || y < view.top || y > view.bottom) return nullptr;
    return buffer_ + 4 * (static_cast<std::size_t>(y - view.top) * view.viewWidth() + (x - view.left));
}

void CANVAS_LAYER::moveBoxes() {
    if (!canvas_) return;
    supply_box_ = canvas_->viewVisibleBBox();
    update_box_ = canvas_->viewVisibleZoomedBBox();
}

void CANVAS_LAYER::supply(const BBOX& picture_box) {
    ENGINE_ROUTINE;
    if (!layer_ || picture_box.isEmpty()) return;
    ++supplies;
    // A running window supplies on every paint: only the latest boxes are
    // kept, the older half let go whenever the history fills.
    if (supplied_boxes.size() >= SUPPLIED_BOXES_KEPT)
        supplied_boxes.erase(supplied_boxes.begin(), supplied_boxes.begin() + SUPPLIED_BOXES_KEPT / 2);
    try {
        supplied_boxes.push_back(picture_box);
    } catch (...) {
    }
    const Boolean outer = composite_after_update_;
    composite_after_update_ = FALSE;
    layer_->supplyPixels(this, picture_box);
    composite_after_update_ = outer;
    if (statusFailed()) return;
    if (!layer_->isDisplayed()) layer_->setDisplayed(TRUE);
}

bool CANVAS_LAYER::ensureBuffer() {
    if (buffer_) return true;
    if (!canvas_ || base_ || canvas_->viewBufferSize() == 0) return false;
    canvas_->noteActiveLayer(this, &buffer_);
    return buffer_ != nullptr;
}

void CANVAS_LAYER::activate() {
    ENGINE_ROUTINE;
    if (active_) return;
    active_ = TRUE;
    if (!layer_ || !canvas_) return;
    if (!layer_->isRegionLayer() && layer_->isEmpty()) return;
    moveBoxes();
    supply(supply_box_);
    if (statusFailed()) {
        openLevel();
        freeReducedStore();
        return;
    }
    canvas_->showArea(update_box_);
}

void CANVAS_LAYER::deactivate() {
    ENGINE_ROUTINE;
    if (!active_) return;
    active_ = FALSE;
    if (buffer_ && canvas_ && !base_) canvas_->noteInactiveLayer(this, update_box_);
}

void CANVAS_LAYER::resupply(const BBOX& zoomed) {
    ENGINE_ROUTINE;
    if (!active_ || !canvas_ || zoomed.isEmpty()) return;
    supply_box_ = pictureFromZoomed(zoomed, canvas_->viewZoomLevel());
    update_box_ = zoomed;
    supply(supply_box_);
    moveBoxes();
}

void CANVAS_LAYER::updateDisplay(const BBOX& roi_bbox, Boolean is_emptying) {
    ENGINE_ROUTINE;
    if (!active_ || !canvas_ || !layer_) return;
    update_box_ = zoomedFromPicture(roi_bbox, canvas_->viewZoomLevel()).clippedTo(canvas_->viewVisibleZoomedBBox());
    if (is_emptying) {
        if (!update_box_.isEmpty()) {
            if (base_) {
                clear();
                canvas_->showArea(update_box_);
            } else {
                canvas_->refreshArea(update_box_);
            }
        }
    } else if (!update_box_.isEmpty()) {
        supply_box_ = roi_bbox.clippedTo(canvas_->viewVisibleBBox());
        supply(supply_box_);
        if (!statusFailed()) canvas_->showArea(update_box_);
    }
    moveBoxes();
}

void CANVAS_LAYER::updatePixels(TILE* tile_ptr, PIX_VEC_LIST* pvl_ptr) {
    ENGINE_ROUTINE;
    if (!tile_ptr || !active_) return;
    ++tile_updates;
    TILE_LAYOUT layout;
    tile_ptr->viewLayout(&layout);
    const std::size_t cell = pixOpIndex(layout.pixelType, canvas_type_, OP_COPY);
    const BBOX update = update_box_;
    if (pvl_ptr && canvas_) {
        // Only the vectors' box of the tile is new.
        BBOX limit = zoomedFromPicture(pvl_ptr->viewBBox(), canvas_->viewZoomLevel());
        update_box_ = update_box_.clippedTo(limit);
    }
    compose(tile_ptr, LONG_POINT(), pixOpTable[cell], blockOpTable[cell], 255, nullptr);
    update_box_ = update;
}

void CANVAS_LAYER::updatePixels(TILE* tile_ptr, const LONG_POINT& offset, PixKernel pixel_routine,
                                BlockKernel block_routine, std::int32_t opacity, const char* colors) {
    ENGINE_ROUTINE;
    if (!tile_ptr) return;
    ++tile_updates;
    compose(tile_ptr, offset, pixel_routine, block_routine, opacity, colors);
}

void CANVAS_LAYER::compose(const TILE* tile, const LONG_POINT& offset, PixKernel pixel_routine,
                           BlockKernel block_routine, std::int32_t opacity, const char* colors) {
    if (!canvas_) return;
    TILE_LAYOUT layout;
    tile->viewLayout(&layout);
    if (!layout.pixels || layout.bbox.isEmpty() || (!pixel_routine && !block_routine)) return;
    const std::int32_t n = canvas_->viewZoomLevel();
    const BBOX placed(layout.bbox.top + offset.y, layout.bbox.left + offset.x, layout.bbox.right + offset.x,
                      layout.bbox.bottom + offset.y);
    // The zoomed pixels whose source lies in the tile: at n <= 0 zoomed z
    // shows picture z N, so the first row and column move to a multiple of N.
    const std::int32_t step = n < 0 ? 1 - n : 1;
    BBOX target = n > 0 ? zoomedFromPicture(placed, n)
                        : BBOX(ceilDiv(placed.top, step), ceilDiv(placed.left, step), floorDiv(placed.right, step),
                               floorDiv(placed.bottom, step));
    target = target.clippedTo(update_box_);
    if (target.isEmpty()) return;
    if (!ensureBuffer()) return;
    const BBOX& view = canvas_->viewZoomedViewBBox();
    const std::ptrdiff_t stride = canvas_->viewRowStride();
    const std::int32_t scale = tile->viewScale() > 1 ? tile->viewScale() : 1;
    const auto* color = reinterpret_cast<const std::uint8_t*>(colors);
    // The stored pixel of a picture point of the tile.
    auto source = [&](std::int32_t px, std::int32_t py) {
        return layout.pixels + static_cast<std::ptrdiff_t>((py - placed.top) / scale) * layout.rowBytes +
               static_cast<std::ptrdiff_t>((px - placed.left) / scale) * layout.pixelBytes;
    };
    auto target_at = [&](std::int32_t zx, std::int32_t zy) {
        return buffer_ + static_cast<std::ptrdiff_t>(zy - view.top) * stride + 4 * static_cast<std::ptrdiff_t>(zx - view.left);
    };
    const std::int32_t rows = target.viewHeight(), columns = target.viewWidth();
    // One pixel through the per-pixel kernel, or the block kernel when it is
    // the only one.
    auto one = [&](const std::uint8_t* from, std::uint8_t* to) {
        if (pixel_routine) {
            pixel_routine(from, to, opacity, color);
        } else {
            block_routine(from, to, opacity, color, 1, 1, 0, 0, 0, 0, 0);
        }
    };
    // The plain conversion of canvas pixels is a 4-byte copy: words move
    // without a kernel call per pixel.
    static const PixKernel plain_copy = pixOpTable[pixOpIndex(RGBA8, RGBA8, OP_COPY)];
    const bool plain = pixel_routine == plain_copy && layout.pixelType == RGBA8 && scale == 1;
    if (n > 0 && plain) {
        const std::int32_t k = n + 1;
        for (std::int32_t zy = target.top; zy <= target.bottom;) {
            const std::int32_t py = floorDiv(zy, k);
            std::uint8_t* row = target_at(target.left, zy);
            std::int32_t zx = target.left, px = floorDiv(zx, k);
            std::int32_t end = std::min<std::int32_t>((px + 1) * k - 1, target.right);
            const std::uint8_t* from = source(px, py);
            std::uint8_t* to = row;
            while (zx <= target.right) {
                for (; zx <= end; ++zx, to += 4) std::memcpy(to, from, 4);
                from += 4;
                end = std::min<std::int32_t>(end + k, target.right);
            }
            const std::int32_t rows_end = std::min<std::int32_t>((py + 1) * k - 1, target.bottom);
            for (std::int32_t y = zy + 1; y <= rows_end; ++y) std::memcpy(target_at(target.left, y), row, 4u * columns);
            zy = rows_end + 1;
        }
    } else if (n > 0) {
        const std::int32_t k = n + 1;
        for (std::int32_t zy = target.top; zy <= target.bottom;) {
            const std::int32_t py = floorDiv(zy, k);
            std::uint8_t* row = target_at(target.left, zy);
            // Each source pixel once, into the first pixel of its run.
            for (std::int32_t zx = target.left; zx <= target.right;) {
                const std::int32_t px = floorDiv(zx, k);
                std::uint8_t* first = target_at(zx, zy);
                one(source(px, py), first);
                const std::int32_t run_end = std::min<std::int32_t>((px + 1) * k - 1, target.right);
                for (std::int32_t x = zx + 1; x <= run_end; ++x) std::memcpy(target_at(x, zy), first, 4);
                zx = run_end + 1;
            }
            const std::int32_t rows_end = std::min<std::int32_t>((py + 1) * k - 1, target.bottom);
            for (std::int32_t y = zy + 1; y <= rows_end; ++y) std::memcpy(target_at(target.left, y), row, 4u * columns);
            zy = rows_end + 1;
        }
    } else if (plain || (block_routine && scale == 1)) {
        // Every step-th pixel of every step-th row: rows that far apart
        // defeat the processor's own read-ahead, so the rows go in bands and
        // the lines of the next band are asked for while one is converted.
        const std::uint8_t* first = source(target.left * step, target.top * step);
        const std::ptrdiff_t jump = static_cast<std::ptrdiff_t>(step) * layout.pixelBytes;
        const std::ptrdiff_t row_jump = static_cast<std::ptrdiff_t>(step) * layout.rowBytes;
        // Rows one step apart follow each other and need no help.
        const std::int32_t ahead_rows = step > 1 ? rows : 0;
        for (std::int32_t r = 0; r < std::min(BAND_ROWS, ahead_rows); ++r)
            readAhead(first + r * row_jump, columns, jump, layout.pixelBytes);
        for (std::int32_t band = 0; band < rows; band += BAND_ROWS) {
            const std::int32_t count = std::min(BAND_ROWS, rows - band);
            for (std::int32_t r = band + BAND_ROWS; r < std::min(band + 2 * BAND_ROWS, ahead_rows); ++r)
                readAhead(first + r * row_jump, columns, jump, layout.pixelBytes);
            const std::uint8_t* from = first + band * row_jump;
            std::uint8_t* to = target_at(target.left, target.top + band);
            if (!plain) {
                block_routine(from, to, opacity, color, count, columns, stride, 4, row_jump, jump, 0);
                continue;
            }
            for (std::int32_t r = 0; r < count; ++r, from += row_jump, to += stride) {
                if (step == 1) {
                    std::memcpy(to, from, 4u * columns);
                } else {
                    for (std::int32_t i = 0; i < columns; ++i) std::memcpy(to + 4 * i, from + jump * i, 4);
                }
            }
        }
    } else {
        for (std::int32_t zy = target.top; zy <= target.bottom; ++zy) {
            for (std::int32_t zx = target.left; zx <= target.right; ++zx) one(source(zx * step, zy * step), target_at(zx, zy));
        }
    }
    mapColors(target);
    if (composite_after_update_) canvas_->showArea(target);
}

void CANVAS_LAYER::mapColors(const BBOX& box) {
    PICTURE* picture = viewPicture();
    if (!colors_ || !picture || !picture->viewPictureRoot() || !picture->viewPictureRoot()->isColorArrayUsed()) return;
    const auto* map = reinterpret_cast<const std::uint8_t*>(colors_);
    for (std::int32_t y = box.top; y <= box.bottom; ++y) {
        std::uint8_t* p = const_cast<std::uint8_t*>(viewPixel(box.left, y));
        for (std::int32_t x = box.left; x <= box.right; ++x, p += 4) {
            for (int k = 1; k <= 3; ++k) p[k] = map[4 * p[k] + k];
        }
    }
}

void CANVAS_LAYER::fillBox(const std::uint8_t pixel[4]) {
    if (!canvas_ || update_box_.isEmpty()) return;
    if (!active_ && !base_) return;
    if (!ensureBuffer()) return;
    const BBOX box = update_box_.clippedTo(canvas_->viewZoomedViewBBox());
    if (box.isEmpty()) return;
    std::uint8_t* first = const_cast<std::uint8_t*>(viewPixel(box.left, box.top));
    fillPixels(first, pixel, 4, static_cast<std::size_t>(box.viewWidth()));
    for (std::int32_t y = box.top + 1; y <= box.bottom; ++y)
        std::memcpy(const_cast<std::uint8_t*>(viewPixel(box.left, y)), first, 4u * box.viewWidth());
}

void CANVAS_LAYER::clear() {
    ++clears;
    // Where the picture has nothing a mid grey shows; an added layer with
    // nothing there must hide nothing under it, so it becomes transparent.
    static constexpr std::uint8_t grey[4] = {127, 127, 127, 127};
    static constexpr std::uint8_t transparent[4] = {0, 0, 0, 0};
    fillBox(base_ || !canvas_ ? grey : transparent);
}

void CANVAS_LAYER::fill(const char* pixel) {
    if (!pixel) return;
    fillBox(reinterpret_cast<const std::uint8_t*>(pixel));
}

void CANVAS_LAYER::noteSizeChanged() {
    ENGINE_ROUTINE;
    ++size_notes;
    if (!layer_) return;
    layer_->viewRefSize(&ref_width_, &ref_height_);
    if (statusFailed()) return;
    if (base_ && canvas_) canvas_->noteSizeChanged();
}

void CANVAS_LAYER::setDisplayColorArray(char* colors) {
    ENGINE_ROUTINE;
    if (!layer_) return;
    if (colors) colors_ = colors;
    source_type_ = layer_->viewPixelType();
    source_size_ = pixBytesPerPixel[source_type_ < 26 ? source_type_ : 0];
    if (!active_ || !canvas_ || layer_->isEmpty()) return;
    supply(supply_box_);
    if (!statusFailed()) canvas_->showArea(update_box_);
}

void CANVAS_LAYER::noteZoomChanged(std::int32_t level, const BBOX& box) {
    if (layer_) layer_->noteZoomChanged(level, box);
}
