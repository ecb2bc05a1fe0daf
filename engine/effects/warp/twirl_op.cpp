// TWIRL_OP (the rules are in transform_effect_ops.h).
#include "engine/effects/warp/transform_effect_ops.h"

#include <cmath>

// Passes settings and preview queries on to the effect that viewTwirlEffect returns. Without an
// effect the setters do nothing and the getters hand back zeros, or the unchanged point. Degrees
// turn into radians on the way in and back into degrees through the effect's viewAngle.
void TWIRL_OP::setCentre(float fx, float fy) {
    // Written as a negated test so that a NaN fails it too; one bad fraction leaves both stored
    // fractions as they were.
    if (!(fx >= 0.0f && fx <= 1.0f && fy >= 0.0f && fy <= 1.0f)) return;
    if (TWIRL_EFFECT* effect = viewTwirlEffect()) effect->setCentre(fx, fy);
}

void TWIRL_OP::setAngle(float degrees) {
    if (TWIRL_EFFECT* effect = viewTwirlEffect())
        effect->setRadians(static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295));
}

void TWIRL_OP::viewParams(GEOM_INTERP** interp, float* fx, float* fy, float* degrees) {
    if (interp) *interp = viewBrush();
    *fx = *fy = *degrees = 0.0f;
    if (TWIRL_EFFECT* effect = viewTwirlEffect()) {
        effect->viewCentre(fx, fy);
        effect->viewAngle(degrees);
    }
}

void TWIRL_OP::setPreviewBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, float fx,
                             float fy) {
    // BBOX takes top before left, unlike this method's parameters.
    if (TWIRL_EFFECT* effect = viewTwirlEffect()) effect->setPreviewBox(BBOX(top, left, right, bottom), fx, fy);
}

void TWIRL_OP::mapPreviewPoint(std::int32_t x, std::int32_t y, std::int32_t* out_x, std::int32_t* out_y) {
    *out_x = x;
    *out_y = y;
    TWIRL_EFFECT* effect = viewTwirlEffect();
    if (!effect) return;
    float fx = 0, fy = 0;
    effect->mapPreviewPoint(x, y, &fx, &fy);
    // Casting a float outside the int32 range is undefined, so such a result leaves (x, y) in
    // place. The effect has already added 0.5, so truncation rounds: a source at 12.6 arrives as
    // 13.1 and gives 13.
    if (std::isfinite(fx) && std::isfinite(fy) && std::fabs(fx) < 2.0e9f && std::fabs(fy) < 2.0e9f) {
        *out_x = static_cast<std::int32_t>(fx);
        *out_y = static_cast<std::int32_t>(fy);
    }
}

void TWIRL_OP::viewMargin(std::int16_t* margin) const {
    if (!margin) return;
    std::int32_t value = 0;
    if (const TWIRL_EFFECT* effect = viewTwirlEffect()) effect->viewMarginValue(&value);
    *margin = static_cast<std::int16_t>(value);
}
