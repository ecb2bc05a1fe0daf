// MAGNIFY_OP (class id 6, kind 10) and REDUCE_OP (class id 88, kind 11):
// the effect operations of the magnify and reduce effects (body 204, links
// 24, the EFFECT_OP layout; both built on the two-flag EFFECT_OP
// constructor). No menu item makes new ones: the view's commands 32958 and
// 32964 apply the session's operation, and pictures that hold them replay
// them.
//
// _perform: the first region of the picture's region layer hands its shape
// to the effect (setShape; none without a region); a second region reports
// -31403 "Two regions in region layer." at "MAGNIFY_OP::_perform(  )" or
// "REDUCE_OP::_perform(  )" and applies nothing. Then the picture applies
// the effect as the other effect operations do, without a shape of the
// operation's own: the area is the interpreter's.
//
// Margins (how far a result may reach beyond the area): magnify, the
// effect's second value (16 bits); reduce, 64. Both answer them as the
// op's render border too (viewRenderBorder), which the rendered-area
// computation hands on and the damage walks grow a change by.
#pragma once

#include <cstdint>

#include "engine/effects/warp/magnify_effect.h"
#include "engine/model/ops/effect_op.h"

inline constexpr Status_Code WARP_OP_TWO_REGIONS = -31403;
inline constexpr const char* MSG_WARP_OP_TWO_REGIONS = "Two regions in region layer.";

// The shape of the picture's one region into the effect (see the top);
// FALSE after a failure (left reported).
bool handRegionShapeTo(PICTURE* picture, EFFECT* effect, const char* location);

class MAGNIFY_OP
    : public EFFECT_OP_OF<MAGNIFY_OP, MAGNIFY_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 6;
    static constexpr std::int16_t KIND = 10;
    static constexpr const char* NEW_LOCATION = "MAGNIFY_OP::MAGNIFY_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "MAGNIFY_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    static constexpr const char* PERFORM_LOCATION = "MAGNIFY_OP::_perform(  )";

    explicit MAGNIFY_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    MAGNIFY_EFFECT* viewMagnifyEffect() const noexcept;
    // The effect's factor (0 without an effect).
    std::int32_t viewFactor() const noexcept;
    void setFactor(std::int32_t factor) noexcept;
    // The effect's second value, truncated to 16 bits (0 without one).
    void viewMargin(std::int16_t* margin) const;
    // The margin.
    void viewRenderBorder(std::int16_t* border) override { viewMargin(border); }
    void _perform() override;
};

class REDUCE_OP
    : public EFFECT_OP_OF<REDUCE_OP, REDUCE_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 88;
    static constexpr std::int16_t KIND = 11;
    static constexpr std::int16_t MARGIN = 64;
    static constexpr const char* NEW_LOCATION = "REDUCE_OP::REDUCE_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "REDUCE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    static constexpr const char* PERFORM_LOCATION = "REDUCE_OP::_perform(  )";

    explicit REDUCE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    REDUCE_EFFECT* viewReduceEffect() const noexcept;
    std::int32_t viewFactor() const noexcept;
    void setFactor(std::int32_t factor) noexcept;
    // 64.
    void viewMargin(std::int16_t* margin) const;
    // The margin.
    void viewRenderBorder(std::int16_t* border) override { viewMargin(border); }
    void _perform() override;
};

// The load constructors of the warp effects and these operations, their
// catalogue pairs and the session's "MagnifyOp" and "ReduceOp".
void registerWarpClasses();
