// RAW_RASTER_FILE: headerless 8-bit pixel data (file kind 16, ".RAW") whose
// width, height, channel count, header size and layout the user states when
// the file is opened (setOpenParameters), and which the writer produces
// with a zero-filled header of a chosen size.
//
// Layouts: interleaved (the samples of a pixel together) or planar (one
// plane of width x height bytes per channel, one after another), from the
// header size on. One channel is grey (layout 8), two are read as their
// first channel in red (layout 10 names them; the other colour bytes stay
// 0), three are R, G, B (layout 4); four (layout 7) are not recognised; any
// other count: -6802 "Invalid channel counts." at
// "RAW_RASTER_FILE::validateWithOrWithoutFeedBack( Boolean *is_frgn_file,
// Boolean feedBack)". A file shorter than header + channels x height x
// width (counted in 64 bits) is not recognised (message 4044); a side below
// 1 as well; sizes above the image limits: -3706.
//
// Writing: the settings' option value 1 is the header size (0 to 1024
// bytes, written as zeros), byte_order the interleaved flag (0 planar).
// An ARGB store writes R, G, B, a grey store grey, an alpha-CMYK store
// C, M, Y, K inverted (255 - ink), interleaved or as planes.
#pragma once

#include <cstdint>

#include "engine/pixels/store/foreign_raster_file.h"

inline constexpr Status_Code RAW_INVALID_CHANNELS = -6802;
inline constexpr const char* MSG_RAW_INVALID_CHANNELS = "Invalid channel counts.";
inline constexpr std::int32_t RAW_MAX_HEADER = 1024;

class RAW_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    // The export constructor.
    explicit RAW_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    // The reading constructor of the open dispatch.
    RAW_RASTER_FILE(const VL_PATH* path, double frame_time, std::int32_t fit_width, std::int32_t fit_height)
        : FOREIGN_RASTER_FILE(path, frame_time, fit_width, fit_height) {}

    // What the open request states (before the file is opened).
    void setOpenParameters(Boolean interleaved, std::int32_t channels, std::int32_t header_size, std::int32_t width,
                           std::int32_t height);

    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    void viewTile(char* tile) override;
    // The file offset of the current tile's first pixel, counted in samples
    // of one plane (planar) or in file pixels (interleaved).
    void viewTileOffset(std::int64_t* offset) override;

    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;
    // Interleaved: the base's rows; planar: one plane per channel.
    void convert(PIX_STORE* store, Boolean bottom_up) override;

    Boolean isInterleaved() const noexcept { return interleaved_ ? TRUE : FALSE; }
    std::int32_t viewChannels() const noexcept { return channels_; }
    std::int64_t viewHeaderSize() const noexcept { return data_offset_; }

private:
    // The tile's pixel offset within one plane (no data offset).
    std::int64_t _tileOffset() const noexcept;
    void viewNonInter2ChannelsTile(char* tile);
    void viewPlanarTile(char* tile);
    // Converts count samples of the gathered file pixels (layout 8 or 4)
    // into store pixels.
    void putPixels(const std::uint8_t* file_pixels, std::int32_t layout, char* to, std::uint32_t count);

    std::uint8_t interleaved_ = 1;
    std::int32_t channels_ = 3;
    std::int32_t asked_width_ = 0, asked_height_ = 0;
};
