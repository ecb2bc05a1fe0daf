// Cubic curve lines: one segment of a smooth curve from a start knot q to an
// end knot r, shaped by two more points p and s, held as its polynomial
//   x(t) = a.x t^3 + b.x t^2 + c.x t + d.x   (likewise y), t in [0, 1],
// in doubles. CURLINE reads p and s as the knots before and after the segment
// (Catmull-Rom, tension 0.5); BEZIER_LINE reads them as Bezier handles (the
// control polygon q, p, s, r). Everything else works on the stored polynomial
// and is common to both: the exact box, the crossings with horizontal and
// vertical lines, the intersection with a line, the nearest crossing and the
// resumable point path.
//
// The box is computed once per setPoints, on the first query that needs it
// (every box query, viewXCrossings, the point path). Crossing records come in
// arrays of three, the most a cubic segment has with a straight line.
//
// Point path (CURLINE::loadPointPath): forward differencing in 1 / N steps, N
// the chord length (or the segment's fastest coordinate speed, when larger, so
// that an interval of 1 leaves no gap) divided by the caller's interval, each step
// truncated toward zero and produced when it differs from the last point and
// lies in the clip box. The start knot is never produced (the segment before
// produced it as its end); the end knot closes the walk when it lies at least
// half an interval from the last point. States: start anew (the first call
// after setPoints or after a complete run) -> walking (a full array stops the
// walk; the point that did not fit is the first of the next call) -> complete.
// The state is the line's own. The Bezier line's point path goes through a
// BEZIER_CURVE instead (one at a time in the process, see below).
//
// Also here: the real-root finders of the cubic and the quadratic, pure
// functions. A negative Q under a square root and a cosine argument beyond
// [-1, 1] (rounding at a double root) are clamped, so no root flagged valid is
// NaN.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/curves/line.h"
#include "engine/foundation/core/points.h"

class POINT_ARRAY;

// 2^-23, the tolerance of the root finders and the crossing windows.
inline constexpr double CURVE_EPSILON = 1.1920928955078125e-7;

// Kind codes answered by viewLineKind.
inline constexpr std::int16_t LINE_KIND_CURLINE = 1;
inline constexpr std::int16_t LINE_KIND_BEZIER = 3;

// Position codes of a crossing.
inline constexpr std::int16_t CROSSING_INSIDE = 0;
inline constexpr std::int16_t CROSSING_AT_START = 1;
inline constexpr std::int16_t CROSSING_AT_END = 2;

// One crossing of a curve line with a straight line. Callers provide arrays of
// three, the most crossings a cubic segment can have with a line.
struct LINE_CROSSING {
    float value = 0.0f;          // x for a horizontal line, y for a vertical one
    std::int16_t position = 0;   // CROSSING_*; written by viewXCrossings only
    FLOAT_POINT tangent;         // (dx/dt, dy/dt) at the crossing; viewXCrossings only
};

// Real roots of a t^2 + b t + c = 0 (a not 0): both flags TRUE when the
// discriminant is not negative, root1 taking +sqrt, root2 -sqrt.
void solveQuadratic(double a, double b, double c, double* root1, Boolean* ok1, double* root2, Boolean* ok2);

// Real roots of a t^3 + b t^2 + c t + d = 0. With |a| below 2^-23 the
// quadratic b t^2 + c t + d is solved for roots 1 and 2; with |b| below it too,
// root 1 := -d / c; with |c| below it as well, root 1 := 0 when |d| is below it
// (every t is a root) and no root otherwise. Every caller passes reserved
// FALSE.
void solveCubic(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2, Boolean* ok2,
                double* root3, Boolean* ok3, Boolean reserved);

// The proper cubic case of solveCubic (|a| at least 2^-23): the trigonometric
// form for three real roots, Cardano's form for one.
void _solveCubicNormalised(double a, double b, double c, double d, double* root1, Boolean* ok1, double* root2,
                           Boolean* ok2, double* root3, Boolean* ok3);

// Clip states of the point path.
inline constexpr std::int16_t CURLINE_CLIP_PARTLY = 200;
inline constexpr std::int16_t CURLINE_CLIP_INSIDE = 201;
inline constexpr std::int16_t CURLINE_CLIP_OUTSIDE = 202;

// Where the point path of a curve line stands.
struct CURLINE_PATH_STATE {
    FLOAT_POINT first, second, third;  // forward differences
    std::int16_t produced_word = 0;
    float position[2] = {0.0f, 0.0f};
    LONG_POINT last;                   // the last point produced (or tried)
    std::int32_t step_index = 0;
    std::int32_t step_count = 0;
    std::int16_t clip_state = CURLINE_CLIP_PARTLY;
    Boolean start_anew = TRUE;
};

class CURLINE : public LINE {
public:
    // LINE part, all points and flags 0, polynomial 0, box (0, 0, -1, -1).
    CURLINE() noexcept = default;
    ~CURLINE() override = default;

    // ----- The four points

    // p before (or start handle), q start knot, r end knot, s after (or end
    // handle). q and r take x and y (their leading words stay), p and s take
    // all three; the polynomial comes from _setCoefficients; the box is made
    // stale and the line defined.
    void setPoints(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r, const FLOAT_POINT& s);
    Boolean isDefined() const noexcept { return defined_; }

    // ----- LINE's interface

    // The exact box of the segment (end points and interior extremes).
    void viewBBox(FLOAT_BBOX& box) const override;
    // Each side truncated toward zero.
    void viewBBox(BBOX& box) const override;
    std::int32_t viewIntBottom() const override;
    std::int32_t viewIntTop() const override;
    float viewBottom() const override;
    float viewTop() const override;
    std::int32_t viewIntLeft() const override;
    std::int32_t viewIntRight() const override;
    float viewRight() const override;
    float viewLeft() const override;
    // bottom - top (truncated toward zero for the integer form).
    std::int32_t viewIntHeight() const override;
    float viewHeight() const override;
    // y of p and of s; found TRUE.
    void viewBeforeY(float* y, Boolean* found) const override;
    void viewAfterY(float* y, Boolean* found) const override;
    float viewEndY() const noexcept override { return r_.y; }
    float viewStartY() const noexcept override { return q_.y; }
    // From another curve line (CURLINE or BEZIER_LINE): the defined and
    // box-current flags, the box, q and r with their leading words and the
    // polynomial; p, s and the path state stay. Another kind of line changes
    // nothing.
    LINE* assign(const LINE& other) override;
    // Crossings with the horizontal line at y, with position codes and
    // tangents; none when the segment's box is at most 2^-23 high. A segment
    // whose outer points sit on its knots is straight and gives at most one
    // crossing by interpolation. Otherwise the roots of y(t) = y within
    // [-3.58e-7, 1 + 3.58e-7], each once; a root at an end counts only when y
    // is that knot's y (within 2^-23) and takes the knot's x exactly; an
    // interior root where the curve only touches the line (|dy/dt| <= 2^-23)
    // is dropped.
    void viewXCrossings(float y, LINE_CROSSING* out, std::int32_t* count) const override;
    std::int16_t viewLineKind() const noexcept override { return LINE_KIND_CURLINE; }
    float viewStartX() const noexcept override { return q_.x; }
    float viewEndX() const noexcept override { return r_.x; }

    // ----- Crossings, intersection, nearest point

    // The y values where the segment crosses the vertical line at x: one per
    // root t of x(t) = x with -2^-23 <= t <= 1.0000001192092896, in root order;
    // only the value of each record is written, and a double root is reported
    // twice.
    void viewYCrossings(std::int32_t x, LINE_CROSSING* out, std::int32_t* count) const;
    // The first point (in root order) where the segment meets the infinite
    // line through a and b, t within [-2^-23, 1 + 2^-23]: on a vertical line x
    // is a.x exactly, on a horizontal one y is a.y. found FALSE when there is
    // none, and when a = b (no line). Only x and y of pt are written.
    void viewIntersection(const LONG_POINT& a, const LONG_POINT& b, FLOAT_POINT* pt, Boolean* found) const;
    // The nearest crossing looking horizontally and vertically from pt (the
    // vertical line at pt.x truncated): the signed difference x - pt.x or
    // y - pt.y of the smaller size, the horizontal one on a tie going to the
    // vertical; 1000000 and (0, 0) in a direction without crossings. The
    // nearest point's leading word is 0.
    void viewNearestPoint(const FLOAT_POINT& pt, double* distance, FLOAT_POINT* nearest) const;
    // |r - q|.
    void viewChordLength(double* length) const;

    // The polynomial at t.
    FLOAT_POINT viewPointAt(double t) const noexcept;
    // The polynomial's coefficients a, b, c, d of x (coordinate 0) or y.
    void viewCoefficients(int coordinate, double out[4]) const noexcept;

    // ----- Point path

    // The path state's differences for step h, from the start knot.
    void _initForwardDifferences(double h);
    // Appends the segment's points within the clip box (inclusive) to the
    // array as LONG_POINTs whose leading words carry the running counter, one
    // point per step of `step` units along the chord; *is_complete FALSE when
    // the array filled up, and the next call continues (see the top).
    void loadPointPath(const BBOX& clip, std::int32_t step, POINT_ARRAY* array, Boolean* is_complete,
                       std::int16_t& counter);
    const CURLINE_PATH_STATE& viewPathState() const noexcept { return path_; }

protected:
    // Catmull-Rom: a = 0.5 (s - p) + 1.5 (q - r), b = p - 2.5 q + 2 r - 0.5 s,
    // c = 0.5 (r - p), d = q.
    virtual void _setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                                  const FLOAT_POINT& s);
    // Computes the box when it is not current.
    void _ensureBBox() const;
    void _calBBox() const;
    // TRUE when p lies on q and s on r within 2^-23 (the segment is straight).
    bool isStraight() const noexcept;
    // The largest |dx/dt| or |dy/dt| over the segment.
    double _viewMaxCoordinateSpeed() const noexcept;

    const FLOAT_POINT& viewP() const noexcept { return p_; }
    const FLOAT_POINT& viewQ() const noexcept { return q_; }
    const FLOAT_POINT& viewR() const noexcept { return r_; }
    const FLOAT_POINT& viewS() const noexcept { return s_; }

    // Polynomial coefficients, x and y of each.
    double ax_ = 0, ay_ = 0, bx_ = 0, by_ = 0, cx_ = 0, cy_ = 0, dx_ = 0, dy_ = 0;

private:
    FLOAT_POINT p_, s_, q_, r_;
    Boolean defined_ = FALSE;
    mutable Boolean box_current_ = FALSE;
    mutable FLOAT_BBOX box_;
    CURLINE_PATH_STATE path_;
};

// A cubic Bezier segment with control polygon q, p, s, r (in that order):
// a = -q + 3p - 3s + r, b = 3q - 6p + 3s, c = 3(p - q), d = q.
//
// Its point path is the adaptive polyline of a BEZIER_CURVE (bezier_curve.h)
// made from the line's control polygon at scale 1: the start knot, the joints
// and the end knot, truncated toward zero with leading word 0, whatever the
// clip box and the interval. The curve is process-wide (GeometryState): the
// first call of an export makes it, a call while it exists continues that
// export whatever Bezier line it is made on, and the call that completes
// deletes it. So one segment's path is finished before the next begins.
class BEZIER_LINE : public CURLINE {
public:
    BEZIER_LINE() noexcept = default;
    std::int16_t viewLineKind() const noexcept override { return LINE_KIND_BEZIER; }

    // Appends the polyline's points (see above); *is_complete_ptr FALSE when
    // the array filled up. counter grows by the array's capacity per call.
    // 1 at "BEZIER_LINE:: loadPointPath( const BBOX&,long, POINT_ARRAY
    // *,Boolean *is_complete_ptr,short& )" when memory runs out, and any
    // failure of the curve, end the export with the counter unchanged.
    void loadPointPath(const BBOX& clip, std::int32_t step, POINT_ARRAY* array, Boolean* is_complete_ptr,
                       std::int16_t& counter);
    // The handles of the two segments made by a new knot at the point `at` of
    // this segment; p, q, r, s are the points last given to setPoints. The
    // parameter comes from the roots of x(t) = at.x within (-0.2, 1.2) (the
    // last one); when there are several, from the x root that agrees best
    // with a root of y(t) = at.y (within 1.0; otherwise the last y root).
    // It is held to [0, 1]. out1, out2: the first part's handles; out3, out4:
    // the second part's (leading words 0).
    void viewSplitHandles(FLOAT_POINT at, FLOAT_POINT p, FLOAT_POINT q, FLOAT_POINT r, FLOAT_POINT s,
                          FLOAT_POINT* out1, FLOAT_POINT* out2, FLOAT_POINT* out3, FLOAT_POINT* out4) const;

protected:
    void _setCoefficients(const FLOAT_POINT& p, const FLOAT_POINT& q, const FLOAT_POINT& r,
                          const FLOAT_POINT& s) override;
};
