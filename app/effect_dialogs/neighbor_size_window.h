// The window of the Maximum, Minimum and Median dialogs (templates
// 20489 "Maximum", 20490 "Minimum", 20491 "Median") in the
// running program: what a person sees when Effects > Special >
// Maximum, Minimum or Median is chosen.
//
// Controls: "&Radius:" with the edit 1005 of the neighbourhood's size and
// its slider 1004 over 2..31, "Pixels"; the opacity edit and slider, Apply,
// OK and Cancel of CEffectWindowBase.
//
// The window acts on its CEffectRecordDlg and the dialog's neighbourhood
// operation (MAXIMUM_OP, MINIMUM_OP or MEDIAN_OP):
//  - it opens on the operation's size;
//  - a size typed or slid is held to 2..31 for the operation (the text stays
//    as typed), moves the slider and goes into the operation's setSize; the
//    dialog notes the change;
//  - OK checks the typed size against 2..31: outside, the numeric range
//    message (the nearer bound replacing the value) and the window stays
//    open; otherwise the dialog's OnOK.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_window_base.h"

namespace app::effect_dialogs {

class CNeighborSizeWindow : public CEffectWindowBase {
public:
    static constexpr int ID_SIZE = 1005;
    static constexpr int ID_SIZE_SLIDER = 1004;
    static constexpr int SIZE_LOW = 2;
    static constexpr int SIZE_HIGH = 31;

    // The window over the dialog; the template follows the dialog's.
    explicit CNeighborSizeWindow(CEffectRecordDlg& dialog);

    // Whether the dialog's template is one of the four this window serves.
    static bool serves(int template_id) noexcept;

    void ok() override;

protected:
    bool initDialog() override;

private:
    // The operation's size (3 when it has none readable).
    long opSize() const;
    // The typed size (the slider's when the edit holds no number), unclamped.
    int typedSize() const;
    void onSizeEdited();
    void onSizeSlid();
    // The typed size, held to 2..31, into the operation; the dialog notes
    // the change.
    void storeSize();

    CEffectRecordDlg& dialog_;
};

// The template of the window for one of the four dialogs (the Median's for
// any other id).
const platform::ui::DialogTemplate& neighborSizeTemplate(int template_id);

}  // namespace app::effect_dialogs
