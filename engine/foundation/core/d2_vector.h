// D2_VECTOR: the 2-D float vector of the curve, loop and shape code.
//
// Holds dx and dy and their cached Euclidean length, computed in extended
// precision and stored as a float. The copy operations take the other vector's length as it
// is unless it is not positive, which they treat as not yet computed.
#pragma once

#include "engine/foundation/core/points.h"

class D2_VECTOR {
public:
    explicit D2_VECTOR(const FLOAT_POINT& to) noexcept;                      // origin -> to
    D2_VECTOR(const FLOAT_POINT& from, const FLOAT_POINT& to) noexcept;
    D2_VECTOR(const float* from, const float* to) noexcept;          // plain (x, y) pairs
    explicit D2_VECTOR(const float* to) noexcept;                    // origin -> pair
    D2_VECTOR(float dx, float dy) noexcept;
    D2_VECTOR(const D2_VECTOR& other) noexcept;

    void set(const FLOAT_POINT& from, const FLOAT_POINT& to) noexcept;
    void set(const float* from, const float* to) noexcept;
    void set(float dx, float dy) noexcept;
    D2_VECTOR& operator=(const D2_VECTOR& other) noexcept;

    float viewDx() const noexcept { return dx_; }
    float viewDy() const noexcept { return dy_; }
    float viewLength() const noexcept { return length_; }

    // The unit vector in this direction; the zero vector (length 0) when the
    // length is below 0.00001.
    D2_VECTOR normalize() const noexcept;
    // (dy, -dx).
    D2_VECTOR perpendicular() const noexcept;
    // (k dx, k dy).
    D2_VECTOR scale(float k) const noexcept;

    // dx other.dy - dy other.dx.
    float cross(const D2_VECTOR& other) const noexcept;
    // acos of the dot product, for unit vectors (the dot product is held to
    // [-1, 1], so rounding never gives NaN).
    float angle(const D2_VECTOR& other) const noexcept;
    // The angle in radians, in [0, 2 pi), turning from this vector to the
    // other; -pi when either vector is zero.
    double angleTo(const D2_VECTOR& other) const noexcept;

private:
    void computeLength() noexcept;

    float dx_ = 0.0f;
    float dy_ = 0.0f;
    float length_ = 0.0f;
};
