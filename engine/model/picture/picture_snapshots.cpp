// Snapshots of a picture: taking them, moving between them, deleting them,
// and the values the keyframe list keeps with them (see picture.h).
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SNAPSHOT = "PICTURE::snapshot( char * )";
constexpr const char* LOC_SNAPSHOT_ = "PICTURE::_snapshot( char * )";
constexpr const char* LOC_DELETE_SNAPSHOTS = "PICTURE::deleteSnapshots( char *, char * )";

bool isCurrentName(const char* name) { return name && std::strcmp(name, SNAPSHOT_CURRENT_NAME) == 0; }

// The records of the list in order (its cursor kept).
std::vector<SNAPSHOT*> recordsOf(SNAPSHOT_LIST* list) {
    ENGINE_ROUTINE;
    std::vector<SNAPSHOT*> out;
    if (!list) return out;
    list->pushCursor();
    if (statusFailed()) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        if (auto* record = dynamic_cast<SNAPSHOT*>(member)) out.push_back(record);
    if (statusFailed()) openLevel();
    list->popCursor();
    return out;
}

}  // namespace

bool PICTURE::acceptsSnapshotName(const char* name, const char* location) {
    ENGINE_ROUTINE;
    if (!name) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return false;
    }
    const std::size_t length = strnlen(name, SNAPSHOT::NAME_CAPACITY);
    if (length >= SNAPSHOT::NAME_CAPACITY) {
        reportError(PICTURE_SNAPSHOT_NAME_TOO_LONG, MSG_PICTURE_SNAPSHOT_NAME_TOO_LONG, location);
        return false;
    }
    // The store names its checkpoints with at most SM_MAX_NAME characters:
    // a longer name is refused here, before the record goes into the file.
    if (length > static_cast<std::size_t>(SM_MAX_NAME)) {
        const std::string message = std::string("The version name ") + name + " is too long";
        reportError(SM_FILE_NAME_TOO_LONG, message.c_str(), location);
        return false;
    }
    return true;
}

SNAPSHOT* PICTURE::newSnapshotRecord(const char* name, bool copy_thumbnail, const char* location) {
    ENGINE_ROUTINE;
    PIX_STORE* copy = nullptr;
    if (copy_thumbnail) {
        PIX_STORE* thumbnail = root_ ? root_->viewThumbNail() : nullptr;
        OP_RASTER_MGR* mgr = nullptr;
        viewOpRasterMgr(&mgr);
        if (thumbnail) thumbnail->duplicate(mgr, &copy);
        if (statusFailed()) return nullptr;
    }
    SNAPSHOT* record = newDetachedObject<SNAPSHOT>(location, copy, name);
    if (!record) {
        delete copy;
        return nullptr;
    }
    return record;
}

void PICTURE::commitSnapshot(SNAPSHOT* record, const char* name, bool at_end) {
    ENGINE_ROUTINE;
    SNAPSHOT_LIST* list = root_ ? root_->viewSnapshotList() : nullptr;
    if (!list) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, at_end ? LOC_SNAPSHOT_ : LOC_SNAPSHOT);
    } else if (at_end) {
        list->addAtEnd(record);
    } else {
        // In front of the last record ("Current"), which goes back last.
        PERS_OBJECT* last = nullptr;
        Boolean found = FALSE;
        list->viewLast(&last, &found);
        if (!statusFailed() && found) list->removeMember(last);
        if (!statusFailed()) list->addAtEnd(record);
        if (!statusFailed() && found) list->addAtEnd(last);
    }
    // The record and the thumbnail copy are written and go durably into
    // the file with the new version entry, in the checkpoint's own commit:
    // a commit of the container syncs several times, and one is enough.
    // Only a store whose open version is still clean (nothing committed
    // since its last checkpoint) would not name it: that one is committed
    // first.
    Boolean listed = FALSE;
    if (!statusFailed()) {
        listed = TRUE;
        flushObjects();
    }
    SM_FILE* store = viewStore();
    const char* header = store ? store->viewHeader() : nullptr;
    if (!statusFailed() && header && header[SM_HDR_CLEAN]) PERS_OBJECT_FILE::commit();
    if (!statusFailed()) {
        char named[SM_NAME_FIELD] = {};
        Boolean created = FALSE;
        PERS_OBJECT_FILE::checkpoint(name, named, &created);
    }
    if (!statusFailed()) return;
    // The record goes again, off the list first; the file is left as the
    // list was before it (a commit that already took the record is followed
    // by one without it).
    openLevel();
    if (listed && list) {
        Boolean held = FALSE;
        list->PERS_LINKED_LIST::find(record, &held);
        if (!statusFailed() && held) list->removeMember(record);
    }
    delete record;
    if (listed && !statusFailed()) PERS_OBJECT_FILE::commit();
    clearError();
}

void PICTURE::snapshot(const char* name) {
    ENGINE_ROUTINE;
    if (!acceptsSnapshotName(name, LOC_SNAPSHOT)) return;
    SM_FILE* store = has_file_ ? viewStore() : nullptr;
    if (!store || !root_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SNAPSHOT);
        return;
    }
    // 1. Only a committed file is named.
    Boolean modified = FALSE;
    store->isModified(&modified);
    if (statusFailed()) return;
    if (modified) {
        reportError(PICTURE_SNAPSHOT_MODIFIED, MSG_PICTURE_SNAPSHOT_MODIFIED, LOC_SNAPSHOT);
        return;
    }
    // 2. The last op layer current.
    std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    if (!layers.empty() && layers.back() != current_layer_) setCurrentOpLayer(layers.back(), TRUE);
    if (statusFailed()) return;
    // 3. An undo level.
    PERS_OBJECT_FILE::beginUndoLevel();
    if (statusFailed()) return;
    // 4. The fold of the first op layer is taken off for the version.
    OP_LAYER* first = layers.empty() ? nullptr : layers.front();
    GRAPHIC* fold_point = nullptr;
    if (first && first->hasFoldedGraphics()) {
        first->viewFoldPoint(&fold_point);
        if (statusFailed()) return;
        first->clearFolded();
    }
    // 5. - 8. The thumbnail copy, the record (which owns the copy) in front
    // of the last one, the commit and the name (one durable commit).
    SNAPSHOT* record = newSnapshotRecord(name, true, LOC_SNAPSHOT);
    if (record) {
        record->setBorrowsThumbnail(FALSE);
        commitSnapshot(record, name, false);
    }
    // 9. The fold back, after a failure too.
    if (fold_point) {
        if (statusFailed()) openLevel();
        first->markFolded(fold_point, FALSE);
    }
}

void PICTURE::_snapshot(const char* name) {
    ENGINE_ROUTINE;
    if (!acceptsSnapshotName(name, LOC_SNAPSHOT_)) return;
    if (!has_file_ || !root_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SNAPSHOT_);
        return;
    }
    SNAPSHOT* record = newSnapshotRecord(name, !isCurrentName(name), LOC_SNAPSHOT_);
    if (record) commitSnapshot(record, name, true);
}

void PICTURE::shiftToSnapshot(const char* name, Boolean fast) {
    ENGINE_ROUTINE;
    if (!has_file_ || !name) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "PICTURE::shiftToSnapshot( char *, Boolean )");
        return;
    }
    // A version the store does not hold is refused before anything is
    // unloaded: the tree in memory stays the one the picture shows.
    const char* version = isCurrentName(name) ? SM_OPEN_VERSION : name;
    if (std::strcmp(version, SM_OPEN_VERSION) != 0 && viewStore()) {
        std::int32_t number = 0;
        viewStore()->viewCkptVersion(version, &number);
        if (statusFailed()) {
            clearError();
            const std::string message = std::string("The version name ") + version + " does not exist";
            reportError(SM_FILE_NO_SUCH_VERSION, message.c_str(), "PICTURE::shiftToSnapshot( char *, Boolean )");
            return;
        }
    }
    // 1. - 3. The outlines off; the objects written and unloaded (raster
    // caches kept), the store moved, the tree of the version loaded.
    hideOverlays(TRUE);
    if (statusFailed()) return;
    shiftLevel(
        [&] {
            flushAndUnload();
            if (!statusFailed()) PERS_OBJECT_FILE::shiftToCkpt(version);
        },
        true);
    if (statusFailed()) return;
    // 4. The hooks, in order.
    if (theSession) theSession->viewSnapshotShiftHooks().callAll(this);
    if (statusFailed()) return;
    // 5. - 6. Out of fast mode, its reduced stores with it (they show the
    // version left).
    if (fast_mode_factor_ != 0) {
        fast_mode_factor_ = 0;
        noteFastModeChanged(FALSE);
        if (statusFailed()) return;
    }
    dropFastModeStores();
    reloadAfterShift(fast);
    if (statusFailed()) return;
    showOverlays();
    if (statusFailed()) return;
    // 7. The region-mask store is made again on first use.
    if (region_mask_store_) {
        PIX_STORE* mask = region_mask_store_;
        region_mask_store_ = nullptr;
        mask->freeData();
        delete mask;
        if (statusFailed()) return;
    }
    // 8.
    if (!theSession) return;
    theSession->broadcastChange(CHANGE_FORCE_REFRESH);
    if (statusFailed()) return;
    theSession->refreshPicture(this);
}

void PICTURE::reloadAfterShift(Boolean fast) {
    ENGINE_ROUTINE;
    if (theSession) theSession->progressBegin();
    if (statusFailed()) return;
    auto report = [](float fraction) {
        if (theSession) theSession->progressReport(fraction);
    };
    // 1. What a reload of the objects replaces.
    char damage = 0;
    viewDamageFlag(&damage);
    BBOX damage_a, damage_b;
    viewRegionLayerBoxes(&damage_a, &damage_b);
    auto restore = [&] {
        if (damage) setDamageFlag();
        else clearDamageFlag();
        setRegionLayerBoxes(damage_a, damage_b);
    };
    const bool latest = isAtLatestCkpt() != FALSE;
    if (statusFailed()) {
        if (theSession) theSession->progressEnd();
        return;
    }
    bool handled_failure = latest || !fast;
    if (latest) {
        // 2. The newest version: the current store shows it again.
        releaseSnapshotStore();
        valid_level_count_ = 0;
        if (!fast) {
            if (fast_mode_factor_ != 0) leaveFastMode();
            if (!statusFailed()) noteFastModeChanged(FALSE);
            fast_mode_factor_ = 0;
            resetRefBBox();
            PIX_STORE* work = nullptr;
            viewWorkPixStore(&work);
            BBOX box;
            if (work) work->viewBBox(&box);
            if (!box.isEmpty()) updateDisplay(box, FALSE);
            report(0.97f);
            if (!statusFailed() && !box.isEmpty()) updateDisplay(box, FALSE);
            // The application hears that the picture's structure changed
            // (listeners were told by the shift's forced refresh).
            if (!statusFailed() && theSession) theSession->notifyApp();
        } else {
            // Fast mode again, over stores made for this version.
            fast_mode_factor_ = 0;
            dropFastModeStores();
            enterFastMode();
            if (!statusFailed()) {
                if (theSession) theSession->progressEnd();
                return;
            }
        }
    } else if (!fast) {
        // 3. An older version: its tree replayed over a copy of the active
        // store, which becomes the snapshot store.
        report(0.5f);
        OP_LAYER* first = nullptr;
        viewOpLayerAt(0, &first);
        GRAPHIC_LIST* list = first ? first->viewGraphicList() : nullptr;
        if (!statusFailed()) replayOnCurrent(list, BBOX(0, 0, width_ - 1, height_ - 1), nullptr);
        report(0.7f);
        if (!statusFailed()) {
            valid_level_count_ = -1;
            setCurrentOpLayer(current_layer_, FALSE);
        }
        BBOX box;
        if (!statusFailed() && snapshot_store_) snapshot_store_->viewBBox(&box);
        if (!statusFailed() && !box.isEmpty()) updateDisplay(box, FALSE);
        if (!statusFailed() && !box.isEmpty()) updateDisplay(box, FALSE);
        if (!statusFailed() && theSession) theSession->notifyApp();
    } else {
        releaseSnapshotStore();
        report(1.0f);
        fast_mode_factor_ = 0;
        handled_failure = false;
        if (!statusFailed()) {
            dropFastModeStores();
            enterFastMode();
            if (!statusFailed()) {
                if (theSession) theSession->progressEnd();
                return;
            }
        }
    }
    if (statusFailed()) {
        openLevel();
        if (handled_failure) {
            accumulating_ = FALSE;
            releaseSnapshotStore();
            restore();
        }
        if (theSession) theSession->progressEnd();
        return;
    }
    // 4.
    restore();
    report(1.0f);
    if (theSession) theSession->progressEnd();
}

void PICTURE::deleteSnapshots(const char* first, const char* stop) {
    ENGINE_ROUTINE;
    SM_FILE* store = has_file_ ? viewStore() : nullptr;
    SNAPSHOT_LIST* list = root_ ? root_->viewSnapshotList() : nullptr;
    if (!store || !list || !first) return;
    // Changes not committed are the user's: they are neither dropped nor
    // taken along.
    Boolean modified = FALSE;
    store->isModified(&modified);
    if (statusFailed()) return;
    if (modified) {
        reportError(PICTURE_SNAPSHOT_MODIFIED, MSG_PICTURE_SNAPSHOT_MODIFIED, LOC_DELETE_SNAPSHOTS);
        return;
    }
    hideOverlays(TRUE);
    if (statusFailed()) return;
    showOverlays();
    if (statusFailed()) return;

    // The run of records: from first's up to, not including, stop's.
    std::vector<SNAPSHOT*> records = recordsOf(list);
    if (statusFailed()) return;
    std::vector<SNAPSHOT*> run;
    bool in_run = false;
    for (SNAPSHOT* record : records) {
        const std::string_view record_name = record->viewName();
        if (!in_run && record_name == std::string_view(first)) in_run = true;
        if (!in_run) continue;
        if (stop && record_name == std::string_view(stop)) break;
        if (record_name == SNAPSHOT_CURRENT_NAME) continue;
        run.push_back(record);
    }
    if (run.empty()) return;

    // Exactly their checkpoints, never the one the store stands on; a name
    // the store does not hold is passed over.
    if (!store->viewCkptNames()) store->_generateCkptList();
    if (statusFailed()) return;
    std::vector<std::string> held;
    if (STRING_LIST* names = store->viewCkptNames()) {
        LL_Member member = nullptr;
        Boolean any = FALSE;
        for (names->viewFirst(&member, &any); any && member; names->viewNext(&member, &any))
            held.emplace_back(static_cast<const char*>(member));
        if (statusFailed()) return;
    }
    const char* viewed = store->viewViewedName();
    bool deleted = false;
    for (SNAPSHOT* record : run) {
        const std::string name(record->viewName());
        if (viewed && name == viewed) continue;
        bool found = false;
        for (const std::string& h : held) found = found || h == name;
        if (!found) continue;
        store->_deleteCkpt(name.c_str());
        if (statusFailed()) return;
        deleted = true;
    }
    if (deleted) {
        store->_generateCkptList();
        if (statusFailed()) return;
    }

    // The records, each deleted with its thumbnail copy when it owns it.
    for (SNAPSHOT* record : run) {
        list->removeMember(record);
        if (statusFailed()) return;
        delete record;
    }
    PERS_OBJECT_FILE::commit();
}

void PICTURE::removeAllSnapshots() {
    ENGINE_ROUTINE;
    SNAPSHOT_LIST* list = root_ ? root_->viewSnapshotList() : nullptr;
    if (!list) return;
    std::vector<SNAPSHOT*> records = recordsOf(list);
    if (statusFailed()) return;
    for (SNAPSHOT* record : records) {
        list->removeMember(record);
        if (statusFailed()) return;
        delete record;
    }
}

void PICTURE::viewCkptValue(const char* name, std::int32_t* value) {
    ENGINE_ROUTINE;
    if (SM_FILE* store = has_file_ ? viewStore() : nullptr) store->viewCkptValue(name, value);
}

void PICTURE::setCkptValue(const char* name, std::int32_t value) {
    ENGINE_ROUTINE;
    if (SM_FILE* store = has_file_ ? viewStore() : nullptr) store->setCkptValue(name, value);
}

void PICTURE::viewSoundIndex(const char* name, std::int32_t* index) {
    ENGINE_ROUTINE;
    if (SM_FILE* store = has_file_ ? viewStore() : nullptr) store->viewSoundIndex(name, index);
}

void PICTURE::setSoundIndex(const char* name, std::int32_t index) {
    ENGINE_ROUTINE;
    if (SM_FILE* store = has_file_ ? viewStore() : nullptr) store->setSoundIndex(name, index);
}
