// Whole-picture copies: the picture resized, rotated or cropped into a new picture
// file, which becomes the session's current picture.
#include <bit>
#include <cstdint>
#include <new>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/pixels/store/raster_file.h"

namespace {

constexpr const char* LOC_RESIZE_INTO = "PICTURE::resizeInto( VL_PATH *, long, long, float )";
constexpr const char* LOC_ROTATE_INTO = "PICTURE::rotateInto( VL_PATH *, float )";
constexpr const char* LOC_CROP_INTO = "PICTURE::cropInto( VL_PATH *, const BBOX & )";
constexpr const char* MSG_FILE_ERROR = "File error";

void freeStore(PIX_STORE* store) {
    if (!store) return;
    store->freeData();
    delete store;
}

// The processed box's width and height of a store.
void processedSize(PIX_STORE* store, std::int64_t* width, std::int64_t* height) {
    const BBOX box = store->viewProcessedBBox();
    *width = box.viewWidth();
    *height = box.viewHeight();
}

// A new store from a transform of the picture's pixels inside a progress
// stretch: the transform is handed an unset store and answers the store
// that holds the result (it deletes what it does not answer); null with the
// failure reported.
template <class TRANSFORM>
PIX_STORE* transformed(const char* location, TRANSFORM transform) {
    ENGINE_ROUTINE;
    theSession->progressBegin();
    if (statusFailed()) return nullptr;
    PIX_STORE* out = nullptr;
    if (FAST_RASTER* result = FAST_RASTER::make(location)) out = transform(static_cast<PIX_STORE*>(result));
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        theSession->progressEnd();
        if (statusFailed()) clearError();
        freeStore(out);
        return nullptr;
    }
    theSession->progressEnd();
    if (statusFailed()) {
        freeStore(out);
        return nullptr;
    }
    return out;
}

// The side of a scaled store that is not the size asked (the store's scale
// leaves factors within 0.01 of 1 alone) brought to it by whole ratio.
PIX_STORE* fitSide(PIX_STORE* store, std::int64_t target, bool along_x, std::int32_t resolution,
                   const char* location) {
    ENGINE_ROUTINE;
    std::int64_t w = 0, h = 0;
    processedSize(store, &w, &h);
    const std::int64_t side = along_x ? w : h;
    if (side == target) return store;
    FAST_RASTER* fitted = FAST_RASTER::make(location);
    if (!fitted) {
        freeStore(store);
        return nullptr;
    }
    if (along_x) {
        fitted->____scaleInX(static_cast<std::int32_t>(side), static_cast<std::int32_t>(target), store, fitted,
                             resolution);
    } else {
        fitted->____scaleInY(static_cast<std::int32_t>(side), static_cast<std::int32_t>(target), store, fitted,
                             resolution);
    }
    freeStore(store);
    if (statusFailed()) {
        freeStore(fitted);
        return nullptr;
    }
    return fitted;
}

}  // namespace

void PICTURE::resizeInto(VL_PATH* path, long width, long height, float resolution) {
    ENGINE_ROUTINE;
    if (!checkNewPictureSize(width, height, LOC_RESIZE_INTO)) return;
    if (!path || !display_store_ || !display_store_->isSet() || !theSession) {
        reportInvalidInvocation(LOC_RESIZE_INTO);
        return;
    }
    if (resolution <= 0.0f) resolution = resolution_;  // none given: the picture's own
    const std::int32_t bits = std::bit_cast<std::int32_t>(resolution);
    std::int64_t w = 0, h = 0;
    processedSize(display_store_, &w, &h);
    PIX_STORE* pixels = transformed(LOC_RESIZE_INTO, [&](PIX_STORE* result) -> PIX_STORE* {
        display_store_->scale(static_cast<float>(static_cast<double>(width) / static_cast<double>(w)),
                              static_cast<float>(static_cast<double>(height) / static_cast<double>(h)), result,
                              bits, nullptr);
        if (statusFailed()) {
            freeStore(result);
            return nullptr;
        }
        PIX_STORE* fitted = fitSide(result, width, true, bits, LOC_RESIZE_INTO);
        if (!fitted) return nullptr;
        return fitSide(fitted, height, false, bits, LOC_RESIZE_INTO);
    });
    if (!pixels) return;
    makeCopyAt(path, pixels, resolution, LOC_RESIZE_INTO);
}

void PICTURE::rotateInto(VL_PATH* path, float radians) {
    ENGINE_ROUTINE;
    if (!path || !display_store_ || !display_store_->isSet() || !theSession) {
        reportInvalidInvocation(LOC_ROTATE_INTO);
        return;
    }
    PIX_STORE* pixels = transformed(LOC_ROTATE_INTO, [&](PIX_STORE* result) -> PIX_STORE* {
        display_store_->rotate(radians, result, nullptr, TRUE);
        if (!statusFailed()) return result;
        freeStore(result);
        return nullptr;
    });
    if (!pixels) return;
    makeCopyAt(path, pixels, resolution_, LOC_ROTATE_INTO);
}

void PICTURE::cropInto(VL_PATH* path, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!path || !display_store_ || !display_store_->isSet() || !theSession) {
        reportInvalidInvocation(LOC_CROP_INTO);
        return;
    }
    BBOX kept;
    box.intersect(display_store_->viewProcessedBBox(), kept);
    if (kept.isEmpty()) {
        checkNewPictureSize(0, 0, LOC_CROP_INTO);
        return;
    }
    PIX_STORE* pixels = transformed(LOC_CROP_INTO, [&](PIX_STORE* result) -> PIX_STORE* {
        result->createBlank(static_cast<std::uint32_t>(kept.viewWidth()), static_cast<std::uint32_t>(kept.viewHeight()),
                            display_store_->pixelType(), 0, 0, 0);
        LONG_POINT offset(kept.left, kept.top);
        if (!statusFailed()) result->copyFrom(display_store_, kept, offset, -1.0f, -1, -1, 0);
        if (!statusFailed()) return result;
        freeStore(result);
        return nullptr;
    });
    if (!pixels) return;
    makeCopyAt(path, pixels, resolution_, LOC_CROP_INTO);
}

void PICTURE::makeCopyAt(VL_PATH* path, PIX_STORE* pixels, float resolution, const char* location) {
    ENGINE_ROUTINE;
    std::uint32_t w = 0, h = 0, tw = 0, th = 0;
    Otype type = 0;
    pixels->viewSize(&w, &h);
    pixels->viewPixelType(&type);
    pixels->viewTileSize(&tw, &th);
    if (statusFailed()) {
        freeStore(pixels);
        return;
    }
    pixels->setResolution(resolution);
    auto* file_path = new (std::nothrow) VL_PATH(*path);
    PICTURE* copy = file_path ? new (std::nothrow) PICTURE(static_cast<std::int32_t>(w),
                                                           static_cast<std::int32_t>(h), mgr_, file_path)
                              : nullptr;
    if (!copy) {
        delete file_path;
        freeStore(pixels);
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // A picture that could not make its file keeps its tree in memory: not
    // a picture of the folder.
    if (!statusFailed() && !copy->has_file_) reportError(OS_FILE_ERROR, MSG_FILE_ERROR, location);
    // The pixels: a raster file of the picture's file, every page copied at
    // once, listed among the stores the file holds (root link 16).
    if (!statusFailed()) {
        auto* raster = new (std::nothrow) RASTER_FILE(
            pixels, copy, ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
        if (!raster) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        } else {
            if (!statusFailed()) raster->createBlank(w, h, type, tw, th, 0);
            if (!statusFailed()) raster->setResolution(resolution);
            PIX_STORE_LIST* stores = copy->root_ ? copy->root_->viewPixStoreList() : nullptr;
            if (!statusFailed() && !stores) reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, location);
            if (!statusFailed()) copy->addObject(raster);
            if (!statusFailed()) stores->addAtEnd(raster);
            if (statusFailed()) {
                if (!raster->isAttached()) delete raster;
            } else {
                copy->flushObjects();
                if (!statusFailed()) copy->commit();
            }
        }
    }
    if (!statusFailed()) theSession->adoptPicture(copy);
    if (statusFailed()) {
        // The file goes with the picture that failed; then the pixels.
        ENGINE_ROUTINE;
        openLevel();
        delete copy;
        if (statusFailed()) clearError();
        freeStore(pixels);
        return;
    }
    copy->pixel_type_ = type;
    copy->resolution_ = resolution;
    copy->own_store_ = pixels;
    copy->display_store_ = pixels;
    copy->keeps_file_ = TRUE;
    theSession->setCurrentPicture(copy);
}

void PICTURE::releaseCopyState() {
    ENGINE_ROUTINE;
    if (keeps_file_ && has_file_) {
        // What was written stays in the file; the objects are unloaded.
        writeTree();
        if (!statusFailed()) commit();
        if (statusFailed()) clearError();
        PERS_OBJECT_FILE::close(FALSE);  // the file's, not the source-open count
        if (statusFailed()) clearError();
        has_file_ = FALSE;
        root_ = nullptr;
        takeTreeFromRoot();
    }
    if (own_store_) {
        if (display_store_ == own_store_) display_store_ = nullptr;
        freeStore(own_store_);
        own_store_ = nullptr;
    }
}
