// Facts about the running process that only the operating system knows.
// Toolkit-free; plain POSIX and std::filesystem.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The absolute folder of the running executable (read from /proc/self/exe),
// ending with '/'. When that link cannot be read: the current working folder,
// and when even that fails, "./".
std::string programFolder();

// The machine's physical memory in bytes; 0 when the system does not say.
std::int64_t physicalMemoryBytes();

// The peak resident memory of this process so far, in bytes (0 when the
// system does not say).
std::int64_t peakResidentBytes();

}  // namespace platform
