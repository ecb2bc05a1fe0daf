// SHIFT_EFFECT_OP (the rules are in transform_effect_ops.h).
#include "engine/effects/warp/transform_effect_ops.h"

// Forwards the shift to the effect; without an effect setShift does nothing and viewShift reports
// (0, 0), and its dx and dy must not be null.
void SHIFT_EFFECT_OP::setShift(std::int32_t dx, std::int32_t dy) {
    if (SHIFT_EFFECT* effect = viewTransformEffect()) effect->setShift(dx, dy);
}

void SHIFT_EFFECT_OP::viewShift(GEOM_INTERP** interp, std::int32_t* dx, std::int32_t* dy) {
    if (interp) *interp = viewBrush();
    *dx = *dy = 0;
    if (SHIFT_EFFECT* effect = viewTransformEffect()) effect->viewShift(dx, dy);
}
