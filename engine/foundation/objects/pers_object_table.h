// PERS_OBJECT_TABLE: the schema record of an object file (class id 278).
//
// It holds the stored layout of every class id as the file was written (body
// size, header included, and link count) and the file's schema version. When
// it is loaded it becomes its file's schema at once, so that every object
// loaded afterwards is widened against it (PERS_OBJECT::VERSION_CONTROL).
//
// Stored body (988 bytes; body offset = stored offset + 4), little-endian:
//     0    2   type count, unsigned 16-bit (327)
//     2  654   body sizes: value i is the body size of class id i + 1
//   656  327   link counts: value i is the link count of class id i + 1
//   983    1   zero
//   984    2   major version, unsigned 16-bit (3)
//   986    2   minor version, unsigned 16-bit (1)
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"

// The schema version this program writes and reads.
inline constexpr std::uint16_t PERS_SCHEMA_MAJOR = 3;
inline constexpr std::uint16_t PERS_SCHEMA_MINOR = 1;

inline constexpr Status_Code PERS_SCHEMA_DAMAGED = -5203;
inline constexpr const char* MSG_PERS_SCHEMA_DAMAGED = "The schema record of the file is damaged";

class PERS_OBJECT_TABLE : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 278;
    static constexpr std::uint32_t BODY_SIZE = 992;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // Body offsets (header included).
    static constexpr std::size_t COUNT_OFFSET = 4;
    static constexpr std::size_t SIZES_OFFSET = 6;
    static constexpr std::size_t LINKS_OFFSET = 660;
    static constexpr std::size_t MAJOR_OFFSET = 988;
    static constexpr std::size_t MINOR_OFFSET = 990;

    // A new record (detached) receives the built-in schema of every class id
    // and version 3.1. A loaded record becomes its file's schema; a table of
    // an older program with fewer types is widened to 327 (the sizes of the
    // missing ids read 0, so those classes are taken as they are).
    //
    // A record of a newer schema (major above 3, or 3 and minor above 1) first
    // tells the user that the file was written by a newer version of the
    // program, then reports 10000 with an empty message at
    // "PERS_OBJECT_TABLE::PERS_OBJECT_TABLE( ImplConstr )". A loaded record
    // with a type count of 0 reports 10000 the same way; one claiming more
    // types than this program knows while giving an older schema (a damaged
    // record) reports -5203 "The schema record of the file is damaged". On
    // failure the record is no longer its file's schema.
    explicit PERS_OBJECT_TABLE(const ImplConstr& ic);
    // A record that is its file's schema stops being it.
    ~PERS_OBJECT_TABLE() override;

    std::uint16_t viewTypeCount() const noexcept { return viewBodyUInt16(COUNT_OFFSET); }
    // The layout of a class id; 0 and 0 for an id outside the table.
    std::uint16_t viewBodySize(Otype class_id) const noexcept;
    std::uint8_t viewLinkCountOf(Otype class_id) const noexcept;
    std::uint16_t viewMajorVersion() const noexcept { return major_; }
    std::uint16_t viewMinorVersion() const noexcept { return minor_; }

private:
    void failAsSchema(Status_Code code, const char* message);

    PERS_OBJECT_FILE* schema_of_ = nullptr;  // the file whose schema this record is
    std::uint16_t major_ = 0;
    std::uint16_t minor_ = 0;
};
