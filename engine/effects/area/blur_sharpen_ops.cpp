// BLUR_OP and SHARPEN_OP (the rules are in the header).
#include "engine/effects/area/blur_sharpen_ops.h"

#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/session/cached_objects.h"

namespace {

// Runs the blur and sharpen operations: sets their first mode, passes mode changes to the 3 x 3
// effect each one owns, and registers both with the class factory, the effect catalogue and the
// session. The op mode sits in the body and the effect holds its own, so the two can differ after
// setEffectMode. The two getter names are both registration keys and the keys partnerOf looks up,
// so each must stay the same in both uses.
constexpr const char* BLUR_GETTER = "BlurOp";
constexpr const char* SHARPEN_GETTER = "SharpenOp";

// The session's op of the getter, or the op itself when there is none.
BRED_OP* partnerOf(BRED_OP* self, const char* getter) {
    // dynamic_cast turns null into null, so a missing object and one that is no BRED_OP both end
    // in self.
    auto* partner = dynamic_cast<BRED_OP*>(viewCachedObject(getter));
    return partner ? partner : self;
}

}  // namespace

// ---------------------------------------------------------------------------
// BLUR_OP

BLUR_OP::BLUR_OP(const ImplConstr& ic) : EFFECT_OP_OF(ic) {
    ENGINE_ROUTINE;
    // An attached op leaves before the write below, which would replace its stored mode with 1.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setBodyInt32(MODE_OFFSET, 1);
}

BLUR_3X3_EFFECT* BLUR_OP::viewBlurEffect() const noexcept { return dynamic_cast<BLUR_3X3_EFFECT*>(viewEffect()); }

void BLUR_OP::setMode(std::int32_t mode) {
    if (mode != viewMode()) setBodyInt32(MODE_OFFSET, mode == 2 ? 2 : 1);
    // Reads the mode back from the body, so the effect gets the normalised value: setMode(7) hands
    // it 1.
    if (BLUR_3X3_EFFECT* effect = viewBlurEffect()) effect->setMode(viewMode());
}

void BLUR_OP::setEffectMode(std::int32_t mode) {
    if (BLUR_3X3_EFFECT* effect = viewBlurEffect()) effect->setMode(mode);
}

void BLUR_OP::viewParameters(GEOM_INTERP** interp, std::int32_t* mode) const {
    if (interp) *interp = viewBrush();
    const BLUR_3X3_EFFECT* effect = viewBlurEffect();
    if (mode) *mode = effect ? effect->viewMode() : 0;
}

BRED_OP* BLUR_OP::viewAlternateOp() { return partnerOf(this, SHARPEN_GETTER); }

// ---------------------------------------------------------------------------
// SHARPEN_OP

SHARPEN_OP::SHARPEN_OP(const ImplConstr& ic) : EFFECT_OP_OF(ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || isAttached() || !viewBody()) return;
    setBodyInt32(MODE_OFFSET, 1);
}

SHARP_3X3_EFFECT* SHARPEN_OP::viewSharpenEffect() const noexcept {
    return dynamic_cast<SHARP_3X3_EFFECT*>(viewEffect());
}

void SHARPEN_OP::setMode(std::int32_t mode) {
    if (SHARP_3X3_EFFECT* effect = viewSharpenEffect()) effect->setMode(mode);
    setBodyInt32(MODE_OFFSET, mode);
}

void SHARPEN_OP::setEffectMode(std::int32_t mode) {
    if (SHARP_3X3_EFFECT* effect = viewSharpenEffect()) effect->setMode(mode);
}

void SHARPEN_OP::viewParameters(GEOM_INTERP** interp, std::int32_t* mode) const {
    if (interp) *interp = viewBrush();
    const SHARP_3X3_EFFECT* effect = viewSharpenEffect();
    if (mode) *mode = effect ? effect->viewMode() : 0;
}

void SHARPEN_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* op = dynamic_cast<SHARPEN_OP*>(other);
    if (!op || op == this || op->viewKind() != KIND) return;
    EFFECT* mine = viewEffect();
    // With either effect missing only this step is skipped; the operation state and the mode still
    // go across.
    if (EFFECT* theirs = op->viewEffect(); mine && theirs) {
        mine->copyParametersTo(theirs);
        if (statusFailed()) return;
    }
    _copyTo(op);
    if (statusFailed()) return;
    // Runs last so that the target's body and effect both end at this op's mode, even where this
    // op's own effect was moved away by setEffectMode.
    op->setMode(viewMode());
}

BRED_OP* SHARPEN_OP::viewAlternateOp() { return partnerOf(this, BLUR_GETTER); }

void registerBlurSharpenOpClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<BLUR_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<SHARPEN_OP>();
    registerEffectPairOf<BLUR_OP, BLUR_3X3_EFFECT>();
    registerEffectPairOf<SHARPEN_OP, SHARP_3X3_EFFECT>();
    registerCachedObject(BLUR_GETTER, makeCachedObject<BLUR_OP>);
    registerCachedObject(SHARPEN_GETTER, makeCachedObject<SHARPEN_OP>);
}
