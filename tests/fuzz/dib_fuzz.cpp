// Bytes as a packed DIB from the clipboard, in a buffer of its own size,
// read by ConvertDibToArgb into a buffer of exactly the measured pixels: an
// accepted block is measured the same both times and is long enough for its
// rows; a refusal writes nothing. The limits are lowered to 2^20 pixels and
// sides of 4096.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/image_io/dib_blocks.h"

namespace {

std::string dibFuzzBlock(std::uint32_t header, std::int32_t width, std::int32_t height, std::uint32_t bits,
                         std::uint32_t compression, std::size_t body) {
    std::string b(header, '\0');
    auto put = [&b](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, header, 4);
    if (header == 12) {
        put(4, static_cast<std::uint32_t>(width), 2);
        put(6, static_cast<std::uint32_t>(height), 2);
        put(8, 1, 2);
        put(10, bits, 2);
    } else {
        put(4, static_cast<std::uint32_t>(width), 4);
        put(8, static_cast<std::uint32_t>(height), 4);
        put(12, 1, 2);
        put(14, bits, 2);
        put(16, compression, 4);
    }
    for (std::size_t i = 0; i < body; ++i) b.push_back(static_cast<char>(i * 37 + 11));
    return b;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "bgr_3x2", dibFuzzBlock(40, 3, 2, 24, 0, 24));
    fuzz::writeSeed(dir, "bgr_top_down_3x2", dibFuzzBlock(40, 3, -2, 24, 0, 24));
    fuzz::writeSeed(dir, "index8_5x2", dibFuzzBlock(40, 5, 2, 8, 0, 1024 + 16));
    fuzz::writeSeed(dir, "index4_5x2", dibFuzzBlock(40, 5, 2, 4, 0, 64 + 8));
    fuzz::writeSeed(dir, "mono_9x2", dibFuzzBlock(40, 9, 2, 1, 0, 8 + 8));
    fuzz::writeSeed(dir, "rgb555_5x2", dibFuzzBlock(40, 5, 2, 16, 3, 12 + 24));
    fuzz::writeSeed(dir, "bgrx_2x2", dibFuzzBlock(40, 2, 2, 32, 3, 12 + 16));
    fuzz::writeSeed(dir, "core_index8_3x2", dibFuzzBlock(12, 3, 2, 8, 0, 768 + 8));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_io::setLimits({std::uint64_t{1} << 20, 4096});
    const std::vector<std::uint8_t> block(data, data + size);
    image_io::DibShape shape;
    const image_io::Result measured = image_io::MeasureDib(block.data(), block.size(), &shape);
    const std::size_t pixels = measured.ok() ? std::size_t{shape.width} * shape.height : 1;
    std::vector<std::uint8_t> out(pixels * 4, 0xA5);
    const image_io::Result read = image_io::ConvertDibToArgb(block.data(), block.size(), out.data());
    if (read.outcome != measured.outcome) __builtin_trap();
    if (read.ok()) {
        if (shape.width == 0 || shape.height == 0) __builtin_trap();
        // Every output pixel is opaque.
        for (std::size_t i = 0; i < pixels; ++i)
            if (out[4 * i] != 255) __builtin_trap();
    } else {
        for (std::uint8_t b : out)
            if (b != 0xA5) __builtin_trap();
    }
    return 0;
}
