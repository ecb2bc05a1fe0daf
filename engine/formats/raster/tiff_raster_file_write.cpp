// TIFF_RASTER_FILE::create: the store written through libtiff into a file
// beside the target, then moved over it.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/foreign_export_path.h"
#include "engine/formats/raster/layout_writers.h"
#include "engine/formats/raster/tiff_client_io.h"
#include "engine/formats/raster/tiff_raster_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_CREATE = "TIFF_RASTER_FILE::create( RASTER_FILE *raster_file_ptr, EXPORT_OPTIONS* )";
constexpr std::uint32_t TAG_PREDICTOR = 317;

// The predictor entry of an uncompressed file: libtiff knows the tag only
// for the codecs that use it.
const TIFFFieldInfo PREDICTOR_FIELD[] = {
    {TAG_PREDICTOR, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char*>("Predictor")}};

}  // namespace

// Builds one tile row at a time as full-width image rows in a band, then hands those rows to
// libtiff from top to bottom. create must have set the tags and opened the store first, since the
// strip layout is read back from the handle. On failure it returns with the status set and leaves
// closing the handle and the store to create.
void TIFF_RASTER_FILE::writeStore(PIX_STORE* store, TIFF* out) {
    ENGINE_ROUTINE;
    const std::uint32_t samples = static_cast<std::uint32_t>(file_pixel_bytes_);
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * samples;
    const std::size_t band_bytes = row_bytes * tile_height_ + 1;
    BAND_BUFFER band(band_bytes);
    if (!band.data()) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return;
    }
    std::uint32_t row = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rows_per_strip = 0;
    TIFFGetField(out, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(out, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // With one row per strip the row number is also the strip number, so rows can bypass libtiff's
    // scanline path. For RGB this starts at a width of 1366, where 8192 div 4098 is 1; a width of
    // 1365 still gives 8192 div 4095, which is 2.
    const bool raw_rows = compression == COMPRESSION_NONE && rows_per_strip == 1;
    for (std::uint32_t tile_row = 0; tile_row < tiles_down_; ++tile_row) {
        // The last tile row and column may be partial: with 256-row tiles and a height of 600,
        // tile row 2 holds 600 - 512 = 88 rows.
        const std::uint32_t rows = std::min(tile_height_, height_ - tile_row * tile_height_);
        for (std::uint32_t column = 0; column < tiles_across_; ++column) {
            const std::uint32_t columns = std::min(tile_width_, width_ - column * tile_width_);
            TILE* tile = nullptr;
            store->viewTile(static_cast<std::int32_t>(tile_row), static_cast<std::int32_t>(column), &tile);
            if (statusFailed()) return;
            const std::uint8_t* pixels = tile->viewPixels();
            const std::ptrdiff_t tile_row_bytes = tile->viewRowBytes();
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* from = pixels + tile_row_bytes * r;
                // Each tile lands at its own column offset, so the band's rows are complete only
                // after the column loop. In RGB with 256-pixel tiles, column 2 starts 1536 bytes
                // into the row.
                std::uint8_t* to = band.data() + row_bytes * r + static_cast<std::size_t>(column) * tile_width_ * samples;
                if (samples == 3) {
                    writeLayoutRow(RGBA8, FILE_RGB24, nullptr, from, 4, to, 3, columns);
                } else if (samples == 4) {
                    // Store pixels have five bytes here and the first is dropped; the grey case
                    // below likewise keeps the second of two.
                    for (std::uint32_t x = 0; x < columns; ++x, from += 5, to += 4) std::memcpy(to, from + 1, 4);
                } else {
                    for (std::uint32_t x = 0; x < columns; ++x, from += 2) to[x] = from[1];
                }
            }
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
        // Raw rows are written from the band itself, which stays until the
        // flush at its end.
        if (raw_rows) {
            io_->borrow_begin = reinterpret_cast<const char*>(band.data());
            io_->borrow_end = io_->borrow_begin + band_bytes;
        }
        for (std::uint32_t r = 0; r < rows; ++r, ++row) {
            // A strip of one uncompressed row goes to the file as it is.
            const bool written =
                raw_rows ? TIFFWriteRawStrip(out, row, band.data() + row_bytes * r, static_cast<tmsize_t>(row_bytes)) >= 0
                         : TIFFWriteScanline(out, band.data() + row_bytes * r, row, 0) >= 0;
            if (!written || io_->failed) {
                io_->borrow_begin = io_->borrow_end = nullptr;
                // The pieces may still point into the band, which goes out of scope on return, so
                // they are dropped before create closes the handle.
                io_->pieces.clear();
                if (!statusFailed()) reportError(OS_FILE_ERROR, "File error", LOC_CREATE);
                return;
            }
        }
        // The flush must come before the next tile row overwrites the band. A failed write may
        // show only here, so failed is tested again.
        io_->flush();
        io_->borrow_begin = io_->borrow_end = nullptr;
        if (io_->failed) {
            if (!statusFailed()) reportError(OS_FILE_ERROR, "File error", LOC_CREATE);
            return;
        }
    }
}

// Works in a fixed order: base set-up, lens paths, tags, strips, directory, close, move.
// Collecting the paths before the new file exists means a failure there needs no clean-up.
void TIFF_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    closeTiff();
    FOREIGN_RASTER_FILE::create(store, settings);
    if (statusFailed()) return;
    const VL_PATH* target = viewPath();
    if (!target || width_ == 0 || height_ == 0) {
        reportInvalidInvocation(LOC_CREATE);
        return;
    }
    // Without settings the file is big-endian, uncompressed and has no paths.
    const bool little = settings && settings->byte_order == 1;
    const bool lzw = settings && settings->tiff_lzw;
    const std::int32_t path_mode = settings ? settings->option_value_1 : 0;
    little_endian_ = little ? 1 : 0;
    const std::uint32_t samples = static_cast<std::uint32_t>(file_pixel_bytes_);
    const std::uint16_t photometric =
        file_layout_ == FOREIGN_LAYOUT_CMYK ? PHOTOMETRIC_SEPARATED
                                            : (file_layout_ == FOREIGN_LAYOUT_GREY ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);

    // The lens paths, collected through write from writePSPaths.
    std::vector<char> paths;
    if (settings && settings->picture && (path_mode == 0 || path_mode == 1)) {
        collecting_ = &paths;
        writePSPaths(0, settings->picture, FALSE, width_, height_, path_mode);
        // Cleared before the status test, so that the return below does not leave the member
        // pointing at a local vector, and later calls of write reach the file again.
        collecting_ = nullptr;
        if (statusFailed()) return;
    }

    EXPORT_FILE_BESIDE making(target);
    if (statusFailed()) return;
    io_ = std::make_unique<IO>();
    io_->file = making.file();
    io_->writing = true;
    io_->location = LOC_CREATE;
    // In libtiff's mode string b means big-endian, not binary as in fopen, and l means
    // little-endian.
    TIFF* out = tiff_io::open(io_.get(), little ? "wl" : "wb");
    if (!out) {
        if (!statusFailed()) reportError(OS_FILE_ERROR, "File error", LOC_CREATE);
        return;
    }
    const std::uint32_t rows_per_strip = planRowsPerStrip(width_, samples);
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width_);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height_);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(out, TIFFTAG_IMAGEDESCRIPTION, "TIFF");
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    // The fraction is cut off, so 72.5 is stored as 72; the value goes back to double because
    // libtiff reads this variable argument as one.
    TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<double>(static_cast<std::int64_t>(horizontal_resolution_)));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<double>(static_cast<std::int64_t>(vertical_resolution_)));
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(out, TIFFTAG_SOFTWARE, "VTL");
    if (lzw) {
        // The predictor belongs to the LZW codec, so libtiff accepts it only after the compression
        // tag has been set.
        TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else {
        TIFFMergeFieldInfo(out, PREDICTOR_FIELD, 1);
        TIFFSetField(out, TAG_PREDICTOR, 1);
    }
    // Without paths there is no entry: an empty one makes libtiff's readers
    // report an error (GraphicsMagick then refuses the file).
    if (!paths.empty()) TIFFSetField(out, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(paths.size()), paths.data());
    bool store_open = false;
    if (!statusFailed() && !io_->failed) {
        store->open(TRUE);
        if (!statusFailed()) {
            store_open = true;
            writeStore(store, out);
            if (!statusFailed()) {
                // Cleared before the close, so that a close that fails is not repeated in the
                // clean-up below.
                store_open = false;
                store->close(TRUE);
            }
        }
    }
    if (!statusFailed() && !io_->failed) TIFFWriteDirectory(out);
    if (!statusFailed() && io_->failed) reportError(OS_FILE_ERROR, "File error", LOC_CREATE);
    if (statusFailed()) {
        // Clean-up on a level of its own: the first failure stays; the file
        // made goes with making.
        openLevel();
        io_->quiet = true;
        // The handle does its file work through io_, so it must be closed before io_ is released.
        TIFFClose(out);
        io_.reset();
        if (store_open) store->close(TRUE);
        return;
    }
    TIFFClose(out);
    // Closing can still write, so failure is tested once more while io_ exists.
    if (!statusFailed() && io_->failed) reportError(OS_FILE_ERROR, "File error", LOC_CREATE);
    io_.reset();
    if (statusFailed()) return;
    making.finish();
}
