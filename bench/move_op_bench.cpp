// The move op.
//
// MoveDrag/500: a move gesture over 500 selected lenses through the edit
// controller: the press (the selection gathered, the outline shown), 40
// drag events (the displacement worked out with snap to pixel and the
// outline moved; each timed, median and largest printed in ms, target under
// 2 ms) and the release (every lens moved with its region and ops). No peer.
//
// MoveLensVsVipsEmbed, MoveLensVsVipsAffine: the complete step of the move op
// (performOn with a stored displacement: the outline, the lens's shape
// moved, its raster op holding a 4096 x 3072 capture moved by whole pixels,
// which moves its pixels' place and not the pixels) on one lens, beside
// libvips placing the same capture by the same translation over the same
// output area (vips_embed, or vips_affine with the identity and an offset;
// one thread). Each round starts from the unmoved lens and op (outside the
// timed region). Outputs are compared first (bench_lens_step.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_gesture.h"
#include "bench_lens_step.h"
#include "bench_pictures.h"
#include "engine/model/ops/move_op.h"

namespace {

using namespace benchpics;

constexpr std::int32_t DX = 37, DY = -21;

// The press at (1000, 900), then (1.3, -0.7) a step (snap to pixel on), the
// release at the last drag's place.
void moveDrag(benchmark::State& state, int lens_count) {
    timeGesture(
        state, "MoveDrag", lens_count,
        [](SESSION& session) {
            MOVE_OP* move = nullptr;
            session.viewMoveOp(&move);
            return move;
        },
        [](int step) {
            const float s = static_cast<float>(step > 40 ? 40 : step);
            return FLOAT_POINT(1000 + s * 1.3f, 900 - s * 0.7f);
        });
}

// The peer places the capture by the same whole-pixel translation:
// vips_embed (the cheaper way) or vips_affine with the identity matrix.
void moveLensVsVips(benchmark::State& state, DataSet set, bool embed) {
    MOVE_OP move;
    auto perform = [&](BRED* bred) {
        move.setMoveValues(DX, DY, TRUE);
        move.performOn(bred);
    };
    if (!embed) {
        const float m[2][3] = {{1, 0, static_cast<float>(DX)}, {0, 1, static_cast<float>(DY)}};
        lensStepVsVips(state, set, perform, VIPS_AFFINE_PEER{m});
        return;
    }
    lensStepVsVips(state, set, perform, [](VipsImage* src, const BBOX& area) -> VipsImage* {
        VipsImage* out = nullptr;
        const int failed = vips_embed(src, &out, DX - area.left, DY - area.top, area.viewWidth(), area.viewHeight(),
                                      nullptr);
        return failed ? nullptr : out;
    });
}

const bool registered = [] {
    registerComparison("MoveDrag/500", moveDrag, 500);
    for (const DataSet set : {OPAQUE, LAYER}) {
        registerComparison(std::string("MoveLensVsVipsEmbed/") + dataSetName(set), moveLensVsVips, set, true);
        registerComparison(std::string("MoveLensVsVipsAffine/") + dataSetName(set), moveLensVsVips, set, false);
    }
    return true;
}();

}  // namespace
