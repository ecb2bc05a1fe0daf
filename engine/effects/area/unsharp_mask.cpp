// USM_EFFECT and USM_OP (the rules are in the header).
#include "engine/effects/area/unsharp_mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"

namespace {

// Sharpens a picture by building on the gaussian blur's pass. initEffect turns the threshold and
// sharpness into a table of corrections; writeResult then takes each blurred block, reads the
// unblurred pixels of the same box, adds the table's correction for their difference and passes
// the block on. The three parameters live in the object's body, and copies, comparisons and key
// frames work from there. The table follows them only at initEffect, so a changed threshold or
// sharpness needs another initEffect before it shows. The operation class forwards parameters to
// its effect.
constexpr const char* LOC_DUPLICATE = "USM_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";
constexpr const char* LOC_WRITE = "USM_EFFECT::writeResult( char *, const BBOX&, int )";
constexpr const char* GETTER = "UsmOp";

}  // namespace

// ---------------------------------------------------------------------------
// USM_EFFECT

USM_EFFECT::USM_EFFECT(const ImplConstr& ic) : GAUSSIAN_BLUR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached object keeps the parameters it was stored with, so the defaults go only into a
    // new object that has a body to write to.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setToDefault();
}

USM_EFFECT::~USM_EFFECT() = default;

void USM_EFFECT::setToDefault() {
    const USM_PARAMS defaults;
    setParams(&defaults);
}

void USM_EFFECT::setParams(const USM_PARAMS* params) {
    if (!params) return;
    setBodyFloat(THRESHOLD_OFFSET, params->threshold);
    setBodyFloat(SHARPNESS_OFFSET, params->sharpness);
    // The radius is kept twice: viewParams answers this copy, while setRadius gives the blur the
    // one it works with. Both must be written together, or the effect would report a radius it
    // does not blur with.
    setBodyFloat(USM_RADIUS_OFFSET, params->radius);
    setRadius(params->radius);
}

void USM_EFFECT::viewParams(USM_PARAMS* params) const {
    if (!params) return;
    params->threshold = viewBodyFloat(THRESHOLD_OFFSET);
    params->sharpness = viewBodyFloat(SHARPNESS_OFFSET);
    params->radius = viewBodyFloat(USM_RADIUS_OFFSET);
}

// With threshold 25 and sharpness 100, k is 1 and m about 0.798. A difference of 25 is not above
// the threshold and gives 0, 26 gives trunc(21.25) = 21 and 100 gives 80, so table[355] is 80 and
// table[155] is -80.
void USM_EFFECT::buildCorrections(float threshold, float sharpness, std::int32_t table[511]) noexcept {
    const float k = sharpness * 0.01f;
    const float c = -1.0f / 255.0f;
    const double power = std::pow(10.0, static_cast<double>(threshold * c));
    const long double m = static_cast<long double>(k) * static_cast<long double>(power);
    for (std::int32_t i = 0; i < 256; ++i) {
        std::int32_t entry = 0;
        // The threshold is held against the scaled difference, not the plain one: at sharpness 200
        // and threshold 25 a difference of 13 already passes, since 13 x 2 = 26.
        if (static_cast<long double>(i) * static_cast<long double>(k) > static_cast<long double>(threshold)) {
            const long double v = m * static_cast<long double>(i) + 0.5L;
            // A sharpness far outside its range is held where a byte's
            // correction can still be told (the result is held to 0 .. 255).
            entry = v >= 65536.0L ? 65536 : v <= -65536.0L ? -65536 : static_cast<std::int32_t>(v);
        }
        table[255 + i] = entry;
        table[255 - i] = -entry;
    }
}

void USM_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    buildCorrections(viewBodyFloat(THRESHOLD_OFFSET), viewBodyFloat(SHARPNESS_OFFSET), table_.data());
    GAUSSIAN_BLUR_EFFECT::initEffect(store, type);
}

void USM_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<USM_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean USM_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const USM_EFFECT*>(other);
    if (!o || o->viewClassId() != CLASS_ID) return FALSE;
    return std::memcmp(viewBody() + THRESHOLD_OFFSET, o->viewBody() + THRESHOLD_OFFSET, 12) == 0 ? TRUE : FALSE;
}

void USM_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    auto* o = dynamic_cast<USM_EFFECT*>(other);
    if (!o || o == this || o->viewClassId() != CLASS_ID) return;
    const auto t = static_cast<long double>(viewBodyFloat(THRESHOLD_OFFSET));
    const auto s = static_cast<long double>(viewBodyFloat(SHARPNESS_OFFSET));
    const auto r = static_cast<long double>(viewBodyFloat(USM_RADIUS_OFFSET));
    // The three values go over together or not at all, and a NaN fails the test as well. The lower
    // radius limit is the double 0.1; the float 0.1 that scaleEffectBy can leave is slightly
    // larger, so it passes.
    if (t >= 0.0L && t <= 255.0L && s >= 1.0L && s <= 1024.0L && r >= static_cast<long double>(0.1) && r <= 250.0L) {
        o->setBodyFloat(THRESHOLD_OFFSET, viewBodyFloat(THRESHOLD_OFFSET));
        o->setBodyFloat(SHARPNESS_OFFSET, viewBodyFloat(SHARPNESS_OFFSET));
        o->setBodyFloat(USM_RADIUS_OFFSET, viewBodyFloat(USM_RADIUS_OFFSET));
    }
    copyGaussianTo(o);
}

EFFECT* USM_EFFECT::newWorkerCopy() {
    EFFECT* copy = GAUSSIAN_BLUR_EFFECT::newWorkerCopy();
    // A null copy fails the cast and is returned as it is. The fields are written directly,
    // without setParams, so the gaussian part stays as the base copied it.
    if (auto* o = dynamic_cast<USM_EFFECT*>(copy)) {
        o->setBodyFloat(THRESHOLD_OFFSET, viewBodyFloat(THRESHOLD_OFFSET));
        o->setBodyFloat(SHARPNESS_OFFSET, viewBodyFloat(SHARPNESS_OFFSET));
        o->setBodyFloat(USM_RADIUS_OFFSET, viewBodyFloat(USM_RADIUS_OFFSET));
    }
    return copy;
}

Boolean USM_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const USM_EFFECT* a = nullptr;
    const USM_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    USM_PARAMS p1, p2;
    a->viewParams(&p1);
    b->viewParams(&p2);
    // t is not clamped here. Radii 1.5 and 3.5 at t = 0.25 give 2.0.
    const auto mix = [t](float v1, float v2) {
        return static_cast<float>(static_cast<long double>(v1) +
                                  (static_cast<long double>(v2) - static_cast<long double>(v1)) * t);
    };
    const USM_PARAMS mixed{mix(p1.threshold, p2.threshold), mix(p1.sharpness, p2.sharpness), mix(p1.radius, p2.radius)};
    setParams(&mixed);
    return TRUE;
}

void USM_EFFECT::writeResult(char* buffer, const BBOX& box, int mode) {
    ENGINE_ROUTINE;
    if (!buffer || box.isEmpty()) return;
    const BBOX pixels_box = toStorePixels(box);
    const std::int32_t bpp = viewBytesPerPixel();
    const std::size_t count = static_cast<std::size_t>(pixels_box.viewWidth()) * pixels_box.viewHeight();
    const std::size_t bytes = count * static_cast<std::size_t>(std::max(bpp, 0));
    // The scratch buffer only grows and is reused from block to block. After a failed allocation
    // its size is set to 0, so the next block tries again instead of using a null buffer.
    if (bytes > unblurred_bytes_) {
        unblurred_.reset(new (std::nothrow) std::uint8_t[bytes]);
        unblurred_bytes_ = unblurred_ ? bytes : 0;
        if (!unblurred_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE);
            return;
        }
    }
    readPreviousPixels(pixels_box, unblurred_.get());
    if (statusFailed()) return;
    auto* out = reinterpret_cast<std::uint8_t*>(buffer);
    const std::uint8_t* in = unblurred_.get();
    // Points at the middle of the table, so a byte difference of -255 .. 255 can index it
    // directly.
    const std::int32_t* entry = table_.data() + 255;
    if (bpp == 1) {
        for (std::size_t p = 0; p < count; ++p) {
            // With the default parameters, 200 over a blurred 100 gives 200 + 80 = 280, held to
            // 255; 100 over a blurred 200 gives 100 - 80 = 20.
            const std::int32_t v = in[p] + entry[in[p] - out[p]];
            out[p] = static_cast<std::uint8_t>(v <= 0 ? 0 : std::min(v, 255));
        }
    } else {
        for (std::size_t p = 0; p < count; ++p, in += bpp, out += bpp) {
            for (std::int32_t i = 0; i < bpp; ++i) {
                const std::int32_t v = in[i] + entry[in[i] - out[i]];
                // Byte 0 must be done first, because the colours are capped by its new value. With
                // the default parameters and alpha 200 in both versions, a colour of 180 over a
                // blurred 80 gives 260, cut to 200.
                out[i] = static_cast<std::uint8_t>(v <= 0 ? 0 : std::min<std::int32_t>(v, out[0]));
            }
        }
    }
    GAUSSIAN_BLUR_EFFECT::writeResult(buffer, box, mode);
}

// ---------------------------------------------------------------------------
// USM_OP

USM_OP::USM_OP(const ImplConstr& ic) : EFFECT_OP_OF(ic) {}

USM_EFFECT* USM_OP::viewUsmEffect() const noexcept { return dynamic_cast<USM_EFFECT*>(viewEffect()); }

void USM_OP::setParams(const USM_PARAMS* params) {
    if (USM_EFFECT* effect = viewUsmEffect()) effect->setParams(params);
}

void USM_OP::viewParams(GEOM_INTERP** interp, USM_PARAMS* params) const {
    if (interp) *interp = viewBrush();
    // The defaults are filled in first, so a caller gets usable values even when the operation has
    // no effect.
    if (!params) return;
    *params = USM_PARAMS{};
    if (const USM_EFFECT* effect = viewUsmEffect()) effect->viewParams(params);
}

void USM_OP::scaleEffectBy(float x_factor, float y_factor) {
    USM_EFFECT* effect = viewUsmEffect();
    if (!effect) return;
    const float dx = x_factor - 1.0f, dy = y_factor - 1.0f;
    // One factor off by more than the tolerance is enough. Factors 2 and 1 turn a radius of 1.5
    // into 3 x 1.5 x 0.5 = 2.25.
    if (!(dx > 0.001f || dx < -0.001f || dy > 0.001f || dy < -0.001f)) return;
    USM_PARAMS p;
    effect->viewParams(&p);
    float radius = (x_factor + y_factor) * p.radius * 0.5f;
    // Written as a negated test so that a NaN radius also ends at the lower limit.
    if (!(radius >= RADIUS_LOW)) radius = RADIUS_LOW;
    if (radius > RADIUS_HIGH) radius = RADIUS_HIGH;
    p.radius = radius;
    effect->setParams(&p);
}

void registerUnsharpMaskClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<USM_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<USM_OP>();
    registerEffectPairOf<USM_OP, USM_EFFECT>();
    registerCachedObject(GETTER, makeCachedObject<USM_OP>);
}
