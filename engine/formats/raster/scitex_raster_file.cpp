// Scitex CT: the header reader, bands of rows in the file's scan directions
// and the writer; Scitex LW: the mark.
#include "engine/formats/raster/scitex_raster_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/formats/raster/layout_writers.h"
#include "engine/formats/raster/raster_limits.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/file_layouts.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Reads and writes Scitex CT images, in which a row holds one run of samples per separation, and
// recognises the mark of Scitex LW files. In reading, readHeader must succeed first: it sets the
// size, the padded row length and the scan directions. viewTile then takes its pixels from
// band_buffer_, which viewRowOfTiles fills with one row of tiles at a time, and undoes the scan
// directions while copying. In writing, create builds the whole header in memory and writes it,
// and convert adds the rows after it, top to bottom.
constexpr const char* LOC_VALIDATE = "SCITEX_CT_RASTER_FILE::validate(  )";
constexpr const char* LOC_ROW_OF_TILES = "SCITEX_CT_RASTER_FILE::viewRowOfTiles( u_int height )";
constexpr const char* LOC_CONVERT = "SCITEX_CT_RASTER_FILE::convert( RASTER_FILE *raster_file_ptr )";
constexpr const char* LOC_LW_VIEW_TILE = "SCITEX_LW_RASTER_FILE::viewTile( char * )";
constexpr std::int32_t LAYOUT_INVERTED_CMYK = 7;
constexpr std::int64_t MARK_OFFSET = 80;
constexpr std::int64_t PARAMETERS = 1024;

// A decimal field of the parameter block ("%12d"): FALSE when it holds no
// number.
bool readNumber(const unsigned char* field, std::size_t count, long* value) {
    // The field has no terminator, so at most 15 bytes go into a zeroed array of 16, which ends
    // the text for strtol.
    char text[16] = {};
    std::memcpy(text, field, std::min<std::size_t>(count, sizeof text - 1));
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    // Fails only when no number starts the field; text after the digits is ignored.
    return end != text;
}

// The size is checked first, so a file of fewer than 82 bytes is simply not recognised and no read
// past its end is tried.
bool hasMark(FOREIGN_RASTER_FILE* file, const char* mark) {
    std::int64_t size = 0;
    file->viewFileSize(&size);
    if (statusFailed() || size < MARK_OFFSET + 2) return false;
    char bytes[2] = {};
    file->read(MARK_OFFSET, 2, bytes);
    return !statusFailed() && bytes[0] == mark[0] && bytes[1] == mark[1];
}

}  // namespace

std::string scitexInches(std::uint32_t pixels) {
    char printed[32];
    std::snprintf(printed, sizeof printed, "%+014.7E", static_cast<double>(pixels) / 72.0);
    // "+d.dddddddE+xx": the point one place left, the exponent one up.
    const char* e = std::strchr(printed, 'E');
    const int exponent = e ? std::atoi(e + 1) : 0;
    char out[32];
    std::snprintf(out, sizeof out, "%c.%c%.7sE%+03d", printed[0], printed[1], printed + 3, exponent + 1);
    return out;
}

// ---- CT reading -----------------------------------------------------------------------------------

void SCITEX_CT_RASTER_FILE::validate(Boolean* valid) { readHeader(valid); }

void SCITEX_CT_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean, CustomSelectPtr) {
    readHeader(is_frgn_file);
}

// Serves both CT validations. The fields are filled only after the last check, apart from the
// layout of a four-separation file, which is set before the refusal. A missing mark or four
// separations are refused without an error; damaged headers and other counts are reported.
void SCITEX_CT_RASTER_FILE::readHeader(Boolean* valid) {
    ENGINE_ROUTINE;
    *valid = FALSE;
    if (!hasMark(this, "CT")) return;
    std::int64_t size = 0;
    viewFileSize(&size);
    if (statusFailed()) return;
    if (size < SCITEX_DATA_OFFSET) {
        reportDamagedRaster("the parameter block is cut short", LOC_VALIDATE);
        return;
    }
    unsigned char p[57] = {};
    read(PARAMETERS, sizeof p, reinterpret_cast<char*>(p));
    if (statusFailed()) return;
    const std::int32_t separations = p[1];
    std::int32_t layout = 0;
    if (separations == 1) {
        layout = FOREIGN_LAYOUT_GREY;
    } else if (separations == 3) {
        layout = FOREIGN_LAYOUT_RGB;
    } else if (separations == 4) {
        // CMYK files are written but not read.
        setFileLayout(LAYOUT_INVERTED_CMYK);
        return;
    } else {
        reportError(SCITEX_UNSUPPORTED_SEPARATIONS, MSG_SCITEX_UNSUPPORTED_SEPARATIONS, LOC_VALIDATE);
        return;
    }
    long h = 0, w = 0;
    // The height field, bytes 32 to 43, stands before the width field, bytes 44 to 55.
    if (!readNumber(p + 32, 12, &h) || !readNumber(p + 44, 12, &w) || h < 1 || w < 1) {
        reportDamagedRaster("the size in pixels is not a positive number", LOC_VALIDATE);
        return;
    }
    if (!checkRasterSize(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), LOC_VALIDATE)) return;
    // An odd width is padded by one byte in each separation: 301 gives 302, 300 stays 300.
    const std::int64_t row_length = w + (w & 1);
    // Example: 3 separations of 301 x 200 pixels need 302 x 3 x 200 = 181,200 bytes after the data
    // offset. Coming after the limit check, the product is formed only from accepted sides.
    if (SCITEX_DATA_OFFSET + row_length * separations * h > size) {
        reportDamagedRaster("the rows end before the file's stated size", LOC_VALIDATE);
        return;
    }
    separations_ = separations;
    separation_mask_ = (p[2] << 8) | p[3];
    // Bit 0 means rows from bottom to top, bit 1 samples from right to left; the value 3 sets
    // both.
    bottom_up_ = p[56] & 1;
    right_to_left_ = (p[56] >> 1) & 1;
    width_ = static_cast<std::uint32_t>(w);
    height_ = static_cast<std::uint32_t>(h);
    row_length_ = row_length;
    setFileLayout(layout);
    file_pixel_bytes_ = separations;
    data_offset_ = SCITEX_DATA_OFFSET;
    // Marks band_buffer_ as holding no tile row, so the next viewTile has to read.
    loaded_tile_row_ = -1;
    *valid = TRUE;
}

// Gives the file position of the tile row's top image row, with no step across, so the tiles of
// one row share it. Bottom-up example: 300 rows, tile height 256, 2 tiles down, pad_rows_ 212: the
// first tile row gives 2 x 256 - 213 = file row 299, the second 256 - 213 = 43.
void SCITEX_CT_RASTER_FILE::viewTileOffset(std::int64_t* offset) {
    const std::int64_t t = std::max(current_tile_, 1) - 1;
    const std::int64_t across = std::max<std::uint32_t>(tiles_across_, 1);
    const std::int64_t block = std::int64_t{separations_} * row_length_;
    const std::int64_t r = bottom_up_ ? std::int64_t{tiles_down_} - t / across : t / across;
    *offset = data_offset_ + std::int64_t{tile_height_} * block * r;
    if (bottom_up_) *offset -= (std::int64_t{pad_rows_} + 1) * block;
}

void SCITEX_CT_RASTER_FILE::viewRowOfTiles(std::uint32_t rows) {
    ENGINE_ROUTINE;
    const std::int64_t block = std::int64_t{separations_} * row_length_;
    try {
        band_buffer_.resize(static_cast<std::size_t>(block) * rows);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ROW_OF_TILES);
        return;
    }
    std::int64_t offset = 0;
    viewTileOffset(&offset);
    // Bottom-up: the offset is the file row of the band's top image row,
    // the band's last one in the file.
    if (bottom_up_) offset -= block * (std::int64_t{rows} - 1);
    // The band keeps the file's order. In the bottom-up example of viewTileOffset the first band,
    // 256 rows, starts at file row 299 - 255 = 44, and the second, 44 rows, at 43 - 43 = 0.
    read(offset, block * rows, reinterpret_cast<char*>(band_buffer_.data()));
}

void SCITEX_CT_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    const Otype layout = static_cast<Otype>(FILE_NONE + file_layout_);
    if (!fileToPixSupported(layout, pixel_type_)) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_ROW_OF_TILES);
        return;
    }
    const FileConvertFn convert_pixel = fileToPixConverter(layout, pixel_type_);
    TILE_AREA area;
    if (!clearCurrentTile(tile, &area)) return;
    const std::uint32_t left = area.left, top = area.top, columns = area.columns, rows = area.rows;
    const std::uint32_t tile_row = top / tile_height_;
    // Tiles of the same row share the band, so neighbours asked for one after another cost one
    // read.
    if (loaded_tile_row_ != tile_row) {
        // Cleared before the read, so that a failure does not leave a half-filled buffer counted
        // as loaded.
        loaded_tile_row_ = -1;
        viewRowOfTiles(rows);
        if (statusFailed()) return;
        loaded_tile_row_ = tile_row;
    }
    const std::int64_t block = std::int64_t{separations_} * row_length_;
    // One or three separations are read (validation refuses the others).
    const std::int32_t separations = std::clamp(separations_, 1, 3);
    std::uint8_t sample[4] = {};
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t band_row = bottom_up_ ? rows - 1 - r : r;
        const std::uint8_t* line = band_buffer_.data() + block * band_row;
        auto* to = reinterpret_cast<std::uint8_t*>(tile) + r * tile_row_bytes_;
        for (std::uint32_t x = 0; x < columns; ++x, to += store_pixel_bytes_) {
            const std::uint32_t image_x = left + x;
            // Mirrors the column within the real width: at width 301, image column 0 is sample
            // 300. The pad byte at 301 is not read in either direction.
            const std::int64_t file_x = right_to_left_ ? width_ - 1 - image_x : image_x;
            for (std::int32_t k = 0; k < separations; ++k) sample[k] = line[k * row_length_ + file_x];
            to[0] = 255;
            convert_pixel(sample, to);
        }
    }
}

// ---- CT writing -----------------------------------------------------------------------------------

void SCITEX_CT_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    FOREIGN_RASTER_FILE::create(store, settings);
    if (statusFailed()) return;
    if (pixel_type_ == CMYKA8) setFileLayout(LAYOUT_INVERTED_CMYK);
    separations_ = foreignLayoutBytes(file_layout_);
    file_pixel_bytes_ = separations_;
    // One bit for each separation: 1 gives 1, 3 gives 7, 4 gives 15.
    separation_mask_ = (1 << separations_) - 1;
    row_length_ = width_ + (width_ & 1);
    bottom_up_ = 0;
    right_to_left_ = 0;
    data_offset_ = SCITEX_DATA_OFFSET;
    OS_FILE::create();
    if (statusFailed()) return;
    // The name block: the store's path, space padded to 80 and cut there so
    // that the mark stays at 80.
    std::string name;
    VL_PATH* store_path = nullptr;
    store->viewPathName(&store_path);
    // An unreadable path does not stop the export: the error is dropped, and without a path the
    // name is all spaces.
    if (statusFailed()) clearError();
    if (store_path) name = store_path->viewString();
    name.resize(80, ' ');
    // Zeroed, so the bytes between the fields go out as 0.
    char header[SCITEX_DATA_OFFSET] = {};
    std::memcpy(header, name.data(), 80);
    header[80] = 'C';
    header[81] = 'T';
    char* p = header + PARAMETERS;
    p[0] = 1;
    p[1] = static_cast<char>(separations_);
    p[2] = static_cast<char>((separation_mask_ >> 8) & 0xFF);
    p[3] = static_cast<char>(separation_mask_ & 0xFF);
    // Takes 14 bytes without a terminator, so scitexInches must answer at least that many
    // characters.
    std::memcpy(p + 4, scitexInches(height_).c_str(), 14);
    std::memcpy(p + 18, scitexInches(width_).c_str(), 14);
    char number[24];
    // The sign and the zero fill make 12 characters: 300 becomes +00000000300, which readNumber
    // turns back into 300.
    std::snprintf(number, sizeof number, "%+012d", static_cast<int>(height_));
    std::memcpy(p + 32, number, 12);
    std::snprintf(number, sizeof number, "%+012d", static_cast<int>(width_));
    std::memcpy(p + 44, number, 12);
    // States top to bottom and left to right, the order in which convert writes.
    p[56] = 0;
    write(header, SCITEX_DATA_OFFSET, 0);
    write_offset_ = SCITEX_DATA_OFFSET;
    if (!statusFailed()) convert(store, FALSE);
    const bool failed = statusFailed();
    if (failed) openLevel();
    OS_FILE::close();
}

// Collects one row of tiles in band, laid out as in the file, and writes it in one piece.
// write_offset_ moves on only when the walk has succeeded.
void SCITEX_CT_RASTER_FILE::convert(PIX_STORE* store, Boolean) {
    ENGINE_ROUTINE;
    const Otype layout = static_cast<Otype>(FILE_NONE + file_layout_);
    const FileConvertFn writer = layoutWriterFor(pixel_type_, layout);
    if (!writer || tile_width_ == 0 || tile_height_ == 0) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_CONVERT);
        return;
    }
    const std::size_t block = static_cast<std::size_t>(separations_ * row_length_);
    // The pad byte of an odd width stays 0.
    std::unique_ptr<std::uint8_t[]> band(new (std::nothrow) std::uint8_t[block * tile_height_ + 1]());
    if (!band) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONVERT);
        return;
    }
    std::uint8_t file_pixel[8] = {};
    std::int64_t at = write_offset_;
    const bool done = walkStoreBands(
        store, false,
        [&](const std::uint8_t* from, std::uint32_t r, std::uint32_t left, std::uint32_t columns) {
            std::uint8_t* line = band.get() + block * r + left;
            for (std::uint32_t x = 0; x < columns; ++x, from += store_pixel_bytes_) {
                writer(from, file_pixel);
                // Example: width 301, row length 302: the second separation of image column 10
                // goes to byte 312 of the row, and byte 301, the pad, is left alone.
                for (std::int32_t k = 0; k < separations_; ++k) line[k * row_length_ + x] = file_pixel[k];
            }
        },
        [&](std::uint32_t, std::uint32_t rows) {
            // The offset answered by write is where the next band goes, so the bands must arrive
            // from top to bottom.
            at = write(reinterpret_cast<const char*>(band.get()), static_cast<std::int64_t>(block * rows), at);
        });
    if (done) write_offset_ = at;
}

// ---- LW -------------------------------------------------------------------------------------------

void SCITEX_LW_RASTER_FILE::validate(Boolean* valid) {
    ENGINE_ROUTINE;
    *valid = hasMark(this, "LW") ? TRUE : FALSE;
}

// Refuses files with the LW mark too; only validate looks at the mark.
void SCITEX_LW_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean, CustomSelectPtr) {
    *is_frgn_file = FALSE;
}

void SCITEX_LW_RASTER_FILE::viewTile(char*) { reportInvalidInvocation(LOC_LW_VIEW_TILE); }
