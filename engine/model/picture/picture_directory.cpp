#include "engine/model/picture/picture_directory.h"

#include <cstdint>
#include <cstring>

#include "engine/foundation/core/os_file.h"

#include "engine/model/picture/picture.h"

namespace {

constexpr const char* LOC_RESIZE =
    "PICTURE_DIRECTORY::resizePicture( PICTURE *, long, long, long, const char * )";
constexpr const char* LOC_ROTATE = "PICTURE_DIRECTORY::rotatePicture( PICTURE *, long, const char * )";
constexpr const char* LOC_CROP = "PICTURE_DIRECTORY::cropPicture( PICTURE *, const BBOX &, const char * )";

}  // namespace

void PICTURE_DIRECTORY::dropEmptyFile(const VL_PATH& path) {
    ENGINE_ROUTINE;
    openLevel();
    if (!OS_FILE::isExisting(&path)) return;
    std::int64_t size = -1;
    OS_FILE::viewSize(&path, &size);
    if (statusFailed()) {
        clearError();
        return;
    }
    if (size == 0) path.removeFile();
}

Boolean checkNewPictureSize(long width, long height, const char* location) {
    if (width >= 1 && height >= 1) return TRUE;
    reportError(PICTURE_BAD_NEW_SIZE, MSG_PICTURE_BAD_NEW_SIZE, location);
    return FALSE;
}

PICTURE_DIRECTORY::PICTURE_DIRECTORY(const VL_PATH* folder) : OS_DIRECTORY(folder) {}

PICTURE_DIRECTORY::~PICTURE_DIRECTORY() = default;

Boolean PICTURE_DIRECTORY::buildPath(const char* name, VL_PATH* path, const char* location) const {
    const bool plain = name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                       !std::strchr(name, '/') && !std::strchr(name, '\\');
    if (!plain) {
        reportError(PICTURE_DIRECTORY_BAD_NAME, MSG_PICTURE_DIRECTORY_BAD_NAME, location);
        return FALSE;
    }
    *path = path_;
    path->setCompressionMode(path_.viewCompressionMode());
    path->setName(name);
    return TRUE;
}

float PICTURE_DIRECTORY::rotationRadians(long degrees) noexcept {
    return static_cast<float>(static_cast<double>(degrees % 360) * 3.141592653589793 * (1.0 / 180.0));
}

void PICTURE_DIRECTORY::resizePicture(PICTURE* picture, long width, long height, long resolution,
                                      const char* name) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_RESIZE)) return;
    if (!picture) {
        reportInvalidInvocation(LOC_RESIZE);
    } else if (checkNewPictureSize(width, height, LOC_RESIZE)) {
        picture->resizeInto(&path, width, height, static_cast<float>(resolution));
    }
    if (statusFailed()) dropEmptyFile(path);
}

void PICTURE_DIRECTORY::rotatePicture(PICTURE* picture, long degrees, const char* name) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_ROTATE)) return;
    if (!picture) reportInvalidInvocation(LOC_ROTATE);
    else picture->rotateInto(&path, rotationRadians(degrees));
    if (statusFailed()) dropEmptyFile(path);
}

void PICTURE_DIRECTORY::cropPicture(PICTURE* picture, const BBOX& box, const char* name) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_CROP)) return;
    if (!picture) reportInvalidInvocation(LOC_CROP);
    else picture->cropInto(&path, box);
    if (statusFailed()) dropEmptyFile(path);
}
