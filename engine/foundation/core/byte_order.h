// Little-endian fields of stored bytes: every reader and writer of the
// engine's files (container, journal, entity store, object file, envelope)
// takes its 16-, 32- and 64-bit fields through these, whatever the byte
// pointer type it holds (char, unsigned char, std::uint8_t). The signed forms
// read the same bits as two's complement; the writers take any integer and
// store its low bits.
#pragma once

#include <cstdint>

inline std::uint16_t getU16(const void* at) noexcept {
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t getU32(const void* at) noexcept {
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t getU64(const void* at) noexcept {
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint64_t>(getU32(p)) | static_cast<std::uint64_t>(getU32(p + 4)) << 32;
}

inline std::int16_t getI16(const void* at) noexcept { return static_cast<std::int16_t>(getU16(at)); }
inline std::int32_t getI32(const void* at) noexcept { return static_cast<std::int32_t>(getU32(at)); }
inline std::int64_t getI64(const void* at) noexcept { return static_cast<std::int64_t>(getU64(at)); }

inline void putU16(void* at, std::uint16_t v) noexcept {
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putU32(void* at, std::uint32_t v) noexcept {
    auto* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void putU64(void* at, std::uint64_t v) noexcept {
    auto* p = static_cast<unsigned char*>(at);
    putU32(p, static_cast<std::uint32_t>(v));
    putU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
