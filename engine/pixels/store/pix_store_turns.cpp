// PIX_STORE: shear, flip and rotate. The processed box is read once into
// memory; exact flips and turns move whole pixels, the shears blend
// neighbouring pixels of a row (column) through a 256-entry table, and the
// result store is written once at the end.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/tile.h"
#include "engine/pixels/tiles/tile_wave.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_SHEAR_X_POS = "PIX_STORE::_____shearInXPos( int , int , int, PIX_STORE *, PIX_STORE *, BBOX& )";
constexpr const char* LOC_SHEAR_X_NEG = "PIX_STORE::_____shearInXNeg( int, int, int, PIX_STORE *, PIX_STORE *, BBOX& )";
constexpr const char* LOC_SHEAR_Y_POS = "PIX_STORE::_____shearInYPos( int, int, int, PIX_STORE *, PIX_STORE *, BBOX& )";
constexpr const char* LOC_SHEAR_Y_NEG = "PIX_STORE::_____shearInYNeg( int , int , int , PIX_STORE *, PIX_STORE *, BBOX& )";
constexpr const char* LOC_FLIP_X = "PIX_STORE::__flipX( PIX_STORE *, PIX_STORE * )";
constexpr const char* LOC_FLIP_Y = "PIX_STORE::__flipY( PIX_STORE *, PIX_STORE * )";
constexpr const char* LOC_FLIP_PLUS_45 = "PIX_STORE::__flipPlus45( PIX_STORE *, PIX_STORE * )";
constexpr const char* LOC_FLIP_MINUS_45 = "PIX_STORE::__flipMinus45( PIX_STORE *, PIX_STORE * )";
constexpr const char* LOC_MINUS_90 = "PIX_STORE::___rotateByMinus90( PIX_STORE *, PIX_STORE * )";
constexpr const char* LOC_PLUS_90 = "PIX_STORE::___rotateByPlus90( PIX_STORE *, PIX_STORE *)";
constexpr const char* LOC_180 = "PIX_STORE::___rotateBy180( PIX_STORE *, PIX_STORE * )";
constexpr const char* LOC_ROTATE = "PIX_STORE::rotate( float, PIX_STORE *, LONG_POINT *, Boolean )";

constexpr float PI_F = std::numbers::pi_v<float>;


enum class EXACT { FLIP_X, FLIP_Y, FLIP_PLUS_45, FLIP_MINUS_45, PLUS_90, MINUS_90, HALF };

// The picture being transformed: its pixels, its box in image units (for the
// point) and the store scale.
struct STAGE {
    PIX_IMAGE image;
    PIX_IMAGE spare;  // the next image is made here, then the two swap
    BBOX box;
    std::int32_t s = 1;

    void takeSpare() {
        std::swap(image, spare);
        box = BBOX(0, 0, image.w * s - 1, image.h * s - 1);
    }
    std::int64_t width() const noexcept { return std::int64_t{box.right} - box.left + 1; }
    std::int64_t height() const noexcept { return std::int64_t{box.bottom} - box.top + 1; }
    bool exact(EXACT kind, LONG_POINT* point);
    bool shear(std::int64_t v, std::int64_t trim, bool along_x, const std::uint8_t* fill, LONG_POINT* point);
};

// ----- Exact flips and turns: pixel (x, y) of the box goes to place(x, y).

// The point of the box where its pixel goes.
void movePoint(EXACT kind, const BBOX& e, LONG_POINT* point) {
    const std::int32_t px = point->x, py = point->y;
    const std::int32_t x = px - e.left, y = py - e.top;
    const std::int32_t w = e.right - e.left + 1, h = e.bottom - e.top + 1;
    switch (kind) {
        case EXACT::FLIP_X: point->y = h - 1 - y; point->x = x; break;
        case EXACT::FLIP_Y: point->x = w - 1 - x; point->y = y; break;
        case EXACT::FLIP_PLUS_45: point->x = y; point->y = x; break;
        case EXACT::FLIP_MINUS_45: point->x = h - 1 - y; point->y = w - 1 - x; break;
        case EXACT::PLUS_90: point->x = e.bottom - py; point->y = x; break;
        case EXACT::MINUS_90: point->x = y; point->y = e.right - px; break;
        case EXACT::HALF: point->x = e.right - px; point->y = e.bottom - py; break;
    }
}

bool swapsSides(EXACT kind) {
    return kind == EXACT::FLIP_PLUS_45 || kind == EXACT::FLIP_MINUS_45 || kind == EXACT::PLUS_90 ||
           kind == EXACT::MINUS_90;
}

bool exactMove(STAGE& stage, EXACT kind, LONG_POINT* point) {
    ENGINE_ROUTINE;
    const PIX_IMAGE& in = stage.image;
    const std::int64_t W = in.w, H = in.h;
    const bool swaps = swapsSides(kind);
    const char* location = LOC_180;
    switch (kind) {
        case EXACT::FLIP_X: location = LOC_FLIP_X; break;
        case EXACT::FLIP_Y: location = LOC_FLIP_Y; break;
        case EXACT::FLIP_PLUS_45: location = LOC_FLIP_PLUS_45; break;
        case EXACT::FLIP_MINUS_45: location = LOC_FLIP_MINUS_45; break;
        case EXACT::PLUS_90: location = LOC_PLUS_90; break;
        case EXACT::MINUS_90: location = LOC_MINUS_90; break;
        case EXACT::HALF: break;
    }
    PIX_IMAGE& out = stage.spare;
    if (!out.reuse(swaps ? H : W, swaps ? W : H, in.b, location)) return false;
    const std::size_t b = static_cast<std::size_t>(in.b);
    // Destination of (x, y) as a start and a step along the source row.
    for (std::int64_t y = 0; y < H; ++y) {
        std::int64_t dx = 0, dy = 0, sx = 0, sy = 0;  // place of pixel 0 of row y, step per x
        switch (kind) {
            case EXACT::FLIP_X: dx = 0, dy = H - 1 - y, sx = 1, sy = 0; break;
            case EXACT::FLIP_Y: dx = W - 1, dy = y, sx = -1, sy = 0; break;
            case EXACT::FLIP_PLUS_45: dx = y, dy = 0, sx = 0, sy = 1; break;
            case EXACT::FLIP_MINUS_45: dx = H - 1 - y, dy = W - 1, sx = 0, sy = -1; break;
            case EXACT::PLUS_90: dx = H - 1 - y, dy = 0, sx = 0, sy = 1; break;
            case EXACT::MINUS_90: dx = y, dy = W - 1, sx = 0, sy = -1; break;
            case EXACT::HALF: dx = W - 1, dy = H - 1 - y, sx = -1, sy = 0; break;
        }
        const u8* from = in.at(0, y);
        if (sx == 1) {
            std::memcpy(out.at(dx, dy), from, static_cast<std::size_t>(W) * b);
            continue;
        }
        u8* to = out.at(dx, dy);
        const std::ptrdiff_t step = static_cast<std::ptrdiff_t>((sy * out.w + sx) * in.b);
        for (std::int64_t x = 0; x < W; ++x, from += b, to += step) std::memcpy(to, from, b);
    }
    if (point) movePoint(kind, stage.box, point);
    stage.takeSpare();
    return true;
}

// ----- Shears

// One row of n pixels shifted by N + f into the m pixels of out, which
// start at the shifted row's pixel 0: output pixel q takes f of source pixel
// j = q - N - 1 and 1 - f of pixel j + 1, as P(j) + t(P(j + 1)) - t(P(j))
// with t the table of trunc((1 - f) x e) and the fill pixel for P(-1) and
// P(n); pixels with j outside -1 .. n - 1 take the fill. Byte additions only.
template <std::int32_t B>
void shearRow(const u8* src, std::int64_t n, std::int64_t N, const u8 table[256], const u8* fill, u8* out,
              std::int64_t m) {
    const auto blend = [&](std::int64_t q, const u8* p, const u8* r) {
        u8* o = out + q * B;
        for (std::int32_t c = 0; c < B; ++c) o[c] = static_cast<u8>(p[c] + table[r[c]] - table[p[c]]);
    };
    const auto clamped = [m](std::int64_t q) { return std::clamp<std::int64_t>(q, 0, m); };
    for (std::int64_t q = 0; q < clamped(N); ++q) std::memcpy(out + q * B, fill, B);
    if (N >= 0 && N < m) blend(N, fill, src);
    for (std::int64_t q = clamped(N + 1), end = clamped(N + n); q < end; ++q) {
        blend(q, src + (q - N - 1) * B, src + (q - N) * B);
    }
    if (N + n >= 0 && N + n < m) blend(N + n, src + (n - 1) * B, fill);
    for (std::int64_t q = clamped(N + n + 1); q < m; ++q) std::memcpy(out + q * B, fill, B);
}

// The shear along x: row i shifted by N_i + f_i (f_i of the shift taken as
// a float), trim pixels cut at the left: rows i0 .. i1 - 1 of in, which are
// rows first .. of the total rows sheared.
template <std::int32_t B>
void shearRows(const PIX_IMAGE& in, bool pos, double k, std::int64_t trim, const u8* fill, PIX_IMAGE& out,
               std::int64_t first, std::int64_t total, std::int64_t i0, std::int64_t i1) {
    u8 table[256];
    for (std::int64_t i = i0; i < i1; ++i) {
        const std::int64_t K = pos ? first + i + 1 : total - 1 - (first + i) + 1;
        const double L = static_cast<double>(K) * k;
        const std::int64_t N = static_cast<std::int64_t>(L);
        const double f = static_cast<double>(static_cast<float>(L)) - static_cast<double>(N);
        for (std::int32_t e = 0; e < 256; ++e) table[e] = static_cast<u8>(static_cast<std::int32_t>((1.0 - f) * e));
        shearRow<B>(in.at(0, i), in.w, N - trim, table, fill, out.at(0, i), out.w);
    }
}

// The shear along y: column i shifted by N_i + f_i, trim pixels cut at the
// top. Worked in strips of columns, each with its tables, row by row within
// a strip, so that the image is read along its rows: output pixel (i, r)
// is pixel q = r + trim of the shifted column (as by shearRow). Columns
// c0 .. c1 - 1 of in (c0 a whole number of strips), which are columns
// first .. of the total columns sheared.
constexpr std::int64_t SHEAR_STRIP = 32;
template <std::int32_t B>
void shearColumns(const PIX_IMAGE& in, bool pos, double k, std::int64_t trim, const u8* fill, PIX_IMAGE& out,
                  std::int64_t first, std::int64_t total, std::int64_t c0, std::int64_t c1) {
    constexpr std::int64_t STRIP = SHEAR_STRIP;
    const std::int64_t n = in.h;
    u8 tables[STRIP][256];
    std::int64_t shift[STRIP];
    for (std::int64_t i0 = c0; i0 < c1; i0 += STRIP) {
        const std::int64_t count = std::min(STRIP, c1 - i0);
        for (std::int64_t c = 0; c < count; ++c) {
            const std::int64_t K = pos ? first + i0 + c + 1 : total - 1 - (first + i0 + c) + 1;
            const double L = static_cast<double>(K) * k;
            const std::int64_t N = static_cast<std::int64_t>(L);
            const double f = L - static_cast<double>(N);
            for (std::int32_t e = 0; e < 256; ++e) {
                tables[c][e] = static_cast<u8>(static_cast<std::int32_t>((1.0 - f) * e));
            }
            shift[c] = N - trim;
        }
        for (std::int64_t r = 0; r < out.h; ++r) {
            u8* to = out.at(i0, r);
            for (std::int64_t c = 0; c < count; ++c, to += B) {
                const std::int64_t j = r - shift[c] - 1;
                if (j < -1 || j > n - 1) {
                    std::memcpy(to, fill, B);
                    continue;
                }
                const u8* p = j >= 0 ? in.at(i0 + c, j) : fill;
                const u8* q = j + 1 < n ? in.at(i0 + c, j + 1) : fill;
                const u8* t = tables[c];
                for (std::int32_t e = 0; e < B; ++e) to[e] = static_cast<u8>(p[e] + t[q[e]] - t[p[e]]);
            }
        }
    }
}

// The lines in chunks (8 to 64 rows, or 32 to 128 columns: whole strips;
// smaller when there are few lines for the threads), each line
// on its own (the same bytes however the chunks are shared out): waves of
// chunks on the engine's threads, progress and cancel between waves.
template <std::int32_t B>
bool shearPass(const PIX_IMAGE& in, bool along_x, bool pos, double k, std::int64_t trim, const u8* fill,
               PIX_IMAGE& out, std::int64_t first, std::int64_t total) {
    const std::int64_t lines = along_x ? in.h : in.w;
    const std::int32_t threads = std::max<std::int32_t>(ENGINE_THREADS::viewThreadCount(), 1);
    // Smaller chunks where a band has few lines for the threads (8 rows or
    // one strip of columns at least).
    const std::int64_t share = (lines + 2 * threads - 1) / (2 * threads);
    const std::int64_t chunk = along_x ? std::clamp<std::int64_t>(share, 8, 64)
                                       : std::clamp<std::int64_t>((share + SHEAR_STRIP - 1) / SHEAR_STRIP, 1, 4) *
                                             SHEAR_STRIP;
    const std::int64_t chunks = (lines + chunk - 1) / chunk;
    const std::int64_t wave = threads > 1 ? std::int64_t{threads} * 4 : 1;
    for (std::int64_t w0 = 0; w0 < chunks; w0 += wave) {
        transformProgressCount(static_cast<std::int32_t>(first + w0 * chunk + 1), static_cast<std::int32_t>(total));
        if (statusFailed()) return false;
        const std::int64_t count = std::min(wave, chunks - w0);
        const auto run = [&](std::int32_t t) {
            const std::int64_t a = (w0 + t) * chunk, b = std::min(lines, a + chunk);
            if (along_x) {
                shearRows<B>(in, pos, k, trim, fill, out, first, total, a, b);
            } else {
                shearColumns<B>(in, pos, k, trim, fill, out, first, total, a, b);
            }
        };
        if (count == 1) {
            run(0);
        } else {
            ENGINE_THREADS::runTasks(static_cast<std::int32_t>(count), run, nullptr);
        }
    }
    return true;
}

// The shear of in (lines first .. of total along the direction that moves)
// into out, by the pixel size.
bool shearLines(const PIX_IMAGE& in, bool along_x, bool pos, double k, std::int64_t trim, const u8* fill,
                PIX_IMAGE& out, std::int64_t first, std::int64_t total) {
    switch (in.b) {
        case 1: return shearPass<1>(in, along_x, pos, k, trim, fill, out, first, total);
        case 2: return shearPass<2>(in, along_x, pos, k, trim, fill, out, first, total);
        case 3: return shearPass<3>(in, along_x, pos, k, trim, fill, out, first, total);
        case 4: return shearPass<4>(in, along_x, pos, k, trim, fill, out, first, total);
        default: return shearPass<5>(in, along_x, pos, k, trim, fill, out, first, total);
    }
}

const char* shearLocation(bool along_x, bool pos) {
    return along_x ? (pos ? LOC_SHEAR_X_POS : LOC_SHEAR_X_NEG) : (pos ? LOC_SHEAR_Y_POS : LOC_SHEAR_Y_NEG);
}

// The size in image units of a box of w x h sheared by v / 500 with trim
// pixels removed at each end of the new direction; false (reported) when
// nothing would be left.
bool shearSize(std::int64_t v, std::int64_t trim, bool along_x, std::int64_t w, std::int64_t h, std::int64_t* rw,
               std::int64_t* rh) {
    ENGINE_ROUTINE;
    const double k = static_cast<double>(std::llabs(v)) / 500.0;
    const std::int64_t grow = static_cast<std::int64_t>(std::ceil((along_x ? h : w) * k)) - 2 * trim;
    *rw = along_x ? w + grow : w, *rh = along_x ? h : h + grow;
    if (*rw >= 1 && *rh >= 1) return true;
    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, shearLocation(along_x, v >= 1));
    return false;
}

// Where the point of box e goes in the shear.
void shearPoint(const BBOX& e, std::int64_t v, std::int64_t trim, bool along_x, LONG_POINT* point) {
    const bool pos = v >= 1;
    const double k = static_cast<double>(std::llabs(v)) / 500.0;
    if (along_x) {
        const double rows = pos ? point->y - e.top + 1.5 : e.bottom - point->y + 1.5;
        point->x = static_cast<std::int32_t>(rows * k + 0.5 + (point->x - e.left) - trim);
        point->y -= e.top;
    } else {
        const double columns = pos ? point->x - e.left + 1.5 : e.right - point->x + 1.5;
        point->y = static_cast<std::int32_t>(columns * k + 0.5 + (point->y - e.top) - trim);
        point->x -= e.left;
    }
}

// Shears the stage by v / 500 along x (rows move) or y (columns move),
// trim pixels removed at each end of the new direction.
bool shearStage(STAGE& stage, std::int64_t v, std::int64_t trim, bool along_x, const u8* fill, LONG_POINT* point) {
    ENGINE_ROUTINE;
    const bool pos = v >= 1;
    const double k = static_cast<double>(std::llabs(v)) / 500.0;
    const std::int64_t s = stage.s;
    std::int64_t RW = 0, RH = 0;
    if (!shearSize(v, trim, along_x, stage.width(), stage.height(), &RW, &RH)) return false;
    const PIX_IMAGE& in = stage.image;
    PIX_IMAGE& out = stage.spare;
    if (!out.reuse((RW + s - 1) / s, (RH + s - 1) / s, in.b, shearLocation(along_x, pos))) return false;
    if (!shearLines(in, along_x, pos, k, trim / s, fill, out, 0, along_x ? in.h : in.w)) return false;
    if (point) shearPoint(stage.box, v, trim, along_x, point);
    stage.takeSpare();
    stage.box = BBOX(0, 0, static_cast<std::int32_t>(RW - 1), static_cast<std::int32_t>(RH - 1));
    return true;
}

bool STAGE::exact(EXACT kind, LONG_POINT* point) { return exactMove(*this, kind, point); }
bool STAGE::shear(std::int64_t v, std::int64_t trim, bool along_x, const u8* fill, LONG_POINT* point) {
    return shearStage(*this, v, trim, along_x, fill, point);
}

// The steps of a transform, recorded with the sizes they meet instead of
// being run: exact moves and shears.
struct PLAN {
    struct STEP {
        bool exact = false;
        EXACT kind = EXACT::HALF;
        std::int64_t v = 0, trim = 0;
        bool along_x = true;
        std::int64_t w = 0, h = 0;  // the result of the step
    };
    std::vector<STEP> steps;
    std::int64_t w = 0, h = 0;

    std::int64_t width() const noexcept { return w; }
    std::int64_t height() const noexcept { return h; }
    bool exact(EXACT kind, LONG_POINT*) {
        if (swapsSides(kind)) std::swap(w, h);
        steps.push_back({true, kind, 0, 0, true, w, h});
        return true;
    }
    bool shear(std::int64_t v, std::int64_t trim, bool along_x, const u8*, LONG_POINT*) {
        if (!shearSize(v, trim, along_x, w, h, &w, &h)) return false;
        steps.push_back({false, EXACT::HALF, v, trim, along_x, w, h});
        return true;
    }
};

// Three shears, x, y, x, for an internal angle of at most 45 degrees.
template <class STAGE>
bool rotateByShears(STAGE& stage, float f, bool fit, const u8* fill, LONG_POINT* point) {
    const float t = std::tan(-f / 2.0f);
    const float s = std::sin(f);
    const std::int64_t vx = static_cast<std::int64_t>(t * 500.0f);
    const std::int64_t vy = static_cast<std::int64_t>(s * 500.0f);
    const double W = static_cast<double>(stage.width()), H = static_cast<double>(stage.height());
    const std::int64_t I = fit ? static_cast<std::int64_t>(std::fabs(H * t * s) + 0.5) : 0;
    const std::int64_t P = fit ? static_cast<std::int64_t>(std::fabs(W * t * s) + 0.5) : 0;
    return stage.shear(vx, 0, true, fill, point) && stage.shear(vy, I, false, fill, point) &&
           stage.shear(vx, P, true, fill, point);
}

// The dispatcher: exact turns where the angle is a quarter, else the nearest
// quarter turn and three shears for the rest.
template <class STAGE>
bool rotateStage(STAGE& stage, float angle, bool fit, const u8* fill, LONG_POINT* point) {
    const float f = -angle;
    const float t = std::ldexp(1.0f, -23);
    const float a = std::fabs(angle);
    const float half = PI_F / 2.0f, three_halves = 3.0f * PI_F / 2.0f;
    if (a <= PI_F / 4.0f + t || a > 7.0f * PI_F / 4.0f + t) return rotateByShears(stage, f, fit, fill, point);
    if (std::fabs(f - half) <= t || std::fabs(f + three_halves) <= t) return stage.exact(EXACT::PLUS_90, point);
    if (std::fabs(f + half) <= t || std::fabs(f - three_halves) <= t) return stage.exact(EXACT::MINUS_90, point);
    if (std::fabs(a - PI_F) <= t) return stage.exact(EXACT::HALF, point);
    EXACT turn = EXACT::HALF;
    float rest = f > 0.0f ? f - PI_F : f + PI_F;
    if (f > PI_F / 4.0f && f < 3.0f * PI_F / 4.0f) {
        turn = EXACT::PLUS_90, rest = f - 1.5707964f;
    } else if (f > -7.0f * PI_F / 4.0f && f < -5.0f * PI_F / 4.0f) {
        turn = EXACT::PLUS_90, rest = f + 4.712389f;
    } else if (f > 5.0f * PI_F / 4.0f && f < 7.0f * PI_F / 4.0f) {
        turn = EXACT::MINUS_90, rest = f - 4.712389f;
    } else if (f > -3.0f * PI_F / 4.0f && f < -PI_F / 4.0f) {
        turn = EXACT::MINUS_90, rest = f + 1.5707964f;
    }
    return stage.exact(turn, point) && rotateByShears(stage, rest, fit, fill, point);
}

// An angle brought into (-pi, pi].
float normalisedAngle(float angle) {
    // Within range (pi itself included) the angle stays as given, so that
    // the quarter and half turns are recognised exactly.
    if (angle > -PI_F && angle <= PI_F) return angle;
    if (angle == -PI_F) return PI_F;
    double a = std::fmod(static_cast<double>(angle), 2.0 * std::numbers::pi);
    if (a > std::numbers::pi) a -= 2.0 * std::numbers::pi;
    if (a <= -std::numbers::pi) a += 2.0 * std::numbers::pi;
    return static_cast<float>(a);
}

}  // namespace

// Reads the processed box of the receiver (opened for reading) into the stage.
static bool loadStage(PIX_STORE* store, STAGE& stage, const char* location) {
    ENGINE_ROUTINE;
    stage.s = static_cast<std::int32_t>(store->scaleFactor());
    stage.box = store->viewProcessedBBox();
    store->open(TRUE);
    if (statusFailed()) return false;
    const bool read = readStoreBox(store, stage.box, stage.image, location);
    if (!read) {
        ENGINE_ROUTINE;
        openLevel();
        store->close(TRUE);
        return false;
    }
    store->close(TRUE);
    return !statusFailed();
}

// The box of the source moved exactly into out, a band of source rows at a
// time: each band is moved in memory and written where it lands.
static bool exactBands(PIX_STORE* source, const BBOX& box, EXACT kind, std::int64_t band, RESULT_BANDS& out) {
    ENGINE_ROUTINE;
    const std::int32_t W = box.right - box.left + 1, H = box.bottom - box.top + 1;
    const bool swaps = swapsSides(kind);
    STAGE stage;
    for (std::int32_t y0 = 0; y0 < H; y0 += static_cast<std::int32_t>(band)) {
        transformProgressCount(y0 + 1, H);
        if (statusFailed()) return false;
        const std::int32_t y1 = std::min(H - 1, y0 + static_cast<std::int32_t>(band) - 1);
        if (!readStoreBox(source, BBOX(box.top + y0, box.left, box.right, box.top + y1), stage.image, LOC_FLIP_X)) {
            return false;
        }
        stage.box = BBOX(0, 0, W - 1, y1 - y0);
        if (!exactMove(stage, kind, nullptr)) return false;
        const bool from_start = kind == EXACT::FLIP_Y || kind == EXACT::FLIP_PLUS_45 || kind == EXACT::MINUS_90;
        const std::int32_t at = from_start ? y0 : H - 1 - y1;
        const BBOX place = swaps ? BBOX(0, at, at + y1 - y0, W - 1) : BBOX(at, 0, W - 1, at + y1 - y0);
        if (!out.put(place, stage.image)) return false;
    }
    return true;
}

// The box of the source sheared into out (rw x rh): a shear along x a band
// of rows at a time, each row moving alone; a shear along y a strip of
// columns at a time, each column moving alone, so that no more than a band
// or a strip is held whatever the factor.
static bool shearBands(PIX_STORE* source, const BBOX& box, const PLAN::STEP& step, const u8* fill,
                       std::int64_t band, std::int64_t strip, RESULT_BANDS& out) {
    ENGINE_ROUTINE;
    const bool pos = step.v >= 1;
    const double k = static_cast<double>(std::llabs(step.v)) / 500.0;
    const std::int64_t W = std::int64_t{box.right} - box.left + 1, H = std::int64_t{box.bottom} - box.top + 1;
    const char* location = shearLocation(step.along_x, pos);
    PIX_IMAGE in, made;
    const std::int64_t total = step.along_x ? H : W, lines = step.along_x ? band : strip;
    for (std::int64_t i0 = 0; i0 < total; i0 += lines) {
        const std::int64_t i1 = std::min(total, i0 + lines) - 1;
        const auto at = [](std::int64_t base, std::int64_t i) { return static_cast<std::int32_t>(base + i); };
        const BBOX reach = step.along_x ? BBOX(at(box.top, i0), box.left, box.right, at(box.top, i1))
                                        : BBOX(box.top, at(box.left, i0), at(box.left, i1), box.bottom);
        if (!readStoreBox(source, reach, in, location)) return false;
        const std::int64_t count = i1 - i0 + 1;
        if (!made.reuse(step.along_x ? step.w : count, step.along_x ? count : step.h, in.b, location)) return false;
        if (!shearLines(in, step.along_x, pos, k, step.trim, fill, made, i0, total)) return false;
        const BBOX place = step.along_x ? BBOX(at(0, i0), 0, at(-1, step.w), at(0, i1))
                                        : BBOX(0, at(0, i0), at(0, i1), at(-1, step.h));
        if (!out.put(place, made)) return false;
    }
    return true;
}

// A store between two steps: a raster, whose pages go through the page pool
// and out to its scratch file, so that it is not held whole in memory.
static PIX_STORE* newStepStore() {
    return new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
}

// Deletes a store made between two steps with its data.
static void releaseScratch(PIX_STORE*& store) {
    if (!store) return;
    ENGINE_ROUTINE;
    openLevel();
    store->removeData();
    if (statusFailed()) clearError();
    delete store;
    store = nullptr;
}

// Runs the planned steps over the processed box of the receiver (scale 1),
// each step reading the store the one before wrote, a band at a time: the
// steps between write rasters, deleted once read, the last writes
// the result. No more than a band of pixels is held in memory.
static bool runPlanInBands(PIX_STORE* receiver, PIX_STORE* result, const PLAN& plan, const u8* fill,
                           LONG_POINT* point) {
    ENGINE_ROUTINE;
    std::uint32_t tw = 0, th = 0;
    receiver->viewTileSize(&tw, &th);
    PIX_STORE* from = receiver;
    PIX_STORE* held = nullptr;  // the scratch store being read
    BBOX box = receiver->viewProcessedBBox();
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const PLAN::STEP& step = plan.steps[i];
        const bool last = i + 1 == plan.steps.size();
        PIX_STORE* to = result;
        if (!last) {
            to = newStepStore();
        }
        from->open(TRUE);
        if (statusFailed()) {
            releaseScratch(held);
            if (!last) releaseScratch(to);
            return false;
        }
        RESULT_BANDS out;
        bool done = out.begin(receiver, receiver, to, static_cast<std::uint32_t>(step.w),
                              static_cast<std::uint32_t>(step.h), last ? 0 : tw, last ? 0 : th);
        if (done) {
            // Bands of whole tile rows (strips of whole tile columns) of at
            // most transformBandBytes(), one tile at least: on more than one
            // thread a band has lines for every thread.
            const std::int64_t b = pixBytesPerPixel[receiver->pixelType()];
            const std::int64_t bound = std::max<std::int64_t>(transformBandBytes(), 0);
            const std::int64_t W = std::int64_t{box.right} - box.left + 1, H = std::int64_t{box.bottom} - box.top + 1;
            const std::int64_t row = std::max<std::int64_t>(W, step.exact ? H : step.w) * b * std::max<std::uint32_t>(th, 1);
            const std::int64_t column = std::max<std::int64_t>(H, step.h) * b * std::max<std::uint32_t>(tw, 1);
            const std::int64_t band = std::max<std::int64_t>(bound / std::max<std::int64_t>(row, 1), 1) * th;
            const std::int64_t strip = std::max<std::int64_t>(bound / std::max<std::int64_t>(column, 1), 1) * tw;
            done = step.exact ? exactBands(from, box, step.kind, band, out)
                              : shearBands(from, box, step, fill, band, strip, out);
        }
        if (done) done = out.finish();
        if (!done) {
            ENGINE_ROUTINE;
            openLevel();
            out.abandon();
            from->close(TRUE);
            releaseScratch(held);
            if (!last) releaseScratch(to);
            return false;
        }
        from->close(TRUE);
        if (point && step.exact) movePoint(step.kind, box, point);
        if (point && !step.exact) shearPoint(box, step.v, step.trim, step.along_x, point);
        releaseScratch(held);
        if (statusFailed()) {
            if (!last) releaseScratch(to);
            return false;
        }
        held = last ? nullptr : to;
        from = to;
        box = BBOX(0, 0, static_cast<std::int32_t>(step.w - 1), static_cast<std::int32_t>(step.h - 1));
    }
    return true;
}

// Runs the step over the processed box of the receiver and writes the
// outcome into the result: whole in memory for a box of at most
// transformWholeBoxBytes(), else planned and run a band at a time.
template <class STEP>
static void transformInto(PIX_STORE* receiver, PIX_STORE* result, LONG_POINT* point, const char* location,
                          STEP step) {
    ENGINE_ROUTINE;
    if (!receiver->isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, location);
        return;
    }
    transformProgressBegin();
    if (statusFailed()) return;
    u8 fill[5];
    viewTransformFill(receiver, fill);
    if (statusFailed()) return;
    LONG_POINT moved = point ? *point : LONG_POINT();
    const BBOX box = receiver->viewProcessedBBox();
    PLAN plan;
    plan.w = std::int64_t{box.right} - box.left + 1, plan.h = std::int64_t{box.bottom} - box.top + 1;
    if (receiver->scaleFactor() == 1 &&
        plan.w * plan.h * pixBytesPerPixel[receiver->pixelType()] > transformWholeBoxBytes()) {
        if (!step(plan, fill, nullptr)) return;
        if (!plan.steps.empty()) {
            if (!runPlanInBands(receiver, result, plan, fill, point ? &moved : nullptr)) return;
            if (point) *point = moved;
            transformProgressEnd();
            return;
        }
    }
    STAGE stage;
    if (!loadStage(receiver, stage, location)) return;
    if (!step(stage, fill, point ? &moved : nullptr)) return;
    writeResultStore(receiver, receiver, result, static_cast<std::uint32_t>(stage.width()),
                     static_cast<std::uint32_t>(stage.height()), stage.image);
    if (statusFailed()) return;
    if (point) {
        point->x = moved.x;
        point->y = moved.y;
    }
    transformProgressEnd();
}

// Where the pixel (x, y) of a box of W x H goes in an exact move, as the
// place of (0, y) and the step per x.
struct EXACT_MAP {
    EXACT kind;
    std::int64_t W, H;

    void rowStart(std::int64_t y, std::int64_t* X, std::int64_t* Y, std::int64_t* sx, std::int64_t* sy) const noexcept {
        switch (kind) {
            case EXACT::FLIP_X: *X = 0, *Y = H - 1 - y, *sx = 1, *sy = 0; break;
            case EXACT::FLIP_Y: *X = W - 1, *Y = y, *sx = -1, *sy = 0; break;
            case EXACT::FLIP_PLUS_45: *X = y, *Y = 0, *sx = 0, *sy = 1; break;
            case EXACT::FLIP_MINUS_45: *X = H - 1 - y, *Y = W - 1, *sx = 0, *sy = -1; break;
            case EXACT::PLUS_90: *X = H - 1 - y, *Y = 0, *sx = 0, *sy = 1; break;
            case EXACT::MINUS_90: *X = y, *Y = W - 1, *sx = 0, *sy = -1; break;
            case EXACT::HALF: *X = W - 1, *Y = H - 1 - y, *sx = -1, *sy = 0; break;
        }
    }
    // The pixel of the box that lands on (X, Y).
    void source(std::int64_t X, std::int64_t Y, std::int64_t* x, std::int64_t* y) const noexcept {
        switch (kind) {
            case EXACT::FLIP_X: *x = X, *y = H - 1 - Y; break;
            case EXACT::FLIP_Y: *x = W - 1 - X, *y = Y; break;
            case EXACT::FLIP_PLUS_45: *x = Y, *y = X; break;
            case EXACT::FLIP_MINUS_45: *x = W - 1 - Y, *y = H - 1 - X; break;
            case EXACT::PLUS_90: *x = Y, *y = H - 1 - X; break;
            case EXACT::MINUS_90: *x = W - 1 - Y, *y = X; break;
            case EXACT::HALF: *x = W - 1 - X, *y = H - 1 - Y; break;
        }
    }
};

// n pixels of B bytes from a row to places a step apart.
template <std::int32_t B>
void scatterRow(const u8* from, u8* to, std::ptrdiff_t step, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i, from += B, to += step) std::memcpy(to, from, B);
}

void moveRow(const u8* from, u8* to, std::ptrdiff_t step, std::int64_t n, std::int32_t b) {
    if (step == b) return void(std::memcpy(to, from, static_cast<std::size_t>(n * b)));
    switch (b) {
        case 1: return scatterRow<1>(from, to, step, n);
        case 2: return scatterRow<2>(from, to, step, n);
        case 3: return scatterRow<3>(from, to, step, n);
        case 4: return scatterRow<4>(from, to, step, n);
        case 5: return scatterRow<5>(from, to, step, n);
        default:
            for (std::int64_t i = 0; i < n; ++i, from += b, to += step) std::memcpy(to, from, static_cast<std::size_t>(b));
    }
}

// Rows of n pixels each to places a step apart: along the rows (a step of
// one pixel) one row after another, else pixel by pixel across the rows.
template <std::int32_t B>
void scatterRows(const u8* const* from, u8* const* to, std::int32_t rows, std::ptrdiff_t step, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int32_t r = 0; r < rows; ++r) std::memcpy(to[r] + i * step, from[r] + i * B, B);
    }
}

void moveRows(const u8* const* from, u8* const* to, std::int32_t rows, std::ptrdiff_t step, std::int64_t n,
              std::int32_t b) {
    if (step == b || step == -b || b < 1 || b > 5) {
        for (std::int32_t r = 0; r < rows; ++r) moveRow(from[r], to[r], step, n, b);
        return;
    }
    switch (b) {
        case 1: return scatterRows<1>(from, to, rows, step, n);
        case 2: return scatterRows<2>(from, to, rows, step, n);
        case 3: return scatterRows<3>(from, to, rows, step, n);
        case 4: return scatterRows<4>(from, to, rows, step, n);
        default: return scatterRows<5>(from, to, rows, step, n);
    }
}

// The part of the result tile (inside the result box rw x rh) and the box
// of the source its pixels come from, in store pixels. FALSE: the tile lies
// outside the result box.
static bool exactReach(const BBOX& box, const EXACT_MAP& map, const BBOX& tb, std::int64_t rw, std::int64_t rh,
                       BBOX* reach) {
    const std::int64_t X0 = std::max<std::int64_t>(tb.left, 0), X1 = std::min<std::int64_t>(tb.right, rw - 1);
    const std::int64_t Y0 = std::max<std::int64_t>(tb.top, 0), Y1 = std::min<std::int64_t>(tb.bottom, rh - 1);
    if (X0 > X1 || Y0 > Y1) return false;
    std::int64_t ax = 0, ay = 0, bx = 0, by = 0;
    map.source(X0, Y0, &ax, &ay);
    map.source(X1, Y1, &bx, &by);
    *reach = BBOX(static_cast<std::int32_t>(box.top + std::min(ay, by)),
                  static_cast<std::int32_t>(box.left + std::min(ax, bx)),
                  static_cast<std::int32_t>(box.left + std::max(ax, bx)),
                  static_cast<std::int32_t>(box.top + std::max(ay, by)));
    return true;
}

// The source tiles of a wave, pinned by the engine thread: the tiles of
// rows r0 .. r1 and columns c0 .. c1, row by row.
struct EXACT_SOURCES {
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    std::vector<TILE*> tiles;

    TILE* at(std::int32_t r, std::int32_t c) const noexcept {
        return tiles[static_cast<std::size_t>(r - r0) * static_cast<std::size_t>(c1 - c0 + 1) +
                     static_cast<std::size_t>(c - c0)];
    }
};

// The pixels of the result tile from the pinned source tiles that hold
// their preimages, pixel for pixel (any thread: it reads and writes only
// pinned pages).
static void exactTile(const EXACT_SOURCES& sources, PIX_STORE* source, const BBOX& box, const EXACT_MAP& map,
                      TILE* to, std::int64_t rw, std::int64_t rh) {
    BBOX tb, reach;
    to->viewBBox(tb);
    if (!exactReach(box, map, tb, rw, rh, &reach)) return;
    const std::int32_t b = to->viewPixelBytes();
    const std::ptrdiff_t to_row = to->viewRowBytes();
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    source->viewTileRange(reach, &r0, &c0, &r1, &c1);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            const TILE* from = sources.at(r, c);
            BBOX fb, part;
            from->viewBBox(fb);
            fb.intersect(reach, part);
            const std::ptrdiff_t from_row = from->viewRowBytes();
            // Rows a group at a time: a turn writes each source row down a
            // column, and a group fills whole stretches of the result's
            // rows while its source rows stay in the nearest cache.
            constexpr std::int32_t GROUP = 16;
            const u8* ps[GROUP];
            u8* qs[GROUP];
            std::int32_t grouped = 0;
            std::ptrdiff_t step = 0;
            const std::int64_t n = part.right - part.left + 1;
            for (std::int64_t y = part.top; !part.isEmpty() && y <= part.bottom; ++y) {
                std::int64_t X = 0, Y = 0, sx = 0, sy = 0;
                map.rowStart(y - box.top, &X, &Y, &sx, &sy);
                const std::int64_t x = part.left - box.left;
                X += x * sx, Y += x * sy;
                ps[grouped] = from->viewPixels() + (y - fb.top) * from_row + (part.left - fb.left) * b;
                qs[grouped++] = to->viewPixels() + (Y - tb.top) * to_row + (X - tb.left) * b;
                step = static_cast<std::ptrdiff_t>(sy * to_row + sx * b);
                if (grouped == GROUP || y == part.bottom) {
                    moveRows(ps, qs, grouped, step, n, b);
                    grouped = 0;
                }
            }
        }
    }
}

// An exact flip or turn of the box of a store kept at scale 1, tile by
// tile of the result, in waves of result tiles along a tile row: the engine
// thread opens the wave's result tiles (a page made without zeros where the
// result box covers it) and pins the source tiles they reach; each result
// tile is then filled on the engine's threads from the source tiles, each
// pixel written once from its own preimage (the same bytes at every thread
// count); then every tile is given back in order. The result takes the
// type, background, scale and resolution of like; the receiver is opened
// for the walk when opens is set (a store read in place of its copy is
// read as the copy was, unopened).
static void exactInto(PIX_STORE* receiver, const BBOX& box, PIX_STORE* like, bool opens, PIX_STORE* result,
                      EXACT kind, LONG_POINT* point) {
    ENGINE_ROUTINE;
    const std::int32_t W = box.right - box.left + 1, H = box.bottom - box.top + 1;
    const bool swaps = swapsSides(kind);
    transformProgressBegin();
    if (statusFailed()) return;
    if (opens) receiver->open(TRUE);
    if (statusFailed()) return;
    RESULT_BANDS out;
    std::vector<TILE*> tos;
    EXACT_SOURCES sources;
    PIX_STORE* target = nullptr;
    // Every tile of the wave given back, the result's first; after a
    // failure (on a fresh level) the result tiles go back as failed. FALSE
    // when a release fails: what is left is given back by fail.
    const auto releaseWave = [&](bool failed) {
        while (!tos.empty()) {
            TILE* to = tos.back();
            tos.pop_back();
            if (failed) {
                target->releaseTileAfterFailure(to);
            } else {
                target->releaseTile(to);
                if (statusFailed()) return false;
            }
        }
        while (!sources.tiles.empty()) {
            TILE* from = sources.tiles.back();
            sources.tiles.pop_back();
            receiver->releaseTile(from);
            if (!failed && statusFailed()) return false;
        }
        return true;
    };
    const auto fail = [&] {
        ENGINE_ROUTINE;
        openLevel();
        releaseWave(true);
        out.abandon();
        if (opens) receiver->close(TRUE);
    };
    const std::uint32_t rw = static_cast<std::uint32_t>(swaps ? H : W), rh = static_cast<std::uint32_t>(swaps ? W : H);
    if (!out.begin(like, like, result, rw, rh)) return fail();
    target = out.viewResult();
    const EXACT_MAP map{kind, W, H};
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    const BBOX all(0, 0, static_cast<std::int32_t>(rw) - 1, static_cast<std::int32_t>(rh) - 1);
    target->viewTileRange(all, &r0, &c0, &r1, &c1);
    std::uint32_t tw = 0, th = 0;
    target->viewTileSize(&tw, &th);
    const std::int32_t threads = std::max<std::int32_t>(ENGINE_THREADS::viewThreadCount(), 1);
    // A result tile pins itself and, most often, two or four source tiles.
    const std::int64_t tile_bytes = std::int64_t{tw} * th * pixBytesPerPixel[receiver->pixelType()];
    const std::int32_t wave = threads > 1 ? TILE_WAVE::waveSize(threads, 3 * tile_bytes, TILE_WAVE::viewPageBudget()) : 1;
    for (std::int32_t r = r0; r <= r1; ++r) {
        transformProgressCount(r - r0 + 1, r1 - r0 + 1);
        if (statusFailed()) return fail();
        for (std::int32_t w0 = c0; w0 <= c1; w0 += wave) {
            const std::int32_t w1 = std::min(c1, w0 + wave - 1);
            // The wave's result tiles, then the source tiles of their reach.
            BBOX reach_all;
            bool any = false;
            for (std::int32_t c = w0; c <= w1; ++c) {
                BBOX tb, reach;
                target->viewTileBBox(r, c, &tb);
                TILE* to = nullptr;
                if (tb.right < static_cast<std::int32_t>(rw) && tb.bottom < static_cast<std::int32_t>(rh)) {
                    target->editWholeTile(r, c, &to);
                } else {
                    target->editTile(r, c, &to);
                }
                if (statusFailed()) return fail();
                tos.push_back(to);
                if (!exactReach(box, map, tb, rw, rh, &reach)) continue;
                if (!any) {
                    reach_all = reach, any = true;
                } else {
                    reach_all = BBOX(std::min(reach_all.top, reach.top), std::min(reach_all.left, reach.left),
                                     std::max(reach_all.right, reach.right), std::max(reach_all.bottom, reach.bottom));
                }
            }
            sources.r0 = 0, sources.c0 = 0, sources.r1 = -1, sources.c1 = -1;
            if (any) receiver->viewTileRange(reach_all, &sources.r0, &sources.c0, &sources.r1, &sources.c1);
            for (std::int32_t sr = sources.r0; sr <= sources.r1; ++sr) {
                for (std::int32_t sc = sources.c0; sc <= sources.c1; ++sc) {
                    TILE* from = nullptr;
                    receiver->viewTile(sr, sc, &from);
                    if (statusFailed()) return fail();
                    sources.tiles.push_back(from);
                }
            }
            const auto run = [&](std::int32_t i) {
                exactTile(sources, receiver, box, map, tos[static_cast<std::size_t>(i)], rw, rh);
            };
            const std::int32_t count = static_cast<std::int32_t>(tos.size());
            if (count == 1 || threads == 1) {
                for (std::int32_t i = 0; i < count; ++i) run(i);
            } else {
                ENGINE_THREADS::runTasks(count, run, nullptr);
            }
            if (!releaseWave(false)) return fail();
        }
    }
    if (!out.finish()) return fail();
    if (opens) receiver->close(TRUE);
    if (statusFailed()) return;
    if (point) movePoint(kind, box, point);
    transformProgressEnd();
}

// The exact flip or turn of an angle, if any.
static bool exactTurnOf(float angle, EXACT* kind) {
    const float f = -angle;
    const float t = std::ldexp(1.0f, -23);
    if (std::fabs(f - PI_F / 2.0f) <= t) return *kind = EXACT::PLUS_90, true;
    if (std::fabs(f + PI_F / 2.0f) <= t) return *kind = EXACT::MINUS_90, true;
    if (std::fabs(std::fabs(angle) - PI_F) <= t) return *kind = EXACT::HALF, true;
    return false;
}

// The processed box copied into the result (a shear with both factors below
// 1/500), a band of result tile rows at a time at any scale, so that no more
// than a band is held.
static void copyInto(PIX_STORE* receiver, PIX_STORE* result, LONG_POINT* point) {
    ENGINE_ROUTINE;
    if (!receiver->isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_SHEAR_X_POS);
        return;
    }
    const BBOX box = receiver->viewProcessedBBox();
    const std::int64_t s = std::max<std::int64_t>(receiver->scaleFactor(), 1);
    const std::int64_t W = std::int64_t{box.right} - box.left + 1, H = std::int64_t{box.bottom} - box.top + 1;
    transformProgressBegin();
    if (statusFailed()) return;
    receiver->open(TRUE);
    if (statusFailed()) return;
    RESULT_BANDS out;
    const auto fail = [&] {
        ENGINE_ROUTINE;
        openLevel();
        out.abandon();
        receiver->close(TRUE);
    };
    if (!out.begin(receiver, receiver, result, static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H))) {
        return fail();
    }
    PIX_IMAGE band;
    const std::int64_t rows = out.bandRows() * s;  // a whole number of store pixels
    for (std::int64_t y0 = 0; y0 < H; y0 += rows) {
        transformProgressCount(static_cast<std::int32_t>(y0 / rows + 1), static_cast<std::int32_t>((H + rows - 1) / rows));
        if (statusFailed()) return fail();
        const std::int64_t y1 = std::min(H, y0 + rows) - 1;
        const auto at = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
        if (!readStoreBox(receiver, BBOX(at(box.top + y0), box.left, box.right, at(box.top + y1)), band,
                          LOC_SHEAR_X_POS)) {
            return fail();
        }
        if (!out.put(BBOX(at(y0), 0, at(W - 1), at(y1)), band)) return fail();
    }
    if (!out.finish()) return fail();
    receiver->close(TRUE);
    if (statusFailed()) return;
    if (point) {
        point->x -= box.left;
        point->y -= box.top;
    }
    transformProgressEnd();
}

void PIX_STORE::shear(float x_factor, float y_factor, PIX_STORE* result, LONG_POINT* point) {
    ENGINE_ROUTINE;
    const std::int64_t vx = static_cast<std::int64_t>(x_factor * 500.0f);
    const std::int64_t vy = static_cast<std::int64_t>(y_factor * 500.0f);
    if (vx == 0 && vy == 0) return copyInto(this, result, point);
    transformInto(this, result, point, LOC_SHEAR_X_POS, [&](auto& stage, const u8* fill, LONG_POINT* p) {
        if (vx != 0 && !stage.shear(vx, 0, true, fill, p)) return false;
        return vy == 0 || stage.shear(vy, 0, false, fill, p);
    });
}

// The flips' tolerance: an axis within it of one of the four exact axes is
// that axis.
constexpr float FLIP_TOLERANCE = 0.0056f;

// The exact flip nearest the axis and the angle left over (row-down
// coordinates).
static EXACT flipKindOf(float axis_angle, float* rest) {
    constexpr float d = FLIP_TOLERANCE;
    // The axis in row-down coordinates, in [0, pi).
    const float e = -normalisedAngle(axis_angle);
    const float E = e >= 0.0f ? e : e + PI_F;
    EXACT kind = EXACT::FLIP_X;
    float a0 = 0.0f;
    if (E < PI_F / 8.0f + d) {
        kind = EXACT::FLIP_X, a0 = 0.0f;
    } else if (E < 3.0f * PI_F / 8.0f + d) {
        kind = EXACT::FLIP_PLUS_45, a0 = PI_F / 4.0f;
    } else if (E < 5.0f * PI_F / 8.0f + d) {
        kind = EXACT::FLIP_Y, a0 = PI_F / 2.0f;
    } else if (E < 7.0f * PI_F / 8.0f + d) {
        kind = EXACT::FLIP_MINUS_45, a0 = 3.0f * PI_F / 4.0f;
    } else {
        kind = EXACT::FLIP_X, a0 = PI_F;
    }
    *rest = E - a0;
    return kind;
}

// TRUE when the part lies inside the store's box.
static bool holdsPart(const PIX_STORE* store, const BBOX& part) {
    BBOX box;
    store->viewBBox(&box);
    return !part.isEmpty() && part.clippedTo(box) == part;
}

void PIX_STORE::rotate(float angle, PIX_STORE* result, LONG_POINT* point, Boolean fit) {
    ENGINE_ROUTINE;
    const float a = normalisedAngle(angle);
    EXACT kind = EXACT::HALF;
    if (scale_ == 1 && isSet() && exactTurnOf(a, &kind))
        return exactInto(this, viewProcessedBBox(), this, true, result, kind, point);
    transformInto(this, result, point, LOC_ROTATE, [&](auto& stage, const u8* fill, LONG_POINT* p) {
        return rotateStage(stage, a, fit != FALSE, fill, p);
    });
}

void PIX_STORE::flip(float axis_angle, PIX_STORE* result, LONG_POINT* point) {
    ENGINE_ROUTINE;
    constexpr float d = FLIP_TOLERANCE;
    float r = 0.0f;
    const EXACT kind = flipKindOf(axis_angle, &r);
    if (scale_ == 1 && isSet() && std::fabs(r) < d)
        return exactInto(this, viewProcessedBBox(), this, true, result, kind, point);
    transformInto(this, result, point, LOC_FLIP_X, [&](auto& stage, const u8* fill, LONG_POINT* p) {
        if (!stage.exact(kind, p)) return false;
        return std::fabs(r) < d || rotateStage(stage, -2.0f * r, false, fill, p);
    });
}

bool PIX_STORE::flipPartExactly(float axis_angle, const BBOX& part, PIX_STORE* like, PIX_STORE* result,
                                LONG_POINT* point) {
    ENGINE_ROUTINE;
    float r = 0.0f;
    const EXACT kind = flipKindOf(axis_angle, &r);
    if (scale_ != 1 || !isSet() || !(std::fabs(r) < FLIP_TOLERANCE) || !holdsPart(this, part)) return false;
    exactInto(this, part, like, false, result, kind, point);
    return true;
}

bool PIX_STORE::rotatePartExactly(float angle, const BBOX& part, PIX_STORE* like, PIX_STORE* result,
                                  LONG_POINT* point) {
    ENGINE_ROUTINE;
    EXACT kind = EXACT::HALF;
    if (scale_ != 1 || !isSet() || !exactTurnOf(normalisedAngle(angle), &kind) || !holdsPart(this, part)) return false;
    exactInto(this, part, like, false, result, kind, point);
    return true;
}
