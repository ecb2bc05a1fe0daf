/*
 * Keeps a two-point line on top of the inherited vertex array. The constructor and both setEnds
 * forms go through _setEnds, which builds a new point array and hands it to setVertices. viewAngle
 * and fitInBox read the ends back from that array, and fitInBox changes them through the inherited
 * scale.
 */
#include "engine/geometry/shapes/straight_line.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* LOC_SET_ENDS = "STRAIGHT_LINE::_setEnds( LONG_POINT& start_pt, LONG_POINT& end_pt )";

}  // namespace

STRAIGHT_LINE::STRAIGHT_LINE()
    : CONSTRAINED_STR(ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    _setEnds(FLOAT_POINT(0.0f, 0.0f), FLOAT_POINT(50.0f, 50.0f));
}

void STRAIGHT_LINE::_setEnds(const FLOAT_POINT& start, const FLOAT_POINT& end) {
    ENGINE_ROUTINE;
    const FLOAT_POINT ends[2] = {start, end};
    FLOAT_POINT_ARRAY* points = newPointArray(2, LOC_SET_ENDS);
    if (!points) return;
    points->setPointAt(0, ends[0]);
    points->setPointAt(1, ends[1]);
    FLOAT_POINT_ARRAY* kept_template = template_points;
    template_points = nullptr;  // setVertices deletes a template it is not given
    setVertices(FALSE, points);
    // Put back before the status test, so a failed change keeps the template too.
    template_points = kept_template;
    if (statusFailed()) {
        delete points;
        return;
    }
    // The array is deleted here unless setVertices made it the line's own.
    if (viewVertices() != points) delete points;
    if (!template_points) template_points = copyPointArray(*viewVertices(), LOC_SET_ENDS);
}

void STRAIGHT_LINE::setEnds(const LONG_POINT& start, const LONG_POINT& end) {
    ENGINE_ROUTINE;
    _setEnds(FLOAT_POINT(static_cast<float>(start.x), static_cast<float>(start.y)),
             FLOAT_POINT(static_cast<float>(end.x), static_cast<float>(end.y)));
}

void STRAIGHT_LINE::setEnds(const FLOAT_POINT& start, const FLOAT_POINT& end) {
    ENGINE_ROUTINE;
    _setEnds(start, end);
}

void STRAIGHT_LINE::viewAngle(int* degrees) {
    ENGINE_ROUTINE;
    FLOAT_POINT a, b;
    viewVertexAt(0, a);
    viewVertexAt(1, b);
    if (statusFailed()) return;
    // Picture y grows downward, so it is negated: (0, 0) to (0, -10) gives dy = 10 and 90 degrees.
    const float dy = -(b.y - a.y);
    *degrees = static_cast<int>(std::atan2(dy, b.x - a.x) * 180.0f / 3.14159265358979f);
}

void STRAIGHT_LINE::fitInBox(const BBOX& box) {
    ENGINE_ROUTINE;
    if (viewNumVertices() != 2 || box.isEmpty()) return;
    FLOAT_POINT first;
    viewVertexAt(0, first);
    if (statusFailed()) return;
    const FLOAT_POINT c(static_cast<float>((box.left + box.right) / 2), static_cast<float>((box.top + box.bottom) / 2));
    const float dx = std::fabs(first.x - c.x), dy = std::fabs(first.y - c.y);
    if (dx < 0.1f && dy < 0.1f) return;
    const float w = static_cast<float>(box.viewWidth()), h = static_cast<float>(box.viewHeight());
    float f = 0.0f;
    if (dx < 0.1f) {
        f = h / (2.0f * dy);
    } else if (dy < 0.1f) {
        f = w / (2.0f * dx);
    } else {
        // With width 100, height 50, dx 25 and dy 5 the factors are 5 and 2; 2 wins and dx becomes
        // 50, half the width.
        f = std::min(h / (2.0f * dy), w / (2.0f * dx));
    }
    // Also turns away a factor that is not a number.
    if (!(f > 0.0f)) return;
    scale(f, f, c);
}
