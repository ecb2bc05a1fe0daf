// The window of the effect dialogs whose parameters are whole numbers, each
// typed into an edit or set on its slider: Crystallize (template 258,
// "Crystallize": "&Crystal Size:" 3..64 "Pixels" and "&Randomness:" 0..100
// "%"), Threshold (template 6322, "Threshold": "&Threshold:" 0..255), Trace
// Contours (template 20501, "Trace Contours": "&Threshold Level:" 1..255,
// each change tracing above the level) and Motion Blur (template 20496,
// "Motion Blur": "&Distance:" 1..255 "Pixels" and "&Angle:" 0..359
// "Degrees", the pattern and the centring kept).
//
// Controls: per field its label, the edit (1005, then 1007) and its slider
// (1004, then 1006) over the field's range and the unit; the opacity edit
// and slider, Apply, OK and Cancel of CEffectWindowBase.
//
// The window acts on its CEffectDlg and the dialog's operation
// (CRYSTALIZE_OP, CONVERT_TO_BW_OP, TRACE_CONTOURS_OP, MOTION_BLUR_OP):
//  - it opens on the operation's values (each held to its field's range);
//  - a value typed or slid is held to the field's range for the operation
//    (the text stays as typed), moves the slider and goes into the
//    operation's setter; the dialog notes the change;
//  - OK checks every typed value against its range: outside, the numeric
//    range message (the nearer bound replacing the value) and the window
//    stays open; otherwise the dialog's OnOK.
//
// GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "app/effect_dialogs/effect_window_base.h"

class BRED_OP;

namespace app::effect_dialogs {

// One whole-number parameter of an operation.
struct ValueField {
    const char* label;
    const char* unit;
    int edit_id;
    int slider_id;
    int low, high;
    std::function<int(BRED_OP*)> read;  // the operation's value
    std::function<void(BRED_OP*, int)> write;
};

class CValueFieldsWindow : public CEffectWindowBase {
public:
    static constexpr int ID_FIRST_EDIT = 1005;
    static constexpr int ID_FIRST_SLIDER = 1004;
    static constexpr int ID_SECOND_EDIT = 1007;
    static constexpr int ID_SECOND_SLIDER = 1006;

    // The window over the dialog; the template and fields follow the
    // dialog's template.
    explicit CValueFieldsWindow(CEffectDlg& dialog);

    // Whether the dialog's template is one this window serves.
    static bool serves(int template_id) noexcept;
    // The fields of the template (none for another id).
    static const std::vector<ValueField>& fieldsOf(int template_id);

    void ok() override;

protected:
    bool initDialog() override;

private:
    // The value typed into field k (its slider's when the edit holds no
    // number), unclamped.
    int typedValue(std::size_t k) const;
    void onEdited(std::size_t k);
    void onSlid(std::size_t k);
    // Field k's typed value, held to its range, into the operation.
    void storeValue(std::size_t k);

    CEffectDlg& dialog_;
    const std::vector<ValueField>& fields_;
};

}  // namespace app::effect_dialogs
