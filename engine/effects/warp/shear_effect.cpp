// SHEAR_EFFECT (the rules are in anchored_transform_effects.h).
#include <cmath>

#include "engine/effects/warp/anchored_transform_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"

// Shears the work pixels about an anchor point, using a horizontal and a vertical factor for which
// 0 means no change. _perform filters out idle and non-finite factors and leaves the rest to
// performMoving. buildMatrix, moveRegion and transformWork express the shear as a matrix, as moved
// quad corners and as a store operation. The horizontal flag is stored, compared and copied, but
// the geometry here goes by the factors alone.
SHEAR_EFFECT::SHEAR_EFFECT(const ImplConstr& ic) : ANCHORED_TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody() || isAttached()) return;
    viewBody()[HORIZONTAL_OFFSET] = 1;
}

void SHEAR_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<SHEAR_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean SHEAR_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const SHEAR_EFFECT*>(other) : nullptr;
    if (!o || !sameFloat(viewXFactor(), o->viewXFactor()) || !sameFloat(viewYFactor(), o->viewYFactor()) ||
        static_cast<const SHEAR_EFFECT*>(this)->viewBody()[HORIZONTAL_OFFSET] != o->viewBody()[HORIZONTAL_OFFSET])
        return FALSE;
    return ANCHORED_TRANSFORM_EFFECT::isEquivalent(other);
}

void SHEAR_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<SHEAR_EFFECT*>(other) : nullptr;
    if (!o || o == this) return;
    o->setFactors(viewXFactor(), viewYFactor());
    o->viewBody()[HORIZONTAL_OFFSET] = static_cast<const SHEAR_EFFECT*>(this)->viewBody()[HORIZONTAL_OFFSET];
    copyAnchoredTo(o);
}

// Factors and anchor are blended here, while the horizontal flag is not written. When loadVersions
// yields no pair but held is set, only the base class interpolates.
Boolean SHEAR_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const SHEAR_EFFECT* a = nullptr;
    const SHEAR_EFFECT* b = nullptr;
    bool held = false;
    Boolean changed = FALSE;
    if (loadVersions(first, second, &a, &b, &held)) {
        setFactors(a->viewXFactor() + (b->viewXFactor() - a->viewXFactor()) * t,
                   a->viewYFactor() + (b->viewYFactor() - a->viewYFactor()) * t);
        interpolateAnchor(a, b, t);
        changed = TRUE;
    }
    if (statusFailed() || !held) return FALSE;
    if (SPECIAL_TRANSFORM_EFFECT::interpolateObjects(first, second, t)) changed = TRUE;
    return statusFailed() ? FALSE : changed;
}

void SHEAR_EFFECT::buildMatrix(float m[3][3]) {
    const FLOAT_POINT& A = viewAbsolute();
    const float x = viewXFactor(), y = viewYFactor();
    // The matrix carries one axis: the horizontal shear when x is beyond 0.002 either way,
    // otherwise the vertical one. The cells left alone must already hold the identity.
    if (std::fabs(x) > 0.002f) {
        m[0][1] = x;
        // Keeps the anchor's row still: x = 0.5 and A.y = 40 give -20, so a point on row 40 moves
        // by 0.5 * 40 - 20 = 0.
        m[0][2] = -x * A.y;
    } else {
        m[1][0] = y;
        m[1][2] = -y * A.x;
    }
}

void SHEAR_EFFECT::moveRegion(TRANSFORM_QUAD& quad, const float[3][3]) {
    const FLOAT_POINT& A = viewAbsolute();
    const float x = viewXFactor(), y = viewYFactor();
    for (FLOAT_POINT& p : quad.corner) {
        p.x += x * (p.y - A.y);
        // Uses p.x as the line above has just moved it, so the order of the two lines matters.
        // With the anchor at (0, 0) and both factors 0.5, (0, 10) becomes (5, 10) and then (5,
        // 12.5).
        p.y += y * (p.x - A.x);
    }
}

void SHEAR_EFFECT::transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) {
    work->shear(viewXFactor(), viewYFactor(), result, point);
}

void SHEAR_EFFECT::_perform() {
    const float x = viewXFactor(), y = viewYFactor();
    if (std::fabs(x) < 0.002f && std::fabs(y) < 0.002f) return;
    // A NaN fails both comparisons above and an infinity exceeds them, so non-finite factors get
    // this far and are stopped here.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    performMoving();
}

void SHEAR_EFFECT::setParams(const SHEAR_TRANSFORM_PARAMS& record) {
    setFactors(record.x_factor, record.y_factor);
    setAnchor(record.anchor);
    viewBody()[HORIZONTAL_OFFSET] = record.horizontal;
    SPECIAL_TRANSFORM_EFFECT::setParams(record);
}

void SHEAR_EFFECT::viewParams(SHEAR_TRANSFORM_PARAMS& record) const {
    record.x_factor = viewXFactor();
    record.y_factor = viewYFactor();
    record.anchor = viewAnchor();
    record.horizontal = viewBody()[HORIZONTAL_OFFSET];
}
