// SIMPLE_RASTER: the plain working store.
//
// One version of each page, no undo levels, no commit, no object file. The
// pages live in a page list of the store's own (PAGE_LIST_MGR) whose scratch
// file takes the pages that cleanup pushes out of memory. A page is made the
// first time it is viewed or edited:
//  1. zeroed by the page pool;
//  2. with a pattern, filled from it: store pixel (x, y) takes the first
//     min(b_pattern, b_store) bytes of pattern pixel (x mod w, y mod h), no
//     conversion between types;
//  3. with a fill pixel, the fill pixel written floor(page bytes / b) times
//     from the first byte (the bytes left over keep what they held), so a
//     store with both shows the fill pixel.
// The pages count against the page pool's memory budget like those of the
// page caches: each page given back lets the pool send the least recently
// used pages nobody holds to their scratch files.
// The level, undo, layer and file operations keep the base's -3.
//
// Pages still held by a tile are never freed under it: discardPage, __create
// and the page release take such a page off the list and its last freePage
// deletes it.
//
// The store is made by the session's scratch manager (PIXELS_HOST) or by its
// owner; the page release takes it off the scratch manager's list.
#pragma once

#include <cstdint>

#include "engine/foundation/storage/page_list_manager.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/pixels/store/pix_store.h"

using SIMPLE_RASTER_PATH = VL_PATH;

class SIMPLE_RASTER : public PIX_STORE {
public:
    // The path names the page list's scratch file (copied). Out of memory:
    // 1 at "SIMPLE_RASTER::SIMPLE_RASTER( SIMPLE_RASTER_PATH *)".
    explicit SIMPLE_RASTER(SIMPLE_RASTER_PATH* path);
    ~SIMPLE_RASTER() override;

    // The store takes the block over (width x height pixels of type, rows
    // top-down, allocated with new std::uint8_t[]) and frees it when it goes; a pattern it held before is freed.
    // Pages made afterwards are filled from it.
    void setPattern(void* pixels, std::uint32_t width, std::uint32_t height, Otype type);
    // Pages made from now on start as the source's pixels inside `part`
    // (clipped to both stores), zeros elsewhere: a copy of that part taken
    // page by page as each page is first viewed or edited, so that pages
    // nobody reads cost nothing. The source must be set, of this store's
    // pixel type and of scale 1 like this store (FALSE otherwise: nothing
    // changes), and must not change while pages of the part are still to
    // be made. A new creation, removeData and freeData forget it; null
    // forgets it at once.
    bool setBacking(PIX_STORE* source, const BBOX& part) noexcept;
    // Gives the target a copy of this store's pattern (nothing without one).
    void _duplicatePattern(SIMPLE_RASTER* target);
    // Takes the page of that page's number off the list and frees it without
    // writing it anywhere (when held, at its last freePage); the next view
    // makes the page anew. A number the store does not hold is ignored.
    void discardPage(PAGE* page);
    // The first duplicate form, then the pattern into the copy.
    void duplicateWithPattern(PIX_STORE** store_ptr);

    std::int32_t viewOpenCount() const noexcept { return open_count_; }
    std::int32_t viewWriteOpenCount() const noexcept { return write_open_count_; }
    std::int32_t viewPageCount() const noexcept { return page_list_ ? page_list_->viewPageCount() : 0; }
    PAGE_LIST_MGR* viewPageList() const noexcept { return page_list_; }

    // ----- PIX_STORE
    Boolean isSimpleRaster() override { return TRUE; }  // a rotation may write straight in
    Boolean viewStateFlag() override { return open_count_ > 0 ? TRUE : FALSE; }
    void removeData() override;
    void freeData() override;
    void commit() override {}
    void open(Boolean read_only) override;
    void close(Boolean read_only) override;
    void duplicate(PIX_STORE** store_ptr) override;
    void _prepareScratchCopy(PIX_STORE* copy) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE* store) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) override;
    void viewPathName(VL_PATH** path_ptr) override { *path_ptr = &path_; }
    void viewResolution(float* resolution_ptr) override { *resolution_ptr = resolution_x_; }
    void setResolution(float new_resolution) override { resolution_x_ = resolution_y_ = new_resolution; }
    void viewPage(std::int32_t page_number, PAGE** page_ptr) override;
    void editPage(std::int32_t page_number, PAGE** page_ptr) override;
    void createPage(std::int32_t page_number, PAGE** page_ptr) override;
    // While set, pages made new are left as they come (neither zeroed nor
    // filled from the pattern or the fill pixel): their writer sets every
    // byte (see PIX_STORE::editWholeTile).
    void expectWholePageWrites(Boolean whole) override { whole_writes_ = whole != FALSE; }
    // Gives the page back, then holds the store's pages to the pool's budget
    // as the page caches do: pages nobody holds go to the scratch file.
    void freePage(PAGE* page_ptr) override;
    void cleanup(std::int32_t priority) override;
    Boolean viewContentFlag() override { return store_flag_ ? TRUE : FALSE; }
    void setContentFlag() override { store_flag_ = 1; }
    void clearContentFlag() override { store_flag_ = 0; }
    void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                  const std::uint8_t* fill_pixel, std::int32_t scale, Boolean flag) override;
    void viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count,
                              BBOX& tile_minmax) override;
    void acquire() override;
    void readPageBody(PAGE* page_ptr) override;

private:
    void fetch(std::int32_t page_number, PAGE** page_ptr);
    void fillFromPattern(PAGE* page) const noexcept;
    // The backing's pixels of the page's box into the page.
    void fillFromBacking(PAGE* page);
    // Closes once, frees every page and leaves the scratch manager's list.
    void releasePages();

    std::int32_t open_count_ = 0;
    std::int32_t write_open_count_ = 0;
    float resolution_x_ = 0.0f;
    float resolution_y_ = 0.0f;
    std::uint32_t page_bytes_ = 0;
    std::uint8_t store_flag_ = 1;
    bool whole_writes_ = false;
    std::uint8_t* pattern_ = nullptr;
    std::uint32_t pattern_width_ = 0;
    std::uint32_t pattern_height_ = 0;
    Otype pattern_type_ = 0;
    PAGE_LIST_MGR* page_list_ = nullptr;
    PIX_STORE* backing_ = nullptr;  // not owned
    BBOX backing_part_;
    PAGE_POOL* page_pool_ = nullptr;
    VL_PATH path_;
};
