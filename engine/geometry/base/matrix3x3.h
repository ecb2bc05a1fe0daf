// The 3x3 projective matrix: nine floats, row-major, m[row][column].
//
// A point (x, y) maps to ((m00 x + m01 y + m02) / w, (m10 x + m11 y + m12) / w)
// with w = m20 x + m21 y + m22. Applying A and then B is the product B x A.
// The helpers report nothing, except rectToQuad3x3 (below): a matrix that
// sends a point to w = 0 yields infinite or undefined coordinates.
#pragma once

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/points.h"

struct FLOAT_BBOX;

// rectToQuad3x3 with a source box of no width or height, or a quadrilateral
// that stays degenerate after the half-unit move.
inline constexpr Status_Code MATRIX_DEGENERATE_QUAD = -14610;
inline constexpr const char* MSG_MATRIX_DEGENERATE_QUAD = "The box or the quadrilateral is degenerate";

// m := the identity.
void setIdentity3x3(float m[3][3]) noexcept;
// TRUE when every entry is within 0.001 of the identity's.
Boolean isIdentity3x3(const float m[3][3]) noexcept;
// TRUE when every pair of entries differs by at most 0.001.
Boolean isEqual3x3(const float a[3][3], const float b[3][3]) noexcept;
// TRUE for a pure, non-zero translation, compared exactly: m00 = m11 = m22 =
// 1, m01 = m10 = m20 = m21 = 0, and m02 or m12 not 0.
Boolean isTranslation3x3(const float m[3][3]) noexcept;
// to := from.
void copy3x3(float to[3][3], const float from[3][3]) noexcept;

// out := a x b, out[r][c] = sum over k of a[r][k] x b[k][c]. out may be a or b.
void multiply3x3(const float a[3][3], const float b[3][3], float out[3][3]) noexcept;

// out := the adjugate of m, out[r][c] = the cofactor of m[c][r]: the inverse up
// to the factor det m, which the division by w cancels. out may be m.
void adjoint3x3(const float m[3][3], float out[3][3]) noexcept;

// The mapped point, leading word 0 (an integer point is converted to float
// first).
FLOAT_POINT perspectiveMapPoint(const float m[3][3], const FLOAT_POINT& p) noexcept;
FLOAT_POINT perspectiveMapPoint(const float m[3][3], const LONG_POINT& p) noexcept;

// The matrix that maps the source box onto the quadrilateral with the given
// corners: (left, top) to top_left, (right, top) to top_right, (left, bottom)
// to bottom_left and (right, bottom) to bottom_right. A parallelogram gives an
// affine matrix whose last row is exactly (0, 0, 1). When two adjacent
// corners coincide one corner is first moved by half a unit so that the
// result stays finite. A source box of no width or height, or a quadrilateral
// that is still degenerate after that move, reports -14610 and leaves out as
// it was.
void rectToQuad3x3(const FLOAT_POINT& top_left, const FLOAT_POINT& top_right, const FLOAT_POINT& bottom_left,
                   const FLOAT_POINT& bottom_right, const FLOAT_BBOX& source, float out[3][3]);
