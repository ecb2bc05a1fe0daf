// PERSPECTIVE_EFFECT_OP (the rules are in transform_effect_ops.h).
#include "engine/effects/warp/transform_effect_ops.h"

// Passes perspective parameters between callers and the operation's effect; with no such effect,
// setting does nothing and viewing leaves the record as the caller passed it.
void PERSPECTIVE_EFFECT_OP::setParams(const PERSPECTIVE_PARAMS& record) {
    if (PERSPECTIVE_EFFECT* effect = viewTransformEffect()) effect->setParams(record);
}

void PERSPECTIVE_EFFECT_OP::viewParams(GEOM_INTERP** interp, PERSPECTIVE_PARAMS& record) {
    if (interp) *interp = viewBrush();
    if (PERSPECTIVE_EFFECT* effect = viewTransformEffect()) effect->viewParams(record);
}
