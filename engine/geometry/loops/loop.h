// LOOP: one closed outline, an ordered chain of elements (SHAPE_ELMT, see
// shape_elmt.h) in a SHAPE_ELMT_LIST it owns, where each element ends where
// the next one starts and the last ends where the first starts. LOOP_LIST: a
// list of loops it owns.
//
// Cached values and who refreshes them. A loop caches its vertex polygon
// (each straight element's start, each curve element's discrete points but
// the last), its box (empty until computed), its signed area (positive
// counter-clockwise with y up; summed in double), its kind (0 not yet known,
// 900 polygon, 901 some element is a Bezier segment), the number of crossing
// records on its elements (-1 not yet computed), its nesting depth (-1) and
// enclosing loop, and the marks of the shape calculus. Caches are not
// refreshed automatically: scale drops the vertices and recomputes the box;
// otherwise a caller that changed the elements asks for update, getVertices
// or _calBBox. viewArea recomputes while |area| <= 0.1 or there are no
// vertices, and otherwise answers the cache.
//
// The polyline constructor keeps the given points as vertices and makes
// element i run from point i - 1 to point i (element 0 from the last point),
// so there vertex i is the end of element i; getVertices lists starts, so
// there vertex i is the start of element i.
//
// Containment tests locate the vertices of one loop in the other's vertex
// polygon (pointInPolygon) and let the first vertex off the outline decide;
// callers normalise loops first.
//
// The rubber-band loader keeps its position in the loop (one delivery at a
// time per loop): each batch after the first starts with the last point of
// the batch before, so the drawn stroke has no break.
//
// Failures: 1 "The process has run out of virtual memory" at the locations
// of the operations; -10170 for a point that is not a finite number; -2202
// "Ordinal out of bounds" for a loop that would pass 2^31 - 1 elements. A
// constructor that fails leaves a valid loop without elements or vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/foundation/core/points.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_elmt_list.h"
#include "engine/geometry/loops/x_point_list.h"

class FLOAT_POINT_ARRAY;
class LOOP_LIST;
class POINT_ARRAY;
class POINT_LIST;
class SHAPE_SET_CAL;

// Kinds of loop.
inline constexpr std::int16_t LOOP_KIND_UNKNOWN = 0;
inline constexpr std::int16_t LOOP_KIND_POLYGON = 900;
inline constexpr std::int16_t LOOP_KIND_CURVE = 901;

class LOOP {
public:
    // ----- Construction

    // No elements; every cached value at its default.
    LOOP() noexcept = default;
    // A polygon loop (kind 900) through count points of the array from
    // first: element d from point d - 1 to point d (element 0 from the last
    // point); vertices, box and area computed. A loop whose |area| < 0.1 is
    // emptied again (three collinear points give an empty loop).
    LOOP(const std::int32_t first, const std::int32_t count, FLOAT_POINT_ARRAY* points);
    // A closed curve loop (kind 901) of n cubic Bezier elements through the n
    // points: element i runs from P(i) to P(i+1) with the handles
    //   P(i) + (P(i+1) - P(i-1)) / 6   and   P(i+1) - (P(i+2) - P(i)) / 6,
    // indices modulo n. n <= 0 gives no elements.
    LOOP(const FLOAT_POINT* pts, std::int32_t n);
    // A curve loop of num_segs Bezier elements, segment i from the points 3i
    // to 3i + 3 of bez_pt_ptr (3 num_segs + 1 points).
    LOOP(const std::int32_t num_segs, const FLOAT_POINT* bez_pt_ptr);
    // Copies of the other's elements that have a body, and its box; all else
    // at its default. The copies are not bound.
    LOOP(const LOOP& other_loop);
    // Copies area, crossing count, curve count, parent, vertices, self-cross
    // mark, box, owner and the elements; depth -1, not paired, select mark
    // -1. The kind is not copied: the target keeps its own.
    LOOP& operator=(const LOOP& other_loop);
    // Frees the vertices and the elements.
    ~LOOP();

    // ----- Adding elements (each binds the new element to the loop)

    void addAShapeElmt(const FLOAT_POINT start_term, const FLOAT_POINT end_term);
    void addAShapeElmt(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
                       const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag);
    void addAShapeElmt(const SHAPE_ELMT& shape_elmt);
    // Takes the element over (*shape_elmt_ptr_ptr nulled); a null element
    // adds nothing; after a failure the caller keeps it.
    void addAShapeElmt(SHAPE_ELMT** shape_elmt_ptr_ptr);
    // The element, reversed, becomes the first of the chain in its own
    // direction (the loop is reversed around the append).
    void addAShapeElmtAtStart(SHAPE_ELMT** shape_elmt_ptr_ptr);
    // Copies of the other's elements when it has more than two.
    void addElmtsOf(LOOP* other);

    // ----- Accessors (each works its value out when not yet known)

    std::int32_t viewNumOfElmts() const noexcept { return elmts_ ? elmts_->viewCount() : 0; }
    // Element i (0 first), null past the end.
    SHAPE_ELMT* viewElmtAt(std::int32_t i) const { return elmts_ ? elmts_->viewElmtAt(i) : nullptr; }
    // The element list (null until the first element).
    SHAPE_ELMT_LIST* viewElmtList() const noexcept { return elmts_; }
    void viewBBox(FLOAT_BBOX& out);
    // The float box (times scale unless it is exactly 1), each side pushed
    // out by 0.5 and truncated toward zero; the empty box (0, 0, -1, -1) for
    // a loop without elements and after a failure.
    void viewBBox(BBOX& out, float scale);
    float viewArea();
    std::int16_t viewKind();
    std::int32_t viewNumOfVertices();
    // The vertex array (owned by the loop), null without elements.
    const FLOAT_POINT* viewVertices();
    std::int32_t viewNumOfXPoints();
    // -1 unknown, 0 outer boundary, 1 hole.
    std::int16_t viewDepthParity() const noexcept { return depth_ < 0 ? -1 : static_cast<std::int16_t>(depth_ % 2); }
    void viewStartPoint(FLOAT_POINT& out);
    std::int32_t viewNumOfCurves() const noexcept { return num_curves_; }
    std::int16_t viewDepth() const noexcept { return depth_; }
    void setDepth(std::int16_t depth) noexcept { depth_ = depth; }
    LOOP* viewParent() const noexcept { return parent_; }
    SHAPE_SET_CAL* viewOwner() const noexcept { return owner_; }
    Boolean isPaired() const noexcept { return paired_; }
    LOOP* viewPairLoop() const noexcept { return pair_loop_; }
    Boolean viewSelfCrossMark() const noexcept { return self_cross_mark_; }
    void setSelfCrossMark(Boolean mark) noexcept { self_cross_mark_ = mark; }
    std::int16_t viewSelectMark() const noexcept { return select_mark_; }
    void setSelectMark(std::int16_t mark) noexcept { select_mark_ = mark; }

    // ----- Setters and maintenance

    void setOwner(SHAPE_SET_CAL* owner) noexcept { owner_ = owner; }
    void setParent(LOOP* parent) noexcept { parent_ = parent; }
    void _bindElmts();
    // _calBBox when the box is empty; viewKind; _calArea when with_area.
    void update(Boolean with_area);
    void getVertices();
    void _calBBox();
    void _calArea(float* out);
    void _calNumOfVertices();
    void _calNumOfXPoints();
    // Reverses the direction: element order, each element, area, vertices.
    void reverse();
    void _reverseVertices();
    // Scales about the origin with exact closure; vertices dropped, box
    // recomputed.
    void scale(float factor);
    void removeShortElmts(float min_length);
    void converToBezier();
    void releaseCachedLoops();
    void viewNextKnot(FLOAT_POINT knot[3], Boolean* done);
    // Removes elements whose chord is shorter than 0.01.
    void _deleteTinyElmts();
    // Merges consecutive straight elements whose directions agree (or turn
    // straight back) within a cross product of 0.001.
    void _mergeCollinearLines();
    // One less crossing record (not below 0); used when records are removed.
    void _decreaseNumXPoints() noexcept {
        if (num_xpoints_ > 0) --num_xpoints_;
    }

    // ----- Crossings

    // Records the crossings of this loop's elements with the other's in the
    // mode (kind) given.
    void _calXPointsWith(LOOP* other, std::int16_t mode);
    // Records the crossings of the loop with itself; runs only while the
    // self-cross mark is set (*found untouched otherwise).
    void findSelfXPoints(Boolean* found);
    void _sortXPoints();
    void _removeTouchingXPoints();
    void _clearXPoints();
    void _resetXPoints();

    // ----- Queries between loops

    void isLoopInside(LOOP* other, Boolean* is_inside);
    void isLoopOutside(LOOP* other, Boolean* is_outside);
    // -1 inside the other, 0 on its outline, 1 outside (untouched without
    // vertices).
    void viewPosition(LOOP* other, std::int16_t* position);
    void _noteNesting(LOOP* other);
    void isParentOfPreceding(LOOP* loop, Boolean* result);
    // Marks both loops as a pair when they are the same outline (either
    // direction, any first element or vertex).
    void pairIfSame(LOOP* other);
    // A new loop of the elements found in only one of the two loops (the pair
    // loop's list ends empty); *new_loop_ptr unchanged when the result has
    // two elements or fewer.
    Status_Code XOR(LOOP* pair_loop_ptr, LOOP** new_loop_ptr);

    // The distinct crossings of the segment from start to end with the loop,
    // in the loop's element order: crossings within 0.0007 in x and y of one
    // already listed are passed over. *list is emptied first when it exists
    // and created at the first crossing when it does not (so it stays null
    // when there is none); the caller deletes it, which deletes the records.
    // Memory exhaustion reports 1 at "LOOP::intersectionWithALine ()"; a list
    // created by the failing call is emptied, one passed in keeps the records
    // appended so far.
    void intersectionWithALine(FLOAT_POINT start, FLOAT_POINT end, X_POINT_LIST** list);
    // A new loop of straight elements: a copy for a polygon loop, else every
    // element's polyline at the scale.
    void generatePolyStr(LOOP** loop_ptr_ptr, const float& rband_scale_factor);
    // The same for a fill: curve elements follow the curve to a fraction of a
    // pixel at the zoom (SHAPE_ELMT::generateFillPolyStr).
    void generateFillPolyStr(LOOP** loop_ptr_ptr, const float& zoom_factor);
    // Appends the outline's rubber-band points, resuming where the last call
    // stopped; *done FALSE while more is to come.
    void loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete, Boolean* done,
                        const float& rband_scale_factor, const BBOX& rband_bbox);
    // *gap: fewer than three elements, or consecutive elements 20 or more
    // apart in x or y.
    void hasGap(Boolean* gap);
    // Appends the outline as coded points (1 line start, 2 anchor or handle,
    // 3 a curve's start repeated).
    void loadOutlinePoints(POINT_LIST* list);

    // ----- Editing (loop_edit.cpp)
    //
    // The three reappearOriginalLoop forms leave this loop unchanged and
    // return an edited copy (null after a failure) with its vertices, area,
    // box and this loop's depth; the caller owns it and binds it.

    // Polygon form: edit_type 3 inserts a knot at pt before knot k (the end
    // of element k); any other moves knot k to pt. The copy's vertices keep
    // this loop's order: ends (as the polyline constructor lists them) or
    // starts (as getVertices does).
    void reappearOriginalLoop(std::int32_t edit_type, std::int32_t k, FLOAT_POINT pt, LOOP** new_loop);
    // Handle form: side 2 moves the outgoing handle of knot k (the start of
    // element k), side 0 the incoming one; any other side copies.
    void reappearOriginalLoop(std::int32_t k, FLOAT_POINT pt, std::int32_t side, LOOP** new_loop);
    // Knot form: edit_type 3 inserts a knot with its handles before knot k;
    // any other moves knot k with its handles.
    void reappearOriginalLoop(std::int32_t edit_type, std::int32_t k, FLOAT_POINT knot, FLOAT_POINT handle_in,
                              FLOAT_POINT handle_out, LOOP** new_loop);
    // The outer outline of this self-crossing loop, traced from its crossing
    // records (findSelfXPoints), as a new loop (null after a failure);
    // afterwards the self-cross mark is clear and the records are gone. At
    // most 32 scan lines are probed and a trace takes at most twice the
    // larger of the element and record counts of steps; past either bound
    // the loop keeps its records and -3 is reported.
    void recreateLoop(LOOP** new_loop_ptr);
    // Removes the elements strictly between the two (both must be in the
    // loop, else -2201 "No point of reference" and nothing removed); unless
    // before directly follows after, every remaining element is replaced by
    // a copy.
    void deleteBetween(SHAPE_ELMT* after_this_shp_elmt_ptr, SHAPE_ELMT* before_this_shp_elmt_ptr);
    // Removes the elements after (before) elmt; nothing for an element that
    // is not in the loop.
    void deleteAfter(SHAPE_ELMT* elmt);
    void deleteBefore(SHAPE_ELMT* elmt);

    // ----- Offsetting and sub-loops (loop_offset.cpp)

    // Appends the loops of the offset outline at width (outwards for a
    // positive width on a loop of positive area) to *list, made when null;
    // a list left without loops is deleted and nulled. A curve loop is
    // flattened first.
    void expandDuplicateIntoALoopList(const float width, LOOP_LIST** loop_list_ptr_ptr);
    // Trims the small loops at crossings of neighbouring elements in place;
    // unless treat_only, cuts the loop at its first accepted crossing into
    // two new loops (this loop's elements move into them).
    void findSubLoops(LOOP** first_new_loop_ptr_ptr, LOOP** second_new_loop_ptr_ptr, Boolean treat_only);
    // Appends the simple loops this loop falls into to *list (made when
    // null).
    void findSubLoopList(LOOP_LIST** loop_list_ptr_ptr, Boolean treat_only);
    // One record per crossing of an element of this loop with an element of
    // the other, for element pairs that cross once or twice.
    void findHalfLoopList(LOOP* other_loop_ptr, XPT_PAIR_LIST* records);
    // Offsets at both widths (width1 < width2, else nothing), the first list
    // reversed.
    void expandBetween(float width1, float width2, LOOP_LIST** list1, LOOP_LIST** list2);

private:
    // The boxes of the elements, for the pair searches (empty for an element
    // without a body, which crosses nothing).
    static std::vector<FLOAT_BBOX> elementBoxes(const std::vector<SHAPE_ELMT*>& elements);
    // generatePolyStr and generateFillPolyStr.
    void flattenInto(LOOP** loop_ptr_ptr, float scale, bool for_fill);
    // Frees vertices and elements and resets every cached value.
    void empty() noexcept;
    // Creates the element list when missing; false after a failure.
    bool ensureList(const char* location);
    // Runs append (which appends one element and answers it), then binds the
    // element and counts a curve; a list made for it goes again after a
    // failure.
    template <class Append>
    void appendElmt(const char* location, Append append);
    // n curve elements whose control points controls(i, c) gives.
    template <class Controls>
    void buildCurves(std::int32_t n, const char* location, Controls controls);
    // Vertex arrays of both loops (computed when missing); false after a
    // failure.
    bool bothVertices(LOOP* other);
    // A copy to edit at knot k (0 to last, else -2202); null after a
    // failure.
    LOOP* editCopy(std::int32_t k, std::int32_t last);
    // After an edit of this copy: kind, vertices (fresh_vertices: from the
    // elements), area, box and the source's depth; false after a failure.
    bool finishEdit(const LOOP& source, bool fresh_vertices);
    // Deletes the elements after (before) elmt when it is in the loop.
    void trimEnds(SHAPE_ELMT* elmt, bool after);

    Boolean paired_ = FALSE;
    Boolean self_cross_mark_ = FALSE;
    std::int16_t select_mark_ = -1;
    SHAPE_ELMT_LIST* elmts_ = nullptr;  // owned
    FLOAT_BBOX bbox_;
    SHAPE_SET_CAL* owner_ = nullptr;
    std::int16_t kind_ = LOOP_KIND_UNKNOWN;
    float area_ = 0.0f;
    std::int32_t num_xpoints_ = -1;
    std::int32_t num_curves_ = 0;
    std::int16_t depth_ = -1;
    LOOP* parent_ = nullptr;
    std::int32_t num_vertices_ = 0;
    FLOAT_POINT* vertices_ = nullptr;  // owned
    LOOP* pair_loop_ = nullptr;

    // The rubber-band delivery: the first point of the next batch, the
    // closing point, the element to resume at and whether the closing point
    // is still to come.
    LONG_POINT rband_first_;
    FLOAT_POINT rband_end_;
    SHAPE_ELMT* rband_resume_ = nullptr;
    Boolean rband_pending_ = FALSE;
};

// LOOP_LIST keeps only loops that enclose something (more than two
// vertices); every append refuses (and deletes) a smaller loop. Where a step
// removes a loop, the loop is deleted and the visit starts again from the
// first loop. The lists built by viewLoopsWithDepth, findSubLoopList and
// generatePolyStr are null rather than empty.
//
// The rubber-band loader remembers the loop it stopped at in the list itself
// (not process-wide); when that loop has left the list, the next call starts
// again from the first loop.
class LOOP_LIST : public LINKED_LIST {
public:
    LOOP_LIST() = default;
    // Deletes the loops.
    ~LOOP_LIST() override;

    // ----- Appending (each binds a kept loop's elements to it)

    // Appends a loop the list owns from now on, whatever its size.
    void addLoop(LOOP* loop) { addAtEnd(loop); }
    // A copy of the loop, when it has more than two elements and the copy
    // more than two vertices.
    void _addAtEnd(LOOP& a_loop);
    // A new polygon loop through count points of the array from first.
    void _addAtEnd(const std::int32_t first, const std::int32_t count, FLOAT_POINT_ARRAY* points);
    // A new curve loop of num_segs Bezier segments.
    void addAtEnd(const std::int32_t num_segs, const FLOAT_POINT* bez_pt_ptr);
    using LINKED_LIST::addAtEnd;
    // Takes the loop over when it has more than two vertices (its crossing
    // data reset), deletes it otherwise; *loop nulled either way unless a
    // step failed (the caller then still owns it).
    void addLoopOrDelete(LOOP** loop);
    // Moves the other list's loops here through addLoopOrDelete; the other
    // list is deleted and *other nulled.
    void moveLoopsFrom(LOOP_LIST** other);

    // ----- Counting and selection

    std::int32_t viewNumLoops() const noexcept { return viewCount(); }
    // The element count over all loops.
    std::int32_t viewTotalVertexCount();
    std::int32_t viewNumOfElmts() { return viewTotalVertexCount(); }
    // The loops in order (the cursor kept).
    std::vector<LOOP*> loops();
    // Loop i (0 first), null past the end.
    LOOP* viewLoopAt(std::int32_t i);
    // A new list of copies of the loops of one depth (halved: the depth
    // shifted right by one bit matches, so outlines of depth 2k come with
    // their holes of depth 2k + 1); null when none.
    void viewLoopsWithDepth(const Ordinal depth, LOOP_LIST** out, Boolean halved);
    // The sub-loops of every loop in one list (created when *out is null).
    void findSubLoopList(LOOP_LIST** out) const;
    // A new list of polyline copies of the loops at the scale; null when
    // none.
    void generatePolyStr(LOOP_LIST** out, const float& rband_scale_factor);
    // The same with the fill's polylines (LOOP::generateFillPolyStr).
    void generateFillPolyStr(LOOP_LIST** out, const float& zoom_factor);

    // ----- Orientation and nesting

    void calLoopDepths();
    // Ascending depth (a selection sort by swapping).
    void sortByDepth();
    void makeLoopsPositive();
    void reverseLoopsOfParity(std::int16_t parity);
    void reverseAllLoops();

    // ----- Whole-set steps

    // Self-crossing loops are replaced by their rebuilt outer outlines.
    void resolveSelfCrossings();
    void dropTouchingCrossings();
    void resetXPoints();
    void scale(float factor);
    void removeShortElements(float min_length);
    void releaseCachedLoops();
    // ref_area 0: among the loops of the largest loop's orientation whose
    // boxes meet its box only the largest stays; otherwise every loop whose
    // area has ref_area's sign goes.
    void removeSameSignLoops(float& ref_area);
    void deleteLoopsWithGaps();
    // Removes and deletes the loop (nothing when it is not in the list).
    void deleteLoop(LOOP* loop);
    void deleteAllLoops() { deleteAll(); }
    void deleteAll();

    // Releases every loop's cached polyline form (none are cached).
    void releasePolyStr() noexcept {}

    // ----- Output

    // The rubber-band points of the loops into an array of fixed capacity,
    // resuming where the previous call stopped; num_pts_in_loop_ptr[i] the
    // points of the i-th loop visited in this call, num_loops their count.
    void loadRubberBand(POINT_ARRAY* pt_array_ptr, Boolean* is_complete_ptr, const float& rband_scale_factor,
                        const BBOX& rband_bbox, unsigned long* num_pts_in_loop_ptr, unsigned long& num_loops);

private:
    // generatePolyStr and generateFillPolyStr.
    void flattenInto(LOOP_LIST** out, float scale, bool for_fill);
    // Removes and deletes the loop.
    void dropLoop(LOOP* loop);
    // Relinks the loops in the given order.
    void relinkLoops(const std::vector<LOOP*>& order);
    // Visits the loops; one for which drop answers true is removed and the
    // visit starts again from the first loop.
    template <class Drop>
    void removeLoopsWhere(Drop drop);

    LOOP* rband_stop_ = nullptr;  // where the last rubber-band load stopped
};
