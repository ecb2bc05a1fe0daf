// MAGNIFY_EFFECT (the rules are in the header).
#include "engine/effects/warp/magnify_effect.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"

MAGNIFY_EFFECT::MAGNIFY_EFFECT(const ImplConstr& ic) : FACTOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Must run before mapPixel or mapRow is used for an area, as both measure their offsets from the
// centre set here.
void MAGNIFY_EFFECT::setInterp(GEOM_INTERP* interp) { centreFromArea(interp); }

// The source is the centre plus the offset divided by the factor, cut toward zero. With centre 100
// and factor 3, x = 107 reads 102 and x = 98 reads 100. The subtraction is done in 64 bits because
// two 32-bit coordinates can lie further apart than 32 bits hold.
void MAGNIFY_EFFECT::mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) {
    const std::int32_t f = viewFactor();
    *src_x = x;
    *src_y = y;
    if (f == 0) return;
    keepFinite(static_cast<double>(centre_x_ + (std::int64_t{x} - centre_x_) / f),
               static_cast<double>(centre_y_ + (std::int64_t{y} - centre_y_) / f), x, y, src_x, src_y);
}

void MAGNIFY_EFFECT::mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x,
                            std::int32_t* src_y) {
    const std::int32_t f = viewFactor();
    // Factor 0 cannot divide, and factor -1 mirrors a far pixel beyond 32 bits (centre 10, x =
    // -2147483648 gives 2147483668), so both take the checked road pixel by pixel.
    if (f == 0 || f == -1) {
        for (std::int32_t i = 0; i < count; ++i) MAGNIFY_EFFECT::mapPixel(x + i, y, &src_x[i], &src_y[i]);
        return;
    }
    // |f| >= 2 (or 1): every source lies between the centre and the
    // destination, inside 32 bits.
    const std::int32_t sy = static_cast<std::int32_t>(centre_y_ + (std::int64_t{y} - centre_y_) / f);
    for (std::int32_t i = 0; i < count; ++i) {
        // x is widened before i is added, so the column sum cannot overflow.
        src_x[i] = static_cast<std::int32_t>(centre_x_ + (std::int64_t{x} + i - centre_x_) / f);
        src_y[i] = sy;
    }
}

void MAGNIFY_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<MAGNIFY_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean MAGNIFY_EFFECT::isEquivalent(const EFFECT* other) {
    // The class is tested first because the base compares only the factor: a reduce effect with
    // the same factor must not pass as equal.
    return other && other->viewClassId() == CLASS_ID ? FACTOR_EFFECT::isEquivalent(other) : FALSE;
}

void MAGNIFY_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyFactorsTo(dynamic_cast<FACTOR_EFFECT*>(other));
}
