// Boxes of store pixels held in memory while a transform works on them (a
// whole box, or a band of rows of it): rows of w pixels of b bytes, top
// first, unpadded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/bbox.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/large_buffer.h"

class COLOR;
class PIX_STORE;

struct PIX_IMAGE {
    std::int32_t w = 0, h = 0, b = 0;
    platform::LargeBuffer px;   // large boxes mapped with huge pages
    std::int64_t capacity = 0;  // bytes held by px

    std::uint8_t* at(std::int64_t x, std::int64_t y) const noexcept { return px.get() + (y * w + x) * b; }
    std::int64_t bytes() const noexcept { return std::int64_t{w} * h * b; }
    // Allocates w x h pixels (zeroed); refuses more than 2^31 bytes or a
    // side above 2^31 - 1 (1 "The process has run out of virtual memory" at
    // the location). False on failure, reported.
    bool allocate(std::int64_t width, std::int64_t height, std::int32_t bytes_per_pixel, const char* location);
    // The same without zeroing, keeping the buffer held when it is large
    // enough: for pixels about to be written whole, band after band.
    bool reuse(std::int64_t width, std::int64_t height, std::int32_t bytes_per_pixel, const char* location);
};

// The stored pixels of the box of the store (current tiles, the store's
// type) into the image, whose buffer is reused when large enough; false on a
// failure, reported.
bool readStoreBox(PIX_STORE* store, const BBOX& box, PIX_IMAGE& image, const char* location);

// The result store of a transform, written a band at a time. begin creates
// the unset result at the image-unit size with the receiver's type,
// background (fill alpha 0) and scale, the source's resolution and the tile
// size given (0: chosen); put writes pixels into a box of it; finish gives it
// the effective box (0, 0, width - 1, height - 1), commits and closes it.
// A failure in any of them, or abandon after a failure elsewhere, leaves the
// result unset (the first failure stays on the status stack).
class RESULT_BANDS {
public:
    bool begin(PIX_STORE* receiver, PIX_STORE* source, PIX_STORE* result, std::uint32_t width,
               std::uint32_t height, std::uint32_t tile_width = 0, std::uint32_t tile_height = 0);
    // The same for a result of the type, background, scale and resolution
    // given.
    bool begin(Otype type, COLOR* background, std::int32_t scale, float resolution, PIX_STORE* result,
               std::uint32_t width, std::uint32_t height, std::uint32_t tile_width = 0,
               std::uint32_t tile_height = 0);
    bool put(const BBOX& box, const PIX_IMAGE& image);
    bool finish();
    void abandon();
    // The result's tile height in store pixels: the rows of one band.
    std::int64_t bandRows() const noexcept;
    // The result between begin and finish, for writers that fill its tiles
    // directly (null outside).
    PIX_STORE* viewResult() const noexcept { return result_; }

private:
    PIX_STORE* result_ = nullptr;
    Otype type_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
};

// Creates the result (as RESULT_BANDS::begin) and writes the whole image
// into it at once.
void writeResultStore(PIX_STORE* receiver, PIX_STORE* source, PIX_STORE* result, std::uint32_t width,
                      std::uint32_t height, const PIX_IMAGE& image, std::uint32_t tile_width = 0,
                      std::uint32_t tile_height = 0);
// The receiver's fill pixel for the shears and warps: its background colour
// in its type with alpha 0 (zeros without a background).
void viewTransformFill(PIX_STORE* receiver, std::uint8_t fill[5]);
// The same for a background colour (null: zeros) in the type.
void viewTransformFill(COLOR* background, Otype type, std::uint8_t fill[5]);

// Boxes of at most this many bytes are sheared and rotated whole in memory;
// larger ones (at store scale 1) go through scratch stores a band at a time.
std::int64_t& transformWholeBoxBytes();
// The bands of such a box hold at most this many bytes (16 MiB: a band in
// and its result out stay well inside the whole-box bound), whole tile
// rows or columns, one tile at least.
std::int64_t& transformBandBytes();

// count pixels of b bytes, each the pixel given, from out on.
void fillPixels(std::uint8_t* out, const std::uint8_t* pixel, std::int32_t b, std::size_t count) noexcept;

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
