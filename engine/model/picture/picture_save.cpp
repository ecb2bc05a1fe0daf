// PICTURE: Save As of a picture on a file of its own. The target gets the
// whole new file in one step (a durable copy moved over it), and only then
// does the picture continue on it, so that a crash or a full volume never
// leaves a target that is neither its old file nor the new one.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SAVE_AS = "PICTURE::saveAs( VL_PATH*, Boolean )";
constexpr const char* LOC_CONVERT = "PICTURE::convertToOpenVersion( )";
constexpr const char* MSG_INVALID_VERSION_NAME = "Invalid version name";
constexpr const char* MSG_ALREADY_OPEN = "File is already open";

// Every byte of the source into the copy (open), the copy synced; both are
// closed on every way out, the first failure kept.
void copyDurably(OS_FILE* source, OS_FILE* copy) {
    ENGINE_ROUTINE;
    source->acquireForReading();
    if (!statusFailed()) OS_FILE::copyBlock(source, copy, 0, 0, source->viewLength());
    if (!statusFailed()) copy->sync();
    if (statusFailed()) openLevel();
    source->close();
    copy->close();
}

}  // namespace

void PICTURE::saveAs(VL_PATH* path, Boolean keep_current_store) {
    ENGINE_ROUTINE;
    (void)keep_current_store;  // the current store stays where it is
    if (!path || !on_own_file_ || !has_file_ || !full_store_ || !viewStore() || !viewStore()->viewPath()) {
        reportInvalidInvocation(LOC_SAVE_AS);
        return;
    }
    // Writing over the picture's own file, or over the file of another open
    // picture, would pull the file from under the one that shows it.
    // ----- The picture cache: an open cached picture of the target refuses
    // the save; closed cached pictures of it are dropped first (they would
    // describe the file written over). The cache finds this picture under
    // its new path afterwards by itself.
    const bool own_path = *viewStore()->viewPath() == *path;
    PICTURE_CACHE* cache = own_path ? nullptr : pictureCacheOfSession();
    const bool open_elsewhere = cache && !cache->dropClosedAt(path->viewString(), this);
    if (statusFailed()) return;
    if (own_path || open_elsewhere) {
        reportError(OS_FILE_ALREADY_OPEN, MSG_ALREADY_OPEN, LOC_SAVE_AS);
        return;
    }
    // ----- end of the picture cache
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
    writeFileOver(path);
    // The target holds the whole new file: the picture continues there. A
    // file the program made for a picture never saved goes.
    if (!statusFailed()) viewStore()->changeTo(path, discard_on_close_);
    if (!statusFailed()) {
        noteFastModeInRoot();
        commit();
    }
    if (!statusFailed()) full_store_->changeTo(path);
    if (!statusFailed() && theSession) theSession->progressReport(0.9f);
    if (!statusFailed() && curr_store_ && curr_store_ != full_store_) {
        if (!isScratchStore(curr_store_)) curr_store_->changeTo(path);
        if (!statusFailed() && current_in_file_) curr_store_->commit();
    }
    if (!statusFailed()) redrawThumbnail();
    if (!statusFailed()) commit();
    // The new headers the stores wrote when they took the path are made
    // durable too: a save returns with nothing left to write.
    OS_FILE* disk = viewStore()->viewContainer() ? viewStore()->viewContainer()->viewDiskFile() : nullptr;
    if (!statusFailed() && disk) disk->sync();
    if (!statusFailed()) discard_on_close_ = FALSE;
    // The progress bracket is closed on every way out; a failure stays.
    if (theSession) {
        if (statusFailed()) openLevel();
        theSession->progressEnd();
    }
}

void PICTURE::writeFileOver(const VL_PATH* target) {
    ENGINE_ROUTINE;
    OS_FILE source(viewStore()->viewPath());
    if (statusFailed()) return;
    const VL_PATH making = makingPath(target);
    OS_FILE copy(&making);
    if (statusFailed()) return;
    source.setCompressionMode(0);
    copy.setCompressionMode(0);
    copy.setNoFollow(TRUE);
    // A copy a crash left under this name is made anew.
    copy.remove();
    copy.createNew();
    if (statusFailed()) return;
    copyDurably(&source, &copy);
    if (!statusFailed()) copy.moveOver(target);
    if (statusFailed()) {
        // The target and the picture stay as they were; the copy goes.
        openLevel();
        copy.remove();
        clearError();
    }
}

void PICTURE::convertToOpenVersion() {
    ENGINE_ROUTINE;
    SM_FILE* store = on_own_file_ && has_file_ && isOpen() ? viewStore() : nullptr;
    const char* name = store ? store->viewViewedName() : nullptr;
    if (!name || !*name) {
        reportError(SM_FILE_INVALID_VERSION_NAME, MSG_INVALID_VERSION_NAME, LOC_CONVERT);
        return;
    }
    // The open version is already what the file stands on.
    if (std::strcmp(name, SM_OPEN_VERSION) == 0) return;
    reportInvalidInvocation(LOC_CONVERT);
}
