// Archive: the byte stream of project files and cached previews, written and
// read field by field. Toolkit-free.
//
//  1. Numbers are little-endian at their stored widths (8, 16, 32 bits,
//     IEEE float and double).
//  2. A string is its length then its bytes, no terminator: one byte below
//     255; 0xFF and 16 bits below 0xFFFE; 0xFF, 0xFFFF and 32 bits from
//     0xFFFE on. The bytes are stored as given (UTF-8 paths), lengths in
//     bytes; no wide-character marker is written, and one read (0xFF, 0xFFFE)
//     is a bad format.
//  3. A count is 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
//  4. Class tags. Before the first object of a class: 0xFFFF, the schema (16
//     bits), the name length (16 bits) and the name; before every later one
//     0x8000 | the class's index (0x7FFF and 0x80000000 | index once the
//     index reaches 0x7FFF). Indices count classes and objects together from
//     1 in writing order, so the first class is 1, its first object 2.
//  5. Failures are sticky: the first one (end of the bytes, a bad format, a
//     class or schema not the one asked for) is kept in error(); every later
//     read answers false and leaves its out value zeroed or empty. Nothing is
//     read or allocated past the bytes given: every length and count is
//     checked against the bytes left before anything is made for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ArchiveError {
    None,
    EndOfFile,  // fewer bytes left than a field, string or count needs
    BadFormat,  // a marker or value no writer makes
    BadClass,   // a class tag of another class, or an index never written
    BadSchema,  // the class's schema is not the one asked for
};

class Archive {
public:
    // A storing archive, writing into its own byte buffer.
    Archive();
    // A loading archive over size bytes at data (not copied; they must
    // outlive the archive).
    Archive(const std::uint8_t* data, std::size_t size);

    bool isStoring() const noexcept { return storing_; }
    bool isLoading() const noexcept { return !storing_; }

    // Storing.
    void writeU8(std::uint8_t v);
    void writeU16(std::uint16_t v);
    void writeI16(std::int16_t v) { writeU16(static_cast<std::uint16_t>(v)); }
    void writeU32(std::uint32_t v);
    void writeI32(std::int32_t v) { writeU32(static_cast<std::uint32_t>(v)); }
    void writeFloat(float v);
    void writeDouble(double v);
    void writeBytes(const void* data, std::size_t size);
    void writeString(std::string_view s);  // 2.
    void writeCount(std::uint32_t n);      // 3.
    // The tag of the next object of class name with schema (4.); counts the
    // object.
    void writeClassTag(std::string_view name, std::uint16_t schema);
    // The bytes written so far.
    const std::vector<std::uint8_t>& bytes() const noexcept { return out_; }

    // Loading; each answers false after a failure (5.).
    bool readU8(std::uint8_t& v);
    bool readU16(std::uint16_t& v);
    bool readI16(std::int16_t& v);
    bool readU32(std::uint32_t& v);
    bool readI32(std::int32_t& v);
    bool readFloat(float& v);
    bool readDouble(double& v);
    bool readBytes(void* data, std::size_t size);
    bool readString(std::string& s);
    // A count whose elements take at least min_bytes_each bytes: more than
    // the bytes left can hold is an end of file.
    bool readCount(std::uint32_t& n, std::size_t min_bytes_each);
    // The tag of the next object, which must be of class name with schema:
    // BadClass or BadSchema otherwise (a null tag is BadClass). Counts the
    // object.
    bool readClassTag(std::string_view name, std::uint16_t schema);

    std::size_t bytesLeft() const noexcept { return size_ - pos_; }
    // Leaves error e unless a failure is kept already; answers false.
    bool fail(ArchiveError e) noexcept;
    ArchiveError error() const noexcept { return error_; }
    bool failed() const noexcept { return error_ != ArchiveError::None; }

private:
    bool take(void* data, std::size_t size);

    bool storing_;
    std::vector<std::uint8_t> out_;
    const std::uint8_t* in_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    ArchiveError error_ = ArchiveError::None;
    // Classes met in order: their names and indices; the next index.
    std::vector<std::pair<std::string, std::uint32_t>> classes_;
    std::uint32_t next_index_ = 1;
};

}  // namespace platform
