// The program's windows of the effect dialogs still recorded: one modal
// user of every CEffectRecordDlg (effect_record_dlg.h) that opens the window
// built for the dialog's template:
//  - Color Change (30724): its window (color_change_window.h).
// A dialog of any other template still ends at once with Cancel (its window
// is not built yet). The other effects open the shared effect dialog
// (effect_dialog_table.h) instead, with its live preview.
//
// GUI thread only.
#pragma once

namespace app::effect_dialogs {

// Installs (or, with false, removes) the windows as the modal user of every
// effect dialog.
void installEffectWindows(bool on = true);

}  // namespace app::effect_dialogs
