// The foreign raster file base: tile cursor, geometry, byte order, palette
// planes and the uncompressed writer. The operations that need higher layers
// live beside those layers (see the header).
#include "engine/pixels/store/foreign_raster_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/file_layouts.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_VIEW_NEXT = "FOREIGN_RASTER_FILE::viewNext( char *, Boolean * )";
constexpr const char* LOC_CREATE = "FOREIGN_RASTER_FILE::create( RASTER_FILE *raster_file_ptr )";
constexpr const char* LOC_CONVERT = "FOREIGN_RASTER_FILE::convert( RASTER_FILE *raster_file_ptr )";
constexpr const char* LOC_PLANAR_MAP = "FOREIGN_RASTER_FILE::readRgbPlanarMap( )";

// Indexed by layout code, so the order must follow the codes: entry 4 (R, G, B) is 3 bytes, entry
// 10 (RGB555) is 2. A new layout needs an entry here as well as a higher FOREIGN_LAYOUT_COUNT.
constexpr std::int32_t LAYOUT_BYTES[FOREIGN_LAYOUT_COUNT] = {0, 4, 4, 3, 3, 5, 4, 4, 1, 1, 2};

// Bytes of one store pixel of the types the readers and writers use.
std::uint32_t storePixelBytes(Otype type) {
    // A type outside these tests gives 0, which makes the row sizes derived from it 0 too. The
    // last test is a range, so it depends on the numeric order of the type codes.
    if (type == RGBA8 || type == HSVA8) return 4;
    if (type == GRAY8) return 1;
    if (type == CMYKA8) return 5;
    if (type >= RED && type <= GRAYA8) return 2;
    return 0;
}

}  // namespace

// viewColorKind answers the file layout code, so the kind tested here is a layout. Layout 0,
// layout 10 and codes outside the table all end at RGBA8.
Otype foreignTargetType(std::int32_t colour_kind) noexcept {
    if (colour_kind >= FOREIGN_KIND_CMYK_FIRST && colour_kind <= FOREIGN_KIND_CMYK_LAST) return CMYKA8;
    if (colour_kind >= FOREIGN_KIND_GREY_FIRST && colour_kind <= FOREIGN_KIND_GREY_LAST) return GRAYA8;
    return RGBA8;
}

// The range test comes before the lookup because setFileLayout passes on whatever code it is
// given.
std::int32_t foreignLayoutBytes(std::int32_t layout) noexcept {
    return layout >= 0 && layout < FOREIGN_LAYOUT_COUNT ? LAYOUT_BYTES[layout] : 0;
}

FOREIGN_RASTER_FILE::FOREIGN_RASTER_FILE(const VL_PATH* path, double frame_time, std::int32_t fit_width,
                                         std::int32_t fit_height)
    : OS_FILE(path), frame_time_(frame_time), fit_width_(fit_width), fit_height_(fit_height) {
    // A foreign file is read as its bytes stand.
    setCompressionMode(0);
    setFileLayout(FOREIGN_LAYOUT_RGB);
}

FOREIGN_RASTER_FILE::FOREIGN_RASTER_FILE() : OS_FILE() {
    setCompressionMode(0);
    setFileLayout(FOREIGN_LAYOUT_NONE);
}

void FOREIGN_RASTER_FILE::close() {
    while (viewOpenCount() > 0) OS_FILE::close();
    // A band of 0 rows matches no tile that has rows, so after a reopen readUncompressedTile reads
    // the file again instead of using old bytes.
    band_rows_ = 0;
}

// The layout and its pixel size must change together, because offsets and strides are computed
// from the size while converters are chosen by the layout.
void FOREIGN_RASTER_FILE::setFileLayout(std::int32_t layout) noexcept {
    file_layout_ = layout;
    file_pixel_bytes_ = foreignLayoutBytes(layout);
}

void FOREIGN_RASTER_FILE::setResolution(float horizontal, float vertical) noexcept {
    // Rulers and print layout divide by the resolution: a file stating none
    // (or nonsense) is read at 72.
    horizontal_resolution_ = horizontal >= 1.0f ? horizontal : FOREIGN_DEFAULT_RESOLUTION;
    // Each direction is judged alone: 300 and 0 become 300 and 72. Written as >=, the test also
    // fails for NaN, which therefore ends at the default.
    vertical_resolution_ = vertical >= 1.0f ? vertical : FOREIGN_DEFAULT_RESOLUTION;
}

// ---- movie parameters ---------------------------------------------------------------------------

void FOREIGN_RASTER_FILE::setFrameTime(double seconds) {
    if (isMovie()) {
        // Setting the time it already has leaves the mark as it is, so a refresh still pending is
        // not lost.
        if (seconds != frame_time_) {
            frame_time_ = seconds;
            refresh_pending_ = 1;
        }
    } else {
        refresh_pending_ = 0;
    }
}

// ---- reading ------------------------------------------------------------------------------------

void FOREIGN_RASTER_FILE::open(Boolean feedback, Boolean* ok) {
    ENGINE_ROUTINE;
    *ok = TRUE;
    Boolean valid = TRUE;
    // An open file keeps its header values and is not validated again; *ok is already TRUE.
    if (isOpen()) return;
    acquireForReading();
    // Errors leave *ok TRUE; only a cancel or an unrecognised file clears it. A caller therefore
    // has to test the status as well as *ok.
    if (statusFailed()) return;
    CUSTOM_SELECT_STATE state;
    validateWithOrWithoutFeedBack(&valid, feedback, &state);
    if (statusFailed()) {
        openLevel();
        close();
        return;
    }
    // Cancel is tested before valid, so a cancelled dialog does not also bring up the unsupported
    // file message.
    if (!state.proceed) {
        // The reader's dialog was cancelled: no message.
        *ok = FALSE;
        close();
        return;
    }
    // This hook runs before valid is tested, so an override is also called for a file the reader
    // did not recognise.
    noteValidated();
    if (statusFailed()) {
        openLevel();
        close();
        return;
    }
    if (!valid) {
        *ok = FALSE;
        close();
        if (feedback && engineHost()) engineHost()->showMessageBox(STR_UNSUPPORTED_FILE, -1, 0);
    }
}

void FOREIGN_RASTER_FILE::test(Boolean* valid) {
    ENGINE_ROUTINE;
    acquireForReading();
    if (statusFailed()) return;
    // validate passes a null state, unlike open, so a header reader must check the pointer before
    // it clears proceed.
    validate(valid);
    if (statusFailed()) openLevel();
    close();
}

void FOREIGN_RASTER_FILE::viewFirst(char* tile, Boolean* last) {
    ENGINE_ROUTINE;
    // viewTile has no tile argument and finds its tile through the cursor, so the cursor is set
    // before the call.
    current_tile_ = 1;
    viewTile(tile);
    if (statusFailed()) {
        // Back to 0, so that a following viewNext reports an invalid tile rather than carrying on
        // after the failure.
        current_tile_ = 0;
        return;
    }
    *last = tile_count_ == 1 ? TRUE : FALSE;
    // This is 2 even for a one-tile image, where the next viewNext finds 2 > 1 and reports the end
    // of the file.
    current_tile_ = 2;
}

void FOREIGN_RASTER_FILE::viewNext(char* tile, Boolean* last) {
    ENGINE_ROUTINE;
    if (current_tile_ == 0) {
        reportError(FOREIGN_INVALID_TILE, MSG_FOREIGN_INVALID_TILE, LOC_VIEW_NEXT);
        return;
    }
    // Only the cursor viewFirst leaves can pass the count this way, since viewNext stops moving at
    // the last tile. With three tiles, viewNext reads 2, then 3 with *last TRUE, then 3 again.
    if (static_cast<std::uint32_t>(current_tile_) > tile_count_) {
        reportError(FOREIGN_END_OF_FILE, MSG_FOREIGN_END_OF_FILE, LOC_VIEW_NEXT);
        return;
    }
    viewTile(tile);
    // The cursor has not moved yet, so calling again after a failure tries the same tile.
    if (statusFailed()) return;
    if (static_cast<std::uint32_t>(current_tile_) == tile_count_) {
        *last = TRUE;
    } else {
        *last = FALSE;
        ++current_tile_;
    }
}

// File rows are taken as width_ pixels with no padding, stored top row first. For a 100 pixel wide
// RGB image in 64 x 64 tiles, tile 2 starts 3 * 64 = 192 bytes after data_offset_ and tile 3, the
// first of the second tile row, 3 * 64 * 100 = 19200 bytes after it.
void FOREIGN_RASTER_FILE::viewTileOffset(std::int64_t* offset) {
    const std::int64_t step = indexed_ ? 1 : file_pixel_bytes_;
    // With no current tile the offset is that of tile 1; the minimum of 1 for the tiles across
    // keeps the division below valid before a tile size is set.
    const std::int64_t current = std::max(current_tile_, 1) - 1;
    const std::int64_t across = std::max<std::uint32_t>(tiles_across_, 1);
    const std::int64_t row = current / across, column = current % across;
    *offset = data_offset_ +
              step * (column * tile_width_ + row * static_cast<std::int64_t>(tile_height_) * width_);
}

// The step is one whole image row, not one tile row. readUncompressedTile moves between rows
// through this virtual call, so a format with padded rows can override it together with
// viewTileOffset.
void FOREIGN_RASTER_FILE::advanceRow(std::int64_t* offset) {
    const std::int64_t step = indexed_ ? 1 : file_pixel_bytes_;
    *offset += step * width_;
}

namespace {

// One row of file pixels into store pixels (alpha 255 where the layout has
// none): the common pairs as plain loops, the others through the pair's
// converter.
void convertRow(Otype layout_type, Otype pixel_type, FileConvertFn to_store, const std::uint8_t* from,
                std::int64_t step, std::uint8_t* to, std::uint32_t store_bytes, std::uint32_t count) {
    // Store pixels lie as A, R, G, B, so file bytes 10, 20, 30 become 255, 30, 20, 10. The fast
    // loops must give the same bytes as the pair's converter would.
    if (pixel_type == RGBA8 && layout_type == FILE_BGR24 && step == 3) {
        for (std::uint32_t x = 0; x < count; ++x, from += 3, to += 4) {
            to[0] = 255;
            to[1] = from[2];
            to[2] = from[1];
            to[3] = from[0];
        }
        return;
    }
    if (pixel_type == RGBA8 && layout_type == FILE_RGB24 && step == 3) {
        for (std::uint32_t x = 0; x < count; ++x, from += 3, to += 4) {
            to[0] = 255;
            to[1] = from[0];
            to[2] = from[1];
            to[3] = from[2];
        }
        return;
    }
    if (pixel_type == GRAYA8 && layout_type == FILE_GRAY8 && step == 1) {
        for (std::uint32_t x = 0; x < count; ++x, from += 1, to += 2) {
            to[0] = 255;
            to[1] = from[0];
        }
        return;
    }
    if (pixel_type == CMYKA8 && layout_type == FILE_CMYK32 && step == 4) {
        for (std::uint32_t x = 0; x < count; ++x, from += 4, to += 5) {
            to[0] = 255;
            // The inks have the same order in the file and in the store, so they are copied as a
            // block behind the alpha byte.
            std::memcpy(to + 1, from, 4);
        }
        return;
    }
    for (std::uint32_t x = 0; x < count; ++x, from += step, to += store_bytes) {
        // Alpha goes in before the converter runs: a layout without alpha leaves the 255 standing,
        // while FILE_RGBA32 overwrites it with its own.
        to[0] = 255;
        to_store(from, to);
    }
}

}  // namespace

Boolean FOREIGN_RASTER_FILE::clearCurrentTile(char* tile, TILE_AREA* area) const {
    // The buffer must hold a full tile even at the image edge. Clearing it first is what leaves
    // the pad columns and rows zero, as the readers write image pixels only.
    std::memset(tile, 0, static_cast<std::size_t>(tile_width_) * tile_height_ * store_pixel_bytes_);
    if (current_tile_ < 1 || tiles_across_ == 0) return FALSE;
    const std::uint32_t n = static_cast<std::uint32_t>(current_tile_ - 1);
    // For a 100 x 80 image in 64 x 64 tiles, tile 4 has n = 3, so left and top are both 64 and the
    // tile holds 36 columns and 16 rows.
    area->left = n % tiles_across_ * tile_width_;
    area->top = n / tiles_across_ * tile_height_;
    // The values are unsigned, so this test must come before the subtractions below, which would
    // wrap for a tile outside the image.
    if (area->left >= width_ || area->top >= height_) return FALSE;
    area->columns = std::min(tile_width_, width_ - area->left);
    area->rows = std::min(tile_height_, height_ - area->top);
    return TRUE;
}

void FOREIGN_RASTER_FILE::readUncompressedTile(char* tile) {
    ENGINE_ROUTINE;
    // An indexed file stores index bytes, but the converter is fed from the colour table, whose
    // entries are R, G, B triples; hence the RGB layout whatever file_layout_ says.
    const Otype layout_type = static_cast<Otype>(FILE_NONE + (indexed_ ? FOREIGN_LAYOUT_RGB : file_layout_));
    // A table of exactly 768 bytes has an entry for each value an index byte can take, so the
    // lookup below needs no range check.
    if (!fileToPixSupported(layout_type, pixel_type_) || (indexed_ && color_table_.size() != 768)) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE,
                    "FOREIGN_RASTER_FILE::readUncompressedTile( char * )");
        return;
    }
    const FileConvertFn to_store = fileToPixConverter(layout_type, pixel_type_);
    TILE_AREA area;
    // A tile outside the image is no error: the caller gets the cleared buffer.
    if (!clearCurrentTile(tile, &area)) return;
    const std::uint32_t left = area.left, top = area.top, columns = area.columns, rows = area.rows;
    const std::int64_t step = indexed_ ? 1 : file_pixel_bytes_;
    std::int64_t offset = 0;
    viewTileOffset(&offset);
    // The rows of a tile row are read once, from the tile's left column to
    // the image's right edge, and kept for the tiles to its right.
    const bool cached = band_rows_ == rows && band_top_ == top && band_left_ <= left &&
                        offset == band_offset_ + step * (left - band_left_);
    // The offset comparison catches a start of data that has moved since the band was read. With
    // 3-byte pixels and 64 pixel tiles, the second tile lies 192 bytes past band_offset_ and is
    // served from memory.
    if (!cached) {
        const std::int64_t row_bytes = step * (width_ - left);
        band_.resize(static_cast<std::size_t>(row_bytes) * rows);
        // The band counts as empty while it is being overwritten, and band_rows_ is set again only
        // after the last row. A failed read therefore cannot leave a half-filled band that a later
        // tile would accept.
        band_rows_ = 0;
        std::int64_t at = offset;
        for (std::uint32_t r = 0; r < rows; ++r) {
            read(at, row_bytes, reinterpret_cast<char*>(band_.data()) + row_bytes * r);
            if (statusFailed()) return;
            advanceRow(&at);
        }
        band_rows_ = rows;
        band_top_ = top;
        band_left_ = left;
        band_offset_ = offset;
    }
    // The row length follows from the column the band was read from, not from this tile's, as the
    // band may have been read for a tile further left.
    const std::int64_t band_row_bytes = step * (width_ - band_left_);
    const std::int64_t from_column = step * (left - band_left_);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* line = band_.data() + band_row_bytes * r + from_column;
        auto* to = reinterpret_cast<std::uint8_t*>(tile) + static_cast<std::size_t>(r) * tile_row_bytes_;
        if (indexed_) {
            for (std::uint32_t x = 0; x < columns; ++x, to += store_pixel_bytes_) {
                to[0] = 255;
                // Index 5 picks table bytes 15 to 17. Alpha is set just before, since the RGB
                // converter writes the colour bytes only.
                to_store(color_table_.data() + 3 * line[x], to);
            }
        } else {
            convertRow(layout_type, pixel_type_, to_store, line, step, to, store_pixel_bytes_, columns);
        }
    }
}

// ---- geometry -----------------------------------------------------------------------------------

void FOREIGN_RASTER_FILE::setTileSize(std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t* across,
                                      std::uint32_t* down) {
    // width_ and height_ must be set first, as the grid is worked out from them here and not again
    // when they change. A tile size of 0 gives an empty grid rather than a division by zero.
    tile_width_ = tile_width;
    tile_height_ = tile_height;
    band_rows_ = 0;
    tiles_across_ = tile_width ? (width_ + tile_width - 1) / tile_width : 0;
    tiles_down_ = tile_height ? (height_ + tile_height - 1) / tile_height : 0;
    // The outer remainder turns a full tile of padding into none: width 100 with tiles of 64 gives
    // 64 - 36 = 28, width 128 gives 64 % 64 = 0.
    pad_columns_ = tile_width ? static_cast<std::int32_t>((tile_width - width_ % tile_width) % tile_width) : 0;
    pad_rows_ = tile_height ? static_cast<std::int32_t>((tile_height - height_ % tile_height) % tile_height) : 0;
    tile_count_ = tiles_across_ * tiles_down_;
    store_row_bytes_ = static_cast<std::int64_t>(width_) * store_pixel_bytes_;
    tile_row_bytes_ = static_cast<std::int64_t>(tile_width) * store_pixel_bytes_;
    if (across) *across = tiles_across_;
    if (down) *down = tiles_down_;
}

// The row sizes depend on both the type and the tile width, so setTileSize and this method each
// recompute them and may be called in either order.
void FOREIGN_RASTER_FILE::setPixelType(Otype type) {
    pixel_type_ = type;
    store_pixel_bytes_ = storePixelBytes(type);
    store_row_bytes_ = static_cast<std::int64_t>(width_) * store_pixel_bytes_;
    tile_row_bytes_ = static_cast<std::int64_t>(tile_width_) * store_pixel_bytes_;
}

// This covers the pad pixels too, which then become opaque, whereas readUncompressedTile leaves
// them zero.
void FOREIGN_RASTER_FILE::fillAlpha(char* tile) const {
    const std::size_t n = static_cast<std::size_t>(tile_width_) * tile_height_;
    for (std::size_t i = 0; i < n; ++i) tile[i * store_pixel_bytes_] = static_cast<char>(255);
}

Boolean FOREIGN_RASTER_FILE::isLastTileColumn() const noexcept {
    // Without pad columns the answer is FALSE even in the last column, so TRUE means a tile that
    // has padding on its right.
    if (pad_columns_ == 0 || tiles_across_ == 0 || current_tile_ < 1) return FALSE;
    return (static_cast<std::uint32_t>(current_tile_ - 1) % tiles_across_) == tiles_across_ - 1 ? TRUE : FALSE;
}

Boolean FOREIGN_RASTER_FILE::isLastTileRow() const noexcept {
    // As with the columns, TRUE is given only when the last tile row has pad rows below the image.
    if (pad_rows_ == 0 || tiles_across_ == 0 || current_tile_ < 1) return FALSE;
    return (static_cast<std::uint32_t>(current_tile_ - 1) / tiles_across_) == tiles_down_ - 1 ? TRUE : FALSE;
}

void FOREIGN_RASTER_FILE::clearBuffer(char* buffer, std::uint32_t count) { std::memset(buffer, 0, count); }

// ---- byte order ---------------------------------------------------------------------------------

std::uint32_t FOREIGN_RASTER_FILE::readInteger(const char* bytes, std::int32_t count, Boolean little_endian) noexcept {
    // Read as unsigned, because a plain char may be signed and a byte of 128 or more would then
    // spread ones into the higher bits.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::uint32_t v = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // The most significant byte is taken first in both orders: bytes 0x34, 0x12 read as
        // little-endian give 0x12, then 0x1234.
        const std::uint32_t b = little_endian ? p[count - 1 - i] : p[i];
        v = v << 8 | b;
    }
    return v;
}

std::uint32_t FOREIGN_RASTER_FILE::readInteger(const char* bytes, std::int32_t count) const noexcept {
    return readInteger(bytes, count, little_endian_ ? TRUE : FALSE);
}

void FOREIGN_RASTER_FILE::writeInteger(std::uint32_t value, char* bytes, std::int32_t count,
                                       Boolean little_endian) noexcept {
    for (std::int32_t i = 0; i < count; ++i) {
        // Bytes come off the low end: 0x1234 in 2 bytes gives 0x34 first, stored at index 0 for
        // little-endian and index 1 for big-endian. Bits above count bytes are dropped, and count
        // must not exceed 4, the width of the value.
        const auto b = static_cast<char>(value >> (8 * i));
        if (little_endian) {
            bytes[i] = b;
        } else {
            bytes[count - 1 - i] = b;
        }
    }
}

void FOREIGN_RASTER_FILE::writeInteger(std::uint32_t value, char* bytes, std::int32_t count) const noexcept {
    writeInteger(value, bytes, count, little_endian_ ? TRUE : FALSE);
}

void FOREIGN_RASTER_FILE::swap2(char* value) noexcept { std::swap(value[0], value[1]); }

void FOREIGN_RASTER_FILE::swap4(char* value) noexcept {
    std::swap(value[0], value[3]);
    std::swap(value[1], value[2]);
}

std::int32_t FOREIGN_RASTER_FILE::hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // 16 lies outside the digit range, so a caller can tell a character that is no hex digit from
    // the value 0.
    return 16;
}

void FOREIGN_RASTER_FILE::viewFileSize(std::int64_t* size) {
    ENGINE_ROUTINE;
    if (isOpen()) {
        *size = viewLength();
        return;
    }
    // The class name is needed here, because this class's own viewSize, which answers the image
    // size, hides the one of OS_FILE.
    OS_FILE::viewSize(viewPath(), size);
}

void FOREIGN_RASTER_FILE::readRgbPlanarMap(std::int64_t index_offset, char* table_ptr, std::int32_t index_increment,
                                           char* buf_ptr) {
    ENGINE_ROUTINE;
    // Ownership is taken at once, so each return below frees the buffer; the caller must not use
    // or delete it afterwards. A given buffer must hold 768 * step bytes.
    std::unique_ptr<char[]> buffer(buf_ptr);
    const std::int32_t step = std::max(index_increment, 1);
    if (!buffer) {
        buffer.reset(new (std::nothrow) char[static_cast<std::size_t>(768) * step]);
        if (!buffer) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PLANAR_MAP);
            return;
        }
        read(index_offset, static_cast<std::int64_t>(768) * step, buffer.get());
        if (statusFailed()) return;
    }
    char* table = table_ptr;
    if (!table) {
        // A table of any other size is replaced, so the result has the 768 bytes that
        // readUncompressedTile asks for.
        if (color_table_.size() != 768) color_table_.assign(768, 0);
        table = reinterpret_cast<char*>(color_table_.data());
    }
    for (int c = 0; c < 3; ++c) {
        // Planes become triples: with step 2, green entry 5 is read from byte (256 + 5) * 2 = 522
        // and stored at 3 * 5 + 1 = 16.
        for (int i = 0; i < 256; ++i) table[3 * i + c] = buffer[static_cast<std::size_t>(c * 256 + i) * step];
    }
}

// ---- writing ------------------------------------------------------------------------------------

void FOREIGN_RASTER_FILE::create(PIX_STORE* store, EXPORT_OPTIONS* /*settings*/) {
    ENGINE_ROUTINE;
    store->open(TRUE);
    if (statusFailed()) return;
    std::uint32_t w = 0, h = 0;
    store->viewSize(&w, &h);
    Otype type = 0;
    if (!statusFailed()) store->viewPixelType(&type);
    float resolution = 0.0f;
    if (!statusFailed()) store->viewResolution(&resolution);
    if (!statusFailed()) {
        // The size has to be in place before setTileSize below, which derives the grid and the
        // padding from it.
        width_ = w;
        height_ = h;
        setResolution(resolution, resolution);
        std::uint32_t tw = 0, th = 0;
        store->viewTileSize(&tw, &th);
        setPixelType(type);
        setTileSize(tw, th, nullptr, nullptr);
        if (type == RGBA8) {
            // These layouts have no alpha, so convert writes the colour bytes and drops the
            // store's alpha.
            setFileLayout(FOREIGN_LAYOUT_RGB);
        } else if (type == CMYKA8) {
            setFileLayout(FOREIGN_LAYOUT_CMYK);
        } else if (type == GRAYA8) {
            setFileLayout(FOREIGN_LAYOUT_GREY);
        } else {
            reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_CREATE);
        }
    }
    const bool failed = statusFailed();
    // The store was opened above, so it is closed on failure as well; openLevel comes before that
    // close, as in the other failure paths.
    if (failed) openLevel();
    store->close(TRUE);
}

// create, or the same setters, must have run before: the size, grid, pixel type and file layout
// used here are the members, not values asked of the store.
void FOREIGN_RASTER_FILE::convert(PIX_STORE* store, Boolean bottom_up) {
    ENGINE_ROUTINE;
    const Otype layout_type = static_cast<Otype>(FILE_NONE + file_layout_);
    if (!pixToFileSupported(pixel_type_, layout_type) || tile_width_ == 0 || tile_height_ == 0) {
        reportError(FOREIGN_UNKNOWN_PIXEL_TYPE, MSG_FOREIGN_UNKNOWN_PIXEL_TYPE, LOC_CONVERT);
        return;
    }
    const FileConvertFn to_file = pixToFileConverter(pixel_type_, layout_type);
    store->open(TRUE);
    if (statusFailed()) return;
    // One tile row is gathered in memory as complete file rows, because the store delivers tiles
    // while the file needs pixels running across the whole width.
    const std::size_t band_row = static_cast<std::size_t>(width_) * static_cast<std::size_t>(file_pixel_bytes_);
    std::unique_ptr<char[]> band(new (std::nothrow) char[band_row * tile_height_ + 1]);
    if (!band) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONVERT);
        openLevel();
        store->close(TRUE);
        return;
    }
    std::int64_t at = write_offset_;
    for (std::uint32_t k = 0; k < tiles_down_ && !statusFailed(); ++k) {
        // Bottom-up reverses the tile rows here and the rows inside each tile below. With height
        // 80 and tiles of 64, tile row 1 comes first with its 16 rows, image row 79 leading, then
        // tile row 0 from row 63 up to 0.
        const std::uint32_t tile_row = bottom_up ? tiles_down_ - 1 - k : k;
        const std::uint32_t rows =
            tile_row == tiles_down_ - 1 ? tile_height_ - static_cast<std::uint32_t>(pad_rows_) : tile_height_;
        for (std::uint32_t column = 0; column < tiles_across_; ++column) {
            const std::uint32_t columns = column == tiles_across_ - 1
                                              ? tile_width_ - static_cast<std::uint32_t>(pad_columns_)
                                              : tile_width_;
            TILE* tile = nullptr;
            store->viewTile(static_cast<std::int32_t>(tile_row), static_cast<std::int32_t>(column), &tile);
            if (statusFailed()) break;
            // The tile's own row and pixel sizes are used for stepping through it, independent of
            // the file's strides.
            const std::uint8_t* pixels = tile->viewPixels();
            const std::ptrdiff_t row_bytes = tile->viewRowBytes();
            const std::int32_t pixel_bytes = tile->viewPixelBytes();
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t source_row = bottom_up ? rows - 1 - r : r;
                const std::uint8_t* from = pixels + row_bytes * source_row;
                // Column 1 of a 64 pixel wide RGB tile grid starts at byte 192 of each band row.
                // Pad columns are not converted, so they cannot run into the next row.
                auto* to = reinterpret_cast<std::uint8_t*>(band.get()) + band_row * r +
                           static_cast<std::size_t>(column) * tile_width_ * file_pixel_bytes_;
                for (std::uint32_t x = 0; x < columns; ++x) {
                    to_file(from, to);
                    from += pixel_bytes;
                    to += file_pixel_bytes_;
                }
            }
            // The tile is released before the status is tested, so it goes back to the store on
            // either outcome.
            store->releaseTile(tile);
            if (statusFailed()) break;
        }
        // The break above leaves only the column loop; this one keeps a partly filled band from
        // being written.
        if (statusFailed()) break;
        // Only the image's rows are written, so the last tile row adds no pad rows to the file.
        at = write(band.get(), static_cast<std::int64_t>(band_row * rows), at);
    }
    // The outcome is kept before openLevel and close, because the write offset is decided after
    // them.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    // After a failure the write offset stays where it was, even if some bands have already reached
    // the file.
    if (!failed) write_offset_ = at;
}

std::int64_t FOREIGN_RASTER_FILE::write(const char* data, std::int64_t count, std::int64_t offset) {
    ENGINE_ROUTINE;
    // OS_FILE::write takes the offset first and the data last, the reverse of this method. The sum
    // is returned even if the write fails, so callers must test the status.
    OS_FILE::write(offset, count, data);
    return offset + count;
}
