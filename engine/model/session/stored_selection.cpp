/*
 * Creates, loads and deletes the stored selection record together with the lists it owns. Loading
 * only registers the layout, while a new record also fills its body and makes its lists. Failure
 * is passed on through the status stack, so each stage checks it before going on, and a failed
 * creation uses the same deleteLists as the destructor.
 */
#include "engine/model/session/stored_selection.h"

#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/rtop.h"

namespace {

constexpr const char* LOC_NEW = "STORED_SELECTION::STORED_SELECTION( Boolean )";

}  // namespace

STORED_SELECTION::STORED_SELECTION(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

STORED_SELECTION::STORED_SELECTION(Boolean notify, const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setBodyInt32(MODE_OFFSET, 0);
    std::uint8_t* body = viewBody();
    body[NOTIFY_OFFSET] = notify ? 1 : 0;
    body[NOTIFY_OFFSET + 1] = body[NOTIFY_OFFSET + 2] = body[NOTIFY_OFFSET + 3] = 0;
    // Each list is made only if the one before it was, so the first failure leaves null in every
    // later slot.
    PERS_OBJECT* lists[] = {LENS_LIST::create(LOC_NEW), nullptr, nullptr, nullptr};
    if (lists[0]) lists[1] = RTOP_LIST::create(LOC_NEW);
    if (lists[1]) lists[2] = GROUP_LIST::create(LOC_NEW);
    if (lists[2]) lists[3] = GRAPHIC_LIST::create(LOC_NEW);
    for (int i = 0; i < 4; ++i) setLinkAt(LENS_LIST_LINK + i, lists[i]);
    if (statusFailed()) deleteLists();
}

STORED_SELECTION::~STORED_SELECTION() {
    ENGINE_ROUTINE;
    if (isUnloaded() || viewLinkSlotCount() < GRAPHIC_LIST_LINK) return;
    if (statusFailed()) openLevel();
    deleteLists();
    if (statusFailed()) clearError();
}

void STORED_SELECTION::deleteLists() noexcept {
    setLinkAt(REGION_LINK, nullptr);
    for (int slot = LENS_LIST_LINK; slot <= GRAPHIC_LIST_LINK; ++slot) {
        PERS_OBJECT* list = viewLinkSlot(slot).object;
        // The link is cleared before the delete, so the record does not point at a freed list. A
        // null slot passes through harmlessly.
        setLinkAt(slot, nullptr);
        delete list;
    }
}

void registerStoredSelectionClass() { PERS_CLASS_FACTORY::registerLoadOf<STORED_SELECTION>(); }
