/*
 * Manages raster pages in memory: their bytes, the ordered lists they stand in, and the pool that
 * lends buffers and keeps them within a budget. A page's buffer either points into its PAGE_BODY
 * or is its own, mostly from a PAGE_POOL, and the flags beside buffer_ decide who frees it. PAGES
 * keeps pages in ascending number order and, for a list without a file, finds them through
 * PAGE_INDEX and PAGE_LAST_NODES instead of walking. PAGE_POOL chains its pages from least to most
 * recently used, with a second chain for pages read in, and asks the page's list owner to evict or
 * drop them. The flags, chains and byte counters must change together, so buffers are released
 * through freeBuffer or setBuffer.
 */
#include "engine/foundation/storage/page.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without the sanitizer's header the two macros only evaluate their arguments, so the small-block
// code can call them unconditionally.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <typeinfo>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "engine/foundation/storage/sm_file.h"

namespace {

// The pool's spare buffers: spares_[i] heads a chain of buffers of one size,
// linked through their first bytes; the head also holds the chain's size and
// length (the three words below). A pool keeps up to SPARES buffers whatever
// their size, and more while its spares hold at most an eighth of its limit
// and SPARE_BYTES: the pages of a large scratch store given back after one
// operation serve the next one without the heap (which hands large amounts
// back to the kernel, each page then faulted in again).
constexpr std::int64_t SPARE_BYTES = std::int64_t{256} << 20;
// A buffer shorter than this (24 bytes) cannot hold the chain's head, so such sizes are neither
// kept as spares nor looked for among them.
constexpr std::int64_t SPARE_HEADER = 3 * sizeof(std::int64_t);

// Copied in and out with memcpy because it lies in the first bytes of a plain character buffer.
// Only the chain's first buffer has a current size and count; further down only next is used.
struct SPARE_HEAD {
    char* next;
    std::int64_t size, count;
};

SPARE_HEAD headOf(const char* buffer) noexcept {
    SPARE_HEAD head;
    std::memcpy(&head, buffer, sizeof head);
    return head;
}

void setHead(char* buffer, const SPARE_HEAD& head) noexcept { std::memcpy(buffer, &head, sizeof head); }

// The chain of buffers of the size among the n chains (null: none); make:
// else an empty one to start it (null: none left).
char** spareChain(char** chains, std::int32_t n, std::int64_t size, bool make) noexcept {
    // The first empty slot is remembered while the search goes on, since a chain of the wanted
    // size may stand behind it. Starting a new one at once could give one size two chains.
    char** free_slot = nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        if (chains[i] && headOf(chains[i]).size == size) return &chains[i];
        if (!chains[i] && !free_slot) free_slot = &chains[i];
    }
    return make ? free_slot : nullptr;
}

constexpr const char* LOC_RASTER_PAGE = "PAGE::PAGE( RASTER_FILE *, PERS_OBJECT_FILE *, int pg_size, ImplConstr )";
constexpr const char* LOC_FREE_PAGE = "PAGE::PAGE( int pg_size, ImplConstr )";
constexpr const char* LOC_POOL_ALLOCATE = "PAGE_POOL::allocate( )";
constexpr const char* LOC_POOL_ALLOCATE_PAGE = "PAGE_POOL::allocate( PAGE  *page_ptr )";
constexpr const char* LOC_VIEW_FIRST = "PAGES::viewFirst( PAGE **page_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_VIEW_NEXT = "PAGES::viewNext( PAGE **page_ptr, Boolean *is_found_ptr )";
constexpr const char* LOC_LOAD_BODY = "PAGE::loadBody( )";
constexpr const char* MSG_DAMAGED_PAGES = "The file is damaged";

ImplConstr bodyConstr(std::int32_t pg_size) {
    return ImplConstr{nullptr, -1, PAGE_BODY::CLASS_ID, PAGE_BODY::BODY_SIZE, PAGE_BODY::LINK_SIZE, pg_size, 1};
}

}  // namespace

// ---------------------------------------------------------------------------
// PAGE_BODY

PAGE_BODY::PAGE_BODY(std::int32_t pg_size, const ImplConstr& ic) : PERSD_ARRAY(1, pg_size, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// ---------------------------------------------------------------------------
// PAGE construction and destruction

PAGE::PAGE(RASTER_FILE* /*raster*/, PERS_OBJECT_FILE* file, std::int32_t pg_size, const ImplConstr& ic)
    : PERS_OBJECT(ic) {
    // The body is made here and its bytes serve as the page's buffer, so no pool is involved. If
    // the body fails, its own error is cleared first and the caller sees a single out-of-memory
    // error.
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setPageNumber(-1);
    setBodyInt32(SIZE_OFFSET, pg_size);
    auto* body = new (std::nothrow) PAGE_BODY(pg_size, bodyConstr(pg_size));
    if (!body || statusFailed()) {
        if (statusFailed()) clearError();
        delete body;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RASTER_PAGE);
        return;
    }
    setFirstLink(body);
    object_file_ = file;
    takeBodyBytes(body);
    blank_ = FALSE;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// A free-standing page without a body: its buffer comes from the session's pool. The pool's error
// is cleared and the missing buffer is tested instead, so that no pool and an exhausted pool end
// in the same error.
PAGE::PAGE(std::int32_t pg_size, const ImplConstr& ic, Boolean zeroed) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setPageNumber(-1);
    setBodyInt32(SIZE_OFFSET, pg_size);
    blank_ = TRUE;
    if (PAGE_POOL* pool = engineHostPool()) {
        pool->allocate(this, zeroed);
        if (statusFailed()) clearError();
    }
    if (!buffer_) {
        reportError(PAGE_NO_VIRTUAL_MEMORY, MSG_PAGE_NO_VIRTUAL_MEMORY, LOC_FREE_PAGE);
        return;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// A page being loaded from its file. It stays blank with no buffer unless its body is linked
// already; otherwise loadBody fetches the bytes later.
PAGE::PAGE(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    object_file_ = ic.file;
    blank_ = TRUE;
    if (PAGE_BODY* body = viewBodyObject()) {
        takeBodyBytes(body);
        blank_ = FALSE;
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Tears down in a fixed order: own buffer, memory list, then body. The list's remove still reads
// the page's size, so it runs while the page is whole.
PAGE::~PAGE() {
    ENGINE_ROUTINE;
    // The calls below return early while an error is pending, so a new status level is opened for
    // the cleanup to run in.
    if (statusFailed()) openLevel();
    // The bytes: a buffer of the page's own goes back to where it came from;
    // the body's elements go with the body.
    if (buffer_ && !buffer_is_body_) {
        if (pool_buffer_ && pool_) {
            pool_->freeBuffer(this);
        } else {
            freeOwnBuffer();
        }
    }
    if (ENGINE_HOST* host = engineHost(); in_memory_list_ && host) {
        PAGE_MEMORY_LIST* list = nullptr;
        host->viewPageMemoryList(&list);
        if (list) list->remove(this);
    }
    in_memory_list_ = FALSE;
    // The body of a raster-file page is deleted with the page, unless the
    // file is unloading them both (it unloads the body itself). A raster-file
    // page in no object file (a store of a raster manager without one) is
    // the only holder of its body.
    if (!isUnloaded() && (object_file_ || viewBodyObject())) {
        // The link and the buffer pointer are cleared before the body is deleted, so that the page
        // does not point at freed elements meanwhile.
        PAGE_BODY* body = viewBodyObject();
        setLinkAt(1, nullptr);
        buffer_ = nullptr;
        buffer_is_body_ = FALSE;
        delete body;
    }
    buffer_ = nullptr;
}

// The first link is the page's body and is left out of the count callers see.
std::int32_t PAGE::viewLinkCount() const { return PERS_OBJECT::viewLinkCount() - 1; }

// Gives null for an unloaded page, for an empty first link and for a linked object of another
// class, so callers can test the result alone.
PAGE_BODY* PAGE::viewBodyObject() const noexcept {
    if (isUnloaded()) return nullptr;
    PERS_OBJECT* body = viewLinkSlot(1).object;
    // An exact type test first: cheaper than the cast for the usual body.
    if (body && typeid(*body) == typeid(PAGE_BODY)) return static_cast<PAGE_BODY*>(body);
    return dynamic_cast<PAGE_BODY*>(body);
}

// The page borrows the body's elements here. buffer_is_body_ keeps setBuffer and the destructor
// from deleting them as a buffer of the page's own.
void PAGE::takeBodyBytes(PAGE_BODY* body) noexcept {
    buffer_ = body ? body->viewBytes() : nullptr;
    buffer_is_body_ = buffer_ ? TRUE : FALSE;
    pool_buffer_ = FALSE;
}

void PAGE::freeOwnBuffer() noexcept { setBuffer(nullptr); }

// Gives back one use of the page. At zero, a page that discard marked as an orphan is deleted, and
// another page with a pool moves to the recent end of its order. A count already at zero stays
// there.
void PAGE::releaseReference(PAGE* page) {
    if (!page) return;
    if (page->reference_count_ > 0) --page->reference_count_;
    if (page->reference_count_ > 0) return;
    if (page->orphan_) {
        delete page;
    } else if (page->pool_) {
        page->pool_->touch(page);  // given back: the most recently used page
    }
}

// Deletes an unused page at once. A page still referenced is only marked, and the releaseReference
// call that brings its count to zero deletes it, so holders keep a valid pointer until then.
void PAGE::discard(PAGE* page) {
    if (!page) return;
    if (page->reference_count_ > 0) {
        page->orphan_ = TRUE;
        return;
    }
    delete page;
}

// ---------------------------------------------------------------------------
// Bytes

void PAGE::loadBody() {
    // A page that has its buffer already is only marked as no longer blank. Otherwise the body is
    // fetched through its link and its elements become the buffer; an error leaves the page
    // without a buffer and its blank_ mark unchanged.
    ENGINE_ROUTINE;
    if (!buffer_) {
        PERS_OBJECT* body = nullptr;
        viewPageBody(&body);
        if (statusFailed()) return;
        auto* bytes = dynamic_cast<PAGE_BODY*>(body);
        // A damaged file's body may hold fewer bytes than its page.
        if (bytes && std::int64_t{bytes->viewBodyLength()} - std::int64_t{PAGE_BODY::ELEMENTS_OFFSET} <
                         std::int64_t{viewPageSize()}) {
            reportError(SM_FILE_CORRUPT, MSG_DAMAGED_PAGES, LOC_LOAD_BODY);
            return;
        }
        takeBodyBytes(bytes);
    }
    blank_ = FALSE;
}

void PAGE::reReadBody() {
    ENGINE_ROUTINE;
    if (PAGE_BODY* body = viewBodyObject()) {
        body->reReadBody();
        if (statusFailed()) return;
    } else {
        PERS_OBJECT::reReadBody();
        if (statusFailed()) return;
    }
    blank_ = FALSE;
}

void PAGE::saveBody() {
    ENGINE_ROUTINE;
    setPageBody(object_file_, viewBodyObject());
    if (statusFailed()) return;
    blank_ = FALSE;
}

// Drops the page's bytes by one of three ways. A free-standing page returns its buffer to the pool
// or the heap. A page of an object file frees its body, unless it stands in the memory list, where
// only the buffer pointer is cleared. That is why purge clears the list mark before calling this.
void PAGE::freeBody() {
    ENGINE_ROUTINE;
    if (!buffer_) return;
    if (!object_file_) {
        // A free-standing page: the buffer goes back to the pool.
        if (pool_buffer_ && pool_) {
            pool_->freeBuffer(this);
            return;
        }
        freeOwnBuffer();
        return;
    }
    if (!buffer_is_body_) freeOwnBuffer();
    if (!in_memory_list_) {
        // A page with a borrowed or forgotten identity deletes its body directly instead of going
        // through freePageBody; adoptIdentity and detach set this flag.
        if (identity_borrowed_) {
            PAGE_BODY* body = viewBodyObject();
            setLinkAt(1, nullptr);
            buffer_ = nullptr;
            buffer_is_body_ = FALSE;
            delete body;
        } else {
            buffer_ = nullptr;
            buffer_is_body_ = FALSE;
            freePageBody();
            if (statusFailed()) return;
        }
    }
    buffer_ = nullptr;
    buffer_is_body_ = FALSE;
}

// Copies the bytes both pages have and zeros the rest: a 4096-byte source leaves 12288 zero bytes
// at the end of a 16384-byte page. Does nothing when this page has no buffer, so load or allocate
// one first.
void PAGE::copyFrom(const PAGE* src) {
    if (!src || src == this || !buffer_) return;
    const std::int32_t size = viewPageSize();
    const std::int32_t src_size = src->viewPageSize();
    const std::int32_t n = size < src_size ? size : src_size;
    if (src->buffer_ && n > 0) {
        std::memcpy(buffer_, src->buffer_, static_cast<std::size_t>(n));
        if (n < size) std::memset(buffer_ + n, 0, static_cast<std::size_t>(size - n));
    } else if (size > 0) {
        std::memset(buffer_, 0, static_cast<std::size_t>(size));  // a source without bytes reads as zeros
    }
    blank_ = FALSE;
    early_write_ = 0;
}

// Copies the bytes and then the state that belongs to them. A blank source has no valid stamp, so
// -1 is stored, and its early_write_ is restored because copyFrom has just set it to 0.
void PAGE::copyContentFrom(const PAGE* src) {
    if (!src) return;
    copyFrom(src);
    commit_stamp_ = src->blank_ ? -1 : src->commit_stamp_;
    if (src->blank_) early_write_ = src->early_write_;
}

// Takes over the stamp only, for bytes that reach this page by another way than copyFrom.
void PAGE::copyContentStateFrom(const PAGE* src) noexcept {
    if (!src) return;
    blank_ = FALSE;
    early_write_ = 0;
    commit_stamp_ = src->commit_stamp_;
}

// Replaces the buffer and deletes the old one if it was the page's own. The pool's forget must run
// while pool_ is still set, as it takes the page out of the orders and the counters. The pool
// fields are cleared at the end, so PAGE_POOL::allocate sets them after this call.
void PAGE::setBuffer(char* buffer) {
    if (buffer_ && !buffer_is_body_) {
        if (pool_buffer_ && pool_) pool_->forget(this);
        delete[] buffer_;
    }
    buffer_ = buffer;
    buffer_is_body_ = FALSE;
    pool_buffer_ = FALSE;
    pool_ = nullptr;
}

// The page, and its body if both pages have one, take the other's entity. From then on
// identity_borrowed_ makes freeBody delete the body itself.
void PAGE::adoptIdentity(PAGE* other) {
    if (!other) return;
    adoptEntity(other);
    PAGE_BODY* body = viewBodyObject();
    PAGE_BODY* other_body = other->viewBodyObject();
    if (body && other_body) body->adoptEntity(other_body);
    identity_borrowed_ = TRUE;
}

void PAGE::detach() {
    forgetEntity();
    if (PAGE_BODY* body = viewBodyObject()) body->forgetEntity();
    identity_borrowed_ = TRUE;
}

// Fills this page from dst_col and dst_row on with one source pixel out of each step, in both
// directions. With step 2, the destination pixels k = 0, 1, 2 of a row take the source pixels
// src_col + 0, 2, 4, and the next destination row starts two source rows further down.
void PAGE::subsampleFrom(const PAGE* src, int bytes_per_pixel, int src_row_pixels, int src_col, int src_row,
                         int dst_row_pixels, int dst_col, int dst_row, int step) {
    if (!src || !buffer_ || !src->buffer_ || bytes_per_pixel <= 0 || step <= 0 || src_row_pixels <= 0 ||
        dst_row_pixels <= 0 || src_col < 0 || src_row < 0 || dst_col < 0 || dst_row < 0 || dst_col >= dst_row_pixels) {
        return;
    }
    early_write_ = 0;
    const std::int64_t bpp = bytes_per_pixel;
    const std::int64_t dst_end = viewPageSize();
    const std::int64_t src_end = src->viewPageSize();
    // Pixel positions become byte offsets: row 2, column 3 in rows of 64 pixels of 4 bytes gives
    // (2 * 64 + 3) * 4 = 524. The sums are done in 64 bits so that large rows do not overflow.
    std::int64_t d = (static_cast<std::int64_t>(dst_row) * dst_row_pixels + dst_col) * bpp;
    std::int64_t s = (static_cast<std::int64_t>(src_row) * src_row_pixels + src_col) * bpp;
    const std::int64_t row_pixels = dst_row_pixels - dst_col;
    while (d < dst_end && s < src_end) {
        std::int64_t sp = s;
        std::int64_t dp = d;
        for (std::int64_t k = 0; k < row_pixels; ++k) {
            // Whole pixels only, on both sides.
            if (sp + bpp > src_end || dp + bpp > dst_end) break;
            std::memcpy(buffer_ + dp, src->buffer_ + sp, static_cast<std::size_t>(bpp));
            dp += bpp;
            sp += step * bpp;
        }
        s += static_cast<std::int64_t>(step) * src_row_pixels * bpp;
        d += static_cast<std::int64_t>(dst_row_pixels) * bpp;
    }
    blank_ = FALSE;
}

// ---------------------------------------------------------------------------
// PAGE_INDEX

PAGE_INDEX::~PAGE_INDEX() { ::operator delete(slots_); }

// Linear probing from the number's hash. The capacity is a power of two, so the mask replaces a
// division: among 64 slots number 1 starts at slot 49 and number 2 at 34. Returns the number's
// slot or the empty one where it would go. The loop ends because add keeps at least half the slots
// empty.
PAGE_INDEX::SLOT* PAGE_INDEX::slotOf(std::int32_t number) const noexcept {
    if (!capacity_) return nullptr;
    const std::uint32_t mask = capacity_ - 1;
    for (std::uint32_t i = (static_cast<std::uint32_t>(number) * 2654435761u) & mask;; i = (i + 1) & mask) {
        if (slots_[i].count == 0 || slots_[i].number == number) return &slots_[i];
    }
}

// Starts with 64 slots and doubles up to 2^30. The new table is allocated before the old one is
// touched, so a refusal leaves the index as it was.
bool PAGE_INDEX::grow() noexcept {
    const std::uint32_t capacity = capacity_ ? 2 * capacity_ : 64;
    if (capacity == 0 || capacity > (1u << 30)) return false;
    auto* slots = static_cast<SLOT*>(::operator new(capacity * sizeof(SLOT), std::nothrow));
    if (!slots) return false;
    for (std::uint32_t i = 0; i < capacity; ++i) slots[i] = SLOT{nullptr, 0, 0};
    SLOT* old = slots_;
    const std::uint32_t old_capacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    for (std::uint32_t i = 0; i < old_capacity; ++i) {
        // Each entry is placed anew, because the larger mask changes where its probe begins.
        if (old[i].count != 0) *slotOf(old[i].number) = old[i];
    }
    ::operator delete(old);
    return true;
}

// True with a null first is possible: the number still has pages, but the one known as first was
// removed. PAGES::lookUp then walks once and stores the new first.
bool PAGE_INDEX::find(std::int32_t number, PAGE** first, std::int32_t* count) const noexcept {
    const SLOT* slot = slotOf(number);
    if (!slot || slot->count == 0) return false;
    *first = slot->first;
    *count = slot->count;
    return true;
}

bool PAGE_INDEX::add(PAGE* page, bool as_first) noexcept {
    // Keeps the table at most half full: 64 slots take 32 numbers, and the 33rd (2 * 33 > 64)
    // makes it grow first.
    if (2 * (used_ + 1) > capacity_ && !grow()) return false;
    const std::int32_t number = page->viewPageNumber();
    SLOT* slot = slotOf(number);
    if (slot->count == 0) {
        *slot = SLOT{page, number, 1};
        ++used_;
        return true;
    }
    ++slot->count;
    if (as_first) slot->first = page;
    return true;
}

// Takes one page off the number's count. While others remain the slot stays, but a removed first
// is set to null because the index does not know which page follows it.
void PAGE_INDEX::remove(std::int32_t number, const PAGE* page) noexcept {
    SLOT* slot = slotOf(number);
    if (!slot || slot->count == 0) return;
    if (--slot->count > 0) {
        if (slot->first == page) slot->first = nullptr;
        return;
    }
    // Backward-shift deletion keeps every probe chain whole.
    const std::uint32_t mask = capacity_ - 1;
    // An emptied slot would cut off entries that were pushed past it, since slotOf stops at the
    // first empty one. So later entries of the run move back where that is allowed, and the hole
    // moves on with them.
    std::uint32_t hole = static_cast<std::uint32_t>(slot - slots_);
    slots_[hole] = SLOT{nullptr, 0, 0};
    --used_;
    for (std::uint32_t i = (hole + 1) & mask; slots_[i].count != 0; i = (i + 1) & mask) {
        // With the hole at 5 and an entry at 7, home 5 lets it move and home 6 does not, as slot 5
        // lies before its probe start. The second form covers runs that wrap around the end: hole
        // 63, entry at 1, home 62 moves, home 0 stays.
        const std::uint32_t home = (static_cast<std::uint32_t>(slots_[i].number) * 2654435761u) & mask;
        // Move the entry into the hole when the hole lies on its way from home.
        const bool between = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
        if (between) {
            slots_[hole] = slots_[i];
            slots_[i] = SLOT{nullptr, 0, 0};
            hole = i;
        }
    }
}

// Changes the first page without touching the count, for a page exchanged in its place.
void PAGE_INDEX::replaceFirst(std::int32_t number, const PAGE* old_page, PAGE* new_page) noexcept {
    SLOT* slot = slotOf(number);
    if (slot && slot->count != 0 && slot->first == old_page) slot->first = new_page;
}

void PAGE_INDEX::setFirst(std::int32_t number, PAGE* page) noexcept {
    SLOT* slot = slotOf(number);
    if (slot && slot->count != 0) slot->first = page;
}

// Empties the slots but keeps the table for refilling.
void PAGE_INDEX::clear() noexcept {
    for (std::uint32_t i = 0; i < capacity_; ++i) slots_[i] = SLOT{nullptr, 0, 0};
    used_ = 0;
}

// ---------------------------------------------------------------------------
// PAGE_LAST_NODES

bool PAGE_LAST_NODES::find(std::int32_t number, PERS_LINK** node) const noexcept {
    // Negative numbers cannot be held, because set refuses them: the bit maps start at number 0.
    if (number < 0) return false;
    PERS_LINK* const* held = nodes_.find(number);
    if (!held) return false;
    *node = *held;
    return true;
}

// Gives the greatest held number below the given one, or -1. held_ has one bit for a number and
// words_ one bit for a non-empty word of held_, so long gaps are skipped 4096 numbers at a time.
// With 5 and 130 held, asking for 130 looks at bits 0 and 1 of word 2, finds none, goes through
// words_ to word 0 and returns 5.
std::int32_t PAGE_LAST_NODES::heldBelow(std::int32_t number) const noexcept {
    if (number <= 0 || held_.empty()) return -1;
    // Bits 0 .. k of a word.
    auto upTo = [](std::size_t k) { return ~std::uint64_t{0} >> (63 - k); };
    // A number past the end of the map is cut to the last bit, so that the search starts inside
    // held_.
    const std::size_t n = std::min(static_cast<std::size_t>(number) - 1, held_.size() * 64 - 1);
    const std::size_t w = n / 64;
    if (const std::uint64_t bits = held_[w] & upTo(n % 64)) {
        return static_cast<std::int32_t>(w * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits)));
    }
    if (w == 0) return -1;
    // The last word below w that is not empty, through the words' bits.
    std::size_t s = (w - 1) / 64;
    // Only the words below w count here, as word w was already searched up to the wanted bit.
    std::uint64_t words = words_[s] & upTo((w - 1) % 64);
    while (!words) {
        if (s == 0) return -1;
        words = words_[--s];
    }
    const std::size_t word = s * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(words));
    return static_cast<std::int32_t>(word * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(held_[word])));
}

// The node after which a page of this number belongs, or null when no smaller number is held.
PERS_LINK* PAGE_LAST_NODES::before(std::int32_t number) const noexcept {
    const std::int32_t below = heldBelow(number);
    if (below < 0) return nullptr;
    PERS_LINK* const* held = nodes_.find(below);
    return held ? *held : nullptr;
}

// Stores the last node of a number. A number held already only has its node replaced; a new one
// also sets its two bits. False means nothing was recorded, and PAGES then gives up its index.
bool PAGE_LAST_NODES::set(std::int32_t number, PERS_LINK* node) noexcept {
    if (number < 0) return false;
    if (PERS_LINK** held = nodes_.find(number)) {
        *held = node;
        return true;
    }
    // Room first, so that a refusal changes nothing.
    const std::size_t w = static_cast<std::size_t>(number) / 64;
    if (w >= held_.size()) {
        try {
            // The words' bits first: they always cover every word held.
            words_.resize(w / 64 + 1, 0);
            held_.resize(w + 1, 0);
        } catch (...) {
            return false;
        }
    }
    if (!nodes_.reserveFor(std::int64_t{nodes_.viewCount()} + 1)) return false;
    nodes_.insert(number, node);
    // Number 5000 sets bit 8 of held_[78], and word 78 in turn sets bit 14 of words_[1].
    held_[w] |= std::uint64_t{1} << (number % 64);
    words_[w / 64] |= std::uint64_t{1} << (w % 64);
    return true;
}

void PAGE_LAST_NODES::erase(std::int32_t number) noexcept {
    if (number < 0 || static_cast<std::size_t>(number) / 64 >= held_.size()) return;
    nodes_.erase(number);
    const std::size_t w = static_cast<std::size_t>(number) / 64;
    held_[w] &= ~(std::uint64_t{1} << (number % 64));
    // The upper bit goes only when the whole word is empty. Left set, it would lead heldBelow to a
    // word of zeros, for which the leading-zero count is undefined.
    if (!held_[w]) words_[w / 64] &= ~(std::uint64_t{1} << (w % 64));
}

void PAGE_LAST_NODES::clear() noexcept {
    // With no node held the bits are zero already, so the fill over the whole map is saved.
    if (!nodes_.viewCount()) return;
    nodes_.clear();
    std::fill(held_.begin(), held_.end(), 0);
    std::fill(words_.begin(), words_.end(), 0);
}

// ---------------------------------------------------------------------------
// PAGES

PAGES::PAGES(const ImplConstr& ic)
    : PERS_LINKED_LIST(ic), indexed_(ic.file == nullptr), holds_pages_(ic.file == nullptr) {
    // A list without a file is indexed and marks its pages as held; a list that belongs to a file
    // does neither and is searched by walking. The constructor below follows the same rule and
    // also records the owner.
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PAGES::PAGES(PAGE_LIST_MGR* owner, const ImplConstr& ic)
    : PERS_LINKED_LIST(ic), owner_(owner), indexed_(ic.file == nullptr), holds_pages_(ic.file == nullptr) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The budget counts a record for every page a manager's list holds.
static void countRecord(const PAGES* list, std::int64_t n) noexcept {
    if (PAGE_LIST_MGR* owner = list ? list->viewOwner() : nullptr) {
        if (PAGE_POOL* pool = owner->viewPool()) pool->addPageRecords(n);
    }
}

// Makes this list the page's one holder, so the pool counts a single record for it even while two
// lists contain the page.
void PAGES::hold(PAGE* page) noexcept {
    if (!holds_pages_ || page->holder_ == this) return;
    countRecord(page->holder_, -1);  // taken over from a list that has not let it go yet
    countRecord(this, 1);
    page->holder_ = this;
}

void PAGES::letGo(PAGE* page) noexcept {
    // A page that another list has taken over meanwhile is left alone, since hold has already
    // moved its record.
    if (!page || page->holder_ != this) return;
    page->holder_ = nullptr;
    countRecord(this, -1);
}

void PAGES::indexAdd(PAGE* page, bool as_first) noexcept {
    // A failed insertion does not fail the caller: the page is in the list already, and only the
    // shortcut is given up.
    if (indexed_ && !index_.add(page, as_first)) dropIndex();
}

void PAGES::dropIndex() noexcept {
    indexed_ = false;  // no room: the list walks from now on
    index_.clear();
    last_nodes_.clear();
}

void PAGES::noteLastNode(std::int32_t number, PERS_LINK* node) noexcept {
    if (!indexed_ || !node) return;
    if (!last_nodes_.set(number, node)) dropIndex();
}

// A list read from a damaged file may hold members of another class: the
// walk ends there and the file is reported damaged.
void PAGES::takeMember(PERS_OBJECT* member, PAGE** page, Boolean* found, const char* location) {
    // Turns a list member into a page. A null member is passed on as a null page without an error
    // and leaves found as it is.
    ENGINE_ROUTINE;
    *page = dynamic_cast<PAGE*>(member);
    if (*page || !member) return;
    *found = FALSE;
    reportError(SM_FILE_CORRUPT, MSG_DAMAGED_PAGES, location);
}

void PAGES::viewFirst(PAGE** page, Boolean* found) {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    PERS_LINKED_LIST::viewFirst(&member, found);
    if (statusFailed()) return;
    if (*found) takeMember(member, page, found, LOC_VIEW_FIRST);
}

void PAGES::viewNext(PAGE** page, Boolean* found) {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    PERS_LINKED_LIST::viewNext(&member, found);
    if (statusFailed()) return;
    if (*found) takeMember(member, page, found, LOC_VIEW_NEXT);
}

// Inserts by ascending number, a newcomer going in front of pages with the same number. With pages
// 3 and 5 in the list, another 5 goes between them.
void PAGES::addInOrder(PAGE* page) {
    ENGINE_ROUTINE;
    const std::int32_t number = page->viewPageNumber();
    if (indexed_) {
        // After the last page of the greatest smaller number, in front of
        // any page of the same number.
        PERS_LINK* before = last_nodes_.before(number);
        PERS_LINK* last = nullptr;
        const bool present = last_nodes_.find(number, &last);
        PERS_LINK* node = addAfterNode(before, page);
        if (statusFailed()) return;
        hold(page);
        // If the number was present, its last node stays the last, because the new page went in
        // front; only a new number gets an entry. The page does become the first of its number in
        // the index.
        if (!present) noteLastNode(number, node);
        indexAdd(page, true);
        return;
    }
    // Pages mostly arrive in ascending order: one that goes after the last
    // member is appended without a walk.
    PERS_LINK* last_node = viewLastNode();
    if (statusFailed()) return;
    auto* last = last_node ? dynamic_cast<PAGE*>(last_node->viewMember()) : nullptr;
    // Strictly smaller only: a page with the last member's number must go in front of it and so
    // needs the walk below.
    if (last && last->viewPageNumber() < number) {
        append(page);
        return;
    }
    PAGE* member = nullptr;
    Boolean found = FALSE;
    viewFirst(&member, &found);
    if (statusFailed()) return;
    while (found && member && member->viewPageNumber() < number) {
        viewNext(&member, &found);
        if (statusFailed()) return;
    }
    // The walk has left the cursor on the first member that is not smaller, and insertBefore works
    // at the cursor. Without such a member the page goes to the end.
    if (found) {
        insertBefore(page);
    } else {
        append(page);
    }
}

// Inserts at the cursor and expects the caller to have placed it in order. The index is asked
// before indexAdd, which would make the number look present.
void PAGES::insertBefore(PAGE* page) {
    ENGINE_ROUTINE;
    PERS_LINKED_LIST::addBefore(page);
    if (statusFailed()) return;
    hold(page);
    if (indexed_) {
        PAGE* first = nullptr;
        std::int32_t count = 0;
        if (!index_.find(page->viewPageNumber(), &first, &count)) {
            // The first of its number: it is the last as well.
            PERS_LINK* before = nullptr;
            PERS_LINK* node = nullptr;
            viewCursorNodes(&before, &node);
            if (statusFailed()) return;
            // After the insertion the node just before the cursor's is the new one.
            noteLastNode(page->viewPageNumber(), before);
        }
    }
    indexAdd(page, true);
}

// Adds at the end without checking the order. The page becomes the last of its number in any case,
// but the first only if the index has no entry for that number yet.
void PAGES::append(PAGE* page) {
    ENGINE_ROUTINE;
    PERS_LINKED_LIST::addAtEnd(page);
    if (statusFailed()) return;
    hold(page);
    if (indexed_) {
        PERS_LINK* node = viewLastNode();
        if (statusFailed()) return;
        noteLastNode(page->viewPageNumber(), node);
    }
    PAGE* first = nullptr;
    std::int32_t count = 0;
    // indexed_ is tested again here because noteLastNode may have dropped the index just above.
    indexAdd(page, !(indexed_ && index_.find(page->viewPageNumber(), &first, &count)));
}

// Removes the member at the cursor. The member and its nodes are read beforehand, since the base
// class's remove takes that node out of the list.
void PAGES::remove() {
    ENGINE_ROUTINE;
    PERS_OBJECT* member = nullptr;
    PERS_LINK* before = nullptr;
    PERS_LINK* node = nullptr;
    if (indexed_ || holds_pages_) {
        viewCurrentMember(&member);
        if (statusFailed()) return;
    }
    if (indexed_) {
        viewCursorNodes(&before, &node);
        if (statusFailed()) return;
    }
    PERS_LINKED_LIST::remove();
    if (statusFailed()) return;
    auto* page = dynamic_cast<PAGE*>(member);
    if (!page) return;
    letGo(page);
    if (!indexed_) return;
    const std::int32_t number = page->viewPageNumber();
    index_.remove(number, page);
    PERS_LINK* last = nullptr;
    // The entry for the last node changes only if the removed node was that last one.
    if (!last_nodes_.find(number, &last) || last != node) return;
    PAGE* first = nullptr;
    std::int32_t count = 0;
    // index_.remove has run already, so finding the number here means other pages with it are
    // left.
    if (index_.find(number, &first, &count)) {
        // The pages of a number stand together: the one before is the last now.
        if (!last_nodes_.set(number, before)) dropIndex();
    } else {
        last_nodes_.erase(number);
    }
}

void PAGES::removeAll() {
    ENGINE_ROUTINE;
    // The pages are let go while the list can still be walked; otherwise they would keep a holder
    // they are no longer in, and the record count would stay too high.
    if (holds_pages_) {
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (viewFirst(&page, &found); !statusFailed() && found; viewNext(&page, &found)) letGo(page);
        if (statusFailed()) return;
    }
    PERS_LINKED_LIST::removeAll();
    index_.clear();
    last_nodes_.clear();
}

// Finds the first page with a number. With an index the answer normally comes without touching the
// list's cursor; a walk through findPage moves it.
void PAGES::lookUp(std::int32_t page_number, PAGE** page, Boolean* found) {
    ENGINE_ROUTINE;
    if (indexed_) {
        PAGE* first = nullptr;
        std::int32_t count = 0;
        if (!index_.find(page_number, &first, &count)) {
            *found = FALSE;
            return;
        }
        if (first) {
            *page = first;
            *found = TRUE;
            return;
        }
        // The first of several was removed: one walk finds the new first.
        findPage(page_number, &first, found);
        if (statusFailed()) return;
        if (*found) {
            index_.setFirst(page_number, first);
            *page = first;
        }
        return;
    }
    findPage(page_number, page, found);
}

// Relies on the ascending order: it stops at the first number that is not smaller, which is either
// the page wanted or proof that it is missing.
void PAGES::findPage(std::int32_t page_number, PAGE** page, Boolean* found) {
    ENGINE_ROUTINE;
    PAGE* member = nullptr;
    Boolean more = FALSE;
    viewFirst(&member, &more);
    if (statusFailed()) return;
    // A member that is no page (a damaged file's list) ends the walk.
    while (more && member && member->viewPageNumber() < page_number) {
        viewNext(&member, &more);
        if (statusFailed()) return;
    }
    if (more && member && member->viewPageNumber() == page_number) {
        *page = member;
        *found = TRUE;
    } else {
        *found = FALSE;
    }
}

// Finds a page's node and the one before it without a walk. This works only if the page is alone
// with its number: then the number's last node is its own, and the last node of the next smaller
// number stands before it. False means the caller has to search otherwise.
bool PAGES::nodesOf(const PAGE* page, PERS_LINK** before, PERS_LINK** node) {
    if (!indexed_ || !page) return false;
    const std::int32_t number = page->viewPageNumber();
    PAGE* first = nullptr;
    std::int32_t count = 0;
    if (!index_.find(number, &first, &count) || count != 1 || first != page) return false;
    PERS_LINK* last = nullptr;
    if (!last_nodes_.find(number, &last) || !last || last->viewMember() != page) return false;
    *node = last;
    *before = last_nodes_.before(number);
    return true;
}

bool PAGES::seek(const PAGE* page) {
    ENGINE_ROUTINE;
    PERS_LINK* before = nullptr;
    PERS_LINK* node = nullptr;
    if (!nodesOf(page, &before, &node)) return false;
    placeCursorOn(before, node);
    return !statusFailed();
}

// Puts new_page in the place of old_page. The node stays and only its member changes, so the
// last-node entries remain right. The record, the scratch offset and the index entry move over to
// the new page.
void PAGES::replace(PAGE* old_page, PAGE* new_page, Boolean* found) {
    ENGINE_ROUTINE;
    Boolean is_found = FALSE;
    PERS_LINK* before = nullptr;
    PERS_LINK* node = nullptr;
    if (new_page->viewPageNumber() == old_page->viewPageNumber() && nodesOf(old_page, &before, &node)) {
        // The only page of its number: its node through the index.
        placeCursorOn(before, node);
        if (statusFailed()) return;
        node->setMember(new_page);
        is_found = TRUE;
    } else {
        PERS_LINKED_LIST::replace(old_page, new_page, &is_found);
        if (statusFailed()) return;
    }
    if (is_found) {
        letGo(old_page);
        hold(new_page);
        new_page->setScratchOffset(old_page->viewScratchOffset());
        if (indexed_) {
            if (new_page->viewPageNumber() == old_page->viewPageNumber()) {
                index_.replaceFirst(old_page->viewPageNumber(), old_page, new_page);
            } else {
                dropIndex();  // renumbered in place: the list walks from now on
            }
        }
    }
    if (found) *found = is_found;
}

// ---------------------------------------------------------------------------
// PAGE_POOL

void PAGE_POOL::allocate(std::int32_t size, PAGE** page, Boolean zeroed) {
    ENGINE_THREAD_ONLY("PAGE_POOL::allocate");
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow)
        PAGE(size, ImplConstr{nullptr, -1, PAGE::CLASS_ID, PAGE::BODY_SIZE, PAGE::LINK_SIZE, -1, -1}, zeroed);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POOL_ALLOCATE);
        return;
    }
    if (statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    // The page asked the session's pool; a page made by another pool takes
    // its buffer from that one.
    if (made->pool_buffer_ && engineHostPool() != this) {
        if (PAGE_POOL* pool = engineHostPool()) pool->freeBuffer(made);
        allocate(made, zeroed);
        if (statusFailed()) {
            openLevel();
            delete made;
            return;
        }
    }
    *page = made;
}

PAGE_POOL::~PAGE_POOL() {
    // Pages that outlive the pool free their buffers themselves.
    for (PAGE* page = least_recent_; page;) {
        // Read before the links are cleared, as the walk depends on it. With pool_ null, the
        // page's destructor later deletes the buffer itself.
        PAGE* next = page->used_after_;
        page->used_before_ = page->used_after_ = nullptr;
        page->in_use_order_ = false;
        page->read_before_ = page->read_after_ = nullptr;
        page->in_read_order_ = false;
        page->pool_ = nullptr;
        page = next;
    }
    least_recent_ = most_recent_ = nullptr;
    oldest_read_ = newest_read_ = nullptr;
    for (char*& chain : spares_) {
        while (chain) {
            char* buffer = chain;
            // The link lies in the buffer, so it must be read before the buffer is deleted.
            chain = headOf(buffer).next;
            delete[] buffer;
        }
    }
    spare_count_ = 0;
    spare_bytes_ = 0;
    freeSmallBlocks();
}

void PAGE_POOL::freeSmallBlocks() noexcept {
    for (std::size_t i = 0; i < std::size(small_spares_); ++i) {
        while (void* block = small_spares_[i]) {
            // Chain i holds blocks of i * 8 bytes. The whole block is opened again before it goes
            // back to the heap.
            ASAN_UNPOISON_MEMORY_REGION(block, i * 8);
            std::memcpy(&small_spares_[i], block, sizeof(void*));
            ::operator delete(block);
        }
        small_chain_bytes_[i] = 0;
    }
    small_spare_bytes_ = 0;
}

void* PAGE_POOL::takeSmallBlock(std::size_t size) noexcept {
    ENGINE_THREAD_ONLY("PAGE_POOL::takeSmallBlock");
    // Sizes are rounded up to 8, so 20 bytes become 24 and use chain 3. giveSmallBlock rounds in
    // the same way, so a block returns to the chain it can serve again, provided it is given back
    // with the size it was taken with.
    const std::size_t kept = (size + 7) & ~std::size_t{7};
    if (kept > SMALL_BLOCK_MAX) return ::operator new(size, std::nothrow);
    const std::size_t c = kept / 8;
    void* block = small_spares_[c];
    // A block has room for a pointer at least, as even a request for 0 bytes gets that much.
    if (!block) return ::operator new(kept < sizeof(void*) ? sizeof(void*) : kept, std::nothrow);
    // A kept block is poisoned while it waits, its link word aside (a
    // sanitized build then reports a use of an object after its deletion).
    ASAN_UNPOISON_MEMORY_REGION(block, kept);
    std::memcpy(&small_spares_[c], block, sizeof(void*));
    small_chain_bytes_[c] -= static_cast<std::int64_t>(kept);
    small_spare_bytes_ -= static_cast<std::int64_t>(kept);
    return block;
}

void PAGE_POOL::giveSmallBlock(void* block, std::size_t size) noexcept {
    ENGINE_THREAD_ONLY("PAGE_POOL::giveSmallBlock");
    if (!block) return;
    const std::size_t kept = (size + 7) & ~std::size_t{7};
    const std::size_t c = kept / 8;
    // Too large, too small for the link, or over its chain's byte limit: the block goes back to
    // the heap.
    if (kept > SMALL_BLOCK_MAX || kept < sizeof(void*) ||
        small_chain_bytes_[c] + static_cast<std::int64_t>(kept) > SMALL_CHAIN_LIMIT) {
        ::operator delete(block);
        return;
    }
    std::memcpy(block, &small_spares_[c], sizeof(void*));
    // Poisoned but for the link: the leak checker follows no pointer it
    // would have to read from poisoned bytes, and would count every block
    // behind the chain's first as lost.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), kept - sizeof(void*));
    small_spares_[c] = block;
    small_chain_bytes_[c] += static_cast<std::int64_t>(kept);
    small_spare_bytes_ += static_cast<std::int64_t>(kept);
}

// Gives the page a new buffer, from a spare of exactly its size or from the heap, and enters it as
// the most recently used one. An old pool buffer is returned only after the new one is in hand, so
// a failure leaves the page as it was.
void PAGE_POOL::allocate(PAGE* page, Boolean zeroed) {
    ENGINE_THREAD_ONLY("PAGE_POOL::allocate");
    ENGINE_ROUTINE;
    const std::int32_t size = page->viewPageSize();
    char* buffer = nullptr;
    char** chain = size >= SPARE_HEADER && spare_count_ > 0 ? spareChain(spares_, SPARES, size, false) : nullptr;
    if (chain && *chain) {
        buffer = *chain;
        const SPARE_HEAD head = headOf(buffer);
        // The next buffer becomes the head, so it receives the size and the lowered count; its own
        // copies may be out of date. In a chain of 3 the second buffer becomes the head with count
        // 2.
        if (head.next) setHead(head.next, SPARE_HEAD{headOf(head.next).next, head.size, head.count - 1});
        *chain = head.next;
        --spare_count_;
        spare_bytes_ -= size;
        // A spare still holds an earlier page's bytes and the chain's head, so it is cleared only
        // if the caller asked for zeros.
        if (zeroed) std::memset(buffer, 0, static_cast<std::size_t>(size));
    } else if (size > 0) {
        // From the heap. Buffers carved from 2 MiB chunks with huge pages
        // asked for cut the first-touch faults of new pages from about 4 to
        // 0.2-0.4 per 16 KiB page, but cost twice the processor time where
        // memory is short (the kernel compacts memory to find huge pages);
        // plain chunks without them gained nothing over the heap.
        buffer = zeroed ? new (std::nothrow) char[static_cast<std::size_t>(size)]()
                        : new (std::nothrow) char[static_cast<std::size_t>(size)];
    }
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POOL_ALLOCATE_PAGE);
        return;
    }
    if (page->buffer_ && page->pool_buffer_) {
        if (page->pool_) {
            page->pool_->freeBuffer(page);
        } else {
            page->setBuffer(nullptr);
        }
    }
    page->setBuffer(buffer);
    // Set after setBuffer, which clears both fields.
    page->pool_buffer_ = TRUE;
    page->pool_ = this;
    bytes_in_use_ += size;
    // Scratch offset -1 marks a page without a place in the scratch store; freeBuffer takes the
    // size off under the same test.
    if (page->scratch_offset_ == -1) bytes_without_scratch_ += size;
    page_bytes_ += size;
    ++pages_in_order_;
    page->in_use_order_ = true;
    page->used_before_ = most_recent_;
    page->used_after_ = nullptr;
    if (most_recent_) {
        most_recent_->used_after_ = page;
    } else {
        least_recent_ = page;
    }
    most_recent_ = page;
}

// Takes the page out of the read-in order and off read_bytes_. Its buffer and its place in the
// order of use are not touched.
void PAGE_POOL::leaveReadOrder(PAGE* page) noexcept {
    if (!page->in_read_order_) return;
    if (page->read_before_) {
        page->read_before_->read_after_ = page->read_after_;
    } else {
        oldest_read_ = page->read_after_;
    }
    if (page->read_after_) {
        page->read_after_->read_before_ = page->read_before_;
    } else {
        newest_read_ = page->read_before_;
    }
    page->read_before_ = page->read_after_ = nullptr;
    page->in_read_order_ = false;
    read_bytes_ -= page->viewPageSize();
    --read_pages_;
}

// Expects a page that is in the read order. As it is not the newest, it has a successor, so
// read_after_ needs no test below.
void PAGE_POOL::toNewestRead(PAGE* page) noexcept {
    if (page == newest_read_) return;
    if (page->read_before_) {
        page->read_before_->read_after_ = page->read_after_;
    } else {
        oldest_read_ = page->read_after_;
    }
    page->read_after_->read_before_ = page->read_before_;
    page->read_before_ = newest_read_;
    page->read_after_ = nullptr;
    newest_read_->read_after_ = page;
    newest_read_ = page;
}

// The first call after reading in only marks the page as seen. The second takes it out of the read
// order, so a page used repeatedly falls under the general budget and no longer under the read
// limit.
void PAGE_POOL::noteWantedAgain(PAGE* page) noexcept {
    if (!page || page->pool_ != this || !page->in_read_order_) return;
    if (page->read_seen_) {
        leaveReadOrder(page);
    } else {
        page->read_seen_ = true;
    }
}

void PAGE_POOL::noteReadIn(PAGE* page, bool seen) noexcept {
    // Only buffers this pool counts.
    if (!page || page->pool_ != this || !page->in_use_order_) return;
    page->read_seen_ = seen;
    // A page read again is moved, not entered twice, so read_bytes_ counts it once.
    if (page->in_read_order_) {
        toNewestRead(page);
        return;
    }
    page->read_before_ = newest_read_;
    page->read_after_ = nullptr;
    if (newest_read_) {
        newest_read_->read_after_ = page;
    } else {
        oldest_read_ = page;
    }
    newest_read_ = page;
    page->in_read_order_ = true;
    read_bytes_ += page->viewPageSize();
    ++read_pages_;
}

void PAGE_POOL::trimReadIn(PAGE_LIST_MGR* removing, std::int64_t limit) {
    // Each page is looked at once at most: a held page goes to the recent
    // end, a page that no longer holds the container's bytes leaves the
    // order (it stays in memory under the budget alone).
    for (std::int64_t looked = 0, in_order = read_pages_; read_bytes_ > limit && oldest_read_ && looked < in_order;
         ++looked) {
        PAGE* page = oldest_read_;
        if (page->reference_count_ > 0) {
            toNewestRead(page);
            continue;
        }
        // A page of the level given as removing may be taken out of its list altogether. If that
        // is refused, or the page has another level, dropIfUnchanged is tried.
        PAGE_LIST_MGR* level = page->holder_ ? page->holder_->viewOwner() : nullptr;
        // (A page that leaves its level is deleted, and leaves the order.)
        if (level && ((level == removing && level->removeIfUnchanged(page)) || level->dropIfUnchanged(page))) {
            ++pages_dropped_;
        } else {
            leaveReadOrder(page);
        }
    }
}

// Clears away pages numbered first up to, but not including, end that a pass has viewed once, if
// reading room more bytes would exceed the read limit. With a limit of 100 MB and 90 MB held, room
// for 8 MB drops nothing and room for 12 MB starts the loop.
void PAGE_POOL::dropPassed(PAGE_LIST_MGR* level, std::int32_t first, std::int32_t end, std::int64_t room) {
    if (!level || !level->viewPages() || balancing_ || read_limit_ <= 0 || statusFailed()) return;
    if (read_bytes_ + std::max<std::int64_t>(room, 0) <= read_limit_) return;
    PAGES* pages = level->viewPages();
    if (!pages->isIndexed()) return;  // a look-up per number would walk
    ENGINE_ROUTINE;
    // While this is set, balance, makeReadRoom and dropPassed return at once, so calls that come
    // back from a level cannot start a second trim inside this one.
    balancing_ = true;
    for (std::int32_t n = std::max(first, 0); n < end; ++n) {
        PAGE* page = nullptr;
        Boolean found = FALSE;
        pages->lookUp(n, &page, &found);
        if (statusFailed()) {
            clearError();  // it stays
            break;
        }
        if (!found) continue;
        // Viewed once since it was read in, or its bytes gone already.
        const bool once = page->pool_ == this && page->in_read_order_ && page->read_seen_;
        if ((once || (!page->viewBuffer() && page->isBlank())) && level->removeIfUnchanged(page) && once) {
            ++pages_dropped_;
        }
    }
    balancing_ = false;
}

// Trims the read-in pages until room more bytes fit under the limit: a limit of 100 MB with room
// for 30 MB trims down to 70 MB. A room above the limit gives 0, not a negative goal.
void PAGE_POOL::makeReadRoom(PAGE_LIST_MGR* level, std::int64_t room) {
    if (balancing_ || read_limit_ <= 0 || statusFailed()) return;
    const std::int64_t limit = std::max<std::int64_t>(read_limit_ - std::max<std::int64_t>(room, 0), 0);
    if (read_bytes_ <= limit) return;
    balancing_ = true;
    trimReadIn(level, limit);
    balancing_ = false;
}

// Takes a page out of both orders and off page_bytes_, but leaves bytes_in_use_ to freeBuffer. The
// flags make a second call harmless. The page's size must still be the one it was entered with.
void PAGE_POOL::forget(PAGE* page) noexcept {
    leaveReadOrder(page);
    if (!page->in_use_order_) return;
    if (page->used_before_) {
        page->used_before_->used_after_ = page->used_after_;
    } else {
        least_recent_ = page->used_after_;
    }
    if (page->used_after_) {
        page->used_after_->used_before_ = page->used_before_;
    } else {
        most_recent_ = page->used_before_;
    }
    page->used_before_ = page->used_after_ = nullptr;
    page->in_use_order_ = false;
    page_bytes_ -= page->viewPageSize();
    --pages_in_order_;
}

// Marks a page as just used in both orders. Pages of another pool, or without a counted buffer,
// are ignored.
void PAGE_POOL::touch(PAGE* page) noexcept {
    ENGINE_THREAD_ONLY("PAGE_POOL::touch");
    if (!page || page->pool_ != this || !page->in_use_order_) return;
    if (page->in_read_order_) toNewestRead(page);
    if (page == most_recent_) return;
    // Out of its place...
    if (page->used_before_) {
        page->used_before_->used_after_ = page->used_after_;
    } else {
        least_recent_ = page->used_after_;
    }
    // The page is not the most recent one, so it has a successor and no test is needed.
    page->used_after_->used_before_ = page->used_before_;
    // ...and in at the most recent end.
    page->used_before_ = most_recent_;
    page->used_after_ = nullptr;
    most_recent_->used_after_ = page;
    most_recent_ = page;
}

// What the budget leaves for page bytes after the page records, but at least a quarter of it. With
// a limit of 1000, records worth 600 leave 400, while records worth 900 leave 100 and so give 250.
std::int64_t PAGE_POOL::viewPageByteTarget() const noexcept {
    const std::int64_t rest = limit_ - page_records_ * record_bytes_;
    return rest > limit_ / 4 ? rest : limit_ / 4;
}

// Brings the pool back to its targets: first the read-in pages under their own limit, then the
// page bytes as a whole, from the least recently used on. A limit of 0 or less switches that part
// off.
void PAGE_POOL::balance() {
    ENGINE_THREAD_ONLY("PAGE_POOL::balance");
    if (balancing_ || statusFailed()) return;
    if (read_limit_ > 0 && read_bytes_ > read_limit_) {
        balancing_ = true;
        trimReadIn(nullptr, read_limit_);
        balancing_ = false;
    }
    if (limit_ <= 0) return;
    const std::int64_t target = viewPageByteTarget();
    if (page_bytes_ <= target) return;
    ENGINE_ROUTINE;
    balancing_ = true;
    // Each page is looked at once at most: held pages and pages without a
    // level go to the recent end and wait for a later turn.
    for (std::int64_t looked = 0, in_order = pages_in_order_; page_bytes_ > target && least_recent_ && looked < in_order;
         ++looked) {
        PAGE* page = least_recent_;
        // Moved before anything is decided, so that the next turn finds another page at the old
        // end, and because the page is not read again after evictPage.
        touch(page);
        if (page->reference_count_ > 0 || !page->holder_) continue;
        PAGE_LIST_MGR* level = page->holder_->viewOwner();
        if (!level) continue;
        bool dropped = false;
        const bool evicted = level->evictPage(page, &dropped);
        if (statusFailed()) {
            clearError();  // the page keeps its bytes; the budget is a target
            break;
        }
        // Pages dropped and pages evicted are counted apart, as the level reports through dropped.
        if (evicted) ++(dropped ? pages_dropped_ : pages_evicted_);
    }
    balancing_ = false;
}

void PAGE_POOL::allocateBlock(void** block, std::int64_t size, Otype /*type*/, Boolean /*flag*/) {
    ENGINE_THREAD_ONLY("PAGE_POOL::allocateBlock");
    ENGINE_ROUTINE;
    // A negative size is never asked of the heap; it ends as out of memory like a refused block.
    void* made = size >= 0 ? takeSmallBlock(static_cast<std::size_t>(size)) : nullptr;
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_POOL_ALLOCATE);
        return;
    }
    // Counts the size asked for, not the rounded one, so freeBlock must be given the same size.
    bytes_in_use_ += size;
    *block = made;
}

// Reports no error: the caller tests for null, which a size of 0 or less gives too. Such a block
// must go back through freeZeroedBlock, since it comes from calloc and not from operator new.
void* PAGE_POOL::allocateZeroedBlock(std::int64_t size) noexcept {
    ENGINE_THREAD_ONLY("PAGE_POOL::allocateZeroedBlock");
    void* made = size > 0 ? std::calloc(static_cast<std::size_t>(size), 1) : nullptr;
    if (made) bytes_in_use_ += size;
    return made;
}

void PAGE_POOL::freeZeroedBlock(void* block, std::int64_t size) noexcept {
    ENGINE_THREAD_ONLY("PAGE_POOL::freeZeroedBlock");
    if (!block) return;
    bytes_in_use_ -= size;
    std::free(block);
}

void PAGE_POOL::freePage(std::int32_t /*size*/, PAGE* page) {
    ENGINE_THREAD_ONLY("PAGE_POOL::freePage");
    // The page's destructor gives its buffer back to the pool.
    delete page;
}

// Takes the page's buffer back, either into a chain of spares or to the heap, and lowers the
// counters allocate raised. The page itself lives on without a buffer.
void PAGE_POOL::freeBuffer(PAGE* page) {
    ENGINE_THREAD_ONLY("PAGE_POOL::freeBuffer");
    if (!page || !page->buffer_) return;
    if (page->pool_buffer_ && page->pool_ && page->pool_ != this) {
        page->pool_->freeBuffer(page);  // the pool that gave it counts it
        return;
    }
    if (page->pool_buffer_) {
        const std::int64_t size = page->viewPageSize();
        bytes_in_use_ -= size;
        if (page->scratch_offset_ == -1) {
            bytes_without_scratch_ = bytes_without_scratch_ > 0 ? bytes_without_scratch_ - size : 0;
            if (bytes_without_scratch_ < 0) bytes_without_scratch_ = 0;
        }
        // A spare must be this pool's own buffer and large enough for the head. Once SPARES
        // buffers are kept, more are taken only within the byte bound: with a limit of 1 GiB that
        // is 128 MiB, and from 2 GiB on it stays at 256 MiB.
        char** chain = page->pool_ == this && !page->buffer_is_body_ && size >= SPARE_HEADER &&
                               (spare_count_ < SPARES ||
                                spare_bytes_ + size <= std::min(limit_ / 8, SPARE_BYTES))
                           ? spareChain(spares_, SPARES, size, true)
                           : nullptr;
        if (chain) {
            // Kept for the next page of its size.
            forget(page);
            const std::int64_t count = *chain ? headOf(*chain).count : 0;
            // The buffer goes in front and carries the chain's size and new count; the former head
            // keeps only a useful link.
            setHead(page->buffer_, SPARE_HEAD{*chain, size, count + 1});
            *chain = page->buffer_;
            ++spare_count_;
            spare_bytes_ += size;
            // Cleared by hand, because setBuffer would delete the buffer that has just been kept.
            page->buffer_ = nullptr;
            page->pool_buffer_ = FALSE;
            page->pool_ = nullptr;
            return;
        }
    }
    // No chain took the buffer: setBuffer takes the page out of the orders and deletes the bytes,
    // unless they belong to the body.
    page->setBuffer(nullptr);
}

void PAGE_POOL::freeBlock(void* block, std::int64_t size, Otype /*type*/) {
    ENGINE_THREAD_ONLY("PAGE_POOL::freeBlock");
    if (!block) return;
    bytes_in_use_ -= size;
    giveSmallBlock(block, static_cast<std::size_t>(size));
}

// No request is refused on account of the limit; balance brings the page bytes down afterwards.
Boolean PAGE_POOL::wouldExceedLimit(std::int64_t /*bytes*/, Boolean /*flag*/) const noexcept { return FALSE; }

// ---------------------------------------------------------------------------
// PAGE_MEMORY_LIST

PAGE_MEMORY_LIST::~PAGE_MEMORY_LIST() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // Releases the pages with a priority up to 100 and clears their list marks, so that their
    // destructors do not look for them here.
    purge(100);
}

// The page's own mark prevents a second entry, which would count its size twice in total_.
void PAGE_MEMORY_LIST::add(PAGE* page) {
    ENGINE_ROUTINE;
    if (!page || page->isInMemoryList()) return;
    addAtEnd(page);
    if (statusFailed()) return;
    page->setInMemoryList(TRUE);
    total_ += page->viewPageSize();
}

void PAGE_MEMORY_LIST::remove(PAGE* page) {
    ENGINE_ROUTINE;
    if (!page || !page->isInMemoryList()) return;
    Boolean found = FALSE;
    // The search places the cursor on the page, and the base class's remove then takes out the
    // member at the cursor.
    find(page, &found);
    if (statusFailed() || !found) return;
    LINKED_LIST::remove();
    if (statusFailed()) return;
    total_ -= page->viewPageSize();
    page->setInMemoryList(FALSE);
}

// Takes out the pages whose eviction priority is at most the given one. A page still referenced
// leaves the list and the total but keeps its bytes.
void PAGE_MEMORY_LIST::purge(std::int32_t priority) {
    ENGINE_ROUTINE;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    viewFirst(&member, &found);
    if (statusFailed()) return;
    while (found) {
        auto* page = static_cast<PAGE*>(member);
        if (page->viewEvictionPriority() <= priority) {
            LINKED_LIST::remove();
            if (statusFailed()) return;
            // Cleared before freeBody, which does not free the body of a page still marked as
            // listed.
            page->setInMemoryList(FALSE);
            // Every page that leaves the list leaves the total.
            total_ -= page->viewPageSize();
            if (page->viewReferenceCount() == 0) {
                page->freeBody();
                if (statusFailed()) return;
            }
        }
        viewNext(&member, &found);
        if (statusFailed()) return;
    }
}

// ---------------------------------------------------------------------------
// Load constructors of the page classes

void registerPageClasses() {
    // Registers, by class id, how a stored object of each class is built. Only PAGE_BODY uses the
    // count, as its size in bytes; the page reads its size from its own body fields. A refused
    // allocation gives null.
    PERS_CLASS_FACTORY::registerClass(
        PAGES::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PAGES(ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PAGE::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PAGE(ic);
        });
    PERS_CLASS_FACTORY::registerClass(
        PAGE_BODY::CLASS_ID, [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) PAGE_BODY(count, ic);
        });
}
