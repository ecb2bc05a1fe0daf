// The raster op's transforms side by side with libvips, one thread each: an
// op holding a 4096 x 3072 capture (the top 3072 rows of the photo-like and
// the cut-out pictures of bench_pictures.h, kept in an in-memory raster) is
// turned by 10 degrees, scaled by 0.7, sheared by 0.2 and put in a fixed
// perspective quad; libvips does the same with vips_affine (bilinear) over
// the same output area, and with vips_mapim (bilinear) over an index image
// of the same preimages for the quad (made outside the timed region). Each
// round starts the op from its untransformed state (outside the timed
// region): the op resamples its raster through the whole matrix, as it
// does after any number of transforms.
//
// Outputs are compared first, over the central half (edges, which the two
// treat differently, left out): "differ", "max_diff", "psnr_db" as in
// bench_agreement.h.
//
// MoveBy rows: a move never resamples, so it takes the same time for a
// 4096 x 3072 capture and a 256 x 192 one (time per move, no peer).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_raster_capture.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_warp.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072;

enum class OP { ROTATE_10, SCALE_07, SHEAR_02, QUAD };

// The quad's matrix: picture units to picture units.
constexpr float QUAD_MATRIX[3][3] = {{0.9f, 0.12f, 40.0f}, {-0.05f, 0.95f, 60.0f}, {0.00004f, 0.00003f, 1.0f}};

void failNow(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

// The op's matrix for the transform (about the picture's centre).
void matrixOf(OP op, float m[3][3]) {
    const float cx = PW / 2.0f, cy = PH / 2.0f;
    setIdentity3x3(m);
    switch (op) {
        case OP::ROTATE_10: {
            const float a = 10.0f * std::numbers::pi_v<float> / 180.0f, c = std::cos(a), s = std::sin(a);
            const float r[3][3] = {{c, s, (1 - c) * cx - s * cy}, {-s, c, (1 - c) * cy + s * cx}, {0, 0, 1}};
            copy3x3(m, r);
            break;
        }
        case OP::SCALE_07: {
            const float r[3][3] = {{0.7f, 0, cx - 0.7f * cx}, {0, 0.7f, cy - 0.7f * cy}, {0, 0, 1}};
            copy3x3(m, r);
            break;
        }
        case OP::SHEAR_02: {
            const float r[3][3] = {{1, 0.2f, -0.2f * cy}, {0, 1, 0}, {0, 0, 1}};
            copy3x3(m, r);
            break;
        }
        case OP::QUAD: copy3x3(m, QUAD_MATRIX); break;
    }
}

void transform(RASTER_OP* op, OP which) {
    const FLOAT_POINT c(PW / 2.0f, PH / 2.0f);
    switch (which) {
        case OP::ROTATE_10: op->rotate(10.0f * std::numbers::pi_v<float> / 180.0f, c); break;
        case OP::SCALE_07: op->scale(0.7f, 0.7f, c); break;
        case OP::SHEAR_02: op->shear(0.2f, 0.0f, c); break;
        case OP::QUAD: op->perspective(QUAD_MATRIX); break;
    }
}

void transformVsVips(benchmark::State& state, DataSet set, OP which) {
    benchSession();
    const std::vector<u8>& src = sourcePicture(set).argb;
    std::unique_ptr<RASTER_OP> op = captureOp(src, PW, PH);
    auto untransformed = [&] { op->viewClipShape()->resetTransformMatrix(); };
    // Ours first: the output's area in picture units (its pixel (0, 0) at
    // the working shape's top-left) for libvips to cover too.
    untransformed();
    transform(op.get(), which);
    if (statusFailed()) failNow("glimmora");
    BBOX area;
    const std::vector<u8> ours = resampledPixels(op.get(), &area);

    float m[3][3];
    matrixOf(which, m);
    VipsImage* vsrc = vips_image_new_from_memory(src.data(), std::size_t(W) * PH * 4, PW, PH, 4, VIPS_FORMAT_UCHAR);
    std::vector<float> index_xy;
    VipsImage* index = which == OP::QUAD ? preimageIndex(m, area.left, area.top, area.viewWidth(),
                                                          area.viewHeight(), index_xy)
                                       : nullptr;
    void* vips_out = nullptr;
    std::size_t vips_size = 0;
    auto restore = [&](bool our_turn) {
        if (our_turn) {
            untransformed();
        } else {
            g_free(vips_out);
            vips_out = nullptr;
        }
    };
    auto peer = [&] {
        VipsImage* out = vipsWarpOver(vsrc, m, area, index);
        if (!out) failNow("vips");
        vips_out = vips_image_write_to_memory(out, &vips_size);
        g_object_unref(out);
    };
    auto our_side = [&] {
        transform(op.get(), which);
        if (statusFailed()) failNow("glimmora");
    };
    restore(false);
    peer();
    const Agreement a = agreement(ours, area.viewWidth(), area.viewHeight(), static_cast<const u8*>(vips_out),
                                  area.viewWidth(), area.viewHeight(), 4, true);
    setAgreementCounters(state, a);
    state.counters["width"] = area.viewWidth();
    state.counters["height"] = area.viewHeight();
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, our_side, peer);
    report(state, t, "vips", double(area.viewWidth()) * area.viewHeight());
    g_free(vips_out);
    if (index) g_object_unref(index);
    g_object_unref(vsrc);
}

// The time of one move of an op of the size (its working copies made
// first), over a thousand moves back and forth.
void moveBy(benchmark::State& state, int width, int height) {
    benchSession();
    std::unique_ptr<RASTER_OP> op = captureOp(sourcePicture(OPAQUE).argb, width, height);
    GEOM_COMP* work = nullptr;
    op->viewWorkShape(&work);
    constexpr int MOVES = 1000;
    std::vector<double> times;
    for (auto _ : state) {
        for (int round = 0; round < rounds(5); ++round) {
            const auto a = std::chrono::steady_clock::now();
            for (int i = 0; i < MOVES; ++i) op->moveBy(i % 2 ? -3.0f : 3.0f, i % 2 ? 2.0f : -2.0f);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count() / MOVES);
        }
        if (statusFailed()) failNow("glimmora");
    }
    state.counters["move_us"] = median(times) * 1e6;
}

const bool registered = [] {
    const std::pair<const char*, OP> ops[] = {{"Rotate10VsVipsAffine", OP::ROTATE_10},
                                              {"Scale07VsVipsAffine", OP::SCALE_07},
                                              {"Shear02VsVipsAffine", OP::SHEAR_02},
                                              {"QuadVsVipsMapim", OP::QUAD}};
    for (const DataSet set : {OPAQUE, LAYER}) {
        for (const auto& [name, op] : ops)
            registerComparison(std::string("RasterOp") + name + "/" + dataSetName(set), transformVsVips, set, op);
    }
    registerComparison("RasterOpMoveBy/4096x3072", moveBy, PW, PH);
    registerComparison("RasterOpMoveBy/256x192", moveBy, 256, 192);
    return true;
}();

}  // namespace
