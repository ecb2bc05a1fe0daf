// Point and segment geometry shared by the curve and loop code: the side of a
// point relative to a directed line, the projection of a point on a line and
// the intersection of two segments. Their tolerances decide when a point
// counts as lying on a line, and so how touching outlines are treated.
#pragma once

#include <cstdint>

#include "engine/geometry/points.h"

// Side of P relative to the directed line A->B: the signed distance
// ((P - A) x (B - A)) / |B - A|, held as a float, is -1 below -0.0002, 1 above
// 0.0002 and 0 between (1 means right of A->B with the y axis up). -1 when A
// and B coincide.
std::int16_t sideOfLine(const FLOAT_POINT& p, const FLOAT_POINT& a, const FLOAT_POINT& b);

// Foot of P on the line L0->L1, P's distance from it and, when param is not
// null, the foot's parameter along L0->L1 (0 at L0, 1 at L1). A line shorter
// than 0.00001 gives the foot L0 (and parameter 0).
void projectPointOnLine(const FLOAT_POINT& p, const FLOAT_POINT& l0, const FLOAT_POINT& l1, float* dist,
                        FLOAT_POINT* foot, float* param);

// Intersection of the segments AB and CD. Both ends of AB within 0.001 of the
// line CD: collinear, code 11 and the two ends of the common stretch (count
// 2, parameters clamped to 0..1), or code 0 and count 0 when the stretches are
// apart. Otherwise code 1, count 1: the crossing of the two lines, with its
// parameters along AB and CD (not clamped; callers ask only for segments that
// straddle each other).
void intersectSegments(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c, const FLOAT_POINT& d,
                       std::int16_t* code, std::int16_t* count, FLOAT_POINT pts[2], float t_ab[2], float t_cd[2]);
