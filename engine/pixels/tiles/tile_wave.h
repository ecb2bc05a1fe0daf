// TILE_WAVE: the walk of a tile-parallel pass, in waves of pinned tiles.
//
// A pass (an effect over a picture or a store, the rows an effect writes
// back, ...) hands its tiles to the walk through TILE_WAVE_PASS. The engine
// thread walks the tiles of a range in row-major order, in waves of at most
// waveSize tiles:
//  1. Before a wave: progress (done, total) is reported; a failure there (a
//     cancel) ends the walk, nothing of the wave touched. Then pinTile for
//     each tile of the wave in order, each into the slot of its place in the
//     wave (0 ..): the pass opens and pins every page the tile needs (the
//     previous versions its source reads, margins included; the page opened
//     for editing; the region mask) and builds every vector list, mask and
//     value the computation reads. A tile the pass has nothing to do for
//     answers false and takes no slot's work.
//  2. The workers (ENGINE_THREADS; at most `workers` of them, each with a
//     copy of the pass's effect of its own, numbered 0 ..) take the wave's
//     pinned tiles in tile order and computeTile each: they read and write
//     only what the slot pinned and their own scratch.
//  3. After the wave, on the engine thread, in tile order: keepTile for
//     every tile before the first that failed (composed for display,
//     released), then that failure is reported on the engine thread's stack
//     (the first in tile order, whichever worker met it and whenever) and
//     putBackTile for the failing tile and every later tile of the wave:
//     their pages are given back holding what they held before the pass.
//     The walk stops there.
// A failure of pinTile or keepTile (the engine thread's own) stops the walk
// the same way: the tiles of the wave not yet kept are put back (on a fresh
// level; the failure stays). So a failed pass leaves every tile before the
// failing one written and the failing tile and every later one as before,
// whatever the thread count and the wave size.
// A cancel (a failure of the progress report before a wave) is no failure
// of a tile: the walk asks the pass to put back every tile it kept
// (putBackKeptTiles, on a fresh level; the cancel stays reported), so that
// a cancelled pass leaves its target as it was.
//
// Overlapped waves: a pass that answers TRUE to overlapsWaves is walked in
// half waves (half the slots each, the first half's slots first), the
// engine thread pinning the tiles of the next half while the workers
// compute the tiles of the last; it keeps the computed half's tiles, then
// reports progress and starts the half it pinned, so that nothing is being
// computed while it keeps tiles or reports progress (a cancel there puts
// back the half pinned and never computed, then the kept tiles). The
// tiles, their order, what is kept and what is put back after a failure
// are the same as in whole waves: a failure of pinTile while the half
// before it computes is reported once that half's tiles are kept (or its
// own first failure instead, when it has one). Such a pass's pinTile and
// putBackTile may run while workers compute other slots: they touch no
// memory computeTile reads or writes but their own slot's, and the pages
// they pin into a shared view are pinned by count (PINNED_PIX_STORE).
//
// Wave sizes: 4 x the thread count (or the tiles per thread a pass asks
// for), fewer when the pages a wave pins would pass a quarter of the page
// budget; never fewer than one tile.
//
// WAVE_EDIT_TILE is the tile a pass writes: opened for editing on the engine
// thread together with its previous version (the source a pass computes
// from), and able to put itself back as it was before the pass.
// WAVE_BATCHES holds the vector lists of one tile's batches, which the
// engine thread builds before the wave and clears after it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"

class PIX_STORE;
class PIX_VEC_LIST;
class TILE;

// What a pass does with its tiles; see above for who calls what when.
class TILE_WAVE_PASS {
public:
    virtual ~TILE_WAVE_PASS() = default;
    // Engine thread. TRUE: the slot holds the tile's pinned pages and
    // lists. FALSE: nothing to do there (or a failure, left reported, with
    // the slot holding nothing).
    virtual bool pinTile(std::int32_t slot, std::int32_t row, std::int32_t column) = 0;
    // A worker. Failures are left on the worker's stack.
    virtual void computeTile(std::int32_t slot, std::int32_t worker) = 0;
    // Engine thread: the computed tile handed on; the slot is given back,
    // also when this fails.
    virtual void keepTile(std::int32_t slot) = 0;
    // Engine thread: the tile as it was before the pass, the slot given
    // back.
    virtual void putBackTile(std::int32_t slot) = 0;
    // Engine thread, before each wave: done of total tiles (the engine
    // host's progress count here); a failure (a cancel) stops the walk.
    virtual void reportProgress(std::int32_t done, std::int32_t total);
    // Engine thread, after a cancel: every tile kept so far as it was
    // before the pass (nothing here; see WAVE_KEPT_TILES).
    virtual void putBackKeptTiles() {}
    // TRUE: walked in overlapped half waves (see above).
    virtual bool overlapsWaves() const { return false; }
};

class TILE_WAVE {
public:
    // Tiles in a wave for that many threads, per_thread tiles each (at least
    // one), when pinning one tile costs tile_bytes of a page budget of
    // budget bytes (0 or less: no budget).
    static std::int32_t waveSize(std::int32_t threads, std::int64_t tile_bytes, std::int64_t budget,
                                 std::int32_t per_thread = 4) noexcept;
    // The page budget the passes hold their waves to (the engine host's
    // page pool's limit; 0 without one).
    static std::int64_t viewPageBudget() noexcept;
    // Walks the tiles of rows first_row .. last_row and columns
    // first_column .. last_column (none when either range is empty) as
    // above, in waves of wave_size tiles (the slots the pass holds), with
    // at most `workers` workers.
    static void walk(TILE_WAVE_PASS& pass, std::int32_t first_row, std::int32_t first_column, std::int32_t last_row,
                     std::int32_t last_column, std::int32_t workers, std::int32_t wave_size);
};

// A tile of a store opened for editing for one wave, with what puts it back.
// The tile before the pass is the store's current version; it is put back
// from the previous version when that is the very same page (the common
// case: a pass right after a commit), else from a copy taken when opening
// (a page edited since the commit, or a store that keeps no versions and
// edits its one page in place).
class WAVE_EDIT_TILE {
public:
    WAVE_EDIT_TILE() = default;
    ~WAVE_EDIT_TILE();
    WAVE_EDIT_TILE(const WAVE_EDIT_TILE&) = delete;
    WAVE_EDIT_TILE& operator=(const WAVE_EDIT_TILE&) = delete;

    // Engine thread: opens tile (row, column) of the store, its previous
    // version first, then the page for editing (whole: the caller writes
    // every stored pixel, or calls restore first; see
    // PIX_STORE::editWholeTile). FALSE after a failure, left reported, with
    // nothing held.
    bool open(PIX_STORE* store, std::int32_t row, std::int32_t column, bool whole);
    TILE* viewEditTile() const noexcept { return edit_; }
    TILE* viewPreviousTile() const noexcept { return previous_; }
    bool isOpen() const noexcept { return edit_ != nullptr; }
    // Any thread: the edit tile's page holds the tile as before the pass.
    void restore() noexcept;
    // Engine thread: both tiles given back (on a failure path too: the
    // failure pending stays).
    void release();
    // restore, then release.
    void putBack();
    // The copy of the tile before the pass, when it was taken (null when
    // the previous version is the tile before the pass), handed over with
    // its size; the next open takes a new one.
    std::unique_ptr<std::uint8_t[]> takeBefore(std::int64_t* size) noexcept;

private:
    PIX_STORE* store_ = nullptr;
    TILE* edit_ = nullptr;
    TILE* previous_ = nullptr;
    std::unique_ptr<std::uint8_t[]> before_;
    std::int64_t before_size_ = 0;
    bool has_before_ = false;
};

// The vector lists of one tile of a wave, one for each batch the tile's
// vectors come in; made when first needed (a bucket of bucket_bytes, as the
// list the pass would share otherwise) and kept for the next waves; when the
// batches go, their lists are kept (emptied, a few dozen at most) for the
// next pass.
// Engine thread, except that a worker may walk and write the lists' pixels.
class WAVE_BATCHES {
public:
    explicit WAVE_BATCHES(std::uint32_t bucket_bytes = 16384) noexcept : bucket_bytes_(bucket_bytes) {}
    ~WAVE_BATCHES();
    // The bucket of lists made from now on.
    void setBucketBytes(std::uint32_t bytes) noexcept { bucket_bytes_ = bytes; }
    WAVE_BATCHES(const WAVE_BATCHES&) = delete;
    WAVE_BATCHES& operator=(const WAVE_BATCHES&) = delete;

    // The next batch's list: empty, of the type and scale, its origin at
    // (x, y). Null after a failure (1 when no list can be made).
    PIX_VEC_LIST* next(Otype type, std::int32_t scale, std::int32_t x, std::int32_t y);
    // The last list handed out holds nothing: it is no batch.
    void dropLast();
    std::int32_t viewCount() const noexcept { return used_; }
    PIX_VEC_LIST* operator[](std::int32_t i) const noexcept { return lists_[i]; }
    // Every list emptied; no batch.
    void clear();

private:
    std::uint32_t bucket_bytes_;
    PIX_VEC_LIST** lists_ = nullptr;
    std::int32_t made_ = 0, room_ = 0, used_ = 0;
};

// The tiles a walk kept, for a cancelled pass to put back: their places,
// and a copy of the tile before the pass where its previous version is not
// it (WAVE_EDIT_TILE::takeBefore). Engine thread.
class WAVE_KEPT_TILES {
public:
    WAVE_KEPT_TILES() = default;
    ~WAVE_KEPT_TILES();
    WAVE_KEPT_TILES(const WAVE_KEPT_TILES&) = delete;
    WAVE_KEPT_TILES& operator=(const WAVE_KEPT_TILES&) = delete;

    // The tile (row, column), kept from the edit tile about to be released
    // (its copy, if any, moves here). Out of memory: 1.
    void note(std::int32_t row, std::int32_t column, WAVE_EDIT_TILE& edit);
    // Every tile noted put back in the store as it was before the pass:
    // opened for editing, written from its copy or its previous version,
    // handed to shown (for display), released; then none is noted. A
    // tile's failure is dropped and the next tile goes back all the same
    // (the caller runs this on a fresh level after the failure it reports).
    template <class SHOWN>
    void putBackAll(PIX_STORE* store, SHOWN shown) {
        for (std::int32_t i = count_ - 1; i >= 0; --i) {
            TILE* edit = putBack(store, entries_[i]);
            if (edit && !statusFailed()) shown(edit);
            release(store, edit);
            if (statusFailed()) clearError();
        }
        clear();
    }
    void clear() noexcept;
    std::int32_t viewCount() const noexcept { return count_; }

private:
    struct ENTRY {
        std::int32_t row = 0, column = 0;
        std::int64_t size = 0;
        std::uint8_t* before = nullptr;
    };
    TILE* putBack(PIX_STORE* store, const ENTRY& entry);
    void release(PIX_STORE* store, TILE* edit);

    ENTRY* entries_ = nullptr;
    std::int32_t count_ = 0, room_ = 0;
};
