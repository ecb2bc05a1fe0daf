// A whole box of store pixels held in memory while a transform works on it:
// rows of w pixels of b bytes, top first, unpadded.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/engine_host.h"
#include "engine/geometry/bbox.h"

class PIX_STORE;

struct PIX_IMAGE {
    std::int32_t w = 0, h = 0, b = 0;
    std::unique_ptr<std::uint8_t[]> px;

    std::uint8_t* at(std::int64_t x, std::int64_t y) const noexcept { return px.get() + (y * w + x) * b; }
    std::int64_t bytes() const noexcept { return std::int64_t{w} * h * b; }
    // Allocates w x h pixels (zeroed); refuses more than 2^31 bytes or a
    // side above 2^31 - 1 (1 "The process has run out of virtual memory" at
    // the location). False on failure, reported.
    bool allocate(std::int64_t width, std::int64_t height, std::int32_t bytes_per_pixel, const char* location);
};

// The stored pixels of the box of the store (current tiles, the store's
// type) into the image; false on a failure, reported.
bool readStoreBox(PIX_STORE* store, const BBOX& box, PIX_IMAGE& image, const char* location);
// Creates the unset result at the image-unit size with the receiver's type,
// background (fill alpha 0) and scale, the source's resolution and default
// tiles, writes the image into it, gives it the effective box (0, 0, width -
// 1, height - 1), commits and closes it. A failure after the creation leaves
// the result unset.
void writeResultStore(PIX_STORE* receiver, PIX_STORE* source, PIX_STORE* result, std::uint32_t width,
                      std::uint32_t height, const PIX_IMAGE& image, std::uint32_t tile_width = 0,
                      std::uint32_t tile_height = 0);
// The receiver's fill pixel for the shears and warps: its background colour
// in its type with alpha 0 (zeros without a background).
void viewTransformFill(PIX_STORE* receiver, std::uint8_t fill[5]);

// The progress display of the engine's host; nothing without a host.
inline void transformProgressBegin() {
    if (ENGINE_HOST* host = engineHost()) host->progressBegin();
}
inline void transformProgressEnd() {
    if (ENGINE_HOST* host = engineHost()) host->progressEnd();
}
inline void transformProgressCount(std::int32_t done, std::int32_t total) {
    if (ENGINE_HOST* host = engineHost()) host->progressReportCount(done, total);
}
