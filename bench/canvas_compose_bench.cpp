// The canvas composing a 1920 x 1080 view of a 6000 x 4000 picture, side by
// side with pixman, and scrolling beside a full recompose.
//
// Ours: a picture window's canvas at level -2 (one window pixel per 3 x 3
// picture pixels) and 1 (each picture pixel a 2 x 2 block) recomposes its
// whole view: the render layer hands its 128 x 128 tiles (kept as separate
// buffers, as a store keeps pages) and the canvas layer zooms them straight
// into the window buffer. Peer: pixman's nearest-filtered, transformed OVER
// of the whole picture (one a8r8g8b8 image) into an a8r8g8b8 buffer of the
// view, the transform chosen so that it samples the same picture pixels.
// A second run shows the smooth picture through a picture over a scratch
// store of 128 x 128 tiles, so that the picture's supply (each tile opened
// from the store and given back) shows beside the buffers' run.
//
// Pictures: opaque random bytes, an opaque smooth picture (colour waves with
// a little grain), and the shared data sets' photograph and cut-out layer
// (premultiplied, partly transparent: pixman's OVER onto the cleared buffer
// gives the pixels as they are, as the canvas shows them). Outputs are
// compared first ("differ": window pixels
// whose four bytes differ). Then the two sides are timed interleaved; the
// counters are the medians, the ratio pixman / ours (above 1: we are
// faster). The scrolling run prints a scroll by 64 pixels (the surviving rows
// moved, a 64-pixel strip supplied) beside a full recompose of the view.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/canvas_window.h"
#include "engine/model/session/q418_canvas.h"
#include "support/quiet_window.h"
#include "engine/model/session/session.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using benchpics::u8;

constexpr std::int32_t PW = 6000, PH = 4000, VW = 1920, VH = 1080, T = 128;
constexpr std::int32_t COLUMNS = (PW + T - 1) / T, ROWS = (PH + T - 1) / T;

// The picture as tiles of 128 x 128 (A, R, G, B), and as pixman words.
struct TiledPicture {
    std::vector<std::vector<u8>> pages;
    std::vector<std::unique_ptr<TILE>> tiles;
    std::vector<std::uint32_t> words;
};

const TiledPicture& picture(int kind) {
    static std::unique_ptr<TiledPicture> made[4];
    if (made[kind]) return *made[kind];
    auto p = std::make_unique<TiledPicture>();
    p->words.resize(std::size_t(PW) * PH);
    std::mt19937 random(kind == 0 ? 17u : 23u);
    // The photograph and the cut-out layer of the shared data sets (4096
    // wide, premultiplied), mirrored past their last column.
    const std::vector<u8>* photo =
        kind >= 2 ? &benchpics::sourcePicture(kind == 2 ? benchpics::OPAQUE : benchpics::LAYER).argb : nullptr;
    for (std::int32_t y = 0; y < PH; ++y) {
        for (std::int32_t x = 0; x < PW; ++x) {
            if (photo) {
                const std::int32_t sx = x < benchpics::W ? x : 2 * benchpics::W - 1 - x;
                const u8* q = photo->data() + (std::size_t(y) * benchpics::W + std::size_t(sx)) * 4;
                p->words[std::size_t(y) * PW + x] =
                    (std::uint32_t(q[0]) << 24) | (std::uint32_t(q[1]) << 16) | (std::uint32_t(q[2]) << 8) | q[3];
                continue;
            }
            std::uint32_t r, g, b;
            if (kind == 0) {
                const std::uint32_t v = random();
                r = v & 255, g = (v >> 8) & 255, b = (v >> 16) & 255;
            } else {
                const double grain = double(random() % 9) - 4.0;
                r = std::uint32_t(std::clamp(127.5 + 120 * std::sin(x * 0.004 + y * 0.001) + grain, 0.0, 255.0));
                g = std::uint32_t(std::clamp(127.5 + 120 * std::sin(y * 0.005 - x * 0.002) + grain, 0.0, 255.0));
                b = std::uint32_t(std::clamp(127.5 + 120 * std::cos((x + y) * 0.003) + grain, 0.0, 255.0));
            }
            p->words[std::size_t(y) * PW + x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    for (std::int32_t ty = 0; ty < ROWS; ++ty) {
        for (std::int32_t tx = 0; tx < COLUMNS; ++tx) {
            const BBOX box(ty * T, tx * T, std::min(tx * T + T, PW) - 1, std::min(ty * T + T, PH) - 1);
            std::vector<u8> page;
            page.reserve(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
            for (std::int32_t y = box.top; y <= box.bottom; ++y) {
                for (std::int32_t x = box.left; x <= box.right; ++x) {
                    const std::uint32_t w = p->words[std::size_t(y) * PW + x];
                    page.insert(page.end(), {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)});
                }
            }
            p->pages.push_back(std::move(page));
            p->tiles.push_back(std::make_unique<TILE>(p->pages.back().data(), box, RGBA8, ty, tx, 1));
        }
    }
    made[kind] = std::move(p);
    return *made[kind];
}

// A render layer over the tiled picture: a supply hands every tile that
// meets the box (the box is covered, so nothing is cleared first).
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

// The same picture in a scratch store of 128 x 128 tiles, shown by a
// picture: its supply opens, composes and gives back the store's tiles one
// by one (the store covers the view, so nothing is cleared first).
struct StorePicture {
    explicit StorePicture(const TiledPicture& p) : picture(PW, PH) {
        benchSession().newScratchStore(&store);
        if (!store) std::abort();
        store->createBlank(PW, PH, RGBA8, T, T, 0);
        std::vector<u8> argb;
        argb.reserve(p.words.size() * 4);
        for (const std::uint32_t w : p.words) argb.insert(argb.end(), {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)});
        store->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(argb.data()), FALSE);
        if (statusFailed()) std::abort();
        picture.setDisplayStore(store);
    }
    ~StorePicture() {
        picture.setDisplayStore(nullptr);
        benchSession().removeScratchStore(store);
        delete store;
    }
    PIX_STORE* store = nullptr;
    PICTURE picture;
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


// pixman's nearest transform that samples picture pixel 3 (x + left) at
// level -2 and (x + left) / 2 at level 1 for window pixel x.
void setTransform(pixman_image_t* image, std::int32_t level, const BBOX& view) {
    pixman_transform_t t;
    if (level < 0) {
        const double s = 1 - level;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(s), pixman_double_to_fixed(s));
        t.matrix[0][2] = pixman_double_to_fixed(s * view.left - (s - 1) / 2);
        t.matrix[1][2] = pixman_double_to_fixed(s * view.top - (s - 1) / 2);
    } else {
        const double s = 1.0 / (level + 1);
        pixman_transform_init_scale(&t, pixman_double_to_fixed(s), pixman_double_to_fixed(s));
        t.matrix[0][2] = pixman_double_to_fixed(s * view.left);
        t.matrix[1][2] = pixman_double_to_fixed(s * view.top);
    }
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

void composeVsPixman(benchmark::State& state, REND_LAYER& layer, const TiledPicture& p, std::int32_t level) {
    BenchPane pane;
    QuietWindow window(&pane, nullptr);
    window.showRendLayer(&layer, nullptr, FALSE);
    window.setZoom(level);
    Q418_CANVAS& canvas = *window.viewWindowCanvas();
    const BBOX view = canvas.viewZoomedViewBBox();

    std::vector<std::uint32_t> theirs(std::size_t(VW) * VH, 0);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, PW, PH,
                                                      const_cast<std::uint32_t*>(p.words.data()), PW * 4);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, VW, VH, theirs.data(), VW * 4);
    setTransform(source, level, view);
    const auto ours = [&] { canvas.refreshDisplay(); };
    const auto peer = [&] { pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, VW, VH); };

    ours();
    peer();
    double differ = 0;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        const u8* o = &pane.buffer[4 * i];
        const std::uint32_t w = theirs[i];
        differ += o[0] != u8(w >> 24) || o[1] != u8(w >> 16) || o[2] != u8(w >> 8) || o[3] != u8(w);
    }
    for (auto _ : state) {
        const benchpics::SideBySide t = benchpics::interleave(
            benchpics::rounds(9), [&](bool) { std::fill(theirs.begin(), theirs.end(), 0u); }, ours, peer);
        benchpics::report(state, t, "pixman", double(VW) * VH);
    }
    state.counters["differ"] = differ;
    pixman_image_unref(source);
    pixman_image_unref(target);
}

void BM_CanvasCompose_vs_Pixman(benchmark::State& state) {
    const TiledPicture& p = picture(int(state.range(0)));
    TiledLayer layer(p);
    composeVsPixman(state, layer, p, std::int32_t(state.range(1)));
}
BENCHMARK(BM_CanvasCompose_vs_Pixman)
    ->ArgNames({"picture", "level"})  // picture: 0 random, 1 smooth, 2 photograph, 3 cut-out
    ->ArgsProduct({{0, 1, 2, 3}, {-2, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The smooth picture supplied from a store: the tiles' opening and release
// on top of the composition.
void BM_CanvasComposeFromStore_vs_Pixman(benchmark::State& state) {
    const TiledPicture& p = picture(1);
    StorePicture shown(p);
    composeVsPixman(state, shown.picture, p, std::int32_t(state.range(0)));
}
BENCHMARK(BM_CanvasComposeFromStore_vs_Pixman)->ArgNames({"level"})->Arg(-2)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A scroll by 64 pixels (alternately right and back) beside a full recompose.
void BM_CanvasScroll64_vs_Recompose(benchmark::State& state) {
    const auto level = std::int32_t(state.range(0));
    TiledLayer layer(picture(1));
    BenchPane pane;
    QuietWindow window(&pane, nullptr);
    window.showRendLayer(&layer, nullptr, FALSE);
    window.setZoom(level);
    Q418_CANVAS& canvas = *window.viewWindowCanvas();
    int turn = 0;
    const auto scroll = [&] { canvas.scrollBy(turn++ % 2 ? -64 : 64, 0); };
    const auto full = [&] { canvas.refreshDisplay(); };
    for (auto _ : state) {
        const benchpics::SideBySide t = benchpics::interleave(benchpics::rounds(9), [](bool) {}, scroll, full);
        benchpics::report(state, t, "recompose", double(VW) * VH);
    }
}
BENCHMARK(BM_CanvasScroll64_vs_Recompose)->ArgNames({"level"})->Arg(-2)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
