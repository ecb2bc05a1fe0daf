// ANALYTIC_SHAPE: construction, vertices and loops, knots, moves and
// transforms, copies and interpolation. The rubber band, intersection table,
// element data and point path are in analytic_shape_output.cpp.
#include "engine/geometry/shapes/analytic_shape.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/curves/line.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/point_list.h"

namespace {

// These strings are passed to reportError and _newObject as the location, so a failure can be
// traced to the routine that raised it.
constexpr const char* LOC_CTOR = "ANALYTIC_SHAPE::ANALYTIC_SHAPE(Boolean, LONG_POINT*, int)";
constexpr const char* LOC_LOAD = "ANALYTIC_SHAPE::ANALYTIC_SHAPE( ImplConstr )";
constexpr const char* LOC_SET_VERTICES = "ANALYTIC_SHAPE::_setVertices( Boolean, FLOAT_POINT_ARRAY * )";
constexpr const char* LOC_SET_LOOPS = "ANALYTIC_SHAPE::setNumPtsOfLoops ( unsigned long, unsigned long * )";
constexpr const char* LOC_SET_LOOP = "ANALYTIC_SHAPE::setNumPtsOfLoop( int, unsigned long )";
constexpr const char* LOC_DELETE_KNOT = "ANALYTIC_SHAPE::_deleteKnot( const FLOAT_POINT& del_pt )";
constexpr const char* LOC_ADD_KNOT =
    "ANALYTIC_SHAPE::_addKnotBetween( const LONG_POINT& start_pt, const LONG_POINT& end_pt, const LONG_POINT& "
    "new_knot_pt )";
constexpr const char* LOC_SCALE = "ANALYTIC_SHAPE::_scale(float, float, const FLOAT_POINT&)";
constexpr const char* LOC_BILINEAR =
    "ANALYTIC_SHAPE::bilinear( const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT& )";
constexpr const char* LOC_COPY_FROM = "ANALYTIC_SHAPE::copyVerticesFrom( const ANALYTIC_SHAPE* )";
constexpr const char* LOC_VIEW_VERTEX = "ANALYTIC_SHAPE::viewVertexAt( long )";
constexpr const char* LOC_COPY_TO = "ANALYTIC_SHAPE::copyTo( GEOM_COMP* )";

// The knot window, in canvas pixels.
constexpr float KNOT_WINDOW = 3.0f;
// Starting distance for the nearest-vertex searches. A vertex inside the knot window is taken when
// it is closer than the best so far, and this value stands in for "none yet".
constexpr float FAR_AWAY = 1000000.0f;

ImplConstr arrayConstr() { return ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4); }
ImplConstr countsConstr() { return ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE); }

// The points an array holds, within its room.
std::int32_t pointsOf(const FLOAT_POINT_ARRAY* a) noexcept {
    // A null array counts as empty, so callers can loop up to pointsOf(viewVertices()) without
    // testing the link first.
    if (!a) return 0;
    // The stored count is not taken on its word: a count of 10 in an array with room for 8 gives
    // 8, and a count of -1 gives 0. Loops bounded by this result therefore stay inside the array.
    return std::clamp(a->viewCount(), 0, a->viewRoom());
}

// Neither the pointer nor the index is checked here. Callers keep i below pointsOf(a), which also
// rules out a null array.
FLOAT_POINT pointOf(const FLOAT_POINT_ARRAY* a, std::int32_t i) {
    FLOAT_POINT p;
    a->viewPointAt(i, p);
    return p;
}

// Loop counts are packed 4-byte values, so entry 3 starts at byte 12. The index is not checked;
// callers bound it by viewElementCount() or by a loop number they have already found.
std::int32_t countAt(const PERSD_ARRAY* counts, std::int32_t k) noexcept {
    return getI32(counts->viewElements() + 4 * static_cast<std::size_t>(k));
}
void setCountAt(PERSD_ARRAY* counts, std::int32_t k, std::int32_t v) noexcept {
    putU32(counts->viewElements() + 4 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(v));
}

// Deletes a linked object of a shape unless the file has unloaded it.
void deleteLinked(PERS_OBJECT* object) { delete object; }

float distanceOf(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

ANALYTIC_SHAPE::ANALYTIC_SHAPE(const ImplConstr& ic) : GEOM_COMP(ic) {
    ENGINE_ROUTINE;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // Stored loops are checked only when the shape has both a file and an id. The other
    // constructors run this one first and add their points afterwards, so a shape made without a
    // file has no loops to check yet.
    if (viewFile() && viewId() >= 0) checkStoredLoops();
}

// Establishes the rules the rest of the class relies on: a counts array has 4-byte elements, as
// many entries as the stored loop number, no negative entry, and a sum equal to the vertex count.
// With 7 vertices, counts of 4 and 3 pass while 4 and 4 fail. Without an array the stored number
// must be 0 or 1. A breach reports an error and fails the construction.
void ANALYTIC_SHAPE::checkStoredLoops() {
    ENGINE_ROUTINE;
    const std::int32_t n = pointsOf(viewVertices());
    const std::int32_t loops = viewBodyInt32(NUM_LOOPS_OFFSET);
    const LINK_SLOT slot = viewLinkSlot(LOOP_COUNTS_LINK);
    PERSD_ARRAY* counts = dynamic_cast<PERSD_ARRAY*>(slot.object);
    // An empty link is acceptable, but a linked object of another class is not. The cast gives
    // null in both cases, so the raw slot is tested as well.
    bool sound = slot.object == nullptr || counts != nullptr;
    // Same distinction for the vertices: viewVertices() also gives null for an object of the wrong
    // class, which would otherwise pass for a shape with no points.
    if (sound && viewLinkSlot(VERTEX_LINK).object && !viewVertices()) sound = false;
    if (sound && counts) {
        sound = loops >= 1 && counts->viewElementSize() == 4 && counts->viewElementCount() == loops;
        // Summed in 64 bits, so that large 32-bit counts cannot wrap round to a total that happens
        // to match n.
        std::int64_t sum = 0;
        for (std::int32_t k = 0; sound && k < loops; ++k) {
            const std::int32_t c = countAt(counts, k);
            if (c < 0) sound = false;
            sum += c;
        }
        if (sound && sum != n) sound = false;
    } else if (sound) {
        sound = loops == 0 || loops == 1;
    }
    if (sound) return;
    reportError(ANALYTIC_BAD_LOOPS, MSG_ANALYTIC_BAD_LOOPS, LOC_LOAD);
    _failConstruction();
}

// Sets the body of a shape that has no file: no loops, no counts array and the three mode flags
// off. Only the closed flag comes from the caller.
void ANALYTIC_SHAPE::initFresh(Boolean closed) {
    setBodyFlag(CLOSED_OFFSET, closed);
    setBodyFlag(STROKE_MODE_OFFSET, FALSE);
    setBodyFlag(CONSTRAINED_OFFSET, FALSE);
    setBodyFlag(FROM_CENTRE_OFFSET, FALSE);
    setBodyInt32(NUM_LOOPS_OFFSET, 0);
    linkOwned(LOOP_COUNTS_LINK, nullptr);
}

// Shared tail of the three point-list constructors, which differ in the type of points they pass.
// The delegated constructor may already have failed, so the status is tested before anything is
// built.
template <class POINTS>
void ANALYTIC_SHAPE::initWithPoints(Boolean closed, POINTS points, int n) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // With a file the body keeps the values it already has, and the closed argument is not
    // applied.
    if (!viewFile()) initFresh(closed);
    // If the array cannot be made, _newObject gives null and the shape is left without new
    // vertices. Otherwise _installVertices takes ownership of the array.
    if (FLOAT_POINT_ARRAY* a = _newObject<FLOAT_POINT_ARRAY>(LOC_CTOR, points, n, arrayConstr())) _installVertices(a);
}

ANALYTIC_SHAPE::ANALYTIC_SHAPE(Boolean closed, const LONG_POINT* points, int n, const ImplConstr& ic)
    : ANALYTIC_SHAPE(ic) {
    initWithPoints(closed, points, n);
}

ANALYTIC_SHAPE::ANALYTIC_SHAPE(Boolean closed, const FLOAT_POINT* points, int n, const ImplConstr& ic)
    : ANALYTIC_SHAPE(ic) {
    initWithPoints(closed, points, n);
}

ANALYTIC_SHAPE::ANALYTIC_SHAPE(Boolean closed, FLOAT_POINT** points, int n, const ImplConstr& ic)
    : ANALYTIC_SHAPE(ic) {
    initWithPoints(closed, points, n);
}

ANALYTIC_SHAPE::~ANALYTIC_SHAPE() {
    ENGINE_ROUTINE;
    delete[] intersection_table;
    delete construction_points;
    delete template_points;
    delete single_loop_counts;
    // Once the file has unloaded the shape the arrays it read or wrote are
    // the file's (they may already be gone); arrays made since and never
    // written are still the shape's.
    for (int slot : {VERTEX_LINK, LOOP_COUNTS_LINK}) {
        PERS_OBJECT* object = viewLinkSlot(slot).object;
        // Bit number slot of fresh_links_, kept by linkOwned and noteSaved. It is set while the
        // linked array belongs to no file.
        const bool fresh = (fresh_links_ >> slot) & 1u;
        // A shape that was not unloaded deletes what it links, whatever the bit says. For an
        // unloaded shape the order of the tests matters: the fresh bit comes first, because
        // without it the pointer may refer to an array the file has already freed, and asking that
        // array about its file would read freed memory.
        if (!isUnloaded() || (fresh && object && !object->viewFile() && !object->isUnloaded())) deleteLinked(object);
        // Cleared so that the destructors that run after this one find no pointer to a deleted
        // array.
        setLinkAt(slot, nullptr);
    }
}

// A negative n becomes 0. The result can be null on failure, so callers test it before they touch
// the shape's current array.
FLOAT_POINT_ARRAY* ANALYTIC_SHAPE::newPointArray(std::int32_t n, const char* location) {
    return _newObject<FLOAT_POINT_ARRAY>(location, n < 0 ? 0 : n, arrayConstr());
}

FLOAT_POINT_ARRAY* ANALYTIC_SHAPE::copyPointArray(const FLOAT_POINT_ARRAY& source, const char* location) {
    return _newObject<FLOAT_POINT_ARRAY>(location, source, arrayConstr());
}

// ---------------------------------------------------------------------------
// Vertices and loops

void ANALYTIC_SHAPE::linkOwned(int slot, PERS_OBJECT* object) noexcept {
    setLinkAt(slot, object);
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << slot);
    if (object && !object->viewFile()) {
        fresh_links_ |= bit;
    } else {
        fresh_links_ &= static_cast<std::uint16_t>(~bit);
    }
}

// After a save, arrays that now belong to a file lose their fresh bit, so the destructor leaves
// them to the file once the shape is unloaded. Arrays still without a file keep it.
void ANALYTIC_SHAPE::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    GEOM_COMP::noteSaved(file_ptr);
    // Slots count from 1, and the loop stops below 16 because fresh_links_ is a 16-bit mask.
    for (int slot = 1; slot <= viewLinkSlotCount() && slot < 16; ++slot) {
        PERS_OBJECT* object = viewLinkSlot(slot).object;
        if (object && object->viewFile()) fresh_links_ &= static_cast<std::uint16_t>(~(1u << slot));
    }
}

// Gives null both for an empty link and for a linked object of another class. checkStoredLoops
// rejects the second case when a stored shape is loaded.
FLOAT_POINT_ARRAY* ANALYTIC_SHAPE::viewVertices() const noexcept {
    return dynamic_cast<FLOAT_POINT_ARRAY*>(viewLinkSlot(VERTEX_LINK).object);
}

PERSD_ARRAY* ANALYTIC_SHAPE::viewLoopCounts() const noexcept {
    return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(LOOP_COUNTS_LINK).object);
}

// Turns the shape back into a single loop. A stored number above 1 must come down with the array,
// since a number above 1 without an array would fail checkStoredLoops on the next load. A stored 0
// or 1 is left as it is.
void ANALYTIC_SHAPE::dropLoopCounts() noexcept {
    delete viewLoopCounts();
    linkOwned(LOOP_COUNTS_LINK, nullptr);
    if (viewBodyInt32(NUM_LOOPS_OFFSET) > 1) setBodyInt32(NUM_LOOPS_OFFSET, 1);
}

// Replaces the vertex array and takes ownership of the new one; null empties the shape. Passing
// the array that is already linked is allowed and does not delete it. What was derived from the
// old points is released, but the loop counts and the bounding box are not touched, so a caller
// that changes the number of points must adjust both itself.
void ANALYTIC_SHAPE::_installVertices(FLOAT_POINT_ARRAY* vertices) {
    FLOAT_POINT_ARRAY* old = viewVertices();
    if (old != vertices) deleteLinked(old);
    linkOwned(VERTEX_LINK, vertices);
    releaseIntersection();
    // The base version is called by name. The override in this class would also set rband_by_loops
    // to FALSE, and that flag has to survive a change of vertices.
    GEOM_COMP::dropCachedLoops(TRUE);
}

// Unlinks the vertices without deleting them, so ownership passes to the caller. Null comes back
// when there were none.
FLOAT_POINT_ARRAY* ANALYTIC_SHAPE::_detachVertices() noexcept {
    FLOAT_POINT_ARRAY* old = viewVertices();
    linkOwned(VERTEX_LINK, nullptr);
    releaseIntersection();
    GEOM_COMP::dropCachedLoops(TRUE);
    return old;
}

// A bad index reports an error and leaves out unchanged, so the caller must test the status before
// using the point.
void ANALYTIC_SHAPE::viewVertexAt(std::int32_t index, FLOAT_POINT& out) const {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || index < 0 || index >= pointsOf(v)) {
        reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, LOC_VIEW_VERTEX);
        return;
    }
    v->viewPointAt(index, out);
}

void ANALYTIC_SHAPE::setVertices(Boolean closed, FLOAT_POINT_ARRAY* points) {
    ENGINE_ROUTINE;
    _setVertices(closed, points);
}

// Copies the points in; the caller keeps its own array. The linked array is reused when it already
// has exactly n points, otherwise a new one is filled first and swapped in at the end, so a
// failure to make it leaves the old vertices in place. A null array counts as zero points.
void ANALYTIC_SHAPE::_setVertices(Boolean closed, FLOAT_POINT_ARRAY* points) {
    ENGINE_ROUTINE;
    setBodyFlag(CLOSED_OFFSET, closed);
    const std::int32_t n = pointsOf(points);
    FLOAT_POINT_ARRAY* target = viewVertices();
    FLOAT_POINT_ARRAY* made = nullptr;
    // pointsOf() clamps, so the raw count is compared too. An array whose count disagrees with its
    // room is replaced rather than reused.
    if (!target || pointsOf(target) != n || target->viewCount() != n) {
        made = newPointArray(n, LOC_SET_VERTICES);
        if (!made) return;
        target = made;
    }
    // When the caller hands back the shape's own array there is nothing to copy. If a new array
    // had to be made, the points are copied here, before _installVertices deletes the old array,
    // which may be the very one being read.
    if (target != points) {
        for (std::int32_t i = 0; i < n; ++i) target->setPointAt(i, pointOf(points, i));
        if (statusFailed()) {
            delete made;
            return;
        }
    }
    // The template no longer matches the new vertices and goes, unless it is itself the source and
    // so still belongs with them. This also has to wait until the copy is done.
    if (template_points && template_points != points) {
        delete template_points;
        template_points = nullptr;
    }
    if (made) {
        _installVertices(made);
    } else {
        releaseIntersection();
        GEOM_COMP::dropCachedLoops(TRUE);
    }
    // Loops that no longer add up to the vertices are dropped: the shape is
    // one loop until its caller sets the loops again.
    if (PERSD_ARRAY* counts = viewLoopCounts()) {
        // Counts of 4 and 3 survive a change to another 7 points, but not a change to 8.
        std::int64_t sum = 0;
        for (std::int32_t k = 0; k < counts->viewElementCount(); ++k) sum += countAt(counts, k);
        if (sum != n) dropLoopCounts();
    }
    _updateBBox();
}

// The points go into a temporary array on the stack, which _setVertices copies from. A plain point
// list says nothing about loops, so the counts are dropped even when they would still add up. The
// two overloads below differ only in the point type.
void ANALYTIC_SHAPE::setVertices(const FLOAT_POINT* points, std::int32_t count, Boolean closed) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY a(points, count, arrayConstr());
    if (statusFailed()) return;
    _setVertices(closed, &a);
    if (!statusFailed()) dropLoopCounts();
}

void ANALYTIC_SHAPE::setVertices(const LONG_POINT* points, std::int32_t count, Boolean closed) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY a(points, count, arrayConstr());
    if (statusFailed()) return;
    _setVertices(closed, &a);
    if (!statusFailed()) dropLoopCounts();
}

void ANALYTIC_SHAPE::setVertices(FLOAT_POINT** points, std::int32_t count, Boolean closed) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY a(points, count, arrayConstr());
    if (statusFailed()) return;
    _setVertices(closed, &a);
    if (!statusFailed()) dropLoopCounts();
}

// Checks the whole request before it changes anything: no negative number, none beyond 32 bits,
// and a total equal to the vertex count. With 7 vertices, two loops of 4 and 3 are accepted and 4
// and 4 are refused, leaving the old loops in place. Zero loops is accepted for a shape of
// whatever size, and counts is not read then.
template <class COUNT>
void ANALYTIC_SHAPE::setNumPtsOfLoopsChecked(std::int64_t num_loops, const COUNT* counts, const char* location) {
    ENGINE_ROUTINE;
    std::int64_t sum = 0;
    bool sound = num_loops >= 0 && num_loops <= INT32_MAX;
    // A count as a signed value (-1 for one that no 32-bit count can hold).
    auto wide = [counts](std::int64_t k) -> std::int64_t {
        const COUNT c = counts[k];
        // An unsigned 3000000000 becomes -1 here, so the test for negative values below refuses it
        // instead of letting it wrap when it is narrowed.
        if constexpr (std::is_unsigned_v<COUNT>) return c > static_cast<COUNT>(INT32_MAX) ? -1 : static_cast<std::int64_t>(c);
        return static_cast<std::int64_t>(c);
    };
    for (std::int64_t k = 0; sound && k < num_loops; ++k) {
        if (wide(k) < 0 || wide(k) > INT32_MAX) sound = false;
        sum += wide(k);
    }
    const std::int32_t n = pointsOf(viewVertices());
    if (!sound || (num_loops > 0 && sum != n)) {
        reportError(ANALYTIC_BAD_LOOPS, MSG_ANALYTIC_BAD_LOOPS, location);
        return;
    }
    // One loop needs no array, because viewLoopCount() and viewNumPtsOfLoop() treat a missing
    // array as a single loop holding all the vertices. Just the number is stored.
    if (num_loops <= 1) {
        delete viewLoopCounts();
        linkOwned(LOOP_COUNTS_LINK, nullptr);
        setBodyInt32(NUM_LOOPS_OFFSET, static_cast<std::int32_t>(num_loops));
        GEOM_COMP::dropCachedLoops(TRUE);
        return;
    }
    auto* array = _newObject<PERSD_ARRAY>(location, std::int16_t{4}, static_cast<std::int32_t>(num_loops), countsConstr());
    // When no array can be made, the old counts go too and the stored number becomes 0. The shape
    // then reads as one loop, which agrees with its vertices whatever their number.
    if (!array) {
        delete viewLoopCounts();
        linkOwned(LOOP_COUNTS_LINK, nullptr);
        setBodyInt32(NUM_LOOPS_OFFSET, 0);
        return;
    }
    for (std::int64_t k = 0; k < num_loops; ++k)
        setCountAt(array, static_cast<std::int32_t>(k), static_cast<std::int32_t>(wide(k)));
    // The old array is deleted after the new one has been filled, so counts may point into the old
    // array's own elements.
    delete viewLoopCounts();
    linkOwned(LOOP_COUNTS_LINK, array);
    setBodyInt32(NUM_LOOPS_OFFSET, static_cast<std::int32_t>(num_loops));
    GEOM_COMP::dropCachedLoops(TRUE);
}

void ANALYTIC_SHAPE::setNumPtsOfLoops(unsigned long num_loops, const unsigned long* counts) {
    ENGINE_ROUTINE;
    // A number of loops beyond 32 bits becomes -1, which setNumPtsOfLoopsChecked refuses with the
    // same error as other bad input.
    const std::int64_t loops = num_loops > static_cast<unsigned long>(INT32_MAX) ? -1 : static_cast<std::int64_t>(num_loops);
    setNumPtsOfLoopsChecked(loops, counts, LOC_SET_LOOPS);
}

void ANALYTIC_SHAPE::setNumPtsOfLoops(const std::int32_t* counts, std::int32_t num_loops) {
    ENGINE_ROUTINE;
    setNumPtsOfLoopsChecked(num_loops, counts, LOC_SET_LOOPS);
}

// Hands out an array the shape keeps owning, so the caller must not delete it. Without a counts
// array this writes to the shape: the stored loop number becomes 1 and a side array is filled with
// the whole vertex count. That entry is refreshed on each such call, so it goes stale when the
// vertices change in between.
void ANALYTIC_SHAPE::viewNumPtsOfLoops(unsigned long& num_loops, PERSD_ARRAY** counts) {
    ENGINE_ROUTINE;
    if (PERSD_ARRAY* link = viewLoopCounts()) {
        *counts = link;
    } else {
        setBodyInt32(NUM_LOOPS_OFFSET, 1);
        if (!single_loop_counts) {
            single_loop_counts = _newObject<PERSD_ARRAY>("ANALYTIC_SHAPE::viewNumPtsOfLoops( unsigned long&, PERSD_ARRAY** )",
                                                         std::int16_t{4}, std::int32_t{1}, countsConstr());
            // Both outputs are left unset in this case; callers must test the status first.
            if (!single_loop_counts) return;
        }
        setCountAt(single_loop_counts, 0, pointsOf(viewVertices()));
        *counts = single_loop_counts;
    }
    // A negative stored number would turn into a huge unsigned one, so it is raised to 0.
    num_loops = static_cast<unsigned long>(std::max(viewBodyInt32(NUM_LOOPS_OFFSET), 0));
}

// Gives 1 when there is no counts array, even if the stored number is 0 or there are no vertices.
std::int32_t ANALYTIC_SHAPE::viewLoopCount() const noexcept {
    const PERSD_ARRAY* counts = viewLoopCounts();
    return counts ? counts->viewElementCount() : 1;
}

// A loop number out of range gives 0 rather than an error. Without an array, loop 0 holds all the
// vertices.
std::int32_t ANALYTIC_SHAPE::viewNumPtsOfLoop(std::int32_t loop) const noexcept {
    const PERSD_ARRAY* counts = viewLoopCounts();
    if (!counts) return loop == 0 ? pointsOf(viewVertices()) : 0;
    if (loop < 0 || loop >= counts->viewElementCount()) return 0;
    return countAt(counts, loop);
}

// Changes one entry of an existing counts array. The new total must equal the present vertex
// count: with 8 vertices and counts 4 and 3, loop 1 may become 4 but not 5. A shape without a
// counts array is refused, whichever loop is named.
void ANALYTIC_SHAPE::setNumPtsOfLoop(int loop, unsigned long count) {
    ENGINE_ROUTINE;
    PERSD_ARRAY* counts = viewLoopCounts();
    if (!counts || loop < 0 || loop >= counts->viewElementCount()) {
        reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, LOC_SET_LOOP);
        return;
    }
    std::int64_t sum = static_cast<std::int64_t>(count);
    for (std::int32_t k = 0; k < counts->viewElementCount(); ++k)
        if (k != loop) sum += countAt(counts, k);
    if (count > static_cast<unsigned long>(INT32_MAX) || sum != pointsOf(viewVertices())) {
        reportError(ANALYTIC_BAD_LOOPS, MSG_ANALYTIC_BAD_LOOPS, LOC_SET_LOOP);
        return;
    }
    setCountAt(counts, loop, static_cast<std::int32_t>(count));
    GEOM_COMP::dropCachedLoops(TRUE);
}

// Adds up the counts until the running end passes the index. With counts 4 and 3, index 3 is in
// loop 0 and index 4 in loop 1. An empty loop is passed over, since it does not move the end: with
// 4, 0 and 3, index 4 is in loop 2. An index past the last vertex gives the last loop.
std::int32_t ANALYTIC_SHAPE::loopOfIndex(std::int32_t index) const noexcept {
    const PERSD_ARRAY* counts = viewLoopCounts();
    if (!counts) return 0;
    std::int64_t end = 0;
    for (std::int32_t k = 0; k < counts->viewElementCount(); ++k) {
        end += countAt(counts, k);
        if (index < end) return k;
    }
    return counts->viewElementCount() - 1;
}

// The plain average of the vertices, not the centre of the enclosed area, so a crowded side pulls
// it over: (0,0), (0,2), (0,4) and (8,2) give (2,2). No vertices give (0,0), which avoids a
// division by zero. The sums are kept in double so that long lists do not lose small steps.
void ANALYTIC_SHAPE::_calCentroid(FLOAT_POINT& c) {
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    c.flag = 0;
    if (n == 0) {
        c.set(0.0f, 0.0f);
        return;
    }
    double sx = 0.0, sy = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointOf(v, i);
        sx += p.x;
        sy += p.y;
    }
    c.set(static_cast<float>(sx / n), static_cast<float>(sy / n));
}

// ---------------------------------------------------------------------------
// Answers and flags

std::int32_t ANALYTIC_SHAPE::viewVertexCount() { return statusFailed() ? -1 : pointsOf(viewVertices()); }
// Answers even after a failure, while viewVertexCount() gives -1 then.
std::int32_t ANALYTIC_SHAPE::viewNumVertices() { return pointsOf(viewVertices()); }
void ANALYTIC_SHAPE::viewSrcPoint(LONG_POINT& point) { point = src_point_; }

void ANALYTIC_SHAPE::viewCentroid(FLOAT_POINT& centroid) { _calCentroid(centroid); }

void ANALYTIC_SHAPE::viewCentroid(LONG_POINT& centroid) {
    FLOAT_POINT c;
    _calCentroid(c);
    centroid = toLongPoint(c);
}

// Empties the shape before it is built up: vertices, loops and bounding box go, and
// template_points stays until endConstruction().
void ANALYTIC_SHAPE::initForConstruction() {
    ENGINE_ROUTINE;
    _installVertices(nullptr);
    delete viewLoopCounts();
    linkOwned(LOOP_COUNTS_LINK, nullptr);
    setBodyInt32(NUM_LOOPS_OFFSET, 0);
    setBBox(FLOAT_BBOX());
    rband_by_loops = FALSE;
}

// Without the template _beginPlacement() returns null and leaves the vertices alone, so this ends
// placement by template.
void ANALYTIC_SHAPE::endConstruction() {
    delete template_points;
    template_points = nullptr;
}

Boolean ANALYTIC_SHAPE::isUnderConstruction() { return geometryState().construction_in_progress; }

// The table and its size are cleared together. Methods that change vertices in place must call
// this themselves, because they do not pass through _installVertices.
void ANALYTIC_SHAPE::releaseIntersection() {
    delete[] intersection_table;
    intersection_table = nullptr;
    intersection_table_size = 0;
}

Boolean ANALYTIC_SHAPE::isOpen() { return isClosed() ? FALSE : TRUE; }
Boolean ANALYTIC_SHAPE::isClosed() { return bodyFlag(CLOSED_OFFSET); }
void ANALYTIC_SHAPE::setStrokeMode(Boolean stroke_mode) { setBodyFlag(STROKE_MODE_OFFSET, stroke_mode); }
Boolean ANALYTIC_SHAPE::isStrokeMode() { return bodyFlag(STROKE_MODE_OFFSET); }

// The flag is the reverse of the argument: FALSE, as _redrawRubberBand passes it, turns
// rband_by_loops on, and TRUE turns it off.
void ANALYTIC_SHAPE::dropCachedLoops(Boolean drop) {
    rband_by_loops = drop ? FALSE : TRUE;
    GEOM_COMP::dropCachedLoops(drop);
}

void ANALYTIC_SHAPE::_updateBBox() {
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    FLOAT_BBOX box;
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointOf(v, i);
        if (box.isEmpty()) {
            box = FLOAT_BBOX(p.y, p.x, p.x, p.y);
            continue;
        }
        box.top = std::min(box.top, p.y);
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    // Two or more points on a straight horizontal or vertical line would give a box without height
    // or width, which bilinear and its helpers refuse to divide by. A vertical line at x = 5 gets
    // left 5 and right 5.01. A single point is not widened.
    if (n > 1) {
        if (box.right - box.left == 0.0f) box.right += 0.01f;
        if (box.bottom - box.top == 0.0f) box.bottom += 0.01f;
    }
    setBBox(box);
}

// The box the shape would have after m, found without moving a vertex or touching the stored box.
// It follows the same steps as _updateBBox, the widening of flat boxes included, so the two must
// be changed together.
void ANALYTIC_SHAPE::_calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& box) {
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    box = FLOAT_BBOX();
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = perspectiveMapPoint(m, pointOf(v, i));
        if (box.isEmpty()) {
            box = FLOAT_BBOX(p.y, p.x, p.x, p.y);
            continue;
        }
        box.top = std::min(box.top, p.y);
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    if (n > 1) {
        if (box.right - box.left == 0.0f) box.right += 0.01f;
        if (box.bottom - box.top == 0.0f) box.bottom += 0.01f;
    }
}

// Compares the kind of shape and the number of vertices, not their coordinates: two quadrilaterals
// of one kind count as the same wherever they lie. A shape without a vertex array is the same as
// none.
void ANALYTIC_SHAPE::_isSame(GEOM_COMP* other, Boolean* is_same) {
    *is_same = FALSE;
    auto* o = dynamic_cast<ANALYTIC_SHAPE*>(other);
    if (!o || !viewVertices() || !o->viewVertices()) return;
    if (o->viewKind() != viewKind()) return;
    *is_same = pointsOf(viewVertices()) == pointsOf(o->viewVertices()) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Moves and transforms

bool ANALYTIC_SHAPE::_redrawRubberBand() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    // Having no layer or no host means nothing is to be drawn, which counts as success. bilinear
    // depends on this when it takes the layer away for a while. Callers that move vertices run
    // this once before the change, while the old outline is still there, and once after it.
    if (!layer || !host) return true;
    dropCachedLoops(FALSE);
    host->redrawShape(layer, this, TRUE);
    return !statusFailed();
}

void ANALYTIC_SHAPE::_transformVertices(const float m[3][3]) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) return;
    // If drawing the old outline fails, the vertices have not been touched yet.
    if (!_redrawRubberBand()) return;
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n; ++i) v->setPointAt(i, perspectiveMapPoint(m, pointOf(v, i)));
    releaseIntersection();
    _updateBBox();
    _redrawRubberBand();
}

// A null result has two meanings. Without a template the vertices stay as they were; after a
// failure they have been removed. On success the array has as many points as the template, ready
// for _placeTemplate to fill.
FLOAT_POINT_ARRAY* ANALYTIC_SHAPE::_beginPlacement(FLOAT_BBOX& template_bbox, const char* location) {
    ENGINE_ROUTINE;
    if (!template_points) return nullptr;  // nothing to map: the vertices stay
    auto fail = [this] {
        openLevel();
        _installVertices(nullptr);
        return nullptr;
    };
    if (!_redrawRubberBand()) return fail();
    FLOAT_POINT_ARRAY* v = viewVertices();
    // The array of an earlier placement is reused. template_bbox is not written on this path, so
    // the caller has to hold on to the value from the placement that made the copy.
    if (v && v->viewCount() == template_points->viewCount()) return v;
    v = copyPointArray(*template_points, location);
    if (!v) return fail();
    _installVertices(v);
    // The new array still holds the unplaced template points here, so this box is that of the
    // template itself.
    _updateBBox();
    viewBBox(template_bbox);
    return v;
}

// Maps each template point by origin + (point - reference) * delta / size. With origin.x 10,
// reference.x 0, delta.x 50 and w 100, a template x of 20 lands on 20. The caller must pass w and
// h other than zero, a template must be present, and vertices needs room for as many points as the
// template has.
void ANALYTIC_SHAPE::_placeTemplate(FLOAT_POINT_ARRAY* vertices, const FLOAT_POINT& origin,
                                    const FLOAT_POINT& reference, const FLOAT_POINT& delta, float w, float h,
                                    bool reversed, const FLOAT_BBOX* edges) {
    ENGINE_ROUTINE;
    const std::int32_t n = template_points->viewCount();
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT t;
        template_points->viewPointAt(i, t);
        work_point = t;
        work_point.set(origin.x + (t.x - reference.x) * delta.x / w, origin.y + (t.y - reference.y) * delta.y / h);
        if (edges) {
            constexpr float TOLERANCE = 0.001f;
            auto snap = [](float v, float low, float high) {
                // Rounding in the division can leave a point just beside the edge it belongs on. A
                // value of 99.9995 with an edge at 100 becomes exactly 100, so that later
                // comparisons with the edge hold.
                if (std::fabs(v - low) < TOLERANCE) return low;
                if (std::fabs(v - high) < TOLERANCE) return high;
                return v;
            };
            work_point.set(snap(work_point.x, edges->left, edges->right), snap(work_point.y, edges->top, edges->bottom));
        }
        // Reversed placement fills from the end, so with 4 points template point 0 goes to index
        // 3. This keeps the direction of the outline when a mapping mirrors it.
        vertices->setPointAt(reversed ? n - 1 - i : i, work_point);
    }
    releaseIntersection();
    _updateBBox();
    if (_redrawRubberBand()) return;
    openLevel();
    _installVertices(nullptr);
}

// The matrix and the vertices can be frozen separately, so a transform may reach one and not the
// other. The matrix comes first; if composing it fails, the vertices are not moved.
void ANALYTIC_SHAPE::_applyMatrix(const float m[3][3]) {
    ENGINE_ROUTINE;
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed()) return;
    if (!isVerticesFrozen()) _transformVertices(m);
}

void ANALYTIC_SHAPE::_moveBy(const FLOAT_POINT& d) {
    ENGINE_ROUTINE;
    float m[3][3];
    setIdentity3x3(m);
    // The offset sits in the third column, which makes m a pure translation.
    m[0][2] = d.x;
    m[1][2] = d.y;
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed()) return;
    FLOAT_POINT_ARRAY* v = viewVertices();
    // The matrix has taken the move by now. With frozen or missing vertices the bounding box stays
    // where it was too.
    if (isVerticesFrozen() || !v) return;
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT p = pointOf(v, i);
        p.flag = 0;
        p.x += d.x;
        p.y += d.y;
        v->setPointAt(i, p);
    }
    releaseIntersection();
    // A move does not change the size, so the box is shifted instead of being measured again: left
    // 10 and right 20 moved by 5 become 15 and 25.
    FLOAT_BBOX box;
    viewBBox(box);
    box.top += d.y;
    box.bottom += d.y;
    box.left += d.x;
    box.right += d.x;
    setBBox(box);
}

void ANALYTIC_SHAPE::_moveTo(const LONG_POINT& position) {
    ENGINE_ROUTINE;
    if (!viewVertices()) return;
    FLOAT_BBOX box;
    viewBBox(box);
    // The position is where the top left corner of the bounding box goes, not a vertex or the
    // centroid. With the box's left at 12.5 and position.x at 20, the shape moves by 7.5.
    _moveBy(FLOAT_POINT(static_cast<float>(position.x) - box.left, static_cast<float>(position.y) - box.top));
}

// Wraps _moveBy in the two redraws, which _moveBy leaves out so that it can be used where nothing
// should be drawn. If the first redraw or the move fails, the second is skipped.
void ANALYTIC_SHAPE::moveBy(const FLOAT_POINT& offset) {
    ENGINE_ROUTINE;
    if (!viewVertices()) return;
    if (!_redrawRubberBand()) return;
    _moveBy(offset);
    if (statusFailed()) return;
    _redrawRubberBand();
}

void ANALYTIC_SHAPE::moveBy(const LONG_POINT& offset) { moveBy(FLOAT_POINT(offset)); }

void ANALYTIC_SHAPE::moveBy(std::int32_t dx, std::int32_t dy) {
    moveBy(FLOAT_POINT(static_cast<float>(dx), static_cast<float>(dy)));
}

void ANALYTIC_SHAPE::moveTo(const LONG_POINT& position) {
    ENGINE_ROUTINE;
    if (!viewVertices()) return;
    if (!_redrawRubberBand()) return;
    _moveTo(position);
    if (statusFailed()) return;
    _redrawRubberBand();
}

void ANALYTIC_SHAPE::moveTo(std::int32_t x, std::int32_t y) { moveTo(LONG_POINT(x, y)); }

void ANALYTIC_SHAPE::_scale(float sx, float sy, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    // A scale that changes nothing returns before the matrix, the vertices or the record are
    // touched.
    if (sx == 1.0f && sy == 1.0f) return;
    // Written as a negated test so that a NaN is refused as well as zero and negative factors.
    // Mirroring goes through _flip.
    if (!(sx > 0.0f)) {
        reportError(ANALYTIC_X_SCALE, MSG_ANALYTIC_X_SCALE, LOC_SCALE);
        return;
    }
    if (!(sy > 0.0f)) {
        reportError(ANALYTIC_Y_SCALE, MSG_ANALYTIC_Y_SCALE, LOC_SCALE);
        return;
    }
    float m[3][3];
    _scaleMatrix(sx, sy, anchor, m);
    _applyMatrix(m);
    // The record is added only after the matrix and vertices have taken the scale, so a failed
    // scale leaves no record. _rotate, _shear and _flip keep the same order.
    if (statusFailed()) return;
    recordScaleObj(sx, sy);
}

// Unlike _scale and _shear there is no early return for a value that changes nothing: an angle of
// 0 is applied and recorded too.
void ANALYTIC_SHAPE::_rotate(float angle, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    float m[3][3];
    _rotateMatrix(angle, anchor, m);
    _applyMatrix(m);
    if (statusFailed()) return;
    recordRotateObj(angle);
}

void ANALYTIC_SHAPE::_shear(float shx, float shy, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    if (shx == 0.0f && shy == 0.0f) return;
    float m[3][3];
    _shearMatrix(shx, shy, anchor, m);
    _applyMatrix(m);
    if (statusFailed()) return;
    recordShearObj(shx, shy);
}

void ANALYTIC_SHAPE::_flip(float angle, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    float m[3][3];
    // The record holds the angle the matrix takes, so that a replay mirrors
    // about the same line.
    const float used = _flipMatrix(angle, anchor, m);
    _applyMatrix(m);
    if (statusFailed()) return;
    recordFlipObj(used);
}

void ANALYTIC_SHAPE::scale(float sx, float sy, const FLOAT_POINT& anchor) { _scale(sx, sy, anchor); }
void ANALYTIC_SHAPE::scale(float sx, float sy, const LONG_POINT& anchor) { _scale(sx, sy, FLOAT_POINT(anchor)); }
// Without an anchor the average of the vertices is used, and the same holds for shear, rotate and
// flip. It is worked out afresh for each call, so it follows the shape as it moves.
void ANALYTIC_SHAPE::scale(float sx, float sy) {
    FLOAT_POINT c;
    _calCentroid(c);
    _scale(sx, sy, c);
}
void ANALYTIC_SHAPE::shear(float shx, float shy, const FLOAT_POINT& anchor) { _shear(shx, shy, anchor); }
void ANALYTIC_SHAPE::shear(float shx, float shy, const LONG_POINT& anchor) { _shear(shx, shy, FLOAT_POINT(anchor)); }
void ANALYTIC_SHAPE::shear(float shx, float shy) {
    FLOAT_POINT c;
    _calCentroid(c);
    _shear(shx, shy, c);
}
void ANALYTIC_SHAPE::rotate(float angle, const FLOAT_POINT& anchor) { _rotate(angle, anchor); }
void ANALYTIC_SHAPE::rotate(float angle, const LONG_POINT& anchor) { _rotate(angle, FLOAT_POINT(anchor)); }
void ANALYTIC_SHAPE::rotate(float angle) {
    FLOAT_POINT c;
    _calCentroid(c);
    _rotate(angle, c);
}
void ANALYTIC_SHAPE::flip(float angle, const FLOAT_POINT& anchor) { _flip(angle, anchor); }
void ANALYTIC_SHAPE::flip(float angle, const LONG_POINT& anchor) { _flip(angle, FLOAT_POINT(anchor)); }
void ANALYTIC_SHAPE::flip(float angle) {
    FLOAT_POINT c;
    _calCentroid(c);
    _flip(angle, c);
}

void ANALYTIC_SHAPE::perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2,
                                 LONG_POINT* c3, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed()) return;
    // The record needs all four corners; if one is null the transform is applied without being
    // recorded. Here the record comes before the vertices, so a failure to record leaves them
    // unmoved, although the matrix has been composed.
    if (c0 && c1 && c2 && c3) recordPerspectiveObj(*c0, *c1, *c2, *c3, box);
    if (statusFailed()) return;
    if (!isVerticesFrozen()) _transformVertices(m);
}

// Applies the matrix the shape has gathered to its vertices. The matrix is not reset, so a second
// call maps the points a second time. Nothing is redrawn, and the frozen flags are not consulted.
void ANALYTIC_SHAPE::transform() {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) return;
    const float(*m)[3] = viewTransformMatrix();
    float copy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) copy[r][c] = m[r][c];
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointOf(v, i);
        FLOAT_POINT q = perspectiveMapPoint(copy, p);
        // The vertex keeps its own flag, whatever the mapping puts in the result.
        q.flag = p.flag;
        v->setPointAt(i, q);
    }
    releaseIntersection();
    _updateBBox();
}

// One axis is mapped linearly by c[0] and c[1], and the other takes a cross term in x * y through
// c[4]. Across, with c = {1, 0, 1, 0, 0.5, 0}, the point (2,4) keeps x = 2 and gets y = 0.5 * 2 *
// 4 + 4 = 8. Both old coordinates are saved first, because the second formula needs the x that the
// first one has replaced.
void ANALYTIC_SHAPE::bilinear(Boolean across, float c[6]) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT p = pointOf(v, i);
        const float x = p.x, y = p.y;
        if (across) {
            p.x = c[0] * x + c[1];
            p.y = c[4] * x * y + c[5] * x + c[2] * y + c[3];
        } else {
            p.x = c[4] * x * y + c[5] * y + c[2] * x + c[3];
            p.y = c[0] * y + c[1];
        }
        v->setPointAt(i, p);
    }
    releaseIntersection();
    _updateBBox();
}

// Takes the corners in the order top left, top right, bottom left, bottom right. Two kinds of
// target are handled: equal widths with unequal heights (down) and equal heights with unequal
// widths (across). The shape is first scaled along the equal side, and the helper then bends it
// along the other.
void ANALYTIC_SHAPE::bilinear(const LONG_POINT& p0, const LONG_POINT& p1, const LONG_POINT& p2,
                              const LONG_POINT& p3) {
    ENGINE_ROUTINE;
    BBOX b;
    viewBBox(b);
    if (statusFailed()) return;
    const std::int64_t W = b.viewWidth(), H = b.viewHeight();
    // Sides are measured inclusively, so x from 0 to 99 is 100 wide. For (0,0), (99,20), (0,99),
    // (99,79) both widths are 100 and the heights are 100 and 60, which is the down case. The
    // subtraction is done in 64 bits so that far-apart corners cannot overflow.
    const std::int64_t wt = std::int64_t{p1.x} - p0.x + 1, wb = std::int64_t{p3.x} - p2.x + 1;
    const std::int64_t hl = std::int64_t{p2.y} - p0.y + 1, hr = std::int64_t{p3.y} - p1.y + 1;
    const bool down = wt == wb && hl != hr && wt > 1;
    const bool across = hl == hr && wt != wb && hl > 1;
    // Both kinds or neither cannot be told apart further here; the user has been shown a message,
    // so the error is reported as silent.
    if (!down && !across) {
        if (ENGINE_HOST* host = engineHost()) host->showMessageBox(STR_INVALID_TRANSFORM, 0, 0);
        reportError(STATUS_SILENT, "", LOC_BILINEAR);
        return;
    }
    // W or H is the divisor of the scale below.
    if ((down && W == 0) || (across && H == 0)) {
        reportError(ANALYTIC_NO_SIZE, MSG_ANALYTIC_NO_SIZE, LOC_BILINEAR);
        return;
    }
    // Off the rubber-band layer for the duration.
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    if (layer && !_redrawRubberBand()) return;
    // With no layer set, the redraws inside scale() and moveTo() do nothing, so the steps in
    // between are not shown.
    setRbandRendLayer(nullptr);
    if (down) {
        if (wt != W) scale(static_cast<float>(wt) / static_cast<float>(W), 1.0f);
        if (!statusFailed()) _bilinearDown(p0, p1, p2, p3);
    } else {
        if (hl != H) scale(1.0f, static_cast<float>(hl) / static_cast<float>(H));
        if (!statusFailed()) _bilinearAcross(p0, p1, p2, p3);
    }
    // The layer goes back whether or not the steps succeeded; no path returns between taking it
    // away and this line.
    setRbandRendLayer(layer);
    if (layer && !statusFailed()) _redrawRubberBand();
}

void ANALYTIC_SHAPE::_bilinearAcross(const LONG_POINT& p0, const LONG_POINT& p1, const LONG_POINT& p2,
                                     const LONG_POINT& p3) {
    ENGINE_ROUTINE;
    if (std::int64_t{p1.x} - p0.x == std::int64_t{p3.x} - p2.x) return;
    // x of the line through a and b at y (the sides are not horizontal here).
    auto xAt = [](const LONG_POINT& a, const LONG_POINT& b, float y) {
        if (b.y == a.y) return static_cast<float>(a.x);
        return static_cast<float>(a.x) +
               (y - static_cast<float>(a.y)) * static_cast<float>(b.x - a.x) / static_cast<float>(b.y - a.y);
    };
    // The box is moved to start at the left end of the wider horizontal edge, and level with the
    // top one.
    LONG_POINT to(p3.x - p2.x < p1.x - p0.x ? p0.x : p2.x, p0.y);
    to.flag = p3.x - p2.x < p1.x - p0.x ? p0.flag : 0;
    moveTo(to);
    if (statusFailed()) return;
    FLOAT_BBOX box;
    viewBBox(box);
    const float width = box.isEmpty() ? 0.0f : box.right - box.left;
    // width divides every vertex's offset below, so a box without width has to stop here.
    if (width == 0.0f) {
        reportError(ANALYTIC_NO_SIZE, MSG_ANALYTIC_NO_SIZE, "ANALYTIC_SHAPE::_bilinearAcross( )");
        return;
    }
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT p = pointOf(v, i);
        const float yi = static_cast<float>(truncateToInt32(p.y));
        // Each vertex keeps its relative place across the box, but between the two slanting sides
        // at its own height. With sides running from x 0 to 20 and from 99 to 79 over y 0 to 100,
        // at y = 50 xl is 10, xr is 89 and w is 80. A vertex 50 into a box 100 wide then lands on
        // 50 * 80 / 100 + 10 = 50. Adding 0.5 before truncating rounds non-negative values to the
        // nearest pixel.
        const float xl = static_cast<float>(truncateToInt32(xAt(p0, p2, yi) + 0.5f));
        const float xr = static_cast<float>(truncateToInt32(xAt(p1, p3, yi) + 0.5f));
        const float w = xr - xl + 1.0f;
        p.x = (p.x - box.left) * w / width + xl;
        v->setPointAt(i, p);
    }
    releaseIntersection();
    _updateBBox();
}

void ANALYTIC_SHAPE::_bilinearDown(const LONG_POINT& p0, const LONG_POINT& p1, const LONG_POINT& p2,
                                   const LONG_POINT& p3) {
    ENGINE_ROUTINE;
    if (std::int64_t{p2.y} - p0.y == std::int64_t{p3.y} - p1.y || p0.y == p1.y || p2.y == p3.y) return;
    STRLINE top, bottom;
    top.setEnds(p0, p1);
    bottom.setEnds(p2, p3);
    // The vertical counterpart of the choice in _bilinearAcross: the box starts at the top end of
    // the taller side.
    LONG_POINT to(p0.x, p3.y - p1.y < p2.y - p0.y ? p0.y : p1.y);
    to.flag = p3.y - p1.y < p2.y - p0.y ? p0.flag : 0;
    moveTo(to);
    if (statusFailed()) return;
    FLOAT_BBOX box;
    viewBBox(box);
    const float height = box.isEmpty() ? 0.0f : box.bottom - box.top;
    if (height == 0.0f) {
        reportError(ANALYTIC_NO_SIZE, MSG_ANALYTIC_NO_SIZE, "ANALYTIC_SHAPE::_bilinearDown( )");
        return;
    }
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT p = pointOf(v, i);
        std::int32_t yt = 0, yb = 0;
        top.calYIntersect(truncateToInt32(p.x), &yt);
        if (statusFailed()) return;
        bottom.calYIntersect(truncateToInt32(p.x), &yb);
        if (statusFailed()) return;
        // Each vertex keeps its relative height, but between the top and bottom edges at its own
        // x. With yt 20, yb 79 and a height of 100, a vertex 50 below the top of the box lands on
        // 60 / 100 * 50 + 20 = 50.
        p.y = static_cast<float>(yb - yt + 1) / height * (p.y - box.top) + static_cast<float>(yt);
        v->setPointAt(i, p);
    }
    releaseIntersection();
    _updateBBox();
}

// ---------------------------------------------------------------------------
// Knots

void ANALYTIC_SHAPE::initForLoadKnots(float scale) {
    GEOM_COMP::initForLoadKnots(scale);
    // Closes a half-finished pass, so the next loadKnots starts from the first vertex. setKnotBox
    // does the same, since knots already handed out were chosen for the old box.
    knot_pass_open = FALSE;
}

void ANALYTIC_SHAPE::setKnotBox(const BBOX& box) {
    GEOM_COMP::setKnotBox(box);
    knot_pass_open = FALSE;
}

// Can be called repeatedly with a small buffer. When points is full, is_complete becomes FALSE and
// the pass stays open, so the next call goes on from work_cursor. For 10 visible knots and room
// for 4, three calls return 4, 4 and 2. Hidden knots or an empty box give a complete, empty
// answer.
void ANALYTIC_SHAPE::loadKnots(POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const BBOX& box = viewLoaderBox(KNOT_LOADER);
    if (!v || !isKnotsShown() || box.isEmpty()) return;
    if (!knot_pass_open) {
        knot_pass_open = TRUE;
        work_cursor = 0;
    }
    work_count = pointsOf(v);
    const float s = viewKnotScale();
    bool first = true;
    for (; work_cursor < work_count; ++work_cursor) {
        const FLOAT_POINT p = pointOf(v, work_cursor);
        const FLOAT_POINT k(p.x * s, p.y * s);
        // A knot that falls on the last one handed out is skipped, so a repeated vertex, such as a
        // closing point next to its twin, is not loaded twice in a row.
        if (!first && k.x == last_knot.x && k.y == last_knot.y) continue;
        const LONG_POINT at(truncateToInt32(k.x), truncateToInt32(k.y));
        const bool inside = at.x >= box.left && at.x <= box.right && at.y >= box.top && at.y <= box.bottom;
        if (inside) {
            // The room is tested before adding, and returning here leaves work_cursor on the knot
            // that did not fit, so the next call begins with it.
            if (points->viewPointCount() >= points->viewMemberCount()) {
                *is_complete = FALSE;
                return;
            }
            Boolean added = FALSE;
            points->_addAtEnd(at, &added);
        }
        if (inside || first) last_knot = k;
        first = false;
    }
    knot_pass_open = FALSE;
}

Boolean ANALYTIC_SHAPE::isNearPoint(FLOAT_POINT& point, int* index) {
    if (!isKnotsAllowed()) return FALSE;
    knot_picked = TRUE;
    knot_found = FALSE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    const float s = viewRubberBandScale();
    float best = FAR_AWAY;
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointOf(v, i);
        if (!(p.y * s - KNOT_WINDOW <= point.y * s && point.y * s <= p.y * s + KNOT_WINDOW)) continue;
        if (!(p.x * s - KNOT_WINDOW <= point.x * s && point.x * s <= p.x * s + KNOT_WINDOW)) continue;
        const float d = distanceOf(point, p);
        // The strict comparison lets the lowest index win when several vertices lie at the same
        // distance.
        if (d < best) {
            best = d;
            found = i;
        }
    }
    if (found < 0) return FALSE;
    point = pointOf(v, found);
    knot_found = TRUE;
    knot_index = found;
    if (index) *index = found;
    knot_loop = loopOfIndex(found);
    return TRUE;
}

Boolean ANALYTIC_SHAPE::isNearPoint(const LONG_POINT& point, int* index) {
    // A copy is searched with, because the search moves its point onto the vertex and the caller's
    // point is const.
    FLOAT_POINT p(point);
    return isNearPoint(p, index);
}

Boolean ANALYTIC_SHAPE::isNearPoint(const LONG_POINT& point, int) { return isNearPoint(point, static_cast<int*>(nullptr)); }

Boolean ANALYTIC_SHAPE::isNearPoint(const FLOAT_POINT& point, int) {
    FLOAT_POINT p = point;
    return isNearPoint(p, static_cast<int*>(nullptr));
}

// Counts the vertices in the window instead of choosing the nearest, and first_index is the lowest
// of them. Unlike isNearPoint, the point is already scaled when it comes in, and it is scaled when
// it goes out. With no match first_index is 0, so the count or the return value has to be tested
// first.
Boolean ANALYTIC_SHAPE::findKnotsAt(FLOAT_POINT& point, int* first_index, int* count) {
    *count = 0;
    if (!isKnotsAllowed()) return FALSE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    const float s = viewRubberBandScale();
    int first = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointOf(v, i);
        if (!(p.y * s - KNOT_WINDOW <= point.y && point.y <= p.y * s + KNOT_WINDOW)) continue;
        if (!(p.x * s - KNOT_WINDOW <= point.x && point.x <= p.x * s + KNOT_WINDOW)) continue;
        if (first < 0) first = i;
        ++*count;
    }
    *first_index = first < 0 ? 0 : first;
    if (first >= 0) {
        const FLOAT_POINT p = pointOf(v, first);
        point = FLOAT_POINT(p.x * s, p.y * s);
    }
    return *count > 0 ? TRUE : FALSE;
}

// Removes the nearest vertex within the window, measured here without scaling. Nothing changes
// when no vertex is close enough or the shorter array cannot be made.
void ANALYTIC_SHAPE::_deleteKnot(const FLOAT_POINT& del_pt) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    if (n == 0) return;
    float best = FAR_AWAY;
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointOf(v, i);
        if (std::fabs(p.y - del_pt.y) > KNOT_WINDOW || std::fabs(p.x - del_pt.x) > KNOT_WINDOW) continue;
        const float d = distanceOf(del_pt, p);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    if (found < 0) return;
    FLOAT_POINT_ARRAY* made = newPointArray(n - 1, LOC_DELETE_KNOT);
    if (!made) return;
    for (std::int32_t i = 0, j = 0; i < n; ++i)
        if (i != found) made->setPointAt(j++, pointOf(v, i));
    knot_index = found;
    // The loop has to be found before its count is lowered, since loopOfIndex reads those counts.
    // With counts 4 and 3, deleting index 5 finds loop 1 and leaves 4 and 2, which again adds up
    // to the vertices.
    knot_loop = loopOfIndex(found);
    if (PERSD_ARRAY* counts = viewLoopCounts()) setCountAt(counts, knot_loop, countAt(counts, knot_loop) - 1);
    _installVertices(made);
    _updateBBox();
}

void ANALYTIC_SHAPE::_addKnotBetween(const LONG_POINT& start_pt, const LONG_POINT& end_pt,
                                     const LONG_POINT& new_knot_pt) {
    ENGINE_ROUTINE;
    // The search below treats the vertices as one run, so it could take the step from one loop to
    // the next for an edge. Shapes with several loops go through the overload with FLOAT_POINT
    // arguments, which searches loop by loop.
    if (viewLoopCount() > 1) {
        reportError(ANALYTIC_BAD_LOOPS, MSG_ANALYTIC_BAD_LOOPS, LOC_ADD_KNOT);
        return;
    }
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    // Vertices are compared by their truncated coordinates, so (12.7, 3.2) matches (12, 3).
    auto same = [](const FLOAT_POINT& p, const LONG_POINT& q) {
        return truncateToInt32(p.x) == q.x && truncateToInt32(p.y) == q.y;
    };
    std::int32_t at = -1;  // the new knot's index
    for (std::int32_t k = 0; k + 1 < n && at < 0; ++k)
        if (same(pointOf(v, k), start_pt) && same(pointOf(v, k + 1), end_pt)) at = k + 1;
    // The last edge: a closed shape runs from the last vertex back to the first. An open one has
    // no such edge, and instead a start and end that both match the last vertex append the new
    // knot after it.
    if (at < 0 && n > 0) {
        const FLOAT_POINT last = pointOf(v, n - 1);
        const FLOAT_POINT next = isClosed() ? pointOf(v, 0) : last;
        if (same(last, start_pt) && same(next, end_pt)) at = n;
    }
    if (at < 0) {
        // An index of -1 tells the caller that no edge matched; no error is reported.
        knot_index = -1;
        return;
    }
    FLOAT_POINT_ARRAY* made = newPointArray(n + 1, LOC_ADD_KNOT);
    if (!made) return;
    // Runs one step past the old vertices so that a knot at index n can be appended. With 3
    // vertices and at = 1 the result is old 0, new, old 1, old 2.
    for (std::int32_t i = 0, j = 0; i <= n; ++i) {
        if (i == at) made->setPointAt(j++, FLOAT_POINT(new_knot_pt));
        if (i < n) made->setPointAt(j++, pointOf(v, i));
    }
    knot_index = at;
    _installVertices(made);
    _updateBBox();
}

// Searches each loop for an edge whose ends match exactly, including the edge from the loop's last
// vertex to its first, whatever the closed flag says. The direction counts: start must come before
// end.
void ANALYTIC_SHAPE::_addKnotBetween(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt,
                                     const FLOAT_POINT& new_knot_pt) {
    ENGINE_ROUTINE;
    const FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    auto same = [](const FLOAT_POINT& p, const FLOAT_POINT& q) { return p.x == q.x && p.y == q.y; };
    std::int32_t at = -1, loop_at = -1;
    std::int32_t first = 0;
    for (std::int32_t l = 0; l < viewLoopCount() && at < 0; ++l) {
        const std::int32_t size = viewNumPtsOfLoop(l);
        for (std::int32_t k = 0; k < size && at < 0; ++k) {
            // With counts 4 and 3, the closing edge of loop 0 runs from vertex 3 to vertex 0, so
            // the new knot gets index 4. That is also where loop 1 began, and raising the count of
            // loop 0 to 5 is what puts the knot in the right loop.
            const std::int32_t a = first + k, b = k + 1 < size ? a + 1 : first;
            if (same(pointOf(v, a), start_pt) && same(pointOf(v, b), end_pt)) {
                at = a + 1;
                loop_at = l;
            }
        }
        first += size;
    }
    if (at < 0) {
        knot_index = -1;
        return;
    }
    FLOAT_POINT_ARRAY* made = newPointArray(n + 1, LOC_ADD_KNOT);
    if (!made) return;
    for (std::int32_t i = 0, j = 0; i <= n; ++i) {
        if (i == at) made->setPointAt(j++, new_knot_pt);
        if (i < n) made->setPointAt(j++, pointOf(v, i));
    }
    knot_index = at;
    if (PERSD_ARRAY* counts = viewLoopCounts()) setCountAt(counts, loop_at, countAt(counts, loop_at) + 1);
    _installVertices(made);
    _updateBBox();
}

// Changes the first vertex that matches exactly and leaves later duplicates alone. The number of
// vertices stays, so the loops remain valid. Without a match the shape is unchanged.
void ANALYTIC_SHAPE::replaceVertex(const FLOAT_POINT& old_pt, const FLOAT_POINT& new_pt) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n; ++i) {
        const FLOAT_POINT p = pointOf(v, i);
        if (p.x == old_pt.x && p.y == old_pt.y) {
            v->setPointAt(i, new_pt);
            releaseIntersection();
            break;
        }
    }
    _updateBBox();
}

// ---------------------------------------------------------------------------
// Copies, reversal, interpolation

void ANALYTIC_SHAPE::copyVerticesFrom(const ANALYTIC_SHAPE* source) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    // Fills the vertices this shape already has, so the source may have more points but not fewer.
    // The array is not resized, and the test comes before the first write.
    if (n > pointsOf(source->viewVertices())) {
        reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, LOC_COPY_FROM);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) v->setPointAt(i, pointOf(source->viewVertices(), i));
    // The bounding box is left to the caller; interpolate gets a new one from the
    // _transformVertices that follows.
    releaseIntersection();
}

void ANALYTIC_SHAPE::reverseVertices() {
    FLOAT_POINT_ARRAY* v = viewVertices();
    const std::int32_t n = pointsOf(v);
    for (std::int32_t i = 0; i < n / 2; ++i) {
        const FLOAT_POINT a = pointOf(v, i), b = pointOf(v, n - 1 - i);
        v->setPointAt(i, b);
        v->setPointAt(n - 1 - i, a);
    }
    // Reversing the whole array also reverses the order of the loops, so the counts are turned
    // round with it: 4 and 3 become 3 and 4. Otherwise the first loop would take a vertex from its
    // neighbour.
    if (PERSD_ARRAY* counts = viewLoopCounts()) {
        const std::int32_t L = counts->viewElementCount();
        for (std::int32_t k = 0; k < L / 2; ++k) {
            const std::int32_t a = countAt(counts, k), b = countAt(counts, L - 1 - k);
            setCountAt(counts, k, b);
            setCountAt(counts, L - 1 - k, a);
        }
    }
    releaseIntersection();
    GEOM_COMP::dropCachedLoops(TRUE);
}

void ANALYTIC_SHAPE::copyTo(GEOM_COMP* target) {
    ENGINE_ROUTINE;
    auto* t = dynamic_cast<ANALYTIC_SHAPE*>(target);
    if (!t || !target->isVertexBased()) {
        GEOM_COMP::copyTo(target);
        return;
    }
    OP_RASTER_MGR* mgr = nullptr;
    target->viewOpRasterMgr(&mgr);
    // Run after a failed copy so that the target does not keep vertices or a template from a
    // half-done job.
    auto cleanUp = [t, this] {
        openLevel();
        t->_installVertices(nullptr);
        delete t->template_points;
        t->template_points = nullptr;
        if (viewLoopCount() > 1) {
            delete t->viewLoopCounts();
            t->linkOwned(LOOP_COUNTS_LINK, nullptr);
            t->setBodyInt32(NUM_LOOPS_OFFSET, 0);
        }
    };
    if (FLOAT_POINT_ARRAY* v = viewVertices()) {
        FLOAT_POINT_ARRAY* copy = nullptr;
        Boolean is_new = FALSE;
        // is_new tells whether duplicate made a copy for this call or gave back an existing
        // object, and the linking below depends on it.
        v->duplicate(&copy, mgr, &is_new);
        if (statusFailed()) {
            cleanUp();
            return;
        }
        if (copy != t->viewVertices()) {
            if (is_new) {
                t->_installVertices(copy);
            } else {
                t->linkOwned(VERTEX_LINK, copy);
                t->releaseIntersection();
            }
        }
    } else {
        t->_installVertices(nullptr);
    }
    delete t->template_points;
    t->template_points = nullptr;
    if (template_points) {
        t->template_points = copyPointArray(*template_points, LOC_COPY_TO);
        if (statusFailed()) {
            cleanUp();
            return;
        }
    }
    PERSD_ARRAY* counts = viewLoopCounts();
    if (counts && viewLoopCount() > 1) {
        PERSD_ARRAY* copy = nullptr;
        Boolean is_new = FALSE;
        counts->duplicate(&copy, mgr, &is_new);
        if (statusFailed()) {
            cleanUp();
            return;
        }
        if (copy != t->viewLoopCounts()) {
            if (is_new) delete t->viewLoopCounts();
            t->linkOwned(LOOP_COUNTS_LINK, copy);
        }
    } else {
        delete t->viewLoopCounts();
        t->linkOwned(LOOP_COUNTS_LINK, nullptr);
    }
    t->setBodyInt32(NUM_LOOPS_OFFSET, viewBodyInt32(NUM_LOOPS_OFFSET));
    // Copies the flag bytes as one run, from the closed flag to the from-centre flag. A body field
    // placed between these offsets would be copied along with them.
    for (std::size_t b = CLOSED_OFFSET; b <= FROM_CENTRE_OFFSET; ++b) t->viewBody()[b] = viewBody()[b];
    t->rband_by_loops = rband_by_loops;
    GEOM_COMP::copyTo(target);
}

// Sets the shape to its state at fraction t between its versions in two files. FALSE is also the
// answer when nothing differs, with no error reported, so callers have to look at the status to
// tell that from a failure.
Boolean ANALYTIC_SHAPE::interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (GEOMETRY_HOST* host = geometryState().host) {
        host->updateBeachBall();
        if (statusFailed()) return FALSE;
    }
    const std::int32_t id = viewId();
    std::int32_t v1 = 0, v2 = 0;
    if (id < 0 || !from->viewEntityVersion(id, &v1) || !to->viewEntityVersion(id, &v2)) return FALSE;
    if (statusFailed()) return FALSE;
    // Without a newer version in the second file there is no motion to work out. A shape that is
    // not part of a composite gets its matrix reset; a member keeps its own.
    if (!viewVertices() || !(v1 < v2)) {
        if (!composite_member) resetTransformMatrix();
        return FALSE;
    }
    PERS_OBJECT* oa = nullptr;
    PERS_OBJECT* ob = nullptr;
    from->viewObject(id, &oa);
    if (statusFailed()) return FALSE;
    to->viewObject(id, &ob);
    if (statusFailed()) return FALSE;
    auto* a = dynamic_cast<ANALYTIC_SHAPE*>(oa);
    auto* b = dynamic_cast<ANALYTIC_SHAPE*>(ob);
    if (!a || !b) {
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS,
                    "ANALYTIC_SHAPE::interpolate( PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float )");
        return FALSE;
    }
    FLOAT_BBOX ba, bb;
    a->viewBBox(ba);
    b->viewBBox(bb);
    // A newer version need not mean a move. Equal matrices and equal boxes, two empty ones
    // included, are taken as no motion.
    if (isEqual3x3(a->viewTransformMatrix(), b->viewTransformMatrix()) &&
        ((ba.isEmpty() && bb.isEmpty()) || ba == bb)) {
        if (!composite_member) resetTransformMatrix();
        return FALSE;
    }
    FLOAT_POINT ca, cb;
    a->viewCentroid(ca);
    b->viewCentroid(cb);
    // The centroid travels in a straight line: from x = 10 to x = 30, t = 0.25 gives 15.
    const FLOAT_POINT target(ca.x + t * (cb.x - ca.x), ca.y + t * (cb.y - ca.y));
    std::int32_t own = 0;
    if (!viewFile() || !viewFile()->viewEntityVersion(id, &own)) return FALSE;

    // Starts again from the first version's vertices for every step, so rounding does not build up
    // from one value of t to the next.
    copyVerticesFrom(a);
    if (statusFailed()) return FALSE;
    float d[3][3];
    composeInterpolatedMatrix(&t, a->viewTransformObjectList(), b->viewTransformObjectList(), d);
    if (statusFailed()) return FALSE;
    const Boolean frozen = isMatrixFrozen();
    // The matrix must take the changes below even if it was frozen. The old state is put back at
    // the end, and no path returns in between.
    setMatrixFrozen(FALSE);
    resetTransformMatrix();
    composeTransformMatrix(d);
    _transformVertices(d);
    if (!statusFailed()) {
        FLOAT_POINT now;
        _calCentroid(now);
        // The interpolated matrix alone may carry the centroid off its straight path, so the
        // difference is made up by a move. If the centroid is at x = 14 and should be at 15, the
        // shape moves by 1. moveBy also adds this to the matrix, which keeps it in line with the
        // vertices.
        moveBy(FLOAT_POINT(target.x - now.x, target.y - now.y));
    }
    if (!statusFailed() && composite_member) {
        // A's matrix followed by the current one.
        float product[3][3];
        multiply3x3(viewTransformMatrix(), a->viewTransformMatrix(), product);
        resetTransformMatrix();
        composeTransformMatrix(product);
    }
    setMatrixFrozen(frozen);
    return statusFailed() ? FALSE : TRUE;
}
