/*
 * Builds and tears down the persistent root objects of four library kinds, each root holding its
 * element list at link 1. The base constructor does the version check, then the derived
 * constructor makes a list only for a root that belongs to no file; a root being read gets its
 * list through the stored link. Destruction mirrors this: a root that never entered a file deletes
 * what it linked, while one in a file leaves that to the file.
 */
#include "engine/libraries/files/library_roots.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/store/raster_file.h"

namespace {
constexpr const char* LOC_TEXTURE_ROOT = "TEXTURE_LIB_ROOT::TEXTURE_LIB_ROOT( )";
constexpr const char* LOC_PATTERN_ROOT = "PATTERN_LIBRARY_ROOT::PATTERN_LIBRARY_ROOT( )";
constexpr const char* LOC_BRUSH_ROOT = "BRUSH_LIBRARY_ROOT::BRUSH_LIBRARY_ROOT( )";
constexpr const char* LOC_MEDIA_ROOT = "MEDIA_LIB_ROOT::MEDIA_LIB_ROOT( )";
}  // namespace

template <Otype ID>
LIBRARY_ELEMENT_LIST<ID>::LIBRARY_ELEMENT_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The constructor template is defined in this source file, so a list id used elsewhere needs its
// instantiation here or the program does not link. Id 231 serves the image-clip alias declared in
// list_roots.h.
template class LIBRARY_ELEMENT_LIST<184>;
template class LIBRARY_ELEMENT_LIST<130>;
template class LIBRARY_ELEMENT_LIST<76>;
template class LIBRARY_ELEMENT_LIST<191>;
template class LIBRARY_ELEMENT_LIST<190>;
template class LIBRARY_ELEMENT_LIST<231>;

LIBRARY_ROOT::LIBRARY_ROOT(const ImplConstr& ic, Otype class_id, std::uint32_t link_size) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(class_id, BODY_SIZE, link_size);
}

LIBRARY_ROOT::~LIBRARY_ROOT() {
    // A root its file unloads leaves its links to the file, which deletes
    // every object it loaded (some perhaps already).
    if (isAttached() || isUnloaded() || !viewBody()) return;
    // Never in a file: the list (and the second link) are still ours.
    PERS_OBJECT* list = viewLinkSlotCount() >= 1 ? viewLinkSlot(1).object : nullptr;
    // Only the pattern root has room for link 2, so the slot count is tested before the slot is
    // read.
    PERS_OBJECT* second = viewLinkSlotCount() >= 2 ? viewLinkSlot(2).object : nullptr;
    if (second == list) second = nullptr;
    if (list && !list->isAttached()) {
        // The link is cleared first, so the root never points at a deleted list.
        setLinkAt(1, nullptr);
        delete list;
    }
    if (second && !second->isAttached()) {
        setLinkAt(2, nullptr);
        delete second;
    }
}

PERS_LINKED_LIST* LIBRARY_ROOT::viewList() const noexcept {
    return viewLinkSlotCount() >= 1 ? dynamic_cast<PERS_LINKED_LIST*>(viewLinkSlot(1).object) : nullptr;
}

void LIBRARY_ROOT::adoptList(PERS_LINKED_LIST* list, const char* location) {
    ENGINE_ROUTINE;
    if (!list) {
        // A failure already pending is kept as the reported cause; out of memory is reported only
        // when nothing else has failed.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    setLinkAt(1, list);
}

TEXTURE_LIB_ROOT::TEXTURE_LIB_ROOT(const ImplConstr& ic) : LIBRARY_ROOT(ic, CLASS_ID, LINK_SIZE) {
    ENGINE_ROUTINE;
    if (!statusFailed() && !viewFile() && viewBody()) adoptList(new (std::nothrow) TEXTURE_LIST, LOC_TEXTURE_ROOT);
}

BRUSH_LIBRARY_ROOT::BRUSH_LIBRARY_ROOT(const ImplConstr& ic) : LIBRARY_ROOT(ic, CLASS_ID, LINK_SIZE) {
    ENGINE_ROUTINE;
    if (!statusFailed() && !viewFile() && viewBody()) adoptList(new (std::nothrow) BRUSH_LIST, LOC_BRUSH_ROOT);
}

MEDIA_LIB_ROOT::MEDIA_LIB_ROOT(const ImplConstr& ic) : LIBRARY_ROOT(ic, CLASS_ID, LINK_SIZE) {
    ENGINE_ROUTINE;
    if (!statusFailed() && !viewFile() && viewBody()) adoptList(new (std::nothrow) MEDIA_LIST, LOC_MEDIA_ROOT);
}

// This form makes no list, even without a file; a new pattern root must come from the constructor
// taking page_file.
PATTERN_LIBRARY_ROOT::PATTERN_LIBRARY_ROOT(const ImplConstr& ic) : LIBRARY_ROOT(ic, CLASS_ID, LINK_SIZE) {}

PATTERN_LIBRARY_ROOT::PATTERN_LIBRARY_ROOT(PERS_OBJECT_FILE* page_file)
    : LIBRARY_ROOT(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE), CLASS_ID, LINK_SIZE) {
    ENGINE_ROUTINE;
    if (statusFailed() || !viewBody()) return;
    adoptList(new (std::nothrow) PATTERN_ELMT_LIST, LOC_PATTERN_ROOT);
    if (statusFailed()) return;
    auto* raster = new (std::nothrow)
        RASTER_FILE(Boolean{FALSE}, page_file, ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE,
                                                           RASTER_FILE::LINK_SIZE));
    if (!raster) {
        // The list is already at link 1 here, so the destructor still finds and deletes it.
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PATTERN_ROOT);
        return;
    }
    setLinkAt(2, raster);
}

// Must run before a library file is read, since the factory rebuilds these classes by id.
void registerLibraryRootClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<TEXTURE_LIB_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<PATTERN_LIBRARY_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<BRUSH_LIBRARY_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIA_LIB_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<TEXTURE_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<PATTERN_ELMT_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<BRUSH_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIA_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<MEDIUM_LIST>();
}
