// REDUCE_OP (the rules are in magnify_op.h) and the registration of the
// warp classes.
#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/warp/cylinder_effect.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/sphere_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"

// Carries the reduce operation's factor to and from its effect, reading 0 and ignoring writes when
// there is none, and registers the warp classes. Performing first hands the region's shape to the
// effect and then runs the shared operation code.
REDUCE_EFFECT* REDUCE_OP::viewReduceEffect() const noexcept { return dynamic_cast<REDUCE_EFFECT*>(viewEffect()); }

std::int32_t REDUCE_OP::viewFactor() const noexcept {
    const REDUCE_EFFECT* effect = viewReduceEffect();
    return effect ? effect->viewFactor() : 0;
}

void REDUCE_OP::setFactor(std::int32_t factor) noexcept {
    if (REDUCE_EFFECT* effect = viewReduceEffect()) effect->setFactor(factor);
}

void REDUCE_OP::viewMargin(std::int16_t* margin) const {
    if (margin) *margin = MARGIN;
}

void REDUCE_OP::_perform() {
    ENGINE_ROUTINE;
    // The base step would work without the shape, so a failed hand-over ends the operation here.
    if (!handRegionShapeTo(viewPicture(), viewEffect(), PERFORM_LOCATION)) return;
    EFFECT_OP_OF::_perform();
}

void registerWarpClasses() {
    registerSphereEffectClass();
    registerCylinderEffectClass();
    // This call covers both the magnify and the reduce effect, which is why only their operations
    // are registered one by one below.
    registerMagnifyEffectClasses();
    PERS_CLASS_FACTORY::registerLoadOf<MAGNIFY_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<REDUCE_OP>();
    registerEffectPairOf<MAGNIFY_OP, MAGNIFY_EFFECT>();
    registerEffectPairOf<REDUCE_OP, REDUCE_EFFECT>();
    registerCachedObject("MagnifyOp", makeCachedObject<MAGNIFY_OP>);
    registerCachedObject("ReduceOp", makeCachedObject<REDUCE_OP>);
}
