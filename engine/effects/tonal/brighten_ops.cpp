// BRIGHTEN_OP and DARKEN_OP (the rules are in the header).
#include "engine/effects/tonal/brighten_ops.h"

#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/session/cached_objects.h"

// Reads back the amount, partner and name of the brighten and darken operations, and registers
// both with the engine. The two classes share these template methods and SIGN picks the direction
// of the amount, so a level of 120 reads as 20 when brightening and a level of 80 reads as 20 when
// darkening. The partner query finds the other operation by the name registered at the end, and
// answers the operation itself when that lookup fails.
template <class OP, int SIGN>
std::int16_t BRIGHTEN_OP_BASE<OP, SIGN>::viewAmount(GEOM_INTERP** interp) const noexcept {
    if (interp) *interp = this->viewBrush();
    const BRIGHTEN_EFFECT* effect = viewBrightenEffect();
    return effect ? shown(effect->viewLevel()) : 0;
}

template <class OP, int SIGN>
BRED_OP* BRIGHTEN_OP_BASE<OP, SIGN>::viewAlternateOp() {
    auto* partner = dynamic_cast<BRED_OP*>(viewCachedObject(OP::PARTNER_GETTER));
    return partner ? partner : this;
}

template <class OP, int SIGN>
const char* BRIGHTEN_OP_BASE<OP, SIGN>::viewOpName() const {
    const GEOM_INTERP* interp = this->viewBrush();
    return opKindName(OP::KIND, interp && interp->interpKind == GEOM_INTERP_KIND_FILL ? TRUE : FALSE);
}

// The template bodies live in this source file, so other files link against these two
// instantiations; a further operation needs its own line here.
template class BRIGHTEN_OP_BASE<BRIGHTEN_OP, +1>;
template class BRIGHTEN_OP_BASE<DARKEN_OP, -1>;

namespace {

template <class OP>
void registerOp() {
    PERS_CLASS_FACTORY::registerClass(OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) OP(ic);
                                      });
}

}  // namespace

void registerBrightenOpClasses() {
    registerOp<BRIGHTEN_OP>();
    registerOp<DARKEN_OP>();
    registerEffectPairOf<BRIGHTEN_OP, BRIGHTEN_EFFECT>();
    registerEffectPairOf<DARKEN_OP, BRIGHTEN_EFFECT>();
    // The session's ops of the Brighten and Darken commands and of the dodge
    // and burn tool.
    registerCachedObject("BrightenOp", makeCachedObject<BRIGHTEN_OP>);
    registerCachedObject("DarkenOp", makeCachedObject<DARKEN_OP>);
}
