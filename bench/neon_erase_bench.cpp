// Strokes of the brush operations that paint more than one blend per dab,
// over a 6000 x 4000 photograph-like picture (the display store a
// FAST_RASTER of 128 x 128 tiles, pages in memory), one thread, each against
// a plain loop doing the same dab blends into an RGBA buffer. Outputs are
// compared first ("differ" must be 0); the figures are medians of
// interleaved rounds and "ratio" is our time over the floor's (the goal:
// within 2).
//
// The fixture (NeStroke*) is shared by the rows: the picture, a wave-shaped
// freehand stroke across it, the dabs a tip lays along it (laid out before
// the timing) and the floor's blend d := d + (c - d) a / 255 of one colour,
// the quotient truncated toward zero, as the coverage kernels compute it.
//
//  - neon: a recorded neon brush stroke replayed at full opacity: the glow
//    (a round tip of 54 pixels, softness 1.0, in the background colour)
//    then the tube (13 pixels, softness 0.5, in the foreground colour), the
//    tool settings' spacing of 25; the floor blends the glow's dabs, then
//    the tube's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_brush_dabs.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"

namespace {

constexpr std::int32_t NE_W = 6000, NE_H = 4000;
constexpr int NE_POINTS = 120;

void neCheck(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "neon and erase bench: %s failed: %s\n", what, statusFailed() ? statusMessage() : "");
        std::abort();
    }
}

// The 4096 x 4096 photograph tiled over the 6000 x 4000 picture.
const std::vector<std::uint8_t>& neImage() {
    static const std::vector<std::uint8_t> image = benchdabs::tiledPhotograph(NE_W, NE_H);
    return image;
}

// The stroke: a wave of NE_POINTS vertices from x0 to x1, of the period
// 2 pi x period.
std::unique_ptr<FREEHAND_STR> neStroke(float x0, float x1, float period) {
    std::unique_ptr<FREEHAND_STR> stroke(new FREEHAND_STR(
        FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE)));
    std::vector<FLOAT_POINT> points;
    for (int i = 0; i < NE_POINTS; ++i) {
        const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(NE_POINTS - 1);
        points.emplace_back(x, 2000.0f + 1400.0f * std::sin(x / period));
    }
    stroke->setVertices(points.data(), static_cast<std::int32_t>(points.size()), FALSE);
    neCheck(!statusFailed(), "the stroke");
    return stroke;
}

// The picture over a new store holding the image, the session's current.
class NeStrokePicture {
public:
    NeStrokePicture() : store_(FAST_RASTER::make("neon and erase")), picture_(NE_W, NE_H) {
        store_->createWithColor(NE_W, NE_H, RGBA8, 72.0f, nullptr, 128, 128, 1, 0);
        store_->putPixelBuffer(RGBA8, whole(), reinterpret_cast<char*>(const_cast<std::uint8_t*>(neImage().data())),
                               FALSE);
        picture_.setDisplayStore(store_.get());
        picture_.setReplayBBox(whole());
        benchSession().setCurrentPicture(&picture_);
        neCheck(!statusFailed(), "the picture");
    }
    ~NeStrokePicture() {
        benchSession().setCurrentPicture(nullptr);
        picture_.setDisplayStore(nullptr);
        store_->freeData();
    }
    NeStrokePicture(const NeStrokePicture&) = delete;
    NeStrokePicture& operator=(const NeStrokePicture&) = delete;
    static BBOX whole() { return BBOX(0, 0, NE_W - 1, NE_H - 1); }
    PICTURE& picture() { return picture_; }
    std::vector<std::uint8_t> pixels() {
        std::vector<std::uint8_t> out(neImage().size());
        store_->copyToPixelBuffer(RGBA8, whole(), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }

private:
    std::unique_ptr<FAST_RASTER> store_;
    PICTURE picture_;
};

using NeDab = benchdabs::BRUSH_DAB;

// The dabs a plain copy of the tip lays along the stroke, one a call.
std::vector<NeDab> neDabsOf(const BRUSH& tip, GEOM_COMP* stroke) {
    ELLIPSE_BRUSH walker;
    const_cast<BRUSH&>(tip).copyParamsTo(&walker);
    std::vector<NeDab> dabs = benchdabs::dabsAlong(&walker, stroke, NeStrokePicture::whole());
    walker.setShape(nullptr);
    neCheck(!statusFailed(), "the dabs");
    return dabs;
}

// The floor's blend of one colour's dabs, in order.
void neBlend(std::vector<std::uint8_t>& px, const std::vector<NeDab>& dabs, const std::uint8_t colour[4]) {
    benchdabs::blendDabs(px, NE_W, NE_H, dabs, colour);
}

// A colour's RGBA8 bytes.
void neBytesOf(RGB_COLOR& colour, std::uint8_t out[4]) {
    std::uint8_t* bytes = nullptr;
    colour.viewValue(RGBA8, &bytes);
    neCheck(bytes != nullptr, "the colour");
    std::copy_n(bytes, 4, out);
}

std::size_t neDiffer(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    return differ;
}

// The neon stroke as its recorded copy replays it (links its own).
void neonStrokeReplay(benchmark::State& state) {
    benchSession();
    ENGINE_THREADS::setThreadCount(1);
    auto* glow = new ELLIPSE_BRUSH;
    glow->setTipSize(54.0f, 54.0f);
    glow->setSoftness(1.0f);
    auto* tube = new ELLIPSE_BRUSH;
    tube->setTipSize(13.0f, 13.0f);
    tube->setSoftness(0.5f);
    auto* glow_colour = new RGB_COLOR;
    glow_colour->setRGB(0.15f, 0.35f, 0.95f);
    auto* tube_colour = new RGB_COLOR;
    tube_colour->setRGB(0.95f, 0.9f, 0.7f);
    std::uint8_t gc[4], tc[4];
    neBytesOf(*glow_colour, gc);
    neBytesOf(*tube_colour, tc);
    // About 500 glow dabs.
    std::unique_ptr<FREEHAND_STR> stroke = neStroke(200.0f, 5000.0f, 420.0f);

    NEON_BRUSH_OP op;
    op.setLinksOwned(TRUE);
    op.setLinkAt(NEON_BRUSH_OP::GLOW_BRUSH_LINK, glow);
    op.setLinkAt(NEON_BRUSH_OP::TUBE_BRUSH_LINK, tube);
    op.setLinkAt(NEON_BRUSH_OP::GLOW_COLOR_LINK, glow_colour);
    op.setLinkAt(NEON_BRUSH_OP::TUBE_COLOR_LINK, tube_colour);
    op.setOpacityAndSpacing(1.0f, 75);
    glow->setFade(0);
    tube->setFade(0);

    const std::vector<NeDab> glow_dabs = neDabsOf(*glow, stroke.get());
    const std::vector<NeDab> tube_dabs = neDabsOf(*tube, stroke.get());

    std::vector<double> ours, floor;
    std::vector<std::uint8_t> painted, blended;
    for (auto _ : state) {
        for (int round = 0; round < benchpics::rounds(3); ++round) {
            {
                NeStrokePicture target;
                op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, stroke.get());
                const auto t0 = std::chrono::steady_clock::now();
                op.replayOn(&target.picture());
                ours.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
                neCheck(!statusFailed(), "the neon replay");
                painted = target.pixels();
            }
            blended = neImage();
            const auto t1 = std::chrono::steady_clock::now();
            neBlend(blended, glow_dabs, gc);
            neBlend(blended, tube_dabs, tc);
            floor.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
        }
    }
    const std::size_t differ = neDiffer(painted, blended);
    const double ours_ms = benchpics::median(ours), floor_ms = benchpics::median(floor);
    state.counters["glow_dabs"] = static_cast<double>(glow_dabs.size());
    state.counters["tube_dabs"] = static_cast<double>(tube_dabs.size());
    state.counters["differ"] = static_cast<double>(differ);
    state.counters["ours_ms"] = ours_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = floor_ms > 0 ? ours_ms / floor_ms : 0;
    std::printf("neon stroke: %zu glow and %zu tube dabs, differ %zu, ours %.2f ms, floor %.2f ms, ratio %.2f "
                "(goal <= 2)\n",
                glow_dabs.size(), tube_dabs.size(), differ, ours_ms, floor_ms, floor_ms > 0 ? ours_ms / floor_ms : 0.0);
    ENGINE_THREADS::setThreadCount(0);
}

BENCHMARK(neonStrokeReplay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
