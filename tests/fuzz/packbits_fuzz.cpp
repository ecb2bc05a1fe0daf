// Arbitrary bytes for PackBits and MacPaint. Byte 0 even: the next two
// bytes (little-endian) are the bytes to decode, the rest the source, in a
// buffer of its own size; the decode must stay inside both. Odd: the rest
// is a MacPaint document, validated and read tile by tile.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/raster/macpaint_pict_raster_files.h"
#include "engine/formats/raster/packbits.h"
#include "fuzz_support.h"
#include "raster_reader_fuzz.h"

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "example", std::string("\0\6\0\xFE\xAA\x02\x01\x02\x03", 9));
    fuzz::writeSeed(dir, "skipped_header", std::string("\2\7\0\x80\xFE\xAA\x02\x01\x02\x03\x80\x00\x09", 13));
    std::string paint(1, '\1');
    paint += std::string(MACPAINT_HEADER, '\0');
    for (std::uint32_t y = 0; y < MACPAINT_HEIGHT; ++y) paint += y % 3 ? std::string("\xB9\x00", 2) : std::string("\xB9\xAA", 2);
    fuzz::writeSeed(dir, "macpaint", paint);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    if (size < 1) return 0;
    if (data[0] % 2 == 0) {
        if (size < 3) return 0;
        const std::uint32_t count = data[1] | data[2] << 8;
        std::vector<char> source(data + 3, data + size);
        std::vector<char> out(count);
        PACKBITS packbits;
        packbits.packBitsDecode(source.data(), source.size(), out.data(), count, static_cast<std::uint32_t>(source.size()));
    } else {
        const std::string path = fuzz::environment().writeInput(data + 1, size - 1, "input.mac");
        VL_PATH file_path(path.c_str());
        MACPAINT_RASTER_FILE reader(&file_path);
        fuzz::readAllTiles(&reader);
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
