// CIRCLE and ELLIPSE: the round constrained curves. Both are closed
// CONSTRAINED_CUR shapes through twelve points 30 degrees apart (the angle
// step 0.5235988, pi / 6 as a float, summed in extended precision from 0):
// circle point k = (100 cos a_k, 100 sin a_k), ellipse point k = (100 cos
// a_k, 50 sin a_k); point 0 at (100, 0), clockwise on the screen, leading
// words 0. Neither has a class id of its own: both are stored, reloaded and
// copied as CONSTRAINED_CUR (class id 16).
//
// The circle keeps its twelve points in an array of its own, is constrained
// and placed from its centre, and squares its box by the distance from the
// anchor (constrainPoint). The ellipse keeps them as its template (it can be
// placed by dragging itself) and is placed from its centre.
//
// The sizing operations rewrite the twelve points in place: their callers
// size a freshly made shape once; a second call scales and offsets the
// already placed points again.
//
// Failures: 1 "The process has run out of virtual memory" at
// "CIRCLE::_createTemplate(  )" or "ELLIPSE::ELLIPSE( )" (no vertices); -9406
// for a sizing call on an ellipse whose template is gone (after placement).
#pragma once

#include "engine/geometry/shapes/constrained_shape.h"

inline constexpr Status_Code ELLIPSE_NO_TEMPLATE = -9406;
inline constexpr const char* MSG_ELLIPSE_NO_TEMPLATE = "The ellipse has no template to size";

// The twelve template points on the axes rx, ry.
void roundTemplatePoints(float rx, float ry, FLOAT_POINT out[12]) noexcept;

class CIRCLE : public CONSTRAINED_CUR {
public:
    CIRCLE();
    ~CIRCLE() override;

    // Every point p := centre + radius x 0.01 x p, in place; then the
    // vertices.
    void setCenterRadius(const LONG_POINT& centre, int radius);
    // result := anchor + (r, r), r = trunc(|anchor - pointer|) + 1 (0 stays 0).
    void constrainPoint(const FLOAT_POINT& pointer, FLOAT_POINT& result) override;
    Boolean isCircle() override { return TRUE; }
    const FLOAT_POINT_ARRAY* viewCirclePoints() const noexcept { return circle_points; }

private:
    void _createTemplate();
    FLOAT_POINT_ARRAY* circle_points = nullptr;  // owned
};

class ELLIPSE : public CONSTRAINED_CUR {
public:
    ELLIPSE();

    // Every template point t := (cx + width / 200 t.x, cy + height / 100 t.y)
    // computed as cx - m cx + m (cx + t.x) (m = width x 0.005, n = height x
    // 0.01), in place; then the vertices.
    void setCenterSize(const LONG_POINT& centre, int width, int height);
    Boolean isEllipse() override { return TRUE; }
};
