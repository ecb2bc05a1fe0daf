// SHAPE_SET_CAL: the boolean calculator on a set of loops, through which
// shapes combine, invert and border themselves.
//
// A calculator owns a LOOP_LIST (and through it its loops) and caches three
// values: the union box of its loops (the empty box (0, 0, -1, -1), or any
// box with top > bottom or left > right, means "not computed"), the total
// element count and the kind (0 unknown, 900 straight elements only, 901 some
// loop holds a Bezier element). _updateBBox, _calKind and _recount refresh
// the caches; _updateBBox answers a valid cached box without looking at the
// loops.
//
// The set operations (plus, minus, operator*) read the operands and never
// change them: the loops of both are taken as polygons (a curve element
// flattened to within 0.02, a tolerance that grows with the extent past
// 16,384 as the others do), every loop of one operand counting by the
// even-odd rule, as the shapes fill. The edges of both operands are cut at
// every crossing, touch and shared stretch, the cut pieces classified by the
// membership on either side, and the result loops traced along the kept
// pieces with the operation's interior on their left: outer loops come out
// with positive area, holes with negative area, each loop simple (a loop
// that touches itself is split at the touch point), outer loops listed
// before holes. Loops under area 0.1 are dropped. The result keeps the
// operands' curves: each flattened edge remembers the curve element and the
// parameter stretch it stands for, and a run of result pieces along one
// curve becomes that curve's stretch between the run's parameters (split
// off by de Casteljau, its ends on the traced points); straight pieces stay
// lines, and loops of lines only are polygons (kind 900). The work is done
// in double in a frame at the operands' common
// box corner (side tests with an exact fallback near zero); the distance
// under which points count as one (0.001) and the area that counts as
// nothing (0.1) hold up to an extent of 16,384 and grow with the extent
// above (and the distance with the float spacing of the coordinates). A coordinate that is not finite is refused with -10170,
// one beyond 2^24 in magnitude with -10171; a trace that cannot close
// reports -10172. After any failure the result is null and nothing partial
// is left.
//
// Results are new calculators for the caller to delete. Operands whose
// boxes are apart are not traced: their union is a copy of the first set's
// loops followed by the second's (also when both have none), their
// difference a copy of the first set (also when it has none), their overlap
// null. Otherwise an operation that leaves nothing gives null without an
// error.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class LENS;
class LOOP;
class LOOP_LIST;
// Shapes, regions and knot edits.
class ANALYTIC_SHAPE;
class REGION_LIST;

inline constexpr Status_Code SHAPE_SET_OUT_OF_RANGE = -10171;
inline constexpr const char* MSG_SHAPE_SET_OUT_OF_RANGE = "A point lies beyond the range of the shape calculus";
inline constexpr Status_Code SHAPE_SET_TRACE_FAILED = -10172;
inline constexpr const char* MSG_SHAPE_SET_TRACE_FAILED = "A result outline could not be traced";

class SHAPE_SET_CAL {
public:
    // No list; every cache at its default.
    SHAPE_SET_CAL() noexcept = default;
    // Takes the list over and nulls the caller's pointer. A list with no
    // element in any loop (or none) is deleted and reports 10000 with an
    // empty message; the calculator then has no list.
    explicit SHAPE_SET_CAL(LOOP_LIST** loop_list_ptr_ptr);
    // The shape's loops (its appendLoopsTo).
    explicit SHAPE_SET_CAL(GEOM_COMP* polygon_ptr);
    // One rectangular loop covering the integer box with its last row and
    // column: (l, t), (r + 0.9375, t), (r + 0.9375, b + 0.9375),
    // (l, b + 0.9375), positive area; count and kind stay 0 until _recount.
    explicit SHAPE_SET_CAL(const BBOX& bbox);
    // One loop of curve elements fitted to the closed chain of points
    // (shape_set_cal_fit.cpp, see the outline fitting below).
    SHAPE_SET_CAL(const FLOAT_POINT* points, const std::int32_t count, const float epsilon);
    // The loops of a lens's outline (setShapeByALens). The lens belongs to
    // the model, so this constructor is defined there, beside the lens
    // conversion (engine/model/ops/shape_set_lens.cpp).
    explicit SHAPE_SET_CAL(const LENS* lens_ptr);
    // On a calculator without a list: a new list with the loops of the lens's
    // outline, the outline's cached loops dropped first (a lens without an
    // outline gives an empty list; -3 without a lens). Defined by the model.
    void setShapeByALens(const LENS* lens_ptr);
    // The same for a shape given directly (its cached loops dropped first
    // only when asked; no list after a failure, reported at location).
    void setShapeByAShape(GEOM_COMP* shape, Boolean drop_cached_loops, const char* location);
    // Copies of the other's loops (unbound) and its caches.
    SHAPE_SET_CAL(const SHAPE_SET_CAL& other_shape);
    // Copies of the other's loops, bound to this calculator, and its caches
    // (the box recomputed when the copied one is not valid).
    SHAPE_SET_CAL& operator=(const SHAPE_SET_CAL& other_shape);
    ~SHAPE_SET_CAL();

    LOOP_LIST* viewLoops() const noexcept { return loops_; }
    std::int32_t viewElmtCount() const noexcept { return elmt_count_; }
    std::int16_t viewKind() const noexcept { return kind_; }
    const FLOAT_BBOX& viewCachedBBox() const noexcept { return bbox_; }

    // ----- Caches

    FLOAT_BBOX& _updateBBox();
    // Only while the kind is 0: the loops' kinds in order, stopping at the
    // first curve loop.
    std::int16_t _calKind();
    // The element count of all loops; the kind follows the loops while it is
    // 0 or 900 (901 sticks).
    void _recount();
    // Every loop's owner becomes this calculator.
    void _bindLoops();

    // ----- Forwarders to the loop list (each change drops the cached box)

    // Self-crossing loops replaced by their rebuilt outlines.
    void resolveSelfCrossings();
    void _makeLoopsPositive();
    void _calLoopDepths();
    void _reverseLoopsOfParity(std::int16_t parity);
    void scaleLoops(float factor);
    void removeShortElements(float min_length);

    // ----- Set operations (operands unchanged; the result is the caller's)

    SHAPE_SET_CAL* plus(SHAPE_SET_CAL* pair_shape_ptr);
    SHAPE_SET_CAL* minus(SHAPE_SET_CAL* pair_shape_ptr);
    SHAPE_SET_CAL* operator*(SHAPE_SET_CAL& pair_shape);
    SHAPE_SET_CAL* operator+(SHAPE_SET_CAL& other) { return plus(&other); }
    SHAPE_SET_CAL* operator-(SHAPE_SET_CAL& other) { return minus(&other); }

    // The loop set as a closed shape (see "Shapes, regions and knot edits"
    // below); *out null when there is no element. 1 when memory runs out.
    void makeIntoAShape(GEOM_COMP** out);

    // The loops as polylines at the zoom (those of two elements or fewer
    // dropped) made into a shape; null when none is left. The polylines are
    // the fill's (LOOP::generateFillPolyStr): they follow curves to a fraction
    // of a pixel, not the rubber band's coarser chord test.
    void generatePolyStr(GEOM_COMP** out_a_shape_ptr, const float& rband_scale_factor);
    // scaleLoops and removeShortElements under the names the shapes use.
    void scaleBy(float factor) { scaleLoops(factor); }
    void cleanUp(float tolerance) { removeShortElements(tolerance); }

    // ----- Shapes, regions and knot edits (shape_set_cal_shapes.cpp)
    //
    // A set of straight elements only (kind 900) becomes a closed
    // CONTROLLED_STR whose vertices are the elements' start points, loop
    // after loop; any other set a closed CONTROLLED_CUR in Bezier form: knot
    // i is element i's start, out-handle i its first control point (a
    // straight element's own start) and the in-handle of knot i + 1 its
    // second control point (a straight element's end); the in-handle of a
    // loop's first knot belongs to the loop's closing element. A vertex that
    // follows a straight element whose ends are within 0.001 in x (or y)
    // takes that element's end x (or y). Either shape gets one loop count per
    // loop and the identity matrix. The shapes, point arrays and regions are
    // new objects of no file, for the caller (the region list) to take over.
    // After a failure nothing built is left and the output is null.

    // One count per loop (its element count, in list order) into the shape.
    void setNumPtsOfLoops(ANALYTIC_SHAPE* analytic_shape_ptr);
    // A new region over the set's shape appended to the list, anti-aliased
    // as the host's preference says; nothing without elements (-3 without a
    // list).
    void makeIntoARegion(REGION_LIST* region_list_ptr);
    // The shape of the set (bounds recomputed; null when it has no element,
    // with 1 reported at location when memory runs out). The lens conversion
    // of the model layer builds on it.
    GEOM_COMP* _buildShape(const char* location);
    // The loops as polyline loops at the rubber-band scale (a new list, null
    // when none).
    void viewPolyStrLoops(LOOP_LIST** out_loop_list_ptr, const float& rband_scale_factor);

    // A knot or handle of loop loop_number (edit type 1: of the loop holding
    // the set-wide knot_index) was edited in the shape this set was made
    // from. The loop before the edit is rebuilt from the arguments (edit
    // type 3: a knot at knot_point inserted before knot k; other types: knot
    // k, the end of element k, back at knot_point; on a set with curves with
    // its handles when handle_selector is neither 0 nor 2, else the handle
    // alone, 2 the out-handle and 0 the in-handle of the knot starting
    // element k) to find the nesting the edited loop had: it takes that loop's
    // depth, parent and orientation (outer loops positive, holes negative),
    // the other loops are oriented by their depths, self-crossing loops are
    // rebuilt, and *loops_cross tells whether some loops now cross or touch.
    // *edited_loop is the edited loop as the list holds it (its rebuilt form
    // when it crossed itself); after a failure the list holds the loop as it
    // came and *edited_loop is that loop (null when no loop was found:
    // -2202).
    void applyKnotEdit(int edit_type, int loop_number, int knot_index, FLOAT_POINT knot_point, int handle_selector,
                       FLOAT_POINT in_control_point, FLOAT_POINT out_control_point, LOOP** edited_loop,
                       Boolean* loops_cross);
    // The set after the edit as a new set in *new_set (null after a
    // failure): loops that meet none are copied (a copy at the edited loop's
    // depth or one deeper whose depth changes in the new set is dropped);
    // the loops that meet are combined so that a point is inside where the
    // roles (outer +1, hole -1) of their loops around it add up to more than
    // 0, the edited loop's area taking the place of the one it had before
    // (dragged over another outer loop it unites with it, over its own or
    // another's hole it keeps or fills it; a hole dragged out cuts its outer
    // loop open). The combined loops keep the loops' curves, as the set
    // operations do.
    void changeShapeByKnotEdit(LOOP* edited_loop, SHAPE_SET_CAL** new_set);

private:
    enum class SET_OP { UNION, DIFFERENCE, OVERLAP };

    bool makeLoops(const char* location);
    void addPolygon(const FLOAT_POINT* points, std::int32_t count, const char* location);
    // The element count over all loops (0 without a list).
    std::int32_t totalElmts() const;
    // _recount from an unknown kind (after loops were removed).
    void _recountAfresh();
    // The combination of this set with the pair, traced afresh.
    SHAPE_SET_CAL* combine(SHAPE_SET_CAL& pair, SET_OP operation, const char* location);
    // A copy of this set with, when given, copies of the pair's loops
    // appended; bound and recounted.
    SHAPE_SET_CAL* copyWith(SHAPE_SET_CAL* pair, const char* location);

    // Shapes (shape_set_cal_shapes.cpp): for kind 900, the elements' start
    // points; otherwise knots and handles of the Bezier form.
    void _collectVertices(FLOAT_POINT* vertices);
    void _collectBezierPoints(FLOAT_POINT* vertices, FLOAT_POINT* incoming, FLOAT_POINT* outgoing);
    // The edited loop as it was before the last knot edit (applyKnotEdit).
    std::unique_ptr<LOOP> knot_edit_original_;

    FLOAT_BBOX bbox_;
    LOOP_LIST* loops_ = nullptr;  // owned
    std::int32_t elmt_count_ = 0;
    std::int16_t kind_ = 0;

    // ----- Border bands and inversion by the picture box
    //       (shape_set_cal_border.cpp)
    //
    // A border band lies between the set grown by the inner width and the
    // set grown by the outer width: each outline offset by
    // LOOP::expandDuplicateIntoALoopList (outwards for a positive width,
    // inwards for a negative one; a hole shrinks where its outline grows).
    // The set is normalised (outer loops positive, holes negative, by depth)
    // and grown level by level: the offsets of the outlines of an even depth
    // less the offsets of the holes one deeper, the levels united. The band
    // is the set grown by outer less the set grown by inner; with equal
    // widths only the set grown by outer (an offset copy with its holes).
    // Its loops come out oriented, outer loops positive and holes negative.
public:
    // The band in *border_shape_set_cal_ptr (the caller's; null when nothing
    // results). Answers TRUE when the band is degenerate: the inner width is
    // above the outer one (or either is not a number; nothing is made), or
    // the offset of some loop gave no loop. The calculator's own loops are
    // left as they were, except for widths 0 and 0: the result then takes
    // the calculator's list over, normalised, and the calculator is left
    // without one. After a failure (on the status stack): FALSE and null.
    Boolean viewBorderShapeSetCal(SHAPE_SET_CAL** border_shape_set_cal_ptr, const float iner_width,
                                  const float outer_width);
    // The union of the offsets of every loop at offset, in *out (null when
    // nothing results). TRUE when the set has no loops or the offset of some
    // loop gave none. After a failure: FALSE and null.
    Boolean _viewBorder(const float offset, SHAPE_SET_CAL** boder_shape_set_cal_ptr_ptr) const;
    // The set's complement within the picture box, as a shape (*out null
    // after a failure): copies of the loops reversed (those of more than two
    // elements and area 0.1 or more), with the box's rectangle of
    // SHAPE_SET_CAL(const BBOX&) added; when the first four-element polygon
    // loop with exactly that rectangle's box is found among them (an earlier
    // inversion by the same box), it is removed instead, so inverting the
    // inverse gives the first outlines back. The calculator is unchanged.
    void invertDuplicateIntoGeomCompByBBox(GEOM_COMP** out_a_shape_ptr, const BBOX& picture_bbox);

    // ----- Outline fitting (shape_set_cal_fit.cpp)
    //
    // The points constructor fits one closed loop of quadratic curves
    // (stored as cubic Bezier elements) to a closed chain of sampled points
    // (the last point followed by the first), with the tolerance e starting
    // at epsilon. Trailing points within e of the first are dropped. Each
    // element starts at the first chain point farther than e from the
    // previous element's end (the first at the first point), runs while the
    // chain stays within 2 degrees of straight and no farther than 3 e from
    // its start, and bends through the chain point after its start where the
    // chain turns (a straight element bends through its midpoint). The
    // closing element runs from the last element's end to the first point.
    // While the loop holds three elements or fewer, the fit is made again
    // with e less 1 (e from 2 up) or less 0.618 until e would be negative.
    // A chain of fewer than four points (after dropping) gives no loop; so
    // does a fit without elements. The calculator holds the loop (or an
    // empty list); its element count and kind stay 0 until _recount.
    // Failures: 1 when memory runs out, -10170 for a point that is not a
    // finite number; the calculator is then left without a list.
private:
    // One fit of the chain's first m points at tolerance e into loop; *end
    // is the end of the last element made (untouched when none is made).
    // Answers the number of elements made.
    static std::int32_t fitChain(const FLOAT_POINT* points, std::int32_t m, float e, LOOP* loop, FLOAT_POINT* end,
                                 const char* location);
};
