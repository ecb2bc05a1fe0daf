/*
 * Builds, copies, compares and interpolates the small persistent records that describe how a shape
 * was transformed. A record holds its parameters as floats in its stored body, and viewMatrix
 * turns them into a 3x3 matrix for a fraction t, starting from the identity. The record kinds
 * share one copy path, _duplicateRecord, and differ in the callable that builds the new object.
 * TRANSFORM_OBJECT_LIST keeps the records in order, merges neighbouring scale records as they are
 * added, and deletes those that belong to no file. A perspective record also needs its cached_box
 * filled in before viewMatrix is called, otherwise the answer stays the identity.
 */
#include "engine/geometry/base/transform_object.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/matrix3x3.h"

namespace {

constexpr const char* LOC_BASE_DUPLICATE = "TRANSFORM_OBJECT::duplicate( TRANSFORM_OBJECT ** )";
constexpr const char* LOC_BASE_MATRIX = "TRANSFORM_OBJECT::viewMatrix( const float *, float[3][3] )";
constexpr const char* LOC_ROTATE_DUPLICATE = "ROTATE_OBJECT::duplicate( ROTATE_OBJECT ** )";
constexpr const char* LOC_SCALE_DUPLICATE = "SCALE_OBJECT::duplicate( SCALE_OBJECT ** )";
constexpr const char* LOC_SHEAR_DUPLICATE = "SHEAR_OBJECT::duplicate( SHEAR_OBJECT ** )";
constexpr const char* LOC_FLIP_DUPLICATE = "FLIP_OBJECT::duplicate( FLIP_OBJECT ** )";
constexpr const char* LOC_PERSPECTIVE_DUPLICATE = "PERSPECTIVE_OBJECT::duplicate( PERSPECTIVE_OBJECT ** )";
constexpr const char* LOC_LIST_DUPLICATE = "TRANSFORM_OBJECT_LIST::duplicate( TRANSFORM_OBJECT_LIST ** )";

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
// The float twins serve the last correction in the constructors, which is made on the value
// already rounded to float. The double constants above serve the range tests and fmod.
constexpr float TWO_PI_F = 6.2831855f;
constexpr float PI_F = 3.1415927f;
// How far a stored corner may lie from a corner of the reference box and
// still count as not moved.
constexpr float CORNER_TOLERANCE = 0.5f;

// An object that was never in a file: it belongs to whoever holds it.
bool isInMemoryOnly(const PERS_OBJECT* object) {
    // deleteMembers and destroy use this test to decide what they may delete. One sign of a file
    // is enough to spare the object: a file pointer, the unloaded state, or an id other than -1.
    return !object->viewFile() && !object->isUnloaded() && object->viewId() == -1;
}

// Two empty boxes count as equal whatever numbers they hold, so perspective records with unset
// boxes can still compare as the same.
bool sameBoxes(const FLOAT_BBOX& a, const FLOAT_BBOX& b) {
    if (a.isEmpty() && b.isEmpty()) return true;
    return a == b;
}

// The limit is inclusive and applies to each axis alone: a corner 0.5 off in both x and y still
// counts as not moved.
bool near(const FLOAT_POINT& p, float x, float y) {
    return std::fabs(p.x - x) <= CORNER_TOLERANCE && std::fabs(p.y - y) <= CORNER_TOLERANCE;
}

// from + (to - from) t.
FLOAT_POINT towards(float from_x, float from_y, const FLOAT_POINT& to, float t) {
    return FLOAT_POINT(from_x + (to.x - from_x) * t, from_y + (to.y - from_y) * t);
}

}  // namespace

// ---------------------------------------------------------------------------
// TRANSFORM_OBJECT

TRANSFORM_OBJECT::TRANSFORM_OBJECT(const ImplConstr& ic) : PERS_OBJECT(ic) {}

// Reports the error and leaves *out as it was, so a caller has to look at the status before using
// the pointer.
void TRANSFORM_OBJECT::duplicate(TRANSFORM_OBJECT**, OP_RASTER_MGR*, Boolean*) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_BASE_DUPLICATE);
}

void TRANSFORM_OBJECT::viewMatrix(const float*, float m[3][3]) {
    ENGINE_ROUTINE;
    // The matrix is filled before the error is reported, so a caller that goes on regardless reads
    // an identity and not uninitialised floats.
    setIdentity3x3(m);
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_BASE_MATRIX);
}

Boolean TRANSFORM_OBJECT::isPerspective() const { return FALSE; }

// The base answer is FALSE even when a record is compared with itself; a record kind has to
// override this to be able to match.
Boolean TRANSFORM_OBJECT::isSameAs(const TRANSFORM_OBJECT*) const { return FALSE; }

// FALSE tells addTransform that nothing was merged, so the new record is appended and stays alive.
Boolean TRANSFORM_OBJECT::absorb(TRANSFORM_OBJECT**) { return FALSE; }

// The template body can live in this source file because the duplicate methods that instantiate it
// are here too. A derived class in another source file could not use it without moving the
// definition to the header.
template <class T, class MAKE>
void TRANSFORM_OBJECT::_duplicateRecord(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new,
                                        const char* location, MAKE make) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    // The result goes through the local flag first, so that a null is_new is accepted and neither
    // output changes when no copy could be made.
    T* copy = _duplicateWith<T>(mgr, &made, location, make);
    if (!copy) return;
    if (is_new) *is_new = made;
    *out = copy;
}

// ---------------------------------------------------------------------------
// ROTATE_OBJECT

ROTATE_OBJECT::ROTATE_OBJECT(const ImplConstr& ic) : TRANSFORM_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // VERSION_CONTROL is given this class's own id and sizes, which are the same ones the
    // duplicate lambda passes to ImplConstr::detached. A change of body layout has to keep both in
    // step.
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Delegates to the plain constructor, so the base and version checks have run before the angle is
// written. If they failed, the body is not touched.
ROTATE_OBJECT::ROTATE_OBJECT(float angle, const ImplConstr& ic) : ROTATE_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    double a = angle;
    // fmod keeps the sign of its first argument and leaves a size below 2 pi, so a single shift by
    // 2 pi afterwards is enough. An angle of 10 becomes 3.7168147 here and then -2.5663708; an
    // angle of -4 skips this step and becomes 2.2831855.
    if (std::fabs(a) > TWO_PI) a = std::fmod(a, TWO_PI);
    float stored = static_cast<float>(a);
    if (stored > PI) {
        stored -= TWO_PI_F;
    } else if (stored <= -PI) {
        stored += TWO_PI_F;
    }
    setBodyFloat(PARAM_OFFSET, stored);
}

void ROTATE_OBJECT::duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateRecord<ROTATE_OBJECT>(out, mgr, is_new, LOC_ROTATE_DUPLICATE, [this] {
        auto* copy = new (std::nothrow) ROTATE_OBJECT(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
        // The stored angle is written straight into the body and does not pass through the angle
        // constructor, which could shift it. The copy therefore holds the same float as the
        // source, and isSameAs, which compares exactly, finds them equal.
        if (copy && !statusFailed()) copy->setBodyFloat(PARAM_OFFSET, viewAngle());
        return copy;
    });
}

void ROTATE_OBJECT::viewMatrix(const float* t, float m[3][3]) {
    setIdentity3x3(m);
    // The angle is scaled, not the matrix entries, so each fraction is a true rotation that keeps
    // lengths. For a stored angle of pi/2 and t = 0.5 the turn is pi/4 and the four entries are
    // about 0.7071 in size.
    const float b = viewAngle() * *t;
    m[0][0] = std::cos(b);
    m[0][1] = -std::sin(b);
    m[1][0] = std::sin(b);
    m[1][1] = std::cos(b);
}

Boolean ROTATE_OBJECT::isSameAs(const TRANSFORM_OBJECT* other) const {
    auto* o = dynamic_cast<const ROTATE_OBJECT*>(other);
    // The cast yields null for a null pointer or another record kind. The class id test then also
    // turns down an object of a derived class with its own id. Angles are compared exactly,
    // without a tolerance.
    return o && o->viewClassId() == viewClassId() && o->viewAngle() == viewAngle() ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// SCALE_OBJECT

SCALE_OBJECT::SCALE_OBJECT(const ImplConstr& ic) : TRANSFORM_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A record being loaded has a file, and its body must not be overwritten with defaults. A new
    // one gets factors of 1, because zero factors would collapse the shape at t = 1.
    if (statusFailed() || viewFile()) return;
    setBodyFloat(PARAM_OFFSET, 1.0f);
    setBodyFloat(PARAM_OFFSET + 4, 1.0f);
}

SCALE_OBJECT::SCALE_OBJECT(float x, float y, const ImplConstr& ic) : SCALE_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setBodyFloat(PARAM_OFFSET, x);
    setBodyFloat(PARAM_OFFSET + 4, y);
}

void SCALE_OBJECT::duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateRecord<SCALE_OBJECT>(out, mgr, is_new, LOC_SCALE_DUPLICATE, [this] {
        // The value constructor stores the factors unchanged, so it can be used for the copy; it
        // first writes the defaults of 1 and then replaces them.
        return new (std::nothrow)
            SCALE_OBJECT(viewX(), viewY(), ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
}

void SCALE_OBJECT::viewMatrix(const float* t, float m[3][3]) {
    setIdentity3x3(m);
    // Each factor moves in a straight line from 1 to its stored value: a factor of 3 gives 2 at t
    // = 0.5, and a factor of -1 gives 0 there, which flattens the shape at that moment.
    m[0][0] = (viewX() - 1.0f) * *t + 1.0f;
    m[1][1] = (viewY() - 1.0f) * *t + 1.0f;
}

Boolean SCALE_OBJECT::isSameAs(const TRANSFORM_OBJECT* other) const {
    auto* o = dynamic_cast<const SCALE_OBJECT*>(other);
    return o && o->viewClassId() == viewClassId() && o->viewX() == viewX() && o->viewY() == viewY() ? TRUE
                                                                                                    : FALSE;
}

// Changes this record in place and leaves the next one alive for the caller to delete. The merged
// record matches the pair at t = 0 and t = 1 but not between: factors 2 and 3 become 6, which
// gives 3.5 at t = 0.5, while the two separate records would give 1.5 times 2, which is 3.
Boolean SCALE_OBJECT::absorb(TRANSFORM_OBJECT** next_ptr) {
    auto* next = next_ptr ? dynamic_cast<SCALE_OBJECT*>(*next_ptr) : nullptr;
    if (!next || next->viewClassId() != CLASS_ID) return FALSE;
    setBodyFloat(PARAM_OFFSET, viewX() * next->viewX());
    setBodyFloat(PARAM_OFFSET + 4, viewY() * next->viewY());
    return TRUE;
}

// ---------------------------------------------------------------------------
// SHEAR_OBJECT

SHEAR_OBJECT::SHEAR_OBJECT(const ImplConstr& ic) : TRANSFORM_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SHEAR_OBJECT::SHEAR_OBJECT(float x, float y, const ImplConstr& ic) : SHEAR_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setBodyFloat(PARAM_OFFSET, x);
    setBodyFloat(PARAM_OFFSET + 4, y);
}

void SHEAR_OBJECT::duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateRecord<SHEAR_OBJECT>(out, mgr, is_new, LOC_SHEAR_DUPLICATE, [this] {
        return new (std::nothrow)
            SHEAR_OBJECT(viewX(), viewY(), ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
}

void SHEAR_OBJECT::viewMatrix(const float* t, float m[3][3]) {
    setIdentity3x3(m);
    // One record shears along one axis. With x = 0.5 and y = 0.2 the y value has no effect on the
    // matrix, although isSameAs still compares it and duplicate still copies it.
    if (viewX() != 0.0f) {
        m[0][1] = viewX() * *t;
    } else {
        m[1][0] = viewY() * *t;
    }
}

Boolean SHEAR_OBJECT::isSameAs(const TRANSFORM_OBJECT* other) const {
    auto* o = dynamic_cast<const SHEAR_OBJECT*>(other);
    return o && o->viewClassId() == viewClassId() && o->viewX() == viewX() && o->viewY() == viewY() ? TRUE
                                                                                                    : FALSE;
}

// ---------------------------------------------------------------------------
// FLIP_OBJECT

FLIP_OBJECT::FLIP_OBJECT(const ImplConstr& ic) : TRANSFORM_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

FLIP_OBJECT::FLIP_OBJECT(float angle, const ImplConstr& ic) : FLIP_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    double a = angle;
    // A mirror line at angle a is the same line at a plus pi, so reducing by pi loses nothing. An
    // angle of 4 is stored as 0.8584073, and -0.5 is raised to 2.6415927 by the shift below.
    if (std::fabs(a) > PI) a = std::fmod(a, PI);
    float stored = static_cast<float>(a);
    if (stored < 0.0f) stored += PI_F;
    setBodyFloat(PARAM_OFFSET, stored);
}

void FLIP_OBJECT::duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateRecord<FLIP_OBJECT>(out, mgr, is_new, LOC_FLIP_DUPLICATE, [this] {
        auto* copy = new (std::nothrow) FLIP_OBJECT(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
        // As with the rotation, the stored float is copied directly and is not reduced again.
        if (copy && !statusFailed()) copy->setBodyFloat(PARAM_OFFSET, viewAngle());
        return copy;
    });
}

void FLIP_OBJECT::viewMatrix(const float* t, float m[3][3]) {
    setIdentity3x3(m);
    const float a = viewAngle();
    const float s = std::sin(a), c = std::cos(a);
    const float s2 = s * s, c2 = c * c;
    // e is the factor applied across the mirror line, while lengths along the line stay as they
    // are. It runs from 1 at t = 0 through 0 at t = 0.5, where the shape is flattened onto the
    // line, to -1 at t = 1. For a line at angle 0 the matrix is diagonal with entries 1 and e.
    const float e = 1.0f - 2.0f * *t;
    m[0][0] = e * s2 + c2;
    m[0][1] = c * s * (1.0f - e);
    m[1][0] = m[0][1];
    m[1][1] = s2 + e * c2;
}

Boolean FLIP_OBJECT::isSameAs(const TRANSFORM_OBJECT* other) const {
    auto* o = dynamic_cast<const FLIP_OBJECT*>(other);
    return o && o->viewClassId() == viewClassId() && o->viewAngle() == viewAngle() ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// PERSPECTIVE_OBJECT

PERSPECTIVE_OBJECT::PERSPECTIVE_OBJECT(const ImplConstr& ic) : TRANSFORM_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PERSPECTIVE_OBJECT::PERSPECTIVE_OBJECT(const FLOAT_POINT& top_left, const FLOAT_POINT& top_right,
                                       const FLOAT_POINT& bottom_left, const FLOAT_POINT& bottom_right,
                                       const FLOAT_BBOX& reference, const FLOAT_BBOX& shape_box, const ImplConstr& ic)
    : PERSPECTIVE_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The order of these four is the index order that viewCorner, duplicate and viewMatrix rely
    // on: top-left, top-right, bottom-left, bottom-right.
    setCorner(0, top_left);
    setCorner(1, top_right);
    setCorner(2, bottom_left);
    setCorner(3, bottom_right);
    setBox(REFERENCE_OFFSET, reference);
    setBox(SHAPE_BOX_OFFSET, shape_box);
}

FLOAT_POINT PERSPECTIVE_OBJECT::viewCorner(int i) const noexcept {
    // Corner 2, for example, starts at byte 28, with its flag there, x at 32 and y at 36. The
    // index is not checked; 4 would land on the reference box at byte 52.
    const std::size_t at = CORNER_OFFSET + static_cast<std::size_t>(i) * 12;
    FLOAT_POINT p(viewBodyFloat(at + 4), viewBodyFloat(at + 8));
    p.flag = viewBodyInt16(at);
    return p;
}

void PERSPECTIVE_OBJECT::setCorner(int i, const FLOAT_POINT& p) noexcept {
    const std::size_t at = CORNER_OFFSET + static_cast<std::size_t>(i) * 12;
    setBodyInt16(at, p.flag);
    // The two bytes between the flag and x are written as zero so that the stored body has no
    // undefined content.
    setBodyInt16(at + 2, 0);
    setBodyFloat(at + 4, p.x);
    setBodyFloat(at + 8, p.y);
}

FLOAT_BBOX PERSPECTIVE_OBJECT::viewBox(std::size_t offset) const noexcept {
    return FLOAT_BBOX(viewBodyFloat(offset), viewBodyFloat(offset + 4), viewBodyFloat(offset + 8),
                      viewBodyFloat(offset + 12));
}

void PERSPECTIVE_OBJECT::setBox(std::size_t offset, const FLOAT_BBOX& box) noexcept {
    // The stored order is top, left, right, bottom, and viewBox reads it back in the same order.
    // The two have to change together.
    setBodyFloat(offset, box.top);
    setBodyFloat(offset + 4, box.left);
    setBodyFloat(offset + 8, box.right);
    setBodyFloat(offset + 12, box.bottom);
}

void PERSPECTIVE_OBJECT::duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    _duplicateRecord<PERSPECTIVE_OBJECT>(out, mgr, is_new, LOC_PERSPECTIVE_DUPLICATE, [this] {
        // Corners pass with their flags and both boxes as stored. The cached box is not handed
        // over, so the copy needs its own before its matrix is asked for.
        return new (std::nothrow) PERSPECTIVE_OBJECT(viewCorner(0), viewCorner(1), viewCorner(2), viewCorner(3),
                                                     viewReferenceBox(), viewShapeBox(),
                                                     ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
}

void PERSPECTIVE_OBJECT::viewMatrix(const float* t_ptr, float m[3][3]) {
    ENGINE_ROUTINE;
    // Set first because each early return below depends on it: a record that cannot be
    // interpolated leaves the shape unchanged.
    setIdentity3x3(m);
    const float t = *t_ptr;
    const FLOAT_BBOX a = viewReferenceBox();
    const FLOAT_BBOX b = viewShapeBox();
    // A working copy, so that the adjustment below does not build up in the member when the matrix
    // is asked for again at another t.
    FLOAT_BBOX c = cached_box;

    // 1. The cached box takes the reference box's place within it.
    if (!(a == b)) {
        const float sx = c.viewWidth() / b.viewWidth(), sy = c.viewHeight() / b.viewHeight();
        // The old edges are saved because left and top are overwritten before right and bottom are
        // computed from them. With a recorded box from 0 to 100, a reference from 25 to 75 and a
        // cached box from 0 to 200, sx is 2 and the working box runs from 50 to 150.
        const float old_left = c.left, old_top = c.top;
        c.left = (a.left - b.left) * sx + old_left;
        c.right = (a.right - b.left) * sx + old_left;
        c.top = (a.top - b.top) * sy + old_top;
        c.bottom = (a.bottom - b.top) * sy + old_top;
    }
    // 2. (A recorded box of no size cannot place the cached box: identity.)
    if (a.isEmpty() || c.isEmpty() || !std::isfinite(c.left + c.right + c.top + c.bottom)) return;

    // 3. The two corners the perspective moved go from the reference box's
    // corners towards the stored ones.
    const FLOAT_POINT p1 = viewCorner(0), p2 = viewCorner(1), p3 = viewCorner(2), p4 = viewCorner(3);
    FLOAT_POINT q1, q2, q3, q4;
    bool placed = false;
    // This is the difference between the horizontal extents of the top and bottom edges. With the
    // top edge at x 20 to 80 and the bottom edge at 0 to 100, it is |(0 - 100) + 80 - 20| = 40.
    // height_change does the same for the vertical extents of the left and right edges.
    const float width_change = std::fabs((p3.x - p4.x) + p2.x - p1.x);
    const float height_change = std::fabs((p3.y - p4.y) + p2.y - p1.y);
    const bool p1_moved = !near(p1, a.left, a.top);
    // A change in width alone means that the top or bottom edge was resized. When both width and
    // height changed, neither branch applies and the matrix stays the identity.
    if (width_change >= CORNER_TOLERANCE && height_change < CORNER_TOLERANCE) {
        if (p1_moved && near(p3, a.left, a.bottom)) {  // the top edge
            // Each moved corner starts at the reference corner and reaches the stored one at t =
            // 1. For a reference box from 0 to 100 and a stored top edge from 20 to 80, t = 0.5
            // gives 10 to 90.
            q1 = towards(a.left, a.top, p1, t);
            q2 = towards(a.right, a.top, p2, t);
            q3 = p3;
            q4 = p4;
            placed = true;
        } else if (!p1_moved) {  // the bottom edge
            q1 = p1;
            q2 = p2;
            q3 = towards(a.left, a.bottom, p3, t);
            q4 = towards(a.right, a.bottom, p4, t);
            placed = true;
        }
    } else if (width_change < CORNER_TOLERANCE) {
        // Height is not tested here, so a quadrilateral that hardly differs from the reference box
        // also arrives at this point. Its first corner has not moved, so it takes the right edge
        // branch and gives a map close to a plain box-to-box one.
        if (p1_moved && near(p2, a.right, a.top)) {  // the left edge
            q1 = towards(a.left, a.top, p1, t);
            q3 = towards(a.left, a.bottom, p3, t);
            q2 = p2;
            q4 = p4;
            placed = true;
        } else if (!p1_moved) {  // the right edge
            q2 = towards(a.right, a.top, p2, t);
            q4 = towards(a.right, a.bottom, p4, t);
            q1 = p1;
            q3 = p3;
            placed = true;
        }
    }
    if (!placed) return;

    // 4. From the reference box's frame into the cached box's.
    const float kx = c.viewWidth() / a.viewWidth(), ky = c.viewHeight() / a.viewHeight();
    // The corners are carried over by their relative place, so the map suits the shape's current
    // size. With a reference width of 100 and a working box from 0 to 200, a corner at x = 10 goes
    // to x = 20.
    for (FLOAT_POINT* q : {&q1, &q2, &q3, &q4}) q->set((q->x - a.left) * kx + c.left, (q->y - a.top) * ky + c.top);

    // 5. A quadrilateral that no projective map reaches leaves the identity.
    float h[3][3];
    rectToQuad3x3(q1, q2, q3, q4, c, h);
    // The failure is cleared because a degenerate quadrilateral is an expected outcome here and
    // must not stop the caller; m still holds the identity.
    if (statusFailed()) {
        clearError();
        return;
    }
    // The result is built in h and checked in full before it is copied, so m is either the
    // identity or a complete finite matrix, not a mixture.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(h[r][k])) return;
    copy3x3(m, h);
}

Boolean PERSPECTIVE_OBJECT::isSameAs(const TRANSFORM_OBJECT* other) const {
    auto* o = dynamic_cast<const PERSPECTIVE_OBJECT*>(other);
    if (!o || o->viewClassId() != viewClassId()) return FALSE;
    for (int i = 0; i < 4; ++i) {
        const FLOAT_POINT p = viewCorner(i), q = o->viewCorner(i);
        // Corner flags are left out of the comparison, and so is the cached box, which belongs to
        // the current interpolation and not to the recorded transform.
        if (p.x != q.x || p.y != q.y) return FALSE;
    }
    return sameBoxes(viewReferenceBox(), o->viewReferenceBox()) && sameBoxes(viewShapeBox(), o->viewShapeBox())
               ? TRUE
               : FALSE;
}

// ---------------------------------------------------------------------------
// TRANSFORM_OBJECT_LIST

TRANSFORM_OBJECT_LIST::TRANSFORM_OBJECT_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

TRANSFORM_OBJECT_LIST* TRANSFORM_OBJECT_LIST::create(const char* location) {
    return newDetachedList<TRANSFORM_OBJECT_LIST>(location);
}

// After a merge *record_ptr is null; after an append it still points to the record, now held by
// the list. On a failure the caller keeps a record it must deal with itself, as duplicate does
// below.
void TRANSFORM_OBJECT_LIST::addTransform(TRANSFORM_OBJECT** record_ptr) {
    ENGINE_ROUTINE;
    if (!record_ptr || !*record_ptr) return;
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    viewLast(&last, &found);
    if (statusFailed()) return;
    auto* last_record = found ? dynamic_cast<TRANSFORM_OBJECT*>(last) : nullptr;
    // Only the last record is asked, so the order of the transforms is kept. Scales of 2 and 3 in
    // a row become one record of 6, but scale, rotate, scale stays three records.
    if (last_record && last_record->absorb(record_ptr)) {
        delete *record_ptr;
        *record_ptr = nullptr;
        return;
    }
    addAtEnd(*record_ptr);
}

void TRANSFORM_OBJECT_LIST::duplicate(TRANSFORM_OBJECT_LIST** out, OP_RASTER_MGR* mgr, Boolean*) {
    ENGINE_ROUTINE;
    const ENTITY_TABLE_SUSPENSION suspended;  // every record is copied afresh
    TRANSFORM_OBJECT_LIST* copy = create(LOC_LIST_DUPLICATE);
    if (!copy) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // The walk moves the list's cursor, so the caller's position is saved here and restored on
    // both ways out.
    pushCursor();
    for (viewFirst(&member, &found); found && !statusFailed(); viewNext(&member, &found)) {
        auto* record = dynamic_cast<TRANSFORM_OBJECT*>(member);
        if (!record) {
            reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, LOC_LIST_DUPLICATE);
            break;
        }
        TRANSFORM_OBJECT* record_copy = nullptr;
        // The null is_new is allowed because _duplicateRecord tests it before writing.
        record->duplicate(&record_copy, mgr, nullptr);
        if (statusFailed()) break;
        copy->addTransform(&record_copy);
        if (statusFailed()) {
            openLevel();
            // addTransform did not take the record over, so it is deleted here; destroy would not
            // find it in the partial copy. If it had been absorbed the pointer would be null and
            // the delete would do nothing.
            delete record_copy;
            break;
        }
    }
    // Errors from the walk and from the loop body both end here. destroy runs last and frees the
    // records already added together with the list, and *out is not written.
    if (statusFailed()) {
        openLevel();
        popCursor();
        destroy(copy);
        return;
    }
    popCursor();
    *out = copy;
}

void TRANSFORM_OBJECT_LIST::deleteMembers() {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found && !statusFailed(); viewNext(&member, &found))
        if (member && isInMemoryOnly(member)) delete member;
    removeAll();
}

TRANSFORM_OBJECT* TRANSFORM_OBJECT_LIST::viewRecordAt(std::int32_t ordinal) {
    ENGINE_ROUTINE;
    // With three records, positions 0 to 2 pass. A position out of range gives null without an
    // error, so callers can probe past the end.
    if (ordinal < 0 || ordinal >= viewCount()) return nullptr;
    PERS_OBJECT* member = nullptr;
    viewAt(ordinal, &member);
    if (statusFailed()) return nullptr;
    return dynamic_cast<TRANSFORM_OBJECT*>(member);
}

void TRANSFORM_OBJECT_LIST::destroy(TRANSFORM_OBJECT_LIST* list) {
    ENGINE_ROUTINE;
    if (!list || !isInMemoryOnly(list)) return;
    // The records go first because they are reached through the list's nodes. Deleting the list by
    // itself would leave nothing pointing to them.
    list->deleteMembers();
    delete list;
}

// ---------------------------------------------------------------------------
// Registration

void registerTransformObjectClasses() {
    // Each entry pairs a class id with the plain constructor, which keeps the stored body of an
    // object that has a file. The two extra arguments are ignored, and a null comes back when
    // memory runs out. The base class is not registered, so a new record kind needs an entry of
    // its own here.
    PERS_CLASS_FACTORY::registerClass(TRANSFORM_OBJECT_LIST::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) TRANSFORM_OBJECT_LIST(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(ROTATE_OBJECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) ROTATE_OBJECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(SCALE_OBJECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SCALE_OBJECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(SHEAR_OBJECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SHEAR_OBJECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(FLIP_OBJECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) FLIP_OBJECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(PERSPECTIVE_OBJECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) PERSPECTIVE_OBJECT(ic);
                                      });
}
