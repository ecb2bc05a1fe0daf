// The polyline POLYSTR (class id 306, kind 900) and the poly-curve POLYCUR
// (305, kind 901), the two vertex shapes (ANALYTIC_SHAPE, analytic_shape.h)
// that the constrained, controlled and freehand shapes derive from.
//
// This is a minimal interface until the polylines and curves land: the
// polyline gives its straight loops, its vertices as a point path and as its
// rubber band, its PostScript path lines and its constrained copy; the
// poly-curve holds the members its controlled subclasses drive, its path
// lines, and a restarting point-path iterator. Neither class is stored by
// itself (their class ids have no load constructor); their interiors and
// the curve's Bezier conversion arrive with them.
#pragma once

#include <cstdint>

#include <memory>

#include "engine/foundation/d2_vector.h"
#include "engine/foundation/linked_list.h"
#include "engine/geometry/analytic_shape.h"
#include "engine/geometry/point_array.h"

class POLYSTR : public ANALYTIC_SHAPE {
public:
    static constexpr Otype CLASS_ID = 306;

    explicit POLYSTR(const ImplConstr& ic);
    POLYSTR(Boolean closed, const LONG_POINT* points, std::int32_t count, const ImplConstr& ic);
    POLYSTR(Boolean closed, const FLOAT_POINT* points, std::int32_t count, const ImplConstr& ic);
    POLYSTR(Boolean closed, FLOAT_POINT** points, std::int32_t count, const ImplConstr& ic);
    // A detached polyline of the given vertices; null when it cannot be made.
    static POLYSTR* create(Boolean closed, const FLOAT_POINT* points, std::int32_t count);

    // One loop of straight elements per vertex loop (a closed loop also from
    // its last vertex back to its first).
    void appendLoopsTo(LOOP_LIST* list) override;
    // The vertices, loop after loop, truncated to integers; resumes across
    // calls until complete.
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete) override;
    using ANALYTIC_SHAPE::loadRubberBand;
    // The vertices times the rubber-band scale, truncated, loop after loop;
    // resumes across calls until complete.
    void loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) override;
    // "%f %f moveto" at vertex 0, "%f %f lineto" per further vertex (every
    // loop in one subpath), "closepath" when closed; the next vertex is kept
    // process-wide, so one polyline path is written at a time. No vertices:
    // no path.
    void viewFirstPathLine(std::string& text, int* more) override;
    void viewNextPathLine(std::string& text, int* more) override;
    // A new CONSTRAINED_STR with a copy of the vertices as its vertices and
    // template; knots allowed := knots. 1 at "POLYSTR::getConstrainedCopy(
    // GEOM_COMP **, Boolean )" when memory runs out.
    void getConstrainedCopy(GEOM_COMP** out, Boolean knots) override;
    // A new polyline with this one's vertices, loops and base state.
    void duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;

    // The optional direction vector the bevel and column fills give their
    // facets (null: none). Setting copies the vector; null removes it.
    const D2_VECTOR* viewDirectionVector() const noexcept { return direction_.get(); }
    void setDirectionVector(const D2_VECTOR* vector);
    // The shape assignment (geometry and display settings, GEOM_COMP), the
    // polyline's flags and a copy of the other's direction vector.
    POLYSTR& operator=(const POLYSTR& other);
    using ANALYTIC_SHAPE::operator=;

    Boolean rband_shown = TRUE;
    Boolean redraw = FALSE;
    std::int16_t point_path_state = 0;
    std::int16_t display_word = 0;

private:
    // The vertices times scale, truncated, loop after loop, through the
    // resumable traversal of the loader.
    void deliverVertices(LOADER which, POINT_ARRAY* points, Boolean* is_complete, float scale, const char* location);

    std::unique_ptr<D2_VECTOR> direction_;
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
    // Declared for the Bezier tools; reports -3 until the curves land.
    void getBesierCntrlPts(GEOM_COMP** out, Boolean* found);

    Boolean bezier_form = FALSE;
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
    std::uint32_t* strline_flags_ = nullptr;  // owned
    std::int32_t strline_words_ = 0;
};
