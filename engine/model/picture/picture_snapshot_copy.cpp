// PICTURE: a picture file made from one snapshot of another picture, and the
// conversion of the checkpoint the file stands on into its open version
// (see picture.h).
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_CREATE_FROM_SNAPSHOT = "PICTURE::create( PICTURE *, char * )";
constexpr const char* LOC_CONVERT = "PICTURE::convertToOpenVersion( )";
constexpr const char* MSG_INVALID_VERSION_NAME = "Invalid version name";

void report(float fraction) {
    if (theSession) theSession->progressReport(fraction);
}

// The records of the list in order.
std::vector<SNAPSHOT*> snapshotRecords(SNAPSHOT_LIST* list) {
    ENGINE_ROUTINE;
    std::vector<SNAPSHOT*> out;
    if (!list) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        if (auto* record = dynamic_cast<SNAPSHOT*>(member)) out.push_back(record);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The open version

void PICTURE::convertToOpenVersion() {
    ENGINE_ROUTINE;
    SM_FILE* store = on_own_file_ && has_file_ && isOpen() ? viewStore() : nullptr;
    const char* viewed = store ? store->viewViewedName() : nullptr;
    if (!viewed || !*viewed) {
        reportError(SM_FILE_INVALID_VERSION_NAME, MSG_INVALID_VERSION_NAME, LOC_CONVERT);
        return;
    }
    // The open version is already what the file stands on.
    if (std::strcmp(viewed, SM_OPEN_VERSION) == 0) return;
    // 1. - 2. The name outlives the store's move.
    const std::string name(viewed);
    if (theSession) {
        theSession->progressBegin();
        if (statusFailed()) return;
    }
    hideOverlays(TRUE);
    // 3. The checkpoint becomes the open version: what was made after it
    // goes; the tree of the new open version (that of the checkpoint) is
    // loaded again.
    if (!statusFailed()) {
        shiftLevel(
            [&] {
                flushAndUnload();
                if (!statusFailed()) store->revertToViewedCkpt();
            },
            true);
    }
    if (!statusFailed()) {
        _rollback();
    } else if (has_file_) {
        // The objects were unloaded for the move: the file goes back to its
        // last commit and its tree is loaded again (none when it cannot be);
        // the failure stays.
        [this] {
            ENGINE_ROUTINE;
            openLevel();
            PERS_OBJECT_FILE::rollback();
            clearError();
            loadTree();
            if (statusFailed()) {
                clearError();
                root_ = nullptr;
                takeTreeFromRoot();
            }
        }();
    }
    // 4. The records after the checkpoint's own go.
    SNAPSHOT_LIST* list = !statusFailed() && root_ ? root_->viewSnapshotList() : nullptr;
    SNAPSHOT* record = nullptr;
    if (list) list->find(name.c_str(), &record);
    if (!statusFailed() && record) {
        bool after = false;
        for (SNAPSHOT* each : snapshotRecords(list)) {
            if (statusFailed()) break;
            if (each == record) {
                after = true;
                continue;
            }
            if (!after) continue;
            list->removeMember(each);
            if (!statusFailed()) delete each;
        }
    }
    // 5. Its thumbnail shows the pixels of the checkpoint: the picture's
    // thumbnail is redrawn from them and the record gets a copy of it.
    PIX_STORE* thumbnail = nullptr;
    if (!statusFailed()) _viewThumbNail(&thumbnail);
    PIX_STORE* layer_store = nullptr;
    if (!statusFailed()) viewCurrentLayerStore(&layer_store);
    if (!statusFailed() && thumbnail && layer_store) thumbnail->resampleFrom(layer_store);
    if (!statusFailed() && record && thumbnail) {
        PIX_STORE* copy = nullptr;
        OP_RASTER_MGR* mgr = nullptr;
        viewOpRasterMgr(&mgr);
        thumbnail->duplicate(mgr, &copy);
        if (!statusFailed()) {
            PERS_OBJECT* old = record->viewThumbnail();
            const Boolean borrowed = record->borrowsThumbnail();
            record->setLinkAt(SNAPSHOT::THUMBNAIL_LINK, copy);
            record->setBorrowsThumbnail(FALSE);
            if (!borrowed) delete old;
        }
    }
    // 6. The working version's record, last, with its own copy.
    if (!statusFailed() && list) {
        SNAPSHOT* current = newSnapshotRecord(SNAPSHOT_CURRENT_NAME, true, LOC_CONVERT);
        if (current) {
            list->addAtEnd(current);
            if (statusFailed()) delete current;
        }
    }
    // 7.
    if (!statusFailed()) {
        report(1.0f);
        resetRefBBox();
        showOverlays();
    }
    // The region layer shows the new open version as a new layer would.
    if (!statusFailed() && region_layer_) region_layer_->resetDisplayState();
    // 8. The current store takes the pixels of the checkpoint, which the
    // snapshot store shows (every tile copied and committed; the store stays
    // open).
    PIX_STORE* current = curr_store_;
    if (!statusFailed() && current && layer_store && layer_store != current && fast_mode_factor_ == 0)
        current->copyWholeFrom(layer_store, 0);
    // 9.
    if (!statusFailed()) {
        releaseSnapshotStore();
        valid_level_count_ = 0;
        commit();
    }
    // The outlines come back after a failure, which stays.
    const bool failed = statusFailed();
    if (failed) {
        openLevel();
        showOverlays();
    }
    if (theSession) theSession->progressEnd();
    if (failed) clearError();
}

// ---------------------------------------------------------------------------
// A picture file from one snapshot of another picture

void PICTURE::deleteEarlierVersions() {
    ENGINE_ROUTINE;
    SM_FILE* store = viewStore();
    store->_generateCkptList();
    if (statusFailed()) return;
    std::vector<std::string> names;
    if (STRING_LIST* list = store->viewCkptNames()) {
        LL_Member member = nullptr;
        Boolean any = FALSE;
        for (list->viewFirst(&member, &any); any && member; list->viewNext(&member, &any))
            names.emplace_back(static_cast<const char*>(member));
        if (statusFailed()) return;
    }
    // Each merged into the next newer version, the newest first: the open
    // version ends up holding every entity as it reads now.
    for (const std::string& name : names) {
        if (name == SM_OPEN_VERSION || name == store->viewViewedName()) continue;
        store->_deleteCkpt(name.c_str());
        if (statusFailed()) return;
    }
    store->_generateCkptList();
    if (!statusFailed() && !names.empty()) PERS_OBJECT_FILE::commit();
}

void PICTURE::create(PICTURE* source, const char* snapshot_name) {
    ENGINE_ROUTINE;
    SM_FILE* source_store = source ? source->viewStore() : nullptr;
    if (!source || source == this || !snapshot_name || !source->on_own_file_ || !source->has_file_ ||
        !source_store || !source_store->viewPath()) {
        reportInvalidInvocation(LOC_CREATE_FROM_SNAPSHOT);
        return;
    }
    // Nothing at the target path is ever written over (the source's own
    // path among them).
    if (!mayCreateFile(LOC_CREATE_FROM_SNAPSHOT)) return;
    if (theSession) {
        theSession->progressBegin();
        if (statusFailed()) return;
    }
    // 1. The source's committed file copied whole: the copy appears at the
    // path at once, synced, or not at all; the source is only read.
    report(0.5f);
    source->writeToPath(viewStore()->viewPath(), source->isCurrentStoreInFile(), FALSE);
    const bool copied = !statusFailed();
    // 2.
    if (copied) _open(FALSE, FALSE);
    if (!statusFailed()) {
        for (Ordinal kind : {RBAND_KIND_SELECTION, RBAND_KIND_LENS, RBAND_KIND_KNOT_EDITING})
            rband_layer_.removeAllShapes(kind);
    }
    // 3. The copy at the snapshot, which becomes its only version, with no
    // record left.
    if (!statusFailed()) shiftToSnapshot(snapshot_name, FALSE);
    if (!statusFailed()) convertToOpenVersion();
    if (!statusFailed()) deleteEarlierVersions();
    if (!statusFailed()) removeAllSnapshots();
    // 4.
    if (!statusFailed()) {
        releaseSnapshotStore();
        store_choice_ = 0;
        valid_level_count_ = -1;
    }
    // 5.
    if (!statusFailed()) {
        report(0.95f);
        setCurrentOpLayer(current_layer_, FALSE);
    }
    if (!statusFailed() && curr_store_) {
        BBOX box;
        curr_store_->viewBBox(&box);
        if (!box.isEmpty()) updateDisplay(box, FALSE);
    }
    if (!statusFailed()) {
        report(0.97f);
        if (theSession) theSession->notifyApp();
        report(1.0f);
    }
    // 6. The pixels committed, one "Current" record with a thumbnail copy.
    if (!statusFailed() && curr_store_) curr_store_->commit();
    SNAPSHOT_LIST* list = !statusFailed() && root_ ? root_->viewSnapshotList() : nullptr;
    if (!statusFailed() && !list) reportInvalidInvocation(LOC_CREATE_FROM_SNAPSHOT);
    if (!statusFailed()) {
        SNAPSHOT* record = newSnapshotRecord(SNAPSHOT_CURRENT_NAME, true, LOC_CREATE_FROM_SNAPSHOT);
        if (record) list->addAtEnd(record);
        if (record && statusFailed()) delete record;
    }
    if (!statusFailed()) commit();
    if (!statusFailed()) {
        resetRefBBox();
        discard_on_close_ = TRUE;
    }
    const bool failed = statusFailed();
    if (failed) {
        // The failure stays; what this call put at the path goes, the
        // source is as it was.
        openLevel();
        accumulating_ = FALSE;
        if (copied) discardOwnFile();
    }
    if (theSession) theSession->progressEnd();
    if (failed) clearError();
}
