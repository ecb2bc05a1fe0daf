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

constexpr const char* LOC_NOISE_DUPLICATE = "ADD_NOISE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
constexpr const char* LOC_NEGATIVE_DUPLICATE = "NEGATIVE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The generator's state, one for each thread: a worker of a tile-parallel
// pass that draws never disturbs the engine thread's sequence.
struct RANDOM_STATE {
    std::int32_t current = 0;
    std::int32_t output = 0;
    std::int32_t table[32] = {};
};
thread_local RANDOM_STATE randomState;

// One step of the sequence (Schrage's method).
inline std::int32_t step(std::int32_t k) noexcept {
    const std::int32_t q = k / 127773;
    k = 16807 * (k - q * 127773) - 2836 * q;
    return k < 0 ? k + 2147483647 : k;
}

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
    if (statusFailed()) {
        delete made;
        return nullptr;
    }
    return made;
}

}  // namespace

// ---------------------------------------------------------------------------
// RANDOM

void RANDOM::setSeed(std::int32_t* word, std::int32_t seed) {
    if (word) *word = seed;
    RANDOM_STATE& s = randomState;
    s.current = seed;
    if (seed > 0 && s.output != 0) return;
    std::int32_t k = seed == INT32_MIN || -seed < 1 ? 1 : -seed;
    for (int j = 39; j >= 0; --j) {
        k = step(k);
        if (j < 32) s.table[j] = k;
    }
    s.current = k;
    s.output = s.table[0];
}

std::int32_t RANDOM::next() {
    RANDOM_STATE& s = randomState;
    s.current = step(s.current);
    const std::int32_t j = s.output / 67108864;
    const std::int32_t result = s.table[j & 31];
    s.table[j & 31] = s.current;
    s.output = result;
    return result;
}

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
    const Otype type = viewSourceType();
    const std::int32_t b = type > 0 && type < PIX_CONVERTER_TYPES ? pixBytesPerPixel[type] : 0;
    if (b <= 0 || box.isEmpty()) return;
    const std::int32_t width = box.viewWidth();
    for (std::int32_t y = box.top; y <= box.bottom; ++y, src += row_bytes, dst += static_cast<std::ptrdiff_t>(width) * b)
        invertPixels(src, dst, width, b);
}

void NEGATIVE_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    NEGATIVE_EFFECT* made = newEffect<NEGATIVE_EFFECT>(LOC_NEGATIVE_DUPLICATE);
    if (!made) return;
    copyParametersTo(made);
    if (statusFailed()) {
        delete made;
        return;
    }
    *copy = made;
}

Boolean NEGATIVE_EFFECT::isEquivalent(const EFFECT* other) {
    return other && other->viewClassId() == CLASS_ID ? POINT_EFFECT::isEquivalent(other) : FALSE;
}

void NEGATIVE_EFFECT::copyParametersTo(EFFECT* other) {
    if (other && other->viewClassId() == CLASS_ID) copyPointParametersTo(other);
}

// ---------------------------------------------------------------------------
// ADD_NOISE_EFFECT

ADD_NOISE_EFFECT::ADD_NOISE_EFFECT(const ImplConstr& ic) : POINT_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || isAttached()) return;
    setAmount(3);
    setSeed(-(std::rand() % 32768));
}

void ADD_NOISE_EFFECT::setSeed(std::int32_t seed) {
    std::int32_t word = seed;
    RANDOM::setSeed(&word, seed);
    setBodyInt32(SEED_OFFSET, word);
}

void ADD_NOISE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    std::int32_t word = viewSeed();
    RANDOM::setSeed(&word, word);
    POINT_EFFECT::initEffect(store, type);
}

namespace {

// The finaliser of a 32-bit hash: every input bit reaches every output bit.
inline std::uint32_t mixBits(std::uint32_t h) noexcept {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

}  // namespace

std::int32_t ADD_NOISE_EFFECT::drawAt(std::int32_t seed, std::int32_t amount, std::int32_t x, std::int32_t y,
                                      std::int32_t channel) noexcept {
    const auto a = static_cast<std::uint32_t>(std::max(amount, 1));
    std::uint32_t h = mixBits(static_cast<std::uint32_t>(seed) ^ 0x9E3779B9u);
    h = mixBits(h ^ static_cast<std::uint32_t>(x));
    h = mixBits(h ^ (static_cast<std::uint32_t>(y) * 0x27D4EB2Fu));
    h = mixBits(h ^ (static_cast<std::uint32_t>(channel) * 0x165667B1u));
    return static_cast<std::int32_t>(a) - 2 * static_cast<std::int32_t>(h % a);
}

void ADD_NOISE_EFFECT::applyToPixels(std::uint8_t* pixels, std::int32_t count) { applyToRun(pixels, count, 0, 0); }

void ADD_NOISE_EFFECT::_applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    applyByRuns(scan, edit, count);
}

void ADD_NOISE_EFFECT::applyToRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) {
    const std::int32_t b = viewBytesPerPixel();
    const std::int32_t amount = std::max(viewAmount(), 1);
    const std::int32_t seed = viewSeed();
    if (b == 1) {
        for (std::int32_t i = 0; i < count; ++i)
            pixels[i] = static_cast<std::uint8_t>(std::clamp(pixels[i] + drawAt(seed, amount, x + i, y, 1), 0, 255));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(b) * i;
        const std::int32_t a = p[0];
        if (a == 0) continue;
        for (std::int32_t k = 1; k < b; ++k) {
            const std::int32_t n = drawAt(seed, amount, x + i, y, k);
            if (a == 255) {
                p[k] = static_cast<std::uint8_t>(std::clamp(p[k] + n, 0, 255));
            } else {
                const std::int32_t u = p[k] * 255 / a;
                const std::int32_t v = std::clamp(u + n, 0, 255);
                p[k] = static_cast<std::uint8_t>(static_cast<std::int32_t>(static_cast<float>(v * a) * 0.003921569f));
            }
        }
    }
}

void ADD_NOISE_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    ADD_NOISE_EFFECT* made = newEffect<ADD_NOISE_EFFECT>(LOC_NOISE_DUPLICATE);
    if (!made) return;
    copyParametersTo(made);
    *copy = made;
}

Boolean ADD_NOISE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const ADD_NOISE_EFFECT*>(other);
    return o && o->viewSeed() == viewSeed() && o->viewAmount() == viewAmount() && o->viewFloat() == viewFloat()
               ? TRUE
               : FALSE;
}

void ADD_NOISE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<ADD_NOISE_EFFECT*>(other);
    if (!o) return;
    copyPointParametersTo(o);
    o->setSeed(viewSeed());
}

Boolean ADD_NOISE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to)) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<ADD_NOISE_EFFECT*>(first);
    const auto* b = dynamic_cast<ADD_NOISE_EFFECT*>(second);
    if (!a || !b) return FALSE;
    const std::int32_t a1 = a->viewAmount(), a2 = b->viewAmount();
    const auto amount = static_cast<std::int32_t>(static_cast<float>(a1) + static_cast<float>(a2 - a1) * t);
    if (amount == viewAmount()) return FALSE;
    setAmount(amount);
    return TRUE;
}

void registerTonalEffectClasses() {
    PERS_CLASS_FACTORY::registerClass(ADD_NOISE_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) ADD_NOISE_EFFECT(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(NEGATIVE_EFFECT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) NEGATIVE_EFFECT(ic);
                                      });
}
