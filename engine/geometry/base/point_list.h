// Small in-memory containers the shape code builds as it goes.
//
// POINT_LIST: the float points an interactive construction collects (clicked
// and dragged positions), or the outline points of a traced contour, each a
// heap record owned by the list. A list holds plain points (FLOAT_POINT) or
// outline points (OUTLINE_POINT: a point and a 32-bit value); every record is
// made as an OUTLINE_POINT, so a member is always reachable as a FLOAT_POINT*
// and the list deletes its records alike whatever they hold. The cursor rules
// are LINKED_LIST's.
//
// FLOAT_ROW and FLOAT_ROW_LIST: the rows of fractional coverage with which a
// mask is scaled by area averaging. A row distributes the source steps of a
// scale over the destination cell it is filling (takeStep); a fixed set of
// rows serves as a ring of consecutive rows (FLOAT_ROW_LIST::rotate). The
// row list does not own its rows.
//
// Failures: 1 "The process has run out of virtual memory" with the
// operation's location; a record the list refuses (-2201 "No point of
// reference" for addBefore or addAfter without a cursor) is deleted and the
// failure stays.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/points.h"

// A point of a traced outline with a value of its own.
struct OUTLINE_POINT : FLOAT_POINT {
    std::int32_t value = 0;

    OUTLINE_POINT() noexcept = default;
    OUTLINE_POINT(const FLOAT_POINT& point, std::int32_t value_) noexcept : FLOAT_POINT(point), value(value_) {}
};

class POINT_LIST : public LINKED_LIST {
public:
    POINT_LIST() = default;
    // Deletes every record, then the list.
    ~POINT_LIST() override;

    // A new record holding x and y of the point (leading word 0), before or
    // after the cursor.
    void addBefore(FLOAT_POINT& float_point);
    void addAfter(FLOAT_POINT& float_point);
    // Appends a copy (leading word 0); answers the new record, null after a
    // failure.
    FLOAT_POINT* _addAtEnd(FLOAT_POINT& fpoint);
    // Appends a copy of the outline point (leading word 0, x, y and the value).
    OUTLINE_POINT* _addAtEnd(OUTLINE_POINT& outline_point);
    // Removes the last record and deletes it; nothing on an empty list.
    void removeLast();

    // The record at a 0-based position (null past the end); moves the cursor.
    FLOAT_POINT* viewPointAt(Ordinal ordinal);

private:
    // Inserts a new record where `where` says (0 before, 1 after the cursor, 2
    // at the end); null after a failure.
    OUTLINE_POINT* insertRecord(const OUTLINE_POINT& record, int where, const char* location);
};

class FLOAT_ROW {
public:
    // count values, all 0; remaining 1, taken 0, step count 0. Reports 1 at
    // "FLOAT_ROW::FLOAT_ROW( long no_of_bits )" and holds no values when
    // memory runs out.
    explicit FLOAT_ROW(std::int32_t no_of_bits);
    virtual ~FLOAT_ROW();
    FLOAT_ROW(const FLOAT_ROW&) = delete;
    FLOAT_ROW& operator=(const FLOAT_ROW&) = delete;

    // Distributes one source step over the cell being filled; *share is the
    // part of the step the cell takes:
    //   - remaining below 0.002: share 0, nothing else changes;
    //   - an untouched cell (remaining truncates to 1) takes a whole number of
    //     steps n = trunc(step) when n is not 0 (share n, step count n, cell
    //     full), else the step itself;
    //   - otherwise the cell takes the step, or what remains of it when the
    //     step is larger (the cell is then full).
    void takeStep(float step, float* share) noexcept;
    // Back to a fresh cell: remaining 1, taken 0, step count 0, values 0.
    void reset() noexcept;

    std::int32_t viewCount() const noexcept { return count_; }
    float* viewValues() noexcept { return values_; }
    float viewRemaining() const noexcept { return remaining_; }
    float viewTaken() const noexcept { return taken_; }
    std::int16_t viewStepCount() const noexcept { return step_count_; }

private:
    std::int32_t count_ = 0;
    float* values_ = nullptr;
    float remaining_ = 1.0f;
    float taken_ = 0.0f;
    std::int16_t step_count_ = 0;
};

class FLOAT_ROW_LIST : public LINKED_LIST {
public:
    FLOAT_ROW_LIST() = default;
    // Moves the first row to the end; nothing on a list of fewer than two.
    void rotate();
};
