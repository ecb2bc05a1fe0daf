/*
 * Looks up and unlinks stores in a persistent list: removeStore calls holds first, because remove
 * takes no store and depends on the find made there.
 */
#include "engine/pixels/store/pix_store_list.h"

#include "engine/pixels/store/pix_store.h"

PIX_STORE_LIST::PIX_STORE_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

Boolean PIX_STORE_LIST::holds(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!store) return FALSE;
    Boolean found = FALSE;
    find(store, &found);
    return statusFailed() ? FALSE : found;
}

void PIX_STORE_LIST::removeStore(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (holds(store)) remove();
}
