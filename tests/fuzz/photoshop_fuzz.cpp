// Arbitrary bytes read as a Photoshop 3.0 document through PS30_RASTER_FILE:
// header, colour table, resource walk, row table, then every tile.
#include <cstdint>
#include <string>

#include "engine/formats/raster/photoshop_raster_file.h"
#include "fuzz_support.h"
#include "raster_reader_fuzz.h"

namespace {

// Builds small well-formed documents as seeds and reads each fuzz input back through the raster
// reader. Numbers go through put, high byte first as the format wants: put(s, 1, 2) appends 00 01.
// document joins the sections in file order, and the entry point writes the input to a file and
// reads its tiles.
void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}

std::string document(std::uint32_t channels, std::uint32_t w, std::uint32_t h, std::uint32_t depth, std::uint32_t mode,
                     const std::string& colour, const std::string& resources, std::uint32_t compression,
                     const std::string& data) {
    std::string s = "8BPS";
    put(s, 1, 2);
    s += std::string(6, '\0');
    put(s, channels, 2);
    // Height is stored before width, the reverse of the parameter order.
    put(s, h, 4);
    put(s, w, 4);
    put(s, depth, 2);
    put(s, mode, 2);
    put(s, static_cast<std::uint32_t>(colour.size()), 4);
    s += colour;
    put(s, static_cast<std::uint32_t>(resources.size()), 4);
    s += resources;
    // A zero length: the layer and mask section is left empty.
    put(s, 0, 4);
    put(s, compression, 2);
    return s + data;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    std::string resolution = "8BIM";
    put(resolution, 1005, 2);
    put(resolution, 0, 2);
    // The 16 bytes are the 4 of the fixed-point 72.0 below and the 12 filler bytes after it.
    put(resolution, 16, 4);
    put(resolution, 72u << 16, 4);
    resolution += std::string(12, '\1');
    std::string rgb;
    for (int i = 0; i < 6 * 5 * 3; ++i) rgb.push_back(static_cast<char>(i * 13));
    fuzz::writeSeed(dir, "rgb_raw", document(3, 6, 5, 8, 3, "", resolution, 0, rgb));
    // Grey with alpha in PackBits: every row a repeat run of 6.
    std::string packed;
    // The row table: 2 channels of 4 rows, each packed into 2 bytes.
    for (int i = 0; i < 2 * 4; ++i) put(packed, 2, 2);
    // 0xFB is -5 as a signed byte, which PackBits repeats 1 + 5 = 6 times, one row's width.
    for (int i = 0; i < 2 * 4; ++i) packed += std::string("\xFB", 1) + static_cast<char>(i * 30);
    fuzz::writeSeed(dir, "grey_alpha_packbits", document(2, 6, 4, 8, 1, "", "", 1, packed));
    // Rows of 12 one-bit pixels round up to 2 bytes, so 3 rows take 6.
    fuzz::writeSeed(dir, "bitmap", document(1, 12, 3, 1, 0, "", "", 0, std::string(6, '\x5A')));
    std::string table(768, '\0');
    for (int i = 0; i < 768; ++i) table[i] = static_cast<char>(i * 5);
    fuzz::writeSeed(dir, "indexed", document(1, 4, 4, 8, 2, table, "", 0, std::string(16, '\x07')));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::environment().writeInput(data, size, "input.psd");
    {
        VL_PATH file_path(path.c_str());
        PS30_RASTER_FILE reader(&file_path);
        fuzz::readAllTiles(&reader);
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
