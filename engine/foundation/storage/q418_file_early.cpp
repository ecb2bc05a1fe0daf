// Early writes of Q418_FILE: new pages written past the committed end before
// the commit.
//
// Making a large container new used to fill every page in memory, then copy
// all of them to the file in the commit, then wait for the device: three
// passes one after the other, and fresh memory touched for every page. A new
// page lies past the container's committed end, where the bytes belong to no
// committed state; so an editor writes it there as soon as its last holder
// gives it back (from EARLY_WRITE_DISTANCE past the end on), the page gives
// its buffer back to the pool at once (the next new page takes it warm; the
// page reads its bytes back from the file when wanted again), and every few
// MiB the device is asked to start writing back. The kernel's copy overlaps
// the making of the next pages, the commit's syncs find most bytes on the
// device already, and the commit skips the pages whose bytes the file holds.
//
// Pages given back one after the other wait in a run (up to EARLY_RUN_PAGES
// of consecutive numbers, 512 KiB of 16 KiB pages, each kept by the
// reference its last holder gave back) and go to the file together, in one
// gathered write: fewer system calls, and a file written in large pieces
// reads back faster from the system's cache. The run is written when it is
// full, when a page that does not extend it is given back, and before
// anything else the container does that could see, hand out, change,
// commit, roll back, copy, rekey or close its pages (writeEarlyRun at the
// top of each such entry point; a page of the run asked for again is handed
// out after the run is written, as any page written early). Until then the
// run's pages are simply held pages: the pool's write-back of unheld pages
// (writeModifiedPages, asked for in the middle of page work) leaves them be.
//
// Why this keeps every state whole:
//   - only a container that has its disk file to itself writes early (base 0,
//     the last container of the file, no fixed length, plain pages): nothing
//     else lives past its end. A source (whose data area the commit copies
//     in), soft editing and readers never write early;
//   - the commit's marker protocol and its syncs are unchanged: until its
//     commit point the header's page count says the old count, and bytes past
//     the old end are no part of the old state whether or not they reached
//     the device. The journal keeps none of them: a crash, a failed commit or
//     a rollback leaves the old state byte for byte up to its end, the file
//     perhaps longer (the commit never writes the places of pages whose early
//     bytes it skips, so a failed commit leaves them for the retry);
//   - an editor reads nothing past its committed end but a page's own early
//     bytes (readableEnd), and a commit writes zeros at the places of the new
//     pages it takes in without writing or skipping them (clearStalePages): a
//     reserved page reads as zeros, never as bytes left by an early write of
//     a page since dropped, an undone step or a crash;
//   - a page is written early at most once per number between two commits,
//     and its mark is good only while the number's entry holds it: the
//     container takes the mark from a page it hands out for change (after
//     reading it, so that a page without bytes reads its early ones), and any
//     other write at its place (a commit, a write-back, a source copied in)
//     spoils the entry, so that the page is written again by the commit;
//   - what would take early bytes away from a page that dropped its own (a
//     source copied over them, another disk file, the built level, which
//     outlives commits) reads those pages back first (restoreEarlyPages).
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/q418_file.h"
#include "platform/file_io.h"

namespace {

// Marks that no page holds: the entry's early bytes were overwritten.
constexpr std::uint64_t EARLY_SPOILED = std::numeric_limits<std::uint64_t>::max();
// The device is asked to start writing back every this many bytes written
// early: large enough for long runs on the device, small enough that the
// commit's sync finds little left.
constexpr std::int64_t WRITE_BACK_STEP = std::int64_t{8} << 20;

}  // namespace

bool Q418_FILE::earlyLayout() const noexcept {
    return owns_disk_file_ && base_ == 0 && last_ != 0 && length_ == 0 && !packed_ && page_size_ > 0 && disk_file_;
}

bool Q418_FILE::writesEarly() const noexcept {
    return earlyLayout() && locked_ && editing_ && !soft_ && !source_ && counters_ && page_cache_ &&
           !page_cache_->isSoftMode() && disk_file_->isOpen() && !disk_file_->viewImage();
}

bool Q418_FILE::holdsEarlyBytes(const PAGE* page) const noexcept {
    const std::uint64_t mark = page->viewEarlyWrite();
    if (mark == 0 || mark == EARLY_SPOILED) return false;
    const std::int64_t k = static_cast<std::int64_t>(page->viewPageNumber()) - disk_page_count_;
    return k >= 0 && k < early_capacity_ && early_marks_[k] == mark;
}

void Q418_FILE::setDiskPageCount(std::int32_t count) noexcept {
    disk_page_count_ = count;
    if (early_marks_) std::memset(early_marks_, 0, sizeof(std::uint64_t) * static_cast<std::size_t>(early_capacity_));
    unstarted_from_ = unstarted_to_ = 0;
}

void Q418_FILE::spoilEarlyWrite(std::int32_t page_number) noexcept {
    const std::int64_t k = static_cast<std::int64_t>(page_number) - disk_page_count_;
    if (k >= 0 && k < early_capacity_) early_marks_[k] = EARLY_SPOILED;
}

void Q418_FILE::spoilEarlyWrites() noexcept {
    for (std::int32_t k = 0; k < early_capacity_; ++k) early_marks_[k] = EARLY_SPOILED;
}

std::int64_t Q418_FILE::readableEnd(const PAGE* page) {
    const std::int64_t content = disk_file_->viewContentLength();
    if (!earlyLayout() || !locked_ || (page && holdsEarlyBytes(page))) return content;
    return std::min(content, base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(disk_page_count_) * page_size_);
}

bool Q418_FILE::holdsBack() const noexcept {
    if (early_holds_ == 0) return false;
    // Held back while the pool has room for the page in memory.
    const PAGE_POOL* pool = cache_manager_->viewPool();
    return !pool || pool->viewLimit() <= 0 || pool->viewPageBytes() <= pool->viewPageByteTarget();
}

bool Q418_FILE::takesEarly(const PAGE* page) const noexcept {
    if (!page || !writesEarly() || page->viewPageSize() != page_size_ || holdsBack()) return false;
    const std::int32_t number = page->viewPageNumber();
    const std::int64_t k = static_cast<std::int64_t>(number) - disk_page_count_;
    if (k < 0 || number >= counters_[0] || k * page_size_ < early_write_distance_) return false;
    if (k < early_capacity_ && early_marks_[k] != 0) return false;
    const PAGES* holder = page->viewHolder();
    return holder && holder->viewOwner() == page_cache_->viewLevel(PAGE_CACHE::WORKING) &&
           !page_cache_->needsCollapse();
}

bool Q418_FILE::queueEarly(PAGE* page) {
    if (statusFailed() || page->isOrphan() || !page->isPageModified() || page->isBlank() || !page->viewBuffer() ||
        page->viewPageSize() != page_size_) {
        return false;
    }
    if (holdsBack()) return false;
    // Only the working level's version is the one the commit writes; and
    // none waits while an undone step is current (the next edit collapses
    // the levels above it).
    const PAGES* holder = page->viewHolder();
    if (!holder || holder->viewOwner() != page_cache_->viewLevel(PAGE_CACHE::WORKING) ||
        page_cache_->needsCollapse()) {
        return false;
    }
    const std::int32_t number = page->viewPageNumber();
    if (number < disk_page_count_ || number >= counters_[0]) return false;
    const std::int64_t k = static_cast<std::int64_t>(number) - disk_page_count_;
    if (k * page_size_ < early_write_distance_) return false;
    if (k >= early_capacity_) {
        // Room for this page's mark, the marks doubled at least (a count of
        // pages reserved far ahead asks for no more).
        const std::int64_t wanted = std::max<std::int64_t>({k + 1, std::int64_t{2} * early_capacity_, 1024});
        const std::int32_t capacity =
            static_cast<std::int32_t>(std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max()));
        auto* grown = new (std::nothrow) std::uint64_t[static_cast<std::size_t>(capacity)]();
        if (!grown) return false;  // the commit writes the page
        if (early_marks_) {
            std::memcpy(grown, early_marks_, sizeof(std::uint64_t) * static_cast<std::size_t>(early_capacity_));
        }
        delete[] early_marks_;
        early_marks_ = grown;
        early_capacity_ = capacity;
    }
    if (early_marks_[k] != 0) return false;  // written early once already since the commit
    // A page that does not extend the run waits for a run of its own.
    if (early_run_count_ > 0 && number != early_run_[0]->viewPageNumber() + early_run_count_) writeEarlyRun();
    // The entry is taken now: a write that fails leaves it spoiled, whatever
    // reached the file.
    early_marks_[k] = EARLY_SPOILED;
    early_run_[early_run_count_++] = page;  // keeps the holder's reference
    if (early_run_count_ >= early_run_length_) writeEarlyRun();
    return true;
}

bool Q418_FILE::runStillDue() const noexcept {
    // Whatever happened since the pages joined the run (every entry point
    // that could change them writes the run first), they are written only
    // while each is still the working level's changed page its run holds
    // alone, at the place the run gives it.
    if (statusFailed() || !writesEarly() || page_cache_->needsCollapse()) return false;
    const PAGE_LIST_MGR* working = page_cache_->viewLevel(PAGE_CACHE::WORKING);
    const std::int32_t first = early_run_[0]->viewPageNumber();
    if (first < disk_page_count_ || first - disk_page_count_ + early_run_count_ > early_capacity_) return false;
    for (std::int32_t i = 0; i < early_run_count_; ++i) {
        const PAGE* page = early_run_[i];
        const PAGES* holder = page->viewHolder();
        if (page->viewReferenceCount() != 1 || page->isOrphan() || !page->isPageModified() || page->isBlank() ||
            !page->viewBuffer() || page->viewPageNumber() != first + i || page->viewPageNumber() >= counters_[0] ||
            !holder || holder->viewOwner() != working) {
            return false;
        }
    }
    return true;
}

void Q418_FILE::writeEarlyRun() {
    if (early_run_count_ == 0) return;
    const std::int32_t count = early_run_count_;
    const bool due = runStillDue();
    early_run_count_ = 0;
    const std::int32_t first = early_run_[0]->viewPageNumber();
    const std::int64_t offset = base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(first) * page_size_;
    bool written = false;
    if (due) {
        platform::WritePiece pieces[EARLY_RUN_PAGES] = {};
        for (std::int32_t i = 0; i < count; ++i) {
            pieces[i] = platform::WritePiece{early_run_[i]->viewBuffer(), static_cast<std::size_t>(page_size_)};
        }
        early_unsynced_ = true;  // even a failed write may have grown the file
        dropMirror();
        written = disk_file_->writeGatherSilently(offset, pieces, static_cast<std::size_t>(count));
    }
    // Each page then is given back as its holder gave it: marked and without
    // its bytes when the file holds them, else changed in memory, unmarked
    // (its entry stays spoiled: the commit writes it).
    for (std::int32_t i = 0; i < count; ++i) {
        PAGE* page = early_run_[i];
        early_run_[i] = nullptr;
        if (written) {
            const std::uint64_t mark = ++early_last_mark_;
            early_marks_[page->viewPageNumber() - disk_page_count_] = mark;
            page->setEarlyWrite(mark);
            // Counted among the pages read in (whose bytes leave memory above
            // the pool's read limit) until dropEarlyBytes lets them go.
            cache_manager_->viewPool()->noteReadIn(page, false);
        }
        if (page_cache_) page_cache_->freePage(page);
        if (written) dropEarlyBytes(page);
    }
    if (!written) return;
    // The device starts on what was written early every WRITE_BACK_STEP.
    const std::int64_t end = offset + static_cast<std::int64_t>(count) * page_size_;
    if (unstarted_to_ <= unstarted_from_) {
        unstarted_from_ = offset;
        unstarted_to_ = end;
    } else {
        unstarted_from_ = std::min(unstarted_from_, offset);
        unstarted_to_ = std::max(unstarted_to_, end);
    }
    if (unstarted_to_ - unstarted_from_ >= WRITE_BACK_STEP) {
        disk_file_->startWriteBack(unstarted_from_, unstarted_to_ - unstarted_from_);
        unstarted_from_ = unstarted_to_ = 0;
    }
}

void Q418_FILE::dropEarlyBytes(PAGE* page) {
    if (page->viewReferenceCount() != 0 || !page->viewBuffer() || !page->viewHolder()) return;
    PAGE_LIST_MGR* level = page->viewHolder()->viewOwner();
    if (level && level->dropIfUnchanged(page)) cache_manager_->viewPool()->noteDropped();
}

void Q418_FILE::restoreEarlyPages() {
    ENGINE_ROUTINE;
    if (early_last_mark_ == 0 || !page_cache_) return;
    // Pages drop their bytes in the working level, which undo steps, mark and
    // freeze may have made another level since.
    for (std::int32_t level = 0; level < page_cache_->viewLevelCount() && !statusFailed(); ++level) {
        PAGE_LIST_MGR* manager = page_cache_->viewLevel(level);
        PAGES* pages = manager ? manager->viewPages() : nullptr;
        if (!pages) continue;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (pages->viewFirst(&page, &found); !statusFailed() && found; pages->viewNext(&page, &found)) {
            if (!page->viewBuffer() && holdsEarlyBytes(page)) readPage(page);
        }
    }
    if (statusFailed()) return;
    spoilEarlyWrites();
}

void Q418_FILE::clearStalePages(const UPDATE& update, std::int64_t length_before) {
    ENGINE_ROUTINE;
    if (!earlyLayout() || !update.pages || !update.advance_counter || update.choice != PAGE_CHOICE::Modified) return;
    const std::int64_t data_area = base_ + Q418_HEADER_AREA;
    const std::int64_t from = disk_page_count_;
    const std::int64_t to =
        std::min<std::int64_t>(counters_[0], (length_before - data_area + page_size_ - 1) / page_size_);
    if (to <= from) return;
    std::unique_ptr<bool[]> covered(new (std::nothrow) bool[static_cast<std::size_t>(to - from)]());
    std::unique_ptr<char[]> zeros(new (std::nothrow) char[static_cast<std::size_t>(page_size_)]());
    if (!covered || !zeros) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, update.location);
        return;
    }
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (update.pages->viewFirst(&page, &found); !statusFailed() && found; update.pages->viewNext(&page, &found)) {
        const std::int64_t n = page->viewPageNumber();
        if (n >= from && n < to && (writesPage(page, update.choice) || holdsEarlyBytes(page))) {
            covered[static_cast<std::size_t>(n - from)] = true;
        }
    }
    for (std::int64_t n = from; n < to && !statusFailed(); ++n) {
        if (covered[static_cast<std::size_t>(n - from)]) continue;
        dropMirror();
        disk_file_->write(data_area + n * page_size_, page_size_, zeros.get());
    }
}
