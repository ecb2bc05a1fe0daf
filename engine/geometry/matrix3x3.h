// The 3x3 projective matrix: nine floats, row-major, m[row][column].
//
// A point (x, y) maps to ((m00 x + m01 y + m02) / w, (m10 x + m11 y + m12) / w)
// with w = m20 x + m21 y + m22. Applying A and then B is the product B x A.
// The helpers report nothing: a matrix that sends a point to w = 0 yields
// infinite or undefined coordinates.
#pragma once

#include "engine/geometry/points.h"

// m := the identity.
void setIdentity3x3(float m[3][3]) noexcept;

// out := a x b, out[r][c] = sum over k of a[r][k] x b[k][c]. out may be a or b.
void multiply3x3(const float a[3][3], const float b[3][3], float out[3][3]) noexcept;

// out := the adjugate of m, out[r][c] = the cofactor of m[c][r]: the inverse up
// to the factor det m, which the division by w cancels. out may be m.
void adjoint3x3(const float m[3][3], float out[3][3]) noexcept;

// The mapped point, leading word 0 (an integer point is converted to float
// first).
FLOAT_POINT perspectiveMapPoint(const float m[3][3], const FLOAT_POINT& p) noexcept;
FLOAT_POINT perspectiveMapPoint(const float m[3][3], const LONG_POINT& p) noexcept;
