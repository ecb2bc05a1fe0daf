// OBJECT_CACHE: a page-based allocator of fixed-size objects.
//
// Each page is one heap block of page-size bytes: a header (first free object,
// last free object, next older page, objects in use) followed by the objects
// back to back. A free object's first word links it to the next free object of
// its page. Pages are chained from the newest to the oldest; allocation takes
// the first page with a free object, freeing appends the object to its page's
// free list (so freed objects come back oldest first) and gives an emptied
// page back at once, except the oldest page, which lives as long as the cache.
//
// Not thread-safe: the engine is entered by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class OBJECT_CACHE {
public:
    // Bytes of the page header; the first object starts this far into a page.
    static constexpr std::size_t HEADER_SIZE = 32;
    // Objects are at least a pointer wide and rounded up to pointer alignment,
    // so that a free object can hold its link.
    static constexpr std::size_t OBJECT_ALIGNMENT = alignof(void*);

    // Builds the cache with one empty page. Reports 1 when that page cannot be
    // had; the cache then has no page and makes one at the first allocate.
    OBJECT_CACHE(int object_size, int page_size);
    virtual ~OBJECT_CACHE();
    OBJECT_CACHE(const OBJECT_CACHE&) = delete;
    OBJECT_CACHE& operator=(const OBJECT_CACHE&) = delete;

    // An object of object-size bytes (its first word null), or null after
    // reporting 1 when no new page can be had.
    void* allocate();

    // Returns an object to its page. A pointer that is not an object of this
    // cache reports -51300 "Delete non allocated object" and changes nothing.
    void deAllocate(void* obj_ptr);

    std::uint32_t viewObjectSize() const noexcept { return object_size_; }
    std::uint32_t viewPageSize() const noexcept { return page_size_; }
    std::int32_t viewObjectsPerPage() const noexcept { return objects_per_page_; }
    // Pages now held (0 only after a failed construction).
    std::int32_t viewPageCount() const noexcept;

private:
    struct PAGE_HEADER {
        void* first_free;        // null when the page is full
        void* last_free;         // null when the page is full
        PAGE_HEADER* next_page;  // the next older page, null for the oldest
        std::uint32_t in_use;    // objects handed out
    };
    static_assert(sizeof(PAGE_HEADER) <= HEADER_SIZE && HEADER_SIZE % alignof(std::max_align_t) == 0);

    PAGE_HEADER* newPage();
    PAGE_HEADER* pageOf(const void* obj_ptr) const noexcept;
    unsigned char* firstObject(PAGE_HEADER* page) const noexcept {
        return reinterpret_cast<unsigned char*>(page) + HEADER_SIZE;
    }

    std::uint32_t object_size_;
    std::uint32_t page_size_;
    std::int32_t objects_per_page_;
    PAGE_HEADER* first_page_ = nullptr;  // the newest page
    // The page of the last freed object, tried first: frees come in runs.
    PAGE_HEADER* last_freed_page_ = nullptr;
};
