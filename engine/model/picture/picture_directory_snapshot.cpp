// PICTURE_DIRECTORY: the picture file saved from one snapshot of a picture.
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"

namespace {

constexpr const char* LOC_CONVERT_SNAPSHOT = "PICTURE_DIRECTORY::convertSnapshotToPicture( )";
constexpr const char* MSG_ALREADY_OPEN = "File is already open";

}  // namespace

void PICTURE_DIRECTORY::convertSnapshotToPicture(const VL_PATH* target, PICTURE* source, const char* snapshot_name,
                                                 PICTURE** out) {
    ENGINE_ROUTINE;
    if (!target || !source || !snapshot_name || !out) {
        reportInvalidInvocation(LOC_CONVERT_SNAPSHOT);
        return;
    }
    PICTURE_CACHE* cache = pictureCacheOfSession();
    if (!cache) {
        if (!statusFailed()) reportInvalidInvocation(LOC_CONVERT_SNAPSHOT);
        return;
    }
    // 1. Writing over the source's own file, or the file of an open
    // picture, would pull it from under the windows that show it; closed
    // cached pictures of the target describe a file about to be replaced.
    const std::string path = target->viewString();
    const bool own_path = PICTURE_CACHE::filePathOf(source) == path;
    const bool open_elsewhere = !own_path && !cache->dropClosedAt(path.c_str(), nullptr);
    if (statusFailed()) return;
    if (own_path || open_elsewhere) {
        reportError(OS_FILE_ALREADY_OPEN, MSG_ALREADY_OPEN, LOC_CONVERT_SNAPSHOT);
        return;
    }
    // 2.
    PICTURE* picture = nullptr;
    Boolean constructed = FALSE;
    cache->getByPath(path.c_str(), &picture, &constructed, 0, 0);
    if (statusFailed()) return;
    // 3. - 4.
    picture->create(source, snapshot_name);
    const bool made = !statusFailed();
    if (made) picture->revertToCurrent(TRUE);
    if (made && !statusFailed()) picture->close(FALSE);
    // 5.
    if (!statusFailed()) appendPictureElement(target->viewNamePtr(), LOC_CONVERT_SNAPSHOT);
    if (!statusFailed()) {
        *out = picture;
        return;
    }
    if (!constructed) return;
    // The picture this call constructed goes, and the file it made (a
    // failed creation has removed its own already).
    openLevel();
    if (made) {
        while (picture->viewOpenCount() > 0 && !statusFailed()) picture->close(FALSE);
        clearError();
        picture->remove();
        clearError();
        if (OS_FILE::isExisting(target)) target->removeFile();
    }
    clearError();
    cache->remove(picture);
    delete picture;
    clearError();
}
