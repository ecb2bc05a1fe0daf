// The registration of the ripple and wave effects and of the effect
// operations of the cylinder, sphere, ripple, wave and curved wave: their
// load constructors, their catalogue pairs and the session's getters.
#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/warp/cylinder_op.h"
#include "engine/effects/warp/ripple_op.h"
#include "engine/effects/warp/sphere_op.h"
#include "engine/effects/warp/warp_op_classes.h"
#include "engine/effects/warp/wave_c_op.h"
#include "engine/effects/warp/wave_op.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"

void registerWarpOpClasses() {
    registerRippleEffectClass();
    registerWaveEffectClass();
    registerWaveCEffectClass();
    PERS_CLASS_FACTORY::registerLoadOf<CYLINDER_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<SPHERE_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<RIPPLE_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<WAVE_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<WAVE_C_OP>();
    registerEffectPairOf<CYLINDER_OP, CYLINDER_EFFECT>();
    registerEffectPairOf<SPHERE_OP, SPHERE_EFFECT>();
    registerEffectPairOf<RIPPLE_OP, RIPPLE_EFFECT>();
    registerEffectPairOf<WAVE_OP, WAVE_EFFECT>();
    registerEffectPairOf<WAVE_C_OP, WAVE_C_EFFECT>();
    registerCachedObject("CylinderOp", makeCachedObject<CYLINDER_OP>);
    registerCachedObject("SphereOp", makeCachedObject<SPHERE_OP>);
    registerCachedObject("RippleOp", makeCachedObject<RIPPLE_OP>);
    registerCachedObject("WaveOp", makeCachedObject<WAVE_OP>);
    registerCachedObject("WaveCOp", makeCachedObject<WAVE_C_OP>);
}
