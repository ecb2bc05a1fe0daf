// The histogram effect and its operation (the rules are in the header).
#include "engine/effects/tonal/histogram_effect.h"

#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"

namespace {

constexpr const char* LOC_DUPLICATE = "HISTOGRAM_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";

}  // namespace

// No counts are written here: a new body's counts stay at zero and a loaded body keeps what it
// brought.
HISTOGRAM_EFFECT::HISTOGRAM_EFFECT(const ImplConstr& ic) : COLOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Returns a copy, so changes to it reach the body only through setHistograms. Without a body the
// array keeps the zeros its construction gave it.
HISTOGRAM_ARRAY HISTOGRAM_EFFECT::viewHistograms() const {
    HISTOGRAM_ARRAY histograms;
    if (viewBody()) histograms.readImage(viewBody() + IMAGE_OFFSET);
    return histograms;
}

// The image starts behind the colour effect's word, so the counts of histogram 0 begin at body
// byte 4 + 8 = 12 and the last one ends at 4120, the body size. Without a body nothing is stored.
void HISTOGRAM_EFFECT::setHistograms(const HISTOGRAM_ARRAY& histograms) {
    if (viewBody()) histograms.writeImage(viewBody() + IMAGE_OFFSET);
}

void HISTOGRAM_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<HISTOGRAM_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean HISTOGRAM_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? TRUE : FALSE;
}

// The class id is tested before the cast, and copying onto itself is a no-op.
void HISTOGRAM_EFFECT::copyParametersTo(EFFECT* other) {
    if (!other || other == this || other->viewClassId() != CLASS_ID) return;
    if (auto* target = dynamic_cast<HISTOGRAM_EFFECT*>(other)) target->setHistograms(viewHistograms());
}

// Null when the op's effect is absent or of another class.
HISTOGRAM_EFFECT* HISTOGRAM_OP::viewHistogramEffect() const noexcept {
    return dynamic_cast<HISTOGRAM_EFFECT*>(viewEffect());
}

// The ids given here select the load constructor. A failed allocation yields null rather than an
// exception, because of std::nothrow.
void registerHistogramEffectClasses() {
    PERS_CLASS_FACTORY::registerClass(HISTOGRAM_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) HISTOGRAM_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(HISTOGRAM_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) HISTOGRAM_OP(ic);
                                      });
    registerEffectPairOf<HISTOGRAM_OP, HISTOGRAM_EFFECT>();
}
