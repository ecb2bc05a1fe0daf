// The session's clipboards: the object clipboard (a SELECTION of its own that
// owns the copies it holds), the op clipboard, and the export of a picture's
// pixels to the system clipboard through the application's service.
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/clipboard_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_VIEW_SELECTION = "SESSION::viewSelection( )";
constexpr const char* LOC_EXPORT = "SESSION::exportBoxToClipboard( PICTURE*, const BBOX& )";

}  // namespace

SELECTION* SESSION::viewSelection() {
    ENGINE_ROUTINE;
    if (!object_clipboard_) {
        object_clipboard_ = new (std::nothrow) SELECTION;
        if (!object_clipboard_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_SELECTION);
    }
    return object_clipboard_;
}

void SESSION::viewOpClipboard(OP_CLIPBOARD** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!op_clipboard_) {
        auto* made = new (std::nothrow) OP_CLIPBOARD;
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OP_CLIPBOARD_CONSTRUCTOR);
            return;
        }
        BRED_OP_LIST* list = nullptr;
        made->viewOpList(&list);
        if (!list) {
            // The constructor reported it.
            delete made;
            return;
        }
        op_clipboard_ = made;
    }
    if (!statusFailed()) *out = op_clipboard_;
}

void SESSION::emptyObjectClipboard() {
    if (object_clipboard_) PICTURE::deleteSelectionContents(object_clipboard_);
}

void SESSION::releaseClipboards() noexcept {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    emptyObjectClipboard();
    delete object_clipboard_;
    object_clipboard_ = nullptr;
    delete op_clipboard_;
    op_clipboard_ = nullptr;
    if (statusFailed()) clearError();
}

void SESSION::exportBoxToClipboard(PICTURE* picture, const BBOX& box) {
    ENGINE_ROUTINE;
    // The picture's current pixels; a picture without stores of its own
    // (one being painted into a store it was given) shows its display store.
    PIX_STORE* store = nullptr;
    if (picture) picture->viewCurrPixStore(&store);
    if (!store && picture) store = picture->viewDisplayStore();
    if (!clipboard_service_ || !store || box.isEmpty()) return;
    BBOX store_box;
    store->viewBBox(&store_box);
    if (statusFailed()) return;
    BBOX part;
    box.intersect(store_box, part);
    if (part.isEmpty()) return;
    const std::int32_t width = part.viewWidth(), height = part.viewHeight();
    std::uint8_t* pixels = clipboard_service_->viewImageBuffer(width, height);
    if (!pixels) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPORT);
        return;
    }
    // The display store's RGBA8 pixels are A, R, G, B bytes: the rows go
    // out as they are read.
    store->copyToPixelBuffer(RGBA8, part, reinterpret_cast<char*>(pixels), TRUE);
    if (statusFailed()) return;
    if (clipboard_service_->putImage(width, height, CLIPBOARD_OWN_MIME_TYPE)) own_clipboard_format_ = TRUE;
}
