/*
 * Finds the real roots of cubics and quadratics and uses them to cut a curve segment with a
 * vertical line. setPoints keeps the four points and lets the virtual _setCoefficients turn them
 * into one polynomial per coordinate, so the Catmull-Rom and Bezier classes share the rest.
 * viewYCrossings solves the x polynomial for the line and puts the accepted roots into the y
 * polynomial. It works from the stored coefficients, which are zero until setPoints has run.
 */
#include "engine/geometry/curve_line.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Upper end of the parameter window of the vertical crossings.
constexpr double T_WINDOW_END = 1.0000001192092896;

// (R/54)^2 - (Q/9)^3 and the factors that make it.
constexpr double R_SQUARED_FACTOR = 0.0003429355281207133;  // 1 / 2916
constexpr double Q_CUBED_FACTOR = 0.0013717421124828531;    // 1 / 729
constexpr double R_FACTOR = 0.018518518518518517;           // 1 / 54

}  // namespace

void solveQuadratic(double a, double b, double c, double* root1, Boolean* ok1, double* root2, Boolean* ok2) {
    const double disc = b * b - 4.0 * a * c;
    // A zero discriminant passes too and gives the same root twice. When the test fails, as it
    // also does for NaN, the root values are left unwritten, so callers must look at the flags
    // first.
    if (disc >= 0.0) {
        const double root = std::sqrt(disc);
        *root1 = (root - b) / (2.0 * a);
        *root2 = (-b - root) / (2.0 * a);
        *ok1 = TRUE;
        *ok2 = TRUE;
    } else {
        *ok1 = FALSE;
        *ok2 = FALSE;
    }
}

void _solveCubicNormalised(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2,
                           Boolean* ok2, double* root3, Boolean* ok3) {
    // Without a constant term t factors out: one root is 0 and the other two come from a t^2 + b t
    // + c.
    if (d == 0.0) {
        *root1 = 0.0;
        *ok1 = TRUE;
        solveQuadratic(a, b, c, root2, ok2, root3, ok3);
        return;
    }
    const double B = b / a, C = c / a, D = d / a;
    const double Q = B * B - 3.0 * C;
    const double R = 2.0 * B * B * B - 9.0 * B * C + 27.0 * D;
    const double q_cubed = Q * Q * Q * Q_CUBED_FACTOR;
    const double disc = R * R * R_SQUARED_FACTOR - q_cubed;

    // A discriminant within the tolerance of zero counts as a repeated root, and the angle is set
    // directly to 0 or pi. For t^3 - 3t + 2, Q is 9, R is 54 and disc is 1 - 1 = 0; theta is 0,
    // scale is -2, and the roots are -2, 1 and 1.
    if (disc < 0.0 || std::fabs(disc) < CURVE_EPSILON) {
        double theta;
        if (std::fabs(disc) < CURVE_EPSILON) {
            theta = R >= 0.0 ? 0.0 : std::numbers::pi;
        } else {
            // Rounding can carry the ratio a hair past 1; acos would give NaN
            // and lose all three roots.
            theta = std::acos(std::clamp(R * R_FACTOR / std::sqrt(q_cubed), -1.0, 1.0));
        }
        const double scale = -(2.0 / 3.0) * std::sqrt(Q);
        const double shift = B / 3.0;
        *root1 = scale * std::cos(theta / 3.0) - shift;
        *root2 = scale * std::cos((theta + 2.0 * std::numbers::pi) / 3.0) - shift;
        *root3 = scale * std::cos((theta - 2.0 * std::numbers::pi) / 3.0) - shift;
        *ok1 = *ok2 = *ok3 = TRUE;
        return;
    }
    const double sign = R > 0.0 ? 1.0 : -1.0;
    // S takes the sign opposite to R, so the two magnitudes under the cube root add up and no
    // digits cancel. For t^3 - 1, R is -27 and disc is 0.25, so S = cbrt(0.5 + 0.5) = 1, T = 0 and
    // the root is 1.
    const double S = -sign * std::cbrt(std::fabs(R) * R_FACTOR + std::sqrt(disc));
    const double T = S == 0.0 ? 0.0 : Q / (9.0 * S);
    *root1 = S + T - B / 3.0;
    *ok1 = TRUE;
    *ok2 = FALSE;
    *ok3 = FALSE;
}

void solveCubic(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2, Boolean* ok2,
                double* root3, Boolean* ok3, Boolean /*reserved*/) {
    *ok1 = *ok2 = *ok3 = FALSE;
    if (std::fabs(a) >= CURVE_EPSILON) {
        _solveCubicNormalised(a, b, c, d, root1, ok1, root2, ok2, root3, ok3);
    } else if (std::fabs(b) >= CURVE_EPSILON) {
        // The coefficients move down one degree. Root 3 keeps the FALSE flag set at the top,
        // because solveQuadratic writes just two.
        solveQuadratic(b, c, d, root1, ok1, root2, ok2);
    } else {
        *root1 = std::fabs(c) >= CURVE_EPSILON ? -d / c : 0.0;
        *ok1 = TRUE;
    }
}

// ---------------------------------------------------------------------------
// CURLINE

void CURLINE::setPoints(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r, const FLOAT_POINT& s) {
    p_ = p;
    q_ = q;
    r_ = r;
    s_ = s;
    // A virtual call: a BEZIER_LINE gets its own reading of p and s here.
    _setCoefficients(p, q, r, s);
    defined_ = TRUE;
}

void CURLINE::_setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                               const FLOAT_POINT& s) {
    auto set = [](double P, double Q, double R, double S, double& a, double& b, double& c, double& d) {
        // At t = 0 the polynomial gives Q and at t = 1 the coefficients sum to R, so the segment
        // meets both knots. Evenly spaced knots 0, 1, 2, 3 give a = 0, b = 0, c = 1, d = 1, which
        // is the straight run 1 + t.
        a = 0.5 * (S - P) + 1.5 * (Q - R);
        b = P - 2.5 * Q + 2.0 * R - 0.5 * S;
        c = 0.5 * (R - P);
        d = Q;
    };
    set(p.x, q.x, r.x, s.x, ax_, bx_, cx_, dx_);
    set(p.y, q.y, r.y, s.y, ay_, by_, cy_, dy_);
}

FLOAT_POINT CURLINE::viewPointAt(double t) const noexcept {
    const double t2 = t * t, t3 = t2 * t;
    return {static_cast<float>(ax_ * t3 + bx_ * t2 + cx_ * t + dx_),
            static_cast<float>(ay_ * t3 + by_ * t2 + cy_ * t + dy_)};
}

void CURLINE::viewYCrossings(std::int32_t x, LINE_CROSSING* out, std::int32_t* count) const {
    *count = 0;
    double roots[3] = {0, 0, 0};
    Boolean ok[3] = {FALSE, FALSE, FALSE};
    // Taking x off the constant term turns "x(t) equals x" into a search for zeros.
    solveCubic(ax_, bx_, cx_, dx_ - x, &roots[0], &ok[0], &roots[1], &ok[1], &roots[2], &ok[2], FALSE);
    for (int k = 0; k < 3; ++k) {
        const double t = roots[k];
        // The window reaches slightly past both ends so that rounding does not lose a crossing on
        // a knot; two segments sharing that knot may therefore both report it. The negated form of
        // the test also rejects a NaN root.
        if (!ok[k] || !(t >= -CURVE_EPSILON && t <= T_WINDOW_END)) continue;
        const double t2 = t * t, t3 = t2 * t;
        out[*count].value = static_cast<float>(ay_ * t3 + by_ * t2 + cy_ * t + dy_);
        ++*count;
    }
}

// ---------------------------------------------------------------------------
// BEZIER_LINE

void BEZIER_LINE::_setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                                   const FLOAT_POINT& s) {
    auto set = [](double P, double Q, double R, double S, double& a, double& b, double& c, double& d) {
        // The control order is Q, P, S, R. The curve leaves Q with derivative 3 (P - Q), and at t
        // = 1 the coefficients sum to R.
        a = -Q + 3.0 * P - 3.0 * S + R;
        b = 3.0 * Q - 6.0 * P + 3.0 * S;
        c = 3.0 * (P - Q);
        d = Q;
    };
    set(p.x, q.x, r.x, s.x, ax_, bx_, cx_, dx_);
    set(p.y, q.y, r.y, s.y, ay_, by_, cy_, dy_);
}
