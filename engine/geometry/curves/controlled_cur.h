// CONTROLLED_CUR (class id 17, the poly-curve's body and links): the smooth
// curve the user builds vertex by vertex. Each press at a new position adds a
// vertex of the interpolating curve; a preview of the curve's last section
// follows the pointer; moving with Shift and Alt held (first modifier word
// -1, second 16) makes the segment into the next vertex straight; a double
// click or Enter finishes. Curves made directly (brush settings, the shape
// calculus) are plain stored poly-curves: the construction machinery is then
// never used. The result keeps the interpolating form.
//
// States: idle -> first press (_startConstruction, first vertex) -> building
// (presses at new positions add vertices, motion moves the preview, releases
// end a press only) -> stopped by an exit event (presses add nothing and a
// double click or Enter does not finish, until an event of type 5) ->
// finished (_terminateConstruction: the vertices become the vertex array;
// completed TRUE) -> endConstruction frees the working arrays.
//
// Ownership: the placed vertices live in `construction_points` until the
// curve is finished. While it is built the vertex link only borrows the
// arrays being shown (`first_points`, `preview_points`, `stroke_points`):
// the curve owns them and frees each once, also when it is destroyed in the
// middle of a construction. The finished array is owned by the vertex link,
// or in stroke mode by `final_points` until endConstruction installs it.
//
// Preview (only with a rubber-band layer): an open curve shows its last
// three vertices and the pointer (the window W0, W1, W2, pointer, pointer);
// a closed one shows all its vertices, the pointer and the first vertices
// again, so that the drawn curve closes smoothly. Every preview drawn is
// taken away later by drawing the very same points again (inverting
// drawing); the finished curve is drawn once, and an open one is taken away
// again by endConstruction.
//
// Stroke mode (painting along the curve): after each new vertex the outline
// is the newly fixed section (four vertices, the last doubled), so that the
// painting follows the curve as it grows; endConstruction restores the whole
// curve as the outline.
//
// Failures: 1 "The process has run out of virtual memory" at the locations of
// the working arrays; every handler returns at once after a failed step.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geometry/curves/polyline.h"

class CONTROLLED_CUR : public POLYCUR {
public:
    static constexpr Otype CLASS_ID = 17;
    static constexpr std::int16_t WINDOW_SIZE = 5;

    explicit CONTROLLED_CUR(const ImplConstr& ic);
    CONTROLLED_CUR(Boolean closed, const ImplConstr& ic);
    ~CONTROLLED_CUR() override;

    void endConstruction() override;
    void handleEvent(MOTION_EVENT& event) override;
    void handleEvent(TYPE5_EVENT& event) override;
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) override;
    using POLYCUR::handleEvent;
    // A CONTROLLED_CUR filled by the poly-curve's copy.
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

    // ----- State for the tools and tests

    Boolean isConstructionStarted() const noexcept { return construction_started; }
    Boolean isStopped() const noexcept { return stopped; }
    Boolean isStraightNext() const noexcept { return straight_next; }
    std::int32_t viewPlacedCount() const noexcept;
    std::int32_t viewAddedCount() const noexcept { return added_count; }
    const FLOAT_POINT_ARRAY* viewPreviewPoints() const noexcept { return preview_points; }
    const FLOAT_POINT_ARRAY* viewStrokePoints() const noexcept { return stroke_points; }
    const FLOAT_POINT_ARRAY* viewFirstPoints() const noexcept { return first_points; }

private:
    void registerClass();
    // Straight into the next vertex: first word -1 and second 16.
    static Boolean straightIn(const Q418_EVENT& event) noexcept;
    bool isBorrowed(const PERS_OBJECT* a) const noexcept;
    // The vertex link forgets a borrowed array.
    void unborrow() noexcept;
    // The vertex link := a borrowed working array (null: none).
    void showBorrowed(FLOAT_POINT_ARRAY* a);
    // The vertex link := an owned array (the owned one shown before is
    // deleted).
    void showOwned(FLOAT_POINT_ARRAY* a);
    // With a rubber-band layer: the cached loops dropped and the shape drawn
    // again (inverting).
    void redrawNow();
    // Shows a and redraws it with its box.
    void exposeAndRedraw(FLOAT_POINT_ARRAY* a);
    // The provisional outline: `first_points` with `saved_bbox`.
    void installOutline();
    // No outline and an empty box (an owned vertex array of a finished curve
    // stays).
    void clearOutline();
    // Vertex i of the placed vertices, the oldest repeated in front when i
    // is negative.
    FLOAT_POINT placedAt(std::int32_t i) const;
    // stroke_points := the last count - 1 vertices with the last doubled
    // (count 4 or 5; the array replaced when its size differs); FALSE after
    // a failure.
    bool fillStrokeSection(std::int32_t count, const char* location);
    // stroke_points := the last four vertices.
    void fillLastFour();
    // Takes the preview last drawn away.
    void erasePreview();

    void _startConstruction(const FLOAT_POINT& first_point);
    void __addVertex(const FLOAT_POINT& point);
    void __updateRBandState(const FLOAT_POINT& tmp_point);
    // Draws the window as the preview.
    void __noteShapeChange();
    void _terminateConstruction();
    void freeWorkingArrays() noexcept;

    Boolean straight_next = FALSE;
    Boolean vertex_added = FALSE;
    Boolean pointer_moved = FALSE;
    Boolean stroke_pending = FALSE;
    std::int32_t added_count = 0;
    std::int16_t window_size = 0;
    std::uint32_t saved_strline = 0;
    std::unique_ptr<Boolean[]> window_flags;  // window_size of them
    BBOX saved_bbox;                          // (0, 0, -1, -1) until a preview is drawn
    std::unique_ptr<FLOAT_POINT[]> window_points;  // window_size of them
    FLOAT_POINT_ARRAY* final_points = nullptr;     // owned (stroke mode)
    FLOAT_POINT_ARRAY* first_points = nullptr;     // owned, borrowed by the vertex link
    FLOAT_POINT_ARRAY* stroke_points = nullptr;    // owned, borrowed by the vertex link
    FLOAT_POINT_ARRAY* preview_points = nullptr;   // owned, borrowed by the vertex link
    FLOAT_POINT last_motion;
    // The preview is on the canvases (drawn and not yet taken away).
    Boolean preview_drawn_ = FALSE;
    // Where the pointer stands in the closed preview (two entries at most).
    std::int32_t pointer_slots_[2] = {-1, -1};
    // A construction ran since the curve was made or last finished.
    Boolean ran_ = FALSE;
};

// Registers class id 17 with the class factory (called by
// registerGeometryClasses).
void registerControlledCurveClass();
