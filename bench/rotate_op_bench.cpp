// The rotate op, and the complete steps of the other transform ops.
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

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "bench_gesture.h"
#include "bench_lens_step.h"
#include "bench_pictures.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/perspective_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"

namespace {

using namespace benchpics;

// The press 600 pixels right of (1000, 900), then 1.5 degrees a step about
// it, the release at 60 degrees.
void rotateDrag(benchmark::State& state, int lens_count) {
    timeGesture(
        state, "RotateDrag", lens_count,
        [](SESSION& session) {
            ROTATE_OP* rotate = nullptr;
            session.viewRotateOp(&rotate);
            return rotate;
        },
        [](int step) {
            const double a = (step > 40 ? 60.0 : step * 1.5) * std::numbers::pi / 180.0;
            return FLOAT_POINT(static_cast<float>(1000 + 600 * std::cos(a)), static_cast<float>(900 + 600 * std::sin(a)));
        });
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

void transformLensVsVips(benchmark::State& state, DataSet set, STEP step) {
    benchSession().setImageClipAlertShown(FALSE);  // nobody to ask
    std::unique_ptr<TRANSFORM_OP> transform = stepOp(step);
    if (statusFailed()) failGlimmora();
    lensStepVsVips(state, set, [&](BRED* bred) { transform->performOn(bred); }, VIPS_OP_MATRIX_PEER{});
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
