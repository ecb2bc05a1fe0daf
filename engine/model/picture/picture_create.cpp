// PICTURE: creation of a picture file at the picture's path.
#include <new>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/compressed_raster_maker.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

constexpr const char* LOC_CREATE =
    "PICTURE::_create( u_int, u_int, Otype, u_int, COLOR*, PIX_STORE*, FOREIGN_RASTER_FILE* )";
// The name of the snapshot every new picture starts with.
constexpr const char* FIRST_SNAPSHOT_NAME = "Current";
void progress(float fraction) {
    if (theSession) theSession->progressReport(fraction);
}

// A new picture file is made under this name beside its path and takes the
// path only once every byte of it is durable, so that a crash or a power cut
// while it is made never leaves a half-made picture at the path. A file left
// under this name by such a crash is made anew by the next creation.
constexpr const char* MAKING_SUFFIX = ".creating";

// The disk file of the picture's container named back to the picture's path
// when it still has the name it is made under (the file is closed).
void takeBackPath(Q418_FILE* container) {
    OS_FILE* disk = container ? container->viewDiskFile() : nullptr;
    if (disk) disk->setProvisional(FALSE);
    if (!disk || !disk->viewPath()) return;
    const std::string name = disk->viewPath()->viewString();
    const std::size_t suffix = std::char_traits<char>::length(MAKING_SUFFIX);
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, MAKING_SUFFIX) != 0) return;
    VL_PATH path(name.substr(0, name.size() - suffix).c_str());
    disk->changePath(&path, FALSE);
}

// The store keeps its pixels in a disk file other than the picture's.
bool isScratchFileOf(VL_RASTER_FILE* store, Q418_FILE* picture_container) {
    Q418_FILE* container = store->viewContainer();
    if (!container || !container->viewDiskFile() || !container->viewDiskFile()->viewPath()) return false;
    const VL_PATH* picture_path =
        picture_container->viewDiskFile() ? picture_container->viewDiskFile()->viewPath() : nullptr;
    return !picture_path || !(*picture_path == *container->viewDiskFile()->viewPath());
}

}  // namespace

VL_PATH PICTURE::makingPath(const VL_PATH* path) {
    return VL_PATH((std::string(path->viewString()) + MAKING_SUFFIX).c_str());
}

void PICTURE::create(std::uint32_t width, std::uint32_t height, Otype pix_type, float resolution, COLOR* fill) {
    ENGINE_ROUTINE;
    _create(width, height, pix_type, resolution, fill, nullptr, nullptr);
}

void PICTURE::_create(std::uint32_t width, std::uint32_t height, Otype pix_type, float resolution, COLOR* fill,
                      PIX_STORE* source, FOREIGN_RASTER_FILE* import) {
    ENGINE_ROUTINE;
    if (source && !import) {
        source->viewSize(&width, &height);
        if (statusFailed()) return;
    }
    PICTURE_FILE_LAYOUT layout;
    if (!planPictureFile(width, height, pix_type, current_in_file_, &layout, LOC_CREATE)) return;
    // The pixels of a deferred import go into the file its object store
    // already began.
    const bool filling_deferred = pixels_deferred_ && has_file_ && import && !full_store_;
    if (!filling_deferred && !mayCreateFile(LOC_CREATE)) return;
    Q418_FILE* container = viewStore()->viewContainer();
    if (theSession) {
        theSession->progressBegin();
        if (statusFailed()) return;
    }
    // A deferred picture's file is at its path already: its pixels are
    // written into it there.
    VL_PATH final_path(viewStore()->viewPath());
    if (!filling_deferred) {
        VL_PATH making = makingPath(&final_path);
        container->viewDiskFile()->changePath(&making, FALSE);
        if (statusFailed()) return abandonCreation(nullptr, false);
        // Synced once, whole, when it takes the path: no journal before.
        container->viewDiskFile()->setProvisional(TRUE);
    }
    // 1. The full store's object and the thumbnail: nothing on disk yet.
    auto* full = new (std::nothrow) VL_RASTER_FILE(container);
    if (!full) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
    full_store_ = full;
    if (statusFailed()) return abandonCreation(nullptr, false);
    full->setFileId(PICTURE_FULL_STORE_ID);
    full->setFileOffset(0);
    full->fixedFile(TRUE);
    PIX_STORE* thumbnail = newCompressedRaster(LOC_CREATE);
    if (!thumbnail) return abandonCreation(nullptr, false);
    std::uint32_t thumb_width = 0, thumb_height = 0;
    pictureThumbnailSize(width, height, &thumb_width, &thumb_height);
    thumbnail->createWithColor(thumb_width, thumb_height, pix_type, 0.0f, import || source ? nullptr : fill,
                               thumb_width, thumb_height, 1, 255);
    if (statusFailed()) return abandonCreation(thumbnail, false);
    progress(0.8f);

    // 2. The full store's pixels: from here the file at the path is ours.
    if (import) {
        // The canvases show each tile as it is read.
        curr_store_ = full;
        import->setImportParameter(import_parameter_);
        full->create(import, pix_type, 255, this, thumbnail);
        curr_store_ = nullptr;
    } else if (source) {
        // The current store in the file starts as these bytes: written there
        // too as they go out, its commit copies none.
        if (layout.current_in_file) full->viewContainer()->mirrorStraightTo(layout.current_store_offset);
        full->createConverted(source, pix_type, 255, thumbnail);
    } else {
        full->createWithColor(width, height, pix_type, resolution, fill, 0, 0, 1, 255);
        if (!statusFailed()) full->commit();
    }
    if (statusFailed()) return abandonCreation(thumbnail, true);
    std::int64_t colour_bytes = 0;
    full->viewColorDataSize(&colour_bytes);
    if (colour_bytes + Q418_HEADER_AREA != layout.sub_file_size) {
        // The store laid itself out otherwise than planned (a source of
        // another scale): the offsets below would overlap it.
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
        return abandonCreation(thumbnail, true);
    }
    progress(0.9f);

    // 3. The current store, a duplicate of the full one reading through it.
    PIX_STORE* current = nullptr;
    if (layout.current_in_file) {
        current = new (std::nothrow) CURR_PIX_STORE(container);
        if (!current) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        if (!statusFailed()) {
            current->setFileId(PICTURE_CURRENT_STORE_ID);
            current->setFileOffset(static_cast<std::int32_t>(layout.current_store_offset));
            current->fixedFile(TRUE);
        }
    } else if (scratch_) {
        scratch_->viewTmpStore(&current, TRUE);
        if (current && !statusFailed()) current->setFileId(PICTURE_CURRENT_STORE_ID);
    } else {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
    }
    curr_store_ = current;
    if (statusFailed()) return abandonCreation(thumbnail, true);
    full->duplicate(scratch_ ? scratch_->viewRasterMgr() : nullptr, current);
    if (!statusFailed()) current->setSrcRasterFile(full);
    if (!statusFailed()) current->updateLinkInfo();
    if (statusFailed()) return abandonCreation(thumbnail, true);

    // 4. The object store after the pixel stores.
    progress(0.95f);
    if (!filling_deferred) {
        container->setBaseOffset(layout.object_store_offset);
        __create(static_cast<int>(width), static_cast<int>(height), pix_type);
        if (statusFailed()) return abandonCreation(thumbnail, true);
    }
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    resetRefBBox();
    if (fill && !import && !source && current_layer_) current_layer_->setColor(fill);

    // 5. The thumbnail and the first snapshot into the root, all committed.
    progress(0.98f);
    thumbnail->commit();
    if (!statusFailed()) {
        _setThumbNail(thumbnail);
        thumbnail = nullptr;  // the file's from now on
    }
    progress(1.0f);
    SNAPSHOT* first = statusFailed() ? nullptr : newDetachedObject<SNAPSHOT>(LOC_CREATE, nullptr, FIRST_SNAPSHOT_NAME);
    if (first) {
        SNAPSHOT_LIST* snapshots = root_->viewSnapshotList();
        if (snapshots) snapshots->addAtEnd(first);
        if (!snapshots || statusFailed()) {
            delete first;
            if (!statusFailed()) reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
        }
    }
    if (!statusFailed()) flushObjects();
    if (!statusFailed()) commit();
    if (!statusFailed()) current->commit();
    full->viewContainer()->mirrorStraightTo(-1);
    // Every byte is durable: the file takes its path (a durable move that
    // never replaces a file found there), and the pixel stores' caches
    // follow it.
    if (!filling_deferred) {
        if (!statusFailed()) container->renameTo(&final_path);
        if (!statusFailed()) full->viewContainer()->renameTo(&final_path);
        if (!statusFailed() && layout.current_in_file)
            static_cast<VL_RASTER_FILE*>(current)->viewContainer()->renameTo(&final_path);
    }
    if (statusFailed()) return abandonCreation(thumbnail, true);
    resetRefBBox();
    discard_on_close_ = TRUE;
    pixels_deferred_ = FALSE;
    if (theSession) theSession->progressEnd();
}

void PICTURE::closeStores(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    // Every store goes even when one fails: the first failure stays.
    CLEANUP_STEPS steps;
    // The full store first (the current one, when the same, is forgotten
    // first), then the current one; a scratch current store is released with
    // its file.
    PIX_STORE* current = curr_store_ != full_store_ ? curr_store_ : nullptr;
    curr_store_ = nullptr;
    if (full_store_) {
        if (full_store_->hasPixelData()) full_store_->close(for_browsing_only);
        steps.after();
        delete full_store_;
        full_store_ = nullptr;
    }
    if (current) {
        if (current->hasPixelData()) current->close(for_browsing_only);
        steps.after();
        if (isScratchStore(current)) {
            current->removeData();
            steps.after();
            if (scratch_) scratch_->removeTmpStore(current);
            steps.after();
        }
        delete current;
    }
}

bool PICTURE::isScratchStore(PIX_STORE* store) const noexcept {
    auto* raster = dynamic_cast<VL_RASTER_FILE*>(store);
    Q418_FILE* own = viewStore() ? viewStore()->viewContainer() : nullptr;
    return raster && raster->viewContainer() && own && raster->viewContainer()->viewDiskFile() != own->viewDiskFile();
}

void PICTURE::abandonCreation(PIX_STORE* thumbnail, bool disk_written) {
    ENGINE_ROUTINE;
    // The failure stays; what fails while cleaning up is dropped.
    openLevel();
    delete thumbnail;
    // A current store in a scratch file of its own: that file goes too,
    // whatever state the failure left the store in.
    auto* scratch_current = dynamic_cast<VL_RASTER_FILE*>(curr_store_);
    Q418_FILE* own = viewStore() ? viewStore()->viewContainer() : nullptr;
    if (scratch_current && curr_store_ != full_store_ && own && isScratchFileOf(scratch_current, own)) {
        scratch_current->removeData();
        clearError();
    }
    closeStores(FALSE);
    clearError();
    if (has_file_) {
        // The object store was made: its objects go with it, those not yet
        // written too (written first, so that the file's unload has them).
        flushObjects();
        clearError();
        destroy();
        clearError();
        has_file_ = FALSE;
        root_ = nullptr;
        takeTreeFromRoot();
    }
    width_ = height_ = 0;
    if (disk_written && viewStore()) {
        OS_FILE file(viewStore()->viewPath());
        file.remove();
        clearError();
    }
    if (viewStore() && viewStore()->viewContainer()) {
        viewStore()->viewContainer()->setBaseOffset(0);
        takeBackPath(viewStore()->viewContainer());
    }
    if (theSession) theSession->progressEnd();
    clearError();
}

void PICTURE::releaseOwnFile() {
    ENGINE_ROUTINE;
    closeStores(FALSE);
    clearError();
    while (has_file_ && isOpen()) {
        PERS_OBJECT_FILE::close(isOpenForEditing() ? FALSE : TRUE);
        if (statusFailed()) {
            clearError();
            break;
        }
    }
    // The tree was the file's: unloaded with it.
    has_file_ = FALSE;
    root_ = nullptr;
    takeTreeFromRoot();
}
