// PICTURE: Save As of a picture on a file of its own. The target gets the
// whole new file in one step (a durable copy moved over it), and only then
// does the picture continue on it, so that a crash or a full volume never
// leaves a target that is neither its old file nor the new one.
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
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SAVE_AS = "PICTURE::saveAs( VL_PATH*, Boolean )";
constexpr const char* MSG_ALREADY_OPEN = "File is already open";

}  // namespace

void PICTURE::saveAs(VL_PATH* path, Boolean keep_current_store) {
    ENGINE_ROUTINE;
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
    // Where the current store goes: a scratch one into the new file when it
    // is to be kept there and the file can hold it, an in-file one out to a
    // scratch store when it is not to be kept.
    const bool own_current = curr_store_ && curr_store_ != full_store_;
    const bool scratch_current = own_current && isScratchStore(curr_store_);
    const std::int64_t sub_file = keep_current_store && scratch_current ? roomForCurrentStore() : 0;
    const bool out_of_file = !keep_current_store && own_current && !scratch_current;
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
    // The file written beside the target and moved over it: as it stands,
    // or with the scratch current store going in as its second part.
    writeToPath(path, sub_file > 0 || current_in_file_ ? TRUE : FALSE, FALSE);
    const bool moved = !statusFailed();
    // The object store lies after the current store the file now holds.
    if (moved && sub_file > 0) viewStore()->viewContainer()->setBaseOffset(2 * sub_file);
    // The target holds the whole new file: the picture continues there. A
    // file the program made for a picture never saved goes.
    if (!statusFailed()) viewStore()->changeTo(path, discard_on_close_);
    if (!statusFailed()) {
        noteFastModeInRoot();
        storeSelectionLinks();
        stampSave(FALSE);
    }
    if (!statusFailed()) commit();
    if (!statusFailed()) full_store_->changeTo(path);
    if (!statusFailed() && theSession) theSession->progressReport(0.9f);
    if (!statusFailed() && own_current && !scratch_current) {
        curr_store_->changeTo(path);
        if (!statusFailed()) curr_store_->commit();
    }
    if (!statusFailed() && sub_file > 0) takeCurrentStoreIntoFile();
    // The file's pixels are committed: the last commit below stamps them.
    if (!statusFailed()) stampSave(TRUE);
    if (!statusFailed() && out_of_file) moveCurrentStoreToScratch();
    if (!statusFailed() && !keep_current_store && !own_current) full_store_->cleanup(100);
    if (!statusFailed()) redrawThumbnail();
    if (!statusFailed()) commit();
    if (!statusFailed() && theSession) theSession->updateLocator(this);
    // The new headers the stores wrote when they took the path are made
    // durable too: a save returns with nothing left to write.
    OS_FILE* disk = viewStore()->viewContainer() ? viewStore()->viewContainer()->viewDiskFile() : nullptr;
    if (!statusFailed() && disk) disk->sync();
    // From here every step runs; the first failure stays. Once its file
    // stands on the target the picture is the target's, even when a step
    // after the move failed: the target is the user's file now and is never
    // dropped on close.
    CLEANUP_STEPS steps;
    steps.after();
    const VL_PATH* now = viewStore()->viewPath();
    if (moved && now && *now == *path) {
        discard_on_close_ = FALSE;
    } else if (moved && sub_file > 0) {
        // Still on the source, whose object store lies at R.
        viewStore()->viewContainer()->setBaseOffset(sub_file);
    }
    steps.after();
    if (theSession) theSession->progressEnd();
    steps.after();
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

void PICTURE::takeCurrentStoreIntoFile() {
    ENGINE_ROUTINE;
    auto* current = new (std::nothrow) CURR_PIX_STORE(viewStore()->viewContainer());
    if (!current) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SAVE_AS);
        return;
    }
    current->setFileId(PICTURE_CURRENT_STORE_ID);
    current->fixedFile(TRUE);
    current->open(FALSE);
    if (!statusFailed()) takeLayerLevels(curr_store_, current);
    if (statusFailed()) {
        delete current;
        return;
    }
    replaceCurrentStore(current, TRUE);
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
