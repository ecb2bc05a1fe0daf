// Fields of stored bytes held by tests (a file read whole into a string, a
// body as a byte vector), through the engine's byte-order helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/foundation/byte_order.h"

inline std::int16_t get16(const std::string& b, std::size_t at) { return getI16(b.data() + at); }
inline std::int32_t get32(const std::string& b, std::size_t at) { return getI32(b.data() + at); }
inline void put16(std::string& b, std::size_t at, std::int32_t v) { putU16(b.data() + at, static_cast<std::uint16_t>(v)); }
inline void put32(std::string& b, std::size_t at, std::int32_t v) { putU32(b.data() + at, static_cast<std::uint32_t>(v)); }

// The values as consecutive little-endian 32-bit fields.
inline std::vector<std::uint8_t> le32(std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> out(4 * values.size());
    std::size_t at = 0;
    for (std::int32_t v : values) {
        putU32(out.data() + at, static_cast<std::uint32_t>(v));
        at += 4;
    }
    return out;
}
