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

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/curves/line.h"
#include "engine/geometry/base/point_array.h"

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

inline constexpr Status_Code POLYCUR_NO_WALK_INIT = -10000;
inline constexpr const char* MSG_POLYCUR_NO_WALK_INIT = "No initialization method for the given seg. index.";
inline constexpr Status_Code POLYCUR_RUBBER_BAND_NOT_READY = -10009;
inline constexpr const char* MSG_POLYCUR_RUBBER_BAND_NOT_READY = "loadRubberBand(...) has not been initialized";
inline constexpr Status_Code POLYCUR_NO_INTERSECTING_LINE = -10006;
inline constexpr const char* MSG_POLYCUR_NO_INTERSECTING_LINE = "Intersecting line not found";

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
    // One delivery step of a prepared interior into a bucket of the given
    // type (POLYSTR_BUCKET_PIX_VEC_LIST: a PIX_VEC_LIST; POLYSTR_BUCKET_BYTES:
    // a byte buffer of the buffer box); any other type fails with -7114
    // before anything is written. -7113 when the interior was not made
    // ready.
    void _loadInterior(void* bucket_ptr, std::int16_t bucket_type, int scale, Boolean* is_complete_ptr);
    // The point-path state carried across passes while a shape is drawn
    // back to its start.
    void resetPathSequence() noexcept { sequence_ = 0; }
    // The loop of vertex index, its first vertex and its vertex count.
    void loopRange(std::int32_t loop, std::int32_t* first, std::int32_t* count) const noexcept;

private:
    struct INTERIOR;  // the scan converter's state (polyline_fill.cpp)

    void releaseInterior() noexcept;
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

// The walk over the segments of a poly-curve: the current segment runs from
// start to end; before and after are the neighbouring vertices of a spline
// segment, or the first and the second control point of a Bezier-line or
// Bezier-form segment. n is the vertex count, next_index the vertex to load
// as the next after point, current_index the segment (the vertex whose flags
// it takes).
struct SEGMENT_WALKER {
    FLOAT_POINT before;
    FLOAT_POINT start;
    FLOAT_POINT end;
    FLOAT_POINT after;
    std::int32_t n = 0;
    std::int32_t next_index = 0;
    std::int32_t current_index = 0;

    // All four points (0, 0), the three integers 0.
    void reset() noexcept { *this = SEGMENT_WALKER(); }
    // One segment on: before := start, start := end, end := after (after
    // stays: the caller loads the new one), current_index := (current_index
    // + 1) mod n.
    void advance() noexcept {
        before = start;
        start = end;
        end = after;
        current_index = n > 0 ? (current_index + 1) % n : 0;
    }
};

class BEZIER_CNTRL_LINE;

inline constexpr Status_Code POLYCUR_POINT_AT_INFINITY = -10180;
inline constexpr const char* MSG_POLYCUR_POINT_AT_INFINITY = "The map sends a point of the curve to infinity";

// POLYCUR (class id 305, kind 901): the editable curve through its vertices
// (knots). The segment that starts at vertex i is drawn, by the vertex's bits,
// as a smooth spline segment (no bit), a straight line (straight-line bit), a
// Bezier segment whose control points are the segment's outer neighbours
// (Bezier-line bit; the straight-line bit wins) or not at all (invisible bit,
// which wins over both). In Bezier form (body byte 78) links 7 and 8 hold an
// incoming and an outgoing control point per vertex and segment k runs from
// vertex k through outgoing[k] and incoming[k + 1] to vertex k + 1 (the last
// segment of every loop back to the loop's first vertex).
//
// Stored body (body offsets; 80 bytes): ANALYTIC_SHAPE's 72, then
//   72  2  number of 32-bit words of the straight-line set (signed)
//   74  2  words of the invisible set
//   76  2  words of the Bezier-line set
//   78  1  Bezier form
//   79  1  (not used)
// Links (36 bytes): ANALYTIC_SHAPE's, then 4, 5, 6 the straight-line,
// invisible and Bezier-line sets, each a PERSD_ARRAY (class id 48) of element
// size 32 and element count its word count, whose element data are read as
// consecutive 32-bit words from their start (the bit of vertex i is bit i mod
// 32 of word i / 32); 7 and 8 the incoming and outgoing control points, each a
// FLOAT_POINT_ARRAY index-aligned with the vertices.
//
// A fresh shape (no file) has a one-word straight-line set with all bits
// clear and no invisible or Bezier-line set. The sets grow when a bit past
// their words is set; a growth that fails keeps the old set. Every flag query
// stays within the words the set's array holds, whatever the body says.
//
// The segment walk (_initSegmentWalker, then _stepSegmentWalker until it
// answers FALSE) visits, over the vertices v[0..n-1]:
//   closed, n > 2: n segments, the last from v[n-1] back to v[0], each with
//     its true neighbours;
//   closed, n = 2: one segment v[0] -> v[1], before v[1] and after v[0];
//   open, n > 2: n - 1 segments, the missing neighbour at an open end being
//     the end vertex itself;
//   open, n = 2: the degenerate segment v[0] -> v[0] (after v[1]), then
//     v[0] -> v[1] (before v[0], after v[1]);
//   n = 1: one degenerate segment at v[0].
// The tail (the segments after the walker's next index reached n) belongs
// to the whole-shape walk only (segment-walk mode -1).
//
// In-memory state (not stored) is per shape: two shapes may walk, draw and
// edit at the same time.
class POLYCUR : public ANALYTIC_SHAPE {
public:
    static constexpr Otype CLASS_ID = 305;
    static constexpr std::uint32_t BODY_SIZE = 80;
    static constexpr std::uint32_t LINK_SIZE = 36;
    static constexpr std::size_t STRLINE_WORDS_OFFSET = 72;
    static constexpr std::size_t INVISIBLE_WORDS_OFFSET = 74;
    static constexpr std::size_t BEZLINE_WORDS_OFFSET = 76;
    static constexpr std::size_t BEZIER_FORM_OFFSET = 78;
    static constexpr int STRLINE_SET_LINK = 4;
    static constexpr int INVISIBLE_SET_LINK = 5;
    static constexpr int BEZLINE_SET_LINK = 6;
    static constexpr int IN_CNTRL_LINK = 7;
    static constexpr int OUT_CNTRL_LINK = 8;
    // The element size of a stored bit set (one 32-bit word used in each).
    static constexpr std::int16_t FLAG_SET_ELEMENT_SIZE = 32;
    // The spline rule's weight of the outer points (1/6 in single precision).
    static constexpr float SPLINE_K = 0.16666667f;

    // The factory's constructor and the base of every subclass: kind 901,
    // the in-memory state at its initial values and, without an owning file,
    // the one-word straight-line set and Bezier form 0. 1 at
    // "POLYCUR::POLYCUR( ImplConstr )" when the set cannot be made.
    explicit POLYCUR(const ImplConstr& ic);
    // A fresh curve through the points (one loop): the one-word straight-line
    // set and two control-point arrays of count points each (links 7 and 8,
    // at the origin until a conversion fills them), Bezier form 0, then the
    // bounds. 1 when memory runs out.
    POLYCUR(Boolean is_shape_closed, const LONG_POINT* point_ptr, int point_count, const ImplConstr& ic);
    // Frees the edit window, the Bezier control line and the cached
    // interior, and the bit sets and control-point arrays by the rule of the
    // vertices (an array the file has taken is the file's).
    ~POLYCUR() override;

    // ----- Vertex bit sets
    //
    // Queries: FALSE for index < 0, without the set or past its words.
    Boolean _viewStrlineFlag(std::int32_t index) const noexcept;
    Boolean _viewInvisibleFlag(std::int32_t index) const noexcept;
    Boolean _viewBezlineFlag(std::int32_t index) const noexcept;
    // Sets the bit; index < 0 does nothing. A set too short is replaced by
    // one of index / 32 + 1 words holding the old words (1 at
    // "POLYCUR::_setStrlineFlag( const long pt_index )" and so on when it
    // cannot be made: the old set stays).
    void _setStrlineFlag(const std::int32_t pt_index);
    void _setInvisibleFlag(const std::int32_t pt_index);
    void _setBezlineFlag(const std::int32_t pt_index);
    // Clears the bit when it lies within the set's words.
    void _clearStrlineFlag(std::int32_t index) noexcept;
    // Every word of the straight-line set := 0 (the word count stays).
    void _clearStrlineFlags() noexcept;
    // Word w of the straight-line set (0 past its words), and writing it
    // (nothing past its words): the bits of vertices 32 w to 32 w + 31.
    std::uint32_t viewStrlineWord(std::int32_t word) const noexcept;
    void setStrlineWord(std::int32_t word, std::uint32_t bits) noexcept;
    // The word counts of the three sets as stored in the body.
    std::int16_t viewStrlineWordCount() const noexcept { return viewBody() ? viewBodyInt16(STRLINE_WORDS_OFFSET) : 0; }
    std::int16_t viewInvisibleWordCount() const noexcept {
        return viewBody() ? viewBodyInt16(INVISIBLE_WORDS_OFFSET) : 0;
    }
    std::int16_t viewBezlineWordCount() const noexcept { return viewBody() ? viewBodyInt16(BEZLINE_WORDS_OFFSET) : 0; }

    // ----- Segment walking

    // Whole-shape walk over the vertex array (points times scale); a shape
    // without vertices resets the walker. Not Bezier form, closed, n > 1:
    // before = start = v[n-1], end = v[0], after = v[1], current n - 1, next
    // 2. Not Bezier form otherwise: before = start = end = v[0], current -1;
    // n > 2: after = v[1], next 2; n = 1 or 2: after = v[0], next 1. Bezier
    // form, n > 1: start v[0], before outgoing[0], after incoming[1], end
    // v[1], current 0, next 0 (n <= 1: the walker is left as it is).
    void _initSegmentWalker(SEGMENT_WALKER* walker, float scale);
    // The walk of the edit window (segment-walk mode 1): the vertex array in
    // use (the window while it stands in for the vertices), main loop only.
    // before = start = w[0], current 0; n = 1: end = after = w[0], next 0,
    // current -1 unless in Bezier form; n >= 2: end = w[1]; n = 2: after =
    // w[1], next 0 when closed and in Bezier form, else 1; n = 3: after =
    // w[1], next 0 in Bezier form, else 2; n >= 4: after = w[2], next 0 in
    // Bezier form, else 3.
    void _initEditSegmentWalker(SEGMENT_WALKER* walker, float scale);
    // One step of the spline walk: while next_index < n, advance and load
    // after := v[next_index] (scaled), next_index + 1; then, with_tail, the
    // tail: next_index n -> n + 1, advance, after := v[0] when closed (an open
    // shape keeps its last vertex); then closed with n > 2: n + 1 -> n + 2,
    // advance, after := v[1]. TRUE with the walker on the next segment,
    // FALSE when the walk is over (or a vertex could not be read).
    Boolean _stepSegmentWalker(SEGMENT_WALKER* walker, float scale, Boolean with_tail);
    // The spline segment's Bezier points: S, C1 = S + (E - B) k, C2 = E -
    // (A - S) k, E, k = SPLINE_K, formed as C1 = E k + S - B k and C2 = E +
    // S k - A k; flag words 0.
    static void _splineCntrlPts(const FLOAT_POINT& before, const FLOAT_POINT& start, const FLOAT_POINT& end,
                                const FLOAT_POINT& after, FLOAT_POINT* out_start, FLOAT_POINT* cntrl1,
                                FLOAT_POINT* cntrl2, FLOAT_POINT* out_end) noexcept;
    // The Bezier-line segment's points: S, B, A, E as they stand.
    static void _bezlineCntrlPts(const FLOAT_POINT& before, const FLOAT_POINT& start, const FLOAT_POINT& end,
                                 const FLOAT_POINT& after, FLOAT_POINT* out_start, FLOAT_POINT* cntrl1,
                                 FLOAT_POINT* cntrl2, FLOAT_POINT* out_end) noexcept;
    // How the segment that starts at vertex index is drawn by its bits and
    // the overrides: SEGMENT_INVISIBLE, SEGMENT_STRAIGHT (straight-line bit
    // or all_straight), SEGMENT_BEZLINE (Bezier-line bit or all_bezline) or
    // SEGMENT_SPLINE. with_overrides FALSE reads the bits alone.
    enum SEGMENT_KIND { SEGMENT_SPLINE = 0, SEGMENT_STRAIGHT = 1, SEGMENT_BEZLINE = 2, SEGMENT_INVISIBLE = 3 };
    SEGMENT_KIND _segmentKind(std::int32_t index, Boolean with_overrides) const noexcept;

    // ----- Bounds, copies, element data, loops

    // The bounds: the cached interior goes; Bezier form: the box of every
    // segment's four points (start, outgoing, incoming of the next, next;
    // the last segment back to vertex 0); otherwise the box of every visible
    // segment of the whole-shape walk by its own bits (straight: the line;
    // Bezier-line: the Bezier segment of its outer points; else the spline
    // segment), the overrides not read. A box without width or height gets
    // 1.0 of it. Without vertices the box is empty.
    void calBBox() { _calBBox(); }
    void _calBBox();
    // The vertex shape's copy for every target; into another poly-curve also
    // duplicates of the control-point arrays and of the bit sets that have
    // words (with their word counts) and the Bezier-form byte. When a step
    // fails after the first duplicate the target is left without control
    // points and bit sets (links 4 to 8 released, word counts 0).
    void copyTo(GEOM_COMP* target) override;
    // A new CONSTRAINED_CUR (class 16) of this curve's closed flag and
    // vertices with this curve's constrained and from-centre bytes; knots
    // allowed := knots. On failure *out is unchanged. 1 at
    // "POLYCUR::getConstrainedCopy( GEOM_COMP **, Boolean )".
    void getConstrainedCopy(GEOM_COMP** out, Boolean knots) override;
    // The vertex shape's element data (loop sizes, vertices) and after the n
    // vertices their n incoming and then n outgoing control points: those of
    // links 7 and 8 when both exist, else by the spline rule taken round the
    // vertices as if the curve were closed. Nothing for a curve without
    // vertices. 1 at "POLYCUR::createElmtsData()".
    void createElmtsData(std::int16_t& num_kinds, std::int16_t** kinds, std::int32_t kinds_capacity, int& loop_pos,
                         std::int32_t** loop_sizes, std::int32_t loops_capacity, int& coord_pos, float** coords,
                         std::int32_t coords_capacity) override;
    // Copies of one loop's vertices and incoming and outgoing control points
    // (the whole curve for a single loop); all three null (no error) unless
    // links 2, 7 and 8 exist, and after a failure (1 at
    // "POLYCUR::takeOutALoopFromShape ( )"; -9403 for a loop past the
    // curve or arrays shorter than the loop).
    void takeOutALoopFromShape(std::int32_t loop_index, FLOAT_POINT_ARRAY** vertices, FLOAT_POINT_ARRAY** in_cntrl,
                               FLOAT_POINT_ARRAY** out_cntrl);

    // ----- Interior: through a cached polyline of the curve
    //
    // initForLoadInterior makes the polyline (generatePolyStr at zoom 1.0)
    // when there is none, gives it this curve's display settings and four
    // times its subsample factor, and readies it; the loaders and the box
    // go to it. Without a polyline the flag form reports complete and the
    // others do nothing. endLoadInterior (and every new bounds) drops it.
    void initForLoadInterior(int reduce_fact) override;
    void loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) override;
    void loadInterior(Otype type, char* buffer, const BBOX& box, const int& scale) override;
    void setInteriorBox(const BBOX& box) override;
    void endLoadInterior() override;
    GEOM_COMP* viewInteriorShape() const noexcept { return interior_shape_; }

    // ----- Point path and rubber band
    //
    // Both are resumable: each call empties the array and fills it as far as
    // it goes. A point path restarts with initForLoadPointPath or a new
    // point-path box; after it completed further calls give nothing until
    // the restart. A rubber band restarts with initForLoadRubberBand or a new
    // rubber-band box; a call after it completed reports -10009. Segments are
    // made by the segment rule (straight: the raster line; Bezier-line and
    // Bezier form: the Bezier segment's polyline; else the spline segment
    // stepped at the point interval); invisible segments give no points.
    // Bezier form walks each loop back to its own first vertex; an open curve
    // omits a loop's closing segment unless the loop has two knots or fewer,
    // and mode 3 omits the last segment. The state is per shape.
    void initForLoadPointPath() override;
    void setPointPathBox(const BBOX& box) override;
    void initForLoadRubberBand(float scale) override;
    void setRubberBandBox(const BBOX& box) override;
    using ANALYTIC_SHAPE::loadPointPath;
    // An open curve (outside mode 1) begins with its first vertex.
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete) override;
    using ANALYTIC_SHAPE::loadRubberBand;
    // At the rubber-band scale, with step 1; nothing while rband_enabled is
    // 0. A plain spline curve of two vertices gives them both at once.
    void loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr,
                        Boolean* is_complete_ptr) override;
    // ----- PostScript path (polycur_postscript.cpp)
    //
    // The outline as a PostScript path, one segment a call (protocol in
    // postscript_path.h). Begin: with more than one vertex the comment "%
    // start a new path" and more := 1; otherwise nothing (more untouched).
    // Next: one segment of the whole-shape walk, or in Bezier form of each
    // loop (knot j through out[j] and in[j + 1] to knot j + 1, a closed
    // curve's loops back to their first knot): "moveto" of its start when no
    // subpath is open, then "lineto" of its end for a straight segment, else
    // "curveto" (spline, Bezier-line or Bezier-form control points);
    // "closepath" when it ends exactly where the open subpath started. An
    // invisible segment gives an empty text and ends the open subpath, so the
    // next drawn segment starts with its own "moveto". Only the vertex bits
    // decide (not the all-straight and all-Bezier-line overrides); in Bezier
    // form none do. more := 0 after the last. The path state is the
    // shape's own: two curves may write their paths at the same time.
    void viewFirstPathLine(std::string& text, int* more) override;
    void viewNextPathLine(std::string& text, int* more) override;

    // ----- Transforms and the outline hit test (polycur_transforms.cpp)
    //
    // Moves and maps carry both control-point arrays with the knots (a curve
    // in Bezier form keeps its shape); the spline form maps its vertices as
    // every vertex shape does.
    // Knots, handles (when both arrays exist), box and control line by the
    // offset (the matrix composed with the move unless frozen).
    void _moveBy(const FLOAT_POINT& offset) override;
    // Every knot (and in Bezier form every handle) through the projective
    // map; refused with POLYCUR_POINT_AT_INFINITY, nothing moved, when a
    // point's weight is below 1e-6 in size. The scale, rotation, shear, flip
    // and perspective of the shape all come here.
    void _transformVertices(const float m[3][3]) override;
    // x_linear TRUE: x' = c0 x + c1, y' = c2 y + c3 + x (c4 y + c5); FALSE:
    // y' = c0 y + c1, x' = c2 x + c3 + y (c4 x + c5). Bezier form: knots and
    // handles, then the box.
    void bilinear(Boolean x_linear, float c[6]) override;
    // Bezier form: the box onto the quadrilateral when both sides are
    // vertical and the bottom slants, or top and bottom are horizontal and
    // the left side slants; otherwise message 4029 and a silent error,
    // nothing changed.
    void bilinear(const LONG_POINT& tl, const LONG_POINT& tr, const LONG_POINT& bl, const LONG_POINT& br) override;
    // The shape's own matrix applied to the handle arrays present (flag
    // words kept), then to the vertices.
    void transform() override;
    // Vertices (and handles, when both curves have both arrays) := the
    // source's; -9403 and nothing copied when an array is too short.
    void copyVerticesFrom(const ANALYTIC_SHAPE* source) override;
    // The vertex and loop order reversed; in Bezier form each knot takes the
    // mirrored knot's handles swapped (in := its out, out := its in). The
    // vertex bits move with their segments (the bit of the segment from k to
    // k + 1 now sits on the vertex it starts from).
    void reverseVertices() override;
    // The knot tool's hit test: FALSE while knots are not allowed. Within 2 /
    // knot scale of a segment (a one-knot curve: the half-open square of
    // 3.5 around the knot): the segment's knots, the nearest point, the
    // current knot := the segment's start, TRUE. Bezier form: every loop's
    // segments, thin boxes widened by 0.75; spline form: the whole-shape
    // walk, its closing tail only when the main run found nothing. The
    // nearest segment wins, an earlier one on a tie.
    Boolean findOutlineSegment(const FLOAT_POINT& point, FLOAT_POINT& start_knot, FLOAT_POINT& end_knot,
                               FLOAT_POINT& nearest_pt);
    // Both handle arrays cover every knot.
    Boolean hasHandleArrays() const noexcept;

    // ----- Loop-list views (polycur_loops.cpp)
    //
    // The curve's closed loops of line and Bezier elements for the shape
    // calculus, the fill and the masks, following the curve as it is drawn:
    // with a Bezier-line set the free-string view; else in Bezier form (with
    // handle arrays covering the knots) the Bezier view; else the drawn
    // spline loops (appendDrawnSplineLoopsTo). A loop of two vertices or
    // fewer is dropped. None of the views clears the list first.
    void appendLoopsTo(LOOP_LIST* list) override;
    // Every loop of knots, closed back to its first knot whatever the closed
    // flag, segment j from knot j through out[j] and in[j + 1]; a segment
    // whose handles lie within 0.001 of their knots is a line.
    void _wiewPolyCurLoopListPtr(LOOP_LIST* loop_list_ptr) const;
    // The plain spline cycle: with n > 2 vertices, one loop of n Bezier
    // elements by the spline rule, segment j from vertex j to vertex j + 1
    // (the last back to vertex 0) with the neighbours wrapping around the
    // whole array, made through LOOP_LIST::addAtEnd (num_segs, bez_pt_ptr).
    // The per-loop counts, the closed flag and the straight-line, invisible
    // and Bezier-line bits are not read, so it is not the drawn outline of a
    // curve that has any of them (appendLoopsTo is). Fewer than three
    // vertices: nothing. Memory: 1 at its location, the buffer freed.
    void _wiewCubicSplineLoopListPtr(LOOP_LIST* loop_list_ptr) const;
    // Chains of flagged segments within each loop: invisible vertices
    // skipped, straight-line vertices give lines, a Bezier-line vertex the
    // Bezier from knot i to i + 1 with knots i - 1 and i + 2 as its handles
    // (three vertices on); a vertex without a bit keeps the kind before it
    // (straight at the loop's start). A chain becomes a loop when it ends
    // exactly on its first point; an unclosed chain is dropped.
    void _wiewOfFreeStrLoopListPtr(LOOP_LIST* loop_list_ptr) const;

    // A new RESTARTING_PATH_ITERATOR bound to the curve (the argument is not
    // read); 1 when memory runs out.
    POINT_PATH_ITERATOR* createPointPathIterator(Boolean is_continuous_spray) override;

    // ----- Bezier form (polycur_bezier.cpp)
    //
    // Segment k runs from knot k through out[k] and in[k + 1] to knot k + 1;
    // a closed curve's last segment runs back to knot 0, and so does an open
    // curve's of exactly two knots unless the segment-walk mode is 3 (the
    // two-knot preview pairs of the interactive Bezier curve are drawn both
    // ways). The curve owns the two handle arrays like its vertices.
    Boolean isBezierCurve() const noexcept override { return bodyFlag(BEZIER_FORM_OFFSET); }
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
    // The bounds (_calBBox).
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

    // ----- Bezier-form editing (polycur_bezier_edit.cpp)
    //
    // The knot tool's operations on the Bezier form. Loops follow the loop
    // counts: the knot after a loop's last is the loop's first.

    // Spline form to Bezier form, loop by loop, drawn as before: a spline
    // segment gets the spline rule's handles (an open curve's end knots
    // their own outer neighbours), a straight or invisible one its handles
    // on its knots, a Bezier-line one its outer knots as handles; an open
    // curve's closing pair (last knot to first) and a one-knot loop get
    // their handles on their knots. Nothing for a curve in Bezier form or
    // without knots. The new handle arrays replace the old ones only when
    // both were made (1 at "POLYCUR::changeToBezierCurve()" otherwise, the
    // curve unchanged).
    void changeToBezierCurve();
    // The control line of the current knot (incoming handle, knot, outgoing
    // handle), registered with the rubber-band layer under kind 1 with its
    // knots shown; a line shown before is removed first. Spline form:
    // *line_out null, *is_bezier FALSE. Without knots, handles or a current
    // knot in range: *line_out null, *is_bezier unchanged. A failure deletes
    // the new line.
    void getBesierCntrlPts(GEOM_COMP** line_out, Boolean* is_bezier);
    // The control line taken off its layer (erased) and deleted.
    void removeBezierCntrlLine();
    // After the control line moved during a drag of knot `knot`: the first
    // call of a drag records the start box; then, by the line's last edit,
    // the knot with both handles (knot moved or handles set together), the
    // incoming handle := point, or the outgoing handle := point, each with
    // a partial redraw before and after. The box is not written.
    void moveBezierCntrlPts(const FLOAT_POINT& point, BBOX& box, std::int32_t knot);
    // Redraws the one or two segments beside the knot at curr_point (exact
    // match) through a local curve of two or three knots drawn in walk mode
    // 3. The curve's knots, handles, loop count, walk mode and box come back
    // on every path; the local knots stay in the edit window.
    void _noteBezierCurveChange(FLOAT_POINT curr_point);
    // The damage of a finished drag: the start box, the box now and the
    // control line's box widened by 1, all widened by ceil(3 / knot scale).
    // The next drag records a new start box. The point is not read.
    void compBezierKnotMoveDamage(const FLOAT_POINT& knot_point, BBOX& damage);
    // Deletes the current knot with its handles; its loop loses one knot
    // (a loop left empty is dropped) and knot_loop := that loop. damage :=
    // the box before, united with the box after. Nothing without knots and
    // handles or for a current knot out of range. The point and the flag
    // are not read.
    void deleteBezierCurveKnot(const FLOAT_POINT& point, BBOX& damage, const Boolean flag);
    // Splits the segment from start_knot to end_knot (found as
    // _addBezierKnotBetween finds it) at new_point: a curved segment by de
    // Casteljau at the parameter of its point nearest new_point (the new knot
    // on the curve, the drawn shape unchanged); a segment with both handles
    // within 0.1 of its knots at the foot of new_point on its chord, both
    // new handles there and the neighbours' handles kept. No such segment:
    // knot_index := -1, nothing changes. The box is not written.
    void addBezierKnotBetween(const FLOAT_POINT& start_knot, const FLOAT_POINT& end_knot,
                              const FLOAT_POINT& new_point, BBOX& box);
    // Inserts new_knot with its handles after the first knot pair equal to
    // (start, end) (exact floats; a loop's last knot pairs with the loop's
    // first on a multi-loop curve, and (last, first) on a closed one), and
    // the start's outgoing handle := start_out and the end's incoming handle
    // := end_in; knot_index := the new knot, its loop one knot longer. No
    // match: knot_index := -1, nothing changes. 1 at the location named for
    // this operation when memory runs out (the curve unchanged).
    void _addBezierKnotBetween(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& new_knot,
                               const FLOAT_POINT& start_out, const FLOAT_POINT& new_in, const FLOAT_POINT& new_out,
                               const FLOAT_POINT& end_in);
    // Spline form: ANALYTIC_SHAPE's loop-aware knot insert, then the three
    // bit sets moved up one place from the new knot on, the new knot taking
    // the bits of the segment it splits (both halves drawn as it was). The
    // sets are grown before the knot goes in, so a failure changes nothing.
    // damage := the new box. The closed flag and walk mode come back.
    using GEOM_COMP::addKnotBetween;
    void addKnotBetween(const FLOAT_POINT& start, const FLOAT_POINT& end, const FLOAT_POINT& new_knot,
                        BBOX& damage) override;
    // The next move of the control line records the drag's start box.
    Boolean take_start_box = TRUE;

    // ----- Knot editing and intersection (polycur_knots.cpp)
    //
    // While the layer redraws part of the curve the edit window stands in for
    // the vertices (link 2; the loop counts set aside), with its straight-line
    // bits in word 0 of the straight-line set; a scope restores link 2, the
    // loops, the closed byte, the segment-walk mode and word 0 on every way
    // out, failures included, and recomputes the bounds. Deleting and
    // inserting a knot move the bits of all three sets with the vertices, so
    // every flag stays with its segment.

    // The window about the current knot k of the n vertices. Closed, n > 4:
    // 7 points v[(k - 3 + j) mod n], closed byte 0, mode 1. Open, n > 3: mode
    // 1, points v[first + j] held to the ends, first = k - 3 (-2 for k = 0),
    // 6 points for k = 0 or n - 2, 5 for k = n - 1, else 7. Otherwise mode -1
    // and all n vertices. Without vertices no window. 1 at
    // "POLYCUR::_initForEditing( )" (window null, closed byte and mode as
    // they were).
    void _initForEditing();
    // One step of a drag: the first after the rebuild byte builds the window
    // (later steps reuse it); with a layer the window is redrawn before and
    // after its copies of the knot (at most three) move; damage := the
    // window's box before the move. Then vertex k := position.
    void moveKnotTo(const FLOAT_POINT& position, BBOX& damage) override;
    // The window's boxes before and after the knot would go to position,
    // united and grown by ceil(3 / rubber-band scale); the vertices stay; the
    // next move rebuilds the window.
    void compKnotMoveDamage(const FLOAT_POINT& position, BBOX& damage) override;
    void deleteKnot(const LONG_POINT& point, BBOX& damage, const Boolean flag) override;
    // Deletes the vertex at point; with a layer and a closed curve or an
    // inner knot the segment now starting at the vertex before keeps its
    // straight-line bit when it equals the knot's, else takes straight.
    // damage := the window's box (with a layer) united with the new box.
    void deleteKnot(const FLOAT_POINT& point, BBOX& damage, const Boolean straight) override;
    // The knot between the vertices whose truncated positions are start and
    // end; the bits from the new knot on move up (the new knot keeps the bit
    // its index had). Knot index -1 and nothing changed without such a pair.
    void addKnotBetween(const LONG_POINT& start_pt, const LONG_POINT& end_pt, const LONG_POINT& new_knot_pt,
                        BBOX& damage) override;
    // Twelve vertices with the six diameters v[k] - v[k + 6] equal within
    // 1.0 and at least 1.0 long.
    Boolean isCircle() override;
    // Twelve vertices whose diameters v[0] - v[6] and v[3] - v[9] are
    // axis-parallel within 1.0, one along each axis, and every vertex within
    // |1 - a x^2 - b y^2| <= 1 (a, b: 0.5 over the squared diameters).
    Boolean isEllipse() override;
    // The angle table, then a circle (radius from the box) or an ellipse
    // (semi-axes from the box; not with an empty box) is recognised.
    void initForIntersection(const LONG_POINT& anchor_pt) override;
    // Circle: x := radius. Ellipse: x := the distance to the outline along
    // the ray's direction. Both leave is_intersecting FALSE. Otherwise the
    // segment the table gives for the ray's angle (a line, Bezier line or
    // spline by its bits; Bezier form read as a spline) is crossed with the
    // ray. -10006 when no segment is found (intersection_pt untouched).
    void viewIntersection(const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& intersection_pt,
                          Boolean& is_intersecting) override;
    // The closed byte and mode the window of the drag under way left (per
    // shape: each shape keeps its own drag).
    Boolean drag_closed = FALSE;
    std::int16_t drag_walk_mode = -1;
    // The window's invisible and Bezier-line bits, in word 0 of their sets
    // while the window stands in for the vertices (as the straight-line
    // bits are), so the window draws its segments as the curve does.
    std::uint32_t edit_invisible_bits = 0;
    std::uint32_t edit_bezline_bits = 0;

private:
    class EDIT_SCOPE;  // the window in place of the vertices (polycur_knots.cpp)
    // Makes the edit window around the current knot, puts it in place of the
    // vertices and takes its box with every segment drawn as a spline (a box
    // never smaller than the true one) into damage; FALSE after a failure.
    bool _installWindowForDamage(EDIT_SCOPE& scope, BBOX& damage);
    // Bit i := bit i + 1 from index on, the last of count cleared (a vertex
    // deleted at index), in all three sets.
    void shiftFlagsDown(std::int32_t index, std::int32_t count) noexcept;
    // Bit i := bit i - 1 from count - 1 down to index + 1 (a vertex inserted
    // at index, count the new vertex count), in all three sets; the sets were
    // grown beforehand (growFlagsFor).
    void shiftFlagsUp(std::int32_t index, std::int32_t count) noexcept;
    // Grows each set that a shift up to count vertices would carry past its
    // words; FALSE after a failure (the sets stay as they were).
    bool growFlagsFor(std::int32_t count, const char* location);
    void writeFlag(int set, std::int32_t index, bool value) noexcept;
    // Word w of a set (0 past its words), and writing it (nothing past its
    // words).
    std::uint32_t viewFlagWord(int set, std::int32_t word) const noexcept;
    void setFlagWord(int set, std::int32_t word, std::uint32_t bits) noexcept;

public:
    // ----- In-memory state (per shape, none stored)

    // Segment-walk mode: -1 the whole shape; 1 the edit window of knot
    // editing (also while a controlled curve is built); 2 the whole shape
    // without the tail; 3 as 2, and a Bezier-form walk omits its last segment
    // (Bezier editing redrawing two or three knots).
    std::int16_t seg_walk_mode = -1;
    // The running point counter handed to the segment point generators.
    std::int16_t progress_counter = 0;
    // No rubber band while this is 0 (interactive construction switches it
    // during its own redraws).
    Boolean rband_enabled = TRUE;
    // Every segment treated as if its straight-line (Bezier-line) bit were
    // set; the bounds do not read them.
    Boolean all_straight = FALSE;
    Boolean all_bezline = FALSE;
    // Knot editing: the intersection table's size, the edit window (owned),
    // the knot-move-in-progress flag, the vertex count during editing and the
    // window's straight-line bits.
    std::int32_t isect_table_size = 0;
    FLOAT_POINT_ARRAY* edit_window = nullptr;
    Boolean knot_moving = FALSE;
    std::int32_t edit_vertex_count = 0;
    std::uint32_t edit_strline_bits = 0;
    // Bezier editing: the vertex array it saved (not owned), its control line
    // (owned) with a word, a flag and a box.
    FLOAT_POINT_ARRAY* saved_vertices = nullptr;
    BEZIER_CNTRL_LINE* cntrl_line = nullptr;
    std::int32_t cntrl_line_word = 0;
    Boolean cntrl_line_flag = FALSE;
    BBOX cntrl_line_box;
    // The shape's own segment walker (bounds, paths, editing).
    SEGMENT_WALKER segment_walker;
    // The ray intersection: circle and ellipse recognised, the major axis
    // along x, the radius, the semi-axes, the eccentricity squared and the
    // semi-minor axis squared.
    Boolean circle_flag = FALSE;
    Boolean ellipse_flag = FALSE;
    Boolean major_along_x = FALSE;
    std::int32_t radius = 0;
    float semi_major = 0.0f;
    float semi_minor = 0.0f;
    float ecc_squared = 0.0f;
    float semi_minor_squared = 0.0f;
    // The segment the outline hit test found last (-1 none).
    std::int32_t hit_segment = -1;
    // Used by the controlled curve alone: an exit event stopped vertex adding.
    Boolean stopped = FALSE;
    // The PostScript path in progress (polycur_postscript.cpp).
    struct PATH_TEXT_STATE;
    std::shared_ptr<PATH_TEXT_STATE> path_text;

protected:
    // The three bit sets by number: 0 straight-line, 1 invisible, 2
    // Bezier-line.
    PERSD_ARRAY* viewFlagSet(int set) const noexcept;
    // The words a set answers for: its body count, held to what its array
    // holds (0 without an array).
    std::int32_t usableFlagWords(int set) const noexcept;
    Boolean viewFlag(int set, std::int32_t index) const noexcept;
    void setFlag(int set, std::int32_t index, const char* location);

private:
    struct WALK_STATE;  // a point path's or rubber band's walk (polycur.cpp)

    // The constructors' common part: kind 901 and, without a file, the
    // one-word straight-line set and Bezier form 0.
    void initCurve(const char* location);
    // Whether the control-point arrays cover every vertex (the Bezier form
    // is walked only then).
    bool hasControlPoints() const noexcept;
    // The destructor's part for links 4 to 8 (the rule of the vertices: an
    // array the file has taken is the file's).
    void releaseOwnedLinks() noexcept;
    void releaseInteriorShape() noexcept;
    // The walk state, made on first use (null after 1 at location).
    WALK_STATE* walkState(std::unique_ptr<WALK_STATE>& state, const char* location);
    // The first vertex and the end (one past the last) of the loop of vertex
    // index k.
    void loopBounds(std::int32_t k, std::int32_t* first, std::int32_t* end) const noexcept;
    // Whether Bezier-form segment k of n is left out of paths and rubber
    // bands (see loadPointPath).
    bool skipsBezierSegment(std::int32_t k, std::int32_t n) const noexcept;
    // Loads Bezier-form segment k (scaled) into the walk's Bezier line.
    bool setBezierSegment(WALK_STATE& walk, std::int32_t k, float scale);
    // Runs the walk's current generator into the array; FALSE after a
    // failure.
    bool runSegment(WALK_STATE& walk, POINT_ARRAY* points, const BBOX& clip, std::int32_t step,
                    std::int16_t& progress, Boolean* complete);
    // Starts the walker's current segment with the generator its kind asks
    // for and runs it.
    bool startSegment(WALK_STATE& walk, SEGMENT_KIND kind, POINT_ARRAY* points, const BBOX& clip, std::int32_t step,
                      std::int16_t& progress, Boolean* complete);
    // The rubber band's short-cut for a plain spline curve of two vertices
    // (or four standing for a pair): TRUE when it filled the array.
    bool rubberBandPair(WALK_STATE& walk, POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete);

    // Segment k of the loop of count vertices from first: its kind (by the
    // vertex bits when by_bits, else always SEGMENT_SPLINE) and its four
    // Bezier points (start, control, control, end; flag words 0). The
    // neighbours wrap within the loop when closed; on an open loop they are
    // held to its end vertices (an open end is its own outer neighbour). A
    // straight or invisible segment gives S, S, E, E. Needs the vertices,
    // 0 <= k < count and first + count within them.
    SEGMENT_KIND loopSegment(std::int32_t first, std::int32_t count, Boolean closed, std::int32_t k, Boolean by_bits,
                             FLOAT_POINT pts[4]) const;
    // The loops the spline form draws (appendLoopsTo): every loop of
    // vertices, each segment as its bits say (straight, Bezier-line, spline;
    // an invisible segment as the line the point path joins across it). A
    // closed curve's loops wrap (the neighbours of the last segment are the
    // loop's first vertices); an open curve's loop takes its end vertices as
    // their own outer neighbours and closes with a line from its last vertex
    // to its first. A loop of two vertices or fewer gives nothing.
    void appendDrawnSplineLoopsTo(LOOP_LIST* list) const;

    // Bezier editing helpers (polycur_bezier_edit.cpp): the knot that starts
    // the segment from start to end (-1: none); a bit cleared in set 0 to 2.
    std::int32_t findBezierSegment(const FLOAT_POINT& start, const FLOAT_POINT& end) const;
    void clearFlag(int set, std::int32_t index) noexcept;

    std::unique_ptr<WALK_STATE> path_walk_;
    std::unique_ptr<WALK_STATE> rband_walk_;
    GEOM_COMP* interior_shape_ = nullptr;  // owned
    // Vertex i of the array in use times scale (flag word kept).
    FLOAT_POINT scaledVertex(const FLOAT_POINT_ARRAY* v, std::int32_t i, float scale) const;
};
