// The window of the effect dialogs whose parameters are whole numbers, each
// typed into an edit or set on its slider, some with a choice among radio
// buttons: Photo Grain (template 259, "Photo
// Grain": "&Grain Size:" 1..32 "Pixels" and "&Color Levels:" 1..255
// "Colors"), Mosaic (template
// 20494, "Mosaic": "&Tile Size:" 2..31 "Pixels Square"), Pointillize
// (template 20497, "Pointillize": "&Density:" 1..1000 "%", "&Color
// Variance:" 0..128 "Color Levels", "Point Si&ze:" 2..64 "Pixels"; the
// background colour is the session's, set before the window opens) and
// Motion Blur (template 20496, "Motion Blur": "&Distance:" 1..255 "Pixels"
// and "&Angle:" 0..359 "Degrees", the pattern and the centring kept), and
// Magnify (template 20492 "Magnify": "&Factor:" 2..16 "Times"; no menu item
// carries it). The choices among radio buttons serve a window that has
// them; none of these has yet.
//
// Controls: per field its label, the edit (1005, then 1007, 1009; Emboss
// 1005, 1010, 1029) and its slider (1004, then 1006, 1008; Emboss 1004,
// 1009, 1012) over the field's range and the unit; the opacity edit and
// slider, Apply, OK and Cancel of CEffectWindowBase.
//
// The window acts on its CEffectRecordDlg and the dialog's operation
// (PHOTOGRAIN_OP, MOSAIC_OP, POINTILLIZE_OP, MOTION_BLUR_OP,
// MAGNIFY_OP):
//  - it opens on the operation's values (each held to its field's range);
//  - a value typed or slid is held to the field's range for the operation
//    (the text stays as typed), moves the slider and goes into the
//    operation's setter; the dialog notes the change;
//  - a radio button of the choices clicked is checked and its value goes
//    into the operation's setter; the window opens on the button of the
//    operation's value (the first when none has it);
//  - OK checks every typed value against its range: outside, the numeric
//    range message (the nearer bound replacing the value) and the window
//    stays open; otherwise the choice checked goes into the operation once
//    more and the dialog's OnOK.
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

// A group of radio buttons choosing one value of an operation.
struct ValueChoice {
    int id;
    const char* label;
    int value;
};
struct ValueChoices {
    const char* group;
    std::vector<ValueChoice> buttons;
    std::function<int(BRED_OP*)> read;
    std::function<void(BRED_OP*, int)> write;
};

class CValueFieldsWindow : public CEffectWindowBase {
public:
    static constexpr int ID_FIRST_EDIT = 1005;
    static constexpr int ID_FIRST_SLIDER = 1004;
    static constexpr int ID_SECOND_EDIT = 1007;
    static constexpr int ID_SECOND_SLIDER = 1006;
    static constexpr int ID_THIRD_EDIT = 1009;
    static constexpr int ID_THIRD_SLIDER = 1008;

    // The window over the dialog; the template and fields follow the
    // dialog's template.
    explicit CValueFieldsWindow(CEffectRecordDlg& dialog);

    // Whether the dialog's template is one this window serves.
    static bool serves(int template_id) noexcept;
    // The fields of the template (none for another id).
    static const std::vector<ValueField>& fieldsOf(int template_id);
    // The choices of the template (null: none).
    static const ValueChoices* choicesOf(int template_id);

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
    // The value of the choice checked (the first's when none is).
    int checkedChoice() const;
    void onChoice(int value);

    // The fields shown after the others' values changed with field k (or
    // a choice: k past the last field).
    void showOthers(std::size_t k);

    CEffectRecordDlg& dialog_;
    std::vector<ValueField> fields_;
    const ValueChoices* choices_;
};

}  // namespace app::effect_dialogs
