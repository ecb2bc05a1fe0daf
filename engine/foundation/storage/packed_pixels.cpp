#include "engine/foundation/storage/packed_pixels.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PACKED_X86 1
#endif

namespace {

// One row of n packed pixels of 3 stored bytes into pixels of 4, 255 first.
void spreadRow3Plain(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::int64_t n) noexcept {
    for (std::int64_t i = 0; i < n; ++i) {
        out[4 * i] = 255;
        out[4 * i + 1] = in[3 * i];
        out[4 * i + 2] = in[3 * i + 1];
        out[4 * i + 3] = in[3 * i + 2];
    }
}

// One row of n pixels of 4 bytes into their last 3.
void packRow3Plain(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::int64_t n) noexcept {
    for (std::int64_t i = 0; i < n; ++i) {
        out[3 * i] = in[4 * i + 1];
        out[3 * i + 1] = in[4 * i + 2];
        out[3 * i + 2] = in[4 * i + 3];
    }
}

#ifdef PACKED_X86
// The byte shuffles, written out: 4 pixels of a 16-byte lane from the
// first 12 bytes of the lane (spread), or back (pack, the last 4 bytes
// zero). No load or store touches a byte outside the row.
__attribute__((target("avx2"))) void spreadRow3Avx2(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                                    std::int64_t n) noexcept {
    const __m256i order = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,  //
                                           -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    std::int64_t i = 0;
    // 8 pixels a step: the lanes load bytes 0..15 and 12..27 of 24 used.
    for (; 3 * i + 28 <= 3 * n; i += 8) {
        const std::uint8_t* from = in + 3 * i;
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(bytes, order), alpha));
    }
    spreadRow3Plain(in + 3 * i, out + 4 * i, n - i);
}

__attribute__((target("ssse3"))) void spreadRow3Ssse3(const std::uint8_t* __restrict in,
                                                      std::uint8_t* __restrict out, std::int64_t n) noexcept {
    const __m128i order = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128i alpha = _mm_set1_epi32(0xFF);
    std::int64_t i = 0;
    for (; 3 * i + 16 <= 3 * n; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(_mm_shuffle_epi8(bytes, order), alpha));
    }
    spreadRow3Plain(in + 3 * i, out + 4 * i, n - i);
}

__attribute__((target("avx2"))) void packRow3Avx2(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                                  std::int64_t n) noexcept {
    const __m256i order = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1,  //
                                           1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, order), join);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * i + 16), _mm256_extracti128_si256(packed, 1));
    }
    packRow3Plain(in + 4 * i, out + 3 * i, n - i);
}

__attribute__((target("ssse3"))) void packRow3Ssse3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                                    std::int64_t n) noexcept {
    const __m128i order = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    std::int64_t i = 0;
    // 4 pixels a step, 12 bytes stored: 8, then 4.
    for (; i + 4 <= n; i += 4) {
        const __m128i packed =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i)), order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * i), packed);
        const std::uint32_t last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        std::memcpy(out + 3 * i + 8, &last, 4);
    }
    packRow3Plain(in + 4 * i, out + 3 * i, n - i);
}
#endif

using ROW_KERNEL = void (*)(const std::uint8_t* __restrict, std::uint8_t* __restrict, std::int64_t) noexcept;

// The processor's best, chosen at the first use.
ROW_KERNEL chooseSpread() noexcept {
#ifdef PACKED_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return spreadRow3Avx2;
    if (__builtin_cpu_supports("ssse3")) return spreadRow3Ssse3;
#endif
    return spreadRow3Plain;
}

ROW_KERNEL choosePack() noexcept {
#ifdef PACKED_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return packRow3Avx2;
    if (__builtin_cpu_supports("ssse3")) return packRow3Ssse3;
#endif
    return packRow3Plain;
}


}  // namespace

// A packed page's stored bytes (in: rows of columns pixels of bytes each)
// spread into its buffer (out, page_size bytes, rows of width pixels of one
// byte more): zeros past its stored columns and rows, so that no byte the
// buffer held before is left in it.
void spreadPackedPage(std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w, const std::uint8_t* in,
                      std::uint8_t* out, std::int64_t page_size) noexcept {
    static const ROW_KERNEL spreadRow3 = chooseSpread();
    const std::int64_t p = b + 1;
    for (std::int64_t row = 0; row < r; ++row) {
        std::uint8_t* to = out + row * w * p;
        const std::uint8_t* from = in + row * c * b;
        if (b == 3) {
            spreadRow3(from, to, c);
        } else {
            for (std::int64_t i = 0; i < c; ++i) {
                to[i * p] = 255;
                std::memcpy(to + i * p + 1, from + i * b, static_cast<std::size_t>(b));
            }
        }
        if (c < w) std::memset(to + c * p, 0, static_cast<std::size_t>((w - c) * p));
    }
    const std::int64_t used = r * w * p;
    if (used < page_size) std::memset(out + used, 0, static_cast<std::size_t>(page_size - used));
}

// A packed page's pixels (rows of width pixels of b + 1 bytes) without their
// first byte, c columns of r rows, into out.
void packPage(std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w, const std::uint8_t* in,
              std::uint8_t* out) noexcept {
    static const ROW_KERNEL packRow3 = choosePack();
    for (std::int64_t row = 0; row < r; ++row) {
        const std::uint8_t* from = in + row * w * (b + 1);
        if (b == 3) {
            packRow3(from, out, c);
        } else {
            for (std::int64_t col = 0; col < c; ++col) {
                std::memcpy(out + col * b, from + col * (b + 1) + 1, static_cast<std::size_t>(b));
            }
        }
        out += c * b;
    }
}

