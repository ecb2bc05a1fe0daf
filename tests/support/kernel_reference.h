// The scalar reference of the kernel cells, typed again from the kernel
// tables' descriptions (kernel_reference.cpp, kernel_channel_reference.cpp
// beside this header), for the tests of the routines that drive kernels over tiles,
// lists and buffers.
#pragma once

#include <cstdint>

namespace kernelref {

// The reciprocals of 255, 255^2, 255^3 and 255^4 as the kernels hold them:
// single precision, widened.
inline const double R1 = static_cast<float>(1.0 / 255.0);
inline const double R2 = static_cast<float>(1.0 / 65025.0);
inline const double R3 = static_cast<float>(1.0 / 16581375.0);
inline const double R4 = static_cast<float>(1.0 / 4228250625.0);
// A byte truncated from a value, as the kernels store one.
inline std::uint8_t t(double x) { return static_cast<std::uint8_t>(static_cast<std::int64_t>(x)); }

// The reference of this file's own cells (RGBA8 and CMYKA8 pixels and
// blocks, grey masks, conversions), without the channel reference: false for
// a cell it does not cover.
bool cellReference(bool block, int s, int d, int op, const std::uint8_t* S, std::uint8_t* D, int v,
                   const std::uint8_t* C);
// One pixel of a same-type block cell of n bytes a pixel (RGBA8 or CMYKA8).
void sameTypeBlockReference(int n, int op, const std::uint8_t* S, std::uint8_t* D, int v, const std::uint8_t* C);

}  // namespace kernelref

// Applies the reference of the per-pixel (block FALSE) or block cell (s, d,
// op) to D and answers true, or answers false for a cell it does not cover.
// C is the colour the kernel is given (null, or the source itself, for "no
// colour").
bool kernelReference(bool block, int s, int d, int op, const std::uint8_t* S, std::uint8_t* D, int v,
                     const std::uint8_t* C);
