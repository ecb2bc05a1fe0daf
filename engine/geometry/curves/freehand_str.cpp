// FREEHAND_STR: the stroke drawn by dragging.
#include "engine/geometry/curves/freehand_str.h"

#include <cmath>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/point_list.h"
#include "engine/geometry/base/point_path_iterator.h"

namespace {

constexpr const char* LOC_DOWN = "FREEHAND_STR::handleEvent( DOWN_EVENT&, Boolean * )";
constexpr const char* LOC_UP = "FREEHAND_STR::handleEvent( UP_EVENT& up_event, Boolean *geom_completed_ptr )";
constexpr const char* LOC_PRESSURE_UP =
    "FREEHAND_STR::_handleEvent( UP_EVENT& up_event,\t\t\t\t\t   Boolean *geom_completed_ptr )";
constexpr const char* LOC_ITERATOR = "POINT_PATH_ITERATOR *createPointPathIterator(Boolean is_continuous_spray)";
constexpr const char* LOC_DUPLICATE = "FREEHAND_STR::duplicate( GEOM_COMP **freehand_str_ptr_ptr )";
constexpr const char* LOC_COPY_TO = "FREEHAND_STR::copyTo( GEOM_COMP * geom_comp_ptr )";
constexpr const char* LOC_OPACITY_AT = "FREEHAND_STR::viewOpacityListAt( Ordinal ord, short **pressure_ptr_ptr )";
constexpr std::int32_t TOOL_CODE_LASSO = 153;

ImplConstr opacityConstr() {
    return ImplConstr::detached(PERS_SHORT_ARRAY::CLASS_ID, PERS_SHORT_ARRAY::BODY_SIZE, PERS_SHORT_ARRAY::LINK_SIZE);
}

// Rounds toward zero, so 3.9 gives 3 and -3.9 gives -3. There is no range check here: the value
// must fit 32 bits.
std::int32_t truncated(float v) { return static_cast<std::int32_t>(std::trunc(v)); }

LONG_POINT truncatedPoint(const FLOAT_POINT& p) {
    LONG_POINT q(truncated(p.x), truncated(p.y));
    q.flag = p.flag;
    return q;
}

// The sum is taken in floats. A coordinate that is not a number gives a distance that fails every
// greater-than test.
float distanceOf(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

std::int16_t opacityAt(PERS_SHORT_ARRAY* a, std::int32_t i) {
    std::int16_t v = 0;
    a->viewValue(&v, i);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

void FREEHAND_STR::registerClass() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_PLAIN;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A stroke that belongs to a file stops here, so the link and the flags of its stored body are
    // not overwritten with the defaults below.
    if (statusFailed() || viewFile()) return;
    linkOwned(OPACITY_LINK, nullptr);
    setBodyFlag(CLOSED_OFFSET, FALSE);
    setBodyFlag(STROKE_MODE_OFFSET, FALSE);
    setHasOpacities(FALSE);
}

FREEHAND_STR::FREEHAND_STR(const ImplConstr& ic) : POLYSTR(ic) { registerClass(); }

FREEHAND_STR::FREEHAND_STR(Boolean closed, const ImplConstr& ic) : FREEHAND_STR(ic) {
    // The closed flag is written only for a stroke without a file. One with a file keeps the flag
    // in its body.
    if (statusFailed() || viewFile()) return;
    setBodyFlag(CLOSED_OFFSET, closed);
}

// The stroke owns its sample opacities, the finished arrays that endConstruction() has not yet
// installed, and the linked opacity array. The first three may be null.
FREEHAND_STR::~FREEHAND_STR() {
    ENGINE_ROUTINE;
    delete opacity_list;
    delete finished_points;
    delete finished_opacities;
    PERS_OBJECT* object = viewLinkSlot(OPACITY_LINK).object;
    const bool fresh = (fresh_links_ >> OPACITY_LINK) & 1u;
    // A loaded stroke deletes whatever the link holds. An unloaded one does so only while the link
    // is still marked fresh and the array has no file and is itself loaded.
    if (!isUnloaded() || (fresh && object && !object->viewFile() && !object->isUnloaded())) delete object;
    setLinkAt(OPACITY_LINK, nullptr);
    // The flag is shared by the whole geometry state, so it is cleared only by a stroke that was
    // drawn and still holds its samples. Another stroke's destruction must not end a drawing in
    // progress.
    if (geometryState().construction_in_progress && construction_points && drawn_)
        geometryState().construction_in_progress = FALSE;
}

void FREEHAND_STR::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    POLYSTR::noteSaved(file_ptr);
    PERS_OBJECT* object = viewLinkSlot(OPACITY_LINK).object;
    // Once the array has a file, its link no longer counts as fresh. The destructor reads this bit
    // when it decides whether an unloaded stroke may delete the array.
    if (object && object->viewFile()) fresh_links_ &= static_cast<std::uint8_t>(~(1u << OPACITY_LINK));
}

OPACITY_ARRAY* FREEHAND_STR::viewOpacities() const noexcept {
    return dynamic_cast<OPACITY_ARRAY*>(viewLinkSlot(OPACITY_LINK).object);
}

// The stroke takes ownership of the array passed in, and null empties the link. The old array is
// deleted first, unless it is the same one, which would otherwise be linked after its deletion.
void FREEHAND_STR::installOpacities(OPACITY_ARRAY* a) {
    PERS_OBJECT* old = viewLinkSlot(OPACITY_LINK).object;
    if (old != a) delete old;
    linkOwned(OPACITY_LINK, a);
}

std::int32_t FREEHAND_STR::viewSampleCount() const noexcept {
    return construction_points ? construction_points->viewCount() : 0;
}

// Both tests are needed: the shared flag alone may belong to another stroke, and the samples alone
// outlive the flag for a while in finishUp().
Boolean FREEHAND_STR::isDrawing() const noexcept {
    return geometryState().construction_in_progress && construction_points ? TRUE : FALSE;
}

Boolean FREEHAND_STR::hasOpacityLists() { return bodyFlag(HAS_OPACITIES_OFFSET); }

Boolean FREEHAND_STR::shiftIn(const Q418_EVENT& event) noexcept {
    return event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT ? TRUE : FALSE;
}

bool FREEHAND_STR::pressureMode() noexcept {
    const GEOMETRY_HOST* host = geometryState().host;
    return host && host->isPressureMode();
}

void FREEHAND_STR::redrawStroke() {
    ENGINE_ROUTINE;
    RBAND_REND_LAYER* layer = viewRbandRendLayer();
    GEOMETRY_HOST* host = geometryState().host;
    if (!layer || !host) return;
    dropCachedLoops(TRUE);
    host->redrawShape(layer, this, TRUE);
}

// The common way out when a press or a release fails. An error already reported is kept, and out
// of memory is reported only if there is none. The samples, the live segment and the opacities all
// go, but drawn_ stays set, so endConstruction() still restores the closed flag.
void FREEHAND_STR::failDrawing(const char* location) {
    ENGINE_ROUTINE;
    if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    openLevel();
    delete construction_points;
    construction_points = nullptr;
    _installVertices(nullptr);
    delete opacity_list;
    opacity_list = nullptr;
    installOpacities(nullptr);
    geometryState().construction_in_progress = FALSE;
}

// ---------------------------------------------------------------------------
// Samples

void FREEHAND_STR::_constrainToAxis() noexcept {
    // A negative lock value means that the coordinate is not held. With both free, the sample is
    // pulled back onto the last point and both of its coordinates are recorded. The next sample
    // that moves picks the axis, and later ones just take the held coordinate.
    FLOAT_POINT& c = current_point;
    const FLOAT_POINT& l = last_point;
    if (axis_lock_x < 0.0f && axis_lock_y < 0.0f) {
        axis_lock_x = l.x;
        axis_lock_y = l.y;
        c = FLOAT_POINT(l.x, l.y);
    } else if (axis_lock_x >= 0.0f && axis_lock_y >= 0.0f) {
        const float dx = std::fabs(c.x - l.x), dy = std::fabs(c.y - l.y);
        // Without movement there is no direction to choose from, so both locks stay and the choice
        // waits for a later event.
        if (dx == 0.0f && dy == 0.0f) return;
        // From (10, 20) to (15, 22) dx is 5 and dy is 2: y is held at 20 and the x lock becomes
        // -1, so the samples that follow run along y = 20. Equal movements go to the other branch
        // and hold x.
        if (dx > dy) {
            c.y = axis_lock_y;
            axis_lock_x = -1.0f;
        } else {
            c.x = axis_lock_x;
            axis_lock_y = -1.0f;
        }
    } else if (axis_lock_y >= 0.0f) {
        c.y = axis_lock_y;
    } else {
        c.x = axis_lock_x;
    }
}

void FREEHAND_STR::_addSample(const FLOAT_POINT& p) {
    ENGINE_ROUTINE;
    FLOAT_POINT_ARRAY* seg = segment();
    // Nearness is measured from the last sample kept, not from the last event, so slow movement
    // adds up until it passes SAMPLE_DISTANCE. The negated test also drops a distance that is not
    // a number, unless every event is accepted.
    if (!(distanceOf(last_point, p) > SAMPLE_DISTANCE || accept_every_event)) {
        setBBox(FLOAT_BBOX());  // nothing to redraw for this event
        return;
    }
    last_point = FLOAT_POINT(p.x, p.y);
    construction_points->_addAtEnd(last_point);
    if (statusFailed()) return;
    // The opacities stay one per sample.
    if (opacity_list) {
        opacity_list->_addAtEnd(SAMPLE_OPACITY);
        if (statusFailed()) return;
        // The pair holds the opacities of the live segment's two ends and slides along with it:
        // the newer value becomes the older one.
        if (OPACITY_ARRAY* pair = viewOpacities(); pair && pair->viewCapacity() >= 2) {
            const std::int16_t newest = opacityAt(pair, 1), full = SAMPLE_OPACITY;
            pair->setValue(&newest, 0);
            pair->setValue(&full, 1);
        }
    }
    // The live segment holds only the last two samples. With A, B in it and C arriving, it becomes
    // B, C, and A is remembered so that onConstructionHook1() can go back one step.
    if (seg && seg->viewCount() >= 2) {
        FLOAT_POINT first, second;
        seg->viewPointAt(0, first);
        seg->viewPointAt(1, second);
        previous_segment_start = first;
        seg->setPointAt(0, second);
        seg->setPointAt(1, last_point);
        _updateBBox();
    }
    redrawStroke();
    if (statusFailed()) return;
    src_point_ = truncatedPoint(p);
}

// Any sample taken without Shift, or with lock false, frees the axis. Pressing Shift again
// therefore starts a new choice from the point reached by then.
void FREEHAND_STR::sampleAt(const Q418_EVENT& event, bool lock) {
    ENGINE_ROUTINE;
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    if (lock && shiftIn(event)) {
        _constrainToAxis();
    } else {
        freeAxis();
    }
    _addSample(current_point);
}

// ---------------------------------------------------------------------------
// Events

void FREEHAND_STR::handleEvent(DOWN_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    const bool pressure = pressureMode();
    GeometryState& state = geometryState();
    in_construction = TRUE;
    state.construction_in_progress = TRUE;
    if (!drawn_) closed_when_done = isClosed();  // a press while drawing keeps the flag saved before
    drawn_ = TRUE;
    // The stroke counts as open while it is drawn. The flag saved in closed_when_done is put back
    // by endConstruction().
    setBodyFlag(CLOSED_OFFSET, FALSE);
    delete finished_points;
    finished_points = nullptr;
    delete finished_opacities;
    finished_opacities = nullptr;
    state.path_carry = 0.0f;
    // The step is kept as a fraction: 25 percent gives 0.25.
    state.path_step = static_cast<float>(viewStepPercent()) * 0.01f;
    resetPathSequence();
    setHasOpacities(FALSE);
    accept_every_event = state.host && state.host->isSamplingContinuous() ? TRUE : FALSE;
    freeAxis();
    rband_shown = isStrokeMode() ? FALSE : TRUE;

    // A press during an unfinished stroke discards its samples and begins again.
    delete construction_points;
    construction_points = nullptr;
    delete opacity_list;
    opacity_list = nullptr;
    installOpacities(nullptr);
    // The redraw must come while the old vertices are still installed. Once they are removed there
    // is no shape left to redraw.
    if (viewVertices()) {
        redrawStroke();  // the old stroke goes
        if (statusFailed()) return failDrawing(LOC_DOWN);
        _installVertices(nullptr);
    }

    construction_points = new (std::nothrow) POINT_LIST;
    if (!construction_points) return failDrawing(LOC_DOWN);
    current_point = FLOAT_POINT(event.position.x, event.position.y);
    last_point = current_point;
    src_point_ = truncatedPoint(current_point);
    // The locks were freed above, so this call records both coordinates of the press point, and
    // the first movement will choose the axis.
    if (shiftIn(event)) _constrainToAxis();
    // An open stroke begins with its press point twice, so a click without movement still gives
    // two vertices. A closed one begins with a single point, and finishUp() adds the second if no
    // other sample arrives.
    const int copies = closed_when_done ? 1 : 2;
    for (int i = 0; i < copies; ++i) {
        construction_points->_addAtEnd(current_point);
        if (statusFailed()) return failDrawing(LOC_DOWN);
    }
    // The opacity list gets as many entries as the point list, because readSample() looks up both
    // by the same index.
    if (pressure) {
        opacity_list = new (std::nothrow) OPACITY_LIST;
        if (!opacity_list) return failDrawing(LOC_DOWN);
        for (int i = 0; i < copies; ++i) {
            opacity_list->_addAtEnd(SAMPLE_OPACITY);
            if (statusFailed()) return failDrawing(LOC_DOWN);
        }
        auto* pair = _newObject<OPACITY_ARRAY>(LOC_DOWN, 2, opacityConstr());
        if (!pair) return failDrawing(LOC_DOWN);
        const std::int16_t full = SAMPLE_OPACITY;
        pair->setValue(&full, 0);
        pair->setValue(&full, 1);
        installOpacities(pair);
    }
    // While drawing, the stroke's vertices are only this two-point segment, which starts with both
    // ends on the press point. The full set of samples is in construction_points.
    FLOAT_POINT_ARRAY* seg = newPointArray(2, LOC_DOWN);
    if (!seg) return failDrawing(LOC_DOWN);
    seg->setPointAt(0, current_point);
    seg->setPointAt(1, current_point);
    previous_segment_start = current_point;
    _installVertices(seg);
    _updateBBox();
    if (!closed_when_done) redrawStroke();
}

void FREEHAND_STR::handleEvent(DRAG_EVENT& event) {
    ENGINE_ROUTINE;
    if (!isDrawing()) {
        // In pressure mode a drag outside a stroke keeps the opacities the
        // stroke carries.
        setHasOpacities(pressureMode() && viewOpacities() ? TRUE : FALSE);
        return;
    }
    setHasOpacities(FALSE);
    const GEOMETRY_HOST* host = geometryState().host;
    const bool lasso = host && host->viewCurrentToolCode() == TOOL_CODE_LASSO;
    // With the lasso tool Shift does not hold the sample to an axis.
    sampleAt(event, !lasso);
}

void FREEHAND_STR::handleEvent(TYPE5_EVENT& event) {
    ENGINE_ROUTINE;
    const bool pressure = pressureMode();
    if (!pressure) setHasOpacities(FALSE);
    if (in_construction && isDrawing()) sampleAt(event, true);
    // The flag goes back on only after the sample was added without an error. It matters at the
    // release, which keeps the opacities only if the flag is set.
    if (pressure && !statusFailed()) setHasOpacities(TRUE);
}

void FREEHAND_STR::handleEvent(EXIT_EVENT& event, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    const bool pressure = pressureMode();
    if (pressure) setHasOpacities(TRUE);
    if (in_construction && isDrawing()) sampleAt(event, true);
}

void FREEHAND_STR::handleEvent(VL_KEY_EVENT&, Boolean* is_geom_completed_ptr) { *is_geom_completed_ptr = FALSE; }

void FREEHAND_STR::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
}

void FREEHAND_STR::handleEvent(UP_EVENT&, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    *is_geom_completed_ptr = FALSE;
    // The press and each drag while drawing clear the flag, and the TYPE5 and EXIT handlers set it
    // in pressure mode. The opacities are therefore kept only if no drag has cleared it since.
    const bool with_opacities = pressureMode() && hasOpacityLists() && opacity_list;
    if (!with_opacities) setHasOpacities(FALSE);
    accept_every_event = FALSE;
    if (!isDrawing()) return;
    finishUp(with_opacities, with_opacities ? LOC_PRESSURE_UP : LOC_UP, is_geom_completed_ptr);
}

// Turns the samples into finished arrays but does not install them: the live segment may stay as
// the vertices until endConstruction() swaps them in. Completion is reported only after every
// array has been built.
void FREEHAND_STR::finishUp(bool with_opacities, const char* location, Boolean* is_geom_completed_ptr) {
    ENGINE_ROUTINE;
    redrawStroke();
    if (statusFailed()) return failDrawing(location);
    GeometryState& state = geometryState();
    // From here isDrawing() is false although the samples still exist, so the walk functions read
    // the installed vertices instead.
    state.construction_in_progress = FALSE;
    resetPathSequence();
    in_construction = FALSE;

    OPACITY_ARRAY* pair = with_opacities ? viewOpacities() : nullptr;
    if (closed_when_done) {
        FLOAT_POINT first = *construction_points->viewPointAt(0);
        const std::int16_t first_opacity = opacity_list ? opacity_list->viewValueAt(0) : SAMPLE_OPACITY;
        const std::int32_t n = construction_points->viewCount();
        FLOAT_POINT_ARRAY* seg = segment();
        if (n > 1 && seg) {
            // The segment shows the closing side.
            if (n == 2) {
                seg->setPointAt(0, first);
            } else {
                // With samples A, B, C the segment holds B, C and becomes C, A, the side that
                // joins the end to the start. C must be read before entry 0 is overwritten.
                FLOAT_POINT newest;
                seg->viewPointAt(1, newest);
                seg->setPointAt(0, newest);
            }
            seg->setPointAt(1, first);
            if (pair && pair->viewCapacity() >= 2) {
                const std::int16_t entry0 = n == 2 ? first_opacity : opacityAt(pair, 1);
                pair->setValue(&entry0, 0);
                pair->setValue(&first_opacity, 1);
            }
            _updateBBox();
        } else {
            // A closed stroke with only its press point gets that point a second time, so that the
            // finished array has two vertices. Its opacity is repeated too, to keep one per point.
            construction_points->_addAtEnd(first);
            if (statusFailed()) return failDrawing(location);
            if (with_opacities) {
                opacity_list->_addAtEnd(first_opacity);
                if (statusFailed()) return failDrawing(location);
            }
            _installVertices(nullptr);
        }
    } else {
        _installVertices(nullptr);
    }

    finished_points = _newObject<FLOAT_POINT_ARRAY>(location, *construction_points,
                                                    ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
    if (!finished_points) return failDrawing(location);
    if (with_opacities) {
        finished_opacities = _newObject<OPACITY_ARRAY>(location, opacity_list, opacityConstr());
        if (!finished_opacities) {
            // Points and opacities are finished together or not at all, so endConstruction()
            // cannot install a stroke that has lost only its pressures.
            delete finished_points;
            finished_points = nullptr;
            return failDrawing(location);
        }
        setHasOpacities(TRUE);
    }
    delete construction_points;
    construction_points = nullptr;
    *is_geom_completed_ptr = TRUE;
}

// Takes back the newest sample. With A remembered and the segment at B, C, the segment returns to
// A, B. B is moved to the second entry before A overwrites the first.
void FREEHAND_STR::onConstructionHook1() {
    ENGINE_ROUTINE;
    if (!construction_points || construction_points->viewCount() == 0) return;
    construction_points->removeLast();
    if (FLOAT_POINT_ARRAY* seg = segment(); seg && seg->viewCount() >= 2) {
        FLOAT_POINT first;
        seg->viewPointAt(0, first);
        seg->setPointAt(1, first);
        seg->setPointAt(0, previous_segment_start);
        _updateBBox();
    }
}

void FREEHAND_STR::onConstructionHook2() {
    in_construction = FALSE;
    endConstruction();
}

void FREEHAND_STR::endConstruction() {
    ENGINE_ROUTINE;
    POLYSTR::endConstruction();
    // Without this test a stroke that was not drawn, whose finished arrays are null, would lose
    // its vertices and opacities below.
    if (!drawn_) return;
    drawn_ = FALSE;
    delete opacity_list;
    opacity_list = nullptr;
    delete construction_points;  // a stroke finished without its release
    construction_points = nullptr;
    // Ownership passes to the stroke's links, so the pointers are cleared to keep the destructor
    // from deleting the arrays twice. If no release finished the stroke, both are null and it ends
    // without vertices.
    _installVertices(finished_points);
    finished_points = nullptr;
    installOpacities(finished_opacities);
    finished_opacities = nullptr;
    geometryState().construction_in_progress = FALSE;
    _updateBBox();
    setBodyFlag(CLOSED_OFFSET, closed_when_done);
}

// ---------------------------------------------------------------------------
// Output

void FREEHAND_STR::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
    *is_interconnected = TRUE;
    GeometryState& state = geometryState();
    const FLOAT_POINT_ARRAY* vertices = viewVertices();
    if ((!construction_points && !vertices) || !rband_shown) return;
    const std::int32_t n = construction_points ? construction_points->viewCount() : viewNumVertices();
    if (n <= 1) {
        state.freehand_rband_resume = 0;
        return;
    }
    const Boolean drawing = state.construction_in_progress;
    // When drawing starts or ends, or a restart was asked for, the remembered position no longer
    // applies and the whole stroke is sent again.
    if (drawing != state.freehand_rband_seen || rband_restart) {
        state.freehand_rband_resume = 0;
        rband_restart = FALSE;
    }
    state.freehand_rband_seen = drawing;
    // The stroke has fewer points than were already sent, for instance after a sample was taken
    // back, so it is sent from the start.
    if (state.freehand_rband_resume > n) state.freehand_rband_resume = 0;
    const std::int32_t resume = state.freehand_rband_resume;
    const float scale = viewRubberBandScale();
    auto emit = [&](float x, float y, std::int16_t flag) {
        LONG_POINT q(truncated(x), truncated(y));
        q.flag = flag;
        Boolean added = FALSE;
        points->_addAtEnd(q, &added);
    };
    std::int32_t i = resume;
    bool full = false;
    for (; i < n; ++i) {
        const std::int32_t room = points->viewRoom() - points->viewPointCount();
        // A resumed call sends every point together with the one before it, so it needs two
        // places. Resuming at 5 gives 4, 5, then 5, 6, which joins the new part to what was sent
        // before.
        if (room < (resume > 0 ? 2 : 1)) {
            full = true;
            break;
        }
        if (resume > 0) emit(state.freehand_rband_last[0], state.freehand_rband_last[1], state.freehand_rband_last_flag);
        FLOAT_POINT p;
        if (construction_points) {
            p = *construction_points->viewPointAt(i);
        } else {
            viewVertexAt(i, p);
            if (statusFailed()) return;
        }
        state.freehand_rband_last[0] = p.x * scale;
        state.freehand_rband_last[1] = p.y * scale;
        state.freehand_rband_last_flag = p.flag;
        emit(state.freehand_rband_last[0], state.freehand_rband_last[1], p.flag);
    }
    if (full) {
        *is_complete = FALSE;
        // Point i was not sent, so the next call begins with it.
        state.freehand_rband_resume = i;
    } else {
        // While drawing, the next call sends only what is new: after 10 points, an eleventh is
        // sent as a line from the tenth. Once drawing has ended, the next call starts over.
        state.freehand_rband_resume = drawing ? n : 0;
    }
}

// The iterator keeps a plain pointer to this stroke, so the stroke must outlive the walk. The
// result is null when memory runs out.
POINT_PATH_ITERATOR* FREEHAND_STR::createPointPathIterator(Boolean is_continuous_spray) {
    ENGINE_ROUTINE;
    auto* iterator = new (std::nothrow) FREEHAND_PATH_ITERATOR(this, is_continuous_spray);
    if (!iterator) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ITERATOR);
    return iterator;
}

// While drawing, the installed vertices are just the live segment, so the walk must count the
// samples instead.
std::int32_t FREEHAND_STR::viewWalkVertexCount() {
    if (isDrawing()) return construction_points->viewCount();
    return viewNumVertices();
}

// The walk with pressures covers the smaller of this count and the vertex count. A stroke without
// opacities gives 0, and such a walk ends without a dab.
std::int32_t FREEHAND_STR::viewWalkPressureCount() {
    if (isDrawing()) return opacity_list ? opacity_list->viewCount() : 0;
    const OPACITY_ARRAY* pressures = viewOpacities();
    return pressures ? pressures->viewCapacity() : 0;
}

void FREEHAND_STR::viewWalkVertexAt(std::int32_t i, FLOAT_POINT& point, std::int16_t* pressure) {
    ENGINE_ROUTINE;
    if (isDrawing()) return readSample(i, point, pressure);
    viewVertexAt(i, point);
    if (!pressure) return;
    *pressure = 0;
    if (OPACITY_ARRAY* pressures = viewOpacities(); pressures && i < pressures->viewCapacity())
        pressures->viewValue(pressure, i);
}

// Keeps the last sample read and the one before it, because the iterator asks for a vertex and its
// successor several times. After 4 and 5, a request for 5 is answered from here, and 6 takes one
// step of the list cursor rather than a search from the start.
void FREEHAND_STR::readSample(std::int32_t i, FLOAT_POINT& point, std::int16_t* pressure) {
    ENGINE_ROUTINE;
    WALK_SAMPLE* hit = nullptr;
    for (WALK_SAMPLE& kept : walk_reads_) {
        // A sample kept without its pressure cannot answer a request that wants one, and is then
        // read again.
        if (walk_read_index_ >= 0 && i == kept.index && (!pressure || kept.has_pressure)) hit = &kept;
    }
    if (!hit) {
        // The walk reads each sample and then its successor: a step on from
        // the sample the cursors are on, otherwise a search from the start.
        WALK_SAMPLE& current = walk_reads_[0];
        const bool step_on = walk_read_index_ >= 0 && i == current.index + 1;
        // The opacity cursor can step only if it was moved to the previous sample as well. If that
        // sample was read without pressure, the opacity is searched for by index.
        const bool step_pressure = step_on && current.has_pressure;
        LL_Member member = nullptr;
        Boolean found = FALSE;
        if (step_on) {
            construction_points->viewNext(&member, &found);
        } else if (i >= 0 && i < construction_points->viewCount()) {
            construction_points->viewAt(i, &member);
            found = member ? TRUE : FALSE;
        }
        // The kept samples count as invalid until the new one is complete. If a read fails, the
        // next call searches from the start and does not rely on a cursor left halfway.
        walk_read_index_ = -1;
        if (!found || statusFailed()) return;
        // After a step the old current sample becomes the predecessor, so it must be copied before
        // it is reset below. After a search the two would not be neighbours, so the second place
        // is cleared.
        walk_reads_[1] = step_on ? current : WALK_SAMPLE{};
        current = WALK_SAMPLE{};
        current.index = i;
        current.point = *static_cast<FLOAT_POINT*>(member);
        if (pressure && opacity_list && i < opacity_list->viewCount()) {
            member = nullptr;
            if (step_pressure) {
                opacity_list->viewNext(&member, &found);
            } else {
                opacity_list->viewAt(i, &member);
            }
            if (statusFailed()) return;
            if (member) current.pressure = *static_cast<std::int16_t*>(member);
            current.has_pressure = TRUE;  // the opacities' cursor is on sample i
        }
        walk_read_index_ = i;
        hit = &current;
    }
    point = hit->point;
    if (pressure) *pressure = hit->pressure;
}

// ---------------------------------------------------------------------------
// Opacities and copies

void FREEHAND_STR::viewOpacityListAt(Ordinal ord, std::int16_t** pressure_ptr_ptr) {
    ENGINE_ROUTINE;
    // The list exists only from a press in pressure mode until endConstruction() or a failure.
    // Outside that time every ordinal is out of bounds, and the caller's pointer is left as it
    // was.
    if (!opacity_list || ord >= static_cast<Ordinal>(opacity_list->viewCount())) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_OPACITY_AT);
        return;
    }
    LL_Member member = nullptr;
    opacity_list->viewAt(ord, &member);
    if (statusFailed()) return;
    *pressure_ptr_ptr = static_cast<std::int16_t*>(member);
}

void FREEHAND_STR::duplicate(GEOM_COMP** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateAs<FREEHAND_STR>(out, mgr, is_new, LOC_DUPLICATE);
}

void FREEHAND_STR::copyTo(GEOM_COMP* target) {
    ENGINE_ROUTINE;
    // Only another freehand stroke receives opacities. Any other target, or the stroke itself,
    // goes straight to the base class copy.
    if (auto* t = dynamic_cast<FREEHAND_STR*>(target); t && t != this) {
        if (OPACITY_ARRAY* mine = viewOpacities()) {
            auto* copy = _newObject<OPACITY_ARRAY>(LOC_COPY_TO, mine, opacityConstr());
            if (!copy) {
                // If the copy cannot be made, the target loses its old opacities too, so it does
                // not keep values that belong to its earlier shape. The base class copy is then
                // not run.
                openLevel();
                t->installOpacities(nullptr);
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COPY_TO);
                return;
            }
            t->installOpacities(copy);
        } else {
            // A source without opacities also clears those of the target.
            t->installOpacities(nullptr);
        }
        t->setHasOpacities(hasOpacityLists());
    }
    POLYSTR::copyTo(target);
}

// ---------------------------------------------------------------------------
// Registration

void registerFreehandStrokeClass() {
    // The factory builds an empty stroke from the constructor data alone and ignores the other two
    // arguments. It returns null when memory runs out.
    PERS_CLASS_FACTORY::registerClass(FREEHAND_STR::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) FREEHAND_STR(ic);
                                      });
}
