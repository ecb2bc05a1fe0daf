// LENS_REF and the removal of a lens's entry from the lens reference library
// (see root_lists.h).
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/picture/root_lists.h"

// Keeps the lens reference library's list of LENS_REF entries, each linking a referenced object
// and, where there is one, its container. The three removal methods differ in which link they
// compare and in how many entries they take out. All of them find the list through viewRefList()
// and do nothing for a null object or a missing list.
LENS_REF::LENS_REF(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// A null container makes the kind of entry removeRef() looks for; one with a container is found by
// removeContainerRef().
LENS_REF::LENS_REF(PERS_OBJECT* referenced, PERS_OBJECT* container, const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setLinkAt(REFERENCED_LINK, referenced);
    setLinkAt(CONTAINER_LINK, container);
}

LENS_REF_LIST* LENS_REF_LIB::viewRefList() const noexcept {
    // Link numbers count from 1, so a slot count equal to LIST_LINK is enough.
    return viewLinkSlotCount() < LIST_LINK ? nullptr : dynamic_cast<LENS_REF_LIST*>(viewLinkSlot(LIST_LINK).object);
}

void LENS_REF_LIB::setRefList(LENS_REF_LIST* list) noexcept {
    LENS_REF_LIST* old = viewRefList();
    setLinkAt(LIST_LINK, list);
    // The replaced list is deleted here only if it is the one in made_list_ and is both unattached
    // and empty.
    if (old && old != list && old == made_list_ && !old->isAttached() && old->viewCount() == 0) delete old;
    if (old == made_list_) made_list_ = nullptr;
}

void LENS_REF_LIB::removeRef(PERS_OBJECT* object) {
    ENGINE_ROUTINE;
    LENS_REF_LIST* list = object ? viewRefList() : nullptr;
    if (!list) return;
    LENS_REF* found = nullptr;
    list->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean any = FALSE;
    for (list->viewFirst(&member, &any); any && !statusFailed(); list->viewNext(&member, &any)) {
        auto* entry = dynamic_cast<LENS_REF*>(member);
        if (entry && !entry->viewContainer() && entry->viewReferenced() == object) {
            found = entry;
            break;
        }
    }
    const bool failed = statusFailed();
    // popCursor() has to run after a failed walk too, hence the new level.
    if (failed) openLevel();
    list->popCursor();
    if (failed || statusFailed() || !found) return;
    list->removeMember(found);
    // An entry that could not be removed is still in the list and must stay alive.
    if (!statusFailed()) delete found;
}

// Takes out each entry that names the object in either role, not just the first.
void LENS_REF_LIB::removeRefsTo(PERS_OBJECT* object) {
    ENGINE_ROUTINE;
    LENS_REF_LIST* list = object ? viewRefList() : nullptr;
    if (!list) return;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(list)) {
        if (statusFailed()) return;
        auto* entry = dynamic_cast<LENS_REF*>(member);
        if (!entry || (entry->viewReferenced() != object && entry->viewContainer() != object)) continue;
        list->removeMember(entry);
        if (statusFailed()) return;
        delete entry;
    }
}

// Takes out the first entry with this container, whatever it references, and stops.
void LENS_REF_LIB::removeContainerRef(PERS_OBJECT* object) {
    ENGINE_ROUTINE;
    LENS_REF_LIST* list = object ? viewRefList() : nullptr;
    if (!list) return;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(list)) {
        if (statusFailed()) return;
        auto* entry = dynamic_cast<LENS_REF*>(member);
        if (!entry || entry->viewContainer() != object) continue;
        list->removeMember(entry);
        if (!statusFailed()) delete entry;
        return;
    }
}
