#include "engine/libraries/brushes/brush_library.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"

namespace {

constexpr const char* LOC_CREATE = "BRUSH_LIBRARY::create( )";
constexpr const char* LOC_OPEN = "BRUSH_LIBRARY::openChecked( Boolean )";

}  // namespace

BRUSH_LIBRARY_ROOT::BRUSH_LIBRARY_ROOT(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

BRUSH_LIST::BRUSH_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

BRUSH_LIBRARY::BRUSH_LIBRARY(VL_PATH* path, CACHE_MANAGER* cache) : TEXTURE_LIBRARY(path, cache) {}

void BRUSH_LIBRARY::create() {
    ENGINE_ROUTINE;
    PERS_OBJECT_FILE::create(BRUSH_LIBRARY_KIND_HEADER_SIZE);
    if (statusFailed()) return;
    std::uint8_t header[BRUSH_LIBRARY_KIND_HEADER_SIZE] = {};
    std::memcpy(header, BRUSH_LIBRARY_KIND_NAME, sizeof BRUSH_LIBRARY_KIND_NAME);
    putU32(header + sizeof BRUSH_LIBRARY_KIND_NAME, static_cast<std::uint32_t>(BRUSH_LIBRARY_KIND_VERSION));
    writeApplHeader(0, BRUSH_LIBRARY_KIND_HEADER_SIZE, header);
    BRUSH_LIBRARY_ROOT* root = nullptr;
    BRUSH_LIST* list = nullptr;
    if (!statusFailed()) {
        root = new (std::nothrow) BRUSH_LIBRARY_ROOT;
        list = new (std::nothrow) BRUSH_LIST;
        if ((!root || !list) && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
    }
    if (!statusFailed()) {
        root->setLinkAt(1, list);
        addObject(root);
    }
    if (!statusFailed()) setRoot(root);
    if (!statusFailed()) commit();
    if (statusFailed()) {
        openLevel();
        const bool attached = root && root->isAttached();
        if (!attached) {
            // Never handed to the file: still ours.
            if (root) root->setLinkAt(1, nullptr);
            delete root;
            if (!list || !list->isAttached()) delete list;
        }
        clearError();
        destroy();
        if (statusFailed()) clearError();
    }
}

void BRUSH_LIBRARY::openChecked(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    open(for_browsing_only);
    if (statusFailed()) return;
    std::uint8_t header[BRUSH_LIBRARY_KIND_HEADER_SIZE] = {};
    readApplHeader(0, BRUSH_LIBRARY_KIND_HEADER_SIZE, header);
    PERS_LINKED_LIST* list = nullptr;
    if (!statusFailed() && std::memcmp(header, BRUSH_LIBRARY_KIND_NAME, sizeof BRUSH_LIBRARY_KIND_NAME) == 0)
        viewList(&list);
    if (!statusFailed() && !list) reportError(BRUSH_LIBRARY_DAMAGED, MSG_BRUSH_LIBRARY_DAMAGED, LOC_OPEN);
    if (statusFailed()) {
        openLevel();
        close(for_browsing_only);
        clearError();
    }
}

Boolean BRUSH_LIBRARY::isBrushLibrary(VL_PATH* path) {
    ENGINE_ROUTINE;
    if (!isPersObjectFile(path)) return FALSE;
    char header[sizeof BRUSH_LIBRARY_KIND_NAME] = {};
    readApplHeaderOfPath(PERS_KIND_HEADER_OFFSET, sizeof header, header, path);
    if (statusFailed()) {
        clearError();
        return FALSE;
    }
    return std::memcmp(header, BRUSH_LIBRARY_KIND_NAME, sizeof header) == 0 ? TRUE : FALSE;
}

void registerBrushLibraryClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<BRUSH_LIBRARY_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<BRUSH_LIST>();
}
