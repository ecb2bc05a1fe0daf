// FLOAT_POINT_ARRAY (class id 22) and POINT_ARRAY (class id 21): the
// persistent arrays of float and integer points. Vertex shapes keep their
// vertices in the first; the shape loaders deliver rubber bands, knots and
// point paths into the second.
//
// Stored body of both (stored offset = body offset - 4; little-endian):
//
//   body  width  FLOAT_POINT_ARRAY          POINT_ARRAY
//    0      4    (in-memory header)         (in-memory header)
//    4      4    fill position              point count (points delivered)
//    8      4    count of points            capacity (member count)
//   12   12 n    the points                 the points
//   12 + 12 n 12 (spare, written as zero)
//
// A point is 12 bytes: the 16-bit leading word, two zero bytes, x and y
// (floats, or 32-bit integers). The body is 24 + 12 n bytes: the element
// size 12 and the element count n are the object's element values. No links
// (a 4-byte link area).
//
// A fresh array (no owning file) sets its count (capacity) at construction;
// one read from a file keeps its stored body. Reads and writes stay within
// the element count the object was built with, whatever a stored count says.
//
// Failures: -14600 "Member Count is < 1" (POINT_ARRAY of fewer than one
// point), -14601 when the points of a source do not fit the array, -2202
// "Ordinal out of bounds" for an index past the array, 1 when memory runs out.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/points.h"

class OP_RASTER_MGR;
class POINT_LIST;

inline constexpr Status_Code POINT_ARRAY_BAD_MEMBER_COUNT = -14600;
inline constexpr const char* MSG_POINT_ARRAY_BAD_MEMBER_COUNT = "Member Count is < 1";
inline constexpr Status_Code POINT_ARRAY_TOO_SHORT = -14601;
inline constexpr const char* MSG_POINT_ARRAY_TOO_SHORT = "The array has no room for the points";

// The layout both arrays share.
class POINT_ARRAY_STORE : public PERS_OBJECT {
public:
    static constexpr std::uint32_t BODY_SIZE = 24;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::int16_t ELEMENT_SIZE = 12;
    static constexpr std::size_t FIRST_WORD_OFFSET = 4;   // fill position / point count
    static constexpr std::size_t SECOND_WORD_OFFSET = 8;  // count of points / capacity
    static constexpr std::size_t POINTS_OFFSET = 12;

    // The points the object has room for (its element count, 0 or more).
    std::int32_t viewRoom() const noexcept { return viewElementCount() > 0 ? viewElementCount() : 0; }

protected:
    // A body of 24 + 12 count bytes; for a fresh array the second word :=
    // count.
    POINT_ARRAY_STORE(std::int32_t count, const ImplConstr& ic);

    std::int32_t viewFirstWord() const noexcept { return viewBodyInt32(FIRST_WORD_OFFSET); }
    std::int32_t viewSecondWord() const noexcept { return viewBodyInt32(SECOND_WORD_OFFSET); }
    void setFirstWord(std::int32_t v) noexcept { setBodyInt32(FIRST_WORD_OFFSET, v); }
    void setSecondWord(std::int32_t v) noexcept { setBodyInt32(SECOND_WORD_OFFSET, v); }
    // The second word held to the room (0 or more).
    std::int32_t viewLength() const noexcept;

    // Point i's raw parts; i must be below viewRoom().
    void viewRaw(std::int32_t i, std::int16_t* flag, std::uint32_t* x_bits, std::uint32_t* y_bits) const noexcept;
    void setRaw(std::int32_t i, std::int16_t flag, std::uint32_t x_bits, std::uint32_t y_bits) noexcept;
    // -2202 at location when i is not below viewRoom().
    bool checkIndex(std::int32_t i, const char* location) const;
};

class FLOAT_POINT_ARRAY : public POINT_ARRAY_STORE {
public:
    static constexpr Otype CLASS_ID = 22;

    // count points, not filled (all 0).
    FLOAT_POINT_ARRAY(std::int32_t count, const ImplConstr& ic);
    // As many points as the list holds, copied in list order.
    FLOAT_POINT_ARRAY(const POINT_LIST& list, const ImplConstr& ic);
    // A copy: count, fill position and points.
    FLOAT_POINT_ARRAY(const FLOAT_POINT_ARRAY& other, const ImplConstr& ic);
    // count points converted from integer points, copied, or copied through
    // an array of pointers (leading words copied).
    FLOAT_POINT_ARRAY(const LONG_POINT* points, std::int32_t count, const ImplConstr& ic);
    FLOAT_POINT_ARRAY(const FLOAT_POINT* points, std::int32_t count, const ImplConstr& ic);
    FLOAT_POINT_ARRAY(FLOAT_POINT** points, std::int32_t count, const ImplConstr& ic);

    std::int32_t viewCount() const noexcept { return viewSecondWord(); }
    void setCount(std::int32_t count) noexcept { setSecondWord(count); }
    std::int32_t viewFillPosition() const noexcept { return viewFirstWord(); }
    void setFillPosition(std::int32_t fill) noexcept { setFirstWord(fill); }

    // Point i with its leading word; -2202 and out untouched past the array.
    void viewPointAt(std::int32_t index, FLOAT_POINT& out) const;
    void setPointAt(std::int32_t index, const FLOAT_POINT& point);

    // Overwrite the first points from index 0 on (the list in its order, the
    // other array up to its count); the count is not changed. A source with
    // more points than the array's count reports -14601 and writes nothing.
    void setFromList(POINT_LIST* list);
    void setFromArray(const FLOAT_POINT_ARRAY* other);
    void setFromFloatPoints(const FLOAT_POINT* points, std::int32_t count);
    void setFromLongPoints(const LONG_POINT* points, std::int32_t count);

    // A copy for the raster manager's file. While a graph copy runs the
    // ENTITY_TABLE decides: a copy already made (or its entity, loaded from
    // the manager's file) is reused and refilled with this array's count,
    // fill position and points (-14601 when it has no room for them);
    // otherwise a new copy is made and entered in the table. is_new tells
    // which (may be null). 1 at "FLOAT_POINT_ARRAY::duplicate(
    // FLOAT_POINT_ARRAY **pda_ptr_ptr )" when memory runs out; *out is then
    // untouched and nothing is entered in the table.
    void duplicate(FLOAT_POINT_ARRAY** out, OP_RASTER_MGR* mgr, Boolean* is_new);

    // In-memory scratch point and word, 0 at construction.
    FLOAT_POINT scratch_point;
    std::int32_t scratch_word = 0;
};

class POINT_ARRAY : public POINT_ARRAY_STORE {
public:
    static constexpr Otype CLASS_ID = 21;

    // An array of member_count points; a fresh array gets that capacity.
    // member_count < 1 reports -14600 at "POINT_ARRAY::POINT_ARRAY( long
    // member_count, ImplConstr )" and leaves the array without a body.
    POINT_ARRAY(std::int32_t member_count, const ImplConstr& ic);
    // A new detached array of member_count points; null with -14600 (or 1)
    // reported when it cannot be made.
    static POINT_ARRAY* create(std::int32_t member_count);

    // The fill position: how many points a loader has delivered.
    std::int32_t viewPointCount() const noexcept { return viewFirstWord(); }
    void setPointCount(std::int32_t count) noexcept { setFirstWord(count); }
    // The capacity, held to the points the array has room for.
    std::int32_t viewMemberCount() const noexcept { return viewLength(); }
    // The auxiliary word the loaders reset with the point count.
    std::int32_t viewAuxWord() const noexcept { return aux_word_; }
    void setAuxWord(std::int32_t word) noexcept { aux_word_ = word; }

    // Stores the point (with its leading word) at the point count and counts
    // it when there is room; *is_added tells.
    void _addAtEnd(const LONG_POINT& point, Boolean* is_added);
    // Point i with its leading word; -2202 and out untouched past the array.
    void viewPointAt(std::int32_t index, LONG_POINT& out) const;
    void setPointAt(std::int32_t index, const LONG_POINT& point);

    LONG_POINT scratch_point;

private:
    std::int32_t aux_word_ = 0;
};

// Registers the load constructors of the geometry's persistent classes (point
// arrays, transform records) with the class factory; the session calls it at
// start-up, a test without a session calls it itself. Safe to call again.
void registerGeometryClasses();
