// The rows of the motion blur's whole-area pass: a plain loop over the
// bytes of a row, and on x86-64 the same sums written out for AVX2 (eight
// 32-bit sums a vector, four vectors a block of 32 bytes), taken where the
// processor has it. Both give the same bytes: every product is the exact
// (v x m) >> shift of the tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/effects/area/motion_blur.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define MOTION_ROW_AVX2 1
#include <immintrin.h>
#else
#define MOTION_ROW_AVX2 0
#endif

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Bytes a block: its sums stay in registers while every tap adds to them.
constexpr std::size_t BLOCK = 32;

// The byte of a sum: min(sum >> 16, 255), and 255 for an alpha byte whose
// sum is the opaque one.
inline u8 rowByte(u32 sum, u32 opaque, const u8* alpha_lanes, std::size_t j) noexcept {
    if (alpha_lanes && alpha_lanes[j] && sum == opaque) return 255;
    return static_cast<u8>(std::min<u32>(sum >> 16, 255));
}

void motionBlurRowPlain(const u8* window, u8* out, std::size_t from, std::size_t n, const MOTION_BLUR_TAP* taps,
                        std::size_t count, u32* sums, u32 opaque, const u8* alpha_lanes) noexcept {
    if (from >= n) return;
    u32* __restrict s = sums;
    const std::size_t rest = n - from;
    std::fill(s, s + rest, 0u);
    for (std::size_t k = 0; k < count; ++k) {
        const u8* __restrict src = window + taps[k].offset + from;
        const u32 m = taps[k].m, shift = taps[k].shift;
        for (std::size_t i = 0; i < rest; ++i) s[i] += (static_cast<u32>(src[i]) * m) >> shift;
    }
    for (std::size_t i = 0; i < rest; ++i) out[from + i] = rowByte(s[i], opaque, alpha_lanes, from + i);
}

#if MOTION_ROW_AVX2
// Eight 32-bit values of four vectors in the order they were summed, from
// the lane-wise packs: dwords (0, 4, 1, 5, 2, 6, 3, 7).
__attribute__((target("avx2"))) inline __m256i packInOrder(__m256i a, __m256i b, __m256i c, __m256i d,
                                                           bool is_signed) noexcept {
    const __m256i ab = is_signed ? _mm256_packs_epi32(a, b) : _mm256_packus_epi32(a, b);
    const __m256i cd = is_signed ? _mm256_packs_epi32(c, d) : _mm256_packus_epi32(c, d);
    const __m256i bytes = is_signed ? _mm256_packs_epi16(ab, cd) : _mm256_packus_epi16(ab, cd);
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

template <bool MEND>
__attribute__((target("avx2"))) std::size_t motionBlurRowAvx2(const u8* window, u8* out, std::size_t n,
                                                              const MOTION_BLUR_TAP* taps, std::size_t count,
                                                              u32 opaque, const u8* alpha_lanes) noexcept {
    const __m256i opaque_sum = _mm256_set1_epi32(static_cast<int>(opaque));
    std::size_t j = 0;
    for (; j + BLOCK <= n; j += BLOCK) {
        __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < count; ++k) {
            const u8* src = window + taps[k].offset + j;
            const __m256i m = _mm256_set1_epi32(static_cast<int>(taps[k].m));
            const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(taps[k].shift));
            const __m256i v0 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
            const __m256i v1 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8)));
            const __m256i v2 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 16)));
            const __m256i v3 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 24)));
            a0 = _mm256_add_epi32(a0, _mm256_srl_epi32(_mm256_mullo_epi32(v0, m), shift));
            a1 = _mm256_add_epi32(a1, _mm256_srl_epi32(_mm256_mullo_epi32(v1, m), shift));
            a2 = _mm256_add_epi32(a2, _mm256_srl_epi32(_mm256_mullo_epi32(v2, m), shift));
            a3 = _mm256_add_epi32(a3, _mm256_srl_epi32(_mm256_mullo_epi32(v3, m), shift));
        }
        __m256i bytes = packInOrder(_mm256_srli_epi32(a0, 16), _mm256_srli_epi32(a1, 16), _mm256_srli_epi32(a2, 16),
                                    _mm256_srli_epi32(a3, 16), false);
        if constexpr (MEND) {
            const __m256i full =
                packInOrder(_mm256_cmpeq_epi32(a0, opaque_sum), _mm256_cmpeq_epi32(a1, opaque_sum),
                            _mm256_cmpeq_epi32(a2, opaque_sum), _mm256_cmpeq_epi32(a3, opaque_sum), true);
            const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha_lanes + j));
            bytes = _mm256_or_si256(bytes, _mm256_and_si256(full, lanes));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), bytes);
    }
    return j;
}
#endif

}  // namespace

void motionBlurRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, const MOTION_BLUR_TAP* taps,
                   std::size_t count, std::uint32_t* sums, std::uint32_t opaque,
                   const std::uint8_t* alpha_lanes) noexcept {
    std::size_t done = 0;
#if MOTION_ROW_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = alpha_lanes ? motionBlurRowAvx2<true>(window, out, n, taps, count, opaque, alpha_lanes)
                           : motionBlurRowAvx2<false>(window, out, n, taps, count, opaque, alpha_lanes);
#endif
    motionBlurRowPlain(window, out, done, n, taps, count, sums, opaque, alpha_lanes);
}
