// A zoom from level 0 to -3 and back on a 1920 x 1080 window of a 6000 x 4000
// picture, side by side with libvips.
//
// Ours: the zoom-out tool performed with setParameters(4, 0, 0) (level -3:
// the whole picture, 1500 x 1000, in the middle of the view) and the zoom-in
// tool with setParameters(1, 0, 0) (level 0 again); each recomposes the
// window's view from the picture's 128 x 128 tiles and tells the pane. Peer:
// the same two views made by libvips: vips_subsample by 4 embedded in the
// view over the window's background (192), then vips_extract_area of the
// level-0 view; both written to memory (one thread, no operation cache).
// vips_point 1 runs the subsample in its point-sampling mode (its fastest
// for large factors), 0 in its default mode.
//
// Pictures: an opaque smooth picture (colour waves with a little grain) and
// the shared data sets' photograph. Both views are compared first ("differ"
// counts window pixels whose four bytes differ, at either level); then the
// sides are timed interleaved, the ratio being vips / ours (above 1: we are
// faster).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using benchpics::u8;

constexpr std::int32_t PW = 6000, PH = 4000, VW = 1920, VH = 1080, T = 128;
constexpr std::int32_t COLUMNS = (PW + T - 1) / T, ROWS = (PH + T - 1) / T;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s failed: %s\n", what, statusFailed() ? statusMessage() : vips_error_buffer());
    std::abort();
}

// The picture as A, R, G, B bytes and as 128 x 128 tiles.
struct TiledPicture {
    std::vector<u8> argb;
    std::vector<std::vector<u8>> pages;
    std::vector<std::unique_ptr<TILE>> tiles;
};

const TiledPicture& picture(bool photograph) {
    static std::unique_ptr<TiledPicture> made[2];
    std::unique_ptr<TiledPicture>& slot = made[photograph ? 1 : 0];
    if (slot) return *slot;
    auto p = std::make_unique<TiledPicture>();
    p->argb.resize(std::size_t(PW) * PH * 4);
    std::mt19937 random(23u);
    const std::vector<u8>* photo = photograph ? &benchpics::sourcePicture(benchpics::OPAQUE).argb : nullptr;
    for (std::int32_t y = 0; y < PH; ++y) {
        for (std::int32_t x = 0; x < PW; ++x) {
            u8* q = p->argb.data() + (std::size_t(y) * PW + x) * 4;
            if (photo) {
                const std::int32_t sx = x < benchpics::W ? x : 2 * benchpics::W - 1 - x;
                std::memcpy(q, photo->data() + (std::size_t(y) * benchpics::W + std::size_t(sx)) * 4, 4);
                continue;
            }
            const double grain = double(random() % 9) - 4.0;
            q[0] = 255;
            q[1] = u8(std::clamp(127.5 + 120 * std::sin(x * 0.004 + y * 0.001) + grain, 0.0, 255.0));
            q[2] = u8(std::clamp(127.5 + 120 * std::sin(y * 0.005 - x * 0.002) + grain, 0.0, 255.0));
            q[3] = u8(std::clamp(127.5 + 120 * std::cos((x + y) * 0.003) + grain, 0.0, 255.0));
        }
    }
    for (std::int32_t ty = 0; ty < ROWS; ++ty) {
        for (std::int32_t tx = 0; tx < COLUMNS; ++tx) {
            const BBOX box(ty * T, tx * T, std::min(tx * T + T, PW) - 1, std::min(ty * T + T, PH) - 1);
            std::vector<u8> page;
            page.reserve(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
            for (std::int32_t y = box.top; y <= box.bottom; ++y) {
                const u8* row = p->argb.data() + (std::size_t(y) * PW + box.left) * 4;
                page.insert(page.end(), row, row + std::size_t(box.viewWidth()) * 4);
            }
            p->pages.push_back(std::move(page));
            p->tiles.push_back(std::make_unique<TILE>(p->pages.back().data(), box, RGBA8, ty, tx, 1));
        }
    }
    slot = std::move(p);
    return *slot;
}

// A render layer handing every tile that meets the box asked for.
class TiledLayer : public REND_LAYER {
public:
    explicit TiledLayer(const TiledPicture& p) : REND_LAYER(nullptr), picture_(p) { pixel_type_ = RGBA8; }
    void viewRefSize(std::int32_t* w, std::int32_t* h) override {
        *w = PW;
        *h = PH;
    }
    void supplyPixels(CANVAS_LAYER* cv, const BBOX& box) override {
        const std::size_t cell = pixOpIndex(RGBA8, RGBA8, OP_COPY);
        for (std::int32_t ty = std::max(box.top, 0) / T; ty <= std::min(box.bottom, PH - 1) / T; ++ty)
            for (std::int32_t tx = std::max(box.left, 0) / T; tx <= std::min(box.right, PW - 1) / T; ++tx)
                cv->updatePixels(picture_.tiles[std::size_t(ty) * COLUMNS + tx].get(), LONG_POINT(), pixOpTable[cell],
                                 blockOpTable[cell], 255, nullptr);
    }

private:
    const TiledPicture& picture_;
};

class BenchPane : public CanvasPane {
public:
    void setBred(BRED*) override {}
    void setOpCompleted(Boolean) override {}
    void viewCanvasSize(std::int32_t* w, std::int32_t* h) override {
        *w = VW;
        *h = VH;
    }
    std::uint8_t* viewWindowBuffer() override { return buffer.data(); }
    std::vector<u8> buffer = std::vector<u8>(std::size_t(VW) * VH * 4);
};

double differingPixels(const std::vector<u8>& ours, const void* theirs) {
    const u8* t = static_cast<const u8*>(theirs);
    double n = 0;
    for (std::size_t i = 0; i < ours.size(); i += 4) n += std::memcmp(&ours[i], t + i, 4) != 0;
    return n;
}

void BM_ZoomOutAndBack_vs_Vips(benchmark::State& state) {
    benchSession();
    const TiledPicture& p = picture(state.range(0) != 0);
    const gboolean point = state.range(1) != 0 ? TRUE : FALSE;
    TiledLayer layer(p);
    BenchPane pane;
    BRED window(&pane, nullptr, FALSE);
    window.showRendLayer(&layer, nullptr, FALSE);
    window.setCanvas(window.viewWindowCanvas());
    window.setZoom(0);
    check(!statusFailed() && window.viewCanvas(), "window");
    Q418_CANVAS& canvas = *window.viewCanvas();

    ZOOM_OUT_OP zoom_out;
    zoom_out.setParameters(4, FALSE, FALSE);
    ZOOM_IN_OP zoom_in;
    zoom_in.setParameters(1, FALSE, FALSE);

    // Ours once, step by step, for the views the peer makes and the check.
    const BBOX view0 = canvas.viewZoomedViewBBox();
    zoom_out.performOn(&window);
    check(!statusFailed() && canvas.viewZoomLevel() == -3, "zoom out");
    const BBOX view3 = canvas.viewZoomedViewBBox();
    const std::vector<u8> ours3 = pane.buffer;
    zoom_in.performOn(&window);
    check(!statusFailed() && canvas.viewZoomLevel() == 0 && canvas.viewZoomedViewBBox() == view0, "zoom back");
    const std::vector<u8> ours0 = pane.buffer;

    VipsImage* source =
        vips_image_new_from_memory(p.argb.data(), p.argb.size(), PW, PH, 4, VIPS_FORMAT_UCHAR);
    check(source != nullptr, "vips");
    void* out3 = nullptr;
    void* out0 = nullptr;
    const auto peerStep = [&](bool keep) {
        VipsImage *reduced = nullptr, *shown = nullptr, *region = nullptr;
        double background[4] = {192, 192, 192, 192};
        VipsArrayDouble* bg = vips_array_double_new(background, 4);
        check(!vips_subsample(source, &reduced, 4, 4, "point", point, nullptr), "vips_subsample");
        check(!vips_embed(reduced, &shown, -view3.left, -view3.top, VW, VH, "extend", VIPS_EXTEND_BACKGROUND,
                          "background", bg, nullptr),
              "vips_embed");
        std::size_t size = 0;
        void* a = vips_image_write_to_memory(shown, &size);
        check(!vips_extract_area(source, &region, view0.left, view0.top, VW, VH, nullptr), "vips_extract_area");
        void* b = vips_image_write_to_memory(region, &size);
        if (keep) {
            out3 = a;
            out0 = b;
        } else {
            g_free(a);
            g_free(b);
        }
        g_object_unref(region);
        g_object_unref(shown);
        g_object_unref(reduced);
        vips_area_unref(VIPS_AREA(bg));
    };
    peerStep(true);
    state.counters["differ"] = differingPixels(ours3, out3) + differingPixels(ours0, out0);
    g_free(out3);
    g_free(out0);

    const auto ours = [&] {
        zoom_out.performOn(&window);
        zoom_in.performOn(&window);
    };
    const auto peer = [&] { peerStep(false); };
    for (auto _ : state) {
        const benchpics::SideBySide t = benchpics::interleave(benchpics::rounds(9), [](bool) {}, ours, peer);
        benchpics::report(state, t, "vips", 2.0 * VW * VH);
    }
    check(!statusFailed(), "zoom");
    g_object_unref(source);
}
BENCHMARK(BM_ZoomOutAndBack_vs_Vips)
    ->ArgNames({"photograph", "vips_point"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
