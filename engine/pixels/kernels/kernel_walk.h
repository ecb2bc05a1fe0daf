// The one walker every block kernel runs on.
//
// A block family gives, per operation, a struct K with
//   static constexpr int SB, DB;     // source and destination pixel bytes
//   static constexpr bool COLOR;     // whether the colour operand is read
//   static void px(const u8* s, u8* d, std::int32_t v, const u8* c);
// and blockKernel<K> walks the rectangle: rows outside, columns inside, the
// colour restarting at its argument on every row. px is inlined into the row
// loops; no routine is called per pixel. When a row's source and destination
// are contiguous and do not overlap, the row runs through a loop whose
// pointers are restrict-qualified with compile-time pixel strides, which the
// compiler vectorises; any other row (strided, reversed, overlapping) runs
// through the general loop with the same px.
//
// A family may also give contiguous rows vector loops of its own (see
// kernel_vector_rows.h):
//   static bool rowWidest(s, d, v, c, c_step, n); // AVX-512 (BW and VL)
//   static bool rowWide(s, d, v, c, c_step, n);   // AVX2
//   static bool rowBase(s, d, v, c, c_step, n);   // baseline
// each false when it leaves the row to the loop of px (rowWidest: to the
// AVX2 pass). Which loop runs is chosen once per row.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace pixkern {

using u8 = std::uint8_t;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PIXKERN_WIDE_VECTORS 1
#define PIXKERN_INLINE __attribute__((always_inline)) inline
#else
#define PIXKERN_WIDE_VECTORS 0
#define PIXKERN_INLINE inline
#endif

template <class K>
PIXKERN_INLINE void rowLoop(const u8* __restrict s, u8* __restrict d, std::int32_t v, const u8* __restrict c,
                            std::ptrdiff_t c_step, std::int32_t n) {
    if constexpr (K::COLOR) {
        if (c_step == 0) {
            for (std::int32_t i = 0; i < n; ++i) K::px(s + i * K::SB, d + i * K::DB, v, c);
        } else {
            for (std::int32_t i = 0; i < n; ++i) K::px(s + i * K::SB, d + i * K::DB, v, c + i * c_step);
        }
    } else {
        for (std::int32_t i = 0; i < n; ++i) K::px(s + i * K::SB, d + i * K::DB, v, nullptr);
    }
}

template <class K>
concept HasVectorRows = requires(const u8* s, u8* d, std::int32_t v, const u8* c, std::ptrdiff_t c_step,
                                 std::int32_t n) {
    { K::rowWide(s, d, v, c, c_step, n) } -> std::same_as<bool>;
    { K::rowBase(s, d, v, c, c_step, n) } -> std::same_as<bool>;
};

template <class K>
void rowContiguous(const u8* __restrict s, u8* __restrict d, std::int32_t v, const u8* __restrict c,
                   std::ptrdiff_t c_step, std::int32_t n) {
    if constexpr (HasVectorRows<K>) {
        if (K::rowBase(s, d, v, c, c_step, n)) return;
    }
    rowLoop<K>(s, d, v, c, c_step, n);
}

#if PIXKERN_WIDE_VECTORS
// The same row loop compiled for AVX2, chosen at run time on processors that
// have it (the loop is the same source; only the vector width differs). Never
// inlined, so that the AVX-512 rows that hand a row back to it do not compile
// its loop of px for AVX-512.
template <class K>
__attribute__((target("avx2"), noinline)) void rowContiguousWide(const u8* __restrict s, u8* __restrict d, std::int32_t v,
                                                      const u8* __restrict c, std::ptrdiff_t c_step,
                                                      std::int32_t n) {
    if constexpr (HasVectorRows<K>) {
        if (K::rowWide(s, d, v, c, c_step, n)) return;
    }
    rowLoop<K>(s, d, v, c, c_step, n);
}

template <class K>
concept HasWidestRows = requires(const u8* s, u8* d, std::int32_t v, const u8* c, std::ptrdiff_t c_step,
                                 std::int32_t n) {
    { K::rowWidest(s, d, v, c, c_step, n) } -> std::same_as<bool>;
};

// The family's AVX-512 row loop, on processors with AVX-512 BW and VL, for
// families that have one; a row it leaves takes the AVX2 pass, as do the
// families without (px loops are not compiled for AVX-512: only the
// hand-written rows gain from it).
template <class K>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) void rowContiguousWidest(
    const u8* __restrict s, u8* __restrict d, std::int32_t v, const u8* __restrict c, std::ptrdiff_t c_step,
    std::int32_t n) {
    if (!K::rowWidest(s, d, v, c, c_step, n)) rowContiguousWide<K>(s, d, v, c, c_step, n);
}
#endif

// True when the processor runs the wide (AVX2) row loops; tests may turn it
// off to check the baseline loops too.
extern bool useWideVectors;
// True when the processor also runs the widest (AVX-512 BW and VL) row loops;
// taken only together with useWideVectors, so turning that off gives the
// baseline loops whatever this holds.
extern bool useWidestVectors;
// True when the widest row loops may also use the byte permutes of AVX-512
// VBMI (the CMYKA8 rows do); taken only with useWidestVectors.
extern bool useBytePermutes;

template <class K>
inline void rowStrided(const u8* s, u8* d, std::int32_t v, const u8* c, std::ptrdiff_t s_step,
                       std::ptrdiff_t d_step, std::ptrdiff_t c_step, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        K::px(s, d, v, c);
        if (i + 1 < n) {
            s += s_step;
            d += d_step;
            if constexpr (K::COLOR) c += c_step;
        }
    }
}

// True when n contiguous source pixels and n contiguous destination pixels
// share a byte.
template <class K>
inline bool rowsOverlap(const u8* s, const u8* d, std::int32_t n) {
    const auto sb = reinterpret_cast<std::uintptr_t>(s), db = reinterpret_cast<std::uintptr_t>(d);
    const auto se = sb + static_cast<std::uintptr_t>(n) * K::SB, de = db + static_cast<std::uintptr_t>(n) * K::DB;
    return sb < de && db < se;
}

template <class K>
void blockKernel(const u8* s, u8* d, std::int32_t v, const u8* c, std::int32_t rows, std::int32_t columns,
                 std::ptrdiff_t d_row, std::ptrdiff_t d_col, std::ptrdiff_t s_row, std::ptrdiff_t s_col,
                 std::ptrdiff_t c_col) {
    if (rows <= 0 || columns <= 0) return;
    // No colour given: every pixel of the source serves as its own colour.
    const bool own_color = K::COLOR && c == nullptr;
    if (own_color) c_col = s_col;
    const bool contiguous = d_col == K::DB && s_col == K::SB;
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* row_c = own_color ? s : c;
        if (contiguous && !rowsOverlap<K>(s, d, columns)) {
#if PIXKERN_WIDE_VECTORS
            if (useWideVectors) {
                bool taken = false;
                if constexpr (HasWidestRows<K>) {
                    if (useWidestVectors) {
                        rowContiguousWidest<K>(s, d, v, row_c, c_col, columns);
                        taken = true;
                    }
                }
                if (!taken) rowContiguousWide<K>(s, d, v, row_c, c_col, columns);
            } else {
                rowContiguous<K>(s, d, v, row_c, c_col, columns);
            }
#else
            rowContiguous<K>(s, d, v, row_c, c_col, columns);
#endif
        } else {
            rowStrided<K>(s, d, v, row_c, s_col, d_col, c_col, columns);
        }
        if (r + 1 < rows) {
            s += s_row;
            d += d_row;
        }
    }
}

}  // namespace pixkern
