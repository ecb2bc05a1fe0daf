// FAST_RASTER: the store whose pages live only in memory, in a page cache of
// its own with no file behind it.
//
// It serves as a blank work store and, given a source store, as a view of the
// source at a reduced resolution: a page is computed the first time it is
// needed (readPageBody) from the source (reduced by point sampling to this
// store's scale), else from the fill pixel, else as zeros, and then stays in
// the cache. Undo, redo, commit and the layer levels are the cache's
// (CACHED_PIX_STORE). Never stored: class id 0, body 4, links 4.
//
// Protocol:
//  1. __create gives the store a cache of its own, keyed by an in-process
//     name ("fast_raster:" and a counter; no file is ever made under it), whose
//     unchanged level is kept by cleanup (those pages exist nowhere else); the
//     open count becomes 1. freeData and the destructor give the cache back.
//  2. commit and merge fold the levels and settle the result as the
//     unchanged level; rollback then returns to it. rollback of a store whose
//     open count is 0 only prints the warning "FAST_RASTER::rollback( )" /
//     "File is not open".
//  3. viewModifiedPages and viewAllPages answer the working level's pages
//     (every page changed since the commit) without folding the undo steps:
//     a later undo still finds them.
//  4. With keep filled pages set, a page first reached by editPage is also
//     kept, as filled, in the unchanged level: undoAll shows the source's
//     pixels, not a blank page.
#pragma once

#include <cstdint>

#include "engine/pixels/store/cached_pix_store.h"

class FAST_RASTER : public CACHED_PIX_STORE {
public:
    FAST_RASTER();
    explicit FAST_RASTER(PIX_STORE* source);
    ~FAST_RASTER() override;
    // A new, not yet created store; null with the out-of-memory status (at
    // the given location) when it cannot be made, a construction that left a
    // failure counting as not made.
    static FAST_RASTER* make(const char* location);
    // A view of the source at the scale (its pages point-sampled from the
    // source on first use), in the source's size, type and resolution; null
    // after a failure (reported at the location). Given back with
    // discardView.
    static FAST_RASTER* makeReducedView(PIX_STORE* source, std::int32_t scale, const char* location);
    static void discardView(FAST_RASTER* view) noexcept;

    // The store's own operations.
    virtual void keepFilledPages() { keep_filled_ = TRUE; }
    virtual void setSourceStore(PIX_STORE* source) { source_ = source; }
    virtual void viewSourceStore(PIX_STORE** source) { *source = source_; }

    std::int32_t viewOpenCount() const noexcept { return open_count_; }
    std::int32_t viewPageSize() const noexcept { return page_size_; }
    PICTURE* viewPicture() const noexcept { return picture_; }

    // ----- PIX_STORE
    Boolean hasPixelData() override { return open_count_ > 0 ? TRUE : FALSE; }
    void open(Boolean) override { ++open_count_; }
    void close(Boolean) override;
    void acquire() override { ++open_count_; }
    void removeData() override { open_count_ = 0; }
    void freeData() override;
    void editPage(std::int32_t page_number, PAGE** page_ptr) override;
    void commit() override;
    void merge() override { commit(); }
    void viewModifiedPages(PAGES** pages) override;
    void viewAllPages(PAGES** pages) override { viewModifiedPages(pages); }
    void rollback() override;
    void cleanup(std::int32_t priority) override;
    Boolean isLayerLevelCurrent() override { return canRedo(); }
    void viewResolution(float* resolution_ptr) override { *resolution_ptr = resolution_; }
    void setResolution(float new_resolution) override { resolution_ = new_resolution; }
    void setPicture(PICTURE* picture) override { picture_ = picture; }
    Boolean viewContentFlag() override { return content_flag_; }
    void setContentFlag() override { content_flag_ = TRUE; }
    void clearContentFlag() override { content_flag_ = FALSE; }
    void readPageBody(PAGE* page_ptr) override;
    void duplicate(PIX_STORE** store_ptr) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE* store) override;
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) override;
    void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                  const std::uint8_t* fill_pixel, std::int32_t scale, Boolean flag) override;

private:
    std::int32_t open_count_ = 0;
    float resolution_ = 0.0f;
    std::int32_t page_size_ = 0;
    PIX_STORE* source_ = nullptr;
    PICTURE* picture_ = nullptr;
    Boolean content_flag_ = TRUE;
    Boolean keep_filled_ = FALSE;
};
