/*
 * Collects the coverage of brush dabs in a byte array and hands it out again as a shape, either as
 * mask bytes or as rows for a pixel vector list. initForPlops sizes the array and ties it to an
 * interpreter, each addForOnePlop clears it and adds one plop, and endPlops lets go of both. The
 * array box says which picture area the bytes stand for and the painted box how much of it was
 * touched. The byte count of the array has to match the area of the array box, since fills and
 * copies take their length from the box. Reading the shape through loadInterior needs
 * initForLoadInterior first and may take several calls.
 */
#include "engine/paint/pix_array_gc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/session/session.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

constexpr const char* LOC_EXPAND = "PIX_ARRAY_GC::_expandToInclude( const BBOX& exp_bbox )";
// addVectors reports under this location too, being a step of addForOnePlop.
constexpr const char* LOC_ADD_PLOP = "PIX_ARRAY_GC::addForOnePlop( Boolean *is_complete_ptr )";
constexpr const char* LOC_LOAD = "PIX_ARRAY_GC::loadInterior( PIX_VEC_LIST *, Boolean *)";
constexpr const char* LOC_DUPLICATE = "PIX_ARRAY_GC::duplicate( GEOM_COMP **geom_comp_ptr_ptr )";
constexpr const char* LOC_INIT = "PIX_ARRAY_GC::initForPlops( GEOM_INTERP *, GEOM_COMP *, long )";

// Width and height of a box as 64-bit counts.
std::int64_t area(const BBOX& b) { return std::int64_t{b.viewWidth()} * b.viewHeight(); }

}  // namespace

PIX_ARRAY_GC::PIX_ARRAY_GC(const ImplConstr& ic) : GEOM_COMP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // Only an object without a file starts with fresh boxes; one that comes from a file keeps what
    // its body holds.
    if (!viewFile()) {
        setBodyBBox(ARRAY_BOX_OFFSET, BBOX());
        setBodyBBox(PAINTED_BOX_OFFSET, BBOX());
    }
}

PIX_ARRAY_GC::~PIX_ARRAY_GC() {
    // An unloaded object's link is left alone. Otherwise the slot is cleared before the delete, so
    // that it never points at a dead array.
    if (!isUnloaded()) {
        PERSD_ARRAY* array = viewArray();
        setLinkAt(2, nullptr);
        delete array;
    }
}

// Null when slot 2 is empty or holds an object of another class; callers test for it.
PERSD_ARRAY* PIX_ARRAY_GC::viewArray() const noexcept { return dynamic_cast<PERSD_ARRAY*>(viewLinkSlot(2).object); }

// ---------------------------------------------------------------------------
// The array

void PIX_ARRAY_GC::_releaseArray() {
    PERSD_ARRAY* array = viewArray();
    setLinkAt(2, nullptr);
    delete array;
    // Both boxes go with the array, otherwise the array box would claim bytes that no longer
    // exist.
    setBodyBBox(ARRAY_BOX_OFFSET, BBOX());
    setBodyBBox(PAINTED_BOX_OFFSET, BBOX());
}

void PIX_ARRAY_GC::_fillArray(int value) {
    if (PERSD_ARRAY* array = viewArray()) {
        std::memset(array->viewElements(), value, static_cast<std::size_t>(area(viewArrayBox())));
    }
}

// Makes sure the array covers exp_bbox, growing the box to the union of both. Growing replaces the
// array by a zeroed one, so earlier coverage is lost and callers have to expand before they add. A
// box 0 to 9 each way asked for 5 to 14 becomes 0 to 14, which is 15 x 15 = 225 bytes.
void PIX_ARRAY_GC::_expandToInclude(const BBOX& exp_bbox) {
    ENGINE_ROUTINE;
    BBOX box = viewArrayBox();
    BBOX inside;
    exp_bbox.intersect(box, inside);
    // The intersection equals exp_bbox only when the present box contains it entirely; then the
    // array and its contents stay.
    if (viewArray() && !exp_bbox.isEmpty() && inside == exp_bbox) return;
    if (viewArray() && exp_bbox.isEmpty()) return;
    PERSD_ARRAY* old = viewArray();
    setLinkAt(2, nullptr);
    delete old;
    box.expandToInclude(exp_bbox);
    setBodyBBox(ARRAY_BOX_OFFSET, box);
    const std::int64_t bytes = area(box);
    if (bytes <= 0) return;
    PERSD_ARRAY* array = nullptr;
    // The element count is passed as an int32, so a larger area is not tried and ends as out of
    // memory below.
    if (bytes <= INT32_MAX) {
        array = new (std::nothrow) PERSD_ARRAY(1, static_cast<std::int32_t>(bytes),
                                               ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE,
                                                                    PERSD_ARRAY::LINK_SIZE));
    }
    if (!array || statusFailed()) {
        // Whatever error the allocation raised is replaced by the single out-of-memory report, and
        // the box is emptied because no array stands behind it.
        if (statusFailed()) clearError();
        delete array;
        setBodyBBox(ARRAY_BOX_OFFSET, BBOX());
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPAND);
        return;
    }
    std::memset(array->viewElements(), 0, static_cast<std::size_t>(bytes));
    setLinkAt(2, array);
}

// ---------------------------------------------------------------------------
// Plops

void PIX_ARRAY_GC::initForPlops(GEOM_INTERP* interpreter, GEOM_COMP* shape, std::int32_t factor) {
    ENGINE_ROUTINE;
    interpreter_ = interpreter;
    shape_ = shape;
    // addVectors divides by the factor, so zero and negative values become 1.
    factor_ = factor > 0 ? factor : 1;
    plotting_ = TRUE;
    // The list is taken afresh for every set of plops: the session's list
    // lives only as long as its session.
    pix_vec_list_ = given_list_;
    if (!pix_vec_list_ && theSession) {
        pix_vec_list_ = theSession->viewSharedPixVecList();
        if (statusFailed()) return;
    }
    if (!pix_vec_list_ || !interpreter_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_INIT);
        return;
    }
    // The list may hold vectors from an earlier user, so it is emptied and set to one byte per
    // pixel, the form that addVectors sums.
    pix_vec_list_->clear();
    pix_vec_list_->setPixelType(GRAY8);
    if (statusFailed()) return;
    pix_vec_list_->setScale(factor_);
    interpreter_->setShape(shape);
    interpreter_->initForInterpreting(factor_);
    BBOX op_box;
    interpreter_->viewOpBBox(op_box);
    interpreter_->setROI(op_box);
    // One dab at a time: the array holds the footprint around one point.
    BBOX tip;
    // The footprint is measured at the point (0, 0) because only its size counts here. A tip 7
    // wide and 5 high gives the box 0 to 6 by 0 to 4, 35 bytes; addForOnePlop moves it to the
    // dab's place later.
    interpreter_->viewAffectedBBox(LONG_POINT(0, 0), tip);
    const std::int32_t w = tip.isEmpty() ? 0 : tip.viewWidth(), h = tip.isEmpty() ? 0 : tip.viewHeight();
    const BBOX wanted = interpreter_->onePlopAtATime ? BBOX(0, 0, w - 1, h - 1)
                                               : BBOX(0, 0, op_box.right - op_box.left, op_box.bottom - op_box.top);
    // A whole stroke laid at once fills the array from the stroke's box,
    // wherever its first dab lies.
    stroke_origin_ = interpreter_->onePlopAtATime ? BBOX() : op_box;
    _expandToInclude(wanted);
}

// Adds each vector's coverage to the array, clipped to it, with one array byte for every factor_
// picture units across and down. The array box must already have its final origin, because rows
// and columns are counted from it.
void PIX_ARRAY_GC::addVectors(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    PERSD_ARRAY* array = viewArray();
    const BBOX box = viewArrayBox();
    const std::int32_t f = factor_;
    const std::int32_t row_length = box.viewWidth() / f;
    const std::int32_t rows = box.viewHeight();
    std::uint8_t* bytes = array ? array->viewElements() : nullptr;
    PIX_VEC* vec = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&vec, &found); found; list->viewNext(&vec, &found)) {
        const Otype kind = vec->viewKind();
        // The kind is tested before the array, so a bad vector is reported even when there are no
        // bytes to add to.
        if (kind < 2 || kind > 5) {
            reportError(PIX_ARRAY_BAD_PIX_VEC, "Bad pix vec type", LOC_ADD_PLOP);
            return;
        }
        if (!bytes || row_length <= 0) continue;
        const std::int64_t row = (std::int64_t{vec->viewY()} - box.top) / f;
        // The test against the top is made on y itself, because division truncates toward zero:
        // with f = 4, one line above the box would give row 0. rows is the undivided height, which
        // still keeps the index within the array's bytes.
        if (vec->viewY() < box.top || row >= rows) continue;  // clipped to the array
        const std::int64_t column0 = (std::int64_t{vec->viewX()} - box.left) / f;
        // Kinds 2 and 3 add a single pixel, kinds 4 and 5 as many as they count.
        const std::int32_t n = kind <= 3 ? 1 : vec->viewCount();
        const std::uint8_t* from = vec->viewDataPtr();
        for (std::int32_t i = 0; i < n && from; ++i) {
            const std::int64_t column = column0 + i;
            if (vec->viewX() < box.left && column0 + i < 0) continue;
            if (column < 0 || column >= row_length) continue;
            std::uint8_t& to = bytes[row * row_length + column];
            // Summed as int and capped, so overlapping coverage saturates and does not wrap: 200 +
            // 100 is stored as 255, not 44.
            const int sum = to + from[std::ptrdiff_t{i} * vec->viewStride()];
            to = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
        }
    }
}

// Rebuilds the array for the next plop. The interpreter may need several passes to deliver it, as
// the vector list can fill up; every pass adds to the same array and widens the painted box. Any
// failure ends the whole set of plops.
void PIX_ARRAY_GC::addForOnePlop(Boolean* is_complete_ptr) {
    ENGINE_ROUTINE;
    if (!pix_vec_list_ || !interpreter_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ADD_PLOP);
        return;
    }
    _fillArray(0);
    setBodyBBox(PAINTED_BOX_OFFSET, BBOX());
    bool origin_set = false;
    for (;;) {
        pix_vec_list_->clear();
        interpreter_->interpretGeom(pix_vec_list_, is_complete_ptr, FALSE);
        if (statusFailed()) break;
        BBOX painted = viewPaintedBox();
        painted.expandToInclude(pix_vec_list_->viewBBox());
        setBodyBBox(PAINTED_BOX_OFFSET, painted);
        // The origin is fixed at the first pass that paints something, before its vectors are
        // added. Moving it later would shift the coverage already stored.
        if (!origin_set && !painted.isEmpty()) {
            // The array's origin, once for the plop.
            BBOX box = viewArrayBox();
            const std::int32_t w = box.right - box.left, h = box.bottom - box.top;
            const BBOX& from = stroke_origin_.isEmpty() ? painted : stroke_origin_;
            // Only the position changes, so the box still matches the allocation. The arguments
            // run top, left, right, bottom: a 7 x 5 box first painted at left 40, top 12 becomes
            // 40 to 46 by 12 to 16.
            box = BBOX(from.top, from.left, from.left + w, from.top + h);
            setBodyBBox(ARRAY_BOX_OFFSET, box);
            origin_set = true;
        }
        addVectors(pix_vec_list_);
        if (statusFailed()) break;
        // Room left in the list means that the pass was not cut short; a full list is emptied and
        // the interpreter asked for more.
        if (pix_vec_list_->viewBucketFree() > 0) return;
    }
    openLevel();
    // This drops the interpreter and the list, so a further addForOnePlop reports an invalid
    // invocation until initForPlops is called again.
    endPlops();
}

void PIX_ARRAY_GC::endPlops() {
    plotting_ = FALSE;
    if (interpreter_) {
        // The interpreter is told to end while the pointer is still held. Its one-plop flag is
        // cleared too, so it has to be set again before the next initForPlops that wants single
        // dabs.
        interpreter_->endInterpreting();
        interpreter_->onePlopAtATime = FALSE;
    }
    interpreter_ = nullptr;
    shape_ = nullptr;
    // The list is only forgotten, not deleted: it was given from outside or belongs to the
    // session.
    pix_vec_list_ = nullptr;
    _releaseArray();
}

// ---------------------------------------------------------------------------
// The shape

void PIX_ARRAY_GC::viewCentroid(LONG_POINT& centroid) {
    const BBOX b = viewPaintedBox();
    // The sum is made in 64 bits, as two large coordinates can exceed an int32. Left 10 and right
    // 15 give 12.
    centroid.x = static_cast<std::int32_t>((std::int64_t{b.left} + b.right) / 2);
    centroid.y = static_cast<std::int32_t>((std::int64_t{b.top} + b.bottom) / 2);
}

// The buffer must hold width x height bytes of the box, rows packed without gaps. Bytes outside
// the painted part are zero, also when there is no array.
void PIX_ARRAY_GC::viewMaskBytes(void*, std::uint8_t* buffer, const BBOX& box) {
    if (!buffer || box.isEmpty()) return;
    std::memset(buffer, 0, static_cast<std::size_t>(area(box)));
    PERSD_ARRAY* array = viewArray();
    if (!array) return;
    const BBOX a = viewArrayBox();
    BBOX part;
    viewPaintedBox().intersect(box, part);
    part.intersect(a, part);
    if (part.isEmpty()) return;
    for (std::int32_t y = part.top; y <= part.bottom; ++y) {
        // Each side counts from its own box. For y = 3 and part.left = 5, an array box at left 4,
        // top 2 and width 10 is read from byte 1 x 10 + 1 = 11.
        std::memcpy(buffer + (std::int64_t{y} - box.top) * box.viewWidth() + (part.left - box.left),
                    array->viewElements() + (std::int64_t{y} - a.top) * a.viewWidth() + (part.left - a.left),
                    static_cast<std::size_t>(part.viewWidth()));
    }
}

void PIX_ARRAY_GC::initForLoadInterior(int reduce_fact) {
    GEOM_COMP::initForLoadInterior(reduce_fact);
    // Both flags have to be cleared before each new load; loadInterior reports an error when
    // called again after it has finished.
    load_started_ = FALSE;
    load_finished_ = FALSE;
}

// Gives the painted coverage inside the loader's box to the list, row by row. When the list is
// full it returns with is_complete FALSE and keeps its place in the members, so the caller uses up
// the list and calls again. Each call empties the list first.
void PIX_ARRAY_GC::loadInterior(PIX_VEC_LIST* list, Boolean* is_complete) {
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    const std::int32_t f = list->viewScale() > 0 ? list->viewScale() : 1;
    const BBOX a = viewArrayBox();
    const std::int32_t row_length = a.viewWidth() / f;
    list->clear();
    if (!load_started_) {
        load_started_ = TRUE;
        if (load_finished_) {
            reportError(PIX_ARRAY_NOT_INITIALIZED, "loadInterior(...) has not been initialized", LOC_LOAD);
            return;
        }
        BBOX load;
        viewPaintedBox().intersect(viewLoaderBox(INTERIOR_LOADER), load);
        if (load.isEmpty() || !viewArray()) {
            load_finished_ = TRUE;
            return;
        }
        const float r = 1.0f / static_cast<float>(f);
        auto reduce = [r](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * r); };
        // Rows and columns are reduced separately from their origins. With f = 4, an array from 0
        // and a load box 8 to 19 across and 10 to 21 down, rows 2 to 5 are read from column 2,
        // each 5 - 1 - 2 + 1 = 3 bytes wide.
        next_row_ = reduce(load.top) - reduce(a.top);
        last_row_ = reduce(load.bottom) - reduce(a.top);
        row_y_ = reduce(load.top);
        // Kept in picture units, unlike the reduced row_y_, which is multiplied by f when the row
        // is added.
        row_x_ = load.left;
        row_width_ = reduce(load.right) - reduce(load.left) + 1;
        column_offset_ = reduce(load.left) - reduce(a.left);
        done_in_row_ = 0;
    } else if (load_finished_) {
        reportError(PIX_ARRAY_NOT_INITIALIZED, "loadInterior(...) has not been initialized", LOC_LOAD);
        return;
    }
    PERSD_ARRAY* array = viewArray();
    const std::int64_t array_bytes = area(a);
    while (next_row_ <= last_row_) {
        // The row, or the part of it that a former call could not take.
        const std::int32_t x = row_x_ + done_in_row_ * f;
        const std::int32_t width = row_width_ - done_in_row_;
        PIX_ROW* row = nullptr;
        Boolean overflowed = FALSE;
        list->addPixRow(x, row_y_ * f, width, &row, overflowed);
        if (statusFailed()) {
            // Clearing the flag makes the next call start over from the first row.
            load_started_ = FALSE;
            return;
        }
        const std::int32_t got = row ? row->viewCount() : 0;
        const std::int64_t at = std::int64_t{next_row_} * row_length + column_offset_ + done_in_row_;
        if (row && got > 0 && array && at >= 0 && at + got <= array_bytes) {
            const std::uint8_t* from = array->viewElements() + at;
            // GRAY8 rows have the array's own format and are copied directly; other pixel types go
            // through the row's mask conversion.
            if (list->viewPixelType() == GRAY8) {
                std::memcpy(row->viewDataPtr(), from, static_cast<std::size_t>(got));
            } else {
                row->storeMaskBytes(0, got, from);
            }
            if (statusFailed()) {
                load_started_ = FALSE;
                return;
            }
        }
        if (got < width) {
            done_in_row_ += got;
            *is_complete = FALSE;
            return;
        }
        done_in_row_ = 0;
        ++next_row_;
        ++row_y_;
        // The row itself went in whole, so the next call begins with a new one. After the last row
        // an overflow no longer matters and the load is finished.
        if (overflowed && next_row_ <= last_row_) {
            *is_complete = FALSE;
            return;
        }
    }
    load_finished_ = TRUE;
}

// ---------------------------------------------------------------------------
// Copies

void PIX_ARRAY_GC::copyTo(GEOM_COMP* target) {
    ENGINE_ROUTINE;
    if (auto* other = dynamic_cast<PIX_ARRAY_GC*>(target); other && other != this) {
        const BBOX a = viewArrayBox();
        // Only the byte count decides whether the target's array can be reused: 4 x 6 and 3 x 8
        // both take 24 bytes. The target's box is set below in either case.
        if (area(other->viewArrayBox()) != area(a) || !other->viewArray()) {
            PERSD_ARRAY* old = other->viewArray();
            other->setLinkAt(2, nullptr);
            delete old;
            // With an empty box _expandToInclude allocates exactly a, not its union with the
            // target's former box.
            other->setBodyBBox(ARRAY_BOX_OFFSET, BBOX());
            if (viewArray()) {
                other->_expandToInclude(a);
                if (statusFailed()) return;
            }
        }
        other->setBodyBBox(ARRAY_BOX_OFFSET, a);
        other->setBodyBBox(PAINTED_BOX_OFFSET, viewPaintedBox());
        if (viewArray() && other->viewArray()) {
            std::memcpy(other->viewArray()->viewElements(), viewArray()->viewElements(),
                        static_cast<std::size_t>(area(a)));
        }
    }
    // Done for any target, so one of another class still gets the GEOM_COMP part. A failed
    // allocation above returns before it.
    GEOM_COMP::copyTo(target);
}

void PIX_ARRAY_GC::duplicate(GEOM_COMP** geom_comp_ptr_ptr, OP_RASTER_MGR* mgr, Boolean* is_new) {
    ENGINE_ROUTINE;
    *geom_comp_ptr_ptr = nullptr;
    Boolean made = FALSE;
    auto* copy = _duplicateWith<PIX_ARRAY_GC>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) PIX_ARRAY_GC(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (is_new) *is_new = made;
    if (!copy) return;
    // Only a newly made copy is filled; an object that was already there is handed back as it is.
    if (made) {
        copyTo(copy);
        if (statusFailed()) {
            openLevel();
            // The half-filled copy is deleted and the result stays null, although is_new may
            // already be TRUE, so callers have to go by the pointer.
            delete copy;
            return;
        }
    }
    *geom_comp_ptr_ptr = copy;
}

void registerPixArrayClass() {
    PERS_CLASS_FACTORY::registerClass(
        PIX_ARRAY_GC::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            // The given ImplConstr is passed on so that the constructor can tell a stored object
            // from a new one.
            return new (std::nothrow) PIX_ARRAY_GC(ic);
        });
}
