// The kept rasters of graphics whose operations are pure pixel effects of
// what lies beneath them: a replay paints such a graphic's cache back instead
// of running its operations again.
//
// GRAPHIC_CACHE (in memory only): a plain store from the session's scratch
// manager placed at an origin in picture coordinates, and the generation
// before the last rebuild, kept for one step so that undo and redo can swap
// back.
//  1. A store spans (0, 0) to (width - 1, height - 1) in its own coordinates;
//     its picture box is that box moved by its origin.
//  2. `rebuild` moves the current generation into the previous slot (the
//     older one is dropped), makes a blank store for the box and sets both
//     flags; `commit` drops the previous generation; `swap` exchanges the
//     two while a previous one is kept; `revert` makes the previous one
//     current and drops the other.
//  3. `valid` is cleared by `clear` and by whoever learns that the graphic's
//     result changed; the cache never sets it except in `rebuild`.
//  4. Every store given up is taken off the scratch manager's list, reset
//     and deleted; nothing is ever released twice.
//
// GRAPHIC_CACHE_LIST: the caches not attached to a graphic at the moment
// (the picture's undo and redo hand caches between graphics and the list),
// owned by the list.
//
// Beside them, the two conversions a graphic makes between its cache and the
// raster it keeps in the picture file: a hard copy of the cache into a new
// RASTER_FILE, and a cache rebuilt from such a stored raster.
//
// Failures: 1 "The process has run out of virtual memory" when a store or a
// raster file cannot be made; the pixel stores' own failures are passed on.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class PERS_OBJECT;
class PERS_OBJECT_FILE;
class PIX_STORE;
class RASTER_FILE;

class GRAPHIC_CACHE {
public:
    // A cache keyed with the owner's entity id (the owner is a graphic); no
    // stores, origins 0, both flags clear.
    explicit GRAPHIC_CACHE(const PERS_OBJECT* owner);
    explicit GRAPHIC_CACHE(std::int32_t key) noexcept : key_(key) {}
    // clear().
    virtual ~GRAPHIC_CACHE();
    GRAPHIC_CACHE(const GRAPHIC_CACHE&) = delete;
    GRAPHIC_CACHE& operator=(const GRAPHIC_CACHE&) = delete;

    std::int32_t viewKey() const noexcept { return key_; }
    Boolean isValid() const noexcept { return valid_; }
    void setValid(Boolean valid) noexcept { valid_ = valid; }
    Boolean hasPrevious() const noexcept { return has_previous_; }
    LONG_POINT viewOrigin() const noexcept { return origin_; }
    PIX_STORE* viewPreviousStore() const noexcept { return previous_; }

    // The current store (null when empty).
    void viewStore(PIX_STORE** store) const noexcept { *store = current_; }
    // A new blank current store for box (picture coordinates) of the pixel
    // type and scale factor, placed at the box's top-left; the current store
    // becomes the previous one. An empty box leaves no current store. A
    // failure leaves no current store (the previous one is kept).
    void rebuild(const BBOX& box, Otype pixel_type, std::int32_t scale_factor);
    // Both stores dropped, both flags cleared.
    void clear() noexcept;
    // Box of src into the current store, each pixel landing at its own
    // position minus offset; nothing for an empty box or no store.
    void copyIn(PIX_STORE* src, const BBOX& box, const LONG_POINT& offset);
    // The part of the current store inside clip (picture coordinates) into
    // dst at its picture position; nothing when they do not meet.
    void paintInto(PIX_STORE* dst, const BBOX& clip);
    // The previous generation dropped.
    void commit() noexcept;
    // Current and previous exchanged (stores and origins) while a previous
    // generation is kept.
    void swap() noexcept;
    // swap(), then the previous generation dropped: the generation before
    // the last rebuild is current again. Without a previous one nothing
    // changes.
    void revert() noexcept;
    // The previous generation dropped and the level passed to the current
    // store's clean-up.
    void trim(std::int32_t level);
    void dropPrevious() noexcept;
    // The current store's picture box; empty (0, 0, -1, -1) without one.
    void viewBBox(BBOX* box) const;

private:
    static void releaseStore(PIX_STORE* store) noexcept;
    static BBOX storeBox(PIX_STORE* store, const LONG_POINT& origin);

    std::int32_t key_ = 0;
    PIX_STORE* current_ = nullptr;
    PIX_STORE* previous_ = nullptr;
    Boolean has_previous_ = FALSE;
    Boolean valid_ = FALSE;
    LONG_POINT origin_;
    LONG_POINT previous_origin_;
};

class GRAPHIC_CACHE_LIST : public LINKED_LIST {
public:
    GRAPHIC_CACHE_LIST() = default;
    // deleteAll().
    ~GRAPHIC_CACHE_LIST() override;

    void add(GRAPHIC_CACHE* cache) { addAtEnd(cache); }
    // The first cache carrying key, with the cursor on it (so that remove()
    // takes it out); not found: *is_found FALSE and *out untouched.
    void find(std::int32_t key, GRAPHIC_CACHE** out, Boolean* is_found);
    // swap() / revert() on every cache (the cursor kept).
    void swapAll();
    void revertAll();
    // Every cache removed and deleted.
    void deleteAll();
};

// What a graphic's cache update reads of its picture: whether it is in fast
// mode, the first box of its running replay, its box and its display store.
struct CACHE_PICTURE_VIEW {
    Boolean fast_mode = FALSE;
    BBOX replay_box;
    BBOX picture_box;
    PIX_STORE* display_store = nullptr;
};

// The cache update of a cacheable graphic once its extent for caching is
// known. The extent is clipped (in fast mode to the replay box, or to damage
// when use_damage_bbox is FALSE, *stored_box then emptied first), then to the
// picture's box; *stored_box := the clipped extent; *cache (made for owner
// when null) is rebuilt over it holding the display store's pixels, its
// top-left at the extent's. Answers the graphic's cache-valid flag: TRUE
// then. An unbounded or empty extent, no display store, or a failure
// (which stays reported; 1 when no cache could be made) delete *cache, null
// it and answer FALSE.
Boolean updateGraphicCache(GRAPHIC_CACHE** cache, const PERS_OBJECT* owner, const BBOX& extent, Boolean unbounded,
                           const CACHE_PICTURE_VIEW& picture, Boolean use_damage_bbox, const BBOX& damage,
                           BBOX* stored_box);

// A hard copy of the cache's current store in a new RASTER_FILE made in
// file (the page file of the picture), with the cache's picture box; *out is
// null and nothing is made when the cache has no store. On a failure the
// raster file is deleted and *out stays null.
void makeCacheHardCopy(const GRAPHIC_CACHE& cache, PERS_OBJECT_FILE* file, RASTER_FILE** out, BBOX* stored_box);

// A valid cache keyed with the owner's id holding the stored raster's
// pixels, placed at the stored box's top-left (where they were taken); null
// after a failure (reported). The caller keeps and releases the raster.
GRAPHIC_CACHE* cacheFromStoredRaster(const PERS_OBJECT* owner, PIX_STORE* stored, const BBOX& stored_box);
