// The picture view's image and lens transform commands: the Image submenu
// (Rotate, Resize, Canvas, Crop) and the Lens Transform submenu (Move,
// Expand/Contract, Scale, Flip, Rotate, Skew). The view only opens the
// dialog, or runs the crop step; the dialogs make their changes themselves
// when confirmed. After the Move, Scale and Rotate lens dialogs, whatever
// their answer, the changed shape is carried back into the source-edit op
// (SyncSourceEdit; nothing outside source-image editing).
#include "app/dialogs/lens_transform_dlgs.h"
#include "app/dialogs/transform_dialogs.h"
#include "app/frame/crop.h"
#include "app/shell/message_services.h"
#include "app/view/view_transform_commands.h"
#include "app/view/vitrel_view.h"
#include "platform/ui/command_routing.h"

namespace app::view {

void addTransformCommands(CVitrelView* view, platform::ui::CommandTarget& target) {
    using namespace app::dialogs;
    target.addCommand(ID_IMAGE_ROTATE, [view] {
        CRotateImageDlg dialog(view);
        dialog.DoModal();
    });
    target.addCommand(ID_IMAGE_RESIZE, [view] {
        CResizeImageDlg dialog(view->GetDocument(), view);
        dialog.DoModal();
    });
    target.addCommand(ID_IMAGE_CANVAS, [view] {
        CCanvasSizeDlg dialog(view->GetDocument(), view);
        dialog.DoModal();
    });
    target.addCommand(ID_IMAGE_CROP, [view] { view->OnImageCrop(); });
    target.addCommand(ID_LENS_MOVE, [view] {
        {
            CMoveLensDlg dialog(view->GetDocument(), view);
            dialog.DoModal();
        }
        view->SyncSourceEdit();
    });
    target.addCommand(ID_LENS_EXPAND, [view] {
        CExpandLensDlg dialog(view);
        dialog.DoModal();
    });
    target.addCommand(ID_LENS_SCALE, [view] {
        {
            CScaleLensDlg dialog(view->GetDocument(), view);
            dialog.DoModal();
        }
        view->SyncSourceEdit();
    });
    target.addCommand(ID_LENS_FLIP, [view] {
        CFlipLensDlg dialog(view);
        dialog.DoModal();
    });
    target.addCommand(ID_LENS_ROTATE, [view] {
        {
            CRotateLensDlg dialog(view);
            dialog.DoModal();
        }
        view->SyncSourceEdit();
    });
    target.addCommand(ID_LENS_SKEW, [view] {
        CSkewLensDlg dialog(view);
        dialog.DoModal();
    });
}

void CVitrelView::OnImageCrop() {
    app::frame::CCrop crop;
    crop.PerformCrop();
    // A pending failure is shown once and ends the command.
    endCommandIfEngineFailed();
}

}  // namespace app::view
