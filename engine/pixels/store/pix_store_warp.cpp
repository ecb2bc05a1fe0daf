// PIX_STORE: the general projective warp. Every target pixel is mapped back
// through the adjugate of the transform, sampled bilinearly inside the
// source area, and given a one-pixel soft edge along its outline. The target
// is made a band of tile rows at a time from the source rows the band
// reaches, held in one ring sized for the widest band; at store scale 1 the
// pixels are sampled straight into the target's tiles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/store/pix_store_warp.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/pixels/tiles/tile_wave.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define WARP_WIDE_ROWS 1
#include <immintrin.h>
#else
#define WARP_WIDE_ROWS 0
#endif

namespace {

using u8 = std::uint8_t;

// The pixels of a row sampled in one stretch: their preimages are divided,
// and their four-byte bilinear blends made, a stretch at a time.
constexpr std::int32_t STRETCH = 128;

// A four-byte pixel blended from the 2 x 2 source pixels from p (row above)
// and pl (row below) at the fractions (fx, fy).
struct BLEND {
    const u8* p;
    const u8* pl;
    double fx, fy;
    u8* to;
};

// x[i] := u[i] / w[i], y[i] := v[i] / w[i] (each one correctly rounded
// division, whatever the width it is made in).
void divideStretch(const double* u, const double* v, const double* w, double* x, double* y, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        x[i] = u[i] / w[i];
        y[i] = v[i] / w[i];
    }
}

// Each blend: value := a (1 - fx)(1 - fy) + c fx (1 - fy) + d fy (1 - fx) +
// e fx fy + 0.5, truncated, byte by byte, two bytes side by side.
void blendStretch(const BLEND* blends, std::int32_t n) {
    using Pair = double __attribute__((vector_size(16)));
    for (std::int32_t i = 0; i < n; ++i) {
        const BLEND& j = blends[i];
        const u8 *p = j.p, *pr = j.p + 4, *pl = j.pl, *plr = j.pl + 4;
        const double fx = j.fx, fy = j.fy;
        const Pair gx = {1 - fx, 1 - fx}, gy = {1 - fy, 1 - fy}, hx = {fx, fx}, hy = {fy, fy};
        const Pair half = {0.5, 0.5};
        for (std::int32_t k = 0; k < 4; k += 2) {
            const Pair a = {double(p[k]), double(p[k + 1])}, c = {double(pr[k]), double(pr[k + 1])};
            const Pair d = {double(pl[k]), double(pl[k + 1])}, e = {double(plr[k]), double(plr[k + 1])};
            const Pair value = a * gx * gy + c * hx * gy + d * hy * gx + e * hx * hy + half;
            j.to[k] = static_cast<u8>(static_cast<std::int32_t>(value[0]));
            j.to[k + 1] = static_cast<u8>(static_cast<std::int32_t>(value[1]));
        }
    }
}

#if WARP_WIDE_ROWS
// The same divisions and blends four lanes wide (AVX2): each lane makes the
// operations of the narrow form in the same order, so the bytes are the same.
__attribute__((target("avx2"))) void divideStretchWide(const double* u, const double* v, const double* w, double* x,
                                                       double* y, std::int32_t n) {
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d wv = _mm256_loadu_pd(w + i);
        _mm256_storeu_pd(x + i, _mm256_div_pd(_mm256_loadu_pd(u + i), wv));
        _mm256_storeu_pd(y + i, _mm256_div_pd(_mm256_loadu_pd(v + i), wv));
    }
    for (; i < n; ++i) {
        x[i] = u[i] / w[i];
        y[i] = v[i] / w[i];
    }
}

__attribute__((target("avx2"))) inline __m256d bytesAsDoubles(const u8* p) {
    std::int32_t word;
    std::memcpy(&word, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
}

__attribute__((target("avx2"))) void blendStretchWide(const BLEND* blends, std::int32_t n) {
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    for (std::int32_t i = 0; i < n; ++i) {
        const BLEND& j = blends[i];
        const __m256d hx = _mm256_set1_pd(j.fx), hy = _mm256_set1_pd(j.fy);
        const __m256d gx = _mm256_sub_pd(one, hx), gy = _mm256_sub_pd(one, hy);
        const __m256d a = bytesAsDoubles(j.p), c = bytesAsDoubles(j.p + 4);
        const __m256d d = bytesAsDoubles(j.pl), e = bytesAsDoubles(j.pl + 4);
        __m256d value = _mm256_mul_pd(_mm256_mul_pd(a, gx), gy);
        value = _mm256_add_pd(value, _mm256_mul_pd(_mm256_mul_pd(c, hx), gy));
        value = _mm256_add_pd(value, _mm256_mul_pd(_mm256_mul_pd(d, hy), gx));
        value = _mm256_add_pd(value, _mm256_mul_pd(_mm256_mul_pd(e, hx), hy));
        value = _mm256_add_pd(value, half);
        // Truncated to 0 .. 255 (the blend of bytes never leaves it).
        const __m128i words = _mm256_cvttpd_epi32(value);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(words, words), words);
        const std::int32_t out = _mm_cvtsi128_si32(bytes);
        std::memcpy(j.to, &out, 4);
    }
}
#endif

void divideRow(const double* u, const double* v, const double* w, double* x, double* y, std::int32_t n) {
#if WARP_WIDE_ROWS
    if (pixkern::useWideVectors) return divideStretchWide(u, v, w, x, y, n);
#endif
    divideStretch(u, v, w, x, y, n);
}

void blendRow(const BLEND* blends, std::int32_t n) {
#if WARP_WIDE_ROWS
    if (pixkern::useWideVectors) return blendStretchWide(blends, n);
#endif
    blendStretch(blends, n);
}

constexpr const char* LOC_PERSPECTIVE =
    "PIX_STORE::perspectiveFrom( const float[3][3], PIX_STORE *, const LONG_POINT&, LONG_POINT&, const FLOAT_BBOX&, "
    "Boolean )";

// out := a x b.
void product(const double a[3][3], const double b[3][3], double out[3][3]) {
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
    std::memcpy(out, r, sizeof r);
}

// The adjugate: the inverse up to the determinant, which the division by w
// cancels.
void adjugate(const double m[3][3], double out[3][3]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            out[r][c] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    }
}

// The pixels a warp reads: the area of `store` (in the warp's own store
// pixels), each read at (dx, dy) further in the store, as pixels of the type
// (b bytes) at the scale; the result takes the type, scale, background and
// resolution.
struct WARP_READ {
    PIX_STORE* store;
    BBOX area;
    std::int32_t dx, dy;
    Otype type;
    std::int32_t b, scale;
    COLOR* background;
    float resolution;
};

}  // namespace

// The warp's sampling of target rows (PIX_STORE::perspectiveFrom, on the
// pixels a WARP_READ names): set up once, then bands of target rows sampled
// in turn, each from the source rows it reaches.
class WARP_SAMPLER {
public:
    // The map, the sizes and the fill (nothing read yet); false after a
    // failure.
    bool setUp(const WARP_READ& in, const float matrix[3][3], const LONG_POINT& origin, LONG_POINT& mapped_origin,
               const FLOAT_BBOX& target_region, Boolean fade_edges);
    // The rows a band is likely to reach: the preimages of its corners
    // (a projective map with w above 0 on the band takes its extremes
    // there) and a margin, with the rows the edge rule reads; every row
    // when w is not above 0 at every corner. Into lo .. hi.
    void reach(std::int64_t y0, std::int64_t y1);
    // The ring made for the widest of the bands of `band` rows.
    void planRing(std::int64_t band);
    // Source rows lo .. hi read into the ring; false after a failure.
    bool readRows();
    // The preimage of the first pixel of each of rows y0 .. y1 - 1.
    void startRows(std::int64_t y0, std::int64_t y1);
    // Samples columns x0 .. x1 - 1 of rows y0 .. y1 - 1 (started) into the
    // pixels from `into` on (rows `stride` bytes apart); false when a pixel
    // needs a source row outside lo .. hi. Any thread, for rows no other
    // thread samples at the time: it writes only their states and pixels.
    bool sampleBand(std::int64_t y0, std::int64_t y1, std::int64_t x0, std::int64_t x1, u8* into,
                    std::ptrdiff_t stride);
    // Rows y0 .. y1 - 1, every column, into `into`: the rows the band
    // reaches read, else every row; false after a failure.
    bool sampleRows(std::int64_t y0, std::int64_t y1, u8* into, std::ptrdiff_t stride);

    WARP_READ in{};
    Boolean fade_edges = FALSE;
    double A[3][3] = {};
    std::int64_t s = 1;
    std::int32_t b = 0;
    std::int64_t L = 0, R = 0, Tp = 0, B = 0, EW = 0, EH = 0;
    std::int64_t width = 0, height = 0, out_w = 0, out_h = 0;
    u8 fill[5] = {};
    bool grey = false;
    // The source rows lo .. hi (store pixels from row 0) are read for a
    // band; a pixel that needs a row outside them makes the band start over
    // with every row.
    std::int64_t lo = 0, hi = -1;
    // The source rows are held in a ring of `ring` rows (row r in slot
    // r % ring), rows held_lo .. held_hi of them read: the next band reads
    // only the rows it reaches that the last one did not. row_at[i] is row
    // lo + i. The ring is made for the widest band (`widest` rows), unless a
    // band falls back to every row.
    std::int64_t ring = 0, held_lo = 0, held_hi = -1, widest = 0;
    PIX_IMAGE source;
    std::vector<const u8*> row_at;
    // The preimage of each band row's next pixel (u, v, w), carried from
    // one stretch of the row to the next so that each pixel's preimage is
    // summed along its row exactly as over the whole row at once.
    // Row state_y0 + i's state is row_state[3 i .. 3 i + 2] (startRows).
    std::vector<double> row_state;
    std::int64_t state_y0 = 0;

private:
    // sampleBand worked for each pixel size (NB; 0: any size, b).
    template <std::int32_t NB>
    bool sampleBandOf(std::int64_t y0, std::int64_t y1, std::int64_t x0, std::int64_t x1, u8* into,
                      std::ptrdiff_t stride);
};

bool WARP_SAMPLER::setUp(const WARP_READ& read, const float matrix[3][3], const LONG_POINT& origin,
                         LONG_POINT& mapped_origin, const FLOAT_BBOX& target_region, Boolean fade) {
    ENGINE_ROUTINE;
    in = read;
    fade_edges = fade;
    const BBOX area = in.area;
    s = in.scale;
    b = in.b;
    const std::int32_t top = static_cast<std::int32_t>(target_region.top);
    const std::int32_t left = static_cast<std::int32_t>(target_region.left);
    const std::int32_t right = static_cast<std::int32_t>(target_region.right);
    const std::int32_t bottom = static_cast<std::int32_t>(target_region.bottom);
    // F = T x M x O: source image units to target image units.
    const double T[3][3] = {{1, 0, -static_cast<double>(left)}, {0, 1, -static_cast<double>(top)}, {0, 0, 1}};
    const double O[3][3] = {{1, 0, static_cast<double>(origin.x)}, {0, 1, static_cast<double>(origin.y)}, {0, 0, 1}};
    double M[3][3], TM[3][3], F[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) M[r][c] = matrix[r][c];
    }
    product(T, M, TM);
    product(TM, O, F);
    {
        const double x = origin.x, y = origin.y;
        const double w = TM[2][0] * x + TM[2][1] * y + TM[2][2];
        const double safe = std::fabs(w) > 1e-12 ? w : 1.0;
        mapped_origin.flag = origin.flag;
        mapped_origin.x = static_cast<std::int32_t>((TM[0][0] * x + TM[0][1] * y + TM[0][2]) / safe);
        mapped_origin.y = static_cast<std::int32_t>((TM[1][0] * x + TM[1][1] * y + TM[1][2]) / safe);
    }
    adjugate(F, A);
    // The adjugate is the inverse times the determinant, and a matrix and
    // any non-zero multiple of it are the same map. A target pixel's
    // preimage (u, v, w) has w = det / W, W being the third coordinate the
    // matrix gives the source point; its sign says on which side of the
    // horizon the point lies. The side of the source area's centre is the
    // front: A is turned so that w is positive there, whatever the sign of
    // the determinant (a transform that reverses orientation) or of the
    // matrix as a whole (the same map with every entry negated).
    {
        const double det = F[0][0] * A[0][0] + F[0][1] * A[1][0] + F[0][2] * A[2][0];
        const double cx = (static_cast<double>(area.left) + area.right) / 2.0;
        const double cy = (static_cast<double>(area.top) + area.bottom) / 2.0;
        const double centre_w = F[2][0] * cx + F[2][1] * cy + F[2][2];
        if ((det < 0.0) != (centre_w < 0.0)) {
            for (auto& row : A) {
                for (double& value : row) value = -value;
            }
        }
    }
    if (s != 1) {
        A[0][2] /= static_cast<double>(s);
        A[1][2] /= static_cast<double>(s);
        A[2][0] *= static_cast<double>(s);
        A[2][1] *= static_cast<double>(s);
    }
    L = area.left / s, R = area.right / s, Tp = area.top / s, B = area.bottom / s;
    EW = R - L + 1, EH = B - Tp + 1;
    width = std::int64_t{right} - left + 1, height = std::int64_t{bottom} - top + 1;
    out_w = width > 0 ? (width + s - 1) / s : 0, out_h = height > 0 ? (height + s - 1) / s : 0;
    viewTransformFill(in.background, in.type, fill);
    grey = in.type == GRAY8;
    return !statusFailed();
}

void WARP_SAMPLER::reach(std::int64_t y0, std::int64_t y1) {
    double low = 0.0, high = static_cast<double>(B);
    bool bounded = true;
    double lowest = 1e18, highest = -1e18;
    for (const std::int64_t y : {y0, y1 - 1}) {
        for (const std::int64_t x : {std::int64_t{0}, out_w - 1}) {
            const double w = A[2][0] * static_cast<double>(x) + A[2][1] * static_cast<double>(y) + A[2][2];
            if (!(w > 0.0)) {
                bounded = false;
                continue;
            }
            const double sy = (A[1][0] * static_cast<double>(x) + A[1][1] * static_cast<double>(y) + A[1][2]) / w;
            lowest = std::min(lowest, sy), highest = std::max(highest, sy);
        }
    }
    if (bounded && std::fabs(lowest) < 1e9 && std::fabs(highest) < 1e9) {
        low = std::floor(lowest) - 2.0, high = std::ceil(highest) + 2.0;
        if (lowest < static_cast<double>(Tp) + 1.0) low = std::min(low, 0.0);
        if (highest > static_cast<double>(B) - 1.0) high = std::max(high, static_cast<double>(EH - 1));
    }
    lo = std::max<std::int64_t>(static_cast<std::int64_t>(std::max(low, -1.0)), 0);
    hi = std::min<std::int64_t>(static_cast<std::int64_t>(std::min(high, static_cast<double>(B))), B);
}

void WARP_SAMPLER::planRing(std::int64_t band) {
    for (std::int64_t y0 = 0; y0 < out_h; y0 += band) {
        reach(y0, std::min(out_h, y0 + band));
        widest = std::max(widest, hi - lo + 1);
    }
}

bool WARP_SAMPLER::readRows() {
    ENGINE_ROUTINE;
    const std::int64_t need = hi - lo + 1;
    if (need > ring) {
        const std::int64_t rows = std::max(need, widest);
        const std::int64_t source_w = (std::int64_t{in.area.right} + s) / s;
        if (!source.reuse(source_w, rows, b, LOC_PERSPECTIVE)) return false;
        ring = rows;
        held_lo = 0, held_hi = -1;
    }
    std::int64_t first = lo;
    if (held_lo <= lo && lo <= held_hi + 1 && hi >= held_hi) first = held_hi + 1;
    for (std::int64_t r = first; r <= hi;) {
        const std::int64_t slot = r % ring, run = std::min(hi - r + 1, ring - slot);
        const BBOX rows(static_cast<std::int32_t>(r * s) + in.dy, in.dx, in.area.right + in.dx,
                        static_cast<std::int32_t>((r + run - 1) * s) + in.dy);
        in.store->copyToPixelBuffer(in.type, rows, reinterpret_cast<char*>(source.at(0, slot)), TRUE);
        if (statusFailed()) return false;
        r += run;
    }
    held_lo = lo, held_hi = hi;
    row_at.resize(static_cast<std::size_t>(need));
    for (std::int64_t r = lo; r <= hi; ++r) row_at[static_cast<std::size_t>(r - lo)] = source.at(0, r % ring);
    return true;
}

void WARP_SAMPLER::startRows(std::int64_t y0, std::int64_t y1) {
    state_y0 = y0;
    row_state.resize(static_cast<std::size_t>(3 * (y1 - y0)));
    for (std::int64_t y = y0; y < y1; ++y) {
        double* state = &row_state[static_cast<std::size_t>(3 * (y - y0))];
        state[0] = A[0][1] * static_cast<double>(y) + A[0][2];
        state[1] = A[1][1] * static_cast<double>(y) + A[1][2];
        state[2] = A[2][1] * static_cast<double>(y) + A[2][2];
    }
}

template <std::int32_t NB>
bool WARP_SAMPLER::sampleBandOf(std::int64_t y0, std::int64_t y1, std::int64_t x0, std::int64_t x1, u8* into,
                                std::ptrdiff_t stride) {
    const std::int32_t b = NB > 0 ? NB : in.b;
    // Source rows from row lo on, and the target's rows, by pointer.
    const u8* const* const rows = row_at.data();
    const double left_edge = static_cast<double>(L), right_edge = static_cast<double>(R);
    const double top_edge = static_cast<double>(Tp), bottom_edge = static_cast<double>(B);
    // The stretch's preimages (u, v, w) and their quotients; its blends.
    alignas(32) double su[STRETCH], sv[STRETCH], sw[STRETCH], qx[STRETCH], qy[STRETCH];
    BLEND blends[NB == 4 ? STRETCH : 1];
    for (std::int64_t y = y0; y < y1; ++y) {
        double* state = &row_state[static_cast<std::size_t>(3 * (y - state_y0))];
        double u = state[0], v = state[1], w = state[2];
        u8* to = into + (y - y0) * stride;
        for (std::int64_t xs = x0; xs < x1; xs += STRETCH) {
            const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(STRETCH, x1 - xs));
            for (std::int32_t i = 0; i < n; ++i, u += A[0][0], v += A[1][0], w += A[2][0]) {
                su[i] = u, sv[i] = v, sw[i] = w;
            }
            divideRow(su, sv, sw, qx, qy, n);
            std::int32_t pending = 0;
            for (std::int32_t i = 0; i < n; ++i, to += b) {
                std::memcpy(to, fill, static_cast<std::size_t>(b));
                // A preimage at or beyond infinity lies outside (one at a
                // finite place too far off is caught below: w is compared
                // with 0 alone, so that a multiple of the matrix, which
                // scales w, gives the same pixels).
                if (!(sw[i] > 0.0)) continue;
                double sx = qx[i], sy = qy[i];
                if (!(std::fabs(sx) < 1e9) || !(std::fabs(sy) < 1e9)) continue;
                const std::int64_t tx = static_cast<std::int64_t>(sx), ty = static_cast<std::int64_t>(sy);
                if (tx < L || tx > R || ty < Tp || ty > B) continue;
                double f = 0.0;
                bool edge = false;
                if (sx < left_edge) {
                    f = -sx, sx = 0.0, edge = true;
                } else if (sx > right_edge) {
                    f = sx - right_edge, sx = static_cast<double>(EW - 1), edge = true;
                }
                if (sy < top_edge) {
                    f = -sy, sy = 0.0, edge = true;
                } else if (sy > bottom_edge) {
                    f = sy - bottom_edge, sy = static_cast<double>(EH - 1), edge = true;
                }
                if (f > 1.0) f -= std::floor(f);
                const std::int64_t ix = static_cast<std::int64_t>(sx), iy = static_cast<std::int64_t>(sy);
                if (iy < lo || iy > hi) return false;
                const u8* p = rows[iy - lo] + ix * b;
                if (edge) {
                    if (grey) {
                        to[0] = static_cast<u8>(static_cast<std::int32_t>(f * 255.0));
                    } else if (fade_edges) {
                        for (std::int32_t k = 0; k < b; ++k) {
                            to[k] = static_cast<u8>(static_cast<std::int32_t>((1.0 - f) * p[k]));
                        }
                    } else {
                        std::memcpy(to, p, static_cast<std::size_t>(b));
                    }
                    continue;
                }
                to[0] = p[0];
                if ((p[0] == 0 && !grey) || ix >= R || iy >= B) {
                    std::memcpy(to, p, static_cast<std::size_t>(b));
                    continue;
                }
                if (iy + 1 > hi) return false;
                const u8* pr = p + b;
                const u8* pl = rows[iy + 1 - lo] + ix * b;
                const u8* plr = pl + b;
                if (pr[0] == 0 || pl[0] == 0 || plr[0] == 0) {
                    std::memcpy(to, p, static_cast<std::size_t>(b));
                    continue;
                }
                const double fx = sx - static_cast<double>(ix), fy = sy - static_cast<double>(iy);
                if constexpr (NB == 4) {
                    blends[pending++] = BLEND{p, pl, fx, fy, to};
                } else {
                    for (std::int32_t k = 0; k < b; ++k) {
                        const double value = p[k] * (1 - fx) * (1 - fy) + pr[k] * fx * (1 - fy) +
                                             pl[k] * fy * (1 - fx) + plr[k] * fx * fy + 0.5;
                        to[k] = static_cast<u8>(static_cast<std::int32_t>(value));
                    }
                }
            }
            if constexpr (NB == 4) blendRow(blends, pending);
        }
        state[0] = u, state[1] = v, state[2] = w;
    }
    return true;
}

bool WARP_SAMPLER::sampleBand(std::int64_t y0, std::int64_t y1, std::int64_t x0, std::int64_t x1, u8* into,
                              std::ptrdiff_t stride) {
    switch (b) {
        case 1: return sampleBandOf<1>(y0, y1, x0, x1, into, stride);
        case 2: return sampleBandOf<2>(y0, y1, x0, x1, into, stride);
        case 4: return sampleBandOf<4>(y0, y1, x0, x1, into, stride);
        case 5: return sampleBandOf<5>(y0, y1, x0, x1, into, stride);
        default: return sampleBandOf<0>(y0, y1, x0, x1, into, stride);
    }
}

bool WARP_SAMPLER::sampleRows(std::int64_t y0, std::int64_t y1, u8* into, std::ptrdiff_t stride) {
    ENGINE_ROUTINE;
    reach(y0, y1);
    for (bool whole = false;; whole = true) {
        if (whole) lo = 0, hi = B;
        if (lo <= hi && !readRows()) return false;
        startRows(y0, y1);
        const bool sampled = sampleBand(y0, y1, 0, out_w, into, stride);
        if (statusFailed()) return false;
        if (sampled || whole) return true;
    }
}

namespace {

// The warp itself (PIX_STORE::perspectiveFrom, on the pixels `in` names).
void warpFrom(const WARP_READ& in, const float matrix[3][3], PIX_STORE* target, const LONG_POINT& origin,
              LONG_POINT& mapped_origin, const FLOAT_BBOX& target_region, Boolean fade_edges) {
    ENGINE_ROUTINE;
    if (!in.store->isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_PERSPECTIVE);
        return;
    }
    ENGINE_HOST* host = engineHost();
    if (host) host->progressBegin();
    if (statusFailed()) return;
    WARP_SAMPLER warp;
    if (!warp.setUp(in, matrix, origin, mapped_origin, target_region, fade_edges)) return;
    const std::int64_t s = warp.s, out_w = warp.out_w, out_h = warp.out_h, width = warp.width, height = warp.height;
    const std::int32_t b = warp.b;
    in.store->open(TRUE);
    if (statusFailed()) return;
    RESULT_BANDS result;
    const auto fail = [&] {
        ENGINE_ROUTINE;
        openLevel();
        result.abandon();
        in.store->close(TRUE);
    };
    const std::uint32_t result_w = static_cast<std::uint32_t>(width > 0 ? width : 0);
    const std::uint32_t result_h = static_cast<std::uint32_t>(height > 0 ? height : 0);
    if (!result.begin(in.type, in.background, in.scale, in.resolution, target, result_w, result_h)) {
        return fail();
    }
    PIX_IMAGE out;
    const std::int64_t band = result.bandRows();
    warp.planRing(band);
    // At scale 1 each band is one row of the target's tiles, sampled into
    // them in place; otherwise into a band image put into the target.
    PIX_STORE* const into = result.viewResult();
    const bool in_place = s == 1;
    // Samples the band into the target's tiles, in waves of tiles from the
    // left: the engine thread opens a wave's tiles, the engine's threads
    // sample it in chunks of whole rows (each row's preimages carried from
    // tile to tile exactly as on one thread: the same bytes at every thread
    // count), then the tiles are given back in order. False when a pixel
    // needs a source row outside lo .. hi (reported failures: the status
    // stack).
    const std::int32_t threads = std::max<std::int32_t>(ENGINE_THREADS::viewThreadCount(), 1);
    std::uint32_t tw = 0, th = 0;
    into->viewTileSize(&tw, &th);
    const std::int32_t wave = threads > 1 ? TILE_WAVE::waveSize(threads, std::int64_t{tw} * th * b,
                                                                  TILE_WAVE::viewPageBudget())
                                          : 1;
    std::vector<TILE*> tiles;
    std::vector<std::int64_t> x0s, x1s;
    std::vector<std::uint8_t> missed;
    const auto releaseTiles = [&] {
        for (TILE*& tile : tiles) {
            if (!tile) continue;
            if (statusFailed()) {
                into->releaseTileAfterFailure(tile);
            } else {
                into->releaseTile(tile);
            }
            tile = nullptr;
        }
        tiles.clear();
    };
    const auto sampleTiles = [&](std::int64_t y0, std::int64_t y1) {
        ENGINE_ROUTINE;
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        into->viewTileRange(BBOX(static_cast<std::int32_t>(y0), 0, static_cast<std::int32_t>(out_w - 1),
                                 static_cast<std::int32_t>(y1 - 1)),
                            &r0, &c0, &r1, &c1);
        const std::int64_t rows = y1 - y0;
        const std::int64_t chunk = threads > 1 ? std::max<std::int64_t>(1, rows / (2 * std::int64_t{threads})) : rows;
        const std::int64_t chunks = (rows + chunk - 1) / chunk;
        bool sampled = true;
        for (std::int32_t w0 = c0; w0 <= c1 && sampled; w0 += wave) {
            const std::int32_t w1 = std::min(c1, w0 + wave - 1);
            x0s.clear(), x1s.clear();
            for (std::int32_t c = w0; c <= w1; ++c) {
                BBOX tb;
                into->viewTileBBox(r0, c, &tb);
                x0s.push_back(std::max<std::int64_t>(tb.left, 0));
                x1s.push_back(std::min<std::int64_t>(tb.right + 1, out_w));
                TILE* tile = nullptr;
                // A tile the band covers is written whole: its page needs no zeros.
                if (tb.top >= y0 && tb.bottom < y1 && tb.left >= 0 && tb.right < out_w) {
                    into->editWholeTile(r0, c, &tile);
                } else {
                    into->editTile(r0, c, &tile);
                }
                if (statusFailed()) {
                    releaseTiles();
                    return false;
                }
                tiles.push_back(tile);
                if (tile->viewPixelBytes() != b) {
                    releaseTiles();
                    reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_PERSPECTIVE);
                    return false;
                }
            }
            missed.assign(static_cast<std::size_t>(chunks), 0);
            const auto run = [&](std::int32_t i) {
                const std::int64_t ya = y0 + i * chunk, yb = std::min(y1, ya + chunk);
                for (std::size_t t = 0; t < tiles.size(); ++t) {
                    TILE* tile = tiles[t];
                    BBOX tb;
                    tile->viewBBox(tb);
                    const std::ptrdiff_t row_bytes = tile->viewRowBytes();
                    u8* first = tile->viewPixels() + (ya - tb.top) * row_bytes + (x0s[t] - tb.left) * b;
                    if (!warp.sampleBand(ya, yb, x0s[t], x1s[t], first, row_bytes)) {
                        missed[static_cast<std::size_t>(i)] = 1;
                        return;
                    }
                }
            };
            if (chunks == 1) {
                run(0);
            } else {
                ENGINE_THREADS::runTasks(static_cast<std::int32_t>(chunks), run, nullptr);
            }
            for (const std::uint8_t m : missed) sampled = sampled && m == 0;
            releaseTiles();
            if (statusFailed()) return false;
        }
        return sampled;
    };
    for (std::int64_t y0 = 0; y0 < out_h; y0 += band) {
        if (host) {
            host->progressReportCount(static_cast<std::int32_t>(y0 / band + 1),
                                      static_cast<std::int32_t>((out_h + band - 1) / band));
            if (statusFailed()) return fail();
        }
        const std::int64_t y1 = std::min(out_h, y0 + band);
        if (!in_place) {
            if (!out.reuse(out_w, y1 - y0, b, LOC_PERSPECTIVE)) return fail();
            if (!warp.sampleRows(y0, y1, out.at(0, 0), static_cast<std::ptrdiff_t>(out_w) * b)) return fail();
            const BBOX place(static_cast<std::int32_t>(y0 * s), 0, static_cast<std::int32_t>(width - 1),
                             static_cast<std::int32_t>(std::min(height, y1 * s) - 1));
            if (!result.put(place, out)) return fail();
            continue;
        }
        warp.reach(y0, y1);
        for (bool whole = false;; whole = true) {
            if (whole) warp.lo = 0, warp.hi = warp.B;
            if (warp.lo <= warp.hi && !warp.readRows()) return fail();
            warp.startRows(y0, y1);
            const bool sampled = sampleTiles(y0, y1);
            if (statusFailed()) return fail();
            if (sampled || whole) break;
        }
    }
    if (!result.finish()) return fail();
    in.store->close(TRUE);
    if (statusFailed()) return;
    if (host) host->progressEnd();
}

}  // namespace

void PIX_STORE::perspectiveFrom(const float matrix[3][3], PIX_STORE* target, const LONG_POINT& origin,
                                LONG_POINT& mapped_origin, const FLOAT_BBOX& target_region, Boolean fade_edges) {
    ENGINE_ROUTINE;
    work_bytes_per_pixel_ = bytesPerPixel();
    float resolution = 0.0f;
    viewResolution(&resolution);
    if (statusFailed()) clearError();  // a store without a resolution
    const WARP_READ in{this, viewProcessedBBox(), 0, 0, pixel_type_, work_bytes_per_pixel_,
                       static_cast<std::int32_t>(scale_), background_, resolution};
    warpFrom(in, matrix, target, origin, mapped_origin, target_region, fade_edges);
}

void perspectiveFromBox(PIX_STORE* source, const BBOX& box, float resolution, const float matrix[3][3],
                        PIX_STORE* target, const LONG_POINT& origin, LONG_POINT& mapped_origin,
                        const FLOAT_BBOX& target_region, Boolean fade_edges) {
    ENGINE_ROUTINE;
    if (source->scaleFactor() != 1) {
        reportError(PIX_STORE_IMPROPER_SCALE, MSG_PIX_STORE_IMPROPER_SCALE, LOC_PERSPECTIVE);
        return;
    }
    const Otype type = source->pixelType();
    // A new store's background.
    RGB_COLOR background;
    const WARP_READ in{source, BBOX(0, 0, box.viewWidth() - 1, box.viewHeight() - 1), box.left, box.top, type,
                       pixBytesPerPixel[type], 1, &background, resolution};
    warpFrom(in, matrix, target, origin, mapped_origin, target_region, fade_edges);
}

// ---------------------------------------------------------------------------
// The warp a box of rows at a time

WARP_BANDS::WARP_BANDS() = default;

WARP_BANDS::~WARP_BANDS() {
    if (!source_) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    source_->close(TRUE);
    if (statusFailed()) clearError();
}

bool WARP_BANDS::begin(PIX_STORE* source, const BBOX& box, const float matrix[3][3], const LONG_POINT& origin,
                       LONG_POINT& mapped_origin, const FLOAT_BBOX& target_region, Boolean fade_edges) {
    ENGINE_ROUTINE;
    if (source->scaleFactor() != 1 || source->pixelType() != RGBA8) {
        reportError(PIX_STORE_IMPROPER_SCALE, MSG_PIX_STORE_IMPROPER_SCALE, LOC_PERSPECTIVE);
        return false;
    }
    if (!source->isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_PERSPECTIVE);
        return false;
    }
    // A new store's background, as perspectiveFromBox's copy has (only
    // its fill pixel is kept).
    RGB_COLOR background;
    const WARP_READ in{source, BBOX(0, 0, box.viewWidth() - 1, box.viewHeight() - 1), box.left, box.top, RGBA8,
                       pixBytesPerPixel[RGBA8], 1, &background, 0.0f};
    warp_ = std::make_unique<WARP_SAMPLER>();
    const bool set = warp_->setUp(in, matrix, origin, mapped_origin, target_region, fade_edges);
    warp_->in.background = nullptr;
    if (!set) return false;
    source->open(TRUE);
    if (statusFailed()) return false;
    source_ = source;
    return true;
}

BBOX WARP_BANDS::viewBox() {
    if (!warp_ || warp_->out_w <= 0 || warp_->out_h <= 0) return BBOX();
    return BBOX(0, 0, static_cast<std::int32_t>(warp_->out_w - 1), static_cast<std::int32_t>(warp_->out_h - 1));
}

bool WARP_BANDS::readRGBA(const BBOX& box, std::uint8_t* out) {
    ENGINE_ROUTINE;
    if (!warp_ || !source_) return false;
    BBOX part;
    box.intersect(viewBox(), part);
    if (part.isEmpty() || !(part == box)) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_PERSPECTIVE);
        return false;
    }
    const std::int64_t w = warp_->out_w;
    const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(w) * 4;
    // Each pixel's preimage is summed along its row from the row's start:
    // whole rows are sampled, then the box's columns handed out.
    if (box.top < rows_top_ || box.bottom >= rows_top_ + rows_count_) {
        // The ring is made once, for the widest of bands of this height.
        if (warp_->widest == 0) warp_->planRing(std::int64_t{box.bottom} - box.top + 1);
        rows_count_ = box.bottom - box.top + 1;
        rows_top_ = box.top;
        rows_.resize(static_cast<std::size_t>(rows_count_ * row_bytes));
        if (!warp_->sampleRows(rows_top_, rows_top_ + rows_count_, rows_.data(), row_bytes)) {
            rows_count_ = 0;
            return false;
        }
    }
    const std::size_t n = static_cast<std::size_t>(box.viewWidth()) * 4;
    for (std::int32_t y = box.top; y <= box.bottom; ++y, out += n) {
        std::memcpy(out, &rows_[static_cast<std::size_t>((y - rows_top_) * row_bytes + std::int64_t{box.left} * 4)], n);
    }
    return true;
}
