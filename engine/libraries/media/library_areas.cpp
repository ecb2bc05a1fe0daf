// LIBRARY_AREAS: the areas read from the library files.
#include "engine/libraries/media/library_areas.h"

#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"

namespace {

constexpr const char* LOC_VIEW = "LIBRARY_AREAS::viewLibraryArea( )";

// The animation's stored size, or false.
bool animationArea(VL_PATH* path, FLOAT_BBOX* area) {
    // The result is written only after both the read and the release succeeded, so a false return
    // leaves *area as it was. A stored size of 640 by 480 gives the box (0, 0, 640, 480).
    ENGINE_ROUTINE;
    ANIM_LIBRARY_FILE file(path);
    if (statusFailed()) return false;
    file.acquire(TRUE);
    if (statusFailed()) return false;
    std::int32_t width = 0, height = 0;
    file.viewStoredSize(&width, &height);
    // The outcome is noted before the release, which must run even when the read failed because
    // the file is already acquired.
    const bool read = !statusFailed();
    file.release(TRUE);
    if (!read || statusFailed()) return false;
    *area = FLOAT_BBOX(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    return true;
}

// The operation-list file's stored box, or false.
bool lensFileArea(VL_PATH* path, FLOAT_BBOX* area) {
    ENGINE_ROUTINE;
    OP_LIST_FILE file(path);
    if (statusFailed()) return false;
    file.openChecked(TRUE);
    if (statusFailed()) return false;
    BBOX box;
    file.viewBBox(&box);
    // As with the animation file, a failed read still reaches the close.
    const bool read = !statusFailed();
    file.close(TRUE);
    if (!read || statusFailed()) return false;
    *area = FLOAT_BBOX(static_cast<float>(box.top), static_cast<float>(box.left), static_cast<float>(box.right),
                       static_cast<float>(box.bottom));
    return true;
}

}  // namespace

void LIBRARY_AREAS::viewLibraryArea(const char* path, std::int16_t kind, FLOAT_BBOX* area) {
    ENGINE_ROUTINE;
    // A failure already pending returns at once, without opening the file or reporting the
    // unreadable-file error.
    if (statusFailed()) return;
    bool read = false;
    // A null path or another kind, such as 2, opens nothing; read stays false and the error at the
    // end is reported.
    if (path && (kind == LIBRARY_KIND_ANIMATION || kind == LIBRARY_KIND_LENS_FILE)) {
        VL_PATH file_path(path);
        FLOAT_BBOX found;
        read = kind == LIBRARY_KIND_ANIMATION ? animationArea(&file_path, &found) : lensFileArea(&file_path, &found);
        // The opening's own failure gives way to the one the caller is told.
        if (statusFailed()) clearError();
        if (read) *area = found;
    }
    if (!read) reportError(LIBRARY_AREAS_UNREADABLE, MSG_LIBRARY_AREAS_UNREADABLE, LOC_VIEW);
}
