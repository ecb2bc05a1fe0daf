// CONTROLLED_STR (class id 14, the polyline's body and links): the polyline
// or polygon the user builds vertex by vertex. Each press at a new position
// adds a vertex; a rubber band follows the pointer from the last vertex (and,
// for a polygon, back to the first); Shift bends the new segment to
// horizontal, vertical or 45 degrees; a double click, Enter or the exit event
// finishes. Shapes made directly from points are plain stored polylines: the
// construction machinery is then never used.
//
// States: idle -> first press (_startConstruction, first vertex) -> building
// (presses add vertices, motion and drags move the band, releases only end a
// press) -> finished (_terminateConstruction: the vertices become the vertex
// array) -> endConstruction (the closed flag is restored, working arrays
// freed). During construction the body's closed flag reads FALSE, the placed
// vertices are kept in `construction_points`, and the vertex link only
// borrows the arrays being shown (`rubber_points`, `segment_points`, the band
// last drawn); the shape owns them.
//
// Display: every band drawn is later erased with the very same points
// (inverting drawing), so once construction has finished nothing of the band
// is left on the canvases; the finished outline is drawn once outside stroke
// mode.
//
// Stroke mode (painting along the line): after each new vertex the outline
// is just the newest segment; the finished vertices are parked in the shape
// until endConstruction, which installs them with the box widened by
// 0.9999999 on the right and bottom.
//
// Process-wide (GeometryState): the last pointer position handled, reset to
// (-1.0, -1.123) when a construction ends; one construction at a time.
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// of the working arrays (a failed vertex keeps the band as it was).
#pragma once

#include <cstdint>

#include "engine/geometry/curves/polyline.h"

class CONTROLLED_STR : public POLYSTR {
public:
    static constexpr Otype CLASS_ID = 14;

    explicit CONTROLLED_STR(const ImplConstr& ic);
    CONTROLLED_STR(Boolean closed, const ImplConstr& ic);
    CONTROLLED_STR(Boolean closed, const LONG_POINT* points, int count, const ImplConstr& ic);
    CONTROLLED_STR(Boolean closed, const FLOAT_POINT* points, int count, const ImplConstr& ic);
    CONTROLLED_STR(Boolean closed, FLOAT_POINT** points, int count, const ImplConstr& ic);
    ~CONTROLLED_STR() override;

    void endConstruction() override;
    void handleEvent(MOTION_EVENT& event) override;
    void handleEvent(TYPE5_EVENT& event) override;
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) override;
    using POLYSTR::handleEvent;
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

    Boolean isConstructionStarted() const noexcept { return construction_started; }
    std::int32_t viewPlacedCount() const noexcept;
    const FLOAT_POINT_ARRAY* viewRubberPoints() const noexcept { return rubber_points; }
    const FLOAT_POINT_ARRAY* viewSegmentPoints() const noexcept { return segment_points; }

private:
    // The tail of every constructor: no vertex yet, knots allowed, class id 14.
    void registerClass();
    // Bends current_point to the last vertex (horizontal, vertical or 45
    // degrees).
    void applyShift() noexcept;
    static Boolean shiftIn(const Q418_EVENT& event) noexcept;
    void _startConstruction(const FLOAT_POINT& start);
    void __addVertex(const FLOAT_POINT& position);
    void __showPoint(const FLOAT_POINT& display_pt);
    void _terminateConstruction();
    // The vertex link := a (an array the shape owns; an owned vertex array
    // that was shown is deleted first).
    void showArray(FLOAT_POINT_ARRAY* a);
    // The vertex link forgets a borrowed array.
    void unborrow() noexcept;
    bool isBorrowed(const PERS_OBJECT* a) const noexcept;
    // Shows a and redraws the shape through its layer (inverting).
    void redrawWith(FLOAT_POINT_ARRAY* a);
    // Takes away the band last drawn.
    void eraseBand();

    FLOAT_POINT start_point;
    FLOAT_POINT shown_point;
    Boolean closed_when_done = FALSE;
    Boolean construction_ran = FALSE;
    FLOAT_POINT_ARRAY* segment_points = nullptr;  // owned, 2 points
    FLOAT_POINT_ARRAY* rubber_points = nullptr;   // owned
    FLOAT_POINT_ARRAY* shown_band = nullptr;      // owned: the band last drawn
    std::int32_t shown_count = 0;
    FLOAT_POINT_ARRAY* parked_points = nullptr;  // owned: stroke mode's finished vertices
    BBOX parked_box;
};
