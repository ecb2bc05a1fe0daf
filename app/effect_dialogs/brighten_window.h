// The window of the Brighten and Darken dialogs (templates 6217 and 20500)
// in the running program: what a person sees when Effects > Color
// Correction > Brighten or Darken is chosen.
//
// Template, caption "Dialog" replaced by the dialog's caption: the amount's
// label ("&Brightness:" or "&Darkness:"), the amount edit 1005 (a numeric
// edit over 1..100, CVLIntEdit) with its slider 1006 (CValueSlider over
// 1..100, the edit its buddy) and "%"; the text "&Opacity:", the opacity
// edit 1070 with the slider 1068 over 0..100 and "%"; the brush button 2192
// (hidden: no effect brush opens this window), "&Apply" (1000), OK and
// Cancel.
//
// The window acts on a CAmountEffectDlg (brighten_dlg.h) as its modal user:
//  - it opens showing the dialog's amount and opacity;
//  - every change of the amount edit (typed, or written by the slider) is
//    held silently to 1..100 (the text is not rewritten; the slider follows)
//    and is the dialog's SetAmount;
//  - the opacity edit and slider follow each other into the dialog's
//    SetOpacity, as in the generic effect window;
//  - Apply is the dialog's Preview;
//  - OK first checks the amount: outside 1..100 the range message 4023 is
//    shown, the edit takes the nearer bound (written into the op) and the
//    window stays open; within it, the dialog's OnOK ends the window with
//    IDOK unless the opacity is out of range;
//  - Cancel and the close box are the dialog's OnCancel.
// An engine failure that ends the command (shown already, with the user
// exception) ends the window with IDCANCEL.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/effect_dialogs/brighten_dlg.h"
#include "app/effect_dialogs/effect_window_base.h"

class CValueSlider;
class CVLIntEdit;

namespace app::effect_dialogs {

class CBrightenWindow : public CEffectWindowBase {
public:
    static constexpr int ID_AMOUNT_EDIT = CAmountEffectDlg::ID_AMOUNT_EDIT;
    static constexpr int ID_AMOUNT_SLIDER = CAmountEffectDlg::ID_AMOUNT_SLIDER;

    // The window over the dialog (its parent the dialog's parent).
    explicit CBrightenWindow(CAmountEffectDlg& dialog);
    ~CBrightenWindow() override;

    // The amount as the edit shows it (0 for no number), and the slider's.
    int shownAmount() const;
    int sliderAmount() const;

    void ok() override;

protected:
    bool initDialog() override;

private:
    void onAmountChanged();

    CAmountEffectDlg& dialog_;
    std::unique_ptr<CVLIntEdit> amount_edit_;
    CValueSlider* amount_slider_ = nullptr;  // a child of the window
};

// The template of the dialog's window (6217 Brighten, 20500 Darken).
const platform::ui::DialogTemplate& brightenTemplate(const CAmountEffectDlg& dialog);

}  // namespace app::effect_dialogs
