// MEMORY_PIX_STORE: a concrete pixel store whose pages are plain pages of the
// session's page pool, one per tile, for tests of the store's base and its
// tiles. Every page handed out is counted until it is given back, so a test
// can check that no routine keeps a page. keepPreviousVersion copies every
// page as the page's previous version (viewPreviousPage hands it out; before
// that call the previous version is the page itself).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

class MEMORY_PIX_STORE : public PIX_STORE {
public:
    MEMORY_PIX_STORE() : PIX_STORE(ImplConstr::detached(PIX_STORE::CLASS_ID, BODY_SIZE, LINK_SIZE)) {}
    ~MEMORY_PIX_STORE() override {
        for (PAGE* page : pages_) PAGE::discard(page);
        for (PAGE* page : previous_) PAGE::discard(page);
    }

    // Every page's bytes as they are now become its previous version.
    void keepPreviousVersion() {
        ENGINE_ROUTINE;
        for (PAGE* page : previous_) PAGE::discard(page);
        previous_.clear();
        PAGE_POOL* pool = sessionPool();
        for (PAGE* page : pages_) {
            PAGE* copy = nullptr;
            pool->allocate(page->viewPageSize(), &copy);
            if (statusFailed()) return;
            std::memcpy(copy->viewBuffer(), page->viewBuffer(), static_cast<std::size_t>(page->viewPageSize()));
            copy->setPageNumber(page->viewPageNumber());
            previous_.push_back(copy);
        }
    }
    // The bytes of page n's previous version.
    std::uint8_t* previousBytes(std::int32_t n) {
        return reinterpret_cast<std::uint8_t*>(previous_.at(n)->viewBuffer());
    }

    // Pages handed out and not given back.
    int pagesOut() const { return pages_out_; }
    // The bytes of page n.
    std::uint8_t* pageBytes(std::int32_t n) { return reinterpret_cast<std::uint8_t*>(pages_.at(n)->viewBuffer()); }
    std::int32_t pageCount() const { return static_cast<std::int32_t>(pages_.size()); }
    // What __create was given.
    std::uint32_t created_row_bytes = 0, created_tile_row_bytes = 0, created_tile_height = 0;
    bool created_with_fill = false;
    // Page sizes are tile size unless a test asks for smaller pages.
    std::int32_t short_pages_by = 0;

    Boolean viewContentFlag() override { return FALSE; }

    void __create(std::uint32_t row_bytes, std::uint32_t, Otype, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX, float, const std::uint8_t* fill_pixel,
                  std::int32_t, Boolean) override {
        ENGINE_ROUTINE;
        created_row_bytes = row_bytes;
        created_tile_row_bytes = tile_row_bytes;
        created_tile_height = tile_height;
        created_with_fill = fill_pixel != nullptr;
        setFillPixel(fill_pixel);
        std::uint32_t rows = 0, columns = 0;
        viewTileCounts(&rows, &columns);
        const std::int32_t size = static_cast<std::int32_t>(tile_row_bytes * tile_height) - short_pages_by;
        PAGE_POOL* pool = theSession ? sessionPool() : nullptr;
        for (std::uint32_t n = 0; n < rows * columns; ++n) {
            PAGE* page = nullptr;
            pool->allocate(size, &page);
            if (statusFailed()) return;
            page->setPageNumber(static_cast<std::int32_t>(n));
            if (fill_pixel) {
                for (std::int32_t at = 0; at + static_cast<std::int32_t>(bytes_per_pixel) <= size;
                     at += static_cast<std::int32_t>(bytes_per_pixel)) {
                    std::memcpy(page->viewBuffer() + at, fill_pixel, bytes_per_pixel);
                }
            }
            pages_.push_back(page);
        }
    }
    // Opening and closing only count: the pages are always there.
    void open(Boolean) override { ++opens; }
    void close(Boolean) override { ++closes; }
    std::int32_t opens = 0;
    std::int32_t closes = 0;
    void viewPage(std::int32_t page_number, PAGE** page_ptr) override { hand(page_number, page_ptr); }
    void editPage(std::int32_t page_number, PAGE** page_ptr) override { hand(page_number, page_ptr); }
    void viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) override {
        if (previous_.empty()) return hand(page_number, page_ptr);
        if (page_number < 0 || page_number >= static_cast<std::int32_t>(previous_.size())) return;
        previous_[static_cast<std::size_t>(page_number)]->addReference();
        ++pages_out_;
        *page_ptr = previous_[static_cast<std::size_t>(page_number)];
    }
    void freePage(PAGE* page_ptr) override {
        PAGE::releaseReference(page_ptr);
        --pages_out_;
    }
    void viewCachedPageMinMax(std::uint32_t rows, std::uint32_t columns, BBOX& minmax) override {
        minmax = BBOX(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns), 0, 0);
        for (PAGE* page : pages_) {
            const std::int32_t r = page->viewPageNumber() / static_cast<std::int32_t>(columns);
            const std::int32_t c = page->viewPageNumber() % static_cast<std::int32_t>(columns);
            minmax.top = std::min(minmax.top, r);
            minmax.left = std::min(minmax.left, c);
            minmax.right = std::max(minmax.right, c);
            minmax.bottom = std::max(minmax.bottom, r);
        }
    }

private:
    static PAGE_POOL* sessionPool() {
        CACHE_MANAGER* manager = nullptr;
        theSession->viewCacheManager(&manager);
        return manager ? manager->viewPool() : nullptr;
    }
    void hand(std::int32_t n, PAGE** page_ptr) {
        if (n < 0 || n >= pageCount()) return;
        pages_[static_cast<std::size_t>(n)]->addReference();
        ++pages_out_;
        *page_ptr = pages_[static_cast<std::size_t>(n)];
    }

    std::vector<PAGE*> pages_;
    std::vector<PAGE*> previous_;
    int pages_out_ = 0;
};

