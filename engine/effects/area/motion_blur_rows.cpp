// The rows of the motion blur's whole-area pass: plain loops over the bytes
// of a row, written so that the compiler turns them into vector code; on
// x86-64 they are also built for AVX2, chosen when the program loads.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/effects/area/motion_blur.h"

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define MOTION_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MOTION_ROW_CLONES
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

void motionBlurRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, const MOTION_BLUR_TAP* taps,
                   std::size_t count, std::uint32_t* sums) noexcept {
    motionBlurRowCloned(window, out, n, taps, count, sums);
}
