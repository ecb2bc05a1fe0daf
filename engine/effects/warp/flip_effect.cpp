// FLIP_EFFECT (the rules are in anchored_transform_effects.h) and the
// registration of the four anchored transforms.
#include <cmath>
#include <numbers>

#include "engine/effects/warp/anchored_transform_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// The angle brought into [-pi, pi] (a mirror line repeats every half turn:
// the line is the same, its sense kept).
float withinHalfTurn(float angle) noexcept {
    // A NaN or infinite angle goes back unchanged, and _perform turns it away before any pixel
    // work.
    constexpr float PI = std::numbers::pi_v<float>;
    if (!std::isfinite(angle) || std::fabs(angle) <= PI) return angle;
    // The remainder takes off the nearest whole number of full turns, so 4.0 becomes 4.0 - 6.2832
    // = -2.2832.
    const float r = std::remainder(angle, 2.0f * PI);
    return r;
}

}  // namespace

FLIP_EFFECT::FLIP_EFFECT(const ImplConstr& ic) : ANCHORED_TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    // A failure in the base constructor ends the construction here, before the version check.
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void FLIP_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<FLIP_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean FLIP_EFFECT::isEquivalent(const EFFECT* other) { return angleIsEquivalent<FLIP_EFFECT>(other); }

void FLIP_EFFECT::copyParametersTo(EFFECT* other) { copyAngleTo<FLIP_EFFECT>(other); }

Boolean FLIP_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    return interpolateAngle<FLIP_EFFECT>(first, second, t);
}

// Builds the reflection about the line through the anchor A. The third column is chosen so that A
// maps to itself: with angle 0 and A = (10, 20), c = 1 and s = 0, so x stays and y becomes 40 - y,
// which leaves 20 at 20.
void FLIP_EFFECT::buildMatrix(float m[3][3]) {
    const FLOAT_POINT& A = viewAbsolute();
    // The matrix takes the angle with its sign turned, while transformWork and transformSource
    // hand the store the angle as it is. A change of sign in one place needs the other two looked
    // at.
    const float b = -withinHalfTurn(viewAngle());
    const float c = std::cos(2.0f * b), s = std::sin(2.0f * b);
    m[0][0] = c;
    m[0][1] = s;
    m[0][2] = A.x - (s * A.y + c * A.x);
    m[1][0] = s;
    m[1][1] = -c;
    m[1][2] = A.y - (s * A.x - c * A.y);
}

void FLIP_EFFECT::transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) {
    work->flip(withinHalfTurn(viewAngle()), result, point);
}

bool FLIP_EFFECT::transformSource(PIX_STORE* source, const BBOX& part, PIX_STORE* like, PIX_STORE* result,
                                  LONG_POINT* point) {
    return source->flipPartExactly(withinHalfTurn(viewAngle()), part, like, result, point);
}

void FLIP_EFFECT::_perform() {
    // Nothing is moved for a NaN or infinite angle, since withinHalfTurn passes it through and the
    // sine and cosine would fill the matrix with NaN.
    if (!std::isfinite(viewAngle())) return;
    performMoving();
}

void FLIP_EFFECT::setParams(const ANGLE_TRANSFORM_PARAMS& record) {
    setAngle(record.angle);
    setAnchor(record.anchor);
    // The base gets the same record last, for the fields it shares with the other special
    // transforms.
    SPECIAL_TRANSFORM_EFFECT::setParams(record);
}

void FLIP_EFFECT::viewParams(ANGLE_TRANSFORM_PARAMS& record) const {
    record.angle = viewAngle();
    record.anchor = viewAnchor();
}

void registerAnchoredTransformClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<FLIP_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<ROTATE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<SCALE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<SHEAR_EFFECT>();
}
