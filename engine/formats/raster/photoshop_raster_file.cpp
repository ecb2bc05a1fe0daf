// PS30_RASTER_FILE and PS20_RASTER_FILE.
#include "engine/formats/raster/photoshop_raster_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/foreign_export_path.h"
#include "engine/formats/raster/layout_writers.h"
#include "engine/formats/raster/macpaint_pict_raster_files.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/file_format_prompts.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_VALIDATE = "PS30_RASTER_FILE::validateWithOrWithoutFeedBack( Boolean *, Boolean, CustomSelectPtr)";
constexpr const char* LOC_BAND = "PS30_RASTER_FILE::viewRowOfTiles( u_int height )";
constexpr const char* LOC_CONVERT = "PS30_RASTER_FILE::convert( RASTER_FILE *raster_file_ptr )";
constexpr const char* LOC_PS20_TILE = "PS20_RASTER_FILE::viewTile( char * )";
// Both limits are needed: an image of 65535 x 65535 passes the side test but has nearly 2^32
// pixels. The product is formed in 64 bits, so it cannot wrap before it is compared.
constexpr std::uint64_t LARGEST_PIXELS = std::uint64_t{1} << 28;
constexpr std::uint32_t LARGEST_SIDE = 65535;
constexpr std::uint32_t RESOLUTION_RESOURCE = 1005;

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
// Shifts bind tighter than the bitwise or, so the high word is moved up before the low word joins
// it: 00 00 01 2C gives 300.
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v >> 16);
    put16(p + 2, v);
}

void reportDamaged(const char* location) { reportError(CFILEIO_DAMAGED, MSG_CFILEIO_DAMAGED, location); }

}  // namespace

// ---- reading --------------------------------------------------------------------------------------

void PS30_RASTER_FILE::readResources(std::int64_t at, std::int64_t length) {
    // Reads the whole section into memory, walks its blocks for the resolution, then hands the
    // same bytes to _readPSResources. The walk stops quietly at a malformed block, while a failed
    // read or allocation leaves a status that the caller checks. width_ and height_ must be set
    // before the call, because the path resources are relative to them.
    ENGINE_ROUTINE;
    if (length <= 0) return;
    std::vector<std::uint8_t> block;
    try {
        block.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VALIDATE);
        return;
    }
    read(at, length, reinterpret_cast<char*>(block.data()));
    if (statusFailed()) return;
    const std::uint8_t* b = block.data();
    std::int64_t p = 0;
    // Twelve bytes are the smallest block: signature 4, id 2, empty padded name 2 and data length
    // 4.
    while (p + 12 <= length && std::memcmp(b + p, "8BIM", 4) == 0) {
        const std::uint32_t id = be16(b + p + 4);
        // The name is a length byte plus its characters, padded together to an even count. An
        // empty name takes 2 bytes, a name of three characters 4, and one of four characters 6.
        const std::int64_t name_bytes = (std::int64_t{b[p + 6]} + 2) & ~std::int64_t{1};
        const std::int64_t size_at = p + 6 + name_bytes;
        if (size_at + 4 > length) break;
        const std::int64_t size = be32(b + size_at);
        const std::int64_t data = size_at + 4;
        // The size is compared with what remains of the section, so the 16 bytes required below
        // for a resolution are known to lie inside the block.
        if (size > length - data) break;
        if (id == RESOLUTION_RESOURCE && size >= 16) {
            // 16.16 fixed point: 00 48 00 00 is 4718592, and divided by 65536 that gives 72.
            const float resolution = static_cast<float>(be32(b + data)) / 65536.0f;
            setResolution(resolution, resolution);
        }
        // Data of odd length carries a pad byte, so 5 bytes advance the walk by 6. If the pad
        // would pass the end of the section, the loop condition stops the walk.
        p = data + size + (size & 1);
    }
    _readPSResources(reinterpret_cast<const char*>(b), length);
}

// Walks the file front to back, each section's length giving the place of the next, and records
// what viewRowOfTiles needs to find a row. The flag turns TRUE only after the last check. An
// unknown signature or version, a file too short for the header and mode 4 return FALSE with no
// status reported here; damaged or unsupported content also reports an error.
void PS30_RASTER_FILE::validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr) {
    ENGINE_ROUTINE;
    *is_frgn_file = FALSE;
    // Forgets any band held from before, since its pixels may not match the header about to be
    // read.
    band_top_row_ = -1;
    viewFileSize(&file_size_);
    if (statusFailed() || file_size_ < PS30_HEADER_SIZE) return;
    std::uint8_t h[PS30_HEADER_SIZE];
    read(0, PS30_HEADER_SIZE, reinterpret_cast<char*>(h));
    if (statusFailed()) return;
    if (std::memcmp(h, "8BPS", 4) != 0 || be16(h + 4) != 1) return;
    channels_ = static_cast<std::int32_t>(be16(h + 12));
    const std::uint32_t height = be32(h + 14), width = be32(h + 18);
    depth_ = static_cast<std::int32_t>(be16(h + 22));
    const std::uint32_t mode = be16(h + 24);
    if (depth_ != 8 && depth_ != 1) {
        reportError(PS_BAD_DEPTH, MSG_PS_BAD_DEPTH, LOC_VALIDATE);
        return;
    }
    if (mode > 4) {
        if (feedBack && engineHost()) engineHost()->showMessageBox(STR_PHOTOSHOP_MODE_UNSUPPORTED, -1, 0);
        reportError(STATUS_SILENT, "", LOC_VALIDATE);
        return;
    }
    if (mode == 4) return;
    // An indexed file has a single channel of table indices but takes the RGB layout, because
    // viewTile expands each index to three colour bytes. Modes 0 and 1 share the grey layout with
    // one channel.
    indexed_ = mode == 2 ? 1 : 0;
    setFileLayout(mode >= 2 ? FOREIGN_LAYOUT_RGB : FOREIGN_LAYOUT_GREY);
    channels_to_read_ = mode == 3 ? 3 : 1;
    // Extra channels are accepted and skipped later; too few would make the channel loop look for
    // planes the file does not have.
    if (channels_ < channels_to_read_) {
        reportDamaged(LOC_VALIDATE);
        return;
    }
    if (width > LARGEST_SIDE || height > LARGEST_SIDE || std::uint64_t{width} * height > LARGEST_PIXELS) {
        reportError(CFILEIO_TOO_LARGE, MSG_CFILEIO_TOO_LARGE, LOC_VALIDATE);
        return;
    }
    // The path resources are relative to the image's size.
    width_ = width;
    height_ = height;
    deletePathRegions();
    // The sections: each a length and its bytes, all inside the file.
    const auto lengthAt = [this](std::int64_t at, std::int64_t* length) {
        std::uint8_t bytes[4];
        // A false result has two causes: a read that failed, which has already set a status, or a
        // length that runs past the file, which has not. This is why the callers report damage
        // only when no status is set.
        if (at + 4 > file_size_) return false;
        read(at, 4, reinterpret_cast<char*>(bytes));
        if (statusFailed()) return false;
        *length = be32(bytes);
        return at + 4 + *length <= file_size_;
    };
    std::int64_t colour_length = 0, resource_length = 0, layer_length = 0;
    if (!lengthAt(PS30_HEADER_SIZE, &colour_length)) {
        if (!statusFailed()) reportDamaged(LOC_VALIDATE);
        return;
    }
    if (indexed_) {
        // The colour section's length sits at 26, so its bytes start at 30 and the table fills 30
        // to 797.
        if (30 + 768 > file_size_) {
            reportDamaged(LOC_VALIDATE);
            return;
        }
        readRgbPlanarMap(30, nullptr, 1, nullptr);
        if (statusFailed()) return;
    }
    std::int64_t at = 30 + colour_length;
    if (!lengthAt(at, &resource_length)) {
        if (!statusFailed()) reportDamaged(LOC_VALIDATE);
        return;
    }
    readResources(at + 4, resource_length);
    if (statusFailed()) return;
    at += 4 + resource_length;
    // The extra 2 bytes are the compression word behind the layer section. If the section fits but
    // the word does not, no status is set yet and the file is reported as damaged.
    if (!lengthAt(at, &layer_length) || at + 4 + layer_length + 2 > file_size_) {
        if (!statusFailed()) reportDamaged(LOC_VALIDATE);
        return;
    }
    at += 4 + layer_length;
    std::uint8_t word[2];
    read(at, 2, reinterpret_cast<char*>(word));
    if (statusFailed()) return;
    at += 2;
    const std::uint32_t compression = be16(word);
    if (compression > 1) {
        reportError(PS_BAD_COMPRESSION, MSG_PS_BAD_COMPRESSION, LOC_VALIDATE);
        return;
    }
    compression_ = static_cast<std::uint8_t>(compression);
    // One-bit rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    const std::int64_t row_bytes = depth_ == 8 ? std::int64_t{width} : (std::int64_t{width} + 7) / 8;
    row_starts_.clear();
    if (compression_ == 1) {
        // The table holds a row length for every row of every channel.
        const std::int64_t entries = std::int64_t{channels_} * height;
        if (at + 2 * entries > file_size_) {
            reportDamaged(LOC_VALIDATE);
            return;
        }
        std::vector<std::uint8_t> table;
        const std::int64_t used = std::int64_t{channels_to_read_} * height;
        try {
            table.resize(static_cast<std::size_t>(2 * used));
            row_starts_.resize(static_cast<std::size_t>(used + 1));
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VALIDATE);
            return;
        }
        if (used > 0) read(at, 2 * used, reinterpret_cast<char*>(table.data()));
        if (statusFailed()) return;
        data_offset_ = at + 2 * entries;
        std::int64_t start = data_offset_;
        // Turns row lengths into file positions by a running sum: lengths 10 and 12 from 1000 give
        // 1000, 1010 and the end entry 1022. The end entry lets the last row's length be found by
        // subtraction like the others.
        for (std::int64_t i = 0; i < used; ++i) {
            row_starts_[static_cast<std::size_t>(i)] = start;
            start += be16(table.data() + 2 * i);
        }
        row_starts_[static_cast<std::size_t>(used)] = start;
        if (start > file_size_) {
            reportDamaged(LOC_VALIDATE);
            return;
        }
    } else {
        data_offset_ = at;
        // Only the planes that will be read have to fit; a channel behind them is not checked.
        if (data_offset_ + std::int64_t{channels_to_read_} * height * row_bytes > file_size_) {
            reportDamaged(LOC_VALIDATE);
            return;
        }
    }
    *is_frgn_file = TRUE;
}

// Loads the given rows of each channel to be read and interleaves them in ps_band_ as one byte per
// channel and pixel, so viewTile can cut tiles from it without reading the file again. One-bit
// samples are widened to 0 or 255 here, so viewTile handles one sample size.
void PS30_RASTER_FILE::viewRowOfTiles(std::uint32_t top, std::uint32_t rows) {
    ENGINE_ROUTINE;
    if (depth_ != 8 && depth_ != 1) {
        reportError(PS_MODE_NOT_SUPPORTED, MSG_PS_MODE_NOT_SUPPORTED, LOC_BAND);
        return;
    }
    const std::uint32_t channels = static_cast<std::uint32_t>(channels_to_read_);
    const std::size_t row_bytes = depth_ == 8 ? width_ : (std::size_t{width_} + 7) / 8;
    // The band is marked empty before its buffers change, so a failure part of the way through
    // cannot leave a half-filled band that viewTile would take as loaded.
    band_top_row_ = -1;
    try {
        ps_band_.resize(std::size_t{width_} * rows * channels);
        row_.resize(row_bytes);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BAND);
        return;
    }
    for (std::uint32_t c = 0; c < channels; ++c) {
        // Planes follow one another in the file, so rows are counted across channels: with a
        // height of 100, row 64 of channel 2 is row 264.
        const std::size_t first = std::size_t{c} * height_ + top;
        std::int64_t from = 0, count = 0;
        if (compression_ == 1) {
            // The entry at first + rows is used as the end of the last row, so it has to exist
            // too.
            if (first + rows >= row_starts_.size()) {
                reportDamaged(LOC_BAND);
                return;
            }
            from = row_starts_[first];
            // Packed rows of a channel lie end to end, so one read fetches them together and the
            // loop below finds each by its offset from the first.
            count = row_starts_[first + rows] - from;
        } else {
            from = data_offset_ + static_cast<std::int64_t>(first * row_bytes);
            count = static_cast<std::int64_t>(row_bytes) * rows;
        }
        try {
            // The spare byte keeps the buffer from being empty when the rows hold no bytes.
            packed_.resize(static_cast<std::size_t>(count) + 1);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BAND);
            return;
        }
        if (count > 0) read(from, count, reinterpret_cast<char*>(packed_.data()));
        if (statusFailed()) return;
        for (std::uint32_t i = 0; i < rows; ++i) {
            const std::uint8_t* bytes = nullptr;
            if (compression_ == 1) {
                const std::int64_t at = row_starts_[first + i] - from;
                const std::int64_t length = row_starts_[first + i + 1] - row_starts_[first + i];
                packbits_.packBitsDecode(reinterpret_cast<const char*>(packed_.data() + at),
                                         static_cast<std::size_t>(length), reinterpret_cast<char*>(row_.data()),
                                         static_cast<std::uint32_t>(row_bytes), static_cast<std::uint32_t>(length));
                // packBitsDecode returns nothing, so the status is the sole sign that a row did
                // not decode.
                if (statusFailed()) return;
                bytes = row_.data();
            } else {
                bytes = packed_.data() + std::size_t{i} * row_bytes;
            }
            // Each channel writes to its own slot in the pixel and steps over the others. With a
            // width of 100 and 3 channels, channel 1 of row 2 starts at 2 x 100 x 3 + 1 = 601.
            std::uint8_t* to = ps_band_.data() + std::size_t{i} * width_ * channels + c;
            if (depth_ == 8) {
                if (channels == 1) {
                    std::memcpy(to, bytes, width_);
                } else {
                    for (std::uint32_t j = 0; j < width_; ++j, to += channels) *to = bytes[j];
                }
            } else {
                // The leftmost pixel is the highest bit: pixel 10 is in byte 1 and is shifted down
                // by 5.
                for (std::uint32_t j = 0; j < width_; ++j, to += channels)
                    *to = (bytes[j >> 3] >> (7 - (j & 7)) & 1) ? 0 : 255;
            }
        }
    }
    // Set last, once all the channels are in place, which is what makes the band usable.
    band_top_row_ = top;
    band_rows_loaded_ = rows;
}

void PS30_RASTER_FILE::viewTile(char* tile) {
    ENGINE_ROUTINE;
    const bool pair_known = (pixel_type_ == RGBA8 && file_layout_ == FOREIGN_LAYOUT_RGB) ||
                            (pixel_type_ == GRAYA8 && file_layout_ == FOREIGN_LAYOUT_GREY);
    // An index can be 255, whose colour is at 765 to 767, so a shorter table would be read past
    // its end.
    if (!pair_known || (indexed_ && color_table_.size() != 768)) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, "PS30_RASTER_FILE::viewTile( char * )");
        return;
    }
    // Parts of an edge tile beyond the image are not written by the copy below, so they keep these
    // zeros.
    std::memset(tile, 0, static_cast<std::size_t>(tile_width_) * tile_height_ * store_pixel_bytes_);
    if (current_tile_ >= 1 && tiles_across_ > 0) {
        // Tiles are numbered from 1, row by row. With 4 across and tiles of 256 x 256, tile 6
        // becomes n = 5, column 1 of row 1, so left and top are both 256.
        const std::uint32_t n = static_cast<std::uint32_t>(current_tile_ - 1);
        const std::uint32_t left = n % tiles_across_ * tile_width_, top = n / tiles_across_ * tile_height_;
        if (left < width_ && top < height_) {
            const std::uint32_t columns = std::min(tile_width_, width_ - left);
            const std::uint32_t rows = std::min(tile_height_, height_ - top);
            // Tiles of the same row share the band, so walking them from left to right reads the
            // file once. The row count is compared as well, because a band with the same top but
            // another height would not match.
            if (band_top_row_ != static_cast<std::int64_t>(top) || band_rows_loaded_ != rows) {
                viewRowOfTiles(top, rows);
                if (statusFailed()) return;
            }
            const std::uint32_t channels = static_cast<std::uint32_t>(channels_to_read_);
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* from = ps_band_.data() + (std::size_t{r} * width_ + left) * channels;
                auto* to = reinterpret_cast<std::uint8_t*>(tile) + static_cast<std::size_t>(r) * tile_row_bytes_;
                if (indexed_) {
                    // Colour goes in from byte 1 of the pixel; byte 0 is left for fillAlpha at the
                    // end.
                    for (std::uint32_t x = 0; x < columns; ++x, to += 4) std::memcpy(to + 1, &color_table_[3 * from[x]], 3);
                } else if (channels == 3) {
                    for (std::uint32_t x = 0; x < columns; ++x, from += 3, to += 4) std::memcpy(to + 1, from, 3);
                } else {
                    for (std::uint32_t x = 0; x < columns; ++x, to += 2) to[1] = from[x];
                }
            }
        }
    }
    fillAlpha(tile);
}

// ---- writing --------------------------------------------------------------------------------------

void PS30_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* settings) {
    // Builds the fixed 68-byte head in memory, writes it, then fills one band of planes at a time
    // from the store and writes each plane to its final place in the file. The base create has to
    // succeed first, and the sizes and target path are checked before a file is made.
    ENGINE_ROUTINE;
    FOREIGN_RASTER_FILE::create(store, settings);
    if (statusFailed()) return;
    const VL_PATH* target = viewPath();
    if (!target || width_ == 0 || height_ == 0) {
        reportInvalidInvocation(LOC_CONVERT);
        return;
    }
    const std::uint32_t channels = pixel_type_ == RGBA8 ? 3 : (pixel_type_ == CMYKA8 ? 4 : 1);
    // The zero fill also supplies the six reserved bytes at 6, which are not set below.
    std::uint8_t head[PS30_WRITTEN_DATA_OFFSET] = {};
    std::memcpy(head, "8BPS", 4);
    put16(head + 4, 1);
    put16(head + 12, channels);
    put32(head + 14, height_);
    put32(head + 18, width_);
    put16(head + 22, 8);
    // The channel count serves as the mode number as well, since grey is 1 and 1, RGB 3 and 3,
    // CMYK 4 and 4. Another store type would need the two separated.
    put16(head + 24, channels);
    put32(head + 26, 0);
    // The section holds one block: 4 signature, 2 id, 2 empty name, 4 length and 16 data make 28
    // bytes. It therefore ends at 62, where the layer length goes. Changing the block means
    // changing this length, the offsets after it and PS30_WRITTEN_DATA_OFFSET.
    put32(head + 30, 28);
    std::memcpy(head + 34, "8BIM", 4);
    put16(head + 38, RESOLUTION_RESOURCE);
    put16(head + 40, 0);
    put32(head + 42, 16);
    // The cast to a whole number drops the fraction before the shift, so 72.9 is written as 72, or
    // 00 48 00 00.
    put32(head + 46, static_cast<std::uint32_t>(static_cast<std::int64_t>(horizontal_resolution_)) << 16);
    put16(head + 50, 1);
    put16(head + 52, 1);
    put32(head + 54, static_cast<std::uint32_t>(static_cast<std::int64_t>(vertical_resolution_)) << 16);
    put16(head + 58, 1);
    put16(head + 60, 1);
    put32(head + 62, 0);
    put16(head + 66, 0);

    EXPORT_FILE_BESIDE making(target);
    if (statusFailed()) return;
    OS_FILE* out = making.file();
    out->write(0, PS30_WRITTEN_DATA_OFFSET, reinterpret_cast<const char*>(head));
    if (statusFailed()) return;
    std::vector<std::uint8_t> planes;
    try {
        planes.resize(std::size_t{width_} * tile_height_ * channels);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONVERT);
        return;
    }
    const std::size_t plane_bytes = std::size_t{width_} * tile_height_;
    // Store pixels carry an alpha byte in front of their channels, so the step is one more than
    // the channels written and the reads start at byte 1.
    const std::uint32_t step = channels + 1;
    const bool done = walkStoreBands(
        store, false,
        [&](const std::uint8_t* from, std::uint32_t r, std::uint32_t left, std::uint32_t columns) {
            // Splits the interleaved pixels into separate planes. Planes are spaced by a full tile
            // height, even in a shorter last band, so the offsets here and in the write below must
            // use the same plane_bytes.
            for (std::uint32_t c = 0; c < channels; ++c) {
                std::uint8_t* to = planes.data() + c * plane_bytes + std::size_t{r} * width_ + left;
                const std::uint8_t* p = from + 1 + c;
                if (channels == 4) {
                    // Ink values are inverted for the file: 0 in the store becomes 255, and 255
                    // becomes 0.
                    for (std::uint32_t x = 0; x < columns; ++x, p += step) to[x] = static_cast<std::uint8_t>(255 - *p);
                } else {
                    for (std::uint32_t x = 0; x < columns; ++x, p += step) to[x] = *p;
                }
            }
        },
        [&](std::uint32_t top, std::uint32_t rows) {
            for (std::uint32_t c = 0; c < channels && !statusFailed(); ++c) {
                // Each plane has the full image height in the file, so a band is written in one
                // piece per channel. With a width of 100 and a height of 50, channel 1 from row 32
                // goes to 68 + (50 + 32) x 100 = 8268.
                const std::int64_t at =
                    PS30_WRITTEN_DATA_OFFSET + (static_cast<std::int64_t>(c) * height_ + top) * std::int64_t{width_};
                out->write(at, static_cast<std::int64_t>(rows) * width_,
                           reinterpret_cast<const char*>(planes.data() + c * plane_bytes));
            }
        });
    // After a failure the store is closed on a clean-up level and the file
    // made goes with making.
    if (!done) return;
    making.finish();
}

// ---- Photoshop 2.0 --------------------------------------------------------------------------------

void PS20_RASTER_FILE::viewTile(char* tile) {
    // Reads straight from the file, one line for each channel and row of the tile, with no band
    // kept between tiles. A failed read returns at once and leaves the tile partly filled.
    ENGINE_ROUTINE;
    if (pixel_type_ != RGBA8 && pixel_type_ != GRAYA8) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_PS20_TILE);
        return;
    }
    std::memset(tile, 0, static_cast<std::size_t>(tile_width_) * tile_height_ * store_pixel_bytes_);
    if (current_tile_ >= 1 && tiles_across_ > 0) {
        const std::uint32_t n = static_cast<std::uint32_t>(current_tile_ - 1);
        const std::uint32_t left = n % tiles_across_ * tile_width_, top = n / tiles_across_ * tile_height_;
        // Testing the position first keeps the unsigned subtraction from wrapping for a tile
        // outside the image; the count is then 0 and nothing is copied.
        const std::uint32_t columns = left < width_ ? std::min(tile_width_, width_ - left) : 0;
        const std::uint32_t rows = top < height_ ? std::min(tile_height_, height_ - top) : 0;
        const std::uint32_t channels = indexed_ || pixel_type_ == GRAYA8 ? 1 : 3;
        std::vector<std::uint8_t> line(columns + 1);
        for (std::uint32_t c = 0; c < channels; ++c) {
            for (std::uint32_t r = 0; r < rows; ++r) {
                // With a width of 100 and a height of 50, row 2 of channel 1 starts at (2 + 50) x
                // 100 = 5200. The sum is made in 64 bits, so large planes do not overflow it.
                const std::int64_t at = (std::int64_t{top} + r + std::int64_t{c} * height_) * width_ + left;
                read(at, columns, reinterpret_cast<char*>(line.data()));
                if (statusFailed()) return;
                auto* to = reinterpret_cast<std::uint8_t*>(tile) + static_cast<std::size_t>(r) * tile_row_bytes_;
                // Each channel pass goes over the same pixels again and fills just its own byte,
                // so a colour pixel is complete after the third pass.
                for (std::uint32_t x = 0; x < columns; ++x, to += store_pixel_bytes_) {
                    if (indexed_ && color_table_.size() == 768) {
                        std::memcpy(to + 1, &color_table_[3 * line[x]], 3);
                    } else {
                        to[1 + c] = line[x];
                    }
                }
            }
        }
    }
    fillAlpha(tile);
}

void PS20_RASTER_FILE::create(PIX_STORE*, EXPORT_OPTIONS*) { reportNoWriter(); }
