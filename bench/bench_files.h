// What the benchmarks of files share: the folder their files go to and the
// report of an engine failure.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/foundation/core/status_stack.h"

// $GLIMMORA_BENCH_DIR (default: the system's temporary folder), ending with
// '/'.
inline std::string benchFilesFolder() {
    const char* dir = std::getenv("GLIMMORA_BENCH_DIR");
    std::string base = dir && *dir ? dir : std::filesystem::temp_directory_path().string();
    if (base.back() != '/') base += '/';
    return base;
}

// A pending engine failure printed with what was being done, then cleared;
// true when there was one.
inline bool benchFailed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    clearError();
    return true;
}

// Writes the bytes (copies times, one after the other) to a new file at path
// (made anew) and syncs it: the floor of any durable write of them.
inline void writeAndSync(const std::string& path, const void* bytes, std::size_t size, int copies = 1) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const char* data = static_cast<const char*>(bytes);
    for (int copy = 0; copy < copies; ++copy) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::fsync(fd);
    ::close(fd);
}
