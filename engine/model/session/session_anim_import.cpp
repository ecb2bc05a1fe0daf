// The host's import of an animation library, as the session serves it: a
// large picture is imported zoomed out and in fast mode (see session.h).
#include <algorithm>
#include <cstdint>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"

namespace {

// The display reduction the import runs at: 1 per 128 pixels of the
// picture's longer side.
std::int32_t importReduction(PICTURE* picture) {
    BBOX box;
    picture->viewBBox(&box);
    if (box.isEmpty()) return 0;
    return std::max(box.viewWidth(), box.viewHeight()) / 128;
}

}  // namespace

void SESSION::importAnimationLibrary(PICTURE* picture, VL_PATH* path, OP_LIST_PLACEMENT* placement,
                                     std::uint32_t text_count, unsigned char* text_records,
                                     std::size_t text_area_length, std::uint32_t source_count,
                                     unsigned char* source_records, std::size_t source_area_length) {
    ENGINE_ROUTINE;
    if (!picture) {
        reportInvalidInvocation("SESSION::importAnimationLibrary( )");
        return;
    }
    // The current window showing the picture, and its zoom level.
    Q418_CANVAS* canvas = current_bred_ && current_bred_->viewPicture() == picture ? current_bred_->viewCanvas() : nullptr;
    const std::int32_t level = canvas ? canvas->viewZoomLevel() : 0;
    const std::int32_t reduction = canvas ? importReduction(picture) : 0;
    const bool zoomed = reduction >= 1 && reduction + level != 0;
    if (zoomed) {
        canvas->setZoom(-reduction);
        if (!statusFailed()) picture->enterFastMode();
    }
    if (!statusFailed())
        picture->importAnimationFile(path, placement, nullptr, nullptr, text_count, text_records, text_area_length,
                                     source_count, source_records, source_area_length, FALSE);
    if (!zoomed) return;
    // Back to full resolution: the layers changed in fast mode are replayed
    // once. (Suspending the updates first would empty the layers' fast-mode
    // boxes, and nothing would be replayed.)
    if (!statusFailed()) picture->leaveFastMode();
    // The window's zoom and the picture's updates come back on every path;
    // a failure so far stays for the caller.
    [&] {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        if (picture->isFastMode()) picture->leaveFastMode();
        if (statusFailed()) clearError();
        canvas->setZoom(level);
        if (statusFailed()) clearError();
        picture->setUpdatesSuspended(FALSE);
    }();
}
