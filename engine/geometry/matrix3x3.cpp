/*
 * Builds, combines and applies 3x3 projective transforms on plain arrays, with no state kept
 * between calls. Product and adjugate are formed in a local array before out is written, and both
 * point mappers end in the float version, which does the divide.
 */
#include "engine/geometry/matrix3x3.h"

void setIdentity3x3(float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = (r == c) ? 1.0f : 0.0f;
}

void multiply3x3(const float a[3][3], const float b[3][3], float out[3][3]) noexcept {
    float t[3][3];  // the product is formed apart, so out may be an input
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = t[r][c];
}

void adjoint3x3(const float m[3][3], float out[3][3]) noexcept {
    float t[3][3];
    // The sign of each cofactor is folded into the order of its factors: t[0][1] belongs to
    // m[1][0], whose minus sign turns m01 m22 - m02 m21 round.
    t[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    t[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    t[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    t[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    t[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    t[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    t[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    t[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    t[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = t[r][c];
}

FLOAT_POINT perspectiveMapPoint(const float m[3][3], const FLOAT_POINT& p) noexcept {
    // Both coordinates share this divisor: with top row 2 0 4 and bottom row 0 0 2, x = 3 gives w
    // = 2 and (6 + 4) / 2 = 5.
    const float w = m[2][0] * p.x + m[2][1] * p.y + m[2][2];
    return FLOAT_POINT((m[0][0] * p.x + m[0][1] * p.y + m[0][2]) / w,
                       (m[1][0] * p.x + m[1][1] * p.y + m[1][2]) / w);
}

FLOAT_POINT perspectiveMapPoint(const float m[3][3], const LONG_POINT& p) noexcept {
    return perspectiveMapPoint(m, FLOAT_POINT(p));
}
