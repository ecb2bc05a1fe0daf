// The image layer against libvips, one thread: decoding 4096 x 4096 PNG and
// JPEG files to memory (image_io's loaders against vips_pngload_buffer and
// vips_jpegload_buffer written to memory), and encoding them (our PNG and
// JPEG writers against vips_pngsave_buffer at the same zlib level and filter,
// and vips_jpegsave_buffer at the same quality with 4:2:0 chroma), on the
// photograph-like (opaque) and cut-out (layer) pictures. The files decoded
// are written by libvips once, outside the timing; sizes and PSNR printed.
#include <png.h>
#include <vips/vips.h>

#include <string>
#include <vector>

#include "bench_agreement.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "platform/image_io/image_io.h"
#include "platform/image_io/image_io_readers.h"

namespace {

using namespace benchpics;

constexpr int PNG_LEVEL = 6;
constexpr int JPEG_QUALITY = 85;

// The picture as straight RGBA (the layer's colour unpremultiplied).
image_io::Image rgbaOf(DataSet d) {
    const std::vector<u8>& argb = sourcePicture(d).argb;
    image_io::Image image;
    image.width = W;
    image.height = H;
    image.rgba = toRgba(argb);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<u8>(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
    }
    return image;
}

// A vips image over our RGBA bytes (4 bands) or their first three.
VipsImage* vipsOf(const image_io::Image& image, bool three) {
    VipsImage* four = vips_image_new_from_memory(image.rgba.data(), image.rgba.size(), int(image.width),
                                                 int(image.height), 4, VIPS_FORMAT_UCHAR);
    if (!three) return four;
    VipsImage* rgb = nullptr;
    vips_extract_band(four, &rgb, 0, "n", 3, nullptr);
    g_object_unref(four);
    // Made real outside the timing, so the writer reads plain memory.
    VipsImage* copy = vips_image_copy_memory(rgb);
    g_object_unref(rgb);
    return copy;
}

std::vector<u8> vipsPng(VipsImage* image) {
    void* buffer = nullptr;
    size_t size = 0;
    vips_pngsave_buffer(image, &buffer, &size, "compression", PNG_LEVEL, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                        nullptr);
    std::vector<u8> out(static_cast<u8*>(buffer), static_cast<u8*>(buffer) + size);
    g_free(buffer);
    return out;
}

std::vector<u8> vipsJpeg(VipsImage* image) {
    void* buffer = nullptr;
    size_t size = 0;
    vips_jpegsave_buffer(image, &buffer, &size, "Q", JPEG_QUALITY, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON,
                         nullptr);
    std::vector<u8> out(static_cast<u8*>(buffer), static_cast<u8*>(buffer) + size);
    g_free(buffer);
    return out;
}

// Decodes with vips to memory; the pixels kept in `out`.
void vipsDecode(const std::vector<u8>& file, bool png, std::vector<u8>* out) {
    VipsImage* image = nullptr;
    if (png) vips_pngload_buffer(const_cast<u8*>(file.data()), file.size(), &image, nullptr);
    else vips_jpegload_buffer(const_cast<u8*>(file.data()), file.size(), &image, nullptr);
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(image, &size);
    out->assign(static_cast<u8*>(pixels), static_cast<u8*>(pixels) + size);
    g_free(pixels);
    g_object_unref(image);
}

void decode(benchmark::State& state, DataSet d, bool png) {
    benchSession();
    const image_io::Image source = rgbaOf(d);
    VipsImage* input = vipsOf(source, !png);
    const std::vector<u8> file = png ? vipsPng(input) : vipsJpeg(input);
    g_object_unref(input);
    image_io::Image ours;
    std::vector<u8> theirs;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [&](bool) {},
            [&] { image_io::loadPageMemory(file.data(), file.size(), 0, &ours); },
            [&] { vipsDecode(file, png, &theirs); });
        report(state, t, "vips", double(PIXELS));
    }
    // Ours is RGBA; vips gives 4 bands for PNG, 3 for JPEG.
    std::vector<u8> ours_bands;
    const int bands = png ? 4 : 3;
    ours_bands.reserve(PIXELS * bands);
    for (std::size_t i = 0; i < PIXELS; ++i)
        for (int c = 0; c < bands; ++c) ours_bands.push_back(ours.rgba[i * 4 + c]);
    const Agreement a = agreement(ours_bands, W, H, theirs.data(), W, H, bands, false);
    state.counters["file_kB"] = double(file.size()) / 1e3;
    state.counters["max_diff"] = a.largest;
    state.counters["psnr"] = a.psnr;
}

void encode(benchmark::State& state, DataSet d, bool png) {
    benchSession();
    const image_io::Image source = rgbaOf(d);
    VipsImage* input = vipsOf(source, !png);
    std::vector<u8> ours, theirs;
    image_io::PngOptions options;
    options.compression_level = PNG_LEVEL;
    options.filter = PNG_ALL_FILTERS;
    image_io::JpegOptions jpeg;
    jpeg.quality = JPEG_QUALITY;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [&](bool) {},
            [&] {
                if (png) image_io::detail::encodePng(source, options, &ours);
                else image_io::detail::encodeJpeg(source, jpeg, &ours);
            },
            [&] { theirs = png ? vipsPng(input) : vipsJpeg(input); });
        report(state, t, "vips", double(PIXELS));
    }
    g_object_unref(input);
    state.counters["ours_kB"] = double(ours.size()) / 1e3;
    state.counters["vips_kB"] = double(theirs.size()) / 1e3;
    if (!png) {
        // Quality of each file against the source colours.
        for (const auto* file : {&ours, &theirs}) {
            image_io::Image back;
            image_io::loadPageMemory(file->data(), file->size(), 0, &back);
            std::vector<u8> rgb, src;
            for (std::size_t i = 0; i < PIXELS; ++i)
                for (int c = 0; c < 3; ++c) rgb.push_back(back.rgba[i * 4 + c]), src.push_back(source.rgba[i * 4 + c]);
            const Agreement a = agreement(rgb, W, H, src.data(), W, H, 3, false);
            state.counters[file == &ours ? "ours_psnr" : "vips_psnr"] = a.psnr;
        }
    }
}

[[maybe_unused]] const int registered = [] {
    for (const DataSet d : {OPAQUE, LAYER}) {
        const std::string set = dataSetName(d);
        registerComparison("image_io/decode_png/" + set, decode, d, true);
        registerComparison("image_io/decode_jpeg/" + set, decode, d, false);
        registerComparison("image_io/encode_png/" + set, encode, d, true);
        registerComparison("image_io/encode_jpeg/" + set, encode, d, false);
    }
    return 0;
}();

}  // namespace
