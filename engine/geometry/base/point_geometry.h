// Point and polygon geometry shared by the curve, loop and shape-calculus
// code: boxes of point sets and their overlap, the side of a point relative to
// a directed line, the straddle test and the intersection of two segments, the
// projection of a point on a line, the signed area of a polygon and two
// point-in-polygon tests. All are pure functions.
//
// Their dead bands decide when points count as lying on a line or at the end
// of a segment, and so how touching outlines are treated:
//   0.001    box overlap; a point on the line of the other segment in
//            intersectSegments (collinear segments); a crossing at P in
//            pointInPolygon; a degenerate segment in paramAlongSegment
//   0.0002   a point on a line (sideOfLine)
//   0.0007   the box and edge tests of pointInPolygon
//   0.00001  vectors too short to normalise; a point on an edge in
//            windingAngleTest (|pi - angle|) and its turn count (per vertex)
//
// Points come as FLOAT_POINTs (a leading word, x, y) or as two-float points
// (CONTROL_PT, or float[2]). Sides are -1, 0 and 1: the signed distance v of P
// from the directed line A->B is ((P - A) x (B - A)) / |B - A|; v > 0 means P
// lies right of A->B with the y axis up (left of it on a y-down raster).
// Orientation: a positive signed area runs counter-clockwise with y up.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

// The box of the points, started from top = left = 1000000 and right = bottom
// = -1000000 (which n <= 0 returns, an empty box): each coordinate only moves
// a side outward from its start, so points beyond the start values leave that
// side at it.
FLOAT_BBOX calPointsBBox(std::int32_t n, const FLOAT_POINT* pts);

// 1 when the boxes touch or overlap within 0.001 on every side, else 0.
std::int16_t bboxesOverlap(const FLOAT_BBOX& a, const FLOAT_BBOX& b);

// Side of P relative to the directed line A->B: -1 when v < -0.0002, 1 when
// v > 0.0002, 0 between; -1 when A and B coincide. The FLOAT_POINT form holds
// v as a float before comparing, the two-float form compares it in double.
std::int16_t sideOfLine(const FLOAT_POINT& p, const FLOAT_POINT& a, const FLOAT_POINT& b);
std::int16_t sideOfLine(const CONTROL_PT& p, const CONTROL_PT& a, const CONTROL_PT& b);

// 1 when neither segment lies strictly on one side of the other's line.
// side[0], side[1]: C and D against A->B; when they are both -1 or both 1 the
// answer is 0 and side[2], side[3] are left as they were. Otherwise side[2],
// side[3]: A and B against C->D, and the answer is 0 when those are both -1 or
// both 1, else 1. Each form uses its own sideOfLine.
std::int16_t segmentsStraddle(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c, const FLOAT_POINT& d,
                              std::int16_t side[4]);
std::int16_t segmentsStraddle(const CONTROL_PT& a, const CONTROL_PT& b, const CONTROL_PT& c, const CONTROL_PT& d,
                              std::int16_t side[4]);

// Foot of P on the line L0->L1, P's distance from it (the x difference held as
// a float before squaring) and, when param is not null, the foot's parameter
// along L0->L1 (0 at L0, 1 at L1). A line shorter than 0.00001 gives the foot
// L0 and parameter 0. The FLOAT_POINT form writes x and y of the foot and keeps
// its leading word.
void projectPointOnLine(const FLOAT_POINT& p, const FLOAT_POINT& l0, const FLOAT_POINT& l1, float* dist,
                        FLOAT_POINT* foot, float* param);
void projectPointOnLine(const float p[2], const float l0[2], const float l1[2], float* dist, float foot[2],
                        float* param);

// |P - A| / |B - A|, or 0.5 when |B - A| <= 0.001; negated when signed_ is
// TRUE and P lies behind A ((B - A) . (P - A) < 0).
float paramAlongSegment(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& p, Boolean signed_);

// Code of intersectSegments for collinear segments that share a stretch.
inline constexpr std::int16_t SEGMENTS_CROSS = 1;
inline constexpr std::int16_t SEGMENTS_COLLINEAR = 11;

// Intersection of the segments AB and CD. Both ends of AB within 0.001 of the
// line CD: collinear, code 11 and the two ends of the common stretch (count
// 2, parameters clamped to 0..1), or code 0 and count 0 when the stretches are
// apart. Otherwise code 1, count 1: the crossing of the two lines, with its
// parameters along AB and CD (not clamped; callers ask only for segments that
// straddle each other).
void intersectSegments(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c, const FLOAT_POINT& d,
                       std::int16_t* code, std::int16_t* count, FLOAT_POINT pts[2], float t_ab[2], float t_cd[2]);

// Signed area 0.5 sum cross(p[k-1] - p[0], p[k] - p[0]), k = 2 .. n - 1,
// accumulated in single precision; 0 for two points or fewer.
float calPolygonArea(std::int32_t n, const FLOAT_POINT* pts);

// The angle the closed polygon sweeps as seen from P: 0 when P lies on an
// edge (the angle between the directions to the edge's ends is within
// 0.00001 of pi) or on a vertex (closer than 0.00001); -1 when the sum of the
// signed angles is 2 pi within n x 0.00001 (inside); else 1. n <= 0 gives 1.
std::int16_t windingAngleTest(const float p[2], std::int32_t n, const CONTROL_PT* pts);

// Crossing count along the horizontal ray from P to the right, with the
// tolerance 0.0007: -1 inside, 0 on the boundary (on a vertex, on an edge, or
// a crossing within 0.001 of P), 1 outside. An empty *box is computed with
// calPointsBBox and stored back (the caller keeps it as a cache). Vertices on
// the ray count as lying below it (half-open rule), so a crossing through a
// vertex counts once, a touch at a vertex zero or two times, and an edge
// along the ray adds nothing by itself. n < 3 gives 1 unless P is on it.
std::int16_t pointInPolygon(const FLOAT_POINT& p, std::int32_t n, const FLOAT_POINT* pts, FLOAT_BBOX* box);

// Answers of classifyPointsBySide besides -1, 0 and 1.
inline constexpr std::int16_t POINTS_ON_BOTH_SIDES = 4;
inline constexpr std::int16_t POINTS_NONE = -127;

// The side of a point set relative to A->B: -127 for a null array or n <= 0;
// 4 as soon as points on both sides (-1 and 1) have been seen; otherwise 0
// when some point lies on the line, -1 when all are on the negative side, 1
// when all are on the positive side.
std::int16_t classifyPointsBySide(std::int32_t n, const CONTROL_PT* pts, const CONTROL_PT& a, const CONTROL_PT& b);
