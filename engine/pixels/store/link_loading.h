// Loading a link slot's object on demand, for the persistent classes of the
// pixel layer whose links are not loaded with them.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/core/status_stack.h"

// The object of owner's link slot as a T: the one in memory, or the entity
// the slot names loaded from owner's file (then kept in the slot and
// note_read(id) called, which records the id as read). Null when the slot is
// empty or after a failure (-4304 at location when the object is not a T).
template <class T, class NOTE>
T* loadLinkOnDemand(PERS_OBJECT* owner, int slot, const char* location, NOTE note_read) {
    ENGINE_ROUTINE;
    LINK_SLOT link = owner->viewLinkSlot(slot);
    if (link.object) return dynamic_cast<T*>(link.object);
    PERS_OBJECT_FILE* file = owner->viewFile();
    if (!link.isNotLoaded() || !file) return nullptr;
    std::int32_t id = 0;
    file->viewLink(owner->viewId(), slot, &id);
    if (statusFailed() || id <= 0) return nullptr;
    PERS_OBJECT* object = nullptr;
    file->viewObject(id, &object);
    if (statusFailed()) return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (!typed) {
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, location);
        return nullptr;
    }
    owner->setLinkAt(slot, typed);
    note_read(id);
    return typed;
}
