// The list of source-shape records and the merge of the records of one slot.
#include "engine/model/picture/source_shape_info_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_ADD = "SOURCE_SHAPE_INFO_LIST::addAtEnd( )";
constexpr const char* LOC_MERGE = "SOURCE_SHAPE_INFO_LIST::deleteDuplications( )";
// Slots run from 1 to 10. The arrays in deleteDuplications have one entry more so that a slot is
// its own index, and entry 0 stays unused.
constexpr std::int16_t SLOT_COUNT = 10;

// Answers null when memory runs out, and the caller owns the copy. The bytes are copied raw, so T
// must be trivially copyable.
template <class T>
T* copyOf(const T* values, std::size_t count) {
    T* copy = new (std::nothrow) T[count];
    if (copy) std::memcpy(copy, values, count * sizeof(T));
    return copy;
}

// The bounding box of a record's points.
struct POINT_BOX {
    float min_x, min_y, max_x, max_y;
    // Points are x, y pairs, so point i sits at floats 2i and 2i + 1.
    void widen(const SOURCE_SHAPE_INFO& record) {
        for (std::int32_t i = 0; i < record.point_count; ++i) {
            const float x = record.points[2 * i], y = record.points[2 * i + 1];
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    // Starts from the first point, so the record needs at least one. Records with arrays from
    // addAtEnd have three or more.
    static POINT_BOX of(const SOURCE_SHAPE_INFO& record) {
        POINT_BOX box{record.points[0], record.points[1], record.points[0], record.points[1]};
        box.widen(record);
        return box;
    }
};

}  // namespace

SOURCE_SHAPE_INFO_LIST::~SOURCE_SHAPE_INFO_LIST() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // The records are freed while still listed; removeAll then drops the entries, and nothing may
    // read a member in between.
    for (LINKED_LIST::viewFirst(&member, &found); found; LINKED_LIST::viewNext(&member, &found)) {
        freeRecord(static_cast<SOURCE_SHAPE_INFO*>(member));
    }
    removeAll();
    if (statusFailed()) clearError();
}

// Accepts null and records with some arrays missing, which lets the failure paths below pass
// half-built records. The arrays must come from new[], since each is released with delete[].
void SOURCE_SHAPE_INFO_LIST::freeRecord(SOURCE_SHAPE_INFO* record) noexcept {
    if (!record) return;
    delete[] record->codes;
    delete[] record->counts;
    delete[] record->points;
    delete record;
}

void SOURCE_SHAPE_INFO_LIST::viewFirst(SOURCE_SHAPE_INFO** record, Boolean* found) {
    LL_Member member = nullptr;
    LINKED_LIST::viewFirst(&member, found);
    *record = *found ? static_cast<SOURCE_SHAPE_INFO*>(member) : nullptr;
}

void SOURCE_SHAPE_INFO_LIST::viewNext(SOURCE_SHAPE_INFO** record, Boolean* found) {
    LL_Member member = nullptr;
    LINKED_LIST::viewNext(&member, found);
    *record = *found ? static_cast<SOURCE_SHAPE_INFO*>(member) : nullptr;
}

void SOURCE_SHAPE_INFO_LIST::addAtEnd(std::int16_t slot, std::int16_t value, void* op_identifier,
                                      std::int32_t code_count, std::int32_t count_length,
                                      std::int32_t element_total, std::int32_t point_count,
                                      const std::int16_t* codes, const std::int32_t* counts, const float* points) {
    ENGINE_ROUTINE;
    // One unusable argument drops all the arrays, not the record: slot 11, or a shape of 2 points,
    // is still listed with its slot, value and identifier.
    const bool copied = slot >= 1 && slot <= SLOT_COUNT && code_count >= 1 && count_length >= 1 &&
                        element_total >= 3 && point_count >= 3 && codes && counts && points;
    auto* record = new (std::nothrow) SOURCE_SHAPE_INFO;
    if (record && !copied) {
        // The op still has its record: zero counts, no arrays.
        record->slot = slot;
        record->value = value;
        record->op_identifier = op_identifier;
    } else if (record) {
        record->slot = slot;
        record->value = value;
        record->op_identifier = op_identifier;
        record->code_count = code_count;
        record->count_length = count_length;
        record->element_total = element_total;
        record->point_count = point_count;
        record->codes = copyOf(codes, static_cast<std::size_t>(code_count));
        record->counts = copyOf(counts, static_cast<std::size_t>(count_length));
        record->points = copyOf(points, static_cast<std::size_t>(point_count) * 2);
    }
    // Missing arrays count as a failure only when copies were asked for; a bare record passes.
    if (!record || (copied && (!record->codes || !record->counts || !record->points))) {
        freeRecord(record);
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD);
        return;
    }
    LINKED_LIST::addAtEnd(record);
    // A record the list could not take has no other owner, so it is freed here.
    if (statusFailed()) freeRecord(record);
}

// Works in four passes: count the records with points per slot, make a rectangle for each slot
// with two or more, walk the list swapping and removing records, then write the corners. Slots
// with a single shape keep it unchanged.
void SOURCE_SHAPE_INFO_LIST::deleteDuplications() {
    ENGINE_ROUTINE;
    std::int32_t occurrences[SLOT_COUNT + 1] = {};
    bool duplicated = false;
    SOURCE_SHAPE_INFO* record = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&record, &found); found; viewNext(&record, &found)) {
        // The count comes last in the condition, so records without points or with a slot outside
        // 1 to 10 are neither counted nor used as an index.
        if (record->points && record->slot >= 1 && record->slot <= SLOT_COUNT && ++occurrences[record->slot] > 1)
            duplicated = true;
    }
    if (statusFailed() || !duplicated) return;
    // The rectangles are made first, so that a failure leaves the list as it
    // was.
    SOURCE_SHAPE_INFO* rectangles[SLOT_COUNT + 1] = {};
    POINT_BOX boxes[SLOT_COUNT + 1] = {};
    const auto freeRectangles = [&] {
        for (SOURCE_SHAPE_INFO* made : rectangles) freeRecord(made);
    };
    for (std::int16_t slot = 1; slot <= SLOT_COUNT; ++slot) {
        if (occurrences[slot] < 2) continue;
        // At this stage the eight floats are only allocated; their values depend on the boxes,
        // which are complete after the walk.
        auto* made = new (std::nothrow) SOURCE_SHAPE_INFO;
        if (made) {
            made->codes = new (std::nothrow) std::int16_t[1]{RECT_CODE};
            made->counts = new (std::nothrow) std::int32_t[1]{4};
            made->points = new (std::nothrow) float[8];
        }
        rectangles[slot] = made;
        if (!made || !made->codes || !made->counts || !made->points) {
            freeRectangles();
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MERGE);
            return;
        }
        made->slot = slot;
        made->code_count = 1;
        made->count_length = 1;
        made->element_total = 4;
        made->point_count = 4;
    }
    // The first record of a merged slot gives way to its rectangle; the
    // later ones widen it and go.
    bool seen[SLOT_COUNT + 1] = {};
    LL_Member member = nullptr;
    for (LINKED_LIST::viewFirst(&member, &found); found; LINKED_LIST::viewNext(&member, &found)) {
        record = static_cast<SOURCE_SHAPE_INFO*>(member);
        const std::int16_t slot = record->slot;
        // Passes over records that take no part in a merge, by the same tests as the count above.
        if (!record->points || slot < 1 || slot > SLOT_COUNT || !rectangles[slot]) continue;
        if (!seen[slot]) {
            seen[slot] = true;
            // The box and the value must be taken before the record is freed. From here the list
            // holds the rectangle in the place of the slot's first record.
            boxes[slot] = POINT_BOX::of(*record);
            rectangles[slot]->value = record->value;
            replace(record, rectangles[slot], nullptr);
            freeRecord(record);
        } else {
            boxes[slot].widen(*record);
            // Takes no argument, so it relies on the cursor still standing on this record. The
            // record is unlinked before it is freed.
            remove();
            freeRecord(record);
        }
        if (statusFailed()) break;
    }
    // Runs even after a break above, because rectangles already in the list still need their
    // points filled in.
    for (std::int16_t slot = 1; slot <= SLOT_COUNT; ++slot) {
        SOURCE_SHAPE_INFO* made = rectangles[slot];
        if (!made) continue;
        const POINT_BOX& b = boxes[slot];
        // The corners go round from the minimum of both axes. Shapes (1,2) (5,2) (5,6) and (3,0)
        // (9,4) (4,8) in one slot give the box 1 to 9 by 0 to 8, stored as (1,0) (1,8) (9,8)
        // (9,0).
        const float corners[8] = {b.min_x, b.min_y, b.min_x, b.max_y, b.max_x, b.max_y, b.max_x, b.min_y};
        std::memcpy(made->points, corners, sizeof corners);
    }
}
