// Bytes opened as a Targa file and read whole: every header (types, depths,
// image ID and colour map lengths, either row order, sizes) must be refused
// or read within the file.
#include <cstdint>
#include <string>

#include "engine/formats/raster/targa_raster_file.h"
#include "foreign_read.h"
#include "fuzz_support.h"

namespace {

// Builds the 18-byte Targa header. Sizes go in low byte first, so a width of 300 becomes 0x2C,
// 0x01; bytes not set here, the colour map fields among them, stay zero.
std::string header(std::uint8_t type, std::uint16_t w, std::uint16_t h, std::uint8_t depth, std::uint8_t descriptor,
                   std::uint8_t id = 0) {
    std::string b(18, '\0');
    b[0] = static_cast<char>(id);
    b[2] = static_cast<char>(type);
    b[12] = static_cast<char>(w & 0xFF);
    b[13] = static_cast<char>(w >> 8);
    b[14] = static_cast<char>(h & 0xFF);
    b[15] = static_cast<char>(h >> 8);
    b[16] = static_cast<char>(depth);
    b[17] = static_cast<char>(descriptor);
    return b;
}

// The cast keeps the low 8 bits: i = 7 gives 270, stored as 14. As 37 is odd, the bytes repeat
// only after 256.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 37 + 11);
    return s;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "rgb24_bottom_up", header(2, 70, 3, 24, 0) + pattern(70 * 3 * 3));
    fuzz::writeSeed(dir, "bgra32_top_down", header(2, 5, 66, 32, 0x28) + pattern(5 * 66 * 4));
    // The ID length of 4 must match "name", which sits between header and pixels.
    fuzz::writeSeed(dir, "rgb555_with_id", header(2, 9, 7, 16, 0, 4) + "name" + pattern(9 * 7 * 2));
    fuzz::writeSeed(dir, "grey8", header(3, 65, 65, 8, 0x20) + pattern(65 * 65));
    // The first pattern byte, 11, announces a raw packet of 12 pixels (36 bytes), but 19 follow,
    // so the data ends early.
    fuzz::writeSeed(dir, "run_length", header(10, 4, 4, 24, 0) + pattern(20));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    fuzz::lowerImageLimits();
    const std::string path = fuzz::environment().writeInput(data, size, "input.tga");
    VL_PATH file_path(path.c_str());
    {
        // The block destroys the reader before clean() runs.
        TGA_RASTER_FILE file(&file_path, 0.0, 0, 0);
        fuzz::readAllTiles(file);
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
