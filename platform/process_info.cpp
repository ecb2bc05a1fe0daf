/*
 * Answers questions about the running process and its machine from Linux: the program's folder,
 * the physical memory and the peak resident memory, with 0 for a size the system does not give.
 */
#include "platform/process_info.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// An empty folder becomes "/", and "/" itself is not doubled.
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string programFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Falls back to the working directory, then to "./", so the result always ends in a slash.
    if (!ec && exe.is_absolute() && exe.has_parent_path()) return withSlash(exe.parent_path().string());
    const fs::path cwd = fs::current_path(ec);
    if (!ec && !cwd.empty()) return withSlash(cwd.string());
    return "./";
}

std::int64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    // Widened before multiplying, so the product is computed in 64 bits.
    return static_cast<std::int64_t>(pages) * page_size;
}

std::int64_t peakResidentBytes() {
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
}

}  // namespace platform
