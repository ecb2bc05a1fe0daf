// The program's windows of the effect dialogs: one modal user of every
// CEffectDlg (effect_dlg.h) that opens the window built for the dialog's
// template:
//  - the generic template (6361): the generic effect window
//    (generic_effect_window.h);
//  - Brighten (6217) and Darken (20500): their window (brighten_window.h);
//  - Contrast (6218): the Contrast window (contrast_window.h);
//  - Posterize (20503): the Posterize window (posterize_window.h);
//  - Average (256), Maximum (20489), Minimum (20490) and Median (20491):
//    the size window (neighbor_size_window.h);
//  - Blur (260) and Sharpen (261): their window (blur_sharpen_window.h);
//  - Crystallize (258) and Threshold (6322): the window of whole-number
//    fields (value_fields_window.h).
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
