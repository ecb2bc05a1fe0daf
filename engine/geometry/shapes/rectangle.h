// RECTANGLE (class id 64, the polyline's body and links) and SQUARE (stored
// as a CONSTRAINED_STR, class id 13): the axis-aligned four-corner polygons.
//
// Both lay their outline down as four vertices, closed, in the order
// upper-left, upper-right, lower-right, lower-left ((ul.x, ul.y), (lr.x,
// ul.y), (lr.x, lr.y), (ul.x, lr.y), leading words 0): clockwise on the
// screen. The corners are used as given; an upper-left corner right of or
// below the lower-right one gives the same outline in mirrored order, and
// viewCorners always answers the ordered corners.
//
// A rectangle keeps the same four corners as its template, so it can be
// placed by dragging (CONSTRAINED_STR) until the template is used up or
// replaced; a square keeps its corners in an array of its own, sets the
// constrained flag (dragging keeps it square) and takes its template from its
// vertices at the first press.
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// named below; the shape keeps its vertices.
#pragma once

#include "engine/geometry/shapes/constrained_shape.h"

class RECTANGLE : public CONSTRAINED_STR {
public:
    static constexpr Otype CLASS_ID = 64;

    // Unless loaded from a file, the corners (0, 0) and (20, 10).
    explicit RECTANGLE(const ImplConstr& ic);
    RECTANGLE(const LONG_POINT& ul, const LONG_POINT& lr, const ImplConstr& ic);
    // A new detached rectangle with the given corners; null when it could
    // not be made.
    static RECTANGLE* create(const LONG_POINT& ul, const LONG_POINT& lr);

    void setCorners(const LONG_POINT& ul, const LONG_POINT& lr);
    void setCorners(const FLOAT_POINT& ul, const FLOAT_POINT& lr);
    // The smallest and largest x and y of the first four vertices (leading
    // words those of vertex 0); untouched when the shape has fewer.
    void viewCorners(FLOAT_POINT& ul, FLOAT_POINT& lr);
    // A RECTANGLE copy (the CONSTRAINED_STR protocol otherwise).
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

protected:
    // The new template is made before the old one goes: a failure leaves
    // vertices and template as they were.
    void _setCorners(FLOAT_POINT& ul_pt, FLOAT_POINT& lr_pt);
    void _viewCorners(FLOAT_POINT& ul_pt, FLOAT_POINT& lr_pt);
};

class SQUARE : public CONSTRAINED_STR {
public:
    // The corners (0, 0) and (10, 10), constrained.
    SQUARE();
    ~SQUARE() override;

    // Four corners in the rectangle's order, constrained flag set; any
    // template goes.
    void setCorners(const LONG_POINT& ul, const LONG_POINT& lr);
    const FLOAT_POINT_ARRAY* viewCornerPoints() const noexcept { return corner_points; }

private:
    FLOAT_POINT_ARRAY* corner_points = nullptr;  // owned
};

// The four corners of a box in the rectangle's order (leading words 0).
void rectangleCorners(const FLOAT_POINT& ul, const FLOAT_POINT& lr, FLOAT_POINT out[4]) noexcept;
