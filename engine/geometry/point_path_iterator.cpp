/*
 * Drives a shape's point-path loader one call at a time. Each next passes the loader a local copy
 * of the done flag and stores it back only if the status is good, so a failed portion cannot end
 * the walk by itself. The base class remembers in is_started_ that the loader is ready; the
 * restarting class prepares it anew on each call.
 */
#include "engine/geometry/point_path_iterator.h"

#include "engine/geometry/geom_comp.h"

POINT_PATH_ITERATOR::~POINT_PATH_ITERATOR() {
    ENGINE_ROUTINE;
    if (is_started_ && shape_) shape_->endLoadPointPath();
    shape_ = nullptr;
    is_done_ = TRUE;
}

Status_Code POINT_PATH_ITERATOR::next(POINT_ARRAY* points, OPACITY_ARRAY* opacities) {
    ENGINE_ROUTINE;
    if (!shape_) {
        reportInvalidInvocation("POINT_PATH_ITERATOR::next( POINT_ARRAY*, OPACITY_ARRAY* )");
        return statusCode();
    }
    if (!is_started_) {
        shape_->initForLoadPointPath();
        // A failed start leaves is_started_ FALSE: the following next tries again, and the
        // destructor has no loader to end.
        if (statusFailed()) return statusCode();
        is_started_ = TRUE;
    }
    Boolean done = is_done_;
    shape_->loadPointPath(points, opacities, &done);
    if (!statusFailed()) is_done_ = done;
    return statusCode();
}

Status_Code POINT_PATH_ITERATOR::next(POINT_ARRAY* points) {
    ENGINE_ROUTINE;
    if (!shape_) {
        reportInvalidInvocation("POINT_PATH_ITERATOR::next( POINT_ARRAY* )");
        return statusCode();
    }
    if (!is_started_) {
        shape_->initForLoadPointPath();
        if (statusFailed()) return statusCode();
        is_started_ = TRUE;
    }
    Boolean done = is_done_;
    shape_->loadPointPath(points, &done);
    if (!statusFailed()) is_done_ = done;
    return statusCode();
}

void POINT_PATH_ITERATOR::reset() {
    ENGINE_ROUTINE;
    if (is_started_ && shape_) {
        shape_->endLoadPointPath();
        // If ending fails, both flags stay as they were and the walk is not rewound.
        if (statusFailed()) return;
        is_started_ = FALSE;
    }
    is_done_ = FALSE;
}

Status_Code RESTARTING_PATH_ITERATOR::next(POINT_ARRAY* points, OPACITY_ARRAY* opacities) {
    ENGINE_ROUTINE;
    // own_shape_ is used without a test, so the iterator must have been made with a shape.
    own_shape_->initForLoadPointPath();
    if (statusFailed()) return statusCode();
    Boolean done = is_done_;
    own_shape_->loadPointPath(points, opacities, &done);
    if (!statusFailed()) is_done_ = done;
    return statusCode();
}

Status_Code RESTARTING_PATH_ITERATOR::next(POINT_ARRAY* points) {
    ENGINE_ROUTINE;
    own_shape_->initForLoadPointPath();
    if (statusFailed()) return statusCode();
    Boolean done = is_done_;
    own_shape_->loadPointPath(points, &done);
    if (!statusFailed()) is_done_ = done;
    return statusCode();
}
