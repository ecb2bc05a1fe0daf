// TGA_RASTER_FILE: uncompressed Targa files (file kind 12, ".TGA").
//
// Reading: the 18-byte header (little-endian) gives the image type (2 true
// colour, 3 grey), the size, the depth (bytes per pixel = (byte 16 >> 3) &
// 0x1F) and the row order (bit 5 of byte 17 clear: rows from the bottom
// up). The pixels start after the header, the image ID (byte 0 bytes) and a
// colour map (length x ceil(entry bits / 8) bytes). Depth 1 is grey (layout
// 8), 2 is 5-5-5 colour (layout 10), 3 and 4 are blue, green, red (layout 3:
// the fourth byte of a 32-bit pixel is not read). Any other type (the
// run-length types among them) or depth: message 4044 and the silent 10000
// at "TGA_RASTER_FILE::validate(  )". Sizes above the image limits: -3706;
// a file shorter than its pixels: -3707.
//
// Writing: the settings' bits (fShortParam1: 8 grey, type 3; 16, 24 or 32
// true colour, type 2; 32 carries the alpha), rows from the bottom up,
// pixels from offset 18. Pairs of store type and depth without a direct
// converter go through RGB with alpha 255 (a grey or CMYK store at 16, 24 or
// 32 bits) or through the luminance (a colour store at 8 bits). Other bits:
// the silent 10000 "Invalid fShortParam1" at "TGA_RASTER_FILE::create(
// RASTER_FILE *raster_file_ptr )", nothing written.
#pragma once

#include <cstdint>

#include "engine/pixels/store/foreign_raster_file.h"

inline constexpr std::int32_t TGA_HEADER_BYTES = 18;
inline constexpr const char* MSG_TGA_INVALID_BITS = "Invalid fShortParam1";

class TGA_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    // The export constructor.
    explicit TGA_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    // The reading constructor of the open dispatch.
    TGA_RASTER_FILE(const VL_PATH* path, double frame_time, std::int32_t fit_width, std::int32_t fit_height)
        : FOREIGN_RASTER_FILE(path, frame_time, fit_width, fit_height) {}

    // The header reader.
    void validate(Boolean* valid) override;
    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    // The current tile from the rows (either order), converted from the
    // file layout.
    void viewTile(char* tile) override { readUncompressedTile(tile); }
    void viewTileOffset(std::int64_t* offset) override;
    void advanceRow(std::int64_t* offset) override;

    // Writes the whole file (see above); the store is opened and closed.
    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;
    // The store's rows in the file layout from the write offset, last image
    // row first with bottom_up.
    void convert(PIX_STORE* store, Boolean bottom_up) override;

    Boolean isBottomUp() const noexcept { return bottom_up_ ? TRUE : FALSE; }

private:
    void readHeader(Boolean* valid, Boolean feedback);

    std::uint8_t bottom_up_ = 0;
};
