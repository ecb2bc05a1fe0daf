#include "engine/foundation/storage/packed_pixels.h"

#include <cstring>

namespace {

// The rows of three stored bytes a pixel are spread and packed by loops the
// compiler turns into byte shuffles; on x86-64 these need SSSE3, so the
// loops are built for AVX2 and SSSE3 besides the base instruction set, and
// the processor's best is chosen when the program loads.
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
void spreadPackedPage(std::int64_t c, std::int64_t r, std::int64_t b, std::int64_t w, const std::uint8_t* in,
                      std::uint8_t* out, std::int64_t page_size) noexcept {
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

