// The exact arithmetic every pixel kernel is built from.
//
// Per-pixel kernels work in floating point: an exact integer product of bytes
// (and the value argument) is converted to double and multiplied by one of the
// single-precision reciprocals R1..R4 of 255, 255^2, 255^3 and 255^4. Some
// factors are rounded to single precision before use (single()); each result is
// truncated toward zero and only its low eight bits are stored (tb()).
//
// Block kernels work in integers: truncating divisions by 255, 65025 and
// 16581375, some with the rounding offsets +127, +32512 and +8290687.
//
// The constants are not the true reciprocals: R1 lies a hair above 1/255, the
// other three a hair below theirs. Stored pictures depend on the results these
// give (for example 255 * 255 * 255 * R2 truncates to 254), so no kernel may
// replace them by exact divisions or by rounding.
#pragma once

#include <cstdint>

namespace pixarith {

using u8 = std::uint8_t;

// The single-precision reciprocals (0.0039215689, 1.5378700e-5, 6.0308629e-8,
// 2.3650443e-10) and the same values widened to double for the products.
inline constexpr float R1f = static_cast<float>(1.0 / 255.0);
inline constexpr float R2f = static_cast<float>(1.0 / 65025.0);
inline constexpr float R3f = static_cast<float>(1.0 / 16581375.0);
inline constexpr float R4f = static_cast<float>(1.0 / 4228250625.0);
inline constexpr double R1 = R1f;
inline constexpr double R2 = R2f;
inline constexpr double R3 = R3f;
inline constexpr double R4 = R4f;

// The double nearest 1/255^3 used by the colour-correction cube.
inline constexpr double CUBE_SCALE = 6.030862941101084e-8;

// A factor rounded to single precision (and widened back for the products).
constexpr double single(double x) { return static_cast<double>(static_cast<float>(x)); }

// Truncation toward zero, then the low eight bits.
constexpr u8 tb(double x) { return static_cast<u8>(static_cast<std::int64_t>(x)); }

// Truncation toward zero with the sum held at 255 instead of wrapping: the
// over-type compositing sums of every row, where a source value above its
// alpha (or a weight one short through R2) would otherwise carry past 255 and
// store a dark byte.
constexpr u8 tbSat(double x) { return x >= 255.0 ? u8{255} : tb(x); }

// A value argument that stands for an opacity, held within 0..255 where a
// kernel uses the whole word.
constexpr std::int64_t opacity(std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The low eight bits of an integer result.
constexpr u8 lo(std::int64_t x) { return static_cast<u8>(x); }

// An integer compositing sum held at 255 instead of wrapping.
constexpr u8 sat(std::int64_t x) { return x > 255 ? u8{255} : static_cast<u8>(x); }

// Four-byte products are formed as unsigned 32-bit values.
constexpr double prod4(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return static_cast<double>(static_cast<std::uint32_t>(a * b * c * d));
}

// Integer divisions of the block kernels. The unsigned forms take numerators
// that cannot be negative; the signed forms truncate toward zero.
constexpr std::uint32_t div255(std::uint32_t x) { return x / 255u; }
constexpr std::uint32_t div255r(std::uint32_t x) { return (x + 127u) / 255u; }
constexpr std::uint32_t div65025(std::uint32_t x) { return x / 65025u; }
constexpr std::uint32_t div65025r(std::uint32_t x) { return (x + 32512u) / 65025u; }
constexpr std::uint32_t div16581375(std::uint32_t x) { return x / 16581375u; }
constexpr std::uint64_t div16581375r(std::uint64_t x) { return (x + 8290687u) / 16581375u; }
constexpr std::int32_t sdiv255(std::int32_t x) { return x / 255; }
constexpr std::int64_t sdiv65025(std::int64_t x) { return x / 65025; }
constexpr std::int64_t sdiv16581375(std::int64_t x) { return x / 16581375; }

// (x + 127) / 255 for 0 <= x <= 65025 in a form that stays within 16 bits, so
// that row loops vectorise on 16-bit lanes: the same quotient for every x in
// range (255 is odd, so no quotient is ever an exact half).
constexpr std::uint16_t div255r16(std::uint16_t x) {
    const std::uint16_t t = static_cast<std::uint16_t>(x + 128u);
    return static_cast<std::uint16_t>((t + (t >> 8)) >> 8);
}

// The luminance weights of the engine (0.3, 0.59, 0.11 as doubles, summed blue
// first); 26 grey levels come back one lower, which the engine keeps.
constexpr std::int32_t luminance(std::int32_t r, std::int32_t g, std::int32_t b) {
    return static_cast<std::int32_t>((0.11 * b + 0.59 * g) + 0.3 * r);
}

}  // namespace pixarith
