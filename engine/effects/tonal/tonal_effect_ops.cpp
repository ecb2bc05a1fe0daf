/*
 * Makes negative operations loadable by class id, pairs them with their effect class and registers
 * the cached object the session uses for the command, all from one entry point.
 */
#include "engine/effects/tonal/tonal_effect_ops.h"

#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"

namespace {

template <class OP>
void registerOp() {
    // With nothrow, a failed allocation gives null instead of an exception.
    PERS_CLASS_FACTORY::registerClass(OP::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) OP(ic);
    });
}

}  // namespace

void registerTonalEffectOpClasses() {
    registerOp<NEGATIVE_OP>();
    registerEffectPairOf<NEGATIVE_OP, NEGATIVE_EFFECT>();
    // The session's cached object of the Negative command.
    registerCachedObject("NegativeOp", makeCachedObject<NEGATIVE_OP>);
}
