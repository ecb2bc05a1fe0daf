// The polyline POLYSTR (class id 306, kind 900) and the poly-curve POLYCUR
// (305, kind 901), the two vertex shapes (ANALYTIC_SHAPE, analytic_shape.h)
// that the constrained, controlled and freehand shapes derive from.
//
// POLYSTR: straight segments between float vertices, an open polyline or a
// closed polygon of one or more loops (stored one after the other in the
// vertex array, link 2; the per-loop counts in link 3 when there is more than
// one). It adds no stored field: its record is ANALYTIC_SHAPE's (body 72,
// links 16) under class id 306. What it gives:
//  - the rubber band (its vertices at the rubber-band scale, a closed outline
//    of three or more vertices ending on vertex 0 again) and the point path
//    (every segment stepped at the point-path spacing by
//    STRLINE::loadSpacedPoints), each a resumable delivery;
//  - the interior as 8-bit coverage by even-odd scan conversion of its edges,
//    supersampled when anti-aliased, into a PIX_VEC_LIST or a byte buffer
//    (polyline_fill.cpp); every loop is closed for the fill;
//  - its PostScript path: per loop a "moveto", "lineto"s and, on a closed
//    shape, a "closepath";
//  - knot editing (outline hit test, drag with its damage, delete, insert)
//    and the ray intersection of the canvas tools;
//  - path positions: the nearest point of the path, lengths along a loop,
//    the point at a distance, the mapping of a chord onto the path
//    (polyline_path.cpp).
//
// Resumable deliveries (rubber band, point path, interior): the matching
// initialisation makes the shape ready; the first call starts; calls after a
// call that came back incomplete continue; a call after the delivery
// completed is refused (-7104, -7103, -7113) until the next initialisation.
// Each shape keeps its own cursors, so deliveries of different shapes may
// interleave.
//
// Failures: 1 out of memory; -7102 "Intersecting strline not found"; -7103,
// -7104, -7113 for a delivery that was not made ready; -7114 "Unknown Bucket
// type".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/foundation/d2_vector.h"
#include "engine/foundation/linked_list.h"
#include "engine/geometry/analytic_shape.h"
#include "engine/geometry/line.h"
#include "engine/geometry/point_array.h"

class SHAPE_LIST;

inline constexpr Status_Code POLYSTR_NO_INTERSECTING_LINE = -7102;
inline constexpr const char* MSG_POLYSTR_NO_INTERSECTING_LINE = "Intersecting strline not found";
inline constexpr Status_Code POLYSTR_POINT_PATH_NOT_READY = -7103;
inline constexpr const char* MSG_POLYSTR_POINT_PATH_NOT_READY = "loadPointPath(...) has not been initialized";
inline constexpr Status_Code POLYSTR_RUBBER_BAND_NOT_READY = -7104;
inline constexpr const char* MSG_POLYSTR_RUBBER_BAND_NOT_READY = "loadRubberBand(...) has not been initialized";
inline constexpr Status_Code POLYSTR_INTERIOR_NOT_READY = -7113;
inline constexpr const char* MSG_POLYSTR_INTERIOR_NOT_READY = "loadInterior(...) has not been initialized";
inline constexpr Status_Code POLYSTR_UNKNOWN_BUCKET = -7114;
inline constexpr const char* MSG_POLYSTR_UNKNOWN_BUCKET = "Unknown Bucket type";

// The receivers of an interior.
inline constexpr std::int16_t POLYSTR_BUCKET_PIX_VEC_LIST = 10001;
inline constexpr std::int16_t POLYSTR_BUCKET_BYTES = 10002;

// The direction key of a ray (dx, dy): 0 for a zero vector; else q = dy /
// (|dx| + |dy|), 2 - q when dx < 0, q + 4 when dy < 0 (else), truncated
// q x 90000: 0 along +x, 90000 along +y, 180000 along -x, 270000 along -y.
std::int32_t polystrDirectionKey(float dx, float dy) noexcept;

// The crossing of the infinite lines a0-a1 and b0-b1: point = a0 + t (a1 -
// a0) = b0 + u (b1 - b0). Parallel lines answer found FALSE unless two end
// points coincide within 0.001 (a0 = b0, a0 = b1, a1 = b1, a1 = b0, in that
// order), which gives that point with t and u 0 or 1.
void intersectSegmentLines(Boolean* found, FLOAT_POINT* point, float* t, const FLOAT_POINT& a0,
                           const FLOAT_POINT& a1, float* u, const FLOAT_POINT& b0, const FLOAT_POINT& b1);
// The foot of point on the line start-end with its parameter (0 at start, 1
// at end) and the signed distance (d.x w.y - w.x d.y) / |d|, d = end - start,
// w = point - start; a segment shorter than 0.0001 answers start, 0 and 0.
float projectOnSegment(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& point,
                       FLOAT_POINT* foot, float* param);

class POLYSTR : public ANALYTIC_SHAPE {
public:
    static constexpr Otype CLASS_ID = 306;

    // The factory's constructor (the record from the file) and the base of
    // subclasses that set their vertices later: no vertex array.
    explicit POLYSTR(const ImplConstr& ic);
    // The vertices from the points (one loop), then the box.
    POLYSTR(Boolean closed, const LONG_POINT* points, std::int32_t count, const ImplConstr& ic);
    POLYSTR(Boolean closed, const FLOAT_POINT* points, std::int32_t count, const ImplConstr& ic);
    POLYSTR(Boolean closed, FLOAT_POINT** points, std::int32_t count, const ImplConstr& ic);
    // The edit array, the extrusion direction and the interior data go.
    ~POLYSTR() override;
    // A detached polyline of the given vertices; null when it cannot be made.
    static POLYSTR* create(Boolean closed, const FLOAT_POINT* points, std::int32_t count);

    // ----- Shape queries and the canvas tools

    // More than three vertices and every edge (the one from the last vertex
    // back to vertex 0 included, closed or not) horizontal or vertical within
    // 0.1 degree.
    Boolean isRectilinear();
    // The angle table about the anchor (ANALYTIC_SHAPE), and for a
    // rectilinear shape its integer box as the rectangle with its aspect.
    void initForIntersection(const LONG_POINT& anchor_pt) override;
    // Where the ray from start_pt through end_pt leaves the shape: on a
    // rectilinear shape the side of its box the slope points at (a zero or
    // horizontal ray only writes the half width into x, a vertical one the
    // half height, and leaves is_intersecting FALSE); otherwise the crossing
    // with the edge whose angle-table entry the ray's direction key reaches
    // (-7102 when none does).
    void viewIntersection(const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& intersection_pt,
                          Boolean& is_intersecting) override;

    // One loop of straight elements per vertex loop (a closed loop also from
    // its last vertex back to its first), for the rubber band by loops.
    void appendLoopsTo(LOOP_LIST* list) override;
    // With more than two vertices: each loop (or all vertices as one) as a
    // closed polygon loop of the list (which drops loops of two vertices or
    // fewer).
    void _viewLoopListPtr(LOOP_LIST* loop_list);

    // ----- Resumable deliveries

    void initForLoadRubberBand(float scale) override;
    void initForLoadPointPath() override;
    using ANALYTIC_SHAPE::loadRubberBand;
    // The vertices times the rubber-band scale, truncated, with their flag
    // words; vertex 0 again after the last when closed with more than two
    // vertices. Nothing while rband_enabled is 0. is_interconnected TRUE.
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) override;
    using ANALYTIC_SHAPE::loadPointPath;
    // The spaced points of every segment inside the point-path box; an open
    // shape begins with vertex 0 itself unless its stroke-mode byte is set.
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete) override;

    // ----- Interior (polyline_fill.cpp)

    // The edges at 1 / reduce_fact of the shape's size, sorted by their
    // integer top and then bottom; 1 when memory runs out.
    void initForLoadInterior(int reduce_fact) override;
    // Into the list (cleared first unless keep_bucket), in portions while it
    // fills up; runs of non-zero coverage become pixel rows at the list's
    // scale. The interior box is divided by the list's scale on the first
    // call of a delivery.
    void loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) override;
    // Into buffer, one byte per pixel of box / scale, row after row; only the
    // rows the edges reach within the interior box are written (callers clear
    // the buffer). The pixel type is not read.
    void loadInterior(Otype type, char* buffer, const BBOX& box, const int& scale) override;
    // A new interior box makes a prepared loader ready for a new delivery
    // (a tile walk loads one box after another from one preparation).
    void setInteriorBox(const BBOX& box) override;
    // Releases the interior data; a further delivery needs initForLoadInterior.
    void endLoadInterior() override;

    // ----- PostScript path

    void viewFirstPathLine(std::string& text, int* more) override;
    void viewNextPathLine(std::string& text, int* more) override;
    // A new polyline with this one's vertices, loops and base state.
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

    // ----- Knot editing

    // A new CONSTRAINED_STR with a copy of the vertices as its vertices and
    // template, the constrained and from-centre flags; knots allowed :=
    // knots. 1 at "POLYSTR::getConstrainedCopy( GEOM_COMP **, Boolean )".
    void getConstrainedCopy(GEOM_COMP** out, Boolean knots) override;
    // The one to three vertices around the current knot (the previous and
    // next taken within the knot's loop) in the edit array.
    void _initForEditing();
    // Whether point lies within 2 / rubber-band scale of an edge (FALSE while
    // knots are not allowed); the edge's ends, the nearest point, and the
    // edge as the current knot. A hit saves the shape's box as the start box.
    Boolean findOutlineSegment(const FLOAT_POINT& point, FLOAT_POINT& seg_start, FLOAT_POINT& seg_end,
                               FLOAT_POINT& nearest);
    // Drags the current knot to position; damage := the box before the move.
    void moveKnotTo(const FLOAT_POINT& position, BBOX& damage) override;
    // During a drag: the start box and the current box together, widened by
    // ceil(3 / rubber-band scale).
    void compKnotMoveDamage(const FLOAT_POINT& position, BBOX& damage) override;
    void deleteKnot(const LONG_POINT& point, BBOX& damage, const Boolean flag) override;
    void deleteKnot(const FLOAT_POINT& point, BBOX& damage, const Boolean flag) override;
    void addKnotBetween(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& new_knot,
                        BBOX& damage) override;
    void addKnotBetween(const LONG_POINT& start, const LONG_POINT& end, const LONG_POINT& new_knot,
                        BBOX& damage) override;
    // The vertices mapped (ANALYTIC_SHAPE), and an extrusion direction with
    // them (the normalised difference of the images of its end and of the
    // origin).
    void _transformVertices(const float m[3][3]) override;

    // ----- Path positions (polyline_path.cpp)

    // A copy of the vector (null: none).
    void setExtrusionDirection(const D2_VECTOR* direction);
    const D2_VECTOR* viewExtrusionDirection() const noexcept { return extrusion_.get(); }
    void reverseExtrusionDirection() noexcept;
    // Flat faces appended to *faces (made when null), each a closed
    // CONTROLLED_STR carrying its own extrusion direction. With a direction:
    // column faces, the sides the shape sweeps when pushed depth along it
    // (an edge whose unit vector u has u x j > 0 gives the quad prev - u/2,
    // P, P + depth j, prev - u/2 + depth j, with this shape's display
    // settings and direction u; first in the list when u . j >= 0, else
    // last). Without one: bevel faces, the band between each loop and its
    // outline offset by depth, one face per distinct edge (vertices 0.01
    // apart or more), anti-aliasing off, direction the edge's outward
    // normal. Nothing without more than two vertices, for depth 0 or a zero
    // direction. On a failure the faces this call added are deleted (and the
    // list too when this call made it; *faces null then).
    void generateExtrusionFaces(SHAPE_LIST** faces, float depth, const FLOAT_POINT* direction);
    // The path position := the point of the longest loop nearest to point;
    // with mode 60 (text along the path) a point on the non-negative side of
    // its edge reverses that loop and the position is found again; answers
    // that side (FALSE for other modes).
    Boolean findPathStart(FLOAT_POINT point, int mode);
    // The length forward along a loop between two positions (the whole loop
    // for (0, 0) to (0, 0)); never negative.
    float measurePath(std::int32_t loop, std::int32_t from_edge, float from_param, std::int32_t to_edge,
                      float to_param);
    // The edge, its parameter and end points at a distance forward from the
    // path position (a negative one counted back from the full length), both
    // points moved by -offset along the edge's right-hand perpendicular.
    void locateAlongPath(FLOAT_POINT& seg_start, FLOAT_POINT& seg_end, float* param, float distance, float offset);
    // The point of the path a fraction of the way from p to q (the shorter
    // way round); p for fraction 0 or p = q, q for fraction 1 or a short chord.
    void mapChordToPath(FLOAT_POINT& result, const FLOAT_POINT& p, const FLOAT_POINT& q, float fraction);
    void viewFirstEdge(FLOAT_POINT& first, FLOAT_POINT& second);
    std::int32_t viewPathLoop() const noexcept { return path_loop_; }
    std::int32_t viewPathEdge() const noexcept { return path_edge_; }
    float viewPathParam() const noexcept { return path_param_; }

    // The knot drag's state.
    Boolean isKnotMoving() const noexcept { return knot_moving_; }
    const BBOX& viewStartBox() const noexcept { return start_box_; }
    FLOAT_POINT_ARRAY* viewEditArray() const noexcept { return edit_array_; }
    Boolean isRectangleShape() const noexcept { return rectilinear_; }

    // The rubber band is delivered while this is set.
    Boolean rband_enabled = TRUE;
    // Set by a caller that gathers several shapes into one PIX_VEC_LIST: the
    // list is not cleared first.
    Boolean keep_bucket = FALSE;
    Boolean rband_shown = TRUE;
    Boolean redraw = FALSE;
    std::int16_t display_word = 0;

protected:
    // The point-path state carried across passes while a shape is drawn
    // back to its start.
    void resetPathSequence() noexcept { sequence_ = 0; }
    // The loop of vertex index, its first vertex and its vertex count.
    void loopRange(std::int32_t loop, std::int32_t* first, std::int32_t* count) const noexcept;

private:
    struct INTERIOR;  // the scan converter's state (polyline_fill.cpp)

    void releaseInterior() noexcept;
    void _loadInterior(void* bucket_ptr, int scale, Boolean* is_complete_ptr);
    void __loadSubSampleTill(void* bucket_ptr, std::int32_t till_row, int scale_factor, Boolean& is_bucket_full);
    // The sorted crossings of the active edges with the sample line at y
    // (edges that end above it, and horizontal ones, leave the active list).
    void _loadScanCrossings(float y, float step);
    // The vertex after index within its loop (the loop's first after its
    // last).
    std::int32_t nextInLoop(std::int32_t index) const noexcept;
    // The bounds recomputed, truncated.
    void boundsNow(BBOX& box);
    // A knot deletion or insertion: with a rubber-band layer the one to three
    // vertices around the current knot stand in for the vertices (closed
    // flag and loops set aside) while the layer redraws that part before and
    // after the change (damage := its box); then the change is made to the
    // real vertices.
    template <class CHANGE>
    void editLocally(bool insertion, BBOX& damage, CHANGE change);
    template <class CHANGE>
    void redrawLocally(bool insertion, BBOX& damage, CHANGE change);
    // Loop lengths and edges for the path operations.
    float edgeLength(std::int32_t first, std::int32_t count, std::int32_t edge) const;
    float loopLength(std::int32_t loop) const;
    void nearestOnLoop(std::int32_t loop, const FLOAT_POINT& point, std::int32_t* edge, float* param,
                       float* side) const;
    FLOAT_POINT vertexOf(std::int32_t index) const;

    // Rubber band.
    Boolean rband_in_progress_ = FALSE;
    Boolean rband_done_ = FALSE;
    std::int32_t rband_cursor_ = 0;
    Boolean rband_closing_pending_ = FALSE;
    // Point path.
    Boolean path_in_progress_ = FALSE;
    Boolean path_done_ = FALSE;
    std::int16_t sequence_ = 0;
    std::int32_t segment_index_ = 0;
    std::int32_t last_segment_ = 0;
    FLOAT_POINT segment_start_;
    FLOAT_POINT segment_end_;
    std::optional<STRLINE> path_line_;  // keeps the run of the segment under way
    Boolean segment_started_ = FALSE;
    // PostScript path: loop, position within it, its first vertex.
    std::int32_t ps_loop_ = 0;
    std::int32_t ps_pos_ = 0;
    std::int32_t ps_first_ = 0;
    // Knot editing.
    FLOAT_POINT_ARRAY* edit_array_ = nullptr;  // owned
    Boolean knot_moving_ = FALSE;
    BBOX start_box_;
    Boolean save_start_box_ = FALSE;
    // Ray intersection.
    LONG_POINT rect_top_left_;
    LONG_POINT rect_bottom_right_;
    Boolean rectilinear_ = FALSE;
    float aspect_ = 0.0f;
    std::int32_t angle_table_size_ = 0;
    // Interior.
    INTERIOR* interior_ = nullptr;  // owned
    Boolean interior_in_progress_ = FALSE;
    Boolean interior_done_ = FALSE;
    // Path geometry.
    std::unique_ptr<D2_VECTOR> extrusion_;
    std::int32_t path_loop_ = 0;
    std::int32_t path_edge_ = 0;
    float path_param_ = 0.0f;
};

class POLYCUR : public ANALYTIC_SHAPE {
public:
    static constexpr Otype CLASS_ID = 305;
    static constexpr std::uint32_t BODY_SIZE = 80;
    static constexpr std::uint32_t LINK_SIZE = 36;

    // The poly-curve's member list: a list whose destructor first removes
    // every member.
    class MEMBER_LIST : public LINKED_LIST {
    public:
        ~MEMBER_LIST() override { removeAll(); }
    };

    explicit POLYCUR(const ImplConstr& ic);
    ~POLYCUR() override;

    // Sets the straight-line flag of one vertex (32 flags to a word, the
    // words grown as needed); 1 when memory runs out.
    void _setStrlineFlag(const std::int32_t pt_index);
    void clearStrlineFlags() noexcept;
    Boolean isStrlineFlagged(std::int32_t pt_index) const noexcept;
    // The first word of the flags (vertices 0 to 31; 0 without words), and
    // setting it (nothing without words unless the value is not 0, which
    // makes the word; 1 when memory runs out).
    std::uint32_t viewFirstStrlineWord() const noexcept { return strline_words_ > 0 ? strline_flags_[0] : 0; }
    void setFirstStrlineWord(std::uint32_t word);
    // A new CONSTRAINED_CUR with a copy of the vertices; knots allowed :=
    // knots. 1 at "POLYCUR::getConstrainedCopy( GEOM_COMP **, Boolean )".
    void getConstrainedCopy(GEOM_COMP** out, Boolean knots) override;
    // The path of the curve: with more than one vertex the comment "% start a
    // new path" first (no path otherwise), then one text per segment of the
    // whole-shape walk (a closed curve of n > 2 vertices: n segments, the
    // last back to vertex 0; an open one: n - 1, the missing neighbour at an
    // end being the end vertex): "moveto" of its start when no subpath is
    // open, then "lineto" of its end for a segment whose start vertex is
    // flagged straight, else "curveto" with the spline control points
    // S + (E - B) k and E - (A - S) k (k = 0.16666667); "closepath" when it
    // ends exactly where the open subpath started. The state is
    // process-wide: one poly-curve path at a time.
    void viewFirstPathLine(std::string& text, int* more) override;
    void viewNextPathLine(std::string& text, int* more) override;
    // The segments of the whole-shape walk, and segment i's start, end, outer
    // points (before, after) and the vertex whose flags it takes; FALSE past
    // the end.
    std::int32_t viewNumWalkSegments();
    Boolean viewWalkSegment(std::int32_t i, FLOAT_POINT* start, FLOAT_POINT* end, FLOAT_POINT* before,
                            FLOAT_POINT* after, std::int32_t* flag_index);
    // A new RESTARTING_PATH_ITERATOR bound to the curve (the argument is not
    // read); 1 when memory runs out.
    POINT_PATH_ITERATOR* createPointPathIterator(Boolean is_continuous_spray) override;
    // Marks the curve as in Bezier form; the conversion of its segments
    // arrives with the curves.
    void changeToBezierCurve();

    // ----- Bezier form (polycur_bezier.cpp)
    //
    // Body byte 78 says the curve is in Bezier form: its vertices (link 2)
    // are the knots, link 7 holds the in-handle and link 8 the out-handle of
    // every knot, index-aligned. Segment k runs from knot k through out[k]
    // and in[k + 1] to knot k + 1; a closed curve's last segment runs back to
    // knot 0, and so does an open curve's of exactly two knots unless the
    // construction word is 3 (the two-knot preview pairs of the interactive
    // Bezier curve are drawn both ways). The curve owns the two handle
    // arrays like its vertices.
    static constexpr std::size_t BEZIER_FORM_OFFSET = 78;
    static constexpr int IN_CNTRL_LINK = 7;
    static constexpr int OUT_CNTRL_LINK = 8;
    Boolean isBezierCurve() const noexcept { return bodyFlag(BEZIER_FORM_OFFSET); }
    void setBezierForm(Boolean bezier) noexcept { setBodyFlag(BEZIER_FORM_OFFSET, bezier); }
    FLOAT_POINT_ARRAY* viewInCntrlPts() const noexcept;
    FLOAT_POINT_ARRAY* viewOutCntrlPts() const noexcept;
    // Knots, in-handles and out-handles := the arrays (owned from now on;
    // the arrays they replace are deleted). Then the box.
    void setBezierArrays(FLOAT_POINT_ARRAY* knots, FLOAT_POINT_ARRAY* in_handles, FLOAT_POINT_ARRAY* out_handles);
    // Deletes the three arrays (no knots, no handles).
    void releaseBezierArrays();
    // The segments of the Bezier form drawn by the rubber band (see above)
    // and segment k's four control points.
    std::int32_t viewNumBezierSegments();
    Boolean viewBezierSegment(std::int32_t k, FLOAT_POINT control[4]);
    // Bezier form: the box of every segment's four control points; else the
    // vertex shape's box.
    void _updateBBox() override;
    // The outline hit test of the Bezier form: the point within 2 / knot
    // scale of a segment's discrete polyline inside the segment's box (a
    // thin box widened by 0.75); the closest segment wins, an earlier one on
    // a tie. *segment_index := that segment (also kept in hit_segment),
    // *nearest_point := the nearest point on it. A one-knot curve: within
    // 3.5 of the knot (half-open square), segment 0. Not in Bezier form or
    // without knots: FALSE.
    Boolean isOnOutline(const FLOAT_POINT& point, Boolean* is_on, std::int32_t* segment_index,
                        FLOAT_POINT* nearest_point) override;
    // The vertex shape's copy, then the handle arrays (duplicated) and the
    // Bezier-form byte when the target is a poly-curve.
    void copyTo(GEOM_COMP* target) override;
    // Declared for the Bezier tools; reports -3 until the curves land.
    void getBesierCntrlPts(GEOM_COMP** out, Boolean* found);

    std::int16_t construction_word = -1;
    std::int16_t working_field_1 = 0;
    std::int16_t working_field_2 = 1;
    std::int32_t hit_segment = -1;
    std::int16_t segment_start_word = -1;
    std::int16_t cleared_word = 0;
    Boolean redraw = TRUE;
    Boolean straight_preview = FALSE;
    Boolean stopped = FALSE;
    MEMBER_LIST members;

private:
    // The destructor's part for links 7 and 8 (the rule of the vertices:
    // an array the file has taken is the file's).
    void releaseHandleLinks() noexcept;
    std::uint32_t* strline_flags_ = nullptr;  // owned
    std::int32_t strline_words_ = 0;
};
