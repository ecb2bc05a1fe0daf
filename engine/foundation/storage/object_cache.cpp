/*
 * Hands out objects of one size from heap pages and takes them back, keeping each free list inside
 * the free objects themselves. allocate pops the head of the first page that has a free object,
 * while deAllocate finds the page by address through pageOf, appends the object at the tail and
 * may release the page. Both rely on first_free and last_free being null together for a full page,
 * and on in_use counting the objects handed out. The chain from first_page_ owns the pages until
 * the destructor deletes them.
 */
#include "engine/foundation/storage/object_cache.h"

#include <new>

#include "engine/foundation/core/status_stack.h"

namespace {

constexpr Status_Code OC_DELETE_NON_ALLOCATED = -51300;
constexpr const char* MSG_DELETE_NON_ALLOCATED = "Delete non allocated object";

inline void*& link(void* obj) noexcept { return *static_cast<void**>(obj); }

}  // namespace

OBJECT_CACHE::OBJECT_CACHE(int object_size, int page_size) {
    ENGINE_ROUTINE;
    // An object must hold its free-list link at pointer alignment, and a page
    // must hold at least one object.
    std::size_t size = object_size > 0 ? static_cast<std::size_t>(object_size) : 1;
    // Rounds up to the next multiple: with 8-byte alignment a 20-byte object takes 24 bytes.
    size = (size + OBJECT_ALIGNMENT - 1) / OBJECT_ALIGNMENT * OBJECT_ALIGNMENT;
    std::size_t page = page_size > 0 ? static_cast<std::size_t>(page_size) : 0;
    // Raised to fit one object, so objects_per_page_ is at least 1 and newPage has an object to
    // link.
    if (page < HEADER_SIZE + size) page = HEADER_SIZE + size;
    object_size_ = static_cast<std::uint32_t>(size);
    page_size_ = static_cast<std::uint32_t>(page);
    objects_per_page_ = static_cast<std::int32_t>((page - HEADER_SIZE) / size);

    first_page_ = newPage();
    if (!first_page_)
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY,
                    "OBJECT_CACHE::OBJECT_CACHE( int\tobject_size, int page_size )");
}

OBJECT_CACHE::~OBJECT_CACHE() {
    PAGE_HEADER* page = first_page_;
    while (page) {
        PAGE_HEADER* older = page->next_page;
        delete[] reinterpret_cast<unsigned char*>(page);
        page = older;
    }
}

// A fresh page whose free list runs through all objects in address order, or
// null when the heap has no block for it.
OBJECT_CACHE::PAGE_HEADER* OBJECT_CACHE::newPage() {
    auto* block = new (std::nothrow) unsigned char[page_size_];
    if (!block) return nullptr;
    auto* page = reinterpret_cast<PAGE_HEADER*>(block);
    unsigned char* obj = firstObject(page);
    // The loop stops one short and leaves obj on the last object, which ends the list and becomes
    // last_free.
    for (std::int32_t i = 0; i + 1 < objects_per_page_; ++i, obj += object_size_) link(obj) = obj + object_size_;
    link(obj) = nullptr;
    page->first_free = firstObject(page);
    page->last_free = obj;
    page->next_page = nullptr;
    page->in_use = 0;
    return page;
}

void* OBJECT_CACHE::allocate() {
    ENGINE_ROUTINE;
    PAGE_HEADER* page = first_page_;
    while (page && !page->first_free) page = page->next_page;
    if (!page) {
        page = newPage();
        if (!page) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "OBJECT_CACHE::allocate(  )");
            return nullptr;
        }
        page->next_page = first_page_;
        first_page_ = page;
    }
    void* obj = page->first_free;
    page->first_free = link(obj);
    // Both ends go null together: deAllocate appends through last_free only while first_free is
    // set.
    if (!page->first_free) page->last_free = nullptr;
    link(obj) = nullptr;
    ++page->in_use;
    return obj;
}

// The page holding obj_ptr at an object start, or null.
OBJECT_CACHE::PAGE_HEADER* OBJECT_CACHE::pageOf(const void* obj_ptr) const noexcept {
    const auto addr = reinterpret_cast<std::uintptr_t>(obj_ptr);
    // Bytes behind the last whole object belong to no object: a 100-byte page with 24-byte objects
    // holds 2, so the span is 48 and the last 20 bytes are outside it.
    const std::uintptr_t span = std::uintptr_t{object_size_} * static_cast<std::uint32_t>(objects_per_page_);
    auto holds = [&](PAGE_HEADER* page) {
        const auto first = reinterpret_cast<std::uintptr_t>(firstObject(page));
        return addr >= first && addr < first + span;
    };
    PAGE_HEADER* page = last_freed_page_ && holds(last_freed_page_) ? last_freed_page_ : nullptr;
    for (PAGE_HEADER* p = first_page_; !page && p; p = p->next_page)
        if (holds(p)) page = p;
    // Only the start of an object is an object.
    if (page && (addr - reinterpret_cast<std::uintptr_t>(firstObject(page))) % object_size_ != 0) page = nullptr;
    return page;
}

void OBJECT_CACHE::deAllocate(void* obj_ptr) {
    ENGINE_ROUTINE;
    PAGE_HEADER* page = pageOf(obj_ptr);
    if (!page || page->in_use == 0) {
        reportError(OC_DELETE_NON_ALLOCATED, MSG_DELETE_NON_ALLOCATED, "OBJECT_CACHE::deAllocate( void* obj_ptr )");
        return;
    }
    last_freed_page_ = page;

    link(obj_ptr) = nullptr;
    if (page->first_free)
        link(page->last_free) = obj_ptr;
    else
        page->first_free = obj_ptr;
    page->last_free = obj_ptr;

    if (--page->in_use == 0 && page->next_page) {
        // Walking the address of each link lets the newest page be unlinked like one in the
        // middle.
        PAGE_HEADER** at = &first_page_;
        while (*at != page) at = &(*at)->next_page;
        *at = page->next_page;
        // Cleared because pageOf reads through this pointer first and would otherwise follow it
        // into the deleted block.
        last_freed_page_ = nullptr;
        delete[] reinterpret_cast<unsigned char*>(page);
    }
}

std::int32_t OBJECT_CACHE::viewPageCount() const noexcept {
    std::int32_t n = 0;
    for (const PAGE_HEADER* page = first_page_; page; page = page->next_page) ++n;
    return n;
}
