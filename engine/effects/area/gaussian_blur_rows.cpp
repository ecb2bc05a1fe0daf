// The rows of the gaussian blur's separable pass: plain loops over the bytes
// of a row (every byte of a pixel alike), a chunk of bytes at a time so that
// the sums stay in the first-level cache, written so that the compiler turns
// them into vector code; on x86-64 they are also built for AVX2, the
// processor's best chosen when the program loads.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/effects/area/gaussian_blur.h"

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define GAUSSIAN_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define GAUSSIAN_ROW_CLONES
#endif

namespace {

using u8 = std::uint8_t;
using i32 = std::int32_t;

constexpr std::size_t CHUNK = 512;
constexpr int S = GAUSSIAN_LINE_SHIFT;

}  // namespace

static GAUSSIAN_ROW_CLONES void linearRowCloned(const u8* const* lines, const i32* q, const i32* b, i32 taps, u8* out,
                                                std::size_t n) noexcept {
    alignas(32) i32 sums[CHUNK];
    for (std::size_t start = 0; start < n; start += CHUNK) {
        const std::size_t count = std::min(CHUNK, n - start);
        {
            const u8* __restrict l = lines[0] + start;
            const i32 q0 = q[0], b0 = b[0];
            for (std::size_t i = 0; i < count; ++i) sums[i] = (l[i] * q0 + b0) >> S;
        }
        i32 t = 1;
        // Four taps a sweep over the sums, then the rest one by one.
        for (; t + 3 < taps; t += 4) {
            const u8* __restrict l0 = lines[t] + start;
            const u8* __restrict l1 = lines[t + 1] + start;
            const u8* __restrict l2 = lines[t + 2] + start;
            const u8* __restrict l3 = lines[t + 3] + start;
            const i32 q0 = q[t], q1 = q[t + 1], q2 = q[t + 2], q3 = q[t + 3];
            const i32 b0 = b[t], b1 = b[t + 1], b2 = b[t + 2], b3 = b[t + 3];
            for (std::size_t i = 0; i < count; ++i)
                sums[i] += ((l0[i] * q0 + b0) >> S) + ((l1[i] * q1 + b1) >> S) + ((l2[i] * q2 + b2) >> S) +
                           ((l3[i] * q3 + b3) >> S);
        }
        for (; t < taps; ++t) {
            const u8* __restrict l = lines[t] + start;
            const i32 qt = q[t], bt = b[t];
            for (std::size_t i = 0; i < count; ++i) sums[i] += (l[i] * qt + bt) >> S;
        }
        u8* __restrict o = out + start;
        for (std::size_t i = 0; i < count; ++i) o[i] = static_cast<u8>(sums[i] >> 2);
    }
}

static GAUSSIAN_ROW_CLONES void tableRowCloned(const u8* const* lines, const i32* const* tables, i32 taps, u8* out,
                                               std::size_t n) noexcept {
    alignas(32) i32 sums[CHUNK];
    for (std::size_t start = 0; start < n; start += CHUNK) {
        const std::size_t count = std::min(CHUNK, n - start);
        for (std::size_t i = 0; i < count; ++i) sums[i] = 0;
        for (i32 t = 0; t < taps; ++t) {
            const u8* __restrict l = lines[t] + start;
            const i32* __restrict table = tables[t];
            for (std::size_t i = 0; i < count; ++i) sums[i] += table[l[i]];
        }
        u8* __restrict o = out + start;
        for (std::size_t i = 0; i < count; ++i) o[i] = static_cast<u8>(sums[i] >> 2);
    }
}

void gaussianLinearRow(const std::uint8_t* const* lines, const std::int32_t* q, const std::int32_t* b,
                       std::int32_t taps, std::uint8_t* out, std::size_t n) noexcept {
    if (taps <= 0 || n == 0) return;
    linearRowCloned(lines, q, b, taps, out, n);
}

void gaussianTableRow(const std::uint8_t* const* lines, const std::int32_t* const* tables, std::int32_t taps,
                      std::uint8_t* out, std::size_t n) noexcept {
    if (taps <= 0 || n == 0) return;
    tableRowCloned(lines, tables, taps, out, n);
}

bool gaussianLineOf(const std::int32_t* products, std::int32_t* q, std::int32_t* b) noexcept {
    // For a bias B the slope Q must meet every value's bounds:
    // products[v] x 2^S <= v Q + B < (products[v] + 1) x 2^S.
    constexpr std::int64_t one = std::int64_t{1} << S;
    if (products[0] != 0) return false;
    for (std::int64_t step = 0; step < 18; ++step) {
        // Biases from a half down and up around it.
        const std::int64_t bias = (one / 2 + (step % 2 ? -1 : 1) * (step / 2) * (one / 16)) % one;
        if (bias < 0) continue;
        std::int64_t low = 0, high = std::int64_t{1} << 30;
        for (std::int64_t v = 1; v < 256 && low <= high; ++v) {
            const std::int64_t p = products[v];
            // ceil((p 2^S - B) / v) and floor(((p + 1) 2^S - B - 1) / v).
            const std::int64_t lo_num = p * one - bias;
            const std::int64_t lo = lo_num <= 0 ? 0 : (lo_num + v - 1) / v;
            const std::int64_t hi_num = (p + 1) * one - bias - 1;
            if (hi_num < 0) {
                high = -1;
                break;
            }
            low = std::max(low, lo);
            high = std::min(high, hi_num / v);
        }
        if (low > high || 255 * low + bias >= (std::int64_t{1} << 31)) continue;
        bool exact = true;
        for (std::int64_t v = 0; v < 256 && exact; ++v) exact = ((v * low + bias) >> S) == products[v];
        if (!exact) continue;
        *q = static_cast<std::int32_t>(low);
        *b = static_cast<std::int32_t>(bias);
        return true;
    }
    return false;
}
