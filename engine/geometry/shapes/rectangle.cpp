// RECTANGLE and SQUARE.
#include "engine/geometry/shapes/rectangle.h"

#include <algorithm>
#include <new>

// Lays out axis-aligned boxes as four-vertex closed polygons and reads their corners back. Both
// classes pass through this function for the corner order, then hand an array to setVertices:
// RECTANGLE a newly made template on each change, SQUARE the one array it allocates in its
// constructor and refills. The corners are not sorted here; _viewCorners orders them when asked.
// Failures travel on the status stack, so each step checks it before going on.
void rectangleCorners(const FLOAT_POINT& ul, const FLOAT_POINT& lr, FLOAT_POINT out[4]) noexcept {
    out[0] = FLOAT_POINT(ul.x, ul.y);
    out[1] = FLOAT_POINT(lr.x, ul.y);
    out[2] = FLOAT_POINT(lr.x, lr.y);
    out[3] = FLOAT_POINT(ul.x, lr.y);
}

// ---------------------------------------------------------------------------
// RECTANGLE

RECTANGLE::RECTANGLE(const ImplConstr& ic) : CONSTRAINED_STR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // A rectangle being read from a file must not have its loaded outline replaced by the default
    // corners.
    if (!viewFile()) {
        FLOAT_POINT ul(0.0f, 0.0f), lr(20.0f, 10.0f);
        _setCorners(ul, lr);
        if (statusFailed()) return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

RECTANGLE::RECTANGLE(const LONG_POINT& ul, const LONG_POINT& lr, const ImplConstr& ic) : CONSTRAINED_STR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setCorners(ul, lr);
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

RECTANGLE* RECTANGLE::create(const LONG_POINT& ul, const LONG_POINT& lr) {
    ENGINE_ROUTINE;
    // The constructor can fail after the allocation has succeeded, so the null test and the status
    // test below are both needed.
    auto* r = new (std::nothrow) RECTANGLE(ul, lr, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (!r) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "RECTANGLE::RECTANGLE( const LONG_POINT&, const LONG_POINT& )");
        return nullptr;
    }
    if (statusFailed()) {
        openLevel();
        delete r;
        return nullptr;
    }
    return r;
}

void RECTANGLE::setCorners(const LONG_POINT& ul, const LONG_POINT& lr) {
    // Local copies, because _setCorners takes its points by non-const reference.
    FLOAT_POINT a(ul), b(lr);
    _setCorners(a, b);
}

void RECTANGLE::setCorners(const FLOAT_POINT& ul, const FLOAT_POINT& lr) {
    FLOAT_POINT a = ul, b = lr;
    _setCorners(a, b);
}

void RECTANGLE::_setCorners(FLOAT_POINT& ul_pt, FLOAT_POINT& lr_pt) {
    ENGINE_ROUTINE;
    FLOAT_POINT corners[4];
    rectangleCorners(ul_pt, lr_pt, corners);
    FLOAT_POINT_ARRAY* made = newPointArray(4, "RECTANGLE::_setCorners( FLOAT_POINT& ul_pt,  FLOAT_POINT& lr_pt )");
    if (!made) return;
    made->setFromFloatPoints(corners, 4);
    delete template_points;
    // The template is replaced before setVertices uses it, so the outline and the template hold
    // the same four corners.
    template_points = made;
    setVertices(TRUE, template_points);
}

void RECTANGLE::viewCorners(FLOAT_POINT& ul, FLOAT_POINT& lr) { _viewCorners(ul, lr); }

void RECTANGLE::_viewCorners(FLOAT_POINT& ul_pt, FLOAT_POINT& lr_pt) {
    ENGINE_ROUTINE;
    if (viewNumVertices() < 4) return;
    FLOAT_POINT v[4];
    for (std::int32_t i = 0; i < 4; ++i) viewVertexAt(i, v[i]);
    // Both results start from vertex 0, so the loop needs no artificial extreme values. A
    // rectangle set with (20, 10) and (0, 0) is answered as (0, 0) and (20, 10).
    ul_pt = FLOAT_POINT(v[0].x, v[0].y);
    lr_pt = ul_pt;
    for (const FLOAT_POINT& p : v) {
        ul_pt.x = std::min(ul_pt.x, p.x);
        ul_pt.y = std::min(ul_pt.y, p.y);
        lr_pt.x = std::max(lr_pt.x, p.x);
        lr_pt.y = std::max(lr_pt.y, p.y);
    }
    // The points built above carry no leading word from the vertices, so that of vertex 0 is put
    // back on both.
    ul_pt.flag = v[0].flag;
    lr_pt.flag = v[0].flag;
}

void RECTANGLE::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<RECTANGLE>(out, mgr, is_new, "RECTANGLE::duplicate(GEOM_COMP **)");
}

// ---------------------------------------------------------------------------
// SQUARE

SQUARE::SQUARE() : CONSTRAINED_STR(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Has to exist before setCorners is called, which does nothing without it.
    corner_points = newPointArray(4, "SQUARE::SQUARE( )");
    if (!corner_points) return;
    setCorners(LONG_POINT(0, 0), LONG_POINT(10, 10));
}

SQUARE::~SQUARE() { delete corner_points; }

void SQUARE::setCorners(const LONG_POINT& ul, const LONG_POINT& lr) {
    ENGINE_ROUTINE;
    if (!corner_points) return;
    FLOAT_POINT corners[4];
    rectangleCorners(FLOAT_POINT(ul), FLOAT_POINT(lr), corners);
    // The array is refilled in place, so a pointer obtained from viewCornerPoints stays valid and
    // shows the new corners until the square is destroyed.
    corner_points->setFromFloatPoints(corners, 4);
    setVertices(TRUE, corner_points);
    if (statusFailed()) return;
    // Set last, and only when the vertices were accepted; a failure leaves the flag as it was.
    setConstrained(TRUE);
}
