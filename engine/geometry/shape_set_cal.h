// SHAPE_SET_CAL: the boolean calculator on a set of loops, through which
// shapes combine, invert and border themselves.
//
// This is a minimal interface until the loop calculus lands: a calculator
// holds its loops (owned) and can be built from a loop list, from a shape's
// loops, from a box or from the points of a polygon, and gives its loops back
// as a vertex shape. The booleans, the complement, polyline generation,
// border bands, scaling and clean-up are declared and report -3 "Invalid
// invocation of the method" (the booleans answer no calculator).
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/geometry/bbox.h"
#include "engine/geometry/points.h"

class GEOM_COMP;
class LENS;
class LOOP_LIST;

class SHAPE_SET_CAL {
public:
    // Takes the list over and nulls the caller's pointer; an empty or absent
    // list reports 10000 with an empty message.
    explicit SHAPE_SET_CAL(LOOP_LIST** list_ptr);
    // The shape's loops (its appendLoopsTo).
    explicit SHAPE_SET_CAL(GEOM_COMP* shape);
    // One rectangular loop along the box's edges.
    explicit SHAPE_SET_CAL(const BBOX& box);
    // The loop of a polygon through the points (its self-crossings are
    // resolved with the tolerance by the loop calculus, not yet here).
    SHAPE_SET_CAL(const FLOAT_POINT* points, const std::int32_t count, const float epsilon);
    // The loops of a lens's region shape (until the regions land: -3).
    explicit SHAPE_SET_CAL(LENS* lens);
    ~SHAPE_SET_CAL();
    SHAPE_SET_CAL(const SHAPE_SET_CAL&) = delete;
    SHAPE_SET_CAL& operator=(const SHAPE_SET_CAL& other);

    LOOP_LIST* viewLoops() const noexcept { return loops_; }

    // The loop set as a vertex shape (a polyline of one loop per loop, the
    // elements' start points as its vertices); *out null when there is no
    // loop. 1 when memory runs out.
    void makeIntoAShape(GEOM_COMP** out);

    void _bindLoops();
    // Union, difference and overlap: a new calculator, null when empty.
    SHAPE_SET_CAL* operator+(SHAPE_SET_CAL& other);
    SHAPE_SET_CAL* operator-(SHAPE_SET_CAL& other);
    SHAPE_SET_CAL* operator*(SHAPE_SET_CAL& other);
    void invertDuplicateIntoGeomCompByBBox(GEOM_COMP** out_a_shape_ptr, const BBOX& picture_bbox);
    void generatePolyStr(GEOM_COMP** out_a_shape_ptr, const float& rband_scale_factor);
    Boolean viewBorderShapeSetCal(SHAPE_SET_CAL** border_shape_set_cal_ptr, const float iner_width,
                                  const float outer_width);
    void scaleBy(float factor);
    void cleanUp(float tolerance);

private:
    bool makeLoops(const char* location);
    void addPolygon(const FLOAT_POINT* points, std::int32_t count, const char* location);

    LOOP_LIST* loops_ = nullptr;  // owned
};
