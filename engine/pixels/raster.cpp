/*
 * Keeps a tiled pixel store whose geometry sits in the object's saved body and whose pixels pass
 * through a page cache to a data block in the object file. Page requests go to page_cache_, and a
 * page that comes back blank is filled by readIfNeeded before the caller sees it. Saving runs the
 * other way: noteSaved makes the data block on the first save, and commit merges the cache's
 * levels and writes modified pages at offsets counted from block_offset_. While there is no cache,
 * page requests fall back to PIX_STORE and level operations do nothing. Failures travel through
 * the engine's status, so the order of the statusFailed tests matters.
 */
#include "engine/pixels/raster.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/cache_manager.h"
#include "engine/foundation/class_factory.h"
#include "engine/foundation/engine_host.h"
#include "engine/foundation/os_file.h"
#include "engine/foundation/page.h"
#include "engine/foundation/page_cache.h"
#include "engine/foundation/pers_list.h"
#include "engine/foundation/q418_file.h"
#include "engine/foundation/sm_file.h"
#include "engine/pixels/pix_store_list.h"
#include "engine/pixels/pixels_host.h"
#include "engine/pixels/simple_raster.h"

namespace {

constexpr const char* LOC_NOTE_SAVED = "RASTER::noteSaved( PERS_OBJECT_FILE *file_ptr )";
constexpr const char* LOC_DUPLICATE = "RASTER::duplicate( OP_RASTER_MGR *, PIX_STORE ** )";
constexpr const char* LOC_CREATE = "RASTER::__create( u_int, u_int, Otype, u_int, u_int, u_int, BBOX, u_int, char*, int, Boolean )";
constexpr const char* LOC_CACHE = "RASTER::RASTER( ImplConstr )";

// Asks the host anew at each call instead of keeping the pointer, so callers must be ready for
// null when no host is installed or it has no manager.
CACHE_MANAGER* hostCacheManager() noexcept {
    CACHE_MANAGER* manager = nullptr;
    if (ENGINE_HOST* host = engineHost()) host->viewCacheManager(&manager);
    return manager;
}

}  // namespace

// Serves two cases. An object with a file and an id is loaded: geometry from the body, pages from
// link slot 1 or a kept cache. Any other object starts with a cleared body and has no cache until
// __create makes one.
RASTER::RASTER(const ImplConstr& ic) : PIX_STORE(ic) {
    ENGINE_ROUTINE;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    PERS_OBJECT_FILE* file = viewFile();
    if (file && viewId() >= 0) {
        // Loaded: the geometry from the body, the pages from the data block.
        BBOX box(viewBodyInt32(EFFECTIVE_BOX_OFFSET), viewBodyInt32(EFFECTIVE_BOX_OFFSET + 4),
                 viewBodyInt32(EFFECTIVE_BOX_OFFSET + 8), viewBodyInt32(EFFECTIVE_BOX_OFFSET + 12));
        // The casts bring back the unsigned sizes that writeBodyGeometry stored as signed fields.
        // A stored scale below 1 is raised, so a body holding 0 gives scale 1.
        _setGeometry(static_cast<std::uint32_t>(viewBodyInt32(ROW_BYTES_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(HEIGHT_OFFSET)), box,
                     static_cast<Otype>(viewBodyInt32(TYPE_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET)),
                     static_cast<std::uint32_t>(std::max(viewBodyInt32(SCALE_OFFSET), 1)));
        data_file_ = dataFile();
        // Remembered because viewFile can be null once the object is unloaded; letCacheGo then
        // uses this pair to hand the cache back to the right file and id.
        home_file_ = file;
        home_id_ = viewId();
        LINK_SLOT slot = viewLinkSlot(1);
        PERS_OBJECT* block = slot.object;
        // The slot can name a block that is not in memory yet. Its id is looked up, the block is
        // loaded and the slot filled, so later code finds it there. An id of 0 or less loads
        // nothing and leaves block null.
        if (!block && slot.isNotLoaded()) {
            std::int32_t block_id = 0;
            file->viewLink(viewId(), 1, &block_id);
            if (!statusFailed() && block_id > 0) file->viewObject(block_id, &block);
            if (statusFailed()) {
                _failConstruction();
                return;
            }
            setLinkAt(1, block);
            _noteLinkRead(1, block_id);
        }
        // The block is told its place in the file before its data position is asked for. A
        // position above 0 in block_offset_ is what later allows pages to be read from the file.
        if (auto* data = dynamic_cast<PERS_DATA_BLOCK*>(block)) {
            ENTITY_DATA_REF ref;
            file->viewEntityDataRef(data->viewId(), &ref);
            if (statusFailed()) {
                _failConstruction();
                return;
            }
            data->noteEntityCreated(ref);
            block_offset_ = data->viewDataPosition();
        }
        // A cache that letCacheGo left with the file under the same id is taken back. Only when
        // there is none is a new cache made, and only if the geometry is set.
        if (!file->takePageCache(viewId(), &page_cache_)) {
            if (isSet()) makePageCache(viewPageBytes());
            if (statusFailed()) {
                _failConstruction();
                return;
            }
        }
        return;
    }
    // The first four bytes of the body are left as they are. The clearing has to come before the
    // defaults below, or it would wipe them out.
    std::memset(viewBody() + 4, 0, BODY_SIZE - 4);
    setBodyInt32(SCALE_OFFSET, 1);
    setBodyFloat(RESOLUTION_X_OFFSET, 72.0f);
    setBodyFloat(RESOLUTION_Y_OFFSET, 72.0f);
    writeBodyGeometry(0, 0, 0, 0, 0, 0, BBOX());
    viewBody()[FLAG_OFFSET] = 1;
}

// An object can be destroyed while a failure is pending, so a level is opened first to let the
// cache be released. A failure still showing at the end is cleared, because a destructor has no
// way to hand it to its caller.
RASTER::~RASTER() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    letCacheGo();
    if (statusFailed()) clearError();
}

// The cache ends in one of three ways: the file keeps it for a later load of the same id, another
// holder keeps it alive, or the last reference goes and the manager removes it together with its
// scratch file.
void RASTER::letCacheGo() {
    ENGINE_ROUTINE;
    PAGE_CACHE* cache = page_cache_;
    if (!cache) return;
    // Cleared before anything else, so that whichever return is taken the store no longer points
    // at a cache it has given away.
    page_cache_ = nullptr;
    PERS_OBJECT_FILE* file = viewFile() ? viewFile() : (isUnloaded() ? home_file_ : nullptr);
    if (file && home_id_ >= 0 && file->keepPageCache(home_id_, cache)) return;
    CACHE_MANAGER::release(cache);
    // The count and the key are read after the release, so this code relies on release leaving the
    // cache itself in place until the manager removes it.
    if (cache->viewReferenceCount() > 0) return;
    Q418_FILE_KEY* key = nullptr;
    cache->viewKey(&key);
    // The name is taken before remove, because the key is reached through the cache and may go
    // with it.
    VL_PATH name(key && key->path ? key->path->viewString() : "");
    if (CACHE_MANAGER* manager = hostCacheManager()) manager->remove(cache);
    // The scratch name the cache was made under goes with it.
    if (name.viewString()[0] != '\0') name.removeFile();
}

// Fetches a cache under a newly generated scratch name, so it is not one that another store
// fetched under its own name. page_cache_ is overwritten, so a cache already held must be let go
// first, as __create does.
void RASTER::makePageCache(std::int64_t page_bytes) {
    ENGINE_ROUTINE;
    CACHE_MANAGER* manager = hostCacheManager();
    if (!manager) {
        reportError(CACHE_MANAGER_NO_SESSION, "session is not initialized", LOC_CACHE);
        return;
    }
    // fetch takes the page size as a signed 32-bit number, so a larger size has to be refused
    // before the cast below cuts it.
    if (page_bytes <= 0 || page_bytes > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_CACHE);
        return;
    }
    VL_PATH* name = nullptr;
    // engineHost() needs no null test here: the manager above was obtained through it.
    engineHost()->genScratchPathName(&name);
    if (statusFailed()) return;
    Q418_FILE_KEY key;
    key.setPath(name);
    if (statusFailed()) return;
    Boolean is_new = FALSE;
    manager->fetch(&key, static_cast<std::int32_t>(page_bytes), -1, &page_cache_, &is_new);
}

// The first factor is widened before multiplying. A tile of 70000 row bytes by 70000 rows gives
// 4900000000 here instead of a wrapped 32-bit value, and makePageCache can then refuse it.
std::int64_t RASTER::viewPageBytes() const noexcept {
    return std::int64_t{static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET))} *
           static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET));
}

// Follows the chain from object file to store to container to disk file and gives null as soon as
// one link is absent. Callers test for null and skip the disk access.
OS_FILE* RASTER::dataFile() const noexcept {
    PERS_OBJECT_FILE* file = viewFile();
    SM_FILE* store = file ? file->viewStore() : nullptr;
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    return container ? container->viewDiskFile() : nullptr;
}

// Positions inside the container have to be shifted by this amount, because pages are read and
// written straight on the disk file. It is 0 when there is no container.
std::int64_t RASTER::fileBase() const noexcept {
    PERS_OBJECT_FILE* file = viewFile();
    SM_FILE* store = file ? file->viewStore() : nullptr;
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    return container ? container->viewBaseOffset() : 0;
}

// Pages lie one after another in page number order. With a base of 0, a block_offset_ of 1000 and
// pages of 65536 bytes, page 3 starts at 1000 + PAGES_ORIGIN + 196608. The result is -1 for a
// negative page number or while the data block has no place in the file.
std::int64_t RASTER::viewPageFileOffset(std::int32_t page_number) const noexcept {
    if (block_offset_ <= 0 || page_number < 0) return -1;
    return fileBase() + block_offset_ + PAGES_ORIGIN + std::int64_t{page_number} * viewPageBytes();
}

// Fills the fields the constructor reads back on loading. Only the low byte of bytes_per_pixel is
// kept, and the box goes through __updateEffectiveBBox so that the base class and the body change
// together.
void RASTER::writeBodyGeometry(std::uint32_t row_bytes, std::uint32_t height, Otype type,
                               std::uint32_t tile_row_bytes, std::uint32_t tile_height,
                               std::uint32_t bytes_per_pixel, const BBOX& box) {
    setBodyInt32(ROW_BYTES_OFFSET, static_cast<std::int32_t>(row_bytes));
    setBodyInt32(HEIGHT_OFFSET, static_cast<std::int32_t>(height));
    setBodyInt32(TILE_ROW_BYTES_OFFSET, static_cast<std::int32_t>(tile_row_bytes));
    setBodyInt32(TILE_HEIGHT_OFFSET, static_cast<std::int32_t>(tile_height));
    setBodyInt32(BYTES_PER_PIXEL_OFFSET, static_cast<std::int32_t>(bytes_per_pixel & 0xFF));
    setBodyInt32(TYPE_OFFSET, type);
    __updateEffectiveBBox(box);
}

// The base keeps the box it works with, and the body keeps the copy that is saved. The constructor
// reads the four values back from the same offsets, so both places must change together.
void RASTER::__updateEffectiveBBox(const BBOX& box) {
    PIX_STORE::__updateEffectiveBBox(box);
    setBodyInt32(EFFECTIVE_BOX_OFFSET, box.top);
    setBodyInt32(EFFECTIVE_BOX_OFFSET + 4, box.left);
    setBodyInt32(EFFECTIVE_BOX_OFFSET + 8, box.right);
    setBodyInt32(EFFECTIVE_BOX_OFFSET + 12, box.bottom);
}

// The sizes are checked before anything is changed, so a refused geometry leaves the old cache and
// body as they were. The tile counts do not come from the arguments: the base geometry must
// already be set when this runs.
void RASTER::__create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                      std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                      const std::uint8_t*, std::int32_t scale, Boolean) {
    ENGINE_ROUTINE;
    // A tile of 512 row bytes by 128 rows makes a page of 65536 bytes; 3 columns by 2 rows then
    // need 393216 bytes and pass the test below. With 32768 such pages the total is 2147483648,
    // one above INT32_MAX, and the geometry is refused.
    const std::int64_t page_bytes = std::int64_t{tile_row_bytes} * tile_height;
    std::uint32_t rows = 0, columns = 0;
    viewTileCounts(&rows, &columns);
    // The data block and every page offset must fit their 32-bit fields.
    if (page_bytes <= 0 || page_bytes * columns * rows > INT32_MAX || row_bytes > INT32_MAX ||
        height > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_CREATE);
        return;
    }
    // A cache is fetched for one page size, so the old one cannot serve the new tiles.
    letCacheGo();
    if (statusFailed()) return;
    setBodyInt32(SCALE_OFFSET, scale);
    setBodyFloat(RESOLUTION_X_OFFSET, resolution);
    setBodyFloat(RESOLUTION_Y_OFFSET, resolution);
    writeBodyGeometry(row_bytes, height, type, tile_row_bytes, tile_height, bytes_per_pixel, bbox);
    makePageCache(page_bytes);
}

void RASTER::setResolution(float new_resolution) {
    setBodyFloat(RESOLUTION_X_OFFSET, new_resolution);
    setBodyFloat(RESOLUTION_Y_OFFSET, new_resolution);
}

// The cache goes first. If letting it go fails, the base class keeps its data and the caller sees
// the failure.
void RASTER::freeData() {
    ENGINE_ROUTINE;
    letCacheGo();
    if (statusFailed()) return;
    PIX_STORE::freeData();
}

// ---------------------------------------------------------------------------
// Saving

void RASTER::commit() {
    // Merges the cache's levels into one page list, writes the modified pages into the data block
    // and then settles the cache. A failure returns before the settling, and pages not yet written
    // keep their modified flag.
    ENGINE_ROUTINE;
    const std::int64_t page_bytes = viewPageBytes();
    // The position is asked for again at each commit, because a save can have just given the block
    // its place. A position of 0 or less is ignored and the former offset stays.
    if (auto* block = dynamic_cast<PERS_DATA_BLOCK*>(viewLinkSlot(1).object)) {
        if (block->viewDataPosition() > 0) block_offset_ = block->viewDataPosition();
    }
    if (page_cache_) {
        PAGES* pages = nullptr;
        page_cache_->commit(&pages);
        if (statusFailed()) return;
        if (!data_file_) data_file_ = dataFile();
        // Without a placed data block nothing is written and the modified flags stay set, but the
        // levels are still merged and settled below.
        if (pages && pages->viewCount() > 0 && block_offset_ > 0 && data_file_) {
            std::uint32_t rows = 0, columns = 0;
            viewTileCounts(&rows, &columns);
            const std::int64_t base = fileBase() + block_offset_ + PAGES_ORIGIN;
            const std::int64_t end = base + page_bytes * columns * rows;
            // The file is made long enough for the whole block before any page goes in, so pages
            // that are skipped still lie inside it. Six pages of 65536 bytes put the end 393216
            // bytes after base.
            if (data_file_->viewLength() < end) data_file_->truncate(end);
            if (statusFailed()) return;
            // The walk moves the list's own cursor, so the former place is saved here and put back
            // on both ways out of the loop.
            pages->pushCursor();
            if (statusFailed()) return;
            PAGE* page = nullptr;
            Boolean found = FALSE;
            for (pages->viewFirst(&page, &found); found && !statusFailed(); pages->viewNext(&page, &found)) {
                if (ENGINE_HOST* host = engineHost()) host->updateBeachBall();
                if (statusFailed() || !page->isPageModified()) continue;
                // A modified page can have lost its buffer to eviction, so its owner loads it back
                // before the write. A blank page without a buffer has no pixels to load and is
                // passed over by the next test.
                if (!page->viewBuffer() && !page->isBlank() && pages->viewOwner()) pages->viewOwner()->loadPage(page);
                if (statusFailed() || !page->viewBuffer()) continue;
                data_file_->write(base + std::int64_t{page->viewPageNumber()} * page_bytes, page_bytes,
                                  page->viewBuffer());
                // The flag is cleared only after the write has succeeded, so a page that failed is
                // still due at the next commit.
                if (!statusFailed()) page->setPageModified(FALSE);
            }
            if (statusFailed()) {
                // Opened so that the cursor can be put back while the write failure is pending.
                openLevel();
                pages->popCursor();
                return;
            }
            pages->popCursor();
            if (statusFailed()) return;
        }
        // The merged pages are the committed state from now on.
        page_cache_->settleCommitted(0);
        if (statusFailed()) return;
    }
    // The saved size follows the current box, not the size given at creation. A box 300 pixels
    // wide at 4 bytes per pixel stores 1200 row bytes; an empty box stores 0 for both fields.
    BBOX box;
    viewBBox(&box);
    const std::int64_t b = viewBodyInt32(BYTES_PER_PIXEL_OFFSET);
    setBodyInt32(ROW_BYTES_OFFSET, box.isEmpty() ? 0 : static_cast<std::int32_t>(box.viewWidth() * b));
    setBodyInt32(HEIGHT_OFFSET, box.isEmpty() ? 0 : box.viewHeight());
}

void RASTER::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    // Runs after the file has committed, when the object has its file and id. The first save makes
    // the data block here, and every run that gets through ends in commit, which puts the pixels
    // into it.
    ENGINE_ROUTINE;
    PERS_OBJECT_FILE* file = viewFile();
    if (file) {
        home_file_ = file;
        home_id_ = viewId();
    }
    // Both tests on the slot are needed: a link whose object is merely not loaded has no object
    // either, and a new block would then replace the link to the saved pixels.
    if (!viewLinkSlot(1).object && viewLinkSlot(1).isEmpty() && file && isSet()) {
        std::uint32_t rows = 0, columns = 0;
        viewTileCounts(&rows, &columns);
        const std::int64_t size = viewPageBytes() * columns * rows;
        // A size that does not fit the block's 32-bit length takes the same path as a failed
        // allocation and is reported as out of memory.
        auto* block = size > INT32_MAX ? nullptr
                                        : new (std::nothrow) PERS_DATA_BLOCK(
                                              static_cast<std::int32_t>(size),
                                              ImplConstr::detached(PERS_DATA_BLOCK::CLASS_ID,
                                                                   PERS_DATA_BLOCK::BODY_SIZE,
                                                                   PERS_DATA_BLOCK::LINK_SIZE));
        if (!block) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NOTE_SAVED);
            return;
        }
        // The block's constructor can only report trouble through the status. The block is not
        // linked yet, so it is deleted here.
        if (statusFailed()) {
            openLevel();
            delete block;
            return;
        }
        setLinkAt(1, block);
        // The object is written again now that slot 1 is filled, so that the file takes in the new
        // block and commit can ask it for its data position.
        file->writeObject(this);
        if (statusFailed()) return;
        // The store wrote the new block's area as its own (zeroed) pages: they
        // are committed now, before the pixels go there, so that the object
        // file's closing commit does not write them over the pixels.
        if (SM_FILE* store = file->viewStore()) store->commit();
        if (statusFailed()) return;
        home_id_ = viewId();
        data_file_ = dataFile();
    }
    (void)file_ptr;
    commit();
}

// Gives the page a buffer if it has none, then fills it from the data block. Without a data block
// nothing is read, yet the page still stops being blank, so it is not sent here again while it
// keeps that state.
void RASTER::readPageBody(PAGE* page_ptr) {
    ENGINE_ROUTINE;
    if (!page_ptr->viewBuffer()) {
        PAGE_POOL* pool = engineHostPool();
        if (pool) pool->allocate(page_ptr);
        if (statusFailed()) return;
    }
    if (block_offset_ > 0) {
        if (!data_file_) data_file_ = dataFile();
        if (data_file_) {
            // The smaller size is used so that the read stays within the page. A 32768-byte page
            // in a store with 65536-byte tiles would get 32768 bytes, though its offset still
            // counts in steps of 65536.
            data_file_->read(viewPageFileOffset(page_ptr->viewPageNumber()),
                             std::min<std::int64_t>(viewPageBytes(), page_ptr->viewPageSize()), page_ptr->viewBuffer());
            if (statusFailed()) return;
        }
    }
    page_ptr->setBlank(FALSE);
}

// Blank marks a page the cache has made but nobody has filled. If filling fails, the page is given
// back here under a new level, because the callers return without passing it on and nobody else
// could free it.
void RASTER::readIfNeeded(PAGE* page) {
    ENGINE_ROUTINE;
    if (page && page->isBlank()) {
        readPageBody(page);
        if (statusFailed()) {
            openLevel();
            page_cache_->freePage(page);
        }
    }
}

// ---------------------------------------------------------------------------
// Pages

#define RASTER_CACHE_PAGE(method)                                           \
    void RASTER::method(std::int32_t page_number, PAGE** page_ptr) {        \
        ENGINE_ROUTINE;                                                     \
        if (!page_cache_) return PIX_STORE::method(page_number, page_ptr); \
        PAGE* page = nullptr;                                               \
        page_cache_->method(page_number, &page);                            \
        if (statusFailed()) return;                                         \
        readIfNeeded(page);                                                 \
        if (statusFailed()) return;                                         \
        *page_ptr = page;                                                   \
    }

// These six methods ask the cache method of the same name and fill a blank page before handing it
// out. *page_ptr is set only on success, so the caller has to test the status or start from null.
// Pages obtained this way go back through freePage.
RASTER_CACHE_PAGE(viewUnmodPage)
RASTER_CACHE_PAGE(viewPreviousPage)
RASTER_CACHE_PAGE(viewMarkedPage)
RASTER_CACHE_PAGE(viewBuiltPage)
RASTER_CACHE_PAGE(viewPage)
RASTER_CACHE_PAGE(editPage)
#undef RASTER_CACHE_PAGE

void RASTER::freePage(PAGE* page_ptr) {
    // A page must go back through the cache that handed it out; only without a cache is its
    // reference dropped directly.
    if (page_cache_) {
        page_cache_->freePage(page_ptr);
    } else {
        PAGE::releaseReference(page_ptr);
    }
}

void RASTER::viewLayerPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (!page_cache_) return PIX_STORE::viewLayerPage(page_number, page_ptr);
    PAGE* page = nullptr;
    Boolean is_new = FALSE;
    // is_new is taken because the call needs it, but the page's blank flag decides whether it is
    // read.
    page_cache_->viewLayerPage(page_number, &page, &is_new);
    if (statusFailed()) return;
    readIfNeeded(page);
    if (statusFailed()) return;
    *page_ptr = page;
}

// Works like viewLayerPage, but the page is returned through checkinLayerPage.
void RASTER::checkoutLayerPage(std::int32_t page_number, PAGE** page_ptr) {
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

void RASTER::checkinLayerPage(PAGE* page_ptr) {
    ENGINE_ROUTINE;
    if (!page_cache_) return PIX_STORE::checkinLayerPage(page_ptr);
    page_cache_->checkinLayerPage(page_ptr);
}

void RASTER::viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count, BBOX& tile_minmax) {
    ENGINE_ROUTINE;
    if (!page_cache_) {
        // Without a cache the box is turned inside out, so it covers no tile: 2 rows by 3 columns
        // give BBOX(2, 3, 0, 0).
        tile_minmax = BBOX(static_cast<std::int32_t>(tile_row_count), static_cast<std::int32_t>(tile_col_count), 0, 0);
        return;
    }
    page_cache_->viewCachedPageMinMax(static_cast<std::int32_t>(tile_row_count),
                                      static_cast<std::int32_t>(tile_col_count), &tile_minmax);
}

// ---------------------------------------------------------------------------
// Levels

void RASTER::stepPages(PAGES** pages) {
    // Every page changed since the commit: the pages whose current version a
    // step can have moved.
    PAGE_LIST_MGR* working = page_cache_->viewLevel(PAGE_CACHE::WORKING);
    // With no working level the caller's pointer keeps its value, so it should be null beforehand.
    if (pages && working) *pages = working->viewPages();
}

// done is cleared first, so a store without a cache reports that nothing moved. The page list is
// handed over even if the cache took no step, so done and not the list tells whether something
// changed.
void RASTER::undo(PAGES** pages, Boolean* done) {
    ENGINE_ROUTINE;
    *done = FALSE;
    if (!page_cache_) return;
    page_cache_->undo(done);
    if (statusFailed()) return;
    stepPages(pages);
}

void RASTER::redo(PAGES** pages, Boolean* done) {
    ENGINE_ROUTINE;
    *done = FALSE;
    if (!page_cache_) return;
    page_cache_->redo(done);
    if (statusFailed()) return;
    stepPages(pages);
}

void RASTER::undoAll(PAGES** pages, Boolean* done) {
    ENGINE_ROUTINE;
    *done = FALSE;
    if (!page_cache_) return;
    page_cache_->undoAll(done);
    if (statusFailed()) return;
    stepPages(pages);
}

void RASTER::redoAll(PAGES** pages, Boolean* done) {
    ENGINE_ROUTINE;
    *done = FALSE;
    if (!page_cache_) return;
    page_cache_->redoAll(done);
    if (statusFailed()) return;
    stepPages(pages);
}

// The collapse follows only a step that was really taken; without the test on done, a store with
// nothing to undo would be collapsed too.
void RASTER::softRollback() {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    Boolean done = FALSE;
    page_cache_->undo(&done);
    if (statusFailed() || !done) return;
    page_cache_->collapse();
}

// Needs at least four levels. A pending collapse is dealt with first, then the commit is tried; if
// the cache reports that it is full, the oldest level is dropped and the commit tried once more.
// The oldest undo step is thus given up in favour of the new one.
void RASTER::softCommit() {
    ENGINE_ROUTINE;
    if (!page_cache_ || page_cache_->viewLevelCount() < 4) return;
    if (page_cache_->needsCollapse()) {
        page_cache_->collapse();
        if (statusFailed()) return;
    }
    Boolean full = FALSE;
    page_cache_->softCommit(&full);
    if (statusFailed() || !full) return;
    page_cache_->dropOldestLevel();
    if (statusFailed()) return;
    page_cache_->softCommit(&full);
}

// Merges the levels without asking for the page list. Unlike commit, it writes no page to the data
// block and leaves the saved geometry alone.
void RASTER::merge() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->commit(nullptr);
}

void RASTER::mark() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->mark();
}

// The rollback follows only a build that succeeded, so a failed build does not cost the changes it
// was working from.
void RASTER::build() {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    page_cache_->build();
    if (statusFailed()) return;
    shallowRollback();
}

void RASTER::unBuild() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->unBuild();
}

void RASTER::freeze() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->freeze();
}

void RASTER::defrozen() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->defrozen();
}

void RASTER::rollback() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->rollback();
}

// The shallow form is chosen only when the frozen level exists, is not empty and the cache reports
// frozen pages. In all other cases this is a full rollback.
void RASTER::shallowRollback() {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    PAGE_LIST_MGR* frozen = page_cache_->viewLevel(PAGE_CACHE::FROZEN);
    if (frozen && !frozen->isEmpty() && page_cache_->hasFrozenPages()) {
        page_cache_->shallowRollback();
    } else {
        rollback();
    }
}

void RASTER::cleanup(std::int32_t priority) {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    // With a data block in place, committed pages can be dropped and later read again through
    // readPageBody, so the cache's own cleanup will do.
    if (block_offset_ > 0) {
        page_cache_->cleanup(priority);
        return;
    }
    // Without a data block the committed pages cannot be read again: they go
    // to the scratch file like the others instead of being dropped. Blank
    // pages (made by the cache and never filled) give their buffers back:
    // they are made again as zeros when next used.
    PAGE_POOL* pool = engineHostPool();
    for (std::int32_t i = 0; i < page_cache_->viewLevelCount(); ++i) {
        PAGE_LIST_MGR* level = page_cache_->viewLevel(i);
        level->evict(priority);
        if (statusFailed()) return;
        PAGES* pages = level->viewPages();
        if (!pool || !pages) continue;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (pages->viewFirst(&page, &found); found && !statusFailed(); pages->viewNext(&page, &found)) {
            // A page with a reference may have its buffer in use by the holder, so only
            // unreferenced blank pages give theirs back.
            if (page->isBlank() && page->viewBuffer() && page->viewReferenceCount() == 0) pool->freeBuffer(page);
        }
        if (statusFailed()) return;
    }
    // Layer levels and the built level are not among the levels walked above, so they are evicted
    // separately.
    for (std::int32_t i = 0; i < page_cache_->viewLayerLevelCount(); ++i) {
        page_cache_->viewLayerLevel(i)->evict(priority);
        if (statusFailed()) return;
    }
    if (PAGE_LIST_MGR* built = page_cache_->viewBuiltLevel()) built->evict(priority);
}

void RASTER::refreshCache() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->refreshCache();
}

// The list comes from the cache's commit, so asking for it also merges the levels; it is not a
// plain query.
void RASTER::viewModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->commit(pages);
}

void RASTER::viewAllPages(PAGES** pages) { viewModifiedPages(pages); }

// *pages is set only when the cache found a list and the current level is MARKED or above.
// Otherwise it keeps the caller's value.
void RASTER::viewLatestModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    Boolean found = FALSE;
    PAGES* latest = nullptr;
    page_cache_->viewLatestModifiedPages(&latest, &found);
    if (found && page_cache_->viewCurrentLevel() >= PAGE_CACHE::MARKED) *pages = latest;
}

// Levels 0 and 1 do not count as undo steps. With four levels, a current level of 2 or 3 gives
// TRUE, while 1 or 4 gives FALSE.
Boolean RASTER::hasUndoLevel() {
    if (!page_cache_) return FALSE;
    const std::int32_t level = page_cache_->viewCurrentLevel();
    return level > 1 && level < page_cache_->viewLevelCount() ? TRUE : FALSE;
}

Boolean RASTER::canUndo() const noexcept { return page_cache_ ? page_cache_->canUndo() : FALSE; }
Boolean RASTER::canRedo() const noexcept { return page_cache_ ? page_cache_->canRedo() : FALSE; }

void RASTER::adjustLayerLevels(std::int32_t no_levels) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->adjustLayerLevels(no_levels);
}

void RASTER::setCurrLayerLevel(std::int32_t level) {
    if (page_cache_) page_cache_->setCurrLayerLevel(level);
}

// Here and in the count below, -1 stands for a store without a cache, which keeps that case apart
// from a count of 0.
std::int32_t RASTER::viewCurrLayerLevel() { return page_cache_ ? page_cache_->viewCurrLayerLevel() : -1; }
std::int32_t RASTER::viewLayerLevelCount() { return page_cache_ ? page_cache_->viewLayerLevelCount() : -1; }

void RASTER::updateCurrentLayer() {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->updateCurrentLayer();
}

// Without a cache the caller's flag is not touched, so it needs a value beforehand.
void RASTER::switchToLayer(std::int32_t layer_level, Boolean* is_layer_updated_ptr) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->switchToLayer(layer_level, is_layer_updated_ptr);
}

void RASTER::flushCurrLayer(Boolean all_above) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->flushCurrLayer(all_above);
}

// ---------------------------------------------------------------------------
// Copies

void RASTER::duplicate(PIX_STORE** store_ptr) { _duplicateToScratch(store_ptr); }

// Gives the target the same geometry and copies no pixels. The body holds row sizes in bytes while
// the target is created in pixels: 1200 row bytes at 4 bytes per pixel become 300. The lower limit
// of 1 avoids a division by zero for a store that was never created, whose field holds 0.
void RASTER::duplicate(OP_RASTER_MGR*, PIX_STORE* store) {
    ENGINE_ROUTINE;
    const std::uint32_t b = static_cast<std::uint32_t>(std::max(viewBodyInt32(BYTES_PER_PIXEL_OFFSET), 1));
    float resolution = 0.0f;
    viewResolution(&resolution);
    store->createWithColor(static_cast<std::uint32_t>(viewBodyInt32(ROW_BYTES_OFFSET)) / b,
                           static_cast<std::uint32_t>(viewBodyInt32(HEIGHT_OFFSET)),
                           static_cast<Otype>(viewBodyInt32(TYPE_OFFSET)), resolution, nullptr,
                           static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET)) / b,
                           static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET)), 1, 0);
}

void RASTER::duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    if (!manager) {
        duplicate(store_ptr);
        return;
    }
    Boolean made = FALSE;
    RASTER* copy = _duplicateWith<RASTER>(manager, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) RASTER(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (statusFailed() || !copy) return;
    // Only a copy made by this call is filled; one that was already there is used as it is. If the
    // filling fails, the new copy is deleted and *store_ptr stays unset.
    if (made) {
        copy->copyWholeFrom(this, 0);
        if (statusFailed()) {
            openLevel();
            delete copy;
            return;
        }
    }
    copy->setOpRasterMgr(manager);
    copy->open(FALSE);
    *store_ptr = copy;
}

// ---------------------------------------------------------------------------
// The factory

void registerPixStoreClasses() {
    // Ties the stored class ids to constructors, so this must run before the factory is asked for
    // either class. The nothrow form gives the factory null when memory runs out, not an
    // exception.
    PERS_CLASS_FACTORY::registerClass(
        RASTER::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) RASTER(ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PIX_STORE_LIST::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PIX_STORE_LIST(ic);
        });
}
