// OVERLAY_LAYER and LENS_PREVIEW_LAYER: opacity, colours and the transfer of
// pixels through the kernel tables.
#include "engine/model/layers/overlay_layer.h"

#include <cmath>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// The opacity as a value of the RGBA8 type: x 255, truncated, within 0..255
// (a non-number counts as 0).
std::uint8_t opacityValue(float opacity) noexcept {
    // Written as a negated test so that a NaN, for which each comparison is false, also gives 0
    // and never reaches the cast.
    if (!(opacity > 0.0f)) return 0;
    if (opacity >= 1.0f) return 255;
    // Truncates rather than rounds: 0.5 gives 127.5 and so 127.
    return static_cast<std::uint8_t>(std::trunc(static_cast<double>(opacity) * 255.0));
}

// Runs one kernel of the RGBA8 row over count pixels: the block kernel when
// there is one, else the per-pixel kernel pixel by pixel.
void runKernel(std::int32_t op, const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
               std::int32_t count) {
    if (count <= 0) return;
    const std::size_t cell = pixOpIndex(RGBA8, RGBA8, op);
    if (BlockKernel block = blockOpTable[cell]) {
        // The run is passed as a single row of count pixels, 4 bytes apart, with row strides of 4
        // * count.
        block(source, destination, value, nullptr, 1, count, 4 * static_cast<std::ptrdiff_t>(count), 4, 4 * static_cast<std::ptrdiff_t>(count), 4, 0);
        return;
    }
    // With neither kind of kernel in the tables, the destination is left unchanged.
    if (PixKernel pixel = pixOpTable[cell]) {
        for (std::int32_t i = 0; i < count; ++i) pixel(source + 4 * i, destination + 4 * i, value, nullptr);
    }
}

// What the source's own windows show: its display store, else (a picture on
// its own file, which has none) the store its canvases are supplied from.
PIX_STORE* shownStore(PICTURE* source) {
    if (!source) return nullptr;
    PIX_STORE* store = source->viewDisplayStore();
    if (!store) source->viewSupplyPixStore(&store);
    return store;
}

}  // namespace

OVERLAY_LAYER::OVERLAY_LAYER(const VL_PATH* path, PICTURE* picture, float opacity, COLOR* colour)
    : REND_LAYER(const_cast<VL_PATH*>(path)),
      path_(path ? *path : VL_PATH()),
      picture_(picture),
      opacity_(opacity),
      opacity_value_(opacityValue(opacity)) {
    pixel_type_ = RGBA8;
    selectRoutines(RGBA8);
    if (!colour) return;
    std::uint8_t* pixel = nullptr;
    colour->viewValue(RGBA8, &pixel);
    if (!pixel) return;
    has_colour_ = TRUE;
    for (std::size_t i = 0; i < 4; ++i) {
        colour_[i] = pixel[i];
        // Scales all four channels, alpha included, with integer division: a channel of 200 at
        // opacity value 127 becomes 25400 / 255 = 99.
        display_colour_[i] = static_cast<std::uint8_t>(pixel[i] * opacity_value_ / 255);
    }
}

OVERLAY_LAYER::~OVERLAY_LAYER() {
    ENGINE_ROUTINE;
    // The source has to be closed even when the layer is destroyed with a failure pending, so the
    // closing gets its own level and its errors are dropped.
    if (statusFailed()) openLevel();
    clearSource();
    if (statusFailed()) clearError();
}

// The kernels depend on the pixel type they read from, so this must run again whenever a store of
// another type is shown.
void OVERLAY_LAYER::selectRoutines(Otype type) noexcept {
    const std::size_t cell = pixOpIndex(type, RGBA8, OP_SCALE);
    pixel_routine_ = pixOpTable[cell];
    block_routine_ = blockOpTable[cell];
}

void OVERLAY_LAYER::viewDisplayStore(PIX_STORE** store_ptr) {
    // Without a source the caller's pointer is not written, so it must be set beforehand.
    if (source_) *store_ptr = shownStore(source_);
}

void OVERLAY_LAYER::viewDisplayColorArray(char** colors_ptr) {
    *colors_ptr = has_colour_ ? reinterpret_cast<char*>(display_colour_.data()) : nullptr;
}

// Moves the store's box from its own coordinates to the picture's: with offset x 30, a left edge
// of 10 becomes 40. An empty box is returned unshifted.
BBOX OVERLAY_LAYER::placedBox(PIX_STORE* store, const LONG_POINT& offset) const {
    BBOX box;
    if (!store) return box;
    store->viewBBox(&box);
    if (box.isEmpty()) return box;
    return BBOX(box.top + offset.y, box.left + offset.x, box.right + offset.x, box.bottom + offset.y);
}

void OVERLAY_LAYER::setSource(PICTURE* source, const LONG_POINT& offset) {
    ENGINE_ROUTINE;
    if (!source) {
        clearSource();
        return;
    }
    // The place of what was shown before, at the offset it had (the fast-mode
    // factor rounds it down, as the display did).
    PIX_STORE* old_store = shownStore(source_ ? source_ : source);
    std::int32_t factor = picture_ ? picture_->viewFastModeFactor() : 1;
    // Keeps the divisions in floorTo away from zero.
    if (factor < 1) factor = 1;
    // Rounds down to a multiple of the factor for negative values too, where plain division would
    // round towards zero: with factor 4, 7 gives 4 and -5 gives -8.
    const auto floorTo = [factor](std::int32_t v) { return v >= 0 ? v / factor * factor : -((factor - 1 - v) / factor * factor); };
    const LONG_POINT old_offset(floorTo(offset_.x), floorTo(offset_.y));
    // Taken before the old source is closed, because its store is needed to know which area to
    // redraw.
    BBOX area = placedBox(old_store, old_offset);
    // The same source at a new offset skips the close and open, so a move costs only the redraw.
    if (source_ != source) {
        clearSource();
        source->open(TRUE, FALSE);
        if (statusFailed()) return;
        // Set only after a successful open, so clearSource never closes a picture this layer
        // failed to open.
        source_ = source;
    }
    PIX_STORE* store = shownStore(source_);
    if (store) {
        Otype type = RGBA8;
        store->viewPixelType(&type);
        pixel_type_ = type;
        selectRoutines(type);
    }
    offset_ = offset;
    // One box covers both places, so a single update wipes the old image and draws the new one:
    // spans 0 to 100 and 40 to 140 give 0 to 140.
    area.expandToInclude(placedBox(store, offset_));
    if (!area.isEmpty()) updateDisplay(area, FALSE);
    // A failed update leaves the layer without a source; the new level lets the close run while
    // the failure is pending.
    if (statusFailed()) {
        openLevel();
        clearSource();
    }
}

void OVERLAY_LAYER::clearSource() {
    ENGINE_ROUTINE;
    if (!source_) return;
    PICTURE* source = source_;
    // Emptied before the close, so code that reaches this layer during it finds no source, and a
    // second call does nothing.
    source_ = nullptr;
    source->close(TRUE);
}

void OVERLAY_LAYER::setOpacity(float opacity) {
    ENGINE_ROUTINE;
    // Stored even without a source, so the next one shown uses it.
    opacity_value_ = opacityValue(opacity);
    opacity_ = opacity;
    if (!source_) return;
    const BBOX area = placedBox(shownStore(source_), offset_);
    if (!area.isEmpty()) updateDisplay(area, FALSE);
}

void OVERLAY_LAYER::supplyPixels(CANVAS_LAYER* cv, const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    // Cleared first, so each early return below leaves an empty canvas and not old pixels.
    cv->clear();
    if (!source_) return;
    PIX_STORE* store = shownStore(source_);
    if (!store) return;
    BBOX box = placedBox(store, offset_);
    box.intersect(roi_bbox, box);
    if (box.isEmpty()) return;
    // Clipping was done in picture coordinates; tiles are looked up in the store's, so the offset
    // is taken off again.
    box = BBOX(box.top - offset_.y, box.left - offset_.x, box.right - offset_.x, box.bottom - offset_.y);
    // The ends start below the beginnings, so the loops do nothing if no range is written.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            store->viewTile(r, c, &tile);
            if (statusFailed()) return;
            cv->updatePixels(tile, offset_, pixel_routine_, block_routine_, opacity_value_,
                           has_colour_ ? reinterpret_cast<const char*>(display_colour_.data()) : nullptr);
            // The tile must be released even when the update failed, so the release runs on a
            // level of its own.
            if (statusFailed()) openLevel();
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void OVERLAY_LAYER::transferPixels(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) const {
    runKernel(OP_SCALE, source, destination, opacity_value_, count);
}

void OVERLAY_LAYER::compositeOver(const std::uint8_t* overlay, std::uint8_t* picture_pixels,
                                  std::int32_t count) const {
    // A row at a time through a small buffer: the overlay stays untouched.
    constexpr std::int32_t RUN = 256;
    // Holds 256 pixels of 4 bytes; a count of 600 is done in runs of 256, 256 and 88.
    std::uint8_t scaled[4 * RUN];
    for (std::int32_t done = 0; done < count; done += RUN) {
        const std::int32_t n = count - done < RUN ? count - done : RUN;
        transferPixels(overlay + 4 * static_cast<std::ptrdiff_t>(done), scaled, n);
        // Opacity is already in the scaled pixels, so this step passes 0 as its value.
        runKernel(OP_OVER, scaled, picture_pixels + 4 * static_cast<std::ptrdiff_t>(done), 0, n);
    }
}

REVEAL_LAYER::~REVEAL_LAYER() = default;

LENS_PREVIEW_LAYER::~LENS_PREVIEW_LAYER() = default;
