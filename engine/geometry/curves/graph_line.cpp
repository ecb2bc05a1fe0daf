// GRAPH_LINE (the rules are in the header).
#include "engine/geometry/curves/graph_line.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/curves/line.h"
#include "engine/geometry/curves/polyline.h"

namespace {

// Keeps a tone curve as one array of control points in link 1, maps input levels through it, and
// hands the same points to two helper shapes for drawing. Evaluation copies the points and works
// on local line objects, so it needs neither shape. Drawing goes through _linkPoints, which lends
// the array to the shape picked by the curve mode; the array stays the line's, so the shapes'
// links are emptied before they are deleted. Allocation failures go to the status stack, and
// methods that can fail check it before they go on.
constexpr ImplConstr pointsConstr() { return ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4); }

// A colour fraction as a byte: x 255, truncated (held to 0..255).
std::uint32_t colourByte(float fraction) noexcept {
    const float v = fraction * 255.0f;
    // The negated test also catches NaN, so the cast below only sees values between 0 and 255.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
}

}  // namespace

GRAPH_LINE::GRAPH_LINE(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    _initializeGeom();
}

// If the points cannot be made, the constructor returns before the shapes exist; the drawing
// methods therefore test both shape pointers.
GRAPH_LINE::GRAPH_LINE(const BBOX& box, const GRAPH_LINE_COLOR& color, std::int32_t num_points, std::int32_t width,
                       const ImplConstr& ic)
    : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    width_ = width;
    setEnabled(TRUE);
    setCurveMode(0);
    setBox(box);
    setColor(color);
    const std::int32_t n = num_points < 0 ? 0 : num_points;
    auto* points = new (std::nothrow) FLOAT_POINT_ARRAY(n, pointsConstr());
    if (!points) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GRAPH_LINE_NEW);
        return;
    }
    if (statusFailed()) {
        delete points;
        return;
    }
    points->setCount(n);
    points->setFillPosition(n);
    // The box edges are inclusive, hence the + 1. The step below takes the 1 off again: a 0..128
    // box has w = 129, and 7 points give s = 128 / 6 = 21.33.
    const std::int32_t w = box.isEmpty() ? 0 : box.right - box.left + 1;
    const std::int32_t h = box.isEmpty() ? 0 : box.bottom - box.top + 1;
    // A single point has no step; the test avoids dividing by zero and leaves that point at (left,
    // bottom).
    const float s = n > 1 ? static_cast<float>(std::min(w, h) - 1) / static_cast<float>(n - 1) : 0.0f;
    float x = static_cast<float>(box.left), y = static_cast<float>(box.top);
    for (std::int32_t i = 0; i < n && !statusFailed(); ++i) {
        // The offset from the top is truncated before it is mirrored, so y holds whole pixels
        // while x keeps its fraction: an offset of 21.33 gives 128 - 21 = 107.
        const float turned = static_cast<float>(box.bottom - static_cast<std::int32_t>(y - static_cast<float>(box.top)));
        points->setPointAt(i, FLOAT_POINT(x, turned));
        x += s;
        y += s;
    }
    if (statusFailed()) {
        delete points;
        return;
    }
    // The array is linked only once every point is stored; until then each failure path deletes it
    // directly.
    setLinkAt(POINTS_LINK, points);
    _initializeGeom();
    if (statusFailed()) {
        // The link is emptied before the delete, or the destructor would find the array there and
        // delete it a second time.
        setLinkAt(POINTS_LINK, nullptr);
        delete points;
    }
}

GRAPH_LINE::~GRAPH_LINE() {
    deleteShapes();
    if (isUnloaded() || !viewBody()) return;
    FLOAT_POINT_ARRAY* points = viewPoints();
    setLinkAt(POINTS_LINK, nullptr);
    delete points;
}

// Link 2 of both shapes is emptied first so that deleting a shape cannot touch the line's array.
// The pointers end up null, so repeated calls do no harm.
void GRAPH_LINE::deleteShapes() noexcept {
    if (straight_) straight_->setLinkAt(2, nullptr);
    if (curve_) curve_->setLinkAt(2, nullptr);
    delete straight_;
    delete curve_;
    straight_ = nullptr;
    curve_ = nullptr;
}

void GRAPH_LINE::_initializeGeom() {
    ENGINE_ROUTINE;
    deleteShapes();
    straight_ = new (std::nothrow)
        POLYSTR(ImplConstr::detached(POLYSTR::CLASS_ID, ANALYTIC_SHAPE::BODY_SIZE, ANALYTIC_SHAPE::LINK_SIZE));
    if (straight_ && !statusFailed())
        curve_ = new (std::nothrow) POLYCUR(ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    if (!straight_ || !curve_ || statusFailed()) {
        // Remembers whether a constructor has already reported a failure, so that out of memory is
        // added only when nothing else was reported.
        const bool pending = statusFailed();
        deleteShapes();
        if (!pending) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GRAPH_LINE_GEOM);
        return;
    }
    straight_->markKnotsShown(TRUE);
    curve_->markKnotsShown(TRUE);
}

void GRAPH_LINE::setEnabled(Boolean enabled) noexcept {
    if (viewBody()) viewBody()[ENABLED_OFFSET] = enabled ? 1 : 0;
}

void GRAPH_LINE::setCurveMode(std::uint8_t mode) noexcept {
    if (viewBody()) viewBody()[CURVE_MODE_OFFSET] = mode;
}

void GRAPH_LINE::setColor(const GRAPH_LINE_COLOR& color) noexcept {
    // Red 1.0, green 0.5 and blue 0 give 255, 127 and 0, stored as 0x00007FFF.
    const std::uint32_t rgb = colourByte(color.red) | colourByte(color.green) << 8 | colourByte(color.blue) << 16;
    setBodyInt32(COLOR_OFFSET, static_cast<std::int32_t>(rgb));
}

// Null when the link is empty or holds an object of another class, so callers must test the
// result.
FLOAT_POINT_ARRAY* GRAPH_LINE::viewPoints() const noexcept {
    return dynamic_cast<FLOAT_POINT_ARRAY*>(viewLinkSlot(POINTS_LINK).object);
}

// ----- Evaluation

void GRAPH_LINE::evaluate(float x, float& y, Boolean& found) const {
    if (!isEnabled()) {
        y = x;
        found = TRUE;
        return;
    }
    found = FALSE;
    const FLOAT_POINT_ARRAY* array = viewPoints();
    const std::int32_t n = array ? array->viewCount() : 0;
    if (n <= 0) return;
    ENGINE_ROUTINE;
    std::vector<FLOAT_POINT> p(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) array->viewPointAt(i, p[static_cast<std::size_t>(i)]);
    // A failed read is cleared here and shows only as found FALSE, with y untouched.
    if (statusFailed()) {
        clearError();
        return;
    }
    const BBOX box = viewBox();
    const auto m = static_cast<std::int32_t>(static_cast<float>(box.right - box.left) * x + static_cast<float>(box.left));
    FLOAT_POINT crossing;
    const auto last = static_cast<std::size_t>(n - 1);
    // A column exactly on the first point must be taken here, because the segment search excludes
    // each segment's left end.
    if (p[0].x == static_cast<float>(m) || static_cast<float>(m) < p[0].x) {
        crossing = p[0];
        found = TRUE;
    } else if (static_cast<float>(m) > p[last].x) {
        crossing = p[last];
        found = TRUE;
    } else {
        // Segments are open on the left and closed on the right, so a column on an inner knot
        // belongs to the segment before it: with x = 0, 50, 100 and m = 50, i stays 0. Two points
        // with equal x never form a match.
        std::size_t i = 0;
        while (i < last && !(p[i].x < static_cast<float>(m) && static_cast<float>(m) <= p[i + 1].x)) ++i;
        // With finite x values some segment matches, even if the points are out of order, because
        // the column lies between the first and last x. A NaN coordinate can exhaust the search,
        // and p[i + 1] would then be past the end.
        if (i >= last) {
            crossing = p[last];
            found = TRUE;
        } else {
            const LONG_POINT a(m, box.top), b(m, box.bottom);
            if (viewCurveMode() == 0) {
                STRLINE line;
                line.setEnds(p[i], p[i + 1]);
                line.viewIntersection(a, b, crossing, found);
            } else {
                CURLINE line;
                line.setPoints(i == 0 ? p[0] : p[i - 1], p[i], p[i + 1], i + 1 == last ? p[last] : p[i + 2]);
                line.viewIntersection(a, b, &crossing, &found);
            }
        }
    }
    if (!found) return;
    // t is the crossing's height above the bottom edge. In a 0..128 box a crossing at y = 32 gives
    // t = 96 / 128 = 0.75 and the output 0.25.
    float t = static_cast<float>(box.bottom) - crossing.y;
    t /= static_cast<float>(box.bottom - box.top);
    if (t > 1.0f) t = 1.0f;
    // Also catches the NaN of 0 / 0 when the box has no height.
    if (!(t >= 0.0f)) t = 0.0f;
    y = 1.0f - t;
}

// ----- Copies

void GRAPH_LINE::duplicate(GRAPH_LINE** out) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) GRAPH_LINE;
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GRAPH_LINE_DUPLICATE);
        return;
    }
    // The new line's constructor may have failed already; the check after the copy covers both
    // cases.
    if (!statusFailed()) _copyTo(made);
    if (statusFailed()) {
        delete made;
        return;
    }
    if (out) *out = made;
}

// The points are copied first, so a failure there leaves the target's mode, box, enabled flag and
// colour as they were.
void GRAPH_LINE::_copyTo(GRAPH_LINE* other) {
    ENGINE_ROUTINE;
    if (!other || other == this || !other->viewBody() || !viewBody()) return;
    if (const FLOAT_POINT_ARRAY* points = viewPoints()) {
        auto* copy = new (std::nothrow) FLOAT_POINT_ARRAY(*points, pointsConstr());
        if (!copy) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GRAPH_LINE_COPY);
            return;
        }
        if (statusFailed()) {
            delete copy;
            return;
        }
        other->setLinkAt(POINTS_LINK, copy);
    }
    other->setCurveMode(viewCurveMode());
    other->setBox(viewBox());
    other->setEnabled(isEnabled());
    // The packed colour is copied as it is, which avoids another truncation from fractions.
    other->setBodyInt32(COLOR_OFFSET, viewBodyInt32(COLOR_OFFSET));
}

// ----- Drawing support

void GRAPH_LINE::_linkPoints() {
    if (!straight_ || !curve_) return;
    FLOAT_POINT_ARRAY* points = viewPoints();
    ANALYTIC_SHAPE* active = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(curve_) : straight_;
    ANALYTIC_SHAPE* other = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(straight_) : curve_;
    other->setLinkAt(2, nullptr);
    active->setLinkAt(2, points);
}

void GRAPH_LINE::loadOutline(POINT_ARRAY* points, std::int32_t* width, Boolean* done) {
    ENGINE_ROUTINE;
    // Preset to TRUE so that each early return ends a caller's batch loop.
    if (done) *done = TRUE;
    if (width) *width = width_;
    const FLOAT_POINT_ARRAY* array = viewPoints();
    if (!isEnabled() || !array || array->viewCount() <= 0 || !points || !straight_ || !curve_) return;
    _linkPoints();
    Boolean interconnected = FALSE, complete = TRUE;
    ANALYTIC_SHAPE* active = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(curve_) : straight_;
    active->loadRubberBand(points, &interconnected, &complete);
    if (done) *done = complete;
}

// Unlike the outline, the knots do not depend on the enabled flag: a disabled line still hands
// them out while it is displayed.
void GRAPH_LINE::loadKnots(POINT_ARRAY* points, Boolean* done) {
    ENGINE_ROUTINE;
    if (done) *done = TRUE;
    if (!displayed_ || !points || !viewPoints() || !straight_ || !curve_) return;
    _linkPoints();
    Boolean complete = TRUE;
    ANALYTIC_SHAPE* active = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(curve_) : straight_;
    active->loadKnots(points, &complete);
    if (done) *done = complete;
}

void GRAPH_LINE::prepareOutline() {
    ENGINE_ROUTINE;
    if (!straight_ || !curve_) return;
    _linkPoints();
    ANALYTIC_SHAPE* active = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(curve_) : straight_;
    // The scale is 1 because the points are already in the box's pixel coordinates.
    active->initForLoadRubberBand(1.0f);
    if (!statusFailed()) active->setRubberBandBox(viewBox());
}

void GRAPH_LINE::prepareKnots() {
    ENGINE_ROUTINE;
    if (!straight_ || !curve_) return;
    _linkPoints();
    ANALYTIC_SHAPE* active = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(curve_) : straight_;
    active->initForLoadKnots(1.0f);
    if (!statusFailed()) active->setKnotBox(viewBox());
}

// Sets only the box, on the shape of the current mode; neither the links nor the scale are
// renewed, as prepareOutline does.
void GRAPH_LINE::markOutlineDirty() {
    if (!straight_ || !curve_) return;
    ANALYTIC_SHAPE* active = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(curve_) : straight_;
    active->setRubberBandBox(viewBox());
}

void GRAPH_LINE::markKnotsDirty() {
    if (!straight_ || !curve_) return;
    ANALYTIC_SHAPE* active = viewCurveMode() ? static_cast<ANALYTIC_SHAPE*>(curve_) : straight_;
    active->setKnotBox(viewBox());
}

void registerGraphLineClass() { PERS_CLASS_FACTORY::registerLoadOf<GRAPH_LINE>(); }
