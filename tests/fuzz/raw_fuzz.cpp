// Bytes as the raw import's stated values and a raw file: byte 0 the
// interleaved flag (bit 0), byte 1 the channel count (signed), bytes 2-3
// the header size, 4-5 the width and 6-7 the height (16-bit little-endian,
// signed: the values a prompt may hand over), the rest the file. Every
// statement must be refused or read within the file.
#include <cstdint>
#include <string>

#include "engine/formats/raster/raw_raster_file.h"
#include "foreign_read.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t PREFIX = 8;

std::string prefix(int interleaved, int channels, int header, int w, int h) {
    std::string p(PREFIX, '\0');
    p[0] = static_cast<char>(interleaved);
    p[1] = static_cast<char>(channels);
    p[2] = static_cast<char>(header & 0xFF);
    p[3] = static_cast<char>((header >> 8) & 0xFF);
    p[4] = static_cast<char>(w & 0xFF);
    p[5] = static_cast<char>((w >> 8) & 0xFF);
    p[6] = static_cast<char>(h & 0xFF);
    p[7] = static_cast<char>((h >> 8) & 0xFF);
    return p;
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 29 + 3);
    return s;
}

std::int32_t signed16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "rgb_interleaved", prefix(1, 3, 0, 70, 3) + pattern(70 * 3 * 3));
    fuzz::writeSeed(dir, "rgb_planar_header", prefix(0, 3, 10, 4, 66) + pattern(10 + 4 * 66 * 3));
    fuzz::writeSeed(dir, "grey_planar", prefix(0, 1, 0, 65, 65) + pattern(65 * 65));
    fuzz::writeSeed(dir, "two_interleaved", prefix(1, 2, 3, 9, 9) + pattern(3 + 9 * 9 * 2));
    fuzz::writeSeed(dir, "two_planar", prefix(0, 2, 0, 9, 9) + pattern(9 * 9 * 2));
    fuzz::writeSeed(dir, "four_channels", prefix(1, 4, 0, 2, 2) + pattern(16));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    fuzz::lowerImageLimits();
    if (size < PREFIX) return 0;
    const std::string path = fuzz::environment().writeInput(data + PREFIX, size - PREFIX, "input.raw");
    VL_PATH file_path(path.c_str());
    {
        RAW_RASTER_FILE file(&file_path, 0.0, 0, 0);
        file.setOpenParameters((data[0] & 1) ? TRUE : FALSE, static_cast<std::int8_t>(data[1]), signed16(data + 2),
                               signed16(data + 4), signed16(data + 6));
        fuzz::readAllTiles(file);
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
