// The Save As GIF preview and the thumbnail strip's repaint.
//
// 1. CPalettePreview::Quantize of a 512 x 512 photograph-like picture (the
//    table built for the store, then every pixel mapped into the preview
//    image) against libimagequant at its fastest speed (10) on one thread,
//    quantize then remap without dithering, 256 colours each. Reported: the
//    median time of each side, the ratio (peer / ours: above 1 we are
//    faster; the target is at least 0.5) and the PSNR of each side's mapped
//    picture against the original.
// 2. A repaint of a strip of 8 cells (named, with captions, one selected)
//    into its image; the target is below 2 ms.
#include <benchmark/benchmark.h>
#include <libimagequant.h>
#include <omp.h>

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/palette_preview.h"
#include "app/controls/thumbnail_strip.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_ids.h"
#include "support/memory_pix_store.h"
#include "support/smooth_picture.h"

namespace {

constexpr int PREVIEW_SIDE = 512;

// The first byte of each four is alpha; it is forced to 255 so that both sides work on a fully
// opaque picture and the error covers only R, G and B.
std::vector<std::uint8_t> previewPhoto() {
    std::vector<std::uint8_t> argb = smoothPicture(PREVIEW_SIDE, PREVIEW_SIDE, RGBA8, 17);
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = 255;
    return argb;
}

// PSNR of R, G, B against the original (A, R, G, B); mapped as 0xAARRGGBB words.
double previewPsnr(const std::vector<std::uint8_t>& argb, const std::uint32_t* mapped) {
    double sum = 0;
    const std::size_t n = argb.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = mapped[i];
        // The original is read by byte position and the mapped word by shifts, so red at byte 1
        // pairs with bits 16 to 23, green with bits 8 to 15 and blue with the lowest eight.
        const double dr = argb[i * 4 + 1] - double((m >> 16) & 0xFF), dg = argb[i * 4 + 2] - double((m >> 8) & 0xFF),
                     db = argb[i * 4 + 3] - double(m & 0xFF);
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / double(n * 3);
    // Identical pictures give a zero mean square error, which cannot be divided by, so 99 dB
    // stands in for infinity. An error of 65.025 gives 65025 / 65.025 = 1000, which is 30 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double previewSeconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void BM_PalettePreviewQuantize(benchmark::State& state) {
    benchQtApplication();
    benchSession();
    omp_set_num_threads(1);
    GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
    const std::vector<std::uint8_t> argb = previewPhoto();
    MEMORY_PIX_STORE store;
    store._create(PREVIEW_SIDE, PREVIEW_SIDE, RGBA8, 128, 128, 72.0f, nullptr, 1, FALSE, 255);
    // The box corners are inclusive, so the last row and column are 511 for a side of 512.
    store.putPixelBuffer(RGBA8, BBOX(0, 0, PREVIEW_SIDE - 1, PREVIEW_SIDE - 1),
                         reinterpret_cast<char*>(const_cast<std::uint8_t*>(argb.data())), FALSE);
    QWidget host;
    // The label belongs to host, which deletes it. The preview is declared later than host and so
    // is destroyed before it.
    auto* label = new QLabel(&host);
    label->resize(256, 256);
    platform::ui::setControlId(label, 10);
    app::controls::CPalettePreview preview;
    preview.Attach(&host, 10, PREVIEW_SIDE, PREVIEW_SIDE);

    // libimagequant takes R, G, B, A bytes, so the reordering is done once here, outside both
    // timings: 255, 10, 20, 30 becomes 10, 20, 30, 255.
    std::vector<std::uint8_t> rgba(argb.size());
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        rgba[i] = argb[i + 1];
        rgba[i + 1] = argb[i + 2];
        rgba[i + 2] = argb[i + 3];
        rgba[i + 3] = 255;
    }
    std::vector<std::uint8_t> indices(std::size_t(PREVIEW_SIDE) * PREVIEW_SIDE);
    std::vector<std::uint32_t> liqMapped(indices.size());
    std::vector<double> ours, peer;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            auto t = std::chrono::steady_clock::now();
            preview.Quantize(argb.data(), &store, 256, false);
            ours.push_back(previewSeconds(t));

            t = std::chrono::steady_clock::now();
            // The peer's clock also covers creating its attributes and image, but stops before the
            // palette lookup and the frees.
            liq_attr* attr = liq_attr_create();
            (void)liq_set_max_colors(attr, 256);
            (void)liq_set_speed(attr, 10);
            // The image refers to rgba without copying it, so that vector must stay alive and
            // unchanged until the image is destroyed.
            liq_image* image = liq_image_create_rgba(attr, rgba.data(), PREVIEW_SIDE, PREVIEW_SIDE, 0);
            liq_result* result = nullptr;
            // A failed quantize adds no sample to peer and leaves liqMapped as it was; the image
            // and attributes are still freed below.
            if (liq_image_quantize(image, attr, &result) == LIQ_OK) {
                liq_set_dithering_level(result, 0.0f);
                liq_write_remapped_image(result, image, indices.data(), indices.size());
                peer.push_back(previewSeconds(t));
                // The palette is fetched after the remap, which can still refine its colours, and
                // is read before the result that owns it is destroyed.
                const liq_palette* pal = liq_get_palette(result);
                for (std::size_t i = 0; i < indices.size(); ++i) {
                    const liq_color c = pal->entries[indices[i]];
                    // Packs the layout previewPsnr unpacks: 10, 20, 30 becomes 0xFF0A141E.
                    liqMapped[i] = 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
                }
                liq_result_destroy(result);
            }
            liq_image_destroy(image);
            liq_attr_destroy(attr);
        }
    }
    const double oursMedian = benchpics::median(ours), peerMedian = benchpics::median(peer);
    state.counters["ours_ms"] = oursMedian * 1e3;
    state.counters["libimagequant_ms"] = peerMedian * 1e3;
    state.counters["ratio"] = peerMedian / oursMedian;
    // The preview's image is read as one unbroken run of 512 x 512 words, so it must hold 32 bits
    // per pixel at full size. Both PSNR values describe the last mapping made.
    state.counters["psnr_ours"] =
        previewPsnr(argb, reinterpret_cast<const std::uint32_t*>(preview.image().constBits()));
    state.counters["psnr_libimagequant"] = previewPsnr(argb, liqMapped.data());
}
// One iteration is enough because the body runs five rounds itself; the counters, not the
// framework's own time, compare the sides.
BENCHMARK(BM_PalettePreviewQuantize)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThumbnailStripRepaint(benchmark::State& state) {
    benchQtApplication();
    benchSession();
    // Declared before the strip, so the stores outlive it; the strip is handed only raw pointers
    // to them.
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> stores;
    QWidget host;
    auto* label = new QLabel(&host);
    label->resize(8 * 96 + 2, 110);
    platform::ui::setControlId(label, 11);
    app::controls::CThumbnailStrip strip;
    strip.Attach(11, &host, 8, 0, false, false, true, true, 0, 0, 0, true);
    for (int i = 0; i < 8; ++i) {
        std::vector<std::uint8_t> argb = smoothPicture(80, 60, RGBA8, 30 + i);
        for (std::size_t k = 0; k < argb.size(); k += 4) argb[k] = 255;
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(80, 60, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        store->putPixelBuffer(RGBA8, BBOX(0, 0, 79, 59), reinterpret_cast<char*>(argb.data()), FALSE);
        strip.AddPicture(store.get(), QStringLiteral("picture %1").arg(i).toUtf8().constData(), i, -1, false, 0);
        // Moving the unique_ptr leaves the store at the same address, so the pointer given to
        // AddPicture stays valid even when the vector grows.
        stores.push_back(std::move(store));
    }
    strip.SetFirstVisible(0);
    strip.SelectItem(2);
    for (auto _ : state) {
        // The returned image is created and released inside the loop, so both count towards the
        // repaint time.
        QImage image = strip.paint();
        benchmark::DoNotOptimize(image.constBits());
    }
    strip.RemoveAll();
}
BENCHMARK(BM_ThumbnailStripRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
