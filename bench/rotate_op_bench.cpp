// The rotate op.
//
// RotateDrag/500: a rotate gesture over 500 selected lenses through the edit
// controller: the press (the selection gathered, the outline shown), 40
// drag events (the outline and the radius line turned; each timed, median
// and largest printed in ms, target under 2 ms) and the release (every lens
// turned with its region). No peer.
//
// RotateLensVsVipsAffine: the complete step of the rotate op (performOn: the
// outline, the lens's shape turned, its raster op holding a 4096 x 3072
// capture resampled through its matrix) on one lens, beside libvips turning
// the same capture by vips_affine (bilinear, one thread) over the same
// output area. Each round starts from the untransformed lens and op
// (outside the timed region). Outputs are compared first over the central
// half, as in raster_op_transform_bench.cpp.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072;

void failNow(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, who[0] == 'v' ? vips_error_buffer() : statusMessage());
    std::abort();
}

double msSince(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

void rotateDrag(benchmark::State& state, int lens_count) {
    SESSION& session = benchSession();
    std::vector<double> drags, presses, releases;
    for (auto _ : state) {
        for (int round = 0; round < rounds(3); ++round) {
            PICTURE picture(2048, 2048);
            Q418_CANVAS canvas;
            BRED bred(&picture);
            bred.setCanvas(&canvas);
            ROTATE_OP* rotate = nullptr;
            session.viewRotateOp(&rotate);
            session.setCurrentPicture(&picture);
            session.setCurrentBred(&bred);
            session.setCurrentTool(rotate);
            for (int i = 0; i < lens_count; ++i) {
                const std::int32_t x = 100 + (i % 25) * 70, y = 100 + (i / 25) * 80;
                LENS* lens = nullptr;
                picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x + 40 + i % 7, y + 30)),
                                               "bench"),
                                &lens);
                if (!lens) failNow("glimmora");
                picture.viewSelection()->addLens(lens, FALSE);
            }
            auto send = [&](auto event, double degrees) {
                const double a = degrees * std::numbers::pi / 180.0;
                event.position = FLOAT_POINT(static_cast<float>(1000 + 600 * std::cos(a)),
                                             static_cast<float>(900 + 600 * std::sin(a)));
                bred.handleEvent(event);
                if (statusFailed()) failNow("glimmora");
            };
            auto t = std::chrono::steady_clock::now();
            send(DOWN_EVENT(), 0);
            presses.push_back(msSince(t));
            for (int step = 1; step <= 40; ++step) {
                t = std::chrono::steady_clock::now();
                send(DRAG_EVENT(), step * 1.5);
                drags.push_back(msSince(t));
            }
            t = std::chrono::steady_clock::now();
            send(UP_EVENT(), 60);
            releases.push_back(msSince(t));
            session.setCurrentTool(nullptr);
            session.setCurrentBred(nullptr);
            session.setCurrentPicture(nullptr);
        }
    }
    std::sort(drags.begin(), drags.end());
    state.counters["drag_ms_median"] = median(drags);
    state.counters["drag_ms_max"] = drags.back();
    state.counters["press_ms"] = median(presses);
    state.counters["release_ms"] = median(releases);
    std::printf("RotateDrag/%d: outline update per drag event %.4f ms median, %.4f ms largest (target < 2 ms)\n",
                lens_count, median(drags), drags.back());
}

void rotateLensVsVips(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    session.setImageClipAlertShown(FALSE);  // nobody to ask
    const std::vector<u8>& src = sourcePicture(set).argb;
    PICTURE picture(PW, PH);
    BRED bred(&picture);
    std::unique_ptr<RASTER_OP> owned = captureOp(src, PW, PH);
    RASTER_OP* op = owned.get();
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(PW, PH)));
    std::unique_ptr<REGION> region(REGION::create(shape.get(), "bench"));
    auto lens = std::make_unique<LENS>(region.get(), nullptr);
    lens->viewOpList()->addAtEnd(owned.release());
    op->setParent(lens.get());
    picture.viewSelection()->addLens(lens.get(), FALSE);
    ROTATE_OP rotate;
    // The lens turns 10 degrees anticlockwise, its op 10 degrees the other
    // way about the centre, as raster_op_transform_bench.cpp turns the op.
    rotate.setAngleDegrees(-10);
    auto untransformed = [&] {
        shape->setCorners(LONG_POINT(0, 0), LONG_POINT(PW, PH));
        shape->resetTransformMatrix();
        region->noteShapeRotate(0.0f, FLOAT_POINT(0, 0));
        op->viewClipShape()->resetTransformMatrix();
    };
    auto our_side = [&] {
        rotate.performOn(&bred);
        if (statusFailed()) failNow("glimmora");
    };
    untransformed();
    our_side();
    BBOX area;
    const std::vector<u8> ours = resampledPixels(op, &area);

    const float a = 10.0f * std::numbers::pi_v<float> / 180.0f, c = std::cos(a), s = std::sin(a);
    const float cx = PW / 2.0f, cy = PH / 2.0f;
    const float m[2][3] = {{c, s, (1 - c) * cx - s * cy}, {-s, c, (1 - c) * cy + s * cx}};
    VipsImage* vsrc = vips_image_new_from_memory(src.data(), std::size_t(W) * PH * 4, PW, PH, 4, VIPS_FORMAT_UCHAR);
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
        VipsImage* out = vipsAffineOver(vsrc, m, area);
        if (!out) failNow("vips");
        vips_out = vips_image_write_to_memory(out, &vips_size);
        g_object_unref(out);
    };
    restore(false);
    peer();
    const Agreement agreed = agreement(ours, area.viewWidth(), area.viewHeight(), static_cast<const u8*>(vips_out),
                                       area.viewWidth(), area.viewHeight(), 4, true);
    setAgreementCounters(state, agreed);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, our_side, peer);
    report(state, t, "vips", double(area.viewWidth()) * area.viewHeight());
    g_free(vips_out);
    g_object_unref(vsrc);
    picture.viewSelection()->clear(FALSE);
    lens.reset();
}

const bool registered = [] {
    registerComparison("RotateDrag/500", rotateDrag, 500);
    for (const DataSet set : {OPAQUE, LAYER})
        registerComparison(std::string("RotateLensVsVipsAffine/") + dataSetName(set), rotateLensVsVips, set);
    return true;
}();

}  // namespace
