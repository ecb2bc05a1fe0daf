/*
 * Creates, opens and recognises brush library files on top of the general library file, which does
 * the storage work. A file counts as a brush library by the name at the start of its kind header;
 * opening also demands the list behind the root. Creating and opening report through the status
 * stack, so callers test it afterwards.
 */
#include "engine/libraries/brushes/brush_library.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/files/library_roots.h"

namespace {

constexpr const char* LOC_NEW = "BRUSH_LIBRARY::BRUSH_LIBRARY( vfsPath *,\t\t\t\tCACHE_MANAGER * )";
constexpr const char* LOC_CREATE = "BRUSH_LIBRARY::create( )";
constexpr const char* LOC_OPEN = "BRUSH_LIBRARY::openChecked( Boolean )";

}  // namespace

BRUSH_LIBRARY::BRUSH_LIBRARY(VL_PATH* path) : LIBRARY_FILE(path, false, LOC_NEW) {}

BRUSH_LIBRARY::BRUSH_LIBRARY(VL_PATH* path, CACHE_MANAGER* cache) : LIBRARY_FILE(path, true, LOC_NEW), cache_(cache) {}

void BRUSH_LIBRARY::create() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    createKind(BRUSH_LIBRARY_KIND_NAME, BRUSH_LIBRARY_KIND_HEADER_SIZE, sizeof BRUSH_LIBRARY_KIND_NAME,
               new (std::nothrow) BRUSH_LIBRARY_ROOT, LOC_CREATE);
}

void BRUSH_LIBRARY::openChecked(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    open(for_browsing_only);
    if (statusFailed()) return;
    std::uint8_t header[BRUSH_LIBRARY_KIND_HEADER_SIZE] = {};
    readApplHeader(0, BRUSH_LIBRARY_KIND_HEADER_SIZE, header);
    PERS_LINKED_LIST* list = nullptr;
    // All 16 bytes must match, padding NULs included; a mismatch leaves list null, which the next
    // test reports as damage.
    if (!statusFailed() && std::memcmp(header, BRUSH_LIBRARY_KIND_NAME, sizeof BRUSH_LIBRARY_KIND_NAME) == 0)
        viewList(&list);
    if (!statusFailed() && !list) reportError(BRUSH_LIBRARY_DAMAGED, MSG_BRUSH_LIBRARY_DAMAGED, LOC_OPEN);
    if (statusFailed()) {
        // The failure is set aside while the file is closed, and clearError drops only what close
        // reported.
        openLevel();
        close(for_browsing_only);
        clearError();
    }
}

Boolean BRUSH_LIBRARY::isBrushLibrary(VL_PATH* path) {
    return isKind(path, BRUSH_LIBRARY_KIND_NAME, BRUSH_LIBRARY_KIND_HEADER_SIZE, 13);
}

void registerBrushLibraryClasses() { registerLibraryRootClasses(); }
