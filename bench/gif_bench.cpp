// GIF load and save of 4096 x 4096 pictures, one thread, against libvips:
// vips_gifload into memory against the GIF reader's tile loop into an
// in-memory store, and vips_gifsave (256 colours, no dither) against the GIF
// writer from a store. The load reads the same file on both sides (our
// save of the picture); each save's file is decoded by giflib for its PSNR
// against the picture ("psnr_db", "vips_psnr_db") and its size is printed
// ("bytes", "vips_bytes"). Files go to $GLIMMORA_BENCH_DIR (default: the
// system's temporary folder) and are deleted. Medians of interleaved rounds
// (GLIMMORA_BENCH_ROUNDS, default 5).
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

// Bytes of the file by stat. A path that cannot be read counts as 0 and does not stop the run.
double fileBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

// PSNR of the file's first image (giflib's decode) against the ARGB picture.
double psnrOf(const std::string& path, const std::vector<u8>& argb) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return 0.0;
    double squares = 0.0;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& image = gif->SavedImages[0];
        // A GIF image's own colour table takes precedence over the file's shared one. With
        // neither, map is null and the loop below does not run.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // The loop takes PIXELS indices from the decoded image, so the file must hold a picture of
        // the benchmark's full size.
        for (std::size_t i = 0; i < PIXELS && map; ++i) {
            const GifColorType& c = map->Colors[image.RasterBits[i]];
            // Byte 0 of each ARGB pixel is alpha and takes no part, hence the offsets 1, 2 and 3
            // for red, green and blue.
            const double d[3] = {double(c.Red) - argb[4 * i + 1], double(c.Green) - argb[4 * i + 2],
                                 double(c.Blue) - argb[4 * i + 3]};
            squares += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    }
    DGifCloseFile(gif, &error);
    const double mse = squares / (3.0 * PIXELS);
    // A mean square error of 0 would divide by zero, so 99 dB stands for it. An error of 1 in
    // every channel gives 10 * log10(65025), about 48.1 dB.
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// Nothing is returned: a caller learns of a failure by asking benchFailed afterwards, as both
// benchmarks do after their first save.
void ourSave(PIX_STORE* store, const std::string& path) {
    VL_PATH vl(path.c_str());
    GIF_RASTER_FILE gif(&vl);
    EXPORT_OPTIONS settings;
    settings.interactive = 1;
    gif.create(store, &settings);
}

// Bit depth 8 allows up to 256 colours; the null pointer ends libvips's list of options. libvips
// returns 0 for success, turned here into true.
bool vipsSave(VipsImage* image, const std::string& path) {
    return vips_gifsave(image, path.c_str(), "dither", 0.0, "bitdepth", 8, nullptr) == 0;
}

// Each side saves once before the timing, and the quality and size counters describe those files.
// The timed rounds then write to the same two paths.
void gifSaveVsVips(benchmark::State& state, DataSet set) {
    benchSession();
    const std::vector<u8>& argb = sourcePicture(set).argb;
    std::unique_ptr<RASTER> store(storeOf(argb));
    // libvips gets three bands without the alpha: pixel 2 takes argb bytes 9 to 11 into bytes 6 to
    // 8. The vector lives until the function returns, after the image is released.
    const std::vector<u8> rgb = [&] {
        std::vector<u8> out(PIXELS * 3);
        for (std::size_t i = 0; i < PIXELS; ++i)
            for (int c = 0; c < 3; ++c) out[3 * i + c] = argb[4 * i + 1 + c];
        return out;
    }();
    VipsImage* image = imageOf(rgb.data(), 3);
    const std::string ours_path = benchFilesFolder() + "glimmora_gif_bench_ours.gif";
    const std::string vips_path = benchFilesFolder() + "glimmora_gif_bench_vips.gif";
    ourSave(store.get(), ours_path);
    if (benchFailed("GIF save")) {
        state.SkipWithError("the GIF save failed");
        g_object_unref(image);
        return;
    }
    if (!vipsSave(image, vips_path)) {
        state.SkipWithError(vips_error_buffer());
        g_object_unref(image);
        return;
    }
    state.counters["psnr_db"] = psnrOf(ours_path, argb);
    state.counters["vips_psnr_db"] = psnrOf(vips_path, argb);
    state.counters["bytes"] = fileBytes(ours_path);
    state.counters["vips_bytes"] = fileBytes(vips_path);
    for (auto _ : state) {
        // The restore step is empty because a save leaves no in-memory result to renew between
        // rounds.
        const SideBySide t = interleave(
            rounds(5), [](bool) {}, [&] { ourSave(store.get(), ours_path); }, [&] { vipsSave(image, vips_path); });
        report(state, t, "vips", static_cast<double>(PIXELS));
    }
    g_object_unref(image);
    std::remove(ours_path.c_str());
    std::remove(vips_path.c_str());
}

// Both readers decode the one file ourSave wrote, so colours lost in reducing the picture to a
// palette do not show up as a difference between them.
void gifLoadVsVips(benchmark::State& state, DataSet set) {
    benchSession();
    const std::vector<u8>& argb = sourcePicture(set).argb;
    const std::string path = benchFilesFolder() + "glimmora_gif_bench_load.gif";
    {
        std::unique_ptr<RASTER> source(storeOf(argb));
        ourSave(source.get(), path);
    }
    if (benchFailed("GIF save")) {
        state.SkipWithError("the GIF save failed");
        return;
    }
    VL_PATH vl(path.c_str());
    std::unique_ptr<RASTER> store;
    std::vector<u8> theirs;
    // Needs the store that restore(true) makes, and fills it through create while the file is
    // open.
    auto ours = [&] {
        GIF_RASTER_FILE file(&vl);
        Boolean ok = FALSE;
        file.openWithFeedback(&ok);
        file.setTargetType(RGBA8);
        store->create(&file, RGBA8, 255, nullptr, nullptr);
        file.close();
    };
    auto peer = [&] {
        VipsImage* image = nullptr;
        if (vips_gifload(path.c_str(), &image, nullptr) != 0) return;
        std::size_t size = 0;
        // libvips works on demand: the load call mostly sets up the image, and this write makes it
        // deliver all pixels. Without it the timing would miss the decoding.
        void* bytes = vips_image_write_to_memory(image, &size);
        if (bytes) theirs.assign(static_cast<u8*>(bytes), static_cast<u8*>(bytes) + size);
        g_free(bytes);
        g_object_unref(image);
    };
    auto restore = [&](bool our_turn) {
        if (our_turn)
            store = std::make_unique<RASTER>(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    };
    // The store pointer starts out null and ours dereferences it, so this must come first.
    restore(true);
    ours();
    if (benchFailed("GIF load")) {
        state.SkipWithError("the GIF load failed");
        return;
    }
    peer();
    // libvips gives R, G, B, A: compare as ARGB.
    std::vector<u8> theirs_argb(PIXELS * 4);
    // The band count follows from the size: 50,331,648 bytes over 16,777,216 pixels gives 3, and a
    // file with transparency gives 4. An empty result gives 0, which skips the loop and leaves
    // zeros to compare.
    const std::size_t bands = theirs.size() / PIXELS;
    for (std::size_t i = 0; i < PIXELS && bands >= 3; ++i) {
        theirs_argb[4 * i] = 255;
        for (int c = 0; c < 3; ++c) theirs_argb[4 * i + 1 + c] = theirs[bands * i + c];
    }
    // Compared before the rounds, since restore replaces the store on each of our turns.
    compareBytes(state, bytesOf(store.get(), RGBA8), theirs_argb.data(), theirs_argb.size());
    for (auto _ : state) {
        const SideBySide t = interleave(rounds(5), restore, ours, peer);
        report(state, t, "vips", static_cast<double>(PIXELS));
    }
    store.reset();
    std::remove(path.c_str());
}

// The variable exists for its initializer, which registers the benchmarks during static
// initialization, before main runs.
const bool registered = [] {
    for (DataSet set : {OPAQUE, RANDOM}) {
        registerComparison(std::string("GifSaveVsVips/") + dataSetName(set), gifSaveVsVips, set);
        registerComparison(std::string("GifLoadVsVips/") + dataSetName(set), gifLoadVsVips, set);
    }
    return true;
}();

}  // namespace
