// Packed DIBs: the device-independent bitmaps the desktop clipboard carries
// (a BITMAPINFOHEADER-style header, the palette, the pixel rows, in one
// block), built from and read back to 32-bit ARGB rows (alpha, red, green,
// blue bytes; rows top first, back to back). Toolkit-free and engine-free:
// plain byte work, results as the image layer's outcomes.
//
// The block (little-endian):
//   0  header size (40; 12 for the short OS/2 header, whose width, height,
//      planes and bit count are 16-bit at 4, 6, 8 and 10)
//   4  width   8 height (positive: rows bottom-up; negative: top-down)
//   12 planes (1)   14 bits per pixel   16 compression (0)   20 image size
//   24, 28 resolutions   32 colours used   36 important colours
//   then the palette (4 bytes an entry: blue, green, red, 0; 3 bytes after a
//   short header) and the rows, each padded with zero bytes to 4 bytes.
//
// Reading (ConvertDibToArgb) takes every position from the header's fixed
// layout, by bit count:
//   1, 4, 8 bits: rows after 2, 16 or 256 palette entries, whatever the
//                 colours-used field says;
//   16 bits:      rows after three 4-byte colour masks; 5-5-5 channels, each
//                 shifted left by 3;
//   24 bits:      rows after colours-used palette entries;
//   32 bits:      rows after three 4-byte colour masks; blue, green, red,
//                 unused bytes.
// Before a byte is read the block must hold the header, that palette and
// every row: a shorter block is Damaged, nothing written. Sides above the
// image layer's limits (image_io::limits()) are TooLarge, found on the
// header before the block's length is looked at. A bit count not in the
// list, compressed rows or another header size is NotImage. Output pixels are 255, red, green, blue, top row first whichever
// way the rows are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image_io/image_io.h"

namespace image_io {

inline constexpr std::size_t DIB_HEADER_SIZE = 40;
inline constexpr std::size_t BMP_FILE_HEADER_SIZE = 14;

// Bytes of one row of width pixels at bits per pixel, padded to 4 bytes.
std::uint64_t dibStride(std::uint32_t width, std::uint32_t bits) noexcept;
// The bit count a block is made with: up to 1, 4, 8, else 24.
std::uint32_t dibBitCount(std::uint32_t bits) noexcept;
// Bytes of the block CreateDibBlock makes: header, 2^bits palette entries
// below 24 bits, rows.
std::uint64_t dibBlockSize(std::uint32_t width, std::uint32_t height, std::uint32_t bits) noexcept;

// A zero-filled block with the 40-byte header (width, height, 1 plane, the
// bit count rounded as dibBitCount; the rest 0) and room for the palette and
// the rows; empty when width or height is not positive or the memory cannot
// be had.
std::vector<std::uint8_t> CreateDibBlock(std::int32_t width, std::int32_t height, std::int32_t bits);

// The header's colour count: for a 40-byte header its colours-used field
// when not 0; otherwise by bit count (offset 14, or 10 after a short
// header): 1 -> 2, 4 -> 16, 8 -> 256, else 0. 0 for a block shorter than
// its header.
std::int16_t DibNumColors(const std::uint8_t* dib, std::size_t size) noexcept;
// Bytes of palette: the colour count x 4 after a 40-byte header, x 3 after
// any other.
std::uint32_t DibPaletteSize(const std::uint8_t* dib, std::size_t size) noexcept;
// The first pixel row: header size + palette size bytes in; null when that
// lies outside the block.
const std::uint8_t* DibBits(const std::uint8_t* dib, std::size_t size) noexcept;

// Writes the 40-byte header of a bottom-up 24-bit DIB and its rows from
// width x height ARGB pixels (top row first: the block's first row is the
// last one), alpha dropped, padding zero. dib holds dibBlockSize(width,
// height, 24) bytes.
void WriteArgbAsDib(const std::uint8_t* argb, std::uint32_t width, std::uint32_t height, std::uint8_t* dib) noexcept;
// The 14-byte file header that makes a packed DIB of dib_size bytes a BMP
// file: "BM", the file size, two zero words, the offset of the rows
// (14 + rows_offset).
void WriteBmpFileHeader(std::uint64_t dib_size, std::uint64_t rows_offset, std::uint8_t* at) noexcept;

// The size of the block's image (height as a count of rows) and whether its
// rows are top-down; the same checks as ConvertDibToArgb.
struct DibShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits = 0;
    bool top_down = false;
};
Result MeasureDib(const std::uint8_t* dib, std::size_t size, DibShape* shape);
// The block's pixels into out (width x height x 4 bytes), as described
// above. Nothing is written unless the answer is Ok.
Result ConvertDibToArgb(const std::uint8_t* dib, std::size_t size, std::uint8_t* out);

}  // namespace image_io
