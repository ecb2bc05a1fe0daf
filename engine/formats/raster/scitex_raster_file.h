// Scitex prepress files.
//
// SCITEX_CT_RASTER_FILE: continuous-tone files (file kind 7, ".SCT", "CT"
// at byte 80). Layout: an 80-byte name, "CT", zeros to 1024; the parameter
// block at 1024: units (1), separations (1), the separation mask (2,
// big-endian, 2^separations - 1), height and width in inches (14
// characters each, see scitexInches), height and width in pixels (12
// characters each, "%+012d"), the scan direction (bit 0: rows from the
// bottom up, bit 1: pixels from right to left), zeros to 2048; then for
// each image row one row of the row length (the width rounded up to even)
// per separation, separations in order.
//   Reading: one separation is grey (layout 8), three R, G, B (layout 4);
//   four (CMYK, layout 7) are not recognised; any other count: -5801
//   "Unsupported number of separations" at "SCITEX_CT_RASTER_FILE::
//   validate(  )". Sides below 1 or unreadable: -3707; above the image
//   limits: -3706; a file shorter than its rows: -3707.
//   Writing: a grey store one separation, ARGB three, alpha-CMYK four
//   (inverted, 255 - ink); scan direction 0; the pad byte of an odd width 0.
//
// SCITEX_LW_RASTER_FILE: line-work files (file kind 8, ".SCW", "LW" at byte
// 80). There is no line-work decoder: a file with the mark is refused like
// any other file the program does not read (message 4044).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pixels/store/foreign_raster_file.h"

inline constexpr Status_Code SCITEX_UNSUPPORTED_SEPARATIONS = -5801;
inline constexpr const char* MSG_SCITEX_UNSUPPORTED_SEPARATIONS = "Unsupported number of separations";
inline constexpr std::int64_t SCITEX_DATA_OFFSET = 2048;

// The inch field of a side of pixels (at 72 per inch): 14 characters, a
// normalised decimal fraction "+.ddddddddE+xx" (100 gives
// "+.13888889E+01").
std::string scitexInches(std::uint32_t pixels);

class SCITEX_CT_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit SCITEX_CT_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    SCITEX_CT_RASTER_FILE(const VL_PATH* path, double frame_time, std::int32_t fit_width, std::int32_t fit_height)
        : FOREIGN_RASTER_FILE(path, frame_time, fit_width, fit_height) {}

    // The header reader.
    void validate(Boolean* valid) override;
    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    // The current tile from the band of its tile row (loaded at the tile
    // row's first tile), in the file's scan directions.
    void viewTile(char* tile) override;
    // The file offset of the current tile row's first row in the file.
    void viewTileOffset(std::int64_t* offset) override;

    void create(PIX_STORE* store, EXPORT_OPTIONS* settings) override;
    void convert(PIX_STORE* store, Boolean bottom_up) override;

    std::int32_t viewSeparations() const noexcept { return separations_; }
    std::int32_t viewSeparationMask() const noexcept { return separation_mask_; }
    Boolean isBottomUp() const noexcept { return bottom_up_ ? TRUE : FALSE; }
    Boolean isRightToLeft() const noexcept { return right_to_left_ ? TRUE : FALSE; }

private:
    void readHeader(Boolean* valid);
    void viewRowOfTiles(std::uint32_t height);

    std::uint8_t bottom_up_ = 0;
    std::uint8_t right_to_left_ = 0;
    std::int32_t separations_ = 0;
    std::int32_t separation_mask_ = 0;
    std::int64_t row_length_ = 0;
    std::vector<std::uint8_t> band_buffer_;
    std::int64_t loaded_tile_row_ = -1;
};

class SCITEX_LW_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit SCITEX_LW_RASTER_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}
    SCITEX_LW_RASTER_FILE(const VL_PATH* path, double frame_time, std::int32_t fit_width, std::int32_t fit_height)
        : FOREIGN_RASTER_FILE(path, frame_time, fit_width, fit_height) {}

    // Whether the file carries the "LW" mark.
    void validate(Boolean* valid) override;
    // Never valid: there is no line-work decoder (the open shows 4044).
    void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state) override;
    // No tiles are ever read: -3 (invalid invocation).
    void viewTile(char* tile) override;
};
