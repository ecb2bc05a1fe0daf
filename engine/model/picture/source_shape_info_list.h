// SOURCE_SHAPE_INFO_LIST: the source shapes of the lens-transform ops a
// content search collects, one record per op, in the element form the
// geometry hands out (element codes, counts, points).
//
//  1. The list owns its records and every record owns copies of its three
//     arrays; deleting the list frees them all.
//  2. addAtEnd copies the counts and the three arrays when the slot number
//     is 1..10, the code count and count-array length 1 or more, the element
//     total and point count 3 or more and every array is present; otherwise
//     it appends a record with its slot, value, identifier and entity id,
//     zero counts and no arrays (one record per op all the same).
//  3. deleteDuplications leaves one record with arrays per slot number: the
//     first record of a slot whose records with arrays occur more than once
//     becomes a rectangle (one element code 900, one count 4, four points)
//     around the points of all of them, which go; records of a slot that
//     occurs once, and records without arrays, stay as they are.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"

// One record (36 bytes in the stored form; in memory the op identifier is
// pointer-sized and never owned).
struct SOURCE_SHAPE_INFO {
    std::int16_t slot = 0;
    std::int16_t value = 0;
    void* op_identifier = nullptr;
    std::int32_t entity_id = -1;  // the op's entity id (setEntityIdOfLast)
    std::int32_t code_count = 0;
    std::int32_t count_length = 0;
    std::int32_t element_total = 0;
    std::int32_t point_count = 0;
    std::int16_t* codes = nullptr;  // code_count values, owned
    std::int32_t* counts = nullptr;  // count_length values, owned
    float* points = nullptr;         // point_count (x, y) pairs, owned
};

class SOURCE_SHAPE_INFO_LIST : public LINKED_LIST {
public:
    static constexpr std::int16_t RECT_CODE = 900;

    SOURCE_SHAPE_INFO_LIST() = default;
    // Frees every record with its arrays.
    ~SOURCE_SHAPE_INFO_LIST() override;

    // A record appended (see 2.). Out of memory: 1 at
    // "SOURCE_SHAPE_INFO_LIST::addAtEnd( )", nothing added.
    void addAtEnd(std::int16_t slot, std::int16_t value, void* op_identifier, std::int32_t code_count,
                  std::int32_t count_length, std::int32_t element_total, std::int32_t point_count,
                  const std::int16_t* codes, const std::int32_t* counts, const float* points);
    // The entity id of the last record (nothing on an empty list).
    void setEntityIdOfLast(std::int32_t id) noexcept {
        if (auto* last = static_cast<SOURCE_SHAPE_INFO*>(peekLast())) last->entity_id = id;
    }
    // See 3. Out of memory: 1 at "SOURCE_SHAPE_INFO_LIST::deleteDuplications(
    // )", the list as it was.
    void deleteDuplications();

    // Walking the records.
    void viewFirst(SOURCE_SHAPE_INFO** record, Boolean* found);
    void viewNext(SOURCE_SHAPE_INFO** record, Boolean* found);

    // A record and its arrays freed (null: nothing).
    static void freeRecord(SOURCE_SHAPE_INFO* record) noexcept;
};
