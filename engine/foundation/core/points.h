// LONG_POINT and FLOAT_POINT: the engine's integer and float points.
//
// Both carry a 16-bit leading word before x and y (0 for plain points; some
// users keep a small code in it). The copy rules bind every user:
//   - copy construction copies x and y and sets the leading word to 0;
//   - assignment copies x, y and the leading word;
//   - LONG_POINT -> FLOAT_POINT converts each coordinate exactly and copies
//     the leading word;
//   - FLOAT_POINT -> LONG_POINT (toLongPoint) truncates each coordinate toward
//     zero and copies the leading word.
// Because a copy clears the leading word, containers that move points by copy
// construction (std::vector growth) lose it; keep codes in points that stay put.
#pragma once

#include <cmath>
#include <cstdint>

// Truncation toward zero that stays defined for every float: values beyond the
// 32-bit range are held at its ends and NaN gives 0.
inline std::int32_t truncateToInt32(float v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

struct LONG_POINT {
    std::int16_t flag = 0;  // leading word
    std::int32_t x = 0;
    std::int32_t y = 0;

    LONG_POINT() noexcept = default;
    LONG_POINT(std::int32_t x_, std::int32_t y_) noexcept : x(x_), y(y_) {}
    LONG_POINT(const LONG_POINT& other) noexcept : flag(0), x(other.x), y(other.y) {}
    LONG_POINT& operator=(const LONG_POINT& other) noexcept {
        flag = other.flag;
        x = other.x;
        y = other.y;
        return *this;
    }
};

struct FLOAT_POINT {
    std::int16_t flag = 0;  // leading word
    float x = 0.0f;
    float y = 0.0f;

    FLOAT_POINT() noexcept = default;
    FLOAT_POINT(float x_, float y_) noexcept : x(x_), y(y_) {}
    FLOAT_POINT(const FLOAT_POINT& other) noexcept : flag(0), x(other.x), y(other.y) {}
    // Converted exactly; the leading word is copied.
    explicit FLOAT_POINT(const LONG_POINT& p) noexcept
        : flag(p.flag), x(static_cast<float>(p.x)), y(static_cast<float>(p.y)) {}
    FLOAT_POINT& operator=(const FLOAT_POINT& other) noexcept {
        flag = other.flag;
        x = other.x;
        y = other.y;
        return *this;
    }

    void set(float x_, float y_) noexcept {
        x = x_;
        y = y_;
    }
    void setX(float v) noexcept { x = v; }
    void setY(float v) noexcept { y = v; }
    float viewX() const noexcept { return x; }
    float viewY() const noexcept { return y; }

    // Both coordinates multiplied by k, in place.
    void scale(float k) noexcept {
        x *= k;
        y *= k;
    }
    // A new point (x / k, y / k) with leading word 0.
    FLOAT_POINT operator/(float k) const noexcept { return FLOAT_POINT(x / k, y / k); }

    // Vector arithmetic of the curve code; results have leading word 0.
    friend FLOAT_POINT operator+(const FLOAT_POINT& a, const FLOAT_POINT& b) noexcept {
        return FLOAT_POINT(a.x + b.x, a.y + b.y);
    }
    friend FLOAT_POINT operator-(const FLOAT_POINT& a, const FLOAT_POINT& b) noexcept {
        return FLOAT_POINT(a.x - b.x, a.y - b.y);
    }
    friend FLOAT_POINT operator*(const FLOAT_POINT& a, float k) noexcept { return FLOAT_POINT(a.x * k, a.y * k); }
    // Adds other's x and y; the leading word stays.
    FLOAT_POINT& operator+=(const FLOAT_POINT& other) noexcept {
        x += other.x;
        y += other.y;
        return *this;
    }
};

// A bare pair of floats, x and y (no leading word): the control points of a
// curve and the two-float point forms of the polygon helpers.
struct CONTROL_PT {
    float x = 0.0f;
    float y = 0.0f;
};

// The integer point of a float point: each coordinate truncated toward zero
// (truncateToInt32), the leading word copied.
inline LONG_POINT toLongPoint(const FLOAT_POINT& p) noexcept {
    LONG_POINT out(truncateToInt32(p.x), truncateToInt32(p.y));
    out.flag = p.flag;
    return out;
}
