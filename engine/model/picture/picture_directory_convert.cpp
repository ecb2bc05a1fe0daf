// The colour-mode conversion of a picture into a new file of the folder.
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"

namespace {
constexpr const char* LOC_CONVERT_MODE = "PICTURE_DIRECTORY::convertColorMode( PICTURE *, const char *, Otype )";
}  // namespace

void PICTURE_DIRECTORY::convertColorMode(PICTURE* picture, const char* name, Otype pix_type) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_CONVERT_MODE)) return;
    if (!picture) reportInvalidInvocation(LOC_CONVERT_MODE);
    else {
        dropEmptyFile(path);
        picture->convertColorMode(&path, pix_type);
    }
    if (statusFailed()) dropEmptyFile(path);
}
