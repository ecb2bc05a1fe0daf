// POLYPOINT (class id 47, kind 902): a point set. Its vertices are separate
// points, open, knots allowed and in stroke mode (fixed by every
// constructor, also for a set read from a file): no outline, no rubber band,
// no interior; its point path is its points. Painting uses it as a stroke
// geometry (each click, and each point reached while the button is held, is
// a place for the brush); other code uses a one-point set as a marker.
//
// Construction by events (one set at a time; the positions taken are
// process-wide in GeometryState):
//   idle -> first press: constructing, the press's point (truncated) added
//   -> further presses and the points the constructing operation reports
//   (type 9) are added; a press at the point added last adds nothing; exit
//   pauses taking points until an event of type 5 -> release (or a double
//   click, or the point limit reached) finishes: the points wait as the
//   finished points -> endConstruction makes them the vertices.
// While the set is built its vertex link shows the latest point through
// `cursor_points`, which the set owns; the link only borrows it.
//
// The point path is resumable and refuses a call after a completed pass
// until it is made ready again (-20202 "loadPointPath(...) has not been
// initialized").
//
// Failures: 1 "The process has run out of virtual memory" at the press or
// in duplicate; -20202; -9403 for a knot move without a picked knot.
#pragma once

#include <cstdint>

#include "engine/geometry/shapes/analytic_shape.h"

inline constexpr Status_Code POINT_SET_PATH_NOT_READY = -20202;
inline constexpr const char* MSG_POINT_SET_PATH_NOT_READY = "loadPointPath(...) has not been initialized";

class POLYPOINT : public ANALYTIC_SHAPE {
public:
    static constexpr Otype CLASS_ID = 47;

    explicit POLYPOINT(const ImplConstr& ic);
    POLYPOINT(const LONG_POINT* points, int n, const ImplConstr& ic);
    POLYPOINT(const FLOAT_POINT* points, int n, const ImplConstr& ic);
    // A new detached point set of the points; null when it cannot be made.
    static POLYPOINT* create(const FLOAT_POINT* points, int n);
    ~POLYPOINT() override;

    // Nothing: a point set has no outline to intersect.
    void initForIntersection(const LONG_POINT& anchor_pt) override;
    // The finished points become the vertices.
    void endConstruction() override;
    using ANALYTIC_SHAPE::loadRubberBand;
    // No rubber band: nothing delivered, complete.
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) override;
    void handleEvent(TYPE9_EVENT& event) override;
    void handleEvent(MOTION_EVENT& event) override;
    void handleEvent(TYPE5_EVENT& event) override;
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
    // The picked knot (isNearPoint) := pt; damage := the box of old and new.
    void moveKnotTo(const FLOAT_POINT& pt, BBOX& damage) override;
    // The box of the picked knot and pt widened by the size of a knot mark
    // (trunc(ceil(3 / rubber-band scale))); empty at scale 0.
    void compKnotMoveDamage(const FLOAT_POINT& pt, BBOX& damage) override;
    using ANALYTIC_SHAPE::deleteKnot;
    void deleteKnot(const FLOAT_POINT& pt, BBOX& damage, const Boolean flag) override;
    using ANALYTIC_SHAPE::addKnotBetween;
    // The last point as both start and end appends the new point.
    void addKnotBetween(const LONG_POINT& start_pt, const LONG_POINT& end_pt, const LONG_POINT& new_knot_pt,
                        BBOX& damage) override;
    void copyTo(GEOM_COMP* target) override;
    using ANALYTIC_SHAPE::loadPointPath;
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete) override;

    // The number of points after which a construction finishes (0 or less:
    // none), and whether the release finishes one without a limit. No
    // operation of the set changes them; tools and tests set them here.
    void setPointLimit(std::int32_t limit) noexcept { point_limit = limit; }
    void setFinishOnRelease(Boolean finish) noexcept { finish_on_release = finish; }
    std::int32_t viewPointLimit() const noexcept { return point_limit; }
    Boolean isConstructing() const noexcept { return constructing; }
    Boolean isPaused() const noexcept { return paused; }

private:
    // The tail of every constructor: kind 902, the fixed flags (open, knots
    // allowed, stroke mode), class id 47.
    void registerClass();
    void lendCursor() noexcept;
    void unlendCursor() noexcept;
    std::int32_t constructionCount() const noexcept;
    // The event's position, truncated, as the last position taken.
    static LONG_POINT takeEventPosition(const Q418_EVENT& event) noexcept;
    void _finishPoints();

    FLOAT_POINT_ARRAY* cursor_points = nullptr;    // owned
    FLOAT_POINT_ARRAY* finished_points = nullptr;  // owned
    Boolean paused = FALSE;
    Boolean constructing = FALSE;
    std::int32_t point_limit = 0;
    Boolean finish_on_release = TRUE;
};
