// Fields of stored bytes held by tests (a file read whole into a string, a
// body as a byte vector), through the engine's byte-order helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"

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

// Little-endian stored bytes built field by field (bytes laid out by hand at
// documented offsets, to compare with what an object stored).
class StoredBytes {
public:
    explicit StoredBytes(std::size_t size) : bytes_(size, 0) {}
    StoredBytes& i16(std::size_t at, std::int16_t v) {
        putU16(&bytes_.at(at + 1) - 1, static_cast<std::uint16_t>(v));
        return *this;
    }
    StoredBytes& i32(std::size_t at, std::int32_t v) {
        putU32(&bytes_.at(at + 3) - 3, static_cast<std::uint32_t>(v));
        return *this;
    }
    StoredBytes& f32(std::size_t at, float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        putU32(&bytes_.at(at + 3) - 3, b);
        return *this;
    }
    StoredBytes& byte(std::size_t at, std::uint8_t v) {
        bytes_.at(at) = v;
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};
