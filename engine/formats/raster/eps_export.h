// ENCAP_POSTSCRIPT_FILE: the export of a picture as a level-2 EPS file (file
// kind 6). EPS files are never opened (the open dispatch refuses them).
//
// The file: the structuring comments ("%%LanguageLevel: 2" left out for
// grey pictures; "%%Creator: Glimmora"; the title with the picture file's
// name and size; the creation date; the bounding boxes 0 0 width height,
// one pixel per point), the "%ImageData:" comment, the procedure set
// "readdata" that falls back to grey image where colorimage is missing,
// then the image: the current store's pixels row by row, each pixel's
// channel bytes after the alpha as two upper-case hexadecimal digits, in
// lines of exactly 64 characters (a line may end inside a pixel or cross a
// row's end) and a last shorter line. Every line ends with a carriage
// return alone.
//
// The channels follow the display store's pixel type (the current store
// while there is none): ARGB 3 (R, G, B), alpha-CMYK 4 (C, M, Y, K), grey
// 1; any other type: -5802 "Unknown pixel type" at
// "ENCAP_POSTSCRIPT_FILE::_setParasFromCurrPict( PICTURE * )", before the
// file is made. Write errors stop the export at the first one (a partial
// file stays).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pixels/store/foreign_raster_file.h"

inline constexpr Status_Code EPS_UNKNOWN_PIXEL_TYPE = -5802;
inline constexpr const char* MSG_EPS_UNKNOWN_PIXEL_TYPE = "Unknown pixel type";
inline constexpr std::size_t EPS_HEX_LINE = 64;

class ENCAP_POSTSCRIPT_FILE : public FOREIGN_RASTER_FILE {
public:
    explicit ENCAP_POSTSCRIPT_FILE(const VL_PATH* path) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {}

    // Writes the whole EPS file for the picture at the object's path.
    void exportPicture(PICTURE* picture);

    // The channels of the last export (3, 4 or 1).
    std::int32_t viewChannels() const noexcept { return channels_; }

private:
    void _setParasFromCurrPict(PICTURE* picture);
    // A line and its carriage return into the output.
    void _writeLine(const char* text);
    void writeHeader();
    void writeImage(PIX_STORE* store);
    // count store pixels' channel bytes as hexadecimal into the lines.
    void _writeHexPixels(const std::uint8_t* pixels, std::uint32_t count);
    // The output gathered so far to the file (all of it with all; else only
    // once a block has gathered).
    void flush(bool all);
    // Room for count more bytes of output at the end of what is gathered.
    char* room(std::size_t count);

    std::int32_t channels_ = 0;
    std::string picture_path_;
    std::vector<char> out_;
    std::size_t used_ = 0;
    std::vector<std::uint8_t> samples_;
    std::size_t line_fill_ = 0;
    std::int64_t position_ = 0;
};
