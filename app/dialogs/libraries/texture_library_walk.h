// Walking the texture libraries of a library folder, as the dialogs that
// list them (the texture choice, the Operation Mask dialog's library panel)
// show them: in scan order, a library by the file name its store holds.
//
// Engine failures end the command (endCommandIfEngineFailed). GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/message_services.h"
#include "engine/foundation/core/element.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture_library.h"

namespace app::dialogs::libraries {

// The element type of a texture library in a folder's element list.
inline constexpr std::int32_t TEXTURE_LIBRARY_ELEMENT = 112;

// The file name of a library's store ("" without a store or path).
inline std::string textureLibraryName(TEXTURE_LIBRARY* library) {
    char name[256] = {};
    SM_FILE* store = library ? library->viewStore() : nullptr;
    if (store && store->viewPath()) store->viewPath()->viewName(name, sizeof name);
    return name;
}

// Every texture library of the folder, in scan order, while fn answers
// true; nothing without a folder.
template <class FN>
void forEachTextureLibrary(TEXTURE_LIB_DIRECTORY* dir, FN fn) {
    if (!dir) return;
    ELEMENT_LIST* elements = nullptr;
    dir->viewElements(&elements);
    endCommandIfEngineFailed();
    if (!elements) return;
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    for (elements->viewFirst(&element, &found); found; elements->viewNext(&element, &found)) {
        endCommandIfEngineFailed();
        if (element->viewType() != TEXTURE_LIBRARY_ELEMENT) continue;
        TEXTURE_LIBRARY* library = nullptr;
        element->viewTextureLib(&library);
        endCommandIfEngineFailed();
        if (library && !fn(library)) return;
    }
}

}  // namespace app::dialogs::libraries
