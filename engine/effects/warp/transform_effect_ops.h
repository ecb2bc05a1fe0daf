// The operations of the transform effects and the twirl (body 204, links
// 24, the EFFECT_OP layout; the effect in link 5, owned):
//
//   op                      id   kind  effect                  command
//   FLIP_EFFECT_OP          265  96    FLIP_EFFECT 264         32995 Flip
//   ROTATE_EFFECT_OP        263  94    ROTATE_EFFECT 262       32992 Rotate
//   SCALE_EFFECT_OP         261  95    SCALE_EFFECT 260        32993 Scale
//   SHEAR_EFFECT_OP         257  92    SHEAR_EFFECT 256        32991 Shear
//   SHIFT_EFFECT_OP         259  93    SHIFT_EFFECT 258        32990 Shift
//   PERSPECTIVE_EFFECT_OP   267  97    PERSPECTIVE_EFFECT 266  32994 Perspective
//   TWIRL_OP                161  42    TWIRL_EFFECT 158        32989 Twirl
//
// The six transform operations are built on the one-flag EFFECT_OP
// constructor and apply their effect through their shape; the twirl on the
// two-flag one, without a shape. Margins: the transforms answer their
// effect's (how far the region read reaches beyond the processed box), the
// twirl its margin field (0); each is also the op's render border. All
// seven depend on their whole region (a change anywhere in the lens moves
// all of it); the twirl alone is area-wide (a stroke applies it dab by dab).
//
// Anchors: the dialogs see and give absolute anchors, the effects keep them
// relative. The reference box is the picture the operation last worked on
// (else the session's current picture): its selection's float box when the
// selection's mode is neither 0 nor 5, else the picture's box as floats
// with right and bottom grown by 0.9999999. A picture of 100 x 50 without a
// selection stores the anchor (0, 0) as (-0.5, -0.5).
//
// Twirl: setCentre takes fractions only within 0..1 (else nothing
// changes); setAngle takes degrees.
#pragma once

#include <cstdint>

#include "engine/effects/warp/anchored_transform_effects.h"
#include "engine/effects/warp/perspective_effect.h"
#include "engine/effects/warp/shift_effect.h"
#include "engine/effects/warp/twirl_effect.h"
#include "engine/model/ops/effect_op.h"

// The reference box of the anchor conversions (see the top); empty when
// there is no picture.
FLOAT_BBOX transformReferenceBox(PICTURE* worked_on);

// The pieces the six transform operations share.
template <class OP, class E>
class TRANSFORM_EFFECT_OP_OF : public EFFECT_OP_OF<OP, E, EFFECT_OP_FLAGS::ONE, EFFECT_PERFORM_FORM::STANDARD> {
public:
    using BASE = EFFECT_OP_OF<OP, E, EFFECT_OP_FLAGS::ONE, EFFECT_PERFORM_FORM::STANDARD>;
    explicit TRANSFORM_EFFECT_OP_OF(const ImplConstr& ic) : BASE(ic) {}

    E* viewTransformEffect() const noexcept { return dynamic_cast<E*>(this->viewEffect()); }
    // The effect's margin (0 without an effect).
    void viewMargin(std::int16_t* margin) const {
        if (!margin) return;
        *margin = 0;
        if (E* effect = viewTransformEffect()) effect->viewMargin(margin);
    }
    void viewRenderBorder(std::int16_t* border) override { viewMargin(border); }
    Boolean dependsOnWholeRegion() override { return TRUE; }

protected:
    FLOAT_BBOX referenceBox() const { return transformReferenceBox(this->viewPicture()); }
};

// Flip and rotate: the angle record.
template <class OP, class E>
class ANGLE_EFFECT_OP_OF : public TRANSFORM_EFFECT_OP_OF<OP, E> {
public:
    explicit ANGLE_EFFECT_OP_OF(const ImplConstr& ic) : TRANSFORM_EFFECT_OP_OF<OP, E>(ic) {}
    // The record (anchor in picture coordinates) into the effect, the
    // anchor made relative.
    void setParams(const ANGLE_TRANSFORM_PARAMS& record) {
        ENGINE_ROUTINE;
        E* effect = this->viewTransformEffect();
        if (!effect) return;
        effect->setParams(record);
        if (statusFailed()) return;
        const FLOAT_BBOX box = this->referenceBox();
        if (!statusFailed()) effect->setAnchorRelativeTo(box);
    }
    // The interpreter and the record, the anchor absolute (the record's
    // colour untouched).
    void viewParams(GEOM_INTERP** interp, ANGLE_TRANSFORM_PARAMS& record) {
        ENGINE_ROUTINE;
        if (interp) *interp = this->viewBrush();
        E* effect = this->viewTransformEffect();
        if (!effect) return;
        effect->viewParams(record);
        const FLOAT_BBOX box = this->referenceBox();
        if (!statusFailed()) effect->viewAbsoluteAnchor(box, &record.anchor);
    }
};

class FLIP_EFFECT_OP : public ANGLE_EFFECT_OP_OF<FLIP_EFFECT_OP, FLIP_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 265;
    static constexpr std::int16_t KIND = 96;
    static constexpr const char* NEW_LOCATION = "FLIP_EFFECT_OP::FLIP_EFFECT_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "FLIP_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit FLIP_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : ANGLE_EFFECT_OP_OF(ic) {}
};

class ROTATE_EFFECT_OP : public ANGLE_EFFECT_OP_OF<ROTATE_EFFECT_OP, ROTATE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 263;
    static constexpr std::int16_t KIND = 94;
    static constexpr const char* NEW_LOCATION = "ROTATE_EFFECT_OP::ROTATE_EFFECT_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "ROTATE_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit ROTATE_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : ANGLE_EFFECT_OP_OF(ic) {}
};

class SCALE_EFFECT_OP : public TRANSFORM_EFFECT_OP_OF<SCALE_EFFECT_OP, SCALE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 261;
    static constexpr std::int16_t KIND = 95;
    static constexpr const char* NEW_LOCATION = "SCALE_EFFECT_OP::SCALE_EFFECT_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "SCALE_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit SCALE_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : TRANSFORM_EFFECT_OP_OF(ic) {}
    void setParams(const SCALE_TRANSFORM_PARAMS& record);
    void viewParams(GEOM_INTERP** interp, SCALE_TRANSFORM_PARAMS& record);
};

class SHEAR_EFFECT_OP : public TRANSFORM_EFFECT_OP_OF<SHEAR_EFFECT_OP, SHEAR_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 257;
    static constexpr std::int16_t KIND = 92;
    static constexpr const char* NEW_LOCATION = "SHEAR_EFFECT_OP::SHEAR_EFFECT_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "SHEAR_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit SHEAR_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : TRANSFORM_EFFECT_OP_OF(ic) {}
    void setParams(const SHEAR_TRANSFORM_PARAMS& record);
    void viewParams(GEOM_INTERP** interp, SHEAR_TRANSFORM_PARAMS& record);
};

class SHIFT_EFFECT_OP : public TRANSFORM_EFFECT_OP_OF<SHIFT_EFFECT_OP, SHIFT_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 259;
    static constexpr std::int16_t KIND = 93;
    static constexpr const char* NEW_LOCATION = "SHIFT_EFFECT_OP::SHIFT_EFFECT_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "SHIFT_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit SHIFT_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : TRANSFORM_EFFECT_OP_OF(ic) {}
    void setShift(std::int32_t dx, std::int32_t dy);
    void viewShift(GEOM_INTERP** interp, std::int32_t* dx, std::int32_t* dy);
};

class PERSPECTIVE_EFFECT_OP : public TRANSFORM_EFFECT_OP_OF<PERSPECTIVE_EFFECT_OP, PERSPECTIVE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 267;
    static constexpr std::int16_t KIND = 97;
    static constexpr const char* NEW_LOCATION = "PERSPECTIVE_EFFECT_OP::PERSPECTIVE_EFFECT_OP()";
    static constexpr const char* DUPLICATE_LOCATION =
        "PERSPECTIVE_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit PERSPECTIVE_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : TRANSFORM_EFFECT_OP_OF(ic) {}
    void setParams(const PERSPECTIVE_PARAMS& record);
    void viewParams(GEOM_INTERP** interp, PERSPECTIVE_PARAMS& record);
};

class TWIRL_OP
    : public EFFECT_OP_OF<TWIRL_OP, TWIRL_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 161;
    static constexpr std::int16_t KIND = 42;
    static constexpr const char* NEW_LOCATION = "TWIRL_OP::TWIRL_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "TWIRL_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    explicit TWIRL_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    TWIRL_EFFECT* viewTwirlEffect() const noexcept { return dynamic_cast<TWIRL_EFFECT*>(viewEffect()); }
    // Both fractions stored only when each lies in 0..1.
    void setCentre(float fx, float fy);
    void setAngle(float degrees);
    void viewParams(GEOM_INTERP** interp, float* fx, float* fy, float* degrees);
    void setPreviewBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, float fx,
                       float fy);
    // The preview mapping truncated (it rounds: the mapping adds 0.5).
    void mapPreviewPoint(std::int32_t x, std::int32_t y, std::int32_t* out_x, std::int32_t* out_y);
    // The twirl's margin field (16 bits).
    void viewMargin(std::int16_t* margin) const;
    void viewRenderBorder(std::int16_t* border) override { viewMargin(border); }
    Boolean dependsOnWholeRegion() override { return TRUE; }
    // Area-wide, as the sphere and cylinder: a stroke carrying it applies it
    // dab by dab, each dab twirled about its own centre.
    Boolean isAreaWide() override { return TRUE; }
};

// The load constructors of the transform effects, the twirl and their
// operations, their catalogue pairs and the session's getters.
void registerTransformEffectClasses();
