// Arbitrary bytes read as a TIFF file through TIFF_RASTER_FILE (libtiff
// over our file I/O): the header and first directory, then every tile.
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/raster/tiff_raster_file.h"
#include "fuzz_support.h"
#include "raster_reader_fuzz.h"

// Lets libtiff encode each seed into one scratch file, which every pass overwrites, then reads the
// bytes back and stores them under the seed's name.
void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    const struct {
        const char* name;
        // In libtiff modes, "l" writes little-endian and "b" big-endian, so both byte orders are
        // seeded.
        const char* mode;
        std::uint16_t compression, samples, photometric, bits;
    } seeds[] = {
        {"rgb_ii", "wl", COMPRESSION_NONE, 3, PHOTOMETRIC_RGB, 8},
        {"rgb_lzw_mm", "wb", COMPRESSION_LZW, 3, PHOTOMETRIC_RGB, 8},
        {"grey_lzw", "wl", COMPRESSION_LZW, 1, PHOTOMETRIC_MINISBLACK, 8},
        {"bilevel", "wb", COMPRESSION_NONE, 1, PHOTOMETRIC_MINISWHITE, 1},
        {"palette", "wl", COMPRESSION_LZW, 1, PHOTOMETRIC_PALETTE, 4},
    };
    const std::string scratch = dir + "/.seed.tif";
    for (const auto& s : seeds) {
        TIFF* tiff = TIFFOpen(scratch.c_str(), s.mode);
        if (!tiff) continue;
        const std::uint32_t w = 13, h = 9;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, s.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, s.samples);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, s.compression);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, s.photometric);
        // Nine rows at 4 per strip give strips of 4, 4 and 1 rows, so the last is short.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The predictor tag belongs to the codec, so compression must be set first. The 4-bit
        // palette seed goes without it, as horizontal differencing needs whole-byte samples.
        if (s.compression == COMPRESSION_LZW && s.bits == 8) TIFFSetField(tiff, TIFFTAG_PREDICTOR, 2);
        // Three runs of 16 entries, one per colour, match 4 bits per sample. The largest value, 47
        // * 1361 = 63967, still fits 16 bits.
        std::vector<std::uint16_t> map(16 * 3);
        for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint16_t>(i * 1361);
        if (s.photometric == PHOTOMETRIC_PALETTE) TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + 16, map.data() + 32);
        // The row size follows from the tags set above: 39 bytes for RGB, 2 for bilevel, 7 for the
        // palette.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 29);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        // Closing writes out the last strip and the directory, so it must come before the file is
        // read back.
        TIFFClose(tiff);
        fuzz::writeSeed(dir, s.name, fuzz::readWhole(scratch));
    }
    std::remove(scratch.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::environment().writeInput(data, size, "input.tif");
    {
        // Path and reader end with this block, ahead of clean().
        VL_PATH file_path(path.c_str());
        TIFF_RASTER_FILE reader(&file_path);
        fuzz::readAllTiles(&reader);
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
