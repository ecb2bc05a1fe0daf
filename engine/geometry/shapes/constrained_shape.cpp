// CONSTRAINED_CUR and CONSTRAINED_STR: templates placed by dragging.
#include "engine/geometry/shapes/constrained_shape.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/rectangle.h"

namespace {

// Places a template curve or polygon by dragging and registers the vertex shape classes. A down
// event fixes the anchor and makes the first placement; later events go through positionAt to
// _position, which works out a constrained corner, a reference point and an extent and passes them
// to _placeTemplate. The up event ends the construction and deletes the template, so a curve
// cannot be dragged a second time. Two flags guard the sequence: in_construction in the shape and
// construction_in_progress in the shared geometry state must both be set, or move and up events
// are ignored.
constexpr float EDGE_EPSILON = 0.0001f;

// How far an edge stays short of the pixel edge at `edge`: EDGE_EPSILON, or
// one float step where that is wider (from 2048 on), so that the edge does
// not round onto the pixel edge.
float edgeEpsilonAt(float edge, float epsilon) {
    // An epsilon of zero or less is passed through and so turns the shortening off.
    if (epsilon <= 0.0f) return epsilon;
    const float magnitude = std::fabs(edge);
    // Near 500 a float step is about 0.00003 and the epsilon of 0.0001 stays; near 1500 the step
    // is about 0.00012 and replaces it.
    return std::max(epsilon, std::nextafter(magnitude, INFINITY) - magnitude);
}

// Drops the fraction and stays a float: 2.7 becomes 2.
float truncated(float v) { return static_cast<float>(truncateToInt32(v)); }

bool differs(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x != b.x || a.y != b.y; }

Boolean shiftIn(const Q418_EVENT* event) {
    // Outside a placement current_event is null, and Shift then counts as not held.
    if (!event) return FALSE;
    return event->first_key == MODIFIER_SHIFT || event->second_key == MODIFIER_SHIFT ? TRUE : FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------
// CONSTRAINED_CUR

CONSTRAINED_CUR::CONSTRAINED_CUR(const ImplConstr& ic) : POLYCUR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setKnotsAllowed(TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

CONSTRAINED_CUR::CONSTRAINED_CUR(Boolean closed, FLOAT_POINT_ARRAY* points, const ImplConstr& ic)
    : CONSTRAINED_CUR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setBodyFlag(CLOSED_OFFSET, closed);
    // Takes its own copy, so the caller keeps its points. Only the template is set here; unlike
    // CONSTRAINED_STR, no vertices are installed yet.
    template_points = copyPointArray(*points, "CONSTRAINED_CUR::CONSTRAINED_CUR( Boolean, FLOAT_POINT_ARRAY *, Boolean, Boolean, ImplConstr )");
}

Boolean CONSTRAINED_CUR::isShiftHeld() const noexcept { return shiftIn(current_event); }

FLOAT_POINT CONSTRAINED_CUR::rounded(const Q418_EVENT& event) noexcept {
    return FLOAT_POINT(truncated(event.position.x + 1.0f), truncated(event.position.y + 1.0f));
}

void CONSTRAINED_CUR::constrainPoint(const FLOAT_POINT& pointer, FLOAT_POINT& result) {
    const FLOAT_POINT& a = anchor_point;
    // The shorter side sets the square and the pointer sets its direction: anchor (10, 10) and
    // pointer (30, 15) give (15, 15).
    if (isConstrained() || isShiftHeld()) {
        const float m = std::min(std::fabs(truncated(pointer.x - a.x)), std::fabs(truncated(pointer.y - a.y)));
        result.x = pointer.x < a.x ? truncated(a.x) - m : truncated(a.x) + m;
        result.y = pointer.y < a.y ? truncated(a.y) - m : truncated(a.y) + m;
        return;
    }
    // Without a constraint the pointer goes to the nearest whole coordinate: 12.4 becomes 12, 12.6
    // becomes 13.
    result.x = truncated(pointer.x + 0.5f);
    result.y = truncated(pointer.y + 0.5f);
}

// Maps the template onto the box between the anchor and the constrained pointer. delta is used
// twice: first as the raw drag direction that picks the reference corner, then as the extent to
// fill.
void CONSTRAINED_CUR::_position(FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = _beginPlacement(template_bbox, "CONSTRAINED_CUR::_position( const LONG_POINT& new_lr_pt )");
    if (!v) return;
    const std::int32_t n = template_points->viewCount();
    point_count = n;
    constrainPoint(point, constrained_point);
    // A pointer on the anchor or before it moves one further out, so the box keeps an extent:
    // anchor 11 and pointer 11 give 10.
    if (anchor_point.x >= constrained_point.x) constrained_point.x -= 1.0f;
    if (anchor_point.y >= constrained_point.y) constrained_point.y -= 1.0f;

    delta = FLOAT_POINT(point.x - anchor_point.x, point.y - anchor_point.y);
    const FLOAT_BBOX& tb = template_bbox;
    float W = tb.isEmpty() ? 0.0f : tb.right - tb.left;
    float H = tb.isEmpty() ? 0.0f : tb.bottom - tb.top;
    const float cx = (tb.left + tb.right) / 2.0f, cy = (tb.top + tb.bottom) / 2.0f;
    // From the centre, the drag covers only half of the shape, so W and H are halved to match.
    if (isFromCenter()) {
        reference_point = FLOAT_POINT(cx, cy);
        W /= 2.0f;
        H /= 2.0f;
    } else if (delta.x > 0 && delta.y > 0) {
        reference_point = FLOAT_POINT(tb.left, tb.top);
    } else if (delta.x < 0 && delta.y < 0) {
        reference_point = FLOAT_POINT(tb.right, tb.bottom);
        W = -W;
        H = -H;
    } else if (delta.x > 0 && delta.y < 0) {
        reference_point = FLOAT_POINT(tb.left, tb.bottom);
        H = -H;
    } else if (delta.x < 0 && delta.y > 0) {
        reference_point = FLOAT_POINT(tb.right, tb.top);
        W = -W;
    } else {
        // A pointer level with the anchor on either axis names no corner, so the centre is used.
        // The first placement of a down event comes here too, as its point is the anchor itself.
        reference_point = FLOAT_POINT(cx, cy);
        W /= 2.0f;
        H /= 2.0f;
    }
    delta = FLOAT_POINT(constrained_point.x - anchor_point.x, constrained_point.y - anchor_point.y);
    // A flat template must not pass on a size of zero.
    if (W == 0.0f) W = 1.0f;
    if (H == 0.0f) H = 1.0f;
    template_width = W;
    template_height = H;
    FLOAT_POINT origin = anchor_point;
    // A forward drag takes in the anchor's own pixel: anchor 11 and corner 15 give origin 10 and
    // extent 5. A backward drag starts at 11 and covers that pixel already.
    if (delta.x > 0) {
        delta.x += 1.0f;
        origin.x -= 1.0f;
    }
    if (delta.y > 0) {
        delta.y += 1.0f;
        origin.y -= 1.0f;
    }
    _placeTemplate(v, origin, reference_point, delta, W, H, W < 0 && H < 0);
}

// The event is only borrowed: isShiftHeld reads it during the placement, and the reset leaves no
// pointer to an event that has ended. The point is a copy, so _position cannot change the
// caller's.
void CONSTRAINED_CUR::positionAt(const Q418_EVENT& event, FLOAT_POINT point) {
    current_event = &event;
    _position(point);
    current_event = nullptr;
}

void CONSTRAINED_CUR::handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!template_points) return;  // a curve placed already: nothing to map
    GeometryState& state = geometryState();
    state.construction_in_progress = TRUE;
    // The old vertices go before the first placement and are not brought back if it fails.
    _installVertices(nullptr);
    current_point = rounded(event);
    anchor_point = last_point = current_point;
    in_construction = TRUE;
    positionAt(event, current_point);
    // Both flags are withdrawn, so later moves are ignored. The template stays, and a new down
    // event can start again.
    if (statusFailed()) {
        in_construction = FALSE;
        state.construction_in_progress = FALSE;
    }
}

void CONSTRAINED_CUR::handleEvent(DRAG_EVENT& event) {
    ENGINE_ROUTINE;
    if (!geometryState().construction_in_progress || !in_construction) return;
    const FLOAT_POINT p = rounded(event);
    // Moves within one pixel are skipped. Pressing Shift without moving therefore has no effect
    // until the next change of pixel.
    if (!differs(p, last_point)) return;
    positionAt(event, p);
    last_point = p;
}

void CONSTRAINED_CUR::handleEvent(TYPE5_EVENT& event) {
    ENGINE_ROUTINE;
    if (!in_construction || !geometryState().construction_in_progress) return;
    // The position is taken unrounded here, and last_point then holds that raw value for the next
    // comparison.
    if (!differs(event.position, last_point)) return;
    positionAt(event, event.position);
    last_point = event.position;
}

void CONSTRAINED_CUR::handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!in_construction || !geometryState().construction_in_progress) return;
    if (!differs(event.position, last_point)) return;
    positionAt(event, event.position);
    last_point = event.position;
}

// The event's own position is not used: the shape stays where the last placement put it.
void CONSTRAINED_CUR::handleEvent(UP_EVENT&, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    GeometryState& state = geometryState();
    if (!state.construction_in_progress || !in_construction) return;
    state.construction_in_progress = FALSE;
    changeToBezierCurve();
    // On failure the template and in_construction remain, but moves are ignored because
    // construction_in_progress is already FALSE.
    if (statusFailed()) return;
    // Must follow the change to a Bezier curve, so that the box fits the final shape.
    _updateBBox();
    delete template_points;
    template_points = nullptr;
    template_bbox = FLOAT_BBOX();
    in_construction = FALSE;
    *is_geom_completed_ptr = TRUE;
}

// Neither a multi-click nor a key ends the construction; only the up event reports completion.
void CONSTRAINED_CUR::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_geom_completed_ptr) { *is_geom_completed_ptr = FALSE; }
void CONSTRAINED_CUR::handleEvent(VL_KEY_EVENT&, Boolean* is_geom_completed_ptr) { *is_geom_completed_ptr = FALSE; }

void CONSTRAINED_CUR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<CONSTRAINED_CUR>(out, mgr, is_new,
                                  "CONSTRAINED_CUR::duplicate( GEOM_COMP **\t\t\t\t\t     constrained_cur_ptr_ptr)");
}

// ---------------------------------------------------------------------------
// CONSTRAINED_STR

CONSTRAINED_STR::CONSTRAINED_STR(const ImplConstr& ic) : POLYSTR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // An object that has a file keeps the flag as it is.
    if (!viewFile()) setKnotsAllowed(TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

CONSTRAINED_STR::CONSTRAINED_STR(Boolean closed, FLOAT_POINT_ARRAY* points, const ImplConstr& ic)
    : CONSTRAINED_STR(ic) {
    ENGINE_ROUTINE;
    constexpr const char* location = "CONSTRAINED_STR::CONSTRAINED_STR( Boolean, FLOAT_POINT_ARRAY *, Boolean, Boolean, ImplConstr )";
    if (statusFailed()) return;
    setBodyFlag(CLOSED_OFFSET, closed);
    // The points also become vertices at once, so the shape exists before any drag. Vertices and
    // template are separate copies, because the template is deleted at the end of the placement.
    if (!viewFile()) {
        FLOAT_POINT_ARRAY* v = copyPointArray(*points, location);
        if (!v) return;
        _installVertices(v);
        _updateBBox();
    }
    template_points = copyPointArray(*points, location);
    // Without a template the vertices are taken back too, so a failure leaves no half-built shape.
    if (!template_points) _installVertices(nullptr);
}

CONSTRAINED_STR::CONSTRAINED_STR(Boolean closed, const LONG_POINT* points, int count, Boolean constrained,
                                 const ImplConstr& ic)
    : CONSTRAINED_STR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setVertices(points, count, closed);
    if (statusFailed()) return;
    setConstrained(constrained);
    setKnotsAllowed(TRUE);
    templateFromVertices("CONSTRAINED_STR::CONSTRAINED_STR( Boolean, LONG_POINT *, int, Boolean, ImplConstr )");
}

// Returns true also when there are neither vertices nor a template, so success does not promise a
// template. The down handler tests for that separately.
bool CONSTRAINED_STR::templateFromVertices(const char* location) {
    ENGINE_ROUTINE;
    if (template_points || !viewVertices()) return true;
    template_points = copyPointArray(*viewVertices(), location);
    return template_points != nullptr;
}

Boolean CONSTRAINED_STR::isShiftHeld() const noexcept { return shiftIn(current_event); }

FLOAT_POINT CONSTRAINED_STR::rounded(const Q418_EVENT& event) noexcept {
    return FLOAT_POINT(truncated(event.position.x) + 1.0f, truncated(event.position.y) + 1.0f);
}

// Differs from the curve version: two points are treated as a line with exact ends, and other
// shapes as a box whose edges stop just short of the pixel edge.
void CONSTRAINED_STR::_position(FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = _beginPlacement(template_bbox, "CONSTRAINED_STR::_position( LONG_POINT& new_point )");
    if (!v) return;
    const std::int32_t n = template_points->viewCount();
    point_count = n;
    const FLOAT_POINT& a = anchor_point;
    if (isConstrained() || isShiftHeld()) {
        const float da = std::fabs(point.x - a.x), db = std::fabs(point.y - a.y);
        const float m = std::min(da, db);
        const float sx = point.x < a.x ? -1.0f : 1.0f, sy = point.y < a.y ? -1.0f : 1.0f;
        // A constrained line goes horizontal, vertical or diagonal, whichever fits the drag: 20
        // across and 5 down is horizontal, 20 across and 15 down becomes a diagonal of 15 each
        // way.
        if (n == 2 && 2.0f * db <= da) {
            constrained_point = FLOAT_POINT(point.x, a.y);
        } else if (n == 2 && 2.0f * da <= db) {
            constrained_point = FLOAT_POINT(a.x, point.y);
        } else {
            constrained_point = FLOAT_POINT(a.x + sx * m, a.y + sy * m);
        }
    } else {
        constrained_point = point;
    }
    // A line keeps its end points; other shapes move one out, so they do not collapse on the
    // anchor.
    if (n != 2) {
        if (a.x >= constrained_point.x) constrained_point.x -= 1.0f;
        if (a.y >= constrained_point.y) constrained_point.y -= 1.0f;
    }
    const FLOAT_BBOX& tb = template_bbox;
    float W = tb.isEmpty() ? 0.0f : tb.right - tb.left;
    float H = tb.isEmpty() ? 0.0f : tb.bottom - tb.top;
    if (isFromCenter()) {
        reference_point = FLOAT_POINT((tb.left + tb.right) / 2.0f, (tb.top + tb.bottom) / 2.0f);
        W /= 2.0f;
        H /= 2.0f;
    } else {
        // The reference is the top left corner for every drag direction and W and H stay positive,
        // so only delta carries the direction.
        reference_point = FLOAT_POINT(tb.left, tb.top);
    }
    delta = FLOAT_POINT(constrained_point.x - a.x, constrained_point.y - a.y);
    // Sizes below 1 are raised to 1, which covers the zero height of a horizontal line.
    if (W < 1.0f) W = 1.0f;
    if (H < 1.0f) H = 1.0f;
    template_width = W;
    template_height = H;
    FLOAT_POINT origin = a;
    // The placed box: from a pixel edge to just short of another one. Its
    // edges are exact here; the template's map may round across them.
    FLOAT_BBOX edges;
    if (n != 2) {
        const FLOAT_POINT& c = constrained_point;
        // Anchor 11 and corner 15 give origin 10, extent 4.9999 and edges 10 to 14.9999.
        // Backwards, anchor 11 and corner 4 give origin 10.9999, extent -6.9999 and edges 4 to
        // 10.9999. In both cases the right edge stays short of the next pixel.
        if (delta.x > 0) {
            const float e = edgeEpsilonAt(c.x, edge_epsilon);
            origin.x -= 1.0f;
            delta.x = delta.x + 1.0f - e;
            edges.left = a.x - 1.0f;
            edges.right = c.x - e;
        } else {
            const float e = edgeEpsilonAt(a.x, edge_epsilon);
            origin.x -= e;
            delta.x += e;
            edges.left = c.x;
            edges.right = a.x - e;
        }
        if (delta.y > 0) {
            const float e = edgeEpsilonAt(c.y, edge_epsilon);
            origin.y -= 1.0f;
            delta.y = delta.y + 1.0f - e;
            edges.top = a.y - 1.0f;
            edges.bottom = c.y - e;
        } else {
            const float e = edgeEpsilonAt(a.y, edge_epsilon);
            origin.y -= e;
            delta.y += e;
            edges.top = c.y;
            edges.bottom = a.y - e;
        }
    }
    // The edges describe a box that starts at the anchor, so they do not apply to a shape that
    // grows from its centre; for a line they are not filled in at all.
    const bool snap = n != 2 && !isFromCenter() && edge_epsilon > 0.0f;
    _placeTemplate(v, origin, reference_point, delta, W, H, false, snap ? &edges : nullptr);
}

void CONSTRAINED_STR::positionAt(const Q418_EVENT& event, FLOAT_POINT point) {
    current_event = &event;
    _position(point);
    current_event = nullptr;
}

void CONSTRAINED_STR::handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    // Must run before the vertices are removed below, since they may be the only source of the
    // template.
    if (!templateFromVertices("CONSTRAINED_STR::handleEvent( DOWN_EVENT&, Boolean * )")) return;
    if (!template_points) return;  // nothing to place
    GeometryState& state = geometryState();
    state.construction_in_progress = TRUE;
    current_point = rounded(event);
    anchor_point = last_point = current_point;
    in_construction = TRUE;
    // Set before the first placement, which already uses it to shorten the box.
    edge_epsilon = EDGE_EPSILON;
    _installVertices(nullptr);
    positionAt(event, current_point);
    if (statusFailed()) {
        in_construction = FALSE;
        state.construction_in_progress = FALSE;
    }
}

void CONSTRAINED_STR::handleEvent(DRAG_EVENT& event) {
    ENGINE_ROUTINE;
    if (!geometryState().construction_in_progress || !in_construction) return;
    // Each drag event places the shape anew, even at the same point, so a change of Shift takes
    // effect without a move.
    positionAt(event, rounded(event));
}

void CONSTRAINED_STR::handleEvent(TYPE5_EVENT& event) {
    ENGINE_ROUTINE;
    if (!in_construction || !geometryState().construction_in_progress) return;
    positionAt(event, event.position);
}

void CONSTRAINED_STR::handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!in_construction || !geometryState().construction_in_progress) return;
    positionAt(event, event.position);
}

void CONSTRAINED_STR::handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    GeometryState& state = geometryState();
    if (!state.construction_in_progress || !in_construction) return;
    // Unlike the curve, the release point counts: it is rounded, limited to the picture and placed
    // once more. In a picture 800 wide, a release at 900.4 ends at 800.
    FLOAT_POINT p = rounded(event);
    std::int32_t width = 0, height = 0;
    if (state.host && state.host->viewCurrentPictureSize(&width, &height)) {
        // Only the far edges: a release beyond the left or top is kept.
        p.x = std::min(p.x, static_cast<float>(width));
        p.y = std::min(p.y, static_cast<float>(height));
    }
    positionAt(event, p);
    if (statusFailed()) {
        state.construction_in_progress = FALSE;  // the template stays
        return;
    }
    state.construction_in_progress = FALSE;
    // The box is taken from the final placement, before the template is given up.
    _updateBBox();
    delete template_points;
    template_points = nullptr;
    in_construction = FALSE;
    *is_geom_completed_ptr = TRUE;
}

void CONSTRAINED_STR::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_geom_completed_ptr) { *is_geom_completed_ptr = FALSE; }
void CONSTRAINED_STR::handleEvent(VL_KEY_EVENT&, Boolean* is_geom_completed_ptr) { *is_geom_completed_ptr = FALSE; }

void CONSTRAINED_STR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<CONSTRAINED_STR>(out, mgr, is_new, "CONSTRAINED_STR::duplicate( GEOM_COMP ** )");
}

// ---------------------------------------------------------------------------
// Registration

void registerVertexShapeClasses() {
    // Each entry ties a class id to a function that builds an empty object from an ImplConstr and
    // returns null when memory runs out. The other two arguments are not used.
    PERS_CLASS_FACTORY::registerClass(POLYSTR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) POLYSTR(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(POLYCUR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) POLYCUR(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(CONSTRAINED_STR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONSTRAINED_STR(ic);
                                      });
    // Circles and ellipses have no entry of their own; they are stored under this id and come back
    // as plain CONSTRAINED_CUR objects.
    PERS_CLASS_FACTORY::registerClass(CONSTRAINED_CUR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONSTRAINED_CUR(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(CONTROLLED_STR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONTROLLED_STR(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(RECTANGLE::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) RECTANGLE(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(POLYPOINT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) POLYPOINT(ic);
                                      });
}
