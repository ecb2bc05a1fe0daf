// TIFF_RASTER_FILE: the format class of TIFF files (file kind 2), read and
// written through libtiff over our own file I/O (an OS_FILE behind
// TIFFClientOpenExt). libtiff's errors go to the status stack of the call
// that made them (its per-handle handler, never a global one keyed by file
// name); its warnings are dropped.
//
// Reading (1): the first directory of a classic TIFF ("II" or "MM", 42),
// stored in strips, planar configuration 1, uncompressed or LZW (any
// predictor libtiff undoes). Layouts: photometric 0 (white is zero) grey
// inverted (layout 9), 1 grey (8), 2 RGB (4), 3 palette (4, indexed: the
// high byte of each 16-bit colour-map value); without photometric, 0 or 1
// samples grey, 3 RGB, 4 CMYK (6). Samples beyond the layout's channels
// (alpha and other extra samples) are skipped. Samples of 1, 2 and 4 bits
// are scaled by value to 0-255 (palette indices are taken as they are),
// 16-bit samples keep their high byte. Path resources of tag 34377 become
// path regions (lenses of the picture made).
//
// Not recognised (the open's message 4044, no error): another signature,
// BigTIFF, tiles, compression other than 1 and 5, planar configuration 2,
// photometric 5 (though the writer writes it) or any other value, samples
// of other widths, a sample count the layout cannot take.
//
// Failures: -3706 "Image too large" (more than 2^28 pixels or a side above
// 65,535) before any pixel memory is taken; -3707 "The image data is
// damaged: <libtiff's reason>" for a directory or strip libtiff refuses;
// libtiff allocates at most 256 MiB at once.
//
// Writing (2, create): RGB, CMYK (photometric 5) or grey stores, 8 bits a
// sample, byte order and LZW (with predictor 2) from the export settings;
// rows per strip 8192 div (samples x width), at least 1; the first strip at
// offset 8, the directory after the strips. The directory's 18 entries:
// 254, 256, 257, 258, 259, 262, 270 "TIFF", 273, 277, 278, 279, 282, 283,
// 284, 296 (2, inch), 305 "VTL", 317 (1, or 2 with LZW) and 34377: the lens
// paths (lens path mode, option value 1: 0 all lenses, 1 the selected ones)
// as Photoshop path resources, big-endian in either byte order. Without
// paths the 34377 entry is left out (17 entries): libtiff reports an empty
// one as an error, and GraphicsMagick then refuses the file. libtiff picks
// each entry's type (SHORT where a value fits). The file is made beside the target and moved over it only
// when whole: a failure leaves the target as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pixels/store/foreign_raster_file.h"

struct tiff;

inline constexpr std::int32_t TIFF_STRIP_TARGET_BYTES = 8192;

class TIFF_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit TIFF_RASTER_FILE(const VL_PATH* path);
    ~TIFF_RASTER_FILE() override;

    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    // The current tile; at a new tile row its band of rows is decoded.
    void viewTile(char* tile) override;
    void close() override;
    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;
    // While the lens paths are collected: appends to them; otherwise the
    // base's positioned write.
    std::int64_t write(const char* data, std::int64_t count, std::int64_t offset) override;

    // What the header reader found (for tests and the writer's plan).
    std::uint16_t viewBitsPerSample() const noexcept { return bits_; }
    std::uint16_t viewSamplesPerPixel() const noexcept { return samples_; }
    std::uint16_t viewCompression() const noexcept { return compression_; }
    Boolean viewPhotometricPresent() const noexcept { return photometric_present_; }

    // Rows per strip for a width and sample count: 8192 div (samples x
    // width), at least 1.
    static std::uint32_t planRowsPerStrip(std::uint32_t width, std::uint32_t samples) noexcept;

    struct IO;

private:
    void closeTiff() noexcept;
    void loadBand(std::uint32_t top, std::uint32_t rows);
    void unpackRow(const std::uint8_t* from, std::uint8_t* to) const;
    void writeStore(PIX_STORE* store, tiff* out);

    std::unique_ptr<IO> io_;
    tiff* tiff_ = nullptr;
    std::uint16_t bits_ = 8, samples_ = 1, compression_ = 1, photometric_ = 1;
    Boolean photometric_present_ = FALSE;
    // Bytes a pixel keeps in the band: 1 (index or grey), 3 or 4.
    std::uint32_t keep_ = 1;
    std::vector<std::uint8_t> scanline_;
    std::vector<std::uint8_t> tiff_band_;
    std::int64_t band_first_row_ = -1;
    std::uint32_t band_row_count_ = 0;
    // Set while the lens paths are collected by writePSPaths.
    std::vector<char>* collecting_ = nullptr;
};
