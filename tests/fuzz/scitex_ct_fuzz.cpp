// Bytes opened as a Scitex CT file and read whole: separations, size texts,
// scan directions and short files must be refused or read within the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/formats/raster/scitex_raster_file.h"
#include "foreign_read.h"
#include "fuzz_support.h"

namespace {

// Builds a 2048-byte header and then the pixel bytes. Each replace must put in as many bytes as it
// takes out, or every later field and the pixels shift.
std::string ctFile(int separations, int w, int h, int direction) {
    std::string b(2048, '\0');
    b.replace(0, 80, std::string(80, ' '));
    b[80] = 'C';
    b[81] = 'T';
    b[1024] = 1;
    b[1025] = static_cast<char>(separations);
    // One low bit per separation: 3 gives 7, 4 gives 15.
    b[1027] = static_cast<char>((1 << separations) - 1);
    b.replace(1028, 14, scitexInches(static_cast<std::uint32_t>(h)));
    b.replace(1042, 14, scitexInches(static_cast<std::uint32_t>(w)));
    char number[24];
    // Sign and zero padding make exactly 12 characters: 67 becomes "+00000000067".
    std::snprintf(number, sizeof number, "%+012d", h);
    b.replace(1056, 12, number);
    std::snprintf(number, sizeof number, "%+012d", w);
    b.replace(1068, 12, number);
    b[1080] = static_cast<char>(direction);
    // Rows are padded to an even length: width 67 takes 68 bytes, so one separation of 5 rows adds
    // 340.
    const int row = w + (w & 1);
    for (int i = 0; i < row * separations * h; ++i) b += static_cast<char>(i * 13 + 5);
    return b;
}

}  // namespace

// Widths 67 and 65 exercise the pad byte, 10 and 4 rows without it.
void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "grey_odd_width", ctFile(1, 67, 5, 0));
    fuzz::writeSeed(dir, "rgb_flipped_both_ways", ctFile(3, 10, 70, 3));
    fuzz::writeSeed(dir, "rgb_bottom_up", ctFile(3, 65, 3, 1));
    fuzz::writeSeed(dir, "cmyk", ctFile(4, 4, 4, 0));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    fuzz::lowerImageLimits();
    const std::string path = fuzz::environment().writeInput(data, size, "input.sct");
    VL_PATH file_path(path.c_str());
    {
        // The inner block destroys the reader before clean() runs, while file_path, which it was
        // given by address, still exists.
        SCITEX_CT_RASTER_FILE file(&file_path, 0.0, 0, 0);
        fuzz::readAllTiles(file);
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
