// CIRCLE and ELLIPSE.
#include "engine/geometry/shapes/circle.h"

#include <cmath>

namespace {

// Builds the two round curves from one generator of twelve points and hands the points to
// setVertices, at construction and again after each sizing call. The circle keeps its points in an
// array of its own, which its destructor frees, while the ellipse uses the inherited
// template_points. Sizing therefore needs the array made by the constructor: without it the circle
// does nothing and the ellipse reports an error.
constexpr float ANGLE_STEP = 0.5235988f;
constexpr int ROUND_POINTS = 12;

ImplConstr curveConstr() {
    return ImplConstr::detached(CONSTRAINED_CUR::CLASS_ID, CONSTRAINED_CUR::BODY_SIZE, CONSTRAINED_CUR::LINK_SIZE);
}

}  // namespace

// The sum runs in long double and is narrowed only at the end. The step is a rounded pi / 6, so
// points on an axis are not exact: circle point 3 has x near -0.0000044, not 0.
void roundTemplatePoints(float rx, float ry, FLOAT_POINT out[12]) noexcept {
    long double a = 0.0L;
    for (int k = 0; k < ROUND_POINTS; ++k) {
        out[k] = FLOAT_POINT(static_cast<float>(rx * std::cos(a)), static_cast<float>(ry * std::sin(a)));
        a += ANGLE_STEP;
    }
}

// ---------------------------------------------------------------------------
// CIRCLE

CIRCLE::CIRCLE() : CONSTRAINED_CUR(curveConstr()) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    _createTemplate();
    if (statusFailed()) return;
    // The circle still owns the array after this call.
    setVertices(TRUE, circle_points);
}

CIRCLE::~CIRCLE() { delete circle_points; }

void CIRCLE::_createTemplate() {
    ENGINE_ROUTINE;
    circle_points = newPointArray(ROUND_POINTS, "CIRCLE::_createTemplate(  )");
    if (!circle_points) return;
    FLOAT_POINT points[ROUND_POINTS];
    roundTemplatePoints(100.0f, 100.0f, points);
    circle_points->setFromFloatPoints(points, ROUND_POINTS);
    setConstrained(TRUE);
    setFromCenter(TRUE);
}

void CIRCLE::setCenterRadius(const LONG_POINT& centre, int radius) {
    ENGINE_ROUTINE;
    if (!circle_points) return;
    // The template radius is 100, hence the factor 0.01: radius 50 around (10, 20) moves point
    // (100, 0) to (60, 20).
    const float k = static_cast<float>(radius) * 0.01f;
    for (std::int32_t i = 0; i < circle_points->viewCount(); ++i) {
        FLOAT_POINT p;
        circle_points->viewPointAt(i, p);
        p.set(static_cast<float>(centre.x) + k * p.x, static_cast<float>(centre.y) + k * p.y);
        circle_points->setPointAt(i, p);
    }
    setVertices(TRUE, circle_points);
}

void CIRCLE::constrainPoint(const FLOAT_POINT& pointer, FLOAT_POINT& result) {
    delta = FLOAT_POINT(anchor_point.x - pointer.x, anchor_point.y - pointer.y);
    // Pointer (3, 4) from anchor (0, 0) has distance 5, so r is 6 and the result (6, 6). The
    // result lies at or beyond the anchor on both axes whichever way the pointer went, which suits
    // a shape placed from its centre.
    std::int32_t r = truncateToInt32(static_cast<float>(std::hypot(delta.x, delta.y)));
    if (r != 0) r += 1;
    result.x = anchor_point.x + static_cast<float>(r);
    result.y = anchor_point.y + static_cast<float>(r);
}

// ---------------------------------------------------------------------------
// ELLIPSE

ELLIPSE::ELLIPSE() : CONSTRAINED_CUR(curveConstr()) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    delete template_points;
    template_points = newPointArray(ROUND_POINTS, "ELLIPSE::ELLIPSE( )");
    if (!template_points) return;
    FLOAT_POINT points[ROUND_POINTS];
    roundTemplatePoints(100.0f, 50.0f, points);
    template_points->setFromFloatPoints(points, ROUND_POINTS);
    setFromCenter(TRUE);
    setVertices(TRUE, template_points);
}

void ELLIPSE::setCenterSize(const LONG_POINT& centre, int width, int height) {
    ENGINE_ROUTINE;
    if (!template_points) {
        reportError(ELLIPSE_NO_TEMPLATE, MSG_ELLIPSE_NO_TEMPLATE, "ELLIPSE::setCenterSize( const LONG_POINT&, int, int )");
        return;
    }
    // The template is 200 wide and 100 high, hence 0.005 and 0.01. Width 400 around x = 10 gives m
    // = 2, and t.x = 100 lands on 10 - 20 + 220 = 210.
    const float m = static_cast<float>(width) * 0.005f, n = static_cast<float>(height) * 0.01f;
    const float cx = static_cast<float>(centre.x), cy = static_cast<float>(centre.y);
    for (std::int32_t i = 0; i < template_points->viewCount(); ++i) {
        FLOAT_POINT t;
        template_points->viewPointAt(i, t);
        const float sx = cx + t.x, sy = cy + t.y;
        FLOAT_POINT p(cx - m * cx + m * sx, cy - n * cy + n * sy);
        template_points->setPointAt(i, p);
    }
    setVertices(TRUE, template_points);
}
