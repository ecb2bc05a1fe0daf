// ROTATE_EFFECT (the rules are in anchored_transform_effects.h).
#include <cmath>

#include "engine/effects/warp/anchored_transform_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"

// Rotates the picture about an anchor point by an angle in radians. buildMatrix describes the turn
// as a matrix, while transformWork and transformSource have the pixel stores do the turning, and
// _perform starts the moving pass only for a usable angle.
ROTATE_EFFECT::ROTATE_EFFECT(const ImplConstr& ic) : ANCHORED_TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void ROTATE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<ROTATE_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean ROTATE_EFFECT::isEquivalent(const EFFECT* other) { return angleIsEquivalent<ROTATE_EFFECT>(other); }

void ROTATE_EFFECT::copyParametersTo(EFFECT* other) { copyAngleTo<ROTATE_EFFECT>(other); }

Boolean ROTATE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    return interpolateAngle<ROTATE_EFFECT>(first, second, t);
}

void ROTATE_EFFECT::buildMatrix(float m[3][3]) {
    const float angle = viewAngle();
    // For a tiny or NaN angle the matrix stays as the caller passed it; otherwise only its top two
    // rows are written, so the caller must supply the bottom one.
    if (!(std::fabs(angle) > 0.002f)) return;
    const FLOAT_POINT& A = viewAbsolute();
    const float c = std::cos(-angle), s = std::sin(-angle);
    m[0][0] = c;
    m[0][1] = -s;
    // The translation keeps A in place: with c = 0, s = -1 and A = (10, 0) it is (10, 10), and A
    // maps to itself.
    m[0][2] = (1.0f - c) * A.x + s * A.y;
    m[1][0] = s;
    m[1][1] = c;
    m[1][2] = (1.0f - c) * A.y - s * A.x;
}

void ROTATE_EFFECT::transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) {
    work->rotate(viewAngle(), result, point, FALSE);
}

bool ROTATE_EFFECT::transformSource(PIX_STORE* source, const BBOX& part, PIX_STORE* like, PIX_STORE* result,
                                    LONG_POINT* point) {
    return source->rotatePartExactly(viewAngle(), part, like, result, point);
}

void ROTATE_EFFECT::_perform() {
    const float angle = viewAngle();
    // The negated comparison stops NaN, and the second test stops infinity, which would pass the
    // first.
    if (!(std::fabs(angle) >= 0.002f) || !std::isfinite(angle)) return;
    performMoving();
}

void ROTATE_EFFECT::setParams(const ANGLE_TRANSFORM_PARAMS& record) {
    setAngle(record.angle);
    setAnchor(record.anchor);
    SPECIAL_TRANSFORM_EFFECT::setParams(record);
}

void ROTATE_EFFECT::viewParams(ANGLE_TRANSFORM_PARAMS& record) const {
    record.angle = viewAngle();
    record.anchor = viewAnchor();
}
