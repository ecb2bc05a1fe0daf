// TEXTINFO_LIST: the replaceable texts of a picture, an op-list file or an
// animation library, one text info record per text lens in the order the
// lenses are met. The record is TEXTINFO_LAYOUT's
// (engine/geometry/shapes/text_outline.h): 104 bytes plus the text length.
//
//  1. The list is a LINKED_LIST of pointers to records it owns; its
//     destructor frees every record, then the nodes.
//  2. Two records stand for the same item (the record key) when their face
//     names, styles, angles, alignments, vertical bytes and texts are equal,
//     byte for byte. Size, spacings, owner, antialias, fit and replace are
//     not part of the key.
//  3. A text group (TEXT_GROUP) gathers the list positions of one key: an
//     owned copy of its first record, an all-identical byte (1 until a
//     member differs from the first in any field), the member count and the
//     owned array of 0-based positions. groupInto makes one group per
//     distinct record, in the order of first occurrence; expandGroups writes
//     back one record per list position, each its group's (possibly edited)
//     record.
//  4. Caller space is bounded: groupInto takes the number of groups the
//     caller has, expandGroups the size of the caller's buffer; too little
//     room reports -27160 "The text records do not fit the space given" and
//     nothing is written.
//
// Failures: 1 "The process has run out of virtual memory" at
// "TEXTINFO_LIST::createATextInfo( )" (no record, the list unchanged) and
// "TEXTINFO_LIST::groupInto( )"; -27160 as in 4; groups whose positions are
// not exactly 0..n-1 once each: invalid invocation at
// "TEXTINFO_LIST::expandGroups( )".
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/text_outline.h"

inline constexpr Status_Code TEXTINFO_SPACE_TOO_SMALL = -27160;
inline constexpr const char* MSG_TEXTINFO_SPACE_TOO_SMALL = "The text records do not fit the space given";

// The engine side of a text group (the movie maker's CTextInfoExt holds
// one); see 3. Wholly inline: the movie maker's records hold one without
// linking the engine.
struct TEXT_GROUP {
    std::uint8_t* record = nullptr;  // owned copy of the first member's record
    std::uint8_t identical = 1;
    std::uint16_t count = 0;
    std::int32_t* positions = nullptr;  // owned, count entries

    TEXT_GROUP() = default;
    ~TEXT_GROUP() {
        delete[] record;
        delete[] positions;
    }
    TEXT_GROUP(const TEXT_GROUP&) = delete;
    TEXT_GROUP& operator=(const TEXT_GROUP&) = delete;
};

class TEXTINFO_LIST : public LINKED_LIST {
public:
    TEXTINFO_LIST() = default;
    // Frees every record (1.).
    ~TEXTINFO_LIST() override;

    // A new record of length + 104 zeroed bytes (length of text, 0 for null),
    // the face name cut to 63 characters; *out null after reporting 1.
    static void createATextInfo(std::int32_t owner, const char* face_name, std::int32_t style, std::int32_t size,
                                std::int32_t angle, std::int32_t alignment, std::int32_t letter_spacing,
                                std::int32_t line_spacing, std::uint8_t fit, std::uint8_t antialias,
                                std::uint8_t vertical, std::uint8_t replace, const char* text, std::uint8_t** out);
    // A new record appended; on failure nothing is added.
    void addATextInfo(std::int32_t owner, const char* face_name, std::int32_t style, std::int32_t size,
                      std::int32_t angle, std::int32_t alignment, std::int32_t letter_spacing,
                      std::int32_t line_spacing, std::uint8_t fit, std::uint8_t antialias, std::uint8_t vertical,
                      std::uint8_t replace, const char* text);
    // A copy of a record's bytes appended (its length recomputed from its
    // text, the face name cut to 63 characters).
    void addACopy(const std::uint8_t* record);

    // The records not equal by key to an earlier one (2.).
    void countDistinct(std::int32_t* count);
    // One group per distinct record into groups[0 .. group_count - 1] (3.);
    // fewer groups than distinct records: -27160, the groups untouched.
    void groupInto(TEXT_GROUP* const* groups, std::size_t group_count);
    // One record per list position into buffer (3.); the buffer holds
    // buffer_size bytes (-27160 when the records need more).
    void expandGroups(std::int32_t group_count, const TEXT_GROUP* const* groups, std::uint8_t* buffer,
                      std::size_t buffer_size);

    // The record at a 0-based position (null past the end); the cursor moves.
    std::uint8_t* viewRecordAt(std::int32_t position);

    // The bytes of a record: its stored length + 104.
    static std::size_t recordSize(const std::uint8_t* record) noexcept;
    // Equal by the record key (2.).
    static bool sameKey(const std::uint8_t* a, const std::uint8_t* b) noexcept;
    // Equal in every field a group's all-identical byte compares.
    static bool sameFields(const std::uint8_t* a, const std::uint8_t* b) noexcept;
    static std::uint8_t* copyRecord(const std::uint8_t* record) noexcept;
};
