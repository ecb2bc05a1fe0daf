/*
 * Keeps heap copies of crossing records in a linked list that owns them, from the copy made on
 * appending to deleteAll, which the destructor also runs.
 */
#include "engine/geometry/x_point_list.h"

#include <new>

#include "engine/foundation/status_stack.h"

X_POINT_LIST::~X_POINT_LIST() { deleteAll(); }

void X_POINT_LIST::_addAtEnd(const X_POINT& a_xpt) {
    ENGINE_ROUTINE;
    auto* record = new (std::nothrow) X_POINT(a_xpt);
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "X_POINT_LIST::_addAtEnd( X_POINT& a_xpt )");
        return;
    }
    addAtEnd(record);
    if (statusFailed()) delete record;
}

void X_POINT_LIST::deleteAll() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // Each record is freed before the cursor moves on, so the list holds dangling pointers until
    // removeAll drops them.
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) delete static_cast<X_POINT*>(member);
    removeAll();
}

X_POINT* X_POINT_LIST::viewXPointAt(Ordinal ordinal) {
    ENGINE_ROUTINE;
    if (ordinal >= static_cast<Ordinal>(viewCount())) return nullptr;
    LL_Member member = nullptr;
    viewAt(ordinal, &member);
    return static_cast<X_POINT*>(member);
}
