// The program's windows of the effect dialogs: one modal user of every
// CEffectRecordDlg (effect_record_dlg.h) that opens the window built for the dialog's
// template:
//  - the generic template (6361): the generic effect window
//    (generic_effect_window.h);
//  - Posterize (20503): the Posterize window (posterize_window.h);
//  - Maximum (20489), Minimum (20490) and Median (20491):
//    the size window (neighbor_size_window.h);
//  - Blur (260) and Sharpen (261): their window (blur_sharpen_window.h);
//  - Photo Grain, Mosaic, Pointillize and Motion Blur: the window of
//    whole-number fields (value_fields_window.h).
// A dialog of any other template still ends at once with Cancel (its window
// is not built yet).
//
// GUI thread only.
#pragma once

namespace app::effect_dialogs {

// Installs (or, with false, removes) the windows as the modal user of every
// effect dialog.
void installEffectWindows(bool on = true);

}  // namespace app::effect_dialogs
