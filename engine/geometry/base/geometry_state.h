// The process-wide state of the shape code, and what the shape code asks of
// the layers above it.
//
// GEOMETRY_HOST: the few calls the shapes make upward: the busy indicator
// advanced by the loaders, the current picture (transforms are recorded only
// while there is one and it is not importing an animation; masks kept by a
// region are made with its raster manager), the raster manager of temporary
// masks, and the redraws of the rubber-band layer that shows a shape. The session installs itself as
// the host when it is made and removes itself when it goes; without a host
// the busy indicator and the redraws do nothing and there is no current
// picture.
//
// GeometryState: everything the shape code keeps process-wide, in one place
// that can be reset (tests reset it between cases): the host; the
// `construction_in_progress` flag set by a shape while it is being built
// interactively (one shape at a time); the last knot pick; and one traversal
// position per kind of resumable loader, so that only one traversal of a kind
// runs at a time. A loader's position belongs to the shape named as its
// owner; another shape starting that kind of traversal takes it over.
//
// One thread at a time drives the engine; nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/engine_types.h"

class BEZIER_CURVE;
class BRED;
class GEOM_COMP;
class Q418_CANVAS;
struct FLOAT_POINT;
struct Q418_EVENT;
class LOOP;
class OP_RASTER_MGR;
class RBAND_REND_LAYER;

class GEOMETRY_HOST {
public:
    virtual ~GEOMETRY_HOST() = default;

    // Advances the busy indicator; a failure (the user stopped the work) is
    // left on the status stack.
    virtual void updateBeachBall() = 0;
    // FALSE when there is no current picture; otherwise TRUE, and
    // *importing_animation tells whether the picture is importing an
    // animation file.
    virtual Boolean viewCurrentPictureState(Boolean* importing_animation) = 0;
    // The layer draws the shape again on every canvas (erasing what it drew
    // before); with recompute TRUE the shape's rubber-band loading is ended
    // first.
    virtual void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) = 0;
    // The layer draws or takes away the shape's knots on every canvas.
    virtual void redrawKnots(RBAND_REND_LAYER* layer, GEOM_COMP* shape) = 0;
    // The raster manager of the current picture (masks a region keeps are
    // made with it); FALSE when there is no current picture.
    virtual Boolean viewPictureRasterMgr(OP_RASTER_MGR** mgr) {
        *mgr = nullptr;
        return FALSE;
    }
    // The raster manager of temporary masks (the scratch folder's); null
    // keeps them in memory. A failure is left on the status stack.
    virtual void viewTemporaryRasterMgr(OP_RASTER_MGR** mgr) { *mgr = nullptr; }
    // The fast-mode reduction factor of the current picture (masks work on
    // reduced copies of their pixels from 2 on); FALSE when there is no
    // current picture.
    virtual Boolean viewCurrentFastModeFactor(std::int32_t* factor) {
        *factor = 0;
        return FALSE;
    }
    // TRUE while the current picture's updates are suspended (an interactive
    // edit is under way): masks then transform their outlines only and
    // resample when the edit ends.
    virtual Boolean areUpdatesSuspended() { return FALSE; }
    // The size of the current picture in pixels; FALSE when there is none.
    virtual Boolean viewCurrentPictureSize(std::int32_t* width, std::int32_t* height) {
        (void)width;
        (void)height;
        return FALSE;
    }
    // The stroke settings of the session: pressure input is on (the
    // "Pressure" preference and the pressure-input word), every pointer event
    // is a stroke sample (the painting operation's continuous setting), and
    // the code of the current tool (0 none).
    virtual Boolean isPressureMode() const { return FALSE; }
    virtual Boolean isSamplingContinuous() const { return FALSE; }
    virtual std::int32_t viewCurrentToolCode() const { return 0; }

    // ----- What a shape that shows helpers of its own (the interactive
    // Bezier curve) asks. Without a host's answer: nothing is drawn, there
    // is no edit window, the zoom factor is 1 and no tool is current.

    // Registers a shape with the layer under a kind and draws it (with its
    // knots when they are shown); the shape then has the layer.
    virtual void addShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) {
        (void)layer, (void)shape, (void)kind;
    }
    // Erases the shape (and its knots when drawn) and takes it out of the
    // layer; the shape then has no layer.
    virtual void removeShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Ordinal kind) {
        (void)layer, (void)shape, (void)kind;
    }
    // Toggles a 5-pixel dot at a point in screen units on every canvas.
    virtual void invertDot(RBAND_REND_LAYER* layer, const FLOAT_POINT& point) { (void)layer, (void)point; }
    // The session's current edit window and its canvas (either may be null).
    virtual void viewCurrentEditWindow(BRED** bred, Q418_CANVAS** canvas) {
        *bred = nullptr;
        *canvas = nullptr;
    }
    // The canvas's zoom factor: picture units per screen pixel.
    virtual float viewZoomFactor(Q418_CANVAS* canvas) {
        (void)canvas;
        return 1.0f;
    }
    // The kind of the tool manager's current operation (0 none); the
    // temporary tools are 76 and 77 (zoom) and 81 (pan).
    virtual std::int16_t viewCurrentToolKind() { return 0; }
    // Performs the current (zoom) tool on the current edit window.
    virtual void performCurrentTool() {}
    // Passes a press, drag or release (event types 1, 4, 2) to the current
    // (pan) tool with the edit window.
    virtual void passEventToCurrentTool(Otype event_type, Q418_EVENT& event, BRED* bred) {
        (void)event_type, (void)event, (void)bred;
    }
    // Refreshes what the canvas shows.
    virtual void refreshCanvas(Q418_CANVAS* canvas) { (void)canvas; }

    // The anti-alias preference new selection regions take.
    virtual Boolean viewAntialiasPreference() const { return FALSE; }
};

// Where a resumable traversal stands: the shape walking, whether it has
// delivered its last portion, and the walk's own counters.
struct LOADER_POSITION {
    const GEOM_COMP* owner = nullptr;
    Boolean done = FALSE;
    std::int32_t loop = 0;
    std::int32_t index = 0;
    std::int32_t step = 0;
    float carry = 0.0f;
};

struct GeometryState {
    GEOMETRY_HOST* host = nullptr;

    // Set while a shape is being built interactively.
    Boolean construction_in_progress = FALSE;

    // The last knot found by a pick: its shape and index (-1 none), and
    // whether the next knot move is the first after the pick.
    const GEOM_COMP* picked_shape = nullptr;
    std::int32_t picked_knot = -1;
    Boolean knot_picked = FALSE;

    // One position per kind of loader, in the order of the shape's loaders.
    LOADER_POSITION point_path;
    LOADER_POSITION interior;
    LOADER_POSITION rubber_band;
    LOADER_POSITION knots;
    // The rubber-band loader of a loop list.
    LOADER_POSITION loop_rubber_band;
    // The next vertex of the polyline path being written (PostScript).
    std::int32_t polyline_path_index = 0;
    // The Bezier curve's point-path export (one at a time in the process):
    // the polyline being handed out (null while idle) and the element to
    // continue at (its element count: only the end point is left).
    std::unique_ptr<LOOP> bezier_path_loop;
    std::int32_t bezier_path_resume = 0;
    // The element at which the last Bezier rubber band stopped (-1 none).
    std::int32_t bezier_rband_resume = -1;
    // The curve the Bezier line's point path exports through (null while
    // idle).
    std::unique_ptr<BEZIER_CURVE> bezier_line_curve;

    // The point path of the vertex shapes: the distance between emitted
    // points in vertex steps, and the distance carried from the last vertex.
    float path_step = 0.0f;
    float path_carry = 0.0f;
    // The point set being built (one at a time): the last event position
    // taken and the last point added (integer points with leading words),
    // and its point path: cursor, end, and whether the last pass completed
    // (TRUE at start: a new pass must be made ready first).
    std::int16_t point_set_event_flag = 0;
    std::int32_t point_set_event[2] = {0, 0};
    std::int32_t point_set_added[2] = {-1, -1};
    std::int32_t point_set_path_cursor = 0;
    std::int32_t point_set_path_end = 0;
    Boolean point_set_path_guard = TRUE;
    // The composite's last glyph pick (-1 none).
    std::int16_t composite_last_pick = -1;
    // The controlled polyline being built: the last pointer position handled,
    // (-1.0, -1.123) when none.
    float controlled_last_shown[2] = {-1.0f, -1.123f};
    // The freehand stroke's rubber band: the point to resume at, the last
    // point delivered (canvas pixels, with its leading word) and the
    // `construction_in_progress` value the loader last saw.
    std::int32_t freehand_rband_resume = 0;
    float freehand_rband_last[2] = {0.0f, 0.0f};
    std::int16_t freehand_rband_last_flag = 0;
    Boolean freehand_rband_seen = FALSE;

    GeometryState() noexcept;
    GeometryState(GeometryState&&) noexcept;
    GeometryState& operator=(GeometryState&&) noexcept;
    ~GeometryState();

    // Everything back to its initial value (what it owns deleted); the host
    // is kept.
    void reset() noexcept {
        GEOMETRY_HOST* kept = host;
        *this = GeometryState{};
        host = kept;
    }
    // Forgets every position a shape owns (called when the shape goes).
    void forget(const GEOM_COMP* shape) noexcept;
};

// The one state of the process.
GeometryState& geometryState() noexcept;
