/*
 * Builds 2-D float vectors from points, float pairs or components, and derives lengths, directions
 * and angles from them. Each setter, and each constructor but the copying one, fills dx_ and dy_
 * before computeLength reads them; normalize then divides by that cached length. The angle
 * functions work from the components alone.
 */
#include "engine/foundation/core/d2_vector.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/core/status_stack.h"

D2_VECTOR::D2_VECTOR(const FLOAT_POINT& to) noexcept : dx_(to.x), dy_(to.y) { computeLength(); }

D2_VECTOR::D2_VECTOR(const FLOAT_POINT& from, const FLOAT_POINT& to) noexcept
    : dx_(to.x - from.x), dy_(to.y - from.y) {
    computeLength();
}

D2_VECTOR::D2_VECTOR(const float* from, const float* to) noexcept
    : dx_(to[0] - from[0]), dy_(to[1] - from[1]) {
    computeLength();
}

D2_VECTOR::D2_VECTOR(const float* to) noexcept : dx_(to[0]), dy_(to[1]) { computeLength(); }

D2_VECTOR::D2_VECTOR(float dx, float dy) noexcept : dx_(dx), dy_(dy) { computeLength(); }

D2_VECTOR::D2_VECTOR(const D2_VECTOR& other) noexcept
    : dx_(other.dx_), dy_(other.dy_), length_(other.length_) {
    // The negated test also catches a NaN length; a zero vector just gets 0 again.
    if (!(length_ > 0.0f)) computeLength();
}

void D2_VECTOR::set(const FLOAT_POINT& from, const FLOAT_POINT& to) noexcept {
    dx_ = to.x - from.x;
    dy_ = to.y - from.y;
    computeLength();
}

void D2_VECTOR::set(const float* from, const float* to) noexcept {
    dx_ = to[0] - from[0];
    dy_ = to[1] - from[1];
    computeLength();
}

void D2_VECTOR::set(float dx, float dy) noexcept {
    dx_ = dx;
    dy_ = dy;
    computeLength();
}

D2_VECTOR& D2_VECTOR::operator=(const D2_VECTOR& other) noexcept {
    dx_ = other.dx_;
    dy_ = other.dy_;
    length_ = other.length_;
    if (!(length_ > 0.0f)) computeLength();
    return *this;
}

void D2_VECTOR::computeLength() noexcept {
    // Widened before squaring: (3e30, 4e30) would overflow as float squares, yet its length 5e30
    // fits a float.
    const long double x = dx_;
    const long double y = dy_;
    length_ = static_cast<float>(std::sqrt(x * x + y * y));
}

D2_VECTOR D2_VECTOR::normalize() const noexcept {
    D2_VECTOR result(0.0f, 0.0f);
    // (3, 4) gives (0.6, 0.8), its length set to exactly 1 rather than recomputed with rounding. A
    // NaN length fails the test and gives the zero vector.
    if (length_ >= 0.00001) {
        result.dx_ = dx_ / length_;
        result.dy_ = dy_ / length_;
        result.length_ = 1.0f;
    }
    return result;
}

D2_VECTOR D2_VECTOR::perpendicular() const noexcept { return D2_VECTOR(dy_, -dx_); }

D2_VECTOR D2_VECTOR::scale(float k) const noexcept { return D2_VECTOR(k * dx_, k * dy_); }

float D2_VECTOR::cross(const D2_VECTOR& other) const noexcept { return dx_ * other.dy_ - dy_ * other.dx_; }

float D2_VECTOR::angle(const D2_VECTOR& other) const noexcept {
    const float dot = dx_ * other.dx_ + dy_ * other.dy_;
    return std::acos(std::clamp(dot, -1.0f, 1.0f));
}

double D2_VECTOR::angleTo(const D2_VECTOR& other) const noexcept {
    ENGINE_ROUTINE;
    const double pi = 2.0 * std::acos(0.0);
    const double ax = dx_, ay = dy_, bx = other.dx_, by = other.dy_;
    const double a2 = ax * ax + ay * ay;
    const double b2 = bx * bx + by * by;
    if (a2 == 0.0 || b2 == 0.0) return -pi;
    const double c = std::clamp((ax * bx + ay * by) / std::sqrt(a2 * b2), -1.0, 1.0);
    const double g = std::acos(c);
    // The sign of the cross product picks the side, since acos covers only [0, pi]. From (1, 0) to
    // (0, -1), g is pi/2 and s is -1, so the answer is 3 pi/2.
    const double s = by * ax - bx * ay;
    if (s < 0.0) return 2.0 * pi - g;
    // Parallel vectors get exactly 0 or pi: (1, 0) and (-2, 0) have no positive product, so pi.
    if (s == 0.0) return (ax * bx > 0.0 || ay * by > 0.0) ? 0.0 : pi;
    return g;
}
