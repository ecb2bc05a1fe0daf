// EFFECT_OP: the effect operation base.
#include "engine/model/ops/effect_op.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

// Without a session this does nothing, so callers need no test of their own. The update can leave
// a failure, which is why the callers ask statusFailed before they go on.
void advanceBeachBall() {
    if (theSession) theSession->updateBeachBall();
}

// The stored body of entity id in file (at most n bytes), empty when the
// file does not hold it.
std::vector<std::uint8_t> storedBodyOf(PERS_OBJECT_FILE* file, std::int32_t id, std::int32_t n) {
    ENGINE_ROUTINE;
    std::int32_t length = 0, links = 0, elements = 0;
    std::int16_t element_size = 0;
    file->viewEntityAttr(id, &length, &links, &elements, &element_size);
    if (statusFailed()) return {};
    // The stored length is capped at n and never falls below 0: with n = 200, a stored length of
    // 260 gives 200 bytes, 120 gives 120 and 0 gives an empty body. Bodies of different lengths
    // below n therefore already compare as unequal in isNewerIn.
    std::vector<std::uint8_t> body(static_cast<std::size_t>(std::max(0, std::min(length, n))));
    if (!body.empty()) file->viewEntityStamp(id, body.data(), static_cast<std::int32_t>(body.size()));
    return body;
}

}  // namespace

EFFECT_OP::EFFECT_OP(Boolean replay_commit, const ImplConstr& ic) : GRAPHIST_GI_OP(replay_commit, ic) {
    registerClass();
}

EFFECT_OP::EFFECT_OP(Boolean replay_commit, Boolean shared_fill, const ImplConstr& ic)
    : GRAPHIST_GI_OP(replay_commit, shared_fill, ic) {
    registerClass();
}

// Both constructors end here, and a failure left by the base constructor skips the registration. A
// concrete op built on EFFECT_OP_OF registers again afterwards with its own class id and sizes.
void EFFECT_OP::registerClass() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Link 5 is the concrete class's to delete.
EFFECT_OP::~EFFECT_OP() = default;

// Answers null for an empty link and for a linked object that is not an EFFECT, so the callers
// here test the result or hand the null on.
EFFECT* EFFECT_OP::viewEffect() const noexcept {
    return dynamic_cast<EFFECT*>(viewLinkSlot(EFFECT_LINK).object);
}

// Called from the concrete op's destructor. An op being unloaded leaves the effect to its file,
// and one without a body has no link to follow. The link is cleared before the delete, so it never
// points at a deleted effect.
void EFFECT_OP::deleteEffect() noexcept {
    if (isUnloaded() || !viewBody()) return;
    EFFECT* effect = viewEffect();
    setEffectLink(nullptr);
    delete effect;
}

// ---------------------------------------------------------------------------
// Copy and comparison

void EFFECT_OP::_copyTo(EFFECT_OP* other) {
    ENGINE_ROUTINE;
    advanceBeachBall();
    if (statusFailed()) return;
    GRAPHIST_GI_OP::_copyTo(other);
}

// Copies the op's own state only, not the effect's parameters. Concrete ops that need both
// override this through copyEffectOpTo.
void EFFECT_OP::copyTo(BRED_OP* other) {
    if (auto* op = dynamic_cast<EFFECT_OP*>(other)) _copyTo(op);
}

void EFFECT_OP::copyEffectOpTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* op = dynamic_cast<EFFECT_OP*>(other);
    // Copying onto itself is skipped, and a different kind code is refused because its effect
    // could be of another class, with other parameters. When either op has no effect, only the
    // op's own state is copied.
    if (!op || op == this || op->viewKind() != viewKind()) return;
    EFFECT* mine = viewEffect();
    if (EFFECT* theirs = op->viewEffect(); mine && theirs) {
        mine->copyParametersTo(theirs);
        if (statusFailed()) return;
    }
    _copyTo(op);
}

// The parameters go from effect to effect, since each op keeps its own and the link itself is not
// shared. The raster manager is set on this op, the source, before _copyTo runs. After a failure
// the copy does not yet own its links, and duplicateEffectOp decides whether to delete it.
void EFFECT_OP::completeCopy(OP_RASTER_MGR* mgr, EFFECT_OP* copy) {
    ENGINE_ROUTINE;
    EFFECT* mine = viewEffect();
    if (EFFECT* theirs = copy->viewEffect(); mine && theirs) {
        mine->copyParametersTo(theirs);
        if (statusFailed()) return;
    }
    setOpRasterMgr(mgr);
    _copyTo(copy);
    if (statusFailed()) return;
    // A copy kept in an operation list owns its shape, brush and attenuator.
    copy->setLinksOwned(TRUE);
}

Boolean EFFECT_OP::isEquivalent(const BRED_OP* other_op) {
    ENGINE_ROUTINE;
    const auto* other = dynamic_cast<const EFFECT_OP*>(other_op);
    if (!other) return FALSE;
    if (!GRAPHIST_GI_OP::isEquivalent(other)) return FALSE;
    EFFECT* mine = viewEffect();
    EFFECT* theirs = other->viewEffect();
    // Two ops without an effect are equal once the brush-driven fields agree; an effect on the
    // other side alone makes them differ.
    if (!mine) return theirs ? FALSE : TRUE;
    return mine->isEquivalent(theirs);
}

// ---------------------------------------------------------------------------
// Key frames

Boolean EFFECT_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    advanceBeachBall();
    if (statusFailed()) return FALSE;
    Boolean changed = FALSE;
    if (EFFECT* effect = viewEffect()) {
        changed = effect->interpolateObjects(from, to, t);
        if (statusFailed()) return changed;
    }
    // The base result is taken into a variable first: written inside the || below, the base
    // interpolation would be skipped whenever the effect had already changed.
    const Boolean base = GRAPHIST_GI_OP::interpolateObjects(from, to, t);
    return changed || base ? TRUE : FALSE;
}

Boolean EFFECT_OP::isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    // Set before the first return, so the record shows that an effect op took part even when the
    // answer is FALSE.
    record.change_bits |= CHANGE_BIT_EFFECT_OP;
    if (statusFailed()) return FALSE;
    const std::int32_t id = viewId();
    std::int32_t vf = 0, vt = 0;
    if (!from || !to || id <= 0) return FALSE;
    // A file without the op's entity: no version to compare, no failure.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, id, &vf, &vt)) return FALSE;
    // Only a later version in `to` settles the question here. Versions 3 and 5 answer TRUE at
    // once; 5 and 5, or 6 and 5, go on to compare the stored bodies.
    if (vf < vt) {
        record.change_bits |= CHANGE_BIT_EFFECT_CHANGED;
        return TRUE;
    }
    if (PERS_OBJECT_FILE* own = viewFile()) {
        // The body size the file stores for the op's class (its layout
        // counts the 4-byte in-memory header); a file without a layout
        // record: the op's own.
        std::int32_t n = viewBodyLength();
        std::uint16_t body_size = 0;
        std::uint8_t link_count = 0;
        // A stored size of 204 compares 200 bytes. A size of 4 or less would leave nothing to
        // compare, so n then stays the op's own body length.
        if (own->viewStoredLayout(viewClassId(), &body_size, &link_count) && body_size > 4) n = body_size - 4;
        const std::vector<std::uint8_t> a = storedBodyOf(from, id, n);
        if (statusFailed()) return FALSE;
        const std::vector<std::uint8_t> b = storedBodyOf(to, id, n);
        if (statusFailed()) return FALSE;
        if (a != b) {
            record.change_bits |= CHANGE_BIT_EFFECT_CHANGED;
            return TRUE;
        }
    }
    EFFECT* effect = viewEffect();
    if (!effect) return FALSE;
    // Reached only when the op's version and body show no change: the effect may still differ, for
    // its parameters are not part of the op's body.
    const Boolean newer = effect->hasChanged(&record, from, to);
    if (statusFailed()) return FALSE;
    if (newer) record.change_bits |= CHANGE_BIT_EFFECT_CHANGED;
    return newer;
}

// ---------------------------------------------------------------------------
// Strokes and painting

void EFFECT_OP::beginStrokeEffect() {
    ENGINE_ROUTINE;
    advanceBeachBall();
    if (statusFailed()) return;
    if (EFFECT* effect = viewEffect()) effect->initForStroke();
}

// The status is not asked here, so a failure during the stroke does not keep the effect from
// ending it.
void EFFECT_OP::endStrokeEffect() {
    if (EFFECT* effect = viewEffect()) effect->endStroke();
}

// Every perform form ends in this one call. Without a bound picture or any interpreter nothing is
// painted and no error is reported. The opacity starts at 1, the value used if viewOpacity writes
// none.
void EFFECT_OP::applyWith(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!picture_) return;
    float opacity = 1.0f;
    viewOpacity(&opacity);
    // An op without a brush covers its area with the fill interpreter.
    GEOM_INTERP* interp = viewBrush();
    if (!interp) interp = viewDefaultFillInterp();
    if (!interp) return;
    picture_->applyEffect(interp, shape, viewInvertedFlag(), SCPixelType(), viewEffect(), opacity, 0, 0,
                          viewAttenuator());
}

void EFFECT_OP::_performThroughShape() { applyWith(viewStrokeShape()); }

void EFFECT_OP::_performOverSelection() { applyWith(nullptr); }

void EFFECT_OP::_performForm(EFFECT_PERFORM_FORM form) {
    ENGINE_ROUTINE;
    switch (form) {
        case EFFECT_PERFORM_FORM::NO_SHAPE:
            applyWith(nullptr);
            return;
        case EFFECT_PERFORM_FORM::TILE_BUFFER:
            // Set again at each perform, because the effect keeps the flag while the op's shape
            // may have come or gone since the last one.
            if (EFFECT* effect = viewEffect()) effect->setOwnTileBuffer(viewStrokeShape() ? FALSE : TRUE);
            break;
        case EFFECT_PERFORM_FORM::BUSY_STEP:
            advanceBeachBall();
            if (statusFailed()) return;
            break;
        case EFFECT_PERFORM_FORM::STANDARD:
        // ADAPTIVE needs nothing more here: EFFECT_OP_OF sets the flag on its effect, whose class
        // it knows, and then asks for STANDARD.
        case EFFECT_PERFORM_FORM::ADAPTIVE:
            break;
    }
    applyWith(viewStrokeShape());
}

// ---------------------------------------------------------------------------
// Scaling

Boolean EFFECT_OP::scalesEffects() noexcept { return theSession && theSession->viewScaleEffects() ? TRUE : FALSE; }

void EFFECT_OP::scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX& box, float x_factor, float y_factor,
                        const LONG_POINT& anchor, BRED_OP** replacement) {
    ENGINE_ROUTINE;
    GRAPHIST_GI_OP::scaleBy(picture, mgr, box, x_factor, y_factor, anchor, replacement);
    if (statusFailed()) return;
    // The hook runs after the base has scaled, and only under the session's switch. The scale
    // method below does not ask that switch and scales the effect before the base.
    if (scalesEffects()) scaleEffectForScaleBy();
}

void EFFECT_OP::scale(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    // Factors within 0.001 of 1 count as unscaled for the effect: 1.0005 leaves its parameters
    // alone, while 0.5 on either axis runs the hook. The base scales in both cases.
    if (std::fabs(x_factor - 1.0f) > 0.001f || std::fabs(y_factor - 1.0f) > 0.001f) {
        scaleEffectBy(x_factor, y_factor);
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::scale(x_factor, y_factor, anchor);
}
