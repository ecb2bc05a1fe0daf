/*
 * Appends one record per call to the bevel or column list, in call order. An allocation failure is
 * caught here and becomes a reported status.
 */
#include "engine/paint/fill_info_lists.h"

#include <new>

#include "engine/foundation/core/status_stack.h"

void BEVEL_INFO_LIST::addAtEnd(std::int16_t light_angle, std::int16_t replace) {
    ENGINE_ROUTINE;
    try {
        // Growth can move the records, so pointers from viewAt or viewFirst do not outlive this
        // call.
        records_.push_back(BEVEL_INFO{light_angle, replace});
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "BEVEL_INFO_LIST::addAtEnd( )");
    }
}

void COLUMN_INFO_LIST::addAtEnd(std::int16_t light_angle, std::int16_t column_angle, std::int16_t distance,
                                std::int16_t replace) {
    ENGINE_ROUTINE;
    try {
        records_.push_back(COLUMN_INFO{light_angle, column_angle, distance, replace});
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "COLUMN_INFO_LIST::addAtEnd( )");
    }
}
