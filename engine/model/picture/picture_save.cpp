// PICTURE: Save As of a picture on a file of its own. The target gets the
// whole new file in one step (a durable copy moved over it), and only then
// does the picture continue on it, so that a crash or a full volume never
// leaves a target that is neither its old file nor the new one.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "engine/foundation/core/byte_order.h"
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

// Every byte of the source into the copy (open), the copy synced; the files
// are closed on every way out, the first failure kept. With a current store
// (the committed file of a scratch current store, laid out as sub-file 2 of
// a picture file), the copy gets it between the full store and the object
// store: sub-file 2 at r, linked as the file's second container, and the
// object store moved from r to 2r.
void copyDurably(OS_FILE* source, OS_FILE* copy, OS_FILE* current = nullptr, std::int64_t r = 0) {
    ENGINE_ROUTINE;
    source->acquireForReading();
    if (!statusFailed() && current) current->acquireForReading();
    if (statusFailed()) {
    } else if (!current) {
        OS_FILE::copyBlock(source, copy, 0, 0, source->viewLength());
    } else if (source->viewLength() <= r || current->viewLength() < r) {
        reportInvalidInvocation(LOC_SAVE_AS);
    } else {
        const std::int64_t length = source->viewLength();
        OS_FILE::copyBlock(source, copy, 0, 0, r);
        if (!statusFailed()) OS_FILE::copyBlock(current, copy, 0, r, r);
        if (!statusFailed()) OS_FILE::copyBlock(source, copy, r, 2 * r, length - r);
        std::uint8_t link[Q418_LINK_SIZE];
        putU16(link, PICTURE_CURRENT_STORE_ID);
        putU16(link + 2, 0);
        putU32(link + 4, static_cast<std::uint32_t>(r));
        putU32(link + 8, static_cast<std::uint32_t>(r));
        if (!statusFailed()) copy->write(r + Q418_OFF_LINK, Q418_LINK_SIZE, reinterpret_cast<const char*>(link));
        std::uint8_t base[4];
        putU32(base, static_cast<std::uint32_t>(2 * r));
        if (!statusFailed()) copy->write(2 * r + Q418_OFF_LINK + 4, 4, reinterpret_cast<const char*>(base));
    }
    if (!statusFailed()) copy->sync();
    if (statusFailed()) openLevel();
    source->close();
    if (current) current->close();
    copy->close();
}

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
    // A scratch current store going into the file holds every pixel in its
    // own file first.
    if (sub_file > 0) curr_store_->commit();
    if (!statusFailed()) writeFileOver(path, sub_file > 0 ? curr_store_ : nullptr, sub_file);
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

void PICTURE::writeFileOver(const VL_PATH* target, PIX_STORE* current, std::int64_t sub_file) {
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
    if (current) {
        VL_PATH* current_path = nullptr;
        current->viewPathName(&current_path);
        if (!current_path) reportInvalidInvocation(LOC_SAVE_AS);
        if (statusFailed()) return;
        OS_FILE current_file(current_path);
        if (!statusFailed()) current_file.setCompressionMode(0);
        if (!statusFailed()) copyDurably(&source, &copy, &current_file, sub_file);
    } else {
        copyDurably(&source, &copy);
    }
    if (!statusFailed()) copy.moveOver(target);
    if (statusFailed()) {
        // The target and the picture stay as they were; the copy goes.
        openLevel();
        copy.remove();
        clearError();
    }
}
