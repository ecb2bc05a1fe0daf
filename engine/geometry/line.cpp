/*
 * Supplies the fallback behaviour of the LINE family and the arithmetic of its straight member.
 * The base versions report an invalid invocation and hand back a harmless value, so a derived
 * class has to override whatever its callers use. STRLINE takes its ends from setEnds, which must
 * run before the crossing methods give useful results; those work from the ends and not from the
 * stored slope.
 */
#include "engine/geometry/line.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The ends come from whole numbers, so a difference below this means that the two coordinates are
// equal as floats.
constexpr float FLAT = 0.01f;
constexpr float NO_HEIGHT = 1.1920929e-7f;

}  // namespace

void LINE::viewBBox(FLOAT_BBOX&) const { reportInvalidInvocation("LINE::viewBBox( FLOAT_BBOX& )"); }
void LINE::viewBBox(BBOX&) const { reportInvalidInvocation("LINE::viewBBox( BBOX& )"); }
// The comma operator makes the report first and then yields the zero.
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
// Unlike its neighbours this reports nothing. STRLINE does not override it, so assigning to a
// STRLINE leaves its ends as they were.
LINE* LINE::assign(const LINE&) { return this; }
void LINE::viewXCrossings(float, LINE_CROSSING*, std::int32_t* count) const {
    *count = 0;
    reportInvalidInvocation("LINE::viewXCrossings( float, LINE_CROSSING*, long* )");
}
float LINE::viewStartX() const { return reportInvalidInvocation("LINE::viewStartX( )"), 0.0f; }
float LINE::viewEndX() const { return reportInvalidInvocation("LINE::viewEndX( )"), 0.0f; }

void STRLINE::setEnds(const LONG_POINT& a, const LONG_POINT& b) noexcept {
    start_ = FLOAT_POINT(static_cast<float>(a.x), static_cast<float>(a.y));
    end_ = FLOAT_POINT(static_cast<float>(b.x), static_cast<float>(b.y));
    const float dx = end_.x - start_.x, dy = end_.y - start_.y;
    // Vertical is tested first, which keeps dx out of the division when it is 0; two equal points
    // therefore count as vertical. For the ends (2, 1) and (4, 5) the slope is 4 / 2 = 2 and the
    // intercept 1 - 2 * 2 = -3.
    if (std::fabs(dx) < FLAT) {
        slope_ = FLT_MAX;
        intercept_ = FLT_MAX;
    } else if (std::fabs(dy) < FLAT) {
        slope_ = 0.0f;
        intercept_ = start_.y;
    } else {
        slope_ = dy / dx;
        intercept_ = start_.y - slope_ * start_.x;
    }
}

void STRLINE::calXIntersect(float y, float* x, Boolean* in_range) const noexcept {
    if (y < std::min(start_.y, end_.y) || y > std::max(start_.y, end_.y)) {
        *in_range = FALSE;
        return;
    }
    // Both ends belong to the range. From (0, 0) to (10, 20), y = 5 gives x = 10 * 5 / 20 = 2.5. A
    // horizontal line would divide by zero, so it answers its first end's x.
    const float height = end_.y - start_.y;
    *x = std::fabs(height) < NO_HEIGHT ? start_.x : start_.x + (end_.x - start_.x) * (y - start_.y) / height;
    *in_range = TRUE;
}

void STRLINE::calYIntersect(std::int32_t x_coord, std::int32_t* y_intersect_ptr) const {
    ENGINE_ROUTINE;
    const float width = end_.x - start_.x;
    // Guards the division below. There is no range check on x_coord, so an x beyond the ends is
    // answered on the extended line. From (0, 0) to (4, 10), x = 1 gives 2.5, and with the added
    // 0.5 the result is 3.
    if (truncateToInt32(width) == 0) {
        reportError(STRLINE_VERTICAL, MSG_STRLINE_VERTICAL, "STRLINE::calYIntersect( long x_coord, long *y_intersect_ptr )");
        return;
    }
    *y_intersect_ptr =
        truncateToInt32(start_.y + (end_.y - start_.y) * (static_cast<float>(x_coord) - start_.x) / width + 0.5f);
}

float STRLINE::viewLeft() const { return std::min(start_.x, end_.x); }
float STRLINE::viewTop() const { return std::min(start_.y, end_.y); }
