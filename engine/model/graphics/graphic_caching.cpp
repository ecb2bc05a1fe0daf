// The cache operations of GRAPHIC: thin wrappers over GRAPHIC_CACHE and the
// update, hard-copy and stored-raster conversions of graphic_cache.h, fed
// with what the owning picture holds.
#include "engine/model/graphics/graphic.h"

#include "engine/model/graphics/graphic_cache.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/raster_file.h"

// Turns the raster kept in the picture file into a cache in memory. Once its pixels are copied the
// raster is unlinked and deleted; without a raster in the slot nothing changes.
void GRAPHIC::cacheStoredRaster() {
    ENGINE_ROUTINE;
    auto* raster = dynamic_cast<RASTER_FILE*>(viewLinkSlot(RASTER_LINK).object);
    if (!raster) return;
    // The cache goes where the pixels were taken: the stored box. A raster
    // whose size is not the stored box's (a damaged file) is dropped: the
    // graphic replays its ops instead.
    const BBOX stored_box = viewStoredRasterBox();
    BBOX raster_box;
    raster->viewBBox(&raster_box);
    // A failure here or in the conversion below returns before the raster is unlinked, so it stays
    // in place.
    if (statusFailed()) return;
    if (!stored_box.isEmpty() && raster_box.viewWidth() == stored_box.viewWidth() &&
        raster_box.viewHeight() == stored_box.viewHeight()) {
        GRAPHIC_CACHE* cache = cacheFromStoredRaster(this, raster, stored_box);
        if (statusFailed()) return;
        setCache(cache);
        cache_valid = cache ? TRUE : FALSE;
    }
    // Unlinked before it is deleted, so the slot does not point at a dead object.
    setLinkAt(RASTER_LINK, nullptr);
    delete raster;
}

void GRAPHIC::updateCache(PICTURE* picture, Boolean use_damage_bbox, const BBOX& damage) {
    if (!cacheable) return;
    ENGINE_ROUTINE;
    BBOX extent;
    Boolean unbounded = FALSE;
    viewCacheExtent(&extent, &unbounded);
    // If the extent cannot be worked out, the old cache and its flag are left as they are.
    if (statusFailed()) return;
    CACHE_PICTURE_VIEW view;
    // Without a picture the view keeps a null display store, which makes the update drop the cache
    // and answer FALSE.
    if (picture) {
        view.fast_mode = picture->isFastMode();
        picture->viewReplayBBox(&view.replay_box);
        picture->viewBBox(&view.picture_box);
        view.display_store = picture->viewDisplayStore();
    }
    // Starts from the box already stored, since the update leaves it untouched on some of its ways
    // out.
    BBOX stored = viewStoredRasterBox();
    cache_valid = updateGraphicCache(&cache_, this, extent, unbounded, view, use_damage_bbox, damage, &stored);
    setStoredRasterBox(stored);
}

// Clips to the replay box and does not look at cache_valid, so the caller decides whether the
// cache may be used.
void GRAPHIC::paintCache(PICTURE* picture) {
    if (!cache_ || !picture) return;
    BBOX box;
    picture->viewReplayBBox(&box);
    cache_->paintInto(picture->viewDisplayStore(), box);
}

void GRAPHIC::makeHardCopy(PICTURE* picture) { makeHardCopyIn(picture); }

void GRAPHIC::makeHardCopyIn(PERS_OBJECT_FILE* file) {
    ENGINE_ROUTINE;
    // The request is used up even when there is no valid cache to copy.
    hard_copy_requested = FALSE;
    if (!cache_ || !cache_valid || !cache_->isValid()) return;
    // The old raster goes before the new one is made, so a failure below leaves the link empty.
    if (PERS_OBJECT* old = viewLinkSlot(RASTER_LINK).object) {
        setLinkAt(RASTER_LINK, nullptr);
        delete old;
    }
    RASTER_FILE* raster = nullptr;
    BBOX stored = viewStoredRasterBox();
    makeCacheHardCopy(*cache_, file, &raster, &stored);
    if (statusFailed() || !raster) return;
    setLinkAt(RASTER_LINK, raster);
    setStoredRasterBox(stored);
}

void GRAPHIC::commitCache() {
    if (cache_) cache_->commit();
}

void GRAPHIC::adoptCache(GRAPHIC_CACHE_LIST* list) {
    if (!list) return;
    GRAPHIC_CACHE* found_cache = nullptr;
    Boolean found = FALSE;
    list->find(viewId(), &found_cache, &found);
    if (!found) return;
    // Takes out the cache on which find() left the cursor. No other list call may come between the
    // two, and from here the graphic, not the list, owns the cache.
    list->remove();
    setCache(found_cache);
    cache_valid = found_cache->isValid();
}

// The opposite of adoptCache(). The cache keeps its own valid flag while in the list, and
// adoptCache() reads cache_valid back from it.
void GRAPHIC::handOverCache(GRAPHIC_CACHE_LIST* list) {
    if (!cache_ || !list) return;
    list->add(cache_);
    cache_ = nullptr;
    cache_valid = FALSE;
}

// Empties the cache but keeps the object attached, so a later update can rebuild it.
void GRAPHIC::dropCache() noexcept {
    if (cache_) cache_->clear();
    markCacheStale();
}

void GRAPHIC::trimCache(std::int32_t level) {
    if (cache_) cache_->trim(level);
}

// A cacheable graphic is measured against its cache, because the cache may hold a clipped part of
// what the graphic draws: drawing over x 0 to 50 with a cache of x 0 to 40 answers FALSE. Other
// graphics are measured against the replay box.
Boolean GRAPHIC::isRenderedInside(PICTURE* picture) {
    ENGINE_ROUTINE;
    BBOX rendered, reference;
    viewRenderedBox(picture, &rendered);
    if (statusFailed()) return FALSE;
    if (cacheable && cache_) cache_->viewBBox(&reference);
    else if (picture) picture->viewReplayBBox(&reference);
    return rendered.left >= reference.left && rendered.top >= reference.top && rendered.right <= reference.right &&
                   rendered.bottom <= reference.bottom
               ? TRUE
               : FALSE;
}
