// STRAIGHT_LINE: the two-vertex open polyline that serves as an interactive
// direction or axis line (the rotation handle, the flip axis, the direction
// of gradient spreads, the baseline of line spreads). It is a CONSTRAINED_STR
// under that class's id (13, body 72, links 16) with no field of its own, so
// a stored straight line reads back as a CONSTRAINED_STR.
//
// Its vertex array holds the two ends, open. The template (ANALYTIC_SHAPE's
// copy kept for constrained drawing) is made from the first ends set and kept
// afterwards.
#pragma once

#include "engine/geometry/shapes/constrained_shape.h"

class STRAIGHT_LINE : public CONSTRAINED_STR {
public:
    // A detached line from (0, 0) to (50, 50).
    STRAIGHT_LINE();
    ~STRAIGHT_LINE() override = default;

    // Both ends (flag words 0 for the integer form); 1 at
    // "STRAIGHT_LINE::_setEnds( LONG_POINT& start_pt, LONG_POINT& end_pt )"
    // when memory runs out, the ends then unchanged.
    void _setEnds(const FLOAT_POINT& start, const FLOAT_POINT& end);
    void setEnds(const LONG_POINT& start, const LONG_POINT& end);
    void setEnds(const FLOAT_POINT& start, const FLOAT_POINT& end);
    // The direction from the first end to the second in whole degrees,
    // counter-clockwise on the y-down picture, truncated toward zero: right
    // 0, up 90, down -90, left -180.
    void viewAngle(int* degrees);
    // Scales the line about the box's centre (integer halves) so that its
    // first end reaches the box's border, by the smaller factor of the two
    // axes; nothing for an empty box, a first end at the centre or a line of
    // other than two vertices.
    void fitInBox(const BBOX& box);
};
