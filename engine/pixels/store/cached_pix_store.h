// CACHED_PIX_STORE: the part every store whose pages live in a page cache of
// its own shares (RASTER, FAST_RASTER): the page views, edits, levels, undo
// steps and layer levels forwarded to the cache.
//
// Pages come out of the cache blank the first time; every view and edit
// fills such a page through the store's readPageBody before handing it out
// (a fill that fails gives the page back and leaves the failure). Without a
// cache (the store not created, or emptied) the page operations keep
// PIX_STORE's -3 and the level operations do nothing.
//
// The undo, redo, undoAll and redoAll operations hand out the pages whose
// current version the step can have moved: the working level's pages.
#pragma once

#include <cstdint>

#include "engine/pixels/store/pix_store.h"

class PAGE_CACHE;
class Q418_FILE_KEY;

class CACHED_PIX_STORE : public PIX_STORE {
public:
    explicit CACHED_PIX_STORE(const ImplConstr& ic) : PIX_STORE(ic) {}

    PAGE_CACHE* viewPageCache() const noexcept { return page_cache_; }
    // The cache's undo and redo questions; FALSE without a cache.
    Boolean canUndo() const noexcept;
    Boolean canRedo() const noexcept;

    // ----- PERS_OBJECT: the cache's levels step with the object's file
    // only through an unload and a load.
    bool keepsUndoLevels() const noexcept override { return page_cache_ != nullptr; }

    // ----- PIX_STORE
    void undo(PAGES** pages, Boolean* done) override;
    void redo(PAGES** pages, Boolean* done) override;
    void softRollback() override;
    void undoAll(PAGES** pages, Boolean* done) override;
    void redoAll(PAGES** pages, Boolean* done) override;
    void softCommit() override;
    void merge() override;
    void mark() override;
    void build() override;
    void unBuild() override;
    void freeze() override;
    void defrozen() override;
    void rollback() override;
    void shallowRollback() override;
    void viewUnmodPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewMarkedPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewBuiltPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewPage(std::int32_t page_number, PAGE** page_ptr) override;
    void editPage(std::int32_t page_number, PAGE** page_ptr) override;
    void expectWholePageWrites(Boolean whole) override;
    void freePage(PAGE* page_ptr) override;
    void adjustLayerLevels(std::int32_t no_levels) override;
    void viewLayerPage(std::int32_t page_number, PAGE** page_ptr) override;
    void checkoutLayerPage(std::int32_t page_number, PAGE** page_ptr) override;
    void checkinLayerPage(PAGE* page_ptr) override;
    void setCurrLayerLevel(std::int32_t level) override;
    std::int32_t viewCurrLayerLevel() override;
    std::int32_t viewLayerLevelCount() override;
    void updateCurrentLayer() override;
    void switchToLayer(std::int32_t layer_level, Boolean* is_layer_updated_ptr) override;
    void flushCurrLayer(Boolean all_above) override;
    void refreshCache() override;
    void viewLatestModifiedPages(PAGES** pages) override;
    Boolean hasUndoLevel() override;
    void viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count,
                              BBOX& tile_minmax) override;

protected:
    // A new cache of the page size for the key from the session's cache
    // manager (-19800 without one, -30804 for a page size outside 1 .. 2^31 - 1).
    void fetchPageCache(Q418_FILE_KEY* key, std::int64_t page_bytes, const char* location);
    // Gives this store's reference to the cache back; the last holder's
    // release removes the cache (and, with remove_name, the file its key
    // names). The store keeps no cache.
    void releasePageCache(bool remove_name);
    // Fills a page the cache handed out blank (readPageBody); answers whether
    // it did. A failed fill gives the page back.
    bool readIfNeeded(PAGE* page);
    // The pages a step can have moved: the working level's.
    void stepPages(PAGES** pages);

    PAGE_CACHE* page_cache_ = nullptr;
};
