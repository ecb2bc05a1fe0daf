/*
 * Implements a store whose pixels exist only in its page cache. Creation fetches a cache under a
 * unique name; pages are then filled one at a time by readPageBody when a view or edit first
 * reaches them, from a source store, a fill pixel or zeros. Commit settles the edits inside the
 * cache instead of writing them out. The open count decides whether the store has pixel data and
 * may roll back, while the cache itself lasts until freeData, a new creation or the destructor.
 */
#include "engine/pixels/store/fast_raster.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster_file.h"

namespace {

constexpr const char* LOC_CREATE =
    "FAST_RASTER::__create( u_int, u_int, Otype, u_int, u_int,\t\t\t\t\tu_int, BBOX, u_int, char * )";
constexpr const char* LOC_DUPLICATE = "FAST_RASTER::duplicate( PIX_STORE ** )";
constexpr const char* LOC_DUPLICATE_MGR = "FAST_RASTER::duplicate( OP_RASTER_MGR *, PIX_STORE ** )";
constexpr const char* LOC_ROLLBACK = "FAST_RASTER::rollback( )";

// The cache keys of this process's fast rasters: names, never files.
std::string nextCacheName() {
    // The cache is looked up by its key, so each store needs a name of its own. The atomic
    // increment keeps names distinct between threads; the first is "fast_raster:1".
    static std::atomic<std::uint64_t> counter{0};
    return "fast_raster:" + std::to_string(++counter);
}

}  // namespace

FAST_RASTER::FAST_RASTER() : CACHED_PIX_STORE(ImplConstr::detached(0, 4, 4)) {}

FAST_RASTER* FAST_RASTER::make(const char* location) {
    auto* store = new (std::nothrow) FAST_RASTER();
    // The constructor's own failure is cleared here so that the out-of-memory report below takes
    // its place.
    if (store && statusFailed()) {
        delete store;
        store = nullptr;
        clearError();
    }
    if (!store) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return store;
}

FAST_RASTER* FAST_RASTER::makeReducedView(PIX_STORE* source, std::int32_t scale, const char* location) {
    ENGINE_ROUTINE;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    std::uint32_t width = 0, height = 0;
    source->viewSize(&width, &height);
    Otype type = GRAY8;
    source->viewPixelType(&type);
    // The source's properties are read before the view is allocated, so a failure up to here has
    // nothing to free.
    if (statusFailed()) return nullptr;
    auto* view = new (std::nothrow) FAST_RASTER(source);
    if (!view) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // No pixels are read from the source yet: the null fill pixel and the source given to the
    // constructor leave that to readPageBody. The width and height are the source's own, and the
    // scale is passed beside them.
    view->createWithColor(width, height, type, resolution, nullptr, PIX_STORE_DEFAULT_TILE_SIDE,
                          PIX_STORE_DEFAULT_TILE_SIDE, scale, 0);
    if (statusFailed()) {
        discardView(view);
        return nullptr;
    }
    return view;
}

void FAST_RASTER::discardView(FAST_RASTER* view) noexcept {
    if (!view) return;
    view->_resetGeometry();
    delete view;
}

FAST_RASTER::FAST_RASTER(PIX_STORE* source) : CACHED_PIX_STORE(ImplConstr::detached(0, 4, 4)), source_(source) {}

FAST_RASTER::~FAST_RASTER() {
    ENGINE_ROUTINE;
    // A failure already pending gets a level of its own, so releasing the cache starts with a
    // clear status and the clearError below drops only a failure of the release.
    if (statusFailed()) openLevel();
    releasePageCache(false);
    if (statusFailed()) clearError();
}

void FAST_RASTER::__create(std::uint32_t, std::uint32_t, Otype, std::uint32_t tile_row_bytes,
                           std::uint32_t tile_height, std::uint32_t, BBOX, float resolution,
                           const std::uint8_t* fill_pixel, std::int32_t, Boolean) {
    ENGINE_ROUTINE;
    // The base has set type, scale and grid.
    resolution_ = resolution;
    setFillPixel(fill_pixel);
    // Multiplied in 64 bits: 70000 bytes by 70000 rows would overflow 32. fetchPageCache refuses
    // sizes outside 1 .. 2^31 - 1, so the narrowing into page_size_ after it loses nothing.
    const std::int64_t page_bytes = std::int64_t{tile_row_bytes} * tile_height;
    // A store created a second time gives back its earlier cache first; otherwise that reference
    // would be lost when the new cache is fetched.
    releasePageCache(false);
    if (statusFailed()) return;
    const std::string name = nextCacheName();
    VL_PATH path(name.c_str());
    Q418_FILE_KEY key;
    key.setPath(&path);
    if (statusFailed()) return;
    fetchPageCache(&key, page_bytes, LOC_CREATE);
    if (statusFailed()) return;
    page_size_ = static_cast<std::int32_t>(page_bytes);
    page_cache_->setKeepUnchanged(TRUE);
    // Set last, so a creation that failed on the way does not make the store count as open.
    open_count_ = 1;
}

void FAST_RASTER::close(Boolean) {
    // The count stops at 0, and reaching 0 frees no pages: open or acquire can raise it again with
    // the cache still there.
    if (open_count_ > 0) --open_count_;
}

void FAST_RASTER::freeData() {
    ENGINE_ROUTINE;
    releasePageCache(false);
    // If the cache cannot be released, the base data and the open count stay as they were.
    if (statusFailed()) return;
    PIX_STORE::freeData();
    open_count_ = 0;
}

void FAST_RASTER::readPageBody(PAGE* page_ptr) {
    ENGINE_ROUTINE;
    // A page may arrive without memory; the pool supplies the buffer before anything is written to
    // it.
    if (!page_ptr->viewBuffer()) {
        if (PAGE_POOL* pool = engineHostPool()) pool->allocate(page_ptr);
        if (statusFailed()) return;
    }
    // The smaller of the two sizes bounds the writes below. The floor of 0 keeps a negative size
    // from turning into a huge unsigned one.
    const std::size_t size = static_cast<std::size_t>(std::max(std::min(page_size_, page_ptr->viewPageSize()), 0));
    const std::uint8_t* fill = viewFillPixel();
    if (source_) {
        std::uint32_t tw = 0, th = 0;
        viewTileSize(&tw, &th);
        // The source writes the page in this store's tile size and scale. If it fails, the return
        // below leaves the page marked blank, so it does not pass for a filled one.
        source_->readPageBodyFromFile(page_ptr, static_cast<std::int32_t>(scaleFactor()), tw, th);
        if (statusFailed()) return;
    } else if (fill) {
        const Otype type = pixelType();
        // A type outside the table gives 0 bytes per pixel, which makes the loop count 0 and
        // avoids a division by zero. With 4-byte pixels, a 4096-byte page takes 1024 copies of the
        // fill pixel.
        const std::size_t b = type >= 0 && type <= HSVA8 ? static_cast<std::size_t>(pixBytesPerPixel[type]) : 0;
        char* at = page_ptr->viewBuffer();
        for (std::size_t k = 0, n = b > 0 ? size / b : 0; k < n; ++k, at += b) std::memcpy(at, fill, b);
    } else {
        std::memset(page_ptr->viewBuffer(), 0, size);
    }
    page_ptr->setCommitStamp(1);
    page_ptr->setBlank(FALSE);
}

void FAST_RASTER::editPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (!page_cache_) return PIX_STORE::editPage(page_number, page_ptr);
    // The page is held in a local, so the caller's pointer is written only after every step has
    // succeeded.
    PAGE* page = nullptr;
    page_cache_->editPage(page_number, &page);
    if (statusFailed()) return;
    const bool filled = readIfNeeded(page);
    // readIfNeeded has already given the page back when its fill failed, so it must not be freed
    // again here.
    if (statusFailed()) return;
    // This must happen before the page is handed out, because the caller then changes its pixels.
    // Pages that were already filled skip it, as they may hold edits.
    if (filled && keep_filled_) {
        // The filled page is also the page's unchanged version.
        page_cache_->addUnmodPage(page);
        if (statusFailed()) {
            // The new level lets freePage run without the pending failure in its way, and that
            // failure is kept for the caller.
            openLevel();
            page_cache_->freePage(page);
            return;
        }
    }
    *page_ptr = page;
}

void FAST_RASTER::commit() {
    ENGINE_ROUTINE;
    if (!page_cache_) return;
    page_cache_->commit(nullptr);
    if (statusFailed()) return;
    // Nothing is written anywhere: the folded pages are the unchanged level.
    page_cache_->settleCommitted(0);
}

void FAST_RASTER::viewModifiedPages(PAGES** pages) {
    // Without a cache the caller's page list is left untouched.
    if (page_cache_) stepPages(pages);
}

void FAST_RASTER::rollback() {
    if (open_count_ <= 0) {
        printWarning(LOC_ROLLBACK, "File is not open");
        return;
    }
    CACHED_PIX_STORE::rollback();
}

void FAST_RASTER::cleanup(std::int32_t priority) {
    ENGINE_ROUTINE;
    if (page_cache_) page_cache_->cleanup(priority);
}

// ---------------------------------------------------------------------------
// Copies

void FAST_RASTER::duplicate(PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    *store_ptr = nullptr;
    auto* copy = new (std::nothrow) FAST_RASTER();
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE);
        return;
    }
    // This copy takes the pixels over at once and has no source store, unlike the copy made for a
    // manager, which keeps reading from this store.
    if (!statusFailed()) copy->copyWholeFrom(this, 0);
    if (!statusFailed()) copy->open(FALSE);
    if (statusFailed()) {
        // The level is opened before the delete so that the copy's destructor does not disturb the
        // failure being reported.
        openLevel();
        delete copy;
        return;
    }
    *store_ptr = copy;
}

void FAST_RASTER::duplicate(OP_RASTER_MGR*, PIX_STORE* store) { _createShapeOf(store, resolution_); }

void FAST_RASTER::duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    if (!manager) {
        duplicate(store_ptr);
        return;
    }
    *store_ptr = nullptr;
    // Without an engine host the file is null, and the copy is still made.
    PERS_OBJECT_FILE* file = engineHost() ? engineHost()->viewObjectFileOf(manager) : nullptr;
    // Its pages are read from this store on demand.
    auto* copy = new (std::nothrow)
        RASTER_FILE(this, file, ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE_MGR);
        return;
    }
    // Gives the copy its shape and resolution only once its constructor has succeeded. This store
    // has to outlive the copy's on-demand reads.
    if (!statusFailed()) duplicate(manager, copy);
    if (statusFailed()) {
        openLevel();
        delete copy;
        return;
    }
    *store_ptr = copy;
}
