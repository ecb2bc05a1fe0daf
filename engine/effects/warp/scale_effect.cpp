// SCALE_EFFECT (the rules are in anchored_transform_effects.h).
#include <cmath>

#include "engine/effects/warp/anchored_transform_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"

// Scales the work pixels about an anchor point by separate horizontal and vertical factors kept in
// the effect's body. _perform turns away factors that change nothing or cannot be used and leaves
// the rest to performMoving. buildMatrix and transformWork give the same two factors as a matrix
// and as a store operation. The constrain and reduce settings are stored, compared and copied, but
// the scaling here does not read them. The constructor writes its defaults only on a good status,
// with a body, and when the object is not attached.
SCALE_EFFECT::SCALE_EFFECT(const ImplConstr& ic) : ANCHORED_TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody() || isAttached()) return;
    setFactors(1.0f, 1.0f);
    setBodyInt32(CONSTRAIN_OFFSET, 1);
}

void SCALE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<SCALE_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean SCALE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const SCALE_EFFECT*>(other) : nullptr;
    if (!o || !sameFloat(viewXFactor(), o->viewXFactor()) || !sameFloat(viewYFactor(), o->viewYFactor()) ||
        viewBodyInt32(CONSTRAIN_OFFSET) != o->viewBodyInt32(CONSTRAIN_OFFSET) ||
        viewBody()[REDUCE_OFFSET] != o->viewBody()[REDUCE_OFFSET])
        return FALSE;
    return ANCHORED_TRANSFORM_EFFECT::isEquivalent(other);
}

void SCALE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<SCALE_EFFECT*>(other) : nullptr;
    // A null target, another class or the effect itself ends the copy before anything is written.
    if (!o || o == this) return;
    o->setFactors(viewXFactor(), viewYFactor());
    o->setBodyInt32(CONSTRAIN_OFFSET, viewBodyInt32(CONSTRAIN_OFFSET));
    o->viewBody()[REDUCE_OFFSET] = static_cast<const SCALE_EFFECT*>(this)->viewBody()[REDUCE_OFFSET];
    copyAnchoredTo(o);
}

Boolean SCALE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const SCALE_EFFECT* a = nullptr;
    const SCALE_EFFECT* b = nullptr;
    bool held = false;
    Boolean changed = FALSE;
    if (loadVersions(first, second, &a, &b, &held)) {
        // Linear and not clamped: factors 1.0 and 3.0 at t = 0.25 give 1.5, and a t above 1 runs
        // past the second version.
        setFactors(a->viewXFactor() + (b->viewXFactor() - a->viewXFactor()) * t,
                   a->viewYFactor() + (b->viewYFactor() - a->viewYFactor()) * t);
        interpolateAnchor(a, b, t);
        changed = TRUE;
    }
    // With held set, the base class still gets its turn when loadVersions gave no pair to blend.
    if (statusFailed() || !held) return FALSE;
    if (SPECIAL_TRANSFORM_EFFECT::interpolateObjects(first, second, t)) changed = TRUE;
    return statusFailed() ? FALSE : changed;
}

void SCALE_EFFECT::buildMatrix(float m[3][3]) {
    const FLOAT_POINT& A = viewAbsolute();
    const float x = viewXFactor(), y = viewYFactor();
    m[0][0] = x;
    // The offset keeps the anchor in place: A.x = 100 and x = 1.5 give -50, and 100 * 1.5 - 50 is
    // 100 again. Cells not written here must already hold the identity.
    m[0][2] = A.x - A.x * x;
    m[1][1] = y;
    m[1][2] = A.y - A.y * y;
}

void SCALE_EFFECT::transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) {
    work->scale(viewXFactor(), viewYFactor(), result, 0, point);
}

void SCALE_EFFECT::_perform() {
    const float x = viewXFactor(), y = viewYFactor();
    // Both factors must be this near to 1 to skip the work; 1.001 with 1.5 still scales.
    if (std::fabs(x - 1.0f) < 0.002f && std::fabs(y - 1.0f) < 0.002f) return;
    // A stored factor the store cannot scale by (0, negative, not finite)
    // moves nothing.
    if (!(x > 0.0f) || !(y > 0.0f) || !std::isfinite(x) || !std::isfinite(y)) return;
    performMoving();
}

void SCALE_EFFECT::setParams(const SCALE_TRANSFORM_PARAMS& record) {
    setFactors(record.x_factor, record.y_factor);
    setAnchor(record.anchor);
    setBodyInt32(CONSTRAIN_OFFSET, record.constrain);
    viewBody()[REDUCE_OFFSET] = record.reduce;
    SPECIAL_TRANSFORM_EFFECT::setParams(record);
}

void SCALE_EFFECT::viewParams(SCALE_TRANSFORM_PARAMS& record) const {
    record.x_factor = viewXFactor();
    record.y_factor = viewYFactor();
    record.anchor = viewAnchor();
    record.constrain = viewBodyInt32(CONSTRAIN_OFFSET);
    record.reduce = viewBody()[REDUCE_OFFSET];
}
