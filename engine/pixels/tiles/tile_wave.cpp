/*
 * Runs tile passes on several threads while pinning, keeping and putting back stay on the calling
 * engine thread. A walk turns a linear tile index into row and column, lets the pass pin slots,
 * and has workers draw pinned slots from an atomic counter; a second atomic holds the lowest
 * failing index, which decides what is kept and what goes back. The tile and list helpers further
 * down serve a pass's own callbacks: one opens a page with what restores it, one remembers kept
 * tiles for a cancel, one recycles vector lists between waves and passes.
 */
#include "engine/pixels/tiles/tile_wave.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// The places named in failure reports. walkOverlapped reports under LOC_WALK too, as walk is its
// one caller.
constexpr const char* LOC_WALK = "TILE_WAVE::walk( TILE_WAVE_PASS&, long, long, long, long, long, long )";
constexpr const char* LOC_OPEN = "WAVE_EDIT_TILE::open( PIX_STORE *, long, long, bool )";
constexpr const char* LOC_NEXT = "WAVE_BATCHES::next( Otype, long, long, long )";

}  // namespace

// With no engine host this does nothing and leaves no failure, so the walk goes on. A cancel is
// seen through statusFailed() right after the call, not through a return value.
void TILE_WAVE_PASS::reportProgress(std::int32_t done, std::int32_t total) {
    if (ENGINE_HOST* host = engineHost()) host->progressReportCount(done, total);
}

// Threads times tiles per thread, capped so that one wave pins at most a quarter of the budget.
// With 8 threads, 4 per thread, 1 MiB tiles and a 64 MiB budget, 32 is cut to 64 / 4 / 1 = 16.
// With a 2 MiB budget the division gives 0 and the last line lifts it to 1, so a walk can still
// advance.
std::int32_t TILE_WAVE::waveSize(std::int32_t threads, std::int64_t tile_bytes, std::int64_t budget,
                                 std::int32_t per_thread) noexcept {
    // The product is taken in 64 bits, and counts below one are read as one.
    std::int64_t size = std::int64_t{std::max(per_thread, 1)} * std::max(threads, 1);
    if (budget > 0 && tile_bytes > 0) size = std::min(size, budget / 4 / tile_bytes);
    return static_cast<std::int32_t>(std::max<std::int64_t>(size, 1));
}

// A missing pool or a negative limit gives 0, which waveSize reads as no budget rather than as an
// empty one.
std::int64_t TILE_WAVE::viewPageBudget() noexcept {
    PAGE_POOL* pool = engineHostPool();
    return pool ? std::max<std::int64_t>(pool->viewLimit(), 0) : 0;
}

namespace {

// One half of the slots of an overlapped walk: the tiles it pinned, its
// batch and what the batch's workers share.
struct WAVE_HALF {
    std::int32_t base = 0;               // its first slot
    std::int32_t size = 0;               // its slots
    std::int32_t pinned = 0;             // slots holding tiles, in tile order
    std::int64_t first_tile = 0;         // the index of its first tile
    std::int32_t* active = nullptr;      // those slots
    TASK_FAILURE* failures = nullptr;    // each pinned tile's
    std::atomic<std::int32_t> next{0};   // the next pinned tile to compute
    // An index into active, not a slot number. It starts at the number of pinned tiles, meaning
    // none failed, and only goes down while the batch runs.
    std::atomic<std::int32_t> first_failed{0};
    ENGINE_TASK_BATCH batch;
};

// The tile walk in overlapped half waves (see the header).
void walkOverlapped(TILE_WAVE_PASS& pass, std::int32_t first_row, std::int32_t first_column, std::int32_t last_row,
                    std::int32_t last_column, std::int32_t workers, std::int32_t half_size) {
    ENGINE_ROUTINE;
    const std::int64_t columns = std::int64_t{last_column} - first_column + 1;
    const std::int64_t total = (std::int64_t{last_row} - first_row + 1) * columns;
    const auto slots = static_cast<std::size_t>(half_size) * 2;
    std::unique_ptr<std::int32_t[]> active(new (std::nothrow) std::int32_t[slots]);
    std::unique_ptr<TASK_FAILURE[]> failures(new (std::nothrow) TASK_FAILURE[slots]);
    if (!active || !failures) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WALK);
        return;
    }
    WAVE_HALF halves[2];
    for (std::int32_t k = 0; k < 2; ++k) {
        // The halves own disjoint slot ranges and disjoint parts of both arrays, so pinning one
        // half does not touch the entries the other half's workers read.
        halves[k].base = k * half_size;
        halves[k].size = half_size;
        halves[k].active = active.get() + k * half_size;
        halves[k].failures = failures.get() + k * half_size;
    }
    std::int64_t position = 0;  // the next tile to pin

    // The half's tiles from the index on put back, on a fresh level when a
    // failure is pending (their own failures are not reported).
    const auto putBackFrom = [&](WAVE_HALF& h, std::int32_t from) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        for (std::int32_t i = from; i < h.pinned; ++i) {
            pass.putBackTile(h.active[i]);
            if (statusFailed()) clearError();
        }
        // Emptied so that a second call for the same half puts nothing back twice.
        h.pinned = 0;
    };
    // The half's next tiles pinned; FALSE after a failure (left reported;
    // the tiles pinned before it stay the half's).
    const auto pinHalf = [&](WAVE_HALF& h) {
        h.pinned = 0;
        h.first_tile = position;
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(h.size, total - position));
        for (std::int32_t k = 0; k < count; ++k) {
            // Row-major order from a linear index: with first_row 2 and columns 5 to 7 there are 3
            // columns, so index 4 is row 2 + 4 / 3 = 3, column 5 + 4 % 3 = 6.
            const std::int64_t t = position + k;
            const auto row = static_cast<std::int32_t>(first_row + t / columns);
            const auto column = static_cast<std::int32_t>(first_column + t % columns);
            const bool holds = pass.pinTile(h.base + k, row, column);
            // The slot that failed is not yet in active and holds nothing, so putting back the
            // half covers just the slots pinned before it.
            if (statusFailed()) {
                position = total;
                return false;
            }
            // Slots with nothing to do are left out, so active may have gaps in slot numbers but
            // stays in tile order. Later steps index active, and a low index means an early tile.
            if (holds) h.active[h.pinned++] = h.base + k;
        }
        position += count;
        return true;
    };
    // The workers take the half's tiles in tile order; a tile after one that
    // failed is not computed (it is put back).
    const auto launch = [&](WAVE_HALF& h) {
        const std::int32_t n = h.pinned;
        if (n == 0) return;
        for (std::int32_t i = 0; i < n; ++i) h.failures[i] = TASK_FAILURE{};
        h.next.store(0, std::memory_order_relaxed);
        // Set before the batch starts; a value left from the half's previous batch would make
        // workers skip tiles.
        h.first_failed.store(n, std::memory_order_relaxed);
        // The tasks outlive this call, so the lambda copies the pointer and n instead of referring
        // to locals of launch.
        WAVE_HALF* half = &h;
        h.batch.start(
            std::min(workers, n),
            [&pass, half, n](std::int32_t worker) {
                for (;;) {
                    const std::int32_t i = half->next.fetch_add(1, std::memory_order_relaxed);
                    if (i >= n) return;
                    // Skipping is only for tiles after a known failure. As first_failed never
                    // rises during a batch, each tile before its final value has been computed,
                    // which finish relies on when it keeps them.
                    if (i > half->first_failed.load(std::memory_order_relaxed)) continue;
                    pass.computeTile(half->active[i], worker);
                    if (!statusFailed()) continue;
                    // The failure moves from the worker's stack to the tile's entry, so the worker
                    // can take its next tile with nothing pending and the engine thread can report
                    // it later.
                    half->failures[i].takeFromStack();
                    std::int32_t seen = half->first_failed.load(std::memory_order_relaxed);
                    // Lowers first_failed to i unless a smaller index is there already. With 6
                    // tiles, if 4 fails and then 2, the value goes 6, 4, 2; if 4 fails last it
                    // stays 2. A failed exchange reloads seen, so the test is made again against
                    // the newest value.
                    while (i < seen && !half->first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                    }
                }
            },
            nullptr);
    };
    // The half computed: its tiles kept in tile order up to its first
    // failure. FALSE when the walk stops there (the failure reported, the
    // rest of the half put back).
    const auto finish = [&](WAVE_HALF& h) {
        // The wait comes first: first_failed and failures are final only when the workers are
        // done.
        h.batch.wait();
        if (h.pinned == 0) return true;
        const std::int32_t failed_at = h.first_failed.load(std::memory_order_relaxed);
        for (std::int32_t i = 0; i < failed_at; ++i) {
            pass.keepTile(h.active[i]);
            if (statusFailed()) {
                // From i + 1, because keepTile gives its slot back even when it fails; putting
                // back tile i would release the slot twice.
                putBackFrom(h, i + 1);
                return false;
            }
        }
        if (failed_at < h.pinned) {
            // Reported before putting back, so that putBackFrom sees it pending and works on a
            // fresh level. The failing tile itself goes back too, hence failed_at and not
            // failed_at + 1.
            h.failures[failed_at].report();
            putBackFrom(h, failed_at);
            return false;
        }
        h.pinned = 0;
        return true;
    };
    // A cancel: the half pinned and every tile kept go back.
    const auto cancel = [&](WAVE_HALF& h) {
        ENGINE_ROUTINE;
        openLevel();
        putBackFrom(h, 0);
        pass.putBackKeptTiles();
    };

    WAVE_HALF* computing = &halves[0];
    WAVE_HALF* pinning = &halves[1];
    pass.reportProgress(0, static_cast<std::int32_t>(total));
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        pass.putBackKeptTiles();
        return;
    }
    if (!pinHalf(*computing)) return putBackFrom(*computing, 0);
    launch(*computing);
    for (;;) {
        // The next half pinned while the last is computed.
        TASK_FAILURE pin_failure;
        pinning->pinned = 0;
        // A pin failure is taken off the stack at once. Left pending, it would look to finish like
        // a failure of its first keepTile, and computed tiles that should be kept would go back.
        if (position < total && !pinHalf(*pinning)) pin_failure.takeFromStack();
        // The computed half comes earlier in tile order, so its failure wins and a pin failure set
        // aside is dropped with it.
        if (!finish(*computing)) return putBackFrom(*pinning, 0);
        if (pin_failure.failed()) {
            pin_failure.report();
            return putBackFrom(*pinning, 0);
        }
        // Both tests are needed: a half whose tiles all had nothing to do has no pinned slots, yet
        // tiles may remain. The walk then goes on, launch starts nothing, and finish returns TRUE
        // for that half next round.
        if (pinning->pinned == 0 && position >= total) return;
        pass.reportProgress(static_cast<std::int32_t>(pinning->first_tile), static_cast<std::int32_t>(total));
        if (statusFailed()) return cancel(*pinning);
        launch(*pinning);
        std::swap(computing, pinning);
    }
}

}  // namespace

void TILE_WAVE::walk(TILE_WAVE_PASS& pass, std::int32_t first_row, std::int32_t first_column, std::int32_t last_row,
                     std::int32_t last_column, std::int32_t workers, std::int32_t wave_size) {
    ENGINE_ROUTINE;
    ENGINE_THREAD_ONLY("TILE_WAVE::walk");
    if (last_row < first_row || last_column < first_column) return;
    wave_size = std::max(wave_size, 1);
    workers = std::max(workers, 1);
    // Overlapping needs at least one slot per half and more than one worker. An odd wave size
    // leaves one slot unused: 9 gives two halves of 4.
    if (pass.overlapsWaves() && wave_size >= 2 && workers > 1) {
        return walkOverlapped(pass, first_row, first_column, last_row, last_column, workers, wave_size / 2);
    }
    const std::int64_t columns = std::int64_t{last_column} - first_column + 1;
    const std::int64_t total = (std::int64_t{last_row} - first_row + 1) * columns;
    std::unique_ptr<std::int32_t[]> active(new (std::nothrow) std::int32_t[static_cast<std::size_t>(wave_size)]);
    std::unique_ptr<TASK_FAILURE[]> failures(new (std::nothrow) TASK_FAILURE[static_cast<std::size_t>(wave_size)]);
    if (!active || !failures) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WALK);
        return;
    }
    std::int32_t pinned = 0;
    // The wave's tiles from the index on put back, on a fresh level when a
    // failure is pending (their own failures are not reported).
    const auto putBackFrom = [&](std::int32_t from) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        for (std::int32_t i = from; i < pinned; ++i) {
            pass.putBackTile(active[i]);
            if (statusFailed()) clearError();
        }
    };
    for (std::int64_t first = 0; first < total; first += wave_size) {
        pass.reportProgress(static_cast<std::int32_t>(first), static_cast<std::int32_t>(total));
        if (statusFailed()) {
            // A cancel: what the walk kept goes back too.
            ENGINE_ROUTINE;
            openLevel();
            pass.putBackKeptTiles();
            return;
        }
        const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(wave_size, total - first));
        pinned = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int64_t t = first + k;
            const auto row = static_cast<std::int32_t>(first_row + t / columns);
            const auto column = static_cast<std::int32_t>(first_column + t % columns);
            const bool holds = pass.pinTile(k, row, column);
            // Earlier waves have been kept and stay so; only this wave's slots go back.
            if (statusFailed()) return putBackFrom(0);
            if (holds) active[pinned++] = k;
        }
        // With nothing pinned there is no task to run; the next wave still reports its progress.
        if (pinned == 0) continue;

        // The workers take the pinned tiles in tile order; a tile after one
        // that failed is not computed (it is put back).
        for (std::int32_t i = 0; i < pinned; ++i) failures[i] = TASK_FAILURE{};
        std::atomic<std::int32_t> next{0};
        std::atomic<std::int32_t> first_failed{pinned};
        const std::int32_t n = pinned;
        // Unlike a started batch, this call ends when the tasks have, so the lambda may refer to
        // the wave's locals and the results are read right below.
        ENGINE_THREADS::runTasks(
            std::min(workers, n),
            [&](std::int32_t worker) {
                for (;;) {
                    const std::int32_t i = next.fetch_add(1, std::memory_order_relaxed);
                    if (i >= n) return;
                    if (i > first_failed.load(std::memory_order_relaxed)) continue;
                    pass.computeTile(active[i], worker);
                    if (!statusFailed()) continue;
                    failures[i].takeFromStack();
                    std::int32_t seen = first_failed.load(std::memory_order_relaxed);
                    while (i < seen && !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                    }
                }
            },
            nullptr);

        const std::int32_t failed_at = first_failed.load(std::memory_order_relaxed);
        for (std::int32_t i = 0; i < failed_at; ++i) {
            pass.keepTile(active[i]);
            if (statusFailed()) return putBackFrom(i + 1);
        }
        if (failed_at < pinned) {
            failures[failed_at].report();
            return putBackFrom(failed_at);
        }
    }
}

// ---------------------------------------------------------------------------
// WAVE_EDIT_TILE

WAVE_EDIT_TILE::~WAVE_EDIT_TILE() {
    if (edit_ || previous_) release();
}

// A tile still held must be released before the next open, since both pointers are overwritten
// here. The order matters: the current content is compared and, if needed, copied before the page
// is opened for editing.
bool WAVE_EDIT_TILE::open(PIX_STORE* store, std::int32_t row, std::int32_t column, bool whole) {
    ENGINE_ROUTINE;
    store_ = store;
    has_before_ = false;
    store->viewPreviousTile(row, column, &previous_);
    if (statusFailed()) return false;
    // The tile as it is now: kept when it is not the previous version.
    TILE* current = nullptr;
    store->viewTile(row, column, &current);
    if (statusFailed()) {
        release();
        return false;
    }
    const PAGE* now = current->viewPage();
    // Compares page identity, not content. The same page means the previous version can serve as
    // the tile before the pass and no copy is made here.
    const bool keep_now = now != previous_->viewPage();
    const auto keep = [&](const PAGE* page) {
        const std::int64_t size = page->viewPageSize();
        // The buffer grows but does not shrink, so opening tiles of one size in turn allocates
        // once, until takeBefore hands the buffer away. before_size_ is thus its capacity and may
        // exceed the page, which is why the copies back take the smaller size.
        if (size > before_size_) {
            before_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
            before_size_ = before_ ? size : 0;
        }
        if (!before_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OPEN);
            return;
        }
        std::memcpy(before_.get(), page->viewBuffer(), static_cast<std::size_t>(size));
        has_before_ = true;
    };
    if (keep_now) keep(now);
    store->releaseTile(current);
    if (statusFailed()) {
        release();
        return false;
    }
    if (whole) {
        store->editWholeTile(row, column, &edit_);
    } else {
        store->_editTile(row, column, &edit_);
    }
    if (statusFailed()) {
        // Cleared so that release gives back only the previous version.
        edit_ = nullptr;
        release();
        return false;
    }
    // A store that edits its one version in place: the tile as it was is
    // copied before anything writes it.
    if (!has_before_ && edit_->viewPage() == previous_->viewPage()) keep(previous_->viewPage());
    if (statusFailed()) {
        release();
        return false;
    }
    return true;
}

// Prefers the copy and falls back on the previous version. It changes no member, so it can run
// more than once while the tile is open; with no tile open it does nothing.
void WAVE_EDIT_TILE::restore() noexcept {
    if (!edit_ || !previous_) return;
    PAGE* page = edit_->viewPage();
    if (!page || !page->viewBuffer()) return;
    const std::int64_t size = page->viewPageSize();
    if (has_before_) {
        std::memcpy(page->viewBuffer(), before_.get(), static_cast<std::size_t>(std::min(size, before_size_)));
        return;
    }
    const PAGE* from = previous_->viewPage();
    if (from == page || !from || !from->viewBuffer()) return;
    std::memcpy(page->viewBuffer(), from->viewBuffer(), static_cast<std::size_t>(std::min<std::int64_t>(size, from->viewPageSize())));
}

// The tiles are given back on a fresh level when a failure is pending. The pointers are cleared,
// so a second release or the destructor has nothing to give back, and the copy's buffer stays for
// the next open.
void WAVE_EDIT_TILE::release() {
    ENGINE_ROUTINE;
    if (!store_) return;
    if (statusFailed()) openLevel();
    if (edit_) store_->releaseTile(edit_);
    edit_ = nullptr;
    if (previous_) store_->releaseTile(previous_);
    previous_ = nullptr;
    has_before_ = false;
}

void WAVE_EDIT_TILE::putBack() {
    // Must come before release, which drops both pages and the mark that a copy exists.
    restore();
    release();
}

// Once the copy is gone, restore would write the previous version instead, so this is for a tile
// that is being kept. The zeroed size makes the next copy allocate a new buffer.
std::unique_ptr<std::uint8_t[]> WAVE_EDIT_TILE::takeBefore(std::int64_t* size) noexcept {
    *size = 0;
    if (!has_before_) return nullptr;
    has_before_ = false;
    *size = before_size_;
    before_size_ = 0;
    return std::move(before_);
}

// ---------------------------------------------------------------------------
// WAVE_KEPT_TILES

WAVE_KEPT_TILES::~WAVE_KEPT_TILES() {
    clear();
    delete[] entries_;
}

// Frees the copies but keeps the array for the next notes. Entries past count_ may still hold old
// pointers, which are never read before note overwrites them.
void WAVE_KEPT_TILES::clear() noexcept {
    for (std::int32_t i = 0; i < count_; ++i) delete[] entries_[i].before;
    count_ = 0;
}

// On a failure to grow, this returns before takeBefore, so the edit tile still owns its copy and
// can be put back. The room goes 64, 128, 256.
void WAVE_KEPT_TILES::note(std::int32_t row, std::int32_t column, WAVE_EDIT_TILE& edit) {
    ENGINE_ROUTINE;
    if (count_ == room_) {
        const std::int32_t room = std::max(room_ * 2, 64);
        auto* entries = new (std::nothrow) ENTRY[static_cast<std::size_t>(room)];
        if (!entries) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "WAVE_KEPT_TILES::note( long, long, WAVE_EDIT_TILE& )");
            return;
        }
        // A plain copy moves ownership of the copies to the new array; deleting the old array
        // frees the entries only, not what before points to.
        for (std::int32_t i = 0; i < count_; ++i) entries[i] = entries_[i];
        delete[] entries_;
        entries_ = entries;
        room_ = room;
    }
    ENTRY& e = entries_[count_++];
    e.row = row;
    e.column = column;
    // The size is written and the pointer taken in one call; without a copy they are 0 and null,
    // which putBack reads as use the previous version.
    e.before = edit.takeBefore(&e.size).release();
}

// Null only when opening fails. A later failure still returns the edit tile, with the failure
// pending, so that putBackAll skips shown but gives the tile back.
TILE* WAVE_KEPT_TILES::putBack(PIX_STORE* store, const ENTRY& entry) {
    ENGINE_ROUTINE;
    TILE* edit = nullptr;
    store->_editTile(entry.row, entry.column, &edit);
    if (statusFailed()) return nullptr;
    PAGE* page = edit->viewPage();
    if (entry.before) {
        std::memcpy(page->viewBuffer(), entry.before,
                    static_cast<std::size_t>(std::min<std::int64_t>(entry.size, page->viewPageSize())));
        return edit;
    }
    TILE* previous = nullptr;
    store->viewPreviousTile(entry.row, entry.column, &previous);
    if (statusFailed()) return edit;
    const PAGE* from = previous->viewPage();
    // When both are the same page there is nothing to copy, and memcpy must not be given
    // overlapping memory.
    if (from != page)
        std::memcpy(page->viewBuffer(), from->viewBuffer(),
                    static_cast<std::size_t>(std::min<std::int64_t>(page->viewPageSize(), from->viewPageSize())));
    store->releaseTile(previous);
    return edit;
}

void WAVE_KEPT_TILES::release(PIX_STORE* store, TILE* edit) {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (edit) store->releaseTile(edit);
}

// ---------------------------------------------------------------------------
// WAVE_BATCHES

namespace {

// Empty lists the batches of passes that ended gave back, for the next
// passes (a pass after a pass makes none); the engine thread's.
class SPARE_LISTS {
public:
    ~SPARE_LISTS() {
        for (std::int32_t i = 0; i < count_; ++i) delete lists_[i];
    }
    // An empty list of that bucket, null when none is kept.
    PIX_VEC_LIST* take(std::int64_t bucket_bytes) noexcept {
        for (std::int32_t i = count_ - 1; i >= 0; --i) {
            if (lists_[i]->viewBucketBytes() != bucket_bytes) continue;
            PIX_VEC_LIST* list = lists_[i];
            lists_[i] = lists_[--count_];
            return list;
        }
        return nullptr;
    }
    // Keeps the empty list, or deletes it when enough are kept.
    void give(PIX_VEC_LIST* list) {
        if (count_ < MAX) {
            lists_[count_++] = list;
        } else {
            delete list;
        }
    }

private:
    static constexpr std::int32_t MAX = 64;
    PIX_VEC_LIST* lists_[MAX] = {};
    std::int32_t count_ = 0;
};

// One store for all passes, built at first use. It has no lock, which is why only the engine
// thread may make or end batches.
SPARE_LISTS& spareLists() {
    static SPARE_LISTS spare;
    return spare;
}

}  // namespace

WAVE_BATCHES::~WAVE_BATCHES() {
    // On a fresh level: a failure pending (the pass's) stays as it is.
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    SPARE_LISTS& spare = spareLists();
    // Runs over all lists made, not just those in use. One that fails to clear is deleted instead
    // of being passed on to another pass.
    for (std::int32_t i = 0; i < made_; ++i) {
        lists_[i]->clear();
        if (statusFailed()) {
            clearError();
            delete lists_[i];
            continue;
        }
        spare.give(lists_[i]);
    }
    delete[] lists_;
}

// Keeps used_ <= made_ <= room_: the first used_ lists are the current batches, those up to made_
// are ready for reuse. Lists handed out earlier stay valid when the array grows, because only the
// pointers move.
PIX_VEC_LIST* WAVE_BATCHES::next(Otype type, std::int32_t scale, std::int32_t x, std::int32_t y) {
    ENGINE_ROUTINE;
    // A new list is made only when each one made is in use, so a changed bucket size does not
    // affect lists already here.
    if (used_ == made_) {
        if (made_ == room_) {
            const std::int32_t room = std::max(room_ * 2, 4);
            auto** lists = new (std::nothrow) PIX_VEC_LIST*[static_cast<std::size_t>(room)];
            if (!lists) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NEXT);
                return nullptr;
            }
            for (std::int32_t i = 0; i < made_; ++i) lists[i] = lists_[i];
            delete[] lists_;
            lists_ = lists;
            room_ = room;
        }
        // The bucket in bytes: a list of one-byte pixels of that many, kept
        // from an earlier pass when there is one.
        PIX_VEC_LIST* made = spareLists().take(bucket_bytes_);
        if (!made) made = new (std::nothrow) PIX_VEC_LIST(bucket_bytes_, GRAY8);
        if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NEXT);
        // A list may exist with a failure pending from its making; it is deleted rather than
        // stored.
        if (made && statusFailed()) {
            delete made;
            made = nullptr;
        }
        if (!made) return nullptr;
        lists_[made_++] = made;
    }
    PIX_VEC_LIST* list = lists_[used_];
    list->clear();
    list->setPixelType(type);
    if (statusFailed()) return nullptr;
    list->setScale(scale);
    list->setOrigin(x, y);
    // Counted only once the list is ready. After a failure it stays at the same place, and the
    // next call tries it again.
    ++used_;
    return list;
}

// The list stays made, so the following next hands out the same one; with no batch this does
// nothing.
void WAVE_BATCHES::dropLast() {
    if (used_ > 0) lists_[--used_]->clear();
}

void WAVE_BATCHES::clear() {
    ENGINE_ROUTINE;
    for (std::int32_t i = 0; i < used_; ++i) lists_[i]->clear();
    used_ = 0;
}
