/*
 * Turns the library files of a folder into a list of elements, and makes or removes such files
 * through the session's caches. The three directory classes choose the cache, the element type and
 * the test that recognises a file; scan, createIn and removeLibrary do the common work. Errors
 * travel on the status stack instead of in return values, so a step that can fail is followed by a
 * statusFailed check before its result is used. Creating a library appends to elements_ directly,
 * while removing one leaves that list to the next scan.
 */
#include "engine/libraries/files/library_directories.h"

#include <cerrno>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/element.h"
#include "engine/foundation/core/os_file.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/files/library_caches.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/session/session.h"
#include "platform/file_io.h"

namespace {
// Locations handed to reportError. The shared helpers take theirs as a parameter, so an error
// raised in common code still names the operation that asked for it.
constexpr const char* LOC_TEXTURE_CREATE = "TEXTURE_LIB_DIRECTORY:createTextureLib( char *, TEXTURE_LIBRARY ** )";
constexpr const char* LOC_TEXTURE_SCAN = "TEXTURE_LIB_DIRECTORY:viewElements( ELEMENT_LIST ** )";
constexpr const char* LOC_TEXTURE_REMOVE = "TEXTURE_LIB_DIRECTORY::_remove( ELEMENT *elmt_ptr )";
constexpr const char* LOC_PATTERN_CREATE = "PATTERN_LIB_DIRECTORY:createPatternLib( char *, PATTERN_LIBRARY ** )";
constexpr const char* LOC_PATTERN_SCAN = "PATTERN_LIB_DIRECTORY:viewElements( ELEMENT_LIST ** )";
constexpr const char* LOC_PATTERN_REMOVE = "PATTERN_LIB_DIRECTORY::_remove( ELEMENT *elmt_ptr )";
constexpr const char* LOC_BRUSH_REMOVE = "BRUSH_LIB_DIRECTORY::_remove( ELEMENT *elmt_ptr )";
constexpr const char* MSG_INVALID_TYPE = "Invalid element type";

// Keeps an existing file beside itself under the first free numbered name.
bool keepBeside(const std::string& path, const char* location) {
    // The move itself finds out whether a name is free: EEXIST means taken and the next number is
    // tried, any other error ends the loop. With "Default.1" and "Default.2" present, numbers 1
    // and 2 are refused and the file becomes "Default.3". When all 9999 numbers are taken, the
    // same rename error is reported.
    for (int number = 1; number < 10000; ++number) {
        const std::string kept = path + "." + std::to_string(number);
        int error = 0;
        if (platform::movePath(path.c_str(), kept.c_str(), &error)) return true;
        if (error != EEXIST) break;
    }
    reportError(LIBRARY_RENAME_FAILED, MSG_LIBRARY_RENAME_FAILED, location);
    return false;
}

// Creates the library for name in its cache, closes it, lists its element.
template <class LIBRARY, class CACHE>
void createIn(LIBRARY_DIRECTORY* directory, ELEMENT_LIST* elements, CACHE* cache, VL_PATH& path, const char* name,
              std::int32_t type, LIBRARY** out, const char* location) {
    *out = nullptr;
    // A null cache may come with a failure already pending; that one is kept, and the invalid
    // invocation is reported only when nothing else was.
    if (!cache) {
        if (!statusFailed()) reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return;
    }
    LIBRARY* library = nullptr;
    Boolean is_new = FALSE;
    // The cache owns the object from here on. If create or close fails, it stays in the cache and
    // *out stays null.
    cache->get(&path, &library, &is_new);
    if (statusFailed() || !library) return;
    library->create();
    if (statusFailed()) return;
    library->close(FALSE);
    if (statusFailed()) return;
    auto* element = new (std::nothrow) ELEMENT(name, type, directory);
    if (!element) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    if (!statusFailed() && elements) elements->addAtEnd(element);
    // By now the file exists, so a failure has to undo it. The cleanup gets a status level of its
    // own, so that what it reports does not replace the failure that led here. The cache must drop
    // its entry before the object is deleted, or it would delete the library a second time when it
    // goes itself.
    if (statusFailed()) {
        delete element;
        openLevel();
        library->destroy();
        cache->remove(library);
        delete library;
        clearError();
        return;
    }
    *out = library;
}

// _remove's step for the directory's own type.
template <class LIBRARY, class CACHE>
void removeLibrary(LIBRARY* library, CACHE* cache, Status_Code open_code, const char* open_message,
                   const char* location) {
    // Catches a failed lookup of the library by the caller, whose error is already reported.
    if (statusFailed() || !library) return;
    Boolean can_remove = FALSE;
    // Without a cache can_remove stays FALSE, so the removal is refused just as for an open
    // library.
    if (cache) cache->canRemove(library, &can_remove);
    if (!can_remove) {
        reportError(open_code, open_message, location);
        return;
    }
    // The file goes first: if that fails, the cache entry and the object are both still there and
    // still match. Only afterwards is the entry dropped, and then the object it pointed to.
    library->remove();
    if (statusFailed()) return;
    cache->remove(library);
    delete library;
}

}  // namespace

// Works on a copy, so path_ keeps naming the folder. The file need not exist.
VL_PATH LIBRARY_DIRECTORY::pathOf(const char* name) const {
    VL_PATH path(&path_);
    path.setName(name);
    return path;
}

// Rebuilds elements_ in place. The caller receives that very list, not a copy, so the next scan
// deletes the elements it is looking at. After a failure the list keeps what was appended before
// it.
void LIBRARY_DIRECTORY::scan(ELEMENT_LIST** list_ptr, const char* location) {
    ENGINE_ROUTINE;
    *list_ptr = elements_;
    // Emptying comes before the folder is examined, so a folder that has vanished leaves an empty
    // list and not the old elements; neither that nor an unreadable folder is reported as an
    // error.
    removeElements();
    if (statusFailed() || !elements_) return;
    const char* folder = path_.viewString();
    if (platform::pathKind(folder) != platform::EntryKind::Directory) return;
    std::vector<platform::DirEntry> entries;
    int error = 0;
    if (!platform::listDirectory(folder, &entries, &error)) return;
    for (const platform::DirEntry& entry : entries) {
        // No separator is added, so the folder's path must already end with one, as the folder
        // name constants do.
        const std::string full = std::string(folder) + entry.name;
        if (entry.kind == platform::EntryKind::Directory) continue;
        // The journal an open library keeps beside its file ("<name>-journal")
        // is the file's, not a library of its own.
        static constexpr std::string_view JOURNAL = "-journal";
        // "Oak-journal" is skipped only while a file "Oak" stands beside it; on its own it goes on
        // as an ordinary candidate. The size test leaves out a file called just "-journal", which
        // has no name in front of the suffix.
        if (entry.name.size() > JOURNAL.size() &&
            entry.name.compare(entry.name.size() - JOURNAL.size(), JOURNAL.size(), JOURNAL) == 0 &&
            platform::pathKind(full.substr(0, full.size() - JOURNAL.size()).c_str()) == platform::EntryKind::File)
            continue;
        // An entry the listing calls neither file nor directory gets a second look through its
        // path before it is dropped.
        if (entry.kind != platform::EntryKind::File && platform::pathKind(full.c_str()) != platform::EntryKind::File)
            continue;
        const VL_PATH path(full.c_str());
        std::int32_t type = 0;
        // The subclass decides here, and also supplies the element's type.
        if (!isValidElement(&path, &type)) continue;
        auto* element = new (std::nothrow) ELEMENT(entry.name.c_str(), type, this);
        if (!element) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return;
        }
        // Until addAtEnd succeeds the element belongs to this loop, so both failure exits have to
        // delete it.
        if (statusFailed()) {
            delete element;
            return;
        }
        elements_->addAtEnd(element);
        if (statusFailed()) {
            delete element;
            return;
        }
    }
}

// ----- Textures

TEXTURE_LIB_DIRECTORY::TEXTURE_LIB_DIRECTORY(const VL_PATH* folder)
    : LIBRARY_DIRECTORY(folder, ELEMENT_TEXTURE_LIBRARY) {}

void TEXTURE_LIB_DIRECTORY::viewElements(ELEMENT_LIST** list_ptr) { scan(list_ptr, LOC_TEXTURE_SCAN); }

Boolean TEXTURE_LIB_DIRECTORY::isValidElement(const VL_PATH* path, std::int32_t* type) {
    *type = ELEMENT_TEXTURE_LIBRARY;
    // path is const, so the probe gets a copy of its own.
    VL_PATH probe(path);
    return TEXTURE_LIBRARY::isTextureLibrary(&probe);
}

void TEXTURE_LIB_DIRECTORY::_remove(ELEMENT* elmt_ptr) {
    ENGINE_ROUTINE;
    if (!elmt_ptr) return;
    // The type decides before any library is looked up: plain elements and folders go to the base,
    // and a foreign type is refused without touching a cache.
    const std::int32_t type = elmt_ptr->viewType();
    if (type == ELEMENT_PLAIN || type == ELEMENT_FOLDER) {
        _removeOthers(elmt_ptr);
        return;
    }
    if (type != ELEMENT_TEXTURE_LIBRARY) {
        reportError(-TEXTURE_LIB_REMOVE_OPEN, MSG_INVALID_TYPE, LOC_TEXTURE_REMOVE);
        return;
    }
    TEXTURE_LIBRARY* library = nullptr;
    // The result is not checked here, because removeLibrary returns at once on a pending failure
    // or a null library.
    elmt_ptr->viewTextureLib(&library);
    removeLibrary(library, theSession ? theSession->viewTextureLibCache() : nullptr, TEXTURE_LIB_REMOVE_OPEN,
                  "Cannot remove texture library", LOC_TEXTURE_REMOVE);
}

void TEXTURE_LIB_DIRECTORY::createTextureLib(const char* name, TEXTURE_LIBRARY** library) {
    ENGINE_ROUTINE;
    *library = nullptr;
    if (statusFailed()) return;
    VL_PATH path = pathOf(name);
    // Anything at the path counts as taken, a folder as well as a file.
    if (platform::pathKind(path.viewString()) != platform::EntryKind::None) {
        // A null name is compared as an empty string, so it never gets the default library's
        // exception.
        if (std::string(name ? name : "") != DEFAULT_LIBRARY_NAME) {
            reportError(LIBRARY_NAME_EXISTS, MSG_LIBRARY_NAME_EXISTS, LOC_TEXTURE_CREATE);
            return;
        }
        // Once the old file is moved aside the path is free again, and creation goes on under the
        // original name.
        if (!keepBeside(path.viewString(), LOC_TEXTURE_CREATE)) return;
    }
    createIn(this, elements_, theSession ? theSession->viewTextureLibCache() : nullptr, path, name,
             ELEMENT_TEXTURE_LIBRARY, library, LOC_TEXTURE_CREATE);
}

// ----- Patterns

PATTERN_LIB_DIRECTORY::PATTERN_LIB_DIRECTORY(const VL_PATH* folder)
    : LIBRARY_DIRECTORY(folder, ELEMENT_PATTERN_LIBRARY) {}

void PATTERN_LIB_DIRECTORY::viewElements(ELEMENT_LIST** list_ptr) { scan(list_ptr, LOC_PATTERN_SCAN); }

Boolean PATTERN_LIB_DIRECTORY::isValidElement(const VL_PATH*, std::int32_t* type) {
    *type = ELEMENT_PATTERN_LIBRARY;
    // Nothing is read from the file, so acceptance says nothing about its contents.
    return TRUE;
}

void PATTERN_LIB_DIRECTORY::_remove(ELEMENT* elmt_ptr) {
    ENGINE_ROUTINE;
    if (!elmt_ptr) return;
    // Same order of decisions as for textures, with the pattern cache and codes.
    const std::int32_t type = elmt_ptr->viewType();
    if (type == ELEMENT_PLAIN || type == ELEMENT_FOLDER) {
        _removeOthers(elmt_ptr);
        return;
    }
    if (type != ELEMENT_PATTERN_LIBRARY) {
        reportError(-PATTERN_LIB_REMOVE_OPEN, MSG_INVALID_TYPE, LOC_PATTERN_REMOVE);
        return;
    }
    PATTERN_LIBRARY* library = nullptr;
    elmt_ptr->viewPatternLib(&library);
    removeLibrary(library, theSession ? theSession->viewPatternLibCache() : nullptr, PATTERN_LIB_REMOVE_OPEN,
                  "Cannot remove pattern library", LOC_PATTERN_REMOVE);
}

void PATTERN_LIB_DIRECTORY::createPatternLib(const char* name, PATTERN_LIBRARY** library) {
    ENGINE_ROUTINE;
    *library = nullptr;
    if (statusFailed()) return;
    VL_PATH path = pathOf(name);
    // No name is excepted here: an existing "Default" is refused like any other.
    if (platform::pathKind(path.viewString()) != platform::EntryKind::None) {
        reportError(LIBRARY_NAME_EXISTS, MSG_LIBRARY_NAME_EXISTS, LOC_PATTERN_CREATE);
        return;
    }
    createIn(this, elements_, theSession ? theSession->viewPatternLibCache() : nullptr, path, name,
             ELEMENT_PATTERN_LIBRARY, library, LOC_PATTERN_CREATE);
}

// ----- Brushes

BRUSH_LIB_DIRECTORY::BRUSH_LIB_DIRECTORY(const VL_PATH* folder) : LIBRARY_DIRECTORY(folder, ELEMENT_BRUSH_LIBRARY) {}

Boolean BRUSH_LIB_DIRECTORY::isValidElement(const VL_PATH* path, std::int32_t* type) {
    *type = ELEMENT_BRUSH_LIBRARY;
    // The copy serves the same purpose as in the texture test: path itself is const.
    VL_PATH probe(path);
    return BRUSH_LIBRARY::isBrushLibrary(&probe);
}

void BRUSH_LIB_DIRECTORY::_remove(ELEMENT* elmt_ptr) {
    ENGINE_ROUTINE;
    if (!elmt_ptr) return;
    const std::int32_t type = elmt_ptr->viewType();
    if (type == ELEMENT_PLAIN || type == ELEMENT_FOLDER) {
        _removeOthers(elmt_ptr);
        return;
    }
    // The negated code marks a wrong element type; the positive one, passed to removeLibrary
    // below, marks a library that cannot go yet.
    if (type != ELEMENT_BRUSH_LIBRARY) {
        reportError(-BRUSH_LIB_REMOVE_OPEN, MSG_INVALID_TYPE, LOC_BRUSH_REMOVE);
        return;
    }
    BRUSH_LIBRARY* library = nullptr;
    elmt_ptr->viewBrushLib(&library);
    removeLibrary(library, theSession ? theSession->viewBrushLibCache() : nullptr, BRUSH_LIB_REMOVE_OPEN,
                  "Cannot remove brush library", LOC_BRUSH_REMOVE);
}
