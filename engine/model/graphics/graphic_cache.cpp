/*
 * Keeps the rendered pixels of a graphic in scratch stores, so that they can be painted back,
 * exchanged with the generation before, or saved as a raster. An update clips the graphic's
 * extent, rebuilds the cache over what is left and then copies the display store's pixels in, so
 * rebuild has to come before copyIn. The stores use coordinates starting at zero while callers
 * speak in picture coordinates, and the origin kept beside each store links the two. Failures
 * travel through the shared status stack, which is why calls are followed by a status test before
 * their result is used.
 */
#include "engine/model/graphics/graphic_cache.h"

#include <new>

#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/store/raster_file.h"

namespace {

constexpr const char* LOC_REBUILD = "GRAPHIC_CACHE::rebuild( const BBOX&, Otype, long )";
constexpr const char* LOC_UPDATE =
    "GRAPHIC::updateCache( PICTURE *picture_ptr, Boolean use_damage_bbox, const BBOX& )";
constexpr const char* LOC_HARD_COPY = "GRAPHIC::makeHardCopy( PICTURE *picture_ptr )";
constexpr const char* LOC_FROM_STORED = "GRAPHIC::GRAPHIC( )";

}  // namespace

// ---------------------------------------------------------------------------
// GRAPHIC_CACHE

GRAPHIC_CACHE::GRAPHIC_CACHE(const PERS_OBJECT* owner) : key_(owner ? owner->viewId() : 0) {}

GRAPHIC_CACHE::~GRAPHIC_CACHE() { clear(); }

// Gives one store back: the host takes it off its list first and the store is deleted last, so the
// host is not left listing a dead pointer. Callers null their own pointer before calling, and a
// null store is accepted.
void GRAPHIC_CACHE::releaseStore(PIX_STORE* store) noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    // Callers may arrive here with a failure already reported, as updateGraphicCache does through
    // its drop path. A level is opened for that case before the host and the store are called.
    if (statusFailed()) openLevel();
    if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(store);
    store->_resetGeometry();
    delete store;
    // A failure while giving the store back is not the caller's.
    if (statusFailed()) clearError();
}

BBOX GRAPHIC_CACHE::storeBox(PIX_STORE* store, const LONG_POINT& origin) {
    BBOX box;
    store->viewBBox(&box);
    // An empty store box is answered as a plain empty box, unmoved, so that an origin of (100, 50)
    // cannot turn it into an odd box elsewhere.
    if (box.isEmpty()) return BBOX();
    return box.movedBy(origin.x, origin.y);
}

void GRAPHIC_CACHE::rebuild(const BBOX& box, Otype pixel_type, std::int32_t scale_factor) {
    ENGINE_ROUTINE;
    // The older generation goes first, because the previous slot holds one store and the
    // assignment below would lose the pointer to it.
    dropPrevious();
    previous_ = current_;
    previous_origin_ = origin_;
    current_ = nullptr;
    origin_ = LONG_POINT(box.left, box.top);
    // Raised even when there was no current store. After a first rebuild the previous generation
    // is therefore "no store", and swap() or revert() can go back to that, which a test of
    // previous_ for null could not express.
    has_previous_ = TRUE;
    valid_ = TRUE;
    if (box.isEmpty()) return;
    PIX_STORE* store = nullptr;
    if (PIXELS_HOST* host = pixelsHost()) host->newScratchStore(&store);
    // From here on a failure returns with current_ null and the old generation in the previous
    // slot, so revert() can still bring it back.
    if (statusFailed()) return;
    if (!store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REBUILD);
        return;
    }
    // Box edges are inclusive, hence the + 1: left 10 and right 29 give a width of 20. The
    // subtraction is done in 64 bits because edges far apart on both sides of zero could overflow
    // 32.
    const std::int64_t width = std::int64_t{box.right} - box.left + 1;
    const std::int64_t height = std::int64_t{box.bottom} - box.top + 1;
    store->createWithColor(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixel_type, 72.0f,
                           nullptr, PIX_STORE_DEFAULT_TILE_SIDE, PIX_STORE_DEFAULT_TILE_SIDE,
                           scale_factor < 1 ? 1 : scale_factor, 0);
    if (statusFailed()) {
        releaseStore(store);
        return;
    }
    current_ = store;
}

// Unlike commit() this gives up the current store too, but the object and its key stay usable, and
// a later rebuild() fills it again.
void GRAPHIC_CACHE::clear() noexcept {
    PIX_STORE* store = current_;
    current_ = nullptr;
    releaseStore(store);
    dropPrevious();
    has_previous_ = FALSE;
    valid_ = FALSE;
}

void GRAPHIC_CACHE::copyIn(PIX_STORE* src, const BBOX& box, const LONG_POINT& offset) {
    ENGINE_ROUTINE;
    if (box.isEmpty() || !current_ || !src) return;
    LONG_POINT at = offset;
    current_->copyFrom(src, box, at, -1.0f, -1, -1, 0);
}

// Example: a 20 by 10 store at origin (100, 50) with a clip of x 110 to 200 and y 50 to 55 meets
// it in x 110 to 119, y 50 to 55. In store coordinates that is x 10 to 19, y 0 to 5, and the
// negated origin puts it back at 110 and 50.
void GRAPHIC_CACHE::paintInto(PIX_STORE* dst, const BBOX& clip) {
    ENGINE_ROUTINE;
    if (!current_ || !dst) return;
    BBOX part;
    storeBox(current_, origin_).intersect(clip, part);
    if (part.isEmpty()) return;
    // The part in the store's own coordinates, each pixel landing at its
    // position plus the origin.
    LONG_POINT at(-origin_.x, -origin_.y);
    dst->copyFrom(current_, part.movedBy(-origin_.x, -origin_.y), at, -1.0f, -1, -1, 0);
}

void GRAPHIC_CACHE::commit() noexcept {
    dropPrevious();
    has_previous_ = FALSE;
}

// The flag stays raised, so a second swap() undoes the first, as undo followed by redo needs. The
// valid flag belongs to the cache as a whole and is not exchanged.
void GRAPHIC_CACHE::swap() noexcept {
    if (!has_previous_) return;
    PIX_STORE* store = current_;
    current_ = previous_;
    previous_ = store;
    const LONG_POINT origin = origin_;
    origin_ = previous_origin_;
    previous_origin_ = origin;
}

void GRAPHIC_CACHE::revert() noexcept {
    if (!has_previous_) return;
    swap();
    dropPrevious();
    has_previous_ = FALSE;
}

void GRAPHIC_CACHE::trim(std::int32_t level) {
    ENGINE_ROUTINE;
    dropPrevious();
    if (current_) current_->cleanup(level);
}

// Leaves has_previous_ to the callers: commit(), revert() and clear() lower it afterwards, and
// rebuild() raises it.
void GRAPHIC_CACHE::dropPrevious() noexcept {
    PIX_STORE* store = previous_;
    previous_ = nullptr;
    previous_origin_ = LONG_POINT();
    releaseStore(store);
}

void GRAPHIC_CACHE::viewBBox(BBOX* box) const {
    *box = current_ ? storeBox(current_, origin_) : BBOX();
}

// ---------------------------------------------------------------------------
// GRAPHIC_CACHE_LIST

GRAPHIC_CACHE_LIST::~GRAPHIC_CACHE_LIST() { deleteAll(); }

void GRAPHIC_CACHE_LIST::find(std::int32_t key, GRAPHIC_CACHE** out, Boolean* is_found) {
    *is_found = FALSE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) {
        auto* cache = static_cast<GRAPHIC_CACHE*>(member);
        if (cache->viewKey() == key) {
            *out = cache;
            *is_found = TRUE;
            // Returning from inside the loop leaves the cursor on the match. Saving and restoring
            // the cursor, as swapAll() does, would break adoptCache(), which calls remove() right
            // after this.
            return;
        }
    }
}

void GRAPHIC_CACHE_LIST::swapAll() {
    pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) static_cast<GRAPHIC_CACHE*>(member)->swap();
    popCursor();
}

void GRAPHIC_CACHE_LIST::revertAll() {
    pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found; viewNext(&member, &found)) static_cast<GRAPHIC_CACHE*>(member)->revert();
    popCursor();
}

void GRAPHIC_CACHE_LIST::deleteAll() {
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // Starts again from the first member each round, because the member just visited has been
    // removed and deleted and cannot lead to a next one.
    for (viewFirst(&member, &found); found; viewFirst(&member, &found)) {
        remove();
        // The list holds untyped pointers, so this cast is what makes the destructor run and
        // release the stores. Anything else put into the list would break it.
        delete static_cast<GRAPHIC_CACHE*>(member);
    }
    removeAll();
}

// ---------------------------------------------------------------------------
// Stored rasters

Boolean updateGraphicCache(GRAPHIC_CACHE** cache, const PERS_OBJECT* owner, const BBOX& extent, Boolean unbounded,
                           const CACHE_PICTURE_VIEW& picture, Boolean use_damage_bbox, const BBOX& damage,
                           BBOX* stored_box) {
    ENGINE_ROUTINE;
    // The common way out when no cache can be kept. It deletes the whole cache, the previous
    // generation included, so nothing is left to swap back to.
    auto drop = [&] {
        if (statusFailed()) openLevel();
        delete *cache;
        *cache = nullptr;
        return FALSE;
    };
    if (unbounded || extent.isEmpty()) return drop();
    BBOX area = extent;
    if (picture.fast_mode) {
        if (use_damage_bbox) {
            area.intersect(picture.replay_box, area);
        } else {
            area.intersect(damage, area);
            *stored_box = BBOX();
        }
    }
    // Example across x: an extent of 0 to 99, damage of 20 to 149 in fast mode and a picture of 0
    // to 79 leave 20 to 79.
    area.intersect(picture.picture_box, area);
    // Without the replayed pixels a cache would hold blank ones.
    if (area.isEmpty() || !picture.display_store) return drop();
    *stored_box = area;
    if (!*cache) {
        *cache = new (std::nothrow) GRAPHIC_CACHE(owner);
        if (!*cache) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE);
            return FALSE;
        }
    }
    PIX_STORE* display = picture.display_store;
    (*cache)->rebuild(area, display->pixelType(), static_cast<std::int32_t>(display->scaleFactor()));
    // The offset is the area's own corner, so the pixel at (area.left, area.top) lands at (0, 0)
    // of the new store. The copy is skipped if rebuild failed, and the test below catches a
    // failure of either step.
    if (!statusFailed()) (*cache)->copyIn(display, area, LONG_POINT(area.left, area.top));
    if (statusFailed()) return drop();
    return TRUE;
}

void makeCacheHardCopy(const GRAPHIC_CACHE& cache, PERS_OBJECT_FILE* file, RASTER_FILE** out, BBOX* stored_box) {
    ENGINE_ROUTINE;
    *out = nullptr;
    PIX_STORE* store = nullptr;
    cache.viewStore(&store);
    if (!store) return;
    auto* raster = new (std::nothrow) RASTER_FILE(Boolean{TRUE}, file,
                                                  ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE,
                                                                       RASTER_FILE::LINK_SIZE));
    // The constructor can fail through the status stack and still yield an object. Such an object
    // is deleted and its error replaced by the out-of-memory one below.
    if (raster && statusFailed()) {
        delete raster;
        raster = nullptr;
        clearError();
    }
    if (!raster) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_HARD_COPY);
        return;
    }
    raster->copyWholeFrom(store, 0);
    if (statusFailed()) {
        openLevel();
        delete raster;
        return;
    }
    // Written after the copy has succeeded, so on a failure the caller's box keeps its value.
    cache.viewBBox(stored_box);
    *out = raster;
}

GRAPHIC_CACHE* cacheFromStoredRaster(const PERS_OBJECT* owner, PIX_STORE* stored, const BBOX& stored_box) {
    ENGINE_ROUTINE;
    auto* cache = new (std::nothrow) GRAPHIC_CACHE(owner);
    if (!cache) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_STORED);
        return nullptr;
    }
    // The raster's pixels start at (0, 0), so the stored box is shifted there: x 30 to 49 becomes
    // 0 to 19, the same 20 columns that rebuild() makes.
    const BBOX size(0, 0, stored_box.right - stored_box.left, stored_box.bottom - stored_box.top);
    cache->rebuild(stored_box, stored->pixelType(), 1);
    if (!statusFailed()) cache->copyIn(stored, size, LONG_POINT(0, 0));
    if (statusFailed()) {
        delete cache;
        return nullptr;
    }
    // rebuild() has recorded an empty previous generation for this new cache. Dropping it keeps a
    // later swap() from exchanging the loaded pixels for no store.
    cache->commit();
    cache->setValid(TRUE);
    return cache;
}
