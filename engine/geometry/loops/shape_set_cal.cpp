/*
 * Builds and maintains one owned list of loops, taken over from a caller, gathered from a shape,
 * made from a box or copied from another set. The union box, element count and kind are cached
 * beside the list, and the box and kind are worked out only while they hold their "not computed"
 * values. Code that moves or removes points therefore has to clear the box first, or _updateBBox
 * goes on answering the old one. Failures go to the status stack, so steps that can fail are
 * followed by a statusFailed() test before the next one runs.
 */
#include "engine/geometry/loops/shape_set_cal.h"

#include <new>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/curves/polyline.h"

namespace {

constexpr const char* LOC_SHAPE = "SHAPE_SET_CAL ( GEOM_COMP* polygon_ptr)";
constexpr const char* LOC_COPY = "SHAPE_SET_CAL::SHAPE_SET_CAL (const SHAPE_SET_CAL &other_shape)";
constexpr const char* LOC_ASSIGN = "SHAPE_SET_CAL::operator = (const SHAPE_SET_CAL& other_shape)";
constexpr const char* LOC_BOX = "SHAPE_SET_CAL:: SHAPE_SET_CAL(  BBOX & bbox)";
constexpr const char* LOC_LIST = "SHAPE_SET_CAL (LOOP_LIST ** loop_list_ptr_ptr)";

// The loops of a list in order (none without a list).
std::vector<LOOP*> loopsOf(LOOP_LIST* list) { return list ? list->loops() : std::vector<LOOP*>(); }

}  // namespace

bool SHAPE_SET_CAL::makeLoops(const char* location) {
    ENGINE_ROUTINE;
    loops_ = new (std::nothrow) LOOP_LIST;
    if (!loops_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return loops_ != nullptr;
}

void SHAPE_SET_CAL::addPolygon(const FLOAT_POINT* points, std::int32_t count, const char* location) {
    ENGINE_ROUTINE;
    auto* loop = new (std::nothrow) LOOP;
    if (!loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        // The modulo closes the outline: with count 4, the element for i = 3 runs from points[3]
        // back to points[0].
        auto* elmt = new (std::nothrow) SHAPE_ELMT(points[i], points[(i + 1) % count]);
        if (!elmt) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        if (!statusFailed()) loop->addAShapeElmt(&elmt);
        // Until the loop has accepted the element it is still owned here; after a failed
        // allocation elmt is null and the delete does nothing.
        if (statusFailed()) delete elmt;
    }
    if (!statusFailed()) loop->update(FALSE);
    if (!statusFailed()) loops_->addLoop(loop);
    // One delete covers a failure in any step above, since the loop belongs to this method until
    // the list takes it.
    if (statusFailed()) delete loop;
}

std::int32_t SHAPE_SET_CAL::totalElmts() const {
    // Summed in 64 bits so that a huge set saturates at INT32_MAX instead of overflowing to a
    // negative count.
    std::int64_t total = 0;
    for (LOOP* loop : loopsOf(loops_)) total += loop->viewNumOfElmts();
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

SHAPE_SET_CAL::SHAPE_SET_CAL(LOOP_LIST** loop_list_ptr_ptr) {
    ENGINE_ROUTINE;
    // Ownership moves before any check, so the caller's pointer is null even when the list is
    // refused below.
    loops_ = *loop_list_ptr_ptr;
    *loop_list_ptr_ptr = nullptr;
    const std::int32_t total = totalElmts();
    if (!loops_ || total <= 0) {
        delete loops_;
        loops_ = nullptr;
        reportError(STATUS_SILENT, "", LOC_LIST);
        return;
    }
    elmt_count_ = total;
    _calKind();
    _updateBBox();
}

SHAPE_SET_CAL::SHAPE_SET_CAL(GEOM_COMP* polygon_ptr) { setShapeByAShape(polygon_ptr, FALSE, LOC_SHAPE); }

SHAPE_SET_CAL::SHAPE_SET_CAL(const BBOX& bbox) {
    ENGINE_ROUTINE;
    if (!makeLoops(LOC_BOX)) return;
    const float t = static_cast<float>(bbox.top), l = static_cast<float>(bbox.left);
    // A box with left 0 and right 9 gives an outline from 0 to 9.9375.
    const float r = static_cast<float>(bbox.right) + 0.9375f, b = static_cast<float>(bbox.bottom) + 0.9375f;
    // The corner order gives the loop its positive area; listing them the other way round would
    // make it negative, as a hole is.
    const FLOAT_POINT corners[4] = {FLOAT_POINT(l, t), FLOAT_POINT(r, t), FLOAT_POINT(r, b), FLOAT_POINT(l, b)};
    addPolygon(corners, 4, LOC_BOX);
    if (statusFailed()) {
        bbox_ = FLOAT_BBOX();
        return;
    }
    _updateBBox();
    _bindLoops();
}

void SHAPE_SET_CAL::setShapeByAShape(GEOM_COMP* shape, Boolean drop_cached_loops, const char* location) {
    ENGINE_ROUTINE;
    // loops_ is overwritten without being freed, so the calculator must not hold a list yet. A
    // null shape is no error: it leaves an empty list with count 0.
    if (!makeLoops(location)) return;
    if (shape) {
        if (drop_cached_loops) shape->dropCachedLoops(TRUE);
        if (!statusFailed()) shape->appendLoopsTo(loops_);
    }
    if (statusFailed()) {
        delete loops_;
        loops_ = nullptr;
        return;
    }
    _calKind();
    elmt_count_ = totalElmts();
    _updateBBox();
}

SHAPE_SET_CAL::SHAPE_SET_CAL(const SHAPE_SET_CAL& other_shape) {
    ENGINE_ROUTINE;
    if (!makeLoops(LOC_COPY)) return;
    for (LOOP* loop : loopsOf(other_shape.loops_)) {
        loops_->_addAtEnd(*loop);
        if (statusFailed()) {
            bbox_ = FLOAT_BBOX();
            return;
        }
    }
    elmt_count_ = other_shape.elmt_count_;
    kind_ = other_shape.kind_;
    // An empty box is copied as it is and gets computed at the first _updateBBox of the copy.
    bbox_ = other_shape.bbox_;
}

SHAPE_SET_CAL& SHAPE_SET_CAL::operator=(const SHAPE_SET_CAL& other_shape) {
    ENGINE_ROUTINE;
    // Without this test, self-assignment would delete the loops it is about to copy.
    if (&other_shape == this) return *this;
    delete loops_;
    loops_ = nullptr;
    if (!makeLoops(LOC_ASSIGN)) return *this;
    elmt_count_ = other_shape.elmt_count_;
    kind_ = other_shape.kind_;
    bbox_ = other_shape.bbox_;
    for (LOOP* loop : loopsOf(other_shape.loops_)) {
        loops_->_addAtEnd(*loop);
        if (statusFailed()) {
            bbox_ = FLOAT_BBOX();
            return *this;
        }
    }
    _bindLoops();
    _updateBBox();
    return *this;
}

SHAPE_SET_CAL::~SHAPE_SET_CAL() {
    delete loops_;
    loops_ = nullptr;
    elmt_count_ = 0;
    kind_ = 0;
    bbox_ = FLOAT_BBOX();
}

FLOAT_BBOX& SHAPE_SET_CAL::_updateBBox() {
    ENGINE_ROUTINE;
    // A valid box is returned without a look at the loops.
    if (!bbox_.isEmpty()) return bbox_;
    bool first = true;
    for (LOOP* loop : loopsOf(loops_)) {
        FLOAT_BBOX box;
        loop->viewBBox(box);
        if (statusFailed()) return bbox_;
        if (first) {
            bbox_ = box;
            first = false;
        } else if (bbox_.isEmpty()) {
            // An empty box is replaced, not widened: (0, 0, -1, -1) followed by a loop box from 5
            // to 9 gives 5 to 9, where a plain union would wrongly reach back to 0.
            bbox_ = box;
        } else if (!box.isEmpty()) {
            if (box.top < bbox_.top) bbox_.top = box.top;
            if (box.left < bbox_.left) bbox_.left = box.left;
            if (box.right > bbox_.right) bbox_.right = box.right;
            if (box.bottom > bbox_.bottom) bbox_.bottom = box.bottom;
        }
    }
    return bbox_;
}

std::int16_t SHAPE_SET_CAL::_calKind() {
    ENGINE_ROUTINE;
    if (kind_ != 0) return kind_;
    for (LOOP* loop : loopsOf(loops_)) {
        kind_ = loop->viewKind();
        // One curve loop settles the kind of the whole set; otherwise the last loop's kind stands.
        if (kind_ == LOOP_KIND_CURVE) break;
    }
    return kind_;
}

void SHAPE_SET_CAL::_recount() {
    ENGINE_ROUTINE;
    if (!loops_) return;
    std::int64_t total = 0;
    for (LOOP* loop : loopsOf(loops_)) {
        total += loop->viewNumOfElmts();
        // With loops of kind 900, 901 and 900, the second raises the kind to 901 and the third is
        // no longer asked.
        if (kind_ == 0 || kind_ == LOOP_KIND_POLYGON) kind_ = loop->viewKind();
    }
    elmt_count_ = total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

void SHAPE_SET_CAL::_recountAfresh() {
    // Since 901 sticks in _recount, a set that has lost its last curve could not fall back to 900
    // without this reset.
    kind_ = 0;
    _recount();
}

void SHAPE_SET_CAL::_bindLoops() {
    for (LOOP* loop : loopsOf(loops_)) loop->setOwner(this);
}

void SHAPE_SET_CAL::resolveSelfCrossings() {
    ENGINE_ROUTINE;
    if (!loops_) return;
    // Cleared before the work, so a failure partway cannot leave the old box looking valid. The
    // count and kind are not refreshed here.
    bbox_ = FLOAT_BBOX();
    loops_->resolveSelfCrossings();
}

void SHAPE_SET_CAL::_makeLoopsPositive() {
    ENGINE_ROUTINE;
    // The cached box is kept here and in the next two forwarders, unlike in those that rebuild,
    // scale or remove elements.
    if (loops_) loops_->makeLoopsPositive();
}

void SHAPE_SET_CAL::_calLoopDepths() {
    ENGINE_ROUTINE;
    if (loops_) loops_->calLoopDepths();
}

void SHAPE_SET_CAL::_reverseLoopsOfParity(std::int16_t parity) {
    ENGINE_ROUTINE;
    if (loops_) loops_->reverseLoopsOfParity(parity);
}

void SHAPE_SET_CAL::scaleLoops(float factor) {
    ENGINE_ROUTINE;
    if (!loops_) return;
    // Only the box goes stale: scaling changes coordinates, not the number of elements or their
    // kind.
    bbox_ = FLOAT_BBOX();
    loops_->scale(factor);
}

void SHAPE_SET_CAL::removeShortElements(float min_length) {
    ENGINE_ROUTINE;
    if (!loops_) return;
    bbox_ = FLOAT_BBOX();
    loops_->removeShortElements(min_length);
    // Removal can change both count and kind, so both are taken anew, but only once it has
    // succeeded.
    if (!statusFailed()) _recountAfresh();
}
