// Boxes and bands of store pixels held in memory by the transforms, and the
// result stores they write band by band.
#include "engine/pixels/store/pix_store_image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_tile_waves.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/tiles/tile.h"


bool PIX_IMAGE::allocate(std::int64_t width, std::int64_t height, std::int32_t bytes_per_pixel,
                         const char* location) {
    if (!reuse(width, height, bytes_per_pixel, location)) return false;
    // Clears the whole capacity, which after a reuse can be larger than the image and is at least
    // 1 byte.
    std::memset(px.get(), 0, static_cast<std::size_t>(capacity));
    return true;
}

bool PIX_IMAGE::reuse(std::int64_t width, std::int64_t height, std::int32_t bytes_per_pixel, const char* location) {
    ENGINE_ROUTINE;
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    const std::int64_t size = width * height * bytes_per_pixel;
    // The sides have to fit the 32-bit w and h. A size of exactly 2^31 passes: 32768 x 16384
    // pixels of 4 bytes are accepted, one row more is refused. A refusal leaves the image and its
    // buffer as they were.
    if (width < 0 || height < 0 || width >= limit || height >= limit || size > limit) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    if (!px || size > capacity) {
        // The old buffer goes before the new one is requested, so the two are not held at once.
        // capacity drops to 0 with it and so stays true if the request fails.
        px.reset();
        capacity = 0;
        // An empty image still asks for 1 byte, so it gets a buffer like the others.
        px = platform::largeBuffer(static_cast<std::size_t>(size > 0 ? size : 1));
        if (!px) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return false;
        }
        capacity = size > 0 ? size : 1;
    }
    w = static_cast<std::int32_t>(width);
    h = static_cast<std::int32_t>(height);
    b = bytes_per_pixel;
    return true;
}

bool readStoreBox(PIX_STORE* store, const BBOX& box, PIX_IMAGE& image, const char* location) {
    ENGINE_ROUTINE;
    const std::int64_t s = store->scaleFactor();
    const Otype type = store->pixelType();
    // Inclusive sides, rounded up to stored pixels: left 0 to right 9 at scale 4 gives (9 + 4) / 4
    // = 3 columns, at 0, 4 and 8.
    if (!image.reuse((std::int64_t{box.right} - box.left + s) / s, (std::int64_t{box.bottom} - box.top + s) / s,
                        pixBytesPerPixel[type], location)) {
        return false;
    }
    // With one thread the store copies the box itself. Otherwise inTileWaves gets one function
    // that opens a tile and one that copies its part, the tiles sharing one buffer.
    if (ENGINE_THREADS::viewThreadCount() <= 1) {
        store->copyToPixelBuffer(type, box, reinterpret_cast<char*>(image.px.get()), TRUE);
        return !statusFailed();
    }
    std::uint8_t* bytes = image.px.get();
    return inTileWaves(
        store, box, [&](std::int32_t r, std::int32_t c, TILE** tile) { store->viewTile(r, c, tile); },
        [&](TILE* tile) { tile->copyToBuffer(type, box, bytes, FALSE); });
}

void viewTransformFill(PIX_STORE* receiver, std::uint8_t fill[5]) {
    viewTransformFill(receiver->viewBackgroundColor(), receiver->pixelType(), fill);
}

void viewTransformFill(COLOR* background, Otype type, std::uint8_t fill[5]) {
    ENGINE_ROUTINE;
    // Zeroed first, so the returns for a null background or a failed viewValue hand back a
    // complete fill.
    std::memset(fill, 0, 5);
    if (!background) return;
    std::uint8_t* value = nullptr;
    background->viewValue(type, &value);
    if (statusFailed()) {
        clearError();  // no colour in this type: zeros
        return;
    }
    std::memcpy(fill, value, static_cast<std::size_t>(pixBytesPerPixel[type]));
    // Has to follow the copy, which brings in the colour's own byte 0.
    fill[0] = 0;
}

bool RESULT_BANDS::begin(PIX_STORE* receiver, PIX_STORE* source, PIX_STORE* result, std::uint32_t width,
                         std::uint32_t height, std::uint32_t tile_width, std::uint32_t tile_height) {
    ENGINE_ROUTINE;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (statusFailed()) clearError();  // a store without a resolution
    return begin(receiver->pixelType(), receiver->viewBackgroundColor(), static_cast<std::int32_t>(receiver->scaleFactor()),
                 resolution, result, width, height, tile_width, tile_height);
}

bool RESULT_BANDS::begin(Otype type, COLOR* background, std::int32_t scale, float resolution, PIX_STORE* result,
                         std::uint32_t width, std::uint32_t height, std::uint32_t tile_width,
                         std::uint32_t tile_height) {
    ENGINE_ROUTINE;
    result->createWithColor(width, height, type, resolution, background, tile_width, tile_height, scale, 0);
    // On a fresh object result_ is still null here, so an abandon after a failed begin does
    // nothing.
    if (statusFailed()) return false;
    result_ = result;
    type_ = type;
    width_ = width;
    height_ = height;
    return true;
}

std::int64_t RESULT_BANDS::bandRows() const noexcept {
    std::uint32_t tw = 0, th = 0;
    if (result_) result_->viewTileSize(&tw, &th);
    // At least 1, even before begin, so a loop that steps by bands moves on.
    return std::max<std::int64_t>(th, 1);
}

// The image must hold the box's pixels in the result's type. After false, result_ is null, so no
// further put or finish may follow.
bool RESULT_BANDS::put(const BBOX& box, const PIX_IMAGE& image) {
    ENGINE_ROUTINE;
    if (ENGINE_THREADS::viewThreadCount() <= 1) {
        result_->putPixelBuffer(type_, box, reinterpret_cast<char*>(image.px.get()), FALSE);
    } else {
        PIX_STORE* store = result_;
        const Otype type = type_;
        const std::uint8_t* bytes = image.px.get();
        inTileWaves(
            store, box,
            [&](std::int32_t r, std::int32_t c, TILE** tile) {
                // A tile the copy sets whole needs no zeros in its page.
                if (store->isTileCoveredBy(r, c, box, type)) {
                    store->editWholeTile(r, c, tile);
                } else {
                    store->editTile(r, c, tile);
                }
            },
            [&](TILE* tile) { tile->copyFromBuffer(type, box, bytes, FALSE); });
    }
    // One check covers both ways of writing, as failures are read from the status and not from
    // what inTileWaves returns.
    if (!statusFailed()) return true;
    abandon();
    return false;
}

bool RESULT_BANDS::finish() {
    ENGINE_ROUTINE;
    // Sides are inclusive: width 100 gives right 99.
    const BBOX all(0, 0, static_cast<std::int32_t>(width_) - 1, static_cast<std::int32_t>(height_) - 1);
    result_->setEffectiveBBox(all);
    if (!statusFailed()) result_->commit();
    if (!statusFailed()) result_->close(FALSE);
    if (!statusFailed()) {
        // Letting go of the store keeps a later abandon from freeing the finished result.
        result_ = nullptr;
        return true;
    }
    abandon();
    return false;
}

// May be called again after put or finish has abandoned, as scaleInBands does on its way out: the
// second call finds null and returns.
void RESULT_BANDS::abandon() {
    if (!result_) return;
    ENGINE_ROUTINE;
    openLevel();
    result_->freeData();
    result_ = nullptr;
}

void writeResultStore(PIX_STORE* receiver, PIX_STORE* source, PIX_STORE* result, std::uint32_t width,
                      std::uint32_t height, const PIX_IMAGE& image, std::uint32_t tile_width,
                      std::uint32_t tile_height) {
    ENGINE_ROUTINE;
    RESULT_BANDS bands;
    if (!bands.begin(receiver, source, result, width, height, tile_width, tile_height)) return;
    const BBOX all(0, 0, static_cast<std::int32_t>(width) - 1, static_cast<std::int32_t>(height) - 1);
    // put and finish abandon the result themselves on failure, so nothing is left to undo here.
    if (bands.put(all, image)) bands.finish();
}

// Starts at 64 << 20 = 67108864 bytes. The reference lets a caller change the one value shared by
// the process.
std::int64_t& transformWholeBoxBytes() {
    static std::int64_t bytes = std::int64_t{64} << 20;
    return bytes;
}

std::int64_t& transformBandBytes() {
    static std::int64_t bytes = std::int64_t{16} << 20;
    return bytes;
}
