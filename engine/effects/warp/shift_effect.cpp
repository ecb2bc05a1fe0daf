// SHIFT_EFFECT (the rules are in the header).
#include "engine/effects/warp/shift_effect.h"

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/store/pix_store.h"

// Moves the work pixels by a whole number of pixels, held as two integers in the body. _perform
// shifts the work origin, writes the work store back at the new place through _updateByStore and
// then gives the store up. No resampling takes place, so this class overrides _perform itself.
// buildMatrix describes the same move as a translation, and interpolateObjects blends the shifts
// of two loaded versions.
SHIFT_EFFECT::SHIFT_EFFECT(const ImplConstr& ic) : SPECIAL_TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void SHIFT_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<SHIFT_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean SHIFT_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const SHIFT_EFFECT*>(other) : nullptr;
    if (!o) return FALSE;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    viewShift(&a, &b);
    o->viewShift(&c, &d);
    if (a != c || b != d) return FALSE;
    return SPECIAL_TRANSFORM_EFFECT::isEquivalent(other);
}

void SHIFT_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<SHIFT_EFFECT*>(other) : nullptr;
    if (!o || o == this) return;
    std::int32_t dx = 0, dy = 0;
    viewShift(&dx, &dy);
    o->setShift(dx, dy);
    copyTransformTo(o);
}

Boolean SHIFT_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    PERS_OBJECT* one = nullptr;
    PERS_OBJECT* two = nullptr;
    bool held = false;
    if (!loadEffectVersions(first, second, viewId(), &one, &two, &held)) return FALSE;
    const auto* a = dynamic_cast<const SHIFT_EFFECT*>(one);
    const auto* b = dynamic_cast<const SHIFT_EFFECT*>(two);
    // The casts give null for a missing object as well as for one of another class, so this one
    // test covers both.
    if (!a || !b) return FALSE;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    a->viewShift(&x1, &y1);
    b->viewShift(&x2, &y2);
    const auto between = [t](std::int32_t from, std::int32_t to) {
        // Worked in float and cut toward zero: from 10 to 15 at t = 0.5 gives 12.5 and so 12, and
        // from 0 to -5 gives -2.
        const float v = (static_cast<float>(to) - static_cast<float>(from)) * t + static_cast<float>(from);
        // v == v is false for NaN. The bounds lie just inside the 32-bit range, so the cast is
        // defined; a value outside them falls back to the older version's shift.
        return v == v && v < 2.1e9f && v > -2.1e9f ? static_cast<std::int32_t>(v) : from;
    };
    setShift(between(x1, x2), between(y1, y2));
    return TRUE;
}

void SHIFT_EFFECT::buildMatrix(float m[3][3]) {
    std::int32_t dx = 0, dy = 0;
    viewShift(&dx, &dy);
    // Only the translation column is written, so the caller's matrix must start as the identity.
    m[0][2] = static_cast<float>(dx);
    m[1][2] = static_cast<float>(dy);
}

void SHIFT_EFFECT::_perform() {
    ENGINE_ROUTINE;
    std::int32_t dx = 0, dy = 0;
    viewShift(&dx, &dy);
    if ((dx == 0 && dy == 0) || !viewWorkStore()) return;
    FLOAT_POINT origin = viewWorkOrigin();
    origin.x += static_cast<float>(dx);
    origin.y += static_cast<float>(dy);
    setWorkOrigin(origin);
    // The store is written at whole pixels, so the moved origin is truncated; its flag is carried
    // over separately.
    LONG_POINT at(static_cast<std::int32_t>(origin.x), static_cast<std::int32_t>(origin.y));
    at.flag = origin.flag;
    _updateByStore(at);
    if (statusFailed()) return;
    PIX_STORE* work = viewWorkStore();
    // The member is cleared before the store is freed, so the effect does not go on pointing at
    // it. After a failed update neither step is reached.
    setWorkStore(nullptr);
    freeScratch(work);
}

void registerShiftEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<SHIFT_EFFECT>(); }
