/*
 * Makes, hands out and deletes the crossing records of a list that owns them. Both `_addAtEnd`
 * forms allocate without exceptions and pass the result to `appendRecord`, which turns a null
 * allocation into a status report and deletes a record the list refused. The base list stores
 * untyped members, so records are cast back to `X_POINT` before being deleted or returned.
 */
#include "engine/geometry/loops/x_point_list.h"

#include <new>

#include "engine/foundation/core/status_stack.h"

namespace {

constexpr const char* LOC_ADD_VALUES =
    "X_POINT_LIST::_addAtEnd( const FLOAT_POINT& coordinate, const D2_VECTOR& tangent, const PARAMETER para_value, "
    "const SHAPE_ELMT *owner_elmt_ptr, const X_POINT_LIST *xpt_list_ptr, const Boolean parallel_start_pt )";

}  // namespace

X_POINT_LIST::~X_POINT_LIST() { deleteAll(); }

// Appends a record the caller made; a record the list refuses is deleted
// (its pointers are not owned) and the failure stays.
static void appendRecord(X_POINT_LIST* list, X_POINT* record, const char* location) {
    ENGINE_ROUTINE;
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    list->LINKED_LIST::addAtEnd(record);
    if (statusFailed()) {
        record->owner_elmt_ptr = nullptr;
        record->xpt_list_ptr = nullptr;
        delete record;
    }
}

void X_POINT_LIST::_addAtEnd(const X_POINT& a_xpt) {
    appendRecord(this, new (std::nothrow) X_POINT(a_xpt), "X_POINT_LIST::_addAtEnd( X_POINT& a_xpt )");
}

void X_POINT_LIST::_addAtEnd(const FLOAT_POINT& coordinate, const D2_VECTOR& tangent, const float para_value,
                             const SHAPE_ELMT* owner_elmt_ptr, const X_POINT_LIST* xpt_list_ptr,
                             const Boolean parallel_start_pt) {
    appendRecord(this,
                 new (std::nothrow) X_POINT(coordinate, tangent, para_value, owner_elmt_ptr, xpt_list_ptr,
                                            parallel_start_pt),
                 LOC_ADD_VALUES);
}

void X_POINT_LIST::deleteAll() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // Each record is freed while the list still points to it, so until `removeAll` has run nothing
    // may read a record through the list.
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) delete static_cast<X_POINT*>(member);
    removeAll();
}

X_POINT* X_POINT_LIST::viewXPointAt(Ordinal ordinal) {
    ENGINE_ROUTINE;
    // With three records, ordinals 0 to 2 pass and 3 answers null; an empty list answers null for
    // 0 too.
    if (ordinal >= static_cast<Ordinal>(viewCount())) return nullptr;
    LL_Member member = nullptr;
    viewAt(ordinal, &member);
    return static_cast<X_POINT*>(member);
}
