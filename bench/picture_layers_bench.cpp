// Composing a picture's op layers for the display, side by side with pixman.
//
// A 1920 x 1080 picture on its own file (128 x 128 tiles) whose base layer
// holds the opaque photograph of bench_pictures.h and whose second op layer
// holds the source pixels of a data set (random bytes, a cut-out layer with
// opaque, clear and feathered areas, an opaque picture); the picture composes
// layer 1 over layer 0 on its work store's layer level
// (PICTURE::replayOpLayer over the whole view). Peer: pixman, one thread,
// doing the same work: layer 0 kept, the view made from it (SRC) and layer
// 1 composed over it (OVER); "ratio_over_only" also gives pixman's OVER
// alone into a destination restored beforehand (layer 0 given up).
//
// Outputs first: the work store's pixels against pixman's (the engine
// truncates where pixman rounds: "largest_diff" is at most 1, "over_one"
// counts bytes that differ by more). Then rounds interleave the two, the
// peer's destination restored outside the timed region (the picture's level
// is composed afresh from the level below every time, nothing to restore);
// the counters are the medians and the ratio pixman / engine (above 1: the
// engine is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"

namespace {

using namespace benchpics;

constexpr int VW = 1920, VH = 1080;
constexpr std::size_t VIEW_PIXELS = std::size_t(VW) * VH;
const BBOX VIEW(0, 0, VW - 1, VH - 1);

// The top-left 1920 x 1080 of a 4096 x 4096 picture.
std::vector<u8> viewOf(const std::vector<u8>& argb) {
    std::vector<u8> out(VIEW_PIXELS * 4);
    for (int y = 0; y < VH; ++y) std::memcpy(&out[std::size_t(y) * VW * 4], &argb[std::size_t(y) * W * 4], VW * 4);
    return out;
}

// The picture with its two layers.
struct LayeredPicture {
    std::string path;
    std::unique_ptr<PICTURE> picture;
    OP_LAYER* layer = nullptr;
    bool ok = false;

    LayeredPicture(std::vector<u8>& base, std::vector<u8>& top, const std::string& file) : path(file) {
        std::filesystem::remove(path);
        std::unique_ptr<PIX_STORE> source(FAST_RASTER::make("bench"));
        source->createBlank(VW, VH, RGBA8, 128, 128, 0);
        source->putPixelBuffer(RGBA8, VIEW, reinterpret_cast<char*>(base.data()), FALSE);
        if (benchFailed("source")) return;
        VL_PATH p(path.c_str());
        picture = std::make_unique<PICTURE>(&p, 0.0);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        source->freeData();
        if (benchFailed("create")) return;
        picture->addOpLayer(&layer, RGBA8, nullptr, nullptr);
        if (benchFailed("add layer")) return;
        PIX_STORE* own = nullptr;
        Boolean is_new = FALSE;
        layer->viewCurrPixStore(&own, 1, &is_new);
        if (benchFailed("layer store")) return;
        own->putPixelBuffer(RGBA8, VIEW, reinterpret_cast<char*>(top.data()), FALSE);
        ok = !benchFailed("layer pixels");
    }
    ~LayeredPicture() {
        if (picture) picture->close(FALSE);
        clearError();
        picture.reset();
        clearError();
        std::filesystem::remove(path);
    }
    LayeredPicture(const LayeredPicture&) = delete;
    LayeredPicture& operator=(const LayeredPicture&) = delete;

    void compose() {
        layer->setRenderBBox(VIEW);
        layer->markUnrendered();
        picture->replayOpLayer(layer);
    }
};

void BM_ComposeOpLayers_vs_Pixman(benchmark::State& state) {
    benchSession();
    const DataSet set = DATA_SETS[state.range(0)];
    std::vector<u8> base = viewOf(opaqueDestination().argb);
    std::vector<u8> top = viewOf(sourcePicture(set).argb);
    LayeredPicture ours(base, top, benchFilesFolder() + "glimmora_layers_bench.vtl");
    if (!ours.ok) {
        state.SkipWithError("the layered picture could not be made");
        return;
    }
    std::vector<std::uint32_t> pixman_top = toWords(top), pixman_pristine = toWords(base);
    std::vector<std::uint32_t> pixman_destination = pixman_pristine;
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, VW, VH, pixman_top.data(), VW * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, VW, VH, pixman_destination.data(), VW * 4);
    pixman_image_t* pb = pixman_image_create_bits(PIXMAN_a8r8g8b8, VW, VH, pixman_pristine.data(), VW * 4);
    // The same work as a layer level: layer 0 kept, the view made from it
    // (SRC) and layer 1 composed over (OVER).
    const auto runPixman = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, pb, nullptr, pd, 0, 0, 0, 0, 0, 0, VW, VH);
        pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, VW, VH);
    };
    // OVER alone into a destination restored beforehand (layer 0 given up).
    const auto runPixmanInPlace = [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, VW, VH);
    };

    // Outputs first.
    ours.compose();
    if (benchFailed("compose")) {
        state.SkipWithError("the composition failed");
        return;
    }
    runPixman();
    const std::vector<u8> composed = boxBytes(ours.picture->viewCurrentStore(), VIEW);
    Difference difference;
    for (std::size_t i = 0; i < VIEW_PIXELS; ++i) {
        const std::uint32_t w = pixman_destination[i];
        const u8 theirs[4] = {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)};
        for (int b = 0; b < 4; ++b) {
            const int d = std::abs(int(composed[i * 4 + b]) - int(theirs[b]));
            difference.largest = std::max(difference.largest, d);
            difference.over_one += d > 1;
        }
    }

    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(11),
            [&](bool our_turn) {
                evictCaches();
                if (!our_turn) pixman_destination = pixman_pristine;
            },
            [&] { ours.compose(); }, runPixman);
    }
    const SideBySide in_place = interleave(
        rounds(11),
        [&](bool our_turn) {
            evictCaches();
            if (!our_turn) pixman_destination = pixman_pristine;
        },
        [&] { ours.compose(); }, runPixmanInPlace);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    pixman_image_unref(pb);
    report(state, t, "pixman", double(VIEW_PIXELS));
    state.counters["pixman_over_only_ms"] = median(in_place.peer) * 1e3;
    state.counters["ratio_over_only"] = median(in_place.peer) / median(in_place.ours);
    state.counters["largest_diff"] = difference.largest;
    state.counters["over_one"] = double(difference.over_one);
    state.SetLabel(dataSetName(set));
}
BENCHMARK(BM_ComposeOpLayers_vs_Pixman)
    ->ArgNames({"data"})  // 0 random, 1 layer, 2 opaque
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
