/*
 * Ties the pattern and medium libraries to their kind names, header sizes and root classes,
 * leaving the actual file work to LIBRARY_FILE.
 */
#include "engine/libraries/files/library_kinds.h"

#include <new>

#include "engine/libraries/files/library_roots.h"

namespace {
constexpr const char* LOC_PATTERN_NEW = "PATTERN_LIBRARY::PATTERN_LIBRARY( vfsPath * )";
constexpr const char* LOC_PATTERN_CREATE = "PATTERN_LIBRARY::create( )";
constexpr const char* LOC_MEDIUM_CREATE = "MEDIUM_LIBRARY::create( )";
}  // namespace

PATTERN_LIBRARY::PATTERN_LIBRARY(VL_PATH* path) : LIBRARY_FILE(path, true, LOC_PATTERN_NEW) {}

void PATTERN_LIBRARY::create() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // createKind takes over the new root, including a null one when memory runs out.
    createKind(PATTERN_LIBRARY_KIND_NAME, KIND_HEADER_SIZE, KIND_NAME_WIDTH,
               new (std::nothrow) PATTERN_LIBRARY_ROOT(static_cast<PERS_OBJECT_FILE*>(this)), LOC_PATTERN_CREATE);
}

// The location only matters when a raster manager cannot be allocated, and none is requested here.
MEDIUM_LIBRARY::MEDIUM_LIBRARY(VL_PATH* path) : LIBRARY_FILE(path, false, LOC_MEDIUM_CREATE) {}

MEDIUM_LIBRARY::MEDIUM_LIBRARY(VL_PATH* path, CACHE_MANAGER*) : MEDIUM_LIBRARY(path) {}

void MEDIUM_LIBRARY::create() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    createKind(MEDIUM_LIBRARY_KIND_NAME, KIND_HEADER_SIZE, KIND_NAME_WIDTH, new (std::nothrow) MEDIA_LIB_ROOT,
               LOC_MEDIUM_CREATE);
}
