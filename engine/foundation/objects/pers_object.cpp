/*
 * Holds one persistent object in memory and moves it to and from its entity in a file. The
 * constructor lays out a single block for link slots, body, saved body and last-written ids, then
 * an object with an entity reads its body and links, and reading links constructs further objects
 * in turn. Changes are found by comparing body and link ids with the state recorded at the last
 * read or write, so code that reads or writes must refresh that record. Results are passed back
 * through the status stack, which callers test after each step that can fail. The entity table at
 * the end maps source ids to copies while a graph is copied.
 */
#include "engine/foundation/objects/pers_object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_list.h"

namespace {

// These texts are the location argument of reportError. loadLinks has none of its own and reports
// under the constructor's.
constexpr const char* LOC_CONSTRUCTOR = "PERS_OBJECT::PERS_OBJECT()";
constexpr const char* LOC_READ_ENTITY = "PERS_OBJECT::_readEntity( )";
constexpr const char* LOC_WRITE_TREE = "PERS_OBJECT::writeTree( PERS_OBJECT_FILE *file_ptr )";
constexpr const char* LOC_VIEW_PAGE_BODY = "PERS_OBJECT::viewPageBody( )";
constexpr const char* LOC_SET_PAGE_BODY = "PERS_OBJECT::setPageBody( PERS_OBJECT_FILE *file_ptr, PERS_OBJECT *body_ptr )";
constexpr const char* LOC_FREE_PAGE_BODY = "PERS_OBJECT::freePageBody( )";
constexpr const char* LOC_RE_READ_BODY = "PERS_OBJECT::reReadBody( )";
constexpr const char* LOC_ADD_TO_TABLE = "PERS_OBJECT::addToEntityTable( long source_id, PERS_OBJECT *copy_ptr )";
constexpr const char* LOC_UPDATE_TABLE = "PERS_OBJECT::updateEntityTable( )";
constexpr const char* LOC_CREATE_TABLE = "ENTITY_TABLE::create( long entity_count )";

// Largest body and link area an object may have. An entity store addresses
// 32768 pages of 16384 bytes, so no stored body can be larger; sizes beyond
// these (from a damaged file) are refused like a buffer that cannot be had.
constexpr std::uint32_t MAX_BODY_SIZE = 512u << 20;
// The bound also keeps the arithmetic in range: 64 MiB of 4-byte links is 16777216 slots, and both
// size limits fit a signed 32-bit length.
constexpr std::uint32_t MAX_LINK_SIZE = 64u << 20;

// Rounds up to a multiple of 8: for 30, 37 with its low three bits cleared is 32. The constructor
// relies on it to keep the parts of its block aligned.
constexpr std::size_t roundUp8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// The buffers of persistent objects come from the host's page pool, which
// counts the bytes held by loaded objects; without a host, from the heap.
void* allocateObjectBlock(std::size_t size, Boolean* pooled) noexcept {
    *pooled = FALSE;
    // When a pool exists but cannot deliver, the result is null; the heap is used only when there
    // is no pool. The pooled flag records which source served the block, because the release must
    // match it.
    if (PAGE_POOL* pool = engineHostPool()) {
        ENGINE_ROUTINE;
        void* block = nullptr;
        pool->allocateBlock(&block, static_cast<std::int64_t>(size), 0, FALSE);
        if (statusFailed()) {
            clearError();  // the caller reports at its own location
            return nullptr;
        }
        *pooled = TRUE;
        return block;
    }
    return ::operator new(size, std::nothrow);
}

void freeObjectBlock(void* block, std::size_t size, Boolean pooled) noexcept {
    // The flag decides, not the presence of a pool now: a block taken from the heap before a host
    // existed must go back to the heap even if a pool is there by the time it is freed.
    PAGE_POOL* pool = pooled ? engineHostPool() : nullptr;
    if (pool) {
        pool->freeBlock(block, static_cast<std::int64_t>(size), 0);
    } else {
        ::operator delete(block);
    }
}

// The zeroed block of a large array: its pages are made as they are
// touched, so the zeros of an array written in part cost nothing.
void* allocateZeroedObjectBlock(std::size_t size, Boolean* pooled) noexcept {
    *pooled = FALSE;
    if (PAGE_POOL* pool = engineHostPool()) {
        void* block = pool->allocateZeroedBlock(static_cast<std::int64_t>(size));
        if (block) *pooled = TRUE;
        return block;
    }
    // calloc pairs with std::free in freeZeroedObjectBlock, whereas ordinary blocks pair with
    // operator delete. block_zeroed_ remembers which pair applies to an object's block.
    return std::calloc(size, 1);
}

void freeZeroedObjectBlock(void* block, std::size_t size, Boolean pooled) noexcept {
    PAGE_POOL* pool = pooled ? engineHostPool() : nullptr;
    if (pool) {
        pool->freeZeroedBlock(block, static_cast<std::int64_t>(size));
    } else {
        std::free(block);
    }
}

// A growable stack of objects for the tree walk (no recursion: list chains
// can be long).
class OBJECT_STACK {
public:
    OBJECT_STACK() = default;
    ~OBJECT_STACK() { delete[] items_; }
    OBJECT_STACK(const OBJECT_STACK&) = delete;
    OBJECT_STACK& operator=(const OBJECT_STACK&) = delete;

    // Grows by doubling (64, 128, 256 and so on). On failure it returns false and leaves the
    // present items and capacity intact. Null must not be pushed, because pop returns null to say
    // the stack is empty and the walk would end early.
    bool push(PERS_OBJECT* object) noexcept {
        if (count_ == capacity_) {
            const std::size_t capacity = capacity_ ? 2 * capacity_ : 64;
            auto* items = new (std::nothrow) PERS_OBJECT*[capacity];
            if (!items) return false;
            // On the first growth items_ is still null, and memcpy must not be given a null
            // pointer even for zero bytes.
            if (count_) std::memcpy(items, items_, count_ * sizeof *items);
            delete[] items_;
            items_ = items;
            capacity_ = capacity;
        }
        items_[count_++] = object;
        return true;
    }
    PERS_OBJECT* pop() noexcept { return count_ ? items_[--count_] : nullptr; }

private:
    PERS_OBJECT** items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

// The number of the current writeTree walk. Objects are stamped with it, so no pass is needed to
// clear visited flags before a new walk.
std::uint32_t tree_walk_counter = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Memory of the objects

void* PERS_OBJECT::operator new(std::size_t size) {
    // Forwards to the nothrow form so that both share one source of memory, and turns its null
    // into the exception that plain new must raise.
    void* object = operator new(size, std::nothrow);
    if (!object) throw std::bad_alloc();
    return object;
}

void* PERS_OBJECT::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (PAGE_POOL* pool = engineHostPool()) return pool->takeSmallBlock(size);
    return ::operator new(size, std::nothrow);
}

// The destructor is virtual, so size is that of the most-derived class even when deleting through
// a base pointer. The pool thus gets back the size it was asked for.
void PERS_OBJECT::operator delete(void* object, std::size_t size) noexcept {
    if (PAGE_POOL* pool = engineHostPool()) {
        pool->giveSmallBlock(object, size);
    } else {
        ::operator delete(object);
    }
}

void PERS_OBJECT::operator delete(void* object, const std::nothrow_t&) noexcept { ::operator delete(object); }

// ---------------------------------------------------------------------------
// Construction and destruction

PERS_OBJECT::PERS_OBJECT(const ImplConstr& ic) {
    ENGINE_ROUTINE;
    class_id_ = ic.type;
    element_count_ = ic.element_count;
    element_size_ = ic.element_size;

    // Four bytes is the least for both: the body header, and the unused link slot 0. Anything less
    // would give a negative length or count below. The body size of 0 that withElements produces
    // for impossible element values is refused here too.
    if (ic.nPdataSize < 4 || ic.nPdataSize > MAX_BODY_SIZE || ic.nPptrsSize < 4 || ic.nPptrsSize > MAX_LINK_SIZE) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        _failConstruction();
        return;
    }
    body_length_ = static_cast<std::int32_t>(ic.nPdataSize) - 4;
    // One entry pays for slot 0: an nPptrsSize of 12 gives 12 / 4 - 1 = 2 usable links.
    link_count_ = static_cast<std::int32_t>(ic.nPptrsSize / 4) - 1;

    // One zeroed block: link slots, body, saved body, ids last written; a
    // large array's without the saved body, had zeroed.
    marks_only_ = ic.element_count >= 0 && class_id_ != PAGE_BODY_CLASS_ID && ic.nPdataSize >= LARGE_BODY_BYTES
                      ? TRUE
                      : FALSE;
    // Slot 0 is counted in, so links_ can be indexed from 1 without adjustment. ids_written_ gets
    // the same number of entries but is indexed from 0: the id for slot i sits at i - 1.
    const std::size_t slots = static_cast<std::size_t>(link_count_) + 1;
    const std::size_t slot_bytes = slots * sizeof(LINK_SLOT);
    const std::size_t body_bytes = roundUp8(ic.nPdataSize);
    // With 16-byte slots, nPdataSize 30 and nPptrsSize 12 this is 3 x 16 for slots, 2 x 32 for
    // body and saved body, and 3 x 4 for ids: 124 bytes. A large array counts one body instead of
    // two. The size is kept because the pool needs it again on release.
    block_size_ = slot_bytes + (marks_only_ ? 1 : 2) * body_bytes + slots * sizeof(std::int32_t);
    block_zeroed_ = marks_only_;
    auto* block = static_cast<std::uint8_t*>(marks_only_ ? allocateZeroedObjectBlock(block_size_, &block_pooled_)
                                                         : allocateObjectBlock(block_size_, &block_pooled_));
    if (!block) {
        block_size_ = 0;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        _failConstruction();
        return;
    }
    // Skipped for a block that came zeroed, since writing to it would touch every page of a large
    // array and lose the saving.
    if (!block_zeroed_) std::memset(block, 0, block_size_);
    links_ = reinterpret_cast<LINK_SLOT*>(block);
    // Placement new starts the lifetime of the slots in raw memory. LINK_SLOT needs no
    // destruction, so freeBuffers can release the block as it is.
    for (std::size_t i = 0; i < slots; ++i) new (&links_[i]) LINK_SLOT{};
    body_ = block + slot_bytes;
    saved_body_ = marks_only_ ? nullptr : body_ + body_bytes;
    // The ids come last. Slot and body areas are multiples of 8 bytes, so this address is suitably
    // aligned for 32-bit integers.
    ids_written_ = reinterpret_cast<std::int32_t*>(body_ + (marks_only_ ? 1 : 2) * body_bytes);

    file_ = ic.file;
    entity_id_ = ic.id;
    // A page body is written through its page's pointer: always looked at.
    // An object without an entity has nothing stored to equal.
    if (class_id_ == PAGE_BODY_CLASS_ID || entity_id_ < 0) changed_ = body_marked_ = TRUE;
    if (file_) {
        file_->viewLoadedObjects()->addAtEnd(this);
        if (statusFailed()) {
            _failConstruction();
            return;
        }
        if (entity_id_ >= 0) {
            // This runs inside the base constructor, so the virtual loadLinks resolves to the
            // version in PERS_OBJECT. An override in a subclass is not reached from here, only
            // from a later _readEntity call.
            _readEntity();
            if (statusFailed()) {
                _failConstruction();
                return;
            }
        }
    }
}

PERS_OBJECT::~PERS_OBJECT() {
    ENGINE_ROUTINE;
    // The object leaves the set before its entity is removed and its buffers go, so that the set
    // does not keep a pointer to a dying object.
    leaveLoadedObjects();
    if (file_) {
        if (statusFailed()) openLevel();
        file_->removeEntity(this);
    }
    freeBuffers();
}

// Clearing file_ is what protects the entity: the destructor removes an entity only when file_ is
// set. The object must leave the loaded set first, and with links_ and body_ null and the counts
// at 0 later calls such as setLinkAt and isModified return without touching memory.
void PERS_OBJECT::_failConstruction() {
    ENGINE_ROUTINE;
    openLevel();
    leaveLoadedObjects();
    freeBuffers();
    file_ = nullptr;
    body_length_ = link_count_ = 0;
    op_raster_mgr_ = nullptr;
    body_shift_ = 0;
    link_shift_ = 0;
    element_count_ = 0;
    element_size_ = 0;
    unloaded_ = converted_ = page_body_modified_ = FALSE;
    marks_only_ = body_marked_ = FALSE;
    entity_id_ = class_id_ = -2;
    stored_body_length_ = stored_link_count_ = -1;
}

void PERS_OBJECT::freeBuffers() noexcept {
    // links_ is the start of the whole block, so freeing it also releases body, saved body and
    // ids; those pointers are merely cleared. The second call of this method, from the destructor
    // after a failed construction, finds links_ null and does nothing.
    if (links_ && block_zeroed_) freeZeroedObjectBlock(links_, block_size_, block_pooled_);
    else if (links_) freeObjectBlock(links_, block_size_, block_pooled_);
    block_pooled_ = block_zeroed_ = FALSE;
    links_ = nullptr;
    body_ = saved_body_ = nullptr;
    ids_written_ = nullptr;
    block_size_ = 0;
}

void PERS_OBJECT::leaveLoadedObjects() noexcept {
    if (loaded_hook_.set) loaded_hook_.set->removeObject(this);
}

// markChanged comes here only while changed_ is FALSE, so repeated writes to a body do not notify
// the loaded set again until the flag has been cleared.
void PERS_OBJECT::noteChanged() noexcept {
    changed_ = TRUE;
    if (loaded_hook_.set) loaded_hook_.set->noteChanged(this);
}

void PERS_OBJECT::_askForSaveNotes() noexcept {
    wants_save_notes_ = TRUE;
    if (loaded_hook_.set) loaded_hook_.set->noteWantsSaveNotes(this);
}

void PERS_OBJECT::setEntityId(std::int32_t id) noexcept {
    const std::int32_t old = entity_id_;
    entity_id_ = id;
    // The set is given the old id as well, since its index still files the object under it.
    // Changing entity_id_ directly while the object is in a set would leave that index stale.
    if (old != id && loaded_hook_.set) loaded_hook_.set->noteIdChanged(this, old);
}

// ---------------------------------------------------------------------------
// Virtual operations

void PERS_OBJECT::VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) {
    // Called once per class, from base to most derived, each with its own cumulative sizes.
    // Earlier insertions have pushed later bytes along, so the shifts so far are added to the
    // stored sizes to find where this class's part now ends.
    ENGINE_ROUTINE;
    converted_ = FALSE;
    if (!file_ || !body_) return;
    std::uint16_t stored_size = 0;
    std::uint8_t stored_links = 0;
    if (!file_->viewStoredLayout(object_type, &stored_size, &stored_links)) return;
    // A class the schema record does not know (size 0) has no older layout.
    if (stored_size == 0) return;

    // Body: the class's stored part ends at pos; it now needs size bytes.
    const std::size_t total = static_cast<std::size_t>(body_length_) + 4;
    // Example: a class stored with 20 bytes now needs 28 in a body of 40. The 12 bytes from offset
    // 20 move to 28, bytes 20 to 27 are zeroed, and the shift becomes 8. A derived class stored
    // with 32 bytes then has pos 40, equals its new size of 40, and is left alone.
    const auto pos = static_cast<std::uint16_t>(stored_size + body_shift_);
    const auto size = static_cast<std::uint16_t>(nPdataSize);
    // An entity already stored at the current length (written back after an
    // earlier widening) holds the current layout whatever the schema says.
    const bool body_is_short = stored_body_length_ < 0 || stored_body_length_ + body_shift_ < body_length_;
    if (body_is_short && size > pos && size <= total) {
        // The tail belongs to derived classes and must move before the gap is zeroed, or its first
        // bytes would be lost. The ranges can overlap, hence memmove. The saved body is not moved
        // along, so isModified compares the widened body with the narrower form that was read.
        std::memmove(body_ + size, body_ + pos, total - size);
        std::memset(body_ + pos, 0, static_cast<std::size_t>(size - pos));
        body_shift_ += size - pos;
        converted_ = TRUE;
        markChanged();
    }

    // Links: the class's stored links end at slot g; it now has h.
    const auto g = static_cast<std::uint8_t>(stored_links + link_shift_);
    const auto h = static_cast<std::uint8_t>(nPptrsSize / 4 - 1);
    const bool links_are_short = stored_link_count_ < 0 || stored_link_count_ + link_shift_ < link_count_;
    if (links_are_short && h > g && h <= link_count_) {
        std::memmove(static_cast<void*>(links_ + h + 1), links_ + g + 1,
                     static_cast<std::size_t>(link_count_ - h) * sizeof(LINK_SLOT));
        for (int i = g + 1; i <= h; ++i) links_[i] = LINK_SLOT{};
        link_shift_ = static_cast<std::uint8_t>(link_shift_ + (h - g));
        converted_ = TRUE;
        markChanged();
    }
}

void PERS_OBJECT::loadLinks() {
    ENGINE_ROUTINE;
    if (!file_) return;
    std::int32_t body_length = 0, stored_links = 0, element_count = 0;
    std::int16_t element_size = 0;
    file_->viewEntityAttr(entity_id_, &body_length, &stored_links, &element_count, &element_size);
    if (statusFailed()) return;

    // Loading the next node here would construct it inside this construction, which would load its
    // own next node in turn, so a long list would nest as deep as it is long.
    if (class_id_ == PERS_LINK_CLASS_ID) {
        // The member now; the next node only when a walk reaches it.
        if (stored_links >= 2 && link_count_ >= 2) {
            loadLinkInto(2);
            if (statusFailed()) return;
        }
        if (stored_links >= 1 && link_count_ >= 1) {
            std::int32_t next = 0;
            file_->viewLink(entity_id_, 1, &next);
            if (statusFailed()) return;
            if (next > 0) {
                // Slot and last-written id both get NOT_LOADED. They must agree, or isModified
                // would report a list node as changed merely because its successor was not loaded.
                links_[1] = LINK_SLOT{nullptr, LINK_SLOT::NOT_LOADED};
                ids_written_[0] = LINK_SLOT::NOT_LOADED;
            }
        }
        return;
    }

    // A page's last link is its body, loaded on demand (viewPageBody). Links
    // beyond the object's slots (a layout larger than this one) are not read.
    std::int32_t last = class_id_ == PAGE_CLASS_ID ? stored_links - 1 : stored_links;
    // A stored entity may have more links than this object has slots; without the limit the loop
    // would write past links_ and ids_written_.
    last = std::min(last, link_count_);
    if (last <= 0) return;
    // The stored links read at once, then their objects loaded in order.
    std::int32_t few[16];
    std::unique_ptr<std::int32_t[]> many;
    std::int32_t* stored = few;
    // Up to 16 ids stay on the stack. Loading is recursive, so the array is kept small and the
    // heap serves longer rows.
    if (last > 16) {
        many.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(last)]);
        if (!many) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
            return;
        }
        stored = many.get();
    }
    file_->viewLinks(entity_id_, 1, last, stored);
    if (statusFailed()) return;
    for (std::int32_t i = 1; i <= last; ++i) {
        loadLinkedObject(i, stored[i - 1]);
        if (statusFailed()) return;
    }
}

void PERS_OBJECT::loadLinkInto(std::int32_t i) {
    ENGINE_ROUTINE;
    std::int32_t link = 0;
    file_->viewLink(entity_id_, i, &link);
    if (!statusFailed()) loadLinkedObject(i, link);
}

void PERS_OBJECT::loadLinkedObject(std::int32_t i, std::int32_t link) {
    ENGINE_ROUTINE;
    // An empty stored link leaves slot and last-written id as they are, which for a newly built
    // object is NO_LINK in both.
    if (link <= 0) return;
    PERS_OBJECT* object = nullptr;
    file_->viewObject(link, &object);
    if (statusFailed()) return;
    links_[i] = LINK_SLOT{object, LINK_SLOT::NO_LINK};
    // Recording the id at once makes a freshly loaded link count as unchanged. If no object came
    // back, slot and record both say NO_LINK.
    ids_written_[i - 1] = object ? object->viewId() : LINK_SLOT::NO_LINK;
}

std::int32_t PERS_OBJECT::viewLinkCount() const { return link_count_; }

void PERS_OBJECT::noteEntityCreated(ENTITY_DATA_REF) {}

void PERS_OBJECT::noteSaved(PERS_OBJECT_FILE*) {}

// ---------------------------------------------------------------------------
// Links

void PERS_OBJECT::setLinkAt(int slot, PERS_OBJECT* object_ptr) noexcept {
    if (!links_ || slot < 1 || slot > link_count_) return;
    // The last-written id is deliberately not touched here: isModified finds the change by
    // comparing with it. Setting the object that was already linked therefore leaves the link
    // equal to its record.
    links_[slot] = LINK_SLOT{object_ptr, LINK_SLOT::NO_LINK};
    markChanged();
}

// ---------------------------------------------------------------------------
// Persistence

void PERS_OBJECT::_createEntity(PERS_OBJECT_FILE* file, std::int32_t record_id) {
    ENGINE_ROUTINE;
    std::int32_t id = -1;
    ENTITY_DATA_REF data_ref;
    file->createEntity(record_id, body_length_, link_count_, element_count_, element_size_, &id, &data_ref);
    // On failure the object keeps its former file and id, because both are assigned after this
    // test.
    if (statusFailed()) return;
    file_ = file;
    setEntityId(id);
    // The entity has the object's layout; nothing of the object is in it yet.
    stored_body_length_ = body_length_;
    // With the stored sizes equal to the current ones, VERSION_CONTROL sees an entity that is not
    // short and does not widen it.
    stored_link_count_ = link_count_;
    markChanged();
    noteEntityCreated(data_ref);
}

void PERS_OBJECT::_readEntity() {
    ENGINE_ROUTINE;
    if (!file_) {
        reportError(PERS_NO_RECORD, MSG_PERS_NO_RECORD, LOC_READ_ENTITY);
        return;
    }
    readStoredBody();
    if (statusFailed()) return;
    if (link_count_ > 0) {
        loadLinks();
        if (statusFailed()) return;
    }
    if (class_id_ == PAGE_BODY_CLASS_ID) page_body_modified_ = FALSE;
    // The snapshot is taken before derived constructors run VERSION_CONTROL, so during
    // construction it holds the body in its stored form.
    if (saved_body_) std::memcpy(saved_body_, body_, static_cast<std::size_t>(body_length_) + 4);
    body_marked_ = FALSE;
}

// The entity's stored body into the body from offset 4, as much as fits.
void PERS_OBJECT::readStoredBody() {
    ENGINE_ROUTINE;
    std::int32_t stored_body = 0, stored_links = 0, element_count = 0;
    std::int16_t element_size = 0;
    file_->viewEntityAttr(entity_id_, &stored_body, &stored_links, &element_count, &element_size);
    if (statusFailed()) return;
    stored_body_length_ = stored_body;
    // These sizes are what VERSION_CONTROL later tests to decide whether the entity is shorter
    // than the current layout.
    stored_link_count_ = stored_links;
    if (body_length_ > 0 && stored_body > 0) file_->viewEntityStamp(entity_id_, body_ + 4, body_length_);
}

void PERS_OBJECT::_noteWritten() {
    if (!body_) return;
    if (class_id_ == PAGE_BODY_CLASS_ID) page_body_modified_ = FALSE;
    if (saved_body_ && !leaving_) std::memcpy(saved_body_, body_, static_cast<std::size_t>(body_length_) + 4);
    body_marked_ = FALSE;
    // viewLinkCount is virtual and may answer more or fewer links than there are slots; the
    // smaller number keeps the index inside both arrays.
    const std::int32_t n = std::min(viewLinkCount(), link_count_);
    for (std::int32_t i = 1; i <= n; ++i) ids_written_[i - 1] = slotEntityId(links_[i]);
    // A member of a loaded set leaves the handling of changed_ to that set. Outside a set the flag
    // is cleared here, except for a page body, which stays marked so that it is looked at again.
    if (loaded_hook_.set) {
        loaded_hook_.set->noteWritten(this);
    } else if (class_id_ != PAGE_BODY_CLASS_ID) {
        changed_ = FALSE;
    }
    // The entity now holds this layout.
    if (file_) {
        stored_body_length_ = body_length_;
        stored_link_count_ = link_count_;
    }
}

void PERS_OBJECT::isModified(Boolean* is_modified_ptr) {
    *is_modified_ptr = FALSE;
    // An object whose construction failed has no body and counts as unmodified.
    if (!body_) return;
    // Comparison starts at byte 4 because the header is not stored; a difference there is not a
    // change to the entity.
    const bool body_changed = saved_body_ ? std::memcmp(body_ + 4, saved_body_ + 4,
                                                        static_cast<std::size_t>(body_length_)) != 0
                                          : body_marked_ != FALSE;
    if (body_changed) {
        if (class_id_ == PAGE_BODY_CLASS_ID) page_body_modified_ = TRUE;
        *is_modified_ptr = TRUE;
        return;
    }
    const std::int32_t n = std::min(viewLinkCount(), link_count_);
    for (std::int32_t i = 1; i <= n; ++i) {
        // Compares ids, not pointers. A link to a new object yields -1 against a record of 0 and
        // counts as changed; once that object has entity 57 the slot yields 57, and it matches
        // after the next _noteWritten. A slot not loaded yields -2 on both sides.
        if (slotEntityId(links_[i]) != ids_written_[i - 1]) {
            *is_modified_ptr = TRUE;
            return;
        }
    }
}

void PERS_OBJECT::detachFromFile() noexcept {
    leaveLoadedObjects();
    // With file_ null the destructor skips removeEntity, so deleting the object leaves the stored
    // entity in place.
    file_ = nullptr;
    unloaded_ = TRUE;
    if (ids_written_) std::memset(ids_written_, 0, (static_cast<std::size_t>(link_count_) + 1) * sizeof *ids_written_);
}

void PERS_OBJECT::detachFromFileToDelete() noexcept {
    leaveLoadedObjects();
    file_ = nullptr;
    unloaded_ = TRUE;
}

void PERS_OBJECT::writeTree(PERS_OBJECT_FILE* file) {
    ENGINE_ROUTINE;
    // Depth first in slot order, each object once: objects that link to each
    // other, or share a linked object, are written once per walk.
    if (++tree_walk_counter == 0) ++tree_walk_counter;
    const std::uint32_t walk = tree_walk_counter;
    OBJECT_STACK stack;
    if (!stack.push(this)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE_TREE);
        return;
    }
    while (PERS_OBJECT* object = stack.pop()) {
        // An object is stamped when popped, not when pushed, so it can be on the stack twice. If A
        // links to B and C, and B links to C, C is pushed by both; the first pop writes it and the
        // second is dropped here.
        if (object->tree_walk_ == walk) continue;
        object->tree_walk_ = walk;
        PERS_OBJECT_FILE* target = object->file_ ? object->file_ : file;
        target->writeObject(object);
        if (statusFailed()) return;
        // Pushed from the last slot to the first, so that slot 1 is popped first and the walk
        // follows slot order.
        for (std::int32_t i = object->link_count_; i >= 1; --i) {
            // A link not loaded has a null object, so the walk neither loads it nor goes beyond
            // it.
            PERS_OBJECT* linked = object->links_[i].object;
            if (!linked || linked->tree_walk_ == walk) continue;
            if (!stack.push(linked)) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE_TREE);
                return;
            }
        }
    }
}

// The objects that link to one whose entity id changes are not known: every
// object of the files concerned is looked at in their next write pass.
namespace {
void markFileChanged(PERS_OBJECT_FILE* file) noexcept {
    if (LOADED_OBJECTS* loaded = file ? file->viewLoadedObjects() : nullptr) loaded->markAllChanged();
}
}  // namespace

void PERS_OBJECT::adoptEntity(PERS_OBJECT* other) noexcept {
    if (!other) return;
    // Another entity: a large array's body is not known to equal it.
    if (marks_only_) body_marked_ = TRUE;
    // The former file is marked before file_ is replaced and the new one after, since objects in
    // either may hold a link whose id is about to change.
    markFileChanged(file_);
    if (loaded_hook_.set) loaded_hook_.set->markAllChanged();
    file_ = other->file_;
    setEntityId(other->entity_id_);
    stored_body_length_ = stored_link_count_ = -1;  // that entity's layout is not known here
    markFileChanged(file_);
}

void PERS_OBJECT::forgetEntity() noexcept {
    if (marks_only_) body_marked_ = TRUE;
    markFileChanged(file_);
    if (loaded_hook_.set) loaded_hook_.set->markAllChanged();
    file_ = nullptr;
    // Slots that still hold this object now yield 0, the same value as NO_LINK, so their owners
    // compare as having no link there.
    setEntityId(0);
    stored_body_length_ = stored_link_count_ = -1;
}

// ---------------------------------------------------------------------------
// The page-body link

void PERS_OBJECT::viewPageBody(PERS_OBJECT** body_ptr) {
    ENGINE_ROUTINE;
    if (!file_ || link_count_ < 1) {
        reportError(PERS_NO_RECORD, MSG_PERS_NO_RECORD, LOC_VIEW_PAGE_BODY);
        return;
    }
    std::int32_t link = 0;
    // The entity's link at this object's last slot number is the body, the one that loadLinks
    // leaves out for a page.
    file_->viewLink(entity_id_, link_count_, &link);
    if (statusFailed()) return;
    PERS_OBJECT* body = nullptr;
    if (link > 0) {
        file_->viewObject(link, &body);
        if (statusFailed()) return;
    }
    // Slot and record are set together without markChanged, as loading a body on demand is not a
    // change to the page.
    links_[link_count_] = LINK_SLOT{body, LINK_SLOT::NO_LINK};
    ids_written_[link_count_ - 1] = body ? body->viewId() : LINK_SLOT::NO_LINK;
    *body_ptr = body;
}

void PERS_OBJECT::setPageBody(PERS_OBJECT_FILE* file, PERS_OBJECT* body_ptr) {
    ENGINE_ROUTINE;
    PERS_OBJECT_FILE* target = file_ ? file_ : file;
    if (!target || link_count_ < 1) {
        reportError(PERS_NO_RECORD, MSG_PERS_NO_RECORD, LOC_SET_PAGE_BODY);
        return;
    }
    // The body is in the last slot before this object is written, so that the
    // write can carry the link.
    links_[link_count_] = LINK_SLOT{body_ptr, LINK_SLOT::NO_LINK};
    if (body_ptr) {
        // The body goes first so that it can have an entity id by the time the page that links to
        // it is written.
        target->writeObject(body_ptr);
        if (statusFailed()) return;
    }
    target->writeObject(this);
    if (statusFailed()) return;
    // Reached only when both writes succeeded; an earlier return leaves this assignment undone.
    ids_written_[link_count_ - 1] = body_ptr ? body_ptr->viewId() : LINK_SLOT::NO_LINK;
}

void PERS_OBJECT::freePageBody() {
    ENGINE_ROUTINE;
    if (!file_ || link_count_ < 1) {
        reportError(PERS_NO_RECORD, MSG_PERS_NO_RECORD, LOC_FREE_PAGE_BODY);
        return;
    }
    if (PERS_OBJECT* body = links_[link_count_].object) {
        // Unloading comes before the slot is cleared: if it fails, the slot still refers to the
        // body.
        file_->unloadObject(body);
        if (statusFailed()) return;
    }
    links_[link_count_] = LINK_SLOT{};
    // Slot and record become 0 together, so isModified sees no difference and the page is not
    // taken as having lost its body.
    ids_written_[link_count_ - 1] = LINK_SLOT::NO_LINK;
}

void PERS_OBJECT::reReadBody() {
    ENGINE_ROUTINE;
    if (!file_) {
        reportError(PERS_NO_RECORD, MSG_PERS_NO_RECORD, LOC_RE_READ_BODY);
        return;
    }
    readStoredBody();
    // For a large array the mark is the sole sign of a changed body, and the body now equals the
    // entity again. Other objects keep their old snapshot and may compare as modified.
    if (!statusFailed() && marks_only_) body_marked_ = FALSE;
}

// ---------------------------------------------------------------------------
// Raster manager

void PERS_OBJECT::viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) {
    ENGINE_ROUTINE;
    if (file_) {
        file_->viewOpRasterMgr(mgr_ptr);
    } else {
        *mgr_ptr = op_raster_mgr_;
    }
}

// ---------------------------------------------------------------------------
// ENTITY_TABLE

ENTITY_TABLE* ENTITY_TABLE::current_ = nullptr;

void ENTITY_TABLE::create(std::int32_t entity_count) {
    ENGINE_THREAD_ONLY("ENTITY_TABLE::create");
    ENGINE_ROUTINE;
    // The new table is built completely before the present one is deleted, so a failure leaves the
    // present one in force. The initial room is clamped: a count of 200000 reserves 65536, a
    // negative one 0.
    auto* table = new (std::nothrow) ENTITY_TABLE;
    // Room for the sources up front, up to a modest size; beyond it the table
    // grows as copies are recorded.
    if (!table || !table->entries_.reserveFor(std::clamp(entity_count, 0, 1 << 16))) {
        delete table;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_TABLE);
        return;
    }
    delete current_;
    current_ = table;
}

void ENTITY_TABLE::destroy() noexcept {
    ENGINE_THREAD_ONLY("ENTITY_TABLE::destroy");
    delete current_;
    current_ = nullptr;
}

Boolean PERS_OBJECT::findInEntityTable(std::int32_t source_id, ENTITY_COPY* copy_ptr) {
    ENGINE_THREAD_ONLY("PERS_OBJECT::findInEntityTable");
    const ENTITY_TABLE* table = ENTITY_TABLE::current_;
    // Id -1 is shared by objects without an entity, so it cannot identify a source and is not
    // looked up.
    if (source_id == -1 || !table || table->entries_.viewCount() == 0) return FALSE;
    const ENTITY_TABLE::ENTRY* entry = table->entries_.find(source_id);
    if (!entry) return FALSE;
    copy_ptr->object = entry->object;
    // An entry is in one of two states: {-1, object} gives the object with is_entity_id FALSE, and
    // after updateEntityTable {57, null} gives id 57 with is_entity_id TRUE.
    copy_ptr->entity_id = entry->object ? -1 : entry->copy_id;
    copy_ptr->is_entity_id = entry->object ? FALSE : TRUE;
    return TRUE;
}

void PERS_OBJECT::addToEntityTable(std::int32_t source_id, PERS_OBJECT* copy_ptr) {
    ENGINE_THREAD_ONLY("PERS_OBJECT::addToEntityTable");
    ENGINE_ROUTINE;
    ENTITY_TABLE* table = ENTITY_TABLE::current_;
    // A source already recorded keeps its first copy; a second one is ignored without an error.
    if (source_id == -1 || !table || !copy_ptr || table->entries_.find(source_id)) return;
    // Room is secured before inserting so that lack of memory can be reported. The sum is made in
    // 64 bits so that the count plus one cannot overflow.
    if (!table->entries_.reserveFor(std::int64_t{table->entries_.viewCount()} + 1)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_TO_TABLE);
        return;
    }
    table->entries_.insert(source_id, ENTITY_TABLE::ENTRY{-1, copy_ptr});
}

void PERS_OBJECT::updateEntityTable() {
    ENGINE_THREAD_ONLY("PERS_OBJECT::updateEntityTable");
    ENGINE_ROUTINE;
    ENTITY_TABLE* table = ENTITY_TABLE::current_;
    if (!table) return;
    bool failed = false;
    // After the first copy without an entity the remaining entries are passed over, while those
    // converted before it stay converted. The error is reported once, after the loop.
    table->entries_.forEach([&failed](std::int32_t, ENTITY_TABLE::ENTRY& entry) {
        if (failed || !entry.object) return;
        const std::int32_t id = entry.object->viewId();
        if (id < 0) {
            failed = true;
            return;
        }
        entry.copy_id = id;
        // Dropping the pointer lets the copy be unloaded afterwards; later lookups load it again
        // by its id.
        entry.object = nullptr;
    });
    if (failed) reportError(STATUS_SILENT, "dst_entity_id", LOC_UPDATE_TABLE);
}

// FALSE means either that there is no copy yet or that finding it failed, so the caller must test
// statusFailed before building a new one, as _duplicateWith does.
Boolean PERS_OBJECT::_findCopy(OP_RASTER_MGR* manager_ptr, PERS_OBJECT** copy_ptr, const char* location) {
    ENGINE_ROUTINE;
    ENTITY_COPY copy;
    if (!findInEntityTable(entity_id_, &copy)) return FALSE;
    if (!copy.is_entity_id) {
        *copy_ptr = copy.object;
        return TRUE;
    }
    // Copied by an earlier pass: load it from the destination file.
    ENGINE_HOST* host = engineHost();
    PERS_OBJECT_FILE* destination = host ? host->viewObjectFileOf(manager_ptr) : nullptr;
    if (!destination) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return FALSE;
    }
    PERS_OBJECT* object = nullptr;
    destination->viewObject(copy.entity_id, &object);
    if (statusFailed()) return FALSE;
    *copy_ptr = object;
    return TRUE;
}
