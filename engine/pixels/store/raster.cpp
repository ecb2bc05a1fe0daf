/*
 * Keeps a tiled raster's pages in a page cache and moves them to and from one data block in an
 * object file. The persistent body holds the geometry: the constructor reads it back for a stored
 * entity, and __create writes it for a new raster and then makes a cache of the right page size.
 * Saving runs through noteSaved, which adds the data block if there is none and then calls commit
 * to write the changed pages. readPageBody reads pages back from the same offsets. These steps
 * share block_offset_, where 0 means that no pixels lie in a file yet; commit, readPageBody and
 * cleanup all branch on it.
 */
#include "engine/pixels/store/raster.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/store/simple_raster.h"

namespace {

constexpr const char* LOC_NOTE_SAVED = "RASTER::noteSaved( PERS_OBJECT_FILE *file_ptr )";
constexpr const char* LOC_DUPLICATE = "RASTER::duplicate( OP_RASTER_MGR *, PIX_STORE ** )";
constexpr const char* LOC_CREATE = "RASTER::__create( u_int, u_int, Otype, u_int, u_int, u_int, BBOX, u_int, char*, int, Boolean )";
constexpr const char* LOC_CACHE = "RASTER::RASTER( ImplConstr )";

}  // namespace

// An object with a file and an id of 0 or more takes the loading branch, which returns early with
// its geometry and, where possible, a cache. Any other object gets the fresh body at the end and
// has no cache until __create makes one.
RASTER::RASTER(const ImplConstr& ic) : CACHED_PIX_STORE(ic) {
    ENGINE_ROUTINE;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    PERS_OBJECT_FILE* file = viewFile();
    if (file && viewId() >= 0) {
        // Loaded: the geometry from the body, the pages from the data block.
        BBOX box = viewBodyBBox(EFFECTIVE_BOX_OFFSET);
        // The scale is raised to at least 1, so a body that holds 0 there loads with scale 1.
        _setGeometry(static_cast<std::uint32_t>(viewBodyInt32(ROW_BYTES_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(HEIGHT_OFFSET)), box,
                     static_cast<Otype>(viewBodyInt32(TYPE_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET)),
                     static_cast<std::uint32_t>(std::max(viewBodyInt32(SCALE_OFFSET), 1)));
        data_file_ = dataFile();
        // Kept as copies because letCacheGo still needs the file and the id once the object is
        // unloaded and viewFile() gives nothing.
        home_file_ = file;
        home_id_ = viewId();
        LINK_SLOT slot = viewLinkSlot(1);
        PERS_OBJECT* block = slot.object;
        // The link exists but its object is not in memory: its id is read, the object loaded and
        // the slot filled by hand. An id of 0 means there is no block, and the raster then loads
        // without pixels in the file.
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
        // The cast gives null for a missing block and for an object of another class.
        // block_offset_ then stays 0 and readPageBody takes nothing from the disk.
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
        // The file may still hold the cache that letCacheGo gave it under this id. Only when it
        // has none is a new one made, and only for a raster whose geometry is set.
        if (!file->takePageCache(viewId(), &page_cache_)) {
            if (isSet()) makePageCache(viewPageBytes());
            if (statusFailed()) {
                _failConstruction();
                return;
            }
        }
        return;
    }
    // The first 4 bytes are the in-memory header and must survive, so bytes 4 to 79 are cleared.
    std::memset(viewBody() + 4, 0, BODY_SIZE - 4);
    setBodyInt32(SCALE_OFFSET, 1);
    setBodyFloat(RESOLUTION_X_OFFSET, 72.0f);
    setBodyFloat(RESOLUTION_Y_OFFSET, 72.0f);
    // This also passes through __updateEffectiveBBox, so the box in the base and the box in the
    // body both start empty.
    writeBodyGeometry(0, 0, 0, 0, 0, 0, BBOX());
    viewBody()[FLAG_OFFSET] = 1;
}

// A failure that is already pending must not keep the cache from being given up, so a new level is
// opened first. A failure left afterwards is cleared, because a destructor has no caller to report
// it to.
RASTER::~RASTER() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    letCacheGo();
    if (statusFailed()) clearError();
}

// Offers the cache to the object file first and releases it only if that does not work. When
// keepPageCache returns true the file has taken over the raster's reference, so the pointer is
// dropped without a release; releasing as well would give the reference back twice. A raster
// without a file or a known id goes straight to the release.
void RASTER::letCacheGo() {
    ENGINE_ROUTINE;
    PAGE_CACHE* cache = page_cache_;
    if (!cache) return;
    PERS_OBJECT_FILE* file = viewFile() ? viewFile() : (isUnloaded() ? home_file_ : nullptr);
    if (file && home_id_ >= 0 && file->keepPageCache(home_id_, cache)) {
        page_cache_ = nullptr;
        return;
    }
    // The scratch name the cache was made under goes with it.
    releasePageCache(true);
}

// The cache is keyed by a newly generated scratch path, so this raster does not meet another one's
// cache. The page size must lie between 1 and INT32_MAX: tile rows of 65536 bytes and a tile
// height of 32768 give 2147483648, one too many, and are refused.
void RASTER::makePageCache(std::int64_t page_bytes) {
    ENGINE_ROUTINE;
    if (!engineHost()) {
        reportError(CACHE_MANAGER_NO_SESSION, "session is not initialized", LOC_CACHE);
        return;
    }
    if (page_bytes <= 0 || page_bytes > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_CACHE);
        return;
    }
    VL_PATH* name = nullptr;
    engineHost()->genScratchPathName(&name);
    if (statusFailed()) return;
    Q418_FILE_KEY key;
    key.setPath(name);
    if (statusFailed()) return;
    fetchPageCache(&key, page_bytes, LOC_CACHE);
}

// The body fields are signed, so each is turned back to unsigned and the product is taken in 64
// bits. Tile rows of 1024 bytes and a tile height of 256 give 262144.
std::int64_t RASTER::viewPageBytes() const noexcept {
    return std::int64_t{static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET))} *
           static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET));
}

// Walks from the object file to its store, its container and the disk file, and gives null as soon
// as one of them is missing, as for a detached raster.
OS_FILE* RASTER::dataFile() const noexcept {
    PERS_OBJECT_FILE* file = viewFile();
    SM_FILE* store = file ? file->viewStore() : nullptr;
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    return container ? container->viewDiskFile() : nullptr;
}

// The same walk as dataFile, but a missing step gives 0, which cannot be told from a real base.
// commit and readPageBody therefore test data_file_ before they use an offset.
std::int64_t RASTER::fileBase() const noexcept {
    PERS_OBJECT_FILE* file = viewFile();
    SM_FILE* store = file ? file->viewStore() : nullptr;
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    return container ? container->viewBaseOffset() : 0;
}

std::int64_t RASTER::viewPageFileOffset(std::int32_t page_number) const noexcept {
    if (block_offset_ <= 0 || page_number < 0) return -1;
    // With base 0, block offset 4096 and pages of 262144 bytes, page 2 starts at 4096 + 1024 +
    // 524288 = 529408.
    return fileBase() + block_offset_ + PAGES_ORIGIN + std::int64_t{page_number} * viewPageBytes();
}

// Scale and resolution are not among the fields written here; the constructor and __create set
// them beforehand.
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

// The body copy is the one the constructor reads at the next load, so both boxes have to change
// together.
void RASTER::__updateEffectiveBBox(const BBOX& box) {
    PIX_STORE::__updateEffectiveBBox(box);
    setBodyBBox(EFFECTIVE_BOX_OFFSET, box);
}

// viewTileCounts takes no sizes, so the tile counts come from the geometry the store already
// holds, which must be set before this call. The fill pixel and the last flag are ignored: no page
// is made or filled here.
void RASTER::__create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                      std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                      const std::uint8_t*, std::int32_t scale, Boolean) {
    ENGINE_ROUTINE;
    // Widened before multiplying, so the checks below see the true size. Pages of 262144 bytes in
    // 100 columns and 100 rows make 2621440000 bytes, more than INT32_MAX, and are refused.
    const std::int64_t page_bytes = std::int64_t{tile_row_bytes} * tile_height;
    std::uint32_t rows = 0, columns = 0;
    viewTileCounts(&rows, &columns);
    // The data block and every page offset must fit their 32-bit fields.
    if (page_bytes <= 0 || page_bytes * columns * rows > INT32_MAX || row_bytes > INT32_MAX ||
        height > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_CREATE);
        return;
    }
    // The old cache was made for the old page size, so it goes before the body changes. A refused
    // geometry has already returned, with body and cache as they were.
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

void RASTER::freeData() {
    ENGINE_ROUTINE;
    letCacheGo();
    // When the cache cannot be given up, the base keeps its data too.
    if (statusFailed()) return;
    PIX_STORE::freeData();
}

// ---------------------------------------------------------------------------
// Saving

void RASTER::commit() {
    ENGINE_ROUTINE;
    const std::int64_t page_bytes = viewPageBytes();
    // A block added by noteSaved has a position only once it is written, so the offset is taken
    // from the block again at each commit. A position of 0 or less leaves the known offset alone.
    if (auto* block = dynamic_cast<PERS_DATA_BLOCK*>(viewLinkSlot(1).object)) {
        if (block->viewDataPosition() > 0) block_offset_ = block->viewDataPosition();
    }
    if (page_cache_) {
        PAGES* pages = nullptr;
        // The cache hands over its pages in one list, but they reach the object file only through
        // the loop below. A raster without a block or a disk file skips that loop and still
        // settles its levels.
        page_cache_->commit(&pages);
        if (statusFailed()) return;
        if (!data_file_) data_file_ = dataFile();
        if (pages && pages->viewCount() > 0 && block_offset_ > 0 && data_file_) {
            std::uint32_t rows = 0, columns = 0;
            viewTileCounts(&rows, &columns);
            const std::int64_t base = fileBase() + block_offset_ + PAGES_ORIGIN;
            // The file is lengthened for the whole tile grid before any page is written, so pages
            // that are skipped also lie inside it. Three columns and two rows of 262144-byte pages
            // need 1572864 bytes from the base.
            const std::int64_t end = base + page_bytes * columns * rows;
            if (data_file_->viewLength() < end) data_file_->truncate(end);
            if (statusFailed()) return;
            // The loop moves the list's own cursor, so the former position is pushed here and
            // restored on the failure path as well.
            pages->pushCursor();
            if (statusFailed()) return;
            PAGE* page = nullptr;
            Boolean found = FALSE;
            for (pages->viewFirst(&page, &found); found && !statusFailed(); pages->viewNext(&page, &found)) {
                if (ENGINE_HOST* host = engineHost()) host->updateBeachBall();
                if (statusFailed() || !page->isPageModified()) continue;
                // A changed page may have lost its buffer to the scratch file, so the list's owner
                // loads it again. A blank page without a buffer has nothing to load; the next test
                // skips it and its mark stays.
                if (!page->viewBuffer() && !page->isBlank() && pages->viewOwner()) pages->viewOwner()->loadPage(page);
                if (statusFailed() || !page->viewBuffer()) continue;
                data_file_->write(base + std::int64_t{page->viewPageNumber()} * page_bytes, page_bytes,
                                  page->viewBuffer());
                // Cleared only after a good write, so a page whose write failed still counts as
                // modified.
                if (!statusFailed()) page->setPageModified(FALSE);
            }
            if (statusFailed()) {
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
    BBOX box;
    viewBBox(&box);
    // The sizes follow the current box and not what __create was given. A box 640 wide and 480
    // high at 4 bytes per pixel stores 2560 and 480; an empty box stores 0 for both.
    const std::int64_t b = viewBodyInt32(BYTES_PER_PIXEL_OFFSET);
    setBodyInt32(ROW_BYTES_OFFSET, box.isEmpty() ? 0 : static_cast<std::int32_t>(box.viewWidth() * b));
    setBodyInt32(HEIGHT_OFFSET, box.isEmpty() ? 0 : box.viewHeight());
}

// Runs after the object file's commit, as asked for in the constructor. The file used is the
// raster's own, not the one passed in.
void RASTER::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    ENGINE_ROUTINE;
    PERS_OBJECT_FILE* file = viewFile();
    if (file) {
        home_file_ = file;
        home_id_ = viewId();
    }
    // The slot must be empty as well as without an object: a link that is only not loaded yet
    // already has a block in the file, and a second one would replace it.
    if (!viewLinkSlot(1).object && viewLinkSlot(1).isEmpty() && file && isSet()) {
        std::uint32_t rows = 0, columns = 0;
        viewTileCounts(&rows, &columns);
        const std::int64_t size = viewPageBytes() * columns * rows;
        // A block's size is a 32-bit number, so a larger raster takes the same way out as a failed
        // allocation.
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
        // The allocation may have worked while the block's constructor reported a failure. The
        // block is not linked yet, so it has to be deleted here.
        if (statusFailed()) {
            openLevel();
            delete block;
            return;
        }
        // The link is set before the raster is written, so the record that goes out already refers
        // to the block.
        setLinkAt(1, block);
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

// Without a data block or a disk file nothing is read, yet the page still loses its blank mark.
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
            // The smaller of the two sizes is read, so the read neither runs into the next page in
            // the file nor past the end of the buffer.
            data_file_->read(viewPageFileOffset(page_ptr->viewPageNumber()),
                             std::min<std::int64_t>(viewPageBytes(), page_ptr->viewPageSize()), page_ptr->viewBuffer());
            if (statusFailed()) return;
        }
    }
    page_ptr->setBlank(FALSE);
}

// ---------------------------------------------------------------------------
// Pages

void RASTER::cleanup(std::int32_t priority) {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    // With a data block the cache may drop committed pages, because readPageBody can fetch them
    // again.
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
            // A page with a reference count above 0 keeps its buffer, since its holder may still
            // be using the bytes.
            if (page->isBlank() && page->viewBuffer() && page->viewReferenceCount() == 0) pool->freeBuffer(page);
        }
        if (statusFailed()) return;
    }
    for (std::int32_t i = 0; i < page_cache_->viewLayerLevelCount(); ++i) {
        page_cache_->viewLayerLevel(i)->evict(priority);
        if (statusFailed()) return;
    }
    if (PAGE_LIST_MGR* built = page_cache_->viewBuiltLevel()) built->evict(priority);
}

// This is more than a query: the list is obtained by committing the cache. Without a cache *pages
// is left as it was.
void RASTER::viewModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->commit(pages);
}

void RASTER::viewAllPages(PAGES** pages) { viewModifiedPages(pages); }

// ---------------------------------------------------------------------------
// Copies

void RASTER::duplicate(PIX_STORE** store_ptr) { _duplicateToScratch(store_ptr); }

// Gives the target the same geometry but copies no pixels. The body counts bytes and the target is
// given pixels, so 2560 bytes per row at 4 bytes per pixel become 640. A stored 0 bytes per pixel
// counts as 1, which keeps the division defined.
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
    // The first function makes an empty detached raster for the shared copying code; the second,
    // for further set-up of the copy, has nothing to do here.
    _duplicateForManager<RASTER>(
        manager, store_ptr, LOC_DUPLICATE,
        [] { return new (std::nothrow) RASTER(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)); },
        [](RASTER*) {});
}

// ---------------------------------------------------------------------------
// The factory

void registerPixStoreClasses() {
    // The factory finds these functions by class id, so they must be registered before an object
    // of either class is loaded from a file.
    PERS_CLASS_FACTORY::registerClass(
        RASTER::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) RASTER(ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PIX_STORE_LIST::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PIX_STORE_LIST(ic);
        });
}

void duplicateIntoRaster(PIX_STORE* source, PIX_STORE** store_ptr, const char* location) {
    ENGINE_ROUTINE;
    RASTER* copy =
        new (std::nothrow) RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // A step runs only if the one before it succeeded, so the single test below cleans up after
    // the constructor, the copying and the opening.
    if (!statusFailed()) copy->copyWholeFrom(source, 0);
    if (!statusFailed()) copy->open(FALSE);
    if (statusFailed()) {
        openLevel();
        delete copy;
        return;
    }
    *store_ptr = copy;
}
