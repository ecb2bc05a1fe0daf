// Cubic curve lines: one segment of a smooth curve from a start knot q to an
// end knot r, shaped by two more points p and s, held as its polynomial
//   x(t) = a.x t^3 + b.x t^2 + c.x t + d.x   (likewise y), t in [0, 1].
// CURLINE reads p and s as the knots before and after the segment
// (Catmull-Rom, tension 0.5); BEZIER_LINE reads them as Bezier handles.
//
// This holds what the tone curves need: setting the four points and the
// crossings with a vertical line. Boxes, horizontal crossings, intersections
// and point paths join the family with the poly-curve shapes.
//
// Also here: the real-root finders of the cubic and the quadratic.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/geometry/line.h"
#include "engine/geometry/points.h"

// 2^-23, the tolerance of the root finders and the crossing windows.
inline constexpr double CURVE_EPSILON = 1.1920928955078125e-7;

// Kind codes answered by viewLineKind.
inline constexpr std::int16_t LINE_KIND_CURLINE = 1;
inline constexpr std::int16_t LINE_KIND_BEZIER = 3;

// One crossing of a curve line with a straight line. Callers provide arrays of
// three, the most crossings a cubic segment can have with a line.
struct LINE_CROSSING {
    float value = 0.0f;          // x for a horizontal line, y for a vertical one
    std::int16_t position = 0;   // 0 inside, 1 at the start knot, 2 at the end knot
    FLOAT_POINT tangent;         // (dx/dt, dy/dt) at the crossing
};

// Real roots of a t^2 + b t + c = 0 (a not 0): both flags TRUE when the
// discriminant is not negative, root1 taking +sqrt, root2 -sqrt.
void solveQuadratic(double a, double b, double c, double* root1, Boolean* ok1, double* root2, Boolean* ok2);

// Real roots of a t^3 + b t^2 + c t + d = 0. With |a| below 2^-23 the
// quadratic b t^2 + c t + d is solved for roots 1 and 2; with |b| below it too,
// root 1 := -d / c, or 0 when |c| is below it as well. Every caller passes
// reserved FALSE.
void solveCubic(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2, Boolean* ok2,
                double* root3, Boolean* ok3, Boolean reserved);

// The proper cubic case of solveCubic (|a| at least 2^-23): the trigonometric
// form for three real roots, Cardano's form for one.
void _solveCubicNormalised(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2,
                           Boolean* ok2, double* root3, Boolean* ok3);

// The curved member of the LINE family (line.h); the family's other
// operations report -3 here until the curve line's boxes and horizontal
// crossings land.
class CURLINE : public LINE {
public:
    CURLINE() noexcept = default;
    ~CURLINE() override = default;

    std::int16_t viewLineKind() const noexcept override { return LINE_KIND_CURLINE; }
    float viewStartX() const noexcept override { return q_.x; }
    float viewEndX() const noexcept override { return r_.x; }
    float viewStartY() const noexcept override { return q_.y; }
    float viewEndY() const noexcept override { return r_.y; }

    // p before (or start handle), q start knot, r end knot, s after (or end
    // handle); sets the polynomial through _setCoefficients.
    void setPoints(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r, const FLOAT_POINT& s);

    // The y values where the segment crosses the vertical line at x: one per
    // root t of x(t) = x with -2^-23 <= t <= 1.0000001192092896, in root order;
    // only the value of each record is written, and a double root is reported
    // twice. out must hold three records.
    void viewYCrossings(std::int32_t x, LINE_CROSSING* out, std::int32_t* count) const;

    // The polynomial at t.
    FLOAT_POINT viewPointAt(double t) const noexcept;

    Boolean isDefined() const noexcept { return defined_; }

protected:
    // Catmull-Rom: a = 0.5 (s - p) + 1.5 (q - r), b = p - 2.5 q + 2 r - 0.5 s,
    // c = 0.5 (r - p), d = q.
    virtual void _setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                                  const FLOAT_POINT& s);

    // Polynomial coefficients, x and y of each.
    double ax_ = 0, ay_ = 0, bx_ = 0, by_ = 0, cx_ = 0, cy_ = 0, dx_ = 0, dy_ = 0;

private:
    FLOAT_POINT p_, s_, q_, r_;
    Boolean defined_ = FALSE;
};

// A cubic Bezier segment with control polygon q, p, s, r (in that order):
// a = -q + 3p - 3s + r, b = 3q - 6p + 3s, c = 3(p - q), d = q.
class BEZIER_LINE : public CURLINE {
public:
    BEZIER_LINE() noexcept = default;
    std::int16_t viewLineKind() const noexcept override { return LINE_KIND_BEZIER; }

protected:
    void _setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                          const FLOAT_POINT& s) override;
};
