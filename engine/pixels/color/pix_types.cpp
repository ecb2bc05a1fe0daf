/*
 * Fills the constant tables that the engine indexes by pixel type, so callers pick a routine
 * without switching on the type. Channel, alpha and float scaling tables take the type as index,
 * run conversion takes source * 15 + destination, and display takes canvas type * 13 + mode.
 * Everything is constant-initialised, so the tables can be used from other start-up code. A cell
 * holds a working routine, one that prints a message, one that does nothing or, in the conversion
 * and display tables, null, which a caller has to test for. Block display routines go through
 * eachRow, which cuts a buffer into pixel runs for one row function.
 */
#include "engine/pixels/color/pix_types.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/kernels_convert.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_ops.h"

namespace {

// Flushes at once, so the message is out even if the program stops soon after. Control then
// returns to the caller, which carries on.
void invalidFunction(const char* signature) {
    std::fputs("\nInvalid Function ", stdout);
    std::fputs(signature, stdout);
    std::fputs(" called in pix_util.\n", stdout);
    std::fflush(stdout);
}

}  // namespace

// ---- channel access, alpha scaling, fractions --------------------------------------

void setChanByte(void* pixel, long value, int index) {
    // Values 2..254 survive a write and a read: 128 is stored as 127 and read back as 128. The
    // ends do not: 1 is stored as 0 and reads 0, while 255 is stored as 255 and reads 256.
    auto* p = static_cast<std::uint8_t*>(pixel);
    p[index] = value <= 0 ? 0 : value >= 255 ? 255 : static_cast<std::uint8_t>(value - 1);
}

long getChanByte(const void* pixel, int index) {
    const std::uint8_t b = static_cast<const std::uint8_t*>(pixel)[index];
    // Byte 0 is kept apart so that an empty channel reads as exactly 0. Byte 255 gives 256, the
    // top of the scale.
    return b == 0 ? 0 : b + 1L;
}

void multiplyAlphaByte(void* pixel, long value) {
    auto* p = static_cast<std::uint8_t*>(pixel);
    // The mask limits the factor to 0..255, so the integer product is at most 65025 before it is
    // scaled. Byte 0 alone changes; the colour bytes keep their old values.
    p[0] = pixarith::tb(static_cast<double>(p[0] * (value & 255L)) * pixarith::R1);
}

void multiplyAlphaCmyka8(void* pixel, long value) {
    auto* p = static_cast<std::uint8_t*>(pixel);
    // Unlike multiplyAlphaByte, the factor is not masked, hence the widening to 64 bits before the
    // product. Alpha 200 with value 128 gives 25600 / 255 = 100.39, stored as 100.
    p[0] = pixarith::tb(static_cast<double>(p[0] * static_cast<std::int64_t>(value)) * (1.0 / 255.0));
}

long floatToChanValue(float x) {
    const double v = x * 255.0;
    // Written as a negated range test so that NaN, which fails both comparisons, also returns 0.
    // It also keeps the cast within what a 32-bit long can hold. The result is not clamped to 255:
    // 0.5 gives 127 and 2.0 gives 510.
    if (!(v > -2.0e9 && v < 2.0e9)) return 0;
    return static_cast<long>(v);
}

void setChanUnknown(void*, long, int) { invalidFunction("setChanUnknown( void *, long chan_val, int chan_index )"); }

// Returns 0 after the message, the same answer as an empty channel.
long getChanUnknown(const void*, int) {
    invalidFunction("getChanUnknown( void *, int chan_index )");
    return 0;
}

void multiplyAlphaUnknown(void*, long) { invalidFunction("multiplyAlphaUnknown( void *, long )"); }

namespace {

long floatScaleNotImplemented(float) {
    printNotImplemented();
    return 0;
}

}  // namespace

const PixSetChanFn pixSetChanTable[14] = {&setChanUnknown, &setChanByte, &setChanByte, &setChanByte, &setChanByte,
                                          &setChanByte,    &setChanByte, &setChanByte, &setChanByte, &setChanByte,
                                          &setChanByte,    &setChanByte, &setChanByte, &setChanByte};
const PixGetChanFn pixGetChanTable[14] = {&getChanUnknown, &getChanByte, &getChanByte, &getChanByte, &getChanByte,
                                          &getChanByte,    &getChanByte, &getChanByte, &getChanByte, &getChanByte,
                                          &getChanByte,    &getChanByte, &getChanByte, &getChanByte};
// GRAY8 (index 2) shares the message routine with UNKNOWN because its single byte is the grey
// level, not an alpha. CMYKA8 (index 12) has its own routine.
const PixMultiplyAlphaFn pixMultiplyAlphaTable[14] = {
    &multiplyAlphaUnknown, &multiplyAlphaByte, &multiplyAlphaUnknown, &multiplyAlphaByte, &multiplyAlphaByte,
    &multiplyAlphaByte,    &multiplyAlphaByte, &multiplyAlphaByte,    &multiplyAlphaByte, &multiplyAlphaByte,
    &multiplyAlphaByte,    &multiplyAlphaByte, &multiplyAlphaCmyka8,  &multiplyAlphaByte};
const PixFloatScaleFn pixFloatScaleTable[14] = {
    &floatScaleNotImplemented, &floatToChanValue, &floatToChanValue, &floatToChanValue, &floatToChanValue,
    &floatToChanValue,         &floatToChanValue, &floatToChanValue, &floatToChanValue, &floatToChanValue,
    &floatToChanValue,         &floatToChanValue, &floatToChanValue, &floatToChanValue};
// floatsToOpaquePixTable and the colour-component converters: color_access.cpp.

// ---- run converters -------------------------------------------------------------------------

void copyRun4(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
    // The test must come before the cast, since a negative count would become a huge size_t.
    // memmove allows source and destination to overlap.
    if (count > 0) std::memmove(destination, source, static_cast<std::size_t>(count) * 4);
}
void copyRun5(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
    if (count > 0) std::memmove(destination, source, static_cast<std::size_t>(count) * 5);
}
void copyRun2(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
    if (count > 0) std::memmove(destination, source, static_cast<std::size_t>(count) * 2);
}

namespace {

// Chooses the cell for one pair of types at compile time. The equal-type cases come first, so
// those cells are whole-pixel copies, alpha included, whatever ALPHA says. The if constexpr chain
// keeps runConvert from being instantiated for pairs that end in nullptr, such as any pair with an
// HSVA8 source.
template <bool ALPHA, Otype S, Otype D>
consteval RunConvertFn runCell() {
    using namespace pixkern;
    if constexpr (S == D && S == RGBA8) return &copyRun4;
    else if constexpr (S == D && S == CMYKA8) return &copyRun5;
    else if constexpr (S == D && S == GRAYA8) return &copyRun2;
    else if constexpr ((S == RGBA8 || S == CMYKA8) &&
                       (D == RGBA8 || isSingleChannel(D) || D == CMYKA8 || D == GRAYA8 || D == HSVA8))
        return &runConvert<S, D, ALPHA>;
    else if constexpr (S == GRAYA8 && (D == RGBA8 || D == CMYKA8 || D == HSVA8))
        return &runConvert<S, D, ALPHA>;
    else return nullptr;
}

template <bool ALPHA, std::size_t... I>
consteval std::array<RunConvertFn, 225> runTable(std::index_sequence<I...>) {
    // The flat index splits into source and destination: 27 gives 27 / 15 = 1 and 27 % 15 = 12,
    // the RGBA8 to CMYKA8 cell. Lookups must use the same layout.
    return {{runCell<ALPHA, static_cast<Otype>(I / 15), static_cast<Otype>(I % 15)>()...}};
}

}  // namespace

constinit const std::array<RunConvertFn, 225> runConvertTable = runTable<false>(std::make_index_sequence<225>{});
constinit const std::array<RunConvertFn, 225> runConvertAlphaTable = runTable<true>(std::make_index_sequence<225>{});

// ---- display modes ---------------------------------------------------------------------------

void rgba8ToGray(std::uint8_t* p) {
    // The result is truncated, so regrouping the floating-point sum could move a pixel by one
    // level. R, G, B of 100, 200, 50 give 118 + 5.5 + 30 = 153.5, stored as 153.
    const auto g = static_cast<std::uint8_t>(static_cast<std::int64_t>((0.59 * p[2] + 0.11 * p[3]) + 0.3 * p[1]));
    p[1] = p[2] = p[3] = g;
}
void rgba8ToRedOnly(std::uint8_t* p) { p[2] = p[3] = 0; }
void rgba8ToGreenOnly(std::uint8_t* p) { p[1] = p[3] = 0; }
void rgba8ToBlueOnly(std::uint8_t* p) { p[1] = p[2] = 0; }
// Takes 255 minus red as the ink and shows it as equal green and blue: red 200 becomes 0, 55, 55.
// This works straight on the RGB bytes, whereas the block routine goes through the CMYKA
// conversion, so the two need not agree. Magenta and yellow follow the same pattern with green and
// blue.
void rgba8ToCyanOnly(std::uint8_t* p) {
    const std::uint8_t c = p[1];
    p[1] = 0;
    p[2] = p[3] = static_cast<std::uint8_t>(255 - c);
}
void rgba8ToMagentaOnly(std::uint8_t* p) {
    const std::uint8_t m = p[2];
    p[2] = 0;
    p[1] = p[3] = static_cast<std::uint8_t>(255 - m);
}
void rgba8ToYellowOnly(std::uint8_t* p) {
    const std::uint8_t y = p[3];
    p[3] = 0;
    p[1] = p[2] = static_cast<std::uint8_t>(255 - y);
}

namespace {

template <int K>
void rgba8ToHsvChannelOnly(std::uint8_t* p) {
    // The conversion goes into a scratch pixel because p is its input. The chosen byte (1 hue, 2
    // saturation, 3 value) is then spread over R, G and B, giving a grey picture of that channel.
    std::uint8_t hsv[4] = {0, 0, 0, 0};
    rgba8ToHsva8(p, hsv);
    p[1] = p[2] = p[3] = hsv[K];
}

}  // namespace

void rgba8ToHueOnly(std::uint8_t* p) { rgba8ToHsvChannelOnly<1>(p); }
void rgba8ToSaturationOnly(std::uint8_t* p) { rgba8ToHsvChannelOnly<2>(p); }
void rgba8ToValueOnly(std::uint8_t* p) { rgba8ToHsvChannelOnly<3>(p); }
// Does the same work as platePixel<0>, which serves the block form of this mode.
void rgba8ToCmyk(std::uint8_t* p) {
    std::uint8_t cmyk[5];
    rgbaToCmyka(p, cmyk);
    cmykaToRgba(cmyk, p);
}

// ---- plate previews ---------------------------------------------------------------------------

namespace {

// One plate of the ink: K is the byte of the ink kept (1 C, 2 M, 3 Y), 0 for
// all four inks.
template <int K>
inline void platePixel(std::uint8_t* p) {
    std::uint8_t cmyk[5];
    rgbaToCmyka(p, cmyk);
    if constexpr (K != 0) {
        // Clears the black at index 4 together with the two unwanted inks, but leaves the alpha at
        // index 0 for the conversion back. For K = 2, bytes 1, 3 and 4 are cleared.
        for (int i = 1; i <= 4; ++i)
            if (i != K) cmyk[i] = 0;
    }
    cmykaToRgba(cmyk, p);
}

// K is a template argument so that each plate has its own plain function to hand to eachRow, with
// no test of K per pixel.
template <int K>
void plateRow(std::uint8_t* row, long columns) {
    for (long i = 0; i < columns; ++i) platePixel<K>(row + 4 * i);
}

// The luminance into R, G, B: the same double-precision weights as
// pixelLuminance. Each pixel is taken as one little-endian 32-bit word
// (A | R << 8 | G << 16 | B << 24), so that the row vectorises on 32-bit
// lanes.
PIXKERN_INLINE void greyRowBody(std::uint8_t* __restrict row, long columns) {
    for (long i = 0; i < columns; ++i) {
        std::uint32_t w;
        // Copying through memcpy avoids any alignment demand on the row and any aliasing trouble
        // with the byte buffer.
        std::memcpy(&w, row + 4 * i, 4);
        const std::int32_t g = pixarith::luminance(static_cast<std::int32_t>(w >> 8 & 255u),
                                                   static_cast<std::int32_t>(w >> 16 & 255u),
                                                   static_cast<std::int32_t>(w >> 24));
        // The multiplication repeats the grey byte in the three colour positions: 0x99 becomes
        // 0x99999900. The low byte of the old word, the alpha, is put back unchanged.
        w = (w & 255u) | (static_cast<std::uint32_t>(g) & 255u) * 0x01010100u;
        std::memcpy(row + 4 * i, &w, 4);
    }
}

void greyRow(std::uint8_t* __restrict row, long columns) { greyRowBody(row, columns); }
#if PIXKERN_WIDE_VECTORS
// Same body compiled for AVX2, so it may run only on a processor that has those instructions;
// blockrgba8ToGray makes that choice through useWideVectors.
__attribute__((target("avx2"))) void greyRowWide(std::uint8_t* __restrict row, long columns) {
    greyRowBody(row, columns);
}
#endif

template <class RowFn>
void eachRow(std::uint8_t* buffer, long rows, long columns, long row_step, RowFn row_fn) {
    if (rows <= 0 || columns <= 0) return;
    // Contiguous rows are one run.
    if (row_step == 4 * columns) {
        row_fn(buffer, rows * columns);
        return;
    }
    for (long r = 0; r < rows; ++r) row_fn(buffer + r * row_step, columns);
}

}  // namespace

void blockrgba8ToCmyk(std::uint8_t* buffer, long rows, long columns, long row_step, long) {
    eachRow(buffer, rows, columns, row_step, &plateRow<0>);
}
void blockrgba8ToCyanOnly(std::uint8_t* buffer, long rows, long columns, long row_step, long) {
    eachRow(buffer, rows, columns, row_step, &plateRow<1>);
}
void blockrgba8ToMagentaOnly(std::uint8_t* buffer, long rows, long columns, long row_step, long) {
    eachRow(buffer, rows, columns, row_step, &plateRow<2>);
}
void blockrgba8ToYellowOnly(std::uint8_t* buffer, long rows, long columns, long row_step, long) {
    eachRow(buffer, rows, columns, row_step, &plateRow<3>);
}
void blockrgba8ToGray(std::uint8_t* buffer, long rows, long columns, long row_step, long) {
#if PIXKERN_WIDE_VECTORS
    eachRow(buffer, rows, columns, row_step, pixkern::useWideVectors ? &greyRowWide : &greyRow);
#else
    eachRow(buffer, rows, columns, row_step, &greyRow);
#endif
}

namespace {

// Keeps the picture as it is but prints a message, while displayNothing is the silent choice for
// modes that need no change.
void displayNotImplemented(std::uint8_t*) { printNotImplemented(); }
void displayNothing(std::uint8_t*) {}
void blockDisplayNotImplemented(std::uint8_t*, long, long, long, long) { printNotImplemented(); }
void blockDisplayNothing(std::uint8_t*, long, long, long, long) {}

// Cells start as null, and the single-channel types 3 to 11 are never filled in, so their rows
// stay null in every mode.
consteval std::array<PixDisplayFn, 14 * 13> makePixDisplay() {
    std::array<PixDisplayFn, 14 * 13> t{};
    for (int mode = 0; mode < 13; ++mode) {
        t[UNKNOWN * 13 + mode] = &displayNotImplemented;
        t[GRAY8 * 13 + mode] = &displayNotImplemented;
        t[CMYKA8 * 13 + mode] = &displayNothing;
        t[GRAYA8 * 13 + mode] = &displayNothing;
    }
    // The position in this list is the mode number, so the order must stay in step with the modes
    // set by hand in makeBlockDisplay.
    const PixDisplayFn row1[13] = {&displayNotImplemented, &displayNothing,        &rgba8ToGray,
                                   &rgba8ToRedOnly,        &rgba8ToGreenOnly,      &rgba8ToBlueOnly,
                                   &rgba8ToCyanOnly,       &rgba8ToMagentaOnly,    &rgba8ToYellowOnly,
                                   &rgba8ToHueOnly,        &rgba8ToSaturationOnly, &rgba8ToValueOnly,
                                   &rgba8ToCmyk};
    for (int mode = 0; mode < 13; ++mode) t[RGBA8 * 13 + mode] = row1[mode];
    return t;
}

consteval std::array<BlockDisplayFn, 14 * 13> makeBlockDisplay() {
    std::array<BlockDisplayFn, 14 * 13> t{};
    for (int mode = 0; mode < 13; ++mode) {
        t[UNKNOWN * 13 + mode] = &blockDisplayNotImplemented;
        t[GRAY8 * 13 + mode] = &blockDisplayNotImplemented;
        t[CMYKA8 * 13 + mode] = &blockDisplayNothing;
        t[GRAYA8 * 13 + mode] = &blockDisplayNothing;
    }
    // Modes 3 to 5 and 9 to 11 stay null here, although pixDisplayTable has per-pixel routines for
    // them. RGBA8 with mode 8 lands at 1 * 13 + 8 = 21 in both tables.
    t[RGBA8 * 13 + 0] = &blockDisplayNotImplemented;
    t[RGBA8 * 13 + 1] = &blockDisplayNothing;
    t[RGBA8 * 13 + 2] = &blockrgba8ToGray;
    t[RGBA8 * 13 + 6] = &blockrgba8ToCyanOnly;
    t[RGBA8 * 13 + 7] = &blockrgba8ToMagentaOnly;
    t[RGBA8 * 13 + 8] = &blockrgba8ToYellowOnly;
    t[RGBA8 * 13 + 12] = &blockrgba8ToCmyk;
    return t;
}

}  // namespace

constinit const std::array<PixDisplayFn, 14 * 13> pixDisplayTable = makePixDisplay();
constinit const std::array<BlockDisplayFn, 14 * 13> blockDisplayTable = makeBlockDisplay();
