/*
 * Drives a shape's point-path loader one portion at a time. The next forms wrap the matching
 * loadPointPath call in a lambda, which ends up in portion; the base goes there through
 * nextPortion, the restarting iterator directly. In the base, is_started_ records that
 * endLoadPointPath is still owed, and reset and the destructor act on it.
 */
#include "engine/geometry/base/point_path_iterator.h"

#include "engine/geometry/base/geom_comp.h"

POINT_PATH_ITERATOR::~POINT_PATH_ITERATOR() {
    ENGINE_ROUTINE;
    if (is_started_ && shape_) shape_->endLoadPointPath();
    shape_ = nullptr;
    is_done_ = TRUE;
}

Status_Code POINT_PATH_ITERATOR::portion(GEOM_COMP* shape, Boolean make_ready, const LOAD& load) {
    ENGINE_ROUTINE;
    if (make_ready) {
        shape->initForLoadPointPath();
        if (statusFailed()) return statusCode();
        // Set only once the loader is ready, so after a failed start nextPortion tries again and
        // nothing is ended.
        is_started_ = TRUE;
    }
    Boolean done = is_done_;
    load(shape, &done);
    if (!statusFailed()) is_done_ = done;
    return statusCode();
}

Status_Code POINT_PATH_ITERATOR::nextPortion(const char* location, const LOAD& load) {
    ENGINE_ROUTINE;
    if (!shape_) {
        reportInvalidInvocation(location);
        return statusCode();
    }
    return portion(shape_, is_started_ ? FALSE : TRUE, load);
}

Status_Code POINT_PATH_ITERATOR::next(POINT_ARRAY* points, OPACITY_ARRAY* opacities) {
    return nextPortion("POINT_PATH_ITERATOR::next( POINT_ARRAY*, OPACITY_ARRAY* )",
                       [&](GEOM_COMP* shape, Boolean* done) { shape->loadPointPath(points, opacities, done); });
}

Status_Code POINT_PATH_ITERATOR::next(POINT_ARRAY* points) {
    return nextPortion("POINT_PATH_ITERATOR::next( POINT_ARRAY* )",
                       [&](GEOM_COMP* shape, Boolean* done) { shape->loadPointPath(points, done); });
}

void POINT_PATH_ITERATOR::reset() {
    ENGINE_ROUTINE;
    if (is_started_ && shape_) {
        shape_->endLoadPointPath();
        // Both flags stay as they were, so a later reset or the destructor tries to end the loader
        // again.
        if (statusFailed()) return;
        is_started_ = FALSE;
    }
    is_done_ = FALSE;
}

Status_Code RESTARTING_PATH_ITERATOR::next(POINT_ARRAY* points, OPACITY_ARRAY* opacities) {
    return portion(own_shape_, TRUE, [&](GEOM_COMP* shape, Boolean* done) { shape->loadPointPath(points, opacities, done); });
}

Status_Code RESTARTING_PATH_ITERATOR::next(POINT_ARRAY* points) {
    return portion(own_shape_, TRUE, [&](GEOM_COMP* shape, Boolean* done) { shape->loadPointPath(points, done); });
}
