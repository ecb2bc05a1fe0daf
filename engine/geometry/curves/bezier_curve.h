// BEZIER_CURVE: the geometry of one cubic Bezier segment, the curved element
// of a loop. Four control points P0 (start), P1 (start handle), P2 (end
// handle) and P3 (end) are the only primary data; from them, cached, the
// power-basis coefficients (x(t) = a t^3 + b t^2 + c t + d, likewise y), the
// box of the control points, the discrete points (points on the curve at
// equally spaced parameters, refined until the polyline through them lies
// within the tolerance of the curve) and, for the rubber band, a polyline
// loop made at a display scale. A curve always runs from parameter 0 to 1; a
// curve made from a part of another carries that part's own control points.
//
// Which operation keeps, rebuilds or drops which cache:
//
//   operation            control pts  coefficients  discrete pts  box         rubber band
//   setControlPts        replaced     recomputed    rebuilt       recomputed  kept
//   define               set          kept          kept          kept        kept
//   TrimBasedOnSegment   trimmed      dropped       dropped       recomputed  kept
//   reverse              reversed     recomputed    reversed      kept        kept
//   scaleBy              scaled       dropped       dropped       recomputed  dropped
//   releaseRubberBand    unchanged    kept          kept          kept        dropped
//
// A dropped cache is rebuilt by the first operation that needs it. Control
// points must be finite numbers: a curve is never given a point that is not
// (-10160, the points stay as they were).
//
// Crossings work on the polyline through the discrete points: a parameter on
// the curve is a discrete point's parameter plus the step times the position
// within its discrete segment, so results are exact to the discretisation
// (0.06). Two cheap rejections come first: the boxes, then the control
// polygons (or the sides of the control points).
//
// Flattening (generatePolyStr): the curve becomes straight elements appended
// to a loop; the flatness test runs at a display scale (more elements at a
// larger scale) on the deviation of the inner control points from the chord
// (from its nearer end for a handle that reaches past it), relative to the
// chord and in absolute terms: one element, two through the
// middle of the handles, three, or a split at 0.5 and both halves again (16
// levels at most). The elements carry the unscaled coordinates.
//
// Export states. Point path: idle (no process-wide loop) -> exporting (the
// polyline of the curve the first call was made on, and where it stopped) ->
// idle after the call that delivers the end point; a call while exporting
// continues the stored export whatever curve it is made on, so one export
// ends before the next begins. Rubber band: the polyline stays in the curve
// for later calls at the same scale; the position where a full array stopped
// is process-wide and used by the next call.
//
// Failures: 1 "The process has run out of virtual memory", -10160 "A control
// point is not a finite number" (also a flattening whose scaled points are
// not), -10161 "Unknown segment flag" (sub-curve constructor), -10162 "The
// start parameter is not below 1" (getMidSubBez3ControlPts).
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class D2_VECTOR;
class LOOP;
class POINT_ARRAY;

// A curve parameter: 0 at a segment's start, 1 at its end.
using PARAMETER = float;

inline constexpr Status_Code BEZIER_NOT_FINITE = -10160;
inline constexpr const char* MSG_BEZIER_NOT_FINITE = "A control point is not a finite number";
inline constexpr Status_Code BEZIER_UNKNOWN_SEGMENT_FLAG = -10161;
inline constexpr const char* MSG_BEZIER_UNKNOWN_SEGMENT_FLAG = "Unknown segment flag";
inline constexpr Status_Code BEZIER_START_NOT_BELOW_ONE = -10162;
inline constexpr const char* MSG_BEZIER_START_NOT_BELOW_ONE = "The start parameter is not below 1";

// segment_flag of the sub-curve constructor.
inline constexpr std::int16_t BEZIER_SEGMENT_MIDDLE = 0;  // start_para to end_para
inline constexpr std::int16_t BEZIER_SEGMENT_BACK = 1;    // start_para to 1
inline constexpr std::int16_t BEZIER_SEGMENT_FRONT = -1;  // 0 to end_para
inline constexpr std::int16_t BEZIER_SEGMENT_WHOLE = 10;  // the source points unchanged

// construct_method of the point constructor.
inline constexpr std::uint16_t BEZIER_FROM_CONTROL_PTS = 1;
inline constexpr std::uint16_t BEZIER_FROM_QUADRATIC = 3;

// The tolerance every caller gives the discretisation.
inline constexpr float BEZIER_DISCRETE_TOLERANCE = 0.06f;
// Most refinement passes of the discretisation.
inline constexpr int BEZIER_MAX_REFINEMENTS = 30;
// Most discrete points of one curve (their count is a 16-bit value).
inline constexpr std::int32_t BEZIER_MAX_DISCRETE_PTS = 32767;

// Status of the crossings: 1 when viewIntersectionWithLine found a crossing,
// 11 when viewIntersectionWithCurve found the curves to coincide.
inline constexpr std::int16_t BEZIER_STATUS_NONE = 0;
inline constexpr std::int16_t BEZIER_STATUS_INTERSECTED = 1;
inline constexpr std::int16_t BEZIER_STATUS_COINCIDENT = 11;
// Room of the caller's arrays: one curve with a line (or a probe), and two
// curves (a count of 10 means more than 9).
inline constexpr std::uint16_t BEZIER_LINE_CROSSINGS = 3;
inline constexpr std::uint16_t BEZIER_CURVE_CROSSINGS = 9;
// Greatest distance between a curve and the polyline a fill is made from,
// in pixels at the zoom, and the most elements one curve gives.
inline constexpr float BEZIER_FILL_TOLERANCE = 0.05f;
inline constexpr std::int32_t BEZIER_FILL_MAX_ELEMENTS = 4096;
// Most levels of halving in generatePolyStr and appendQuadraticCurves.
inline constexpr int BEZIER_MAX_SPLIT_DEPTH = 16;

class BEZIER_CURVE {
public:
    // Control points all (0, 0); followed by define.
    BEZIER_CURVE() noexcept = default;
    // The part of the curve given by the four source points that segment_flag
    // names (BEZIER_SEGMENT_*); caches empty. An unknown flag reports -10161
    // and start_para >= 1 for the middle part -10162; the control points then
    // stay (0, 0).
    BEZIER_CURVE(const PARAMETER start_para, const PARAMETER end_para, const CONTROL_PT* bezcur_cntrl_pt_ptr,
                 const std::int16_t segment_flag);
    // Control points from points: method 1 takes p[0..3] as the control
    // points; 3 takes p[0..2] as a quadratic Bezier (P1 = p0 + 2/3 (p1 - p0),
    // P2 = p2 + 2/3 (p1 - p2)); any other method takes p[0..3] as points on
    // the curve at 0, 1/3, 2/3 and 1 (P1 = (-5 p0 + 18 p1 - 9 p2 + 2 p3) / 6,
    // P2 = (2 p0 - 9 p1 + 18 p2 - 5 p3) / 6).
    BEZIER_CURVE(const FLOAT_POINT* p, std::uint16_t construct_method);
    // The control points, the coefficients and the discrete points when the
    // source has them; no rubber-band loop; the box recomputed.
    BEZIER_CURVE(const BEZIER_CURVE& other_bezcur);
    BEZIER_CURVE& operator=(const BEZIER_CURVE&) = delete;
    ~BEZIER_CURVE();

    // ----- Control points

    // Stores the four control points; the caches are not touched (used on
    // fresh curves).
    void define(const FLOAT_POINT& ctrl_pt_0, const FLOAT_POINT& ctrl_pt_1, const FLOAT_POINT& ctrl_pt_2,
                const FLOAT_POINT& ctrl_pt_3);
    // Replaces the control points, recomputes the coefficients, rebuilds the
    // discrete points (0.06) and recomputes the box.
    void setControlPts(const CONTROL_PT* control_pt_ptr);
    // P0..P3 into out; the leading words of out are left as they were.
    void viewControlPts(FLOAT_POINT out[4]) const noexcept;
    // P0 and P3 with leading word 0.
    FLOAT_POINT viewStartPoint() const noexcept { return FLOAT_POINT(control_[0].x, control_[0].y); }
    FLOAT_POINT viewEndPoint() const noexcept {
        return FLOAT_POINT(control_[num_control_ - 1].x, control_[num_control_ - 1].y);
    }
    // 4 (3 for a quadratic curve).
    std::int32_t viewNumControlPts() const noexcept { return num_control_; }
    PARAMETER viewStartParameter() const noexcept { return 0.0f; }
    PARAMETER viewEndParameter() const noexcept { return 1.0f; }
    // TRUE when P1 (at_start) or P2 lies within 0.001 of its end in x and y.
    Boolean hasDegenerateHandle(Boolean at_start) const noexcept;

    // ----- Evaluation

    // (Re)computes the coefficients, x first: a, b, c, d of x, then of y, with
    // x(t) = a t^3 + b t^2 + c t + d.
    void getBez3curData() noexcept;
    // The point at t from the coefficients (computed first when absent).
    void viewPointFromBez3curData(float t, float out[2]) noexcept;
    // The four Bernstein weights at t (order 0), their first derivatives
    // (orders 1 and 3) or second derivatives (order 2); zeros for any other
    // order.
    static void getBez3Basis(PARAMETER t, float out[4], std::int16_t order) noexcept;
    // The point on the curve from the control points: exactly P0 at t = 0 and
    // P3 at t = 1 (leading word 0); otherwise the weighted sum, the leading
    // word of out left as it was.
    void viewPointOnCur(const float in_a_parameter, FLOAT_POINT& out_a_point) const noexcept;
    // The tangent vector (dx, dy) at t, not normalised; at t exactly 0 or 1 a
    // degenerate handle takes the tangent from the other handle or the chord.
    void viewDerivative(PARAMETER t, float out[2]) noexcept;

    // ----- Boxes

    // Box of the control points (min x, min y, max x, max y).
    void viewControlExtent(float out[4]) noexcept;
    // The same box as top = min y, left = min x, right = max x, bottom = max y.
    void viewBBox(FLOAT_BBOX& box) noexcept;

    // ----- Subdivision and editing

    // Control points of the parts [0, t], [t, 1] and [start, end] of the
    // curve given by src (dst may not be src). The middle part needs start
    // below 1 (-10162, dst untouched).
    static void getFrontSubBez3ControlPts(PARAMETER t, const CONTROL_PT* src, CONTROL_PT* dst) noexcept;
    static void getBackSubBez3ControlPts(PARAMETER t, const CONTROL_PT* src, CONTROL_PT* dst) noexcept;
    static void getMidSubBez3ControlPts(const PARAMETER start_para, const PARAMETER end_para,
                                        const CONTROL_PT* orig_cpt_ptr, CONTROL_PT* control_pts_ptr);
    // Splits the curve at k (de Casteljau): left gets P0, P01, P012, P0123 and
    // right P0123, P123, P23, P3, all with leading word 0.
    void _viewTwoSubSegments(const float k, FLOAT_POINT* out_left_contrl_pt, FLOAT_POINT* out_right_contrl_pt) const;
    // Keeps [t1, 1] when 0 < t1 < 1 and t2 = 1, or [0, t2] when 0 < t2 < 1 and
    // t1 = 0; otherwise the control points stay. Coefficients and discrete
    // points are dropped either way; the box is recomputed.
    void TrimBasedOnSegment(const PARAMETER t1, const PARAMETER t2);
    // Reverses the direction (P0 <-> P3, P1 <-> P2), the discrete points in
    // place; the coefficients are recomputed.
    void reverse();
    // Scales about the origin; a given end_pt becomes P3 exactly (so that the
    // joints of neighbouring elements stay exact). The box is recomputed.
    void scaleBy(float factor, const FLOAT_POINT* end_pt);
    // Deletes the rubber-band loop; its scale becomes 0.
    void releaseRubberBand();
    // The rubber-band loop and the scale it was made for (null and 0 when none).
    LOOP* viewRubberBandLoop() const noexcept { return rband_loop_; }
    float viewRubberBandScale() const noexcept { return rband_scale_; }
    // Keeps loop (owned from now on) as the rubber-band loop made at scale.
    void setRubberBandLoop(LOOP* loop, float scale) noexcept;

    // ----- Discrete points and length

    // Rebuilds the discrete points: P0, the points at 1/4, 1/2, 3/4, P3, then
    // refinement passes (at most 30, and none that would pass 32767 points)
    // that insert every midpoint while some midpoint deviates by the tolerance
    // or more. A tolerance that is not positive is taken as 0.06. Reports 1
    // at "getDiscretePts ()" and leaves no discrete points when memory runs
    // out.
    void getDiscretePts(float tolerance);
    // The number of discrete points, built with 0.06 when absent; 0 when the
    // build fails.
    std::int32_t viewNumDiscretePts();
    // The discrete points, built with 0.06 when absent; null when the build
    // fails.
    const FLOAT_POINT* viewDiscretePts();
    // Length of the discrete polyline; 0 when the build fails.
    float viewLength();

    // ----- Comparison

    // TRUE when each control coordinate differs from other's by at most 0.001.
    Boolean isSame(const BEZIER_CURVE& other) const noexcept;
    // Whether the two curves coincide (control points within 0.01, handles
    // first), forward or reversed.
    void checkCoincidence(const BEZIER_CURVE& other, Boolean* coincide, Boolean* reversed) const noexcept;

    // ----- Crossings

    // Crossings of this curve with the segment from start to end, found on the
    // polyline through the discrete points: each crossing once (points within
    // 0.001 in x and y count as one), in curve order, with its parameter on the
    // curve and along the segment (0 at start, 1 at end). At most capacity
    // crossings are stored. status 1 when any was found, else 0.
    void viewIntersectionWithLine(const FLOAT_POINT& start, const FLOAT_POINT& end, std::int16_t* status,
                                  std::uint16_t* count, FLOAT_POINT* points, float* curve_params,
                                  float* segment_params, std::uint16_t capacity);
    // Crossings of two curves, each with its parameter on this curve and on
    // the other, in this curve's order; the arrays hold 9. Status 11 and no
    // points when the curves coincide (control points within 0.01, forward
    // or reversed); otherwise status 0, and count 10 when there are more
    // than nine (the arrays then hold the first nine).
    void viewIntersectionWithCurve(BEZIER_CURVE* other, std::int16_t* status, std::uint16_t* count,
                                   FLOAT_POINT* points, float* own_params, float* other_params);
    // Crossings with the probe segment from centre - half_length u to centre
    // + half_length u (u the direction normalised), at most 3, with their
    // parameters along the probe; the nearest to the centre of the first
    // three comes first.
    void viewIntersectionOnNormal(const FLOAT_POINT& centre, const D2_VECTOR& direction, float half_length,
                                  std::uint16_t* count, FLOAT_POINT* points, float* probe_params);
    // TRUE when more than three discrete points of the shorter curve (this
    // one on equal lengths) have a crossing of the longer one within 0.1 on
    // their normal (probes of half-length 0.15): the curves lie on each
    // other along a stretch.
    Boolean isOverlapping(BEZIER_CURVE& other);

    // ----- Characteristic parameters

    // The parameters where the tangent is parallel to the chord P0P3, each
    // strictly inside (0, 1), else -1 (both -1 when the chord is parallel to
    // an axis).
    void _viewMaxPointPara(PARAMETER& t1, PARAMETER& t2) const;
    // Where appendQuadraticCurves splits first: the mean of the two
    // coordinates' parameters -B/A (A = -P0 + 3P1 - 3P2 + P3, B = P0 - 2P1 +
    // P2, where each coordinate's second derivative vanishes) when both exist,
    // agree within 0.01 and lie strictly inside (0, 1); else -1.
    void _viewOddPointPara(PARAMETER& t) const;

    // ----- Flattening and export

    // Appends the curve's polyline at the scale (see the top) to *io_loop_ptr
    // as straight elements with the approximation flag (0 only for a curve
    // that is a straight line at that scale). -10160 and nothing appended
    // when a scaled control point is not finite; 1 when memory runs out (the
    // elements appended so far stay).
    void generatePolyStr(LOOP** io_loop_ptr, const float& rband_scale_factor) const;
    // The polyline a fill is made from: straight elements (approximation flag
    // 1) between points on the curve at even parameter steps, as many as keep
    // the whole curve within BEZIER_FILL_TOLERANCE / zoom_factor of the
    // polyline (at most BEZIER_FILL_MAX_ELEMENTS). Unlike generatePolyStr,
    // whose test is relative to the chord and meant for rubber bands, this
    // bound holds for every curve. -10160 when a control point or the zoom
    // is not finite (or the zoom not positive); 1 when memory runs out.
    void generateFillPolyStr(LOOP** io_loop_ptr, const float& zoom_factor) const;
    // Appends the polyline's points (each element's start, then the final end
    // point), scaled and truncated toward zero with leading word 0, to the
    // array; *is_complete_ptr FALSE when the array filled up (the next call
    // continues, the end point included). The box is not used.
    void loadPointPath(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr, const float& rband_scale_factor,
                       const BBOX& rband_bbox);
    // Appends the start points of the polyline's elements (not the final end
    // point: the next element of the outline starts there), scaled and
    // truncated; the polyline is made at the scale and kept in the curve.
    // Resumable like the point path. The box is not used.
    void loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr, const float& rband_scale_factor,
                        const BBOX& rband_bbox);
    // Appends QUADRATIC_CURVEs (the caller owns them) approximating this
    // curve: split first at the odd point, then wherever the quadratic's
    // sample point lies farther than tolerance from the cubic's (at 0.5 when
    // one handle has zero length; 16 levels at most). A curve whose handles
    // both have zero length is one quadratic.
    void appendQuadraticCurves(LINKED_LIST* list, std::uint16_t tolerance) const;

protected:
    // A curve of `count` control points (the quadratic curve).
    explicit BEZIER_CURVE(std::int32_t count) noexcept : num_control_(count) {}
    CONTROL_PT control_[4];

private:
    // The discrete points (built when absent; null when that fails), their
    // number of pieces and the parameter step of one piece.
    const FLOAT_POINT* discreteSteps(std::int32_t* segments, float* step);
    void flatten(LOOP* loop, float scale, int depth, const char* location) const;
    void appendQuadratics(LINKED_LIST* list, std::uint16_t tolerance, int depth) const;
    void _calControlBBox() noexcept;
    void markBoxStale() noexcept;
    void dropCaches() noexcept;  // coefficients and discrete points
    // Stores four points after checking them; FALSE (reported at location)
    // when one is not finite.
    bool storeControlPts(const CONTROL_PT* pts, const char* location);

    std::int32_t num_control_ = 4;
    float coefficients_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    Boolean has_coefficients_ = FALSE;
    // min x, min y, max x, max y; a maximum below its minimum marks it not computed.
    float control_box_[4] = {0.0f, 0.0f, -1.0f, -1.0f};
    FLOAT_POINT* discrete_ = nullptr;  // owned, P0 first and P3 last
    std::int32_t num_discrete_ = 0;
    LOOP* rband_loop_ = nullptr;  // owned
    float rband_scale_ = 0.0f;
};

// A Bezier curve of degree 2 (start, control, end), into which cubic curves
// are split for the Flash movie writer; the cubic operations are not applied
// to it.
class QUADRATIC_CURVE : public BEZIER_CURVE {
public:
    QUADRATIC_CURVE(const FLOAT_POINT startp, const FLOAT_POINT centerp, const FLOAT_POINT endp) noexcept;
    // Control point i (0 to 2).
    CONTROL_PT viewControlPt(int i) const noexcept { return control_[i]; }
};

// A list of quadratic curves it owns.
class QUADRATIC_CURVE_LIST : public LINKED_LIST {
public:
    QUADRATIC_CURVE_LIST() = default;
    // Deletes every curve, then the list.
    ~QUADRATIC_CURVE_LIST() override;
};
