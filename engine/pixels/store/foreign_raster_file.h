// FOREIGN_RASTER_FILE: an image file of another program's format, as the
// picture and the pixel stores use it, and the base of every format class.
// It is an OS_FILE on the foreign file's path.
//
// Life of an import:
//  1. setImportParameter (one double: the movie position in seconds for a
//     movie file, unused by still images), then openWithFeedback. A failure
//     is reported; the user's cancel leaves no failure and clears *ok.
//  2. viewSize, viewResolution, viewColorKind; the picture chooses the
//     store's pixel type from the kind and tells it with setTargetType.
//  3. PIX_STORE::create fills a store from it page by page: setTiling with
//     the store's tile size (the file answers its tile columns and rows and
//     pads the last column and row), then viewFirst and viewNext fill one
//     page each in page order (tile row by tile row), pixels of the target
//     type, tile width x tile height of them, last set with the last page.
//  4. keepsAttached tells whether the picture keeps the file (a movie does,
//     to load other frames); the picture then becomes its owner.
//  5. turnPathsIntoLenses gives the file's stored paths to the picture as
//     lenses; close ends the import.
//
// The calls above are the picture's names for the format classes'
// operations: setImportParameter is setFrameTime, keepsAttached isMovie,
// openWithFeedback open (TRUE, ok), viewColorKind viewFileLayout,
// setTargetType setPixelType, setTiling setTileSize and turnPathsIntoLenses
// addPathLenses. A format class overrides the operations; a stand-in for
// tests may override the picture's names directly.
//
// The tile cursor (1): current tile 0 = none; viewFirst makes it 1 and
// reads tile 1; viewNext reads the current tile and moves on, staying at the
// tile count after the last (which it delivers again). viewNext before
// viewFirst or after a failed one: -3703; past the last tile: -3704.
//
// File layouts (viewFileLayout) and their store pixel types: 0 none, 1 B G R
// A, 2 four bytes, 3 B G R, 4 R G B, 10 16-bit RGB555 give ARGB (1); 5 five
// bytes, 6 C M Y K, 7 inverted C M Y K give alpha plus CMYK (12); 8 grey and
// 9 inverted grey give alpha plus grey (13). Layout n is the engine's file
// pixel type 15 + n (file_layouts.h).
//
// Layering (2): the class lives here, its operations that need higher
// layers are defined there: the path resources in geometry
// (engine/geometry/shapes/foreign_path_resources.cpp), lenses from and
// paths of a picture in model (engine/model/picture/foreign_path_lenses.cpp),
// the generic reader and the destructor in formats
// (engine/formats/raster/foreign_generic_reader.cpp). All are one library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"

class CFileIO;
class PICTURE;
class PIX_STORE;
class REGION_LIST;
class TILE;
class VL_PATH;
class EXPORT_OPTIONS;

// Colour kinds of viewColorKind: 5 to 7 are CMYK images, 8 and 9 grey ones;
// every other kind is a colour image.
inline constexpr std::int32_t FOREIGN_KIND_CMYK_FIRST = 5;
inline constexpr std::int32_t FOREIGN_KIND_CMYK_LAST = 7;
inline constexpr std::int32_t FOREIGN_KIND_GREY_FIRST = 8;
inline constexpr std::int32_t FOREIGN_KIND_GREY_LAST = 9;

// File layout codes.
inline constexpr std::int32_t FOREIGN_LAYOUT_NONE = 0;
inline constexpr std::int32_t FOREIGN_LAYOUT_BGRA = 1;
inline constexpr std::int32_t FOREIGN_LAYOUT_RGB = 4;
inline constexpr std::int32_t FOREIGN_LAYOUT_CMYK = 6;
inline constexpr std::int32_t FOREIGN_LAYOUT_GREY = 8;
inline constexpr std::int32_t FOREIGN_LAYOUT_COUNT = 11;

inline constexpr Status_Code FOREIGN_INVALID_TILE = -3703;
inline constexpr Status_Code FOREIGN_END_OF_FILE = -3704;
inline constexpr Status_Code FOREIGN_UNKNOWN_PIXEL_TYPE = -3705;
inline constexpr const char* MSG_FOREIGN_INVALID_TILE = "Attempt to view invalid tile";
inline constexpr const char* MSG_FOREIGN_END_OF_FILE = "End of raster file reached";
inline constexpr const char* MSG_FOREIGN_UNKNOWN_PIXEL_TYPE = "Unknown pixel type";

// The resolution a file states below 1 dot per inch is taken as this.
inline constexpr float FOREIGN_DEFAULT_RESOLUTION = 72.0f;

// The open's state record of the file dispatch: its first byte, proceed, a
// header reader clears when the user cancels one of its dialogs.
struct CUSTOM_SELECT_STATE {
    std::uint8_t proceed = 1;
};
using CustomSelectPtr = CUSTOM_SELECT_STATE*;

class FOREIGN_RASTER_FILE : public OS_FILE {
public:
    // The reading constructor: the file at the path (copied), the movie
    // position in seconds and a fit box (both above 0: the generic reader
    // scales the image into it). File layout 4.
    FOREIGN_RASTER_FILE(const VL_PATH* path, double frame_time, std::int32_t fit_width, std::int32_t fit_height);
    // No file: file layout 0, frame time 0.
    FOREIGN_RASTER_FILE();
    // Frees the colour table, closes the file, deletes the path regions and
    // names and the vendor reader.
    ~FOREIGN_RASTER_FILE() override;

    // ----- The picture's calls (see the life of an import above)

    virtual void setImportParameter(double value) { setFrameTime(value); }
    virtual Boolean keepsAttached() { return isMovie(); }
    virtual void openWithFeedback(Boolean* ok) { open(TRUE, ok); }
    // Closes the file when it is open (every open of it).
    virtual void close();
    virtual void viewSize(std::uint32_t* width, std::uint32_t* height) {
        *width = width_;
        *height = height_;
    }
    // Dots per inch (the horizontal resolution).
    virtual void viewResolution(float* resolution) { *resolution = horizontal_resolution_; }
    virtual std::int32_t viewColorKind() { return viewFileLayout(); }
    virtual void setTargetType(Otype type) { setPixelType(type); }
    virtual void setTiling(std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t* columns,
                           std::uint32_t* rows) {
        setTileSize(tile_width, tile_height, columns, rows);
    }
    // Tile 1 into the buffer; *last when the image has one tile. A failure
    // leaves no current tile.
    virtual void viewFirst(char* tile, Boolean* last);
    // The current tile into the buffer (-3703, -3704: see the cursor above).
    virtual void viewNext(char* tile, Boolean* last);
    // Lenses of the path regions, named after the paths; the regions and
    // names go.
    virtual void turnPathsIntoLenses(PICTURE* picture) { addPathLenses(picture); }
    // A movie's duration in seconds and frame rate; a still image answers
    // 0 for both.
    virtual void viewMovieTiming(double* duration, double* frame_rate) {
        *duration = duration_;
        *frame_rate = frame_rate_;
    }
    void setOwnerPicture(PICTURE* picture) noexcept { owner_ = picture; }
    PICTURE* viewOwnerPicture() const noexcept { return owner_; }

    // ----- Movie parameters

    // A movie keeps a changed time and marks a refresh pending; a still
    // image clears the mark.
    virtual void setFrameTime(double seconds);
    virtual double viewFrameTime() { return frame_time_; }
    virtual double viewDuration() { return duration_; }
    virtual double viewFrameRate() { return frame_rate_; }
    virtual Boolean isMovie() { return is_movie_ ? TRUE : FALSE; }
    Boolean isRefreshPending() const noexcept { return refresh_pending_ ? TRUE : FALSE; }
    // With an owner picture and a refresh pending: the owner's display store
    // drawn again from the file (the vendor reader's pixels in the base).
    virtual void refresh();

    // ----- Reading

    // open (TRUE, ok).
    virtual void open(Boolean* ok) { open(TRUE, ok); }
    // Opens for reading and reads the header (nothing when already open). An
    // error closes the file and stays. A file the reader does not recognise:
    // *ok FALSE, closed, with feedback message 4044. The reader's cancel:
    // *ok FALSE, closed silently.
    virtual void open(Boolean feedback, Boolean* ok);
    // Opens, validates and closes; an error closes the file as well.
    virtual void test(Boolean* valid);
    virtual void noteValidated() {}
    virtual void validate(Boolean* valid) { validateWithOrWithoutFeedBack(valid, TRUE, nullptr); }
    // The header reader: *is_frgn_file tells whether the file is valid. The
    // base is the generic reader over the vendor library.
    virtual void validateWithOrWithoutFeedBack(Boolean* is_frgn_file, Boolean feedBack, CustomSelectPtr state);
    // Fills the buffer for the current tile. The base asks the vendor reader.
    virtual void viewTile(char* tile);
    // File offset of the current tile's first row (uncompressed readers).
    virtual void viewTileOffset(std::int64_t* offset);
    // Offset of the next row of the tile.
    virtual void advanceRow(std::int64_t* offset);
    // The current tile from uncompressed rows of file pixels of the file
    // layout at viewTileOffset, one advanceRow apart (with indexed set, one
    // index byte a pixel through the colour table's RGB triples); alpha 255,
    // the pad columns and rows zero. A layout without a converter to the
    // pixel type (0, 2, 5): -3705.
    void readUncompressedTile(char* tile);

    // ----- Writing

    // Writer set-up from the store (size, tiles, type, resolution); a type
    // other than 1, 12 or 13: -3705. Writes nothing.
    virtual void create(PIX_STORE* store, EXPORT_OPTIONS* settings);
    virtual void finish() {}
    virtual void postCreate() {}
    // Writes every pixel as rows of file pixels from the write offset on
    // (bottom row first with bottom_up). The store is opened and closed.
    virtual void convert(PIX_STORE* store, Boolean bottom_up);
    // Positioned write; returns offset + count.
    virtual std::int64_t write(const char* data, std::int64_t count, std::int64_t offset);

    // ----- Geometry and helpers

    void setTileSize(std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t* across, std::uint32_t* down);
    void setPixelType(Otype type);
    std::int32_t viewFileLayout() const noexcept { return file_layout_; }
    void setFileLayout(std::int32_t layout) noexcept;
    // 255 into the first byte of every pixel of a tile buffer.
    void fillAlpha(char* tile) const;
    Boolean isLastTileColumn() const noexcept;
    Boolean isLastTileRow() const noexcept;
    static void clearBuffer(char* buffer, std::uint32_t count);
    // An unsigned integer of count (1 to 4) bytes in the file's byte order.
    std::uint32_t readInteger(const char* bytes, std::int32_t count) const noexcept;
    void writeInteger(std::uint32_t value, char* bytes, std::int32_t count) const noexcept;
    static void writeInteger(std::uint32_t value, char* bytes, std::int32_t count, Boolean little_endian) noexcept;
    static std::uint32_t readInteger(const char* bytes, std::int32_t count, Boolean little_endian) noexcept;
    static void swap2(char* value) noexcept;
    static void swap4(char* value) noexcept;
    // Three planes of 256 entries (increment bytes apart) into 256 RGB
    // triples of the colour table (made when missing). With buf_ptr null the
    // 768 x increment bytes are read at index_offset; the buffer, read or
    // given (new[]), is freed.
    void readRgbPlanarMap(std::int64_t index_offset, char* table_ptr, std::int32_t index_increment, char* buf_ptr);
    void viewFileSize(std::int64_t* size);
    static std::int32_t hexDigitValue(char c) noexcept;
    // The resolution a header read (both directions); below 1 it is 72.
    void setResolution(float horizontal, float vertical) noexcept;
    float viewVerticalResolution() const noexcept { return vertical_resolution_; }
    std::uint32_t viewTileCount() const noexcept { return tile_count_; }
    std::int32_t viewCurrentTile() const noexcept { return current_tile_; }
    void viewFitOffset(std::int32_t* x, std::int32_t* y) const noexcept {
        *x = offset_x_;
        *y = offset_y_;
    }
    const std::uint8_t* viewColorTable() const noexcept { return color_table_.empty() ? nullptr : color_table_.data(); }

    // ----- Photoshop path resources (integers big-endian)

    // Every path resource of the whole file ("8BIM", id 2000 to 2998 or 1025).
    void readPSPathsFromFile();
    // The path resources of a resource block held in memory. Bounds-checked:
    // a name, size or data running past the block ends the walk.
    void _readPSResources(const char* buffer, std::int64_t size);
    // One path resource into a region of the path regions, named (or
    // "Lens").
    void _readPSPathData(const char* buffer_ptr, std::int64_t buffer_size, const char* name);
    // See turnPathsIntoLenses.
    void addPathLenses(PICTURE* picture);
    // One resource per lens shape (mode 1: per shape of the selection's
    // objects), ids from 2000, written at offset; returns the bytes written.
    std::int64_t writePSPaths(std::int64_t offset, PICTURE* picture, Boolean little_endian, std::uint32_t width,
                              std::uint32_t height, std::int32_t mode);
    // The path regions and names read so far (null and empty when none).
    REGION_LIST* viewPathRegions() const noexcept { return path_regions_; }
    const std::vector<std::string>& viewPathNames() const noexcept { return path_names_; }

protected:
    // The current tile's share of the image. Clears the tile buffer (tile
    // width x height store pixels), then answers FALSE when no tile is
    // current or the tile lies outside the image; else its left column, top
    // row, and how many columns and rows of the image it holds.
    struct TILE_AREA {
        std::uint32_t left = 0, top = 0, columns = 0, rows = 0;
    };
    Boolean clearCurrentTile(char* tile, TILE_AREA* area) const;

    // The vendor reader's pixels for tile box (row, column) of a tile grid
    // tile_width x tile_height into buffer (used by viewTile and refresh).
    void readVendorTile(std::uint32_t row, std::uint32_t column, std::uint32_t tile_width, std::uint32_t tile_height,
                        char* buffer);
    void deletePathRegions() noexcept;

    std::int32_t lzw_clear_code_ = 256;
    std::int32_t lzw_end_code_ = 257;
    std::int32_t lzw_first_free_code_ = 258;
    std::uint32_t width_ = 0, height_ = 0;
    std::uint32_t tile_width_ = 0, tile_height_ = 0;
    Otype pixel_type_ = 0;
    std::uint32_t store_pixel_bytes_ = 0;
    std::uint32_t tiles_across_ = 0, tiles_down_ = 0;
    std::int32_t pad_columns_ = 0, pad_rows_ = 0;
    std::int64_t data_offset_ = 0;
    std::uint32_t tile_count_ = 0;
    std::int64_t store_row_bytes_ = 0, tile_row_bytes_ = 0;
    std::int64_t write_offset_ = 0;
    float horizontal_resolution_ = FOREIGN_DEFAULT_RESOLUTION, vertical_resolution_ = FOREIGN_DEFAULT_RESOLUTION;
    std::int32_t file_layout_ = FOREIGN_LAYOUT_RGB;
    std::int32_t file_pixel_bytes_ = 3;
    std::uint8_t indexed_ = 0;
    std::int32_t channels_to_read_ = 0;
    std::vector<std::uint8_t> color_table_;
    std::uint8_t little_endian_ = 0;
    REGION_LIST* path_regions_ = nullptr;
    CFileIO* vendor_reader_ = nullptr;
    double frame_time_ = 0.0, duration_ = 0.0, frame_rate_ = 0.0;
    std::uint8_t is_movie_ = 0;
    std::int32_t offset_x_ = 0, offset_y_ = 0;
    std::int32_t fit_width_ = 0, fit_height_ = 0;
    std::uint8_t refresh_pending_ = 0;
    std::int32_t current_tile_ = 0;
    std::vector<std::string> path_names_;
    // The file rows of the tile row readUncompressedTile read last: rows
    // from band_top_, from column band_left_ to the right edge, the first
    // at band_offset_.
    std::vector<std::uint8_t> band_;
    std::uint32_t band_rows_ = 0, band_top_ = 0, band_left_ = 0;
    std::int64_t band_offset_ = -1;

private:
    PICTURE* owner_ = nullptr;
};

// Where a store being filled hands each finished tile (the picture, which
// shows it on its canvases).
class PIX_TILE_SINK {
public:
    virtual ~PIX_TILE_SINK() = default;
    // The tile holds its final pixels; it stays the caller's.
    virtual void takeTile(TILE* tile) = 0;
};

// The store's pixel type for a colour kind: CMYK kinds 12, grey kinds 13,
// any other 1.
Otype foreignTargetType(std::int32_t colour_kind) noexcept;

// Bytes of one file pixel of a layout (0 for codes outside 0 to 10).
std::int32_t foreignLayoutBytes(std::int32_t layout) noexcept;
