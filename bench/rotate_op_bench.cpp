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

#include <cmath>
#include <numbers>
#include <string>

#include "bench_gesture.h"
#include "bench_lens_step.h"
#include "bench_pictures.h"
#include "engine/model/ops/rotate_op.h"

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

void rotateLensVsVips(benchmark::State& state, DataSet set) {
    benchSession().setImageClipAlertShown(FALSE);  // nobody to ask
    ROTATE_OP rotate;
    // The lens turns 10 degrees anticlockwise, its op 10 degrees the other
    // way about the centre, as raster_op_transform_bench.cpp turns the op.
    rotate.setAngleDegrees(-10);
    const float a = 10.0f * std::numbers::pi_v<float> / 180.0f, c = std::cos(a), s = std::sin(a);
    const float cx = 4096 / 2.0f, cy = 3072 / 2.0f;
    const float m[2][3] = {{c, s, (1 - c) * cx - s * cy}, {-s, c, (1 - c) * cy + s * cx}};
    lensStepVsVips(state, set, [&](BRED* bred) { rotate.performOn(bred); }, VIPS_AFFINE_PEER{m});
}

const bool registered = [] {
    registerComparison("RotateDrag/500", rotateDrag, 500);
    for (const DataSet set : {OPAQUE, LAYER})
        registerComparison(std::string("RotateLensVsVipsAffine/") + dataSetName(set), rotateLensVsVips, set);
    return true;
}();

}  // namespace
