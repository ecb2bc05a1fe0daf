// The rows of the motion blur's whole-area pass: plain loops over the bytes
// of a row, written so that the compiler turns them into vector code; on
// x86-64 they are also built for AVX2, chosen when the program loads, and
// written out for AVX-512 (sixteen 32-bit sums a vector), taken where the
// processor has it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/effects/area/motion_blur.h"

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define MOTION_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#define MOTION_ROW_WIDEST 1
#include <immintrin.h>
#else
#define MOTION_ROW_CLONES
#define MOTION_ROW_WIDEST 0
#endif

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Bytes a block: its sums stay in registers while every tap adds to them.
constexpr std::size_t BLOCK = 32;

}  // namespace

static MOTION_ROW_CLONES void motionBlurRowCloned(const std::uint8_t* window, std::uint8_t* out, std::size_t n,
                                                  const MOTION_BLUR_TAP* taps, std::size_t count,
                                                  std::uint32_t* sums) noexcept {
    std::size_t j = 0;
    for (; j + BLOCK <= n; j += BLOCK) {
        u32 acc[BLOCK] = {};
        for (std::size_t k = 0; k < count; ++k) {
            const u8* __restrict src = window + taps[k].offset + j;
            const u32 m = taps[k].m, shift = taps[k].shift;
            for (std::size_t i = 0; i < BLOCK; ++i) acc[i] += (static_cast<u32>(src[i]) * m) >> shift;
        }
        for (std::size_t i = 0; i < BLOCK; ++i) out[j + i] = static_cast<u8>(std::min<u32>(acc[i] >> 16, 255));
    }
    if (j == n) return;
    u32* __restrict s = sums;
    const std::size_t rest = n - j;
    std::fill(s, s + rest, 0u);
    for (std::size_t k = 0; k < count; ++k) {
        const u8* __restrict src = window + taps[k].offset + j;
        const u32 m = taps[k].m, shift = taps[k].shift;
        for (std::size_t i = 0; i < rest; ++i) s[i] += (static_cast<u32>(src[i]) * m) >> shift;
    }
    for (std::size_t i = 0; i < rest; ++i) out[j + i] = static_cast<u8>(std::min<u32>(s[i] >> 16, 255));
}

#if MOTION_ROW_WIDEST
// GCC's AVX-512 intrinsics start from undefined vectors it then warns of.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// 64 bytes at a time: four vectors of sixteen sums, each tap's bytes
// widened, multiplied by m, shifted and added; the sums shifted by 16 and
// narrowed with saturation (a sum never passes 255 x 65536 by more than the
// rounding of the weights); the rest through the row above.
__attribute__((target("avx512f"))) static void motionBlurRowWidest(const std::uint8_t* window, std::uint8_t* out,
                                                                  std::size_t n, const MOTION_BLUR_TAP* taps,
                                                                  std::size_t count, std::uint32_t* sums) noexcept {
    std::size_t j = 0;
    for (; j + 64 <= n; j += 64) {
        __m512i a0 = _mm512_setzero_si512(), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < count; ++k) {
            const u8* src = window + taps[k].offset + j;
            const __m512i m = _mm512_set1_epi32(static_cast<int>(taps[k].m));
            const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(taps[k].shift));
            const __m512i v0 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
            const __m512i v1 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)));
            const __m512i v2 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32)));
            const __m512i v3 = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48)));
            a0 = _mm512_add_epi32(a0, _mm512_srl_epi32(_mm512_mullo_epi32(v0, m), shift));
            a1 = _mm512_add_epi32(a1, _mm512_srl_epi32(_mm512_mullo_epi32(v1, m), shift));
            a2 = _mm512_add_epi32(a2, _mm512_srl_epi32(_mm512_mullo_epi32(v2, m), shift));
            a3 = _mm512_add_epi32(a3, _mm512_srl_epi32(_mm512_mullo_epi32(v3, m), shift));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm512_cvtusepi32_epi8(_mm512_srli_epi32(a0, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 16), _mm512_cvtusepi32_epi8(_mm512_srli_epi32(a1, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 32), _mm512_cvtusepi32_epi8(_mm512_srli_epi32(a2, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 48), _mm512_cvtusepi32_epi8(_mm512_srli_epi32(a3, 16)));
    }
    if (j < n) motionBlurRowCloned(window + j, out + j, n - j, taps, count, sums);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

void motionBlurRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, const MOTION_BLUR_TAP* taps,
                   std::size_t count, std::uint32_t* sums) noexcept {
#if MOTION_ROW_WIDEST
    static const bool widest = __builtin_cpu_supports("avx512f");
    if (widest) {
        motionBlurRowWidest(window, out, n, taps, count, sums);
        return;
    }
#endif
    motionBlurRowCloned(window, out, n, taps, count, sums);
}
