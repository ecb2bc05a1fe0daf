// WAVE_C_EFFECT (the rules are in the header).
#include "engine/effects/warp/wave_c_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effects/warp/warp_store_pass.h"
#include "engine/effects/warp/wave_effect.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Moves pixels along their rays from the area's centre, by how far a closed handle shape departs
// from the reference octagon in that direction. The body bytes hold the parameters;
// computeIdentity copies the mode, kind and point count into members, and renderTable turns the
// handles into outline positions. setAttributes must run before _warpStore, since it sets the size
// and the table that the kernel reads through mapSource. Until then the size is zero and mapSource
// returns the pixel's own position.
constexpr double DEGREES = 57.29582790879778;
// DEGREES times this value is 45 within rounding, so the handle positions and polarAngle agree on
// where an eighth of a turn falls.
constexpr float QUARTER_TURN = 0.7853975f;

// r0(i): the reference octagon's radius at step i of its first segment.
double referenceRadius(std::int32_t i) noexcept {
    // The eight segments are alike, so only the place within one counts. Steps are even along the
    // chord, not in angle, as renderTable spaces eight straight points; an unmoved straight shape
    // thus meets the same radius at each entry. It dips from 0.25 at a handle to about 0.231
    // halfway.
    const std::int32_t step = i % 45;
    if (step == 0) return 0.25;
    const double c = std::cos(QUARTER_TURN), s = std::sin(QUARTER_TURN);
    const double x1 = 0.5 + 0.25 * c, y1 = 0.5 - 0.25 * s;
    const double x = 0.75 - (0.25 - 0.25 * c) * step / 45.0;
    const double y = 0.5 + (x - 0.75) * (y1 - 0.5) / (x1 - 0.75);
    return std::hypot(x - 0.5, y - 0.5);
}

// Holds a bare pointer, so the effect must outlive the kernel and keep its table and size
// unchanged during a pass.
class WAVE_C_KERNEL : public WARP_ROW_KERNEL {
public:
    explicit WAVE_C_KERNEL(const WAVE_C_EFFECT* effect) : effect_(effect) {}
    void row(const WARP_IMAGE& s, std::int32_t x, std::int32_t y, std::int32_t count,
             std::uint8_t* out) const override {
        const std::size_t n = static_cast<std::size_t>(s.pixel_bytes);
        for (std::int32_t i = 0; i < count; ++i) {
            float fx = 0.0f, fy = 0.0f;
            effect_->mapSource(x + i, y, &fx, &fy);
            waveSample(s, fx, fy, out + static_cast<std::size_t>(i) * n);
        }
    }

private:
    const WAVE_C_EFFECT* effect_;
};

}  // namespace

ToneCastChannelSpec WAVE_C_EFFECT::referenceShape() noexcept {
    const float c = std::cos(QUARTER_TURN), s = std::sin(QUARTER_TURN);
    ToneCastChannelSpec shape;
    shape.mode = 1;
    shape.num_pts = 8;
    // Subtracting the sine for the upper handles gives the order in which polarAngle counts:
    // handle 1 lies near (0.677, 0.323), up and to the right.
    const float xs[8] = {0.75f, 0.5f + 0.25f * c, 0.5f, 0.5f - 0.25f * c, 0.25f, 0.5f - 0.25f * c, 0.5f, 0.5f + 0.25f * c};
    const float ys[8] = {0.5f, 0.5f - 0.25f * s, 0.25f, 0.5f - 0.25f * s, 0.5f, 0.5f + 0.25f * s, 0.75f, 0.5f + 0.25f * s};
    for (int i = 0; i < 8; ++i) {
        shape.x[i] = xs[i];
        shape.y[i] = ys[i];
    }
    return shape;
}

WAVE_C_EFFECT::WAVE_C_EFFECT(const ImplConstr& ic) : FACTOR_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached object keeps the parameters already in its body; the defaults would overwrite
    // them.
    if (statusFailed() || !viewBody() || isAttached()) return;
    setParameters(referenceShape(), 2);
}

void WAVE_C_EFFECT::setParameters(const ToneCastChannelSpec& shape, std::int32_t mode) {
    if (!viewBody()) return;
    writeWaveProfile(shape, viewBody() + SHAPE_OFFSET);
    setBodyInt32(MODE_OFFSET, mode);
    // Without this, new handles at an unchanged size would still be drawn from the old table.
    dirty_ = true;
    computeIdentity();
}

// Without a body the outputs stay as the caller set them, so callers pass initialised variables. A
// null pointer skips that part.
void WAVE_C_EFFECT::viewParameters(ToneCastChannelSpec* shape, std::int32_t* mode) const {
    if (!viewBody()) return;
    if (shape) *shape = readWaveProfile(viewBody() + SHAPE_OFFSET);
    if (mode) *mode = viewBodyInt32(MODE_OFFSET);
}

void WAVE_C_EFFECT::computeIdentity() {
    ToneCastChannelSpec shape;
    viewParameters(&shape, &mode_);
    kind_ = shape.mode;
    // The count comes from the body and may exceed the arrays; the cap keeps the loops here and in
    // renderTable inside them.
    points_ = std::min<std::uint32_t>(shape.num_pts, TONE_CURVE_MAX_POINTS);
    const ToneCastChannelSpec ref = referenceShape();
    identity_ = points_ == 8;
    // The negated comparison makes a NaN coordinate count as moved.
    for (std::uint32_t i = 0; i < points_ && identity_; ++i)
        if (!(std::fabs(shape.x[i] - ref.x[i]) <= 0.001f && std::fabs(shape.y[i] - ref.y[i]) <= 0.001f))
            identity_ = false;
    // A shape without points moves nothing either.
    if (points_ == 0) identity_ = true;
    setSmoothing(identity_ ? FALSE : TRUE);
}

bool WAVE_C_EFFECT::renderTable(const ToneCastChannelSpec& shape) {
    ENGINE_ROUTINE;
    // Relies on points_ being fresh, so computeIdentity has to run first. The status is checked
    // before the copy, so a failed outline leaves the table as it was.
    if (shape.mode == 1 && points_ == 8) {
        CloseShapeOutline outline;
        VL_UTILITIES::createACloseShape(shape, outline);
        if (statusFailed()) return false;
        std::memcpy(table_x_, outline.x, sizeof table_x_);
        std::memcpy(table_y_, outline.y, sizeof table_y_);
        return true;
    }
    // Straight samples, the entries spread evenly over the segments.
    const std::uint32_t n = points_;
    for (std::uint32_t k = 0; k < n; ++k) {
        // Each end equals the next begin, so there is no gap even when n does not divide 360: with
        // n = 7 the first segments cover entries 0 to 50, 51 to 101 and 102 to 153.
        const std::int32_t begin = static_cast<std::int32_t>(k * TABLE_ENTRIES / n);
        const std::int32_t end = static_cast<std::int32_t>((k + 1) * TABLE_ENTRIES / n);
        const std::int32_t len = std::max(end - begin, 1);
        const float inv = 1.0f / static_cast<float>(len);
        const float xk = shape.x[k], yk = shape.y[k];
        const float xn = shape.x[(k + 1) % n], yn = shape.y[(k + 1) % n];
        for (std::int32_t s = 0; s < end - begin; ++s) {
            const float X = xk - static_cast<float>(s) * (xk - xn) * inv;
            const float run = xk - xn;
            // Y is read off the line at X; a vertical segment has no run to divide by and steps Y
            // directly. From (0.75, 0.5) to (0.677, 0.323) over 45 entries, s = 9 gives X near
            // 0.735 and Y near 0.465.
            const float Y = run != 0.0f ? (X - xk) * (yk - yn) / run + yk : yk - static_cast<float>(s) * (yk - yn) * inv;
            table_x_[begin + s] = X;
            table_y_[begin + s] = Y;
        }
    }
    return true;
}

void WAVE_C_EFFECT::setAttributes(const BBOX& area, const BBOX& shape_box, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    std::int32_t w = 0, h = 0;
    workAreaSize(area, shape_box, &w, &h);
    computeIdentity();
    // While identity holds, no table is needed and the size is not stored.
    if (!identity_ && (dirty_ || w != width_ || h != height_)) {
        width_ = w;
        height_ = h;
        dirty_ = false;
        ToneCastChannelSpec shape;
        viewParameters(&shape, nullptr);
        if (!renderTable(shape)) return;
    }
    FACTOR_EFFECT::setAttributes(area, shape_box, use_alpha, invert_alpha);
}

// The axis cases come first, which also keeps the centre itself (l = 0) away from the division.
// With y pointing down, an offset of (1, -1) gives u = -45 and the angle 45; (-1, -1) gives 135
// and (1, 1) gives 315.
double WAVE_C_EFFECT::polarAngle(double x, double y, double cx, double cy) noexcept {
    const double dx = x - cx, dy = y - cy;
    const double l = std::sqrt(dx * dx + dy * dy);
    double a = 0.0;
    if (x == cx) {
        a = y > cy ? 270.0 : 90.0;
    } else if (y == cy) {
        a = x > cx ? 0.0 : 180.0;
    } else {
        const double u = std::asin(dy / l) * DEGREES;
        if (x > cx && y < cy) a = -u;
        else if (x < cx) a = 180.0 + u;
        else a = 360.0 - u;
    }
    // Catches NaN as well as negatives. A tiny u can round 360 - u up to 360, which the next line
    // wraps to 0.
    if (!(a >= 0.0)) a = 0.0;
    if (a >= 360.0) a = 0.0;
    return a;
}

void WAVE_C_EFFECT::mapSource(std::int32_t xi, std::int32_t yi, float* src_x, float* src_y) const noexcept {
    // The pixel's own position is stored first, so every early return below leaves it in place.
    const double x = xi, y = yi;
    *src_x = static_cast<float>(x);
    *src_y = static_cast<float>(y);
    if (identity_ || points_ == 0 || width_ <= 0 || height_ <= 0) return;
    const double cx = width_ * 0.5, cy = height_ * 0.5;
    const double dx = x - cx, dy = y - cy;
    const double l = std::sqrt(dx * dx + dy * dy);
    // At the centre the ray has no direction, and l is a divisor below.
    if (l < 0.01) return;
    const double A = polarAngle(x, y, cx, cy);
    const std::int32_t i = std::clamp(static_cast<std::int32_t>(A), 0, TABLE_ENTRIES - 1);
    const double f = A - i;
    const std::int32_t j = (i + 1) % TABLE_ENTRIES;
    // Blends neighbouring entries: A = 359.4 takes 0.6 of entry 359 and 0.4 of entry 0.
    const double px = (1.0 - f) * table_x_[i] + f * table_x_[j], py = (1.0 - f) * table_y_[i] + f * table_y_[j];
    const double D = static_cast<float>(std::min(width_, height_));
    // The unit square is scaled by the shorter side and centred, so the shape stays round in an
    // oblong area.
    const double R = std::hypot(px * D - D / 2.0, py * D - D / 2.0);
    const double E = kind_ == 1 ? D * 0.25 : D * referenceRadius(i);
    const double ux = dx / l, uy = dy / l;
    double sx = x, sy = y;
    switch (mode_) {
        case 0: {
            // A handle pulled outwards (R > E) fetches from nearer the centre: with E = 50, R = 70
            // and l = 80 the source lies at 60.
            const double q = l + (E - R);
            sx = cx + q * ux;
            if (sx < 0.0) sx = 0.0;
            if (sx > width_) sx = width_ - 1.0;
            sy = cy + q * uy;
            if (sy < 0.0) sy = 0.0;
            if (sy > height_) sy = height_ - 1.0;
            // A negative q puts the source across the centre; the quadrant tests detect that and
            // substitute a small offset on the pixel's own side. With D = 200, E = 50, R = 70 and
            // l = 10, q is -10, S is 20, straight is 0.04 and bent is 0.36. A difference under one
            // pixel makes S zero.
            const double S = std::fabs(std::trunc(E - R)), K = 5.0 * D;
            const double bent = 2.0 * (2.0 * E - l) * S / (l * K), straight = 2.0 * S / K;
            if (x >= cx && y <= cy) {
                if (sx < cx || sy > cy) {
                    sx = cx + straight * dx;
                    sy = cy + bent * dy;
                }
            } else if (x < cx && y <= cy) {
                if (sx > cx || sy > cy) {
                    sx = cx + bent * dx;
                    sy = cy + bent * dy;
                }
            } else if (x <= cx) {
                if (sx > cx || sy < cy) {
                    sx = cx + bent * dx;
                    sy = cy + straight * dy;
                }
            } else if (sx < cx || sy < cy) {
                sx = cx + straight * dx;
                sy = cy + straight * dy;
            }
            break;
        }
        case 1: {
            if (l > D / 2.0) return;
            const double L = 2.0 * E;
            // The curve sends 0 to 0, R to E and L to L. For E = 50 and R = 60, r is 0.00833 and t
            // is 0.583, so l = 30 reads from 21.25 and l = 60 from 50.
            const double r = (2.0 * R - L) / (R * (L - R));
            const double t = 1.0 - L * r / 2.0;
            const auto fq = [r, t](double c) { return (c * r / 2.0 + t) * c; };
            double q = 0.0, a = 0.0, b = 0.0;
            if (l > R) {
                const double M = R * (2.0 * t + R * r);
                q = fq(l) - r * R * R / 2.0 - t * R + L / 2.0;
                a = L - (std::sqrt(t * t + r * (M - L)) - t) / r;
                b = L - (std::sqrt(t * t + r * (L + M)) - t) / r;
            } else {
                q = fq(l);
                a = L - 2.0 * t / r;
                b = L - (std::sqrt(t * t + 2.0 * L * r) - t) / r;
            }
            // The curve dips below zero near the centre once R exceeds L divided by the square
            // root of 2. At R = E, r is zero and a and b are not finite; they matter only when q
            // leaves the range, and the finite test below then keeps the pixel.
            if (q < 0.0) q = (a - l) * 0.2;
            if (q >= L) q = L - 1.0 - (l + (b - L) + 1.0) * 0.2;
            sx = cx + q * ux;
            sy = cy + q * uy;
            break;
        }
        case 2: {
            if (l > D / 2.0) return;
            // With D = 200, E = 50 and R = 70, l = 35 reads from 25 and l = 85 from 75.
            const double q = l > R ? E + E * (l - R) / (D / 2.0 - R) : l * E / R;
            sx = cx + q * ux;
            sy = cy + q * uy;
            break;
        }
        default:
            return;
    }
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    *src_x = static_cast<float>(sx);
    *src_y = static_cast<float>(sy);
}

void WAVE_C_EFFECT::_warpStore(PIX_STORE* work) {
    ENGINE_ROUTINE;
    if (identity_ || width_ <= 0 || height_ <= 0) return;
    // The kernel lives on this stack frame, so nothing may keep it after the pass.
    const WAVE_C_KERNEL kernel(this);
    warpFromSource(work, kernel, WARP_LOCATION);
}

void WAVE_C_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<WAVE_C_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean WAVE_C_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const WAVE_C_EFFECT*>(other);
    // The class id test also rejects objects of a derived class, which the cast alone would
    // accept.
    if (!o || other->viewClassId() != CLASS_ID) return FALSE;
    ToneCastChannelSpec a, b;
    std::int32_t ma = 0, mb = 0;
    viewParameters(&a, &ma);
    o->viewParameters(&b, &mb);
    if (a.num_pts != b.num_pts || ma != mb) return FALSE;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(a.num_pts, TONE_CURVE_MAX_POINTS); ++i)
        if (!(std::fabs(a.x[i] - b.x[i]) <= 0.01f && std::fabs(a.y[i] - b.y[i]) <= 0.01f)) return FALSE;
    return TRUE;
}

void WAVE_C_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<WAVE_C_EFFECT*>(other);
    if (!o || other->viewClassId() != CLASS_ID || o == this || !o->viewBody() || !viewBody()) return;
    // Copies the shape and the mode in one block of 140 bytes. This bypasses setParameters, so the
    // stale mark and the identity must be renewed by hand.
    std::memcpy(o->viewBody() + SHAPE_OFFSET, viewBody() + SHAPE_OFFSET, BODY_SIZE - SHAPE_OFFSET);
    o->dirty_ = true;
    o->computeIdentity();
    copyFactorsTo(o);
}

Boolean WAVE_C_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const WAVE_C_EFFECT* a = nullptr;
    const WAVE_C_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    ToneCastChannelSpec from, to;
    std::int32_t mode = 2;
    a->viewParameters(&from, &mode);
    b->viewParameters(&to, nullptr);
    // Every slot is blended, used or not, while the kind, count and mode stay those of the first
    // key frame. At t = 0.25, 0.7 and 0.9 give 0.75.
    for (std::uint32_t i = 0; i < TONE_CURVE_MAX_POINTS; ++i) {
        from.x[i] = from.x[i] + t * (to.x[i] - from.x[i]);
        from.y[i] = from.y[i] + t * (to.y[i] - from.y[i]);
    }
    setParameters(from, mode);
    return TRUE;
}

void registerWaveCEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<WAVE_C_EFFECT>(); }
