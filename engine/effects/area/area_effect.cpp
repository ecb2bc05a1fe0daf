// AREA_EFFECT (the rules are in the header).
#include "engine/effects/area/area_effect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/super_tile.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_CONSTRUCT = "AREA_EFFECT::AREA_EFFECT( ImplConstr )";
constexpr const char* LOC_INIT = "AREA_EFFECT::initEffect( PIX_STORE *, Otype )";

}  // namespace

// Failures are reported on the status stack, so callers must check the status after construction;
// the nothrow new keeps a lack of memory on that same path.
AREA_EFFECT::AREA_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    super_tile_.reset(new (std::nothrow) SUPER_TILE);
    if (!super_tile_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCT);
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

AREA_EFFECT::~AREA_EFFECT() = default;

// Call this before initEffect, which sizes the window from these values and passes them to the
// super tile. Changing them later does not resize an existing window.
void AREA_EFFECT::setNeighborhood(const LONG_POINT& hotspot, std::int32_t width, std::int32_t height) {
    hotspot_ = hotspot;
    matrix_width_ = width;
    matrix_height_ = height;
    matrix_count_ = width * height;
}

// Chooses between an output buffer of one tile and the super tile, then sets up the boxes at the
// origin. setAttributes and moveToTile later shift these boxes but keep the sizes made here, so
// this must run first.
void AREA_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    const std::int32_t bpp = viewBytesPerPixel();
    // Keeps setTile from attaching tiles to a super tile still set up for an earlier run.
    super_tile_ready_ = false;
    if (viewOwnTileBuffer()) {
        // The old buffer goes first, so that two are never held at once.
        output_buffer_.reset();
        const std::size_t bytes = static_cast<std::size_t>(bpp) * tw * th;
        output_buffer_.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(bytes, 1)]);
        if (!output_buffer_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
            return;
        }
        // Bytes of a tile past the store's edge are written but never shown;
        // they start as zeros all the same.
        std::memset(output_buffer_.get(), 0, std::max<std::size_t>(bytes, 1));
    } else {
        prepareSuperTile();
        if (statusFailed()) return;
    }
    const auto w = static_cast<std::int32_t>(tw), h = static_cast<std::int32_t>(th);
    tile_box_ = BBOX(0, 0, w - 1, h - 1);
    // Box edges are inclusive and given as top, left, right, bottom. The window is the tile plus
    // the neighborhood's reach: a 3 x 3 matrix on a 256 x 256 tile gives a right edge of 3 + 256 -
    // 2 = 257, or 258 pixels across.
    window_box_ = BBOX(0, 0, matrix_width_ + w - 2, matrix_height_ + h - 2);
    window_stride_ = window_box_.isEmpty() ? 0 : window_box_.viewWidth() * bpp;
    tile_stride_ = bpp * w;
}

void AREA_EFFECT::prepareSuperTile() {
    ENGINE_ROUTINE;
    if (!super_tile_) return;
    super_tile_->initExtensions(viewSourceStore(), viewPixelType(), hotspot_, matrix_width_, matrix_height_);
    if (statusFailed()) return;
    // Passes on a source pinned before this point; setPinnedSource handles one pinned afterwards.
    super_tile_->setBandSource(pinned_source_);
    super_tile_ready_ = true;
}

void AREA_EFFECT::releaseBuffers() {
    output_buffer_.reset();
    EFFECT::releaseBuffers();
}

// A null tile goes to the base class only, and a super tile not yet prepared is left alone.
void AREA_EFFECT::setTile(TILE* tile) {
    ENGINE_ROUTINE;
    EFFECT::setTile(tile);
    if (tile && super_tile_ && super_tile_ready_) super_tile_->attachTile(tile);
}

// One margin serves all four sides, so the largest reach wins. A 3 x 3 matrix with its hotspot at
// (1, 1) gives max(2, 1) = 2; a width of 5 with the hotspot at x = 0 reaches 4 to the right.
void AREA_EFFECT::viewMargin(std::int16_t* margin) {
    const std::int32_t hx = hotspot_.x, hy = hotspot_.y;
    const std::int32_t m = std::max(std::max(hx + 1, matrix_width_ - hx - 1), std::max(hy + 1, matrix_height_ - hy - 1));
    *margin = static_cast<std::int16_t>(m);
}

BBOX AREA_EFFECT::toStorePixels(const BBOX& box) const noexcept { return storeBoxOf(box, viewScaleFactor()); }

BBOX AREA_EFFECT::toPicturePixels(const BBOX& box) const noexcept { return pictureBoxOf(box, viewScaleFactor()); }

BBOX AREA_EFFECT::viewStoreBox() const {
    PIX_STORE* store = viewSourceStore();
    if (!store) return BBOX();
    BBOX box;
    store->viewBBox(&box);
    return toStorePixels(box);
}

// Clips the box to the store, converts it to store pixels and places the first window and tile at
// its top left corner. The window starts a hotspot's distance above and to the left, so it can
// begin outside the store.
void AREA_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    BBOX store_box;
    if (PIX_STORE* store = viewSourceStore()) store->viewBBox(&store_box);
    BBOX clipped;
    box.intersect(store_box, clipped);
    region_ = toStorePixels(clipped);
    origin_ = LONG_POINT(region_.left, region_.top);
    window_box_ = BBOX(region_.top - hotspot_.y, region_.left - hotspot_.x,
                       region_.left - hotspot_.x + window_box_.right - window_box_.left,
                       region_.top - hotspot_.y + window_box_.bottom - window_box_.top);
    tile_box_ = BBOX(region_.top, region_.left, region_.left + tile_box_.right - tile_box_.left,
                     region_.top + tile_box_.bottom - tile_box_.top);
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    const auto rows = static_cast<std::uint32_t>(region_.bottom - region_.top + 1);
    const auto columns = static_cast<std::uint32_t>(region_.right - region_.left + 1);
    // Rounds up, so a partial tile counts: 600 rows in tiles of 256 give 599 / 256 + 1 = 3.
    tile_rows_ = th > 0 ? static_cast<std::int32_t>((rows - 1) / th + 1) : 0;
    tile_columns_ = tw > 0 ? static_cast<std::int32_t>((columns - 1) / tw + 1) : 0;
    // For an empty region the unsigned rows - 1 or columns - 1 above can wrap to a huge count, so
    // both counts are reset.
    if (region_.isEmpty()) tile_rows_ = tile_columns_ = 0;
}

// Works from region_ rather than from the last position, so tiles may be visited in any order. Row
// 2 with tiles 256 high starts 512 below the region's top. The boxes keep their full size even
// where they pass the region's edge.
void AREA_EFFECT::moveToTile(std::int32_t row, std::int32_t column) noexcept {
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    const std::int32_t top = region_.top + row * static_cast<std::int32_t>(th);
    const std::int32_t left = region_.left + column * static_cast<std::int32_t>(tw);
    window_box_ = BBOX(top - hotspot_.y, left - hotspot_.x, left - hotspot_.x + window_box_.right - window_box_.left,
                       top - hotspot_.y + window_box_.bottom - window_box_.top);
    tile_box_ = BBOX(top, left, left + tile_box_.right - tile_box_.left, top + tile_box_.bottom - tile_box_.top);
}

Boolean AREA_EFFECT::isEquivalent(const EFFECT*) { return TRUE; }

// Copies the neighborhood only; an effect of another kind, null or this object itself is ignored.
// The other effect's window and buffers follow at its next initEffect.
void AREA_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<AREA_EFFECT*>(other);
    if (!o || o == this) return;
    o->setNeighborhood(hotspot_, matrix_width_, matrix_height_);
}

// Remembered as well as passed on, since prepareSuperTile hands it to the super tile again at each
// preparation.
void AREA_EFFECT::setPinnedSource(PIX_STORE* view) {
    pinned_source_ = view;
    if (super_tile_) super_tile_->setBandSource(view);
}

// Fills the window from the store's tiles that the needed box touches. The window must have room
// for the whole current window box, as each tile is copied to its place within that box. On
// failure it returns early with the window partly filled and the error on the status stack.
void AREA_EFFECT::readWindow(PIX_STORE* store, const BBOX& needed, std::uint8_t* window) {
    ENGINE_ROUTINE;
    const Otype type = viewPixelType();
    // The boxes are kept in store pixels, while tile ranges and copies work in picture pixels.
    const BBOX window_box = toPicturePixels(viewWindowBox());
    // Starts as an empty range, so the loops do nothing unless the store sets one.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(toPicturePixels(needed), &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            store->viewPreviousTile(r, c, &tile);
            if (statusFailed()) return;
            tile->copyToBuffer(type, window_box, window, FALSE);
            // A tile obtained above must be given back on this path too, here through the call
            // meant for a status that has already failed.
            if (statusFailed()) return store->releaseTileAfterFailure(tile);
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}
