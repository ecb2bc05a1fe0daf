// Mask set operations, turns and polygon fills on 10,000 x 10,000 masks,
// side by side with pixman (booleans, turns) and cairo (the polygon fill):
//
// 1. union, difference and overlap of two masks (PIX_MAP::plus, minus,
//    intersect, each making a new mask) against pixman compositing the one
//    image onto a copy of the other with ADD, OUT_REVERSE and IN, on a1
//    images (bits, like ours) and on a8 images (one byte a pixel);
// 2. a quarter turn (__rotateBy90) and a 0.3 rad rotation (__rotate, three
//    shears) against pixman's nearest-pixel transform of an a8 image;
// 3. a random 1,000-vertex polygon filled into an empty mask (operator =,
//    the fill at pixel centres) against cairo filling it even-odd without
//    antialiasing into an A8 surface.
//
// Masks: "cutout", the feathered cut-out selection of bench_pictures.h
// scaled up to 10,000 x 10,000 and cut at half opacity (the second operand
// is the same selection turned a quarter, so they overlap in part); "noise",
// uniform random bits (half set).
//
// Outputs are compared first: "differ" is the share of the pixels that
// differ (the booleans and the quarter turn must be exact; the rotation is
// sampled differently by the two sides, so only its pixel counts are set
// side by side: ours keeps every pixel). Times are medians of interleaved
// rounds (GLIMMORA_BENCH_ROUNDS, default 3); ratio = peer time / our time.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

constexpr int N = 10000;
constexpr std::size_t AREA = std::size_t(N) * N;

using Bytes = std::vector<u8>;

enum class SOURCE { CUTOUT, NOISE };
const char* sourceName(SOURCE s) { return s == SOURCE::CUTOUT ? "cutout" : "noise"; }

// The operand masks as bytes (0 or 1); the second is the first turned.
Bytes operand(SOURCE s, int which) {
    Bytes out(AREA);
    if (s == SOURCE::NOISE) {
        std::mt19937_64 rng(11 + which);
        for (std::size_t i = 0; i < AREA; i += 64) {
            const std::uint64_t r = rng();
            for (std::size_t k = 0; k < 64 && i + k < AREA; ++k) out[i + k] = (r >> k) & 1;
        }
        return out;
    }
    const std::vector<u8>& m = maskPicture(LAYER);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int u = which ? N - 1 - y : x, v = which ? x : y;
            const int sx = static_cast<int>(std::int64_t{u} * W / N), sy = static_cast<int>(std::int64_t{v} * H / N);
            out[std::size_t(y) * N + x] = m[std::size_t(sy) * W + sx] >= 128;
        }
    return out;
}

void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, statusFailed() ? statusMessage() : "failed");
    std::abort();
}

std::unique_ptr<PIX_MAP> maskOf(const Bytes& b) {
    auto mask = std::make_unique<PIX_MAP>(nullptr);
    const BBOX box(0, 0, N - 1, N - 1);
    const BBOX rb = PIX_MAP::rowBBoxFor(box);
    BIT_ROW_ARRAY* rows = PIX_MAP::newRows(PIX_MAP::wordsFor(box), N, nullptr, "bench");
    if (!rows) fail("rows");
    for (int y = 0; y < N; ++y) {
        std::uint32_t* w = rows->viewRow(static_cast<std::uint32_t>(y))->viewWords();
        for (int x = 0; x < N; ++x)
            if (b[std::size_t(y) * N + x]) w[(x - rb.left) >> 5] |= 0x80000000u >> ((x - rb.left) & 31);
    }
    mask->_setRows(rows, rb, box, FALSE);
    mask->_updateBBox();
    return mask;
}

// The mask's pixels over (0, 0) .. (N - 1, N - 1) as bytes.
Bytes bytesOf(PIX_MAP* mask) {
    Bytes out(AREA, 0);
    const BBOX rb = mask->viewRowBBox();
    PIX_MAP::forEachRun(mask->viewRows(), [&](std::int32_t r, std::int32_t start, std::int32_t length) {
        const int y = rb.top + r;
        if (y < 0 || y >= N) return;
        for (int c = start; c < start + length; ++c) {
            const int x = rb.left + c;
            if (x >= 0 && x < N) out[std::size_t(y) * N + x] = 1;
        }
    });
    return out;
}

// pixman images of the bytes: a1 (least significant bit first within each
// 32-bit word, as pixman keeps it on this machine) or a8 (0 or 255).
struct PixmanMask {
    std::vector<std::uint32_t> bits;
    pixman_image_t* image = nullptr;
    int stride = 0;
    bool a1 = true;

    PixmanMask(const Bytes& b, bool one_bit) : a1(one_bit) {
        stride = a1 ? (N + 31) / 32 * 4 : (N + 3) / 4 * 4;
        bits.assign(std::size_t(stride / 4) * N, 0);
        fill(b);
        image = pixman_image_create_bits(a1 ? PIXMAN_a1 : PIXMAN_a8, N, N, bits.data(), stride);
    }
    ~PixmanMask() { pixman_image_unref(image); }
    void fill(const Bytes& b) {
        std::fill(bits.begin(), bits.end(), 0);
        auto* bytes = reinterpret_cast<u8*>(bits.data());
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                if (!b[std::size_t(y) * N + x]) continue;
                if (a1) bits[std::size_t(y) * (stride / 4) + (x >> 5)] |= 1u << (x & 31);
                else bytes[std::size_t(y) * stride + x] = 255;
            }
    }
    bool at(int x, int y) const {
        if (a1) return (bits[std::size_t(y) * (stride / 4) + (x >> 5)] >> (x & 31)) & 1;
        return reinterpret_cast<const u8*>(bits.data())[std::size_t(y) * stride + x] != 0;
    }
};

double differ(const Bytes& ours, const PixmanMask& theirs) {
    std::size_t n = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) n += (ours[std::size_t(y) * N + x] != 0) != theirs.at(x, y);
    return double(n) / double(AREA);
}

void loadNote(benchmark::State& state) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_avg"] = load[0];
}

// ----- 1. Booleans

enum class SET_OP { UNION, DIFFERENCE, OVERLAP };

void booleanVsPixman(benchmark::State& state, SOURCE source, SET_OP op, bool a1) {
    benchSession();
    const Bytes a = operand(source, 0), b = operand(source, 1);
    std::unique_ptr<PIX_MAP> ma = maskOf(a), mb = maskOf(b);
    PixmanMask pa(a, a1), pb(b, a1), dest(a, a1);
    const pixman_op_t pop = op == SET_OP::UNION ? PIXMAN_OP_ADD : op == SET_OP::DIFFERENCE ? PIXMAN_OP_OUT_REVERSE
                                                                                         : PIXMAN_OP_IN;
    std::unique_ptr<GEOM_COMP> result;
    auto restore = [&](bool ours) {
        if (ours) result.reset();
        else std::memcpy(dest.bits.data(), pa.bits.data(), pa.bits.size() * 4);
    };
    auto ours = [&] {
        GEOM_COMP* r = nullptr;
        if (op == SET_OP::UNION) ma->plus(*mb, &r);
        else if (op == SET_OP::DIFFERENCE) ma->minus(*mb, &r);
        else ma->intersect(*mb, &r);
        if (statusFailed() || !r) fail("glimmora");
        result.reset(r);
    };
    auto peer = [&] { pixman_image_composite32(pop, pb.image, nullptr, dest.image, 0, 0, 0, 0, 0, 0, N, N); };
    restore(true);
    ours();
    restore(false);
    peer();
    state.counters["differ"] = differ(bytesOf(static_cast<PIX_MAP*>(result.get())), dest);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(3), restore, ours, peer);
    report(state, t, a1 ? "pixman_a1" : "pixman_a8", double(AREA));
    loadNote(state);
}

// ----- 2. Turns

void turnVsPixman(benchmark::State& state, SOURCE source, float angle) {
    benchSession();
    const Bytes a = operand(source, 0);
    std::unique_ptr<PIX_MAP> mask;
    PixmanMask src(a, false);
    const bool quarter = std::fabs(angle - 1.5707964f) < 1e-6f;
    // pixman maps destination pixels back into the source: the inverse turn
    // about the centre, the destination as large as the turned square.
    const double c = std::cos(angle), s = std::sin(angle);
    const int side = quarter ? N : static_cast<int>(std::ceil(N * (std::fabs(c) + std::fabs(s)))) + 2;
    const double half = N / 2.0, dhalf = side / 2.0;
    pixman_transform_t tr;
    pixman_transform_init_identity(&tr);
    // source = R^-1 (dest - dhalf) + half; our quarter turn sends (x, y) to
    // (h - 1 - y, x), so dest (X, Y) reads source (Y, N - 1 - X).
    if (quarter) {
        pixman_transform_init_identity(&tr);
        tr.matrix[0][0] = 0;
        tr.matrix[0][1] = pixman_double_to_fixed(1);
        tr.matrix[0][2] = 0;
        tr.matrix[1][0] = pixman_double_to_fixed(-1);
        tr.matrix[1][1] = 0;
        tr.matrix[1][2] = pixman_double_to_fixed(N);
    } else {
        tr.matrix[0][0] = pixman_double_to_fixed(c);
        tr.matrix[0][1] = pixman_double_to_fixed(s);
        tr.matrix[0][2] = pixman_double_to_fixed(half - c * dhalf - s * dhalf);
        tr.matrix[1][0] = pixman_double_to_fixed(-s);
        tr.matrix[1][1] = pixman_double_to_fixed(c);
        tr.matrix[1][2] = pixman_double_to_fixed(half + s * dhalf - c * dhalf);
    }
    pixman_image_set_transform(src.image, &tr);
    pixman_image_set_filter(src.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    std::vector<std::uint32_t> dest_bits(std::size_t((side + 3) / 4) * side);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8, side, side, dest_bits.data(), (side + 3) / 4 * 4);
    auto restore = [&](bool ours) {
        if (ours) mask = maskOf(a);
        else std::fill(dest_bits.begin(), dest_bits.end(), 0);
    };
    auto ours = [&] {
        if (quarter) mask->__rotateBy90();
        else mask->__rotate(angle);
        if (statusFailed()) fail("glimmora");
    };
    auto peer = [&] { pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dest, 0, 0, 0, 0, 0, 0, side, side); };
    restore(true);
    const BBOX tight = mask->viewStoredBBox();
    ours();
    restore(false);
    peer();
    std::int64_t theirs = 0, given = 0;
    for (std::size_t i = 0; i < dest_bits.size() * 4; ++i) theirs += reinterpret_cast<const u8*>(dest_bits.data())[i] != 0;
    for (u8 v : a) given += v;
    state.counters["pixels_in"] = double(given);
    state.counters["glimmora_pixels"] = double(mask->viewPixelCount());
    state.counters["pixman_pixels"] = double(theirs);
    if (quarter) {
        // Exact: both turned the same way.
        PixmanMask view(Bytes(AREA, 0), false);
        std::memcpy(view.bits.data(), dest_bits.data(), std::min(view.bits.size(), dest_bits.size()) * 4);
        // Ours turned the tight box: (x, y) went to (bottom - y, x - left)
        // where pixman's turn of the square put it at (N - 1 - y, x).
        mask->moveTo(N - 1 - tight.bottom, tight.left);
        state.counters["differ"] = differ(bytesOf(mask.get()), view);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(3), restore, ours, peer);
    report(state, t, "pixman_a8", double(AREA));
    loadNote(state);
    pixman_image_unref(dest);
}

// ----- 3. Polygon fill

std::vector<FLOAT_POINT> randomPolygon(int count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> r(0.25f * N, 0.49f * N);
    std::vector<FLOAT_POINT> p;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * (i + 0.5f) / count;
        const float d = r(rng);
        p.emplace_back(N / 2.0f + d * std::cos(a) + 0.13f, N / 2.0f + d * std::sin(a) + 0.29f);
    }
    return p;
}

void fillVsCairo(benchmark::State& state) {
    benchSession();
    const std::vector<FLOAT_POINT> poly = randomPolygon(1000);
    std::unique_ptr<POLYSTR> shape(POLYSTR::create(TRUE, poly.data(), static_cast<std::int32_t>(poly.size())));
    std::unique_ptr<PIX_MAP> mask;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, N, N);
    auto restore = [&](bool ours) {
        if (ours) {
            mask = std::make_unique<PIX_MAP>(nullptr);
        } else {
            cairo_surface_flush(surface);
            std::memset(cairo_image_surface_get_data(surface), 0,
                        std::size_t(cairo_image_surface_get_stride(surface)) * N);
            cairo_surface_mark_dirty(surface);
        }
    };
    auto ours = [&] {
        *mask = *shape;
        if (statusFailed()) fail("glimmora");
    };
    auto peer = [&] {
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr, poly[0].x, poly[0].y);
        for (std::size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr, poly[i].x, poly[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    };
    restore(true);
    ours();
    restore(false);
    peer();
    {
        const Bytes got = bytesOf(mask.get());
        const u8* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        std::size_t n = 0, set = 0;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const bool theirs = data[std::size_t(y) * stride + x] != 0;
                n += (got[std::size_t(y) * N + x] != 0) != theirs;
                set += theirs;
            }
        state.counters["differ"] = double(n) / double(AREA);
        state.counters["cairo_pixels"] = double(set);
    }
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(3), restore, ours, peer);
    report(state, t, "cairo", double(AREA));
    loadNote(state);
    cairo_surface_destroy(surface);
}

const bool registered = [] {
    const std::pair<const char*, SET_OP> ops[] = {
        {"Union", SET_OP::UNION}, {"Difference", SET_OP::DIFFERENCE}, {"Overlap", SET_OP::OVERLAP}};
    for (SOURCE s : {SOURCE::CUTOUT, SOURCE::NOISE}) {
        for (const auto& [name, op] : ops)
            for (bool a1 : {true, false})
                registerComparison(std::string("Mask") + name + (a1 ? "VsPixmanA1/" : "VsPixmanA8/") + sourceName(s),
                                   booleanVsPixman, s, op, a1);
        registerComparison(std::string("MaskQuarterTurnVsPixmanA8/") + sourceName(s), turnVsPixman, s, 1.5707964f);
        registerComparison(std::string("MaskRotate0.3VsPixmanA8/") + sourceName(s), turnVsPixman, s, 0.3f);
    }
    registerComparison("MaskPolygonFillVsCairo/1000_vertices", fillVsCairo);
    return true;
}();

}  // namespace
