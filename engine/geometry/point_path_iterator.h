// POINT_PATH_ITERATOR: the object through which painting walks a shape's
// point path in portions (next, reset, done); made by the shape's
// createPointPathIterator and owned by the caller.
//
// This is the base with its two flags and the shape it is bound to; the
// walks themselves (the vertex shapes' restarting and arc-length iterators)
// arrive with the vertex shapes' point paths. Until then next reports -3
// "Invalid invocation of the method".
#pragma once

#include "engine/foundation/engine_types.h"

class GEOM_COMP;
class POINT_ARRAY;

class POINT_PATH_ITERATOR {
public:
    // Bound to the shape (not owned); both flags FALSE.
    explicit POINT_PATH_ITERATOR(GEOM_COMP* shape) noexcept : shape_(shape) {}
    virtual ~POINT_PATH_ITERATOR() = default;
    POINT_PATH_ITERATOR(const POINT_PATH_ITERATOR&) = delete;
    POINT_PATH_ITERATOR& operator=(const POINT_PATH_ITERATOR&) = delete;

    // The next portion of the path into points; *is_complete TRUE with the
    // last one. The base reports -3.
    virtual void next(POINT_ARRAY* points, Boolean* is_complete);
    // Back to the start of the path.
    virtual void reset() { is_done_ = FALSE; }
    Boolean isDone() const noexcept { return is_done_; }

    GEOM_COMP* viewShape() const noexcept { return shape_; }
    Boolean isContinuousSpray() const noexcept { return is_continuous_spray_; }

protected:
    GEOM_COMP* shape_;
    Boolean is_continuous_spray_ = FALSE;
    Boolean is_done_ = FALSE;
};

// The iterator the freehand stroke makes: walks its point path at even
// spacing along the arc. Declared until the freehand stroke lands; its walk
// is the base's until then.
class ARC_LENGTH_PATH_ITERATOR : public POINT_PATH_ITERATOR {
public:
    ARC_LENGTH_PATH_ITERATOR(GEOM_COMP* shape, Boolean is_continuous_spray) noexcept : POINT_PATH_ITERATOR(shape) {
        is_continuous_spray_ = is_continuous_spray;
    }
    // The walk's auxiliary value (0 until the walk lands).
    virtual float viewAuxValue() const { return 0.0f; }
};
