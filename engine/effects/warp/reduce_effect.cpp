// REDUCE_EFFECT (the rules are in magnify_effect.h).
#include <algorithm>

#include "engine/effects/warp/magnify_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"

// Shrinks the picture around a centre: a destination pixel reads the source pixel lying the factor
// times as far from that centre. setInterp places the centre and so has to come before mapPixel or
// mapRow, which do the reading arithmetic, while viewsSourceBoxes gives a page count that grows
// with the square of the factor.
REDUCE_EFFECT::REDUCE_EFFECT(const ImplConstr& ic) : FACTOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void REDUCE_EFFECT::setInterp(GEOM_INTERP* interp) { centreFromArea(interp); }

void REDUCE_EFFECT::mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) {
    // The factor and the offsets are widened to 64 bits, so the products cannot overflow 32. With
    // centre 100 and factor 4, x = 103 reads 112.
    const std::int64_t f = viewFactor();
    keepFinite(static_cast<double>(centre_x_ + (std::int64_t{x} - centre_x_) * f),
               static_cast<double>(centre_y_ + (std::int64_t{y} - centre_y_) * f), x, y, src_x, src_y);
}

void REDUCE_EFFECT::mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x,
                           std::int32_t* src_y) {
    for (std::int32_t i = 0; i < count; ++i) REDUCE_EFFECT::mapPixel(x + i, y, &src_x[i], &src_y[i]);
}

Boolean REDUCE_EFFECT::viewsSourceBoxes(std::int32_t* pages) {
    // The cap of 255 keeps the square at 65536 or less; a factor of 3 or -3 gives 16.
    const std::int64_t f = std::min<std::int64_t>(std::abs(std::int64_t{viewFactor()}), 255);
    if (pages) *pages = static_cast<std::int32_t>((f + 1) * (f + 1));
    return TRUE;
}

void REDUCE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<REDUCE_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean REDUCE_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? FACTOR_EFFECT::isEquivalent(other) : FALSE;
}

void REDUCE_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyFactorsTo(dynamic_cast<FACTOR_EFFECT*>(other));
}

void registerMagnifyEffectClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<MAGNIFY_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<REDUCE_EFFECT>();
}
