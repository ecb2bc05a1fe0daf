/*
 * Scales mask bytes by an opacity read from the object's body at the time of the call. For the
 * point kind the mask walk visits the samples one by one, lets _computeCoeffsFor fill
 * coefficients_ for the pixel, and sums the keys' first components with those coefficients; its
 * transforms go through mapPoints, which rewrites the stored key points. The uniform kind takes
 * one factor from key 0 for the whole mask. Both treat the mask as packed rows with one byte per
 * sampled pixel, and both leave the step they used in step_.
 */
#include "engine/geometry/spreads/point_spread.h"

#include <cmath>
#include <new>

namespace {

constexpr const char* LOC_POINT_DUPLICATE = "POINT_SPREAD::duplicate( SPREAD **dup_spread_ptr_ptr )";
constexpr const char* LOC_UNIFORM_DUPLICATE = "UNIFORM_SPREAD::duplicate( SPREAD **dup_spread_ptr_ptr )";

// Counts the samples from low to high, both ends included, at spacing s: 10 to 19 with s = 4 gives
// (9 + 4) / 4 = 3, for 10, 14 and 18. The 64-bit difference keeps far-apart coordinates from
// overflowing. s must not be 0, which the callers ensure by replacing 0 with 1.
std::uint32_t countOf(std::int32_t low, std::int32_t high, unsigned s) {
    return static_cast<std::uint32_t>((std::int64_t{high} - low + s) / s);
}

}  // namespace

POINT_SPREAD::POINT_SPREAD(std::int16_t type_of_source)
    : SPREAD(type_of_source, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

POINT_SPREAD::POINT_SPREAD(const ImplConstr& ic) : SPREAD(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

FLOAT_POINT POINT_SPREAD::viewKeyPoint(int k) const noexcept {
    // Records are 12 bytes apart, so key 1 starts at 60 + 12 = 72, with x at 76 and y at 80. k is
    // not checked here and must lie in 0 to 3.
    const std::size_t at = POINTS_OFFSET + 12 * static_cast<std::size_t>(k);
    FLOAT_POINT p(viewBodyFloat(at + 4), viewBodyFloat(at + 8));
    p.flag = viewBodyInt16(at);
    return p;
}

void POINT_SPREAD::setKeyPoint(int k, const FLOAT_POINT& point) noexcept {
    const std::size_t at = POINTS_OFFSET + 12 * static_cast<std::size_t>(k);
    setBodyInt16(at, point.flag);
    setBodyFloat(at + 4, point.x);
    setBodyFloat(at + 8, point.y);
}

template <class F>
void POINT_SPREAD::mapPoints(F f) {
    ENGINE_ROUTINE;
    FLOAT_POINT points[MAX_KEYS];
    const int n = viewKeyCount();
    for (int k = 0; k < n; ++k) points[k] = viewKeyPoint(k);
    f(points, static_cast<long>(n));
    // f worked on a local copy, so a failing transform leaves the stored points as they were
    // instead of half moved.
    if (statusFailed()) return;
    for (int k = 0; k < n; ++k) setKeyPoint(k, points[k]);
}

void POINT_SPREAD::duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<POINT_SPREAD>(out, mgr, is_new, LOC_POINT_DUPLICATE);
}

// Copies the point records of unused keys too, so the target matches even beyond the key count. A
// target of another class receives just the base part.
void POINT_SPREAD::_copyTo(SPREAD* other) {
    SPREAD::_copyTo(other);
    auto* o = dynamic_cast<POINT_SPREAD*>(other);
    if (!o) return;
    for (int k = 0; k < MAX_KEYS; ++k) o->setKeyPoint(k, viewKeyPoint(k));
}

void POINT_SPREAD::moveBy(const FLOAT_POINT& offset) {
    mapPoints([&](FLOAT_POINT* p, long n) {
        for (long i = 0; i < n; ++i) {
            p[i].x += offset.x;
            p[i].y += offset.y;
        }
    });
}

void POINT_SPREAD::rotate(float angle, const FLOAT_POINT& centre) {
    mapPoints([&](FLOAT_POINT* p, long n) { _rotate(p, n, angle, centre); });
}

void POINT_SPREAD::flip(float angle, const FLOAT_POINT& centre) {
    mapPoints([&](FLOAT_POINT* p, long n) { _flip(p, n, angle, centre); });
}

// The angle argument is not written, so a caller that passes one must give it a value beforehand.
void POINT_SPREAD::shear(float shx, float shy, const FLOAT_POINT& centre, float*) {
    mapPoints([&](FLOAT_POINT* p, long n) { _shear(p, n, shx, shy, centre); });
}

void POINT_SPREAD::scale(float sx, float sy, const FLOAT_POINT& centre) {
    mapPoints([&](FLOAT_POINT* p, long n) { _scale(p, n, sx, sy, centre); });
}

void POINT_SPREAD::bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d) {
    mapPoints([&](FLOAT_POINT* p, long n) { _bilinear(p, n, a, b, c, d); });
}

void POINT_SPREAD::perspective(const float matrix[9], float*) {
    mapPoints([&](FLOAT_POINT* p, long n) { _perspective(p, n, matrix); });
}

// Leaves one coefficient per key in coefficients_ for the caller to blend with. With keys at (0,0)
// and (10,0), the pixel (3,0) has distances 3 and 7, so the weights are 7 and 3, the total 10 and
// the coefficients 0.7 and 0.3. Without keys the coefficients stay as they were.
void POINT_SPREAD::_computeCoeffsFor(long x, long y) {
    const int n = viewKeyCount();
    if (n == 0) return;
    float px[MAX_KEYS], py[MAX_KEYS];
    for (int k = 0; k < n; ++k) {
        const FLOAT_POINT p = viewKeyPoint(k);
        px[k] = p.x;
        py[k] = p.y;
    }
    const double fx = static_cast<double>(x);
    const double fy = static_cast<double>(y);
    double distance[MAX_KEYS];
    for (int k = 0; k < n; ++k) distance[k] = std::sqrt((fx - px[k]) * (fx - px[k]) + (fy - py[k]) * (fy - py[k]));
    double weight[MAX_KEYS];
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        // Starting at 1.0 gives a single key the weight 1, since it has no other distances to
        // multiply.
        double w = 1.0;
        for (int j = 0; j < n; ++j)
            if (j != i) w *= distance[j];
        weight[i] = w;
        total += w;
    }
    // Not a number (keys at NaN points) falls to the floor as well.
    if (!(total >= 1.0)) total = 1.0;
    for (int i = 0; i < n; ++i) {
        const float c = static_cast<float>(weight[i] / total);
        // An infinite or NaN key point would otherwise spread NaN into the blended sum; its
        // coefficient becomes 0 instead.
        coefficients_[i] = std::isfinite(c) ? c : 0.0f;
    }
}

void POINT_SPREAD::applySpreadOnMask(Otype, std::uint8_t* mask, const BBOX& box, unsigned* step) {
    ENGINE_ROUTINE;
    if (!mask || box.isEmpty()) return;
    const unsigned s = step && *step > 0 ? *step : 1;
    step_ = s;
    const std::uint32_t columns = countOf(box.left, box.right, s);
    const std::uint32_t rows = countOf(box.top, box.bottom, s);
    const int n = viewKeyCount();
    for (std::uint32_t r = 0; r < rows; ++r) {
        // The row stride is the number of samples, not the width of the box.
        std::uint8_t* row = mask + static_cast<std::size_t>(r) * columns;
        const long y = box.top + static_cast<long>(r) * static_cast<long>(s);
        for (std::uint32_t c = 0; c < columns; ++c) {
            const unsigned m = row[c];
            // A zero byte stays zero whatever the opacity, so the costly coefficients are skipped
            // for it.
            if (m == 0) continue;
            _computeCoeffsFor(box.left + static_cast<long>(c) * static_cast<long>(s), y);
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += static_cast<double>(coefficients_[k]) * viewKey(k, 0);
            const double v = 255.0 * sum;
            // The test is written so that NaN also gives 0. The clamp comes before the cast,
            // because converting an out-of-range double to unsigned is undefined.
            const unsigned o = !(v > 0.0) ? 0u : v >= 255.0 ? 255u : static_cast<unsigned>(v);
            // Both steps truncate: a sum of 0.5 gives o = 127, and a mask byte of 200 becomes 127
            // * 200 / 255 = 99.
            row[c] = static_cast<std::uint8_t>(o * m / 255u);
        }
    }
}

// ---------------------------------------------------------------------------

UNIFORM_SPREAD::UNIFORM_SPREAD(std::int16_t type_of_source)
    : SPREAD(type_of_source, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

UNIFORM_SPREAD::UNIFORM_SPREAD(const ImplConstr& ic) : SPREAD(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void UNIFORM_SPREAD::duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<UNIFORM_SPREAD>(out, mgr, is_new, LOC_UNIFORM_DUPLICATE);
}

void UNIFORM_SPREAD::applySpreadOnMask(Otype, std::uint8_t* mask, const BBOX& box, unsigned* step) {
    if (!mask || box.isEmpty()) return;
    const unsigned s = step && *step > 0 ? *step : 1;
    step_ = s;
    const std::size_t count =
        static_cast<std::size_t>(countOf(box.left, box.right, s)) * countOf(box.top, box.bottom, s);
    const float v = viewKey(0, 0) * 255.0f;
    const unsigned o = !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : static_cast<unsigned>(v);
    // A factor of 255 would give each byte back unchanged, so the walk is left out; step_ has
    // already been set by then.
    if (o == 255) return;
    for (std::size_t i = 0; i < count; ++i) mask[i] = static_cast<std::uint8_t>(o * mask[i] / 255u);
}
