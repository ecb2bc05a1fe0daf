// Hand-written vector loops for contiguous rows of the block kernels.
//
// The row code lives once, in kernel_vector_rows.inc, written over a vector
// width and a few processor primitives; this header compiles it three times:
//   rows_widest  64-byte vectors, AVX-512 BW and VL (chosen at run time)
//   rows_wide    32-byte vectors, AVX2 (chosen at run time, as the walker does)
//   rows_base    16-byte vectors, SSE2 (every x86-64 processor)
// and a fourth time, rows_permute, as rows_widest with the byte permutes of
// AVX-512 VBMI, which only the CMYKA8 layout uses (its five-byte pixels are
// read and written in one piece instead of four); only the CMYKA8 rows are
// instantiated from it.
// Every pass gives the same bytes as the kernel's px for every operand: the
// .inc file states, formula by formula, why its lane arithmetic is exact; the
// pixel-kernel tests check each form over its whole domain and run rows of
// every pair of alphas, and runs of clear and opaque pixels, through both.
//
// A row function returns false when it leaves the row to the walker's loop of
// px (an operation without a vector form, a value or colour step the vector
// form does not take, a layout the width cannot carry); it decides this once
// per row, never per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_ops.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define PIXKERN_VECTOR_ROWS 1
#include <immintrin.h>
#else
#define PIXKERN_VECTOR_ROWS 0
#endif

#if PIXKERN_VECTOR_ROWS
namespace pixkern {

#define PIXROWS_VBMI 0
namespace rows_base {
#define PIXROWS_BYTES 16
#include "engine/pixels/kernels/kernel_vector_rows.inc"
#undef PIXROWS_BYTES
}  // namespace rows_base

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace rows_wide {
#define PIXROWS_BYTES 32
#include "engine/pixels/kernels/kernel_vector_rows.inc"
#undef PIXROWS_BYTES
}  // namespace rows_wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl")
#endif
namespace rows_widest {
#define PIXROWS_BYTES 64
#include "engine/pixels/kernels/kernel_vector_rows.inc"
#undef PIXROWS_BYTES
}  // namespace rows_widest
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")
#endif
#undef PIXROWS_VBMI
#define PIXROWS_VBMI 1
namespace rows_permute {
#define PIXROWS_BYTES 64
#include "engine/pixels/kernels/kernel_vector_rows.inc"
#undef PIXROWS_BYTES
}  // namespace rows_permute
#undef PIXROWS_VBMI
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace pixkern
#endif
