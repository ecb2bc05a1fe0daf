// BEZIER_CNTRL_LINE: the handle line of a Bezier knot.
#include "engine/geometry/curves/bezier_cntrl_line.h"

#include <cmath>

#include "engine/geometry/base/point_array.h"

namespace {

constexpr const char* LOC_CTOR = "BEZIER_CNTRL_LINE::BEZIER_CNTRL_LINE(FLOAT_POINT, FLOAT_POINT, FLOAT_POINT)";

}  // namespace

BEZIER_CNTRL_LINE::BEZIER_CNTRL_LINE(FLOAT_POINT p0, FLOAT_POINT p1, FLOAT_POINT p2)
    : CONSTRAINED_STR(ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    point_array_ = newPointArray(3, LOC_CTOR);
    // With no array the constructor stops here; the point setters, viewPoint and loadKnots test
    // the pointer and then do nothing with it.
    if (!point_array_) return;
    setPoints(p0, p1, p2);
    setKnotsAllowed(TRUE);
    mirrored_ = 1;
    last_edit_ = -1;
}

BEZIER_CNTRL_LINE::~BEZIER_CNTRL_LINE() {
    // The array is the vertex array too: the shape lets go of it first.
    if (viewVertices() == point_array_) _detachVertices();
    delete point_array_;
}

void BEZIER_CNTRL_LINE::apply() {
    ENGINE_ROUTINE;
    // The array is linked once and then edited in place, so later calls skip this. What was
    // derived from the old points is dropped next, and the bounds are updated last.
    if (viewVertices() != point_array_) {
        _detachVertices();
        linkOwned(VERTEX_LINK, point_array_);
    }
    setBodyFlag(CLOSED_OFFSET, FALSE);
    releaseIntersection();
    GEOM_COMP::dropCachedLoops(TRUE);
    _updateBBox();
}

void BEZIER_CNTRL_LINE::setPoints(const FLOAT_POINT& p0, const FLOAT_POINT& p1, const FLOAT_POINT& p2) {
    ENGINE_ROUTINE;
    if (!point_array_) return;
    point_array_->setPointAt(0, p0);
    point_array_->setPointAt(1, p1);
    point_array_->setPointAt(2, p2);
    apply();
}

void BEZIER_CNTRL_LINE::viewPoint(FLOAT_POINT& out, std::int32_t index) const {
    if (!point_array_ || index < 0 || index > 2) return;
    point_array_->viewPointAt(index, out);
}

// Drawing inverts, so a second call with the same points removes what the first one drew. The
// setters therefore call this once before changing the points and once after; a change without the
// first call would leave the old line on screen.
void BEZIER_CNTRL_LINE::toggleDisplay() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (!layer || !host || !viewVertices()) return;
    host->redrawShape(layer, this, TRUE);
    if (statusFailed()) return;
    if (isKnotsShown()) host->redrawKnots(layer, this);
}

void BEZIER_CNTRL_LINE::setPoint(const FLOAT_POINT& p, std::int32_t index) {
    ENGINE_ROUTINE;
    if (!point_array_ || index < 0 || index > 2) return;
    toggleDisplay();
    // A failed erase returns before any point has changed.
    if (statusFailed()) return;
    const FLOAT_POINT point(p.x, p.y);
    if (index == 1) {
        FLOAT_POINT a, k, b;
        point_array_->viewPointAt(0, a);
        point_array_->viewPointAt(1, k);
        point_array_->viewPointAt(2, b);
        // The offset is measured from the old knot, which is why all three points are read before
        // the first write. Moving the knot from (10, 10) to (13, 10) carries a handle at (5, 10)
        // to (8, 10).
        const float dx = point.x - k.x, dy = point.y - k.y;
        point_array_->setPointAt(1, point);
        point_array_->setPointAt(0, FLOAT_POINT(a.x + dx, a.y + dy));
        point_array_->setPointAt(2, FLOAT_POINT(b.x + dx, b.y + dy));
        mirrored_ = 1;
    } else {
        point_array_->setPointAt(index, point);
        mirrored_ = 0;
    }
    last_edit_ = index;
    apply();
    toggleDisplay();
}

void BEZIER_CNTRL_LINE::setPointMirrored(const FLOAT_POINT& p, std::int32_t code) {
    ENGINE_ROUTINE;
    if (!point_array_ || code < 0 || code > 5) return;
    if (code == 0 || code == 2) {
        // setPoint does its own erasing and redrawing, so this path must leave before the
        // toggleDisplay below; toggling here as well would cancel the drawing.
        setPoint(p, code);
        return;
    }
    toggleDisplay();
    if (statusFailed()) return;
    FLOAT_POINT k;
    point_array_->viewPointAt(1, k);
    const FLOAT_POINT point(p.x, p.y);
    // Reflection through the knot: with k = (10, 10) and p = (14, 12) the other handle lands on
    // (6, 8).
    const FLOAT_POINT mirror(2.0f * k.x - p.x, 2.0f * k.y - p.y);
    if (code == 5) {
        point_array_->setPointAt(2, point);
        point_array_->setPointAt(0, mirror);
        last_edit_ = 1;
    } else {
        point_array_->setPointAt(0, point);
        point_array_->setPointAt(2, mirror);
        last_edit_ = 3;
    }
    mirrored_ = 1;
    apply();
    toggleDisplay();
}

void BEZIER_CNTRL_LINE::viewLastEdit(std::uint32_t* last_edit, std::uint8_t* mirrored) const noexcept {
    // This path writes no mirrored flag, so the caller has to give *mirrored a value beforehand.
    // The initial -1 takes the other path and comes out as the largest 32-bit unsigned number.
    if (last_edit_ == 0) {
        *last_edit = 1;
        return;
    }
    *last_edit = static_cast<std::uint32_t>(last_edit_);
    *mirrored = mirrored_;
}

void BEZIER_CNTRL_LINE::loadKnots(POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    *is_complete = TRUE;
    const BBOX& box = viewLoaderBox(KNOT_LOADER);
    if (!point_array_ || !isKnotsShown() || box.isEmpty()) return;
    const float s = viewKnotScale();
    FLOAT_POINT knot;
    point_array_->viewPointAt(1, knot);
    const float kx = knot.x * s, ky = knot.y * s;
    for (std::int32_t i : {0, 2}) {
        FLOAT_POINT h;
        point_array_->viewPointAt(i, h);
        const float hx = h.x * s, hy = h.y * s;
        // Compared by pixel, not by exact position: a scaled knot at 10.2 and a handle at 10.9
        // both floor to 10, and if the other coordinate agrees too, the handle gets no mark of its
        // own.
        if (std::floor(hx) == std::floor(kx) && std::floor(hy) == std::floor(ky)) continue;
        LONG_POINT at = toLongPoint(FLOAT_POINT(hx, hy));
        // The conversion is given just x and y, so the handle's leading word is carried over
        // separately.
        at.flag = h.flag;
        if (at.x < box.left || at.x > box.right || at.y < box.top || at.y > box.bottom) continue;
        // A full array drops the mark quietly; *is_complete stays TRUE, so the caller is not asked
        // to come back for it.
        if (points->viewPointCount() >= points->viewMemberCount()) continue;
        Boolean added = FALSE;
        points->_addAtEnd(at, &added);
    }
}
