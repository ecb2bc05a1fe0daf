// Contrast: the effect and its operation (the rules are in the header).
#include "engine/effects/tonal/contrast.h"

#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// Scales each colour byte's distance from half its pixel's alpha by one factor derived from the
// stored amount. initEffect has to come first in a pass: it turns the amount into a double and a
// float factor and fills one table per road for opaque pixels. After that, whole areas go through
// _updatePixels and pixel vectors through applyToPixels, and both end in contrastRun, which picks
// a loop by pixel size and is handed the road's own level function. The operation at the end only
// forwards to the effect it owns.
constexpr const char* LOC_DUPLICATE = "CONTRAST_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

inline std::uint8_t heldToAlpha(int v, int a) noexcept {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > a ? a : v);
}

// count pixels of b bytes (alpha first) from src into dst (which may be the
// same pixels): opaque ones through the table, clear ones to zero colours,
// the others through level(c, a).
template <int B, class LEVEL>
inline void contrastPixels(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, int b,
                           const std::uint8_t* opaque, LEVEL level) {
    // A B above 0 fixes the byte count at compile time, so the inner loops have a constant length;
    // B = 0 falls back to the runtime b.
    const int bytes = B > 0 ? B : b;
    for (std::int32_t i = 0; i < count; ++i, src += bytes, dst += bytes) {
        // The alpha is read before anything is written, and each colour byte is read before its
        // own place is overwritten, which is what lets src and dst be the same pixels.
        const int a = src[0];
        dst[0] = static_cast<std::uint8_t>(a);
        if (a == 255) {
            for (int k = 1; k < bytes; ++k) dst[k] = opaque[src[k]];
        } else if (a == 0) {
            for (int k = 1; k < bytes; ++k) dst[k] = 0;
        } else {
            for (int k = 1; k < bytes; ++k) dst[k] = level(src[k], a);
        }
    }
}

template <class LEVEL>
void contrastRun(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, int b, const std::uint8_t* opaque,
                 LEVEL level) {
    // Sizes 4, 2 and 5 get a loop of fixed length and 3 takes the runtime one; a size below 1 or
    // above 5 writes nothing.
    switch (b) {
        case 4:
            contrastPixels<4>(src, dst, count, b, opaque, level);
            return;
        case 2:
            contrastPixels<2>(src, dst, count, b, opaque, level);
            return;
        case 5:
            contrastPixels<5>(src, dst, count, b, opaque, level);
            return;
        default:
            if (b == 1) {
                // memcpy may not be given overlapping areas, hence the test for the in-place call,
                // where there is nothing to do anyway.
                if (src != dst) std::memcpy(dst, src, static_cast<std::size_t>(count));  // no alpha: unchanged
            } else if (b > 1 && b <= 5) {
                contrastPixels<0>(src, dst, count, b, opaque, level);
            }
            return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CONTRAST_EFFECT

CONTRAST_EFFECT::CONTRAST_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached effect keeps the amount it was stored with; only a new one goes on to the
    // defaults.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setContrast(0.0f);
    setInteger(0);
}

void CONTRAST_EFFECT::viewContrast(float* amount) const noexcept {
    if (amount) *amount = viewBody() ? viewFloat() : 0.0f;
}

double CONTRAST_EFFECT::factorOf(float amount) noexcept {
    // A NaN fails both comparisons below and would come out as a NaN factor, whose later
    // conversion to int is undefined.
    if (amount != amount) return 1.0;  // NaN: as 0
    // Amount 0.5 gives 128 / 64.5, about 1.98, and -0.5 gives 64.5 / 128, about 0.504. The
    // formulas reach 128 and 1/128 exactly at the ends, so the limits join without a jump.
    if (amount >= 0.0f) return amount >= 1.0f ? 128.0 : 128.0 / (128.0 - 127.0 * static_cast<double>(amount));
    return amount <= -1.0f ? 0.0078125 : (128.0 - 127.0 * static_cast<double>(-amount)) * 0.0078125;
}

std::uint8_t CONTRAST_EFFECT::blockLevel(int c, int a, double f) noexcept {
    const int u = a / 2;
    // With f = 1.984 and a = 255, u is 127: c = 100 gives 73.4, stored as 73, and c = 200 gives
    // 271.9, held to 255. With a = 128, c = 100 gives 135.4 and is held to 128.
    return heldToAlpha(static_cast<int>(static_cast<double>(u) + static_cast<double>(c - u) * f), a);
}

std::uint8_t CONTRAST_EFFECT::vectorLevel(int c, int a, float f) noexcept {
    const int u = a / 2;
    // Kept apart from blockLevel because float rounding can put a product on the other side of a
    // whole number, and truncation then gives a neighbouring level.
    return heldToAlpha(static_cast<int>(static_cast<float>(u) + static_cast<float>(c - u) * f), a);
}

void CONTRAST_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    POINT_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    float amount = 0.0f;
    viewContrast(&amount);
    // Both tables start out as zeros, so opaque pixels mapped before this step would lose their
    // colours. The amount is read once here; a later setContrast has no effect on the factors
    // until the next initEffect.
    factor_ = factorOf(amount);
    vector_factor_ = static_cast<float>(factor_);
    for (int c = 0; c < 256; ++c) {
        opaque_block_[c] = blockLevel(c, 255, factor_);
        opaque_vector_[c] = vectorLevel(c, 255, vector_factor_);
    }
}

void CONTRAST_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) {
    const float f = vector_factor_;
    contrastRun(pixels, pixels, count, viewBytesPerPixel(), opaque_vector_,
                [f](int c, int a) { return vectorLevel(c, a, f); });
}

void CONTRAST_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    applyByRuns(scan, edit, count);
}

void CONTRAST_EFFECT::_updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) {
    const Otype type = viewSourceType();
    // The type is checked before it indexes pixBytesPerPixel; an unknown type gives 0 and the call
    // leaves dst untouched.
    const std::int32_t b = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(b);
    const double f = factor_;
    // src must already point at the box's first pixel, since the box supplies only the size.
    // Source rows are row_bytes apart while result rows follow each other without gaps: 10 pixels
    // of 4 bytes advance dst by 40. The bottom row is included.
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += packed)
        contrastRun(src, dst, width, b, opaque_block_, [f](int c, int a) { return blockLevel(c, a, f); });
}

void CONTRAST_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<CONTRAST_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean CONTRAST_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void CONTRAST_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyPointParametersTo(other);
}

Boolean CONTRAST_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // Every test comes before setContrast, so a FALSE return leaves the amount as it was.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_from >= v_to) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<CONTRAST_EFFECT*>(first);
    const auto* b = dynamic_cast<CONTRAST_EFFECT*>(second);
    if (!a || !b) return FALSE;
    float a1 = 0.0f, a2 = 0.0f;
    a->viewContrast(&a1);
    b->viewContrast(&a2);
    // Amounts 0.2 and 0.6 at t = 0.25 give 0.3. This effect supplies the id to look up and
    // receives the result; its own previous amount plays no part.
    setContrast(a1 + (a2 - a1) * t);
    return TRUE;
}

// ---------------------------------------------------------------------------
// CONTRAST_OP

CONTRAST_EFFECT* CONTRAST_OP::viewContrastEffect() const noexcept {
    // Null both when the op has no effect and when the effect is of another class, so callers have
    // to test it.
    return dynamic_cast<CONTRAST_EFFECT*>(viewEffect());
}

void CONTRAST_OP::viewContrast(GEOM_INTERP** interp, float* amount) const noexcept {
    if (interp) *interp = viewBrush();
    if (!amount) return;
    *amount = 0.0f;
    if (const CONTRAST_EFFECT* effect = viewContrastEffect()) effect->viewContrast(amount);
}

void CONTRAST_OP::setContrast(float amount) noexcept {
    if (CONTRAST_EFFECT* effect = viewContrastEffect()) effect->setContrast(amount);
}

void registerContrastClasses() {
    PERS_CLASS_FACTORY::registerClass(CONTRAST_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // The nothrow form returns null when memory runs out
                                          // instead of throwing through the class factory.
                                          return new (std::nothrow) CONTRAST_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(CONTRAST_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CONTRAST_OP(ic);
                                      });
    registerEffectPairOf<CONTRAST_OP, CONTRAST_EFFECT>();
    // The session's op of the Contrast command.
    registerCachedObject("ContrastOp", makeCachedObject<CONTRAST_OP>);
}
