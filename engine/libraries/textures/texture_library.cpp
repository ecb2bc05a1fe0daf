/*
 * Creates and recognises texture library files, and adds, removes and finds the textures in the
 * list such a file keeps. The methods that work on textures first fetch that list through viewList
 * and give up when the fetch fails, so the library has to be open before they are called. Failures
 * travel on the status stack rather than as return values. A texture belongs to the adding code
 * until it is in the list, and is deleted there if any step fails.
 */
#include "engine/libraries/textures/texture_library.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/libraries/files/library_roots.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/layers/op_raster_mgr.h"

namespace {
constexpr const char* LOC_CONSTRUCTOR = "TEXTURE_LIBRARY::TEXTURE_LIBRARY( vfsPath * )";
constexpr const char* LOC_CREATE = "TEXTURE_LIBRARY::create( )";
constexpr const char* LOC_ADD = "TEXTURE_LIBRARY::addTexture( PIX_STORE *, const BBOX&, char * )";
}  // namespace

TEXTURE_LIBRARY::TEXTURE_LIBRARY(VL_PATH* path) : LIBRARY_FILE(path, true, LOC_CONSTRUCTOR) {}

void TEXTURE_LIBRARY::create() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    createKind(TEXTURE_LIBRARY_KIND_NAME, KIND_HEADER_SIZE, KIND_NAME_WIDTH, new (std::nothrow) TEXTURE_LIB_ROOT,
               LOC_CREATE);
}

Boolean TEXTURE_LIBRARY::isTextureLibrary(VL_PATH* path) {
    return isKind(path, TEXTURE_LIBRARY_KIND_NAME, KIND_HEADER_SIZE,
                  static_cast<std::int32_t>(std::strlen(TEXTURE_LIBRARY_KIND_NAME)));
}

void TEXTURE_LIBRARY::addTexture(PIX_STORE* source, const BBOX& box, const char* name, TEXTURE** texture_ptr) {
    ENGINE_ROUTINE;
    // Cleared ahead of the status test, so the caller reads null on every early return.
    if (texture_ptr) *texture_ptr = nullptr;
    if (statusFailed()) return;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed()) return;
    auto* texture = new (std::nothrow) TEXTURE;
    if (!texture) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD);
        return;
    }
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    SM_FILE* store = viewStore();
    const VL_PATH* path = store ? store->viewPath() : nullptr;
    // Zero-filled, so a library without a path gives the texture an empty second name.
    char file_name[TEXTURE::SECOND_NAME_FIELD] = {};
    if (path) path->viewName(file_name, sizeof file_name);
    if (!statusFailed()) texture->createFrom(source, box, mgr, name, file_name);
    // A null list that came without a failure becomes an error here, which sends the texture to
    // the delete below instead of dereferencing null.
    if (!statusFailed() && !list) reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ADD);
    if (!statusFailed()) list->addAtEnd(texture);
    if (statusFailed()) {
        delete texture;
        return;
    }
    if (texture_ptr) *texture_ptr = texture;
}

void TEXTURE_LIBRARY::addTexture(PIX_STORE* source, const BBOX& box, const char* name, PIX_STORE*, std::int32_t,
                                 TEXTURE** texture_ptr) {
    addTexture(source, box, name, texture_ptr);
}

void TEXTURE_LIBRARY::removeTexture(TEXTURE* texture) {
    ENGINE_ROUTINE;
    if (!texture || statusFailed()) return;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed() || !list) return;
    // Taken out before the delete: if the removal fails, the list may still refer to the texture,
    // so it is kept.
    list->removeMember(texture);
    if (statusFailed()) return;
    delete texture;
}

// texture_ptr is written without a test and must not be null. A null name finds nothing and is no
// error.
void TEXTURE_LIBRARY::findTexture(const char* name, TEXTURE** texture_ptr) {
    ENGINE_ROUTINE;
    *texture_ptr = nullptr;
    if (!name) return;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed() || !list) return;
    // The search moves the list's cursor, so it is pushed here and popped after the loop, which
    // both the break and the normal end reach.
    list->pushCursor();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        auto* texture = dynamic_cast<TEXTURE*>(member);
        if (texture && std::strcmp(texture->viewName(), name) == 0) {
            *texture_ptr = texture;
            break;
        }
    }
    list->popCursor();
}
