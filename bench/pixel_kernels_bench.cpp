// Pixel kernels side by side with their peers, on the three pictures of
// bench_pictures.h (random, layer, opaque), one thread, 4096 x 4096.
//
// 1. Compositing against pixman: the engine's block cells of RGBA8 onto RGBA8
//    against pixman on a8r8g8b8 images of the same pixels (each side in its
//    own layout: the engine's RGBA8 is the bytes A, R, G, B, pixman's a native
//    32-bit word):
//      OP_OVER               PIXMAN_OP_OVER
//      OP_OVER_OPACITY v=128  PIXMAN_OP_OVER with a solid mask of alpha 128
//      OP_MASK               PIXMAN_OP_IN_REVERSE   (D x Sa)
//      OP_MASK_OUT           PIXMAN_OP_OUT_REVERSE  (D x (1 - Sa))
//    Before timing, both results are compared: `differ` is the share of
//    pixels that differ, `max_diff` the largest byte difference. Expected:
//    OVER differs only where the source alpha is 1 (the engine leaves those
//    destinations); the others also round differently (the engine truncates
//    or rounds its own way, pixman rounds each product), by at most one level.
// 2. Point operations against memcpy of the same bytes: every block cell of
//    the copy, scale, opacity, fill and load families of the RGBA8 and CMYKA8
//    rows (value 128, one colour for the fills) against memcpy of a picture
//    of the same size; ratio = memcpy time / kernel time.
// 3. RGB to HSV bytes: the run converter RGBA8 -> HSVA8 against a plain loop
//    of the same formula with ordinary divisions.
// Each comparison prints the medians of interleaved rounds and the ratio with
// its spread (bench_pictures.h); destinations are restored outside the timing.
// The kernels run on the widest row pass the processor has (AVX-512, AVX2 or
// baseline); GLIMMORA_KERNEL_PASS=avx512 (without the VBMI byte permutes), =avx2
// or =baseline picks a narrower one, so that runs of the passes can be compared.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "engine/pixels/kernels/kernel_walk.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace {

using namespace benchpics;

// The row pass GLIMMORA_KERNEL_PASS asks for, set before the first kernel
// runs (the processor's choice is made while the engine starts).
void chooseRowPass() {
    static const bool chosen = [] {
        if (const char* pass = std::getenv("GLIMMORA_KERNEL_PASS")) {
            const std::string name = pass;
            if (name == "avx512" || name == "avx2" || name == "baseline") pixkern::useBytePermutes = false;
            if (name == "avx2" || name == "baseline") pixkern::useWidestVectors = false;
            if (name == "baseline") pixkern::useWideVectors = false;
        }
        std::fprintf(stderr, "pixel kernels: %s row pass\n",
                     pixkern::useBytePermutes    ? "AVX-512 with VBMI"
                     : pixkern::useWidestVectors ? "AVX-512"
                     : pixkern::useWideVectors ? "AVX2"
                                               : "baseline");
        return true;
    }();
    (void)chosen;
}

// ---- compositing against pixman ----------------------------------------------------------

struct Composite {
    PIX_OP op;
    pixman_op_t peer;
    int value;  // 0: no mask; otherwise a solid mask of this alpha
    const char* name;
};

const Composite COMPOSITES[] = {
    {OP_OVER, PIXMAN_OP_OVER, 0, "OP_OVER"},
    {OP_OVER_OPACITY, PIXMAN_OP_OVER, 128, "OP_OVER_OPACITY"},
    {OP_MASK, PIXMAN_OP_IN_REVERSE, 0, "OP_MASK"},
    {OP_MASK_OUT, PIXMAN_OP_OUT_REVERSE, 0, "OP_MASK_OUT"},
};

void compositeVsPixman(benchmark::State& state, Composite c, DataSet set) {
    chooseRowPass();
    const Picture& src = sourcePicture(set);
    const Picture& dst0 = destinationPicture(set);
    std::vector<u8> dst = dst0.argb;
    std::vector<std::uint32_t> psrc = toWords(src.argb), pdst0 = toWords(dst0.argb), pdst = pdst0;
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, psrc.data(), W * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, pdst.data(), W * 4);
    pixman_image_t* mask = nullptr;
    if (c.value) {
        const pixman_color_t alpha{0, 0, 0, std::uint16_t(c.value * 257)};
        mask = pixman_image_create_solid_fill(&alpha);
    }
    const BlockKernel kernel = blockOpTable[pixOpIndex(RGBA8, RGBA8, c.op)];
    auto ours = [&] { kernel(src.argb.data(), dst.data(), c.value, nullptr, H, W, W * 4, 4, W * 4, 4, 0); };
    auto peer = [&] { pixman_image_composite32(c.peer, ps, mask, pd, 0, 0, 0, 0, 0, 0, W, H); };
    auto restore = [&](bool our_turn) {
        if (our_turn) std::memcpy(dst.data(), dst0.argb.data(), dst.size());
        else std::memcpy(pdst.data(), pdst0.data(), pdst.size() * 4);
    };

    // The outputs first.
    restore(true);
    restore(false);
    ours();
    peer();
    std::size_t differ = 0;
    int max_diff = 0;
    for (std::size_t i = 0; i < PIXELS; ++i) {
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            const int theirs = int(pdst[i] >> (24 - 8 * k) & 255), mine = dst[i * 4 + k];
            const int d = std::abs(theirs - mine);
            any |= d != 0;
            max_diff = std::max(max_diff, d);
        }
        differ += any;
    }

    SideBySide t;
    for (auto _ : state) t = interleave(rounds(11), restore, ours, peer);
    report(state, t, "pixman", double(PIXELS));
    state.counters["differ"] = double(differ) / double(PIXELS);
    state.counters["max_diff"] = max_diff;
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
}

// ---- point operations against memcpy -------------------------------------------------------

struct Point {
    PIX_OP op;
    const char* name;
};

const Point POINTS[] = {
    {OP_COPY_COLOR, "OP_COPY_COLOR"},
    {OP_COPY, "OP_COPY"},
    {OP_SCALE, "OP_SCALE"},
    {OP_COPY_IN, "OP_COPY_IN"},
    {OP_COPY_OUT, "OP_COPY_OUT"},
    {OP_FILL, "OP_FILL"},
    {OP_FILL_IN, "OP_FILL_IN"},
    {OP_FILL_OUT, "OP_FILL_OUT"},
    {OP_COPY_OPACITY, "OP_COPY_OPACITY"},
    {OP_COPY_OPACITY_IN, "OP_COPY_OPACITY_IN"},
    {OP_COPY_OPACITY_OUT, "OP_COPY_OPACITY_OUT"},
    {OP_FILL_OPACITY, "OP_FILL_OPACITY"},
    {OP_FILL_OPACITY_IN, "OP_FILL_OPACITY_IN"},
    {OP_FILL_OPACITY_OUT, "OP_FILL_OPACITY_OUT"},
    {OP_LOAD_IN, "OP_LOAD_IN"},
    {OP_LOAD_COLOR_IN, "OP_LOAD_COLOR_IN"},
    {OP_LOAD_COLOR_OUT, "OP_LOAD_COLOR_OUT"},
    {OP_LOAD_IN_OPACITY, "OP_LOAD_IN_OPACITY"},
    {OP_LOAD_COLOR_IN_OPACITY, "OP_LOAD_COLOR_IN_OPACITY"},
    {OP_LOAD_COLOR_OUT_OPACITY, "OP_LOAD_COLOR_OUT_OPACITY"},
};

// A picture's bytes in the pixel type (RGBA8 as it is, CMYKA8 converted), kept.
const std::vector<u8>& typed(const Picture& p, Otype type) {
    if (type == RGBA8) return p.argb;
    static std::map<const Picture*, std::unique_ptr<std::vector<u8>>> cmyka;
    auto& slot = cmyka[&p];
    if (!slot) slot = std::make_unique<std::vector<u8>>(toCmyka(p));
    return *slot;
}

void pointVsMemcpy(benchmark::State& state, Otype type, Point p, DataSet set) {
    chooseRowPass();
    const int n = pixBytesPerPixel[type];
    const std::vector<u8>& src = typed(sourcePicture(set), type);
    const std::vector<u8>& dst0 = typed(destinationPicture(set), type);
    std::vector<u8> dst = dst0, copy = dst0;
    const u8 colour[5] = {200, 180, 90, 30, 10};
    const BlockKernel kernel = blockOpTable[pixOpIndex(type, type, p.op)];
    auto ours = [&] { kernel(src.data(), dst.data(), 128, colour, H, W, W * n, n, W * n, n, 0); };
    auto peer = [&] { std::memcpy(copy.data(), src.data(), copy.size()); };
    auto restore = [&](bool our_turn) {
        std::vector<u8>& target = our_turn ? dst : copy;
        std::memcpy(target.data(), dst0.data(), target.size());
    };
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(11), restore, ours, peer);
    report(state, t, "memcpy", double(PIXELS));
}

// ---- RGB to HSV ----------------------------------------------------------------------------

// The plain loop: the byte formula of RGB to HSV with ordinary divisions.
void plainRgbToHsv(const u8* in, u8* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 4) {
        const int r = in[1], g = in[2], b = in[3];
        int v = r > g ? r : g;
        if (b > v) v = b;
        int mn = r < g ? r : g;
        if (b < mn) mn = b;
        const int d = v - mn;
        int h = 0, s = 0;
        if (v != 0 && d != 0) {
            s = d * 100 / v;
            if (s != 0) {
                if (v == r) {
                    h = (g - b) * 60 / d;
                    if (h < 0) h += 360;
                } else if (v == g) {
                    h = (b - r) * 60 / d + 120;
                } else {
                    h = (r - g) * 60 / d + 240;
                }
            }
        }
        out[1] = u8(h * 255 / 360);
        out[2] = u8(s * 255 / 100);
        out[3] = u8(v);
    }
}

void rgbToHsvVsPlainLoop(benchmark::State& state, DataSet set) {
    const Picture& src = sourcePicture(set);
    std::vector<u8> a(PIXELS * 4), b(PIXELS * 4);
    const RunConvertFn run = runConvertTable[RGBA8 * 15 + HSVA8];
    // Rows of the run converter (its count is one row's pixels).
    auto ours = [&] {
        for (int y = 0; y < H; ++y) run(&src.argb[std::size_t(y) * W * 4], &a[std::size_t(y) * W * 4], W);
    };
    auto peer = [&] { plainRgbToHsv(src.argb.data(), b.data(), PIXELS); };
    ours();
    peer();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < PIXELS; ++i) differ += std::memcmp(&a[i * 4 + 1], &b[i * 4 + 1], 3) != 0;
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(11), [](bool) {}, ours, peer);
    report(state, t, "plain", double(PIXELS));
    state.counters["differ"] = double(differ) / double(PIXELS);
}

const bool registered = [] {
    for (DataSet set : DATA_SETS) {
        for (const Composite& c : COMPOSITES) {
            registerComparison(std::string("CompositeVsPixman/") + c.name + "/" + dataSetName(set), compositeVsPixman, c,
                               set);
        }
    }
    for (DataSet set : DATA_SETS) {
        for (Otype type : {RGBA8, CMYKA8}) {
            for (const Point& p : POINTS) {
                registerComparison(std::string("PointVsMemcpy/") + (type == RGBA8 ? "RGBA8/" : "CMYKA8/") + p.name + "/" +
                                       dataSetName(set),
                                   pointVsMemcpy, type, p, set);
            }
        }
    }
    for (DataSet set : DATA_SETS) {
        registerComparison(std::string("RgbToHsvVsPlainLoop/") + dataSetName(set), rgbToHsvVsPlainLoop, set);
    }
    return true;
}();

}  // namespace
