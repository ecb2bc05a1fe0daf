#include "engine/effects/tonal/tonal_effect_ops.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"

namespace {

constexpr const char* LOC_NOISE_NEW = "ADD_NOISE_OP::ADD_NOISE_OP( )";
constexpr const char* LOC_NOISE_DUPLICATE = "ADD_NOISE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_NEGATIVE_NEW = "NEGATIVE_OP::NEGATIVE_OP( )";
constexpr const char* LOC_NEGATIVE_DUPLICATE = "NEGATIVE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

template <class OP>
void registerOp() {
    PERS_CLASS_FACTORY::registerClass(OP::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
        return new (std::nothrow) OP(ic);
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// ADD_NOISE_OP

ADD_NOISE_OP::ADD_NOISE_OP(const ImplConstr& ic) : EFFECT_OP(TRUE, ic) {
    ENGINE_ROUTINE;
    makeEffect<ADD_NOISE_EFFECT>(LOC_NOISE_NEW);
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

ADD_NOISE_OP::~ADD_NOISE_OP() { deleteEffect(); }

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

void ADD_NOISE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateEffectOp<ADD_NOISE_OP>(mgr, out, is_new, LOC_NOISE_DUPLICATE,
                                    [] { return new (std::nothrow) ADD_NOISE_OP; });
}

Boolean ADD_NOISE_OP::isEquivalent(const BRED_OP* other) {
    return other && other->viewClassId() == CLASS_ID ? EFFECT_OP::isEquivalent(other) : FALSE;
}

// ---------------------------------------------------------------------------
// NEGATIVE_OP

NEGATIVE_OP::NEGATIVE_OP(const ImplConstr& ic) : EFFECT_OP(TRUE, ic) {
    ENGINE_ROUTINE;
    makeEffect<NEGATIVE_EFFECT>(LOC_NEGATIVE_NEW);
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

NEGATIVE_OP::~NEGATIVE_OP() { deleteEffect(); }

void NEGATIVE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateEffectOp<NEGATIVE_OP>(mgr, out, is_new, LOC_NEGATIVE_DUPLICATE,
                                   [] { return new (std::nothrow) NEGATIVE_OP; });
}

Boolean NEGATIVE_OP::isEquivalent(const BRED_OP* other) {
    return other && other->viewClassId() == CLASS_ID ? EFFECT_OP::isEquivalent(other) : FALSE;
}

void registerTonalEffectOpClasses() {
    registerOp<ADD_NOISE_OP>();
    registerOp<NEGATIVE_OP>();
}
