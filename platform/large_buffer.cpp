// Large working buffers mapped from the kernel, with huge pages asked for.
#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <new>

namespace platform {

namespace {

// Below this the heap serves (and keeps its own pages for reuse).
constexpr std::size_t MAPPED_FROM = std::size_t{4} << 20;

}  // namespace

void LargeBufferRelease::operator()(std::uint8_t* buffer) const noexcept {
    if (!buffer) return;
    if (bytes >= MAPPED_FROM) {
        munmap(buffer, bytes);
    } else {
        delete[] buffer;
    }
}

LargeBuffer largeBuffer(std::size_t bytes) noexcept {
    if (bytes == 0) bytes = 1;
    if (bytes < MAPPED_FROM) return LargeBuffer(new (std::nothrow) std::uint8_t[bytes], LargeBufferRelease{bytes});
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return LargeBuffer(nullptr, LargeBufferRelease{0});
#ifdef MADV_HUGEPAGE
    madvise(mapped, bytes, MADV_HUGEPAGE);  // advice only: ignored where unsupported
#endif
    return LargeBuffer(static_cast<std::uint8_t*>(mapped), LargeBufferRelease{bytes});
}

void preferHugePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    if (!data || bytes < MAPPED_FROM) return;
    constexpr std::uintptr_t HUGE = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + HUGE - 1) & ~(HUGE - 1);
    const std::uintptr_t end = (start + bytes) & ~(HUGE - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace platform
