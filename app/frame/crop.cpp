#include "app/frame/crop.h"

#include <QPointer>

#include <memory>
#include <string>

#include "app/document/native_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/crop_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

// Guarded: the frame's end leaves none.
QPointer<CMainFrame> crop_main_frame;

}  // namespace

CROP_OP& CCrop::CropOp() {
    // Made once and kept until the process ends.
    static CROP_OP* const op = new CROP_OP;
    return *op;
}

void CCrop::SetMainFrame(CMainFrame* frame) { crop_main_frame = frame; }

void CCrop::PerformCrop() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    // 1. The placement of the active child frame.
    CChildFrame* child = crop_main_frame ? crop_main_frame->activeChildFrame() : nullptr;
    const bool was_maximized = child && child->isMaximized();
    // 2, 3. The picture; a suspended one asks first.
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    if (picture && picture->isUpdatesSuspended()) {
        const char* text = platform::ui::findString(STR_CROP_SUSPENDED);
        if (!theSession->viewMessageService()->askMessage(text ? text : MSG_CROP_SUSPENDED)) {
            reportError(10000, "", LOC_PERFORM_CROP);
            return;
        }
    }
    // 4 to 6. The name, the shape, the crop.
    const std::string name = app::document::scratchPictureName();
    CROP_OP& crop = CropOp();
    if (!statusFailed()) crop.locateShape();
    if (!statusFailed()) crop.crop(name.c_str());
    // 7. The placement given back.
    if (!statusFailed() && crop_main_frame) {
        CMainFrame* main = crop_main_frame.data();
        CChildFrame* now = main->activeChildFrame();
        if (was_maximized && now) {
            if (!now->isMaximized()) now->showMaximized();
        } else {
            main->avoidFloatingPalette(main->paletteWindow(PaletteKind::Tools));
        }
    }
    // 8. The cursors, also after a failure (which stays).
    if (statusFailed()) openLevel();
    theSession->updateCursors();
}

}  // namespace app::frame
