// The modal user of every CEffectRecordDlg (effect_record_dlg.h) in the
// program: no recorded dialog has a window of its own any more, so one that
// still runs ends at once with Cancel. The effects open the shared effect
// dialog (effect_dialog_table.h) instead, with its live preview.
//
// GUI thread only.
#pragma once

namespace app::effect_dialogs {

// Installs (or, with false, removes) the windows as the modal user of every
// effect dialog.
void installEffectWindows(bool on = true);

}  // namespace app::effect_dialogs
