// WAVE_EFFECT (the rules are in the header).
#include "engine/effects/warp/wave_effect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/effects/warp/warp_store_pass.h"
#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Displaces a picture along both axes by two profiles: the first, read at x, moves y, and the
// second, read at y, moves x. The settings live in the body bytes, and setAttributes renders them
// into two tables when the size or the parameters have changed. _warpStore then runs a kernel that
// asks mapPixelF for each source position, and mapPixelF leaves the arithmetic of each axis to
// axisSource. setAttributes must therefore come before _warpStore. The profile record functions
// here also serve the circular wave effect.
float getF32(const std::uint8_t* p) noexcept { return std::bit_cast<float>(getU32(p)); }
void putF32(std::uint8_t* p, float v) noexcept { putU32(p, std::bit_cast<std::uint32_t>(v)); }

}  // namespace

// The layout is the kind in byte 0, the count at 4, sixteen x values from 8 and sixteen y values
// from 72. The count is returned as stored, so callers must cap it before indexing.
ToneCastChannelSpec readWaveProfile(const std::uint8_t* p) noexcept {
    ToneCastChannelSpec record;
    record.mode = p[0];
    record.num_pts = getU32(p + 4);
    for (std::uint32_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i) {
        record.x[i] = getF32(p + 8 + 4 * i);
        record.y[i] = getF32(p + 72 + 4 * i);
    }
    return record;
}

void writeWaveProfile(const ToneCastChannelSpec& record, std::uint8_t* p) noexcept {
    // Only the low byte of the kind is kept. The three bytes after it are zeroed so that equal
    // records give equal bytes, and all slots are written whatever the count.
    p[0] = static_cast<std::uint8_t>(record.mode);
    p[1] = p[2] = p[3] = 0;
    putU32(p + 4, record.num_pts);
    for (std::uint32_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i) {
        putF32(p + 8 + 4 * i, record.x[i]);
        putF32(p + 72 + 4 * i, record.y[i]);
    }
}

namespace {

std::uint32_t pointsOf(const ToneCastChannelSpec& record) noexcept {
    return std::min<std::uint32_t>(record.num_pts, TONE_CURVE_MAX_POINTS);
}

// Only heights matter: sliding a handle sideways along the flat line displaces nothing. A NaN
// height counts as displaced, and a record without points does not.
bool displaced(const ToneCastChannelSpec& record) noexcept {
    for (std::uint32_t i = 0; i < pointsOf(record); ++i)
        if (!(std::fabs(record.y[i] - 0.5f) <= 0.001f)) return true;
    return false;
}

// The profile into the table (see the top); FALSE after a failure.
bool renderProfile(const ToneCastChannelSpec& profile, std::int32_t samples, RenderedCurveArr& table) {
    ENGINE_ROUTINE;
    if (profile.mode == 1) {
        ToneCastChannelSpec record = profile;
        // A smooth curve gets one sample per pixel of its axis, up to the table's capacity.
        table.count = std::clamp(samples, 0, TONE_CURVE_ARRAY_STEPS);
        VL_UTILITIES::handleAllCurve(record, table);
        return !statusFailed();
    }
    const std::uint32_t n = pointsOf(profile);
    const float step = 1.0f / 255.0f;
    for (std::int32_t i = 0; i < 256; ++i) {
        const float a = static_cast<float>(i) * step;
        // Positions beyond the last point take its height, those before the first take the
        // first's, and a profile without points is flat at 0.5.
        float v = n ? profile.y[n - 1] : 0.5f;
        if (n && a <= profile.x[0]) v = profile.y[0];
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            // Expects x in ascending order; the first segment holding a wins. Between (0.2, 0.5)
            // and (0.6, 0.9), entry 102 has a = 0.4 and gets 0.7. Points sharing one x have no run
            // and use the first one's height.
            if (profile.x[j] <= a && a <= profile.x[j + 1]) {
                const float run = profile.x[j] - profile.x[j + 1];
                v = run != 0.0f ? profile.y[j] + (a - profile.x[j]) * (profile.y[j] - profile.y[j + 1]) / run
                                : profile.y[j];
                break;
            }
        }
        table.x[i] = a;
        table.y[i] = v;
    }
    table.count = 256;
    return true;
}

// The table's value for c of n (0.5 for an empty table).
float valueAt(const RenderedCurveArr& table, std::int32_t c, std::int32_t n) noexcept {
    const std::int32_t count = std::clamp(table.count, 0, TONE_CURVE_ARRAY_STEPS);
    if (count == 0 || n <= 0) return 0.5f;
    // Scales the pixel to the table's own length: with 256 entries, pixel 500 of 1000 reads entry
    // 128. The cap below covers c = n and beyond.
    std::uint32_t index = static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(c) / static_cast<std::uint32_t>(n);
    index = std::min<std::uint32_t>(index, static_cast<std::uint32_t>(count - 1));
    return table.y[index];
}

// The knee rule: k within [0.01, L - 0.01].
float knee(float k, float length) noexcept {
    // Keeps both divisors, k and L - k, away from zero when a handle sits at the very top or
    // bottom. The upper bound is tested last and so wins for tiny lengths: L = 0.015 gives k =
    // 0.005.
    if (k < 0.01f) k = 0.01f;
    if (length - k < 0.01f) k = length - 0.01f;
    return k;
}

// The source position e, with the terms a and b from which axisSource folds it back when it falls
// below 0 or reaches the end.
struct QUADRATIC {
    float e = 0.0f, a = 0.0f, b = 0.0f;
};

// The quadratic rule through (0, 0), (k, L / 2) and (L, L) at c; half is
// L / 2 as the caller counts it.
QUADRATIC quadratic(float c, float length, float k, float half) noexcept {
    k = knee(k, length);
    // For L = 100 and k = 25, r is -0.0267 and t is 2.33, so c = 10 gives 22 and c = 25 gives 50.
    const float r = (2.0f * k - length) / ((length - k) * k);
    const float t = 1.0f - length * r / 2.0f;
    const auto f = [r, t](float v) { return (v * r / 2.0f + t) * v; };
    QUADRATIC q;
    if (c > k) {
        const float m = (2.0f * t + r * k) * k;
        // Subtracts the curve's value at k and adds half instead. For an odd length the caller may
        // pass a rounded half, which shifts this upper part: with 101 and 50 it sits 0.5 lower.
        q.e = f(c) - r * k * k / 2.0f - t * k + half;
        // A knee in the middle makes r zero, so a and b are not finite. axisSource reads them only
        // when e leaves the range, and the kernel catches what results.
        q.a = (std::sqrt((m - length) * r + t * t) - t) / r;
        q.b = length - (std::sqrt((m + length) * r + t * t) - t) / r;
    } else {
        q.e = f(c);
        q.a = length - 2.0f * t / r;
        q.b = length - (std::sqrt(2.0f * length * r + t * t) - t) / r;
    }
    return q;
}

class WAVE_KERNEL : public WARP_ROW_KERNEL {
public:
    explicit WAVE_KERNEL(WAVE_EFFECT* effect) : effect_(effect) {}
    void row(const WARP_IMAGE& s, std::int32_t x, std::int32_t y, std::int32_t count,
             std::uint8_t* out) const override {
        const std::size_t n = static_cast<std::size_t>(s.pixel_bytes);
        for (std::int32_t i = 0; i < count; ++i) {
            float fx = static_cast<float>(x + i), fy = static_cast<float>(y);
            effect_->mapPixelF(x + i, y, &fx, &fy);
            // One bad coordinate resets both, so a pixel is never displaced along a single axis by
            // a failed calculation.
            if (!std::isfinite(fx) || !std::isfinite(fy)) {
                fx = static_cast<float>(x + i);
                fy = static_cast<float>(y);
            }
            waveSample(s, fx, fy, out + static_cast<std::size_t>(i) * n);
        }
    }

private:
    // mapPixelF reads the tables and the size only.
    WAVE_EFFECT* effect_;
};

}  // namespace

// Height 0.5 is the neutral line: axisSource returns c itself there in the plain offset mode, and
// displaced finds nothing to move.
ToneCastChannelSpec WAVE_EFFECT::flatProfile() noexcept {
    ToneCastChannelSpec record;
    record.mode = 1;
    record.num_pts = 7;
    for (std::uint32_t i = 0; i < 7; ++i) {
        record.x[i] = static_cast<float>(i) / 6.0f;
        record.y[i] = 0.5f;
    }
    return record;
}

WAVE_EFFECT::WAVE_EFFECT(const ImplConstr& ic) : FACTOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // A body that is already filled must not be overwritten by the flat defaults, but its identity
    // still has to be worked out from what it holds.
    if (isAttached()) {
        computeIdentity();
        return;
    }
    WAVE_SETTINGS settings;
    settings.first = settings.second = flatProfile();
    setParameters(settings);
}

void WAVE_EFFECT::setParameters(const WAVE_SETTINGS& s) {
    if (!viewBody()) return;
    writeWaveProfile(s.first, viewBody() + FIRST_OFFSET);
    writeWaveProfile(s.second, viewBody() + SECOND_OFFSET_PROFILE);
    setBodyInt32(SYMMETRIC_OFFSET, s.symmetric);
    setBodyInt32(SEAMLESS_OFFSET, s.seamless);
    setBodyInt32(MODE_OFFSET, s.mode);
    setBodyInt32(FIRST_RANGE_OFFSET, s.first_range);
    setBodyInt32(SECOND_RANGE_OFFSET, s.second_range);
    // Forces the tables to be rendered again even if the size stays the same.
    dirty_ = true;
    computeIdentity();
}

// Without a body the result is a default WAVE_SETTINGS.
WAVE_SETTINGS WAVE_EFFECT::viewParameters() const {
    WAVE_SETTINGS s;
    if (!viewBody()) return s;
    s.first = readWaveProfile(viewBody() + FIRST_OFFSET);
    s.second = readWaveProfile(viewBody() + SECOND_OFFSET_PROFILE);
    s.symmetric = viewBodyInt32(SYMMETRIC_OFFSET);
    s.seamless = viewBodyInt32(SEAMLESS_OFFSET);
    s.mode = viewBodyInt32(MODE_OFFSET);
    s.first_range = viewBodyInt32(FIRST_RANGE_OFFSET);
    s.second_range = viewBodyInt32(SECOND_RANGE_OFFSET);
    return s;
}

void WAVE_EFFECT::computeIdentity() {
    const WAVE_SETTINGS s = viewParameters();
    // The mode, symmetry and ranges play no part: with both profiles flat the effect counts as
    // identity whatever they hold.
    identity_ = !(displaced(s.first) || displaced(s.second));
    setSmoothing(identity_ ? FALSE : TRUE);
}

void WAVE_EFFECT::setAttributes(const BBOX& area, const BBOX& shape_box, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    std::int32_t w = 0, h = 0;
    workAreaSize(area, shape_box, &w, &h);
    computeIdentity();
    if (!identity_ && (dirty_ || w != width_ || h != height_)) {
        width_ = w;
        height_ = h;
        dirty_ = false;
        const WAVE_SETTINGS settings = viewParameters();
        // The first table is sampled along the width and the second along the height, matching how
        // mapPixelF indexes them. If either fails, the base class never receives the attributes.
        if (!renderProfile(settings.first, width_, first_table_)) return;
        if (!renderProfile(settings.second, height_, second_table_)) return;
    }
    FACTOR_EFFECT::setAttributes(area, shape_box, use_alpha, invert_alpha);
}

float WAVE_EFFECT::axisSource(std::int32_t ci, std::int32_t ni, float v, std::int32_t mode, bool symmetric,
                              bool horizontal) noexcept {
    const float c = static_cast<float>(ci), n = static_cast<float>(ni);
    const float hh = n * 0.5f;
    const bool even = ni % 2 == 0;
    float e = c;
    switch (mode) {
        case 0:
            if (!symmetric) {
                // For n = 100 and v = 0.6, pixel 50 reads from 40. Positions outside are reflected
                // back at a fifth of their distance: -5 becomes 1, and 105 becomes 97.8.
                e = c + (0.5f - v) * n;
                if (e < 0.0f) e = e * -0.2f;
                if (e >= n) e = (n - 1.0f) - (e - n + 1.0f) * 0.2f;
            } else {
                // Each half moves by half the amount and in opposite directions: with n = 100 and
                // v = 0.6, pixel 20 reads from 15 and pixel 80 from 85. The limits at hh stop one
                // half from fetching out of the other.
                const float d = (0.5f - v) * n * 0.5f;
                if (ci < ni / 2) {
                    e = c + d;
                    // At the outer edges the horizontal axis repeats the border pixel, while the
                    // vertical one reflects.
                    if (e < 0.0f) e = horizontal ? 0.0f : e * -0.2f;
                    if (even ? e >= hh : e > hh) e = even ? hh - 1.0f : hh;
                } else {
                    e = c - d;
                    if (even ? e < hh : e <= hh) e = even ? hh - 1.0f : hh;
                    if (e >= n) e = horizontal ? n - 1.0f : (n - 1.0f) - (e - n + 1.0f) * 0.2f;
                }
            }
            break;
        case 1:
            if (!symmetric) {
                // The profile height sets the knee, the pixel that reads from the middle. The
                // integer half here is the rounded one for odd sizes.
                const QUADRATIC q = quadratic(c, n, n * v, static_cast<float>(ni / 2));
                e = q.e;
                if (e < 0.0f) e = (q.a - c) * 0.2f;
                if (e >= n) e = (n - 1.0f) - (q.b - n + c + 1.0f) * 0.2f;
            } else if (c < hh) {
                const QUADRATIC q = quadratic(c, hh, hh * v, hh / 2.0f);
                e = q.e;
                if (e < 0.0f) e = (q.a - c) * 0.2f;
                if (even ? e >= hh : e > hh) e = even ? hh : hh - 1.0f;
            } else {
                // The far half is computed as its mirror image and flipped back. With n = 100 and
                // v = 0.25, pixel 20 reads from 36 and pixel 80 from 64.
                const QUADRATIC q = quadratic(n - c, hh, hh * v, hh / 2.0f);
                e = n - q.e;
                if (e <= hh) e = even ? hh : hh - 1.0f;
                if (e >= n) e = (n - 1.0f) - (q.b - hh + c + 1.0f) * 0.2f;
            }
            break;
        case 2:
            if (!symmetric) {
                // Two straight lines meet at the knee: with n = 100 and v = 0.25, pixel 10 reads
                // from 20 and pixel 40 from 60. knee keeps both divisors above zero.
                const float k = knee(n * v, n);
                e = c > k ? hh + (c - k) * n / (2.0f * (n - k)) : c * n / (2.0f * k);
            } else {
                const float k = knee(hh * v, hh);
                // Maps a distance from the outer edge, so both halves can share it.
                const auto half = [k, hh](float d) {
                    return d > k ? hh / 2.0f + (d - k) * hh / (2.0f * (hh - k)) : d * hh / (2.0f * k);
                };
                if (c < hh) {
                    e = half(c);
                } else {
                    float m = half(n - c);
                    if (!horizontal) {
                        if (m < 0.0f) m = 0.0f;
                        if (m - hh > 0.01f) m = hh;
                    }
                    e = n - m;
                }
            }
            break;
        default:
            // An unknown mode leaves the pixel where it is.
            break;
    }
    return e;
}

void WAVE_EFFECT::mapPixelF(std::int32_t x, std::int32_t y, float* src_x, float* src_y) {
    *src_x = static_cast<float>(x);
    *src_y = static_cast<float>(y);
    if (identity_ || width_ <= 0 || height_ <= 0) return;
    // Read from the body for each pixel, so the body must not change during a pass.
    const std::int32_t mode = viewBody() ? viewBodyInt32(MODE_OFFSET) : 0;
    const bool symmetric = viewBody() && viewBodyInt32(SYMMETRIC_OFFSET) != 0;
    // The tables are used crosswise: the column picks the vertical shift and the row the
    // horizontal one.
    const float v = valueAt(first_table_, x, width_);
    const float u = valueAt(second_table_, y, height_);
    *src_y = axisSource(y, height_, v, mode, symmetric, false);
    *src_x = axisSource(x, width_, u, mode, symmetric, true);
}

void WAVE_EFFECT::_warpStore(PIX_STORE* work) {
    ENGINE_ROUTINE;
    if (identity_ || width_ <= 0 || height_ <= 0) return;
    const WAVE_KERNEL kernel(this);
    warpFromSource(work, kernel, WARP_LOCATION);
}

void WAVE_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<WAVE_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean WAVE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const WAVE_EFFECT*>(other);
    if (!o || other->viewClassId() != CLASS_ID) return FALSE;
    const WAVE_SETTINGS a = viewParameters(), b = o->viewParameters();
    // Symmetry is compared as a truth value, so 1 and 2 agree. The seamless flag and the ranges
    // are left out; axisSource does not use them.
    if ((a.symmetric != 0) != (b.symmetric != 0) || a.mode != b.mode) return FALSE;
    for (const auto& [p, q] : {std::pair{&a.first, &b.first}, std::pair{&a.second, &b.second}}) {
        if (p->num_pts != q->num_pts) return FALSE;
        for (std::uint32_t i = 0; i < pointsOf(*p); ++i)
            if (!(std::fabs(p->x[i] - q->x[i]) <= 0.01f && std::fabs(p->y[i] - q->y[i]) <= 0.01f)) return FALSE;
    }
    return TRUE;
}

void WAVE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<WAVE_EFFECT*>(other);
    if (!o || other->viewClassId() != CLASS_ID || o == this || !o->viewBody() || !viewBody()) return;
    // Copies everything after the factor fields in one block. This goes around setParameters, so
    // the tables are marked stale and the identity renewed here.
    std::memcpy(o->viewBody() + FIRST_OFFSET, viewBody() + FIRST_OFFSET, BODY_SIZE - FIRST_OFFSET);
    o->dirty_ = true;
    o->computeIdentity();
    copyFactorsTo(o);
}

Boolean WAVE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const WAVE_EFFECT* a = nullptr;
    const WAVE_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    // Starts from the first key frame, whose flags, mode, ranges, kinds and counts are kept; only
    // the point coordinates are blended.
    WAVE_SETTINGS s = a->viewParameters();
    const WAVE_SETTINGS to = b->viewParameters();
    const auto mix = [t](ToneCastChannelSpec& p, const ToneCastChannelSpec& q) {
        for (std::uint32_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i) {
            p.x[i] = p.x[i] + t * (q.x[i] - p.x[i]);
            p.y[i] = p.y[i] + t * (q.y[i] - p.y[i]);
        }
    };
    mix(s.first, to.first);
    mix(s.second, to.second);
    // Writes through setParameters so that the next setAttributes sees the blend as a change.
    setParameters(s);
    return TRUE;
}

void registerWaveEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<WAVE_EFFECT>(); }
