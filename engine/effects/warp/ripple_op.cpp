// RIPPLE_OP (the rules are in the header).
#include "engine/effects/warp/ripple_op.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/core/status_stack.h"

// Forwards the ripple parameters to and from the effect this operation holds, and scales them when
// the operation is resized. Without an effect, setters do nothing and readers report zeros.
void RIPPLE_OP::setParameters(float amplitude, float angle, float spacing, Boolean wrap) {
    if (RIPPLE_EFFECT* effect = viewRippleEffect()) effect->setParameters(amplitude, angle, spacing, wrap);
}

void RIPPLE_OP::viewParameters(float* amplitude, float* angle, float* spacing, std::int32_t* wrap,
                               GEOM_INTERP** interp) const {
    if (const RIPPLE_EFFECT* effect = viewRippleEffect()) {
        effect->viewParameters(amplitude, angle, spacing, wrap);
    } else {
        if (amplitude) *amplitude = 0.0f;
        if (angle) *angle = 0.0f;
        if (spacing) *spacing = 0.0f;
        if (wrap) *wrap = 0;
    }
    if (interp) *interp = viewBrush();
}

void RIPPLE_OP::viewMargin(std::int16_t* margin) const {
    if (!margin) return;
    *margin = 0;
    if (RIPPLE_EFFECT* effect = viewRippleEffect()) effect->viewMargin(margin);
}

void RIPPLE_OP::scaleEffectBy(float x_factor, float y_factor) {
    RIPPLE_EFFECT* effect = viewRippleEffect();
    if (!effect) return;
    float amplitude = 0.0f, angle = 0.0f, spacing = 0.0f;
    std::int32_t wrap = 1;
    effect->viewParameters(&amplitude, &angle, &spacing, &wrap);
    // NaN is tested first because clamp would let it through. Amplitude 40 scaled by 2 is held to
    // 63, and a negative factor gives 0.
    const auto held = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, LARGEST); };
    // The limits apply only where the factor really changes something: a stored spacing of 100
    // stays above 63 when x_factor is 1.
    if (std::fabs(x_factor - 1.0f) > 0.001f) spacing = held(spacing * x_factor);
    if (std::fabs(y_factor - 1.0f) > 0.001f) amplitude = held(amplitude * y_factor);
    effect->setParameters(amplitude, angle, spacing, wrap ? TRUE : FALSE);
}
