// Raw pixel files: the stated layout checked against the file, tiles from
// interleaved rows or planes, and the writer with its zero-filled header.
#include "engine/formats/raster/raw_raster_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/layout_writers.h"
#include "engine/formats/raster/raster_limits.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/file_layouts.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Reads and writes pixel files that carry no description of themselves. For reading,
// setOpenParameters must come first; validation then checks the stated numbers against the file
// size and sets the layout and dimensions that the tile readers use. viewTile picks the base's
// reader or one of two private ones, which gather a row of samples into grey or RGB pixels and
// pass it to putPixels. For writing, create sets the same fields from the store and the settings,
// writes the header and hands over to convert, which starts at write_offset_.
constexpr const char* LOC_VALIDATE =
    "RAW_RASTER_FILE::validateWithOrWithoutFeedBack( Boolean *is_frgn_file, Boolean feedBack)";
constexpr const char* LOC_VIEW_TILE = "RAW_RASTER_FILE::viewTile( char * )";
constexpr const char* LOC_TWO_CHANNELS = "RAW_RASTER_FILE::viewNonInter2ChannelsTile( char * )";
constexpr const char* LOC_CREATE = "RAW_RASTER_FILE::create( RASTER_FILE *raster_file_ptr )";
constexpr const char* LOC_CONVERT = "RAW_RASTER_FILE::convert( RASTER_FILE *raster_file_ptr )";
constexpr std::int32_t LAYOUT_TWO_CHANNELS = 10;
constexpr std::int32_t LAYOUT_INVERTED_CMYK = 7;

}  // namespace

// A header size outside the range is clamped, not refused: 2000 becomes 1024, and the pixels are
// then taken to start at byte 1024. The other numbers are kept as given and checked in validation.
void RAW_RASTER_FILE::setOpenParameters(Boolean interleaved, std::int32_t channels, std::int32_t header_size,
                                        std::int32_t width, std::int32_t height) {
    interleaved_ = interleaved ? 1 : 0;
    channels_ = channels;
    data_offset_ = std::clamp(header_size, 0, RAW_MAX_HEADER);
    asked_width_ = width;
    asked_height_ = height;
}

// The answer turns TRUE only after the last check, and width_ and height_ are set only then. The
// layout is set earlier, so a refused file can leave it changed.
void RAW_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr) {
    ENGINE_ROUTINE;
    *is_frgn_file = FALSE;
    std::int32_t layout = 0;
    switch (channels_) {
        case 1: layout = FOREIGN_LAYOUT_GREY; break;
        case 2: layout = LAYOUT_TWO_CHANNELS; break;
        case 3: layout = FOREIGN_LAYOUT_RGB; break;
        case 4:
            // Four-channel files are not read.
            setFileLayout(LAYOUT_INVERTED_CMYK);
            return;
        default:
            reportError(RAW_INVALID_CHANNELS, MSG_RAW_INVALID_CHANNELS, LOC_VALIDATE);
            return;
    }
    setFileLayout(layout);
    file_pixel_bytes_ = foreignLayoutBytes(layout);
    // The base's open tells the user (4044) about a file not recognised.
    (void)feedBack;
    if (asked_width_ < 1 || asked_height_ < 1) return;
    if (!checkRasterSize(static_cast<std::uint64_t>(asked_width_), static_cast<std::uint64_t>(asked_height_),
                         LOC_VALIDATE))
        return;
    std::int64_t size = 0;
    viewFileSize(&size);
    if (statusFailed()) return;
    // 64 bits: the product of two sides up to 65,535 and three channels
    // does not wrap.
    const std::int64_t needed =
        data_offset_ + std::int64_t{channels_} * std::int64_t{asked_height_} * std::int64_t{asked_width_};
    // A longer file is accepted and its extra bytes are ignored. Example: header 100, 3 channels,
    // 20 x 10 pixels need 100 + 3 x 10 x 20 = 700 bytes; 699 is refused, 701 passes.
    if (size < needed) return;
    width_ = static_cast<std::uint32_t>(asked_width_);
    height_ = static_cast<std::uint32_t>(asked_height_);
    band_rows_ = 0;
    *is_frgn_file = TRUE;
}

// Tiles count from 1, row by row; a current tile below 1 is taken as the first, and the lower
// bound on tiles across prevents a division by zero. Example: width 500, tiles of 256 x 256, 2
// across: tile 4 gives t = 3, so 1 x 256 x 500 + 1 x 256 = 128,256.
std::int64_t RAW_RASTER_FILE::_tileOffset() const noexcept {
    const std::int64_t t = std::max(current_tile_, 1) - 1;
    const std::int64_t across = std::max<std::uint32_t>(tiles_across_, 1);
    return (t / across) * std::int64_t{tile_height_} * width_ + (t % across) * std::int64_t{tile_width_};
}

// A planar sample is one byte, so the pixel offset is also the byte offset in the first plane;
// viewPlanarTile adds the distance to the later planes.
void RAW_RASTER_FILE::viewTileOffset(std::int64_t* offset) {
    if (interleaved_) {
        FOREIGN_RASTER_FILE::viewTileOffset(offset);
        return;
    }
    *offset = data_offset_ + _tileOffset();
}

// Only interleaved files of one or three channels go through the base's reader. Interleaved pairs
// are widened to RGB first, and planar files are gathered from their planes.
void RAW_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    if (interleaved_ && channels_ != 2) {
        readUncompressedTile(tile);
        return;
    }
    if (interleaved_) {
        viewNonInter2ChannelsTile(tile);
        return;
    }
    viewPlanarTile(tile);
}

void RAW_RASTER_FILE::putPixels(const std::uint8_t* file_pixels, std::int32_t layout, char* to, std::uint32_t count) {
    const Otype layout_type = static_cast<Otype>(FILE_NONE + layout);
    const FileConvertFn convert_pixel = fileToPixConverter(layout_type, pixel_type_);
    const std::int32_t step = foreignLayoutBytes(layout);
    auto* out = reinterpret_cast<std::uint8_t*>(to);
    for (std::uint32_t x = 0; x < count; ++x, file_pixels += step, out += store_pixel_bytes_) {
        // Set before the conversion, so that 255 stays where the converter does not write this
        // byte and a value it does write wins.
        out[0] = 255;
        convert_pixel(file_pixels, out);
    }
}

// Called for interleaved pairs, whatever the name says: viewTile comes here only with interleaved_
// set. The first byte of each pair goes to red; the second is read and dropped.
void RAW_RASTER_FILE::viewNonInter2ChannelsTile(char* tile) {
    ENGINE_ROUTINE;
    if (!fileToPixSupported(FILE_RGB24, pixel_type_)) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_TWO_CHANNELS);
        return;
    }
    TILE_AREA area;
    if (!clearCurrentTile(tile, &area)) return;
    const std::uint32_t columns = area.columns, rows = area.rows;
    std::vector<std::uint8_t> pairs, rgb;
    try {
        pairs.resize(std::size_t{columns} * 2);
        // Green and blue are zeroed once here and not touched in the loop, so one buffer serves
        // all rows.
        rgb.assign(std::size_t{columns} * 3, 0);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_TWO_CHANNELS);
        return;
    }
    std::int64_t at = 0;
    viewTileOffset(&at);
    for (std::uint32_t r = 0; r < rows; ++r) {
        read(at, static_cast<std::int64_t>(pairs.size()), reinterpret_cast<char*>(pairs.data()));
        if (statusFailed()) return;
        advanceRow(&at);
        for (std::uint32_t x = 0; x < columns; ++x) rgb[3 * std::size_t{x}] = pairs[2 * std::size_t{x}];
        putPixels(rgb.data(), FOREIGN_LAYOUT_RGB, tile + r * tile_row_bytes_, columns);
    }
}

void RAW_RASTER_FILE::viewPlanarTile(char* tile) {
    ENGINE_ROUTINE;
    // Grey files are grey pixels; two- and three-channel files R, G, B (two
    // channels: the first in red, the others 0).
    const std::int32_t layout = channels_ == 1 ? FOREIGN_LAYOUT_GREY : FOREIGN_LAYOUT_RGB;
    if (!fileToPixSupported(static_cast<Otype>(FILE_NONE + layout), pixel_type_)) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_VIEW_TILE);
        return;
    }
    TILE_AREA area;
    if (!clearCurrentTile(tile, &area)) return;
    const std::uint32_t columns = area.columns, rows = area.rows;
    // With two channels only the first plane is read; green and blue keep the zeros given to
    // pixels below.
    const std::int32_t planes = channels_ == 2 ? 1 : channels_;
    const std::int32_t step = foreignLayoutBytes(layout);
    std::vector<std::uint8_t> samples, pixels;
    try {
        samples.resize(columns);
        pixels.assign(std::size_t{columns} * static_cast<std::size_t>(step), 0);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_TILE);
        return;
    }
    std::int64_t tile_offset = 0;
    viewTileOffset(&tile_offset);
    const std::int64_t plane_bytes = std::int64_t{width_} * height_;
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::int32_t i = 0; i < planes; ++i) {
            // Plane i starts i x width x height bytes after the first. Example: 500 x 300 pixels,
            // plane 2, row 3 of the tile: 2 x 150,000 + 3 x 500 = 301,500 bytes past the tile's
            // offset.
            read(tile_offset + i * plane_bytes + std::int64_t{r} * width_, columns,
                 reinterpret_cast<char*>(samples.data()));
            if (statusFailed()) return;
            for (std::uint32_t x = 0; x < columns; ++x) pixels[std::size_t{x} * step + i] = samples[x];
        }
        putPixels(pixels.data(), layout, tile + r * tile_row_bytes_, columns);
    }
}

// Sets the layout fields, creates the file, then writes header and pixels, each only while no
// error is pending. Once the file has been created, it is closed after a failure as well.
void RAW_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    ENGINE_ROUTINE;
    // Without settings there is no header and the samples are interleaved.
    const std::int64_t header = settings ? std::clamp<std::int32_t>(settings->option_value_1, 0, RAW_MAX_HEADER) : 0;
    interleaved_ = settings ? (settings->byte_order ? 1 : 0) : 1;
    FOREIGN_RASTER_FILE::create(store, settings);
    if (statusFailed()) return;
    // Must come before the next two lines, which derive the pixel size and the channel count from
    // the layout.
    if (pixel_type_ == CMYKA8) setFileLayout(LAYOUT_INVERTED_CMYK);
    file_pixel_bytes_ = foreignLayoutBytes(file_layout_);
    channels_ = file_pixel_bytes_;
    data_offset_ = header;
    OS_FILE::create();
    if (statusFailed()) return;
    if (header > 0) {
        std::vector<char> zeros;
        try {
            zeros.assign(static_cast<std::size_t>(header), 0);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        }
        // After a failed allocation zeros is empty, so header bytes must not be taken from it.
        if (!statusFailed()) write(zeros.data(), header, 0);
    }
    write_offset_ = header;
    if (!statusFailed()) convert(store, FALSE);
    const bool failed = statusFailed();
    if (failed) openLevel();
    OS_FILE::close();
}

// Writes from write_offset_, which create has set to the end of the header, and moves it past the
// pixels only on success. The layout must fit the store's pixel type, since the pair selects the
// pixel writer.
void RAW_RASTER_FILE::convert(PIX_STORE* store, Boolean) {
    ENGINE_ROUTINE;
    const Otype layout = static_cast<Otype>(FILE_NONE + file_layout_);
    if (interleaved_) {
        const std::int64_t end = writeStoreRows(this, store, layout, static_cast<std::uint32_t>(file_pixel_bytes_),
                                                false, write_offset_, LOC_CONVERT);
        if (!statusFailed()) write_offset_ = end;
        return;
    }
    const FileConvertFn writer = layoutWriterFor(pixel_type_, layout);
    if (!writer || tile_width_ == 0 || tile_height_ == 0) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_CONVERT);
        return;
    }
    // One tile row of every plane at a time: plane c of the band at c x
    // width x tile height.
    const std::size_t plane_band = std::size_t{width_} * tile_height_;
    const std::size_t planes = static_cast<std::size_t>(file_pixel_bytes_);
    // The extra byte keeps the request from being zero-sized.
    BAND_BUFFER band(plane_band * planes + 1);
    if (!band.data()) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONVERT);
        return;
    }
    std::uint8_t file_pixel[8] = {};
    const std::int64_t plane_bytes = std::int64_t{width_} * height_;
    const bool done = walkStoreBands(
        store, false,
        [&](const std::uint8_t* from, std::uint32_t r, std::uint32_t left, std::uint32_t columns) {
            const std::size_t at = std::size_t{r} * width_ + left;
            for (std::uint32_t x = 0; x < columns; ++x, from += store_pixel_bytes_) {
                writer(from, file_pixel);
                // Example: width 500, tile height 256: a plane takes 128,000 bytes of the band, so
                // the third sample at row 1, column 10 goes to 2 x 128,000 + 510 = 256,510.
                for (std::size_t c = 0; c < planes; ++c) band.data()[c * plane_band + at + x] = file_pixel[c];
            }
        },
        [&](std::uint32_t top, std::uint32_t rows) {
            for (std::size_t c = 0; c < planes && !statusFailed(); ++c) {
                // The planes of a band are not neighbours in the file: each goes to its own plane,
                // width x height bytes apart. Only rows x width bytes are taken, which leaves out
                // the unused end of a short last band.
                write(reinterpret_cast<const char*>(band.data() + c * plane_band),
                      static_cast<std::int64_t>(std::size_t{rows} * width_),
                      write_offset_ + static_cast<std::int64_t>(c) * plane_bytes + std::int64_t{top} * width_);
            }
        });
    // The band writes count from write_offset_, so it must not move until the walk is over.
    if (done) write_offset_ += plane_bytes * static_cast<std::int64_t>(planes);
}
