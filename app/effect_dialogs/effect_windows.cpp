// The program's windows of the effect dialogs.
#include "app/effect_dialogs/effect_windows.h"

#include "app/effect_dialogs/effect_record_dlg.h"


namespace app::effect_dialogs {

void installEffectWindows(bool on) {
    if (!on) {
        CEffectRecordDlg::SetModalUser(nullptr);
        return;
    }
    // Every effect has its dialog proper now: a recorded dialog that still
    // runs ends at once (cancelled).
    CEffectRecordDlg::SetModalUser([](CEffectRecordDlg&) {});
}

}  // namespace app::effect_dialogs
