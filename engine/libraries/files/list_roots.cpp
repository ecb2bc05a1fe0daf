/*
 * Gives four library roots one shared life cycle: version check, creation of an empty list for a
 * root in no file, and deletion of that list together with its members. The concrete constructors
 * come from one macro and differ only in list class and error location. Unlike LIBRARY_ROOT, the
 * destructor here empties the list itself and skips the work only for an unloaded root or one
 * without a body.
 */
#include "engine/libraries/files/list_roots.h"

#include <new>
#include <utility>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/picture/root_lists.h"

namespace {
constexpr const char* LOC_COLOR_ROOT = "COLOR_LIBRARY_ROOT::COLOR_LIBRARY_ROOT( )";
constexpr const char* LOC_LENS_ROOT = "LENS_LIBRARY_ROOT::LENS_LIBRARY_ROOT( )";
constexpr const char* LOC_CLIP_ROOT = "IMAGE_CLIP_LIB_ROOT::IMAGE_CLIP_LIB_ROOT( )";
constexpr const char* LOC_TEMPLATE_ROOT = "TEMPLATE_LIBRARY_ROOT::TEMPLATE_LIBRARY_ROOT( )";

template <class LIST>
LIST* newList() {
    auto* list = new (std::nothrow) LIST(ImplConstr::detached(LIST::CLASS_ID, LIST::BODY_SIZE, LIST::LINK_SIZE));
    // A list whose constructor reported a failure is deleted here, so a caller gets either a
    // usable list or null.
    if (list && statusFailed()) {
        delete list;
        return nullptr;
    }
    return list;
}
}  // namespace

LIST_ROOT::LIST_ROOT(const ImplConstr& ic, Otype class_id) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(class_id, BODY_SIZE, LINK_SIZE);
}

LIST_ROOT::~LIST_ROOT() {
    if (isUnloaded() || !std::as_const(*this).viewBody()) return;
    ENGINE_ROUTINE;
    // If an earlier failure stayed visible, the check inside the loop would stop it after the
    // first removal, leaving the other members undeleted.
    if (statusFailed()) openLevel();
    PERS_LINKED_LIST* list = viewList();
    if (!list) return;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(list)) {
        // Each member leaves the list before it is deleted, so the list holds no link to a dead
        // object; one that cannot be removed is not deleted.
        list->removeMember(member);
        if (statusFailed()) break;
        delete member;
    }
    if (statusFailed()) clearError();
    setLinkAt(1, nullptr);
    delete list;
}

PERS_LINKED_LIST* LIST_ROOT::viewList() const noexcept {
    return viewBody() ? dynamic_cast<PERS_LINKED_LIST*>(viewLinkSlot(1).object) : nullptr;
}

void LIST_ROOT::adoptList(PERS_LINKED_LIST* made, const char* location) {
    ENGINE_ROUTINE;
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    setLinkAt(1, made);
}

// The viewFile test separates the two uses: a root being read must not get a fresh list, because
// its link 1 comes from the file.
#define GLIMMORA_LIST_ROOT(ROOT, LIST, LOCATION)                                     \
    ROOT::ROOT(const ImplConstr& ic) : LIST_ROOT(ic, CLASS_ID) {                     \
        ENGINE_ROUTINE;                                                              \
        if (!statusFailed() && !viewFile() && std::as_const(*this).viewBody()) adoptList(newList<LIST>(), LOCATION); \
    }

GLIMMORA_LIST_ROOT(COLOR_LIBRARY_ROOT, COLOR_LIST, LOC_COLOR_ROOT)
GLIMMORA_LIST_ROOT(LENS_LIBRARY_ROOT, LENS_REF_LIST, LOC_LENS_ROOT)
GLIMMORA_LIST_ROOT(IMAGE_CLIP_LIB_ROOT, IMAGE_CLIP_LIST, LOC_CLIP_ROOT)
GLIMMORA_LIST_ROOT(TEMPLATE_LIBRARY_ROOT, SHAPE_LIST, LOC_TEMPLATE_ROOT)

#undef GLIMMORA_LIST_ROOT

void registerListRootClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_LIBRARY_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<LENS_LIBRARY_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<IMAGE_CLIP_LIB_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<TEMPLATE_LIBRARY_ROOT>();
    PERS_CLASS_FACTORY::registerLoadOf<IMAGE_CLIP_LIST>();
}
