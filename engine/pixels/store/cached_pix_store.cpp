/*
 * Puts a page cache behind the page and level calls of a pixel store. Everything turns on
 * page_cache_: fetchPageCache sets it, releasePageCache clears it, and while it is null page
 * requests fall back to PIX_STORE and level operations do nothing. The cache hands out pages, and
 * readIfNeeded has readPageBody fill those that are still blank. Failures are passed on through
 * the engine's status, so outputs are set only after it has been tested.
 */
#include "engine/pixels/store/cached_pix_store.h"

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_cache.h"

namespace {

// Gives null when no host is installed or the host has no manager, so callers have to test the
// result.
CACHE_MANAGER* hostCacheManager() noexcept {
    CACHE_MANAGER* manager = nullptr;
    if (ENGINE_HOST* host = engineHost()) host->viewCacheManager(&manager);
    return manager;
}

}  // namespace

// ---------------------------------------------------------------------------
// The cache

void CACHED_PIX_STORE::fetchPageCache(Q418_FILE_KEY* key, std::int64_t page_bytes, const char* location) {
    // The caller chooses the key and so the name the cache is kept under. page_cache_ is
    // overwritten, so a cache already held must be released first. location names the calling
    // method in the error report.
    ENGINE_ROUTINE;
    CACHE_MANAGER* manager = hostCacheManager();
    if (!manager) {
        reportError(CACHE_MANAGER_NO_SESSION, "session is not initialized", location);
        return;
    }
    // The size is passed on as a signed 32-bit number: 2147483647 is accepted, 2147483648 is
    // refused before the cast could change it.
    if (page_bytes <= 0 || page_bytes > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, location);
        return;
    }
    Boolean is_new = FALSE;
    manager->fetch(key, static_cast<std::int32_t>(page_bytes), -1, &page_cache_, &is_new);
}

// remove_name decides whether the file under the key's path is deleted with the cache. A path
// whose file must outlast the cache has to be released with false.
void CACHED_PIX_STORE::releasePageCache(bool remove_name) {
    ENGINE_ROUTINE;
    PAGE_CACHE* cache = page_cache_;
    if (!cache) return;
    page_cache_ = nullptr;
    CACHE_MANAGER::release(cache);
    // Another holder still uses the cache, so neither it nor its file may go yet.
    if (cache->viewReferenceCount() > 0) return;
    Q418_FILE_KEY* key = nullptr;
    cache->viewKey(&key);
    // Taken before remove, because the key is reached through the cache and may go with it.
    VL_PATH name(key && key->path ? key->path->viewString() : "");
    if (CACHE_MANAGER* manager = hostCacheManager()) manager->remove(cache);
    if (remove_name && name.viewString()[0] != '\0') name.removeFile();
}

// True means that this call filled the page. False covers a null page, a page already filled and a
// failed read, so the status has to tell a failure from nothing to do.
bool CACHED_PIX_STORE::readIfNeeded(PAGE* page) {
    ENGINE_ROUTINE;
    if (!page || !page->isBlank()) return false;
    readPageBody(page);
    if (statusFailed()) {
        // The new level lets the page be given back while the read failure is pending. The callers
        // return without handing the page on, so it has to be freed here.
        openLevel();
        page_cache_->freePage(page);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pages

#define CACHED_STORE_PAGE(method)                                                 \
    void CACHED_PIX_STORE::method(std::int32_t page_number, PAGE** page_ptr) {    \
        ENGINE_ROUTINE;                                                           \
        if (!page_cache_) return PIX_STORE::method(page_number, page_ptr);        \
        PAGE* page = nullptr;                                                     \
        page_cache_->method(page_number, &page);                                  \
        if (statusFailed()) return;                                               \
        readIfNeeded(page);                                                       \
        if (statusFailed()) return;                                               \
        *page_ptr = page;                                                         \
    }

// Each of these asks the cache method of the same name and fills a blank page before handing it
// out. On failure *page_ptr is left as it was.
CACHED_STORE_PAGE(viewUnmodPage)
CACHED_STORE_PAGE(viewPreviousPage)
CACHED_STORE_PAGE(viewMarkedPage)
CACHED_STORE_PAGE(viewBuiltPage)
CACHED_STORE_PAGE(viewPage)
CACHED_STORE_PAGE(editPage)
#undef CACHED_STORE_PAGE

void CACHED_PIX_STORE::expectWholePageWrites(Boolean whole) {
    // Without a cache the setting is lost: it is not remembered for a cache fetched later.
    if (page_cache_) page_cache_->setWholeWrites(whole);
}

// A page goes back the way it came: through the cache if there is one, otherwise by dropping its
// reference.
void CACHED_PIX_STORE::freePage(PAGE* page_ptr) {
    if (page_cache_) {
        page_cache_->freePage(page_ptr);
    } else {
        PAGE::releaseReference(page_ptr);
    }
}

void CACHED_PIX_STORE::viewLayerPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (!page_cache_) return PIX_STORE::viewLayerPage(page_number, page_ptr);
    PAGE* page = nullptr;
    Boolean is_new = FALSE;
    // is_new is not looked at afterwards; the page's blank flag decides whether it is read.
    page_cache_->viewLayerPage(page_number, &page, &is_new);
    if (statusFailed()) return;
    readIfNeeded(page);
    if (statusFailed()) return;
    *page_ptr = page;
}

void CACHED_PIX_STORE::checkoutLayerPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (!page_cache_) return PIX_STORE::checkoutLayerPage(page_number, page_ptr);
    PAGE* page = nullptr;
    Boolean is_new = FALSE;
    page_cache_->checkoutLayerPage(page_number, &page, &is_new);
    if (statusFailed()) return;
    readIfNeeded(page);
    if (statusFailed()) return;
    *page_ptr = page;
}

void CACHED_PIX_STORE::checkinLayerPage(PAGE* page_ptr) {
    ENGINE_ROUTINE;
    if (!page_cache_) return PIX_STORE::checkinLayerPage(page_ptr);
    page_cache_->checkinLayerPage(page_ptr);
}

void CACHED_PIX_STORE::viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count,
                                            BBOX& tile_minmax) {
    ENGINE_ROUTINE;
    if (!page_cache_) {
        // The box is inside out and covers no tile: 4 rows by 5 columns give BBOX(4, 5, 0, 0).
        tile_minmax = BBOX(static_cast<std::int32_t>(tile_row_count), static_cast<std::int32_t>(tile_col_count), 0, 0);
        return;
    }
    page_cache_->viewCachedPageMinMax(static_cast<std::int32_t>(tile_row_count),
                                      static_cast<std::int32_t>(tile_col_count), &tile_minmax);
}

// ---------------------------------------------------------------------------
// Levels

void CACHED_PIX_STORE::stepPages(PAGES** pages) {
    // The working level's pages are handed over as the ones a step can have changed. Without that
    // level *pages keeps the caller's value.
    PAGE_LIST_MGR* working = page_cache_->viewLevel(PAGE_CACHE::WORKING);
    if (pages && working) *pages = working->viewPages();
}

// done is cleared before the cache is tested, so a store without one reports that no step was
// taken. The page list is set even when done stays FALSE.
#define CACHED_STORE_STEP(method)                                             \
    void CACHED_PIX_STORE::method(PAGES** pages, Boolean* done) {             \
        ENGINE_ROUTINE;                                                       \
        *done = FALSE;                                                        \
        if (!page_cache_) return;                                             \
        page_cache_->method(done);                                            \
        if (statusFailed()) return;                                           \
        stepPages(pages);                                                     \
    }

CACHED_STORE_STEP(undo)
CACHED_STORE_STEP(redo)
CACHED_STORE_STEP(undoAll)
CACHED_STORE_STEP(redoAll)
#undef CACHED_STORE_STEP

void CACHED_PIX_STORE::softRollback() {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    Boolean done = FALSE;
    page_cache_->undo(&done);
    // Without a step taken there is nothing to collapse, so the cache is left alone.
    if (statusFailed() || !done) return;
    page_cache_->collapse();
}

void CACHED_PIX_STORE::softCommit() {
    ENGINE_ROUTINE;
    // With fewer than four levels nothing is committed.
    if (!page_cache_ || page_cache_->viewLevelCount() < 4) return;
    if (page_cache_->needsCollapse()) {
        page_cache_->collapse();
        if (statusFailed()) return;
    }
    // If the first try reports a full cache, the oldest level is dropped to make room and the
    // commit is tried once more, so the oldest undo step is lost and not the newest.
    Boolean full = FALSE;
    page_cache_->softCommit(&full);
    if (statusFailed() || !full) return;
    page_cache_->dropOldestLevel();
    if (statusFailed()) return;
    page_cache_->softCommit(&full);
}

// The level operations that only forward to the cache.
#define CACHED_STORE_FORWARD(method)          \
    void CACHED_PIX_STORE::method() {         \
        ENGINE_ROUTINE;                       \
        if (page_cache_) page_cache_->method(); \
    }

// For these seven, a store without a cache counts as having nothing to do and reports no failure.
CACHED_STORE_FORWARD(mark)
CACHED_STORE_FORWARD(unBuild)
CACHED_STORE_FORWARD(freeze)
CACHED_STORE_FORWARD(defrozen)
CACHED_STORE_FORWARD(rollback)
CACHED_STORE_FORWARD(refreshCache)
CACHED_STORE_FORWARD(updateCurrentLayer)
#undef CACHED_STORE_FORWARD

void CACHED_PIX_STORE::merge() {
    ENGINE_ROUTINE;
    // Null means that the merged page list is not wanted.
    if (page_cache_) page_cache_->commit(nullptr);
}

void CACHED_PIX_STORE::build() {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    page_cache_->build();
    // A failed build must not be followed by the rollback, which would take back changes that have
    // no built result.
    if (statusFailed()) return;
    shallowRollback();
}

void CACHED_PIX_STORE::shallowRollback() {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    PAGE_LIST_MGR* frozen = page_cache_->viewLevel(PAGE_CACHE::FROZEN);
    // All three conditions must hold for the shallow form; otherwise the full rollback is used.
    if (frozen && !frozen->isEmpty() && page_cache_->hasFrozenPages()) {
        page_cache_->shallowRollback();
    } else {
        rollback();
    }
}

void CACHED_PIX_STORE::viewLatestModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    Boolean found = FALSE;
    PAGES* latest = nullptr;
    page_cache_->viewLatestModifiedPages(&latest, &found);
    // A list found while the current level is below MARKED is not handed over, and *pages then
    // keeps its value.
    if (found && page_cache_->viewCurrentLevel() >= PAGE_CACHE::MARKED) *pages = latest;
}

Boolean CACHED_PIX_STORE::hasUndoLevel() {
    if (!page_cache_) return FALSE;
    const std::int32_t level = page_cache_->viewCurrentLevel();
    // Levels 0 and 1 are no undo steps: with five levels, a current level of 2 to 4 gives TRUE.
    return level > 1 && level < page_cache_->viewLevelCount() ? TRUE : FALSE;
}

Boolean CACHED_PIX_STORE::canUndo() const noexcept { return page_cache_ ? page_cache_->canUndo() : FALSE; }
Boolean CACHED_PIX_STORE::canRedo() const noexcept { return page_cache_ ? page_cache_->canRedo() : FALSE; }

void CACHED_PIX_STORE::adjustLayerLevels(std::int32_t no_levels) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->adjustLayerLevels(no_levels);
}

void CACHED_PIX_STORE::setCurrLayerLevel(std::int32_t level) {
    if (page_cache_) page_cache_->setCurrLayerLevel(level);
}

// Here and in the count below, -1 means that there is no cache.
std::int32_t CACHED_PIX_STORE::viewCurrLayerLevel() { return page_cache_ ? page_cache_->viewCurrLayerLevel() : -1; }
std::int32_t CACHED_PIX_STORE::viewLayerLevelCount() { return page_cache_ ? page_cache_->viewLayerLevelCount() : -1; }

void CACHED_PIX_STORE::switchToLayer(std::int32_t layer_level, Boolean* is_layer_updated_ptr) {
    ENGINE_ROUTINE;
    // The caller's flag stays untouched when there is no cache.
    if (page_cache_) page_cache_->switchToLayer(layer_level, is_layer_updated_ptr);
}

void CACHED_PIX_STORE::flushCurrLayer(Boolean all_above) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->flushCurrLayer(all_above);
}
