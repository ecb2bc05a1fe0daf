// File pixel layouts: the pixel layouts of foreign image files and their
// converters to and from the engine's pixel types.
//
// Layouts (pixel type codes after the engine's own; bytes in pixBytesPerPixel):
//   15 FILE_NONE        no pixels, no converters
//   16 FILE_RGBA32      B, G, R, A with straight (not premultiplied) alpha
//   17 FILE_4BYTE       no converters
//   18 FILE_BGR24       B, G, R
//   19 FILE_RGB24       R, G, B
//   20 FILE_5BYTE       no converters
//   21 FILE_CMYK32      C, M, Y, K (255 = full ink)
//   22 FILE_CMYK32_INV  C, M, Y, K each stored as 255 minus the ink
//   23 FILE_GRAY8       grey as light (0 black, 255 white)
//   24 FILE_GRAY8_INV   grey as ink (0 white, 255 black)
//   25 FILE_RGB555      one little-endian 16-bit word: R bits 10-14, G 5-9,
//                       B 0-4, bit 15 unused
//
// Only RGBA8, CMYKA8 and GRAYA8 have converters. A reader (file pixel into
// engine pixel) of a layout without alpha writes the colour bytes only, so the
// alpha the caller put into the engine pixel stands; a writer drops the engine
// alpha except into FILE_RGBA32. FILE_RGBA32 is read and written in the same
// byte order, premultiplying on the way in and unpremultiplying on the way out,
// so that a pixel written and read back is the pixel it was. Conversions
// between models are those of color_convert.h.
//
// FILE_RGB555 scales five bits to eight as (x * 255 - 127) / 31 and back as
// (x * 31 - 15) / 255 (0 stays 0 both ways), the scaling foreign 16-bit files
// were written with: 31 reads as 250, 255 writes as 30.
#pragma once

#include <array>
#include <cstdint>

#include "engine/pixels/color/pix_types.h"

// fn(from, to): one pixel of the input (file or engine) into one of the output.
using FileConvertFn = void (*)(const std::uint8_t* from, std::uint8_t* to);

inline constexpr int FILE_LAYOUT_COUNT = 11;  // codes 15..25

// Readers, index (layout - 15) * 14 + engine type; writers, index
// engine type * 11 + (layout - 15). An empty cell means the pair is not
// supported.
extern const std::array<FileConvertFn, FILE_LAYOUT_COUNT * 14> fileToPixTable;
extern const std::array<FileConvertFn, 14 * FILE_LAYOUT_COUNT> pixToFileTable;

constexpr std::size_t fileToPixIndex(Otype layout, Otype type) {
    return static_cast<std::size_t>(layout - FILE_NONE) * 14u + static_cast<std::size_t>(type);
}
constexpr std::size_t pixToFileIndex(Otype type, Otype layout) {
    return static_cast<std::size_t>(type) * FILE_LAYOUT_COUNT + static_cast<std::size_t>(layout - FILE_NONE);
}

// Whether a pair has a converter (false for codes outside the tables).
bool fileToPixSupported(Otype layout, Otype type);
bool pixToFileSupported(Otype type, Otype layout);
// The converter of a pair; for a pair without one, a routine that writes the
// not-implemented message and changes nothing. Readers and writers test the
// pair first and report an unsupported type themselves.
FileConvertFn fileToPixConverter(Otype layout, Otype type);
FileConvertFn pixToFileConverter(Otype type, Otype layout);

// The two converters that also serve as per-pixel OP_COPY kernels:
// GRAY8 into GRAYA8 (grey := the byte, alpha kept) and GRAYA8 into GRAY8.
void gray8ToGraya8Copy(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                       const std::uint8_t* color);
void graya8ToGray8Copy(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                       const std::uint8_t* color);
