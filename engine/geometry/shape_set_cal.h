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
// before holes. Loops under area 0.1 are dropped. The work is done in double in a frame at the operands' common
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

#include "engine/foundation/engine_types.h"
#include "engine/foundation/status_stack.h"
#include "engine/geometry/bbox.h"
#include "engine/geometry/points.h"

class GEOM_COMP;
class LENS;
class LOOP_LIST;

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
    // The loop of a polygon through the points.
    SHAPE_SET_CAL(const FLOAT_POINT* points, const std::int32_t count, const float epsilon);
    // The loops of a lens's region shape (until the regions land: -3).
    explicit SHAPE_SET_CAL(LENS* lens);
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

    // The loop set as a vertex shape (a polyline of one loop per loop, the
    // elements' start points as its vertices); *out null when there is no
    // loop. 1 when memory runs out.
    void makeIntoAShape(GEOM_COMP** out);

    void invertDuplicateIntoGeomCompByBBox(GEOM_COMP** out_a_shape_ptr, const BBOX& picture_bbox);
    void generatePolyStr(GEOM_COMP** out_a_shape_ptr, const float& rband_scale_factor);
    Boolean viewBorderShapeSetCal(SHAPE_SET_CAL** border_shape_set_cal_ptr, const float iner_width,
                                  const float outer_width);
    // scaleLoops and removeShortElements under the names the shapes use.
    void scaleBy(float factor) { scaleLoops(factor); }
    void cleanUp(float tolerance) { removeShortElements(tolerance); }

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

    FLOAT_BBOX bbox_;
    LOOP_LIST* loops_ = nullptr;  // owned
    std::int32_t elmt_count_ = 0;
    std::int16_t kind_ = 0;
};
