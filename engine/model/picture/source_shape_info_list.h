// SOURCE_SHAPE_INFO_LIST: the source shapes of the lens-transform ops a
// content search collects, one record per op, in the element form the
// geometry hands out (element codes, counts, points).
//
//  1. The list owns its records and every record owns copies of its three
//     arrays; deleting the list frees them all.
//  2. A record always holds its three arrays: addAtEnd refuses (invalid
//     invocation, nothing added) a slot number outside 1..10, a code count
//     or count-array length below 1, an element total or point count below
//     3, or a missing array.
//  3. deleteDuplications leaves one record per slot number: the first record
//     of a slot that occurs more than once becomes a rectangle (one element
//     code 900, one count 4, four points) around the points of all of that
//     slot's records, which go; records of a slot that occurs once stay as
//     they are.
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

    // A record with copies of the arrays appended (see 2.). Out of memory: 1
    // at "SOURCE_SHAPE_INFO_LIST::addAtEnd( )", nothing added.
    void addAtEnd(std::int16_t slot, std::int16_t value, void* op_identifier, std::int32_t code_count,
                  std::int32_t count_length, std::int32_t element_total, std::int32_t point_count,
                  const std::int16_t* codes, const std::int32_t* counts, const float* points);
    // See 3. Out of memory: 1 at "SOURCE_SHAPE_INFO_LIST::deleteDuplications(
    // )", the list as it was.
    void deleteDuplications();

    // Walking the records.
    void viewFirst(SOURCE_SHAPE_INFO** record, Boolean* found);
    void viewNext(SOURCE_SHAPE_INFO** record, Boolean* found);

    // A record and its arrays freed (null: nothing).
    static void freeRecord(SOURCE_SHAPE_INFO* record) noexcept;
};
