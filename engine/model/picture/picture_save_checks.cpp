// What the session's Save command asks of a picture: its spare file bytes,
// the snapshot it stands on and the move to the latest one, and the resume
// of a batch of suspended updates (see picture.h).
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"

void PICTURE::viewSpareFileBytes(std::int64_t* out) {
    *out = 0;
    SM_FILE* store = has_file_ ? viewStore() : nullptr;
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    if (!container) return;
    *out = container->viewFileLength() -
           static_cast<std::int64_t>(container->viewPageCount()) * container->viewPageSize() - 1024;
}

void PICTURE::viewCurrentSnapshot(SNAPSHOT** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    SM_FILE* store = has_file_ ? viewStore() : nullptr;
    SNAPSHOT_LIST* list = root_ ? root_->viewSnapshotList() : nullptr;
    if (!store || !list || viewOpenCount() <= 0) return;
    if (isAtLatestCkpt()) {
        PERS_OBJECT* last = nullptr;
        Boolean found = FALSE;
        list->viewLast(&last, &found);
        if (statusFailed()) return;
        *out = found ? dynamic_cast<SNAPSHOT*>(last) : nullptr;
        return;
    }
    const char* viewed = store->viewViewedName();
    if (!viewed || !*viewed || std::strcmp(viewed, SM_OPEN_VERSION) == 0) return;
    list->find(viewed, out);
}

void PICTURE::shiftToLatestSnapshot(Boolean fast) {
    ENGINE_ROUTINE;
    if (!has_file_ || isAtLatestCkpt()) return;
    // The outlines off; the objects of the version left unloaded (raster
    // caches kept) and the newest tree loaded.
    hideOverlays(TRUE);
    if (statusFailed()) return;
    shiftLevel(
        [this] {
            flushAndUnload();
            if (!statusFailed()) PERS_OBJECT_FILE::shiftToLatestCkpt();
        },
        false);
    if (statusFailed()) return;
    if (theSession) theSession->broadcastChange(CHANGE_FORCE_REFRESH);
    if (statusFailed()) return;
    reloadAfterShift(fast);
    if (statusFailed()) return;
    showOverlays();
    if (statusFailed()) return;
    if (theSession) theSession->refreshPicture(this);
}
