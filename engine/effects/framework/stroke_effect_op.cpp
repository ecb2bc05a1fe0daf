// STROKE_EFFECT_OP: an operation applied along a brush stroke (the rules
// are in the header).
#include "engine/effects/framework/stroke_effect_op.h"

#include <cmath>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/ops/effect_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"

namespace {

// The session's stroke operations: the Effect Brush's, the water brush's
// and the smudge brush's.
constexpr const char* STROKE_GETTERS[] = {"StrokeEffectOp", "StrokeEffectOp2", "StrokeEffectOp3"};

// Answers null for no operation and for one that is not an EFFECT_OP; the callers then skip the
// effect step.
EFFECT_OP* asEffectOp(BRED_OP* op) noexcept { return dynamic_cast<EFFECT_OP*>(op); }

}  // namespace

STROKE_EFFECT_OP::STROKE_EFFECT_OP(const ImplConstr& ic) : GRAPHIST_GI_OP(TRUE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // The brush settings of a stroke: spacing 100, brush (9, 0, 2).
    setDefaultSpacing(DEFAULT_SPACING);
    // Named with the base class, because the override would also pass the value on to a carried
    // operation.
    GRAPHIST_GI_OP::setUserSpacing(DEFAULT_SPACING);
    std::int16_t a = 0, b = 0, c = 0;
    // Read first so that only the first number changes; the other two keep what the base gave
    // them.
    GRAPHIST_GI_OP::viewDefaultBrush(&a, &b, &c);
    setDefaultBrush(DEFAULT_BRUSH_FIRST, b, c);
    GRAPHIST_GI_OP::viewUserBrush(&a, &b, &c);
    GRAPHIST_GI_OP::setUserBrush(DEFAULT_BRUSH_FIRST, b, c);
}

STROKE_EFFECT_OP::~STROKE_EFFECT_OP() {
    // An operation its file unloads leaves the carried operation to it.
    if (isUnloaded() || !viewBody()) return;
    // What is only borrowed is not looked at: its owner may be gone.
    if (viewLinksOwned() || carried_made_) delete viewEffectOp();
    // The link must not point at a deleted operation while the base is torn down.
    setCarriedLink(nullptr);
    carried_made_ = FALSE;
}

// ---------------------------------------------------------------------------
// The carried operation

BRED_OP* STROKE_EFFECT_OP::viewEffectOp() { return dynamic_cast<BRED_OP*>(viewLinkSlot(CARRIED_LINK).object); }

// Deletes only a carried operation that this one made itself; a borrowed one is left alone, link
// included.
void STROKE_EFFECT_OP::dropOwnedCarried() noexcept {
    if (!carried_made_) return;
    BRED_OP* carried = viewEffectOp();
    // The link and the flag are cleared before the delete, so nothing that runs during it can
    // reach the dying operation through this one.
    setCarriedLink(nullptr);
    carried_made_ = FALSE;
    delete carried;
}

// With keep FALSE the operation takes over this one's user brush, opacity and spacing; with keep
// TRUE it holds on to its own. An operation set here is borrowed, since carried_made_ stays FALSE
// for it. A null one just drops what was carried.
void STROKE_EFFECT_OP::setEffectOp(BRED_OP* op, Boolean keep) {
    ENGINE_ROUTINE;
    // Setting the same operation again must not go through dropOwnedCarried, which could delete
    // the very object being set. Its settings are still refreshed when keep is FALSE.
    if (op == viewEffectOp()) {
        if (!op) return;
    } else {
        dropOwnedCarried();
        setCarriedLink(op);
    }
    if (keep || !op) return;
    std::int16_t a = 0, b = 0, c = 0;
    // The base's getters are named on purpose: the overrides answer the carried operation's
    // settings, and op would be given its own values back.
    GRAPHIST_GI_OP::viewUserBrush(&a, &b, &c);
    op->setUserBrush(a, b, c);
    if (statusFailed()) return;
    float opacity = 1.0f;
    GRAPHIST_GI_OP::viewUserOpacity(&opacity);
    op->setUserOpacity(opacity);
    if (statusFailed()) return;
    std::int32_t spacing = 0;
    GRAPHIST_GI_OP::viewUserSpacing(&spacing);
    op->setUserSpacing(spacing);
}

const char* STROKE_EFFECT_OP::viewOpName() const {
    // Reads the link slot directly because viewEffectOp is not const.
    auto* carried = dynamic_cast<const BRED_OP*>(viewLinkSlot(CARRIED_LINK).object);
    return carried ? carried->viewOpName() : "";
}

Boolean STROKE_EFFECT_OP::needsWholeArea() {
    BRED_OP* carried = viewEffectOp();
    return carried ? carried->needsWholeArea() : FALSE;
}

// The product of both opacities: 0.5 here and 0.5 in the carried operation give 0.25. A carried
// operation that is missing or not a GRAPHIST_GI_OP counts as 1.
float STROKE_EFFECT_OP::viewPassOpacity() const noexcept {
    float own = 0.0f;
    viewOpacity(&own);
    float carried = 1.0f;
    if (auto* op = dynamic_cast<const GRAPHIST_GI_OP*>(viewLinkSlot(CARRIED_LINK).object)) op->viewOpacity(&carried);
    return own * carried;
}

// The kind and area-wide tests come first because they need no brush; after them only the size of
// the tip decides. The area is truncated before it is compared, so 10.5 by 10.5 counts as 110, and
// an area equal to the limit still answers FALSE.
Boolean STROKE_EFFECT_OP::appliesPerDab() {
    BRED_OP* carried = viewEffectOp();
    if (!carried) return FALSE;
    const std::int16_t kind = carried->viewKind();
    if (kind == WATER_KIND || kind == SMUDGE_KIND || carried->isAreaWide()) return TRUE;
    GEOM_INTERP* interp = viewBrush();
    if (!interp) return FALSE;
    float w = 0.0f, h = 0.0f;
    if (auto* brush = dynamic_cast<BRUSH*>(interp)) {
        brush->viewSize(w, h);
    } else {
        BBOX tip;
        // Other interpreters have no size to ask for, so the tip is measured by the box that a dab
        // at (0, 0) affects.
        interp->viewAffectedBBox(LONG_POINT(0, 0), tip);
        w = static_cast<float>(tip.isEmpty() ? 0 : tip.viewWidth());
        h = static_cast<float>(tip.isEmpty() ? 0 : tip.viewHeight());
    }
    // A size that is not a number compares as no larger.
    return std::trunc(w * h) > UNION_AREA_LIMIT ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Brush settings

void STROKE_EFFECT_OP::viewDefaultBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) {
    // While an operation is carried, the getters of this group answer its settings, and this
    // operation's own show only when there is none. Code here that wants the own values names
    // GRAPHIST_GI_OP.
    if (BRED_OP* carried = viewEffectOp()) carried->viewDefaultBrush(a, b, c);
    else GRAPHIST_GI_OP::viewDefaultBrush(a, b, c);
}

void STROKE_EFFECT_OP::viewDefaultOpacity(float* out) {
    if (BRED_OP* carried = viewEffectOp()) carried->viewDefaultOpacity(out);
    else GRAPHIST_GI_OP::viewDefaultOpacity(out);
}

void STROKE_EFFECT_OP::viewDefaultSpacing(std::int32_t* out) {
    if (BRED_OP* carried = viewEffectOp()) carried->viewDefaultSpacing(out);
    else GRAPHIST_GI_OP::viewDefaultSpacing(out);
}

void STROKE_EFFECT_OP::viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) {
    if (BRED_OP* carried = viewEffectOp()) carried->viewUserBrush(a, b, c);
    else GRAPHIST_GI_OP::viewUserBrush(a, b, c);
}

void STROKE_EFFECT_OP::viewUserOpacity(float* out) {
    if (BRED_OP* carried = viewEffectOp()) carried->viewUserOpacity(out);
    else GRAPHIST_GI_OP::viewUserOpacity(out);
}

void STROKE_EFFECT_OP::viewUserSpacing(std::int32_t* out) {
    if (BRED_OP* carried = viewEffectOp()) carried->viewUserSpacing(out);
    else GRAPHIST_GI_OP::viewUserSpacing(out);
}

// The setters write to both sides. The own copy is what setEffectOp and _acqData later hand to the
// carried operation, so it must not fall behind.
void STROKE_EFFECT_OP::setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) {
    GRAPHIST_GI_OP::setUserBrush(a, b, c);
    if (BRED_OP* carried = viewEffectOp()) carried->setUserBrush(a, b, c);
}

void STROKE_EFFECT_OP::setUserOpacity(float opacity) {
    GRAPHIST_GI_OP::setUserOpacity(opacity);
    if (BRED_OP* carried = viewEffectOp()) carried->setUserOpacity(opacity);
}

void STROKE_EFFECT_OP::setUserSpacing(std::int32_t spacing) {
    GRAPHIST_GI_OP::setUserSpacing(spacing);
    if (BRED_OP* carried = viewEffectOp()) carried->setUserSpacing(spacing);
}

// ---------------------------------------------------------------------------
// Copy and key frames

void STROKE_EFFECT_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    // Any GRAPHIST_GI_OP takes the base settings; the carried operation is copied only when the
    // target is a STROKE_EFFECT_OP too.
    auto* target = dynamic_cast<GRAPHIST_GI_OP*>(other);
    if (!target || target == this) return;
    _copyTo(target);
    if (statusFailed()) return;
    auto* stroke = dynamic_cast<STROKE_EFFECT_OP*>(target);
    BRED_OP* carried = viewEffectOp();
    if (!stroke || !carried) return;
    OP_RASTER_MGR* mgr = viewCopyRasterMgr();
    // A target that already carries an operation keeps that object and its ownership, and only the
    // contents are copied into it.
    if (BRED_OP* theirs = stroke->viewEffectOp()) {
        // copyTo takes no raster manager, so the carried operation is given this copy's one
        // beforehand; duplicate below gets it as an argument.
        if (auto* framework = dynamic_cast<GRAPHIST_GI_OP*>(carried)) framework->setOpRasterMgr(mgr);
        carried->copyTo(theirs);
        return;
    }
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    carried->duplicate(mgr, &copy, &is_new);
    if (statusFailed()) {
        // Only a copy made by this call may be deleted; one that existed before has another owner.
        // The delete runs on a fresh level, as the current one already holds the failure.
        if (copy && is_new) {
            ENGINE_ROUTINE;
            openLevel();
            delete copy;
        }
        return;
    }
    if (!copy) return;
    // Nothing has to be dropped first, since the target carried no operation when this point is
    // reached.
    stroke->setCarriedLink(copy);
    // A copy found in a running graph copy belongs to that copy's owner.
    stroke->carried_made_ = is_new;
}

void STROKE_EFFECT_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<STROKE_EFFECT_OP>(mgr, out, is_new, DUPLICATE_LOCATION,
                                  [] { return new (std::nothrow) STROKE_EFFECT_OP; },
                                  [this](STROKE_EFFECT_OP* copy, Boolean made) {
                                      // An operation that was already copied is handed out as it
                                      // is, and only a newly made one is filled.
                                      if (made) copyTo(copy);
                                  });
}

Boolean STROKE_EFFECT_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    if (BRED_OP* carried = viewEffectOp()) {
        changed = carried->interpolateObjects(from, to, t);
        // A failure in the carried operation leaves this one's own parameters untouched.
        if (statusFailed()) return changed;
    }
    // Kept in a variable so that the own step runs even when the carried operation has changed;
    // inside the || below it would be skipped.
    const Boolean own = GRAPHIST_GI_OP::interpolateObjects(from, to, t);
    return changed || own ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Stroke, perform and replay

void STROKE_EFFECT_OP::beginCarriedStroke() {
    // Does nothing for a carried operation that is not an EFFECT_OP. Each begin is meant to be
    // matched by endCarriedStroke.
    if (EFFECT_OP* effect_op = asEffectOp(viewEffectOp())) effect_op->beginStrokeEffect();
}

void STROKE_EFFECT_OP::endCarriedStroke() {
    if (EFFECT_OP* effect_op = asEffectOp(viewEffectOp())) effect_op->endStrokeEffect();
}

void STROKE_EFFECT_OP::noteConstructionBegin(const LONG_POINT& position, GEOM_COMP** shape_ptr) {
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    // The carried stroke opens before the base's construction and closes after it, so it encloses
    // the whole stroke. If it cannot begin, the base is not called and the caller's shape stays
    // null.
    beginCarriedStroke();
    if (statusFailed()) return;
    GRAPHIST_GI_OP::noteConstructionBegin(position, shape_ptr);
}

void STROKE_EFFECT_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    GRAPHIST_GI_OP::noteConstructionEnd();
    // The carried stroke is not ended here when the base fails.
    if (statusFailed()) return;
    endCarriedStroke();
}

// Unlike noteConstructionEnd, this ends the carried stroke even when the status has already
// failed.
void STROKE_EFFECT_OP::noteConstructionFailure() {
    GRAPHIST_GI_OP::noteConstructionFailure();
    // The carried stroke ends too, on a level of its own.
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    endCarriedStroke();
}

// Hands over the same three settings as setEffectOp with keep FALSE, so changes made to this
// operation since then reach the carried one. Each step stops at the first failure.
void STROKE_EFFECT_OP::_acqData() {
    ENGINE_ROUTINE;
    BRED_OP* carried = viewEffectOp();
    if (!carried) return;
    std::int16_t a = 0, b = 0, c = 0;
    GRAPHIST_GI_OP::viewUserBrush(&a, &b, &c);
    carried->setUserBrush(a, b, c);
    if (statusFailed()) return;
    float opacity = 1.0f;
    GRAPHIST_GI_OP::viewUserOpacity(&opacity);
    carried->setUserOpacity(opacity);
    if (statusFailed()) return;
    std::int32_t spacing = 0;
    GRAPHIST_GI_OP::viewUserSpacing(&spacing);
    carried->setUserSpacing(spacing);
}

void STROKE_EFFECT_OP::_perform() {
    ENGINE_ROUTINE;
    BRED_OP* carried = viewEffectOp();
    if (!carried || !picture_) return;
    const float opacity = viewPassOpacity();
    // The opacity is a product, so a 0 on either side means there is nothing to lay down.
    if (opacity == 0.0f) return;
    GEOM_COMP* shape = viewStrokeShape();
    if (!shape) return;
    BBOX box;
    shape->viewBBox(box);
    if (statusFailed() || box.isEmpty()) return;
    GEOM_INTERP* interp = viewBrush();
    EFFECT_OP* effect_op = asEffectOp(carried);
    // A kind-only operation has no effect to lay down yet.
    if (!interp || !effect_op) return;
    // The flag belongs to the interpreter and not to this operation, so its former value is
    // remembered. It is raised for the stroke only when appliesPerDab asks for it.
    const std::uint8_t was_per_dab = interp->onePlopAtATime;
    if (appliesPerDab()) interp->onePlopAtATime = 1;
    const std::uint8_t* body = viewBody();
    picture_->strokeEffect(interp, shape, viewInvertedFlag(), effect_op, opacity, body[VALUE_1_OFFSET],
                           body[VALUE_2_OFFSET], SCPixelType(), viewAttenuator());
    // The dabs' end clears the flag; a stroke that laid none (updates
    // suspended, a failure) leaves the interpreter as it found it.
    if (!was_per_dab) interp->onePlopAtATime = 0;
}

void STROKE_EFFECT_OP::replayOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    // Without a carried operation not even the base's replay runs.
    if (!viewEffectOp()) return;
    // A replay is enclosed in a carried stroke like a live one, with the begin before the base's
    // work and the end after it.
    beginCarriedStroke();
    if (statusFailed()) return;
    GRAPHIST_GI_OP::replayOn(picture);
    if (statusFailed()) return;
    endCarriedStroke();
}

// Makes the class loadable from a file and registers one maker under all three getter names.
void registerStrokeEffectOpClass() {
    PERS_CLASS_FACTORY::registerLoadOf<STROKE_EFFECT_OP>();
    for (const char* getter : STROKE_GETTERS) registerCachedObject(getter, makeCachedObject<STROKE_EFFECT_OP>);
}
