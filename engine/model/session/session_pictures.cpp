// The session's picture folder, the pictures it was handed and the picture
// rotation the Rotate Image dialog performs.
#include <algorithm>
#include <new>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/ops/picture_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/lazy_instance.h"
#include "engine/model/session/session.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_PIC_DIR = "SESSION::viewCurrentPicDir( PICTURE_DIRECTORY ** )";
constexpr const char* LOC_ROTATE_OP = "SESSION::viewRotatePicOp( ROTATE_PIC_OP ** )";
constexpr const char* LOC_ADOPT = "SESSION::adoptPicture( PICTURE * )";
constexpr const char* LOC_PICTURE_CACHE = "SESSION::viewPictureCache( PICTURE_CACHE ** )";
constexpr const char* PICTURE_FOLDER_NAME = "picture_folder";

}  // namespace

void SESSION::viewCurrentPicDir(PICTURE_DIRECTORY** out) {
    ENGINE_ROUTINE;
    if (!out) {
        reportInvalidInvocation(LOC_PIC_DIR);
        return;
    }
    *out = nullptr;
    if (!picture_folder_) {
        std::string base = picture_folder_parent_;
        const bool in_scratch = base.empty();
        if (in_scratch) {
            VL_PATH* scratch = nullptr;
            viewScratchPath(&scratch);
            if (statusFailed()) return;
            if (scratch) base = scratch->viewString();
        }
        if (base.empty()) {
            reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", LOC_PIC_DIR);
            return;
        }
        if (base.back() != '/') base += '/';
        VL_PATH folder((base + PICTURE_FOLDER_NAME + "/").c_str());
        folder.setCompressionMode(0);
        Boolean existed = FALSE;
        OS_FILE::createDirectory(&folder, &existed);
        if (statusFailed()) return;
        auto* made = new (std::nothrow) PICTURE_DIRECTORY(&folder);
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PIC_DIR);
            return;
        }
        if (statusFailed()) {
            delete made;
            return;
        }
        picture_folder_ = made;
        picture_folder_in_scratch_ = in_scratch ? TRUE : FALSE;
    }
    *out = picture_folder_;
}

void SESSION::adoptPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) return;
    if (std::find(adopted_pictures_.begin(), adopted_pictures_.end(), picture) != adopted_pictures_.end()) return;
    try {
        adopted_pictures_.push_back(picture);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADOPT);
    }
}

void SESSION::viewPictureCache(PICTURE_CACHE** out) { viewLazyInstance(picture_file_cache_, out, LOC_PICTURE_CACHE); }

void SESSION::releasePictures() {
    ENGINE_ROUTINE;
    // A reveal layer holds its source picture open until it lets go of it,
    // and the pictures go in the order they were listed: every reveal layer
    // lets go of its source before any picture goes.
    const auto letGoOfRevealSource = [](PICTURE* picture) {
        if (REVEAL_LAYER* layer = picture ? picture->viewRevealLayer() : nullptr) layer->clearSource();
        if (statusFailed()) clearError();
    };
    if (PICTURE_CACHE_LIST* list = picture_file_cache_ ? picture_file_cache_->viewList() : nullptr) {
        PICTURE* picture = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&picture, &found); found && !statusFailed(); list->viewNext(&picture, &found))
            letGoOfRevealSource(picture);
        if (statusFailed()) clearError();
    }
    for (PICTURE* picture : adopted_pictures_) letGoOfRevealSource(picture);
    // The cached pictures first: their files may lie in the picture folder.
    PICTURE_CACHE* cache = picture_file_cache_;
    picture_file_cache_ = nullptr;
    if (cache && current_picture_) {
        // A current picture the cache holds goes with it.
        if (!cache->viewPathOf(current_picture_).empty()) current_picture_ = nullptr;
        if (statusFailed()) clearError();
    }
    delete cache;
    if (statusFailed()) clearError();
    // The latest first: a later picture may have been made from an earlier one.
    while (!adopted_pictures_.empty()) {
        PICTURE* picture = adopted_pictures_.back();
        adopted_pictures_.pop_back();
        if (current_picture_ == picture) current_picture_ = nullptr;
        delete picture;
        if (statusFailed()) clearError();
    }
    if (!picture_folder_) return;
    const VL_PATH folder(*picture_folder_->viewPath());
    delete picture_folder_;
    picture_folder_ = nullptr;
    if (picture_folder_in_scratch_) {
        OS_FILE::removeDirContent(&folder);
        if (statusFailed()) clearError();
        (void)platform::removeEmptyDirectory(folder.viewString(), nullptr);
    }
}

void SESSION::viewRotatePicOp(ROTATE_PIC_OP** out) { viewLazyInstance(rotate_pic_op_, out, LOC_ROTATE_OP); }
