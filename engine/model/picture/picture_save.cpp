// PICTURE: Save As of a picture on a file of its own. The new file is made
// whole beside the target, the picture's pending edits committed into it
// there, and only then does it take the target's place in one step, so that
// a crash, a power cut or a full volume never leaves a target that is
// neither its old file nor the new picture whole.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

constexpr const char* LOC_SAVE_AS = "PICTURE::saveAs( VL_PATH*, Boolean )";
constexpr const char* MSG_ALREADY_OPEN = "File is already open";

// The commit counter of the store's container (0 for a store of another
// kind).
std::int32_t commitCounterOf(PIX_STORE* store) {
    auto* raster = dynamic_cast<VL_RASTER_FILE*>(store);
    Q418_FILE* container = raster ? raster->viewContainer() : nullptr;
    return container ? container->viewCommitCounter() : 0;
}

// The file at the path and its rollback journal deleted (reports nothing).
void removeWithJournal(const VL_PATH* path) {
    ENGINE_ROUTINE;
    VL_PATH journal;
    Q418_FILE::journalPathOf(path, &journal);
    for (const VL_PATH* gone : {path, static_cast<const VL_PATH*>(&journal)}) {
        OS_FILE file(gone);
        if (!statusFailed()) {
            file.setNoFollow(TRUE);
            file.remove();
        }
        clearError();
    }
}

}  // namespace

void PICTURE::saveAs(VL_PATH* path, Boolean keep_current_store) {
    ENGINE_ROUTINE;
    if (!path || !on_own_file_ || !has_file_ || !full_store_ || !viewStore() || !viewStore()->viewPath() ||
        !viewStore()->viewContainer() || !viewStore()->viewContainer()->viewDiskFile()) {
        reportInvalidInvocation(LOC_SAVE_AS);
        return;
    }
    VL_PATH making = makingPath(path);
    // Writing over the picture's own file, or over the file of another open
    // picture, would pull the file from under the one that shows it; so
    // would making the new file under the name the picture's own file has
    // (a save whose move failed left it there).
    // ----- The picture cache: an open cached picture of the target refuses
    // the save; closed cached pictures of it are dropped first (they would
    // describe the file written over). The cache finds this picture under
    // its new path afterwards by itself.
    const bool own_path = *viewStore()->viewPath() == *path || *viewStore()->viewPath() == making;
    PICTURE_CACHE* cache = own_path ? nullptr : pictureCacheOfSession();
    const bool open_elsewhere = cache && !cache->dropClosedAt(path->viewString(), this);
    if (statusFailed()) return;
    if (own_path || open_elsewhere) {
        reportError(OS_FILE_ALREADY_OPEN, MSG_ALREADY_OPEN, LOC_SAVE_AS);
        return;
    }
    // ----- end of the picture cache
    // Where the current store goes: a scratch one into the new file when it
    // is to be kept there and the file can hold it, an in-file one out to a
    // scratch store when it is not to be kept.
    const bool own_current = curr_store_ && curr_store_ != full_store_;
    const bool scratch_current = own_current && isScratchStore(curr_store_);
    const bool in_file_current = own_current && !scratch_current;
    const std::int64_t sub_file = keep_current_store && scratch_current ? roomForCurrentStore() : 0;
    const bool out_of_file = !keep_current_store && in_file_current;
    // The new file holds a current store (its sub-file 2) when the picture
    // has one in its file, or a scratch one goes in.
    const bool file_current = in_file_current || sub_file > 0;
    SM_FILE* objects = viewStore();
    OS_FILE* disk = objects->viewContainer()->viewDiskFile();
    const VL_PATH source(*objects->viewPath());
    const Boolean was_discarded = discard_on_close_;
    resetRootMark();
    if (theSession) {
        theSession->progressBegin();
        if (statusFailed()) return;
    }
    if (snapshot_store_) {
        snapshot_store_->freeData();
        delete snapshot_store_;
        snapshot_store_ = nullptr;
    }
    if (theSession) theSession->progressReport(0.8f);

    // 1. The new file beside the target, the picture still on its own: the
    // file as last committed (with the scratch current store as its second
    // part when it goes in), then, when the in-file current store changed
    // since its last commit, its pixels as they now stand over that part.
    writeBeside(path, sub_file > 0 || current_in_file_ ? TRUE : FALSE, FALSE, FALSE);
    if (!statusFailed() && in_file_current && curr_store_->isModified()) writeCurrentStoreBeside(&making);
    if (!statusFailed() && theSession) theSession->progressReport(0.9f);
    // 2. What the root keeps of the save, drawn while the picture stands on
    // its own file.
    if (!statusFailed()) redrawThumbnail();
    if (!statusFailed()) {
        noteFastModeInRoot();
        storeSelectionLinks();
    }
    const std::int32_t old_stamp = root_ ? root_->viewSaveStamp() : 0;
    // 3. The picture's disk file takes the new file's name, and the current
    // store the new file holds is opened there (it replaces the picture's
    // once the objects are in); the objects, stamped with that store's
    // commit counter, are committed into the new file.
    bool on_new_file = false;
    if (!statusFailed()) {
        disk->changePath(&making, FALSE);
        on_new_file = true;
    }
    // The object store lies after the current store the file now holds.
    if (!statusFailed() && sub_file > 0) objects->viewContainer()->setBaseOffset(2 * sub_file);
    PIX_STORE* next = nullptr;
    if (!statusFailed() && file_current) next = openCurrentStoreOfFile();
    if (!statusFailed() && root_) root_->setSaveStamp(next ? commitCounterOf(next) : 0);
    if (!statusFailed()) flushObjects();
    if (!statusFailed()) objects->commit();
    if (statusFailed()) {
        // Nothing the picture shows was committed: it goes back to its own
        // file as it stood, and the new file goes.
        openLevel();
        if (next) {
            next->close(FALSE);
            clearError();
            delete next;
        }
        if (root_) root_->setSaveStamp(old_stamp);
        if (sub_file > 0) objects->viewContainer()->setBaseOffset(sub_file);
        if (on_new_file) disk->changePath(&source, FALSE);
        clearError();
        removeWithJournal(&making);
        if (theSession) theSession->progressEnd();
        clearError();
        return;
    }

    // 4. The new file holds the picture whole and is the picture's file from
    // here on, whatever fails later: every step runs, the first failure
    // stays. What the commit's own notes wrote goes in; the current store
    // the file holds replaces the picture's; the file, synced whole, takes
    // the target's place in one step.
    CLEANUP_STEPS steps;
    commit();
    steps.after();
    if (next) replaceCurrentStore(next, TRUE);
    disk->sync();
    if (!statusFailed()) disk->moveOver(path);
    const bool moved = !statusFailed();
    steps.after();
    // A file the program made for a picture never saved goes.
    if (was_discarded) removeWithJournal(&source);
    if (moved) {
        // The target is the user's file now: never dropped on close. The
        // stores take its path and stamp their headers (a current store
        // moved in from a scratch file only takes the path).
        discard_on_close_ = FALSE;
        objects->changeTo(path, FALSE);
        steps.after();
        full_store_->changeTo(path);
        steps.after();
        if (in_file_current) curr_store_->changeTo(path);
        else if (next) curr_store_->renameTo(path);
        steps.after();
    } else {
        // The target keeps its old file; the picture goes on on the new one
        // beside it, a file of the program's own that goes on close.
        discard_on_close_ = TRUE;
        objects->renameTo(&making);
        steps.after();
        full_store_->renameTo(&making);
        steps.after();
        if (next) curr_store_->renameTo(&making);
        steps.after();
    }
    if (out_of_file) moveCurrentStoreToScratch();
    steps.after();
    if (!keep_current_store && !own_current) full_store_->cleanup(100);
    steps.after();
    if (theSession) theSession->updateLocator(this);
    steps.after();
    // The headers the stores stamped are made durable too: a save returns
    // with nothing left to write.
    disk->sync();
    steps.after();
    if (theSession) theSession->progressEnd();
    steps.after();
}

void PICTURE::writeCurrentStoreBeside(const VL_PATH* making) {
    ENGINE_ROUTINE;
    VL_PATH path(*making);
    auto* copy = new (std::nothrow) CURR_PIX_STORE(&path);
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SAVE_AS);
        return;
    }
    if (statusFailed()) {
        delete copy;
        return;
    }
    copy->setFileId(PICTURE_CURRENT_STORE_ID);
    copy->fixedFile(TRUE);
    // The new file is synced whole before it takes the target's place: its
    // writes need no journal of their own.
    OS_FILE* disk = copy->viewContainer() ? copy->viewContainer()->viewDiskFile() : nullptr;
    if (disk) disk->setProvisional(TRUE);
    copy->open(FALSE);
    if (!statusFailed()) copy->copyWholeFrom(curr_store_, 0);
    if (!statusFailed()) copy->close(FALSE);
    if (statusFailed()) {
        // The new file goes with the copy; the picture's store is as it was.
        openLevel();
        copy->freeData();
        clearError();
    }
    delete copy;
}

std::int64_t PICTURE::roomForCurrentStore() {
    ENGINE_ROUTINE;
    std::uint32_t width = 0, height = 0;
    full_store_->viewSize(&width, &height);
    PICTURE_FILE_LAYOUT layout;
    const bool planned = planPictureFile(width, height, pixel_type_, TRUE, &layout, LOC_SAVE_AS);
    if (!planned) clearError();
    // The file's object store must lie where the current store goes.
    Q418_FILE* objects = viewStore()->viewContainer();
    if (!planned || !layout.current_in_file || !objects || objects->viewBaseOffset() != layout.sub_file_size) return 0;
    return layout.sub_file_size;
}

PIX_STORE* PICTURE::openCurrentStoreOfFile() {
    ENGINE_ROUTINE;
    auto* current = new (std::nothrow) CURR_PIX_STORE(viewStore()->viewContainer());
    if (!current) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SAVE_AS);
        return nullptr;
    }
    if (statusFailed()) {
        delete current;
        return nullptr;
    }
    current->setFileId(PICTURE_CURRENT_STORE_ID);
    current->fixedFile(TRUE);
    current->open(FALSE);
    const bool opened = !statusFailed();
    if (opened) takeLayerLevels(curr_store_, current);
    if (statusFailed()) {
        if (opened) {
            openLevel();
            current->close(FALSE);
            clearError();
        }
        delete current;
        return nullptr;
    }
    return current;
}

void PICTURE::moveCurrentStoreToScratch() {
    ENGINE_ROUTINE;
    if (!takeScratchManager(LOC_SAVE_AS)) return;
    PIX_STORE* copy = nullptr;
    scratch_->viewTmpStore(&copy, TRUE);
    if (statusFailed()) return;
    copy->copyWholeFrom(curr_store_, 0);
    if (!statusFailed()) copy->open(FALSE);
    if (!statusFailed()) takeLayerLevels(curr_store_, copy);
    if (statusFailed()) {
        // The copy and its file go; the picture keeps its in-file store.
        openLevel();
        copy->removeData();
        clearError();
        scratch_->removeTmpStore(copy);
        clearError();
        delete copy;
        return;
    }
    replaceCurrentStore(copy, FALSE);
}

void PICTURE::takeLayerLevels(PIX_STORE* from, PIX_STORE* to) {
    ENGINE_ROUTINE;
    const std::int32_t count = from->viewLayerLevelCount();
    if (count > to->viewLayerLevelCount()) to->adjustLayerLevels(count);
    if (!statusFailed()) to->setCurrLayerLevel(from->viewCurrLayerLevel());
}

void PICTURE::replaceCurrentStore(PIX_STORE* store, Boolean in_file) {
    ENGINE_ROUTINE;
    PIX_STORE* old = curr_store_;
    const bool old_scratch = isScratchStore(old);
    curr_store_ = store;
    current_in_file_ = in_file;
    // The old store goes; what fails while it goes is dropped: the picture
    // already continues on the new one.
    if (old->hasPixelData()) old->close(FALSE);
    clearError();
    if (old_scratch) {
        old->removeData();
        clearError();
        if (scratch_) scratch_->removeTmpStore(old);
        clearError();
    }
    delete old;
}
