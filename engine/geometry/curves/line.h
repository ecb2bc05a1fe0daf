// LINE: the family of one-segment curves used for scan conversion and hit
// tests, with one virtual interface; viewLineKind tells the member: 0 the
// abstract LINE, 1 CURLINE (curve_line.h), 2 STRLINE (below), 3 BEZIER_LINE.
//
// Virtual operations, in table order: the destructor; viewBBox (FLOAT_BBOX&),
// viewBBox (BBOX&), viewIntBottom, viewIntTop, viewBottom, viewTop,
// viewIntLeft, viewIntRight, viewRight, viewLeft, viewIntHeight, viewHeight,
// viewBeforeY, viewAfterY, viewEndY, viewStartY; assign; viewXCrossings;
// viewLineKind; viewStartX; viewEndX. The abstract ones report -3 "Invalid
// invocation of the method" and answer 0 (found FALSE, no crossings) in LINE;
// assign answers the object unchanged; viewLineKind answers 0.
//
// STRLINE: the straight member, a directed segment between two float points
// (with their leading words), its slope and its intercept (the y at x = 0).
// Slope and intercept are derived only by setEnds; every other operation
// that stores end points leaves them as they were. setEnds: |dy| < 0.01 is
// horizontal (slope 0, intercept the start's y; also a line shorter than 0.01
// both ways), else |dx| < 0.01 is vertical (slope and intercept +infinity),
// else slope dy / dx. All float-to-integer conversions truncate toward zero.
// A STRLINE is a fixed-size value: the copy constructor copies everything,
// assignment (like assign) copies the end points only.
//
// Walks. loadSpacedPoints and loadRasterPoints step a segment into integer
// points appended to a POINT_ARRAY. Each keeps its run in the line object
// (one run per operation and line): a call starts a new run exactly when the
// previous call of the same operation on this line completed; a call that
// comes back incomplete (the array filled up) is followed, after the caller
// has emptied the array, by a call with the same segment, which first
// appends the point that did not fit. The points over an interrupted run are
// those of an uninterrupted one; a point that did not fit consumes no
// sequence number.
//
// STRLINE_ARRAY: a fixed number of STRLINEs; it sorts them as values.
//
// Failures: -7200 "Vertical Line." (calYIntersect), -2202 "Ordinal out of
// bounds" (STRLINE_ARRAY::viewStrLine past the array), 1 when memory runs out.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

struct LINE_CROSSING;

inline constexpr std::int16_t LINE_KIND_LINE = 0;
inline constexpr std::int16_t LINE_KIND_STRLINE = 2;
inline constexpr Status_Code STRLINE_VERTICAL = -7200;
inline constexpr const char* MSG_STRLINE_VERTICAL = "Vertical Line.";

// Codes of STRLINE::classifyInBox.
inline constexpr std::int16_t STRLINE_OUTSIDE_BOX = 100;
inline constexpr std::int16_t STRLINE_INSIDE_BOX = 101;
inline constexpr std::int16_t STRLINE_PARTLY_IN_BOX = 102;

class POINT_ARRAY;

class LINE {
public:
    LINE() noexcept = default;
    virtual ~LINE() = default;
    LINE(const LINE&) = delete;
    LINE& operator=(const LINE&) = delete;

    virtual void viewBBox(FLOAT_BBOX& box) const;
    virtual void viewBBox(BBOX& box) const;
    virtual std::int32_t viewIntBottom() const;
    virtual std::int32_t viewIntTop() const;
    virtual float viewBottom() const;
    virtual float viewTop() const;
    virtual std::int32_t viewIntLeft() const;
    virtual std::int32_t viewIntRight() const;
    virtual float viewRight() const;
    virtual float viewLeft() const;
    virtual std::int32_t viewIntHeight() const;
    virtual float viewHeight() const;
    // The y of the point before the segment (after it): *found TRUE when the
    // member has one.
    virtual void viewBeforeY(float* y, Boolean* found) const;
    virtual void viewAfterY(float* y, Boolean* found) const;
    virtual float viewEndY() const;
    virtual float viewStartY() const;
    // Takes over what the member copies of another line of its kind; answers
    // this line.
    virtual LINE* assign(const LINE& other);
    // The crossings with the horizontal line at y (records of three, see
    // curve_line.h).
    virtual void viewXCrossings(float y, LINE_CROSSING* out, std::int32_t* count) const;
    virtual std::int16_t viewLineKind() const { return LINE_KIND_LINE; }
    virtual float viewStartX() const;
    virtual float viewEndX() const;

    // The same queries under the names of the straight-line maths.
    std::int32_t viewLongMaxY() const { return viewIntBottom(); }
    std::int32_t viewLongMinY() const { return viewIntTop(); }
    float viewMaxY() const { return viewBottom(); }
    float viewMinY() const { return viewTop(); }
    std::int32_t viewLongMinX() const { return viewIntLeft(); }
    std::int32_t viewLongMaxX() const { return viewIntRight(); }
    float viewMaxX() const { return viewRight(); }
    float viewMinX() const { return viewLeft(); }
    std::int32_t viewLongDeltaY() const { return viewIntHeight(); }
    float viewDeltaY() const { return viewHeight(); }
    void viewPrevY(float* y, Boolean* found) const { viewBeforeY(y, found); }
    void viewNextY(float* y, Boolean* found) const { viewAfterY(y, found); }
    std::int16_t viewLineType() const { return viewLineKind(); }

protected:
    std::int32_t line_word_ = 0;  // the family's one field, 0 at construction
};

class STRLINE : public LINE {
public:
    // Both points (leading words included), slope and intercept 0.
    STRLINE() noexcept = default;
    // Everything copied: ends with their leading words, slope, intercept; no
    // run under way.
    STRLINE(const STRLINE& other) noexcept;
    // As assign: the end points only.
    STRLINE& operator=(const STRLINE& other) noexcept;

    // Stores the ends (leading words kept) and derives slope and intercept
    // (see the top). The integer form converts each point exactly.
    void setEnds(const FLOAT_POINT& start, const FLOAT_POINT& end) noexcept;
    void setEnds(const LONG_POINT& start, const LONG_POINT& end) noexcept;
    const FLOAT_POINT& viewStartPt() const noexcept { return start_; }
    const FLOAT_POINT& viewEndPt() const noexcept { return end_; }

    // *y := trunc(y1 + (y2 - y1)(x - x1)/(x2 - x1) + 0.5) (the slope is not
    // used); when x2 - x1 truncates to 0, -7200 and *y untouched.
    void calYIntersect(std::int32_t x_coord, std::int32_t* y_intersect_ptr) const;
    // The crossing with the horizontal line at y: *count := 1 and *x when
    // min y <= y <= max y (x1 when |y2 - y1| < 1.1920929e-7), else *count :=
    // 0 and *x untouched. The last argument is ignored (callers pass 0).
    void calXIntersect(float y, float* x, std::int32_t* count, std::int32_t reserved) const noexcept;
    // The same answer as a flag: *in_range TRUE with *x, or FALSE.
    void calXIntersect(float y, float* x, Boolean* in_range) const noexcept;
    // The crossing of the infinite line through this line's ends (its slope
    // and intercept) with the infinite line through a and b: a when a = b;
    // this line's start for coincident parallels (slopes and intercepts
    // within 0.01, or both vertical at a.x = trunc(start x)); found FALSE for
    // other parallels. Only x and y of the out point are written unless a
    // stored point is returned, which brings its leading word.
    void viewIntersection(const LONG_POINT& a, const LONG_POINT& b, FLOAT_POINT& intersection, Boolean& found) const;
    // The point of the segment nearest to point (x and y written); TRUE when
    // it lies within tolerance. A zero-length segment answers its start.
    Boolean findNearestPoint(const FLOAT_POINT& point, FLOAT_POINT& nearest, float tolerance) const;
    // 101 both (truncated) ends inside the box, 102 one inside or the
    // segment's box overlapping it, 100 otherwise.
    void classifyInBox(const BBOX& box, std::int16_t* code) const noexcept;

    // Spaced integer points of the segment start -> end for a stroke: the
    // points at multiples of spacing (1 or less: of the length divided into
    // trunc(length) steps), truncated, each appended once and only inside
    // clip with *sequence as its leading word (then *sequence + 1); the end
    // point when the last gap is at least half the spacing. Stepping stops
    // where the segment leaves the clip box after having been inside. The
    // start point itself is not appended. Stores start and end as the line's
    // ends (slope and intercept are not derived).
    void loadSpacedPoints(const FLOAT_POINT& start, const FLOAT_POINT& end, const BBOX& clip, std::int32_t spacing,
                          POINT_ARRAY* points, Boolean* is_complete, std::int16_t* sequence);
    // The adjacent integer points of the segment (Bresenham on the truncated
    // ends, the decision applied before each point is plotted, so (0,0)-(4,2)
    // gives (0,1) (1,1) (2,2) (3,2) (4,3)), leading word 0, those inside clip.
    void loadRasterPoints(const FLOAT_POINT& start, const FLOAT_POINT& end, const BBOX& clip, POINT_ARRAY* points,
                          Boolean* is_complete);

    float viewSlope() const noexcept { return slope_; }
    float viewIntercept() const noexcept { return intercept_; }

    // ----- LINE's interface
    void viewBBox(FLOAT_BBOX& box) const override;
    void viewBBox(BBOX& box) const override;
    std::int32_t viewIntBottom() const override;
    std::int32_t viewIntTop() const override;
    float viewBottom() const override;
    float viewTop() const override;
    std::int32_t viewIntLeft() const override;
    std::int32_t viewIntRight() const override;
    float viewRight() const override;
    float viewLeft() const override;
    // End y minus start y (truncated).
    std::int32_t viewIntHeight() const override;
    float viewHeight() const override;
    // Found FALSE, y untouched: a straight line has no points beyond its ends.
    void viewBeforeY(float* y, Boolean* found) const override;
    void viewAfterY(float* y, Boolean* found) const override;
    LINE* assign(const LINE& other) override;
    // One crossing (value x) when y lies within the line's y range.
    void viewXCrossings(float y, LINE_CROSSING* out, std::int32_t* count) const override;
    std::int16_t viewLineKind() const override { return LINE_KIND_STRLINE; }
    float viewStartX() const override { return start_.x; }
    float viewEndX() const override { return end_.x; }
    float viewStartY() const override { return start_.y; }
    float viewEndY() const override { return end_.y; }

private:
    // Where one walk stands (kept between calls of the same operation).
    struct RUN {
        Boolean new_run = TRUE;
        std::int16_t code = STRLINE_OUTSIDE_BOX;
        float step[2] = {0.0f, 0.0f};
        float position[2] = {0.0f, 0.0f};
        std::int32_t steps = 0;       // spaced: N; raster: points in all
        std::int32_t index = 0;       // spaced: step index; raster: points done
        float remainder = 0.0f;
        LONG_POINT last;              // spaced: last point; raster: pending point
        Boolean inside_seen = FALSE;
        Boolean left_box = FALSE;
        // raster only
        std::int32_t x = 0, y = 0, d = 0, sx = 1, sy = 1, adx = 0, ady = 0;
    };

    FLOAT_POINT start_;
    FLOAT_POINT end_;
    float slope_ = 0.0f;
    float intercept_ = 0.0f;
    RUN spaced_;
    RUN raster_;
};

// A fixed number of STRLINEs.
class STRLINE_ARRAY {
public:
    // no_of_strlines default lines; 1 at "STRLINE_ARRAY::STRLINE_ARRAY( long
    // no_of_strlines )" when memory runs out (then no lines, viewCount 0).
    explicit STRLINE_ARRAY(std::int32_t no_of_strlines);
    virtual ~STRLINE_ARRAY();
    STRLINE_ARRAY(const STRLINE_ARRAY&) = delete;
    STRLINE_ARRAY& operator=(const STRLINE_ARRAY&) = delete;

    // Line index; -2202 "Ordinal out of bounds" and *strline_ptr null past
    // the array.
    void viewStrLine(std::int32_t index, STRLINE** strline_ptr);
    std::int32_t viewCount() const noexcept { return strlines_ ? count_ : 0; }
    // Orders the lines by less (a stable sort of whole values: ends, slope
    // and intercept move together).
    void sort(bool (*less)(const STRLINE& a, const STRLINE& b));

private:
    STRLINE* strlines_ = nullptr;  // owned
    std::int32_t count_ = 0;
};
