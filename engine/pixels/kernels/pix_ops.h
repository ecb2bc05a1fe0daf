// Pixel operation codes and the two kernel tables.
//
// All pixel arithmetic is done by kernels chosen from pixOpTable (one pixel
// per call) and blockOpTable (a rectangle per call) by (source type,
// destination type, operation); callers never name a kernel. Both tables have
// 14 x 14 x 38 cells at index source * 532 + destination * 38 + operation. A
// cell holds a kernel, notImplemented (a console message, nothing changed), a
// do-nothing routine, or nothing (null).
//
// Driving a triple: take both cells; when the block cell is not null call it
// once for the whole run or rectangle, otherwise call the per-pixel cell for
// every pixel in row-major order, stepping exactly as the block kernel would.
// Callers pass 0 for a value the operation does not use, and null or the
// source pixel for a colour it does not use.
//
// The tables are built at compile time from the kernel families; reading them
// needs no initialisation and no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/pixels/color/pix_types.h"

enum PIX_OP : std::int32_t {
    OP_COPY_COLOR = 0,
    OP_COPY = 1,
    OP_SCALE = 2,
    OP_COPY_IN = 3,
    OP_COPY_OUT = 4,
    OP_FILL = 5,
    OP_FILL_IN = 6,
    OP_FILL_OUT = 7,
    OP_COPY_OPACITY = 8,
    OP_COPY_OPACITY_IN = 9,
    OP_COPY_OPACITY_OUT = 10,
    OP_FILL_OPACITY = 11,
    OP_FILL_OPACITY_IN = 12,
    OP_FILL_OPACITY_OUT = 13,
    OP_OVER = 14,
    OP_OVER_IN = 15,
    OP_OVER_OUT = 16,
    OP_BLEND = 17,
    OP_BLEND_IN = 18,
    OP_BLEND_OUT = 19,
    OP_OVER_OPACITY = 20,
    OP_OVER_OPACITY_IN = 21,
    OP_OVER_OPACITY_OUT = 22,
    OP_BLEND_OPACITY = 23,
    OP_BLEND_OPACITY_IN = 24,
    OP_BLEND_OPACITY_OUT = 25,
    OP_LOAD_IN = 26,
    OP_LOAD_COLOR_IN = 27,
    OP_LOAD_COLOR_OUT = 28,
    OP_LOAD_IN_OPACITY = 29,
    OP_LOAD_COLOR_IN_OPACITY = 30,
    OP_LOAD_COLOR_OUT_OPACITY = 31,
    OP_MASK = 32,
    OP_MASK_OUT = 33,
    OP_LUMINANCE = 34,
    OP_XOR = 35,
    OP_LIGHTEN = 36,
    OP_BRIGHTEN = 37,
};

inline constexpr int PIX_OP_COUNT = 38;
inline constexpr std::size_t PIX_OP_CELLS = 14 * 14 * 38;

// Per-pixel kernel: the destination pixel is changed in place. The value is
// the operation's opacity or parameter; the colour is read in the layout its
// kernel family states.
using PixKernel = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                           const std::uint8_t* color);

// Block kernel: rows outside, columns inside. Each row starts from the current
// row starts of source and destination and from the colour argument itself;
// within a row the destination, source and colour advance by their column
// steps, after a row destination and source advance by their row steps. Steps
// are in bytes and may be negative or zero. rows <= 0 or columns <= 0 does
// nothing.
using BlockKernel = void (*)(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                             const std::uint8_t* color, std::int32_t rows, std::int32_t columns,
                             std::ptrdiff_t dest_row_step, std::ptrdiff_t dest_col_step,
                             std::ptrdiff_t source_row_step, std::ptrdiff_t source_col_step,
                             std::ptrdiff_t color_col_step);

extern const std::array<PixKernel, PIX_OP_CELLS> pixOpTable;
extern const std::array<BlockKernel, PIX_OP_CELLS> blockOpTable;

constexpr std::size_t pixOpIndex(Otype source, Otype destination, std::int32_t op) {
    return static_cast<std::size_t>(source) * 532u + static_cast<std::size_t>(destination) * 38u +
           static_cast<std::size_t>(op);
}

// The text notImplemented writes (no line end).
inline constexpr const char* MSG_NOT_IMPLEMENTED = "This operation is not yet implemented..";

// Writes MSG_NOT_IMPLEMENTED to standard output, flushes it and returns; the
// pixels are not touched and nothing is reported on the status stack.
void notImplemented(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                    const std::uint8_t* color);
void blockNotImplemented(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                         const std::uint8_t* color, std::int32_t rows, std::int32_t columns,
                         std::ptrdiff_t dest_row_step, std::ptrdiff_t dest_col_step,
                         std::ptrdiff_t source_row_step, std::ptrdiff_t source_col_step,
                         std::ptrdiff_t color_col_step);
// Returns at once.
void doNothing(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
               const std::uint8_t* color);
void blockDoNothing(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                    const std::uint8_t* color, std::int32_t rows, std::int32_t columns,
                    std::ptrdiff_t dest_row_step, std::ptrdiff_t dest_col_step,
                    std::ptrdiff_t source_row_step, std::ptrdiff_t source_col_step,
                    std::ptrdiff_t color_col_step);

// The message alone, for the not-implemented cells of the registry tables.
void printNotImplemented();
