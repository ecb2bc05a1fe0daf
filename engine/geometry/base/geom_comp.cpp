// GEOM_COMP: construction, the body, the display settings and the defaults of
// the operations only subclasses provide. The loaders are in
// geom_comp_loaders.cpp, the transforms, records and interpolation in
// geom_comp_transforms.cpp.
#include "engine/geometry/base/geom_comp.h"

#include <cstring>
#include <new>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "engine/geometry/shapes/postscript_path.h"
#include "engine/geometry/base/transform_object.h"

// ---------------------------------------------------------------------------
// Construction and destruction

GEOM_COMP::GEOM_COMP(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Only a shape in no file gets defaults: identity matrix, default box, both flags off and no
    // transform records. A shape from a file already has these in its body, and writing them here
    // would wipe the stored values.
    if (!viewFile()) {
        float id[3][3];
        setIdentity3x3(id);
        storeMatrix(id);
        setBBox(FLOAT_BBOX());
        viewBody()[KNOTS_ALLOWED_OFFSET] = 0;
        viewBody()[ANTI_ALIASED_OFFSET] = 0;
        setFirstLink(nullptr);
    }
    // The factor is not part of the body, so it is derived again from the stored flag: 4 when
    // anti-aliased, otherwise 1.
    subsample_factor_ = isAntiAliased() ? 4 : 1;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

GEOM_COMP::~GEOM_COMP() {
    ENGINE_ROUTINE;
    delete[] loop_counts_;
    deleteCachedLoops();
    // A shape its file unloads leaves the records it read to the file, which
    // unloads them itself, perhaps first (a damaged file may link records
    // loaded before the shape): only a list made or given since is looked at.
    const PERS_OBJECT* linked = viewLinkSlot(1).object;
    if (linked && (!isUnloaded() || linked == fresh_records_)) {
        TRANSFORM_OBJECT_LIST::destroy(viewTransformObjectList());
    }
    geometryState().forget(this);
}

// ---------------------------------------------------------------------------
// The body

void GEOM_COMP::setBBox(const FLOAT_BBOX& box) noexcept {
    // The edges lie 4 bytes apart in the order top, left, right, bottom. The float viewBBox reads
    // them back in the same order, so the two must change together.
    setBodyFloat(BBOX_OFFSET, box.top);
    setBodyFloat(BBOX_OFFSET + 4, box.left);
    setBodyFloat(BBOX_OFFSET + 8, box.right);
    setBodyFloat(BBOX_OFFSET + 12, box.bottom);
}

void GEOM_COMP::setKnotsAllowed(Boolean allowed) noexcept {
    if (viewBody()) viewBody()[KNOTS_ALLOWED_OFFSET] = allowed ? 1 : 0;
}

// Refreshes the in-memory copy from the body, which holds the real matrix. Without a body the copy
// keeps its former values. Elements are stored row by row: [1][2] lies 4 * (3 * 1 + 2) = 20 bytes
// after MATRIX_OFFSET.
void GEOM_COMP::loadMatrix() const noexcept {
    if (!viewBody()) return;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrix_[r][c] = viewBodyFloat(MATRIX_OFFSET + 4 * static_cast<std::size_t>(3 * r + c));
}

// Writes the body only and leaves matrix_ as it was, so code that reads matrix_ must call
// loadMatrix first.
void GEOM_COMP::storeMatrix(const float m[3][3]) noexcept {
    if (!viewBody()) return;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) setBodyFloat(MATRIX_OFFSET + 4 * static_cast<std::size_t>(3 * r + c), m[r][c]);
}

// The pointer leads into this object's own copy, which the next load overwrites. A caller that
// needs the old values after a change must copy them.
const float (*GEOM_COMP::viewTransformMatrix())[3] {
    loadMatrix();
    return matrix_;
}

void GEOM_COMP::resetTransformMatrix() {
    float id[3][3];
    setIdentity3x3(id);
    storeMatrix(id);
}

void GEOM_COMP::setTransformMatrix(const float m[3][3]) {
    storeMatrix(m);
    // Loops cached under the former matrix must not be used with the new one.
    deleteCachedLoops();
}

void GEOM_COMP::composeTransformMatrix(const float m[3][3]) {
    loadMatrix();
    float product[3][3];
    // The new matrix is the first factor and the stored one the second. The order matters, since
    // matrix products do not commute. The result goes into a separate array so that neither input
    // changes during the multiplication.
    multiply3x3(m, matrix_, product);
    storeMatrix(product);
    deleteCachedLoops();
}

// Pointer and size are reset together, so repeated calls are harmless and the cache never claims a
// size without loops.
void GEOM_COMP::deleteCachedLoops() noexcept {
    delete cached_loops_;
    cached_loops_ = nullptr;
    cached_loops_size_ = 0;
}

void GEOM_COMP::viewBBox(FLOAT_BBOX& box) {
    box = FLOAT_BBOX(viewBodyFloat(BBOX_OFFSET), viewBodyFloat(BBOX_OFFSET + 4), viewBodyFloat(BBOX_OFFSET + 8),
                     viewBodyFloat(BBOX_OFFSET + 12));
}

void GEOM_COMP::viewBBox(BBOX& box) {
    FLOAT_BBOX f;
    viewBBox(f);
    box.setFromFloatBBox(f);
}

// Left and top edges count as inside, right and bottom do not: with left 0 and right 10, x = 9 is
// inside and x = 10 is outside. A box without width or height therefore contains no point.
Boolean GEOM_COMP::isInsideBBox(const LONG_POINT& point) {
    FLOAT_BBOX b;
    viewBBox(b);
    const float x = static_cast<float>(point.x), y = static_cast<float>(point.y);
    return b.left <= x && x < b.right && b.top <= y && y < b.bottom ? TRUE : FALSE;
}

void GEOM_COMP::isSame(GEOM_COMP* other, Boolean* is_same) {
    ENGINE_ROUTINE;
    *is_same = FALSE;
    BBOX mine, theirs;
    viewBBox(mine);
    if (statusFailed()) return;
    other->viewBBox(theirs);
    if (statusFailed()) return;
    // Different boxes settle the answer cheaply before the detailed comparison. Two empty boxes
    // pass even when their coordinates differ, since both cover nothing. The boxes compared are
    // the integer ones, so this alone does not prove the shapes equal.
    if (!(mine.isEmpty() && theirs.isEmpty()) && !(mine == theirs)) return;
    // When just one of the two is a mask, the mask does the comparing, whichever side the call
    // came from. Other shapes then need no code for masks in their own _isSame.
    if (viewKind() != GEOM_KIND_MASK && other->viewKind() == GEOM_KIND_MASK) {
        other->_isSame(this, is_same);
    } else {
        _isSame(other, is_same);
    }
}

// ---------------------------------------------------------------------------
// Display settings

bool GEOM_COMP::redrawIfShown(Boolean redraw) {
    // True means the caller may go on, including when there was nothing to draw for lack of a
    // layer, a host or a request. False means only that an error is pending.
    ENGINE_ROUTINE;
    GEOMETRY_HOST* host = geometryState().host;
    if (!rband_layer_ || !redraw || !host) return true;
    host->redrawShape(rband_layer_, this, TRUE);
    return !statusFailed();
}

// Redraws once with the old flag and once with the new, so the host sees both states. If the first
// redraw fails, the flag keeps its old value; a failure of the second comes after the change and
// does not undo it. An unchanged value draws nothing.
void GEOM_COMP::changeDisplayFlag(Boolean* flag, Boolean value, Boolean redraw) {
    ENGINE_ROUTINE;
    if (*flag == value) return;
    if (!redrawIfShown(redraw)) return;
    *flag = value;
    redrawIfShown(redraw);
}

void GEOM_COMP::setDashedOutline(Boolean redraw) { changeDisplayFlag(&dashed_, TRUE, redraw); }
void GEOM_COMP::setSolidOutline(Boolean redraw) { changeDisplayFlag(&dashed_, FALSE, redraw); }
void GEOM_COMP::show(Boolean redraw) { changeDisplayFlag(&visible_, TRUE, redraw); }
void GEOM_COMP::hide(Boolean redraw) { changeDisplayFlag(&visible_, FALSE, redraw); }

void GEOM_COMP::showKnots() {
    ENGINE_ROUTINE;
    if (!isKnotsAllowed() || knots_shown_) return;
    // The flag is set before the redraw, so the host finds the knots already marked as shown.
    // hideKnots works the other way round.
    knots_shown_ = TRUE;
    GEOMETRY_HOST* host = geometryState().host;
    if (rband_layer_ && host) host->redrawKnots(rband_layer_, this);
}

void GEOM_COMP::hideKnots() {
    ENGINE_ROUTINE;
    if (!isKnotsAllowed() || !knots_shown_) return;
    GEOMETRY_HOST* host = geometryState().host;
    if (rband_layer_ && host) {
        // Redrawn while the knots still count as shown. The flag is cleared only after this
        // succeeds, so a failure leaves them marked as shown.
        host->redrawKnots(rband_layer_, this);
        if (statusFailed()) return;
    }
    knots_shown_ = FALSE;
}

void GEOM_COMP::setVerticesFrozen(Boolean frozen) { vertices_frozen_ = frozen; }

void GEOM_COMP::setRecordingSuppressed(Boolean suppressed) { recording_suppressed_ = suppressed; }

// -1 says the shape has no notion of vertices, while 0 says it is vertex based but has none here.
std::int32_t GEOM_COMP::viewVertexCount() { return isVertexBased() ? 0 : -1; }

void GEOM_COMP::setRbandRendLayer(RBAND_REND_LAYER* layer) { rband_layer_ = layer; }

void GEOM_COMP::setFrequency(float pt_interval) {
    ENGINE_ROUTINE;
    // Zero is accepted. A negative interval is refused before the assignment, so the former one
    // stays in force.
    if (pt_interval < 0.0f) {
        reportError(GEOM_NEGATIVE_VALUE, MSG_GEOM_NEGATIVE_INTERVAL, "GEOM_COMP::setFrequency( float pt_interval )");
        return;
    }
    point_interval_ = pt_interval;
}

void GEOM_COMP::setBrushShape(float vl_mj_length, float vl_propotion, float vl_angle) {
    ENGINE_ROUTINE;
    // Only the length is checked; proportion and angle are stored as given. A refusal leaves all
    // three former values in place.
    if (vl_mj_length < 0.0f) {
        reportError(GEOM_NEGATIVE_VALUE, MSG_GEOM_NEGATIVE_LENGTH,
                    "GEOM_COMP::setBrushShape( float vl_mj_length, float vl_propotion, float vl_angle )");
        return;
    }
    brush_length_ = vl_mj_length;
    brush_proportion_ = vl_propotion;
    brush_angle_ = vl_angle;
}

void GEOM_COMP::setAntiAliased(Boolean anti_aliased) {
    if (viewBody()) viewBody()[ANTI_ALIASED_OFFSET] = anti_aliased ? 1 : 0;
    // Keeps the factor in step with the flag, replacing any value given through
    // setSubsampleFactor.
    subsample_factor_ = anti_aliased ? 4 : 1;
}

void GEOM_COMP::setStepPercent(std::int16_t percent) {
    // The bits are kept unchanged in an unsigned field, so -1 is stored as 65535 and must be read
    // back as a signed 16-bit value.
    setBodyUInt16(STEP_PERCENT_OFFSET, static_cast<std::uint16_t>(percent));
}

void GEOM_COMP::setSubsampleFactor(std::int16_t factor) { subsample_factor_ = factor; }

void GEOM_COMP::copyDisplaySettings(const GEOM_COMP* source) {
    ENGINE_ROUTINE;
    setAntiAliased(source->isAntiAliased());
    if (statusFailed()) return;
    knots_shown_ = source->knots_shown_;
    boxes_[INTERIOR_LOADER] = source->boxes_[INTERIOR_LOADER];
}

// Copies the base state in stages and stops at the first error, so a failed call can leave the
// target partly changed. Callers must check the status before using it.
void GEOM_COMP::copyTo(GEOM_COMP* target) {
    ENGINE_ROUTINE;
    target->point_interval_ = point_interval_;
    if (viewBody() && target->viewBody()) {
        // Box, flags, step percent and matrix: body bytes 4 to 63.
        std::memcpy(target->viewBody() + BBOX_OFFSET, viewBody() + BBOX_OFFSET, BODY_SIZE - BBOX_OFFSET);
    }
    target->knots_shown_ = knots_shown_;
    target->visible_ = visible_;
    target->dashed_ = dashed_;
    // The records are duplicated, not shared, because a shape's destructor destroys its list; a
    // shared one would be destroyed twice. The copy is made with the target's raster manager, not
    // this shape's.
    if (TRANSFORM_OBJECT_LIST* records = viewTransformObjectList()) {
        OP_RASTER_MGR* mgr = nullptr;
        target->viewOpRasterMgr(&mgr);
        TRANSFORM_OBJECT_LIST* copy = nullptr;
        records->duplicate(&copy, mgr);
        if (statusFailed()) return;
        target->setTransformObjectList(copy);
        if (statusFailed()) return;
    }
    // The block copy above brought over the anti-alias flag but not the factor derived from it.
    // This call goes through setAntiAliased and so sets the target's factor too.
    target->copyDisplaySettings(this);
}

// ---------------------------------------------------------------------------
// Answers of the base

void GEOM_COMP::viewSrcPoint(LONG_POINT&) { reportInvalidInvocation("GEOM_COMP::viewSrcPoint( LONG_POINT& )"); }
Boolean GEOM_COMP::isOrthogonal() { return FALSE; }
Boolean GEOM_COMP::isCircle() { return FALSE; }
Boolean GEOM_COMP::isEllipse() { return FALSE; }

// Built on the integer version, so a subclass that provides only that one answers both. The result
// then holds whole numbers, and on failure the output is left untouched.
void GEOM_COMP::viewCentroid(FLOAT_POINT& centroid) {
    ENGINE_ROUTINE;
    LONG_POINT c;
    viewCentroid(c);
    if (statusFailed()) return;
    centroid.x = static_cast<float>(c.x);
    centroid.y = static_cast<float>(c.y);
    centroid.flag = c.flag;
}

void GEOM_COMP::viewCentroid(LONG_POINT&) { reportInvalidInvocation("GEOM_COMP::viewCentroid( LONG_POINT& centroid )"); }
// The defaults here come in two sorts: operations that need a real subclass report an invalid
// invocation, while queries and optional steps quietly answer FALSE or do nothing.
void GEOM_COMP::initForIntersection(const LONG_POINT&) {
    reportInvalidInvocation("GEOM_COMP::initForIntersection( const LONG_POINT& anchor_pt )");
}
void GEOM_COMP::initForConstruction() { reportInvalidInvocation("GEOM_COMP::initForConstruction( )"); }
void GEOM_COMP::endConstruction() {}
Boolean GEOM_COMP::isUnderConstruction() { return FALSE; }
void GEOM_COMP::releaseIntersection() {}
Boolean GEOM_COMP::isOpen() { return FALSE; }
void GEOM_COMP::setStrokeMode(Boolean) {}
Boolean GEOM_COMP::isStrokeMode() { return FALSE; }
Boolean GEOM_COMP::isClosed() { return FALSE; }

void GEOM_COMP::loadInterior(Otype, char*, const BBOX&, const int&) {
    reportInvalidInvocation("GEOM_COMP::loadInterior( Otype, char *, const BBOX&, const int& )");
}
void GEOM_COMP::loadInterior(PIX_VEC_LIST*, Boolean* is_complete_ptr) {
    *is_complete_ptr = FALSE;
    // Completion stays FALSE while the error is pending, so a loop around this call must test the
    // status as well as the flag, as walkCoveredPixels does.
    reportInvalidInvocation("GEOM_COMP::loadInterior( PIX_VEC_LIST *pix_vec_list_ptr, Boolean *is_complete_ptr )");
}
void GEOM_COMP::loadInteriorWithSoftEdge(Otype, char*, const BBOX&, const std::int32_t, const Boolean, const int) {
    reportInvalidInvocation("GEOM_COMP::loadInteriorWithSoftEdge( Otype, char *, const BBOX& , const long, const Boolean, const int )");
}

POINT_PATH_ITERATOR* GEOM_COMP::createPointPathIterator(Boolean) {
    ENGINE_ROUTINE;
    // The caller receives the new iterator and nothing here keeps hold of it. A null result means
    // the allocation failed and has been reported; the Boolean has no influence in the base.
    auto* iterator = new (std::nothrow) POINT_PATH_ITERATOR(this);
    if (!iterator)
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY,
                    "GEOM_COMP::createPointPathIterator( Boolean is_continuous_spray )");
    return iterator;
}

void GEOM_COMP::dropCachedLoops(Boolean drop) {
    if (drop && cached_loops_) deleteCachedLoops();
}

// Events that carry no completion flag are ignored. Those that do carry one report an invalid
// invocation, after setting the flag to FALSE so that the caller never reads an unset value.
void GEOM_COMP::handleEvent(TYPE9_EVENT&) {}
void GEOM_COMP::handleEvent(MOTION_EVENT&) {}
void GEOM_COMP::handleEvent(TYPE5_EVENT&) {}
void GEOM_COMP::handleEvent(DRAG_EVENT&) {}
void GEOM_COMP::handleEvent(VL_KEY_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    reportInvalidInvocation("GEOM_COMP::handleEvent( VL_KEY_EVENT&, Boolean *is_geom_completed_ptr )");
}
void GEOM_COMP::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    reportInvalidInvocation("GEOM_COMP::handleEvent( MULTI_CLICK_EVENT&, Boolean *is_geom_completed_ptr )");
}
void GEOM_COMP::handleEvent(EXIT_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    reportInvalidInvocation("GEOM_COMP::handleEvent( EXIT_EVENT&, Boolean *is_geom_completed_ptr )");
}
void GEOM_COMP::handleEvent(UP_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    reportInvalidInvocation("GEOM_COMP::handleEvent( UP_EVENT&, Boolean *is_geom_completed_ptr )");
}
void GEOM_COMP::handleEvent(DOWN_EVENT&, Boolean* is_geom_completed_ptr) {
    *is_geom_completed_ptr = FALSE;
    reportInvalidInvocation("GEOM_COMP::handleEvent( DOWN_EVENT&, Boolean *is_geom_completed_ptr )");
}
void GEOM_COMP::onConstructionHook1() {}
void GEOM_COMP::onConstructionHook2() {}

void GEOM_COMP::duplicate(GEOM_COMP**, OP_RASTER_MGR*, Boolean* is_new) {
    // The flag pointer may be null. The output shape pointer is not written, so the caller must
    // check the status before reading it.
    if (is_new) *is_new = FALSE;
    reportInvalidInvocation("GEOM_COMP::duplicate( GEOM_COMP **geom_comp_ptr_ptr, OP_RASTER_MGR*, Boolean* is_new )");
}
void GEOM_COMP::getConstrainedCopy(GEOM_COMP**, Boolean) {
    reportInvalidInvocation("GEOM_COMP::getConstrainedCopy( GEOM_COMP **, Boolean )");
}
Boolean GEOM_COMP::isVertexBased() { return FALSE; }

Boolean GEOM_COMP::isOnOutline(const FLOAT_POINT&, Boolean* is_on, std::int32_t*, FLOAT_POINT*) {
    if (is_on) *is_on = FALSE;
    return FALSE;
}
// Converts and forwards to the float overload, so a subclass needs to override only that one.
// deleteKnot is arranged the same way.
Boolean GEOM_COMP::isNearPoint(const LONG_POINT& point, int tolerance) {
    return isNearPoint(FLOAT_POINT(point), tolerance);
}
Boolean GEOM_COMP::isNearPoint(const FLOAT_POINT&, int) { return FALSE; }
void GEOM_COMP::moveKnotTo(const FLOAT_POINT&, BBOX&) {
    reportInvalidInvocation("GEOM_COMP::moveKnotTo( const FLOAT_POINT& , BBOX& )");
}
void GEOM_COMP::compKnotMoveDamage(const FLOAT_POINT&, BBOX&) {
    reportInvalidInvocation("GEOM_COMP::compKnotMoveDamage( const FLOAT_POINT&, BBOX& )");
}
void GEOM_COMP::deleteKnot(const LONG_POINT& point, BBOX& damage, const Boolean flag) {
    deleteKnot(FLOAT_POINT(point), damage, flag);
}
void GEOM_COMP::deleteKnot(const FLOAT_POINT&, BBOX&, const Boolean) {
    reportInvalidInvocation("GEOM_COMP::deleteKnot( const FLOAT_POINT& , BBOX&, const Boolean )");
}
void GEOM_COMP::addKnotBetween(const FLOAT_POINT&, const FLOAT_POINT&, const FLOAT_POINT&, BBOX&) {
    reportInvalidInvocation("GEOM_COMP::addKnotBetween( const FLOAT_POINT& , const FLOAT_POINT& , const FLOAT_POINT&, BBOX& )");
}
void GEOM_COMP::addKnotBetween(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, BBOX&) {
    reportInvalidInvocation("GEOM_COMP::addKnotBetween( const LONG_POINT& , const LONG_POINT& , const LONG_POINT&, BBOX& )");
}
void GEOM_COMP::viewIntersection(const LONG_POINT&, const LONG_POINT&, FLOAT_POINT&, Boolean& is_intersecting) {
    is_intersecting = FALSE;
    reportInvalidInvocation("GEOM_COMP::viewIntersection( const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& "
            "intersection_pt, Boolean& is_intersecting )");
}
std::int32_t GEOM_COMP::viewNumVertices() { return 0; }
void GEOM_COMP::loadVertices(POINT_LIST*) {}
// Starts a walk that describes the bounding box as a closed path, one line per call: a move to the
// top left, three lines and a close. path_step_ remembers the next line, so a shape supports one
// such walk at a time.
void GEOM_COMP::viewFirstPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    BBOX box;
    viewBBox(box);
    if (statusFailed()) return;
    if (box.isEmpty()) {
        *more = 0;
        // Step 0 makes a following viewNextPathLine report the end at once. The text is not
        // cleared on this way out, so only *more tells the caller that there is no path.
        path_step_ = 0;
        return;
    }
    text.clear();
    appendPathMoveTo(text, box.left, box.top);
    *more = 1;
    path_step_ = 1;
}
void GEOM_COMP::viewNextPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    BBOX box;
    // Only the three corner steps need the box; the close and the end of the walk do not depend on
    // reading it. The box is read afresh each time, so the shape must not change during a walk. On
    // an error *more is not written.
    if (path_step_ >= 1 && path_step_ <= 3) {
        viewBBox(box);
        if (statusFailed()) return;
    }
    text.clear();
    switch (path_step_) {
        case 1: appendPathLineTo(text, box.right, box.top); break;
        case 2: appendPathLineTo(text, box.right, box.bottom); break;
        case 3: appendPathLineTo(text, box.left, box.bottom); break;
        case 4: appendPathClose(text); break;
        // Reached after the close, when the step is 5, or when no walk was started. The step does
        // not advance, so further calls keep answering 0.
        default: *more = 0; return;
    }
    *more = 1;
    ++path_step_;
}
std::int32_t GEOM_COMP::viewNumOpacityLists() { return 0; }
void GEOM_COMP::viewOpacityListAt(Ordinal, std::int16_t**) {
    reportInvalidInvocation("GEOM_COMP::viewOpacityListAt( Ordinal ord, short **pressure_ptr_ptr )");
}
Boolean GEOM_COMP::hasOpacityLists() { return FALSE; }
Boolean GEOM_COMP::isCurveFlagged() { return FALSE; }
void GEOM_COMP::subtract(GEOM_INTERP*, GEOM_COMP*, BBOX&) {
    reportInvalidInvocation("GEOM_COMP::subtract( GEOM_INTERP*, GEOM_COMP*, BBOX& )");
}
Boolean GEOM_COMP::interpolate(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

// The shape calculus (booleans, border shapes and their list form, loop
// export) is in geom_comp_booleans.cpp.

void GEOM_COMP::setGCIdx(std::int16_t, std::int16_t) {}
void GEOM_COMP::viewGCIdx(std::int16_t& start_gc_idx, std::int16_t& end_gc_idx) {
    // Both outputs are set to 0, so callers get defined values from shapes that ignore setGCIdx.
    start_gc_idx = 0;
    end_gc_idx = 0;
}
void GEOM_COMP::_isSame(GEOM_COMP*, Boolean* is_same) {
    *is_same = FALSE;
    reportInvalidInvocation("GEOM_COMP::_isSame( GEOM_COMP *, Boolean * )");
}

// Tests one bit in three sets and writes a kind for the first that has it, in the order c, a, b. A
// bit in both a and c therefore gives 0, not 1. When no set has it, *kind is not written, so the
// caller must give it a starting value.
void GEOM_COMP::_classifyVertex(std::int32_t bit, std::int16_t index_a, const std::uint32_t* set_a,
                                std::int16_t count_a, std::int16_t index_b, const std::uint32_t* set_b,
                                std::int16_t count_b, std::int16_t index_c, const std::uint32_t* set_c,
                                std::int16_t count_c, std::int16_t* kind) {
    // The index selects the word and the bit number is reduced to a place within it: bit 37 gives
    // 37 % 32 = 5, hence mask 32. The unsigned cast keeps the shift within 0 to 31 even for a
    // negative bit.
    const std::uint32_t mask = 1u << (static_cast<std::uint32_t>(bit) % 32u);
    auto has = [mask](std::int16_t index, const std::uint32_t* set, std::int16_t count) {
        // The bounds and null tests come before the read, so an index of -1, an index past the end
        // or a missing set counts as not having the bit.
        return index >= 0 && index < count && set && (set[index] & mask) != 0;
    };
    if (has(index_c, set_c, count_c)) {
        *kind = 0;
    } else if (has(index_a, set_a, count_a)) {
        *kind = 1;
    } else if (has(index_b, set_b, count_b)) {
        *kind = 2;
    }
}

void GEOM_COMP::_calPerspectiveBBox(const float[3][3], FLOAT_BBOX&) {
    reportInvalidInvocation("GEOM_COMP::_calPerspectiveBBox( const float[3][3], FLOAT_BBOX& )");
}
