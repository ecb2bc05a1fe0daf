// The BMP, AVI, JPEG and imported-image format classes.
#include "engine/formats/raster/small_raster_files.h"

#include <algorithm>
#include <cstring>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/foundation/core/vl_path.h"

namespace {

constexpr const char* LOC_IMPORT_VALIDATE =
    "IMPORT_IMG_RASTER_FILE::validateWithOrWithoutFeedBack( Boolean *is_frgn_file, Boolean feedBack)";
// The quality factor an export asks of CFileIO for BMP, which has none.
constexpr std::int32_t BMP_QUALITY = -8;

}  // namespace

void BMP_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    std::int32_t format = settings ? settings->option_value_2 : 0;
    std::int32_t bits = settings ? settings->option_value_1 : 0;
    // Settings no BMP dialog filled: the dialog's defaults.
    if (format == 0) format = CFILEIO_FORMAT_BMP;
    if (bits == 0) bits = 24;
    CFileIO::saveFile(store, viewPath() ? viewPath()->viewString() : "", format, bits, BMP_QUALITY, TRUE, settings);
}

void JPEG_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    whole_image_ = settings && settings->whole_image ? TRUE : FALSE;
    std::int32_t quality = settings ? settings->option_value_1 : 0;
    if (settings && settings->animation && settings->animation->has_jpeg_options)
        quality = settings->animation->jpeg_quality;
    CFileIO::saveFile(store, viewPath() ? viewPath()->viewString() : "", CFILEIO_FORMAT_JPEG, 24, quality,
                      whole_image_, settings);
}

IMPORT_IMG_RASTER_FILE::IMPORT_IMG_RASTER_FILE(char* pixels, std::int32_t channels, std::int32_t width,
                                               std::int32_t height, Boolean reverse)
    : pixels_(reinterpret_cast<const std::uint8_t*>(pixels)), channels_(channels), reverse_(reverse) {
    width_ = static_cast<std::uint32_t>(std::max(width, 0));
    height_ = static_cast<std::uint32_t>(std::max(height, 0));
    file_pixel_bytes_ = channels;
}

IMPORT_IMG_RASTER_FILE::~IMPORT_IMG_RASTER_FILE() { pixels_ = nullptr; }

void IMPORT_IMG_RASTER_FILE::open(Boolean /*feedback*/, Boolean* ok) {
    ENGINE_ROUTINE;
    *ok = TRUE;
    // No file to open; a buffer whose pixels cannot be read is refused
    // before any tile is taken from it.
    Boolean valid = FALSE;
    validateWithOrWithoutFeedBack(&valid, FALSE, nullptr);
    if (statusFailed()) *ok = FALSE;
}

void IMPORT_IMG_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean /*feedBack*/,
                                                           CustomSelectPtr /*state*/) {
    ENGINE_ROUTINE;
    if (channels_ != 3 && channels_ != 4) {
        reportError(IMPORT_IMG_INVALID_CHANNELS, MSG_IMPORT_IMG_INVALID_CHANNELS, LOC_IMPORT_VALIDATE);
        return;
    }
    setFileLayout(FOREIGN_LAYOUT_RGB);
    file_pixel_bytes_ = channels_;
    data_offset_ = 0;
    *is_frgn_file = TRUE;
}

// A tile row by row from the buffer: four channels copied as they are;
// three into bytes 1 to 3 of each 4-byte pixel, or 0 to 2 when reversed
// (their B, G, R then becoming R, G, B in 1 to 3); the pad columns and rows
// zero; with reverse the four bytes of each pixel reversed; then alpha 255.
void IMPORT_IMG_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    const std::size_t tile_bytes = static_cast<std::size_t>(tile_width_) * tile_height_ * 4;
    std::memset(tile, 0, tile_bytes);
    if (current_tile_ < 1 || tiles_across_ == 0 || !pixels_ || store_pixel_bytes_ != 4) {
        if (store_pixel_bytes_ != 4 && current_tile_ >= 1)
            reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, "IMPORT_IMG_RASTER_FILE::viewTile( )");
        return;
    }
    const auto n = static_cast<std::uint32_t>(current_tile_ - 1);
    const std::uint32_t left = n % tiles_across_ * tile_width_, top = n / tiles_across_ * tile_height_;
    if (left >= width_ || top >= height_) return;
    const std::uint32_t columns = std::min(tile_width_, width_ - left);
    const std::uint32_t rows = std::min(tile_height_, height_ - top);
    std::int64_t offset = 0;
    viewTileOffset(&offset);
    const std::size_t channels = static_cast<std::size_t>(channels_);
    const std::size_t first = channels == 3 && !reverse_ ? 1 : 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* from = pixels_ + offset;
        auto* to = reinterpret_cast<std::uint8_t*>(tile) + static_cast<std::size_t>(r) * tile_width_ * 4;
        if (channels == 4) {
            std::memcpy(to, from, static_cast<std::size_t>(columns) * 4);
        } else {
            for (std::uint32_t x = 0; x < columns; ++x) std::memcpy(to + x * 4 + first, from + x * 3, 3);
        }
        for (std::uint32_t x = 0; x < columns; ++x) {
            std::uint8_t* p = to + x * 4;
            if (reverse_) {
                std::swap(p[0], p[3]);
                std::swap(p[1], p[2]);
            }
            p[0] = 255;
        }
        advanceRow(&offset);
    }
}
