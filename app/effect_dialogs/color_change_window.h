// The window of the Color Change dialog (template 30724, "Color Change") in
// the running program: what a person sees when Effects > Color Correction >
// Color Change is chosen.
//
// Controls: "Color &Model:" with the list 1012 ("RGB", "HSB"); three channel
// rows, each a check box that enables the channel (1280, 1281, 1282,
// labelled "R", "G", "B" in RGB and "H", "S", "B" in HSB), an edit of the
// amount (1005, 1010, 1029) and its slider (1006, 1026, 1027) over -100..100
// (percent; degrees for the hue); the opacity edit 1070 with its slider 1068
// over 0..100; "&Apply" (1000), OK and Cancel.
//
// The window acts on its CEffectRecordDlg (effect_record_dlg.h) and the dialog's
// COLOR_BRUSH_OP:
//  - it opens on the operation's model (HSV shown as HSB, any other model
//    as RGB), its first three amounts (held to -100..100) and flags;
//  - a change of the list, a box, an amount typed (held to the range for
//    the operation, the text staying as typed) or slid writes the model
//    (1 or 14), the mode word 1 and the three channels into the operation;
//    the edit and the slider of a row follow each other; the dialog notes
//    the change;
//  - OK checks each amount against the range in the order of the rows: the
//    first one outside shows the numeric range message (the nearer bound
//    replacing the value) and the window stays open; otherwise the dialog's
//    OnOK;
//  - Apply, Cancel and the opacity are the base's.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "app/effect_dialogs/effect_window_base.h"

class COLOR_BRUSH_OP;

namespace app::effect_dialogs {

class CColorChangeWindow : public CEffectWindowBase {
public:
    static constexpr int TEMPLATE_ID = 30724;
    static constexpr int ID_MODEL = 1012;
    static constexpr int ID_ENABLED[3] = {1280, 1281, 1282};
    static constexpr int ID_AMOUNTS[3] = {1005, 1010, 1029};
    static constexpr int ID_SLIDERS[3] = {1006, 1026, 1027};
    static constexpr int LOW = -100, HIGH = 100;

    explicit CColorChangeWindow(CEffectRecordDlg& dialog);

    // The model shown: 1 RGB, 14 HSB.
    std::int16_t shownModel() const noexcept { return model_; }

    void ok() override;

protected:
    bool initDialog() override;

private:
    COLOR_BRUSH_OP* op() const;
    void showLabels();
    int typedAmount(int k) const;
    void onAmountEdited(int k);
    void onAmountSlid(int k);
    void onModelChosen();
    // The model, the mode word 1 and the three channels into the operation.
    void store();

    CEffectRecordDlg& dialog_;
    std::int16_t model_ = 1;
};

const platform::ui::DialogTemplate& colorChangeTemplate();

}  // namespace app::effect_dialogs
