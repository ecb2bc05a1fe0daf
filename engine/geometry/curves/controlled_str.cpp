// CONTROLLED_STR: the polyline built click by click.
#include "engine/geometry/curves/controlled_str.h"

#include <cmath>
#include <new>

#include "engine/geometry/base/point_list.h"

namespace {

constexpr const char* LOC_START = "CONTROLLED_STR::_startConstruction( LONG_POINT& start_point )";
constexpr const char* LOC_ADD = "CONTROLLED_STR::__addVertex( LONG_POINT& new_position )";
constexpr const char* LOC_SHOW = "CONTROLLED_STR::__showPoint( LONG_POINT& display_pt )";
constexpr const char* LOC_TERMINATE = "CONTROLLED_STR::_terminateConstruction( )";
// __addVertex moves the source point once the path carry has reached this value, so a carry of
// exactly 1.0 does not yet count.
constexpr float SOURCE_STEP_LIMIT = 1.001f;

// Exact comparison without tolerance: a position differing by the smallest fraction counts as a
// new one.
bool same(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x == b.x && a.y == b.y; }

void setLastShown(float x, float y) {
    GeometryState& state = geometryState();
    state.controlled_last_shown[0] = x;
    state.controlled_last_shown[1] = y;
}

FLOAT_POINT lastShown() {
    const GeometryState& state = geometryState();
    return FLOAT_POINT(state.controlled_last_shown[0], state.controlled_last_shown[1]);
}

// The next motion, drag or press then differs from the stored position, so it is handled even
// where the last construction ended.
void forgetLastShown() { setLastShown(-1.0f, -1.123f); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

void CONTROLLED_STR::registerClass() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // An x of -1 stands for "no vertex yet"; applyShift and __showPoint test it.
    last_point = FLOAT_POINT(-1.0f, -1.0f);
    setKnotsAllowed(TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

CONTROLLED_STR::CONTROLLED_STR(const ImplConstr& ic) : POLYSTR(ic) { registerClass(); }

CONTROLLED_STR::CONTROLLED_STR(Boolean closed, const ImplConstr& ic) : CONTROLLED_STR(ic) {
    if (statusFailed()) return;
    // With a view file the flag in the body is left as it stands, and the argument is ignored.
    if (!viewFile()) setBodyFlag(CLOSED_OFFSET, closed);
}

CONTROLLED_STR::CONTROLLED_STR(Boolean closed, const LONG_POINT* points, int count, const ImplConstr& ic)
    : POLYSTR(closed, points, count, ic) {
    registerClass();
}

CONTROLLED_STR::CONTROLLED_STR(Boolean closed, const FLOAT_POINT* points, int count, const ImplConstr& ic)
    : POLYSTR(closed, points, count, ic) {
    registerClass();
}

CONTROLLED_STR::CONTROLLED_STR(Boolean closed, FLOAT_POINT** points, int count, const ImplConstr& ic)
    : POLYSTR(closed, points, count, ic) {
    registerClass();
}

// The vertex link lets go of a borrowed array before the arrays are deleted, or it would be left
// pointing at freed memory.
CONTROLLED_STR::~CONTROLLED_STR() {
    unborrow();
    delete segment_points;
    delete rubber_points;
    delete shown_band;
    delete parked_points;
}

std::int32_t CONTROLLED_STR::viewPlacedCount() const noexcept {
    return construction_points ? construction_points->viewCount() : 0;
}

// ---------------------------------------------------------------------------
// What the vertex link shows

bool CONTROLLED_STR::isBorrowed(const PERS_OBJECT* a) const noexcept {
    // Compares addresses, so it must be asked before a working array is deleted or replaced. The
    // parked vertices are not in the list, because they are off the link while parked.
    return a && (a == rubber_points || a == segment_points || a == shown_band);
}

void CONTROLLED_STR::unborrow() noexcept {
    if (isBorrowed(viewLinkSlot(VERTEX_LINK).object)) setLinkAt(VERTEX_LINK, nullptr);
}

// Which branch runs depends on what the link held before. A borrowed array is merely unlinked, as
// its member pointer still owns it, while an owned vertex array must be deleted through
// _installVertices. Passing nullptr empties the link.
void CONTROLLED_STR::showArray(FLOAT_POINT_ARRAY* a) {
    PERS_OBJECT* old = viewLinkSlot(VERTEX_LINK).object;
    if (old == a) return;
    if (isBorrowed(old) || !old) {
        setLinkAt(VERTEX_LINK, a);
        // Results derived from the former vertices no longer fit the new array.
        releaseIntersection();
        GEOM_COMP::dropCachedLoops(TRUE);
        return;
    }
    _installVertices(a);  // deletes the owned array shown before
}

// The link and box are changed even when there is no layer or host; then just the drawing is left
// out. `redraw` is TRUE for the length of the host call and FALSE afterwards.
void CONTROLLED_STR::redrawWith(FLOAT_POINT_ARRAY* a) {
    ENGINE_ROUTINE;
    showArray(a);
    _updateBBox();
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (!layer || !host) return;
    redraw = TRUE;
    dropCachedLoops(TRUE);
    host->redrawShape(layer, this, TRUE);
    redraw = FALSE;
}

void CONTROLLED_STR::eraseBand() {
    ENGINE_ROUTINE;
    if (!shown_band) return;
    // Drawing the same points a second time inverts the pixels back. The link must then drop the
    // array before it is deleted.
    redrawWith(shown_band);
    unborrow();
    delete shown_band;
    shown_band = nullptr;
}

// ---------------------------------------------------------------------------
// The steps of a construction

Boolean CONTROLLED_STR::shiftIn(const Q418_EVENT& event) noexcept {
    // The modifier may arrive in either of the two key fields.
    return event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT ? TRUE : FALSE;
}

// The larger coordinate difference decides once it is at least twice the other. From a last vertex
// (10, 10), a pointer at (30, 18) has differences 20 and 8 and becomes (30, 10). A pointer at (20,
// 18) has 10 and 8, so x moves to 10 + 8 and the point becomes (18, 18). On the diagonal y is kept
// and x follows it.
void CONTROLLED_STR::applyShift() noexcept {
    const FLOAT_POINT& L = last_point;
    FLOAT_POINT& P = current_point;
    if (same(P, L) || L.x == -1.0f) return;
    const float a = std::fabs(P.x - L.x), b = std::fabs(P.y - L.y);
    if (2.0f * b <= a) {
        P.y = L.y;
    } else if (2.0f * a <= b) {
        P.x = L.x;
    } else {
        P.x = P.x >= L.x ? L.x + b : L.x - b;
    }
}

// Turns an idle shape into one under construction, without placing a vertex: the caller adds the
// first one through __addVertex. On failure construction_started is not set, so the next press
// tries again.
void CONTROLLED_STR::_startConstruction(const FLOAT_POINT& start) {
    ENGINE_ROUTINE;
    delete construction_points;
    construction_points = nullptr;
    // Vertices from an earlier construction are drawn once more, which inverts them away, and then
    // leave the link. This has to happen while the link still holds them.
    if (viewVertices()) {
        if (RBAND_REND_LAYER* layer = viewRbandRendLayer()) {
            if (GEOMETRY_HOST* host = geometryState().host) {
                dropCachedLoops(TRUE);
                host->redrawShape(layer, this, TRUE);
                if (statusFailed()) return;
            }
        }
        showArray(nullptr);
    }
    // Working arrays of an earlier run may still be on the link, so it is cleared before they are
    // freed.
    unborrow();
    delete segment_points;
    delete rubber_points;
    delete shown_band;
    shown_band = nullptr;
    // Each allocation is tried only if the one before succeeded, so a single check below covers
    // all three.
    segment_points = newPointArray(2, LOC_START);
    construction_points = segment_points ? new (std::nothrow) POINT_LIST : nullptr;
    const bool closed = isClosed() == TRUE;
    // An open band needs the last vertex and the pointer. A closed one needs a third point for the
    // way back to the start.
    rubber_points = construction_points ? newPointArray(closed ? 3 : 2, LOC_START) : nullptr;
    if (!segment_points || !construction_points || !rubber_points) {
        // An error already reported by an allocation is kept; otherwise out of memory is reported
        // here.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_START);
        delete segment_points;
        segment_points = nullptr;
        delete construction_points;
        construction_points = nullptr;
        delete rubber_points;
        rubber_points = nullptr;
        return;
    }
    construction_started = TRUE;
    construction_ran = TRUE;
    // Must be read before the body's flag is set to FALSE below; endConstruction restores the flag
    // from it.
    closed_when_done = isClosed();
    geometryState().construction_in_progress = TRUE;
    display_word = 0;
    start_point = FLOAT_POINT(start.x, start.y);
    shown_count = 0;
    // With no last vertex the first position counts as new, so __addVertex accepts it.
    last_point = FLOAT_POINT(-1.0f, -1.0f);
    // Every band point starts on the first position, so the band has no length until the pointer
    // moves.
    for (std::int32_t i = 0; i < rubber_points->viewCount(); ++i) rubber_points->setPointAt(i, start_point);
    if (!closed) {
        segment_points->setPointAt(0, start_point);
        segment_points->setPointAt(1, start_point);
    }
    setBodyFlag(CLOSED_OFFSET, FALSE);
    // The box arguments run top, left, right, bottom; it starts as the single start point.
    setBBox(FLOAT_BBOX(start.y, start.x, start.x, start.y));
}

// Needs the list made by _startConstruction. A position equal to the last vertex is ignored, so
// neither the list nor the path carry changes.
void CONTROLLED_STR::__addVertex(const FLOAT_POINT& position) {
    ENGINE_ROUTINE;
    if (same(position, last_point)) return;
    last_point = FLOAT_POINT(position.x, position.y);
    construction_points->_addAtEnd(last_point);
    if (statusFailed()) return;
    if (closed_when_done) {
        const std::int32_t n = construction_points->viewCount();
        // The closed band grows with each vertex: n placed vertices, one slot for the pointer and
        // one for the return to the start. Both extra slots hold the start point until __showPoint
        // fills them.
        FLOAT_POINT_ARRAY* band = newPointArray(n + 2, LOC_ADD);
        if (!band) return;  // the vertex stays in the list; the band stays as it was
        for (std::int32_t i = 0; i < n; ++i) band->setPointAt(i, *construction_points->viewPointAt(i));
        band->setPointAt(n, start_point);
        band->setPointAt(n + 1, start_point);
        // If the link shows the old band it is moved to the new one first, since the old array is
        // deleted next.
        const bool shown = viewLinkSlot(VERTEX_LINK).object == rubber_points;
        if (shown) setLinkAt(VERTEX_LINK, band);
        delete rubber_points;
        rubber_points = band;
    }
    GeometryState& state = geometryState();
    // Spreads the source point over the vertices. With a step of 0.25 and a carry of 0, five
    // vertices raise the carry to 1.25; the sixth moves the source point and leaves 0.25. The
    // vertex that moves it adds no step.
    if (state.path_carry >= SOURCE_STEP_LIMIT) {
        state.path_carry -= std::trunc(state.path_carry);
        src_point_ = toLongPoint(FLOAT_POINT(position.x, position.y));
    } else {
        state.path_carry += state.path_step;
    }
}

// Moves the band to display_pt: the old band is erased, rubber_points is refilled, and a copy is
// drawn and kept for the next erasure.
void CONTROLLED_STR::__showPoint(const FLOAT_POINT& display_pt) {
    ENGINE_ROUTINE;
    const std::int32_t n = viewPlacedCount();
    const bool closed = closed_when_done == TRUE;
    if (!closed) {
        // The segment added since the band was last drawn.
        FLOAT_POINT head;
        // Point 0 still holds the vertex the band started from. If a vertex was added since, that
        // point and last_point form the newest segment; this must be read before point 0 is
        // overwritten below.
        rubber_points->viewPointAt(0, head);
        if (!same(head, last_point) && last_point.x != -1.0f) {
            segment_points->setPointAt(0, FLOAT_POINT(head.x, head.y));
            segment_points->setPointAt(1, last_point);
        }
    }
    eraseBand();
    if (statusFailed()) return;
    if (!closed) {
        rubber_points->setPointAt(0, last_point.x == -1.0f ? start_point : last_point);
        rubber_points->setPointAt(1, FLOAT_POINT(display_pt.x, display_pt.y));
    } else if (n < 2) {
        // With one vertex placed there is no polygon yet: both remaining points go to the pointer,
        // so the band is a single line.
        rubber_points->setPointAt(n, FLOAT_POINT(display_pt.x, display_pt.y));
        rubber_points->setPointAt(n + 1, FLOAT_POINT(display_pt.x, display_pt.y));
    } else {
        // With three vertices, points 0 to 2 are the vertices, 3 is the pointer and 4 the start.
        rubber_points->setPointAt(n, FLOAT_POINT(display_pt.x, display_pt.y));
        rubber_points->setPointAt(n + 1, start_point);
    }
    shown_count = n;
    shown_point = FLOAT_POINT(display_pt.x, display_pt.y);
    // The band is drawn through a copy, which erases it later point for
    // point.
    shown_band = copyPointArray(*rubber_points, LOC_SHOW);
    // The old band is already erased here, so with no copy nothing is drawn and nothing remains to
    // be erased.
    if (!shown_band) return;
    redrawWith(shown_band);
}

// Places the current position as last vertex if it is new, removes the band, and turns the list
// into the vertex array. Outside stroke mode the outline is drawn and the array stays on the link;
// in stroke mode it is parked.
void CONTROLLED_STR::_terminateConstruction() {
    ENGINE_ROUTINE;
    forgetLastShown();
    bool added = false;
    if (!same(current_point, last_point)) {
        const std::int32_t before = viewPlacedCount();
        __addVertex(current_point);
        if (statusFailed()) return;
        // Besides moving the band, this brings segment_points of an open line up to date, which
        // the stroke branch below may show.
        __showPoint(current_point);
        if (statusFailed()) return;
        added = viewPlacedCount() != before;
    }
    eraseBand();
    if (statusFailed()) return;
    auto* vertices = _newObject<FLOAT_POINT_ARRAY>(LOC_TERMINATE, *construction_points,
                                                   ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    if (!vertices) {
        openLevel();
        showArray(nullptr);
        return;
    }
    // The band was unlinked by eraseBand, so the new array goes on the link, which now owns it.
    showArray(vertices);
    construction_started = FALSE;
    geometryState().construction_in_progress = FALSE;
    display_word = 0;
    // The box must be taken from the finished vertices before stroke mode moves them off the link.
    _updateBBox();
    if (isStrokeMode()) {
        delete parked_points;
        // Ownership passes from the link to parked_points, so the link is emptied without deleting
        // the array.
        parked_points = vertices;
        setLinkAt(VERTEX_LINK, nullptr);
        FLOAT_BBOX box;
        viewBBox(box);
        parked_box.setFromFloatBBox(box);
        setBBox(FLOAT_BBOX());
        // When no vertex was added here, the link stays empty and the last segment is not shown
        // again.
        if (added) {
            showArray(segment_points);
            _updateBBox();
        }
    } else if (RBAND_REND_LAYER* layer = viewRbandRendLayer()) {
        if (GEOMETRY_HOST* host = geometryState().host) {
            dropCachedLoops(TRUE);
            host->redrawShape(layer, this, TRUE);
            if (statusFailed()) return;
        }
    }
    delete construction_points;
    construction_points = nullptr;
}

// Restores the closed flag, installs parked vertices and frees the working arrays, whether or not
// the construction was finished.
void CONTROLLED_STR::endConstruction() {
    ENGINE_ROUTINE;
    POLYSTR::endConstruction();
    // A shape made directly from points has closed_when_done at its default FALSE; writing that
    // back would open a stored polygon.
    if (construction_ran) setBodyFlag(CLOSED_OFFSET, closed_when_done);
    construction_ran = FALSE;
    in_construction = FALSE;
    construction_started = FALSE;
    geometryState().construction_in_progress = FALSE;
    display_word = 0;
    if (isStrokeMode() && parked_points) {
        // _installVertices deletes the array on the link, so a borrowed segment_points must come
        // off first, or it would be freed twice.
        unborrow();
        _installVertices(parked_points);
        parked_points = nullptr;
        // The parked box gets its right and bottom edges widened. Single precision cannot hold
        // 40.9999999, so a right edge of 40 becomes 41.
        FLOAT_BBOX box(static_cast<float>(parked_box.top), static_cast<float>(parked_box.left),
                       static_cast<float>(parked_box.right) + 0.9999999f,
                       static_cast<float>(parked_box.bottom) + 0.9999999f);
        setBBox(box);
    }
    // Read after the closed flag has been restored, because it reads FALSE during construction.
    redraw = isClosed();
    unborrow();
    delete rubber_points;
    rubber_points = nullptr;
    delete segment_points;
    segment_points = nullptr;
    delete shown_band;
    shown_band = nullptr;
    delete construction_points;
    construction_points = nullptr;
}

// ---------------------------------------------------------------------------
// Events

void CONTROLLED_STR::handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    // A press starts a construction if none runs, then adds a vertex and moves the band there.
    in_construction = TRUE;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    if (!same(current_point, lastShown())) setLastShown(current_point.x, current_point.y);
    bool first = false;
    if (!construction_started) {
        _startConstruction(current_point);
        if (statusFailed()) return;
        src_point_ = toLongPoint(current_point);
        // The step is a percentage turned into a fraction: 25 gives 0.25 per vertex. Both values
        // must be set before __addVertex uses them.
        GeometryState& state = geometryState();
        state.path_carry = 0.0f;
        state.path_step = static_cast<float>(viewStepPercent()) * 0.01f;
        first = true;
    }
    // Taken before Shift is applied. Bending cannot bring a new position back onto the last
    // vertex, since the larger difference is kept or the y difference stays.
    const bool repeated = same(current_point, last_point);
    if (shiftIn(event)) applyShift();
    if (!same(current_point, last_point)) {
        __addVertex(current_point);
        if (statusFailed()) return;
        __showPoint(current_point);
        if (statusFailed()) return;
    }
    if (isStrokeMode()) {
        // The first press shows the band, whose points all lie on the start, and a repeated
        // position shows nothing.
        showArray(first ? rubber_points : repeated ? nullptr : segment_points);
        _updateBBox();
    } else {
        showArray(nullptr);
    }
}

void CONTROLLED_STR::handleEvent(MOTION_EVENT& event) {
    ENGINE_ROUTINE;
    if (!construction_started) return;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    if (same(current_point, lastShown())) return;
    // The position is stored before Shift bends it, so the next event is compared pointer to
    // pointer.
    setLastShown(current_point.x, current_point.y);
    if (shiftIn(event)) applyShift();
    __showPoint(current_point);
    redraw = TRUE;
}

// Follows the pointer as a motion does, but without looking at Shift and without setting `redraw`.
void CONTROLLED_STR::handleEvent(DRAG_EVENT& event) {
    ENGINE_ROUTINE;
    if (!construction_started) return;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    if (same(current_point, lastShown())) return;
    setLastShown(current_point.x, current_point.y);
    __showPoint(current_point);
}

void CONTROLLED_STR::handleEvent(TYPE5_EVENT& event) {
    DRAG_EVENT drag;
    // Copies the common event part, so this event takes the same path as a drag.
    static_cast<Q418_EVENT&>(drag) = event;
    handleEvent(drag);
}

void CONTROLLED_STR::handleEvent(UP_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    // Only the link is emptied. shown_band stays, so the next __showPoint can still erase what was
    // drawn, and the construction goes on.
    if (construction_started) showArray(nullptr);
    in_construction = FALSE;
}

void CONTROLLED_STR::handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!construction_started) return;
    // The event's own position is not read: current_point is still that of the last press, motion
    // or drag.
    if (shiftIn(event)) applyShift();
    _terminateConstruction();
    if (!statusFailed()) *is_geom_completed_ptr = TRUE;
}

void CONTROLLED_STR::handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!construction_started || event.key_code != KEY_ENTER) return;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    if (shiftIn(event)) applyShift();
    const bool repeated = same(current_point, last_point);
    if (!repeated) {
        __addVertex(current_point);
        if (statusFailed()) return;
    }
    redraw = FALSE;
    __showPoint(current_point);
    if (statusFailed()) return;
    // The current position is already the last vertex, so no further one is added, and in stroke
    // mode the link comes back empty.
    _terminateConstruction();
    if (statusFailed()) return;
    // In stroke mode an open line shows its newest segment for the painting
    // (none when Enter repeated the last vertex); outside it the finished
    // vertices stay.
    if (!closed_when_done && isStrokeMode()) {
        showArray(repeated ? nullptr : segment_points);
        _updateBBox();
    }
    *is_geom_completed_ptr = TRUE;
}

void CONTROLLED_STR::handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!construction_started) return;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    // A failure in the steps below still leaves the shared pointer position reset.
    forgetLastShown();
    if (!same(current_point, last_point)) {
        __addVertex(current_point);
        if (statusFailed()) return;
        __showPoint(current_point);
        if (statusFailed()) return;
    }
    _terminateConstruction();
    if (!statusFailed()) *is_geom_completed_ptr = TRUE;
}

void CONTROLLED_STR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<CONTROLLED_STR>(out, mgr, is_new, "CONTROLLED_STR::duplicate( GEOM_COMP **controlled_str_ptr_ptr)");
}
