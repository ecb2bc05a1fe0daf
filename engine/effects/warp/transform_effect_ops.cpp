// The reference box of the transform operations' anchors and the
// registration of the transform effects, the twirl and their operations
// (the rules are in transform_effect_ops.h).
#include "engine/effects/warp/transform_effect_ops.h"

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"

// Picks the box against which anchors are turned from absolute to relative and back, and makes the
// transform effects, the twirl and their operations known to the engine. The box is worked out
// anew at each call from the picture's present selection or size, so an anchor stored under one
// selection may read back elsewhere under another. Registration goes through loaders, then
// operation and effect pairs, then named session objects, and ends with the Effect Brush's start
// values.
FLOAT_BBOX transformReferenceBox(PICTURE* picture) {
    ENGINE_ROUTINE;
    // The pointer is a by-value parameter, so the session's picture replaces it only inside this
    // function.
    if (!picture && theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) return FLOAT_BBOX();
    if (SELECTION* selection = picture->viewSelection()) {
        const std::int16_t mode = selection->viewMode();
        if (mode != 0 && mode != 5) {
            FLOAT_BBOX box;
            selection->viewFloatBBox(&box);
            return box;
        }
    }
    BBOX box;
    picture->viewBBox(&box);
    // Integer boxes include their last pixel, so the far edge lies almost one pixel further on. A
    // width of 100 has right 99, and 99 + 0.9999999 rounds to 100.0 as a float, while right 0
    // stays just below 1.
    constexpr float GROW = 0.9999999f;
    return FLOAT_BBOX(static_cast<float>(box.top), static_cast<float>(box.left),
                      static_cast<float>(box.right) + GROW, static_cast<float>(box.bottom) + GROW);
}

void registerTransformEffectClasses() {
    registerAnchoredTransformClasses();
    registerShiftEffectClass();
    registerPerspectiveEffectClass();
    registerTwirlEffectClass();
    PERS_CLASS_FACTORY::registerLoadOf<FLIP_EFFECT_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<ROTATE_EFFECT_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<SCALE_EFFECT_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<SHEAR_EFFECT_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<SHIFT_EFFECT_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<PERSPECTIVE_EFFECT_OP>();
    PERS_CLASS_FACTORY::registerLoadOf<TWIRL_OP>();
    registerEffectPairOf<FLIP_EFFECT_OP, FLIP_EFFECT>();
    registerEffectPairOf<ROTATE_EFFECT_OP, ROTATE_EFFECT>();
    registerEffectPairOf<SCALE_EFFECT_OP, SCALE_EFFECT>();
    registerEffectPairOf<SHEAR_EFFECT_OP, SHEAR_EFFECT>();
    registerEffectPairOf<SHIFT_EFFECT_OP, SHIFT_EFFECT>();
    registerEffectPairOf<PERSPECTIVE_EFFECT_OP, PERSPECTIVE_EFFECT>();
    registerEffectPairOf<TWIRL_OP, TWIRL_EFFECT>();
    registerCachedObject("FlipEffectOp", makeCachedObject<FLIP_EFFECT_OP>);
    registerCachedObject("RotateEffectOp", makeCachedObject<ROTATE_EFFECT_OP>);
    registerCachedObject("ScaleEffectOp", makeCachedObject<SCALE_EFFECT_OP>);
    registerCachedObject("ShearEffectOp", makeCachedObject<SHEAR_EFFECT_OP>);
    registerCachedObject("ShiftEffectOp", makeCachedObject<SHIFT_EFFECT_OP>);
    registerCachedObject("PerspectiveEffectOp", makeCachedObject<PERSPECTIVE_EFFECT_OP>);
    registerCachedObject("TwirlOp", makeCachedObject<TWIRL_OP>);
    // The Effect Brush's first carried operation: the twirl about the
    // centre at 90 degrees.
    setEffectBrushStart([](BRED_OP* op) {
        // An operation of another class gives null here and keeps its own values.
        if (auto* twirl = dynamic_cast<TWIRL_OP*>(op)) {
            twirl->setCentre(0.5f, 0.5f);
            twirl->setAngle(90.0f);
        }
    });
}
