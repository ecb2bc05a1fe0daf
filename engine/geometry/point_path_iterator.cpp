#include "engine/geometry/point_path_iterator.h"

#include "engine/foundation/status_stack.h"

void POINT_PATH_ITERATOR::next(POINT_ARRAY*, Boolean* is_complete) {
    ENGINE_ROUTINE;
    *is_complete = FALSE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION,
                "POINT_PATH_ITERATOR::next( POINT_ARRAY*, Boolean* )");
}
