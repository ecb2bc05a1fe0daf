// COMPRESSED_RASTER: the pixel store kept compactly in its object file.
//
// Stored form: one byte array holding the whole image, JPEG-compressed or
// raw, in link slot 1 (a PERSD_ARRAY, class 48, element size 1, element
// count = capacity): the stream or the raw pixels, then zero bytes up to the
// capacity. In memory the store works on ordinary uncompressed pages, one
// free-standing PAGE per tile, made by __create or, for a loaded store, at
// the first page access (which decompresses the array). There is one version
// of each page and no undo history. A blank new store makes each page at its
// first access: zeroed, or left as it comes when the writer announced that
// it sets the whole page (expectWholePageWrites).
//
// Persistent class 320, body 68 bytes, one link. Body (offsets from the start
// of the body, the 4-byte header included; little-endian):
//    4 scale (1 new)   8 x resolution (float, 72.0)  12 y resolution (float)
//   16 row bytes      20 height      24 tile row bytes    28 tile height
//   32 bytes per pixel (0..255)      36 pixel type
//   40 bbox (top, left, right, bottom; 0, 0, -1, -1 new)
//   56 content flag (byte) and 3 reserved bytes
//   60 compression method (0 raw, 1 JPEG; 1 new)   64 data capacity
//
// Commit and the stored image:
//  1. Taking a page for editing marks the store dirty; commit compresses when
//     dirty and clears dirty only when the compression succeeded. rollback,
//     softRollback and removeData drop the pages (the next access reads the
//     stored image again) and clear dirty. Nothing else clears it: opening
//     the store keeps pending edits.
//  2. JPEG (method 1) is used when the store asks for it and every alpha byte
//     is 255; the stream keeps the colour channels only and decompression
//     writes alpha 255. A store with any other alpha is stored raw (method 0
//     for that image), so alpha is never lost. A compressor result of 0 or
//     less (the stream did not fit twice the raw size) stores raw, and the
//     store stays raw from then on.
//  3. Levels 0..3 compress at qualities 128, 64, 10 and 2 of the compressor
//     (libjpeg 100, 64, 10, 2); level -1 keeps the store raw.
//  4. The JPEG array is allocated in whole kilobytes with at least one spare
//     byte and reused while a new stream fits; a raw array is exactly the
//     image. An image whose array would not fit the stored 32-bit capacity is
//     refused (-30804) before anything changes.
//
// Failures: -49407 "compress method"; -49408 "pixel type" (JPEG of a type
// other than 1, 2, 12, 13; the array unchanged); -49409 "Lib Error" (the
// compressor failed, or the stored image cannot be read back: a corrupt or
// truncated stream, an array too small for its image); 1 out of memory. A
// failed page access keeps no page table; the next access tries again.
//
// The class registers with the class factory through
// registerCompressedRasterClass(); the layers below make one by class id.
#pragma once

#include <cstdint>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"

class PERSD_ARRAY;

inline constexpr Status_Code COMPRESSED_RASTER_METHOD = -49407;
inline constexpr Status_Code COMPRESSED_RASTER_PIXEL_TYPE = -49408;
inline constexpr Status_Code COMPRESSED_RASTER_LIB_ERROR = -49409;
inline constexpr const char* MSG_COMPRESSED_RASTER_METHOD = "compress method";
inline constexpr const char* MSG_COMPRESSED_RASTER_PIXEL_TYPE = "pixel type";
inline constexpr const char* MSG_COMPRESSED_RASTER_LIB_ERROR = "Lib Error";

class COMPRESSED_RASTER : public PIX_STORE {
public:
    static constexpr Otype CLASS_ID = 320;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 8;

    static constexpr std::size_t SCALE_OFFSET = 4;
    static constexpr std::size_t RESOLUTION_X_OFFSET = 8;
    static constexpr std::size_t RESOLUTION_Y_OFFSET = 12;
    static constexpr std::size_t ROW_BYTES_OFFSET = 16;
    static constexpr std::size_t HEIGHT_OFFSET = 20;
    static constexpr std::size_t TILE_ROW_BYTES_OFFSET = 24;
    static constexpr std::size_t TILE_HEIGHT_OFFSET = 28;
    static constexpr std::size_t BYTES_PER_PIXEL_OFFSET = 32;
    static constexpr std::size_t TYPE_OFFSET = 36;
    static constexpr std::size_t BBOX_OFFSET = 40;
    static constexpr std::size_t CONTENT_FLAG_OFFSET = 56;
    static constexpr std::size_t METHOD_OFFSET = 60;
    static constexpr std::size_t CAPACITY_OFFSET = 64;
    static constexpr int DATA_LINK = 1;

    static constexpr std::int32_t METHOD_RAW = 0;
    static constexpr std::int32_t METHOD_JPEG = 1;

    // New: ImplConstr::detached(320, 68, 8); loaded: the factory's form (the
    // geometry from the body, the array loaded at the first page access).
    explicit COMPRESSED_RASTER(const ImplConstr& ic);
    ~COMPRESSED_RASTER() override;

    // level < 0: raw from now on; 0..3 (above 3 taken as 3): JPEG at that
    // level.
    void setCompressLevel(std::int32_t level) override;
    std::int32_t viewCompressLevel() const noexcept { return level_; }
    std::int32_t viewMethod() const noexcept { return viewBodyInt32(METHOD_OFFSET); }
    std::int32_t viewCapacity() const noexcept { return viewBodyInt32(CAPACITY_OFFSET); }
    Boolean isDirty() const noexcept { return dirty_; }
    std::int32_t viewOpenCount() const noexcept { return open_count_; }
    // The data array (loaded from the file when needed), or null.
    PERSD_ARRAY* viewDataArray();
    // The image in the store's own layout (width x height pixels of the
    // store's type, rows back to back) and its size in bytes.
    std::int64_t viewImageBytes() const noexcept;

    // The array a JPEG stream of that many bytes needs: whole kilobytes, at
    // least one spare byte.
    static std::int64_t jpegArraySize(std::int64_t stream_bytes) noexcept {
        return (stream_bytes / 1024) * 1024 + 1024;
    }
    // Compresses the pages into the data array (see the protocol above).
    void compress();
    // Fills the pages from the data array.
    void decompress();
    // The compressor's colour type of the store's pixel type (1 grey, 2 RGB,
    // 5 CMYK); -49408 and 0 for any other.
    std::int32_t colorType();

    // ----- PIX_STORE
    Boolean hasPixelData() override { return pages_ ? TRUE : FALSE; }
    void freeData() override;
    void removeData() override;
    void softRollback() override;
    void rollback() override;
    void undoAll(PAGES** pages, Boolean* done) override;
    void redoAll(PAGES** pages, Boolean* done) override;
    void softCommit() override {}
    void mark() override {}
    void build() override {}
    void unBuild() override {}
    void freeze() override {}
    void defrozen() override {}
    void shallowRollback() override {}
    void cleanup(std::int32_t) override {}
    void commit() override;
    void open(Boolean read_only) override;
    void close(Boolean read_only) override;
    void acquire() override { open(FALSE); }
    void viewPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewUnmodPage(std::int32_t page_number, PAGE** page_ptr) override { viewPage(page_number, page_ptr); }
    void viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) override { viewPage(page_number, page_ptr); }
    void viewMarkedPage(std::int32_t page_number, PAGE** page_ptr) override { viewPage(page_number, page_ptr); }
    void viewBuiltPage(std::int32_t page_number, PAGE** page_ptr) override { viewPage(page_number, page_ptr); }
    void editPage(std::int32_t page_number, PAGE** page_ptr) override;
    void freePage(PAGE* page_ptr) override;
    void expectWholePageWrites(Boolean whole) override { whole_writes_ = whole != FALSE; }
    void viewResolution(float* resolution_ptr) override { *resolution_ptr = viewBodyFloat(RESOLUTION_X_OFFSET); }
    void setResolution(float new_resolution) override;
    void __updateEffectiveBBox(const BBOX& box) override;
    Boolean viewContentFlag() override { return viewBody()[CONTENT_FLAG_OFFSET] ? TRUE : FALSE; }
    void setContentFlag() override { viewBody()[CONTENT_FLAG_OFFSET] = 1; }
    void clearContentFlag() override { viewBody()[CONTENT_FLAG_OFFSET] = 0; }
    void duplicate(PIX_STORE** store_ptr) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE* store) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) override;
    void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                  const std::uint8_t* fill_pixel, std::int32_t scale, Boolean flag) override;

private:
    // Width and height of the image in store pixels, bytes per pixel.
    std::int64_t imageWidth() const noexcept;
    std::int64_t imageHeight() const noexcept;
    std::int64_t pixelBytes() const noexcept;
    std::int64_t pageBytes() const noexcept;
    std::int32_t pageCount() const noexcept;
    // The page table with a new page for every tile (lazy: every entry
    // empty, each page made at its first access); on failure none.
    void makePages(const char* location, bool lazy = false);
    // Page i made where the table has none yet: zeroed unless the next write
    // sets all of it.
    PAGE* makePage(std::int32_t i, bool zeroed, const char* location);
    // Every page the table still lacks made, zeroed (before the whole image is
    // read or written).
    void makeMissingPages(const char* location);
    void dropPages() noexcept;
    // copy(page row, offset in the image, bytes) for every tile row that
    // lies in the image: pages in order, rows from the top.
    template <class COPY>
    void eachTileRow(COPY copy);
    // All pages into one image buffer (a page never made as zeros, left as
    // they are when the buffer comes zeroed) and back (onto the made pages).
    void _gather(std::uint8_t* buffer, bool buffer_zeroed = false);
    void _scatter(const std::uint8_t* buffer);
    // The data array holds `used` bytes of `kept` (null: the pages gathered)
    // followed by zeros up to a
    // capacity of at least `needed` (a new array unless the old one is
    // large enough, or, exact, of exactly that size).
    void storeBytes(const std::uint8_t* kept, std::int64_t used, std::int64_t needed, bool exact);
    // Every alpha byte of the image is 255 (TRUE for a type without alpha).
    bool isOpaque();
    // The pages as image rows for the compressor.
    struct IMAGE_ROWS;
    IMAGE_ROWS imageRows() const noexcept;

    std::int32_t open_count_ = 0;
    // The data array made here (compared by address only): once the file
    // has unloaded the store, the one array that may still be its own.
    const PERS_OBJECT* fresh_array_ = nullptr;
    PAGE** pages_ = nullptr;
    Boolean dirty_ = FALSE;
    std::int32_t level_ = 0;
    // The writer of the next page taken sets all its bytes.
    bool whole_writes_ = false;
    // The compression asked for: JPEG unless the level is -1 or a compressor
    // result of 0 or less turned the store raw.
    bool wants_jpeg_ = true;
};

// Registers the load constructor of class 320 with the class factory.
void registerCompressedRasterClass();
