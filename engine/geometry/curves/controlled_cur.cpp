// CONTROLLED_CUR: the smooth curve built click by click.
#include "engine/geometry/curves/controlled_cur.h"

#include <algorithm>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/point_list.h"

namespace {

constexpr const char* LOC_START = "CONTROLLED_CUR::_startConstruction( LONG_POINT& first_point )";
constexpr const char* LOC_UPDATE = "CONTROLLED_CUR::__updateRBandState( LONG_POINT& tmp_point )";
constexpr const char* LOC_NOTE = "CONTROLLED_CUR::__noteShapeChange( short offset = 0 )";
constexpr const char* LOC_TERMINATE = "CONTROLLED_CUR::_terminateConstruction( )";
constexpr const char* LOC_DUPLICATE = "CONTROLLED_CUR::duplicate( GEOM_COMP **controlled_cur_ptr_ptr )";
constexpr float BOX_WIDENING = 0.9999999f;

// The comparison is exact: the smallest difference counts as a new position.
bool same(const FLOAT_POINT& a, const FLOAT_POINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

void CONTROLLED_CUR::registerClass() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setKnotsAllowed(TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

CONTROLLED_CUR::CONTROLLED_CUR(const ImplConstr& ic) : POLYCUR(ic) { registerClass(); }

CONTROLLED_CUR::CONTROLLED_CUR(Boolean closed, const ImplConstr& ic) : CONTROLLED_CUR(ic) {
    if (statusFailed() || viewFile()) return;
    setBodyFlag(CLOSED_OFFSET, closed);
}

CONTROLLED_CUR::~CONTROLLED_CUR() {
    // This also clears a borrowed vertex link, before the base class destructor can meet a pointer
    // to a deleted array.
    freeWorkingArrays();
    delete final_points;
}

std::int32_t CONTROLLED_CUR::viewPlacedCount() const noexcept {
    return construction_points ? construction_points->viewCount() : 0;
}

Boolean CONTROLLED_CUR::straightIn(const Q418_EVENT& event) noexcept {
    return event.first_key == MODIFIER_WITH_ALT && event.second_key == MODIFIER_SHIFT ? TRUE : FALSE;
}

void CONTROLLED_CUR::freeWorkingArrays() noexcept {
    // The link must let go before the arrays are deleted, or it would keep pointing at freed
    // memory.
    unborrow();
    delete first_points;
    first_points = nullptr;
    delete stroke_points;
    stroke_points = nullptr;
    delete preview_points;
    preview_points = nullptr;
    window_points.reset();
    window_flags.reset();
    window_size = 0;
    preview_drawn_ = FALSE;
}

// ---------------------------------------------------------------------------
// What the vertex link shows

bool CONTROLLED_CUR::isBorrowed(const PERS_OBJECT* a) const noexcept {
    // The test for null comes first because the three members may be null themselves, and an empty
    // link would otherwise count as borrowed.
    return a && (a == first_points || a == stroke_points || a == preview_points);
}

void CONTROLLED_CUR::unborrow() noexcept {
    if (isBorrowed(viewLinkSlot(VERTEX_LINK).object)) setLinkAt(VERTEX_LINK, nullptr);
}

void CONTROLLED_CUR::showBorrowed(FLOAT_POINT_ARRAY* a) {
    PERS_OBJECT* old = viewLinkSlot(VERTEX_LINK).object;
    // With the same array already shown the cached loops are not dropped here, even if its points
    // have changed. redrawNow drops them itself.
    if (old == a) return;
    // An owned array is deleted when a borrowed one takes its place, so calling this on a finished
    // curve ends its vertices. clearOutline checks for that case first.
    if (old && !isBorrowed(old)) delete _detachVertices();
    setLinkAt(VERTEX_LINK, a);
    releaseIntersection();
    GEOM_COMP::dropCachedLoops(TRUE);
}

void CONTROLLED_CUR::showOwned(FLOAT_POINT_ARRAY* a) {
    // A borrowed array must leave the link first, so that _installVertices doesn't treat it as an
    // old array owned by the link.
    unborrow();
    _installVertices(a);
}

void CONTROLLED_CUR::redrawNow() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (!layer || !host) return;
    dropCachedLoops(TRUE);
    host->redrawShape(layer, this, TRUE);
}

void CONTROLLED_CUR::exposeAndRedraw(FLOAT_POINT_ARRAY* a) {
    ENGINE_ROUTINE;
    showBorrowed(a);
    // The box is computed from the array now in the link, so it has to follow showBorrowed and
    // come before the drawing.
    _updateBBox();
    redrawNow();
}

void CONTROLLED_CUR::installOutline() {
    showBorrowed(first_points);
    // Before an open preview is drawn saved_bbox is (0, 0, -1, -1). The widening of just under 1
    // then leaves right and bottom slightly below 0, so the box stays empty.
    setBBox(FLOAT_BBOX(static_cast<float>(saved_bbox.top), static_cast<float>(saved_bbox.left),
                       static_cast<float>(saved_bbox.right) + BOX_WIDENING,
                       static_cast<float>(saved_bbox.bottom) + BOX_WIDENING));
}

void CONTROLLED_CUR::clearOutline() {
    PERS_OBJECT* shown = viewLinkSlot(VERTEX_LINK).object;
    if (shown && !isBorrowed(shown)) return;  // the vertices of a finished curve
    showBorrowed(nullptr);
    setBBox(FLOAT_BBOX());
}

FLOAT_POINT CONTROLLED_CUR::placedAt(std::int32_t i) const {
    const std::int32_t n = viewPlacedCount();
    FLOAT_POINT p;
    if (n == 0) return p;
    // Clamping repeats the oldest vertex for indices before the start. With two vertices placed, a
    // request for the last four asks for -2, -1, 0, 1 and gets V0, V0, V0, V1.
    const FLOAT_POINT* q = construction_points->viewPointAt(std::clamp(i, 0, n - 1));
    if (q) p = *q;
    return p;
}

bool CONTROLLED_CUR::fillStrokeSection(std::int32_t count, const char* location) {
    ENGINE_ROUTINE;
    if (!stroke_points || stroke_points->viewRoom() != count) {
        // The new array is made before the old one is given up, so a failed allocation leaves
        // stroke_points and the link as they were.
        FLOAT_POINT_ARRAY* a = newPointArray(count, location);
        if (!a) return false;
        unborrow();
        delete stroke_points;
        stroke_points = a;
    }
    const std::int32_t n = viewPlacedCount();
    // Example with five vertices placed and count 4: slots 0 to 2 take V2, V3, V4, and slot 3
    // repeats V4.
    for (std::int32_t k = 0; k < count - 1; ++k) stroke_points->setPointAt(k, placedAt(n - (count - 1) + k));
    stroke_points->setPointAt(count - 1, placedAt(n - 1));
    return true;
}

void CONTROLLED_CUR::fillLastFour() {
    if (!stroke_points || stroke_points->viewRoom() != 4) return;
    const std::int32_t n = viewPlacedCount();
    for (std::int32_t k = 0; k < 4; ++k) stroke_points->setPointAt(k, placedAt(n - 4 + k));
}

// ---------------------------------------------------------------------------
// The steps of a construction

void CONTROLLED_CUR::_startConstruction(const FLOAT_POINT& first_point) {
    ENGINE_ROUTINE;
    delete construction_points;
    construction_points = nullptr;
    if (viewVertices()) {
        redrawNow();  // the old curve goes
        if (statusFailed()) return;
        if (!isBorrowed(viewVertices())) showOwned(nullptr);
    }
    freeWorkingArrays();
    delete final_points;
    final_points = nullptr;
    clearOutline();
    // An empty box is needed here because installOutline may run before the new construction has
    // drawn a preview.
    saved_bbox = BBOX();

    auto fail = [this] {
        // A failure already reported by a called function is kept, and out of memory is reported
        // only when there is none yet.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_START);
        openLevel();
        delete construction_points;
        construction_points = nullptr;
        freeWorkingArrays();
        construction_started = FALSE;
    };
    construction_points = new (std::nothrow) POINT_LIST;
    if (!construction_points) return fail();
    FLOAT_POINT first(first_point.x, first_point.y);
    construction_points->_addAtEnd(first);
    if (statusFailed()) return fail();
    last_point = first;
    construction_started = TRUE;
    ran_ = TRUE;
    stopped = FALSE;
    seg_walk_mode = 1;
    progress_counter = 0;
    added_count = 1;
    if (isStrokeMode()) {
        stroke_points = newPointArray(4, LOC_START);
        if (!stroke_points) return fail();
    }
    // Without a rubber-band layer the construction goes on with the placed vertices alone. The
    // window arrays stay null, and __noteShapeChange tests for that.
    if (!viewRbandRendLayer()) return;
    first_points = newPointArray(4, LOC_START);
    if (!first_points) return fail();
    for (std::int32_t i = 0; i < 4; ++i) first_points->setPointAt(i, first);
    showBorrowed(first_points);
    setBBox(FLOAT_BBOX(first.y, first.x, first.x, first.y));
    // The first preview then shifts the window once, which changes nothing because each entry is
    // still the first vertex.
    vertex_added = TRUE;
    window_points.reset(new (std::nothrow) FLOAT_POINT[WINDOW_SIZE]);
    window_flags.reset(new (std::nothrow) Boolean[WINDOW_SIZE]);
    if (!window_points || !window_flags) return fail();
    window_size = WINDOW_SIZE;
    for (std::int32_t i = 0; i < WINDOW_SIZE; ++i) {
        window_points[i] = first;
        window_flags[i] = FALSE;
    }
    window_flags[0] = window_flags[4] = straight_next;
}

void CONTROLLED_CUR::__addVertex(const FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    FLOAT_POINT p(point.x, point.y);
    construction_points->_addAtEnd(p);
    if (statusFailed()) return;
    last_point = p;
    ++added_count;
    if (viewRbandRendLayer()) vertex_added = TRUE;
}

void CONTROLLED_CUR::erasePreview() {
    ENGINE_ROUTINE;
    if (!preview_drawn_ || !preview_points) return;
    saved_strline = viewStrlineWord(0);
    setStrlineWord(0, 0);
    // The points must be exactly those last drawn, so callers erase before they write to
    // preview_points. Word 0 is cleared as it was for the drawing, since the second drawing must
    // match the first to cancel it.
    exposeAndRedraw(preview_points);
    preview_drawn_ = FALSE;
    setStrlineWord(0, saved_strline);
}

void CONTROLLED_CUR::__noteShapeChange() {
    ENGINE_ROUTINE;
    if (!window_points || !window_flags) return;
    if (!preview_points || preview_points->viewRoom() != window_size) {
        FLOAT_POINT_ARRAY* a = newPointArray(window_size, LOC_NOTE);
        if (!a) return;
        unborrow();
        delete preview_points;
        preview_points = a;
    }
    for (std::int32_t i = 0; i < window_size; ++i) preview_points->setPointAt(i, window_points[i]);
    saved_strline = viewStrlineWord(0);
    setStrlineWord(0, 0);
    // The window's last segment, from W2 to the pointer, takes its straightness from flag 2, which
    // __updateRBandState has just set.
    all_straight = window_flags[2];
    showBorrowed(preview_points);
    _updateBBox();
    FLOAT_BBOX box;
    viewBBox(box);
    // Kept so that installOutline can restore the box of this preview after clearOutline has
    // emptied the current one.
    saved_bbox.setFromFloatBBox(box);
    rband_enabled = TRUE;
    redrawNow();
    // A failed drawing is not marked as drawn, because erasing it later would put a stray curve on
    // the canvas.
    preview_drawn_ = statusFailed() ? FALSE : TRUE;
    setStrlineWord(0, saved_strline);
}

void CONTROLLED_CUR::__updateRBandState(const FLOAT_POINT& tmp_point) {
    ENGINE_ROUTINE;
    if (!viewRbandRendLayer()) return;
    const FLOAT_POINT pointer(tmp_point.x, tmp_point.y);
    // The old preview goes before the new pointer position is written into the array it was drawn
    // from.
    erasePreview();
    if (statusFailed()) return;
    if (isClosed()) {
        const std::int32_t n = std::max<std::int32_t>(1, std::min(added_count, viewPlacedCount()));
        // The array is rebuilt only after a new vertex. Otherwise the pointer's slots alone are
        // overwritten below.
        if (vertex_added || !preview_points) {
            // One or two vertices are listed twice, each time with the pointer: 2 * (1 + 1) = 4
            // and 2 * (2 + 1) = 6. From three on there are n vertices, the pointer and the first
            // three again, so five vertices need 9 places.
            const std::int32_t size = n == 1 ? 4 : n == 2 ? 6 : n + 4;
            FLOAT_POINT_ARRAY* a = newPointArray(size, LOC_UPDATE);
            if (!a) return;
            unborrow();
            delete preview_points;
            preview_points = a;
            std::int32_t k = 0;
            if (n <= 2) {
                // (V0, [V1,] P) twice.
                for (int twice = 0; twice < 2; ++twice) {
                    for (std::int32_t i = 0; i < n; ++i) a->setPointAt(k++, placedAt(i));
                    pointer_slots_[twice] = k++;
                }
            } else {
                for (std::int32_t i = 0; i < n; ++i) a->setPointAt(k++, placedAt(i));
                pointer_slots_[0] = k++;
                // The longer form holds the pointer once, and -1 makes the loop below skip the
                // second slot.
                pointer_slots_[1] = -1;
                for (std::int32_t i = 0; i < 3; ++i) a->setPointAt(k++, placedAt(i));
            }
        }
        for (std::int32_t slot : pointer_slots_)
            if (slot >= 0) preview_points->setPointAt(slot, pointer);
        saved_strline = viewStrlineWord(0);
        setStrlineWord(0, 0);
        exposeAndRedraw(preview_points);
        preview_drawn_ = statusFailed() ? FALSE : TRUE;
        setStrlineWord(0, saved_strline);
    } else if (window_points && window_flags) {
        // W3 holds the position where the vertex was just placed, because the preview is updated
        // to that point before __addVertex runs. The shift makes it W2: after V0 and V1 the window
        // is V0, V0, V1, pointer, pointer.
        if (vertex_added) {
            for (std::int32_t i = 0; i < 3; ++i) {
                window_points[i] = window_points[i + 1];
                window_flags[i] = window_flags[i + 1];
            }
        }
        window_points[3] = window_points[4] = pointer;
        window_flags[2] = window_flags[3] = straight_next;
        __noteShapeChange();
    }
    vertex_added = FALSE;
}

void CONTROLLED_CUR::_terminateConstruction() {
    ENGINE_ROUTINE;
    bool added = false;
    // The pointer's position becomes the last vertex if the pointer moved since the last press and
    // stands somewhere new. Enter can add a vertex this way, while a double click clears
    // pointer_moved first.
    if (pointer_moved && !same(current_point, last_point)) {
        __updateRBandState(current_point);
        if (statusFailed()) return;
        __addVertex(current_point);
        if (statusFailed()) return;
        added = true;
    }
    // The preview has to be gone before the finished curve is drawn over the same place.
    erasePreview();
    if (statusFailed()) return;
    auto* vertices = _newObject<FLOAT_POINT_ARRAY>(LOC_TERMINATE, *construction_points,
                                                   ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    if (!vertices) {
        openLevel();
        delete construction_points;
        construction_points = nullptr;
        showBorrowed(nullptr);
        return;
    }
    progress_counter = 0;
    if (isStrokeMode()) {
        delete final_points;
        final_points = vertices;
        // A vertex added just above has had no section of its own yet, so the section then reaches
        // one vertex further back.
        if (!fillStrokeSection(added ? 5 : 4, LOC_TERMINATE)) return;
        showBorrowed(stroke_points);
    } else {
        showOwned(vertices);
        seg_walk_mode = -1;
        all_straight = FALSE;
        rband_enabled = TRUE;
    }
    _updateBBox();
    redrawNow();  // the finished curve (or, in stroke mode, its last section)
    if (statusFailed()) return;
    // The list goes only after the drawing succeeded. After a failure it remains until
    // endConstruction deletes it.
    delete construction_points;
    construction_points = nullptr;
    construction_started = FALSE;
}

void CONTROLLED_CUR::endConstruction() {
    ENGINE_ROUTINE;
    POLYCUR::endConstruction();
    if (!ran_) return;  // a curve made from points keeps its vertices
    ran_ = FALSE;
    seg_walk_mode = -1;
    all_straight = FALSE;
    construction_started = FALSE;
    stopped = FALSE;
    in_construction = FALSE;
    progress_counter = 0;
    delete construction_points;  // a construction ended before it was finished
    construction_points = nullptr;
    // After this a construction that was never finished shows no vertices, so the redraw below is
    // skipped for it.
    unborrow();
    if (isStrokeMode() && final_points) {
        showOwned(final_points);
        final_points = nullptr;
        _updateBBox();
    } else if (!isClosed() && !isStrokeMode() && viewVertices()) {
        // The finished open curve was drawn once by _terminateConstruction, and this second
        // drawing takes it away. A closed curve stays.
        redrawNow();
    }
    rband_enabled = isClosed();
    freeWorkingArrays();
}

// ---------------------------------------------------------------------------
// Events

void CONTROLLED_CUR::handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    // Cleared at each press and set again by motion, so Enter directly after a press adds no
    // further vertex.
    pointer_moved = FALSE;
    in_construction = TRUE;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    bool added = false;
    if (!construction_started) {
        _clearStrlineFlags();
        _startConstruction(current_point);
        if (statusFailed()) return;
    } else if (!stopped && !same(current_point, last_point)) {
        installOutline();
        if (straight_next) {
            // The flag belongs to the vertex where the straight segment starts, and it is set
            // before the new vertex is counted. With three vertices placed it goes to index 2, for
            // the segment from V2 to V3.
            _setStrlineFlag(viewPlacedCount() - 1);
            if (statusFailed()) return;
        }
        __updateRBandState(current_point);
        if (statusFailed()) return;
        __addVertex(current_point);
        if (statusFailed()) return;
        added = true;
    }
    straight_next = FALSE;
    if (isClosed()) rband_enabled = TRUE;
    if (!isClosed() && isStrokeMode() && added && viewPlacedCount() > 1 && stroke_points) {
        if (!fillStrokeSection(4, LOC_START)) return;
        exposeAndRedraw(stroke_points);
        if (statusFailed()) return;
        // With five vertices placed, V2, V3, V4, V4 was drawn above and V1, V2, V3, V4 is drawn
        // now. The array stays in the link as the outline.
        fillLastFour();
        exposeAndRedraw(stroke_points);
        if (statusFailed()) return;
        stroke_pending = TRUE;
    } else {
        clearOutline();
    }
}

void CONTROLLED_CUR::handleEvent(MOTION_EVENT& event) {
    ENGINE_ROUTINE;
    pointer_moved = TRUE;
    if (!construction_started) return;
    // The first motion after such a press draws the section with the doubled end once more, before
    // the preview follows the pointer again.
    if (stroke_pending) {
        if (!fillStrokeSection(4, LOC_UPDATE)) return;
        exposeAndRedraw(stroke_points);
        if (statusFailed()) return;
        stroke_pending = FALSE;
    }
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    straight_next = straightIn(event);
    // A change of the modifier keys alone doesn't redraw: the new straight_next shows at the next
    // change of position.
    if (!same(current_point, last_motion)) __updateRBandState(current_point);
    last_motion = current_point;
}

void CONTROLLED_CUR::handleEvent(DRAG_EVENT& event) {
    ENGINE_ROUTINE;
    if (!construction_started) return;
    installOutline();
    // pointer_moved is left alone here, so after a press and a drag Enter does not add the
    // position dragged to.
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    straight_next = straightIn(event);
    __updateRBandState(current_point);
}

void CONTROLLED_CUR::handleEvent(TYPE5_EVENT& event) {
    ENGINE_ROUTINE;
    pointer_moved = TRUE;
    stopped = FALSE;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    straight_next = straightIn(event);
    if (construction_started) {
        installOutline();
        vertex_added = FALSE;
        __updateRBandState(current_point);
        if (statusFailed()) return;
    }
    // This empties the link and the box but not the canvas. preview_points and preview_drawn_ are
    // kept, so the next update can still erase the preview.
    clearOutline();
}

void CONTROLLED_CUR::handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    pointer_moved = TRUE;
    if (construction_started) {
        // From here on presses, double clicks and Enter have no effect on the vertices until a
        // TYPE5_EVENT clears the flag.
        stopped = TRUE;
        straight_next = straightIn(event);
        installOutline();
        current_point = FLOAT_POINT(event.position.x, event.position.y);
        __updateRBandState(current_point);
        if (statusFailed()) return;
    }
    clearOutline();
}

void CONTROLLED_CUR::handleEvent(UP_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    in_construction = FALSE;
    clearOutline();
}

void CONTROLLED_CUR::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!construction_started || stopped) {
        clearOutline();
        return;
    }
    installOutline();
    // The press before has already placed the vertex, so finishing must not add the pointer's
    // position again.
    pointer_moved = FALSE;
    _terminateConstruction();
    if (!statusFailed()) *is_geom_completed_ptr = TRUE;
}

void CONTROLLED_CUR::handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    if (!construction_started || stopped || event.key_code != KEY_ENTER) {
        clearOutline();
        return;
    }
    installOutline();
    // pointer_moved keeps its value here, unlike for a double click, so the previewed segment up
    // to the pointer becomes part of the curve.
    _terminateConstruction();
    if (!statusFailed()) *is_geom_completed_ptr = TRUE;
}

void CONTROLLED_CUR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<CONTROLLED_CUR>(out, mgr, is_new, LOC_DUPLICATE);
}

// ---------------------------------------------------------------------------
// Registration

void registerControlledCurveClass() {
    PERS_CLASS_FACTORY::registerClass(CONTROLLED_CUR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // When memory runs out the nothrow form gives the
                                          // factory a null pointer instead of an exception.
                                          return new (std::nothrow) CONTROLLED_CUR(ic);
                                      });
}
