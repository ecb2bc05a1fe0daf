// Arbitrary bytes given to the image layer's decoders as a file's content.
// The first byte chooses the page; the rest is the file. Whatever the
// bytes, the layer answers an outcome and never reads or writes outside its
// buffers; a decoded page has exactly width x height RGBA pixels and agrees
// with the information read from the header. The limits are lowered so that
// the fuzzer spends its time on parsing, not on large allocations.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/image_io/image_io.h"
#include "platform/image_io/image_io_readers.h"

namespace {

image_io::Image sampleImage(std::uint32_t width, std::uint32_t height, int colours) {
    image_io::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t{width} * height * 4);
    for (std::uint32_t i = 0; i < width * height; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>((i * 37 / 5) % colours * (255 / (colours > 1 ? colours - 1 : 1)));
        image.rgba[i * 4 + 0] = v;
        image.rgba[i * 4 + 1] = static_cast<std::uint8_t>(255 - v);
        image.rgba[i * 4 + 2] = static_cast<std::uint8_t>(v / 2);
        image.rgba[i * 4 + 3] = static_cast<std::uint8_t>(i % 3 ? 255 : 128);
    }
    return image;
}

std::string bytesOf(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

void be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    const image_io::Image smooth = sampleImage(13, 9, 200);
    const image_io::Image few = sampleImage(11, 7, 9);
    std::vector<std::uint8_t> out;
    if (image_io::detail::encodePng(smooth, {}, &out).ok()) fuzz::writeSeed(dir, "png_rgba", std::string(1, '\0') + bytesOf(out));
    image_io::JpegOptions jpeg;
    jpeg.quality = 80;
    if (image_io::detail::encodeJpeg(smooth, jpeg, &out).ok()) fuzz::writeSeed(dir, "jpeg_rgb", std::string(1, '\0') + bytesOf(out));
    jpeg.grey = true;
    if (image_io::detail::encodeJpeg(smooth, jpeg, &out).ok()) fuzz::writeSeed(dir, "jpeg_grey", std::string(1, '\0') + bytesOf(out));
    const struct {
        const char* name;
        image_io::BmpLayout layout;
        int bits;
    } bmps[] = {{"bmp_24", image_io::BmpLayout::Windows, 24},    {"bmp_rle8", image_io::BmpLayout::WindowsRle, 8},
                {"bmp_rle4", image_io::BmpLayout::WindowsRle, 4}, {"bmp_os2_1", image_io::BmpLayout::Os2v1, 4},
                {"bmp_os2_2", image_io::BmpLayout::Os2v2, 8},     {"bmp_16", image_io::BmpLayout::Windows, 16}};
    for (const auto& b : bmps)
        if (image_io::encodeBmp(few, b.layout, b.bits, &out).ok()) fuzz::writeSeed(dir, b.name, std::string(1, '\0') + bytesOf(out));
    // A Sun raster of 24 bits, 3 x 2, standard type, no colour map.
    std::string sun(1, '\0');
    be32(sun, 0x59a66a95);
    be32(sun, 3);
    be32(sun, 2);
    be32(sun, 24);
    be32(sun, 20);
    be32(sun, 1);
    be32(sun, 0);
    be32(sun, 0);
    for (int i = 0; i < 20; ++i) sun.push_back(static_cast<char>(i * 11));
    fuzz::writeSeed(dir, "sun_24", sun);
    std::string ppm = std::string(1, '\x01') + "P6\n4 3\n255\n";
    for (int i = 0; i < 36; ++i) ppm.push_back(static_cast<char>(i * 7));
    fuzz::writeSeed(dir, "ppm_4x3", ppm);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_io::setLimits({std::uint64_t{1} << 20, 4096});
    if (size < 1) return 0;
    const std::uint32_t page = data[0] & 3;
    // The file in a buffer of its own size, so that a read past its end is seen.
    const std::vector<std::uint8_t> file(data + 1, data + size);
    image_io::Info info;
    const image_io::Result header = image_io::readInfoMemory(file.data(), file.size(), &info);
    image_io::Image image;
    const image_io::Result load = image_io::loadPageMemory(file.data(), file.size(), page, &image);
    if (load.ok()) {
        if (image.rgba.size() != std::size_t{image.width} * image.height * 4) __builtin_trap();
        if (header.ok() && info.coder != image_io::Coder::Pcd && page == 0 &&
            (image.width != info.width || image.height != info.height))
            __builtin_trap();
        volatile std::uint8_t sum = 0;
        for (std::uint8_t b : image.rgba) sum = static_cast<std::uint8_t>(sum ^ b);
    } else if (!image.rgba.empty()) {
        __builtin_trap();
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
