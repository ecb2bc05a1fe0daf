// SCALE_EFFECT_OP (the rules are in transform_effect_ops.h).
#include "engine/effects/warp/transform_effect_ops.h"

// Passes scale settings to and from the effect and converts the anchor against referenceBox:
// setParams stores the record before making its anchor relative, and viewParams reads the record
// before replacing its anchor with the absolute one.
void SCALE_EFFECT_OP::setParams(const SCALE_TRANSFORM_PARAMS& record) {
    ENGINE_ROUTINE;
    SCALE_EFFECT* effect = viewTransformEffect();
    if (!effect) return;
    effect->setParams(record);
    if (statusFailed()) return;
    const FLOAT_BBOX box = referenceBox();
    if (!statusFailed()) effect->setAnchorRelativeTo(box);
}

void SCALE_EFFECT_OP::viewParams(GEOM_INTERP** interp, SCALE_TRANSFORM_PARAMS& record) {
    ENGINE_ROUTINE;
    if (interp) *interp = viewBrush();
    SCALE_EFFECT* effect = viewTransformEffect();
    if (!effect) return;
    effect->viewParams(record);
    const FLOAT_BBOX box = referenceBox();
    if (!statusFailed()) effect->viewAbsoluteAnchor(box, &record.anchor);
}
