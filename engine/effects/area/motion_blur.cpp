// Motion Blur (the rules are in the header).
#include "engine/effects/area/motion_blur.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Passed to duplicateEffectAs as the location that goes with a failed copy.
constexpr const char* LOC_DUPLICATE = "MOTION_BLUR_EFFECT::duplicate( EFFECT **effect_ptr_ptr )";
constexpr float DEGREES_TO_RADIANS = 0.017453292519943295f;

// The 16.16 weight of a non-zero float weight as m >> shift: weight = f x
// 2^e with f in [0.5, 1), m = f x 2^24 (a whole number: a float holds 24
// bits), so weight x 65536 = m x 2^(e - 8). A weight too small for any
// product to reach 1 gives m = 0.
MOTION_BLUR_TAP tapOf(float weight, std::ptrdiff_t offset) noexcept {
    // A weight of 0.25 gives f = 0.5 and e = -1, so m = 8388608 and shift = 9. A byte of 255 then
    // contributes (255 x m) >> 9 = 4177920, which is 63.75 in 16.16.
    MOTION_BLUR_TAP tap;
    tap.offset = offset;
    int e = 0;
    const float f = std::frexp(weight, &e);
    const int shift = 8 - e;
    // m stays below 2^24, so a byte times m fits in 32 bits and a shift of 32 or more could only
    // give 0. A negative shift would need a weight of 256 or more, which a normalised kernel does
    // not hold. Both return before the shift is stored, because shifting a 32-bit value by such a
    // count is undefined.
    if (shift >= 32 || shift < 0) return tap;
    tap.m = static_cast<std::uint32_t>(std::ldexp(f, 24));
    tap.shift = static_cast<std::uint32_t>(shift);
    return tap;
}

}  // namespace

// ---------------------------------------------------------------------------
// MOTION_BLUR_EFFECT

MOTION_BLUR_EFFECT::MOTION_BLUR_EFFECT(const ImplConstr& ic) : CONVOLUTION(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached object keeps its stored body. Only a detached one that has a body gets the
    // defaults: distance 11, angle 0, pattern 0, centred.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setParameters(11, 0, FALSE, TRUE);
}

MOTION_BLUR_EFFECT::~MOTION_BLUR_EFFECT() = default;

// The angle is kept as a full 32-bit value, while the other three keep only their low byte, so a
// distance of 300 is stored as 44. The body is written without a check, so it must exist.
void MOTION_BLUR_EFFECT::setParameters(long distance, long angle, Boolean pattern, Boolean centred) noexcept {
    setBodyInt32(ANGLE_OFFSET, static_cast<std::int32_t>(angle));
    viewBody()[DISTANCE_OFFSET] = static_cast<std::uint8_t>(distance & 0xFF);
    viewBody()[PATTERN_OFFSET] = static_cast<std::uint8_t>(pattern & 0xFF);
    viewBody()[CENTRED_OFFSET] = static_cast<std::uint8_t>(centred & 0xFF);
}

// A null pointer skips that value.
void MOTION_BLUR_EFFECT::viewParameters(long* distance, long* angle, Boolean* pattern, Boolean* centred) const noexcept {
    if (distance) *distance = viewDistance();
    if (angle) *angle = viewAngle();
    if (pattern) *pattern = viewPattern();
    if (centred) *centred = viewCentred();
}

// Returns n unnormalised weights along the blur line; makeKernel scales them later. A non-zero
// pattern is flat, all 1. Pattern 0 is a ramp: n = 4 uncentred gives 4, 3, 2, 1, heaviest at the
// pixel itself. A distance of 0 or less gives an empty list.
std::vector<float> MOTION_BLUR_EFFECT::makePattern(std::int32_t n, std::uint8_t pattern, bool centred) {
    std::vector<float> values(static_cast<std::size_t>(std::max(n, 0)), 1.0f);
    if (pattern != 0 || n <= 0) return values;
    if (!centred) {
        for (std::int32_t i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(n - i);
        return values;
    }
    // The centred ramp fills its rising half with 1.5, 3.5, 5.5 and so on, then mirrors it onto
    // the end. n = 5 gives 1.5, 3.5, 5.5, 3.5, 1.5, and n = 4 gives 1.5, 3.5, 3.5, 1.5.
    std::int32_t i = 0;
    for (std::int32_t odd = 1; odd <= n; odd += 2, ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(odd) + 0.5f;
    for (std::int32_t k = 0; k < n / 2; ++k) values[static_cast<std::size_t>(n - 1 - k)] = values[static_cast<std::size_t>(k)];
    return values;
}

// Lays the line of weights into a width x height matrix at the given angle and picks the hotspot,
// the element that sits on the pixel being computed. Uncentred, pattern[0] falls on the hotspot
// and the line runs away from it; centred, the hotspot is the middle of the matrix.
MOTION_BLUR_KERNEL MOTION_BLUR_EFFECT::makeKernel(const std::vector<float>& pattern, std::int32_t angle, bool centred) {
    MOTION_BLUR_KERNEL k;
    const auto n = static_cast<std::int32_t>(pattern.size());
    // An empty pattern still yields a 1 x 1 matrix, so callers can index the hotspot. Its single
    // weight is 0, which initEffect turns into an empty tap table and prepareIntegerKernel into
    // the identity.
    if (n == 0) {
        k.width = k.height = 1;
        k.hotspot = LONG_POINT(0, 0);
        k.weights.assign(1, 0.0f);
        return k;
    }
    // Brings any angle into 0..359, negative ones included: -90 becomes 270.
    const std::int32_t a = ((angle % 360) + 360) % 360;
    const auto at = [&](std::int32_t row, std::int32_t column) -> float& {
        return k.weights[static_cast<std::size_t>(row) * static_cast<std::size_t>(k.width) + static_cast<std::size_t>(column)];
    };
    // The four axis directions are laid out exactly in one row or column. This avoids the sine and
    // cosine rounding that would spread weights into a neighbouring line.
    if (a == 0 || a == 180) {
        k.width = n;
        k.height = 1;
        k.weights.assign(static_cast<std::size_t>(n), 0.0f);
        // At 0 degrees the pattern is reversed, so pattern[0] lands in the last column, where the
        // uncentred hotspot is. At 180 it stays in order and the hotspot is column 0.
        for (std::int32_t i = 0; i < n; ++i) at(0, i) = pattern[static_cast<std::size_t>(a == 0 ? n - 1 - i : i)];
        k.hotspot = centred ? LONG_POINT(n / 2, 0) : a == 0 ? LONG_POINT(n - 1, 0) : LONG_POINT(0, 0);
    } else if (a == 90 || a == 270) {
        k.width = 1;
        k.height = n;
        k.weights.assign(static_cast<std::size_t>(n), 0.0f);
        for (std::int32_t i = 0; i < n; ++i) at(i, 0) = pattern[static_cast<std::size_t>(a == 270 ? n - 1 - i : i)];
        k.hotspot = centred ? LONG_POINT(0, n / 2) : a == 90 ? LONG_POINT(0, 0) : LONG_POINT(0, n - 1);
    } else {
        // Other angles are drawn in one quadrant with the absolute cosine and sine, starting at
        // the top-left element, and then flipped into place. The extra column and row make room
        // for the right and lower neighbours of the last sample.
        const float radians = static_cast<float>(a) * DEGREES_TO_RADIANS;
        const float c = std::fabs(std::cos(radians));
        const float s = std::fabs(std::sin(radians));
        k.width = std::abs(static_cast<std::int32_t>(std::ceil(static_cast<float>(n) * c))) + 1;
        k.height = std::abs(static_cast<std::int32_t>(std::ceil(static_cast<float>(n) * s))) + 1;
        k.weights.assign(static_cast<std::size_t>(k.width) * static_cast<std::size_t>(k.height), 0.0f);
        const auto add = [&](std::int32_t row, std::int32_t column, float v) {
            if (row < k.height && column < k.width) at(row, column) += v;
        };
        // Each sample is shared bilinearly among the four elements around its position. At 45
        // degrees sample 1 lies at (0.707, 0.707), so its weight is split into about 0.086, 0.207,
        // 0.207 and 0.5. The shares add up to the whole weight, and samples that meet in one
        // element accumulate.
        for (std::int32_t j = 0; j < n; ++j) {
            const float x = static_cast<float>(j) * c, y = static_cast<float>(j) * s;
            const auto ix = static_cast<std::int32_t>(x), iy = static_cast<std::int32_t>(y);
            const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
            const float p = pattern[static_cast<std::size_t>(j)];
            add(iy, ix, (1.0f - fx) * (1.0f - fy) * p);
            if (fx != 0.0f) add(iy, ix + 1, fx * (1.0f - fy) * p);
            if (fy != 0.0f) add(iy + 1, ix, (1.0f - fx) * fy * p);
            if (fx != 0.0f && fy != 0.0f) add(iy + 1, ix + 1, fx * fy * p);
        }
        // mirror_rows reverses each row left to right; mirror_columns swaps the rows top to
        // bottom. Angles of 91..179 need neither. The uncentred hotspot must follow the same
        // flips, since pattern[0] moves from the top-left corner with them.
        const bool mirror_rows = (a > 0 && a < 90) || a > 270;
        const bool mirror_columns = a > 180;
        if (mirror_rows)
            for (std::int32_t r = 0; r < k.height; ++r)
                std::reverse(&at(r, 0), &at(r, 0) + k.width);
        if (mirror_columns)
            for (std::int32_t r = 0; r < k.height / 2; ++r)
                std::swap_ranges(&at(r, 0), &at(r, 0) + k.width, &at(k.height - 1 - r, 0));
        if (centred) {
            k.hotspot = LONG_POINT(k.width / 2, k.height / 2);
        } else {
            k.hotspot = LONG_POINT(mirror_rows ? k.width - 1 : 0, mirror_columns ? k.height - 1 : 0);
        }
    }
    // Scales the weights to a sum of 1 so that flat areas keep their level: 4, 3, 2, 1 become 0.4,
    // 0.3, 0.2, 0.1. The test avoids dividing by zero for the empty pattern.
    float sum = 0.0f;
    for (float w : k.weights) sum += w;
    if (sum != 0.0f)
        for (float& w : k.weights) w /= sum;
    return k;
}

// The distance is divided by the scale as integers, so 11 at scale 2 gives 5 samples. A distance
// smaller than the scale gives none, hence the zero kernel.
void MOTION_BLUR_EFFECT::buildKernel() {
    const std::int32_t scale = std::max(viewScaleFactor(), 1);
    const std::int32_t n = viewDistance() / scale;
    kernel_ = makeKernel(makePattern(n, viewPattern(), viewCentred() != 0), viewAngle(), viewCentred() != 0);
}

void MOTION_BLUR_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    taps_.clear();
    // The scale factor of the store (EFFECT::initEffect takes it too).
    const std::int32_t scale = store ? static_cast<std::int32_t>(std::max<std::uint32_t>(store->scaleFactor(), 1)) : 1;
    // The scale is taken from the store argument rather than through buildKernel, because the
    // base's initEffect, which sets the effect's own scale, runs only further down.
    kernel_ = makeKernel(makePattern(viewDistance() / scale, viewPattern(), viewCentred() != 0), viewAngle(),
                         viewCentred() != 0);
    setNeighborhood(kernel_.hotspot, kernel_.width, kernel_.height);
    if (!viewOwnTileBuffer()) {
        prepareIntegerKernel();
        if (statusFailed()) return;
    }
    CONVOLUTION::initEffect(store, type);
    if (statusFailed()) return;
    // The tables of the non-zero elements, row-major.
    std::size_t count = 0;
    for (float w : kernel_.weights) count += w != 0.0f ? 1 : 0;
    taps_.reserve(count);
    // Read these only after the base's initEffect has succeeded. Offsets count bytes from the
    // window's top-left element: with 4 bytes per pixel and a stride of 100, row 1, column 2 is at
    // 108.
    const std::ptrdiff_t bpp = viewBytesPerPixel(), stride = viewWindowStride();
    for (std::int32_t r = 0; r < kernel_.height; ++r)
        for (std::int32_t c = 0; c < kernel_.width; ++c) {
            const float w = kernel_.weights[static_cast<std::size_t>(r) * kernel_.width + c];
            if (w != 0.0f) taps_.push_back(tapOf(w, c * bpp + r * stride));
        }
    // The sum a fully opaque alpha reaches with these taps. Each product is truncated, so it can
    // fall short of 255 x 65536: seven equal weights of 1/7 give 7 x 2387382 = 16711674, which >>
    // 16 is 254. Comparing with this sum lets convolvePixel restore 255.
    opaque_ = 0;
    for (const MOTION_BLUR_TAP& tap : taps_) opaque_ += (255u * tap.m) >> tap.shift;
    // The mask depends on the bytes per pixel, so convolveTile has to rebuild it for the new pass.
    alpha_lanes_.clear();
}

// Hands the float kernel to the base as an integer kernel, building it first when no pass has left
// one.
void MOTION_BLUR_EFFECT::prepareIntegerKernel() {
    ENGINE_ROUTINE;
    if (kernel_.weights.empty()) buildKernel();
    setNeighborhood(kernel_.hotspot, kernel_.width, kernel_.height);
    bool any = false;
    for (float w : kernel_.weights) any = any || w != 0.0f;
    // Without a non-zero weight the pixels keep their source: the identity.
    std::vector<float> weights = any ? kernel_.weights : std::vector<float>(kernel_.weights.size(), 0.0f);
    if (!any) weights[static_cast<std::size_t>(kernel_.hotspot.y) * kernel_.width + kernel_.hotspot.x] = 1.0f;
    setIntegerKernel(kernel_.width, kernel_.height, weights.data());
}

void MOTION_BLUR_EFFECT::releaseBuffers() {
    taps_.clear();
    taps_.shrink_to_fit();
    sums_.clear();
    sums_.shrink_to_fit();
    alpha_lanes_.clear();
    alpha_lanes_.shrink_to_fit();
    opaque_ = 0;
    // An empty kernel also marks the effect as unprepared: viewMargin goes back to working from
    // the parameters, and prepareIntegerKernel builds anew.
    kernel_ = MOTION_BLUR_KERNEL();
    CONVOLUTION::releaseBuffers();
}

// With a kernel in place the base answers. Otherwise a temporary kernel is made at the full,
// unscaled distance, and the margin is its longest reach from the hotspot. Distance 11 at angle 0,
// centred, has width 11 and hotspot 5, so the margin is max(6, 5, 1, 0) = 6.
void MOTION_BLUR_EFFECT::viewMargin(std::int16_t* margin) {
    if (!kernel_.weights.empty()) {
        CONVOLUTION::viewMargin(margin);
        return;
    }
    const MOTION_BLUR_KERNEL k =
        makeKernel(makePattern(viewDistance(), viewPattern(), viewCentred() != 0), viewAngle(), viewCentred() != 0);
    const std::int32_t reach = std::max({k.hotspot.x + 1, k.width - k.hotspot.x - 1, k.hotspot.y + 1,
                                         k.height - k.hotspot.y - 1});
    *margin = static_cast<std::int16_t>(reach);
}

// The 16.16 product of tap k and the value v, computed as in convolvePixel; 0 past the last tap. v
// must be 0..255 for the product to fit in 32 bits.
std::int32_t MOTION_BLUR_EFFECT::viewProduct(std::size_t k, std::int32_t v) const noexcept {
    if (k >= taps_.size()) return 0;
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(v) * taps_[k].m) >> taps_[k].shift);
}

void MOTION_BLUR_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<MOTION_BLUR_EFFECT>(this, copy, LOC_DUPLICATE); }

Boolean MOTION_BLUR_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const MOTION_BLUR_EFFECT*>(other);
    // The cast also accepts a derived class, so the class id is compared to insist on this exact
    // one.
    if (!o || o->viewClassId() != CLASS_ID) return FALSE;
    if (o->viewDistance() != viewDistance() || o->viewAngle() != viewAngle() || o->viewPattern() != viewPattern() ||
        o->viewCentred() != viewCentred())
        return FALSE;
    return CONVOLUTION::isEquivalent(other);
}

void MOTION_BLUR_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    auto* o = dynamic_cast<MOTION_BLUR_EFFECT*>(other);
    // Copying to itself, to null or to another class does nothing.
    if (!o || o == this || o->viewClassId() != CLASS_ID) return;
    o->setBodyInt32(ANGLE_OFFSET, viewAngle());
    o->viewBody()[DISTANCE_OFFSET] = viewDistance();
    o->viewBody()[PATTERN_OFFSET] = viewPattern();
    o->viewBody()[CENTRED_OFFSET] = viewCentred();
    _copyTo(o);
}

Boolean MOTION_BLUR_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const MOTION_BLUR_EFFECT* a = nullptr;
    const MOTION_BLUR_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    // Distance and angle are truncated: 10 to 15 at t = 0.5 gives 12. The angle is interpolated as
    // a plain number, so 350 to 10 passes through 180. The two flags add 0.5 first, which rounds
    // them to the nearer key frame's value.
    const auto between = [t](float from, float to, float rounding) {
        return static_cast<long>(from + (to - from) * t + rounding);
    };
    setParameters(between(a->viewDistance(), b->viewDistance(), 0.0f),
                  between(static_cast<float>(a->viewAngle()), static_cast<float>(b->viewAngle()), 0.0f),
                  static_cast<Boolean>(between(a->viewPattern(), b->viewPattern(), 0.5f)),
                  static_cast<Boolean>(between(a->viewCentred(), b->viewCentred(), 0.5f)));
    return TRUE;
}

void MOTION_BLUR_EFFECT::convolvePixel(const std::uint8_t* window, std::uint8_t* pixel) {
    const std::int32_t bpp = viewBytesPerPixel();
    for (std::int32_t c = 0; c < bpp; ++c) {
        std::uint32_t sum = 0;
        for (const MOTION_BLUR_TAP& tap : taps_) sum += (static_cast<std::uint32_t>(window[tap.offset + c]) * tap.m) >> tap.shift;
        // With more than one byte per pixel, byte 0 is the alpha, and a sum equal to opaque_
        // becomes exactly 255. Everything else drops its 16 fraction bits and is capped at 255, as
        // rounded weights may add up to slightly more than 1.
        pixel[c] = c == 0 && bpp > 1 && sum == opaque_ ? 255 : static_cast<std::uint8_t>(std::min<std::uint32_t>(sum >> 16, 255));
    }
}

// Does by rows what convolvePixel does for one pixel. It returns FALSE without touching the output
// when there are no taps or the box is empty.
Boolean MOTION_BLUR_EFFECT::convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) {
    if (taps_.empty() || output_box.isEmpty()) return FALSE;
    const std::size_t n = static_cast<std::size_t>(output_box.viewWidth()) * static_cast<std::size_t>(viewBytesPerPixel());
    // The row buffer only grows, so narrower tiles reuse it.
    if (sums_.size() < n) sums_.resize(n);
    const std::size_t bpp = static_cast<std::size_t>(viewBytesPerPixel());
    // Marks the first byte of each pixel with 0xFF. The pattern repeats from index 0, so a mask
    // made for a wide row also serves narrower ones.
    if (bpp > 1 && alpha_lanes_.size() < n) {
        alpha_lanes_.assign(n, 0);
        for (std::size_t j = 0; j < n; j += bpp) alpha_lanes_[j] = 0xFF;
    }
    const std::uint8_t* lanes = bpp > 1 ? alpha_lanes_.data() : nullptr;
    const std::ptrdiff_t stride = viewWindowStride(), tile_stride = viewTileStride();
    for (std::int32_t r = 0; r < output_box.viewHeight(); ++r)
        motionBlurRow(window + r * stride, output + r * tile_stride, n, taps_.data(), taps_.size(), sums_.data(),
                      opaque_, lanes);
    return TRUE;
}

// ---------------------------------------------------------------------------
// MOTION_BLUR_OP

void MOTION_BLUR_OP::setParameters(long distance, long angle, Boolean pattern, Boolean centred) {
    if (MOTION_BLUR_EFFECT* effect = viewMotionBlurEffect()) effect->setParameters(distance, angle, pattern, centred);
}

void MOTION_BLUR_OP::viewParameters(GEOM_INTERP** interp, long* distance, long* angle, Boolean* pattern,
                                    Boolean* centred) const {
    if (interp) *interp = viewBrush();
    // The outputs are cleared first so that an op without an effect still reports defined values.
    if (distance) *distance = 0;
    if (angle) *angle = 0;
    if (pattern) *pattern = FALSE;
    if (centred) *centred = FALSE;
    if (const MOTION_BLUR_EFFECT* effect = viewMotionBlurEffect())
        effect->viewParameters(distance, angle, pattern, centred);
}

void MOTION_BLUR_OP::scaleEffectForScaleBy() {
    if (MOTION_BLUR_EFFECT* effect = viewMotionBlurEffect())
        effect->setDistance(static_cast<std::uint8_t>((effect->viewDistance() * 2) & 0xFF));
}

void MOTION_BLUR_OP::scaleEffectBy(float x_factor, float y_factor) {
    MOTION_BLUR_EFFECT* effect = viewMotionBlurEffect();
    if (!effect) return;
    const float dx = x_factor - 1.0f, dy = y_factor - 1.0f;
    // Factors that both lie within 0.001 of 1 leave the distance alone, so a near-identity scale
    // does not lose a unit to truncation.
    if (!(dx > 0.001f || dx < -0.001f || dy > 0.001f || dy < -0.001f)) return;
    // Uses the mean of the two factors: distance 11 scaled by (2, 1) gives trunc(16.5) = 16. A
    // result whose low byte is 0 is stored as 1, so shrinking does not switch the blur off.
    const auto scaled = static_cast<std::int32_t>((x_factor + y_factor) * static_cast<float>(effect->viewDistance()) * 0.5f);
    const auto distance = static_cast<std::uint8_t>(scaled & 0xFF);
    effect->setDistance(distance == 0 ? 1 : distance);
}

void registerMotionBlurClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<MOTION_BLUR_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<MOTION_BLUR_OP>();
    registerEffectPairOf<MOTION_BLUR_OP, MOTION_BLUR_EFFECT>();
    registerCachedObject("MotionBlurOp", makeCachedObject<MOTION_BLUR_OP>);
}
