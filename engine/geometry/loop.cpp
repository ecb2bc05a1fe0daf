/*
 * Holds outlines as arrays of elements, each a straight line or a Bezier curve, and groups them in
 * lists. A LOOP is either built in one go as a smooth closed curve through given points or grown
 * element by element, and it owns its elements; a LOOP_LIST owns its loops in the same way.
 * Crossings with a segment are gathered over the elements into an X_POINT_LIST that leaves out
 * repeats. Failures go to the status stack, and deleteElmts serves both the destructor and the
 * constructor's failure paths.
 */
#include "engine/geometry/loop.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/status_stack.h"
#include "engine/geometry/point_geometry.h"

namespace {

// Crossings closer than this in x and y are one (a crossing at a joint is
// found on both elements).
constexpr float SAME_CROSSING = 0.0007f;
// Room for the crossings of one element with a straight line.
constexpr std::uint16_t ELEMENT_CROSSINGS = 3;

// One half for the slope at a point, taken from its two neighbours, times one third for the
// distance of a cubic Bezier's control point.
constexpr float ONE_SIXTH = 0.16666667f;

constexpr const char* LOC_ELMT = "SHAPE_ELMT::SHAPE_ELMT( const FLOAT_POINT&, const FLOAT_POINT& )";
constexpr const char* LOC_ADD_ELMT = "LOOP::addAShapeElmt( SHAPE_ELMT** )";

// The crossings of the segment from start to end with the straight element
// from a to b: none unless the two straddle each other.
void crossStraight(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& a, const FLOAT_POINT& b,
                   std::uint16_t* count, FLOAT_POINT* points) {
    *count = 0;
    // Equal non-zero sides mean that both ends lie on the same side, so nothing can cross. A pair
    // of zeros passes on purpose, so segments lying along one line still reach intersectSegments.
    const std::int16_t side_a = sideOfLine(a, start, end), side_b = sideOfLine(b, start, end);
    if (side_a == side_b && side_a != 0) return;
    const std::int16_t side_s = sideOfLine(start, a, b), side_e = sideOfLine(end, a, b);
    if (side_s == side_e && side_s != 0) return;
    std::int16_t code = 0, found = 0;
    float t_line[2], t_elmt[2];
    intersectSegments(start, end, a, b, &code, &found, points, t_line, t_elmt);
    *count = static_cast<std::uint16_t>(found);
}

}  // namespace

// ---------------------------------------------------------------------------
// SHAPE_LINE and SHAPE_ELMT

void SHAPE_LINE::viewBBox(FLOAT_BBOX& box) noexcept {
    // The box is worked out on demand and kept in box_; it is built again only while box_ still
    // counts as empty.
    if (box_.isEmpty())
        box_ = FLOAT_BBOX(std::min(start_.y, end_.y), std::min(start_.x, end_.x), std::max(start_.x, end_.x),
                          std::max(start_.y, end_.y));
    box = box_;
}

// When the allocation fails the element exists without a line, and its end points then read as
// default points.
SHAPE_ELMT::SHAPE_ELMT(const FLOAT_POINT& start, const FLOAT_POINT& end) {
    ENGINE_ROUTINE;
    line_ = new (std::nothrow) SHAPE_LINE(start, end);
    if (!line_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ELMT);
}

SHAPE_ELMT::~SHAPE_ELMT() {
    delete line_;
    delete curve_;
}

FLOAT_POINT SHAPE_ELMT::viewStartPoint() const noexcept {
    // A curve takes precedence over a line; an element with neither answers a default point.
    if (curve_) return curve_->viewStartPoint();
    return line_ ? line_->viewStartPoint() : FLOAT_POINT();
}

FLOAT_POINT SHAPE_ELMT::viewEndPoint() const noexcept {
    if (curve_) return curve_->viewEndPoint();
    return line_ ? line_->viewEndPoint() : FLOAT_POINT();
}

// ---------------------------------------------------------------------------
// LOOP

LOOP::LOOP(const FLOAT_POINT* pts, std::int32_t n) {
    ENGINE_ROUTINE;
    kind_ = LOOP_KIND_CURVE;
    if (n <= 0) return;
    elmts_ = new (std::nothrow) SHAPE_ELMT*[static_cast<std::size_t>(n)];
    if (!elmts_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "LOOP::LOOP ()");
        return;
    }
    capacity_ = n;
    // Wraps an index around the closed loop. The second remainder is needed because % keeps the
    // sign in C++: with n = 4, -1 gives (-1 + 4) % 4 = 3, and 5 gives 1.
    auto at = [pts, n](std::int32_t i) { return pts[((i % n) + n) % n]; };
    for (std::int32_t i = 0; i < n; ++i) {
        auto* curve = new (std::nothrow) BEZIER_CURVE;
        auto* elmt = curve ? new (std::nothrow) SHAPE_ELMT(curve) : nullptr;
        if (!elmt) {
            // The curve still belongs to this function when no element was made to take it, so it
            // is deleted here; elements stored earlier go through deleteElmts.
            delete curve;
            deleteElmts();
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "LOOP::LOOP ()");
            return;
        }
        const FLOAT_POINT p = at(i), next = at(i + 1);
        // The element is stored before its curve is defined, so that deleteElmts also frees it if
        // define fails.
        elmts_[num_elmts_++] = elmt;
        // Each control point follows the line between the neighbours of its end, so adjoining
        // elements share a tangent. For the square (0, 0), (6, 0), (6, 6), (0, 6) the first
        // element has p = (0, 0) and next = (6, 0); its control points are (6, -6) / 6 = (1, -1)
        // and (6, 0) - (6, 6) / 6 = (5, -1).
        curve->define(p, p + (next - at(i - 1)) * ONE_SIXTH, next - (at(i + 2) - p) * ONE_SIXTH, next);
        if (statusFailed()) {  // a point that is not a finite number
            deleteElmts();
            return;
        }
    }
    num_curves_ = static_cast<std::int16_t>(n);
}

LOOP::~LOOP() { deleteElmts(); }

// Only the first num_elmts_ entries are deleted, as the rest of the array is not initialised. The
// members are reset so that the destructor can run this again after a failed construction.
void LOOP::deleteElmts() noexcept {
    for (std::int32_t i = 0; i < num_elmts_; ++i) delete elmts_[i];
    delete[] elmts_;
    elmts_ = nullptr;
    num_elmts_ = 0;
    capacity_ = 0;
    num_curves_ = 0;
}

// On success the loop owns the element, though the caller's pointer is not cleared. If the array
// cannot grow, nothing changes and the caller still owns it. A null element is ignored without an
// error.
void LOOP::addAShapeElmt(SHAPE_ELMT** elmt_ptr) {
    ENGINE_ROUTINE;
    if (!elmt_ptr || !*elmt_ptr) return;
    if (num_elmts_ == capacity_) {
        // The room goes 4, 8, 16 and so on; a loop built from n points starts at exactly n, so its
        // first addition doubles it.
        const std::int32_t capacity = capacity_ ? 2 * capacity_ : 4;
        auto* grown = new (std::nothrow) SHAPE_ELMT*[static_cast<std::size_t>(capacity)];
        if (!grown) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_ELMT);
            return;
        }
        for (std::int32_t i = 0; i < num_elmts_; ++i) grown[i] = elmts_[i];
        delete[] elmts_;
        elmts_ = grown;
        capacity_ = capacity;
    }
    elmts_[num_elmts_++] = *elmt_ptr;
    if ((*elmt_ptr)->isCurve()) ++num_curves_;
    // A single curve makes the whole loop a curve; only a loop of straight elements is a polygon.
    kind_ = num_curves_ > 0 ? LOOP_KIND_CURVE : LOOP_KIND_POLYGON;
}

void LOOP::intersectionWithALine(FLOAT_POINT start, FLOAT_POINT end, X_POINT_LIST** list) {
    ENGINE_ROUTINE;
    // A list passed in is emptied and used again. When *list is null, a list is made at the first
    // crossing, so it stays null if there is none.
    if (*list) (*list)->deleteAll();
    bool created = false;
    // Only a list made by this call is emptied after a failure; it remains in *list for the caller
    // to delete.
    auto fail = [&] {
        if (!created) return;
        openLevel();
        (*list)->deleteAll();
    };

    for (std::int32_t e = 0; e < num_elmts_; ++e) {
        std::int16_t status = 0;
        std::uint16_t count = 0;
        FLOAT_POINT points[ELEMENT_CROSSINGS];
        float curve_params[ELEMENT_CROSSINGS], segment_params[ELEMENT_CROSSINGS];
        if (BEZIER_CURVE* curve = elmts_[e]->viewCurve()) {
            curve->viewIntersectionWithLine(start, end, &status, &count, points, curve_params, segment_params,
                                            ELEMENT_CROSSINGS);
        } else if (elmts_[e]->viewLine()) {
            crossStraight(start, end, elmts_[e]->viewStartPoint(), elmts_[e]->viewEndPoint(), &count, points);
        }
        if (statusFailed()) return fail();
        for (std::uint16_t k = 0; k < count; ++k) {
            if (!*list) {
                *list = new (std::nothrow) X_POINT_LIST;
                if (!*list) {
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "LOOP::intersectionWithALine ()");
                    return;
                }
                created = true;
                if (statusFailed()) return fail();  // the list's own set-up
            }
            // A linear search through the crossings kept so far. With (10, 5) in the list,
            // (10.0005, 5) is dropped as the same crossing while (10.001, 5) is added; both
            // coordinates have to be close.
            bool known = false;
            LL_Member member = nullptr;
            Boolean found = FALSE;
            for ((*list)->viewFirst(&member, &found); found && !known; (*list)->viewNext(&member, &found)) {
                const FLOAT_POINT& q = static_cast<X_POINT*>(member)->coordinate;
                known = std::fabs(q.x - points[k].x) < SAME_CROSSING && std::fabs(q.y - points[k].y) < SAME_CROSSING;
            }
            if (known) continue;
            X_POINT record;
            record.coordinate = points[k];
            (*list)->_addAtEnd(record);
            if (statusFailed()) return fail();
        }
    }
}

// ---------------------------------------------------------------------------
// LOOP_LIST

LOOP_LIST::~LOOP_LIST() { deleteAll(); }

void LOOP_LIST::deleteAll() {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // The list must hold nothing but LOOP objects, because the cast is unchecked. removeAll has to
    // follow, or the list would keep pointers to deleted loops.
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) delete static_cast<LOOP*>(member);
    removeAll();
}

std::int32_t LOOP_LIST::viewTotalVertexCount() {
    ENGINE_ROUTINE;
    std::int32_t total = 0;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // The cursor is saved and restored around the count, so a caller walking this same list keeps
    // its place. Loops of 4 and 3 elements give 7.
    pushCursor();
    for (viewFirst(&member, &found); found; viewNext(&member, &found))
        total += static_cast<LOOP*>(member)->viewNumOfElmts();
    popCursor();
    return total;
}

LOOP* LOOP_LIST::viewLoopAt(std::int32_t i) {
    ENGINE_ROUTINE;
    // Indexes start at 0. One out of range gives null without an error, and the test comes before
    // the cast, so a negative index never reaches viewAt.
    if (i < 0 || i >= viewCount()) return nullptr;
    LL_Member member = nullptr;
    viewAt(static_cast<Ordinal>(i), &member);
    return static_cast<LOOP*>(member);
}

// These operations only report an invalid invocation here; the list pointers passed to
// findSubLoopList and generatePolyStr are left untouched.
void LOOP_LIST::findSubLoopList(LOOP_LIST**) { reportInvalidInvocation("LOOP_LIST::findSubLoopList( LOOP_LIST** )"); }
void LOOP_LIST::scaleBy(float) { reportInvalidInvocation("LOOP_LIST::scaleBy( float )"); }
void LOOP_LIST::generatePolyStr(LOOP_LIST**, const float*) {
    reportInvalidInvocation("LOOP_LIST::generatePolyStr( LOOP_LIST**, const float* )");
}
void LOOP_LIST::cleanUp(float) { reportInvalidInvocation("LOOP_LIST::cleanUp( float )"); }
void LOOP_LIST::loadRubberBand(POINT_ARRAY*, Boolean* is_complete, const float*, const BBOX*, unsigned long*,
                               unsigned long*) {
    *is_complete = FALSE;
    reportInvalidInvocation("LOOP_LIST::loadRubberBand( POINT_ARRAY*, Boolean*, const float*, const BBOX*, unsigned long*, "
           "unsigned long* )");
}
