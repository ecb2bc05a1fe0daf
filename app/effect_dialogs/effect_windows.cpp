// The program's windows of the effect dialogs.
#include "app/effect_dialogs/effect_windows.h"

#include "app/effect_dialogs/blur_sharpen_window.h"
#include "app/effect_dialogs/color_change_window.h"
#include "app/effect_dialogs/neighbor_size_window.h"
#include "app/effect_dialogs/pattern_fill_window.h"
#include "app/effect_dialogs/posterize_window.h"
#include "app/effect_dialogs/selective_color_window.h"
#include "app/effect_dialogs/value_fields_window.h"

namespace app::effect_dialogs {

void installEffectWindows(bool on) {
    if (!on) {
        CEffectRecordDlg::SetModalUser(nullptr);
        return;
    }
    CEffectRecordDlg::SetModalUser([](CEffectRecordDlg& dialog) {
        if (dialog.GetTemplateId() == CPosterizeDlg::TEMPLATE_ID) {
            CPosterizeWindow window(dialog);
            window.runModal();
            return;
        }
        if (dialog.GetTemplateId() == CSelectiveColorDlg::TEMPLATE_ID) {
            CSelectiveColorWindow window(dialog);
            window.runModal();
            return;
        }
        if (CNeighborSizeWindow::serves(dialog.GetTemplateId())) {
            CNeighborSizeWindow window(dialog);
            window.runModal();
            return;
        }
        if (CValueFieldsWindow::serves(dialog.GetTemplateId())) {
            CValueFieldsWindow window(dialog);
            window.runModal();
            return;
        }
        if (dialog.GetTemplateId() == CColorChangeWindow::TEMPLATE_ID) {
            CColorChangeWindow window(dialog);
            window.runModal();
            return;
        }
        if (dialog.GetTemplateId() == CPatternFillDlg::TEMPLATE_ID) {
            CPatternFillWindow window(dialog);
            window.runModal();
            return;
        }
        if (isBlurSharpenDialog(dialog)) {
            CBlurSharpenWindow window(dialog);
            window.runModal();
            return;
        }
    });
}

}  // namespace app::effect_dialogs
