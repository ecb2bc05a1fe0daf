// POINT_PATH_ITERATOR: the object through which painting walks a shape's
// point path in portions (next, reset, done); made by the shape's
// createPointPathIterator and owned by the caller, who destroys it before the
// shape.
//
// The base makes the shape's point-path loader ready on its first next, asks
// the shape for one portion per call, and ends the loader on reset and on
// destruction (an iterator destroyed before its first next ends nothing).
// RESTARTING_PATH_ITERATOR, made by the poly-curve family, makes the loader
// ready on every call, so that each call delivers the path from its start.
//
// next answers the status-stack code after the call; done keeps its last
// value when the shape's loader failed.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/engine_types.h"
#include "engine/foundation/pers_list.h"
#include "engine/foundation/status_stack.h"

class GEOM_COMP;
class POINT_ARRAY;

class POINT_PATH_ITERATOR {
public:
    // Bound to the shape (not owned); nothing started, not done.
    explicit POINT_PATH_ITERATOR(GEOM_COMP* shape) noexcept : shape_(shape) {}
    // Ends the shape's loader when started.
    virtual ~POINT_PATH_ITERATOR();
    POINT_PATH_ITERATOR(const POINT_PATH_ITERATOR&) = delete;
    POINT_PATH_ITERATOR& operator=(const POINT_PATH_ITERATOR&) = delete;

    Boolean isDone() const noexcept { return is_done_; }
    // The next portion of the path (with the opacities of the points);
    // isDone() TRUE after the last one.
    virtual Status_Code next(POINT_ARRAY* points, OPACITY_ARRAY* opacities);
    virtual Status_Code next(POINT_ARRAY* points);
    // Back to the start of the path: the loader ended when started; not done.
    virtual void reset();
    // The auxiliary value of the walk (0 for the base).
    virtual std::int32_t viewAuxValue() const { return 0; }

    GEOM_COMP* viewShape() const noexcept { return shape_; }
    Boolean isContinuousSpray() const noexcept { return is_continuous_spray_; }
    Boolean isStarted() const noexcept { return is_started_; }

protected:
    // One portion through load (the shape's loader called with the points),
    // the loader made ready first when not started; -3 at location without
    // a shape.
    using LOAD = std::function<void(GEOM_COMP*, Boolean*)>;
    Status_Code nextPortion(const char* location, const LOAD& load);
    // One portion of shape's path, its loader made ready first when asked.
    Status_Code portion(GEOM_COMP* shape, Boolean make_ready, const LOAD& load);

    GEOM_COMP* shape_;
    Boolean is_started_ = FALSE;
    Boolean is_done_ = FALSE;
    Boolean is_continuous_spray_ = FALSE;
};

// The iterator of the poly-curve family: every call lays out the path from
// its start. It keeps its own shape (the base's stays empty, so the base
// destructor ends nothing).
class RESTARTING_PATH_ITERATOR : public POINT_PATH_ITERATOR {
public:
    explicit RESTARTING_PATH_ITERATOR(GEOM_COMP* shape) noexcept : POINT_PATH_ITERATOR(nullptr), own_shape_(shape) {}
    ~RESTARTING_PATH_ITERATOR() override { own_shape_ = nullptr; }

    Status_Code next(POINT_ARRAY* points, OPACITY_ARRAY* opacities) override;
    Status_Code next(POINT_ARRAY* points) override;
    void reset() override {}
    std::int32_t viewAuxValue() const override { return aux_value_; }
    GEOM_COMP* viewOwnShape() const noexcept { return own_shape_; }

private:
    GEOM_COMP* own_shape_;
    std::int32_t aux_value_ = 0;
    std::int32_t words_[4] = {0, 0, 0, 0};
    std::int16_t word_ = 0;
};

// The iterator the freehand stroke makes: walks its point path at even
// spacing along the arc. Declared until the freehand stroke lands; its walk
// is the base's until then.
class ARC_LENGTH_PATH_ITERATOR : public POINT_PATH_ITERATOR {
public:
    ARC_LENGTH_PATH_ITERATOR(GEOM_COMP* shape, Boolean is_continuous_spray) noexcept : POINT_PATH_ITERATOR(shape) {
        is_continuous_spray_ = is_continuous_spray;
    }
};
