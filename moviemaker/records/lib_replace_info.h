// The movie maker's records of a library's replaceable items, compiled into
// the program (whose host service fills them) and the movie maker alike.
//
// CTextInfoExt: a text group of TEXTINFO_LIST (engine/text/text_info_list.h):
// an owned copy of the group's first record, the all-identical byte (1 after
// construction), the member count (0) and the owned array of 0-based list
// positions; the destructor frees record and array.
//
// CSourceInfoExt: the source-clip record of movie projects; a new one holds
// no record (its one pointer is null); it owns the record it is given.
//
// Archive forms (project files):
//   CTextInfoExt: the record's length n + 104 (int32), its bytes, the
//   all-identical byte, the member count (int16), that many int32 positions.
//   Read back only when the length is at least 104, the length at byte 96
//   is n, and the count is not negative; nothing is allocated for lengths
//   or counts the bytes left cannot hold.
//   CSourceInfoExt: the four 32-bit fields of the box found (bytes 16..31 of
//   the record), the slot (int16), the first and last frame (int32), the
//   start and end time (float): 34 bytes. Read back into a new 76-byte
//   record whose other fields are those of a record made from the box
//   (scales 1.0, the box and slot copied to the wanted fields, tag and
//   entity id -1). A source without record is written as a zeroed one.
//
// CLibReplaceInfo: a flags word, three counts and three arrays. Each
// allocator stores the count first and then makes its array; when the memory
// cannot be had the array stays null and null is returned (the count stays
// as stored). The destructor frees the arrays and what they own (the text
// groups, the source records; the pointers of the third array are the
// filler's, which frees them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/text/text_info_list.h"

namespace platform {
class Archive;
}

class CTextInfoExt {
public:
    CTextInfoExt() = default;
    ~CTextInfoExt() = default;
    CTextInfoExt(const CTextInfoExt&) = delete;
    CTextInfoExt& operator=(const CTextInfoExt&) = delete;

    // Writes or reads the archive form; false when the archive failed (the
    // group is left empty then).
    bool Serialize(platform::Archive& ar);
    // The text of the record (bytes from 100, its length at 96); empty
    // without record.
    std::string viewText() const;

    // What TEXTINFO_LIST::groupInto fills and expandGroups reads.
    TEXT_GROUP group;
};

class CSourceInfoExt {
public:
    static constexpr std::int32_t SCHEMA = 1;

    CSourceInfoExt() = default;
    ~CSourceInfoExt() { delete[] record_; }
    CSourceInfoExt(const CSourceInfoExt&) = delete;
    CSourceInfoExt& operator=(const CSourceInfoExt&) = delete;

    std::uint8_t* viewRecord() const noexcept { return record_; }
    // The record's size and its fields' offsets, as the host makes them.
    static constexpr std::size_t RECORD_SIZE = 76;
    static constexpr std::size_t FOUND_BOX_OFFSET = 16;
    static constexpr std::size_t WANTED_BOX_OFFSET = 32;
    static constexpr std::size_t SLOT_FOUND_OFFSET = 48;
    static constexpr std::size_t SLOT_WANTED_OFFSET = 50;
    static constexpr std::size_t TAG_OFFSET = 52;
    static constexpr std::size_t ENTITY_OFFSET = 56;
    static constexpr std::size_t FIRST_FRAME_OFFSET = 60;
    static constexpr std::size_t LAST_FRAME_OFFSET = 64;
    static constexpr std::size_t START_TIME_OFFSET = 68;
    static constexpr std::size_t END_TIME_OFFSET = 72;
    static constexpr std::size_t ARCHIVE_SIZE = 34;

    // Writes or reads the archive form; false when the archive failed (no
    // record is kept then).
    bool Serialize(platform::Archive& ar);

    // Takes over record (any record held before is freed).
    void setRecord(std::uint8_t* record) noexcept {
        delete[] record_;
        record_ = record;
    }

private:
    std::uint8_t* record_ = nullptr;
};

class CLibReplaceInfo {
public:
    CLibReplaceInfo() = default;
    ~CLibReplaceInfo();
    CLibReplaceInfo(const CLibReplaceInfo&) = delete;
    CLibReplaceInfo& operator=(const CLibReplaceInfo&) = delete;

    // n text groups, each as constructed.
    CTextInfoExt* AllocTextGroups(std::int32_t n);
    // n pointers, each to a new CSourceInfoExt.
    CSourceInfoExt** AllocSourceInfos(std::int32_t n);
    // n pointers, all null.
    void** AllocPointerArray(std::int32_t n);

    std::uint32_t flags = 0;
    std::int32_t text_group_count = 0;
    std::int32_t source_info_count = 0;
    std::int32_t pointer_count = 0;
    CTextInfoExt* text_groups = nullptr;
    CSourceInfoExt** source_infos = nullptr;
    void** pointers = nullptr;
};
