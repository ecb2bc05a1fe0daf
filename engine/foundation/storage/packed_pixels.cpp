#include "engine/foundation/storage/packed_pixels.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PACKED_X86_SHUFFLES 1
#endif

namespace {

// The rows of three stored bytes a pixel are packed by loops the compiler
// turns into byte shuffles; on x86-64 these need SSSE3, so the loops are
// built for AVX2 and SSSE3 besides the base instruction set, and the
// processor's best is chosen when the program loads. The spread's loop is
// built the same way and serves where the written-out shuffles below do not
// run: on the pages a reopened picture reads, those take the spread from
// about 1.35 times the time of a memcpy of the spread pages to about 0.9
// times (it reads a quarter fewer bytes).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define PACKED_SHUFFLE_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define PACKED_SHUFFLE_CLONES
#endif

// One row of n packed pixels of 3 stored bytes into pixels of 4, 255 first.
PACKED_SHUFFLE_CLONES void spreadRow3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                    std::int64_t n) noexcept {
    for (std::int64_t i = 0; i < n; ++i) {
        out[4 * i] = 255;
        out[4 * i + 1] = in[3 * i];
        out[4 * i + 2] = in[3 * i + 1];
        out[4 * i + 3] = in[3 * i + 2];
    }
}

// Pixels i .. n - 1 of a row, one by one.
inline void spreadRow3Tail(const std::uint8_t* in, std::uint8_t* out, std::int64_t i, std::int64_t n) noexcept {
    for (; i < n; ++i) {
        out[4 * i] = 255;
        out[4 * i + 1] = in[3 * i];
        out[4 * i + 2] = in[3 * i + 1];
        out[4 * i + 3] = in[3 * i + 2];
    }
}

#ifdef PACKED_X86_SHUFFLES
// Eight pixels (24 stored bytes) a step, read as the 16 bytes at 0 and the
// 16 at 8, so that no load passes the step's bytes: pixels 0-3 are bytes
// 0..11 of the first, pixels 4-7 bytes 4..15 of the second. The compiler's
// loop for the same rows takes about twice as long (it builds the pixels
// from unpacks and lane crossings).
__attribute__((target("avx2"))) void spreadRow3Avx2(const std::uint8_t* __restrict in,
                                                    std::uint8_t* __restrict out, std::int64_t n) noexcept {
    const __m256i order = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,  //
                                           -1, 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15);
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint8_t* from = in + 3 * i;
        const __m256i bytes =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(bytes, order), alpha));
    }
    spreadRow3Tail(in, out, i, n);
}

// The same steps in two 16-byte halves.
__attribute__((target("ssse3"))) void spreadRow3Ssse3(const std::uint8_t* __restrict in,
                                                      std::uint8_t* __restrict out, std::int64_t n) noexcept {
    const __m128i low = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128i high = _mm_setr_epi8(-1, 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15);
    const __m128i alpha = _mm_set1_epi32(0xFF);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint8_t* from = in + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(_mm_shuffle_epi8(a, low), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16),
                         _mm_or_si128(_mm_shuffle_epi8(b, high), alpha));
    }
    spreadRow3Tail(in, out, i, n);
}
#endif

using SPREAD_ROW = void (*)(const std::uint8_t* __restrict, std::uint8_t* __restrict, std::int64_t) noexcept;

SPREAD_ROW spreadRowOf(SPREAD_KERNEL kernel) noexcept {
    switch (kernel) {
#ifdef PACKED_X86_SHUFFLES
        case SPREAD_KERNEL::AVX2: return spreadRow3Avx2;
        case SPREAD_KERNEL::SSSE3: return spreadRow3Ssse3;
#endif
        default: return spreadRow3;
    }
}

// The fastest kernel the processor runs.
SPREAD_KERNEL bestSpreadKernel() noexcept {
    static const SPREAD_KERNEL best = spreadKernelRuns(SPREAD_KERNEL::AVX2)    ? SPREAD_KERNEL::AVX2
                                      : spreadKernelRuns(SPREAD_KERNEL::SSSE3) ? SPREAD_KERNEL::SSSE3
                                                                               : SPREAD_KERNEL::PLAIN;
    return best;
}

// One row of n pixels of 4 bytes into their last 3.
PACKED_SHUFFLE_CLONES void packRow3(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                  std::int64_t n) noexcept {
    for (std::int64_t i = 0; i < n; ++i) {
        out[3 * i] = in[4 * i + 1];
        out[3 * i + 1] = in[4 * i + 2];
        out[3 * i + 2] = in[4 * i + 3];
    }
}

}  // namespace

// A packed page's stored bytes (in: rows of columns pixels of bytes each)
// spread into its buffer (out, page_size bytes, rows of width pixels of one
// byte more): zeros past its stored columns and rows, so that no byte the
// buffer held before is left in it.
void spreadPackedPageWith(SPREAD_KERNEL kernel, std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w,
                          const std::uint8_t* in, std::uint8_t* out, std::int64_t page_size) noexcept {
    const SPREAD_ROW spread_row = spreadRowOf(kernel);
    const std::int64_t p = b + 1;
    for (std::int64_t row = 0; row < r; ++row) {
        std::uint8_t* to = out + row * w * p;
        const std::uint8_t* from = in + row * c * b;
        if (b == 3) {
            spread_row(from, to, c);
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

void spreadPackedPage(std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w, const std::uint8_t* in,
                      std::uint8_t* out, std::int64_t page_size) noexcept {
    spreadPackedPageWith(bestSpreadKernel(), c, r, b, w, in, out, page_size);
}

bool spreadKernelRuns(SPREAD_KERNEL kernel) noexcept {
    switch (kernel) {
        case SPREAD_KERNEL::PLAIN: return true;
#ifdef PACKED_X86_SHUFFLES
        case SPREAD_KERNEL::SSSE3: __builtin_cpu_init(); return __builtin_cpu_supports("ssse3") != 0;
        case SPREAD_KERNEL::AVX2: __builtin_cpu_init(); return __builtin_cpu_supports("avx2") != 0;
#endif
        default: return false;
    }
}

// A packed page's pixels (rows of width pixels of b + 1 bytes) without their
// first byte, c columns of r rows, into out.
void packPage(std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w, const std::uint8_t* in,
              std::uint8_t* out) noexcept {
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

