// The conversion of an offline picture's raster ops to full resolution,
// side by side with libvips, one thread each. An offline picture of
// 1024 x 768 recorded 200 clip ops (a grid of 20 x 10 rectangles, each op
// turned by a few degrees about its centre after it was drawn); the full
// picture is 4096 x 3072 (the top 3072 rows of the photo-like and the
// cut-out pictures of bench_pictures.h). Each round converts every op by 4
// (LOW_RES_RASTER_OP::scaleBy: history and shape scaled, the graphics
// replayed over the op's area, the full-resolution clip op made and its
// recorded turn replayed on it, which resamples its pixels); libvips does
// the resampling alone: vips_affine (bilinear) of the full picture by each
// op's turn over the same output area. The low-resolution ops are rebuilt
// before each of our rounds, outside the timed region.
//
// Outputs are compared first, op by op over the central half of each area
// (edges, which the two treat differently, left out), libvips's alpha set
// opaque as the clip op's copy sets it: "differ" (mean share), "max_diff"
// (largest), "psnr_db" (lowest), as in bench_agreement.h.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_pictures.h"
#include "bench_raster_capture.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/ops/low_res_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

constexpr int FACTOR = 4;
constexpr int LOW_W = 1024, LOW_H = 768;
constexpr int PH = LOW_H * FACTOR;  // the full picture: W x PH
constexpr int COLUMNS = 20, ROWS = 10;
constexpr int OPS = COLUMNS * ROWS;

void failNow(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

// Op i's rectangle on the offline picture and its turn (radians).
BBOX lowBoxOf(int i) {
    const int cw = LOW_W / COLUMNS, ch = LOW_H / ROWS;
    const int left = (i % COLUMNS) * cw + 4, top = (i / COLUMNS) * ch + 4;
    return BBOX(top, left, left + cw - 9, top + ch - 9);
}
float angleOf(int i) { return float(3 + i % 7) * std::numbers::pi_v<float> / 180.0f; }
FLOAT_POINT lowCentreOf(int i) {
    const BBOX b = lowBoxOf(i);
    return FLOAT_POINT(float(b.left + b.right) / 2.0f, float(b.top + b.bottom) / 2.0f);
}

// A recorded clip op of the offline picture: its rectangle, an empty list
// of graphics under it (the full picture's pixels are what it clips), then
// turned about its centre.
LOW_RES_CLIP_OP* recordedOp(int i, OP_RASTER_MGR* mgr) {
    auto* op = new LOW_RES_CLIP_OP;
    op->setLinksOwned(TRUE);
    op->setOwnRasterMgr(mgr);
    op->setOpRasterMgr(mgr);
    op->setOwnsGraphics(TRUE);
    op->setLinkAt(LOW_RES_RASTER_OP::GRAPHIC_LIST_LINK, GRAPHIC_LIST::create("bench"));
    const BBOX b = lowBoxOf(i);
    op->setAreaShape(RECTANGLE::create(LONG_POINT(b.left, b.top), LONG_POINT(b.right, b.bottom)));
    op->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK,
                  RECTANGLE::create(LONG_POINT(b.left, b.top), LONG_POINT(b.right, b.bottom)));
    op->rotate(angleOf(i), lowCentreOf(i));
    if (statusFailed()) failNow("glimmora");
    return op;
}

// The full-resolution op's turn as the matrix libvips applies: the
// recorded turn about the centre scaled by the conversion.
void matrixOf(int i, float m[3][3]) {
    const FLOAT_POINT lc = lowCentreOf(i);
    const float cx = lc.x * FACTOR, cy = lc.y * FACTOR;
    const float a = angleOf(i), c = std::cos(a), s = std::sin(a);
    const float r[3][3] = {{c, s, (1 - c) * cx - s * cy}, {-s, c, (1 - c) * cy + s * cx}, {0, 0, 1}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) m[y][x] = r[y][x];
}

void remapVsVips(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    const std::vector<u8>& source = sourcePicture(set).argb;
    const std::vector<u8> rows(source.begin(), source.begin() + std::ptrdiff_t(std::size_t(W) * PH * 4));
    std::unique_ptr<RASTER> display(storeOf(rows, RGBA8, PH));
    auto picture = std::make_unique<PICTURE>(W, PH);
    picture->setDisplayStore(display.get());
    session.setCurrentPicture(picture.get());
    OP_RASTER_MGR* mgr = nullptr;
    picture->viewOpRasterMgr(&mgr);
    const BBOX whole(0, 0, W - 1, PH - 1);

    std::vector<LOW_RES_CLIP_OP*> low(OPS, nullptr);
    std::vector<BRED_OP*> made(OPS, nullptr);
    auto dropAll = [&] {
        for (auto*& op : low) delete std::exchange(op, nullptr);
        for (auto*& op : made) delete std::exchange(op, nullptr);
    };
    auto ours = [&] {
        for (int i = 0; i < OPS; ++i) {
            low[i]->scaleBy(picture.get(), mgr, whole, float(FACTOR), float(FACTOR), LONG_POINT(0, 0), &made[i]);
            auto* op = dynamic_cast<RASTER_OP*>(made[i]);
            if (statusFailed() || !op) failNow("glimmora");
            GEOM_COMP* work = nullptr;
            op->viewWorkShape(&work);  // the pixels resampled through the turn
        }
    };

    VipsImage* vsrc = vips_image_new_from_memory(rows.data(), rows.size(), W, PH, 4, VIPS_FORMAT_UCHAR);
    std::vector<BBOX> areas(OPS);
    std::vector<void*> vips_out(OPS, nullptr);
    auto peer = [&] {
        for (int i = 0; i < OPS; ++i) {
            float m[3][3];
            matrixOf(i, m);
            VipsImage* out = vipsAffineOver(vsrc, m, areas[i]);
            if (!out) failNow("vips");
            std::size_t size = 0;
            vips_out[i] = vips_image_write_to_memory(out, &size);
            g_object_unref(out);
        }
    };
    auto dropPeer = [&] {
        for (void*& p : vips_out) g_free(std::exchange(p, nullptr));
    };
    auto restore = [&](bool our_turn) {
        if (our_turn) {
            dropAll();
            for (int i = 0; i < OPS; ++i) low[i] = recordedOp(i, mgr);
        } else {
            dropPeer();
        }
    };

    // Ours first: each op's area for libvips to cover too.
    restore(true);
    ours();
    std::vector<std::vector<u8>> pixels(OPS);
    for (int i = 0; i < OPS; ++i) pixels[i] = resampledPixels(static_cast<RASTER_OP*>(made[i]), &areas[i]);
    peer();
    Agreement worst;
    worst.psnr = 99;
    double differ = 0, out_pixels = 0;
    for (int i = 0; i < OPS; ++i) {
        const int w = areas[i].viewWidth(), h = areas[i].viewHeight();
        // The clip op takes its pixels opaque (its copy sets alpha, the
        // first byte, to full): libvips's alpha is set alike.
        auto* theirs = static_cast<u8*>(vips_out[i]);
        for (std::size_t p = 0; p < std::size_t(w) * h; ++p) theirs[p * 4] = 255;
        const Agreement a = agreement(pixels[i], w, h, theirs, w, h, 4, true);
        differ += a.differ / OPS;
        worst.largest = std::max(worst.largest, a.largest);
        worst.psnr = std::min(worst.psnr, a.psnr);
        out_pixels += double(w) * h;
    }
    worst.differ = differ;
    setAgreementCounters(state, worst);
    state.counters["ops"] = OPS;
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, ours, peer);
    report(state, t, "vips", out_pixels);
    dropAll();
    dropPeer();
    g_object_unref(vsrc);
    session.setCurrentPicture(nullptr);
    picture->setDisplayStore(nullptr);
}

const bool registered = [] {
    for (const DataSet set : {OPAQUE, LAYER})
        registerComparison(std::string("LowResRemap200OpsVsVipsAffine/") + dataSetName(set), remapVsVips, set);
    return true;
}();

}  // namespace
