// The window of the Posterize dialog (template 20503, "Posterize") in the
// running program: what a person sees when Effects > Color Correction >
// Posterize is chosen, until the numeric effect dialogs with their live
// previews arrive.
//
// Controls: "Color &Mode:" with the list 1012 ("RGB", "HSB"); three channel
// rows, each a label (1276, 1277, 1278: "R", "G", "B" for RGB; "H", "S",
// "B" for HSB; "C", "M", "Y" for an operation that comes with CMYK, which
// the list does not offer), an edit of the level count (1005, 1010, 1029)
// and its slider (1006, 1026, 1027); the opacity edit 1070 with its slider
// 1068 over 0..100; "&Apply" (1000), OK and Cancel.
//
// Ranges: RGB and CMYK 2..255 on every channel; HSB 3..359 for the hue and
// 2..100 for saturation and brightness.
//
// The window acts on its CEffectRecordDlg (effect_record_dlg.h) and the dialog's
// POSTERIZE_OP:
//  - it opens on the operation's model and level counts; it remembers the
//    three counts of each model apart (starting at RGB 2, 2, 2, HSB 3, 2, 2
//    and CMYK 2, 2, 2, the operation's own model at its counts), so that a
//    model chosen again gets back the counts last shown for it;
//  - a count typed or slid is held to its range for the operation (the text
//    stays as typed), moves the slider and goes with the model and the two
//    other counts into the operation (POSTERIZE_OP::setColorLevels); the
//    dialog notes the change;
//  - choosing a model keeps the counts shown under the model left, shows the
//    chosen model's counts, labels and ranges, and writes them into the
//    operation;
//  - the opacity edit and slider follow each other into the dialog's
//    SetOpacity;
//  - OK checks each count against its range in the order of the rows: the
//    first one outside shows the numeric range message (4023, naming both
//    bounds and the nearer one, which replaces the value) and the window
//    stays open; otherwise the dialog's OnOK (which checks the opacity) ends
//    it with IDOK;
//  - Apply is the dialog's Preview; Cancel and the close box its OnCancel,
//    which puts the operation's parameters back.
// An engine failure that ends the command (shown already) ends the window
// with IDCANCEL.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/effect_dialogs/effect_window_base.h"

class POSTERIZE_OP;

namespace app::effect_dialogs {

class CPosterizeWindow : public CEffectWindowBase {
public:
    static constexpr int ID_MODE = 1012;
    static constexpr int ID_LEVELS[3] = {1005, 1010, 1029};
    static constexpr int ID_SLIDERS[3] = {1006, 1026, 1027};
    static constexpr int ID_LABELS[3] = {1276, 1277, 1278};

    // The window over the dialog (its parent the dialog's parent).
    explicit CPosterizeWindow(CEffectRecordDlg& dialog);

    // The model shown (1 RGB, 14 HSB, 12 CMYK) and the range of channel k
    // (0..2) in it.
    std::int32_t shownModel() const noexcept { return model_; }
    static void rangeOf(std::int32_t model, int k, int* low, int* high) noexcept;

    void ok() override;

protected:
    bool initDialog() override;

private:
    POSTERIZE_OP* op() const;
    // The counts of the model remembered, index 0 RGB, 1 HSB, 2 CMYK.
    static int slotOf(std::int32_t model) noexcept;
    // The model's labels, ranges and counts into the controls.
    void showModel(std::int32_t model);
    // The typed count of channel k (the slider's when the edit holds no
    // number), unclamped.
    int typedLevel(int k) const;
    void onLevelEdited(int k);
    void onLevelSlid(int k);
    void onModeChosen();
    // The model and the three counts (held to their ranges) into the
    // operation; the dialog notes the change.
    void storeLevels();

    CEffectRecordDlg& dialog_;
    std::int32_t model_ = 1;
    std::array<std::array<int, 3>, 3> remembered_{{{2, 2, 2}, {3, 2, 2}, {2, 2, 2}}};
};

// The template of the window (built into widgets by platform::ui::Dialog).
const platform::ui::DialogTemplate& posterizeTemplate();

}  // namespace app::effect_dialogs
