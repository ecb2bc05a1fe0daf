// What the benchmarks of files share: the folder their files go to and the
// report of an engine failure.
#pragma once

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
