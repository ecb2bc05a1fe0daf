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
// FREEHAND_PATH_ITERATOR, made by the freehand stroke, places brush dabs
// along the stroke itself (see below).
//
// next answers the status-stack code after the call; done keeps its last
// value when the shape's loader failed.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/points.h"

class FREEHAND_STR;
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
};

// FREEHAND_PATH_ITERATOR: the brush dabs along a freehand stroke. Made by
// FREEHAND_STR::createPointPathIterator; reads the stroke (not owned) and
// never its loaders (the base's shape stays null).
//
// Dabs are one brush half-size apart in the metric of the stroke's elliptic
// brush (setBrushShape: major-axis length, proportion, angle in degrees):
// with a := max(length / 2, 0.5), b := max(a * proportion, 0.5) and
// t := -angle in radians, an image vector (x, y) measures
// ((x cos t + y sin t) / a, (-x sin t + y cos t) / b) in brush space, where 1
// is one half-size. The first dab goes on vertex 0. For each segment P -> Q
// (a closed stroke also walks the last vertex back to vertex 0) the next dab
// goes where the unit circle about the last dab L first meets the segment
// (on P when L is more than one half-size off the segment's line; no dab
// when the segment lies inside the circle), then dabs step one half-size
// at a time from L towards Q while Q is at least that far (not beyond
// 2^24 pixels from the origin, where floats stop holding whole pixels). Vertices equal to
// their predecessor are passed over; in continuous-spray mode every vertex
// passed counts one step and the 16th step in a row without a dab puts a
// dab on the spot the pen rests on (the vertex itself when it coincides,
// else the start of the segment, which is then walked).
//
// Each dab goes to the point array as its truncated position with its
// sequence number (1 for the first) as leading word; the pressure form also
// appends its pressure (a vertex's own; on a segment truncate(pP + (pQ -
// pP) t); a step the previous pressure plus (pQ - pL) / steps, truncated
// after every step and held between pL and pQ). A dab whose truncated
// position lies outside the point path box (or is not a number) is counted
// and becomes the last dab (pressure too), but is not stored. A full array
// ends the call and the next call goes on with the dab that did not fit, so
// portions of any size make up the same dabs as one run. After its first
// dab each call sets the stroke's current position to the last dab
// (truncated, with its sequence number).
//
// The stroke's vertices are its live samples while it is drawn and its
// vertex array otherwise; the pressure form walks only the vertices that
// have a pressure. The walk ends (isDone) after the last vertex, when there
// is nothing to walk or the point path box is empty; calls after that
// deliver nothing. reset does nothing: a new walk needs a new iterator. A
// call that cannot store a single dab (an array with no room) reports -14601
// "The array has no room for the points". The pressure form without a
// pressure array is the plain form.
class FREEHAND_PATH_ITERATOR : public POINT_PATH_ITERATOR {
public:
    // Nothing walked yet.
    FREEHAND_PATH_ITERATOR(FREEHAND_STR* stroke, Boolean is_continuous_spray) noexcept;
    // Done; the stroke is not touched.
    ~FREEHAND_PATH_ITERATOR() override;

    Status_Code next(POINT_ARRAY* points, OPACITY_ARRAY* pressures) override;
    Status_Code next(POINT_ARRAY* points) override;
    void reset() override {}

    FREEHAND_STR* viewStroke() const noexcept { return stroke_; }
    // Dabs placed so far (stored or outside the box).
    std::uint32_t viewDabCount() const noexcept { return dab_count_; }

    // Vertex steps without a dab after which continuous spray places one.
    static constexpr std::int16_t SPRAY_STEPS = 16;
    // The smallest brush semi-axis the metric uses.
    static constexpr double LEAST_SEMI_AXIS = 0.5;

private:
    // Where the walk goes on: finding the segment from the current vertex,
    // placing its first dab, or stepping along it.
    enum class PHASE : std::uint8_t { FIND_NEXT, ENTER_SEGMENT, STEPPING };
    struct WALK;  // one call's view of the stroke, the arrays and the brush

    Status_Code walk(POINT_ARRAY* points, OPACITY_ARRAY* pressures);
    // Places one dab; FALSE when an array is full (nothing changes then).
    bool addDab(WALK& w, float x, float y, std::int16_t pressure);
    // Each step of the walk answers FALSE when the call ends (the walk is
    // done or a dab did not fit).
    bool findNextVertex(WALK& w);
    bool enterSegment(WALK& w);
    bool step(WALK& w);

    FREEHAND_STR* stroke_;
    std::int32_t index_ = 0;      // start of the segment being walked
    std::uint32_t dab_count_ = 0;  // its low 16 bits are the sequence numbers
    FLOAT_POINT last_dab_;        // leading word: the last dab's sequence number
    std::int16_t last_pressure_ = 0;
    Boolean has_first_dab_ = FALSE;
    std::int16_t spray_steps_ = 0;  // vertex steps since the last dab
    PHASE phase_ = PHASE::FIND_NEXT;
    // The steps under way: left to place, the image step, the pressure step.
    std::int32_t steps_left_ = 0;
    double step_x_ = 0.0;
    double step_y_ = 0.0;
    float pressure_step_ = 0.0f;
    std::int16_t pressure_low_ = 0;  // the steps stay between the pressures at their ends
    std::int16_t pressure_high_ = 0;
};
