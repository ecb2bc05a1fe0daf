// GEOM_COMP: the transform forms and their forwarding, the transform
// matrices, the recording of transform records and keyframe interpolation.
#include <cmath>
#include <new>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/transform_object.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;
// Smallest change worth a record, as a distance from the neutral value: 1 for a scale factor, 0
// for a shear factor or an angle in radians.
constexpr float RECORD_THRESHOLD = 0.01f;

}  // namespace

// ---------------------------------------------------------------------------
// Transform forms of the base

void GEOM_COMP::moveBy(const FLOAT_POINT&) {}
// The integer form goes through the float form, so in the base both leave the shape unchanged
// without an error, unlike the two-number form below.
void GEOM_COMP::moveBy(const LONG_POINT& delta) { moveBy(FLOAT_POINT(delta)); }
void GEOM_COMP::moveBy(std::int32_t, std::int32_t) { reportInvalidInvocation("GEOM_COMP::moveBy( long delta_x, long delta_y )"); }
void GEOM_COMP::moveTo(const LONG_POINT&) { reportInvalidInvocation("GEOM_COMP::moveTo( const LONG_POINT& new_position )"); }
void GEOM_COMP::moveTo(std::int32_t, std::int32_t) { reportInvalidInvocation("GEOM_COMP::moveTo( long new_x, long new_y )"); }

// The float-anchor forms of scale, shear, rotate and flip all forward to the integer-anchor form,
// so the anchor loses its fraction on the way. A shape that needs the exact anchor has to handle
// the float form itself.
void GEOM_COMP::scale(float x_factor, float y_factor, const FLOAT_POINT& anchor_point) {
    scale(x_factor, y_factor, toLongPoint(anchor_point));
}
void GEOM_COMP::scale(float, float, const LONG_POINT&) {
    reportInvalidInvocation("GEOM_COMP::scale( float x_factor, float y_factor, const LONG_POINT& anchor_point )");
}
void GEOM_COMP::scale(float, float) { reportInvalidInvocation("GEOM_COMP::scale( float x_factor, float y_factor )"); }

void GEOM_COMP::shear(float x_factor, float y_factor, const FLOAT_POINT& anchor_point) {
    shear(x_factor, y_factor, toLongPoint(anchor_point));
}
void GEOM_COMP::shear(float, float, const LONG_POINT&) {
    reportInvalidInvocation("GEOM_COMP::shear( float x_factor, float y_factor, const LONG_POINT& anchor_point )");
}
void GEOM_COMP::shear(float, float) { reportInvalidInvocation("GEOM_COMP::shear( float x_factor, float y_factor )"); }

void GEOM_COMP::rotate(float angle_in_radians, const FLOAT_POINT& anchor_point) {
    rotate(angle_in_radians, toLongPoint(anchor_point));
}
// Does nothing and reports nothing, whereas the matching forms of scale, shear and flip report an
// invalid invocation.
void GEOM_COMP::rotate(float, const LONG_POINT&) {}
void GEOM_COMP::rotate(float) { reportInvalidInvocation("GEOM_COMP::rotate( float angle_in_radians )"); }

void GEOM_COMP::flip(float flip_angle_in_radians, const FLOAT_POINT& anchor_point) {
    flip(flip_angle_in_radians, toLongPoint(anchor_point));
}
void GEOM_COMP::flip(float, const LONG_POINT&) {
    reportInvalidInvocation("GEOM_COMP::flip( float flip_angle_in_radians, const LONG_POINT& anchor_point )");
}
void GEOM_COMP::flip(float) { reportInvalidInvocation("GEOM_COMP::flip( float flip_angle_in_radians )"); }

void GEOM_COMP::bilinear(Boolean, float[6]) { reportInvalidInvocation("GEOM_COMP::bilinear( Boolean, float[6] )"); }
void GEOM_COMP::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    reportInvalidInvocation("GEOM_COMP::bilinear( const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT& )");
}
void GEOM_COMP::perspective(const float[3][3], LONG_POINT*, LONG_POINT*, LONG_POINT*, LONG_POINT*, const BBOX&) {
    reportInvalidInvocation("GEOM_COMP::perspective( const float[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* "
            "c3, const BBOX& )");
}
void GEOM_COMP::transform() { reportInvalidInvocation("GEOM_COMP::transform( )"); }

// ---------------------------------------------------------------------------
// Transform matrices

void GEOM_COMP::_scaleMatrix(float sx, float sy, const FLOAT_POINT& anchor, float m[3][3]) noexcept {
    setIdentity3x3(m);
    m[0][0] = sx;
    m[0][2] = anchor.x - anchor.x * sx;
    m[1][1] = sy;
    m[1][2] = anchor.y - anchor.y * sy;
}

void GEOM_COMP::_rotateMatrix(float angle, const FLOAT_POINT& anchor, float m[3][3]) noexcept {
    setIdentity3x3(m);
    const float c = std::cos(angle), s = std::sin(angle);
    m[0][0] = c;
    m[0][1] = -s;
    // This is the anchor minus the rotated anchor. For a quarter turn about (10, 0) the
    // translation is (10, -10), which takes (20, 0) to (10, 10) and keeps (10, 0) in place.
    m[0][2] = (1.0f - c) * anchor.x + s * anchor.y;
    m[1][0] = s;
    m[1][1] = c;
    m[1][2] = (1.0f - c) * anchor.y - s * anchor.x;
}

void GEOM_COMP::_shearMatrix(float shx, float shy, const FLOAT_POINT& anchor, float m[3][3]) noexcept {
    setIdentity3x3(m);
    // A zero factor leaves the identity entries untouched, so the translation stays a plain 0 and
    // not the -0 the product could give. For shx 0.5 and anchor.y 20 the translation is -10, so a
    // point at y 40 moves 10 in x and one at y 20 does not move.
    if (shx != 0.0f) {
        m[0][1] = shx;
        m[0][2] = -shx * anchor.y;
    }
    if (shy != 0.0f) {
        m[1][0] = shy;
        m[1][2] = -shy * anchor.x;
    }
}

float GEOM_COMP::_flipMatrix(float angle, const FLOAT_POINT& anchor, float m[3][3]) noexcept {
    const float b = std::fabs(angle) > PI ? static_cast<float>(TWO_PI - angle) : angle;
    const float c = std::cos(2.0f * b), s = std::sin(2.0f * b);
    setIdentity3x3(m);
    // Mirroring across a line at angle b uses the cosine and sine of 2b, and the third column
    // keeps the anchor on the mirror line. With b 0 and anchor (0, 10), m[1][1] is -1 and m[1][2]
    // is 20, so y 15 goes to 5 and x is kept.
    m[0][0] = c;
    m[0][1] = s;
    m[0][2] = anchor.x - (s * anchor.y + c * anchor.x);
    m[1][0] = s;
    m[1][1] = -c;
    m[1][2] = anchor.y - s * anchor.x + c * anchor.y;
    return b;
}

// ---------------------------------------------------------------------------
// Transform records

TRANSFORM_OBJECT_LIST* GEOM_COMP::viewTransformObjectList() const noexcept {
    // The cast gives null both for an empty slot and for an object of another class, so callers
    // see either a usable list or none.
    return dynamic_cast<TRANSFORM_OBJECT_LIST*>(viewLinkSlot(1).object);
}

void GEOM_COMP::setTransformObjectList(TRANSFORM_OBJECT_LIST* list) {
    ENGINE_ROUTINE;
    TRANSFORM_OBJECT_LIST* current = viewTransformObjectList();
    // Setting the list already held must not destroy it, or the link would point at a dead object.
    // Null only clears the link: the old list is not destroyed here.
    if (list && current != list) TRANSFORM_OBJECT_LIST::destroy(current);
    setFirstLink(list);
    fresh_records_ = list;
}

// More than a query: it stores the decision and creates the record list when recording is on and
// none exists. Suppression and importing come first and force FALSE; a current entity table forces
// TRUE. Otherwise an earlier TRUE stands, and a FALSE is examined again on each call, turning TRUE
// once the stored shape is not new in the open version.
Boolean GEOM_COMP::isRecordingTransforms() {
    ENGINE_ROUTINE;
    GEOMETRY_HOST* host = geometryState().host;
    Boolean importing = FALSE;
    if (!host || !host->viewCurrentPictureState(&importing)) return FALSE;  // no current picture: not recorded
    if (statusFailed()) return FALSE;
    Boolean decision = record_decision_;
    if (recording_suppressed_ || importing) {
        decision = FALSE;
    } else if (ENTITY_TABLE::viewCurrent()) {
        decision = TRUE;
    } else if (!decision && viewFile() && viewFile()->viewStore() && viewId() >= 0) {
        if (!viewFile()->viewStore()->isNewInOpenVersion(viewId())) decision = TRUE;
        if (statusFailed()) return FALSE;
    }
    // Made here so that the record methods, which all ask this first, can pass the list on without
    // testing it for null.
    if (decision && !viewTransformObjectList()) {
        TRANSFORM_OBJECT_LIST* list = TRANSFORM_OBJECT_LIST::create("GEOM_COMP::isRecordingTransforms( )");
        if (!list) return FALSE;
        setFirstLink(list);
        fresh_records_ = list;
    }
    record_decision_ = decision;
    return decision;
}

namespace {

// Adds a new record (null when it could not be made) to the shape's list.
void addRecord(TRANSFORM_OBJECT_LIST* list, TRANSFORM_OBJECT* record, const char* location) {
    ENGINE_ROUTINE;
    if (record && statusFailed()) {
        delete record;
        record = nullptr;
        clearError();
    }
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    list->addTransform(&record);
    if (statusFailed()) {
        openLevel();
        delete record;
    }
}

// Takes the class id and sizes from the record class itself, so a record cannot be built with
// another class's layout.
template <class T>
ImplConstr recordConstr() {
    return ImplConstr::detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE);
}

}  // namespace

void GEOM_COMP::recordScaleObj(float x_scale, float y_scale) {
    ENGINE_ROUTINE;
    if (!isRecordingTransforms() || statusFailed()) return;
    // Written as a negated comparison so that a NaN factor does not count as a change. Factors of
    // 1.005 and 1 are dropped; 1.02 in either direction is recorded.
    if (!(std::fabs(x_scale - 1.0f) > RECORD_THRESHOLD || std::fabs(y_scale - 1.0f) > RECORD_THRESHOLD)) return;
    addRecord(viewTransformObjectList(), new (std::nothrow) SCALE_OBJECT(x_scale, y_scale, recordConstr<SCALE_OBJECT>()),
              "GEOM_COMP::recordScaleObj(float x_scale, float y_scale)");
}

void GEOM_COMP::recordRotateObj(float rotate_angle) {
    ENGINE_ROUTINE;
    if (!isRecordingTransforms() || statusFailed()) return;
    if (!(std::fabs(rotate_angle) > RECORD_THRESHOLD)) return;
    addRecord(viewTransformObjectList(), new (std::nothrow) ROTATE_OBJECT(rotate_angle, recordConstr<ROTATE_OBJECT>()),
              "GEOM_COMP::recordRotateObj(float rotate_angle)");
}

// There is no threshold here, because a flip at angle 0 still mirrors the shape.
void GEOM_COMP::recordFlipObj(float flip_angle) {
    ENGINE_ROUTINE;
    if (!isRecordingTransforms() || statusFailed()) return;
    addRecord(viewTransformObjectList(), new (std::nothrow) FLIP_OBJECT(flip_angle, recordConstr<FLIP_OBJECT>()),
              "GEOM_COMP::recordFlipObj(float flip_angle)");
}

void GEOM_COMP::recordShearObj(float x_shear, float y_shear) {
    ENGINE_ROUTINE;
    if (!isRecordingTransforms() || statusFailed()) return;
    if (!(std::fabs(x_shear) > RECORD_THRESHOLD || std::fabs(y_shear) > RECORD_THRESHOLD)) return;
    addRecord(viewTransformObjectList(), new (std::nothrow) SHEAR_OBJECT(x_shear, y_shear, recordConstr<SHEAR_OBJECT>()),
              "GEOM_COMP::recordShearObj(float x_shear, float y_shear)");
}

void GEOM_COMP::recordPerspectiveObj(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2,
                                     const LONG_POINT& c3, const BBOX& source) {
    ENGINE_ROUTINE;
    if (!isRecordingTransforms() || statusFailed()) return;
    FLOAT_BBOX shape_box;
    // This is the shape's box at the moment of the call, so it matters whether a caller records
    // before or after changing the shape.
    viewBBox(shape_box);
    if (statusFailed()) return;
    const FLOAT_BBOX reference(static_cast<float>(source.top), static_cast<float>(source.left),
                               static_cast<float>(source.right), static_cast<float>(source.bottom));
    addRecord(viewTransformObjectList(),
              new (std::nothrow) PERSPECTIVE_OBJECT(FLOAT_POINT(c0), FLOAT_POINT(c1), FLOAT_POINT(c2), FLOAT_POINT(c3),
                                                    reference, shape_box, recordConstr<PERSPECTIVE_OBJECT>()),
              "GEOM_COMP::recordPerspectiveObj( LONG_POINT*, LONG_POINT*, LONG_POINT*, LONG_POINT*, const BBOX& )");
}

// ---------------------------------------------------------------------------
// Keyframe interpolation

void GEOM_COMP::composeInterpolatedMatrix(const float* t, TRANSFORM_OBJECT_LIST* from, TRANSFORM_OBJECT_LIST* to,
                                          float out[3][3]) {
    ENGINE_ROUTINE;
    setIdentity3x3(out);
    const std::int32_t from_count = from ? from->viewCount() : 0;
    const std::int32_t to_count = to ? to->viewCount() : 0;

    // The common prefix of equivalent records.
    std::int32_t common = 0;
    while (common < from_count && common < to_count) {
        TRANSFORM_OBJECT* a = from->viewRecordAt(common);
        TRANSFORM_OBJECT* b = to->viewRecordAt(common);
        if (statusFailed()) return;
        // Matching stops at the first difference or missing record; equal records further on are
        // not paired, since the ones before them may change their effect.
        if (!a || !b || !a->isSameAs(b)) break;
        ++common;
    }

    // A perspective record first gets the shape's box under the matrix so far.
    auto prepare = [&](TRANSFORM_OBJECT* record) {
        if (!record->isPerspective()) return;
        auto* perspective = static_cast<PERSPECTIVE_OBJECT*>(record);
        // The box depends on out, which changes after each record, so it has to be computed just
        // before that record's matrix is asked for. It is written into the record in the list.
        _calPerspectiveBBox(out, perspective->cached_box);
    };
    const float one = 1.0f;
    for (std::int32_t i = from_count - 1; i >= common; --i) {
        TRANSFORM_OBJECT* record = from->viewRecordAt(i);
        if (statusFailed()) return;
        if (!record) continue;
        prepare(record);
        if (statusFailed()) return;
        float m[3][3];
        // A fixed record of from is undone in full whatever t is; its counterpart below, a fixed
        // record of to, is not applied at all.
        record->viewMatrix(record->fixed ? &one : t, m);
        if (statusFailed()) return;
        // The adjoint is the inverse times the determinant, which saves a division but leaves a
        // common factor. A scale by 2 about the origin, diag(2, 2, 1), gives diag(2, 2, 4);
        // dividing by the last entry, as interpolateMatrix does, yields diag(0.5, 0.5, 1).
        if (record->viewClassId() != FLIP_OBJECT::CLASS_ID) adjoint3x3(m, m);  // a flip is its own inverse
        multiply3x3(m, out, out);
    }
    for (std::int32_t i = common; i < to_count; ++i) {
        TRANSFORM_OBJECT* record = to->viewRecordAt(i);
        if (statusFailed()) return;
        if (!record) continue;
        prepare(record);
        if (statusFailed()) return;
        if (record->fixed) continue;
        float m[3][3];
        record->viewMatrix(t, m);
        if (statusFailed()) return;
        multiply3x3(m, out, out);
    }
}

// False has two meanings: nothing to interpolate, with no error, or a failure left on the status
// stack. Callers return in both cases and may use s1 and s2 only after true.
bool GEOM_COMP::loadKeyframes(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, GEOM_COMP** s1, GEOM_COMP** s2) {
    ENGINE_ROUTINE;
    std::int32_t v1 = 0, v2 = 0;
    const std::int32_t id = viewId();
    // The shape must be in both files and have a higher version in the second. Versions 3 and 5 go
    // on; 3 and 3 mean it did not change between the keyframes.
    if (id < 0 || !from->viewEntityVersion(id, &v1) || !to->viewEntityVersion(id, &v2) || !(v1 < v2)) return false;
    if (statusFailed()) return false;
    PERS_OBJECT* o1 = nullptr;
    PERS_OBJECT* o2 = nullptr;
    from->viewObject(id, &o1);
    if (statusFailed()) return false;
    to->viewObject(id, &o2);
    if (statusFailed()) return false;
    *s1 = dynamic_cast<GEOM_COMP*>(o1);
    *s2 = dynamic_cast<GEOM_COMP*>(o2);
    if (!*s1 || !*s2) {
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS,
                    "GEOM_COMP::needsInterpolation( change, PERS_OBJECT_FILE*, PERS_OBJECT_FILE* )");
        return false;
    }
    return true;
}

Boolean GEOM_COMP::needsInterpolation(INTERPOLATION_CHANGE* change, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    GEOM_COMP* s1 = nullptr;
    GEOM_COMP* s2 = nullptr;
    if (!loadKeyframes(from, to, &s1, &s2)) return FALSE;
    FLOAT_BBOX b1, b2;
    s1->viewBBox(b1);
    s2->viewBBox(b2);
    if (statusFailed()) return FALSE;
    // Two empty boxes count as the same even when their stored edges differ.
    const bool same_boxes = b1 == b2 || (b1.isEmpty() && b2.isEmpty());
    if (isEqual3x3(s1->viewTransformMatrix(), s2->viewTransformMatrix()) && same_boxes) return FALSE;
    // Only this bit is set, so flags already in the word survive.
    change->flag_word |= 1u;
    return TRUE;
}

// The receiver gets a matrix only when every step succeeded; otherwise it is not called. The
// shape's turning and stretching come from the composed records, while its place comes from the
// straight line between the two centroids.
void GEOM_COMP::interpolateMatrix(MATRIX_RECEIVER* receiver, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    GEOM_COMP* s1 = nullptr;
    GEOM_COMP* s2 = nullptr;
    if (!loadKeyframes(from, to, &s1, &s2)) return;
    FLOAT_POINT c1, c2;
    s1->viewCentroid(c1);
    if (statusFailed()) return;
    s2->viewCentroid(c2);
    if (statusFailed()) return;
    // With centroids at x 10 and 30 and t 0.25, the x is 15.
    const FLOAT_POINT c(c1.x + t * (c2.x - c1.x), c1.y + t * (c2.y - c1.y));

    float m[3][3];
    composeInterpolatedMatrix(&t, s1->viewTransformObjectList(), s2->viewTransformObjectList(), m);
    if (statusFailed()) return;
    float r[3][3];
    multiply3x3(s1->viewTransformMatrix(), m, r);
    // Normalised so that m22 is 1 before the translation is set: the
    // translation then means what it says for a projective matrix.
    const float w = r[2][2];
    // A zero or non-finite w cannot serve as a divisor, so the matrix is then left as it is.
    if (w != 0.0f && std::isfinite(w) && w != 1.0f) {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) r[i][k] /= w;
    }
    // The translation that came out of the composition is replaced, not added to.
    r[0][2] = c.x;
    r[1][2] = c.y;
    receiver->takeMatrix(r);
}
