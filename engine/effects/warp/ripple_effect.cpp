// RIPPLE_EFFECT (the rules are in the header).
#include "engine/effects/warp/ripple_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effects/warp/warp_store_pass.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Displaces pixels along a sine wave by one of two paths. _warpStore runs RIPPLE_KERNEL over the
// work store, with wholeAreaSource finding where a destination pixel reads from; mapPixel and
// mapRow serve the tile path, around the centre that setInterp must have set beforehand, and
// viewSourceBox tells how much source a part may need. Both paths take their numbers from
// viewWave, so the scale and the least spacing are applied in one place.
constexpr double TWO_PI = 6.283185307179586;
constexpr double INT_LIMIT = 2147483647.0;

// trunc(v) into *out when it is finite and inside 32 bits.
bool truncated(double v, std::int32_t* out) noexcept {
    // Written as a negated comparison so that NaN fails too. The test has to precede the cast,
    // which is undefined for values outside the integer range.
    if (!(std::fabs(v) < INT_LIMIT)) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

// The remainder of a division truncating toward zero.
std::int32_t remainderOf(std::int32_t v, std::int32_t n) noexcept { return v % n; }

std::int32_t wholeAreaEdge(std::int32_t v, std::int32_t n, bool wrap) noexcept {
    // The second remainder matters for exact multiples: with n = 100, -1 gives 99 and -100 gives 0
    // rather than 100.
    if (v < 0) return wrap ? (remainderOf(v, n) + n) % n : 0;
    if (v >= n) return wrap ? remainderOf(v, n) : n - 1;
    return v;
}

std::int32_t perTileEdge(std::int32_t v, std::int32_t n, bool wrap) noexcept {
    if (v < 0) v = wrap ? n + remainderOf(v, n) : 0;
    // Must stay a separate test and not an else: with n = 100 and wrap, -100 becomes 100 above and
    // only this line brings it to 0.
    if (v >= n) v = wrap ? remainderOf(v, n) : n - 1;
    return v;
}

// Fills one output row by copying whole pixels from the source image. It keeps its own copy of the
// wave, so it does not depend on the effect's body while the pass runs.
class RIPPLE_KERNEL : public WARP_ROW_KERNEL {
public:
    explicit RIPPLE_KERNEL(const RIPPLE_EFFECT::WAVE& wave) : wave_(wave) {}
    void row(const WARP_IMAGE& s, std::int32_t x, std::int32_t y, std::int32_t count,
             std::uint8_t* out) const override {
        const std::size_t n = static_cast<std::size_t>(s.pixel_bytes);
        for (std::int32_t i = 0; i < count; ++i) {
            // Starting from the destination itself means a refused mapping copies the pixel in
            // place.
            std::int32_t sx = x + i, sy = y;
            RIPPLE_EFFECT::wholeAreaSource(wave_, s.width, s.height, x + i, y, &sx, &sy);
            std::memcpy(out + static_cast<std::size_t>(i) * n, s.at(sx, sy), n);
        }
    }

private:
    RIPPLE_EFFECT::WAVE wave_;
};

}  // namespace

RIPPLE_EFFECT::RIPPLE_EFFECT(const ImplConstr& ic) : FACTOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || isAttached() || !viewBody()) return;
    setBodyFloat(AMPLITUDE_OFFSET, 10.0f);
    setBodyFloat(ANGLE_OFFSET, 0.0f);
    // Stored directly, since setParameters would add 0.5 and make this 10.5.
    setBodyFloat(SPACING_OFFSET, 10.0f);
    std::uint8_t* body = viewBody();
    body[WRAP_OFFSET] = 1;
    body[WRAP_OFFSET + 1] = body[WRAP_OFFSET + 2] = body[WRAP_OFFSET + 3] = 0;
}

void RIPPLE_EFFECT::setParameters(float amplitude, float angle, float spacing, Boolean wrap) {
    if (!viewBody()) return;
    setBodyFloat(AMPLITUDE_OFFSET, amplitude);
    setBodyFloat(ANGLE_OFFSET, angle);
    setBodyFloat(SPACING_OFFSET, spacing + 0.5f);
    viewBody()[WRAP_OFFSET] = wrap ? 1 : 0;
}

void RIPPLE_EFFECT::viewParameters(float* amplitude, float* angle, float* spacing, std::int32_t* wrap) const {
    const bool body = viewBody() != nullptr;
    if (amplitude) *amplitude = body ? viewBodyFloat(AMPLITUDE_OFFSET) : 0.0f;
    if (angle) *angle = body ? viewBodyFloat(ANGLE_OFFSET) : 0.0f;
    if (spacing) *spacing = body ? viewBodyFloat(SPACING_OFFSET) : 0.0f;
    if (wrap) *wrap = body ? viewBody()[WRAP_OFFSET] : 0;
}

double RIPPLE_EFFECT::WAVE::height(double p) const noexcept {
    return static_cast<double>(amplitude) * std::sin(p * static_cast<double>(step));
}

RIPPLE_EFFECT::WAVE RIPPLE_EFFECT::viewWave(std::int32_t scale) const noexcept {
    float amplitude = 0.0f, angle = 0.0f, spacing = 0.0f;
    std::int32_t wrap = 1;
    viewParameters(&amplitude, &angle, &spacing, &wrap);
    // The spacing divides below, so zero must not get through; the negated test also catches NaN,
    // which a plain less-than would miss.
    if (!(spacing >= LEAST_SPACING)) spacing = LEAST_SPACING;
    // A scale below 1 counts as 1, which keeps the amplitude division away from zero and from a
    // change of sign.
    const double s = std::max(scale, 1);
    const double theta = static_cast<double>(angle) * (1.0 / 360.0) * TWO_PI;
    WAVE wave;
    wave.c = static_cast<float>(std::cos(theta));
    wave.sn = static_cast<float>(std::sin(theta));
    wave.amplitude = static_cast<float>(amplitude / s);
    // Radians per store pixel: spacing 10 at scale 2 gives about 1.257, a wave of 5 store pixels,
    // while an amplitude of 10 becomes 5.
    wave.step = static_cast<float>(TWO_PI * s / spacing);
    wave.wrap = wrap != 0;
    return wave;
}

bool RIPPLE_EFFECT::wholeAreaSource(const WAVE& wave, std::int32_t width, std::int32_t height, std::int32_t x,
                                    std::int32_t y, std::int32_t* sx, std::int32_t* sy) noexcept {
    if (width < 1 || height < 1 || wave.amplitude == 0.0f) return false;
    const float cx = static_cast<float>(width) * 0.5f, cy = static_cast<float>(height) * 0.5f;
    const double c = wave.c, sn = wave.sn;
    const double p = static_cast<double>(x) - cx, n = static_cast<double>(cy) - y;
    const double r = static_cast<float>(n * sn + p * c);
    // r is the place along the wave and q the place across it; only q is shifted, then the pair is
    // turned back to store axes. At angle 0 and wave height 4 the pixel reads four rows below
    // itself.
    const double q = n * c - p * sn - wave.height(r);
    std::int32_t ux = 0, uy = 0;
    // Both coordinates are checked before either output is written, so a failure never leaves a
    // pixel moved on one axis only.
    if (!truncated(cx + r * c - q * sn, &ux) || !truncated(cy - (r * sn + q * c), &uy)) return false;
    *sx = wholeAreaEdge(ux, width, wave.wrap);
    *sy = wholeAreaEdge(uy, height, wave.wrap);
    return true;
}

void RIPPLE_EFFECT::setInterp(GEOM_INTERP* interp) { centreFromArea(interp); }

void RIPPLE_EFFECT::viewMargin(std::int16_t* margin) {
    if (!margin) return;
    float amplitude = 0.0f;
    viewParameters(&amplitude, nullptr, nullptr, nullptr);
    // The value is clamped before narrowing because the margin has 16 bits: 40000 gives 32767, and
    // an infinite or NaN amplitude gives 0.
    const double a = std::trunc(static_cast<double>(amplitude));
    *margin = std::isfinite(a) ? static_cast<std::int16_t>(std::clamp(a, -32768.0, 32767.0)) : 0;
}

void RIPPLE_EFFECT::mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) {
    *src_x = x;
    *src_y = y;
    std::int32_t width = 0, height = 0;
    viewSourceSize(&width, &height);
    if (width < 1 || height < 1) return;
    const WAVE wave = viewWave(viewScaleFactor());
    if (wave.amplitude == 0.0f) return;
    const double c = wave.c, sn = wave.sn;
    // Widened before subtracting, so a far-off centre cannot overflow 32 bits.
    const double dx = static_cast<double>(std::int64_t{x} - centre_x_), dy = static_cast<double>(std::int64_t{centre_y_} - y);
    const double p = static_cast<float>(dx * c + dy * sn);
    // The height is added here but subtracted in wholeAreaSource: at angle 0 and height 4 this
    // path reads four rows above the pixel.
    const double q = dy * c - dx * sn + wave.height(p);
    std::int32_t ux = 0, uy = 0;
    if (!truncated(centre_x_ + p * c - q * sn, &ux) || !truncated(centre_y_ - (p * sn + q * c), &uy)) return;
    *src_x = perTileEdge(ux, width, wave.wrap);
    *src_y = perTileEdge(uy, height, wave.wrap);
}

void RIPPLE_EFFECT::mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x,
                           std::int32_t* src_y) {
    // The qualified name calls this class's mapPixel directly, without virtual dispatch for every
    // pixel.
    for (std::int32_t i = 0; i < count; ++i) RIPPLE_EFFECT::mapPixel(x + i, y, &src_x[i], &src_y[i]);
}

void RIPPLE_EFFECT::viewSourceBox(const BBOX& part, BBOX* box) {
    const BBOX& bounds = viewSourceBounds();
    const WAVE wave = viewWave(viewScaleFactor());
    // The shift is never longer than the amplitude in either sense; the 2 extra pixels leave room
    // for truncation and rounding. Amplitude 5 gives 7, so columns 10 to 20 ask for 3 to 27.
    const double reach = std::fabs(static_cast<double>(wave.amplitude)) + 2.0;
    // A NaN or very large reach fails this test and asks for the whole source, which also keeps
    // the cast below in range.
    if (!(reach < 1.0e6) || part.isEmpty()) {
        *box = bounds;
        return;
    }
    const std::int64_t r = static_cast<std::int64_t>(reach);
    std::int64_t left = part.left - r, right = part.right + r, top = part.top - r, bottom = part.bottom + r;
    // Past an edge, wrapping may read from the opposite side, so the whole axis is needed. With
    // the bounds starting at 0, a part at column 4 and reach 7 gets the full width. Each axis is
    // decided separately, and the widening applies with wrap off too.
    if (left < bounds.left || right > bounds.right) {
        left = bounds.left;
        right = bounds.right;
    }
    if (top < bounds.top || bottom > bounds.bottom) {
        top = bounds.top;
        bottom = bounds.bottom;
    }
    *box = BBOX(static_cast<std::int32_t>(top), static_cast<std::int32_t>(left), static_cast<std::int32_t>(right),
                static_cast<std::int32_t>(bottom))
               .clippedTo(bounds);
}

void RIPPLE_EFFECT::_warpStore(PIX_STORE* work) {
    ENGINE_ROUTINE;
    const WAVE wave = viewWave(viewScaleFactor());
    if (wave.amplitude == 0.0f) return;
    const RIPPLE_KERNEL kernel(wave);
    warpFromSource(work, kernel, WARP_LOCATION);
}

void RIPPLE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<RIPPLE_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean RIPPLE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const RIPPLE_EFFECT*>(other);
    // The cast would also accept a derived class, so the class id is compared to demand this exact
    // one.
    if (!o || other->viewClassId() != CLASS_ID) return FALSE;
    float a1 = 0, g1 = 0, s1 = 0, a2 = 0, g2 = 0, s2 = 0;
    viewParameters(&a1, &g1, &s1, nullptr);
    o->viewParameters(&a2, &g2, &s2, nullptr);
    // NaN never equals itself, so an effect holding one is not equivalent even to its own copy.
    if (!(a1 == a2 && g1 == g2 && s1 == s2)) return FALSE;
    return FACTOR_EFFECT::isEquivalent(other);
}

void RIPPLE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<RIPPLE_EFFECT*>(other);
    if (!o || other->viewClassId() != CLASS_ID || o == this || !o->viewBody() || !viewBody()) return;
    // Copies 16 bytes: the three floats, the wrap byte and its padding. The first 12 belong to the
    // factor effect and are left to copyFactorsTo. Excluding o == this above avoids memcpy on
    // overlapping memory.
    std::memcpy(o->viewBody() + AMPLITUDE_OFFSET, viewBody() + AMPLITUDE_OFFSET, BODY_SIZE - AMPLITUDE_OFFSET);
    copyFactorsTo(o);
}

Boolean RIPPLE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const RIPPLE_EFFECT* a = nullptr;
    const RIPPLE_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    float a_amp = 0, a_angle = 0, a_spacing = 0, b_amp = 0, b_angle = 0, b_spacing = 0;
    std::int32_t wrap = 1;
    // The wrap flag cannot be blended, so the first key's value holds for the whole interval.
    a->viewParameters(&a_amp, &a_angle, &a_spacing, &wrap);
    b->viewParameters(&b_amp, &b_angle, &b_spacing, nullptr);
    // Whole degrees reduced modulo 360, then taken as plain numbers.
    const auto reduced = [](float angle) {
        const double whole = std::trunc(static_cast<double>(angle));
        return std::isfinite(whole) ? std::fmod(whole, 360.0) : 0.0;
    };
    // 725.6 becomes 5 and -370 becomes -10. The blend does not seek the shorter way round: keys at
    // 350 and 10 give 180 halfway, not 0.
    const double from_angle = reduced(a_angle), to_angle = reduced(b_angle);
    const double td = t;
    const auto between = [td](double from, double to) { return static_cast<float>(from + td * (to - from)); };
    setParameters(between(a_amp, b_amp), between(from_angle, to_angle), between(a_spacing, b_spacing),
                  wrap ? TRUE : FALSE);
    return TRUE;
}

void registerRippleEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<RIPPLE_EFFECT>(); }
