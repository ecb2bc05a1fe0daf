// RASTER: the pixel store whose pages live in memory, in a page cache of the
// session's cache manager, with the cache's undo levels, marks and layers and
// scratch files behind it.
//
// Persistent class 212, body 80 bytes, one link (the data block). Body fields
// (offsets from the start of the body, the 4-byte in-memory header included;
// little-endian):
//    4  scale factor (1 for a new raster)
//    8  horizontal resolution (float, 72.0 new), 12 vertical (set together)
//   16  bytes per image row, 20 image height, 24 bytes per tile row,
//   28  tile height, 32 bytes per pixel (low 8 bits kept), 36 pixel type
//   40  effective box (top, left, right, bottom)
//   56  the content flag byte (1 new)
// A new raster has zeros in 16..39 and the empty box.
//
// Saved in an object file, the pixels are raw pages in a data block (class
// 255) of page bytes x tile columns x tile rows bytes: page n lies at
//   container base + 1024 + block offset + n x page bytes
// of the object file's disk file, read when first used and written back only
// when changed (commit clears the changed marks and settles the pages as the
// committed level).
//
// Sizes and offsets are computed in 64 bits; a geometry whose stored 32-bit
// fields or page offsets cannot hold it is refused (-30804), never wrapped.
//
// Ownership: the raster holds one reference to its cache. A raster of an
// object file hands the cache to the file when it goes (the same entity
// loaded again takes it back with its undo levels); any other raster gives
// its reference back, and the last one removes the cache and its scratch
// name.
#pragma once

#include <cstdint>

#include "engine/pixels/store/cached_pix_store.h"

class RASTER : public CACHED_PIX_STORE {
public:
    static constexpr Otype CLASS_ID = 212;
    static constexpr std::uint32_t BODY_SIZE = 80;
    static constexpr std::uint32_t LINK_SIZE = 8;
    // Body offsets.
    static constexpr std::size_t SCALE_OFFSET = 4;
    static constexpr std::size_t RESOLUTION_X_OFFSET = 8;
    static constexpr std::size_t RESOLUTION_Y_OFFSET = 12;
    static constexpr std::size_t ROW_BYTES_OFFSET = 16;
    static constexpr std::size_t HEIGHT_OFFSET = 20;
    static constexpr std::size_t TILE_ROW_BYTES_OFFSET = 24;
    static constexpr std::size_t TILE_HEIGHT_OFFSET = 28;
    static constexpr std::size_t BYTES_PER_PIXEL_OFFSET = 32;
    static constexpr std::size_t TYPE_OFFSET = 36;
    static constexpr std::size_t EFFECTIVE_BOX_OFFSET = 40;
    static constexpr std::size_t FLAG_OFFSET = 56;
    // File offset of the container's pages, from its base.
    static constexpr std::int64_t PAGES_ORIGIN = 1024;

    // The factory's constructor; a new raster is made with
    // ImplConstr::detached(212, 80, 8).
    explicit RASTER(const ImplConstr& ic);
    ~RASTER() override;

    std::int64_t viewBlockOffset() const noexcept { return block_offset_; }
    std::int64_t viewPageBytes() const noexcept;
    // Where page n lies in the disk file (-1 without a data block).
    std::int64_t viewPageFileOffset(std::int32_t page_number) const noexcept;

    // ----- PERS_OBJECT
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;

    // ----- PIX_STORE
    Boolean viewStateFlag() override { return TRUE; }
    void removeData() override {}
    void freeData() override;
    void commit() override;
    void open(Boolean) override {}
    void close(Boolean) override {}
    void acquire() override {}
    void duplicate(PIX_STORE** store_ptr) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE* store) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) override;
    void viewResolution(float* resolution_ptr) override { *resolution_ptr = viewBodyFloat(RESOLUTION_X_OFFSET); }
    void setResolution(float new_resolution) override;
    void cleanup(std::int32_t priority) override;
    Boolean viewContentFlag() override { return viewBody()[FLAG_OFFSET] ? TRUE : FALSE; }
    void setContentFlag() override { viewBody()[FLAG_OFFSET] = 1; }
    void clearContentFlag() override { viewBody()[FLAG_OFFSET] = 0; }
    void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                  const std::uint8_t* fill_pixel, std::int32_t scale, Boolean flag) override;
    void viewModifiedPages(PAGES** pages) override;
    void viewAllPages(PAGES** pages) override;
    void __updateEffectiveBBox(const BBOX& box) override;
    void readPageBody(PAGE* page_ptr) override;

private:
    // A cache of its own for the page size, on a new scratch name.
    void makePageCache(std::int64_t page_bytes);
    // Gives the cache back (see Ownership).
    void letCacheGo();
    void writeBodyGeometry(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                           std::uint32_t tile_height, std::uint32_t bytes_per_pixel, const BBOX& box);
    OS_FILE* dataFile() const noexcept;
    std::int64_t fileBase() const noexcept;

    std::int64_t block_offset_ = 0;
    OS_FILE* data_file_ = nullptr;
    // The file and entity the raster belongs to, kept through an unload.
    PERS_OBJECT_FILE* home_file_ = nullptr;
    std::int32_t home_id_ = -1;
};

// Registers the classes of the concrete stores with the class-id factory.
void registerPixStoreClasses();

// A new in-memory RASTER (detached, class 212) that receives a whole copy of
// the source (copyWholeFrom) and is opened for editing, into *store_ptr; on
// failure the copy is deleted and *store_ptr stays. Out of memory: 1 at
// location.
void duplicateIntoRaster(PIX_STORE* source, PIX_STORE** store_ptr, const char* location);
