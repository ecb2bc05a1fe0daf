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
// STRLINE: the straight member, a line through two points. Its boxes and
// crossings with horizontal lines arrive with the scan conversion of the
// polylines; here it holds its ends, slope and intercept and the crossing
// computations the shapes call: the x at a y, the y at an x (-7200 "Vertical
// Line." when the line is vertical) and the change in y.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/foundation/status_stack.h"
#include "engine/geometry/bbox.h"
#include "engine/geometry/points.h"

struct LINE_CROSSING;

inline constexpr std::int16_t LINE_KIND_LINE = 0;
inline constexpr std::int16_t LINE_KIND_STRLINE = 2;
inline constexpr Status_Code STRLINE_VERTICAL = -7200;
inline constexpr const char* MSG_STRLINE_VERTICAL = "Vertical Line.";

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

protected:
    std::int32_t line_word_ = 0;  // the family's one field, 0 at construction
};

class STRLINE : public LINE {
public:
    STRLINE() noexcept = default;

    // The line through the two points, kept as floats: slope dy / dx and
    // intercept when |dx| and |dy| are both at least 0.01; slope and
    // intercept the largest float when |dx| < 0.01 (vertical); slope 0 when
    // |dy| < 0.01 (horizontal).
    void setEnds(const LONG_POINT& a, const LONG_POINT& b) noexcept;
    // When y lies within the y range of the ends: *x := x1 + (x2 - x1)(y -
    // y1)/(y2 - y1) (x1 when |y2 - y1| < 1.1920929e-7) and *in_range TRUE;
    // otherwise *in_range FALSE and *x untouched.
    void calXIntersect(float y, float* x, Boolean* in_range) const noexcept;
    // *y := trunc(y1 + (y2 - y1)(x - x1)/(x2 - x1) + 0.5); when x2 - x1
    // truncates to 0, -7200 and *y untouched.
    void calYIntersect(std::int32_t x_coord, std::int32_t* y_intersect_ptr) const;
    // The second end's y minus the first's.
    float viewDeltaY() const noexcept { return end_.y - start_.y; }
    float viewSlope() const noexcept { return slope_; }
    float viewIntercept() const noexcept { return intercept_; }

    std::int16_t viewLineKind() const override { return LINE_KIND_STRLINE; }
    float viewStartX() const override { return start_.x; }
    float viewEndX() const override { return end_.x; }
    float viewStartY() const override { return start_.y; }
    float viewEndY() const override { return end_.y; }
    // The smaller x and the smaller y of the two ends.
    float viewLeft() const override;
    float viewTop() const override;

private:
    FLOAT_POINT start_;
    FLOAT_POINT end_;
    float slope_ = 0.0f;
    float intercept_ = 0.0f;
};
