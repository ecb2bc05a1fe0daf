/*
 * Builds, looks up and tears down the named thumbnail records of a picture, and runs the functions
 * hooked to a move between them. The list's find compares names read straight from each record's
 * stored body. Ownership of a thumbnail hangs on one in-memory flag: the constructor that takes a
 * name sets it, the loading one leaves it clear, and the destructor deletes the copy only while it
 * is clear. The hooks keep their own list, walked by callAll.
 */
#include "engine/model/picture/snapshot.h"

#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "engine/foundation/objects/class_factory.h"

SNAPSHOT::SNAPSHOT(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

std::string_view SNAPSHOT::viewName() const noexcept {
    const char* name = reinterpret_cast<const char*>(viewBody() + NAME_OFFSET);
    return std::string_view(name, strnlen(name, NAME_CAPACITY));
}

SNAPSHOT::SNAPSHOT(PERS_OBJECT* thumbnail, const char* name, const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    std::uint8_t* body = viewBody();
    std::memset(body + NAME_OFFSET, 0, NAME_CAPACITY);
    // At most 63 bytes go over the zeroed field, so a 70-character name is cut and byte 63 stays
    // as its NUL.
    if (name) std::memcpy(body + NAME_OFFSET, name, strnlen(name, NAME_CAPACITY - 1));
    setLinkAt(THUMBNAIL_LINK, thumbnail);
    borrows_thumbnail_ = TRUE;
}

SNAPSHOT::~SNAPSHOT() {
    ENGINE_ROUTINE;
    if (isUnloaded() || viewLinkSlotCount() < THUMBNAIL_LINK) return;
    PERS_OBJECT* thumbnail = viewLinkSlot(THUMBNAIL_LINK).object;
    // The link is cleared before the delete, so the record does not point at a freed object.
    setLinkAt(THUMBNAIL_LINK, nullptr);
    if (!borrows_thumbnail_) delete thumbnail;
}

SNAPSHOT_LIST::SNAPSHOT_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SNAPSHOT_LIST::~SNAPSHOT_LIST() {
    ENGINE_ROUTINE;
    if (isUnloaded() || viewLinkSlotCount() == 0) return;
    if (statusFailed()) openLevel();
    removeAll();
    if (statusFailed()) clearError();
}

void SNAPSHOT_LIST::find(const char* name, SNAPSHOT** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!name) return;
    pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&member, &found); found && !statusFailed(); viewNext(&member, &found)) {
        auto* record = dynamic_cast<SNAPSHOT*>(member);
        if (record && record->viewName() == std::string_view(name)) {
            *out = record;
            // Leaves by break, not return, so that popCursor still matches the push above.
            break;
        }
    }
    popCursor();
    // A failure in the walk or in popCursor withdraws a match already found.
    if (statusFailed()) *out = nullptr;
}

std::int32_t SNAPSHOT_SHIFT_HOOKS::add(HOOK hook) {
    // Handles are not reused, even after clear: add, add, remove(1), add gives 1, 2, 3.
    const std::int32_t handle = next_handle_++;
    hooks_.emplace_back(handle, std::move(hook));
    return handle;
}

void SNAPSHOT_SHIFT_HOOKS::remove(std::int32_t handle) {
    for (auto at = hooks_.begin(); at != hooks_.end(); ++at) {
        if (at->first == handle) {
            hooks_.erase(at);
            return;
        }
    }
}

void SNAPSHOT_SHIFT_HOOKS::callAll(PICTURE* picture) {
    ENGINE_ROUTINE;
    // A hook may add or remove hooks: the list is walked as it stood.
    const std::vector<std::pair<std::int32_t, HOOK>> hooks = hooks_;
    // A hook removed by an earlier one still runs in this pass; one added waits for the next.
    for (const auto& entry : hooks) {
        entry.second(picture, 0);
        if (statusFailed()) return;
    }
}

void registerSnapshotClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<SNAPSHOT>();
    PERS_CLASS_FACTORY::registerLoadOf<SNAPSHOT_LIST>();
}
