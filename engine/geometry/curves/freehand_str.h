// FREEHAND_STR (class id 12, kind 0): the polyline the user draws by
// dragging. Every pointer position reported while the button is held becomes
// a vertex when it lies more than one unit from the last one (every event,
// also without movement, when the session samples continuously). It is the
// stroke of the freehand painting tools, the outline of the lasso (a closed
// stroke) and of region growing.
//
// Stored body (body offsets, 76 bytes): the 72 of ANALYTIC_SHAPE, then
//   72  1  has opacities: link 4 holds one opacity per vertex
//   73  3  not used (0)
// Links: 1 to 3 as ANALYTIC_SHAPE; 4 the opacities (the pen pressures), a
// PERS_SHORT_ARRAY (OPACITY_ARRAY, SHORT_ARRAY, class id 236) of 16-bit
// values, or none.
//
// States: idle -> press (drawing: the construction points collect every
// accepted sample, the vertex array is a two-point segment holding the
// previous and the newest sample, the body reads open) -> drags, type-5 and
// exit events add samples -> release (the samples become `finished_points`;
// a closed stroke shows its closing segment) -> endConstruction (the samples
// become the vertices, the closed flag comes back). A new press discards the
// previous vertices. onConstructionHook1 takes the newest sample back.
//
// Shift (either modifier word 16) locks the stroke to an axis: the first
// movement after Shift is pressed chooses horizontal (|dx| > |dy|) or
// vertical, and later samples keep the other coordinate; an event without
// Shift frees the axis. Drags of the lasso tool (tool code 153) are never
// locked.
//
// Pressure mode (the session's "Pressure" preference with pressure input):
// the press also makes an opacity list parallel to the construction points
// and a two-entry opacity array in link 4 parallel to the segment; every
// accepted sample adds the opacity 255 to both; type-5 and exit events mark
// the stroke as carrying opacities, and a release then finishes the
// opacities with the points. Outside pressure mode nothing of this exists.
//
// Rubber band: the construction points (while drawn) or the vertices, in
// canvas pixels. While the stroke is drawn a call delivers only the samples
// added since the previous call, as pairs (previous point, new point), so a
// long stroke costs each event one segment; the rubber-band layer's restart
// flag, or a change of `construction_in_progress`, starts from the first
// point again. The loader's position is process-wide (GeometryState): one
// stroke is drawn at a time.
//
// Failures: 1 "The process has run out of virtual memory" at the handlers'
// locations (the partial construction data are deleted and
// `construction_in_progress` is cleared); -2202 "Ordinal out of bounds" from
// viewOpacityListAt beyond the opacities.
#pragma once

#include <cstdint>

#include "engine/geometry/curves/polyline.h"

class OPACITY_LIST;

class FREEHAND_STR : public POLYSTR {
public:
    static constexpr Otype CLASS_ID = 12;
    static constexpr std::uint32_t BODY_SIZE = 76;
    static constexpr std::uint32_t LINK_SIZE = 20;
    static constexpr std::size_t HAS_OPACITIES_OFFSET = 72;
    static constexpr int OPACITY_LINK = 4;
    // Samples closer than this to the last one are dropped.
    static constexpr float SAMPLE_DISTANCE = 1.0f;
    static constexpr std::int16_t SAMPLE_OPACITY = 255;

    // A stroke read from a file keeps its body and links; a fresh one is
    // open, not in stroke mode, without opacities. VERSION_CONTROL (12, 76,
    // 20).
    explicit FREEHAND_STR(const ImplConstr& ic);
    // The same with the closed flag of a fresh stroke := closed.
    FREEHAND_STR(Boolean closed, const ImplConstr& ic);
    // Link 4, the working arrays and lists go (link 4 by the rule of the
    // other links: once the file unloaded the stroke it is the file's).
    ~FREEHAND_STR() override;

    // ----- Drawing by events (completion FALSE unless stated)

    // Starts a stroke at the event position (open while drawn).
    void handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) override;
    // A sample while the stroke is drawn.
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(TYPE5_EVENT& event) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) override;
    // Ends the drawing: the samples wait in `finished_points`; completed
    // TRUE.
    void handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) override;
    using POLYSTR::handleEvent;
    // Takes the newest sample back while the stroke is drawn.
    void onConstructionHook1() override;
    // in_construction := FALSE, then endConstruction.
    void onConstructionHook2() override;
    // The finished samples become the vertices (and their opacities link 4);
    // the closed flag comes back. Nothing changes on a stroke that was not
    // drawn since it was made or last finished.
    void endConstruction() override;

    // ----- Output

    // See the top of the file.
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) override;
    using POLYSTR::loadRubberBand;
    // A new FREEHAND_PATH_ITERATOR on the stroke (the caller owns it and
    // deletes it before the stroke); 1 when it cannot be made.
    POINT_PATH_ITERATOR* createPointPathIterator(Boolean is_continuous_spray) override;

    // ----- The stroke as its dab walk reads it: the samples (and their
    // opacities) while this stroke is drawn, else the vertex array (and link 4)

    std::int32_t viewWalkVertexCount();
    // 0 without opacities.
    std::int32_t viewWalkPressureCount();
    // Vertex i (below the vertex count) and, when pressure is not null, its
    // opacity (0 past the opacities). Between beginWalkReads and
    // endWalkReads (with no change of the stroke between them) a read of the
    // samples at the position of the previous read or the next one costs
    // O(1); other reads search the lists.
    void beginWalkReads() noexcept { walk_read_index_ = -1; }
    void endWalkReads() noexcept { walk_read_index_ = -1; }
    void viewWalkVertexAt(std::int32_t i, FLOAT_POINT& point, std::int16_t* pressure);
    // The current position: a dab's truncated position, its sequence number
    // as leading word (viewSrcPoint reads it).
    void setCurrentPosition(const LONG_POINT& position) noexcept { src_point_ = position; }

    // ----- Opacities and copies

    std::int32_t viewNumOpacityLists() override { return 0; }
    // The opacity of sample ord while the stroke is drawn in pressure mode;
    // -2202 past the samples (and always without an opacity list).
    void viewOpacityListAt(Ordinal ord, std::int16_t** pressure_ptr_ptr) override;
    Boolean hasOpacityLists() override;
    // A new FREEHAND_STR filled by copyTo.
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
    // To another FREEHAND_STR: link 4 copied whenever this stroke has one
    // (none otherwise) and the has-opacities flag; then the vertex shape's
    // copy. 1 when the copy cannot be made (the target's link 4 := none).
    void copyTo(GEOM_COMP* target) override;
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;

    // ----- State for the tools and tests

    OPACITY_ARRAY* viewOpacities() const noexcept;
    std::int32_t viewSampleCount() const noexcept;
    const FLOAT_POINT_ARRAY* viewFinishedPoints() const noexcept { return finished_points; }
    float viewAxisLockX() const noexcept { return axis_lock_x; }
    float viewAxisLockY() const noexcept { return axis_lock_y; }
    Boolean isDrawing() const noexcept;

private:
    void registerClass();
    void setHasOpacities(Boolean value) noexcept { setBodyFlag(HAS_OPACITIES_OFFSET, value); }
    static Boolean shiftIn(const Q418_EVENT& event) noexcept;
    static bool pressureMode() noexcept;
    // Link 4 := a (the old one deleted unless it is a).
    void installOpacities(OPACITY_ARRAY* a);
    // The segment array (link 2 while drawing), null without one.
    FLOAT_POINT_ARRAY* segment() const noexcept { return viewVertices(); }
    // When a rubber-band layer is set: the cached loops dropped and the
    // stroke redrawn.
    void redrawStroke();
    // Deletes the construction data after a failure and reports 1 at
    // location (unless a failure is already reported).
    void failDrawing(const char* location);
    void _addSample(const FLOAT_POINT& p);
    void _constrainToAxis() noexcept;
    void freeAxis() noexcept { axis_lock_x = axis_lock_y = -1.0f; }
    // The sample of a drag, type-5 or exit event; lock TRUE applies Shift.
    void sampleAt(const Q418_EVENT& event, bool lock);
    void finishUp(bool with_opacities, const char* location, Boolean* is_geom_completed_ptr);

    OPACITY_LIST* opacity_list = nullptr;  // owned
    FLOAT_POINT previous_segment_start;
    Boolean closed_when_done = FALSE;
    FLOAT_POINT_ARRAY* finished_points = nullptr;  // owned
    OPACITY_ARRAY* finished_opacities = nullptr;   // owned
    Boolean accept_every_event = FALSE;
    float axis_lock_x = -1.0f;
    float axis_lock_y = -1.0f;
    // A press came since the stroke was made or last finished.
    Boolean drawn_ = FALSE;
    // The walk's reads of the samples: the one the lists' cursors were left
    // on (first) and the one before it, each with its point and opacity
    // (has pressure: read from the opacities, whose cursor was then on it).
    // walk_read_index_ < 0: none kept.
    struct WALK_SAMPLE {
        std::int32_t index = -2;
        FLOAT_POINT point;
        std::int16_t pressure = 0;
        Boolean has_pressure = FALSE;
    };
    void readSample(std::int32_t i, FLOAT_POINT& point, std::int16_t* pressure);
    std::int32_t walk_read_index_ = -1;
    WALK_SAMPLE walk_reads_[2];
};

// Registers class id 12 with the class factory (called by
// registerGeometryClasses).
void registerFreehandStrokeClass();
