// CURVE_POINT: a point of the plane in float coordinates, as the curve and
// loop code holds knots, control points and crossings.
//
// Only x and y; the geometry layer's general float point (with its leading
// word) will take its place once both live in one tree.
#pragma once

struct CURVE_POINT {
    float x = 0.0f;
    float y = 0.0f;

    constexpr CURVE_POINT() noexcept = default;
    constexpr CURVE_POINT(float x_, float y_) noexcept : x(x_), y(y_) {}

    friend constexpr CURVE_POINT operator+(CURVE_POINT a, CURVE_POINT b) noexcept { return {a.x + b.x, a.y + b.y}; }
    friend constexpr CURVE_POINT operator-(CURVE_POINT a, CURVE_POINT b) noexcept { return {a.x - b.x, a.y - b.y}; }
    friend constexpr CURVE_POINT operator*(CURVE_POINT a, float k) noexcept { return {a.x * k, a.y * k}; }
    friend constexpr CURVE_POINT operator/(CURVE_POINT a, float k) noexcept { return {a.x / k, a.y / k}; }
};
