// The file dispatch against libvips, one thread, on the 4096 x 4096
// photograph-like (opaque) and cut-out (layer) pictures:
//  - open: a PNG or JPEG file opened through CUSTOM_FILE_SELECT::open into a
//    picture (the file decoded and the picture's pages written) against
//    vips_pngload / vips_jpegload of the same file decoded to memory;
//  - export: the picture written through CUSTOM_FILE_SELECT::exportFile as
//    PNG (zlib level 6, all filters) and JPEG (quality 85, 4:2:0) against
//    vips_pngsave / vips_jpegsave of the same pixels from memory, to files;
//  - export_jpeg_collected: the JPEG export's earlier whole-image road
//    (collected, encoded to memory, written) against the same vips_jpegsave.
// The files opened are written by libvips once, outside the timing; the
// picture made by an open is let go outside it. Sizes, the largest
// difference and PSNR are printed. (The image layer's decoders and encoders
// on memory buffers are the image_io rows.)
#include <png.h>
#include <vips/vips.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/library/export_pixels.h"
#include "engine/formats/raster/png_writer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/image_io/image_io.h"
#include "platform/image_io/image_io_readers.h"

namespace {

using namespace benchpics;

constexpr int PNG_LEVEL = 6;
constexpr int JPEG_QUALITY = 85;
// The quality factor whose libjpeg quality is 85.
constexpr std::int16_t JPEG_FACTOR = 10;

std::string benchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-dispatch-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        benchSession().setScratchParent(pattern);
        return pattern + "/";
    }();
    return folder;
}

// The picture's colour as 3-band RGB (the layer's colour unpremultiplied).
std::vector<u8> rgbOf(DataSet d) {
    const std::vector<u8>& argb = sourcePicture(d).argb;
    std::vector<u8> rgb(PIXELS * 3);
    for (std::size_t i = 0; i < PIXELS; ++i) {
        const unsigned a = argb[i * 4];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = argb[i * 4 + 1 + c];
            rgb[i * 3 + c] = a == 0 || a == 255 ? u8(v) : u8(std::min(255u, (v * 255u + a / 2) / a));
        }
    }
    return rgb;
}

// The pixels of rgb, which the image uses while it lives.
VipsImage* vipsRgb(const std::vector<u8>& rgb) {
    return vips_image_new_from_memory(rgb.data(), rgb.size(), W, H, 3, VIPS_FORMAT_UCHAR);
}

// The same pixels as our export writes them: RGBA, alpha 255 (in rgba,
// which the image uses while it lives).
VipsImage* vipsRgba(const std::vector<u8>& rgb, std::vector<u8>& rgba) {
    rgba.assign(PIXELS * 4, 255);
    for (std::size_t i = 0; i < PIXELS; ++i)
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = rgb[i * 3 + c];
    return vips_image_new_from_memory(rgba.data(), rgba.size(), W, H, 4, VIPS_FORMAT_UCHAR);
}

void vipsSave(VipsImage* image, const std::string& path, bool png) {
    if (png)
        vips_pngsave(image, path.c_str(), "compression", PNG_LEVEL, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, nullptr);
    else
        vips_jpegsave(image, path.c_str(), "Q", JPEG_QUALITY, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON, nullptr);
}

void vipsLoad(const std::string& path, bool png, std::vector<u8>* out) {
    VipsImage* image = nullptr;
    if (png) vips_pngload(path.c_str(), &image, nullptr);
    else vips_jpegload(path.c_str(), &image, nullptr);
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(image, &size);
    out->assign(static_cast<u8*>(pixels), static_cast<u8*>(pixels) + size);
    g_free(pixels);
    g_object_unref(image);
}

// A picture made by the dispatch, let go with its scratch file.
void dropPicture(PICTURE*& picture) {
    if (!picture) return;
    const std::string file = PICTURE_CACHE::filePathOf(picture);
    while (picture->viewOpenCount() > 0) picture->close(FALSE);
    benchSession().setCurrentPicture(nullptr);
    pictureCacheOfSession()->remove(picture);
    delete picture;
    picture = nullptr;
    clearError();
    std::remove(file.c_str());
}

PICTURE* openThroughDispatch(const std::string& path) {
    PICTURE* picture = nullptr;
    theCustomFileSelect().open(path.c_str(), &picture, 0.0, FALSE, 0, 0);
    if (statusFailed() || !picture) {
        std::fprintf(stderr, "open: %d %s at %s\n", int(statusCode()), statusMessage(), statusLocation());
        std::abort();
    }
    return picture;
}

// RGB of the picture's current store.
std::vector<u8> pictureRgb(PICTURE* picture) {
    PIX_STORE* store = nullptr;
    picture->viewCurrPixStore(&store);
    std::vector<u8> argb(PIXELS * 4);
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(argb.data()), TRUE);
    std::vector<u8> rgb(PIXELS * 3);
    for (std::size_t i = 0; i < PIXELS; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = argb[i * 4 + 1 + c];
    return rgb;
}

void open(benchmark::State& state, DataSet d, bool png) {
    const std::string folder = benchFolder();
    const std::vector<u8> rgb = rgbOf(d);
    VipsImage* input = vipsRgb(rgb);
    const std::string file = folder + "open_" + dataSetName(d) + (png ? ".png" : ".jpg");
    vipsSave(input, file, png);
    g_object_unref(input);
    PICTURE* picture = nullptr;
    std::vector<u8> theirs;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [&](bool) { dropPicture(picture); }, [&] { picture = openThroughDispatch(file); },
            [&] { vipsLoad(file, png, &theirs); });
        report(state, t, "vips", double(PIXELS));
    }
    if (!picture) picture = openThroughDispatch(file);
    const Agreement a = agreement(pictureRgb(picture), W, H, theirs.data(), W, H, 3, false);
    dropPicture(picture);
    state.counters["file_kB"] = double(std::filesystem::file_size(file)) / 1e3;
    state.counters["max_diff"] = a.largest;
    state.counters["psnr"] = a.psnr;
}

void exportFile(benchmark::State& state, DataSet d, bool png) {
    const std::string folder = benchFolder();
    const std::vector<u8> rgb = rgbOf(d);
    VipsImage* input = vipsRgb(rgb);
    // The picture exported: the pixels opened from a lossless file.
    const std::string source = folder + "export_source_" + dataSetName(d) + ".png";
    vipsSave(input, source, true);
    PICTURE* picture = openThroughDispatch(source);
    std::vector<u8> rgba;
    if (png) {
        g_object_unref(input);
        input = vipsRgba(rgb, rgba);
    }
    image_io::PngOptions options;
    options.compression_level = PNG_LEVEL;
    options.filter = PNG_ALL_FILTERS;
    PNG_WRITER::setCompression(options);
    const std::string ours = folder + "ours" + (png ? ".png" : ".jpg");
    const std::string theirs = folder + "vips" + (png ? ".png" : ".jpg");
    VL_PATH ours_path(ours.c_str());
    EXPORT_OPTIONS settings;
    settings.whole_image = 1;
    settings.option_value_1 = JPEG_FACTOR;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [&](bool) {},
            [&] {
                theCustomFileSelect().exportFile(&ours_path, png ? 19 : 14, picture, &settings);
                if (statusFailed()) {
                    std::fprintf(stderr, "export: %d %s at %s\n", int(statusCode()), statusMessage(), statusLocation());
                    std::abort();
                }
            },
            [&] { vipsSave(input, theirs, png); });
        report(state, t, "vips", double(PIXELS));
    }
    PNG_WRITER::setCompression({});
    g_object_unref(input);
    dropPicture(picture);
    state.counters["ours_kB"] = double(std::filesystem::file_size(ours)) / 1e3;
    state.counters["vips_kB"] = double(std::filesystem::file_size(theirs)) / 1e3;
    for (const std::string* file : {&ours, &theirs}) {
        image_io::Image back;
        image_io::loadPage(*file, 0, &back);
        std::vector<u8> back_rgb(PIXELS * 3);
        for (std::size_t i = 0; i < PIXELS && back.rgba.size() == PIXELS * 4; ++i)
            for (int c = 0; c < 3; ++c) back_rgb[i * 3 + c] = back.rgba[i * 4 + c];
        const Agreement a = agreement(back_rgb, W, H, rgb.data(), W, H, 3, false);
        state.counters[file == &ours ? "ours_psnr" : "vips_psnr"] = a.psnr;
    }
}

// The JPEG export's earlier road beside the streamed one: the whole area
// collected as one RGBA image, encoded to memory, then written under a
// temporary name (what the export did before it streamed the store's bands),
// against vips_jpegsave as above.
void exportJpegCollected(benchmark::State& state, DataSet d) {
    const std::string folder = benchFolder();
    const std::vector<u8> rgb = rgbOf(d);
    VipsImage* input = vipsRgb(rgb);
    const std::string source = folder + "collected_source_" + dataSetName(d) + ".png";
    vipsSave(input, source, true);
    PICTURE* picture = openThroughDispatch(source);
    PIX_STORE* store = nullptr;
    picture->viewCurrPixStore(&store);
    const std::string ours = folder + "collected.jpg";
    const std::string theirs = folder + "collected_vips.jpg";
    image_io::JpegOptions options;
    options.quality = JPEG_QUALITY;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [&](bool) {},
            [&] {
                image_io::Image image;
                collectRgba(store, BBOX(0, 0, W - 1, H - 1), &image);
                std::vector<u8> bytes;
                image_io::detail::encodeJpeg(image, options, &bytes);
                image_io::detail::writeFileAtomically(ours, bytes);
            },
            [&] { vipsSave(input, theirs, false); });
        report(state, t, "vips", double(PIXELS));
    }
    g_object_unref(input);
    dropPicture(picture);
    state.counters["ours_kB"] = double(std::filesystem::file_size(ours)) / 1e3;
    state.counters["vips_kB"] = double(std::filesystem::file_size(theirs)) / 1e3;
}

[[maybe_unused]] const int registered = [] {
    for (const DataSet d : {OPAQUE, LAYER}) {
        const std::string set = dataSetName(d);
        registerComparison("file_dispatch/open_png/" + set, open, d, true);
        registerComparison("file_dispatch/open_jpeg/" + set, open, d, false);
        registerComparison("file_dispatch/export_png/" + set, exportFile, d, true);
        registerComparison("file_dispatch/export_jpeg/" + set, exportFile, d, false);
        registerComparison("file_dispatch/export_jpeg_collected/" + set, exportJpegCollected, d);
    }
    return 0;
}();

}  // namespace
