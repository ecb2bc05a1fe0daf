// PAGE_LIST_MGR: the pages of one level of a page cache (or of a simple
// in-memory raster), with one scratch file into which pages that nobody holds
// are evicted and from which they are read back on demand.
//
// The manager is itself the OS_FILE of its scratch file. Pages are kept in a
// PAGES list in ascending page number; their buffers come from the engine's
// PAGE_POOL. Every page occupies page-size bytes of the scratch file at its
// scratch offset; offsets are handed out in order of first eviction and are
// not reused until the file is reset. The file is deleted when the level is
// emptied and when the manager is destroyed. A manager made without a path
// may claim its scratch name from the engine's host when it first writes a
// page out (setClaimsScratchName), so that a level that never evicts touches
// no file.
//
// A page that the manager drops while a holder still uses it is orphaned and
// deleted by the holder's last release (PAGE::discard); forced removal of a
// referenced page still prints its warning.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/core/bbox.h"

class PAGE_CACHE;

class PAGE_LIST_MGR : public OS_FILE {
public:
    // An OS_FILE over the scratch path (null: no scratch file) with an empty
    // list. delete_file: delete the scratch file when the level is reset and
    // when the manager goes.
    PAGE_LIST_MGR(vfsPath* path, PAGE_POOL* pool, Boolean delete_file);
    ~PAGE_LIST_MGR() override;

    PAGES* viewPages() const noexcept { return pages_; }
    PAGE_POOL* viewPool() const noexcept { return pool_; }
    std::int32_t viewPageCount() const noexcept { return pages_ ? pages_->viewCount() : 0; }
    Boolean isEmpty() const noexcept { return viewPageCount() == 0 ? TRUE : FALSE; }
    Boolean isScratchCreated() const noexcept { return created_; }
    std::int64_t viewNextFreeOffset() const noexcept { return next_free_offset_; }

    // The page of that number; an evicted page is read back first, and a
    // blank page without a buffer gets a zeroed one.
    void findPage(std::int32_t page_number, PAGE** page, Boolean* found);
    // Reads an evicted page back from the scratch file into a pool buffer.
    void loadPage(PAGE* page);
    // Adds the page in order: dirty, no scratch place.
    void addPage(PAGE* page);
    // Writes the unreferenced pages of priority not above priority to the
    // scratch file (when their bytes are not there yet) and frees their
    // buffers.
    void evict(std::int32_t priority);
    // Takes every page of other (loaded first when evicted) into this level.
    // in_file: the pages were just written to this level's container and are
    // clean: an evicted one is not read back but comes as a page whose bytes
    // the container reads on demand (blank, commit stamp -1).
    void moveAllFrom(PAGE_LIST_MGR* other, Boolean in_file = FALSE);
    // Takes the first page of that number off and discards it.
    void removePage(std::int32_t page_number);
    // Takes the page off the list without discarding it.
    void unlinkPage(PAGE* page);
    // removePage for every page number of other.
    void removePagesOf(PAGE_LIST_MGR* other);
    // removePagesOf(other) then moveAllFrom(other, in_file), in one walk over
    // other's pages: a page of this level that one of other's replaces is
    // swapped for it in place.
    void replaceAllFrom(PAGE_LIST_MGR* other, Boolean in_file);
    // Next free offset 0; the scratch file is deleted.
    void resetFile();
    void setCommitStamp(std::int32_t stamp);
    // Takes off and discards every unreferenced page, or every page when
    // force (a referenced one with a warning).
    void deleteAll(Boolean force);
    void clearMarks();
    // Takes off and discards every page with the working-edit mark.
    void deleteMarked();
    // Takes off and discards every page that entered its level from below in
    // the given undo step or a later one.
    void deleteEnteredSince(std::int64_t step);
    // Copies other's pages into this level; other is unchanged.
    void mergeFrom(PAGE_LIST_MGR* other);
    // new takes old's node and scratch offset.
    void replacePage(PAGE* old_page, PAGE* new_page);

    // TRUE: while the manager has no path, the first page it writes out asks
    // the engine's host for a scratch name (which the host claims by creating
    // the file) and takes it as its path.
    void setClaimsScratchName(Boolean claims) noexcept { claims_name_ = claims; }

    // The page cache whose level this is (null for a manager of its own).
    void setCache(PAGE_CACHE* cache) noexcept { cache_ = cache; }
    PAGE_CACHE* viewCache() const noexcept { return cache_; }
    // Takes one unheld page of this level out of memory for the pool's
    // budget: a blank page, and a clean page of a container's unchanged
    // level, drop their bytes (dropped TRUE); any other is written to the
    // scratch file when its bytes are not there yet. Answers whether the page
    // left memory.
    bool evictPage(PAGE* page, bool* dropped);
    // Drops the bytes of one unheld page of this level that the container's
    // file holds too (PAGE_CACHE::holdsFileBytes: a clean page of its
    // unchanged level, not in soft mode, or a page of the working level
    // written early): read again when next wanted. Answers whether it did.
    bool dropIfUnchanged(PAGE* page);
    // As dropIfUnchanged (or for an unheld page of that level that dropped
    // its bytes already), and the page leaves the level (it is deleted): the
    // cache makes it again, blank, and the container reads it, when it is
    // next wanted. Only for the one page of its number in an indexed level;
    // only where no walk over the level is under way. Answers whether the
    // page went.
    bool removeIfUnchanged(PAGE* page);
    // The rows and columns the pages cover: (top, left, right, bottom) =
    // (smallest row, smallest column, largest column, largest row), starting
    // from (rows, cols, 0, 0).
    void viewPageRange(std::int32_t rows, std::int32_t cols, BBOX* box);

private:
    // A page of other coming into this level: its bytes from other's scratch
    // file unless the container holds them (in_file), marked dirty.
    void takeBytesOf(PAGE* page, PAGE_LIST_MGR* other, Boolean in_file);
    // An unheld clean page of this level whose bytes, in a pool buffer, are
    // the container's unchanged bytes (a container's unchanged level).
    bool holdsUnchangedBytes(const PAGE* page) const noexcept;
    // Takes the current node of the list out and discards its page.
    void dropCurrent(PAGE* page);
    // deleteAll(TRUE)'s walk: every page off the list in order and
    // discarded (a referenced one with the warning).
    void dropEveryPage();
    template <class Act>
    void forEachPage(Act act);
    template <class Visit>
    void walkBeside(PAGE_LIST_MGR* other, Visit visit);
    void seekNumber(std::int32_t number, PAGE** here, Boolean* here_found);
    // True when the manager has a scratch path, after claiming one from the
    // host when it claims names and has none yet; false without one (no host
    // or no scratch folder, or a failure, which is reported).
    bool haveScratchPath();
    // Writes the page's bytes at its scratch place (the next free one when it
    // has none), opening the scratch file for update first; dirty := FALSE.
    void writeToScratch(PAGE* page);
    // Writes the page when its bytes are not in the scratch file yet, gives
    // its buffer back and gives it a scratch place when it had none.
    void releaseToScratch(PAGE* page);

    PAGE_POOL* pool_;
    PAGES* pages_ = nullptr;
    std::int64_t next_free_offset_ = 0;
    Boolean delete_file_;
    Boolean open_ = FALSE;
    Boolean writable_ = FALSE;  // open for update (an eviction wrote)
    Boolean created_ = FALSE;
    Boolean claims_name_ = FALSE;
    PAGE_CACHE* cache_ = nullptr;
};
