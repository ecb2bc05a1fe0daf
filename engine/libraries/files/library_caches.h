// The session's caches of open library objects, one per kind:
// TEXTURE_LIB_CACHE, PATTERN_LIB_CACHE and BRUSH_LIB_CACHE. Each holds a
// plain list of library objects; no capacity, no eviction, no reference
// counts: a library stays until it is removed or the cache is deleted.
//
// get(path): the first library whose store's disk path equals path
// exactly (letter case and separators as written, no normalisation);
// otherwise a new library object on the path (not opened, created or
// checked: the caller opens or creates it), appended, *is_new TRUE. Out of
// memory: 1 at the cache's get location, nothing answered.
// remove(library): drops the first entry that holds it; the library object
// is not deleted. canRemove: TRUE when the library is not open.
// Deleting the cache deletes every library it holds; the texture cache
// first closes (not for browsing) every library still open.
#pragma once

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"

class BRUSH_LIBRARY;
class LIBRARY_FILE;
class PATTERN_LIBRARY;
class TEXTURE_LIBRARY;
class VL_PATH;

class LIBRARY_CACHE {
public:
    LIBRARY_CACHE() = default;
    virtual ~LIBRARY_CACHE();
    LIBRARY_CACHE(const LIBRARY_CACHE&) = delete;
    LIBRARY_CACHE& operator=(const LIBRARY_CACHE&) = delete;

    void remove(LIBRARY_FILE* library);
    void canRemove(LIBRARY_FILE* library, Boolean* can_remove);
    // The libraries held (for tests and the session's end).
    LINKED_LIST& viewLibraries() noexcept { return list_; }

protected:
    // The cached library for path, or null.
    LIBRARY_FILE* find(const VL_PATH* path);
    // Appends a library made by the subclass (deleted on failure).
    bool keep(LIBRARY_FILE* library, const char* location);
    // The texture cache closes open libraries before deleting them.
    bool close_before_delete_ = false;

private:
    LINKED_LIST list_;
};

class TEXTURE_LIB_CACHE : public LIBRARY_CACHE {
public:
    TEXTURE_LIB_CACHE() { close_before_delete_ = true; }
    void get(VL_PATH* path, TEXTURE_LIBRARY** library, Boolean* is_new);
};

class PATTERN_LIB_CACHE : public LIBRARY_CACHE {
public:
    void get(VL_PATH* path, PATTERN_LIBRARY** library, Boolean* is_new);
};

class BRUSH_LIB_CACHE : public LIBRARY_CACHE {
public:
    void get(VL_PATH* path, BRUSH_LIBRARY** library, Boolean* is_new);
};
