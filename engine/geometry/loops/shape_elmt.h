// SHAPE_LINE and SHAPE_ELMT: the segments of a closed outline (a LOOP).
//
// SHAPE_LINE is a directed straight segment from a start to an end point
// (each with its leading word) with a cached box, empty (0, 0, -1, -1) until
// first asked for. Its parameter runs from 0 at the start to 1 at the end.
//
// SHAPE_ELMT is a tagged holder of one segment: type 1 holds a SHAPE_LINE,
// type 5 a BEZIER_CURVE; every operation forwards to the body. It owns the
// body and the list of crossing records (X_POINTs) found on it; owner_loop
// is the LOOP that holds it (not owned). Only types 1 and 5 exist: the typed
// curve constructor refuses any other type with -3 and makes no body.
//
// Crossing records. intersectAndRecord finds the crossings of two elements
// and, when asked to, records each crossing twice, once on each element,
// with the two records pointing at each other (partners). Kinds: 4 for the
// crossings of a loop with itself (neighbouring elements meeting at their
// shared vertex are no crossing), 0 union and 1 difference of two loops (the
// end rules of curves, see _setDataOfXPoints). sortXPoints orders records by
// parameter (ties within 0.001 by the partner's parameter);
// removeTouchingXPoints drops pairs where the other outline only touches
// this element (typically through one of its vertices) and keeps one record
// where it passes through. Deleting an element's records unlinks their
// partners (their partner becomes null), so no record ever points at a freed
// one; still, the calculus clears crossings a whole loop at a time.
//
// Intersection codes: 0 none (or crossings of two curves), 1 crossings of two
// lines or of a line and a curve, 11 two curves with the same control points
// (no points), 14 two lines sharing a stretch (its two ends) or two curves
// lying on each other (no points).
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// below; errors of the line and curve operations pass up unchanged.
#pragma once

#include <cstdint>

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/loops/x_point_list.h"

class LOOP;
class POINT_ARRAY;

// Element types.
inline constexpr std::uint16_t SHAPE_ELMT_LINE = 1;
inline constexpr std::uint16_t SHAPE_ELMT_CURVE = 5;

// Intersection codes of SHAPE_ELMT::intersect.
inline constexpr std::int16_t SHAPE_X_NONE = 0;
inline constexpr std::int16_t SHAPE_X_CROSSING = 1;
inline constexpr std::int16_t SHAPE_X_SAME_CURVES = 11;
inline constexpr std::int16_t SHAPE_X_COINCIDENT = 14;

// Crossing kinds of intersectAndRecord.
inline constexpr std::int16_t SHAPE_X_KIND_UNION = 0;
inline constexpr std::int16_t SHAPE_X_KIND_DIFFERENCE = 1;
inline constexpr std::int16_t SHAPE_X_KIND_SELF = 4;

// Room of the arrays given to SHAPE_ELMT::intersect.
inline constexpr std::uint16_t SHAPE_X_ROOM = 9;

class SHAPE_LINE {
public:
    // The points with their leading words; the box empty.
    SHAPE_LINE(const FLOAT_POINT& start, const FLOAT_POINT& end) noexcept;
    // Both points; the box empty.
    SHAPE_LINE(const SHAPE_LINE& other) noexcept;
    SHAPE_LINE& operator=(const SHAPE_LINE&) = delete;

    // Sets both points and empties the box.
    void define(const FLOAT_POINT& start, const FLOAT_POINT& end) noexcept;
    const FLOAT_POINT& viewStartPoint() const noexcept { return start_; }
    const FLOAT_POINT& viewEndPoint() const noexcept { return end_; }
    // The cached box (top = smaller y, left = smaller x, right, bottom),
    // computed when empty.
    const FLOAT_BBOX& viewBBox() noexcept;
    void viewBBox(FLOAT_BBOX& box) noexcept { box = viewBBox(); }
    // t exactly 0: the start, exactly 1: the end (with leading words); else
    // start + t (end - start) with leading word 0.
    void viewPointOnCur(PARAMETER t, FLOAT_POINT& out) const noexcept;
    // The segment from the point at t1 to the point at t2 (box emptied).
    void TrimBasedOnSegment(PARAMETER t1, PARAMETER t2) noexcept;
    // Start and end change places (leading words too); the box stays.
    void reverse() noexcept;
    // Start times factor; end := *end_pt (x and y) when given, else end times
    // factor. The box is emptied (a stale box would reject real crossings).
    void scale(float factor, const FLOAT_POINT* end_pt) noexcept;
    // start, start, end, end with their leading words.
    void viewControlPts(FLOAT_POINT out[4]) const noexcept;
    // same when both ends agree within 0.01 per coordinate, or (reversed too)
    // when each end agrees with the other's opposite end.
    void compare(const SHAPE_LINE& other, Boolean* same, Boolean* reversed) const noexcept;
    // The starts agree within 0.001 in x and in y (strictly).
    Boolean isSameStart(const SHAPE_LINE& other) const noexcept;
    // The foot of p on the line, its parameter, and whether 0 <= param <= 1.
    void projectPoint(const FLOAT_POINT& p, FLOAT_POINT* foot, float* param, Boolean* on_segment) const;
    // The crossings of the two segments with their parameters on this line
    // and on the other. Boxes apart by more than 0.001: returns with *count
    // untouched. Collinear segments (overlapping or meeting end to end): 0.
    // One end on the other segment (T-junction, end to end at an angle): 1
    // at that end. Proper crossing: 1; segments found collinear by the
    // segment intersection within its dead band: 2, the ends of the stretch.
    void intersect(SHAPE_LINE& other, std::int16_t* count, FLOAT_POINT pts[2], float t_this[2], float t_other[2]);
    // Appends a straight element from start to end to *out_loop_ptr (made
    // when null). 1 at "SHAPE_LINE:: generatePolyStr( LOOP ** out_loop_ptr,
    // const float& rband_scale_factor)const" when memory runs out.
    void generatePolyStr(LOOP** out_loop_ptr, const float& rband_scale_factor) const;
    // Appends the start times the scale (truncated, leading word 0) when the
    // array has room, else *is_complete_ptr := FALSE.
    void loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr, const float& rband_scale_factor,
                        const BBOX& rband_bbox) const;

private:
    FLOAT_POINT start_;
    FLOAT_POINT end_;
    FLOAT_BBOX box_;
};

class SHAPE_ELMT {
public:
    // No body, no owner, no records.
    SHAPE_ELMT() noexcept = default;
    // A line element (type 1). The points must be finite (-10170).
    SHAPE_ELMT(const FLOAT_POINT& start_term, const FLOAT_POINT& end_term);
    // A curve element of elmt_type (only 5 is accepted; -3 otherwise) built
    // by the curve's sub-curve constructor.
    SHAPE_ELMT(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
               const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag);
    // A curve element (type 5) from points by the curve's construct method.
    SHAPE_ELMT(const FLOAT_POINT* p, std::uint16_t construct_method);
    // The type and a fresh copy of the body; from_curve copied for lines;
    // no owner, no records.
    SHAPE_ELMT(const SHAPE_ELMT& other_elmt);
    SHAPE_ELMT& operator=(const SHAPE_ELMT&) = delete;
    // Deletes the body and the records (unlinking their partners).
    ~SHAPE_ELMT();

    // Take over a body built by the caller (any previous body and records are
    // freed); the caller's pointer is nulled; no owner, no records.
    void adoptLine(SHAPE_LINE** line_ptr) noexcept;
    void adoptCurve(BEZIER_CURVE** curve_ptr) noexcept;
    // The element becomes a line holding a copy of shape_line; what it held
    // before (body, records) is freed; no owner.
    void setElement(const SHAPE_LINE& shape_line);
    void setOwner(LOOP* loop) noexcept { owner_loop_ = loop; }
    LOOP* viewOwner() const noexcept { return owner_loop_; }

    std::uint16_t viewType() const noexcept { return elmt_type_; }
    // TRUE for a curve body (any type but 1 with a body).
    Boolean isCurve() const noexcept { return curve_ ? TRUE : FALSE; }
    Boolean hasBody() const noexcept { return line_ || curve_ ? TRUE : FALSE; }
    SHAPE_LINE* viewLine() const noexcept { return line_; }
    BEZIER_CURVE* viewCurve() const noexcept { return curve_; }

    // ----- Geometry

    // First and last point, leading word 0 ((0, 0) without a body).
    FLOAT_POINT viewStartPt() const noexcept;
    FLOAT_POINT viewEndPt() const noexcept;
    // The body's cached box (empty without a body).
    FLOAT_BBOX viewBBox() const noexcept;
    void viewPointOnCur(PARAMETER t, FLOAT_POINT& out) const noexcept;
    // A line's direction end - start (zero for a curve or without a body).
    D2_VECTOR viewDirection() const noexcept;
    // The line's direction or the curve's derivative at t (not normalised).
    D2_VECTOR viewTangent(PARAMETER t) const noexcept;
    // A line gives start, start, end, end; a curve its control points.
    void viewControlPts(FLOAT_POINT out[4]) const noexcept;
    // Chord length |end - start|.
    float viewChordLength() const noexcept;

    // ----- Editing

    // Deletes the records, then keeps the part between t1 and t2.
    void TrimBasedOnSegment(PARAMETER t1, PARAMETER t2);
    void reverse();
    // Scales about the origin; the last point := *end_pt when given.
    void scale(float factor, const FLOAT_POINT* end_pt);
    // A curve frees the polyline it keeps for rubber banding.
    void releaseCachedLoop();

    // ----- Output

    // Appends the element's polyline segments to *out_loop_ptr.
    void generatePolyStr(LOOP** out_loop_ptr, const float& rband_scale_factor) const;
    // The same for a fill: a curve's polyline follows it to a fraction of a
    // pixel at the zoom (BEZIER_CURVE::generateFillPolyStr); a line as above.
    void generateFillPolyStr(LOOP** out_loop_ptr, const float& zoom_factor) const;
    // Appends the rubber-band points (all but the last point), scaled; *done
    // := FALSE when the array filled up. is_complete is not read.
    void loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete, Boolean* done,
                        const float& rband_scale_factor, const BBOX& rband_bbox) const;

    // ----- Comparison

    // Both 0 unless the types agree; then the line rule (SHAPE_LINE::compare)
    // or the curve rule (control points within 0.01, either direction).
    void compare(const SHAPE_ELMT& other, Boolean* same, Boolean* reversed) const noexcept;
    // Two lines whose starts and ends agree within 0.001 (strictly), two
    // curves whose eight control coordinates agree within 0.001.
    Boolean isSame(const SHAPE_ELMT& other) const noexcept;

    // ----- Crossings

    // *count crossings (at most 9) of the two elements into pts, t_this
    // (parameters on this element) and t_other; *code as at the top.
    void intersect(const SHAPE_ELMT& other, std::uint16_t* count, std::int16_t* code, FLOAT_POINT* pts,
                   PARAMETER* t_this, PARAMETER* t_other) const;
    // intersect, then, when record is TRUE, _setDataOfXPoints; *count: the
    // crossings recorded (or found, when not recording).
    void intersectAndRecord(std::int16_t kind, Boolean record, SHAPE_ELMT& other, std::uint16_t* count);
    // Records the *count crossings on both elements as partners, dropping
    // those the kind's rules reject (*count lowered for each). 1 at
    // "SHAPE_ELMT::_setDataOfXPoints ( )" when memory runs out.
    void _setDataOfXPoints(SHAPE_ELMT& other, std::int16_t kind, std::uint16_t* count, const FLOAT_POINT* pts,
                           PARAMETER* t_this, PARAMETER* t_other);
    // Orders the records along the element (ties within 0.001 by the
    // partner's parameter).
    void sortXPoints();
    // Removes pairs of records within 0.1 of each other where the other
    // outline turns back (both of the pair and their partners) or passes
    // through (the second and its partner).
    void removeTouchingXPoints();
    // Deletes the records, unlinking their partners.
    void deleteXPoints() noexcept;

    X_POINT_LIST* viewXPointList() const noexcept { return xpt_list_; }
    Boolean isIntersected() const noexcept { return is_intersected_; }
    Boolean areXPointsSorted() const noexcept { return xpts_sorted_; }
    // Number of records (0 without a list).
    std::int32_t viewNumOfXPoints() const noexcept;

    // 1 on a straight element that is a segment of a flattened curve.
    Boolean from_curve = FALSE;

private:
    void freeBody() noexcept;
    // Takes the record out of its list, frees it, and deals with an emptied
    // list and the owner loop's count.
    static void removeXPoint(X_POINT* xpt) noexcept;
    // Makes the record list when there is none; false after a failure.
    bool ensureXPointList();

    Boolean is_intersected_ = FALSE;
    Boolean xpts_sorted_ = FALSE;
    std::uint16_t elmt_type_ = 0;
    SHAPE_LINE* line_ = nullptr;      // owned, type 1
    BEZIER_CURVE* curve_ = nullptr;   // owned, type 5
    LOOP* owner_loop_ = nullptr;      // not owned
    X_POINT_LIST* xpt_list_ = nullptr;  // owned
};

// One crossing between an element of one loop and an element of another,
// as listed by the half-loop search of the shape calculus: in memory only.
struct XPT_PAIR {
    SHAPE_ELMT* elmt = nullptr;        // not owned
    PARAMETER para = 0.0f;
    SHAPE_ELMT* other_elmt = nullptr;  // not owned
    PARAMETER other_para = 0.0f;
    std::int32_t words[4] = {0, 0, 0, 0};  // spare, zero

    XPT_PAIR(SHAPE_ELMT* elmt_, PARAMETER para_, SHAPE_ELMT* other_elmt_, PARAMETER other_para_) noexcept
        : elmt(elmt_), para(para_), other_elmt(other_elmt_), other_para(other_para_) {}
};

// A list of XPT_PAIRs it owns.
class XPT_PAIR_LIST : public LINKED_LIST {
public:
    XPT_PAIR_LIST() = default;
    // Deletes every record.
    ~XPT_PAIR_LIST() override;
    // Appends the record and takes it over (*pair_ptr nulled); when the list
    // refuses it the caller keeps it.
    void adoptAtEnd(XPT_PAIR** pair_ptr);
};

// A point that is not a finite number given to an element or a loop.
inline constexpr Status_Code SHAPE_NOT_FINITE = -10170;
inline constexpr const char* MSG_SHAPE_NOT_FINITE = "A point is not a finite number";
