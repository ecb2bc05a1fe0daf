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
// CLibReplaceInfo: a flags word, three counts and three arrays. Each
// allocator stores the count first and then makes its array; when the memory
// cannot be had the array stays null and null is returned (the count stays
// as stored). The destructor frees the arrays and what they own (the text
// groups, the source records; the pointers of the third array are the
// filler's, which frees them).
#pragma once

#include <cstdint>

#include "engine/text/text_info_list.h"

class CTextInfoExt {
public:
    CTextInfoExt() = default;
    ~CTextInfoExt() = default;
    CTextInfoExt(const CTextInfoExt&) = delete;
    CTextInfoExt& operator=(const CTextInfoExt&) = delete;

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
