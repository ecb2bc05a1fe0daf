/*
 * Implements straight segments behind a base interface whose own queries mostly report an error
 * and answer zero. Setting the ends is where slope and intercept are derived; the crossing of two
 * infinite lines relies on them, while the other crossings, the nearest point and the bounds work
 * from the ends directly. The two point walks classify the segment against a clip box and step it
 * into a caller's array; when that fills up, they keep the point that did not fit and go on from
 * it in the next call. The segment array sorts by rebuilding its elements, because assignment
 * leaves slope and intercept behind.
 */
#include "engine/geometry/curves/line.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/base/point_array.h"

namespace {

constexpr float FLAT = 0.01f;
// Much finer than FLAT, so a segment that setEnds treats as horizontal, say with a dy of 0.005, is
// still interpolated by calXIntersect.
constexpr float NO_HEIGHT = 1.1920929e-7f;
// Parallel lines closer than this in slope, and in intercept, are one line.
constexpr float SAME_LINE = 0.01f;
// A remainder of a spaced walk above this gets steps of exactly the spacing.
constexpr float SPACING_REMAINDER = 0.01f;

// All four edges belong to the box, so a box with left equal to right still holds one column of
// points.
bool insideBox(const LONG_POINT& p, const BBOX& box) noexcept {
    return box.left <= p.x && p.x <= box.right && box.top <= p.y && p.y <= box.bottom;
}

bool samePlace(const LONG_POINT& a, const LONG_POINT& b) noexcept { return a.x == b.x && a.y == b.y; }

// Appends p with the leading word flag; false when the array is full.
bool append(POINT_ARRAY* points, LONG_POINT p, std::int16_t flag) {
    // p is a copy, so stamping the flag leaves the caller's point alone, including a run's stored
    // last point.
    p.flag = flag;
    Boolean added = FALSE;
    points->_addAtEnd(p, &added);
    return added == TRUE;
}

}  // namespace

void LINE::viewBBox(FLOAT_BBOX&) const { reportInvalidInvocation("LINE::viewBBox( FLOAT_BBOX& )"); }
void LINE::viewBBox(BBOX&) const { reportInvalidInvocation("LINE::viewBBox( BBOX& )"); }
// The comma expression reports first and then yields 0, so a caller that goes on after the error
// still gets a defined value.
std::int32_t LINE::viewIntBottom() const { return reportInvalidInvocation("LINE::viewIntBottom( )"), 0; }
std::int32_t LINE::viewIntTop() const { return reportInvalidInvocation("LINE::viewIntTop( )"), 0; }
float LINE::viewBottom() const { return reportInvalidInvocation("LINE::viewBottom( )"), 0.0f; }
float LINE::viewTop() const { return reportInvalidInvocation("LINE::viewTop( )"), 0.0f; }
std::int32_t LINE::viewIntLeft() const { return reportInvalidInvocation("LINE::viewIntLeft( )"), 0; }
std::int32_t LINE::viewIntRight() const { return reportInvalidInvocation("LINE::viewIntRight( )"), 0; }
float LINE::viewRight() const { return reportInvalidInvocation("LINE::viewRight( )"), 0.0f; }
float LINE::viewLeft() const { return reportInvalidInvocation("LINE::viewLeft( )"), 0.0f; }
std::int32_t LINE::viewIntHeight() const { return reportInvalidInvocation("LINE::viewIntHeight( )"), 0; }
float LINE::viewHeight() const { return reportInvalidInvocation("LINE::viewHeight( )"), 0.0f; }
void LINE::viewBeforeY(float*, Boolean* found) const {
    *found = FALSE;
    reportInvalidInvocation("LINE::viewBeforeY( float*, Boolean* )");
}
void LINE::viewAfterY(float*, Boolean* found) const {
    *found = FALSE;
    reportInvalidInvocation("LINE::viewAfterY( float*, Boolean* )");
}
float LINE::viewEndY() const { return reportInvalidInvocation("LINE::viewEndY( )"), 0.0f; }
float LINE::viewStartY() const { return reportInvalidInvocation("LINE::viewStartY( )"), 0.0f; }
// The one base operation besides viewLineKind that does nothing without reporting an error.
LINE* LINE::assign(const LINE&) { return this; }
void LINE::viewXCrossings(float, LINE_CROSSING*, std::int32_t* count) const {
    *count = 0;
    reportInvalidInvocation("LINE::viewXCrossings( float, LINE_CROSSING*, long* )");
}
float LINE::viewStartX() const { return reportInvalidInvocation("LINE::viewStartX( )"), 0.0f; }
float LINE::viewEndX() const { return reportInvalidInvocation("LINE::viewEndX( )"), 0.0f; }

// The two runs are not copied and take their member defaults, so a copy made in the middle of a
// walk starts its own walks from the beginning.
STRLINE::STRLINE(const STRLINE& other) noexcept : LINE() {
    start_ = other.start_;
    end_ = other.end_;
    slope_ = other.slope_;
    intercept_ = other.intercept_;
}

// Slope and intercept keep the values of the line assigned to. Call setEnds instead when viewSlope
// or viewIntersection will be used afterwards.
STRLINE& STRLINE::operator=(const STRLINE& other) noexcept {
    assign(other);
    return *this;
}

void STRLINE::setEnds(const FLOAT_POINT& start, const FLOAT_POINT& end) noexcept {
    start_ = start;
    end_ = end;
    const float dy = end_.y - start_.y;
    // Height is tested before width, so a segment short in both directions counts as horizontal
    // and never as vertical.
    if (std::fabs(dy) < FLAT) {
        slope_ = 0.0f;
        intercept_ = start_.y;
        return;
    }
    const float dx = end_.x - start_.x;
    if (std::fabs(dx) < FLAT) {
        // Infinity is the marker for a vertical line: viewIntersection compares the slope with
        // exactly this value.
        slope_ = HUGE_VALF;
        intercept_ = HUGE_VALF;
        return;
    }
    // The width is at least 0.01 here, so the division is defined. For (0,1)-(4,3) the slope is 2
    // / 4 = 0.5 and the intercept 1 - 0.5 * 0 = 1.
    slope_ = dy / dx;
    intercept_ = start_.y - slope_ * start_.x;
}

void STRLINE::setEnds(const LONG_POINT& start, const LONG_POINT& end) noexcept {
    setEnds(FLOAT_POINT(start), FLOAT_POINT(end));
}

void STRLINE::calXIntersect(float y, float* x, std::int32_t* count, std::int32_t) const noexcept {
    Boolean in_range = FALSE;
    calXIntersect(y, x, &in_range);
    *count = in_range ? 1 : 0;
}

void STRLINE::calXIntersect(float y, float* x, Boolean* in_range) const noexcept {
    // Both ends count as in range, so two segments that share a vertex both report a crossing at
    // that vertex's y.
    if (y < std::min(start_.y, end_.y) || y > std::max(start_.y, end_.y)) {
        *in_range = FALSE;
        return;
    }
    // The height keeps its sign, which lets one formula serve segments running either way. For
    // (0,0)-(4,2) and y = 1 the result is 0 + 4 * 1 / 2 = 2.
    const float height = end_.y - start_.y;
    *x = std::fabs(height) < NO_HEIGHT ? start_.x : start_.x + (end_.x - start_.x) * (y - start_.y) / height;
    *in_range = TRUE;
}

void STRLINE::calYIntersect(std::int32_t x_coord, std::int32_t* y_intersect_ptr) const {
    ENGINE_ROUTINE;
    const float width = end_.x - start_.x;
    // The truncation makes a width of anything below 1, such as 0.9, count as vertical. x_coord is
    // not checked against the ends, so the answer may lie on the line's extension. For (0,0)-(4,2)
    // and x = 1 the sum is 0.5 + 0.5, which gives 1.
    if (truncateToInt32(width) == 0) {
        reportError(STRLINE_VERTICAL, MSG_STRLINE_VERTICAL, "STRLINE::calYIntersect( long x_coord, long *y_intersect_ptr )");
        return;
    }
    *y_intersect_ptr =
        truncateToInt32(start_.y + (end_.y - start_.y) * (static_cast<float>(x_coord) - start_.x) / width + 0.5f);
}

void STRLINE::viewIntersection(const LONG_POINT& a, const LONG_POINT& b, FLOAT_POINT& intersection,
                               Boolean& found) const {
    found = FALSE;
    // Verticality is read from the slope, not from the ends, so this method answers for the ends
    // last passed to setEnds.
    const bool vertical = slope_ == HUGE_VALF;
    // With a equal to b there is no direction to cross, and the point is returned without checking
    // that it lies on this line.
    if (a.x == b.x && a.y == b.y) {
        intersection = FLOAT_POINT(a);
        found = TRUE;
        return;
    }
    const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
    // A vertical a-b line is handled apart because the slope below divides by b.x - a.x. This
    // line's y at that x is the crossing.
    if (a.x == b.x) {
        if (!vertical) {
            intersection.x = ax;
            intersection.y = ax * slope_ + intercept_;
            found = TRUE;
        } else if (a.x == truncateToInt32(start_.x)) {
            intersection = start_;
            found = TRUE;
        }
        return;
    }
    const float m2 = (static_cast<float>(b.y) - ay) / (static_cast<float>(b.x) - ax);
    const float b2 = ay - ax * m2;
    if (vertical) {
        intersection.x = start_.x;
        intersection.y = start_.x * m2 + b2;
        found = TRUE;
    } else if (std::fabs(m2 - slope_) < SAME_LINE) {
        if (std::fabs(b2 - intercept_) < SAME_LINE) {
            intersection = start_;
            found = TRUE;
        }
    } else {
        // Sets slope_ * x + intercept_ equal to m2 * x + b2 and solves for x; the parallel test
        // above keeps the divisor at 0.01 or more in size. Slope 0.5 and intercept 1 against a =
        // (0,4), b = (4,0) gives m2 = -1, b2 = 4, so x = -3 / -1.5 = 2 and y = 2.
        const float x = (intercept_ - b2) / (m2 - slope_);
        intersection.x = x;
        intersection.y = x * m2 + b2;
        found = TRUE;
    }
}

Boolean STRLINE::findNearestPoint(const FLOAT_POINT& point, FLOAT_POINT& nearest, float tolerance) const {
    const float dx = end_.x - start_.x, dy = end_.y - start_.y;
    // t is the foot of the perpendicular as a fraction of the segment, and clamping it to 0..1
    // keeps the answer between the ends. For (0,0)-(4,0) and the point (6,3), t = 24 / 16 = 1.5
    // becomes 1, so the nearest point is (4,0).
    float t = (dy * (point.y - start_.y) + dx * (point.x - start_.x)) / (dy * dy + dx * dx);
    if (!(t >= 0.0f)) t = 0.0f;  // also the undefined ratio of a zero-length segment
    if (t > 1.0f) t = 1.0f;
    nearest.x = start_.x + dx * t;
    nearest.y = start_.y + dy * t;
    // nearest has been written by now whatever the answer; the tolerance decides the result alone.
    return std::hypot(point.x - nearest.x, point.y - nearest.y) <= tolerance ? TRUE : FALSE;
}

// The overlap test compares bounding boxes, so a diagonal that only passes a corner of the box can
// be classed as partly inside although none of its points are. The walks therefore still test
// single points for that code.
void STRLINE::classifyInBox(const BBOX& box, std::int16_t* code) const noexcept {
    const LONG_POINT a = toLongPoint(start_), b = toLongPoint(end_);
    const bool in_a = insideBox(a, box), in_b = insideBox(b, box);
    if (in_a && in_b) {
        *code = STRLINE_INSIDE_BOX;
    } else if (in_a || in_b ||
               ((a.x >= box.left || b.x >= box.left) && (a.x <= box.right || b.x <= box.right) &&
                (a.y >= box.top || b.y >= box.top) && (a.y <= box.bottom || b.y <= box.bottom))) {
        *code = STRLINE_PARTLY_IN_BOX;
    } else {
        *code = STRLINE_OUTSIDE_BOX;
    }
}

void STRLINE::loadSpacedPoints(const FLOAT_POINT& start, const FLOAT_POINT& end, const BBOX& clip,
                               std::int32_t spacing, POINT_ARRAY* points, Boolean* is_complete,
                               std::int16_t* sequence) {
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    RUN& run = spaced_;
    if (run.new_run) {
        // The ends must be stored before classifyInBox, which reads them from the object.
        start_ = start;
        end_ = end;
        const float dx = end.x - start.x, dy = end.y - start.y;
        const float length = std::hypot(dx, dy);
        std::int16_t code = STRLINE_OUTSIDE_BOX;
        classifyInBox(clip, &code);
        if (statusFailed()) return;
        run.code = code;
        // Returns with new_run still TRUE and the walk reported complete, so the next call begins
        // afresh.
        if (code == STRLINE_OUTSIDE_BOX) return;
        run.inside_seen = FALSE;
        run.left_box = FALSE;
        run.remainder = 0.0f;
        if (spacing <= 1) {
            // Dividing by the whole number of steps makes the last step land on the end:
            // (0,0)-(3,4) has length 5 and takes 5 steps of (0.6, 0.8). Below length 2 the divisor
            // is 1 and the single step is the whole segment.
            run.steps = truncateToInt32(length);
            const float n = run.steps <= 1 ? 1.0f : static_cast<float>(run.steps);
            run.step[0] = dx / n;
            run.step[1] = dy / n;
        } else {
            const float s = static_cast<float>(spacing);
            run.steps = truncateToInt32(length / s);
            run.step[0] = dx;
            run.step[1] = dy;
            // The segment is shorter than the spacing. The step stays the whole segment, so the
            // first position is already the end.
            if (run.steps <= 0) {
                run.remainder = length;
            } else {
                run.remainder = length - static_cast<float>(run.steps) * s;
                // With a real remainder the steps are exactly s long and stop short of the end:
                // length 10 at spacing 4 gives 2 steps and a remainder of 2. Otherwise the
                // rounding error is spread evenly over the steps.
                if (run.remainder > SPACING_REMAINDER) {
                    const float theta = std::atan2(dy, dx);
                    run.step[0] = s * std::cos(theta);
                    run.step[1] = s * std::sin(theta);
                } else {
                    run.step[0] = dx / static_cast<float>(run.steps);
                    run.step[1] = dy / static_cast<float>(run.steps);
                }
            }
        }
        // The walk begins one step in, which is why the start is not appended, and index 1 counts
        // that step as done.
        run.position[0] = start.x + run.step[0];
        run.position[1] = start.y + run.step[1];
        run.last = LONG_POINT(truncateToInt32(run.position[0]), truncateToInt32(run.position[1]));
        run.last.flag = start.flag;
        run.index = 1;
    }

    // Serves two cases: the first point of a new run, and the point that did not fit in the
    // previous call. Both are held in run.last.
    if (run.code != STRLINE_OUTSIDE_BOX && insideBox(run.last, clip)) {
        if (append(points, run.last, *sequence))
            ++*sequence;
        else
            *is_complete = FALSE;
    }
    while (*is_complete && run.index < run.steps && !run.left_box) {
        run.position[0] += run.step[0];
        run.position[1] += run.step[1];
        ++run.index;
        const LONG_POINT p(truncateToInt32(run.position[0]), truncateToInt32(run.position[1]));
        // Short steps can truncate to the same integer point, for example x 2.1 and 2.8; skipping
        // the repeat also saves its sequence number.
        if (samePlace(p, run.last)) continue;
        run.last = p;
        if (insideBox(p, clip)) {
            run.inside_seen = TRUE;
            if (append(points, p, *sequence))
                ++*sequence;
            else
                *is_complete = FALSE;
        } else if (run.inside_seen) {
            // A straight segment cannot come back into a rectangle it has left, so the rest need
            // not be stepped. left_box also rules out the end point below.
            run.inside_seen = FALSE;
            run.left_box = TRUE;
        }
    }
    // Length 10 at spacing 4 leaves 2, which is half the spacing, so the end is added; length 9
    // leaves 1 and it is not. If the end was the point that did not fit, it equals run.last on
    // resumption and is not added twice.
    if (*is_complete && !run.left_box && run.index >= run.steps &&
        run.remainder >= 0.5f * static_cast<float>(spacing)) {
        LONG_POINT p = toLongPoint(end);
        if (!samePlace(p, run.last) && insideBox(p, clip)) {
            run.last = p;
            if (append(points, p, *sequence))
                ++*sequence;
            else
                *is_complete = FALSE;
        }
    }
    // An interrupted call leaves new_run FALSE, which is what makes the next call resume.
    run.new_run = *is_complete;
}

void STRLINE::loadRasterPoints(const FLOAT_POINT& start, const FLOAT_POINT& end, const BBOX& clip,
                               POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    RUN& run = raster_;
    if (run.new_run) {
        start_ = start;
        end_ = end;
        std::int16_t code = STRLINE_OUTSIDE_BOX;
        classifyInBox(clip, &code);
        if (statusFailed()) return;
        run.code = code;
        if (code == STRLINE_OUTSIDE_BOX) return;
        const std::int32_t dx = truncateToInt32(end.x - start.x), dy = truncateToInt32(end.y - start.y);
        run.sx = dx >= 0 ? 1 : -1;
        run.sy = dy >= 0 ? 1 : -1;
        run.adx = dx >= 0 ? dx : -dx;
        run.ady = dy >= 0 ? dy : -dy;
        run.x = truncateToInt32(start.x);
        run.y = truncateToInt32(start.y);
        run.index = 0;
        if (run.ady <= run.adx) {
            run.steps = run.adx + 1;
            // The sign of d decides whether the minor axis moves too. For (0,0)-(4,2) there are 5
            // points and d starts at 4 - 4 = 0, so y moves before the first point.
            run.d = 2 * run.ady - run.adx;
        } else {
            run.steps = run.ady + 1;
            // The sign is turned round in this case: a negative d moves x. (0,0)-(2,4) starts with
            // d = 0 and gives (0,0) (1,1) (1,2) (2,3) (2,4).
            run.d = run.ady - 2 * run.adx;
        }
    } else if (insideBox(run.last, clip) && !append(points, run.last, 0)) {
        *is_complete = FALSE;
        // The array is still full: the state is untouched, and the same point stays pending for
        // the next call.
        return;
    }
    // Derived from the stored extents, so a resumed run keeps the axis it began with.
    const bool x_major = run.ady <= run.adx;
    while (run.index < run.steps) {
        if (x_major) {
            if (run.d < 0) {
                run.d += 2 * run.ady;
            } else {
                run.d += 2 * (run.ady - run.adx);
                run.y += run.sy;
            }
        } else {
            if (run.d < 0) {
                run.d += 2 * (run.ady - run.adx);
                run.x += run.sx;
            } else {
                run.d -= 2 * run.adx;
            }
        }
        const LONG_POINT p(run.x, run.y);
        // Index and position move past p before it is appended. If it does not fit, run.last alone
        // holds it and the resumed loop goes on with the next point.
        ++run.index;
        if (x_major)
            run.x += run.sx;
        else
            run.y += run.sy;
        if ((run.code == STRLINE_INSIDE_BOX || insideBox(p, clip)) && !append(points, p, 0)) {
            run.last = p;
            *is_complete = FALSE;
            break;
        }
    }
    run.new_run = *is_complete;
}

void STRLINE::viewBBox(FLOAT_BBOX& box) const { box = FLOAT_BBOX(viewTop(), viewLeft(), viewRight(), viewBottom()); }
void STRLINE::viewBBox(BBOX& box) const { box = BBOX(viewIntTop(), viewIntLeft(), viewIntRight(), viewIntBottom()); }
std::int32_t STRLINE::viewIntBottom() const { return truncateToInt32(viewBottom()); }
// Truncation goes toward zero, so a top of -0.5 answers 0, which lies below the real top.
std::int32_t STRLINE::viewIntTop() const { return truncateToInt32(viewTop()); }
float STRLINE::viewBottom() const { return std::max(start_.y, end_.y); }
float STRLINE::viewTop() const { return std::min(start_.y, end_.y); }
std::int32_t STRLINE::viewIntLeft() const { return truncateToInt32(viewLeft()); }
std::int32_t STRLINE::viewIntRight() const { return truncateToInt32(viewRight()); }
float STRLINE::viewRight() const { return std::max(start_.x, end_.x); }
float STRLINE::viewLeft() const { return std::min(start_.x, end_.x); }
std::int32_t STRLINE::viewIntHeight() const { return truncateToInt32(viewHeight()); }
// Signed, unlike a box height: it is negative when the end has the smaller y.
float STRLINE::viewHeight() const { return end_.y - start_.y; }
void STRLINE::viewBeforeY(float*, Boolean* found) const { *found = FALSE; }
void STRLINE::viewAfterY(float*, Boolean* found) const { *found = FALSE; }

LINE* STRLINE::assign(const LINE& other) {
    if (other.viewLineKind() == LINE_KIND_STRLINE) {
        const auto& line = static_cast<const STRLINE&>(other);
        start_ = line.start_;
        end_ = line.end_;
    } else {
        // Another kind of line is reduced to the straight chord between its ends. Slope, intercept
        // and runs stay as they were here too.
        start_ = FLOAT_POINT(other.viewStartX(), other.viewStartY());
        end_ = FLOAT_POINT(other.viewEndX(), other.viewEndY());
    }
    return this;
}

// Writes at most out[0], and leaves it untouched when y is out of range. The tangent is the plain
// difference of the ends, not a unit vector.
void STRLINE::viewXCrossings(float y, LINE_CROSSING* out, std::int32_t* count) const {
    float x = 0.0f;
    Boolean in_range = FALSE;
    calXIntersect(y, &x, &in_range);
    *count = in_range ? 1 : 0;
    if (in_range) {
        out[0].value = x;
        out[0].position = CROSSING_INSIDE;
        out[0].tangent = FLOAT_POINT(end_.x - start_.x, end_.y - start_.y);
    }
}

// ---------------------------------------------------------------------------
// STRLINE_ARRAY

STRLINE_ARRAY::STRLINE_ARRAY(std::int32_t no_of_strlines) {
    ENGINE_ROUTINE;
    // Zero or a negative number gives an empty array without an error.
    if (no_of_strlines <= 0) return;
    strlines_ = new (std::nothrow) STRLINE[static_cast<std::size_t>(no_of_strlines)];
    if (!strlines_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "STRLINE_ARRAY::STRLINE_ARRAY( long no_of_strlines )");
        return;
    }
    // Set only after the allocation succeeded, so the count always matches the storage.
    count_ = no_of_strlines;
}

STRLINE_ARRAY::~STRLINE_ARRAY() { delete[] strlines_; }

// The pointer leads into the array itself: it dies with the array, and after sort the same address
// holds whichever line was moved there.
void STRLINE_ARRAY::viewStrLine(std::int32_t index, STRLINE** strline_ptr) {
    ENGINE_ROUTINE;
    if (index < 0 || index >= viewCount()) {
        *strline_ptr = nullptr;
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS,
                    "STRLINE_ARRAY::viewStrLine( long index, STRLINE **strline_ptr )");
        return;
    }
    *strline_ptr = &strlines_[index];
}

void STRLINE_ARRAY::sort(bool (*less)(const STRLINE& a, const STRLINE& b)) {
    ENGINE_ROUTINE;
    const std::int32_t n = viewCount();
    if (n < 2) return;
    // Sorts indices rather than lines, since moving STRLINEs by assignment would lose slope and
    // intercept. An order of 2, 0, 1 means that the third line comes first.
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return less(strlines_[a], strlines_[b]); });
    // Raw storage lets the copies be built with the copy constructor. If it cannot be had, the
    // lines are still in their old order.
    auto* sorted = static_cast<STRLINE*>(::operator new(sizeof(STRLINE) * static_cast<std::size_t>(n), std::nothrow));
    if (!sorted) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "STRLINE_ARRAY::sort( )");
        return;
    }
    for (std::int32_t k = 0; k < n; ++k) new (&sorted[k]) STRLINE(strlines_[order[static_cast<std::size_t>(k)]]);
    // Each slot is destroyed and rebuilt from its sorted copy, which carries slope and intercept
    // along and resets both walks of the line.
    for (std::int32_t k = 0; k < n; ++k) {
        strlines_[k].~STRLINE();
        new (&strlines_[k]) STRLINE(sorted[k]);
        sorted[k].~STRLINE();
    }
    ::operator delete(sorted);
}
