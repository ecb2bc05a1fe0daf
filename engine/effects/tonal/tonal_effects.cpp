/*
 * Inverts premultiplied pixels by subtracting each colour byte from its pixel's alpha. Pixel
 * vectors go to the base class's run splitter, with transformRun handing a run to the in-place
 * inversion, while whole areas are walked row by row from source to destination. Both ways end in
 * the same pixel loop, so they give the same result for the same bytes.
 */
#include "engine/effects/tonal/tonal_effects.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_NEGATIVE_DUPLICATE = "NEGATIVE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// A new effect of the class; null with 1 reported at location (or the
// constructor's failure pending).
template <class T>
T* newEffect(const char* location) {
    ENGINE_ROUTINE;
    T* made = new (std::nothrow) T;
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // The constructor reports through the status stack, so a non-null pointer may still be a
    // failed object; it is deleted here and the caller only has to test for null.
    if (statusFailed()) {
        delete made;
        return nullptr;
    }
    return made;
}

}  // namespace

// ---------------------------------------------------------------------------
// NEGATIVE_EFFECT

NEGATIVE_EFFECT::NEGATIVE_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

namespace {

// count pixels of b bytes inverted against their alphas, src to dst (which
// may be the same pixels).
inline void invertPixels(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, std::int32_t b) {
    // Alpha 128 with colour 100 gives 28. With colour 200 the difference is -72, which would wrap
    // to 184 as a byte, so it is held at 0.
    if (b == 4) {
        for (std::int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
            const int a = src[0];
            const int c1 = src[1], c2 = src[2], c3 = src[3];
            dst[0] = static_cast<std::uint8_t>(a);
            dst[1] = static_cast<std::uint8_t>(std::max(a - c1, 0));
            dst[2] = static_cast<std::uint8_t>(std::max(a - c2, 0));
            dst[3] = static_cast<std::uint8_t>(std::max(a - c3, 0));
        }
        return;
    }
    // For one-byte pixels the inner loop has no turn and the byte is simply copied.
    for (std::int32_t i = 0; i < count; ++i, src += b, dst += b) {
        const int a = src[0];
        dst[0] = static_cast<std::uint8_t>(a);
        for (std::int32_t k = 1; k < b; ++k) dst[k] = static_cast<std::uint8_t>(std::max(a - src[k], 0));
    }
}

}  // namespace

void NEGATIVE_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    invertPixels(pixels, pixels, count, viewBytesPerPixel());
}

void NEGATIVE_EFFECT::transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) {
    applyToPixels(pixels, count);
}

void NEGATIVE_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    applyByRuns(scan, edit, count);
}

void NEGATIVE_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    // The range test comes before the table lookup, so an unknown type gives size 0 and returns
    // without writing dst.
    const Otype type = viewSourceType();
    const std::int32_t b = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    // Source rows are row_bytes apart, destination rows are packed at width x b; box.bottom is
    // itself a row of the area.
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += static_cast<std::ptrdiff_t>(width) * b)
        invertPixels(src, dst, width, b);
}

void NEGATIVE_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    NEGATIVE_EFFECT* made = newEffect<NEGATIVE_EFFECT>(LOC_NEGATIVE_DUPLICATE);
    if (!made) return;
    copyParametersTo(made);
    // If copying the parameters fails, the new effect is deleted and *copy keeps its former value.
    if (statusFailed()) {
        delete made;
        return;
    }
    *copy = made;
}

Boolean NEGATIVE_EFFECT::isEquivalent(const EFFECT* other) {
    // The class is tested first; a null or an effect of another class is unequal before the base
    // comparison runs.
    return other && other->viewClassId() == CLASS_ID ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void NEGATIVE_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyPointParametersTo(other);
}

void registerTonalEffectClasses() {
    PERS_CLASS_FACTORY::registerClass(NEGATIVE_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) NEGATIVE_EFFECT(ic);
                                      });
}
