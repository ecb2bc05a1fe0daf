// The whole-area warps' walk over their copy (the ripple, the wave and the
// curved wave): the work store (the untouched copy of the area) is read
// once into a plain buffer of the effect's pixel type, its tiles in waves
// on the engine's threads; then the copy's tiles are opened in waves on the
// engine thread, and each worker computes one tile into a buffer of its own
// and copies it into that tile's page (inTileWaves of the stores). Also the
// two copies the whole-area roads of the warps and the transforms make
// (into the work store, and back into the picture), in bands of tile rows
// on the same waves.
//
// Protocol
//  1. A work store less than one pixel wide or high leaves the copy as it
//     is (nothing reported).
//  2. Progress: a sub-range of (tiles + 1) steps (SESSION::progressBegin),
//     one report per tile (progressReportCount with the running number from
//     1), given as its tile is opened; a cancel or failure there ends the
//     walk before that tile's wave runs, and the copy keeps only the waves written
//     before (the caller drops the copy on a failure). A failed walk leaves
//     the sub-range to the caller's end of every progress range.
//  3. A row kernel answers the pixels of (x .. x + count - 1, y) of the
//     work buffer's coordinates from the source image alone: it reads no
//     store, no session and no object table, so the result is the same
//     bytes for every thread count and tile size.
//
// Failures: the buffers out of memory: 1 "The process has run out of
// virtual memory" at the caller's location; the store services' codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"

class PIX_STORE;

// The work store's pixels, row by row, top first.
struct WARP_IMAGE {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0, height = 0;
    std::int32_t pixel_bytes = 0;
    std::ptrdiff_t row_bytes = 0;
    // Byte 0 of a pixel is its alpha (else every pixel counts as opaque).
    bool has_alpha = false;

    const std::uint8_t* at(std::int32_t x, std::int32_t y) const noexcept {
        return pixels + static_cast<std::ptrdiff_t>(y) * row_bytes + static_cast<std::ptrdiff_t>(x) * pixel_bytes;
    }
};

class WARP_ROW_KERNEL {
public:
    virtual ~WARP_ROW_KERNEL() = default;
    // Pixels (x + i, y), i < count, into out (count pixels packed).
    virtual void row(const WARP_IMAGE& source, std::int32_t x, std::int32_t y, std::int32_t count,
                     std::uint8_t* out) const = 0;
};

// The walk of the top over copy, from work, in pixel type type. With a
// part, the source image is read from work's part (the size of copy's box,
// inside work) in place of work's box: the bytes a copy of that part at
// scale 1 in the same type would give, so copy need not be filled first.
void warpStoreByTiles(PIX_STORE* work, PIX_STORE* copy, Otype type, const WARP_ROW_KERNEL& kernel,
                      const char* location, const BBOX* part = nullptr);

// The bilinear sample of the wave effects at (fx, fy) into out: with x0 =
// trunc(fx), y0 = trunc(fy) and the neighbours past the last column or row
// read at that last one, each colour byte trunc((1 - dx)(1 - dy) c00 + (1 -
// dx) dy c01 + dx (1 - dy) c10 + dx dy c11) and alpha 255 when the four
// alphas are 255 (or the type has none); else the (x0, y0) pixel's bytes.
// The position is held inside the image first.
void waveSample(const WARP_IMAGE& source, float fx, float fy, std::uint8_t* out) noexcept;

// The write-back of a part of a work store (its box clipped to the store)
// into its target, a band of whole tile rows at a time: each band read from
// the work store's tiles in waves on the engine's threads (each tile its
// own part of one buffer of type type, byte 0 of each of its pixels then
// set to alpha unless alpha is -1), then handed to write(buffer, band box
// in the work store's coordinates) on the engine thread, which writes it
// in waves of its own (PICTURE::update). A band holds at most writeBackBandBytes() (16 MiB;
// tests set it lower), and at least one tile row. The same bytes reach write as the tile-by-tile
// read would give; writesBackInBands tells whether the bands serve the
// store (more than one thread, outside a task, scale 1): otherwise the
// caller reads tile by tile. FALSE after a failure, left reported (out of
// memory at location).
std::size_t& writeBackBandBytes() noexcept;
bool writesBackInBands(const PIX_STORE* work) noexcept;
bool writeBackInBands(PIX_STORE* work, Otype type, const BBOX& part, std::int32_t alpha, const char* location,
                      const std::function<void(char*, const BBOX&)>& write);

// work->copyFrom(source, box, offset, -1.0f, -1, -1, 0) (the box of the
// source, clipped to it, to box - offset, clipped to the work store; whole
// pixels, no alpha set), on more than one thread in bands of the work
// store's tile rows: each band read from the source's tiles in waves into
// one buffer, then written into the work store's tiles in waves (a band of
// at most writeBackBandBytes(), at least one tile row); the same bytes as
// copyFrom. With one thread, inside a task, a scale other than 1 or pixel
// types that differ: copyFrom itself. Failures: copyFrom's, and out of
// memory at location.
void copyIntoWork(PIX_STORE* source, PIX_STORE* work, const BBOX& box, const LONG_POINT& offset,
                  const char* location);
