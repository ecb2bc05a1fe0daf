// The operations of the Brighten and Darken commands and of the dodge and
// burn brush: BRIGHTEN_OP (class id 84, kind 6) and DARKEN_OP (class id 85,
// kind 7), effect ops (body 204, links 24) that each own a BRIGHTEN_EFFECT
// (engine/effects/tonal/brighten.h). They differ only in how the user's
// amount a (1..100 in the dialogs) becomes the effect's level and in their
// zone defaults:
//  - BRIGHTEN_OP: level := a + 100, shown as level - 100; a zone level :=
//    a + 100, shown as zone level - 100; a new op's zone levels 120;
//  - DARKEN_OP: level := 100 - a, shown as 100 - level; a zone level :=
//    100 - a, shown as 100 - zone level; a new op's zone levels 80.
// The thresholds pass unchanged both ways. Nothing is clamped.
//
// Both: the one-flag constructor (the session's fill interpreter at each
// perform); the adaptive _perform form (the effect's adaptive flag := the op
// has a stroke shape, then the picture applies it: from a menu every pixel
// shifts by the level, along a stroke by the zones); brush triples (7, 0, 4)
// as default and user brush, new or loaded; copyTo into an op of the same
// kind only; isEquivalent needs the same class id; the partner query
// (viewAlternateOp) answers the session's op of the other kind ("DarkenOp"
// for BRIGHTEN_OP, "BrightenOp" for DARKEN_OP; the op itself when the
// session has none). The op's name follows its interpreter: "Brighten" and
// "Darken" over the fill interpreter, "Dodge" and "Burn" otherwise.
//
// Failures: 1 "The process has run out of virtual memory" at
// "BRIGHTEN_OP::BRIGHTEN_OP()" / "DARKEN_OP::DARKEN_OP()" (the effect link
// stays empty) and at "<OP>::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/effects/tonal/brighten.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

// What the two operations share: the effect's zones and the brush triples.
// OP is the concrete op, SIGN +1 for brightening (amount + 100), -1 for
// darkening (100 - amount).
template <class OP, int SIGN>
class BRIGHTEN_OP_BASE
    : public EFFECT_OP_OF<OP, BRIGHTEN_EFFECT, EFFECT_OP_FLAGS::ONE, EFFECT_PERFORM_FORM::ADAPTIVE> {
    using BASE = EFFECT_OP_OF<OP, BRIGHTEN_EFFECT, EFFECT_OP_FLAGS::ONE, EFFECT_PERFORM_FORM::ADAPTIVE>;

public:
    static constexpr std::int16_t BRUSH_INDEX = 7;
    static constexpr std::int16_t BRUSH_SHAPE_ROW = 0;
    static constexpr std::int16_t BRUSH_SIZE_ROW = 4;

    explicit BRIGHTEN_OP_BASE(const ImplConstr& ic) : BASE(ic) {
        if (BRIGHTEN_EFFECT* effect = viewBrightenEffect()) effect->setZoneDefaults(OP::KIND);
        this->setDefaultBrush(BRUSH_INDEX, BRUSH_SHAPE_ROW, BRUSH_SIZE_ROW);
        this->setUserBrush(BRUSH_INDEX, BRUSH_SHAPE_ROW, BRUSH_SIZE_ROW);
    }

    BRIGHTEN_EFFECT* viewBrightenEffect() const noexcept { return dynamic_cast<BRIGHTEN_EFFECT*>(this->viewEffect()); }

    // The effect's zones, each zone level shown as the op shows an amount.
    void viewZones(BRIGHTEN_ZONES* zones) const noexcept {
        const BRIGHTEN_EFFECT* effect = viewBrightenEffect();
        if (!zones || !effect) return;
        effect->viewZones(zones);
        zones->shadow_level = shown(zones->shadow_level);
        zones->midtone_level = shown(zones->midtone_level);
        zones->highlight_level = shown(zones->highlight_level);
    }
    void setShadowThreshold(std::int16_t value) noexcept {
        if (BRIGHTEN_EFFECT* effect = viewBrightenEffect()) effect->setShadowThreshold(value);
    }
    void setHighlightThreshold(std::int16_t value) noexcept {
        if (BRIGHTEN_EFFECT* effect = viewBrightenEffect()) effect->setHighlightThreshold(value);
    }
    void setShadowLevel(std::int16_t amount) noexcept {
        if (BRIGHTEN_EFFECT* effect = viewBrightenEffect()) effect->setShadowLevel(level(amount));
    }
    void setMidtoneLevel(std::int16_t amount) noexcept {
        if (BRIGHTEN_EFFECT* effect = viewBrightenEffect()) effect->setMidtoneLevel(level(amount));
    }
    void setHighlightLevel(std::int16_t amount) noexcept {
        if (BRIGHTEN_EFFECT* effect = viewBrightenEffect()) effect->setHighlightLevel(level(amount));
    }

    // The partner: the session's op of the other kind (this op when there is
    // none).
    BRED_OP* viewAlternateOp() override;
    // "Brighten" / "Darken" over the fill interpreter (a whole area), else
    // "Dodge" / "Burn" (a brush, or no interpreter).
    const char* viewOpName() const override;

protected:
    // An amount as a level, and a level as the amount shown.
    static std::int16_t level(std::int16_t amount) noexcept {
        return static_cast<std::int16_t>(SIGN > 0 ? amount + 100 : 100 - amount);
    }
    static std::int16_t shown(std::int16_t level) noexcept {
        return static_cast<std::int16_t>(SIGN > 0 ? level - 100 : 100 - level);
    }
    // The amount the effect's level stands for (0 without an effect).
    std::int16_t viewAmount(GEOM_INTERP** interp) const noexcept;
    void setAmount(std::int16_t amount) noexcept {
        if (BRIGHTEN_EFFECT* effect = viewBrightenEffect()) effect->setLevel(level(amount));
    }
};

class BRIGHTEN_OP : public BRIGHTEN_OP_BASE<BRIGHTEN_OP, +1> {
public:
    static constexpr Otype CLASS_ID = 84;
    static constexpr std::int16_t KIND = BRIGHTEN_EFFECT::BRIGHTEN_KIND;
    static constexpr const char* NEW_LOCATION = "BRIGHTEN_OP::BRIGHTEN_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "BRIGHTEN_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    // The session's getter of the partner.
    static constexpr const char* PARTNER_GETTER = "DarkenOp";

    explicit BRIGHTEN_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : BRIGHTEN_OP_BASE(ic) {}

    // The effect's level := amount + 100 (adaptive flag cleared).
    void setBrightness(std::int16_t amount) noexcept { setAmount(amount); }
    // The op's interpreter (brush) and the effect's level - 100.
    void viewBrightness(GEOM_INTERP** interp, std::int16_t* amount) const noexcept {
        const std::int16_t shown_amount = viewAmount(interp);
        if (amount) *amount = shown_amount;
    }
};

class DARKEN_OP : public BRIGHTEN_OP_BASE<DARKEN_OP, -1> {
public:
    static constexpr Otype CLASS_ID = 85;
    static constexpr std::int16_t KIND = BRIGHTEN_EFFECT::DARKEN_KIND;
    static constexpr const char* NEW_LOCATION = "DARKEN_OP::DARKEN_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "DARKEN_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    static constexpr const char* PARTNER_GETTER = "BrightenOp";

    explicit DARKEN_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : BRIGHTEN_OP_BASE(ic) {}

    // The effect's level := 100 - amount (adaptive flag cleared).
    void setDarkness(std::int16_t amount) noexcept { setAmount(amount); }
    // The op's interpreter (brush) and 100 - the effect's level.
    void viewDarkness(GEOM_INTERP** interp, std::int16_t* amount) const noexcept {
        const std::int16_t shown_amount = viewAmount(interp);
        if (amount) *amount = shown_amount;
    }
};

// Registers the load constructors of both operations, their catalogue rows
// and the session's "BrightenOp" and "DarkenOp".
void registerBrightenOpClasses();
