// Pages: the unit in which pixel and object data move between memory, scratch
// files and the engine's own files.
//
// PAGE is a persistent object (class id 195) holding one page's bytes: a
// free-standing page (no object file) keeps them in a buffer from the
// engine's PAGE_POOL; a page of a raster file keeps them in its PAGE_BODY, a
// persistent byte array linked from the page. PAGES is a persistent list of
// pages in ascending page number. PAGE_POOL hands out pages and buffers and
// counts the bytes it has handed out. PAGE_MEMORY_LIST is the session's list
// of pages whose bytes are held in memory.
//
// Pages are reference counted by their holders. A holder that took a page
// (its count raised) gives it back; a page that its level or list drops while
// holders still use it stays alive, orphaned, and is deleted when the last
// holder gives it back (PAGE::releaseReference). Nothing deletes a page that
// is still referenced.
//
// Byte counters are 64-bit; the stored page number and page size are 32-bit.
//
// Memory budget. The pool keeps the pages whose bytes are in its buffers in
// order of last use. When the bytes of those pages pass its byte limit (the
// memory budget), balance() takes the least recently used pages that nobody
// holds out of memory: a clean page of a container's unchanged level drops its
// bytes (they are in the container, which reads them again on demand: the
// page becomes blank with commit stamp -1), any other page goes to its
// level's scratch file (PAGE_LIST_MGR::evictPage). Every page of a level
// also counts a fixed record size against the budget, for the page object and
// its bookkeeping, which stay in memory. balance runs only where no
// page is used without a reference: when a holder gives a page back, when a
// page cache hands a page out, and between the steps of the walks that fold
// levels and write pages at commit. Nothing of this changes a stored byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/entity_id_map.h"

class RASTER_FILE;
class PAGES;
class PAGE_LIST_MGR;
class CACHE_MANAGER;
class PAGE_POOL;

inline constexpr Status_Code PAGE_NO_VIRTUAL_MEMORY = 3100;
inline constexpr const char* MSG_PAGE_NO_VIRTUAL_MEMORY = "System is out of virtual Memory";

// The bytes of a raster-file page: a byte array of page-size elements.
class PAGE_BODY : public PERSD_ARRAY {
public:
    static constexpr Otype CLASS_ID = PAGE_BODY_CLASS_ID;  // 204
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;

    PAGE_BODY(std::int32_t pg_size, const ImplConstr& ic);

    char* viewBytes() noexcept { return reinterpret_cast<char*>(viewElements()); }
    // Set when the body was found changed or taken for editing.
    Boolean isBodyModified() const noexcept { return viewPageBodyModified(); }
    void setBodyModified(Boolean modified) noexcept { setPageBodyModified(modified); }
};

class PAGE : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = PAGE_CLASS_ID;  // 195
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t NUMBER_OFFSET = 4;
    static constexpr std::size_t SIZE_OFFSET = 8;

    // A page of a raster file: makes its PAGE_BODY of pg_size bytes into link
    // slot 1 and keeps its bytes there. The raster file is not kept.
    PAGE(RASTER_FILE* raster, PERS_OBJECT_FILE* file, std::int32_t pg_size, const ImplConstr& ic);
    // A free-standing page: blank, with a zeroed buffer from the session's
    // page pool. No buffer: 3100 "System is out of virtual Memory". zeroed
    // FALSE: the buffer is left as it comes, for a caller that overwrites
    // every byte at once.
    PAGE(std::int32_t pg_size, const ImplConstr& ic, Boolean zeroed = TRUE);
    // A page read from an object file (the class-id factory's form).
    explicit PAGE(const ImplConstr& ic);
    ~PAGE() override;

    // The link count without the body's slot, so loading links never loads
    // the body.
    std::int32_t viewLinkCount() const override;

    // ----- Stored fields
    std::int32_t viewPageNumber() const noexcept { return viewBodyInt32(NUMBER_OFFSET); }
    void setPageNumber(std::int32_t n) noexcept { setBodyInt32(NUMBER_OFFSET, n); }
    std::int32_t viewPageSize() const noexcept { return viewBodyInt32(SIZE_OFFSET); }

    // ----- Memory fields
    std::int32_t viewCommitStamp() const noexcept { return commit_stamp_; }
    void setCommitStamp(std::int32_t stamp) noexcept { commit_stamp_ = stamp; }
    std::int32_t viewReferenceCount() const noexcept { return reference_count_; }
    void addReference() noexcept { ++reference_count_; }
    // One holder less (never below 0). An orphaned page whose last holder
    // gives it back is deleted here.
    static void releaseReference(PAGE* page);
    std::int32_t viewEvictionPriority() const noexcept { return eviction_priority_; }
    void setEvictionPriority(std::int32_t priority) noexcept { eviction_priority_ = priority; }
    std::int64_t viewScratchOffset() const noexcept { return scratch_offset_; }
    void setScratchOffset(std::int64_t offset) noexcept { scratch_offset_ = offset; }
    char* viewBuffer() const noexcept { return buffer_; }
    Boolean hasEditMark() const noexcept { return edit_mark_; }
    void setEditMark(Boolean mark) noexcept { edit_mark_ = mark; }
    // The undo step in which this page number entered the working level from
    // below it (0: none); copies made within the working level keep it.
    std::int64_t viewEntryStep() const noexcept { return entry_step_; }
    void setEntryStep(std::int64_t step) noexcept { entry_step_ = step; }
    Boolean isBlank() const noexcept { return blank_; }
    void setBlank(Boolean blank) noexcept { blank_ = blank; }
    Boolean isPageModified() const noexcept { return modified_; }
    void setPageModified(Boolean modified) noexcept { modified_ = modified; }
    // The early write whose bytes the page's container file holds for this
    // page (0: none): the container wrote the page past its committed end
    // before the commit, and the container alone tells whether the mark is
    // still good. The container takes it from a page it hands out for change;
    // copyFrom drops it, copyContentFrom of a page without bytes carries it
    // (the copy reads the same bytes from the file).
    std::uint64_t viewEarlyWrite() const noexcept { return early_write_; }
    void setEarlyWrite(std::uint64_t mark) noexcept { early_write_ = mark; }
    Boolean isDirty() const noexcept { return dirty_; }
    void setDirty(Boolean dirty) noexcept { dirty_ = dirty; }
    Boolean isInMemoryList() const noexcept { return in_memory_list_; }
    void setInMemoryList(Boolean listed) noexcept { in_memory_list_ = listed; }
    Boolean isIdentityBorrowed() const noexcept { return identity_borrowed_; }
    PERS_OBJECT_FILE* viewObjectFile() const noexcept { return object_file_; }
    // Dropped by its list while still referenced: deleted by the last release.
    Boolean isOrphan() const noexcept { return orphan_; }

    // Takes the page away from a list or level: deleted now when nobody holds
    // it, otherwise orphaned so that the last holder's release deletes it.
    static void discard(PAGE* page);

    // ----- Bytes
    // Loads the body when the page has no buffer and takes its bytes.
    void loadBody();
    // The body's bytes again from the file.
    void reReadBody();
    // Writes body and page through the page's object file.
    void saveBody();
    // Gives the bytes up (a free-standing page returns its buffer to the pool).
    void freeBody();
    // Copies page-size bytes of src into this page; blank := FALSE.
    void copyFrom(const PAGE* src);
    // copyFrom and src's commit stamp; a src without content (blank: never
    // loaded, or its bytes only in its owner's file) gives stamp -1, so that
    // the owner reads the copy's content again.
    void copyContentFrom(const PAGE* src);
    // What copyContentFrom gives a page but the bytes, from a src with
    // content: for a page about to be written whole (not blank, src's
    // commit stamp, no early write).
    void copyContentStateFrom(const PAGE* src) noexcept;
    // The bytes are gone but stay in the owner's file: blank, commit stamp
    // -1, so that the owner reads them again before use.
    void forgetContent() noexcept {
        blank_ = TRUE;
        commit_stamp_ = -1;
    }
    // Frees the current buffer unless it is the body's bytes, takes the given
    // one (null allowed). The page owns a buffer given here.
    void setBuffer(char* buffer);
    // The page and its body stand for other's stored entities.
    void adoptIdentity(PAGE* other);
    // The page and its body forget their entities.
    void detach();
    // Fills this page from a sub-sampled region of src (positions in pixels of
    // bytes_per_pixel bytes; rows of src_row_pixels and dst_row_pixels).
    void subsampleFrom(const PAGE* src, int bytes_per_pixel, int src_row_pixels, int src_col, int src_row,
                       int dst_row_pixels, int dst_col, int dst_row, int step);

    // The page's PAGE_BODY when it is in memory, else null.
    PAGE_BODY* viewBodyObject() const noexcept;

    // The list that holds the page (a PAGES made without a file), else null.
    PAGES* viewHolder() const noexcept { return holder_; }
    // The buffer came from a pool, which counts it against its budget.
    Boolean hasPoolBuffer() const noexcept { return pool_buffer_; }

private:
    friend class PAGE_POOL;
    friend class PAGES;
    void takeBodyBytes(PAGE_BODY* body) noexcept;
    void freeOwnBuffer() noexcept;

    std::int64_t scratch_offset_ = -1;
    std::int64_t entry_step_ = 0;
    std::uint64_t early_write_ = 0;
    char* buffer_ = nullptr;
    PERS_OBJECT_FILE* object_file_ = nullptr;
    std::int32_t commit_stamp_ = 0;
    std::int32_t reference_count_ = 0;
    std::int32_t eviction_priority_ = 0;
    Boolean buffer_is_body_ = FALSE;  // the buffer is the PAGE_BODY's elements
    Boolean pool_buffer_ = FALSE;     // the buffer came from the pool (counted there)
    Boolean edit_mark_ = FALSE;
    Boolean blank_ = FALSE;
    Boolean modified_ = FALSE;
    Boolean dirty_ = FALSE;
    Boolean in_memory_list_ = FALSE;
    Boolean identity_borrowed_ = FALSE;
    Boolean orphan_ = FALSE;
    // The pool whose buffer the page holds, and the page's place in that
    // pool's order of use (least recent first).
    PAGE_POOL* pool_ = nullptr;
    PAGE* used_before_ = nullptr;
    PAGE* used_after_ = nullptr;
    bool in_use_order_ = false;
    // The page's place among the pages read in from a container (least
    // recently used first).
    PAGE* read_before_ = nullptr;
    PAGE* read_after_ = nullptr;
    bool in_read_order_ = false;
    bool read_seen_ = false;  // handed out since it was read in
    PAGES* holder_ = nullptr;
};

// The pages of a list by number: the first page of each number in list order
// and how many pages have it. Open addressing; a table that cannot grow
// answers false and its list walks instead.
class PAGE_INDEX {
public:
    PAGE_INDEX() = default;
    ~PAGE_INDEX();
    PAGE_INDEX(const PAGE_INDEX&) = delete;
    PAGE_INDEX& operator=(const PAGE_INDEX&) = delete;

    // The first page of that number (null when it must be looked up again)
    // and the count; false when the number is not there.
    bool find(std::int32_t number, PAGE** first, std::int32_t* count) const noexcept;
    // One page more; as_first: it goes in front of those of its number.
    bool add(PAGE* page, bool as_first) noexcept;
    // One page of that number less (the page given); when it was the first
    // of several, the first is looked up again on the next find.
    void remove(std::int32_t number, const PAGE* page) noexcept;
    // The page new_page takes old_page's place as the first of its number.
    void replaceFirst(std::int32_t number, const PAGE* old_page, PAGE* new_page) noexcept;
    void setFirst(std::int32_t number, PAGE* page) noexcept;
    void clear() noexcept;

private:
    struct SLOT {
        PAGE* first;
        std::int32_t number;
        std::int32_t count;  // 0: empty
    };
    SLOT* slotOf(std::int32_t number) const noexcept;
    bool grow() noexcept;

    SLOT* slots_ = nullptr;
    std::uint32_t capacity_ = 0;  // a power of two
    std::uint32_t used_ = 0;
};

// The node of the last page of each number of an indexed list, in number
// order: a node (null allowed) for each number held, the node held for the
// greatest number below a given one. The nodes by number in a hash table;
// the numbers held as a bit each, with a bit for each word of them that is
// not empty, so that the greatest number held below another is found in a
// few steps however far apart the numbers are. Numbers from 0 up; a number
// that cannot be held (negative, or no memory) is refused.
class PAGE_LAST_NODES {
public:
    // Whether the number is held, and then its node.
    bool find(std::int32_t number, PERS_LINK** node) const noexcept;
    // The node of the greatest number held below number (null: none).
    PERS_LINK* before(std::int32_t number) const noexcept;
    // The number's node is node from now on; false (nothing changed) when
    // the number cannot be held.
    bool set(std::int32_t number, PERS_LINK* node) noexcept;
    void erase(std::int32_t number) noexcept;
    void clear() noexcept;

private:
    // The greatest number held below number, -1 when none is.
    std::int32_t heldBelow(std::int32_t number) const noexcept;

    ENTITY_ID_MAP<PERS_LINK*> nodes_;
    std::vector<std::uint64_t> held_;   // bit n % 64 of word n / 64: n is held
    std::vector<std::uint64_t> words_;  // bit w % 64 of word w / 64: held_[w] is not 0
};

// A persistent list of pages in ascending page number.
//
// A list that was not loaded from a file keeps an index of its pages by
// number, so that lookUp finds a page without a walk, and is known to its
// pages as their holder (take the pages off before the list goes). Change such a list only
// through the operations of PAGES (not through those of PERS_LINKED_LIST),
// and do not renumber a page while it is listed.
class PAGES : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 194;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit PAGES(const ImplConstr& ic);
    // A list made by a page-list manager, which it remembers (not stored).
    PAGES(PAGE_LIST_MGR* owner, const ImplConstr& ic);

    PAGE_LIST_MGR* viewOwner() const noexcept { return owner_; }

    // The first page of that number, through the index when the list has one
    // (the cursor is then left where it was), else by findPage.
    void lookUp(std::int32_t page_number, PAGE** page, Boolean* found);
    // Inserts before the current member (the caller's walk stopped at the
    // first member whose number is not smaller), or appends.
    void insertBefore(PAGE* page);
    void append(PAGE* page);
    void removeAll();

    // The cursor on the page's node without a walk: only for a page that is
    // the one page of its number in an indexed list; false otherwise (the
    // cursor is untouched and the caller walks).
    bool seek(const PAGE* page);
    // The list finds pages by number through its index (it does not walk).
    bool isIndexed() const noexcept { return indexed_; }

    // Changes that would bypass the index.
    void addBefore(PERS_OBJECT*) = delete;
    void addAfter(PERS_OBJECT*) = delete;
    void addAtBeginning(PERS_OBJECT*) = delete;
    void addAtEnd(PERS_OBJECT*) = delete;
    void removeMember(PERS_OBJECT*) = delete;

    // Inserts the page before the first member whose number is not smaller
    // (a page whose number is present goes in front of the present one), or
    // appends it.
    void addInOrder(PAGE* page);
    // Walks to the first member whose number is not smaller than page_number:
    // found when that number is equal, and then page := the member. The
    // cursor stays on that node (past the end when every number is smaller).
    void findPage(std::int32_t page_number, PAGE** page, Boolean* found);

    // A member that is no page (a list of a damaged file) ends the walk: not
    // found, and SM_FILE_CORRUPT "The file is damaged" reported.
    void viewFirst(PAGE** page, Boolean* found);
    void viewNext(PAGE** page, Boolean* found);
    // Takes the current node out (the page is not deleted).
    void remove();
    // new takes old's node and, when found, old's scratch offset.
    void replace(PAGE* old_page, PAGE* new_page, Boolean* found);
    // Takes the pages off from the front, one by one, handing each to drop
    // (with context) as soon as it is off: remove() on each page in turn,
    // without keeping the index up to date page by page (it is emptied
    // first). A failure on the way stops the walk; the list walks from then
    // on.
    void takeOffEach(void (*drop)(PAGE* page, void* context), void* context);

private:
    void takeMember(PERS_OBJECT* member, PAGE** page, Boolean* found, const char* location);
    void indexAdd(PAGE* page, bool as_first) noexcept;
    // The node of the page and the one before it, as seek.
    bool nodesOf(const PAGE* page, PERS_LINK** before, PERS_LINK** node);
    // The page is held by this list now (or, with null, by none).
    void hold(PAGE* page) noexcept;
    void letGo(PAGE* page) noexcept;
    // The list walks from now on (the index could not keep up).
    void dropIndex() noexcept;
    // node holds the last page of its number now.
    void noteLastNode(std::int32_t number, PERS_LINK* node) noexcept;

    PAGE_LIST_MGR* owner_ = nullptr;
    PAGE_INDEX index_;
    // With the index: the node of the last page of each number, in number
    // order, so that a page is inserted after its predecessor without a walk.
    PAGE_LAST_NODES last_nodes_;
    bool indexed_ = false;
    // A list in memory (no file): its pages know it as their holder.
    bool holds_pages_ = false;
};

// The one allocator of pages and page buffers and of persistent objects and
// their buffers, owned by the cache manager.
class PAGE_POOL {
public:
    PAGE_POOL(CACHE_MANAGER* owner, std::int64_t limit) noexcept : owner_(owner), limit_(limit) {}
    PAGE_POOL(const PAGE_POOL&) = delete;
    PAGE_POOL& operator=(const PAGE_POOL&) = delete;

    // Gives every page that still holds one of its buffers up to the heap.
    ~PAGE_POOL();

    // A new free-standing page of that size: blank, zeroed, scratch offset -1.
    // zeroed FALSE: not zeroed, for a caller that copies a whole page in.
    void allocate(std::int32_t size, PAGE** page, Boolean zeroed = TRUE);
    // A buffer of the page's size installed in the page: zeroed, unless
    // zeroed is FALSE because the caller overwrites every byte at once.
    void allocate(PAGE* page, Boolean zeroed = TRUE);
    // A block of size bytes (not zeroed) for a persistent object.
    void allocateBlock(void** block, std::int64_t size, Otype type, Boolean flag);
    // A zeroed block of size bytes for a large persistent object, counted as
    // allocateBlock's are; had from the heap with calloc, which leaves the
    // pages of a large block unmade until they are touched. Null when there
    // is no memory (nothing reported). Given back only by freeZeroedBlock.
    void* allocateZeroedBlock(std::int64_t size) noexcept;
    void freeZeroedBlock(void* block, std::int64_t size) noexcept;
    // Deletes the page (its buffer's bytes leave the count).
    void freePage(std::int32_t size, PAGE* page);
    // Takes the page's buffer back.
    void freeBuffer(PAGE* page);
    void freeBlock(void* block, std::int64_t size, Otype type);
    // Never refuses.
    Boolean wouldExceedLimit(std::int64_t bytes, Boolean flag) const noexcept;

    // ----- Memory budget
    // The byte limit: page bytes in memory above it leave memory (0 or less:
    // no limit).
    void setLimit(std::int64_t limit) noexcept { limit_ = limit; }
    // Least recently used unheld pages leave memory while the page bytes in
    // memory pass the limit. A scratch file that cannot be written keeps its
    // page in memory (nothing is reported: the budget is a target).
    void balance();
    // The page was used: it is the most recently used one now.
    void touch(PAGE* page) noexcept;
    // Bytes of the page buffers this pool has handed out and not taken back.
    std::int64_t viewPageBytes() const noexcept { return page_bytes_; }
    // The memory a page takes besides its bytes (the page object, its body
    // and list node, its places in the indexes), as the budget counts it for
    // every page of a level, in memory or not.
    static constexpr std::int64_t PAGE_RECORD_BYTES = 768;
    void setRecordBytes(std::int64_t bytes) noexcept { record_bytes_ = bytes; }
    // Pages held by the levels of page-list managers of this pool.
    std::int64_t viewPageRecords() const noexcept { return page_records_; }
    void addPageRecords(std::int64_t n) noexcept { page_records_ += n; }
    // The bytes of buffers the budget leaves the pages: the limit less the
    // page records, and at least a quarter of the limit.
    std::int64_t viewPageByteTarget() const noexcept;
    // ----- Pages read in from a container
    // A page whose bytes were just read from its container (seen: handed
    // out for that read; FALSE for a page read ahead of its use). Such pages
    // are kept in an order of their own until they are wanted a second time;
    // while their bytes pass the read limit, balance() has the least recently
    // used unheld ones that still hold the container's unchanged bytes drop
    // them (they are read again when next wanted). A long read then reuses
    // the buffers it gave up instead of touching new memory for every page,
    // while pages wanted again stay in memory under the budget alone. A
    // limit of 0 or less keeps them all.
    void noteReadIn(PAGE* page, bool seen) noexcept;
    // The page, in memory, was handed out again: the second time since it
    // was read in, it leaves the order of pages read in.
    void noteWantedAgain(PAGE* page) noexcept;
    // Room for room bytes more of pages read in, made before a read: while
    // the pages read in pass the read limit less room, the least recently
    // used unheld ones are taken out as balance() takes them, and those of
    // level leave it altogether (page objects and records too): a long read
    // in order then keeps as few pages in its level as in memory, and made
    // and read again costs the same as read again. Only where no page of
    // level is used without a reference and no walk over level is under way.
    void makeReadRoom(PAGE_LIST_MGR* level, std::int64_t room);
    // A read in order drops what it has passed once it fills the read
    // limit: while the pages read in with room bytes more would pass the
    // limit, the pages of level numbered first .. end - 1 that were read in
    // and handed out once since, and that nobody holds, leave it as those of
    // makeReadRoom do. So a long read in order keeps what it read first up
    // to the limit, and then turns over a few buffers that stay in the
    // processor's cache instead of pushing out everything it read before;
    // pages wanted again (which left the order of pages read in) stay.
    // Where makeReadRoom may run.
    void dropPassed(PAGE_LIST_MGR* level, std::int32_t first, std::int32_t end, std::int64_t room);
    static constexpr std::int64_t READ_LIMIT = std::int64_t{16} << 20;
    void setReadLimit(std::int64_t bytes) noexcept { read_limit_ = bytes; }
    std::int64_t viewReadLimit() const noexcept { return read_limit_; }
    // Bytes of the pages in that order.
    std::int64_t viewReadBytes() const noexcept { return read_bytes_; }
    // Pages written to a scratch file, and pages that dropped their bytes,
    // by balance since the pool was made.
    std::int64_t viewPagesEvicted() const noexcept { return pages_evicted_; }
    std::int64_t viewPagesDropped() const noexcept { return pages_dropped_; }
    // A page of this pool dropped its bytes outside balance.
    void noteDropped() noexcept { ++pages_dropped_; }

    CACHE_MANAGER* viewOwner() const noexcept { return owner_; }
    std::int64_t viewLimit() const noexcept { return limit_; }
    std::int64_t viewBytesInUse() const noexcept { return bytes_in_use_; }
    std::int64_t viewBytesWithoutScratch() const noexcept { return bytes_without_scratch_; }
    // Bytes of the buffers given back and kept for the next pages.
    std::int64_t viewSpareBytes() const noexcept { return spare_bytes_; }

    // ----- Small blocks: persistent objects and their buffers
    // A file closed and opened again makes as many objects as it let go: the
    // pool keeps the small blocks given back, by size, for the next ones, so
    // that those come without the heap. Sizes are kept by their multiple of 8
    // at or above them (the size class). Every block is had from the heap by
    // ::operator new of its size class alone, so that any holder may give it
    // to the heap instead (and a block had from the heap for a multiple of 8
    // may come here).
    static constexpr std::size_t SMALL_BLOCK_MAX = 1024;
    static constexpr std::int64_t SMALL_CHAIN_LIMIT = std::int64_t{256} << 10;
    // A block of size bytes, not zeroed: one kept of its size class, else
    // one from the heap; null when there is no memory.
    void* takeSmallBlock(std::size_t size) noexcept;
    // The block of size bytes (given by takeSmallBlock for that size, or had
    // from the heap for a multiple of 8 at or above it) is kept for the next
    // of its size class: sizes up to SMALL_BLOCK_MAX, while the blocks kept
    // of that class hold less than SMALL_CHAIN_LIMIT bytes (a limit for each
    // class, so that blocks of sizes no longer asked for never keep out those
    // that are); any other goes to the heap.
    void giveSmallBlock(void* block, std::size_t size) noexcept;
    // Bytes of the small blocks kept.
    std::int64_t viewSmallSpareBytes() const noexcept { return small_spare_bytes_; }
    // Gives every small block kept to the heap.
    void freeSmallBlocks() noexcept;

private:
    friend class PAGE;
    CACHE_MANAGER* owner_;
    std::int64_t limit_;
    // The page leaves the order of use; its buffer's bytes leave the count.
    void forget(PAGE* page) noexcept;
    void leaveReadOrder(PAGE* page) noexcept;
    void toNewestRead(PAGE* page) noexcept;
    // Pages read in drop their bytes down to limit; those of level (null:
    // none) leave it.
    void trimReadIn(PAGE_LIST_MGR* level, std::int64_t limit);

    std::int64_t bytes_in_use_ = 0;
    std::int64_t bytes_without_scratch_ = 0;
    std::int64_t page_bytes_ = 0;
    std::int64_t page_records_ = 0;
    std::int64_t record_bytes_ = PAGE_RECORD_BYTES;
    std::int64_t pages_in_order_ = 0;
    std::int64_t pages_evicted_ = 0;
    std::int64_t pages_dropped_ = 0;
    // The order of use: least recently used first.
    PAGE* least_recent_ = nullptr;
    PAGE* most_recent_ = nullptr;
    // The pages read in, least recently used first.
    PAGE* oldest_read_ = nullptr;
    PAGE* newest_read_ = nullptr;
    std::int64_t read_pages_ = 0;
    std::int64_t read_bytes_ = 0;
    std::int64_t read_limit_ = READ_LIMIT;
    // Buffers given back, kept for the next pages of their size, so that
    // pages dropped and read in turn pass their buffers on without the heap:
    // each entry heads a chain of buffers of one size (page.cpp says how
    // many are kept).
    static constexpr std::int32_t SPARES = 64;
    char* spares_[SPARES] = {};
    std::int32_t spare_count_ = 0;
    // The bytes the chains hold, kept as buffers join and leave them.
    std::int64_t spare_bytes_ = 0;
    // The small blocks kept: a chain for each size class (index class / 8),
    // linked through their first bytes.
    void* small_spares_[SMALL_BLOCK_MAX / 8 + 1] = {};
    std::int64_t small_chain_bytes_[SMALL_BLOCK_MAX / 8 + 1] = {};
    std::int64_t small_spare_bytes_ = 0;
    bool balancing_ = false;
};

// The session's list of pages whose bytes are held in memory.
class PAGE_MEMORY_LIST : public LINKED_LIST {
public:
    explicit PAGE_MEMORY_LIST(std::int64_t budget) : budget_(budget) {}
    ~PAGE_MEMORY_LIST() override;

    void add(PAGE* page);
    // Takes a listed page off (its size leaves the total).
    void remove(PAGE* page);
    // Every listed page whose priority is not above priority leaves the list;
    // of those, each that nobody holds also gives up its bytes.
    void purge(std::int32_t priority);

    std::int64_t viewBudget() const noexcept { return budget_; }
    std::int64_t viewTotal() const noexcept { return total_; }

private:
    std::int64_t budget_;
    std::int64_t total_ = 0;
};
