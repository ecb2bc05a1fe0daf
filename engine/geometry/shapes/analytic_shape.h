// ANALYTIC_SHAPE (class id 283): the shape that keeps its outline as float
// vertices split into loops, with a closed flag. It is the base of the
// polylines, the poly-curves and the point sets, and through them of every
// constrained, controlled and freehand shape; it is never made on its own.
//
// Stored body (body offsets, 72 bytes): the 64 of GEOM_COMP, then
//   64  1  closed (0 for a new shape unless the constructor is told otherwise)
//   65  1  stroke mode
//   66  1  constrained (square boxes / 45-degree lines while placed)
//   67  1  from centre (the press is the centre of the placed box)
//   68  4  number of loops (signed; 0 for a new shape, read as one loop)
// Links: 1 the transform records (GEOM_COMP); 2 the vertices, a
// FLOAT_POINT_ARRAY (class id 22) owned by the shape; 3 the per-loop vertex
// counts, a PERSD_ARRAY (class id 48) of signed 32-bit counts, present only
// while the shape has more than one loop. Loop k holds the vertices from the
// sum of the counts before it, in order.
//
// Invariants (checked, never assumed):
//   1. With link 3 present its counts are not negative, there are as many as
//      the body's number of loops and they add up to the vertex count. A
//      stored shape that breaks this is refused on load (-9402) and every
//      setter that would break it refuses the change (-9402).
//   2. Every change of the vertices ends with _updateBBox (or moves the box
//      by the same offset).
//   3. A linked array in a file belongs to the file once the file unloads it;
//      the shape deletes its arrays only while it is itself not unloaded.
//
// Transforms map the vertices directly; each is also composed into the
// body's matrix and recorded for animation (moves are not recorded). With
// vertices frozen a transform changes only the matrix; with the matrix frozen
// only the vertices. A rubber-band layer, when one is set, redraws the shape
// before and after each change (inverting drawing: erase, then draw).
//
// Process-wide: `construction_in_progress` (GeometryState) is set while one
// vertex shape is being built by events; isUnderConstruction answers it.
//
// Failures: 1 out of memory (the shape keeps its vertices and loops); -9400
// "x_scale <= 0", -9401 "y_scale <= 0"; -9402 loop counts that do not match
// the vertices; -9403 a vertex or loop index past the shape; -9404 a fit into
// a quadrilateral of a shape whose box has no size; -9405 element buffers too
// small; message 4029 and the silent code 10000 for a quadrilateral that is
// not one of the two fitted kinds.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/point_array.h"

class POINT_LIST;

inline constexpr Status_Code ANALYTIC_X_SCALE = -9400;
inline constexpr const char* MSG_ANALYTIC_X_SCALE = "x_scale <= 0";
inline constexpr Status_Code ANALYTIC_Y_SCALE = -9401;
inline constexpr const char* MSG_ANALYTIC_Y_SCALE = "y_scale <= 0";
inline constexpr Status_Code ANALYTIC_BAD_LOOPS = -9402;
inline constexpr const char* MSG_ANALYTIC_BAD_LOOPS = "The loop counts do not match the vertices";
inline constexpr Status_Code ANALYTIC_BAD_INDEX = -9403;
inline constexpr const char* MSG_ANALYTIC_BAD_INDEX = "Vertex or loop index out of range";
inline constexpr Status_Code ANALYTIC_NO_SIZE = -9404;
inline constexpr const char* MSG_ANALYTIC_NO_SIZE = "The shape has no size to fit";
// "Transform\nThis is not a valid Transformation.\nSelect the object and try again.\nOK\t"
inline constexpr std::int32_t STR_INVALID_TRANSFORM = 4029;

class ANALYTIC_SHAPE : public GEOM_COMP {
public:
    static constexpr Otype CLASS_ID = 283;
    static constexpr std::uint32_t BODY_SIZE = 72;
    static constexpr std::uint32_t LINK_SIZE = 16;
    static constexpr std::size_t CLOSED_OFFSET = 64;
    static constexpr std::size_t STROKE_MODE_OFFSET = 65;
    static constexpr std::size_t CONSTRAINED_OFFSET = 66;
    static constexpr std::size_t FROM_CENTRE_OFFSET = 67;
    static constexpr std::size_t NUM_LOOPS_OFFSET = 68;
    static constexpr int VERTEX_LINK = 2;
    static constexpr int LOOP_COUNTS_LINK = 3;

    // A shape read from a file keeps its stored body and links (refused with
    // -9402 when its loop counts do not match its vertices); a fresh one has
    // no vertex array. VERSION_CONTROL (283, 72, 16).
    explicit ANALYTIC_SHAPE(const ImplConstr& ic);
    // A fresh shape: closed flag := closed, the other flags and the loop count
    // 0, vertex array of the n points (integer points converted, leading words
    // copied). 1 at "ANALYTIC_SHAPE::ANALYTIC_SHAPE(Boolean, LONG_POINT*, int)".
    ANALYTIC_SHAPE(Boolean closed, const LONG_POINT* points, int n, const ImplConstr& ic);
    ANALYTIC_SHAPE(Boolean closed, const FLOAT_POINT* points, int n, const ImplConstr& ic);
    ANALYTIC_SHAPE(Boolean closed, FLOAT_POINT** points, int n, const ImplConstr& ic);
    ~ANALYTIC_SHAPE() override;

    // ----- Vertices and loops (non-virtual)

    // The closed flag, then the points copied into the vertex array (kept
    // when it has exactly as many points, else replaced); template_points is
    // deleted unless it is the very array given. The loops are not touched:
    // a change of the vertex count on a multi-loop shape is refused (-9402)
    // unless the caller sets the loops again; 1 at "ANALYTIC_SHAPE::_setVertices(
    // Boolean, FLOAT_POINT_ARRAY * )".
    void setVertices(Boolean closed, FLOAT_POINT_ARRAY* points);
    void _setVertices(Boolean closed, FLOAT_POINT_ARRAY* points);
    // The same from plain points, as one loop (the loop counts are dropped).
    void setVertices(const FLOAT_POINT* points, std::int32_t count, Boolean closed);
    void setVertices(const LONG_POINT* points, std::int32_t count, Boolean closed);
    void setVertices(FLOAT_POINT** points, std::int32_t count, Boolean closed);
    // Number of loops and link 3 := a copy of the counts. Refused with -9402
    // when a count is negative or they do not add up to the vertex count; one
    // loop (or none) drops link 3.
    void setNumPtsOfLoops(unsigned long num_loops, const unsigned long* counts);
    void setNumPtsOfLoops(const std::int32_t* counts, std::int32_t num_loops);
    // Link 3 (or a one-element array of the vertex count, the body's number
    // of loops then set to 1) and the number of loops.
    void viewNumPtsOfLoops(unsigned long& num_loops, PERSD_ARRAY** counts);
    // The body's number of loops as stored.
    void viewNumLoops(int& n) const noexcept { n = viewBodyInt32(NUM_LOOPS_OFFSET); }
    // Loops the shape has: 1 for a single-loop shape (stored 0 or 1).
    std::int32_t viewLoopCount() const noexcept;
    // Vertices of loop k (0 past the loops).
    std::int32_t viewNumPtsOfLoop(std::int32_t loop) const noexcept;
    // Loop k := count vertices; -9403 for a loop past the shape, -9402 when
    // the counts would no longer add up to the vertex count.
    void setNumPtsOfLoop(int loop, unsigned long count);
    // The mean of the vertices; (0, 0) without vertices.
    void _calCentroid(FLOAT_POINT& c);
    void setConstrained(Boolean constrained) noexcept { setBodyFlag(CONSTRAINED_OFFSET, constrained); }
    void setFromCenter(Boolean from_centre) noexcept { setBodyFlag(FROM_CENTRE_OFFSET, from_centre); }
    Boolean isConstrained() const noexcept { return bodyFlag(CONSTRAINED_OFFSET); }
    Boolean isFromCenter() const noexcept { return bodyFlag(FROM_CENTRE_OFFSET); }
    // Vertex i with its leading word; -9403 past the vertices.
    void viewVertexAt(std::int32_t index, FLOAT_POINT& out) const;
    FLOAT_POINT_ARRAY* viewVertices() const noexcept;
    FLOAT_POINT_ARRAY* viewTemplate() const noexcept { return template_points; }

    // ----- Knots for the subclasses (non-virtual)

    // Deletes the vertex nearest del_pt within 3 units on both axes (lowest
    // index on a tie); its loop loses one vertex. Nothing when none is near.
    void _deleteKnot(const FLOAT_POINT& del_pt);
    // Single-loop shapes: the knot after the first vertex pair whose
    // truncated coordinates are (start, end), then the closing pair (closed)
    // or (last, last) (open), which appends. knot_index := -1 when nothing
    // matched. Refused on a multi-loop shape (-9402: it would break its loop
    // counts).
    void _addKnotBetween(const LONG_POINT& start_pt, const LONG_POINT& end_pt, const LONG_POINT& new_knot_pt);
    // Loop-aware, exact float comparison: every pair inside a loop, then the
    // loop's closing pair; the loop gains one vertex.
    void _addKnotBetween(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt, const FLOAT_POINT& new_knot_pt);
    // The first vertex equal to old_pt (x and y) := new_pt; then _updateBBox.
    void replaceVertex(const FLOAT_POINT& old_pt, const FLOAT_POINT& new_pt);
    // Vertices within 3 canvas pixels of point (canvas pixels): their count,
    // the first's index, and point := the first in canvas pixels.
    Boolean findKnotsAt(FLOAT_POINT& point, int* first_index, int* count);
    // Within 3 canvas pixels (rubber-band scale) on both axes, the nearest in
    // picture units: point := it, *index := its index (index may be null).
    Boolean isNearPoint(FLOAT_POINT& point, int* index);
    Boolean isNearPoint(const LONG_POINT& point, int* index);
    using GEOM_COMP::isNearPoint;
    Boolean isKnotFound() const noexcept { return knot_found; }
    std::int32_t viewKnotIndex() const noexcept { return knot_index; }
    std::int32_t viewKnotLoop() const noexcept { return knot_loop; }

    // A float from 0 to 360 growing with the direction of to - from (0 along
    // +x, 90 along +y); not the angle but ordered like it.
    static float pseudoAngle(const FLOAT_POINT& from, const FLOAT_POINT& to) noexcept;
    // The intersection table: n + 2 entries (vertex index, pseudo-angle x
    // 1000), entries 1 to n sorted, 0 and n + 1 sentinels.
    const std::int32_t* viewIntersectionTable() const noexcept { return intersection_table; }
    std::int32_t viewIntersectionTableSize() const noexcept { return intersection_table_size; }
    std::int16_t viewIntersectionOrientation() const noexcept { return intersection_orientation; }
    Boolean isRbandByLoops() const noexcept { return rband_by_loops; }

    // ----- Virtual operations of GEOM_COMP

    // -1 when an error is pending, else the vertex count.
    std::int32_t viewVertexCount() override;
    void viewSrcPoint(LONG_POINT& point) override;
    void viewCentroid(FLOAT_POINT& centroid) override;
    void viewCentroid(LONG_POINT& centroid) override;
    void initForLoadRubberBand(float scale) override;
    void initForLoadKnots(float scale) override;
    void setKnotBox(const BBOX& box) override;
    // Builds the intersection table about the anchor (1 when it cannot be
    // allocated); it is dropped when the vertices change.
    void initForIntersection(const LONG_POINT& anchor_pt) override;
    // No vertices, an empty box, rubber band not through loops.
    void initForConstruction() override;
    // Deletes template_points.
    void endConstruction() override;
    Boolean isUnderConstruction() override;
    void releaseIntersection() override;
    // The box of the vertices, widened by 0.01 on an axis of zero extent
    // when there is more than one vertex; empty without vertices.
    void _updateBBox() override;
    Boolean isOpen() override;
    void setStrokeMode(Boolean stroke_mode) override;
    Boolean isStrokeMode() override;
    Boolean isClosed() override;
    // The multi-loop rubber band: through the cached loops for a closed shape
    // drawn by loops, else through the three-argument loader as one loop.
    void loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr, Boolean* is_complete_ptr,
                        unsigned long& num_loops, unsigned long** num_pts_in_loop_ptr) override;
    // -3: the polylines, curves and point sets provide it.
    void loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_interconnected_ptr, Boolean* is_complete_ptr) override;
    void dropCachedLoops(Boolean drop) override;
    Boolean isVertexBased() override { return TRUE; }
    void moveBy(const FLOAT_POINT& offset) override;
    void moveBy(const LONG_POINT& offset) override;
    void moveBy(std::int32_t dx, std::int32_t dy) override;
    void moveTo(const LONG_POINT& position) override;
    void moveTo(std::int32_t x, std::int32_t y) override;
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override;
    void scale(float sx, float sy, const LONG_POINT& anchor) override;
    void scale(float sx, float sy) override;
    void shear(float shx, float shy, const FLOAT_POINT& anchor) override;
    void shear(float shx, float shy, const LONG_POINT& anchor) override;
    void shear(float shx, float shy) override;
    void rotate(float angle, const FLOAT_POINT& anchor) override;
    void rotate(float angle, const LONG_POINT& anchor) override;
    void rotate(float angle) override;
    void flip(float angle, const FLOAT_POINT& anchor) override;
    void flip(float angle, const LONG_POINT& anchor) override;
    void flip(float angle) override;
    // across TRUE: x' = c0 x + c1, y' = c4 x y + c5 x + c2 y + c3; FALSE: x' =
    // c4 x y + c5 y + c2 x + c3, y' = c0 y + c1. Matrix untouched.
    void bilinear(Boolean across, float c[6]) override;
    // Fits the shape into the quadrilateral p0 top-left, p1 top-right, p2
    // bottom-left, p3 bottom-right when one pair of sides is axis-parallel.
    void bilinear(const LONG_POINT& p0, const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3) override;
    void perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                     const BBOX& box) override;
    // Every vertex mapped by the body's matrix (which stays).
    void transform() override;
    // The knots in canvas pixels inside the knot box, in portions; a call
    // after a complete pass starts a new one.
    void loadKnots(POINT_ARRAY* points, Boolean* is_complete) override;
    Boolean isNearPoint(const LONG_POINT& point, int tolerance) override;
    Boolean isNearPoint(const FLOAT_POINT& point, int tolerance) override;
    std::int32_t viewNumVertices() override;
    void loadVertices(POINT_LIST* list) override;
    Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void copyTo(GEOM_COMP* target) override;
    void viewElmtCounts(int& num_shapes, int& num_loops, int& num_points, int& num_coords) override;
    void createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity,
                         int& loop_pos, std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos,
                         float** coords, std::int32_t coords_capacity) override;
    // The base's, then path_step := step percent x 0.01 and path_carry := 0
    // unless a construction is in progress.
    void initForLoadPointPath() override;
    // Same kind and same vertex count (the caller has compared the boxes).
    void _isSame(GEOM_COMP* other, Boolean* is_same) override;
    void _calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& box) override;
    // Arrays linked since the last save are written now: the file owns them.
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;

    // ----- Appended virtual operations

    // Vertex i := the source's vertex i for every vertex of this shape; -9403
    // when the source has fewer.
    virtual void copyVerticesFrom(const ANALYTIC_SHAPE* source);
    // The vertex order reversed, and the loop order with it.
    virtual void reverseVertices();
    virtual void _transformVertices(const float m[3][3]);
    // The box's top-left corner to position.
    virtual void _moveTo(const LONG_POINT& position);
    virtual void _moveBy(const FLOAT_POINT& offset);

    // Set by a composite shape before it interpolates this shape as a member.
    Boolean composite_member = FALSE;

protected:
    Boolean bodyFlag(std::size_t offset) const noexcept { return viewBody() && viewBody()[offset] ? TRUE : FALSE; }
    void setBodyFlag(std::size_t offset, Boolean value) noexcept {
        if (viewBody()) viewBody()[offset] = value ? 1 : 0;
    }
    // Installs a new vertex array (the old one deleted; null: none). The
    // intersection table and cached loops are dropped.
    void _installVertices(FLOAT_POINT_ARRAY* vertices);
    // Link slot := an array the shape owns (remembering whether it is in no
    // file yet).
    void linkOwned(int slot, PERS_OBJECT* object) noexcept;
    // Detaches the vertex array without deleting it (the caller keeps it).
    FLOAT_POINT_ARRAY* _detachVertices() noexcept;
    PERSD_ARRAY* viewLoopCounts() const noexcept;
    void dropLoopCounts() noexcept;
    // The loop that holds vertex index (0 on a single-loop shape).
    std::int32_t loopOfIndex(std::int32_t index) const noexcept;
    // When a layer is set: drop the cached loops and redraw the shape; FALSE
    // when the redraw failed.
    bool _redrawRubberBand();
    // Composes m (unless the matrix is frozen) and maps the vertices (unless
    // they are frozen).
    void _applyMatrix(const float m[3][3]);
    void _scale(float sx, float sy, const FLOAT_POINT& anchor);
    void _rotate(float angle, const FLOAT_POINT& anchor);
    void _shear(float shx, float shy, const FLOAT_POINT& anchor);
    void _flip(float angle, const FLOAT_POINT& anchor);
    void _bilinearAcross(const LONG_POINT& p0, const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3);
    void _bilinearDown(const LONG_POINT& p0, const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3);
    // The placement of a template (constrained shapes): the old outline taken
    // off the canvases, and the vertex array made a copy of the template when
    // it is not one of the template's size (template_bbox := the box of that
    // copy). Null when there is no template to map (nothing changes) or after
    // a failure (the vertex array is then gone, the template stays).
    FLOAT_POINT_ARRAY* _beginPlacement(FLOAT_BBOX& template_bbox, const char* location);
    // Vertex i (n - 1 - i when reversed) := origin + (t_i - reference) x
    // delta / (w, h), with the leading word of template point t_i; then the
    // box, and the new outline drawn (a failed redraw removes the vertices).
    // With edges, a coordinate within a thousandth of an edge of the box is
    // put on it (the map's rounding would move it across a pixel edge).
    void _placeTemplate(FLOAT_POINT_ARRAY* vertices, const FLOAT_POINT& origin, const FLOAT_POINT& reference,
                        const FLOAT_POINT& delta, float w, float h, bool reversed,
                        const FLOAT_BBOX* edges = nullptr);
    // A new T built from the arguments; null with 1 at location when it could
    // not be made (its own failure replaced).
    template <class T, class... ARGS>
    static T* _newObject(const char* location, ARGS&&... args);
    // A new detached vertex array of n points (null with 1 at location).
    static FLOAT_POINT_ARRAY* newPointArray(std::int32_t n, const char* location);
    // A copy of the given array (null with 1 at location).
    static FLOAT_POINT_ARRAY* copyPointArray(const FLOAT_POINT_ARRAY& source, const char* location);

    // In-memory state, not stored.
    FLOAT_POINT_ARRAY* template_points = nullptr;  // owned
    Boolean in_construction = FALSE;
    POINT_LIST* construction_points = nullptr;  // owned
    FLOAT_POINT work_point;
    FLOAT_POINT anchor_point;
    FLOAT_POINT last_point;
    FLOAT_POINT current_point;
    std::int32_t* intersection_table = nullptr;  // owned, 2 words per entry
    std::int16_t intersection_orientation = 1;
    Boolean knot_found = FALSE;
    Boolean knot_picked = TRUE;
    std::int32_t knot_index = 0;
    Boolean construction_started = FALSE;
    std::int32_t knot_loop = 0;
    std::int32_t work_count = 0;   // the knot loader's vertex count
    std::int32_t work_cursor = 0;  // and cursor
    Boolean knot_pass_open = FALSE;
    Boolean rband_by_loops = TRUE;
    std::int32_t intersection_table_size = 0;  // entries
    PERSD_ARRAY* single_loop_counts = nullptr;  // owned
    FLOAT_POINT last_knot;                      // the knot loader's last emitted knot
    std::uint16_t fresh_links_ = 0;             // bit per link slot: an array in no file yet

private:
    void initFresh(Boolean closed);
    // The points constructors: fresh flags, then the vertices.
    template <class POINTS>
    void initWithPoints(Boolean closed, POINTS points, int n);
    void checkStoredLoops();
    template <class COUNT>
    void setNumPtsOfLoopsChecked(std::int64_t num_loops, const COUNT* counts, const char* location);
};

template <class T, class... ARGS>
T* ANALYTIC_SHAPE::_newObject(const char* location, ARGS&&... args) {
    ENGINE_ROUTINE;
    T* object = new (std::nothrow) T(std::forward<ARGS>(args)...);
    if (object && statusFailed()) {
        delete object;
        object = nullptr;
        clearError();
    }
    if (!object) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return object;
}
