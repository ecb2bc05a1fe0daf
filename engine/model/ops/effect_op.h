// EFFECT_OP (abstract, class id 292, body 204, links 24): the base of every
// operation that applies a pixel algorithm (an EFFECT) through a lens: the
// blurs, the tonal and colour corrections, the area effects, the warps. The
// operation is the recordable half of the pair: it owns one effect, kept in
// link 5, and hands it to the picture (PICTURE::applyEffect) when it is
// performed or replayed.
//
// Layout: exactly GRAPHIST_GI_OP's body (no field is added); links 1 to 4
// are GRAPHIST_GI_OP's, link 5 the effect. What the effect road reads of the
// body: byte 48 the region flag recorded when the op was performed (passed
// on as the effect's invert-alpha switch), word 192 the single-channel pixel
// type (3 to 11: the effect works on that one channel), float 196 the
// opacity.
//
// Ownership. The concrete class makes its effect in its constructor when the
// op is new (a loaded op finds it in link 5), deletes it in its destructor
// (an op its file unloads leaves it to the file) and copies it in its
// duplicate. EFFECT_OP's own destructor leaves link 5 alone. The effect of an
// op is never shared.
//
// What a concrete effect op writes on this base (the template EFFECT_OP_OF
// writes all of it for an op that needs no more):
//  1. a constructor: one of the two EFFECT_OP constructors (the constructor
//     flags: one flag, the session's fill interpreter at each perform, which
//     the view and the library dialogs can replace; two flags, the one
//     program-wide fill interpreter, so that it always fills whole areas),
//     then makeEffect with its own location, then its class registration;
//  2. a destructor calling deleteEffect;
//  3. its kind code;
//  4. duplicate through duplicateEffectOp (the graph-copy protocol, then the
//     effect's parameters and _copyTo into a new copy, which owns its links);
//  5. copyTo through copyEffectOpTo (an op of the same kind code only);
//  6. _perform in one of the forms of EFFECT_PERFORM_FORM, each one call of
//     PICTURE::applyEffect with the interpreter link, the shape link (or
//     none), the region flag, the single-channel type, the effect, the
//     opacity, two zeros and the attenuator link;
//  7. where its parameters follow the object's scale, the two scale hooks
//     (scaleEffectForScaleBy, scaleEffectBy), which scaleBy and scale run.
//
// Failures follow the engine's convention: every step returns when a call
// leaves an error; interpolateObjects answers what it has so far then.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "engine/model/effects/effect.h"
#include "engine/model/ops/graphist_gi_op.h"

// The constructor forms of an effect op (how many flags it passes to the
// EFFECT_OP constructor).
enum class EFFECT_OP_FLAGS : std::uint8_t { ONE = 1, TWO = 2 };

// The _perform forms of an effect op:
//  STANDARD     PICTURE::applyEffect through the shape link;
//  NO_SHAPE     the same call without a shape: the effect covers the whole
//               interpreter area (a shape in the link is not used);
//  ADAPTIVE     first the effect's adaptive flag := the op has a shape, then
//               STANDARD;
//  TILE_BUFFER  first the effect's own-tile-buffer flag := the op has no
//               shape, then STANDARD;
//  BUSY_STEP    first the session's busy indicator advances (a failure
//               there stops the op), then STANDARD.
enum class EFFECT_PERFORM_FORM : std::uint8_t { STANDARD, NO_SHAPE, ADAPTIVE, TILE_BUFFER, BUSY_STEP };

// The change bits isNewerIn sets in the caller's record: an effect op takes
// part, and the op or its effect changed between the two versions.
inline constexpr std::uint32_t CHANGE_BIT_EFFECT_OP = 0x40000;
inline constexpr std::uint32_t CHANGE_BIT_EFFECT_CHANGED = 0x20;

class EFFECT_OP : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 292;
    static constexpr std::uint32_t BODY_SIZE = 204;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr int EFFECT_LINK = 5;

    // GRAPHIST_GI_OP's constructors (the one-Boolean form: named medium and
    // flags word 2 when new; the two-Boolean form: the shared fill
    // interpreter, empty names and flags 0), then the registration.
    EFFECT_OP(Boolean replay_commit, const ImplConstr& ic);
    EFFECT_OP(Boolean replay_commit, Boolean shared_fill, const ImplConstr& ic);
    ~EFFECT_OP() override;

    // ----- BRED_OP slots
    Boolean isEffectOp() override { return TRUE; }
    // FALSE for no other op, one that is not an effect op, or one whose
    // brush-driven fields differ; otherwise the effects' own test (without
    // an effect: TRUE only when the other has none either).
    Boolean isEquivalent(const BRED_OP* other) override;
    // Another effect op: _copyTo; anything else is left alone.
    void copyTo(BRED_OP* other) override;
    // The effect's key-frame interpolation OR the brush-driven one; a
    // failure of the effect's skips the second.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // Sets CHANGE_BIT_EFFECT_OP always. TRUE (with CHANGE_BIT_EFFECT_CHANGED)
    // when the op's version in `to` is later than in `from`, when the stored
    // bodies of the two versions differ over the body size the op's file
    // stores for its class (the op's own body length when the file keeps no
    // layout record), or when the effect's own test (EFFECT::hasChanged)
    // answers TRUE. FALSE when either file does not hold the op (no failure
    // left).
    Boolean isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) override;
    // BRED_OP::scaleBy, then, while the session's effect-scaling switch is
    // on (scalesEffects), the op's scaleEffectForScaleBy.
    void scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX& box, float x_factor, float y_factor,
                 const LONG_POINT& anchor, BRED_OP** replacement) override;
    // When either factor differs from 1 by more than 0.001, the op's
    // scaleEffectBy; then GRAPHIST_GI_OP::scale.
    using GRAPHIST_GI_OP::scale;
    void scale(float x_factor, float y_factor, const FLOAT_POINT& anchor) override;

    // ----- Slots added here, in order
    virtual EFFECT* viewEffect() const noexcept;
    // A hook without arguments (nothing; no effect op overrides it).
    virtual void effectHook() {}
    // Around a stroke of the stroke-effect op: the busy indicator advances
    // and the effect prepares for (ends) the stroke.
    virtual void beginStrokeEffect();
    virtual void endStrokeEffect();

    // The op's _perform form and constructor form (STANDARD and ONE here;
    // EFFECT_OP_OF answers its own).
    virtual EFFECT_PERFORM_FORM viewPerformForm() const { return EFFECT_PERFORM_FORM::STANDARD; }
    virtual EFFECT_OP_FLAGS viewConstructorFlags() const { return EFFECT_OP_FLAGS::ONE; }

    // The copy step of duplicate and copyTo: the busy indicator advances
    // once per copied op, then GRAPHIST_GI_OP's copy.
    void _copyTo(EFFECT_OP* other);

    // The session's effect-scaling switch (off without a session).
    static Boolean scalesEffects() noexcept;

protected:
    // Link 5 := effect (nothing deleted).
    void setEffectLink(EFFECT* effect) noexcept { setLinkAt(EFFECT_LINK, effect); }
    // A new op's effect: an E made into link 5; out of memory, 1 at location
    // (the op's constructor). Nothing for a loaded op.
    template <class E>
    void makeEffect(const char* location);
    // Deletes the effect unless the op's file is unloading it.
    void deleteEffect() noexcept;
    // The duplicate of a concrete op OP (make builds a new one): the copy a
    // duplication pass already holds is answered (*is_new FALSE); a new copy
    // takes the effect's parameters and the op (_copyTo) and owns its links.
    // A new copy that could not be completed goes again (outside a pass).
    template <class OP, class MAKE>
    void duplicateEffectOp(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location, MAKE make);
    // copyTo of a concrete op: for an effect op of the same kind code, the
    // effect's parameters, then _copyTo.
    void copyEffectOpTo(BRED_OP* other);
    // The _perform forms (ADAPTIVE is EFFECT_OP_OF's, which knows the
    // effect's class): the picture applies the effect with the op's state in
    // one call (interpreter, region flag, channel type, effect, opacity,
    // attenuator) through the shape link or without a shape.
    void _performForm(EFFECT_PERFORM_FORM form);
    void _performThroughShape();
    void _performOverSelection();
    // The scale hooks of the ops whose sizes follow the object's scale
    // (nothing here): scaleBy's rule, run while the effect-scaling switch is
    // on, and scale's rule for the two factors.
    virtual void scaleEffectForScaleBy() {}
    virtual void scaleEffectBy(float x_factor, float y_factor) {
        (void)x_factor;
        (void)y_factor;
    }

private:
    void registerClass();
    // The new copy's part of duplicateEffectOp.
    void completeCopy(OP_RASTER_MGR* mgr, EFFECT_OP* copy);
    void applyWith(GEOM_COMP* shape);
};

template <class E>
void EFFECT_OP::makeEffect(const char* location) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody() || isAttached()) return;
    E* effect = new (std::nothrow) E;
    if (effect && statusFailed()) {
        delete effect;
        effect = nullptr;
        clearError();
    }
    if (!effect) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    setEffectLink(effect);
}

template <class OP, class MAKE>
void EFFECT_OP::duplicateEffectOp(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location,
                                  MAKE make) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    if (is_new) *is_new = FALSE;
    Boolean made = FALSE;
    OP* copy = _duplicateWith<OP>(mgr, &made, location, make);
    if (!copy) return;
    if (made) {
        completeCopy(mgr, copy);
        if (statusFailed()) {
            if (!ENTITY_TABLE::viewCurrent()) {
                ENGINE_ROUTINE;
                openLevel();
                delete copy;
            }
            return;
        }
    }
    if (out) *out = copy;
    if (is_new) *is_new = made;
}

// A concrete effect op OP owning an effect E, with its constructor flags and
// _perform form: OP declares CLASS_ID, KIND and the locations NEW_LOCATION
// ("<OP>::<OP>( )") and DUPLICATE_LOCATION of its failures, and a
// constructor from an ImplConstr; this writes the rest: the effect made
// when new, deleted with the op, the duplicate, copyTo of the same kind,
// isEquivalent of the same class, and _perform in its form (ADAPTIVE asks
// the effect for setAdaptive).
template <class OP, class E, EFFECT_OP_FLAGS FLAGS = EFFECT_OP_FLAGS::ONE,
          EFFECT_PERFORM_FORM FORM = EFFECT_PERFORM_FORM::STANDARD>
class EFFECT_OP_OF : public EFFECT_OP {
public:
    static constexpr EFFECT_OP_FLAGS CONSTRUCTOR_FLAGS = FLAGS;
    static constexpr EFFECT_PERFORM_FORM PERFORM_FORM = FORM;

    explicit EFFECT_OP_OF(const ImplConstr& ic)
        : EFFECT_OP_OF(ic, std::bool_constant<FLAGS == EFFECT_OP_FLAGS::TWO>{}) {}
    ~EFFECT_OP_OF() override { deleteEffect(); }

    std::int16_t viewKind() const override { return OP::KIND; }
    EFFECT_PERFORM_FORM viewPerformForm() const override { return FORM; }
    EFFECT_OP_FLAGS viewConstructorFlags() const override { return FLAGS; }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateEffectOp<OP>(mgr, out, is_new, OP::DUPLICATE_LOCATION, [] { return new (std::nothrow) OP; });
    }
    void copyTo(BRED_OP* other) override { copyEffectOpTo(other); }
    Boolean isEquivalent(const BRED_OP* other) override {
        return other && other->viewClassId() == OP::CLASS_ID ? EFFECT_OP::isEquivalent(other) : FALSE;
    }

protected:
    // duplicate, the copy's effect then replaying its recorded state (the
    // random effects: a recorded copy gives the pixels of its perform).
    void duplicateReplaying(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
        ENGINE_ROUTINE;
        Boolean made = FALSE;
        BRED_OP* copy = nullptr;
        EFFECT_OP_OF::duplicate(mgr, &copy, &made);
        if (out) *out = copy;
        if (is_new) *is_new = made;
        if (statusFailed() || !made) return;
        if (auto* op = dynamic_cast<EFFECT_OP*>(copy)) {
            if (auto* effect = dynamic_cast<E*>(op->viewEffect())) effect->setReplaying(TRUE);
        }
    }

public:
    void _perform() override {
        if constexpr (FORM == EFFECT_PERFORM_FORM::ADAPTIVE) {
            if (auto* effect = dynamic_cast<E*>(viewEffect())) effect->setAdaptive(viewStrokeShape() ? TRUE : FALSE);
            _performForm(EFFECT_PERFORM_FORM::STANDARD);
        } else {
            _performForm(FORM);
        }
    }

private:
    EFFECT_OP_OF(const ImplConstr& ic, std::false_type) : EFFECT_OP(TRUE, ic) { makeOwnEffect(); }
    EFFECT_OP_OF(const ImplConstr& ic, std::true_type) : EFFECT_OP(TRUE, TRUE, ic) { makeOwnEffect(); }
    void makeOwnEffect() {
        ENGINE_ROUTINE;
        makeEffect<E>(OP::NEW_LOCATION);
        if (statusFailed()) return;
        // The op's own sizes (an op with fields of its own after the
        // EFFECT_OP body declares its larger BODY_SIZE).
        VERSION_CONTROL(OP::CLASS_ID, OP::BODY_SIZE, OP::LINK_SIZE);
    }
};
