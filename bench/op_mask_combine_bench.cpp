// The Operation Mask dialog's channel combination beside pixman: three
// 2048 x 2048 channel clips (channel k of a picture each, grey and alpha)
// made into one A, R, G, B clip (COpMaskDlg::CombineChannels: a new RGBA8
// clip store, each channel copied into its byte, committed), and pixman
// adding the three channel planes (a8) through solid red, green and blue
// into one a8r8g8b8 image over opaque black (PIXMAN_OP_ADD, one thread).
// Outputs are compared first (same_pixels); the clips and planes are made
// outside the timed region. The floor beside it: a new RGBA8 clip of the
// same box given the finished pixels in one write and committed, the least
// a clip store holding the result costs.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/lenses/op_mask_dlg.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"

using namespace benchpics;

namespace {

constexpr int CW = 2048, CH = 2048;

// The top-left 2048 x 2048 of a data set's picture, A, R, G, B.
std::vector<u8> combineCrop(DataSet set) {
    const std::vector<u8>& all = destinationPicture(set).argb;
    std::vector<u8> out(std::size_t(CW) * CH * 4);
    for (int y = 0; y < CH; ++y)
        std::copy_n(all.begin() + std::ptrdiff_t(y) * W * 4, CW * 4, out.begin() + std::ptrdiff_t(y) * CW * 4);
    return out;
}

void BM_CombineChannels_vs_PixmanAdd(benchmark::State& state) {
    (void)benchSession();
    benchQtApplication();
    const DataSet set = DATA_SETS[state.range(0)];
    const std::vector<u8> argb = combineCrop(set);
    // The source picture as a clip, then one channel clip each.
    FAST_RASTER* source = FAST_RASTER::make("bench");
    source->createBlank(CW, CH, RGBA8, 0, 0, 0);
    source->putPixelBuffer(RGBA8, BBOX(0, 0, CW - 1, CH - 1), const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                           FALSE);
    source->commit();
    source->open(TRUE);
    app::lenses::COpMaskDlg dialog;
    for (int k = 1; k <= 3; ++k) {
        auto* clip = new IMAGE_CLIP;
        clip->createFromStore(source, nullptr, 1, k);
        dialog.setSlotClip(k, clip);
    }
    // pixman's planes: byte k of each pixel.
    std::vector<std::vector<u8>> planes(3, std::vector<u8>(std::size_t(CW) * CH));
    for (std::size_t i = 0; i < planes[0].size(); ++i)
        for (int k = 0; k < 3; ++k) planes[std::size_t(k)][i] = argb[i * 4 + 1 + std::size_t(k)];
    pixman_image_t* masks[3];
    for (int k = 0; k < 3; ++k)
        masks[k] = pixman_image_create_bits(PIXMAN_a8, CW, CH, reinterpret_cast<std::uint32_t*>(planes[std::size_t(k)].data()), CW);
    const pixman_color_t colours[3] = {{0xFFFF, 0, 0, 0}, {0, 0xFFFF, 0, 0}, {0, 0, 0xFFFF, 0}};
    pixman_image_t* solids[3];
    for (int k = 0; k < 3; ++k) solids[k] = pixman_image_create_solid_fill(&colours[k]);
    std::vector<std::uint32_t> words(std::size_t(CW) * CH);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, CW, CH, words.data(), CW * 4);
    const auto ours = [&] { dialog.CombineChannels(); };
    const auto peer = [&] {
        for (int k = 0; k < 3; ++k)
            pixman_image_composite32(PIXMAN_OP_ADD, solids[k], masks[k], dst, 0, 0, 0, 0, 0, 0, CW, CH);
    };
    const auto restore = [&](bool our_turn) {
        if (!our_turn) std::fill(words.begin(), words.end(), 0xFF000000u);
    };
    // Outputs compared first.
    ours();
    restore(false);
    peer();
    bool same = false;
    if (IMAGE_CLIP* result = dialog.resultClip(); result && result->viewPixStore()) {
        PIX_STORE* store = result->viewPixStore();
        store->open(TRUE);
        std::vector<u8> got(std::size_t(CW) * CH * 4);
        store->copyToPixelBuffer(RGBA8, BBOX(0, 0, CW - 1, CH - 1), reinterpret_cast<char*>(got.data()), TRUE);
        store->close(TRUE);
        same = true;
        for (std::size_t i = 0; i < words.size() && same; ++i) {
            const std::uint32_t w = words[i];
            same = got[i * 4] == 255 && got[i * 4 + 1] == ((w >> 16) & 0xFF) && got[i * 4 + 2] == ((w >> 8) & 0xFF) &&
                   got[i * 4 + 3] == (w & 0xFF);
        }
    }
    for (auto _ : state) {
        const SideBySide t = interleave(rounds(7), restore, ours, peer);
        report(state, t, "pixman_add", double(CW) * CH);
    }
    state.counters["same_pixels"] = same ? 1 : 0;
    pixman_image_unref(dst);
    for (int k = 0; k < 3; ++k) {
        pixman_image_unref(masks[k]);
        pixman_image_unref(solids[k]);
    }
    source->close(TRUE);
    source->freeData();
    delete source;
}
void BM_CombineChannels_vs_ClipWriteFloor(benchmark::State& state) {
    (void)benchSession();
    benchQtApplication();
    const std::vector<u8> argb = combineCrop(DATA_SETS[state.range(0)]);
    FAST_RASTER* source = FAST_RASTER::make("bench");
    source->createBlank(CW, CH, RGBA8, 0, 0, 0);
    source->putPixelBuffer(RGBA8, BBOX(0, 0, CW - 1, CH - 1), const_cast<char*>(reinterpret_cast<const char*>(argb.data())),
                           FALSE);
    source->commit();
    source->open(TRUE);
    app::lenses::COpMaskDlg dialog;
    for (int k = 1; k <= 3; ++k) {
        auto* clip = new IMAGE_CLIP;
        clip->createFromStore(source, nullptr, 1, k);
        dialog.setSlotClip(k, clip);
    }
    std::vector<u8> combined = argb;
    for (std::size_t i = 0; i < combined.size(); i += 4) combined[i] = 255;
    std::unique_ptr<IMAGE_CLIP> floor_clip;
    const auto ours = [&] { dialog.CombineChannels(); };
    const auto floor = [&] {
        floor_clip = std::make_unique<IMAGE_CLIP>();
        floor_clip->create(0.0f, 0.0f, CW - 0.0000001f, CH - 0.0000001f, RGBA8, nullptr);
        PIX_STORE* store = floor_clip->viewPixStore();
        store->putPixelBuffer(RGBA8, BBOX(0, 0, CW - 1, CH - 1), reinterpret_cast<char*>(combined.data()), FALSE);
        store->commit();
    };
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(7), [&](bool our_turn) { if (!our_turn) floor_clip.reset(); }, ours, floor);
        report(state, t, "clip_write_floor", double(CW) * CH);
    }
    floor_clip.reset();
    source->close(TRUE);
    source->freeData();
    delete source;
}
BENCHMARK(BM_CombineChannels_vs_ClipWriteFloor)->ArgNames({"data"})->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CombineChannels_vs_PixmanAdd)
    ->ArgNames({"data"})
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
