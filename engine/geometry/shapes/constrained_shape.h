// The constrained shapes: templates placed by dragging. CONSTRAINED_CUR
// (class id 16, the poly-curve's body and links) and CONSTRAINED_STR (class
// id 13, the polyline's body and links) keep a template point array and,
// while they are placed, map it into the box spanned by the press (the
// anchor) and the pointer, so that the shape grows and shrinks under the
// pointer. Neither adds anything to the stored form: a stored constrained
// shape is its base shape under its own class id.
//
// Placement (both):
//   - The press rounds its position (curve: trunc(x + 1); polyline:
//     trunc(x) + 1), sets `construction_in_progress` and positions once;
//     drags re-place the outline; the release finishes (the curve keeps the
//     outline of the last drag and turns into Bezier form, the polyline
//     places once more at the release, clamped to the picture's right and
//     bottom edges) and deletes the template.
//   - The constrained flag, or Shift in either modifier word of the event,
//     makes the box square (two-point polylines: horizontal, vertical or
//     45-degree lines); the from-centre flag makes the anchor the box's
//     centre.
//   - A placed polyline box covers the pixels from the press to the pointer
//     inclusive, its far edges 0.0001 short of the next pixel.
//   - While a rubber-band layer is set every placement redraws the shape
//     before (erasing) and after (drawing).
//   - A press on a shape without a template (a curve after its release)
//     is ignored: the vertices stay.
//   - A failed placement deletes the vertex array and leaves the template,
//     so the next event can place the shape again.
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// of the copies; placement failures of the layers (redraws) stay reported.
#pragma once

#include <cstdint>

#include "engine/geometry/curves/polyline.h"

class CONSTRAINED_CUR : public POLYCUR {
public:
    static constexpr Otype CLASS_ID = 16;

    // Empty shape, knots allowed; VERSION_CONTROL (16, 80, 36).
    explicit CONSTRAINED_CUR(const ImplConstr& ic);
    // As above, closed flag := closed, template := a copy of points (no
    // vertex array: the first placement makes it).
    CONSTRAINED_CUR(Boolean closed, FLOAT_POINT_ARRAY* points, const ImplConstr& ic);

    // Never an open curve.
    Boolean isOpen() override { return FALSE; }
    void handleEvent(TYPE5_EVENT& event) override;
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) override;
    using POLYCUR::handleEvent;
    // A copy of the class (a table copy reused while a graph copy runs),
    // filled by copyTo; its raster manager := mgr. is_new may be null.
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

    // The square rule (constrained flag or Shift) or the pointer rounded.
    virtual void constrainPoint(const FLOAT_POINT& pointer, FLOAT_POINT& result);
    // Maps the template into the box from the anchor to point.
    void _position(FLOAT_POINT& point);
    const FLOAT_BBOX& viewTemplateBBox() const noexcept { return template_bbox; }
    Boolean isInConstruction() const noexcept { return in_construction; }

protected:
    // Shift held in either modifier word of the event being handled.
    Boolean isShiftHeld() const noexcept;

    std::int32_t point_count = 0;
    FLOAT_POINT delta;
    FLOAT_POINT constrained_point;
    float template_width = 0.0f;
    float template_height = 0.0f;
    FLOAT_POINT reference_point;
    FLOAT_BBOX template_bbox;
    const Q418_EVENT* current_event = nullptr;

private:
    // The event position rounded as the press rounds it.
    static FLOAT_POINT rounded(const Q418_EVENT& event) noexcept;
    void positionAt(const Q418_EVENT& event, FLOAT_POINT point);
};

class CONSTRAINED_STR : public POLYSTR {
public:
    static constexpr Otype CLASS_ID = 13;

    // Empty shape; knots allowed unless loaded from a file; VERSION_CONTROL
    // (13, 72, 16).
    explicit CONSTRAINED_STR(const ImplConstr& ic);
    // Closed flag := closed; unless loaded, vertices := a copy of points;
    // template := another copy.
    CONSTRAINED_STR(Boolean closed, FLOAT_POINT_ARRAY* points, const ImplConstr& ic);
    // The vertices from the integer points; constrained flag := constrained;
    // template := a copy of the vertices.
    CONSTRAINED_STR(Boolean closed, const LONG_POINT* points, int count, Boolean constrained, const ImplConstr& ic);

    Boolean isOpen() override { return FALSE; }
    void handleEvent(TYPE5_EVENT& event) override;
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) override;
    using POLYSTR::handleEvent;
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

    void _position(FLOAT_POINT& point);
    const FLOAT_BBOX& viewTemplateBBox() const noexcept { return template_bbox; }
    Boolean isInConstruction() const noexcept { return in_construction; }

protected:
    Boolean isShiftHeld() const noexcept;
    // Makes the template from the vertices; FALSE after a failure.
    bool templateFromVertices(const char* location);

    FLOAT_BBOX template_bbox;
    FLOAT_POINT reference_point;
    FLOAT_POINT constrained_point;
    FLOAT_POINT delta;
    float edge_epsilon = 0.0f;
    float template_width = 0.0f;
    float template_height = 0.0f;
    std::int32_t point_count = 0;
    const Q418_EVENT* current_event = nullptr;

private:
    static FLOAT_POINT rounded(const Q418_EVENT& event) noexcept;
    void positionAt(const Q418_EVENT& event, FLOAT_POINT point);
};

// The load constructors of the stored vertex shapes (polyline, constrained, rectangle,
// controlled polyline, point set), registered with the class factory by
// registerGeometryClasses.
void registerVertexShapeClasses();
