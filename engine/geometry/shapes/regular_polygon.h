// REGULAR_POLYGON: the prototype shape of the rectangle lens tool, a closed
// polyline on the circle of radius 100 about the origin, or a concave star
// with twice as many points, placed by dragging like every CONSTRAINED_STR.
// It has no class id of its own: it is stored, reloaded and copied as a
// CONSTRAINED_STR (class id 13).
//
// Polygon of n sides: vertex j at the angle pi / n - pi / 2 + j 2 pi / n
// (clockwise on the screen, symmetric about the y axis, resting on an edge
// for even n); the four-sided one is the square of half-side 100, (100,
// -100), (100, 100), (-100, 100), (-100, -100). Symmetric vertices are exact
// sign changes of computed ones.
//
// Star (star flag and |ratio| above 0.001): the outer points at the even
// positions and an inner point between each two: with ratio >= 0 the edge's
// midpoint pulled toward the centre by 1 - 2 ratio ((0.5 - ratio) (P_k +
// P_k+1)); with ratio < 0 the classic star polygon through every second
// vertex (three and four sides: fixed diagonal points).
//
// Failures: -9407 for fewer than three sides (nothing changes); 1 "The
// process has run out of virtual memory" at "REGULAR_POLYGON::genRegularPolygon( )".
#pragma once

#include <vector>

#include "engine/geometry/shapes/constrained_shape.h"

inline constexpr Status_Code REGULAR_POLYGON_FEW_SIDES = -9407;
inline constexpr const char* MSG_REGULAR_POLYGON_FEW_SIDES = "A regular polygon needs at least three sides";

class REGULAR_POLYGON : public CONSTRAINED_STR {
public:
    // A fresh polygon generated from the parameters.
    REGULAR_POLYGON(int sides, Boolean star, float ratio);

    // The outline for the parameters (reserved is not read). Without a
    // buffer the shape's vertices become it; with one (resized to the point
    // count) only the buffer is written and the shape stays.
    void genRegularPolygon(int sides, Boolean star, float ratio, int reserved, std::vector<FLOAT_POINT>* points);
    // For every vertex (scale x - x_offset, -y scale - y_offset), leading
    // word copied; out is resized to the vertex count.
    void loadPreviewPoints(std::vector<FLOAT_POINT>& out, float scale, int reserved, float x_offset, float y_offset);
};
