// The byte records a client hands the automation object's apply methods:
// text records (104 + L bytes each), source records (60 bytes) and the
// 48-byte placement. Plain bytes only (no toolkit, no engine), so that the
// fuzz target walks the same code.
//
//  1. A text walk counts the records whose 104 + L bytes lie inside the
//     array and stops at the first that does not.
//  2. A placement starts from the defaults (scales 1.0, the value at 32
//     and the two 16-bit values at 36 and 38 -1, the rest 0); the client's
//     bytes are copied over them as far as they go, at most 48.
//  3. adjustPlacementToBox moves the placement to the library's box (left,
//     top) with the rotated offsets, each truncated toward zero and held
//     inside the 32-bit range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace app::automation {

// A byte array a client hands in ("ay" in a variant); absent when the
// variant held anything else.
struct ByteArg {
    bool present = false;
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t RECORD_TEXT_FIXED = 104;
inline constexpr std::size_t RECORD_TEXT_LENGTH_AT = 96;
inline constexpr std::size_t RECORD_TEXT_CHANGED_AT = 95;
inline constexpr std::size_t RECORD_SOURCE_SIZE = 60;
inline constexpr std::size_t RECORD_PLACEMENT_SIZE = 48;

inline std::int32_t recordInt32(const std::uint8_t* at) {
    std::int32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
}
inline float recordFloat(const std::uint8_t* at) {
    float v = 0;
    std::memcpy(&v, at, 4);
    return v;
}
inline void putInt32(std::uint8_t* at, std::int32_t v) { std::memcpy(at, &v, 4); }
inline void putInt16(std::uint8_t* at, std::int16_t v) { std::memcpy(at, &v, 2); }
// Truncated toward zero; a value past the 32-bit range (a client's scale
// of 1e30, a NaN) is held at the range's end (0 for a NaN).
inline std::int32_t truncatedInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

// 1.: the number of whole records; *changed whether one has its changed
// flag (byte 95), *used the bytes they cover.
inline std::uint32_t countTextRecords(const std::vector<std::uint8_t>& texts, bool* changed, std::size_t* used) {
    std::uint32_t count = 0;
    std::size_t at = 0;
    bool any = false;
    while (texts.size() - at >= RECORD_TEXT_FIXED) {
        const std::int32_t length = recordInt32(texts.data() + at + RECORD_TEXT_LENGTH_AT);
        if (length < 0 || static_cast<std::uint64_t>(length) > texts.size() - at - RECORD_TEXT_FIXED) break;
        if (texts[at + RECORD_TEXT_CHANGED_AT] != 0) any = true;
        at += RECORD_TEXT_FIXED + static_cast<std::size_t>(length);
        ++count;
    }
    if (changed) *changed = any;
    if (used) *used = at;
    return count;
}

// 2.
inline std::vector<std::uint8_t> placementRecord(const ByteArg& placement) {
    std::vector<std::uint8_t> record(RECORD_PLACEMENT_SIZE, 0);
    const float one = 1.0f;
    std::memcpy(record.data() + 8, &one, 4);
    std::memcpy(record.data() + 12, &one, 4);
    putInt32(record.data() + 32, -1);
    putInt16(record.data() + 36, -1);
    putInt16(record.data() + 38, -1);
    if (placement.present && !placement.bytes.empty())
        std::memcpy(record.data(), placement.bytes.data(), std::min(placement.bytes.size(), RECORD_PLACEMENT_SIZE));
    return record;
}

// 3.
inline void adjustPlacementToBox(std::vector<std::uint8_t>* placement, std::int32_t left, std::int32_t top) {
    std::uint8_t* p = placement->data();
    float sx = recordFloat(p + 8), sy = recordFloat(p + 12);
    const double a = -static_cast<double>(recordInt32(p + 16)) * 0.017453292519943295;
    putInt32(p + 24, truncatedInt32(recordInt32(p + 24) - left * static_cast<double>(sx)));
    putInt32(p + 28, truncatedInt32(recordInt32(p + 28) - top * static_cast<double>(sy)));
    if (p[20]) sy = -sy;
    if (p[21]) sx = -sx;
    const double x = recordInt32(p + 0) + top * std::sin(a) * sy - std::cos(a) * left * sx;
    const double y = recordInt32(p + 4) - (sx * left * std::sin(a) + sy * std::cos(a) * top);
    putInt32(p + 0, truncatedInt32(x));
    putInt32(p + 4, truncatedInt32(y));
}

// The source records (60 bytes each) and whether one of them moved its
// placement (floats 8-11 against 4-7 by more than 0.01).
inline std::uint32_t countSourceRecords(const std::vector<std::uint8_t>& sources, bool* changed) {
    const std::uint32_t n = static_cast<std::uint32_t>(sources.size() / RECORD_SOURCE_SIZE);
    bool any = false;
    for (std::uint32_t i = 0; i < n && !any; ++i) {
        const std::uint8_t* r = sources.data() + i * RECORD_SOURCE_SIZE;
        for (int k = 0; k < 4; ++k)
            if (std::fabs(recordFloat(r + (8 + k) * 4) - recordFloat(r + (4 + k) * 4)) > 0.01f) any = true;
    }
    if (changed) *changed = any;
    return n;
}

}  // namespace app::automation
