/*
 * Keeps one library object per path, so that repeated requests for a texture, pattern or brush
 * library share it. Each get looks the path up with find, and on a miss constructs a library and
 * passes it to keep, which makes the cache its owner. Libraries leave through remove, undeleted,
 * or are deleted with the cache. A get neither opens nor creates the file; that is left to the
 * caller.
 */
#include "engine/libraries/files/library_caches.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/textures/texture_library.h"

namespace {
constexpr const char* LOC_TEXTURE_GET = "TEXTURE_LIB_CACHE::get( VL_PATH *, TEXTURE_LIBRARY **, Boolean * )";
constexpr const char* LOC_PATTERN_GET = "PATTERN_LIB_CACHE::get( vfsPath *, PATTERN_LIBRARY **, Boolean * )";
constexpr const char* LOC_BRUSH_GET = "BRUSH_LIB_CACHE::get( VL_PATH *, BRUSH_LIBRARY **, Boolean * )";

// Constructs a library of type T on the path and keeps it.
template <class T>
T* makeLibrary(VL_PATH* path, const char* location) {
    auto* library = new (std::nothrow) T(path);
    if (!library) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // Constructors report failure through the status, so a non-null object may still be unusable
    // and is deleted.
    if (statusFailed()) {
        delete library;
        return nullptr;
    }
    return library;
}
}  // namespace

LIBRARY_CACHE::~LIBRARY_CACHE() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // Takes the first member afresh each round, because the member just seen is removed and
    // deleted.
    for (;;) {
        LL_Member member = nullptr;
        Boolean found = FALSE;
        list_.viewFirst(&member, &found);
        if (statusFailed() || !found) break;
        list_.removeMember(member);
        if (statusFailed()) break;
        auto* library = static_cast<LIBRARY_FILE*>(member);
        if (close_before_delete_) {
            while (library->isOpen() && !statusFailed()) library->close(library->isOpenForEditing() ? FALSE : TRUE);
            // Cleared so that one library failing to close does not end the loop for those after
            // it.
            if (statusFailed()) clearError();
        }
        delete library;
    }
    if (statusFailed()) clearError();
}

LIBRARY_FILE* LIBRARY_CACHE::find(const VL_PATH* path) {
    ENGINE_ROUTINE;
    if (!path) return nullptr;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // The cursor is saved and restored so that a caller's own walk over the list is not disturbed.
    list_.pushCursor();
    LIBRARY_FILE* answer = nullptr;
    for (list_.viewFirst(&member, &found); found && !statusFailed(); list_.viewNext(&member, &found)) {
        auto* library = static_cast<LIBRARY_FILE*>(member);
        SM_FILE* store = library->viewStore();
        const VL_PATH* own = store ? store->viewPath() : nullptr;
        // Paths are compared by value; a library without a store or path cannot match.
        if (own && *own == *path) {
            answer = library;
            break;
        }
    }
    list_.popCursor();
    return answer;
}

bool LIBRARY_CACHE::keep(LIBRARY_FILE* library, const char* location) {
    ENGINE_ROUTINE;
    // Null means makeLibrary failed and has already reported why.
    if (!library) return false;
    list_.addAtEnd(library);
    if (!statusFailed()) return true;
    (void)location;
    // Ownership passed in with the call, so a library the list refused is deleted here and the
    // caller must not use it again.
    delete library;
    return false;
}

// Only unlists the library: the caller becomes responsible for deleting it. One that is not in the
// list is ignored.
void LIBRARY_CACHE::remove(LIBRARY_FILE* library) {
    ENGINE_ROUTINE;
    if (!library) return;
    Boolean found = FALSE;
    list_.find(library, &found);
    if (statusFailed() || !found) return;
    list_.removeMember(library);
}

void LIBRARY_CACHE::canRemove(LIBRARY_FILE* library, Boolean* can_remove) {
    *can_remove = library && !library->isOpen() ? TRUE : FALSE;
}

void TEXTURE_LIB_CACHE::get(VL_PATH* path, TEXTURE_LIBRARY** library, Boolean* is_new) {
    ENGINE_ROUTINE;
    *is_new = FALSE;
    if (LIBRARY_FILE* held = find(path)) {
        *library = static_cast<TEXTURE_LIBRARY*>(held);
        return;
    }
    // A null from find can also mean that the walk failed, in which case no second library may be
    // made for the path.
    if (statusFailed()) return;
    TEXTURE_LIBRARY* made = makeLibrary<TEXTURE_LIBRARY>(path, LOC_TEXTURE_GET);
    if (!keep(made, LOC_TEXTURE_GET)) return;
    *library = made;
    *is_new = TRUE;
}

void PATTERN_LIB_CACHE::get(VL_PATH* path, PATTERN_LIBRARY** library, Boolean* is_new) {
    ENGINE_ROUTINE;
    *is_new = FALSE;
    if (LIBRARY_FILE* held = find(path)) {
        *library = static_cast<PATTERN_LIBRARY*>(held);
        return;
    }
    if (statusFailed()) return;
    PATTERN_LIBRARY* made = makeLibrary<PATTERN_LIBRARY>(path, LOC_PATTERN_GET);
    // On failure the caller's library pointer is left unwritten, so it must be judged by the
    // status.
    if (!keep(made, LOC_PATTERN_GET)) return;
    *library = made;
    *is_new = TRUE;
}

void BRUSH_LIB_CACHE::get(VL_PATH* path, BRUSH_LIBRARY** library, Boolean* is_new) {
    ENGINE_ROUTINE;
    *is_new = FALSE;
    if (LIBRARY_FILE* held = find(path)) {
        *library = static_cast<BRUSH_LIBRARY*>(held);
        return;
    }
    if (statusFailed()) return;
    // Made on the path alone, so viewCacheManager of this library answers null.
    BRUSH_LIBRARY* made = makeLibrary<BRUSH_LIBRARY>(path, LOC_BRUSH_GET);
    if (!keep(made, LOC_BRUSH_GET)) return;
    *library = made;
    *is_new = TRUE;
}
