// Targa: the header reader, the row offsets in either order and the writer.
#include "engine/formats/raster/targa_raster_file.h"

#include <algorithm>
#include <cstring>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/layout_writers.h"
#include "engine/formats/raster/raster_limits.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Reads and writes uncompressed Targa files, with rows stored in either vertical order. Both
// validate methods go through readHeader, which sets the size, file layout, data offset and row
// direction once the header has passed its checks. viewTileOffset and advanceRow then turn that
// direction into a start offset and a signed row step for reading tiles. Writing goes the other
// way: create picks the layout from the requested depth, writes the header and hands the rows to
// convert, which continues at write_offset_.
constexpr const char* LOC_VALIDATE = "TGA_RASTER_FILE::validate(  )";
constexpr const char* LOC_CREATE = "TGA_RASTER_FILE::create( RASTER_FILE *raster_file_ptr )";
constexpr const char* LOC_CONVERT = "TGA_RASTER_FILE::convert( RASTER_FILE *raster_file_ptr )";

}  // namespace

void TGA_RASTER_FILE::validate(Boolean* valid) { readHeader(valid, TRUE); }

void TGA_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr) {
    readHeader(is_frgn_file, feedBack);
}

void TGA_RASTER_FILE::readHeader(Boolean* valid, Boolean feedback) {
    ENGINE_ROUTINE;
    *valid = FALSE;
    std::int64_t size = 0;
    viewFileSize(&size);
    if (statusFailed()) return;
    unsigned char h[TGA_HEADER_BYTES] = {};
    // A file shorter than a header is not read; h stays zero, and the size test below refuses it
    // as unsupported, not as damaged.
    if (size >= TGA_HEADER_BYTES) {
        read(0, TGA_HEADER_BYTES, reinterpret_cast<char*>(h));
        if (statusFailed()) return;
    }
    const std::uint32_t type = h[2];
    const std::int32_t bytes = (h[16] >> 3) & 0x1F;
    std::int32_t layout = 0;
    if (bytes == 1) layout = FOREIGN_LAYOUT_GREY;
    else if (bytes == 2) layout = 10;
    else if (bytes == 3 || bytes == 4) layout = 3;
    const std::uint32_t w = readInteger(reinterpret_cast<char*>(h + 12), 2, TRUE);
    const std::uint32_t hh = readInteger(reinterpret_cast<char*>(h + 14), 2, TRUE);
    if (size < TGA_HEADER_BYTES || (type != 2 && type != 3) || layout == 0 || w == 0 || hh == 0) {
        showUnsupportedFile(feedback);
        reportError(STATUS_SILENT, "", LOC_VALIDATE);
        return;
    }
    if (!checkRasterSize(w, hh, LOC_VALIDATE)) return;
    const std::int64_t map_length = readInteger(reinterpret_cast<char*>(h + 5), 2, TRUE);
    // Map entries are rounded up to whole bytes: 256 entries of 24 bits take 256 * 3 = 768 bytes,
    // so with no image ID the pixels start at 18 + 768 = 786.
    const std::int64_t map_bytes = h[1] != 0 ? map_length * ((h[7] + 7) / 8) : 0;
    const std::int64_t offset = TGA_HEADER_BYTES + h[0] + map_bytes;
    // The product is formed in 64 bits so that large sides cannot wrap. The members below are set
    // after this last check, so a refused header leaves them as they were.
    if (offset + std::int64_t{w} * hh * bytes > size) {
        reportDamagedRaster("the pixels end before the file's stated size", LOC_VALIDATE);
        return;
    }
    width_ = w;
    height_ = hh;
    bottom_up_ = (h[17] & 0x20) == 0 ? 1 : 0;
    setFileLayout(layout);
    file_pixel_bytes_ = bytes;
    data_offset_ = offset;
    band_rows_ = 0;
    *valid = TRUE;
}

void TGA_RASTER_FILE::viewTileOffset(std::int64_t* offset) {
    const std::int64_t b = file_pixel_bytes_;
    const std::int64_t t = std::max(current_tile_, 1) - 1;
    const std::int64_t across = std::max<std::uint32_t>(tiles_across_, 1);
    // Bottom-up example: 100 rows in two tile rows of 64 leave 28 pad rows. The first tile row
    // gives 2 * 64 - 29 = 99, the last row in the file and the top of the image; the second gives
    // 64 - 29 = 35, which is image row 64.
    const std::int64_t r = bottom_up_ ? std::int64_t{tiles_down_} - t / across : t / across;
    *offset = data_offset_ + (std::int64_t{tile_height_} * width_ * r + (t % across) * tile_width_) * b;
    if (bottom_up_) *offset -= (std::int64_t{pad_rows_} + 1) * b * width_;
}

void TGA_RASTER_FILE::advanceRow(std::int64_t* offset) {
    // Image rows are taken downwards, so in a bottom-up file the step to the next one is negative.
    const std::int64_t step = std::int64_t{file_pixel_bytes_} * width_;
    *offset += bottom_up_ ? -step : step;
}

void TGA_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    bottom_up_ = 1;
    const std::int16_t bits = settings ? settings->fShortParam1 : 24;
    std::int32_t layout = 0;
    switch (bits) {
        case 8: layout = FOREIGN_LAYOUT_GREY; break;
        case 16: layout = 10; break;
        case 24: layout = 3; break;
        case 32: layout = FOREIGN_LAYOUT_BGRA; break;
        default:
            reportError(STATUS_SILENT, MSG_TGA_INVALID_BITS, LOC_CREATE);
            return;
    }
    FOREIGN_RASTER_FILE::create(store, settings);
    if (statusFailed()) return;
    setFileLayout(layout);
    file_pixel_bytes_ = foreignLayoutBytes(layout);
    write_offset_ = TGA_HEADER_BYTES;
    // The converter and the size are checked before OS_FILE::create, so a refused export does not
    // get as far as creating the file.
    if (!layoutWriterFor(pixel_type_, static_cast<Otype>(FILE_NONE + layout))) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_CREATE);
        return;
    }
    if (!checkRasterSize(width_, height_, LOC_CREATE)) return;
    OS_FILE::create();
    if (statusFailed()) return;
    // Byte 17 stays 0, and its clear bit 5 means bottom-up, which must agree with the TRUE passed
    // to convert below.
    char h[TGA_HEADER_BYTES] = {};
    h[2] = static_cast<char>(bits == 8 ? 3 : 2);
    writeInteger(width_, h + 12, 2, TRUE);
    writeInteger(height_, h + 14, 2, TRUE);
    h[16] = static_cast<char>(bits);
    write(h, TGA_HEADER_BYTES, 0);
    if (!statusFailed()) convert(store, TRUE);
    // The file is closed after a failed write too.
    const bool failed = statusFailed();
    if (failed) openLevel();
    OS_FILE::close();
}

void TGA_RASTER_FILE::convert(PIX_STORE* store, Boolean bottom_up) {
    ENGINE_ROUTINE;
    const std::int64_t end = writeStoreRows(this, store, static_cast<Otype>(FILE_NONE + file_layout_),
                                            static_cast<std::uint32_t>(file_pixel_bytes_), bottom_up != FALSE,
                                            write_offset_, LOC_CONVERT);
    // The offset moves on only after success, so a further call would append after the rows
    // already written.
    if (!statusFailed()) write_offset_ = end;
}
