// POLYPOINT: the point set.
#include "engine/geometry/shapes/polypoint.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/geometry/base/point_list.h"

namespace {

// Builds a set of separate points from mouse events and edits or lists its points afterwards.
// Presses and type 9 events append to construction_points; a finishing release or double click has
// _finishPoints copy that list into finished_points, and endConstruction then hands the copy over
// as the vertices. Motion and drag events only record a position in GeometryState, which the next
// type 9 event reads back. Meanwhile the vertex link may borrow cursor_points, so it has to be
// unlinked before that array is deleted or real vertices are installed.
constexpr const char* LOC_DOWN = "POLYPOINT::handleEvent( DOWN_EVENT& down_event,\t\t\t\t       Boolean *is_geom_completed_ptr )";
constexpr const char* LOC_PATH = "POLYPOINT::loadPointPath(POINT_ARRAY*, Boolean*)";
constexpr const char* LOC_KNOT = "POLYPOINT::moveKnotTo( const FLOAT_POINT&, BBOX& )";

ImplConstr pointSetConstr() { return ImplConstr::detached(POLYPOINT::CLASS_ID, POLYPOINT::BODY_SIZE, POLYPOINT::LINK_SIZE); }

// BBOX takes its arguments as top, left, right, bottom. Coordinates are cut toward zero after the
// minimum or maximum is taken: (2.7, 5.2) and (8.9, 1.6) give top 1, left 2, right 8, bottom 5.
BBOX spanOf(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return BBOX(truncateToInt32(std::min(a.y, b.y)), truncateToInt32(std::min(a.x, b.x)),
                truncateToInt32(std::max(a.x, b.x)), truncateToInt32(std::max(a.y, b.y)));
}

}  // namespace

// Runs in the body of each constructor, after the base has been built, so these flags override
// what the base set or read from a file. A base that failed is left as it is.
void POLYPOINT::registerClass() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_POINT_SET;
    setBodyFlag(CLOSED_OFFSET, FALSE);
    setKnotsAllowed(TRUE);
    setBodyFlag(STROKE_MODE_OFFSET, TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

POLYPOINT::POLYPOINT(const ImplConstr& ic) : ANALYTIC_SHAPE(ic) { registerClass(); }

POLYPOINT::POLYPOINT(const LONG_POINT* points, int n, const ImplConstr& ic) : ANALYTIC_SHAPE(FALSE, points, n, ic) {
    registerClass();
    if (!statusFailed()) _updateBBox();
}

POLYPOINT::POLYPOINT(const FLOAT_POINT* points, int n, const ImplConstr& ic) : ANALYTIC_SHAPE(FALSE, points, n, ic) {
    registerClass();
    if (!statusFailed()) _updateBBox();
}

POLYPOINT* POLYPOINT::create(const FLOAT_POINT* points, int n) {
    ENGINE_ROUTINE;
    auto* set = new (std::nothrow) POLYPOINT(points, n, pointSetConstr());
    if (!set) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYPOINT::POLYPOINT( FLOAT_POINT*, int )");
        return nullptr;
    }
    // Constructors report through the status stack, so a non-null pointer can still be a set that
    // failed; it is deleted here and the caller gets null.
    if (statusFailed()) {
        openLevel();
        delete set;
        return nullptr;
    }
    return set;
}

POLYPOINT::~POLYPOINT() {
    // The link is cleared while cursor_points still exists; the base destructor runs later and
    // must not find a freed array in the slot.
    unlendCursor();
    delete cursor_points;
    delete finished_points;
}

// Does nothing before the first press has made the array, or when the link already shows it, so
// handlers can call it repeatedly.
void POLYPOINT::lendCursor() noexcept {
    if (cursor_points && viewLinkSlot(VERTEX_LINK).object != cursor_points) setLinkAt(VERTEX_LINK, cursor_points);
}

// Clears the link only when it holds cursor_points. Real vertices in the slot stay, which lets
// handlers call this in any state.
void POLYPOINT::unlendCursor() noexcept {
    if (cursor_points && viewLinkSlot(VERTEX_LINK).object == cursor_points) setLinkAt(VERTEX_LINK, nullptr);
}

// Keeps the flag along with x and y, since the type 9 handler rebuilds the whole point from these
// three values.
LONG_POINT POLYPOINT::takeEventPosition(const Q418_EVENT& event) noexcept {
    GeometryState& state = geometryState();
    const LONG_POINT at = toLongPoint(event.position);
    state.point_set_event_flag = at.flag;
    state.point_set_event[0] = at.x;
    state.point_set_event[1] = at.y;
    return at;
}

std::int32_t POLYPOINT::constructionCount() const noexcept {
    return construction_points ? construction_points->viewCount() : 0;
}

void POLYPOINT::initForIntersection(const LONG_POINT&) {}

void POLYPOINT::endConstruction() {
    ENGINE_ROUTINE;
    ANALYTIC_SHAPE::endConstruction();
    unlendCursor();
    if (!finished_points) return;  // nothing finished: the vertices stay
    // The array now serves as the vertices, so finished_points lets go of it; otherwise the
    // destructor would delete it as well.
    _installVertices(finished_points);
    finished_points = nullptr;
    _updateBBox();
}

void POLYPOINT::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) {
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_interconnected = FALSE;
    *is_complete = TRUE;
}

void POLYPOINT::handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    GeometryState& state = geometryState();
    // Only the first press of a construction comes through here. It discards the old vertices and
    // any leftover lists, then starts with an empty list and a one-point cursor array.
    if (!constructing) {
        delete construction_points;
        construction_points = nullptr;
        unlendCursor();
        _installVertices(nullptr);
        construction_points = new (std::nothrow) POINT_LIST;
        delete cursor_points;
        cursor_points = newPointArray(1, LOC_DOWN);
        if (!construction_points || !cursor_points) {
            if (!cursor_points) openLevel();
            delete construction_points;
            construction_points = nullptr;
            // A failure already on the status stack is kept; this report covers the case where
            // only the list could not be allocated.
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DOWN);
            return;
        }
        state.point_set_added[0] = -1;
        state.point_set_added[1] = -1;
        // Set only once both arrays exist, so the other handlers can rely on construction_points
        // while constructing is TRUE.
        constructing = TRUE;
        paused = FALSE;
    }
    lendCursor();
    if (paused) return;
    const LONG_POINT at = takeEventPosition(event);
    // The comparison uses truncated coordinates: presses at x 10.2 and 10.9 with the same y both
    // become 10, and the second adds nothing.
    if (at.x == state.point_set_added[0] && at.y == state.point_set_added[1]) return;
    FLOAT_POINT p(at);
    construction_points->_addAtEnd(p);
    // After a failed append the cursor, the box and the last added position keep their earlier
    // values.
    if (statusFailed()) return;
    cursor_points->setPointAt(0, p);
    setBBox(FLOAT_BBOX(p.y, p.x, p.x, p.y));
    state.point_set_added[0] = at.x;
    state.point_set_added[1] = at.y;
}

void POLYPOINT::handleEvent(UP_EVENT&, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    unlendCursor();
    if (!constructing) return;
    // Without a limit finish_on_release decides; with one, only the count does. At limit 3 the
    // releases after one and two points leave the set constructing. Type 9 events can push the
    // count past the limit between releases, hence the >=.
    const bool finish = point_limit <= 0 ? finish_on_release == TRUE : constructionCount() >= point_limit;
    if (!finish) return;
    _finishPoints();
    if (!statusFailed()) *is_geom_completed_ptr = TRUE;
}

void POLYPOINT::handleEvent(EXIT_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    // Stays set until a type 5 event or the first press of a new construction; presses, motion and
    // type 9 events take no points meanwhile.
    paused = TRUE;
    unlendCursor();
}

void POLYPOINT::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    // Without a limit a double click finishes whatever finish_on_release says, so it is the way to
    // end a set whose releases do not. Below a limit it is ignored.
    if (!constructing || (point_limit > 0 && constructionCount() < point_limit)) return;
    _finishPoints();
    if (!statusFailed()) *is_geom_completed_ptr = TRUE;
}

void POLYPOINT::handleEvent(VL_KEY_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    unlendCursor();
}

// Records the position without adding it, even while paused, unlike motion. The box is reset until
// a press or a type 9 event sets it again.
void POLYPOINT::handleEvent(DRAG_EVENT& event) {
    if (!constructing) return;
    takeEventPosition(event);
    unlendCursor();
    setBBox(FLOAT_BBOX());
}

void POLYPOINT::handleEvent(TYPE5_EVENT&) {
    paused = FALSE;
    unlendCursor();
}

void POLYPOINT::handleEvent(MOTION_EVENT& event) {
    if (!constructing || paused) return;
    takeEventPosition(event);
    unlendCursor();
}

// Adds the position recorded last, not one from this event, and moves the cursor and the box to
// it.
void POLYPOINT::handleEvent(TYPE9_EVENT&) {
    ENGINE_ROUTINE;
    if (!constructing || paused || !cursor_points) return;
    GeometryState& state = geometryState();
    FLOAT_POINT p(static_cast<float>(state.point_set_event[0]), static_cast<float>(state.point_set_event[1]));
    p.flag = state.point_set_event_flag;
    lendCursor();
    cursor_points->setPointAt(0, p);
    setBBox(FLOAT_BBOX(p.y, p.x, p.x, p.y));
    construction_points->_addAtEnd(p);
}

void POLYPOINT::_finishPoints() {
    ENGINE_ROUTINE;
    delete finished_points;
    finished_points = nullptr;
    finished_points = _newObject<FLOAT_POINT_ARRAY>("POLYPOINT::_finishPoints( )", *construction_points,
                                                    ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    // On failure the set is still constructing with its list intact, so a later release or double
    // click can try again.
    if (!finished_points) return;
    constructing = FALSE;
    // Must come before cursor_points is deleted and nulled: unlendCursor does nothing for a null
    // pointer, and the link would keep the freed array.
    unlendCursor();
    setBBox(FLOAT_BBOX());
    delete cursor_points;
    cursor_points = nullptr;
    delete construction_points;
    construction_points = nullptr;
}

void POLYPOINT::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<POLYPOINT>(out, mgr, is_new, "POLYPOINT::duplicate( GEOM_COMP **geom_comp_ptr_ptr )");
}

void POLYPOINT::copyTo(GEOM_COMP* target) {
    // The target may be of another class; then the two settings are skipped and the base still
    // copies its part.
    if (auto* set = dynamic_cast<POLYPOINT*>(target)) {
        set->point_limit = point_limit;
        set->finish_on_release = finish_on_release;
    }
    ANALYTIC_SHAPE::copyTo(target);
}

void POLYPOINT::moveKnotTo(const FLOAT_POINT& pt, BBOX& damage) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v) return;
    FLOAT_POINT old;
    if (knot_index < 0 || knot_index >= viewNumVertices()) {
        reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, LOC_KNOT);
        return;
    }
    // The old position is read before it is overwritten, because the damage has to cover both
    // places.
    v->viewPointAt(knot_index, old);
    v->setPointAt(knot_index, pt);
    releaseIntersection();
    _updateBBox();
    damage = spanOf(old, pt);
}

void POLYPOINT::compKnotMoveDamage(const FLOAT_POINT& pt, BBOX& damage) {
    ENGINE_ROUTINE;
    const float s = viewRubberBandScale();
    // Written as a negated test so that a NaN scale also ends here, before the division.
    if (!(s > 0.0f)) {
        damage = BBOX();
        return;
    }
    if (knot_index < 0 || knot_index >= viewNumVertices()) {
        reportError(ANALYTIC_BAD_INDEX, MSG_ANALYTIC_BAD_INDEX, "POLYPOINT::compKnotMoveDamage( const FLOAT_POINT&, BBOX& )");
        return;
    }
    // The margin grows as the scale shrinks: scale 2 gives 1.5, rounded up to 2, and scale 0.5
    // gives 6.
    const std::int32_t m = truncateToInt32(std::ceil(3.0f / s));
    FLOAT_POINT old;
    viewVertexAt(knot_index, old);
    const BBOX b = spanOf(old, pt);
    damage = BBOX(b.top - m, b.left - m, b.right + m, b.bottom + m);
}

void POLYPOINT::deleteKnot(const FLOAT_POINT& pt, BBOX& damage, const Boolean) {
    ENGINE_ROUTINE;
    if (!viewVertices()) return;
    const std::int32_t x = truncateToInt32(pt.x), y = truncateToInt32(pt.y);
    damage = BBOX(y, x, x, y);
    _deleteKnot(pt);
}

void POLYPOINT::addKnotBetween(const LONG_POINT& start_pt, const LONG_POINT& end_pt, const LONG_POINT& new_knot_pt,
                               BBOX& damage) {
    ENGINE_ROUTINE;
    if (!viewVertices()) return;
    // One box around all three points covers the old stretch and both new ones: (0, 0), (10, 0)
    // and new knot (5, 8) give top 0, left 0, right 10, bottom 8.
    damage = BBOX(std::min({start_pt.y, end_pt.y, new_knot_pt.y}), std::min({start_pt.x, end_pt.x, new_knot_pt.x}),
                  std::max({start_pt.x, end_pt.x, new_knot_pt.x}), std::max({start_pt.y, end_pt.y, new_knot_pt.y}));
    _addKnotBetween(start_pt, end_pt, new_knot_pt);
}

void POLYPOINT::loadPointPath(POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
    const BBOX& box = viewLoaderBox(POINT_PATH_LOADER);
    const FLOAT_POINT_ARRAY* v = viewVertices();
    if (!v || box.isEmpty()) return;
    GeometryState& state = geometryState();
    // A fresh pass starts at vertex 0 and fixes its end now, so points appended during the pass
    // are not delivered by it.
    if (!isLoaderFinished(POINT_PATH_LOADER)) {
        state.point_set_path_cursor = 0;
        state.point_set_path_end = viewNumVertices();
        GEOM_COMP::endLoadPointPath();
        state.point_set_path_guard = FALSE;
    } else if (state.point_set_path_guard) {
        reportError(POINT_SET_PATH_NOT_READY, MSG_POINT_SET_PATH_NOT_READY, LOC_PATH);
        return;
    }
    // The set may have lost vertices since the pass began, so the end is limited again on each
    // call.
    const std::int32_t end = std::min(state.point_set_path_end, viewNumVertices());
    for (; state.point_set_path_cursor < end; ++state.point_set_path_cursor) {
        FLOAT_POINT p;
        v->viewPointAt(state.point_set_path_cursor, p);
        const LONG_POINT at = toLongPoint(p);
        // Points on the edges of the box count as inside.
        if (at.x < box.left || at.x > box.right || at.y < box.top || at.y > box.bottom) continue;
        Boolean added = FALSE;
        points->_addAtEnd(at, &added);
        // The array is full. Leaving by break skips the increment, so the next call starts with
        // the vertex that did not fit.
        if (!added) {
            *is_complete = FALSE;
            break;
        }
    }
    // An unfinished pass leaves the guard FALSE and may be resumed; a completed one sets it, and
    // the next call is refused until the loader is made ready again.
    state.point_set_path_guard = *is_complete;
}
