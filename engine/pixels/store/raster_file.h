// RASTER_FILE: the pixel store kept inside an object file.
//
// Every tile is a PAGE entity of an object file (the page file) with its
// bytes in a PAGE_BODY, so masks, brush alphas, clips and textures are saved,
// versioned and loaded with the file that holds them. The raster file keeps
// one version of each page: versions over time come from the object file's
// entity store, and the page-cache level operations are refused (-3).
//
// Persistent class 196, body 84 bytes, one link (the PAGES list of the pages
// in ascending number). Body (offsets from the start of the body, the 4-byte
// header included; little-endian, unsigned unless said):
//    4 row bytes (width x bytes per pixel)   8 height
//   12 tile columns   16 tile rows   20 tile row bytes   24 tile height
//   28 pixel type     32 resolution (float)   36 resolution again (float)
//   40 effective box (top, left, right, bottom; signed)
//   56 scale   60 bytes per pixel (byte)   61 pages deferred (byte)
//   62 content flag (byte)   63..83 zero
//
// A store may have a source store: a page the raster file does not hold yet
// is copied from the source's page of the same number when first needed.
//
// Pages are reference counted. Every viewPage / editPage raises the count and
// the matching freePage lowers it; the last freePage gives the bytes up (they
// are written to the file and unloaded). A count never goes below 0: a
// freePage too many prints "Inconsitency in reference count" and changes
// nothing. Pages made by getPreviousPage that noteSaved or
// removePreviousPages drop while still held live on until their last
// freePage (a warning is printed), so a tile held across a save stays valid.
// A page made since its file was last saved has no earlier version in the
// file: its previous version is its bytes now (as for a page copied from a
// source), whether the file was written, flushed or not touched since.
//
// Sizes are checked against the 32-bit body fields: a geometry that does not
// fit them, or a page larger than 2^31 - 1 bytes, is refused with -30804.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/storage/page.h"
#include "engine/pixels/store/pix_store.h"

class RASTER_FILE : public PIX_STORE {
public:
    static constexpr Otype CLASS_ID = 196;
    static constexpr std::uint32_t BODY_SIZE = 84;
    static constexpr std::uint32_t LINK_SIZE = 8;

    static constexpr std::size_t ROW_BYTES_OFFSET = 4;
    static constexpr std::size_t HEIGHT_OFFSET = 8;
    static constexpr std::size_t TILE_COLUMNS_OFFSET = 12;
    static constexpr std::size_t TILE_ROWS_OFFSET = 16;
    static constexpr std::size_t TILE_ROW_BYTES_OFFSET = 20;
    static constexpr std::size_t TILE_HEIGHT_OFFSET = 24;
    static constexpr std::size_t TYPE_OFFSET = 28;
    static constexpr std::size_t RESOLUTION_OFFSET = 32;
    static constexpr std::size_t RESOLUTION2_OFFSET = 36;
    static constexpr std::size_t EFFECTIVE_BOX_OFFSET = 40;
    static constexpr std::size_t SCALE_OFFSET = 56;
    static constexpr std::size_t BYTES_PER_PIXEL_OFFSET = 60;
    static constexpr std::size_t DEFERRED_OFFSET = 61;
    static constexpr std::size_t CONTENT_FLAG_OFFSET = 62;

    // Page kinds of getPage.
    static constexpr int KIND_VIEW = 2;
    static constexpr int KIND_EDIT = 3;
    static constexpr int KIND_UNCHANGED = 4;
    static constexpr int KIND_MARKED = 6;

    // The factory's form: the page file is the owning file.
    explicit RASTER_FILE(const ImplConstr& ic);
    // A new raster file whose pages go into the page file (the flag is not used).
    RASTER_FILE(Boolean unused, PERS_OBJECT_FILE* page_file, const ImplConstr& ic);
    // The same with a source store.
    RASTER_FILE(PIX_STORE* source, PERS_OBJECT_FILE* page_file, const ImplConstr& ic);
    ~RASTER_FILE() override;

    // ----- Pages
    void getPage(int kind, std::int32_t page_number, PAGE** page_ptr);
    void getPreviousPage(std::int32_t page_number, PAGE** page_ptr);
    // The source store, or null.
    void viewSource(PIX_STORE** store_ptr);

    std::int32_t viewOpenCount() const noexcept { return open_count_; }
    std::int32_t viewEditCount() const noexcept { return edit_count_; }
    PERS_OBJECT_FILE* viewPageFile() const noexcept { return page_file_; }
    // The pages list (loaded from the file when needed), or null.
    PAGES* viewPages();

    // ----- PERS_OBJECT
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;

    // ----- PIX_STORE
    void transferModifiedPages(PAGES* pages) override;
    void undo(PAGES** pages, Boolean* done) override;
    void softRollback() override {}
    void redo(PAGES** pages, Boolean* done) override;
    void undoAll(PAGES** pages, Boolean* done) override;
    void redoAll(PAGES** pages, Boolean* done) override;
    void setSrcRasterFile(PIX_STORE* store) override;
    void setPicture(PICTURE* picture) override;
    Boolean isRasterFile() override { return TRUE; }
    Boolean viewStateFlag() override { return soft_acquired_; }
    Boolean hasPixelData() override { return open_count_ > 0 ? TRUE : FALSE; }
    void removeData() override;
    void freeData() override;
    void commit() override;
    void softCommit() override {}
    void merge() override;
    void mark() override;
    void open(Boolean read_only) override;
    void close(Boolean read_only) override;
    void softAcquire(std::int32_t levels) override;
    void rollback() override;
    void duplicate(PIX_STORE** store_ptr) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE* store) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) override;
    void changeTo(VL_PATH* path) override;
    void switchTo(VL_PATH* path) override;
    void viewResolution(float* resolution_ptr) override;
    void setResolution(float new_resolution) override;
    void removePreviousPages() override;
    void viewUnmodPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewMarkedPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewPage(std::int32_t page_number, PAGE** page_ptr) override;
    void editPage(std::int32_t page_number, PAGE** page_ptr) override;
    void editPageIfCached(std::int32_t page_number, PAGE** page_ptr, Boolean* is_cached) override;
    void freePage(PAGE* page_ptr) override;
    Boolean viewContentFlag() override { return viewBody()[CONTENT_FLAG_OFFSET] ? TRUE : FALSE; }
    void setContentFlag() override { viewBody()[CONTENT_FLAG_OFFSET] = 1; }
    void clearContentFlag() override { viewBody()[CONTENT_FLAG_OFFSET] = 0; }
    void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                  const std::uint8_t* fill_pixel, std::int32_t scale, Boolean defer) override;
    void refreshCache() override;
    void viewModifiedPages(PAGES** pages) override;
    void viewAllPages(PAGES** pages) override;
    void viewLatestModifiedPages(PAGES** pages) override;
    // Refused (-3) until the session offers raster-file scratch stores.
    void _newScratchStore(PIX_STORE** store_ptr) override;
    void __updateEffectiveBBox(const BBOX& box) override;
    void acquire() override;
    void release() override;
    void viewPageIfCached(std::int32_t page_number, PAGE** page_ptr, Boolean* is_cached) override;
    void updatePage(PAGE* page_ptr) override;

private:
    void init(const char* location);
    // The store geometry from the stored body (nothing while its type is 0).
    void setGeometryFromBody();
    std::int32_t pageSize() const noexcept;
    // A new page of this file's page size, number n (not listed); null on failure.
    PAGE* newPage(std::int32_t page_number, const char* location);
    // Copies the source's page n into page (nothing without a source).
    void copyFromSource(PIX_STORE* source, std::int32_t page_number, PAGE* page);
    // Takes every page off the list, off the memory list, and deletes it (a
    // held page at its last freePage); deletes the list when asked.
    static void dropPages(PAGES* pages, bool warn, const char* location);
    void deletePagesList();
    // Page n made here since the file's last save (noteSaved), or not.
    void noteMadeSinceSave(std::int32_t page_number) noexcept;
    bool madeSinceSave(std::int32_t page_number) const noexcept;

    std::int32_t open_count_ = 0;
    std::int32_t edit_count_ = 0;
    PIX_STORE* source_ = nullptr;
    PERS_OBJECT_FILE* page_file_ = nullptr;
    PICTURE* source_picture_ = nullptr;
    PAGES* previous_pages_ = nullptr;
    Boolean soft_acquired_ = FALSE;
    std::vector<bool> made_since_save_;  // by page number
};

// Registers the load constructor of class 196 with the class factory.
void registerRasterFileClass();
