#include "engine/effects/tonal/tonal_effect_ops.h"

#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"

namespace {

template <class OP>
void registerOp() {
    PERS_CLASS_FACTORY::registerClass(OP::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) OP(ic);
    });
}

}  // namespace

ADD_NOISE_EFFECT* ADD_NOISE_OP::viewNoiseEffect() const noexcept {
    return dynamic_cast<ADD_NOISE_EFFECT*>(viewEffect());
}

std::int32_t ADD_NOISE_OP::viewColorVariance() const noexcept {
    const ADD_NOISE_EFFECT* effect = viewNoiseEffect();
    return effect ? effect->viewAmount() : 0;
}

void ADD_NOISE_OP::setColorVariance(std::int32_t variance) noexcept {
    if (ADD_NOISE_EFFECT* effect = viewNoiseEffect()) effect->setAmount(variance);
}

void registerTonalEffectOpClasses() {
    registerOp<ADD_NOISE_OP>();
    registerOp<NEGATIVE_OP>();
    registerEffectPairOf<ADD_NOISE_OP, ADD_NOISE_EFFECT>();
    registerEffectPairOf<NEGATIVE_OP, NEGATIVE_EFFECT>();
    // The session's cached objects of the Add Noise and Negative commands.
    registerCachedObject("AddNoiseOp", makeCachedObject<ADD_NOISE_OP>);
    registerCachedObject("NegativeOp", makeCachedObject<NEGATIVE_OP>);
}
