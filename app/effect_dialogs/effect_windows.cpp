// The program's windows of the effect dialogs.
#include "app/effect_dialogs/effect_windows.h"

#include "app/effect_dialogs/color_change_window.h"

namespace app::effect_dialogs {

void installEffectWindows(bool on) {
    if (!on) {
        CEffectRecordDlg::SetModalUser(nullptr);
        return;
    }
    CEffectRecordDlg::SetModalUser([](CEffectRecordDlg& dialog) {
        if (dialog.GetTemplateId() == CColorChangeWindow::TEMPLATE_ID) {
            CColorChangeWindow window(dialog);
            window.runModal();
            return;
        }
    });
}

}  // namespace app::effect_dialogs
