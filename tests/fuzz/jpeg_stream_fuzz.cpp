// Arbitrary bytes given to the JPEG decompressor as the stored stream of a
// compressed pixel store. The first five bytes choose the block the store
// expects (width and height, 1 to 512 each, little-endian 16-bit; then the
// colour type and the alpha flag); the rest is the stream. Every stream that
// is not exactly that block (cut short, damaged, another size or component
// count) must be refused without writing outside the block's buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/formats/jpeg_compressor.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t PREFIX = 5;
constexpr std::int32_t TYPES[3] = {JPEG_COMPRESSOR::GREY, JPEG_COMPRESSOR::RGB, JPEG_COMPRESSOR::CMYK};

std::string prefixOf(int width, int height, int type_index, bool alpha) {
    std::string p(PREFIX, '\0');
    p[0] = static_cast<char>((width - 1) & 0xFF);
    p[1] = static_cast<char>((width - 1) >> 8);
    p[2] = static_cast<char>((height - 1) & 0xFF);
    p[3] = static_cast<char>((height - 1) >> 8);
    p[4] = static_cast<char>(type_index | (alpha ? 4 : 0));
    return p;
}

void decodeOnce(const std::uint8_t* data, std::size_t size) {
    if (size < PREFIX) return;
    const int width = 1 + ((data[0] | data[1] << 8) & 511);
    const int height = 1 + ((data[2] | data[3] << 8) & 511);
    const std::int32_t type = TYPES[(data[4] & 3) % 3];
    const Boolean alpha = (data[4] & 4) ? TRUE : FALSE;
    const std::size_t bytes =
        static_cast<std::size_t>(width) * height * static_cast<std::size_t>(JPEG_COMPRESSOR::bytesPerPixel(type, alpha));
    std::vector<std::uint8_t> out(bytes);
    // The stream in a buffer of its own size, so that a read past its end is seen.
    std::vector<std::uint8_t> stream(data + PREFIX, data + size);
    JPEG_COMPRESSOR compressor;
    compressor.setParameters(width, height, 0, 0, nullptr, out.data(), static_cast<std::int64_t>(out.size()), type,
                             FALSE);
    const Boolean ok = compressor.decompress(stream.empty() ? nullptr : stream.data(), out.data(),
                                             static_cast<std::int64_t>(stream.size()), alpha);
    if (ok) {
        volatile std::uint8_t sum = 0;
        for (std::uint8_t b : out) sum = static_cast<std::uint8_t>(sum ^ b);
    }
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    struct SEED {
        const char* name;
        int width, height, type_index;
        bool alpha;
        std::int16_t quality;
    } seeds[] = {{"grey_16x8", 16, 8, 0, false, 64},     {"grey_alpha_9x7", 9, 7, 0, true, 128},
                 {"argb_24x16", 24, 16, 1, true, 64},    {"rgb_33x17_q2", 33, 17, 1, false, 2},
                 {"cmyk_alpha_8x8", 8, 8, 2, true, 100}};
    for (const SEED& s : seeds) {
        const std::int32_t type = TYPES[s.type_index];
        const Boolean alpha = s.alpha ? TRUE : FALSE;
        const int b = JPEG_COMPRESSOR::bytesPerPixel(type, alpha);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s.width) * s.height * b);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
        std::vector<std::uint8_t> out(pixels.size() * 2 + 1024);
        JPEG_COMPRESSOR compressor;
        compressor.setParameters(s.width, s.height, 72, 72, pixels.data(), out.data(),
                                 static_cast<std::int64_t>(out.size()), type, alpha);
        std::int64_t size = 0;
        if (!compressor.compress(s.quality, &size) || size <= 0) continue;
        fuzz::writeSeed(dir, s.name,
                        prefixOf(s.width, s.height, s.type_index, s.alpha) +
                            std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(size)));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decodeOnce(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
