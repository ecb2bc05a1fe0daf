// Large working buffers: anonymous mappings the kernel is asked to back with
// huge pages, so that the first touch of hundreds of megabytes costs a few
// hundred page faults instead of hundreds of thousands. Small buffers come
// from the ordinary heap. Toolkit-free; plain POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Gives back what largeBuffer handed out (the byte count says which kind).
struct LargeBufferRelease {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* buffer) const noexcept;
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferRelease>;

// A buffer of at least one byte, its contents unspecified; null when the
// memory cannot be had.
LargeBuffer largeBuffer(std::size_t bytes) noexcept;

// Asks huge pages for the whole 2 MiB spans inside a buffer of the ordinary
// heap that is not touched yet (a vector just reserved), when it is large
// enough to be mapped on its own. Advice only.
void preferHugePages(void* data, std::size_t bytes) noexcept;

}  // namespace platform
