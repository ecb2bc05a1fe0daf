// The rotate op.
//
// RotateDrag/500: a rotate gesture over 500 selected lenses through the edit
// controller: the press (the selection gathered, the outline shown), 40
// drag events (the outline and the radius line turned; each timed, median
// and largest printed in ms, target under 2 ms) and the release (every lens
// turned with its region). No peer.
//
// RotateLensVsVipsAffine, ScaleLensVsVipsAffine, FlipLensVsVipsAffine,
// ShearLensVsVipsAffine, PerspectiveLensVsVipsMapim: the complete step of
// the op (performOn: the outline, the lens's shape transformed, its raster
// op holding a 4096 x 3072 capture resampled through its matrix) on one
// lens: a turn by 10 degrees, a scale by 0.7 x 0.8, a mirror top to bottom,
// a shear by 0.2 and a mild keystone. Beside it libvips maps the same
// capture through the matrix the op ends with (vips_affine; vips_mapim over
// an index image of the preimages, made outside the timed region, for the
// keystone; bilinear, one thread) over the same output area. Each round
// starts from the untransformed lens and op (outside the timed region).
// Outputs are compared first over the central half, as in
// raster_op_transform_bench.cpp.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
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
#include "bench_pictures.h"
#include "bench_raster_capture.h"
#include "bench_session.h"
#include "bench_warp.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/perspective_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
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

// The complete steps beside libvips: the transform op of the row, set up
// as its dialog sets it.
enum class STEP { ROTATE, SCALE, FLIP, SHEAR, PERSPECTIVE };

// A mild keystone about the capture: picture units to picture units.
constexpr float KEYSTONE[3][3] = {{0.95f, 0.05f, 30.0f}, {-0.04f, 0.97f, 50.0f}, {0.00002f, 0.00001f, 1.0f}};

std::unique_ptr<TRANSFORM_OP> stepOp(STEP step) {
    switch (step) {
        case STEP::SCALE: {
            auto op = std::make_unique<SCALE_OP>();
            op->setFactors(0.7f, 0.8f);
            return op;
        }
        case STEP::FLIP: {
            // The mirror of a press without motion: top to bottom.
            auto op = std::make_unique<FLIP_OP>();
            op->setFlipAngle(0.0f);
            return op;
        }
        case STEP::SHEAR: {
            auto op = std::make_unique<SHEAR_OP>();
            op->setShearFactors(0.2f, 0.0f);
            return op;
        }
        case STEP::PERSPECTIVE: {
            auto op = std::make_unique<PERSPECTIVE_OP>();
            op->setMatrix(KEYSTONE);
            return op;
        }
        default: {
            // The lens turns 10 degrees anticlockwise, its op 10 degrees the
            // other way about the centre, as raster_op_transform_bench.cpp
            // turns the op.
            auto op = std::make_unique<ROTATE_OP>();
            op->setAngleDegrees(-10);
            return op;
        }
    }
}

// The complete step of a transform op (performOn: the outline, the lens's
// shape transformed, its raster op holding a 4096 x 3072 capture resampled
// through its matrix) on one lens, beside libvips mapping the same capture
// through the matrix the op ends with (vips_affine, or vips_mapim over an
// index image made outside the timed region for the perspective; bilinear,
// one thread) over the same output area.
void transformLensVsVips(benchmark::State& state, DataSet set, STEP step) {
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
    std::unique_ptr<TRANSFORM_OP> transform = stepOp(step);
    if (statusFailed()) failNow("glimmora");
    auto untransformed = [&] {
        shape->setCorners(LONG_POINT(0, 0), LONG_POINT(PW, PH));
        shape->resetTransformMatrix();
        region->noteShapeRotate(0.0f, FLOAT_POINT(0, 0));
        op->viewClipShape()->resetTransformMatrix();
    };
    auto our_side = [&] {
        transform->performOn(&bred);
        if (statusFailed()) failNow("glimmora");
    };
    untransformed();
    our_side();
    BBOX area;
    const std::vector<u8> ours = resampledPixels(op, &area);
    float m[3][3];
    std::memcpy(m, op->viewClipShape()->viewTransformMatrix(), sizeof m);
    if (isIdentity3x3(m)) failNow("glimmora: the step left the op untransformed");

    VipsImage* vsrc = vips_image_new_from_memory(src.data(), std::size_t(W) * PH * 4, PW, PH, 4, VIPS_FORMAT_UCHAR);
    std::vector<float> index_xy;
    VipsImage* index = step == STEP::PERSPECTIVE
                           ? preimageIndex(m, area.left, area.top, area.viewWidth(), area.viewHeight(), index_xy)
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
    restore(false);
    peer();
    const Agreement agreed = agreement(ours, area.viewWidth(), area.viewHeight(), static_cast<const u8*>(vips_out),
                                       area.viewWidth(), area.viewHeight(), 4, true);
    setAgreementCounters(state, agreed);
    SideBySide t;
    for (auto _ : state) t = interleave(rounds(5), restore, our_side, peer);
    report(state, t, "vips", double(area.viewWidth()) * area.viewHeight());
    g_free(vips_out);
    if (index) g_object_unref(index);
    g_object_unref(vsrc);
    picture.viewSelection()->clear(FALSE);
    lens.reset();
}

const bool registered = [] {
    registerComparison("RotateDrag/500", rotateDrag, 500);
    const struct {
        const char* name;
        STEP step;
    } steps[] = {{"RotateLensVsVipsAffine/", STEP::ROTATE},
                 {"ScaleLensVsVipsAffine/", STEP::SCALE},
                 {"FlipLensVsVipsAffine/", STEP::FLIP},
                 {"ShearLensVsVipsAffine/", STEP::SHEAR},
                 {"PerspectiveLensVsVipsMapim/", STEP::PERSPECTIVE}};
    for (const auto& row : steps)
        for (const DataSet set : {OPAQUE, LAYER})
            registerComparison(std::string(row.name) + dataSetName(set), transformLensVsVips, set, row.step);
    return true;
}();

}  // namespace
