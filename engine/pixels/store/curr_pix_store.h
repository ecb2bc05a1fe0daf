// CURR_PIX_STORE_LAYER: the store in which the picture keeps its current
// image, as a layer over the store class that holds the pixels (the native
// raster file; any PIX_STORE for the layer's own sake).
//
// The layer adds a record of the pages edited since the picture last looked
// (EDITED_PAGES): one bit per page and a changed flag. The picture brings its
// reduced copies up to date page by page from the set bits, clears each bit
// as it processes the page, and clears the changed flag when no bit is left.
//
//  1. __create replaces the record by one of a clear bit per page of the
//     store; open makes one when there is none yet.
//  2. editPage sets the page's bit and the changed flag. The bits grow with
//     the page numbers: a page beyond the record's size widens it (the bits
//     set so far kept), so no page number is refused.
//  3. undo, redo, undoAll, redoAll and rollback set the changed flag (the
//     content may differ anywhere) without setting bits; markAllPagesEdited
//     sets every bit and the flag.
//  4. Every other operation is the base store's.
//
// Failures: 1 "The process has run out of virtual memory" when the record
// cannot be had (at the operation's location), or as BIT_ARRAY reports it.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/vl_raster_file.h"

class PAGES;

// The record itself: the bits (owned, or none) and the changed flag.
class EDITED_PAGES {
public:
    EDITED_PAGES() = default;
    ~EDITED_PAGES() { delete bits_; }
    EDITED_PAGES(const EDITED_PAGES&) = delete;
    EDITED_PAGES& operator=(const EDITED_PAGES&) = delete;

    // A new record of page_count clear bits replaces the old one (kept when
    // the new one cannot be had).
    void reset(std::int32_t page_count, const char* location);
    // reset when there are no bits yet.
    void ensure(std::int32_t page_count, const char* location);
    // Sets bit n (widening the bits when n lies beyond them) and the flag.
    void markPage(std::int32_t n, const char* location);
    void markAll() noexcept;
    void markChanged() noexcept { changed_ = TRUE; }
    void clearChanged() noexcept { changed_ = FALSE; }
    Boolean isChanged() const noexcept { return changed_; }
    BIT_ARRAY* viewBits() const noexcept { return bits_; }

private:
    BIT_ARRAY* bits_ = nullptr;
    Boolean changed_ = FALSE;
};

template <class BASE>
class CURR_PIX_STORE_LAYER : public BASE {
public:
    using BASE::BASE;

    // The record's bits (the store keeps them), or null before creation or
    // opening.
    void viewEditedPages(BIT_ARRAY** bits) { *bits = edited_.viewBits(); }
    void markAllPagesEdited() { edited_.markAll(); }
    Boolean viewChangedFlag() const noexcept { return edited_.isChanged(); }
    void clearChangedFlag() noexcept { edited_.clearChanged(); }

    void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                  const std::uint8_t* fill_pixel, std::int32_t scale, Boolean flag) override {
        ENGINE_ROUTINE;
        BASE::__create(row_bytes, height, type, tile_row_bytes, tile_height, bytes_per_pixel, bbox, resolution,
                       fill_pixel, scale, flag);
        if (statusFailed()) return;
        edited_.reset(viewEditablePageCount(),
                      "CURR_PIX_STORE::__create( u_int, u_int, Otype, u_int, u_int, u_int, \t\t\t\tBBOX , float , "
                      "char*, long, Boolean )");
    }
    void open(Boolean read_only) override {
        ENGINE_ROUTINE;
        BASE::open(read_only);
        if (statusFailed()) return;
        edited_.ensure(viewEditablePageCount(), "CURR_PIX_STORE::open( Boolean )");
    }
    void editPage(std::int32_t page_number, PAGE** page_ptr) override {
        ENGINE_ROUTINE;
        BASE::editPage(page_number, page_ptr);
        if (statusFailed()) return;
        edited_.markPage(page_number, "CURR_PIX_STORE::editPage( long, PAGE ** )");
    }
    void undo(PAGES** pages, Boolean* done) override {
        edited_.markChanged();
        BASE::undo(pages, done);
    }
    void redo(PAGES** pages, Boolean* done) override {
        edited_.markChanged();
        BASE::redo(pages, done);
    }
    void undoAll(PAGES** pages, Boolean* done) override {
        edited_.markChanged();
        BASE::undoAll(pages, done);
    }
    void redoAll(PAGES** pages, Boolean* done) override {
        edited_.markChanged();
        BASE::redoAll(pages, done);
    }
    void rollback() override {
        edited_.markChanged();
        BASE::rollback();
    }

protected:
    // The pages the record starts with: the store's tiles (the native raster
    // file answers its container's page count).
    virtual std::int32_t viewEditablePageCount() {
        std::uint32_t rows = 0, columns = 0;
        this->viewTileCounts(&rows, &columns);
        const std::int64_t n = std::int64_t{rows} * columns;
        return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n);
    }

private:
    EDITED_PAGES edited_;
};

// The picture's current store: the layer over a native raster file, in the
// picture file (sub-file 2 at its offset) or on a scratch path of its own.
// Its record starts with a bit for every page of the container.
class CURR_PIX_STORE : public CURR_PIX_STORE_LAYER<VL_RASTER_FILE> {
public:
    using CURR_PIX_STORE_LAYER<VL_RASTER_FILE>::CURR_PIX_STORE_LAYER;

protected:
    std::int32_t viewEditablePageCount() override;
};
