/*
 * Reads, writes and copies points held in the body of a persistent object, as floats in one class
 * and 32-bit integers in the other, and registers the load constructors of the geometry classes.
 * Both classes go through the same raw accessors, which move a leading word and two bit patterns
 * and check nothing, so callers prove the index first, by checkIndex or by comparing with
 * viewLength. Constructors build the store, stop if the status has failed or the body belongs to a
 * file, and then fill the points. Failures go to the status stack rather than being thrown, so the
 * status is tested after each step that can fail.
 */
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/brushes/line_brush.h"
#include "engine/geometry/base/geom_interp.h"

#include "engine/geometry/shapes/constrained_shape.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/curves/controlled_bezier_cur.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/base/point_list.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/geometry/base/transform_object.h"

namespace {

// Location texts handed to reportError. The first serves both the POINT_ARRAY constructor and
// create, so a bad count reads the same from either.
constexpr const char* LOC_POINT_ARRAY = "POINT_ARRAY::POINT_ARRAY( long member_count, ImplConstr )";
constexpr const char* LOC_DUPLICATE = "FLOAT_POINT_ARRAY::duplicate( FLOAT_POINT_ARRAY **pda_ptr_ptr )";
constexpr const char* LOC_FLOAT_VIEW = "FLOAT_POINT_ARRAY::viewPointAt( long index, FLOAT_POINT& )";
constexpr const char* LOC_FLOAT_SET = "FLOAT_POINT_ARRAY::setPointAt( long index, const FLOAT_POINT& )";
constexpr const char* LOC_LONG_VIEW = "POINT_ARRAY::viewPointAt( long index, LONG_POINT& )";
constexpr const char* LOC_LONG_SET = "POINT_ARRAY::setPointAt( long index, const LONG_POINT& )";
constexpr const char* LOC_SET_FROM_LIST = "FLOAT_POINT_ARRAY::setFromList( POINT_LIST* )";
constexpr const char* LOC_SET_FROM_ARRAY = "FLOAT_POINT_ARRAY::setFromArray( const FLOAT_POINT_ARRAY* )";
constexpr const char* LOC_SET_FROM_FLOATS = "FLOAT_POINT_ARRAY::setFromFloatPoints( const FLOAT_POINT*, long )";
constexpr const char* LOC_SET_FROM_LONGS = "FLOAT_POINT_ARRAY::setFromLongPoints( const LONG_POINT*, long )";

// Copies the bytes instead of casting a pointer, which the aliasing rules forbid. The float's
// exact pattern reaches the body: 1.0f becomes 0x3F800000.
std::uint32_t bitsOf(float v) noexcept {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float floatOf(std::uint32_t b) noexcept {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::int32_t atLeastZero(std::int32_t n) noexcept { return n < 0 ? 0 : n; }

}  // namespace

// ---------------------------------------------------------------------------
// POINT_ARRAY_STORE

POINT_ARRAY_STORE::POINT_ARRAY_STORE(std::int32_t count, const ImplConstr& ic)
    : PERS_OBJECT(ic.withElements(ELEMENT_SIZE, atLeastZero(count))) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // A fresh body gets its count here. One read from a file keeps its stored word, which may
    // disagree with the room, hence the clamp in viewLength.
    if (!viewFile()) setSecondWord(atLeastZero(count));
}

// The smaller of stored count and room, never negative: a stored 10 in a body with room for 8
// gives 8, a stored -3 gives 0. Loops bounded by it stay inside the body.
std::int32_t POINT_ARRAY_STORE::viewLength() const noexcept {
    return std::min(atLeastZero(viewSecondWord()), viewRoom());
}

void POINT_ARRAY_STORE::viewRaw(std::int32_t i, std::int16_t* flag, std::uint32_t* x_bits,
                                std::uint32_t* y_bits) const noexcept {
    // Point 2 starts at 12 + 2 * 12 = 36, with its leading word at 36, x at 40 and y at 44. The
    // index is widened before multiplying, so the product is not formed in 32-bit signed
    // arithmetic.
    const std::size_t at = POINTS_OFFSET + static_cast<std::size_t>(i) * ELEMENT_SIZE;
    *flag = viewBodyInt16(at);
    *x_bits = static_cast<std::uint32_t>(viewBodyInt32(at + 4));
    *y_bits = static_cast<std::uint32_t>(viewBodyInt32(at + 8));
}

void POINT_ARRAY_STORE::setRaw(std::int32_t i, std::int16_t flag, std::uint32_t x_bits,
                               std::uint32_t y_bits) noexcept {
    const std::size_t at = POINTS_OFFSET + static_cast<std::size_t>(i) * ELEMENT_SIZE;
    setBodyInt16(at, flag);
    // Clears the two padding bytes after the leading word, so the stored body holds no leftovers
    // there.
    setBodyInt16(at + 2, 0);
    setBodyInt32(at + 4, static_cast<std::int32_t>(x_bits));
    setBodyInt32(at + 8, static_cast<std::int32_t>(y_bits));
}

// The limit is the room, not the stored count: with count 3 and room 8, index 5 passes. An object
// without a body fails with the same ordinal error.
bool POINT_ARRAY_STORE::checkIndex(std::int32_t i, const char* location) const {
    if (i >= 0 && i < viewRoom() && viewBody()) return true;
    reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, location);
    return false;
}

// ---------------------------------------------------------------------------
// FLOAT_POINT_ARRAY

FLOAT_POINT_ARRAY::FLOAT_POINT_ARRAY(std::int32_t count, const ImplConstr& ic) : POINT_ARRAY_STORE(count, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

FLOAT_POINT_ARRAY::FLOAT_POINT_ARRAY(const POINT_LIST& list, const ImplConstr& ic)
    : FLOAT_POINT_ARRAY(list.viewCount(), ic) {
    ENGINE_ROUTINE;
    // The delegated constructor may have failed, leaving nothing to fill, and a body that belongs
    // to a file must keep its own points.
    if (statusFailed() || viewFile()) return;
    // The cast is needed because setFromList takes a non-const list.
    setFromList(const_cast<POINT_LIST*>(&list));
}

FLOAT_POINT_ARRAY::FLOAT_POINT_ARRAY(const FLOAT_POINT_ARRAY& other, const ImplConstr& ic)
    : FLOAT_POINT_ARRAY(other.viewLength(), ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || viewFile()) return;
    // Set separately because setFromArray copies points only.
    setFillPosition(other.viewFillPosition());
    setFromArray(&other);
}

FLOAT_POINT_ARRAY::FLOAT_POINT_ARRAY(const LONG_POINT* points, std::int32_t count, const ImplConstr& ic)
    : FLOAT_POINT_ARRAY(count, ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || viewFile()) return;
    setFromLongPoints(points, count);
}

FLOAT_POINT_ARRAY::FLOAT_POINT_ARRAY(const FLOAT_POINT* points, std::int32_t count, const ImplConstr& ic)
    : FLOAT_POINT_ARRAY(count, ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || viewFile()) return;
    setFromFloatPoints(points, count);
}

FLOAT_POINT_ARRAY::FLOAT_POINT_ARRAY(FLOAT_POINT** points, std::int32_t count, const ImplConstr& ic)
    : FLOAT_POINT_ARRAY(count, ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || viewFile()) return;
    // Each of the first count pointers is dereferenced, so none may be null. A negative count
    // gives length 0 and reads nothing.
    for (std::int32_t i = 0; i < viewLength(); ++i) setPointAt(i, *points[i]);
}

void FLOAT_POINT_ARRAY::viewPointAt(std::int32_t index, FLOAT_POINT& out) const {
    ENGINE_ROUTINE;
    if (!checkIndex(index, LOC_FLOAT_VIEW)) return;
    std::int16_t flag;
    std::uint32_t x, y;
    viewRaw(index, &flag, &x, &y);
    out.flag = flag;
    out.x = floatOf(x);
    out.y = floatOf(y);
}

void FLOAT_POINT_ARRAY::setPointAt(std::int32_t index, const FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    if (!checkIndex(index, LOC_FLOAT_SET)) return;
    setRaw(index, point.flag, bitsOf(point.x), bitsOf(point.y));
}

void FLOAT_POINT_ARRAY::setFromList(POINT_LIST* list) {
    ENGINE_ROUTINE;
    // Compared before the first write, so a list that is too long leaves the points as they were.
    if (list->viewCount() > viewLength()) {
        reportError(POINT_ARRAY_TOO_SHORT, MSG_POINT_ARRAY_TOO_SHORT, LOC_SET_FROM_LIST);
        return;
    }
    LL_Member member = nullptr;
    Boolean found = FALSE;
    std::int32_t i = 0;
    // Ends at the list's end or at the first failed status. Each store goes through setPointAt, so
    // a walk longer than viewCount would still be stopped at the room.
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        setPointAt(i++, *static_cast<const FLOAT_POINT*>(member));
}

void FLOAT_POINT_ARRAY::setFromArray(const FLOAT_POINT_ARRAY* other) {
    ENGINE_ROUTINE;
    const std::int32_t n = other->viewLength();
    if (n > viewLength()) {
        reportError(POINT_ARRAY_TOO_SHORT, MSG_POINT_ARRAY_TOO_SHORT, LOC_SET_FROM_ARRAY);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        std::int16_t flag;
        std::uint32_t x, y;
        // Moves bit patterns without converting to float, so every value, NaN included, arrives
        // unchanged.
        other->viewRaw(i, &flag, &x, &y);
        setRaw(i, flag, x, y);
    }
}

void FLOAT_POINT_ARRAY::setFromFloatPoints(const FLOAT_POINT* points, std::int32_t count) {
    ENGINE_ROUTINE;
    if (count > viewLength()) {
        reportError(POINT_ARRAY_TOO_SHORT, MSG_POINT_ARRAY_TOO_SHORT, LOC_SET_FROM_FLOATS);
        return;
    }
    // setRaw needs no index check here, as count was just held to viewLength. A negative count
    // passes that test and copies nothing.
    for (std::int32_t i = 0; i < count; ++i) setRaw(i, points[i].flag, bitsOf(points[i].x), bitsOf(points[i].y));
}

void FLOAT_POINT_ARRAY::setFromLongPoints(const LONG_POINT* points, std::int32_t count) {
    ENGINE_ROUTINE;
    if (count > viewLength()) {
        reportError(POINT_ARRAY_TOO_SHORT, MSG_POINT_ARRAY_TOO_SHORT, LOC_SET_FROM_LONGS);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const FLOAT_POINT f(points[i]);  // exact, leading word copied
        setRaw(i, f.flag, bitsOf(f.x), bitsOf(f.y));
    }
}

void FLOAT_POINT_ARRAY::duplicate(FLOAT_POINT_ARRAY** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    // The lambda builds the new copy through the copy constructor, which already fills it; only a
    // copy that was not made here needs the refill below.
    FLOAT_POINT_ARRAY* copy = _duplicateWith<FLOAT_POINT_ARRAY>(mgr, &made, LOC_DUPLICATE, [this] {
        return new (std::nothrow) FLOAT_POINT_ARRAY(*this, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;
    // A copy taken from the table was made from the same entity: refilled,
    // when it has the room.
    if (!made && copy != this) {
        // Measured against the copy's room, not its count, because the count is about to be
        // replaced.
        if (viewLength() > copy->viewRoom()) {
            reportError(POINT_ARRAY_TOO_SHORT, MSG_POINT_ARRAY_TOO_SHORT, LOC_DUPLICATE);
            return;
        }
        // Must come before setFromArray, which refuses more points than the target's count. With 5
        // points going into a copy of count 3 and room 8, the old count would give -14601.
        copy->setCount(viewLength());
        copy->setFillPosition(viewFillPosition());
        copy->setFromArray(this);
        // Leaves before out and is_new are written, so a caller sees no half-filled copy.
        if (statusFailed()) return;
    }
    if (is_new) *is_new = made;
    *out = copy;
}

// ---------------------------------------------------------------------------
// POINT_ARRAY

POINT_ARRAY::POINT_ARRAY(std::int32_t member_count, const ImplConstr& ic) : POINT_ARRAY_STORE(member_count, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // For an object with a file the room decides; for a fresh one the requested count does. Unlike
    // FLOAT_POINT_ARRAY, which accepts zero points, this class needs at least one.
    if ((viewFile() ? viewRoom() : member_count) < 1) {
        reportError(POINT_ARRAY_BAD_MEMBER_COUNT, MSG_POINT_ARRAY_BAD_MEMBER_COUNT, LOC_POINT_ARRAY);
        _failConstruction();
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

POINT_ARRAY* POINT_ARRAY::create(std::int32_t member_count) {
    ENGINE_ROUTINE;
    // Rejects a bad count before allocating anything; the constructor repeats the test for callers
    // that reach it directly, such as the class factory.
    if (member_count < 1) {
        reportError(POINT_ARRAY_BAD_MEMBER_COUNT, MSG_POINT_ARRAY_BAD_MEMBER_COUNT, LOC_POINT_ARRAY);
        return nullptr;
    }
    auto* array = new (std::nothrow) POINT_ARRAY(member_count, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (!array) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POINT_ARRAY);
        return nullptr;
    }
    // A constructor failure shows only in the status, so the object exists and has to be deleted
    // here. On success the caller receives the pointer.
    if (statusFailed()) {
        delete array;
        return nullptr;
    }
    return array;
}

void POINT_ARRAY::_addAtEnd(const LONG_POINT& point, Boolean* is_added) {
    const std::int32_t n = viewPointCount();
    // A full array is not an error: nothing is reported and is_added alone tells. With capacity 4,
    // a count of 3 stores at index 3 and becomes 4, and the next call is refused. The negative
    // test guards against a stored count below zero, which would index before the points.
    if (n < 0 || n >= viewMemberCount()) {
        *is_added = FALSE;
        return;
    }
    // The casts keep the bit pattern, so -1 is stored as 0xFFFFFFFF and viewPointAt reads it back
    // as -1.
    setRaw(n, point.flag, static_cast<std::uint32_t>(point.x), static_cast<std::uint32_t>(point.y));
    setPointCount(n + 1);
    *is_added = TRUE;
}

void POINT_ARRAY::viewPointAt(std::int32_t index, LONG_POINT& out) const {
    ENGINE_ROUTINE;
    if (!checkIndex(index, LOC_LONG_VIEW)) return;
    std::int16_t flag;
    std::uint32_t x, y;
    viewRaw(index, &flag, &x, &y);
    out.flag = flag;
    out.x = static_cast<std::int32_t>(x);
    out.y = static_cast<std::int32_t>(y);
}

void POINT_ARRAY::setPointAt(std::int32_t index, const LONG_POINT& point) {
    ENGINE_ROUTINE;
    if (!checkIndex(index, LOC_LONG_SET)) return;
    setRaw(index, point.flag, static_cast<std::uint32_t>(point.x), static_cast<std::uint32_t>(point.y));
}

// ---------------------------------------------------------------------------
// Registration

void registerGeometryClasses() {
    // The factory's element count is passed on as the array's count, while its 16-bit argument is
    // ignored. The nothrow new yields null when memory runs out.
    PERS_CLASS_FACTORY::registerClass(
        POINT_ARRAY::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) POINT_ARRAY(count, ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        FLOAT_POINT_ARRAY::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) FLOAT_POINT_ARRAY(count, ic);
        });
    // The other geometry classes register through their own functions, so a new persistent class
    // needs its call added here to be covered by this one entry point.
    registerTransformObjectClasses();
    registerVertexShapeClasses();
    registerFreehandStrokeClass();
    registerControlledCurveClass();
    registerBezierCurveClass();
    registerPixMapClass();
    registerShapeListClass();
    registerPolyGcClass();
    registerRegionListClass();
    registerRegionClasses();
    registerInterpClasses();
    registerBrushClasses();
    registerLineBrushClass();
}
