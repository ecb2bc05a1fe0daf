// CONTROLLED_BEZIER_CUR: drawing a Bezier curve knot by knot (construction,
// display, events, cursor, termination and reopening).
#include "engine/geometry/curves/controlled_bezier_cur.h"

#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/curves/bezier_cntrl_line.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/base/point_list.h"
#include "platform/key_state.h"

namespace {

// These texts are the locations passed along with error reports and to the allocation helpers, so
// a failure can be placed in the method that raised it.
constexpr const char* LOC_START = "CONTROLLED_BEZIER_CUR::_startConstruction( LONG_POINT& first_point )";
constexpr const char* LOC_DUPLICATE = "CONTROLLED_BEZIER_CUR::duplicate( GEOM_COMP **controlled_cur_ptr_ptr )";
constexpr const char* LOC_UNTERMINATE = "CONTROLLED_BEZIER_CUR::UnterminateConstruction( )";
constexpr const char* LOC_ARRAYS = "CONTROLLED_BEZIER_CUR::_rebuildArrays( )";
constexpr const char* LOC_PAIR = "CONTROLLED_BEZIER_CUR::_showPreviewPair( )";
constexpr const char* LOC_LINE = "CONTROLLED_BEZIER_CUR::_replaceControlLine( )";
constexpr const char* LOC_TERMINATE = "CONTROLLED_BEZIER_CUR::_terminateConstruction( )";
constexpr float HIT_PIXELS = 3.0f;

// Tool kinds compared with the host's current tool kind. While one of them is active, presses and
// drags go to that tool and not to the drawing.
constexpr std::int16_t TOOL_ZOOM_IN = 76;
constexpr std::int16_t TOOL_ZOOM_OUT = 77;
constexpr std::int16_t TOOL_PAN = 81;

// Returns a copy of entry i, or a default point when the list has none there, so callers never
// dereference a null entry.
FLOAT_POINT entryOf(POINT_LIST* list, std::int32_t i) {
    const FLOAT_POINT* p = list->viewPointAt(static_cast<Ordinal>(i));
    return p ? FLOAT_POINT(p->x, p->y) : FLOAT_POINT();
}

// Within a square of 3 screen pixels (bounds inclusive) at scale s.
bool within(const FLOAT_POINT& target, const FLOAT_POINT& p, float s) {
    // Both points are scaled before the 3 is added, so the box keeps its size on screen. At s =
    // 0.5 a target x of 100 becomes 50, and p.x is accepted from 94 to 106.
    return s * target.y - HIT_PIXELS <= s * p.y && s * p.y <= s * target.y + HIT_PIXELS &&
           s * target.x - HIT_PIXELS <= s * p.x && s * p.x <= s * target.x + HIT_PIXELS;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

void CONTROLLED_BEZIER_CUR::initState() {
    under_way_ = FALSE;
    knot_count_ = 0;
    view_scale_ = 1.0f;
    selected_knot_ = shown_knot_ = hit_handle_ = 0;
    current_ = previous_ = last_ = before_ = after_ = TRIPLE{};
    saved_opposite_ = FLOAT_POINT();
    button_down_ = knot_drag_ = inserted_ = FALSE;
    handle_drag_ = 0;
    last_step_ = STEP_NONE;
    undo_state_ = 2;
}

CONTROLLED_BEZIER_CUR::CONTROLLED_BEZIER_CUR(const ImplConstr& ic) : CONTROLLED_BEZIER_CUR(TRUE, ic) {}

CONTROLLED_BEZIER_CUR::CONTROLLED_BEZIER_CUR(Boolean closed, const ImplConstr& ic) : POLYCUR(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    initState();
    // Only an object without a file gets its flags here; for one with a file they are left alone.
    if (!viewFile()) {
        setKnotsAllowed(TRUE);
        setBodyFlag(CLOSED_OFFSET, closed);
    }
    // The canvas found here is what recomputeScale asks the zoom for, and the edit window goes
    // along with events passed to the pan tool.
    if (GEOMETRY_HOST* host = geometryState().host) host->viewCurrentEditWindow(&edit_window_, &canvas_);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

CONTROLLED_BEZIER_CUR::~CONTROLLED_BEZIER_CUR() {
    // The control line has to leave its render layer before the object that owns it goes away.
    removeControlLine();
    deleteLists();
}

// Nulling the pointers makes a second call harmless and lets a null knots_ stand for "no lists",
// which other methods test. knot_count_ is not touched; callers that need it at zero reset it
// themselves.
void CONTROLLED_BEZIER_CUR::deleteLists() noexcept {
    delete knots_;
    delete outs_;
    delete ins_;
    knots_ = outs_ = ins_ = nullptr;
}

void CONTROLLED_BEZIER_CUR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<CONTROLLED_BEZIER_CUR>(out, mgr, is_new, LOC_DUPLICATE);
}

void CONTROLLED_BEZIER_CUR::endConstruction() {
    seg_walk_mode = -1;
    // Termination leaves this flag set, so it is cleared here.
    under_way_ = FALSE;
    progress_counter = 0;
    all_straight = FALSE;
    rband_enabled = TRUE;
    dropCachedLoops(TRUE);
}

// ---------------------------------------------------------------------------
// The lists

Boolean CONTROLLED_BEZIER_CUR::viewTriple(std::int32_t i, TRIPLE& out) {
    // The range check belongs here because _loadTriple checks only that the lists exist. On FALSE,
    // out is unchanged.
    if (!knots_ || i < 0 || i >= knot_count_) return FALSE;
    _loadTriple(i, out);
    return TRUE;
}

// Without lists, out keeps its old value; an index past the end yields default points through
// entryOf.
void CONTROLLED_BEZIER_CUR::_loadTriple(std::int32_t i, TRIPLE& out) {
    if (!knots_) return;
    out.out = entryOf(outs_, i);
    out.knot = entryOf(knots_, i);
    out.in = entryOf(ins_, i);
}

// Overwrites entry i in place in the three parallel lists, which must exist. A list with no point
// at i is skipped.
void CONTROLLED_BEZIER_CUR::setEntries(std::int32_t i, const TRIPLE& t) {
    if (FLOAT_POINT* p = outs_->viewPointAt(i)) *p = FLOAT_POINT(t.out.x, t.out.y);
    if (FLOAT_POINT* p = knots_->viewPointAt(i)) *p = FLOAT_POINT(t.knot.x, t.knot.y);
    if (FLOAT_POINT* p = ins_->viewPointAt(i)) *p = FLOAT_POINT(t.in.x, t.in.y);
}

// Puts the three points of a triple at the same index of the three lists, which must stay parallel
// because entry i of each belongs to knot i. knot_count_ is left to the caller.
void CONTROLLED_BEZIER_CUR::insertEntries(std::int32_t i, const TRIPLE& t) {
    ENGINE_ROUTINE;
    FLOAT_POINT points[3] = {t.out, t.knot, t.in};
    POINT_LIST* lists[3] = {outs_, knots_, ins_};
    for (int k = 0; k < 3; ++k) {
        if (i >= static_cast<std::int32_t>(lists[k]->viewCount())) {
            lists[k]->_addAtEnd(points[k]);
        } else {
            // Called for its side effect: it makes entry i the list's current one, and addBefore
            // inserts in front of that. With three knots and i = 1, the new point becomes entry 1
            // and the old entry 1 becomes entry 2.
            lists[k]->viewPointAt(i);
            lists[k]->addBefore(points[k]);
        }
        if (statusFailed()) return;
    }
}

void CONTROLLED_BEZIER_CUR::removeEntries(std::int32_t i) {
    ENGINE_ROUTINE;
    for (POINT_LIST* list : {outs_, knots_, ins_}) {
        // The lookup also makes the entry current, which is what the remove call below acts on.
        FLOAT_POINT* p = list->viewPointAt(i);
        if (!p) continue;
        list->LINKED_LIST::remove();
        // The entry was only unlinked, so it is freed here, through its element type and not
        // through the FLOAT_POINT pointer the list hands out.
        delete static_cast<OUTLINE_POINT*>(p);
    }
}

void CONTROLLED_BEZIER_CUR::_appendKnot(const TRIPLE& t) {
    ENGINE_ROUTINE;
    // Using the count as index always selects the append branch of insertEntries.
    insertEntries(knot_count_, t);
    if (statusFailed()) return;
    // Taken before the increment, so it names the new knot: with two knots the new one has index
    // 2, and the count then becomes 3. After a failed insertion neither value changes.
    shown_knot_ = knot_count_;
    ++knot_count_;
}

// ---------------------------------------------------------------------------
// Arrays and display

void CONTROLLED_BEZIER_CUR::recomputeScale() {
    // The scale is the reciprocal of the zoom factor, so a factor of 2 gives 0.5. It stays 1
    // without a canvas, a host or a positive factor, which also avoids a division by zero.
    view_scale_ = 1.0f;
    GEOMETRY_HOST* host = geometryState().host;
    if (canvas_ && host) {
        const float zoom = host->viewZoomFactor(canvas_);
        if (zoom > 0.0f) view_scale_ = 1.0f / zoom;
    }
}

// Drawing is by inversion: a second call for the same knot at the same scale takes the dot away
// again. Callers therefore run recomputeScale first and keep their calls paired.
void CONTROLLED_BEZIER_CUR::toggleDot(const FLOAT_POINT& knot) {
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (layer && host) host->invertDot(layer, FLOAT_POINT(view_scale_ * knot.x, view_scale_ * knot.y));
}

void CONTROLLED_BEZIER_CUR::_releaseArrays() {
    if (viewVertices() || viewInCntrlPts() || viewOutCntrlPts()) releaseBezierArrays();
}

// Copies the lists into fresh arrays covering the whole curve. It has to follow any preview, which
// leaves just two knots in the arrays, because the outline test works on the arrays and not on the
// lists.
void CONTROLLED_BEZIER_CUR::_rebuildArrays() {
    ENGINE_ROUTINE;
    if (!knots_) return;
    const std::int32_t n = knot_count_;
    FLOAT_POINT_ARRAY* k = newPointArray(n, LOC_ARRAYS);
    // Each allocation is tried only if the one before succeeded, so a null out means some step
    // failed, and deleting k and in covers every case. The arrays set earlier are still in place
    // then.
    FLOAT_POINT_ARRAY* in = k ? newPointArray(n, LOC_ARRAYS) : nullptr;
    FLOAT_POINT_ARRAY* out = in ? newPointArray(n, LOC_ARRAYS) : nullptr;
    if (!out) {
        delete k;
        delete in;
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        k->setPointAt(i, entryOf(knots_, i));
        in->setPointAt(i, entryOf(ins_, i));
        out->setPointAt(i, entryOf(outs_, i));
    }
    // The arrays are handed over here and must not be deleted by this method afterwards.
    setBezierArrays(k, in, out);
    markKnotsShown(TRUE);
}

// Temporarily turns this object into the two-knot curve from a to b and has the host draw it on
// the rubber band layer, together with the dot of b. Repeating the call with the same triples
// erases what the first one drew. The dot of a is not touched, so the first knot's dot needs its
// own toggle.
void CONTROLLED_BEZIER_CUR::_showPreviewPair(const TRIPLE& a, const TRIPLE& b) {
    ENGINE_ROUTINE;
    _releaseArrays();
    FLOAT_POINT_ARRAY* k = newPointArray(2, LOC_PAIR);
    FLOAT_POINT_ARRAY* in = k ? newPointArray(2, LOC_PAIR) : nullptr;
    FLOAT_POINT_ARRAY* out = in ? newPointArray(2, LOC_PAIR) : nullptr;
    if (!out) {
        delete k;
        delete in;
        return;
    }
    k->setPointAt(0, a.knot);
    k->setPointAt(1, b.knot);
    in->setPointAt(0, a.in);
    in->setPointAt(1, b.in);
    out->setPointAt(0, a.out);
    out->setPointAt(1, b.out);
    setBezierArrays(k, in, out);
    recomputeScale();
    toggleDot(b.knot);
    if (statusFailed()) return;
    markKnotsShown(FALSE);
    // Loops cached from the former arrays would not match the pair, so they go before the redraw.
    dropCachedLoops(TRUE);
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (layer && host) host->redrawShape(layer, this, TRUE);
}

void CONTROLLED_BEZIER_CUR::removeControlLine() {
    if (!cntrl_line_) return;
    RBAND_REND_LAYER* layer = cntrl_line_->viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    // The host is told to drop the line, on the layer the line itself reports, while the pointer
    // is still valid; only then is it deleted.
    if (layer && host) host->removeShape(layer, cntrl_line_, 1);
    delete cntrl_line_;
    cntrl_line_ = nullptr;
}

void CONTROLLED_BEZIER_CUR::_replaceControlLine(const FLOAT_POINT& out, const FLOAT_POINT& knot,
                                                const FLOAT_POINT& in) {
    ENGINE_ROUTINE;
    if (cntrl_line_) {
        dropCachedLoops(TRUE);
        removeControlLine();
    }
    auto* line = new (std::nothrow) BEZIER_CNTRL_LINE(FLOAT_POINT(out.x, out.y), FLOAT_POINT(knot.x, knot.y),
                                                      FLOAT_POINT(in.x, in.y));
    if (!line) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LINE);
        return;
    }
    // The constructor can report a failure through the status stack and still yield an object, so
    // a non-null pointer is not enough.
    if (statusFailed()) {
        delete line;
        return;
    }
    // Stored before the line is added to the layer, so that if adding fails the line is still
    // owned and removeControlLine can dispose of it later.
    cntrl_line_ = line;
    line->dropCachedLoops(TRUE);
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (layer && host) {
        host->addShape(layer, line, 1);
        if (statusFailed()) return;
    }
    line->showKnots();
}

void CONTROLLED_BEZIER_CUR::_showKnotControlLine() {
    ENGINE_ROUTINE;
    // Goes by selected_knot_ and not shown_knot_; loading into current_ also makes this knot's
    // handles the ones _findHandleAt tests.
    _loadTriple(selected_knot_, current_);
    _replaceControlLine(current_.out, current_.knot, current_.in);
}

// ---------------------------------------------------------------------------
// Hit tests

Boolean CONTROLLED_BEZIER_CUR::_findKnotAt(const FLOAT_POINT& point, std::int32_t* index) {
    if (!knots_) return FALSE;
    // The lowest index wins when knots lie within reach of the same point, for example when the
    // last knot was placed on the first.
    for (std::int32_t i = 0; i < knot_count_; ++i) {
        if (within(entryOf(knots_, i), point, view_scale_)) {
            *index = i;
            return TRUE;
        }
    }
    return FALSE;
}

Boolean CONTROLLED_BEZIER_CUR::_findHandleAt(const FLOAT_POINT& point, std::int32_t* handle) {
    // Without a knot there is no triple to test (its zero points are no
    // handles).
    if (knot_count_ < 1) return FALSE;
    // Only the handles in current_ can be hit, and out is tried before in. The answers 0 and 2 are
    // the same point numbers that the control line's setPoint takes.
    if (within(current_.out, point, view_scale_)) {
        *handle = 0;
        return TRUE;
    }
    if (within(current_.in, point, view_scale_)) {
        *handle = 2;
        return TRUE;
    }
    return FALSE;
}

Boolean CONTROLLED_BEZIER_CUR::outlineHit(const FLOAT_POINT& point, std::int32_t* segment) {
    // The outline test's tolerance is 2 pixels at the knot scale, which is
    // the scale the canvas shows the curve at.
    initForLoadKnots(view_scale_);
    // No knots are loaded between the two calls; the pair serves to set the scale for the test
    // that follows.
    endLoadKnots();
    Boolean on = FALSE;
    FLOAT_POINT nearest;
    // The method's answer is this return value; the flag and the nearest point are not used.
    return isOnOutline(point, &on, segment, &nearest);
}

// ---------------------------------------------------------------------------
// Starting, terminating, reopening

void CONTROLLED_BEZIER_CUR::_startConstruction(const FLOAT_POINT& first_point) {
    ENGINE_ROUTINE;
    const FLOAT_POINT first(first_point.x, first_point.y);
    setBezierForm(TRUE);
    // The curve stays open while it is being drawn; termination closes it once there are at least
    // two knots.
    setBodyFlag(CLOSED_OFFSET, FALSE);
    seg_walk_mode = 1;
    knot_drag_ = FALSE;
    handle_drag_ = 0;
    markKnotsShown(FALSE);
    dropCachedLoops(TRUE);
    deleteLists();
    knots_ = new (std::nothrow) POINT_LIST;
    outs_ = knots_ ? new (std::nothrow) POINT_LIST : nullptr;
    ins_ = outs_ ? new (std::nothrow) POINT_LIST : nullptr;
    // Brings the object back to a state without lists, arrays or knots. under_way_ is set only
    // after the last failure exit, so the next press can start afresh.
    auto fail = [this] {
        deleteLists();
        _releaseArrays();
        knot_count_ = 0;
    };
    if (!ins_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_START);
        fail();
        return;
    }
    // Both handles start on the knot itself and move away from it only if the press turns into a
    // drag.
    const TRIPLE t{first, first, first};
    insertEntries(0, t);
    if (statusFailed()) {
        fail();
        return;
    }
    recomputeScale();
    toggleDot(first);
    removeControlLine();
    _replaceControlLine(first, first, first);
    if (statusFailed()) {
        fail();
        return;
    }
    // A drag right after this press shapes last_, and the next press copies last_ into previous_,
    // so they have to hold the first knot already.
    previous_ = last_ = current_ = t;
    knot_count_ = 1;
    shown_knot_ = 0;
    under_way_ = TRUE;
    setKnotsAllowed(TRUE);
    // The one-knot curve has its arrays, so that the outline test of a Shift
    // press knows the knot.
    _rebuildArrays();
}

Boolean CONTROLLED_BEZIER_CUR::completeConstruction() {
    ENGINE_ROUTINE;
    // Termination deletes the lists but leaves under_way_ set, so the test of knots_ is what makes
    // a second completion, such as Enter after a multiple click, return FALSE.
    if (!under_way_ || !knots_) return FALSE;
    _terminateConstruction();
    return statusFailed() ? FALSE : TRUE;
}

// Erases the drawing by repeating it, since each dot and preview pair disappears when drawn a
// second time, then moves the knots from the lists into arrays and draws the closed curve.
void CONTROLLED_BEZIER_CUR::_terminateConstruction() {
    ENGINE_ROUTINE;
    TRIPLE first;
    _loadTriple(0, first);
    recomputeScale();
    toggleDot(first.knot);
    if (knot_count_ <= 1) {
        removeControlLine();
        _releaseArrays();
    } else {
        TRIPLE a = first, b;
        // With four knots this repeats pairs 0-1, 1-2 and 2-3 and with them dots 1, 2 and 3; dot 0
        // was toggled above.
        for (std::int32_t i = 1; i < knot_count_; ++i) {
            _loadTriple(i, b);
            _showPreviewPair(a, b);
            if (statusFailed()) return;
            a = b;
        }
        removeControlLine();
        // The arrays still hold the last preview pair and make room for the full set.
        _releaseArrays();
        const std::int32_t n = knot_count_;
        FLOAT_POINT_ARRAY* k = newPointArray(n, LOC_TERMINATE);
        FLOAT_POINT_ARRAY* in = k ? newPointArray(n, LOC_TERMINATE) : nullptr;
        FLOAT_POINT_ARRAY* out = in ? newPointArray(n, LOC_TERMINATE) : nullptr;
        if (!out) {
            delete k;
            delete in;
            deleteLists();
            knot_count_ = 0;
            return;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            k->setPointAt(i, entryOf(knots_, i));
            in->setPointAt(i, entryOf(ins_, i));
            out->setPointAt(i, entryOf(outs_, i));
        }
        // Set only after the replay: the pairs were drawn open, so they must also be repeated open
        // to cancel out.
        setBodyFlag(CLOSED_OFFSET, TRUE);
        setBezierArrays(k, in, out);
        dropCachedLoops(TRUE);
        RBAND_REND_LAYER* layer = viewRbandRendLayer();
        GEOMETRY_HOST* host = geometryState().host;
        if (layer && host) {
            host->redrawShape(layer, this, TRUE);
            if (statusFailed()) return;
        }
    }
    knot_drag_ = FALSE;
    handle_drag_ = 0;
    last_step_ = STEP_TERMINATED;
    // From here on the knots live in the arrays alone, which is where UnterminateConstruction
    // reads them back.
    deleteLists();
}

// The reverse of termination: erases the closed curve, copies the arrays back into lists and
// redraws the dots, preview pairs and control line of the unfinished drawing.
void CONTROLLED_BEZIER_CUR::UnterminateConstruction() {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* k = viewVertices();
    FLOAT_POINT_ARRAY* in = viewInCntrlPts();
    FLOAT_POINT_ARRAY* out = viewOutCntrlPts();
    setBezierForm(TRUE);
    seg_walk_mode = 1;
    knot_drag_ = FALSE;
    handle_drag_ = 0;
    markKnotsShown(FALSE);
    under_way_ = TRUE;
    setKnotsAllowed(TRUE);
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    // The closed curve is erased while it is still closed.
    if (layer && host && k) {
        dropCachedLoops(TRUE);
        host->redrawShape(layer, this, TRUE);
        if (statusFailed()) return;
    }
    setBodyFlag(CLOSED_OFFSET, FALSE);
    deleteLists();
    knots_ = new (std::nothrow) POINT_LIST;
    outs_ = knots_ ? new (std::nothrow) POINT_LIST : nullptr;
    ins_ = outs_ ? new (std::nothrow) POINT_LIST : nullptr;
    if (!ins_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UNTERMINATE);
        deleteLists();
        return;
    }
    // If any of the three arrays is absent there is nothing to reopen and the drawing continues
    // with zero knots. The copying has to be finished before the previews below, because
    // _showPreviewPair releases these arrays.
    const std::int32_t n = k && in && out ? k->viewCount() : 0;
    for (std::int32_t i = 0; i < n; ++i) {
        FLOAT_POINT a, b, c;
        out->viewPointAt(i, a);
        k->viewPointAt(i, b);
        in->viewPointAt(i, c);
        insertEntries(i, TRIPLE{FLOAT_POINT(a.x, a.y), FLOAT_POINT(b.x, b.y), FLOAT_POINT(c.x, c.y)});
        if (statusFailed()) return;
    }
    knot_count_ = n;
    // The drawing's display as it stood before the termination: a dot per
    // knot, a preview pair per segment and the shown knot's control line, so
    // that the next termination erases exactly what is shown.
    recomputeScale();
    if (n > 0) {
        TRIPLE a, b;
        _loadTriple(0, a);
        toggleDot(a.knot);
        for (std::int32_t i = 1; i < n; ++i) {
            _loadTriple(i, b);
            _showPreviewPair(a, b);
            if (statusFailed()) return;
            a = b;
        }
        _loadTriple(n - 1, last_);
        // With a single knot, previous_ and last_ are the same triple.
        _loadTriple(n >= 2 ? n - 2 : 0, previous_);
        // Falls back to the last knot when the remembered index does not fit the restored count.
        if (shown_knot_ < 0 || shown_knot_ >= n) shown_knot_ = n - 1;
        _loadTriple(shown_knot_, current_);
        _replaceControlLine(current_.out, current_.knot, current_.in);
        if (statusFailed()) return;
    }
    // The last preview left two knots in the arrays; the outline test needs all of them.
    _rebuildArrays();
}

// ---------------------------------------------------------------------------
// Events

bool CONTROLLED_BEZIER_CUR::passedToTemporaryTool(Otype event_type, Q418_EVENT& event) {
    GEOMETRY_HOST* host = geometryState().host;
    if (!host) return false;
    const std::int16_t kind = host->viewCurrentToolKind();
    // Zooming happens on the press; a drag is swallowed without effect so that it cannot alter the
    // drawing.
    if (kind == TOOL_ZOOM_IN || kind == TOOL_ZOOM_OUT) {
        if (event_type == EVENT_DOWN) host->performCurrentTool();
        return true;
    }
    // The pan tool receives the event itself, and the canvas is refreshed after each successful
    // drag. Its button release is forwarded by the UP_EVENT handler.
    if (kind == TOOL_PAN) {
        host->passEventToCurrentTool(event_type, event, edit_window_);
        if (event_type == EVENT_DRAG && !statusFailed()) host->refreshCanvas(canvas_);
        return true;
    }
    return false;
}

void CONTROLLED_BEZIER_CUR::handleEvent(DOWN_EVENT& event, Boolean*) {
    ENGINE_ROUTINE;
    // Tested before button_down_ is set, so a press meant for a tool does not arm a drag of the
    // curve.
    if (passedToTemporaryTool(EVENT_DOWN, event)) return;
    button_down_ = TRUE;
    recomputeScale();
    const FLOAT_POINT p(event.position.x, event.position.y);
    if (!under_way_) {
        if (hasAltCode(event)) return;
        knot_drag_ = FALSE;
        last_.knot = p;
        _startConstruction(p);
        return;
    }
    pressWhileDrawing(event);
}

// Shift on the outline inserts a knot; Shift elsewhere falls through to the remaining tests.
// Without Alt, a press picks a knot, then a handle, and otherwise appends a knot. With Alt, it
// deletes a knot or grabs a handle, and does nothing on empty ground.
void CONTROLLED_BEZIER_CUR::pressWhileDrawing(const DOWN_EVENT& event) {
    ENGINE_ROUTINE;
    const FLOAT_POINT p(event.position.x, event.position.y);
    const bool alt = hasAltCode(event);
    if (hasShiftCode(event)) {
        std::int32_t segment = -1;
        const Boolean on = outlineHit(p, &segment);
        if (statusFailed()) return;
        if (on) {
            if (knot_count_ < 2) return;
            // Insert a knot on the outline.
            inserted_ = TRUE;
            std::int32_t j = knot_count_ == 2 ? 0 : segment;
            // The new knot goes after knot j. With four knots, segment 1 gives j = 1, while
            // segment 3, the last index, is moved back to 2. With two knots j is 0 whatever the
            // segment.
            if (knot_count_ != 2 && segment == knot_count_ - 1) j = segment - 1;
            // Must be set before the insertion, which is given only the triple and no index.
            selected_knot_ = j;
            _insertKnotAfter(TRIPLE{p, p, p});
            if (statusFailed()) return;
            undo_state_ = 0;
            last_step_ = STEP_INSERTED;
            before_ = TRIPLE{p, p, p};
            return;
        }
    }
    std::int32_t knot = 0, handle = 0;
    if (!alt) {
        // Knots are tested before handles, so where handles still lie on their knot, the press
        // picks the knot.
        if (_findKnotAt(p, &knot)) {
            selected_knot_ = knot;
            undo_state_ = 0;
            shown_knot_ = knot;
            knot_drag_ = TRUE;
            last_step_ = STEP_KNOT_MOVED;
            _loadTriple(knot, before_);
            after_ = before_;
            _showKnotControlLine();
            return;
        }
        if (_findHandleAt(p, &handle)) {
            hit_handle_ = handle;
            handle_drag_ = 1;
            undo_state_ = 0;
            last_step_ = STEP_HANDLE_MOVED;
            // The handles just tested are those of the shown knot, so its triple is the one
            // recorded as the state before the step.
            _loadTriple(shown_knot_, before_);
            after_ = before_;
            return;
        }
        // Append a knot.
        handle_drag_ = 0;
        knot_drag_ = FALSE;
        // The old last knot moves to previous_ before last_ is overwritten; its handles follow
        // below, likewise before last_.out and last_.in are reset to the new point.
        previous_.knot = last_.knot;
        last_.knot = p;
        undo_state_ = 0;
        last_step_ = STEP_APPENDED;
        before_ = TRIPLE{p, p, p};
        previous_.out = last_.out;
        previous_.in = last_.in;
        last_.out = last_.in = p;
        current_.out = current_.in = p;
        current_.knot = p;
        _appendKnot(last_);
        if (statusFailed()) return;
        _showPreviewPair(previous_, last_);
        if (statusFailed()) return;
        // The preview reduced the arrays to the newest segment, so the whole curve is restored for
        // the next outline test.
        _rebuildArrays();
        if (statusFailed()) return;
        _replaceControlLine(last_.out, last_.knot, last_.in);
        return;
    }
    if (_findKnotAt(p, &knot)) {
        // The only knot cannot be deleted.
        if (knot_count_ < 2) return;
        selected_knot_ = knot;
        undo_state_ = 0;
        last_step_ = STEP_DELETED;
        _loadTriple(knot, before_);
        // Disarms the drag: without this, moving the mouse after a deletion would reach
        // shapeLastHandles and bend the last knot.
        button_down_ = FALSE;
        _deleteBezierKnot(knot);
        return;
    }
    if (_findHandleAt(p, &handle)) {
        hit_handle_ = handle;
        handle_drag_ = 2;
        undo_state_ = 0;
        last_step_ = STEP_HANDLE_FOLLOWED;
        _loadTriple(shown_knot_, before_);
        after_ = before_;
    }
}

void CONTROLLED_BEZIER_CUR::handleEvent(DRAG_EVENT& event) {
    ENGINE_ROUTINE;
    if (passedToTemporaryTool(EVENT_DRAG, event)) return;
    // Drags count only after a press that armed them, which excludes those following a deletion.
    if (!button_down_) return;
    recomputeScale();
    if (!under_way_ || !cntrl_line_ || !knots_) return;
    const FLOAT_POINT p(event.position.x, event.position.y);
    if (hasAltCode(event)) {
        // Whether the opposite handle is treated differently depends on Alt at the moment of the
        // drag, not on whether handle_drag_ is 1 or 2. Alt during any other kind of drag does
        // nothing.
        if (handle_drag_ > 0) dragHandle(p, true);
        return;
    }
    // The flags set by the press choose the action. If none is set, the press started the curve or
    // appended a knot, and the drag pulls out that knot's handles.
    if (knot_drag_) {
        dragKnot(p);
    } else if (handle_drag_ > 0) {
        dragHandle(p, false);
    } else if (inserted_) {
        shapeInsertedHandles(p);
    } else {
        shapeLastHandles(p);
    }
}

void CONTROLLED_BEZIER_CUR::shapeLastHandles(const FLOAT_POINT& p) {
    ENGINE_ROUTINE;
    const FLOAT_POINT k = last_.knot;
    if (knot_count_ >= 2) {
        // Erases the last segment as it is now shown, so it has to run before last_ changes.
        _showPreviewPair(previous_, last_);
        if (statusFailed()) return;
    }
    last_.out = p;
    cntrl_line_->setPoint(p, 0);
    if (statusFailed()) return;
    // The in handle mirrors the out handle through the knot: with the knot at (100, 100) and the
    // mouse at (130, 110) it lands at (70, 90).
    last_.in = FLOAT_POINT(2.0f * k.x - p.x, 2.0f * k.y - p.y);
    cntrl_line_->setPoint(last_.in, 2);
    if (statusFailed()) return;
    current_.out = last_.out;
    current_.in = last_.in;
    // The lists must follow last_, since the arrays are rebuilt from them below.
    setEntries(knot_count_ - 1, last_);
    // A single knot has no segment to preview, so only its control line is redrawn.
    if (knot_count_ < 2) {
        _replaceControlLine(last_.out, last_.knot, last_.in);
    } else {
        _showPreviewPair(previous_, last_);
    }
    if (statusFailed()) return;
    _rebuildArrays();
}

void CONTROLLED_BEZIER_CUR::handleEvent(UP_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    GEOMETRY_HOST* host = geometryState().host;
    if (host && host->viewCurrentToolKind() == TOOL_PAN) {
        host->passEventToCurrentTool(EVENT_UP, event, edit_window_);
        return;
    }
    // Releasing the button ends whatever drag was going on but keeps last_step_ and the recorded
    // triples.
    knot_drag_ = FALSE;
    handle_drag_ = 0;
    inserted_ = FALSE;
    button_down_ = FALSE;
}

void CONTROLLED_BEZIER_CUR::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = completeConstruction();
}

void CONTROLLED_BEZIER_CUR::handleEvent(VL_KEY_EVENT& event, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    // Enter is the one key that ends the drawing; the flag stays FALSE if nothing is under way or
    // the termination fails.
    if (event.key_code == KEY_ENTER) *is_geom_completed_ptr = completeConstruction();
}

void CONTROLLED_BEZIER_CUR::handleEvent(EXIT_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
}

// ---------------------------------------------------------------------------
// Cursor

std::int32_t CONTROLLED_BEZIER_CUR::viewCursorId(const FLOAT_POINT& point) {
    ENGINE_ROUTINE;
    const platform::KeyState& keys = platform::keyState();
    const FLOAT_POINT p(point.x, point.y);
    recomputeScale();
    // The query's hit tests keep their answers to themselves: the selected
    // knot and the hit handle name the subject of the last step, which an
    // undo after hovering elsewhere must still find.
    std::int32_t knot = 0, handle = 0;
    auto knotHit = [&] { return _findKnotAt(p, &knot) == TRUE; };
    auto handleHit = [&] { return _findHandleAt(p, &handle) == TRUE; };
    // The count is tested because a press with Alt does not delete the only knot either.
    if (keys.isAltDown() && !keys.isShiftDown() && knotHit() && knot_count_ > 1) return BEZIER_CURSOR_DELETE;
    if (keys.isShiftDown() && !keys.isAltDown()) {
        std::int32_t segment = -1;
        if (outlineHit(p, &segment)) return BEZIER_CURSOR_INSERT;
    }
    if (keys.isShiftDown() && keys.isAltDown() && knotHit()) return BEZIER_CURSOR_SHIFT_ALT_KNOT;
    if (keys.isShiftDown() && keys.isAltDown() && handleHit()) return BEZIER_CURSOR_SHIFT_ALT_HANDLE;
    // Reached only with Alt alone, since a handle hit with both keys down has already returned.
    if (keys.isAltDown() && handleHit()) return BEZIER_CURSOR_FOLLOW;
    if (knot_count_ >= 1 && handleHit()) return BEZIER_CURSOR_HANDLE;
    return BEZIER_CURSOR_PLAIN;
}

// ---------------------------------------------------------------------------
// The class factory

void registerBezierCurveClass() {
    PERS_CLASS_FACTORY::registerClass(CONTROLLED_BEZIER_CUR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // Builds through the one-argument constructor, which
                                          // asks for a closed curve; the factory's other two
                                          // arguments are not needed. The result is null when
                                          // memory runs out.
                                          return new (std::nothrow) CONTROLLED_BEZIER_CUR(ic);
                                      });
}
