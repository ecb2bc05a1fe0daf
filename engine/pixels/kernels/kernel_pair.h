// Driving one (source type, destination type, operation) triple of the kernel
// tables: the per-pixel cell and the block cell taken together.
//
// Every routine that runs a kernel over pixel vectors, tiles or buffers takes
// the pair once (kernelPairOf), before its walk, and hands each run or
// rectangle to runKernelPair: one call of the block cell when the table has
// one, otherwise the per-pixel cell for every pixel in row-major order,
// stepping exactly as the block kernel would (the colour restarting at its
// argument on every row). A pair whose two cells are both empty, or whose
// types lie outside the tables, does nothing: no empty cell is ever called.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/pixels/kernels/pix_ops.h"

struct KERNEL_PAIR {
    PixKernel pixel = nullptr;
    BlockKernel block = nullptr;

    bool isEmpty() const noexcept { return pixel == nullptr && block == nullptr; }
};

// The two cells of a triple; both null when a type lies outside 0..13 or the
// operation outside 0..37.
inline KERNEL_PAIR kernelPairOf(Otype source, Otype destination, std::int32_t op) noexcept {
    if (source < 0 || source >= PIX_KERNEL_TYPES || destination < 0 || destination >= PIX_KERNEL_TYPES || op < 0 ||
        op >= PIX_OP_COUNT) {
        return {};
    }
    const std::size_t i = pixOpIndex(source, destination, op);
    return {pixOpTable[i], blockOpTable[i]};
}

// Runs the pair over rows x columns pixels in the block call form of
// pix_ops.h (steps in bytes).
inline void runKernelPair(const KERNEL_PAIR& pair, const std::uint8_t* source, std::uint8_t* destination,
                          std::int32_t value, const std::uint8_t* color, std::int32_t rows, std::int32_t columns,
                          std::ptrdiff_t dest_row_step, std::ptrdiff_t dest_col_step,
                          std::ptrdiff_t source_row_step, std::ptrdiff_t source_col_step,
                          std::ptrdiff_t color_col_step = 0) {
    if (rows <= 0 || columns <= 0) return;
    if (pair.block) {
        pair.block(source, destination, value, color, rows, columns, dest_row_step, dest_col_step, source_row_step,
                   source_col_step, color_col_step);
        return;
    }
    if (!pair.pixel) return;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* s = source + r * source_row_step;
        std::uint8_t* d = destination + r * dest_row_step;
        for (std::int32_t i = 0; i < columns; ++i) {
            pair.pixel(s + i * source_col_step, d + i * dest_col_step, value, color ? color + i * color_col_step : nullptr);
        }
    }
}
