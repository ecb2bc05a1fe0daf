// Bit-range helpers of the mask routines: runs of bits at any bit position
// of packed rows (bit i is 0x80000000 >> (i mod 32) of word i / 32, as in
// PERS_BIT_ARRAY), read and combined 32 at a time.
#pragma once

#include <cstdint>

namespace pixmapbits {

// The top n bits (n 1..32) of the 32 bits from bit position pos; words past
// word_count read as clear.
inline std::uint32_t getBits(const std::uint32_t* words, std::int32_t word_count, std::int32_t pos,
                             std::int32_t n) noexcept {
    const std::int32_t w = pos >> 5, off = pos & 31;
    std::uint32_t v = words[w] << off;
    if (off && w + 1 < word_count) v |= words[w + 1] >> (32 - off);
    return n >= 32 ? v : v & ~(0xFFFFFFFFu >> n);
}

// ORs (set) or clears (!set) the bits of the top n bits of v from pos.
inline void putBits(std::uint32_t* words, std::int32_t pos, std::uint32_t v, std::int32_t n, bool set) noexcept {
    const std::int32_t w = pos >> 5, off = pos & 31;
    if (set) words[w] |= v >> off;
    else words[w] &= ~(v >> off);
    if (off && off + n > 32) {
        if (set) words[w + 1] |= v << (32 - off);
        else words[w + 1] &= ~(v << (32 - off));
    }
}

// Sets (set) or clears (!set) in dst, from dst_bit, every bit that is set in
// the count bits of src from src_bit.
inline void combineBits(const std::uint32_t* src, std::int32_t src_words, std::int32_t src_bit, std::uint32_t* dst,
                        std::int32_t dst_bit, std::int32_t count, bool set) noexcept {
    for (std::int32_t i = 0; i < count; i += 32) {
        const std::int32_t n = count - i < 32 ? count - i : 32;
        const std::uint32_t v = getBits(src, src_words, src_bit + i, n);
        if (v) putBits(dst, dst_bit + i, v, n, set);
    }
}

}  // namespace pixmapbits
