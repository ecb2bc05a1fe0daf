/*
 * Keeps points as heap copies in a list, and splits source steps into shares of a destination
 * cell. The adding methods of POINT_LIST meet in insertRecord, which allocates the copy, links it
 * and deletes it again when linking fails. FLOAT_ROW carries its remaining and taken amounts from
 * one takeStep call to the next until reset starts a fresh cell. Rotating a FLOAT_ROW_LIST relinks
 * an existing row and makes or deletes none.
 */
#include "engine/geometry/base/point_list.h"

#include <new>

#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_ADD_BEFORE = "POINT_LIST::addBefore ( FLOAT_POINT& float_point )";
constexpr const char* LOC_ADD_AFTER = "POINT_LIST::addAfter ( FLOAT_POINT& float_point )";
constexpr const char* LOC_ADD_POINT = "POINT_LIST::_addAtEnd( FLOAT_POINT& fpoint )";
constexpr const char* LOC_ADD_OUTLINE = "POINT_LIST::_addAtEnd( OUTLINE_POINT& outline_point )";
constexpr const char* LOC_FLOAT_ROW = "FLOAT_ROW::FLOAT_ROW( long no_of_bits )";

// Values for insertRecord's where argument, which appends for anything but the first two.
constexpr int INSERT_BEFORE = 0;
constexpr int INSERT_AFTER = 1;
constexpr int INSERT_AT_END = 2;

}  // namespace

// ---------------------------------------------------------------------------
// POINT_LIST

POINT_LIST::~POINT_LIST() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // Runs before the base destructor, so the links still exist for the walk. The cast passes
    // through FLOAT_POINT because insertRecord linked the record by that pointer type.
    for (viewFirst(&member, &found); found; viewNext(&member, &found))
        delete static_cast<OUTLINE_POINT*>(static_cast<FLOAT_POINT*>(member));
}

OUTLINE_POINT* POINT_LIST::insertRecord(const OUTLINE_POINT& record, int where, const char* location) {
    ENGINE_ROUTINE;
    auto* copy = new (std::nothrow) OUTLINE_POINT(record);  // the copy clears the leading word
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    FLOAT_POINT* member = copy;
    if (where == INSERT_BEFORE) {
        // Qualified because POINT_LIST's own addBefore and addAfter hide the base versions.
        LINKED_LIST::addBefore(member);
    } else if (where == INSERT_AFTER) {
        LINKED_LIST::addAfter(member);
    } else {
        LINKED_LIST::addAtEnd(member);
    }
    if (statusFailed()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void POINT_LIST::addBefore(FLOAT_POINT& float_point) {
    insertRecord(OUTLINE_POINT(float_point, 0), INSERT_BEFORE, LOC_ADD_BEFORE);
}

void POINT_LIST::addAfter(FLOAT_POINT& float_point) {
    insertRecord(OUTLINE_POINT(float_point, 0), INSERT_AFTER, LOC_ADD_AFTER);
}

FLOAT_POINT* POINT_LIST::_addAtEnd(FLOAT_POINT& fpoint) {
    return insertRecord(OUTLINE_POINT(fpoint, 0), INSERT_AT_END, LOC_ADD_POINT);
}

OUTLINE_POINT* POINT_LIST::_addAtEnd(OUTLINE_POINT& outline_point) {
    return insertRecord(outline_point, INSERT_AT_END, LOC_ADD_OUTLINE);
}

void POINT_LIST::removeLast() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    viewLast(&member, &found);
    if (!found) return;
    // Acts on the cursor, which viewLast has put on the last member. The record is deleted only
    // once unlinked, or a failed removal would leave the list pointing at freed memory.
    remove();
    if (statusFailed()) return;
    delete static_cast<OUTLINE_POINT*>(static_cast<FLOAT_POINT*>(member));
}

FLOAT_POINT* POINT_LIST::viewPointAt(Ordinal ordinal) {
    ENGINE_ROUTINE;
    if (ordinal >= static_cast<Ordinal>(viewCount())) return nullptr;
    LL_Member member = nullptr;
    viewAt(ordinal, &member);
    return static_cast<FLOAT_POINT*>(member);
}

// ---------------------------------------------------------------------------
// FLOAT_ROW

FLOAT_ROW::FLOAT_ROW(std::int32_t no_of_bits) {
    ENGINE_ROUTINE;
    if (no_of_bits < 0) no_of_bits = 0;
    // A count of 0 still yields a non-null array, so null means only that memory ran out.
    values_ = new (std::nothrow) float[static_cast<std::size_t>(no_of_bits)]();
    if (!values_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FLOAT_ROW);
        return;
    }
    // Set only after the allocation succeeds, so reset() loops over nothing when values_ is null.
    count_ = no_of_bits;
}

FLOAT_ROW::~FLOAT_ROW() { delete[] values_; }

// With steps of 0.4 a fresh cell gives shares 0.4, 0.4 and 0.2, the third cut to what remained; a
// first step of 2.5 gives share 2 and fills the cell at once.
void FLOAT_ROW::takeStep(float step, float* share) noexcept {
    *share = 0.0f;
    if (remaining_ < 0.002f) return;
    step_count_ = 1;
    if (truncateToInt32(remaining_) == 1) {
        const std::int32_t n = truncateToInt32(step);
        if (n != 0) {
            step_count_ = static_cast<std::int16_t>(n);
            *share = static_cast<float>(n);
            taken_ = 1.0f;
            remaining_ = 0.0f;
        } else {
            *share = step;
            taken_ = step;
            remaining_ = 1.0f - step;
        }
    } else if (step > remaining_) {
        *share = remaining_;
        taken_ = 1.0f;
        remaining_ = 0.0f;
    } else {
        *share = step;
        taken_ = taken_ + step;
        remaining_ = remaining_ - step;
    }
}

void FLOAT_ROW::reset() noexcept {
    remaining_ = 1.0f;
    taken_ = 0.0f;
    step_count_ = 0;
    for (std::int32_t i = 0; i < count_; ++i) values_[i] = 0.0f;
}

// ---------------------------------------------------------------------------
// FLOAT_ROW_LIST

void FLOAT_ROW_LIST::rotate() {
    ENGINE_ROUTINE;
    if (viewCount() < 2) return;
    LL_Member first = nullptr;
    Boolean found = FALSE;
    viewFirst(&first, &found);
    remove();
    // Adding the row after a failed removal would list it twice.
    if (statusFailed()) return;
    addAtEnd(first);
}
