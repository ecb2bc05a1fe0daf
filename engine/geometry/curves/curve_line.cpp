/*
 * Computes with single cubic segments that run from q_ to r_, shaped by p_ and s_. setPoints turns
 * the four points into polynomial coefficients for x and y, and the box, crossing, intersection
 * and nearest-point queries work from those through the closed-form cubic solver. The box is
 * computed on first use and kept until the points change. loadPointPath walks the curve in small
 * steps and, when the array is full, keeps its place in path_ for the next call. BEZIER_LINE has
 * its own coefficients and exports its path through a curve object held in the shared geometry
 * state.
 */
#include "engine/geometry/curves/curve_line.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"

namespace {

// Upper end of the parameter window of the vertical crossings and the
// intersection.
constexpr double T_WINDOW_END = 1.0000001192092896;
// The parameter window of the horizontal crossings and the bands within which
// a root counts as lying at a knot.
constexpr double X_WINDOW_START = -3.5762786865234375e-7;
constexpr double X_WINDOW_END = 1.0000003576278687;
// These two bands reach as far inside the knots as the window reaches outside them.
constexpr double AT_START = 3.5762786865234375e-7;
constexpr double AT_END = 0.9999996423721313;

// (R/54)^2 - (Q/9)^3 and the factors that make it.
constexpr double R_SQUARED_FACTOR = 0.0003429355281207133;  // 1 / 2916
constexpr double Q_CUBED_FACTOR = 0.0013717421124828531;    // 1 / 729
constexpr double R_FACTOR = 0.018518518518518517;           // 1 / 54

// The difference of viewNearestPoint in a direction without crossings.
constexpr double NO_CROSSING = 1000000.0;

// The window of the knot-insertion roots (both bounds exclusive), and the
// agreement an x root needs with a y root.
constexpr double SPLIT_WINDOW_START = -0.2;
// Roots a little outside the segment are kept here, because viewSplitHandles later clamps its
// choice to 0 .. 1.
constexpr double SPLIT_WINDOW_END = 1.2;
// Starting value for the best difference: an x root and a y root further apart than this are not
// taken as a pair.
constexpr double SPLIT_AGREEMENT = 1.0;

constexpr const char* LOC_BEZIER_PATH =
    "BEZIER_LINE:: loadPointPath( const BBOX&,long, POINT_ARRAY *,Boolean *is_complete_ptr,short& )";

double cubic(double a, double b, double c, double d, double t) {
    const double t2 = t * t, t3 = t2 * t;
    return a * t3 + b * t2 + c * t + d;
}

// A count from a double, truncated toward zero and held to 0 .. INT32_MAX
// (NaN gives 0).
std::int32_t countOf(double v) {
    // Written as a negated comparison so that NaN lands here too. The upper test must also precede
    // the cast, as casting a double outside the integer range is undefined.
    if (!(v > 0.0)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// All four edges belong to the box.
bool inside(const LONG_POINT& p, const BBOX& clip) {
    return p.x >= clip.left && p.x <= clip.right && p.y >= clip.top && p.y <= clip.bottom;
}

bool near(float a, float b) { return std::fabs(static_cast<double>(a) - b) <= CURVE_EPSILON; }

}  // namespace

// Needs a non-zero a, which callers test or guarantee. A zero discriminant reports the same root
// twice, and a negative one leaves the root values unwritten. For 1, -3, 2 the discriminant is 1
// and the roots are 2 and 1.
void solveQuadratic(double a, double b, double c, double* root1, Boolean* ok1, double* root2, Boolean* ok2) {
    const double disc = b * b - 4.0 * a * c;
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

// Needs a non-zero a. The sign of the discriminant selects between three real roots, found with
// cosines, and one, found with cube roots. The roots come in no sorted order, and a double root is
// reported twice.
void _solveCubicNormalised(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2,
                           Boolean* ok2, double* root3, Boolean* ok3) {
    if (d == 0.0) {
        *root1 = 0.0;
        *ok1 = TRUE;
        // With d = 0 the factor t splits off, and a quadratic is left for the other two roots.
        solveQuadratic(a, b, c, root2, ok2, root3, ok3);
        return;
    }
    // Division by a gives t^3 + B t^2 + C t + D. For roots 1, 2 and 3 these are -6, 11 and -6, so
    // Q = 3 and R = 0, and disc is about -0.037. Theta is then pi/2, scale about -1.155 and shift
    // -2, which yields the roots 1, 3 and 2 in that order.
    const double B = b / a, C = c / a, D = d / a;
    const double Q = B * B - 3.0 * C;
    const double R = 2.0 * B * B * B - 9.0 * B * C + 27.0 * D;
    const double q_cubed = Q * Q * Q * Q_CUBED_FACTOR;
    const double disc = R * R * R_SQUARED_FACTOR - q_cubed;

    // A small positive disc is treated as a double root. For t^3 - 3t + 2, Q = 9 and R = 54 make
    // disc about 0; with theta 0 the scale of -2 gives -2, 1 and 1. With theta pi the first and
    // third roots coincide instead.
    if (disc < 0.0 || std::fabs(disc) < CURVE_EPSILON) {
        double theta;
        if (disc >= 0.0) {
            // A double root that rounding carried just past the real case.
            theta = R >= 0.0 ? 0.0 : std::numbers::pi;
        } else {
            // Three distinct real roots, however close: the band above would
            // merge roots up to a few hundredths apart on a small cubic.
            // Rounding can carry the ratio a hair past 1; acos would give NaN
            // and lose all three roots.
            theta = std::acos(std::clamp(R * R_FACTOR / std::sqrt(q_cubed), -1.0, 1.0));
        }
        // Near a triple root Q can come out a hair below 0.
        const double scale = -(2.0 / 3.0) * std::sqrt(std::max(Q, 0.0));
        const double shift = B / 3.0;
        *root1 = scale * std::cos(theta / 3.0) - shift;
        *root2 = scale * std::cos((theta + 2.0 * std::numbers::pi) / 3.0) - shift;
        *root3 = scale * std::cos((theta - 2.0 * std::numbers::pi) / 3.0) - shift;
        *ok1 = *ok2 = *ok3 = TRUE;
        return;
    }
    // S takes the sign opposite to R, so the two magnitudes are added and do not cancel. For t^3 +
    // t - 2, R = -54 and disc is about 1.037; S is about 1.264 and T about -0.264, giving the root
    // 1.
    const double sign = R > 0.0 ? 1.0 : -1.0;
    const double S = -sign * std::cbrt(std::fabs(R) * R_FACTOR + std::sqrt(disc));
    const double T = S == 0.0 ? 0.0 : Q / (9.0 * S);
    *root1 = S + T - B / 3.0;
    *ok1 = TRUE;
    *ok2 = FALSE;
    *ok3 = FALSE;
}

// Picks the degree by the first coefficient that is not negligible, which keeps the divisions away
// from tiny leading values. The flags are cleared first, so a lower degree leaves the unused ones
// FALSE; callers must check a flag before reading its root.
void solveCubic(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2, Boolean* ok2,
                double* root3, Boolean* ok3, Boolean /*reserved*/) {
    *ok1 = *ok2 = *ok3 = FALSE;
    if (std::fabs(a) >= CURVE_EPSILON) {
        _solveCubicNormalised(a, b, c, d, root1, ok1, root2, ok2, root3, ok3);
    } else if (std::fabs(b) >= CURVE_EPSILON) {
        solveQuadratic(b, c, d, root1, ok1, root2, ok2);
    } else if (std::fabs(c) >= CURVE_EPSILON) {
        *root1 = -d / c;
        *ok1 = TRUE;
    } else if (std::fabs(d) < CURVE_EPSILON) {
        // Every t solves 0 = 0; t = 0 stands for them.
        *root1 = 0.0;
        *ok1 = TRUE;
    }
    // A non-zero constant has no root.
}

// ---------------------------------------------------------------------------
// CURLINE: points and polynomial

void CURLINE::setPoints(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r, const FLOAT_POINT& s) {
    // The kept box belongs to the old points and must be recomputed on the next query.
    box_current_ = FALSE;
    q_.set(q.x, q.y);
    r_.set(r.x, r.y);
    p_ = p;
    s_ = s;
    _setCoefficients(p, q, r, s);
    defined_ = TRUE;
}

void CURLINE::_setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                               const FLOAT_POINT& s) {
    // The curve passes through Q at t = 0 and R at t = 1; its slope at Q is half of R - P and at R
    // half of S - Q. With P, Q, R, S = 0, 10, 20, 30 this gives a = 0, b = 0, c = 10, d = 10, so
    // the coordinate runs evenly from 10 to 20.
    auto set = [](double P, double Q, double R, double S, double& a, double& b, double& c, double& d) {
        a = 0.5 * (S - P) + 1.5 * (Q - R);
        b = P - 2.5 * Q + 2.0 * R - 0.5 * S;
        c = 0.5 * (R - P);
        d = Q;
    };
    set(p.x, q.x, r.x, s.x, ax_, bx_, cx_, dx_);
    set(p.y, q.y, r.y, s.y, ay_, by_, cy_, dy_);
}

// t is not clamped, so values outside 0 .. 1 give points beyond the segment.
FLOAT_POINT CURLINE::viewPointAt(double t) const noexcept {
    return {static_cast<float>(cubic(ax_, bx_, cx_, dx_, t)), static_cast<float>(cubic(ay_, by_, cy_, dy_, t))};
}

// Coordinate 0 means x and any other value y; the highest power comes first.
void CURLINE::viewCoefficients(int coordinate, double out[4]) const noexcept {
    const bool x = coordinate == 0;
    out[0] = x ? ax_ : ay_;
    out[1] = x ? bx_ : by_;
    out[2] = x ? cx_ : cy_;
    out[3] = x ? dx_ : dy_;
}

bool CURLINE::isStraight() const noexcept {
    // When p_ lies on q_ and s_ on r_, the points lie on the chord, although t does not advance
    // evenly along it: with the CURLINE coefficients, t = 0.25 has covered about 0.203 of the way.
    return near(p_.x, q_.x) && near(p_.y, q_.y) && near(s_.x, r_.x) && near(s_.y, r_.y);
}

LINE* CURLINE::assign(const LINE& other) {
    const std::int16_t kind = other.viewLineKind();
    // Other kinds do not have the fields read below, so the cast would be invalid for them; they
    // leave this segment unchanged.
    if (kind != LINE_KIND_CURLINE && kind != LINE_KIND_BEZIER) return this;
    const auto& o = static_cast<const CURLINE&>(other);
    if (&o == this) return this;
    defined_ = o.defined_;
    box_current_ = o.box_current_;
    box_ = o.box_;
    q_ = o.q_;
    r_ = o.r_;
    ax_ = o.ax_, ay_ = o.ay_, bx_ = o.bx_, by_ = o.by_, cx_ = o.cx_, cy_ = o.cy_, dx_ = o.dx_, dy_ = o.dy_;
    return this;
}

// ---------------------------------------------------------------------------
// Box

void CURLINE::_ensureBBox() const {
    // Queries are const, yet the first one after a change fills the box. Every box accessor goes
    // through here.
    if (box_current_) return;
    _calBBox();
    box_current_ = TRUE;
}

void CURLINE::_calBBox() const {
    if (q_.x == r_.x && q_.y == r_.y) {
        box_ = FLOAT_BBOX(q_.y, q_.x, q_.x, q_.y);
        return;
    }
    // The range of one coordinate: its ends and its interior extremes.
    auto range = [](double a, double b, double c, double d, float start, float end, float* low, float* high) {
        double lo = std::min(start, end), hi = std::max(start, end);
        double roots[2] = {0, 0};
        Boolean ok[2] = {FALSE, FALSE};
        // Extremes lie where the derivative 3a t^2 + 2b t + c is zero. When the square term is
        // negligible it is solved as a line, since solveQuadratic would divide by nearly zero.
        const double A = 3.0 * a, B = 2.0 * b;
        if (std::fabs(A) < CURVE_EPSILON) {
            if (std::fabs(B) > CURVE_EPSILON) {
                roots[0] = -c / B;
                ok[0] = TRUE;
            }
        } else {
            solveQuadratic(A, B, c, &roots[0], &ok[0], &roots[1], &ok[1]);
        }
        for (int k = 0; k < 2; ++k) {
            // Roots outside the segment do not count, with a small margin so that an extreme at a
            // knot is not lost. For a = 0, b = -4, c = 4, d = 0 with both ends at 0, the root 0.5
            // gives the value 1, so the range is 0 to 1.
            if (!ok[k] || !(roots[k] > -CURVE_EPSILON && roots[k] < 1.0 + CURVE_EPSILON)) continue;
            const double v = cubic(a, b, c, d, roots[k]);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        *low = static_cast<float>(lo);
        *high = static_cast<float>(hi);
    };
    FLOAT_BBOX box;
    range(ax_, bx_, cx_, dx_, q_.x, r_.x, &box.left, &box.right);
    // The lowest y goes to top and the highest to bottom.
    range(ay_, by_, cy_, dy_, q_.y, r_.y, &box.top, &box.bottom);
    box_ = box;
}

void CURLINE::viewBBox(FLOAT_BBOX& box) const {
    _ensureBBox();
    box = box_;
}

void CURLINE::viewBBox(BBOX& box) const {
    _ensureBBox();
    box.setFromFloatBBox(box_);
}

// The comma makes sure the box is current before it is read; the accessors below do the same.
std::int32_t CURLINE::viewIntBottom() const { return _ensureBBox(), truncateToInt32(box_.bottom); }
std::int32_t CURLINE::viewIntTop() const { return _ensureBBox(), truncateToInt32(box_.top); }
float CURLINE::viewBottom() const { return _ensureBBox(), box_.bottom; }
float CURLINE::viewTop() const { return _ensureBBox(), box_.top; }
std::int32_t CURLINE::viewIntLeft() const { return _ensureBBox(), truncateToInt32(box_.left); }
std::int32_t CURLINE::viewIntRight() const { return _ensureBBox(), truncateToInt32(box_.right); }
float CURLINE::viewRight() const { return _ensureBBox(), box_.right; }
float CURLINE::viewLeft() const { return _ensureBBox(), box_.left; }
// Truncates the difference, not the edges: top 0.6 and bottom 2.4 give 1, while the truncated
// edges lie 2 apart.
std::int32_t CURLINE::viewIntHeight() const { return _ensureBBox(), truncateToInt32(box_.bottom - box_.top); }
float CURLINE::viewHeight() const { return _ensureBBox(), box_.bottom - box_.top; }

void CURLINE::viewBeforeY(float* y, Boolean* found) const {
    *y = p_.y;
    *found = TRUE;
}

void CURLINE::viewAfterY(float* y, Boolean* found) const {
    *y = s_.y;
    *found = TRUE;
}

// ---------------------------------------------------------------------------
// Crossings

void CURLINE::viewXCrossings(float y, LINE_CROSSING* out, std::int32_t* count) const {
    *count = 0;
    // Finds where the segment meets the horizontal line at y. `out` needs room for three
    // crossings. A segment without height reports none, as it would meet the line along its whole
    // length or not at all.
    _ensureBBox();
    if (std::fabs(static_cast<double>(box_.top) - box_.bottom) <= CURVE_EPSILON) return;

    // A straight segment is interpolated along its chord, without the solver. From (0, 0) to (10,
    // 20) at y = 5 the crossing lies at x = 2.5. out[0] is filled before the range of y is
    // checked, so it is valid only when the count is 1.
    if (isStraight() && std::fabs(static_cast<double>(r_.y) - q_.y) > CURVE_EPSILON) {
        LINE_CROSSING& c = out[0];
        c.tangent = FLOAT_POINT(r_.x - q_.x, r_.y - q_.y);
        c.value = q_.x + (r_.x - q_.x) * (y - q_.y) / (r_.y - q_.y);
        c.position = near(y, q_.y) ? CROSSING_AT_START : y == r_.y ? CROSSING_AT_END : CROSSING_INSIDE;
        *count = y >= std::min(q_.y, r_.y) && y <= std::max(q_.y, r_.y) ? 1 : 0;
        return;
    }

    double roots[3] = {0, 0, 0};
    Boolean ok[3] = {FALSE, FALSE, FALSE};
    // Subtracting y from the constant term turns "curve equals y" into a search for zeros.
    solveCubic(ay_, by_, cy_, dy_ - y, &roots[0], &ok[0], &roots[1], &ok[1], &roots[2], &ok[2], FALSE);
    for (int k = 0; k < 3; ++k) {
        double t = roots[k];
        if (!ok[k] || !(t >= X_WINDOW_START && t <= X_WINDOW_END)) continue;
        bool repeated = false;
        // A double root comes from the solver twice and must count as one crossing.
        for (int j = 0; j < k; ++j) repeated = repeated || (ok[j] && std::fabs(t - roots[j]) <= CURVE_EPSILON);
        if (repeated) continue;

        // The slot counts only once the counter is raised at the end; a root dropped before that
        // leaves it for the next one.
        LINE_CROSSING& c = out[*count];
        if (t <= AT_START) {
            // A root this close to a knot counts only if the line passes through the knot itself.
            // The knot's stored x is then used, free of rounding from the polynomial.
            if (!near(y, q_.y)) continue;
            c.value = q_.x;
            c.position = CROSSING_AT_START;
            t = 0.0;
        } else if (t >= AT_END) {
            if (!near(y, r_.y)) continue;
            c.value = r_.x;
            c.position = CROSSING_AT_END;
            t = 1.0;
        } else {
            c.value = static_cast<float>(cubic(ax_, bx_, cx_, dx_, t));
            c.position = CROSSING_INSIDE;
        }
        // The derivative at the crossing gives the direction in which the curve passes through the
        // line.
        const double slope_x = 3.0 * ax_ * t * t + 2.0 * bx_ * t + cx_;
        const double slope_y = 3.0 * ay_ * t * t + 2.0 * by_ * t + cy_;
        c.tangent = FLOAT_POINT(static_cast<float>(slope_x), static_cast<float>(slope_y));
        if (std::fabs(slope_y) <= CURVE_EPSILON) {
            if (c.position == CROSSING_INSIDE) continue;  // the line only touches the segment
            if (isStraight()) c.tangent = FLOAT_POINT(r_.x - q_.x, r_.y - q_.y);
        }
        ++*count;
    }
}

void CURLINE::viewYCrossings(std::int32_t x, LINE_CROSSING* out, std::int32_t* count) const {
    *count = 0;
    double roots[3] = {0, 0, 0};
    Boolean ok[3] = {FALSE, FALSE, FALSE};
    // The counterpart for a vertical line at a whole x. It fills just `value`, with the y of the
    // crossing, and reports a double root twice, so `out` needs room for three.
    solveCubic(ax_, bx_, cx_, dx_ - x, &roots[0], &ok[0], &roots[1], &ok[1], &roots[2], &ok[2], FALSE);
    for (int k = 0; k < 3; ++k) {
        const double t = roots[k];
        if (!ok[k] || !(t >= -CURVE_EPSILON && t <= T_WINDOW_END)) continue;
        out[*count].value = static_cast<float>(cubic(ay_, by_, cy_, dy_, t));
        ++*count;
    }
}

void CURLINE::viewIntersection(const LONG_POINT& a, const LONG_POINT& b, FLOAT_POINT* pt, Boolean* found) const {
    *found = FALSE;
    // Two equal points give no direction. Otherwise a and b stand for an endless line, so the
    // intersection may lie beyond them.
    if (a.x == b.x && a.y == b.y) return;  // no line
    double roots[3] = {0, 0, 0};
    Boolean ok[3] = {FALSE, FALSE, FALSE};
    enum { SLANTED, VERTICAL, HORIZONTAL } kind = SLANTED;
    // A vertical line has no slope m, so it is solved on x alone.
    if (a.x == b.x) {
        kind = VERTICAL;
        solveCubic(ax_, bx_, cx_, dx_ - a.x, &roots[0], &ok[0], &roots[1], &ok[1], &roots[2], &ok[2], FALSE);
    } else if (a.y == b.y) {
        kind = HORIZONTAL;
        solveCubic(ay_, by_, cy_, dy_ - a.y, &roots[0], &ok[0], &roots[1], &ok[1], &roots[2], &ok[2], FALSE);
    } else {
        // y(t) = m x(t) + l.
        const double m = (static_cast<double>(b.y) - a.y) / (static_cast<double>(b.x) - a.x);
        const double l = a.y - m * a.x;
        solveCubic(ay_ - m * ax_, by_ - m * bx_, cy_ - m * cx_, dy_ - l - m * dx_, &roots[0], &ok[0], &roots[1],
                   &ok[1], &roots[2], &ok[2], FALSE);
    }
    for (int k = 0; k < 3; ++k) {
        // The first root in the window wins in the solver's order, which is not sorted by t; with
        // several intersections it need not be the one nearest to q_.
        const double t = roots[k];
        if (!ok[k] || !(t >= -CURVE_EPSILON && t <= T_WINDOW_END)) continue;
        // The coordinate fixed by the line is taken from it directly, so it carries no rounding
        // from the cubic.
        pt->x = kind == VERTICAL ? static_cast<float>(a.x) : static_cast<float>(cubic(ax_, bx_, cx_, dx_, t));
        pt->y = kind == HORIZONTAL ? static_cast<float>(a.y) : static_cast<float>(cubic(ay_, by_, cy_, dy_, t));
        *found = TRUE;
        return;
    }
}

// Looks along the horizontal and the vertical through pt and takes the closer crossing, so it is
// an estimate rather than the true shortest distance. The distance is signed: negative when the
// curve lies left of or above pt. For a straight segment from (0, 0) to (10, 20) and pt (5, 5),
// the differences are -2.5 across and 5 down, which gives -2.5 and the point (2.5, 5).
void CURLINE::viewNearestPoint(const FLOAT_POINT& pt, double* distance, FLOAT_POINT* nearest) const {
    LINE_CROSSING crossings[3];
    std::int32_t count = 0;

    double h = NO_CROSSING;
    FLOAT_POINT h_point(0, 0);
    viewXCrossings(pt.y, crossings, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        const double diff = static_cast<double>(crossings[k].value) - pt.x;
        // The first crossing is taken whatever its size, so even one further away than the
        // starting value replaces it.
        if (k == 0 || std::fabs(diff) < std::fabs(h)) {
            h = diff;
            h_point.set(crossings[k].value, pt.y);
        }
    }

    double v = NO_CROSSING;
    FLOAT_POINT v_point(0, 0);
    // The vertical line stands at the truncated x, while the reported point keeps pt.x itself: for
    // 3.7 the curve is measured at 3.
    viewYCrossings(truncateToInt32(pt.x), crossings, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        const double diff = static_cast<double>(crossings[k].value) - pt.y;
        if (k == 0 || std::fabs(diff) < std::fabs(v)) {
            v = diff;
            v_point.set(pt.x, crossings[k].value);
        }
    }

    // On a tie the vertical result is used. If neither direction has a crossing, both differences
    // are still 1000000 and the point is (0, 0).
    const bool horizontal = std::fabs(v) > std::fabs(h);
    *distance = horizontal ? h : v;
    *nearest = horizontal ? h_point : v_point;
    nearest->flag = 0;
}

void CURLINE::viewChordLength(double* length) const {
    const double dx = static_cast<double>(r_.x) - q_.x, dy = static_cast<double>(r_.y) - q_.y;
    *length = std::sqrt(dx * dx + dy * dy);
}

// ---------------------------------------------------------------------------
// Point path

double CURLINE::_viewMaxCoordinateSpeed() const noexcept {
    // |dx/dt| and |dy/dt| at the ends and where the derivative turns.
    auto fastest = [](double a, double b, double c) {
        // The derivative is a parabola, so its largest size lies at an end or at its turning
        // point. For a = -2, b = 3, c = 0 both ends give 0, but the turn at t = 0.5 gives 1.5.
        double v = std::max(std::fabs(c), std::fabs(3.0 * a + 2.0 * b + c));
        if (a != 0.0) {
            const double t = -b / (3.0 * a);
            if (t > 0.0 && t < 1.0) v = std::max(v, std::fabs(3.0 * a * t * t + 2.0 * b * t + c));
        }
        return v;
    };
    return std::max(fastest(ax_, bx_, cx_), fastest(ay_, by_, cy_));
}

// Sets up the walk so that each step needs additions alone. For x = t^2 and h = 0.5 the first
// difference is 0.25 and the second 0.5; the positions become 0.25 and then 0.25 + 0.75 = 1. The
// sums run in single precision, so the walk may end slightly off r_.
void CURLINE::_initForwardDifferences(double h) {
    const double h2 = h * h, h3 = h2 * h;
    path_.position[0] = static_cast<float>(dx_);
    path_.position[1] = static_cast<float>(dy_);
    path_.first = FLOAT_POINT(static_cast<float>(ax_ * h3 + bx_ * h2 + cx_ * h),
                              static_cast<float>(ay_ * h3 + by_ * h2 + cy_ * h));
    path_.second = FLOAT_POINT(static_cast<float>(6.0 * ax_ * h3 + 2.0 * bx_ * h2),
                               static_cast<float>(6.0 * ay_ * h3 + 2.0 * by_ * h2));
    path_.third = FLOAT_POINT(static_cast<float>(6.0 * ax_ * h3), static_cast<float>(6.0 * ay_ * h3));
}

void CURLINE::loadPointPath(const BBOX& clip, std::int32_t step, POINT_ARRAY* array, Boolean* is_complete,
                            std::int16_t& counter) {
    ENGINE_ROUTINE;
    // Everything needed to resume lives here. A caller that gets an incomplete result must call
    // again with room in the array before the points are changed.
    CURLINE_PATH_STATE& s = path_;
    *is_complete = TRUE;
    // Produces P with the next counter value; false when the array is full.
    auto produce = [&](LONG_POINT p) {
        p.flag = counter;
        ++counter;
        Boolean added = FALSE;
        array->_addAtEnd(p, &added);
        return added == TRUE;
    };

    if (s.start_anew) {
        s.clip_state = CURLINE_CLIP_PARTLY;
        s.step_index = 0;
        // The start point counts as already produced, so the path begins with the first pixel
        // after it.
        s.last = toLongPoint(q_);
        if (toLongPoint(r_).x == s.last.x && toLongPoint(r_).y == s.last.y) {
            // The first step is produced even when the segment ends where it starts.
            s.last.x = -1;
            s.last.y = -1;
        }
        // The walk's length: the chord, or the fastest coordinate speed of
        // the segment when that is larger, so that no step of an interval of
        // 1 moves more than one pixel in x or in y.
        double length = 0.0;
        viewChordLength(&length);
        length = std::max(length, std::ceil(_viewMaxCoordinateSpeed()));
        // The negated test also catches NaN.
        if (!(length >= 1.0)) length = 1.0;
        // Rounds up to whole intervals: a length of 10 with step 4 gives 13 / 4, so 3 steps.
        s.step_count = step > 1 ? countOf((step + length - 1.0) / step) : countOf(length);
        _initForwardDifferences(1.0 / std::max(s.step_count, 1));

        BBOX box, common;
        viewBBox(box);
        box.intersect(clip, common);
        // A box wholly inside the clip spares the test of each point. One wholly outside produces
        // nothing, and the path still counts as complete.
        if (box.top >= clip.top && box.left >= clip.left && box.right <= clip.right && box.bottom <= clip.bottom)
            s.clip_state = CURLINE_CLIP_INSIDE;
        else if (common.isEmpty())
            s.clip_state = CURLINE_CLIP_OUTSIDE;
    } else if (inside(s.last, clip)) {
        // The point that did not fit last time comes first.
        if (!produce(s.last)) *is_complete = FALSE;
    }

    if (s.clip_state != CURLINE_CLIP_OUTSIDE && *is_complete) {
        bool stopped = false;
        while (s.step_index < s.step_count) {
            // The order matters: each sum must use the difference from before its own update, or
            // the walk leaves the curve.
            s.position[0] += s.first.x;
            s.position[1] += s.first.y;
            s.first += s.second;
            s.second += s.third;
            LONG_POINT p(truncateToInt32(s.position[0]), truncateToInt32(s.position[1]));
            // Steps that stay on the same pixel add nothing.
            if (p.x != s.last.x || p.y != s.last.y) {
                // Remembered even when clipped away or refused by a full array, since a resumed
                // call offers this point first.
                s.last = p;
                if ((s.clip_state == CURLINE_CLIP_INSIDE || inside(p, clip)) && !produce(p)) {
                    // The refused point is already in `last`, so its step counts as done and is
                    // not walked again.
                    ++s.step_index;
                    *is_complete = FALSE;
                    stopped = true;
                    break;
                }
            }
            ++s.step_index;
        }
        if (!stopped && s.step_index == s.step_count) {
            const double ex = static_cast<double>(r_.x) - s.last.x, ey = static_cast<double>(r_.y) - s.last.y;
            // Closes the gap to the true end if the walk stopped at least half a step short. With
            // step 1, a last pixel (19, 10) and an end at (20, 10) are 1 apart, so the end is
            // added.
            if (std::sqrt(ex * ex + ey * ey) >= step * 0.5) {
                s.last = toLongPoint(r_);
                if (inside(s.last, clip) && !produce(s.last)) {
                    --counter;
                    *is_complete = FALSE;
                }
            }
            // Moves the index past the count, so a resumed call does not add the end a second
            // time.
            ++s.step_index;
        }
    }
    // An incomplete path makes the next call resume; a complete one makes it begin again.
    s.start_anew = *is_complete;
}

// ---------------------------------------------------------------------------
// BEZIER_LINE

void BEZIER_LINE::_setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                                   const FLOAT_POINT& s) {
    // The control points run Q, P, S, R: the curve starts at Q and ends at R, with P and S as
    // handles. With 0, 1, 2, 3 in that order, a and b are 0, c is 3 and d is 0, so the coordinate
    // is 3t.
    auto set = [](double P, double Q, double R, double S, double& a, double& b, double& c, double& d) {
        a = -Q + 3.0 * P - 3.0 * S + R;
        b = 3.0 * Q - 6.0 * P + 3.0 * S;
        c = 3.0 * (P - Q);
        d = Q;
    };
    set(p.x, q.x, r.x, s.x, ax_, bx_, cx_, dx_);
    set(p.y, q.y, r.y, s.y, ay_, by_, cy_, dy_);
}

void BEZIER_LINE::loadPointPath(const BBOX& clip, std::int32_t, POINT_ARRAY* array, Boolean* is_complete_ptr,
                                std::int16_t& counter) {
    ENGINE_ROUTINE;
    *is_complete_ptr = TRUE;
    GeometryState& state = geometryState();
    // A failure ends the export: the curve and its polyline go.
    auto end_export = [&state] {
        state.bezier_line_curve.reset();
        state.bezier_path_loop.reset();
        state.bezier_path_resume = 0;
    };
    // A curve already present means that an earlier call filled its array, and the export goes on
    // from there. The state holds one such curve, so a segment's export must be finished before
    // another begins.
    if (!state.bezier_line_curve) {
        state.bezier_line_curve.reset(new (std::nothrow) BEZIER_CURVE);
        if (!state.bezier_line_curve) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BEZIER_PATH);
            return;
        }
        state.bezier_line_curve->define(viewQ(), viewP(), viewS(), viewR());
        if (statusFailed()) return end_export();
    }
    state.bezier_line_curve->loadPointPath(array, is_complete_ptr, 1.0f, clip);
    if (statusFailed()) return end_export();
    counter = static_cast<std::int16_t>(counter + array->viewMemberCount());
    // The curve is kept while points are outstanding; releasing it lets the next call define a new
    // one.
    if (*is_complete_ptr) state.bezier_line_curve.reset();
}

void BEZIER_LINE::viewSplitHandles(FLOAT_POINT at, FLOAT_POINT p, FLOAT_POINT q, FLOAT_POINT r, FLOAT_POINT s,
                                   FLOAT_POINT* out1, FLOAT_POINT* out2, FLOAT_POINT* out3,
                                   FLOAT_POINT* out4) const {
    // The roots of one coordinate's cubic = value that lie in the window.
    auto rootsIn = [](double a, double b, double c, double d, double value, double* out) {
        double roots[3] = {0, 0, 0};
        Boolean ok[3] = {FALSE, FALSE, FALSE};
        solveCubic(a, b, c, d - value, &roots[0], &ok[0], &roots[1], &ok[1], &roots[2], &ok[2], FALSE);
        int n = 0;
        for (int k = 0; k < 3; ++k)
            if (ok[k] && roots[k] > SPLIT_WINDOW_START && roots[k] < SPLIT_WINDOW_END) out[n++] = roots[k];
        return n;
    };
    double xs[3], ys[3];
    // The split point is first looked up by x alone, using the last root in the window, or t = 0
    // when there is none.
    const int nx = rootsIn(ax_, bx_, cx_, dx_, at.x, xs);
    double t = nx > 0 ? xs[nx - 1] : 0.0;
    // Several x roots mean the curve passes this x more than once, so y has to decide. The pair of
    // roots that agrees best gives t: with x roots 0.2 and 0.8 and a y root 0.79, t becomes 0.8.
    // Without any pair close enough, the last y root is used.
    if (nx > 1) {
        const int ny = rootsIn(ay_, by_, cy_, dy_, at.y, ys);
        if (ny > 0) t = ys[ny - 1];
        double best = SPLIT_AGREEMENT;
        for (int i = 0; i < nx; ++i) {
            for (int j = 0; j < ny; ++j) {
                const double diff = xs[i] - ys[j];
                if (std::fabs(diff) <= std::fabs(best)) {
                    best = diff;
                    t = xs[i];
                }
            }
        }
    }
    // Needed because the window accepts roots slightly outside the segment.
    t = std::clamp(t, 0.0, 1.0);

    // One de Casteljau step on q, p, s, r.
    auto lerp = [t](const FLOAT_POINT& a, const FLOAT_POINT& b) {
        return FLOAT_POINT(static_cast<float>(a.x + t * (static_cast<double>(b.x) - a.x)),
                           static_cast<float>(a.y + t * (static_cast<double>(b.y) - a.y)));
    };
    // The first two results are the handles of the part before the split, the last two those of
    // the part after it. For 0, 1, 2, 3 at t = 0.5 the inner points are 0.5, 1.5 and 2.5, and the
    // handles 0.5, 1, 2 and 2.5. The split point itself is not returned, as the caller supplied it
    // in `at`.
    const FLOAT_POINT l10 = lerp(q, p), l11 = lerp(p, s), l12 = lerp(s, r);
    *out1 = l10;
    *out2 = lerp(l10, l11);
    *out3 = lerp(l11, l12);
    *out4 = l12;
}
