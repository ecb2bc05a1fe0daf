// The operations of the "Blur" and "Sharpen" commands, each owning its 3 x 3
// effect (EFFECT_OP_OF, engine/model/ops/effect_op.h): one-Boolean
// constructor, the tile-buffer perform form (the effect's own-tile-buffer
// flag := the op has no shape, then the picture applies it through the
// shape link).
//
//  - BLUR_OP (class id 81, kind 2 "Blur", body 208, links 24): a
//    BLUR_3X3_EFFECT in link 5.
//  - SHARPEN_OP (class id 82, kind 3 "Sharpen", body 208, links 24): a
//    SHARP_3X3_EFFECT in link 5.
// Body: EFFECT_OP's 204 bytes, then at offset 204 the op mode (int32; 1
// for a new op, as its effect; a loaded op keeps what it stored).
//
// Modes: BLUR_OP::setMode normalises (2 stays 2, anything else is 1) and
// gives the effect the op mode; BLUR_OP::setEffectMode writes the effect's
// mode alone. SHARPEN_OP::setMode stores its argument in both. The effect's
// mode is its body word at offset 4.
//
// Each op's partner (the operation the modifier key swaps in) is the
// session's other one ("SharpenOp" for Blur, "BlurOp" for Sharpen), the op
// itself when the session has none. copyTo: an op of the same kind only;
// the sharpen's copy gives the other op its effect's parameters, the
// operation state, then its mode through setMode. Out of memory: 1 "The
// process has run out of virtual memory" at "BLUR_OP::BLUR_OP()" /
// "SHARPEN_OP::SHARPEN_OP()" and at "<OP>::duplicate( OP_RASTER_MGR *,
// BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/effects/area/blur_sharpen.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

class BLUR_OP : public EFFECT_OP_OF<BLUR_OP, BLUR_3X3_EFFECT, EFFECT_OP_FLAGS::ONE, EFFECT_PERFORM_FORM::TILE_BUFFER> {
public:
    static constexpr Otype CLASS_ID = 81;
    static constexpr std::int16_t KIND = 2;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::size_t MODE_OFFSET = 204;
    static constexpr const char* NEW_LOCATION = "BLUR_OP::BLUR_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "BLUR_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit BLUR_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    BLUR_3X3_EFFECT* viewBlurEffect() const noexcept;
    std::int32_t viewMode() const noexcept { return viewBodyInt32(MODE_OFFSET); }
    // Op mode := 2 for 2, else 1 (when it differs); the effect's mode := the
    // op mode.
    void setMode(std::int32_t mode);
    // The effect's mode := mode (the op mode stays).
    void setEffectMode(std::int32_t mode);
    // The interpreter link and the effect's mode (0 without an effect).
    void viewParameters(GEOM_INTERP** interp, std::int32_t* mode) const;
    // The radius of the option pane is the effect's mode: 1 the light
    // kernel, 2 the strong one. setRadius writes the effect alone.
    void viewRadius(GEOM_INTERP** interp, std::int32_t* radius) const { viewParameters(interp, radius); }
    void setRadius(std::int32_t radius) { setEffectMode(radius); }
    // The session's SHARPEN_OP.
    BRED_OP* viewAlternateOp() override;
};

class SHARPEN_OP
    : public EFFECT_OP_OF<SHARPEN_OP, SHARP_3X3_EFFECT, EFFECT_OP_FLAGS::ONE, EFFECT_PERFORM_FORM::TILE_BUFFER> {
public:
    static constexpr Otype CLASS_ID = 82;
    static constexpr std::int16_t KIND = 3;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::size_t MODE_OFFSET = 204;
    static constexpr const char* NEW_LOCATION = "SHARPEN_OP::SHARPEN_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "SHARPEN_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit SHARPEN_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    SHARP_3X3_EFFECT* viewSharpenEffect() const noexcept;
    std::int32_t viewMode() const noexcept { return viewBodyInt32(MODE_OFFSET); }
    // The effect's mode and the op mode := mode, as given.
    void setMode(std::int32_t mode);
    // The effect's mode := mode (the op mode stays).
    void setEffectMode(std::int32_t mode);
    void viewParameters(GEOM_INTERP** interp, std::int32_t* mode) const;
    // The radius (the effect's mode, 1 or 2); setRadius stores it in the
    // effect and in the op (setMode).
    void viewRadius(GEOM_INTERP** interp, std::int32_t* radius) const { viewParameters(interp, radius); }
    void setRadius(std::int32_t radius) { setMode(radius); }
    // An op of kind 3 only: this op's effect parameters into its effect,
    // the operation state, then its setMode with this op's mode.
    void copyTo(BRED_OP* other) override;
    // The session's BLUR_OP.
    BRED_OP* viewAlternateOp() override;
};

// Registers the load constructors of the two ops, their catalogue rows and
// the session's getters "BlurOp" and "SharpenOp".
void registerBlurSharpenOpClasses();
