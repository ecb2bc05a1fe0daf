// Pixel types and the per-type registry tables.
//
// Every pixel belongs to one pixel type, a small code carried by stores, tiles,
// pixel vectors, colours and file readers. Layouts are byte sequences with the
// alpha first; colour bytes are premultiplied by the pixel's own alpha.
//
//   code type        bytes layout
//   0    UNKNOWN     0     none
//   1    RGBA8       4     A, R, G, B
//   2    GRAY8       1     grey level or mask value, no alpha
//   3-11 RED..VALUE  2     A, value aimed at one channel of a destination
//   12   CMYKA8      5     A, C, M, Y, K (255 = full ink)
//   13   GRAYA8      2     A, grey
//   14   HSVA8       4     A, H, S, V (working form of the HSV conversions)
//   15-25 file layouts (FILE_NONE .. FILE_RGB555): only bytes per pixel here
//
// The registry is constant data: number tables indexed by type, and tables of
// plain routines the rest of the engine calls instead of switching on the type.
// Nothing is computed at start-up.
#pragma once

#include <array>
#include <cstdint>

// The engine's integer type code (pixel types and persistent class ids).
using Otype = std::int32_t;

enum PIX_TYPE : Otype {
    UNKNOWN = 0,
    RGBA8 = 1,
    GRAY8 = 2,
    RED = 3,
    GREEN = 4,
    BLUE = 5,
    CYAN = 6,
    MAGENTA = 7,
    YELLOW = 8,
    HUE = 9,
    SATURATION = 10,
    VALUE = 11,
    CMYKA8 = 12,
    GRAYA8 = 13,
    HSVA8 = 14,
    FILE_NONE = 15,
    FILE_RGBA32 = 16,
    FILE_4BYTE = 17,
    FILE_BGR24 = 18,
    FILE_RGB24 = 19,
    FILE_5BYTE = 20,
    FILE_CMYK32 = 21,
    FILE_CMYK32_INV = 22,
    FILE_GRAY8 = 23,
    FILE_GRAY8_INV = 24,
    FILE_RGB555 = 25,
};

// Types the kernel tables cover (0..13) and the converter tables (0..14).
inline constexpr int PIX_KERNEL_TYPES = 14;
inline constexpr int PIX_CONVERTER_TYPES = 15;

// ---- number tables -------------------------------------------------------

// Bytes that hold channels, alpha included.
inline constexpr std::int32_t pixChannelCount[15] = {0, 4, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5, 2, 4};
// Channels without alpha.
inline constexpr std::int32_t pixColorChannelCount[14] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1};
// Bits of one channel value.
inline constexpr std::int32_t pixDepth[14] = {0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
// Largest channel value.
inline constexpr std::int32_t pixChannelMax[14] = {0,   255, 255, 255, 255, 255, 255,
                                                   255, 255, 255, 255, 255, 255, 255};
// Bytes of one pixel; entries 15..25 are the file layouts.
inline constexpr std::int32_t pixBytesPerPixel[26] = {0, 4, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5,
                                                      2, 4, 0, 4, 4, 3, 3, 5, 4, 4, 1, 1, 2};
// Bits of each of up to five channels, index type * 5 + channel.
// Every store type (0 to HSVA8) has its row.
inline constexpr std::int32_t pixChannelBits[15 * 5] = {
    0, 0, 0, 0, 0,  8, 8, 8, 8, 0,  8, 0, 0, 0, 0,  8, 8, 0, 0, 0,  8, 8, 0, 0, 0,
    8, 8, 0, 0, 0,  8, 8, 0, 0, 0,  8, 8, 0, 0, 0,  8, 8, 0, 0, 0,  8, 8, 0, 0, 0,
    8, 8, 0, 0, 0,  8, 8, 0, 0, 0,  8, 8, 8, 8, 8,  8, 8, 0, 0, 0,  8, 8, 8, 8, 0,
};

// ---- routine signatures ----------------------------------------------------

using PixSetChanFn = void (*)(void* pixel, long value, int index);
using PixGetChanFn = long (*)(const void* pixel, int index);
using PixMultiplyAlphaFn = void (*)(void* pixel, long value);
using PixFloatScaleFn = long (*)(float x);
using PixFloatsToOpaqueFn = void (*)(float a, float b, float c, void* pixel);
// Colour-component converters: fn(pixel, components); see the tables below.
using PixToFloatFn = void (*)(void* pixel, float* components);
using FloatToPixFn = void (*)(void* pixel, const float* components);
using IntToPixFn = void (*)(void* pixel, const std::int32_t* components);
using PixToIntFn = void (*)(const void* pixel, std::int32_t* components);
// Run converters: count contiguous pixels from one type into another.
using RunConvertFn = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count);
// Canvas display modes: per pixel in place, and over a buffer of rows.
using PixDisplayFn = void (*)(std::uint8_t* pixel);
using BlockDisplayFn = void (*)(std::uint8_t* buffer, long rows, long columns, long row_step, long unused);

// ---- routine tables ----------------------------------------------------------

// Channel access (index type 0..13).
extern const PixSetChanFn pixSetChanTable[14];
extern const PixGetChanFn pixGetChanTable[14];
// Alpha scaling (index type 0..13).
extern const PixMultiplyAlphaFn pixMultiplyAlphaTable[14];
// Fraction to channel units (index type 0..13).
extern const PixFloatScaleFn pixFloatScaleTable[14];
// Opaque pixel from up to three floats (index type 0..13).
extern const PixFloatsToOpaqueFn floatsToOpaquePixTable[14];

// Colour-component converters, [15][15], index row type * 15 + column model.
extern const std::array<PixToFloatFn, 15 * 15> pixToFloatTable;
extern const std::array<FloatToPixFn, 15 * 15> floatToPixTable;
extern const std::array<IntToPixFn, 15 * 15> intToPixTable;
extern const std::array<PixToIntFn, 15 * 15> pixToIntTable;
extern const std::array<IntToPixFn, 15 * 15> alphaIntToPixTable;
extern const std::array<PixToIntFn, 15 * 15> pixToAlphaIntTable;

// Run converters, [15][15], index source type * 15 + destination type. The
// first leaves the destination's alpha alone, the second carries it.
extern const std::array<RunConvertFn, 15 * 15> runConvertTable;
extern const std::array<RunConvertFn, 15 * 15> runConvertAlphaTable;

// Canvas display modes, [14][13], index canvas type * 13 + mode.
extern const std::array<PixDisplayFn, 14 * 13> pixDisplayTable;
extern const std::array<BlockDisplayFn, 14 * 13> blockDisplayTable;

// ---- routines of the tables --------------------------------------------------

// Channel scale 0..256: stores 0 for v <= 0, v - 1 for 1..254, 255 from 255 on;
// reads 0 as 0 and b as b + 1.
void setChanByte(void* pixel, long value, int index);
long getChanByte(const void* pixel, int index);
// Alpha := truncate(alpha * (value mod 256) * R1).
void multiplyAlphaByte(void* pixel, long value);
// Alpha := truncate(alpha * value / 255) with the double 1/255 (CMYKA8).
void multiplyAlphaCmyka8(void* pixel, long value);
// x * 255, truncated toward zero.
long floatToChanValue(float x);

// The entries of type 0 (and multiplyAlpha of GRAY8): a console message only.
void setChanUnknown(void* pixel, long value, int index);
long getChanUnknown(const void* pixel, int index);
void multiplyAlphaUnknown(void* pixel, long value);

// Plain run copies (the diagonal of the run converter tables).
void copyRun4(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count);
void copyRun5(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count);
void copyRun2(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count);

// Display modes of an RGBA8 canvas pixel (alpha never touched).
void rgba8ToGray(std::uint8_t* pixel);
void rgba8ToRedOnly(std::uint8_t* pixel);
void rgba8ToGreenOnly(std::uint8_t* pixel);
void rgba8ToBlueOnly(std::uint8_t* pixel);
void rgba8ToCyanOnly(std::uint8_t* pixel);
void rgba8ToMagentaOnly(std::uint8_t* pixel);
void rgba8ToYellowOnly(std::uint8_t* pixel);
void rgba8ToHueOnly(std::uint8_t* pixel);
void rgba8ToSaturationOnly(std::uint8_t* pixel);
void rgba8ToValueOnly(std::uint8_t* pixel);
void rgba8ToCmyk(std::uint8_t* pixel);

// Plate previews: the block routines of display modes 12, 2, 6, 7 and 8. Each
// rewrites `rows` rows of `columns` RGBA8 pixels in place, row n starting
// n * row_step bytes after the buffer; the fifth argument is not read; the
// alpha is never touched. ToCmyk shows the colour after a round trip through
// ink; the ink-only routines show one plate alone (the other inks and the
// black set to 0 before converting back); ToGray writes the luminance into
// R, G and B. Rows or columns <= 0 do nothing. They keep no scratch between
// calls and never allocate.
void blockrgba8ToCmyk(std::uint8_t* buffer, long rows, long columns, long row_step, long unused);
void blockrgba8ToGray(std::uint8_t* buffer, long rows, long columns, long row_step, long unused);
void blockrgba8ToCyanOnly(std::uint8_t* buffer, long rows, long columns, long row_step, long unused);
void blockrgba8ToMagentaOnly(std::uint8_t* buffer, long rows, long columns, long row_step, long unused);
void blockrgba8ToYellowOnly(std::uint8_t* buffer, long rows, long columns, long row_step, long unused);
