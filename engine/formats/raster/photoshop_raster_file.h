// The Photoshop format classes: PS30_RASTER_FILE (Photoshop 3.0 documents,
// file kind 4) and PS20_RASTER_FILE (Photoshop 2.0, kind 5). All numbers in
// these files are big-endian.
//
// The 3.0 layout (offsets in bytes): 0 "8BPS", 4 version 1, 6 six zero
// bytes, 12 channels, 14 height, 18 width, 22 depth, 24 mode (0 bitmap, 1
// grey, 2 indexed, 3 RGB, 4 CMYK); at 26 the colour mode data (length,
// bytes: the 768-byte table of an indexed file, 256 red, green, blue
// bytes), then the image resources (length, "8BIM" blocks), the layer and
// mask section (length, skipped), the compression word (0 raw, 1 PackBits)
// and, with PackBits, a table of 2-byte compressed row lengths (rows x
// channels); then the composite image, planar by channel.
//
// Reading (1): bitmap and grey read as grey (layout 8), indexed through its
// table, RGB as RGB (layout 4); channels beyond those (alpha) are not read.
// Depth 1 sets bits black. The resolution comes from resource 1005 (its
// 16.16 horizontal value, for both directions); path resources (2000 to
// 2998, 1025) of the resource section become path regions. Not recognised
// (message 4044 from the open): another signature or version, CMYK (mode
// 4, though the writer writes it). The walk of the resources and the row
// table are bounded by the file: blocks are stepped by their real (padded)
// name and data lengths, and a block running past its section ends the
// walk.
//
// Failures: -3915 "Unsupported number of bits per channel" (depth other
// than 1 and 8); modes above 4: message 4089 (with feedback) and the silent
// code 10000; -3916 "Unsupported compression method" (compression above
// 1); -3914 "Image mode not supported." (raw data of another depth);
// -3706 "Image too large" (more than 2^28 pixels or a side above 65,535);
// -3707 "The image data is damaged" (fewer channels than the mode needs, a
// colour table, row table or rows past the end of the file, a PackBits row
// that does not decode to its width with exactly its bytes).
//
// Writing (2, create): ARGB stores as RGB (3 channels, mode 3), alpha-CMYK
// stores as CMYK (4, mode 4, values stored inverted), alpha-grey as grey
// (1, mode 1); depth 8, no colour data, one resource 1005 (resolution
// trunc(x) and trunc(y) in 16.16, units 1), no layers, raw data from 68.
// The file is made beside the target and moved over it only when whole.
//
// PS20_RASTER_FILE reads no header: the open accepts the file, its size
// stays 0 x 0 and the picture refuses it (message 4044). Its export writes
// nothing and so reports -5800 "Unsupported export format." like the other
// kinds without a writer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/formats/raster/packbits.h"
#include "engine/pixels/store/foreign_raster_file.h"

inline constexpr Status_Code PS_MODE_NOT_SUPPORTED = -3914;
inline constexpr Status_Code PS_BAD_DEPTH = -3915;
inline constexpr Status_Code PS_BAD_COMPRESSION = -3916;
inline constexpr const char* MSG_PS_MODE_NOT_SUPPORTED = "Image mode not supported.";
inline constexpr const char* MSG_PS_BAD_DEPTH = "Unsupported number of bits per channel";
inline constexpr const char* MSG_PS_BAD_COMPRESSION = "Unsupported compression method";
inline constexpr std::int64_t PS30_HEADER_SIZE = 26;
inline constexpr std::int64_t PS30_WRITTEN_DATA_OFFSET = 68;

class PS30_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit PS30_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}

    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    // The current tile from the band of its tile row (loaded once per row).
    void viewTile(char* tile) override;
    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;

    std::int32_t viewChannels() const noexcept { return channels_; }
    std::int32_t viewDepth() const noexcept { return depth_; }
    std::uint8_t viewCompression() const noexcept { return compression_; }

private:
    void viewRowOfTiles(std::uint32_t top, std::uint32_t rows);
    void readResources(std::int64_t at, std::int64_t length);

    std::int32_t channels_ = 0;
    std::int32_t depth_ = 0;
    std::uint8_t compression_ = 0;
    std::int64_t file_size_ = 0;
    // With PackBits: where each row of each channel starts (channel c, row
    // y at c x height + y), and one more entry for the end.
    std::vector<std::int64_t> row_starts_;
    std::vector<std::uint8_t> ps_band_;
    std::vector<std::uint8_t> packed_;
    std::vector<std::uint8_t> row_;
    std::int64_t band_top_row_ = -1;
    std::uint32_t band_rows_loaded_ = 0;
    PACKBITS packbits_;
};

class PS20_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit PS20_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    // No header is read; the valid flag stays as the caller set it.
    void validateWithOrWithoutFeedBack(Boolean*, Boolean, CustomSelectPtr) override {}
    // Planar 8-bit channels at (row + c x height) x width + column.
    void viewTile(char* tile) override;
    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;
};
