/*
 * Builds, compares, combines and applies 3x3 projective matrices in single precision. Products and
 * adjugates are formed in a local array and then copied out, which is what lets the output be an
 * input. The box-to-quadrilateral matrix is composed of two maps: the source box onto the unit
 * square, then the square onto the four corners.
 */
#include "engine/geometry/base/matrix3x3.h"

#include <cmath>

#include "engine/foundation/core/bbox.h"

namespace {

// An absolute limit per entry, the same for the scale, translation and perspective terms. A
// last-row term of 0.0005 passes as zero, yet at x = 1000 it adds 0.5 to w.
constexpr float MATRIX_TOLERANCE = 0.001f;

bool differ(const FLOAT_POINT& a, const FLOAT_POINT& b) noexcept { return a.x != b.x || a.y != b.y; }

}  // namespace

void setIdentity3x3(float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = (r == c) ? 1.0f : 0.0f;
}

Boolean isIdentity3x3(const float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(m[r][c] - (r == c ? 1.0f : 0.0f)) > MATRIX_TOLERANCE) return FALSE;
    return TRUE;
}

Boolean isEqual3x3(const float a[3][3], const float b[3][3]) noexcept {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(a[r][c] - b[r][c]) > MATRIX_TOLERANCE) return FALSE;
    return TRUE;
}

Boolean isTranslation3x3(const float m[3][3]) noexcept {
    const bool linear_identity = m[0][0] == 1.0f && m[0][1] == 0.0f && m[1][0] == 0.0f && m[1][1] == 1.0f &&
                                 m[2][0] == 0.0f && m[2][1] == 0.0f && m[2][2] == 1.0f;
    return linear_identity && (m[0][2] != 0.0f || m[1][2] != 0.0f) ? TRUE : FALSE;
}

void copy3x3(float to[3][3], const float from[3][3]) noexcept {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) to[r][c] = from[r][c];
}

void multiply3x3(const float a[3][3], const float b[3][3], float out[3][3]) noexcept {
    float t[3][3];  // the product is formed apart, so out may be an input
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = t[r][c];
}

// Nothing is divided, so no determinant is needed. The diagonal (2, 2, 1) gives (2, 2, 4), which
// maps (6, 2) to (12 / 4, 4 / 4) = (3, 1), the same point the true inverse gives.
void adjoint3x3(const float m[3][3], float out[3][3]) noexcept {
    float t[3][3];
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
    const float w = m[2][0] * p.x + m[2][1] * p.y + m[2][2];
    return FLOAT_POINT((m[0][0] * p.x + m[0][1] * p.y + m[0][2]) / w,
                       (m[1][0] * p.x + m[1][1] * p.y + m[1][2]) / w);
}

FLOAT_POINT perspectiveMapPoint(const float m[3][3], const LONG_POINT& p) noexcept {
    return perspectiveMapPoint(m, FLOAT_POINT(p));
}

void rectToQuad3x3(const FLOAT_POINT& top_left, const FLOAT_POINT& top_right, const FLOAT_POINT& bottom_left,
                   const FLOAT_POINT& bottom_right, const FLOAT_BBOX& source, float out[3][3]) {
    ENGINE_ROUTINE;
    static constexpr const char* LOCATION =
        "rectToQuad3x3( FLOAT_POINT&, FLOAT_POINT&, FLOAT_POINT&, FLOAT_POINT&, FLOAT_BBOX&, float[3][3] )";
    const float width = source.right - source.left;
    const float height = source.top - source.bottom;
    // Negative extents pass: a box with its sides swapped still sends left to 0 and right to 1.
    if (width == 0.0f || height == 0.0f || !std::isfinite(width) || !std::isfinite(height)) {
        reportError(MATRIX_DEGENERATE_QUAD, MSG_MATRIX_DEGENERATE_QUAD, LOCATION);
        return;
    }
    // The images of the unit square's corners in counter-clockwise order.
    FLOAT_POINT p0 = bottom_left, p1 = bottom_right, p2 = top_right, p3 = top_left;
    // Both sums are zero exactly when the corners form a parallelogram. For (0,0), (4,0), (5,3),
    // (1,3): 0 - 4 + 5 - 1 = 0 and 0 - 0 + 3 - 3 = 0.
    float sx = p0.x - p1.x + p2.x - p3.x;
    float sy = p0.y - p1.y + p2.y - p3.y;

    float h[3][3];
    if (sx == 0.0f && sy == 0.0f) {
        const float hp[3][3] = {{p1.x - p0.x, p2.x - p1.x, p0.x}, {p1.y - p0.y, p2.y - p1.y, p0.y}, {0.0f, 0.0f, 1.0f}};
        copy3x3(h, hp);
    } else {
        // Coinciding neighbours can make w zero at a corner. With p0 = p1 = (0,0), p2 = (4,4), p3
        // = (0,4), k would be -1 and w at p3 would be 1 + k = 0; moving p1.x to 0.5 gives sx =
        // 3.5, k = -0.875 and w = 0.125.
        if (!(differ(p3, p2) && differ(p2, p1) && differ(p1, p0) && differ(p3, p0))) {
            if (sx != 0.0f) {
                if (differ(p3, p2)) {
                    p1.x += 0.5f;
                } else {
                    p2.x += 0.5f;
                }
            } else if (differ(p3, p0)) {
                p1.y += 0.5f;
            } else {
                p0.y += 0.5f;
            }
            // The sums depend on the corner just moved, so they are taken again before g and k are
            // solved.
            sx = p0.x - p1.x + p2.x - p3.x;
            sy = p0.y - p1.y + p2.y - p3.y;
        }
        const float dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dy1 = p1.y - p2.y, dy2 = p3.y - p2.y;
        // The cross product of the two edges meeting at p2; it is zero when p1, p2 and p3 lie on
        // one line, and g and k then have no unique solution.
        const float d = dx1 * dy2 - dx2 * dy1;
        if (d == 0.0f || !std::isfinite(d)) {
            reportError(MATRIX_DEGENERATE_QUAD, MSG_MATRIX_DEGENERATE_QUAD, LOCATION);
            return;
        }
        // g and k solve g * dx1 + k * dx2 = sx and g * dy1 + k * dy2 = sy by Cramer's rule, the
        // condition for (1, 1) to land on p2.
        const float g = (sx * dy2 - sy * dx2) / d;
        const float k = (dx1 * sy - sx * dy1) / d;
        const float hp[3][3] = {{p1.x - p0.x + g * p1.x, p3.x - p0.x + k * p3.x, p0.x},
                                {p1.y - p0.y + g * p1.y, p3.y - p0.y + k * p3.y, p0.y},
                                {g, k, 1.0f}};
        copy3x3(h, hp);
    }
    // The source box onto the unit square: (left, bottom) to (0, 0), (right,
    // top) to (1, 1).
    const float n[3][3] = {{1.0f / width, 0.0f, -source.left / width},
                           {0.0f, 1.0f / height, -source.bottom / height},
                           {0.0f, 0.0f, 1.0f}};
    // The box is normalised first, so its matrix stands on the right. This is the only write to
    // out, after both error returns.
    multiply3x3(h, n, out);
}
