// The rows of the 3 x 3 blur and sharpen passes: plain loops over the bytes
// of a row (every byte of a pixel is filtered alike), written so that the
// compiler turns them into vector code; on x86-64 they are also built for
// AVX2, the processor's best chosen when the program loads.
#include <cstddef>
#include <cstdint>

#include "engine/effects/area/blur_sharpen.h"

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define BLUR_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BLUR_ROW_CLONES
#endif

namespace {

using u8 = std::uint8_t;

// (c x centre + t + l + r + b) >> shift in integers of type T (wide enough
// for 255 x (centre + 4)).
template <class T>
inline void blurLight(const u8* __restrict w, u8* __restrict out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
                      T centre, int shift) noexcept {
    const u8* top = w + b;
    const u8* left = w + s;
    const u8* middle = w + s + b;
    const u8* right = w + s + 2 * b;
    const u8* bottom = w + 2 * s + b;
    for (std::size_t i = 0; i < n; ++i) {
        const T sum = static_cast<T>(static_cast<T>(middle[i] * centre) + top[i] + left[i] + right[i] + bottom[i]);
        out[i] = static_cast<u8>(sum >> shift);
    }
}

}  // namespace

static BLUR_ROW_CLONES void blurLightCloned(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b,
                                     std::ptrdiff_t s, std::int32_t centre, std::int32_t shift) noexcept {
    // 255 x (2^shift - 4) + 4 x 255 fits 16 bits up to a shift of 8.
    if (shift <= 8) {
        if (shift == 3) return blurLight<std::uint16_t>(window, out, n, b, s, 4, 3);
        return blurLight<std::uint16_t>(window, out, n, b, s, static_cast<std::uint16_t>(centre), shift);
    }
    blurLight<std::uint32_t>(window, out, n, b, s, static_cast<std::uint32_t>(centre), shift);
}

static BLUR_ROW_CLONES void blurStrongCloned(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b,
                                      std::ptrdiff_t s, float corner_factor, std::int32_t centre,
                                      float edge_factor) noexcept {
    const u8* __restrict w = window;
    u8* __restrict o = out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t corners = w[i] + w[i + 2 * b] + w[i + 2 * s] + w[i + 2 * s + 2 * b];
        const std::int32_t edges = w[i + b] + w[i + s] + w[i + s + 2 * b] + w[i + 2 * s + b];
        const auto a = static_cast<std::int32_t>(static_cast<float>(corners) * corner_factor * 1048576.0f);
        const auto e = static_cast<std::int32_t>(static_cast<float>(edges) * edge_factor * 1048576.0f);
        o[i] = static_cast<u8>((a + w[i + s + b] * centre + e) >> 20);
    }
}

static BLUR_ROW_CLONES void sharpenCloned(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b,
                                   std::ptrdiff_t s, bool corners) noexcept {
    const u8* __restrict w = window;
    u8* __restrict o = out;
    if (!corners) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int16_t around =
                static_cast<std::int16_t>(w[i + b] + w[i + s] + w[i + s + 2 * b] + w[i + 2 * s + b]);
            std::int16_t v = static_cast<std::int16_t>(2 * w[i + s + b] - (around >> 2));
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            o[i] = static_cast<u8>(v);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t around = static_cast<std::int16_t>(w[i] + w[i + b] + w[i + 2 * b] + w[i + s] +
                                                              w[i + s + 2 * b] + w[i + 2 * s] + w[i + 2 * s + b] +
                                                              w[i + 2 * s + 2 * b]);
        std::int16_t v = static_cast<std::int16_t>(3 * w[i + s + b] - (around >> 2));
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        o[i] = static_cast<u8>(v);
    }
}

// Five rows of the window (read only) and the output row, apart.
static BLUR_ROW_CLONES void ringCloned(const u8* __restrict r0, const u8* __restrict r1, const u8* __restrict r2,
                                       const u8* __restrict r3, const u8* __restrict r4, u8* __restrict o,
                                       std::size_t n, std::ptrdiff_t b, const RING_WEIGHTS& k) noexcept {
    const std::ptrdiff_t b2 = 2 * b, b3 = 3 * b, b4 = 4 * b;
    const std::int32_t hc = k.high[0], hi = k.high[1], ho = k.high[2];
    const std::int32_t lc = k.low[0], li = k.low[1], lo = k.low[2];
    const int shift = k.shift;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t c = r2[i + b2];
        const std::int32_t in = r1[i + b] + r1[i + b2] + r1[i + b3] + r2[i + b] + r2[i + b3] + r3[i + b] +
                                r3[i + b2] + r3[i + b3];
        const std::int32_t rim = r0[i] + r0[i + b] + r0[i + b2] + r0[i + b3] + r0[i + b4] + r1[i] + r1[i + b4] +
                                 r2[i] + r2[i + b4] + r3[i] + r3[i + b4] + r4[i] + r4[i + b] + r4[i + b2] +
                                 r4[i + b3] + r4[i + b4];
        // The sum times 2^(shift + 16) as high x 2^16 + low, brought to
        // 2^shift: floor((high x 2^16 + low) / 2^16) = high + floor(low /
        // 2^16), low never negative.
        const std::int32_t high = c * hc + in * hi + rim * ho;
        const std::int32_t low = c * lc + in * li + rim * lo;
        const std::int32_t v = high + (low >> 16);
        const std::int32_t r = v < 0 ? 0 : v >> shift;
        o[i] = static_cast<u8>(r > 255 ? 255 : r);
    }
}

// The entries the effects call: one call a row into the clone the
// processor takes.
void blurLightRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
                  std::int32_t centre, std::int32_t shift) noexcept {
    blurLightCloned(window, out, n, b, s, centre, shift);
}

void blurStrongRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
                   float corner_factor, std::int32_t centre, float edge_factor) noexcept {
    blurStrongCloned(window, out, n, b, s, corner_factor, centre, edge_factor);
}

void sharpenRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
                bool corners) noexcept {
    sharpenCloned(window, out, n, b, s, corners);
}

void ringRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
             const RING_WEIGHTS& weights) noexcept {
    ringCloned(window, window + s, window + 2 * s, window + 3 * s, window + 4 * s, out, n, b, weights);
}
