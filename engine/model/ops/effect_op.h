// EFFECT_OP (abstract, class id 292, body 204, links 24): the base of every
// operation that applies a pixel algorithm (an EFFECT) through a lens: the
// blurs, the tonal and colour corrections, the area effects, the warps. The
// operation is the recordable half of the pair: it owns one effect, kept in
// link 5, and hands it to the picture (PICTURE::applyEffect) when it is
// performed or replayed.
//
// Layout: exactly GRAPHIST_GI_OP's body (no field is added); links 1 to 4
// are GRAPHIST_GI_OP's, link 5 the effect.
//
// Ownership. The concrete class makes its effect in its constructor when the
// op is new (a loaded op finds it in link 5), deletes it in its destructor
// (an op its file unloads leaves it to the file) and copies it in its
// duplicate. EFFECT_OP's own destructor leaves link 5 alone.
//
// What a concrete effect op writes on this base (see the helpers below; the
// template EFFECT_OP_OF writes all of it for an op that needs no more):
//  1. a constructor: one of the two EFFECT_OP constructors, then makeEffect
//     with its own location, then its class registration;
//  2. a destructor calling deleteEffect;
//  3. its kind code;
//  4. duplicate through duplicateEffectOp (the duplication-pass protocol,
//     then the effect's parameters and _copyTo into a new copy, which owns
//     its links);
//  5. copyTo through copyEffectOpTo (an op of the same kind only);
//  6. _perform through one of the two standard forms.
//
// Failures follow the engine's convention: every step returns when a call
// leaves an error; interpolateObjects answers what it has so far then.
#pragma once

#include <cstdint>
#include <new>

#include "engine/model/effects/effect.h"
#include "engine/model/ops/graphist_gi_op.h"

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
    // layout record), or when the effect's own test answers TRUE. FALSE when
    // either file does not hold the op (no failure left).
    Boolean isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) override;

    // ----- Slots added here, in order
    virtual EFFECT* viewEffect() const noexcept;
    // A hook without arguments (nothing; no effect op overrides it).
    virtual void effectHook() {}
    // Around a stroke of the stroke-effect op: the busy indicator advances
    // and the effect prepares for (ends) the stroke.
    virtual void beginStrokeEffect();
    virtual void endStrokeEffect();

    // The copy step of duplicate and copyTo: the busy indicator advances
    // once per copied op, then GRAPHIST_GI_OP's copy.
    void _copyTo(EFFECT_OP* other);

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
    // The standard _perform forms: the picture applies the effect with the
    // op's state in one call (brush, inverted flag, channel type, effect,
    // opacity, attenuator); through the stroke shape (none for a perform
    // over the selection) or always without a shape.
    void _performThroughShape();
    void _performOverSelection();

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

// A concrete effect op OP owning an effect E, replay-commit set (the
// one-Boolean constructor): OP declares CLASS_ID, KIND and the locations
// NEW_LOCATION ("<OP>::<OP>( )") and DUPLICATE_LOCATION of its failures, and
// a constructor from an ImplConstr; this writes the rest: the effect made
// when new, deleted with the op, the duplicate, copyTo of the same kind,
// isEquivalent of the same class, and _perform through the stroke shape.
template <class OP, class E>
class EFFECT_OP_OF : public EFFECT_OP {
public:
    explicit EFFECT_OP_OF(const ImplConstr& ic) : EFFECT_OP(TRUE, ic) {
        ENGINE_ROUTINE;
        makeEffect<E>(OP::NEW_LOCATION);
        if (statusFailed()) return;
        VERSION_CONTROL(OP::CLASS_ID, BODY_SIZE, LINK_SIZE);
    }
    ~EFFECT_OP_OF() override { deleteEffect(); }

    std::int16_t viewKind() const override { return OP::KIND; }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateEffectOp<OP>(mgr, out, is_new, OP::DUPLICATE_LOCATION, [] { return new (std::nothrow) OP; });
    }
    void copyTo(BRED_OP* other) override { copyEffectOpTo(other); }
    Boolean isEquivalent(const BRED_OP* other) override {
        return other && other->viewClassId() == OP::CLASS_ID ? EFFECT_OP::isEquivalent(other) : FALSE;
    }
    void _perform() override { _performThroughShape(); }
};
