// The replaced allocation operators of the programs that sweep allocation
// failures.
#include "support/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"

namespace {
std::atomic<int> g_failIn{0};
std::atomic<bool> g_reached{false};
#if !defined(GLIMMORA_KEEP_ALLOCATORS)
// Out of line, so that the compiler never pairs the malloc and free below
// with the operators that call them.
[[gnu::noinline]] void* allocate(std::size_t n, bool nothrow) {
    if (nothrow && g_failIn.load() > 0 && g_failIn.fetch_sub(1) == 1) {
        g_reached = true;
        return nullptr;
    }
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
#endif
}  // namespace

void failAllocationIn(int n) noexcept {
    // Blocks the page pool kept would serve allocations without the heap.
    if (PAGE_POOL* pool = n > 0 ? engineHostPool() : nullptr) pool->freeSmallBlocks();
    g_reached = false;
    g_failIn = n > 0 ? n : 0;
}

bool allocationFailureReached() noexcept { return g_reached.load(); }

bool allocationFailuresInjected() noexcept {
#if defined(GLIMMORA_KEEP_ALLOCATORS)
    return false;
#else
    return true;
#endif
}

#if !defined(GLIMMORA_KEEP_ALLOCATORS)
void* operator new(std::size_t n) {
    void* p = allocate(n, false);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, true); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
#endif
